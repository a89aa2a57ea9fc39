// Rank-change scene: when a change is told (at boot, from the title), what the page shows and plays, and where it goes.
#include "ranking/SceneTestSupport.h"

#include <filesystem>

#include "engine/scene/LabelTTF.h"
#include "engine/scene/Sprite.h"
#include "ranking/InformationScene.h"

namespace {

using scenetest::FillTable;
using scenetest::SceneTest;

// Every lookup starts from the running InformationScene layer and goes by tag, so the tests need
// no access to the scene's private members. The helpers after Open() dereference info() and need a
// scene opened first.
class InformationTest : public SceneTest {
protected:
    // The neighbourhood as downloaded, with the player's own row at rank `rank`.
    static void CurrentRank(long rank) { FillTable(DB_MyRanking::getInstance(), 5, rank - 2, 2); }

    // Returns void because gtest's fatal assertions work only in void functions. A failure here
    // ends Open() itself, not the test that called it. Save, rank table and flag have to be set up
    // before the call.
    void Open()
    {
        h->launch(InformationScene::scene());
        ASSERT_NE(info(), nullptr);
    }
    InformationScene* info() const { return h->layer<InformationScene>(); }
    // Null when no child has the tag or when the child is not a Sprite.
    engine::Sprite* sprite(int tag) const { return dynamic_cast<engine::Sprite*>(info()->getChildByTag(tag)); }
    bool showsFrame(int tag, const char* frame) const
    {
        engine::Sprite* s = sprite(tag);
        // The null check comes first, so a missing sprite turns into a failed expectation instead
        // of a crash.
        return s && s->isFrameDisplayed(engine::SpriteFrameCache::getInstance()->spriteFrameByName(frame));
    }
    // Both rank labels (they share one tag), upper first.
    std::vector<engine::LabelTTF*> RankLabels() const
    {
        std::vector<engine::LabelTTF*> out;
        // Walks all children because a lookup by tag yields a single node and both labels carry
        // the same tag. The result keeps child order, so "upper first" holds only while the scene
        // adds the upper label first.
        for (const auto& c : info()->getChildren())
            if (c->getTag() == InformationScene::kTagRankLabel)
                if (auto* l = dynamic_cast<engine::LabelTTF*>(c.get())) out.push_back(l);
        return out;
    }
};

TEST_F(InformationTest, TellsAChangeByTheRulesAtBootAndFromTheTitle)
{
    // Both markers are negative, so neither can be mistaken for one of the ranks in the table.
    const long kNone = -1, kUnknown = -2;
    struct Case {
        const char* label;
        long recorded;  // kNone: nothing recorded yet
        long current;   // kUnknown: no neighbourhood downloaded
        bool atBoot;
        bool told;
        // A told change leaves the old rank in the save: 120 to 85 keeps 120, which the page still
        // needs for showing both numbers. An untold one is recorded at once: 85 to 120 from the
        // title stores 120, so the next boot no longer sees a change.
        long recordedAfter;
    } cases[] = {
        {"first rank, title", kNone, 85, false, false, 85},
        {"first rank, boot", kNone, 85, true, false, 85},
        {"better, title", 120, 85, false, true, 120},
        {"better, boot", 120, 85, true, true, 120},
        {"worse, title: absorbed", 85, 120, false, false, 120},
        {"worse, boot", 85, 120, true, true, 85},
        {"same, title", 85, 85, false, false, 85},
        {"same, boot", 85, 85, true, false, 85},
        {"no neighbourhood", 120, kUnknown, true, false, 120},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // gtest has already run SetUp() and will run TearDown() after the body, so tearing down
        // first keeps the pairs balanced. Without the reset, the second row would find the 85
        // recorded by the first and no longer test a first rank.
        TearDown();
        SetUp();
        if (c.recorded != kNone) StoreSave(0, c.recorded, 1000);
        // For 85 this fills five rows starting at rank 83, with the player at index 2: 83 + 2 =
        // 85.
        if (c.current != kUnknown) CurrentRank(c.current);
        EXPECT_EQ(InformationScene::IsExistInformation(c.atBoot), c.told);
        EXPECT_EQ(LoadSave().lastRank, c.recordedAfter);
        // Recording a rank must not disturb the load time kept in the same save. Rows without an
        // earlier save have no known time to compare with.
        if (c.recorded != kNone) {
            EXPECT_EQ(LoadSave().lastLoadTime, 1000);
        }
    }
}

TEST_F(InformationTest, NothingKnownSavesNothing)
{
    EXPECT_FALSE(InformationScene::IsExistInformation(true));
    // Looks on disk rather than through LoadSave(), since the point is that the query creates no
    // file at all.
    EXPECT_FALSE(std::filesystem::exists(h->dataDir() + RankingData::FileName(0)));
    // A neighbourhood without an own row is no rank either.
    FillTable(DB_MyRanking::getInstance(), 5, 1, -1);
    EXPECT_FALSE(InformationScene::IsExistInformation(true));
    EXPECT_FALSE(std::filesystem::exists(h->dataDir() + RankingData::FileName(0)));
}

TEST_F(InformationTest, PagesShowTheDirectionOfTheChange)
{
    struct Case {
        long recorded, current;
        const char *title, *arrow, *panel, *sound;
        // The upper label holds the smaller, better rank in both directions: 120 to 85 and 85 to
        // 120 both show 85 above 120. Only title, arrow, panel and sound tell them apart.
        const char *upper, *lower;
        // Each size follows its own number's digit count, so 9999 gets 63 while 1000000 below it
        // gets 41.
        float upperSize, lowerSize;
    } cases[] = {
        {120, 85, "change_title1.png", "arrow1.png", "bg_ranking_change1.png", "Sound/clear.mp3", "85", "120", 68, 65},
        {85, 120, "change_title2.png", "arrow2.png", "bg_ranking_change2.png", "Sound/fall.wav", "85", "120", 68, 65},
        {1000000, 9999, "change_title1.png", "arrow1.png", "bg_ranking_change1.png", "Sound/clear.mp3", "9999",
         "1000000", 63, 41},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sound);
        TearDown();
        SetUp();
        StoreSave(0, c.recorded, 1000);
        CurrentRank(c.current);
        Open();
        // Told as soon as it is built.
        EXPECT_EQ(LoadSave().lastRank, c.current);
        EXPECT_TRUE(showsFrame(InformationScene::kTagTitle, c.title));
        EXPECT_TRUE(showsFrame(InformationScene::kTagArrow, c.arrow));
        EXPECT_TRUE(showsFrame(InformationScene::kTagPanel, c.panel));
        EXPECT_TRUE(showsFrame(InformationScene::kTagBackground, "bg_gray.png"));
        EXPECT_TRUE(showsFrame(InformationScene::kTagNextButton, "btn_next.png"));
        // Fatal on purpose: the checks below dereference these sprites without asking again.
        for (int tag : {InformationScene::kTagBackground, InformationScene::kTagTitle, InformationScene::kTagArrow,
                        InformationScene::kTagPanel, InformationScene::kTagNextButton})
            ASSERT_NE(sprite(tag), nullptr) << "no sprite with tag " << tag;
        EXPECT_EQ(sprite(InformationScene::kTagBackground)->getScaleX(), 7.f);
        EXPECT_EQ(sprite(InformationScene::kTagBackground)->getScaleY(), 10.f);
        EXPECT_EQ(sprite(InformationScene::kTagTitle)->getScale(), 1.25f);
        EXPECT_EQ(sprite(InformationScene::kTagPanel)->getScale(), 1.25f);
        EXPECT_EQ(sprite(InformationScene::kTagTitle)->getPosition(), engine::Vec2(160, 378));
        EXPECT_EQ(sprite(InformationScene::kTagArrow)->getPosition(), engine::Vec2(155, 243));
        EXPECT_EQ(sprite(InformationScene::kTagPanel)->getPosition(), engine::Vec2(160, 233));
        EXPECT_EQ(sprite(InformationScene::kTagNextButton)->getPosition(), engine::Vec2(160, 90));
        auto labels = RankLabels();
        // The count must be settled before labels[0] and labels[1] are indexed.
        ASSERT_EQ(labels.size(), 2u);
        EXPECT_EQ(labels[0]->getString(), c.upper);
        EXPECT_EQ(labels[0]->getFontSize(), c.upperSize);
        EXPECT_EQ(labels[0]->getPosition(), engine::Vec2(154, 311));
        EXPECT_EQ(labels[1]->getString(), c.lower);
        EXPECT_EQ(labels[1]->getFontSize(), c.lowerSize);
        EXPECT_EQ(labels[1]->getPosition(), engine::Vec2(154, 170));
        EXPECT_EQ(labels[0]->getFontName(), "Arial-BoldMT");
        EXPECT_EQ(labels[0]->getColor(), engine::Color3B(0, 0, 0));
        for (const auto& child : info()->getChildren()) EXPECT_TRUE(child->isVisible()) << child->getTag();

        // Building the page is silent; the sound starts with the first frame. Clearing the call
        // log here makes the three calls counted below belong to that frame alone.
        EXPECT_TRUE(h->sounds().empty());
        h->audio()->clearCalls();
        h->step(1);
        EXPECT_EQ(h->sounds(), std::vector<std::string>{c.sound});
        // Whatever still sounds is stopped first; the page's sound is preloaded, then played.
        const auto& calls = h->audio()->calls();
        ASSERT_EQ(calls.size(), 3u);
        EXPECT_EQ(calls[0], "stopAllEffects");
        // rfind with start position 0 matches only at the beginning, so this is a prefix test;
        // which file was played is checked through sounds() above.
        EXPECT_EQ(calls[1].rfind("preloadEffect ", 0), 0u);
        EXPECT_EQ(calls[2].rfind("playEffect ", 0), 0u);
        EXPECT_EQ(info()->getSoundState(), InformationScene::kSoundPlayed);
        // Five more frames must not start the sound again.
        h->step(5);
        EXPECT_EQ(h->sounds().size(), 1u);
    }
}

TEST_F(InformationTest, RankFontSizesByValue)
{
    // Pairs hold the first and last rank of each digit count, where an off-by-one would show: 99
    // still gets 68, 100 already 65. One and two digits share a size.
    const std::pair<long, float> table[] = {{1, 68},      {99, 68},      {100, 65},      {999, 65},
                                            {1000, 63},   {9999, 63},    {10000, 56},    {99999, 56},
                                            {100000, 46}, {999999, 46},  {1000000, 41},  {9999999, 41},
                                            {10000000, 36}};
    for (const auto& row : table) EXPECT_EQ(InformationScene::RankFontSize(row.first), row.second) << row.first;
}

TEST_F(InformationTest, NextButtonWaitsHalfASecondThenLeavesByTheFlag)
{
    struct Case {
        bool toTitle;
        const char* next;
    } cases[] = {{true, "TitleScene"}, {false, "RankingScene"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.next);
        TearDown();
        SetUp();
        StoreSave(0, 120, 1000);
        CurrentRank(85);
        CommonGlobal::getInstance()->m_info_to_title = c.toTitle;
        Open();
        h->step(1);
        // Drops the page's opening sound, so the lists checked below hold only what the taps
        // cause.
        h->clearRecords();
        // The next button does nothing during the first 0.5 s.
        ASSERT_TRUE(h->tapNode(InformationScene::kTagNextButton));
        EXPECT_FALSE(info()->isLeaving());
        EXPECT_TRUE(h->sounds().empty());
        // Together with the frame already stepped, this takes the page past its waiting time, and
        // the same tap now counts.
        h->stepSeconds(0.5f);
        ASSERT_TRUE(h->tapNode(InformationScene::kTagNextButton));
        EXPECT_TRUE(info()->isLeaving());
        EXPECT_EQ(info()->getSoundState(), InformationScene::kSoundLeaving);
        EXPECT_EQ(h->sounds(), std::vector<std::string>{"Sound/decide.wav"});
        // The flag is used up as soon as the tap is accepted, before the fade has ended, so it
        // cannot steer a later visit.
        EXPECT_FALSE(CommonGlobal::getInstance()->m_info_to_title);
        h->stepSeconds(0.6f);
        EXPECT_EQ(h->transitions(), std::vector<std::string>{"TransitionFade"});
        EXPECT_EQ(h->sceneName(), c.next);
    }
}

// Opened without a known rank (callers check first), the scene tells nothing and leaves at once
// instead of showing a rank read from nowhere.
TEST_F(InformationTest, WithoutAKnownRankTheSceneLeavesAtOnce)
{
    // A recorded rank alone is not enough: CurrentRank() is left out, so there is nothing to
    // compare 120 with.
    StoreSave(0, 120, 1000);
    CommonGlobal::getInstance()->m_info_to_title = true;
    Open();
    EXPECT_EQ(info()->getPageCount(), 0);
    EXPECT_TRUE(RankLabels().empty());
    // The old record survives, so the change can still be told once a current rank is known.
    EXPECT_EQ(LoadSave().lastRank, 120);
    h->step(1);
    // No tap and no half-second wait are needed here, and the flag still decides the destination.
    EXPECT_TRUE(info()->isLeaving());
    EXPECT_TRUE(h->sounds().empty());
    h->stepSeconds(0.6f);
    EXPECT_EQ(h->sceneName(), "TitleScene");
}

} // namespace
