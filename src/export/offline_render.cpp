#include "export/offline_render.h"

#include "export/chapters.h"
#include "export/output_formats.h"
#include "export/subtitles.h"
#include "show/timeline.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <stdexcept>

namespace show::exporting {

namespace {

// The video goes to standard output ("-") or to a .y4m file (any case) without ffmpeg.
bool writtenDirectly(const std::string& path)
{
    const exporting::OutputFormat* format =
        exporting::outputFormatOf(path, exporting::OutputKind::Video);
    return path == "-" || (format && format->writer == exporting::OutputWriter::Y4m);
}

uint64_t wallNs()
{
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

} // namespace

std::vector<uint8_t> CapturedFrame::rgb() const
{
    std::vector<uint8_t> out;
    platform::indicesToRgb(indices, kScreenWidth, kScreenHeight, colours, 1, out);
    return out;
}

std::vector<uint8_t> CapturedFrame::rgb(picture::Stage& stage) const
{
    std::vector<uint8_t> out;
    stage.render(indices, colours, out);
    return out;
}

OfflineRun::OfflineRun(const Options& o) : options(o), machine(host), card(machine)
{
    machine.attachCard(&card, &card);
    startTick = options.startTick();
    endTick = options.endTick.value_or(kLastShowTick);
    configureMachine(machine, options);
    show = std::make_unique<Show>(machine);
    host.setFrameSink(this);
    for (std::size_t i = 0; i < options.atTicks.size(); ++i)
        pendingPlace.push_back(i);
    std::stable_sort(pendingPlace.begin(), pendingPlace.end(), [&](std::size_t a, std::size_t b) {
        return options.atTicks[a] < options.atTicks[b];
    });
    for (std::size_t place : pendingPlace)
        pendingTicks.push_back(options.atTicks[place]);
    frames.resize(options.atTicks.size());

    const bool ffmpegVideo = !options.renderPath.empty() && !writtenDirectly(options.renderPath);
    videoScale =
        options.scale ? options.scale : defaultPictureScale(options.renderPath, options.look);
    // What ffmpeg cannot write is told before the show runs, not after.
    if (ffmpegVideo)
        FfmpegWriter::checkVideoFormat(options.renderPath);
    const bool encodedSound = isEncodedSoundName(options.audioPath);
    if (encodedSound)
        requireFfmpeg(options.audioPath, "write .wav");
    // One WAV file takes the sound: --audio's own, or one that ffmpeg encodes afterwards into
    // --audio's format or into the video.
    if (!options.audioPath.empty() && !encodedSound)
        soundWav = options.audioPath;
    else if (encodedSound || ffmpegVideo)
        soundWav = wavTemp = (encodedSound ? options.audioPath : options.renderPath) + ".sound.wav";
    // Before the start the sound card runs on without being mixed; from the start on it is heard.
    if (startTick > 0)
        host.setMixing(false);
    else
        host.setAudioSink(this);
    if (!options.tracePath.empty()) {
        trace = openTrace(options.tracePath);
        traceFrames(*show, trace.get());
    }
    if (!options.musicTracePath.empty()) {
        musicTrace = openTrace(options.musicTracePath);
        traceMusic(*show, musicTrace.get());
    }
    if (!soundWav.empty()) {
        try {
            wav = std::make_unique<WavWriter>(soundWav, platform::kAudioRateHz);
        } catch (const OutputError& e) {
            // The sound's temporary sits beside the file asked for: name that one.
            const std::string message = e.what();
            if (soundWav != wavTemp || message.compare(0, wavTemp.size(), wavTemp) != 0)
                throw;
            const std::string& asked =
                options.audioPath.empty() ? options.renderPath : options.audioPath;
            throw OutputError(asked + message.substr(wavTemp.size()));
        }
        partialFiles.push_back(soundWav);
    }
}

// A run that failed leaves neither its temporary files nor a video or sound file cut short.
OfflineRun::~OfflineRun()
{
    video.reset();
    wav.reset();
    if (!videoTemp.empty())
        std::remove(videoTemp.c_str());
    if (!wavTemp.empty())
        std::remove(wavTemp.c_str());
    for (const std::string* temp : {&subtitlesTemp, &chaptersTemp})
        if (!temp->empty())
            std::remove(temp->c_str());
    if (!finished)
        for (const auto& file : partialFiles)
            std::remove(file.c_str());
}

void OfflineRun::openVideo()
{
    const auto& g = machine.vga.geometry();
    // A frame of the video for each retrace: the display clock's rate exactly.
    const auto [num, den] = g.frameRate();
    const int scale = videoScale;
    videoStage.emplace(options.look, picture::Size{g.width, g.height},
                       picture::Size{g.width * scale, g.height * scale}, options.crt);
    if (writtenDirectly(options.renderPath)) {
        video = std::make_unique<Y4mWriter>(options.renderPath, g.width * scale, g.height * scale,
                                            num, den);
        if (options.renderPath != "-")
            partialFiles.push_back(options.renderPath);
    } else {
        const auto dot = options.renderPath.rfind('.');
        const std::string ext = dot == std::string::npos ? ".mkv" : options.renderPath.substr(dot);
        videoTemp = options.renderPath + ".video" + ext;
        video = std::make_unique<FfmpegWriter>(videoTemp, g.width * scale, g.height * scale, num,
                                               den, scale, options.renderPath);
    }
}

void OfflineRun::audio(const int16_t* stereo, std::size_t count)
{
    if (!showing || ended)
        return;
    if (wav)
        wav->write(stereo, count);
    if (onAudio)
        onAudio(stereo, count);
}

void OfflineRun::retrace(platform::Machine& m, uint64_t frame, uint64_t)
{
    if (m.vga.textMode())
        return;
    ++showRetraces;
    const uint32_t tick = show->state.clock.showTick.get();
    if (!clock && m.pit.divisor() == kShowTimerDivisor)
        clock = captions::ShowClock::of(m, tick);
    if (ended)
        return;
    // Until the start is reached the machine runs on unseen and unheard.
    if (!showing && tick >= startTick) {
        showing = true;
        host.setMixing(true);
        host.setAudioSink(this);
    }
    const bool wantsPicture =
        nextPending < pendingTicks.size() && tick >= pendingTicks[nextPending];
    // indices and colours keep the picture of the last retrace that scanned one out, which a
    // held picture (three retraces in four of the show) shows again.
    bool held = false;
    if (!options.renderPath.empty() || wantsPicture || onPicture) {
        held = heldPicture.held(m.vga);
        if (!held) {
            const auto& g = m.vga.geometry();
            indices.resize(static_cast<std::size_t>(g.width) * g.height);
            m.vga.scanOut(indices);
            colours = platform::dacColours(m.vga);
        }
    }
    const bool videoShowsLast = videoHasLastPicture;
    videoHasLastPicture = false;
    if (!options.renderPath.empty() && showing) {
        if (!video)
            openVideo();
        // Whole multiples of sharp pixels stay palette indices to the writer (the fast path);
        // any other look's picture is drawn by the stage.
        const int scale = videoStage->wholeMultiple();
        videoHasLastPicture = true;
        ++videoFramesWritten;
        if (held && videoShowsLast) {
            video->repeatFrame();
        } else if (scale == 0) {
            videoStage->render(indices, colours, lookRgb);
            video->frameRgb(lookRgb);
        } else if (scale == 1) {
            video->frame(indices, colours);
        } else {
            const auto& g = m.vga.geometry();
            const std::size_t w = static_cast<std::size_t>(g.width) * scale;
            scaled.resize(w * g.height * scale);
            for (int y = 0; y < g.height * scale; ++y)
                for (std::size_t x = 0; x < w; ++x)
                    scaled[y * w + x] =
                        indices[static_cast<std::size_t>(y / scale) * g.width + x / scale];
            video->frame(scaled, colours);
        }
    }
    if (onPicture && showing)
        onPicture(frame, indices, colours);
    while (nextPending < pendingTicks.size() && tick >= pendingTicks[nextPending]) {
        CapturedFrame& c = frames[pendingPlace[nextPending]];
        c.tick = pendingTicks[nextPending];
        c.showTick = tick;
        c.retrace = frame;
        c.indices = indices;
        c.colours = colours;
        ++nextPending;
    }
    // A trace that can no longer be written ends the run; run() then says why.
    if ((trace && trace->failed) || (musicTrace && musicTrace->failed)) {
        ended = true;
        m.keyboard.press(platform::Keyboard::EscapeScanCode);
    }
    if (onProgress) {
        const uint64_t now = wallNs();
        if (now - lastProgressNs > 250000000u) {
            lastProgressNs = now;
            const double span = endTick > startTick ? endTick - startTick : 1;
            onProgress(std::clamp((double(tick) - startTick) / span, 0.0, 1.0), tick);
        }
    }
    // Pictures only, and all of them taken: nothing more to do.
    const bool picturesOnly = options.renderPath.empty() && options.audioPath.empty() &&
                              options.tracePath.empty() && options.musicTracePath.empty() &&
                              !onPicture && !onAudio;
    if (picturesOnly && !pendingTicks.empty() && nextPending == pendingTicks.size()) {
        ended = true;
        m.keyboard.press(platform::Keyboard::EscapeScanCode);
    }
    // The end: this was the last picture; the show is asked to stop as a viewer would.
    if (showing && tick >= endTick && endTick < kLastShowTick) {
        ended = true;
        m.keyboard.press(platform::Keyboard::EscapeScanCode);
    }
}

int OfflineRun::run()
{
    const int status = show->run();
    if (video)
        video->finish();
    if (wav)
        wav->finish();
    closeTrace(trace, options.tracePath);
    closeTrace(musicTrace, options.musicTracePath);
    // The captions go into the video as a subtitle stream, where its container takes one.
    if (!videoTemp.empty() && clock &&
        FfmpegWriter::subtitleCodecFor(options.renderPath) != nullptr) {
        subtitlesTemp = options.renderPath + ".captions.srt";
        // A part of the show without a caption gets no subtitle stream.
        if (writeSubtitles(subtitlesTemp, options, *clock) == 0) {
            std::remove(subtitlesTemp.c_str());
            subtitlesTemp.clear();
        }
    }
    if (!videoTemp.empty() && clock && FfmpegWriter::takesChapters(options.renderPath)) {
        chaptersTemp = options.renderPath + ".chapters.txt";
        writeTextFile(chaptersTemp, formatFfmetadata(renderedChapters(options, *clock)),
                      "chapters");
    }
    if (!videoTemp.empty()) {
        FfmpegWriter::muxAudio(videoTemp, soundWav, options.renderPath, subtitlesTemp,
                               chaptersTemp);
    }
    if (isEncodedSoundName(options.audioPath))
        encodeSound(wavTemp, options.audioPath);
    if (!options.subtitlesPath.empty() && clock)
        writeSubtitles(options.subtitlesPath, options, *clock);
    if (!options.chaptersPath.empty() && clock)
        writeChapters(options.chaptersPath, options, *clock);
    finished = true;
    if (nextPending < pendingTicks.size())
        throw OutputError("tick " + std::to_string(pendingTicks[nextPending]) +
                          " is past the end of the show (" + std::to_string(kLastShowTick) + ")");
    return status;
}

} // namespace show::exporting
