#include "export/frame_writers.h"

#include "export/output_formats.h"

#include "platform/pixel_lanes.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string_view>

namespace show::exporting {

Y4mWriter::Y4mWriter(const std::string& path, int w, int h, uint64_t num, uint64_t den)
    : width(w), height(h)
{
    if (path == "-")
        platform::binaryStandardOutput();
    file = path == "-" ? stdout : std::fopen(path.c_str(), "wb");
    if (!file)
        throw OutputError(path + ": " + std::strerror(errno));
    // Every frame is one write of its own: a stream buffer would only split it in two.
    std::setvbuf(file, nullptr, _IONBF, 0);
    std::fprintf(file, "YUV4MPEG2 W%d H%d F%llu:%llu Ip A1:1 C444\n", w, h,
                 static_cast<unsigned long long>(num), static_cast<unsigned long long>(den));
}

Y4mWriter::~Y4mWriter()
{
    finish();
}

void Y4mWriter::frame(std::span<const uint8_t> indices, const platform::RgbPalette& colours)
{
    // A picture held on screen (most retraces show the same one again) is converted once.
    const bool same =
        !record.empty() && colours == lastColours &&
        std::equal(indices.begin(), indices.end(), lastIndices.begin(), lastIndices.end());
    if (!same) {
        lastColours = colours;
        lastIndices.assign(indices.begin(), indices.end());
        // BT.601 studio range, in 16.16 fixed point, rounded; computed once per colour.
        platform::ComponentTables yuv;
        for (int i = 0; i < 256; ++i) {
            const int r = colours[i][0], g = colours[i][1], b = colours[i][2];
            yuv[0][i] =
                static_cast<uint8_t>(16 + ((16829 * r + 33039 * g + 6416 * b + 32768) >> 16));
            yuv[1][i] =
                static_cast<uint8_t>(128 + ((-9714 * r - 19070 * g + 28784 * b + 32768) >> 16));
            yuv[2][i] =
                static_cast<uint8_t>(128 + ((28784 * r - 24103 * g - 4681 * b + 32768) >> 16));
        }
        const std::size_t n = static_cast<std::size_t>(width) * height;
        uint8_t* planes = startRecord();
        platform::lookUpPlanes(indices.data(), std::min(indices.size(), n), yuv,
                               {planes, planes + n, planes + 2 * n}, lanes);
    }
    repeatFrame();
}

// The frame's header in the record, sized for one picture; returns where its planes go.
uint8_t* Y4mWriter::startRecord()
{
    static constexpr std::string_view FrameHeader = "FRAME\n";
    record.resize(FrameHeader.size() + 3 * static_cast<std::size_t>(width) * height);
    std::copy(FrameHeader.begin(), FrameHeader.end(), record.begin());
    return record.data() + FrameHeader.size();
}

void Y4mWriter::frameRgb(std::span<const uint8_t> rgb)
{
    // The same BT.601 conversion as frame()'s tables, a pixel at a time.
    const std::size_t n = std::min(static_cast<std::size_t>(width) * height, rgb.size() / 3);
    uint8_t* planes = startRecord();
    uint8_t* y = planes;
    uint8_t* u = planes + static_cast<std::size_t>(width) * height;
    uint8_t* v = u + static_cast<std::size_t>(width) * height;
    for (std::size_t i = 0; i < n; ++i) {
        const int r = rgb[3 * i], g = rgb[3 * i + 1], b = rgb[3 * i + 2];
        y[i] = static_cast<uint8_t>(16 + ((16829 * r + 33039 * g + 6416 * b + 32768) >> 16));
        u[i] = static_cast<uint8_t>(128 + ((-9714 * r - 19070 * g + 28784 * b + 32768) >> 16));
        v[i] = static_cast<uint8_t>(128 + ((28784 * r - 24103 * g - 4681 * b + 32768) >> 16));
    }
    // The next indexed frame is converted afresh.
    lastIndices.clear();
    repeatFrame();
}

void Y4mWriter::repeatFrame()
{
    // The frame's header and its planes in one write.
    if (std::fwrite(record.data(), 1, record.size(), file) != record.size())
        throw OutputError(std::string("cannot write the video: ") + std::strerror(errno));
}

void Y4mWriter::finish()
{
    if (!file)
        return;
    if (file != stdout)
        std::fclose(file);
    else
        std::fflush(file);
    file = nullptr;
}

namespace {

// The extension without its dot, in lower case ("" when there is none).
std::string extensionOf(const std::string& path)
{
    std::string ext = std::filesystem::path(path).extension().string();
    if (!ext.empty())
        ext.erase(0, 1);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

bool isH264Name(const std::string& path)
{
    const OutputFormat* format = outputFormatOf(path, OutputKind::Video);
    return format && format->videoCodec == "libx264";
}

// "-q:a 2" as its two words (none for "").
std::vector<std::string> qualityArgs(std::string_view quality)
{
    if (quality.empty())
        return {};
    const auto space = quality.find(' ');
    return {std::string(quality.substr(0, space)), std::string(quality.substr(space + 1))};
}

// One run of ffmpeg, no shell in between. Its messages are kept, so that a failure can be told
// in one line (the last it printed) instead of ffmpeg's own pages; with `withInput`, it reads the
// frames from its standard input.
std::unique_ptr<platform::ChildProcess> startFfmpeg(const std::vector<std::string>& args,
                                                    bool withInput)
{
    std::vector<std::string> argv = {"ffmpeg"};
    argv.insert(argv.end(), args.begin(), args.end());
    try {
        return std::make_unique<platform::ChildProcess>(
            platform::ProcessRequest{.argv = argv, .environment = {}, .feedInput = withInput});
    } catch (const platform::ProcessError& e) {
        throw OutputError(e.what());
    }
}

// The last line ffmpeg printed, without the "[muxer @ 0x...] " it starts some lines with. The
// files a user's file is made from are named outPath.something; ffmpeg's messages name them as
// that file, the one the user asked for and knows.
std::string lastMessage(const platform::ChildProcess& ffmpeg, const std::string& outPath,
                        const std::vector<std::string>& paths)
{
    std::string all = ffmpeg.errors();
    while (!all.empty() && std::isspace(static_cast<unsigned char>(all.back())))
        all.pop_back();
    const auto lineEnd = all.find_last_of("\r\n");
    std::string line = lineEnd == std::string::npos ? all : all.substr(lineEnd + 1);
    if (line.size() > 2 && line[0] == '[') {
        const auto close = line.find("] ");
        if (close != std::string::npos && line.find(" @ ") < close)
            line.erase(0, close + 2);
    }
    for (const std::string& path : paths) {
        if (path.size() <= outPath.size() ||
            path.compare(0, outPath.size() + 1, outPath + ".") != 0)
            continue;
        for (auto at = line.find(path); at != std::string::npos;
             at = line.find(path, at + outPath.size()))
            line.replace(at, path.size(), outPath);
    }
    return line.empty() ? "it printed nothing" : line;
}

// Runs ffmpeg to its end; when it fails, removes what it began of outPath and throws
// OutputError("<what>: <ffmpeg's last line>").
void runFfmpeg(const std::vector<std::string>& args, const std::string& outPath,
               const std::string& what)
{
    const auto ffmpeg = startFfmpeg(args, false);
    if (ffmpeg->wait() != 0) {
        std::remove(outPath.c_str());
        throw OutputError(what + ": " + lastMessage(*ffmpeg, outPath, args));
    }
}

} // namespace

void writeTextFile(const std::string& path, std::string_view text, const std::string& what)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        throw OutputError(path + ": " + std::strerror(errno));
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    if (std::fclose(file) != 0 || !written)
        throw OutputError(path + ": cannot write the " + what);
}

void requireFfmpeg(const std::string& path, const std::string& alternative)
{
    if (!FfmpegWriter::available())
        throw OutputError("ffmpeg is needed to write " + path + " but was not found; " +
                          platform::ffmpegHint() + ", or " + alternative);
}

int defaultVideoScale(const std::string& path)
{
    const OutputFormat* format = outputFormatOf(path, OutputKind::Video);
    return format ? format->defaultScale : 1;
}

int defaultPictureScale(const std::string& path, picture::Look look)
{
    return look == picture::Look::Crt ? 4 : defaultVideoScale(path);
}

bool FfmpegWriter::available()
{
    try {
        return startFfmpeg({"-version"}, false)->wait() == 0;
    } catch (const OutputError&) {
        return false;
    }
}

void FfmpegWriter::checkVideoFormat(const std::string& out)
{
    requireFfmpeg(out, "render to .y4m");
    const std::string ext = extensionOf(out);
    const std::string kinds = "; use .mp4, .mkv or .webm (or .y4m, written without ffmpeg)";
    if (ext.empty())
        throw OutputError(out + ": the name has no extension to tell the video format by" + kinds);
    // ffmpeg picks the format by the name alone: an empty video to a name with the same
    // extension shows whether it knows one.
    std::string name;
    try {
        name = platform::newTemporaryFile("." + ext).string();
    } catch (const platform::ProcessError& e) {
        throw OutputError(e.what());
    }
    const bool known =
        startFfmpeg({"-hide_banner", "-loglevel", "error", "-f", "rawvideo", "-pix_fmt", "rgb24",
                     "-s", "16x16", "-i", platform::nullDevice(), "-frames:v", "0", "-y", name},
                    false)
            ->wait() == 0;
    std::remove(name.c_str());
    if (!known)
        throw OutputError(out + ": ffmpeg knows no video format by the extension ." + ext + kinds);
}

FfmpegWriter::FfmpegWriter(const std::string& out, int w, int h, uint64_t num, uint64_t den,
                           int pixelScale, const std::string& partOf)
    : path(out), shownPath(partOf.empty() ? out : partOf), width(w), height(h)
{
    requireFfmpeg(out, "render to .y4m");
    std::vector<std::string> args = {
        "-hide_banner", "-loglevel",
        "error",        "-y",
        "-f",           "rawvideo",
        "-pix_fmt",     "rgb24",
        "-s",           std::to_string(w) + "x" + std::to_string(h),
        "-framerate",   std::to_string(num) + "/" + std::to_string(den),
        "-i",           "-"};
    const OutputFormat* format = outputFormatOf(out, OutputKind::Video);
    const bool vp9 = format && format->videoCodec == "libvpx-vp9";
    if (vp9) {
        args.insert(args.end(), {"-c:v", "libvpx-vp9", "-pix_fmt", "yuv444p", "-lossless", "1",
                                 "-row-mt", "1"});
    } else if (isH264Name(out)) {
        // Each 2x2 chroma block lies inside one picture pixel; ffmpeg's default (bicubic)
        // subsampling would still mix in the neighbours' colours, "area" averages the block.
        if (pixelScale % 2 == 0)
            args.insert(args.end(), {"-pix_fmt", "yuv420p", "-profile:v", "high", "-sws_flags",
                                     "area+accurate_rnd"});
        else
            args.insert(args.end(), {"-pix_fmt", "yuv444p"});
        args.insert(args.end(), {"-c:v", "libx264", "-preset", "veryfast", "-crf", "4"});
    }
    // ffmpeg converts RGB with the BT.601 matrix in studio range; a stream that does not say so
    // is shown by browsers as BT.709, its colours off by up to 16 steps.
    if (vp9 || isH264Name(out))
        args.insert(args.end(), {"-colorspace", "smpte170m", "-color_primaries", "smpte170m",
                                 "-color_trc", "smpte170m", "-color_range", "tv"});
    args.push_back(out);
    ffmpeg = startFfmpeg(args, true);
}

FfmpegWriter::~FfmpegWriter() = default;

void FfmpegWriter::frame(std::span<const uint8_t> indices, const platform::RgbPalette& colours)
{
    platform::indicesToRgb(indices, width, height, colours, 1, rgb);
    repeatFrame();
}

void FfmpegWriter::frameRgb(std::span<const uint8_t> picture)
{
    rgb.assign(picture.begin(), picture.end());
    repeatFrame();
}

void FfmpegWriter::repeatFrame()
{
    if (!ffmpeg || !ffmpeg->write(rgb.data(), rgb.size()))
        failed();
}

void FfmpegWriter::failed()
{
    std::string message = "it has ended";
    if (ffmpeg) {
        ffmpeg->wait();
        message = lastMessage(*ffmpeg, shownPath, {path});
        ffmpeg.reset();
    }
    throw OutputError("ffmpeg failed to write " + shownPath + ": " + message);
}

const char* FfmpegWriter::subtitleCodecFor(const std::string& outPath)
{
    // The table's names are string literals, ended as C strings are.
    const OutputFormat* format = outputFormatOf(outPath, OutputKind::Video);
    return format && !format->subtitleCodec.empty() ? format->subtitleCodec.data() : nullptr;
}

bool FfmpegWriter::takesChapters(const std::string& outPath)
{
    const OutputFormat* format = outputFormatOf(outPath, OutputKind::Video);
    return format && format->chapters;
}

void FfmpegWriter::muxAudio(const std::string& videoPath, const std::string& wavPath,
                            const std::string& outPath, const std::string& subtitlesPath,
                            const std::string& chaptersPath)
{
    std::vector<std::string> args = {"-hide_banner", "-loglevel", "error", "-y",   "-i",
                                     videoPath,      "-i",        wavPath, "-map", "0:v",
                                     "-map",         "1:a",       "-c:v",  "copy"};
    // A container the table has not takes AAC, as most do.
    const OutputFormat* format = outputFormatOf(outPath, OutputKind::Video);
    const bool tabled = format && !format->audioCodec.empty();
    args.insert(args.end(), {"-c:a", tabled ? std::string(format->audioCodec) : "aac"});
    for (const std::string& word : qualityArgs(tabled ? format->audioQuality : "-b:a 256k"))
        args.push_back(word);
    const char* subtitleCodec = subtitleCodecFor(outPath);
    if (!subtitlesPath.empty() && subtitleCodec) {
        // Inputs come before the output's options: the subtitles are input 2.
        args.insert(std::find(args.begin(), args.end(), std::string("-map")),
                    {"-i", subtitlesPath});
        args.insert(args.end(), {"-map", "2:s", "-c:s", subtitleCodec, "-metadata:s:s:0",
                                 "language=eng", "-disposition:s:0", "0"});
    }
    if (!chaptersPath.empty() && takesChapters(outPath)) {
        const auto firstMap = std::find(args.begin(), args.end(), std::string("-map"));
        const auto inputs = std::count(args.begin(), firstMap, std::string("-i"));
        args.insert(firstMap, {"-f", "ffmetadata", "-i", chaptersPath});
        args.insert(args.end(), {"-map_chapters", std::to_string(inputs)});
    }
    // The index at the front: a browser plays the file while it loads.
    if (format && format->indexFirst)
        args.insert(args.end(), {"-movflags", "+faststart"});
    args.push_back(outPath);
    runFfmpeg(args, outPath, "ffmpeg failed to add the sound to " + outPath);
}

void FfmpegWriter::finish()
{
    if (!ffmpeg)
        return;
    if (ffmpeg->wait() != 0)
        failed();
    ffmpeg.reset();
}

bool isEncodedSoundName(const std::string& path)
{
    const OutputFormat* format = outputFormatOf(path, OutputKind::Sound);
    return format && format->writer == OutputWriter::EncodedSound;
}

void encodeSound(const std::string& wavPath, const std::string& outPath)
{
    requireFfmpeg(outPath, "write .wav");
    const OutputFormat* format = outputFormatOf(outPath, OutputKind::Sound);
    if (!format || format->writer != OutputWriter::EncodedSound)
        throw OutputError(outPath + ": no sound format by that name");
    std::vector<std::string> args = {
        "-hide_banner", "-loglevel", "error", "-y",
        "-i",           wavPath,     "-c:a",  std::string(format->audioCodec)};
    for (const std::string& word : qualityArgs(format->audioQuality))
        args.push_back(word);
    args.push_back(outPath);
    runFfmpeg(args, outPath, "ffmpeg failed to write " + outPath);
}

namespace {
void put32(std::FILE* f, uint32_t v)
{
    const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    std::fwrite(b, 1, 4, f);
}
void put16(std::FILE* f, uint16_t v)
{
    const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
    std::fwrite(b, 1, 2, f);
}
void wavHeader(std::FILE* f, int rate, uint64_t frames)
{
    const uint32_t bytes = static_cast<uint32_t>(std::min<uint64_t>(frames * 4, 0xFFFFFFF0u));
    std::fwrite("RIFF", 1, 4, f);
    put32(f, 36 + bytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    put32(f, 16);
    put16(f, 1); // PCM
    put16(f, 2);
    put32(f, static_cast<uint32_t>(rate));
    put32(f, static_cast<uint32_t>(rate) * 4);
    put16(f, 4);
    put16(f, 16);
    std::fwrite("data", 1, 4, f);
    put32(f, bytes);
}
} // namespace

WavWriter::WavWriter(const std::string& path, int rate) : rateHz(rate)
{
    file = std::fopen(path.c_str(), "wb");
    if (!file)
        throw OutputError(path + ": " + std::strerror(errno));
    wavHeader(file, rateHz, 0);
}

WavWriter::~WavWriter()
{
    finish();
}

void WavWriter::write(const int16_t* stereo, std::size_t n)
{
    // WAV is little-endian whatever the processor: the bytes are written one by one.
    std::vector<uint8_t> bytes(n * 4);
    for (std::size_t i = 0; i < n * 2; ++i) {
        bytes[2 * i] = static_cast<uint8_t>(stereo[i]);
        bytes[2 * i + 1] = static_cast<uint8_t>(static_cast<uint16_t>(stereo[i]) >> 8);
    }
    if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size())
        throw OutputError(std::string("cannot write the audio: ") + std::strerror(errno));
    frames += n;
}

void WavWriter::finish()
{
    if (!file)
        return;
    std::fseek(file, 0, SEEK_SET);
    wavHeader(file, rateHz, frames);
    std::fclose(file);
    file = nullptr;
}

} // namespace show::exporting
