// The play tests' fixture (see PlayFixture.h).
#include "play/PlayFixture.h"

#include "app/Scenes.h"
#include "engine/core/Director.h"
#include "platform/ApplicationConfig.h"
#include "platform/CommonGlobal.h"
#include "platform/InterstitialDispatcher.h"
#include "platform/SceneTable.h"
#include "play/PlayTestAssets.h"
#include "storage/FileDispatcher.h"
#include "storage/FileInterfacePortable.h"

namespace playtest {

// Plays the real game scene inside a harness: it launches the scene with a seed, runs frames until
// a state or time is reached, and taps buttons as a player would. Start or StartWith comes first,
// since the other methods use the harness and the live GameScene. PlayRound follows one plan per
// mosquito up to the result, FinishResult then closes the trophy popups, and SavedBook reads back
// what was stored.
std::vector<Slap> Repeat8(const Slap& s) { return std::vector<Slap>(8, s); }

void PlayFixture::TearDown()
{
    h.reset();
    InterstitialDispatcher::getInstance()->SetInterface(nullptr);
    // Replaces the title scene registered by StartWith, whose function holds a pointer to this
    // fixture and must not outlive it.
    RegisterScenes();
}

void PlayFixture::Start(long seed) { StartWith(seed, nullptr); }

void PlayFixture::StartWith(long seed, const std::function<void()>& prepare)
{
    // The old harness has to be gone before the new one is built; resetting with a new object
    // alone would have both alive for a moment.
    h.reset();
    harness::Options options;
    options.seed = seed;
    options.assetRoot = m_assetRoot.empty() ? AssetPack() : m_assetRoot;
    h.reset(new harness::Harness(options));

    // The game installs one file store at launch; the tests install it once for the process.
    static FileInterfacePortable* store = new FileInterfacePortable();
    // A second start finds the store already installed and keeps it.
    if (FileDispatcher::getInstance()->GetInterface() == nullptr) FileDispatcher::getInstance()->SetInterface(store);

    ApplicationConfig::getInstance()->SetDpiScale(1.f, 1.f, 1.f);
    CommonGlobal::getInstance()->m_advert_count = 1;
    // Reaching the title only makes a simple scene and counts it, so tests can see that the game
    // went back.
    SceneTable::getInstance()->Register(SceneId::Title, [this] {
        ++m_titleScenesMade;
        engine::Ptr<engine::Scene> s(new ReturnScene());
        s->init();
        return s;
    });
    // Runs after the defaults above and before the launch, so it can override them and the scene
    // still sees the change.
    if (prepare) prepare();
    // The scene is given the address of a member, which stays valid for the fixture's life.
    h->launch(GameScene::scene(0, &m_arg));
}

GameScene* PlayFixture::game() const { return GameScene::m_g_GameSceneInstance; }

PlayLayer* PlayFixture::play() const
{
    GameScene* g = game();
    return g ? g->getPlayLayer() : nullptr;
}

bool PlayFixture::StepToState(RoundState s, int maxFrames)
{
    // The layer is checked in each frame, since it may not exist yet.
    return h->stepUntil([&] { return play() && state() == s; }, maxFrames);
}

bool PlayFixture::StepToSuckTime(float t)
{
    if (!h->stepUntil([&] { return play()->IsSucking(); }, 20000)) return false;
    // Whole frames while more than two remain, then one frame of exactly the rest: the
    // difference of two floats this close is exact, so the timer lands on `t` itself.
    while (play()->getPhaseTimer() + 2 * harness::kFrameTime < t) {
        h->step(1);
        // The slap window can close before t is reached; such a time is reported as unreachable.
        if (!play()->IsJudgingSlaps()) return false;
    }
    const float rest = t - play()->getPhaseTimer();
    // After stepping, more than one frame is left. A smaller rest means the timer was already
    // close to t or past it, and no ordinary frame could land there.
    if (rest < 0.016f) return false;
    engine::Director::getInstance()->mainLoop(rest);
    return play()->IsJudgingSlaps() && play()->getPhaseTimer() == t;
}

void PlayFixture::TapHit() { h->tapNode(node(PlayLayer::kTagHitButton)); }

bool PlayFixture::PlayRound(const std::vector<Slap>& plans)
{
    for (int guard = 0; guard < 40000; ++guard) {
        if (state() == RoundState::ResultWait) return true;
        if (play()->IsJudgingSlaps()) {
            // Not range-checked: plans needs an entry for each mosquito of the round.
            const Slap& plan = plans[play()->getMosquitoIndex()];
            // Taps as soon as slaps are judged, without waiting for the suck. Kinds not handled
            // here never tap, so that mosquito is left to run its course.
            if (plan.kind == Slap::Early) {
                TapHit();
            } else if (plan.kind == Slap::AtSuckTime && play()->IsSucking()) {
                if (!StepToSuckTime(plan.t)) return false;
                TapHit();
            } else if (plan.kind == Slap::AtSuckTime && !play()->IsSucking()) {
                // wait for the suck
            }
        }
        h->step(1);
    }
    return false;
}

// Returns the number of trophy popups closed, or -1 if the result buttons do not appear within
// maxFrames.
int PlayFixture::FinishResult(int maxFrames)
{
    int popups = 0;
    for (int i = 0; i < maxFrames; ++i) {
        if (play()->IsAwaitingResultButtons()) return popups;
        if (play()->IsAwaitingTrophyOk()) {
            ++popups;
            // One tap and one frame must end the wait; a popup still waiting on the next pass
            // would be counted twice.
            h->tapNode(node(PlayLayer::kTagTrophyOk));
        }
        h->step(1);
    }
    return -1;
}

BasePlayLayer::_tBasePlayLayerScore PlayFixture::SavedBook() const
{
    BasePlayLayer::_tBasePlayLayerScore book;
    // Reads through the score loader, not from the running layer, so the result shows what was
    // really saved.
    BasePlayLayer::LoadScoreData(0, book);
    return book;
}

} // namespace playtest
