// The glow's second pass: the rows' blur carried down the columns (the same kernel).
uniform sampler2D rows;
uniform ivec2 glowSize;
uniform float kernel[9];
void main() {
    ivec2 p = ivec2(gl_FragCoord.xy);
    vec3 sum = vec3(0.0);
    for (int k = -4; k <= 4; ++k)
        sum += kernel[k + 4] * texelFetch(rows, ivec2(p.x, clamp(p.y + k, 0, glowSize.y - 1)), 0).rgb;
    colour = vec4(sum, 1.0);
}
