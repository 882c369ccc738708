// export/offline_render.h - a whole show run on the offline back end, and what it captures.
// Owns: the offline host, the machine and the show of one run, and the sinks that turn its
// retraces into pictures, video, sound and traces. The entry point's --render, --frames and
// --audio use it; so do the golden tests and the benchmarks.
#pragma once

#include "captions/captions.h"
#include "export/frame_writers.h"
#include "export/traces.h"
#include "picture/picture_stage.h"
#include "platform/machine.h"
#include "platform/offline_host.h"
#include "platform/wavetable_card.h"
#include "show/show.h"
#include "show/timeline.h"
#include "state/offline_show.h"
#include "state/run_options.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace show::exporting {

// The picture on screen at one retrace: palette indices and the DAC's colours then.
struct CapturedFrame {
    uint32_t tick = 0;     // the tick asked for
    uint32_t showTick = 0; // showTick at that retrace
    uint64_t retrace = 0;
    std::vector<uint8_t> indices; // 320 x 240
    platform::RgbPalette colours{};

    std::vector<uint8_t> rgb() const;
    // The picture as `stage` draws it, at its output's size.
    std::vector<uint8_t> rgb(picture::Stage& stage) const;
};

class OfflineRun : public platform::FrameSink, public platform::AudioSink {
public:
    explicit OfflineRun(const Options& options);
    ~OfflineRun() override;

    // Runs the show from start-up to shut-down; throws StartupError or OutputError.
    int run();

    // Pictures of the ticks asked for, in the order asked (filled by run).
    const std::vector<CapturedFrame>& captured() const { return frames; }
    // Retraces of the show's display mode, from its mode set to the end.
    uint64_t retraces() const { return showRetraces; }
    // Pictures written to the video (--render): those from the start tick on.
    uint64_t videoFrames() const { return videoFramesWritten; }
    uint64_t audioFrames() const { return host.audioFramesRendered(); }
    // How the show's ticks fell on the retraces (known once the scene clock has started).
    const std::optional<captions::ShowClock>& showClock() const { return clock; }

    void retrace(platform::Machine& machine, uint64_t frame, uint64_t timeNs) override;
    void audio(const int16_t* stereo, std::size_t count) override;

    // Called with the progress so far (0..1) a few times a second of wall time.
    std::function<void(double done, uint32_t tick)> onProgress;
    // Called with every piece of audio rendered (for digests).
    std::function<void(const int16_t*, std::size_t)> onAudio;
    // Called at every retrace of the show's mode with the picture on screen (for digests).
    std::function<void(uint64_t retrace, std::span<const uint8_t> indices,
                       const platform::RgbPalette&)>
        onPicture;

    Options options;
    platform::OfflineHost host;
    platform::Machine machine;
    platform::WavetableCard card; // the machine's sound card, fitted whether or not it is used
    std::unique_ptr<Show> show;

private:
    void openVideo();

    std::vector<uint32_t> pendingTicks; // sorted, with their places in atTicks
    std::vector<std::size_t> pendingPlace;
    std::size_t nextPending = 0;
    std::vector<CapturedFrame> frames;
    std::unique_ptr<VideoWriter> video;
    std::unique_ptr<WavWriter> wav;
    std::string videoTemp;
    std::string wavTemp;  // the sound while ffmpeg has yet to encode it or put it in the video
    std::string soundWav; // the WAV file written: --audio's own, or wavTemp
    int videoScale = 1;
    std::vector<std::string> partialFiles; // outputs that are whole only once run() is done
    bool finished = false;
    std::string subtitlesTemp;
    std::string chaptersTemp; // the chapters as ffmpeg reads them
    std::optional<captions::ShowClock> clock;
    std::vector<uint8_t> indices;
    std::vector<uint8_t> scaled;
    std::optional<picture::Stage> videoStage; // the video's pictures at its size
    std::vector<uint8_t> lookRgb;             // the last picture the stage drew for it
    platform::RgbPalette colours{};
    platform::HeldPicture heldPicture;
    bool videoHasLastPicture = false; // the video's last frame is the picture in indices
    uint32_t startTick = 0;
    uint32_t endTick = kLastShowTick;
    uint64_t showRetraces = 0;
    uint64_t videoFramesWritten = 0;
    bool showing = false; // the start has been reached: frames and sound go out
    bool ended = false;   // the end has been reached
    TraceFile trace;
    TraceFile musicTrace;
    uint64_t lastProgressNs = 0;
};

} // namespace show::exporting
