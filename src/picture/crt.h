// picture/crt.h - the crt look: the picture as a colour tube would show it.
// Owns: a CrtTube holds what one output size needs (the beam's profile for every brightness and
// distance, the horizontal taps, the phosphor mask) and the buffers it reuses. The picture stage
// (picture/picture_stage.h) makes one for a crt output of kCrtLeastScale times the source or
// more.
//
// Light is added in linear light: the 8-bit colours are decoded with the sRGB curve, and the sum
// encoded again at the end. Each source line is one sweep of three beams (one a gun); a beam's
// intensity along the line follows the signal through the video amplifier's limited bandwidth
// (neighbouring pixels blend over a fraction of a pixel), and across the line it is a Gaussian
// spot whose width grows with the beam's current, so dark lines are thin with black between
// them and bright ones bloom into their neighbours. The spot's profile is normalised to the
// line pitch: a flat field emits the same light however wide the beam, which keeps a white
// field as bright as the sharp picture, less what the mask absorbs. The light falls on an
// aperture grille of red, green and blue stripes a third of a triad wide each, driven harder to
// make up for what the grille holds back; some of it is scattered in the glass (halation), a
// wide, faint glow around bright parts. Curvature and vignette are options.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace show::picture {

// Below this many output pixels per source pixel the crt look is drawn as smooth: a scanline
// needs three rows (a bright middle between two darker edges) to be seen at all.
inline constexpr int kCrtLeastScale = 3;

struct CrtOptions {
    bool curvature = false; // the tube's face bulges: the picture's edges bend inwards
    bool vignette = false;  // the corners darker, as the beam lands slanted there
};

class CrtTube {
public:
    CrtTube(int sourceWidth, int sourceHeight, int outWidth, int outHeight, CrtOptions options);

    // sourceRgb: sourceWidth x sourceHeight packed RGB; rgb gets the output, packed RGB.
    void render(std::span<const uint8_t> sourceRgb, std::vector<uint8_t>& rgb);

    // Light levels of the beam's profile table: a line's linear intensity is quantised to these.
    static constexpr int kLevels = 1024;
    // Steps of the profile table per line pitch, and the farthest a line lights (in pitches).
    static constexpr int kDistanceSteps = 64;
    static constexpr int kReach = 2;
    // The linear light encoded at the end is quantised to this many levels.
    static constexpr int kEncodeLevels = 4096;

private:
    struct Tap {
        int a = 0, b = 0;
        float weight = 0; // b's share
    };
    void lightLines(std::span<const uint8_t> sourceRgb);
    void glowLines();
    void bend(std::vector<uint8_t>& rgb);

    int srcW, srcH, outW, outH;
    CrtOptions options;
    float pitch;                    // output rows per source line
    int glowW, glowH;               // the halation's size: half the source's
    std::vector<float> decode;      // 8-bit component to linear light
    std::vector<uint8_t> encode;    // linear light (of kEncodeLevels) to 8-bit
    std::vector<float> profile;     // [distance step][level]: the light a line gives a row
    std::vector<Tap> beamTaps;      // per output column: the beam's blend along the line
    std::vector<Tap> glowTaps;      // per output column: plain linear interpolation
    std::vector<float> mask;        // per output column, three channel gains
    std::vector<float> vignetteRow; // per output column and row: the vignette's falloff
    std::vector<float> vignetteColumn;
    std::vector<float> linear;     // the source in linear light
    std::vector<uint16_t> levels;  // [line][output column][channel]: the beams' levels
    std::vector<float> glowSource; // the halation, blurred at its size
    std::vector<float> glowTemp;
    std::vector<float> glow;        // [glow line][output column][channel]
    std::vector<uint16_t> darkLine; // a line with its beams off
    std::vector<uint8_t> flat;      // the picture before curvature bends it
};

} // namespace show::picture
