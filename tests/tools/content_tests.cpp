// The kit's content: the generated "data" file as the show reads it, the module as a reference
// player reads it, show-data's round trip and its answers to bad input.
#include "content/content.h"
#include "content/data_layout.h"
#include "content/data_tool.h"
#include "content/module_writer.h"
#include "content/pictures.h"
#include "content/song.h"
#include "tests/platform/run_program.h"

#include <gtest/gtest.h>
#include <xmp.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

namespace show::tools {
namespace {

namespace fs = std::filesystem;
using pictures::ImageKind;

// Generating the images takes place once for the whole suite, and the tests share the result
// through the two static pointers. They must only read it: a change made by one test would be seen
// by the next. Entry i of images belongs to entry i of imageSlots(), and the data file is
// assembled from the same compressed streams, so file and images can be compared slot by slot.
class GeneratedContentTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        images = new std::vector<FittedImage>(generateImages());
        // assembleData takes the compressed streams alone, in slot order, so their order here
        // decides which offset each image gets.
        std::vector<std::vector<uint8_t>> compressed;
        for (const auto& image : *images)
            compressed.push_back(image.compressed);
        content = new GeneratedContent{assembleData(compressed), writeModule(composeSong())};
    }
    static void TearDownTestSuite()
    {
        delete images;
        delete content;
    }
    static std::vector<FittedImage>* images;
    static GeneratedContent* content;
};

std::vector<FittedImage>* GeneratedContentTest::images = nullptr;
GeneratedContent* GeneratedContentTest::content = nullptr;

// The fixture assembled its content step by step, while generateContent does it in one call, so
// equal bytes also show that the two ways agree.
TEST_F(GeneratedContentTest, TwoGenerationsGiveTheSameBytes)
{
    const GeneratedContent again = generateContent();
    EXPECT_TRUE(again.data == content->data);
    EXPECT_TRUE(again.module == content->module);
}

// Each image at its offset, within its room, zeros between; decoded in the order the show
// decodes them, and each alone from a zero BlockPalette, every image gives back what was drawn.
TEST_F(GeneratedContentTest, ImagesSitInTheirRoomsAndDecodeInShowOrderAndAlone)
{
    const auto slots = imageSlots();
    ASSERT_EQ(images->size(), slots.size());
    const auto& data = content->data;
    // Nothing follows the last image, so the file ends with its stream and is not padded.
    EXPECT_EQ(data.size(), slots.back().offset + images->back().compressed.size());
    EXPECT_FALSE(pictures::checkDataSize(data.size()).has_value());
    for (std::size_t i = 0; i < slots.size(); ++i) {
        SCOPED_TRACE(slotName(slots[i]));
        const auto& compressed = (*images)[i].compressed;
        // A room of 0 means that the slot sets no limit; the gap check below then uses the
        // compressed size as the end, which leaves an empty gap.
        if (slots[i].room != 0) {
            ASSERT_LE(compressed.size(), slots[i].room);
        }
        const auto start = data.begin() + slots[i].offset;
        ASSERT_TRUE(std::vector<uint8_t>(start, start + static_cast<std::ptrdiff_t>(
                                                            compressed.size())) == compressed);
        const auto gapEnd =
            data.begin() + slots[i].offset + (slots[i].room ? slots[i].room : compressed.size());
        // Covers the bytes from the end of the stream to the end of the room. A stream of 5000
        // bytes in a room of 5183 must be followed by 183 zeros.
        ASSERT_TRUE(std::all_of(data.begin() + slots[i].offset + compressed.size(), gapEnd,
                                [](uint8_t b) { return b == 0; }));
    }

    EXPECT_EQ(checkData(content->data), std::nullopt);
    // The images are decoded in show order, but the result is indexed by slot, so entry i can be
    // held against image i.
    const auto inOrder = decodeInShowOrder(content->data);
    for (std::size_t i = 0; i < slots.size(); ++i) {
        SCOPED_TRACE(slotName(slots[i]));
        const auto& expected = (*images)[i].decoded;
        ASSERT_EQ(expected.size(), pictures::decodedSize(slots[i].kind));
        ASSERT_TRUE(inOrder[i] == expected);
        ASSERT_TRUE(decodeAlone(content->data, slots[i]) == expected);
    }
}

// Every animation moves; the opening picture frames the animation behind it.
TEST_F(GeneratedContentTest, ImagesGiveTheScenesWhatTheyShow)
{
    const auto slots = imageSlots();
    for (int r = 0; r < pictures::kResourceCount; ++r) {
        const auto frames = pictures::frameTable(r).size();
        // A resource with a single frame is a still picture and has no motion to check.
        if (frames == 1)
            continue;
        SCOPED_TRACE("resource " + std::to_string(r));
        std::set<uint64_t> distinct; // by an FNV-1a digest of each frame
        std::size_t unchanged = 0;
        for (std::size_t f = 0; f < frames; ++f) {
            const auto& frame = (*images)[slotIndex(r, static_cast<int>(f))].decoded;
            uint64_t digest = 14695981039346656037u;
            for (const uint8_t b : frame)
                digest = (digest ^ b) * 1099511628211u;
            // Two different frames with the same digest would only lower the count, so a collision
            // could fail the test but never hide a lack of motion.
            distinct.insert(digest);
            // The first frame has no frame before it to compare with.
            if (f == 0)
                continue;
            const auto& previous = (*images)[slotIndex(r, static_cast<int>(f - 1))].decoded;
            if (std::equal(frame.begin(), frame.end(), previous.begin(), previous.end()))
                ++unchanged;
        }
        // The two limits catch different faults: returning to an earlier picture lowers the
        // distinct count, while standing still raises the unchanged count. For 100 frames, at
        // least 75 must differ and at most 12 may repeat the one before. With fewer than 8 frames
        // the division gives 0, so no repeat is allowed.
        EXPECT_GE(distinct.size(), frames * 3 / 4);
        EXPECT_LE(unchanged, frames / 8);
    }

    // Scene 1 shows frame 61 of the opening animation through the picture's see-through value:
    // the window must be large and have something behind it.
    const auto& picture = (*images)[slotIndex(1, 0)].decoded;
    const auto& frame = (*images)[slotIndex(0, 61)].decoded;
    std::set<int> behind;
    int window = 0;
    // 76800 is 320 x 240, one byte for each pixel of the picture.
    for (int i = 0; i < 76800; ++i) {
        // The pixels start at byte 778, after the palette that starts at byte 10; the 768 bytes
        // between have room for 256 colours of three bytes.
        const uint8_t v = picture[778 + static_cast<std::size_t>(i)];
        ASSERT_LE(v, 127) << "pixel " << i;
        if (v != kSeeThroughValue)
            continue;
        ++window;
        // The animation pixel shown there: the frame is doubled both ways, two pixels a byte.
        const int x = i % 320 / 2;
        const int y = i / 320 / 2;
        // A row of the frame is 80 bytes, and the left pixel of each pair is in the high four
        // bits. For i = 1605, x is 5 / 2 = 2 and y is 5 / 2 = 2, so the pixel is the high half of
        // byte 161; i = 1607 gives x = 3, the low half of the same byte.
        const uint8_t b = frame[static_cast<std::size_t>(y * 80 + x / 2)];
        behind.insert(x % 2 == 0 ? b >> 4 : b & 15);
    }
    // The window must exceed 7680 pixels, and at least four of the sixteen possible values must
    // appear behind it, so an almost blank frame fails.
    EXPECT_GT(window, 76800 / 10);
    EXPECT_GE(behind.size(), 4u);
    // 381 bytes are 127 colours of three components, and 63 is the largest value of a six-bit VGA
    // component.
    for (int i = 0; i < 381; ++i)
        EXPECT_LE(picture[10 + static_cast<std::size_t>(i)], 63) << "palette byte " << i;
}

// The effects the show's player supports, as a reference player's loader sees the module.
TEST(GeneratedModule, LoadsInAReferencePlayer)
{
    const auto bytes = writeModule(composeSong());
    const Module song = composeSong();
    xmp_context player = xmp_create_context();
    ASSERT_EQ(xmp_load_module_from_memory(player, bytes.data(), static_cast<long>(bytes.size())),
              0);
    xmp_module_info info;
    // info.mod points into data that the player owns, so it may be read only until the module is
    // released.
    xmp_get_module_info(player, &info);
    EXPECT_EQ(info.mod->len, static_cast<int>(song.orders.size()));
    EXPECT_EQ(info.mod->len, bytes[950]);
    EXPECT_EQ(info.mod->pat, static_cast<int>(song.patterns.size()));
    // The format stores no pattern count. A loader takes the highest entry of the 128-byte order
    // table at 952 and adds one, since patterns count from 0.
    EXPECT_EQ(info.mod->pat, *std::max_element(bytes.begin() + 952, bytes.begin() + 1080) + 1);
    EXPECT_EQ(info.mod->chn, 4);
    EXPECT_EQ(info.mod->ins, 31);
    // The player must be started before frame information can be asked for. No sound is rendered
    // here: total_time, in milliseconds, comes from the loader's scan of the song.
    ASSERT_EQ(xmp_start_player(player, 44100, 0), 0);
    xmp_frame_info frame;
    xmp_get_frame_info(player, &frame);
    EXPECT_GT(frame.total_time, 150 * 1000) << "about three minutes of music";
    EXPECT_LT(frame.total_time, 210 * 1000);
    xmp_end_player(player);
    xmp_release_module(player);
    xmp_free_context(player);
}

// Read straight from the bytes by the format's layout: every effect the player supports
// appears, and the looped and one-shot samples are there.
TEST(GeneratedModule, UsesEveryEffectAndBothKindsOfSample)
{
    const auto bytes = writeModule(composeSong());
    const std::size_t patterns = *std::max_element(bytes.begin() + 952, bytes.begin() + 1080) + 1u;
    std::set<int> effects; // 0x0..0xF, and 0xE0 + x for the extended ones
    // Walks the pattern data one four-byte cell at a time and stops where the sample data begins.
    for (std::size_t at = kModuleHeaderSize; at < kModuleHeaderSize + patterns * kPatternBytes;
         at += 4) {
        // Only the low half of the third byte is the effect; the high half belongs to the sample
        // number.
        const int effect = bytes[at + 2] & 15;
        const int param = bytes[at + 3];
        // Effect 0xE keeps its real command in the high half of the parameter: 0x93 is recorded as
        // 0xE9. Effect 0 with parameter 0 is an empty cell, so 0x0 counts only when it has a
        // parameter.
        if (effect == 0xE)
            effects.insert(0xE0 + (param >> 4));
        else if (effect != 0 || param != 0)
            effects.insert(effect);
    }
    for (const int wanted :
         {0x0, 0x1, 0x2, 0x3, 0x4, 0xA, 0xB, 0xD, 0xC, 0xF, 0x9, 0xE1, 0xE2, 0xE9, 0xEC, 0xED}) {
        SCOPED_TRACE(wanted);
        EXPECT_EQ(effects.count(wanted), 1u);
    }
    int looped = 0;
    int oneShot = 0;
    for (int i = 0; i < kModuleSamples; ++i) {
        // The sample headers follow the 20-byte title and take 30 bytes each. Lengths are
        // big-endian and count words of two bytes.
        const std::size_t at = 20 + 30 * static_cast<std::size_t>(i);
        const int words = bytes[at + 22] << 8 | bytes[at + 23];
        const int loopWords = bytes[at + 28] << 8 | bytes[at + 29];
        // Samples of at most two words are passed over as unused. A loop length of one word is the
        // format's way of saying that the sample does not loop.
        if (words > 2)
            (loopWords > 1 ? looped : oneShot) += 1;
    }
    EXPECT_GE(looped, 3);
    EXPECT_GE(oneShot, 3);
}

// Compares decoded images, not file bytes, so the rebuilt file is free to compress them
// differently. Afterwards one PNG is replaced to see that build refuses an image that is too large
// for its room.
TEST_F(GeneratedContentTest, ExtractThenBuildGivesBackTheSameImages)
{
    const fs::path dir = fs::path(testing::TempDir()) / "content_round_trip";
    // Clears what an earlier run that stopped halfway may have left, since build reads its images
    // from this directory.
    fs::remove_all(dir);
    DataTool tool;
    tool.extract(content->data, dir.string());
    const auto rebuilt = tool.build(dir.string());
    EXPECT_EQ(checkData(rebuilt), std::nullopt);
    const auto decoded = decodeInShowOrder(rebuilt);
    const auto slots = imageSlots();
    for (std::size_t i = 0; i < slots.size(); ++i) {
        SCOPED_TRACE(slotName(slots[i]));
        ASSERT_TRUE(decoded[i] == (*images)[i].decoded);
    }
    // Noise in all 16 greys cannot be compressed into the 5183 bytes before frame 1.
    const ImageSlot& tight = slots[0];
    // Starting from a valid image keeps the size and colour table right, so that only the
    // compressed size can be at fault.
    PngImage noisy = tool.toPng(tight, (*images)[0].decoded);
    uint32_t x = 1;
    for (auto& v : noisy.pixels)
        v = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 28);
    // Takes the place of the extracted PNG under the same name, so the next build picks it up.
    writePng((dir / DataTool::fileName(tight)).string(), noisy);
    try {
        tool.build(dir.string());
        ADD_FAILURE() << "built an image that does not fit";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("resource 0 frame 0 does not fit its room of 5183"),
                  std::string::npos)
            << e.what();
    }
    fs::remove_all(dir);
}

// show-data builds only what the show can show, in the room the index leaves.
TEST(DataToolBuild, RefusesWhatTheShowCannotShow)
{
    DataTool tool;
    const auto slots = imageSlots();
    auto blank = [](int width, int height, bool indexed) {
        PngImage png;
        png.width = width;
        png.height = height;
        png.indexed = indexed;
        // An indexed picture has one byte a pixel, any other three. All zeros means colour table
        // entry 0 or black.
        png.pixels.assign(static_cast<std::size_t>(width) * height * (indexed ? 1 : 3), 0);
        return png;
    };
    auto grey16 = [&](int width, int height) {
        PngImage png = blank(width, height, true);
        for (int k = 0; k < 16; ++k) {
            // The 16 greys are the levels 0, 4, 8 up to 60, widened by expandComponent for the
            // PNG's colour table.
            const uint8_t v = expandComponent(static_cast<uint8_t>(4 * k));
            png.colourTable.push_back({v, v, v});
        }
        return png;
    };
    struct Case {
        const char* name;
        std::size_t slot;
        PngImage png;
        const char* message;
    };
    PngImage offColour = grey16(160, 120);
    offColour.colourTable[3] = {1, 2, 3};
    // One pixel uses the changed entry, so the odd colour really occurs in the picture and not
    // just in its table.
    offColour.pixels[500] = 3;
    PngImage rgbOff = blank(320, 240, false);
    rgbOff.pixels[0] = 255; // PaletteA holds no pure red
    PngImage wrongSize = grey16(100, 100);
    PngImage roughSmooth = grey16(320, 240);
    roughSmooth.pixels[1000] = 1; // a lone level-1 pixel that no 80x60 frame smooths into
    PngImage wrongSmoothColour = blank(320, 240, false);
    std::fill(wrongSmoothColour.pixels.begin(), wrongSmoothColour.pixels.end(),
              255); // white is beyond the ramp's 60 levels
    // The slot chooses which rules apply to the picture, and the message tells which of them
    // refused it, so a refusal for another reason fails the case.
    const Case cases[] = {
        {"colour outside the 16 greys", slotIndex(0, 0), offColour, "is not one the show can show"},
        {"colour outside palette A", slotIndex(2, 0), rgbOff, "is not one the show can show"},
        {"wrong size", slotIndex(11, 0), wrongSize, "needs 160x120"},
        {"not a smoothing", slotIndex(16, 0), roughSmooth, "not an enlargement"},
        {"beyond the grey ramp", slotIndex(20, 3), wrongSmoothColour,
         "is not one the show can show"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            // The picture is passed in memory; the test writes no file called test.png.
            tool.fromPng(slots[c.slot], c.png, "test.png");
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

struct Outcome {
    int exitCode;
    std::string errors;
};

// The tool's words as a shell would split them (none has a space in it).
Outcome runTool(const std::string& args)
{
    // The program itself is the first word. An empty args adds nothing, which runs the tool
    // without a command.
    std::vector<std::string> argv = {SHOW_DATA_TOOL};
    std::istringstream words(args);
    for (std::string word; words >> word;)
        argv.push_back(word);
    const tests::ProgramRun run = tests::runProgram(argv);
    return {run.status, run.errors};
}

void writeBytes(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    // Binary mode keeps the bytes as they are on platforms that would otherwise translate line
    // ends.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// Bad input to every command: a clear one-line error and exit status 1, never a crash.
TEST_F(GeneratedContentTest, ToolAnswersBadInputWithOneLine)
{
    const fs::path dir = fs::path(testing::TempDir()) / "show_data_bad";
    fs::remove_all(dir);
    fs::create_directories(dir / "pngs");
    const auto& data = content->data;
    writeBytes(dir / "truncated", std::vector<uint8_t>(data.begin(), data.begin() + 100000));
    // As long as the real file, so its size gives no reason to refuse it and the error has to come
    // from reading an image.
    std::vector<uint8_t> garbage(data.size());
    uint32_t x = 12345;
    for (auto& b : garbage)
        b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 24);
    writeBytes(dir / "garbage", garbage);
    std::vector<uint8_t> damaged = data;
    damaged[imageSlots()[slotIndex(7, 0)].offset] ^= 0x40; // a wrong command count
    writeBytes(dir / "damaged", damaged);
    // Bears the name of resource 0 frame 0 but does not begin with the PNG signature.
    writeBytes(dir / "pngs" / "res00-000.png", {'n', 'o', 't', ' ', 'p', 'n', 'g', '!', '!'});
    // An ordinary file where generate would need a directory, so the path below it cannot be
    // created.
    writeBytes(dir / "a-file", {1, 2, 3});

    struct Case {
        const char* name;
        std::string args;
        const char* message;
    };
    const std::string d = dir.string();
    const Case cases[] = {
        {"info of a missing file", "info " + d + "/missing", "cannot open"},
        {"info of a truncated file", "info " + d + "/truncated", "too short"},
        {"check of a truncated file", "check " + d + "/truncated", "too short"},
        {"check of garbage", "check " + d + "/garbage", "resource"},
        {"check of a damaged image", "check " + d + "/damaged", "resource 7"},
        {"extract of garbage", "extract " + d + "/garbage " + d + "/out", "resource"},
        {"build from a directory without PNGs", "build " + d + "/missing " + d + "/built",
         "cannot open"},
        {"build from a file that is no PNG", "build " + d + "/pngs " + d + "/built", "not a PNG"},
        {"generate under a file", "generate " + d + "/a-file/sub", "a-file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = runTool(c.args);
        EXPECT_EQ(outcome.exitCode, 1);
        EXPECT_NE(outcome.errors.find(c.message), std::string::npos) << outcome.errors;
        // Exactly one line end means the message is a single, finished line.
        EXPECT_EQ(std::count(outcome.errors.begin(), outcome.errors.end(), '\n'), 1)
            << outcome.errors;
    }
    // Wrong usage gives status 2, apart from the 1 for bad input. In the second call the file is
    // bad as well, and the surplus word decides.
    EXPECT_EQ(runTool("").exitCode, 2);
    EXPECT_EQ(runTool("check " + d + "/truncated extra").exitCode, 2);
    fs::remove_all(dir);
}

// A module small enough to work out each offset by hand, checked byte by byte, followed by two
// modules that the writer must refuse.
TEST(ModuleWriter, LaysOutTheHeaderAsTheLoaderReadsIt)
{
    Module m;
    m.title = "t";
    m.samples[0] = {.name = "a",
                    .data = std::vector<int8_t>(1000, 1),
                    .volume = 40,
                    .loopStart = 200,
                    .loopLength = 100};
    m.samples[1] = {.name = "b", .data = std::vector<int8_t>(6, 2)};
    // Out of ascending order on purpose: the 2 at byte 953 shows that the table keeps the playing
    // order.
    m.orders = {0, 2, 1};
    m.patterns.resize(3);
    m.patterns[1][5][3] = {.period = 428, .sample = 17, .effect = 0xC, .param = 0x20};
    const auto bytes = writeModule(m);
    // The sample data takes 1000 + 6 bytes, directly after the three patterns.
    ASSERT_EQ(bytes.size(), kModuleHeaderSize + 3 * kPatternBytes + 1006);
    EXPECT_EQ(std::string(bytes.begin() + 1080, bytes.begin() + 1084), "M.K.");
    EXPECT_EQ(bytes[950], 3);
    EXPECT_EQ(bytes[953], 2);
    // Sample 1: 500 words, volume 40, loop from word 100 for 50 words; sample 2 plays once.
    const std::vector<uint8_t> first(bytes.begin() + 42, bytes.begin() + 50);
    // Sample 1's length is at 20 + 22 = 42. The fields are length 0x01F4 = 500 words, fine tuning
    // 0, volume 40, loop start 100 and loop length 50, halved from the byte counts given above.
    EXPECT_EQ(first, (std::vector<uint8_t>{0x01, 0xF4, 0, 40, 0, 100, 0, 50}));
    // Sample 2's fields start 30 bytes later, at 72; bytes 6 and 7 are its loop length, where one
    // word stands for no loop.
    EXPECT_EQ(bytes[72 + 6], 0);
    EXPECT_EQ(bytes[72 + 7], 1);
    // The cell: sample 17 split over two nibbles, period 428 = 0x1AC.
    const std::size_t cell = kModuleHeaderSize + kPatternBytes + (5 * 4 + 3) * 4;
    // The cell is number 5 * 4 + 3 = 23 of pattern 1, 92 bytes in. Sample 17 is 0x11: its high 1
    // joins the period's 1 in the first byte, and its low 1 joins effect 0xC in the third, giving
    // 0x1C.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + cell, bytes.begin() + cell + 4),
              (std::vector<uint8_t>{0x11, 0xAC, 0x1C, 0x20}));

    Module unnamed = m;
    // Three patterns are numbered 0 to 2, so order 3 refers to one that does not exist.
    unnamed.orders = {0, 3};
    EXPECT_THROW(writeModule(unnamed), std::invalid_argument);
    Module tiny = m;
    tiny.samples[2].data.assign(4, 0); // two words: players differ on those
    EXPECT_THROW(writeModule(tiny), std::invalid_argument);
}

} // namespace
} // namespace show::tools
