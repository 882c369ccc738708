// platform/vga.h - the VGA as the show programs it.
// Owns: the four 64 KiB planes, the sequencer, CRTC and miscellaneous output registers, the
// DAC palette and the start address latched at the last vertical retrace.
// The show writes ports and video memory from its loop; the host back end asks for the timing
// that the registers give, latches the start address at each retrace and scans the page out.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace show::platform {

// What the registers make of the picture and its timing.
struct VgaGeometry {
    int width = 0;       // pixels a row (256-colour mode: two dots a pixel)
    int height = 0;      // pixel rows
    int bytesPerRow = 0; // distance between rows in each plane
    int scanLinesPerRow = 1;
    int dotsPerLine = 0;
    int linesPerFrame = 0;
    int visibleLines = 0;
    int retraceStartLine = 0;
    int retraceEndLine = 0; // first line after the retrace pulse
    uint32_t dotClockHz = 0;
    bool chain4 = false;
    // The display clock the frames follow, in hundredths of a hertz; 0: the registers' own rate
    // (the dot clock over the dots of a frame). A host that shows the frames on a screen of its
    // own may ask for the screen's rate (Vga::setDisplayRate); the frame's lines keep their
    // proportions.
    uint32_t displayCentiHz = 0;

    // A rate as a fraction, num / den per second.
    struct Rate {
        uint64_t num = 0;
        uint64_t den = 1;
    };

    uint64_t dotsPerFrame() const { return static_cast<uint64_t>(dotsPerLine) * linesPerFrame; }
    // Dots a second on the display clock.
    Rate dotRate() const;
    // Frames a second on the display clock, in lowest terms.
    Rate frameRate() const;
    double refreshHz() const;

    // The timing these registers give, counted from the mode set (see Vga).
    uint64_t lineTimeNs(uint64_t line) const;
    uint64_t retraceStartNs(uint64_t frame) const;
    uint64_t retraceEndNs(uint64_t frame) const;
    uint64_t frameAtOrAfter(uint64_t ns) const;
};

class Vga {
public:
    static constexpr uint16_t MiscOutputWrite = 0x3C2;
    static constexpr uint16_t SequencerIndex = 0x3C4;
    static constexpr uint16_t SequencerData = 0x3C5;
    static constexpr uint16_t DacReadIndex = 0x3C7;
    static constexpr uint16_t DacWriteIndex = 0x3C8;
    static constexpr uint16_t DacData = 0x3C9;
    static constexpr uint16_t MiscOutputRead = 0x3CC;
    static constexpr uint16_t CrtcIndex = 0x3D4;
    static constexpr uint16_t CrtcData = 0x3D5;
    static constexpr uint16_t InputStatus1 = 0x3DA;

    static constexpr uint8_t InputStatusDisplayDisabled = 0x01; // bit 0: blanking
    static constexpr uint8_t InputStatusVerticalRetrace = 0x08; // bit 3: retrace pulse

    static constexpr uint32_t PlaneSize = 65536;

    Vga();
    Vga(const Vga&) = delete;
    Vga& operator=(const Vga&) = delete;

    void writePort(uint16_t port, uint8_t value);
    // Ports other than InputStatus1; that one depends on time and is answered by inputStatus.
    uint8_t readPort(uint16_t port);
    uint8_t inputStatus(uint64_t nsSinceModeSet) const;
    // Bytes written to DacData one after another (a string output), as writePort takes them.
    void writeDacData(std::span<const uint8_t> components);

    // A write to the VGA window at offset (0..65535), through the map mask (or chain-4).
    void writeMemory(uint32_t offset, uint8_t value);
    // count writes of src[0], src[stride], ... to offsets offset, offset + 1, ...
    void writeMemoryStrided(uint32_t offset, const uint8_t* src, std::size_t stride,
                            std::size_t count);

    // BIOS modes 13h and 3: the standard register set of the mode, memory cleared.
    void setBiosMode(uint8_t mode);
    // The display clock (see VgaGeometry::displayCentiHz): set by the host before the program
    // runs, it holds across mode sets and restored states.
    void setDisplayRate(uint32_t centiHz);
    uint32_t displayRate() const { return displayCentiHz; }

    const VgaGeometry& geometry() const { return geom; }
    uint8_t sequencerRegister(int index) const { return seq[index & 7]; }
    uint8_t crtcRegister(int index) const { return crtc[index & 0x1F]; }
    uint8_t miscOutput() const { return misc; }
    uint16_t startAddress() const { return static_cast<uint16_t>(crtc[0x0C] << 8 | crtc[0x0D]); }
    uint16_t latchedStartAddress() const { return latchedStart; }
    uint8_t plane(int p, uint32_t offset) const { return planes[p & 3][offset & 0xFFFF]; }
    std::span<const uint8_t, PlaneSize> planeBytes(int p) const { return planes[p & 3]; }
    const std::array<std::array<uint8_t, 3>, 256>& dac() const { return dacTable; }
    bool textMode() const { return inTextMode; }

    // HW: the CRTC takes its start address at the start of the vertical retrace.
    void latchStartAddress() { latchedStart = startAddress(); }

    // Time of the start (or end) of the retrace of frame f, counted from the mode set.
    uint64_t retraceStartNs(uint64_t frame) const;
    uint64_t retraceEndNs(uint64_t frame) const;
    uint64_t frameAtOrAfter(uint64_t ns) const; // first frame whose retrace starts at or after ns

    // The visible page as palette indices, width x height bytes.
    void scanOut(std::span<uint8_t> indices) const;
    // The DAC's 6-bit components as 8-bit ones, as its digital-to-analogue scale gives them.
    static uint8_t dacTo8Bit(uint8_t sixBit)
    {
        return static_cast<uint8_t>((sixBit * 255 + 31) / 63);
    }

    // Saved state (core/state_visiting.h). Not saved: the display clock, which is the host's
    // choice for the whole run and not the program's (a snapshot restored into a machine keeps
    // that machine's clock), and the geometry, which the registers and the clock give again
    // (stateRestored).
    template <class Self, class V>
    static void visitState(Self& self, V& v)
    {
        v("planes", self.planes);
        v("seq", self.seq);
        v("crtc", self.crtc);
        v("misc", self.misc);
        v("seqIndex", self.seqIndex);
        v("crtcIndex", self.crtcIndex);
        v("dac", self.dacTable);
        v("dacWriteIndex", self.dacWriteIndex);
        v("dacReadIndex", self.dacReadIndex);
        v("dacWriteComponent", self.dacWriteComponent);
        v("dacReadComponent", self.dacReadComponent);
        v("latchedStart", self.latchedStart);
        v("inTextMode", self.inTextMode);
    }
    void stateRestored() { deriveGeometry(); }

private:
    void deriveGeometry();

    std::array<std::array<uint8_t, PlaneSize>, 4> planes{};
    std::array<uint8_t, 8> seq{};
    std::array<uint8_t, 0x20> crtc{};
    uint8_t misc = 0;
    uint8_t seqIndex = 0;
    uint8_t crtcIndex = 0;
    std::array<std::array<uint8_t, 3>, 256> dacTable{};
    uint8_t dacWriteIndex = 0;
    uint8_t dacReadIndex = 0;
    uint8_t dacWriteComponent = 0;
    uint8_t dacReadComponent = 0;
    uint16_t latchedStart = 0;
    bool inTextMode = true;
    uint32_t displayCentiHz = 0;
    VgaGeometry geom;
};

} // namespace show::platform
