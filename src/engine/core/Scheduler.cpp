// Scheduler: interval callbacks per target, with removal during a step marked and swept after.
#include "engine/core/Scheduler.h"

#include <algorithm>

namespace engine {

// Keeps callbacks by target and key, and fires those whose accumulated time has reached their
// interval. While update walks m_entries, its elements must stay in place, because a running
// callback may call schedule or unschedule. Changes made then only mark entries as removed or go
// to m_added, and sweep applies them once the walk is over. Both lists are searched here, so an
// entry added during the step can already be found and replaced; marked entries are skipped.
Scheduler::Entry* Scheduler::find(const void* target, const std::string& key)
{
    for (auto& e : m_entries)
        if (!e.removed && e.target == target && e.key == key) return &e;
    for (auto& e : m_added)
        if (!e.removed && e.target == target && e.key == key) return &e;
    return nullptr;
}

const Scheduler::Entry* Scheduler::find(const void* target, const std::string& key) const
{
    return const_cast<Scheduler*>(this)->find(target, key);
}

void Scheduler::schedule(const void* target, const std::string& key, SchedulerFunc func, float interval,
                         bool paused)
{
    if (!func) return;
    // The pause belongs to the target, so it also holds back the target's other callbacks. Passing
    // false does not lift an earlier pause.
    if (paused) pauseTarget(target);
    if (Entry* e = find(target, key)) {
        if (m_inUpdate) {
            // NOTE: the running callback may be this very entry; never overwrite a std::function
            // while it executes. Retire the old entry and add the replacement.
            const float elapsed = e->elapsed;
            e->removed = true;
            m_needsSweep = true;
            m_added.push_back(Entry{target, key, std::move(func), std::max(0.f, interval), elapsed, false});
        } else {
            e->func = std::move(func);
            e->interval = std::max(0.f, interval);
        }
        return;
    }
    Entry fresh{target, key, std::move(func), std::max(0.f, interval), 0.f, false};
    if (m_inUpdate)
        m_added.push_back(std::move(fresh));
    else
        m_entries.push_back(std::move(fresh));
}

void Scheduler::unschedule(const void* target, const std::string& key)
{
    for (auto* list : {&m_entries, &m_added})
        for (auto& e : *list)
            if (!e.removed && e.target == target && e.key == key) {
                e.removed = true;
                m_needsSweep = true;
            }
    if (!m_inUpdate) sweep();
}

void Scheduler::unscheduleAllForTarget(const void* target)
{
    for (auto* list : {&m_entries, &m_added})
        for (auto& e : *list)
            if (e.target == target && !e.removed) {
                e.removed = true;
                m_needsSweep = true;
            }
    if (!m_inUpdate) sweep();
}

void Scheduler::unscheduleAll()
{
    for (auto* list : {&m_entries, &m_added})
        for (auto& e : *list) e.removed = true;
    m_needsSweep = true;
    m_paused.clear();
    if (!m_inUpdate) sweep();
}

bool Scheduler::isScheduled(const void* target, const std::string& key) const
{
    return find(target, key) != nullptr;
}

void Scheduler::pauseTarget(const void* target)
{
    if (!isTargetPaused(target)) m_paused.push_back(target);
}

void Scheduler::resumeTarget(const void* target)
{
    m_paused.erase(std::remove(m_paused.begin(), m_paused.end(), target), m_paused.end());
}

bool Scheduler::isTargetPaused(const void* target) const
{
    return std::find(m_paused.begin(), m_paused.end(), target) != m_paused.end();
}

void Scheduler::sweep()
{
    if (m_needsSweep) {
        // Marked entries are erased before the merge below, so one that was added and removed
        // within the same step never reaches m_entries.
        m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(), [](const Entry& e) { return e.removed; }),
                        m_entries.end());
        m_added.erase(std::remove_if(m_added.begin(), m_added.end(), [](const Entry& e) { return e.removed; }),
                      m_added.end());
        m_needsSweep = false;
    }
    if (!m_added.empty()) {
        for (auto& e : m_added) m_entries.push_back(std::move(e));
        m_added.clear();
    }
}

void Scheduler::update(float dt)
{
    dt *= m_timeScale;
    m_inUpdate = true;
    // Indexing, not iterators: entries are never erased or appended to m_entries during the step.
    const size_t n = m_entries.size();
    for (size_t i = 0; i < n; ++i) {
        Entry& e = m_entries[i];
        if (e.removed) continue;
        if (!m_paused.empty() && isTargetPaused(e.target)) continue;
        // Paused entries do not get this far, so no time builds up for them and they resume where
        // they stopped.
        e.elapsed += dt;
        if (e.elapsed + kIntervalEpsilon >= e.interval) {
            // One call covers however many intervals have passed: with interval 0.1 and a step of
            // 0.35 the callback runs once and receives 0.35. Zeroing elapsed before the call means
            // that a callback which reschedules itself carries over 0, not the time just delivered
            // to it.
            const float elapsed = e.elapsed;
            e.elapsed = 0.f;
            e.func(elapsed);
        }
    }
    m_inUpdate = false;
    sweep();
}

} // namespace engine
