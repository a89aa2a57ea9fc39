// LogoScene: splash timing, the "Aid" command, and the route chosen by the login code.
#include "app/LogoScene.h"

#include <string>

#include "engine/audio/SimpleAudioEngine.h"
#include "engine/core/Director.h"
#include "engine/resource/TextureCache.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/Transition.h"
#include "engine/system/Log.h"
#include "engine/system/MessageBox.h"
#include "platform/ApplicationConfig.h"
#include "platform/CommonGlobal.h"
#include "platform/SceneTable.h"
#include "ranking/DB_MyRanking.h"
#include "ranking/TesmoNetHelper.h"
#include "storage/RankingData.h"
#include "storage/ScoreBook.h"

namespace {
// Used both to create the splash sprite and to drop its texture in the destructor, so the two uses
// must keep the same string.
const char* const kSplashPicture = "Default@2x.png";
} // namespace

// Wraps a new layer in a scene. If the layer could not be made, the scene is still returned, only
// without it.
engine::Ptr<engine::Scene> LogoScene::scene()
{
    engine::Ptr<engine::Scene> scene = engine::Scene::create();
    engine::Ptr<LogoScene> layer = LogoScene::create();
    if (scene && layer) scene->addChild(layer);
    return scene;
}

// The Ptr takes hold of the layer before init() runs, so a layer whose init() fails is released on
// the early return.
engine::Ptr<LogoScene> LogoScene::create()
{
    engine::Ptr<LogoScene> layer(new LogoScene());
    if (!layer->init()) return nullptr;
    return layer;
}

// The children go first, so that the splash sprite lets go of its texture before the cache drops
// its own entry.
LogoScene::~LogoScene()
{
    removeAllChildrenWithCleanup(true);
    engine::TextureCache::getInstance()->removeTextureForKey(kSplashPicture);
}

bool LogoScene::init()
{
    if (!engine::Layer::init()) return false;

    ApplicationConfig* config = ApplicationConfig::getInstance();
    m_dpiScale = config->GetDpiScale();
    m_dpiScaleX = config->GetDpiScaleX();
    m_dpiScaleY = config->GetDpiScaleY();

    // 0.016 s is slightly below the 1/60 s frame set at launch, so the timer is due on each frame.
    schedule(&LogoScene::updateGame, 0.016f);
    setTouchEnabled(true);
    m_sceneChange = false;
    m_elapsed = 0.f;

    // A missing picture is not an error: the layer then has no splash but still times out and
    // routes as usual.
    if (engine::Ptr<engine::Sprite> splash = engine::Sprite::create(kSplashPicture)) {
        splash->setPosition(160.f, 240.f);
        splash->setScale(m_dpiScale);
        addChild(splash, 0);
    }

    scorebook::Score book;
    scorebook::Load(0, book);
    engine::SimpleAudioEngine* audio = engine::SimpleAudioEngine::getInstance();
    audio->setEffectsVolume(book.seVolume);
    engine::log("effect volume = %f", audio->getEffectsVolume());

    // Loaded while the splash is showing, so that the first use of these sounds need not wait for
    // the files.
    audio->preloadEffect("Sound/clear.mp3");
    audio->preloadEffect("Sound/fall.wav");
    audio->preloadEffect("Sound/decide.wav");

    m_startAnnounced = false;
    return true;
}

// Adds up frame time until the splash has lasted longer than kSplashSeconds. It may go on being
// called after that, for instance during the fade, and relies on replaceScene() ignoring repeated
// calls.
void LogoScene::updateGame(float dt)
{
    m_elapsed += dt;
    if (!m_startAnnounced) {
        engine::messageBox("Aid", "command");
        m_startAnnounced = true;
    }
    if (m_elapsed > kSplashSeconds) replaceScene();
}

// A touch ends the splash early, whatever time has passed.
void LogoScene::ccTouchesBegan(const engine::TouchSet& touches, engine::Event* event)
{
    (void)touches;
    (void)event;
    replaceScene();
}

void LogoScene::replaceScene()
{
    // The timer and a touch can both arrive here, and the timer keeps asking on later frames. The
    // flag is set before the login, so one layer logs in and changes scene at most once.
    if (m_sceneChange) return;
    m_sceneChange = true;

    std::string name;
    const int code = TesmoNetHelper::getInstance()->Login(name);
    engine::log("playername = %s", name.c_str());

    SceneTable* scenes = SceneTable::getInstance();
    engine::Ptr<engine::Scene> next;
    // A successful login goes through catchUp(). A rejected login or a missing account leads to
    // registration, the named no-account code goes straight to the title, and any other code, such
    // as a failure not listed here, falls through to the how-to screen.
    switch (code) {
    case TesmoNetHelper::kLoginOk:
        next = catchUp();
        break;
    case TesmoNetHelper::kLoginRejected:
    case TesmoNetHelper::kLoginNoAccount:
        next = scenes->Create(SceneId::Register);
        break;
    case TesmoNetHelper::kLoginNoAccountNamed:
        next = scenes->Create(SceneId::Title);
        break;
    default:
        next = scenes->Create(SceneId::Howto);
        break;
    }
    if (next) engine::Director::getInstance()->replaceScene(engine::TransitionFade::create(0.5f, next));
}

engine::Ptr<engine::Scene> LogoScene::catchUp()
{
    for (RankingData::RankingKind kind = 0; kind < RankingData::kKindCount; ++kind) {
        // For each kind the pending score is submitted before the ranking is loaded, so that the
        // loaded ranking can already take it into account.
        TesmoNetHelper::getInstance()->SubmitBestScore(kind, TesmoNetHelper::kWhilePending);
        DB_MyRanking::getInstance()->LoadRanking(kind, RankingData::IsReverse(kind));
    }
    if (DB_MyRanking::getInstance()->IsExistInformation(true)) {
        // Set before the information scene is made, so the scene can find the flag while it is
        // being built.
        CommonGlobal::getInstance()->m_info_to_title = true;
        return SceneTable::getInstance()->Create(SceneId::Information);
    }
    return SceneTable::getInstance()->Create(SceneId::Title);
}
