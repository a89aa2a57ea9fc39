// The ranking protocol the game speaks: five form-posting paths answered with XML documents.
#include "server/RankingService.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include <sodium.h>

#include "server/Form.h"
#include "server/RoundCheck.h"
#include "server/Signature.h"
#include "server/Text.h"
#include "server/WorkerPool.h"

namespace server {
namespace {

const char* const kXmlHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

Answer document(int status, const std::string& content) {
  Answer answer;
  answer.status = status;
  answer.body = std::string(kXmlHead) + "<response>" + content + "</response>\n";
  return answer;
}

Answer error(int status, const char* reason) { return errorAnswer(status, reason); }

Answer badRequest(const char* reason) { return error(400, reason); }

// A decimal integer with an optional minus sign and nothing else.
bool parseLong(const std::string& text, long& value) {
  if (text.empty() || text.size() > 20) return false;
  const char* first = text.data();
  const char* last = first + text.size();
  auto [end, ec] = std::from_chars(first, last, value);
  return ec == std::errc() && end == last;
}

// The board a request names: "mode" (0 to kMaxMode) and "reverse" ("1" ranks the highest score
// first; "0" or absent the lowest). False for anything else, and for another game's key.
bool readBoard(const Form& form, Board& board, const char*& reason) {
  if (formValue(form, "kvs") != kGameKey) {
    reason = "unknown kvs";
    return false;
  }
  long mode = 0;
  if (!parseLong(formValue(form, "mode"), mode) || mode < 0 || mode > kMaxMode) {
    reason = "bad mode";
    return false;
  }
  auto reverse = form.find("reverse");
  if (reverse != form.end() && reverse->second != "1" && reverse->second != "0") {
    reason = "bad reverse";
    return false;
  }
  board.mode = mode;
  board.highFirst = reverse != form.end() && reverse->second == "1";
  return true;
}

void appendNumber(std::string& out, long value) {
  char digits[24];
  const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
  (void)ec;
  out.append(digits, end);
}

// The rows as "item" elements: "me" first (so that a reader that stops after 100 rows still
// sees it), then "rank", "name" and "score", the order in which the game reads them. `items`
// (may be null) receives where each row's "<item>" ends.
// NOTE: built in one buffer sized up front; every list answer is one, and piecewise
// concatenation cost more allocations and copies than the rest of the request's own work.
void renderList(const Board& board, const std::vector<RankRow>& rows, std::string& out,
                std::vector<std::size_t>* items) {
  std::size_t size = 128;
  for (const RankRow& row : rows) size += 80 + row.name.size();
  out.reserve(size);
  out += kXmlHead;
  out += "<response><ranking mode=\"";
  appendNumber(out, board.mode);
  out += board.highFirst ? "\" reverse=\"1\">" : "\" reverse=\"0\">";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const RankRow& row = rows[i];
    out += "<item>";
    if (items) items->push_back(out.size());
    if (row.mine) {
      out += "<me>";
      appendNumber(out, static_cast<long>(i));
      out += "</me>";
    }
    out += "<rank>";
    appendNumber(out, row.rank);
    out += "</rank><name>";
    appendXmlEscaped(out, row.name);
    out += "</name><score>";
    appendNumber(out, row.score);
    out += "</score></item>";
  }
  out += "</ranking></response>\n";
}

Answer listDocument(const Board& board, const std::vector<RankRow>& rows) {
  Answer answer;
  renderList(board, rows, answer.body, nullptr);
  return answer;
}

// Whether two lists render alike but for the asker's mark.
bool sameRows(const std::vector<RankRow>& a, const std::vector<RankRow>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].rank != b[i].rank || a[i].score != b[i].score || a[i].name != b[i].name) return false;
  }
  return true;
}

// How long a shed check and a wrong password send their address's checks to a later lane.
constexpr std::chrono::seconds kShedHold{30};
constexpr std::chrono::minutes kFailureHold{10};

} // namespace

// Every asker of a board's top list gets the same document but for the mark of its own row,
// and the list changes far less often than it is asked for: the last one rendered is kept,
// and used while the store's rows are the same (compared whole, so it is never stale).
Answer RankingService::topDocument(const Board& board, const std::vector<RankRow>& rows) {
  const std::pair<long, bool> key{board.mode, board.highFirst};
  std::shared_ptr<const RenderedList> known;
  {
    std::lock_guard<std::mutex> lock(renderedMutex_);
    auto it = rendered_.find(key);
    if (it != rendered_.end()) known = it->second;
  }
  if (!known || !sameRows(known->rows, rows)) {
    auto fresh = std::make_shared<RenderedList>();
    fresh->rows = rows;
    for (RankRow& row : fresh->rows) row.mine = false;
    renderList(board, fresh->rows, fresh->body, &fresh->items);
    std::lock_guard<std::mutex> lock(renderedMutex_);
    rendered_[key] = fresh; // one per board: at most 200 (readBoard's modes, both orders)
    known = std::move(fresh);
  }
  Answer answer;
  auto mine = std::find_if(rows.begin(), rows.end(), [](const RankRow& row) { return row.mine; });
  if (mine == rows.end()) {
    answer.body = known->body;
    return answer;
  }
  const std::size_t i = static_cast<std::size_t>(mine - rows.begin());
  const std::size_t at = known->items[i];
  answer.body.reserve(known->body.size() + 16);
  answer.body.append(known->body, 0, at);
  answer.body += "<me>";
  appendNumber(answer.body, static_cast<long>(i));
  answer.body += "</me>";
  answer.body.append(known->body, at, std::string::npos);
  return answer;
}

Answer errorAnswer(int status, const std::string& reason) {
  return document(status, "<error>" + xmlEscape(reason) + "</error>");
}

RankingService::RankingService(RankingStore& store, ServiceOptions options)
    : store_(store),
      options_(options),
      requestLimiter_(options.perAddressRequests),
      addressLimiter_(options.perAddress),
      userLimiter_(options.perUser) {
  initCrypto();
  randombytes_buf(tagKey_.data(), tagKey_.size());
}

RankingService::Tag RankingService::credentialTag(const std::string& passwordHash,
                                                  const std::string& password) const {
  Tag tag{};
  crypto_generichash_state state;
  crypto_generichash_init(&state, tagKey_.data(), tagKey_.size(), tag.size());
  crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(passwordHash.data()),
                            passwordHash.size() + 1); // with its NUL, as a separator
  crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(password.data()),
                            password.size());
  crypto_generichash_final(&state, tag.data(), tag.size());
  return tag;
}

Answer RankingService::handle(const std::string& path, const std::string& body,
                              const std::string& address) {
  if (!requestLimiter_.allow(address)) {
    ++counters_.limitedRequests;
    return error(429, "too many requests");
  }
  return handleAdmitted(path, body, address);
}

bool RankingService::answerWithoutWaiting(const std::string& path, const std::string& body,
                                          const std::string& address, Answer& answer) {
  if (!requestLimiter_.allow(address)) {
    ++counters_.limitedRequests;
    answer = error(429, "too many requests");
    return true;
  }
  std::optional<Answer> done = route(path, body, address, Wait::Not);
  if (!done) return false;
  answer = std::move(*done);
  return true;
}

Answer RankingService::handleAdmitted(const std::string& path, const std::string& body,
                                      const std::string& address) {
  return *route(path, body, address, Wait::Allowed);
}

std::optional<Answer> RankingService::route(const std::string& path, const std::string& body,
                                            const std::string& address, Wait wait) {
  if (path == kLoginPath) return login(body, address, wait);
  if (path == kRegisterPath) return registerPlayer(body, address, wait);
  if (path == kTopPath) return topList(body, address, wait);
  if (path == kAroundPath) return aroundList(body, address, wait);
  if (path == kScorePath) return submitScore(body, address, wait);
  return error(404, "unknown path");
}

Answer RankingService::login(const std::string& body, const std::string& address) {
  return *login(body, address, Wait::Allowed);
}
Answer RankingService::registerPlayer(const std::string& body, const std::string& address) {
  return *registerPlayer(body, address, Wait::Allowed);
}
Answer RankingService::topList(const std::string& body, const std::string& address) {
  return *topList(body, address, Wait::Allowed);
}
Answer RankingService::aroundList(const std::string& body, const std::string& address) {
  return *aroundList(body, address, Wait::Allowed);
}
Answer RankingService::submitScore(const std::string& body, const std::string& address) {
  return *submitScore(body, address, Wait::Allowed);
}

Answer RankingService::storeFailed() {
  ++counters_.storeErrors;
  return error(500, "storage failure");
}

Answer RankingService::authFailure(Auth auth) {
  switch (auth) {
    case Auth::Failed: return storeFailed();
    case Auth::Busy:
      ++counters_.shed;
      return error(503, "busy");
    case Auth::Limited: return error(429, "too many requests");
    case Auth::Rejected:
    case Auth::WouldWait: // never answered: the request goes on where it may wait
    case Auth::Ok: break;
  }
  return error(401, "unknown uuid or wrong password");
}

void RankingService::remember(const std::string& uuid, const Tag& tag, const std::string& passwordHash) {
  std::lock_guard<std::mutex> lock(verifiedMutex_);
  auto [it, added] = verified_.insert_or_assign(uuid, Verified{tag, passwordHash});
  (void)it;
  if (added) verifiedOrder_.push_back(uuid);
  // The oldest entry goes, one at a time, so that a full cache never sends every player back
  // to the slow hash at once.
  while (verified_.size() > std::max<std::size_t>(options_.maxVerified, 1) &&
         !verifiedOrder_.empty()) {
    verified_.erase(verifiedOrder_.front());
    verifiedOrder_.pop_front();
  }
}

std::string RankingService::verifiedHash(const std::string& uuid, const std::string& password) {
  std::lock_guard<std::mutex> lock(verifiedMutex_);
  auto it = verified_.find(uuid);
  if (it == verified_.end() || it->second.passwordHash.empty()) return std::string();
  const Tag tag = credentialTag(it->second.passwordHash, password);
  return sodium_memcmp(it->second.tag.data(), tag.data(), tag.size()) == 0 ? it->second.passwordHash
                                                                           : std::string();
}

void RankingService::forget(const std::string& uuid) {
  std::lock_guard<std::mutex> lock(verifiedMutex_);
  auto it = verified_.find(uuid);
  // NOTE: kept in place (the eviction order lists it once), with nothing that can match.
  if (it != verified_.end()) it->second = Verified{};
}

RankingService::Auth RankingService::authenticate(const std::string& uuid,
                                                  const std::string& password,
                                                  const std::string& address, Account& account,
                                                  Wait wait) {
  if (!isValidUuid(uuid) || password.empty() || password.size() > kMaxPasswordBytes) {
    return Auth::Rejected;
  }
  if (wait == Wait::Not && !store_.answersLocally()) return Auth::WouldWait;
  StoreStatus found = store_.findAccount(uuid, account);
  if (found == StoreStatus::Failed) return Auth::Failed;
  // The uuid is the account's secret (122 random bits), so an unknown one is refused at once:
  // a slow dummy hash would only let guessers of made-up uuids fill the hash queue that real
  // players' first logins need.
  if (found == StoreStatus::NotFound) return Auth::Rejected;
  const Tag tag = credentialTag(account.passwordHash, password);
  {
    std::lock_guard<std::mutex> lock(verifiedMutex_);
    auto it = verified_.find(uuid);
    if (it != verified_.end() && sodium_memcmp(it->second.tag.data(), tag.data(), tag.size()) == 0) {
      return Auth::Ok;
    }
  }
  // Not verified here yet: a slow hash, or a wait for another request's (single flight).
  if (wait == Wait::Not) return Auth::WouldWait;
  return verifyOnce(uuid, account.passwordHash, password, tag, address);
}

RankingService::Auth RankingService::verifyOnce(const std::string& uuid,
                                                const std::string& passwordHash,
                                                const std::string& password, const Tag& tag,
                                                const std::string& address) {
  const std::string key = uuid + '\0' + std::string(tag.begin(), tag.end());
  std::shared_ptr<Flight> flight;
  {
    std::unique_lock<std::mutex> lock(flightsMutex_);
    auto it = flights_.find(key);
    if (it != flights_.end()) {
      // Another request verifies this credential now: its answer is this one's too.
      std::shared_ptr<Flight> shared = it->second;
      ++counters_.waitingForShared;
      WorkerPool::StepAside aside; // waits for a hash, not for the store
      flightDone_.wait(lock, [&] { return shared->done; });
      --counters_.waitingForShared;
      ++counters_.sharedVerifications;
      return shared->result;
    }
    {
      // A flight that ended since the caller looked has remembered its success first.
      std::lock_guard<std::mutex> cache(verifiedMutex_);
      auto known = verified_.find(uuid);
      if (known != verified_.end() &&
          sodium_memcmp(known->second.tag.data(), tag.data(), tag.size()) == 0) {
        return Auth::Ok;
      }
    }
    flight = std::make_shared<Flight>();
    flights_.emplace(key, flight);
  }
  const Auth result = verifyLimited(uuid, passwordHash, password, address);
  if (result == Auth::Ok) remember(uuid, tag, passwordHash);
  {
    std::lock_guard<std::mutex> lock(flightsMutex_);
    flight->result = result;
    flight->done = true;
    flights_.erase(key);
  }
  flightDone_.notify_all();
  return result;
}

// Only a password not yet verified costs the slow hash, so only that takes rate tokens; a
// request shed by the hash queue (503) or refused by one limit gives back what it took.
RankingService::Auth RankingService::verifyLimited(const std::string& uuid,
                                                   const std::string& passwordHash,
                                                   const std::string& password,
                                                   const std::string& address) {
  if (!addressLimiter_.allow(address)) {
    ++counters_.limitedByAddress;
    return Auth::Limited;
  }
  if (!userLimiter_.allow(uuid)) {
    addressLimiter_.giveBack(address);
    ++counters_.limitedByUser;
    return Auth::Limited;
  }
  bool match = false;
  const HashLane lane = laneOf(address);
  if (lane != HashLane::First) ++counters_.secondLane;
  // A check shed by the full first lane marks its address for a while: guessers arriving
  // together fill that lane, and the ones shed would otherwise stay in it until each had
  // failed once. The mark sends it to a lane of its own, not to the failed addresses': a
  // player shed in that rush (measured: the good client's first login, then every try of it
  // for 30 s among guessers) tries again ahead of every guesser that has failed, and the
  // guessers shed with it leave that lane at their first failure. Sheds in the later lanes do
  // not extend the mark. But guessers shed with it ask again at once, each time, and took every
  // place of that lane as soon as it freed (measured: the good client, trying every 100 ms,
  // was shed 50 times over 5.7 s): an address shed there faster than a player ever tries
  // again (the game itself does not retry a refused login) goes on to the last lane too.
  if (tryVerifyPassword(passwordHash, password, match, lane) == HashOutcome::Busy) {
    addressLimiter_.giveBack(address);
    userLimiter_.giveBack(uuid);
    if (!address.empty() && lane == HashLane::First) sheds_.record(address, kShedHold);
    if (!address.empty() && lane == HashLane::AfterShed && !shedRetries_.allow(address)) {
      failures_.record(address, kShedHold);
    }
    return Auth::Busy;
  }
  if (!match && !address.empty()) failures_.record(address, kFailureHold);
  return match ? Auth::Ok : Auth::Rejected;
}

// NOTE: by address, not by account: guessers of known uuids try every account they know, so
// an account's failures would send its own player's first login behind them too (measured:
// every real first login was shed). What aims at one account is held by the per-user limit.
HashLane RankingService::laneOf(const std::string& address) const {
  if (address.empty()) return HashLane::First;
  if (failures_.recent(address)) return HashLane::AfterFailures;
  return sheds_.recent(address) ? HashLane::AfterShed : HashLane::First;
}

std::optional<Answer> RankingService::login(const std::string& body, const std::string& address,
                                            Wait wait) {
  auto form = parseForm(body);
  if (!form) return badRequest("malformed form");
  Account account;
  Auth auth = authenticate(formValue(*form, "uuid"), formValue(*form, "password"), address,
                           account, wait);
  if (auth == Auth::WouldWait) return std::nullopt;
  if (auth != Auth::Ok) return authFailure(auth);
  return document(200, "<data><name>" + xmlEscape(account.name) + "</name></data>");
}

std::optional<Answer> RankingService::registerPlayer(const std::string& body,
                                                     const std::string& address, Wait wait) {
  auto form = parseForm(body);
  if (!form) return badRequest("malformed form");
  const std::string& uuid = formValue(*form, "uuid");
  const std::string& name = formValue(*form, "name");
  if (!isValidUuid(uuid)) return badRequest("bad uuid");
  if (!isValidName(name)) return badRequest("bad name");
  if (wait == Wait::Not) return std::nullopt; // a slow hash and a write
  // NOTE: whoever sends a known uuid takes the account over with a new password and name; in
  // this protocol the uuid is the device's secret (a reinstalled game registers again).
  if (!addressLimiter_.allow(address)) {
    ++counters_.limitedByAddress;
    return authFailure(Auth::Limited);
  }
  Account account{uuid, name, std::string()};
  std::string password = generatePassword();
  bool hashed = false;
  if (tryHashPassword(password, options_.hashCost, account.passwordHash, hashed,
                      laneOf(address)) == HashOutcome::Busy) {
    addressLimiter_.giveBack(address);
    return authFailure(Auth::Busy);
  }
  if (!hashed) return storeFailed();
  if (!store_.saveAccount(account)) return storeFailed();
  return document(200, "<data><power>" + xmlEscape(password) + "</power></data>");
}

std::optional<Answer> RankingService::topList(const std::string& body, const std::string& address,
                                              Wait wait) {
  auto form = parseForm(body);
  if (!form) return badRequest("malformed form");
  Board board;
  const char* reason = "";
  if (!readBoard(*form, board, reason)) return badRequest(reason);
  const std::string& uuid = formValue(*form, "uuid");
  const std::string& password = formValue(*form, "password");
  // The list is public; an identity, when both parts are sent, only marks the player's row.
  std::string me;
  if (!uuid.empty() && !password.empty()) {
    Account account;
    Auth auth = authenticate(uuid, password, address, account, wait);
    if (auth == Auth::WouldWait) return std::nullopt;
    if (auth != Auth::Ok) return authFailure(auth);
    me = uuid;
  }
  std::vector<RankRow> rows;
  if (wait == Wait::Not && !store_.answersLocally()) {
    // NOTE: `me` is empty here: a credential on such a store needed the account (a wait).
    if (store_.topRowsAtHand(board, kListRows, me, rows)) return topDocument(board, rows);
    return std::nullopt;
  }
  if (!store_.topRows(board, kListRows, me, rows)) return storeFailed();
  return topDocument(board, rows);
}

std::optional<Answer> RankingService::aroundList(const std::string& body,
                                                 const std::string& address, Wait wait) {
  auto form = parseForm(body);
  if (!form) return badRequest("malformed form");
  Board board;
  const char* reason = "";
  if (!readBoard(*form, board, reason)) return badRequest(reason);
  const std::string& uuid = formValue(*form, "uuid");
  const std::string& password = formValue(*form, "password");
  std::vector<RankRow> rows;
  if (wait == Wait::Not && !store_.answersLocally()) {
    // A player verified here already, whose neighbourhood the store holds at hand; anything
    // else goes to the store's thread (answerLater) or a worker.
    const std::string seenHash = isValidUuid(uuid) ? verifiedHash(uuid, password) : std::string();
    if (!seenHash.empty() && store_.rowsAroundAtHand(uuid, seenHash, board, kListRows, rows)) {
      return listDocument(board, rows);
    }
    return std::nullopt;
  }
  // A player verified here already, on a store across the network: the stored hash is checked
  // by the same read as the neighbourhood (one round trip instead of two), as a submission's.
  const std::string seenHash = !store_.answersLocally() && isValidUuid(uuid)
                                   ? verifiedHash(uuid, password)
                                   : std::string();
  if (!seenHash.empty()) {
    bool stale = false;
    const StoreStatus read = store_.rowsAroundAs(uuid, seenHash, board, kListRows, rows, stale);
    if (auto answer = aroundOfVerified(board, uuid, read, rows, stale)) return answer;
  }
  Account account;
  Auth auth = authenticate(uuid, password, address, account, wait);
  if (auth == Auth::WouldWait) return std::nullopt;
  if (auth != Auth::Ok) return authFailure(auth);
  // A player without a score on this board has no neighbourhood yet: an empty list.
  if (store_.rowsAround(uuid, board, kListRows, rows) == StoreStatus::Failed) return storeFailed();
  return listDocument(board, rows);
}

std::optional<Answer> RankingService::aroundOfVerified(const Board& board, const std::string& uuid,
                                                      StoreStatus read, std::vector<RankRow>& rows,
                                                      bool stale) {
  if (read == StoreStatus::Failed) return storeFailed();
  if (read == StoreStatus::Ok && !stale) return listDocument(board, rows);
  // Registered again since (checked afresh), or no score here or no account any more (told
  // apart by the account's look-up).
  if (stale) forget(uuid);
  return std::nullopt;
}

bool RankingService::answerLater(const std::string& path, const std::string& body, LaterDone done) {
  if (store_.answersLocally()) return false;
  if (path == kScorePath) return submitLater(body, std::move(done));
  if (path != kAroundPath) return false;
  auto form = parseForm(body);
  Board board;
  const char* reason = "";
  if (!form || !readBoard(*form, board, reason)) return false;
  const std::string& uuid = formValue(*form, "uuid");
  if (!isValidUuid(uuid)) return false;
  const std::string seenHash = verifiedHash(uuid, formValue(*form, "password"));
  if (seenHash.empty()) return false;
  return store_.rowsAroundLater(
      uuid, seenHash, board, kListRows,
      [this, board, uuid, done = std::move(done)](StoreStatus read, std::vector<RankRow>& rows, bool stale) {
        done([this, board, uuid, read, rows = std::move(rows), stale]() mutable {
          return aroundOfVerified(board, uuid, read, rows, stale);
        });
      });
}

std::optional<Answer> RankingService::readScoreForm(const Form& form, Board& board, long& score) {
  const char* reason = "";
  if (!readBoard(form, board, reason)) return badRequest(reason);
  if (!parseLong(formValue(form, "score"), score)) return badRequest("bad score");
  if (score < 0 || score > kMaxScore) return badRequest("score out of range");
  return std::nullopt;
}

// The board's worst score ranks nobody above anyone, and the game submits a 0 without a round
// after each registration: only a score that could pass someone needs a replay.
bool RankingService::needsRoundLog(const Board& board, long score) const {
  return options_.requireVerified && score != (board.highFirst ? 0 : kMaxScore);
}

Answer RankingService::scoreWritten(StoreStatus written, long best, Proof proof, const std::string& suspect) {
  switch (written) {
    case StoreStatus::Failed: return storeFailed();
    // Only when the account was replaced or removed between the check and the write.
    case StoreStatus::NotFound: return error(401, "unknown uuid or wrong password");
    case StoreStatus::Ok: break;
  }
  Answer answer = document(200, "<data><best>" + std::to_string(best) + "</best></data>");
  answer.note = proof == Proof::Unverified ? "" : suspect.empty() ? "verified" : "suspect: " + suspect;
  return answer;
}

// A submission of a player verified here already, without a round log: every check is cheap,
// and the write goes to the store's thread, which commits it with the others that arrive
// together. Anything else (a refusal to explain, a replay, a password to verify) is left to
// the waiting path.
bool RankingService::submitLater(const std::string& body, LaterDone done) {
  auto form = parseForm(body);
  Board board;
  long score = 0;
  if (!form || readScoreForm(*form, board, score) || form->count(kRoundLogField) || needsRoundLog(board, score)) {
    return false;
  }
  const std::string& uuid = formValue(*form, "uuid");
  const std::string& password = formValue(*form, "password");
  if (!isValidUuid(uuid)) return false;
  const std::string seenHash = verifiedHash(uuid, password);
  if (seenHash.empty() || !checkSignature(formValue(*form, "point"), score, uuid, password, options_.addend)) {
    return false;
  }
  return store_.submitLater(uuid, seenHash, board, score, Proof::Unverified,
                            [this, uuid, done = std::move(done)](StoreStatus written, long best, bool stale) {
                              done([this, uuid, written, best, stale]() -> std::optional<Answer> {
                                // Registered again since: nothing was written; checked afresh.
                                if (written == StoreStatus::Ok && stale) {
                                  forget(uuid);
                                  return std::nullopt;
                                }
                                return scoreWritten(written, best, Proof::Unverified, std::string());
                              });
                            });
}

std::optional<Answer> RankingService::submitScore(const std::string& body,
                                                  const std::string& address, Wait wait) {
  auto form = parseForm(body);
  if (!form) return badRequest("malformed form");
  Board board;
  long score = 0;
  if (auto refused = readScoreForm(*form, board, score)) return refused;
  if (wait == Wait::Not) return std::nullopt; // a write (and perhaps a hash or a replay)
  const std::string& uuid = formValue(*form, "uuid");
  const std::string& password = formValue(*form, "password");
  // A password verified here already is checked against the stored hash by the write itself
  // (one round trip to a database on another machine instead of two); anyone else is
  // authenticated first, as every other request is.
  std::string seenHash = isValidUuid(uuid) ? verifiedHash(uuid, password) : std::string();
  if (seenHash.empty()) {
    Account account;
    Auth auth = authenticate(uuid, password, address, account, wait);
    if (auth != Auth::Ok) return authFailure(auth);
  }
  if (!checkSignature(formValue(*form, "point"), score, uuid, password, options_.addend)) {
    return error(403, "bad signature");
  }
  // The replay comes after every cheap check, so only a signed score of a known player costs one.
  Proof proof = Proof::Unverified;
  std::string suspect;
  auto log = form->find(kRoundLogField);
  if (log != form->end()) {
    RoundCheck check;
    {
      WorkerPool::StepAside aside; // the replay and its queue use no connection of the store
      check = checkRoundLog(log->second, score);
    }
    if (check.verdict == RoundVerdict::Busy) {
      ++counters_.replayShed;
      return error(503, "busy");
    }
    if (check.verdict == RoundVerdict::Refused) {
      ++counters_.replayRefusals;
      Answer refused = error(403, "round log refused");
      refused.note = check.reason;
      return refused;
    }
    proof = check.proof;
    // A suspect score ranks like any other; an operator decides (pellora-server suspects).
    if (proof == Proof::Suspect) suspect = check.reason;
  } else if (needsRoundLog(board, score)) {
    Answer refused = error(403, "round log required");
    refused.note = "no round log";
    return refused;
  }
  // Every check that may refuse the score comes before this write: a refused score must
  // leave the board as it was.
  long best = 0;
  StoreStatus written = StoreStatus::Failed;
  if (!seenHash.empty()) {
    bool stale = false;
    written = store_.submitScoreAs(uuid, seenHash, board, score, best, proof, stale);
    if (written == StoreStatus::Ok && stale) {
      // Registered again since (a new password hash): nothing was written; checked afresh.
      forget(uuid);
      Account account;
      Auth auth = authenticate(uuid, password, address, account, wait);
      if (auth != Auth::Ok) return authFailure(auth);
      written = store_.submitScore(uuid, board, score, best, proof);
    }
  } else {
    written = store_.submitScore(uuid, board, score, best, proof);
  }
  return scoreWritten(written, best, proof, suspect);
}

} // namespace server
