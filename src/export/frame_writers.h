// export/frame_writers.h - the offline back end's files: pictures, video and sound.
// Owns: the open output files and the ffmpeg process. The offline renderer feeds them the
// scanned-out pages (palette indices plus the DAC) and the audio track.
#pragma once

#include "picture/picture_stage.h"
#include "platform/host_os.h"
#include "platform/pixel_lanes.h"
#include "platform/scan_out.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace show::exporting {

// Writes an 8-bit RGB PNG; returns false (with a message in error) on failure.
bool writePng(const std::string& path, std::span<const uint8_t> rgb, int width, int height,
              std::string& error);

class OutputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes text as the whole of the file at path; throws OutputError naming the path (and `what`
// the file holds) when it cannot.
void writeTextFile(const std::string& path, std::string_view text, const std::string& what);

// A video stream at a rational frame rate, fed pictures of palette indices and their colours.
class VideoWriter {
public:
    virtual ~VideoWriter() = default;
    virtual void frame(std::span<const uint8_t> indices, const platform::RgbPalette& colours) = 0;
    // A picture of packed RGB at the video's size (a look's, drawn by the picture stage).
    virtual void frameRgb(std::span<const uint8_t> rgb) = 0;
    // The last frame's picture once more; only after a frame.
    virtual void repeatFrame() = 0;
    virtual void finish() = 0;
};

// YUV4MPEG2 with 4:4:4 sampling (BT.601 studio range): no chroma loss.
class Y4mWriter : public VideoWriter {
public:
    Y4mWriter(const std::string& path, int width, int height, uint64_t rateNum, uint64_t rateDen);
    ~Y4mWriter() override;
    void frame(std::span<const uint8_t> indices, const platform::RgbPalette& colours) override;
    void frameRgb(std::span<const uint8_t> rgb) override;
    void repeatFrame() override;
    void finish() override;

private:
    uint8_t* startRecord();

    std::FILE* file = nullptr;
    int width;
    int height;
    std::vector<uint8_t> record; // "FRAME\n" and the three planes of the last picture
    std::vector<uint8_t> lastIndices;
    platform::RgbPalette lastColours{};
    platform::PixelLanes lanes = platform::widestPixelLanes();
};

// Raw RGB frames sent to ffmpeg, which encodes them in the container the file's extension
// names. H.264 (.mp4, .mkv, .mov) is 4:2:0 (High profile, which every player plays) when each
// picture pixel covers whole 2x2 chroma blocks (an even pixelScale), else 4:4:4 (no chroma
// smearing of 320-pixel art); .webm is lossless VP9, 4:4:4. Both are marked BT.601 studio
// range, as converted. When ffmpeg fails, frame() and finish() throw OutputError with the last
// line it printed. A path that is a part of another file (partOf, named partOf.something) is
// told as that file.
class FfmpegWriter : public VideoWriter {
public:
    FfmpegWriter(const std::string& path, int width, int height, uint64_t rateNum, uint64_t rateDen,
                 int pixelScale, const std::string& partOf = {});
    ~FfmpegWriter() override;
    void frame(std::span<const uint8_t> indices, const platform::RgbPalette& colours) override;
    void frameRgb(std::span<const uint8_t> rgb) override;
    void repeatFrame() override;
    void finish() override;
    static bool available();
    // Throws OutputError unless ffmpeg is there and knows a video format by path's extension.
    static void checkVideoFormat(const std::string& path);
    // Copies the video of videoPath and encodes the sound of wavPath into outPath (removed again
    // when ffmpeg fails); with subtitlesPath (an .srt file), adds it as an English subtitle
    // stream, off by default; with chaptersPath (an FFMETADATA1 file), its chapters.
    static void muxAudio(const std::string& videoPath, const std::string& wavPath,
                         const std::string& outPath, const std::string& subtitlesPath = {},
                         const std::string& chaptersPath = {});
    // The subtitle codec of outPath's container (mov_text, srt, webvtt), or null for none.
    static const char* subtitleCodecFor(const std::string& outPath);
    // Whether outPath's container keeps chapters (.mp4, .mov, .mkv, .webm).
    static bool takesChapters(const std::string& outPath);

private:
    [[noreturn]] void failed();

    std::unique_ptr<platform::ChildProcess>
        ffmpeg; // fed the frames; a stopped one is a failed write
    std::string path;
    std::string shownPath; // in messages
    int width;
    int height;
    std::vector<uint8_t> rgb;
};

// Throws OutputError, suggesting `alternative`, when ffmpeg is not there to write path.
void requireFfmpeg(const std::string& path, const std::string& alternative);

// The upscaling of a video written without --scale: 4 for H.264 files, which are then 4:2:0
// without loss and 1280x960; 1 for the others.
int defaultVideoScale(const std::string& path);
// The same for pictures drawn in a look: 4 for crt, which is drawn from 3x up (and so not
// from 1x), else as above (1 for PNG frames).
int defaultPictureScale(const std::string& path, picture::Look look);

// The sound formats encodeSound writes, by extension, beside .wav which WavWriter writes itself.
bool isEncodedSoundName(const std::string& path);
// Encodes a WAV file as the extension of outPath names (.mp3, .flac, .ogg, .opus) with ffmpeg;
// throws OutputError, leaving no outPath, when ffmpeg fails.
void encodeSound(const std::string& wavPath, const std::string& outPath);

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

} // namespace show::exporting
