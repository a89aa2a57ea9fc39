// SceneTable: every screen by id. A screen asks it for the next screen and never names that
// screen's class; the app fills it at launch (RegisterScenes in app/Scenes.h).
#pragma once

#include <functional>

#include "engine/scene/Scene.h"

enum class SceneId {
    Logo,
    Register,
    Howto,
    Title,
    Game,  // a round in play mode 0
    Ranking,
    Archive,
    Information,
};

class SceneTable {
public:
    using Factory = std::function<engine::Ptr<engine::Scene>()>;

    static SceneTable* getInstance();
    virtual ~SceneTable() {}

    // Installs the maker of one screen, replacing the one installed before (tests put a scene of
    // their own in place of one); an empty factory removes it.
    void Register(SceneId id, Factory factory);
    // A new scene of that screen, made now; null when none is installed or it could not be made.
    engine::Ptr<engine::Scene> Create(SceneId id) const;

private:
    SceneTable() = default;
    static constexpr int kCount = static_cast<int>(SceneId::Information) + 1;
    Factory m_factories[kCount];
};
