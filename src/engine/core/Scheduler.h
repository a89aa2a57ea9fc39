// Timed callbacks per target: a callback fires once the time accumulated since its last call
// reaches its interval and receives that accumulated time.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace engine {

using SchedulerFunc = std::function<void(float dt)>;

class Scheduler {
public:
    // Accumulated time within this much of the interval counts as reached (float summing of
    // 1/60 s steps must hit a 0.016 s or a 0.05 s interval on the expected frame).
    static constexpr float kIntervalEpsilon = 1e-5f;

    Scheduler() = default;
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    // Interval 0 fires every step. Scheduling an existing (target, key) again changes its
    // interval and callback and keeps its accumulated time. A new callback first fires in the
    // step after the one it was added in.
    void schedule(const void* target, const std::string& key, SchedulerFunc func, float interval,
                  bool paused = false);
    void unschedule(const void* target, const std::string& key);
    void unscheduleAllForTarget(const void* target);
    void unscheduleAll();
    bool isScheduled(const void* target, const std::string& key) const;

    void pauseTarget(const void* target);
    void resumeTarget(const void* target);
    bool isTargetPaused(const void* target) const;

    // Speeds up or slows down every callback (1 = real time).
    void setTimeScale(float s) { m_timeScale = s; }
    float getTimeScale() const { return m_timeScale; }

    void update(float dt);

private:
    struct Entry {
        const void* target;
        std::string key;
        SchedulerFunc func;
        float interval;
        float elapsed;
        bool removed;
    };
    Entry* find(const void* target, const std::string& key);
    const Entry* find(const void* target, const std::string& key) const;
    void sweep();

    std::vector<Entry> m_entries;
    std::vector<Entry> m_added; // scheduled during a step, merged after it
    std::vector<const void*> m_paused;
    bool m_inUpdate = false;
    bool m_needsSweep = false;
    float m_timeScale = 1.f;
};

} // namespace engine
