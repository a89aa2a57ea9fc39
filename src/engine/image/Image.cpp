// Image: the dithered packing into texture formats. The PNG codec is ImageCodec.cpp's (libpng,
// in the browser too).
#include "engine/image/Image.h"

#include <cstring>

namespace engine {

namespace {

// Ordered-dither thresholds, in sixteenths.
constexpr uint8_t kBayer4[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// 8-bit value to `bits` bits with the dither threshold of pixel (x, y).
inline uint32_t quantize(uint8_t v, int bits, int x, int y)
{
    // The highest value the field can hold: 31 for 5 bits, 63 for 6, 15 for 4.
    const uint32_t levels = (1u << bits) - 1;
    // v * levels / 255 plus a threshold in (0, 1), floored: (v * levels * 32 + (2t + 1) * 255) / (255 * 32)
    const uint32_t t = 2u * kBayer4[y & 3][x & 3] + 1u;
    // With v = 128 and 5 bits, v * levels * 32 is 126976. At pixel (0, 0) t is 1, giving 127231 /
    // 8160 = 15; at (0, 3) t is 31, giving 134881 / 8160 = 16. Neighbouring pixels so mix the two
    // nearest levels. Since the threshold stays below one level, 0 always gives 0 and 255 always
    // gives the top level, so solid black, white and full opacity carry no dither pattern.
    const uint32_t q = (static_cast<uint32_t>(v) * levels * 32u + t * 255u) / (255u * 32u);
    return q > levels ? levels : q;
}

// Scales a `bits`-wide value back to 0..255, rounding to nearest by adding half the divisor. With
// 5 bits, 16 gives (4080 + 15) / 31 = 132, and the ends map exactly: 0 to 0 and 31 to 255.
inline uint8_t expand(uint32_t q, int bits)
{
    const uint32_t levels = (1u << bits) - 1;
    return static_cast<uint8_t>((q * 255u + levels / 2) / levels);
}

} // namespace

int bytesPerPixel(PixelFormat format)
{
    switch (format) {
    case PixelFormat::RGBA8888: return 4;
    case PixelFormat::RGB888: return 3;
    case PixelFormat::RGB565:
    case PixelFormat::RGBA4444:
    case PixelFormat::RGB5A1: return 2;
    case PixelFormat::A8: return 1;
    }
    return 4;
}

bool isSixteenBit(PixelFormat format) { return bytesPerPixel(format) == 2; }

void packPixels(const Image& image, PixelFormat format, std::vector<uint8_t>& out)
{
    const int w = image.width, h = image.height;
    // The cast makes the product a size_t, so a large picture does not overflow int. image.rgba
    // must hold width * height * 4 bytes, because the loop reads that many without checking.
    out.resize(static_cast<size_t>(w) * h * bytesPerPixel(format));
    const uint8_t* src = image.rgba.data();
    uint8_t* dst = out.data();
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x, src += 4) {
            switch (format) {
            case PixelFormat::RGBA8888:
                std::memcpy(dst, src, 4);
                dst += 4;
                break;
            case PixelFormat::RGB888:
                std::memcpy(dst, src, 3);
                dst += 3;
                break;
            case PixelFormat::A8:
                *dst++ = src[3];
                break;
            case PixelFormat::RGB565: {
                // Each quantized value fits its field, so the parts can be joined without masks.
                // The channels of a pixel share one threshold, as they share x and y.
                const uint16_t v = static_cast<uint16_t>(quantize(src[0], 5, x, y) << 11 | quantize(src[1], 6, x, y) << 5 |
                                                         quantize(src[2], 5, x, y));
                // Copied as bytes because dst is a plain byte pointer; this keeps the native byte
                // order.
                std::memcpy(dst, &v, 2);
                dst += 2;
                break;
            }
            case PixelFormat::RGBA4444: {
                // Alpha is dithered here too, so partly transparent areas get the pattern, while 0
                // and 255 stay exact.
                const uint16_t v = static_cast<uint16_t>(quantize(src[0], 4, x, y) << 12 | quantize(src[1], 4, x, y) << 8 |
                                                         quantize(src[2], 4, x, y) << 4 | quantize(src[3], 4, x, y));
                std::memcpy(dst, &v, 2);
                dst += 2;
                break;
            }
            case PixelFormat::RGB5A1: {
                // The single alpha bit is a plain cut with no dither: 127 becomes 0 and 128
                // becomes 1.
                const uint16_t v = static_cast<uint16_t>(quantize(src[0], 5, x, y) << 11 | quantize(src[1], 5, x, y) << 6 |
                                                         quantize(src[2], 5, x, y) << 1 | (src[3] >= 128 ? 1 : 0));
                std::memcpy(dst, &v, 2);
                dst += 2;
                break;
            }
            }
        }
    }
}

// `packed` must hold width * height * bytesPerPixel(format) bytes and must not lie in out.rgba,
// which is resized and overwritten here.
void unpackPixels(const uint8_t* packed, int width, int height, PixelFormat format, Image& out)
{
    out.width = width;
    out.height = height;
    out.rgba.resize(static_cast<size_t>(width) * height * 4);
    uint8_t* dst = out.rgba.data();
    const size_t n = static_cast<size_t>(width) * height;
    for (size_t i = 0; i < n; ++i, dst += 4) {
        uint16_t v = 0;
        // Only the 16-bit formats use v; the others read `packed` directly with their own step per
        // pixel.
        if (isSixteenBit(format)) std::memcpy(&v, packed + i * 2, 2);
        switch (format) {
        case PixelFormat::RGBA8888: std::memcpy(dst, packed + i * 4, 4); break;
        case PixelFormat::RGB888:
            std::memcpy(dst, packed + i * 3, 3);
            dst[3] = 255;
            break;
        case PixelFormat::A8:
            dst[0] = dst[1] = dst[2] = 255;
            dst[3] = packed[i];
            break;
        case PixelFormat::RGB565:
            dst[0] = expand(v >> 11, 5); dst[1] = expand((v >> 5) & 63, 6); dst[2] = expand(v & 31, 5); dst[3] = 255;
            break;
        case PixelFormat::RGBA4444:
            dst[0] = expand(v >> 12, 4); dst[1] = expand((v >> 8) & 15, 4); dst[2] = expand((v >> 4) & 15, 4);
            dst[3] = expand(v & 15, 4);
            break;
        case PixelFormat::RGB5A1:
            dst[0] = expand(v >> 11, 5); dst[1] = expand((v >> 6) & 31, 5); dst[2] = expand((v >> 1) & 31, 5);
            dst[3] = (v & 1) ? 255 : 0;
            break;
        }
    }
}

void reduceToFormat(Image& image, PixelFormat format)
{
    // An empty picture returns early, so no zero or negative dimension reaches the size
    // calculations.
    if (format == PixelFormat::RGBA8888 || image.empty()) return;
    std::vector<uint8_t> packed;
    packPixels(image, format, packed);
    // The same image is source of the dimensions and target; that works because width and height
    // are passed by value and the pixels come from the separate buffer.
    unpackPixels(packed.data(), image.width, image.height, format, image);
}

} // namespace engine
