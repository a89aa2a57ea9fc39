// Trophy gallery drawn offscreen with the SDL renderer: what the player sees on both pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "engine/resource/SpriteFrameCache.h"
#include "engine/sdl/OffscreenRenderer.h"
#include "platform/ApplicationConfig.h"
#include "play/BasePlayLayer.h"
#include "storage/FileDispatcher.h"
#include "storage/FileInterfacePortable.h"
#include "support/Harness.h"
#include "trophy/ArchiveScene.h"

namespace {

TEST(ArchiveSceneShots, BothPages)
{
    harness::Harness h;
    if (FileDispatcher::getInstance()->GetInterface() == nullptr)
        FileDispatcher::getInstance()->SetInterface(new FileInterfacePortable());
    ApplicationConfig::getInstance()->SetDpiScale(1.f, 1.f, 1.f);
    engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("Image/common/common1@2x.plist",
                                                                    "Image/common/common1@2x.png");
    BasePlayLayer::_tBasePlayLayerScore book;
    BasePlayLayer::LoadScoreData(0, book);
    for (int i : {0, 1, 2, 5, 8, 20, 22}) book.archive[i] = 2;
    for (int i : {3, 9, 21}) book.archive[i] = 1;
    BasePlayLayer::SaveScoreData(0, book);

    engine::sdl::OffscreenRenderer out{640, 960};
    ASSERT_TRUE(out.isValid());
    const char* dir = std::getenv("PELLORA_SHOTS_DIR");
    auto path = [&](const char* name) { return (dir ? std::string(dir) + "/" : h.dataDir()) + name; };

    h.launch(ArchiveScene::scene());
    h.step(2);
    h.tap(ArchiveScene::PicturePosition(3));
    ASSERT_TRUE(out.screenshot(path("gallery-page0.png")));
    // An earned picture is drawn in its colours (somewhere near its middle: its own dark ink
    // may lie at the very centre), one not earned darkened to near black.
    auto luma = [](const engine::Color4B& c) { return (c.r * 3 + c.g * 6 + c.b) / 10; };
    int brightest = 0;
    const engine::Vec2 earned = ArchiveScene::PicturePosition(8);
    for (float dy = -12; dy <= 12; dy += 2)
        for (float dx = -12; dx <= 12; dx += 2)
            brightest = std::max(brightest, luma(out.pixelAtDesign(engine::Vec2(earned.x + dx, earned.y + dy))));
    EXPECT_GT(brightest, 60);
    EXPECT_LT(luma(out.pixelAtDesign(ArchiveScene::PicturePosition(7))), 30);

    ASSERT_TRUE(h.tapNode(ArchiveScene::kTagNextButton));
    ASSERT_TRUE(out.screenshot(path("gallery-page1.png")));
}

} // namespace
