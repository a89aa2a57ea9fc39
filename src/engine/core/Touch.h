// Touches in design coordinates, the ordered set handed to layers, and the (empty) event tag.
#pragma once

#include "engine/core/Geometry.h"
#include "engine/core/Ref.h"

#include <vector>

namespace engine {

class Touch : public Ref {
public:
    int getID() const { return m_id; }
    // All locations are in the design space (origin bottom-left).
    Vec2 getLocation() const { return m_point; }
    Vec2 getPreviousLocation() const { return m_previous; }
    Vec2 getStartLocation() const { return m_start; }

    // Called by the director: the first call of a touch sets its start point too.
    void setTouchInfo(int id, const Vec2& designPoint)
    {
        m_previous = m_started ? m_point : designPoint;
        if (!m_started) m_start = designPoint;
        m_started = true;
        m_id = id;
        m_point = designPoint;
    }

private:
    int m_id = 0;
    bool m_started = false;
    Vec2 m_point, m_previous, m_start;
};

// An ordered set of touches (in the order the backend reported them). Holds plain pointers;
// the director keeps the touches alive for as long as they are down.
class TouchSet {
public:
    using const_iterator = std::vector<Touch*>::const_iterator;

    const_iterator begin() const { return m_touches.begin(); }
    const_iterator end() const { return m_touches.end(); }
    size_t size() const { return m_touches.size(); }
    bool empty() const { return m_touches.empty(); }
    size_t count() const { return m_touches.size(); }
    Touch* anyObject() const { return m_touches.empty() ? nullptr : m_touches.front(); }
    Touch* operator[](size_t i) const { return m_touches[i]; }

    void addObject(Touch* t) { m_touches.push_back(t); }
    void clear() { m_touches.clear(); }

private:
    std::vector<Touch*> m_touches;
};

class Event {};

} // namespace engine
