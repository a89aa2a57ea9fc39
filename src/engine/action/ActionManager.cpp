// Action manager: running actions per target; removal during a step is marked and swept after.
#include "engine/action/ActionManager.h"

#include "engine/action/Action.h"
#include "engine/action/ActionInterval.h"
#include "engine/scene/Node.h"

#include <algorithm>

namespace engine {

ActionManager::~ActionManager()
{
    // Releasing the targets runs node destructors, which may call back into this manager:
    // empty the lookups first so that those calls find nothing.
    m_inUpdate = true;
    std::vector<std::unique_ptr<Element>> elements;
    elements.swap(m_elements);
    m_byTarget.clear();
    m_paused.clear();
    for (auto& e : elements)
        for (auto& a : e->actions)
            if (a) a->stop();
    elements.clear();
}

ActionManager::Element* ActionManager::find(const Node* target) const
{
    auto it = m_byTarget.find(target);
    return it == m_byTarget.end() ? nullptr : it->second;
}

void ActionManager::addAction(const Ptr<Action>& actionPtr, Node* target, bool paused)
{
    if (!actionPtr || !target) return;
    // NOTE: one action object runs on one target at a time; a retained action started again
    // (on the same or another node) first leaves where it ran, instead of being stepped twice.
    Ptr<Action> keep(actionPtr);
    Action* action = keep.get();
    if (action->getTarget()) removeAction(action);
    if (paused) m_paused.insert(target);
    Element* e = find(target);
    if (!e) {
        m_elements.emplace_back(new Element);
        e = m_elements.back().get();
        e->target = Ptr<Node>(target);
        m_byTarget[target] = e;
    }
    e->paused = isTargetPaused(target);
    e->actions.push_back(keep);
    action->startWithTarget(target);
}

void ActionManager::removeAt(Element& e, size_t index)
{
    Ptr<Action> a = std::move(e.actions[index]);
    e.actions[index] = nullptr;
    e.hasHoles = true;
    m_needsSweep = true;
    if (a) a->stop();
    if (!m_inUpdate) sweep();
}

void ActionManager::removeAllActions()
{
    for (size_t i = 0; i < m_elements.size(); ++i) {
        Element& e = *m_elements[i];
        for (size_t j = 0; j < e.actions.size(); ++j)
            if (e.actions[j]) {
                Ptr<Action> a = std::move(e.actions[j]);
                e.actions[j] = nullptr;
                a->stop();
            }
        e.hasHoles = true;
    }
    m_needsSweep = true;
    m_paused.clear();
    for (auto& e : m_elements) e->paused = false;
    if (!m_inUpdate) sweep();
}

void ActionManager::removeAllActionsFromTarget(const Node* target)
{
    Element* e = find(target);
    if (!e) return;
    for (size_t j = 0; j < e->actions.size(); ++j)
        if (e->actions[j]) {
            Ptr<Action> a = std::move(e->actions[j]);
            e->actions[j] = nullptr;
            a->stop();
        }
    e->hasHoles = true;
    m_needsSweep = true;
    if (!m_inUpdate) sweep();
}

void ActionManager::removeAction(Action* action)
{
    if (!action) return;
    for (auto& e : m_elements)
        for (size_t j = 0; j < e->actions.size(); ++j)
            if (e->actions[j].get() == action) {
                removeAt(*e, j);
                return;
            }
}

void ActionManager::removeActionByTag(int tag, const Node* target)
{
    Element* e = find(target);
    if (!e) return;
    for (size_t j = 0; j < e->actions.size(); ++j)
        if (e->actions[j] && e->actions[j]->getTag() == tag) {
            removeAt(*e, j);
            return;
        }
}

Action* ActionManager::getActionByTag(int tag, const Node* target) const
{
    const Element* e = find(target);
    if (!e) return nullptr;
    for (auto& a : e->actions)
        if (a && a->getTag() == tag) return a.get();
    return nullptr;
}

size_t ActionManager::numberOfRunningActionsInTarget(const Node* target) const
{
    const Element* e = find(target);
    if (!e) return 0;
    return static_cast<size_t>(std::count_if(e->actions.begin(), e->actions.end(), [](const Ptr<Action>& a) { return a; }));
}

bool ActionManager::hasEndingActionsInTarget(const Node* target) const
{
    const Element* e = find(target);
    if (!e) return false;
    return std::any_of(e->actions.begin(), e->actions.end(), [](const Ptr<Action>& a) {
        return a && !dynamic_cast<const RepeatForever*>(a.get());
    });
}

void ActionManager::pauseTarget(const Node* target)
{
    m_paused.insert(target);
    if (Element* e = find(target)) e->paused = true;
}

void ActionManager::resumeTarget(const Node* target)
{
    m_paused.erase(target);
    if (Element* e = find(target)) e->paused = false;
}

void ActionManager::sweep()
{
    if (!m_needsSweep) return;
    m_needsSweep = false;
    // Collect the emptied elements first: releasing a target may destroy nodes, whose
    // destructors call back into this manager.
    std::vector<std::unique_ptr<Element>> dead;
    size_t out = 0;
    for (size_t i = 0; i < m_elements.size(); ++i) {
        Element& e = *m_elements[i];
        if (e.hasHoles) {
            e.actions.erase(std::remove(e.actions.begin(), e.actions.end(), nullptr), e.actions.end());
            e.hasHoles = false;
        }
        if (e.actions.empty()) {
            m_byTarget.erase(e.target.get());
            dead.push_back(std::move(m_elements[i]));
        } else {
            if (out != i) m_elements[out] = std::move(m_elements[i]);
            ++out;
        }
    }
    m_elements.resize(out);
    dead.clear();
}

void ActionManager::update(float dt)
{
    m_inUpdate = true;
    const size_t n = m_elements.size();
    for (size_t i = 0; i < n; ++i) {
        Element* e = m_elements[i].get();
        if (e->paused) continue;
        const size_t count = e->actions.size();
        for (size_t j = 0; j < count; ++j) {
            // `e` stays valid: elements are only destroyed in sweep, and m_elements holds
            // unique_ptrs, so a push_back that reallocates moves pointers, not elements.
            Action* a = e->actions[j].get();
            if (!a) continue;
            Ptr<Action> keep(a);
            a->step(dt);
            if (e->actions[j].get() == a && a->isDone()) {
                e->actions[j] = nullptr;
                e->hasHoles = true;
                m_needsSweep = true;
                a->stop();
            }
            if (e->paused) break; // a callback paused this target
        }
    }
    m_inUpdate = false;
    sweep();
}

} // namespace engine
