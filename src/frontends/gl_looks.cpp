/*
 * Draws the 320x240 picture with GLSL shaders in a GL context of its own and hands the pixels back
 * in main memory. create() runs setUp() once for the context, the entry points, the programs, the
 * fixed-size textures and the blur kernel. render() then uploads the picture, runs one pass for
 * smooth or three for crt, and reads the result back. The object names in Gl mean something only
 * in that context, so GL calls are made while it is current, and the caller's own context is put
 * back when the work is done.
 */
#include "frontends/gl_looks.h"

#include "looks_glsl.h"

#include <SDL.h>
#include <SDL_opengl.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <stdexcept>

namespace show::frontends {

namespace {

constexpr int kSourceWidth = 320, kSourceHeight = 240;
// GL renderers that run on the CPU.
constexpr const char* kEmulated[] = {
    "llvmpipe", "softpipe", "swrast", "SwiftShader", "Software Rasterizer", "lavapipe"};
// Half the source size, rounded up: 160x120 here.
constexpr int kGlowWidth = (kSourceWidth + 1) / 2, kGlowHeight = (kSourceHeight + 1) / 2;

} // namespace

// The GL entry points the looks use, from SDL_GL_GetProcAddress (the program links no GL
// library of its own).
struct GlLooks::Gl {
// One list of result type, name without its gl prefix, and parameters. It is expanded twice, into
// the member pointers and into load(), so a new entry point needs one line here and the two cannot
// drift apart.
#define SHOW_GL_FUNCTIONS(X)                                                                       \
    X(void, ActiveTexture, GLenum)                                                                 \
    X(void, AttachShader, GLuint, GLuint)                                                          \
    X(void, BindFramebuffer, GLenum, GLuint)                                                       \
    X(void, BindTexture, GLenum, GLuint)                                                           \
    X(void, BindVertexArray, GLuint)                                                               \
    X(GLenum, CheckFramebufferStatus, GLenum)                                                      \
    X(void, CompileShader, GLuint)                                                                 \
    X(GLuint, CreateProgram)                                                                       \
    X(GLuint, CreateShader, GLenum)                                                                \
    X(void, DeleteFramebuffers, GLsizei, const GLuint*)                                            \
    X(void, DeleteProgram, GLuint)                                                                 \
    X(void, DeleteShader, GLuint)                                                                  \
    X(void, DeleteTextures, GLsizei, const GLuint*)                                                \
    X(void, DeleteVertexArrays, GLsizei, const GLuint*)                                            \
    X(void, DrawArrays, GLenum, GLint, GLsizei)                                                    \
    X(void, FramebufferTexture2D, GLenum, GLenum, GLenum, GLuint, GLint)                           \
    X(void, GenFramebuffers, GLsizei, GLuint*)                                                     \
    X(void, GenTextures, GLsizei, GLuint*)                                                         \
    X(void, GenVertexArrays, GLsizei, GLuint*)                                                     \
    X(GLenum, GetError)                                                                            \
    X(void, GetProgramInfoLog, GLuint, GLsizei, GLsizei*, GLchar*)                                 \
    X(void, GetProgramiv, GLuint, GLenum, GLint*)                                                  \
    X(void, GetShaderInfoLog, GLuint, GLsizei, GLsizei*, GLchar*)                                  \
    X(void, GetShaderiv, GLuint, GLenum, GLint*)                                                   \
    X(const GLubyte*, GetString, GLenum)                                                           \
    X(GLint, GetUniformLocation, GLuint, const GLchar*)                                            \
    X(void, LinkProgram, GLuint)                                                                   \
    X(void, PixelStorei, GLenum, GLint)                                                            \
    X(void, ReadPixels, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*)                     \
    X(void, ShaderSource, GLuint, GLsizei, const GLchar* const*, const GLint*)                     \
    X(void, TexImage2D, GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum,             \
      const void*)                                                                                 \
    X(void, TexParameteri, GLenum, GLenum, GLint)                                                  \
    X(void, TexSubImage2D, GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum,          \
      const void*)                                                                                 \
    X(void, Uniform1fv, GLint, GLsizei, const GLfloat*)                                            \
    X(void, Uniform1i, GLint, GLint)                                                               \
    X(void, Uniform2i, GLint, GLint, GLint)                                                        \
    X(void, UseProgram, GLuint)                                                                    \
    X(void, Viewport, GLint, GLint, GLsizei, GLsizei)
// APIENTRY carries the platform's calling convention for GL, which differs from the default on
// 32-bit Windows.
#define SHOW_GL_MEMBER(result, name, ...) result(APIENTRY* name)(__VA_ARGS__) = nullptr;
    SHOW_GL_FUNCTIONS(SHOW_GL_MEMBER)
#undef SHOW_GL_MEMBER

    bool es = false;
    // GL object names, where 0 stands for not made yet.
    GLuint smooth = 0, glowRows = 0, glowColumns = 0, crt = 0;
    GLuint source = 0, rowsTexture = 0, glowTexture = 0, outTexture = 0;
    GLuint rowsTarget = 0, glowTarget = 0, outTarget = 0;
    GLuint vertexArray = 0;
    // The size outTexture was made for; 0x0 before the first render(), which no accepted size
    // equals, so the first call makes it.
    int outWidth = 0, outHeight = 0;
    float kernel[9] = {};
    // Both buffers are kept between calls so that a picture of the same size needs no new
    // allocation.
    std::vector<uint32_t> rgba;
    std::vector<uint8_t> upload;

    // Every entry point, or the name of the first that is missing.
    const char* load()
    {
#define SHOW_GL_LOAD(result, name, ...)                                                            \
    name = reinterpret_cast<decltype(name)>(SDL_GL_GetProcAddress("gl" #name));                    \
    if (!name)                                                                                     \
        return "gl" #name;
        // The addresses are asked for while the new context is current, as some platforms give out
        // addresses per context. The expansion returns from load() at the first null one.
        SHOW_GL_FUNCTIONS(SHOW_GL_LOAD)
#undef SHOW_GL_LOAD
        return nullptr;
    }

    // The shaders (looks_glsl.h, made from src/picture/glsl/) come without their #version line:
    // 330 core or 300 es, as the context is.
    GLuint program(const char* fragment)
    {
        // The same shader bodies serve both kinds of context; only this line differs, and es has
        // to be set before the first program is built.
        const char* version = es ? "#version 300 es\n" : "#version 330 core\n";
        auto compile = [&](GLenum type, std::initializer_list<const char*> parts) {
            const GLuint shader = CreateShader(type);
            // GLSL wants #version ahead of everything else, so it goes first and the parts follow
            // in order. The null lengths in ShaderSource mean that each text ends at its zero
            // byte.
            std::vector<const GLchar*> texts{version};
            texts.insert(texts.end(), parts);
            ShaderSource(shader, static_cast<GLsizei>(texts.size()), texts.data(), nullptr);
            CompileShader(shader);
            GLint ok = 0;
            GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
            if (!ok) {
                char log[1024] = {};
                GetShaderInfoLog(shader, sizeof log, nullptr, log);
                throw std::runtime_error(std::string("a shader does not compile: ") + log);
            }
            return shader;
        };
        const GLuint vertex = compile(GL_VERTEX_SHADER, {glsl::vertex});
        // The common text comes before the fragment's own, so that its declarations are known
        // there.
        const GLuint pixels = compile(GL_FRAGMENT_SHADER, {glsl::common, fragment});
        const GLuint linked = CreateProgram();
        AttachShader(linked, vertex);
        AttachShader(linked, pixels);
        LinkProgram(linked);
        // An attached shader is only marked for deletion here: it lives on until the program that
        // holds it is deleted, so no shader names need to be kept.
        DeleteShader(vertex);
        DeleteShader(pixels);
        GLint ok = 0;
        GetProgramiv(linked, GL_LINK_STATUS, &ok);
        if (!ok) {
            char log[1024] = {};
            GetProgramInfoLog(linked, sizeof log, nullptr, log);
            throw std::runtime_error(std::string("a program does not link: ") + log);
        }
        return linked;
    }

    // Makes a texture with storage but no contents, and leaves it bound. The type must be one that
    // GL allows with the internal format even though no data is passed: bytes for GL_RGBA8, floats
    // for GL_RGBA16F.
    GLuint texture(GLint format, int width, int height, GLenum type)
    {
        GLuint made = 0;
        GenTextures(1, &made);
        BindTexture(GL_TEXTURE_2D, made);
        TexImage2D(GL_TEXTURE_2D, 0, format, width, height, 0, GL_RGBA, type, nullptr);
        // The default minifying filter expects mipmaps; with level 0 alone the texture would count
        // as incomplete and not sample properly.
        for (GLenum name : {GL_TEXTURE_MIN_FILTER, GL_TEXTURE_MAG_FILTER})
            TexParameteri(GL_TEXTURE_2D, name, GL_NEAREST);
        for (GLenum name : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T})
            TexParameteri(GL_TEXTURE_2D, name, GL_CLAMP_TO_EDGE);
        return made;
    }

    // Makes a framebuffer that draws into the given texture, and leaves it bound. ES 3.0 does not
    // promise that half-float textures can be drawn to, so the status check is what turns down a
    // system that cannot do it.
    GLuint target(GLuint onto)
    {
        GLuint made = 0;
        GenFramebuffers(1, &made);
        BindFramebuffer(GL_FRAMEBUFFER, made);
        FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, onto, 0);
        if (CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
            throw std::runtime_error("no framebuffer of that format");
        return made;
    }

    // A sampler's name in the shader and the texture it reads; its place in the list gives the
    // texture unit.
    struct Textures {
        const char* name;
        GLuint texture;
    };
    struct Ints {
        const char* name;
        // The sign of y picks the uniform's type, so a pair cannot have a negative second value:
        // {"multiple", 3, -1} is sent as the single int 3.
        int x, y; // y < 0: a single int
    };
    // Draws once over the whole framebuffer with one program. It sets the program, target,
    // viewport, textures and uniforms itself, so nothing of these carries over from an earlier
    // pass; the vertex array must already be bound. The framebuffer stays bound afterwards, which
    // render() relies on to read the last one back.
    void pass(GLuint program, GLuint framebuffer, int width, int height,
              std::initializer_list<Textures> textures, std::initializer_list<Ints> ints,
              bool withKernel)
    {
        UseProgram(program);
        BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        Viewport(0, 0, width, height);
        int unit = 0;
        for (const Textures& t : textures) {
            ActiveTexture(GL_TEXTURE0 + unit);
            BindTexture(GL_TEXTURE_2D, t.texture);
            // A name the shader does not use has location -1, and GL ignores a value set there
            // without an error, so a misspelt name goes unnoticed.
            Uniform1i(GetUniformLocation(program, t.name), unit++);
        }
        for (const Ints& i : ints) {
            if (i.y < 0)
                Uniform1i(GetUniformLocation(program, i.name), i.x);
            else
                Uniform2i(GetUniformLocation(program, i.name), i.x, i.y);
        }
        if (withKernel)
            Uniform1fv(GetUniformLocation(program, "kernel"), 9, kernel);
        // Three vertices with no vertex buffer: the vertex shader has to work out the positions by
        // itself.
        DrawArrays(GL_TRIANGLES, 0, 3);
    }
};

std::unique_ptr<GlLooks> GlLooks::create(bool software, std::string& why)
{
    // The constructor is private, so std::make_unique could not call it.
    std::unique_ptr<GlLooks> looks(new GlLooks);
    if (!looks->setUp(software, why))
        return nullptr;
    return looks;
}

bool GlLooks::setUp(bool software, std::string& why)
{
    // Noted before anything else, because creating a context also makes it current in place of the
    // caller's.
    SDL_Window* const window = SDL_GL_GetCurrentWindow();
    const SDL_GLContext current = SDL_GL_GetCurrentContext();
    // Nothing is shown in this window. It only gives the context something to be current on, as
    // the drawing goes to framebuffer objects, so one pixel is enough.
    hidden = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!hidden) {
        why = SDL_GetError();
        return false;
    }
    gl = std::make_unique<Gl>();
    // OpenGL 3.3 core, else OpenGL ES 3.0; the attributes back to SDL's defaults after.
    for (bool es : {false, true}) {
        // Each try starts from the defaults, so that neither settings made elsewhere nor those of
        // the first try mix into this one.
        SDL_GL_ResetAttributes();
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK,
                            es ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, es ? 0 : 3);
        context = SDL_GL_CreateContext(static_cast<SDL_Window*>(hidden));
        if (context) {
            gl->es = es;
            break;
        }
    }
    SDL_GL_ResetAttributes();
    // Becomes true only at the end of the set-up below; a missing context, a missing entry point
    // or an exception leaves it false with the reason in why.
    bool ready = false;
    if (!context) {
        why = SDL_GetError();
    } else if (const char* missing = gl->load()) {
        why = std::string("no ") + missing;
    } else {
        try {
            gl->smooth = gl->program(glsl::smooth);
            gl->glowRows = gl->program(glsl::glow_rows);
            gl->glowColumns = gl->program(glsl::glow_columns);
            gl->crt = gl->program(glsl::crt);
            gl->source = gl->texture(GL_RGBA8, kSourceWidth, kSourceHeight, GL_UNSIGNED_BYTE);
            // Half floats keep the fractions between the blur passes that 8-bit channels would
            // round away.
            gl->rowsTexture = gl->texture(GL_RGBA16F, kGlowWidth, kGlowHeight, GL_FLOAT);
            gl->glowTexture = gl->texture(GL_RGBA16F, kGlowWidth, kGlowHeight, GL_FLOAT);
            gl->rowsTarget = gl->target(gl->rowsTexture);
            gl->glowTarget = gl->target(gl->glowTexture);
            // A core profile draws nothing without a vertex array bound, even one with no
            // attributes.
            gl->GenVertexArrays(1, &gl->vertexArray);
            // Gaussian weights for the offsets -4 to 4 with a spread of 1.25. The exponent is -k*k
            // / 3.125, so offset 0 gives 1, offset 1 about 0.726 and offset 4 about 0.006. The sum
            // is about 3.13, and dividing by it brings the middle weight to about 0.319 and the
            // total to 1, so the weights by themselves neither brighten nor darken.
            const float spread = 2.5f / 2;
            float sum = 0;
            for (int k = -4; k <= 4; ++k)
                sum += gl->kernel[k + 4] = std::exp(-k * k / (2 * spread * spread));
            for (float& k : gl->kernel)
                k /= sum;
            const auto text = [&](GLenum name) {
                const GLubyte* s = gl->GetString(name);
                // GetString returns null on an error, and a std::string cannot be made from that.
                return s ? std::string(reinterpret_cast<const char*>(s)) : std::string("?");
            };
            described = text(GL_VERSION) + ", " + text(GL_RENDERER);
            const std::string renderer = text(GL_RENDERER);
            const bool emulated =
                std::any_of(std::begin(kEmulated), std::end(kEmulated), [&](const char* name) {
                    // A part of the name is enough, since drivers add versions and other details
                    // to it. The match is case-sensitive.
                    return renderer.find(name) != std::string::npos;
                });
            // GL keeps an error until it is asked for, so this one check covers the calls made
            // above.
            ready = gl->GetError() == GL_NO_ERROR && (software || !emulated);
            if (emulated && !software)
                why = described + " runs on the CPU; --gl any takes it";
            else if (!ready)
                why = "a GL error as the looks were set up";
        } catch (const std::exception& e) {
            why = e.what();
        }
    }
    // Reached whether the set-up worked or not, so the caller's renderer finds its own context
    // current again.
    SDL_GL_MakeCurrent(window, current);
    return ready;
}

GlLooks::~GlLooks()
{
    if (context && gl && gl->DeleteProgram) {
        SDL_Window* const window = SDL_GL_GetCurrentWindow();
        const SDL_GLContext current = SDL_GL_GetCurrentContext();
        // Names are looked up in the current context: deleting them under the caller's could
        // remove objects of its own that have the same numbers.
        SDL_GL_MakeCurrent(static_cast<SDL_Window*>(hidden), context);
        for (GLuint p : {gl->smooth, gl->glowRows, gl->glowColumns, gl->crt})
            if (p)
                gl->DeleteProgram(p);
        // GL skips names that are 0, such as outTexture when render() never got as far as making
        // it.
        const GLuint textures[] = {gl->source, gl->rowsTexture, gl->glowTexture, gl->outTexture};
        gl->DeleteTextures(4, textures);
        const GLuint targets[] = {gl->rowsTarget, gl->glowTarget, gl->outTarget};
        gl->DeleteFramebuffers(3, targets);
        gl->DeleteVertexArrays(1, &gl->vertexArray);
        SDL_GL_MakeCurrent(window, current);
    }
    if (context)
        SDL_GL_DeleteContext(context);
    if (hidden)
        SDL_DestroyWindow(static_cast<SDL_Window*>(hidden));
}

// Returns true with rgb filled, or false with rgb as it was, so that the caller can draw the same
// picture on the CPU instead.
bool GlLooks::render(picture::Look drawn, picture::Size out, std::span<const uint32_t> argb,
                     std::vector<uint8_t>& rgb)
{
    // A whole reduction divides both sides by the same whole number. 160x120 gives 2 and 2, and
    // 320x240 itself gives 1 and 1, so smooth leaves both to the CPU; 160x240 gives 2 and 1 and is
    // drawn here.
    const bool wholeReduction = kSourceWidth % out.width == 0 && kSourceHeight % out.height == 0 &&
                                kSourceWidth / out.width == kSourceHeight / out.height;
    if (drawn == picture::Look::Sharp || (drawn == picture::Look::Smooth && wholeReduction) ||
        argb.size() < static_cast<std::size_t>(kSourceWidth) * kSourceHeight || out.width < 1 ||
        out.height < 1)
        return false;
    SDL_Window* const window = SDL_GL_GetCurrentWindow();
    const SDL_GLContext current = SDL_GL_GetCurrentContext();
    if (SDL_GL_MakeCurrent(static_cast<SDL_Window*>(hidden), context) != 0)
        return false;
    Gl& g = *gl;
    // The output texture and its framebuffer last from picture to picture and are remade only when
    // the size changes. The framebuffer refers to the texture, so the two are always replaced
    // together.
    if (g.outWidth != out.width || g.outHeight != out.height) {
        if (g.outTarget)
            g.DeleteFramebuffers(1, &g.outTarget);
        if (g.outTexture)
            g.DeleteTextures(1, &g.outTexture);
        g.outTexture = g.texture(GL_RGBA8, out.width, out.height, GL_UNSIGNED_BYTE);
        g.outTarget = g.target(g.outTexture);
        g.outWidth = out.width;
        g.outHeight = out.height;
    }
    // 0xAARRGGBB to R, G, B, A bytes.
    g.upload.resize(static_cast<std::size_t>(kSourceWidth) * kSourceHeight * 4);
    // The casts keep the low byte of each shift: 0xFF112233 becomes the bytes 11 22 33 FF. Alpha
    // is set to FF whatever the source holds.
    for (std::size_t i = 0; i < g.upload.size() / 4; ++i) {
        g.upload[4 * i] = static_cast<uint8_t>(argb[i] >> 16);
        g.upload[4 * i + 1] = static_cast<uint8_t>(argb[i] >> 8);
        g.upload[4 * i + 2] = static_cast<uint8_t>(argb[i]);
        g.upload[4 * i + 3] = 0xFF;
    }
    g.BindVertexArray(g.vertexArray);
    // This binds on whichever texture unit was used last, which does no harm as pass() binds each
    // texture it samples afresh.
    g.BindTexture(GL_TEXTURE_2D, g.source);
    g.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    g.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kSourceWidth, kSourceHeight, GL_RGBA, GL_UNSIGNED_BYTE,
                    g.upload.data());
    if (drawn == picture::Look::Smooth) {
        // The larger of the two scales, each rounded up and at least 1. 800x600 gives 1119 / 320 =
        // 3 and 839 / 240 = 3, so 3; 320x241 gives 1 and 2, so 2.
        const int multiple = std::max({1, (out.width + kSourceWidth - 1) / kSourceWidth,
                                       (out.height + kSourceHeight - 1) / kSourceHeight});
        g.pass(g.smooth, g.outTarget, out.width, out.height, {{"source", g.source}},
               {{"sourceSize", kSourceWidth, kSourceHeight},
                {"outSize", out.width, out.height},
                {"multiple", multiple, -1}},
               false);
    } else {
        // The order is fixed: the second pass reads the rows the first one wrote, and the third
        // reads the finished glow along with the source. The first two work at the glow's size,
        // and only the last at the output's.
        g.pass(g.glowRows, g.rowsTarget, kGlowWidth, kGlowHeight, {{"source", g.source}},
               {{"sourceSize", kSourceWidth, kSourceHeight}, {"glowSize", kGlowWidth, kGlowHeight}},
               true);
        g.pass(g.glowColumns, g.glowTarget, kGlowWidth, kGlowHeight, {{"rows", g.rowsTexture}},
               {{"glowSize", kGlowWidth, kGlowHeight}}, true);
        g.pass(g.crt, g.outTarget, out.width, out.height,
               {{"source", g.source}, {"glow", g.glowTexture}},
               {{"sourceSize", kSourceWidth, kSourceHeight},
                {"glowSize", kGlowWidth, kGlowHeight},
                {"outSize", out.width, out.height}},
               false);
    }
    // The shaders draw the picture's top row at the framebuffer's top: read back bottom up.
    g.rgba.resize(static_cast<std::size_t>(out.width) * out.height);
    g.PixelStorei(GL_PACK_ALIGNMENT, 4);
    // Reads from the output framebuffer, which the last pass left bound. This waits until the GPU
    // has finished drawing.
    g.ReadPixels(0, 0, out.width, out.height, GL_RGBA, GL_UNSIGNED_BYTE, g.rgba.data());
    // Asked before the switch back, as errors belong to the context they arose in.
    const bool ok = g.GetError() == GL_NO_ERROR;
    g.BindFramebuffer(GL_FRAMEBUFFER, 0);
    SDL_GL_MakeCurrent(window, current);
    if (!ok)
        return false;
    rgb.resize(static_cast<std::size_t>(out.width) * out.height * 3);
    for (int y = 0; y < out.height; ++y) {
        // GL hands over the bottom row first, so with 480 rows the picture's row 0 comes from row
        // 479. Going through bytes keeps the order R, G, B, A whatever the machine's byte order.
        const auto* from = reinterpret_cast<const uint8_t*>(
            &g.rgba[static_cast<std::size_t>(out.height - 1 - y) * out.width]);
        uint8_t* to = &rgb[static_cast<std::size_t>(y) * out.width * 3];
        for (int x = 0; x < out.width; ++x)
            std::copy_n(from + 4 * x, 3, to + 3 * x);
    }
    return true;
}

} // namespace show::frontends
