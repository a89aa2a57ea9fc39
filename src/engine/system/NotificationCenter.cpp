// NotificationCenter: observers by name, safe against changes made from inside a post.
#include "engine/system/NotificationCenter.h"

#include <algorithm>

namespace engine {

// Keeps observers in one vector in registration order and calls the matching ones on a post.
// Removal only marks an entry; sweep erases marked entries once no post is running, so indices
// stay valid while callbacks change the list.
NotificationCenter* NotificationCenter::getInstance()
{
    static NotificationCenter instance;
    return &instance;
}

void NotificationCenter::addObserver(const void* target, NotificationCallback callback, const std::string& name,
                                     Ref* sender)
{
    if (!callback) return;
    // The sender is not compared, so registering again with another sender also replaces the old
    // entry. The new one goes to the end of the order.
    for (Observer& o : m_observers)
        if (!o.removed && o.target == target && o.name == name) o.removed = true;
    m_observers.push_back({target, name, std::move(callback), sender, ++m_serial, false});
    if (!m_posting) sweep();
}

void NotificationCenter::removeObserver(const void* target, const std::string& name)
{
    for (Observer& o : m_observers)
        if (o.target == target && o.name == name) o.removed = true;
    if (!m_posting) sweep();
}

int NotificationCenter::removeAllObservers(const void* target)
{
    int n = 0;
    for (Observer& o : m_observers)
        if (o.target == target && !o.removed) {
            o.removed = true;
            ++n;
        }
    if (!m_posting) sweep();
    return n;
}

void NotificationCenter::postNotification(const std::string& name, Ref* object)
{
    // Observers added by a callback get a higher serial and are skipped: with last = 5, a new
    // entry has 6. A replacement made during the post counts as new too.
    const unsigned last = m_serial;
    ++m_posting;
    // Index-based: callbacks may append to the vector.
    for (size_t i = 0; i < m_observers.size(); ++i) {
        if (m_observers[i].removed || m_observers[i].serial > last || m_observers[i].name != name) continue;
        if (m_observers[i].sender && m_observers[i].sender != object) continue;
        NotificationCallback cb = m_observers[i].callback;  // a copy: the entry may be replaced
        cb(object);
    }
    // m_posting is a depth, since callbacks may post themselves; only the outermost post sweeps.
    if (--m_posting == 0) sweep();
}

size_t NotificationCenter::observerCount(const std::string& name) const
{
    return size_t(std::count_if(m_observers.begin(), m_observers.end(),
                                [&](const Observer& o) { return !o.removed && o.name == name; }));
}

void NotificationCenter::sweep()
{
    m_observers.erase(std::remove_if(m_observers.begin(), m_observers.end(), [](const Observer& o) { return o.removed; }),
                      m_observers.end());
}

} // namespace engine
