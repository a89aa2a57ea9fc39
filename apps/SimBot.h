// The bot of pellora-sim: what it is told (the options, the tour's plan of one launch), the
// script it writes of its input, and the player itself.
#pragma once

#include "engine/Engine.h"
#include "play/PlayLayer.h"

#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <vector>

class ArchiveScene;
class HowtoScene;
class InformationScene;
class RankingScene;
class RegisterScene;
class SoundLayer;
class TitleScene;

namespace sim {

constexpr float kDt = 1.f / 60.f;

enum class Reaction { Seconds, Early, None };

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
    void touch(int phase, int id, const engine::Vec2& window)
    {
        char buf[96];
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

struct Options {
    std::string assets, dataDir, server, name = "tester", shots, script, soundLog, roundLogDir;
    bool glesShots = false;
    std::optional<long> addend, seed;
    Slap slap;
    long rounds = 1;
    double maxSeconds = 600.0;
    bool tour = false;
    bool sendRoundLog = false;
    std::vector<double> shotTimes;  // ascending
};

// What one launch of the tour does. Errands are run from the title menu in this order.
enum class Errand { Sound, Share, Play, Ranking, Gallery, Howto, HuntInterstitial };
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

// Plays the game through the director's touch entry points, like a player's finger.
class Bot {
public:
    Bot(const Options& options, const Leg* leg, InputScript* script);

    void onSceneRunning(engine::Scene* scene);

    // Acts before the frame; returns false when the bot's work is done. `dt` is the length of
    // the next frame (shorter than usual only to slap at the exact reaction time).
    bool beforeFrame(float& dt);

    void afterFrame(float dt);

    bool stalled() const { return m_time - m_lastProgress > m_options.maxSeconds; }
    float time() const { return m_time; }
    long roundsDone() const { return m_roundsDone; }
    std::string stateText() const { return m_stateText; }

    // The picture asked for, once it is due: the screen has settled (or was asked for as it is).
    std::optional<std::string> shotDue();

    // The leg's sights not seen.
    std::vector<std::string> missingSights() const;

    // The best score of the save file (after the session).
    static int bestScore();

private:
    struct ShotRequest {
        std::string name;
        bool settle = true;
        float due = 0.f;
        bool blocking = true;
    };

    // The finger and the keyboard: pushed into the director as a backend does, and written down.
    void pushTouch(int phase, int id, const engine::Vec2& window);
    void pushText(const std::string& utf8);

    void tapAt(const engine::Vec2& design);
    void tapNode(engine::Node* node);
    bool ready() const;
    void tapped() { m_lastTap = m_sceneTime; }
    void tapEvery(engine::Node* node);
    void requestShot(const std::string& name, bool settle, float delay, bool blocking);
    bool sight(const std::string& name, bool settle = true, float delay = 0.f, bool blocking = true);
    bool seen(const std::string& name) const { return m_seen.count(name) != 0; }
    bool hasErrand(Errand e) const;
    void onLogo();
    bool onTitle(TitleScene* title);
    void onSound(SoundLayer* sound);
    void onRegister(RegisterScene* reg);
    void onHowto(HowtoScene* howto);
    void onInformation(InformationScene* info);
    void onRanking(RankingScene* ranking);
    void onGallery(ArchiveScene* gallery);
    Slap slapFor(int mosquito) const;
    void onPlay(PlayLayer* play, float& dt);
    long roundsOfLeg() const { return m_leg ? static_cast<long>(m_leg->rounds.size()) : 0; }
    void reportRound(PlayLayer* play);
    void watch();

    const Options& m_options;
    const Leg* m_leg;
    InputScript* m_script;  // null without --script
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
    size_t m_errand = 0;
    int m_step = 0;
    int m_soundStep = 0;
    int m_hunts = 0;
    bool m_waitedForPage = false;
    int m_interstitials = 0;
};

} // namespace sim
