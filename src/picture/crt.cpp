#include "picture/crt.h"

#include <algorithm>
#include <cmath>

namespace show::picture {

namespace {

// The amplifier's bandwidth: the blend between two pixels is this many times steeper than a
// linear one, so a pixel's edge spreads over about half a pixel.
constexpr float kFocus = 2.0f;
// The spot's width across the line (its Gaussian sigma, in line pitches), from a beam that
// barely lights to one at full current.
constexpr float kSpotDark = 0.16f;
constexpr float kSpotBright = 0.42f;
// How much of the other two colours a stripe of the grille holds back.
constexpr float kMaskDepth = 0.2f;
// The share of the light scattered in the glass, and how far (sigma, in source pixels).
constexpr float kHalation = 0.06f;
constexpr float kGlowSpread = 2.5f;
// How far the face bulges (curvature) and how dark the corners fall (vignette).
constexpr float kBulge = 0.06f;
constexpr float kVignette = 0.35f;
constexpr float kPi = 3.14159265358979f;

float srgbToLinear(float v)
{
    return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
}

float linearToSrgb(float v)
{
    return v <= 0.0031308f ? v * 12.92f : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f;
}

float spotWidth(float intensity)
{
    return kSpotDark + (kSpotBright - kSpotDark) * intensity;
}

} // namespace

CrtTube::CrtTube(int sourceWidth, int sourceHeight, int outWidth, int outHeight, CrtOptions o)
    : srcW(sourceWidth), srcH(sourceHeight), outW(outWidth), outH(outHeight), options(o),
      pitch(static_cast<float>(outHeight) / static_cast<float>(sourceHeight)),
      glowW((sourceWidth + 1) / 2), glowH((sourceHeight + 1) / 2)
{
    decode.resize(256);
    for (int i = 0; i < 256; ++i)
        decode[i] = srgbToLinear(i / 255.0f);
    encode.resize(kEncodeLevels);
    for (int i = 0; i < kEncodeLevels; ++i)
        encode[i] = static_cast<uint8_t>(
            std::lround(255.0f * linearToSrgb(i / static_cast<float>(kEncodeLevels - 1))));

    // The light a row at `d` pitches from a line's middle gets from it: a Gaussian spot whose
    // area over the pitch is the line's intensity.
    const int steps = kReach * kDistanceSteps + 1;
    profile.resize(static_cast<std::size_t>(steps) * kLevels);
    for (int s = 0; s < steps; ++s) {
        const float d = static_cast<float>(s) / kDistanceSteps;
        for (int l = 0; l < kLevels; ++l) {
            const float intensity = static_cast<float>(l) / (kLevels - 1);
            const float sigma = spotWidth(intensity);
            profile[static_cast<std::size_t>(s) * kLevels + l] =
                intensity * std::exp(-d * d / (2 * sigma * sigma)) / (sigma * std::sqrt(2 * kPi));
        }
    }

    beamTaps.resize(outW);
    glowTaps.resize(outW);
    for (int x = 0; x < outW; ++x) {
        const float s = (x + 0.5f) * srcW / outW - 0.5f;
        const int i = static_cast<int>(std::floor(s));
        const float f = s - static_cast<float>(i);
        const int a = std::clamp(i, 0, srcW - 1), b = std::clamp(i + 1, 0, srcW - 1);
        beamTaps[x] = {a, b, std::clamp((f - 0.5f) * kFocus + 0.5f, 0.0f, 1.0f)};
        const float g = (x + 0.5f) * glowW / outW - 0.5f;
        const int gi = static_cast<int>(std::floor(g));
        glowTaps[x] = {std::clamp(gi, 0, glowW - 1), std::clamp(gi + 1, 0, glowW - 1),
                       g - static_cast<float>(gi)};
    }

    // The grille's stripes: one output column each, red, green and blue in turn; each gun is
    // driven so that a triad passes as much light as no mask would.
    mask.resize(static_cast<std::size_t>(outW) * 3);
    const float gain = 3.0f / (3.0f - 2.0f * kMaskDepth);
    for (int x = 0; x < outW; ++x)
        for (int c = 0; c < 3; ++c)
            mask[static_cast<std::size_t>(x) * 3 + c] = gain * (x % 3 == c ? 1.0f : 1 - kMaskDepth);

    auto falloff = [&](int n, int length) {
        const float u = 2.0f * (n + 0.5f) / length - 1.0f;
        return options.vignette ? 1.0f - kVignette * u * u * u * u : 1.0f;
    };
    for (int x = 0; x < outW; ++x)
        vignetteColumn.push_back(falloff(x, outW));
    for (int y = 0; y < outH; ++y)
        vignetteRow.push_back(falloff(y, outH));
}

// Each line's three beams along the output's columns, as levels of the profile table; and the
// light the glass scatters, along the same columns.
void CrtTube::lightLines(std::span<const uint8_t> sourceRgb)
{
    const std::size_t n = static_cast<std::size_t>(srcW) * srcH * 3;
    linear.resize(n);
    for (std::size_t i = 0; i < n && i < sourceRgb.size(); ++i)
        linear[i] = decode[sourceRgb[i]];
    levels.resize(static_cast<std::size_t>(srcH) * outW * 3);
    for (int j = 0; j < srcH; ++j) {
        const float* line = linear.data() + static_cast<std::size_t>(j) * srcW * 3;
        uint16_t* out = levels.data() + static_cast<std::size_t>(j) * outW * 3;
        for (int x = 0; x < outW; ++x) {
            const Tap& t = beamTaps[x];
            for (int c = 0; c < 3; ++c) {
                const float v =
                    line[t.a * 3 + c] + (line[t.b * 3 + c] - line[t.a * 3 + c]) * t.weight;
                *out++ = static_cast<uint16_t>(v * (kLevels - 1) + 0.5f);
            }
        }
    }
    glowLines();
}

// Halation: the source at half its size (each 2x2 block's mean: the glow is far wider than a
// pixel), blurred (a Gaussian, one direction then the other), then along the output's columns.
void CrtTube::glowLines()
{
    const int w = glowW, h = glowH;
    const float spread = kGlowSpread / 2;
    const int radius = static_cast<int>(std::ceil(3 * spread));
    std::vector<float> kernel(2 * radius + 1);
    float sum = 0;
    for (int k = -radius; k <= radius; ++k)
        sum += kernel[k + radius] = std::exp(-k * k / (2 * spread * spread));
    for (float& k : kernel)
        k /= sum;
    const std::size_t n = static_cast<std::size_t>(w) * h * 3;
    glowSource.assign(n, 0.0f);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                float block = 0;
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx) {
                        const int sx = std::min(2 * x + dx, srcW - 1);
                        const int sy = std::min(2 * y + dy, srcH - 1);
                        block += linear[(static_cast<std::size_t>(sy) * srcW + sx) * 3 + c];
                    }
                glowSource[(static_cast<std::size_t>(y) * w + x) * 3 + c] = block / 4;
            }
    glowTemp.assign(n, 0.0f);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int k = -radius; k <= radius; ++k) {
                const int xs = std::clamp(x + k, 0, w - 1);
                const float weight = kernel[k + radius];
                for (int c = 0; c < 3; ++c)
                    glowTemp[(static_cast<std::size_t>(y) * w + x) * 3 + c] +=
                        weight * glowSource[(static_cast<std::size_t>(y) * w + xs) * 3 + c];
            }
    glowSource.assign(n, 0.0f);
    for (int y = 0; y < h; ++y)
        for (int k = -radius; k <= radius; ++k) {
            const int ys = std::clamp(y + k, 0, h - 1);
            const float weight = kernel[k + radius];
            const float* from = glowTemp.data() + static_cast<std::size_t>(ys) * w * 3;
            float* to = glowSource.data() + static_cast<std::size_t>(y) * w * 3;
            for (int i = 0; i < w * 3; ++i)
                to[i] += weight * from[i];
        }
    glow.resize(static_cast<std::size_t>(h) * outW * 3);
    for (int j = 0; j < h; ++j) {
        const float* line = glowSource.data() + static_cast<std::size_t>(j) * w * 3;
        float* out = glow.data() + static_cast<std::size_t>(j) * outW * 3;
        for (int x = 0; x < outW; ++x) {
            const Tap& t = glowTaps[x];
            for (int c = 0; c < 3; ++c)
                *out++ = line[t.a * 3 + c] + (line[t.b * 3 + c] - line[t.a * 3 + c]) * t.weight;
        }
    }
}

void CrtTube::render(std::span<const uint8_t> sourceRgb, std::vector<uint8_t>& rgb)
{
    lightLines(sourceRgb);
    std::vector<uint8_t>& target = options.curvature ? flat : rgb;
    target.resize(static_cast<std::size_t>(outW) * outH * 3);
    darkLine.assign(static_cast<std::size_t>(outW) * 3, 0);
    const float top = static_cast<float>(kEncodeLevels - 1);
    for (int y = 0; y < outH; ++y) {
        // Where the row lies between the lines, in pitches. Three lines light it: the two it
        // lies between and the nearer of the next two; the farther ones, 1.5 pitches or more
        // away, give it less than a thousandth of their light.
        const float v = (y + 0.5f) / pitch - 0.5f;
        const int above = static_cast<int>(std::floor(v));
        const int third = v - above < 0.5f ? above - 1 : above + 2;
        const float* spot[3];
        const uint16_t* line[3];
        int n = 0;
        for (int j : {above, above + 1, third}) {
            const int step = static_cast<int>(std::lround(std::abs(v - j) * kDistanceSteps));
            const bool lit = j >= 0 && j < srcH && step <= kReach * kDistanceSteps;
            spot[n] = profile.data() + static_cast<std::size_t>(lit ? step : 0) * kLevels;
            line[n] =
                lit ? levels.data() + static_cast<std::size_t>(j) * outW * 3 : darkLine.data();
            ++n;
        }
        // The glow, between the half-size lines.
        const float g = (y + 0.5f) * glowH / outH - 0.5f;
        const int gAbove = static_cast<int>(std::floor(g));
        const int g0 = std::clamp(gAbove, 0, glowH - 1), g1 = std::clamp(gAbove + 1, 0, glowH - 1);
        const float gf = g - static_cast<float>(gAbove);
        const float* glow0 = glow.data() + static_cast<std::size_t>(g0) * outW * 3;
        const float* glow1 = glow.data() + static_cast<std::size_t>(g1) * outW * 3;
        uint8_t* out = target.data() + static_cast<std::size_t>(y) * outW * 3;
        const float rowFade = vignetteRow[y];
        for (int x = 0; x < outW; ++x) {
            const float fade = rowFade * vignetteColumn[x];
            for (int c = 0; c < 3; ++c) {
                const int i = x * 3 + c;
                const float beams = spot[0][line[0][i]] + spot[1][line[1][i]] + spot[2][line[2][i]];
                const float scattered = glow0[i] + (glow1[i] - glow0[i]) * gf;
                const float light =
                    ((1 - kHalation) * beams * mask[i] + kHalation * scattered) * fade;
                out[i] = encode[static_cast<int>(std::min(light, 1.0f) * top + 0.5f)];
            }
        }
    }
    if (options.curvature)
        bend(rgb);
}

// The bulging face: each output pixel shows the flat picture a little farther from the middle
// the farther it is from it (bilinear); what falls outside the picture is the tube's black rim.
void CrtTube::bend(std::vector<uint8_t>& rgb)
{
    rgb.assign(flat.size(), 0);
    for (int y = 0; y < outH; ++y) {
        const float v = 2.0f * (y + 0.5f) / outH - 1.0f;
        for (int x = 0; x < outW; ++x) {
            const float u = 2.0f * (x + 0.5f) / outW - 1.0f;
            const float grow = 1 + kBulge * (u * u + v * v);
            const float sx = (u * grow + 1) * 0.5f * outW - 0.5f;
            const float sy = (v * grow + 1) * 0.5f * outH - 0.5f;
            if (sx < 0 || sy < 0 || sx > outW - 1 || sy > outH - 1)
                continue;
            const int x0 = static_cast<int>(sx), y0 = static_cast<int>(sy);
            const int x1 = std::min(x0 + 1, outW - 1), y1 = std::min(y0 + 1, outH - 1);
            const float fx = sx - x0, fy = sy - y0;
            for (int c = 0; c < 3; ++c) {
                auto at = [&](int px, int py) {
                    return static_cast<float>(
                        flat[(static_cast<std::size_t>(py) * outW + px) * 3 + c]);
                };
                const float top = at(x0, y0) + (at(x1, y0) - at(x0, y0)) * fx;
                const float bottom = at(x0, y1) + (at(x1, y1) - at(x0, y1)) * fx;
                rgb[(static_cast<std::size_t>(y) * outW + x) * 3 + c] =
                    static_cast<uint8_t>(top + (bottom - top) * fy + 0.5f);
            }
        }
    }
}

} // namespace show::picture
