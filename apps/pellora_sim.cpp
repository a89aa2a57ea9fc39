// pellora-sim: the whole app headless from launch, played by a bot, reporting as JSON lines.
#include "DesktopGame.h"

#include "app/GameApplication.h"
#include "engine/Engine.h"
#include "menu/HowtoScene.h"
#include "menu/TitleScene.h"
#include "platform/Settings.h"
#include "platform/desktop/DesktopPlatform.h"
#include "play/GameScene.h"
#include "play/PlayLayer.h"
#include "ranking/InformationScene.h"
#include "ranking/RegisterScene.h"

#ifdef PELLORA_SIM_SHOTS
#include "engine/sdl/OffscreenRenderer.h"
#endif

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

const char kUsage[] =
    "usage: pellora-sim [--assets DIR] [--data-dir DIR] [--server URL] [--addend N] [--seed N]\n"
    "                   [--reaction SECONDS|early|none] [--rounds N] [--name NAME] [--shots DIR]\n"
    "                   [--max-seconds S] [--script FILE] [--sound-log FILE]\n"
    "The whole app from launch, headless, at 60 frames per second of game time, played by a bot.\n"
    "Prints one JSON object per line: each scene that becomes the running one, each finished\n"
    "round, and a final {\"done\":true,...}.\n"
    "  --assets DIR        the asset pack (default: the assets folder beside this program)\n"
    "  --data-dir DIR      where the save files live (default: a new temporary folder, removed at the end)\n"
    "  --server URL        the ranking server's base address (default: none, requests fail at once)\n"
    "  --addend N          the score signature addend the server shares\n"
    "  --seed N            seed of the game's random numbers (default: the launch time)\n"
    "  --reaction R        slap R seconds after a mosquito starts to suck (default 0.2); early: as soon\n"
    "                      as the hit button is live; none: never\n"
    "  --rounds N          rounds to play before returning to the title (default 1)\n"
    "  --name NAME         the name registered when the game asks (default tester)\n"
    "  --shots DIR         write DIR/NNN-<Scene>.png of every new scene, result screen and trophy pop-up\n"
    "  --max-seconds S     give up (exit 1) after S seconds of game time without progress (default 600)\n"
    "  --script FILE       write the bot's input as a script another front end can play back: lines\n"
    "                      'seed N', 'frames N' (of 1/60 s), 'touch PHASE ID X Y' (0 began, 2 ended; window\n"
    "                      pixels of the 640 x 960 frame, origin top-left), 'text UTF8', 'shot NNN-Scene'\n"
    "  --sound-log FILE    write every call the sound engine made from launch on, one a line\n";

constexpr float kDt = 1.f / 60.f;
// A player looks before touching: every tap waits this long after the screen appeared.
constexpr float kLookSeconds = 0.6f;

int usage(const char* problem, const char* arg = nullptr)
{
    std::fprintf(stderr, "pellora-sim: %s%s%s\n%s", problem, arg ? ": " : "", arg ? arg : "", kUsage);
    return 2;
}

std::string jsonString(const std::string& s)
{
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

void printLine(const std::string& line)
{
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

template <class T>
T* layerOf(engine::Scene* scene)
{
    if (!scene) return nullptr;
    for (const engine::Ptr<engine::Node>& child : scene->getChildren())
        if (T* layer = dynamic_cast<T*>(child.get())) return layer;
    return nullptr;
}

enum class Reaction { Seconds, Early, None };

// The bot's input as it goes (see --script); consecutive frames are written as one line.
class InputScript {
public:
    ~InputScript() { close(); }
    bool open(const std::string& path)
    {
        m_file = std::fopen(path.c_str(), "w");
        return m_file != nullptr;
    }
    void seed(long seed) { line("seed " + std::to_string(seed)); }
    void frame() { ++m_frames; }
    void touch(int phase, int id, const engine::Vec2& window)
    {
        char buf[96];
        // Nine significant digits bring a float back exactly.
        std::snprintf(buf, sizeof buf, "touch %d %d %.9g %.9g", phase, id, double(window.x), double(window.y));
        line(buf);
    }
    void text(const std::string& utf8) { line("text " + utf8); }
    void shot(const std::string& name) { line("shot " + name); }
    bool close()
    {
        if (!m_file) return true;
        flushFrames();
        const bool ok = std::fclose(m_file) == 0;
        m_file = nullptr;
        return ok;
    }

private:
    void flushFrames()
    {
        if (m_frames > 0 && m_file) std::fprintf(m_file, "frames %ld\n", m_frames);
        m_frames = 0;
    }
    void line(const std::string& text)
    {
        if (!m_file) return;
        flushFrames();
        std::fprintf(m_file, "%s\n", text.c_str());
    }
    std::FILE* m_file = nullptr;
    long m_frames = 0;
};

InputScript* g_script = nullptr;  // null without --script

// The bot's finger and keyboard: pushed into the director as a backend does, and written down.
constexpr int kPhaseBegan = 0;
constexpr int kPhaseEnded = 2;
void pushTouch(int phase, int id, const engine::Vec2& window)
{
    engine::Director* d = engine::Director::getInstance();
    if (phase == kPhaseBegan)
        d->handleTouchBegin(id, window);
    else
        d->handleTouchEnd(id, window);
    if (g_script) g_script->touch(phase, id, window);
}
void pushText(const std::string& utf8)
{
    engine::Director::getInstance()->handleTextInput(utf8);
    if (g_script) g_script->text(utf8);
}

struct Options {
    std::string assets, dataDir, server, name = "tester", shots, script, soundLog;
    std::optional<long> addend, seed;
    Reaction reaction = Reaction::Seconds;
    double reactionSeconds = 0.2;
    long rounds = 1;
    double maxSeconds = 600.0;
};

// Plays the game through the director's touch entry points, like a player's finger.
class Bot {
public:
    explicit Bot(const Options& options) : m_options(options) {}

    void onSceneRunning(engine::Scene* scene)
    {
        if (!scene || scene->isTransition() || scene == m_lastScene) return;
        m_lastScene = scene;
        m_sceneTime = 0.f;
        m_lastTap = -1.f;
        m_progress = true;
        char buf[160];
        std::snprintf(buf, sizeof buf, "{\"scene\":%s,\"t\":%.2f}", jsonString(scene->className()).c_str(), m_time);
        printLine(buf);
        m_shotDue = true;
    }

    // Acts before the frame; returns false when the bot's work is done.
    bool beforeFrame()
    {
        engine::Director* d = engine::Director::getInstance();
        engine::Scene* scene = d->getRunningScene();
        if (!scene || d->isInTransition()) return true;

        if (auto* title = layerOf<TitleScene>(scene)) return onTitle(title);
        if (auto* game = layerOf<GameScene>(scene)) {
            if (PlayLayer* play = game->getPlayLayer()) onPlay(play);
            return true;
        }
        if (auto* reg = layerOf<RegisterScene>(scene)) {
            onRegister(reg);
            return true;
        }
        if (auto* howto = layerOf<HowtoScene>(scene)) {
            if (howto->getPageState() == HowtoScene::kPageFirst || howto->getPageState() == HowtoScene::kPageSecond)
                tapEvery(scene, nullptr);
            return true;
        }
        if (layerOf<InformationScene>(scene)) {
            tapEvery(scene, findTag(scene, 13));
            return true;
        }
        // The boot scene is waited out; other screens are never opened by the bot.
        return true;
    }

    void afterFrame()
    {
        m_time += kDt;
        m_sceneTime += kDt;
        watch();
    }

    // Progress: a scene or any watched state changed.
    bool stalled() const { return m_time - m_lastProgress > m_options.maxSeconds; }
    float time() const { return m_time; }
    long roundsDone() const { return m_roundsDone; }
    bool takeShotDue()
    {
        const bool due = m_shotDue;
        m_shotDue = false;
        return due;
    }
    std::string stateText() const { return m_stateText; }

private:
    static engine::Node* findTag(engine::Node* root, int tag)
    {
        for (const engine::Ptr<engine::Node>& c : root->getChildren()) {
            if (c->getTag() == tag) return c.get();
            if (engine::Node* n = findTag(c.get(), tag)) return n;
        }
        return nullptr;
    }

    static void tapAt(const engine::Vec2& design)
    {
        engine::Director* d = engine::Director::getInstance();
        const engine::Vec2 window = d->convertToWindow(design);
        pushTouch(kPhaseBegan, 0, window);
        pushTouch(kPhaseEnded, 0, window);
    }

    static void tapNode(engine::Node* node)
    {
        if (!node) return;
        engine::Node* parent = node->getParent();
        const engine::Vec2 centre = node->boundingBox().center();
        tapAt(parent ? parent->convertToWorldSpace(centre) : centre);
    }

    // Taps `node` (the screen's centre when null) once the screen has been looked at, then
    // again every look time while the screen stays.
    void tapEvery(engine::Scene* scene, engine::Node* node)
    {
        (void)scene;
        if (m_sceneTime < kLookSeconds || (m_lastTap >= 0.f && m_sceneTime - m_lastTap < kLookSeconds)) return;
        m_lastTap = m_sceneTime;
        if (node)
            tapNode(node);
        else
            tapAt(engine::Vec2(160, 240));
    }

    bool onTitle(TitleScene* title)
    {
        const int state = title->getState();
        if (state == TitleScene::kStateReviewWait) {
            tapEvery(nullptr, title->getChildByTag(TitleScene::kTagReviewNo));
        } else if (state == TitleScene::kStateAdvertWait) {
            tapEvery(nullptr, title->getChildByTag(TitleScene::kTagAdvertClose));
        } else if (state == TitleScene::kStateMenu || state == TitleScene::kStateMenuArrive) {
            if (m_roundsDone >= m_options.rounds) {
                char buf[96];
                std::snprintf(buf, sizeof buf, "{\"done\":true,\"rounds\":%ld,\"best\":%d}", m_roundsDone, bestScore());
                printLine(buf);
                return false;
            }
            tapEvery(nullptr, title->getChildByTag(TitleScene::kTagStart));
        }
        return true;
    }

    void onRegister(RegisterScene* reg)
    {
        if (reg->getState() != RegisterScene::kStateWaiting || m_sceneTime < kLookSeconds) return;
        auto* box = dynamic_cast<engine::EditBox*>(reg->getChildByTag(RegisterScene::kTagNameField));
        if (!box) return;
        if (box->getText().empty()) {
            // The finger on the field opens the keyboard; the name is typed into it.
            tapNode(box);
            pushText(m_options.name);
            m_lastTap = m_sceneTime;
            return;
        }
        tapEvery(nullptr, reg->getChildByTag(RegisterScene::kTagEntryButton));
    }

    void onPlay(PlayLayer* play)
    {
        const int state = play->getRoundState();
        if (state < 33) m_roundReported = false;
        if (state == 16) {
            m_resultSeen = -1.f;
            m_popupShot = false;
            if (m_options.reaction == Reaction::None) return;
            const bool sucking = play->getMosquitoPhase() == 7;
            const bool now = m_options.reaction == Reaction::Early
                                 ? true
                                 : sucking && play->getPhaseTimer() + 1e-4f >= m_options.reactionSeconds;
            if (now) tapNode(play->getChildByTag(PlayLayer::kTagHitButton));
            return;
        }
        if (state == 51 && play->getStateTimer() > 0.3f) {
            // The pop-up is looked at (and photographed once it has faded in), then dismissed.
            if (m_popupTime < 0.f) m_popupTime = m_time;
            if (m_time - m_popupTime < kLookSeconds) return;
            if (!m_popupShot) {
                m_popupShot = true;
                m_shotDue = true;
                return;
            }
            tapNode(play->getChildByTag(PlayLayer::kTagTrophyOk));
            m_popupShot = false;
            m_popupTime = -1.f;
            return;
        }
        if (state == 46) {
            if (!m_roundReported) {
                m_roundReported = true;
                ++m_roundsDone;
                reportRound(play);
                m_shotDue = true;
                m_resultSeen = m_time;
                return;
            }
            if (m_time - m_resultSeen < kLookSeconds) return;
            m_resultSeen = m_time;
            if (m_roundsDone < m_options.rounds)
                tapNode(play->getChildByTag(PlayLayer::kTagRetryButton));
            else
                tapNode(play->getChildByTag(PlayLayer::kTagTitleButton));
        }
    }

    void reportRound(PlayLayer* play)
    {
        std::string points, outcomes, trophies;
        for (int i = 0; i < PlayLayer::kMosquitoCount; ++i) {
            const PlayLayer::_tMosquitoResult& r = play->getResult(i);
            if (i) {
                points += ',';
                outcomes += ',';
            }
            points += std::to_string(r.points);
            outcomes += r.great ? "\"great\"" : r.noticed ? "\"noticed\"" : r.sucked ? "\"sucked\"" : "\"hit\"";
        }
        for (int id : play->getAwardedTrophies()) {
            if (!trophies.empty()) trophies += ',';
            trophies += std::to_string(id);
        }
        printLine("{\"round\":" + std::to_string(m_roundsDone) + ",\"total\":" + std::to_string(play->getTotalScore()) +
                  ",\"rank\":" + std::to_string(play->getResultRank()) + ",\"points\":[" + points +
                  "],\"outcomes\":[" + outcomes + "],\"trophies\":[" + trophies + "]}");
    }

    static int bestScore()
    {
        BasePlayLayer::_tBasePlayLayerScore book;
        BasePlayLayer::LoadScoreData(0, book);
        return book.game[0].score;
    }

    void watch()
    {
        engine::Director* d = engine::Director::getInstance();
        engine::Scene* scene = d->getRunningScene();
        std::string text = scene ? scene->className() : "";
        if (scene && !scene->isTransition()) {
            if (auto* title = layerOf<TitleScene>(scene)) text += " state " + std::to_string(title->getState());
            if (auto* game = layerOf<GameScene>(scene))
                if (PlayLayer* play = game->getPlayLayer())
                    text += " round state " + std::to_string(play->getRoundState()) + " mosquito " +
                            std::to_string(play->getMosquitoIndex()) + " phase " +
                            std::to_string(play->getMosquitoPhase());
            if (auto* reg = layerOf<RegisterScene>(scene)) text += " state " + std::to_string(reg->getState());
            if (auto* howto = layerOf<HowtoScene>(scene)) text += " page " + std::to_string(howto->getPageState());
        }
        if (m_progress || text != m_stateText) {
            m_lastProgress = m_time;
            m_progress = false;
        }
        m_stateText = text;
    }

    const Options& m_options;
    engine::Scene* m_lastScene = nullptr;
    float m_time = 0.f;
    float m_sceneTime = 0.f;
    float m_lastTap = -1.f;
    float m_lastProgress = 0.f;
    bool m_progress = false;
    bool m_shotDue = false;
    std::string m_stateText;
    long m_roundsDone = 0;
    bool m_roundReported = false;
    float m_resultSeen = -1.f;
    bool m_popupShot = false;
    float m_popupTime = -1.f;
};

} // namespace

int main(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == "--assets" || a == "--data-dir" || a == "--server" || a == "--name" || a == "--shots" ||
                   a == "--script" || a == "--sound-log") {
            const char* v = value();
            if (!v) return usage("a value is missing after", a.c_str());
            std::string& field = a == "--assets"     ? o.assets
                                 : a == "--data-dir" ? o.dataDir
                                 : a == "--server"   ? o.server
                                 : a == "--name"     ? o.name
                                 : a == "--script"   ? o.script
                                 : a == "--sound-log" ? o.soundLog
                                                     : o.shots;
            field = v;
            if (a == "--name" && o.name.empty()) return usage("--name needs a non-empty name");
        } else if (a == "--addend" || a == "--seed") {
            const char* v = value();
            long n = 0;
            if (!desktop::ParseLong(v, n)) return usage("not an integer", v ? v : a.c_str());
            (a == "--addend" ? o.addend : o.seed) = n;
        } else if (a == "--rounds") {
            const char* v = value();
            if (!desktop::ParseLong(v, o.rounds) || o.rounds < 1) return usage("--rounds needs a whole number of at least 1", v);
        } else if (a == "--reaction") {
            const char* v = value();
            if (!v) return usage("--reaction needs SECONDS, early or none");
            if (std::strcmp(v, "early") == 0)
                o.reaction = Reaction::Early;
            else if (std::strcmp(v, "none") == 0)
                o.reaction = Reaction::None;
            else if (desktop::ParseSeconds(v, o.reactionSeconds))
                o.reaction = Reaction::Seconds;
            else
                return usage("--reaction needs SECONDS, early or none", v);
        } else if (a == "--max-seconds") {
            const char* v = value();
            if (!desktop::ParseSeconds(v, o.maxSeconds) || o.maxSeconds <= 0.0) return usage("--max-seconds needs a positive number", v);
        } else {
            return usage("unknown option", a.c_str());
        }
    }

    std::error_code ec;
    if (o.assets.empty()) {
        char self[4096];
        const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        std::string dir = ".";
        if (n > 0) {
            self[n] = '\0';
            dir = std::filesystem::path(self).parent_path().string();
        }
        o.assets = dir + "/assets";
    }
    if (!std::filesystem::is_directory(o.assets, ec)) {
        std::fprintf(stderr, "pellora-sim: no asset pack at %s (build the assets target, or pass --assets DIR)\n",
                     o.assets.c_str());
        return 1;
    }
    std::string tempDir;
    if (o.dataDir.empty()) {
        char pattern[] = "/tmp/pellora-sim-XXXXXX";
        if (!mkdtemp(pattern)) {
            std::fprintf(stderr, "pellora-sim: cannot create a temporary data directory in /tmp\n");
            return 1;
        }
        tempDir = pattern;
        o.dataDir = tempDir;
    }
    if (!o.shots.empty()) {
        std::filesystem::create_directories(o.shots, ec);
        if (!std::filesystem::is_directory(o.shots, ec)) {
            std::fprintf(stderr, "pellora-sim: cannot create the shots directory %s\n", o.shots.c_str());
            return 1;
        }
    }

    engine::FileUtils::getInstance()->setAssetRoot(o.assets);
    // NOTE: no clipboard headless; the share texts are logged.
    desktop::InstallDesktopGame(o.dataDir, o.server, o.addend, nullptr);

#ifdef PELLORA_SIM_SHOTS
    std::unique_ptr<engine::sdl::OffscreenRenderer> offscreen;
    if (!o.shots.empty()) {
        offscreen.reset(new engine::sdl::OffscreenRenderer(640, 960));
        if (!offscreen->isValid()) {
            std::fprintf(stderr, "pellora-sim: cannot make the offscreen renderer for --shots\n");
            return 1;
        }
    }
#else
    if (!o.shots.empty()) {
        std::fprintf(stderr, "pellora-sim: this build has no SDL backend, so --shots cannot draw\n");
        return 1;
    }
#endif

    InputScript script;
    if (!o.script.empty()) {
        if (!script.open(o.script)) {
            std::fprintf(stderr, "pellora-sim: cannot write the script %s\n", o.script.c_str());
            return 1;
        }
        g_script = &script;
    }

    Bot bot(o);
    engine::Director* director = engine::Director::getInstance();
    director->setFrameSize(640.f, 960.f);
    director->setSceneChangeHook([&bot](engine::Scene* s) { bot.onSceneRunning(s); });

    engine::NullAudioBackend* sound = engine::SimpleAudioEngine::getInstance()->getNullBackend();
    if (sound) sound->clearCalls();
    GameApplication app;
    app.applicationDidFinishLaunching();
    if (o.seed) {
        srand48(*o.seed);
        script.seed(*o.seed);
    }

    int shotNumber = 0;
    int status = 0;
    for (;;) {
        if (!bot.beforeFrame()) break;
        director->mainLoop(kDt);
        script.frame();
        bot.afterFrame();
        if (bot.takeShotDue() && (!o.shots.empty() || !o.script.empty())) {
            engine::Scene* scene = director->getRunningScene();
            char name[64];
            std::snprintf(name, sizeof name, "%03d-%s", ++shotNumber, scene ? scene->className() : "none");
            script.shot(name);
#ifdef PELLORA_SIM_SHOTS
            if (offscreen && !offscreen->screenshot(o.shots + "/" + name + ".png")) {
                std::fprintf(stderr, "pellora-sim: cannot write %s/%s.png\n", o.shots.c_str(), name);
                status = 1;
                break;
            }
#endif
        }
        if (bot.stalled()) {
            std::fprintf(stderr, "pellora-sim: no progress for %.0f s of game time at t = %.2f (%s)\n", o.maxSeconds,
                         bot.time(), bot.stateText().c_str());
            status = 1;
            break;
        }
    }
    (void)shotNumber;
    if (!script.close()) {
        std::fprintf(stderr, "pellora-sim: cannot write the script %s\n", o.script.c_str());
        status = 1;
    }
    g_script = nullptr;
    if (!o.soundLog.empty()) {
        std::FILE* f = std::fopen(o.soundLog.c_str(), "w");
        if (f && sound)
            for (const std::string& call : sound->calls()) std::fprintf(f, "%s\n", call.c_str());
        if (!f || std::fclose(f) != 0) {
            std::fprintf(stderr, "pellora-sim: cannot write the sound log %s\n", o.soundLog.c_str());
            status = 1;
        }
    }
    director->setSceneChangeHook(nullptr);
    // NOTE: the last scene goes while the caches its destructor unloads from still exist; left to
    // the static destructors at exit it could outlive them.
    director->reset();
    if (!tempDir.empty()) std::filesystem::remove_all(tempDir, ec);
    return status;
}
