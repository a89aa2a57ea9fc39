// The SDL renderer alone, offscreen: the process-wide screenshot and the PNG it writes, bitmap
// fonts, nine-slices and a scroll view's clip, and a picture that cannot be decoded. The scenes
// every renderer draws alike are in tests/gles/test_renderers.cpp.
#include "SdlTestUtil.h"

#include "engine/sdl/OffscreenRenderer.h"
#include "engine/text/TextEngine.h"

#include <SDL_image.h>

#include <fstream>

using namespace engine;
using sdltest::fill;
using sdltest::near;

namespace {

const Color4B kBlack(0, 0, 0, 255), kRed(255, 0, 0, 255), kGreen(0, 255, 0, 255), kBlue(0, 0, 255, 255);

class OffscreenTest : public sdltest::DirectorFixture {
protected:
    void SetUp() override
    {
        DirectorFixture::SetUp();
        red = sdltest::writePng(tmp / "red.png", 40, 40, [](cairo_t* cr) { fill(cr, 0, 0, 40, 40, 1, 0, 0); });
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

    std::string red;
    Ptr<Scene> scene;
    sdl::OffscreenRenderer out{640, 960};
};

TEST_F(OffscreenTest, TheProcessWideScreenshotAndThePngHoldTheFrame)
{
    add(red, {40, 440});  // 20 x 20 points
    ASSERT_TRUE(out.isValid());
    out.drawScene(scene);
    ASSERT_TRUE(out.savePng(tmp / "sprites.png"));
    EXPECT_TRUE(near(out.pixelAtDesign({40, 440}), kRed));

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
    SDL_Surface* pngRgba = SDL_ConvertSurfaceFormat(png, SDL_PIXELFORMAT_ABGR8888, 0);
    const uint8_t* p = static_cast<const uint8_t*>(pngRgba->pixels) + 80 * pngRgba->pitch + 80 * 4;
    EXPECT_EQ(p[0], 255);
    EXPECT_EQ(p[1], 0);
    SDL_FreeSurface(pngRgba);
    SDL_FreeSurface(png);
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
