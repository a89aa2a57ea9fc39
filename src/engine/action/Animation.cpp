// Frame animations built from named sprite frames, and the action that shows them.
#include "engine/action/Animation.h"

#include "engine/resource/SpriteFrame.h"
#include "engine/resource/SpriteFrameCache.h"
#include "engine/scene/Sprite.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace engine {

Ptr<Animation> Animation::create() { return Ptr<Animation>(new Animation); }

Ptr<Animation> Animation::createWithSpriteFrames(const std::vector<Ptr<SpriteFrame>>& frames, float delayPerUnit)
{
    Ptr<Animation> a(new Animation);
    for (const auto& f : frames) a->addSpriteFrame(f);
    a->m_delay = delayPerUnit;
    return a;
}

Ptr<Animation> Animation::createWithPattern(const char* printfPattern, int count, float delayPerUnit)
{
    Ptr<Animation> a(new Animation);
    a->m_delay = delayPerUnit;
    if (!printfPattern) return a;
    SpriteFrameCache* cache = SpriteFrameCache::getInstance();
    char name[256];
    // NOTE: -1 probes quietly; an open-ended count stops at a bound so that a pattern
    // without %d, which names one frame forever, cannot loop without end.
    const int limit = count < 0 ? 100000 : count;
    for (int i = 0; i < limit; ++i) {
        std::snprintf(name, sizeof name, printfPattern, i);
        Ptr<SpriteFrame> f = count < 0 ? cache->findSpriteFrame(name) : cache->spriteFrameByName(name);
        if (!f) {
            if (count < 0) break;
            continue;
        }
        if (count < 0 && !a->m_frames.empty() && a->m_frames.front().get() == f && i > 0) break;
        a->addSpriteFrame(f);
    }
    return a;
}

Animation::~Animation() = default;

void Animation::addSpriteFrame(const Ptr<SpriteFrame>& frame)
{
    if (frame) m_frames.emplace_back(frame);
}

Ptr<Animate> Animate::create(const Ptr<Animation>& animation)
{
    if (!animation) return nullptr;
    Ptr<Animate> a(new Animate);
    a->m_animation = animation;
    a->initWithDuration(animation->getDuration());
    return a;
}

Animate::~Animate() = default;

void Animate::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    m_shown = -1;
    m_origFrame = nullptr;
    if (auto* sprite = dynamic_cast<Sprite*>(target))
        if (m_animation->getRestoreOriginalFrame()) m_origFrame = Ptr<SpriteFrame>(sprite->displayFrame());
}

void Animate::stop()
{
    if (m_origFrame)
        if (auto* sprite = dynamic_cast<Sprite*>(m_target)) sprite->setDisplayFrame(m_origFrame);
    m_origFrame = nullptr;
    ActionInterval::stop();
}

void Animate::update(float t)
{
    auto* sprite = dynamic_cast<Sprite*>(m_target);
    const auto& frames = m_animation->getFrames();
    if (!sprite || frames.empty()) return;
    const int n = static_cast<int>(frames.size());
    // Frame i is shown from i*delay up to (i+1)*delay; the last one from its start to the end.
    int index = static_cast<int>(std::floor(t * static_cast<float>(n) + 1e-4f));
    index = std::clamp(index, 0, n - 1);
    if (index != m_shown) {
        sprite->setDisplayFrame(frames[static_cast<size_t>(index)]);
        m_shown = index;
    }
}

} // namespace engine
