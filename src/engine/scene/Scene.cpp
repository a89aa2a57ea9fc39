// Scene: the design-sized root; its class name comes from the game layer it holds.
#include "engine/scene/Scene.h"

#include "engine/core/Director.h"

#include <cstring>

namespace engine {

Ptr<Scene> Scene::create()
{
    Ptr<Scene> s = new Scene;
    return s->init() ? s : nullptr;
}

Scene::Scene()
{
    m_ignoreAnchor = true;
    setAnchorPoint(Vec2(0.5f, 0.5f));
}

bool Scene::init()
{
    setContentSize(Director::getInstance()->getWinSize());
    return true;
}

const char* Scene::className() const
{
    static const char* const kEngineNames[] = {"Node", "Layer", "LayerColor", "Sprite", "Scene"};
    for (const auto& c : m_children) {
        const char* name = c->className();
        bool engineName = false;
        for (const char* e : kEngineNames)
            if (std::strcmp(name, e) == 0) engineName = true;
        if (!engineName) return name;
    }
    return "Scene";
}

} // namespace engine
