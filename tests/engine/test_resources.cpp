// Resource tests: property lists, the texture and sprite-frame caches with TexturePacker sheets,
// bitmap fonts, particle files and systems, and the bad-input table.
#include "ResourceTestUtil.h"

#include "engine/Engine.h"
#include "support/Utf8Cases.h"
#include "engine/image/Image.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <vector>

using namespace engine;
using restest::AssetTest;
using restest::plist;

namespace {

// ---- property lists -------------------------------------------------------------------------

TEST(PlistTest, ReadsEveryValueKindIntoATree)
{
    // Each element kind appears once at the top level, so a kind that is read wrongly shows up as
    // one failing key. The data element is broken over two indented lines, so its line breaks and
    // blanks have to be dropped while reading.
    const std::string xml = plist(R"(<dict>
  <key>name</key><string>a &amp; b</string>
  <key>count</key><integer>-42</integer>
  <key>ratio</key><real>0.25</real>
  <key>on</key><true/>
  <key>off</key><false/>
  <key>blob</key><data>
    AAEC
    Aw==
  </data>
  <key>when</key><date>2012-01-02T03:04:05Z</date>
  <key>list</key><array><integer>1</integer><dict><key>k</key><string>v</string></dict><array/></array>
  <key>empty</key><dict/>
</dict>)");
    PlistValue v;
    std::string error;
    // This is an ASSERT because the lookups below dereference what get() returns, and after a
    // failed parse there would be nothing to point at.
    ASSERT_TRUE(parsePlist(xml.data(), xml.size(), v, &error)) << error;
    ASSERT_TRUE(v.isDict());
    EXPECT_EQ(v.get("name")->asString(), "a & b");
    EXPECT_EQ(v.get("count")->type(), PlistValue::Type::Integer);
    EXPECT_EQ(v.get("count")->asInt(), -42);
    EXPECT_DOUBLE_EQ(v.get("ratio")->asDouble(), 0.25);
    EXPECT_TRUE(v.get("on")->asBool());
    EXPECT_FALSE(v.get("off")->asBool());
    EXPECT_EQ(v.get("blob")->type(), PlistValue::Type::Data);
    // The data value stays base64 text: the two pieces AAEC and Aw== are joined without the white
    // space, and the bytes are not decoded.
    EXPECT_EQ(v.get("blob")->text(), "AAECAw==");
    EXPECT_EQ(v.get("when")->type(), PlistValue::Type::Date);
    // list refers into the tree owned by v, so v must stay alive and unchanged while it is used.
    const auto& list = v.get("list")->array();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].asInt(), 1);
    EXPECT_EQ(list[1].get("k")->asString(), "v");
    EXPECT_TRUE(list[2].isArray());
    EXPECT_TRUE(v.get("empty")->isDict());
    // An absent key gives a null pointer, not a value of type null, so callers can tell "not
    // there" from "there but empty", as the empty dict one line up shows.
    EXPECT_EQ(v.get("missing"), nullptr);
    // Numbers written as strings (some exporters do) convert; text that is no number does not.
    bool ok = false;
    // Blanks around the number are allowed. The ok flag reports whether the whole text was a
    // number.
    EXPECT_EQ(PlistValue::makeString(" 12.5 ").asFloat(&ok), 12.5f);
    EXPECT_TRUE(ok);
    // ok is still true from the call before, so the check below also proves that a failed
    // conversion writes false. The returned number is ignored, as only the flag counts here.
    PlistValue::makeString("12abc").asFloat(&ok);
    EXPECT_FALSE(ok);
}

TEST(PlistTest, RejectsMalformedDocuments)
{
    // Most rows break one rule of the format. The 1x row guards against reading the leading digit
    // and ignoring the rest, and the two DOCTYPE rows carry declarations in square brackets, which
    // are refused whether they define an entity or just an element.
    const char* bad[] = {
        "",
        "<plist><dict><key>a</key>",                            // truncated
        "<notplist><dict/></notplist>",                         // wrong root
        "<plist></plist>",                                      // nothing inside
        "<plist><dict><key>a</key></dict></plist>",             // key without a value
        "<plist><dict><string>x</string></dict></plist>",       // value without a key
        "<plist><dict><key>a</key><integer>1x</integer></dict></plist>",
        "<plist><dict><key>a</key><float>1</float></dict></plist>",  // unknown element
        // declarations inside the document: an entity there would expand when a value is read
        "<!DOCTYPE plist [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]>"
        "<plist><string>&b;&b;&b;</string></plist>",
        "<!DOCTYPE plist [<!ELEMENT plist ANY>]><plist><string>x</string></plist>",
    };
    for (const char* text : bad) {
        // The value starts as the integer 7 so that the isNull check means something: a failed
        // parse must reset its output, not leave the old value or half a tree in it. parseRect
        // below keeps the opposite rule.
        PlistValue v = PlistValue::makeInteger(7);
        std::string error;
        EXPECT_FALSE(parsePlist(text, std::strlen(text), v, &error)) << text;
        EXPECT_TRUE(v.isNull()) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

// The usual document type line of a property list names an external DTD, which is never loaded.
TEST(PlistTest, AcceptsTheUsualDocumentTypeLine)
{
    // Unlike the two refused DOCTYPE rows above, this line has only a public and a system
    // identifier and no bracketed declarations, so there is nothing in it that could expand.
    const std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple Computer//DTD PLIST 1.0//EN\" "
        "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\"><string>x</string></plist>";
    PlistValue v;
    std::string error;
    ASSERT_TRUE(parsePlist(text.data(), text.size(), v, &error)) << error;
    EXPECT_EQ(v.asString(), "x");
}

TEST(PlistTest, ParsesPointSizeAndRectStrings)
{
    // rect is compared only when rectOk is true. The failing rows leave it at its default, which
    // no check reads.
    struct Case {
        const char* text;
        bool rectOk;
        Rect rect;
    } cases[] = {
        {"{{2,4},{30,40}}", true, Rect(2, 4, 30, 40)},
        {" { { 2.5 , -4 } , { 30 , 40 } } ", true, Rect(2.5f, -4, 30, 40)},
        {"{{2,4},{30}}", false, {}},
        {"{{2,4},{30,40}", false, {}},
        {"{{2,4},{30,40}}x", false, {}},
        {"{{a,4},{30,40}}", false, {}},
        {"", false, {}},
    };
    for (const Case& c : cases) {
        // The four nines mark an untouched output: a failed parse must leave the caller's
        // rectangle as it was, so defaults set before the call survive bad text. With
        // "{{2,4},{30}}" r must still be (9, 9, 9, 9), not (2, 4, 9, 9).
        Rect r(9, 9, 9, 9);
        EXPECT_EQ(parseRect(c.text, r), c.rectOk) << c.text;
        EXPECT_EQ(r, c.rectOk ? c.rect : Rect(9, 9, 9, 9)) << c.text;
    }
    Vec2 p;
    EXPECT_TRUE(parsePoint("{-3, 7.5}", p));
    EXPECT_EQ(p, Vec2(-3, 7.5f));
    // A third number makes the text invalid; it is not cut down to the first two.
    EXPECT_FALSE(parsePoint("{1,2,3}", p));
    Size s;
    EXPECT_TRUE(parseSize("{640,960}", s));
    EXPECT_EQ(s, Size(640, 960));
}

// ---- textures -------------------------------------------------------------------------------

TEST_F(AssetTest, TextureSizeComesFromThePngHeaderAndFormatFromTheDefaultAtLoad)
{
    writePng("Image/a.png", 640, 960);
    writePng("Image/b.png", 64, 32);
    // The name ends in .png but the signature is foreign. The text is longer than the 24 bytes
    // readPngSize asks for, so its length alone is no reason to refuse it.
    write("Image/not.png", "GIF89a this is no png at all.........");
    Director::getInstance()->setContentScaleFactor(2.f);

    Ptr<Texture2D> a = TextureCache::getInstance()->addImage("Image/a.png");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->getPixelsWide(), 640);
    EXPECT_EQ(a->getPixelsHigh(), 960);
    EXPECT_EQ(a->getContentSize(), Size(320, 480));  // points = pixels / content scale
    EXPECT_EQ(a->getPixelFormat(), PixelFormat::RGBA8888);

    // The default is static state of Texture2D, so it holds for each later load until it is set
    // again. That is why a and b, loaded on either side of this line, end up with different
    // formats.
    Texture2D::setDefaultAlphaPixelFormat(PixelFormat::RGBA4444);
    Ptr<Texture2D> b = TextureCache::getInstance()->addImage("Image/b.png");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->getPixelFormat(), PixelFormat::RGBA4444);
    // The format is the one in force at load: a cached texture keeps its own.
    EXPECT_EQ(TextureCache::getInstance()->addImage("Image/a.png"), a);
    EXPECT_EQ(a->getPixelFormat(), PixelFormat::RGBA8888);
    // Asset names and full paths name the same texture.
    EXPECT_EQ(TextureCache::getInstance()->textureForKey(dir() + "Image/b.png"), b);

    EXPECT_EQ(TextureCache::getInstance()->addImage("Image/not.png"), nullptr);
    // Removal takes one key out of the cache: b stays findable, and a itself lives on through the
    // Ptr held here.
    TextureCache::getInstance()->removeTextureForKey("Image/a.png");
    EXPECT_EQ(TextureCache::getInstance()->textureForKey("Image/a.png"), nullptr);
    EXPECT_EQ(TextureCache::getInstance()->textureForKey("Image/b.png"), b);
}

// Decoding ahead: every picture the cache adds is decoded on a worker; a renderer takes exactly
// the pixels a decode on the spot gives, in the texture's own format; a texture removed before
// it is drawn takes its decode with it; switching off waits for the workers and drops the rest.
TEST_F(AssetTest, PicturesDecodedAheadAreTheOnesADecodeOnTheSpotGives)
{
    Image picture;
    picture.width = 300;
    picture.height = 200;
    picture.rgba.resize(size_t(300) * 200 * 4);
    // One row is 300 * 4 = 1200 bytes, so i / 1200 is the row number and is added to a running
    // pattern, which makes neighbouring rows differ. The alpha bytes vary too: the first pixel's
    // is 3 * 37 = 111, so the picture is not opaque, which a check below relies on.
    for (size_t i = 0; i < picture.rgba.size(); ++i) picture.rgba[i] = uint8_t((i * 37 + i / 1200) % 256);
    // The pictures are written with writePngFile and a path built by hand, so the folder is
    // created first.
    std::filesystem::create_directories(dir() + "Image");
    // All seven files hold the same picture, so the pixels of one can later be compared with those
    // of another.
    for (const char* name : {"g", "h", "gone", "k0", "k1", "k2", "k3"})
        ASSERT_TRUE(writePngFile(dir() + "Image/" + name + ".png", picture));
    // The length is passed because the bytes contain zeros, at which a plain C string would end.
    // It is 8 bytes of signature, 4 of length, 4 of type, 13 of header data and 4 of checksum, 33
    // in all. The header announces 8 by 8 pixels but no picture data follows, so the texture can
    // be created and only its decode fails.
    write("Image/broken.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x08\0\0\0\x08\x08\x06\0\0\0\0\0\0\0", 33));

    TextureCache* cache = TextureCache::getInstance();
    // This comes before the first addImage, so that the four pictures added next are all handed to
    // the workers.
    cache->setDecodeAhead(true);
    ASSERT_TRUE(cache->decodeAhead());
    Ptr<Texture2D> g = cache->addImage("Image/g.png");
    // Only h is loaded under RGBA4444. The default is put back straight after, so gone and broken
    // are not affected.
    Texture2D::setDefaultAlphaPixelFormat(PixelFormat::RGBA4444);
    Ptr<Texture2D> h = cache->addImage("Image/h.png");
    Texture2D::setDefaultAlphaPixelFormat(PixelFormat::RGBA8888);
    Ptr<Texture2D> gone = cache->addImage("Image/gone.png");
    Ptr<Texture2D> broken = cache->addImage("Image/broken.png");
    ASSERT_TRUE(g && h && gone && broken);
    // The broken picture counts as well, since its failure is kept until somebody takes it. The
    // number must not depend on how far the workers have come, or this check would vary with
    // timing.
    EXPECT_EQ(cache->decodedAheadCount(), 4u);
    // The test still holds gone, so it is the removal from the cache that drops the decode, not
    // the end of the texture.
    cache->removeTextureForKey("Image/gone.png");
    EXPECT_EQ(cache->decodedAheadCount(), 3u);

    std::vector<uint8_t> first;
    // g and h cover a four-byte and a two-byte format. For each, the pixels taken from the cache
    // are compared with a fresh decode of the same file in the same format.
    for (const Ptr<Texture2D>& tex : {g, h}) {
        SCOPED_TRACE(pixelFormatName(tex->getPixelFormat()));
        TexturePixels ahead, now;
        std::string error;
        ASSERT_TRUE(cache->takePixels(*tex, ahead, &error)) << error;
        ASSERT_TRUE(decodeTexturePixels(tex->getFileName(), tex->getPixelFormat(), now, &error)) << error;
        EXPECT_EQ(ahead.format, tex->getPixelFormat());
        EXPECT_EQ(ahead.width, 300);
        EXPECT_EQ(ahead.height, 200);
        // 60000 pixels make 240000 bytes at four bytes each for RGBA8888 and 120000 at two bytes
        // each for RGBA4444.
        EXPECT_EQ(ahead.packed.size(), size_t(300) * 200 * bytesPerPixel(tex->getPixelFormat()));
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing both byte lists in full.
        EXPECT_TRUE(ahead.packed == now.packed);
        EXPECT_FALSE(ahead.opaque);
        // g comes first in the loop, so first keeps the RGBA8888 pixels that the later takes are
        // checked against.
        if (first.empty()) first = ahead.packed;
    }
    TexturePixels none;
    std::string error;
    // A take of a failed decode reports the error and still uses up the entry. Of the three left
    // after the removal, g and h went in the loop and broken goes here, so the count reaches 0.
    EXPECT_FALSE(cache->takePixels(*broken, none, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(cache->decodedAheadCount(), 0u);
    // Taken once: another renderer's take decodes on the spot, to the same pixels.
    TexturePixels again;
    ASSERT_TRUE(cache->takePixels(*g, again));
    EXPECT_TRUE(again.packed == first);
    // The same file loaded again under another format is packed in that one.
    cache->removeTextureForKey("Image/g.png");
    // The key had to be removed first: addImage returns a cached texture as it is, with the format
    // it was loaded in, so without the removal the new default would have no effect.
    Texture2D::setDefaultAlphaPixelFormat(PixelFormat::RGB565);
    Ptr<Texture2D> g565 = cache->addImage("Image/g.png");
    Texture2D::setDefaultAlphaPixelFormat(PixelFormat::RGBA8888);
    TexturePixels packed565;
    ASSERT_TRUE(cache->takePixels(*g565, packed565));
    EXPECT_EQ(packed565.format, PixelFormat::RGB565);
    // RGB565 takes two bytes a pixel, so 60000 pixels pack into 120000 bytes.
    EXPECT_EQ(packed565.packed.size(), size_t(300) * 200 * 2);

    // Pictures nobody takes: only those older than asked go; all of them when asked for all.
    for (const char* name : {"Image/k0.png", "Image/k1.png"}) ASSERT_TRUE(cache->addImage(name));
    // Both pictures were added a moment ago, so neither is older than the limit and both stay.
    cache->dropDecoded(3600.0);
    EXPECT_EQ(cache->decodedAheadCount(), 2u);
    // Without an argument there is no age to reach, so the two fresh decodes go as well.
    cache->dropDecoded();
    EXPECT_EQ(cache->decodedAheadCount(), 0u);
    // Switched off with decodes in flight: the workers finish and are joined, nothing is left.
    for (const char* name : {"Image/k2.png", "Image/k3.png"}) ASSERT_TRUE(cache->addImage(name));
    // The workers may still be busy with k2 and k3 here. The call must not return before they are
    // done, since the count is read directly after it.
    cache->setDecodeAhead(false);
    EXPECT_FALSE(cache->decodeAhead());
    EXPECT_EQ(cache->decodedAheadCount(), 0u);
    // Off, a take decodes on the spot.
    TexturePixels off;
    // Switching off dropped the decode but not the texture, so k3 is still found by its key. It
    // holds the same picture as g and was loaded under RGBA8888, so its pixels must equal first.
    ASSERT_TRUE(cache->takePixels(*cache->textureForKey("Image/k3.png"), off));
    EXPECT_TRUE(off.packed == first);
}

TEST(PngHeaderTest, RejectsTruncatedOrForeignHeaders)
{
    // This is the shortest input that holds a size: 8 bytes of signature, 4 of length, the four
    // letters IHDR, then width and height in 4 bytes each. Both numbers have the high byte first,
    // so 0, 0, 1, 0 is 256; read the other way round it would be 65536.
    unsigned char png[24] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                             0, 0, 1, 0, 0, 0, 0, 2};
    int w = 0, h = 0;
    EXPECT_TRUE(readPngSize(png, sizeof png, w, h));
    EXPECT_EQ(w, 256);
    EXPECT_EQ(h, 2);
    // One byte short cuts off the last byte of the height, so the reader has to refuse before it
    // touches index 23.
    EXPECT_FALSE(readPngSize(png, 23, w, h));
    // Index 12 is the first letter of IHDR. It is put back below, so that the last refusal can
    // only come from the zero height.
    png[12] = 'X';
    EXPECT_FALSE(readPngSize(png, sizeof png, w, h));
    png[12] = 'I';
    png[23] = 0;  // zero height
    EXPECT_FALSE(readPngSize(png, sizeof png, w, h));
}

// ---- sprite sheets --------------------------------------------------------------------------

// One sheet in either key spelling: format 2 (frame/offset/rotated/sourceSize) or format 3
// (textureRect/spriteOffset/textureRotated/spriteSourceSize).
std::string sheet(int format, const std::string& textureName, const std::string& extraFrames = "")
{
    // The format changes only the key names, the empty alias list and the number in the metadata.
    // The values are the same in both, so one set of expectations fits the two formats.
    const bool f3 = format == 3;
    // Builds one key and dict pair for the frames dictionary. rect, offset and source are passed
    // through as text, so a caller can put in whatever spelling it wants to have parsed.
    auto frame = [&](const char* name, const char* rect, const char* offset, bool rotated, const char* source) {
        return std::string("<key>") + name + "</key><dict>" + "<key>" + (f3 ? "textureRect" : "frame") +
               "</key><string>" + rect + "</string>" + "<key>" + (f3 ? "spriteOffset" : "offset") +
               "</key><string>" + offset + "</string>" + "<key>" + (f3 ? "textureRotated" : "rotated") + "</key>" +
               (rotated ? "<true/>" : "<false/>") + "<key>" + (f3 ? "spriteSourceSize" : "sourceSize") +
               "</key><string>" + source + "</string>" + (f3 ? "<key>aliases</key><array/>" : "") + "</dict>";
    };
    // extraFrames lands inside the frames dictionary after the two standard frames, so it must
    // consist of whole key and dict pairs. textureName is written as given and is looked up beside
    // the plist by the loader.
    return plist("<dict><key>frames</key><dict>" +
                 frame("btn_start.png", "{{2,4},{100,60}}", "{0,0}", false, "{100,60}") +
                 frame("arm.png", "{{110,4},{80,200}}", "{3,-5}", true, "{90,214}") + extraFrames +
                 "</dict><key>metadata</key><dict><key>format</key><integer>" + std::to_string(format) +
                 "</integer><key>textureFileName</key><string>" + textureName +
                 "</string><key>realTextureFileName</key><string>" + textureName +
                 "</string><key>size</key><string>{512,256}</string></dict></dict>");
}

// The parameter is the format number that is handed to sheet().
class SheetFormatTest : public AssetTest, public ::testing::WithParamInterface<int> {};

TEST_P(SheetFormatTest, ReadsFramesInPixelsAndPoints)
{
    writePng("Image/game/game1@2x.png", 512, 256);
    write("Image/game/game1@2x.plist", sheet(GetParam(), "game1@2x.png"));
    // The factor of 2 is in force before the sheet loads. The values in points below are the pixel
    // values divided by it.
    Director::getInstance()->setContentScaleFactor(2.f);

    ASSERT_TRUE(SpriteFrameCache::getInstance()->addSpriteFramesWithFile("Image/game/game1@2x.plist"));
    // A good sheet loads without a word. The bad-input tests count log lines, so a stray message
    // here would matter.
    EXPECT_TRUE(takeLogs().empty());
    Ptr<SpriteFrame> btn = SpriteFrameCache::getInstance()->spriteFrameByName("btn_start.png");
    Ptr<SpriteFrame> arm = SpriteFrameCache::getInstance()->spriteFrameByName("arm.png");
    ASSERT_NE(btn, nullptr);
    ASSERT_NE(arm, nullptr);
    // The texture named by the metadata, beside the plist.
    ASSERT_NE(btn->getTexture(), nullptr);
    EXPECT_EQ(btn->getTexture(), TextureCache::getInstance()->textureForKey("Image/game/game1@2x.png"));
    EXPECT_EQ(btn->getTexture()->getPixelsWide(), 512);

    EXPECT_EQ(btn->getRectInPixels(), Rect(2, 4, 100, 60));
    EXPECT_FALSE(btn->isRotated());
    // (2, 4, 100, 60) in pixels, halved in each part.
    EXPECT_EQ(btn->getRect(), Rect(1, 2, 50, 30));
    EXPECT_EQ(btn->getOriginalSize(), Size(50, 30));

    // The rectangle of a rotated frame comes back as the sheet writes it, 80 by 200, with width
    // and height not swapped. Code that draws it has to take isRotated into account.
    EXPECT_EQ(arm->getRectInPixels(), Rect(110, 4, 80, 200));
    EXPECT_TRUE(arm->isRotated());
    EXPECT_EQ(arm->getOffsetInPixels(), Vec2(3, -5));
    EXPECT_EQ(arm->getOffset(), Vec2(1.5f, -2.5f));
    EXPECT_EQ(arm->getOriginalSizeInPixels(), Size(90, 214));
    // 90 / 2 = 45 and 214 / 2 = 107. This is the size before trimming, larger than the 80 by 200
    // pixels that are stored on the sheet.
    EXPECT_EQ(arm->getOriginalSize(), Size(45, 107));

    // A sprite made from the frame is as large as the frame's original size in points.
    Ptr<Sprite> s = Sprite::createWithSpriteFrameName("arm.png");
    ASSERT_TRUE(s);
    // Taking the trimmed rectangle instead would give 40 by 100, and a sprite would change its
    // size with the amount of empty border cut away.
    EXPECT_EQ(s->getContentSize(), Size(45, 107));
}

// The generator names the two runs format2 and format3, so a failure tells which key spelling
// broke.
INSTANTIATE_TEST_SUITE_P(Formats, SheetFormatTest, ::testing::Values(2, 3),
                         [](const ::testing::TestParamInfo<int>& i) { return "format" + std::to_string(i.param); });

TEST_F(AssetTest, SheetTexturesTakeTheDefaultFormatInForceWhenTheSheetLoads)
{
    // The order the game scene loads its sheets in: default, then 32-bit, then 16-bit.
    for (const char* n : {"g1", "g2", "g3"}) {
        writePng(std::string("Image/") + n + ".png", 64, 64);
        // The frame has no offset, rotation or source size, and the metadata has no texture name.
        // A sheet this bare must still load.
        write(std::string("Image/") + n + ".plist",
              plist(std::string("<dict><key>frames</key><dict><key>") + n +
                    ".png</key><dict><key>frame</key><string>{{0,0},{8,8}}</string></dict></dict>"
                    "<key>metadata</key><dict><key>format</key><integer>2</integer></dict></dict>"));
    }
    SpriteFrameCache* c = SpriteFrameCache::getInstance();
    Texture2D::setDefaultAlphaPixelFormat(PixelFormat::RGB565);
    // The second argument names the texture as an asset name of its own, for a sheet whose
    // metadata does not say which one it is.
    ASSERT_TRUE(c->addSpriteFramesWithFile("Image/g1.plist", "Image/g1.png"));
    Texture2D::setDefaultAlphaPixelFormat(PixelFormat::RGBA8888);
    ASSERT_TRUE(c->addSpriteFramesWithFile("Image/g2.plist", "Image/g2.png"));
    Texture2D::setDefaultAlphaPixelFormat(PixelFormat::RGBA4444);
    // No texture name given and none in the metadata: the plist's name with .png.
    ASSERT_TRUE(c->addSpriteFramesWithFile("Image/g3.plist"));
    // The three formats are read only after the last change of the default, so they show that each
    // texture kept the one it was loaded with.
    EXPECT_EQ(c->spriteFrameByName("g1.png")->getTexture()->getPixelFormat(), PixelFormat::RGB565);
    EXPECT_EQ(c->spriteFrameByName("g2.png")->getTexture()->getPixelFormat(), PixelFormat::RGBA8888);
    EXPECT_EQ(c->spriteFrameByName("g3.png")->getTexture()->getPixelFormat(), PixelFormat::RGBA4444);
    // Loading the sheets leaves the default as the test set it.
    EXPECT_EQ(Texture2D::getDefaultAlphaPixelFormat(), PixelFormat::RGBA4444);
}

TEST_F(AssetTest, RemovingASheetDropsOnlyTheFramesItStillOwns)
{
    writePng("Image/a.png", 512, 256);
    writePng("Image/b.png", 512, 256);
    // Sheet a brings btn_start.png and arm.png, and the second of them is the name that sheet b
    // takes over.
    write("Image/a.plist", sheet(2, "a.png"));
    // Sheet b also has "arm.png" (loaded later, it replaces a's) and a frame of its own.
    write("Image/b.plist",
          plist("<dict><key>frames</key><dict><key>arm.png</key><dict><key>frame</key><string>{{0,0},{10,10}}"
                "</string></dict><key>only_b.png</key><dict><key>frame</key><string>{{0,0},{4,4}}</string>"
                "</dict></dict><key>metadata</key><dict><key>format</key><integer>2</integer>"
                "<key>textureFileName</key><string>b.png</string></dict></dict>"));
    SpriteFrameCache* c = SpriteFrameCache::getInstance();
    // The order of the two loads matters: b has to come second for its arm.png to replace the one
    // from a.
    ASSERT_TRUE(c->addSpriteFramesWithFile("Image/a.plist"));
    ASSERT_TRUE(c->addSpriteFramesWithFile("Image/b.plist"));
    // Sheet a still counts as loaded although one of its two frames now belongs to b.
    EXPECT_TRUE(c->isSpriteFramesWithFileLoaded("Image/a.plist"));
    Ptr<Texture2D> texB = TextureCache::getInstance()->textureForKey("Image/b.png");
    EXPECT_EQ(c->findSpriteFrame("arm.png")->getTexture(), texB);

    // Going by the names in the plist alone would throw out b's arm.png here. Only frames that
    // still come from this sheet may go, so btn_start.png goes and arm.png stays.
    c->removeSpriteFramesFromFile("Image/a.plist");
    EXPECT_FALSE(c->isSpriteFramesWithFileLoaded("Image/a.plist"));
    EXPECT_EQ(c->findSpriteFrame("btn_start.png"), nullptr);
    ASSERT_NE(c->findSpriteFrame("arm.png"), nullptr);  // b's frame stays
    EXPECT_EQ(c->findSpriteFrame("arm.png")->getTexture(), texB);

    // A frame still shown survives the removal of its sheet and texture.
    Ptr<SpriteFrame> held(c->findSpriteFrame("only_b.png"));
    c->removeSpriteFramesFromFile("Image/b.plist");
    // The sheet and its texture live in two caches and are dropped by two calls.
    TextureCache::getInstance()->removeTextureForKey("Image/b.png");
    EXPECT_EQ(c->findSpriteFrame("only_b.png"), nullptr);
    EXPECT_EQ(TextureCache::getInstance()->textureForKey("Image/b.png"), nullptr);
    EXPECT_EQ(held->getTexture()->getPixelsWide(), 512);

    // Loading again after removal works (and loads the texture again).
    ASSERT_TRUE(c->addSpriteFramesWithFile("Image/a.plist"));
    EXPECT_NE(c->findSpriteFrame("btn_start.png"), nullptr);
    EXPECT_NE(TextureCache::getInstance()->textureForKey("Image/a.png"), nullptr);
}

TEST_F(AssetTest, FormatZeroAndFormatThreeAliasesAreRead)
{
    writePng("Image/old.png", 128, 128);
    // This oldest layout has separate number keys in place of the brace strings and no metadata at
    // all, so the format has to be taken as 0 and the texture name comes from the plist's own
    // name, old.png. The original height is negative.
    write("Image/old.plist",
          plist("<dict><key>frames</key><dict><key>f.png</key><dict><key>x</key><real>4</real><key>y</key>"
                "<real>6</real><key>width</key><real>20</real><key>height</key><real>10</real>"
                "<key>offsetX</key><real>1</real><key>offsetY</key><real>-1</real><key>originalWidth</key>"
                "<real>24</real><key>originalHeight</key><real>-12</real></dict></dict></dict>"));
    writePng("Image/new.png", 128, 128);
    write("Image/new.plist",
          plist("<dict><key>frames</key><dict><key>n.png</key><dict><key>textureRect</key><string>{{1,1},{5,5}}"
                "</string><key>aliases</key><array><string>n_alias.png</string></array></dict></dict>"
                "<key>metadata</key><dict><key>format</key><integer>3</integer></dict></dict>"));
    SpriteFrameCache* c = SpriteFrameCache::getInstance();
    ASSERT_TRUE(c->addSpriteFramesWithFile("Image/old.plist"));
    Ptr<SpriteFrame> f = c->findSpriteFrame("f.png");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->getRectInPixels(), Rect(4, 6, 20, 10));
    EXPECT_EQ(f->getOffsetInPixels(), Vec2(1, -1));
    // The sign of the stored -12 is dropped, so the height is 12.
    EXPECT_EQ(f->getOriginalSizeInPixels(), Size(24, 12));
    ASSERT_TRUE(c->addSpriteFramesWithFile("Image/new.plist"));
    // The alias leads to the very same frame object, not to a copy.
    EXPECT_EQ(c->findSpriteFrame("n_alias.png"), c->findSpriteFrame("n.png"));
    EXPECT_EQ(c->findSpriteFrame("n.png")->getOriginalSizeInPixels(), Size(5, 5));  // no sourceSize: the rect's
}

TEST_F(AssetTest, ABadFrameIsSkippedWithItsNameAndTheRestLoad)
{
    writePng("Image/a.png", 512, 256);
    // The two extra frames fail in different ways: the size pair of broken.png has one number, so
    // it does not parse, while the rectangle of zero.png parses but has a width of 0.
    write("Image/a.plist", sheet(2, "a.png",
                                 "<key>broken.png</key><dict><key>frame</key><string>{{1,2},{3}}</string></dict>"
                                 "<key>zero.png</key><dict><key>frame</key><string>{{1,2},{0,5}}</string></dict>"));
    // The call still succeeds. One bad frame costs only itself, not the sheet.
    ASSERT_TRUE(SpriteFrameCache::getInstance()->addSpriteFramesWithFile("Image/a.plist"));
    const auto lines = takeLogs();
    // One line for each skipped frame, in the order they stand in the sheet. This is an ASSERT
    // because the lines are indexed next.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("broken.png"), std::string::npos);
    EXPECT_NE(lines[0].find("Image/a.plist"), std::string::npos);
    EXPECT_NE(lines[1].find("zero.png"), std::string::npos);
    EXPECT_EQ(SpriteFrameCache::getInstance()->findSpriteFrame("broken.png"), nullptr);
    EXPECT_NE(SpriteFrameCache::getInstance()->findSpriteFrame("btn_start.png"), nullptr);
}

// ---- bitmap fonts -----------------------------------------------------------------------------

const char* kFnt =
    "info face=\"Score\" size=32 bold=0 italic=0 charset=\"\" unicode=1\n"
    "common lineHeight=40 base=32 scaleW=256 scaleH=256 pages=1 packed=0\n"
    "page id=0 file=\"score.png\"\n"
    "chars count=4\n"
    "char id=48 x=0 y=0 width=20 height=30 xoffset=2 yoffset=4 xadvance=24 page=0 chnl=15\n"
    "char id=49 x=20 y=0 width=10 height=30 xoffset=1 yoffset=4 xadvance=12 page=0 chnl=15\n"
    "char id=32 x=0 y=0 width=0 height=0 xoffset=0 yoffset=0 xadvance=16 page=0 chnl=15\n"
    "char id=12354 x=40 y=0 width=30 height=36 xoffset=0 yoffset=2 xadvance=32 page=0 chnl=15\n"
    "kernings count=1\n"
    "kerning first=49 second=48 amount=-4\n";

TEST_F(AssetTest, BitmapFontLabelLaysOutGlyphsWithOffsetsKerningAndLines)
{
    // The page entry in kFnt says just score.png, which is looked up in the folder of the .fnt
    // file.
    writePng("Image/font/score.png", 256, 256);
    write("Image/font/score.fnt", kFnt);
    Director::getInstance()->setContentScaleFactor(2.f);

    Ptr<LabelBMFont> l = LabelBMFont::create("10", "Image/font/score.fnt");
    ASSERT_TRUE(l);
    EXPECT_EQ(l->getString(), "10");
    ASSERT_EQ(l->getGlyphs().size(), 2u);
    // one and zero refer to elements of the label's glyph list, so they are used only until
    // setString lays the text out anew.
    const auto& one = l->getGlyphs()[0];
    const auto& zero = l->getGlyphs()[1];
    EXPECT_EQ(one.texture, TextureCache::getInstance()->textureForKey("Image/font/score.png"));
    // The place on the texture stays in pixels, while the quad below is in points.
    EXPECT_EQ(one.textureRect, Rect(20, 0, 10, 30));
    // Pixels: '1' at x 1, top 4 below the line top; '0' at pen 12 - 4 (kerning) + 2.
    // Line height 40 px, so y from the bottom = 40 - 4 - 30 = 6 px. Points are half.
    EXPECT_EQ(one.quad, Rect(0.5f, 3, 5, 15));
    // The x is (12 - 4 + 2) / 2 = 5, and 20 by 30 pixels become 10 by 15 points. Without the
    // kerning x would be 7.
    EXPECT_EQ(zero.quad, Rect(5, 3, 10, 15));
    // Width: pen after '0' = 8 + 24 = 32 px.
    EXPECT_EQ(l->getContentSize(), Size(16, 20));

    // A second line doubles the height; glyphs of the first line move up by one line.
    l->setString("0\n0");
    ASSERT_EQ(l->getGlyphs().size(), 2u);
    // The width is that of the widest line, 24 / 2 = 12, and the height is 2 * 40 / 2 = 40. The
    // line break yields no glyph.
    EXPECT_EQ(l->getContentSize(), Size(12, 40));
    // The first line lies one line height above the second: (40 + 6) / 2 = 23 against 6 / 2 = 3.
    EXPECT_FLOAT_EQ(l->getGlyphs()[0].quad.origin.y, 23.f);
    EXPECT_FLOAT_EQ(l->getGlyphs()[1].quad.origin.y, 3.f);

    // UTF-8 text finds the glyph by code point; a code point the font lacks is skipped.
    l->setString("\xE3\x81\x82?");
    ASSERT_EQ(l->getGlyphs().size(), 1u);
    EXPECT_EQ(l->getGlyphs()[0].codePoint, 12354u);

    // Centred lines shift within the widest line.
    l->setString("0\n1");
    // The text is already set at this point, so changing the alignment has to lay out the existing
    // lines again.
    l->setAlignment(TextAlignment::CENTER);
    ASSERT_EQ(l->getGlyphs().size(), 2u);
    // Widths 24 px and 12 px: the '1' line shifts by 6 px = 3 points.
    EXPECT_FLOAT_EQ(l->getGlyphs()[1].quad.origin.x, (6.f + 1.f) / 2.f);

    // The label draws one quad per glyph, tinted with its colour.
    {
        // Records the quads and ignores the transform, so the checks see what the label hands over
        // before it is placed.
        struct R : NullRenderer {
            std::vector<TextureQuad> q;
            void drawQuad(const TextureQuad& t, const AffineTransform&) override { q.push_back(t); }
        } r;
        l->setColor(Color3B(75, 75, 75));
        l->visit(r, AffineTransform::identity(), 255);
        // The text is still the two lines from above, 0 and 1, so two quads are due.
        ASSERT_EQ(r.q.size(), 2u);
        EXPECT_EQ(r.q[0].color, Color3B(75, 75, 75));
    }
}

// The label's glyph walk reads the table's bytes as the codec does: with a font that has every
// character of the table (U+FFFD too), one glyph per character, a malformed piece as U+FFFD.
TEST_F(AssetTest, BitmapFontLabelReadsTheUtf8TableAsTheCodecDoes)
{
    // A set, because the same character may turn up in several rows and the font should declare
    // each one once.
    std::set<uint32_t> all;
    for (const utf8cases::Case& c : utf8cases::table()) all.insert(c.codePoints.begin(), c.codePoints.end());
    // All glyphs share one rectangle and one advance. Only whether a code point is present matters
    // here, not where it is drawn.
    std::string fnt = "common lineHeight=16 base=16 scaleW=64 scaleH=64 pages=1\npage id=0 file=\"t.png\"\n";
    for (uint32_t cp : all)
        fnt += "char id=" + std::to_string(cp) + " x=0 y=0 width=8 height=8 xoffset=0 yoffset=0 xadvance=8 page=0\n";
    writePng("Image/font/t.png", 64, 64);
    write("Image/font/t.fnt", fnt);
    Ptr<LabelBMFont> l = LabelBMFont::create("", "Image/font/t.fnt");
    ASSERT_TRUE(l);
    for (const utf8cases::Case& c : utf8cases::table()) {
        SCOPED_TRACE(c.label);
        l->setString(c.bytes);
        std::vector<uint32_t> got;
        for (const LabelBMFont::Glyph& g : l->getGlyphs()) got.push_back(g.codePoint);
        // The whole sequences are compared, so a character that is lost, doubled or out of place
        // fails the row.
        EXPECT_EQ(got, c.codePoints);
    }
}

TEST_F(AssetTest, FontsAreParsedOnceAndShared)
{
    writePng("Image/font/score.png", 256, 256);
    write("Image/font/score.fnt", kFnt);
    Ptr<BMFontConfiguration> a = BMFontCache::getInstance()->fontForFile("Image/font/score.fnt");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->lineHeight, 40.f);
    EXPECT_EQ(a->kerning(49, 48), -4.f);
    // The kerning pair is ordered: 49 followed by 48 has -4, while the reverse is not listed and
    // gives 0.
    EXPECT_EQ(a->kerning(48, 49), 0.f);
    EXPECT_EQ(a->pagePath(0), dir() + "Image/font/score.png");
    // The full path and the asset name must lead to the same object, or the file would be parsed
    // and held twice.
    EXPECT_EQ(BMFontCache::getInstance()->fontForFile(dir() + "Image/font/score.fnt"), a);
}

// ---- particles --------------------------------------------------------------------------------

std::string particles(int max, float duration, float life, const std::string& extra = "")
{
    // std::to_string writes six decimals, so 90 becomes 90.000000. Settings that are whole
    // numbers, such as maxParticles and emitterType, go out as reals too, and the reader has to
    // accept them.
    auto real = [](const char* k, float v) {
        return std::string("<key>") + k + "</key><real>" + std::to_string(v) + "</real>";
    };
    // The fixed values send particles upward at 90 +- 30 degrees with speed 80 to 120, shrinking
    // from size 16 to 4. extra goes in at the end and must be whole key and value pairs.
    return plist("<dict>" + real("maxParticles", float(max)) + real("duration", duration) +
                 real("particleLifespan", life) + real("angle", 90) + real("angleVariance", 30) +
                 real("speed", 100) + real("speedVariance", 20) + real("gravityx", 0) + real("gravityy", -50) +
                 real("startParticleSize", 16) + real("finishParticleSize", 4) + real("startColorRed", 1) +
                 real("startColorGreen", 1) + real("startColorBlue", 0) + real("startColorAlpha", 1) +
                 real("finishColorAlpha", 0) + real("emitterType", 0) +
                 "<key>textureFileName</key><string>star.png</string>" + extra + "</dict>");
}

TEST_F(AssetTest, ParticleFileSettingsAreRead)
{
    writePng("Image/game/star.png", 32, 32);
    write("Image/game/stars.plist",
          particles(50, 1.5f, 2.f,
                    "<key>sourcePositionx</key><real>160</real><key>sourcePositiony</key><real>287</real>"));
    Ptr<ParticleSystemQuad> p = ParticleSystemQuad::create("Image/game/stars.plist");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->getPosition(), Vec2(160, 287));  // the file places the emitter
    EXPECT_EQ(p->getTotalParticles(), 50);
    EXPECT_FLOAT_EQ(p->getDuration(), 1.5f);
    // 50 / 2 = 25 particles a second.
    EXPECT_FLOAT_EQ(p->getEmissionRate(), 25.f);  // maxParticles / particleLifespan
    EXPECT_EQ(p->getConfig().gravity, Vec2(0, -50));
    EXPECT_EQ(p->getConfig().startColor.b, 0.f);
    // The texture name in the file has no folder, and star.png is found beside the plist.
    EXPECT_EQ(p->getTexture(), TextureCache::getInstance()->textureForKey("Image/game/star.png"));
}

class ParticleSceneTest : public AssetTest {
protected:
    void SetUp() override
    {
        // The base class goes first, since the line after it already writes into the asset folder.
        AssetTest::SetUp();
        writePng("Image/game/star.png", 32, 32);
        scene = Scene::create();
        Director::getInstance()->runWithScene(scene);
    }
    void step(int n)
    {
        // A fixed step of 1/60 s keeps the tests independent of the real clock: step(15) is 0.25 s
        // of scene time however long it takes to run.
        for (int i = 0; i < n; ++i) Director::getInstance()->mainLoop(1.f / 60.f);
    }
    Ptr<Scene> scene;
};

TEST_F(ParticleSceneTest, EmitsAtMaxOverLifespanAndRemovesItselfWhenDone)
{
    // 60 particles over 1 s of life: 60 a second, capped at 60 alive.
    write("Image/game/stars.plist", particles(60, 0.5f, 1.f));
    Ptr<ParticleSystem> p = ParticleSystem::create("Image/game/stars.plist");
    ASSERT_TRUE(p);
    // p is also held by this test, so it can still be asked for its particles and its parent after
    // it has left the scene.
    p->setAutoRemoveOnFinish(true);
    scene->addChild(p, 75);
    step(1);  // the schedule starts in the step after it was added
    step(15);
    // 0.25 s at 60/s: about 15 (the emission counter needs to pass each interval).
    EXPECT_NEAR(double(p->getParticleCount()), 15.0, 1.0);
    // Now about 0.5 s have been emitted at 60 a second, which gives 30. No particle has reached
    // its life of 1 s yet, so none is missing.
    step(15);
    EXPECT_NEAR(double(p->getParticleCount()), 30.0, 1.0);
    // Emission stops after 0.5 s; the last particles die 1 s later.
    step(10);
    // 40 steps are 0.67 s, past the duration of 0.5 s. The system is inactive but stays in the
    // scene, because removal waits for the last particle and not just for the end of emission.
    EXPECT_FALSE(p->isActive());
    const size_t alive = p->getParticleCount();
    EXPECT_GT(alive, 0u);
    EXPECT_EQ(p->getParent(), scene.get());
    // After 70 steps, about 1.17 s, the particles born in the first 0.17 s are gone and the later
    // ones still live.
    step(30);
    EXPECT_LT(p->getParticleCount(), alive);
    // 110 steps are about 1.83 s. The last particle was born near 0.5 s and died near 1.5 s, so
    // the system is empty and has removed itself.
    step(40);
    EXPECT_EQ(p->getParticleCount(), 0u);
    EXPECT_EQ(p->getParent(), nullptr);
    EXPECT_EQ(scene->getChildrenCount(), 0u);
}

TEST_F(ParticleSceneTest, ForeverSystemsNeverStopAndSameSeedGivesSameParticles)
{
    // A duration of -1 means no end. The rate is 20 / 0.5 = 40 a second, so about 20 particles
    // live at a time.
    write("Image/game/loop.plist", particles(20, -1.f, 0.5f));
    Ptr<ParticleSystem> a = ParticleSystem::create("Image/game/loop.plist");
    Ptr<ParticleSystem> b = ParticleSystem::create("Image/game/loop.plist");
    ASSERT_TRUE(a && b);
    // With removal on finish switched on, a would leave the scene if it ever counted as finished.
    a->setAutoRemoveOnFinish(true);
    // Both seeds are set before the systems enter the scene, so that no particle is emitted from
    // another random state.
    a->setRandomSeed(7);
    b->setRandomSeed(7);
    scene->addChild(a);
    scene->addChild(b);
    step(600);  // ten seconds
    EXPECT_TRUE(a->isActive());
    EXPECT_EQ(a->getParent(), scene.get());
    EXPECT_GT(a->getParticleCount(), 5u);
    // This is an ASSERT because the loop below indexes both lists by the count of a.
    ASSERT_EQ(a->getParticleCount(), b->getParticleCount());
    for (size_t i = 0; i < a->getParticleCount(); ++i) {
        EXPECT_EQ(a->getParticles()[i].pos, b->getParticles()[i].pos);
        EXPECT_EQ(a->getParticles()[i].size, b->getParticles()[i].size);
    }
    // Upward at 90 +- 30 degrees with speed 80..120: every live particle is above the emitter
    // early in its life (gravity -50 cannot pull it below in 0.5 s).
    for (const auto& p : a->getParticles()) EXPECT_GT(p.pos.y, 0.f);
    // Sizes shrink from 16 toward 4 and alpha fades toward 0.
    for (const auto& p : a->getParticles()) {
        EXPECT_LE(p.size, 16.f);
        // The small allowance covers the rounding that adds up when the size is changed step by
        // step.
        EXPECT_GE(p.size, 4.f - 1e-3f);
        EXPECT_LE(p.color.a, 1.f);
    }
}

TEST(TextureHandleTest, TheBackendReleaserRunsOnceForEachHandle)
{
    // Declared outside the inner block, because the releaser runs once more when the texture is
    // destroyed at the end of that block and still writes here.
    std::vector<intptr_t> released;
    auto releaser = [&](void* h) { released.push_back(reinterpret_cast<intptr_t>(h)); };
    {
        Ptr<Texture2D> t = makePtr<Texture2D>("/x.png", 4, 4, PixelFormat::RGBA4444);
        // The handles are small numbers dressed as pointers. They are only compared and passed on,
        // never dereferenced.
        t->setBackendHandle(reinterpret_cast<void*>(1), releaser);
        // Releasing on this call would free the handle that is still in use.
        t->setBackendHandle(reinterpret_cast<void*>(1), releaser);  // the same again: kept
        EXPECT_TRUE(released.empty());
        t->setBackendHandle(reinterpret_cast<void*>(2), releaser);  // a new one frees the old
        EXPECT_EQ(released, (std::vector<intptr_t>{1}));
        EXPECT_EQ(t->getBackendHandle(), reinterpret_cast<void*>(2));
    }
    // The end of the block destroyed the texture, which released handle 2. Handle 1 appears once
    // although it was set twice.
    EXPECT_EQ(released, (std::vector<intptr_t>{1, 2}));
}

TEST_F(ParticleSceneTest, RadiusModeParticlesCircleInwardAndDrawTintedQuads)
{
    // Emitter type 1 selects the mode with a radius. Green, blue and the variances are left out of
    // the file, and the checks below count on both colours being 0.
    write("Image/game/ring.plist",
          restest::plist("<dict><key>maxParticles</key><integer>10</integer><key>duration</key><real>-1</real>"
                         "<key>particleLifespan</key><real>1</real><key>emitterType</key><integer>1</integer>"
                         "<key>maxRadius</key><real>100</real><key>minRadius</key><real>0</real>"
                         "<key>rotatePerSecond</key><real>90</real><key>startParticleSize</key><real>8</real>"
                         "<key>startColorRed</key><real>1</real><key>startColorAlpha</key><real>1</real>"
                         "<key>finishColorRed</key><real>1</real><key>finishColorAlpha</key><real>1</real>"
                         "<key>blendFuncDestination</key><integer>1</integer>"
                         "<key>textureFileName</key><string>star.png</string></dict>"));
    Ptr<ParticleSystem> p = ParticleSystem::create("Image/game/ring.plist");
    ASSERT_TRUE(p);
    scene->addChild(p);
    step(31);  // the first particle is about half a second old
    ASSERT_FALSE(p->getParticles().empty());
    // This holds the least time left to live, not an age. It starts at the full life of 1 s, so a
    // particle that has aged at all is below it.
    float oldest = 1.f;
    // Points into the system's own list, so the scene must not be stepped again while it is in
    // use.
    const ParticleSystem::Particle* first = nullptr;
    for (const auto& q : p->getParticles())
        if (q.timeToLive < oldest) {
            oldest = q.timeToLive;
            first = &q;
        }
    ASSERT_NE(first, nullptr);
    // Radius shrinks linearly from 100 to 0 over the 1 s life.
    EXPECT_NEAR(first->pos.length(), 100.f * oldest, 2.f);

    struct R : NullRenderer {
        std::vector<TextureQuad> q;
        void drawQuad(const TextureQuad& t, const AffineTransform&) override { q.push_back(t); }
    } r;
    p->visit(r, AffineTransform::identity(), 255);
    ASSERT_EQ(r.q.size(), p->getParticleCount());
    EXPECT_EQ(r.q[0].color, Color3B(255, 0, 0));
    EXPECT_EQ(r.q[0].opacity, 255);
    // The quad is 8 wide and centred on zero, from -4 to 4. The particle's position is not in it,
    // so that has to arrive through the transform, which this recorder ignores.
    EXPECT_EQ(r.q[0].quad, Rect(-4, -4, 8, 8));
    EXPECT_TRUE(r.q[0].additive);  // destination factor ONE
    EXPECT_EQ(r.q[0].texture, TextureCache::getInstance()->textureForKey("Image/game/star.png"));
}

// ---- bad input --------------------------------------------------------------------------------

struct BadInput {
    // Serves as the failure message and, with other characters turned into underscores, as the
    // test's name, so it must differ from row to row.
    const char* what;
    // May be null when the case needs no file. It gets the running fixture, through which it
    // writes into that test's asset folder.
    std::function<void(AssetTest&)> prepare;
    std::function<bool()> producesSomething;  // true = a non-empty result (wrong)
    const char* named;                         // the file or frame the log line must name
};
// GoogleTest finds this by its name and argument type and prints the short text in place of the
// raw bytes of the struct.
void PrintTo(const BadInput& c, std::ostream* os) { *os << c.what; }

class BadInputTest : public AssetTest, public ::testing::WithParamInterface<BadInput> {};

TEST_P(BadInputTest, LogsOneLineNamingItAndGivesAnEmptyResult)
{
    const BadInput& c = GetParam();
    // The check is needed because calling an empty std::function throws.
    if (c.prepare) c.prepare(*this);
    // Discards whatever the preparation logged, so the count below covers the failing call alone.
    takeLogs();
    // Counted before and after, so that a refused sheet cannot leave some of its frames behind in
    // the cache.
    const size_t framesBefore = SpriteFrameCache::getInstance()->frameCount();
    EXPECT_FALSE(c.producesSomething()) << c.what;
    EXPECT_EQ(SpriteFrameCache::getInstance()->frameCount(), framesBefore) << c.what;
    const auto lines = takeLogs();
    // Exactly one line: a failure that passes through several layers, such as a label whose font
    // lacks its page picture, must not be reported again by each of them.
    ASSERT_EQ(lines.size(), 1u) << c.what;
    EXPECT_NE(lines[0].find(c.named), std::string::npos) << c.what << ": " << lines[0];
}

// The last field names what is really at fault. For a sheet or font whose picture is missing that
// is the picture, not the file that was asked for.
const BadInput kBadInputs[] = {
    {"missing sheet", nullptr,
     [] { return SpriteFrameCache::getInstance()->addSpriteFramesWithFile("Image/none.plist"); }, "Image/none.plist"},
    {"malformed sheet", [](AssetTest& t) { t.write("Image/bad.plist", "<plist><dict><key>frames</key>"); },
     [] { return SpriteFrameCache::getInstance()->addSpriteFramesWithFile("Image/bad.plist"); }, "Image/bad.plist"},
    {"sheet without frames", [](AssetTest& t) { t.write("Image/nof.plist", plist("<dict/>")); },
     [] { return SpriteFrameCache::getInstance()->addSpriteFramesWithFile("Image/nof.plist"); }, "Image/nof.plist"},
    {"sheet whose texture is missing", [](AssetTest& t) { t.write("Image/s.plist", sheet(2, "gone.png")); },
     [] { return SpriteFrameCache::getInstance()->addSpriteFramesWithFile("Image/s.plist"); }, "Image/gone.png"},
    {"unknown frame name", nullptr,
     [] { return SpriteFrameCache::getInstance()->spriteFrameByName("no_such_frame.png") != nullptr; },
     "no_such_frame.png"},
    {"sprite from an unknown frame", nullptr,
     [] { return bool(Sprite::createWithSpriteFrameName("nothing_here.png")); }, "nothing_here.png"},
    {"missing picture", nullptr, [] { return TextureCache::getInstance()->addImage("Image/gone.png") != nullptr; },
     "Image/gone.png"},
    {"missing font", nullptr, [] { return bool(LabelBMFont::create("1", "Image/font/none.fnt")); },
     "Image/font/none.fnt"},
    {"malformed font", [](AssetTest& t) { t.write("Image/font/bad.fnt", "info face=x\nchar id=48 x=0\n"); },
     [] { return bool(LabelBMFont::create("1", "Image/font/bad.fnt")); }, "Image/font/bad.fnt"},
    {"font whose page is missing",
     [](AssetTest& t) { t.write("Image/font/nopage.fnt", kFnt); },
     [] { return bool(LabelBMFont::create("1", "Image/font/nopage.fnt")); }, "score.png"},
    {"missing particle file", nullptr, [] { return bool(ParticleSystemQuad::create("Image/none_p.plist")); },
     "Image/none_p.plist"},
    {"malformed particle file", [](AssetTest& t) { t.write("Image/p.plist", "<plist><dict><key>maxParticles"); },
     [] { return bool(ParticleSystemQuad::create("Image/p.plist")); }, "Image/p.plist"},
    {"particle file without maxParticles",
     [](AssetTest& t) { t.write("Image/q.plist", plist("<dict><key>duration</key><real>1</real></dict>")); },
     [] { return bool(ParticleSystemQuad::create("Image/q.plist")); }, "Image/q.plist"},
    {"missing sound effect", nullptr,
     [] { return SimpleAudioEngine::getInstance()->playEffect("Sound/none.wav") != 0; }, "Sound/none.wav"},
    {"missing background music", nullptr,
     [] {
         // Starting music gives this test no result to check, so the playing state is asked for
         // instead.
         SimpleAudioEngine::getInstance()->playBackgroundMusic("Sound/none.mp3");
         return SimpleAudioEngine::getInstance()->isBackgroundMusicPlaying();
     },
     "Sound/none.mp3"},
};

INSTANTIATE_TEST_SUITE_P(Cases, BadInputTest, ::testing::ValuesIn(kBadInputs),
                         [](const ::testing::TestParamInfo<BadInput>& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names and wants them unique, so "missing sheet" becomes
                             // missing_sheet.
                             std::string n;
                             for (const char* p = info.param.what; *p; ++p) n += std::isalnum(*p) ? *p : '_';
                             return n;
                         });

} // namespace
