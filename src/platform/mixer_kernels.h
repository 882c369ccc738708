// platform/mixer_kernels.h - the wavetable card's mixing loops: interpolated samples times
// gains added into the sums of a run, and the sums through the output stage to 16-bit output.
// Owns nothing: the card (platform/wavetable_card) calls them with its memory, a voice's
// position, step and gains, and its own buffers; which loops a build has is chosen here.
//
// The loops run eight frames at a time where the processor has AVX2, four with SSE2, and one
// at a time elsewhere; all give the same sums. SHOW_MIXER_LANES (4 or 1) builds without the
// wider paths, so that the narrower ones can be checked on an x86 machine too.
#pragma once

#include <cstddef>
#include <cstdint>

namespace show::platform::mixer {

// Frames past a run that addSamples may touch, adding nothing, to finish its last lanes: the
// sums and per-frame gains need this much room after each run.
constexpr std::size_t kRunSlack = 8;
// Bytes past the sample memory's last byte that addSamples may read: the first of them must be
// a copy of byte 0 (interpolation reads each byte's successor), the rest may be anything.
constexpr uint32_t kMemoryReach = 16;

// Whether the processor has 256-bit integer lanes and this build has loops for them.
bool hasWideLanes();

// Adds frames samples of the 8-bit memory, from position on (32.32 fixed point, bytes) at step
// bytes a frame, interpolated linearly to Q6 and times the gains (Q12), to mixed (left, right
// sums). perFrame: gains holds each frame's (left, right), otherwise one pair for all. Wide:
// with the 256-bit lanes. Returns the position after them.
uint64_t addSamples(const int8_t* memory, uint64_t position, uint64_t step, const int32_t* gains,
                    bool perFrame, bool wide, int32_t* mixed, std::size_t frames);

// The output stage: up to the knee, the output is the sums scaled linearly; above it a soft
// knee bends them smoothly to reach full scale (either sign) where the linear value would be 1.2
// times full scale. Only values beyond that are clipped.
constexpr int32_t kFullScale = 32767;
constexpr int32_t kKnee = 26214; // 0.8 of full scale

// Writes the mixed sums (2 x frames of them) through the output stage as 16-bit output and
// clears them; returns the values that were clipped.
uint32_t limitAndClear(int32_t* mixed, int16_t* stereo, std::size_t frames, bool wide);

} // namespace show::platform::mixer
