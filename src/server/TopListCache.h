// Each board's top list kept in memory, valid while the database's top version stays the same.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "server/RankingStore.h"
#include "server/ScoreTree.h"

namespace server {

// The rows a top list is kept to (the game asks for 100). A write bumps the database's top
// version when the score it writes ends among this many players (with those of equal score),
// when a name may have changed, and when scores leave; every server on the database knows the
// version (from the database's notices and its own writes, or else by one small read per
// request) before it answers a top list from memory.
constexpr std::int64_t kCachedTopRows = 100;

struct CachedTopRow {
  std::int64_t key = 0;
  std::string uuid;
  std::string name;
};

// The first `limit` of `cached` (read from the top of `board`) with their ranks, the row of
// `uuid` marked mine.
inline void rankedTopRows(const Board& board, const std::vector<CachedTopRow>& cached,
                          std::size_t limit, const std::string& uuid, std::vector<RankRow>& rows) {
  rows.clear();
  rows.reserve(std::min(limit, cached.size()));
  TopRanks ranks;
  for (std::size_t i = 0; i < cached.size() && i < limit; ++i) {
    const CachedTopRow& c = cached[i];
    RankRow row;
    row.rank = ranks.next(c.key);
    row.score = scoreOf(board, c.key);
    row.name = c.name;
    row.mine = !uuid.empty() && c.uuid == uuid;
    rows.push_back(std::move(row));
  }
}

class TopListCache {
 public:
  // The first `limit` rows of `board` as cached at `version`, the row of `uuid` marked mine;
  // false when nothing is cached at that version or `limit` is beyond what is kept.
  bool get(const Board& board, std::int64_t version, std::size_t limit, const std::string& uuid,
           std::vector<RankRow>& rows) {
    if (limit > static_cast<std::size_t>(kCachedTopRows)) return false;
    std::shared_ptr<const std::vector<CachedTopRow>> cached;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto it = entries_.find({board.mode, board.highFirst});
      if (it == entries_.end() || it->second.version != version) return false;
      cached = it->second.rows;
    }
    rankedTopRows(board, *cached, limit, uuid, rows);
    return true;
  }

  // WARNING: `version` must have been read before `rows` (an older version than the rows'
  // only costs a read again; a newer one would keep stale rows).
  void put(const Board& board, std::int64_t version, std::vector<CachedTopRow> rows) {
    auto shared = std::make_shared<const std::vector<CachedTopRow>>(std::move(rows));
    std::lock_guard<std::mutex> lock(mutex_);
    entries_[{board.mode, board.highFirst}] = Entry{version, std::move(shared)};
  }

 private:
  struct Entry {
    std::int64_t version = -1;
    std::shared_ptr<const std::vector<CachedTopRow>> rows;
  };
  std::mutex mutex_;
  std::map<std::pair<long, bool>, Entry> entries_;
};

} // namespace server
