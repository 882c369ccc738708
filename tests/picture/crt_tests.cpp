#include "picture/picture_stage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace show::picture {
namespace {

constexpr Size kSource{320, 240};
constexpr Size k4x{1280, 960};

float toLinear(uint8_t v)
{
    const float f = v / 255.0f;
    return f <= 0.04045f ? f / 12.92f : std::pow((f + 0.055f) / 1.055f, 2.4f);
}

// Relative luminance of an output pixel, in linear light.
float luminance(const std::vector<uint8_t>& rgb, std::size_t pixel)
{
    return 0.2126f * toLinear(rgb[pixel * 3]) + 0.7152f * toLinear(rgb[pixel * 3 + 1]) +
           0.0722f * toLinear(rgb[pixel * 3 + 2]);
}

// The mean luminance of output row y over the picture's middle half of columns.
float rowLuminance(const std::vector<uint8_t>& rgb, Size out, int y)
{
    float sum = 0;
    for (int x = out.width / 4; x < 3 * out.width / 4; ++x)
        sum += luminance(rgb, static_cast<std::size_t>(y) * out.width + x);
    return sum / (out.width / 2);
}

std::vector<uint8_t> field(uint8_t grey, Look look, Size out, CrtOptions options = {})
{
    const std::vector<uint8_t> indices(320 * 240, 1);
    platform::RgbPalette palette{};
    palette[1] = {grey, grey, grey};
    Stage stage(look, kSource, out, options);
    std::vector<uint8_t> rgb;
    stage.render(indices, palette, rgb);
    EXPECT_EQ(rgb.size(), static_cast<std::size_t>(out.width) * out.height * 3);
    return rgb;
}

float meanLuminance(const std::vector<uint8_t>& rgb, Size out)
{
    float sum = 0;
    for (int y = out.height / 4; y < 3 * out.height / 4; ++y)
        sum += rowLuminance(rgb, out, y);
    return sum / (out.height / 2);
}

TEST(Crt, DrawnFromThreeTimesTheSourceAndSmoothBelow)
{
    struct Case {
        Size out;
        Look drawn;
    };
    for (const Case& c :
         {Case{{1280, 960}, Look::Crt}, Case{{960, 720}, Look::Crt}, Case{{1024, 768}, Look::Crt},
          Case{{933, 700}, Look::Smooth}, Case{{640, 480}, Look::Smooth}}) {
        Stage stage(Look::Crt, kSource, c.out);
        EXPECT_EQ(stage.drawn(), c.drawn) << c.out.width << "x" << c.out.height;
        EXPECT_EQ(stage.wholeMultiple(), 0 + (c.out.width == 640 ? 2 : 0));
    }
}

// Each source line is a beam's sweep: on a mid-grey field its middle rows are bright and its
// edges dark.
TEST(Crt, MidGreyFieldShowsTheLinesAtFourTimes)
{
    const auto rgb = field(128, Look::Crt, k4x);
    for (int line : {60, 120, 200}) {
        const float edges =
            (rowLuminance(rgb, k4x, 4 * line) + rowLuminance(rgb, k4x, 4 * line + 3)) / 2;
        const float middle =
            (rowLuminance(rgb, k4x, 4 * line + 1) + rowLuminance(rgb, k4x, 4 * line + 2)) / 2;
        EXPECT_GE(middle, 1.5f * edges)
            << "line " << line << ": middle " << middle << ", edges " << edges;
    }
}

TEST(Crt, WhiteFieldKeepsNineTenthsOfSharpsLuminance)
{
    const float sharp = meanLuminance(field(255, Look::Sharp, k4x), k4x);
    const float crt = meanLuminance(field(255, Look::Crt, k4x), k4x);
    EXPECT_GE(crt, 0.9f * sharp) << crt << " of " << sharp;
    EXPECT_LE(crt, 1.0f * sharp);
}

// One lit line on black: the rows it lights, weighted by their light, spread wider the brighter
// the beam (a dim line is thin, a bright one blooms). Measured over the two lines either side,
// as far as the beam reaches, not over the glass's faint glow beyond.
float lineSpread(uint8_t grey)
{
    std::vector<uint8_t> indices(320 * 240, 0);
    for (int x = 0; x < 320; ++x)
        indices[120 * 320 + x] = 1;
    platform::RgbPalette palette{};
    palette[1] = {grey, grey, grey};
    Stage stage(Look::Crt, kSource, k4x);
    std::vector<uint8_t> rgb;
    stage.render(indices, palette, rgb);
    const float centre = 4 * 120 + 1.5f;
    float sum = 0, moment = 0;
    for (int y = 4 * 118; y < 4 * 123; ++y) {
        const float light = rowLuminance(rgb, k4x, y);
        sum += light;
        moment += light * (y - centre) * (y - centre);
    }
    EXPECT_GT(sum, 0) << "grey " << int(grey);
    return std::sqrt(moment / sum);
}

TEST(Crt, BeamWidthFollowsBrightness)
{
    const float dim = lineSpread(60), mid = lineSpread(140), bright = lineSpread(255);
    EXPECT_LT(dim, mid);
    EXPECT_LT(mid, bright);
    EXPECT_GT(bright, 1.3f * dim) << dim << " " << bright;
}

// The grille: on a white field the columns of a triad are tinted red, green and blue in turn.
TEST(Crt, ApertureGrilleStripesTheColumns)
{
    const auto rgb = field(255, Look::Crt, k4x);
    const std::size_t row = 4 * 120 + 1;
    for (int x = 300; x < 306; ++x) {
        const uint8_t* p = &rgb[(row * k4x.width + x) * 3];
        const int stripe = x % 3;
        for (int c = 0; c < 3; ++c)
            if (c != stripe) {
                EXPECT_GT(p[stripe], p[c]) << "column " << x;
            }
    }
}

TEST(Crt, CurvatureAndVignetteDarkenTheCornersOnlyWhenAsked)
{
    const Size out{960, 720};
    const auto plain = field(200, Look::Crt, out);
    const auto bent = field(200, Look::Crt, out, {.curvature = true, .vignette = true});
    const std::size_t corner = 2 * out.width + 2;
    const std::size_t middle = (out.height / 2 + 1) * out.width + out.width / 2;
    EXPECT_GT(luminance(plain, corner), 0.3f * luminance(plain, middle));
    EXPECT_LT(luminance(bent, corner), 0.05f * luminance(bent, middle));
}

} // namespace
} // namespace show::picture
