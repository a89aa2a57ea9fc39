// SceneTable: the installed makers, by id.
#include "platform/SceneTable.h"

#include <utility>

// Hands out new scenes from an array of makers indexed by the enum's value.
SceneTable* SceneTable::getInstance()
{
    static SceneTable instance;
    return &instance;
}

void SceneTable::Register(SceneId id, Factory factory)
{
    m_factories[static_cast<int>(id)] = std::move(factory);
}

engine::Ptr<engine::Scene> SceneTable::Create(SceneId id) const
{
    const Factory& make = m_factories[static_cast<int>(id)];
    // Calling an empty std::function would throw, hence the test.
    return make ? make() : nullptr;
}
