// The rank rules both stores share, without a database: the tree walk, the tie rule of top
// lists and exports, the ranks of a window and the window's shape.
#include <algorithm>
#include <random>

#include <gtest/gtest.h>

#include "server/ScoreTree.h"

using namespace server;

namespace {

// Every bucket of both directions: the tree's prefix sums equal the plain sums of the counts.
TEST(ScoreTree, PrefixSumsMatchThePlainCountsOnEveryBucket) {
  std::mt19937 random(3);
  for (bool highFirst : {true, false}) {
    const Board board{0, highFirst};
    std::map<std::int64_t, std::int64_t> counts;
    for (int i = 0; i < 3000; ++i) ++counts[keyOf(board, static_cast<long>(random() % 8001))];
    counts[keyOf(board, 0)] += 2; // the ends of the board
    counts[keyOf(board, kMaxStoredScore)] += 3;
    const std::map<int, std::int64_t> tree = treeOf(board, counts);
    std::vector<std::int64_t> plain(kScoreBuckets + 1, 0);
    for (const auto& [key, n] : counts) plain[bucketOf(board, key)] += n;
    std::int64_t sum = 0;
    for (int bucket = 0; bucket <= kScoreBuckets; ++bucket) {
      sum += plain[bucket];
      std::int64_t walked = 0;
      for (int node : prefixNodes(bucket)) {
        auto it = tree.find(node);
        if (it != tree.end()) walked += it->second;
      }
      ASSERT_EQ(walked, sum) << "bucket " << bucket << " highFirst " << highFirst;
      ASSERT_LE(prefixNodes(bucket).size(), 13u);
    }
    EXPECT_EQ(bucketOf(board, keyOf(board, highFirst ? kMaxStoredScore : 0)), 1);
    EXPECT_EQ(bucketOf(board, keyOf(board, highFirst ? 0 : kMaxStoredScore)), kScoreBuckets);
    EXPECT_EQ(bucketOf(board, keyOf(board, kMaxStoredScore + 1)), 0);
  }
}

TEST(ScoreTree, TopListsAndExportsShareTheRankOfEqualScores) {
  const struct {
    std::vector<std::int64_t> keys;
    std::vector<long> ranks;
  } cases[] = {
      {{}, {}},
      {{5}, {1}},
      {{0, 0, 0}, {1, 1, 1}},        // a key of 0 first is no special case
      {{-8000, -8000, -7, 3, 3, 9}, {1, 1, 3, 4, 4, 6}},
      {{1, 2, 3}, {1, 2, 3}},
  };
  for (const auto& c : cases) {
    TopRanks ranks;
    std::vector<long> got;
    for (std::int64_t key : c.keys) got.push_back(ranks.next(key));
    EXPECT_EQ(got, c.ranks);
  }
}

TEST(ScoreTree, WindowRanksFollowTheCountsOfTheKeysBefore) {
  // A board of 60 players on 12 keys, many ties; every window of it.
  std::mt19937 random(5);
  std::vector<std::int64_t> board;
  for (int i = 0; i < 60; ++i) board.push_back(static_cast<std::int64_t>(random() % 12) * 10);
  std::sort(board.begin(), board.end());
  std::vector<std::pair<std::int64_t, std::int64_t>> allCounts;
  for (std::int64_t key : board) {
    if (allCounts.empty() || allCounts.back().first != key) allCounts.emplace_back(key, 0);
    ++allCounts.back().second;
  }
  for (std::size_t first = 0; first < board.size(); ++first) {
    for (std::size_t last = first; last < board.size(); ++last) {
      std::vector<std::int64_t> keys(board.begin() + first, board.begin() + last + 1);
      const std::int64_t better = std::lower_bound(board.begin(), board.end(), keys.front()) - board.begin();
      // What a store reads: the counts of the keys in [first key, last key).
      std::vector<std::pair<std::int64_t, std::int64_t>> counts;
      for (const auto& kc : allCounts) {
        if (kc.first >= keys.front() && kc.first < keys.back()) counts.push_back(kc);
      }
      std::vector<long> ranks;
      ASSERT_TRUE(windowRanks(better, keys, counts, ranks));
      for (std::size_t i = 0; i < keys.size(); ++i) {
        const long expected = 1 + (std::lower_bound(board.begin(), board.end(), keys[i]) - board.begin());
        ASSERT_EQ(ranks[i], expected) << first << ".." << last << " row " << i;
      }
      // A key of the window missing from the counts is a damaged store, not a rank.
      if (!counts.empty()) {
        auto missing = counts;
        missing.erase(missing.begin() + static_cast<long>(random() % missing.size()));
        EXPECT_FALSE(windowRanks(better, keys, missing, ranks));
      }
    }
  }
}

// The window as a store reads it (about half the rows before the player, the rest after, then
// more before when the list ends soon after), against the window cut from the whole list; and
// the rows read stay few.
TEST(ScoreTree, TheWindowStaysInTheListWithThePlayerNearItsMiddle) {
  for (std::size_t limit = 0; limit <= 9; ++limit) {
    for (std::size_t before = 0; before <= 12; ++before) {
      for (std::size_t after = 0; after <= 12; ++after) {
        const std::size_t total = before + 1 + after;
        const std::size_t size = std::min(limit, total);
        const std::size_t others = limit == 0 ? 0 : limit - 1;
        const std::size_t start = std::min(before - std::min(before, others / 2), total - size);
        const std::size_t wantBefore = size == 0 ? 0 : before - start;
        const std::size_t wantAfter = size == 0 ? 0 : size - 1 - wantBefore;

        const Window exact = windowAround(limit, before, after);
        EXPECT_EQ(exact.before, wantBefore) << limit << " " << before << " " << after;
        EXPECT_EQ(exact.after, wantAfter) << limit << " " << before << " " << after;

        // Rows are distances from the player: 1 is the nearest on its side.
        std::size_t rowsRead = 0;
        auto read = [&](bool above, std::size_t n, std::vector<std::size_t>& out) {
          for (std::size_t i = 1; i <= std::min(n, above ? before : after); ++i) out.push_back(i);
          rowsRead += n;
          return true;
        };
        std::vector<std::size_t> above, below;
        ASSERT_TRUE(readWindow(limit, read, above, below));
        ASSERT_EQ(above.size(), wantBefore) << limit << " " << before << " " << after;
        ASSERT_EQ(below.size(), wantAfter) << limit << " " << before << " " << after;
        for (std::size_t i = 0; i < above.size(); ++i) EXPECT_EQ(above[i], i + 1);
        EXPECT_LE(rowsRead, 2 * others);
      }
    }
  }
  auto failing = [](bool, std::size_t, std::vector<int>&) { return false; };
  std::vector<int> above, below;
  EXPECT_FALSE(readWindow(5, failing, above, below));
}

} // namespace
