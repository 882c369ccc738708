// Smooth: nearest neighbour to 'multiple' times the source, sampled linearly at the output's
// pixel centres, in 256ths as the stage mixes them (picture_stage.cpp, Stage::linear).
uniform sampler2D source;
uniform ivec2 sourceSize;
uniform ivec2 outSize;
uniform int multiple;
ivec3 tap(int position, int sourceLength, int outLength) {
    int upLength = sourceLength * multiple;
    float u = (float(position) + 0.5) * float(upLength) / float(outLength) - 0.5;
    int i = int(floor(u));
    float f = u - float(i);
    int a = clamp(i, 0, upLength - 1) / multiple;
    int b = clamp(i + 1, 0, upLength - 1) / multiple;
    return ivec3(a, b, a == b ? 0 : int(floor(f * 256.0 + 0.5)));
}
ivec3 at(int x, int y) {
    return ivec3(floor(texelFetch(source, ivec2(x, y), 0).rgb * 255.0 + 0.5));
}
void main() {
    int x = int(gl_FragCoord.x);
    int y = outSize.y - 1 - int(gl_FragCoord.y);
    ivec3 column = tap(x, sourceSize.x, outSize.x);
    ivec3 row = tap(y, sourceSize.y, outSize.y);
    ivec3 left = at(column.x, row.x) * (256 - row.z) + at(column.x, row.y) * row.z;
    ivec3 right = at(column.y, row.x) * (256 - row.z) + at(column.y, row.y) * row.z;
    ivec3 mixed = (left * (256 - column.z) + right * column.z + 32768) >> 16;
    colour = vec4(vec3(mixed) / 255.0, 1.0);
}
