// Rank arithmetic shared by the stores: order keys, score buckets and the Fenwick tree over them.
#pragma once

#include <cstdint>
#include <map>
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

} // namespace server
