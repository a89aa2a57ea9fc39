// Action base classes: start/stop bookkeeping and the interval/instant stepping rules.
#include "engine/action/Action.h"

#include <algorithm>

namespace engine {

// The new run id makes stillRunning() false for an id taken before this start, even when the
// target is the same node.
void Action::startWithTarget(Node* target)
{
    m_target = m_originalTarget = target;
    ++m_runId;
}

// Clearing the target is what makes stillRunning() false after a stop. The original target is
// kept.
void Action::stop() { m_target = nullptr; }

bool ActionInterval::initWithDuration(float duration)
{
    m_duration = std::max(0.f, duration);
    return true;
}

void ActionInterval::startWithTarget(Node* target)
{
    FiniteTimeAction::startWithTarget(target);
    m_elapsed = 0.f;
    m_started = false;
}

float ActionInterval::advance(float dt)
{
    m_started = true;
    m_elapsed += dt;
    const bool done = m_elapsed + kEndEpsilon >= m_duration;
    const float t = (done || m_duration <= 0.f) ? 1.f : std::min(1.f, m_elapsed / m_duration);
    update(t);
    return done ? std::max(0.f, m_elapsed - m_duration) : 0.f;
}

void ActionInstant::startWithTarget(Node* target)
{
    FiniteTimeAction::startWithTarget(target);
    m_done = false;
}

float ActionInstant::advance(float dt)
{
    if (!m_done) {
        // Set before update(), because a callback may restart this action; setting it afterwards
        // would overwrite the restart's reset.
        m_done = true;
        update(1.f);
    }
    return dt;
}

} // namespace engine
