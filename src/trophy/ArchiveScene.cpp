// ArchiveScene: the trophy gallery, two pages of trophy pictures with a cursor and the selected trophy's texts.
#include "trophy/ArchiveScene.h"

#include "engine/audio/SimpleAudioEngine.h"
#include "engine/core/Director.h"
#include "engine/resource/SpriteFrameCache.h"
#include "engine/resource/TextureCache.h"
#include "engine/scene/LabelTTF.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/Transition.h"
#include "platform/ApplicationConfig.h"
#include "platform/SceneTable.h"
#include "trophy/ArchiveData.h"

namespace {

// init loads these two atlases and the destructor drops them by the same names, so both places
// must use the same constants.
const char* const kTreasurePlist = "Image/treasure/treasure1@2x.plist";
const char* const kTreasureTexture = "Image/treasure/treasure1@2x.png";
const char* const kTrophyPlist = "Image/trophy/trophy1@2x.plist";
const char* const kTrophyTexture = "Image/trophy/trophy1@2x.png";
const char* const kSndDecide = "Sound/decide.wav";
const char* const kFont = "Arial-BoldMT";
// Three U+FF1F: the name of a trophy not yet earned.
const char* const kUnknownName = "？？？";

// Columns times rows must equal kPerPage (5 x 4 = 20); otherwise two pictures of one page would
// share a place or a page would start in mid-grid.
constexpr int kGridColumns = 5;
constexpr int kGridRows = 4;

void playDecide() { engine::SimpleAudioEngine::getInstance()->playEffect(kSndDecide); }

} // namespace

engine::Ptr<engine::Scene> ArchiveScene::scene()
{
    engine::Ptr<engine::Scene> s = engine::Scene::create();
    engine::Ptr<ArchiveScene> layer = create();
    // If the layer could not be built, the caller still gets a scene, just an empty one.
    if (s && layer) s->addChild(layer);
    return s;
}

engine::Ptr<ArchiveScene> ArchiveScene::create()
{
    engine::Ptr<ArchiveScene> layer(new ArchiveScene());
    if (!layer->init()) return nullptr;
    return layer;
}

ArchiveScene::ArchiveScene() = default;

ArchiveScene::~ArchiveScene()
{
    // The children go first because their sprites draw from the frames and textures dropped below.
    removeAllChildrenWithCleanup(true);
    engine::SpriteFrameCache* frames = engine::SpriteFrameCache::getInstance();
    frames->removeSpriteFramesFromFile(kTreasurePlist);
    frames->removeSpriteFramesFromFile(kTrophyPlist);
    engine::TextureCache* textures = engine::TextureCache::getInstance();
    textures->removeTextureForKey(kTreasureTexture);
    textures->removeTextureForKey(kTrophyTexture);
}

// Row and column wrap at each page, so trophies 20 apart share a place. Index 7 is column 2, row
// 1, at (160, 316); index 27 gives row 5 % 4 = 1 and the same point.
engine::Vec2 ArchiveScene::PicturePosition(int index)
{
    const int c = index % kGridColumns;
    const int r = (index / kGridColumns) % kGridRows;
    return engine::Vec2(65.f * c + 30.f, 480.f - (69.f * r + 95.f));
}

// The same grid, 30 units higher than the picture: index 7 has its mark at (160, 346).
engine::Vec2 ArchiveScene::MarkPosition(int index)
{
    const int c = index % kGridColumns;
    const int r = (index / kGridColumns) % kGridRows;
    return engine::Vec2(65.f * c + 30.f, 480.f - (69.f * r + 65.f));
}

bool ArchiveScene::init()
{
    if (!engine::Layer::init()) return false;
    ApplicationConfig* config = ApplicationConfig::getInstance();
    m_dpiScale = config->GetDpiScale();
    m_dpiScaleX = config->GetDpiScaleX();
    m_dpiScaleY = config->GetDpiScaleY();
    m_page = 0;
    m_selection = -1;
    m_startState = kStartCreated;
    m_leaving = 0;

    // This is the gallery's own copy of the book. selectItem changes flags in it, and they reach
    // the file when replaceTitleScene saves.
    scorebook::Load(0, m_score);

    // The timer drives the start state. Touches are enabled at once, but ccTouchesBegan ignores
    // them until update has run twice.
    schedule(&ArchiveScene::update, 0.016f);
    setTouchEnabled(true);

    engine::SpriteFrameCache* frames = engine::SpriteFrameCache::getInstance();
    // The frames must be in the cache before the sprites below are created by frame name.
    frames->addSpriteFramesWithFile(kTreasurePlist, kTreasureTexture);
    frames->addSpriteFramesWithFile(kTrophyPlist, kTrophyTexture);

    auto addSprite = [this](const std::string& frame, const engine::Vec2& pos, int tag, bool visible) {
        engine::Ptr<engine::Sprite> sprite = engine::Sprite::createWithSpriteFrameName(frame);
        // A missing frame leaves out that one node and the gallery still opens; this is why later
        // lookups by tag test for null.
        if (!sprite) return engine::Ptr<engine::Sprite>();
        sprite->setPosition(pos);
        sprite->setScale(m_dpiScale);
        sprite->setVisible(visible);
        addChild(sprite, tag, tag);
        return sprite;
    };
    addSprite("bg_treasure.png", engine::Vec2(160.f, 240.f), kTagBackground, true);
    addSprite("btn_treasure_prev.png", engine::Vec2(50.f, 25.f), kTagPrevButton, true);
    addSprite("btn_treasure_next.png", engine::Vec2(270.f, 25.f), kTagNextButton, true);
    addSprite("btn_back.png", engine::Vec2(160.f, 25.f), kTagBackButton, true);
    // The starting point equals PicturePosition(0). Tag 2 is also the z order, which puts the
    // cursor below the pictures, whose tags start at 3.
    addSprite("select_cursor.png", engine::Vec2(30.f, 385.f), kTagCursor, false);

    auto addLabel = [this](float size, const engine::Color3B& color, const engine::Vec2& pos, int tag) {
        engine::Ptr<engine::LabelTTF> label = engine::LabelTTF::create("", kFont, size);
        label->setColor(color);
        label->setPosition(pos);
        label->setScale(m_dpiScale);
        label->setVisible(false);
        addChild(label, tag, tag);
    };
    addLabel(22.f, engine::Color3B(0, 0, 0), engine::Vec2(160.f, 113.f), kTagNameLabel);
    addLabel(16.f, engine::Color3B(100, 100, 255), engine::Vec2(160.f, 82.f), kTagConditionLabel);

    // Marks and pictures of both pages are all created here, hidden; turning a page just switches
    // their visibility. Marks take tags 36 to 67 and pictures 3 to 34, so the ranges do not meet.
    for (int i = 0; i < ArchiveData::kArchiveCount; ++i)
        addSprite("new_treasure.png", MarkPosition(i), kTagMarkFirst + i, false);
    ArchiveData* archive = ArchiveData::getInstance();
    for (int i = 0; i < ArchiveData::kArchiveCount; ++i) {
        ArchiveData::_ArchiveInfo* info = archive->GetInfo(i);
        if (info == nullptr) continue;
        engine::Ptr<engine::Sprite> picture = addSprite(info->image, PicturePosition(i), kTagPictureFirst + i, false);
        // The dark tint of an unearned trophy is set once. That suffices because this scene
        // changes flags from 1 to 2 and never from 0.
        if (picture && m_score.archive[i] == 0) picture->setColor(engine::Color3B(20, 20, 20));
    }

    updateInfo();
    // Must run before selectItem(0), which turns a flag of 1 into 2: the other way round, a new
    // trophy 0 would not get its mark shown.
    updatePageInfo();
    selectItem(0);

    engine::SimpleAudioEngine::getInstance()->preloadEffect(kSndDecide);
    return true;
}

void ArchiveScene::update(float dt)
{
    (void)dt;
    // The else matters: each call makes one step, so readiness takes two separate ticks. Once
    // ready, further calls change nothing.
    if (m_startState == kStartCreated)
        m_startState = kStartSettling;
    else if (m_startState == kStartSettling)
        m_startState = kStartReady;
}

void ArchiveScene::updatePageInfo()
{
    // Page 0 covers 0 to 19. Page 1 covers 20 to 39, of which the table fills 20 to 31, so its
    // last 8 places stay empty.
    const int first = kPerPage * m_page;
    for (int i = 0; i < ArchiveData::kArchiveCount; ++i) {
        engine::Node* mark = getChildByTag(kTagMarkFirst + i);
        engine::Node* picture = getChildByTag(kTagPictureFirst + i);
        if (i < first || i >= first + kPerPage) {
            // Marks are hidden here and nowhere else. One whose flag has become 2 is not shown
            // again when the player returns to the page.
            if (mark) mark->setVisible(false);
            if (picture) picture->setVisible(false);
        } else {
            // NOTE: a mark already shown stays shown while its page is on screen, so a trophy
            // just selected (flag now 2) keeps its mark until the page is left.
            if (mark && m_score.archive[i] == 1) mark->setVisible(true);
            if (picture) picture->setVisible(true);
        }
    }
}

void ArchiveScene::updateInfo()
{
    auto* name = dynamic_cast<engine::LabelTTF*>(getChildByTag(kTagNameLabel));
    auto* condition = dynamic_cast<engine::LabelTTF*>(getChildByTag(kTagConditionLabel));
    ArchiveData::_ArchiveInfo* info = ArchiveData::getInstance()->GetInfo(m_selection);
    // A selection of -1, as after a page turn, ends here with both texts hidden.
    if (info == nullptr) {
        if (name) name->setVisible(false);
        if (condition) condition->setVisible(false);
        return;
    }
    if (name) {
        // A non-null info means the selection lies in 0 to 31, so the flag can be read without
        // another test. The name stays hidden until the trophy is earned, while the condition is
        // shown either way.
        name->setString(m_score.archive[m_selection] != 0 ? info->name : std::string(kUnknownName));
        name->setVisible(true);
    }
    if (condition) {
        condition->setString(info->condition);
        condition->setVisible(true);
    }
}

void ArchiveScene::selectItem(int index)
{
    m_selection = index;
    // Selecting marks a new trophy as seen. A flag of 0 stays 0, so looking at an unearned trophy
    // does not award it.
    if (index >= 0 && index < ArchiveData::kArchiveCount && m_score.archive[index] == 1) m_score.archive[index] = 2;
    updateInfo();
    if (engine::Node* cursor = getChildByTag(kTagCursor)) {
        cursor->setPosition(PicturePosition(index));
        cursor->setVisible(true);
    }
}

void ArchiveScene::replaceTitleScene()
{
    // The gallery may still receive touches during the half-second fade; the flag keeps a second
    // one from saving and replacing the scene again.
    if (m_leaving) return;
    m_leaving = 1;
    // Without this save, trophies looked at during the visit would show as new the next time.
    scorebook::Save(0, m_score);
    engine::Director::getInstance()->replaceScene(engine::TransitionFade::create(0.5f, SceneTable::getInstance()->Create(SceneId::Title)));
}

void ArchiveScene::ccTouchesBegan(const engine::TouchSet& touches, engine::Event* event)
{
    (void)event;
    if (m_startState != kStartReady) return;
    auto contains = [this](int tag, const engine::Vec2& p) {
        engine::Node* node = getChildByTag(tag);
        // The test takes no account of visibility, so hidden nodes are hit too. The picture search
        // below must therefore keep to the current page: pictures 0 and 20 lie at the same place.
        return node != nullptr && node->boundingBox().containsPoint(p);
    };
    for (engine::Touch* touch : touches) {
        const engine::Vec2 p = touch->getLocation();
        if (contains(kTagBackButton, p)) {
            playDecide();
            replaceTitleScene();
            // Leaving ends the handling, so other touches of the same event are dropped.
            return;
        }
        if (contains(kTagPrevButton, p)) {
            playDecide();
            m_page -= 1;
            // The pages form a ring: going back from page 0 leads to page 1, and going forward
            // from page 1 leads to page 0.
            if (m_page < 0) m_page = 1;
        } else if (contains(kTagNextButton, p)) {
            playDecide();
            m_page += 1;
            if (m_page >= kPageCount) m_page = 0;
        } else {
            // The second limit matters on page 1, where the first alone would run to 39: from j =
            // 33 on, the tags are those of the new-trophy marks.
            for (int j = kPerPage * m_page; j < kPerPage * m_page + kPerPage && j < ArchiveData::kArchiveCount; ++j) {
                if (contains(kTagPictureFirst + j, p)) {
                    playDecide();
                    selectItem(j);
                }
            }
            // Skips the steps below, which belong to a page turn and would clear the selection
            // just made.
            continue;
        }
        // The selected trophy is no longer on screen after a page turn, and a cursor left in place
        // would point at a different one.
        m_selection = -1;
        if (engine::Node* cursor = getChildByTag(kTagCursor)) cursor->setVisible(false);
        updatePageInfo();
        updateInfo();
    }
}

void ArchiveScene::ccTouchesEnded(const engine::TouchSet& touches, engine::Event* event)
{
    (void)event;
    // Locations are read and nothing else happens on a touch's end.
    for (engine::Touch* touch : touches) (void)touch->getLocation();
}
