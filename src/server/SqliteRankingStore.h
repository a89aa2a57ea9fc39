// The default ranking store: one SQLite file in WAL mode, one writer and a pool of readers.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/RankingStore.h"
#include "server/TopListCache.h"

namespace server {

// Layout: `players` (uuid, name, password hash), `scores` (one best per player and board,
// stored as an order key so that smaller is always better) indexed by board and key, and
// `score_counts` (how many players hold each key per board), `score_tree` (the same counts as
// a Fenwick tree over the 8001 score buckets: a rank is 1 + a prefix sum of at most 13 rows,
// whatever the number of players or distinct scores) and `meta` (the tie sequence).
// Writes are serialised by a mutex and run as BEGIN IMMEDIATE transactions; with
// synchronous=FULL a score is on disk before its request is answered. Submissions are group
// committed: those that arrive while a transaction is being written share the next one (and
// its one sync), each answered once that has committed. Top lists are answered from memory
// while the file's top version (in `meta`) stays the same, also when another process writes. Everything a write depends on is read
// inside its transaction, so several processes may share one file.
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
  bool importPlayers(const Board& board, const std::vector<ImportedPlayer>& players) override;
  StoreStatus removePlayer(const std::string& uuid) override;
  StoreStatus removeScore(const std::string& uuid, const Board& board) override;
  bool exportBoard(const Board& board,
                   const std::function<bool(const RankRow& row, const std::string& uuid)>& row) override;
  bool answersLocally() const override { return true; }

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
  StoreStatus applySubmission(Submission& s);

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
