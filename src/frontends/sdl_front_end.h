// frontends/sdl_front_end.h - the native window, keys and speakers, through SDL2.
// Owns: the SDL window, renderer and textures, the audio device, and the watch that turns the
// terminal's stop requests (SIGINT and SIGTERM, a console's Ctrl+C) into Escape. The live core
// drives it: it shows the pictures the core hands over, scaled with square pixels, plays the
// sound the core renders on SDL's audio thread, and turns key events into the machine's scan
// codes and the viewer's controls.
#pragma once

#include "captions/captions.h"
#include "live/live_core.h"
#include "platform/host_os.h"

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
    bool fullscreen = false;
    int scale = 3;         // the window's first size, as a multiple of 320x240
    bool smooth = false;   // sharp bilinear scaling instead of whole multiples
    bool captions = false; // the English captions of the text pages, over the picture's foot
    std::string title = "show";
};

class SdlFrontEnd : public LiveFrontEnd {
public:
    explicit SdlFrontEnd(SdlOptions options);
    ~SdlFrontEnd() override;
    SdlFrontEnd(const SdlFrontEnd&) = delete;
    SdlFrontEnd& operator=(const SdlFrontEnd&) = delete;

    // The machine whose keyboard gets the key presses (set by the entry point for each pass).
    void setMachine(platform::Machine* machine) { keyboardOf = machine; }
    // Names the screenshots the viewer takes (F12), e.g. after the show's tick.
    std::function<std::string()> screenshotName;

    uint64_t wallNs() const override;
    void waitUntil(uint64_t untilNs) override;
    void pollInput(LiveCore& core) override;
    void displayModeSet(bool textMode) override;
    void showPicture(std::span<const uint32_t> argb, uint64_t machineNs) override;
    void startAudio(LiveCore& core) override;
    void stopAudio() override;

private:
    void openWindow();
    void handleViewerKey(LiveCore& core, int sdlKey, uint16_t modifiers);
    void draw();
    void drawTimelineBarOver(int w, int h);
    void updateOverlays(const LiveCore& core);
    struct Layout {
        SDL_Rect picture{}; // where the scaled picture goes, in output pixels
        int bandHeight = 0; // the captions' band under it (0 without captions)
        int fontScale = 1;  // caption font pixels per output pixel
        int sharpScale = 1; // the whole multiple the picture is scaled by first
    };
    Layout layout(int w, int h) const;
    int captionBandHeight(int fontScale) const;
    void drawCaption(const Layout& layout, int h);
    std::optional<uint32_t> barTickAt(int x, int y, bool anyHeight) const;
    void writeScreenshot(const LiveCore& core);
    static void audioCallback(void* user, uint8_t* stream, int length);

    SdlOptions options;
    std::chrono::steady_clock::time_point start;
    platform::Machine* keyboardOf = nullptr;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    SDL_Texture* sharpTarget = nullptr; // --smooth: the whole-multiple picture, filtered down
    int sharpScale = 0;
    SDL_Texture* barTexture = nullptr;
    int barTextureW = 0;
    int barTextureH = 0;
    struct BarState {
        bool shown = false;
        uint32_t tick = 0;
        uint32_t scene = 0;
        double rateHz = 0;
    } bar; // as last drawn
    bool dragging = false;
    bool captionsOn = false;
    CaptionTexts captionTexts;
    int captionLines = 0;           // the tallest caption, in font pixels
    std::optional<int> captionPage; // the page whose caption is up
    SDL_Texture* captionTexture = nullptr;
    int captionScale = 0;
    uint64_t quietPointerUntilNs = 0; // pointer motion before this follows the window's own
    uint32_t audioDevice = 0;
    LiveCore* audioCore = nullptr;
    bool videoReady = false;
    bool quitRequested = false;

    std::unique_ptr<platform::StopRequests> stopRequests;
};

} // namespace show::frontends
