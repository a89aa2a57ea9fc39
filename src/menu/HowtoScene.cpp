// HowtoScene: page turning on taps after the half-second guard, then the fade to the title.
#include "menu/HowtoScene.h"

#include "engine/audio/SimpleAudioEngine.h"
#include "engine/core/Director.h"
#include "engine/resource/SpriteFrameCache.h"
#include "engine/resource/Texture2D.h"
#include "engine/resource/TextureCache.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/Transition.h"
#include "platform/ApplicationConfig.h"
#include "platform/SceneTable.h"

namespace {
const char* const kSheet1 = "Image/howto/howto1@2x.plist";
const char* const kTexture1 = "Image/howto/howto1@2x.png";
const char* const kSheet2 = "Image/howto/howto2@2x.plist";
const char* const kTexture2 = "Image/howto/howto2@2x.png";
const char* const kSheetCommon = "Image/common/common1@2x.plist";
const char* const kTextureCommon = "Image/common/common1@2x.png";
const char* const kClick = "Sound/decide.wav";
} // namespace

engine::Ptr<engine::Scene> HowtoScene::scene()
{
    engine::Ptr<engine::Scene> scene = engine::Scene::create();
    engine::Ptr<HowtoScene> layer = HowtoScene::create();
    // If the layer could not be made, the scene is still returned, only empty; null comes back
    // only when the scene itself failed.
    if (scene && layer) scene->addChild(layer);
    return scene;
}

engine::Ptr<HowtoScene> HowtoScene::create()
{
    engine::Ptr<HowtoScene> layer(new HowtoScene());
    if (!layer->init()) return nullptr;
    return layer;
}

HowtoScene::~HowtoScene()
{
    // The sprites go first, so that none of them still uses the frames and the texture dropped
    // next.
    removeAllChildrenWithCleanup(true);
    // NOTE: the second page's sheet and the common sheet stay loaded.
    engine::SpriteFrameCache::getInstance()->removeSpriteFramesFromFile(kSheet1);
    engine::TextureCache::getInstance()->removeTextureForKey(kTexture1);
}

bool HowtoScene::init()
{
    if (!engine::Layer::init()) return false;

    // WARNING: stays in force after this scene; later screens load their textures in 4-4-4-4.
    engine::Texture2D::setDefaultAlphaPixelFormat(engine::PixelFormat::RGBA4444);

    ApplicationConfig* config = ApplicationConfig::getInstance();
    m_dpiScale = config->GetDpiScale();
    m_dpiScaleX = config->GetDpiScaleX();
    m_dpiScaleY = config->GetDpiScaleY();
    schedule(&HowtoScene::updateGame, 0.016f);
    setTouchEnabled(true);
    m_leaving = 0;
    m_timer = 0.f;

    engine::SpriteFrameCache* frames = engine::SpriteFrameCache::getInstance();
    // The sheets must be in the cache before the loop below asks for the pages by frame name.
    frames->addSpriteFramesWithFile(kSheet1, kTexture1);
    frames->addSpriteFramesWithFile(kSheet2, kTexture2);
    frames->addSpriteFramesWithFile(kSheetCommon, kTextureCommon);

    const char* pages[] = {"howto_01.png", "howto_02.png"};
    // The tag is also the index into pages and the drawing order: tag 0 takes howto_01.png, tag 1
    // takes howto_02.png. Both pages lie at the same spot and only the first starts visible, so
    // turning the page is just a swap of visibility.
    for (int tag = kTagFirstPage; tag <= kTagSecondPage; ++tag) {
        engine::Ptr<engine::Sprite> page = engine::Sprite::createWithSpriteFrameName(pages[tag]);
        if (!page) continue;
        page->setPosition(160.f, 240.f);
        page->setScale(m_dpiScale);
        page->setVisible(tag == kTagFirstPage);
        addChild(page, tag, tag);
    }

    m_pageState = kPageFirst;
    engine::SimpleAudioEngine::getInstance()->preloadEffect(kClick);
    return true;
}

// Carries out what a tap asked for: ccTouchesBegan only sets kPageTurning, and the next call here
// swaps the two sprites and moves on to kPageSecond. A page whose sprite was not made is skipped,
// while the state still advances.
void HowtoScene::updateGame(float dt)
{
    m_timer += dt;
    switch (m_pageState) {
    case kPageEnter:
        m_pageState = kPageFirst;
        break;
    case kPageTurning:
        m_pageState = kPageSecond;
        if (engine::Node* first = getChildByTag(kTagFirstPage)) first->setVisible(false);
        if (engine::Node* second = getChildByTag(kTagSecondPage)) second->setVisible(true);
        break;
    case kPageHold:
        m_pageState = kPageHeld;
        break;
    default:
        break;
    }
}

void HowtoScene::ccTouchesBegan(const engine::TouchSet& touches, engine::Event* event)
{
    (void)touches;
    (void)event;
    // m_timer runs from init and is not set back when the page turns. A tap at 0.3 s is ignored,
    // one at 0.6 s turns the page, and the next one counts as soon as updateGame has reached
    // kPageSecond.
    if (m_timer < 0.5f) return;
    // Where the finger lands does not matter, and a whole touch set counts as one tap. In
    // kPageTurning neither branch matches, so a tap there cannot skip the second page.
    if (m_pageState == kPageFirst) {
        engine::SimpleAudioEngine::getInstance()->playEffect(kClick);
        m_pageState = kPageTurning;
    } else if (m_pageState == kPageSecond) {
        engine::SimpleAudioEngine::getInstance()->playEffect(kClick);
        replaceScene();
        m_pageState = kPageLeaving;
    }
}

void HowtoScene::replaceScene()
{
    // This method is public, so its own flag, apart from the page state, keeps a second call from
    // starting another fade.
    if (m_leaving == 1) return;
    m_leaving = 1;
    engine::Director::getInstance()->replaceScene(engine::TransitionFade::create(0.5f, SceneTable::getInstance()->Create(SceneId::Title)));
}
