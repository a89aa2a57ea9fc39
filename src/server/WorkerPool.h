// The server's workers: threads that run requests, fairly between clients.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace server {

// Jobs are queued by client (the key of its limits, see limitKeyOf()), and the clients with
// jobs queued take turns, one job each (round robin). So one job from a client waits behind
// at most one job of each other client with jobs queued, and behind what is running, however
// many jobs those clients hold: a few addresses with hundreds of connections each, or a crowd
// of guessers, cannot push a player's request to the back of one long line.
//
// At most `running` jobs run at once: the store's share. Past that, jobs would only wait
// inside the store for one of its connections, where the next to go is whoever asks at the
// right moment (measured under attack: a good client's list waited 50-130 ms there while
// guessers' look-ups took turns), so they wait here in turn instead. A job that is about to
// wait for something else than the store (a slow hash and its queue, another request's hash, a
// round's replay) steps aside for that time (WorkerPool::StepAside): its place goes to the next
// job, and it takes its place back when it returns, even beyond `running` for a moment, so
// that returning never waits and never deadlocks. The threads beyond `running` are for jobs
// that have stepped aside.
//
// Threads are started as jobs find none idle, up to `threads` (most of them are for jobs that
// wait in the password queue, which an ordinary load never fills). stop() runs what is
// queued, then joins.
class WorkerPool {
 public:
  enum class Posted { Queued, Full, Stopping };

  // Up to `threads` threads, at most `running` of them running jobs that have not stepped
  // aside, and at most `perKey` jobs queued for one key (more are refused with Full).
  void start(std::size_t threads, std::size_t running, std::size_t perKey) {
    std::lock_guard<std::mutex> lock(mutex_);
    runLimit_ = std::max<std::size_t>(running, 1);
    perKey_ = std::max<std::size_t>(perKey, 1);
    maxThreads_ = std::max<std::size_t>(threads, runLimit_);
    while (threads_.size() < runLimit_) threads_.emplace_back([this] { work(); });
  }

  Posted post(const std::string& key, std::function<void()> job) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stopping_) return Posted::Stopping;
      Client& client = clients_[key];
      if (client.jobs.empty()) client.key = key;
      if (client.jobs.size() >= perKey_) return Posted::Full;
      client.jobs.push_back(std::move(job));
      ++queued_;
      if (client.jobs.size() == 1) turns_.push_back(&client);
      growIfNeeded();
    }
    ready_.notify_one();
    return Posted::Queued;
  }

  // False once stop() has begun: a job posted now would be refused.
  bool accepting() const { return !closed_.load(std::memory_order_relaxed); }

  void stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
      closed_ = true;
    }
    ready_.notify_all();
    for (auto& t : threads_) t.join();
    threads_.clear();
  }

  // Jobs waiting for a worker now.
  std::size_t queued() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return queued_;
  }

  // While one lives on a worker's thread, its job does not count against `running`. Nested
  // ones count once; on any other thread it does nothing.
  class StepAside {
   public:
    StepAside() : pool_(current_) {
      if (pool_ && depth_++ == 0) pool_->leave();
    }
    ~StepAside() {
      if (pool_ && --depth_ == 0) pool_->rejoin();
    }
    StepAside(const StepAside&) = delete;
    StepAside& operator=(const StepAside&) = delete;

   private:
    WorkerPool* pool_;
  };

 private:
  struct Client {
    std::string key;
    std::deque<std::function<void()>> jobs;
  };

  bool canRun() const { return !turns_.empty() && running_ < runLimit_; } // under mutex_

  // Under mutex_: a thread more when a job could run and more jobs wait than threads idle (a
  // thread woken for a job still counts as idle until it takes one). NOTE: none once
  // stopping, so that stop() joins a set that no longer grows.
  void growIfNeeded() {
    if (!stopping_ && queued_ > idle_ && canRun() && threads_.size() < maxThreads_) {
      threads_.emplace_back([this] { work(); });
    }
  }

  void work() {
    current_ = this;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      ++idle_;
      ready_.wait(lock, [this] { return canRun() || (stopping_ && turns_.empty()); });
      --idle_;
      if (!canRun()) return; // stopping, nothing left
      Client* client = turns_.front();
      turns_.pop_front();
      std::function<void()> job = std::move(client->jobs.front());
      client->jobs.pop_front();
      --queued_;
      if (client->jobs.empty()) {
        const std::string key = client->key; // not a reference into what is erased
        clients_.erase(key);                 // an idle client costs nothing
      } else {
        turns_.push_back(client); // its next job after one of every other client's
      }
      ++running_;
      lock.unlock();
      job();
      job = nullptr; // what it holds goes before the next job starts
      lock.lock();
      --running_;
      // At a stop the threads waiting for a place must see when the last job is gone.
      if (stopping_) ready_.notify_all();
    }
  }

  void leave() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      --running_;
      growIfNeeded();
    }
    ready_.notify_one();
  }
  void rejoin() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++running_;
  }

  static inline thread_local WorkerPool* current_ = nullptr;
  static inline thread_local int depth_ = 0;

  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::unordered_map<std::string, Client> clients_; // keys with jobs queued
  std::deque<Client*> turns_;                       // each client with jobs once, next first
  std::vector<std::thread> threads_;
  std::size_t maxThreads_ = 1;
  std::size_t idle_ = 0; // threads waiting for a job
  std::size_t runLimit_ = 1;
  std::size_t perKey_ = 1;
  std::size_t running_ = 0;
  std::size_t queued_ = 0;
  bool stopping_ = false;
  std::atomic<bool> closed_{false};
};

} // namespace server
