// SoundLayer: level steps applied at once, stored in the score book only by the back button.
#include "menu/SoundLayer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/audio/SimpleAudioEngine.h"
#include "engine/scene/LabelTTF.h"
#include "engine/scene/Sprite.h"
#include "platform/ApplicationConfig.h"
#include "storage/ScoreBook.h"

namespace {
const char* const kClick = "Sound/decide.wav";

// The level of a stored volume, truncated toward zero.
// WARNING: the volume comes from the save file; out of range or not a number it would make the
// float-to-int conversion undefined, so it is held to 0..10 (not a number: the default 10).
int LevelOf(float volume)
{
    // Not a number fails both comparisons below and would reach the cast, so it is sorted out
    // first.
    if (std::isnan(volume)) return 10;
    const float level = volume * 10;
    if (level <= 0.f) return 0;
    if (level >= 10.f) return 10;
    // Only values strictly between 0 and 10 get here: 0.35 gives 3.5 and so level 3, while a
    // stored 0.7 rounds to 7 in float and keeps its level.
    return static_cast<int>(level);
}

std::string LevelText(int level)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d", level);
    return text;
}
} // namespace

engine::Ptr<SoundLayer> SoundLayer::create()
{
    engine::Ptr<SoundLayer> layer(new SoundLayer());
    if (!layer->init()) return nullptr;
    return layer;
}

bool SoundLayer::init()
{
    if (!engine::Layer::init()) return false;

    scorebook::Score book;
    scorebook::Load(0, book);
    m_secondLevel = LevelOf(book.secondVolume);
    m_effectLevel = LevelOf(book.seVolume);

    ApplicationConfig* config = ApplicationConfig::getInstance();
    m_dpiScale = config->GetDpiScale();
    m_dpiScaleX = config->GetDpiScaleX();
    m_dpiScaleY = config->GetDpiScaleY();
    schedule(&SoundLayer::updateGame, 0.016f);
    setTouchEnabled(true);
    m_leaving = 0;
    m_timer = 0.f;

    const float s = m_dpiScale;
    struct Child {
        const char* frame;
        float x, y, scaleX, scaleY;
        int tag;
    } children[] = {
        {"bg_gray.png", 160.f, 240.f, s * 7, s * 10, kTagDimmer},
        {"bg_large.png", 160.f, 283.f, s * 1.25f, s * 1.25f, kTagPanel},
        {"title_sound.png", 160.f, 377.f, s, s, kTagHeading},
        {"btn_sounddown.png", 60.f, 264.f, s, s, kTagDown},
        {"btn_soundup.png", 260.f, 264.f, s, s, kTagUp},
        {"title_se.png", 160.f, 325.f, s, s, kTagEffectHeading},
        {"btn_back.png", 160.f, 190.f, s, s, kTagBack},
    };
    // The tag is the drawing order too, so the dimmer lies lowest and the buttons on top. A sprite
    // that could not be made is left out; the hit test then finds no node and that button cannot
    // be pressed.
    for (const Child& c : children) {
        engine::Ptr<engine::Sprite> sprite = engine::Sprite::createWithSpriteFrameName(c.frame);
        if (!sprite) continue;
        sprite->setPosition(c.x, c.y);
        sprite->setScale(c.scaleX, c.scaleY);
        addChild(sprite, c.tag, c.tag);
    }
    if (engine::Ptr<engine::LabelTTF> label = engine::LabelTTF::create(LevelText(m_effectLevel), "Arial-BoldMT", 60)) {
        label->setColor(engine::Color3B(0, 0, 0));
        label->setPosition(160.f, 264.f);
        label->setScale(s);
        addChild(label, kTagLevelLabel, kTagLevelLabel);
    }
    return true;
}

void SoundLayer::updateGame(float dt)
{
    // Time counts only while the panel is shown, so the half-second touch guard measures from its
    // opening and not from the creation of the title.
    if (isVisible()) m_timer += dt;
}

void SoundLayer::replaceScene()
{
    m_leaving = 1;
}

// Level 7 becomes volume 0.7. The click comes after the volume change, so the player hears the new
// level; at 0 or 10 a further press repeats the same level and still clicks.
void SoundLayer::setLevel(int level)
{
    m_effectLevel = level;
    if (auto* label = dynamic_cast<engine::LabelTTF*>(getChildByTag(kTagLevelLabel)))
        label->setString(LevelText(m_effectLevel));
    engine::SimpleAudioEngine* audio = engine::SimpleAudioEngine::getInstance();
    audio->setEffectsVolume(m_effectLevel / 10.0f);
    audio->playEffect(kClick);
}

void SoundLayer::ccTouchesBegan(const engine::TouchSet& touches, engine::Event* event)
{
    (void)event;
    if (m_timer < 0.5f || !isVisible()) return;
    auto hit = [this](int tag, const engine::Vec2& p) {
        engine::Node* button = getChildByTag(tag);
        return button && button->boundingBox().containsPoint(p);
    };
    for (engine::Touch* touch : touches) {
        const engine::Vec2 p = convertToNodeSpace(touch->getLocation());
        if (hit(kTagBack, p)) {
            // The book is read again and only the effect volume replaced, so values saved by other
            // code since init are kept. Saving comes before the close handler, which lets the
            // title take over again.
            scorebook::Score book;
            scorebook::Load(0, book);
            book.seVolume = m_effectLevel / 10.0f;
            scorebook::Save(0, book);
            engine::SimpleAudioEngine::getInstance()->playEffect(kClick);
            if (m_onClose) m_onClose();
            // The title slides the panel away in 0.3 s, less than the 0.5 s guard, so touches on
            // the moving panel do nothing.
            m_timer = 0.f;
            return;
        }
        if (hit(kTagUp, p)) {
            // Each touch of the set is a step of its own: two fingers on the button raise level 5
            // to 7.
            setLevel(std::min(10, m_effectLevel + 1));
        } else if (hit(kTagDown, p)) {
            setLevel(std::max(0, m_effectLevel - 1));
        }
    }
}
