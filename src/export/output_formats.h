// export/output_formats.h - the files an offline run writes, by extension: one table.
// Owns: the table of output formats (each extension, compared without regard to case, with its
// kind, the writer that makes it and what its container takes: the codecs of its sound and
// subtitle streams, chapters, the pictures' scale without --scale). The option checks, --help,
// the offline run and the writers read it; nothing else matches file names.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace show::exporting {

enum class OutputKind { Video, Sound, Subtitles, Picture };

enum class OutputWriter {
    Y4m,          // the video written directly, 4:4:4
    Ffmpeg,       // the video encoded by ffmpeg, its sound muxed in afterwards
    Wav,          // the sound written directly
    EncodedSound, // the sound written as WAV, then encoded by ffmpeg
    Srt,
    WebVtt,
    Png,
};

struct OutputFormat {
    std::string_view extension; // lower case, without its dot
    OutputKind kind;
    OutputWriter writer;
    std::string_view videoCodec = {};    // ffmpeg's encoder of the pictures ("" none)
    std::string_view audioCodec = {};    // ffmpeg's encoder of the sound ("" none or PCM)
    std::string_view audioQuality = {};  // its options, one word then its value ("" none)
    std::string_view subtitleCodec = {}; // of the captions' stream ("" none)
    bool chapters = false;               // the container keeps chapters
    bool indexFirst = false;             // the index at the front (a browser plays it as it loads)
    int defaultScale = 1;                // a video's upscaling without --scale
};

std::span<const OutputFormat> outputFormats();
// The format of path's extension (any case), or null for one the table has not.
const OutputFormat* outputFormatOf(const std::string& path);
// The same, only of that kind.
const OutputFormat* outputFormatOf(const std::string& path, OutputKind kind);
// The extensions of a kind, as "a, b or c" with their dots (for --help and the messages).
std::string extensionsOf(OutputKind kind);

} // namespace show::exporting
