// Token buckets by key (a client address, a user id): how often a request may come.
#pragma once

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

namespace server {

struct RateLimit {
  double burst = 20;       // requests allowed at once
  double perSecond = 5;    // refill
};

// Striped by key, so that the limit every request passes is not one lock for all threads.
class RateLimiter {
 public:
  using Clock = std::chrono::steady_clock;

  explicit RateLimiter(RateLimit limit, std::size_t maxKeys = 200000)
      : limit_(limit), maxKeysPerStripe_(std::max<std::size_t>(1, maxKeys / kStripes)) {}

  // Takes one token of `key`'s bucket; false when it is empty.
  bool allow(const std::string& key, Clock::time_point now = Clock::now()) {
    Stripe& stripe = stripeOf(key);
    std::lock_guard<std::mutex> lock(stripe.mutex);
    auto it = stripe.buckets.find(key);
    if (it == stripe.buckets.end()) {
      if (stripe.buckets.size() >= maxKeysPerStripe_) forgetFull(stripe, now);
      // NOTE: when every remembered key is still busy the new one is let through unrecorded
      // rather than remembered at the cost of unbounded memory.
      if (stripe.buckets.size() >= maxKeysPerStripe_) return true;
      it = stripe.buckets.emplace(key, Bucket{limit_.burst, now}).first;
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
    Stripe& stripe = stripeOf(key);
    std::lock_guard<std::mutex> lock(stripe.mutex);
    auto it = stripe.buckets.find(key);
    if (it != stripe.buckets.end()) it->second.tokens = std::min(limit_.burst, it->second.tokens + 1);
  }

  const RateLimit& limit() const { return limit_; }

 private:
  static constexpr std::size_t kStripes = 16;
  struct Bucket {
    double tokens;
    Clock::time_point last;
  };
  struct Stripe {
    std::mutex mutex;
    std::unordered_map<std::string, Bucket> buckets;
  };

  Stripe& stripeOf(const std::string& key) { return stripes_[std::hash<std::string>()(key) % kStripes]; }

  // Drops the buckets that have refilled completely: they are as good as new ones.
  void forgetFull(Stripe& stripe, Clock::time_point now) {
    for (auto it = stripe.buckets.begin(); it != stripe.buckets.end();) {
      const double elapsed = std::chrono::duration<double>(now - it->second.last).count();
      if (it->second.tokens + elapsed * limit_.perSecond >= limit_.burst) {
        it = stripe.buckets.erase(it);
      } else {
        ++it;
      }
    }
  }

  RateLimit limit_;
  std::size_t maxKeysPerStripe_;
  std::array<Stripe, kStripes> stripes_;
};

} // namespace server
