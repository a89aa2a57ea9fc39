// RegisterScene: the name-registration screen a new player passes through before the how-to.
#include "ranking/RegisterScene.h"

#include "engine/audio/SimpleAudioEngine.h"
#include "engine/core/Director.h"
#include "engine/resource/SpriteFrameCache.h"
#include "engine/resource/Texture2D.h"
#include "engine/resource/TextureCache.h"
#include "engine/scene/EditBox.h"
#include "engine/scene/Scale9Sprite.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/Transition.h"
#include "engine/system/Log.h"
#include "platform/ApplicationConfig.h"
#include "platform/SceneTable.h"
#include "ranking/DB_MyRanking.h"
#include "ranking/PlayerName.h"
#include "ranking/TesmoNetHelper.h"
#include "storage/RankingData.h"
#include "storage/ScoreBook.h"

namespace {

const char* const kJoyvanePlist = "Image/joyvane/joyvane1@2x.plist";
const char* const kJoyvaneTexture = "Image/joyvane/joyvane1@2x.png";
const char* const kCommonPlist = "Image/common/common1@2x.plist";
const char* const kCommonTexture = "Image/common/common1@2x.png";
const char* const kSndDecide = "Sound/decide.wav";
const char* const kPlaceholder = "タッチで入力";

} // namespace

// If the layer cannot be built, the scene is still returned, only without it; callers get an empty
// screen instead of null.
engine::Ptr<engine::Scene> RegisterScene::scene()
{
    engine::Ptr<engine::Scene> s = engine::Scene::create();
    engine::Ptr<RegisterScene> layer = create();
    if (s && layer) s->addChild(layer);
    return s;
}

// Gives null when init fails; the half-built layer is then released as the local Ptr goes out of
// scope.
engine::Ptr<RegisterScene> RegisterScene::create()
{
    engine::Ptr<RegisterScene> layer(new RegisterScene());
    if (!layer->init()) return nullptr;
    return layer;
}

RegisterScene::~RegisterScene()
{
    // Children go first so that the sprites drop their hold on the sheet before its frames and
    // texture leave the caches. The common sheet that init also loads stays cached.
    removeAllChildrenWithCleanup(true);
    engine::SpriteFrameCache::getInstance()->removeSpriteFramesFromFile(kJoyvanePlist);
    engine::TextureCache::getInstance()->removeTextureForKey(kJoyvaneTexture);
}

bool RegisterScene::init()
{
    if (!engine::Layer::init()) return false;
    // Has to come before the sheets are loaded, because the default format applies to textures
    // created afterwards. It is a static setting, not one of this layer.
    engine::Texture2D::setDefaultAlphaPixelFormat(engine::PixelFormat::RGBA4444);
    ApplicationConfig* config = ApplicationConfig::getInstance();
    m_dpiScale = config->GetDpiScale();
    m_dpiScaleX = config->GetDpiScaleX();
    m_dpiScaleY = config->GetDpiScaleY();
    schedule(&RegisterScene::updateGame, 0.016f);
    setTouchEnabled(true);
    m_leaving = false;
    m_elapsed = 0.f;

    // Both sheets must be registered before the sprites below, which are looked up by frame name.
    engine::SpriteFrameCache* frames = engine::SpriteFrameCache::getInstance();
    frames->addSpriteFramesWithFile(kJoyvanePlist, kJoyvaneTexture);
    frames->addSpriteFramesWithFile(kCommonPlist, kCommonTexture);

    // A node that cannot be created is skipped and init still succeeds, so code that fetches nodes
    // by tag later has to check for null.
    if (engine::Ptr<engine::Sprite> bg = engine::Sprite::createWithSpriteFrameName("bg_gray.png")) {
        bg->setPosition(engine::Vec2(160.f, 240.f));
        bg->setScale(m_dpiScale * 7.f, m_dpiScale * 10.f);
        addChild(bg, kTagBackground, kTagBackground);
    }
    if (engine::Ptr<engine::Sprite> panel = engine::Sprite::createWithSpriteFrameName("bg_entry.png")) {
        panel->setPosition(engine::Vec2(160.f, 255.f));
        panel->setScale(m_dpiScale * 1.25f);
        addChild(panel, kTagPanel, kTagPanel);
    }
    if (engine::Ptr<engine::Sprite> entry = engine::Sprite::createWithSpriteFrameName("btn_entry.png")) {
        entry->setPosition(engine::Vec2(160.f, 160.f));
        entry->setScale(m_dpiScale);
        addChild(entry, kTagEntryButton, kTagEntryButton);
    }
    engine::Ptr<engine::Scale9Sprite> fieldBackground = engine::Scale9Sprite::createWithSpriteFrameName("btn_name.png");
    if (engine::Ptr<engine::EditBox> field = engine::EditBox::create(engine::Size(268.f, 45.f), fieldBackground)) {
        field->setPosition(engine::Vec2(160.f, 291.f));
        field->setFontColor(engine::Color3B(0, 0, 0));
        field->setPlaceHolder(kPlaceholder);
        field->setMaxLength(static_cast<int>(kMaxPlayerNameChars));
        field->setReturnType(engine::KeyboardReturnType::DONE);
        addChild(field, kTagNameField, kTagNameField);
    }

    m_state = kStateCreated;
    return true;
}

// Drives the screen: the first update opens it for input, then it idles until ccTouchesBegan sets
// kStateTaken, and the following update registers and leaves.
void RegisterScene::updateGame(float dt)
{
    m_elapsed += dt;
    switch (m_state) {
    // Time counts from the first update, so with steps of 0.016 s the button answers from the 32nd
    // one (0.512 s, past the 0.5 s guard).
    case kStateCreated:
        m_state = kStateWaiting;
        break;
    case kStateTaken:
        m_state = kStateRegistering;
        // The registration runs in this same update.
        [[fallthrough]];
    case kStateRegistering: {
        // The result is needed at once, so the update does not go on until the call returns. On
        // false the scores and rankings are skipped, but the screen still moves on.
        if (TesmoNetHelper::getInstance()->Register(m_name)) {
            for (RankingData::RankingKind k = 0; k < RankingData::kKindCount; ++k) {
                // The score goes out before the neighbourhood is loaded, so that the downloaded
                // list can already reflect it.
                TesmoNetHelper::getInstance()->SubmitBestScore(k, TesmoNetHelper::kNow);
                DB_MyRanking::getInstance()->LoadRanking(k, RankingData::IsReverse(k));
                // Records the first known rank as told, so it is not announced as a change.
                DB_MyRanking::getInstance()->IsExistInformation(false);
            }
        }
        // Later updates during the fade fall into the default case, so the registration is not
        // repeated.
        m_state = kStateDone;
        replaceScene();
        break;
    }
    default:
        break;
    }
}

void RegisterScene::replaceScene()
{
    // A second call would play the sound again and start another transition.
    if (m_leaving) return;
    engine::SimpleAudioEngine::getInstance()->playEffect(kSndDecide);
    m_leaving = true;
    engine::Director::getInstance()->replaceScene(engine::TransitionFade::create(0.5f, SceneTable::getInstance()->Create(SceneId::Howto)));
}

void RegisterScene::ccTouchesBegan(const engine::TouchSet& touches, engine::Event* event)
{
    (void)event;
    if (!IsEntryButtonLive()) return;
    engine::Node* entry = getChildByTag(kTagEntryButton);
    auto* field = dynamic_cast<engine::EditBox*>(getChildByTag(kTagNameField));
    if (entry == nullptr || field == nullptr) return;
    for (engine::Touch* touch : touches) {
        // Touches outside the button are passed over; the first one inside it that finds text in
        // the field ends the loop.
        if (!entry->boundingBox().containsPoint(touch->getLocation())) continue;
        const std::string& text = field->getText();
        // The name is copied here because the field that holds the text is removed below.
        if (!text.empty()) m_name = text;
        if (!m_name.empty()) break;
    }
    // Still empty when no touch hit the button or the field was blank. The state and the field are
    // left alone, so the player can try again.
    if (m_name.empty()) return;
    engine::log("%s", m_name.c_str());
    // Removing the field ends keyboard input.
    removeChild(field, true);
    // Only hands the name over to updateGame. Leaving kStateWaiting also turns the button off, so
    // another tap cannot change the name.
    m_state = kStateTaken;
}
