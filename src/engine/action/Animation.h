// Frame animations: a list of sprite frames each shown for a time, and the action showing them.
#pragma once

#include "engine/action/Action.h"

#include <string>
#include <vector>

namespace engine {

class SpriteFrame;

class Animation : public Ref {
public:
    [[nodiscard]] static Ptr<Animation> create();
    [[nodiscard]] static Ptr<Animation> createWithSpriteFrames(const std::vector<Ptr<SpriteFrame>>& frames, float delayPerUnit);
    // Frames named by a printf pattern with the numbers 0, 1, 2, ... from the sprite-frame
    // cache; `count` -1 takes frames until the first name the cache does not hold. A name
    // missing within a positive count is skipped (the cache logs it).
    [[nodiscard]] static Ptr<Animation> createWithPattern(const char* printfPattern, int count, float delayPerUnit);
    ~Animation() override;

    void addSpriteFrame(const Ptr<SpriteFrame>& frame);
    void setDelayPerUnit(float d) { m_delay = d; }
    float getDelayPerUnit() const { return m_delay; }
    float getDuration() const { return m_delay * static_cast<float>(m_frames.size()); }
    const std::vector<Ptr<SpriteFrame>>& getFrames() const { return m_frames; }
    size_t getFrameCount() const { return m_frames.size(); }
    // Show the sprite's earlier frame again when the animation ends (off by default).
    void setRestoreOriginalFrame(bool restore) { m_restore = restore; }
    bool getRestoreOriginalFrame() const { return m_restore; }

private:
    std::vector<Ptr<SpriteFrame>> m_frames;
    float m_delay = 0.f;
    bool m_restore = false;
};

// Shows the frames of an animation on a Sprite target, each for the animation's delay.
class Animate : public ActionInterval {
public:
    [[nodiscard]] static Ptr<Animate> create(const Ptr<Animation>& animation);
    ~Animate() override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;
    Animation* getAnimation() const { return m_animation.get(); }

private:
    Ptr<Animation> m_animation;
    Ptr<SpriteFrame> m_origFrame;
    int m_shown = -1;
};

} // namespace engine
