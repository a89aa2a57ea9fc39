// pellora: the game in a window.
#include "engine/Engine.h"
#include "engine/sdl/App.h"
#include "platform/Settings.h"
#include "platform/desktop/DesktopPlatform.h"

#include "DesktopGame.h"
#include "play/PlayLayer.h"

#include <SDL_clipboard.h>
#include <SDL_keycode.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

namespace {

// Printed by --help and after each command-line error; the option loop in main has to be kept in
// step with it.
const char kUsage[] =
    "usage: pellora [--assets DIR] [--data-dir DIR] [--server URL] [--addend N] [--seed N] [--scale N]\n"
    "               [--mute] [--stats] [--screenshot PNG [--screenshot-after S]] [--quit-after S] [--no-vsync]\n"
    "               [--renderer gles|sdl] [--send-round-log]\n"
    "The game in a window. Mouse = touch; Space taps the hit button; Escape quits.\n"
    "  --assets DIR        the asset pack (default: the assets folder beside this program)\n"
    "  --data-dir DIR      where the save files live (default: SDL's per-user preference folder)\n"
    "  --server URL        the ranking server's base address (default: none, requests fail at once)\n"
    "  --addend N          the score signature addend the server shares\n"
    "  --send-round-log    the best score goes with its round's log, for a server that replays it\n"
    "                      (the settings file's sendRoundLog)\n"
    "  --seed N            seed of the game's random numbers (default: the launch time)\n"
    "  --scale N           window pixels per design point (default 2: a 640 x 960 window)\n"
    "  --mute              open no audio device\n"
    "  --stats             print frame times (update+draw p50/p99) and start-to-first-frame on exit\n"
    "  --screenshot PNG    write what the window shows after --screenshot-after seconds (default 2)\n"
    "  --quit-after S      close the window after S seconds\n"
    "  --no-vsync          pace frames with a timer only\n"
    "  --renderer R        gles: OpenGL ES 2 (as on a phone), sdl: SDL's renderer; default: gles when\n"
    "                      an OpenGL ES 2 context can be had, else sdl\n";

// A variable that is set but empty counts as unset.
bool hasEnv(const char* name)
{
    const char* v = std::getenv(name);
    return v && *v;
}

// Returns the exit status 2, so that main can report and leave in one statement. Status 1 is kept
// for a missing asset pack or display.
int usage(const char* problem, const char* arg = nullptr)
{
    std::fprintf(stderr, "pellora: %s%s%s\n%s", problem, arg ? ": " : "", arg ? arg : "", kUsage);
    return 2;
}

// The world centre of the play layer's hit button while it is shown and no transition runs;
// nothing otherwise.
engine::Node* findLayer(engine::Node* node)
{
    // Accepting null lets the caller pass the running scene without a check.
    if (!node) return nullptr;
    const char* name = node->className();
    // The search is depth first, a node before its children, and the first match wins. The name is
    // compared as text, so a renamed class would no longer be found here.
    if (std::strcmp(name, "PlayLayer") == 0) return node;
    for (const engine::Ptr<engine::Node>& c : node->getChildren())
        if (engine::Node* found = findLayer(c.get())) return found;
    return nullptr;
}

// Handed to the app as a function, so the button is looked up at the time of the call and not
// fixed at startup.
std::optional<engine::Vec2> hitButtonTarget()
{
    engine::Director* d = engine::Director::getInstance();
    if (d->isInTransition()) return std::nullopt;
    // A missing scene, layer or button passes down as null and ends in the single check below.
    engine::Node* layer = findLayer(d->getRunningScene());
    engine::Node* button = layer ? layer->getChildByTag(PlayLayer::kTagHitButton) : nullptr;
    if (!button || !button->isVisible()) return std::nullopt;
    // The box is taken in the coordinates of the button's parent, so the layer, not the button,
    // converts its centre.
    const engine::Rect box = button->boundingBox();
    return layer->convertToWorldSpace(box.center());
}

} // namespace

// Options are only collected at first; paths and display are checked before the game is installed,
// and the window comes last. Bad options therefore end the program before anything is set up.
int main(int argc, char** argv)
{
    std::string assets, dataDir, server;
    // Optional, because 0 is a valid value for both and must differ from an option that was not
    // given.
    std::optional<long> addend, seed;
    bool sendRoundLog = false;
    engine::sdl::AppConfig config;
    double scale = 2.0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Steps i past the value, so the loop does not read it as an option. The next argument is
        // taken whatever it looks like, which lets "--seed -5" through to the number parser; null
        // means the command line ended.
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == "--assets") {
            const char* v = value();
            if (!v) return usage("--assets needs a folder");
            assets = v;
        } else if (a == "--data-dir") {
            const char* v = value();
            if (!v) return usage("--data-dir needs a folder");
            dataDir = v;
        } else if (a == "--server") {
            const char* v = value();
            if (!v) return usage("--server needs a URL");
            server = v;
        } else if (a == "--addend" || a == "--seed") {
            const char* v = value();
            long n = 0;
            // The message shows the text that was refused, or the option's name when nothing
            // followed it: "--seed abc" reports abc, a final "--seed" reports --seed. The
            // assignment below picks its target by the option's name.
            if (!desktop::ParseLong(v, n)) return usage("not an integer", v ? v : a.c_str());
            (a == "--addend" ? addend : seed) = n;
        } else if (a == "--scale") {
            const char* v = value();
            // At the upper limit of 8 the window is 2560 x 3840 pixels.
            if (!desktop::ParseSeconds(v, scale) || scale <= 0.0 || scale > 8.0) return usage("--scale needs a number in (0, 8]", v);
        } else if (a == "--send-round-log") {
            sendRoundLog = true;
        } else if (a == "--mute") {
            config.mute = true;
        } else if (a == "--stats") {
            config.stats = true;
        } else if (a == "--no-vsync") {
            config.vsync = false;
        } else if (a == "--renderer") {
            const char* v = value();
            if (!v) return usage("--renderer needs gles or sdl");
            if (std::strcmp(v, "gles") == 0) config.renderer = engine::sdl::RendererChoice::GLES2;
            else if (std::strcmp(v, "sdl") == 0) config.renderer = engine::sdl::RendererChoice::SDL;
            else return usage("--renderer takes gles or sdl", v);
        } else if (a == "--screenshot") {
            const char* v = value();
            if (!v) return usage("--screenshot needs a file");
            config.screenshotPath = v;
            // The default fills in only when no positive time is set yet, so the two options work
            // in either order: an earlier "--screenshot-after 5" is kept, and a later one replaces
            // the 2.
            if (config.screenshotAfter <= 0.0) config.screenshotAfter = 2.0;
        } else if (a == "--screenshot-after" || a == "--quit-after") {
            const char* v = value();
            double s = 0;
            if (!desktop::ParseSeconds(v, s)) return usage("not a number of seconds", v ? v : a.c_str());
            (a == "--quit-after" ? config.quitAfter : config.screenshotAfter) = s;
        } else {
            return usage("unknown option", a.c_str());
        }
    }

    // Beside the program and not in the working directory, so it can be started from anywhere.
    if (assets.empty()) assets = engine::sdl::executableDir() + "/assets";
    std::error_code ec;
    // With the error code overload a path that cannot be examined counts as no folder, instead of
    // throwing.
    if (!std::filesystem::is_directory(assets, ec)) {
        std::fprintf(stderr, "pellora: no asset pack at %s (build the assets target, or pass --assets DIR)\n", assets.c_str());
        return 1;
    }
    // NOTE: without a display SDL may still find a video driver (a console's, or none that shows
    // anything), and the game would run where nobody sees it. A driver asked for by name is
    // trusted (SDL_VIDEODRIVER=dummy runs it on purpose without a screen).
    if (!hasEnv("DISPLAY") && !hasEnv("WAYLAND_DISPLAY") && !hasEnv("SDL_VIDEODRIVER")) {
        std::fprintf(stderr, "pellora: no display (DISPLAY and WAYLAND_DISPLAY are unset); pellora-sim plays headless\n");
        return 1;
    }
    // Absolute, so that nothing depends on the working directory staying where it was.
    assets = std::filesystem::absolute(assets, ec).lexically_normal().string();
    // The path was normalised as text only: "/games/x/../assets" becomes "/games/assets" without
    // resolving symbolic links.
    engine::FileUtils::getInstance()->setAssetRoot(assets);
    if (dataDir.empty()) dataDir = engine::sdl::preferencePath("joyvane", "pellora");
    else dataDir = std::filesystem::absolute(dataDir, ec).lexically_normal().string();
    // Commands are logged; the LINE and Twitter share texts go to the system clipboard.
    desktop::InstallDesktopGame(dataDir, server, addend,
                                [](const std::string& text) { SDL_SetClipboardText(text.c_str()); });
    // The option can only switch this on; without it the value already in Settings stands.
    if (sendRoundLog) Settings::getInstance()->sendRoundLog = true;

    // Adding 0.5 before the cut rounds to the nearest pixel: a scale of 1.33 gives 425.6 and
    // 638.4, so a window of 426 x 638.
    config.width = static_cast<int>(320.0 * scale + 0.5);
    config.height = static_cast<int>(480.0 * scale + 0.5);
    engine::sdl::App app(config);
    app.bindKeyToTap(SDLK_SPACE, hitButtonTarget);

    // Declared after app, so it is destroyed first and the game never outlives the window's app
    // object.
    GameApplication game;
    engine::sdl::AppDelegate delegate = engine::sdl::delegateOf(game);
    // Without --seed the delegate stays as it is, and the launch's own seeding holds.
    if (seed) {
        // The launch seeds with the time; a given seed replaces that right after it.
        auto launch = delegate.didFinishLaunching;
        const long s = *seed;
        // The original callback is copied into the lambda, since the member it came from is being
        // replaced; calling through the member would recurse. An empty callback counts as a
        // successful launch.
        delegate.didFinishLaunching = [launch, s] {
            const bool ok = !launch || launch();
            // Must follow launch(), which would otherwise overwrite the seed. The launch result is
            // still passed on unchanged.
            srand48(s);
            return ok;
        };
    }
    // The result of the run becomes the exit status of the program.
    return app.run(delegate);
}
