// Which keys (client addresses) failed a password check recently: their next checks wait in
// the hash queue's second lane.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

namespace server {

class FailureMemory {
 public:
  using Clock = std::chrono::steady_clock;

  // Remembers up to `capacity` keys, the oldest recorded forgotten first; a failure counts for
  // `window`.
  FailureMemory(std::size_t capacity, Clock::duration window)
      : capacity_(std::max<std::size_t>(capacity, 1)), window_(window) {}

  void record(const std::string& key, Clock::time_point now = Clock::now()) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto [it, added] = last_.emplace(key, now);
    if (!added) {
      it->second = now;
      return;
    }
    order_.push_back(key);
    while (order_.size() > capacity_) {
      last_.erase(order_.front());
      order_.pop_front();
    }
  }

  bool recent(const std::string& key, Clock::time_point now = Clock::now()) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = last_.find(key);
    return it != last_.end() && now - it->second < window_;
  }

 private:
  const std::size_t capacity_;
  const Clock::duration window_;
  mutable std::mutex mutex_;
  std::unordered_map<std::string, Clock::time_point> last_;
  std::deque<std::string> order_; // oldest recorded first
};

} // namespace server
