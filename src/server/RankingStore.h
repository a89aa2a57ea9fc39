// The ranking server's storage seam: accounts and best scores behind an abstract store.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace server {

// One ranking list: a game mode, and whether the highest score ranks first ("reverse" in the
// protocol) or the lowest. Each player keeps one best score per board.
// Scores are kept from 0 to this (eight mosquitoes at 1000 points at most); a store refuses
// anything else.
constexpr long kMaxStoredScore = 8000;

struct Board {
  long mode = 0;
  bool highFirst = true;
};

struct Account {
  std::string uuid;
  std::string name;
  std::string passwordHash;
};

// How a best score was checked. Verified: the server replayed the round's log to this total.
// Suspect: verified, but the round looked inhuman (replay/Replay.h's kSuspectRules); an operator
// decides. Every score stored before logs were checked is Unverified.
enum class Proof { Unverified, Verified, Suspect };

// One row of a ranking answer. `rank` is 1 + the number of players with a better best score,
// so equal scores share a rank.
struct RankRow {
  long rank = 0;
  long score = 0;
  std::string name;
  bool mine = false;
  Proof proof = Proof::Unverified; // filled by exportBoard only
};

// An account with its best score on one board, for bulk loading.
struct ImportedPlayer {
  std::string uuid;
  std::string name;
  std::string passwordHash;
  long score = 0;
};

enum class StoreStatus { Ok, NotFound, Failed };

// Every operation is atomic and may be called from many threads at once.
// Failed means the storage itself failed (disk, corruption); it is logged by the store.
class RankingStore {
 public:
  virtual ~RankingStore() = default;

  // Creates the account, or gives a known uuid the new name and password hash; its scores stay.
  virtual bool saveAccount(const Account& account) = 0;

  virtual StoreStatus findAccount(const std::string& uuid, Account& account) = 0;

  // Keeps `score` as the player's best on `board` when it is better than the stored best (or
  // there is none), with its proof. An equal score with a proof gives an unverified best that
  // proof (the best keeps its place among equals). `best` receives the best afterwards.
  // NotFound: no such account.
  virtual StoreStatus submitScore(const std::string& uuid, const Board& board, long score,
                                  long& best, Proof proof = Proof::Unverified) = 0;

  // As submitScore, for an account whose stored password hash the caller has checked the
  // password against: when the account's hash is another now (registered again since),
  // nothing is written and `stale` is set (status Ok). A store on another machine checks
  // the hash in the write itself (one round trip); this default looks the account up first.
  virtual StoreStatus submitScoreAs(const std::string& uuid, const std::string& passwordHash,
                                    const Board& board, long score, long& best, Proof proof,
                                    bool& stale) {
    const StoreStatus held = holdsHash(uuid, passwordHash, stale);
    return held != StoreStatus::Ok || stale ? held : submitScore(uuid, board, score, best, proof);
  }

  // The player's rank and best score on `board`. NotFound: no account or no score there.
  virtual StoreStatus rankOf(const std::string& uuid, const Board& board, long& rank,
                             long& best) = 0;

  // Up to `limit` rows from the top of `board`, best first (earlier achievement first among
  // equals). The row of `uuid` (may be empty) is marked mine.
  virtual bool topRows(const Board& board, std::size_t limit, const std::string& uuid,
                       std::vector<RankRow>& rows) = 0;

  // Up to `limit` consecutive rows of `board` around the player's own row, which is marked
  // mine: about half before it, the rest after, more on one side where the other runs out.
  // NotFound: no account or no score on the board (rows left empty).
  virtual StoreStatus rowsAround(const std::string& uuid, const Board& board, std::size_t limit,
                                 std::vector<RankRow>& rows) = 0;

  // As rowsAround, for an account whose stored password hash the caller has checked the
  // password against; `stale` (status Ok, rows empty) when the account's hash is another now.
  virtual StoreStatus rowsAroundAs(const std::string& uuid, const std::string& passwordHash,
                                   const Board& board, std::size_t limit, std::vector<RankRow>& rows,
                                   bool& stale) {
    rows.clear();
    const StoreStatus held = holdsHash(uuid, passwordHash, stale);
    return held != StoreStatus::Ok || stale ? held : rowsAround(uuid, board, limit, rows);
  }

  // As rowsAroundAs, without waiting for it: `done` runs once, later, on a thread of the
  // store's, which concurrent asks share (one read of the database serves all that arrived
  // while the last one ran). False, and `done` never runs: this store has no such way, and
  // the caller asks rowsAroundAs where it may wait. Every `done` has run when the store is
  // destroyed.
  using AroundDone = std::function<void(StoreStatus status, std::vector<RankRow>& rows, bool stale)>;
  virtual bool rowsAroundLater(const std::string& /*uuid*/, const std::string& /*passwordHash*/,
                               const Board& /*board*/, std::size_t /*limit*/, AroundDone /*done*/) {
    return false;
  }

  // As rowsAroundAs, only when the answer is at hand in memory now (no statement, no wait) and
  // is a neighbourhood (the hash is the account's, and the player has a score there): false
  // otherwise, and the caller asks rowsAroundLater or rowsAroundAs, which tell the rest.
  virtual bool rowsAroundAtHand(const std::string& uuid, const std::string& passwordHash, const Board& board,
                                std::size_t limit, std::vector<RankRow>& rows) {
    (void)uuid, (void)passwordHash, (void)board, (void)limit, (void)rows;
    return false;
  }

  // As submitScoreAs, without waiting for it: `done` runs once, later, on a thread of the
  // store's, once the write is durable (best and stale as submitScoreAs gives them). Submissions
  // that arrive together share one transaction and one commit. False, and `done` never runs:
  // this store has no such way, and the caller asks submitScoreAs where it may wait. Every
  // `done` has run when the store is destroyed.
  using SubmitDone = std::function<void(StoreStatus status, long best, bool stale)>;
  virtual bool submitLater(const std::string& /*uuid*/, const std::string& /*passwordHash*/,
                           const Board& /*board*/, long /*score*/, Proof /*proof*/, SubmitDone /*done*/) {
    return false;
  }

  // Adds new accounts with one best score each on `board`, all in one transaction; nothing is
  // added when any uuid is already known.
  virtual bool importPlayers(const Board& board, const std::vector<ImportedPlayer>& players) = 0;

  // For operators (a cheater): removes the account with every score it holds, or only its
  // score on one board. NotFound: no such account, or no score there.
  virtual StoreStatus removePlayer(const std::string& uuid) = 0;
  virtual StoreStatus removeScore(const std::string& uuid, const Board& board) = 0;

  // Every row of `board` in order, with the player's uuid; stops early (false) when `row`
  // returns false. False when the store failed.
  virtual bool exportBoard(const Board& board,
                           const std::function<bool(const RankRow& row, const std::string& uuid)>& row) = 0;

  // For a server, not a one-off command: has the store build what it keeps in memory (its
  // copies of the boards) now, in the background, rather than at first need.
  virtual void loadBoardsSoon() {}

  // True when accounts and lists (findAccount, topRows, rowsAround) come from memory or a local
  // file in microseconds, so that a server may answer them on its event threads; false when a
  // call may wait on a network or another process (the server then hands it to a worker).
  virtual bool answersLocally() const { return false; }

  // As topRows, only when the list is at hand in memory now (no statement, no wait): false
  // when it is not, and the caller asks topRows on a thread that may wait. For a store that
  // does not answer locally; one that does answers topRows itself.
  virtual bool topRowsAtHand(const Board& board, std::size_t limit, const std::string& uuid,
                             std::vector<RankRow>& rows) {
    (void)board, (void)limit, (void)uuid, (void)rows;
    return false;
  }

 protected:
  // The look-up of the default ...As calls: `stale` when the account holds another hash.
  StoreStatus holdsHash(const std::string& uuid, const std::string& passwordHash, bool& stale) {
    Account account;
    const StoreStatus found = findAccount(uuid, account);
    stale = found == StoreStatus::Ok && account.passwordHash != passwordHash;
    return found;
  }
};

} // namespace server
