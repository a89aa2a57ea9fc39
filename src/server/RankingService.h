// The ranking protocol the game speaks: five form-posting paths answered with XML documents.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "server/FailureMemory.h"
#include "server/Form.h"
#include "server/Passwords.h"
#include "server/RankingStore.h"
#include "server/RateLimiter.h"

namespace server {

// Every path of the game's protocol starts with this; the front answers other pages' scripts
// on these paths only.
inline constexpr const char* kGamePathPrefix = "/joyvane/";
inline const std::string kLoginPath = std::string(kGamePathPrefix) + "login.php";
inline const std::string kRegisterPath = std::string(kGamePathPrefix) + "register.php";
inline const std::string kTopPath = std::string(kGamePathPrefix) + "kvs_top100_2_0.php";
inline const std::string kAroundPath = std::string(kGamePathPrefix) + "kvs_my_top100_2_0.php";
inline const std::string kScorePath = std::string(kGamePathPrefix) + "kvs_score_2_0.php";
inline bool isGamePath(const std::string& path) {
  return path.compare(0, std::char_traits<char>::length(kGamePathPrefix), kGamePathPrefix) == 0;
}

inline constexpr const char* kGameKey = "Pellora"; // the only "kvs" value served
constexpr long kMaxScore = kMaxStoredScore;
constexpr long kMaxMode = 99;
constexpr std::size_t kListRows = 100;
constexpr std::size_t kMaxPasswordBytes = 128;

// The limits assume a crowd behind one address: up to 500 players at once behind one IPv4
// address (carrier NAT) or one IPv6 /64. The game sends at most 4 requests at its start (login,
// a pending submission, the neighbourhood, the top list) and at most about 6 a minute while
// played (a round takes over 30 s; after it the ranking screen submits and downloads both
// lists), and needs a slow hash once per player after each start of this server (then its
// credential is remembered) and once per registration. 500 such players send about 50
// requests a second from one address and, after a restart, a few hundred slow hashes within
// a minute. An attacker on one address gets the same allowance as the crowd behind it; what
// aims at one account is held by the per-user limit.
struct ServiceOptions {
  long addend = 0; // the score signature addend shared with the game
  HashCost hashCost = HashCost::Interactive;
  // Every request, per client address (IPv6: per /64); beyond it the answer is 429. Four
  // times the crowd's rate, and every player's start at once.
  RateLimit perAddressRequests{2000, 200};
  // Requests that cost a slow hash (a registration, a password not yet verified here), per
  // client address and per known user id; beyond them the answer is 429. The address's burst
  // lets a crowd's first requests after a restart through; the user's is far beyond one
  // player's need (one hash per server start) and holds a guesser of one account to one
  // guess a minute.
  RateLimit perAddress{300, 20};
  RateLimit perUser{10, 1.0 / 60};
  std::size_t maxVerified = 100000; // verified credentials remembered
  // A score without a round log (field "log") is refused: only replayed rounds rank.
  bool requireVerified = false;
};

struct Answer {
  int status = 200;
  std::string body; // an XML document, or plain text for the operators' paths
  bool xml = true;
  std::string note; // for the server's log line only (why a round log was refused)
};

// The document of every refusal, the front's own (405, 413, 503 while stopping) included.
Answer errorAnswer(int status, const std::string& reason);

// What the service has refused or shared since it started, for the operators' metrics.
struct ServiceCounters {
  std::atomic<std::uint64_t> limitedRequests{0};  // 429: the address's request allowance
  std::atomic<std::uint64_t> limitedByAddress{0}; // 429: the address's slow-hash allowance
  std::atomic<std::uint64_t> limitedByUser{0};    // 429: the user id's
  std::atomic<std::uint64_t> shed{0};             // 503: the hash queue was full
  std::atomic<std::uint64_t> secondLane{0};       // checks from addresses that failed or were shed recently
  std::atomic<std::uint64_t> storeErrors{0};      // 500
  std::atomic<std::uint64_t> sharedVerifications{0}; // answered by another request's hash
  std::atomic<int> waitingForShared{0};           // waiting for another request's hash now
  // Submissions refused because their round did not replay to the score (for the step that
  // verifies a round's log before a score is kept).
  std::atomic<std::uint64_t> replayRefusals{0};
  std::atomic<std::uint64_t> replayShed{0};       // 503: the replay queue was full
};

// Status codes: 200 done; 400 a malformed form or a refused value (name, uuid, score, mode);
// 401 unknown uuid or wrong password; 403 a score whose signature does not match, whose round
// log does not replay to it, or (requireVerified) that has no log; 404 an unknown path; 429
// too many slow-hash requests from this address or for this user id; 500 the store failed;
// 503 the password queue or the replay queue is full (try again). Every answer, errors
// included, is an XML document.
class RankingService {
 public:
  RankingService(RankingStore& store, ServiceOptions options);

  // Answers one POST of `body` to `path` from the client at `address` (the key of its limits,
  // see limitKeyOf()).
  Answer handle(const std::string& path, const std::string& body,
                const std::string& address = std::string());

  // As handle(), as far as it goes without waiting: true with `answer` set when the answer
  // needs no slow hash (no credential, or one verified here already), no round-log replay, no
  // write, and the store only where it answers locally (RankingStore::answersLocally()) or holds
  // the list in memory (RankingStore::topRowsAtHand());
  // refusals that need none of these included. False when the rest must be done by
  // handleAdmitted() on a thread that may wait: the request's allowance has been taken then,
  // and handleAdmitted() does not take it again.
  bool answerWithoutWaiting(const std::string& path, const std::string& body,
                            const std::string& address, Answer& answer);
  Answer handleAdmitted(const std::string& path, const std::string& body,
                        const std::string& address = std::string());
  // For a request answerWithoutWaiting() left (its allowance taken): true when the store takes
  // it on without a thread waiting for it (RankingStore::rowsAroundLater() and submitLater():
  // the neighbourhood or a submission without a round log of a player verified here already),
  // and `done` runs later, on the store's thread, with
  // what finishes it: called where the answer goes out from (so that the store's thread only
  // reads), that gives the answer, or none when the rest must be done by handleAdmitted() after
  // all (the account's password is another now, or it has no score here). False:
  // handleAdmitted() does it all.
  using Finish = std::function<std::optional<Answer>()>;
  using LaterDone = std::function<void(Finish finish)>;
  bool answerLater(const std::string& path, const std::string& body, LaterDone done);

  Answer login(const std::string& body, const std::string& address = std::string());
  Answer registerPlayer(const std::string& body, const std::string& address = std::string());
  Answer topList(const std::string& body, const std::string& address = std::string());
  Answer aroundList(const std::string& body, const std::string& address = std::string());
  Answer submitScore(const std::string& body, const std::string& address = std::string());

  const ServiceCounters& counters() const { return counters_; }

 private:
  // Whether a handler may wait (a slow hash, a replay, a write, a store that is not local);
  // one that may not returns no answer where it would.
  enum class Wait { Allowed, Not };
  std::optional<Answer> route(const std::string& path, const std::string& body,
                              const std::string& address, Wait wait);
  std::optional<Answer> login(const std::string& body, const std::string& address, Wait wait);
  std::optional<Answer> registerPlayer(const std::string& body, const std::string& address, Wait wait);
  std::optional<Answer> topList(const std::string& body, const std::string& address, Wait wait);
  std::optional<Answer> aroundList(const std::string& body, const std::string& address, Wait wait);
  std::optional<Answer> submitScore(const std::string& body, const std::string& address, Wait wait);
  // A score's board and score, or the refusal of a form that has none.
  std::optional<Answer> readScoreForm(const Form& form, Board& board, long& score);
  bool needsRoundLog(const Board& board, long score) const;
  Answer scoreWritten(StoreStatus written, long best, Proof proof, const std::string& suspect);
  bool submitLater(const std::string& body, LaterDone done);
  // The neighbourhood a verified player's read gave; none when the player must be checked
  // afresh.
  std::optional<Answer> aroundOfVerified(const Board& board, const std::string& uuid, StoreStatus read,
                                         std::vector<RankRow>& rows, bool stale);

  // WouldWait: only with Wait::Not, where the check would need the store across a network or
  // a slow hash (or another request's).
  enum class Auth { Ok, Rejected, Failed, Busy, Limited, WouldWait };
  Auth authenticate(const std::string& uuid, const std::string& password,
                    const std::string& address, Account& account, Wait wait);
  using Tag = std::array<unsigned char, 32>;
  Auth verifyOnce(const std::string& uuid, const std::string& passwordHash,
                  const std::string& password, const Tag& tag, const std::string& address);
  Auth verifyLimited(const std::string& uuid, const std::string& passwordHash,
                     const std::string& password, const std::string& address);
  Answer authFailure(Auth auth);
  Answer topDocument(const Board& board, const std::vector<RankRow>& rows);
  Answer storeFailed();

  Tag credentialTag(const std::string& passwordHash, const std::string& password) const;
  void remember(const std::string& uuid, const Tag& tag, const std::string& passwordHash);
  // The stored password hash `password` was verified against in this process, or empty.
  std::string verifiedHash(const std::string& uuid, const std::string& password);
  void forget(const std::string& uuid);

  RankingStore& store_;
  ServiceOptions options_;

  // Credentials that passed the slow hash in this process, as a keyed hash of the stored
  // password hash and the password: every request carries the password, and paying the slow
  // hash for each would cap the server at a few dozen requests per second. A wrong password
  // never matches, so guessing still pays the slow hash; a new registration changes the stored
  // hash and so drops the entry.
  std::array<unsigned char, 32> tagKey_{};
  std::mutex verifiedMutex_;
  struct Verified {
    Tag tag;
    std::string passwordHash; // what the tag was made of: a submission checks it in its write
  };
  std::unordered_map<std::string, Verified> verified_;
  std::deque<std::string> verifiedOrder_; // oldest first: the one that goes when full

  // Verifications under way, by credential: concurrent requests with one uuid and password
  // (a player's first requests after a start arrive together) share one hash and its answer,
  // and only the first takes rate tokens.
  struct Flight {
    bool done = false;
    Auth result = Auth::Failed;
  };
  std::mutex flightsMutex_;
  std::condition_variable flightDone_;
  std::unordered_map<std::string, std::shared_ptr<Flight>> flights_;

  // Addresses (by limit key) where a password check failed in the last ten minutes (their
  // checks wait in the hash queue's last lane), or was shed in the last 30 s (the middle one).
  FailureMemory failures_{200000};
  FailureMemory sheds_{200000};
  // Sheds in the middle lane an address may collect, at once and then a second, before its
  // checks go to the last lane.
  RateLimiter shedRetries_{RateLimit{20, 10}};
  HashLane laneOf(const std::string& address) const;

  // The last top list rendered per board (see topDocument()).
  struct RenderedList {
    std::vector<RankRow> rows;       // none marked mine
    std::string body;
    std::vector<std::size_t> items;  // where each row's "<item>" ends in body
  };
  std::mutex renderedMutex_;
  std::map<std::pair<long, bool>, std::shared_ptr<const RenderedList>> rendered_;

  RateLimiter requestLimiter_;
  RateLimiter addressLimiter_;
  RateLimiter userLimiter_;
  ServiceCounters counters_;
};

} // namespace server
