// Ranking scene: views and tabs, header, own records, list geometry, font sizes, the 30-minute rule and the way back.
#include "ranking/SceneTestSupport.h"

#include <cstdio>
#include <ctime>

#include "engine/scene/LabelTTF.h"
#include "engine/scene/ScrollView.h"
#include "engine/scene/Sprite.h"
#include "ranking/RankingScene.h"
#include "ranking/TesmoNetHelper.h"

namespace {

using scenetest::FillTable;
using scenetest::ListAnswer;
using scenetest::SceneTest;
using R = RankingScene;

// Opens the ranking scene on prepared tables, save data and scripted answers, then inspects its
// nodes: which are shown, and their text, font, colour and position. Tables, save data and answers
// have to be in place before Open, because opening decides on the download and builds the lists.
// The helpers find nodes by tag; taps go through the harness h, which records sounds and
// transitions until clearRecords. Tests that loop over whole openings call TearDown and SetUp
// themselves, so that one case does not inherit the state of the last.
class RankingSceneTest : public SceneTest {
protected:
    void Open()
    {
        h->launch(RankingScene::scene());
        ASSERT_NE(ranking(), nullptr);
        h->step(1);
    }
    RankingScene* ranking() const { return h->layer<RankingScene>(); }
    engine::Node* node(int tag) const { return ranking()->getChildByTag(tag); }
    // A tag without a node counts as not shown, so callers need no null check of their own.
    bool shown(int tag) const { return node(tag) != nullptr && node(tag)->isVisible(); }
    // Null both for a missing node and for one of another type, so tests assert on the result
    // before reading from it where absence is possible.
    engine::LabelTTF* label(int tag) const { return dynamic_cast<engine::LabelTTF*>(node(tag)); }
    engine::ScrollView* list(int tag) const { return dynamic_cast<engine::ScrollView*>(node(tag)); }
    // The tags of the six tab buttons and the view nodes that are shown.
    std::vector<int> ShownOf(std::initializer_list<int> tags) const
    {
        // The result keeps the order of the given tags, so the expected vectors have to follow the
        // order in ShownViewNodes.
        std::vector<int> out;
        for (int t : tags)
            if (shown(t)) out.push_back(t);
        return out;
    }
    std::vector<int> ShownViewNodes() const
    {
        return ShownOf({R::kTagOwnPanel, R::kTagWorldPanel, R::kTagMyRankList, R::kTagTopList, R::kTagNoConnection,
                        R::kTagOnButtonFirst, R::kTagOnButtonFirst + 1, R::kTagOnButtonFirst + 2,
                        R::kTagOffButtonFirst, R::kTagOffButtonFirst + 1, R::kTagOffButtonFirst + 2});
    }
    static int CountTag(const engine::Node* parent, int tag)
    {
        int n = 0;
        // Needed where nodes share a tag, as a row's rank and name labels do: a lookup by tag
        // yields one node and cannot show a duplicate.
        for (const auto& c : parent->getChildren()) n += c->getTag() == tag;
        return n;
    }
};

TEST_F(RankingSceneTest, OpensOnTheNeighbourhoodAndTabsSwitchViews)
{
    FillTable(DB_MyRanking::getInstance(), 7, 40, 3);
    FillTable(DB_Ranking::getInstance(), 10, 1, -1);
    Open();
    EXPECT_EQ(ranking()->getView(), R::kViewWorld);
    EXPECT_EQ(ranking()->getKind(), 0);
    // Read in the order of ShownViewNodes: world panel 8, own-neighbourhood list 15, the "on"
    // button of tab 1 (19 + 1), and the "off" buttons of tabs 0 and 2 (23 + 0 and 23 + 2). A
    // selected tab thus shows its "on" button and the other two their "off" buttons.
    EXPECT_EQ(ShownViewNodes(), (std::vector<int>{8, 15, 20, 23, 25}));
    // A list counts only the time it is on screen.
    h->stepSeconds(0.5f);
    auto* shownList = dynamic_cast<WorldMyRankLayer*>(list(R::kTagMyRankList)->getContainer());
    auto* hiddenList = dynamic_cast<WorldRankLayer*>(list(R::kTagTopList)->getContainer());
    ASSERT_TRUE(shownList && hiddenList);
    EXPECT_TRUE(shownList->isBuilt() && hiddenList->isBuilt());
    // The bound lies a little under the 0.5 s stepped, so the check does not hang on how frame
    // times add up. The hidden list must stay at exactly 0.
    EXPECT_GE(shownList->getElapsed(), 0.45f);
    EXPECT_EQ(hiddenList->getElapsed(), 0.f);

    // The steps build on each other: the scene starts on tab 1, goes to tab 0, taps it again, then
    // visits tabs 2 and 1. Reordering them would lose the repeated tap.
    struct Step {
        int tab;
        std::vector<int> shownAfter;
        int view;
    } steps[] = {
        {0, {0, 19, 24, 25}, R::kViewOwn},
        {0, {0, 19, 24, 25}, R::kViewOwn},  // the selected tab again changes nothing
        {2, {8, 17, 21, 23, 24}, R::kViewTop},
        {1, {8, 15, 20, 23, 25}, R::kViewWorld},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.tab);
        // Drops the sounds of earlier steps, so the comparison below sees this tap alone. The tap
        // on the tab already selected plays the sound too.
        h->clearRecords();
        // Tapped where both buttons of the tab lie, whichever is shown.
        ASSERT_TRUE(h->tapNode(node(R::kTagOffButtonFirst + s.tab)));
        EXPECT_EQ(ranking()->getView(), s.view);
        EXPECT_EQ(ShownViewNodes(), s.shownAfter);
        EXPECT_EQ(h->sounds(), std::vector<std::string>{"Sound/decide.wav"});
        // The header stays in every view.
        EXPECT_TRUE(shown(R::kTagWorldRank));
        EXPECT_TRUE(shown(R::kTagWorldScore));
        EXPECT_TRUE(shown(R::kTagNameLabel));
    }
}

TEST_F(RankingSceneTest, EmptyWorldTablesShowTheNoConnectionSign)
{
    // Zero rows leave the neighbourhood list empty, and the failed download does the same for the
    // top list, so both world views have nothing to show.
    FillTable(DB_MyRanking::getInstance(), 0, 1, -1);
    Open();  // the world top download fails: nothing answers that path
    EXPECT_TRUE(shown(R::kTagNoConnection));
    EXPECT_TRUE(shown(R::kTagWorldPanel));
    ASSERT_TRUE(h->tapNode(node(R::kTagOffButtonFirst)));
    // The own-records view does not depend on the world tables, so the sign has to go away there
    // and come back on the top tab.
    EXPECT_FALSE(shown(R::kTagNoConnection));
    ASSERT_TRUE(h->tapNode(node(R::kTagOffButtonFirst + 2)));
    EXPECT_TRUE(shown(R::kTagNoConnection));
    // No own row: no header rank or score, the name label all the same.
    EXPECT_EQ(node(R::kTagWorldRank), nullptr);
    EXPECT_EQ(node(R::kTagWorldScore), nullptr);
    ASSERT_NE(label(R::kTagNameLabel), nullptr);
    EXPECT_EQ(label(R::kTagNameLabel)->getString(), "");
}

TEST_F(RankingSceneTest, HeaderShowsTheWorldRankScoreAndName)
{
    DB_Player::getInstance()->SetPlayerName("たろう");
    FillTable(DB_MyRanking::getInstance(), 5, 99998, 2);  // own row: rank 100000, score 7998
    Open();
    ASSERT_NE(label(R::kTagWorldRank), nullptr);
    EXPECT_EQ(label(R::kTagWorldRank)->getString(), "100000");
    // 100000 is the first six-digit rank, where the header size drops from 23 to 20.
    EXPECT_EQ(label(R::kTagWorldRank)->getFontSize(), 20.f);
    EXPECT_EQ(label(R::kTagWorldRank)->getPosition(), engine::Vec2(54, 395));
    EXPECT_EQ(label(R::kTagWorldScore)->getString(), "7998");
    EXPECT_EQ(label(R::kTagWorldScore)->getFontSize(), 19.f);
    EXPECT_EQ(label(R::kTagWorldScore)->getPosition(), engine::Vec2(265, 395));
    EXPECT_EQ(label(R::kTagNameLabel)->getString(), "たろう");
    EXPECT_EQ(label(R::kTagNameLabel)->getFontSize(), 14.f);
    EXPECT_EQ(label(R::kTagNameLabel)->getPosition(), engine::Vec2(156, 395));
    for (int tag : {R::kTagWorldRank, R::kTagWorldScore, R::kTagNameLabel}) {
        EXPECT_EQ(label(tag)->getFontName(), "Arial-BoldMT");
        EXPECT_EQ(label(tag)->getColor(), engine::Color3B(0, 0, 0));
    }
}

TEST_F(RankingSceneTest, FontSizesByRank)
{
    // Ranks sit on both sides of each change in size. The two scales do not change together: from
    // 99 to 100 the row drops from 26 to 24 while the header stays at 30 until 1000.
    struct Row {
        long rank;
        float header, row;
    } table[] = {{1, 30, 26},       {99, 30, 26},       {100, 30, 24},      {999, 30, 24},     {1000, 27, 23},
                 {9999, 27, 23},    {10000, 23, 20},    {99999, 23, 20},    {100000, 20, 17},  {999999, 20, 17},
                 {1000000, 17, 15}, {9999999, 17, 15},  {10000000, 15, 13}};
    for (const auto& r : table) {
        SCOPED_TRACE(r.rank);
        EXPECT_EQ(RankingScene::HeaderRankFontSize(r.rank), r.header);
        EXPECT_EQ(WorldRankLayer::RowFontSize(r.rank), r.row);
    }
    // And in a built row.
    FillTable(DB_MyRanking::getInstance(), 1, 10000000, 0);
    Open();
    engine::Node* rows = list(R::kTagMyRankList)->getContainer();
    // The rank and name labels of a row share this tag; the lookup yields the rank, which is added
    // first.
    auto* rank = dynamic_cast<engine::LabelTTF*>(rows->getChildByTag(WorldRankLayer::kTagLabelFirst));
    ASSERT_NE(rank, nullptr);
    EXPECT_EQ(rank->getString(), "10000000");
    EXPECT_EQ(rank->getFontSize(), 13.f);
}

TEST_F(RankingSceneTest, OwnRecordsPanelListsTheTenBestScores)
{
    BasePlayLayer::_tBasePlayLayerScore book = LoadBook();
    // Twenty scores from 9000 down to 7100 are stored, more than the panel has room for, so the
    // loop below also shows that the list stops at the tenth, 8100.
    for (int p = 0; p < 20; ++p) book.game[p].score = 9000 - 100 * p;
    BasePlayLayer::SaveScoreData(0, book);
    Open();
    engine::Node* panel = node(R::kTagOwnPanel);
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(dynamic_cast<engine::Sprite*>(panel)->isFrameDisplayed(
        engine::SpriteFrameCache::getInstance()->spriteFrameByName("bg_ranking.png")));
    // Ten score labels and ten rank badges.
    EXPECT_EQ(panel->getChildrenCount(), 20u);
    for (int p = 0; p < 10; ++p) {
        SCOPED_TRACE(p);
        // Two columns of five, filled from the top down: p = 7 lies in the right column at x =
        // 249, y = 298 - 52 * 2 = 194, with its badge 69 to the left at x = 180.
        const float x = p > 4 ? 249.f : 103.f;
        const float y = 298.f - 52.f * (p % 5);
        engine::LabelTTF* score = nullptr;
        engine::Sprite* badge = nullptr;
        for (const auto& c : panel->getChildren()) {
            // The tag alone is ambiguous, since labels use p + 2 and badges p + 4: tag 4 is both
            // the label of p = 2 and the badge of p = 0. The type decides between them.
            if (auto* l = dynamic_cast<engine::LabelTTF*>(c.get()); l && c->getTag() == p + 2) score = l;
            if (auto* s = dynamic_cast<engine::Sprite*>(c.get()); s && c->getTag() == p + 4) badge = s;
        }
        ASSERT_NE(score, nullptr);
        EXPECT_EQ(score->getString(), std::to_string(9000 - 100 * p));
        EXPECT_EQ(score->getFontSize(), 30.f);
        EXPECT_EQ(score->getPosition(), engine::Vec2(x, y));
        ASSERT_NE(badge, nullptr);
        char frame[32];
        std::snprintf(frame, sizeof frame, "merank%02d.png", p + 1);
        EXPECT_TRUE(badge->isFrameDisplayed(engine::SpriteFrameCache::getInstance()->spriteFrameByName(frame)));
        EXPECT_EQ(badge->getPosition(), engine::Vec2(x - 69.f, y));
    }
}

TEST_F(RankingSceneTest, ListGeometryFollowsTheRowCount)
{
    // Stripes lie on alternate rows starting with row 0, so their number is half the rows rounded
    // up: 7 rows have stripes on 0, 2, 4 and 6, which makes 4. A me of -1 stands for a list
    // without the player's row.
    struct Case {
        int rows;
        int me;
        int stripes;
    } cases[] = {{100, 57, 50}, {7, 6, 4}, {7, -1, 4}, {1, 0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rows);
        // Ends the current set-up and starts a new one by hand; the last SetUp is matched by the
        // TearDown that the test framework runs itself.
        TearDown();
        SetUp();
        FillTable(DB_MyRanking::getInstance(), c.rows, 1, c.me);
        FillTable(DB_Ranking::getInstance(), c.rows, 1, c.me);
        // A load time of now keeps the top list inside the 30 minutes, so opening does not try to
        // download over the rows just filled in.
        StoreSave(0, -1, static_cast<long>(std::time(nullptr)));
        Open();
        for (int tag : {R::kTagMyRankList, R::kTagTopList}) {
            engine::ScrollView* view = list(tag);
            ASSERT_NE(view, nullptr);
            EXPECT_EQ(view->getPosition(), engine::Vec2(3, 62));
            EXPECT_EQ(view->getViewSize(), engine::Size(312, 259));
            EXPECT_EQ(view->getDirection(), engine::ScrollViewDirection::VERTICAL);
            engine::Node* rows = view->getContainer();
            EXPECT_EQ(view->getContentSize(), engine::Size(320, 33.f * c.rows));
            EXPECT_EQ(rows->getAnchorPoint(), engine::Vec2(0, 0));
            // The container's origin is its lower left corner, so its y falls as rows are added
            // and the top edge stays at 260: 1 row gives 227, 100 rows give -3040.
            EXPECT_EQ(rows->getPosition(), engine::Vec2(-3, 260.f - 33.f * c.rows));
            int stripes = 0;
            for (const auto& child : rows->getChildren()) {
                auto* s = dynamic_cast<engine::Sprite*>(child.get());
                // The count so far doubles as the index of the next stripe, so this also requires
                // the stripes to be added from the top row down.
                if (s && s->isFrameDisplayed(engine::SpriteFrameCache::getInstance()->spriteFrameByName("bg_world_white.png"))) {
                    // Stripes lie on rows 0, 2, 4 ...
                    EXPECT_EQ(s->getPosition(), engine::Vec2(160, 33.f * (c.rows - 2 * stripes) - 17));
                    ++stripes;
                }
            }
            EXPECT_EQ(stripes, c.stripes);
            EXPECT_EQ(CountTag(rows, WorldRankLayer::kTagMyRow), c.me >= 0 ? 1 : 0);
            if (c.me >= 0) {
                engine::Node* mine = rows->getChildByTag(WorldRankLayer::kTagMyRow);
                ASSERT_NE(mine, nullptr);
                // Rows count from the top while y grows upwards: row 57 of 100 lies at 33 * 43 -
                // 17 = 1402, and the last row of a list at 33 - 17 = 16.
                EXPECT_EQ(mine->getPosition(), engine::Vec2(160, 33.f * (c.rows - c.me) - 17));
            }
            // Row j: plate, rank and name (sharing one tag) and score at y = 33 (n - j) - 17.
            const int j = c.rows - 1;
            const float y = 33.f * (c.rows - j) - 17;
            engine::Node* plate = rows->getChildByTag(WorldRankLayer::kTagPlateFirst + j);
            ASSERT_NE(plate, nullptr);
            EXPECT_EQ(plate->getPosition(), engine::Vec2(56, y));
            EXPECT_EQ(CountTag(rows, WorldRankLayer::kTagLabelFirst + j), 2);
            auto* score = dynamic_cast<engine::LabelTTF*>(rows->getChildByTag(WorldRankLayer::kTagScoreFirst + j));
            ASSERT_NE(score, nullptr);
            EXPECT_EQ(score->getString(), std::to_string(8000 - j));
            // Anchored at the right edge, so scores of different lengths line up on x = 295; the
            // names below are anchored at the left and start at x = 105.
            EXPECT_EQ(score->getAnchorPoint(), engine::Vec2(1, 0.5f));
            EXPECT_EQ(score->getPosition(), engine::Vec2(295, y));
            EXPECT_EQ(score->getFontSize(), 23.f);
            std::vector<engine::LabelTTF*> labels;
            for (const auto& child : rows->getChildren())
                if (child->getTag() == WorldRankLayer::kTagLabelFirst + j)
                    labels.push_back(dynamic_cast<engine::LabelTTF*>(child.get()));
            // The order of the children tells the two labels apart: rank first, then name.
            ASSERT_EQ(labels.size(), 2u);
            EXPECT_EQ(labels[0]->getString(), std::to_string(1 + j));
            EXPECT_EQ(labels[0]->getColor(), engine::Color3B(255, 255, 255));
            EXPECT_EQ(labels[0]->getPosition(), engine::Vec2(52, y));
            EXPECT_EQ(labels[1]->getString(), "P" + std::to_string(j));
            EXPECT_EQ(labels[1]->getAnchorPoint(), engine::Vec2(0, 0.5f));
            EXPECT_EQ(labels[1]->getPosition(), engine::Vec2(105, y));
            EXPECT_EQ(labels[1]->getFontSize(), 16.f);
        }
    }
}

// The world top list is downloaded when it was never loaded in this process, when it is marked
// stale, or when the last download is more than 30 minutes old; a failure keeps the old time.
TEST_F(RankingSceneTest, WorldTopDownloadsByTheThirtyMinuteRule)
{
    // Taken once before the cases, so a time stored by a download can be equal to it or later, but
    // not earlier.
    const long now = static_cast<long>(std::time(nullptr));
    struct Case {
        const char* label;
        bool loaded, needLoad;
        long age;
        int status;
        bool downloads;
        bool timeStored;
        bool garbled = false;  // the answer is cut off in the middle of a row
    } cases[] = {
        {"fresh and loaded", true, false, 60, 200, false, false},
        {"just under 30 minutes", true, false, 1790, 200, false, false},
        {"over 30 minutes", true, false, 1900, 200, true, true},
        {"never loaded in this process", false, false, 60, 200, true, true},
        {"marked stale", true, true, 60, 200, true, true},
        {"download fails", false, false, 5000, 500, true, false},
        {"garbled answer keeps the old rows and time", true, false, 1900, 200, true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TearDown();
        SetUp();
        StoreSave(0, -1, now - c.age);
        // Filling the table is what makes it count as loaded; otherwise it stays empty, and a
        // recent load time in the save does not prevent the download.
        if (c.loaded) FillTable(DB_Ranking::getInstance(), 3, 1, -1);
        DB_Ranking::getInstance()->SetNeedLoadRanking(c.needLoad, 0);
        const std::string answer = ListAnswer(12);
        // Half the text ends inside the list, so the request succeeds with status 200 but the
        // answer cannot be read to its end.
        server.Answer(scenetest::kTop, c.status, c.garbled ? answer.substr(0, answer.size() / 2) : answer);
        Open();
        EXPECT_EQ(RequestsTo(scenetest::kTop).size(), c.downloads ? 1u : 0u);
        const long stored = LoadSave().lastLoadTime;
        if (c.timeStored) {
            EXPECT_GE(stored, now);
        } else {
            EXPECT_EQ(stored, now - c.age);
        }
        // The height tells which rows are in the list: 33 * 12 = 396 for the downloaded ones, 33 *
        // 3 = 99 for the old ones, and 0 when the download failed with nothing loaded before.
        EXPECT_EQ(list(R::kTagTopList)->getContentSize().height,
                  33.f * (c.downloads && c.status == 200 && !c.garbled ? 12 : (c.loaded ? 3 : 0)));
    }
}

TEST_F(RankingSceneTest, OpeningTwiceWithinThirtyMinutesDownloadsOnce)
{
    server.Answer(scenetest::kTop, 200, ListAnswer(20));
    // The first opening downloads because nothing is loaded yet, and stores the time that makes
    // the second one skip it.
    Open();
    Open();
    EXPECT_EQ(RequestsTo(scenetest::kTop).size(), 1u);
    DB_Ranking::getInstance()->SetNeedLoadRanking(true, 0);
    Open();
    EXPECT_EQ(RequestsTo(scenetest::kTop).size(), 2u);
    // A score the server accepted is on its top list now: the next opening downloads it.
    SetAccount(scenetest::kUuid, "pw", "");
    server.Answer(scenetest::kScore, 200, "");
    // The account has to be set first, since a submission carries uuid and password. Acceptance
    // alone causes the next download; the 30 minutes are not over.
    ASSERT_TRUE(TesmoNetHelper::getInstance()->SubmitScore(7000, 0, true));
    Open();
    EXPECT_EQ(RequestsTo(scenetest::kTop).size(), 3u);
    // Changing views downloads nothing.
    ASSERT_TRUE(h->tapNode(node(R::kTagOffButtonFirst + 2)));
    ASSERT_TRUE(h->tapNode(node(R::kTagOffButtonFirst + 1)));
    EXPECT_EQ(RequestsTo(scenetest::kTop).size(), 3u);
    // The neighbourhood list is shown from the table as it stands: this scene sends no request for
    // it, neither on opening nor on a change of view.
    EXPECT_TRUE(RequestsTo(scenetest::kMyTop).empty());
}

TEST_F(RankingSceneTest, BackFadesToTheTitleOnce)
{
    Open();
    h->clearRecords();
    ASSERT_TRUE(h->tapNode(node(R::kTagBackButton)));
    // The second tap still hits the button but must do nothing: one sound here and one transition
    // below, even though two taps were made.
    ASSERT_TRUE(h->tapNode(node(R::kTagBackButton)));
    EXPECT_TRUE(ranking()->isLeaving());
    EXPECT_EQ(h->sounds(), std::vector<std::string>{"Sound/decide.wav"});
    // The transition is looked for after a further frame, not directly after the tap.
    h->step(1);
    ASSERT_FALSE(h->transitions().empty());
    // By 0.55 s the title has to be the running scene, with the single fade still the only
    // transition recorded.
    h->stepSeconds(0.55f);
    EXPECT_EQ(h->transitions(), std::vector<std::string>{"TransitionFade"});
    EXPECT_EQ(h->sceneName(), "TitleScene");
}

} // namespace
