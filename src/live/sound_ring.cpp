#include "live/sound_ring.h"

#include <algorithm>

namespace show::live {

SoundRing::SoundRing(std::size_t startFrames, std::size_t capacityFrames)
    : start(std::max<std::size_t>(1, startFrames)),
      ring(2 * std::max(capacityFrames, startFrames + 1), 0)
{
}

void SoundRing::write(std::span<const int16_t> stereo)
{
    std::lock_guard lock(mutex);
    if (held)
        return;
    const std::size_t capacity = ring.size() / 2;
    std::size_t frames = stereo.size() / 2;
    const int16_t* from = stereo.data();
    // Too much queued (the device runs slower than the show's clock): the oldest go, down to
    // the depth it plays from, so that this happens seldom.
    if (count + frames > capacity) {
        std::size_t drop = count + frames - start;
        const std::size_t queued = std::min(drop, count);
        head = (head + queued) % capacity;
        count -= queued;
        drop -= queued;
        from += 2 * drop;
        frames -= drop;
    }
    std::size_t tail = (head + count) % capacity;
    for (std::size_t done = 0; done < frames;) {
        const std::size_t n = std::min(frames - done, capacity - tail);
        std::copy(from + 2 * done, from + 2 * (done + n), ring.begin() + 2 * tail);
        done += n;
        tail = (tail + n) % capacity;
    }
    count += frames;
}

void SoundRing::hold(bool on)
{
    std::lock_guard lock(mutex);
    held = on;
    if (on) {
        count = 0;
        playing = false;
    }
}

void SoundRing::read(int16_t* stereo, std::size_t frames)
{
    std::lock_guard lock(mutex);
    if (!playing && count >= start)
        playing = true;
    std::size_t taken = 0;
    if (playing) {
        const std::size_t capacity = ring.size() / 2;
        taken = std::min(frames, count);
        for (std::size_t done = 0; done < taken;) {
            const std::size_t n = std::min(taken - done, capacity - head);
            std::copy(ring.begin() + 2 * head, ring.begin() + 2 * (head + n), stereo + 2 * done);
            done += n;
            head = (head + n) % capacity;
        }
        count -= taken;
        if (taken < frames) {
            // Ran dry: silence until the queue is as deep as at the start again, so that the
            // sound keeps its distance from the picture.
            playing = false;
            if (!held)
                ++dry;
        }
    }
    std::fill(stereo + 2 * taken, stereo + 2 * frames, int16_t{0});
}

uint64_t SoundRing::underruns() const
{
    std::lock_guard lock(mutex);
    return dry;
}

std::size_t SoundRing::queuedFrames() const
{
    std::lock_guard lock(mutex);
    return count;
}

} // namespace show::live
