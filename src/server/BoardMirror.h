// A board's rows kept in a server's memory, for neighbourhoods without a database read.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "server/RankingStore.h"
#include "server/ScoreTree.h"

namespace server {

// One player's row on the board as a change makes it: `version` orders the changes of one
// player (the database's change number; a player's changes are serialised by the row lock, so
// a later one has a larger number). Not `present`: the score was removed.
struct MirrorChange {
  std::int64_t version = 0;
  std::int64_t player = 0;
  bool present = true;
  std::int64_t key = 0;
  std::int64_t seq = 0;
  std::string name;
};

// The rows of one board in its order: per score bucket, its rows by arrival (seq), and the
// players of every bucket in a Fenwick tree, so that a row's rank and position are a prefix
// sum away. Not thread-safe: the caller locks.
class BoardMirror {
 public:
  explicit BoardMirror(const Board& board) : board_(board), buckets_(kScoreBuckets + 1), tree_(kScoreBuckets + 1) {}

  const Board& board() const { return board_; }
  std::size_t size() const { return size_; }

  // Applies a change unless the player's row already reflects the same one or a later one
  // (changes may arrive again and out of order between players). False for a key outside
  // the board (nothing changes).
  bool apply(const MirrorChange& c) {
    if (c.present && bucketOf(board_, c.key) == 0) return false;
    State& s = players_[c.player];
    if (s.known && s.version >= c.version) return true;
    if (s.present) take(s.key, s.seq);
    if (c.present) put(c.key, Row{c.seq, c.player, c.name});
    s = State{true, c.present, c.version, c.key, c.seq};
    return true;
  }

  // Rows loaded in bulk (a whole board), before any change; sorted once at the end.
  void load(std::vector<MirrorChange>& rows) {
    for (MirrorChange& c : rows) {
      const int bucket = bucketOf(board_, c.key);
      if (bucket == 0) continue;
      State& s = players_[c.player];
      s = State{true, true, c.version, c.key, c.seq};
      buckets_[bucket].push_back(Row{c.seq, c.player, std::move(c.name)});
      add(bucket, 1);
      ++size_;
    }
    for (auto& rows : buckets_) {
      std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.seq < b.seq; });
    }
  }

  // The player's rank (1 + the players with a better score) and score; false when the player
  // has no row here.
  bool rank(std::int64_t player, long& rank, long& score) const {
    auto it = players_.find(player);
    if (it == players_.end() || !it->second.present) return false;
    rank = static_cast<long>(prefix(bucketOf(board_, it->second.key) - 1)) + 1;
    score = scoreOf(board_, it->second.key);
    return true;
  }

  // Up to `limit` consecutive rows around the player's own (marked mine), shaped as
  // windowAround() shapes them; false when the player has no row here.
  bool around(std::int64_t player, std::size_t limit, std::vector<RankRow>& rows) const {
    rows.clear();
    auto it = players_.find(player);
    if (it == players_.end() || !it->second.present) return false;
    if (limit == 0) return true;
    const int bucket = bucketOf(board_, it->second.key);
    const std::vector<Row>& mine = buckets_[bucket];
    const std::size_t index = static_cast<std::size_t>(
        std::lower_bound(mine.begin(), mine.end(), it->second.seq,
                         [](const Row& r, std::int64_t seq) { return r.seq < seq; }) -
        mine.begin());
    const std::size_t position = static_cast<std::size_t>(prefix(bucket - 1)) + index;
    const Window shape = windowAround(limit, position, size_ - position - 1);
    // Back to the window's first row, then forward through it.
    int b = bucket;
    std::size_t i = index;
    for (std::size_t n = shape.before; n > 0; --n) {
      while (i == 0) i = buckets_[--b].size();
      --i;
    }
    long rank = static_cast<long>(prefix(b - 1)) + 1;
    for (std::size_t n = shape.before + 1 + shape.after; n > 0; --n) {
      while (i == buckets_[b].size()) {
        rank += static_cast<long>(buckets_[b].size());
        ++b;
        i = 0;
      }
      const Row& r = buckets_[b][i++];
      RankRow row;
      row.rank = rank;
      row.score = scoreOf(board_, keyOfBucket(b));
      row.name = r.name;
      row.mine = r.player == player;
      rows.push_back(std::move(row));
    }
    return true;
  }

 private:
  struct Row {
    std::int64_t seq;
    std::int64_t player;
    std::string name;
  };
  struct State {
    bool known = false;
    bool present = false;
    std::int64_t version = 0;
    std::int64_t key = 0;
    std::int64_t seq = 0;
  };

  std::int64_t keyOfBucket(int bucket) const {
    const std::int64_t lowest = board_.highFirst ? -kMaxStoredScore : 0;
    return lowest + bucket - 1;
  }
  void put(std::int64_t key, Row row) {
    const int bucket = bucketOf(board_, key);
    std::vector<Row>& rows = buckets_[bucket];
    auto at = std::lower_bound(rows.begin(), rows.end(), row.seq,
                               [](const Row& r, std::int64_t seq) { return r.seq < seq; });
    rows.insert(at, std::move(row));
    add(bucket, 1);
    ++size_;
  }
  void take(std::int64_t key, std::int64_t seq) {
    const int bucket = bucketOf(board_, key);
    std::vector<Row>& rows = buckets_[bucket];
    auto at = std::lower_bound(rows.begin(), rows.end(), seq,
                               [](const Row& r, std::int64_t s) { return r.seq < s; });
    if (at == rows.end() || at->seq != seq) return;
    rows.erase(at);
    add(bucket, -1);
    --size_;
  }
  void add(int bucket, std::int64_t delta) {
    for (int i = bucket; i <= kScoreBuckets; i += i & -i) tree_[i] += delta;
  }
  std::int64_t prefix(int bucket) const {
    std::int64_t sum = 0;
    for (int i = bucket; i > 0; i -= i & -i) sum += tree_[i]; // prefixNodes(), without a vector
    return sum;
  }

  Board board_;
  std::vector<std::vector<Row>> buckets_; // by bucket, 1-based; bucket 0 stays empty
  std::vector<std::int64_t> tree_;        // Fenwick tree of the buckets' row counts
  std::unordered_map<std::int64_t, State> players_;
  std::size_t size_ = 0;
};

} // namespace server
