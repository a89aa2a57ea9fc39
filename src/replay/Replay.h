// Replay of a round log through the game's own play code, headless: the verdict a ranking
// server needs before it ranks a claimed score.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "replay/RoundLog.h"

namespace roundlog {

struct ReplayResult {
    bool ok = false;
    std::string reason;  // why the log is refused, when !ok
    int points[kMosquitoes] = {};
    int total = 0;
    // Seconds after the mosquito began to suck when the slap that hit it came; -1 for a
    // mosquito that was not hit. What a rule on human reaction times reads.
    float reactions[kMosquitoes] = {-1.f, -1.f, -1.f, -1.f, -1.f, -1.f, -1.f, -1.f};
};

// Plays the round again: a PlayLayer in a scene of its own on the director, without renderer,
// assets or sound, stepped by the log's frames, its generator seeded from the log, the hit
// button pressed and released where the log says. Refused when the round reaches its result
// before the log's last frame or not at all. The points are the replayed ones; the log's own
// points and total are not compared (see VerifyRoundLog).
//
// WARNING: the replay borrows process-wide state of the game for its duration and gives it back
// (the director, which it resets before and after, the generator's state, the asset root, the
// engine's log sink, the file store, the round-log sink). While a scene or an overlay is on the
// director (a game in the same process) it refuses, and leaves that game alone. Calls from several threads
// are run one after another.
ReplayResult Replay(const RoundLog& log);

// The server's entry point: decodes the bytes (refused with the decoder's reason), replays
// them, and accepts only when the replayed eight points and total equal those the log claims.
// ok then means: this total is what the play code gives for these inputs.
ReplayResult VerifyRoundLog(const std::vector<std::uint8_t>& bytes);
// The same for the URL-safe base64 text of a score submission's field.
ReplayResult VerifyRoundLogBase64(const std::string& text);

// Plausibility: a log can be valid and still inhuman (a bot that computes the best moment from
// the generator state). A verified round that matches a row is marked suspect, for an operator
// to look at; nothing is refused for it. This table is the one place of the rule.
struct SuspectRule {
    const char* reason;    // as the server lists it
    float below;           // every reaction under this many seconds ...
    std::size_t atLeast;   // ... and at least this many of them
};
inline constexpr SuspectRule kSuspectRules[] = {
    // Faster than people react to what they see.
    {"every reaction under 0.12 s", 0.12f, 1},
};
// Empty, or the reason of the first rule the replayed round matches.
std::string SuspectReason(const ReplayResult& result);

// {"ok":true,"points":[...8],"total":N,"reactions":[...8]} (seconds, 4 decimals; -1: not hit)
// or {"ok":false,"reason":"..."}
std::string ResultJson(const ReplayResult& result);

} // namespace roundlog
