// InformationScene: tells the player that their world rank changed since it was last told.
#include "ranking/InformationScene.h"

#include <cstdio>

#include "engine/audio/SimpleAudioEngine.h"
#include "engine/core/Director.h"
#include "engine/resource/SpriteFrameCache.h"
#include "engine/resource/Texture2D.h"
#include "engine/resource/TextureCache.h"
#include "engine/scene/LabelTTF.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/Transition.h"
#include "platform/ApplicationConfig.h"
#include "platform/CommonGlobal.h"
#include "platform/SceneTable.h"
#include "ranking/DB_MyRanking.h"

namespace {

// The change sheet belongs to this screen and is dropped in the destructor. The common sheet is
// used by other screens too, so it is loaded here but never removed here.
const char* const kChangePlist = "Image/change/change1@2x.plist";
const char* const kChangeTexture = "Image/change/change1@2x.png";
const char* const kCommonPlist = "Image/common/common1@2x.plist";
const char* const kCommonTexture = "Image/common/common1@2x.png";
const char* const kSndDecide = "Sound/decide.wav";
const char* const kSndClear = "Sound/clear.mp3";
const char* const kSndFall = "Sound/fall.wav";
const char* const kFont = "Arial-BoldMT";

// Per-page node tags are page + one of these.
const int kPageTagOffsets[] = {1, 3, 5, 7, 9, 11};

} // namespace

// This is more than a query: the test behind it can write the current rank into the ranking save.
// Kinds looked at before the first hit may therefore already have been recorded.
bool InformationScene::IsExistInformation(bool atBoot)
{
    return DB_MyRanking::getInstance()->IsExistInformation(atBoot);
}

bool InformationScene::isExistInformation(bool atBoot, RankingData::RankingKind kind)
{
    return DB_MyRanking::getInstance()->isExistInformation(atBoot, kind);
}

// If the layer fails to initialise, the caller still gets a scene, only an empty one.
engine::Ptr<engine::Scene> InformationScene::scene()
{
    engine::Ptr<engine::Scene> s = engine::Scene::create();
    engine::Ptr<InformationScene> layer = create();
    if (s && layer) s->addChild(layer);
    return s;
}

engine::Ptr<InformationScene> InformationScene::create()
{
    engine::Ptr<InformationScene> layer(new InformationScene());
    if (!layer->init()) return nullptr;
    return layer;
}

// The children go first, so that the sprites let go of their frames and texture before both are
// taken out of the caches.
InformationScene::~InformationScene()
{
    removeAllChildrenWithCleanup(true);
    engine::SpriteFrameCache::getInstance()->removeSpriteFramesFromFile(kChangePlist);
    engine::TextureCache::getInstance()->removeTextureForKey(kChangeTexture);
}

// The size steps down as the number gains digits, to keep long ranks within the panel. For
// example, 99 gets 68, 100 gets 65 and 12345, with five digits, gets 56.
float InformationScene::RankFontSize(long value)
{
    if (value <= 99) return 68.f;
    if (value <= 999) return 65.f;
    if (value <= 9999) return 63.f;
    if (value <= 99999) return 56.f;
    if (value <= 999999) return 46.f;
    if (value <= 9999999) return 41.f;
    return 36.f;
}

bool InformationScene::init()
{
    if (!engine::Layer::init()) return false;
    // This is a shared default rather than a setting of this layer, and it has to be in place
    // before the sheets below are loaded.
    engine::Texture2D::setDefaultAlphaPixelFormat(engine::PixelFormat::RGBA4444);
    ApplicationConfig* config = ApplicationConfig::getInstance();
    m_dpiScale = config->GetDpiScale();
    m_dpiScaleX = config->GetDpiScaleX();
    m_dpiScaleY = config->GetDpiScaleY();
    schedule(&InformationScene::updateGame, 0.016f);
    setTouchEnabled(true);
    m_leaving = false;
    m_elapsed = 0.f;
    // Stays 0 unless a rank is known further down; updateGame() takes 0 as the signal to leave.
    m_pageCount = 0;
    m_currentPage = 0;

    engine::SpriteFrameCache* frames = engine::SpriteFrameCache::getInstance();
    frames->addSpriteFramesWithFile(kChangePlist, kChangeTexture);
    frames->addSpriteFramesWithFile(kCommonPlist, kCommonTexture);

    // The tag doubles as the z order, so the tag values decide what covers what. A frame that is
    // missing from the sheets is skipped without failing init().
    auto addSprite = [this](const char* frame, const engine::Vec2& pos, float sx, float sy, int tag) {
        engine::Ptr<engine::Sprite> sprite = engine::Sprite::createWithSpriteFrameName(frame);
        if (!sprite) return;
        sprite->setPosition(pos);
        sprite->setScale(sx, sy);
        addChild(sprite, tag, tag);
    };
    auto addRank = [this](long value, const engine::Vec2& pos) {
        // 32 characters hold any long: a 64-bit value needs at most 20 with its sign, plus the
        // terminator.
        char text[32];
        std::snprintf(text, sizeof text, "%ld", value);
        engine::Ptr<engine::LabelTTF> label = engine::LabelTTF::create(text, kFont, RankFontSize(value));
        label->setColor(engine::Color3B(0, 0, 0));
        label->setPosition(pos);
        label->setScale(m_dpiScale);
        addChild(label, kTagRankLabel, kTagRankLabel);
    };

    addSprite("bg_gray.png", engine::Vec2(160.f, 240.f), m_dpiScale * 7.f, m_dpiScale * 10.f, kTagBackground);

    RankingData* store = RankingData::getInstance();
    RankingData::_tRankingSave save;
    // Only kind 0 gets a page here, so m_pageCount ends up as 0 or 1.
    store->LoadData(0, save);
    long current = 0;
    // WARNING: callers open this scene only after IsExistInformation answered true; should it
    // be opened without a known rank, no page is built and the first update leaves at once
    // (rather than tell a rank nobody knows).
    if (DB_MyRanking::getInstance()->GetMyRank(current, 0)) {
        const long last = save.lastRank;
        // A smaller number is a better rank. Going from 50 to 30 is an improvement, with 30 as
        // upper and 50 as lower; going from 30 to 50 is a drop, again with 30 as upper and 50 as
        // lower. The better rank is thus always on top, and the arrow and title tell the
        // direction.
        const bool improved = last > current;
        m_improved[0] = improved;
        const long upper = improved ? current : last;
        const long lower = improved ? last : current;
        const float big = m_dpiScale * 1.25f;
        addSprite(improved ? "change_title1.png" : "change_title2.png", engine::Vec2(160.f, 378.f), big, big,
                  kTagTitle);
        addSprite(improved ? "arrow1.png" : "arrow2.png", engine::Vec2(155.f, 243.f), m_dpiScale, m_dpiScale,
                  kTagArrow);
        // Added after the title and arrow but drawn beneath them, since its tag, and so its z
        // order, is lower.
        addSprite(improved ? "bg_ranking_change1.png" : "bg_ranking_change2.png", engine::Vec2(160.f, 233.f), big,
                  big, kTagPanel);
        addRank(upper, engine::Vec2(154.f, 311.f));
        addRank(lower, engine::Vec2(154.f, 170.f));

        // Told from now on, even if the player leaves before touching the next button.
        save.lastRank = current;
        store->SaveData(0, save);
        m_pageCount += 1;
    }

    addSprite("btn_next.png", engine::Vec2(160.f, 90.f), m_dpiScale, m_dpiScale, kTagNextButton);
    updateInformation();
    // The sound is left to the first updateGame(), which also moves the state on to kSoundPlayed.
    // Until then the next button does not answer.
    m_soundState = kSoundDue;
    return true;
}

// Shows the current page's nodes and hides those of the other pages. The background and the next
// button have no entry in the offsets for page 0, so they stay visible.
void InformationScene::updateInformation()
{
    for (int p = 0; p < m_pageCount; ++p) {
        const bool shown = p == m_currentPage;
        // NOTE: both rank labels of a page share one tag, so every child is looked at.
        for (const auto& child : getChildren())
            for (int offset : kPageTagOffsets)
                if (child->getTag() == p + offset) child->setVisible(shown);
    }
}

void InformationScene::updateGame(float dt)
{
    m_elapsed += dt;
    if (m_pageCount <= 0) {
        // Runs again on each update while the fade is under way; the m_leaving test in
        // replaceScene() keeps that from starting a second transition.
        replaceScene();
        return;
    }
    if (m_soundState == kSoundDue) {
        engine::SimpleAudioEngine* audio = engine::SimpleAudioEngine::getInstance();
        // Silences effects still running, so that the page's own sound is heard alone.
        audio->stopAllEffects();
        const char* sound = m_improved[m_currentPage] ? kSndClear : kSndFall;
        audio->preloadEffect(sound);
        audio->playEffect(sound);
        m_soundState = kSoundPlayed;
    }
}

void InformationScene::replaceScene()
{
    if (m_leaving) return;
    m_leaving = true;
    CommonGlobal* global = CommonGlobal::getInstance();
    engine::Ptr<engine::Scene> next;
    // The flag works once: it is cleared as it is used, so a later visit goes on to the ranking
    // screen unless someone sets it again.
    if (global->m_info_to_title) {
        global->m_info_to_title = false;
        next = SceneTable::getInstance()->Create(SceneId::Title);
    } else {
        next = SceneTable::getInstance()->Create(SceneId::Ranking);
    }
    engine::Director::getInstance()->replaceScene(engine::TransitionFade::create(0.5f, next));
}

void InformationScene::ccTouchesBegan(const engine::TouchSet& touches, engine::Event* event)
{
    (void)event;
    if (!IsNextButtonLive()) return;
    engine::Node* next = getChildByTag(kTagNextButton);
    if (next == nullptr) return;
    for (engine::Touch* touch : touches) {
        if (!next->boundingBox().containsPoint(touch->getLocation())) continue;
        m_currentPage += 1;
        // With a single page the first accepted tap takes m_currentPage from 0 to 1, which equals
        // m_pageCount, and the scene is left. The last page stays on show during the fade because
        // updateInformation() is not called.
        if (m_currentPage >= m_pageCount) {
            engine::SimpleAudioEngine::getInstance()->playEffect(kSndDecide);
            replaceScene();
            // Must not be kSoundDue here: m_currentPage is now one past the last page, and
            // updateGame() would use it as an index into m_improved. It also makes
            // IsNextButtonLive() false, so taps during the fade are ignored.
            m_soundState = kSoundLeaving;
            return;
        }
        m_soundState = kSoundDue;
        updateInformation();
        // Restarts the touch guard, so the new page cannot be tapped away before
        // kTouchGuardSeconds have passed.
        m_elapsed = 0.f;
    }
}
