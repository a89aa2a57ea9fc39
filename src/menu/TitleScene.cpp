// TitleScene: set-up, the per-frame state machine, the menu buttons, the routes and the share texts.
#include "menu/TitleScene.h"

#include <cstdio>
#include <cstring>

#include "engine/action/ActionInstant.h"
#include "engine/action/ActionInterval.h"
#include "engine/action/Animation.h"
#include "engine/audio/SimpleAudioEngine.h"
#include "engine/core/Director.h"
#include "engine/resource/SpriteFrameCache.h"
#include "engine/resource/TextureCache.h"
#include "engine/scene/LabelBMFont.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/Transition.h"
#include "engine/system/Log.h"
#include "engine/system/MessageBox.h"
#include "menu/SoundLayer.h"
#include "platform/ApplicationConfig.h"
#include "platform/CommonDispatcher.h"
#include "platform/CommonGlobal.h"
#include "platform/IconAdvert.h"
#include "platform/InterstitialDispatcher.h"
#include "platform/SceneTable.h"
#include "platform/Settings.h"
#include "ranking/DB_MyRanking.h"
#include "ranking/TesmoNetHelper.h"
#include "storage/DB_Login.h"
#include "storage/DB_Player.h"
#include "storage/RankingData.h"

// Runs the title screen as a state machine: init loads the sheets and builds the sprites, update
// advances m_state, and touches act only in the states that wait for them. kStateDecide may put
// one advert page, review request or interstitial before the menu; each of these comes back
// through kStateMenuArrive. The start button leads through timed states to the game, while the
// other screens are opened straight from the touch. The sound panel is a child layer that works
// while m_state stays kStateMenu. m_sceneChange lets one scene change through, and the static
// counters carry over from one title to the next.
char g_message[4096];
// The message builders return pointers to these buffers, so a text lasts only until the next call.
// Building the Twitter text overwrites g_message as well, because it starts from getMessage.
char g_message_twitter[4096];

// Static, so the count outlives each title. init adds one per visit, and the review request sets
// it far below zero to put off the next request.
int TitleScene::m_titleVisits = 0;
// Stays above 0 once the advert page has been shown, which limits that page to one showing per run
// of the program.
int TitleScene::m_advertPageShown = 0;
bool TitleScene::m_iconAdRegistered = false;
// The handle of the advert view, kept between titles; 0 stands for no view, and the code that
// shows or hides it tests for that.
int TitleScene::m_iconAdView = 0;

namespace {
const char* const kSheetCommon = "Image/common/common1@2x.plist";
const char* const kTextureCommon = "Image/common/common1@2x.png";
const char* const kSheetTitle1 = "Image/title/title1@2x.plist";
const char* const kTextureTitle1 = "Image/title/title1@2x.png";
const char* const kSheetTitle2 = "Image/title/title2@2x.plist";
const char* const kTextureTitle2 = "Image/title/title2@2x.png";
const char* const kSheetSound = "Image/sound/sound1@2x.plist";
const char* const kTextureSound = "Image/sound/sound1@2x.png";
const char* const kSheetProduction = "Image/production/production1@2x.plist";
const char* const kTextureProduction = "Image/production/production1@2x.png";

const char* const kClick = "Sound/decide.wav";
const char* const kStartSound = "Sound/start.mp3";
const char* const kPressSound = "Sound/press.wav";

const char* const kGameTitle = "ぺるぽん";
// Put into the share text as the world rank when the player's own rank cannot be had.
const int kNoRank = 999999;

void Command(const char* message)
{
    engine::messageBox(message, "command");
}

// Starts a load only when none is finished or under way, so it can be called freely. init and the
// destructor both call it, which gives the advert the time between two titles to arrive.
void KeepInterstitialReady()
{
    InterstitialDispatcher* interstitial = InterstitialDispatcher::getInstance();
    if (!interstitial->IsLoaded() && !interstitial->IsLoading()) interstitial->Load();
}

} // namespace

engine::Ptr<engine::Scene> TitleScene::scene()
{
    engine::Ptr<engine::Scene> scene = engine::Scene::create();
    engine::Ptr<TitleScene> layer = TitleScene::create();
    if (scene && layer) scene->addChild(layer, kSceneTag, kSceneTag);
    return scene;
}

engine::Ptr<TitleScene> TitleScene::create()
{
    engine::Ptr<TitleScene> layer(new TitleScene());
    if (!layer->init()) return nullptr;
    return layer;
}

std::string TitleScene::AppListUrl()
{
    return Settings::PageUrl(Settings::getInstance()->appListHost, "/app/android");
}

std::string TitleScene::StorePageUrl()
{
    return Settings::PageUrl(Settings::getInstance()->storeHost, "/store/apps/details?id=net.brindlewick.Pellora&hl=ja");
}

TitleScene::~TitleScene()
{
    // The children go before the sheets and textures their sprites draw with.
    removeAllChildrenWithCleanup(true);
    engine::SpriteFrameCache* frames = engine::SpriteFrameCache::getInstance();
    engine::TextureCache* textures = engine::TextureCache::getInstance();
    // NOTE: the common sheet stays loaded for the other screens.
    for (const char* sheet : {kSheetTitle1, kSheetTitle2, kSheetSound}) frames->removeSpriteFramesFromFile(sheet);
    // The sound texture is in this list because only the way into the game drops it earlier. The
    // production sheet is not, as kStateAdvertClose drops it when the advert page is closed.
    for (const char* texture : {kTextureTitle1, kTextureTitle2, kTextureSound}) textures->removeTextureForKey(texture);
    KeepInterstitialReady();
}

// The tag also serves as the drawing order. A missing frame adds no child and reports nothing,
// which is why code that looks up a tag has to test for null.
void TitleScene::addSprite(const char* frame, int tag, float x, float y, float scaleX, float scaleY, bool visible)
{
    engine::Ptr<engine::Sprite> sprite = engine::Sprite::createWithSpriteFrameName(frame);
    if (!sprite) return;
    sprite->setPosition(x, y);
    sprite->setScale(scaleX, scaleY);
    sprite->setVisible(visible);
    addChild(sprite, tag, tag);
}

bool TitleScene::init()
{
    if (!initWithColor(engine::Color4B(255, 255, 255, 255))) return false;

    ApplicationConfig* config = ApplicationConfig::getInstance();
    m_dpiScale = config->GetDpiScale();
    m_dpiScaleX = config->GetDpiScaleX();
    m_dpiScaleY = config->GetDpiScaleY();
    ++m_titleVisits;
    // m_score is a snapshot for this visit. Code that saves loads the book afresh, so that it does
    // not write old values back.
    scorebook::Load(0, m_score);
    KeepInterstitialReady();

    m_state = kStateEnter;
    schedule(&TitleScene::update, 0.016f);
    setTouchEnabled(true);

    engine::SpriteFrameCache* frames = engine::SpriteFrameCache::getInstance();
    frames->addSpriteFramesWithFile(kSheetCommon, kTextureCommon);
    frames->addSpriteFramesWithFile(kSheetTitle1, kTextureTitle1);
    frames->addSpriteFramesWithFile(kSheetTitle2, kTextureTitle2);
    frames->addSpriteFramesWithFile(kSheetSound, kTextureSound);

    // The title's own switch, apart from setTouchEnabled: it is turned off while the sound panel
    // is open, so the layer keeps receiving touches but the menu does not act on them.
    m_touchEnabled = true;
    // NOTE: starts above the 0.5 s guard so that a fresh title takes touches at once.
    m_guardTimer = 1.0f;
    m_sceneChange = false;

    engine::SimpleAudioEngine* audio = engine::SimpleAudioEngine::getInstance();
    audio->preloadEffect(kStartSound);
    audio->preloadEffect(kPressSound);
    m_iconAdAnnounced = false;

    const float s = m_dpiScale;
    addSprite("bg_title.png", kTagBackground, 160, 240, s, s, true);
    const float mosquitoes[3][2] = {{120, 272}, {160, 295}, {195, 262}};
    for (int i = 0; i < 3; ++i) {
        // The three tags must be consecutive, since pressMosquitoCB walks from kTagMosquito1 to
        // kTagMosquito3 to find these sprites again.
        const int tag = kTagMosquito1 + i;
        addSprite("title_mosquito_suck_0.png", tag, mosquitoes[i][0], mosquitoes[i][1], s, s, true);
        engine::Node* mosquito = getChildByTag(tag);
        engine::Ptr<engine::Animation> suck = engine::Animation::createWithPattern("title_mosquito_suck_%d.png", 4, 0.03f);
        // The animation repeats without end; pressMosquitoCB stops it when the hand comes down.
        if (mosquito && suck) mosquito->runAction(engine::RepeatForever::create(engine::Animate::create(suck)));
    }
    // The hand waits hidden above the 480-high layout. kStateSlap shows it and moves it from y 698
    // to 218, a drop of exactly one screen height.
    addSprite("bg_title_hit_hand.png", kTagHand, 125, 698, s, s, false);
    addSprite("btn_gamestart.png", kTagStart, 160, 160, s, s, true);
    addSprite("btn_ranking.png", kTagRanking, 160, 100, s, s, true);
    addSprite("btn_tesmo_app.png", kTagMakerApps, 160, 40, s, s, true);
    addSprite("btn_sound.png", kTagSound, 30, 100, s, s, true);
    addSprite("btn_treasure.png", kTagTrophies, 30, 170, s, s, true);

    int won = 0;
    // Each nonzero flag adds one, whatever its value.
    for (int flag : m_score.archive) won += flag != 0;
    // Multiplying first keeps the whole-number division useful: with 30 trophies, 7 won give 700 /
    // 30 = 23, whereas 7 / 30 would already be 0. The fraction is cut off, so 100 appears only
    // when all are won.
    m_trophyRate = won * 100 / scorebook::kArchiveCount;
    if (m_trophyRate > 100) m_trophyRate = 100;
    char rate[16];
    std::snprintf(rate, sizeof rate, "%d", m_trophyRate);
    if (engine::Ptr<engine::LabelBMFont> label = engine::LabelBMFont::create(rate, "Image/font/score.fnt")) {
        label->setPosition(25, 193);
        label->setScale(s * 0.27f);
        label->setColor(engine::Color3B(75, 75, 75));
        addChild(label, kTagTrophyRate, kTagTrophyRate);
    }

    addSprite("btn_push_app_title.png", kTagOfferWall, 275, 325, s, s, true);
    addSprite("linebutton_40x40.png", kTagLine, 290, 100, s, s, true);
    addSprite("btn_tutorial.png", kTagHowto, 30, 40, s, s, true);
    addSprite("btn_twitter.png", kTagTwitter, 290, 160, s, s, true);
    // The review window is built hidden with the rest; kStateReview and kStateReviewClose only
    // switch its visibility.
    addSprite("bg_gray.png", kTagReviewDimmer, 160, 240, s * 7, s * 10, false);
    addSprite("bg_review.png", kTagReviewPanel, 160, 230, s * 1.25f, s * 1.25f, false);
    addSprite("btn_review_yes.png", kTagReviewYes, 145, 190, s, s, false);
    addSprite("btn_review_no.png", kTagReviewNo, 250, 190, s, s, false);

    // The panel finds its sprites by frame name, so it has to be made after the sheets are loaded.
    // It is parked hidden one screen height above the layout, the place endSoundSelect slides it
    // back to.
    if (engine::Ptr<SoundLayer> sound = SoundLayer::create()) {
        sound->setVisible(false);
        sound->setPosition(0, m_dpiScaleY * 480);
        addChild(sound, kTagSoundLayer, kTagSoundLayer);
    }

    autoRegister();
    showIconAdvert();
    return true;
}

// Makes up for a registration that did not happen: a player with a name but no password is
// registered here, and one with no name yet, or with a password, is left alone.
void TitleScene::autoRegister()
{
    std::string uuid, password, name;
    DB_Login::getInstance()->GetUUID(uuid);
    DB_Login::getInstance()->GetPassword(password);
    DB_Player::getInstance()->GetPlayerName(name);
    if (name.empty() || !password.empty()) return;

    if (!TesmoNetHelper::getInstance()->Register(name)) {
        // A failure is only logged and the title opens as usual; the next visit makes the same
        // test again.
        engine::log("タイトル画面　自動登録処理 失敗 %s", name.c_str());
        return;
    }
    // Once the name is registered, the best score of every ranking kind is handed in at once.
    for (RankingData::RankingKind kind = 0; kind < RankingData::kKindCount; ++kind)
        TesmoNetHelper::getInstance()->SubmitBestScore(kind, TesmoNetHelper::kNow);
    engine::log("タイトル画面　自動登録処理 成功 %s", name.c_str());
}

// The spot is registered and its view made once per run; later titles only start the adverts
// again, which hideIconAdvert may have stopped on the way out.
void TitleScene::showIconAdvert()
{
    if (m_iconAdRegistered) {
        IconAdvert::startAll();
        return;
    }
    Settings* settings = Settings::getInstance();
    IconAdvert::registerSpotInline(settings->iconAdPublisherId, settings->iconAdMediaId, settings->iconAdSpotId);
    m_iconAdView = IconAdvert::show(settings->iconAdSpotId, IconAdvert::kAdTypeIcon, IconAdvert::kAlignRight,
                                    IconAdvert::kValignBottom, 1);
    m_iconAdRegistered = true;
    if (m_iconAdView == 0) IconAdvert::stopAll();
}

// With stop false the view is only hidden, for a pause within the title that kStateMenuArrive
// ends. Routes to another screen pass true, and the next title starts the adverts again.
void TitleScene::hideIconAdvert(bool stop)
{
    if (m_iconAdView == 0) return;
    IconAdvert::setVisibility(m_iconAdView, false);
    if (stop) IconAdvert::stopAll();
}

void TitleScene::setVisibleTags(std::initializer_list<int> tags, bool visible)
{
    for (int tag : tags)
        if (engine::Node* node = getChildByTag(tag)) node->setVisible(visible);
}

// Null when the panel was not made, or after kStateLeave has removed it, so callers test the
// result.
SoundLayer* TitleScene::getSoundLayer() const
{
    return dynamic_cast<SoundLayer*>(getChildByTag(kTagSoundLayer));
}

// One call handles one state; a state set here is acted on at the next call. States that wait for
// a touch only count time, and ccTouchesBegan moves them on. The guard timer runs in every state.
void TitleScene::update(float dt)
{
    m_guardTimer += dt;
    CommonGlobal* global = CommonGlobal::getInstance();
    switch (m_state) {
    case kStateEnter:
        m_stateTimer = 0;
        m_state = kStateDecide;
        break;
    // The order here is the priority: advert page, then review request, then interstitial, then
    // the plain menu. This state is passed once per visit, so a visit shows one of them at most.
    case kStateDecide: {
        m_stateTimer += dt;
        WebView* web = global->m_webview;
        // The visit does not wait for a page that is still loading; it goes on to the checks
        // below, and the next title looks again.
        if (web && m_advertPageShown == 0 && web->isLoadSuccess()) {
            ++m_advertPageShown;
            m_state = kStateAdvertPage;
            break;
        }
        // NOTE: a page that failed is asked for again, and this visit goes on without it (the
        // state passes in one frame either way).
        if (web && m_advertPageShown == 0 && web->isLoadFinish()) web->loadUrl(CommonGlobal::AdvertPageUrl().c_str());
        // The first title counts 1 and the second 2, so the request can first come on the second
        // visit. After it the count is -10 and needs twelve more visits to reach 2 again, unless
        // the player has agreed by then.
        if (m_score.reviewDone == 0 && m_titleVisits > 1) {
            m_titleVisits = -10;
            m_state = kStateReview;
            break;
        }
        m_state = kStateMenuArrive;
        // Only visits without an advert page or a review request count. From 0, the fourth such
        // visit makes the count 4 and may show the interstitial; if none is loaded the count keeps
        // growing, and the first later visit with one ready shows it.
        ++global->m_advert_count;
        if (InterstitialDispatcher::getInstance()->IsLoaded() && global->m_advert_count > 3) {
            global->m_advert_count = 0;
            m_state = kStateInterstitial;
        }
        break;
    }
    case kStateAdvertPage: {
        engine::SimpleAudioEngine::getInstance()->playBackgroundMusic("Sound/production.mp3", false);
        Command("iconAd@0");
        hideIconAdvert(false);
        // This sheet is needed for the two sprites below alone, so it is loaded here and dropped
        // again in kStateAdvertClose.
        engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(kSheetProduction, kTextureProduction);
        addSprite("bg_tesmo_app_advert.png", kTagAdvertFrame, 160, 25, m_dpiScale, m_dpiScale, true);
        addSprite("btn_advert_close.png", kTagAdvertClose, 160, 23, m_dpiScale, m_dpiScale, true);
        if (WebView* web = global->m_webview) {
            // The web view is placed by the size of the frame and not in layout units like the
            // sprites, so its rectangle is worked out from that size.
            const engine::Size frame = engine::Director::getInstance()->getFrameSize();
            const CommonGlobal::Rect r = CommonGlobal::ShownWebViewRect(frame.width, frame.height);
            web->setRect(r.x, r.y, r.width, r.height);
            web->setVisibility(true);
        }
        m_stateTimer = 0;
        m_state = kStateAdvertWait;
        break;
    }
    case kStateAdvertWait:
        m_stateTimer += dt;
        break;
    case kStateAdvertClose:
        engine::SimpleAudioEngine::getInstance()->stopBackgroundMusic(true);
        setVisibleTags({kTagAdvertFrame, kTagAdvertClose}, false);
        // The sprites must be gone before their frames and texture are dropped, and the web view
        // is hidden before it is destroyed.
        removeChildByTag(kTagAdvertFrame, true);
        removeChildByTag(kTagAdvertClose, true);
        engine::SpriteFrameCache::getInstance()->removeSpriteFramesFromFile(kSheetProduction);
        engine::TextureCache::getInstance()->removeTextureForKey(kTextureProduction);
        if (global->m_webview) global->m_webview->setVisibility(false);
        global->destroyWebView();
        m_state = kStateMenuArrive;
        break;
    case kStateReview:
        m_stateTimer = 0;
        setVisibleTags({kTagReviewDimmer, kTagReviewPanel, kTagReviewYes, kTagReviewNo}, true);
        m_state = kStateReviewWait;
        break;
    case kStateReviewWait:
        m_stateTimer += dt;
        break;
    case kStateReviewClose:
        setVisibleTags({kTagReviewDimmer, kTagReviewPanel, kTagReviewYes, kTagReviewNo}, false);
        m_state = kStateMenuArrive;
        break;
    case kStateInterstitial:
        // Display is called once; the next state then asks every frame whether the advert has been
        // closed, and the menu stays out of reach until it has.
        InterstitialDispatcher::getInstance()->Display();
        m_state = kStateInterstitialWait;
        break;
    case kStateInterstitialWait:
        if (InterstitialDispatcher::getInstance()->IsClose()) m_state = kStateInterstitialClosed;
        break;
    case kStateInterstitialClosed:
        m_state = kStateMenuArrive;
        break;
    case kStateMenuArrive:
        // The command goes out once per title, since init clears the flag.
        if (!m_iconAdAnnounced) {
            m_iconAdAnnounced = true;
            Command("iconAd@1");
        }
        if (m_iconAdView != 0) IconAdvert::setVisibility(m_iconAdView, true);
        m_stateTimer = 0;
        m_state = kStateMenu;
        break;
    case kStateMenu:
        m_stateTimer += dt;
        break;
    case kStateStart:
        m_stateTimer = 0;
        m_state = kStateStartWait;
        break;
    case kStateStartWait:
        m_stateTimer += dt;
        // kStateStart set the timer to 0, so this is a full second after the start button was
        // taken. No touch is handled from here to the scene change.
        if (m_stateTimer >= 1.0f) m_state = kStateSlap;
        break;
    case kStateSlap:
        engine::SimpleAudioEngine::getInstance()->playEffect(kPressSound);
        if (engine::Node* hand = getChildByTag(kTagHand)) {
            hand->setVisible(true);
            // The mosquitoes are flattened by the callback, which runs once the 0.05 s drop is
            // over. The action belongs to the hand, a child the destructor removes with cleanup,
            // so the callback does not outlive this title.
            hand->runAction(engine::Sequence::create(engine::MoveTo::create(0.05f, engine::Vec2(125, 218)),
                                                     engine::CallFunc::create([this] { pressMosquitoCB(); })));
        }
        Command("iconAd@0");
        hideIconAdvert(true);
        m_stateTimer = 0;
        m_state = kStateLeave;
        break;
    case kStateLeave:
        m_stateTimer += dt;
        // The hand lands after 0.05 s, which leaves about 0.2 s to see the flattened mosquitoes
        // before the fade begins.
        if (m_stateTimer >= 0.25f) {
            // The panel and then its sheet are released before the game scene is built, so the two
            // are not in memory together.
            removeChildByTag(kTagSoundLayer, true);
            engine::SpriteFrameCache::getInstance()->removeSpriteFramesFromFile(kSheetSound);
            engine::TextureCache::getInstance()->removeTextureForKey(kTextureSound);
            m_gameScene = SceneTable::getInstance()->Create(SceneId::Game);
            replaceGameScene();
            m_state = kStateDone;
        }
        break;
    default:
        break;
    }
}

// Tests the box only, not visibility: a hidden button would still be hit. That is why
// ccTouchesBegan asks about the review buttons only in kStateReviewWait. The point must be in this
// layer's space.
bool TitleScene::hit(int tag, const engine::Vec2& point) const
{
    engine::Node* node = getChildByTag(tag);
    return node && node->boundingBox().containsPoint(point);
}

void TitleScene::ccTouchesBegan(const engine::TouchSet& touches, engine::Event* event)
{
    (void)event;
    if (!IsTouchAccepted()) return;
    engine::SimpleAudioEngine* audio = engine::SimpleAudioEngine::getInstance();
    for (engine::Touch* touch : touches) {
        const engine::Vec2 p = convertToNodeSpace(touch->getLocation());
        // The state is read anew for each touch. When the first finger of a set opens another
        // screen, the state is kStateDone and a second finger falls through to the default.
        switch (m_state) {
        case kStateAdvertWait:
            if (hit(kTagAdvertClose, p)) {
                audio->playEffect(kClick);
                m_state = kStateAdvertClose;
            }
            break;
        case kStateReviewWait:
            if (hit(kTagReviewYes, p)) {
                audio->playEffect(kClick);
                CommonDispatcher::getInstance()->UrlOpen(StorePageUrl().c_str());
                // The flag is set in the snapshot and in a freshly loaded book, so the save
                // changes nothing else. Answering no saves nothing, and the request can return
                // once the visit count has climbed back.
                m_score.reviewDone = 1;
                scorebook::Score book;
                scorebook::Load(0, book);
                book.reviewDone = 1;
                scorebook::Save(0, book);
                m_state = kStateReviewClose;
            } else if (hit(kTagReviewNo, p)) {
                audio->playEffect(kClick);
                m_state = kStateReviewClose;
            }
            break;
        case kStateMenuArrive:
            m_state = kStateMenu;
            menuTouch(p);
            break;
        case kStateMenu:
            menuTouch(p);
            break;
        default:
            break;
        }
    }
}

// The first button that contains the point wins, so one touch sets off one action even where boxes
// overlap; the order of the tests decides which.
void TitleScene::menuTouch(const engine::Vec2& p)
{
    engine::SimpleAudioEngine* audio = engine::SimpleAudioEngine::getInstance();
    if (hit(kTagStart, p)) {
        audio->playEffect(kStartSound);
        // Only the state changes here; update plays out the slap and leaves for the game.
        m_state = kStateStart;
    } else if (hit(kTagSound, p)) {
        audio->playEffect(kClick);
        startSoundSelect();
    } else if (hit(kTagRanking, p)) {
        audio->playEffect(kClick);
        // The rankings are brought up to date before the target is chosen. If there is information
        // to show, that screen comes before the ranking.
        prepareRanking();
        if (DB_MyRanking::getInstance()->IsExistInformation(false))
            replaceInformationScene();
        else
            replaceRankingScene();
    } else if (hit(kTagTrophies, p)) {
        audio->playEffect(kClick);
        replaceArchiveScene();
    } else if (hit(kTagHowto, p)) {
        audio->playEffect(kClick);
        replaceHowtoScene();
    } else if (hit(kTagMakerApps, p)) {
        audio->playEffect(kClick);
        CommonDispatcher::getInstance()->UrlOpen(AppListUrl().c_str());
    } else if (hit(kTagOfferWall, p)) {
        audio->playEffect(kClick);
        Command("GameFeat");
    } else if (hit(kTagLine, p)) {
        audio->playEffect(kClick);
        engine::messageBox(getMessage(), "LINE");
    } else if (hit(kTagTwitter, p)) {
        audio->playEffect(kClick);
        engine::messageBox(getMessageTwitter(), "Twitter");
    }
}

void TitleScene::ccTouchesEnded(const engine::TouchSet& touches, engine::Event* event)
{
    (void)event;
    // Buttons act when a finger goes down, so lifting it has no effect.
    for (engine::Touch* touch : touches) (void)touch->getLocation();
}

// Hands in pending best scores and makes sure each ranking kind is loaded before a ranking screen
// opens.
void TitleScene::prepareRanking()
{
    DB_MyRanking* mine = DB_MyRanking::getInstance();
    for (RankingData::RankingKind kind = 0; kind < RankingData::kKindCount; ++kind) {
        const bool reverse = RankingData::IsReverse(kind);
        // The ranking is loaded here only if the submission returned true. If that load fails, the
        // kind is marked, and the test below then tries it once more. Without a submission, a kind
        // that is loaded and unmarked is used as it is.
        if (TesmoNetHelper::getInstance()->SubmitBestScore(kind, TesmoNetHelper::kWhilePending) &&
            !mine->LoadRanking(kind, reverse))
            mine->SetNeedLoadRanking(true, kind);
        if (!mine->IsLoadRanking(kind) || mine->GetNeedLoadRanking(kind)) mine->LoadRanking(kind, reverse);
    }
}

void TitleScene::leaveTo(const engine::Ptr<engine::Scene>& target)
{
    // When the scene table gives no scene, no fade is started.
    if (target) engine::Director::getInstance()->replaceScene(engine::TransitionFade::create(0.5f, target));
}

void TitleScene::replaceRankingScene()
{
    // The routes share this pattern: the flag stops a second change, kStateDone makes update and
    // the touch handler idle during the fade, and the icon advert is stopped before the next
    // screen appears.
    if (m_sceneChange) return;
    m_state = kStateDone;
    Command("iconAd@0");
    hideIconAdvert(true);
    m_sceneChange = true;
    leaveTo(SceneTable::getInstance()->Create(SceneId::Ranking));
}

void TitleScene::replaceHowtoScene()
{
    if (m_sceneChange) return;
    m_state = kStateDone;
    Command("iconAd@0");
    hideIconAdvert(true);
    m_sceneChange = true;
    leaveTo(SceneTable::getInstance()->Create(SceneId::Howto));
}

void TitleScene::replaceArchiveScene()
{
    if (m_sceneChange) return;
    m_state = kStateDone;
    Command("iconAd@0");
    hideIconAdvert(true);
    m_sceneChange = true;
    leaveTo(SceneTable::getInstance()->Create(SceneId::Archive));
}

void TitleScene::replaceInformationScene()
{
    if (m_sceneChange) return;
    m_state = kStateDone;
    Command("iconAd@0");
    hideIconAdvert(true);
    m_sceneChange = true;
    engine::Ptr<engine::Scene> target = SceneTable::getInstance()->Create(SceneId::Information);
    // Cleared after the scene has been created and before the fade starts, so the value holds
    // whatever creating the scene did to it.
    CommonGlobal::getInstance()->m_info_to_title = false;
    leaveTo(target);
}

// Does not touch the icon advert, because kStateSlap has already hidden and stopped it. The scene
// must be in m_gameScene before the call.
void TitleScene::replaceGameScene()
{
    if (m_sceneChange) return;
    m_state = kStateDone;
    m_sceneChange = true;
    if (m_gameScene)
        engine::Director::getInstance()->replaceScene(engine::TransitionFadeTR::create(0.5f, m_gameScene));
    // The title gives up its own reference, so it does not hold on to the game scene.
    m_gameScene = nullptr;
}

void TitleScene::startSoundSelect()
{
    engine::SimpleAudioEngine* audio = engine::SimpleAudioEngine::getInstance();
    audio->preloadBackgroundMusic("Sound/bgm.mp3");
    audio->playBackgroundMusic("Sound/bgm.mp3", true);
    Command("iconAd@0");
    // m_state stays kStateMenu while the panel is open, so this flag is what keeps touches on the
    // panel from pressing the menu below.
    m_touchEnabled = false;
    SoundLayer* sound = getSoundLayer();
    if (!sound) return;
    sound->setVisible(true);
    // Starts the panel's half-second guard from zero, so the tap that opened it cannot press a
    // button on it.
    sound->resetTimer();
    // NOTE: the panel is the title's child and goes with it, so it never calls a title that is gone.
    sound->setCloseHandler([this] { endSoundSelect(); });
    sound->runAction(engine::MoveTo::create(0.3f, engine::Vec2(0, 0)));
    sound->runAction(engine::Sequence::create(engine::Show::create(), engine::MoveTo::create(0.3f, engine::Vec2(0, 0))));
}

// Called by the panel's back button, after the level has been saved.
void TitleScene::endSoundSelect()
{
    engine::SimpleAudioEngine::getInstance()->stopBackgroundMusic();
    Command("iconAd@1");
    // NOTE: the touch that closed the panel must not reach the menu under it.
    m_guardTimer = 0;
    m_stateTimer = 0;
    m_touchEnabled = true;
    if (SoundLayer* sound = getSoundLayer())
        sound->runAction(engine::Sequence::create(engine::MoveTo::create(0.3f, engine::Vec2(0, m_dpiScaleY * 480)),
                                                  engine::Hide::create()));
}

void TitleScene::pressMosquitoCB()
{
    engine::Ptr<engine::SpriteFrame> flat = engine::SpriteFrameCache::getInstance()->spriteFrameByName("title_mosquito_flat.png");
    for (int tag = kTagMosquito1; tag <= kTagMosquito3; ++tag) {
        auto* mosquito = dynamic_cast<engine::Sprite*>(getChildByTag(tag));
        if (!mosquito) continue;
        // The endless animation must stop first, or its next step would replace the flat frame. If
        // that frame is missing, the mosquitoes just freeze.
        mosquito->stopAllActions();
        if (flat) mosquito->setDisplayFrame(flat);
    }
}

char* TitleScene::getMessage()
{
    scorebook::Score book;
    // The score is read from the book at the moment of sharing, while the trophy rate is the one
    // init worked out for the label.
    scorebook::Load(0, book);
    long rank = 0;
    if (!DB_MyRanking::getInstance()->GetMyRank(rank, 0)) rank = kNoRank;
    // The full-width percent sign is plain text to snprintf and needs no doubling. A text longer
    // than the buffer is cut to 4095 bytes and still ends in a zero.
    std::snprintf(g_message, sizeof g_message, "%s : 【自己ベスト：%d点】【称号獲得率:%d％】【世界第%ld位】  : %s", kGameTitle,
                  book.game[0].score, m_trophyRate, rank, StorePageUrl().c_str());
    return g_message;
}

char* TitleScene::getMessageTwitter()
{
    // The text is copied into a string first, so adding the hashtag leaves g_message as getMessage
    // built it.
    std::string text = getMessage();
    text += " #";
    text += kGameTitle;
    std::snprintf(g_message_twitter, sizeof g_message_twitter, "%s", text.c_str());
    return g_message_twitter;
}
