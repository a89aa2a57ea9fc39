// The SQLite ranking store: ranks with ties, top lists, neighbourhoods, best scores, reopening.
#include <algorithm>
#include <random>

#include "ServerFixture.h"

using namespace server;
using servertest::TempDir;

namespace {

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    reopen();
  }
  void reopen() {
    store_.reset();
    std::string error;
    store_ = SqliteRankingStore::open(dir_.path() + "/store.db", error);
    ASSERT_TRUE(store_) << error;
  }
  // Players "p0", "p1", ... named "n0", "n1", ... with the given scores, in this order.
  void import(const Board& board, const std::vector<long>& scores) {
    std::vector<ImportedPlayer> players;
    for (std::size_t i = 0; i < scores.size(); ++i) {
      players.push_back({"p" + std::to_string(i), "n" + std::to_string(i), "hash", scores[i]});
    }
    ASSERT_TRUE(store_->importPlayers(board, players));
  }
  static long expectedRank(const std::vector<long>& scores, long score, bool highFirst) {
    return 1 + std::count_if(scores.begin(), scores.end(),
                             [&](long s) { return highFirst ? s > score : s < score; });
  }

  TempDir dir_;
  std::unique_ptr<SqliteRankingStore> store_;
};

TEST_F(StoreTest, RankIsOnePlusBetterScoresInBothDirections) {
  const std::vector<long> scores = {500, 8000, 500, 0, 7999, 500, 0, 3000};
  for (bool highFirst : {true, false}) {
    // The high-first board is bulk-loaded; the low-first one filled by submissions of the
    // same (then existing) players, so both paths keep the counts that ranks come from.
    Board board{0, highFirst};
    if (highFirst) import(board, scores);
    for (std::size_t i = 0; !highFirst && i < scores.size(); ++i) {
      long kept = 0;
      ASSERT_EQ(store_->submitScore("p" + std::to_string(i), board, scores[i], kept), StoreStatus::Ok);
    }
    for (std::size_t i = 0; i < scores.size(); ++i) {
      long rank = 0, best = 0;
      ASSERT_EQ(store_->rankOf("p" + std::to_string(i), board, rank, best), StoreStatus::Ok);
      EXPECT_EQ(best, scores[i]);
      EXPECT_EQ(rank, expectedRank(scores, scores[i], highFirst)) << "player " << i;
    }
    std::vector<RankRow> rows;
    ASSERT_TRUE(store_->topRows(board, 100, "p5", rows));
    ASSERT_EQ(rows.size(), scores.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(rows[i].rank, expectedRank(scores, rows[i].score, highFirst));
      if (i > 0) {
        EXPECT_TRUE(highFirst ? rows[i].score <= rows[i - 1].score
                              : rows[i].score >= rows[i - 1].score);
      }
      EXPECT_EQ(rows[i].mine, rows[i].name == "n5");
    }
    // Equal scores keep the order in which they were reached.
    if (highFirst) {
      EXPECT_EQ(rows[3].name, "n0");
      EXPECT_EQ(rows[4].name, "n2");
      EXPECT_EQ(rows[5].name, "n5");
    }
  }
  long rank = 0, best = 0;
  EXPECT_EQ(store_->rankOf("nobody", Board{0, true}, rank, best), StoreStatus::NotFound);
  EXPECT_EQ(store_->rankOf("p0", Board{1, true}, rank, best), StoreStatus::NotFound);
}

TEST_F(StoreTest, NeighbourhoodIsAContiguousWindowAroundThePlayer) {
  const Board board{0, true};
  std::mt19937 random(7);
  std::vector<long> scores(250);
  for (long& s : scores) s = static_cast<long>(random() % 60) * 100; // many ties
  import(board, scores);
  // The board's order: best score first, earlier import first among equals.
  std::vector<std::size_t> order(scores.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return scores[a] > scores[b]; });

  for (std::size_t position : {std::size_t(0), std::size_t(10), std::size_t(49), std::size_t(50),
                               std::size_t(125), std::size_t(200), std::size_t(249)}) {
    const std::size_t player = order[position];
    std::vector<RankRow> rows;
    ASSERT_EQ(store_->rowsAround("p" + std::to_string(player), board, 100, rows), StoreStatus::Ok);
    ASSERT_EQ(rows.size(), 100u);
    std::size_t mine = std::count_if(rows.begin(), rows.end(), [](const RankRow& r) { return r.mine; });
    ASSERT_EQ(mine, 1u);
    std::size_t myIndex = std::find_if(rows.begin(), rows.end(), [](const RankRow& r) { return r.mine; }) - rows.begin();
    // 49 rows before the player where there are that many, and the window stays in the list.
    std::size_t start = position - std::min<std::size_t>(position, 49);
    start = std::min(start, scores.size() - 100);
    EXPECT_EQ(myIndex, position - start) << "position " << position;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      std::size_t expected = order[start + i];
      EXPECT_EQ(rows[i].name, "n" + std::to_string(expected));
      EXPECT_EQ(rows[i].score, scores[expected]);
      EXPECT_EQ(rows[i].rank, expectedRank(scores, scores[expected], true));
    }
  }
  std::vector<RankRow> rows;
  EXPECT_EQ(store_->rowsAround("p0", Board{0, false}, 100, rows), StoreStatus::NotFound);
  EXPECT_TRUE(rows.empty());
}

TEST_F(StoreTest, EachPlayerKeepsTheBestScoreAndRanksFollowEveryChange) {
  const Board board{0, true};
  std::vector<long> best(20, -1);
  for (std::size_t i = 0; i < best.size(); ++i) {
    ASSERT_TRUE(store_->saveAccount({"u" + std::to_string(i), "n", "h"}));
  }
  std::mt19937 random(3);
  for (int round = 0; round < 300; ++round) {
    std::size_t player = random() % best.size();
    long score = static_cast<long>(random() % 40) * 10;
    long kept = 0;
    ASSERT_EQ(store_->submitScore("u" + std::to_string(player), board, score, kept), StoreStatus::Ok);
    best[player] = std::max(best[player], score);
    ASSERT_EQ(kept, best[player]);
  }
  std::vector<long> all;
  for (long b : best) if (b >= 0) all.push_back(b);
  for (std::size_t i = 0; i < best.size(); ++i) {
    if (best[i] < 0) continue;
    long rank = 0, kept = 0;
    ASSERT_EQ(store_->rankOf("u" + std::to_string(i), board, rank, kept), StoreStatus::Ok);
    EXPECT_EQ(kept, best[i]);
    EXPECT_EQ(rank, expectedRank(all, best[i], true));
  }
  long kept = 0;
  EXPECT_EQ(store_->submitScore("nobody", board, 10, kept), StoreStatus::NotFound);
}

TEST_F(StoreTest, ReRegistrationReplacesNameAndHashButKeepsScoresAcrossReopen) {
  const Board board{0, true};
  ASSERT_TRUE(store_->saveAccount({"u", "first", "hash1"}));
  long kept = 0;
  ASSERT_EQ(store_->submitScore("u", board, 4200, kept), StoreStatus::Ok);
  ASSERT_TRUE(store_->saveAccount({"u", "second", "hash2"}));
  reopen();
  Account account;
  ASSERT_EQ(store_->findAccount("u", account), StoreStatus::Ok);
  EXPECT_EQ(account.name, "second");
  EXPECT_EQ(account.passwordHash, "hash2");
  long rank = 0;
  ASSERT_EQ(store_->rankOf("u", board, rank, kept), StoreStatus::Ok);
  EXPECT_EQ(kept, 4200);
  // The order of equal scores survives the reopen: a later equal score ranks after.
  ASSERT_TRUE(store_->saveAccount({"v", "third", "hash3"}));
  ASSERT_EQ(store_->submitScore("v", board, 4200, kept), StoreStatus::Ok);
  std::vector<RankRow> rows;
  ASSERT_TRUE(store_->topRows(board, 100, "", rows));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].name, "second");
  EXPECT_EQ(rows[1].rank, 1);
  EXPECT_EQ(store_->findAccount("w", account), StoreStatus::NotFound);
}

TEST_F(StoreTest, ImportIsAllOrNothing) {
  const Board board{0, true};
  ASSERT_TRUE(store_->saveAccount({"p1", "taken", "h"}));
  EXPECT_FALSE(store_->importPlayers(board, {{"p0", "a", "h", 10}, {"p1", "b", "h", 20}}));
  Account account;
  EXPECT_EQ(store_->findAccount("p0", account), StoreStatus::NotFound);
  std::vector<RankRow> rows;
  ASSERT_TRUE(store_->topRows(board, 100, "", rows));
  EXPECT_TRUE(rows.empty());
}

} // namespace
