// The director: the running scene and scene changes, the frame step, the design resolution
// and window conversion, and touch delivery.
#pragma once

#include "engine/core/Geometry.h"
#include "engine/core/Ref.h"
#include "engine/core/Touch.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class ActionManager;
class Node;
class Renderer;
class Scene;
class Scheduler;

enum class ResolutionPolicy { SHOW_ALL };

class Director {
public:
    static Director* getInstance();
    // False once the process-wide director has been destroyed at exit (nodes that outlive it
    // then skip unregistering).
    static bool isAlive();
    Director(const Director&) = delete;
    Director& operator=(const Director&) = delete;

    // ---- scenes ----
    // The first scene; becomes the running one at once (entered, hook called). With a scene
    // already running it acts as replaceScene.
    void runWithScene(const Ptr<Scene>& scene);
    // Deferred: the scene becomes the running one at the start of the next mainLoop. The
    // outgoing scene is exited and cleaned up then (a transition does that at its own end).
    void replaceScene(const Ptr<Scene>& scene);
    Scene* getRunningScene() const { return m_runningScene.get(); }
    Scene* getNextScene() const { return m_nextScene.get(); }
    // True while the running scene is a transition.
    bool isInTransition() const;
    // Called with every scene that becomes the running one (transitions included).
    using SceneHook = std::function<void(Scene* scene)>;
    void setSceneChangeHook(SceneHook hook) { m_sceneHook = std::move(hook); }

    // ---- the frame ----
    // One frame: applies a pending scene change, steps the scheduler and the actions (unless
    // paused), then draws through the renderer if one is installed. Does nothing while the
    // animation is stopped.
    void mainLoop(float dt);
    void pause();
    void resume();
    bool isPaused() const { return m_paused; }
    void startAnimation() { m_animating = true; }
    void stopAnimation() { m_animating = false; }
    bool isAnimating() const { return m_animating; }
    void setAnimationInterval(double seconds) { m_animationInterval = seconds; }
    double getAnimationInterval() const { return m_animationInterval; }
    unsigned long getTotalFrames() const { return m_totalFrames; }
    void setDisplayStats(bool on) { m_displayStats = on; }
    bool isDisplayStats() const { return m_displayStats; }

    Scheduler* getScheduler() const { return m_scheduler.get(); }
    ActionManager* getActionManager() const { return m_actionManager.get(); }
    // Not owned; null draws nothing.
    void setRenderer(Renderer* renderer) { m_renderer = renderer; }
    Renderer* getRenderer() const { return m_renderer; }

    // ---- overlays ----
    // Nodes drawn over the running scene (a transition too) in every frame, in the order added,
    // by every renderer, in design space; they receive no touches. What the platform shows
    // outside the game's scenes (a web page, an advert, a notice) is drawn as one. Their actions
    // and schedules run as those of a running scene's nodes do.
    void addOverlay(const Ptr<Node>& node);
    // Stopped and dropped (cleaned up); safe from the overlay's own action callbacks.
    void removeOverlay(Node* node);
    const std::vector<Ptr<Node>>& getOverlays() const { return m_overlays; }
    // Draws the overlays (what mainLoop does after the scene; offscreen renderers call it too).
    void visitOverlays(Renderer& renderer);

    // ---- resolution ----
    // Texture pixels per design point.
    void setContentScaleFactor(float f) { m_contentScaleFactor = f; }
    float getContentScaleFactor() const { return m_contentScaleFactor; }
    // Window size in pixels.
    void setFrameSize(float width, float height);
    Size getFrameSize() const { return m_frameSize; }
    void setDesignResolutionSize(float width, float height, ResolutionPolicy policy);
    // The design size (equal to the frame size until a design resolution is set).
    Size getWinSize() const;
    // Show-all keeps the whole design space visible.
    Size getVisibleSize() const { return getWinSize(); }
    Vec2 getVisibleOrigin() const { return Vec2(); }
    // The letter-box rectangle in window pixels, origin top-left.
    Rect getViewportRect() const { return m_viewport; }
    // Window pixels per design point.
    float getViewScale() const { return m_viewScale; }
    // Window pixel (origin top-left) to design point (origin bottom-left).
    Vec2 convertToDesign(const Vec2& windowPoint) const;
    // The inverse.
    Vec2 convertToWindow(const Vec2& designPoint) const;

    // ---- touches (window pixels, as the backend reports them) ----
    // Converted to design points and delivered as one TouchSet to every touch-enabled layer of
    // the running scene (at any depth, visible or not), front first: the reverse of drawing
    // order. Nothing is delivered while a transition runs. A touch id lives from its begin to
    // its end or cancel; moves and ends of unknown ids are ignored.
    void handleTouchesBegin(int count, const int ids[], const float xs[], const float ys[]);
    void handleTouchesMove(int count, const int ids[], const float xs[], const float ys[]);
    void handleTouchesEnd(int count, const int ids[], const float xs[], const float ys[]);
    void handleTouchesCancel(int count, const int ids[], const float xs[], const float ys[]);
    // One-touch conveniences.
    void handleTouchBegin(int id, const Vec2& windowPoint) { handleTouchesBegin(1, &id, &windowPoint.x, &windowPoint.y); }
    void handleTouchMove(int id, const Vec2& windowPoint) { handleTouchesMove(1, &id, &windowPoint.x, &windowPoint.y); }
    void handleTouchEnd(int id, const Vec2& windowPoint) { handleTouchesEnd(1, &id, &windowPoint.x, &windowPoint.y); }

    // ---- keyboard and wheel (pushed by the backend as they come; the director routes them) ----
    // Typed text goes to the edit box that takes the keyboard (EditBox::getAttached): UTF-8,
    // a '\n' is the return key. False when no box takes it.
    bool handleTextInput(const std::string& utf8);
    // The delete key: removes the attached box's last character. False when no box takes it.
    bool handleDeleteBackward();
    // The keyboard is dismissed (Escape, the back key): the attached box detaches. False when
    // none was attached.
    bool handleTextInputEnd();
    // True while an edit box takes the keyboard (keys then type instead of playing).
    bool isTextInputActive() const;
    // The mouse wheel at a window pixel (origin top-left); `steps` > 0 is the wheel turned away
    // from the user. The front-most shown scroll view of the running scene under the pointer
    // scrolls; nothing scrolls during a transition. True when one did.
    bool handleWheel(const Vec2& windowPoint, float steps);

    // For tests: drops the running and pending scene (exited and cleaned up), every schedule and
    // action, and restores the defaults (not paused, animating, 1/60 s, scale 1, no design size,
    // no renderer, no hook). Caches are left to their owners.
    void reset();

private:
    Director();
    ~Director();
    enum class TouchPhase { Began, Moved, Ended, Cancelled };
    void handleTouches(TouchPhase phase, int count, const int ids[], const float xs[], const float ys[]);
    void setNextScene();
    void updateViewport();

    std::unique_ptr<Scheduler> m_scheduler;
    std::unique_ptr<ActionManager> m_actionManager;
    Ptr<Scene> m_runningScene;
    Ptr<Scene> m_nextScene;
    SceneHook m_sceneHook;
    Renderer* m_renderer = nullptr;
    bool m_paused = false;
    bool m_animating = true;
    bool m_displayStats = false;
    double m_animationInterval = 1.0 / 60.0;
    unsigned long m_totalFrames = 0;
    float m_contentScaleFactor = 1.f;
    Size m_frameSize{320.f, 480.f};
    Size m_designSize;
    bool m_hasDesignSize = false;
    Rect m_viewport{0.f, 0.f, 320.f, 480.f};
    float m_viewScale = 1.f;
    std::map<int, Ptr<Touch>> m_touches;
    std::vector<Ptr<Node>> m_overlays;
};

} // namespace engine
