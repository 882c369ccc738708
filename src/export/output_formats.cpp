/*
 * Tells which kind of file a path names and how to make it, from one constexpr table. A path
 * lookup takes the extension, lower-cases it and searches the table; the overload with a kind
 * filters that result, and extensionsOf walks the same table to build text for messages. The table
 * never changes, so the pointers and the span handed out stay valid for the whole run, and its
 * order is the order in which extensions are listed.
 */
#include "export/output_formats.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>

namespace show::exporting {

namespace {

// H.264 files are 1280x960 at 4x, which 4:2:0 subsampling leaves without loss.
constexpr std::array kFormats{
    OutputFormat{.extension = "y4m", .kind = OutputKind::Video, .writer = OutputWriter::Y4m},
    OutputFormat{.extension = "mp4",
                 .kind = OutputKind::Video,
                 .writer = OutputWriter::Ffmpeg,
                 .videoCodec = "libx264",
                 .audioCodec = "aac",
                 .audioQuality = "-b:a 256k",
                 .subtitleCodec = "mov_text",
                 .chapters = true,
                 .indexFirst = true,
                 .defaultScale = 4},
    OutputFormat{.extension = "mkv",
                 .kind = OutputKind::Video,
                 .writer = OutputWriter::Ffmpeg,
                 .videoCodec = "libx264",
                 .audioCodec = "aac",
                 .audioQuality = "-b:a 256k",
                 .subtitleCodec = "srt",
                 .chapters = true,
                 .defaultScale = 4},
    OutputFormat{.extension = "mov",
                 .kind = OutputKind::Video,
                 .writer = OutputWriter::Ffmpeg,
                 .videoCodec = "libx264",
                 .audioCodec = "aac",
                 .audioQuality = "-b:a 256k",
                 .subtitleCodec = "mov_text",
                 .chapters = true,
                 .indexFirst = true,
                 .defaultScale = 4},
    OutputFormat{.extension = "webm",
                 .kind = OutputKind::Video,
                 .writer = OutputWriter::Ffmpeg,
                 .videoCodec = "libvpx-vp9",
                 .audioCodec = "libopus",
                 .audioQuality = "-b:a 192k",
                 .subtitleCodec = "webvtt",
                 .chapters = true},
    OutputFormat{.extension = "wav", .kind = OutputKind::Sound, .writer = OutputWriter::Wav},
    OutputFormat{.extension = "mp3",
                 .kind = OutputKind::Sound,
                 .writer = OutputWriter::EncodedSound,
                 .audioCodec = "libmp3lame",
                 .audioQuality = "-q:a 2"},
    OutputFormat{.extension = "flac",
                 .kind = OutputKind::Sound,
                 .writer = OutputWriter::EncodedSound,
                 .audioCodec = "flac"},
    OutputFormat{.extension = "ogg",
                 .kind = OutputKind::Sound,
                 .writer = OutputWriter::EncodedSound,
                 .audioCodec = "libvorbis",
                 .audioQuality = "-q:a 6"},
    OutputFormat{.extension = "opus",
                 .kind = OutputKind::Sound,
                 .writer = OutputWriter::EncodedSound,
                 .audioCodec = "libopus",
                 .audioQuality = "-b:a 192k"},
    OutputFormat{.extension = "srt", .kind = OutputKind::Subtitles, .writer = OutputWriter::Srt},
    OutputFormat{.extension = "vtt", .kind = OutputKind::Subtitles, .writer = OutputWriter::WebVtt},
    OutputFormat{.extension = "png", .kind = OutputKind::Picture, .writer = OutputWriter::Png},
};

} // namespace

std::span<const OutputFormat> outputFormats()
{
    return kFormats;
}

// Only the last extension counts: show.old.MP4 is looked up as mp4. A file named just .mp4 has no
// extension to std::filesystem, so it gives null.
const OutputFormat* outputFormatOf(const std::string& path)
{
    std::string ext = std::filesystem::path(path).extension().string();
    if (ext.empty())
        return nullptr;
    // There is a dot to drop, as ext is not empty here. A name ending in a bare dot leaves an
    // empty string, which equals no entry.
    ext.erase(0, 1);
    // The parameter is unsigned because std::tolower is undefined for the negative values a plain
    // char can hold.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // The first match wins, so a second entry with the same extension would never be found.
    const auto found = std::find_if(kFormats.begin(), kFormats.end(),
                                    [&](const OutputFormat& f) { return f.extension == ext; });
    return found == kFormats.end() ? nullptr : &*found;
}

// A known extension of another kind gives null too: show.wav asked for as Video fails just as an
// unknown one does.
const OutputFormat* outputFormatOf(const std::string& path, OutputKind kind)
{
    const OutputFormat* format = outputFormatOf(path);
    return format && format->kind == kind ? format : nullptr;
}

// Counts the matches first, so that the second pass knows which one is last. Sound gives ".wav,
// .mp3, .flac, .ogg or .opus", Picture just ".png".
std::string extensionsOf(OutputKind kind)
{
    std::string out;
    std::size_t count = 0, shown = 0;
    for (const OutputFormat& f : kFormats)
        count += f.kind == kind;
    for (const OutputFormat& f : kFormats) {
        if (f.kind != kind)
            continue;
        // shown is raised before the comparison, so it includes the entry about to be added: at
        // .vtt it becomes 2, equal to count, and "or" is put in.
        if (shown > 0)
            out += ++shown == count ? " or " : ", ";
        else
            ++shown;
        out += '.';
        out += f.extension;
    }
    return out;
}

} // namespace show::exporting
