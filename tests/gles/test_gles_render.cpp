// The GLES2 renderer alone, in a real OpenGL ES 2 context: every pixel format uploaded as itself
// (and drawn as the SDL renderer shows it), batching, and the restore after a lost context. The
// scenes both renderers draw alike are in test_renderers.cpp.
#include "GlesTestUtil.h"
#include "sdl/SdlTestUtil.h"

#include "engine/gles/headless/GlesOffscreen.h"
#include "engine/sdl/OffscreenRenderer.h"
#include "engine/text/TextEngine.h"

#include <GLES2/gl2.h>

using namespace engine;
using glestest::QuadNode;
using sdltest::fill;

namespace {

class GlesRenderTest : public sdltest::DirectorFixture {
protected:
    void SetUp() override
    {
        DirectorFixture::SetUp();
        gles = std::make_unique<gles::GlesOffscreen>(640, 960);
        if (!gles->isValid()) GTEST_SKIP() << "no OpenGL ES 2 context: " << gles->error();
        red = sdltest::writePng(tmp / "red.png", 40, 40, [](cairo_t* cr) { fill(cr, 0, 0, 40, 40, 1, 0, 0); });
        white = sdltest::writePng(tmp / "white.png", 40, 40, [](cairo_t* cr) { fill(cr, 0, 0, 40, 40, 1, 1, 1); });
        arrow = sdltest::writePng(tmp / "arrow.png", 40, 20, [](cairo_t* cr) {
            fill(cr, 0, 0, 20, 20, 0, 1, 0);
            fill(cr, 20, 0, 20, 20, 0, 0, 1);
        });
        scene = Scene::create();
    }
    void TearDown() override
    {
        scene.reset();
        DirectorFixture::TearDown();
        gles.reset();
    }

    Sprite* add(const std::string& file, const Vec2& pos)
    {
        Ptr<Sprite> s = Sprite::create(file);
        EXPECT_TRUE(s) << file;
        s->setPosition(pos);
        scene->addChild(s);
        return s.get();
    }

    // Draws the scene with both renderers; the difference of the two pictures.
    glestest::PictureDiff bothRenderers(const std::string& name)
    {
        sdl::OffscreenRenderer soft(640, 960);
        soft.drawScene(scene);
        Image sdlPicture;
        EXPECT_TRUE(soft.readPixels(sdlPicture));
        gles->drawScene(scene);
        glestest::keepPictures(name, gles->pixels(), sdlPicture);
        return glestest::compare(gles->pixels(), sdlPicture);
    }

    std::unique_ptr<gles::GlesOffscreen> gles;
    std::string red, white, arrow;
    Ptr<Scene> scene;
};

TEST_F(GlesRenderTest, EveryPixelFormatIsUploadedAsItselfAndDrawnAsTheSdlRendererShowsIt)
{
    // A picture with gradients in every channel and alpha, drawn 1:1 at the design origin.
    const std::string gradient = sdltest::writePng(tmp / "gradient.png", 128, 64, [](cairo_t* cr) {
        for (int x = 0; x < 128; ++x) {
            cairo_set_source_rgba(cr, x / 127.0, 1.0 - x / 127.0, 0.5, 0.4 + 0.6 * x / 127.0);
            cairo_rectangle(cr, x, 0, 1, 64);
            cairo_fill(cr);
        }
    });
    struct Case {
        PixelFormat format;
        GLenum glFormat, glType;
        int bytes;
    };
    const Case cases[] = {
        {PixelFormat::RGBA8888, GL_RGBA, GL_UNSIGNED_BYTE, 4}, {PixelFormat::RGB888, GL_RGB, GL_UNSIGNED_BYTE, 3},
        {PixelFormat::RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2}, {PixelFormat::RGBA4444, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 2},
        {PixelFormat::RGB5A1, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, 2}, {PixelFormat::A8, GL_ALPHA, GL_UNSIGNED_BYTE, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(pixelFormatName(c.format));
        TextureCache::getInstance()->removeAllTextures();
        Texture2D::setDefaultAlphaPixelFormat(c.format);
        scene = Scene::create();
        scene->addChild(LayerColor::create(Color4B(90, 90, 90, 255)));
        Sprite* s = add(gradient, {32, 16});
        Texture2D::setDefaultAlphaPixelFormat(PixelFormat::RGBA8888);
        ASSERT_EQ(s->getTexture()->getPixelFormat(), c.format);

        const glestest::PictureDiff d = bothRenderers(std::string("format-") + pixelFormatName(c.format));
        gles::UploadInfo info;
        ASSERT_TRUE(gles->renderer().uploadInfo(s->getTexture(), info));
        EXPECT_EQ(info.glFormat, c.glFormat);
        EXPECT_EQ(info.glType, c.glType);
        EXPECT_EQ(info.bytesPerPixel, c.bytes);
        // The same bits (the engine dithers once, for both) blended the same way: off by rounding only.
        EXPECT_LE(d.maxDiff, 3) << d;
    }
}

TEST_F(GlesRenderTest, QuadsAreBatchedByTextureAndBlendMode)
{
    for (int i = 0; i < 40; ++i) add(red, {10.f + 7.f * i, 400});
    gles->drawScene(scene);
    EXPECT_EQ(gles->renderer().drawCallsLastFrame(), 1);
    EXPECT_EQ(gles->renderer().quadsLastFrame(), 40);

    // Alternating textures: one call per change; the same texture additive is a change too.
    scene = Scene::create();
    for (int i = 0; i < 10; ++i) add(i % 2 ? red : white, {10.f + 20.f * i, 400});
    gles->drawScene(scene);
    EXPECT_EQ(gles->renderer().drawCallsLastFrame(), 10);

    scene = Scene::create();
    TextureQuad q;
    const Ptr<Texture2D> redQuads = TextureCache::getInstance()->addImage(red);
    q.texture = redQuads;
    q.textureRect = Rect(0, 0, 40, 40);
    q.quad = Rect(0, 0, 20, 20);
    for (int i = 0; i < 6; ++i) {
        q.additive = i >= 3;
        Ptr<QuadNode> n(new QuadNode(q));
        n->setPosition(10.f + 25.f * i, 300);
        scene->addChild(n);
    }
    gles->drawScene(scene);
    EXPECT_EQ(gles->renderer().drawCallsLastFrame(), 2);
}

TEST_F(GlesRenderTest, AfterALostContextTheNextFrameEqualsTheOneBeforeWithSixteenBitTexturesStillSixteenBit)
{
    scene->addChild(LayerColor::create(Color4B(200, 220, 255, 255)));
    const std::string gradient = sdltest::writePng(tmp / "gradient.png", 256, 32, [](cairo_t* cr) {
        for (int x = 0; x < 256; ++x) {
            cairo_set_source_rgba(cr, x / 255.0, 0.3, 1.0 - x / 255.0, 1.0);
            cairo_rectangle(cr, x, 0, 1, 32);
            cairo_fill(cr);
        }
    });
    add(arrow, {60, 440});
    Texture2D::setDefaultAlphaPixelFormat(PixelFormat::RGBA4444);
    Sprite* banded = add(gradient, {160, 300});
    Texture2D::setDefaultAlphaPixelFormat(PixelFormat::RGB565);
    const std::string copy = tmp / "gradient-565.png";
    std::filesystem::copy_file(gradient, copy);
    Sprite* opaque = add(copy, {160, 200});
    opaque->setScale(0.5f);
    Texture2D::setDefaultAlphaPixelFormat(PixelFormat::RGBA8888);
    Ptr<LabelTTF> label = LabelTTF::create("蚊 Score 8000", "Arial-BoldMT", 22);
    label->setColor(Color3B(20, 20, 20));
    label->setPosition(160, 100);
    scene->addChild(label);

    gles->drawScene(scene);
    const Image before = gles->pixels();
    const size_t textures = gles->renderer().textureCount(), texts = gles->renderer().textTextureCount();
    const unsigned long uploads = gles->renderer().uploads();

    ASSERT_TRUE(gles->loseAndRestoreContext());
    // Everything came back in the restore itself, not lazily in the next frame.
    EXPECT_EQ(gles->renderer().textureCount(), textures);
    EXPECT_EQ(gles->renderer().uploads(), uploads + textures + texts);
    gles::UploadInfo info;
    ASSERT_TRUE(gles->renderer().uploadInfo(banded->getTexture(), info));
    EXPECT_EQ(info.glType, static_cast<unsigned>(GL_UNSIGNED_SHORT_4_4_4_4));
    EXPECT_EQ(info.bytesPerPixel, 2);
    ASSERT_TRUE(gles->renderer().uploadInfo(opaque->getTexture(), info));
    EXPECT_EQ(info.glType, static_cast<unsigned>(GL_UNSIGNED_SHORT_5_6_5));
    EXPECT_TRUE(glIsTexture(info.name));

    gles->drawScene(scene);
    const glestest::PictureDiff d = glestest::compare(gles->pixels(), before, 0);
    EXPECT_EQ(d.maxDiff, 0) << d;
    EXPECT_EQ(gles->renderer().uploads(), uploads + textures + texts);

    // The 4444 picture drawn 1:1 shows 4-bit values only (multiples of 17): it was reloaded as
    // 16 bits, not from the file at full depth.
    int off = 0;
    for (float x = 100; x < 220; x += 0.5f) {
        const Color4B c = gles->pixelAtDesign({x, 300});
        off += (c.r % 17) != 0 || (c.b % 17) != 0;
    }
    EXPECT_EQ(off, 0);
}

// Android loses the context each time the app goes to the background: every restore brings the
// same frame back, and a picture or a text first drawn after one is made in the new context.
TEST_F(GlesRenderTest, EachLostContextComesBackWholeAndWhatIsFirstDrawnLaterLoadsInTheNewOne)
{
    add(red, {40, 440});
    Ptr<LabelTTF> score = LabelTTF::create("Score 8000", "Arial-BoldMT", 22);
    score->setPosition(160, 100);
    scene->addChild(score);
    gles->drawScene(scene);
    const Image before = gles->pixels();
    const size_t made = gles->renderer().textureCount() + gles->renderer().textTextureCount();
    const unsigned long uploads = gles->renderer().uploads();

    for (unsigned long loss = 1; loss <= 2; ++loss) {
        SCOPED_TRACE(loss);
        ASSERT_TRUE(gles->loseAndRestoreContext());
        EXPECT_EQ(gles->renderer().uploads(), uploads + loss * made);
        gles->drawScene(scene);
        const glestest::PictureDiff d = glestest::compare(gles->pixels(), before, 0);
        EXPECT_EQ(d.maxDiff, 0) << d;
    }

    Sprite* later = add(arrow, {100, 380});
    add(white, {160, 380})->setColor(Color3B(0, 0, 255));
    Ptr<LabelTTF> name = LabelTTF::create("蚊 名前", "Arial-BoldMT", 18);
    name->setPosition(160, 200);
    scene->addChild(name);
    const glestest::PictureDiff d = bothRenderers("after-restores");
    EXPECT_LT(d.meanAbs, 0.5) << d;
    EXPECT_LT(d.fractionOver, 0.002) << d;
    gles::UploadInfo info;
    ASSERT_TRUE(gles->renderer().uploadInfo(later->getTexture(), info));
    EXPECT_TRUE(glIsTexture(info.name));
}

} // namespace
