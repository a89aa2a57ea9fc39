// PlayLayer: set-up, the round and mosquito state machines, judgement, scoring and the result screen.
#include "play/PlayLayer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/action/ActionInstant.h"
#include "engine/action/ActionInterval.h"
#include "engine/audio/SimpleAudioEngine.h"
#include "engine/resource/SpriteFrameCache.h"
#include "engine/resource/Texture2D.h"
#include "engine/resource/TextureCache.h"
#include "engine/scene/LabelBMFont.h"
#include "engine/scene/LabelTTF.h"
#include "engine/scene/ParticleSystem.h"
#include "engine/system/Log.h"
#include "platform/ApplicationConfig.h"
#include "platform/CommonGlobal.h"
#include "platform/InterstitialDispatcher.h"
#include "ranking/TesmoNetHelper.h"
#include "trophy/ArchiveData.h"

using engine::CallFunc;
using engine::CallFuncN;
using engine::DelayTime;
using engine::FadeIn;
using engine::FadeOut;
using engine::Hide;
using engine::MoveTo;
using engine::Node;
using engine::Place;
using engine::Ptr;
using engine::RepeatForever;
using engine::ScaleTo;
using engine::Sequence;
using engine::Show;
using engine::Sprite;
using engine::Vec2;

namespace {

const char* const kSheetCommon = "Image/common/common1@2x.plist";
const char* const kTexCommon = "Image/common/common1@2x.png";
const char* const kSheetGame1 = "Image/game/game1@2x.plist";
const char* const kTexGame1 = "Image/game/game1@2x.png";
const char* const kSheetGame2 = "Image/game/game2@2x.plist";
const char* const kTexGame2 = "Image/game/game2@2x.png";
const char* const kSheetGame3 = "Image/game/game3@2x.plist";
const char* const kTexGame3 = "Image/game/game3@2x.png";
const char* const kSheetResult = "Image/result/result1@2x.plist";
const char* const kTexResult = "Image/result/result1@2x.png";
const char* const kSheetTrophy = "Image/trophy/trophy1@2x.plist";
const char* const kTexTrophy = "Image/trophy/trophy1@2x.png";

const char* const kBgm = "Sound/bgm.mp3";
const char* const kSndClear = "Sound/clear.mp3";
const char* const kSndScore2 = "Sound/score2.wav";
const char* const kSndScore = "Sound/score.wav";
const char* const kSndScore0 = "Sound/score0.wav";
const char* const kSndGreat = "Sound/great.wav";
const char* const kSndCrash = "Sound/crash.wav";
const char* const kSndWalk = "Sound/walk.wav";
const char* const kSndStart = "Sound/start.mp3";
const char* const kSndFly = "Sound/mos_fly.wav";
const char* const kSndNotice = "Sound/notice.wav";
const char* const kSndPress = "Sound/press.wav";
const char* const kSndPress2 = "Sound/press2.wav";
const char* const kSndArchive = "Sound/archive.mp3";
const char* const kSndDecide = "Sound/decide.wav";

const engine::Color3B kButtonActive(255, 255, 255);
const engine::Color3B kButtonIdle(120, 120, 120);

engine::SimpleAudioEngine* audio() { return engine::SimpleAudioEngine::getInstance(); }

Ptr<engine::Action> repeatFrames(const Ptr<engine::Animation>& frames)
{
    if (!frames) return nullptr;
    return RepeatForever::create(engine::Animate::create(frames));
}

Ptr<engine::Action> loopAnimation(const char* pattern, int count, float delay)
{
    return repeatFrames(engine::Animation::createWithPattern(pattern, count, delay));
}

Ptr<engine::Action> onceAnimation(const char* pattern, int count, float delay)
{
    Ptr<engine::Animation> frames = engine::Animation::createWithPattern(pattern, count, delay);
    if (!frames) return nullptr;
    return engine::Animate::create(frames);
}

void runIf(Node* node, const Ptr<engine::Action>& action)
{
    if (node && action) node->runAction(action);
}

} // namespace

const Vec2 PlayLayer::HumanResultPoint[kMosquitoCount] = {
    {52, 40}, {162, 40}, {272, 40}, {102, 185}, {222, 185}, {52, 330}, {162, 330}, {272, 330},
};

const Vec2 PlayLayer::HumanResultMoveVec[kMosquitoCount] = {
    {-5, 0}, {0, 0}, {5, 0}, {-55, -43}, {55, -43}, {-5, -73}, {0, -73}, {5, -73},
};

const int PlayLayer::TableForCB[kMosquitoCount] = {0, 1, 2, 3, 4, 5, 6, 7};

// ---------------------------------------------------------------------------------------------
// creation

Ptr<PlayLayer> PlayLayer::create()
{
    Ptr<PlayLayer> layer(new PlayLayer());
    if (!layer->init()) return nullptr;
    return layer;
}

PlayLayer::PlayLayer() = default;

PlayLayer::~PlayLayer()
{
    removeAllChildrenWithCleanup(true);
    engine::SpriteFrameCache* frames = engine::SpriteFrameCache::getInstance();
    engine::TextureCache* textures = engine::TextureCache::getInstance();
    for (const char* sheet : {kSheetGame1, kSheetGame2, kSheetGame3, kSheetResult, kSheetTrophy})
        frames->removeSpriteFramesFromFile(sheet);
    for (const char* tex : {kTexGame1, kTexGame2, kTexGame3, kTexResult, kTexTrophy})
        textures->removeTextureForKey(tex);
    // The retained animations are released with their Ptr members.
}

bool PlayLayer::init()
{
    if (!initWithColor(engine::Color4B(255, 255, 255, 255))) return false;

    ApplicationConfig* config = ApplicationConfig::getInstance();
    m_dpiScale = config->GetDpiScale();
    m_dpiScaleX = config->GetDpiScaleX();
    m_dpiScaleY = config->GetDpiScaleY();

    schedule(&PlayLayer::updateGame, 0.016f);
    setTouchEnabled(true);

    engine::SpriteFrameCache* frames = engine::SpriteFrameCache::getInstance();
    frames->addSpriteFramesWithFile(kSheetCommon, kTexCommon);
    frames->addSpriteFramesWithFile(kSheetGame1, kTexGame1);
    engine::Texture2D::setDefaultAlphaPixelFormat(engine::PixelFormat::RGBA8888);
    frames->addSpriteFramesWithFile(kSheetGame2, kTexGame2);
    // NOTE: the default stays RGBA4444 afterwards; later screens rely on it.
    engine::Texture2D::setDefaultAlphaPixelFormat(engine::PixelFormat::RGBA4444);
    frames->addSpriteFramesWithFile(kSheetGame3, kTexGame3);
    frames->addSpriteFramesWithFile(kSheetResult, kTexResult);

    m_roundState = RoundState::Start;

    audio()->preloadBackgroundMusic(kBgm);
    if (!audio()->isBackgroundMusicPlaying()) audio()->playBackgroundMusic(kBgm, true);
    for (const char* effect : {kSndClear, kSndScore2, kSndScore, kSndScore0, kSndGreat, kSndCrash, kSndWalk,
                               kSndStart, kSndFly, kSndNotice, kSndPress, kSndPress2, kSndArchive})
        audio()->preloadEffect(effect);

    m_walkAnimation = loopAnimation("game_mosquito_walk_%d.png", 4, 0.06f);
    m_flyAnimation = loopAnimation("game_mosquito_fly_%d.png", 4, 0.1f);
    m_suckFrames = engine::Animation::createWithPattern("game_mosquito_suck_%d.png", 4, 0.03f);
    m_suckAnimation = repeatFrames(m_suckFrames);
    m_fakeLoopAnimation = loopAnimation("game_mosquito_fake_%d.png", 4, 0.03f);
    m_fake0Animation = onceAnimation("game_mosquito_fake_0_%d.png", 4, 0.1f);
    m_fake1Animation = onceAnimation("game_mosquito_fake_1_%d.png", 4, 0.2f);
    m_fake2Animation = onceAnimation("game_mosquito_fake_2_%d.png", 6, 0.1f);
    m_happyAnimation = loopAnimation("game_mosquito_happy_%d.png", 4, 0.1f);
    return true;
}

void PlayLayer::initLocal()
{
    InterstitialDispatcher* ads = InterstitialDispatcher::getInstance();
    if (!ads->IsLoaded() && !ads->IsLoading()) ads->Load();

    _tPlayLayerArg arg;
    getGameParam(&arg);

    loadData();

    m_mosquitoIndex = 0;
    m_roundState = RoundState::Begin;
    m_savedState = RoundState::Begin;
    m_resultRank = 0;
    m_extraStartDelay = 0.f;
    m_trophySoundId = -1;
    for (_tMosquitoResult& r : m_results) r = _tMosquitoResult();
    m_awardedThisRound.clear();

    const float s = m_dpiScale;
    addSprite("bg_game_arm.png", kTagArm, Vec2(160, 140), s, s, true);
    addSprite("bg_game_hit_fist.png", kTagFist, Vec2(120, 620), s, s, false);
    addSprite("bg_game_arm_after_point_0.png", kTagSlapMark, Vec2(160, 140), s, s, false);
    for (int i = 0; i < kMosquitoCount; ++i) {
        addSprite("bg_game_arm_after_point_1.png", kTagSwellingFirst + i, Vec2(160, 167), s, s, false);
        getChildByTag(kTagSwellingFirst + i)->setOpacity(0);
    }
    addSprite("bg_game_hit_hand.png", kTagHand, Vec2(160, 730), s, s, false);
    addSprite("bg_game_effect_0.png", kTagFlash, Vec2(160, 240), 1.25f * s, 1.25f * s, false);
    getChildByTag(kTagFlash)->setOpacity(0);
    addSprite("game_effect_1.png", kTagGreatWord, Vec2(160, 335), 0, 0, false);
    addSprite("game_effect_0.png", kTagHitWord, Vec2(160, 280), 0, 0, false);
    addSprite("game_effect_3.png", kTagNoticeWord, Vec2(160, 280), 0, 0, false);
    addSprite("btn_game_hit.png", kTagHitButton, Vec2(160, 38), s, s, true);
    addSprite("game_mosquito_die_0.png", kTagGhost, Vec2(160, 195), s, s, false);
    getChildByTag(kTagGhost)->setOpacity(0);
    addSprite("game_mosquito_stomach.png", kTagBelly, Vec2(160, 170), 0, 0, false);
    addSprite("bg_gray.png", kTagTrophyDimmer, Vec2(160, 240), 7 * s, 10 * s, false);
    addSprite("bg_treasure_get.png", kTagTrophyPanel, Vec2(160, 232), 1.25f * s, 1.25f * s, false);
    addSprite("btn_ok.png", kTagTrophyOk, Vec2(160, 130), s, s, false);

    Ptr<engine::LabelTTF> name = engine::LabelTTF::create("", "Arial-BoldMT", 19);
    name->setPosition(160, 198);
    name->setScale(s);
    name->setColor(engine::Color3B(0, 0, 0));
    name->setVisible(false);
    addChild(name, kTagTrophyName, kTagTrophyName);
    Ptr<engine::LabelTTF> text = engine::LabelTTF::create("", "Arial-BoldMT", 15);
    text->setPosition(160, 175);
    text->setScale(s);
    text->setColor(engine::Color3B(100, 100, 255));
    text->setVisible(false);
    addChild(text, kTagTrophyText, kTagTrophyText);
}

bool PlayLayer::getGameParam(_tPlayLayerArg* arg)
{
    (void)arg;
    return true;
}

// ---------------------------------------------------------------------------------------------
// small helpers

float PlayLayer::drawRandom()
{
    return static_cast<float>(static_cast<double>(lrand48()) / 2147483648.0);
}

Sprite* PlayLayer::spriteByTag(int tag) const
{
    return dynamic_cast<Sprite*>(getChildByTag(tag));
}

Ptr<Sprite> PlayLayer::makeSprite(const char* frameName)
{
    Ptr<Sprite> sprite = Sprite::createWithSpriteFrameName(frameName);
    // NOTE: a missing frame was logged by the cache; an empty sprite keeps the tag in place so
    // the round still runs.
    if (!sprite) sprite = Sprite::create();
    return sprite;
}

void PlayLayer::addSprite(const char* frameName, int tag, const Vec2& pos, float scaleX, float scaleY, bool visible)
{
    Ptr<Sprite> sprite = makeSprite(frameName);
    sprite->setPosition(pos);
    sprite->setScale(scaleX, scaleY);
    sprite->setVisible(visible);
    addChild(sprite, tag, tag);
}

void PlayLayer::showFrame(Node* node, const char* frameName)
{
    Sprite* sprite = dynamic_cast<Sprite*>(node);
    if (!sprite) return;
    engine::Ptr<engine::SpriteFrame> frame = engine::SpriteFrameCache::getInstance()->spriteFrameByName(frameName);
    if (frame) sprite->setDisplayFrame(frame);
}

void PlayLayer::loadPlaySheets()
{
    engine::SpriteFrameCache* frames = engine::SpriteFrameCache::getInstance();
    frames->addSpriteFramesWithFile(kSheetCommon, kTexCommon);
    frames->addSpriteFramesWithFile(kSheetGame1, kTexGame1);
    frames->addSpriteFramesWithFile(kSheetGame2, kTexGame2);
    frames->addSpriteFramesWithFile(kSheetGame3, kTexGame3);
}

Vec2 PlayLayer::ResultPlace(int i, float k)
{
    const Vec2& p = HumanResultPoint[i];
    return Vec2(p.x, 480.f - (p.y + k + 50.f));
}

int PlayLayer::HitPoints(float t, bool* great)
{
    // NOTE: compared in float, so that a timer of exactly 0.39f is no longer great.
    static const struct {
        float below;
        int points;
    } kGreat[] = {
        {0.25f, 1000}, {0.26f, 999}, {0.27f, 998}, {0.28f, 997}, {0.29f, 996}, {0.30f, 995}, {0.31f, 994},
        {0.32f, 993}, {0.33f, 992}, {0.34f, 991}, {0.35f, 990}, {0.36f, 970}, {0.37f, 950},
    };
    if (t < 0.39f) {
        if (great) *great = true;
        for (const auto& row : kGreat)
            if (t < row.below) return row.points;
        return 900;
    }
    if (great) *great = false;
    return static_cast<int>((0.9f - t) * 81.f);
}

// ---------------------------------------------------------------------------------------------
// BasePlayLayer operations

GameScene::GameSceneMode PlayLayer::getMode() { return 0; }
RankingData::RankingKind PlayLayer::getRankingKind() { return 0; }

void PlayLayer::loadData() { BasePlayLayer::LoadScoreData(getMode(), m_score); }
void PlayLayer::saveData() { BasePlayLayer::SaveScoreData(getMode(), m_score); }

bool PlayLayer::IsFinishGame() { return m_roundState > RoundState::Leaving; }
bool PlayLayer::IsPauseGame() { return m_roundState == RoundState::Paused; }

void PlayLayer::ResumeGame()
{
    audio()->resumeAllEffects();
    m_roundState = m_savedState;
    resumeSchedulerAndActions();
}

void PlayLayer::ReturnTitle()
{
    audio()->stopBackgroundMusic();
    audio()->stopAllEffects();
    resumeSchedulerAndActions();
    m_roundState = RoundState::Leaving;
}

void PlayLayer::ReturnFromClear()
{
    resumeSchedulerAndActions();
    m_roundState = RoundState::EndOfRound;
}

void PlayLayer::RetryGame(float extraDelay)
{
    pauseSchedulerAndActions();
    removeAllChildrenWithCleanup(true);
    setPosition(0, 0);
    audio()->stopAllEffects();
    engine::SpriteFrameCache::getInstance()->removeSpriteFramesFromFile(kSheetTrophy);
    engine::TextureCache::getInstance()->removeTextureForKey(kTexTrophy);
    loadPlaySheets();
    initLocal();
    resumeSchedulerAndActions();
    m_extraStartDelay = extraDelay;
}

// ---------------------------------------------------------------------------------------------
// the round

void PlayLayer::waitThen(float dt, float seconds, RoundState next)
{
    m_stateTimer += dt;
    if (m_stateTimer > seconds) m_roundState = next;
}

void PlayLayer::updateGame(float dt)
{
    switch (m_roundState) {
    case RoundState::Start:
        initLocal();
        return;
    case RoundState::Begin:
        m_stateTimer = 0.f;
        m_roundState = RoundState::OpeningWait;
        [[fallthrough]];
    case RoundState::OpeningWait:
        waitThen(dt, 0.5f, RoundState::FirstMosquito);
        return;
    case RoundState::FirstMosquito:
        m_stateTimer = 0.f;
        m_roundState = RoundState::FirstMosquitoWait;
        [[fallthrough]];
    case RoundState::FirstMosquitoWait:
        waitThen(dt, m_extraStartDelay + 0.5f, RoundState::Spawn);
        return;
    case RoundState::Spawn:
        spawnMosquito();
        [[fallthrough]];
    case RoundState::FlyIn:
        waitThen(dt, 0.3f, RoundState::Arm);
        return;
    case RoundState::Arm:
        armMosquito();
        [[fallthrough]];
    case RoundState::Play:
        mosquitoAdmin(dt);
        return;

    // hit
    case RoundState::Hit:
        outcomeHit();
        return;
    case RoundState::HitWait:
        waitThen(dt, 1.15f, RoundState::HitAfter);
        return;
    case RoundState::HitAfter:
        outcomeHitAfter();
        return;
    case RoundState::HitAfterWait:
        waitThen(dt, 1.0f, RoundState::NextMosquito);
        return;

    // sucked its fill
    case RoundState::Sucked:
        outcomeSucked();
        return;

    // noticed
    case RoundState::Noticed:
        outcomeNoticed();
        return;
    case RoundState::NoticedWait:
        waitThen(dt, 0.2f, RoundState::NoticedEscape);
        return;
    case RoundState::NoticedEscape:
        outcomeNoticedEscape();
        return;
    case RoundState::NoticedEscapeWait:
        waitThen(dt, 2.0f, RoundState::NextMosquito);
        return;

    // next mosquito
    case RoundState::NextMosquito:
        m_stateTimer = 0.f;
        m_roundState = RoundState::CountMosquito;
        [[fallthrough]];
    case RoundState::CountMosquito:
        m_mosquitoIndex += 1;
        m_roundState = m_mosquitoIndex >= kMosquitoCount ? RoundState::EndOfRound : RoundState::Spawn;
        return;

    // result screen
    case RoundState::EndOfRound:
        endOfRound();
        return;
    case RoundState::ResultWait:
        waitThen(dt, 0.3f, RoundState::BuildResult);
        return;
    case RoundState::BuildResult:
        buildResultScreen();
        m_roundState = RoundState::ResultFlyIn;
        return;
    case RoundState::ResultFlyIn: {
        Node* first = getChildByTag(kTagResultMosquito);
        if (!first || !first->isRunningActionWithTag(kActionTagResultFlyIn)) m_roundState = RoundState::ResultLanded;
        return;
    }
    case RoundState::ResultLanded:
        m_stateTimer = 0.f;
        m_roundState = RoundState::ResultPause;
        return;
    case RoundState::ResultPause:
        waitThen(dt, 0.5f, RoundState::RevealStart);
        return;
    case RoundState::RevealStart:
        m_stateTimer = 0.6f;
        m_revealIndex = 0;
        m_roundState = RoundState::Reveal;
        return;
    case RoundState::Reveal:
        m_stateTimer += dt;
        if (m_revealIndex < kMosquitoCount) {
            if (m_stateTimer > 0.5f) {
                revealMosquito(m_revealIndex);
                m_stateTimer = 0.f;
                m_revealIndex += 1;
            }
        } else if (m_stateTimer > 0.8f) {
            m_roundState = RoundState::Total;
        }
        return;
    case RoundState::Total:
        showTotal();
        m_stateTimer = 0.f;
        m_roundState = RoundState::TotalWait;
        return;
    case RoundState::TotalWait:
        m_stateTimer += dt;
        if (m_stateTimer > 1.0f) {
            m_trophyJinglePending = true;
            m_roundState = RoundState::AskTrophy;
        }
        return;
    case RoundState::TrophiesDone: {
        m_roundState = RoundState::ResultIdle;
        Node* panel = getChildByTag(kTagTrophyPanel);
        if (panel && panel->isVisible()) {
            for (int tag : {kTagTrophyPanel, kTagTrophyDimmer, kTagTrophyOk, kTagTrophyPicture, kTagTrophyName,
                            kTagTrophyText})
                runIf(getChildByTag(tag), FadeOut::create(0.3f));
            m_stateTimer = -0.5f;
        } else {
            m_stateTimer = 0.f;
        }
        return;
    }
    case RoundState::ResultIdle:
        m_stateTimer += dt;
        return;
    case RoundState::AskTrophy:
        askTrophy();
        return;
    case RoundState::TrophyFound:
        m_stateTimer = 0.f;
        m_roundState = RoundState::TrophyJingleWait;
        return;
    case RoundState::TrophyJingleWait:
        m_stateTimer += dt;
        if (m_stateTimer > m_jingleLength || !m_trophyJinglePending) {
            if (m_trophyJinglePending) {
                audio()->pauseBackgroundMusic();
                engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(kSheetTrophy, kTexTrophy);
                m_trophyJinglePending = false;
            }
            m_roundState = RoundState::TrophyShow;
        }
        return;
    case RoundState::TrophyShow:
        showTrophyPopup();
        m_stateTimer = 0.f;
        m_roundState = RoundState::TrophyShown;
        return;
    case RoundState::TrophyShown:
        m_stateTimer += dt;
        return;

    // retry
    case RoundState::RetryPressed:
        m_roundState = RoundState::Retry;
        return;
    case RoundState::Retry:
        retry();
        return;
    case RoundState::AdvertShow:
        audio()->pauseBackgroundMusic();
        m_stateTimer = 0.f;
        m_roundState = RoundState::AdvertWait;
        InterstitialDispatcher::getInstance()->Display();
        return;
    case RoundState::AdvertWait: {
        m_stateTimer += dt;
        const bool closed = InterstitialDispatcher::getInstance()->IsClose();
        // NOTE: an advert that never reports its close would hold the round here for good.
        if (!closed && m_stateTimer < kAdvertCloseTimeout) return;
        if (!closed) engine::log("interstitial did not close within %.0f s, retrying", kAdvertCloseTimeout);
        RetryGame(1.0f);
        audio()->playEffect(kSndDecide);
        audio()->resumeBackgroundMusic();
        return;
    }

    // back to the title
    case RoundState::TitlePressed:
        m_roundState = RoundState::TitleLeave;
        [[fallthrough]];
    case RoundState::TitleLeave:
        m_roundState = RoundState::Leaving;
        return;
    case RoundState::Leaving:
        m_roundState = RoundState::Finished;
        return;
    default:
        return;
    }
}

void PlayLayer::spawnMosquito()
{
    m_stateTimer = 0.f;
    m_roundState = RoundState::FlyIn;
    if (getChildByTag(kTagMosquito)) removeChildByTag(kTagMosquito, true);

    const float s = m_dpiScale;
    const float x0 = drawRandom() * 500.f - 90.f;
    float startY = 480.f;
    if (IsSideEntry(x0)) {
        const float h = drawRandom() * 100.f + 30.f + 50.f;
        startY = 480.f - (h + 50.f);
    }
    const float x1 = drawRandom() * 280.f + 20.f;

    Ptr<Sprite> m = makeSprite("game_mosquito_fly_0.png");
    m->setPosition(x0, startY);
    m->setScale(s);
    if (x1 < x0) m->setScaleX(-s);
    addChild(m, kTagMosquito, kTagMosquito);
    runIf(m, m_flyAnimation);
    m->runAction(MoveTo::create(0.2f, Vec2(x1, 170)));
    audio()->playEffect(kSndFly);
}

void PlayLayer::armMosquito()
{
    if (Node* button = getChildByTag(kTagHitButton)) button->setColor(kButtonActive);
    m_roundState = RoundState::Play;
    m_stateTimer = 0.f;
    m_mosquitoPhase = MosquitoPhase::BeginIdle;
    m_phaseTimer = 0.f;
    m_phaseDuration = 0.f;
    m_decisionCount = 0;
}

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
        m_phaseDuration = drawRandom() * 0.8f + 1.0f;
        const float target = drawRandom() * 280.f + 20.f;
        m->setScaleX(m->getPositionX() > target ? -s : s);
        m->stopAllActions();
        runIf(m, m_walkAnimation);
        m->runAction(MoveTo::create(m_phaseDuration, Vec2(target, 170)));
        const float d = std::fabs(target - m->getPositionX());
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
        m_phaseDuration = kSuckTime[m_mosquitoIndex < kMosquitoCount ? m_mosquitoIndex : kMosquitoCount - 1];
        m->stopAllActions();
        runIf(m, m_suckAnimation);
        if (Node* belly = getChildByTag(kTagBelly)) {
            belly->setVisible(true);
            belly->setPositionX(m->getPositionX());
        }
        [[fallthrough]];
    }
    case MosquitoPhase::Suck: {
        m_phaseTimer += dt;
        if (m_phaseDuration <= m_phaseTimer) m_roundState = RoundState::Sucked;
        const float q = m_phaseTimer / m_phaseDuration;
        if (Node* belly = getChildByTag(kTagBelly)) {
            belly->setScaleX(m->getScaleX() * s * q);
            belly->setScaleY(s * q);
        }
        return;
    }

    case MosquitoPhase::Decide: {
        m_phaseTimer = 0.f;
        const int d = static_cast<int>(drawRandom() * 10000.f);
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
        m_decisionCount += 1;
        return;
    }
    default:
        return;
    }
}

// ---------------------------------------------------------------------------------------------
// touches

void PlayLayer::ccTouchesBegan(const engine::TouchSet& touches, engine::Event* event)
{
    (void)event;
    if (IsPauseGame()) return;

    if (IsAwaitingResultButtons()) {
        Node* title = getChildByTag(kTagTitleButton);
        Node* retryButton = getChildByTag(kTagRetryButton);
        for (engine::Touch* touch : touches) {
            const Vec2 p = touch->getLocation();
            if (title && title->boundingBox().containsPoint(p)) {
                m_roundState = RoundState::TitlePressed;
                audio()->playEffect(kSndDecide);
            } else if (retryButton && retryButton->boundingBox().containsPoint(p)) {
                m_roundState = RoundState::RetryPressed;
            }
        }
    }
    if (IsAwaitingJingle()) m_stateTimer = 10.f;
    if (IsAwaitingTrophyOk()) {
        Node* ok = getChildByTag(kTagTrophyOk);
        for (engine::Touch* touch : touches)
            if (ok && ok->boundingBox().containsPoint(touch->getLocation())) m_roundState = RoundState::AskTrophy;
    }
    if (!IsJudgingSlaps()) return;

    engine::Touch* first = touches.anyObject();
    Node* button = getChildByTag(kTagHitButton);
    if (!first || !button || !button->boundingBox().containsPoint(first->getLocation())) return;

    if (IsSucking()) {
        m_roundState = RoundState::Hit;
        const float t = m_phaseTimer;
        bool great = false;
        const int points = HitPoints(t, &great);
        _tMosquitoResult& result = m_results[m_mosquitoIndex];
        if (great) {
            m_score.cleanKillCount += 1;
            result.great = true;
        }
        result.points = points;
    } else {
        m_roundState = RoundState::Noticed;
    }
}

void PlayLayer::ccTouchesMoved(const engine::TouchSet& touches, engine::Event* event)
{
    (void)touches;
    (void)event;
}

void PlayLayer::ccTouchesEnded(const engine::TouchSet& touches, engine::Event* event)
{
    (void)touches;
    (void)event;
}

void PlayLayer::ccTouchesCancelled(const engine::TouchSet& touches, engine::Event* event)
{
    (void)touches;
    (void)event;
}

// ---------------------------------------------------------------------------------------------
// outcomes

void PlayLayer::outcomeHit()
{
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
    m->runAction(Sequence::create(DelayTime::create(0.6f), FadeOut::create(0.3f)));
    const float x = m->getPositionX();
    const float sx = m->getScaleX();

    if (m_results[m_mosquitoIndex].great) {
        if (Node* ghost = getChildByTag(kTagGhost)) {
            ghost->setPosition(x, 195);
            ghost->setOpacity(0);
            ghost->setVisible(true);
            ghost->setScaleX(sx);
            ghost->runAction(Sequence::create(FadeIn::create(0.1f), DelayTime::create(0.5f), FadeOut::create(0.3f)));
            ghost->runAction(MoveTo::create(1.0f, Vec2(x, 310)));
        }
    } else if (Node* swelling = getChildByTag(kTagSwellingFirst + m_mosquitoIndex)) {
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
    m_results[m_mosquitoIndex].noticed = true;
    m_roundState = RoundState::NoticedWait;
    m_stateTimer = 0.f;
    Sprite* m = mosquito();
    if (m) {
        m->stopAllActions();
        showFrame(m, "game_mosquito_notice.png");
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
        hand->runAction(Sequence::create(CallFunc::create([this] { nohitMosquitoBeforeCB(); }),
                                         MoveTo::create(0.05f, Vec2(x, 130)), DelayTime::create(0.7f),
                                         CallFunc::create([this] { nohitMosquitoCB(); }),
                                         MoveTo::create(0.07f, Vec2(-200, 230)), Hide::create(),
                                         Place::create(Vec2(160, 730))));
    }

    const float exitX = drawRandom() * 500.f - 90.f;
    float h = -50.f;
    if (exitX > 340.f || exitX < -20.f) h = drawRandom() * 100.f + 30.f + 50.f;
    const Vec2 exitPoint(exitX, 480.f - h);
    const float dx = drawRandom() * 140.f - 70.f;
    const float firstFacing = dx > 0.f ? -s : s;
    const float secondFacing = mx > exitX ? -s : s;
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
        for (int k = 0; k < 5; ++k) {
            add(MoveTo::create(0.03f, Vec2(42, 248)));
            add(MoveTo::create(0.03f, Vec2(38, 251)));
            add(MoveTo::create(0.03f, Vec2(40, 249)));
        }
        add(DelayTime::create(0.4f));
        add(engine::Spawn::create(engine::RotateTo::create(0.05f, 20), MoveTo::create(0.07f, Vec2(70, -170))));
        add(CallFunc::create([this] { soundCrashCB(); }));
        add(DelayTime::create(1.2f));
        add(CallFunc::create([this] { missMosquitoCB(); }));
        fist->runAction(Sequence::createWithList(steps));
    }
}

// ---------------------------------------------------------------------------------------------
// outcome callbacks

void PlayLayer::pressMosquitoCB()
{
    if (Sprite* m = mosquito()) {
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
    const Vec2 origin = getPosition();
    std::vector<Ptr<engine::FiniteTimeAction>> steps;
    for (const Vec2& o : offsets) steps.push_back(MoveTo::create(stepTime, Vec2(origin.x + o.x, origin.y + o.y)));
    steps.push_back(MoveTo::create(stepTime, origin));
    runAction(Sequence::createWithList(steps));
}

void PlayLayer::soundCrashCB()
{
    audio()->playEffect(kSndCrash);
    shake(0.1f, {{5, 5}, {-5, 0}, {-5, -5}, {-1, 1}, {5, 5}, {-5, 0}, {-5, -5}});
}

// ---------------------------------------------------------------------------------------------
// end of round and scoring

void PlayLayer::endOfRound()
{
    m_stateTimer = 0.f;
    m_resultRank = setScore();
    m_score.playCount += 1;
    saveData();
    m_roundState = RoundState::ResultWait;
}

namespace {
// An entry of the best-score table as qsort moves it: the score and where the entry came from.
struct ScoreSlot {
    int score;
    int index;
};

// Highest score first; ties keep no particular order.
int comp(const void* a, const void* b)
{
    const int sa = static_cast<const ScoreSlot*>(a)->score;
    const int sb = static_cast<const ScoreSlot*>(b)->score;
    if (sa > sb) return -1;
    if (sa < sb) return 1;
    return 0;
}
} // namespace

int PlayLayer::setScore()
{
    m_totalScore = 0;
    for (const _tMosquitoResult& r : m_results) m_totalScore += r.points;

    _tBasePlayLayerScoreGame& last = m_score.game[kScoreEntries - 1];
    last.score = m_totalScore;
    last.check = m_score.uuid.empty() ? std::string()
                                      : TesmoNetHelper::MakeSignature(m_totalScore, m_score.uuid, m_score.password);

    // WARNING: qsort moves its elements bytewise, which std::string does not survive; the
    // table is sorted as plain (score, index) slots and then rebuilt in that order.
    ScoreSlot slots[kScoreEntries];
    for (int i = 0; i < kScoreEntries; ++i) slots[i] = ScoreSlot{m_score.game[i].score, i};
    std::qsort(slots, kScoreEntries, sizeof(ScoreSlot), comp);
    _tBasePlayLayerScoreGame sorted[kScoreEntries];
    for (int i = 0; i < kScoreEntries; ++i) sorted[i] = std::move(m_score.game[slots[i].index]);
    for (int i = 0; i < kScoreEntries; ++i) m_score.game[i] = std::move(sorted[i]);

    int rank = 10;
    for (int i = 0; i < 10; ++i) {
        if (m_score.game[i].score == m_totalScore) {
            rank = i;
            break;
        }
    }

    if (rank == 0) {
        RankingData::_tRankingSave record;
        RankingData::getInstance()->LoadData(getRankingKind(), record);
        record.unsent = 1;
        RankingData::getInstance()->SaveData(getRankingKind(), record);
    }
    return rank;
}

// ---------------------------------------------------------------------------------------------
// result screen

void PlayLayer::buildResultScreen()
{
    const float s = m_dpiScale;
    for (int tag : {kTagScoreTitle0, kTagScoreTitle1}) {
        addSprite(tag == kTagScoreTitle0 ? "bg_score_title_0.png" : "bg_score_title_1.png", tag, Vec2(160, 330), s,
                  s, false);
        getChildByTag(tag)->setOpacity(0);
    }
    addSprite("btn_title.png", kTagTitleButton, Vec2(134, 230), s, s, false);
    getChildByTag(kTagTitleButton)->setOpacity(0);
    addSprite("btn_retry.png", kTagRetryButton, Vec2(186, 230), s, s, false);
    getChildByTag(kTagRetryButton)->setOpacity(0);
    Ptr<Node> total = engine::LabelBMFont::create("0", "Image/font/score.fnt");
    if (!total) total = Node::create();
    total->setPosition(160, 287);
    total->setScale(s);
    total->setColor(engine::Color3B(0, 0, 0));
    total->setOpacity(0);
    total->setVisible(false);
    addChild(total, kTagTotalLabel, kTagTotalLabel);

    if (Node* arm = getChildByTag(kTagArm))
        arm->runAction(Sequence::create(MoveTo::create(0.2f, Vec2(160, -290)), Hide::create()));
    for (int i = 0; i < kMosquitoCount; ++i) {
        if (Node* swelling = getChildByTag(kTagSwellingFirst + i))
            swelling->runAction(
                Sequence::create(MoveTo::create(0.2f, Vec2(swelling->getPositionX(), -290)), Hide::create()));
    }
    if (Node* button = getChildByTag(kTagHitButton))
        button->runAction(Sequence::create(MoveTo::create(0.2f, Vec2(160, -392)), Hide::create()));

    for (int i = 0; i < kMosquitoCount; ++i) {
        const Vec2& p = HumanResultPoint[i];
        const Vec2 above(p.x, 480.f - (p.y - 480.f + 50.f));

        addSprite(m_results[i].sucked ? "bg_result_hit_fist.png" : "bg_result_hit_hand.png", kTagResultHand + i,
                  above, 1.7f * s, 1.7f * s, true);

        addSprite("game_mosquito_walk_0.png", kTagResultMosquito + i, above, 1.3f * s, 1.3f * s, true);
        Ptr<engine::Action> flyIn = MoveTo::create(0.2f, ResultPlace(i, -12.f));
        flyIn->setTag(kActionTagResultFlyIn);
        getChildByTag(kTagResultMosquito + i)->runAction(flyIn);

        addSprite("game_mosquito_die_0.png", kTagResultGhost + i, ResultPlace(i, 10.f), 1.3f * s, 1.3f * s, false);
        getChildByTag(kTagResultGhost + i)->setOpacity(0);

        addSprite("bg_result_score.png", kTagResultPlate + i, Vec2(p.x - 2.f, ResultPlace(i, 25.f).y), 1.25f * s,
                  1.25f * s, false);

        char text[16];
        std::snprintf(text, sizeof text, "%d", m_results[i].points);
        Ptr<Node> label = engine::LabelBMFont::create(text, "Image/font/score.fnt");
        if (!label) label = Node::create();
        label->setPosition(p.x - 2.f, ResultPlace(i, 26.f).y);
        label->setScale(s * 0.216f * 1.3f);
        label->setColor(engine::Color3B(0, 0, 0));
        label->setVisible(false);
        addChild(label, kTagResultPoints + i, kTagResultPoints + i);
    }
}

void PlayLayer::revealMosquito(int i)
{
    Node* hand = getChildByTag(kTagResultHand + i);
    Node* m = getChildByTag(kTagResultMosquito + i);
    if (!hand || !m) return;
    const _tMosquitoResult& r = m_results[i];
    const Vec2 place = ResultPlace(i, 0.f);
    auto scoreDisplay = [this](Node* n) { scoreDisplayCB(n); };
    hand->setVisible(true);

    if (r.noticed) {
        hand->runAction(Sequence::create(MoveTo::create(0.2f, place), CallFunc::create([this] { soundPuchiCB(); }),
                                         CallFuncN::create(scoreDisplay), FadeOut::create(0.3f)));
        const Vec2 at = m->getPosition();
        m->runAction(Sequence::create(MoveTo::create(0.2f, Vec2(at.x + 50.f, at.y)), DelayTime::create(0.2f),
                                      MoveTo::create(0.2f, at),
                                      CallFuncN::create([this](Node* n) { ResultNohitCB(n); })));
    } else if (r.sucked) {
        const Vec2& p = HumanResultPoint[i];
        hand->runAction(Sequence::create(MoveTo::create(0.2f, Vec2(p.x, 480.f - (p.y + 480.f + 50.f))),
                                         CallFunc::create([this] { soundCrash2CB(); }),
                                         CallFuncN::create(scoreDisplay), Hide::create()));
        // NOTE: a fresh action over the shared frames: several result mosquitoes may suck at once.
        runIf(m, repeatFrames(m_suckFrames));
        m->runAction(Sequence::create(DelayTime::create(0.4f), CallFuncN::create([this](Node* n) { ResultMissCB(n); })));
    } else {
        const void* data = &TableForCB[i];
        Ptr<engine::FiniteTimeAction> sound =
            r.great ? CallFunc::create([this] { soundGreatCB(); }) : CallFunc::create([this] { soundSakuCB(); });
        Ptr<engine::FiniteTimeAction> press =
            r.great ? CallFuncN::create([this, data](Node* n) { pressMosquitoResultGreatCB(n, data); })
                    : CallFuncN::create([this, data](Node* n) { pressMosquitoResultCB(n, data); });
        hand->runAction(Sequence::create(MoveTo::create(0.2f, place), sound, CallFuncN::create(scoreDisplay), press,
                                         FadeOut::create(0.3f)));
    }
}

void PlayLayer::showTotal()
{
    const float s = m_dpiScale;
    const char* jingle;
    const char* stars = nullptr;
    if (m_totalScore <= 499) {
        jingle = kSndScore0;
        m_jingleLength = 0.7f;
    } else if (m_totalScore <= 2999) {
        jingle = kSndScore2;
        m_jingleLength = 2.7f;
        stars = "Image/game/bg_result_star.plist";
    } else {
        jingle = kSndScore;
        m_jingleLength = 6.4f;
        stars = "Image/game/bg_result_star2.plist";
    }
    audio()->playEffect(jingle);
    if (stars) {
        Ptr<engine::ParticleSystemQuad> effect = engine::ParticleSystemQuad::create(stars);
        if (effect) {
            effect->setAutoRemoveOnFinish(true);
            addChild(effect, kZParticles);
        }
    }

    for (int i = 0; i < kMosquitoCount; ++i) {
        const Vec2& mv = HumanResultMoveVec[i];
        for (int base : {kTagResultMosquito, kTagResultGhost, kTagResultPlate, kTagResultPoints}) {
            Node* n = getChildByTag(base + i);
            if (!n) continue;
            const Vec2 at = n->getPosition();
            n->runAction(MoveTo::create(0.5f, Vec2(at.x + mv.x, at.y - mv.y)));
        }
    }

    if (Node* arm = getChildByTag(kTagArm)) {
        arm->setOpacity(0);
        arm->setPosition(160, 65);
        arm->setVisible(true);
        arm->runAction(FadeIn::create(0.5f));
    }
    for (int i = 0; i < kMosquitoCount; ++i) {
        const _tMosquitoResult& r = m_results[i];
        const bool normalHit = !r.great && !r.noticed && !r.sucked;
        if (!r.sucked && !normalHit) continue;
        Node* swelling = getChildByTag(kTagSwellingFirst + i);
        if (!swelling) continue;
        swelling->setOpacity(0);
        swelling->setPosition(swelling->getPositionX(), r.sucked ? 92.f : 90.f);
        swelling->setVisible(true);
        swelling->runAction(FadeIn::create(0.5f));
    }

    auto reveal = [] { return Sequence::create(DelayTime::create(0.3f), Show::create(), FadeIn::create(0.5f)); };
    runIf(getChildByTag(kTagRetryButton), reveal());
    runIf(getChildByTag(kTagTitleButton), reveal());
    runIf(getChildByTag(m_resultRank == 0 ? kTagScoreTitle1 : kTagScoreTitle0), reveal());
    if (auto* label = dynamic_cast<engine::LabelBMFont*>(getChildByTag(kTagTotalLabel))) {
        char text[16];
        std::snprintf(text, sizeof text, "%d", m_totalScore);
        label->setString(text);
    }
    runIf(getChildByTag(kTagTotalLabel), reveal());
    (void)s;
}

void PlayLayer::askTrophy()
{
    // NOTE: the flags of this round's copy count as earned too: when saving the book failed,
    // the stored book would name the trophy just shown once more.
    const int id = ArchiveData::getInstance()->GetArchive(m_totalScore, m_score.playCount, m_score.cleanKillCount,
                                                          m_score.escapeCount, getMode(), m_score.archive);
    if (id < 0 || id >= kArchiveCount) {
        if (!m_trophyJinglePending) audio()->resumeBackgroundMusic();
        m_roundState = RoundState::TrophiesDone;
        return;
    }
    m_trophyId = id;
    m_score.archive[id] = 1;
    saveData();
    m_awardedThisRound.push_back(id);
    m_roundState = RoundState::TrophyFound;
}

void PlayLayer::showTrophyPopup()
{
    const float s = m_dpiScale;
    if (m_trophySoundId >= 0) audio()->stopEffect(static_cast<unsigned>(m_trophySoundId));
    audio()->preloadEffect(kSndArchive);
    m_trophySoundId = static_cast<int>(audio()->playEffect(kSndArchive));

    if (getChildByTag(kTagTrophyPicture)) removeChildByTag(kTagTrophyPicture, true);

    Node* panel = getChildByTag(kTagTrophyPanel);
    const bool panelVisible = panel && panel->isVisible();
    if (ArchiveData::_ArchiveInfo* info = ArchiveData::getInstance()->GetInfo(m_trophyId)) {
        Ptr<Sprite> picture = makeSprite(info->image.c_str());
        picture->setPosition(160, 270);
        picture->setScale(1.25f * s);
        picture->setVisible(panelVisible);
        addChild(picture, kTagTrophyPicture, kTagTrophyPicture);
        if (auto* name = dynamic_cast<engine::LabelTTF*>(getChildByTag(kTagTrophyName))) name->setString(info->name);
        if (auto* text = dynamic_cast<engine::LabelTTF*>(getChildByTag(kTagTrophyText)))
            text->setString(info->condition);
    }

    if (!panelVisible) {
        for (int tag : {kTagTrophyPanel, kTagTrophyDimmer, kTagTrophyOk, kTagTrophyPicture, kTagTrophyName,
                        kTagTrophyText}) {
            Node* n = getChildByTag(tag);
            if (!n) continue;
            n->setOpacity(0);
            n->setVisible(true);
            n->runAction(FadeIn::create(0.5f));
        }
    }
}

void PlayLayer::retry()
{
    CommonGlobal* global = CommonGlobal::getInstance();
    global->m_advert_count += 1;
    if (InterstitialDispatcher::getInstance()->IsLoaded() && global->m_advert_count >= 2) {
        global->m_advert_count = 0;
        m_roundState = RoundState::AdvertShow;
    } else {
        RetryGame(0.f);
    }
    audio()->playEffect(kSndDecide);
}

// ---------------------------------------------------------------------------------------------
// result callbacks

void PlayLayer::soundPuchiCB() { audio()->playEffect(kSndPress); }
void PlayLayer::soundSakuCB() { audio()->playEffect(kSndPress2); }

void PlayLayer::soundGreatCB()
{
    audio()->playEffect(kSndPress2);
    audio()->playEffect(kSndGreat);
}

void PlayLayer::soundCrash2CB()
{
    audio()->playEffect(kSndCrash);
    shake(0.05f, {{5, 5}, {-5, 0}, {-5, -5}});
}

void PlayLayer::scoreDisplayCB(Node* node)
{
    const int t = node ? node->getTag() : -1;
    if (t < kTagResultHand || t >= kTagResultHand + kMosquitoCount) return;
    if (Node* plate = getChildByTag(t - 18)) plate->setVisible(true);
    if (Node* points = getChildByTag(t - 9)) points->setVisible(true);
}

void PlayLayer::pressMosquitoResultCB(Node* node, const void* data)
{
    (void)node;
    const int i = *static_cast<const int*>(data);
    Node* m = getChildByTag(kTagResultMosquito + i);
    if (!m) return;
    m->stopAllActions();
    showFrame(m, "game_mosquito_flat.png");
}

void PlayLayer::pressMosquitoResultGreatCB(Node* node, const void* data)
{
    (void)node;
    const int i = *static_cast<const int*>(data);
    Node* m = getChildByTag(kTagResultMosquito + i);
    if (!m) return;
    m->stopAllActions();
    showFrame(m, "game_mosquito_flat.png");
    m->runAction(Sequence::create(DelayTime::create(0.4f), FadeOut::create(0.3f)));
    Node* ghost = getChildByTag(kTagResultGhost + i);
    if (!ghost) return;
    ghost->setOpacity(0);
    ghost->setVisible(true);
    ghost->setScaleX(m->getScaleX());
    ghost->runAction(Sequence::create(FadeIn::create(0.1f), DelayTime::create(0.3f)));
    runIf(ghost, loopAnimation("game_mosquito_die_%d.png", 3, 0.1f));
    ghost->runAction(MoveTo::create(0.5f, ResultPlace(i, -15.f)));
}

void PlayLayer::ResultMissCB(Node* node)
{
    if (!node) return;
    node->stopAllActions();
    runIf(node, loopAnimation("game_mosquito_happy_%d.png", 4, 0.1f));
}

void PlayLayer::ResultNohitCB(Node* node)
{
    if (!node) return;
    node->stopAllActions();
    runIf(node, loopAnimation("game_mosquito_fly_%d.png", 4, 0.1f));
}
