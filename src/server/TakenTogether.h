// Work handed to threads of its own, which take everything waiting at each turn, so that what
// arrives while a turn runs is served together by the next one (one read or one commit for
// all of it).
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace server {

template <class Item>
class TakenTogether {
 public:
  using Serve = std::function<void(std::vector<Item>& items)>;
  // Up to `most` threads, each started when an item finds none idle, each serving its turns
  // with `serve`.
  TakenTogether(std::size_t most, Serve serve) : most_(std::max<std::size_t>(most, 1)), serve_(std::move(serve)) {}
  TakenTogether(const TakenTogether&) = delete;
  TakenTogether& operator=(const TakenTogether&) = delete;
  // Serves everything still waiting before it returns.
  ~TakenTogether() { stop(); }

  // False once stopping: the item is not taken.
  bool add(Item item) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stopping_) return false;
      if (idle_ == 0 && threads_.size() < most_) threads_.emplace_back([this] { run(); });
      waiting_.push_back(std::move(item));
    }
    wake_.notify_one();
    return true;
  }

  void stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stopping_) return;
      stopping_ = true;
    }
    wake_.notify_all();
    for (auto& thread : threads_) thread.join();
  }

 private:
  void run() {
    std::vector<Item> items;
    for (;;) {
      {
        std::unique_lock<std::mutex> lock(mutex_);
        ++idle_;
        wake_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
        --idle_;
        if (waiting_.empty()) return; // stopping, and everything served
        items.clear();
        items.swap(waiting_);
      }
      serve_(items);
    }
  }

  const std::size_t most_;
  const Serve serve_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<Item> waiting_;
  bool stopping_ = false;
  std::size_t idle_ = 0;
  std::vector<std::thread> threads_; // WARNING: only grows under mutex_, joined once stopping_
};

} // namespace server
