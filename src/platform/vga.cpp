#include "platform/vga.h"

#include "platform/pixel_lanes.h"

#include <algorithm>
#include <numeric>

namespace show::platform {

namespace {

// Sequencer registers.
constexpr int SeqClockingMode = 0x01; // bit 0: 8-dot characters; bit 3: dot clock / 2
constexpr int SeqMapMask = 0x02;      // bits 0-3: planes that take CPU writes
constexpr int SeqMemoryMode = 0x04;   // bit 3: chain-4 addressing
// CRTC registers.
constexpr int CrtcHorizontalTotal = 0x00;
constexpr int CrtcHorizontalDisplayEnd = 0x01;
constexpr int CrtcVerticalTotal = 0x06;
constexpr int CrtcOverflow = 0x07;    // bit 8 and bit 9 of the vertical counts
constexpr int CrtcMaxScanLine = 0x09; // bits 0-4: scan lines a row minus 1; bit 7: double scan
constexpr int CrtcRetraceStart = 0x10;
constexpr int CrtcRetraceEnd = 0x11; // bits 0-3: end of the pulse; bit 7: protect 0..7
constexpr int CrtcDisplayEnd = 0x12;
constexpr int CrtcOffset = 0x13;
constexpr int CrtcUnderline = 0x14;   // bit 6: doubleword addressing
constexpr int CrtcModeControl = 0x17; // bit 6: byte addressing

constexpr uint8_t ProtectBit = 0x80;

// The registers deriveGeometry reads; writes to the others (the start address, the map mask)
// leave the geometry as it is.
constexpr uint32_t GeometryCrtcRegisters =
    1u << CrtcHorizontalTotal | 1u << CrtcHorizontalDisplayEnd | 1u << CrtcVerticalTotal |
    1u << CrtcOverflow | 1u << CrtcMaxScanLine | 1u << CrtcRetraceStart | 1u << CrtcRetraceEnd |
    1u << CrtcDisplayEnd | 1u << CrtcOffset | 1u << CrtcUnderline | 1u << CrtcModeControl;
constexpr uint8_t GeometrySequencerRegisters = 1u << SeqClockingMode | 1u << SeqMemoryMode;

constexpr std::array<uint8_t, 0x19> Mode13hCrtc = {
    0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00, 0x41, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x40, 0x96, 0xB9, 0xA3, 0xFF,
};
constexpr std::array<uint8_t, 5> Mode13hSeq = {0x03, 0x01, 0x0F, 0x00, 0x0E};
constexpr std::array<uint8_t, 0x19> Mode3Crtc = {
    0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00, 0x4F, 0x0D, 0x0E, 0x00,
    0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF,
};
constexpr std::array<uint8_t, 5> Mode3Seq = {0x03, 0x00, 0x03, 0x00, 0x02};

int vertical(uint8_t low, uint8_t overflow, int bit8, int bit9)
{
    return low | (((overflow >> bit8) & 1) << 8) | (((overflow >> bit9) & 1) << 9);
}

} // namespace

Vga::Vga()
{
    setBiosMode(0x03);
}

void Vga::setBiosMode(uint8_t mode)
{
    for (auto& p : planes)
        p.fill(0);
    crtc.fill(0);
    seq.fill(0);
    if (mode == 0x13) {
        std::copy(Mode13hCrtc.begin(), Mode13hCrtc.end(), crtc.begin());
        std::copy(Mode13hSeq.begin(), Mode13hSeq.end(), seq.begin());
        misc = 0x63;
        inTextMode = false;
    } else {
        std::copy(Mode3Crtc.begin(), Mode3Crtc.end(), crtc.begin());
        std::copy(Mode3Seq.begin(), Mode3Seq.end(), seq.begin());
        misc = 0x67;
        inTextMode = true;
    }
    latchedStart = 0;
    deriveGeometry();
}

void Vga::writePort(uint16_t port, uint8_t value)
{
    switch (port) {
    case MiscOutputWrite:
        misc = value;
        deriveGeometry();
        break;
    case SequencerIndex:
        seqIndex = value & 7;
        break;
    case SequencerData:
        seq[seqIndex] = value;
        if (GeometrySequencerRegisters & (1u << seqIndex))
            deriveGeometry();
        break;
    case CrtcIndex:
        crtcIndex = value & 0x1F;
        break;
    case CrtcData:
        // HW: with the protect bit set, registers 0..7 ignore writes (except the line compare
        // bit 4 of the overflow register).
        if ((crtc[CrtcRetraceEnd] & ProtectBit) && crtcIndex <= 7) {
            if (crtcIndex == CrtcOverflow)
                crtc[CrtcOverflow] =
                    static_cast<uint8_t>((crtc[CrtcOverflow] & ~0x10) | (value & 0x10));
            break;
        }
        crtc[crtcIndex] = value;
        if (GeometryCrtcRegisters & (1u << crtcIndex))
            deriveGeometry();
        break;
    case DacWriteIndex: // the next data byte goes to this entry
        dacWriteIndex = value;
        dacWriteComponent = 0;
        break;
    case DacReadIndex:
        dacReadIndex = value;
        dacReadComponent = 0;
        break;
    case DacData:
        writeDacData(std::span(&value, 1));
        break;
    default:
        break;
    }
}

void Vga::writeDacData(std::span<const uint8_t> components)
{
    std::size_t i = 0;
    const auto one = [&] { // red, green, blue in turn, 6 bits each
        dacTable[dacWriteIndex][dacWriteComponent] = components[i++] & 0x3F;
        if (++dacWriteComponent == 3) {
            dacWriteComponent = 0;
            ++dacWriteIndex; // HW: wraps at 256
        }
    };
    while (i < components.size() && dacWriteComponent != 0)
        one();
    for (; i + 3 <= components.size(); i += 3)
        dacTable[dacWriteIndex++] = {static_cast<uint8_t>(components[i] & 0x3F),
                                     static_cast<uint8_t>(components[i + 1] & 0x3F),
                                     static_cast<uint8_t>(components[i + 2] & 0x3F)};
    while (i < components.size())
        one();
}

uint8_t Vga::readPort(uint16_t port)
{
    switch (port) {
    case MiscOutputRead:
        return misc;
    case SequencerIndex:
        return seqIndex;
    case SequencerData:
        return seq[seqIndex];
    case CrtcIndex:
        return crtcIndex;
    case CrtcData:
        return crtc[crtcIndex];
    case DacData: {
        const uint8_t v = dacTable[dacReadIndex][dacReadComponent];
        if (++dacReadComponent == 3) {
            dacReadComponent = 0;
            ++dacReadIndex;
        }
        return v;
    }
    default:
        return 0xFF;
    }
}

void Vga::deriveGeometry()
{
    VgaGeometry g;
    const bool eightDot = seq[SeqClockingMode] & 0x01;
    const bool halfClock = seq[SeqClockingMode] & 0x08;
    const int charWidth = eightDot ? 8 : 9;
    // Miscellaneous output bits 2-3 select the dot clock.
    g.dotClockHz = ((misc >> 2) & 3) == 1 ? 28322000u : 25175000u;
    if (halfClock)
        g.dotClockHz /= 2;
    g.dotsPerLine = (crtc[CrtcHorizontalTotal] + 5) * charWidth;
    const uint8_t ov = crtc[CrtcOverflow];
    // HW: the vertical total register holds the line count minus 2, the display end minus 1.
    g.linesPerFrame = vertical(crtc[CrtcVerticalTotal], ov, 0, 5) + 2;
    g.visibleLines = vertical(crtc[CrtcDisplayEnd], ov, 1, 6) + 1;
    g.retraceStartLine = vertical(crtc[CrtcRetraceStart], ov, 2, 7);
    // HW: the pulse ends when the low four bits of the line counter match bits 0-3 of 11h.
    int pulse = ((crtc[CrtcRetraceEnd] & 0x0F) - g.retraceStartLine) & 0x0F;
    if (pulse == 0)
        pulse = 16;
    g.retraceEndLine = g.retraceStartLine + pulse;
    g.scanLinesPerRow =
        ((crtc[CrtcMaxScanLine] & 0x1F) + 1) * ((crtc[CrtcMaxScanLine] & 0x80) ? 2 : 1);
    g.height = g.visibleLines / g.scanLinesPerRow;
    g.width = (crtc[CrtcHorizontalDisplayEnd] + 1) * charWidth / 2; // 256 colours: 2 dots a pixel
    // HW: the offset register counts a row in units of 2 bytes (byte addressing), 4 (word)
    // or 8 (doubleword).
    int scale = 4;
    if (crtc[CrtcUnderline] & 0x40)
        scale = 8;
    else if (crtc[CrtcModeControl] & 0x40)
        scale = 2;
    g.bytesPerRow = crtc[CrtcOffset] * scale;
    g.chain4 = seq[SeqMemoryMode] & 0x08;
    if (g.linesPerFrame <= g.retraceEndLine)
        g.linesPerFrame = g.retraceEndLine + 1;
    g.displayCentiHz = displayCentiHz;
    geom = g;
}

void Vga::setDisplayRate(uint32_t centiHz)
{
    displayCentiHz = centiHz;
    geom.displayCentiHz = centiHz;
}

namespace {
// Dots a second times the nanoseconds given, over 1e9: the dot counter at that moment.
uint64_t dotsAt(const VgaGeometry::Rate& rate, uint64_t ns)
{
    return static_cast<uint64_t>(static_cast<unsigned __int128>(ns) * rate.num /
                                 (static_cast<unsigned __int128>(rate.den) * 1000000000u));
}
} // namespace

VgaGeometry::Rate VgaGeometry::dotRate() const
{
    if (displayCentiHz == 0)
        return {dotClockHz, 1};
    return {static_cast<uint64_t>(displayCentiHz) * dotsPerFrame(), 100};
}

VgaGeometry::Rate VgaGeometry::frameRate() const
{
    Rate rate = displayCentiHz ? Rate{displayCentiHz, 100} : Rate{dotClockHz, dotsPerFrame()};
    const uint64_t divisor = std::gcd(rate.num, rate.den);
    if (divisor > 1)
        rate = {rate.num / divisor, rate.den / divisor};
    return rate;
}

double VgaGeometry::refreshHz() const
{
    const Rate rate = frameRate();
    return static_cast<double>(rate.num) / static_cast<double>(rate.den);
}

uint64_t VgaGeometry::lineTimeNs(uint64_t line) const
{
    // Rounded up, so that the status register read at that moment already shows the new line.
    const Rate rate = dotRate();
    const unsigned __int128 scaled =
        static_cast<unsigned __int128>(line) * dotsPerLine * 1000000000u * rate.den;
    return static_cast<uint64_t>((scaled + rate.num - 1) / rate.num);
}

uint64_t VgaGeometry::retraceStartNs(uint64_t frame) const
{
    return lineTimeNs(frame * linesPerFrame + retraceStartLine);
}

uint64_t VgaGeometry::retraceEndNs(uint64_t frame) const
{
    return lineTimeNs(frame * linesPerFrame + retraceEndLine);
}

uint64_t VgaGeometry::frameAtOrAfter(uint64_t ns) const
{
    uint64_t frame = dotsAt(dotRate(), ns) / dotsPerFrame();
    while (frame > 0 && retraceStartNs(frame - 1) >= ns)
        --frame;
    while (retraceStartNs(frame) < ns)
        ++frame;
    return frame;
}

uint64_t Vga::retraceStartNs(uint64_t frame) const
{
    return geom.retraceStartNs(frame);
}

uint64_t Vga::retraceEndNs(uint64_t frame) const
{
    return geom.retraceEndNs(frame);
}

uint64_t Vga::frameAtOrAfter(uint64_t ns) const
{
    return geom.frameAtOrAfter(ns);
}

uint8_t Vga::inputStatus(uint64_t ns) const
{
    const uint64_t dotInFrame = dotsAt(geom.dotRate(), ns) % geom.dotsPerFrame();
    const uint64_t line = dotInFrame / geom.dotsPerLine;
    uint8_t status = 0;
    if (line >= static_cast<uint64_t>(geom.retraceStartLine) &&
        line < static_cast<uint64_t>(geom.retraceEndLine))
        status |= InputStatusVerticalRetrace;
    if (line >= static_cast<uint64_t>(geom.visibleLines) ||
        dotInFrame % geom.dotsPerLine >= static_cast<uint64_t>(geom.width * 2))
        status |= InputStatusDisplayDisabled;
    return status;
}

void Vga::writeMemory(uint32_t offset, uint8_t value)
{
    offset &= 0xFFFF;
    if (geom.chain4) {
        // HW: chain-4 picks the plane from the low two address bits.
        planes[offset & 3][offset & ~3u] = value;
        return;
    }
    const uint8_t mask = seq[SeqMapMask];
    for (int p = 0; p < 4; ++p)
        if (mask & (1u << p))
            planes[p][offset] = value;
}

void Vga::writeMemoryStrided(uint32_t offset, const uint8_t* src, std::size_t stride,
                             std::size_t count)
{
    if (geom.chain4) {
        for (std::size_t i = 0; i < count; ++i)
            writeMemory(static_cast<uint32_t>(offset + i), src[i * stride]);
        return;
    }
    const uint8_t mask = seq[SeqMapMask];
    for (int p = 0; p < 4; ++p) {
        if (!(mask & (1u << p)))
            continue;
        auto& plane = planes[p];
        if (offset + count <= PlaneSize) {
            uint8_t* out = plane.data() + offset;
            if (stride == 1) {
                std::copy_n(src, count, out);
            } else if (stride == 4) {
                gatherEveryFourth(src, count, out, widestPixelLanes());
            } else {
                for (std::size_t i = 0; i < count; ++i)
                    out[i] = src[i * stride];
            }
            continue;
        }
        for (std::size_t i = 0; i < count; ++i) // HW: offsets wrap within the 64 KiB window
            plane[(offset + i) & 0xFFFF] = src[i * stride];
    }
}

void Vga::scanOut(std::span<uint8_t> indices) const
{
    const int w = geom.width;
    const int h = geom.height;
    if (indices.size() < static_cast<std::size_t>(w) * h)
        return;
    const uint32_t groups = static_cast<uint32_t>(w / 4);
    const PixelLanes lanes = widestPixelLanes();
    const auto fromPlanes = [&](uint32_t offset, uint32_t count, uint8_t* out) {
        interleaveFour({planes[0].data() + offset, planes[1].data() + offset,
                        planes[2].data() + offset, planes[3].data() + offset},
                       count, out, lanes);
    };
    // Rows that follow one another in the planes are taken in one run.
    if (w % 4 == 0 && static_cast<uint32_t>(geom.bytesPerRow) == groups &&
        latchedStart + groups * h <= PlaneSize) {
        fromPlanes(latchedStart, groups * h, indices.data());
        return;
    }
    for (int y = 0; y < h; ++y) {
        const uint32_t row = (latchedStart + static_cast<uint32_t>(y) * geom.bytesPerRow) & 0xFFFF;
        uint8_t* out = indices.data() + static_cast<std::size_t>(y) * w;
        if (row + groups <= PlaneSize && w % 4 == 0) {
            fromPlanes(row, groups, out);
            continue;
        }
        for (int x = 0; x < w; ++x) // HW: the address counter wraps at the end of the planes
            out[x] = planes[x & 3][(row + (x >> 2)) & 0xFFFF];
    }
}

} // namespace show::platform
