// The pack's pictures as the GLES2 renderer draws them (linear filtering, as on a phone and in
// the browser), in a real OpenGL ES 2 context.
#include "engine/core/Director.h"
#include "engine/gles/headless/GlesOffscreen.h"
#include "engine/resource/SpriteFrameCache.h"
#include "engine/resource/TextureCache.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/system/FileUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

TEST(ArtOnGles, TheDimmerStretchedOverTheScreenIsEvenToItsEdges)
{
    // The play layer's and the pop-ups' dimmer: the 92 x 96 "bg_gray.png" stretched about 7 and
    // 10 times over the whole screen, over a white page. Along the screen's edges it must dim as
    // much as in the middle (a light band there is the atlas's padding blended in).
    const char* pack = std::getenv("PELLORA_ASSETS");
    ASSERT_NE(pack, nullptr) << "PELLORA_ASSETS names the generated asset folder";
    engine::Director* d = engine::Director::getInstance();
    d->reset();
    d->setContentScaleFactor(2.f);
    d->setFrameSize(640.f, 960.f);
    d->setDesignResolutionSize(320.f, 480.f, engine::ResolutionPolicy::SHOW_ALL);
    engine::FileUtils::getInstance()->setAssetRoot(pack);
    {
        auto gles = std::make_unique<engine::gles::GlesOffscreen>(640, 960);
        if (!gles->isValid()) GTEST_SKIP() << "no OpenGL ES 2 context: " << gles->error();
        engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("Image/common/common1@2x.plist",
                                                                        "Image/common/common1@2x.png");
        engine::Ptr<engine::Scene> scene = engine::Scene::create();
        scene->addChild(engine::LayerColor::create(engine::Color4B(255, 255, 255, 255), 320.f, 480.f));
        engine::Ptr<engine::Sprite> dimmer = engine::Sprite::createWithSpriteFrameName("bg_gray.png");
        ASSERT_TRUE(dimmer);
        dimmer->setPosition(160.f, 240.f);
        dimmer->setScaleX(320.f / dimmer->getContentSize().width);
        dimmer->setScaleY(480.f / dimmer->getContentSize().height);
        scene->addChild(dimmer);
        gles->drawScene(scene);
        const engine::Color4B middle = gles->pixel(320, 480);
        EXPECT_LT(middle.r, 200) << "the dimmer does not dim";
        int worst = 0, worstX = 0, worstY = 0;
        for (int y = 0; y < 960; ++y)
            for (int x = 0; x < 640; ++x) {
                if (x >= 16 && x < 624 && y >= 16 && y < 944) continue;
                const engine::Color4B p = gles->pixel(x, y);
                const int diff = std::max({std::abs(p.r - middle.r), std::abs(p.g - middle.g), std::abs(p.b - middle.b)});
                if (diff > worst) {
                    worst = diff;
                    worstX = x;
                    worstY = y;
                }
            }
        EXPECT_LE(worst, 2) << "at pixel (" << worstX << ", " << worstY << ")";
        scene.reset();
    }
    d->reset();
    engine::SpriteFrameCache::getInstance()->removeSpriteFrames();
    engine::TextureCache::getInstance()->removeAllTextures();
}

} // namespace
