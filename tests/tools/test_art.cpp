// The generated pack's pictures as the game shows them: readable tinted digits, an arm that fills
// the round's screen, the belly that shows from the first frame of a suck, gentle gradients where
// sheets load as RGBA4444, and the smaller things a player notices (the trophy rate's percent
// sign, the logo's circle marks, gallery and ranking margins, slap arms reaching off screen).
#include "assetgen/AssetList.h"

#include "engine/resource/BMFont.h"
#include "engine/resource/SpriteFrame.h"
#include "engine/resource/SpriteFrameCache.h"
#include "engine/resource/TextureCache.h"
#include "engine/system/FileUtils.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using namespace assetlist;

namespace {

struct Rgba {
    int r = 0, g = 0, b = 0, a = 0;  // straight (not premultiplied) colour
};

// A PNG read with cairo: pixels as straight RGBA.
struct Image {
    int w = 0, h = 0;
    std::vector<Rgba> px;
    const Rgba& at(int x, int y) const { return px[static_cast<size_t>(y) * w + x]; }
};

Image readPng(const std::string& path)
{
    Image img;
    cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return img;
    }
    cairo_surface_flush(s);
    img.w = cairo_image_surface_get_width(s);
    img.h = cairo_image_surface_get_height(s);
    const int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    img.px.resize(static_cast<size_t>(img.w) * img.h);
    for (int y = 0; y < img.h; ++y)
        for (int x = 0; x < img.w; ++x) {
            const uint32_t v = *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4);
            Rgba c;
            c.a = static_cast<int>(v >> 24);
            const auto straight = [&](int premultiplied) { return c.a ? std::min(255, premultiplied * 255 / c.a) : 0; };
            c.r = straight((v >> 16) & 0xff);
            c.g = straight((v >> 8) & 0xff);
            c.b = straight(v & 0xff);
            img.px[static_cast<size_t>(y) * img.w + x] = c;
        }
    cairo_surface_destroy(s);
    return img;
}

Image crop(const Image& from, int x0, int y0, int w, int h)
{
    Image img;
    img.w = w;
    img.h = h;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.px.push_back(from.at(x0 + x, y0 + y));
    return img;
}

// Connected regions (4-neighbours) of the pixels `in` selects that do not touch the image's
// border, with at least `minSize` pixels: the holes of a glyph, the gaps inside a word.
int enclosedRegions(const Image& img, const std::function<bool(const Rgba&)>& in, int minSize)
{
    std::vector<int> label(img.px.size(), 0);
    int count = 0, next = 1;
    for (int sy = 0; sy < img.h; ++sy)
        for (int sx = 0; sx < img.w; ++sx) {
            const size_t start = static_cast<size_t>(sy) * img.w + sx;
            if (label[start] || !in(img.px[start])) continue;
            std::vector<size_t> todo{start};
            label[start] = next;
            int size = 0;
            bool border = false;
            while (!todo.empty()) {
                const size_t i = todo.back();
                todo.pop_back();
                ++size;
                const int x = static_cast<int>(i % img.w), y = static_cast<int>(i / img.w);
                if (x == 0 || y == 0 || x == img.w - 1 || y == img.h - 1) border = true;
                const int nx[] = {x - 1, x + 1, x, x}, ny[] = {y, y, y - 1, y + 1};
                for (int k = 0; k < 4; ++k) {
                    if (nx[k] < 0 || ny[k] < 0 || nx[k] >= img.w || ny[k] >= img.h) continue;
                    const size_t j = static_cast<size_t>(ny[k]) * img.w + nx[k];
                    if (!label[j] && in(img.px[j])) {
                        label[j] = next;
                        todo.push_back(j);
                    }
                }
            }
            ++next;
            if (!border && size >= minSize) ++count;
        }
    return count;
}

class Art : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* dir = std::getenv("PELLORA_ASSETS");
        ASSERT_NE(dir, nullptr) << "PELLORA_ASSETS names the generated asset folder";
        m_root = dir;
        engine::FileUtils::getInstance()->setAssetRoot(m_root);
    }
    void TearDown() override
    {
        for (const Sheet& s : sheets()) engine::SpriteFrameCache::getInstance()->removeSpriteFramesFromFile(s.plist);
        engine::TextureCache::getInstance()->removeAllTextures();
    }

    // Where a frame lies in its sheet's atlas, as the sheet's property list says; empty when
    // the frame is unknown or rotated (the generator neither trims nor rotates).
    engine::Rect rectInAtlas(const Sheet& s, const std::string& name)
    {
        engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(s.plist, s.texture);
        engine::Ptr<engine::SpriteFrame> sf = engine::SpriteFrameCache::getInstance()->findSpriteFrame(name);
        if (!sf || sf->isRotated()) return engine::Rect();
        return sf->getRectInPixels();
    }

    // The pixels of a frame, cut from its sheet's atlas.
    Image frame(const std::string& name)
    {
        for (const Sheet& s : sheets())
            for (const Frame& f : s.frames)
                for (const std::string& n : frameNames(f)) {
                    if (n != name) continue;
                    const engine::Rect r = rectInAtlas(s, name);
                    const Image atlas = readPng(m_root + "/" + s.texture);
                    if (atlas.w == 0 || r.size.width <= 0) return Image();
                    return crop(atlas, static_cast<int>(r.origin.x), static_cast<int>(r.origin.y),
                                static_cast<int>(r.size.width), static_cast<int>(r.size.height));
                }
        return Image();
    }

    std::string m_root;
};

TEST_F(Art, ScoreDigitsKeepTheirHolesOpenWhenTintedBlack)
{
    // The game tints the score font black (and the trophy rate grey): a tint multiplies the
    // colour and leaves alpha, so a hole must be transparent in the page itself.
    engine::Ptr<engine::BMFontConfiguration> font = engine::BMFontCache::getInstance()->fontForFile("Image/font/score.fnt");
    ASSERT_NE(font, nullptr);
    const Image page = readPng(font->pagePath(0));
    ASSERT_GT(page.w, 0);
    const struct {
        char digit;
        int holes;
    } cases[] = {{'0', 1}, {'4', 1}, {'6', 1}, {'8', 2}, {'9', 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("digit ") + c.digit);
        const engine::BMFontChar* ch = font->findChar(static_cast<unsigned char>(c.digit));
        ASSERT_NE(ch, nullptr);
        const Image glyph = crop(page, static_cast<int>(ch->rect.origin.x), static_cast<int>(ch->rect.origin.y),
                                 static_cast<int>(ch->rect.size.width), static_cast<int>(ch->rect.size.height));
        EXPECT_EQ(enclosedRegions(glyph, [](const Rgba& p) { return p.a < 40; }, 12), c.holes);
    }
    engine::BMFontCache::getInstance()->removeFont("Image/font/score.fnt");
}

TEST_F(Art, TheArmFillsTheDesignSpaceBehindTheRoundAndTheResult)
{
    // At design (160, 140) in a round and (160, 65) on the result screen, scale 1, content
    // scale 2: every design point 0..320 x 0..480 lies on an opaque pixel of the picture.
    const Image arm = frame("bg_game_arm.png");
    ASSERT_GT(arm.w, 0);
    for (const double cy : {140.0, 65.0}) {
        SCOPED_TRACE(cy);
        const double left = 160 - arm.w / 4.0, top = cy + arm.h / 4.0;
        ASSERT_LE(left, 0);
        ASSERT_GE(160 + arm.w / 4.0, 320);
        ASSERT_LE(cy - arm.h / 4.0, 0);
        ASSERT_GE(top, 480);
        int transparent = 0;
        for (int dy = 0; dy < 480 * 2; ++dy)
            for (int dx = 0; dx < 320 * 2; ++dx) {
                const int x = static_cast<int>(dx - left * 2), y = static_cast<int>((top - 480) * 2 + dy);
                if (arm.at(x, y).a < 255) ++transparent;
            }
        EXPECT_EQ(transparent, 0);
    }
}

TEST_F(Art, TheBellyShowsThroughTheAbdomenInTheFirstFrameOfSucking)
{
    // The belly (tag 11) lies under the mosquito (tag 12) at the mosquito's own position and
    // grows from its centre: in the first frame of the first mosquito's 0.9 s suck it is
    // 1/54 of its size, a dot at the frames' centre. There the mosquito must let it show.
    const Image belly = frame("game_mosquito_stomach.png");
    ASSERT_GT(belly.w, 0);
    const Rgba skin{250, 221, 188, 255};
    for (int n = 0; n < 4; ++n) {
        SCOPED_TRACE("game_mosquito_suck_" + std::to_string(n) + ".png");
        const Image m = frame("game_mosquito_suck_" + std::to_string(n) + ".png");
        ASSERT_EQ(m.w, belly.w);
        ASSERT_EQ(m.h, belly.h);
        int best = 0;
        for (int y = m.h / 2 - 1; y <= m.h / 2; ++y)
            for (int x = m.w / 2 - 1; x <= m.w / 2; ++x) {
                const Rgba& b = belly.at(x, y);
                const Rgba& p = m.at(x, y);
                // Over the skin: (mosquito over belly over skin) against (mosquito over skin).
                const auto channel = [&](int bc, int sc) { return (255 - p.a) * (b.a * (bc - sc) / 255) / 255; };
                best = std::max({best, std::abs(channel(b.r, skin.r)), std::abs(channel(b.g, skin.g)),
                                 std::abs(channel(b.b, skin.b))});
            }
        EXPECT_GE(best, 40) << "the belly's first dot does not show through the mosquito";
    }
}

TEST_F(Art, BackgroundGradientsStayGentleForSheetsThatLoadAsRgba4444)
{
    // The how-to, registration, rank-change and play screens switch later sheets to RGBA4444 (16
    // levels a channel, 17 apart) and nothing switches back: a background gradient spans at most
    // three such levels, so that dithering spreads it into a few soft levels, not bands.
    const struct Column {
        const char* frame;
        int x;
        std::vector<std::pair<int, int>> rows;  // stretches of plain background in that column
    } columns[] = {
        {"bg_title.png", 634, {{0, 320}, {545, 959}}},
        {"bg_ranking.png", 1, {{0, 959}}},
        {"bg_treasure.png", 2, {{0, 959}}},
        {"howto_01.png", 4, {{0, 959}}},
    };
    for (const Column& c : columns) {
        SCOPED_TRACE(c.frame);
        const Image img = frame(c.frame);
        ASSERT_GT(img.w, c.x);
        int lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
        for (const auto& [y0, y1] : c.rows)
            for (int y = y0; y <= y1; ++y) {
                const Rgba& p = img.at(c.x, y);
                const int v[3] = {p.r, p.g, p.b};
                for (int k = 0; k < 3; ++k) {
                    lo[k] = std::min(lo[k], v[k]);
                    hi[k] = std::max(hi[k], v[k]);
                }
            }
        for (int k = 0; k < 3; ++k) EXPECT_LE(hi[k] - lo[k], 51) << "channel " << k;
    }
}

TEST_F(Art, TheTrophyRatesPercentSignFollowsTheNumber)
{
    // The rate is printed at design (25, 193) over "btn_treasure.png" at (30, 170): centred 44
    // pixels from the picture's left and 16 from its top; a three-digit rate ends at 64, a
    // two-digit one at 57.
    const Image button = frame("btn_treasure.png");
    ASSERT_GT(button.w, 0);
    int first = button.w, last = -1;
    for (int y = 6; y <= 28; ++y)
        for (int x = 0; x < button.w; ++x) {
            const Rgba& p = button.at(x, y);
            if (p.a > 200 && p.r < 140 && p.g < 140 && p.b < 140 && std::abs(p.r - p.b) < 20) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
        }
    ASSERT_GE(last, 0) << "no percent sign in the band";
    EXPECT_GE(first, 65) << "the sign would touch a rate of 100";
    EXPECT_LE(first, 68) << "the sign is far from the number";
}

TEST_F(Art, TheLogosCircleMarksAreOpenRings)
{
    // "ぺるぽん": the circle marks of ぺ and ぽ show the sky through them (a thick outline would
    // fill them into dots).
    const Image title = frame("bg_title.png");
    ASSERT_GT(title.w, 0);
    const Image logo = crop(title, 30, 70, 580, 160);
    const auto sky = [](const Rgba& p) { return p.b - p.r > 25 && p.b > 200; };
    EXPECT_GE(enclosedRegions(logo, sky, 10), 2);
}

TEST_F(Art, GalleryPicturesAndCursorStayOnTheScreen)
{
    // Columns 0 and 4 of the grid are centred at x = 30 and 290.
    for (const char* name : {"treasure_0.png", "select_cursor.png"}) {
        SCOPED_TRACE(name);
        const Image img = frame(name);
        ASSERT_GT(img.w, 0);
        EXPECT_GE(30 - img.w / 4.0, 0.0);
        EXPECT_LE(290 + img.w / 4.0, 320.0);
    }
}

TEST_F(Art, RankingRowsStayInsideTheListWindowsBorder)
{
    // The rows are 640 pixels wide over the whole screen; the list window's border in the
    // background (at the middle of the list, row 560) must stay visible beside them.
    const Image bg = frame("bg_ranking.png");
    ASSERT_GT(bg.w, 0);
    const auto fill = [&](int x) {
        const Rgba& p = bg.at(x, 560);
        return p.r > 225 && p.g > 225 && p.b > 225;
    };
    int innerLeft = 0, innerRight = bg.w - 1;
    while (innerLeft < bg.w / 2 && !fill(innerLeft)) ++innerLeft;
    while (innerRight > bg.w / 2 && !fill(innerRight)) --innerRight;
    ASSERT_GT(innerLeft, 0) << "no border found";
    for (const char* name : {"bg_world_me.png", "bg_world_white.png"}) {
        SCOPED_TRACE(name);
        const Image row = frame(name);
        ASSERT_EQ(row.w, bg.w);
        for (int y = 0; y < row.h; ++y)
            for (int x = 0; x < row.w; ++x)
                if (row.at(x, y).a > 16) {
                    EXPECT_GE(x, innerLeft) << "row " << y;
                    EXPECT_LE(x, innerRight) << "row " << y;
                    if (x < innerLeft || x > innerRight) return;
                }
    }
}

TEST_F(Art, SlapArmsFadeOutOffTheScreen)
{
    // Play: the hand is at (mosquito x - 90, 130), mosquitoes reach x = 300; the forearm comes in
    // from the left. Its first fully opaque column must be off screen even then.
    const Image hand = frame("bg_game_hit_hand.png");
    ASSERT_GT(hand.w, 0);
    int column = hand.w;
    for (int x = 0; x < hand.w && column == hand.w; ++x)
        for (int y = 0; y < hand.h; ++y)
            if (hand.at(x, y).a == 255) {
                column = x;
                break;
            }
    EXPECT_LE(300 - 90 - hand.w / 4.0 + column / 2.0, 0.0);
    // Title: the hand rests at (125, 218), its forearm coming down from above.
    const Image titleHand = frame("bg_title_hit_hand.png");
    ASSERT_GT(titleHand.w, 0);
    int row = titleHand.h;
    for (int y = 0; y < titleHand.h && row == titleHand.h; ++y)
        for (int x = 0; x < titleHand.w; ++x)
            if (titleHand.at(x, y).a == 255) {
                row = y;
                break;
            }
    EXPECT_GE(218 + titleHand.h / 4.0 - row / 2.0, 480.0);
}

TEST_F(Art, TheWordsBesideTheMosquitoStayWholeWhereverItIs)
{
    // A mosquito lands and walks anywhere from x 20 to 300. The hit word stands 120 points beside
    // it (toward the middle) at scale 1.4, the noticed word 100 points beside it at 1.7; both
    // anchored at their centres, content scale 2.
    const struct {
        const char* frame;
        double offset, scale;
    } words[] = {{"game_effect_0.png", 120, 1.4}, {"game_effect_3.png", 100, 1.7}};
    for (const auto& word : words) {
        SCOPED_TRACE(word.frame);
        const Image img = frame(word.frame);
        ASSERT_GT(img.w, 0);
        int first = img.w, last = -1;
        for (int y = 0; y < img.h; ++y)
            for (int x = 0; x < img.w; ++x)
                if (img.at(x, y).a > 4) {
                    first = std::min(first, x);
                    last = std::max(last, x);
                }
        ASSERT_GE(last, first) << "no word drawn";
        double worstLeft = 1e9, worstRight = -1e9;
        for (double mx = 20; mx <= 300; mx += 0.25) {
            const double x = mx <= 160 ? mx + word.offset : mx - word.offset;
            worstLeft = std::min(worstLeft, x + (first - img.w / 2.0) / 2 * word.scale);
            worstRight = std::max(worstRight, x + (last + 1 - img.w / 2.0) / 2 * word.scale);
        }
        EXPECT_GE(worstLeft, 0.0) << "the word's start is cut at the left edge";
        EXPECT_LE(worstRight, 320.0) << "the word's end is cut at the right edge";
    }
}

TEST_F(Art, AStretchedFrameSamplesOnlyItsOwnColoursAtItsEdges)
{
    // Stretched with linear filtering (the dimmer over the whole screen, 7 and 10 times), a
    // sprite's edge samples the texel beyond its frame half and half with its own edge texel: that
    // texel must repeat the edge, or a band of the atlas's transparent padding shows along it.
    for (const Sheet& s : sheets()) {
        const Image atlas = readPng(m_root + "/" + s.texture);
        ASSERT_GT(atlas.w, 0) << s.texture;
        const auto same = [](const Rgba& a, const Rgba& b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; };
        for (const Frame& f : s.frames)
            for (const std::string& name : frameNames(f)) {
                const engine::Rect r = rectInAtlas(s, name);
                ASSERT_GT(r.size.width, 0) << name;
                const int x0 = static_cast<int>(r.origin.x), y0 = static_cast<int>(r.origin.y);
                const int x1 = x0 + static_cast<int>(r.size.width) - 1, y1 = y0 + static_cast<int>(r.size.height) - 1;
                ASSERT_GE(x0, 1) << name;
                ASSERT_GE(y0, 1) << name;
                ASSERT_LT(x1 + 1, atlas.w) << name;
                ASSERT_LT(y1 + 1, atlas.h) << name;
                int wrong = 0;
                for (int y = y0 - 1; y <= y1 + 1; ++y)
                    for (int x = x0 - 1; x <= x1 + 1; ++x) {
                        if (x >= x0 && x <= x1 && y >= y0 && y <= y1) continue;
                        if (!same(atlas.at(x, y), atlas.at(std::clamp(x, x0, x1), std::clamp(y, y0, y1)))) ++wrong;
                    }
                EXPECT_EQ(wrong, 0) << name << " in " << s.texture;
            }
    }
}

TEST_F(Art, TheAdvertBandMeetsTheAdvertPagesWebView)
{
    // The page is placed in frame pixels: k = min(W / 320, H / 480), height k * 380 + 1, top
    // (H - height) / 2 - 1, truncated. The band under it stands at design (160, 25), scale 1:
    // it must reach the page's foot, opaque, or the title shows through a seam between them.
    const Image band = frame("bg_tesmo_app_advert.png");
    ASSERT_GT(band.w, 0);
    const double bandTop = 25 + band.h / 4.0;
    for (const auto& [W, H] : {std::pair<int, int>{640, 960}, {320, 480}, {960, 1440}}) {
        SCOPED_TRACE(std::to_string(W) + " x " + std::to_string(H));
        const double k = std::min(W / 320.0, H / 480.0);
        const int height = static_cast<int>(k * 380 + 1), top = static_cast<int>((H - height) / 2.0 - 1);
        const double pageFoot = 480 - (top + height) / k;
        EXPECT_GE(bandTop, pageFoot);
        int seeThrough = 0;
        for (int row = 0; row < band.h; ++row) {
            const double y = bandTop - row / 2.0;
            if (y > pageFoot + 0.5 || y < 0) continue;
            for (int x = 0; x < band.w; ++x) seeThrough += band.at(x, row).a < 255;
        }
        EXPECT_EQ(seeThrough, 0);
    }
}

// The result screen: mosquito i sits at (px + mx, 480 - (py - 12 + 50) - my) at scale 1.3, its
// score plate at (px - 2 + mx, 480 - (py + 25 + 50) - my) at 1.25, over the arm picture standing
// at (160, 65) (its top row at the top of the screen).
struct ResultPlace {
    double px, py, mx, my;
};
const ResultPlace kResultPlaces[8] = {{52, 40, -5, 0},     {162, 40, 0, 0},     {272, 40, 5, 0},
                                      {102, 185, -55, -43}, {222, 185, 55, -43}, {52, 330, -5, -73},
                                      {162, 330, 0, -73},   {272, 330, 5, -73}};

TEST_F(Art, TheResultScreensPlatesAndMosquitoesStandOnPlainWall)
{
    // Under every plate (with a margin of 3 points) and every mosquito's body (the middle of its
    // frame) the room shows only its wall, down to the table: no window frame, no wind chime.
    const Image arm = frame("bg_game_arm.png");
    ASSERT_GT(arm.w, 0);
    const Rgba wall[] = {{250, 243, 226, 255}, {244, 234, 212, 255}};
    const auto plain = [&](const Rgba& p) {
        for (const Rgba& w : wall)
            if (std::abs(p.r - w.r) <= 3 && std::abs(p.g - w.g) <= 3 && std::abs(p.b - w.b) <= 3) return true;
        return false;
    };
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE("mosquito " + std::to_string(i));
        const ResultPlace& r = kResultPlaces[i];
        struct Box {
            double x, y, halfW, halfH;
        };
        const Box boxes[] = {{r.px - 2 + r.mx, 480 - (r.py + 25 + 50) - r.my, 25 + 3, 10 + 3},
                             {r.px + r.mx, 480 - (r.py - 12 + 50) - r.my, 150 / 4.0 * 1.3 * 0.5, 112 / 4.0 * 1.3 * 0.4}};
        for (const Box& b : boxes) {
            int busy = 0;
            for (double y = b.y - b.halfH; y <= b.y + b.halfH; y += 0.5)
                for (double x = std::max(0.0, b.x - b.halfW); x <= std::min(319.5, b.x + b.halfW); x += 0.5) {
                    const int col = static_cast<int>(x * 2), row = static_cast<int>((480 - y) * 2);
                    // The bottom row stands on the table's edge (row 566) and the arm.
                    if (row < 0 || row >= 560) continue;
                    busy += !plain(arm.at(col, row));
                }
            EXPECT_EQ(busy, 0) << "around design (" << b.x << ", " << b.y << ")";
        }
    }
}

TEST_F(Art, MosquitoesOfTheResultScreensOuterColumnsAreWhole)
{
    // The outer columns stand at x 47 and 277 (scale 1.3): a frame shows from its column 3 to
    // its column 141 there. The poses seen on that screen keep inside.
    const int firstShown = static_cast<int>(std::ceil(75 - 47 * 2 / 1.3)), lastShown = static_cast<int>(75 + (320 - 277) * 2 / 1.3);
    for (const char* pattern : {"game_mosquito_walk_0.png", "game_mosquito_happy_%d.png", "game_mosquito_die_%d.png",
                                "game_mosquito_suck_%d.png", "game_mosquito_flat.png", "game_mosquito_notice.png"}) {
        for (int n = 0; n < 4; ++n) {
            char name[64];
            std::snprintf(name, sizeof name, pattern, n);
            const Image img = frame(name);
            if (img.w == 0) continue;
            SCOPED_TRACE(name);
            int first = img.w, last = -1;
            for (int y = 0; y < img.h; ++y)
                for (int x = 0; x < img.w; ++x)
                    if (img.at(x, y).a > 8) {
                        first = std::min(first, x);
                        last = std::max(last, x);
                    }
            EXPECT_GE(first, firstShown);
            EXPECT_LE(last, lastShown);
        }
    }
}

TEST_F(Art, TheSuckingMosquitoPiercesTheSkinAndItsBellyIsDeepRed)
{
    // The cue a player waits for, at about 75 points: the proboscis goes down to the feet's line
    // (the skin) on the head's side, in every frame of the suck; the belly that grows under the
    // abdomen is a saturated red, not a pale grey.
    const auto dark = [](const Rgba& p) { return p.a > 200 && p.r < 90 && p.g < 90 && p.b < 90; };
    const Image walk = frame("game_mosquito_walk_0.png");
    ASSERT_GT(walk.w, 0);
    int feet = 0;
    for (int y = 0; y < walk.h; ++y)
        for (int x = 0; x < walk.w; ++x)
            if (dark(walk.at(x, y))) feet = std::max(feet, y);
    for (int n = 0; n < 4; ++n) {
        const std::string name = "game_mosquito_suck_" + std::to_string(n) + ".png";
        SCOPED_TRACE(name);
        const Image m = frame(name);
        ASSERT_GT(m.w, 0);
        int deepest = 0, sore = 0;
        for (int y = 0; y < m.h; ++y)
            for (int x = m.w / 2 + 20; x < m.w; ++x) {
                const Rgba& p = m.at(x, y);
                if (dark(p)) deepest = std::max(deepest, y);
                // The skin's reddened dimple around it.
                if (y > feet && p.a > 100 && p.r > 140 && p.g < 110 && p.r - p.g > 60) ++sore;
            }
        EXPECT_GE(deepest, feet + 2) << "the proboscis stops at the skin";
        EXPECT_GE(sore, 6) << "no mark where it goes in";
    }
    const Image belly = frame("game_mosquito_stomach.png");
    ASSERT_GT(belly.w, 0);
    long r = 0, g = 0, count = 0;
    int top = belly.h, bottom = -1;
    for (int y = 0; y < belly.h; ++y)
        for (int x = 0; x < belly.w; ++x) {
            const Rgba& p = belly.at(x, y);
            if (p.a <= 128) continue;
            r += p.r;
            g += p.g;
            ++count;
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    ASSERT_GT(count, 0);
    // Full, it is fatter than the abdomen it fills (about 26 rows in the sucking pose).
    EXPECT_GE(bottom - top + 1, 36);
    EXPECT_GT(r / count, 150);
    EXPECT_LT(g / count, 60);
}

TEST_F(Art, EveryTrophyHasAPictureWhoseSilhouetteIsItsOwn)
{
    // The gallery tints a trophy not yet earned (20, 20, 20): only its outline is left. Any two
    // trophies' outlines (alpha over half) differ in at least a tenth of their pixels, and each
    // stands on a transparent ground.
    std::vector<std::vector<bool>> masks;
    for (int i = 0; i < 32; ++i) {
        const Image img = frame("treasure_" + std::to_string(i) + ".png");
        ASSERT_EQ(img.w, 100);
        ASSERT_EQ(img.h, 100);
        std::vector<bool> mask(img.px.size());
        long clearBorder = 0;
        for (size_t k = 0; k < img.px.size(); ++k) mask[k] = img.px[k].a > 128;
        for (int x = 0; x < img.w; ++x) clearBorder += img.at(x, 0).a == 0 && img.at(x, img.h - 1).a == 0;
        EXPECT_GE(clearBorder, img.w / 3) << "treasure_" << i << " fills its frame";
        masks.push_back(mask);
    }
    for (int a = 0; a < 32; ++a)
        for (int b = a + 1; b < 32; ++b) {
            long differ = 0, either = 0;
            for (size_t k = 0; k < masks[a].size(); ++k) {
                differ += masks[a][k] != masks[b][k];
                either += masks[a][k] || masks[b][k];
            }
            EXPECT_GE(differ * 10, either) << "treasure_" << a << " and treasure_" << b << " look alike when dark";
        }
}

TEST_F(Art, TheArmIsShadedAsARoundForearm)
{
    // Lit from above: just under its upper contour the skin turns away into shade, a little
    // further down it catches the light. Sampled across the arm's width (columns clear of hairs
    // would be luck: means over bands of rows).
    const Image arm = frame("bg_game_arm.png");
    ASSERT_GT(arm.w, 0);
    for (int x = 40; x < arm.w; x += 100) {
        SCOPED_TRACE("column " + std::to_string(x));
        int top = -1;
        for (int y = 580; y < 900 && top < 0; ++y) {  // below the table's edge (566 .. 574)
            const Rgba& p = arm.at(x, y);
            if (p.r > 235 && p.g > 190 && p.b > 150) top = y;
        }
        ASSERT_GE(top, 0) << "no skin under the table";
        const auto band = [&](int from, int to) {
            double sum = 0;
            for (int y = top + from; y <= top + to; ++y) {
                const Rgba& p = arm.at(x, y);
                sum += p.r + p.g + p.b;
            }
            return sum / (3.0 * (to - from + 1));
        };
        EXPECT_GE(band(60, 90) - band(1, 10), 6.0) << "a flat arm";
    }
}

} // namespace
