// The beams: each row lit by the two lines it lies between and the nearer of the next two, a
// Gaussian spot whose width follows the line's level; the grille; the glow; encoded at the end.
uniform sampler2D source;
uniform sampler2D glow;
uniform ivec2 sourceSize;
uniform ivec2 glowSize;
uniform ivec2 outSize;
const float focus = 2.0;
const float spotDark = 0.16;
const float spotBright = 0.42;
const float maskDepth = 0.2;
const float halation = 0.06;
float spot(float level, float d) {
    float sigma = spotDark + (spotBright - spotDark) * level;
    return level * exp(-d * d / (2.0 * sigma * sigma)) / (sigma * 2.5066282746);
}
vec3 srgb(vec3 v) {
    return mix(v * 12.92, 1.055 * pow(max(v, vec3(1e-9)), vec3(1.0 / 2.4)) - 0.055,
        step(vec3(0.0031308), v));
}
void main() {
    int x = int(gl_FragCoord.x);
    int y = outSize.y - 1 - int(gl_FragCoord.y);
    float s = (float(x) + 0.5) * float(sourceSize.x) / float(outSize.x) - 0.5;
    int i = int(floor(s));
    float f = s - float(i);
    int a = clamp(i, 0, sourceSize.x - 1), b = clamp(i + 1, 0, sourceSize.x - 1);
    float w = clamp((f - 0.5) * focus + 0.5, 0.0, 1.0);
    float pitch = float(outSize.y) / float(sourceSize.y);
    float v = (float(y) + 0.5) / pitch - 0.5;
    int above = int(floor(v));
    int lines[3] = int[3](above, above + 1, v - float(above) < 0.5 ? above - 1 : above + 2);
    vec3 beams = vec3(0.0);
    for (int n = 0; n < 3; ++n) {
        int j = lines[n];
        int distance = int(floor(abs(v - float(j)) * 64.0 + 0.5));
        if (j < 0 || j >= sourceSize.y || distance > 128) continue;
        vec3 la = toLinear8(texelFetch(source, ivec2(a, j), 0).rgb);
        vec3 lb = toLinear8(texelFetch(source, ivec2(b, j), 0).rgb);
        vec3 level = floor((la + (lb - la) * w) * 1023.0 + 0.5) / 1023.0;
        float d = float(distance) / 64.0;
        beams += vec3(spot(level.r, d), spot(level.g, d), spot(level.b, d));
    }
    vec3 mask = vec3(1.0 - maskDepth);
    mask[x % 3] = 1.0;
    mask *= 3.0 / (3.0 - 2.0 * maskDepth);
    float gx = (float(x) + 0.5) * float(glowSize.x) / float(outSize.x) - 0.5;
    int gi = int(floor(gx));
    int ga = clamp(gi, 0, glowSize.x - 1), gb = clamp(gi + 1, 0, glowSize.x - 1);
    float gw = gx - float(gi);
    float gy = (float(y) + 0.5) * float(glowSize.y) / float(outSize.y) - 0.5;
    int gAbove = int(floor(gy));
    int g0 = clamp(gAbove, 0, glowSize.y - 1), g1 = clamp(gAbove + 1, 0, glowSize.y - 1);
    float gf = gy - float(gAbove);
    vec3 upper = texelFetch(glow, ivec2(ga, g0), 0).rgb;
    upper += (texelFetch(glow, ivec2(gb, g0), 0).rgb - upper) * gw;
    vec3 lower = texelFetch(glow, ivec2(ga, g1), 0).rgb;
    lower += (texelFetch(glow, ivec2(gb, g1), 0).rgb - lower) * gw;
    vec3 light = (1.0 - halation) * beams * mask + halation * (upper + (lower - upper) * gf);
    light = floor(min(light, vec3(1.0)) * 4095.0 + 0.5) / 4095.0;
    colour = vec4(floor(255.0 * srgb(light) + 0.5) / 255.0, 1.0);
}
