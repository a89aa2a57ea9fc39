// The boot scene: splash timing, the saved volume, and the route for every login outcome.
#include "app/AppFixture.h"

#include <algorithm>

#include "app/LogoScene.h"

using apptest::AppFixture;
using apptest::kLogin;
using apptest::kMyTop;
using apptest::kRegister;
using apptest::kScore;

namespace {

// The tests put the account, the rankings and the server's answers in place first and launch the
// boot scene last, because its route depends on what it finds stored and what the server replies.
class BootTest : public AppFixture {
protected:
    LogoScene* Logo() { return h->layer<LogoScene>(); }
    int AidCount()
    {
        // Commands returns a new vector on each call; the local copy makes both iterators belong
        // to the same one.
        const auto c = Commands();
        return static_cast<int>(std::count(c.begin(), c.end(), "Aid"));
    }
};

// Each row is a complete boot with its own saved data and answers. In "rank improved" the saved
// rank is 120 and the server answers 85: the ranks differ, so the boot goes to InformationScene
// and saves 85.
TEST_F(BootTest, RoutesByLoginOutcome)
{
    const struct {
        const char* label;
        const char* password;  // stored; empty = no account
        const char* name;      // stored
        int loginStatus;       // 0: no answer scripted
        // 1 while a best score still waits to be sent. The row answered with 200 ends at 0; the
        // one answered with 403 keeps 1.
        int unsent;
        // With -1 there is no earlier rank to compare: an answer of 7 is saved, but the boot goes
        // straight to the title.
        long lastRank;
        int scoreStatus;       // 0: no answer scripted
        long myRank;           // 0: no answer scripted
        const char* next;
        // Requests expected at each address. Without a password no login is sent, and after a
        // failed login neither a score nor a neighbourhood request follows.
        int logins, submissions, neighbourhoods;
        int unsentAfter;
        long lastRankAfter;
    } cases[] = {
        {"logged in, nothing pending", "pw", "Taro", 200, 0, -1, 0, 7, "TitleScene", 1, 0, 1, 0, 7},
        {"logged in, pending best sent", "pw", "Taro", 200, 1, -1, 200, 7, "TitleScene", 1, 1, 1, 0, 7},
        {"logged in, pending best refused", "pw", "Taro", 200, 1, -1, 403, 7, "TitleScene", 1, 1, 1, 1, 7},
        {"logged in, rank improved", "pw", "Taro", 200, 0, 120, 0, 85, "InformationScene", 1, 0, 1, 0, 85},
        {"logged in, rank dropped (told at boot)", "pw", "Taro", 200, 0, 85, 0, 120, "InformationScene", 1, 0, 1, 0,
         120},
        {"logged in, neighbourhood missing", "pw", "Taro", 200, 0, 40, 0, 0, "TitleScene", 1, 0, 1, 0, 40},
        {"identity rejected", "pw", "Taro", 401, 0, -1, 0, 0, "RegisterScene", 1, 0, 0, 0, -1},
        {"no account, no name", "", "", 0, 0, -1, 0, 0, "RegisterScene", 0, 0, 0, 0, -1},
        {"no account, a stored name", "", "Taro", 0, 0, -1, 0, 0, "TitleScene", 0, 0, 0, 0, -1},
        {"server error", "pw", "Taro", 500, 1, -1, 0, 0, "HowtoScene", 1, 0, 0, 1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // SetUp has made a harness already, but every row needs its own, or saves and request
        // counts of the row before would leak in.
        NewHarness();
        // A 0 in the table becomes a 404 here, so an unexpected request still gets a definite
        // failure.
        server.Answer(kLogin, c.loginStatus ? c.loginStatus : 404, "<data><name>Taro</name></data>");
        server.Answer(kScore, c.scoreStatus ? c.scoreStatus : 404, "");
        if (c.myRank)
            AnswerMyRank(c.myRank);
        else
            server.Answer(kMyTop, 500, "");
        // Registration fails in every row, so no row can gain an account on the way.
        server.Answer(kRegister, 500, "");
        StoreAccount(c.password, c.name, 4321);
        EditRankingSave([&](RankingData::_tRankingSave& s) {
            s.unsent = c.unsent;
            s.lastRank = c.lastRank;
        });
        // NewHarness leaves this flag true. It is cleared so that the check at the end of the loop
        // shows that the boot set it.
        CommonGlobal::getInstance()->m_info_to_title = false;

        h->launch(LogoScene::scene());
        // A failure here leaves the whole test, so the remaining rows do not run; the EXPECT
        // checks below let them go on.
        ASSERT_TRUE(StepToScene(c.next, 400)) << "ended on " << h->sceneName();
        EXPECT_EQ(h->transitions().back(), "TransitionFade");
        EXPECT_EQ(RequestCount(kLogin), c.logins);
        EXPECT_EQ(RequestCount(kScore), c.submissions);
        EXPECT_EQ(RequestCount(kMyTop), c.neighbourhoods);
        EXPECT_EQ(RankingSave().unsent, c.unsentAfter);
        EXPECT_EQ(RankingSave().lastRank, c.lastRankAfter);
        if (std::string(c.next) == "InformationScene") {
            EXPECT_TRUE(CommonGlobal::getInstance()->m_info_to_title);
        }
        EXPECT_TRUE(h->logged(std::string("playername = ") + c.name));
    }
}

TEST_F(BootTest, AnUnreachableServerLeadsToTheHowto)
{
    // Replaces the address that SetUp put there, so it has to happen before the launch.
    Settings::getInstance()->rankingServer = nettest::RefusedBaseUrl();
    // Without a stored password the boot would not try to log in, and the dead address would never
    // be used.
    StoreAccount("pw", "Taro");
    h->launch(LogoScene::scene());
    ASSERT_TRUE(StepToScene("HowtoScene", 400));
    EXPECT_TRUE(h->logged("WEB API : LOGIN : FAIL"));
}

TEST_F(BootTest, TheSplashRoutesInTheFirstFrameAfterTwoAndAHalfSeconds)
{
    h->launch(LogoScene::scene());
    h->step(1);
    EXPECT_EQ(AidCount(), 1) << "sent in the first frame";
    LogoScene* logo = Logo();
    ASSERT_NE(logo, nullptr);
    while (!logo->isSceneChanging()) {
        // Checked before every step: the scene may wait only while the time is at most 2.5 s. It
        // also ends the loop should the scene never change.
        ASSERT_LE(logo->getElapsed(), 2.5f);
        h->step(1);
    }
    EXPECT_GT(logo->getElapsed(), 2.5f);
    // Taking one frame off gives the time of the frame before, which must not have passed the
    // limit. Together with the line above this pins the change to a single frame.
    EXPECT_LE(logo->getElapsed() - harness::kFrameTime, 2.5f);
    EXPECT_EQ(AidCount(), 1);
}

TEST_F(BootTest, ATouchRoutesAtOnceAndOnlyOnce)
{
    StoreAccount("pw", "Taro");
    // The refused login fixes the destination: RegisterScene, as in the "identity rejected" row.
    server.Answer(kLogin, 401, "");
    h->launch(LogoScene::scene());
    h->tap(engine::Vec2(160, 240));
    EXPECT_EQ(RequestCount(kLogin), 1);
    EXPECT_TRUE(Logo()->isSceneChanging());
    h->tap(engine::Vec2(160, 240));
    // Runs past the 2.5 s limit, so neither the second touch nor the timer may start another
    // login.
    h->stepSeconds(3.f);
    EXPECT_EQ(RequestCount(kLogin), 1);
    EXPECT_EQ(h->sceneName(), "RegisterScene");
    EXPECT_EQ(AidCount(), 1);
}

TEST_F(BootTest, AppliesTheSavedEffectsVolumeAndPreloadsTheBootSounds)
{
    // Saved before the launch and checked right after it without a step, so the volume has to be
    // applied while the scene is being set up.
    EditBook([](BasePlayLayer::_tBasePlayLayerScore& b) { b.seVolume = 0.3f; });
    h->launch(LogoScene::scene());
    EXPECT_FLOAT_EQ(engine::SimpleAudioEngine::getInstance()->getEffectsVolume(), 0.3f);
    EXPECT_TRUE(h->logged("effect volume = 0.300000"));
    const auto calls = h->audio()->calls();
    for (const char* sound : {"Sound/clear.mp3", "Sound/fall.wav", "Sound/decide.wav"}) {
        const bool preloaded = std::any_of(calls.begin(), calls.end(), [&](const std::string& call) {
            // rfind with position 0 tests for a prefix. The sound is looked for anywhere in the
            // call, so a directory in front of it does not matter.
            return call.rfind("preloadEffect", 0) == 0 && call.find(sound) != std::string::npos;
        });
        EXPECT_TRUE(preloaded) << sound;
    }
    ASSERT_NE(Logo(), nullptr);
    ASSERT_FALSE(Logo()->getChildren().empty());
    // The splash has to be the first child; the cast gives null if that child is not a sprite.
    auto* splash = dynamic_cast<engine::Sprite*>(Logo()->getChildren().front().get());
    ASSERT_NE(splash, nullptr);
    // The middle of the 320 x 480 layout.
    EXPECT_EQ(splash->getPosition(), engine::Vec2(160, 240));
}

} // namespace
