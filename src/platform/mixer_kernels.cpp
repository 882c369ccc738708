#include "platform/mixer_kernels.h"

#include <algorithm>
#include <array>
#include <cstring>

#if !defined(SHOW_MIXER_LANES)
#define SHOW_MIXER_LANES 8
#endif
#if (defined(__x86_64__) || defined(__i386__)) && SHOW_MIXER_LANES >= 8
#define SHOW_MIXER_AVX2 1
#endif
#if defined(__SSE2__) && SHOW_MIXER_LANES >= 4
#define SHOW_MIXER_SSE2 1
#endif

#if defined(SHOW_MIXER_AVX2) || defined(SHOW_MIXER_SSE2)
#include <immintrin.h>
#endif

namespace show::platform::mixer {

namespace {

// Linear interpolation between neighbouring bytes, 15 bits of fraction, to a Q6 sample. The
// byte after the last of memory is a copy of byte 0, so no index needs masking.
inline int32_t interpolated(const int8_t* memory, uint64_t position32)
{
    const uint32_t index = static_cast<uint32_t>(position32 >> 32);
    const int32_t b0 = memory[index];
    const int32_t b1 = memory[index + 1];
    const int32_t fraction = static_cast<int32_t>(static_cast<uint32_t>(position32) >> 17);
    return b0 * 64 + (((b1 - b0) * fraction) >> 9);
}

#if defined(SHOW_MIXER_SSE2) || defined(SHOW_MIXER_AVX2)
// Left and right as one 64-bit lane, left in the low half.
inline int64_t gainPair(const int32_t* gains)
{
    return static_cast<int64_t>(static_cast<uint64_t>(static_cast<uint32_t>(gains[0])) |
                                static_cast<uint64_t>(static_cast<uint32_t>(gains[1])) << 32);
}
#endif

// Adds frames samples from position on to mixed (left, right) and returns the position after
// them. With kPerFrame the gains hold each frame's (left, right), otherwise one pair for all.
template <bool kPerFrame>
uint64_t addRun(const int8_t* memory, uint64_t position, uint64_t step, const int32_t* gains,
                int32_t* mixed, std::size_t frames)
{
    std::size_t i = 0;
#if defined(SHOW_MIXER_SSE2)
    // Four frames at a time: the bytes are fetched one pair a frame, the interpolation and the
    // gains run four lanes wide with 16 x 16-bit multiplies, which are exact here: differences
    // of bytes and fractions below 2^15, samples within 16 bits, gains below 2^12.
    const uint32_t step4 = static_cast<uint32_t>(step) * 4;
    __m128i fractions = _mm_setr_epi32(
        static_cast<int32_t>(position), static_cast<int32_t>(position + step),
        static_cast<int32_t>(position + 2 * step), static_cast<int32_t>(position + 3 * step));
    const __m128i fractionStep = _mm_set1_epi32(static_cast<int32_t>(step4));
    const __m128i constantGains = _mm_set1_epi64x(gainPair(gains));
    for (; i + 4 <= frames; i += 4) {
        __m128i pairs = _mm_setzero_si128();
        uint16_t pair;
        std::memcpy(&pair, memory + static_cast<uint32_t>(position >> 32), 2);
        pairs = _mm_insert_epi16(pairs, pair, 0);
        position += step;
        std::memcpy(&pair, memory + static_cast<uint32_t>(position >> 32), 2);
        pairs = _mm_insert_epi16(pairs, pair, 2);
        position += step;
        std::memcpy(&pair, memory + static_cast<uint32_t>(position >> 32), 2);
        pairs = _mm_insert_epi16(pairs, pair, 4);
        position += step;
        std::memcpy(&pair, memory + static_cast<uint32_t>(position >> 32), 2);
        pairs = _mm_insert_epi16(pairs, pair, 6);
        position += step;
        const __m128i b0 = _mm_srai_epi32(_mm_slli_epi32(pairs, 24), 24);
        const __m128i b1 = _mm_srai_epi32(_mm_slli_epi32(pairs, 16), 24);
        const __m128i fraction = _mm_srli_epi32(fractions, 17);
        fractions = _mm_add_epi32(fractions, fractionStep);
        const __m128i slope = _mm_madd_epi16(_mm_sub_epi32(b1, b0), fraction);
        const __m128i sample = _mm_add_epi32(_mm_slli_epi32(b0, 6), _mm_srai_epi32(slope, 9));
        __m128i gains01 = constantGains;
        __m128i gains23 = constantGains;
        if constexpr (kPerFrame) {
            gains01 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(gains + 2 * i));
            gains23 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(gains + 2 * i + 4));
        }
        __m128i* out = reinterpret_cast<__m128i*>(mixed + 2 * i);
        const __m128i sums01 = _mm_madd_epi16(_mm_shuffle_epi32(sample, 0x50), gains01);
        const __m128i sums23 = _mm_madd_epi16(_mm_shuffle_epi32(sample, 0xFA), gains23);
        _mm_storeu_si128(out, _mm_add_epi32(_mm_loadu_si128(out), sums01));
        _mm_storeu_si128(out + 1, _mm_add_epi32(_mm_loadu_si128(out + 1), sums23));
    }
#endif
    for (; i < frames; ++i) {
        const int32_t sample = interpolated(memory, position);
        const int32_t* gain = kPerFrame ? gains + 2 * i : gains;
        mixed[2 * i] += sample * gain[0];
        mixed[2 * i + 1] += sample * gain[1];
        position += step;
    }
    return position;
}

#if defined(SHOW_MIXER_AVX2)
// Steps up to 13/7 bytes a frame keep eight frames' byte pairs within 16 bytes of the first.
constexpr uint64_t kWindowStepLimit32 = (13ull << 32) / 7;

// Eight frames at a time where the processor has 256-bit integer lanes; the positions advance
// as 32-bit index and fraction lanes with the carry between them. The byte pairs come from one
// 16-byte window shuffled into place (kWindow) or from a gather; the last frames of a run go
// through masks. The same arithmetic as addRun, so the same sums.
template <bool kPerFrame, bool kWindow>
__attribute__((target("avx2"))) uint64_t addRunWide(const int8_t* memory, uint64_t position,
                                                    uint64_t step, const int32_t* gains,
                                                    int32_t* mixed, std::size_t frames)
{
    // Positions of frames 0..3 and 4..7 in 64-bit lanes: position + j x step, with the step's
    // two halves multiplied apart; their high halves are the indexes, low halves fractions.
    const __m256i stepLow = _mm256_set1_epi64x(static_cast<int64_t>(step & 0xFFFFFFFFu));
    const __m256i stepHigh = _mm256_set1_epi64x(static_cast<int64_t>(step >> 32));
    const __m256i start = _mm256_set1_epi64x(static_cast<int64_t>(position));
    const __m256i first4 = _mm256_setr_epi64x(0, 1, 2, 3);
    const __m256i next4 = _mm256_setr_epi64x(4, 5, 6, 7);
    const __m256i frames0123 = _mm256_add_epi64(
        start, _mm256_add_epi64(_mm256_mul_epu32(first4, stepLow),
                                _mm256_slli_epi64(_mm256_mul_epu32(first4, stepHigh), 32)));
    const __m256i frames4567 = _mm256_add_epi64(
        start, _mm256_add_epi64(_mm256_mul_epu32(next4, stepLow),
                                _mm256_slli_epi64(_mm256_mul_epu32(next4, stepHigh), 32)));
    // The low and high halves, taken within each 128-bit part, hold frames 0, 1, 4, 5 and
    // 2, 3, 6, 7 in that order: the order in which the gains' duplication below lays them out.
    __m256i fraction = _mm256_castps_si256(
        _mm256_shuffle_ps(_mm256_castsi256_ps(frames0123), _mm256_castsi256_ps(frames4567), 0x88));
    __m256i index = _mm256_castps_si256(
        _mm256_shuffle_ps(_mm256_castsi256_ps(frames0123), _mm256_castsi256_ps(frames4567), 0xDD));
    const uint64_t step8 = step * 8;
    const __m256i fractionStep = _mm256_set1_epi32(static_cast<int32_t>(step8));
    const __m256i indexStepPlusOne = _mm256_set1_epi32(static_cast<int32_t>(step8 >> 32) + 1);
    // One broadcast of the pair made in a register: building the vector through memory would
    // stall every call on a store that cannot be forwarded.
    const __m256i constantGains = _mm256_set1_epi64x(gainPair(gains));
    // Shuffle control for a lane's pair at window offset k: bytes k, k + 1, then zeros.
    const __m256i pairControl = _mm256_set1_epi32(static_cast<int32_t>(0x80800100u));
    const __m256i laneFrame = _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7);
    const __m256i sideFrame = _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3); // of left, right
    const __m256i four = _mm256_set1_epi32(4);
    const auto* base = reinterpret_cast<const int*>(memory);
    for (std::size_t i = 0; i < frames; i += 8) {
        const bool whole = frames - i >= 8;
        const __m256i left = _mm256_set1_epi32(static_cast<int32_t>(frames - i));
        __m256i bytes;
        if constexpr (kWindow) {
            const auto first = static_cast<uint32_t>(_mm256_cvtsi256_si32(index));
            const __m256i window = _mm256_broadcastsi128_si256(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(memory + first)));
            const __m256i offset =
                _mm256_sub_epi32(index, _mm256_set1_epi32(static_cast<int32_t>(first)));
            const __m256i control = _mm256_add_epi32(
                _mm256_or_si256(offset, _mm256_slli_epi32(offset, 8)), pairControl);
            bytes = _mm256_shuffle_epi8(window, control);
        } else if (whole) {
            bytes = _mm256_i32gather_epi32(base, index, 1);
        } else {
            // Past the run the positions may leave memory: those lanes are not fetched.
            bytes = _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), base, index,
                                                _mm256_cmpgt_epi32(left, laneFrame), 1);
        }
        const __m256i b0 = _mm256_srai_epi32(_mm256_slli_epi32(bytes, 24), 24);
        const __m256i b1 = _mm256_srai_epi32(_mm256_slli_epi32(bytes, 16), 24);
        const __m256i slope =
            _mm256_madd_epi16(_mm256_sub_epi32(b1, b0), _mm256_srli_epi32(fraction, 17));
        const __m256i sample =
            _mm256_add_epi32(_mm256_slli_epi32(b0, 6), _mm256_srai_epi32(slope, 9));
        // The fraction wrapped past 2^32 exactly when it came out below its step.
        const __m256i next = _mm256_add_epi32(fraction, fractionStep);
        const __m256i noCarry =
            _mm256_cmpeq_epi32(_mm256_max_epu32(next, fractionStep), next); // -1: no carry
        index = _mm256_add_epi32(index, _mm256_add_epi32(indexStepPlusOne, noCarry));
        fraction = next;
        // Each frame doubled for left and right: frames 0..3, then 4..7.
        const __m256i first = _mm256_shuffle_epi32(sample, 0x50);
        const __m256i second = _mm256_shuffle_epi32(sample, 0xFA);
        __m256i gainsFirst = constantGains;
        __m256i gainsSecond = constantGains;
        if constexpr (kPerFrame) {
            gainsFirst = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(gains + 2 * i));
            gainsSecond = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(gains + 2 * i + 8));
        }
        if (!whole) {
            // Frames past the run add nothing: the buffers have room for them.
            gainsFirst = _mm256_and_si256(gainsFirst, _mm256_cmpgt_epi32(left, sideFrame));
            gainsSecond = _mm256_and_si256(
                gainsSecond, _mm256_cmpgt_epi32(left, _mm256_add_epi32(sideFrame, four)));
        }
        auto* sums = reinterpret_cast<__m256i*>(mixed + 2 * i);
        _mm256_storeu_si256(
            sums, _mm256_add_epi32(_mm256_loadu_si256(sums), _mm256_madd_epi16(first, gainsFirst)));
        _mm256_storeu_si256(sums + 1, _mm256_add_epi32(_mm256_loadu_si256(sums + 1),
                                                       _mm256_madd_epi16(second, gainsSecond)));
    }
    return position + step * frames;
}

uint64_t addWide(const int8_t* memory, uint64_t position, uint64_t step, const int32_t* gains,
                 bool perFrame, int32_t* mixed, std::size_t frames)
{
    if (step <= kWindowStepLimit32)
        return perFrame ? addRunWide<true, true>(memory, position, step, gains, mixed, frames)
                        : addRunWide<false, true>(memory, position, step, gains, mixed, frames);
    return perFrame ? addRunWide<true, false>(memory, position, step, gains, mixed, frames)
                    : addRunWide<false, false>(memory, position, step, gains, mixed, frames);
}

bool processorHasWideLanes()
{
    return __builtin_cpu_supports("avx2");
}
#else
uint64_t addWide(const int8_t* memory, uint64_t position, uint64_t step, const int32_t* gains,
                 bool perFrame, int32_t* mixed, std::size_t frames)
{
    return perFrame ? addRun<true>(memory, position, step, gains, mixed, frames)
                    : addRun<false>(memory, position, step, gains, mixed, frames);
}

bool processorHasWideLanes()
{
    return false;
}
#endif

// The output stage. The sums (sample Q6 x gain Q12 over the voices) are scaled by 11/4096,
// 2.75 times the 1/1024 at which one voice at full volume on one side reaches full scale: the
// level other module players give the same modules (libxmp's by default, measured over real
// modules by tests/music/real_modules_tests.cpp). Up to the knee the output is that value; above it
// a soft knee bends it smoothly (y = v - (v - knee)^2 / (4 x room), the bend rounded down) to reach
// full scale with slope 0 at knee + 2 x room, and only beyond that is it clipped.
constexpr int32_t kRoom = kFullScale - kKnee;
constexpr int32_t kKneeReach = kKnee + 2 * kRoom; // the bend there: (2 x room)^2 / (4 x room)
static_assert(kKneeReach - kRoom == kFullScale);

inline int32_t scaled(int32_t sum)
{
    // 32 voices at full volume keep the sums below 2^30, so 11 x (sum / 2^6) stays in range.
    const int32_t x = sum >> 6;
    return (x * 11) >> 6;
}

// One output value; counts it in clipped when it is past the knee's reach.
inline int16_t outputValue(int32_t sum, uint32_t& clipped)
{
    const int32_t v = scaled(sum);
    const int32_t magnitude = v < 0 ? -v : v;
    if (magnitude <= kKnee)
        return static_cast<int16_t>(v);
    int32_t bent = kFullScale;
    if (magnitude < kKneeReach) {
        const int32_t over = magnitude - kKnee;
        bent = magnitude - over * over / (4 * kRoom);
    } else {
        ++clipped;
    }
    return static_cast<int16_t>(v < 0 ? -bent : bent);
}

// The values of one block through the knee, one at a time; clears their sums.
void outputBlock(int32_t* mixed, int16_t* stereo, std::size_t count, uint32_t& clipped)
{
    for (std::size_t i = 0; i < count; ++i) {
        stereo[i] = outputValue(mixed[i], clipped);
        mixed[i] = 0;
    }
}

#if defined(SHOW_MIXER_SSE2)
// 11 x with shifts and adds: SSE2 has no 32-bit multiply that keeps the low halves.
inline __m128i scaled4(__m128i sums)
{
    const __m128i x = _mm_srai_epi32(sums, 6);
    return _mm_srai_epi32(
        _mm_add_epi32(_mm_add_epi32(_mm_slli_epi32(x, 3), _mm_slli_epi32(x, 1)), x), 6);
}
#endif

#if defined(SHOW_MIXER_AVX2)
// limitAndClear's loop sixteen values at a time; returns the values handled. A block with any
// value past the knee goes through outputBlock.
__attribute__((target("avx2"))) std::size_t limitWide(int32_t* mixed, int16_t* stereo,
                                                      std::size_t count, uint32_t& clipped)
{
    std::size_t i = 0;
    const __m256i zero = _mm256_setzero_si256();
    const __m256i eleven = _mm256_set1_epi32(11);
    const __m256i knee = _mm256_set1_epi32(kKnee);
    const __m256i negativeKnee = _mm256_set1_epi32(-kKnee);
    for (; i + 16 <= count; i += 16) {
        auto* sums = reinterpret_cast<__m256i*>(mixed + i);
        const __m256i low = _mm256_srai_epi32(
            _mm256_mullo_epi32(_mm256_srai_epi32(_mm256_loadu_si256(sums), 6), eleven), 6);
        const __m256i high = _mm256_srai_epi32(
            _mm256_mullo_epi32(_mm256_srai_epi32(_mm256_loadu_si256(sums + 1), 6), eleven), 6);
        const __m256i past = _mm256_or_si256(
            _mm256_or_si256(_mm256_cmpgt_epi32(low, knee), _mm256_cmpgt_epi32(negativeKnee, low)),
            _mm256_or_si256(_mm256_cmpgt_epi32(high, knee),
                            _mm256_cmpgt_epi32(negativeKnee, high)));
        if (!_mm256_testz_si256(past, past)) {
            outputBlock(mixed + i, stereo + i, 16, clipped);
            continue;
        }
        _mm256_storeu_si256(sums, zero);
        _mm256_storeu_si256(sums + 1, zero);
        // The pack works within 128-bit halves: put the quarters back in order.
        const __m256i out = _mm256_permute4x64_epi64(_mm256_packs_epi32(low, high), 0xD8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(stereo + i), out);
    }
    return i;
}
#else
std::size_t limitWide(int32_t*, int16_t*, std::size_t, uint32_t&)
{
    return 0;
}
#endif

} // namespace

bool hasWideLanes()
{
    return processorHasWideLanes();
}

uint64_t addSamples(const int8_t* memory, uint64_t position, uint64_t step, const int32_t* gains,
                    bool perFrame, bool wide, int32_t* mixed, std::size_t frames)
{
    if (wide)
        return addWide(memory, position, step, gains, perFrame, mixed, frames);
    return perFrame ? addRun<true>(memory, position, step, gains, mixed, frames)
                    : addRun<false>(memory, position, step, gains, mixed, frames);
}

uint32_t limitAndClear(int32_t* mixed, int16_t* stereo, std::size_t frames, bool wide)
{
    // The sums are cleared as they are read, ready for the next run.
    const std::size_t count = 2 * frames;
    std::size_t i = 0;
    uint32_t clipped = 0;
    if (wide)
        i = limitWide(mixed, stereo, count, clipped);
#if defined(SHOW_MIXER_SSE2)
    const __m128i zero = _mm_setzero_si128();
    const __m128i knee = _mm_set1_epi32(kKnee);
    const __m128i negativeKnee = _mm_set1_epi32(-kKnee);
    for (; i + 8 <= count; i += 8) {
        __m128i* sums = reinterpret_cast<__m128i*>(mixed + i);
        const __m128i low = scaled4(_mm_loadu_si128(sums));
        const __m128i high = scaled4(_mm_loadu_si128(sums + 1));
        const __m128i past = _mm_or_si128(
            _mm_or_si128(_mm_cmpgt_epi32(low, knee), _mm_cmplt_epi32(low, negativeKnee)),
            _mm_or_si128(_mm_cmpgt_epi32(high, knee), _mm_cmplt_epi32(high, negativeKnee)));
        if (_mm_movemask_epi8(past) != 0) {
            outputBlock(mixed + i, stereo + i, 8, clipped);
            continue;
        }
        _mm_storeu_si128(sums, zero);
        _mm_storeu_si128(sums + 1, zero);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(stereo + i), _mm_packs_epi32(low, high));
    }
#endif
    outputBlock(mixed + i, stereo + i, count - i, clipped);
    return clipped;
}

} // namespace show::platform::mixer
