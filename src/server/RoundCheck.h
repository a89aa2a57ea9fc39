// The server's check of a round log: the replay of the game's play code (replay/Replay.h),
// behind a bounded queue like the password hashes.
#pragma once

#include <cstdint>
#include <string>

#include "server/Passwords.h"
#include "server/RankingStore.h"

namespace server {

// The submission's field that carries a round log (URL-safe base64), as the game sends it.
inline constexpr const char* kRoundLogField = "log";

enum class RoundVerdict { Accepted, Refused, Busy };

struct RoundCheck {
  RoundVerdict verdict = RoundVerdict::Refused;
  Proof proof = Proof::Unverified; // Verified or Suspect when accepted
  std::string reason;              // why it was refused, or why it is suspect
};

// Replays the log and accepts it only when its replayed total is the one it claims and the one
// submitted. Busy, without replaying, when the replay queue is full.
RoundCheck checkRoundLog(const std::string& base64, long submitted);

// WARNING: a replay takes about 2 ms of CPU and the replay runs one round at a time in a
// process (replay/Replay.h), so more slots only wait on each other; each waiting submission
// holds a worker of the store's pool, so keep `waiting` well under that pool's threads.
HashGate& replayGate();
void setReplayLimits(int slots, int waiting);
// The replays this process has run.
std::uint64_t replaysComputed();

} // namespace server
