// The desktop window: SDL set-up, the frame loop with pacing, input as touches, audio, stats.
#pragma once

#include "engine/core/Geometry.h"
#include "engine/core/Ref.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct SDL_Window;
struct SDL_Renderer;
union SDL_Event;

namespace engine {
class Renderer;
class Scene;
namespace gles {
class GlesRenderer;
}
}

namespace engine::sdl {

class SdlRenderer;

// What the window draws with: the GLES2 renderer in an OpenGL ES 2 context when one can be had
// (the phones' renderer, so the desktop exercises it), else SDL's own renderer.
enum class RendererChoice { AUTO, GLES2, SDL };

struct AppConfig {
    std::string title = "Pellora";
    RendererChoice renderer = RendererChoice::AUTO;
    // Window size in pixels (the design space at content scale 2 by default).
    int width = 640;
    int height = 960;
    bool vsync = true;
    // No audio device is opened; every sound call is accepted and silent.
    bool mute = false;
    // Print frame-time percentiles and the start-to-first-frame time when the loop ends.
    bool stats = false;
    // Write the window's content as PNG after this many seconds (0 = never).
    std::string screenshotPath;
    double screenshotAfter = 0.0;
    // End the loop after this many seconds (0 = run until closed).
    double quitAfter = 0.0;
};

// The game's life-cycle entry points, called on the window's thread. `didFinishLaunching` runs
// once the window, renderer, fonts and audio exist; it configures the director and runs the first
// scene, and returns false when the app cannot start. The others follow the window being
// minimised and restored.
struct AppDelegate {
    std::function<bool()> didFinishLaunching;
    std::function<void()> didEnterBackground;
    std::function<void()> willEnterForeground;
};

struct FrameStats {
    unsigned long frames = 0;
    double updateDrawP50Ms = 0, updateDrawP99Ms = 0, updateDrawMaxMs = 0;
    double frameIntervalP50Ms = 0;
    double startToFirstFrameMs = 0;
    bool vsync = false;
    std::string rendererName;
};

// Wraps an application delegate object with the three usual entry points
// (applicationDidFinishLaunching, applicationDidEnterBackground, applicationWillEnterForeground).
template <class D>
AppDelegate delegateOf(D& d)
{
    AppDelegate a;
    a.didFinishLaunching = [&d]() { return static_cast<bool>(d.applicationDidFinishLaunching()); };
    a.didEnterBackground = [&d]() { d.applicationDidEnterBackground(); };
    a.willEnterForeground = [&d]() { d.applicationWillEnterForeground(); };
    return a;
}

// SDL's per-user preference folder for the game (ends with '/'); empty when SDL has none.
std::string preferencePath(const char* organisation, const char* application);
// The folder of the running executable (no trailing '/'); "." when unknown.
std::string executableDir();

class App {
public:
    explicit App(AppConfig config = {});
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // Opens the window and runs the loop until the window closes, Escape or quit(); returns the
    // exit code (0, or 1 when the window or the launch failed).
    int run(const AppDelegate& delegate);
    // Shorthand: design 320 x 480 (show-all), content scale 2, then runs the scene the factory makes.
    int run(const std::function<Ptr<Scene>()>& firstScene);

    // While key `sdlKeycode` (an SDL_Keycode, e.g. SDLK_SPACE) is held, a touch is down at the design
    // point the target returns when the key goes down (no touch when it returns nothing).
    // Keys do not tap while an edit box takes the keyboard.
    void bindKeyToTap(int32_t sdlKeycode, std::function<std::optional<Vec2>()> designTarget);
    // Ends the loop after the current frame.
    void quit() { m_quit = true; }

    // Writes what the window shows as PNG (after the last presented frame).
    bool saveScreenshot(const std::string& path);
    FrameStats stats() const;
    const AppConfig& config() const { return m_config; }
    // The SDL renderer, when the window draws with it (null on the GLES2 path).
    SdlRenderer* renderer() const { return m_renderer.get(); }
    // The GLES2 renderer, when the window draws with it.
    gles::GlesRenderer* glesRenderer() const { return m_gles.get(); }
    // Whichever of the two draws.
    Renderer* activeRenderer() const;
    SDL_Window* window() const { return m_window; }

private:
    bool open();
    bool openGles();
    bool openSdl();
    void close();
    void beginOverlay();
    void handleEvent(const SDL_Event& e, const AppDelegate& delegate);
    void updateFrameSize();
    void drawCaret();
    // The director's on-screen statistics (setDisplayStats): frame rate and frame time.
    void drawStats(float dt);
    void printStats() const;

    AppConfig m_config;
    SDL_Window* m_window = nullptr;
    SDL_Renderer* m_sdl = nullptr;
    std::unique_ptr<SdlRenderer> m_renderer;
    void* m_gl = nullptr;  // SDL_GLContext
    std::unique_ptr<gles::GlesRenderer> m_gles;
    bool m_opened = false;
    bool m_quit = false;
    bool m_mouseDown = false;
    bool m_background = false;
    bool m_vsync = false;
    struct KeyTap {
        int32_t key = 0;
        std::function<std::optional<Vec2>()> target;
        bool down = false;
        Vec2 windowPoint;
    };
    std::vector<KeyTap> m_keys;
    std::vector<std::pair<int64_t, int>> m_fingers;  // SDL finger id -> touch id
    std::vector<double> m_updateDrawMs;
    std::vector<double> m_intervalMs;
    double m_firstFrameMs = -1;
    double m_caretClock = 0;
    double m_statsClock = 0;
    int m_statsFrames = 0;
    std::string m_statsText;
};

} // namespace engine::sdl
