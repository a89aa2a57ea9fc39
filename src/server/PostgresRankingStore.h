// The ranking store for many servers: one PostgreSQL database shared by every process.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "server/RankingStore.h"
#include "server/TakenTogether.h"
#include "server/TopListCache.h"

namespace server {

class BoardMirror;

// Players and scores keyed by an order key as in the SQLite store, plus a sequence for the
// order of equal scores and a log of every change of a board's rows. Everything an answer
// depends on lives in the database, so any number of servers on one database give the same
// answers. Each call a request makes is one statement, so one round trip when the database
// is on another machine (with the account's look-up, at most two per request).
// Submissions go through the server-side function pellora_submit_many, which answers one that
// does not beat the best from a read and otherwise locks the player's row (one player's
// submissions are serialised wherever they arrive) and writes the score and its line in the
// log; no row other players' submissions write, but the top version below when a score
// enters the top list. Threads of the store's write those that arrive together in one call
// and one commit.
// Top lists are answered from memory while the database's top version stays the same (every
// write that may change a top list bumps it). A server's store learns each new version from the
// database's notices (a connection of its own listens for them, see followTopVersion) and from
// its own writes, so that a top list it holds costs no statement; while that connection is
// down, the version is read per request (one small read). Ranks and
// neighbourhoods are answered from a copy of the board in memory (BoardMirror), brought up
// to date by one read of the log per request (the changes since the last read, one snapshot),
// so that they cost the database an index read of a few rows, not a walk of the board; a
// thread keeps the copies of quiet boards current and prunes the log. A neighbourhood of a
// player whose account this store has read already is answered at hand, with no statement,
// while the copy holds every change announced so far (rowsAroundAtHand): each commit that may
// change a board is announced on the database's channel pellora_log, which the listening
// connection hears, and the thread then reads the log. The first rank or
// neighbourhood of a board after a start (or after a bulk load) loads the board whole: about
// a second and 120 MB of memory per million players.
// Every statement is prepared once per connection. A connection that breaks (the database
// restarted) is re-opened at its next use.
class PostgresRankingStore : public RankingStore {
 public:
  // True for a libpq connection URI ("postgresql://..." or "postgres://...").
  static bool isConnectionUri(const std::string& text);

  // Connects, creates or upgrades the tables; null with `error` set (one line) when that
  // fails. `connections` 0: one per core, eight at least.
  static std::unique_ptr<PostgresRankingStore> open(const std::string& conninfo,
                                                    std::string& error,
                                                    std::size_t connections = 0);
  ~PostgresRankingStore() override;

  // How long a board's copy in memory may go without reading the log of changes before it is
  // loaded whole again (a minute; the log keeps two). Tests shorten it.
  void keepBoardCopiesFor(std::chrono::steady_clock::duration d) { copyKeptFor_.store(d); }
  // How often the store's thread reads the log for its copies when no change is announced (a
  // second). Tests lengthen it, so that only the announcements bring the copies up to date.
  void readLogEvery(std::chrono::steady_clock::duration d) {
    {
      std::lock_guard<std::mutex> lock(keeperMutex_);
      readLogEvery_ = d;
    }
    keeperWake_.notify_all();
  }

  // Has the store's thread load the copy of every board that holds a score now, rather than
  // at each board's first rank or neighbourhood (which would wait for it), and starts following
  // the top version (one more connection, which listens).
  void loadBoardsSoon() override;

  bool saveAccount(const Account& account) override;
  StoreStatus findAccount(const std::string& uuid, Account& account) override;
  StoreStatus submitScore(const std::string& uuid, const Board& board, long score,
                          long& best, Proof proof = Proof::Unverified) override;
  // The hash is checked by the write's own statement: one round trip.
  StoreStatus submitScoreAs(const std::string& uuid, const std::string& passwordHash,
                            const Board& board, long score, long& best, Proof proof,
                            bool& stale) override;
  StoreStatus rankOf(const std::string& uuid, const Board& board, long& rank,
                     long& best) override;
  bool topRows(const Board& board, std::size_t limit, const std::string& uuid,
               std::vector<RankRow>& rows) override;
  // True while the top version is followed: the listening connection (application_name: the
  // connection string's, default "pellora-server", then " top") is up.
  bool followsTopVersion() const { return knownTop_.load() >= 0; }
  // While the top version is followed, a list held at the version known.
  bool topRowsAtHand(const Board& board, std::size_t limit, const std::string& uuid,
                     std::vector<RankRow>& rows) override;
  StoreStatus rowsAround(const std::string& uuid, const Board& board, std::size_t limit,
                         std::vector<RankRow>& rows) override;
  // The hash is checked by the log's read: one round trip.
  StoreStatus rowsAroundAs(const std::string& uuid, const std::string& passwordHash,
                           const Board& board, std::size_t limit, std::vector<RankRow>& rows,
                           bool& stale) override;
  // Asks that arrive together share one read of the log and of their accounts.
  // At hand: while the changes of the boards are followed (followsBoardChanges), the player's
  // account was read here already and its hash is `passwordHash`, and the board's copy was
  // brought up to date after every change this store made or heard of. NOTE: as fresh as a top
  // list at hand: another server's commit shows once its announcement has arrived (well under
  // a millisecond on one network), and a hash changed on another server is followed as soon.
  bool rowsAroundAtHand(const std::string& uuid, const std::string& passwordHash, const Board& board,
                        std::size_t limit, std::vector<RankRow>& rows) override;
  // True while the listening connection hears the announcements of changes (see above).
  bool followsBoardChanges() const { return logFollowed_.load(); }
  bool rowsAroundLater(const std::string& uuid, const std::string& passwordHash, const Board& board,
                       std::size_t limit, AroundDone done) override;
  // Submissions that arrive together are written by one statement, in one commit.
  bool submitLater(const std::string& uuid, const std::string& passwordHash, const Board& board, long score,
                   Proof proof, SubmitDone done) override;
  bool importPlayers(const Board& board, const std::vector<ImportedPlayer>& players) override;
  StoreStatus removePlayer(const std::string& uuid) override;
  StoreStatus removeScore(const std::string& uuid, const Board& board) override;
  bool exportBoard(const Board& board,
                   const std::function<bool(const RankRow& row, const std::string& uuid)>& row) override;

  struct Connection;

 private:
  PostgresRankingStore() = default;

  class Lease;
  Lease lease();

  std::string conninfo_;
  std::mutex poolMutex_;
  std::condition_variable poolFree_;
  std::vector<std::unique_ptr<Connection>> connections_;
  std::vector<Connection*> idle_;
  TopListCache topCache_;

  StoreStatus submit(const std::string& uuid, const std::string& passwordHash, const Board& board,
                     long score, long& best, Proof proof, bool& stale);

  struct MirrorSlot;
  MirrorSlot& mirrorOf(const Board& board);
  // Brings the board's copy up to date and asks it about the player of `uuid` (NotFound:
  // no such account, or `answer` false).
  // With `expectedHash`: `stale` (Ok, nothing asked) when the account's hash is another.
  StoreStatus fromCopy(const std::string& uuid, const Board& board,
                       const std::function<bool(const BoardMirror& copy, std::int64_t player)>& answer,
                       const std::string* expectedHash = nullptr, bool* stale = nullptr);
  bool loadMirror(Connection& c, const Board& board, MirrorSlot& slot, bool& loaded);
  // Brings the board's copy up to date and looks up the players of `uuids` in the same read.
  struct PlayerSeen {
    std::int64_t id = 0; // 0: no such account
    std::string passwordHash;
  };
  StoreStatus syncMirror(Connection& c, const Board& board, MirrorSlot& slot,
                         const std::vector<std::string>& uuids, std::vector<PlayerSeen>& seen);
  // Asks a copy brought up to date about a player it looked up, as fromCopy() answers.
  static StoreStatus askCopy(MirrorSlot& slot, const PlayerSeen& player, const std::string* expectedHash,
                             bool* stale,
                             const std::function<bool(const BoardMirror& copy, std::int64_t player)>& answer);
  void keepMirrors();
  // Every change this store made (a commit that may have changed a board or an account) or
  // heard of; a copy answers at hand only once it read the log after the last of them.
  std::atomic<std::uint64_t> changes_{0};
  std::atomic<bool> logFollowed_{false};
  // A change made here: counted before its caller is answered, and announced to the other
  // servers by the store's thread (soon after, in a commit that need not be durable).
  void changedHere();
  void heardChange();
  std::string announcer_; // this store's name in its announcements
  // Accounts read here (the uuid's player and hash), for the neighbourhoods at hand. Forgotten
  // when this store saves or removes the account, when the database announces a new hash for
  // it, and all at once when the announcements may have been missed; not used at hand once
  // two minutes old (a server of an earlier build on the same database replaces the function
  // that announces new hashes with its own, which does not). NOTE: a read that began before a
  // forgetting (`knownEpoch_` moved) is not kept: it may hold the old hash.
  struct KnownPlayer {
    std::int64_t id = 0;
    std::string passwordHash;
    std::chrono::steady_clock::time_point read; // a hash read longer ago is not used at hand
  };
  std::shared_mutex knownMutex_;
  std::unordered_map<std::string, KnownPlayer> known_;
  std::unordered_map<std::int64_t, std::string> uuidOf_;
  std::uint64_t knownEpoch_ = 0;
  std::uint64_t knownEpoch();
  void keepKnown(const std::vector<std::string>& uuids, const std::vector<PlayerSeen>& seen, std::uint64_t epoch);
  void forgetKnown(const std::string* uuid, std::int64_t id);
  void forgetAllKnown();
  std::mutex mirrorsMutex_;
  std::map<std::pair<long, bool>, std::unique_ptr<MirrorSlot>> mirrors_;
  std::mutex keeperMutex_;
  std::condition_variable keeperWake_;
  bool keeperStopping_ = false;
  bool loadBoards_ = false;
  bool readLogNow_ = false; // a change was made or heard of
  bool announce_ = false;   // a change was made here since the last announcement
  std::thread keeper_;
  std::chrono::steady_clock::duration readLogEvery_ = std::chrono::seconds(1); // under keeperMutex_
  std::atomic<std::chrono::steady_clock::duration> copyKeptFor_{std::chrono::minutes(1)};

  // The asks of rowsAroundLater and the submissions of submitLater, each served by threads of
  // their own (started as asks find none idle, so that asks do not wait for one read or one
  // commit at a time while the database has cores to spare): each turn of a thread takes
  // everything waiting, and reads once per board for the asks, or writes the submissions in one
  // statement.
  struct LaterAsk {
    std::string uuid, passwordHash;
    Board board;
    std::size_t limit;
    AroundDone done;
  };
  struct LaterSubmission {
    std::string uuid, passwordHash;
    Board board;
    long score;
    Proof proof;
    SubmitDone done;
  };
  void answerLater(std::vector<LaterAsk>& asks);
  void answerLaterOf(const Board& board, std::vector<LaterAsk*>& asks);
  void writeLater(std::vector<LaterSubmission>& submissions);
  struct Written {
    StoreStatus status = StoreStatus::Failed;
    long best = 0;
    bool stale = false;
  };
  // Writes items[0, n) in one statement (one commit), again after a deadlock or a serialisation
  // race; false when that failed (nothing written).
  bool writeTogether(Connection& c, const LaterSubmission* items, std::size_t n, Written* written);
  std::unique_ptr<TakenTogether<LaterAsk>> laterAsks_;
  std::unique_ptr<TakenTogether<LaterSubmission>> laterWrites_;

  // The top version: -1 while unknown (not followed, or the listening connection is down).
  // WARNING: only ever raised while known (versions only grow in the database), and set only
  // from a version committed before it is set, so that rows read after it are at least as new.
  // NOTE: a database restored under running servers to an older version is followed again once
  // their listening connections are made anew (as a restart of the database does).
  std::atomic<std::int64_t> knownTop_{-1};
  std::mutex topMutex_;
  bool topFollowed_ = false;         // the listening connection is up and has read the version
  std::int64_t topWrittenHere_ = -1; // the newest version this store's writes made while not followed
  // The version a write of this store committed (0: it bumped none); one the database announced
  // or the listener read (`first`: its first read after connecting); the listener's loss.
  void wroteTop(std::int64_t version);
  void sawTop(std::int64_t version, bool first);
  void lostTop();
  void followTopVersion();
  bool followStarted_ = false; // under keeperMutex_
  int stopFd_ = -1;            // an eventfd, readable once the store stops
  std::thread follower_;
};

} // namespace server
