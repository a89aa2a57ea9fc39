// Node: transform, children ordering, life cycle, and the forwarding to scheduler and actions.
#include "engine/scene/Node.h"

#include "engine/action/Action.h"
#include "engine/action/ActionManager.h"
#include "engine/core/Director.h"
#include "engine/core/Renderer.h"
#include "engine/core/Touch.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
constexpr float kDegToRad = 3.14159265358979323846f / 180.f;
}

Ptr<Node> Node::create()
{
    Ptr<Node> n(new Node);
    return n->init() ? n : nullptr;
}

Node::Node() = default;

Node::~Node()
{
    for (auto& c : m_children) c->m_parent = nullptr;
    // NOTE: a node that was removed without cleanup may still be known to the scheduler; an
    // address reused by a later node must not inherit its callbacks or its paused state.
    if (Director::isAlive()) {
        Director* d = Director::getInstance();
        d->getScheduler()->unscheduleAllForTarget(this);
        d->getScheduler()->resumeTarget(this);
        d->getActionManager()->resumeTarget(this);
    }
}

void Node::setAnchorPoint(const Vec2& a)
{
    m_anchorPoint = a;
    m_anchorPointInPoints = Vec2(m_contentSize.width * a.x, m_contentSize.height * a.y);
    m_transformDirty = true;
}

void Node::setContentSize(const Size& s)
{
    m_contentSize = s;
    m_anchorPointInPoints = Vec2(s.width * m_anchorPoint.x, s.height * m_anchorPoint.y);
    m_transformDirty = true;
}

const AffineTransform& Node::nodeToParentTransform() const
{
    if (m_transformDirty) {
        // Local point p maps to: pivot + R * S * (p - anchorInPoints), rotation clockwise.
        const float rad = -m_rotation * kDegToRad;
        const float cs = std::cos(rad), sn = std::sin(rad);
        // With the anchor ignored for positioning (layers, scenes) the position names the
        // bottom-left corner, but scale and rotation still pivot about the anchor.
        const Vec2 anchor = m_anchorPointInPoints;
        const Vec2 pivot = m_ignoreAnchor ? m_position + anchor : m_position;
        const float a = cs * m_scaleX, b = sn * m_scaleX, c = -sn * m_scaleY, d = cs * m_scaleY;
        const float tx = pivot.x - (a * anchor.x + c * anchor.y);
        const float ty = pivot.y - (b * anchor.x + d * anchor.y);
        m_transform = AffineTransform::make(a, b, c, d, tx, ty);
        m_transformDirty = false;
    }
    return m_transform;
}

AffineTransform Node::nodeToWorldTransform() const
{
    AffineTransform t = nodeToParentTransform();
    for (const Node* p = m_parent; p; p = p->m_parent) t = concat(t, p->nodeToParentTransform());
    return t;
}

Rect Node::boundingBox() const
{
    return nodeToParentTransform().apply(Rect(0, 0, m_contentSize.width, m_contentSize.height));
}

Vec2 Node::convertToNodeSpace(const Vec2& worldPoint) const { return worldToNodeTransform().apply(worldPoint); }
Vec2 Node::convertToWorldSpace(const Vec2& nodePoint) const { return nodeToWorldTransform().apply(nodePoint); }
Vec2 Node::convertTouchToNodeSpace(const Touch* touch) const
{
    return touch ? convertToNodeSpace(touch->getLocation()) : Vec2();
}

// ---- children ----

void Node::insertChild(Node* child, int zOrder)
{
    child->m_zOrder = zOrder;
    auto pos = std::upper_bound(m_children.begin(), m_children.end(), zOrder,
                                [](int z, const Ptr<Node>& n) { return z < n->m_zOrder; });
    m_children.insert(pos, Ptr<Node>(child));
}

void Node::addChild(const Ptr<Node>& childPtr, int zOrder, int tag)
{
    if (!childPtr) return;
    // `childPtr` may be a reference into the old parent's list; hold the child ourselves.
    Ptr<Node> keep(childPtr);
    Node* child = keep.get();
    if (child->m_parent) {
        // A node has one parent; re-adding moves it.
        child->m_parent->removeChild(child, false);
    }
    child->m_tag = tag;
    child->m_parent = this;
    insertChild(child, zOrder);
    if (m_running) child->onEnter();
    if (m_running) child->onEnterTransitionDidFinish();
}

Node* Node::getChildByTag(int tag) const
{
    for (auto& c : m_children)
        if (c->m_tag == tag) return c.get();
    return nullptr;
}

void Node::reorderChild(Node* child, int zOrder)
{
    auto it = std::find_if(m_children.begin(), m_children.end(), [child](const Ptr<Node>& n) { return n.get() == child; });
    if (it == m_children.end()) return;
    Ptr<Node> keep(child);
    m_children.erase(it);
    insertChild(child, zOrder);
}

void Node::setZOrder(int z)
{
    if (m_parent)
        m_parent->reorderChild(this, z);
    else
        m_zOrder = z;
}

void Node::detachChild(size_t index, bool cleanup)
{
    Ptr<Node> child = m_children[index]; // alive until this returns
    if (m_running) child->onExit();
    if (cleanup) child->cleanup();
    // onExit may have changed the list; find the child again.
    auto it = std::find(m_children.begin(), m_children.end(), child);
    if (it != m_children.end()) m_children.erase(it);
    child->m_parent = nullptr;
}

void Node::removeChild(Node* child, bool cleanup)
{
    if (!child) return;
    for (size_t i = 0; i < m_children.size(); ++i)
        if (m_children[i].get() == child) {
            detachChild(i, cleanup);
            return;
        }
}

void Node::removeChildByTag(int tag, bool cleanup)
{
    if (Node* c = getChildByTag(tag)) removeChild(c, cleanup);
}

void Node::removeAllChildrenWithCleanup(bool cleanup)
{
    std::vector<Ptr<Node>> children;
    children.swap(m_children);
    for (auto& c : children) {
        if (m_running) c->onExit();
        if (cleanup) c->cleanup();
        c->m_parent = nullptr;
    }
}

void Node::removeFromParentAndCleanup(bool cleanup)
{
    if (m_parent) m_parent->removeChild(this, cleanup);
}

// ---- actions ----

Ptr<Action> Node::runAction(const Ptr<Action>& action)
{
    if (!action || !Director::isAlive()) return action;
    Director::getInstance()->getActionManager()->addAction(action, this, !m_running);
    return action;
}

// NOTE: every forwarder checks Director::isAlive(): game destructors that run at process exit
// (after the director) still call these.
void Node::stopAllActions()
{
    if (Director::isAlive()) Director::getInstance()->getActionManager()->removeAllActionsFromTarget(this);
}
void Node::stopAction(Action* action)
{
    if (Director::isAlive()) Director::getInstance()->getActionManager()->removeAction(action);
}
void Node::stopActionByTag(int tag)
{
    if (Director::isAlive()) Director::getInstance()->getActionManager()->removeActionByTag(tag, this);
}
Action* Node::getActionByTag(int tag) const
{
    return Director::isAlive() ? Director::getInstance()->getActionManager()->getActionByTag(tag, this) : nullptr;
}
size_t Node::numberOfRunningActions() const
{
    return Director::isAlive() ? Director::getInstance()->getActionManager()->numberOfRunningActionsInTarget(this) : 0;
}

// ---- schedules ----

void Node::schedule(SchedulerFunc func, float interval, const std::string& key)
{
    if (!func || !Director::isAlive()) return;
    // The node is kept alive while its own callback runs, so that a callback that removes its
    // node from the tree returns into a live object.
    Director::getInstance()->getScheduler()->schedule(
        this, key,
        [this, f = std::move(func)](float dt) {
            Ptr<Node> keep(this);
            f(dt);
        },
        interval, !m_running);
}

void Node::unschedule(const std::string& key)
{
    if (Director::isAlive()) Director::getInstance()->getScheduler()->unschedule(this, key);
}
bool Node::isScheduled(const std::string& key) const
{
    return Director::isAlive() && Director::getInstance()->getScheduler()->isScheduled(this, key);
}
void Node::unscheduleAllSelectors()
{
    if (Director::isAlive()) Director::getInstance()->getScheduler()->unscheduleAllForTarget(this);
}

void Node::pauseSchedulerAndActions()
{
    if (!Director::isAlive()) return;
    Director* d = Director::getInstance();
    d->getScheduler()->pauseTarget(this);
    d->getActionManager()->pauseTarget(this);
}

void Node::resumeSchedulerAndActions()
{
    if (!Director::isAlive()) return;
    Director* d = Director::getInstance();
    d->getScheduler()->resumeTarget(this);
    d->getActionManager()->resumeTarget(this);
}

// ---- life cycle ----

void Node::onEnter()
{
    m_running = true;
    resumeSchedulerAndActions();
    // Index loop: a child's onEnter may add children here.
    for (size_t i = 0; i < m_children.size(); ++i) {
        Ptr<Node> c = m_children[i];
        if (!c->m_running) c->onEnter();
    }
}

void Node::onEnterTransitionDidFinish()
{
    for (size_t i = 0; i < m_children.size(); ++i) {
        Ptr<Node> c = m_children[i];
        c->onEnterTransitionDidFinish();
    }
}

void Node::onExit()
{
    pauseSchedulerAndActions();
    m_running = false;
    std::vector<Ptr<Node>> children = m_children;
    for (auto& c : children)
        if (c->m_running) c->onExit();
}

void Node::cleanup()
{
    stopAllActions();
    unscheduleAllSelectors();
    std::vector<Ptr<Node>> children = m_children;
    for (auto& c : children) c->cleanup();
}

// ---- drawing ----

void Node::draw(Renderer& renderer, const AffineTransform& world, uint8_t parentOpacity)
{
    (void)renderer; (void)world; (void)parentOpacity;
}

void Node::visit(Renderer& renderer, const AffineTransform& parentWorld, uint8_t parentOpacity)
{
    if (!m_visible) return;
    const AffineTransform world = concat(nodeToParentTransform(), parentWorld);
    const uint8_t childOpacity = m_cascadeOpacity ? displayedOpacity(parentOpacity) : 255;
    size_t i = 0;
    const size_t n = m_children.size();
    for (; i < n && m_children[i]->m_zOrder < 0; ++i) m_children[i]->visit(renderer, world, childOpacity);
    draw(renderer, world, parentOpacity);
    for (; i < n; ++i) m_children[i]->visit(renderer, world, childOpacity);
}

} // namespace engine
