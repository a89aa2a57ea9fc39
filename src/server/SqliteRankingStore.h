// The default ranking store: one SQLite file in WAL mode, one writer and a pool of readers.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/RankingStore.h"
#include "server/TopListCache.h"

namespace server {

class BoardMirror;

// Layout: `players` (uuid, name, password hash), `scores` (one best per player and board,
// stored as an order key so that smaller is always better) indexed by board and key, and
// `score_counts` (how many players hold each key per board), `score_tree` (the same counts as
// a Fenwick tree over the 8001 score buckets: a rank is 1 + a prefix sum of at most 13 rows,
// whatever the number of players or distinct scores) and `meta` (the tie sequence, the top
// and scores versions).
// Writes are serialised by a mutex and run as BEGIN IMMEDIATE transactions; with
// synchronous=FULL a score is on disk before its request is answered. Submissions are group
// committed: those that arrive while a transaction is being written share the next one (and
// its one sync), each answered once that has committed. Top lists are answered from memory
// while the file's top version (in `meta`) stays the same, also when another process writes.
// Everything a write depends on is read inside its transaction, so several processes may
// share one file.
// Once a server asks for them (loadBoardsSoon), ranks and neighbourhoods are answered from a
// copy of every board in memory (BoardMirror), which each write of this store brings up to
// date after its commit. Every transaction that changes a board's rows or names bumps the
// file's scores version (in `meta`); a rank or neighbourhood reads the player and that version
// in one statement and answers from the copy only when the copy is of the same version, and
// from the file otherwise (while the copy loads, and after another process wrote, until the
// store's thread has loaded the copy again).
class SqliteRankingStore : public RankingStore {
 public:
  // Opens (creating or upgrading when needed) the database file; null with `error` set (one
  // line) when that fails, also for a file with damaged pages. `readers` 0: one per core.
  static std::unique_ptr<SqliteRankingStore> open(const std::string& path, std::string& error,
                                                  std::size_t readers = 0);
  static std::size_t defaultReaders();
  ~SqliteRankingStore() override;

  bool saveAccount(const Account& account) override;
  StoreStatus findAccount(const std::string& uuid, Account& account) override;
  StoreStatus submitScore(const std::string& uuid, const Board& board, long score,
                          long& best, Proof proof = Proof::Unverified) override;
  StoreStatus rankOf(const std::string& uuid, const Board& board, long& rank,
                     long& best) override;
  bool topRows(const Board& board, std::size_t limit, const std::string& uuid,
               std::vector<RankRow>& rows) override;
  StoreStatus rowsAround(const std::string& uuid, const Board& board, std::size_t limit,
                         std::vector<RankRow>& rows) override;
  // The hash comes with the player's look-up: no second read.
  StoreStatus rowsAroundAs(const std::string& uuid, const std::string& passwordHash,
                           const Board& board, std::size_t limit, std::vector<RankRow>& rows,
                           bool& stale) override;
  bool importPlayers(const Board& board, const std::vector<ImportedPlayer>& players) override;
  StoreStatus removePlayer(const std::string& uuid) override;
  StoreStatus removeScore(const std::string& uuid, const Board& board) override;
  bool exportBoard(const Board& board,
                   const std::function<bool(const RankRow& row, const std::string& uuid)>& row) override;
  bool answersLocally() const override { return true; }

  // Starts the store's thread, which loads the copies of the boards (and loads them again
  // after another process has written to the file); until they are current, answers come from
  // the file.
  void loadBoardsSoon() override;
  // True when the copies are as new as the file (for tests and operators).
  bool copiesCurrent();

  // Write transactions committed (a batch of submissions is one), and submissions waiting
  // for the next batch now: for the operators, and to see the batching.
  std::uint64_t writeTransactions() const { return transactions_; }
  std::size_t waitingSubmissions();

  struct Connection;

 private:
  SqliteRankingStore() = default;

  struct Submission {
    std::string uuid;
    Board board;
    long score = 0;
    long best = 0;
    Proof proof = Proof::Unverified;
    StoreStatus status = StoreStatus::Failed;
    bool done = false;
  };
  // Writes a batch in one transaction (under writeMutex_); each gets its status.
  void writeBatch(std::vector<Submission*>& batch);
  struct CopyChange;
  StoreStatus applySubmission(Submission& s, std::vector<CopyChange>& changes);

  // The copies: `publish` hands them a committed transaction's changes (under writeMutex_,
  // with the scores version the transaction wrote); `fromCopy` answers when they are of the
  // version the player's look-up read (`answered` false: the caller reads the file).
  struct Copies;
  std::unique_ptr<Copies> copies_;
  bool bumpScores(Connection& c, std::int64_t& version);
  void publish(std::int64_t version, std::vector<CopyChange>& changes);
  StoreStatus fromCopy(const std::string& uuid, const Board& board,
                       const std::function<bool(const BoardMirror& copy, std::int64_t player)>& answer,
                       const std::string* expectedHash, bool* stale, bool& answered);
  StoreStatus neighbourhood(const std::string& uuid, const std::string* passwordHash,
                            const Board& board, std::size_t limit, std::vector<RankRow>& rows,
                            bool& stale);
  StoreStatus rankInFile(const std::string& uuid, const Board& board, long& rank, long& best);
  StoreStatus rowsAroundInFile(const std::string& uuid, const Board& board, std::size_t limit,
                               std::vector<RankRow>& rows);
  void keepCopies();
  bool loadCopies();

  std::mutex batchMutex_;
  std::condition_variable batchDone_;
  std::vector<Submission*> queued_;
  bool writing_ = false;
  std::atomic<std::uint64_t> transactions_{0};

  // Borrows a reader connection for the lifetime of the returned handle.
  class Lease;
  Lease leaseReader();

  std::mutex writeMutex_;
  std::unique_ptr<Connection> writer_;
  TopListCache topCache_;

  std::mutex poolMutex_;
  std::condition_variable poolFree_;
  std::vector<std::unique_ptr<Connection>> readers_;
  std::vector<Connection*> idle_;
};

} // namespace server
