// live/sound_ring.h - the sound on its way from the show's thread to a sound device's.
// Owns: the interleaved stereo frames written on the show's thread (LiveFrontEnd::audio) and not
// yet taken by the device's callback, the depth the queue fills to before it plays, and the
// count of underruns. The native front end's audio callback reads it; tests read it with a
// simulated device.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

namespace show::live {

class SoundRing {
public:
    // Plays once `startFrames` are queued (again after running dry); holds `capacityFrames` at
    // most: beyond that the oldest go, down to `startFrames`.
    SoundRing(std::size_t startFrames, std::size_t capacityFrames);

    // The show's thread: sound just rendered, in machine-time order.
    void write(std::span<const int16_t> stereo);
    // The show stands still (paused, seeking) or goes on: what is queued is dropped, and running
    // dry while held is no underrun.
    void hold(bool held);

    // The device's thread: the next `frames` frames; silence while filling up or held.
    void read(int16_t* stereo, std::size_t frames);

    // Times the device found the queue empty while the show played.
    uint64_t underruns() const;
    std::size_t queuedFrames() const;
    std::size_t startFrames() const { return start; }

private:
    const std::size_t start;
    mutable std::mutex mutex;
    std::vector<int16_t> ring; // 2 * capacity samples
    std::size_t head = 0;      // frame read next
    std::size_t count = 0;     // frames queued
    bool playing = false;
    bool held = false;
    uint64_t dry = 0;
};

} // namespace show::live
