// Decoded pictures (PNG through libpng) and their conversion into a texture pixel format.
#pragma once

#include "engine/resource/Texture2D.h"

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

// Straight (not premultiplied) RGBA, 8 bits a channel, rows top to bottom, no padding.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
    bool empty() const { return width <= 0 || height <= 0; }
};

// Decodes a PNG file (any colour type and bit depth) into RGBA8. False, with a one-line reason in
// `error`, when the file is missing or is no PNG. Safe on any thread.
bool decodePngFile(const std::string& fullPath, Image& out, std::string* error = nullptr);
bool decodePngMemory(const unsigned char* data, size_t length, Image& out, std::string* error = nullptr);
// Writes RGBA8 as a PNG file (tests and tools).
bool writePngFile(const std::string& fullPath, const Image& image, std::string* error = nullptr);

// Bytes one pixel takes in `format` as uploaded: 4 (RGBA8888), 3 (RGB888), 2 (the 16-bit
// formats, one native-endian uint16 each) or 1 (A8).
int bytesPerPixel(PixelFormat format);
bool isSixteenBit(PixelFormat format);

// Packs RGBA8 into `format`. Reductions to fewer bits a channel (RGB565, RGBA4444, RGB5A1) use
// ordered dithering with a 4 x 4 Bayer matrix anchored at the picture's top-left pixel, so a
// gentle gradient shows no hard bands and the same picture always packs to the same bits.
// 16-bit layouts (high bits first): RGB565 r5 g6 b5; RGBA4444 r4 g4 b4 a4; RGB5A1 r5 g5 b5 a1.
// RGB888 drops alpha; A8 keeps alpha only.
void packPixels(const Image& image, PixelFormat format, std::vector<uint8_t>& out);
// Back to RGBA8: what a texture of that format shows (missing alpha is opaque, A8 is white).
void unpackPixels(const uint8_t* packed, int width, int height, PixelFormat format, Image& out);
// packPixels then unpackPixels, in place: a picture reduced to what `format` keeps. RGBA8888 is
// left as it is.
void reduceToFormat(Image& image, PixelFormat format);

} // namespace engine
