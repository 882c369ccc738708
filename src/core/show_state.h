// core/show_state.h - the buffers and variables that the show's components share.
// Owns: FrameBuffer, WorkBuffer, DataImage, the scene clock, the view variables and textColour.
// The Show owns one ShowState and hands it to every component that draws or counts time; the
// timer interrupt writes the scene clock and the view variables while the show loop draws, so
// those are atomics of their stated width, read and written whole with relaxed ordering.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace show {

constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 240;
constexpr std::size_t kFrameBufferSize = 76800; // 320 x 240 palette indices
constexpr std::size_t kWorkBufferSize = 96000;

using FrameBufferArray = std::array<uint8_t, kFrameBufferSize>;
using WorkBufferArray = std::array<uint8_t, kWorkBufferSize>;

// A variable shared with an interrupt routine: one whole load or store, no ordering implied.
template <typename T>
class Shared {
public:
    constexpr Shared() = default;
    constexpr explicit Shared(T initial) : value(initial) {}
    Shared(const Shared&) = delete;
    Shared& operator=(const Shared&) = delete;

    T get() const { return value.load(std::memory_order_relaxed); }
    void set(T v) { value.store(v, std::memory_order_relaxed); }

private:
    std::atomic<T> value{};
};

// Written by timerTick; read (and in places written) by the draw routines.
struct SceneClockState {
    Shared<uint32_t> showTick{0};
    Shared<uint32_t> lastScene{0xFFFFFFFFu};
    Shared<uint8_t> animPhase{0}; // fraction of a frame, in 256ths
    Shared<uint32_t> animFrame{0};
    Shared<int32_t> ribbonAngleX{0}; // 0..255
    Shared<int32_t> ribbonAngleY{0};
    Shared<int32_t> ribbonAngleZ{0};

    // Saved state (core/state_visiting.h).
    template <class Self, class V>
    static void visitState(Self& self, V& v)
    {
        v("showTick", self.showTick);
        v("lastScene", self.lastScene);
        v("animPhase", self.animPhase);
        v("animFrame", self.animFrame);
        v("ribbonAngleX", self.ribbonAngleX);
        v("ribbonAngleY", self.ribbonAngleY);
        v("ribbonAngleZ", self.ribbonAngleZ);
    }
};

// The 3D view: angles 0..255 (256 steps a turn), shifts in pixels, distance in world units.
struct ViewVariables {
    Shared<int32_t> angleX{0};
    Shared<int32_t> angleY{0};
    Shared<int32_t> angleZ{0};
    Shared<int32_t> shiftX{0};
    Shared<int32_t> shiftY{0};
    Shared<int32_t> viewDistance{0};

    template <class Self, class V>
    static void visitState(Self& self, V& v)
    {
        v("angleX", self.angleX);
        v("angleY", self.angleY);
        v("angleZ", self.angleZ);
        v("shiftX", self.shiftX);
        v("shiftY", self.shiftY);
        v("viewDistance", self.viewDistance);
    }
};

struct ShowState {
    FrameBufferArray FrameBuffer{};
    WorkBufferArray WorkBuffer{};   // zero at start; keeps what its last writer left
    std::vector<uint8_t> DataImage; // the "data" file byte for byte; read-only after start-up
    SceneClockState clock;
    ViewVariables view;
    uint8_t textColour = 159;

    // DataImage is saved too, for a restore into a show that never loaded it: being read-only,
    // it is held once by any number of snapshots saved against one another (state/snapshot.h).
    template <class Self, class V>
    static void visitState(Self& self, V& v)
    {
        v("FrameBuffer", self.FrameBuffer);
        v("WorkBuffer", self.WorkBuffer);
        v("DataImage", self.DataImage);
        v("clock", self.clock);
        v("view", self.view);
        v("textColour", self.textColour);
    }
};

} // namespace show
