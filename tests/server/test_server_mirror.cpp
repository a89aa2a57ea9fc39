// A board kept in memory against a plain sorted list of the same rows: after changes in any
// order, repeated ones and removals, every neighbourhood has the rows, ranks and shape the
// stores give.
#include <algorithm>
#include <map>
#include <random>
#include <tuple>

#include <gtest/gtest.h>

#include "server/BoardMirror.h"

using namespace server;

namespace {

struct Plain {
  std::int64_t key, seq, player;
  std::string name;
};

// The window of `player` as the stores cut it, from all rows in the board's order.
std::vector<RankRow> plainAround(const Board& board, std::vector<Plain> rows, std::int64_t player,
                                 std::size_t limit) {
  std::sort(rows.begin(), rows.end(),
            [](const Plain& a, const Plain& b) { return std::tie(a.key, a.seq) < std::tie(b.key, b.seq); });
  std::vector<RankRow> out;
  const auto me = std::find_if(rows.begin(), rows.end(), [&](const Plain& p) { return p.player == player; });
  if (me == rows.end() || limit == 0) return out;
  const std::size_t position = static_cast<std::size_t>(me - rows.begin());
  const Window shape = windowAround(limit, position, rows.size() - position - 1);
  TopRanks ranks;
  for (std::size_t i = 0; i <= position + shape.after; ++i) {
    const long rank = ranks.next(rows[i].key);
    if (i + shape.before < position) continue;
    RankRow row;
    row.rank = rank;
    row.score = scoreOf(board, rows[i].key);
    row.name = rows[i].name;
    row.mine = rows[i].player == player;
    out.push_back(row);
  }
  return out;
}

void expectSame(const std::vector<RankRow>& got, const std::vector<RankRow>& want, const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].rank, want[i].rank) << what << ", row " << i;
    EXPECT_EQ(got[i].score, want[i].score) << what << ", row " << i;
    EXPECT_EQ(got[i].name, want[i].name) << what << ", row " << i;
    EXPECT_EQ(got[i].mine, want[i].mine) << what << ", row " << i;
  }
}

TEST(BoardMirror, NeighbourhoodsFollowEveryChangeInAnyOrder) {
  std::mt19937 random(11);
  for (bool highFirst : {true, false}) {
    const Board board{0, highFirst};
    BoardMirror mirror(board);
    // A loaded board: few distinct scores (ties), both ends of the board among them.
    std::vector<MirrorChange> loaded;
    std::map<std::int64_t, MirrorChange> truth; // player -> latest change
    std::int64_t version = 0, seq = 0;
    for (std::int64_t p = 1; p <= 300; ++p) {
      const long score = p == 1 ? 0 : p == 2 ? kMaxStoredScore : static_cast<long>(random() % 40) * 200;
      MirrorChange c{++version, p, true, keyOf(board, score), ++seq, "n" + std::to_string(p)};
      truth[p] = c;
      loaded.push_back(c);
    }
    std::shuffle(loaded.begin(), loaded.end(), random);
    mirror.load(loaded);
    std::vector<MirrorChange> log;
    for (int step = 0; step < 1500; ++step) {
      const std::int64_t p = 1 + static_cast<std::int64_t>(random() % 340); // some new players
      MirrorChange c{++version, p, random() % 10 != 0, 0, ++seq, "n" + std::to_string(p)};
      if (random() % 7 == 0 && truth.count(p)) { // a rename: same place, new name
        c = truth[p];
        c.version = version;
        c.name = "r" + std::to_string(step);
      } else {
        c.key = keyOf(board, static_cast<long>(random() % 40) * 200);
      }
      truth[p] = c;
      log.push_back(c);
      // Changes arrive in batches, out of order, some of them again (a later read of the
      // database's log sees the changes of transactions that were still open at the last).
      if (log.size() >= 9 || step == 1499) {
        std::vector<MirrorChange> batch = log;
        for (int again = 0; again < 3 && !log.empty(); ++again) batch.push_back(log[random() % log.size()]);
        std::shuffle(batch.begin(), batch.end(), random);
        for (const MirrorChange& change : batch) ASSERT_TRUE(mirror.apply(change));
        log.clear();
        std::vector<Plain> plain;
        for (const auto& [player, t] : truth) {
          if (t.present) plain.push_back({t.key, t.seq, player, t.name});
        }
        ASSERT_EQ(mirror.size(), plain.size());
        for (std::int64_t who : {std::int64_t{1}, std::int64_t{2}, p, 1 + static_cast<std::int64_t>(random() % 340)}) {
          for (std::size_t limit : {std::size_t{100}, std::size_t{9}, std::size_t{1}}) {
            std::vector<RankRow> rows;
            const bool found = mirror.around(who, limit, rows);
            const bool present = truth.count(who) && truth[who].present;
            ASSERT_EQ(found, present) << "player " << who;
            expectSame(rows, plainAround(board, plain, who, limit),
                       "player " + std::to_string(who) + ", step " + std::to_string(step));
          }
          long rank = 0, score = 0;
          ASSERT_EQ(mirror.rank(who, rank, score), truth.count(who) && truth[who].present);
          if (truth.count(who) && truth[who].present) {
            const auto one = plainAround(board, plain, who, 1);
            EXPECT_EQ(rank, one[0].rank) << "player " << who;
            EXPECT_EQ(score, one[0].score) << "player " << who;
          }
        }
      }
    }
  }
}

TEST(BoardMirror, AKeyOutsideTheBoardIsRefused) {
  BoardMirror mirror(Board{0, true});
  EXPECT_FALSE(mirror.apply({1, 7, true, 1, 1, "x"})); // a low-first key on a high-first board
  EXPECT_EQ(mirror.size(), 0u);
  std::vector<RankRow> rows;
  EXPECT_FALSE(mirror.around(7, 10, rows));
}

} // namespace
