// Interval actions (move, scale, rotate, fade, tint, delay), composites and easing.
#pragma once

#include "engine/action/Action.h"
#include "engine/core/Geometry.h"

#include <cstddef>
#include <initializer_list>
#include <utility>
#include <vector>

namespace engine {

namespace detail {
inline void appendAction(std::vector<Ptr<FiniteTimeAction>>& list, const Ptr<FiniteTimeAction>& a) { if (a) list.push_back(a); }
inline void appendAction(std::vector<Ptr<FiniteTimeAction>>& list, std::nullptr_t) { (void)list; }
} // namespace detail

class MoveTo : public ActionInterval {
public:
    [[nodiscard]] static Ptr<MoveTo> create(float duration, const Vec2& position);
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    Vec2 m_end, m_start, m_delta;
};

class MoveBy : public ActionInterval {
public:
    [[nodiscard]] static Ptr<MoveBy> create(float duration, const Vec2& delta);
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    Vec2 m_delta, m_start;
};

class ScaleTo : public ActionInterval {
public:
    [[nodiscard]] static Ptr<ScaleTo> create(float duration, float scale);
    [[nodiscard]] static Ptr<ScaleTo> create(float duration, float scaleX, float scaleY);
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    float m_endX = 1.f, m_endY = 1.f, m_startX = 1.f, m_startY = 1.f;
};

class ScaleBy : public ScaleTo {
public:
    [[nodiscard]] static Ptr<ScaleBy> create(float duration, float scale);
    [[nodiscard]] static Ptr<ScaleBy> create(float duration, float scaleX, float scaleY);
    void startWithTarget(Node* target) override;

private:
    float m_byX = 1.f, m_byY = 1.f;
};

// Turns the shorter way round to the given angle (degrees, clockwise).
class RotateTo : public ActionInterval {
public:
    [[nodiscard]] static Ptr<RotateTo> create(float duration, float degrees);
    void startWithTarget(Node* target) override;
    void update(float t) override;

private:
    float m_end = 0.f, m_start = 0.f, m_diff = 0.f;
};

class RotateBy : public ActionInterval {
public:
    [[nodiscard]] static Ptr<RotateBy> create(float duration, float degrees);
    void startWithTarget(Node* target) override;
    void update(float t) override;

private:
    float m_by = 0.f, m_start = 0.f;
};

// From opacity 0 to 255.
class FadeIn : public ActionInterval {
public:
    [[nodiscard]] static Ptr<FadeIn> create(float duration);
    void update(float t) override;
};

// From opacity 255 to 0.
class FadeOut : public ActionInterval {
public:
    [[nodiscard]] static Ptr<FadeOut> create(float duration);
    void update(float t) override;
};

// From the current opacity to the given one.
class FadeTo : public ActionInterval {
public:
    [[nodiscard]] static Ptr<FadeTo> create(float duration, uint8_t opacity);
    void startWithTarget(Node* target) override;
    void update(float t) override;

private:
    uint8_t m_to = 255, m_from = 255;
};

// From the current colour to the given one.
class TintTo : public ActionInterval {
public:
    [[nodiscard]] static Ptr<TintTo> create(float duration, uint8_t r, uint8_t g, uint8_t b);
    void startWithTarget(Node* target) override;
    void update(float t) override;

private:
    Color3B m_to, m_from;
};

class DelayTime : public ActionInterval {
public:
    [[nodiscard]] static Ptr<DelayTime> create(float duration);
};

// Runs its actions one after another; time left over when one ends goes to the next, so
// instant actions after an interval run in the frame in which the interval ends.
class Sequence : public ActionInterval {
public:
    // Takes actions as Ptr<...>, raw pointers or lists; null entries (a trailing nullptr) are skipped.
    template <class... A>
    [[nodiscard]] static Ptr<Sequence> create(A&&... actions)
    {
        std::vector<Ptr<FiniteTimeAction>> list;
        list.reserve(sizeof...(A));
        (detail::appendAction(list, std::forward<A>(actions)), ...);
        return createWithList(list);
    }
    [[nodiscard]] static Ptr<Sequence> create(std::initializer_list<Ptr<FiniteTimeAction>> actions)
    {
        return createWithList(std::vector<Ptr<FiniteTimeAction>>(actions));
    }
    [[nodiscard]] static Ptr<Sequence> createWithList(const std::vector<Ptr<FiniteTimeAction>>& actions);

    void startWithTarget(Node* target) override;
    void stop() override;
    bool isDone() const override { return m_current >= m_actions.size(); }
    float advance(float dt) override;

private:
    std::vector<Ptr<FiniteTimeAction>> m_actions;
    size_t m_current = 0;
    bool m_currentStarted = false;
};

// Runs its actions at the same time; done when the longest is.
class Spawn : public ActionInterval {
public:
    // Takes actions as Ptr<...>, raw pointers or lists; null entries (a trailing nullptr) are skipped.
    template <class... A>
    [[nodiscard]] static Ptr<Spawn> create(A&&... actions)
    {
        std::vector<Ptr<FiniteTimeAction>> list;
        list.reserve(sizeof...(A));
        (detail::appendAction(list, std::forward<A>(actions)), ...);
        return createWithList(list);
    }
    [[nodiscard]] static Ptr<Spawn> create(std::initializer_list<Ptr<FiniteTimeAction>> actions)
    {
        return createWithList(std::vector<Ptr<FiniteTimeAction>>(actions));
    }
    [[nodiscard]] static Ptr<Spawn> createWithList(const std::vector<Ptr<FiniteTimeAction>>& actions);

    void startWithTarget(Node* target) override;
    void stop() override;
    bool isDone() const override;
    float advance(float dt) override;

private:
    std::vector<Ptr<FiniteTimeAction>> m_actions;
    std::vector<char> m_done;
};

class Repeat : public ActionInterval {
public:
    [[nodiscard]] static Ptr<Repeat> create(const Ptr<FiniteTimeAction>& action, unsigned times);
    void startWithTarget(Node* target) override;
    void stop() override;
    bool isDone() const override { return m_count >= m_times; }
    float advance(float dt) override;

private:
    Ptr<FiniteTimeAction> m_inner;
    unsigned m_times = 1;
    unsigned m_count = 0;
};

// Never done; stopped only by the node (stopAction, stopAllActions, cleanup).
class RepeatForever : public ActionInterval {
public:
    [[nodiscard]] static Ptr<RepeatForever> create(const Ptr<FiniteTimeAction>& action);
    void startWithTarget(Node* target) override;
    void stop() override;
    bool isDone() const override { return false; }
    float advance(float dt) override;
    FiniteTimeAction* getInnerAction() const { return m_inner.get(); }

private:
    Ptr<FiniteTimeAction> m_inner;
};

// Rate-curved progress of an inner interval action: in = t^rate, out = t^(1/rate).
class EaseIn : public ActionInterval {
public:
    [[nodiscard]] static Ptr<EaseIn> create(const Ptr<ActionInterval>& action, float rate);
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;

protected:
    Ptr<ActionInterval> m_inner;
    float m_rate = 2.f;
};

class EaseOut : public EaseIn {
public:
    [[nodiscard]] static Ptr<EaseOut> create(const Ptr<ActionInterval>& action, float rate);
    void update(float t) override;
};

} // namespace engine
