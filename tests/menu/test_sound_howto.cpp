// The sound panel's levels and what it saves, and the how-to's page turns.
#include "app/AppFixture.h"

#include "menu/HowtoScene.h"
#include "menu/SoundLayer.h"

#include <cmath>

using apptest::AppFixture;

namespace {

// Exercises the title's sound panel and the how-to pages through a simulated game. Open stores a
// volume in the book, launches the title, opens the panel and waits until it takes touches; the
// tests then tap nodes by tag and compare three separate places: the number in the label, the
// volume of the audio engine and the value in the book. Steps reach the first two at once, while
// the book changes on Back. The how-to test below has its own fixture and drives the page states
// frame by frame.
class SoundTest : public AppFixture {
protected:
    // A title whose sound panel is open and past its half-second guard.
    SoundLayer* Open(float volume)
    {
        // The book is filled before the launch so that the panel starts from this volume. With
        // reviewDone set, the title does not put up its review request in place of the menu.
        EditBook([&](BasePlayLayer::_tBasePlayLayerScore& b) {
            b.seVolume = volume;
            b.reviewDone = 1;
        });
        h->launch(TitleScene::scene());
        h->step(3);
        TitleScene* title = h->layer<TitleScene>();
        title->startSoundSelect();
        h->stepSeconds(0.6f);
        return title->getSoundLayer();
    }
    // Needs the level label to be in place, which LaysOutThePanel asserts before it calls this.
    std::string Label(SoundLayer* s)
    {
        return dynamic_cast<engine::LabelTTF*>(s->getChildByTag(SoundLayer::kTagLevelLabel))->getString();
    }
    void Tap(SoundLayer* s, int tag) { h->tapNode(s->getChildByTag(tag)); }
    // Read from the audio engine, not from the book, so a test can tell a level that is applied
    // from one that is stored.
    float Volume() { return engine::SimpleAudioEngine::getInstance()->getEffectsVolume(); }
};

TEST_F(SoundTest, LaysOutThePanel)
{
    SoundLayer* s = Open(1.f);
    const struct {
        int tag;
        float x, y, scaleX, scaleY;
    } nodes[] = {{0, 160, 240, 7, 10}, {1, 160, 283, 1.25f, 1.25f}, {2, 160, 377, 1, 1}, {3, 160, 325, 1, 1},
                 {4, 160, 264, 1, 1},  {9, 260, 264, 1, 1},         {10, 60, 264, 1, 1}, {11, 160, 190, 1, 1}};
    for (const auto& n : nodes) {
        SCOPED_TRACE(n.tag);
        engine::Node* node = s->getChildByTag(n.tag);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->getPosition(), engine::Vec2(n.x, n.y));
        EXPECT_FLOAT_EQ(node->getScaleX(), n.scaleX);
        EXPECT_FLOAT_EQ(node->getScaleY(), n.scaleY);
        // The tag doubles as the z order, so a node with a higher tag is drawn over one with a
        // lower tag.
        EXPECT_EQ(node->getZOrder(), n.tag);
    }
    auto* label = dynamic_cast<engine::LabelTTF*>(s->getChildByTag(SoundLayer::kTagLevelLabel));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getFontName(), "Arial-BoldMT");
    EXPECT_EQ(label->getFontSize(), 60.f);
    EXPECT_EQ(label->getColor(), engine::Color3B(0, 0, 0));
    EXPECT_EQ(Label(s), "10");
}

TEST_F(SoundTest, StepsApplyAtOnceWithAClick)
{
    SoundLayer* s = Open(0.7f);
    EXPECT_EQ(Label(s), "7");
    // Drops the sounds made while the panel was opening; the exact comparison below would
    // otherwise include them.
    h->clearRecords();
    Tap(s, SoundLayer::kTagUp);
    EXPECT_EQ(Label(s), "8");
    EXPECT_FLOAT_EQ(Volume(), 0.8f);
    EXPECT_EQ(h->sounds(), std::vector<std::string>{"Sound/decide.wav"});
    Tap(s, SoundLayer::kTagDown);
    Tap(s, SoundLayer::kTagDown);
    EXPECT_EQ(Label(s), "6");
    EXPECT_FLOAT_EQ(Volume(), 0.6f);
    EXPECT_FLOAT_EQ(Book().seVolume, 0.7f) << "only the back button stores";
}

TEST_F(SoundTest, LevelsStopAtTheirLimitsAndStillClick)
{
    // One tap down at 0 and eleven up: the tenth reaches 10 and the eleventh changes nothing, yet
    // it clicks too, so 1 + 11 = 12 sounds.
    SoundLayer* s = Open(0.f);
    EXPECT_EQ(Label(s), "0");
    h->clearRecords();
    Tap(s, SoundLayer::kTagDown);
    EXPECT_EQ(Label(s), "0");
    EXPECT_EQ(h->sounds().size(), 1u);
    for (int i = 0; i < 11; ++i) Tap(s, SoundLayer::kTagUp);
    EXPECT_EQ(Label(s), "10");
    EXPECT_EQ(s->getEffectLevel(), 10);
    EXPECT_FLOAT_EQ(Volume(), 1.f);
    EXPECT_EQ(h->sounds().size(), 12u);
}

TEST_F(SoundTest, AStoredVolumeOutOfRangeGivesALevelInRange)
{
    // 0.69 gives 6, not 7, because the level is cut off and not rounded. Converting 1e30, NaN or
    // an infinity to int is undefined in C++, so the range has to be settled before such a
    // conversion.
    const struct {
        float stored;
        const char* shown;
    } cases[] = {{0.69f, "6"}, {-3.f, "0"}, {1e30f, "10"}, {std::nanf(""), "10"}, {-INFINITY, "0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        NewHarness();
        SoundLayer* s = Open(c.stored);
        EXPECT_EQ(Label(s), c.shown);
        Tap(s, SoundLayer::kTagUp);
        // Comparisons with NaN are false, so this pair also fails if a NaN reaches the audio
        // engine.
        EXPECT_GE(Volume(), 0.f);
        EXPECT_LE(Volume(), 1.f);
    }
}

TEST_F(SoundTest, BackStoresTheLevelAndNothingElse)
{
    SoundLayer* s = Open(0.5f);
    // Written while the panel is already open: if Back stored a whole book copied at opening,
    // these values would be lost. The volume is left alone, so 0.5 less two steps must arrive as
    // 0.3.
    EditBook([](BasePlayLayer::_tBasePlayLayerScore& b) {
        b.secondVolume = 0.4f;
        b.game[0].score = 777;
        b.archive[3] = 2;
        b.playerName = "Taro";
        b.password = "pw";
        b.playCount = 9;
    });
    Tap(s, SoundLayer::kTagDown);
    Tap(s, SoundLayer::kTagDown);
    h->clearRecords();
    Tap(s, SoundLayer::kTagBack);
    const BasePlayLayer::_tBasePlayLayerScore b = Book();
    EXPECT_FLOAT_EQ(b.seVolume, 0.3f);
    EXPECT_FLOAT_EQ(b.secondVolume, 0.4f);
    EXPECT_EQ(b.game[0].score, 777);
    EXPECT_EQ(b.archive[3], 2);
    EXPECT_EQ(b.playerName, "Taro");
    EXPECT_EQ(b.password, "pw");
    EXPECT_EQ(b.playCount, 9);
    EXPECT_TRUE(h->played("Sound/decide.wav"));
    EXPECT_EQ(s->getTimer(), 0.f);
    EXPECT_TRUE(h->layer<TitleScene>()->isMenuTouchEnabled()) << "the title was told";
}

TEST_F(SoundTest, TouchesCountOnlyAfterHalfASecondOfVisibility)
{
    SoundLayer* s = Open(0.5f);
    Tap(s, SoundLayer::kTagBack);
    h->stepSeconds(1.f);
    ASSERT_FALSE(s->isVisible());
    Tap(s, SoundLayer::kTagUp);
    EXPECT_EQ(s->getEffectLevel(), 5) << "hidden: ignored";

    // The second opening must start the guard afresh; time counted from the first one would let
    // the tap at 0.4 s through. The tap at 0.4 + 0.15 = 0.55 s is past the limit and counts.
    h->layer<TitleScene>()->startSoundSelect();
    h->stepSeconds(0.4f);
    Tap(s, SoundLayer::kTagUp);
    EXPECT_EQ(s->getEffectLevel(), 5) << "first half second of the second visit: ignored";
    h->stepSeconds(0.15f);
    Tap(s, SoundLayer::kTagUp);
    EXPECT_EQ(s->getEffectLevel(), 6);
}

class HowtoTest : public AppFixture {
protected:
    HowtoScene* Howto() { return h->layer<HowtoScene>(); }
    engine::Node* Page(int tag) { return Howto()->getChildByTag(tag); }
};

TEST_F(HowtoTest, TapsTurnThePageThenReturnToTheTitle)
{
    h->launch(HowtoScene::scene());
    // This default is global to the texture class and applies to textures created after it is set,
    // not to this scene alone.
    EXPECT_EQ(engine::Texture2D::getDefaultAlphaPixelFormat(), engine::PixelFormat::RGBA4444);
    ASSERT_NE(Page(0), nullptr);
    ASSERT_NE(Page(1), nullptr);
    EXPECT_TRUE(Page(0)->isVisible());
    EXPECT_FALSE(Page(1)->isVisible());
    EXPECT_EQ(Page(0)->getPosition(), engine::Vec2(160, 240));

    h->stepSeconds(0.4f);
    h->tap(engine::Vec2(160, 240));
    h->step(1);
    EXPECT_EQ(Howto()->getPageState(), HowtoScene::kPageFirst) << "too early";
    EXPECT_TRUE(h->sounds().empty());

    h->stepSeconds(0.2f);
    // Both taps fall near the corners, since a tap anywhere turns the page. No frame is stepped
    // between them, so the page is still turning when the second arrives, and one sound is heard.
    h->tap(engine::Vec2(10, 10));
    h->tap(engine::Vec2(300, 470));
    EXPECT_EQ(Howto()->getPageState(), HowtoScene::kPageTurning) << "the second tap of the frame is ignored";
    EXPECT_EQ(h->sounds(), std::vector<std::string>{"Sound/decide.wav"});
    h->step(1);
    EXPECT_EQ(Howto()->getPageState(), HowtoScene::kPageSecond);
    EXPECT_FALSE(Page(0)->isVisible());
    EXPECT_TRUE(Page(1)->isVisible());

    // Follows the turn by a single frame: the second page has no waiting time of its own like that
    // of the first.
    h->tap(engine::Vec2(160, 240));
    EXPECT_EQ(Howto()->getPageState(), HowtoScene::kPageLeaving);
    EXPECT_EQ(h->sounds().size(), 2u);
    h->step(1);
    h->tap(engine::Vec2(160, 240));
    ASSERT_TRUE(StepToScene("TitleScene"));
    EXPECT_EQ(h->sounds().size(), 2u) << "taps during the fade do nothing";
    EXPECT_EQ(h->transitions(), std::vector<std::string>{"TransitionFade"});
    EXPECT_EQ(engine::SpriteFrameCache::getInstance()->findSpriteFrame("howto_01.png"), nullptr)
        << "the first sheet is unloaded with the scene";
}

} // namespace
