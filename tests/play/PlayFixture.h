// The play tests' fixture: a game scene on the harness with the test asset pack, and players
// that slap each mosquito by plan.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "play/GameScene.h"
#include "play/PlayLayer.h"
#include "support/Harness.h"

namespace playtest {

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
    int state() const { return play()->getRoundState(); }

    // Steps until the round state is `s`; false after `maxFrames`.
    bool StepToState(int s, int maxFrames = 20000);
    // Steps until mosquito `index` sucks (phase 7) with the phase timer exactly `t`.
    bool StepToSuckTime(float t);
    // Taps the hit button (tag 14) at its centre.
    void TapHit();
    // Plays the eight mosquitoes by plan, from wherever the round is, up to state 34.
    bool PlayRound(const std::vector<Slap>& plans);
    // Steps the result screen up to state 46, confirming each trophy pop-up; the number of pop-ups.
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
