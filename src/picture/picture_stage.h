// picture/picture_stage.h - the one way from the VGA's picture to the pixels of an output: the
// window, the page, videos, PNG frames, storyboards and previews.
// Owns: a Stage holds the plan for one look at one output size (which steps, their taps and
// tables) and the buffers it reuses from picture to picture. Callers make one per output size
// and hand it each picture as palette indices and the DAC's colours (platform/scan_out.h), or as
// the live core's 0xAARRGGBB pixels; they get packed RGB at the output's size. fitPicture is the
// rule every screen uses for the picture's size in a room.
#pragma once

#include "picture/crt.h"
#include "platform/scan_out.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace show::picture {

enum class Look {
    Sharp,  // square pixels: whole multiples; sizes that are none are filled as smooth fills them
    Smooth, // nearest neighbour up to the next whole multiple, then a linear filter down
    Crt,    // a tube's picture (picture/crt.h); smooth below kCrtLeastScale
};

// "sharp", "smooth" or "crt"; nothing for any other name.
std::optional<Look> parseLook(std::string_view name);
std::string_view lookName(Look look);
// The look after this one, in the order sharp, smooth, crt (a key cycles them).
Look nextLook(Look look);
inline constexpr std::string_view kLookNames = "sharp, smooth or crt";

struct Size {
    int width = 0;
    int height = 0;
    bool operator==(const Size&) const = default;
};

// A whole multiple of the picture is kept in a room while it fills at least this share of what
// would fit there (the page's rule too).
inline constexpr double kWholeShare = 0.9;

// The picture's size in a room of `room` output pixels: sharp takes the largest whole multiple
// where it fills kWholeShare of the room's fit (always with wholeOnly), else it fills the room as
// the other looks do, keeping the picture's shape. Never larger than the room, at least 1x1.
Size fitPicture(Look look, bool wholeOnly, Size picture, Size room);

class Stage {
public:
    Stage(Look look, Size source, Size output, CrtOptions crt = {});

    Look look() const { return asked; }
    // What the stage draws at its size: crt falls back to smooth below kCrtLeastScale.
    Look drawn() const { return shown; }
    Size output() const { return out; }
    // N when the output is the source N times over in both directions, nearest neighbour (the
    // sharp pixels of any look at a whole multiple but crt's); 0 otherwise. Such a picture may
    // be scaled by whatever scales palette indices or textures (the y4m writer, the window).
    int wholeMultiple() const { return whole; }

    // One picture of source.width x source.height: palette indices and their colours, or
    // 0xAARRGGBB pixels. rgb gets output.width x output.height packed RGB, rows from the top.
    void render(std::span<const uint8_t> indices, const platform::RgbPalette& colours,
                std::vector<uint8_t>& rgb);
    void render(std::span<const uint32_t> argb, std::vector<uint8_t>& rgb);
    // The same from packed RGB (the web page's pictures).
    void renderRgb(std::span<const uint8_t> sourceRgb, std::vector<uint8_t>& rgb);

private:
    enum class Step { Nearest, Box, Linear, Crt };
    struct Tap {
        int a = 0, b = 0; // the source pixels mixed
        int weight = 0;   // b's share, of 256
    };
    void fromRgb(std::vector<uint8_t>& rgb);
    void box(std::vector<uint8_t>& rgb) const;
    void linear(std::vector<uint8_t>& rgb);
    static std::vector<Tap> linearTaps(int sourceLength, int outLength, int multiple);

    Look asked;
    Look shown;
    Size src;
    Size out;
    Step step = Step::Nearest;
    int whole = 0;
    int reduction = 0; // Box: the source reduced this many times
    std::vector<Tap> columns, rows;
    std::optional<CrtTube> tube;
    std::vector<uint8_t> sourceRgb; // the source picture as packed RGB
    std::vector<uint16_t> blended;  // Linear: two source rows mixed
};

} // namespace show::picture
