// The program as a whole: its command line, its start-up errors and its offline runs.
#include "app/options.h"
#include "core/version.h"
#include "export/offline_render.h"
#include "tests/platform/run_program.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <unistd.h>

namespace show {
namespace {

// All options go into one argument list, so an option that took one value too many or too few
// would shift what follows it and fail several checks below.
TEST(Options, ParsesEveryOption)
{
    const auto p = parseOptions(
        {"--data",       "d",        "--module",     "m",           "--render",      "out.mkv",
         "--frames",     "dir",      "--at",         "0,433,11000", "--trace",       "t",
         "--fullscreen", "--silent", "--audio",      "a.wav",       "--music-trace", "mt",
         "--chapters",   "c.txt",    "--storyboard", "s.PNG"});
    // This is an assertion that stops the test, because the fields below say nothing useful once
    // parsing has failed.
    ASSERT_EQ(p.error, "");
    EXPECT_EQ(p.options.dataPath, "d");
    EXPECT_EQ(p.options.modulePath, "m");
    EXPECT_EQ(p.options.renderPath, "out.mkv");
    EXPECT_EQ(p.options.framesDir, "dir");
    // The list keeps the order given, and tick 0 counts as a tick like the others.
    EXPECT_EQ(p.options.atTicks, (std::vector<uint32_t>{0, 433, 11000}));
    EXPECT_EQ(p.options.tracePath, "t");
    EXPECT_EQ(p.options.audioPath, "a.wav");
    EXPECT_EQ(p.options.musicTracePath, "mt");
    EXPECT_EQ(p.options.chaptersPath, "c.txt");
    // The capital .PNG is accepted, so the check of the extension ignores case.
    EXPECT_EQ(p.options.storyboardPath, "s.PNG");
    EXPECT_TRUE(p.options.fullscreen && p.options.silent && p.options.offline());
    EXPECT_FALSE(parseOptions({}).options.offline()) << "no arguments: the show in a window";
    // One output option is enough to make a run offline. --end is accepted beside --chapters,
    // while the next test has it refused beside --storyboard.
    EXPECT_TRUE(parseOptions({"--chapters", "c.txt", "--end", "900"}).options.offline());
    EXPECT_TRUE(parseOptions({"--storyboard", "s.png"}).options.offline());
}

// Whole messages are compared, so the wording is part of what is tested: a changed text in the
// parser needs the same change in this table.
TEST(Options, RejectsWhatItCannotUse)
{
    struct Case {
        std::vector<std::string> args;
        const char* error;
    };
    // The rows go from unknown names and missing or malformed values to options that do not fit
    // together. "1,,2" has an empty tick between its commas and "-3" has a sign; both get the same
    // message, and "-3" is read as the value of --at, not as an option.
    const Case cases[] = {
        {{"--bogus"}, "unknown option --bogus"},
        {{"--data"}, "--data needs a value"},
        {{"--frames", "d", "--at", "1,,2"}, "--at takes ticks separated by commas, like 100,2500"},
        {{"--frames", "d", "--at", "-3"}, "--at takes ticks separated by commas, like 100,2500"},
        {{"--frames", "d"}, "--frames needs --at with the ticks to picture"},
        {{"--at", "5"}, "--at needs --frames DIR"},
        {{"--storyboard", "board.jpg"}, "--storyboard writes a FILE.png"},
        {{"--storyboard", "board.png", "--end", "500"},
         "--end needs --render, --audio, --frames, --subtitles or --chapters"},
        {{"--render", "x.mp4", "--display-rate", "screen"},
         "--display-rate screen needs the live window; offline, give vga or a rate in Hz"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(parseOptions(c.args).error, c.error);
    }
}

// --display-rate: the registers' clock, the screen's, or a rate of 10 to 500 Hz given to the
// hundredth, which is kept exactly.
TEST(Options, DisplayRateTakesVgaScreenOrHertz)
{
    using Kind = DisplayRate::Kind;
    struct Case {
        const char* text;
        bool accepted;
        Kind kind;
        // Hundredths of a hertz in an integer, so 59.94 is held as 5994 without rounding. It stays
        // 0 for vga and screen.
        uint32_t centiHz;
    };
    // Both limits are included: 10 and 500 pass, while 9.99 and 500.01, a hundredth outside, do
    // not. "59.940" has an allowed value but three decimals, "60." has no digit after its point,
    // and "VGA" shows that the names are case-sensitive.
    const Case cases[] = {
        {"vga", true, Kind::Registers, 0}, {"screen", true, Kind::Screen, 0},
        {"60", true, Kind::Fixed, 6000},   {"59.94", true, Kind::Fixed, 5994},
        {"75.5", true, Kind::Fixed, 7550}, {"10", true, Kind::Fixed, 1000},
        {"500", true, Kind::Fixed, 50000}, {"500.01", false, Kind::Fixed, 0},
        {"9.99", false, Kind::Fixed, 0},   {"59.940", false, Kind::Fixed, 0},
        {"60.", false, Kind::Fixed, 0},    {".5", false, Kind::Fixed, 0},
        {"-60", false, Kind::Fixed, 0},    {"60Hz", false, Kind::Fixed, 0},
        {"", false, Kind::Fixed, 0},       {"VGA", false, Kind::Fixed, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto p = parseOptions({"--display-rate", c.text});
        // Refused rows are judged by the message alone; their kind and centiHz are not compared.
        if (!c.accepted) {
            EXPECT_EQ(p.error, "--display-rate takes vga, screen or a rate in Hz like 60 or 59.94 "
                               "(10..500, at most two decimals)");
            continue;
        }
        ASSERT_EQ(p.error, "");
        EXPECT_EQ(p.options.displayRate.kind, c.kind);
        EXPECT_EQ(p.options.displayRate.centiHz, c.centiHz);
    }
    EXPECT_EQ(parseOptions({}).options.displayRate.kind, Kind::Screen) << "the default";
    // A rate in Hz goes with an offline run, unlike "screen", which the table of the previous test
    // has refused beside --render.
    EXPECT_EQ(parseOptions({"--render", "x.mp4", "--display-rate", "60"}).error, "");
}

// --audio writes WAV itself and the compressed formats through ffmpeg; any other name is refused
// before anything runs, whatever the case of its extension.
TEST(Options, AudioTakesTheSoundFormatsItWrites)
{
    struct Case {
        const char* path;
        bool accepted;
    };
    // Only the last extension of the file name counts: "a.wav.txt" is refused, the dot in "dir.x"
    // does no harm, and the .wav of "dir.wav/a" belongs to the directory, which leaves the file
    // without one.
    const Case cases[] = {
        {"a.wav", true},   {"A.WAV", true},      {"dir.x/a.mp3", true}, {"a.flac", true},
        {"a.ogg", true},   {"a.opus", true},     {"a.Opus", true},      {"a.mp4", false},
        {"a.aiff", false}, {"a.wav.txt", false}, {"sound", false},      {"dir.wav/a", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto p = parseOptions({"--audio", c.path});
        EXPECT_EQ(p.error,
                  c.accepted ? "" : "--audio writes .wav, .mp3, .flac, .ogg or .opus files");
    }
}

// Runs the show binary; returns its exit status and what it wrote to stderr.
std::pair<int, std::string> runShow(std::vector<std::string> args,
                                    const tests::EnvironmentChanges& environment = {})
{
    // The list is taken by value so that the program's path can be put in front of the caller's
    // arguments, where runProgram expects it.
    args.insert(args.begin(), SHOW_BINARY_DIR "/show");
    const tests::ProgramRun run = tests::runProgram(args, environment);
    return {run.status, run.errors};
}

// Makes a file of `size` zero bytes and returns its path. The process number in the name keeps
// test processes running side by side apart; the same name used again in one process overwrites
// the file. The stream closes on return, so the bytes are written before a program reads them.
std::string writeFile(const std::string& name, std::size_t size)
{
    const std::string path = ::testing::TempDir() + std::to_string(::getpid()) + "_" + name;
    std::ofstream out(path, std::ios::binary);
    std::string zeros(size, '\0');
    out.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
    return path;
}

// GNU style: the name and version (with the git description of a build from a repository),
// then the licence, on standard output, exit 0; the same text for both programs.
TEST(Version, BothProgramsPrintNameVersionAndLicence)
{
    for (const std::string program : {"show", "show-data"}) {
        SCOPED_TRACE(program);
        const std::string path =
            std::string(SHOW_BINARY_DIR) + (program == "show" ? "/show" : "/tools/show-data");
        const tests::ProgramRun run = tests::runProgram({path, "--version"});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.errors, "");
        std::string output;
        for (const char c : run.output) // standard output in text mode on Windows
            if (c != '\r')
                output.push_back(c);
        EXPECT_EQ(output, versionText(program));
        // The comparison with versionText would pass with any text the program and the function
        // share, so the form is checked separately: name, three-part number, optional part in
        // brackets, two lines, and a licence.
        const std::string first = output.substr(0, output.find('\n'));
        EXPECT_TRUE(
            std::regex_match(first, std::regex(program + " [0-9]+\\.[0-9]+\\.[0-9]+( \\(.+\\))?")))
            << first;
        EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 2) << output;
        EXPECT_NE(output.find("Licence: "), std::string::npos) << output;
    }
    EXPECT_TRUE(parseOptions({"--version"}).options.version);
}

TEST(StartupErrors, DataFileProblemsStopTheShowWithOneLine)
{
    // The expected message quotes this size, so the number here and the one in the table must
    // change together.
    const std::string shortFile = writeFile("short_data", 3243353);
    const std::string dir = ::testing::TempDir();
    struct Case {
        const char* name;
        std::string path;
        // Compared as the beginning of stderr. The "too short" row stops before the required size,
        // so the test does not depend on that number.
        std::string message;
    };
    const Case cases[] = {
        {"missing", dir + "no_such_data",
         "show: data file \"" + dir + "no_such_data\": not found\n"},
        {"too short", shortFile,
         "show: data file \"" + shortFile +
             "\": too short (3243353 bytes; the index needs at least "},
        {"a directory", dir, "show: data file \"" + dir + "\": is a directory\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // --frames keeps the run offline, so that no window is needed to see the error.
        const auto [status, err] = runShow({"--data", c.path, "--frames", dir, "--at", "1"});
        EXPECT_EQ(status, 1);
        EXPECT_EQ(err.substr(0, c.message.size()), c.message);
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
    // A wrong command line exits with 2, a data file problem with 1. The program puts its name
    // before the parser's bare message and a pointer to --help after it.
    const auto [status, err] = runShow({"--bogus"});
    EXPECT_EQ(status, 2);
    EXPECT_EQ(err, "show: unknown option --bogus (see --help)\n");
}

// A module the player cannot read, or reads as a 15-sample one for want of a signature it knows:
// one warning line that says so, and the show plays on to its end (here into a sound file).
TEST(StartupErrors, ModulesThePlayerCannotReadGiveOneWarningAndPlayOn)
{
    const std::string content = SHOW_BINARY_DIR "/content/";
    std::ifstream in(content + "eek2.mod", std::ios::binary);
    const std::string module((std::istreambuf_iterator<char>(in)), {});
    // The four signature bytes sit at offset 1080, and signedAs below replaces just these. If the
    // file could not be read, substr throws on the short string and the test fails here.
    ASSERT_EQ(module.substr(1080, 4), "M.K.");
    // Given four characters, the result keeps the module's length and differs from it in the
    // signature only, so the warning can come from nothing else.
    const auto signedAs = [&](const char* signature) {
        return module.substr(0, 1080) + signature + module.substr(1084);
    };
    std::string noise(4096, '\0');
    // Computed noise gives the same bytes in each run, so a failure can be repeated. The cast
    // keeps the low eight bits: for i = 1 the shifted product is 324027, which leaves 187.
    for (std::size_t i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<char>((i * 2654435761u) >> 13);
    struct Case {
        const char* name;
        std::string bytes;
        const char* warning; // after the file's name; "" for none
    };
    // The 700-byte row ends before offset 1080 and so has no signature at all, while the last
    // three rows are complete modules with another one.
    const Case cases[] = {
        {"the show's own", module, ""},
        {"empty", "", "is empty; "},
        {"random bytes", noise, "is not a module the player can read (4096 bytes, "},
        {"cut at 700 bytes", module.substr(0, 700), "is not a module the player can read (700 "},
        {"M!K!", signedAs("M!K!"), "its signature \"M!K!\" is not one the player knows ("},
        {"4CHN", signedAs("4CHN"), "its signature \"4CHN\" is not one the player knows ("},
        {"FLT8", signedAs("FLT8"), "its signature \"FLT8\" is not one the player knows ("},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Called for the path only. The temporary stream on the next line writes the row's bytes
        // and closes at the end of its statement, before the show starts.
        const std::string path = writeFile("module.mod", 0);
        std::ofstream(path, std::ios::binary) << c.bytes;
        const std::string wav = path + ".wav";
        // The rows share one path, so a sound file left by the row before could otherwise satisfy
        // the size check below.
        std::remove(wav.c_str());
        const auto [status, err] =
            runShow({"--data", content + "data", "--module", path, "--end", "200", "--audio", wav});
        EXPECT_EQ(status, 0);
        // With an empty warning the expected line is empty too and the prefix check passes on
        // anything; the count of 0 newlines is then what proves silence.
        const std::string line =
            *c.warning ? "warning: music module \"" + path + "\": " + c.warning : std::string();
        EXPECT_EQ(err.substr(0, line.size()), line);
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), *c.warning ? 1 : 0) << err;
        // A plain WAV header takes 44 bytes, so a larger file holds samples. The stream opens at
        // its end, which makes tellg the size; a missing file gives -1 and fails.
        EXPECT_GT(std::ifstream(wav, std::ios::binary | std::ios::ate).tellg(), 44)
            << "the show played on into " << wav;
    }
}

// Without a display, and with the drivers that open no window anyone sees, the show stops with
// one line (no sound device is opened first, so nothing else is printed), instead of playing
// invisibly.
TEST(StartupErrors, NoDisplaySaysSoInOneLineAndSuggestsRender)
{
    // The error wanted here is the display's, so the data file must not stop the run first: this
    // one is larger than the 3243353 bytes refused as too short above.
    const std::string data = writeFile("zero_data", 3300000);
#if SHOW_SDL
    struct Case {
        const char* name;
        tests::EnvironmentChanges env;
        // Looked for anywhere in the message. An empty string is found in any text, so the x11 row
        // leaves the reason open.
        const char* why;
    };
    const Case cases[] = {
#ifndef _WIN32 // where the environment tells whether X11 or Wayland is there
        {"no desktop",
         {{"DISPLAY", std::nullopt},
          {"WAYLAND_DISPLAY", std::nullopt},
          {"SDL_VIDEODRIVER", std::nullopt}},
         "neither DISPLAY nor WAYLAND_DISPLAY is set"},
        {"x11 asked for",
         {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}, {"SDL_VIDEODRIVER", "x11"}},
         ""},
#endif
        {"offscreen", {{"SDL_VIDEODRIVER", "offscreen"}}, "\"offscreen\" shows nothing"},
        {"dummy", {{"SDL_VIDEODRIVER", "dummy"}}, "\"dummy\" shows nothing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [status, err] = runShow({"--data", data}, c.env);
        EXPECT_EQ(status, 1);
        // rfind with position 0 can match at the start only, so this tests how the message begins.
        EXPECT_EQ(err.rfind("show: no display available (", 0), 0u) << err;
        EXPECT_NE(err.find(c.why), std::string::npos) << err;
        EXPECT_NE(err.find("--render"), std::string::npos) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
#else
    // This refusal comes from the build and not from the environment, so a single run covers it.
    const auto [status, err] = runShow({"--silent", "--data", data});
    EXPECT_EQ(status, 1);
    EXPECT_EQ(err.find("show: this build has no live window"), 0u) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("--render"), std::string::npos) << err;
#endif
}

} // namespace
} // namespace show

namespace show {
namespace {

// Digests of every picture and of the sound of one whole offline run.
struct RunDigest {
    // The 64-bit FNV-1a offset basis, from which mix carries on; a digest still at this value has
    // taken in no bytes.
    uint64_t pictures = 14695981039346656037ull;
    uint64_t sound = 14695981039346656037ull;
    uint64_t retraces = 0;
    uint64_t audioFrames = 0;
};

// FNV-1a: XOR with the byte, then multiply modulo 2^64. The state passes from call to call, so the
// digest depends on the bytes and their order but not on how they were split into blocks.
void mix(uint64_t& h, const uint8_t* bytes, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        h ^= bytes[i];
        h *= 1099511628211ull;
    }
}

// Runs the show with callbacks that hash what it produces. They hold references to d, so the run
// has to finish inside this function.
RunDigest digestWholeShow(const Options& options)
{
    RunDigest d;
    exporting::OfflineRun run(options);
    run.onPicture = [&](uint64_t, std::span<const uint8_t> indices,
                        const platform::RgbPalette& colours) {
        mix(d.pictures, indices.data(), indices.size());
        // The colours are hashed along with the indices, since the same indices under another
        // palette make a different picture.
        mix(d.pictures, &colours[0][0], sizeof colours);
    };
    run.onAudio = [&](const int16_t* stereo, std::size_t frames) {
        // One frame is two 16-bit samples, hence 4 bytes.
        mix(d.sound, reinterpret_cast<const uint8_t*>(stereo), frames * 4);
    };
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_EQ(run.run(), 0);
    d.retraces = run.retraces();
    d.audioFrames = run.audioFrames();
    return d;
}

// Both runs share one process, so state left behind by the first would show in the second. They
// are compared with each other and not with stored digests, so a deliberate change to the pictures
// does not fail this test.
TEST(OfflineRender, TwoRunsGiveTheSameBytes)
{
    Options options;
    options.dataPath = std::string(SHOW_BINARY_DIR) + "/content/data";
    options.modulePath = std::string(SHOW_BINARY_DIR) + "/content/eek2.mod";
    const RunDigest a = digestWholeShow(options);
    const RunDigest b = digestWholeShow(options);
    EXPECT_EQ(a.pictures, b.pictures);
    EXPECT_EQ(a.sound, b.sound);
    EXPECT_EQ(a.retraces, b.retraces);
    // 11,001 ticks at 61.907 Hz: 177.70 s; at 59.71 Hz that is 10,611 retraces (+1 at the end).
    EXPECT_NEAR(static_cast<double>(a.retraces), 177.70 * 59.713, 2.0);
    // 177.70 s at 48000 frames a second is 8,529,600 frames; the tolerance is 2400 frames, or 50
    // ms.
    EXPECT_NEAR(static_cast<double>(a.audioFrames), 177.70 * 48000, 48000 * 0.05);
}

} // namespace
} // namespace show

namespace show {
namespace {

// What one run showed and played from its first shown retrace on.
struct Recording {
    uint64_t firstRetrace = 0;
    uint64_t firstAudioFrame = 0;
    // Keyed by retrace number, so that a recording begun later can be matched with one of the
    // whole show.
    std::map<uint64_t, uint64_t> pictures; // retrace -> digest
    std::vector<int16_t> sound;
};

// The limits bound what is kept, not how long the run lasts: after they are reached the show still
// plays to its end.
Recording record(Options options, std::size_t maxPictures, std::size_t maxAudioFrames)
{
    Recording r;
    exporting::OfflineRun run(options);
    bool first = true;
    run.onPicture = [&](uint64_t retrace, std::span<const uint8_t> indices,
                        const platform::RgbPalette& colours) {
        if (first) {
            r.firstRetrace = retrace;
            // Taken at the first picture, this count gives the recording's place in the sound; the
            // difference between two recordings is the distance between their starts.
            r.firstAudioFrame = run.host.audioFramesRendered();
            first = false;
        }
        if (r.pictures.size() >= maxPictures)
            return;
        uint64_t h = 14695981039346656037ull;
        mix(h, indices.data(), indices.size());
        mix(h, &colours[0][0], sizeof colours);
        r.pictures[retrace] = h;
    };
    run.onAudio = [&](const int16_t* stereo, std::size_t frames) {
        // Counted in samples, two to a frame. With a limit of 48000 frames and 95000 samples
        // stored, room is 1000, so a block of 1024 frames adds only 1000 samples. The min keeps
        // the unsigned subtraction from wrapping.
        const std::size_t room = maxAudioFrames * 2 - std::min(r.sound.size(), maxAudioFrames * 2);
        r.sound.insert(r.sound.end(), stereo, stereo + std::min(room, frames * 2));
    };
    EXPECT_EQ(run.run(), 0);
    return r;
}

TEST(Seeking, StartingAtATickGivesWhatPlayingFromZeroGivesThere)
{
    Options options;
    options.dataPath = std::string(SHOW_BINARY_DIR) + "/content/data";
    options.modulePath = std::string(SHOW_BINARY_DIR) + "/content/eek2.mod";
    const Recording whole = record(options, 1u << 20, 48000u * 200);
    // Both limits lie beyond the show's length, about 10,611 retraces and 177.70 s, so this
    // recording is complete.
    struct Case {
        const char* name;
        const char* start;
    };
    // Several starts lie where a picture builds on earlier ones: the ribbon's trail is the faded
    // image of the frames before. Setting the clock alone would not reproduce it.
    const Case cases[] = {
        {"inside an animation (scene 20)", "7300"},       {"in scene 1's flicker", "500"},
        {"in a ribbon scene's trail (scene 28)", "3750"}, {"in an object scene (scene 14)", "3200"},
        {"after scene 30 cleared WorkBuffer", "s31"},     {"in the middle of the song", "6000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Options seek = options;
        seek.start = c.start;
        // 62 pictures are a little over one second at 59.71 Hz, and 48000 frames are one second of
        // sound.
        const Recording part = record(seek, 62, 48000);
        // Without this, a run that showed nothing would pass the loop below with no comparison
        // made.
        ASSERT_EQ(part.pictures.size(), 62u);
        for (const auto& [retrace, digest] : part.pictures)
            ASSERT_EQ(digest, whole.pictures.at(retrace)) << "retrace " << retrace;
        ASSERT_EQ(part.sound.size(), 2u * 48000);
        // The distance between the starts is in frames and the vector holds samples, hence the
        // factor 2. std::equal reads as many samples here as part holds without looking for the
        // end of whole, so a start must leave a full second of sound after it.
        const auto from = whole.sound.begin() +
                          static_cast<long>(2 * (part.firstAudioFrame - whole.firstAudioFrame));
        EXPECT_TRUE(std::equal(part.sound.begin(), part.sound.end(), from))
            << "the next second of sound";
    }
}

} // namespace
} // namespace show
