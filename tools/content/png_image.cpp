/*
 * Turns a PngImage into a PNG file and back, with the whole encoded file held in memory in
 * between. writePng and readPng check their input, fill a heap PngContext and call encode or
 * decode, which drive libpng through callbacks that find the same context again. A libpng error
 * jumps back into encode or decode, which free libpng's structures and return false; the public
 * functions then throw with the text left in the context.
 */
#include "content/png_image.h"

#include <png.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>

namespace show::tools {

namespace {

// libpng reports errors by a long jump back to png_jmpbuf; everything that must survive the
// jump lives in this heap object, reached through a pointer that never changes.
struct PngContext {
    std::string error;
    std::vector<uint8_t> file;
    std::size_t readAt = 0;
    std::vector<uint8_t> out;
    PngImage image;
    // Point into image.pixels, so pixels must have its final size before these are filled.
    std::vector<png_bytep> rows;
    std::vector<png_color> colours;
    std::vector<png_text> texts;
    // Keys and values in turn. The entries of texts point into these strings, so all of them are
    // added before the first pointer is taken: a growing vector would move them.
    std::vector<std::string> textStrings;
};

void onError(png_structp png, png_const_charp message)
{
    // libpng requires an error handler not to return. The message is copied first because the jump
    // leaves this call for good.
    auto* context = static_cast<PngContext*>(png_get_error_ptr(png));
    context->error = message;
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

void readBytes(png_structp png, png_bytep data, png_size_t length)
{
    auto* context = static_cast<PngContext*>(png_get_io_ptr(png));
    if (context->readAt + length > context->file.size())
        png_error(png, "file ends early");
    std::memcpy(data, context->file.data() + context->readAt, length);
    context->readAt += length;
}

void writeBytes(png_structp png, png_bytep data, png_size_t length)
{
    auto* context = static_cast<PngContext*>(png_get_io_ptr(png));
    context->out.insert(context->out.end(), data, data + length);
}

void flushBytes(png_structp) {}

bool encode(PngContext* context)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, context, onError, onWarning);
    // A null png leaves info null too, so one test covers both failures.
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        context->error = "out of memory";
        return false;
    }
    // setjmp gives 0 at first and non-zero after an error. png and info are not changed after this
    // point, so both are still valid for the clean-up.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    const PngImage& image = context->image;
    png_set_write_fn(png, context, writeBytes, flushBytes);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
                 static_cast<png_uint_32>(image.height), 8,
                 image.indexed ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (image.indexed) {
        for (const auto& c : image.colourTable)
            context->colours.push_back({c[0], c[1], c[2]});
        png_set_PLTE(png, info, context->colours.data(), static_cast<int>(context->colours.size()));
    }
    for (const auto& [key, value] : image.text) {
        context->textStrings.push_back(key);
        context->textStrings.push_back(value);
    }
    for (std::size_t i = 0; i < context->textStrings.size(); i += 2) {
        png_text t{};
        t.compression = PNG_TEXT_COMPRESSION_NONE;
        t.key = context->textStrings[i].data();
        t.text = context->textStrings[i + 1].data();
        t.text_length = context->textStrings[i + 1].size();
        context->texts.push_back(t);
    }
    if (!context->texts.empty())
        png_set_text(png, info, context->texts.data(), static_cast<int>(context->texts.size()));
    const std::size_t stride = static_cast<std::size_t>(image.width) * (image.indexed ? 1 : 3);
    for (int y = 0; y < image.height; ++y)
        context->rows.push_back(const_cast<png_bytep>(image.pixels.data()) + stride * y);
    png_set_rows(png, info, context->rows.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool decode(PngContext* context)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, context, onError, onWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        context->error = "out of memory";
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, context, readBytes);
    // A width or height over 4096 is an error in png_read_info, before the pixel buffer is sized
    // from it.
    png_set_user_limits(png, 4096, 4096);
    png_read_info(png, info);
    PngImage& image = context->image;
    image.width = static_cast<int>(png_get_image_width(png, info));
    image.height = static_cast<int>(png_get_image_height(png, info));
    const int colourType = png_get_color_type(png, info);
    image.indexed = colourType == PNG_COLOR_TYPE_PALETTE;
    if (image.indexed) {
        png_colorp colours = nullptr;
        int count = 0;
        png_get_PLTE(png, info, &colours, &count);
        for (int i = 0; i < count; ++i)
            image.colourTable.push_back({colours[i].red, colours[i].green, colours[i].blue});
        // Gives 1, 2 and 4-bit indices a byte each, as pixels holds one index a byte.
        png_set_packing(png);
    } else {
        // These four bring grey, 16-bit and transparent pictures to three 8-bit values a pixel.
        // Expanding may add an alpha channel from a transparency chunk, which the alpha step
        // drops.
        png_set_expand(png);
        png_set_strip_16(png);
        png_set_strip_alpha(png);
        png_set_gray_to_rgb(png);
    }
    png_set_interlace_handling(png);
    // The row size below reflects the transforms only after this call, so they must all be chosen
    // before it.
    png_read_update_info(png, info);
    const std::size_t stride = png_get_rowbytes(png, info);
    const std::size_t expected = static_cast<std::size_t>(image.width) * (image.indexed ? 1 : 3);
    if (stride != expected)
        png_error(png, "unexpected pixel layout");
    image.pixels.resize(stride * static_cast<std::size_t>(image.height));
    for (int y = 0; y < image.height; ++y)
        context->rows.push_back(image.pixels.data() + stride * static_cast<std::size_t>(y));
    png_read_image(png, context->rows.data());
    png_read_end(png, info);
    png_textp texts = nullptr;
    int textCount = 0;
    png_get_text(png, info, &texts, &textCount);
    // A repeated key keeps its last value. The strings are copied, since libpng's own go with the
    // struct below.
    for (int i = 0; i < textCount; ++i)
        image.text[texts[i].key] = std::string(texts[i].text, texts[i].text_length);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

} // namespace

void writePng(const std::string& path, const PngImage& image)
{
    // encode takes row pointers from the size alone, so a short pixel buffer would be read past
    // its end. A 320 by 200 picture needs 64000 bytes indexed and 192000 as RGB.
    const std::size_t perPixel = image.indexed ? 1 : 3;
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != static_cast<std::size_t>(image.width) * image.height * perPixel)
        throw std::invalid_argument(path + ": pixels do not match the picture's size");
    auto context = std::make_unique<PngContext>();
    context->image = image;
    if (!encode(context.get()))
        throw std::runtime_error(path + ": " + context->error);
    // Opened only once encoding has succeeded, so a failed encode leaves an existing file as it
    // was.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(context->out.data()),
              static_cast<std::streamsize>(context->out.size()));
    if (!out)
        throw std::runtime_error(path + ": cannot write the file");
}

PngImage readPng(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error(path + ": cannot open the file");
    auto context = std::make_unique<PngContext>();
    context->file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // The size test comes first because the signature check reads eight bytes.
    if (context->file.size() < 8 || png_sig_cmp(context->file.data(), 0, 8) != 0)
        throw std::runtime_error(path + ": not a PNG file");
    if (!decode(context.get()))
        throw std::runtime_error(path + ": damaged PNG (" + context->error + ")");
    return std::move(context->image);
}

} // namespace show::tools
