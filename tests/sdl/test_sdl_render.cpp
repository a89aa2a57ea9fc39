// Offscreen drawing: pixels where sprites, tints, opacity, mirroring, rotation, text and widgets
// must (and must not) be.
#include "SdlTestUtil.h"

#include "engine/sdl/OffscreenRenderer.h"
#include "engine/text/TextEngine.h"

#include <SDL_image.h>

#include <fstream>

using namespace engine;
using sdltest::fill;
using sdltest::near;

namespace {

const Color4B kBlack(0, 0, 0, 255), kRed(255, 0, 0, 255), kGreen(0, 255, 0, 255), kBlue(0, 0, 255, 255),
    kWhite(255, 255, 255, 255);

class OffscreenTest : public sdltest::DirectorFixture {
protected:
    void SetUp() override
    {
        DirectorFixture::SetUp();
        red = sdltest::writePng(tmp / "red.png", 40, 40, [](cairo_t* cr) { fill(cr, 0, 0, 40, 40, 1, 0, 0); });
        white = sdltest::writePng(tmp / "white.png", 40, 40, [](cairo_t* cr) { fill(cr, 0, 0, 40, 40, 1, 1, 1); });
        // Green on the left, blue on the right: shows mirroring and rotation.
        arrow = sdltest::writePng(tmp / "arrow.png", 40, 20, [](cairo_t* cr) {
            fill(cr, 0, 0, 20, 20, 0, 1, 0);
            fill(cr, 20, 0, 20, 20, 0, 0, 1);
        });
        scene = Scene::create();
    }

    Sprite* add(const std::string& file, const Vec2& pos)
    {
        Ptr<Sprite> s = Sprite::create(file);
        EXPECT_TRUE(s) << file;
        s->setPosition(pos);
        scene->addChild(s);
        return s.get();
    }

    std::string red, white, arrow;
    Ptr<Scene> scene;
    sdl::OffscreenRenderer out{640, 960};
};

TEST_F(OffscreenTest, SpritesTintOpacityMirroringAndRotationLandOnTheirPixels)
{
    add(red, {40, 440});                                   // 20 x 20 points
    add(white, {100, 440})->setColor(Color3B(0, 255, 0));  // tinted
    add(red, {160, 440})->setOpacity(128);                 // half transparent over black
    add(arrow, {40, 380});                                 // 20 x 10 points: green | blue
    add(arrow, {100, 380})->setScaleX(-1.f);               // mirrored: blue | green
    add(arrow, {160, 380})->setRotation(90.f);             // clockwise: green above blue
    Sprite* hidden = add(red, {220, 440});
    hidden->setVisible(false);

    // A picture stored turned 90 degrees clockwise in its sheet (green top half, blue bottom
    // half when upright): the sheet holds it blue | green.
    const std::string sheet = sdltest::writePng(tmp / "sheet.png", 40, 20, [](cairo_t* cr) {
        fill(cr, 0, 0, 20, 20, 0, 0, 1);
        fill(cr, 20, 0, 20, 20, 0, 1, 0);
    });
    Ptr<Texture2D> tex = TextureCache::getInstance()->addImage(sheet);
    ASSERT_TRUE(tex);
    Ptr<SpriteFrame> frame = SpriteFrame::create(tex, Rect(0, 0, 20, 40), true);
    Ptr<Sprite> upright = Sprite::createWithSpriteFrame(frame);
    upright->setPosition(280, 380);
    scene->addChild(upright);

    ASSERT_TRUE(out.isValid());
    out.drawScene(scene);
    ASSERT_TRUE(out.savePng(tmp / "sprites.png"));

    EXPECT_TRUE(near(out.pixelAtDesign({40, 440}), kRed));
    EXPECT_TRUE(near(out.pixelAtDesign({49, 449}), kRed));
    EXPECT_TRUE(near(out.pixelAtDesign({52, 440}), kBlack));  // just right of the red square
    EXPECT_TRUE(near(out.pixelAtDesign({40, 452}), kBlack));  // just above it
    EXPECT_TRUE(near(out.pixelAtDesign({70, 440}), kBlack));  // between sprites
    EXPECT_TRUE(near(out.pixelAtDesign({100, 440}), kGreen));
    EXPECT_TRUE(near(out.pixelAtDesign({160, 440}), Color4B(128, 0, 0, 255)));
    EXPECT_TRUE(near(out.pixelAtDesign({220, 440}), kBlack));  // invisible

    EXPECT_TRUE(near(out.pixelAtDesign({34, 380}), kGreen));
    EXPECT_TRUE(near(out.pixelAtDesign({46, 380}), kBlue));
    EXPECT_TRUE(near(out.pixelAtDesign({94, 380}), kBlue));
    EXPECT_TRUE(near(out.pixelAtDesign({106, 380}), kGreen));
    EXPECT_TRUE(near(out.pixelAtDesign({160, 386}), kGreen));
    EXPECT_TRUE(near(out.pixelAtDesign({160, 374}), kBlue));
    EXPECT_TRUE(near(out.pixelAtDesign({167, 380}), kBlack));  // rotated: only 10 points wide now
    EXPECT_TRUE(near(out.pixelAtDesign({280, 386}), kGreen));
    EXPECT_TRUE(near(out.pixelAtDesign({280, 374}), kBlue));

    // The process-wide shortcut draws the running scene the same way.
    Director::getInstance()->runWithScene(scene);
    ASSERT_TRUE(sdl::screenshot(tmp / "shared.png"));
    SDL_Surface* shared = IMG_Load((tmp / "shared.png").c_str());
    ASSERT_TRUE(shared);
    SDL_Surface* sharedRgba = SDL_ConvertSurfaceFormat(shared, SDL_PIXELFORMAT_ABGR8888, 0);
    const uint8_t* px = static_cast<const uint8_t*>(sharedRgba->pixels) + 80 * sharedRgba->pitch + 80 * 4;  // design (40, 440)
    EXPECT_EQ(px[0], 255);
    EXPECT_EQ(px[1], 0);
    SDL_FreeSurface(sharedRgba);
    SDL_FreeSurface(shared);

    // The PNG holds the same frame.
    SDL_Surface* png = IMG_Load((tmp / "sprites.png").c_str());
    ASSERT_TRUE(png);
    EXPECT_EQ(png->w, 640);
    EXPECT_EQ(png->h, 960);
    SDL_FreeSurface(png);
}

// Bright pixels (any channel above 128) inside a design-space rectangle.
int brightPixels(const sdl::OffscreenRenderer& out, const Rect& r)
{
    int n = 0;
    for (float y = r.getMinY(); y < r.getMaxY(); y += 0.5f)
        for (float x = r.getMinX(); x < r.getMaxX(); x += 0.5f) {
            const Color4B c = out.pixelAtDesign({x, y});
            if (c.r > 128 || c.g > 128 || c.b > 128) ++n;
        }
    return n;
}

TEST_F(OffscreenTest, JapaneseLabelDrawsInsideItsBoxInItsColour)
{
    Ptr<LabelTTF> label = LabelTTF::create("蚊を叩け", "Arial-BoldMT", 24);
    ASSERT_TRUE(label);
    label->setPosition(160, 240);
    label->setColor(Color3B(255, 255, 0));
    scene->addChild(label);
    const Size size = label->getContentSize();
    // Measured with the real font: four full-width characters are about four ems wide.
    EXPECT_NEAR(size.width, 96.f, 8.f);
    EXPECT_GT(size.height, 20.f);

    out.drawScene(scene);
    ASSERT_TRUE(out.savePng(tmp / "label.png"));
    const Rect box = Rect(160 - size.width / 2, 240 - size.height / 2, size.width, size.height);
    const int inside = brightPixels(out, box);
    EXPECT_GT(inside, static_cast<int>(box.size.width * box.size.height * 4 * 0.08));
    EXPECT_EQ(brightPixels(out, Rect(box.getMinX() - 20, box.getMaxY() + 2, size.width + 40, 20)), 0);
    EXPECT_EQ(brightPixels(out, Rect(box.getMaxX() + 2, box.getMinY(), 20, size.height)), 0);
    // Yellow text: red and green, no blue.
    bool sawYellow = false;
    for (float x = box.getMinX(); x < box.getMaxX() && !sawYellow; x += 0.5f)
        for (float y = box.getMinY(); y < box.getMaxY() && !sawYellow; y += 0.5f)
            sawYellow = near(out.pixelAtDesign({x, y}), Color4B(255, 255, 0, 255), 10);
    EXPECT_TRUE(sawYellow);

    // At another window scale the label keeps the lines it was measured with: no ink below its box.
    for (int w : {480, 560, 720}) {
        sdl::OffscreenRenderer other(w, w * 3 / 2);
        other.drawScene(scene);
        EXPECT_GT(brightPixels(other, box), 0) << w;
        EXPECT_EQ(brightPixels(other, Rect(box.getMinX() - 20, box.getMinY() - 30, size.width + 40, 28)), 0) << w;
    }

    // A fixed width wraps Japanese between characters; right alignment puts ink at the right edge.
    Ptr<LabelTTF> wrapped = LabelTTF::create("あいうえおかきくけこ", "Arial", 20, Size(60, 0), TextAlignment::RIGHT);
    EXPECT_NEAR(wrapped->getContentSize().width, 60.f, 0.01f);
    EXPECT_GT(wrapped->getContentSize().height, 60.f);  // at least three lines of 20
}

TEST_F(OffscreenTest, BitmapFontNineSliceAndScrollViewClip)
{
    // BMFont: one 16 x 16 pixel glyph "A", drawn from its page.
    sdltest::writePng(tmp / "page.png", 64, 64, [](cairo_t* cr) { fill(cr, 0, 0, 16, 16, 1, 1, 1); });
    std::ofstream(tmp / "f.fnt") << "info face=\"t\" size=16\n"
                                        "common lineHeight=16 base=16 scaleW=64 scaleH=64 pages=1\n"
                                        "page id=0 file=\"page.png\"\nchars count=1\n"
                                        "char id=65 x=0 y=0 width=16 height=16 xoffset=0 yoffset=0 xadvance=16 page=0\n";
    Ptr<LabelBMFont> digits = LabelBMFont::create("AA", tmp / "f.fnt");
    ASSERT_TRUE(digits);
    digits->setAnchorPoint({0, 0});
    digits->setPosition(150, 190);
    digits->setColor(Color3B(255, 0, 0));
    scene->addChild(digits);

    // Nine-slice: 30 x 30 pixels, a 10-pixel blue border around red, stretched to 60 x 30 points.
    const std::string framed = sdltest::writePng(tmp / "framed.png", 30, 30, [](cairo_t* cr) {
        fill(cr, 0, 0, 30, 30, 0, 0, 1);
        fill(cr, 10, 10, 10, 10, 1, 0, 0);
    });
    Ptr<Scale9Sprite> panel = Scale9Sprite::create(framed, Rect(5, 5, 5, 5));
    ASSERT_TRUE(panel);
    panel->setAnchorPoint({0, 0});
    panel->setPosition(20, 100);
    panel->setPreferredSize(Size(60, 30));
    scene->addChild(panel);

    // Scroll view: a 100 x 300 green column seen through a 100 x 100 window.
    Ptr<ScrollView> view = ScrollView::create(Size(100, 100));
    ASSERT_TRUE(view);
    view->setPosition(200, 100);
    view->setContentSize(Size(100, 300));
    view->getContainer()->addChild(LayerColor::create(Color4B(0, 255, 0, 255), 100, 300));
    scene->addChild(view);

    out.drawScene(scene);
    ASSERT_TRUE(out.savePng(tmp / "widgets.png"));

    EXPECT_TRUE(near(out.pixelAtDesign({152, 194}), kRed));
    EXPECT_TRUE(near(out.pixelAtDesign({164, 194}), kRed));
    EXPECT_TRUE(near(out.pixelAtDesign({170, 194}), kBlack));
    EXPECT_TRUE(near(out.pixelAtDesign({22, 115}), kBlue));   // left border keeps 5 points
    EXPECT_TRUE(near(out.pixelAtDesign({27, 115}), kRed));    // centre stretched
    EXPECT_TRUE(near(out.pixelAtDesign({72, 115}), kRed));
    EXPECT_TRUE(near(out.pixelAtDesign({78, 115}), kBlue));
    EXPECT_TRUE(near(out.pixelAtDesign({50, 102}), kBlue));   // bottom border
    EXPECT_TRUE(near(out.pixelAtDesign({250, 150}), kGreen));
    EXPECT_TRUE(near(out.pixelAtDesign({250, 205}), kBlack));  // above the window: clipped
    EXPECT_TRUE(near(out.pixelAtDesign({250, 95}), kBlack));   // below it
}

TEST_F(OffscreenTest, LetterBoxBarsStayClearAndTransitionsBlend)
{
    // A wider surface than the design space: bars left and right, nothing drawn in them.
    sdl::OffscreenRenderer wide(800, 960);
    Ptr<Scene> outScene = Scene::create();
    outScene->addChild(LayerColor::create(Color4B(255, 0, 0, 255)));
    Ptr<Sprite> spill = Sprite::create(white);
    spill->setPosition(0, 240);  // half outside the design space
    outScene->addChild(spill);
    wide.drawScene(outScene);
    EXPECT_TRUE(near(wide.pixel(40, 480), kBlack));
    EXPECT_TRUE(near(wide.pixel(79, 480), kBlack));
    EXPECT_TRUE(near(wide.pixel(81, 480), kWhite));
    EXPECT_TRUE(near(wide.pixel(760, 480), kBlack));
    EXPECT_TRUE(near(wide.pixel(400, 100), kRed));

    Director* d = Director::getInstance();
    d->runWithScene(outScene);
    Ptr<Scene> inScene = Scene::create();
    inScene->addChild(LayerColor::create(Color4B(0, 255, 0, 255)));

    // Fade through white, a quarter in: the red scene under a half-opaque white.
    Ptr<TransitionFade> fade = TransitionFade::create(1.f, inScene, Color3B::white());
    d->replaceScene(fade);
    for (int i = 0; i < 15; ++i) d->mainLoop(1.f / 60.f);
    ASSERT_TRUE(d->isInTransition());
    const int a = fade->overlayAlpha();
    ASSERT_GT(a, 40);
    ASSERT_LT(a, 215);
    out.drawScene();
    const uint8_t mixed = static_cast<uint8_t>(a);  // white over red: red stays, green and blue rise
    EXPECT_TRUE(near(out.pixelAtDesign({160, 240}), Color4B(255, mixed, mixed, 255), 8));
    for (int i = 0; i < 80; ++i) d->mainLoop(1.f / 60.f);
    ASSERT_FALSE(d->isInTransition());

    // Tiles toward the top-right: the corner near the origin shows the incoming scene first.
    Ptr<Scene> third = Scene::create();
    third->addChild(LayerColor::create(Color4B(0, 0, 255, 255)));
    Ptr<TransitionFadeTR> tiles = TransitionFadeTR::create(1.f, third);
    d->replaceScene(tiles);
    for (int i = 0; i < 24; ++i) d->mainLoop(1.f / 60.f);
    ASSERT_TRUE(d->isInTransition());
    ASSERT_GT(tiles->tilesGoneInRow(0), 0);
    ASSERT_LT(tiles->tilesGoneInRow(TransitionFadeTR::kRows - 1), TransitionFadeTR::kCols);
    out.drawScene();
    ASSERT_TRUE(out.savePng(tmp / "tiles.png"));
    EXPECT_TRUE(near(out.pixelAtDesign({5, 5}), kBlue));
    EXPECT_TRUE(near(out.pixelAtDesign({315, 475}), kGreen));
}

TEST_F(OffscreenTest, UndecodablePictureDrawsNothingAndDoesNotRetry)
{
    // A PNG header with nothing behind it: the cache sizes it, the backend cannot decode it.
    const unsigned char header[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                    0, 0, 0, 8, 0, 0, 0, 8, 8, 6, 0, 0, 0};
    std::ofstream(tmp / "broken.png", std::ios::binary).write(reinterpret_cast<const char*>(header), sizeof header);
    std::vector<std::string> lines;
    LogSink previous = setLogSink([&](const std::string& l) { lines.push_back(l); });
    Ptr<Sprite> s = Sprite::create(tmp / "broken.png");
    if (s) {
        s->setPosition(160, 240);
        scene->addChild(s);
    }
    out.drawScene(scene);
    out.drawScene(scene);
    setLogSink(previous);
    EXPECT_TRUE(near(out.pixelAtDesign({160, 240}), kBlack));
    if (s) {
        int decodeLines = 0;
        for (const auto& l : lines) decodeLines += l.find("broken.png") != std::string::npos;
        EXPECT_EQ(decodeLines, 1);
    }
}

} // namespace
