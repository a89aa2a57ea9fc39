// PlayLayer, the mosquito: its entry, its phase machine, the slap's points and the outcomes.
#include "play/PlayLayer.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "play/PlayLayerShared.h"

// ---------------------------------------------------------------------------------------------
// judgement

int PlayLayer::HitPoints(float t, bool* great)
{
    // NOTE: compared in float, so that a timer of exactly 0.39f is no longer great.
    static const struct {
        // An exclusive upper bound: the rows must stay in ascending order, because HitPoints
        // returns the first one whose bound lies above t.
        float below;
        int points;
    } kGreat[] = {
        {0.25f, 1000}, {0.26f, 999}, {0.27f, 998}, {0.28f, 997}, {0.29f, 996}, {0.30f, 995}, {0.31f, 994},
        {0.32f, 993}, {0.33f, 992}, {0.34f, 991}, {0.35f, 990}, {0.36f, 970}, {0.37f, 950},
    };
    // Within the great range, 0.355 passes the 0.35 row and stops at 0.36 for 970 points. Times
    // from 0.37 up to 0.39 match no row and get the flat 900.
    if (t < 0.39f) {
        // The out pointer is optional. Both branches write it, so a caller that passes one need
        // not initialise it.
        if (great) *great = true;
        for (const auto& row : kGreat)
            if (t < row.below) return row.points;
        return 900;
    }
    if (great) *great = false;
    // The cast truncates towards zero: 0.39 gives 0.51 * 81 = 41.31, so 41 points, and 0.5 gives
    // 32. The line reaches 0 at 0.9, which is also the longest suck time in mosquitoAdmin. A plain
    // hit is therefore worth far less than the 900 of the slowest great one.
    return static_cast<int>((0.9f - t) * 81.f);
}


// ---------------------------------------------------------------------------------------------
// the mosquito

void PlayLayer::spawnMosquito()
{
    m_stateTimer = 0.f;
    m_roundState = RoundState::FlyIn;
    // The old sprite has to go before the new one is added under the same tag, since later steps
    // find the mosquito by tag.
    if (getChildByTag(kTagMosquito)) removeChildByTag(kTagMosquito, true);

    const float s = m_dpiScale;
    // For draws from 0 to 1 the start lies between -90 and 410, so it can be beyond either edge of
    // the 320 wide screen.
    const float x0 = drawRandom() * 500.f - 90.f;
    float startY = 480.f;
    if (IsSideEntry(x0)) {
        // A side entry starts below the top edge. A draw of 0.5 gives h = 130 and startY = 300;
        // the whole range runs from 350 down to 250.
        const float h = drawRandom() * 100.f + 30.f + 50.f;
        startY = 480.f - (h + 50.f);
    }
    const float x1 = drawRandom() * 280.f + 20.f;

    Ptr<Sprite> m = makeSprite("game_mosquito_fly_0.png");
    m->setPosition(x0, startY);
    m->setScale(s);
    // A negative x scale mirrors the sprite for leftward movement. BeginWalk uses the same sign,
    // and the belly and swelling copy it from the mosquito.
    if (x1 < x0) m->setScaleX(-s);
    addChild(m, kTagMosquito, kTagMosquito);
    runIf(m, m_flyAnimation);
    // The flight ends at y 170, the height at which every later walk takes place.
    m->runAction(MoveTo::create(0.2f, Vec2(x1, 170)));
    audio()->playEffect(kSndFly);
}

// Hands the mosquito over to mosquitoAdmin with clean counters. It must run again for each
// mosquito, otherwise the growing suck chance would carry over from the one before.
void PlayLayer::armMosquito()
{
    if (Node* button = getChildByTag(kTagHitButton)) button->setColor(kButtonActive);
    m_roundState = RoundState::Play;
    m_stateTimer = 0.f;
    m_mosquitoPhase = MosquitoPhase::BeginIdle;
    m_phaseTimer = 0.f;
    // With a zero duration the first idle ends within its first update, so the first real decision
    // falls on the second call of mosquitoAdmin.
    m_phaseDuration = 0.f;
    m_decisionCount = 0;
}

// Advances the mosquito by one step of dt. Each Begin phase does its one-time set-up and falls
// through into its running phase, so the same dt already counts there. A finished phase goes to
// Decide, which takes the next call and consumes no time.
void PlayLayer::mosquitoAdmin(float dt)
{
    Sprite* m = mosquito();
    if (!m) return;
    const float s = m_dpiScale;

    switch (m_mosquitoPhase) {
    case MosquitoPhase::BeginIdle:
        m->stopAllActions();
        showFrame(m, "game_mosquito_walk_0.png");
        m_mosquitoPhase = MosquitoPhase::Idle;
        m_phaseTimer = 0.f;
        // NOTE: the duration is kept, so an idle lasts as long as the phase before it.
        [[fallthrough]];
    case MosquitoPhase::Idle:
        m_phaseTimer += dt;
        if (m_phaseDuration <= m_phaseTimer) m_mosquitoPhase = MosquitoPhase::Decide;
        return;

    case MosquitoPhase::BeginWalk: {
        m_mosquitoPhase = MosquitoPhase::Walk;
        m_phaseTimer = 0.f;
        m_stepSoundTimer = 0.f;
        // The phase and the MoveTo below share this duration, 1.0 to 1.8 seconds for draws from 0
        // to 1, so the mosquito arrives as the phase ends.
        m_phaseDuration = drawRandom() * 0.8f + 1.0f;
        const float target = drawRandom() * 280.f + 20.f;
        m->setScaleX(m->getPositionX() > target ? -s : s);
        // The previous animation and movement must end here, or they would run on beside the new
        // ones and fight over frame and position.
        m->stopAllActions();
        runIf(m, m_walkAnimation);
        m->runAction(MoveTo::create(m_phaseDuration, Vec2(target, 170)));
        const float d = std::fabs(target - m->getPositionX());
        // A longer way in about the same time means faster walking, so the step sounds come closer
        // together: 200 units give 0.09 seconds between steps, 60 units give 0.18.
        m_stepSoundInterval = d > 180.f ? 0.09f : d > 130.f ? 0.12f : d > 100.f ? 0.15f : d > 50.f ? 0.18f : 0.2f;
        [[fallthrough]];
    }
    case MosquitoPhase::Walk:
        m_phaseTimer += dt;
        m_stepSoundTimer += dt;
        if (m_stepSoundTimer >= m_stepSoundInterval) {
            m_stepSoundTimer = 0.f;
            audio()->playEffect(kSndWalk);
        }
        if (m_phaseDuration <= m_phaseTimer) m_mosquitoPhase = MosquitoPhase::Decide;
        return;

    case MosquitoPhase::BeginFeint: {
        m_mosquitoPhase = MosquitoPhase::Feint;
        m_phaseTimer = 0.f;
        m->stopAllActions();
        const int d = static_cast<int>(drawRandom() * 10000.f);
        // From index 4 on, six feints in ten are the long loop of 1.5 to 2.5 seconds. Because this
        // test comes first, fake0 can then no longer occur: 6000 to 7499 gives fake1 and the rest
        // fake2. Below index 4 the split is 50, 25 and 25 percent.
        if (d <= 5999 && m_mosquitoIndex >= 4) {
            runIf(m, m_fakeLoopAnimation);
            m_phaseDuration = drawRandom() + 1.5f;
        } else if (d <= 4999) {
            runIf(m, m_fake0Animation);
            m_phaseDuration = 0.7f;
        } else if (d <= 7499) {
            runIf(m, m_fake1Animation);
            m_phaseDuration = 0.8f;
        } else {
            runIf(m, m_fake2Animation);
            m_phaseDuration = 0.8f;
        }
        [[fallthrough]];
    }
    case MosquitoPhase::Feint:
        m_phaseTimer += dt;
        if (m_phaseDuration <= m_phaseTimer) m_mosquitoPhase = MosquitoPhase::Decide;
        return;

    case MosquitoPhase::BeginSuck: {
        m_mosquitoPhase = MosquitoPhase::Suck;
        m_phaseTimer = 0.f;
        static const float kSuckTime[kMosquitoCount] = {0.9f, 0.9f, 0.7f, 0.7f, 0.5f, 0.5f, 0.4f, 0.4f};
        // Later mosquitoes suck faster and leave less time to slap. An index past the table uses
        // its last entry instead of reading beyond the end.
        m_phaseDuration = kSuckTime[m_mosquitoIndex < kMosquitoCount ? m_mosquitoIndex : kMosquitoCount - 1];
        m->stopAllActions();
        runIf(m, m_suckAnimation);
        if (Node* belly = getChildByTag(kTagBelly)) {
            belly->setVisible(true);
            // The belly is a separate node that does not follow the mosquito, so it is moved here
            // once; the mosquito stands still while it sucks.
            belly->setPositionX(m->getPositionX());
        }
        [[fallthrough]];
    }
    case MosquitoPhase::Suck: {
        m_phaseTimer += dt;
        // Running out of time changes the round state, not the phase. The player has lost this
        // mosquito, and outcomeSucked handles the rest.
        if (m_phaseDuration <= m_phaseTimer) m_roundState = RoundState::Sucked;
        const float q = m_phaseTimer / m_phaseDuration;
        if (Node* belly = getChildByTag(kTagBelly)) {
            // The belly grows with the elapsed share of the suck time. Taking the mosquito's x
            // scale brings in its sign, so the belly faces the same way.
            belly->setScaleX(m->getScaleX() * s * q);
            belly->setScaleY(s * q);
        }
        return;
    }

    case MosquitoPhase::Decide: {
        m_phaseTimer = 0.f;
        const int d = static_cast<int>(drawRandom() * 10000.f);
        // Out of 10000, sucking gets e, and the remainder is split 2 : 3 : 1 between walk, feint
        // and idle. At the first decision e is 1000 and v is 3000: below 1000 sucks, below 4000
        // walks, below 8500 feints, the rest idles.
        const int e = m_decisionCount * 500 + 1000;
        const int v = (10000 - e) / 3;
        if (d < e)
            m_mosquitoPhase = MosquitoPhase::BeginSuck;
        else if (d < v + e)
            m_mosquitoPhase = MosquitoPhase::BeginWalk;
        else if (static_cast<double>(d) < v * 2.5 + e)
            m_mosquitoPhase = MosquitoPhase::BeginFeint;
        else
            m_mosquitoPhase = MosquitoPhase::BeginIdle;
        // Each decision adds 5 percentage points to the suck chance. After 18 decisions e reaches
        // 10000, so for draws below 1 the mosquito must suck and the waiting cannot go on for
        // ever.
        m_decisionCount += 1;
        return;
    }
    default:
        return;
    }
}

// ---------------------------------------------------------------------------------------------
// outcomes

void PlayLayer::outcomeHit()
{
    // The great flag of the current result must be stored before this call, because it selects the
    // effects below. m_phaseTimer is left alone, since outcomeHitAfter still reads how far the
    // suck had got.
    const float s = m_dpiScale;
    Sprite* m = mosquito();
    const float mx = m ? m->getPositionX() : 160.f;
    if (Node* button = getChildByTag(kTagHitButton)) button->setColor(kButtonIdle);
    m_roundState = RoundState::HitWait;
    m_stateTimer = 0.f;
    audio()->playEffect(kSndPress2);

    if (Node* hand = getChildByTag(kTagHand)) {
        const float x = mx - 90.f;
        hand->setPositionX(x);
        hand->setVisible(true);
        // The hand needs 0.05 seconds to land, and only then is the mosquito flattened. Afterwards
        // it leaves to the left and is parked hidden above the screen, ready to drop again for the
        // next slap.
        hand->runAction(Sequence::create(MoveTo::create(0.05f, Vec2(x, 130)),
                                         CallFunc::create([this] { pressMosquitoCB(); }), DelayTime::create(0.7f),
                                         MoveTo::create(0.07f, Vec2(-200, 230)), Hide::create(),
                                         Place::create(Vec2(160, 730))));
    }

    if (m_results[m_mosquitoIndex].great) {
        audio()->playEffect(kSndGreat);
        if (Node* flash = getChildByTag(kTagFlash)) {
            flash->setPositionX(mx);
            flash->setVisible(false);
            flash->setOpacity(255);
            // The delay equals the travel time of the hand, so the flash appears at the moment of
            // impact.
            flash->runAction(Sequence::create(DelayTime::create(0.05f), Show::create(), DelayTime::create(0.7f),
                                              FadeOut::create(0.1f)));
        }
        if (Node* word = getChildByTag(kTagGreatWord)) {
            word->setVisible(true);
            word->setScale(0);
            word->setOpacity(255);
            word->runAction(Sequence::create(DelayTime::create(0.08f), ScaleTo::create(0.1f, s),
                                             DelayTime::create(0.6f), FadeOut::create(0.1f)));
        }
    } else if (Node* word = getChildByTag(kTagHitWord)) {
        // The word goes to the side with more room: a mosquito at 100 puts it at 220, one at 200
        // puts it at 80.
        const float x = mx <= 160.f ? mx + 120.f : mx - 120.f;
        word->setPosition(x, 280);
        word->setVisible(true);
        word->setScale(0);
        word->setOpacity(255);
        word->runAction(Sequence::create(ScaleTo::create(0.1f, 1.4f * s), DelayTime::create(0.3f),
                                         FadeOut::create(0.1f)));
    }
}

void PlayLayer::outcomeHitAfter()
{
    m_roundState = RoundState::HitAfterWait;
    m_stateTimer = 0.f;
    Sprite* m = mosquito();
    if (!m) return;
    // This has to start after pressMosquitoCB has run, because that callback stops all actions of
    // the sprite and would cancel the fade.
    m->runAction(Sequence::create(DelayTime::create(0.6f), FadeOut::create(0.3f)));
    const float x = m->getPositionX();
    const float sx = m->getScaleX();

    if (m_results[m_mosquitoIndex].great) {
        if (Node* ghost = getChildByTag(kTagGhost)) {
            ghost->setPosition(x, 195);
            ghost->setOpacity(0);
            ghost->setVisible(true);
            ghost->setScaleX(sx);
            // Fade and rise run side by side. The fade is over after 0.9 seconds, just before the
            // one second rise ends.
            ghost->runAction(Sequence::create(FadeIn::create(0.1f), DelayTime::create(0.5f), FadeOut::create(0.3f)));
            ghost->runAction(MoveTo::create(1.0f, Vec2(x, 310)));
        }
    } else if (Node* swelling = getChildByTag(kTagSwellingFirst + m_mosquitoIndex)) {
        // The swelling reflects how long the mosquito sucked: a slap at 0.45 of 0.5 seconds gives
        // 0.9 - 0.3 = 0.6 of the size.
        const float q = (m_phaseTimer / m_phaseDuration) - 0.3f;
        swelling->setPosition(x, swelling->getPositionY() - 2.f);
        swelling->setOpacity(0);
        swelling->setScaleY(q);
        swelling->setScaleX(sx * q);
        swelling->setVisible(true);
        swelling->runAction(FadeIn::create(0.1f));
    }
}

void PlayLayer::outcomeNoticed()
{
    m_score.escapeCount += 1;
    if (Node* button = getChildByTag(kTagHitButton)) button->setColor(kButtonIdle);
    // This flag selects the dodging branch in revealMosquito and keeps showTotal from drawing a
    // swelling.
    m_results[m_mosquitoIndex].noticed = true;
    m_roundState = RoundState::NoticedWait;
    m_stateTimer = 0.f;
    Sprite* m = mosquito();
    if (m) {
        m->stopAllActions();
        showFrame(m, "game_mosquito_notice.png");
        // The mark is placed now, while the mosquito still sits on the spot. nohitMosquitoCB shows
        // it only after the mosquito has flown away and sets no position itself.
        if (Node* mark = getChildByTag(kTagSlapMark)) mark->setPositionX(m->getPositionX() - 10.f);
    }
    audio()->playEffect(kSndNotice);
}

void PlayLayer::outcomeNoticedEscape()
{
    const float s = m_dpiScale;
    m_roundState = RoundState::NoticedEscapeWait;
    m_stateTimer = 0.f;
    audio()->playEffect(kSndPress);
    Sprite* m = mosquito();
    const float mx = m ? m->getPositionX() : 160.f;

    if (Node* hand = getChildByTag(kTagHand)) {
        const float x = mx - 90.f;
        hand->setPositionX(x);
        hand->setVisible(true);
        // The first callback places its word by the mosquito's position, so it comes before the
        // hand's move. The slap mark follows when the hand lifts, 0.75 seconds later.
        hand->runAction(Sequence::create(CallFunc::create([this] { nohitMosquitoBeforeCB(); }),
                                         MoveTo::create(0.05f, Vec2(x, 130)), DelayTime::create(0.7f),
                                         CallFunc::create([this] { nohitMosquitoCB(); }),
                                         MoveTo::create(0.07f, Vec2(-200, 230)), Hide::create(),
                                         Place::create(Vec2(160, 730))));
    }

    const float exitX = drawRandom() * 500.f - 90.f;
    float h = -50.f;
    // The default h of -50 puts the exit at y 530, above the screen. Past the sides the mosquito
    // leaves lower, between 400 and 300.
    if (exitX > 340.f || exitX < -20.f) h = drawRandom() * 100.f + 30.f + 50.f;
    const Vec2 exitPoint(exitX, 480.f - h);
    const float dx = drawRandom() * 140.f - 70.f;
    // The sign is the reverse of the walking rule: a hop to the right faces left, back towards the
    // hand. The second facing then follows the way out.
    const float firstFacing = dx > 0.f ? -s : s;
    const float secondFacing = mx > exitX ? -s : s;
    // The clamp keeps the hop on the screen: from 290 with dx = 60 it ends at 320, not 350.
    const float hopX = std::min(320.f, std::max(0.f, mx + dx));
    if (!m) return;
    runIf(m, m_flyAnimation);
    m->runAction(Sequence::create(MoveTo::create(0.04f, Vec2(hopX, 270)), CallFuncN::create([firstFacing, s](Node* n) {
                                      n->setScaleX(firstFacing);
                                      n->setScaleY(s);
                                  }),
                                  DelayTime::create(0.8f),
                                  CallFuncN::create([secondFacing](Node* n) { n->setScaleX(secondFacing); }),
                                  MoveTo::create(0.6f, exitPoint)));
}

void PlayLayer::outcomeSucked()
{
    const float s = m_dpiScale;
    m_score.escapeCount += 1;
    if (Node* button = getChildByTag(kTagHitButton)) button->setColor(kButtonIdle);
    m_results[m_mosquitoIndex].sucked = true;
    m_roundState = RoundState::SuckedExit;
    m_stateTimer = 0.f;

    const float x = drawRandom() * 120.f + 250.f;
    float h = -50.f;
    if (x > 340.f || x < -20.f) h = drawRandom() * 100.f + 30.f + 50.f;
    const Vec2 exitPoint(x, 480.f - h);

    Sprite* m = mosquito();
    const float mx = m ? m->getPositionX() : 160.f;
    // Position and facing are read before the mosquito is turned towards its exit, because the
    // swelling below has to match the pose in which it sucked.
    const float sx = m ? m->getScaleX() : s;
    if (m) {
        m->stopAllActions();
        runIf(m, m_happyAnimation);
        m->runAction(MoveTo::create(0.4f, exitPoint));
        showFrame(m, "game_mosquito_happy_0.png");
        m->setScaleX(mx > exitPoint.x ? -s : s);
    }

    if (Node* belly = getChildByTag(kTagBelly)) {
        belly->setVisible(false);
        belly->setScale(0);
    }
    if (Node* swelling = getChildByTag(kTagSwellingFirst + m_mosquitoIndex)) {
        swelling->setPositionX(mx);
        swelling->setOpacity(0);
        swelling->setScaleX(sx);
        swelling->setVisible(true);
        swelling->runAction(FadeIn::create(0.4f));
    }

    if (Node* fist = getChildByTag(kTagFist)) {
        fist->setRotation(0);
        fist->setPosition(-200, 30);
        fist->setVisible(true);
        std::vector<Ptr<engine::FiniteTimeAction>> steps;
        auto add = [&](Ptr<engine::FiniteTimeAction> a) { steps.push_back(std::move(a)); };
        add(DelayTime::create(0.3f));
        add(MoveTo::create(0.2f, Vec2(40, 250)));
        // Five small tremors of 0.09 seconds each hold the fist in the air before it strikes.
        for (int k = 0; k < 5; ++k) {
            add(MoveTo::create(0.03f, Vec2(42, 248)));
            add(MoveTo::create(0.03f, Vec2(38, 251)));
            add(MoveTo::create(0.03f, Vec2(40, 249)));
        }
        add(DelayTime::create(0.4f));
        add(engine::Spawn::create(engine::RotateTo::create(0.05f, 20), MoveTo::create(0.07f, Vec2(70, -170))));
        add(CallFunc::create([this] { soundCrashCB(); }));
        add(DelayTime::create(1.2f));
        // The round moves on through this callback at the end of the fist's sequence, about 2.6
        // seconds in. Cutting the sequence short would leave the state at SuckedExit.
        add(CallFunc::create([this] { missMosquitoCB(); }));
        fist->runAction(Sequence::createWithList(steps));
    }
}

// ---------------------------------------------------------------------------------------------
// outcome callbacks

void PlayLayer::pressMosquitoCB()
{
    if (Sprite* m = mosquito()) {
        // outcomeHit lets the old animation run until the hand lands. It must stop here, or its
        // next frame would replace the flat one.
        m->stopAllActions();
        showFrame(m, "game_mosquito_flat.png");
    }
    if (Node* belly = getChildByTag(kTagBelly)) {
        belly->setVisible(false);
        belly->setScale(0);
    }
}

void PlayLayer::nohitMosquitoBeforeCB()
{
    Node* word = getChildByTag(kTagNoticeWord);
    Sprite* m = mosquito();
    if (!word || !m) return;
    const float mx = m->getPositionX();
    const float x = mx <= 160.f ? mx + 100.f : mx - 100.f;
    word->setVisible(true);
    word->setScale(0);
    word->setOpacity(255);
    word->setPosition(x, 330);
    word->runAction(Sequence::create(DelayTime::create(0.01f), ScaleTo::create(0.1f, 1.7f * m_dpiScale),
                                     DelayTime::create(0.5f), FadeOut::create(0.1f)));
}

void PlayLayer::nohitMosquitoCB()
{
    Node* mark = getChildByTag(kTagSlapMark);
    if (!mark) return;
    mark->setOpacity(255);
    mark->setVisible(true);
    mark->runAction(Sequence::create(DelayTime::create(0.7f), FadeOut::create(0.5f)));
}

void PlayLayer::missMosquitoCB() { m_roundState = RoundState::NextMosquito; }

void PlayLayer::shake(float stepTime, const std::vector<Vec2>& offsets)
{
    // The offsets are all relative to this starting point and do not add up, and the last step
    // returns to it. The layer should be at rest when called, since the position found here
    // becomes its final one.
    const Vec2 origin = getPosition();
    std::vector<Ptr<engine::FiniteTimeAction>> steps;
    for (const Vec2& o : offsets) steps.push_back(MoveTo::create(stepTime, Vec2(origin.x + o.x, origin.y + o.y)));
    steps.push_back(MoveTo::create(stepTime, origin));
    runAction(Sequence::createWithList(steps));
}

void PlayLayer::soundCrashCB()
{
    audio()->playEffect(kSndCrash);
    // Seven offsets and the return take 0.8 seconds, which fits into the 1.2 seconds the fist
    // waits before the next mosquito.
    shake(0.1f, {{5, 5}, {-5, 0}, {-5, -5}, {-1, 1}, {5, 5}, {-5, 0}, {-5, -5}});
}
