// The trophy table's texts byte for byte, and GetArchive over stored score books.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "play/BasePlayLayer.h"
#include "storage/FileDispatcher.h"
#include "storage/FileInterfacePortable.h"
#include "support/Harness.h"
#include "trophy/ArchiveData.h"

namespace {

std::string Hex(const std::string& s)
{
    static const char d[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : s) {
        out += d[c >> 4];
        out += d[c & 15];
    }
    return out;
}

class ArchiveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        h.reset(new harness::Harness());
        static FileInterfacePortable* store = new FileInterfacePortable();
        if (!FileDispatcher::getInstance()->GetInterface()) FileDispatcher::getInstance()->SetInterface(store);
    }

    // Stores a mode-0 book whose trophy flags are `flags` (index, value).
    void StoreFlags(const std::vector<std::pair<int, int>>& flags)
    {
        BasePlayLayer::_tBasePlayLayerScore book;
        BasePlayLayer::LoadScoreData(0, book);
        for (const auto& f : flags) book.archive[f.first] = f.second;
        BasePlayLayer::SaveScoreData(0, book);
    }

    ArchiveData* archive = ArchiveData::getInstance();
    std::unique_ptr<harness::Harness> h;
};

} // namespace

TEST_F(ArchiveTest, TextsAreExactUtf8)
{
    // Full-width digits, U+30FB dots, and an ASCII space in the craftsman's title.
    EXPECT_EQ(Hex(archive->GetInfo(10)->name), Hex("\xe8\x9a\x8a\xe5\x8f\x96\xe8\x81\xb7\xe4\xba\xba Lv\xef\xbc\x94"));
    EXPECT_EQ(Hex(archive->GetInfo(16)->name), Hex("\xe3\x83\x81\xe3\x83\x83\xe3\x83\xbb\xe3\x83\xbb\xe3\x83\xbb\xe3\x83\xbb"));
    EXPECT_EQ(Hex(archive->GetInfo(18)->name),
              Hex("\xe4\xb8\x8d\xe5\xbf\xab\xe3\x81\xaa\xe7\xbe\xbd\xe9\x9f\xb3\xe3\x83\xbb\xe3\x83\xbb\xe3\x83\xbb"));
    EXPECT_EQ(Hex(archive->GetInfo(0)->condition), Hex("\xe3\x82\xb9\xe3\x82\xb3\xe3\x82\xa2\xe3\x81\x8c\xef\xbc\x90\xe7\x82\xb9"));
    EXPECT_EQ(Hex(archive->GetInfo(31)->condition),
              Hex("\xef\xbc\x91\xef\xbc\x90\xef\xbc\x90\xe5\x9b\x9e\xe7\x9b\xae\xe3\x81\xae\xe3\x81\xba\xe3\x82\x8b\xe3\x81\xbd\xe3\x82\x93"));
    for (int i = 0; i < ArchiveData::kArchiveCount; ++i)
        EXPECT_EQ(archive->GetInfo(i)->image, "treasure_" + std::to_string(i) + ".png");
    EXPECT_EQ(archive->GetInfo(32), nullptr);
    EXPECT_EQ(archive->GetInfo(-1), nullptr);
}

TEST_F(ArchiveTest, ScoreZeroEarnsZeroOneTwoThenNothing)
{
    std::vector<int> got;
    for (int id; (id = archive->GetArchive(0, 0, 0, 0, 0)) >= 0 && got.size() < 10;) {
        got.push_back(id);
        StoreFlags({{id, 1}});
    }
    EXPECT_EQ(got, (std::vector<int>{0, 1, 2}));
}

TEST_F(ArchiveTest, RulesAtTheirThresholds)
{
    // Everything but the trophy under test is flagged, so each answer names that one or none.
    const struct {
        int trophy;
        int score, plays, kills, escapes, mode;
        bool earned;
    } cases[] = {
        {3, 2000, 0, 0, 0, 0, true},   {3, 1999, 0, 0, 0, 0, false}, {2, 500, 0, 0, 0, 0, true},
        {2, 501, 0, 0, 0, 0, false},   {9, 8000, 0, 0, 0, 0, true},  {9, 8000, 0, 0, 0, 1, false},
        {0, 0, 0, 0, 0, 1, false},     {26, 0, 1, 0, 0, 1, true},    {27, 0, 25, 0, 0, 0, true},
        {28, 0, 25, 0, 0, 0, false},   {28, 0, 30, 0, 0, 0, true},   {10, 0, 0, 5, 0, 0, true},
        {10, 0, 0, 4, 0, 0, false},    {16, 0, 0, 0, 10, 0, true},   {16, 0, 0, 0, 9, 0, false},
        {25, 0, 0, 0, 100, 1, true},   {15, 0, 0, 100, 0, 1, true},
    };
    int open = -1;  // the trophy left unflagged in the stored book (GetArchive changes nothing)
    const auto check = [&](int trophy, int score, int plays, int kills, int escapes, int mode, bool earned) {
        if (trophy != open) {
            std::vector<std::pair<int, int>> flags;
            for (int i = 0; i < ArchiveData::kArchiveCount; ++i) flags.push_back({i, i == trophy ? 0 : 1});
            StoreFlags(flags);
            open = trophy;
        }
        EXPECT_EQ(archive->GetArchive(score, plays, kills, escapes, mode), earned ? trophy : -1)
            << "trophy " << trophy << " score " << score << " plays " << plays << " kills " << kills
            << " escapes " << escapes << " mode " << mode;
    };
    for (const auto& c : cases) check(c.trophy, c.score, c.plays, c.kills, c.escapes, c.mode, c.earned);

    // The whole table: each trophy at its threshold, one step short of it, and at its threshold
    // in another mode, where only the counter rules hold.
    enum Rule { ScoreAtMost, ScoreAtLeast, Plays, Escapes, Kills };
    const struct {
        int trophy;
        Rule rule;
        int threshold;
    } table[] = {
        {0, ScoreAtMost, 0},   {1, ScoreAtMost, 50},   {2, ScoreAtMost, 500},   {3, ScoreAtLeast, 2000},
        {4, ScoreAtLeast, 3000}, {5, ScoreAtLeast, 4000}, {6, ScoreAtLeast, 5000}, {7, ScoreAtLeast, 6000},
        {8, ScoreAtLeast, 7000}, {9, ScoreAtLeast, 8000}, {10, Kills, 5},          {11, Kills, 20},
        {12, Kills, 40},       {13, Kills, 60},        {14, Kills, 80},         {15, Kills, 100},
        {16, Escapes, 10},     {17, Escapes, 20},      {18, Escapes, 30},       {19, Escapes, 40},
        {20, Escapes, 50},     {21, Escapes, 60},      {22, Escapes, 70},       {23, Escapes, 80},
        {24, Escapes, 90},     {25, Escapes, 100},     {26, Plays, 1},          {27, Plays, 10},
        {28, Plays, 30},       {29, Plays, 50},        {30, Plays, 75},         {31, Plays, 100},
    };
    ASSERT_EQ(sizeof table / sizeof table[0], size_t(ArchiveData::kArchiveCount));
    for (const auto& row : table) {
        const bool scoreRule = row.rule == ScoreAtMost || row.rule == ScoreAtLeast;
        const int shortOf = row.rule == ScoreAtMost ? row.threshold + 1 : row.threshold - 1;
        for (const int value : {row.threshold, shortOf}) {
            // A score rule is probed with no counters; a counter rule with a score that earns
            // nothing by itself (all score trophies but the probed one are flagged anyway).
            const int score = scoreRule ? value : 1000;
            const int plays = row.rule == Plays ? value : 0;
            const int kills = row.rule == Kills ? value : 0;
            const int escapes = row.rule == Escapes ? value : 0;
            check(row.trophy, score, plays, kills, escapes, 0, value == row.threshold);
            check(row.trophy, score, plays, kills, escapes, 1, value == row.threshold && !scoreRule);
        }
    }
}

TEST_F(ArchiveTest, FirstInIndexOrderAndAnyNonZeroFlagBlocks)
{
    // playCount 30 holds for 26, 27 and 28.
    EXPECT_EQ(archive->GetArchive(1000, 30, 0, 0, 0), 26);
    StoreFlags({{26, 2}});
    EXPECT_EQ(archive->GetArchive(1000, 30, 0, 0, 0), 27);
    StoreFlags({{27, 1}});
    EXPECT_EQ(archive->GetArchive(1000, 30, 0, 0, 0), 28);
}

TEST_F(ArchiveTest, CallersOwnFlagsCountAsEarned)
{
    int mine[ArchiveData::kArchiveCount] = {};
    mine[0] = 1;
    mine[1] = 1;
    EXPECT_EQ(archive->GetArchive(0, 0, 0, 0, 0, mine), 2);
    EXPECT_EQ(archive->GetArchive(0, 0, 0, 0, 0, nullptr), 0);
    EXPECT_EQ(archive->GetArchive(0, 0, 0, 0, 0), 0);  // the stored book alone still says 0
}
