#include "pictures/picture_scenes.h"

#include "display/palette_data.h"
#include "pictures/data_file.h"
#include "platform/machine.h"
#include "platform/offline_host.h"
#include "show/scene_table.h"
#include "show/show.h"
#include "text/font.h"
#include "text/text_pages.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace show::pictures {
namespace {

constexpr int kWidth = kScreenWidth;

struct Run {
    uint8_t value;
    std::size_t count;
};

// A CompressedImage made of byte runs only (command count minus one, then commands of kind 00
// with lengths up to 63), so a test needs no encoder.
std::vector<uint8_t> runImage(const std::vector<Run>& runs)
{
    std::vector<uint8_t> image(2, 0);
    for (const Run& run : runs)
        for (std::size_t left = run.count; left > 0;) {
            const std::size_t n = left < 63 ? left : 63;
            image.push_back(static_cast<uint8_t>(n));
            image.push_back(run.value);
            left -= n;
        }
    const std::size_t count = image.size() / 2 - 2;
    image[0] = static_cast<uint8_t>(count);
    image[1] = static_cast<uint8_t>(count >> 8);
    return image;
}

void place(std::vector<uint8_t>& data, uint32_t offset, const std::vector<uint8_t>& image)
{
    std::copy(image.begin(), image.end(), data.begin() + offset);
}

// Resource 1's colour k, as its palette stores it.
std::array<uint8_t, 3> titleColour(int k)
{
    return {static_cast<uint8_t>(k & 63), static_cast<uint8_t>((k + 20) & 63),
            static_cast<uint8_t>((k + 40) & 63)};
}

constexpr uint8_t kFrame0Top = 0x12;    // resource 0, frame 0: pixels 1, 2 in the top half
constexpr uint8_t kFrame0Bottom = 0x34; // and 3, 4 in the bottom half
constexpr uint8_t kFrame61 = 0x55;      // frame 61: pixels 5
constexpr uint8_t kTitleOpaque = 10;    // resource 1: see-through top half, value 10 below
constexpr uint8_t kQuarterPixels = 0x77;

// A "data" file of the right length whose resources hold tiny images of known content.
std::vector<uint8_t> syntheticData()
{
    std::vector<uint8_t> data(kLastFrameStart + 4096, 0);
    place(data, frameOffset(0, 0), runImage({{kFrame0Top, 4800}, {kFrame0Bottom, 4800}}));
    place(data, frameOffset(0, 61), runImage({{kFrame61, 9600}}));
    std::vector<Run> title = {{0, 10}}; // the header nobody reads
    for (int k = 0; k < 256; ++k)
        for (uint8_t component : titleColour(k))
            title.push_back({component, 1});
    title.push_back({kSeeThrough, 38400});
    title.push_back({kTitleOpaque, 38400});
    place(data, frameOffset(1, 0), runImage(title));
    for (int resource : {2, 3, 7})
        place(data, frameOffset(resource, 0), runImage({{static_cast<uint8_t>(resource), 76800}}));
    place(data, frameOffset(20, 0), runImage({{kQuarterPixels, 2400}}));
    return data;
}

// The first set pixel of a page's first non-blank character, where its text block begins.
std::pair<int, int> firstTextPixel(int page)
{
    for (int i = 0; i < text::kPageRows * text::kPageColumns; ++i) {
        const uint8_t code = text::TextPages[page][i];
        for (int gy = 0; gy < text::kGlyphHeight; ++gy)
            for (int gx = 0; gx < text::kGlyphWidth; ++gx)
                if (text::glyphPixelSet(code, gx, gy))
                    return {18 * (i % 18) + 2 * gx, 1 + 20 * (i / 18) + 2 * gy};
    }
    return {0, 0};
}

// A whole show on the offline machine, over the synthetic data.
class SceneTest : public ::testing::Test {
protected:
    SceneTest()
    {
        show->state.DataImage = syntheticData();
        show->pictures.buildShadeTable();
    }

    uint8_t pixel(int x, int y) const { return show->state.FrameBuffer[y * kWidth + x]; }
    std::array<uint8_t, 3> dac(int entry) const { return machine->vga.dac()[entry]; }

    platform::OfflineHost host;
    std::unique_ptr<platform::Machine> machine = std::make_unique<platform::Machine>(host);
    std::unique_ptr<Show> show = std::make_unique<Show>(*machine);
};

TEST(ImageOperations, ExpandNibbleImageDoublesEachPixel)
{
    auto state = std::make_unique<ShowState>();
    for (std::size_t i = 0; i < 9600; ++i)
        state->WorkBuffer[i] = static_cast<uint8_t>(i * 7 + i / 80);
    expandNibbleImage(state->WorkBuffer, state->FrameBuffer);
    for (int y = 0; y < kScreenHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const uint8_t source = state->WorkBuffer[80 * (y / 2) + x / 4];
            const uint8_t expected = x % 4 < 2 ? source >> 4 : source & 0x0F;
            ASSERT_EQ(state->FrameBuffer[y * kWidth + x], expected) << "x " << x << ", y " << y;
        }
}

TEST(ImageOperations, CopyPictureShowsValuePlus128Wrapping)
{
    struct Case {
        const char* name;
        uint8_t value;
        uint8_t colour;
    };
    constexpr Case cases[] = {
        {"0 is the picture's first colour", 0, 128},
        {"126 its last", 126, 254},
        {"127 is white", 127, 255},
        {"128 wraps to 0", 128, 0},
        {"200 wraps to 72", 200, 72},
    };
    auto state = std::make_unique<ShowState>();
    std::fill_n(state->WorkBuffer.begin(), kPictureHeaderSize, 0x3F); // header and palette
    for (std::size_t i = 0; i < kFrameBufferSize; ++i)
        state->WorkBuffer[kPictureHeaderSize + i] = cases[i % std::size(cases)].value;
    copyPicture(state->WorkBuffer, state->FrameBuffer);
    for (std::size_t i = 0; i < kFrameBufferSize; ++i) {
        const Case& c = cases[i % std::size(cases)];
        ASSERT_EQ(state->FrameBuffer[i], c.colour) << c.name << ", pixel " << i;
    }
}

// See-through pixels are colour 15 on scene 1's first frame, the animation's frame 61 on the
// second, and so on; the rest of the picture shows as value + 128 every time.
TEST_F(SceneTest, OverlayAlternatesLightGreyAndTheAnimation)
{
    show->state.clock.animFrame.set(7);
    constexpr std::array<uint8_t, 4> SeeThroughColours = {15, kFrame61 >> 4, 15, kFrame61 >> 4};
    for (std::size_t frame = 0; frame < SeeThroughColours.size(); ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        show->drawScene(1);
        EXPECT_EQ(show->state.clock.animFrame.get(), kOverlayFrame);
        EXPECT_EQ(pixel(0, 0), SeeThroughColours[frame]);
        EXPECT_EQ(pixel(319, 119), SeeThroughColours[frame]);
        EXPECT_EQ(pixel(0, 120), kTitleOpaque + 128);
        EXPECT_EQ(pixel(319, 239), kTitleOpaque + 128);
    }
}

TEST_F(SceneTest, PictureTextScenesDrawInTheStartingTextColour)
{
    for (int scene : {2, 3, 4}) {
        SCOPED_TRACE("scene " + std::to_string(scene));
        show->drawScene(scene);
        const auto [x, y] = firstTextPixel(SceneTable[scene].page);
        EXPECT_EQ(pixel(x, y), 159);
        EXPECT_EQ(pixel(x + 1, y + 1), 159);
        EXPECT_EQ(pixel(0, 0), kSeeThrough + 128); // resource 1 behind the text
        EXPECT_EQ(show->state.textColour, 159);
    }
}

TEST_F(SceneTest, ImageTextScenesLoadTheirPaletteAndColour)
{
    struct Case {
        const char* name;
        int scene;
        const display::PaletteBytes& palette;
        uint8_t colour;
    };
    const Case cases[] = {
        {"scene 8, palette A", 8, display::PaletteA, 255},
        {"scene 13, palette B", 13, display::PaletteB, 147},
        {"scene 11, palette A", 11, display::PaletteA, 255},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        show->drawScene(c.scene);
        for (int entry : {0, 147, 255})
            EXPECT_EQ(dac(entry),
                      (std::array<uint8_t, 3>{c.palette[3 * entry], c.palette[3 * entry + 1],
                                              c.palette[3 * entry + 2]}))
                << "entry " << entry;
        const auto [x, y] = firstTextPixel(SceneTable[c.scene].page);
        EXPECT_EQ(pixel(x, y), c.colour);
        EXPECT_EQ(pixel(0, 0), SceneTable[c.scene].resource); // the picture, unchanged
    }
}

// Scene 47 loads no palette: its text colour 110 is the grey that scene 46's picture palette
// put there, even though scene 45 had palette A loaded before.
TEST_F(SceneTest, TextOnBlackKeepsTheSmoothedScenesGreys)
{
    show->drawScene(45);
    show->drawScene(46);
    EXPECT_EQ(pixel(0, 0), 64 + 4 * (kQuarterPixels >> 4));
    show->drawScene(47);
    EXPECT_EQ(dac(110), (std::array<uint8_t, 3>{46, 46, 46}));
    const auto [x, y] = firstTextPixel(23);
    EXPECT_EQ(pixel(x, y), 110);
    EXPECT_EQ(pixel(0, 0), 0);
    EXPECT_EQ(pixel(319, 239), 0);
}

TEST_F(SceneTest, StillImageLoadsPaletteA)
{
    show->display.setPaletteB();
    show->drawScene(48);
    EXPECT_EQ(dac(1), (std::array<uint8_t, 3>{display::PaletteA[3], display::PaletteA[4],
                                              display::PaletteA[5]}));
    EXPECT_EQ(pixel(160, 120), 2);
}

// Scene 0 loads no palette: it shows with the greys and resource 1's colours that start-up
// loaded, even once WorkBuffer holds its own frames instead of the picture.
TEST_F(SceneTest, SceneZeroShowsWithTheColoursLoadedAtStartUp)
{
    const auto path = std::filesystem::temp_directory_path() /
                      ("picture_scenes_data_" + std::to_string(::getpid()));
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(show->state.DataImage.data()),
                  static_cast<std::streamsize>(show->state.DataImage.size()));
    }
    machine->dos.mapName(Show::DataFileName, path.string());
    show->state.DataImage.clear();
    show->startUp();
    std::filesystem::remove(path);
    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        show->state.clock.animFrame.set(0);
        show->drawScene(0);
        for (int k = 0; k < 16; ++k)
            ASSERT_EQ(dac(k), (std::array<uint8_t, 3>{static_cast<uint8_t>(4 * k),
                                                      static_cast<uint8_t>(4 * k),
                                                      static_cast<uint8_t>(4 * k)}))
                << "grey " << k;
        for (int k = 0; k < 127; ++k)
            ASSERT_EQ(dac(128 + k), titleColour(k)) << "picture colour " << k;
        EXPECT_EQ(pixel(0, 0), kFrame0Top >> 4);
        EXPECT_EQ(pixel(2, 119), kFrame0Top & 0x0F);
        EXPECT_EQ(pixel(0, 120), kFrame0Bottom >> 4);
        EXPECT_EQ(pixel(3, 239), kFrame0Bottom & 0x0F);
    }
}

} // namespace
} // namespace show::pictures
