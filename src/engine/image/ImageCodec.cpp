// Image: PNG through libpng's simplified reader and writer.
#include "engine/image/Image.h"

#include <png.h>

#include <cstdio>
#include <cstring>

namespace engine {

namespace {

// A picture of the game is far smaller: more pixels than this is no picture of the pack.
constexpr uint64_t kMaxPixels = 16384ull * 1024;
// Deflate packs at most 1032 bytes into one (runs of one byte); a picture whose rows need more
// than that from the data there is cannot be whole.
constexpr uint64_t kMaxDeflateRatio = 1032;

uint32_t be32(const unsigned char* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// Checks the header chunk (the first 33 bytes) against what the whole file can hold, before
// anything is allocated for its pixels. `fileBytes` is the size of the whole file.
bool checkHeader(const unsigned char* head, size_t headBytes, uint64_t fileBytes, std::string* error)
{
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (headBytes < 33 || std::memcmp(head, kSignature, 8) != 0 || std::memcmp(head + 12, "IHDR", 4) != 0) {
        if (error) *error = "not a PNG file";
        return false;
    }
    const uint64_t w = be32(head + 16), h = be32(head + 20);
    const int depth = head[24], colour = head[25], interlace = head[28];
    static const int kChannels[7] = {1, 0, 3, 1, 2, 0, 4};
    const int channels = colour <= 6 ? kChannels[colour] : 0;
    if (w == 0 || h == 0 || w > 16384 || h > 16384 || w * h > kMaxPixels || channels == 0) {
        if (error) *error = "picture size out of range";
        return false;
    }
    const uint64_t rowBytes = 1 + (w * channels * depth + 7) / 8;
    if (h * rowBytes > fileBytes * kMaxDeflateRatio) {
        if (error) *error = "picture size larger than its data can hold";
        return false;
    }
    // NOTE: libpng's simplified reader gives wrong pixels for Adam7-interlaced 16-bit pictures
    // (seen with RGBA); none is in the pack, and one is refused rather than shown wrong.
    if (depth == 16 && interlace != 0) {
        if (error) *error = "interlaced 16-bit PNG is not supported";
        return false;
    }
    return true;
}

bool finishRead(png_image& img, Image& out, std::string* error)
{
    img.format = PNG_FORMAT_RGBA;
    const size_t w = img.width, h = img.height;
    if (w == 0 || h == 0 || w > 16384 || h > 16384) {
        if (error) *error = "picture size out of range";
        png_image_free(&img);
        return false;
    }
    std::vector<uint8_t> pixels(w * h * 4);
    if (!png_image_finish_read(&img, nullptr, pixels.data(), static_cast<png_int_32>(w * 4), nullptr)) {
        if (error) *error = img.message;
        png_image_free(&img);
        return false;
    }
    out.width = static_cast<int>(w);
    out.height = static_cast<int>(h);
    out.rgba = std::move(pixels);
    return true;
}

} // namespace

bool decodePngFile(const std::string& fullPath, Image& out, std::string* error)
{
    unsigned char head[33];
    size_t headBytes = 0;
    long fileBytes = 0;
    if (FILE* f = std::fopen(fullPath.c_str(), "rb")) {
        headBytes = std::fread(head, 1, sizeof head, f);
        if (std::fseek(f, 0, SEEK_END) == 0) fileBytes = std::ftell(f);
        std::fclose(f);
    } else {
        if (error) *error = "cannot open the file";
        return false;
    }
    if (!checkHeader(head, headBytes, fileBytes > 0 ? static_cast<uint64_t>(fileBytes) : 0, error)) return false;
    png_image img;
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
    if (!data) {
        if (error) *error = "no data";
        return false;
    }
    if (!checkHeader(data, length, length, error)) return false;
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&img, data, length)) {
        if (error) *error = data ? img.message : "no data";
        png_image_free(&img);
        return false;
    }
    return finishRead(img, out, error);
}

bool writePngFile(const std::string& fullPath, const Image& image, std::string* error)
{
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
