// The title scene: layout, automatic registration, ranking preparation, routes, the start
// sequence, the advert page, review and interstitial pacing over visits, and the share texts.
#include "app/AppFixture.h"

#include <algorithm>

#include "app/LogoScene.h"
#include "menu/HowtoScene.h"
#include "menu/SoundLayer.h"
#include "ranking/TesmoNetHelper.h"

using apptest::AppFixture;
using apptest::kMyTop;
using apptest::kRegister;
using apptest::kScore;
using apptest::kUUID;

namespace {

// Drives the title scene through repeated visits and checks its state, its nodes, the server
// requests and the calls made to the platform. Visit replaces the running title with a new one and
// steps it as far as a test needs; nodes are then found by tag and tapped. Static counters and the
// global object outlive a title scene, which is what lets the tests follow advert and review
// pacing from visit to visit. Tests that run a table of cases call NewHarness for each case,
// before storing accounts or server answers.
class TitleTest : public AppFixture {
protected:
    // A new title visit as the running scene, stepped `frames` frames after the one that brings
    // it in (states 0, 1 and 11 take a frame each, an interstitial on the way three more).
    TitleScene* Visit(int frames = 6)
    {
        // NOTE: the title before goes first, as in the game: its teardown unloads the title
        // sheets, which would strip a newer title's frames if it went after.
        h->launch(engine::Scene::create());
        h->launch(TitleScene::scene());
        // The default of six covers the three one-frame states plus the three frames of an
        // interstitial. A smaller number stops the title on the way: after Visit(1) it still
        // stands in kStateMenuArrive.
        h->step(frames);
        return Title();
    }
    TitleScene* Title() const { return h->layer<TitleScene>(); }
    engine::Node* Node(int tag) const { return Title()->getChildByTag(tag); }
    // Compares the sprite's current frame with the cache's entry for that name. A missing node, or
    // one that is no sprite, gives false instead of a crash.
    bool Shows(int tag, const char* frame) const
    {
        auto* sprite = dynamic_cast<engine::Sprite*>(Node(tag));
        return sprite && sprite->displayFrame() == engine::SpriteFrameCache::getInstance()->findSpriteFrame(frame);
    }
    int Count(const std::vector<std::string>& v, const std::string& s) const
    {
        return static_cast<int>(std::count(v.begin(), v.end(), s));
    }
    // Call it before Visit in a test that makes several visits; otherwise the second one stops in
    // the review request and its buttons take the place of the menu.
    void NoReview()
    {
        EditBook([](BasePlayLayer::_tBasePlayLayerScore& b) { b.reviewDone = 1; });
    }
};

TEST_F(TitleTest, LaysOutTheMenuAsDrawn)
{
    // The tag is also the z order, so the review nodes, 15 to 18, lie over the menu. They and the
    // hand, 4, start hidden; the hand waits at y 698 and comes down by 480 to 218 in the start
    // sequence. Tag 12 is left out because it is a bitmap font label and not a sprite; it is
    // checked after the loop.
    const struct {
        int tag;
        const char* frame;
        float x, y, scaleX, scaleY;
        bool visible;
    } nodes[] = {
        {0, "bg_title.png", 160, 240, 1, 1, true},
        {1, "title_mosquito_suck_0.png", 120, 272, 1, 1, true},
        {2, "title_mosquito_suck_0.png", 160, 295, 1, 1, true},
        {3, "title_mosquito_suck_0.png", 195, 262, 1, 1, true},
        {4, "bg_title_hit_hand.png", 125, 698, 1, 1, false},
        {5, "btn_gamestart.png", 160, 160, 1, 1, true},
        {6, "btn_ranking.png", 160, 100, 1, 1, true},
        {7, "btn_tesmo_app.png", 160, 40, 1, 1, true},
        {8, "btn_twitter.png", 290, 160, 1, 1, true},
        {9, "btn_sound.png", 30, 100, 1, 1, true},
        {10, "btn_tutorial.png", 30, 40, 1, 1, true},
        {11, "btn_treasure.png", 30, 170, 1, 1, true},
        {13, "btn_push_app_title.png", 275, 325, 1, 1, true},
        {14, "linebutton_40x40.png", 290, 100, 1, 1, true},
        {15, "bg_gray.png", 160, 240, 7, 10, false},
        {16, "bg_review.png", 160, 230, 1.25f, 1.25f, false},
        {17, "btn_review_yes.png", 145, 190, 1, 1, false},
        {18, "btn_review_no.png", 250, 190, 1, 1, false},
    };
    // No frames are stepped after the launch, so the layout is checked before the title moves on
    // to adverts or the review request.
    h->launch(TitleScene::scene());
    ASSERT_NE(Title(), nullptr);
    EXPECT_EQ(Title()->getTag(), TitleScene::kSceneTag);
    EXPECT_EQ(Title()->getZOrder(), TitleScene::kSceneTag);
    for (const auto& n : nodes) {
        SCOPED_TRACE(n.tag);
        engine::Node* node = Node(n.tag);
        ASSERT_NE(node, nullptr);
        EXPECT_TRUE(Shows(n.tag, n.frame));
        EXPECT_EQ(node->getPosition(), engine::Vec2(n.x, n.y));
        EXPECT_FLOAT_EQ(node->getScaleX(), n.scaleX);
        EXPECT_FLOAT_EQ(node->getScaleY(), n.scaleY);
        EXPECT_EQ(node->isVisible(), n.visible);
        EXPECT_EQ(node->getZOrder(), n.tag);
    }
    // The mosquitoes are animated from the start. This asks whether some action runs on them, not
    // which one.
    for (int tag : {1, 2, 3}) EXPECT_GT(engine::Director::getInstance()->getActionManager()->numberOfRunningActionsInTarget(Node(tag)), 0u);
    auto* rate = dynamic_cast<engine::LabelBMFont*>(Node(12));
    ASSERT_NE(rate, nullptr);
    // Looks for the path inside the full name, so a resource folder in front of it does not
    // matter.
    EXPECT_EQ(rate->getFntFile().find("Image/font/score.fnt") != std::string::npos, true);
    EXPECT_EQ(rate->getPosition(), engine::Vec2(25, 193));
    EXPECT_FLOAT_EQ(rate->getScaleX(), 0.27f);
    EXPECT_EQ(rate->getColor(), engine::Color3B(75, 75, 75));
    SoundLayer* sound = Title()->getSoundLayer();
    ASSERT_NE(sound, nullptr);
    EXPECT_FALSE(sound->isVisible());
    // The closed panel is parked one screen height up as well as hidden; opening it moves it to y
    // 0.
    EXPECT_EQ(sound->getPosition(), engine::Vec2(0, 480));
    EXPECT_EQ(Node(19), nullptr);
    EXPECT_EQ(Node(20), nullptr);
}

TEST_F(TitleTest, TrophyRateCountsWonFlags)
{
    // The rate is a whole percentage of 32 flags with the fraction cut off: 31 / 32 is 96.875 and
    // shows 96, 1 / 32 is 3.125 and shows 3. With 32 won, half the flags are 1 and half are 2, so
    // counting one kind alone would show 50.
    const struct {
        int won;
        const char* text;
    } cases[] = {{32, "100"}, {31, "96"}, {1, "3"}, {0, "0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.won);
        NewHarness();
        EditBook([&](BasePlayLayer::_tBasePlayLayerScore& b) {
            // Flags 1 (won, unseen) and 2 (seen) both count.
            for (int i = 0; i < c.won; ++i) b.archive[i] = 1 + i % 2;
        });
        h->launch(TitleScene::scene());
        auto* rate = dynamic_cast<engine::LabelBMFont*>(Node(12));
        ASSERT_NE(rate, nullptr);
        EXPECT_EQ(rate->getString(), c.text);
    }
}

TEST_F(TitleTest, RegistersAStoredNameWithoutPassword)
{
    // Registration needs a stored name and an empty password. The best score follows when
    // registration succeeds; if the server then refuses the score, it stays marked as unsent, but
    // the registration still holds. A failed registration sends no score and marks nothing.
    const struct {
        const char* label;
        const char* password;
        const char* name;
        int registerStatus, scoreStatus;
        int registrations, submissions;
        int unsentAfter;
        const char* logLine;
    } cases[] = {
        {"registered, best sent", "", "Taro", 200, 200, 1, 1, 0, "タイトル画面　自動登録処理 成功 Taro"},
        {"registered, best refused", "", "Taro", 200, 403, 1, 1, 1, "タイトル画面　自動登録処理 成功 Taro"},
        {"registration failed", "", "Taro", 500, 200, 1, 0, 0, "タイトル画面　自動登録処理 失敗 Taro"},
        {"no name", "", "", 200, 200, 0, 0, 0, nullptr},
        {"already registered", "pw", "Taro", 200, 200, 0, 0, 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        NewHarness();
        // The answers must be set before the launch, because registration and submission are over
        // by the time launch returns: the counts below are read without a step.
        server.Answer(kRegister, c.registerStatus, "<data><power>issued</power></data>");
        server.Answer(kScore, c.scoreStatus, "");
        StoreAccount(c.password, c.name, 5000);
        h->launch(TitleScene::scene());
        EXPECT_EQ(RequestCount(kRegister), c.registrations);
        EXPECT_EQ(RequestCount(kScore), c.submissions);
        EXPECT_EQ(RankingSave().unsent, c.unsentAfter);
        if (c.logLine) {
            EXPECT_NE(std::find(h->logs().begin(), h->logs().end(), c.logLine), h->logs().end());
        }
        if (c.submissions) {
            // The signature is made with the password the server has just issued. A score signed
            // with the empty password from before the registration would not match.
            const std::string point = TesmoNetHelper::MakeSignature(5000, kUUID, "issued");
            // Kept in one local vector so that the iterators compared below belong to the same
            // container.
            const auto requests = server.Requests();
            auto it = std::find_if(requests.begin(), requests.end(), [](const auto& r) { return r.path == kScore; });
            ASSERT_NE(it, requests.end());
            EXPECT_NE(it->body.find("point=" + point), std::string::npos) << it->body;
        }
        // Checked in the refused case too: a 403 for the score must not cost the player the new
        // password.
        if (c.registerStatus == 200 && c.registrations) {
            EXPECT_EQ(Book().password, "issued");
        }
    }
}

TEST_F(TitleTest, MenuButtonsLeaveForTheirScreensOnce)
{
    const struct {
        int tag;
        const char* next;
    } cases[] = {
        {TitleScene::kTagHowto, "HowtoScene"},
        {TitleScene::kTagTrophies, "ArchiveScene"},
        {TitleScene::kTagRanking, "RankingScene"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.next);
        NewHarness();
        NoReview();
        StoreAccount("pw", "Taro");
        // The ranking button downloads the player's rank before it leaves, so the answer has to be
        // ready before the tap.
        AnswerMyRank(7);
        Visit();
        // The arrival at the menu announces the icon advert with iconAd@1; without this, that
        // command would stand before the iconAd@0 expected on leaving.
        h->clearRecords();
        ASSERT_TRUE(h->tapNode(Node(c.tag)));
        EXPECT_EQ(Title()->getState(), TitleScene::kStateDone);
        EXPECT_TRUE(h->played("Sound/decide.wav"));
        EXPECT_EQ(Commands(), std::vector<std::string>{"iconAd@0"});
        // Compares just the last call, since the arrival makes icon calls of its own.
        EXPECT_EQ(platform.iconCalls.back(), "stopAll");
        h->tapNode(Node(TitleScene::kTagStart));
        EXPECT_FALSE(h->played("Sound/start.mp3")) << "touches after leaving do nothing";
        ASSERT_TRUE(StepToScene(c.next));
        EXPECT_EQ(h->transitions(), std::vector<std::string>{"TransitionFade"});
    }
}

TEST_F(TitleTest, RankingButtonSendsThePendingBestAndLoadsTheNeighbourhood)
{
    // A smaller rank is a better one: going from 120 to 85 leads through the information scene,
    // going from 85 to 120 does not. A lastRank of -1 stands for no earlier rank, so a first rank
    // of 7 is not announced as an improvement. A refused score stays unsent, and the download and
    // the change of scene go ahead all the same.
    const struct {
        const char* label;
        int unsent;
        int scoreStatus;
        long lastRank, myRank;
        int submissions, downloads, unsentAfter;
        const char* next;
    } cases[] = {
        {"pending best sent", 1, 200, -1, 7, 1, 1, 0, "RankingScene"},
        {"pending best refused", 1, 403, -1, 7, 1, 1, 1, "RankingScene"},
        {"nothing pending", 0, 200, -1, 7, 0, 1, 0, "RankingScene"},
        {"rank improved", 0, 200, 120, 85, 0, 1, 0, "InformationScene"},
        {"rank dropped (recorded silently)", 0, 200, 85, 120, 0, 1, 0, "RankingScene"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        NewHarness();
        NoReview();
        StoreAccount("pw", "Taro", 3000);
        EditRankingSave([&](RankingData::_tRankingSave& s) {
            s.unsent = c.unsent;
            s.lastRank = c.lastRank;
        });
        server.Answer(kScore, c.scoreStatus, "");
        AnswerMyRank(c.myRank);
        // Set to true so that the check at the end proves the title itself clears it on the way to
        // the information scene.
        CommonGlobal::getInstance()->m_info_to_title = true;
        Visit();
        h->tapNode(Node(TitleScene::kTagRanking));
        EXPECT_EQ(RequestCount(kScore), c.submissions);
        EXPECT_EQ(RequestCount(kMyTop), c.downloads);
        EXPECT_EQ(RankingSave().unsent, c.unsentAfter);
        // The new rank is recorded whether it is better or worse, so the next comparison starts
        // from the latest one.
        EXPECT_EQ(RankingSave().lastRank, c.myRank);
        ASSERT_TRUE(StepToScene(c.next));
        if (std::string(c.next) == "InformationScene") {
            EXPECT_FALSE(CommonGlobal::getInstance()->m_info_to_title) << "the information scene goes on to the ranking";
        }
    }
}

TEST_F(TitleTest, StartSlapsTheMosquitoesThenFadesToTheRound)
{
    NoReview();
    Visit();
    h->clearRecords();
    h->tapNode(Node(TitleScene::kTagStart));
    EXPECT_EQ(h->sounds(), std::vector<std::string>{"Sound/start.mp3"});
    h->stepSeconds(0.5f);
    h->tapNode(Node(TitleScene::kTagRanking));
    EXPECT_EQ(h->sceneName(), "TitleScene");
    EXPECT_EQ(Title()->getState(), TitleScene::kStateStartWait) << "touches during the start do nothing";
    EXPECT_FALSE(h->played("Sound/press.wav"));

    // Waits for the slap by its sound, for at most 60 frames, instead of relying on an exact time.
    // The hand is visible by then but still moving, hence the further 0.1 s before its position is
    // compared.
    ASSERT_TRUE(h->stepUntil([&] { return h->played("Sound/press.wav"); }, 60));
    EXPECT_TRUE(Node(TitleScene::kTagHand)->isVisible());
    EXPECT_EQ(Commands(), std::vector<std::string>{"iconAd@0"});
    h->stepSeconds(0.1f);
    EXPECT_EQ(Node(TitleScene::kTagHand)->getPosition(), engine::Vec2(125, 218));
    for (int tag : {1, 2, 3}) EXPECT_TRUE(Shows(tag, "title_mosquito_flat.png"));

    // Given 120 frames because the sequence still has to run out before the fade to the round
    // begins.
    ASSERT_TRUE(StepToScene("GameScene", 120));
    EXPECT_EQ(h->transitions(), std::vector<std::string>{"TransitionFadeTR"});
}

TEST_F(TitleTest, TheAdvertPageIsShownOnceARun)
{
    // The page counts as ready to show when it has both finished and succeeded; the test after
    // this one leaves the success flag unset and gets the menu instead.
    platform.pageFinished = platform.pageSuccess = true;
    CommonGlobal::getInstance()->createWebView("http://ads.example/app/production", 640, 960);
    NoReview();
    Visit();
    EXPECT_EQ(Title()->getState(), TitleScene::kStateAdvertWait);
    EXPECT_EQ(h->music(), "Sound/production.mp3");
    EXPECT_FALSE(h->audio()->isMusicLooping());
    // Nothing has been cleared since the harness was made, so this also shows that the icon advert
    // was not announced while the page covers the title. It is announced once the page is closed.
    EXPECT_EQ(Commands(), std::vector<std::string>{"iconAd@0"});
    EXPECT_TRUE(platform.pageVisible);
    EXPECT_EQ(platform.pageRect[0], 0);
    EXPECT_EQ(platform.pageRect[1], 98);
    EXPECT_EQ(platform.pageRect[2], 640);
    EXPECT_EQ(platform.pageRect[3], 761);
    ASSERT_NE(Node(TitleScene::kTagAdvertClose), nullptr);
    EXPECT_EQ(Node(TitleScene::kTagAdvertFrame)->getPosition(), engine::Vec2(160, 25));

    h->tapNode(Node(TitleScene::kTagAdvertClose));
    h->step(2);
    EXPECT_EQ(Title()->getState(), TitleScene::kStateMenu);
    EXPECT_EQ(Node(TitleScene::kTagAdvertClose), nullptr);
    EXPECT_FALSE(platform.pageVisible);
    EXPECT_TRUE(platform.pageDestroyed);
    // Closing gives up the web view altogether, not just its visibility, so the visit below has no
    // page to bring back.
    EXPECT_EQ(CommonGlobal::getInstance()->m_webview, nullptr);
    EXPECT_EQ(Count(Commands(), "iconAd@1"), 1);

    Visit();
    EXPECT_EQ(Title()->getState(), TitleScene::kStateMenu) << "shown once a run";
}

TEST_F(TitleTest, AFailedAdvertPageIsRequestedAgainAndTheMenuGoesOn)
{
    platform.pageFinished = true;
    CommonGlobal::getInstance()->createWebView("http://ads.example/app/production", 640, 960);
    NoReview();
    // Read after createWebView so that loads up to here are not counted; the one added by the
    // visit is the repeated request.
    const int loads = platform.pageLoads;
    Visit();
    EXPECT_EQ(Title()->getState(), TitleScene::kStateMenu);
    EXPECT_EQ(platform.pageLoads, loads + 1);
    // The web view is kept after the failure, unlike after closing a page that was shown, so the
    // repeated request still has a view to load into.
    EXPECT_NE(CommonGlobal::getInstance()->m_webview, nullptr);
}

TEST_F(TitleTest, TheReviewRequestComesOnTheSecondVisitThenTwelveVisitsLater)
{
    Visit();
    EXPECT_EQ(Title()->getState(), TitleScene::kStateMenu);
    Visit();
    ASSERT_EQ(Title()->getState(), TitleScene::kStateReviewWait);
    for (int tag : {15, 16, 17, 18}) {
        ASSERT_NE(Node(tag), nullptr) << "no node with tag " << tag;
        EXPECT_TRUE(Node(tag)->isVisible());
    }
    // The request sets the visit counter back to -10. Eleven more visits bring it to 1 and the
    // twelfth to 2, the count at which the first request came.
    EXPECT_EQ(TitleScene::m_titleVisits, -10);
    h->tapNode(Node(TitleScene::kTagReviewNo));
    h->step(2);
    EXPECT_EQ(Title()->getState(), TitleScene::kStateMenu);
    for (int tag : {15, 16, 17, 18}) EXPECT_FALSE(Node(tag)->isVisible());
    // Refusing leaves the flag at 0, which is why the request can come back; accepting sets it to
    // 1 below.
    EXPECT_EQ(Book().reviewDone, 0);

    for (int visit = 1; visit <= 11; ++visit) {
        // Over this many visits some arrivals bring an interstitial, which takes three more
        // frames; the default step count leaves room for it before the state is read.
        Visit();
        EXPECT_EQ(Title()->getState(), TitleScene::kStateMenu) << visit;
    }
    Visit();
    ASSERT_EQ(Title()->getState(), TitleScene::kStateReviewWait) << "twelve visits later";
    h->clearRecords();
    h->tapNode(Node(TitleScene::kTagReviewYes));
    EXPECT_TRUE(h->played("Sound/decide.wav"));
    EXPECT_EQ(platform.urls, std::vector<std::string>{TitleScene::StorePageUrl()});
    EXPECT_EQ(TitleScene::StorePageUrl(), "https://play.google.com/store/apps/details?id=net.brindlewick.Pellora&hl=ja");
    EXPECT_EQ(Book().reviewDone, 1);
    Visit();
    Visit();
    EXPECT_EQ(Title()->getState(), TitleScene::kStateMenu) << "never asked again";
}

TEST_F(TitleTest, TheInterstitialComesOnTheThirdMenuArrival)
{
    NoReview();
    std::vector<int> counts;
    for (int visit = 1; visit <= 4; ++visit) {
        // Two frames take the title just past kStateMenuArrive, where the counter changes. The
        // three frames stepped after reading it let an interstitial finish before the next visit
        // replaces the title.
        Visit(2);
        counts.push_back(CommonGlobal::getInstance()->m_advert_count);
        h->step(3);
    }
    // The counter goes up on the first two arrivals. The third finds it at 3, displays the
    // interstitial and starts again from 0, so the fourth leaves 1 and displays nothing.
    EXPECT_EQ(counts, (std::vector<int>{2, 3, 0, 1}));
    EXPECT_EQ(platform.interstitialDisplays, 1);
    EXPECT_EQ(Title()->getState(), TitleScene::kStateMenu);
}

TEST_F(TitleTest, IconAdvertIsRegisteredOnceAndRestartedLater)
{
    NoReview();
    Visit();
    EXPECT_EQ(platform.iconCalls, (std::vector<std::string>{"register 0", "show 0201", "visible 5 1"}));
    // The number of the icon view is static and so outlives the title. The second visit uses it
    // again for "visible 5 1" and restarts the adverts instead of registering another view.
    EXPECT_EQ(TitleScene::m_iconAdView, 5);
    // The platform's icon calls and the harness's records are separate lists, so both are emptied
    // before the second visit.
    platform.iconCalls.clear();
    h->clearRecords();
    Visit();
    EXPECT_EQ(platform.iconCalls, (std::vector<std::string>{"startAll", "visible 5 1"}));
    EXPECT_EQ(Count(Commands(), "iconAd@1"), 1) << "announced once per visit";
}

TEST_F(TitleTest, TheSoundPanelGuardsTheMenuForHalfASecondAfterClosing)
{
    NoReview();
    Visit();
    h->clearRecords();
    h->tapNode(Node(TitleScene::kTagSound));
    EXPECT_EQ(h->music(), "Sound/bgm.mp3");
    EXPECT_TRUE(h->audio()->isMusicLooping());
    EXPECT_EQ(Commands(), std::vector<std::string>{"iconAd@0"});
    EXPECT_FALSE(Title()->isMenuTouchEnabled());
    SoundLayer* sound = Title()->getSoundLayer();
    EXPECT_TRUE(sound->isVisible());
    // Long enough for the panel to slide in from y 480 and for its own half-second guard to pass;
    // a tap on Back before that would be ignored.
    h->stepSeconds(0.6f);
    EXPECT_EQ(sound->getPosition(), engine::Vec2(0, 0));

    h->clearRecords();
    h->tapNode(sound->getChildByTag(SoundLayer::kTagBack));
    EXPECT_EQ(Commands(), std::vector<std::string>{"iconAd@1"});
    // The flag is on again at once, but taps are still held back by time: the one at 0.4 s is
    // ignored, the one at 0.4 + 0.2 = 0.6 s is taken. A test that looks at the flag alone does not
    // show that the menu reacts.
    EXPECT_TRUE(Title()->isMenuTouchEnabled());
    EXPECT_FALSE(h->audio()->isMusicPlaying());
    h->stepSeconds(0.4f);
    h->tapNode(Node(TitleScene::kTagHowto));
    EXPECT_EQ(Title()->getState(), TitleScene::kStateMenu) << "ignored within 0.5 s";
    h->stepSeconds(0.2f);
    EXPECT_FALSE(sound->isVisible());
    EXPECT_EQ(sound->getPosition(), engine::Vec2(0, 480));
    h->tapNode(Node(TitleScene::kTagHowto));
    EXPECT_EQ(Title()->getState(), TitleScene::kStateDone);
}

// A touch that hits nothing must not use up the event: the second touch of the same event still
// has to reach its button, even in the frame where the menu is arriving.
TEST_F(TitleTest, TwoTouchesInOneEventWhileTheMenuArrives)
{
    NoReview();
    Visit(1);
    ASSERT_EQ(Title()->getState(), TitleScene::kStateMenuArrive);
    engine::Director* d = engine::Director::getInstance();
    // The director takes touches in window coordinates, so both points are converted from the
    // scene's. This one lies away from the menu buttons.
    const engine::Vec2 nowhere = d->convertToWindow(engine::Vec2(300, 460));
    ASSERT_NE(Node(TitleScene::kTagHowto), nullptr);
    const engine::Vec2 howto = d->convertToWindow(harness::Harness::worldCenter(Node(TitleScene::kTagHowto)));
    const int ids[] = {0, 1};
    const float xs[] = {nowhere.x, howto.x};
    const float ys[] = {nowhere.y, howto.y};
    // Goes straight to the director in order to deliver both touches in a single call; two taps in
    // a row would be two events.
    d->handleTouchesBegin(2, ids, xs, ys);
    EXPECT_EQ(Title()->getState(), TitleScene::kStateDone);
    ASSERT_TRUE(StepToScene("HowtoScene"));
}

TEST_F(TitleTest, ShareTextsCarryBestScoreRateAndRank)
{
    NoReview();
    EditBook([](BasePlayLayer::_tBasePlayLayerScore& b) {
        b.game[0].score = 4567;
        for (int i = 0; i < 16; ++i) b.archive[i] = 2;
    });
    Visit();
    const std::string store = TitleScene::StorePageUrl();
    // 16 of 32 flags make 50 percent, and 999999 stands in for the rank until a ranking has been
    // loaded.
    EXPECT_EQ(std::string(Title()->getMessage()),
              "ぺるぽん : 【自己ベスト：4567点】【称号獲得率:50％】【世界第999999位】  : " + store);
    EXPECT_EQ(std::string(Title()->getMessageTwitter()),
              "ぺるぽん : 【自己ベスト：4567点】【称号獲得率:50％】【世界第999999位】  : " + store + " #ぺるぽん");

    StoreAccount("pw", "Taro", 4567);
    AnswerMyRank(12);
    // The rank is loaded while the title is already on screen. The text sent by the tap below has
    // rank 12, so it is put together at the tap and not kept from the arrival.
    ASSERT_TRUE(DB_MyRanking::getInstance()->LoadRanking(0, false));
    h->clearRecords();
    h->tapNode(Node(TitleScene::kTagLine));
    ASSERT_EQ(h->messages().size(), 1u);
    EXPECT_EQ(h->messages()[0].title, "LINE");
    EXPECT_NE(h->messages()[0].message.find("【世界第12位】"), std::string::npos);
    h->tapNode(Node(TitleScene::kTagTwitter));
    ASSERT_EQ(h->messages().size(), 2u);
    EXPECT_EQ(h->messages()[1].title, "Twitter");
    // This button uses the same message channel as the share texts and is told apart by the title
    // "command".
    h->tapNode(Node(TitleScene::kTagOfferWall));
    EXPECT_EQ(h->messages().back().message, "GameFeat");
    EXPECT_EQ(h->messages().back().title, "command");
    h->tapNode(Node(TitleScene::kTagMakerApps));
    EXPECT_EQ(platform.urls, std::vector<std::string>{"http://apps.example/app/android"});
    // Without an app-list host the button opens nothing (not "/app/android") and says so once.
    Settings::getInstance()->appListHost.clear();
    // Empties the log so that the count below covers the next tap alone. The platform's list of
    // opened pages is not emptied, so finding it unchanged means that nothing was opened.
    h->clearRecords();
    h->step(1);
    ASSERT_TRUE(h->tapNode(Node(TitleScene::kTagMakerApps)));
    EXPECT_EQ(platform.urls, std::vector<std::string>{"http://apps.example/app/android"});
    EXPECT_EQ(std::count(h->logs().begin(), h->logs().end(), "UrlOpen: no page to open (its host is not set)"), 1);
}

TEST_F(TitleTest, EveryMenuScreenFindsItsPicturesFontsAndSounds)
{
    // Boot, title with the advert page, review request, sound panel and start, and both how-to pages.
    platform.pageFinished = platform.pageSuccess = true;
    CommonGlobal::getInstance()->createWebView("http://ads.example/app/production", 640, 960);
    // The walk starts at the logo so that what is loaded at boot is covered too. From here on the
    // records are not cleared, because a complaint logged at any step has to last until the loop
    // at the end.
    h->launch(LogoScene::scene());
    h->step(2);
    Visit();
    h->tapNode(Node(TitleScene::kTagAdvertClose));
    h->step(3);
    // The review flag is left unset in this test, so the second visit brings up the review request
    // and its pictures.
    Visit();
    h->tapNode(Node(TitleScene::kTagReviewNo));
    h->step(3);
    h->tapNode(Node(TitleScene::kTagSound));
    h->stepSeconds(0.6f);
    h->tapNode(Title()->getSoundLayer()->getChildByTag(SoundLayer::kTagUp));
    h->tapNode(Title()->getSoundLayer()->getChildByTag(SoundLayer::kTagBack));
    h->stepSeconds(0.6f);
    h->tapNode(Node(TitleScene::kTagStart));
    h->stepSeconds(1.2f);
    // Confirms that the walk really got as far as the slap; had a tap been ignored earlier, the
    // log could be free of complaints simply because the pictures were not asked for.
    EXPECT_TRUE(Shows(1, "title_mosquito_flat.png"));
    h->launch(HowtoScene::scene());
    h->stepSeconds(0.6f);
    h->tap(engine::Vec2(160, 240));
    h->step(2);
    for (const std::string& line : h->logs()) {
        for (const char* prefix : {"SpriteFrameCache:", "TextureCache:", "SimpleAudioEngine:", "BMFont:"})
            EXPECT_NE(line.rfind(prefix, 0), 0u) << line;
    }
}

} // namespace
