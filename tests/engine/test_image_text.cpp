// Pictures and text without any backend: PNG decoding, packing into the texture formats with
// ordered dithering, and the shared FreeType text engine (fonts from the pack, per-glyph fallback).
#include "engine/image/Image.h"
#include "engine/system/FileUtils.h"
#include "engine/text/TextEngine.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

using namespace engine;

namespace {

std::string tempFile(const char* name)
{
    static const std::string dir = [] {
        char tmpl[] = "/tmp/pellora-image-XXXXXX";
        const char* p = mkdtemp(tmpl);
        return std::string(p ? p : "/tmp");
    }();
    return dir + "/" + name;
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

} // namespace
