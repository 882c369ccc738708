#include "libretro/core_session.h"

#include "captions/caption_font.h"
#include "captions/captions.h"
#include "export/chapters.h"
#include "show/scene_clock.h"
#include "show/timeline.h"
#include "state/snapshot_bytes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace show::libretro {

namespace {

// "SLR1" and the layout of the session's own values before the machine's bytes.
constexpr uint32_t kStateMagic = 0x31524c53;
struct StateHeader {
    uint32_t magic = kStateMagic;
    uint32_t centiHz = 0; // the display clock the state was saved at
    uint8_t paused = 0;
    uint8_t ended = 0;
    uint8_t captions = 0;
    uint8_t spare = 0;
    uint32_t held = 0;
    uint64_t frames = 0;
    uint64_t played = 0;
    uint64_t machineBytes = 0;
};

constexpr double kTicksPerSecond = 1193182.0 / kShowTimerDivisor;
// A caption's lines in the picture: 38 columns of the 8-pixel font leave a margin in 320.
constexpr int kCaptionColumns = 38;
constexpr int kCaptionPadding = 2;
constexpr int kCaptionBoxAlpha = 160;
// A chapter counts as begun a second after its start: "previous" within it goes to its start.
constexpr uint32_t kChapterGraceTicks = 62;

} // namespace

struct CoreSession::CaptionTimes {
    std::vector<captions::Caption> timed;
    std::vector<exporting::Chapter> chapters;
    int shownPage = -1; // the caption drawn into `image`, at this scale
    int shownScale = 0;
    captions::CaptionImage image;
};

CoreSession::CoreSession(const Options& o, KeyframeHook beforeKeyframe)
    : options(o), run(options), captionTimes(std::make_unique<CaptionTimes>())
{
    argb.assign(static_cast<std::size_t>(kPictureWidth) * kPictureHeight, 0);
    shown = argb;
    // Mixed as the offline renderer mixes it (the card's state is the same either way).
    startingUp = true;
    run.host.setMixing(true);
    run.host.setAudioSink(this);
    run.host.setFrameSink(this);
    run.startUp();
    run.host.setFrameSink(&run);
    run.host.setMixing(false);
    run.host.setAudioSink(nullptr);
    startingUp = false;
    codec = std::make_unique<SnapshotCodec>(run.save());
    maxStateBytes = sizeof(StateHeader) + codec->maxEncodedSize();
    const auto rate = run.machine.vga.geometry().frameRate();
    fps = static_cast<double>(rate.num) / static_cast<double>(rate.den);
    centiHz = static_cast<uint32_t>(std::lround(fps * 100));

    const auto texts = captions::englishCaptions();
    captionTimes->timed =
        captions::timedCaptions(captions::ShowClock::of(run.machine, run.showTick()), texts);
    captionTimes->chapters = exporting::showChapters(texts);

    builder = std::make_unique<KeyframeBuilder>(options, keyframes, std::move(beforeKeyframe));
    building = std::thread([this] {
        try {
            builder->build();
        } catch (const std::exception& e) {
            // Kept for the seeks that need a keyframe past it (seekToTick).
            keyframes.fail(e.what());
        }
    });
}

CoreSession::~CoreSession()
{
    if (building.joinable())
        building.join();
}

void CoreSession::setCaptions(bool on)
{
    if (on == captionsOn)
        return;
    captionsOn = on;
    takePicture();
}

void CoreSession::setLook(picture::Look look)
{
    if ((look == picture::Look::Crt) == crt.has_value())
        return;
    if (look == picture::Look::Crt)
        crt.emplace(picture::Look::Crt, picture::Size{kPictureWidth, kPictureHeight},
                    picture::Size{kPictureWidth * kCrtScale, kPictureHeight * kCrtScale});
    else
        crt.reset();
    lookDue = false;
    takePicture();
}

void CoreSession::runFrame(uint32_t controlsHeld)
{
    const uint32_t pressed = controlsHeld & ~held;
    held = controlsHeld;
    standing = false;
    for (unsigned c = 0; c <= static_cast<unsigned>(Control::Quit); ++c)
        if (pressed & (1u << c))
            act(static_cast<Control>(c));
    ++frames;
    frameSound.clear();
    if (isPaused || isEnded || standing) {
        silence();
        if (!standing)
            takePicture(); // the captions may have been turned on or off
        return;
    }
    if (played < startFrames.size()) {
        frameSound = startFrames[played++].sound;
        takePicture();
        return;
    }
    if (played++ == startFrames.size())
        frameSound = startLeftover;
    if (!run.playRetrace(*this, *this)) {
        isEnded = true;
        return; // the last picture stays
    }
    takePicture();
}

void CoreSession::retrace(platform::Machine& machine, uint64_t, uint64_t)
{
    if (!startingUp || machine.vga.textMode())
        return;
    startFrames.push_back({{}, std::move(startLeftover)});
    startLeftover.clear();
    startSeen = true;
    scanPicture();
    startFrames.back().argb = argb;
}

void CoreSession::audio(const int16_t* stereo, std::size_t count)
{
    // The offline WAV begins at the first retrace of the show's mode.
    if (startingUp && !startSeen)
        return;
    std::vector<int16_t>& to = startingUp ? startLeftover : frameSound;
    to.insert(to.end(), stereo, stereo + count * 2);
}

void CoreSession::silence()
{
    const auto count = static_cast<std::size_t>(std::lround(sampleRate() / fps));
    frameSound.assign(count * 2, 0);
}

void CoreSession::act(Control control)
{
    switch (control) {
    case Control::TogglePause:
        isPaused = !isPaused;
        break;
    case Control::SeekBack:
        seekBy(-5);
        break;
    case Control::SeekForward:
        seekBy(5);
        break;
    case Control::SeekBackLong:
        seekBy(-30);
        break;
    case Control::SeekForwardLong:
        seekBy(30);
        break;
    case Control::PreviousChapter:
        chapter(-1);
        break;
    case Control::NextChapter:
        chapter(+1);
        break;
    case Control::ToggleCaptions:
        captionsOn = !captionsOn;
        break;
    case Control::ToStart:
        seekToTick(0);
        break;
    case Control::Quit:
        quit = true;
        break;
    }
}

// A seek lands in the same state from any keyframe before its target; from the nearest it is
// soonest there, so one past the last keyframe built waits for the rest (half a second at most).
void CoreSession::waitForKeyframes(uint32_t target)
{
    const auto latest = keyframes.latest();
    const bool near = latest && target < latest->showTick() + keyframes.interval();
    if (!near && building.joinable())
        building.join();
}

void CoreSession::seekToTick(int64_t tick)
{
    const auto target = static_cast<uint32_t>(std::clamp<int64_t>(tick, 0, kLastShowTick + 1));
    waitForKeyframes(target);
    if (std::string why = keyframes.missingFor(target); !why.empty()) {
        if (lostKeyframe.empty())
            lostKeyframe = std::move(why);
        ++lostKeyframeSeeks;
        if (!keyframes.atOrBefore(target))
            return; // none was built at all: the show stands where it was
    }
    // Nothing runs on the way: the frame that shows the landing is silent.
    played = std::max<uint64_t>(played, startFrames.size() + 1);
    isEnded = !seekTo(keyframes, run, target);
    if (!isEnded)
        takePicture();
    standing = true;
}

void CoreSession::seekBy(double seconds)
{
    seekToTick(static_cast<int64_t>(run.showTick()) + std::lround(seconds * kTicksPerSecond));
}

void CoreSession::chapter(int direction)
{
    const auto& chapters = captionTimes->chapters;
    const uint32_t tick = run.showTick();
    if (direction > 0) {
        for (const auto& c : chapters)
            if (c.firstTick > tick) {
                seekToTick(c.firstTick);
                return;
            }
        seekToTick(kLastShowTick + 1);
        return;
    }
    uint32_t target = 0;
    for (const auto& c : chapters)
        if (c.firstTick + kChapterGraceTicks < tick)
            target = c.firstTick;
    seekToTick(target);
}

void CoreSession::takePicture()
{
    // Among the start-up's retraces the machine stands past them: the picture is the one kept.
    if (played <= startFrames.size()) {
        if (played > 0)
            argb = startFrames[played - 1].argb;
        else
            std::fill(argb.begin(), argb.end(), 0);
    } else if (!run.machine.vga.textMode()) {
        scanPicture(); // else before the mode set or after the show: the last picture stays
    }
    if (crt) {
        lookDue = true; // picture() draws it
    } else if (captionsOn) {
        framed = argb;
        drawCaption(framed, 1);
        shown = framed;
    } else {
        shown = argb;
    }
}

std::span<const uint32_t> CoreSession::picture()
{
    if (lookDue)
        drawLook();
    return shown;
}

// The caption goes over the picture as the look draws it, as the window puts it over its
// picture: at crt it is no part of the tube's picture, and as sharp there.
void CoreSession::drawLook()
{
    lookDue = false;
    crt->render(argb, crtRgb);
    framed.resize(crtRgb.size() / 3);
    for (std::size_t i = 0; i < framed.size(); ++i)
        framed[i] =
            uint32_t{crtRgb[3 * i]} << 16 | uint32_t{crtRgb[3 * i + 1]} << 8 | crtRgb[3 * i + 2];
    if (captionsOn)
        drawCaption(framed, kCrtScale);
    shown = framed;
}

void CoreSession::scanPicture()
{
    const platform::Vga& vga = run.machine.vga;
    indices.resize(static_cast<std::size_t>(kPictureWidth) * kPictureHeight);
    vga.scanOut(indices);
    platform::indicesToRgb(indices, kPictureWidth, kPictureHeight, platform::dacColours(vga), 1,
                           rgb);
    for (std::size_t i = 0; i < argb.size(); ++i)
        argb[i] = uint32_t{rgb[3 * i]} << 16 | uint32_t{rgb[3 * i + 1]} << 8 | rgb[3 * i + 2];
}

// The caption of the text page on screen, over the foot of the picture on a translucent box, as
// subtitles stand: the frame has no band beside the picture to put it in.
void CoreSession::drawCaption(std::span<uint32_t> into, int scale)
{
    const uint64_t frame = run.host.framesShown() - 1;
    const captions::Caption* caption = captions::captionAtFrame(captionTimes->timed, frame);
    if (!caption)
        return;
    CaptionTimes& t = *captionTimes;
    if (t.shownPage != caption->page || t.shownScale != scale) {
        t.image = captions::renderCaption(
            captions::wrapCaption(caption->text, kCaptionColumns),
            {.scale = scale, .padding = kCaptionPadding, .boxAlpha = kCaptionBoxAlpha});
        t.shownPage = caption->page;
        t.shownScale = scale;
    }
    const int width = kPictureWidth * scale;
    const int height = kPictureHeight * scale;
    const int w = std::min(t.image.width, width);
    const int h = std::min(t.image.height, height);
    const int left = (width - w) / 2;
    const int top = height - h - 4 * scale;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t* s = &t.image.rgba[(static_cast<std::size_t>(y) * t.image.width + x) * 4];
            uint32_t& d = into[static_cast<std::size_t>(top + y) * width + left + x];
            uint32_t out = 0;
            for (int c = 0; c < 3; ++c) {
                const uint32_t under = (d >> (16 - 8 * c)) & 0xff;
                const uint32_t mixed = (s[c] * s[3] + under * (255 - s[3]) + 127) / 255;
                out |= mixed << (16 - 8 * c);
            }
            d = out;
        }
}

bool CoreSession::saveState(std::span<uint8_t> out) const
{
    const std::vector<uint8_t> machine = codec->encode(run.save(&codec->base()));
    StateHeader h;
    h.centiHz = centiHz;
    h.paused = isPaused;
    h.ended = isEnded;
    h.captions = captionsOn;
    h.held = held;
    h.frames = frames;
    h.played = played;
    h.machineBytes = machine.size();
    if (out.size() < sizeof h + machine.size())
        return false;
    std::memcpy(out.data(), &h, sizeof h);
    std::memcpy(out.data() + sizeof h, machine.data(), machine.size());
    // The rest is zeros, whatever the buffer held: equal states are equal blocks.
    std::memset(out.data() + sizeof h + machine.size(), 0, out.size() - sizeof h - machine.size());
    return true;
}

bool CoreSession::loadState(std::span<const uint8_t> in)
{
    StateHeader h;
    if (in.size() < sizeof h)
        return false;
    std::memcpy(&h, in.data(), sizeof h);
    if (h.magic != kStateMagic || h.centiHz != centiHz || h.machineBytes > in.size() - sizeof h)
        return false;
    const auto snapshot = codec->decode(in.subspan(sizeof h, h.machineBytes));
    if (!snapshot)
        return false;
    try {
        run.restore(*snapshot);
    } catch (const std::logic_error&) {
        // Bytes of the right form whose parts do not fit the show (damaged inside, or another
        // build's): restoreShow refuses them before it changes anything.
        return false;
    }
    isPaused = h.paused != 0;
    isEnded = h.ended != 0;
    captionsOn = h.captions != 0;
    held = h.held;
    frames = h.frames;
    played = h.played;
    takePicture();
    return true;
}

} // namespace show::libretro
