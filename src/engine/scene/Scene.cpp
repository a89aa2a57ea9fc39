// Scene: the design-sized root; its class name comes from the game layer it holds.
#include "engine/scene/Scene.h"

#include "engine/core/Director.h"
#include "engine/scene/Layer.h"

#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <map>
#include <string>
#include <typeindex>
#include <typeinfo>

namespace engine {

Ptr<Scene> Scene::create()
{
    Ptr<Scene> s(new Scene);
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

namespace {
const char* demangledName(const std::type_info& type)
{
    static std::map<std::type_index, std::string> names;
    auto it = names.find(type);
    if (it == names.end()) {
        int status = 0;
        char* d = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
        std::string name = (status == 0 && d) ? d : type.name();
        std::free(d);
        const size_t colon = name.rfind("::");
        if (colon != std::string::npos) name = name.substr(colon + 2);
        it = names.emplace(type, name).first;
    }
    return it->second.c_str();
}
} // namespace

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
    // A game layer that does not override className(): its C++ class name, without namespaces.
    for (const auto& c : m_children) {
        const Node& n = *c;
        if (!dynamic_cast<const Layer*>(&n) || typeid(n) == typeid(Layer) || typeid(n) == typeid(LayerColor)) continue;
        if (!isEngineName(typeid(n).name())) return demangledName(typeid(n));
    }
    for (const auto& c : m_children)
        if (!isEngineName(c->className())) return c->className();
    return "Scene";
}

} // namespace engine
