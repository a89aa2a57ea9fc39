// The downloaded ranking tables: row rules, own position, loaded and need-load flags.
#include <gtest/gtest.h>

#include "ranking/DB_MyRanking.h"
#include "ranking/DB_Ranking.h"

namespace {

// Runs every typed test against both table classes. The tables are singletons that outlive a test,
// so SetUp has to undo what the previous one left.
template <class T>
class TablesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        table = T::getInstance();
        table->FreeRanking(0);
        // Cleared separately because FreeRanking does not touch the need-load flag.
        table->SetNeedLoadRanking(false, 0);
    }
    T* table = nullptr;
};

using Tables = ::testing::Types<DB_Ranking, DB_MyRanking>;
TYPED_TEST_SUITE(TablesTest, Tables);

TYPED_TEST(TablesTest, IndexesOutsideTheTableChangeNothing)
{
    // The base class depends on the type parameter, so its member is only found through this->.
    auto* t = this->table;
    EXPECT_FALSE(t->SetRanking(100, 1, 1, "x", 0));
    EXPECT_FALSE(t->SetRanking(-1, 1, 1, "x", 0));
    EXPECT_EQ(t->GetRankingNr(0), 0);
    typename TypeParam::_tDB_Ranking row;
    // A refused read must leave the caller's row alone, which the name shows afterwards.
    row.name = "kept";
    EXPECT_FALSE(t->GetRanking(100, row, 0));
    EXPECT_FALSE(t->GetRanking(-1, row, 0));
    EXPECT_EQ(row.name, "kept");
    // Index 99 is the last valid one; the count is the highest index plus one, hence 100 from a
    // single row.
    EXPECT_TRUE(t->SetRanking(99, 1, 1, "last", 0));
    EXPECT_EQ(t->GetRankingNr(0), 100);
}

TYPED_TEST(TablesTest, KindsOutsideTheTableChangeNothing)
{
    auto* t = this->table;
    EXPECT_FALSE(t->SetRanking(0, 1, 1, "x", 1));
    EXPECT_FALSE(t->SetRanking(0, 1, 1, "x", -1));
    // These setters report nothing, so their effect is checked through the getters. The last line
    // also makes sure that no row was added to kind 0 by mistake.
    t->SetMyIndex(3, 1);
    t->MarkLoaded(1);
    t->FreeRanking(1);
    EXPECT_EQ(t->GetRankingNr(1), 0);
    EXPECT_FALSE(t->IsLoadRanking(1));
    int index = -1;
    EXPECT_FALSE(t->GetMyIndex(index, 1));
    EXPECT_EQ(t->GetRankingNr(0), 0);
}

TYPED_TEST(TablesTest, RowCountFollowsTheHighestIndex)
{
    auto* t = this->table;
    ASSERT_TRUE(t->SetRanking(5, 6, 600, "six", 0));
    EXPECT_EQ(t->GetRankingNr(0), 6);
    typename TypeParam::_tDB_Ranking row;
    // Rows below the highest index that were never filled can still be read, and the call
    // succeeds. Callers must look at the valid flag, not just at the return value.
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(t->GetRanking(i, row, 0));
        EXPECT_FALSE(row.valid) << i;
    }
    ASSERT_TRUE(t->GetRanking(5, row, 0));
    EXPECT_TRUE(row.valid);
    EXPECT_EQ(row.rank, 6);
    EXPECT_EQ(row.score, 600);
    EXPECT_EQ(row.name, "six");
    ASSERT_TRUE(t->SetRanking(2, 3, 300, "three", 0));
    EXPECT_EQ(t->GetRankingNr(0), 6);
}

TYPED_TEST(TablesTest, FreeRankingForgetsPositionAndRows)
{
    auto* t = this->table;
    t->SetRanking(0, 1, 10, "me", 0);
    t->SetMyIndex(0, 0);
    t->MarkLoaded(0);
    long rank = 0;
    int index = -1;
    EXPECT_TRUE(t->GetMyRank(rank, 0));
    t->FreeRanking(0);
    EXPECT_FALSE(t->GetMyRank(rank, 0));
    EXPECT_FALSE(t->GetMyIndex(index, 0));
    EXPECT_EQ(t->GetRankingNr(0), 0);
    EXPECT_FALSE(t->IsLoadRanking(0));
    typename TypeParam::_tDB_Ranking row;
    // Reading succeeds although the row count is now 0: the index is checked against the table's
    // size, not against the count.
    ASSERT_TRUE(t->GetRanking(0, row, 0));
    EXPECT_FALSE(row.valid);
    EXPECT_EQ(row.name, "me") << "names are left in place";
}

TYPED_TEST(TablesTest, OwnPositionNeedsALoadedKind)
{
    auto* t = this->table;
    t->SetRanking(0, 4, 40, "a", 0);
    t->SetMyIndex(0, 0);
    int index = -1;
    long rank = 0;
    // The position is already set but stays hidden until the kind is marked as loaded.
    EXPECT_FALSE(t->GetMyIndex(index, 0));
    EXPECT_FALSE(t->GetMyRank(rank, 0));
    t->MarkLoaded(0);
    EXPECT_TRUE(t->GetMyIndex(index, 0));
    EXPECT_EQ(index, 0);
    EXPECT_TRUE(t->GetMyRank(rank, 0));
    EXPECT_EQ(rank, 4);
    // An index the answer never filled: no rank.
    t->SetMyIndex(7, 0);
    EXPECT_FALSE(t->GetMyRank(rank, 0));
    EXPECT_TRUE(t->GetMyIndex(index, 0));
    EXPECT_EQ(index, 7);
    // The position 7 set above was valid, so a bad index must replace it and not be ignored;
    // otherwise GetMyIndex would still succeed.
    for (int bad : {-1, 100}) {
        t->SetMyIndex(bad, 0);
        EXPECT_FALSE(t->GetMyIndex(index, 0));
        EXPECT_FALSE(t->GetMyRank(rank, 0));
    }
}

TYPED_TEST(TablesTest, MarkLoadedClearsNeedLoad)
{
    auto* t = this->table;
    t->SetNeedLoadRanking(true, 0);
    EXPECT_TRUE(t->GetNeedLoadRanking(0));
    t->FreeRanking(0);
    EXPECT_TRUE(t->GetNeedLoadRanking(0)) << "need-load is independent of the rows";
    t->MarkLoaded(0);
    EXPECT_FALSE(t->GetNeedLoadRanking(0));
    EXPECT_TRUE(t->IsLoadRanking(0));
}

// FreeRanking leaves the score in the row, as it does the name. Row 3 gets 777 and is then freed,
// and only row 0 is filled again. With the own position at 3, the rank is refused because the row
// is not valid, yet the score still comes back as 777.
TEST(MyRankingTable, MyScoreIgnoresTheValidFlag)
{
    DB_MyRanking* t = DB_MyRanking::getInstance();
    // This test does not use the fixture, so it clears the shared table itself; a loaded flag left
    // by an earlier test would break the first check.
    t->FreeRanking(0);
    long score = -5;
    t->SetMyIndex(3, 0);
    EXPECT_FALSE(t->GetMyScore(score, 0)) << "not loaded";
    t->SetRanking(3, 10, 777, "old", 0);
    t->FreeRanking(0);
    t->SetRanking(0, 1, 900, "top", 0);
    t->SetMyIndex(3, 0);
    t->MarkLoaded(0);
    long rank = 0;
    EXPECT_FALSE(t->GetMyRank(rank, 0));
    EXPECT_TRUE(t->GetMyScore(score, 0));
    EXPECT_EQ(score, 777) << "the score the row held before";
}

} // namespace
