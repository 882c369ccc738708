// platform/devices.h - the interfaces by which optional devices plug into the machine.
// A card on the I/O bus answers its own ports; a device that makes sound renders samples when
// the host back end asks for them, in the machine's audio time.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace show::platform {

class PortDevice {
public:
    virtual ~PortDevice() = default;
    virtual bool claims(uint16_t port) const = 0;
    virtual void writePort(uint16_t port, uint8_t value) = 0;
    virtual uint8_t readPort(uint16_t port) = 0;
    virtual void writePort16(uint16_t port, uint16_t value) = 0;
    virtual uint16_t readPort16(uint16_t port) = 0;
};

constexpr int kAudioRateHz = 48000;

class AudioSource {
public:
    virtual ~AudioSource() = default;
    // Renders the next frames of interleaved stereo (left, right), advancing the device's own
    // time; device interrupts due inside that span are raised while rendering.
    virtual void renderAudio(int16_t* stereo, std::size_t frames) = 0;
    // Advances the device through the next frames exactly as renderAudio would, for a host
    // that does not need the samples. A device that can advance without mixing does so; this
    // one renders and discards them.
    virtual void skipAudio(std::size_t frames)
    {
        std::array<int16_t, 2 * 512> scratch;
        while (frames > 0) {
            const std::size_t n = std::min(frames, scratch.size() / 2);
            renderAudio(scratch.data(), n);
            frames -= n;
        }
    }
};

} // namespace show::platform
