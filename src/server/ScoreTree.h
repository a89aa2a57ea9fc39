// Rank arithmetic shared by the stores and the boards' copies in memory: order keys, score
// buckets and the Fenwick tree over them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "server/RankingStore.h"

namespace server {

// Every stored key is in [-kMaxStoredScore, kMaxStoredScore]; a board uses one half of it.
constexpr int kScoreBuckets = static_cast<int>(kMaxStoredScore) + 1;

// Smaller keys are better on every board, so one index order serves both directions.
inline std::int64_t keyOf(const Board& board, long score) {
  return board.highFirst ? -static_cast<std::int64_t>(score) : score;
}
inline long scoreOf(const Board& board, std::int64_t key) {
  return static_cast<long>(board.highFirst ? -key : key);
}
inline bool isStorableScore(long score) { return score >= 0 && score <= kMaxStoredScore; }

// The 1-based bucket of a key, the best key in bucket 1; 0 for a key outside the board.
inline int bucketOf(const Board& board, std::int64_t key) {
  const std::int64_t lowest = board.highFirst ? -kMaxStoredScore : 0;
  const std::int64_t bucket = key - lowest + 1;
  return bucket >= 1 && bucket <= kScoreBuckets ? static_cast<int>(bucket) : 0;
}

// The tree nodes whose counts add up to the number of players in buckets 1..bucket: at most
// 13 for 8001 buckets, so a rank reads O(log S) rows whatever the number of distinct scores.
inline std::vector<int> prefixNodes(int bucket) {
  std::vector<int> nodes;
  for (int i = bucket; i > 0; i -= i & -i) nodes.push_back(i);
  return nodes;
}

// Adds `delta` players at `bucket` to the node changes in `changes` (node -> delta).
inline void addToTree(std::map<int, std::int64_t>& changes, int bucket, std::int64_t delta) {
  for (int i = bucket; i > 0 && i <= kScoreBuckets; i += i & -i) changes[i] += delta;
}

// The node changes of a player moving from `oldKey` (when `hadScore`) to `newKey`, in node
// order (so that concurrent writers take their row locks in one order), zero changes dropped.
inline std::vector<std::pair<int, std::int64_t>> treeChanges(const Board& board, bool hadScore,
                                                             std::int64_t oldKey,
                                                             std::int64_t newKey) {
  std::map<int, std::int64_t> changes;
  if (hadScore) addToTree(changes, bucketOf(board, oldKey), -1);
  addToTree(changes, bucketOf(board, newKey), 1);
  std::vector<std::pair<int, std::int64_t>> out;
  for (const auto& [node, delta] : changes) {
    if (delta != 0) out.emplace_back(node, delta);
  }
  return out;
}

// The node counts of a whole board from its per-key counts (key -> players), for bulk loads
// and for building the tree of a database written before it existed.
inline std::map<int, std::int64_t> treeOf(const Board& board,
                                          const std::map<std::int64_t, std::int64_t>& counts) {
  std::map<int, std::int64_t> nodes;
  for (const auto& [key, n] : counts) addToTree(nodes, bucketOf(board, key), n);
  return nodes;
}

// The shape of a neighbourhood of `limit` rows, given the rows there are before the player's
// own and after it: about half before, the rest after, more on one side where the other runs
// out.
struct Window {
  std::size_t before = 0;
  std::size_t after = 0;
};
inline Window windowAround(std::size_t limit, std::size_t before, std::size_t after) {
  if (limit == 0) return {};
  const std::size_t others = limit - 1;
  Window w;
  w.before = std::min(before, std::max(others / 2, others - std::min(after, others)));
  w.after = std::min(after, others - w.before);
  return w;
}

// Reads a neighbourhood with keyset reads on both sides of the player's row (no OFFSET, so the
// cost does not depend on how far down the list the player is), reading no more rows than it
// needs: about half before, the rest after, then, when the list ends soon after the player,
// more before instead. `read(beforeSide, n, rows)` appends up to n rows of one side, nearest
// first; false when the store failed.
template <class Row, class Read>
bool readWindow(std::size_t limit, Read&& read, std::vector<Row>& before, std::vector<Row>& after) {
  before.clear();
  after.clear();
  if (limit == 0) return true;
  const std::size_t others = limit - 1;
  const std::size_t half = others / 2;
  if (!read(true, half, before) || !read(false, others - before.size(), after)) return false;
  // A side that gave all it was asked for may go on.
  const Window shape = windowAround(limit, before.size() < half ? before.size() : others, after.size());
  if (shape.before > before.size()) {
    before.clear();
    if (!read(true, shape.before, before)) return false;
  }
  if (before.size() > shape.before) before.erase(before.begin() + static_cast<std::ptrdiff_t>(shape.before), before.end());
  if (after.size() > shape.after) after.erase(after.begin() + static_cast<std::ptrdiff_t>(shape.after), after.end());
  return true;
}

// Ranks of rows read in a board's order from its very top (top lists, exports): a new score's
// rank is its 1-based position, equal scores share the rank of the first of them.
class TopRanks {
 public:
  long next(std::int64_t key) {
    ++position_;
    if (position_ == 1 || key != key_) rank_ = position_;
    key_ = key;
    return rank_;
  }

 private:
  long position_ = 0;
  long rank_ = 0;
  std::int64_t key_ = 0;
};

// Ranks of a window of consecutive rows in a board's order. `better` is the number of players
// before the first row's key (a prefix sum of the tree); `counts` the players of each key from
// the first row's key on (at least up to the last row's key, in key order). The next distinct
// key's rank is the previous one's plus its players. False when the counts miss a key of the
// window (the counts disagree with the scores).
inline bool windowRanks(std::int64_t better, const std::vector<std::int64_t>& keys,
                        const std::vector<std::pair<std::int64_t, std::int64_t>>& counts,
                        std::vector<long>& ranks) {
  ranks.clear();
  long rank = static_cast<long>(better + 1);
  std::size_t next = 0;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i > 0 && keys[i] != keys[i - 1]) {
      while (next < counts.size() && counts[next].first < keys[i - 1]) ++next;
      if (next == counts.size() || counts[next].first != keys[i - 1]) return false;
      rank += static_cast<long>(counts[next].second);
    }
    ranks.push_back(rank);
  }
  return true;
}

} // namespace server
