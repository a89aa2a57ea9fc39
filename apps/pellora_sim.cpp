// pellora-sim: the whole app headless from launch, played by a bot, reporting as JSON lines.
#include "BotShared.h"
#include "DesktopGame.h"
#include "SimBot.h"

#include "app/GameApplication.h"
#include "engine/Engine.h"
#include "platform/Settings.h"
#include "platform/desktop/DesktopPlatform.h"
#include "play/PlayLayer.h"

#ifdef PELLORA_SIM_GLES
#include "engine/gles/headless/GlesOffscreen.h"
#endif
#ifdef PELLORA_SIM_SHOTS
#include "engine/sdl/OffscreenRenderer.h"
#endif
#include "SimTourServer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

const char kUsage[] =
    "usage: pellora-sim [--assets DIR] [--data-dir DIR] [--server URL] [--addend N] [--seed N]\n"
    "                   [--reaction SECONDS|early|none] [--rounds N] [--name NAME] [--shots DIR]\n"
    "                   [--max-seconds S] [--tour] [--script FILE] [--sound-log FILE] [--shot-at S]...\n"
    "                   [--renderer gles|sdl] [--round-log DIR] [--send-round-log]\n"
    "The whole app from launch, headless, at 60 frames per second of game time, played by a bot.\n"
    "Prints one JSON object per line: each scene that becomes the running one, each finished\n"
    "round, and a final {\"done\":true,...}.\n"
    "  --assets DIR        the asset pack (default: the assets folder beside this program)\n"
    "  --data-dir DIR      where the save files live (default: a new temporary folder, removed at the end)\n"
    "  --server URL        the ranking server's base address (default: none, requests fail at once)\n"
    "  --addend N          the score signature addend the server shares\n"
    "  --send-round-log    the best score goes with its round's log, for a server that replays it\n"
    "                      (the settings file's sendRoundLog; always on in --tour)\n"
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
    "                      game time, whatever shows then (repeatable; not with --tour)\n"
    "  --round-log DIR     write each finished round's log (what pellora-replay replays) to\n"
    "                      DIR/round-NNN.log, NNN the round's number in the JSON lines (not with --tour)\n";

using namespace sim;
using bot::printLine;

int usage(const char* problem, const char* arg = nullptr)
{
    std::fprintf(stderr, "pellora-sim: %s%s%s\n%s", problem, arg ? ": " : "", arg ? arg : "", kUsage);
    return 2;
}

// What a session hands back (across the fork, for the tour).
struct SessionResult {
    int status = 0;
    int shots = 0;
    long rounds = 0;
    int best = 0;
};

// One launch of the app, played by the bot until it is done (or stuck).
SessionResult runSession(const Options& o, const std::string& server, const Leg* leg, int firstShot)
{
    SessionResult result;
    result.shots = firstShot;
    engine::FileUtils::getInstance()->setAssetRoot(o.assets);
    // NOTE: no clipboard headless; the share texts are logged.
    desktop::InstallDesktopGame(o.dataDir, server, o.addend, nullptr);
    if (o.sendRoundLog) Settings::getInstance()->sendRoundLog = true;
    std::unique_ptr<simtour::AdvertPageServer> advertPage;
    if (leg && (Settings::getInstance()->advertHost.empty() || Settings::getInstance()->appListHost.empty())) {
        advertPage.reset(new simtour::AdvertPageServer);
        if (Settings::getInstance()->advertHost.empty()) Settings::getInstance()->advertHost = advertPage->url();
        if (Settings::getInstance()->appListHost.empty()) Settings::getInstance()->appListHost = advertPage->url();
    }

#ifdef PELLORA_SIM_GLES
    std::unique_ptr<engine::gles::GlesOffscreen> glesOffscreen;
    if (!o.shots.empty() && o.glesShots) {
        glesOffscreen.reset(new engine::gles::GlesOffscreen(640, 960));
        if (!glesOffscreen->isValid()) {
            std::fprintf(stderr, "pellora-sim: no OpenGL ES 2 context for --shots: %s\n", glesOffscreen->error().c_str());
            result.status = 1;
            return result;
        }
    }
#endif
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
    if (!o.script.empty() && !script.open(o.script)) {
        std::fprintf(stderr, "pellora-sim: cannot write the script %s\n", o.script.c_str());
        result.status = 1;
        return result;
    }

    Bot bot(o, leg, o.script.empty() ? nullptr : &script);
    engine::Director* director = engine::Director::getInstance();
    director->setFrameSize(640.f, 960.f);
    director->setSceneChangeHook([&bot](engine::Scene* s) { bot.onSceneRunning(s); });

    long roundLogs = 0;
    if (!o.roundLogDir.empty())
        PlayLayer::SetRoundLogSink([&o, &roundLogs, &result](const roundlog::RoundLog& log) {
            char name[32];
            std::snprintf(name, sizeof name, "/round-%03ld.log", ++roundLogs);
            const std::vector<std::uint8_t> bytes = roundlog::Encode(log);
            std::FILE* f = std::fopen((o.roundLogDir + name).c_str(), "wb");
            const bool written = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
            if (!f || std::fclose(f) != 0 || !written) {
                std::fprintf(stderr, "pellora-sim: cannot write the round log %s%s\n", o.roundLogDir.c_str(), name);
                result.status = 1;
            }
        });

    engine::NullAudioBackend* sound = engine::SimpleAudioEngine::getInstance()->getNullBackend();
    if (sound) sound->clearCalls();
    GameApplication app;
    app.applicationDidFinishLaunching();
    if (o.seed) {
        const long seed = *o.seed + (leg ? leg->number - 1 : 0);
        srand48(seed);
        script.seed(seed);
    }

    size_t nextShotTime = 0;
    for (;;) {
        float dt = kDt;
        if (!bot.beforeFrame(dt)) break;
        director->mainLoop(dt);
        script.frame(dt);
        bot.afterFrame(dt);
        std::optional<std::string> shot = bot.shotDue();
        if (!shot && nextShotTime < o.shotTimes.size() && bot.time() + 1e-4f >= o.shotTimes[nextShotTime]) {
            engine::Scene* running = director->getRunningScene();
            char at[96];
            std::snprintf(at, sizeof at, "%s-at%g", running ? running->className() : "none", o.shotTimes[nextShotTime]);
            shot = std::string(at);
            ++nextShotTime;
        }
        if (shot) {
            char name[160];
            std::snprintf(name, sizeof name, "/%03d-%s.png", ++result.shots, shot->c_str());
            script.shot(std::string(name + 1, std::strlen(name) - 5));
#ifdef PELLORA_SIM_GLES
            if (glesOffscreen && !glesOffscreen->screenshot(o.shots + name)) {
                std::fprintf(stderr, "pellora-sim: cannot write %s%s\n", o.shots.c_str(), name);
                result.status = 1;
                break;
            }
#endif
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
    if (result.status == 0 && leg) {
        const std::vector<std::string> missing = bot.missingSights();
        if (!missing.empty()) {
            std::string names;
            for (const std::string& m : missing) names += (names.empty() ? "" : ", ") + m;
            std::fprintf(stderr, "pellora-sim: the tour's launch %d did not see %s\n", leg->number, names.c_str());
            result.status = 1;
        }
    }
    if (!script.close()) {
        std::fprintf(stderr, "pellora-sim: cannot write the script %s\n", o.script.c_str());
        result.status = 1;
    }
    if (!o.soundLog.empty()) {
        std::FILE* f = std::fopen(o.soundLog.c_str(), "w");
        if (f && sound)
            for (const std::string& call : sound->calls()) std::fprintf(f, "%s\n", call.c_str());
        if (!f || std::fclose(f) != 0) {
            std::fprintf(stderr, "pellora-sim: cannot write the sound log %s\n", o.soundLog.c_str());
            result.status = 1;
        }
    }
    PlayLayer::SetRoundLogSink(nullptr);
    result.rounds = bot.roundsDone();
    result.best = Bot::bestScore();
    director->setSceneChangeHook(nullptr);
    // NOTE: the last scene goes while the caches its destructor unloads from still exist; left to
    // the static destructors at exit it could outlive them.
    director->reset();
    return result;
}

std::vector<Leg> tourLegs()
{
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
    if (o.addend) Settings::getInstance()->signatureAddend = *o.addend;
    const long addend = Settings::getInstance()->signatureAddend;
    // The tour's best score goes with its round's log, which the server replays before it ranks it.
    o.sendRoundLog = true;
    simtour::ServerProcess ownServer;
    std::string server = o.server;
    if (server.empty()) {
        char self[4096];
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
    const std::vector<simtour::Rival> overtakers = {
        {"tour-rival-13", "カイ", 8000}, {"tour-rival-14", "Rio", 7990}, {"tour-rival-15", "つばさ", 7980}};

    SessionResult total;
    for (const Leg& leg : tourLegs()) {
        std::string error;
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
        std::fflush(stdout);
        std::fflush(stderr);
        const pid_t pid = fork();
        if (pid < 0) {
            std::fprintf(stderr, "pellora-sim: cannot fork the tour's launch %d\n", leg.number);
            return 1;
        }
        if (pid == 0) {
            close(pipeFd[0]);
            const SessionResult r = runSession(o, leg.online ? server : std::string(), &leg, total.shots);
            const ssize_t written = write(pipeFd[1], &r, sizeof r);
            close(pipeFd[1]);
            std::fflush(stdout);
            std::exit(written == static_cast<ssize_t>(sizeof r) ? r.status : 1);
        }
        close(pipeFd[1]);
        SessionResult r;
        const ssize_t got = read(pipeFd[0], &r, sizeof r);
        close(pipeFd[0]);
        int raw = 0;
        waitpid(pid, &raw, 0);
        if (got != static_cast<ssize_t>(sizeof r) || !WIFEXITED(raw) || WEXITSTATUS(raw) != 0) {
            std::fprintf(stderr, "pellora-sim: the tour's launch %d failed\n", leg.number);
            return 1;
        }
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
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == "--assets" || a == "--data-dir" || a == "--server" || a == "--name" || a == "--shots" ||
                   a == "--script" || a == "--sound-log" || a == "--round-log") {
            const char* v = value();
            if (!v) return usage("a value is missing after", a.c_str());
            std::string& field = a == "--assets"      ? o.assets
                                 : a == "--data-dir"  ? o.dataDir
                                 : a == "--server"    ? o.server
                                 : a == "--name"      ? o.name
                                 : a == "--script"    ? o.script
                                 : a == "--sound-log" ? o.soundLog
                                 : a == "--round-log" ? o.roundLogDir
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
        } else if (a == "--send-round-log") {
            o.sendRoundLog = true;
        } else if (a == "--shot-at") {
            const char* v = value();
            double t = 0;
            if (!desktop::ParseSeconds(v, t)) return usage("--shot-at needs a number of seconds", v);
            o.shotTimes.insert(std::upper_bound(o.shotTimes.begin(), o.shotTimes.end(), t), t);
        } else {
            return usage("unknown option", a.c_str());
        }
    }

    // NOTE: a script plays back into one launch; the tour is three.
    if (o.tour && (!o.script.empty() || !o.soundLog.empty() || !o.shotTimes.empty() || !o.roundLogDir.empty()))
        return usage("--script, --sound-log, --shot-at and --round-log are for one launch, not --tour");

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
    if (!o.roundLogDir.empty()) {
        std::filesystem::create_directories(o.roundLogDir, ec);
        if (!std::filesystem::is_directory(o.roundLogDir, ec)) {
            std::fprintf(stderr, "pellora-sim: cannot create the round-log directory %s\n", o.roundLogDir.c_str());
            return 1;
        }
    }
    if (!o.shots.empty()) {
#if !defined(PELLORA_SIM_SHOTS) && !defined(PELLORA_SIM_GLES)
        std::fprintf(stderr, "pellora-sim: this build is the core alone and draws no pictures; --shots needs SDL or GLES2\n");
        return 1;
#elif !defined(PELLORA_SIM_SHOTS)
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
    if (!tempDir.empty()) std::filesystem::remove_all(tempDir, ec);
    return status;
}
