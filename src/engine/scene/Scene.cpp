// Scene: the design-sized root; its class name comes from the game layer it holds.
#include "engine/scene/Scene.h"

#include "engine/core/Director.h"
#include "engine/scene/Layer.h"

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
    // A game screen is a layer subclass put into a new scene; engine nodes (labels, widgets)
    // name themselves too, so a layer of the game's own is preferred over any of them.
    static const char* const kEngineNames[] = {"Node",        "Layer",        "LayerColor",     "Sprite",
                                               "Scene",       "ScrollView",   "EditBox",        "LabelTTF",
                                               "LabelBMFont", "Scale9Sprite", "ParticleSystem", "ParticleSystemQuad"};
    auto isEngineName = [](const char* name) {
        for (const char* e : kEngineNames)
            if (std::strcmp(name, e) == 0) return true;
        return false;
    };
    for (const auto& c : m_children)
        if (dynamic_cast<const Layer*>(c.get()) && !isEngineName(c->className())) return c->className();
    for (const auto& c : m_children)
        if (!isEngineName(c->className())) return c->className();
    return "Scene";
}

} // namespace engine
