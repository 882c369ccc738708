// The crt look's halation, as src/picture/crt.cpp makes it: the source in linear light at half
// its size (2x2 means), blurred by a Gaussian along the rows here and down the columns below.
uniform sampler2D source;
uniform ivec2 sourceSize;
uniform ivec2 glowSize;
uniform float kernel[9];
vec3 block(int x, int y) {
    vec3 sum = vec3(0.0);
    for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx)
            sum += toLinear8(texelFetch(source, ivec2(min(2 * x + dx, sourceSize.x - 1),
                min(2 * y + dy, sourceSize.y - 1)), 0).rgb);
    return sum / 4.0;
}
void main() {
    ivec2 p = ivec2(gl_FragCoord.xy);
    vec3 sum = vec3(0.0);
    for (int k = -4; k <= 4; ++k)
        sum += kernel[k + 4] * block(clamp(p.x + k, 0, glowSize.x - 1), p.y);
    colour = vec4(sum, 1.0);
}
