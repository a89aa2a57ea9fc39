// Replay: one round of the play layer again from its log, on the director with nothing drawn.
#include "replay/Replay.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "engine/core/Director.h"
#include "engine/scene/Scene.h"
#include "engine/system/FileUtils.h"
#include "engine/system/Log.h"
#include "play/PlayLayer.h"
#include "storage/FileDispatcher.h"

namespace roundlog {

namespace {

// Plays a logged round again on the real play layer and compares what it earns with what the log
// claims. Base64 text becomes bytes, bytes become a RoundLog, the log drives the director frame by
// frame, and the first step that fails ends the chain with its reason in a ReplayResult. The
// director, the generator and the sinks exist once per process, so this mutex is held for a whole
// replay, and a scope object puts their former state back on every way out.
std::mutex g_replay;

// The frames a new play layer needs before its first update has started a round.
constexpr int kStartFrames = 8;

// What the replay borrows from the process, given back at the end of its scope.
class Borrowed {
public:
    Borrowed()
        : m_logSink(engine::setLogSink([](const std::string&) {})),
          m_assetRoot(engine::FileUtils::getInstance()->getAssetRoot()),
          m_files(FileDispatcher::getInstance()->GetInterface()),
          m_roundSink(PlayLayer::GetRoundLogSink())
    {
        // seed48 gives out the old state only in exchange for a new one, so zeros go in until
        // Replay seeds from the log. The returned pointer is to a static buffer that the next call
        // overwrites, hence the copy.
        unsigned short probe[3] = {0, 0, 0};
        const unsigned short* old = seed48(probe);
        for (int i = 0; i < 3; ++i) m_generator[i] = old[i];
        // No assets: nothing is decoded or played, and the round does not depend on them.
        engine::FileUtils::getInstance()->setAssetRoot("/nonexistent-pellora-replay-assets");
        // No file store: the player's save files are neither read nor written.
        FileDispatcher::getInstance()->SetInterface(nullptr);
        PlayLayer::SetRoundLogSink(nullptr);
        engine::Director::getInstance()->reset();
    }
    ~Borrowed()
    {
        // The scene goes first, while the file store and the sinks are still the replay's, so a
        // save or a log line during its teardown does not reach the process's own. The log sink
        // comes back last.
        engine::Director::getInstance()->reset();
        PlayLayer::SetRoundLogSink(m_roundSink);
        FileDispatcher::getInstance()->SetInterface(m_files);
        engine::FileUtils::getInstance()->setAssetRoot(m_assetRoot);
        seed48(m_generator);
        engine::setLogSink(m_logSink);
    }
    Borrowed(const Borrowed&) = delete;
    Borrowed& operator=(const Borrowed&) = delete;

private:
    engine::LogSink m_logSink;
    std::string m_assetRoot;
    FileInterface* m_files;
    PlayLayer::RoundLogSink m_roundSink;
    unsigned short m_generator[3] = {0, 0, 0};
};

ReplayResult Refuse(std::string reason)
{
    ReplayResult r;
    r.reason = std::move(reason);
    return r;
}

std::string JsonString(const std::string& s)
{
    std::string out = "\"";
    // Unsigned, because where char is signed a UTF-8 byte above 0x7f would be negative and pass
    // for a control character.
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

} // namespace

ReplayResult Replay(const RoundLog& log)
{
    std::lock_guard<std::mutex> lock(g_replay);
    engine::Director* game = engine::Director::getInstance();
    // Must come before Borrowed is made: its constructor resets the director and would end a
    // running game.
    if (game->getRunningScene() || game->getNextScene() || !game->getOverlays().empty())
        return Refuse("a scene runs on the director: the replay needs it to itself");
    // Declared after the lock and before the scene pointers. Locals go in reverse order, so the
    // pointers are dropped first, then the state is given back, and the mutex is released last.
    Borrowed borrowed;
    engine::Director* director = engine::Director::getInstance();

    engine::Ptr<engine::Scene> scene = engine::Scene::create();
    engine::Ptr<PlayLayer> play = PlayLayer::create();
    if (!scene || !play) return Refuse("the play layer cannot be made");
    scene->addChild(play, 0, 0);
    director->runWithScene(scene);
    // As in the game, the round starts in an update of the layer (initLocal in RoundState::Start).
    for (int i = 0; i < kStartFrames && play->getRoundState() == PlayLayer::RoundState::Start; ++i)
        director->mainLoop(1.f / 60.f);
    if (play->getRoundState() != PlayLayer::RoundState::Begin) return Refuse("the play layer did not start a round");
    play->setExtraStartDelay(log.startDelay);
    unsigned short generator[3] = {log.generator[0], log.generator[1], log.generator[2]};
    // Seeded only after the start frames, since a random number drawn in them would move the
    // generator on from the logged state.
    seed48(generator);

    // All eight are written out: a missing entry would be 0, which reads as a hit after 0 seconds.
    float reactions[kMosquitoes] = {-1.f, -1.f, -1.f, -1.f, -1.f, -1.f, -1.f, -1.f};
    const std::uint32_t frames = log.frameCount();
    std::uint32_t frame = 0;
    size_t touch = 0;
    for (const FrameRun& run : log.frames) {
        const float dt = StepOf(run);
        for (std::uint32_t k = 0; k < run.count; ++k, ++frame) {
            // A touch with afterFrame 30 is applied after 30 steps and before the 31st; several at
            // one frame keep their order. The cursor only moves forward, so touches must be
            // sorted, which Decode ensures by adding up gaps.
            for (; touch < log.touches.size() && log.touches[touch].afterFrame == frame; ++touch) {
                if (log.touches[touch].kind == kPress) {
                    const bool hits = play->IsSucking();
                    const int mosquito = play->getMosquitoIndex();
                    const float timer = play->getPhaseTimer();
                    play->pressHitButton();
                    if (hits && mosquito >= 0 && mosquito < kMosquitoes) reactions[mosquito] = timer;
                } else
                    play->releaseHitButton();
            }
            // With 600 logged frames and a result after 590, this stops at frame 590 and reports
            // 10 left. Together with the check after the loop it makes the round end exactly on
            // the last logged frame.
            if (!play->IsRoundInPlay())
                return Refuse("the round reached its result " + std::to_string(frames - frame) +
                              " frames before the log's end");
            director->mainLoop(dt);
        }
    }
    if (play->getRoundState() != PlayLayer::RoundState::EndOfRound)
        return Refuse("the round has not reached its result at the log's last frame");

    ReplayResult r;
    r.ok = true;
    for (int i = 0; i < kMosquitoes; ++i) {
        r.points[i] = play->getResult(i).points;
        r.reactions[i] = reactions[i];
    }
    r.total = play->roundTotal();
    return r;
}

ReplayResult VerifyRoundLog(const std::vector<std::uint8_t>& bytes)
{
    RoundLog log;
    const std::string fault = Decode(bytes, log);
    if (!fault.empty()) return Refuse(fault);
    ReplayResult r = Replay(log);
    if (!r.ok) return r;
    for (int i = 0; i < kMosquitoes; ++i)
        if (r.points[i] != log.points[i])
            return Refuse("mosquito " + std::to_string(i + 1) + " is worth " + std::to_string(r.points[i]) +
                          " points in the replay, not the " + std::to_string(log.points[i]) + " the log claims");
    if (r.total != log.total)
        return Refuse("the replay totals " + std::to_string(r.total) + ", not the " + std::to_string(log.total) +
                      " the log claims");
    return r;
}

ReplayResult VerifyRoundLogBase64(const std::string& text)
{
    std::vector<std::uint8_t> bytes;
    const std::string fault = DecodeBase64Url(text, bytes);
    if (!fault.empty()) return Refuse(fault);
    return VerifyRoundLog(bytes);
}

std::string SuspectReason(const ReplayResult& result)
{
    if (!result.ok) return std::string();
    for (const SuspectRule& rule : kSuspectRules) {
        std::size_t hits = 0;
        bool all = true;
        for (float t : result.reactions) {
            // Reactions of 0.08 and 0.10 with six misses count as 2 hits, all below 0.12, and
            // match; one of 0.30 clears the round. Without hits, all stays true, so only atLeast
            // keeps such a round from matching.
            if (t < 0.f) continue;  // not hit
            ++hits;
            all = all && t < rule.below;
        }
        if (hits >= rule.atLeast && all) return rule.reason;
    }
    return std::string();
}

std::string ResultJson(const ReplayResult& result)
{
    if (!result.ok) return "{\"ok\":false,\"reason\":" + JsonString(result.reason) + "}";
    std::string points, reactions;
    for (int i = 0; i < kMosquitoes; ++i) {
        points += (i ? "," : "") + std::to_string(result.points[i]);
        char buf[32];
        if (result.reactions[i] < 0.f)
            std::snprintf(buf, sizeof buf, "%s-1", i ? "," : "");
        else
            std::snprintf(buf, sizeof buf, "%s%.4f", i ? "," : "", double(result.reactions[i]));
        reactions += buf;
    }
    return "{\"ok\":true,\"points\":[" + points + "],\"total\":" + std::to_string(result.total) +
           ",\"reactions\":[" + reactions + "]}";
}

} // namespace roundlog
