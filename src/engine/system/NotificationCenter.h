// Named notifications: observers register a callback for a name; posting calls each of them.
#pragma once

#include "engine/core/Ref.h"

#include <functional>
#include <string>
#include <vector>

namespace engine {

using NotificationCallback = std::function<void(Ref* object)>;

class NotificationCenter {
public:
    static NotificationCenter* getInstance();

    // `target` identifies the observer for removal (it is not retained). The same target and
    // name again replaces the callback. `sender`, when not null, filters: only posts with that
    // object reach the observer.
    void addObserver(const void* target, NotificationCallback callback, const std::string& name,
                     Ref* sender = nullptr);
    void removeObserver(const void* target, const std::string& name);
    // Returns how many observations were removed.
    int removeAllObservers(const void* target);

    // Calls every observer of `name` registered before the post began, in registration order.
    // Observers may add or remove observers (themselves included) while it runs; one removed
    // during the post is not called afterwards.
    void postNotification(const std::string& name, Ref* object = nullptr);
    size_t observerCount(const std::string& name) const;

private:
    NotificationCenter() = default;
    struct Observer {
        const void* target;
        std::string name;
        NotificationCallback callback;
        Ref* sender;
        unsigned serial;
        bool removed;
    };
    std::vector<Observer> m_observers;
    unsigned m_serial = 0;
    int m_posting = 0;
    void sweep();
};

} // namespace engine
