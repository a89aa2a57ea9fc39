// PlayLayer: set-up, the round's state machine and the touches (the mosquito, the result screen
// and the trophies have files of their own: PlayLayerMosquito, PlayLayerResult, PlayLayerTrophy).
#include "play/PlayLayer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/resource/SpriteFrameCache.h"
#include "engine/resource/Texture2D.h"
#include "engine/resource/TextureCache.h"
#include "engine/scene/LabelTTF.h"
#include "engine/system/Log.h"
#include "platform/ApplicationConfig.h"
#include "platform/InterstitialDispatcher.h"
#include "play/PlayLayerShared.h"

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
    // The children go before the sheets and textures they draw from are dropped. kSheetCommon and
    // kTexCommon are in neither list, so they stay in the caches.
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
    // WARNING: after updateGame, so that in the frame that starts a round it runs after initLocal.
    schedule(&PlayLayer::recordFrame, 0.f);
    setTouchEnabled(true);

    engine::SpriteFrameCache* frames = engine::SpriteFrameCache::getInstance();
    frames->addSpriteFramesWithFile(kSheetCommon, kTexCommon);
    frames->addSpriteFramesWithFile(kSheetGame1, kTexGame1);
    // The pixel format is a shared default, not an argument of the load, so the switch has to be
    // made just before this one sheet and undone right after it.
    engine::Texture2D::setDefaultAlphaPixelFormat(engine::PixelFormat::RGBA8888);
    frames->addSpriteFramesWithFile(kSheetGame2, kTexGame2);
    // NOTE: the default stays RGBA4444 afterwards; later screens rely on it.
    engine::Texture2D::setDefaultAlphaPixelFormat(engine::PixelFormat::RGBA4444);
    frames->addSpriteFramesWithFile(kSheetGame3, kTexGame3);
    frames->addSpriteFramesWithFile(kSheetResult, kTexResult);

    // The round is not built here: Start makes the first updateGame() call run initLocal().
    m_roundState = RoundState::Start;

    audio()->preloadBackgroundMusic(kBgm);
    // Music that is already playing runs on instead of starting over.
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
    // Asking at the start of a round gives the advert the whole round to arrive before AdvertShow
    // calls Display(). The two tests keep a retry from asking again while one is ready or on its
    // way.
    InterstitialDispatcher* ads = InterstitialDispatcher::getInstance();
    if (!ads->IsLoaded() && !ads->IsLoading()) ads->Load();

    _tPlayLayerArg arg;
    getGameParam(&arg);

    // Fills m_score before the round changes it: pressHitButton() raises cleanKillCount in this
    // copy, which reaches storage through saveData().
    loadData();

    m_mosquitoIndex = 0;
    m_roundState = RoundState::Begin;
    m_savedState = RoundState::Begin;
    m_resultRank = 0;
    m_extraStartDelay = 0.f;
    m_trophySoundId = -1;
    // The results must be blank before play, since finishRoundLog() reads the points of all eight,
    // including those of mosquitoes that never scored.
    for (_tMosquitoResult& r : m_results) r = _tMosquitoResult();
    m_awardedThisRound.clear();
    m_roundLog.clear();
    m_recording = true;
    m_roundLogDone = false;
    // NOTE: initLocal runs inside updateGame (RoundState::Start, a retry): recordFrame comes
    // later in this same frame, which is not yet the round's.
    m_skipLogFrame = true;
    m_generatorLogged = false;
    m_hitButtonTouches.clear();

    const float s = m_dpiScale;
    // The nodes of the round are made up front, many of them hidden, so that later states can find
    // them by tag. Because the tag is the z-order too, a new tag number also decides what the node
    // covers.
    addSprite("bg_game_arm.png", kTagArm, Vec2(160, 140), s, s, true);
    addSprite("bg_game_hit_fist.png", kTagFist, Vec2(120, 620), s, s, false);
    addSprite("bg_game_arm_after_point_0.png", kTagSlapMark, Vec2(160, 140), s, s, false);
    for (int i = 0; i < kMosquitoCount; ++i) {
        // One swelling for each mosquito, with tags 2 to 9, which keeps them above the slap mark
        // (1) and below the belly (11).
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
    if (m_recording && !m_generatorLogged) {
        // seed48 is the one way to read the state: it returns the old one, which is put back.
        unsigned short probe[3] = {0, 0, 0};
        const unsigned short* old = seed48(probe);
        // seed48() returns a pointer to a buffer inside the C library that the next seed48() call
        // overwrites, so the three words are copied out before the state is put back. The probe's
        // zeros are in force only between the two calls.
        unsigned short state[3] = {old[0], old[1], old[2]};
        seed48(state);
        for (int i = 0; i < 3; ++i) m_roundLog.generator[i] = state[i];
        // The state is taken before lrand48() moves it on, so seeding with the logged words and
        // drawing in the same order gives the round's numbers again. Later draws skip this block.
        m_generatorLogged = true;
    }
    // lrand48() gives a whole number from 0 to 2147483647. A draw of 0 becomes 0 and a draw of
    // 1073741824 becomes 0.5.
    return static_cast<float>(static_cast<double>(lrand48()) / 2147483648.0);
}

Sprite* PlayLayer::spriteByTag(int tag) const
{
    // Null both when no child has the tag and when the child is not a Sprite, so callers have to
    // test the result.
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
    // The cast of a null node is null, so a getChildByTag() result can be passed in untested.
    Sprite* sprite = dynamic_cast<Sprite*>(node);
    if (!sprite) return;
    engine::Ptr<engine::SpriteFrame> frame = engine::SpriteFrameCache::getInstance()->spriteFrameByName(frameName);
    // With an unknown frame name the sprite keeps the picture it has.
    if (frame) sprite->setDisplayFrame(frame);
}

void PlayLayer::loadPlaySheets()
{
    // RetryGame() calls this before initLocal(), whose addSprite() calls look frames up by name
    // and would get empty sprites if the sheets were gone.
    engine::SpriteFrameCache* frames = engine::SpriteFrameCache::getInstance();
    frames->addSpriteFramesWithFile(kSheetCommon, kTexCommon);
    frames->addSpriteFramesWithFile(kSheetGame1, kTexGame1);
    frames->addSpriteFramesWithFile(kSheetGame2, kTexGame2);
    frames->addSpriteFramesWithFile(kSheetGame3, kTexGame3);
}

// ---------------------------------------------------------------------------------------------
// BasePlayLayer operations

GameScene::GameSceneMode PlayLayer::getMode() { return 0; }
RankingData::RankingKind PlayLayer::getRankingKind() { return 0; }

// Loading and saving both take their key from the virtual getMode(), so overriding it moves the
// two together to another book.
void PlayLayer::loadData() { BasePlayLayer::LoadScoreData(getMode(), m_score); }
void PlayLayer::saveData() { BasePlayLayer::SaveScoreData(getMode(), m_score); }

// Relies on the order of the state numbers: Finished (65) is the one named state above Leaving
// (64). Any state added above 64 would end the scene.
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
    // updateGame() must be running again to carry Leaving on to Finished; while the scheduler is
    // paused the game scene would wait for IsFinishGame() without end.
    resumeSchedulerAndActions();
    m_roundState = RoundState::Leaving;
}

void PlayLayer::ReturnFromClear()
{
    resumeSchedulerAndActions();
    // Cuts the round short: mosquitoes not yet played keep the zero points that initLocal() gave
    // them.
    m_roundState = RoundState::EndOfRound;
}

void PlayLayer::RetryGame(float extraDelay)
{
    pauseSchedulerAndActions();
    // initLocal() adds all its nodes anew under the same tags, so old children left in place would
    // answer getChildByTag() beside the new ones.
    removeAllChildrenWithCleanup(true);
    // The layer itself outlives a retry, so an offset left on it has to be cleared by hand.
    setPosition(0, 0);
    audio()->stopAllEffects();
    // TrophyJingleWait loads this sheet again when a later round finds its first trophy.
    engine::SpriteFrameCache::getInstance()->removeSpriteFramesFromFile(kSheetTrophy);
    engine::TextureCache::getInstance()->removeTextureForKey(kTexTrophy);
    loadPlaySheets();
    initLocal();
    resumeSchedulerAndActions();
    // Has to come after initLocal(), which sets the delay back to zero.
    m_extraStartDelay = extraDelay;
}

// ---------------------------------------------------------------------------------------------
// the round

void PlayLayer::waitThen(float dt, float seconds, RoundState next)
{
    // The timer is not cleared here, so whoever enters a wait must have set it. The limit has to
    // be passed, not just met: from zero, with steps of 0.016 s, a wait of 0.5 s ends on the 32nd
    // call, at 0.512 s. The next state then acts on the following call.
    m_stateTimer += dt;
    if (m_stateTimer > seconds) m_roundState = next;
}

void PlayLayer::updateGame(float dt)
{
    // Apart from the marked fallthroughs, each call handles one state, and a change of
    // m_roundState acts on the next call. Where an entry state falls through into its wait, the
    // step of the entering frame already counts towards that wait.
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
        // 0.5 s in a fresh round, and 1.5 s after an advert, when RetryGame() was given 1.0.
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
        // The index is 0 to 7 during play. After the eighth mosquito it becomes 8, which is no
        // longer a valid place in m_results, so the round must not go back to Spawn.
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
        // The first mosquito stands for the whole group: its tagged action alone is watched. A
        // missing node counts as landed, so the result screen cannot get stuck here.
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
        // Starting above the 0.5 s limit reveals the first mosquito on the very next call. The
        // others follow a little over 0.5 s apart, and after the eighth the timer runs from zero
        // to 0.8 s before the total.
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
            // Marks the coming trophy pop-up as the first of the round; TrophyJingleWait clears
            // the mark once it has waited.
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
            // Below zero to allow for the fade: it takes 0.3 s, and ResultIdle's timer reaches
            // zero 0.2 s after that. The title and retry buttons do not wait for it, since
            // IsAwaitingResultButtons() looks at the state alone.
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
        // With the mark already cleared the wait ends at once, so a second or third trophy follows
        // without delay, and the music is paused and the trophy sheet loaded only for the first.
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
        // There is no way out from here: the timer only feeds IsAwaitingTrophyOk(), and a touch on
        // the OK button moves the round on.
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
        // The music stays silent until AdvertWait has seen the advert closed, or given up on it,
        // and has set up the new round.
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
        // RetryGame() stops all effects, so the decide sound has to be played after it or it would
        // be cut off.
        RetryGame(1.0f);
        audio()->playEffect(kSndDecide);
        audio()->resumeBackgroundMusic();
        return;
    }

    // back to the title
    case RoundState::TitlePressed:
        // The title is two calls away: this one sets Leaving, the next sets Finished, and only
        // then does IsFinishGame() turn true.
        m_roundState = RoundState::TitleLeave;
        [[fallthrough]];
    case RoundState::TitleLeave:
        m_roundState = RoundState::Leaving;
        return;
    case RoundState::Leaving:
        m_roundState = RoundState::Finished;
        return;
    // SuckedExit, Paused and Finished end up here: they have no step of their own per frame, so
    // something other than this method has to move them on.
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
        // The loop does not stop at the first match, so when two fingers land on both buttons at
        // once, the later touch in the set decides.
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
    // Pushes the timer past m_jingleLength, so the next call ends the wait, provided the jingle is
    // shorter than 10 s.
    if (IsAwaitingJingle()) m_stateTimer = 10.f;
    if (IsAwaitingTrophyOk()) {
        Node* ok = getChildByTag(kTagTrophyOk);
        for (engine::Touch* touch : touches)
            if (ok && ok->boundingBox().containsPoint(touch->getLocation())) m_roundState = RoundState::AskTrophy;
    }
    // True in every state before EndOfRound, so a press made while a mosquito is still flying in
    // is logged too, although pressHitButton() then ignores it.
    if (!IsRoundInPlay()) return;

    engine::Touch* first = touches.anyObject();
    Node* button = getChildByTag(kTagHitButton);
    if (!first || !button || !button->boundingBox().containsPoint(first->getLocation())) return;
    if (m_recording) {
        m_roundLog.addTouch(roundlog::kPress);
        // The id is kept so that ccTouchesEnded() can pair the release with this press, wherever
        // the finger is lifted.
        m_hitButtonTouches.push_back(first->getID());
    }
    pressHitButton();
}

void PlayLayer::pressHitButton()
{
    // A press moves the round out of Play, to Hit or Noticed, so a second press on the same
    // mosquito ends here and cannot score twice.
    if (!IsJudgingSlaps()) return;
    if (IsSucking()) {
        m_roundState = RoundState::Hit;
        // Within the Suck phase this is the time since sucking began, which is what HitPoints()
        // expects.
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
    (void)event;
    for (engine::Touch* touch : touches) {
        // Matching by id and not by position lets a finger that slid off the button still count as
        // released, while touches that began elsewhere are passed over.
        auto it = std::find(m_hitButtonTouches.begin(), m_hitButtonTouches.end(), touch->getID());
        if (it == m_hitButtonTouches.end()) continue;
        m_hitButtonTouches.erase(it);
        // The id is forgotten in any case, but the log takes the release only while the round is
        // in play.
        if (m_recording && IsRoundInPlay()) m_roundLog.addTouch(roundlog::kRelease);
        releaseHitButton();
    }
}

void PlayLayer::ccTouchesCancelled(const engine::TouchSet& touches, engine::Event* event)
{
    // A touch the system takes away counts as a release; otherwise its id would stay in the list
    // and the log would show the button held.
    ccTouchesEnded(touches, event);
}

// NOTE: a release decides nothing in this game; it is logged so that a log tells how long the
// button was held.
void PlayLayer::releaseHitButton() {}

// ---------------------------------------------------------------------------------------------
// the round log

namespace {
PlayLayer::RoundLogSink& roundLogSink()
{
    // Built on first use, so a sink can be set before any layer exists, and one sink serves every
    // PlayLayer.
    static PlayLayer::RoundLogSink sink;
    return sink;
}
} // namespace

void PlayLayer::SetRoundLogSink(RoundLogSink sink) { roundLogSink() = std::move(sink); }
const PlayLayer::RoundLogSink& PlayLayer::GetRoundLogSink() { return roundLogSink(); }

void PlayLayer::recordFrame(float dt)
{
    if (!m_recording) return;
    // Drops the step of the frame that ran initLocal(), so the first logged step is the first one
    // the new round itself received.
    if (m_skipLogFrame) {
        m_skipLogFrame = false;
        return;
    }
    m_roundLog.addFrame(dt);
    // updateGame() has just set EndOfRound and runs endOfRound() only on its next call, so the log
    // closes before the score book changes. The step that ended the round is already in the log.
    // As this test comes before the length limit, a round that ends exactly on the last permitted
    // frame still gets its log.
    if (m_roundState == RoundState::EndOfRound)
        finishRoundLog();
    else if (!IsRoundInPlay() || m_roundLog.frameCount() >= roundlog::kMaxFrames)
        m_recording = false;  // left before its result, or too long to be replayed: no log
}

void PlayLayer::finishRoundLog()
{
    m_recording = false;
    // Stored because the delay shifts the first mosquito: without it the same steps and presses
    // would meet other states on replay.
    m_roundLog.startDelay = m_extraStartDelay;
    for (int i = 0; i < kMosquitoCount; ++i) m_roundLog.points[i] = m_results[i].points;
    m_roundLog.total = roundTotal();
    // Set before the sink is called, so a sink that asks the layer finds the log marked as done.
    m_roundLogDone = true;
    // An empty std::function tests false, and calling one would throw, so a run without a sink
    // skips the call.
    if (roundLogSink()) roundLogSink()(m_roundLog);
}
