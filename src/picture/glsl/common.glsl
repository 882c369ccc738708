// What every fragment shader of the looks begins with: precision, its output, and the sRGB
// decoding of the source's 8-bit colours to linear light.
precision highp float;
precision highp int;
precision highp sampler2D;
out vec4 colour;
vec3 toLinear(vec3 c) {
    return mix(c / 12.92, pow((c + 0.055) / 1.055, vec3(2.4)), step(vec3(0.04045), c));
}
vec3 toLinear8(vec3 c) { return toLinear(floor(c * 255.0 + 0.5) / 255.0); }
