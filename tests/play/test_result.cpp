// Whole rounds: outcomes, the result screen's reveal and jingle, trophies in award order and the
// saved book; the retry with its advert pacing; the way back to the title.
#include "play/PlayFixture.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "engine/audio/SimpleAudioEngine.h"
#include "engine/scene/LabelTTF.h"
#include "platform/CommonGlobal.h"
#include "platform/InterstitialDispatcher.h"
#include "storage/FileDispatcher.h"
#include "trophy/ArchiveData.h"

using namespace playtest;

namespace {

// An interstitial service whose answers the test sets; the dispatcher owns it.
class FakeAdvert : public InterstitialInterface {
public:
    // Read by IsLoaded. When false, the round has no advert to show, whatever the counter says.
    bool loaded = true;
    // Read by IsClose. When false, an advert that was displayed never reports its end, which
    // leaves the round to its own time limit.
    bool closes = true;
    int displays = 0;
    int loads = 0;
    void Load() override { ++loads; }
    bool IsLoading() override { return false; }
    bool IsLoaded() override { return loaded; }
    void Display() override { ++displays; }
    bool IsClose() override { return closes; }
};

// A file store whose saves fail while `failing` is set.
class FlakyStore : public FileInterface {
public:
    // The real store is borrowed, not owned, and has to outlive this object.
    explicit FlakyStore(FileInterface* real) : m_real(real) {}
    bool failing = true;
    // Loads always reach the real store, so while saves fail the round keeps reading the book as
    // it was before.
    char* Load(char* path, unsigned int& size) override { return m_real->Load(path, size); }
    bool Save(void* data, unsigned int size, char* path) override
    {
        return failing ? false : m_real->Save(data, size, path);
    }

private:
    FileInterface* m_real;
};

int Count(const std::vector<std::string>& v, const std::string& s)
{
    int n = 0;
    // The comparison is added as 0 or 1, and only a whole match counts: "Sound/press.wav" does not
    // count "Sound/press2.wav".
    for (const std::string& x : v) n += x == s;
    return n;
}

} // namespace

TEST_F(PlayFixture, ThreeWholeRounds)
{
    const struct {
        const char* name;
        Slap slap;
        int total;
        int great, noticed, sucked;
        std::vector<int> trophies;
        // Both are checked against the saved book. Eight great slaps are eight clean kills; a
        // mosquito that noticed the slap and one that drank its fill both count as escapes.
        int cleanKills, escapes;
        const char* jingle;
        float jingleLength;
    } cases[] = {
        {"slapped 0.2 s into each suck", Slap::At(0.2f), 8000, 8, 0, 0, {3, 4, 5, 6, 7, 8, 9, 10, 26}, 8, 0,
         "Sound/score.wav", 6.4f},
        {"never slapped", Slap::None(), 0, 0, 0, 8, {0, 1, 2, 26}, 0, 8, "Sound/score0.wav", 0.7f},
        {"slapped before any suck", Slap::Now(), 0, 0, 8, 0, {0, 1, 2, 26}, 0, 8, "Sound/score0.wav", 0.7f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same seed for each case, so the slaps are what makes the rounds differ. The play
        // count of 1 expected below also requires each case to begin with a fresh book.
        Start(51);
        ASSERT_TRUE(PlayRound(Repeat8(c.slap)));
        EXPECT_EQ(play()->getTotalScore(), c.total);
        int great = 0, noticed = 0, sucked = 0;
        for (int i = 0; i < 8; ++i) {
            // The flags are added up as 0 or 1, giving the number of mosquitoes with each outcome.
            great += play()->getResult(i).great;
            noticed += play()->getResult(i).noticed;
            sucked += play()->getResult(i).sucked;
        }
        EXPECT_EQ(great, c.great);
        EXPECT_EQ(noticed, c.noticed);
        EXPECT_EQ(sucked, c.sucked);

        // FinishResult gives the number of trophy pop-ups it went through, so zero is a good
        // result too and only a negative one stops the test.
        ASSERT_GE(FinishResult(), 0);
        EXPECT_EQ(play()->getAwardedTrophies(), c.trophies);
        EXPECT_TRUE(h->played(c.jingle));
        EXPECT_FLOAT_EQ(play()->getJingleLength(), c.jingleLength);
        EXPECT_TRUE(engine::SimpleAudioEngine::getInstance()->isBackgroundMusicPlaying());

        // Read back from storage, so the checks below cover what was saved and not just what the
        // play layer holds.
        const BasePlayLayer::_tBasePlayLayerScore saved = SavedBook();
        EXPECT_EQ(saved.playCount, 1);
        EXPECT_EQ(saved.cleanKillCount, c.cleanKills);
        EXPECT_EQ(saved.escapeCount, c.escapes);
        EXPECT_EQ(saved.game[0].score, c.total);
        // All 32 flags are checked, so a trophy that was given without being in the list fails as
        // well as one that is missing.
        for (int i = 0; i < 32; ++i) {
            const bool won = std::find(c.trophies.begin(), c.trophies.end(), i) != c.trophies.end();
            EXPECT_EQ(saved.archive[i], won ? 1 : 0) << "trophy " << i;
        }
    }
}

TEST_F(PlayFixture, ResultRevealsInOrderThenTotalAndButtons)
{
    // Mosquitoes 0-2 great, 3 normal, 4-5 noticed, 6-7 sucked.
    std::vector<Slap> plan = {Slap::At(0.2f), Slap::At(0.2f), Slap::At(0.2f), Slap::At(0.5f),
                              Slap::Now(),    Slap::Now(),    Slap::None(),   Slap::None()};
    Start(61);
    ASSERT_TRUE(PlayRound(plan));
    ASSERT_TRUE(StepToState(RoundState::Reveal, 200));
    // The sounds of the slaps themselves are dropped here, so the counts below hold those of the
    // reveal alone.
    h->clearRecords();
    std::vector<int> order;
    std::vector<unsigned long> when;
    while (state() == RoundState::Reveal) {
        for (int i = 0; i < 8; ++i) {
            // A hand that has begun to move marks its mosquito's reveal. Its action runs over
            // several frames, so an index is taken only the first time, and the frame is noted
            // with it.
            if (node(PlayLayer::kTagResultHand + i)->numberOfRunningActions() > 0 &&
                std::find(order.begin(), order.end(), i) == order.end()) {
                order.push_back(i);
                when.push_back(h->framesStepped());
            }
        }
        // One frame at a time, so that the start of each hand is caught in the frame where it
        // happens and the order is exact.
        h->step(1);
    }
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    for (size_t i = 1; i < when.size(); ++i) EXPECT_NEAR((when[i] - when[i - 1]) * harness::kFrameTime, 0.5f, 0.05f);
    // The sounds of the reveals follow the outcomes.
    const std::vector<std::string> s = h->sounds();
    // The counts are exact: a sound played twice in one reveal, or by a mosquito with another
    // outcome, makes them differ. The plan has three great slaps, one normal, two noticed and two
    // sucked.
    EXPECT_EQ(Count(s, "Sound/great.wav"), 3);
    EXPECT_EQ(Count(s, "Sound/press2.wav"), 4);
    EXPECT_EQ(Count(s, "Sound/press.wav"), 2);
    EXPECT_EQ(Count(s, "Sound/crash.wav"), 2);
    // Plates and points of every mosquito are shown, with the points of each.
    for (int i = 0; i < 8; ++i) {
        EXPECT_TRUE(node(PlayLayer::kTagResultPlate + i)->isVisible()) << i;
        EXPECT_TRUE(node(PlayLayer::kTagResultPoints + i)->isVisible()) << i;
    }
    ASSERT_TRUE(StepToState(RoundState::TotalWait, 10));
    // The total and the buttons come in after the state is reached, so the test lets 0.9 s pass
    // before looking at them.
    h->stepSeconds(0.9f);
    EXPECT_TRUE(node(PlayLayer::kTagRetryButton)->isVisible());
    EXPECT_TRUE(node(PlayLayer::kTagTitleButton)->isVisible());
    EXPECT_TRUE(node(PlayLayer::kTagScoreTitle1)->isVisible());  // a new best on a fresh book
    EXPECT_FALSE(node(PlayLayer::kTagScoreTitle0)->isVisible());
    EXPECT_EQ(node(PlayLayer::kTagArm)->getPositionY(), 65.f);
    // Swellings come back for the normal hit and the two that sucked, not for great or noticed.
    for (int i = 0; i < 8; ++i) {
        const bool shown = i == 3 || i >= 6;
        EXPECT_EQ(node(PlayLayer::kTagSwellingFirst + i)->isVisible(), shown) << i;
        if (shown) {
            // The normal hit's swelling sits at 90, those of the two mosquitoes that sucked at 92.
            EXPECT_EQ(node(PlayLayer::kTagSwellingFirst + i)->getPositionY(), i == 3 ? 90.f : 92.f);
        }
    }
}

TEST_F(PlayFixture, JingleByTotal)
{
    // The totals lie on both sides of a limit. A slap at 0.2 s is worth 1000 and one at 0.25 s
    // 999, so 1000 + 1000 + 999 = 2999 gets score2.wav, while three times 1000 reaches 3000 and
    // gets score.wav. The single slap at 0.5 s is worth 32 and gets score0.wav.
    const struct {
        std::vector<Slap> plan;
        int total;
        const char* jingle;
        float length;
    } cases[] = {
        {{Slap::At(0.2f), Slap::At(0.2f), Slap::At(0.25f), Slap::Now(), Slap::Now(), Slap::Now(), Slap::Now(),
          Slap::Now()},
         2999, "Sound/score2.wav", 2.7f},
        {{Slap::At(0.2f), Slap::At(0.2f), Slap::At(0.2f), Slap::Now(), Slap::Now(), Slap::Now(), Slap::Now(),
          Slap::Now()},
         3000, "Sound/score.wav", 6.4f},
        {{Slap::At(0.5f), Slap::Now(), Slap::Now(), Slap::Now(), Slap::Now(), Slap::Now(), Slap::Now(), Slap::Now()},
         32, "Sound/score0.wav", 0.7f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.total);
        // The book is loaded, changed and saved before the round starts, so only the best score
        // differs from a fresh one. No round can beat 9000, as eight mosquitoes at 1000 make 8000,
        // and the title for a new best must stay hidden.
        StartWith(71, [] {
            BasePlayLayer::_tBasePlayLayerScore book;
            BasePlayLayer::LoadScoreData(0, book);
            book.game[0].score = 9000;  // not a new best
            BasePlayLayer::SaveScoreData(0, book);
        });
        ASSERT_TRUE(PlayRound(c.plan));
        EXPECT_EQ(play()->getTotalScore(), c.total);
        h->clearRecords();
        ASSERT_TRUE(StepToState(RoundState::TotalWait, 2000));
        // All three jingles are checked, so the right one has to play and the other two have to
        // stay silent.
        for (const char* j : {"Sound/score0.wav", "Sound/score2.wav", "Sound/score.wav"})
            EXPECT_EQ(h->played(j), std::string(j) == c.jingle) << j;
        EXPECT_FLOAT_EQ(play()->getJingleLength(), c.length);
        h->stepSeconds(0.9f);
        EXPECT_TRUE(node(PlayLayer::kTagScoreTitle0)->isVisible());
        EXPECT_FALSE(node(PlayLayer::kTagScoreTitle1)->isVisible());
    }
}

TEST_F(PlayFixture, FirstTrophyWaitsForTheJingleAndMusicPausesUntilTheLast)
{
    Start(81);
    ASSERT_TRUE(PlayRound(Repeat8(Slap::At(0.2f))));
    ASSERT_TRUE(StepToState(RoundState::TrophyFound, 2000));
    const unsigned long asked = h->framesStepped();
    ASSERT_TRUE(StepToState(RoundState::TrophyShown, 1000));
    // The wait is as long as the jingle: eight great slaps total 8000, which plays the 6.4 s
    // score.wav.
    EXPECT_NEAR((h->framesStepped() - asked) * harness::kFrameTime, 6.4f, 0.1f);
    EXPECT_FALSE(engine::SimpleAudioEngine::getInstance()->isBackgroundMusicPlaying());
    EXPECT_TRUE(h->played("Sound/archive.mp3"));
    engine::Node* panel = node(PlayLayer::kTagTrophyPanel);
    EXPECT_TRUE(panel->isVisible());
    // The pointer is kept for the second trophy, where the same label must show the new name. A
    // panel built anew for each trophy would break that.
    auto* name = dynamic_cast<engine::LabelTTF*>(node(PlayLayer::kTagTrophyName));
    ASSERT_NE(name, nullptr);
    // Trophy 3 is the first that a round of eight great slaps wins, and 4 is the next.
    EXPECT_EQ(name->getString(), ArchiveData::getInstance()->GetInfo(3)->name);

    // OK before 0.3 s does nothing; after, the next trophy replaces the texts in the same panel.
    h->tapNode(node(PlayLayer::kTagTrophyOk));
    EXPECT_EQ(state(), RoundState::TrophyShown);
    h->stepSeconds(0.6f);  // past the 0.5 s fade-in too
    h->tapNode(node(PlayLayer::kTagTrophyOk));
    EXPECT_EQ(state(), RoundState::AskTrophy);
    ASSERT_TRUE(StepToState(RoundState::TrophyShown, 10));
    EXPECT_EQ(name->getString(), ArchiveData::getInstance()->GetInfo(4)->name);
    // Full opacity right after the change shows that the panel did not fade in a second time.
    EXPECT_EQ(panel->getOpacity(), 255);
    // The picture is counted by its tag among the layer's children: if the first trophy's picture
    // stayed when the second came, there would be two.
    int pictures = 0;
    for (const auto& child : play()->getChildren()) pictures += child->getTag() == PlayLayer::kTagTrophyPicture;
    EXPECT_EQ(pictures, 1);
    EXPECT_FALSE(engine::SimpleAudioEngine::getInstance()->isBackgroundMusicPlaying());

    ASSERT_GE(FinishResult(), 0);
    EXPECT_TRUE(engine::SimpleAudioEngine::getInstance()->isBackgroundMusicPlaying());
}

TEST_F(PlayFixture, NoTrophyLeftMeansNoPopUpAndNoMusicPause)
{
    StartWith(83, [] {
        BasePlayLayer::_tBasePlayLayerScore book;
        BasePlayLayer::LoadScoreData(0, book);
        // The loop variable is a reference so that the book itself is changed. With each entry at
        // 2 the round finds no trophy left to give, though never slapping would win four on a
        // fresh book.
        for (int& flag : book.archive) flag = 2;
        BasePlayLayer::SaveScoreData(0, book);
    });
    ASSERT_TRUE(PlayRound(Repeat8(Slap::None())));
    ASSERT_TRUE(StepToState(RoundState::AskTrophy, 2000));
    // The calls made up to here are dropped, so the check at the end covers only the step that
    // asks for a trophy and what follows it.
    h->audio()->clearCalls();
    h->step(1);
    EXPECT_EQ(state(), RoundState::TrophiesDone);
    EXPECT_EQ(FinishResult(), 0);
    // Any recorded call with "Music" in its text fails, so pausing and resuming are both ruled
    // out, even where they would cancel out.
    for (const std::string& call : h->audio()->calls()) EXPECT_EQ(call.find("Music"), std::string::npos) << call;
    EXPECT_TRUE(play()->getAwardedTrophies().empty());
}

TEST_F(PlayFixture, TouchSkipsTheJingleWait)
{
    Start(82);
    ASSERT_TRUE(PlayRound(Repeat8(Slap::At(0.2f))));
    ASSERT_TRUE(StepToState(RoundState::TrophyJingleWait, 2000));
    // Three frames are far less than the 6.4 s of the jingle, so the change of state after the tap
    // can't come from the wait running out.
    h->step(3);
    h->tap(engine::Vec2(10, 470));
    h->step(1);
    EXPECT_EQ(state(), RoundState::TrophyShow);
}

// Mended: with every save failing, the stored book keeps naming the trophy just shown; the round
// must still show each trophy once and reach the result buttons.
TEST_F(PlayFixture, FailedSavesNeverShowATrophyTwice)
{
    Start(91);
    FileInterface* real = FileDispatcher::getInstance()->GetInterface();
    FlakyStore flaky(real);
    FileDispatcher::getInstance()->SetInterface(&flaky);
    // The results are kept in variables and checked after the real store is back. An ASSERT before
    // that would leave the test at once, with the dispatcher still pointing to a local object that
    // is gone.
    const bool played = PlayRound(Repeat8(Slap::None()));
    const int popups = played ? FinishResult() : -1;
    FileDispatcher::getInstance()->SetInterface(real);
    ASSERT_TRUE(played);
    // One pop-up for each of the four trophies below. The count would rise if the unchanged book
    // made the round show one of them again.
    EXPECT_EQ(popups, 4);
    EXPECT_EQ(play()->getAwardedTrophies(), (std::vector<int>{0, 1, 2, 26}));
    EXPECT_EQ(state(), RoundState::ResultIdle);
    EXPECT_EQ(SavedBook().playCount, 0);  // nothing reached the disk
}

TEST_F(PlayFixture, RetryPacesInterstitialsThroughTheSharedCounter)
{
    Start(101);
    auto* advert = new FakeAdvert();
    InterstitialDispatcher::getInstance()->SetInterface(advert);
    // A counter of 1 shows the advert and goes back to 0; a counter of 0 shows none and goes up to
    // 1. So every second retry has an advert, beginning with the first. The mosquito then comes
    // after 1.0 s, or after 1.0 + 1.0 = 2.0 s when an advert was shown.
    const struct {
        int counterBefore;
        bool advertShown;
        int counterAfter;
        float firstMosquito;
    } retries[] = {{1, true, 0, 2.0f}, {0, false, 1, 1.0f}, {1, true, 0, 2.0f}};
    for (const auto& r : retries) {
        // Each row starts where the one before left the counter, so the rows must run in this
        // order. It is checked before playing, as the counter is shared and not part of the round.
        ASSERT_EQ(CommonGlobal::getInstance()->m_advert_count, r.counterBefore);
        ASSERT_TRUE(PlayRound(Repeat8(Slap::Now())));
        ASSERT_GE(FinishResult(), 0);
        // The fake counts over all the retries, so only the difference tells whether this one
        // showed an advert.
        const int displays = advert->displays;
        h->clearRecords();
        h->tapNode(node(PlayLayer::kTagRetryButton));
        ASSERT_TRUE(StepToState(RoundState::Begin, 10));
        EXPECT_EQ(advert->displays - displays, r.advertShown ? 1 : 0);
        EXPECT_EQ(CommonGlobal::getInstance()->m_advert_count, r.counterAfter);
        EXPECT_TRUE(h->played("Sound/decide.wav"));
        EXPECT_FLOAT_EQ(play()->getExtraStartDelay(), r.advertShown ? 1.0f : 0.f);
        // Timed from Begin, so the frames spent on the button and the advert don't count towards
        // the mosquito's delay.
        const unsigned long start = h->framesStepped();
        ASSERT_TRUE(StepToState(RoundState::FlyIn, 400));
        EXPECT_NEAR((h->framesStepped() - start) * harness::kFrameTime, r.firstMosquito, 0.1f);
        // A fresh round: mosquito 0, results cleared, the book read again.
        EXPECT_EQ(play()->getMosquitoIndex(), 0);
        // In the round before, all eight mosquitoes noticed the slap, so a result left over would
        // show here.
        EXPECT_FALSE(play()->getResult(0).noticed);
    }
    // Three rounds were played to their end. The one that the last retry began has not been
    // counted.
    EXPECT_EQ(SavedBook().playCount, 3);
}

TEST_F(PlayFixture, NoAdvertLoadedMeansNoAdvertWhateverTheCounter)
{
    Start(102);
    auto* advert = new FakeAdvert();
    advert->loaded = false;
    InterstitialDispatcher::getInstance()->SetInterface(advert);
    // Well above the 1 that is enough for an advert in the test before, so only the missing advert
    // can stop it.
    CommonGlobal::getInstance()->m_advert_count = 5;
    h->step(1);
    EXPECT_EQ(advert->loads, 1);  // the round asks for one in advance
    ASSERT_TRUE(PlayRound(Repeat8(Slap::Now())));
    ASSERT_GE(FinishResult(), 0);
    h->tapNode(node(PlayLayer::kTagRetryButton));
    ASSERT_TRUE(StepToState(RoundState::Begin, 10));
    EXPECT_EQ(advert->displays, 0);
    // The retry is still counted: without an advert the counter goes from 5 to 6 and is not reset.
    EXPECT_EQ(CommonGlobal::getInstance()->m_advert_count, 6);
}

// Mended: an advert that never reports its close no longer holds the round for good.
TEST_F(PlayFixture, AdvertThatNeverClosesIsGivenUpAfterAMinute)
{
    Start(103);
    auto* advert = new FakeAdvert();
    advert->closes = false;
    InterstitialDispatcher::getInstance()->SetInterface(advert);
    ASSERT_TRUE(PlayRound(Repeat8(Slap::Now())));
    ASSERT_GE(FinishResult(), 0);
    h->tapNode(node(PlayLayer::kTagRetryButton));
    ASSERT_TRUE(StepToState(RoundState::AdvertWait, 10));
    EXPECT_EQ(advert->displays, 1);
    EXPECT_FALSE(engine::SimpleAudioEngine::getInstance()->isBackgroundMusicPlaying());
    // Still waiting after 59 s and through within a limited number of frames after that, so the
    // round gives up close to the minute, neither early nor much too late.
    h->stepSeconds(59.f);
    EXPECT_EQ(state(), RoundState::AdvertWait);
    ASSERT_TRUE(StepToState(RoundState::Begin, 120));
    // An advert that was given up was still displayed, so the next round gets the same extra
    // second as after one that closed.
    EXPECT_FLOAT_EQ(play()->getExtraStartDelay(), 1.0f);
    EXPECT_TRUE(engine::SimpleAudioEngine::getInstance()->isBackgroundMusicPlaying());
    EXPECT_TRUE(h->logged("interstitial"));
}

TEST_F(PlayFixture, TitleButtonFadesBackOnce)
{
    Start(111);
    ASSERT_TRUE(PlayRound(Repeat8(Slap::Now())));
    ASSERT_GE(FinishResult(), 0);
    h->clearRecords();
    h->tapNode(node(PlayLayer::kTagTitleButton));
    // Checked before any further frame: the tap itself changes the state, and each of the next two
    // frames moves it on by one.
    EXPECT_EQ(state(), RoundState::TitlePressed);
    EXPECT_TRUE(h->played("Sound/decide.wav"));
    h->step(1);
    EXPECT_EQ(state(), RoundState::Leaving);
    h->step(1);
    EXPECT_EQ(state(), RoundState::Finished);
    EXPECT_TRUE(play()->IsFinishGame());
    // The round is finished but its layer still exists during the fade. Ten more frames show that
    // it doesn't ask for the title scene again.
    h->step(10);
    EXPECT_EQ(m_titleScenesMade, 1);
    EXPECT_EQ(h->transitions(), std::vector<std::string>{"TransitionFade"});
    // Long enough for the fade to end, after which the title scene runs alone and the game scene
    // has cleared its instance pointer.
    h->stepSeconds(0.7f);
    EXPECT_EQ(h->sceneName(), "ReturnScene");
    EXPECT_EQ(m_titleScenesMade, 1);
    EXPECT_EQ(GameScene::m_g_GameSceneInstance, nullptr);
}

// The built asset pack holds every sheet, frame, font, effect and sound a round names.
TEST_F(PlayFixture, WholeRoundOnTheBuiltAssetPackMissesNothing)
{
    const char* pack = std::getenv("PELLORA_ASSETS");
    // The pack counts as present only if one of its sheets can be opened. Otherwise the test is
    // skipped, not failed, so the suite also runs where no assets were built.
    if (!pack || !std::ifstream(std::string(pack) + "/Image/game/game1@2x.plist")) GTEST_SKIP() << "no asset pack";
    m_assetRoot = pack;
    // Two opposite rounds, one with every slap great and one with none, so that the pictures and
    // sounds of both endings are asked for.
    for (const Slap& slap : {Slap::At(0.2f), Slap::None()}) {
        Start(121);
        ASSERT_TRUE(PlayRound(Repeat8(slap)));
        // At least one pop-up is needed here, or the trophy panel's own assets would go untested.
        ASSERT_GE(FinishResult(), 1);
        // The log is searched because a round can reach its end with an asset missing; the message
        // is then the only sign of it.
        for (const std::string& line : h->logs()) {
            EXPECT_EQ(line.find("not found"), std::string::npos) << line;
            EXPECT_EQ(line.find("cannot"), std::string::npos) << line;
            EXPECT_EQ(line.find("malformed"), std::string::npos) << line;
        }
    }
}
