// ScrollView: clamped container offsets, touch dragging inside the view, wheel steps, clipping.
#include "engine/scene/ScrollView.h"

#include "engine/core/Renderer.h"

#include <algorithm>

namespace engine {

namespace {
// Climbs from the node through its parents to the root, since a hidden ancestor hides the view
// even when its own flag is still set. A null node counts as shown.
bool shownInTree(const Node* n)
{
    for (; n; n = n->getParent())
        if (!n->isVisible()) return false;
    return true;
}
} // namespace

Ptr<ScrollView> ScrollView::create(const Size& viewSize, const Ptr<Node>& container)
{
    Ptr<ScrollView> v(new ScrollView);
    if (!v->initWithViewSize(viewSize, container)) return nullptr;
    return v;
}

ScrollView::ScrollView()
{
    // Positioned by its lower-left corner, like a layer.
    ignoreAnchorPointForPosition(true);
}

bool ScrollView::initWithViewSize(const Size& viewSize, const Ptr<Node>& container)
{
    setViewSize(viewSize);
    setTouchEnabled(true);
    if (!container) {
        Ptr<Layer> l = Layer::create();
        l->setContentSize(Size());
        setContainer(l);
    } else {
        setContainer(container);
    }
    return true;
}

void ScrollView::setViewSize(const Size& size)
{
    m_viewSize = size;
    // The base version is named because this class's own setContentSize() resizes the container;
    // an unqualified call would leave the node's size behind m_viewSize.
    Node::setContentSize(size);
}

void ScrollView::setContainer(const Ptr<Node>& container)
{
    // Null is ignored, so a container can be replaced but not taken away, and passing the current
    // one again does not remove and re-add it.
    if (!container || container == m_container.get()) return;
    // m_container still holds the old container here, which keeps the pointer valid during the
    // removal.
    if (m_container) removeChild(m_container.get(), true);
    m_container = container;
    // With the anchor honoured and set to (0, 0), the container's position is its lower-left
    // corner, which the offset limits rely on.
    container->ignoreAnchorPointForPosition(false);
    container->setAnchorPoint(Vec2(0.f, 0.f));
    addChild(container);
}

void ScrollView::setContentSize(const Size& size)
{
    if (m_container) m_container->setContentSize(size);
}

const Size& ScrollView::getContentSize() const
{
    // The function returns a reference, so the empty size needs static storage to outlive the
    // call.
    static const Size none;
    return m_container ? m_container->getContentSize() : none;
}

Vec2 ScrollView::minContainerOffset() const
{
    if (!m_container) return Vec2();
    const Size c = m_container->getContentSize();
    // At this offset the content's top edge meets the view's top edge. A view 300 high over
    // content 500 high gives -200; with the container scaled by 2 it gives 300 - 1000 = -700.
    return Vec2(m_viewSize.width - c.width * m_container->getScaleX(),
                m_viewSize.height - c.height * m_container->getScaleY());
}

Vec2 ScrollView::getContentOffset() const { return m_container ? m_container->getPosition() : Vec2(); }

// The move is immediate; the second argument is not used. An axis outside the scroll direction
// keeps its current position. Vertically, a view 300 high over content 200 high has min 100 and
// max 0, so the container is held at 100 and its top edge at 300.
void ScrollView::setContentOffset(const Vec2& offset, bool)
{
    if (!m_container) return;
    const Vec2 min = minContainerOffset(), max = maxContainerOffset();
    Vec2 o = offset;
    const bool h = m_direction != ScrollViewDirection::VERTICAL;
    const bool v = m_direction != ScrollViewDirection::HORIZONTAL;
    // min may exceed max when the content is smaller than the view: then min wins, which keeps
    // the content against the top (left) edge.
    if (h) o.x = std::max(std::min(o.x, max.x), min.x);
    else o.x = m_container->getPositionX();
    if (v) o.y = std::max(std::min(o.y, max.y), min.y);
    else o.y = m_container->getPositionY();
    // Pushing against a limit ends here, so the delegate hears of real moves only.
    if (o == m_container->getPosition()) return;
    m_container->setPosition(o);
    if (m_delegate) m_delegate->scrollViewDidScroll(this);
}

void ScrollView::moveBy(const Vec2& delta) { setContentOffset(getContentOffset() + delta); }

Rect ScrollView::getViewRectInWorld() const
{
    return nodeToWorldTransform().apply(Rect(0, 0, m_viewSize.width, m_viewSize.height));
}

bool ScrollView::shownAndHit(const Vec2& worldPoint) const
{
    return isRunning() && shownInTree(this) && getViewRectInWorld().containsPoint(worldPoint);
}

bool ScrollView::handleWheel(const Vec2& designPoint, float steps)
{
    if (!shownAndHit(designPoint)) return false;
    // Toward the top of the content = the container moves down.
    const float d = -steps * m_wheelStep;
    // BOTH scrolls vertically, like VERTICAL. One step up with the default step of 33 gives d =
    // -33, which lowers the container by 33.
    moveBy(m_direction == ScrollViewDirection::HORIZONTAL ? Vec2(-d, 0.f) : Vec2(0.f, d));
    // The wheel counts as handled even when the container already sits at its limit.
    return true;
}

void ScrollView::ccTouchesBegan(const TouchSet& touches, Event*)
{
    // One touch drags at a time; further touches are ignored until that one ends or is cancelled.
    if (m_dragTouch >= 0) return;
    for (Touch* t : touches)
        if (shownAndHit(t->getLocation())) {
            m_dragTouch = t->getID();
            return;
        }
}

void ScrollView::ccTouchesMoved(const TouchSet& touches, Event*)
{
    if (m_dragTouch < 0) return;
    for (Touch* t : touches) {
        if (t->getID() != m_dragTouch) continue;
        // Touch deltas are in design space; convert to this node's space (scale/rotation).
        const Vec2 now = convertToNodeSpace(t->getLocation());
        // Both points go through the same transform before the container moves, so their
        // difference is a distance in view space. In a view scaled by 2, a drag of 10 design
        // points moves the container by 5.
        const Vec2 before = convertToNodeSpace(t->getPreviousLocation());
        moveBy(now - before);
        return;
    }
}

void ScrollView::ccTouchesEnded(const TouchSet& touches, Event*)
{
    for (Touch* t : touches)
        if (t->getID() == m_dragTouch) m_dragTouch = -1;
}

void ScrollView::ccTouchesCancelled(const TouchSet& touches, Event* event) { ccTouchesEnded(touches, event); }

void ScrollView::onExit()
{
    // A view that leaves the stage in mid-drag may not see the touch end; a leftover id would make
    // ccTouchesBegan() refuse new drags.
    m_dragTouch = -1;
    Layer::onExit();
}

void ScrollView::visit(Renderer& renderer, const AffineTransform& parentWorld, uint8_t parentOpacity)
{
    if (!isVisible()) return;
    if (!m_clipping) {
        Layer::visit(renderer, parentWorld, parentOpacity);
        return;
    }
    const AffineTransform world = concat(nodeToParentTransform(), parentWorld);
    // The clip rectangle needs this node's world transform, while Layer::visit() is given
    // parentWorld just as in the unclipped path. The push must stay paired with the pop below.
    renderer.pushClipRect(world.apply(Rect(0, 0, m_viewSize.width, m_viewSize.height)));
    Layer::visit(renderer, parentWorld, parentOpacity);
    renderer.popClipRect();
}

} // namespace engine
