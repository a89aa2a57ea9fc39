// Instant actions: visibility, placement and function calls.
#include "engine/action/ActionInstant.h"

#include "engine/scene/Node.h"

namespace engine {

Ptr<Show> Show::create() { return Ptr<Show>(new Show); }
// The target is null once the action has been stopped, so this and the other node-changing actions
// here check it first.
void Show::update(float) { if (m_target) m_target->setVisible(true); }

Ptr<Hide> Hide::create() { return Ptr<Hide>(new Hide); }
void Hide::update(float) { if (m_target) m_target->setVisible(false); }

Ptr<ToggleVisibility> ToggleVisibility::create() { return Ptr<ToggleVisibility>(new ToggleVisibility); }
// The state is read when the action runs, not when it is created, so each repeat flips it again.
void ToggleVisibility::update(float) { if (m_target) m_target->setVisible(!m_target->isVisible()); }

// Stores the position only; the node moves when update() runs.
Ptr<Place> Place::create(const Vec2& position)
{
    Ptr<Place> p(new Place);
    p->m_position = position;
    return p;
}
void Place::update(float) { if (m_target) m_target->setPosition(m_position); }

Ptr<CallFunc> CallFunc::create(std::function<void()> func)
{
    Ptr<CallFunc> c(new CallFunc);
    c->m_func = std::move(func);
    return c;
}
void CallFunc::update(float)
{
    // An empty function is skipped. The callback may stop or restart the action that is running
    // it, so nothing is read or written here after the call.
    if (m_func) m_func();
}

Ptr<CallFuncN> CallFuncN::create(std::function<void(Node*)> func)
{
    Ptr<CallFuncN> c(new CallFuncN);
    c->m_func = std::move(func);
    return c;
}
void CallFuncN::update(float)
{
    // The callback gets the target as it stands at the time of the call.
    if (m_func) m_func(m_target);
}

} // namespace engine
