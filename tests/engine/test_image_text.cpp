// Pictures and text without any backend: PNG decoding, packing into the texture formats with
// ordered dithering, and the shared FreeType text engine (fonts from the pack, per-glyph fallback).
#include "engine/core/Utf8.h"
#include "engine/image/Image.h"
#include "engine/system/FileUtils.h"
#include "engine/text/TextEngine.h"
#include "support/Utf8Cases.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <png.h>

#include <filesystem>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace engine;

namespace {

std::string tempFile(const char* name)
{
    // Removed at exit.
    static const testsupport::TempDir dir;
    return dir / name;
}

// A horizontal ramp 0..255 in every colour channel and alpha, `height` rows.
Image ramp(int height)
{
    Image img;
    img.width = 256;
    img.height = height;
    img.rgba.resize(256 * static_cast<size_t>(height) * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < 256; ++x)
            for (int c = 0; c < 4; ++c) img.rgba[(static_cast<size_t>(y) * 256 + x) * 4 + c] = static_cast<uint8_t>(x);
    return img;
}

// The widest band of channel `c`: the longest run of neighbouring columns that are each one
// value top to bottom, the same value in all (what the eye sees as a stripe of one colour).
int widestBand(const Image& img, int c)
{
    auto at = [&](int x, int y) { return img.rgba[(static_cast<size_t>(y) * img.width + x) * 4 + c]; };
    int widest = 0, run = 0, prev = -1;
    for (int x = 0; x < img.width; ++x) {
        bool flat = true;
        for (int y = 1; y < img.height && flat; ++y) flat = at(x, y) == at(x, 0);
        if (!flat) {
            run = 0;
            prev = -1;
            continue;
        }
        run = at(x, 0) == prev ? run + 1 : 1;
        prev = at(x, 0);
        widest = std::max(widest, run);
    }
    return widest;
}

TEST(PixelFormats, DitheredSixteenBitGradientsShowNoWideBandsAndKeepTheirMeanValue)
{
    const struct {
        PixelFormat format;
        int channels;   // colour channels checked (alpha too for 4444)
        int maxBand;    // pixels; the plain cut to 4 bits gives bands of 16, to 5 bits of 8
        int meanError;  // over each 4 x 16 block (the dither pattern repeats every 4 pixels)
    } cases[] = {
        {PixelFormat::RGBA4444, 4, 3, 2},
        {PixelFormat::RGB565, 3, 3, 2},
        {PixelFormat::RGB5A1, 3, 3, 2},
    };
    const Image source = ramp(16);
    for (const auto& c : cases) {
        SCOPED_TRACE(pixelFormatName(c.format));
        Image img = source;
        reduceToFormat(img, c.format);
        for (int ch = 0; ch < c.channels; ++ch) {
            EXPECT_LE(widestBand(img, ch), c.maxBand) << "channel " << ch;
            for (int x0 = 0; x0 < 256; x0 += 4) {
                int sum = 0;
                for (int y = 0; y < img.height; ++y)
                    for (int x = x0; x < x0 + 4; ++x) sum += img.rgba[(static_cast<size_t>(y) * 256 + x) * 4 + ch];
                EXPECT_NEAR(sum / (4.0 * img.height), x0 + 1.5, c.meanError) << "channel " << ch << " columns " << x0;
            }
        }
        // The ends stay exact: black is black and white is white.
        EXPECT_EQ(img.rgba[0], 0);
        EXPECT_EQ(img.rgba[255 * 4], 255);
    }
    // The measure itself: a plain cut to 4 bits is banded 16 pixels wide.
    Image cut = source;
    for (size_t i = 0; i < cut.rgba.size(); ++i) cut.rgba[i] = static_cast<uint8_t>((cut.rgba[i] >> 4) * 17);
    EXPECT_EQ(widestBand(cut, 0), 16);
}

// The exact thresholds: a flat field of every 8-bit level packs, in each 4 x 4 tile, to the
// pixels the Bayer matrix predicts. Value v in a channel of b bits is v * L / 255 = n + r / 255
// (L = 2^b - 1); the pixel whose matrix entry is t takes n + 1 when r / 255 reaches
// 1 - (t + 1/2) / 16, else n. One wrong matrix entry moves some level's pixels.
TEST(PixelFormats, EveryLevelDithersToExactlyTheBayerMatrixThresholds)
{
    static const int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    struct Field {
        const char* channel;
        int source;  // index in RGBA
        int shift, bits;
    };
    const struct {
        PixelFormat format;
        std::vector<Field> dithered;
        int alphaBit;  // the bit of a one-bit alpha (set from 128 up, not dithered), or -1
    } cases[] = {
        {PixelFormat::RGB565, {{"r", 0, 11, 5}, {"g", 1, 5, 6}, {"b", 2, 0, 5}}, -1},
        {PixelFormat::RGBA4444, {{"r", 0, 12, 4}, {"g", 1, 8, 4}, {"b", 2, 4, 4}, {"a", 3, 0, 4}}, -1},
        {PixelFormat::RGB5A1, {{"r", 0, 11, 5}, {"g", 1, 6, 5}, {"b", 2, 1, 5}}, 0},
    };
    // Three tiles across, two down.
    const int w = 12, h = 8;
    for (const auto& c : cases) {
        SCOPED_TRACE(pixelFormatName(c.format));
        int wrong = 0;
        for (int v = 0; v < 256 && wrong < 8; ++v) {
            Image flat;
            flat.width = w;
            flat.height = h;
            flat.rgba.assign(static_cast<size_t>(w) * h * 4, static_cast<uint8_t>(v));
            std::vector<uint8_t> out;
            packPixels(flat, c.format, out);
            ASSERT_EQ(out.size(), static_cast<size_t>(w) * h * 2);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    uint16_t px;
                    std::memcpy(&px, out.data() + (static_cast<size_t>(y) * w + x) * 2, 2);
                    const int t = kBayer[y % 4][x % 4];
                    for (const Field& f : c.dithered) {
                        const int levels = (1 << f.bits) - 1;
                        const int n = v * levels / 255, r = v * levels % 255;
                        const int want = n + (32 * r >= 255 * (31 - 2 * t) ? 1 : 0);
                        const int got = (px >> f.shift) & levels;
                        if (got != want && ++wrong <= 8)
                            ADD_FAILURE() << "level " << v << " pixel (" << x << ", " << y << ") " << f.channel << ": "
                                          << got << ", the matrix says " << want;
                    }
                    if (c.alphaBit >= 0) {
                        const int got = (px >> c.alphaBit) & 1, want = v >= 128 ? 1 : 0;
                        if (got != want && ++wrong <= 8)
                            ADD_FAILURE() << "level " << v << " pixel (" << x << ", " << y << ") alpha bit: " << got;
                    }
                }
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(PixelFormats, PackedLayoutsPerFormat)
{
    Image px;
    px.width = 2;
    px.height = 1;
    px.rgba = {255, 0, 0, 255, 0, 255, 255, 0};  // opaque red, transparent cyan
    const struct {
        PixelFormat format;
        std::vector<uint8_t> bytes;  // as uploaded (16-bit values native-endian)
    } cases[] = {
        {PixelFormat::RGBA8888, {255, 0, 0, 255, 0, 255, 255, 0}},
        {PixelFormat::RGB888, {255, 0, 0, 0, 255, 255}},
        {PixelFormat::A8, {255, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(pixelFormatName(c.format));
        std::vector<uint8_t> out;
        packPixels(px, c.format, out);
        EXPECT_EQ(out, c.bytes);
    }
    const struct {
        PixelFormat format;
        uint16_t red, cyan;
    } sixteen[] = {
        {PixelFormat::RGB565, 0xF800, 0x07FF},
        {PixelFormat::RGBA4444, 0xF00F, 0x0FF0},
        {PixelFormat::RGB5A1, 0xF801, 0x07FE},
    };
    for (const auto& c : sixteen) {
        SCOPED_TRACE(pixelFormatName(c.format));
        std::vector<uint8_t> out;
        packPixels(px, c.format, out);
        ASSERT_EQ(out.size(), 4u);
        uint16_t v[2];
        std::memcpy(v, out.data(), 4);
        EXPECT_EQ(v[0], c.red);
        EXPECT_EQ(v[1], c.cyan);
        Image back;
        unpackPixels(out.data(), 2, 1, c.format, back);
        EXPECT_EQ(back.rgba[0], 255);
        EXPECT_EQ(back.rgba[3], 255);
        EXPECT_EQ(back.rgba[6], 255);
        EXPECT_EQ(back.rgba[7], c.format == PixelFormat::RGB565 ? 255 : 0);  // 565 has no alpha
    }
}

// What libpng's simplified reader gives for a file: the pixels every decode must equal.
bool libpngPixels(const std::string& path, Image& out)
{
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path.c_str())) return false;
    img.format = PNG_FORMAT_RGBA;
    out.width = int(img.width);
    out.height = int(img.height);
    out.rgba.assign(size_t(img.width) * img.height * 4, 0);
    const bool ok = png_image_finish_read(&img, nullptr, out.rgba.data(), int(img.width * 4), nullptr) != 0;
    png_image_free(&img);
    return ok;
}

// Writes a w x h picture with libpng's own writer, every row with one filter.
void writeFiltered(const std::string& path, int w, int h, int colorType, int filter)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, 0, filter);
    png_write_info(png, info);
    const int channels = colorType == PNG_COLOR_TYPE_RGBA ? 4 : colorType == PNG_COLOR_TYPE_RGB ? 3 : 1;
    std::vector<png_byte> row(size_t(w) * channels);
    for (int y = 0; y < h; ++y) {
        // Gradients, flat runs and noise: every predictor has something to predict.
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < channels; ++c)
                row[size_t(x) * channels + c] = png_byte(x < w / 3 ? 40 * c + y : x < 2 * w / 3 ? 7 * x + 13 * y + 50 * c
                                                                                               : (x * 7919 + y * 104729 + c * 31) % 251);
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

// The engine reads plain 8-bit RGB and RGBA files itself (libdeflate, its own unfiltering) and
// everything else through libpng: either way the pixels are libpng's, for every filter, for
// files libpng reads with its own colour handling, and for every picture of the pack.
TEST(PngDecoding, EveryFileDecodesToLibpngsPixels)
{
    struct Case {
        const char* name;
        int colorType, filter;
    } cases[] = {
        {"rgba-none", PNG_COLOR_TYPE_RGBA, PNG_FILTER_NONE},   {"rgba-sub", PNG_COLOR_TYPE_RGBA, PNG_FILTER_SUB},
        {"rgba-up", PNG_COLOR_TYPE_RGBA, PNG_FILTER_UP},       {"rgba-avg", PNG_COLOR_TYPE_RGBA, PNG_FILTER_AVG},
        {"rgba-paeth", PNG_COLOR_TYPE_RGBA, PNG_FILTER_PAETH}, {"rgba-mixed", PNG_COLOR_TYPE_RGBA, PNG_ALL_FILTERS},
        {"rgb-sub", PNG_COLOR_TYPE_RGB, PNG_FILTER_SUB},       {"rgb-avg", PNG_COLOR_TYPE_RGB, PNG_FILTER_AVG},
        {"rgb-paeth", PNG_COLOR_TYPE_RGB, PNG_FILTER_PAETH},   {"gray-paeth", PNG_COLOR_TYPE_GRAY, PNG_FILTER_PAETH},
    };
    std::vector<std::string> files;
    for (const Case& c : cases) {
        files.push_back(tempFile((std::string(c.name) + ".png").c_str()));
        writeFiltered(files.back(), 67, 23, c.colorType, c.filter);
    }
    // One the engine writes (with an sRGB chunk).
    Image ramp3 = ramp(3);
    files.push_back(tempFile("engine-written.png"));
    ASSERT_TRUE(writePngFile(files.back(), ramp3));
    const char* assets = std::getenv("PELLORA_ASSETS");
    ASSERT_TRUE(assets) << "PELLORA_ASSETS names the built pack";
    size_t packFiles = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(assets))
        if (e.path().extension() == ".png") {
            files.push_back(e.path().string());
            ++packFiles;
        }
    EXPECT_GT(packFiles, 10u);
    for (const std::string& f : files) {
        SCOPED_TRACE(f);
        Image want, got;
        ASSERT_TRUE(libpngPixels(f, want));
        std::string error;
        ASSERT_TRUE(decodePngFile(f, got, &error)) << error;
        EXPECT_EQ(got.width, want.width);
        EXPECT_EQ(got.height, want.height);
        EXPECT_TRUE(got.rgba == want.rgba);
    }

    // A damaged file is refused, with libpng's reason: one byte of the compressed pixels changed
    // (the chunk's check sum no longer matches), and the file cut short.
    std::ifstream in(files[0], std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t idat = bytes.find("IDAT");
    ASSERT_NE(idat, std::string::npos);
    std::string flipped = bytes;
    flipped[idat + 20] = static_cast<char>(flipped[idat + 20] ^ 0x55);
    for (const std::string& damaged : {flipped, bytes.substr(0, idat + 30)}) {
        const std::string path = tempFile("damaged.png");
        std::ofstream(path, std::ios::binary) << damaged;
        Image img;
        std::string error;
        EXPECT_FALSE(decodePngFile(path, img, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_FALSE(decodePngMemory(reinterpret_cast<const unsigned char*>(damaged.data()), damaged.size(), img, &error));
    }
}

TEST(PngDecoding, RoundTripsAndRefusesWhatIsNoPicture)
{
    Image img = ramp(3);
    img.rgba[3] = 7;
    const std::string path = tempFile("ramp.png");
    std::string error;
    ASSERT_TRUE(writePngFile(path, img, &error)) << error;
    Image back;
    ASSERT_TRUE(decodePngFile(path, back, &error)) << error;
    EXPECT_EQ(back.width, 256);
    EXPECT_EQ(back.height, 3);
    EXPECT_EQ(back.rgba, img.rgba);

    // Missing, not a PNG, cut short: false with a reason, nothing decoded.
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string text = tempFile("text.png"), cut = tempFile("cut.png");
    std::ofstream(text) << "not a picture at all";
    std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    for (const std::string& bad : {tempFile("missing.png"), text, cut}) {
        SCOPED_TRACE(bad);
        Image none;
        error.clear();
        EXPECT_FALSE(decodePngFile(bad, none, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_TRUE(none.empty());
    }
    Image none;
    EXPECT_FALSE(decodePngMemory(reinterpret_cast<const unsigned char*>(bytes.data()), 20, none));
}

// A PNG file made here chunk by chunk: the header's numbers as given, `raw` (filter bytes and
// pixels) as the one data chunk.
std::string pngBytes(uint32_t w, uint32_t h, int depth, int colour, int interlace, const std::string& raw)
{
    auto be = [](uint32_t v) {
        return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    };
    auto chunk = [&](const char* type, const std::string& data) {
        std::string body = std::string(type, 4) + data;
        const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
        return be(static_cast<uint32_t>(data.size())) + body + be(static_cast<uint32_t>(crc));
    };
    std::string packed(compressBound(raw.size()), '\0');
    uLongf packedSize = packed.size();
    compress(reinterpret_cast<Bytef*>(&packed[0]), &packedSize, reinterpret_cast<const Bytef*>(raw.data()), raw.size());
    packed.resize(packedSize);
    const std::string ihdr = be(w) + be(h) + std::string{char(depth), char(colour), 0, 0, char(interlace)};
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", packed) + chunk("IEND", "");
}

// What a header claims is checked before any pixel memory is taken, and a kind of picture that
// libpng's simplified reader decodes wrongly is refused with its reason.
TEST(PngDecoding, RefusesHeadersTheDataCannotHoldAndInterlacedSixteenBit)
{
    struct Case {
        const char* label;
        std::string bytes;
        const char* error;  // nullptr: decodes
    };
    const std::string rgba16(8, '\x40');
    const Case cases[] = {
        {"a 64 MB header over a few bytes", pngBytes(4000, 4000, 8, 6, 0, std::string(4, '\0')),
         "picture size larger than its data can hold"},
        {"wider than any picture", pngBytes(20000, 1, 8, 6, 0, std::string(80001, '\0')), "picture size out of range"},
        {"a gigapixel header", pngBytes(16384, 16384, 8, 6, 0, std::string(4, '\0')), "picture size out of range"},
        {"an unknown colour type", pngBytes(1, 1, 8, 5, 0, std::string(5, '\0')), "picture size out of range"},
        {"interlaced 16-bit RGBA", pngBytes(1, 1, 16, 6, 1, std::string(1, '\0') + rgba16),
         "interlaced 16-bit PNG is not supported"},
        {"the same picture not interlaced", pngBytes(1, 1, 16, 6, 0, std::string(1, '\0') + rgba16), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_LT(c.bytes.size(), 400u);
        Image out;
        std::string error;
        const bool ok = decodePngMemory(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size(), out, &error);
        const std::string path = tempFile("header.png");
        std::ofstream(path, std::ios::binary) << c.bytes;
        Image fromFile;
        std::string fileError;
        const bool fileOk = decodePngFile(path, fromFile, &fileError);
        if (c.error) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(error, c.error);
            EXPECT_FALSE(fileOk);
            EXPECT_EQ(fileError, c.error);
        } else {
            ASSERT_TRUE(ok) << error;
            EXPECT_TRUE(fileOk) << fileError;
            EXPECT_EQ(out.width, 1);
            EXPECT_EQ(out.rgba[3], 0x40);
        }
    }
}

class TextEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* pack = std::getenv("PELLORA_ASSETS");
        if (!pack || !std::ifstream(std::string(pack) + "/" + TextEngine::primaryFontAsset()))
            GTEST_SKIP() << "no asset pack with fonts";
        TextEngine::shutdown();
        m_prevRoot = FileUtils::getInstance()->getAssetRoot();
        FileUtils::getInstance()->setAssetRoot(pack);
        text = TextEngine::getInstance();
    }
    void TearDown() override
    {
        TextEngine::shutdown();
        if (text) FileUtils::getInstance()->setAssetRoot(m_prevRoot);
    }
    // Total coverage of `s` drawn at `px`.
    long ink(const std::string& s, int px)
    {
        TextBitmap b;
        if (!text->renderLines({s}, px, TextAlignment::LEFT, b)) return 0;
        long sum = 0;
        for (uint8_t a : b.alpha) sum += a;
        return sum;
    }
    TextEngine* text = nullptr;
    std::string m_prevRoot;
};

TEST_F(TextEngineTest, LatinComesFromTheBoldSansOfThePackAndJapaneseFromTheEmboldenedFallback)
{
    ASSERT_TRUE(text->hasFonts());
    EXPECT_NE(text->primaryFontFile().find(TextEngine::primaryFontAsset()), std::string::npos);
    EXPECT_NE(text->fallbackFontFile().find(TextEngine::fallbackFontAsset()), std::string::npos);

    // Proportional, as Arial is: "i" is far narrower than "M" (a monospaced face gives them one width).
    EXPECT_LT(text->lineWidth("iiii", 40) * 2, text->lineWidth("MMMM", 40));
    // Arial Bold's widths (Liberation Sans is metric-compatible): "M" 0.833 em, digits 0.556 em.
    EXPECT_NEAR(text->lineWidth("M", 100), 83, 1);
    EXPECT_NEAR(text->lineWidth("0", 100), 56, 1);

    // Japanese has ink, from IPA P Gothic, thickened: more ink than that face's own outline.
    FT_Library lib;
    ASSERT_EQ(FT_Init_FreeType(&lib), 0);
    FT_Face face;
    ASSERT_EQ(FT_New_Face(lib, text->fallbackFontFile().c_str(), 0, &face), 0);
    FT_Set_Pixel_Sizes(face, 0, 48);
    ASSERT_EQ(FT_Load_Char(face, 0x868A /* 蚊 */, FT_LOAD_TARGET_LIGHT | FT_LOAD_RENDER), 0);
    long plain = 0;
    for (unsigned y = 0; y < face->glyph->bitmap.rows; ++y)
        for (unsigned x = 0; x < face->glyph->bitmap.width; ++x)
            plain += face->glyph->bitmap.buffer[y * face->glyph->bitmap.pitch + x];
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    const long bold = ink("蚊", 48);
    EXPECT_GT(bold, plain * 11 / 10);
    // A mixed line takes each glyph from the face that has it: both halves have ink.
    EXPECT_GT(ink("Score", 30), 0);
    EXPECT_GT(ink("Score 蚊", 30), ink("Score", 30) + bold / 4);
}

TEST_F(TextEngineTest, LinesBreakBetweenWordsAndJapaneseCharactersAndMeasureAsTheyAreDrawn)
{
    const struct {
        const char* text;
        const char* widthOf;  // the wrap width is this text's width (null: no wrapping)
        std::vector<std::string> lines;
    } cases[] = {
        {"one two three", nullptr, {"one two three"}},
        {"one\ntwo", nullptr, {"one", "two"}},
        {"one two three", "one two", {"one two", "three"}},
        {"あいうえお", "あいうえ", {"あいうえ", "お"}},
        // A closing mark never starts a line: it takes the character before along.
        {"あいう。", "あいう", {"あい", "う。"}},
        // No place to break: inside the word, as much as fits.
        {"MMMMMMMMMM", "MMMM", {"MMMM", "MMMM", "MM"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const int wrap = c.widthOf ? text->lineWidth(c.widthOf, 24) : 0;
        const std::vector<std::string> lines = text->breakLines(c.text, 24, wrap);
        EXPECT_EQ(lines, c.lines);
        int w = 0, h = 0;
        ASSERT_TRUE(text->measurePixels(c.text, 24, wrap, w, h));
        TextBitmap b;
        ASSERT_TRUE(text->renderLines(lines, 24, TextAlignment::CENTER, b));
        EXPECT_EQ(b.width, w);
        EXPECT_EQ(b.height, h);
        if (wrap > 0) {
            EXPECT_LE(w, wrap);
        }
        EXPECT_EQ(h, text->fontHeight(24) + text->lineSkip(24) * static_cast<int>(lines.size() - 1));
    }
}

// The glyph walk reads the table's bytes as the codec does: drawn, measured and cut into lines
// exactly as the well-formed text of the same characters.
TEST_F(TextEngineTest, ReadsTheUtf8TableAsTheCodecDoes)
{
    for (const utf8cases::Case& c : utf8cases::table()) {
        SCOPED_TRACE(c.label);
        const std::string same = utf8::encode(c.codePoints);
        EXPECT_EQ(text->lineWidth(c.bytes, 24), text->lineWidth(same, 24));
        TextBitmap got, want;
        ASSERT_TRUE(text->renderLines({c.bytes}, 24, TextAlignment::LEFT, got));
        ASSERT_TRUE(text->renderLines({same}, 24, TextAlignment::LEFT, want));
        EXPECT_EQ(got.width, want.width);
        EXPECT_EQ(got.height, want.height);
        EXPECT_TRUE(got.alpha == want.alpha);
        // One character a line: every line is one piece of the input, never a part of one.
        const std::vector<std::string> lines = text->breakLines(c.bytes, 24, 1);
        ASSERT_EQ(lines.size(), c.codePoints.size());
        for (size_t i = 0; i < lines.size(); ++i)
            EXPECT_EQ(utf8::decodeAll(lines[i]), std::vector<uint32_t>{c.codePoints[i]}) << "line " << i;
    }
}

} // namespace
