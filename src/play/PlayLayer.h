// PlayLayer: one round of eight mosquitoes, the slap judgement, the result screen and the trophies.
#pragma once

#include <functional>
#include <vector>

#include "engine/action/Action.h"
#include "engine/action/Animation.h"
#include "engine/core/Geometry.h"
#include "engine/core/Touch.h"
#include "engine/scene/Sprite.h"
#include "play/BasePlayLayer.h"
#include "play/GameScene.h"
#include "replay/RoundLog.h"
#include "storage/RankingData.h"

class PlayLayer : public BasePlayLayer {
public:
    // What getGameParam fills: nothing in this game.
    struct _tPlayLayerArg {};

    // What happened to one mosquito of the round. At most one flag is set; none for a normal hit.
    struct _tMosquitoResult {
        bool great = false;
        bool noticed = false;
        bool sucked = false;
        int points = 0;
    };

    static constexpr int kMosquitoCount = 8;

    // The round's state machine, run by updateGame once per frame. The values are the state
    // numbers the round is written in; a number with no name here has no per-frame action.
    enum class RoundState : int {
        Start = 0,               // initLocal starts the round
        Begin = 1,
        OpeningWait = 2,         // 0.5 s
        FirstMosquito = 5,
        FirstMosquitoWait = 6,   // 0.5 s plus the extra start delay
        Spawn = 13,              // the next mosquito flies in
        FlyIn = 14,              // 0.3 s
        Arm = 15,                // the hit button lights up
        Play = 16,               // mosquitoAdmin runs; the hit button judges slaps
        Hit = 17,
        HitWait = 18,            // 1.15 s
        HitAfter = 19,
        HitAfterWait = 20,       // 1.0 s
        Sucked = 25,             // the mosquito sucked its fill
        SuckedExit = 26,         // the fist's sequence ends it
        Noticed = 27,
        NoticedWait = 28,        // 0.2 s
        NoticedEscape = 29,
        NoticedEscapeWait = 30,  // 2.0 s
        NextMosquito = 31,
        CountMosquito = 32,
        EndOfRound = 33,         // the score book takes the round
        ResultWait = 34,         // 0.3 s
        BuildResult = 35,
        ResultFlyIn = 36,
        ResultLanded = 37,
        ResultPause = 38,        // 0.5 s
        RevealStart = 41,
        Reveal = 42,             // the eight mosquitoes, one by one
        Total = 43,
        TotalWait = 44,          // 1.0 s
        TrophiesDone = 45,
        ResultIdle = 46,         // the result screen waits for the title or retry button
        AskTrophy = 47,
        TrophyFound = 48,
        TrophyJingleWait = 49,   // the first pop-up waits for the score jingle; a touch skips it
        TrophyShow = 50,
        TrophyShown = 51,        // the OK button leads back to AskTrophy
        RetryPressed = 52,
        Retry = 53,
        AdvertShow = 54,
        AdvertWait = 55,
        Paused = 56,             // no state of this game leads here
        TitlePressed = 62,
        TitleLeave = 63,
        Leaving = 64,
        Finished = 65,           // IsFinishGame: the game scene fades to the title
    };

    // The mosquito's own phase machine, run by mosquitoAdmin in RoundState::Play.
    enum class MosquitoPhase : int {
        BeginIdle = 0,
        Idle = 1,
        BeginWalk = 2,
        Walk = 3,
        BeginFeint = 4,
        Feint = 5,
        BeginSuck = 6,
        Suck = 7,     // the only phase in which a slap hits
        Decide = 8,   // draws the next phase
    };

    // The OK button of a trophy pop-up answers only after it has been shown this long.
    static constexpr float kTrophyOkDelay = 0.3f;

    // Node tags (z-order equals the tag).
    enum {
        kTagArm = 0,
        kTagSlapMark = 1,
        kTagSwellingFirst = 2,  // + mosquito index
        kTagBelly = 11,
        kTagMosquito = 12,
        kTagGhost = 13,
        kTagHitButton = 14,
        kTagFlash = 15,
        kTagHand = 16,
        kTagFist = 17,
        kTagGreatWord = 18,
        kTagHitWord = 19,
        kTagNoticeWord = 20,
        kTagResultMosquito = 24,  // + i
        kTagResultGhost = 33,     // + i
        kTagResultPlate = 42,     // + i
        kTagResultPoints = 51,    // + i
        kTagResultHand = 60,      // + i
        kTagScoreTitle0 = 70,
        kTagScoreTitle1 = 71,
        kTagTotalLabel = 72,
        kTagRetryButton = 73,
        kTagTitleButton = 74,
        kZParticles = 75,
        kTagTrophyDimmer = 76,
        kTagTrophyPanel = 77,
        kTagTrophyPicture = 78,
        kTagTrophyName = 79,
        kTagTrophyText = 80,
        kTagTrophyOk = 81,
    };

    // The action tag of a result mosquito's fly-in.
    static constexpr int kActionTagResultFlyIn = 1;

    // How long RoundState::AdvertWait waits for an interstitial that never reports it closed.
    static constexpr float kAdvertCloseTimeout = 60.f;

    // Result-screen places (measured down from the top) and the last spread of each group.
    static const engine::Vec2 HumanResultPoint[kMosquitoCount];
    static const engine::Vec2 HumanResultMoveVec[kMosquitoCount];
    static const int TableForCB[kMosquitoCount];

    [[nodiscard]] static engine::Ptr<PlayLayer> create();
    PlayLayer();
    ~PlayLayer() override;
    const char* className() const override { return "PlayLayer"; }

    [[nodiscard]] bool init() override;
    // Starts (or restarts) a round.
    void initLocal();
    bool getGameParam(_tPlayLayerArg* arg);

    // BasePlayLayer
    bool IsFinishGame() override;
    void ResumeGame() override;
    bool IsPauseGame() override;
    void ReturnTitle() override;
    void RetryGame(float extraDelay) override;
    virtual void ReturnFromClear();
    virtual GameScene::GameSceneMode getMode();
    virtual RankingData::RankingKind getRankingKind();

    void setMode(GameScene::GameSceneMode mode) { m_mode = mode; }
    void loadData();
    void saveData();

    // The round's state machine (every 0.016 s) and the mosquito's phase machine (in RoundState::Play).
    void updateGame(float dt);
    void mosquitoAdmin(float dt);
    // Enters the round's total into the best-score table; returns its rank (0 = new best, 10 = none).
    int setScore();

    void ccTouchesBegan(const engine::TouchSet& touches, engine::Event* event) override;
    void ccTouchesMoved(const engine::TouchSet& touches, engine::Event* event) override;
    void ccTouchesEnded(const engine::TouchSet& touches, engine::Event* event) override;
    void ccTouchesCancelled(const engine::TouchSet& touches, engine::Event* event) override;

    // Outcome callbacks.
    void pressMosquitoCB();
    void nohitMosquitoBeforeCB();
    void nohitMosquitoCB();
    void missMosquitoCB();
    void soundCrashCB();
    // Result-screen callbacks.
    void soundPuchiCB();
    void soundSakuCB();
    void soundGreatCB();
    void soundCrash2CB();
    void scoreDisplayCB(engine::Node* node);
    void pressMosquitoResultCB(engine::Node* node, const void* data);
    void pressMosquitoResultGreatCB(engine::Node* node, const void* data);
    void ResultMissCB(engine::Node* node);
    void ResultNohitCB(engine::Node* node);

    // A start x outside -10 .. 330 enters from a side, else from the top.
    static bool IsSideEntry(float startX) { return startX > 330.f || startX < -10.f; }
    // Points of a hit `t` seconds after sucking began, and whether it is great.
    static int HitPoints(float t, bool* great);
    // Position of "result place i plus k": (x, 480 - (y + k + 50)).
    static engine::Vec2 ResultPlace(int i, float k);

    // ---- the touch rules: which touches the round answers in its present state ----
    // The mosquitoes are being played (the round has not reached its end).
    bool IsRoundInPlay() const { return m_roundState < RoundState::EndOfRound; }
    // The hit button judges a slap.
    bool IsJudgingSlaps() const { return m_roundState == RoundState::Play; }
    // A slap now hits: the mosquito sucks.
    bool IsSucking() const { return IsJudgingSlaps() && m_mosquitoPhase == MosquitoPhase::Suck; }
    // The result screen's title and retry buttons answer.
    bool IsAwaitingResultButtons() const { return m_roundState == RoundState::ResultIdle; }
    // A touch ends the wait of the first trophy pop-up for the score jingle.
    bool IsAwaitingJingle() const { return m_roundState == RoundState::TrophyJingleWait; }
    // The trophy pop-up's OK button answers.
    bool IsAwaitingTrophyOk() const { return m_roundState == RoundState::TrophyShown && m_stateTimer > kTrophyOkDelay; }

    // ---- read access (the scene, the headless runner, tests) ----
    RoundState getRoundState() const { return m_roundState; }
    float getStateTimer() const { return m_stateTimer; }
    int getMosquitoIndex() const { return m_mosquitoIndex; }
    MosquitoPhase getMosquitoPhase() const { return m_mosquitoPhase; }
    float getPhaseTimer() const { return m_phaseTimer; }
    float getPhaseDuration() const { return m_phaseDuration; }
    int getDecisionCount() const { return m_decisionCount; }
    float getStepSoundInterval() const { return m_stepSoundInterval; }
    float getExtraStartDelay() const { return m_extraStartDelay; }
    float getJingleLength() const { return m_jingleLength; }
    int getTotalScore() const { return m_totalScore; }
    int getResultRank() const { return m_resultRank; }
    int getTrophyId() const { return m_trophyId; }
    const _tMosquitoResult& getResult(int index) const { return m_results[index]; }
    const _tBasePlayLayerScore& getScoreBook() const { return m_score; }
    // Trophies awarded in this round, in award order.
    const std::vector<int>& getAwardedTrophies() const { return m_awardedThisRound; }

    // ---- the round log (replay/RoundLog.h) ----
    // From initLocal to the round's result the layer records what decides the round: the
    // generator's state at its first draw, every frame's time step after the frame that started
    // the round, and the presses and releases of the hit button. The log is finished in the
    // frame whose update reaches RoundState::EndOfRound, before the score book takes the round.
    using RoundLogSink = std::function<void(const roundlog::RoundLog& log)>;
    // Called with every finished log (pellora-sim --round-log); empty for none.
    static void SetRoundLogSink(RoundLogSink sink);
    static const RoundLogSink& GetRoundLogSink();
    // The log of the round that reached its result last; false while none has.
    bool hasRoundLog() const { return m_roundLogDone; }
    const roundlog::RoundLog& getRoundLog() const { return m_roundLog; }
    // What a press and a release of the hit button do while the round is in play, after the
    // touch has been found on the button (the replay calls these in place of touches).
    void pressHitButton();
    void releaseHitButton();
    // The wait before the first mosquito that RetryGame sets (the replay sets a log's).
    void setExtraStartDelay(float seconds) { m_extraStartDelay = seconds; }
    // The round's total: the sum of its eight points.
    int roundTotal() const;

private:
    // A waiting round state: the state timer grows by dt, and once it passes `seconds` the round goes to `next`.
    void waitThen(float dt, float seconds, RoundState next);
    engine::Sprite* spriteByTag(int tag) const;
    engine::Sprite* mosquito() const { return spriteByTag(kTagMosquito); }
    engine::Ptr<engine::Sprite> makeSprite(const char* frameName);
    void addSprite(const char* frameName, int tag, const engine::Vec2& pos, float scaleX, float scaleY, bool visible);
    static void showFrame(engine::Node* node, const char* frameName);
    // The next number of the game's generator in [0, 1); the first of a round is logged.
    float drawRandom();
    void recordFrame(float dt);
    void finishRoundLog();
    void loadPlaySheets();

    void spawnMosquito();
    void armMosquito();
    void outcomeHit();
    void outcomeHitAfter();
    void outcomeNoticed();
    void outcomeNoticedEscape();
    void outcomeSucked();
    void endOfRound();
    void buildResultScreen();
    void revealMosquito(int i);
    void showTotal();
    void askTrophy();
    void showTrophyPopup();
    void retry();
    void shake(float stepTime, const std::vector<engine::Vec2>& offsets);

    GameScene::GameSceneMode m_mode = 0;
    float m_dpiScale = 0.f;
    float m_dpiScaleX = 0.f;
    float m_dpiScaleY = 0.f;
    int m_resultRank = 0;
    int m_totalScore = 0;
    float m_stateTimer = 0.f;
    RoundState m_roundState = RoundState::Start;
    RoundState m_savedState = RoundState::Begin;
    engine::Ptr<engine::Action> m_walkAnimation;
    engine::Ptr<engine::Action> m_flyAnimation;
    engine::Ptr<engine::Action> m_suckAnimation;
    engine::Ptr<engine::Action> m_fakeLoopAnimation;
    engine::Ptr<engine::Action> m_fake0Animation;
    engine::Ptr<engine::Action> m_fake1Animation;
    engine::Ptr<engine::Action> m_fake2Animation;
    engine::Ptr<engine::Action> m_happyAnimation;
    engine::Ptr<engine::Animation> m_suckFrames;  // the suck animation's frames, for the result screen
    int m_mosquitoIndex = 0;
    _tBasePlayLayerScore m_score;
    _tMosquitoResult m_results[kMosquitoCount];
    int m_revealIndex = 0;
    int m_trophyId = -1;
    bool m_trophyJinglePending = false;
    int m_trophySoundId = -1;
    MosquitoPhase m_mosquitoPhase = MosquitoPhase::BeginIdle;
    float m_stepSoundTimer = 0.f;
    float m_stepSoundInterval = 0.f;
    float m_phaseTimer = 0.f;
    float m_phaseDuration = 0.f;
    float m_extraStartDelay = 0.f;
    float m_jingleLength = 0.f;
    int m_decisionCount = 0;
    std::vector<int> m_awardedThisRound;
    roundlog::RoundLog m_roundLog;
    bool m_recording = false;
    bool m_roundLogDone = false;
    // The frame in which initLocal ran (inside updateGame) is not part of the round.
    bool m_skipLogFrame = false;
    bool m_generatorLogged = false;
    // Touches pressed on the hit button and not yet released.
    std::vector<int> m_hitButtonTouches;
};
