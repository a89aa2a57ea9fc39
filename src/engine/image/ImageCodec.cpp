// Image: PNG through libpng's simplified reader and writer, and (where libdeflate is built in,
// PELLORA_HAVE_LIBDEFLATE) a fast reader for the plain 8-bit files the pack holds.
#include "engine/image/Image.h"

#ifdef PELLORA_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif
#include <png.h>

#if defined(PELLORA_HAVE_LIBDEFLATE) && defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace engine {

namespace {

uint32_t be32(const unsigned char* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// A picture of the game is far smaller: more pixels than this is no picture of the pack.
constexpr uint64_t kMaxPixels = 16384ull * 1024;
// Deflate packs at most 1032 bytes into one (runs of one byte); a picture whose rows need more
// than that from the data there is cannot be whole.
constexpr uint64_t kMaxDeflateRatio = 1032;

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


#ifdef PELLORA_HAVE_LIBDEFLATE
// Chunks that leave the pixels libpng's simplified reader gives unchanged (sRGB: the colour space
// it gives anyway). One of any other kind (gamma, colour profiles, transparency keys, ...) sends
// the file to libpng.
bool harmlessChunk(const unsigned char* type)
{
    static const char* const kinds[] = {"bKGD", "pHYs", "sRGB", "tEXt", "zTXt", "iTXt", "tIME"};
    for (const char* k : kinds)
        if (std::memcmp(type, k, 4) == 0) return true;
    return false;
}

inline uint8_t paeth(int a, int b, int c)
{
    const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    return static_cast<uint8_t>(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

#if defined(__SSE2__)
// The Paeth filter of four-byte pixels, one pixel's four channels at once (the rows of a sprite
// sheet are mostly Paeth-filtered; byte by byte it takes most of a decode). The same choice as
// paeth(): a when |b - c| is smallest (ties to a), else b when |a - c| <= |a + b - 2c|, else c.
void unpaeth4(uint8_t* row, const uint8_t* prev, size_t n)
{
    const __m128i zero = _mm_setzero_si128();
    const auto load = [&zero](const uint8_t* p) {
        int v;
        std::memcpy(&v, p, 4);
        return _mm_unpacklo_epi8(_mm_cvtsi32_si128(v), zero);
    };
    const auto abs16 = [&zero](__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(zero, v)); };
    __m128i a = zero, c = zero;
    for (size_t i = 0; i < n; i += 4) {
        const __m128i b = load(prev + i);
        const __m128i bc = _mm_sub_epi16(b, c), ac = _mm_sub_epi16(a, c);
        const __m128i pa = abs16(bc), pb = abs16(ac), pc = abs16(_mm_add_epi16(bc, ac));
        // pa <= pb and pa <= pc: a; else pb <= pc: b; else c.
        const __m128i takeA = _mm_andnot_si128(_mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc)),
                                               _mm_set1_epi16(-1));
        const __m128i takeB = _mm_andnot_si128(_mm_cmpgt_epi16(pb, pc), _mm_set1_epi16(-1));
        const __m128i bOrC = _mm_or_si128(_mm_and_si128(takeB, b), _mm_andnot_si128(takeB, c));
        const __m128i pred = _mm_or_si128(_mm_and_si128(takeA, a), _mm_andnot_si128(takeA, bOrC));
        const __m128i x = _mm_and_si128(_mm_add_epi16(load(row + i), pred), _mm_set1_epi16(0xFF));
        const int v = _mm_cvtsi128_si32(_mm_packus_epi16(x, zero));
        std::memcpy(row + i, &v, 4);
        a = x;
        c = b;
    }
}
#endif

// Reverses one row's filter in place: `row` holds the filtered bytes, `prev` the row above
// (unfiltered; zeros for the first). False for a filter type that does not exist.
bool unfilter(int type, uint8_t* row, const uint8_t* prev, size_t n, size_t bpp)
{
    switch (type) {
    case 0: return true;
    case 1:
        for (size_t i = bpp; i < n; ++i) row[i] = static_cast<uint8_t>(row[i] + row[i - bpp]);
        return true;
    case 2:
        for (size_t i = 0; i < n; ++i) row[i] = static_cast<uint8_t>(row[i] + prev[i]);
        return true;
    case 3:
        for (size_t i = 0; i < bpp; ++i) row[i] = static_cast<uint8_t>(row[i] + prev[i] / 2);
        for (size_t i = bpp; i < n; ++i) row[i] = static_cast<uint8_t>(row[i] + (row[i - bpp] + prev[i]) / 2);
        return true;
    case 4:
#if defined(__SSE2__)
        if (bpp == 4) {
            unpaeth4(row, prev, n);
            return true;
        }
#endif
        for (size_t i = 0; i < bpp; ++i) row[i] = static_cast<uint8_t>(row[i] + prev[i]);
        for (size_t i = bpp; i < n; ++i) row[i] = static_cast<uint8_t>(row[i] + paeth(row[i - bpp], prev[i], prev[i - bpp]));
        return true;
    }
    return false;
}

// The fast reader: 8-bit RGB or RGBA, not interlaced, no chunk that changes the pixels; the
// whole zlib stream inflated at once by libdeflate, the rows unfiltered here. zlib's inflate
// copies the long runs of one repeated pixel (most of a sprite sheet) a byte at a time: this
// takes a fraction of libpng's time on the game's sheets, for the same pixels. False, leaving
// `out` alone, for any file it does not take or finds damaged: libpng reads (or refuses) those.
bool decodePlainPng(const unsigned char* data, size_t length, Image& out)
{
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (length < 8 + 25 || std::memcmp(data, kSignature, 8) != 0) return false;
    size_t pos = 8;
    uint32_t width = 0, height = 0;
    int channels = 0;
    bool sawHeader = false, sawEnd = false, inIdat = false;
    size_t idatBytes = 0;
    // First pass: check every chunk (its CRC too, as libpng does) and count the compressed bytes.
    while (pos + 12 <= length && !sawEnd) {
        const uint32_t n = be32(data + pos);
        const unsigned char* type = data + pos + 4;
        if (n > length - pos - 12) return false;
        const uint32_t crc = be32(data + pos + 8 + n);
        if (libdeflate_crc32(0, type, n + 4) != crc) return false;
        if (!sawHeader) {
            if (std::memcmp(type, "IHDR", 4) != 0 || n != 13) return false;
            const unsigned char* h = type + 4;
            width = be32(h);
            height = be32(h + 4);
            if (h[8] != 8 || h[10] != 0 || h[11] != 0 || h[12] != 0) return false;
            if (h[9] == 6) channels = 4;
            else if (h[9] == 2) channels = 3;
            else return false;
            sawHeader = true;
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            // The compressed pixels come in one run of chunks.
            if (idatBytes > 0 && !inIdat) return false;
            idatBytes += n;
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            sawEnd = true;
        } else if (!harmlessChunk(type)) {
            return false;
        }
        inIdat = std::memcmp(type, "IDAT", 4) == 0;
        pos += 12 + size_t(n);
    }
    if (!sawEnd || idatBytes == 0 || width == 0 || height == 0 || width > 16384 || height > 16384) return false;
    std::vector<unsigned char> compressed;
    compressed.reserve(idatBytes);
    for (pos = 8; pos + 12 <= length;) {
        const uint32_t n = be32(data + pos);
        if (std::memcmp(data + pos + 4, "IDAT", 4) == 0) compressed.insert(compressed.end(), data + pos + 8, data + pos + 8 + n);
        if (std::memcmp(data + pos + 4, "IEND", 4) == 0) break;
        pos += 12 + size_t(n);
    }
    const size_t stride = size_t(width) * channels;
    std::vector<uint8_t> raw((stride + 1) * height);
    libdeflate_decompressor* inflater = libdeflate_alloc_decompressor();
    if (!inflater) return false;
    size_t got = 0;
    const libdeflate_result r =
        libdeflate_zlib_decompress(inflater, compressed.data(), compressed.size(), raw.data(), raw.size(), &got);
    libdeflate_free_decompressor(inflater);
    if (r != LIBDEFLATE_SUCCESS || got != raw.size()) return false;

    std::vector<uint8_t> zeros(stride, 0);
    const uint8_t* prev = zeros.data();
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* row = raw.data() + y * (stride + 1);
        if (!unfilter(row[0], row + 1, prev, stride, size_t(channels))) return false;
        prev = row + 1;
    }
    if (channels == 4) {
        // The rows closed up over their filter bytes, in place: a second picture-sized buffer
        // costs as much again in fresh pages.
        for (uint32_t y = 0; y < height; ++y) std::memmove(raw.data() + y * stride, raw.data() + y * (stride + 1) + 1, stride);
        raw.resize(stride * height);
        out.rgba = std::move(raw);
    } else {
        std::vector<uint8_t> pixels(size_t(width) * height * 4);
        for (uint32_t y = 0; y < height; ++y) {
            const uint8_t* row = raw.data() + y * (stride + 1) + 1;
            uint8_t* dst = pixels.data() + size_t(y) * width * 4;
            for (uint32_t x = 0; x < width; ++x, row += 3, dst += 4) {
                dst[0] = row[0];
                dst[1] = row[1];
                dst[2] = row[2];
                dst[3] = 255;
            }
        }
        out.rgba = std::move(pixels);
    }
    out.width = int(width);
    out.height = int(height);
    return true;
}
#else
// Without libdeflate every file goes through libpng.
bool decodePlainPng(const unsigned char*, size_t, Image&) { return false; }
#endif

bool readFile(const std::string& path, std::vector<unsigned char>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    bool ok = std::fseek(f, 0, SEEK_END) == 0;
    const long size = ok ? std::ftell(f) : -1;
    ok = size > 0 && std::fseek(f, 0, SEEK_SET) == 0;
    if (ok) {
        bytes.resize(size_t(size));
        ok = std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
    }
    std::fclose(f);
    return ok;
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
    std::vector<unsigned char> bytes;
    if (!readFile(fullPath, bytes)) {
        if (error) *error = "cannot read the file";
        return false;
    }
    if (!checkHeader(bytes.data(), bytes.size(), bytes.size(), error)) return false;
    if (decodePlainPng(bytes.data(), bytes.size(), out)) return true;
    // Everything else, and every failure with libpng's own words.
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&img, bytes.data(), bytes.size())) {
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
    if (decodePlainPng(data, length, out)) return true;
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!data || !png_image_begin_read_from_memory(&img, data, length)) {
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
