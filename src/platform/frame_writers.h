// platform/frame_writers.h - the offline back end's files: pictures, video and sound.
// Owns: the open output files and the ffmpeg process. The offline renderer feeds them the
// scanned-out pages (palette indices plus the DAC) and the audio track.
#pragma once

#include "platform/pixel_lanes.h"
#include "platform/vga.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace show::platform {

using RgbPalette = std::array<std::array<uint8_t, 3>, 256>;

// The DAC's colours as 8-bit components.
RgbPalette dacColours(const Vga& vga);
// Palette indices to packed RGB, scaled up by `scale` in both directions (nearest neighbour).
void indicesToRgb(std::span<const uint8_t> indices, int width, int height,
                  const RgbPalette& palette, int scale, std::vector<uint8_t>& rgb);

// Writes an 8-bit RGB PNG; returns false (with a message in error) on failure.
bool writePng(const std::string& path, std::span<const uint8_t> rgb, int width, int height,
              std::string& error);

class OutputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A video stream at a rational frame rate, fed pictures of palette indices and their colours.
class VideoWriter {
public:
    virtual ~VideoWriter() = default;
    virtual void frame(std::span<const uint8_t> indices, const RgbPalette& colours) = 0;
    // The last frame's picture once more; only after a frame.
    virtual void repeatFrame() = 0;
    virtual void finish() = 0;
};

// Tells a picture held on screen from a new one without scanning it out. Owns a copy of the
// page the VGA showed at the last call (its bytes in the four planes, and the DAC).
class HeldPicture {
public:
    // True when the VGA shows exactly the picture it showed at the last call; otherwise
    // remembers this one. Pages whose rows do not follow one another in the planes are never
    // taken for held.
    bool held(const Vga& vga);

private:
    std::array<std::vector<uint8_t>, 4> page;
    std::array<std::array<uint8_t, 3>, 256> dac{};
    int width = 0;
    int height = 0;
    bool valid = false;
};

// YUV4MPEG2 with 4:4:4 sampling (BT.601 studio range): no chroma loss.
class Y4mWriter : public VideoWriter {
public:
    Y4mWriter(const std::string& path, int width, int height, uint64_t rateNum, uint64_t rateDen);
    ~Y4mWriter() override;
    void frame(std::span<const uint8_t> indices, const RgbPalette& colours) override;
    void repeatFrame() override;
    void finish() override;

private:
    std::FILE* file = nullptr;
    int width;
    int height;
    std::vector<uint8_t> record; // "FRAME\n" and the three planes of the last picture
    std::vector<uint8_t> lastIndices;
    RgbPalette lastColours{};
    PixelLanes lanes = widestPixelLanes();
};

// Raw RGB frames piped to ffmpeg, which encodes them in the container the file's extension
// names, 4:4:4 (no chroma smearing of 320-pixel art).
class FfmpegWriter : public VideoWriter {
public:
    FfmpegWriter(const std::string& path, int width, int height, uint64_t rateNum,
                 uint64_t rateDen);
    ~FfmpegWriter() override;
    void frame(std::span<const uint8_t> indices, const RgbPalette& colours) override;
    void repeatFrame() override;
    void finish() override;
    static bool available();
    // Copies the video of videoPath and encodes the sound of wavPath into outPath.
    static void muxAudio(const std::string& videoPath, const std::string& wavPath,
                         const std::string& outPath);

private:
    std::FILE* pipe = nullptr;
    int child = -1;
    std::string path;
    int width;
    int height;
    std::vector<uint8_t> rgb;
};

// 16-bit stereo PCM; the header's sizes are filled in by finish.
class WavWriter {
public:
    WavWriter(const std::string& path, int rateHz);
    ~WavWriter();
    void write(const int16_t* stereo, std::size_t frames);
    void finish();
    uint64_t framesWritten() const { return frames; }

private:
    std::FILE* file = nullptr;
    int rateHz;
    uint64_t frames = 0;
};

} // namespace show::platform
