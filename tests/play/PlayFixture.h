// The play tests' fixture: a game scene on the harness with the test asset pack, and players
// that slap each mosquito by plan.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "play/GameScene.h"
#include "play/PlayLayer.h"
#include "support/Harness.h"

// The round's state and the mosquito's phase, printed by their numbers in failed assertions.
inline void PrintTo(PlayLayer::RoundState s, std::ostream* os) { *os << static_cast<int>(s); }
inline void PrintTo(PlayLayer::MosquitoPhase p, std::ostream* os) { *os << static_cast<int>(p); }

namespace playtest {

using RoundState = PlayLayer::RoundState;
using MosquitoPhase = PlayLayer::MosquitoPhase;

// What the player does with one mosquito.
struct Slap {
    enum Kind { AtSuckTime, Early, Never } kind = Never;
    float t = 0.f;  // AtSuckTime: seconds after sucking began (reached exactly)
    static Slap At(float t) { return Slap{AtSuckTime, t}; }
    static Slap Now() { return Slap{Early, 0.f}; }
    static Slap None() { return Slap{Never, 0.f}; }
};

std::vector<Slap> Repeat8(const Slap& s);

// The scene the round returns to in these tests.
class ReturnScene : public engine::Scene {
public:
    const char* className() const override { return "ReturnScene"; }
};

class PlayFixture : public ::testing::Test {
protected:
    void TearDown() override;

    // A new harness (seed, fresh data directory), the file store, layout scale 1, the return
    // scene, then a game scene in mode 0 as the running scene. `prepare` runs before the scene
    // is created (to write save files into the data directory).
    void Start(long seed = 12345);
    void StartWith(long seed, const std::function<void()>& prepare);

    PlayLayer* play() const;
    GameScene* game() const;
    engine::Node* node(int tag) const { return play()->getChildByTag(tag); }
    RoundState state() const { return play()->getRoundState(); }

    // Steps until the round state is `s`; false after `maxFrames`.
    bool StepToState(RoundState s, int maxFrames = 20000);
    // Steps until the mosquito sucks with the phase timer exactly `t`.
    bool StepToSuckTime(float t);
    // Taps the hit button (tag 14) at its centre.
    void TapHit();
    // Plays the eight mosquitoes by plan, from wherever the round is, up to RoundState::ResultWait.
    bool PlayRound(const std::vector<Slap>& plans);
    // Steps the result screen until it waits for its buttons, confirming each trophy pop-up; the
    // number of pop-ups.
    int FinishResult(int maxFrames = 20000);

    // The score book as saved in the data directory.
    BasePlayLayer::_tBasePlayLayerScore SavedBook() const;

    std::unique_ptr<harness::Harness> h;
    // The asset root of the next Start; empty = the test pack.
    std::string m_assetRoot;
    int m_arg = 1;
    int m_titleScenesMade = 0;
};

} // namespace playtest
