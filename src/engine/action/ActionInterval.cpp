// Interval actions, composites (with leftover time carried over) and easing.
#include "engine/action/ActionInterval.h"

#include "engine/scene/Node.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
// Works in float so that falling values do not wrap, then clamps, since an out-of-range t would
// otherwise overflow the byte. Halves round away from zero: 0 to 255 at t = 0.5 gives 127.5,
// stored as 128.
uint8_t lerpByte(uint8_t from, uint8_t to, float t)
{
    const float v = static_cast<float>(from) + (static_cast<float>(to) - static_cast<float>(from)) * t;
    return static_cast<uint8_t>(std::lround(std::clamp(v, 0.f, 255.f)));
}

// Takes over a freshly allocated action and sets its duration, with negative values raised to 0 by
// initWithDuration().
template <class T>
Ptr<T> withDuration(T* action, float duration)
{
    Ptr<T> p(action);
    p->initWithDuration(duration);
    return p;
}
} // namespace

// ---- move, scale, rotate ----

Ptr<MoveTo> MoveTo::create(float duration, const Vec2& position)
{
    Ptr<MoveTo> a = withDuration(new MoveTo, duration);
    a->m_end = position;
    return a;
}
// The start point is read here rather than in create(), so an action placed later in a sequence
// begins where the earlier ones left the node.
void MoveTo::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    m_start = target->getPosition();
    m_delta = m_end - m_start;
}
void MoveTo::update(float t)
{
    // At the end the stored target is used directly, so float rounding in start + delta cannot
    // leave the node slightly off.
    if (m_target) m_target->setPosition(t >= 1.f ? m_end : m_start + m_delta * t);
}

Ptr<MoveBy> MoveBy::create(float duration, const Vec2& delta)
{
    Ptr<MoveBy> a = withDuration(new MoveBy, duration);
    a->m_delta = delta;
    return a;
}
// Each start takes the current position as its base, so repeats add up: a delta of 10 run three
// times moves the node by 30.
void MoveBy::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    m_start = target->getPosition();
}
void MoveBy::update(float t)
{
    // Computed from the saved start, not from the current position, so moves made by others during
    // the run are overwritten.
    if (m_target) m_target->setPosition(m_start + m_delta * t);
}

Ptr<ScaleTo> ScaleTo::create(float duration, float scale) { return create(duration, scale, scale); }
Ptr<ScaleTo> ScaleTo::create(float duration, float scaleX, float scaleY)
{
    Ptr<ScaleTo> a = withDuration(new ScaleTo, duration);
    a->m_endX = scaleX;
    a->m_endY = scaleY;
    return a;
}
void ScaleTo::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    m_startX = target->getScaleX();
    m_startY = target->getScaleY();
}
void ScaleTo::update(float t)
{
    if (!m_target) return;
    if (t >= 1.f)
        m_target->setScale(m_endX, m_endY);
    else
        m_target->setScale(m_startX + (m_endX - m_startX) * t, m_startY + (m_endY - m_startY) * t);
}

Ptr<ScaleBy> ScaleBy::create(float duration, float scale) { return create(duration, scale, scale); }
Ptr<ScaleBy> ScaleBy::create(float duration, float scaleX, float scaleY)
{
    Ptr<ScaleBy> a = withDuration(new ScaleBy, duration);
    a->m_byX = scaleX;
    a->m_byY = scaleY;
    return a;
}
// The base class must start first, because it fills in the start scales used here. A node at scale
// 2 with a factor of 1.5 gets an end scale of 3, and ScaleTo::update() does the rest.
void ScaleBy::startWithTarget(Node* target)
{
    ScaleTo::startWithTarget(target);
    m_endX = m_startX * m_byX;
    m_endY = m_startY * m_byY;
}

Ptr<RotateTo> RotateTo::create(float duration, float degrees)
{
    Ptr<RotateTo> a = withDuration(new RotateTo, duration);
    a->m_end = degrees;
    return a;
}
// Turns the shorter way by bringing the difference into -180 to 180. From 350 to 10 the difference
// is -340, which becomes 20, so the node ends at 370, the same direction as 10. fmod keeps the
// sign, so a start of -370 becomes -10.
void RotateTo::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    m_start = std::fmod(target->getRotation(), 360.f);
    m_diff = m_end - m_start;
    while (m_diff > 180.f) m_diff -= 360.f;
    while (m_diff < -180.f) m_diff += 360.f;
}
void RotateTo::update(float t)
{
    if (m_target) m_target->setRotation(m_start + m_diff * t);
}

Ptr<RotateBy> RotateBy::create(float duration, float degrees)
{
    Ptr<RotateBy> a = withDuration(new RotateBy, duration);
    a->m_by = degrees;
    return a;
}
// The angle is not folded as in RotateTo, so a turn of 720 really makes two full rounds.
void RotateBy::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    m_start = target->getRotation();
}
void RotateBy::update(float t)
{
    if (m_target) m_target->setRotation(m_start + m_by * t);
}

// ---- opacity, colour, delay ----

Ptr<FadeIn> FadeIn::create(float duration) { return withDuration(new FadeIn, duration); }
// Runs from 0 whatever the node's opacity was, so a half-visible node jumps to transparent first.
// FadeOut likewise begins at 255; FadeTo is the one that starts from the current value.
void FadeIn::update(float t)
{
    if (m_target) m_target->setOpacity(lerpByte(0, 255, t));
}

Ptr<FadeOut> FadeOut::create(float duration) { return withDuration(new FadeOut, duration); }
void FadeOut::update(float t)
{
    if (m_target) m_target->setOpacity(lerpByte(255, 0, t));
}

Ptr<FadeTo> FadeTo::create(float duration, uint8_t opacity)
{
    Ptr<FadeTo> a = withDuration(new FadeTo, duration);
    a->m_to = opacity;
    return a;
}
void FadeTo::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    m_from = target->getOpacity();
}
void FadeTo::update(float t)
{
    if (m_target) m_target->setOpacity(lerpByte(m_from, m_to, t));
}

Ptr<TintTo> TintTo::create(float duration, uint8_t r, uint8_t g, uint8_t b)
{
    Ptr<TintTo> a = withDuration(new TintTo, duration);
    a->m_to = Color3B(r, g, b);
    return a;
}
void TintTo::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    m_from = target->getColor();
}
void TintTo::update(float t)
{
    if (m_target)
        m_target->setColor(Color3B(lerpByte(m_from.r, m_to.r, t), lerpByte(m_from.g, m_to.g, t), lerpByte(m_from.b, m_to.b, t)));
}

Ptr<DelayTime> DelayTime::create(float duration) { return withDuration(new DelayTime, duration); }

// ---- sequence ----

Ptr<Sequence> Sequence::createWithList(const std::vector<Ptr<FiniteTimeAction>>& actions)
{
    Ptr<Sequence> s(new Sequence);
    float total = 0.f;
    // Null entries are dropped here, which lets advance() and stop() use the stored actions
    // without checking them. The total is the sum of the kept durations.
    for (auto& a : actions)
        if (a) {
            s->m_actions.emplace_back(a);
            total += a->getDuration();
        }
    s->initWithDuration(total);
    return s;
}

// No child is started yet. advance() starts each one when its turn comes, so that it reads the
// node's state as left by the child before it.
void Sequence::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    m_current = 0;
    m_currentStarted = false;
}

void Sequence::stop()
{
    // Only the current child can be running: earlier ones were stopped as they finished, and later
    // ones have not been started.
    if (m_current < m_actions.size() && m_currentStarted) m_actions[m_current]->stop();
    m_currentStarted = false;
    ActionInterval::stop();
}

float Sequence::advance(float dt)
{
    // Taken before any child runs, so that it can be compared after each callback.
    const unsigned id = runId();
    m_started = true;
    m_elapsed += dt;
    float remaining = dt;
    while (m_current < m_actions.size()) {
        FiniteTimeAction* a = m_actions[m_current].get();
        if (!m_currentStarted) {
            a->startWithTarget(m_target);
            m_currentStarted = true;
        }
        const float left = a->advance(remaining);
        if (!stillRunning(id)) return 0.f; // a callback stopped or restarted this sequence
        if (!a->isDone()) return 0.f;
        a->stop();
        ++m_current;
        m_currentStarted = false;
        // Even with nothing left over the loop goes on, so an instant action placed after an
        // interval acts in the frame in which the interval ends.
        remaining = left;
    }
    return remaining;
}

// ---- spawn ----

Ptr<Spawn> Spawn::createWithList(const std::vector<Ptr<FiniteTimeAction>>& actions)
{
    Ptr<Spawn> s(new Spawn);
    float longest = 0.f;
    for (auto& a : actions)
        if (a) {
            s->m_actions.emplace_back(a);
            longest = std::max(longest, a->getDuration());
        }
    s->initWithDuration(longest);
    // One flag per kept action, under the same index; the other methods walk both lists together.
    s->m_done.assign(s->m_actions.size(), 0);
    return s;
}

// All children start together and so read the node's state before any of them has changed it.
void Spawn::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    std::fill(m_done.begin(), m_done.end(), 0);
    for (auto& a : m_actions) a->startWithTarget(target);
}

void Spawn::stop()
{
    // Children that have finished were already stopped in advance(), so only the others are
    // stopped here.
    for (size_t i = 0; i < m_actions.size(); ++i)
        if (!m_done[i]) m_actions[i]->stop();
    ActionInterval::stop();
}

bool Spawn::isDone() const
{
    if (!m_started) return false;
    // With no children this is true, so an empty spawn finishes on its first step.
    return std::all_of(m_done.begin(), m_done.end(), [](char d) { return d != 0; });
}

// Gives each unfinished child the whole step, then hands back the smallest leftover among those
// ending in this frame, as the last to end decides. With children of 0.1 and 0.25 s and steps of
// 0.2, the first step ends one child and returns 0; the second ends the other and returns 0.15.
float Spawn::advance(float dt)
{
    const unsigned id = runId();
    m_started = true;
    m_elapsed += dt;
    float leftover = dt;
    for (size_t i = 0; i < m_actions.size(); ++i) {
        if (m_done[i]) continue;
        const float left = m_actions[i]->advance(dt);
        // A callback may have stopped or restarted the spawn, in which case the flags belong to
        // another run and must not be written.
        if (!stillRunning(id)) return 0.f;
        if (m_actions[i]->isDone()) {
            m_actions[i]->stop();
            m_done[i] = 1;
            leftover = std::min(leftover, left);
        }
    }
    return isDone() ? std::max(0.f, std::min(leftover, m_elapsed - m_duration)) : 0.f;
}

// ---- repeat ----

Ptr<Repeat> Repeat::create(const Ptr<FiniteTimeAction>& action, unsigned times)
{
    Ptr<Repeat> r(new Repeat);
    r->m_inner = action;
    r->m_times = times;
    r->initWithDuration(action ? action->getDuration() * static_cast<float>(times) : 0.f);
    // With a count of 0, the other methods do not touch the null inner action.
    if (!action) r->m_times = 0;
    return r;
}

void Repeat::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    m_count = 0;
    // Starts the first round only; advance() starts each later one.
    if (m_inner && m_times > 0) m_inner->startWithTarget(target);
}

void Repeat::stop()
{
    // A count below the limit means that the inner action is started; after the last round it has
    // already been stopped.
    if (m_inner && m_count < m_times) m_inner->stop();
    ActionInterval::stop();
}

float Repeat::advance(float dt)
{
    const unsigned id = runId();
    m_started = true;
    m_elapsed += dt;
    float remaining = dt;
    while (m_count < m_times) {
        const float left = m_inner->advance(remaining);
        if (!stillRunning(id)) return 0.f;
        if (!m_inner->isDone()) return 0.f;
        m_inner->stop();
        ++m_count;
        // Not restarted after the last round, which keeps the test in stop() right.
        if (m_count < m_times) m_inner->startWithTarget(m_target);
        remaining = left;
    }
    return remaining;
}

Ptr<RepeatForever> RepeatForever::create(const Ptr<FiniteTimeAction>& action)
{
    // Refusing a null action here is what lets the other methods use the inner one unchecked.
    if (!action) return nullptr;
    Ptr<RepeatForever> r(new RepeatForever);
    r->m_inner = action;
    r->initWithDuration(action->getDuration());
    return r;
}

void RepeatForever::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    m_inner->startWithTarget(target);
}

void RepeatForever::stop()
{
    m_inner->stop();
    ActionInterval::stop();
}

// Returns 0 on every path, because the loop has no end from which time could be left over. With an
// inner action of 0.1 s, a step of 0.25 runs two rounds and goes 0.05 s into the third.
float RepeatForever::advance(float dt)
{
    const unsigned id = runId();
    m_started = true;
    m_elapsed += dt;
    float remaining = dt;
    // NOTE: an inner action of (almost) no duration would loop without end; it runs once a frame.
    const bool instant = m_inner->getDuration() <= ActionInterval::kEndEpsilon;
    for (;;) {
        const float left = m_inner->advance(remaining);
        if (!stillRunning(id)) return 0.f;
        if (!m_inner->isDone()) return 0.f;
        m_inner->stop();
        m_inner->startWithTarget(m_target);
        // The inner action has already been restarted at this point, so the next frame simply
        // continues with it.
        if (instant || left <= 0.f) return 0.f;
        remaining = left;
    }
}

// ---- easing ----

Ptr<EaseIn> EaseIn::create(const Ptr<ActionInterval>& action, float rate)
{
    if (!action) return nullptr;
    Ptr<EaseIn> e(new EaseIn);
    e->m_inner = action;
    e->m_rate = rate;
    e->initWithDuration(action->getDuration());
    return e;
}

void EaseIn::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    // The inner action needs its own start so that it has a target and its start values; without
    // them its update() would have no node to change.
    m_inner->startWithTarget(target);
}

void EaseIn::stop()
{
    m_inner->stop();
    ActionInterval::stop();
}

// Bends the progress and passes it straight to the inner action's update(), not its advance().
// With a rate of 2, t = 0.5 becomes 0.25, a slow beginning; 0 and 1 stay as they are for a
// positive rate.
void EaseIn::update(float t) { m_inner->update(std::pow(t, m_rate)); }

Ptr<EaseOut> EaseOut::create(const Ptr<ActionInterval>& action, float rate)
{
    if (!action) return nullptr;
    Ptr<EaseOut> e(new EaseOut);
    e->m_inner = action;
    e->m_rate = rate;
    e->initWithDuration(action->getDuration());
    return e;
}

// The inverse curve of EaseIn: with a rate of 2, t = 0.25 becomes 0.5, a fast beginning that slows
// towards the end. The rate is a divisor here, so it must not be 0.
void EaseOut::update(float t) { m_inner->update(std::pow(t, 1.f / m_rate)); }

} // namespace engine
