// gl_looks.mjs - the looks smooth and crt drawn with WebGL2, the same sums as the show's own
// picture stage (src/picture/) in the page's module, which stays the reference and the fallback.
// Owns: a WebGL2 context on a canvas of its own, the programs and textures of the looks, and
// the stage's decision of what a look draws at a size (crt from three times the picture, below
// that smooth; a whole multiple or a whole reduction is left to the module, which draws those
// exactly and cheaply). GlLooks.create returns null where no WebGL2 context (or no float
// render target for the glow) can be had, or only an emulated one unless asked for; draw
// returns false for what it leaves to the module.

import * as glsl from './looks-glsl.mjs';

// The shaders are the window's (src/picture/glsl/, made into looks-glsl.mjs by the build).
const version = '#version 300 es\n';
const vertexShader = version + glsl.vertex;
const fragment = (body) => version + glsl.common + body;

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
            smooth: this.program(fragment(glsl.smooth)),
            glowRows: this.program(fragment(glsl.glowRows)),
            glowColumns: this.program(fragment(glsl.glowColumns)),
            crt: this.program(fragment(glsl.crt)),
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
