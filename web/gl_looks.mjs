// gl_looks.mjs - the looks smooth and crt drawn with WebGL2, the same sums as the show's own
// picture stage (src/picture/) in the page's module, which stays the reference and the fallback.
// Owns: a WebGL2 context on a canvas of its own, the programs and textures of the looks, and
// the stage's decision of what a look draws at a size (crt from three times the picture, below
// that smooth; a whole multiple or a whole reduction is left to the module, which draws those
// exactly and cheaply). GlLooks.create returns null where no WebGL2 context (or no float
// render target for the glow) can be had, or only an emulated one unless asked for; draw returns false for what it leaves to the module.

const vertexShader = `#version 300 es
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}`;

const common = `#version 300 es
precision highp float;
precision highp int;
precision highp sampler2D;
out vec4 colour;
vec3 toLinear(vec3 c) {
    return mix(c / 12.92, pow((c + 0.055) / 1.055, vec3(2.4)), step(vec3(0.04045), c));
}
vec3 toLinear8(vec3 c) { return toLinear(floor(c * 255.0 + 0.5) / 255.0); }
`;

// Smooth: nearest neighbour to 'multiple' times the source, sampled linearly at the output's
// pixel centres, in 256ths as the stage mixes them (picture_stage.cpp, Stage::linear).
const smoothShader = `${common}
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
}`;

// The crt look's halation, as src/picture/crt.cpp makes it: the source in linear light at half
// its size (2x2 means), blurred by a Gaussian along the rows here and down the columns below.
const glowRowsShader = `${common}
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
}`;

const glowColumnsShader = `${common}
uniform sampler2D rows;
uniform ivec2 glowSize;
uniform float kernel[9];
void main() {
    ivec2 p = ivec2(gl_FragCoord.xy);
    vec3 sum = vec3(0.0);
    for (int k = -4; k <= 4; ++k)
        sum += kernel[k + 4] * texelFetch(rows, ivec2(p.x, clamp(p.y + k, 0, glowSize.y - 1)), 0).rgb;
    colour = vec4(sum, 1.0);
}`;

// The beams: each row lit by the two lines it lies between and the nearer of the next two, a
// Gaussian spot whose width follows the line's level; the grille; the glow; encoded at the end.
const crtShader = `${common}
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
}`;

const sourceWidth = 320;
const sourceHeight = 240;
const glowWidth = (sourceWidth + 1) >> 1;
const glowHeight = (sourceHeight + 1) >> 1;

// What the stage draws for a look at width x height: 'crt', 'smooth' (its linear step), or
// null where it draws a whole multiple or a whole reduction (picture_stage.cpp's Stage).
export function drawnStep(look, width, height) {
    const kx = Math.floor(width / sourceWidth), ky = Math.floor(height / sourceHeight);
    if (look === 'crt' && Math.min(kx, ky) >= 3) return 'crt';
    if (width % sourceWidth === 0 && height % sourceHeight === 0 && kx === ky && kx >= 1) return null;
    if (sourceWidth % width === 0 && sourceHeight % height === 0 &&
        sourceWidth / width === sourceHeight / height) return null;
    return 'smooth';
}

// The glow's Gaussian: sigma 1.25 glow pixels, radius 4, normalised (crt.cpp's glowLines).
function glowKernel() {
    const spread = 2.5 / 2;
    const kernel = [];
    for (let k = -4; k <= 4; k++) kernel.push(Math.exp(-k * k / (2 * spread * spread)));
    const sum = kernel.reduce((a, b) => a + b, 0);
    return new Float32Array(kernel.map((k) => k / sum));
}

export class GlLooks {
    // A WebGL2 context on canvas, or null where there is none to be had; with software false,
    // none where the browser would emulate the GPU on the CPU (its shaders cost more there
    // than the module's stage).
    static create(canvas, software = false) {
        const gl = canvas.getContext('webgl2', { alpha: false, antialias: false, depth: false,
            preserveDrawingBuffer: true, powerPreference: 'low-power',
            failIfMajorPerformanceCaveat: !software });
        if (!gl || !gl.getExtension('EXT_color_buffer_float')) return null;
        try {
            return new GlLooks(gl);
        } catch (error) {
            console.warn(`the looks drawn without WebGL2: ${error.message}`);
            return null;
        }
    }

    constructor(gl) {
        this.gl = gl;
        this.canvas = gl.canvas;
        this.programs = {
            smooth: this.program(smoothShader),
            glowRows: this.program(glowRowsShader),
            glowColumns: this.program(glowColumnsShader),
            crt: this.program(crtShader),
        };
        this.source = this.texture(gl.RGBA8, sourceWidth, sourceHeight);
        this.glowRows = this.texture(gl.RGBA16F, glowWidth, glowHeight);
        this.glow = this.texture(gl.RGBA16F, glowWidth, glowHeight);
        this.rowsTarget = this.target(this.glowRows);
        this.glowTarget = this.target(this.glow);
        this.kernel = glowKernel();
        gl.bindVertexArray(gl.createVertexArray());
    }

    program(fragment) {
        const gl = this.gl;
        const compile = (type, text) => {
            const shader = gl.createShader(type);
            gl.shaderSource(shader, text);
            gl.compileShader(shader);
            if (!gl.getShaderParameter(shader, gl.COMPILE_STATUS)) throw new Error(gl.getShaderInfoLog(shader));
            return shader;
        };
        const program = gl.createProgram();
        gl.attachShader(program, compile(gl.VERTEX_SHADER, vertexShader));
        gl.attachShader(program, compile(gl.FRAGMENT_SHADER, fragment));
        gl.linkProgram(program);
        if (!gl.getProgramParameter(program, gl.LINK_STATUS)) throw new Error(gl.getProgramInfoLog(program));
        return program;
    }

    texture(format, width, height) {
        const gl = this.gl;
        const texture = gl.createTexture();
        gl.bindTexture(gl.TEXTURE_2D, texture);
        gl.texStorage2D(gl.TEXTURE_2D, 1, format, width, height);
        for (const [name, value] of [[gl.TEXTURE_MIN_FILTER, gl.NEAREST], [gl.TEXTURE_MAG_FILTER, gl.NEAREST],
            [gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE], [gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE]])
            gl.texParameteri(gl.TEXTURE_2D, name, value);
        return texture;
    }

    target(texture) {
        const gl = this.gl;
        const framebuffer = gl.createFramebuffer();
        gl.bindFramebuffer(gl.FRAMEBUFFER, framebuffer);
        gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, texture, 0);
        if (gl.checkFramebufferStatus(gl.FRAMEBUFFER) !== gl.FRAMEBUFFER_COMPLETE)
            throw new Error('no float render target');
        gl.bindFramebuffer(gl.FRAMEBUFFER, null);
        return framebuffer;
    }

    // One pass of program into framebuffer (null: the canvas) at width x height, its textures
    // bound to units in order and its integer and float uniforms set.
    pass(program, framebuffer, width, height, textures, ints, floats = {}) {
        const gl = this.gl;
        gl.useProgram(program);
        gl.bindFramebuffer(gl.FRAMEBUFFER, framebuffer);
        gl.viewport(0, 0, width, height);
        Object.entries(textures).forEach(([name, texture], unit) => {
            gl.activeTexture(gl.TEXTURE0 + unit);
            gl.bindTexture(gl.TEXTURE_2D, texture);
            gl.uniform1i(gl.getUniformLocation(program, name), unit);
        });
        for (const [name, value] of Object.entries(ints)) {
            const where = gl.getUniformLocation(program, name);
            if (Array.isArray(value)) gl.uniform2i(where, value[0], value[1]);
            else gl.uniform1i(where, value);
        }
        for (const [name, value] of Object.entries(floats))
            gl.uniform1fv(gl.getUniformLocation(program, name), value);
        gl.drawArrays(gl.TRIANGLES, 0, 3);
    }

    // Draws image (the show's 320x240 picture, ImageData) in look at width x height on the
    // canvas; false (nothing drawn) where the module's stage is to draw it.
    draw(look, image, width, height) {
        const step = drawnStep(look, width, height);
        if (!step) return false;
        const gl = this.gl;
        if (gl.isContextLost()) return false;
        if (this.canvas.width !== width || this.canvas.height !== height) {
            this.canvas.width = width;
            this.canvas.height = height;
        }
        gl.bindTexture(gl.TEXTURE_2D, this.source);
        gl.pixelStorei(gl.UNPACK_ALIGNMENT, 1);
        gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, sourceWidth, sourceHeight, gl.RGBA, gl.UNSIGNED_BYTE, image.data);
        const sourceSize = [sourceWidth, sourceHeight], glowSize = [glowWidth, glowHeight];
        const outSize = [width, height];
        if (step === 'smooth') {
            const multiple = Math.max(1, Math.ceil(width / sourceWidth), Math.ceil(height / sourceHeight));
            this.pass(this.programs.smooth, null, width, height, { source: this.source },
                { sourceSize, outSize, multiple });
            return true;
        }
        this.pass(this.programs.glowRows, this.rowsTarget, glowWidth, glowHeight, { source: this.source },
            { sourceSize, glowSize }, { kernel: this.kernel });
        this.pass(this.programs.glowColumns, this.glowTarget, glowWidth, glowHeight, { rows: this.glowRows },
            { glowSize }, { kernel: this.kernel });
        this.pass(this.programs.crt, null, width, height, { source: this.source, glow: this.glow },
            { sourceSize, glowSize, outSize });
        return true;
    }
}
