// show/show.h - the whole show: start-up, the show loop and shut-down, over one machine.
// Owns: ShowState and one of each component (display, decoder, scene kinds, vector renderers,
// scene clock). The entry point builds a machine and a host back end, then one Show on them;
// tests and the offline renderer build as many independent shows as they like.
#pragma once

#include "core/show_state.h"
#include "display/display.h"
#include "music/music.h"
#include "pictures/frame_decoder.h"
#include "pictures/picture_scenes.h"
#include "show/scene_clock.h"
#include "vector/object_renderer.h"
#include "vector/ribbon.h"

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

namespace show::platform {
class Machine;
}

namespace show {

// A start-up failure that ends the program before the show begins (a missing "data").
class StartupError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One line of the frame trace: what the loop read and drew.
struct FrameTrace {
    uint64_t frame = 0;
    uint32_t showTick = 0;
    uint32_t scene = 0;
    uint32_t animFrame = 0;
    int32_t angleX = 0;
    int32_t angleY = 0;
    int32_t angleZ = 0;
};

class Show {
public:
    static constexpr const char* DataFileName = "data";

    explicit Show(platform::Machine& machine);
    Show(const Show&) = delete;
    Show& operator=(const Show&) = delete;

    // Start-up, the loop until the end or Escape, shut-down; returns the exit status.
    int run();

    void startUp(); // throws StartupError
    // Returns true when the viewer left (Escape), false at the end of the Timeline.
    bool showLoop();
    void shutDown();

    void drawScene(uint32_t scene);
    void loadDataImage(); // throws StartupError

    std::function<void(const FrameTrace&)> onFrameDrawn;

    platform::Machine& machine;
    ShowState state;
    display::Display display;
    pictures::FrameDecoder decoder;
    pictures::PictureScenes pictures;
    vector::ObjectRenderer objects;
    vector::Ribbon ribbon;
    SceneClock sceneClock;
    music::Music music;
    std::string soundFlag; // "no", or "ie" when no sound card was found

    // Saved state (core/state_visiting.h). Not here: the machine (saved beside the Show, as the
    // card is), the scene clock (its variables are ShowState's) and the frame hook (the
    // caller's).
    template <class Self, class V>
    static void visitState(Self& self, V& v)
    {
        v("state", self.state);
        v("soundFlag", self.soundFlag);
        v("framesDrawn", self.framesDrawn);
        v("display", self.display);
        v("decoder", self.decoder);
        v("pictures", self.pictures);
        v("objects", self.objects);
        v("ribbon", self.ribbon);
        v("music", self.music);
    }

private:
    uint64_t framesDrawn = 0;
};

} // namespace show
