// frontends/sdl_front_end.h - the native window, keys and speakers, through SDL2.
// Owns: the SDL window, renderer and textures, what it measured of the screen (the refresh of
// its vsync'd presents), the audio device and the queue of sound its callback reads, and the
// watch that turns the terminal's stop requests (SIGINT and SIGTERM, a console's Ctrl+C) into
// Escape. The live core drives it: it shows the pictures the core hands over, scaled with square
// pixels (each present waits for the screen's refresh where the driver has vsync, so that no
// picture tears), queues the sound the core renders for SDL's audio thread, and turns key events
// into the machine's scan codes and the viewer's controls. Over the picture it lays the timeline
// bar and, while the pointer is on the bar, the preview the core's previewer makes of the tick
// under it; the captions stand beside or under the picture where the window has room for them,
// else over its foot above the bar (captions/caption_layout.h). What a person does with
// the keys, the buttons and the wheel goes to the viewer controller (viewer.h) by the binding
// table's names; the window draws the controller's messages and applies its volume to the
// sound at the device's end.
// The picture's size in the window and its look come from the picture stage
// (picture/picture_stage.h).
#pragma once

#include "captions/caption_layout.h"
#include "captions/captions.h"
#include "export/chapters.h"
#include "frontends/gl_looks.h"
#include "frontends/timeline_bar.h"
#include "frontends/viewer.h"
#include "live/live_core.h"
#include "live/previewer.h"
#include "live/sound_ring.h"
#include "picture/picture_stage.h"
#include "platform/host_os.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <SDL_rect.h>

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace show::platform {
class Machine;
}

namespace show::frontends {

struct SdlOptions {
    int scale = 3; // the window's first size, as a multiple of 320x240
    picture::Look look = picture::Look::Sharp;
    bool wholeMultiples = false; // the picture at whole multiples only (else it fills the window)
    picture::CrtOptions crt;
    // Smooth and crt with OpenGL: 0 never, 1 where a GPU runs it, 2 on any GL (GlLooks).
    int gl = 1;
    // Full screen, the English captions of the text pages, the volume: as the run starts.
    ViewerSettings viewer;
    // Each on-screen message also goes to stderr ("show: on screen: "), and where the caption
    // is drawn each time it moves ("show: caption: ").
    bool logMessages = false;
    std::string title = "show";
};

class SdlFrontEnd : public live::LiveFrontEnd {
public:
    explicit SdlFrontEnd(SdlOptions options);
    ~SdlFrontEnd() override;
    SdlFrontEnd(const SdlFrontEnd&) = delete;
    SdlFrontEnd& operator=(const SdlFrontEnd&) = delete;

    // The machine whose keyboard gets the key presses (set by the entry point for each pass).
    void setMachine(platform::Machine* machine) { keyboardOf = machine; }
    // Names the screenshots the viewer takes (F12), e.g. after the show's tick.
    std::function<std::string()> screenshotName;
    // The viewer's settings changed (to be remembered).
    std::function<void(const ViewerSettings&)> onSettings;
    // How long previews took, from the pointer's move onto a tick to its preview on screen.
    live::SeekFigures previewFigures() const { return live::figuresOf(previewMs); }
    // How long messages took, from the key to the message on screen.
    live::SeekFigures messageFigures() const { return live::figuresOf(messageMs); }
    // The sound as heard: the volume asked for, and since it was last changed, the loudest
    // sample the show gave and the loudest the device was given (0 when none came).
    struct SoundLevel {
        int volume = 100;
        bool muted = false;
        int showPeak = 0;
        int heardPeak = 0;
    };
    SoundLevel soundLevel() const;

    uint64_t wallNs() const override;
    void waitUntil(uint64_t untilNs) override;
    void pollInput(live::LiveCore& core) override;
    live::Screen screen() override;
    void displayModeSet(bool textMode) override;
    uint64_t showPicture(const live::Picture& picture) override;
    void startAudio() override;
    void stopAudio() override;
    void audio(std::span<const int16_t> stereo) override;
    void holdSound(bool held) override;
    uint64_t soundLeadNs() const override;
    uint64_t soundQueuedNs() const override;

    // Times the sound device found nothing queued while the show played.
    uint64_t soundUnderruns() const;
    // The sound queue's depth before it plays, and the device's own buffer (0 without sound).
    double soundQueueMs() const;
    double soundDeviceMs() const;

private:
    void openWindow();
    // Presents back to back and times them: the screen's refresh, or 0 without vsync.
    double measureRefresh();
    class Port;
    void applySettings(const ViewerSettings& settings);
    bool fullScreen() const;
    void draw();
    // Draws the picture into `to` as the look asks (the stage is made for its size).
    void drawPicture(const SDL_Rect& to);
    // V and W: the next look, and whole multiples only on and off.
    void changeLook(bool nextLook, bool toggleWhole);
    // Vsync: the window is drawn afresh at the next present (the core's, or at the next poll
    // while the show stands still); otherwise at once.
    void requestDraw();
    void updateOverlays(const live::LiveCore& core);
    struct Layout {
        SDL_Rect picture{}; // where the scaled picture goes, in output pixels
    };
    Layout layout(int w, int h) const;
    // The timeline bar over the foot of the picture as the window lays it out now.
    TimelineBarLayout barLayout() const;
    void drawCaption(const SDL_Rect& picture, int w, int h, int barTop);
    // A translucent picture of the window's own (the bar, a preview) over the show's.
    struct Overlay {
        bool opaque = false; // copied as it is (blending may round the colours of a picture)
        SDL_Texture* texture = nullptr;
        int width = 0;
        int height = 0;
    };
    void drawOverlay(Overlay& overlay, const TimelineBarImage& image, int x, int y);
    // Window points (mouse positions) to output pixels, which a high-density display has more of.
    SDL_Point outputPoint(int x, int y) const;
    // The pointer at output pixel `at` (asked at wall time askedNs): over the bar, or dragging
    // along it, it asks for the preview of the tick under it.
    void pointerAt(live::LiveCore& core, std::optional<SDL_Point> at, uint64_t askedNs);
    // The message that says where it went, or why it did not.
    std::string writeScreenshot(const live::LiveCore& core);
    // Messages, the information line and the paused sign, in the captions' font.
    struct TextOverlay {
        std::string text;
        int scale = 0;
        SDL_Texture* texture = nullptr;
        int width = 0;
        int height = 0;
    };
    void drawText(TextOverlay& slot, const std::string& text, int scale, int x, int y,
                  bool fromRight);
    void drawMessages(const SDL_Rect& picture);
    static void audioCallback(void* user, uint8_t* stream, int length);

    SdlOptions options;
    std::chrono::steady_clock::time_point start;
    platform::Machine* keyboardOf = nullptr;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    // The picture at the window's size as the look draws it: by the renderer's nearest-
    // neighbour scaling of `texture` at whole multiples of sharp pixels, else by the picture
    // stage into lookTexture (made again only for a new picture, size or look): on the GPU
    // (gl_looks.h) where a GL context can be had, else on the CPU.
    std::optional<picture::Stage> stage;
    std::unique_ptr<GlLooks> gpuLooks;
    bool gpuTried = false;           // a GL context asked for, at the first picture that needs it
    std::vector<uint32_t> shownArgb; // the picture last handed over
    std::vector<uint8_t> lookRgb;
    bool lookStale = true; // lookTexture is not yet the stage's drawing of shownArgb
    SDL_Texture* lookTexture = nullptr;
    Overlay barOverlay;
    Overlay previewOverlay{.opaque = true};
    struct BarState {
        bool shown = false;
        uint32_t tick = 0;
        uint32_t scene = 0;
        double rateHz = 0;
    } bar; // as last drawn
    std::unique_ptr<Port> port;
    std::unique_ptr<ViewerController> viewer;
    ViewerOverlay shownOverlay; // as last drawn
    uint64_t keyAtNs = 0;       // the last key's wall time, for the messages' figures
    std::string timedMessage;   // the message whose time to the screen is measured
    std::vector<double> messageMs;
    TextOverlay messageText, infoText, pausedText;
    std::optional<SDL_Point> pointer;     // in the window, in output pixels
    std::optional<uint32_t> hoverTick;    // the tick under the pointer on the bar, asked for
    std::optional<live::Preview> preview; // the latest preview made, drawn while one is asked for
    live::Previewer* previewer = nullptr; // the live core's
    bool redraw = false;                  // the overlays changed since the window was drawn
    std::vector<double> previewMs;
    bool captionsOn = false;
    captions::CaptionTexts captionTexts;
    std::vector<exporting::Chapter> chapters; // named under the previews
    std::optional<int> captionPage;           // the page whose caption is up
    SDL_Texture* captionTexture = nullptr;
    captions::CaptionLayout captionShown; // as its texture was drawn
    SDL_Rect captionAt{};                 // where it was drawn last
    uint64_t quietPointerUntilNs = 0;     // pointer motion before this follows the window's own
    uint32_t audioDevice = 0;
    // The device's thread reads these: the gain in thousandths; its figures since the settings
    // last changed (a change bumps the generation, the thread then starts them again).
    std::atomic<int> gainPermille{1000};
    std::atomic<unsigned> levelGeneration{0};
    unsigned levelSeen = 0; // the device's thread's own
    std::atomic<int> showPeak{0};
    std::atomic<int> heardPeak{0};
    int deviceFrames = 0; // the device's buffer
    std::unique_ptr<live::SoundRing> sound;
    bool videoReady = false;
    bool vsync = false;       // presents wait for the screen's refresh
    bool drawPending = false; // vsync: drawn afresh at the next present
    double refreshHz = 0;     // as measured
    bool quitRequested = false;

    std::unique_ptr<platform::StopRequests> stopRequests;
};

} // namespace show::frontends
