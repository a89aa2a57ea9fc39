// App: opens the window, pushes SDL events into the director, paces and measures frames.
#include "engine/sdl/App.h"

#include "engine/audio/SimpleAudioEngine.h"
#include "engine/core/Director.h"
#include "engine/scene/EditBox.h"
#include "engine/scene/Scene.h"
#include "engine/gles/GlesRenderer.h"
#include "engine/image/Image.h"
#include "engine/resource/TextureCache.h"
#include "engine/sdl/SdlAudio.h"
#include "engine/sdl/SdlRenderer.h"
#include "engine/text/TextEngine.h"
#include "engine/system/Log.h"

#include <SDL.h>
#include <SDL_image.h>
#include <GLES2/gl2.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace engine::sdl {

namespace {

using Clock = std::chrono::steady_clock;
// Taken while static objects are built, before main(): the start of the start-to-first-frame time.
const Clock::time_point g_processStart = Clock::now();

double msSince(Clock::time_point t)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// Picks a recorded sample by nearest rank, without interpolation. For 30 samples and p = 0.5 the
// rank is ceil(15) = 15, so index 14 is returned. The vector is taken by value because sorting
// must not disturb the caller's recording order.
double percentile(std::vector<double> v, double p)
{
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    // The rank counts from 1 and the index from 0, hence the subtraction; p = 0 has rank 0 already
    // and must not wrap below zero.
    const size_t i = std::min(v.size() - 1, static_cast<size_t>(std::ceil(p * static_cast<double>(v.size()))) - (p > 0 ? 1 : 0));
    return v[i];
}

// Touch ids from the three input sources share one number space in the director. The mouse has 0,
// fingers take the lowest free id from 1 up, and key taps take 1000 plus their index in m_keys, so
// simultaneous touches from different sources do not collide.
constexpr int kMouseTouch = 0;
constexpr int kFirstFingerTouch = 1;
constexpr int kFirstKeyTouch = 1000;

} // namespace

std::string preferencePath(const char* organisation, const char* application)
{
    // SDL allocates the returned string, so it is copied and then released with SDL_free(). An
    // empty result tells the caller that no path is available.
    char* p = SDL_GetPrefPath(organisation, application);
    if (!p) return std::string();
    std::string out = p;
    SDL_free(p);
    return out;
}

// SDL's base path ends with a separator, which is stripped: "/opt/game/" becomes "/opt/game". A
// lone "/" is kept, and the current directory stands in when SDL cannot tell the path.
std::string executableDir()
{
    char* p = SDL_GetBasePath();
    if (!p) return ".";
    std::string out = p;
    SDL_free(p);
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

App::App(AppConfig config) : m_config(std::move(config)) {}

// After a completed run() the app is closed already and this call returns at once.
App::~App() { close(); }

// The target function is asked at each fresh press, not here, so the tap can follow something that
// moves. The binding's index becomes part of its touch id. One key may be bound several times;
// each binding then starts its own touch.
void App::bindKeyToTap(int32_t sdlKeycode, std::function<std::optional<Vec2>()> designTarget)
{
    KeyTap k;
    k.key = sdlKeycode;
    k.target = std::move(designTarget);
    m_keys.push_back(std::move(k));
}

// Brings up SDL, a window with a renderer, then text, audio and the director's link to the
// renderer. A false return may leave some of this standing, and the caller then has to call
// close(), as run() does.
bool App::open()
{
    // SDL reads this hint when a texture is created, so it has to be set before pictures are
    // uploaded.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) {
        std::fprintf(stderr, "pellora: cannot open a window: %s\n", SDL_GetError());
        return false;
    }
    // Set as soon as SDL is up, so that close() also cleans up after a later step fails.
    m_opened = true;
    bool drawing = false;
    // SDL as the choice skips OpenGL ES altogether, GLES2 makes a failure there final, and
    // otherwise a failure falls through to openSdl().
    if (m_config.renderer != RendererChoice::SDL) {
        drawing = openGles();
        if (!drawing && m_config.renderer == RendererChoice::GLES2) return false;
        if (!drawing) std::fprintf(stderr, "pellora: no OpenGL ES 2 context; drawing with SDL's renderer\n");
    }
    if (!drawing && !openSdl()) return false;
    TextEngine::getInstance();
    SimpleAudioEngine::getInstance()->setBackend(std::make_unique<SdlAudioBackend>(m_config.mute));

    // NOTE: SDL starts with text input on; only an attached edit box should receive typing.
    SDL_StopTextInput();
    // The handler captures this app, so close() replaces it with an empty one before the app can
    // go away.
    EditBox::setImeHandler([this](EditBox* box, bool attached) {
        if (attached) {
            SDL_StartTextInput();
            if (box) {
                const Rect r = box->nodeToWorldTransform().apply(Rect(Vec2(), box->getContentSize()));
                // Design space has y pointing up and the window has it pointing down, so the
                // window's top-left corner comes from the smallest x and the largest y. Mixing
                // them up would give a negative height.
                const Vec2 tl = Director::getInstance()->convertToWindow(Vec2(r.getMinX(), r.getMaxY()));
                const Vec2 br = Director::getInstance()->convertToWindow(Vec2(r.getMaxX(), r.getMinY()));
                SDL_Rect sr{int(tl.x), int(tl.y), int(br.x - tl.x), int(br.y - tl.y)};
                SDL_SetTextInputRect(&sr);
            }
        } else {
            SDL_StopTextInput();
        }
        // Restarting the blink here makes the caret visible from the first frame after an attach.
        m_caretClock = 0;
    });

    // Pictures are decoded ahead on worker threads as the texture cache adds them (a scene's
    // sheets when the scene is made), for either renderer; each uploads them when first drawn.
    TextureCache::getInstance()->setDecodeAhead(true);
    updateFrameSize();
    Director::getInstance()->setRenderer(activeRenderer());
    return true;
}

bool App::openGles()
{
    // NOTE: EGL on X11 as well, as on a phone; the renderer's GL calls go to whichever context is current.
    SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
    // These attributes affect the next window and context, so they must come before
    // SDL_CreateWindow().
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    m_window = SDL_CreateWindow(m_config.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                std::max(1, m_config.width), std::max(1, m_config.height),
                                SDL_WINDOW_RESIZABLE | SDL_WINDOW_OPENGL);
    if (m_window) m_gl = SDL_GL_CreateContext(m_window);
    // The context has to be current before the swap interval is set and before the renderer is
    // built, because both act on the current context.
    if (m_gl && SDL_GL_MakeCurrent(m_window, static_cast<SDL_GLContext>(m_gl)) == 0) {
        // Vsync counts as active only if the driver accepts the interval; otherwise run() paces
        // frames with its timer.
        m_vsync = m_config.vsync && SDL_GL_SetSwapInterval(1) == 0;
        if (!m_config.vsync) SDL_GL_SetSwapInterval(0);
        m_gles = std::make_unique<gles::GlesRenderer>();
        if (m_gles->isValid()) return true;
    }
    // The message is needed only when there is no fallback. It is printed before the cleanup,
    // whose own SDL calls could replace the error text.
    if (m_config.renderer == RendererChoice::GLES2)
        std::fprintf(stderr, "pellora: no OpenGL ES 2 context: %s\n", SDL_GetError());
    // Undone in reverse order: renderer, context, window. The pointers end up null, so openSdl()
    // can make a fresh window and activeRenderer() does not pick the failed renderer.
    m_gles.reset();
    if (m_gl) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(m_gl));
    m_gl = nullptr;
    if (m_window) SDL_DestroyWindow(m_window);
    m_window = nullptr;
    return false;
}

bool App::openSdl()
{
    m_window = SDL_CreateWindow(m_config.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                std::max(1, m_config.width), std::max(1, m_config.height), SDL_WINDOW_RESIZABLE);
    if (!m_window) {
        std::fprintf(stderr, "pellora: cannot open a window: %s\n", SDL_GetError());
        return false;
    }
    // An accelerated renderer is tried first, and the software one, without a vsync request,
    // second.
    Uint32 flags = SDL_RENDERER_ACCELERATED | (m_config.vsync ? SDL_RENDERER_PRESENTVSYNC : 0);
    m_sdl = SDL_CreateRenderer(m_window, -1, flags);
    if (!m_sdl) m_sdl = SDL_CreateRenderer(m_window, -1, SDL_RENDERER_SOFTWARE);
    if (!m_sdl) {
        std::fprintf(stderr, "pellora: cannot create a renderer: %s\n", SDL_GetError());
        // The window is left for close(), which destroys it because m_opened is already set.
        return false;
    }
    SDL_RendererInfo info;
    // Asking for vsync does not guarantee it, so the flags the renderer really has decide how
    // run() paces frames.
    if (SDL_GetRendererInfo(m_sdl, &info) == 0) m_vsync = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
    m_renderer = std::make_unique<SdlRenderer>(m_sdl);
    return true;
}

Renderer* App::activeRenderer() const
{
    // The GLES2 renderer wins when it exists; the result is null before open() and after close().
    if (m_gles) return m_gles.get();
    return m_renderer.get();
}

// Prepares drawing in design coordinates over the finished frame. Callers must finish with the
// renderer's endFrame(), as drawCaret() and drawStats() do.
void App::beginOverlay()
{
    const Director* d = Director::getInstance();
    if (m_gles) m_gles->beginOverlay(d->getViewportRect(), d->getWinSize());
    else if (m_renderer) m_renderer->beginOverlay(d->getViewportRect(), d->getWinSize());
}

// Tears everything down in dependency order and can be called repeatedly, since the flag turns
// later calls into no-ops until the next open().
void App::close()
{
    if (!m_opened) return;
    m_opened = false;
    Director* d = Director::getInstance();
    // The scene graph goes while the caches, the audio and the renderer it uses still exist.
    d->reset();
    // The director holds a plain pointer to the renderer, so it is cleared before the renderer is
    // destroyed.
    d->setRenderer(nullptr);
    EditBox::setImeHandler({});
    TextureCache::getInstance()->setDecodeAhead(false);
    SimpleAudioEngine::end();
    // The wrapper goes before the SDL renderer it was built on, which is destroyed further down.
    m_renderer.reset();
    // The GLES2 renderer's objects go while its context is current.
    if (m_gles && m_gl) SDL_GL_MakeCurrent(m_window, static_cast<SDL_GLContext>(m_gl));
    m_gles.reset();
    if (m_gl) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(m_gl));
    m_gl = nullptr;
    TextEngine::shutdown();
    // SDL's renderer belongs to the window and so goes first; SDL_Quit() must come after both.
    if (m_sdl) SDL_DestroyRenderer(m_sdl);
    if (m_window) SDL_DestroyWindow(m_window);
    m_sdl = nullptr;
    m_window = nullptr;
    SDL_Quit();
}

// Tells the director the output size in pixels, which can exceed the window size on a high-density
// display. When the output size is unavailable or empty, the window size is used instead. Needs an
// open window and a chosen renderer.
void App::updateFrameSize()
{
    int w = 0, h = 0;
    if (m_gles) {
        SDL_GL_GetDrawableSize(m_window, &w, &h);
        if (w <= 0 || h <= 0) SDL_GetWindowSize(m_window, &w, &h);
        m_gles->setSurfaceSize(w, h);
    } else if (SDL_GetRendererOutputSize(m_sdl, &w, &h) != 0 || w <= 0 || h <= 0) {
        SDL_GetWindowSize(m_window, &w, &h);
    }
    Director::getInstance()->setFrameSize(static_cast<float>(w), static_cast<float>(h));
}

int App::run(const std::function<Ptr<Scene>()>& firstScene)
{
    AppDelegate delegate;
    // Capturing by reference works because the delegate is used only inside the run() call below,
    // while firstScene is still alive.
    delegate.didFinishLaunching = [&firstScene]() {
        Director* d = Director::getInstance();
        // Scale factor and design size are set before the first scene is made: Scene::init() takes
        // its size from the director and Sprite divides pixel sizes by the factor.
        d->setContentScaleFactor(2.f);
        d->setDesignResolutionSize(320.f, 480.f, ResolutionPolicy::SHOW_ALL);
        Ptr<Scene> scene = firstScene ? firstScene() : nullptr;
        // A missing function or a null scene makes the launch fail, and run() then returns 1.
        if (!scene) return false;
        d->runWithScene(scene);
        return true;
    };
    return run(delegate);
}

// Opens the app, lets the delegate launch the game, then loops until quit: events first, then
// update and drawing, overlays, present and pacing. Returns 0 after a normal end and 1 when
// opening or launching fails; both ways the app is closed again.
int App::run(const AppDelegate& delegate)
{
    if (!open()) {
        close();
        return 1;
    }
    if (delegate.didFinishLaunching && !delegate.didFinishLaunching()) {
        std::fprintf(stderr, "pellora: the game could not start\n");
        close();
        return 1;
    }
    Director* d = Director::getInstance();
    const Clock::time_point loopStart = Clock::now();
    Clock::time_point last = loopStart;
    Clock::time_point nextFrame = loopStart;
    bool shotTaken = false;
    m_quit = false;

    while (!m_quit) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) handleEvent(e, delegate);
        // Leaves at once, so no further frame is updated after a quit request.
        if (m_quit) break;
        const double elapsedS = msSince(loopStart) / 1000.0;
        // Checked before the idle branch, so the time limit also applies while the app is in the
        // background. Zero or less means no limit.
        if (m_config.quitAfter > 0 && elapsedS >= m_config.quitAfter) break;
        // Waiting with a null event leaves whatever arrives in the queue, where the next pass
        // polls and handles it.
        if (m_background || !d->isAnimating()) {
            // Nothing moves: wait for the window to come back without spinning.
            SDL_WaitEventTimeout(nullptr, 100);
            // Restarting both clocks keeps the pause out of the next time step and out of the
            // frame timer.
            last = nextFrame = Clock::now();
            continue;
        }

        const Clock::time_point frameStart = Clock::now();
        float dt = std::chrono::duration<float>(frameStart - last).count();
        // A stall (window dragged, debugger) must not jump the game ahead.
        dt = std::clamp(dt, 0.0001f, 0.1f);
        // The first frame has no predecessor to measure from. The interval is recorded unclamped,
        // so stalls remain visible in the statistics although the game does not feel them.
        if (!m_updateDrawMs.empty()) m_intervalMs.push_back(std::chrono::duration<double, std::milli>(frameStart - last).count());
        last = frameStart;

        d->mainLoop(dt);
        m_caretClock += dt;
        // Pictures decoded for a scene that was never shown are let go after a while.
        if (d->getTotalFrames() % 300 == 0) TextureCache::getInstance()->dropDecoded(30.0);
        // The caret and the statistics are drawn after the scene, so they lie on top of it, and
        // before the present, so they belong to the same frame.
        drawCaret();
        if (d->isDisplayStats()) drawStats(dt);
        // NOTE: SDL queues drawing until present; flushing here counts the drawing as drawing,
        // leaving only the wait for the display in the present.
        if (m_sdl) SDL_RenderFlush(m_sdl);
        else glFlush();
        // The measurement stops before the screenshot and the present, which keeps file writing
        // and waiting for the display out of the figures.
        m_updateDrawMs.push_back(msSince(frameStart));

        if (!shotTaken && !m_config.screenshotPath.empty() && elapsedS >= m_config.screenshotAfter) {
            // Set before the attempt, so a failed screenshot is not retried every frame.
            shotTaken = true;
            // Read before the present, because the back buffer's contents are not dependable after
            // a swap.
            saveScreenshot(m_config.screenshotPath);
        }
        if (m_gles) SDL_GL_SwapWindow(m_window);
        else SDL_RenderPresent(m_sdl);
        if (m_firstFrameMs < 0) m_firstFrameMs = msSince(g_processStart);

        // Vsync that does not block (no compositor, a virtual display) is no pacing: fall back to a timer.
        if (m_vsync && m_intervalMs.size() == 30) {
            // Judged once, at the thirtieth recorded interval; the median ignores a few slow or
            // fast frames.
            const double median = percentile(m_intervalMs, 0.5);
            // With an animation interval of 1/60 s the limit is 16.67 * 0.75 = 12.5 ms. A 75 Hz
            // display at 13.3 ms keeps vsync pacing, while a 144 Hz one at 6.9 ms is handed to the
            // timer, which holds the requested rate.
            if (median < d->getAnimationInterval() * 1000.0 * 0.75) m_vsync = false;
        }
        if (!m_vsync) {
            const auto interval = std::chrono::duration_cast<Clock::duration>(
                std::chrono::duration<double>(d->getAnimationInterval() > 0 ? d->getAnimationInterval() : 1.0 / 60.0));
            // Deadlines advance by a fixed interval from the previous deadline, so small
            // oversleeps do not add up. While vsync paces, nextFrame stands still, and the first
            // timed frame is caught by the check below.
            nextFrame += interval;
            const Clock::time_point now = Clock::now();
            if (nextFrame < now - interval) nextFrame = now;  // too far behind: do not race to catch up
            if (nextFrame > now) {
                const double waitMs = std::chrono::duration<double, std::milli>(nextFrame - now).count();
                // The cast drops the fraction: a wait of 7.6 ms sleeps 7 ms, and the loop below
                // spins through the rest, since SDL_Delay() has only millisecond steps.
                SDL_Delay(static_cast<Uint32>(waitMs));
                while (Clock::now() < nextFrame) {
                }
            }
        }
    }
    // Comes before close() because the renderer name is read from the live renderer.
    if (m_config.stats) printStats();
    close();
    return 0;
}

void App::handleEvent(const SDL_Event& e, const AppDelegate& delegate)
{
    Director* d = Director::getInstance();
    int ww = 1, wh = 1;
    SDL_GetWindowSize(m_window, &ww, &wh);
    const Size frame = d->getFrameSize();
    // Mouse and finger positions are in window units; the director works in output pixels.
    const float kx = frame.width / static_cast<float>(std::max(1, ww));
    const float ky = frame.height / static_cast<float>(std::max(1, wh));
    // NOTE: keys type while an edit box takes the keyboard; the director routes what is typed.
    const bool typing = d->isTextInputActive();

    switch (e.type) {
    case SDL_QUIT:
        m_quit = true;
        break;
    case SDL_KEYDOWN:
        if (e.key.keysym.sym == SDLK_ESCAPE) {
            // Escape first ends text input, and quits only when the director reports that there
            // was none to end.
            if (!d->handleTextInputEnd()) m_quit = true;
            break;
        }
        // Printable characters arrive through SDL_TEXTINPUT, so only backspace and enter are
        // translated here. The break keeps bound keys from tapping while the player types.
        if (typing) {
            if (e.key.keysym.sym == SDLK_BACKSPACE) d->handleDeleteBackward();
            else if (e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_KP_ENTER) d->handleTextInput("\n");
            break;
        }
        // Auto-repeat must not start new taps. The check sits below the typing branch, so holding
        // backspace keeps deleting.
        if (e.key.repeat) break;
        for (size_t i = 0; i < m_keys.size(); ++i) {
            KeyTap& k = m_keys[i];
            if (k.key != e.key.keysym.sym || k.down || !k.target) continue;
            const std::optional<Vec2> target = k.target();
            // Without a target the key stays up, and a later press asks again.
            if (!target) continue;
            k.down = true;
            // The point is stored so that the release lands where the press did, even if the
            // target has moved since.
            k.windowPoint = d->convertToWindow(*target);
            d->handleTouchBegin(kFirstKeyTouch + static_cast<int>(i), k.windowPoint);
        }
        break;
    // Not guarded by the typing flag: a tap may itself open an edit box, and its touch must still
    // end.
    case SDL_KEYUP:
        for (size_t i = 0; i < m_keys.size(); ++i) {
            KeyTap& k = m_keys[i];
            if (k.key != e.key.keysym.sym || !k.down) continue;
            k.down = false;
            d->handleTouchEnd(kFirstKeyTouch + static_cast<int>(i), k.windowPoint);
        }
        break;
    case SDL_TEXTINPUT:
        d->handleTextInput(e.text.text);
        break;
    case SDL_MOUSEBUTTONDOWN:
        // SDL also reports touches as mouse events under this id. They are dropped because the
        // finger events below already deliver them.
        if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
        m_mouseDown = true;
        d->handleTouchBegin(kMouseTouch, Vec2(e.button.x * kx, e.button.y * ky));
        break;
    case SDL_MOUSEMOTION:
        // The director has no hover: motion counts only between a left press and its release.
        if (e.motion.which == SDL_TOUCH_MOUSEID || !m_mouseDown) break;
        d->handleTouchMove(kMouseTouch, Vec2(e.motion.x * kx, e.motion.y * ky));
        break;
    case SDL_MOUSEBUTTONUP:
        if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT || !m_mouseDown) break;
        m_mouseDown = false;
        d->handleTouchEnd(kMouseTouch, Vec2(e.button.x * kx, e.button.y * ky));
        break;
    case SDL_MOUSEWHEEL: {
        if (e.wheel.which == SDL_TOUCH_MOUSEID) break;
        int mx = 0, my = 0;
#if SDL_VERSION_ATLEAST(2, 26, 0)
        // Newer SDL stores the pointer position in the wheel event itself; older versions can only
        // be asked where the pointer is now.
        mx = e.wheel.mouseX;
        my = e.wheel.mouseY;
#else
        SDL_GetMouseState(&mx, &my);
#endif
        float steps = e.wheel.preciseY;
        // A flipped device reports the opposite sign; undoing that keeps positive steps meaning
        // away from the user.
        if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) steps = -steps;
        d->handleWheel(Vec2(mx * kx, my * ky), steps);
        break;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
        // SDL gives finger positions as fractions of the window from 0 to 1, so they are scaled by
        // the output size instead of kx and ky.
        const Vec2 p(e.tfinger.x * frame.width, e.tfinger.y * frame.height);
        auto it = std::find_if(m_fingers.begin(), m_fingers.end(),
                               [&](const std::pair<int64_t, int>& f) { return f.first == e.tfinger.fingerId; });
        if (e.type == SDL_FINGERDOWN) {
            if (it != m_fingers.end()) break;
            // SDL's finger ids can be any 64-bit value, so each finger down gets a small id of its
            // own. With ids 1 and 3 in use the next finger gets 2, and an id is free again after
            // its release.
            int id = kFirstFingerTouch;
            while (std::any_of(m_fingers.begin(), m_fingers.end(), [id](const auto& f) { return f.second == id; })) ++id;
            m_fingers.emplace_back(e.tfinger.fingerId, id);
            d->handleTouchBegin(id, p);
        } else if (it != m_fingers.end()) {
            if (e.type == SDL_FINGERMOTION) {
                d->handleTouchMove(it->second, p);
            } else {
                d->handleTouchEnd(it->second, p);
                // Erased last, because the call above still reads the id through the iterator.
                m_fingers.erase(it);
            }
        }
        break;
    }
    case SDL_WINDOWEVENT:
        switch (e.window.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            updateFrameSize();
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST: {
            // The release will go to another window: touches still down are cancelled.
            if (m_mouseDown) {
                m_mouseDown = false;
                const int id = kMouseTouch;
                int mx = 0, my = 0;
                SDL_GetMouseState(&mx, &my);
                const float x = mx * kx, y = my * ky;
                // Clearing m_mouseDown above makes a late button release do nothing, so the
                // director does not get an end after this cancel.
                d->handleTouchesCancel(1, &id, &x, &y);
            }
            for (size_t i = 0; i < m_keys.size(); ++i) {
                KeyTap& k = m_keys[i];
                if (!k.down) continue;
                k.down = false;
                const int id = kFirstKeyTouch + static_cast<int>(i);
                d->handleTouchesCancel(1, &id, &k.windowPoint.x, &k.windowPoint.y);
            }
            break;
        }
        case SDL_WINDOWEVENT_MINIMIZED:
            // The flag lets each callback run once per change, although restoring a window can
            // bring both events below. It also stops the main loop from producing frames.
            if (!m_background) {
                m_background = true;
                if (delegate.didEnterBackground) delegate.didEnterBackground();
            }
            break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN:
            if (m_background) {
                m_background = false;
                if (delegate.willEnterForeground) delegate.willEnterForeground();
            }
            break;
        default:
            break;
        }
        break;
    default:
        break;
    }
}

// Draws the text caret over the finished frame while a running edit box is attached. Without a
// label it stands in the middle of the box at full height.
void App::drawCaret()
{
    EditBox* box = EditBox::getAttached();
    Renderer* renderer = activeRenderer();
    if (!box || !box->isRunning() || !renderer) return;
    // Blinks: half a second on, half off, on again after each attach.
    if (std::fmod(m_caretClock, 1.0) >= 0.5) return;
    LabelTTF* label = box->getLabel();
    Rect r = box->nodeToWorldTransform().apply(Rect(Vec2(), box->getContentSize()));
    float x = r.getMidX();
    if (label) {
        const Rect lr = label->nodeToWorldTransform().apply(Rect(Vec2(), label->getContentSize()));
        // With no text the caret stands at the label's left edge; otherwise it follows the right
        // edge with a gap of half a point.
        x = box->getText().empty() ? lr.getMinX() : lr.getMaxX() + 0.5f;
        // The font size is the lower bound, so an empty label still gets a visible caret, and 70%
        // of the box height is the cap. A box 30 high with a label 12 high and font size 18 gives
        // min(21, 18) = 18.
        const float h = std::min(r.size.height * 0.7f, std::max(lr.size.height, label->getFontSize()));
        r = Rect(r.origin.x, r.getMidY() - h * 0.5f, r.size.width, h);
    }
    beginOverlay();
    renderer->drawSolidRect(Rect(x, r.origin.y, 1.5f, r.size.height), AffineTransform::identity(),
                            Color4B(box->getFontColor(), 255));
    renderer->endFrame();
}

void App::drawStats(float dt)
{
    // Refreshed twice a second, so the text texture is not remade every frame.
    m_statsClock += dt;
    ++m_statsFrames;
    if (m_statsText.empty()) m_statsText = "-- fps";
    // The rate is averaged over the whole period: 30 frames in 0.5 s read as 60.0 fps. As run()
    // clamps dt to 0.1 s, the displayed rate does not fall below about 10.
    if (m_statsClock >= 0.5) {
        char buf[64];
        // This is the previous frame's time; run() records the current one after this method
        // returns.
        const double last = m_updateDrawMs.empty() ? 0.0 : m_updateDrawMs.back();
        std::snprintf(buf, sizeof buf, "%.1f fps  %.2f ms", m_statsFrames / m_statsClock, last);
        m_statsText = buf;
        m_statsClock = 0;
        m_statsFrames = 0;
    }
    Renderer* renderer = activeRenderer();
    if (!renderer) return;
    TextRun run;
    run.fontName = "Arial";
    run.fontSize = 10.f;
    run.text = m_statsText;
    run.hAlign = TextAlignment::LEFT;
    run.vAlign = VerticalTextAlignment::BOTTOM;
    run.color = Color3B(255, 255, 255);
    beginOverlay();
    renderer->drawSolidRect(Rect(0, 0, 110, 14), AffineTransform::identity(), Color4B(0, 0, 0, 160));
    renderer->drawText(run, AffineTransform::translation(3, 1));
    renderer->endFrame();
}

// Writes the current frame as an opaque PNG and returns false on failure. It reads the back
// buffer, so it belongs after drawing and before the present.
bool App::saveScreenshot(const std::string& path)
{
    if (m_gles) {
        Image shot;
        // Pixels come as four bytes each with alpha last, so the loop below starts at index 3 and
        // steps by 4.
        if (!m_gles->readPixels(shot)) return false;
        // The window has no transparency: write it opaque.
        for (size_t i = 3; i < shot.rgba.size(); i += 4) shot.rgba[i] = 255;
        std::string error;
        if (!writePngFile(path, shot, &error)) {
            engine::log("screenshot %s failed: %s", path.c_str(), error.c_str());
            return false;
        }
        return true;
    }
    if (!m_sdl) return false;
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(m_sdl, &w, &h);
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!s) return false;
    bool ok = SDL_RenderReadPixels(m_sdl, nullptr, SDL_PIXELFORMAT_ARGB8888, s->pixels, s->pitch) == 0;
    // The window has no transparency: write it opaque.
    if (ok) {
        SDL_LockSurface(s);
        for (int y = 0; y < h; ++y) {
            // Rows are found through the pitch, since a surface may pad them. In ARGB8888 the
            // alpha fills the top eight bits of each 32-bit pixel, which the mask sets to 255.
            auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch);
            for (int x = 0; x < w; ++x) row[x] |= 0xFF000000u;
        }
        SDL_UnlockSurface(s);
        ok = IMG_SavePNG(s, path.c_str()) == 0;
    }
    // Logged before the surface is freed, while SDL's error text still belongs to the failed step.
    if (!ok) engine::log("screenshot %s failed: %s", path.c_str(), SDL_GetError());
    SDL_FreeSurface(s);
    return ok;
}

// Summarises the recorded samples without changing them. It must run while the renderer is alive,
// because the name comes from the current GL context or from SDL's renderer; after close() it
// stays empty.
FrameStats App::stats() const
{
    FrameStats s;
    s.frames = m_updateDrawMs.size();
    s.updateDrawP50Ms = percentile(m_updateDrawMs, 0.5);
    s.updateDrawP99Ms = percentile(m_updateDrawMs, 0.99);
    s.updateDrawMaxMs = m_updateDrawMs.empty() ? 0 : *std::max_element(m_updateDrawMs.begin(), m_updateDrawMs.end());
    s.frameIntervalP50Ms = percentile(m_intervalMs, 0.5);
    s.startToFirstFrameMs = m_firstFrameMs;
    s.vsync = m_vsync;
    SDL_RendererInfo info;
    if (m_gles) {
        const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        s.rendererName = std::string("GLES2 (") + (name ? name : "?") + ")";
    } else if (m_sdl && SDL_GetRendererInfo(m_sdl, &info) == 0) {
        s.rendererName = info.name;
    }
    return s;
}

void App::printStats() const
{
    const FrameStats s = stats();
    std::printf("stats: %lu frames; update+draw p50 %.3f ms, p99 %.3f ms, max %.3f ms (budget: p99 under 4 ms); "
                "frame interval p50 %.2f ms (%s); start to first frame %.1f ms (budget: under 500 ms); renderer %s\n",
                s.frames, s.updateDrawP50Ms, s.updateDrawP99Ms, s.updateDrawMaxMs, s.frameIntervalP50Ms,
                s.vsync ? "vsync" : "timer", s.startToFirstFrameMs, s.rendererName.c_str());
    // Flushed at once, so the line is not held back when the output goes to a pipe or a file.
    std::fflush(stdout);
}

} // namespace engine::sdl
