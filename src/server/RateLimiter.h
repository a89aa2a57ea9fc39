// Token buckets by key (a client address, a user id): how often a costly request may come.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

namespace server {

struct RateLimit {
  double burst = 20;       // requests allowed at once
  double perSecond = 5;    // refill
};

class RateLimiter {
 public:
  using Clock = std::chrono::steady_clock;

  explicit RateLimiter(RateLimit limit, std::size_t maxKeys = 200000)
      : limit_(limit), maxKeys_(maxKeys) {}

  // Takes one token of `key`'s bucket; false when it is empty.
  bool allow(const std::string& key, Clock::time_point now = Clock::now()) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = buckets_.find(key);
    if (it == buckets_.end()) {
      if (buckets_.size() >= maxKeys_) forgetFull(now);
      // NOTE: when every remembered key is still busy the new one is let through unrecorded
      // rather than remembered at the cost of unbounded memory.
      if (buckets_.size() >= maxKeys_) return true;
      it = buckets_.emplace(key, Bucket{limit_.burst, now}).first;
    }
    Bucket& b = it->second;
    const double elapsed = std::chrono::duration<double>(now - b.last).count();
    b.tokens = std::min(limit_.burst, b.tokens + elapsed * limit_.perSecond);
    b.last = now;
    if (b.tokens < 1) return false;
    b.tokens -= 1;
    return true;
  }

  // Returns a token taken by allow() for work that was not done after all (the request was
  // shed, or another limit refused it).
  void giveBack(const std::string& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = buckets_.find(key);
    if (it != buckets_.end()) it->second.tokens = std::min(limit_.burst, it->second.tokens + 1);
  }

 private:
  struct Bucket {
    double tokens;
    Clock::time_point last;
  };

  // Drops the buckets that have refilled completely: they are as good as new ones.
  void forgetFull(Clock::time_point now) {
    for (auto it = buckets_.begin(); it != buckets_.end();) {
      const double elapsed = std::chrono::duration<double>(now - it->second.last).count();
      if (it->second.tokens + elapsed * limit_.perSecond >= limit_.burst) {
        it = buckets_.erase(it);
      } else {
        ++it;
      }
    }
  }

  RateLimit limit_;
  std::size_t maxKeys_;
  std::mutex mutex_;
  std::unordered_map<std::string, Bucket> buckets_;
};

} // namespace server
