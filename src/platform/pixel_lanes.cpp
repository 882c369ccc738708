/*
 * Moves and translates pixel bytes in bulk, each job in a portable form and, on x86-64 builds that
 * allow it, in a form that handles 64 pixels at a time. The public functions pick between them by
 * the lanes argument. The wide forms work through whole blocks and hand the remainder to the
 * portable form with every pointer moved on, so both give the same bytes for any count. Nothing is
 * kept between calls: lookup registers are loaded afresh, and the byte orders for the permutes are
 * compile-time constants.
 */
#include "platform/pixel_lanes.h"

#include <cstring>

#if defined(__x86_64__) && !defined(__EMSCRIPTEN__) && (defined(__GNUC__) || defined(__clang__))
// The wide code relies on GNU extensions (the target attribute and __builtin_cpu_supports), hence
// the compiler test.
#define SHOW_PIXELS_VBMI 1
#include <immintrin.h>
#endif
#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

namespace show::platform {

namespace {

void planesPortable(const uint8_t* indices, std::size_t count, const ComponentTables& tables,
                    std::array<uint8_t*, 3> planes)
{
    // One load a pixel for all three components.
    std::array<uint32_t, 256> words{};
    // This costs 256 steps whatever the count is, so a call for a few pixels is mostly table
    // building.
    for (int i = 0; i < 256; ++i)
        words[i] =
            uint32_t{tables[0][i]} | uint32_t{tables[1][i]} << 8 | uint32_t{tables[2][i]} << 16;
    uint8_t *out0 = planes[0], *out1 = planes[1], *out2 = planes[2];
    for (std::size_t i = 0; i < count; ++i) {
        // Component 0 sits in the low byte, so the narrowing casts below pick components 0, 1 and
        // 2 by shifts of 0, 8 and 16.
        const uint32_t w = words[indices[i]];
        out0[i] = static_cast<uint8_t>(w);
        out1[i] = static_cast<uint8_t>(w >> 8);
        out2[i] = static_cast<uint8_t>(w >> 16);
    }
}

void packedPortable(const uint8_t* indices, std::size_t count, const ComponentTables& tables,
                    uint8_t* packed)
{
    // Without this, count - 1 below would wrap round and index far outside the arrays.
    if (count == 0)
        return;
    // Each pixel is stored as four bytes whose fourth the next pixel overwrites; the last
    // pixel stores its three alone.
    std::array<std::array<uint8_t, 4>, 256> pixels{};
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c)
            pixels[i][c] = tables[c][i];
    // With two pixels this loop writes bytes 0-3 and the last pixel then writes bytes 3-5, so
    // exactly six bytes are touched. Going forwards matters: the spare fourth byte must be written
    // before the pixel that replaces it.
    for (std::size_t i = 0; i + 1 < count; ++i)
        std::memcpy(packed + 3 * i, pixels[indices[i]].data(), 4);
    const uint8_t last = indices[count - 1];
    for (int c = 0; c < 3; ++c)
        packed[3 * (count - 1) + c] = tables[c][last];
}

void gatherPortable(const uint8_t* src, std::size_t count, uint8_t* out)
{
    std::size_t i = 0;
#if defined(__wasm_simd128__)
    // WebAssembly: the compiler makes no vector code of this loop, so sixteen outputs are taken
    // at a time: the low byte of each 32-bit lane, narrowed twice. The loads take 64 bytes for
    // 16 outputs, three more than the last needs: the last block is left to the plain loop so
    // that nothing past src[4 * (count - 1)] is read.
    const v128_t lowByte = wasm_i32x4_splat(0xFF);
    // With count 16 the plain loop does everything; with 17 one block reads src[0] to src[63], and
    // src[64] is left for the plain loop.
    for (; i + 16 < count; i += 16) {
        const uint8_t* in = src + 4 * i;
        const v128_t a = wasm_v128_and(wasm_v128_load(in), lowByte);
        const v128_t b = wasm_v128_and(wasm_v128_load(in + 16), lowByte);
        const v128_t c = wasm_v128_and(wasm_v128_load(in + 32), lowByte);
        const v128_t d = wasm_v128_and(wasm_v128_load(in + 48), lowByte);
        // The narrowing saturates instead of cutting off high bits, so the lanes must already be
        // masked to 0-255 to come through unchanged.
        const v128_t ab = wasm_u16x8_narrow_i32x4(a, b);
        const v128_t cd = wasm_u16x8_narrow_i32x4(c, d);
        wasm_v128_store(out + i, wasm_u8x16_narrow_i16x8(ab, cd));
    }
#endif
    for (; i < count; ++i)
        out[i] = src[4 * i];
}

void interleavePortable(std::array<const uint8_t*, 4> planes, std::size_t count, uint8_t* out)
{
    const uint8_t *p0 = planes[0], *p1 = planes[1], *p2 = planes[2], *p3 = planes[3];
    std::size_t i = 0;
#if defined(__wasm_simd128__)
    // WebAssembly: sixteen pixels of each plane at a time, zipped by byte then by pair shuffles.
    for (; i + 16 <= count; i += 16) {
        // Each load takes just the 16 bytes that this block uses, so a full last block may be done
        // here, unlike in gatherPortable.
        const v128_t a = wasm_v128_load(p0 + i), b = wasm_v128_load(p1 + i);
        const v128_t c = wasm_v128_load(p2 + i), d = wasm_v128_load(p3 + i);
        const v128_t abLow =
            wasm_i8x16_shuffle(a, b, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
        const v128_t abHigh =
            wasm_i8x16_shuffle(a, b, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
        const v128_t cdLow =
            wasm_i8x16_shuffle(c, d, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
        const v128_t cdHigh =
            wasm_i8x16_shuffle(c, d, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
        uint8_t* o = out + 4 * i;
        // abLow holds pairs p0 p1 and cdLow pairs p2 p3 for pixels 0-7; zipping them as 16-bit
        // units puts the four bytes of each pixel side by side.
        wasm_v128_store(o, wasm_i16x8_shuffle(abLow, cdLow, 0, 8, 1, 9, 2, 10, 3, 11));
        wasm_v128_store(o + 16, wasm_i16x8_shuffle(abLow, cdLow, 4, 12, 5, 13, 6, 14, 7, 15));
        wasm_v128_store(o + 32, wasm_i16x8_shuffle(abHigh, cdHigh, 0, 8, 1, 9, 2, 10, 3, 11));
        wasm_v128_store(o + 48, wasm_i16x8_shuffle(abHigh, cdHigh, 4, 12, 5, 13, 6, 14, 7, 15));
    }
#endif
    for (; i < count; ++i) {
        out[4 * i] = p0[i];
        out[4 * i + 1] = p1[i];
        out[4 * i + 2] = p2[i];
        out[4 * i + 3] = p3[i];
    }
}

#if defined(SHOW_PIXELS_VBMI)

// Lets single functions use AVX-512 while the rest of the file is built for the ordinary target.
// Functions marked with it may run only on a processor that has all three features.
#define SHOW_VBMI_TARGET __attribute__((target("avx512f,avx512bw,avx512vbmi")))

// A 256-entry table in four registers of 64 entries.
struct Table512 {
    __m512i part[4];
};

SHOW_VBMI_TARGET Table512 loadTable(const std::array<uint8_t, 256>& table)
{
    Table512 t;
    // The tables are plain byte arrays with no promise of 64-byte alignment, so the unaligned load
    // is needed.
    for (int k = 0; k < 4; ++k)
        t.part[k] = _mm512_loadu_si512(table.data() + 64 * k);
    return t;
}

// Index bits 0-6 pick one of 128 entries from each half; bit 7 picks the half.
SHOW_VBMI_TARGET __m512i lookUp(const Table512& t, __m512i index, __mmask64 upperHalf)
{
    // The permute reads bits 0-5 as the entry and bit 6 as the register, and ignores bit 7. Index
    // 200 has low seven bits 72, which is entry 8 of the second register: part[3] gives table
    // entry 192 + 8 = 200.
    const __m512i lower = _mm512_permutex2var_epi8(t.part[0], index, t.part[1]);
    const __m512i upper = _mm512_permutex2var_epi8(t.part[2], index, t.part[3]);
    return _mm512_mask_blend_epi8(upperHalf, lower, upper);
}

SHOW_VBMI_TARGET void planesVbmi(const uint8_t* indices, std::size_t count,
                                 const ComponentTables& tables, std::array<uint8_t*, 3> planes)
{
    const Table512 t0 = loadTable(tables[0]), t1 = loadTable(tables[1]), t2 = loadTable(tables[2]);
    std::size_t i = 0;
    for (; i + 64 <= count; i += 64) {
        const __m512i index = _mm512_loadu_si512(indices + i);
        // Collects the top bit of every index byte, which is set for indices 128-255. It is worked
        // out once and shared by the three lookups.
        const __mmask64 upper = _mm512_movepi8_mask(index);
        _mm512_storeu_si512(planes[0] + i, lookUp(t0, index, upper));
        _mm512_storeu_si512(planes[1] + i, lookUp(t1, index, upper));
        _mm512_storeu_si512(planes[2] + i, lookUp(t2, index, upper));
    }
    // Takes the last 0-63 pixels; for 130 pixels the loop does 128 and this does 2.
    planesPortable(indices + i, count - i, tables, {planes[0] + i, planes[1] + i, planes[2] + i});
}

// Byte j of the k-th 64 bytes of 64 packed pixels is component (64k + j) % 3 of pixel
// (64k + j) / 3. Components 0 and 1 come from one two-register permute (index + 64 for 1),
// component 2 is then permuted in where its mask bit is set.
struct PackedShuffle {
    // Values 0-63 pick from component 0's register and 64-127 from component 1's.
    std::array<std::array<uint8_t, 64>, 3> firstTwo{};
    std::array<std::array<uint8_t, 64>, 3> pixel{};
    // Bit j set means output byte j holds component 2 and must come from the second permute.
    std::array<uint64_t, 3> thirdMask{};
};

constexpr PackedShuffle makePackedShuffle()
{
    PackedShuffle s;
    for (int k = 0; k < 3; ++k)
        for (int j = 0; j < 64; ++j) {
            // For k = 1 and j = 0 the byte is 64: pixel 21, component 1, so firstTwo gets 21 + 64
            // = 85. The next byte, 65, is component 2 of pixel 21 and sets bit 1 of thirdMask[1].
            const int byte = 64 * k + j;
            const int pixel = byte / 3, component = byte % 3;
            s.pixel[k][j] = static_cast<uint8_t>(pixel);
            s.firstTwo[k][j] = static_cast<uint8_t>(pixel + (component == 1 ? 64 : 0));
            if (component == 2)
                s.thirdMask[k] |= uint64_t{1} << j;
        }
    return s;
}
constexpr PackedShuffle PackedOrder = makePackedShuffle();
// Checks both ends of the order: output byte 191 belongs to pixel 63, and byte 1 is component 1 of
// pixel 0.
static_assert(PackedOrder.pixel[2][63] == 63 && PackedOrder.firstTwo[0][1] == 64);

SHOW_VBMI_TARGET void packedVbmi(const uint8_t* indices, std::size_t count,
                                 const ComponentTables& tables, uint8_t* packed)
{
    const Table512 t0 = loadTable(tables[0]), t1 = loadTable(tables[1]), t2 = loadTable(tables[2]);
    __m512i firstTwo[3], pixel[3];
    for (int k = 0; k < 3; ++k) {
        firstTwo[k] = _mm512_loadu_si512(PackedOrder.firstTwo[k].data());
        pixel[k] = _mm512_loadu_si512(PackedOrder.pixel[k].data());
    }
    std::size_t i = 0;
    for (; i + 64 <= count; i += 64) {
        const __m512i index = _mm512_loadu_si512(indices + i);
        const __mmask64 upper = _mm512_movepi8_mask(index);
        const __m512i c0 = lookUp(t0, index, upper);
        const __m512i c1 = lookUp(t1, index, upper);
        const __m512i c2 = lookUp(t2, index, upper);
        uint8_t* out = packed + 3 * i;
        for (int k = 0; k < 3; ++k) {
            // Where component 2 belongs, this leaves a byte of component 0 as filler; the masked
            // permute below replaces exactly those bytes and keeps the others.
            const __m512i two = _mm512_permutex2var_epi8(c0, firstTwo[k], c1);
            _mm512_storeu_si512(out + 64 * k, _mm512_mask_permutexvar_epi8(
                                                  two, PackedOrder.thirdMask[k], pixel[k], c2));
        }
    }
    // The output moves three bytes for every index consumed. With nothing left over,
    // packedPortable returns at once.
    packedPortable(indices + i, count - i, tables, packed + 3 * i);
}

// Every fourth byte of two registers (0, 4, ... 124), in both the low and the high 32 bytes.
constexpr std::array<uint8_t, 64> makeEveryFourth()
{
    std::array<uint8_t, 64> order{};
    // The mask makes the order repeat: j = 31 gives 124 and j = 32 gives 128 & 127 = 0.
    for (int j = 0; j < 64; ++j)
        order[j] = static_cast<uint8_t>((4 * j) & 127);
    return order;
}
constexpr std::array<uint8_t, 64> EveryFourth = makeEveryFourth();
constexpr uint64_t UpperHalf = 0xFFFFFFFF00000000ull;

SHOW_VBMI_TARGET void gatherVbmi(const uint8_t* src, std::size_t count, uint8_t* out)
{
    const __m512i order = _mm512_loadu_si512(EveryFourth.data());
    std::size_t i = 0;
    // The loads take 256 bytes for 64 outputs, three more than the last output needs: the last
    // block is left to the portable loop so that nothing past src[4 * (count - 1)] is read.
    for (; i + 64 < count; i += 64) {
        const uint8_t* in = src + 4 * i;
        // These 128 source bytes yield 32 outputs, present in both halves of low. The same holds
        // for high and the next 128 bytes, so one blend joins the lower half of low to the upper
        // half of high.
        const __m512i low =
            _mm512_permutex2var_epi8(_mm512_loadu_si512(in), order, _mm512_loadu_si512(in + 64));
        const __m512i high = _mm512_permutex2var_epi8(_mm512_loadu_si512(in + 128), order,
                                                      _mm512_loadu_si512(in + 192));
        _mm512_storeu_si512(out + i, _mm512_mask_blend_epi8(UpperHalf, low, high));
    }
    // For a count above zero this gets between 1 and 64 outputs, because the loop stops short of
    // an exact last block.
    gatherPortable(src + 4 * i, count - i, out + i);
}

// Byte j of the k-th 64 output bytes is byte 16k + j / 4 of plane j % 4. Planes 0 and 2 sit
// in the first register of a permute's pair, 1 and 3 in the second (index + 64).
constexpr std::array<std::array<uint8_t, 64>, 4> makeInterleave()
{
    std::array<std::array<uint8_t, 64>, 4> order{};
    // For k = 1 and j = 5 the entry is 16 + 1 + 64 = 81, byte 17 of plane 1. That is output byte
    // 69, and 69 = 4 * 17 + 1.
    for (int k = 0; k < 4; ++k)
        for (int j = 0; j < 64; ++j)
            order[k][j] = static_cast<uint8_t>(16 * k + j / 4 + (j % 2 ? 64 : 0));
    return order;
}
constexpr std::array<std::array<uint8_t, 64>, 4> InterleaveOrder = makeInterleave();
constexpr uint64_t PlanesTwoAndThree = 0xCCCCCCCCCCCCCCCCull; // bytes with j % 4 >= 2

SHOW_VBMI_TARGET void interleaveVbmi(std::array<const uint8_t*, 4> planes, std::size_t count,
                                     uint8_t* out)
{
    __m512i order[4];
    for (int k = 0; k < 4; ++k)
        order[k] = _mm512_loadu_si512(InterleaveOrder[k].data());
    std::size_t i = 0;
    for (; i + 64 <= count; i += 64) {
        const __m512i p0 = _mm512_loadu_si512(planes[0] + i);
        const __m512i p1 = _mm512_loadu_si512(planes[1] + i);
        const __m512i p2 = _mm512_loadu_si512(planes[2] + i);
        const __m512i p3 = _mm512_loadu_si512(planes[3] + i);
        for (int k = 0; k < 4; ++k) {
            // The order depends on whether j is odd, not on which pair is read, so one order
            // serves planes 0 and 1 here and 2 and 3 below. Each result is right in half of its
            // bytes, and the blend keeps those.
            const __m512i first = _mm512_permutex2var_epi8(p0, order[k], p1);
            const __m512i second = _mm512_permutex2var_epi8(p2, order[k], p3);
            _mm512_storeu_si512(out + 4 * i + 64 * k,
                                _mm512_mask_blend_epi8(PlanesTwoAndThree, first, second));
        }
    }
    interleavePortable({planes[0] + i, planes[1] + i, planes[2] + i, planes[3] + i}, count - i,
                       out + 4 * i);
}

bool hasVbmi()
{
    // All three are tested because SHOW_VBMI_TARGET lets the compiler use instructions from any of
    // them.
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vbmi");
}

#endif

} // namespace

PixelLanes widestPixelLanes()
{
#if defined(SHOW_PIXELS_VBMI)
    if (hasVbmi())
        return PixelLanes::Vbmi;
#endif
    return PixelLanes::Portable;
}

void lookUpPlanes(const uint8_t* indices, std::size_t count, const ComponentTables& tables,
                  std::array<uint8_t*, 3> planes, PixelLanes lanes)
{
#if defined(SHOW_PIXELS_VBMI)
    // The processor is not asked again here: passing Vbmi is the caller's statement that it can
    // run, as widestPixelLanes reports. In builds without the wide code, the argument has no
    // effect.
    if (lanes == PixelLanes::Vbmi) {
        planesVbmi(indices, count, tables, planes);
        return;
    }
#endif
    (void)lanes;
    planesPortable(indices, count, tables, planes);
}

void lookUpPacked(const uint8_t* indices, std::size_t count, const ComponentTables& tables,
                  uint8_t* packed, PixelLanes lanes)
{
#if defined(SHOW_PIXELS_VBMI)
    if (lanes == PixelLanes::Vbmi) {
        packedVbmi(indices, count, tables, packed);
        return;
    }
#endif
    (void)lanes;
    packedPortable(indices, count, tables, packed);
}

bool sameBytes(const uint8_t* a, const uint8_t* b, std::size_t count)
{
#if defined(__wasm_simd128__)
    std::size_t i = 0;
    for (; i + 64 <= count; i += 64) {
        // Differences from four 16-byte pieces are merged so that there is one test and branch per
        // 64 bytes; any nonzero bit means the runs differ.
        v128_t differ = wasm_v128_xor(wasm_v128_load(a + i), wasm_v128_load(b + i));
        for (std::size_t k = 16; k < 64; k += 16)
            differ = wasm_v128_or(
                differ, wasm_v128_xor(wasm_v128_load(a + i + k), wasm_v128_load(b + i + k)));
        if (wasm_v128_any_true(differ))
            return false;
    }
    return std::memcmp(a + i, b + i, count - i) == 0;
#else
    // The count is tested first because memcmp requires valid pointers even for zero bytes, and an
    // empty vector may give null.
    return count == 0 || std::memcmp(a, b, count) == 0;
#endif
}

void gatherEveryFourth(const uint8_t* src, std::size_t count, uint8_t* out, PixelLanes lanes)
{
#if defined(SHOW_PIXELS_VBMI)
    if (lanes == PixelLanes::Vbmi) {
        gatherVbmi(src, count, out);
        return;
    }
#endif
    (void)lanes;
    gatherPortable(src, count, out);
}

void interleaveFour(std::array<const uint8_t*, 4> planes, std::size_t count, uint8_t* out,
                    PixelLanes lanes)
{
#if defined(SHOW_PIXELS_VBMI)
    if (lanes == PixelLanes::Vbmi) {
        interleaveVbmi(planes, count, out);
        return;
    }
#endif
    (void)lanes;
    interleavePortable(planes, count, out);
}

} // namespace show::platform
