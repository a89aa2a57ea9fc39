// Request counts and latency histograms for the operators' Prometheus metrics.
#include "server/Metrics.h"

#include <cstdio>

#include "server/RankingService.h"

namespace server {

// Counts requests in atomic counters and prints them as Prometheus text. record() maps a path to
// one of eight slots and raises that slot's counters; render() walks the same slots. No lock joins
// the two, so a render during a record may show only part of that request.
constexpr std::array<double, 12> RequestMetrics::kBuckets;

std::size_t RequestMetrics::pathIndex(const std::string& path) {
  // NOTE: the path comes from the client; a label per distinct path would let anyone grow the
  // metrics without bound, so unknown paths share one.
  const std::string* known[] = {&kLoginPath, &kRegisterPath, &kTopPath, &kAroundPath, &kScorePath};
  for (std::size_t i = 0; i < 5; ++i) {
    if (path == *known[i]) return i;
  }
  if (path == "/healthz") return 5;
  if (path == "/readyz") return 6;
  return 7;
}

const char* RequestMetrics::pathName(std::size_t index) {
  static const std::string names[kPaths] = {kLoginPath, kRegisterPath, kTopPath, kAroundPath,
                                            kScorePath, "/healthz", "/readyz", "other"};
  return names[index].c_str();
}

void RequestMetrics::record(const std::string& path, int status, double seconds) {
  PerPath& p = paths_[pathIndex(path)];
  // Keeps the index inside the array; a request with a status beyond it still enters the
  // histogram.
  if (status >= 0 && status < 600) ++p.byStatus[static_cast<std::size_t>(status)];
  // Bounds are inclusive, as `le` requires: 0.003 s passes 0.001 and 0.0025 and lands in bucket 2
  // (0.005), and more than 5 s ends at index 12, +Inf.
  std::size_t bucket = 0;
  while (bucket < kBuckets.size() && seconds > kBuckets[bucket]) ++bucket;
  ++p.buckets[bucket];
  // The sum is kept in whole microseconds, so an integer atomic can hold it; render() divides it
  // back into seconds.
  p.micros += static_cast<std::uint64_t>(seconds * 1e6);
  ++p.count;
}

std::string metricLine(const std::string& name, const std::string& labels, double value) {
  char number[64];
  std::snprintf(number, sizeof number, "%.17g", value);
  return name + (labels.empty() ? "" : "{" + labels + "}") + " " + number + "\n";
}

std::string RequestMetrics::render() const {
  std::string out = "# HELP pellora_requests_total Requests answered (or ended), by path and status.\n"
                    "# TYPE pellora_requests_total counter\n";
  for (std::size_t i = 0; i < kPaths; ++i) {
    for (std::size_t status = 0; status < 600; ++status) {
      const std::uint64_t n = paths_[i].byStatus[status];
      // Without this, each render would print 8 x 600 lines, nearly all zero.
      if (n == 0) continue;
      out += metricLine("pellora_requests_total",
                        std::string("path=\"") + pathName(i) + "\",status=\"" + std::to_string(status) + "\"",
                        static_cast<double>(n));
    }
  }
  out += "# HELP pellora_request_duration_seconds Time from a request's headers to its end.\n"
         "# TYPE pellora_request_duration_seconds histogram\n";
  for (std::size_t i = 0; i < kPaths; ++i) {
    const PerPath& p = paths_[i];
    if (p.count == 0) continue;
    const std::string path = std::string("path=\"") + pathName(i) + "\"";
    std::uint64_t cumulative = 0;
    for (std::size_t b = 0; b <= kBuckets.size(); ++b) {
      // Each slot holds only its own requests, but Prometheus buckets include the smaller ones:
      // counts of 2 and 3 print as 2 and 5.
      cumulative += p.buckets[b];
      char le[32];
      if (b < kBuckets.size()) {
        std::snprintf(le, sizeof le, "%g", kBuckets[b]);
      } else {
        std::snprintf(le, sizeof le, "+Inf");
      }
      out += metricLine("pellora_request_duration_seconds_bucket", path + ",le=\"" + le + "\"",
                        static_cast<double>(cumulative));
    }
    out += metricLine("pellora_request_duration_seconds_sum", path, static_cast<double>(p.micros) / 1e6);
    out += metricLine("pellora_request_duration_seconds_count", path, static_cast<double>(p.count));
  }
  return out;
}

} // namespace server
