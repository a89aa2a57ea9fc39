// A store that passes every call to another, for tests that change one thing about a real
// store: whether it says it answers locally, whether it answers neighbourhoods and submissions
// later (from a thread of its own, as PostgreSQL's store does), or a call that waits until the
// test lets it go.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "server/RankingStore.h"

namespace servertest {

// Puts two independent gates and one answering thread in front of the inner store. holding_ blocks
// callers inside submitScore, while holdingAsks_ keeps queued neighbourhoods and writes from the
// answering thread; one mutex and one condition variable serve both. rowsAroundLater and
// submitLater only queue a request and start the thread on first use, and answerAsks then takes
// both queues, calls the inner store and hands each result to its callback. The inner store is
// held by reference, so it must outlive this object.
class ForwardingStore : public server::RankingStore {
 public:
  ForwardingStore(server::RankingStore& inner, bool local, bool later = false)
      : inner_(inner), local_(local), later_(later) {}
  // The flag is set under the mutex so that answerAsks cannot miss it between testing its
  // condition and going to sleep. The join comes after that scope has ended, because the thread
  // needs the mutex to empty the queues. A store that was never asked to answer later has no
  // thread to join.
  ~ForwardingStore() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    if (answering_.joinable()) answering_.join();
  }

  bool answersLocally() const override { return local_; }

  // From now on submitScore waits until release() (see heldSubmissions()).
  void holdSubmissions() {
    std::lock_guard<std::mutex> lock(mutex_);
    holding_ = true;
  }
  // From now on the neighbourhoods asked of rowsAroundLater wait until release() (see
  // heldAsks()); the store's destruction answers them all the same.
  void holdAsks() {
    std::lock_guard<std::mutex> lock(mutex_);
    holdingAsks_ = true;
  }
  // From now on submissions asked of submitLater are answered later as well, by the same thread
  // (and held with the neighbourhoods).
  void answerSubmissionsLater() {
    std::lock_guard<std::mutex> lock(mutex_);
    laterWrites_ = true;
  }
  // Lifts both gates at once but leaves laterWrites_ as it is. It must wake all waiters: blocked
  // submitScore callers and the answering thread sleep on the same condition variable, so waking
  // just one could pick the wrong one.
  void release() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      holding_ = false;
      holdingAsks_ = false;
    }
    changed_.notify_all();
  }
  // Counts the callers blocked in submitScore. After release() the number falls as each one wakes,
  // so it may stay above 0 for a moment.
  int heldSubmissions() {
    std::lock_guard<std::mutex> lock(mutex_);
    return held_;
  }
  int heldAsks() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Without a hold the queues may contain requests the thread is about to take, so they count as
    // 0. Under a hold, 5 neighbourhoods and 3 writes give 8.
    return holdingAsks_ ? static_cast<int>(asks_.size() + writes_.size()) : 0;
  }

  bool rowsAroundLater(const std::string& uuid, const std::string& passwordHash, const server::Board& board,
                       std::size_t limit, AroundDone done) override {
    // later_ is const, so it is read without the lock. On false, done is never called and the
    // caller has to get its answer another way.
    if (!later_) return false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      asks_.push_back({uuid, passwordHash, board, limit, std::move(done)});
      // Tested under the mutex so that two first callers cannot both start a thread. The thread
      // stays joinable until the destructor joins it, so it is started once at most.
      if (!answering_.joinable()) answering_ = std::thread([this] { answerAsks(); });
    }
    changed_.notify_all();
    return true;
  }

  bool submitLater(const std::string& uuid, const std::string& passwordHash, const server::Board& board,
                   long score, server::Proof proof, SubmitDone done) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Unlike later_, laterWrites_ can change while the server runs, so this test belongs inside
      // the lock.
      if (!later_ || !laterWrites_) return false;
      writes_.push_back({uuid, passwordHash, board, score, proof, std::move(done)});
      if (!answering_.joinable()) answering_ = std::thread([this] { answerAsks(); });
    }
    changed_.notify_all();
    return true;
  }

  bool saveAccount(const server::Account& account) override { return inner_.saveAccount(account); }
  server::StoreStatus findAccount(const std::string& uuid, server::Account& account) override {
    return inner_.findAccount(uuid, account);
  }
  server::StoreStatus submitScore(const std::string& uuid, const server::Board& board, long score,
                                  long& best, server::Proof proof) override {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      ++held_;
      // The queueing calls notify this condition variable too, so the condition is tested again at
      // each wake-up. Only release() ends a hold here: stopping_ plays no part.
      changed_.wait(lock, [this] { return !holding_; });
      --held_;
    }
    // The lock is gone by now, so a slow write in the inner store does not block the other
    // methods.
    return inner_.submitScore(uuid, board, score, best, proof);
  }
  server::StoreStatus rankOf(const std::string& uuid, const server::Board& board, long& rank,
                             long& best) override {
    return inner_.rankOf(uuid, board, rank, best);
  }
  bool topRows(const server::Board& board, std::size_t limit, const std::string& uuid,
               std::vector<server::RankRow>& rows) override {
    return inner_.topRows(board, limit, uuid, rows);
  }
  bool topRowsAtHand(const server::Board& board, std::size_t limit, const std::string& uuid,
                     std::vector<server::RankRow>& rows) override {
    return inner_.topRowsAtHand(board, limit, uuid, rows);
  }
  bool rowsAroundAtHand(const std::string& uuid, const std::string& passwordHash, const server::Board& board,
                        std::size_t limit, std::vector<server::RankRow>& rows) override {
    return inner_.rowsAroundAtHand(uuid, passwordHash, board, limit, rows);
  }
  server::StoreStatus rowsAround(const std::string& uuid, const server::Board& board,
                                 std::size_t limit, std::vector<server::RankRow>& rows) override {
    return inner_.rowsAround(uuid, board, limit, rows);
  }
  bool importPlayers(const server::Board& board,
                     const std::vector<server::ImportedPlayer>& players) override {
    return inner_.importPlayers(board, players);
  }
  server::StoreStatus removePlayer(const std::string& uuid) override { return inner_.removePlayer(uuid); }
  server::StoreStatus removeScore(const std::string& uuid, const server::Board& board) override {
    return inner_.removeScore(uuid, board);
  }
  bool exportBoard(const server::Board& board,
                   const std::function<bool(const server::RankRow&, const std::string&)>& row) override {
    return inner_.exportBoard(board, row);
  }

 private:
  // Holds its own copies, because the request is answered after the call that passed the
  // references has returned.
  struct Ask {
    std::string uuid, passwordHash;
    server::Board board;
    std::size_t limit;
    AroundDone done;
  };
  struct Write {
    std::string uuid, passwordHash;
    server::Board board;
    long score;
    server::Proof proof;
    SubmitDone done;
  };
  void answerAsks() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      // stopping_ overrides a hold, so requests still held at destruction are answered. With 8
      // held and stopping_ set, the thread wakes, answers the 8, comes round again and leaves on
      // the empty queues.
      changed_.wait(lock, [this] { return stopping_ || (!holdingAsks_ && (!asks_.empty() || !writes_.empty())); });
      if (asks_.empty() && writes_.empty()) return; // stopping
      std::vector<Ask> asks;
      // Swapping takes the whole batch and leaves empty queues, so new requests can gather while
      // this batch is answered; heldAsks() no longer counts the ones taken.
      asks.swap(asks_);
      std::vector<Write> writes;
      writes.swap(writes_);
      // The inner store and the callbacks run without the mutex, so a callback may queue another
      // request here without deadlock.
      lock.unlock();
      // Writes go before the neighbourhoods of the same batch, so those lists are read after the
      // batch's scores were submitted.
      for (Write& w : writes) {
        long best = 0;
        bool stale = false;
        const server::StoreStatus status = inner_.submitScoreAs(w.uuid, w.passwordHash, w.board, w.score, best,
                                                                w.proof, stale);
        w.done(status, best, stale);
      }
      for (Ask& ask : asks) {
        std::vector<server::RankRow> rows;
        bool stale = false;
        const server::StoreStatus status =
            inner_.rowsAroundAs(ask.uuid, ask.passwordHash, ask.board, ask.limit, rows, stale);
        ask.done(status, rows, stale);
      }
      lock.lock();
    }
  }

  server::RankingStore& inner_;
  const bool local_, later_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool holding_ = false;
  int held_ = 0;
  bool holdingAsks_ = false, stopping_ = false, laterWrites_ = false;
  std::vector<Ask> asks_;
  std::vector<Write> writes_;
  std::thread answering_;
};

} // namespace servertest
