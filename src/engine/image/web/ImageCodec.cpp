// Image: PNG through stb_image and stb_image_write (the browser build has no libpng).
#include "engine/image/Image.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_FAILURE_USERMSG
#include <stb/stb_image.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace engine {

bool decodePngMemory(const unsigned char* data, size_t length, Image& out, std::string* error)
{
    // stb_image takes the length as an int, hence the upper bound of 0x7fffffff, the largest
    // 32-bit int.
    if (!data || length == 0 || length > 0x7fffffff) {
        if (error) *error = "no data";
        return false;
    }
    int w = 0, h = 0, channels = 0;
    // Reads only the picture's properties, so the size limit below applies before any pixels are
    // decoded.
    if (!stbi_info_from_memory(data, static_cast<int>(length), &w, &h, &channels)) {
        if (error) *error = stbi_failure_reason();
        return false;
    }
    if (w <= 0 || h <= 0 || w > 16384 || h > 16384) {
        if (error) *error = "picture size out of range";
        return false;
    }
    // The last argument asks for four channels whatever the file holds, which is why the copy
    // below counts four bytes a pixel.
    unsigned char* pixels = stbi_load_from_memory(data, static_cast<int>(length), &w, &h, &channels, 4);
    if (!pixels) {
        if (error) *error = stbi_failure_reason();
        return false;
    }
    out.width = w;
    out.height = h;
    // The pixels are copied because stb_image allocated the buffer and it must go back through
    // stbi_image_free.
    out.rgba.assign(pixels, pixels + static_cast<size_t>(w) * h * 4);
    stbi_image_free(pixels);
    return true;
}

bool decodePngFile(const std::string& fullPath, Image& out, std::string* error)
{
    std::ifstream in(fullPath, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot open " + fullPath;
        return false;
    }
    // Reads the whole file into memory, as stb's stdio functions are compiled out. An empty file
    // arrives as length 0 and fails with "no data".
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return decodePngMemory(bytes.data(), bytes.size(), out, error);
}

bool writePngFile(const std::string& fullPath, const Image& image, std::string* error)
{
    // The writer cannot see the vector's length, so a buffer too short for the dimensions is
    // refused here.
    if (image.empty() || image.rgba.size() < static_cast<size_t>(image.width) * image.height * 4) {
        if (error) *error = "empty picture";
        return false;
    }
    // The last argument is the row stride in bytes. A zero result carries no reason, so the
    // message names the path instead.
    if (!stbi_write_png(fullPath.c_str(), image.width, image.height, 4, image.rgba.data(), image.width * 4)) {
        if (error) *error = "cannot write " + fullPath;
        return false;
    }
    return true;
}

} // namespace engine
