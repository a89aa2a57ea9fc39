// pellora-sim: the whole app headless from launch, played by a bot, reporting as JSON lines.
#include "BotShared.h"
#include "DesktopGame.h"

#include "app/GameApplication.h"
#include "app/LogoScene.h"
#include "engine/Engine.h"
#include "menu/HowtoScene.h"
#include "menu/SoundLayer.h"
#include "menu/TitleScene.h"
#include "platform/CommonGlobal.h"
#include "platform/Settings.h"
#include "platform/desktop/DesktopPlatform.h"
#include "play/GameScene.h"
#include "play/PlayLayer.h"
#include "ranking/InformationScene.h"
#include "ranking/RankingScene.h"
#include "ranking/RegisterScene.h"
#include "trophy/ArchiveScene.h"

#include "engine/gles/headless/GlesOffscreen.h"
#ifdef PELLORA_SIM_SHOTS
#include "engine/sdl/OffscreenRenderer.h"
#endif
#include "SimTourServer.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// Printed through %s or fputs and not used as a format itself, so a percent sign in the text needs
// no doubling.
const char kUsage[] =
    "usage: pellora-sim [--assets DIR] [--data-dir DIR] [--server URL] [--addend N] [--seed N]\n"
    "                   [--reaction SECONDS|early|none] [--rounds N] [--name NAME] [--shots DIR]\n"
    "                   [--max-seconds S] [--tour] [--script FILE] [--sound-log FILE] [--shot-at S]...\n"
    "                   [--renderer gles|sdl]\n"
    "The whole app from launch, headless, at 60 frames per second of game time, played by a bot.\n"
    "Prints one JSON object per line: each scene that becomes the running one, each finished\n"
    "round, and a final {\"done\":true,...}.\n"
    "  --assets DIR        the asset pack (default: the assets folder beside this program)\n"
    "  --data-dir DIR      where the save files live (default: a new temporary folder, removed at the end)\n"
    "  --server URL        the ranking server's base address (default: none, requests fail at once)\n"
    "  --addend N          the score signature addend the server shares\n"
    "  --seed N            seed of the game's random numbers (default: the launch time)\n"
    "  --reaction R        slap R seconds after a mosquito starts to suck (default 0.2; from 1/30 s on\n"
    "                      exactly, the bot steps a shorter frame to get there); early: as soon as the\n"
    "                      hit button is live; none: never\n"
    "  --rounds N          rounds to play before returning to the title (default 1)\n"
    "  --name NAME         the name registered when the game asks (default tester)\n"
    "  --shots DIR         write DIR/NNN-<Scene>-<state>.png of every new scene, result screen and\n"
    "                      trophy pop-up (with --tour: of every sight), each once the screen has settled\n"
    "  --renderer R        what --shots draws with: sdl (SDL's software renderer, the default) or gles\n"
    "                      (the GLES2 renderer in a headless OpenGL ES 2 context, as on a phone)\n"
    "  --max-seconds S     give up (exit 1) after S seconds of game time without progress (default 600)\n"
    "  --tour              visit every screen and state a player can see, in three launches on one\n"
    "                      data folder: offline, then online (with --server, or a pellora-server from\n"
    "                      beside this program started on a free port) with rivals, then online once\n"
    "                      the rivals have overtaken; prints {\"sight\":NAME,...} for each; --reaction,\n"
    "                      --rounds and --name follow the tour's own plan\n"
    "  --script FILE       write the bot's input as a script another front end can play back: lines\n"
    "                      'seed N', 'frames N' (of 1/60 s), 'frame DT' (one of another length),\n"
    "                      'touch PHASE ID X Y' (0 began, 2 ended; window pixels of the 640 x 960 frame,\n"
    "                      origin top-left), 'text UTF8', 'shot NNN-<Scene>-<state>' (not with --tour)\n"
    "  --sound-log FILE    write every call the sound engine made from launch on, one a line (not with --tour)\n"
    "  --shot-at S         also a picture (NNN-<Scene>-at<S>) after the frame that reaches S seconds of\n"
    "                      game time, whatever shows then (repeatable; not with --tour)\n";

// InputScript::frame compares a frame's length with this constant exactly, so an ordinary frame
// has to be passed as this very float and not as a sum or a double that comes close.
constexpr float kDt = 1.f / 60.f;
// The shortest frame in which the game's updates (scheduled every 0.016 s) still run.
constexpr float kShortestFrame = 0.016f;
// A player looks before touching: every tap waits this long after the screen appeared.
constexpr float kLookSeconds = 0.6f;
// A screen that is still moving after this long is photographed as it is.
constexpr float kSettleLimit = 4.f;

// arg may be null and is then left out along with its colon, so an option handler can hand over
// the value it got even when there was none. Returns 2 so that main can return the call.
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

using bot::findTag;
using bot::layerOf;
using bot::printLine;

// Seconds waits for the sucking phase and slaps at a set time in it, Early taps throughout the
// time slaps are judged, and None lets the mosquito go.
enum class Reaction { Seconds, Early, None };

// The seconds are read for the kind Seconds alone. A default Slap is also what a mosquito outside
// a launch's plan gets.
struct Slap {
    Reaction kind = Reaction::Seconds;
    double seconds = 0.2;
};

// The bot's input as it goes (see --script); consecutive frames of 1/60 s are written as one line.
class InputScript {
public:
    ~InputScript() { close(); }
    bool open(const std::string& path)
    {
        m_file = std::fopen(path.c_str(), "w");
        return m_file != nullptr;
    }
    void seed(long seed) { line("seed " + std::to_string(seed)); }
    // Whole frames are only counted here and written when another line or the end comes, so ninety
    // of them become the single line "frames 90". A frame of another length is written at once,
    // after the count before it.
    void frame(float dt)
    {
        if (dt == kDt) {
            ++m_frames;
            return;
        }
        char buf[48];
        // Nine significant digits bring a float back exactly.
        std::snprintf(buf, sizeof buf, "frame %.9g", double(dt));
        line(buf);
    }
    // The bot touches before the director runs a frame and the frame is recorded afterwards, so in
    // the file a touch stands ahead of the frame that first sees it. Playback depends on that
    // order.
    void touch(int phase, int id, const engine::Vec2& window)
    {
        char buf[96];
        std::snprintf(buf, sizeof buf, "touch %d %d %.9g %.9g", phase, id, double(window.x), double(window.y));
        line(buf);
    }
    void text(const std::string& utf8) { line("text " + utf8); }
    void shot(const std::string& name) { line("shot " + name); }
    // Writes the frames still counted before closing, since the last ones have no later line to
    // flush them. The result is false when fclose fails. Without an open file it is true, which
    // makes a second call, as from the destructor, harmless.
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
    // Each line is written through here, which puts the pending frame count in front of it and
    // keeps the file in the order of events. Without a file it does nothing, so runSession can
    // record frames whether or not --script was given.
    void line(const std::string& text)
    {
        if (!m_file) return;
        flushFrames();
        std::fprintf(m_file, "%s\n", text.c_str());
    }
    std::FILE* m_file = nullptr;
    long m_frames = 0;
};

// Points at a local of runSession while the loop runs and is set back to null before that object
// is closed.
InputScript* g_script = nullptr;  // null without --script

// The bot's finger and keyboard: pushed into the director as a backend does, and written down.
constexpr int kPhaseBegan = 0;
// The numbers are those of the script's touch lines; a phase other than kPhaseBegan is delivered
// as the end of a touch.
constexpr int kPhaseEnded = 2;
// The position is in window pixels, not design units, because the script has to hold what a
// backend would deliver. The tap helpers convert before they call.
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

// main fills in the assets and data folders when they were not given. For server, shots, script
// and soundLog an empty text means the feature is off, and the optionals tell "not given" apart
// from 0.
struct Options {
    std::string assets, dataDir, server, name = "tester", shots, script, soundLog;
    bool glesShots = false;
    std::optional<long> addend, seed;
    Slap slap;
    long rounds = 1;
    double maxSeconds = 600.0;
    bool tour = false;
    std::vector<double> shotTimes;  // ascending
};

// What one launch of the tour does. Errands are run from the title menu in this order.
enum class Errand { Sound, Share, Play, Ranking, Gallery, Howto, HuntInterstitial };
// One launch is described by what to do (errands), how to play (rounds) and what must have been
// seen by the end (sights). With no errands the launch ends once the title menu is up and has been
// looked at.
struct Leg {
    int number = 0;
    bool online = false;
    std::vector<Errand> errands;
    // One plan of eight slaps per round of the Play errand.
    std::vector<std::vector<Slap>> rounds;
    // What this launch must have seen when it ends, and what earlier launches saw (not
    // photographed again).
    std::vector<std::string> sights;
    std::vector<std::string> earlier;
};

// What a session hands back (across the fork, for the tour).
struct SessionResult {
    // The tour sends this struct through a pipe as raw bytes, so it must keep to plain values; a
    // string or pointer would mean nothing in the parent process. shots is the number of the last
    // picture, counted on from the previous launch, while rounds starts from 0 in each session.
    int status = 0;
    int shots = 0;
    long rounds = 0;
    int best = 0;
};

using bot::settledTree;

// Plays the game through the director's touch entry points, like a player's finger.
class Bot {
public:
    // Keeps a reference to the options and the pointer to the leg, so both must outlive the bot. A
    // null leg means an ordinary run. Sights of earlier launches enter m_seen at the start and are
    // therefore neither photographed nor missed again.
    Bot(const Options& options, const Leg* leg) : m_options(options), m_leg(leg)
    {
        if (leg) m_seen.insert(leg->earlier.begin(), leg->earlier.end());
    }

    void onSceneRunning(engine::Scene* scene)
    {
        // The hook also fires for transitions and may repeat a scene. Letting those through would
        // print a scene twice and restart the look time of a screen already being worked on.
        if (!scene || scene->isTransition() || scene == m_lastScene) return;
        m_lastScene = scene;
        m_sceneTime = 0.f;
        m_lastTap = -1.f;
        m_step = 0;
        m_progress = true;
        char buf[160];
        std::snprintf(buf, sizeof buf, "{\"scene\":%s,\"t\":%.2f}", jsonString(scene->className()).c_str(), m_time);
        printLine(buf);
        // An ordinary run photographs each new scene, while a tour takes the pictures its handlers
        // name through sight().
        if (!m_leg) requestShot(std::string(scene->className()) + "-enter", true, 0.f, true);
    }

    // Acts before the frame; returns false when the bot's work is done. `dt` is the length of
    // the next frame (shorter than usual only to slap at the exact reaction time).
    bool beforeFrame(float& dt)
    {
        // Reset for each frame, so a shortened step from onPlay lasts for one frame.
        dt = kDt;
        engine::Director* d = engine::Director::getInstance();
        engine::Scene* scene = d->getRunningScene();
        if (!scene || d->isInTransition()) return true;

        // A round is handled before the check for a blocking picture because it runs on
        // regardless, and a slap held back for a picture would miss its time. onPlay makes the
        // same check itself once judging is over.
        if (auto* game = layerOf<GameScene>(scene)) {
            if (PlayLayer* play = game->getPlayLayer()) onPlay(play, dt);
            return true;
        }
        // A screen waiting for its picture is not touched.
        if (m_shot && m_shot->blocking) return true;
        // The title is the one screen that can end the session, so a run finishes on the title
        // menu with the game back at rest.
        if (auto* title = layerOf<TitleScene>(scene)) return onTitle(title);
        if (layerOf<LogoScene>(scene)) {
            onLogo();
            return true;
        }
        if (auto* reg = layerOf<RegisterScene>(scene)) {
            onRegister(reg);
            return true;
        }
        if (auto* howto = layerOf<HowtoScene>(scene)) {
            onHowto(howto);
            return true;
        }
        if (auto* info = layerOf<InformationScene>(scene)) {
            onInformation(info);
            return true;
        }
        if (auto* ranking = layerOf<RankingScene>(scene)) {
            onRanking(ranking);
            return true;
        }
        if (auto* gallery = layerOf<ArchiveScene>(scene)) {
            onGallery(gallery);
            return true;
        }
        return true;
    }

    void afterFrame(float dt)
    {
        // The clocks move after the frame, so during beforeFrame they show the time the player has
        // seen so far. A scene that began inside this frame already counts the frame's length.
        m_time += dt;
        m_sceneTime += dt;
        watch();
    }

    // Measured in game time since watch() last saw a change, not in real time, so a slow machine
    // does not cause a failure.
    bool stalled() const { return m_time - m_lastProgress > m_options.maxSeconds; }
    float time() const { return m_time; }
    long roundsDone() const { return m_roundsDone; }
    std::string stateText() const { return m_stateText; }

    // The picture asked for, once it is due: the screen has settled (or was asked for as it is).
    std::optional<std::string> shotDue()
    {
        // A request passes three gates: no transition is running, its due time has come, and the
        // screen has settled if that was asked for. The 1e-4 makes up for rounding in the summed
        // frame times, which could put a due time one frame late.
        if (!m_shot) return std::nullopt;
        engine::Director* d = engine::Director::getInstance();
        engine::Scene* scene = d->getRunningScene();
        if (!scene || d->isInTransition() || m_time + 1e-4f < m_shot->due) return std::nullopt;
        // The settling limit counts from the due time. A picture asked for at 10 s with a delay of
        // 0.3 s is due at 10.3 s and is taken at 14.3 s at the latest on a screen that keeps
        // moving.
        if (m_shot->settle && m_time - m_shot->due < kSettleLimit && !settledTree(scene, d->getActionManager()))
            return std::nullopt;
        std::string name = m_shot->name;
        // Clearing the request lets the next one in and releases a screen that was blocked for
        // this picture. The name is copied first because it lives in the request.
        m_shot.reset();
        if (m_leg) {
            char buf[200];
            std::snprintf(buf, sizeof buf, "{\"sight\":%s,\"t\":%.2f}", jsonString(name).c_str(), m_time);
            printLine(buf);
        }
        m_progress = true;
        // The screen has been looked at; the next touch waits as after a new screen.
        m_lastTap = m_sceneTime;
        return name;
    }

    // The leg's sights not seen.
    std::vector<std::string> missingSights() const
    {
        std::vector<std::string> missing;
        if (m_leg)
            for (const std::string& s : m_leg->sights)
                if (!m_seen.count(s)) missing.push_back(s);
        return missing;
    }

private:
    // There is room for one request at a time. due is a moment in game time, and blocking keeps
    // the bot's hands off the screen until the picture has been taken.
    struct ShotRequest {
        std::string name;
        bool settle = true;
        float due = 0.f;
        bool blocking = true;
    };

    // Both halves of the tap arrive before the next frame at the same spot, so the node under the
    // finger cannot move between them.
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
        // A bounding box is given in the coordinates of the node's parent, so it is the parent
        // that converts the centre to world space. Converting with the node itself would apply its
        // own position twice.
        const engine::Vec2 centre = node->boundingBox().center();
        tapAt(parent ? parent->convertToWorldSpace(centre) : centre);
    }

    // A touch is due: the screen has been looked at since it appeared and since the last touch.
    bool ready() const
    {
        // With a look time of 0.6 s, a tap at 2.0 s into the scene allows the next one from 2.6 s.
        // A negative m_lastTap means that this scene has not been touched, and then only the time
        // since it appeared counts.
        return m_sceneTime >= kLookSeconds && (m_lastTap < 0.f || m_sceneTime - m_lastTap >= kLookSeconds);
    }
    void tapped() { m_lastTap = m_sceneTime; }

    // Taps `node` (the screen's centre when null) once the screen has been looked at, then
    // again every look time while the screen stays.
    void tapEvery(engine::Node* node)
    {
        if (!ready()) return;
        // Recorded before the tap, since the tap may bring up another scene and so reset these
        // fields.
        tapped();
        if (node)
            tapNode(node);
        else
            tapAt(engine::Vec2(160, 240));
    }

    // A request made while another is pending is dropped without notice. sight() checks for that
    // beforehand, so that it does not mark a sight as seen that would get no picture.
    void requestShot(const std::string& name, bool settle, float delay, bool blocking)
    {
        if (m_shot) return;
        m_shot = ShotRequest{name, settle, m_time + delay, blocking};
    }

    // A sight of the tour: photographed the first time only. True when it was asked for now.
    bool sight(const std::string& name, bool settle = true, float delay = 0.f, bool blocking = true)
    {
        // Returns false in an ordinary run, for a sight already seen and while another picture is
        // pending. In the last case the name stays unseen, so a handler that asks on each frame
        // gets it later. Callers that receive true leave the screen alone for this frame, and the
        // blocking request holds them off after that.
        if (!m_leg || m_seen.count(name) || m_shot) return false;
        m_seen.insert(name);
        requestShot(name, settle, delay, blocking);
        return true;
    }
    bool seen(const std::string& name) const { return m_seen.count(name) != 0; }

    bool hasErrand(Errand e) const
    {
        // The bound check comes first because m_errand equals the list's size once the errands are
        // done.
        return m_leg && m_errand < m_leg->errands.size() && m_leg->errands[m_errand] == e;
    }

    void onLogo()
    {
        if (!m_leg) return;
        // The advert page is fetched during the splash; a player's splash lasts long enough for it.
        if (!m_waitedForPage) {
            m_waitedForPage = true;
            // Waits in real time, without any game time passing. The flag above is set first, so
            // it happens once per session.
            if (auto* view = dynamic_cast<desktop::DesktopWebView*>(CommonGlobal::getInstance()->m_webview))
                view->WaitForLoad();
        }
        sight("LogoScene-splash");
    }

    bool onTitle(TitleScene* title)
    {
        const TitleScene::State state = title->getState();
        // NOTE: the desktop's interstitial closes at once, often while the title still fades in;
        // its stand-in stays up for a moment.
        if (m_leg && desktop::InterstitialInterface_Desktop::DisplayCount() > m_interstitials) {
            m_interstitials = desktop::InterstitialInterface_Desktop::DisplayCount();
            sight("TitleScene-interstitial", false, 0.f);
            return true;
        }
        if (state == TitleScene::kStateReviewWait) {
            // In a tour the first pass asks for the picture and the tap follows when the screen
            // has been photographed and looked at. In an ordinary run sight() is false and the tap
            // waits for the look time alone. While the state lasts, the tap is repeated.
            if (!sight("TitleScene-review") && ready()) {
                tapped();
                tapNode(title->getChildByTag(TitleScene::kTagReviewNo));
            }
            return true;
        }
        if (state == TitleScene::kStateAdvertWait) {
            if (!sight("TitleScene-advert") && ready()) {
                tapped();
                tapNode(title->getChildByTag(TitleScene::kTagAdvertClose));
            }
            return true;
        }
        SoundLayer* sound = title->getSoundLayer();
        // The sound panel lies over the title within the same scene, so it has to be dealt with
        // before the menu buttons beneath it.
        if (sound && sound->isVisible()) {
            onSound(sound);
            return true;
        }
        if (!title->IsMenuShown()) return true;
        if (!m_leg) {
            // Reached with the menu showing, so the last round has ended and the game has returned
            // to the title. With --rounds 2 the menu starts the first round, the result screen's
            // retry button starts the second, and the next arrival here prints the final line.
            if (m_roundsDone >= m_options.rounds) {
                char buf[96];
                std::snprintf(buf, sizeof buf, "{\"done\":true,\"rounds\":%ld,\"best\":%d}", m_roundsDone, bestScore());
                printLine(buf);
                return false;
            }
            tapEvery(title->getChildByTag(TitleScene::kTagStart));
            return true;
        }
        // The menu is photographed before the first errand. Taps wait until the menu accepts
        // touches, because an errand is counted as done when its button is tapped, not when the
        // screen opens.
        if (sight("TitleScene-menu") || !ready() || !title->isMenuTouchEnabled()) return true;
        if (m_errand >= m_leg->errands.size()) return false;
        switch (m_leg->errands[m_errand]) {
        // The errand is not advanced here: onSound does that when it taps the back button.
        // Advancing in both places would skip the errand after this one.
        case Errand::Sound:
            tapped();
            tapNode(title->getChildByTag(TitleScene::kTagSound));
            break;
        case Errand::Share:
            // This errand takes two taps on the title itself, with m_step telling them apart. Both
            // pictures are taken 0.3 s after the tap without waiting for the screen to settle.
            if (m_step == 0) {
                tapped();
                tapNode(title->getChildByTag(TitleScene::kTagLine));
                m_step = 1;
                sight("TitleScene-share", false, 0.3f);
            } else {
                tapped();
                tapNode(title->getChildByTag(TitleScene::kTagMakerApps));
                sight("TitleScene-applist", false, 0.3f);
                ++m_errand;
                m_step = 0;
            }
            break;
        case Errand::Play:
            tapped();
            // Remembers how many rounds were finished when the errand began. onPlay adds the
            // length of the plan to it to know when to leave.
            m_roundPlan = m_roundsDone;
            tapNode(title->getChildByTag(TitleScene::kTagStart));
            ++m_errand;
            break;
        case Errand::Ranking:
            tapped();
            tapNode(title->getChildByTag(TitleScene::kTagRanking));
            ++m_errand;
            break;
        case Errand::Gallery:
            tapped();
            tapNode(title->getChildByTag(TitleScene::kTagTrophies));
            ++m_errand;
            break;
        case Errand::Howto:
            tapped();
            tapNode(title->getChildByTag(TitleScene::kTagHowto));
            ++m_errand;
            break;
        case Errand::HuntInterstitial:
            // The title shows a paced interstitial on some menu arrivals; go and come back until it has.
            if (seen("TitleScene-interstitial") || m_hunts >= 8) {
                ++m_errand;
                break;
            }
            ++m_hunts;
            tapped();
            tapNode(title->getChildByTag(TitleScene::kTagTrophies));
            break;
        }
        return true;
    }

    void onSound(SoundLayer* sound)
    {
        // Waits until the panel has been up for half a second as well as for the look time.
        if (sound->getTimer() < 0.5f || !ready()) return;
        // The steps run in a fixed order: picture of the open panel, volume down, volume up, back.
        // m_soundStep is not reset, so a panel opened a second time is closed straight away.
        switch (m_soundStep) {
        case 0:
            sight("TitleScene-sound-open");
            m_soundStep = 1;
            return;
        case 1:
            tapNode(sound->getChildByTag(SoundLayer::kTagDown));
            sight("TitleScene-sound-down");
            break;
        case 2:
            tapNode(sound->getChildByTag(SoundLayer::kTagUp));
            sight("TitleScene-sound-up");
            break;
        default:
            tapNode(sound->getChildByTag(SoundLayer::kTagBack));
            // A second tap on the back button, should the panel still be there, finds another
            // errand current and leaves it alone.
            if (hasErrand(Errand::Sound)) ++m_errand;
            break;
        }
        tapped();
        ++m_soundStep;
    }

    void onRegister(RegisterScene* reg)
    {
        if (reg->getState() != RegisterScene::kStateWaiting || !ready()) return;
        auto* box = dynamic_cast<engine::EditBox*>(reg->getChildByTag(RegisterScene::kTagNameField));
        if (!box) return;
        if (sight("RegisterScene-empty")) return;
        // Runs in two visits: the empty field is tapped and filled, and once the look time has
        // passed again the entry button is tapped. An empty name would keep the field empty and
        // the bot typing, which is why main refuses an empty --name.
        if (box->getText().empty()) {
            // The finger on the field opens the keyboard; the name is typed into it.
            tapNode(box);
            pushText(m_leg ? "ぺるぽん" : m_options.name);
            tapped();
            sight("RegisterScene-typed");
            return;
        }
        tapEvery(reg->getChildByTag(RegisterScene::kTagEntryButton));
    }

    void onHowto(HowtoScene* howto)
    {
        const HowtoScene::PageState page = howto->getPageState();
        // Taps are held back in page states other than the two full pages. A tap then moves on
        // from either page, since the centre of the screen is enough.
        if (page != HowtoScene::kPageFirst && page != HowtoScene::kPageSecond) return;
        if (!ready()) return;
        if (sight(page == HowtoScene::kPageFirst ? "HowtoScene-page1" : "HowtoScene-page2")) return;
        tapEvery(nullptr);
    }

    void onInformation(InformationScene* info)
    {
        if (info->getSoundState() != InformationScene::kSoundPlayed || !ready()) return;
        // Each page of the notice is judged by itself. A launch photographs the first improved and
        // the first worsened page it meets and taps past the rest.
        if (sight(info->isImproved(info->getCurrentPage()) ? "InformationScene-up" : "InformationScene-down")) return;
        tapEvery(findTag(info, InformationScene::kTagNextButton));
    }

    void onRanking(RankingScene* ranking)
    {
        if (!ready()) return;
        const std::string online = m_leg && m_leg->online ? "online" : "offline";
        // Indexed by the scene's view number, so the order of these names has to follow the
        // numbering of the views.
        const char* views[] = {"own", "world", "top"};
        const int view = static_cast<int>(ranking->getView());
        // The sight is asked for before a tab is changed, so the list is photographed as it came
        // up. The names carry online or offline, which lets the second launch visit views that the
        // first has already shown.
        if (m_leg && view >= 0 && view < 3 && sight(std::string("RankingScene-") + views[view] + "-" + online)) return;
        // Every tab once: from the neighbourhood to the own records, then the world top.
        if (m_leg && view == RankingScene::kViewWorld && !seen("RankingScene-own-" + online)) {
            tapped();
            // The tab buttons have consecutive tags in the order of the views, so the view's
            // number is the offset from the first. On a later visit the tabs have been seen and
            // the bot goes straight to the back button.
            tapNode(ranking->getChildByTag(RankingScene::kTagOnButtonFirst + RankingScene::kViewOwn));
            return;
        }
        if (m_leg && view == RankingScene::kViewOwn && !seen("RankingScene-top-" + online)) {
            tapped();
            tapNode(ranking->getChildByTag(RankingScene::kTagOnButtonFirst + RankingScene::kViewTop));
            return;
        }
        tapEvery(ranking->getChildByTag(RankingScene::kTagBackButton));
    }

    void onGallery(ArchiveScene* gallery)
    {
        if (gallery->getStartState() != ArchiveScene::kStartReady || !ready()) return;
        // An ordinary run has nothing to do here and leaves. In a tour the last page is the mark
        // that the visit is complete, so later visits also end at once.
        if (!m_leg || seen("ArchiveScene-page2")) {
            tapEvery(gallery->getChildByTag(ArchiveScene::kTagBackButton));
            return;
        }
        if (sight("ArchiveScene-page1")) return;
        if (m_step == 0) {
            // An earned trophy other than the first, which is selected on entry.
            int pick = 1;
            const auto& book = gallery->getScore();
            for (int i = 1; i < ArchiveScene::kPerPage; ++i)
                if (book.archive[i] != 0) {
                    pick = i;
                    break;
                }
            tapped();
            tapNode(gallery->getChildByTag(ArchiveScene::kTagPictureFirst + pick));
            // m_step records which tap was made last and goes back to 0 with a new scene. From
            // here the order is picture of the selection, next page, picture of the second page,
            // back.
            m_step = 1;
            return;
        }
        if (sight("ArchiveScene-selected")) return;
        if (m_step == 1) {
            tapped();
            tapNode(gallery->getChildByTag(ArchiveScene::kTagNextButton));
            m_step = 2;
            return;
        }
        sight("ArchiveScene-page2");
    }

    Slap slapFor(int mosquito) const
    {
        // An ordinary run uses the slap from --reaction for each mosquito.
        if (!m_leg) return m_options.slap;
        // The number of finished rounds is also the index of the round in play, counted from 0. A
        // round or mosquito beyond the plan gets the default slap.
        const long round = m_roundsDone;
        if (round < static_cast<long>(m_leg->rounds.size()) && mosquito < static_cast<int>(m_leg->rounds[round].size()))
            return m_leg->rounds[round][mosquito];
        return Slap{};
    }

    void onPlay(PlayLayer* play, float& dt)
    {
        using RoundState = PlayLayer::RoundState;
        // The previous state is saved and replaced before any return, so that a change of state is
        // noticed in one frame only.
        const RoundState state = play->getRoundState();
        const RoundState previous = m_lastRoundState;
        m_lastRoundState = state;
        // A new round is running, so the next result screen is a new one and must be counted.
        // Without this, a retry would be played but not reported.
        if (play->IsRoundInPlay()) m_roundReported = false;
        if (m_leg && state != previous) {
            // The moments of a round worth a picture, as they happen (the round does not wait).
            const PlayLayer::_tMosquitoResult& r = play->getResult(play->getMosquitoIndex());
            // The delays let each animation get under way before the picture. These requests do
            // not block, because the round and its slaps continue while they wait.
            if (state == RoundState::HitWait) sight(r.great ? "GameScene-great" : "GameScene-hit", false, 0.3f, false);
            if (state == RoundState::NoticedWait) sight("GameScene-noticed", false, 0.45f, false);
            if (state == RoundState::SuckedExit) sight("GameScene-sucked", false, 1.0f, false);
            if (state == RoundState::AdvertShow || state == RoundState::AdvertWait) {
                // Takes this display into the count, so that the title does not later mistake an
                // interstitial shown during a round for one of its own.
                m_interstitials = desktop::InterstitialInterface_Desktop::DisplayCount();
                sight("GameScene-interstitial", false, 0.1f, false);
            }
        }
        if (play->IsJudgingSlaps()) {
            // Clears what is left of an earlier result screen or pop-up before the next one can
            // appear.
            m_resultSeen = -1.f;
            m_popupShot = false;
            const Slap slap = slapFor(play->getMosquitoIndex());
            const bool sucking = play->IsSucking();
            if (m_leg && sucking && play->getPhaseTimer() >= 0.1f) sight("GameScene-sucking", false, 0.f, false);
            if (slap.kind == Reaction::None) return;
            if (slap.kind == Reaction::Early) {
                // Repeated on each frame while slaps are judged; a tap made before the sucking
                // starts is the point of this kind.
                tapNode(play->getChildByTag(PlayLayer::kTagHitButton));
                return;
            }
            if (!sucking) return;
            const float target = static_cast<float>(slap.seconds);
            const float timer = play->getPhaseTimer();
            // The bot acts before the frame is run, so the tap falls on the timer value read here.
            // The shortened step below is what makes that value meet the target instead of
            // overshooting it by up to a frame.
            if (timer >= target) {
                tapNode(play->getChildByTag(PlayLayer::kTagHitButton));
                return;
            }
            // Step exactly up to the reaction time when the next whole frame would pass it (one
            // frame of up to two updates' length when less than that is left).
            if (timer + kDt + kShortestFrame > target) {
                // With a target of 0.39 and the timer at 0.3667, a whole frame leads to 0.3833 and
                // leaves 0.0067, too short for an update to run. One step of 0.0233 is taken
                // instead. At 0.35 the sum is 0.3827, still below the target, so a whole frame
                // goes first. The nextafter loop lifts the step until the rounded sum reaches the
                // target; a sum just below it would delay the slap by a frame.
                float step = target - timer;
                while (timer + step < target) step = std::nextafter(step, 1.f);
                // The lower limit applies when the remaining time is shorter than an update can
                // be, which happens with a target close to the start of the phase. The slap then
                // comes slightly after the target.
                dt = std::max(step, kShortestFrame);
            }
            return;
        }
        // From here on the screens wait for the player, so a picture may hold up the next tap.
        if (m_shot && m_shot->blocking) return;
        if (play->IsAwaitingTrophyOk()) {
            // The pop-up is looked at (and photographed once it has faded in), then dismissed.
            if (m_popupTime < 0.f) m_popupTime = m_time;
            if (m_time - m_popupTime < kLookSeconds) return;
            if (!m_popupShot) {
                m_popupShot = true;
                if (m_leg)
                    sight("GameScene-trophy");
                else
                    requestShot("GameScene-trophy", true, 0.f, true);
                return;
            }
            tapNode(play->getChildByTag(PlayLayer::kTagTrophyOk));
            // Both fields return to their starting values, so a further pop-up, or this one if the
            // tap did not close it, goes through the same wait again.
            m_popupShot = false;
            m_popupTime = -1.f;
            return;
        }
        if (play->IsAwaitingResultButtons()) {
            // The result is counted and printed on the first frame it can be acted on, and the
            // flag holds until another round is in play. The count goes up before the report, so
            // rounds are numbered from 1.
            if (!m_roundReported) {
                m_roundReported = true;
                ++m_roundsDone;
                reportRound(play);
                if (m_leg)
                    sight(play->getResultRank() == 0 ? "GameScene-result-best" : "GameScene-result");
                else
                    requestShot("GameScene-result", true, 0.f, true);
                m_resultSeen = m_time;
                return;
            }
            if (m_time - m_resultSeen < kLookSeconds) return;
            // Restarts the wait, so a button that did not react is tapped again after another look
            // time.
            m_resultSeen = m_time;
            // The first launch starts with 0 finished rounds and plans 2, so it wants 2: after the
            // first result 1 is less than 2 and it retries, after the second it returns to the
            // title.
            const long wanted = m_leg ? m_roundPlan + roundsOfLeg() : m_options.rounds;
            if (m_roundsDone < wanted)
                tapNode(play->getChildByTag(PlayLayer::kTagRetryButton));
            else
                tapNode(play->getChildByTag(PlayLayer::kTagTitleButton));
        }
    }

    long roundsOfLeg() const { return m_leg ? static_cast<long>(m_leg->rounds.size()) : 0; }

    void reportRound(PlayLayer* play) { printLine(bot::roundLine(m_roundsDone, play)); }

public:
    // Reads the book for 0 back from the save files and takes its first entry, so it also covers
    // rounds from earlier launches on the same data folder. The save location must have been set
    // up, as runSession does first.
    static int bestScore()
    {
        BasePlayLayer::_tBasePlayLayerScore book;
        BasePlayLayer::LoadScoreData(0, book);
        return book.game[0].score;
    }

private:
    void watch()
    {
        engine::Director* d = engine::Director::getInstance();
        engine::Scene* scene = d->getRunningScene();
        // The text gathers what should change while the game moves on: the scene's name and its
        // state, page, round state, mosquito and phase. A frame that changes none of it, and had
        // no new scene or picture, leaves the stall clock running. The same text appears in the
        // error message when the session is given up.
        std::string text = scene ? scene->className() : "";
        if (scene && !scene->isTransition()) {
            if (auto* title = layerOf<TitleScene>(scene)) text += " state " + std::to_string(title->getState());
            if (auto* game = layerOf<GameScene>(scene))
                if (PlayLayer* play = game->getPlayLayer())
                    text += " round state " + std::to_string(static_cast<int>(play->getRoundState())) +
                            " mosquito " + std::to_string(play->getMosquitoIndex()) + " phase " +
                            std::to_string(static_cast<int>(play->getMosquitoPhase()));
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
    const Leg* m_leg;
    // Only compared with the scene the hook reports and not dereferenced, so it may outlast the
    // scene it points to.
    engine::Scene* m_lastScene = nullptr;
    float m_time = 0.f;
    float m_sceneTime = 0.f;
    float m_lastTap = -1.f;
    float m_lastProgress = 0.f;
    bool m_progress = false;
    std::optional<ShotRequest> m_shot;
    std::string m_stateText;
    long m_roundsDone = 0;
    long m_roundPlan = 0;
    bool m_roundReported = false;
    PlayLayer::RoundState m_lastRoundState = static_cast<PlayLayer::RoundState>(-1);  // none seen yet
    float m_resultSeen = -1.f;
    bool m_popupShot = false;
    float m_popupTime = -1.f;
    // The tour's progress.
    std::set<std::string> m_seen;
    // The position in the leg's errands lasts for the session, whereas m_step counts taps within
    // the current scene and restarts with each new one.
    size_t m_errand = 0;
    int m_step = 0;
    int m_soundStep = 0;
    int m_hunts = 0;
    bool m_waitedForPage = false;
    int m_interstitials = 0;
};

// One launch of the app, played by the bot until it is done (or stuck).
SessionResult runSession(const Options& o, const std::string& server, const Leg* leg, int firstShot)
{
    SessionResult result;
    // Each picture raises the number first, so a launch that is handed 28 names its first picture
    // 029, and the tour's files form one series.
    result.shots = firstShot;
    engine::FileUtils::getInstance()->setAssetRoot(o.assets);
    // NOTE: no clipboard headless; the share texts are logged.
    desktop::InstallDesktopGame(o.dataDir, server, o.addend, nullptr);
    std::unique_ptr<simtour::AdvertPageServer> advertPage;
    // Only a tour needs the adverts to be seen, so the local page server is started for it, and
    // then only to fill an address that the settings leave empty. It is held until the function
    // returns because the game may fetch the page again.
    if (leg && (Settings::getInstance()->advertHost.empty() || Settings::getInstance()->appListHost.empty())) {
        advertPage.reset(new simtour::AdvertPageServer);
        if (Settings::getInstance()->advertHost.empty()) Settings::getInstance()->advertHost = advertPage->url();
        if (Settings::getInstance()->appListHost.empty()) Settings::getInstance()->appListHost = advertPage->url();
    }

    std::unique_ptr<engine::gles::GlesOffscreen> glesOffscreen;
    if (!o.shots.empty() && o.glesShots) {
        // The size is the same as the frame size given to the director below. A change to one
        // needs the other, or the pictures would no longer match the window positions of the
        // touches.
        glesOffscreen.reset(new engine::gles::GlesOffscreen(640, 960));
        if (!glesOffscreen->isValid()) {
            std::fprintf(stderr, "pellora-sim: no OpenGL ES 2 context for --shots: %s\n", glesOffscreen->error().c_str());
            result.status = 1;
            return result;
        }
    }
#ifdef PELLORA_SIM_SHOTS
    std::unique_ptr<engine::sdl::OffscreenRenderer> offscreen;
    if (!o.shots.empty() && !o.glesShots) {
        offscreen.reset(new engine::sdl::OffscreenRenderer(640, 960));
        if (!offscreen->isValid()) {
            std::fprintf(stderr, "pellora-sim: cannot make the offscreen renderer for --shots\n");
            result.status = 1;
            return result;
        }
    }
#endif

    InputScript script;
    if (!o.script.empty()) {
        if (!script.open(o.script)) {
            std::fprintf(stderr, "pellora-sim: cannot write the script %s\n", o.script.c_str());
            result.status = 1;
            return result;
        }
        // Set after the file has opened, so touches are recorded only into a script that can be
        // written.
        g_script = &script;
    }

    Bot bot(o, leg);
    engine::Director* director = engine::Director::getInstance();
    director->setFrameSize(640.f, 960.f);
    // Installed before the app launches, because the first scene starts during the launch and
    // would otherwise not be reported. The hook refers to the local bot and is removed again
    // before this function ends.
    director->setSceneChangeHook([&bot](engine::Scene* s) { bot.onSceneRunning(s); });

    engine::NullAudioBackend* sound = engine::SimpleAudioEngine::getInstance()->getNullBackend();
    // Drops calls made before the launch, so the sound log starts with it. The backend may be
    // null, and then the log is an empty file.
    if (sound) sound->clearCalls();
    GameApplication app;
    app.applicationDidFinishLaunching();
    if (o.seed) {
        const long seed = *o.seed + (leg ? leg->number - 1 : 0);
        // Seeding follows the launch so that this seed has the last word before the first frame.
        // In a tour each launch gets its own: --seed 7 gives 7, 8 and 9. The script receives the
        // seed ahead of its first frame line.
        srand48(seed);
        script.seed(seed);
    }

    size_t nextShotTime = 0;
    // The order within a pass matters: the bot looks and touches, possibly shortening dt; the
    // director runs that frame; the script records it; the clocks advance; and then a picture can
    // be due. Taking the picture last means it shows the state after the frame that the script has
    // just recorded.
    for (;;) {
        float dt = kDt;
        if (!bot.beforeFrame(dt)) break;
        director->mainLoop(dt);
        script.frame(dt);
        bot.afterFrame(dt);
        std::optional<std::string> shot = bot.shotDue();
        // One picture is taken per pass. If the bot's own is due in the same frame, the timed one
        // waits, because its index has not moved on. With the time 2.5 the name ends in -at2.5.
        if (!shot && nextShotTime < o.shotTimes.size() && bot.time() + 1e-4f >= o.shotTimes[nextShotTime]) {
            engine::Scene* running = director->getRunningScene();
            char at[96];
            std::snprintf(at, sizeof at, "%s-at%g", running ? running->className() : "none", o.shotTimes[nextShotTime]);
            shot = std::string(at);
            ++nextShotTime;
        }
        if (shot) {
            char name[160];
            // The number rises even when nothing is drawn, so without --shots the tour's final
            // line still gives the count of sights.
            std::snprintf(name, sizeof name, "/%03d-%s.png", ++result.shots, shot->c_str());
            // Cuts off the slash in front and the ending .png, five characters together:
            // "/003-LogoScene-enter.png" is recorded as "003-LogoScene-enter".
            script.shot(std::string(name + 1, std::strlen(name) - 5));
            if (glesOffscreen && !glesOffscreen->screenshot(o.shots + name)) {
                std::fprintf(stderr, "pellora-sim: cannot write %s%s\n", o.shots.c_str(), name);
                result.status = 1;
                break;
            }
#ifdef PELLORA_SIM_SHOTS
            if (offscreen && !offscreen->screenshot(o.shots + name)) {
                std::fprintf(stderr, "pellora-sim: cannot write %s%s\n", o.shots.c_str(), name);
                result.status = 1;
                break;
            }
#endif
        }
        if (bot.stalled()) {
            std::fprintf(stderr, "pellora-sim: no progress for %.0f s of game time at t = %.2f (%s)\n", o.maxSeconds,
                         bot.time(), bot.stateText().c_str());
            result.status = 1;
            break;
        }
    }
    // Checked only when nothing has failed so far, since a session that was broken off would list
    // sights it had no chance to reach.
    if (result.status == 0 && leg) {
        const std::vector<std::string> missing = bot.missingSights();
        if (!missing.empty()) {
            std::string names;
            for (const std::string& m : missing) names += (names.empty() ? "" : ", ") + m;
            std::fprintf(stderr, "pellora-sim: the tour's launch %d did not see %s\n", leg->number, names.c_str());
            result.status = 1;
        }
    }
    // The global must not keep pointing at the local script after this function, and clearing it
    // before the close keeps later touches out of a finished file.
    g_script = nullptr;
    if (!script.close()) {
        std::fprintf(stderr, "pellora-sim: cannot write the script %s\n", o.script.c_str());
        result.status = 1;
    }
    if (!o.soundLog.empty()) {
        std::FILE* f = std::fopen(o.soundLog.c_str(), "w");
        if (f && sound)
            for (const std::string& call : sound->calls()) std::fprintf(f, "%s\n", call.c_str());
        // fclose is part of the check because buffered text may reach the disk only then.
        if (!f || std::fclose(f) != 0) {
            std::fprintf(stderr, "pellora-sim: cannot write the sound log %s\n", o.soundLog.c_str());
            result.status = 1;
        }
    }
    result.rounds = bot.roundsDone();
    // Reads the save data while the game is still set up, ahead of the director's reset.
    result.best = Bot::bestScore();
    // The hook holds a reference to the bot. It is taken away before the reset, so a scene change
    // during the teardown cannot reach the bot.
    director->setSceneChangeHook(nullptr);
    // NOTE: the last scene goes while the caches its destructor unloads from still exist; left to
    // the static destructors at exit it could outlive them.
    director->reset();
    return result;
}

std::vector<Leg> tourLegs()
{
    // The reaction times the plans below are built from. early and none carry a 0 that is not
    // read.
    const Slap great{Reaction::Seconds, 0.2}, hit{Reaction::Seconds, 0.5}, early{Reaction::Early, 0},
        none{Reaction::None, 0}, edge{Reaction::Seconds, 0.39}, late{Reaction::Seconds, 0.6},
        quick{Reaction::Seconds, 0.3};
    std::vector<Leg> legs(3);
    legs[0].number = 1;
    legs[0].online = false;
    legs[0].errands = {Errand::Sound, Errand::Share, Errand::Play, Errand::Ranking,
                       Errand::Gallery, Errand::Howto, Errand::HuntInterstitial};
    // Every outcome in the first round (a new best); a retry into a poorer second one.
    legs[0].rounds = {{great, hit, early, none, edge, great, great, great}, std::vector<Slap>(8, late)};
    legs[0].sights = {"LogoScene-splash", "RegisterScene-empty", "RegisterScene-typed", "HowtoScene-page1",
                      "HowtoScene-page2", "TitleScene-advert", "TitleScene-menu", "TitleScene-sound-open",
                      "TitleScene-sound-down", "TitleScene-sound-up", "TitleScene-share", "TitleScene-applist",
                      "GameScene-sucking", "GameScene-great", "GameScene-hit", "GameScene-noticed",
                      "GameScene-sucked", "GameScene-trophy", "GameScene-result-best", "GameScene-interstitial",
                      "GameScene-result", "TitleScene-review", "RankingScene-world-offline",
                      "RankingScene-own-offline", "RankingScene-top-offline", "ArchiveScene-page1",
                      "ArchiveScene-selected", "ArchiveScene-page2", "TitleScene-interstitial"};
    // Online: the lists with the rivals, then a better round lifts the player to the top.
    legs[1].number = 2;
    legs[1].online = true;
    legs[1].errands = {Errand::Ranking, Errand::Play, Errand::Ranking};
    legs[1].rounds = {std::vector<Slap>(8, quick)};
    legs[1].sights = {"RankingScene-world-online", "RankingScene-own-online", "RankingScene-top-online",
                      "InformationScene-up"};
    // Rivals have overtaken the player meanwhile: the next start tells of the drop.
    legs[2].number = 3;
    legs[2].online = true;
    legs[2].sights = {"InformationScene-down"};
    // Each launch inherits the previous one's list and adds that launch's sights, so the third
    // knows those of the first two. Without it, the logo and the menu would be photographed again
    // in each launch.
    for (size_t i = 1; i < legs.size(); ++i) {
        legs[i].earlier = legs[i - 1].earlier;
        legs[i].earlier.insert(legs[i].earlier.end(), legs[i - 1].sights.begin(), legs[i - 1].sights.end());
    }
    return legs;
}

// The tour: each launch in a child process of its own (a fresh process, as when the player
// starts the app again), on one data folder and one ranking server.
int runTour(Options o)
{
    // The rivals' scores are submitted from this process, so it needs the addend in its own
    // settings. The children receive it through the options, and a server started here receives it
    // as an argument, so that all three agree on the signatures.
    if (o.addend) Settings::getInstance()->signatureAddend = *o.addend;
    const long addend = Settings::getInstance()->signatureAddend;
    // Declared outside the loop because the launches share one server and its scores have to
    // survive from one to the next.
    simtour::ServerProcess ownServer;
    std::string server = o.server;
    if (server.empty()) {
        char self[4096];
        // readlink does not end its result with a zero byte, so one byte of the buffer is kept
        // free for it. If the call fails, the server program is looked for in the working
        // directory.
        const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        std::string dir = ".";
        if (n > 0) {
            self[n] = '\0';
            dir = std::filesystem::path(self).parent_path().string();
        }
        std::string error;
        if (!ownServer.start(dir + "/pellora-server", o.dataDir + "/tour-ranking.db", addend, error)) {
            std::fprintf(stderr, "pellora-sim: %s (pass --server URL)\n", error.c_str());
            return 1;
        }
        server = ownServer.url();
    }
    // Rivals above and below the first launch's best round (about 4000).
    const std::vector<simtour::Rival> rivals = {
        {"tour-rival-01", "みどり", 7000}, {"tour-rival-02", "Sora", 6500},  {"tour-rival-03", "けんた", 6000},
        {"tour-rival-04", "Hanako", 3500}, {"tour-rival-05", "たろう", 3000}, {"tour-rival-06", "Yuki", 2500},
        {"tour-rival-07", "ミカ", 2000},   {"tour-rival-08", "Ren", 1500},    {"tour-rival-09", "あおい", 1200},
        {"tour-rival-10", "Nana", 900},    {"tour-rival-11", "しょう", 600},  {"tour-rival-12", "Koharu", 300}};
    // All three lie above 7000, the best of the first group, and are added after the second launch
    // has ended, so the player meets them as a change since the last visit.
    const std::vector<simtour::Rival> overtakers = {
        {"tour-rival-13", "カイ", 8000}, {"tour-rival-14", "Rio", 7990}, {"tour-rival-15", "つばさ", 7980}};

    SessionResult total;
    for (const Leg& leg : tourLegs()) {
        std::string error;
        // The first launch plays offline, so rivals are not needed until the second. A failure
        // here ends the tour, because the online sights depend on them.
        if (leg.number == 2 && !simtour::AddRivals(server, rivals, error)) {
            std::fprintf(stderr, "pellora-sim: %s\n", error.c_str());
            return 1;
        }
        if (leg.number == 3 && !simtour::AddRivals(server, overtakers, error)) {
            std::fprintf(stderr, "pellora-sim: %s\n", error.c_str());
            return 1;
        }
        int pipeFd[2];
        if (pipe(pipeFd) != 0) {
            std::fprintf(stderr, "pellora-sim: cannot make a pipe\n");
            return 1;
        }
        // A forked child inherits a copy of the unwritten buffers; without these flushes the same
        // lines would be printed by both processes.
        std::fflush(stdout);
        std::fflush(stderr);
        const pid_t pid = fork();
        if (pid < 0) {
            std::fprintf(stderr, "pellora-sim: cannot fork the tour's launch %d\n", leg.number);
            return 1;
        }
        if (pid == 0) {
            // The child keeps only the writing end. A launch that is meant to be offline is given
            // an empty server address, even though the server may be running.
            close(pipeFd[0]);
            const SessionResult r = runSession(o, leg.online ? server : std::string(), &leg, total.shots);
            const ssize_t written = write(pipeFd[1], &r, sizeof r);
            close(pipeFd[1]);
            std::fflush(stdout);
            // exit does not unwind the stack, so the child's copy of ownServer is not destroyed
            // here. Returning instead would run its destructor in the child and carry on with the
            // parent's cleanup in main, such as removing the data folder.
            std::exit(written == static_cast<ssize_t>(sizeof r) ? r.status : 1);
        }
        // While the parent held a writing end of its own, the read below would not see the end of
        // the pipe if the child died without writing, and would wait for good.
        close(pipeFd[1]);
        SessionResult r;
        // The read waits for the child's result, which is written when the launch is over. The
        // struct is far smaller than a pipe's atomic write size, so it arrives in one piece or not
        // at all.
        const ssize_t got = read(pipeFd[0], &r, sizeof r);
        close(pipeFd[0]);
        int raw = 0;
        waitpid(pid, &raw, 0);
        // Three things count as failure: a missing or short result, a child ended by a signal, and
        // an exit status other than 0. The child has printed its own reason where it had one.
        if (got != static_cast<ssize_t>(sizeof r) || !WIFEXITED(raw) || WEXITSTATUS(raw) != 0) {
            std::fprintf(stderr, "pellora-sim: the tour's launch %d failed\n", leg.number);
            return 1;
        }
        // The picture number is taken over and not added, because the child continued from the one
        // it was given. Rounds are added since each session counts from 0, and the best score is
        // the latest one read from the shared save data.
        total.shots = r.shots;
        total.rounds += r.rounds;
        total.best = r.best;
    }
    char buf[128];
    std::snprintf(buf, sizeof buf, "{\"done\":true,\"tour\":true,\"rounds\":%ld,\"best\":%d,\"sights\":%d}",
                  total.rounds, total.best, total.shots);
    printLine(buf);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Moves on to the next argument and returns it, or returns null when the option stands
        // last. Each call uses up an argument, so a branch calls it once.
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == "--assets" || a == "--data-dir" || a == "--server" || a == "--name" || a == "--shots" ||
                   a == "--script" || a == "--sound-log") {
            const char* v = value();
            if (!v) return usage("a value is missing after", a.c_str());
            // The last arm stands for --shots. A new text option needs a place both in the
            // condition above and in this chain, or its value would land in the shots folder.
            std::string& field = a == "--assets"      ? o.assets
                                 : a == "--data-dir"  ? o.dataDir
                                 : a == "--server"    ? o.server
                                 : a == "--name"      ? o.name
                                 : a == "--script"    ? o.script
                                 : a == "--sound-log" ? o.soundLog
                                                      : o.shots;
            field = v;
            if (a == "--name" && o.name.empty()) return usage("--name needs a non-empty name");
        } else if (a == "--renderer") {
            const char* v = value();
            if (!v || (std::strcmp(v, "gles") != 0 && std::strcmp(v, "sdl") != 0))
                return usage("--renderer takes gles or sdl", v);
            o.glesShots = std::strcmp(v, "gles") == 0;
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
                o.slap.kind = Reaction::Early;
            else if (std::strcmp(v, "none") == 0)
                o.slap.kind = Reaction::None;
            else if (desktop::ParseSeconds(v, o.slap.seconds))
                o.slap.kind = Reaction::Seconds;
            else
                return usage("--reaction needs SECONDS, early or none", v);
        } else if (a == "--max-seconds") {
            const char* v = value();
            if (!desktop::ParseSeconds(v, o.maxSeconds) || o.maxSeconds <= 0.0) return usage("--max-seconds needs a positive number", v);
        } else if (a == "--tour") {
            o.tour = true;
        } else if (a == "--shot-at") {
            const char* v = value();
            double t = 0;
            if (!desktop::ParseSeconds(v, t)) return usage("--shot-at needs a number of seconds", v);
            // Keeps the list ascending whatever the order on the command line, as runSession walks
            // it with a single index: --shot-at 5 --shot-at 2 is stored as 2, 5.
            o.shotTimes.insert(std::upper_bound(o.shotTimes.begin(), o.shotTimes.end(), t), t);
        } else {
            return usage("unknown option", a.c_str());
        }
    }

    // NOTE: a script plays back into one launch; the tour is three.
    if (o.tour && (!o.script.empty() || !o.soundLog.empty() || !o.shotTimes.empty()))
        return usage("--script, --sound-log and --shot-at are for one launch, not --tour");

    std::error_code ec;
    if (o.assets.empty()) {
        char self[4096];
        const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        std::string dir = ".";
        if (n > 0) {
            self[n] = '\0';
            dir = std::filesystem::path(self).parent_path().string();
        }
        // The default goes by the program's own location, so it does not depend on the folder the
        // program was started from.
        o.assets = dir + "/assets";
    }
    if (!std::filesystem::is_directory(o.assets, ec)) {
        std::fprintf(stderr, "pellora-sim: no asset pack at %s (build the assets target, or pass --assets DIR)\n",
                     o.assets.c_str());
        return 1;
    }
    std::string tempDir;
    if (o.dataDir.empty()) {
        // mkdtemp replaces the six X characters in place, so this must be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/pellora-sim-XXXXXX";
        if (!mkdtemp(pattern)) {
            std::fprintf(stderr, "pellora-sim: cannot create a temporary data directory in /tmp\n");
            return 1;
        }
        // Set only for a folder made here, and this is what the removal at the end goes by. A
        // folder given with --data-dir is kept with its save files.
        tempDir = pattern;
        o.dataDir = tempDir;
    }
    if (!o.shots.empty()) {
#ifndef PELLORA_SIM_SHOTS
        // Refused before the session starts, because without that backend the default renderer
        // would play the whole run and write no pictures.
        if (!o.glesShots) {
            std::fprintf(stderr, "pellora-sim: this build has no SDL backend; --shots draws with --renderer gles only\n");
            return 1;
        }
#endif
        std::filesystem::create_directories(o.shots, ec);
        if (!std::filesystem::is_directory(o.shots, ec)) {
            std::fprintf(stderr, "pellora-sim: cannot create the shots directory %s\n", o.shots.c_str());
            return 1;
        }
    }

    int status = 0;
    if (o.tour)
        status = runTour(o);
    else
        status = runSession(o, o.server, nullptr, 0).status;
    // Comes after the session or the whole tour, since the launches of a tour, and the database of
    // a server it started, share this folder.
    if (!tempDir.empty()) std::filesystem::remove_all(tempDir, ec);
    return status;
}
