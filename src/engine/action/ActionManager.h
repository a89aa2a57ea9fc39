// Holds the running actions of every target and steps them each frame.
#pragma once

#include "engine/action/Action.h"
#include "engine/core/Ref.h"
#include "engine/scene/Node.h"

#include <cstddef>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace engine {

class ActionManager {
public:
    ActionManager() = default;
    ~ActionManager();
    ActionManager(const ActionManager&) = delete;
    ActionManager& operator=(const ActionManager&) = delete;

    // Starts `action` on `target` (both are retained while it runs). With `paused` the target
    // is paused (its actions wait until resumeTarget). An action added during a step is first
    // stepped in the next frame. An action that is already running is removed from its old
    // place first (it restarts from the beginning).
    void addAction(const Ptr<Action>& action, Node* target, bool paused);
    void removeAllActions();
    void removeAllActionsFromTarget(const Node* target);
    void removeAction(Action* action);
    // Removes the first action with the tag.
    void removeActionByTag(int tag, const Node* target);
    Action* getActionByTag(int tag, const Node* target) const;
    size_t numberOfRunningActionsInTarget(const Node* target) const;
    // True when the target runs an action that ends by itself (anything but repeat-forever):
    // what a screen still moving toward its resting picture runs.
    bool hasEndingActionsInTarget(const Node* target) const;

    void pauseTarget(const Node* target);
    void resumeTarget(const Node* target);
    bool isTargetPaused(const Node* target) const { return m_paused.count(target) != 0; }

    // Steps every action of every target that is not paused; finished actions are stopped and
    // dropped. Removal during the step is safe (marked, swept after).
    void update(float dt);

private:
    struct Element {
        Ptr<Node> target;
        std::vector<Ptr<Action>> actions; // null = removed, swept after the step
        bool paused = false;
        bool hasHoles = false;
    };
    Element* find(const Node* target) const;
    void removeAt(Element& e, size_t index);
    void sweep();

    std::vector<std::unique_ptr<Element>> m_elements;
    std::unordered_map<const Node*, Element*> m_byTarget;
    std::unordered_set<const Node*> m_paused;
    bool m_inUpdate = false;
    bool m_needsSweep = false;
};

} // namespace engine
