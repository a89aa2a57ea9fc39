// Director: scene changes, the frame step, show-all letter-boxing and touch delivery.
#include "engine/core/Director.h"

#include "engine/action/ActionManager.h"
#include "engine/core/Renderer.h"
#include "engine/core/Scheduler.h"
#include "engine/scene/EditBox.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Scene.h"
#include "engine/scene/ScrollView.h"
#include "engine/scene/Transition.h"

#include <algorithm>

namespace engine {

namespace {
// Keeps one running scene and one pending scene, and drives both from the frame step. A scene
// asked for while another runs waits in m_nextScene until mainLoop swaps it in, ahead of the
// updates and the drawing, so a swap does not happen halfway through a frame. Window and design
// sizes feed one viewport and scale, which the touch and wheel paths use to convert positions
// before walking the scene tree for receivers. Callbacks may change scenes, layers or overlays at
// any moment, so the loops work on strong references or copies.
bool g_directorAlive = false;

// Touch-enabled layers in drawing order (children with negative z before their parent).
void collectTouchLayers(Node* node, std::vector<Ptr<Layer>>& out)
{
    // The walk relies on the children being sorted by z: the first loop stops at the first child
    // with z 0 or more, and the second carries on from that index. With z values -1, 0, 2 the
    // order is child -1, the node itself, child 0, child 2.
    const auto& children = node->getChildren();
    size_t i = 0;
    for (; i < children.size() && children[i]->getZOrder() < 0; ++i) collectTouchLayers(children[i].get(), out);
    if (auto* layer = dynamic_cast<Layer*>(node))
        if (layer->isTouchEnabled()) out.emplace_back(layer);
    for (; i < children.size(); ++i) collectTouchLayers(children[i].get(), out);
}

// Scroll views of the shown tree in drawing order; a hidden node hides its subtree.
void collectScrollViews(Node* node, std::vector<Ptr<ScrollView>>& out)
{
    // Returning before the recursion is what drops the whole subtree. The touch walk above has no
    // such test, so a hidden layer still gets touches while a hidden scroll view gets no wheel.
    if (!node->isVisible()) return;
    const auto& children = node->getChildren();
    size_t i = 0;
    for (; i < children.size() && children[i]->getZOrder() < 0; ++i) collectScrollViews(children[i].get(), out);
    if (auto* view = dynamic_cast<ScrollView*>(node)) out.push_back(Ptr<ScrollView>(view));
    for (; i < children.size(); ++i) collectScrollViews(children[i].get(), out);
}
} // namespace

Director* Director::getInstance()
{
    // Built on the first call and destroyed during static destruction, which is why nodes that may
    // live longer have to ask isAlive() first.
    static Director instance;
    return &instance;
}

bool Director::isAlive() { return g_directorAlive; }

Director::Director() : m_scheduler(new Scheduler), m_actionManager(new ActionManager)
{
    // Set once the scheduler and the action manager exist, so a true flag means both can be used.
    g_directorAlive = true;
}

Director::~Director()
{
    // At process exit: let the scenes go while the scheduler and action manager still work,
    // then mark the director gone for the nodes that the action manager still holds.
    m_nextScene = nullptr;
    m_runningScene = nullptr;
    // The members are destroyed after this body ends, so nodes released by the action manager's
    // own destruction already see the flag as false.
    g_directorAlive = false;
}

// ---- scenes ----

void Director::runWithScene(const Ptr<Scene>& scene)
{
    if (!scene) return;
    if (m_runningScene) {
        // The two entry points hand over to each other on opposite tests of m_runningScene, so the
        // calls cannot loop.
        replaceScene(scene);
        return;
    }
    m_nextScene = scene;
    setNextScene();
}

void Director::replaceScene(const Ptr<Scene>& scene)
{
    if (!scene) return;
    if (!m_runningScene) {
        runWithScene(scene);
        return;
    }
    // The last request before the next frame wins: a scene already waiting here is let go without
    // being entered.
    m_nextScene = scene;
}

bool Director::isInTransition() const { return m_runningScene && m_runningScene->isTransition(); }

void Director::setNextScene()
{
    // Both callers make sure that m_nextScene is set, as next is dereferenced without a test. The
    // slot is emptied before any callback runs, so a replaceScene made from onExit or onEnter is
    // kept for the following frame and not overwritten.
    Ptr<Scene> next = std::move(m_nextScene);
    m_nextScene = nullptr;
    Ptr<Scene> old = m_runningScene;
    const bool runningIsTransition = old && old->isTransition();
    const bool nextIsTransition = next->isTransition();

    // When the running scene is set again, nothing is exited or cleaned up, and the isRunning test
    // further down keeps it from being entered twice; the hook is still called.
    if (old && old != next) {
        if (!nextIsTransition) {
            // A transition exits and cleans up its outgoing scene in its own onExit / cleanup.
            if (old->isRunning()) old->onExit();
            old->cleanup();
            if (runningIsTransition) {
                // Replaced before or after its end by a scene other than its incoming one: the
                // incoming scene leaves as well.
                Scene* in = static_cast<TransitionScene*>(old.get())->getInScene();
                // A transition that hands over to its own incoming scene takes the other path:
                // that scene is to stay on show, so it must not be exited or cleaned up here.
                if (in && in != next) {
                    if (in->isRunning()) in->onExit();
                    in->cleanup();
                }
            }
        } else {
            // The old scene is neither exited nor cleaned up in this branch; the transition
            // receives it before its own onEnter runs.
            static_cast<TransitionScene*>(next.get())->setOutScene(old);
        }
    }
    // Set between the old scene's exit and the new one's entry: getRunningScene() gives the old
    // scene inside onExit and the new one inside onEnter.
    m_runningScene = next;
    old.reset(); // the outgoing scene is destroyed here unless someone else holds it
    // An incoming scene that its transition has already entered arrives here running, and is not
    // entered again.
    if (!next->isRunning()) {
        next->onEnter();
        if (!nextIsTransition) next->onEnterTransitionDidFinish();
    }
    if (m_sceneHook) m_sceneHook(next.get());
}

// ---- frame ----

void Director::mainLoop(float dt)
{
    // A stopped animation also holds back a pending scene change and the frame count, whereas a
    // pause still lets scenes change, draw and count.
    if (!m_animating) return;
    if (m_nextScene) setNextScene();
    if (!m_paused) {
        m_scheduler->update(dt);
        m_actionManager->update(dt);
    }
    if (m_renderer) {
        m_renderer->beginFrame(m_viewport, getWinSize());
        if (m_runningScene) {
            // Holds the scene for the length of the visit, in case drawing leads to its release.
            Ptr<Scene> scene = m_runningScene;
            scene->visit(*m_renderer, AffineTransform::identity(), 255);
        }
        visitOverlays(*m_renderer);
        m_renderer->endFrame();
    }
    ++m_totalFrames;
}

void Director::addOverlay(const Ptr<Node>& node)
{
    if (!node) return;
    // Adding the same node again is ignored; otherwise it would be entered and drawn twice.
    for (const Ptr<Node>& o : m_overlays)
        if (o == node) return;
    m_overlays.push_back(node);
    node->onEnter();
    node->onEnterTransitionDidFinish();
}

void Director::removeOverlay(Node* node)
{
    for (size_t i = 0; i < m_overlays.size(); ++i) {
        if (m_overlays[i].get() != node) continue;
        // The list may own the last reference, so this one keeps the node alive through onExit and
        // cleanup. Erasing it first means that a nested removeOverlay for the same node finds
        // nothing and returns.
        Ptr<Node> hold = m_overlays[i];
        m_overlays.erase(m_overlays.begin() + static_cast<long>(i));
        if (hold->isRunning()) hold->onExit();
        hold->cleanup();
        return;
    }
}

void Director::visitOverlays(Renderer& renderer)
{
    if (m_overlays.empty()) return;
    // A copy: nothing that drawing does may change the list under the loop.
    const std::vector<Ptr<Node>> overlays = m_overlays;
    for (const Ptr<Node>& o : overlays) o->visit(renderer, AffineTransform::identity(), 255);
}

void Director::pause() { m_paused = true; }
void Director::resume() { m_paused = false; }

// ---- resolution ----

void Director::setFrameSize(float width, float height)
{
    m_frameSize = Size(width, height);
    updateViewport();
}

void Director::setDesignResolutionSize(float width, float height, ResolutionPolicy policy)
{
    (void)policy; // show-all is the only policy
    // A size that is not positive is ignored and the earlier design size stays in force.
    if (width <= 0.f || height <= 0.f) return;
    m_designSize = Size(width, height);
    m_hasDesignSize = true;
    updateViewport();
}

Size Director::getWinSize() const { return m_hasDesignSize ? m_designSize : m_frameSize; }

void Director::updateViewport()
{
    // Viewport and scale come from the same fit and are stored together, so the two conversions
    // below stay inverses of each other. Whatever changes either size must call this afterwards.
    const ShowAllFit fit = fitShowAll(m_frameSize, getWinSize());
    m_viewport = fit.viewport;
    m_viewScale = fit.scale;
}

Vec2 Director::convertToDesign(const Vec2& windowPoint) const
{
    const Size design = getWinSize();
    // The y axis flips because the window counts down from the top. With viewport origin (80, 0),
    // scale 2 and design height 320, window point (180, 40) becomes x = 100 / 2 = 50 and y = 320 -
    // 20 = 300.
    return Vec2((windowPoint.x - m_viewport.origin.x) / m_viewScale,
                design.height - (windowPoint.y - m_viewport.origin.y) / m_viewScale);
}

Vec2 Director::convertToWindow(const Vec2& designPoint) const
{
    const Size design = getWinSize();
    return Vec2(m_viewport.origin.x + designPoint.x * m_viewScale,
                m_viewport.origin.y + (design.height - designPoint.y) * m_viewScale);
}

// ---- touches ----

void Director::handleTouchesBegin(int count, const int ids[], const float xs[], const float ys[])
{
    handleTouches(TouchPhase::Began, count, ids, xs, ys);
}
void Director::handleTouchesMove(int count, const int ids[], const float xs[], const float ys[])
{
    handleTouches(TouchPhase::Moved, count, ids, xs, ys);
}
void Director::handleTouchesEnd(int count, const int ids[], const float xs[], const float ys[])
{
    handleTouches(TouchPhase::Ended, count, ids, xs, ys);
}
void Director::handleTouchesCancel(int count, const int ids[], const float xs[], const float ys[])
{
    handleTouches(TouchPhase::Cancelled, count, ids, xs, ys);
}

void Director::handleTouches(TouchPhase phase, int count, const int ids[], const float xs[], const float ys[])
{
    TouchSet set;
    std::vector<Ptr<Touch>> keep; // ended touches stay alive through the delivery
    for (int i = 0; i < count; ++i) {
        const Vec2 design = convertToDesign(Vec2(xs[i], ys[i]));
        Ptr<Touch> touch;
        auto it = m_touches.find(ids[i]);
        if (phase == TouchPhase::Began) {
            // A begin makes a new Touch even if the id is still in the map, replacing the older
            // entry. Later moves and the end update this same object.
            touch = Ptr<Touch>(new Touch);
            m_touches[ids[i]] = touch;
        } else if (it != m_touches.end()) {
            touch = it->second;
            if (phase != TouchPhase::Moved) m_touches.erase(it);
        } else {
            continue; // a move or end of a touch we never saw begin
        }
        touch->setTouchInfo(ids[i], design);
        keep.push_back(touch);
        set.addObject(touch.get());
    }
    // Tested after the loop so that the map stays right during a transition: a touch that ends
    // then is still forgotten, and one that begins then can deliver its moves once the transition
    // is over.
    if (set.empty() || !m_runningScene || m_runningScene->isTransition()) return;

    std::vector<Ptr<Layer>> layers;
    // The scene and the collected layers are held by strong references, so a handler may replace
    // the scene or remove layers while the loop still points at them.
    Ptr<Scene> scene = m_runningScene;
    collectTouchLayers(scene.get(), layers);
    Event event;
    // Front first: the reverse of drawing order.
    for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
        Layer* layer = it->get();
        // A handler may have removed a layer or switched touches off.
        if (!layer->isRunning() || !layer->isTouchEnabled()) continue;
        switch (phase) {
        case TouchPhase::Began: layer->ccTouchesBegan(set, &event); break;
        case TouchPhase::Moved: layer->ccTouchesMoved(set, &event); break;
        case TouchPhase::Ended: layer->ccTouchesEnded(set, &event); break;
        case TouchPhase::Cancelled: layer->ccTouchesCancelled(set, &event); break;
        }
    }
}

// ---- keyboard and wheel ----

bool Director::handleTextInput(const std::string& utf8)
{
    // A strong reference keeps the box alive should the call below lead to its removal.
    Ptr<EditBox> box(EditBox::getAttached());
    if (!box) return false;
    box->insertText(utf8);
    return true;
}

bool Director::handleDeleteBackward()
{
    Ptr<EditBox> box(EditBox::getAttached());
    if (!box) return false;
    box->deleteBackward();
    return true;
}

bool Director::handleTextInputEnd()
{
    Ptr<EditBox> box(EditBox::getAttached());
    if (!box) return false;
    box->detachWithIME();
    return true;
}

bool Director::isTextInputActive() const
{
    return EditBox::getAttached() != nullptr;
}

bool Director::handleWheel(const Vec2& windowPoint, float steps)
{
    if (!m_runningScene || m_runningScene->isTransition()) return false;
    const Vec2 design = convertToDesign(windowPoint);
    std::vector<Ptr<ScrollView>> views;
    Ptr<Scene> scene = m_runningScene;
    collectScrollViews(scene.get(), views);
    // Front first: the reverse of drawing order.
    for (auto it = views.rbegin(); it != views.rend(); ++it)
        if ((*it)->handleWheel(design, steps)) return true;
    // Reached when no view accepted the wheel; the first that does ends the search, so views
    // behind it do not scroll as well.
    return false;
}

// ---- tests ----

void Director::reset()
{
    Ptr<Scene> running = std::move(m_runningScene);
    Ptr<Scene> next = std::move(m_nextScene);
    m_runningScene = nullptr;
    m_nextScene = nullptr;
    // The locals own both scenes while the members are already null, so callbacks see no running
    // scene. The isRunning tests spare a pending scene that was never entered from being exited.
    for (Scene* s : {running.get(), next.get()}) {
        if (!s) continue;
        if (s->isRunning()) s->onExit();
        s->cleanup();
        if (s->isTransition()) {
            if (Scene* in = static_cast<TransitionScene*>(s)->getInScene()) {
                if (in->isRunning()) in->onExit();
                in->cleanup();
            }
        }
    }
    running.reset();
    next.reset();
    while (!m_overlays.empty()) removeOverlay(m_overlays.back().get());
    // Comes after the scenes and overlays are gone, to sweep up anything that their exit or
    // cleanup callbacks registered.
    m_scheduler->unscheduleAll();
    m_actionManager->removeAllActions();
    m_touches.clear();
    m_sceneHook = nullptr;
    m_renderer = nullptr;
    m_paused = false;
    m_animating = true;
    m_displayStats = false;
    m_animationInterval = 1.0 / 60.0;
    m_totalFrames = 0;
    m_contentScaleFactor = 1.f;
    m_frameSize = Size(320.f, 480.f);
    m_designSize = Size();
    m_hasDesignSize = false;
    m_scheduler->setTimeScale(1.f);
    // Has to follow the two size resets, since it computes the viewport and scale from them.
    updateViewport();
}

} // namespace engine
