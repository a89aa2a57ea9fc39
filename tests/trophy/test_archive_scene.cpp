// Trophy gallery scene: entry selection, pages, picture taps, seen marks and the way back to the title.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "engine/resource/SpriteFrameCache.h"
#include "engine/scene/LabelTTF.h"
#include "engine/scene/Sprite.h"
#include "platform/ApplicationConfig.h"
#include "play/BasePlayLayer.h"
#include "storage/FileDispatcher.h"
#include "storage/FileInterfacePortable.h"
#include "support/Harness.h"
#include "trophy/ArchiveData.h"
#include "trophy/ArchiveScene.h"

namespace {

using Book = BasePlayLayer::_tBasePlayLayerScore;

// Drives the trophy gallery through a headless harness and checks both what it shows and what it
// stores. Open writes a mode-0 score book before the launch, so that the scene starts from it,
// then steps two frames until taps count and drops the records made so far. The tests then tap
// nodes or grid positions and read the result back by node tag. Trophy flags are watched in two
// places: getScore gives the gallery's copy in memory, SavedBook the file, and the two differ
// until the back button is tapped.
class ArchiveSceneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The old harness must be gone before the new one is built; assigning make_unique alone
        // would have both alive for a moment. This matters where a test calls SetUp again itself.
        h.reset();
        h = std::make_unique<harness::Harness>();
        // The dispatcher is a singleton shared by the tests, so the store is installed only when
        // none is there and later SetUp calls keep using it.
        if (FileDispatcher::getInstance()->GetInterface() == nullptr)
            FileDispatcher::getInstance()->SetInterface(new FileInterfacePortable());
        ApplicationConfig::getInstance()->SetDpiScale(1.f, 1.f, 1.f);
        // The title, which opens the gallery, has loaded the shared sheet with the back button.
        engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("Image/common/common1@2x.plist",
                                                                        "Image/common/common1@2x.png");
    }
    void TearDown() override { h.reset(); }

    // Writes a score book with these trophy flags (index -> flag), then opens the gallery and
    // steps past its two start frames.
    void Open(std::initializer_list<std::pair<int, int>> flags, bool writeBook = true)
    {
        if (writeBook) {
            Book book;
            // Loading first fills the whole book, so fields and flags not listed by the caller
            // keep their loaded values when it is saved again.
            BasePlayLayer::LoadScoreData(0, book);
            for (const auto& f : flags) book.archive[f.first] = f.second;
            BasePlayLayer::SaveScoreData(0, book);
        }
        h->launch(ArchiveScene::scene());
        // A fatal assertion in here returns from Open only; the calling test still goes on to its
        // next line.
        ASSERT_NE(gallery(), nullptr);
        h->step(2);
        ASSERT_EQ(gallery()->getStartState(), ArchiveScene::kStartReady);
        // Sounds and other records from the launch are dropped, so a test sees only what its own
        // taps cause.
        h->clearRecords();
    }
    // Looked up afresh on each call. The helpers below dereference it unchecked, so they need the
    // gallery to be the current layer.
    ArchiveScene* gallery() const { return h->layer<ArchiveScene>(); }
    engine::Node* node(int tag) const { return gallery()->getChildByTag(tag); }
    // Null when the tag is absent and also when its node is not a label.
    engine::LabelTTF* label(int tag) const { return dynamic_cast<engine::LabelTTF*>(node(tag)); }
    // A missing node counts as not shown, so a false result does not prove that the node exists.
    bool shown(int tag) const { return node(tag) != nullptr && node(tag)->isVisible(); }
    // Taps a place on the screen, not a node, so it can also hit hidden pictures and empty grid
    // places.
    void tapPicture(int index) { h->tap(ArchiveScene::PicturePosition(index)); }
    Book SavedBook() const
    {
        Book book;
        BasePlayLayer::LoadScoreData(0, book);
        return book;
    }
    std::vector<int> ShownPictures() const
    {
        std::vector<int> out;
        for (int i = 0; i < 32; ++i)
            if (shown(ArchiveScene::kTagPictureFirst + i)) out.push_back(i);
        return out;
    }

    std::unique_ptr<harness::Harness> h;
};

// Half-open: Range(20, 32) gives the twelve indices 20 to 31, and from >= to gives an empty list.
std::vector<int> Range(int from, int to)
{
    std::vector<int> v;
    for (int i = from; i < to; ++i) v.push_back(i);
    return v;
}

TEST_F(ArchiveSceneTest, BuildsTheScreenAsLaidOut)
{
    Open({{3, 2}});
    // Pictures lie on a grid of five columns, 65 apart, and rows 69 apart, starting at (30, 385).
    // Trophy 31 is place 11 of page 1, so column 1 and row 2: x = 30 + 65 = 95, y = 385 - 138 =
    // 247. A mark sits 30 above its picture: 316 + 30 = 346.
    struct Expect {
        int tag;
        const char* frame;
        float x, y;
    } nodes[] = {
        {ArchiveScene::kTagBackground, "bg_treasure.png", 160, 240},
        {ArchiveScene::kTagPrevButton, "btn_treasure_prev.png", 50, 25},
        {ArchiveScene::kTagNextButton, "btn_treasure_next.png", 270, 25},
        {ArchiveScene::kTagBackButton, "btn_back.png", 160, 25},
        // Trophy 0 (column 0, row 0), trophy 7 (column 2, row 1), trophy 31 (column 1, row 2 of page 1).
        {ArchiveScene::kTagPictureFirst + 0, nullptr, 30, 385},
        {ArchiveScene::kTagPictureFirst + 7, nullptr, 160, 316},
        {ArchiveScene::kTagPictureFirst + 31, nullptr, 95, 247},
        {ArchiveScene::kTagMarkFirst + 7, "new_treasure.png", 160, 346},
    };
    for (const auto& n : nodes) {
        SCOPED_TRACE(n.tag);
        auto* sprite = dynamic_cast<engine::Sprite*>(node(n.tag));
        ASSERT_NE(sprite, nullptr);
        // The tag doubles as the z-order, so renumbering tags also changes what is drawn on top.
        EXPECT_EQ(sprite->getZOrder(), n.tag);
        EXPECT_EQ(sprite->getPosition(), engine::Vec2(n.x, n.y));
        if (n.frame) {
            EXPECT_TRUE(sprite->isFrameDisplayed(engine::SpriteFrameCache::getInstance()->spriteFrameByName(n.frame)));
        }
    }
    auto* picture3 = dynamic_cast<engine::Sprite*>(node(ArchiveScene::kTagPictureFirst + 3));
    EXPECT_TRUE(picture3->isFrameDisplayed(
        engine::SpriteFrameCache::getInstance()->spriteFrameByName(ArchiveData::getInstance()->GetInfo(3)->image)));
    // Earned pictures keep their colours; the others are darkened.
    EXPECT_EQ(picture3->getColor(), engine::Color3B(255, 255, 255));
    EXPECT_EQ(node(ArchiveScene::kTagPictureFirst + 4)->getColor(), engine::Color3B(20, 20, 20));

    EXPECT_EQ(label(ArchiveScene::kTagNameLabel)->getFontSize(), 22.f);
    EXPECT_EQ(label(ArchiveScene::kTagNameLabel)->getFontName(), "Arial-BoldMT");
    EXPECT_EQ(label(ArchiveScene::kTagNameLabel)->getColor(), engine::Color3B(0, 0, 0));
    EXPECT_EQ(label(ArchiveScene::kTagNameLabel)->getPosition(), engine::Vec2(160, 113));
    EXPECT_EQ(label(ArchiveScene::kTagConditionLabel)->getFontSize(), 16.f);
    EXPECT_EQ(label(ArchiveScene::kTagConditionLabel)->getColor(), engine::Color3B(100, 100, 255));
    EXPECT_EQ(label(ArchiveScene::kTagConditionLabel)->getPosition(), engine::Vec2(160, 82));
    // Page 1's pictures already exist, as trophy 31 above shows, but stay hidden while page 0 is
    // up.
    EXPECT_EQ(ShownPictures(), Range(0, 20));
    EXPECT_FALSE(h->logged("frame"));
}

// On entry trophy 0 is selected: cursor on it, its name (or "？？？") and its condition.
TEST_F(ArchiveSceneTest, EntrySelectsTrophyZero)
{
    // The flag in the file, whether the name is shown, and the flag expected in memory after
    // entry: 1 (new) becomes 2 (seen), while 0 and 2 stay.
    struct Case {
        int flag;
        bool named;
        int inMemory;
    } cases[] = {{0, false, 0}, {1, true, 2}, {2, true, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flag);
        // Each case gets its own harness. The framework's own TearDown afterwards merely resets an
        // already empty pointer.
        SetUp();
        Open({{0, c.flag}});
        EXPECT_EQ(gallery()->getSelection(), 0);
        ASSERT_TRUE(shown(ArchiveScene::kTagCursor));
        EXPECT_EQ(node(ArchiveScene::kTagCursor)->getPosition(), engine::Vec2(30, 385));
        ASSERT_TRUE(shown(ArchiveScene::kTagNameLabel));
        EXPECT_EQ(label(ArchiveScene::kTagNameLabel)->getString(),
                  c.named ? ArchiveData::getInstance()->GetInfo(0)->name : std::string("？？？"));
        ASSERT_TRUE(shown(ArchiveScene::kTagConditionLabel));
        EXPECT_EQ(label(ArchiveScene::kTagConditionLabel)->getString(), "スコアが０点");
        EXPECT_EQ(gallery()->getScore().archive[0], c.inMemory);
        // The seen mark reaches the file only on the way back.
        EXPECT_EQ(SavedBook().archive[0], c.flag);
        TearDown();
    }
}

TEST_F(ArchiveSceneTest, PageButtonsWrapAroundAndClearTheSelection)
{
    Open({});
    // The steps build on each other: from page 0 the taps lead to 1, 0, 1 and 0 again.
    struct Step {
        int button;
        int page;
    } steps[] = {
        {ArchiveScene::kTagPrevButton, 1},  // previous on page 0 shows page 1
        {ArchiveScene::kTagNextButton, 0},  // next on page 1 shows page 0
        {ArchiveScene::kTagNextButton, 1},
        {ArchiveScene::kTagPrevButton, 0},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.page);
        // Cleared on each round so that the sound list below proves exactly one sound per tap.
        h->clearRecords();
        ASSERT_TRUE(h->tapNode(node(s.button)));
        EXPECT_EQ(gallery()->getPage(), s.page);
        EXPECT_EQ(gallery()->getSelection(), -1);
        EXPECT_FALSE(shown(ArchiveScene::kTagCursor));
        EXPECT_FALSE(shown(ArchiveScene::kTagNameLabel));
        EXPECT_FALSE(shown(ArchiveScene::kTagConditionLabel));
        EXPECT_EQ(ShownPictures(), s.page == 0 ? Range(0, 20) : Range(20, 32));
        EXPECT_EQ(h->sounds(), std::vector<std::string>{"Sound/decide.wav"});
    }
}

TEST_F(ArchiveSceneTest, PictureTapsSelectOnlyTrophiesOfTheShownPage)
{
    Open({{23, 1}});
    ASSERT_TRUE(h->tapNode(node(ArchiveScene::kTagNextButton)));
    h->clearRecords();

    // Grid places 12 to 19 of page 1 are empty: a tap there does nothing.
    tapPicture(32 + 3);
    // Index 35 is place 35 - 20 = 15 of page 1, beyond trophy 31 at place 11. The selection stays
    // at -1, none, as the page change left it.
    EXPECT_EQ(gallery()->getSelection(), -1);
    EXPECT_TRUE(h->sounds().empty());

    tapPicture(23);
    EXPECT_EQ(gallery()->getSelection(), 23);
    EXPECT_EQ(h->sounds(), std::vector<std::string>{"Sound/decide.wav"});
    EXPECT_EQ(node(ArchiveScene::kTagCursor)->getPosition(), ArchiveScene::PicturePosition(23));
    EXPECT_EQ(label(ArchiveScene::kTagNameLabel)->getString(), ArchiveData::getInstance()->GetInfo(23)->name);
    EXPECT_EQ(label(ArchiveScene::kTagConditionLabel)->getString(), ArchiveData::getInstance()->GetInfo(23)->condition);

    // A trophy not earned is unnamed but shows its condition.
    tapPicture(24);
    EXPECT_EQ(label(ArchiveScene::kTagNameLabel)->getString(), "？？？");
    EXPECT_EQ(label(ArchiveScene::kTagConditionLabel)->getString(), ArchiveData::getInstance()->GetInfo(24)->condition);
    EXPECT_TRUE(shown(ArchiveScene::kTagConditionLabel));
}

TEST_F(ArchiveSceneTest, NewMarksStayUntilTheirPageIsLeft)
{
    Open({{0, 1}, {5, 1}, {6, 2}, {21, 1}});
    const int mark = ArchiveScene::kTagMarkFirst;
    EXPECT_TRUE(shown(mark + 0));   // selected on entry, still marked
    EXPECT_TRUE(shown(mark + 5));
    EXPECT_FALSE(shown(mark + 6));  // seen before
    EXPECT_FALSE(shown(mark + 21)); // not on this page
    tapPicture(5);
    EXPECT_TRUE(shown(mark + 5));
    // The tap changes the flag in memory at once, yet the mark stays visible; marks follow the
    // flags only when a page is shown anew.
    EXPECT_EQ(gallery()->getScore().archive[5], 2);

    ASSERT_TRUE(h->tapNode(node(ArchiveScene::kTagNextButton)));
    EXPECT_FALSE(shown(mark + 0));
    EXPECT_FALSE(shown(mark + 5));
    EXPECT_TRUE(shown(mark + 21));
    ASSERT_TRUE(h->tapNode(node(ArchiveScene::kTagPrevButton)));
    // Back on page 0: both were seen meanwhile, so no mark returns.
    EXPECT_FALSE(shown(mark + 0));
    EXPECT_FALSE(shown(mark + 5));
}

TEST_F(ArchiveSceneTest, TouchesCountFromTheThirdFrame)
{
    // Launched directly because Open would step past the two frames under test.
    h->launch(ArchiveScene::scene());
    for (int frame = 0; frame < 2; ++frame) {
        tapPicture(7);
        // Trophy 7 is tapped because entry already selects 0: an ignored tap leaves 0, an accepted
        // one would give 7.
        EXPECT_EQ(gallery()->getSelection(), 0) << frame;
        h->step(1);
    }
    tapPicture(7);
    EXPECT_EQ(gallery()->getSelection(), 7);
}

TEST_F(ArchiveSceneTest, BackSavesTheSeenMarksOnceAndFadesToTheTitle)
{
    Open({{0, 1}, {2, 1}, {9, 1}});
    // Entry has already seen trophy 0 and this tap sees 2, while 9 is never selected; hence 2, 2
    // and 1 in the file below.
    tapPicture(2);
    ASSERT_TRUE(h->tapNode(node(ArchiveScene::kTagBackButton)));
    // A second tap before the fade starts changes nothing more.
    ASSERT_TRUE(h->tapNode(node(ArchiveScene::kTagBackButton)));
    EXPECT_TRUE(gallery()->isLeaving());
    // Read before any further frame runs, so the save must happen in the tap itself, not at the
    // end of the fade.
    Book saved = SavedBook();
    EXPECT_EQ(saved.archive[0], 2);
    EXPECT_EQ(saved.archive[2], 2);
    EXPECT_EQ(saved.archive[9], 1);
    EXPECT_TRUE(h->played("Sound/decide.wav"));
    h->stepSeconds(0.6f);
    // A list of exactly one entry shows that the two taps started a single transition.
    EXPECT_EQ(h->transitions(), std::vector<std::string>{"TransitionFade"});
    EXPECT_EQ(h->sceneName(), "TitleScene");
}

TEST_F(ArchiveSceneTest, WithoutAScoreBookEverythingIsUnknownAndLeavingWritesDefaults)
{
    Open({}, false);
    for (int i = 0; i < 32; ++i) {
        ASSERT_NE(node(ArchiveScene::kTagPictureFirst + i), nullptr) << "no picture " << i;
        EXPECT_EQ(node(ArchiveScene::kTagPictureFirst + i)->getColor(), engine::Color3B(20, 20, 20));
    }
    ASSERT_NE(label(ArchiveScene::kTagNameLabel), nullptr);
    EXPECT_EQ(label(ArchiveScene::kTagNameLabel)->getString(), "？？？");
    // Opening the gallery must not create the file; only the back button does, even with nothing
    // seen.
    EXPECT_FALSE(std::filesystem::exists(h->dataDir() + "PlayLayer_0"));
    ASSERT_TRUE(h->tapNode(node(ArchiveScene::kTagBackButton)));
    EXPECT_TRUE(std::filesystem::exists(h->dataDir() + "PlayLayer_0"));
    Book saved = SavedBook();
    // A book of plain zeros would fail here: the one read back holds 1 in this field and 0 in all
    // 32 flags.
    EXPECT_EQ(saved.reservedB, 1);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(saved.archive[i], 0);
}

} // namespace
