// The GLES2 renderer on engine nodes in a real OpenGL ES 2 context: pixels where sprites, tints,
// mirroring, rotation, trimmed and rotated frames, additive quads, rectangles, clips and text
// must be; the same frame as the SDL renderer draws it; every pixel format uploaded as itself;
// batching; and the restore after a lost context.
#include "GlesTestUtil.h"
#include "sdl/SdlTestUtil.h"

#include "engine/gles/headless/GlesOffscreen.h"
#include "engine/sdl/OffscreenRenderer.h"
#include "engine/text/TextEngine.h"

#include <GLES2/gl2.h>

using namespace engine;
using sdltest::fill;
using sdltest::near;

namespace {

const Color4B kBlack(0, 0, 0, 255), kRed(255, 0, 0, 255), kGreen(0, 255, 0, 255), kBlue(0, 0, 255, 255),
    kWhite(255, 255, 255, 255);

// Draws one quad as given (for what no node asks for alone: additive, flips of a rotated frame).
class QuadNode : public Node {
public:
    explicit QuadNode(const TextureQuad& q) : m_quad(q) {}
    void draw(Renderer& r, const AffineTransform& world, uint8_t) override { r.drawQuad(m_quad, world); }
    TextureQuad m_quad;
};

// A rectangle filled through a clip (only the clip's part shows).
class ClippedFill : public Node {
public:
    ClippedFill(const Rect& fillRect, const Rect& clip, const Color4B& c) : m_fill(fillRect), m_clip(clip), m_color(c) {}
    void draw(Renderer& r, const AffineTransform& world, uint8_t) override
    {
        r.pushClipRect(m_clip);
        r.drawSolidRect(m_fill, world, m_color);
        r.popClipRect();
    }
    Rect m_fill, m_clip;
    Color4B m_color;
};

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

TEST_F(GlesRenderTest, SpritesTintOpacityMirroringRotationAndFramesLandOnTheirPixels)
{
    add(red, {40, 440});                                   // 20 x 20 points
    add(white, {100, 440})->setColor(Color3B(0, 255, 0));  // tinted
    add(red, {160, 440})->setOpacity(128);                 // half transparent over black
    add(arrow, {40, 380});                                 // 20 x 10 points: green | blue
    add(arrow, {100, 380})->setScaleX(-1.f);               // mirrored: blue | green
    add(arrow, {160, 380})->setRotation(90.f);             // clockwise: green above blue
    add(arrow, {220, 380})->setFlipX(true);                // flipped: blue | green
    Sprite* hidden = add(red, {220, 440});
    hidden->setVisible(false);

    // Stored turned 90 degrees clockwise in its sheet (green top half, blue bottom half when upright).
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
    // A trimmed frame: the 20 x 20 red picture sits 10 pixels right of the centre of a 60 x 20 original.
    Ptr<SpriteFrame> trimmed = SpriteFrame::create(TextureCache::getInstance()->addImage(red), Rect(0, 0, 20, 20), false,
                                                   Vec2(10, 0), Size(60, 20));
    Ptr<Sprite> trim = Sprite::createWithSpriteFrame(trimmed);
    trim->setPosition(60, 300);
    scene->addChild(trim);

    gles->drawScene(scene);
    EXPECT_TRUE(near(gles->pixelAtDesign({40, 440}), kRed));
    EXPECT_TRUE(near(gles->pixelAtDesign({49, 449}), kRed));
    EXPECT_TRUE(near(gles->pixelAtDesign({52, 440}), kBlack));
    EXPECT_TRUE(near(gles->pixelAtDesign({100, 440}), kGreen));
    EXPECT_TRUE(near(gles->pixelAtDesign({160, 440}), Color4B(128, 0, 0, 255), 3));
    EXPECT_TRUE(near(gles->pixelAtDesign({220, 440}), kBlack));
    EXPECT_TRUE(near(gles->pixelAtDesign({35, 380}), kGreen));
    EXPECT_TRUE(near(gles->pixelAtDesign({45, 380}), kBlue));
    EXPECT_TRUE(near(gles->pixelAtDesign({95, 380}), kBlue));
    EXPECT_TRUE(near(gles->pixelAtDesign({105, 380}), kGreen));
    EXPECT_TRUE(near(gles->pixelAtDesign({160, 385}), kGreen));
    EXPECT_TRUE(near(gles->pixelAtDesign({160, 375}), kBlue));
    EXPECT_TRUE(near(gles->pixelAtDesign({215, 380}), kBlue));
    EXPECT_TRUE(near(gles->pixelAtDesign({225, 380}), kGreen));
    EXPECT_TRUE(near(gles->pixelAtDesign({280, 385}), kGreen));
    EXPECT_TRUE(near(gles->pixelAtDesign({280, 375}), kBlue));
    // Trimmed: the picture covers x 60..70 of the 30-point-wide original centred at 60.
    EXPECT_TRUE(near(gles->pixelAtDesign({65, 300}), kRed));
    EXPECT_TRUE(near(gles->pixelAtDesign({57, 300}), kBlack));
    EXPECT_TRUE(near(gles->pixelAtDesign({71, 300}), kBlack));

    const glestest::PictureDiff d = bothRenderers("sprites");
    EXPECT_LT(d.meanAbs, 0.5) << d;
    EXPECT_LT(d.fractionOver, 0.001) << d;
}

TEST_F(GlesRenderTest, AdditiveQuadsRectanglesClipsAndTextAgreeWithTheSdlRenderer)
{
    Ptr<LayerColor> bg = LayerColor::create(Color4B(40, 40, 120, 255));
    scene->addChild(bg);
    // Normal over additive: red added onto the blue background gives magenta; blended at half
    // opacity it gives a mix.
    Ptr<Texture2D> redTex = TextureCache::getInstance()->addImage(red);
    TextureQuad q;
    q.texture = redTex;
    q.textureRect = Rect(0, 0, 40, 40);
    q.quad = Rect(0, 0, 20, 20);
    q.color = Color3B(255, 255, 255);
    q.additive = true;
    Ptr<QuadNode> add1(new QuadNode(q));
    add1->setPosition(40, 400);
    scene->addChild(add1);
    q.additive = false;
    q.opacity = 128;
    Ptr<QuadNode> half(new QuadNode(q));
    half->setPosition(80, 400);
    scene->addChild(half);
    // A green rectangle 100 wide, clipped to 30 of it.
    Ptr<ClippedFill> clipped(new ClippedFill(Rect(0, 0, 100, 20), Rect(150, 400, 30, 20), Color4B(0, 255, 0, 255)));
    clipped->setPosition(120, 400);
    scene->addChild(clipped);
    // Text in three alignments and Japanese.
    Ptr<LabelTTF> left = LabelTTF::create("Score 1000", "Arial-BoldMT", 20, Size(200, 30), TextAlignment::LEFT);
    left->setPosition(160, 300);
    scene->addChild(left);
    Ptr<LabelTTF> jp = LabelTTF::create("蚊を叩け！", "Arial-BoldMT", 24);
    jp->setPosition(160, 240);
    jp->setColor(Color3B(255, 200, 0));
    scene->addChild(jp);
    Ptr<LabelTTF> wrapped = LabelTTF::create("あいうえおかきくけこ", "Arial-BoldMT", 20, Size(60, 0), TextAlignment::RIGHT);
    wrapped->setPosition(160, 150);
    scene->addChild(wrapped);

    gles->drawScene(scene);
    EXPECT_TRUE(near(gles->pixelAtDesign({50, 410}), Color4B(255, 40, 120, 255), 3));
    EXPECT_TRUE(near(gles->pixelAtDesign({90, 410}), Color4B(148, 20, 60, 255), 3));
    EXPECT_TRUE(near(gles->pixelAtDesign({160, 410}), kGreen));
    EXPECT_TRUE(near(gles->pixelAtDesign({140, 410}), Color4B(40, 40, 120, 255)));
    EXPECT_TRUE(near(gles->pixelAtDesign({200, 410}), Color4B(40, 40, 120, 255)));
    // Some of the Japanese label's pixels are its colour.
    int coloured = 0;
    for (float x = 110; x < 210; x += 0.5f)
        for (float y = 228; y < 252; y += 0.5f) coloured += near(gles->pixelAtDesign({x, y}), Color4B(255, 200, 0, 255), 30);
    EXPECT_GT(coloured, 200);

    // Text edges are the only place the two may differ (each rasterises its own text quad).
    const glestest::PictureDiff d = bothRenderers("quads-text");
    EXPECT_LT(d.meanAbs, 0.5) << d;
    EXPECT_LT(d.fractionOver, 0.002) << d;
}

// Surfaces of another shape: the design space letter-boxed (bars left and right, or above and
// below, where a flipped GL origin would put things the wrong way up), and nested clips intersect.
TEST_F(GlesRenderTest, LetterBoxBarsAndNestedClipsLandWhereTheSdlRendererPutsThem)
{
    scene->addChild(LayerColor::create(Color4B(200, 60, 60, 255)));
    add(arrow, {20, 470});  // top-left corner of the design space
    // A clip inside a clip: only their intersection (x 100..130, y 200..215) is filled.
    Ptr<ClippedFill> inner(new ClippedFill(Rect(0, 0, 200, 200), Rect(100, 200, 30, 30), Color4B(0, 0, 255, 255)));
    class Outer : public Node {
    public:
        void visit(Renderer& r, const AffineTransform& world, uint8_t opacity) override
        {
            r.pushClipRect(Rect(50, 180, 200, 35));
            Node::visit(r, world, opacity);
            r.popClipRect();
        }
    };
    Ptr<Outer> outer(new Outer);
    outer->addChild(inner);
    inner->setPosition(60, 100);
    scene->addChild(outer);
    // An empty clip draws nothing.
    Ptr<ClippedFill> none(new ClippedFill(Rect(0, 0, 320, 480), Rect(10, 10, 0, 0), Color4B(255, 255, 255, 255)));
    scene->addChild(none);

    for (const auto& size : {std::pair<int, int>(800, 960), std::pair<int, int>(640, 1100)}) {
        SCOPED_TRACE(std::to_string(size.first) + " x " + std::to_string(size.second));
        gles::GlesOffscreen shaped(size.first, size.second);
        ASSERT_TRUE(shaped.isValid());
        sdl::OffscreenRenderer soft(size.first, size.second);
        soft.drawScene(scene);
        Image sdlPicture;
        ASSERT_TRUE(soft.readPixels(sdlPicture));
        shaped.drawScene(scene);
        const glestest::PictureDiff d = glestest::compare(shaped.pixels(), sdlPicture);
        glestest::keepPictures("letterbox-" + std::to_string(size.first) + "x" + std::to_string(size.second),
                               shaped.pixels(), sdlPicture);
        EXPECT_LT(d.meanAbs, 0.5) << d;
        EXPECT_LT(d.fractionOver, 0.001) << d;
        // The bars stay black; the picture's corner is where the design space starts.
        EXPECT_TRUE(near(shaped.pixel(2, 2), kBlack));
        EXPECT_TRUE(near(shaped.pixel(size.first - 3, size.second - 3), kBlack));
        EXPECT_TRUE(near(shaped.pixelAtDesign({15, 470}), kGreen));
        EXPECT_TRUE(near(shaped.pixelAtDesign({25, 470}), kBlue));
        EXPECT_TRUE(near(shaped.pixelAtDesign({115, 205}), kBlue));
        EXPECT_TRUE(near(shaped.pixelAtDesign({115, 225}), Color4B(200, 60, 60, 255)));  // outside the outer clip
        EXPECT_TRUE(near(shaped.pixelAtDesign({140, 205}), Color4B(200, 60, 60, 255)));  // outside the inner clip
        EXPECT_TRUE(near(shaped.pixelAtDesign({160, 240}), Color4B(200, 60, 60, 255)));  // the empty clip drew nothing
    }
}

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

} // namespace
