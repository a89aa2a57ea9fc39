// The ranking stores' contract, run against SQLite and PostgreSQL alike: ranks with ties, top
// lists, neighbourhoods, best scores, reopening, several servers on one database.
#include <algorithm>
#include <atomic>
#include <fstream>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include <csignal>
#include <sqlite3.h>
#include <sys/types.h>

#include "PgSupport.h"
#include "ServerFixture.h"
#include "server/Passwords.h"
#include "server/PostgresRankingStore.h"
#include "server/RankingService.h"
#include "server/ScoreTree.h"

using namespace server;
using testsupport::TempDir;

namespace {

// SQLite from the file alone (as a one-off command reads it), SQLite with its copies of the
// boards in memory (as a server answers), PostgreSQL as a one-off command reads it, and
// PostgreSQL as a server answers (its boards loaded, the top version followed).
enum class Kind { Sqlite, SqliteCopies, Postgres, PostgresFollowing };

std::string kindName(const ::testing::TestParamInfo<Kind>& info) {
  switch (info.param) {
    case Kind::Sqlite: return "Sqlite";
    case Kind::SqliteCopies: return "SqliteCopies";
    case Kind::Postgres: return "Postgres";
    case Kind::PostgresFollowing: return "PostgresFollowing";
  }
  return "";
}

// Polls `ok` for up to 5 s (every 5 ms).
bool within5s(const std::function<bool()>& ok) {
  for (int i = 0; i < 1000; ++i) {
    if (ok()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return ok();
}

// Waits (up to 10 s) until the store's copies of the boards are as new as its file.
bool copiesBecomeCurrent(SqliteRankingStore& store) {
  for (int i = 0; i < 1000 && !store.copiesCurrent(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return store.copiesCurrent();
}

class StoreTest : public ::testing::TestWithParam<Kind> {
 protected:
  void SetUp() override {
    if (postgres()) {
      schema_ = std::make_unique<servertest::PgSchema>();
      ASSERT_TRUE(schema_->ok()) << "no test PostgreSQL";
    }
    reopen();
  }
  // Another server's store on the same database.
  std::unique_ptr<RankingStore> openStore() {
    std::string error;
    std::unique_ptr<RankingStore> store;
    if (postgres()) {
      auto pg = PostgresRankingStore::open(schema_->uri(), error, 3);
      if (pg && GetParam() == Kind::PostgresFollowing) {
        pg->loadBoardsSoon();
        EXPECT_TRUE(within5s([&] { return pg->followsTopVersion(); }));
      }
      store = std::move(pg);
    } else {
      auto sqlite = SqliteRankingStore::open(dir_ / "store.db", error, 2);
      if (sqlite && GetParam() == Kind::SqliteCopies) {
        sqlite->loadBoardsSoon();
        EXPECT_TRUE(copiesBecomeCurrent(*sqlite));
      }
      store = std::move(sqlite);
    }
    EXPECT_TRUE(store) << error;
    return store;
  }
  bool postgres() const { return GetParam() == Kind::Postgres || GetParam() == Kind::PostgresFollowing; }
  // Another server's change shows in this one's top list at once, or (following the top
  // version) once the database's notice has arrived.
  bool seesOthersChange(const std::function<bool()>& shown) {
    return GetParam() == Kind::PostgresFollowing ? within5s(shown) : shown();
  }
  void reopen() {
    store_.reset();
    store_ = openStore();
    ASSERT_TRUE(store_);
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
  std::unique_ptr<servertest::PgSchema> schema_;
  std::unique_ptr<RankingStore> store_;
};

TEST_P(StoreTest, RankIsOnePlusBetterScoresInBothDirections) {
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

TEST_P(StoreTest, NeighbourhoodIsAContiguousWindowAroundThePlayer) {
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

TEST_P(StoreTest, EachPlayerKeepsTheBestScoreAndRanksFollowEveryChange) {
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

TEST_P(StoreTest, ReRegistrationReplacesNameAndHashButKeepsScoresAcrossReopen) {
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
  // A neighbourhood shows the new name too, on every board the player holds a score on.
  const Board reverse{0, false};
  ASSERT_EQ(store_->submitScore("u", reverse, 10, kept), StoreStatus::Ok);
  ASSERT_EQ(store_->submitScore("v", reverse, 20, kept), StoreStatus::Ok);
  ASSERT_TRUE(store_->saveAccount({"u", "fourth", "hash4"}));
  for (const Board& b : {board, reverse}) {
    ASSERT_EQ(store_->rowsAround("v", b, 10, rows), StoreStatus::Ok);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].name + " " + rows[1].name, "fourth third") << b.highFirst;
  }
  EXPECT_EQ(store_->findAccount("w", account), StoreStatus::NotFound);
}

// A submission or a neighbourhood for a password the caller checked against a stored hash:
// written or read while the account holds that hash; once it holds another (registered again),
// nothing is written or read.
TEST_P(StoreTest, WhatIsCheckedAgainstASeenHashIsRefusedOnceTheAccountHasAnother) {
  const Board board{0, true};
  ASSERT_TRUE(store_->saveAccount({"u", "n", "hash1"}));
  long best = 0, rank = 0;
  bool stale = true;
  ASSERT_EQ(store_->submitScoreAs("u", "hash1", board, 300, best, Proof::Unverified, stale), StoreStatus::Ok);
  EXPECT_FALSE(stale);
  EXPECT_EQ(best, 300);
  ASSERT_TRUE(store_->saveAccount({"u", "n", "hash2"}));
  for (long score : {500L, 100L}) { // a better score and one that would only be read
    ASSERT_EQ(store_->submitScoreAs("u", "hash1", board, score, best, Proof::Unverified, stale), StoreStatus::Ok);
    EXPECT_TRUE(stale) << score;
  }
  ASSERT_EQ(store_->rankOf("u", board, rank, best), StoreStatus::Ok);
  EXPECT_EQ(best, 300);
  ASSERT_EQ(store_->submitScoreAs("u", "hash2", board, 500, best, Proof::Unverified, stale), StoreStatus::Ok);
  EXPECT_FALSE(stale);
  EXPECT_EQ(best, 500);
  EXPECT_EQ(store_->submitScoreAs("nobody", "hash1", board, 500, best, Proof::Unverified, stale),
            StoreStatus::NotFound);
  // A neighbourhood likewise: the rows while the account holds the hash, nothing once not.
  std::vector<RankRow> rows;
  ASSERT_EQ(store_->rowsAroundAs("u", "hash2", board, 10, rows, stale), StoreStatus::Ok);
  EXPECT_FALSE(stale);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].score, 500);
  ASSERT_EQ(store_->rowsAroundAs("u", "hash1", board, 10, rows, stale), StoreStatus::Ok);
  EXPECT_TRUE(stale);
  EXPECT_TRUE(rows.empty());
  EXPECT_EQ(store_->rowsAroundAs("nobody", "hash1", board, 10, rows, stale), StoreStatus::NotFound);
  EXPECT_EQ(store_->rowsAroundAs("u", "hash2", Board{3, true}, 10, rows, stale), StoreStatus::NotFound);
}

TEST_P(StoreTest, ImportIsAllOrNothing) {
  const Board board{0, true};
  ASSERT_TRUE(store_->saveAccount({"p1", "taken", "h"}));
  EXPECT_FALSE(store_->importPlayers(board, {{"p0", "a", "h", 10}, {"p1", "b", "h", 20}}));
  Account account;
  EXPECT_EQ(store_->findAccount("p0", account), StoreStatus::NotFound);
  std::vector<RankRow> rows;
  ASSERT_TRUE(store_->topRows(board, 100, "", rows));
  EXPECT_TRUE(rows.empty());
}


TEST_P(StoreTest, RanksAreRightForEveryPossibleScoreAndRefuseOthers) {
  // Every bucket edge of the rank tree: 0, 8000, powers of two and their neighbours, and
  // random totals, on both board directions.
  std::vector<long> scores = {0, 8000, 1, 7999, 4095, 4096, 4097, 8000, 0, 2048, 6144, 4000};
  std::mt19937 random(11);
  for (int i = 0; i < 150; ++i) scores.push_back(static_cast<long>(random() % 8001));
  for (bool highFirst : {true, false}) {
    const Board board{3, highFirst};
    if (highFirst) import(board, scores);
    for (std::size_t i = 0; !highFirst && i < scores.size(); ++i) {
      long kept = 0;
      ASSERT_EQ(store_->submitScore("p" + std::to_string(i), board, scores[i], kept), StoreStatus::Ok);
    }
    for (std::size_t i = 0; i < scores.size(); ++i) {
      long rank = 0, best = 0;
      ASSERT_EQ(store_->rankOf("p" + std::to_string(i), board, rank, best), StoreStatus::Ok);
      ASSERT_EQ(rank, expectedRank(scores, scores[i], highFirst)) << scores[i] << " " << highFirst;
    }
  }
  long kept = 0;
  EXPECT_EQ(store_->submitScore("p0", Board{0, true}, 8001, kept), StoreStatus::Failed);
  EXPECT_EQ(store_->submitScore("p0", Board{0, true}, -1, kept), StoreStatus::Failed);
  EXPECT_FALSE(store_->importPlayers(Board{0, true}, {{"q", "q", "h", 9000}}));
  Account account;
  EXPECT_EQ(store_->findAccount("q", account), StoreStatus::NotFound);
}

// Two servers on one database, each with its own store, taking submissions at once: both
// answer every list alike, ties keep one order everywhere, and no submission is lost.
TEST_P(StoreTest, TwoServersOnOneDatabaseGiveTheSameAnswers) {
  std::unique_ptr<RankingStore> other = openStore();
  ASSERT_TRUE(other);
  RankingStore* servers[] = {store_.get(), other.get()};
  const Board board{0, true};
  constexpr int kPlayers = 40;
  for (int i = 0; i < kPlayers; ++i) {
    ASSERT_TRUE(servers[i % 2]->saveAccount({"u" + std::to_string(i), "n" + std::to_string(i), "h"}));
  }
  constexpr int kThreads = 6;
  constexpr int kRounds = 60;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::mt19937 random(100 + t);
      for (int r = 0; r < kRounds; ++r) {
        // Few distinct scores, so that ties are many and their order matters.
        const int player = static_cast<int>(random() % kPlayers);
        const long score = static_cast<long>(random() % 12) * 500;
        long kept = 0;
        if (servers[(t + r) % 2]->submitScore("u" + std::to_string(player), board, score, kept) !=
            StoreStatus::Ok || kept < score) {
          ++failures;
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  ASSERT_EQ(failures, 0);

  // The same seeds again give every player's best.
  std::vector<long> best(kPlayers, -1);
  for (int t = 0; t < kThreads; ++t) {
    std::mt19937 random(100 + t);
    for (int r = 0; r < kRounds; ++r) {
      const int player = static_cast<int>(random() % kPlayers);
      best[player] = std::max(best[player], static_cast<long>(random() % 12) * 500);
    }
  }
  std::vector<long> all;
  for (long b : best) if (b >= 0) all.push_back(b);

  std::vector<RankRow> top[2];
  for (int s = 0; s < 2; ++s) ASSERT_TRUE(servers[s]->topRows(board, 100, "", top[s]));
  ASSERT_EQ(top[0].size(), all.size());
  std::set<std::string> names;
  for (std::size_t i = 0; i < top[0].size(); ++i) {
    EXPECT_EQ(top[0][i].name, top[1][i].name) << "row " << i;
    EXPECT_EQ(top[0][i].rank, top[1][i].rank);
    EXPECT_EQ(top[0][i].rank, expectedRank(all, top[0][i].score, true));
    names.insert(top[0][i].name);
  }
  EXPECT_EQ(names.size(), all.size()); // no player twice
  for (int i = 0; i < kPlayers; ++i) {
    if (best[i] < 0) continue;
    const std::string uuid = "u" + std::to_string(i);
    std::vector<RankRow> around[2];
    long rank[2] = {}, kept[2] = {};
    for (int s = 0; s < 2; ++s) {
      ASSERT_EQ(servers[s]->rowsAround(uuid, board, 9, around[s]), StoreStatus::Ok);
      ASSERT_EQ(servers[s]->rankOf(uuid, board, rank[s], kept[s]), StoreStatus::Ok);
    }
    EXPECT_EQ(kept[0], best[i]);
    EXPECT_EQ(kept[1], best[i]);
    EXPECT_EQ(rank[0], rank[1]);
    EXPECT_EQ(rank[0], expectedRank(all, best[i], true));
    ASSERT_EQ(around[0].size(), around[1].size());
    // The neighbourhood is the top list's slice around the player, no row missing or twice.
    const auto mine = std::find_if(top[0].begin(), top[0].end(),
                                   [&](const RankRow& r) { return r.name == "n" + std::to_string(i); });
    ASSERT_NE(mine, top[0].end());
    const std::size_t position = static_cast<std::size_t>(mine - top[0].begin());
    const std::size_t start = std::min(position - std::min<std::size_t>(position, 4),
                                       top[0].size() - std::min<std::size_t>(top[0].size(), 9));
    for (std::size_t r = 0; r < around[0].size(); ++r) {
      EXPECT_EQ(around[0][r].name, top[0][start + r].name) << uuid << " row " << r;
    }
    for (std::size_t r = 0; r < around[0].size(); ++r) {
      EXPECT_EQ(around[0][r].name, around[1][r].name);
      EXPECT_EQ(around[0][r].rank, around[1][r].rank);
      EXPECT_EQ(around[0][r].mine, around[1][r].mine);
    }
  }
  // A new equal score from either server ranks after every earlier one.
  ASSERT_TRUE(other->saveAccount({"late", "late", "h"}));
  long kept = 0;
  ASSERT_EQ(other->submitScore("late", board, top[0][0].score, kept), StoreStatus::Ok);
  std::vector<RankRow> rows;
  const auto mine = [](const RankRow& r) { return r.mine; };
  ASSERT_TRUE(seesOthersChange([&] {
    return store_->topRows(board, 100, "late", rows) && std::any_of(rows.begin(), rows.end(), mine);
  }));
  const auto late = std::find_if(rows.begin(), rows.end(), mine);
  ASSERT_NE(late, rows.end());
  EXPECT_EQ(late->rank, 1);
  EXPECT_TRUE(late + 1 == rows.end() || (late + 1)->score < late->score);
}

// Each server keeps its top lists and (on PostgreSQL) its boards in memory: whatever another
// server on the database changes shows in this one's next top list and neighbourhood, and a
// change below the list leaves it right.
TEST_P(StoreTest, ListsKeptInMemoryFollowWhatAnotherServerChanges) {
  const Board board{0, true};
  std::vector<long> scores;
  for (int i = 0; i < 130; ++i) scores.push_back((i * 37) % 400); // ties, and a tail below 100
  import(board, scores);
  std::unique_ptr<RankingStore> other = openStore();
  ASSERT_TRUE(other);
  // The list as the export reads it, which keeps nothing in memory: the first difference.
  auto topDiffers = [&](const std::string& me) -> std::string {
    std::vector<RankRow> want;
    std::vector<std::string> uuids;
    if (!store_->exportBoard(board, [&](const RankRow& row, const std::string& uuid) {
          want.push_back(row);
          uuids.push_back(uuid);
          return want.size() < 100;
        }) && want.size() != 100) {
      return "no export";
    }
    for (std::size_t limit : {std::size_t{100}, std::size_t{7}}) {
      std::vector<RankRow> rows;
      if (!store_->topRows(board, limit, me, rows)) return "no top list";
      if (rows.size() != std::min(limit, want.size())) return "rows: " + std::to_string(rows.size());
      for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].name != want[i].name || rows[i].rank != want[i].rank || rows[i].score != want[i].score ||
            rows[i].mine != (!me.empty() && uuids[i] == me)) {
          return "limit " + std::to_string(limit) + ", row " + std::to_string(i) + ": " + rows[i].name + " " +
                 std::to_string(rows[i].rank) + " " + std::to_string(rows[i].score) + (rows[i].mine ? " mine" : "") +
                 ", exported " + want[i].name + " " + std::to_string(want[i].rank) + " " +
                 std::to_string(want[i].score);
        }
      }
    }
    return "";
  };
  auto expectTopAsExported = [&](const std::string& step, const std::string& me) {
    std::string difference;
    seesOthersChange([&] { return (difference = topDiffers(me)).empty(); });
    EXPECT_EQ(difference, "") << step;
  };
  // Neighbourhoods likewise, on the store that did not make the change: its copy of the board
  // follows every kind of change the other makes.
  auto expectAroundAsExported = [&](const std::string& step, const std::string& me) {
    std::vector<RankRow> all;
    std::vector<std::string> uuids;
    ASSERT_TRUE(other->exportBoard(board, [&](const RankRow& row, const std::string& uuid) {
      all.push_back(row);
      uuids.push_back(uuid);
      return true;
    }));
    for (const std::string& who : {me, std::string("p0"), std::string("p7"), std::string("p129")}) {
      const auto at = std::find(uuids.begin(), uuids.end(), who);
      for (std::size_t limit : {std::size_t{100}, std::size_t{9}}) {
        std::vector<RankRow> rows;
        const StoreStatus status = store_->rowsAround(who, board, limit, rows);
        if (at == uuids.end()) {
          EXPECT_EQ(status, StoreStatus::NotFound) << step << ", " << who;
          continue;
        }
        ASSERT_EQ(status, StoreStatus::Ok) << step << ", " << who;
        const std::size_t position = static_cast<std::size_t>(at - uuids.begin());
        const Window shape = windowAround(limit, position, all.size() - position - 1);
        ASSERT_EQ(rows.size(), shape.before + 1 + shape.after) << step << ", " << who;
        for (std::size_t i = 0; i < rows.size(); ++i) {
          const std::size_t want = position - shape.before + i;
          EXPECT_EQ(rows[i].name, all[want].name) << step << ", " << who << ", row " << i;
          EXPECT_EQ(rows[i].rank, all[want].rank) << step << ", " << who << ", row " << i;
          EXPECT_EQ(rows[i].score, all[want].score) << step << ", " << who << ", row " << i;
          EXPECT_EQ(rows[i].mine, want == position) << step << ", " << who << ", row " << i;
        }
      }
    }
  };
  expectTopAsExported("at first", "");
  expectAroundAsExported("at first", "p3");
  long kept = 0;
  const struct {
    const char* step;
    std::function<bool()> change;
    const char* me;
  } changes[] = {
      {"a new player's score enters the list",
       [&] { return other->saveAccount({"x1", "x1", "h"}) &&
                    other->submitScore("x1", board, 399, kept) == StoreStatus::Ok; }, "x1"},
      {"a score below the list",
       [&] { return other->saveAccount({"x2", "x2", "h"}) &&
                    other->submitScore("x2", board, 1, kept) == StoreStatus::Ok; }, "x2"},
      {"a player below the list climbs into it",
       [&] { return other->submitScore("p0", board, 398, kept) == StoreStatus::Ok; }, "p0"},
      {"a score equal to the last row's",
       [&] {
         std::vector<RankRow> rows;
         return other->topRows(board, 100, "", rows) && rows.size() == 100 &&
                other->saveAccount({"x3", "x3", "h"}) &&
                other->submitScore("x3", board, rows.back().score, kept) == StoreStatus::Ok;
       }, "x3"},
      {"a player in the list registers again with a new name",
       [&] { return other->saveAccount({"x1", "renamed", "h2"}); }, "x1"},
      {"a score in the list is removed",
       [&] { return other->removeScore("p0", board) == StoreStatus::Ok; }, ""},
      {"a player in the list is removed",
       [&] { return other->removePlayer("x1") == StoreStatus::Ok; }, ""},
      {"players are imported at the top",
       [&] { return other->importPlayers(board, {{"x4", "x4", "h", 400}, {"x5", "x5", "h", 2}}); }, "x4"},
  };
  for (const auto& c : changes) {
    ASSERT_TRUE(c.change()) << c.step;
    expectTopAsExported(c.step, c.me);
    expectAroundAsExported(c.step, *c.me ? c.me : "x2");
  }
}

// An operator takes a cheater off the boards: every rank, list and count follows, and the
// export shows the board as the lists do.
TEST_P(StoreTest, RemovedPlayersAndScoresLeaveRanksRight) {
  const Board high{0, true}, low{0, false};
  const std::vector<long> scores = {8000, 5000, 5000, 4096, 100, 5000};
  import(high, scores);
  long kept = 0;
  for (std::size_t i = 0; i < scores.size(); ++i) {
    ASSERT_EQ(store_->submitScore("p" + std::to_string(i), low, scores[i], kept), StoreStatus::Ok);
  }
  ASSERT_EQ(store_->removePlayer("p0"), StoreStatus::Ok); // the cheater with 8000
  ASSERT_EQ(store_->removeScore("p2", high), StoreStatus::Ok);
  EXPECT_EQ(store_->removePlayer("p0"), StoreStatus::NotFound);
  EXPECT_EQ(store_->removeScore("p2", high), StoreStatus::NotFound);
  EXPECT_EQ(store_->removeScore("nobody", high), StoreStatus::NotFound);
  Account account;
  EXPECT_EQ(store_->findAccount("p0", account), StoreStatus::NotFound);
  EXPECT_EQ(store_->findAccount("p2", account), StoreStatus::Ok);

  const std::vector<long> highLeft = {5000, 4096, 100, 5000};     // p1, p3, p4, p5
  const std::vector<long> lowLeft = {5000, 5000, 4096, 100, 5000}; // p1..p5
  long rank = 0;
  for (int i : {1, 3, 4, 5}) {
    ASSERT_EQ(store_->rankOf("p" + std::to_string(i), high, rank, kept), StoreStatus::Ok);
    EXPECT_EQ(rank, expectedRank(highLeft, scores[i], true)) << i;
  }
  for (int i : {1, 2, 3, 4, 5}) {
    ASSERT_EQ(store_->rankOf("p" + std::to_string(i), low, rank, kept), StoreStatus::Ok);
    EXPECT_EQ(rank, expectedRank(lowLeft, scores[i], false)) << i;
  }
  EXPECT_EQ(store_->rankOf("p2", high, rank, kept), StoreStatus::NotFound);
  std::vector<RankRow> around;
  ASSERT_EQ(store_->rowsAround("p4", high, 100, around), StoreStatus::Ok);
  std::vector<std::string> rows, exported;
  for (const RankRow& r : around) rows.push_back(std::to_string(r.rank) + ":" + r.name + ":" + std::to_string(r.score));
  EXPECT_EQ(rows, (std::vector<std::string>{"1:n1:5000", "1:n5:5000", "3:n3:4096", "4:n4:100"}));
  ASSERT_TRUE(store_->exportBoard(high, [&](const RankRow& r, const std::string& uuid) {
    exported.push_back(std::to_string(r.rank) + ":" + r.name + ":" + std::to_string(r.score));
    EXPECT_EQ("p" + r.name.substr(1), uuid);
    return true;
  }));
  EXPECT_EQ(exported, rows);
  // The player keeps playing after losing a score: a new one counts again.
  ASSERT_EQ(store_->submitScore("p2", high, 4500, kept), StoreStatus::Ok);
  ASSERT_EQ(store_->rankOf("p2", high, rank, kept), StoreStatus::Ok);
  EXPECT_EQ(rank, 3);
  int seen = 0;
  EXPECT_FALSE(store_->exportBoard(high, [&](const RankRow&, const std::string&) { return ++seen < 2; }));
  EXPECT_EQ(seen, 2);
}

// A best keeps the proof it came with: a better score brings its own (none included), an equal
// one with a proof verifies an unverified best in its place among equals, nothing downgrades one.
TEST_P(StoreTest, ABestKeepsItsProofAndTheExportShowsIt) {
  const Board board{0, true};
  for (const char* uuid : {"a", "b", "c"}) ASSERT_TRUE(store_->saveAccount({uuid, uuid, "h"}));
  auto proofs = [&] {
    std::vector<std::string> out;
    EXPECT_TRUE(store_->exportBoard(board, [&](const RankRow& row, const std::string& uuid) {
      const char* proof = row.proof == Proof::Suspect ? "S" : row.proof == Proof::Verified ? "V" : "U";
      out.push_back(uuid + std::to_string(row.score) + proof);
      return true;
    }));
    return out;
  };
  long best = 0;
  ASSERT_EQ(store_->submitScore("a", board, 500, best), StoreStatus::Ok);
  ASSERT_EQ(store_->submitScore("b", board, 500, best, Proof::Verified), StoreStatus::Ok);
  ASSERT_EQ(store_->submitScore("c", board, 500, best), StoreStatus::Ok);
  EXPECT_EQ(proofs(), (std::vector<std::string>{"a500U", "b500V", "c500U"}));
  const struct {
    const char* uuid;
    long score;
    Proof proof;
    const char* after; // c's row afterwards
  } steps[] = {
      {"c", 500, Proof::Verified, "c500V"},  // equal with a proof: verified, still last
      {"c", 500, Proof::Unverified, "c500V"}, // equal without: no downgrade
      {"c", 400, Proof::Suspect, "c500V"},    // worse: nothing changes
      {"c", 500, Proof::Suspect, "c500V"},    // equal, but the best is verified already
  };
  for (const auto& step : steps) {
    ASSERT_EQ(store_->submitScore(step.uuid, board, step.score, best, step.proof), StoreStatus::Ok);
    EXPECT_EQ(best, 500);
    EXPECT_EQ(proofs(), (std::vector<std::string>{"a500U", "b500V", step.after})) << step.after;
  }
  ASSERT_EQ(store_->submitScore("a", board, 600, best, Proof::Suspect), StoreStatus::Ok);
  EXPECT_EQ(proofs(), (std::vector<std::string>{"a600S", "b500V", "c500V"}));
  ASSERT_EQ(store_->submitScore("b", board, 700, best), StoreStatus::Ok);
  reopen();
  EXPECT_EQ(proofs(), (std::vector<std::string>{"b700U", "a600S", "c500V"}));
  long rank = 0;
  ASSERT_EQ(store_->rankOf("c", board, rank, best), StoreStatus::Ok);
  EXPECT_EQ(rank, 3);
}

INSTANTIATE_TEST_SUITE_P(Stores, StoreTest,
                         ::testing::Values(Kind::Sqlite, Kind::SqliteCopies, Kind::Postgres,
                                           Kind::PostgresFollowing),
                         kindName);

// PostgreSQL ranks from its copy of the board in memory (BoardMirror's buckets), SQLite from
// its tree in SQL: both stores on a board with a player at every score, twice at some, the
// first and the last bucket included, on both directions. A fault in either's bucket index or
// walk shows here.
TEST(RankStatements, PostgresRanksAsTheSqliteStoreOnEveryBucket) {
  TempDir dir;
  servertest::PgSchema schema;
  ASSERT_TRUE(schema.ok()) << "no test PostgreSQL";
  std::string error;
  auto sqlite = SqliteRankingStore::open(dir.path() + "store.db", error, 2);
  ASSERT_TRUE(sqlite) << error;
  auto postgres = PostgresRankingStore::open(schema.uri(), error, 2);
  ASSERT_TRUE(postgres) << error;
  std::mt19937 random(13);
  for (bool highFirst : {true, false}) {
    const Board board{7, highFirst};
    std::vector<ImportedPlayer> players;
    std::vector<long> all;
    const std::string side = highFirst ? "h" : "l";
    for (long score = 0; score <= kMaxStoredScore; ++score) {
      players.push_back({side + std::to_string(score), "n", "hash", score});
      all.push_back(score);
      if (random() % 3 == 0) {
        players.push_back({side + "twin" + std::to_string(score), "n", "hash", score});
        all.push_back(score);
      }
    }
    std::shuffle(players.begin(), players.end(), random);
    ASSERT_TRUE(sqlite->importPlayers(board, players));
    ASSERT_TRUE(postgres->importPlayers(board, players));
    std::sort(all.begin(), all.end());
    for (long score = 0; score <= kMaxStoredScore; ++score) {
      const std::string uuid = side + std::to_string(score);
      long fromSqlite = 0, fromPostgres = 0, best = 0;
      ASSERT_EQ(sqlite->rankOf(uuid, board, fromSqlite, best), StoreStatus::Ok);
      ASSERT_EQ(postgres->rankOf(uuid, board, fromPostgres, best), StoreStatus::Ok);
      ASSERT_EQ(best, score);
      const long better = highFirst ? static_cast<long>(all.end() - std::upper_bound(all.begin(), all.end(), score))
                                    : static_cast<long>(std::lower_bound(all.begin(), all.end(), score) - all.begin());
      ASSERT_EQ(fromSqlite, better + 1) << "score " << score << " highFirst " << highFirst;
      ASSERT_EQ(fromPostgres, fromSqlite) << "score " << score << " highFirst " << highFirst;
      // The neighbourhood, from the board's copy in memory, ranks alike: alone, the player's
      // row (on powers of two and their neighbours, the ends and every 16th bucket).
      const int bucket = bucketOf(board, keyOf(board, score));
      const bool edge = bucket == 1 || bucket == kScoreBuckets || bucket % 16 == 0 ||
                        (bucket & (bucket - 1)) == 0 || ((bucket + 1) & bucket) == 0;
      if (!edge) continue;
      std::vector<RankRow> alone;
      ASSERT_EQ(postgres->rowsAround(uuid, board, 1, alone), StoreStatus::Ok);
      ASSERT_EQ(alone.size(), 1u);
      ASSERT_EQ(alone[0].rank, fromSqlite) << "score " << score << " highFirst " << highFirst;
    }
  }
}

// Submissions that arrive while a transaction is being written share the next one: with the
// file's write lock held elsewhere (another process), the first submission waits inside its
// transaction and the other 15 queue; they are then written as one transaction (one sync),
// and each is answered with its own result.
TEST(SqliteStoreFile, SubmissionsArrivingTogetherShareOneCommit) {
  TempDir dir;
  const std::string path = dir.path() + "store.db";
  std::string error;
  auto store = SqliteRankingStore::open(path, error, 2);
  ASSERT_TRUE(store) << error;
  const Board board{0, true};
  std::vector<ImportedPlayer> players;
  for (int i = 0; i < 16; ++i) players.push_back({"p" + std::to_string(i), "n", "h", 100});
  ASSERT_TRUE(store->importPlayers(board, players));
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  const std::uint64_t before = store->writeTransactions();
  std::vector<std::thread> submitters;
  std::vector<long> kept(16, -1);
  std::vector<StoreStatus> statuses(16, StoreStatus::Failed);
  for (int i = 0; i < 16; ++i) {
    submitters.emplace_back([&, i] {
      // Every other one does not beat the stored best: answered with the best as it stands.
      statuses[i] = store->submitScore("p" + std::to_string(i), board, i % 2 ? 50 : 200 + i, kept[i]);
    });
  }
  for (int i = 0; i < 3000 && store->waitingSubmissions() < 15; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10)); // a guard, not a measurement
  }
  EXPECT_EQ(store->waitingSubmissions(), 15u);
  ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  for (auto& t : submitters) t.join();
  sqlite3_close(other);
  EXPECT_EQ(store->writeTransactions() - before, 2u);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(statuses[i], StoreStatus::Ok);
    EXPECT_EQ(kept[i], i % 2 ? 100 : 200 + i) << i;
    long rank = 0, best = 0;
    ASSERT_EQ(store->rankOf("p" + std::to_string(i), board, rank, best), StoreStatus::Ok);
    EXPECT_EQ(best, kept[i]);
    EXPECT_EQ(rank, i % 2 ? 9 : 1 + (14 - i) / 2) << i; // eight better ones above every 100
  }
}

// SQLite files of the first layout (no rank tree, tie sequence kept in the process) open with
// their ranks, ties and order of equal scores as before.
// A server's copies of the boards against the file itself (a store that reads only the file):
// every kind of write of the server's own, also while the copies load, keeps them current and
// answering alike; after another process writes, the server answers from the file until its
// thread has loaded the copies again.
TEST(SqliteBoardCopy, FollowsItsOwnWritesAndCatchesUpWithAnotherProcesses) {
  TempDir dir;
  const std::string path = dir.path() + "store.db";
  std::string error;
  auto server = SqliteRankingStore::open(path, error, 2);
  auto file = SqliteRankingStore::open(path, error, 2);
  ASSERT_TRUE(server && file) << error;
  const Board boards[] = {{0, true}, {3, false}};
  constexpr int kPlayers = 3000;
  std::vector<ImportedPlayer> players;
  for (int i = 0; i < kPlayers; ++i) {
    players.push_back({"p" + std::to_string(i), "n" + std::to_string(i), "h", (i * 7919) % 900});
  }
  ASSERT_TRUE(server->importPlayers(boards[0], players));
  std::mt19937 random(5);
  auto sameAnswers = [&](const std::string& step) {
    for (int n = 0; n < 40; ++n) {
      const std::string uuid = "p" + std::to_string(random() % (kPlayers + 20)); // a few unknown
      for (const Board& board : boards) {
        long rank = 0, best = 0, fileRank = 0, fileBest = 0;
        ASSERT_EQ(server->rankOf(uuid, board, rank, best), file->rankOf(uuid, board, fileRank, fileBest)) << step;
        ASSERT_EQ(rank, fileRank) << step << " " << uuid;
        ASSERT_EQ(best, fileBest) << step << " " << uuid;
        std::vector<RankRow> rows, fileRows;
        ASSERT_EQ(server->rowsAround(uuid, board, 11, rows), file->rowsAround(uuid, board, 11, fileRows)) << step;
        ASSERT_EQ(rows.size(), fileRows.size()) << step << " " << uuid;
        for (std::size_t i = 0; i < rows.size(); ++i) {
          ASSERT_EQ(rows[i].rank, fileRows[i].rank) << step << " " << uuid << " row " << i;
          ASSERT_EQ(rows[i].score, fileRows[i].score) << step << " " << uuid << " row " << i;
          ASSERT_EQ(rows[i].name, fileRows[i].name) << step << " " << uuid << " row " << i;
          ASSERT_EQ(rows[i].mine, fileRows[i].mine) << step << " " << uuid << " row " << i;
        }
      }
    }
  };
  // One of each kind of write, by `store`.
  auto writeSome = [&](SqliteRankingStore& store, int round) {
    long best = 0;
    for (int n = 0; n < 30; ++n) {
      const std::string uuid = "p" + std::to_string(random() % kPlayers);
      ASSERT_EQ(store.submitScore(uuid, boards[random() % 2], static_cast<long>(random() % 1000), best),
                StoreStatus::Ok);
    }
    ASSERT_TRUE(store.saveAccount({"p" + std::to_string(random() % kPlayers), "renamed" + std::to_string(round), "h"}));
    ASSERT_TRUE(store.saveAccount({"new" + std::to_string(round), "newcomer", "h"}));
    ASSERT_EQ(store.submitScore("new" + std::to_string(round), boards[1], 450, best), StoreStatus::Ok);
    EXPECT_NE(store.removeScore("p" + std::to_string(random() % kPlayers), boards[random() % 2]), StoreStatus::Failed);
    EXPECT_NE(store.removePlayer("p" + std::to_string(random() % kPlayers)), StoreStatus::Failed);
    ASSERT_TRUE(store.importPlayers(boards[1], {{"imp" + std::to_string(round), "imported", "h", 300}}));
  };

  // The server writes from several threads while its copies load, and on until they are current.
  {
    std::atomic<bool> stop{false};
    std::vector<std::thread> writers;
    for (int t = 0; t < 3; ++t) {
      writers.emplace_back([&, t] {
        long best = 0;
        for (int n = 0; !stop; ++n) {
          server->submitScore("p" + std::to_string((t * 1000 + n * 13) % kPlayers), boards[n % 2], (n * 4) % 1000, best);
        }
      });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    server->loadBoardsSoon();
    const bool current = copiesBecomeCurrent(*server);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    stop = true;
    for (std::thread& w : writers) w.join();
    ASSERT_TRUE(current);
  }
  EXPECT_TRUE(server->copiesCurrent());
  sameAnswers("after the load");
  for (int round = 0; round < 4; ++round) {
    writeSome(*server, round);
    EXPECT_TRUE(server->copiesCurrent()) << "round " << round;
    sameAnswers("own writes, round " + std::to_string(round));
  }
  // Another process writes: the server's answers are the file's at once, and its copies
  // become current again.
  writeSome(*file, 10);
  EXPECT_FALSE(server->copiesCurrent());
  sameAnswers("after another process wrote");
  ASSERT_TRUE(copiesBecomeCurrent(*server));
  writeSome(*server, 11);
  EXPECT_TRUE(server->copiesCurrent());
  sameAnswers("own writes after catching up");
}

TEST(SqliteStoreFile, AFileOfTheFirstLayoutIsUpgraded) {
  TempDir dir;
  const std::string path = dir / "old.db";
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    const char* sql = R"sql(
      CREATE TABLE players(id INTEGER PRIMARY KEY, uuid TEXT NOT NULL UNIQUE, name TEXT NOT NULL,
        pwhash TEXT NOT NULL, created INTEGER NOT NULL, updated INTEGER NOT NULL);
      CREATE TABLE scores(player INTEGER NOT NULL REFERENCES players(id), mode INTEGER NOT NULL,
        high INTEGER NOT NULL, ord INTEGER NOT NULL, seq INTEGER NOT NULL,
        PRIMARY KEY(player, mode, high)) WITHOUT ROWID;
      CREATE INDEX scores_order ON scores(mode, high, ord, seq);
      CREATE TABLE score_counts(mode INTEGER NOT NULL, high INTEGER NOT NULL, ord INTEGER NOT NULL,
        n INTEGER NOT NULL, PRIMARY KEY(mode, high, ord)) WITHOUT ROWID;
      INSERT INTO players VALUES(1, 'a', 'A', 'h', 0, 0), (2, 'b', 'B', 'h', 0, 0), (3, 'c', 'C', 'h', 0, 0);
      INSERT INTO scores VALUES(1, 0, 1, -5000, 7), (2, 0, 1, -7000, 8), (3, 0, 1, -5000, 9);
      INSERT INTO score_counts VALUES(0, 1, -5000, 2), (0, 1, -7000, 1);
      PRAGMA user_version = 1;)sql";
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }
  std::string error;
  auto store = SqliteRankingStore::open(path, error);
  ASSERT_TRUE(store) << error;
  const Board board{0, true};
  long rank = 0, best = 0;
  ASSERT_EQ(store->rankOf("c", board, rank, best), StoreStatus::Ok);
  EXPECT_EQ(rank, 2);
  ASSERT_TRUE(store->saveAccount({"d", "D", "h"}));
  ASSERT_EQ(store->submitScore("d", board, 5000, best), StoreStatus::Ok);
  std::vector<RankRow> rows;
  ASSERT_TRUE(store->topRows(board, 10, "", rows));
  std::vector<std::string> order;
  for (const RankRow& r : rows) order.push_back(std::to_string(r.rank) + r.name);
  EXPECT_EQ(order, (std::vector<std::string>{"1B", "2A", "2C", "2D"}));
  // Scores from before round logs were checked are unverified; new ones keep their proof.
  ASSERT_EQ(store->submitScore("c", board, 5000, best, Proof::Verified), StoreStatus::Ok);
  std::vector<std::string> proofs;
  ASSERT_TRUE(store->exportBoard(board, [&](const RankRow& row, const std::string& uuid) {
    proofs.push_back(uuid + (row.proof == Proof::Verified ? "V" : row.proof == Proof::Suspect ? "S" : "U"));
    return true;
  }));
  EXPECT_EQ(proofs, (std::vector<std::string>{"bU", "aU", "cV", "dU"}));
}

// A database of the layout before the scores' proofs (SQLite's 2, PostgreSQL's 1) gets the
// columns at the next open, its scores unverified, and keeps its ranks.
TEST(StoreFile, ADatabaseWithoutProofColumnsIsUpgraded) {
  const Board board{0, true};
  auto proofsOf = [&](RankingStore& store) {
    std::vector<std::string> out;
    EXPECT_TRUE(store.exportBoard(board, [&](const RankRow& row, const std::string& uuid) {
      out.push_back(std::to_string(row.rank) + uuid + (row.proof == Proof::Unverified ? "U" : "V"));
      return true;
    }));
    return out;
  };
  // The scores have their names back: a neighbourhood shows them.
  auto namesAround = [&](RankingStore& store) {
    std::vector<RankRow> rows;
    ASSERT_EQ(store.rowsAround("a", board, 10, rows), StoreStatus::Ok);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].name + rows[1].name, "ba");
  };
  auto fill = [&](RankingStore& store) {
    long best = 0;
    for (const char* uuid : {"a", "b"}) ASSERT_TRUE(store.saveAccount({uuid, uuid, "h"}));
    ASSERT_EQ(store.submitScore("a", board, 300, best, Proof::Verified), StoreStatus::Ok);
    ASSERT_EQ(store.submitScore("b", board, 400, best, Proof::Suspect), StoreStatus::Ok);
  };
  TempDir dir;
  const std::string path = dir.path() + "/old.db";
  {
    std::string error;
    auto store = SqliteRankingStore::open(path, error, 1);
    ASSERT_TRUE(store) << error;
    fill(*store);
  }
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    // Version 2: no proof columns, no copy of the names in the scores.
    ASSERT_EQ(sqlite3_exec(db, "ALTER TABLE scores DROP COLUMN verified; ALTER TABLE scores DROP COLUMN suspect; "
                               "DROP INDEX scores_board; ALTER TABLE scores DROP COLUMN name; "
                               "CREATE INDEX scores_order ON scores(mode, high, ord, seq); "
                               "PRAGMA user_version = 2", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }
  {
    std::string error;
    auto store = SqliteRankingStore::open(path, error, 1);
    ASSERT_TRUE(store) << error;
    EXPECT_EQ(proofsOf(*store), (std::vector<std::string>{"1bU", "2aU"}));
    namesAround(*store);
  }

  servertest::PgSchema schema;
  ASSERT_TRUE(schema.ok()) << "no test PostgreSQL";
  {
    std::string error;
    auto store = PostgresRankingStore::open(schema.uri(), error, 1);
    ASSERT_TRUE(store) << error;
    fill(*store);
  }
  {
    PGconn* c = PQconnectdb(schema.uri().c_str());
    ASSERT_EQ(PQstatus(c), CONNECTION_OK) << PQerrorMessage(c);
    // Layout 1: no proof columns, no copy of the names in the scores, no log of changes, and
    // a rank tree with one row per node.
    PGresult* r = PQexec(c, "ALTER TABLE scores DROP COLUMN verified, DROP COLUMN suspect, DROP COLUMN name, "
                            "DROP COLUMN ver; DROP TABLE score_log; "
                            "CREATE TABLE score_tree(mode integer, high smallint, node integer, n bigint, "
                            "PRIMARY KEY(mode, high, node)); "
                            "UPDATE pellora_meta SET v = 1 WHERE k = 'layout'");
    EXPECT_EQ(PQresultStatus(r), PGRES_COMMAND_OK) << PQerrorMessage(c);
    PQclear(r);
    PQfinish(c);
  }
  std::string error;
  auto store = PostgresRankingStore::open(schema.uri(), error, 1);
  ASSERT_TRUE(store) << error;
  EXPECT_EQ(proofsOf(*store), (std::vector<std::string>{"1bU", "2aU"}));
  namesAround(*store);
  // The tree is gone, the log is written, and ranks follow a new best.
  long best = 0, rank = 0;
  ASSERT_EQ(store->submitScore("a", board, 500, best), StoreStatus::Ok);
  ASSERT_EQ(store->rankOf("a", board, rank, best), StoreStatus::Ok);
  EXPECT_EQ(rank, 1);
  ASSERT_EQ(store->rankOf("b", board, rank, best), StoreStatus::Ok);
  EXPECT_EQ(rank, 2);
}

// A file that is not a database, or one whose pages are damaged, is refused at open with one
// line that names it.
TEST(SqliteStoreFile, DamagedFilesAreRefusedWithOneLine) {
  TempDir dir;
  const std::string garbage = dir / "garbage.db";
  std::ofstream(garbage) << std::string(8192, 'x');
  const std::string damaged = dir / "damaged.db";
  {
    std::string error;
    auto store = SqliteRankingStore::open(damaged, error, 1);
    ASSERT_TRUE(store) << error;
    std::vector<ImportedPlayer> players;
    for (int i = 0; i < 3000; ++i) players.push_back({"device-" + std::to_string(i), "n", "hash", i % 8001});
    ASSERT_TRUE(store->importPlayers(Board{0, true}, players));
  }
  {
    // Fold the log into the file, then overwrite pages in the middle of it.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(damaged.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE); PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    std::fstream file(damaged, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(4096 * 6);
    const std::string noise(4096 * 4, '\x5a');
    file.write(noise.data(), static_cast<std::streamsize>(noise.size()));
  }
  for (const std::string& path : {garbage, damaged}) {
    std::string error;
    auto store = SqliteRankingStore::open(path, error);
    EXPECT_FALSE(store) << path;
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

} // namespace

namespace {

// The database restarts under a running server (a crash, a fail-over): its connections are
// opened again at their next use and no request fails for it.
TEST(PostgresStoreRestart, ConnectionsComeBackWhenTheDatabaseRestarts) {
  TempDir dir;
  const std::string state = dir / "pg.uri";
  const std::string script = "bash " PELLORA_SOURCE_ROOT "/scripts/pg-test.sh ";
  // NOTE: with the test servers' synchronous_commit=off a crash loses the last fraction of a
  // second of commits (here: the tables, created just before); a crash test needs it on.
  ASSERT_EQ(std::system(("PELLORA_PG_OPTIONS='-c fsync=off -c full_page_writes=off' " + script +
                         "start " + state + " >/dev/null").c_str()), 0);
  struct Stop {
    std::string command;
    ~Stop() { std::system(command.c_str()); }
  } stop{script + "stop " + state};
  std::string uri;
  std::getline(std::ifstream(state), uri);
  std::string error;
  auto store = PostgresRankingStore::open(uri, error, 2);
  ASSERT_TRUE(store) << error;
  const Board board{0, true};
  ASSERT_TRUE(store->saveAccount({"u", "n", "h"}));
  long kept = 0;
  ASSERT_EQ(store->submitScore("u", board, 100, kept), StoreStatus::Ok);

  ASSERT_EQ(std::system((script + "crash " + state).c_str()), 0);
  ASSERT_EQ(std::system((script + "restart " + state).c_str()), 0);

  for (long score = 200; score < 210; ++score) {
    ASSERT_EQ(store->submitScore("u", board, score, kept), StoreStatus::Ok) << score;
  }
  long rank = 0;
  ASSERT_EQ(store->rankOf("u", board, rank, kept), StoreStatus::Ok);
  EXPECT_EQ(kept, 209);
  Account account;
  EXPECT_EQ(store->findAccount("u", account), StoreStatus::Ok);
  std::vector<RankRow> rows;
  EXPECT_TRUE(store->topRows(board, 10, "u", rows));
}

} // namespace

// Two servers' stores on one database, each named in pg_stat_activity ("<app>-1", "<app>-2";
// their listening connections "<app>-1 top", "<app>-2 top").
struct TwoServers {
  explicit TwoServers(const servertest::PgSchema& schema, std::size_t connections = 2)
      : app("pellora-test-" + std::to_string(getpid())) {
    one = PostgresRankingStore::open(schema.uri() + "&application_name=" + app + "-1", error, connections);
    if (one) two = PostgresRankingStore::open(schema.uri() + "&application_name=" + app + "-2", error, connections);
  }
  std::string app, error;
  std::unique_ptr<PostgresRankingStore> one, two;
};

// A server follows the top version on a connection of its own: another server's change shows
// in its top lists within a moment (the database's notice), its own writes at once, and with
// that connection broken every list is still right (the version read per request) until the
// connection is back. A list held at the version known is answered on the event thread.
TEST(PostgresTopVersion, OthersChangesShowSoonOwnAtOnceAndListsStayRightWithoutTheListener) {
  servertest::PgSchema schema;
  ASSERT_TRUE(schema.ok()) << "no test PostgreSQL";
  TwoServers servers(schema);
  ASSERT_TRUE(servers.one && servers.two) << servers.error;
  const std::string& app = servers.app;
  auto& one = servers.one;
  auto& two = servers.two;
  one->loadBoardsSoon();
  two->loadBoardsSoon();
  ASSERT_TRUE(within5s([&] { return one->followsTopVersion() && two->followsTopVersion(); }));
  const Board board{0, true};
  auto listed = [&](const std::vector<RankRow>& rows) {
    std::string out;
    for (const RankRow& r : rows) out += r.name + " " + std::to_string(r.score) + (r.mine ? " mine" : "") + ", ";
    return out;
  };
  auto topOf = [&](RankingStore& store, const std::string& me = std::string()) {
    std::vector<RankRow> rows;
    return store.topRows(board, 100, me, rows) ? listed(rows) : "failed";
  };
  auto exported = [&](const std::string& me = std::string()) {
    std::vector<RankRow> rows;
    if (!two->exportBoard(board, [&](const RankRow& row, const std::string& uuid) {
          rows.push_back(row);
          rows.back().mine = uuid == me;
          return rows.size() < 100;
        }) && rows.size() != 100) {
      return std::string("failed");
    }
    return listed(rows);
  };
  RankingService service(*one, ServiceOptions());
  auto answeredAtOnce = [&] {
    Answer answer;
    return service.answerWithoutWaiting(kTopPath, "kvs=Pellora&mode=0&reverse=1", "10.0.0.1", answer) &&
           answer.status == 200 && answer.body.find("<name>") != std::string::npos;
  };
  long kept = 0;
  int next = 0;
  // Another server's new player in the list, or one of its players climbing within it.
  auto otherWrites = [&](long score) {
    const std::string uuid = "o" + std::to_string(next++);
    return two->saveAccount({uuid, uuid, "h"}) && two->submitScore(uuid, board, score, kept) == StoreStatus::Ok &&
           two->submitScore("o0", board, score + 1, kept) == StoreStatus::Ok;
  };

  ASSERT_TRUE(otherWrites(100));
  // NOTE: the first lists may come from reads of the version, before the listener follows it.
  ASSERT_TRUE(within5s([&] { return topOf(*one) == exported() && answeredAtOnce(); }))
      << topOf(*one) << " / " << exported();
  for (long score : {200, 50, 300}) {
    ASSERT_TRUE(otherWrites(score));
    EXPECT_TRUE(within5s([&] { return topOf(*one) == exported(); })) << score << ": " << topOf(*one);
  }

  PGconn* admin = PQconnectdb(schema.uri().c_str());
  ASSERT_EQ(PQstatus(admin), CONNECTION_OK) << PQerrorMessage(admin);
  auto query = [&](const std::string& sql) {
    PGresult* r = PQexec(admin, sql.c_str());
    std::string value = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1 ? PQgetvalue(r, 0, 0) : "failed";
    PQclear(r);
    return value;
  };
  // This server's own writes, each in its very next list, even while the database's notices
  // do not reach it (its listening backend stopped; the tests' PostgreSQL runs here).
  const pid_t listener = static_cast<pid_t>(
      std::atol(query("SELECT pid FROM pg_stat_activity WHERE application_name = '" + app + "-1 top'").c_str()));
  ASSERT_GT(listener, 0);
  ASSERT_EQ(kill(listener, SIGSTOP), 0);
  struct Continue {
    pid_t pid;
    ~Continue() { kill(pid, SIGCONT); }
  } resume{listener};
  for (int i = 0; i < 10; ++i) {
    const std::string uuid = "m" + std::to_string(i);
    ASSERT_TRUE(one->saveAccount({uuid, uuid, "h"}));
    ASSERT_EQ(one->submitScore(uuid, board, 400 + i * 3, kept), StoreStatus::Ok);
    EXPECT_EQ(topOf(*one, uuid), exported(uuid)) << "new best " << i;
    ASSERT_TRUE(one->saveAccount({uuid, "renamed" + uuid, "h2"}));
    EXPECT_EQ(topOf(*one), exported()) << "rename " << i;
    if (i % 3 == 0) {
      ASSERT_EQ(one->removeScore(uuid, board), StoreStatus::Ok);
      EXPECT_EQ(topOf(*one), exported()) << "removal " << i;
    }
  }
  ASSERT_EQ(kill(listener, SIGCONT), 0);

  // The listening connection is cut: lists are read per request, right at once, until it is
  // back (within the second's back-off), and then follow the notices again.
  EXPECT_EQ(query("SELECT count(*) FROM (SELECT pg_terminate_backend(pid, 5000) FROM pg_stat_activity "
                  "WHERE application_name LIKE '" + app + "-_ top') AS t"),
            "2"); // one's and two's
  PQfinish(admin);
  ASSERT_TRUE(within5s([&] { return !one->followsTopVersion(); }));
  EXPECT_FALSE(answeredAtOnce());
  ASSERT_TRUE(otherWrites(600));
  EXPECT_EQ(topOf(*one), exported()) << "while the listener is down";
  ASSERT_TRUE(within5s([&] { return one->followsTopVersion(); }));
  EXPECT_EQ(topOf(*one), exported()) << "the listener back";
  for (long score : {700, 10}) {
    ASSERT_TRUE(otherWrites(score));
    EXPECT_TRUE(within5s([&] { return topOf(*one) == exported(); })) << score << ": " << topOf(*one);
  }
  EXPECT_TRUE(answeredAtOnce());
}

// Neighbourhoods at hand (no statement, on the event thread): a player whose account this
// store has read, on a board copied here. This server's own writes show at once (nothing is at
// hand until the copy is read again); another server's writes and new hashes show once
// announced (the store's thread here reads the log only for an announcement: its second is an
// hour); with the listening connection cut, nothing is at hand until it is back.
TEST(PostgresBoardCopy, NeighbourhoodsAtHandShowOwnChangesAtOnceAndOthersOnceAnnounced) {
  servertest::PgSchema schema;
  ASSERT_TRUE(schema.ok()) << "no test PostgreSQL";
  TwoServers servers(schema);
  ASSERT_TRUE(servers.one && servers.two) << servers.error;
  const std::string& app = servers.app;
  auto& one = servers.one;
  auto& two = servers.two;
  const Board board{0, true};
  const std::string password = "at-hand";
  std::string hash, other;
  ASSERT_TRUE(hashPassword(password, HashCost::Minimal, hash));
  ASSERT_TRUE(hashPassword("another", HashCost::Minimal, other));
  long best = 0;
  for (int i = 0; i < 12; ++i) {
    const std::string uuid = "u" + std::to_string(i);
    ASSERT_TRUE(two->saveAccount({uuid, "n" + std::to_string(i), hash}));
    ASSERT_EQ(two->submitScore(uuid, board, 100 + i * 10, best), StoreStatus::Ok);
  }
  for (auto* store : {one.get(), two.get()}) {
    store->readLogEvery(std::chrono::hours(1));
    store->loadBoardsSoon();
  }
  ASSERT_TRUE(within5s([&] { return one->followsBoardChanges() && two->followsBoardChanges(); }));
  const auto rendered = [](const std::vector<RankRow>& rows) {
    std::string text;
    for (const RankRow& r : rows) text += std::to_string(r.rank) + ":" + r.name + ":" + std::to_string(r.score) + (r.mine ? "* " : " ");
    return text;
  };
  const auto atHand = [&](const std::string& uuid, const std::string& h = std::string()) {
    std::vector<RankRow> rows;
    return one->rowsAroundAtHand(uuid, h.empty() ? hash : h, board, 9, rows) ? rendered(rows) : "not at hand";
  };
  // What the database holds, asked of a store (the second's copy, so that the first's is left
  // to its announcements).
  const auto held = [&](RankingStore& store, const std::string& uuid) {
    std::vector<RankRow> rows;
    bool stale = false;
    return store.rowsAroundAs(uuid, hash, board, 9, rows, stale) == StoreStatus::Ok && !stale ? rendered(rows)
                                                                                                : "no neighbourhood";
  };

  // Not before the account was read here; then from the copy, and on the event thread.
  EXPECT_EQ(atHand("u0"), "not at hand");
  RankingService service(*one, ServiceOptions());
  ASSERT_EQ(service.login("kvs=Pellora&uuid=u0&password=" + password, "10.0.0.1").status, 200);
  ASSERT_TRUE(within5s([&] { return atHand("u0") != "not at hand"; }));
  EXPECT_EQ(atHand("u0"), held(*two, "u0"));
  Answer answer;
  ASSERT_TRUE(service.answerWithoutWaiting(kAroundPath, "kvs=Pellora&uuid=u0&password=" + password + "&mode=0&reverse=1",
                                           "10.0.0.1", answer));
  EXPECT_EQ(answer.status, 200);
  EXPECT_NE(answer.body.find("<name>n0</name>"), std::string::npos) << answer.body;
  // Another password, or a board without the player's score, is left to the waiting path.
  EXPECT_FALSE(service.answerWithoutWaiting(kAroundPath, "kvs=Pellora&uuid=u0&password=wrong&mode=0&reverse=1",
                                            "10.0.0.1", answer));
  EXPECT_EQ(atHand("u0", other), "not at hand");
  std::vector<RankRow> rows;
  EXPECT_FALSE(one->rowsAroundAtHand("u0", hash, Board{1, false}, 9, rows));

  // This server's own writes: never an answer from before them.
  std::vector<RankRow> waited;
  for (int i = 0; i < 6; ++i) {
    ASSERT_EQ(one->submitScore("u0", board, 200 + i * 30, best), StoreStatus::Ok);
    const std::string right = held(*two, "u0"), seen = atHand("u0");
    EXPECT_TRUE(seen == "not at hand" || seen == right) << i << ": " << seen << "/ " << right;
    EXPECT_TRUE(within5s([&] { return atHand("u0") == right; })) << i;
  }
  ASSERT_TRUE(one->saveAccount({"u0", "renamed", hash}));
  EXPECT_NE(atHand("u0"), held(*two, "u0")); // not read here since: not at hand
  ASSERT_EQ(one->removeScore("u0", board), StoreStatus::Ok);
  EXPECT_EQ(atHand("u0"), "not at hand");

  // Another server's writes, each once announced: meanwhile the old answer or none.
  Account account;
  ASSERT_EQ(one->findAccount("u5", account), StoreStatus::Ok);
  ASSERT_TRUE(within5s([&] { return atHand("u5") == held(*two, "u5"); }));
  for (long score : {1000, 50, 115, 2000}) {
    const std::string before = atHand("u5");
    ASSERT_EQ(two->submitScore(score == 2000 ? "u6" : "u5", board, score, best), StoreStatus::Ok);
    const std::string right = held(*two, "u5");
    std::string seen;
    EXPECT_TRUE(within5s([&] {
      seen = atHand("u5");
      EXPECT_TRUE(seen == before || seen == right || seen == "not at hand") << seen;
      return seen == right;
    })) << score << ": " << seen << "/ " << right;
  }
  // A new hash saved on another server: the old one is no longer at hand once announced (a
  // later change of another player shown here says the announcement has arrived).
  ASSERT_EQ(one->findAccount("u6", account), StoreStatus::Ok);
  ASSERT_TRUE(two->saveAccount({"u5", "n5", other}));
  ASSERT_EQ(two->submitScore("u6", board, 2500, best), StoreStatus::Ok);
  const std::string u6 = held(*two, "u6");
  EXPECT_TRUE(within5s([&] { return atHand("u6") == u6; })) << u6;
  EXPECT_EQ(atHand("u5"), "not at hand");
  EXPECT_EQ(atHand("u5", other), "not at hand"); // not read here yet

  // The listening connection cut: nothing at hand until it is back (the announcements of that
  // time are lost), then what the database holds, and again each change once announced.
  for (const char* uuid : {"u7", "u8"}) {
    ASSERT_EQ(one->findAccount(uuid, account), StoreStatus::Ok);
    ASSERT_TRUE(within5s([&] { return atHand(uuid) == held(*two, uuid); })) << uuid;
  }
  PGconn* admin = PQconnectdb(schema.uri().c_str());
  ASSERT_EQ(PQstatus(admin), CONNECTION_OK) << PQerrorMessage(admin);
  PGresult* r = PQexec(admin, ("SELECT pg_terminate_backend(pid, 5000) FROM pg_stat_activity "
                               "WHERE application_name = '" + app + "-1 top'").c_str());
  ASSERT_EQ(PQresultStatus(r), PGRES_TUPLES_OK) << PQerrorMessage(admin);
  ASSERT_EQ(PQntuples(r), 1);
  PQclear(r);
  PQfinish(admin);
  ASSERT_TRUE(within5s([&] { return !one->followsBoardChanges(); }));
  EXPECT_EQ(atHand("u7"), "not at hand");
  ASSERT_EQ(two->submitScore("u7", board, 3000, best), StoreStatus::Ok);
  ASSERT_TRUE(two->saveAccount({"u8", "n8", other}));
  std::string right = held(*two, "u7");
  ASSERT_TRUE(within5s([&] { return one->followsBoardChanges(); }));
  ASSERT_EQ(one->findAccount("u7", account), StoreStatus::Ok);
  const std::string seen = atHand("u7");
  EXPECT_TRUE(seen == "not at hand" || seen == right) << seen << "/ " << right;
  EXPECT_TRUE(within5s([&] { return atHand("u7") == right; })) << right;
  EXPECT_EQ(atHand("u8"), "not at hand");
  ASSERT_EQ(two->submitScore("u7", board, 3500, best), StoreStatus::Ok);
  right = held(*two, "u7");
  EXPECT_TRUE(within5s([&] { return atHand("u7") == right; })) << right;
}

// The log of changes keeps two minutes: older rows are pruned, younger ones stay. A copy of a
// board that has not read the log for longer than it may (a minute; here no time at all)
// is loaded whole again, and shows the changes whose log rows are gone.
TEST(PostgresBoardCopy, ACopyThatMayHaveMissedPrunedChangesIsLoadedAgain) {
  servertest::PgSchema schema;
  ASSERT_TRUE(schema.ok()) << "no test PostgreSQL";
  std::string error;
  auto one = PostgresRankingStore::open(schema.uri(), error, 1);
  ASSERT_TRUE(one) << error;
  auto two = PostgresRankingStore::open(schema.uri(), error, 1);
  ASSERT_TRUE(two) << error;
  const Board board{0, true};
  long best = 0;
  for (const char* uuid : {"a", "b", "c"}) ASSERT_TRUE(one->saveAccount({uuid, uuid, "h"}));
  ASSERT_EQ(one->submitScore("a", board, 100, best), StoreStatus::Ok);
  ASSERT_EQ(one->submitScore("b", board, 200, best), StoreStatus::Ok);
  std::vector<RankRow> rows;
  ASSERT_EQ(one->rowsAround("a", board, 10, rows), StoreStatus::Ok); // the copy is loaded
  ASSERT_EQ(rows.size(), 2u);
  one->keepBoardCopiesFor(std::chrono::seconds(0));
  // The other server's changes; the first one's log rows aged past two minutes, then pruned.
  ASSERT_EQ(two->submitScore("a", board, 300, best), StoreStatus::Ok);
  PGconn* c = PQconnectdb(schema.uri().c_str());
  ASSERT_EQ(PQstatus(c), CONNECTION_OK) << PQerrorMessage(c);
  PGresult* r = PQexec(c, "UPDATE score_log SET at = now() - interval '3 minutes'");
  ASSERT_EQ(PQresultStatus(r), PGRES_COMMAND_OK) << PQerrorMessage(c);
  PQclear(r);
  ASSERT_EQ(two->submitScore("c", board, 50, best), StoreStatus::Ok);
  // One server prunes at a time (the stores' own threads prune too): again until it is done.
  std::string left;
  for (int attempt = 0; attempt < 100 && left != "1"; ++attempt) {
    if (attempt) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    r = PQexec(c, "SELECT pellora_prune_log(); SELECT count(*) FROM score_log");
    ASSERT_EQ(PQresultStatus(r), PGRES_TUPLES_OK) << PQerrorMessage(c);
    left = PQgetvalue(r, 0, 0);
    PQclear(r);
  }
  PQfinish(c);
  EXPECT_EQ(left, "1"); // c's row, younger than two minutes
  ASSERT_EQ(one->rowsAround("b", board, 10, rows), StoreStatus::Ok);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].name + " " + std::to_string(rows[0].score), "a 300");
  EXPECT_EQ(rows[1].name + " " + std::to_string(rows[1].rank), "b 2");
  EXPECT_TRUE(rows[1].mine);
  EXPECT_EQ(rows[2].name + " " + std::to_string(rows[2].rank), "c 3");
}

// Neighbourhoods asked without waiting: asks that arrive together give what the waiting call
// gives, each sees what committed before it was asked (also while earlier asks keep the
// store's thread busy), and a store's end answers every ask it holds.
TEST(PostgresLater, AsksGiveWhatTheWaitingCallGivesAndSeeWhatCommittedBeforeThem) {
  servertest::PgSchema schema;
  ASSERT_TRUE(schema.ok()) << "no test PostgreSQL";
  TwoServers servers(schema);
  ASSERT_TRUE(servers.one && servers.two) << servers.error;
  auto& here = servers.one;
  auto& other = servers.two;
  const Board board{0, true}, empty{1, false};
  long best = 0;
  constexpr int kPlayers = 30;
  for (int i = 0; i < kPlayers; ++i) {
    const std::string uuid = "u" + std::to_string(i);
    ASSERT_TRUE(here->saveAccount({uuid, "n" + std::to_string(i), "h"}));
    ASSERT_EQ(other->submitScore(uuid, board, (i * 7) % 50, best), StoreStatus::Ok); // ties
  }
  ASSERT_TRUE(here->saveAccount({"renewed", "r", "h2"}));
  ASSERT_EQ(here->submitScore("renewed", board, 5, best), StoreStatus::Ok);

  struct Seen {
    StoreStatus status = StoreStatus::Failed;
    std::vector<RankRow> rows;
    bool stale = false;
  };
  const auto rendered = [](const Seen& seen) {
    std::string text = std::to_string(static_cast<int>(seen.status)) + (seen.stale ? " stale" : "");
    for (const RankRow& r : seen.rows) {
      text += " " + std::to_string(r.rank) + ":" + r.name + ":" + std::to_string(r.score) + (r.mine ? "*" : "");
    }
    return text;
  };
  // Every player, one whose hash is another now, one unknown, one on a board without scores.
  struct Case {
    std::string uuid, hash;
    Board board;
  };
  std::vector<Case> cases;
  for (int i = 0; i < kPlayers; ++i) cases.push_back({"u" + std::to_string(i), "h", board});
  cases.push_back({"renewed", "h", board});
  cases.push_back({"nobody", "h", board});
  cases.push_back({"u3", "h", empty});
  std::vector<Seen> later(cases.size());
  std::mutex mutex;
  std::condition_variable answered;
  std::size_t count = 0;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    ASSERT_TRUE(here->rowsAroundLater(cases[i].uuid, cases[i].hash, cases[i].board, 9,
                                      [&, i](StoreStatus status, std::vector<RankRow>& rows, bool stale) {
                                        std::lock_guard<std::mutex> lock(mutex);
                                        later[i] = Seen{status, rows, stale};
                                        ++count;
                                        answered.notify_all();
                                      }));
  }
  {
    std::unique_lock<std::mutex> lock(mutex);
    ASSERT_TRUE(answered.wait_for(lock, std::chrono::seconds(10), [&] { return count == cases.size(); }));
  }
  for (std::size_t i = 0; i < cases.size(); ++i) {
    Seen waited;
    waited.status = here->rowsAroundAs(cases[i].uuid, cases[i].hash, cases[i].board, 9, waited.rows, waited.stale);
    EXPECT_EQ(rendered(later[i]), rendered(waited)) << cases[i].uuid;
  }
  EXPECT_TRUE(later[kPlayers].stale);
  EXPECT_EQ(later[kPlayers + 1].status, StoreStatus::NotFound);
  EXPECT_EQ(later[kPlayers + 2].status, StoreStatus::NotFound);

  // Asks without end from other threads keep the store's thread reading; each new best of
  // another server is in the neighbourhood asked after its commit.
  std::atomic<bool> done{false};
  std::atomic<int> busy{0};
  std::vector<std::thread> askers;
  for (int t = 0; t < 3; ++t) {
    askers.emplace_back([&, t] {
      while (!done) {
        std::promise<void> back;
        here->rowsAroundLater("u" + std::to_string(t), "h", board, 9,
                              [&](StoreStatus, std::vector<RankRow>&, bool) { back.set_value(); });
        back.get_future().wait();
        ++busy;
      }
    });
  }
  for (long score = 100; score < 160; ++score) {
    ASSERT_EQ(other->submitScore("u29", board, score, best), StoreStatus::Ok);
    std::promise<Seen> back;
    ASSERT_TRUE(here->rowsAroundLater("u29", "h", board, 9, [&](StoreStatus status, std::vector<RankRow>& rows, bool stale) {
      back.set_value(Seen{status, rows, stale});
    }));
    const Seen seen = back.get_future().get();
    ASSERT_EQ(seen.status, StoreStatus::Ok);
    const auto mine = std::find_if(seen.rows.begin(), seen.rows.end(), [](const RankRow& r) { return r.mine; });
    ASSERT_NE(mine, seen.rows.end());
    ASSERT_EQ(mine->score, score) << rendered(seen);
    ASSERT_EQ(mine->rank, 1);
  }
  done = true;
  for (auto& asker : askers) asker.join();
  EXPECT_GT(busy, 0);

  std::atomic<int> ended{0};
  for (int i = 0; i < 50; ++i) {
    ASSERT_TRUE(here->rowsAroundLater("u1", "h", board, 9, [&](StoreStatus, std::vector<RankRow>&, bool) { ++ended; }));
  }
  here.reset();
  EXPECT_EQ(ended, 50);
}

// Submissions handed over without waiting: each answer is what the waiting call gives, and comes
// only once the write is durable (another server's store, asked from the answer, sees it); one
// the database refuses fails alone; batches of two servers with players in common keep every
// best; a store's end answers every submission it still holds.
TEST(PostgresLater, SubmissionsAreAnsweredAfterTheirCommitAsTheWaitingCallAnswers) {
  servertest::PgSchema schema;
  ASSERT_TRUE(schema.ok()) << "no test PostgreSQL";
  TwoServers servers(schema, 8);
  ASSERT_TRUE(servers.one && servers.two) << servers.error;
  auto& here = servers.one;
  auto& other = servers.two;
  const Board board{0, true}, low{3, false};
  long best = 0;
  for (const char* uuid : {"better", "worse", "equal", "proved", "twice", "new-board", "renewed"}) {
    ASSERT_TRUE(here->saveAccount({uuid, uuid, "h"}));
    ASSERT_EQ(here->submitScore(uuid, board, 50, best), StoreStatus::Ok);
  }
  ASSERT_TRUE(here->saveAccount({"renewed", "renewed", "h2"}));
  ASSERT_TRUE(here->saveAccount({"top", "top", "h"}));
  std::vector<RankRow> top; // held by the other server from now on, until a write bumps its version
  ASSERT_TRUE(other->topRows(board, 100, "", top));

  struct Case {
    std::string uuid, hash;
    Board board;
    long score;
    Proof proof;
    std::string answer; // status, best, stale; "*" for the twice-submitted player's first
  };
  const std::vector<Case> cases = {
      {"better", "h", board, 70, Proof::Unverified, "0 70"},
      {"worse", "h", board, 40, Proof::Unverified, "0 50"},
      {"equal", "h", board, 50, Proof::Unverified, "0 50"},
      {"proved", "h", board, 50, Proof::Verified, "0 50"},
      {"twice", "h", board, 60, Proof::Unverified, "*"},
      {"twice", "h", board, 80, Proof::Unverified, "0 80"},
      {"new-board", "h", low, 900, Proof::Unverified, "0 900"},
      {"renewed", "h", board, 99, Proof::Unverified, "0 0 stale"},
      {"nobody", "h", board, 10, Proof::Unverified, "1 0"},
      {"top", "h", board, 200, Proof::Unverified, "0 200"},
      // The database refuses it (no such board: its mode is out of range); the others taken
      // with it are written all the same.
      {"better", "h", Board{5000000000L, true}, 10, Proof::Unverified, "2 0"},
  };
  std::mutex mutex;
  std::condition_variable answered;
  std::vector<std::string> answers(cases.size()), seen(cases.size());
  std::size_t count = 0;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    ASSERT_TRUE(here->submitLater(c.uuid, c.hash, c.board, c.score, c.proof, [&, i](StoreStatus status, long b, bool stale) {
      long rank = 0, stored = -1;
      const StoreStatus found = other->rankOf(cases[i].uuid, cases[i].board, rank, stored);
      std::lock_guard<std::mutex> lock(mutex);
      answers[i] = std::to_string(static_cast<int>(status)) + " " + std::to_string(b) + (stale ? " stale" : "");
      seen[i] = found == StoreStatus::Ok ? std::to_string(stored) : "none";
      ++count;
      answered.notify_all();
    }));
  }
  {
    std::unique_lock<std::mutex> lock(mutex);
    ASSERT_TRUE(answered.wait_for(lock, std::chrono::seconds(20), [&] { return count == cases.size(); }));
  }
  for (std::size_t i = 0; i < cases.size(); ++i) {
    if (cases[i].answer == "*") continue; // 60, or 80 when it came after the other
    EXPECT_EQ(answers[i], cases[i].answer) << cases[i].uuid;
    if (cases[i].uuid == "renewed" || cases[i].uuid == "nobody" || cases[i].board.mode > 1000) continue;
    // Written before the answer: the best it gives is in the database (the other may come later).
    if (cases[i].uuid != "twice") {
      EXPECT_EQ(seen[i], answers[i].substr(2)) << cases[i].uuid;
    }
  }
  EXPECT_EQ(seen[7], "50"); // renewed: nothing written
  long rank = 0;
  ASSERT_EQ(here->rankOf("twice", board, rank, best), StoreStatus::Ok);
  EXPECT_EQ(best, 80);
  // The proof and the new top list, as the waiting call leaves them.
  bool sawProof = false;
  ASSERT_TRUE(here->exportBoard(board, [&](const RankRow& row, const std::string& uuid) {
    if (uuid == "proved") sawProof = row.proof == Proof::Verified;
    return true;
  }));
  EXPECT_TRUE(sawProof);
  std::vector<RankRow> after;
  ASSERT_TRUE(other->topRows(board, 100, "", after));
  ASSERT_FALSE(after.empty());
  EXPECT_EQ(after.front().name, "top");
  EXPECT_EQ(after.front().score, 200);

  // Both servers at once, on a few players in common, in bursts: every answer Ok, every best
  // the greatest submitted.
  constexpr int kPlayers = 6, kThreads = 3, kBursts = 15, kBurst = 12;
  for (int p = 0; p < kPlayers; ++p) ASSERT_TRUE(here->saveAccount({"p" + std::to_string(p), "p", "h"}));
  std::atomic<int> ok{0}, notOk{0};
  std::vector<std::atomic<long>> greatest(kPlayers);
  std::vector<std::thread> writers;
  for (int t = 0; t < 2 * kThreads; ++t) {
    writers.emplace_back([&, t] {
      PostgresRankingStore& store = t % 2 ? *other : *here;
      std::mt19937 random(t);
      for (int burst = 0; burst < kBursts; ++burst) {
        std::vector<std::future<void>> waits;
        for (int i = 0; i < kBurst; ++i) {
          const int p = static_cast<int>(random() % kPlayers);
          const long score = 1000 + static_cast<long>(random() % 5000);
          for (long g = greatest[p]; g < score && !greatest[p].compare_exchange_weak(g, score);) {
          }
          auto done = std::make_shared<std::promise<void>>();
          waits.push_back(done->get_future());
          if (!store.submitLater("p" + std::to_string(p), "h", board, score, Proof::Unverified,
                                 [&, done](StoreStatus status, long, bool stale) {
                                   ++(status == StoreStatus::Ok && !stale ? ok : notOk);
                                   done->set_value();
                                 })) {
            ++notOk;
            done->set_value();
          }
        }
        for (auto& w : waits) w.wait();
      }
    });
  }
  for (auto& w : writers) w.join();
  EXPECT_EQ(ok, 2 * kThreads * kBursts * kBurst);
  EXPECT_EQ(notOk, 0);
  for (int p = 0; p < kPlayers; ++p) {
    ASSERT_EQ(other->rankOf("p" + std::to_string(p), board, rank, best), StoreStatus::Ok);
    EXPECT_EQ(best, greatest[p]) << p;
  }

  std::atomic<int> ended{0};
  for (int i = 0; i < 50; ++i) {
    ASSERT_TRUE(here->submitLater("better", "h", board, 71 + i, Proof::Unverified,
                                  [&](StoreStatus, long, bool) { ++ended; }));
  }
  here.reset();
  EXPECT_EQ(ended, 50);
  ASSERT_EQ(other->rankOf("better", board, rank, best), StoreStatus::Ok);
  EXPECT_EQ(best, 120);
}
