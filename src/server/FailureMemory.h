// Which keys (client addresses) failed a password check, or were shed, recently: their next
// checks wait in a later lane of the hash queue.
#pragma once

#include <chrono>
#include <cstddef>
#include <algorithm>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

namespace server {

class FailureMemory {
 public:
  using Clock = std::chrono::steady_clock;

  // Remembers up to `capacity` keys, the oldest recorded forgotten first.
  explicit FailureMemory(std::size_t capacity) : capacity_(std::max<std::size_t>(capacity, 1)) {}

  // `key` counts as failed for `hold` from `now` (or longer, when it counts so already).
  void record(const std::string& key, Clock::duration hold, Clock::time_point now = Clock::now()) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto [it, added] = until_.emplace(key, now + hold);
    if (!added) {
      it->second = std::max(it->second, now + hold);
      return;
    }
    order_.push_back(key);
    while (order_.size() > capacity_) {
      until_.erase(order_.front());
      order_.pop_front();
    }
  }

  bool recent(const std::string& key, Clock::time_point now = Clock::now()) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = until_.find(key);
    return it != until_.end() && now < it->second;
  }

 private:
  const std::size_t capacity_;
  mutable std::mutex mutex_;
  std::unordered_map<std::string, Clock::time_point> until_;
  std::deque<std::string> order_; // oldest recorded first
};

} // namespace server
