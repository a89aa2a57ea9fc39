// The server's check of a round log.
#include "server/RoundCheck.h"

#include <atomic>

#include "replay/Replay.h"

namespace server {
namespace {

std::atomic<std::uint64_t> replays{0};

HashGate& makeReplayGate() {
  static HashGate gate;
  gate.setLimits(1, 8, 0);
  return gate;
}

} // namespace

HashGate& replayGate() {
  // The static reference runs makeReplayGate() once, on first use, so its default limits cannot
  // later overwrite what setReplayLimits() has set.
  static HashGate& gate = makeReplayGate();
  return gate;
}

void setReplayLimits(int slots, int waiting) { replayGate().setLimits(slots, waiting, 0); }

std::uint64_t replaysComputed() { return replays.load(); }

RoundCheck checkRoundLog(const std::string& base64, long submitted) {
  RoundCheck check;
  HashGate& gate = replayGate();
  if (!gate.acquire(true)) {
    check.verdict = RoundVerdict::Busy;
    return check;
  }
  // Counted only once a slot is held: a Busy answer adds nothing, while a log that is then refused
  // still counts.
  ++replays;
  roundlog::ReplayResult result = roundlog::VerifyRoundLogBase64(base64);
  gate.release();
  if (!result.ok) {
    // The verdict is still its default, Refused, here and for a differing total below.
    check.reason = result.reason;
    return check;
  }
  // VerifyRoundLog has held the log's claimed total to the replay; the claim to the submission:
  if (result.total != submitted) {
    check.reason = "the log's round totals " + std::to_string(result.total) + ", not the " +
                   std::to_string(submitted) + " submitted";
    return check;
  }
  check.verdict = RoundVerdict::Accepted;
  check.reason = roundlog::SuspectReason(result);
  // A suspect round stays Accepted: a non-empty reason only turns its proof from Verified to
  // Suspect.
  check.proof = check.reason.empty() ? Proof::Verified : Proof::Suspect;
  return check;
}

} // namespace server
