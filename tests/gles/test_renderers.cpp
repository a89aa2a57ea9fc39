// The same scenes on every renderer (SDL's software renderer offscreen, the GLES2 renderer in a
// real OpenGL ES 2 context): pixels where sprites, tints, opacity, mirroring, rotation, trimmed
// and rotated frames, additive quads, rectangles, clips, text, letter-box bars and transitions
// must (and must not) be. A renderer other than SDL's also draws each frame as SDL's does.
#include "GlesTestUtil.h"
#include "sdl/SdlTestUtil.h"

#include "engine/gles/headless/GlesOffscreen.h"
#include "engine/sdl/OffscreenRenderer.h"
#include "engine/text/TextEngine.h"

#include <filesystem>
#include <memory>
#include <ostream>

using namespace engine;
using sdltest::fill;
using sdltest::near;

namespace {

const Color4B kBlack(0, 0, 0, 255), kRed(255, 0, 0, 255), kGreen(0, 255, 0, 255), kBlue(0, 0, 255, 255),
    kWhite(255, 255, 255, 255);

enum class Backend { Sdl, Gles2 };

const char* nameOf(Backend b) { return b == Backend::Sdl ? "Sdl" : "Gles2"; }
std::string backendName(const ::testing::TestParamInfo<Backend>& info) { return nameOf(info.param); }
void PrintTo(Backend b, std::ostream* os) { *os << nameOf(b); }

// One offscreen renderer of either kind, as the tests see it.
class Surface {
public:
    virtual ~Surface() = default;
    virtual bool isValid() const = 0;
    virtual std::string error() const = 0;
    // `scene` null: the director's running scene.
    virtual void drawScene(Scene* scene = nullptr) = 0;
    virtual Color4B pixel(int x, int y) const = 0;
    virtual Color4B pixelAtDesign(const Vec2& p) const = 0;
    virtual Image picture() const = 0;
};

class SdlSurface : public Surface {
public:
    SdlSurface(int w, int h) : m_out(w, h) {}
    bool isValid() const override { return m_out.isValid(); }
    std::string error() const override { return "no SDL software renderer"; }
    void drawScene(Scene* scene) override { m_out.drawScene(scene); }
    Color4B pixel(int x, int y) const override { return m_out.pixel(x, y); }
    Color4B pixelAtDesign(const Vec2& p) const override { return m_out.pixelAtDesign(p); }
    Image picture() const override
    {
        Image img;
        EXPECT_TRUE(m_out.readPixels(img));
        return img;
    }

private:
    sdl::OffscreenRenderer m_out;
};

class GlesSurface : public Surface {
public:
    GlesSurface(int w, int h) : m_out(w, h) {}
    bool isValid() const override { return m_out.isValid(); }
    std::string error() const override { return "no OpenGL ES 2 context: " + m_out.error(); }
    void drawScene(Scene* scene) override { m_out.drawScene(scene); }
    Color4B pixel(int x, int y) const override { return m_out.pixel(x, y); }
    Color4B pixelAtDesign(const Vec2& p) const override { return m_out.pixelAtDesign(p); }
    Image picture() const override { return m_out.pixels(); }

private:
    gles::GlesOffscreen m_out;
};

std::unique_ptr<Surface> makeSurface(Backend b, int w, int h)
{
    if (b == Backend::Sdl) return std::make_unique<SdlSurface>(w, h);
    return std::make_unique<GlesSurface>(w, h);
}

class RenderTest : public sdltest::DirectorFixture, public ::testing::WithParamInterface<Backend> {
protected:
    void SetUp() override
    {
        DirectorFixture::SetUp();
        out = makeSurface(GetParam(), 640, 960);
        if (!out->isValid()) {
            if (GetParam() == Backend::Gles2) GTEST_SKIP() << out->error();
            FAIL() << out->error();
        }
        red = sdltest::writePng(tmp / "red.png", 40, 40, [](cairo_t* cr) { fill(cr, 0, 0, 40, 40, 1, 0, 0); });
        white = sdltest::writePng(tmp / "white.png", 40, 40, [](cairo_t* cr) { fill(cr, 0, 0, 40, 40, 1, 1, 1); });
        // Green on the left, blue on the right: shows mirroring and rotation.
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
        out.reset();
    }

    Sprite* add(const std::string& file, const Vec2& pos)
    {
        Ptr<Sprite> s = Sprite::create(file);
        EXPECT_TRUE(s) << file;
        s->setPosition(pos);
        scene->addChild(s);
        return s.get();
    }

    // A renderer other than SDL's: `drawn` (a picture of `target`, the scene drawn) against the
    // same frame drawn by SDL's renderer at the same size.
    void expectSameAsSdl(const std::string& name, const Surface& target, Scene* drawn, double maxMean, double maxFar)
    {
        if (GetParam() == Backend::Sdl) return;
        const Image picture = target.picture();
        sdl::OffscreenRenderer soft(picture.width, picture.height);
        soft.drawScene(drawn);
        Image sdlPicture;
        ASSERT_TRUE(soft.readPixels(sdlPicture));
        glestest::keepPictures(name, picture, sdlPicture);
        const glestest::PictureDiff d = glestest::compare(picture, sdlPicture);
        EXPECT_LT(d.meanAbs, maxMean) << d;
        EXPECT_LT(d.fractionOver, maxFar) << d;
    }

    std::unique_ptr<Surface> out;
    std::string red, white, arrow;
    Ptr<Scene> scene;
};

TEST_P(RenderTest, SpritesTintOpacityMirroringRotationAndFramesLandOnTheirPixels)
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
    // A trimmed frame: the 20 x 20 red picture sits 10 pixels right of the centre of a 60 x 20 original.
    Ptr<SpriteFrame> trimmed = SpriteFrame::create(TextureCache::getInstance()->addImage(red), Rect(0, 0, 20, 20), false,
                                                   Vec2(10, 0), Size(60, 20));
    Ptr<Sprite> trim = Sprite::createWithSpriteFrame(trimmed);
    trim->setPosition(60, 300);
    scene->addChild(trim);

    out->drawScene(scene);
    EXPECT_TRUE(near(out->pixelAtDesign({40, 440}), kRed));
    EXPECT_TRUE(near(out->pixelAtDesign({49, 449}), kRed));
    EXPECT_TRUE(near(out->pixelAtDesign({52, 440}), kBlack));  // just right of the red square
    EXPECT_TRUE(near(out->pixelAtDesign({40, 452}), kBlack));  // just above it
    EXPECT_TRUE(near(out->pixelAtDesign({70, 440}), kBlack));  // between sprites
    EXPECT_TRUE(near(out->pixelAtDesign({100, 440}), kGreen));
    EXPECT_TRUE(near(out->pixelAtDesign({160, 440}), Color4B(128, 0, 0, 255), 3));
    EXPECT_TRUE(near(out->pixelAtDesign({220, 440}), kBlack));  // invisible
    EXPECT_TRUE(near(out->pixelAtDesign({35, 380}), kGreen));
    EXPECT_TRUE(near(out->pixelAtDesign({45, 380}), kBlue));
    EXPECT_TRUE(near(out->pixelAtDesign({95, 380}), kBlue));
    EXPECT_TRUE(near(out->pixelAtDesign({105, 380}), kGreen));
    EXPECT_TRUE(near(out->pixelAtDesign({160, 385}), kGreen));
    EXPECT_TRUE(near(out->pixelAtDesign({160, 375}), kBlue));
    EXPECT_TRUE(near(out->pixelAtDesign({167, 380}), kBlack));  // rotated: only 10 points wide now
    EXPECT_TRUE(near(out->pixelAtDesign({215, 380}), kBlue));
    EXPECT_TRUE(near(out->pixelAtDesign({225, 380}), kGreen));
    EXPECT_TRUE(near(out->pixelAtDesign({280, 385}), kGreen));
    EXPECT_TRUE(near(out->pixelAtDesign({280, 375}), kBlue));
    // Trimmed: the picture covers x 60..70 of the 30-point-wide original centred at 60.
    EXPECT_TRUE(near(out->pixelAtDesign({65, 300}), kRed));
    EXPECT_TRUE(near(out->pixelAtDesign({57, 300}), kBlack));
    EXPECT_TRUE(near(out->pixelAtDesign({71, 300}), kBlack));

    expectSameAsSdl("sprites", *out, scene, 0.5, 0.001);
}

TEST_P(RenderTest, AdditiveQuadsClippedRectanglesAndTextLandOnTheirPixels)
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
    Ptr<glestest::QuadNode> add1(new glestest::QuadNode(q));
    add1->setPosition(40, 400);
    scene->addChild(add1);
    q.additive = false;
    q.opacity = 128;
    Ptr<glestest::QuadNode> half(new glestest::QuadNode(q));
    half->setPosition(80, 400);
    scene->addChild(half);
    // A green rectangle 100 wide, clipped to 30 of it.
    Ptr<glestest::ClippedFill> clipped(
        new glestest::ClippedFill(Rect(0, 0, 100, 20), Rect(150, 400, 30, 20), Color4B(0, 255, 0, 255)));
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

    out->drawScene(scene);
    EXPECT_TRUE(near(out->pixelAtDesign({50, 410}), Color4B(255, 40, 120, 255), 3));
    EXPECT_TRUE(near(out->pixelAtDesign({90, 410}), Color4B(148, 20, 60, 255), 3));
    EXPECT_TRUE(near(out->pixelAtDesign({160, 410}), kGreen));
    EXPECT_TRUE(near(out->pixelAtDesign({140, 410}), Color4B(40, 40, 120, 255)));
    EXPECT_TRUE(near(out->pixelAtDesign({200, 410}), Color4B(40, 40, 120, 255)));
    // Some of the Japanese label's pixels are its colour.
    int coloured = 0;
    for (float x = 110; x < 210; x += 0.5f)
        for (float y = 228; y < 252; y += 0.5f) coloured += near(out->pixelAtDesign({x, y}), Color4B(255, 200, 0, 255), 30);
    EXPECT_GT(coloured, 200);

    // Text edges are the only place the two may differ (each rasterises its own text quad).
    expectSameAsSdl("quads-text", *out, scene, 0.5, 0.002);
}

// Bright pixels (any channel above 128) inside a design-space rectangle.
int brightPixels(const Surface& out, const Rect& r)
{
    int n = 0;
    for (float y = r.getMinY(); y < r.getMaxY(); y += 0.5f)
        for (float x = r.getMinX(); x < r.getMaxX(); x += 0.5f) {
            const Color4B c = out.pixelAtDesign({x, y});
            if (c.r > 128 || c.g > 128 || c.b > 128) ++n;
        }
    return n;
}

TEST_P(RenderTest, JapaneseLabelDrawsInsideItsBoxInItsColour)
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

    out->drawScene(scene);
    const Rect box = Rect(160 - size.width / 2, 240 - size.height / 2, size.width, size.height);
    const int inside = brightPixels(*out, box);
    EXPECT_GT(inside, static_cast<int>(box.size.width * box.size.height * 4 * 0.08));
    EXPECT_EQ(brightPixels(*out, Rect(box.getMinX() - 20, box.getMaxY() + 2, size.width + 40, 20)), 0);
    EXPECT_EQ(brightPixels(*out, Rect(box.getMaxX() + 2, box.getMinY(), 20, size.height)), 0);
    // Yellow text: red and green, no blue.
    bool sawYellow = false;
    for (float x = box.getMinX(); x < box.getMaxX() && !sawYellow; x += 0.5f)
        for (float y = box.getMinY(); y < box.getMaxY() && !sawYellow; y += 0.5f)
            sawYellow = near(out->pixelAtDesign({x, y}), Color4B(255, 255, 0, 255), 10);
    EXPECT_TRUE(sawYellow);

    // At another window scale the label keeps the lines it was measured with: no ink below its box.
    for (int w : {480, 560, 720}) {
        std::unique_ptr<Surface> other = makeSurface(GetParam(), w, w * 3 / 2);
        ASSERT_TRUE(other->isValid()) << other->error();
        other->drawScene(scene);
        EXPECT_GT(brightPixels(*other, box), 0) << w;
        EXPECT_EQ(brightPixels(*other, Rect(box.getMinX() - 20, box.getMinY() - 30, size.width + 40, 28)), 0) << w;
    }

    // A fixed width wraps Japanese between characters; right alignment puts ink at the right edge.
    Ptr<LabelTTF> wrapped = LabelTTF::create("あいうえおかきくけこ", "Arial", 20, Size(60, 0), TextAlignment::RIGHT);
    EXPECT_NEAR(wrapped->getContentSize().width, 60.f, 0.01f);
    EXPECT_GT(wrapped->getContentSize().height, 60.f);  // at least three lines of 20
}

TEST_P(RenderTest, LetterBoxBarsStayClearAndTransitionsBlend)
{
    // A wider surface than the design space: bars left and right, nothing drawn in them.
    std::unique_ptr<Surface> wide = makeSurface(GetParam(), 800, 960);
    ASSERT_TRUE(wide->isValid()) << wide->error();
    Ptr<Scene> outScene = Scene::create();
    outScene->addChild(LayerColor::create(Color4B(255, 0, 0, 255)));
    Ptr<Sprite> spill = Sprite::create(white);
    spill->setPosition(0, 240);  // half outside the design space
    outScene->addChild(spill);
    wide->drawScene(outScene);
    EXPECT_TRUE(near(wide->pixel(40, 480), kBlack));
    EXPECT_TRUE(near(wide->pixel(79, 480), kBlack));
    EXPECT_TRUE(near(wide->pixel(81, 480), kWhite));
    EXPECT_TRUE(near(wide->pixel(760, 480), kBlack));
    EXPECT_TRUE(near(wide->pixel(400, 100), kRed));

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
    out->drawScene();
    const uint8_t mixed = static_cast<uint8_t>(a);  // white over red: red stays, green and blue rise
    EXPECT_TRUE(near(out->pixelAtDesign({160, 240}), Color4B(255, mixed, mixed, 255), 8));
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
    out->drawScene();
    EXPECT_TRUE(near(out->pixelAtDesign({5, 5}), kBlue));
    EXPECT_TRUE(near(out->pixelAtDesign({315, 475}), kGreen));
    expectSameAsSdl("tiles", *out, nullptr, 0.5, 0.001);
}

// Surfaces of another shape: the design space letter-boxed (bars left and right, or above and
// below, where a flipped GL origin would put things the wrong way up), and nested clips intersect.
TEST_P(RenderTest, LetterBoxBarsAndNestedClipsLandWhereTheyShould)
{
    scene->addChild(LayerColor::create(Color4B(200, 60, 60, 255)));
    add(arrow, {20, 470});  // top-left corner of the design space
    // A clip inside a clip: only their intersection (x 100..130, y 200..215) is filled.
    Ptr<glestest::ClippedFill> inner(
        new glestest::ClippedFill(Rect(0, 0, 200, 200), Rect(100, 200, 30, 30), Color4B(0, 0, 255, 255)));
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
    Ptr<glestest::ClippedFill> none(
        new glestest::ClippedFill(Rect(0, 0, 320, 480), Rect(10, 10, 0, 0), Color4B(255, 255, 255, 255)));
    scene->addChild(none);

    for (const auto& size : {std::pair<int, int>(800, 960), std::pair<int, int>(640, 1100)}) {
        const std::string name = std::to_string(size.first) + "x" + std::to_string(size.second);
        SCOPED_TRACE(name);
        std::unique_ptr<Surface> shaped = makeSurface(GetParam(), size.first, size.second);
        ASSERT_TRUE(shaped->isValid()) << shaped->error();
        shaped->drawScene(scene);
        // The bars stay black; the picture's corner is where the design space starts.
        EXPECT_TRUE(near(shaped->pixel(2, 2), kBlack));
        EXPECT_TRUE(near(shaped->pixel(size.first - 3, size.second - 3), kBlack));
        EXPECT_TRUE(near(shaped->pixelAtDesign({15, 470}), kGreen));
        EXPECT_TRUE(near(shaped->pixelAtDesign({25, 470}), kBlue));
        EXPECT_TRUE(near(shaped->pixelAtDesign({115, 205}), kBlue));
        EXPECT_TRUE(near(shaped->pixelAtDesign({115, 225}), Color4B(200, 60, 60, 255)));  // outside the outer clip
        EXPECT_TRUE(near(shaped->pixelAtDesign({140, 205}), Color4B(200, 60, 60, 255)));  // outside the inner clip
        EXPECT_TRUE(near(shaped->pixelAtDesign({160, 240}), Color4B(200, 60, 60, 255)));  // the empty clip drew nothing
        expectSameAsSdl("letterbox-" + name, *shaped, scene, 0.5, 0.001);
    }
}

// The window has the texture cache decode pictures ahead on worker threads: the renderer then
// uploads what the worker packed. The frame is the one it draws from pictures it decodes itself,
// to the bit, in every pixel format (the 16-bit ones dithered once, on the worker).
TEST_P(RenderTest, PicturesDecodedAheadDrawTheSameFrame)
{
    const std::string gradient = sdltest::writePng(tmp / "gradient.png", 128, 64, [](cairo_t* cr) {
        for (int x = 0; x < 128; ++x) {
            cairo_set_source_rgba(cr, x / 127.0, 1.0 - x / 127.0, 0.5, 0.4 + 0.6 * x / 127.0);
            cairo_rectangle(cr, x, 0, 1, 64);
            cairo_fill(cr);
        }
    });
    TextureCache* cache = TextureCache::getInstance();
    auto frame = [&](bool ahead) {
        cache->setDecodeAhead(ahead);
        scene = Scene::create();
        scene->addChild(LayerColor::create(Color4B(90, 90, 90, 255)));
        add(arrow, {40, 440});
        add(red, {100, 440})->setOpacity(200);
        const PixelFormat formats[] = {PixelFormat::RGBA8888, PixelFormat::RGBA4444, PixelFormat::RGB565,
                                       PixelFormat::RGB5A1, PixelFormat::A8};
        for (int i = 0; i < 5; ++i) {
            // One file per format: the cache holds one texture per file.
            const std::string copy = tmp / "gradient-" + std::to_string(i) + ".png";
            std::filesystem::copy_file(gradient, copy, std::filesystem::copy_options::overwrite_existing);
            Texture2D::setDefaultAlphaPixelFormat(formats[i]);
            add(copy, {70.f + 90.f * (i % 3), 330.f - 80.f * (i / 3)});
        }
        Texture2D::setDefaultAlphaPixelFormat(PixelFormat::RGBA8888);
        out->drawScene(scene);
        const Image picture = out->picture();
        EXPECT_EQ(cache->decodedAheadCount(), 0u);  // every one taken by the renderer
        scene.reset();
        cache->removeAllTextures();
        cache->setDecodeAhead(false);
        return picture;
    };
    const Image onTheSpot = frame(false);
    const Image ahead = frame(true);
    const glestest::PictureDiff d = glestest::compare(ahead, onTheSpot, 0);
    EXPECT_EQ(d.maxDiff, 0) << d;
    EXPECT_GT(d.pixels, 0);
}

INSTANTIATE_TEST_SUITE_P(Renderers, RenderTest, ::testing::Values(Backend::Sdl, Backend::Gles2), backendName);

} // namespace
