// Base classes of actions: anything a node runs over time (interval) or at once (instant).
#pragma once

#include "engine/core/Ref.h"

namespace engine {

class Node;

class Action : public Ref {
public:
    static constexpr int kInvalidTag = -1;

    virtual void startWithTarget(Node* target);
    // Called when the action ends or is removed; the target link is cleared.
    virtual void stop();
    virtual bool isDone() const { return true; }
    // One frame of `dt` seconds (the action manager calls this).
    virtual void step(float dt) { (void)dt; }
    // Progress 0 .. 1 (interval actions); instant actions act on update(1).
    virtual void update(float t) { (void)t; }

    Node* getTarget() const { return m_target; }
    Node* getOriginalTarget() const { return m_originalTarget; }
    int getTag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

protected:
    // Changes on every start: composites use it to notice that a callback stopped or restarted
    // them while they were stepping a child.
    unsigned runId() const { return m_runId; }
    bool stillRunning(unsigned id) const { return m_target != nullptr && m_runId == id; }

    Node* m_target = nullptr;
    Node* m_originalTarget = nullptr;
    int m_tag = kInvalidTag;
    unsigned m_runId = 0;
};

// An action with a duration (0 for instant ones).
class FiniteTimeAction : public Action {
public:
    float getDuration() const { return m_duration; }
    void setDuration(float d) { m_duration = d; }

    // Steps by `dt` and returns the part of `dt` beyond the action's end (0 while it runs).
    // Composites use it so that leftover time carries over into the next action.
    virtual float advance(float dt) = 0;
    void step(float dt) override { advance(dt); }

protected:
    float m_duration = 0.f;
};

class ActionInterval : public FiniteTimeAction {
public:
    // Elapsed time within this much of the duration counts as the end (sums of 1/60 s steps
    // must end a 0.2 s action in its 12th frame).
    static constexpr float kEndEpsilon = 1e-5f;

    bool initWithDuration(float duration);
    void startWithTarget(Node* target) override;
    bool isDone() const override { return m_started && m_elapsed + kEndEpsilon >= m_duration; }
    float advance(float dt) override;
    float getElapsed() const { return m_elapsed; }

protected:
    // True once stepped at least once since the start.
    bool m_started = false;
    float m_elapsed = 0.f;
};

class ActionInstant : public FiniteTimeAction {
public:
    void startWithTarget(Node* target) override;
    bool isDone() const override { return m_done; }
    // Acts (update(1)) and hands back all of `dt`.
    float advance(float dt) override;

private:
    bool m_done = false;
};

} // namespace engine
