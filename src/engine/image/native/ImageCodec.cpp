// Image: PNG through libpng's simplified reader and writer.
#include "engine/image/Image.h"

#include <png.h>

#include <cstring>

namespace engine {

namespace {

// Second half of both decoders: expects an img whose begin-read call has succeeded, and releases
// it on its own failure paths.
bool finishRead(png_image& img, Image& out, std::string* error)
{
    // Begin-read filled in the file's own format; replacing it asks libpng to convert to RGBA
    // while reading.
    img.format = PNG_FORMAT_RGBA;
    const size_t w = img.width, h = img.height;
    // Checked before the buffer is allocated, so an oversized header costs no pixel memory. At the
    // limit a row is 16384 * 4 = 65536 bytes.
    if (w == 0 || h == 0 || w > 16384 || h > 16384) {
        if (error) *error = "picture size out of range";
        png_image_free(&img);
        return false;
    }
    std::vector<uint8_t> pixels(w * h * 4);
    // A positive row stride puts the top row first, as Image expects.
    if (!png_image_finish_read(&img, nullptr, pixels.data(), static_cast<png_int_32>(w * 4), nullptr)) {
        if (error) *error = img.message;
        png_image_free(&img);
        return false;
    }
    // `out` is written only after a full read, so a failed decode leaves the caller's picture as
    // it was.
    out.width = static_cast<int>(w);
    out.height = static_cast<int>(h);
    out.rgba = std::move(pixels);
    return true;
}

} // namespace

bool decodePngFile(const std::string& fullPath, Image& out, std::string* error)
{
    png_image img;
    // libpng wants the structure zeroed and its version set before the first call.
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, fullPath.c_str())) {
        if (error) *error = img.message;
        png_image_free(&img);
        return false;
    }
    return finishRead(img, out, error);
}

bool decodePngMemory(const unsigned char* data, size_t length, Image& out, std::string* error)
{
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    // The null test comes first, so libpng is not called without data; freeing the still zeroed
    // img is then harmless.
    if (!data || !png_image_begin_read_from_memory(&img, data, length)) {
        if (error) *error = data ? img.message : "no data";
        png_image_free(&img);
        return false;
    }
    return finishRead(img, out, error);
}

bool writePngFile(const std::string& fullPath, const Image& image, std::string* error)
{
    // libpng is given no buffer length, so the pixel vector is measured against the dimensions
    // first.
    if (image.empty() || image.rgba.size() < static_cast<size_t>(image.width) * image.height * 4) {
        if (error) *error = "empty picture";
        return false;
    }
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    img.width = static_cast<png_uint_32>(image.width);
    img.height = static_cast<png_uint_32>(image.height);
    img.format = PNG_FORMAT_RGBA;
    if (!png_image_write_to_file(&img, fullPath.c_str(), 0, image.rgba.data(), image.width * 4, nullptr)) {
        if (error) *error = img.message;
        png_image_free(&img);
        return false;
    }
    return true;
}

} // namespace engine
