// The scene-graph node: transform, look, children ordered by z, actions, schedules, drawing.
#pragma once

#include "engine/core/Geometry.h"
#include "engine/core/Ref.h"
#include "engine/core/Scheduler.h"

#include <cstring>
#include <string>
#include <vector>

namespace engine {

class Action;
class Renderer;
class Touch;

class Node : public Ref {
public:
    static constexpr int kInvalidTag = -1;

    [[nodiscard]] static Ptr<Node> create();
    Node();
    ~Node() override;
    [[nodiscard]] virtual bool init() { return true; }

    // The name the harness and the headless runner print for this node's class; game classes
    // override it (a scene reports the class name of its first child layer, see Scene).
    virtual const char* className() const { return "Node"; }

    // ---- transform (design points; rotation in degrees, clockwise) ----
    virtual void setPosition(const Vec2& p) { m_position = p; m_transformDirty = true; }
    void setPosition(float x, float y) { setPosition(Vec2(x, y)); }
    const Vec2& getPosition() const { return m_position; }
    float getPositionX() const { return m_position.x; }
    float getPositionY() const { return m_position.y; }
    void setPositionX(float x) { setPosition(Vec2(x, m_position.y)); }
    void setPositionY(float y) { setPosition(Vec2(m_position.x, y)); }

    // Normalised: (0,0) bottom-left, (0.5,0.5) centre. Sprites default to the centre, layers and
    // scenes to the origin with the anchor ignored for positioning.
    void setAnchorPoint(const Vec2& a);
    const Vec2& getAnchorPoint() const { return m_anchorPoint; }
    Vec2 getAnchorPointInPoints() const { return m_anchorPointInPoints; }
    void ignoreAnchorPointForPosition(bool ignore) { m_ignoreAnchor = ignore; m_transformDirty = true; }
    bool isIgnoreAnchorPointForPosition() const { return m_ignoreAnchor; }

    // Negative scales mirror the node about its anchor.
    void setScale(float s) { m_scaleX = m_scaleY = s; m_transformDirty = true; }
    void setScale(float sx, float sy) { m_scaleX = sx; m_scaleY = sy; m_transformDirty = true; }
    // The x scale (the same as the y scale unless they were set apart).
    float getScale() const { return m_scaleX; }
    void setScaleX(float s) { m_scaleX = s; m_transformDirty = true; }
    void setScaleY(float s) { m_scaleY = s; m_transformDirty = true; }
    float getScaleX() const { return m_scaleX; }
    float getScaleY() const { return m_scaleY; }

    void setRotation(float degrees) { m_rotation = degrees; m_transformDirty = true; }
    float getRotation() const { return m_rotation; }

    virtual void setContentSize(const Size& s);
    const Size& getContentSize() const { return m_contentSize; }

    // ---- look ----
    void setVisible(bool v) { m_visible = v; }
    bool isVisible() const { return m_visible; }
    virtual void setOpacity(uint8_t o) { m_opacity = o; }
    uint8_t getOpacity() const { return m_opacity; }
    // When enabled, children are drawn with their opacity multiplied by this node's (off by default).
    void setCascadeOpacityEnabled(bool on) { m_cascadeOpacity = on; }
    bool isCascadeOpacityEnabled() const { return m_cascadeOpacity; }
    virtual void setColor(const Color3B& c) { m_color = c; }
    const Color3B& getColor() const { return m_color; }

    // ---- identity ----
    void setTag(int tag) { m_tag = tag; }
    int getTag() const { return m_tag; }
    // Changing the z of a child reorders it among its siblings (it goes last among equal z).
    void setZOrder(int z);
    int getZOrder() const { return m_zOrder; }
    void setUserData(void* data) { m_userData = data; }
    void* getUserData() const { return m_userData; }

    // ---- geometry ----
    // The content rectangle in the parent's space (with anchor, scale, mirroring and rotation).
    Rect boundingBox() const;
    Rect getBoundingBox() const { return boundingBox(); }
    const AffineTransform& nodeToParentTransform() const;
    AffineTransform parentToNodeTransform() const { return nodeToParentTransform().inverse(); }
    AffineTransform nodeToWorldTransform() const;
    AffineTransform worldToNodeTransform() const { return nodeToWorldTransform().inverse(); }
    Vec2 convertToNodeSpace(const Vec2& worldPoint) const;
    Vec2 convertToWorldSpace(const Vec2& nodePoint) const;
    Vec2 convertTouchToNodeSpace(const Touch* touch) const;

    // ---- children (ordered by z, then by insertion) ----
    // The parent keeps the child.
    virtual void addChild(const Ptr<Node>& child) { addChild(child, child ? child->m_zOrder : 0, child ? child->m_tag : kInvalidTag); }
    virtual void addChild(const Ptr<Node>& child, int zOrder) { addChild(child, zOrder, child ? child->m_tag : kInvalidTag); }
    virtual void addChild(const Ptr<Node>& child, int zOrder, int tag);
    Node* getChildByTag(int tag) const;
    const std::vector<Ptr<Node>>& getChildren() const { return m_children; }
    size_t getChildrenCount() const { return m_children.size(); }
    Node* getParent() const { return m_parent; }
    void reorderChild(Node* child, int zOrder);

    // With cleanup, the removed node's actions and schedules (and its children's) stop.
    virtual void removeChild(Node* child, bool cleanup = true);
    void removeChildByTag(int tag, bool cleanup = true);
    void removeAllChildren() { removeAllChildrenWithCleanup(true); }
    virtual void removeAllChildrenWithCleanup(bool cleanup);
    void removeFromParent() { removeFromParentAndCleanup(true); }
    void removeFromParentAndCleanup(bool cleanup);

    // ---- actions (through the director's action manager) ----
    // Returns the action. On a node that is not in a running scene the action waits, paused,
    // until the node enters.
    Ptr<Action> runAction(const Ptr<Action>& action);
    void stopAllActions();
    void stopAction(Action* action);
    void stopActionByTag(int tag);
    Action* getActionByTag(int tag) const;
    bool isRunningActionWithTag(int tag) const { return getActionByTag(tag) != nullptr; }
    size_t numberOfRunningActions() const;

    // ---- schedules (through the director's scheduler) ----
    // `interval` 0 = every frame. The same key again replaces the callback and interval.
    void schedule(SchedulerFunc func, float interval = 0.f, const std::string& key = "update");
    void unschedule(const std::string& key = "update");
    bool isScheduled(const std::string& key = "update") const;
    void unscheduleAllSelectors();
    // Member-function form: `schedule(&PlayLayer::updateGame, 0.016f)`; keyed by the method.
    template <class T>
    void schedule(void (T::*method)(float), float interval = 0.f)
    {
        T* self = static_cast<T*>(this);
        schedule([self, method](float dt) { (self->*method)(dt); }, interval, methodKey(method));
    }
    template <class T>
    void unschedule(void (T::*method)(float)) { unschedule(methodKey(method)); }
    template <class T>
    bool isScheduled(void (T::*method)(float)) const { return isScheduled(methodKey(method)); }

    void pauseSchedulerAndActions();
    void resumeSchedulerAndActions();

    // ---- life cycle ----
    virtual void onEnter();
    virtual void onEnterTransitionDidFinish();
    virtual void onExit();
    // Stops this node's and its children's actions and schedules.
    virtual void cleanup();
    bool isRunning() const { return m_running; }

    // ---- drawing ----
    // Draws this node alone; `world` is its node-to-world transform, `parentOpacity` the opacity
    // inherited through cascading parents (255 otherwise).
    virtual void draw(Renderer& renderer, const AffineTransform& world, uint8_t parentOpacity);
    // Draws the subtree: children with negative z, this node, then the others.
    virtual void visit(Renderer& renderer, const AffineTransform& parentWorld, uint8_t parentOpacity);
    // Opacity to draw with given the inherited one.
    uint8_t displayedOpacity(uint8_t parentOpacity) const
    {
        return static_cast<uint8_t>((static_cast<unsigned>(m_opacity) * parentOpacity + 127) / 255);
    }

protected:
    template <class M>
    static std::string methodKey(M method)
    {
        char bytes[sizeof(M)];
        std::memcpy(bytes, &method, sizeof(M));
        return std::string("#m", 2) + std::string(bytes, sizeof(M));
    }
    void insertChild(Node* child, int zOrder);
    void detachChild(size_t index, bool cleanup);

    Vec2 m_position;
    Vec2 m_anchorPoint;
    Vec2 m_anchorPointInPoints;
    bool m_ignoreAnchor = false;
    float m_scaleX = 1.f, m_scaleY = 1.f;
    float m_rotation = 0.f;
    Size m_contentSize;
    bool m_visible = true;
    uint8_t m_opacity = 255;
    bool m_cascadeOpacity = false;
    Color3B m_color;
    int m_tag = kInvalidTag;
    int m_zOrder = 0;
    void* m_userData = nullptr;
    Node* m_parent = nullptr;
    std::vector<Ptr<Node>> m_children;
    bool m_running = false;
    mutable bool m_transformDirty = true;
    mutable AffineTransform m_transform;
};

} // namespace engine
