// Request counts and latency histograms for the operators' Prometheus metrics.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

namespace server {

// By path (the game's five, /healthz, /readyz, anything else as "other") and status; lock-free,
// as every request records itself.
class RequestMetrics {
 public:
  static constexpr std::size_t kPaths = 8;
  static constexpr std::array<double, 12> kBuckets = {0.001, 0.0025, 0.005, 0.01, 0.025, 0.05,
                                                      0.1,   0.25,   0.5,   1,    2.5,   5};

  void record(const std::string& path, int status, double seconds);
  // The counters and histograms in Prometheus's text format.
  std::string render() const;

 private:
  static std::size_t pathIndex(const std::string& path);
  static const char* pathName(std::size_t index);

  struct PerPath {
    std::array<std::atomic<std::uint64_t>, 600> byStatus{}; // 0..599
    std::array<std::atomic<std::uint64_t>, kBuckets.size() + 1> buckets{}; // the last: +Inf
    std::atomic<std::uint64_t> micros{0};
    std::atomic<std::uint64_t> count{0};
  };
  std::array<PerPath, kPaths> paths_{};
};

// One Prometheus sample line: `name{labels} value`.
std::string metricLine(const std::string& name, const std::string& labels, double value);

} // namespace server
