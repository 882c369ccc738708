// libretro/core_session.h - the show as a libretro front end drives it: one frame a call.
// Owns: one show on its virtual PC (state::OfflineShow) run one retrace of the display clock at a
// time, the picture and the sound of the frame just run, the viewer's controls (pause, seeking,
// chapters, captions) and the keyframes that seeking restores from, built on a thread of their
// own as the session starts. libretro/libretro_api.cpp makes one per loaded game and calls it
// from retro_run; it knows nothing of libretro's header, so the tests drive it through the
// library's own entry points, as a front end does.
//
// Each frame is the retrace after the last one: its picture is the one on screen there, the same
// as the offline renderer's picture of that retrace, and its sound is what the card mixed since
// the retrace before, so that the frames' sound one after another is the offline WAV (which
// begins at the first retrace of the show's mode). The retraces that come during the show's
// start-up, before its loop, are taken as it starts up and played out first. A state (save) is the
// whole machine at the retrace the session stands at, with the session's own few values; loading it
// runs on exactly as the session it was saved from.
#pragma once

#include "picture/picture_stage.h"
#include "platform/devices.h"
#include "platform/scan_out.h"
#include "state/keyframes.h"
#include "state/offline_show.h"
#include "state/run_options.h"
#include "state/snapshot.h"
#include "state/snapshot_bytes.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace show::libretro {

constexpr int kPictureWidth = 320;
constexpr int kPictureHeight = 240;
// The crt look's frames are this many times the show's picture, as the offline crt picture is
// (1280x960): past kCrtLeastScale, and still within a 1080-line screen.
constexpr int kCrtScale = 4;

// What the viewer can do, one bit each in a frame's mask of controls held down.
enum class Control : uint8_t {
    TogglePause,
    SeekBack,        // 5 s
    SeekForward,     // 5 s
    SeekBackLong,    // 30 s
    SeekForwardLong, // 30 s
    PreviousChapter,
    NextChapter,
    ToggleCaptions,
    ToStart,
    Quit, // the show's own key: Escape ends it
};
constexpr uint32_t bit(Control c)
{
    return 1u << static_cast<unsigned>(c);
}

class CoreSession : private platform::FrameSink, private platform::AudioSink {
public:
    // Starts the show up (throws StartupError for a bad "data"); the first frame follows.
    // beforeKeyframe: called by the keyframes' builder before each (what it throws, building
    // stops with; for tests).
    explicit CoreSession(const Options& options, KeyframeHook beforeKeyframe = nullptr);
    ~CoreSession() override;
    CoreSession(const CoreSession&) = delete;
    CoreSession& operator=(const CoreSession&) = delete;

    // The display clock's rate, frames a second: one frame per call of runFrame.
    double framesPerSecond() const { return fps; }
    double sampleRate() const { return platform::kAudioRateHz; }

    // One frame: the controls that went down since the last frame act (held ones act once),
    // then the show runs on to its next retrace unless it stands (paused, just seeked, ended).
    void runFrame(uint32_t controlsHeld);
    // The frame's picture, 0x00RRGGBB, pictureWidth() x pictureHeight(), row 0 first (with the
    // caption of the text page on screen drawn over its foot while captions are on). The crt
    // look draws it when it is first asked for after the frame changed: a state loaded, a look
    // or captions turned on cost no tube's picture until it is shown.
    std::span<const uint32_t> picture();
    // The look the frames have: sharp (the show's picture, kPictureWidth x kPictureHeight) or
    // crt (picture/crt.h, kCrtScale times that). Any other look is taken as sharp.
    picture::Look look() const { return crt ? picture::Look::Crt : picture::Look::Sharp; }
    void setLook(picture::Look look);
    int pictureWidth() const { return crt ? kPictureWidth * kCrtScale : kPictureWidth; }
    int pictureHeight() const { return crt ? kPictureHeight * kCrtScale : kPictureHeight; }
    // The frame's sound, interleaved stereo; silence of a frame's length while the show stands.
    std::span<const int16_t> sound() const { return frameSound; }

    bool paused() const { return isPaused; }
    bool ended() const { return isEnded; }
    bool quitAsked() const { return quit; }
    bool captions() const { return captionsOn; }
    void setCaptions(bool on);
    uint32_t showTick() const { return run.showTick(); }
    uint64_t framesRun() const { return frames; }
    // Why a seek needed a keyframe that could not be built (as the first such seek found it;
    // each ran on from the last one built, or with none built was dropped), and how many did.
    const std::string& keyframeFailure() const { return lostKeyframe; }
    std::size_t seeksWithoutKeyframe() const { return lostKeyframeSeeks; }

    // A state's size in bytes: the most any state of this show takes, the same all along.
    std::size_t stateSize() const { return maxStateBytes; }
    // False when `out` is too small.
    bool saveState(std::span<uint8_t> out) const;
    // False (and nothing changes) when the bytes are no state of this show at this clock.
    bool loadState(std::span<const uint8_t> in);

private:
    void retrace(platform::Machine& machine, uint64_t frame, uint64_t timeNs) override;
    void audio(const int16_t* stereo, std::size_t count) override;

    void act(Control control);
    void seekToTick(int64_t tick);
    void seekBy(double seconds);
    void chapter(int direction);
    void waitForKeyframes(uint32_t target);
    void silence();
    // The picture on screen at the retrace the machine stands at, and the caption over it.
    void takePicture();
    void scanPicture();
    // The caption over the foot of `into`, a picture scale times the show's.
    void drawCaption(std::span<uint32_t> into, int scale);
    void drawLook();

    Options options;
    OfflineShow run;
    std::unique_ptr<SnapshotCodec> codec; // states, written against the show after start-up
    std::size_t maxStateBytes = 0;
    double fps = 0;
    uint32_t centiHz = 0;

    KeyframeStore keyframes;
    std::unique_ptr<KeyframeBuilder> builder;
    std::thread building;

    // The session's own state, saved with the machine.
    bool isPaused = false;
    bool isEnded = false;
    bool captionsOn = false;
    uint32_t held = 0; // the controls held down at the last frame
    uint64_t frames = 0;

    // How many frames the show has played (not stood) since it started, or more than there are
    // start-up frames once a seek has left them behind.
    uint64_t played = 0;

    std::string lostKeyframe;
    std::size_t lostKeyframeSeeks = 0;

    bool quit = false;
    bool standing = false; // this frame's picture is already taken (a seek landed)
    // The retraces of the show's mode that come while it starts up, before its loop, with the
    // sound before each from the first on; and the sound from the last of them to the end of
    // the start-up, which goes with the loop's first frame. The same in every session.
    struct StartFrame {
        std::vector<uint32_t> argb;
        std::vector<int16_t> sound;
    };
    std::vector<StartFrame> startFrames;
    std::vector<int16_t> startLeftover;
    bool startingUp = false;
    bool startSeen = false; // a retrace of the show's mode has come during start-up
    std::vector<int16_t> frameSound;
    std::vector<uint8_t> indices;
    std::vector<uint8_t> rgb;
    std::vector<uint32_t> argb; // the show's picture, as scanned out or kept
    // The frame: argb itself, or argb through the look and with the caption.
    std::span<const uint32_t> shown;
    std::vector<uint32_t> framed;
    std::optional<picture::Stage> crt; // the crt look at kCrtScale, while it is asked for
    std::vector<uint8_t> crtRgb;
    bool lookDue = false; // argb has changed since the crt look drew `framed`
    struct CaptionTimes;
    std::unique_ptr<CaptionTimes> captionTimes;
};

} // namespace show::libretro
