// Instant actions: show, hide, place, and calling a function.
#pragma once

#include "engine/action/Action.h"
#include "engine/core/Geometry.h"

#include <functional>

namespace engine {

class Show : public ActionInstant {
public:
    [[nodiscard]] static Ptr<Show> create();
    void update(float t) override;
};

class Hide : public ActionInstant {
public:
    [[nodiscard]] static Ptr<Hide> create();
    void update(float t) override;
};

class ToggleVisibility : public ActionInstant {
public:
    [[nodiscard]] static Ptr<ToggleVisibility> create();
    void update(float t) override;
};

class Place : public ActionInstant {
public:
    [[nodiscard]] static Ptr<Place> create(const Vec2& position);
    void update(float t) override;

private:
    Vec2 m_position;
};

// Member callbacks are bound with a lambda: CallFunc::create([this] { pressMosquitoCB(); }).
class CallFunc : public ActionInstant {
public:
    [[nodiscard]] static Ptr<CallFunc> create(std::function<void()> func);
    void update(float t) override;

private:
    std::function<void()> m_func;
};

// Receives the node running the action.
class CallFuncN : public ActionInstant {
public:
    [[nodiscard]] static Ptr<CallFuncN> create(std::function<void(Node*)> func);
    void update(float t) override;

private:
    std::function<void(Node*)> m_func;
};

} // namespace engine
