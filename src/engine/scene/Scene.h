// The root node of what the director shows.
#pragma once

#include "engine/scene/Node.h"

namespace engine {

class Scene : public Node {
public:
    [[nodiscard]] static Ptr<Scene> create();
    Scene();
    // Sizes the scene to the design resolution.
    [[nodiscard]] bool init() override;
    // The class name of the first child layer of the game's own (a game screen puts itself into
    // a new scene): its className() override, else its C++ class name without namespaces;
    // else the first child that is no plain engine node; else "Scene". Transitions report
    // their own name.
    const char* className() const override;
    virtual bool isTransition() const { return false; }
};

} // namespace engine
