// A scroll view: a window of `viewSize` onto a container node moved by drags and the mouse wheel.
#pragma once

#include "engine/scene/Layer.h"

namespace engine {

enum class ScrollViewDirection { HORIZONTAL, VERTICAL, BOTH };

class ScrollView;

class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(ScrollView* view) { (void)view; }
};

class ScrollView : public Layer {
public:
    // Without a container an empty layer is made. The view's lower-left corner is its position.
    [[nodiscard]] static Ptr<ScrollView> create(const Size& viewSize, const Ptr<Node>& container = nullptr);
    ScrollView();
    [[nodiscard]] bool initWithViewSize(const Size& viewSize, const Ptr<Node>& container = nullptr);
    const char* className() const override { return "ScrollView"; }

    void setViewSize(const Size& size);
    const Size& getViewSize() const { return m_viewSize; }
    // Replaces the container (the old one is removed).
    void setContainer(const Ptr<Node>& container);
    Node* getContainer() const { return m_container.get(); }

    // NOTE: as in the usual scroll view API, the content size is the container's; through a Node*
    // getContentSize() gives the node's own size, which is the view size.
    void setContentSize(const Size& size) override;
    const Size& getContentSize() const;

    void setDirection(ScrollViewDirection d) { m_direction = d; }
    ScrollViewDirection getDirection() const { return m_direction; }
    void setBounceable(bool b) { m_bounceable = b; }  // kept for callers; offsets are always clamped
    bool isBounceable() const { return m_bounceable; }
    void setClippingToBounds(bool clip) { m_clipping = clip; }
    bool isClippingToBounds() const { return m_clipping; }
    void setDelegate(ScrollViewDelegate* d) { m_delegate = d; }

    // The container's position. Setting clamps the scrolled axes between the minimum and the
    // maximum offset; a container shorter than the view sits at its top (left) edge.
    void setContentOffset(const Vec2& offset, bool animated = false);
    Vec2 getContentOffset() const;
    Vec2 minContainerOffset() const;
    Vec2 maxContainerOffset() const { return Vec2(0.f, 0.f); }

    bool isDragging() const { return m_dragTouch >= 0; }

    // The mouse wheel, from the backend: `designPoint` is the pointer, `steps` > 0 scrolls toward
    // the top of the content (wheel away from the user). Returns false when the pointer is not
    // over the shown view.
    bool handleWheel(const Vec2& designPoint, float steps);
    void setWheelStep(float points) { m_wheelStep = points; }
    float getWheelStep() const { return m_wheelStep; }

    // The view rectangle in design space.
    Rect getViewRectInWorld() const;

    void ccTouchesBegan(const TouchSet& touches, Event* event) override;
    void ccTouchesMoved(const TouchSet& touches, Event* event) override;
    void ccTouchesEnded(const TouchSet& touches, Event* event) override;
    void ccTouchesCancelled(const TouchSet& touches, Event* event) override;
    void onExit() override;

    void visit(Renderer& renderer, const AffineTransform& parentWorld, uint8_t parentOpacity) override;

private:
    bool shownAndHit(const Vec2& worldPoint) const;
    void moveBy(const Vec2& delta);

    Size m_viewSize;
    Ptr<Node> m_container;
    ScrollViewDirection m_direction = ScrollViewDirection::BOTH;
    bool m_bounceable = true;
    bool m_clipping = true;
    ScrollViewDelegate* m_delegate = nullptr;
    int m_dragTouch = -1;
    float m_wheelStep = 33.f;
};

} // namespace engine
