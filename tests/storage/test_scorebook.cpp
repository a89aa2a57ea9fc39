// The score book (PlayLayer_<mode>) and the local ranking store (RankingData_<kind>).
#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <unistd.h>

#include "engine/system/Log.h"

#include "StorageTestSupport.h"
#include "storage/MessagepackUtil.h"
#include "storage/RankingData.h"
#include "play/BasePlayLayer.h"
#include "storage/ScoreBook.h"

using namespace storagetest;
using testsupport::TempDir;
using Score = BasePlayLayer::_tBasePlayLayerScore;

namespace {

// A current and a legacy writable directory, both empty.
class ScoreBookTest : public ::testing::Test {
protected:
    // FileUtils is one shared instance, so its two paths are remembered before they are replaced.
    // The order matters: once the temporary paths are set, the old ones can no longer be read
    // back. Each test gets a new fixture, and with it two new directories.
    void SetUp() override
    {
        installStore();
        auto* files = engine::FileUtils::getInstance();
        m_savedCurrent = files->getWritablePath();
        m_savedLegacy = files->getLegacyWritablePath();
        files->setWritablePath(m_current.path());
        files->setLegacyWritablePath(m_legacy.path());
    }
    // Runs before the TempDir members are destroyed, so the shared paths no longer point at them
    // when they go. It also runs after a fatal failure in the test body.
    void TearDown() override
    {
        auto* files = engine::FileUtils::getInstance();
        files->setWritablePath(m_savedCurrent);
        files->setLegacyWritablePath(m_savedLegacy);
    }

    // Builds a record whose fields differ from the defaults. The load at its start reads slot 0
    // from the writable directory in force at the time of the call, so a test that switches
    // directories must do so before calling this.
    static Score filled()
    {
        Score s;
        BasePlayLayer::LoadScoreData(0, s);  // defaults (no file yet in a fresh fixture)
        s.playerName = "\xe3\x81\x82\xe3\x81\x84";
        s.password = "secret";
        s.uuid = "u-0123456789";
        s.seVolume = 0.4f;
        s.secondVolume = 0.6f;
        s.reservedA = -3;
        s.reservedB = 77;
        s.reviewDone = 1;
        for (int k = 0; k < 20; ++k) {
            s.game[k].score = 8000 - k * 50;
            s.game[k].check = "check" + std::to_string(k);
        }
        for (int j = 0; j < 32; ++j) s.archive[j] = j % 3;
        s.playCount = 12;
        s.cleanKillCount = 34;
        s.escapeCount = 56;
        return s;
    }

    // Compares field by field, including all 20 rounds and 32 archive entries, and prints the
    // index of a mismatch. The volumes are compared exactly, because saving keeps them as 32-bit
    // floats.
    static void expectEqual(const Score& a, const Score& b)
    {
        EXPECT_EQ(a.playerName, b.playerName);
        EXPECT_EQ(a.password, b.password);
        EXPECT_EQ(a.uuid, b.uuid);
        EXPECT_EQ(a.seVolume, b.seVolume);
        EXPECT_EQ(a.secondVolume, b.secondVolume);
        EXPECT_EQ(a.reservedA, b.reservedA);
        EXPECT_EQ(a.reservedB, b.reservedB);
        EXPECT_EQ(a.reviewDone, b.reviewDone);
        for (int k = 0; k < 20; ++k) {
            EXPECT_EQ(a.game[k].score, b.game[k].score) << k;
            EXPECT_EQ(a.game[k].check, b.game[k].check) << k;
        }
        for (int j = 0; j < 32; ++j) EXPECT_EQ(a.archive[j], b.archive[j]) << j;
        EXPECT_EQ(a.playCount, b.playCount);
        EXPECT_EQ(a.cleanKillCount, b.cleanKillCount);
        EXPECT_EQ(a.escapeCount, b.escapeCount);
    }

    // Takes its expectation from SetDefaults. The two extra checks pin the defaults that are not
    // zero, so a change in SetDefaults itself does not pass unnoticed.
    static void expectDefaults(const Score& s)
    {
        Score d;
        scorebook::SetDefaults(d);
        expectEqual(s, d);
        EXPECT_EQ(d.seVolume, 1.0f);
        EXPECT_EQ(d.reservedB, 1);
    }

    TempDir m_current, m_legacy;
    std::string m_savedCurrent, m_savedLegacy;
};

} // namespace

TEST_F(ScoreBookTest, NoFileGivesDefaultsAndWritesNothing)
{
    Score s = filled();  // a record with other values must be reset
    // The load reports success even though there was nothing to read; a missing file is the normal
    // first start.
    ASSERT_TRUE(BasePlayLayer::LoadScoreData(0, s));
    expectDefaults(s);
    EXPECT_FALSE(fileExists(m_current / "PlayLayer_0"));
    EXPECT_FALSE(fileExists(m_legacy / "PlayLayer_0"));
}

TEST_F(ScoreBookTest, SaveAndLoadRoundTripEveryField)
{
    Score s = filled();
    ASSERT_TRUE(BasePlayLayer::SaveScoreData(0, s));
    EXPECT_TRUE(fileExists(m_current / "PlayLayer_0")) << "the name has no extension";
    EXPECT_FALSE(fileExists(m_legacy / "PlayLayer_0")) << "the legacy directory is never written";
    Score back;
    BasePlayLayer::LoadScoreData(0, back);
    expectEqual(back, s);

    // The default score book saves to the 108-byte file.
    Score d;
    // The second save replaces the first in the same slot, so the size read below is that of the
    // default record.
    scorebook::SetDefaults(d);
    BasePlayLayer::SaveScoreData(0, d);
    EXPECT_EQ(readFile(m_current / "PlayLayer_0").size(), 108u);
}

TEST_F(ScoreBookTest, LegacyDirectoryIsReadUntilTheFirstSave)
{
    Score s = filled();
    std::string legacy = m_legacy / "PlayLayer_0";
    // The record is written straight to the legacy path, because SaveScoreData writes only to the
    // current directory.
    ASSERT_TRUE(MessagepackUtil<DataPlayer>().Save(scorebook::ToRecord(s), &legacy[0]));
    // Kept to show further down that saving did not change the legacy file by a single byte.
    const Bytes legacyBytes = readFile(legacy);

    Score loaded;
    BasePlayLayer::LoadScoreData(0, loaded);
    expectEqual(loaded, s);

    loaded.playCount = 99;
    BasePlayLayer::SaveScoreData(0, loaded);
    EXPECT_EQ(readFile(legacy), legacyBytes);
    ::remove(legacy.c_str());
    // With the legacy file removed, the 99 can only come from the file that the save made in the
    // current directory. The uuid shows that the fields loaded from the legacy file were carried
    // over with it.
    Score again;
    BasePlayLayer::LoadScoreData(0, again);
    EXPECT_EQ(again.playCount, 99);
    EXPECT_EQ(again.uuid, s.uuid);
}

// A current file that fails half way (element 8 an integer) must not leak its leading fields
// into the legacy record that is loaded next.
TEST_F(ScoreBookTest, FailedCurrentLoadLeavesNothingInTheLegacyLoad)
{
    Mp bad;
    // Elements 0 to 7 are valid and would be converted before element 8 stops the load. That puts
    // 5, 4444 and "current-name" in the record, ready to leak.
    bad.arr(14).i(5).arr(1).i(4444).arr(0).i(0).arr(0).s("current-name").s("").s("");
    bad.i(1).f(1).i(1).i(0).i(0).i(0);  // element 8, a float field, holds an integer
    writeFile(m_current / "PlayLayer_0", independentFile(bad.b));
    Mp shortLegacy;
    // The legacy record ends after its scores, so it does not overwrite the name itself. If both
    // loads shared one record, playerName would still read "current-name".
    shortLegacy.arr(2).i(0).arr(2).i(10).i(9);
    writeFile(m_legacy / "PlayLayer_0", independentFile(shortLegacy.b));

    Score s;
    BasePlayLayer::LoadScoreData(0, s);
    EXPECT_EQ(s.game[0].score, 10);
    EXPECT_EQ(s.game[1].score, 9);
    EXPECT_EQ(s.playerName, "");
    EXPECT_EQ(s.reservedA, 0);
}

TEST_F(ScoreBookTest, ShortVectorsFillLeadingEntriesIndependently)
{
    Mp m;
    // Five scores, three archive entries and playCount 8 are followed by two checks. Each vector
    // is shorter than the array it fills, and each by a different amount, so a length taken from
    // the wrong vector would show.
    m.arr(5).i(0).arr(5).i(500).i(400).i(300).i(200).i(100).arr(3).i(1).i(2).i(1).i(8);
    m.arr(2).s("a").s("b");
    writeFile(m_current / "PlayLayer_0", independentFile(m.b));
    Score s;
    BasePlayLayer::LoadScoreData(0, s);
    // The initialiser lists five values and the language sets the other fifteen to zero, which is
    // what the unfilled rounds must hold.
    const int scores[20] = {500, 400, 300, 200, 100};
    for (int k = 0; k < 20; ++k) EXPECT_EQ(s.game[k].score, scores[k]) << k;
    EXPECT_EQ(s.game[0].check, "a");
    EXPECT_EQ(s.game[1].check, "b");
    for (int k = 2; k < 20; ++k) EXPECT_EQ(s.game[k].check, "") << k;
    EXPECT_EQ(s.archive[0], 1);
    EXPECT_EQ(s.archive[2], 1);
    EXPECT_EQ(s.archive[3], 0);
    EXPECT_EQ(s.playCount, 8);
    // The record stops at element 4, so the volume and reservedB keep their non-zero defaults.
    EXPECT_EQ(s.seVolume, 1.0f);
    EXPECT_EQ(s.reservedB, 1);
}

TEST_F(ScoreBookTest, DamagedFilesGiveDefaults)
{
    // The first two wrap a bad record in a proper file: 9e announces 14 elements and only one
    // follows. The last two are already wrong as files.
    const Bytes damaged[] = {
        independentFile(fromHex("dd ff ff ff ff")),  // claims 4G elements
        independentFile(fromHex("9e 00")),           // truncated
        fromHex("65 00 00 00 01 02 03 04 05 06 07 08"),  // length beyond the body
        fromHex("01 02"),
    };
    for (const Bytes& file : damaged) {
        writeFile(m_current / "PlayLayer_0", file);
        Score s = filled();
        ASSERT_TRUE(BasePlayLayer::LoadScoreData(0, s));
        expectDefaults(s);
    }
}

// ---- damaged files: moved aside, the previous save loads ----------------------------------------

namespace {

// Collects the engine's log lines while it lives.
class LogLines {
public:
    // setLogSink returns the sink it replaces, and the destructor puts that one back. The lambda
    // holds `this`, so the object must stay where it is while installed, and nested ones must end
    // in reverse order, as locals do.
    LogLines() { m_previous = engine::setLogSink([this](const std::string& line) { lines.push_back(line); }); }
    ~LogLines() { engine::setLogSink(m_previous); }
    std::vector<std::string> lines;

private:
    engine::LogSink m_previous;
};

// Changes one bit and keeps the size. The assertion leaves only this function, so when the offset
// is past the end the file stays undamaged and the calling test goes on with a recorded failure.
void flipByte(const std::string& path, size_t at)
{
    Bytes b = readFile(path);
    ASSERT_GT(b.size(), at) << path;
    b[at] ^= 0x10;
    writeFile(path, b);
}

// The size and the first bytes of a file: enough to recognise it, cheap for a huge one.
std::string fingerprint(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return "missing";
    char head[256];
    in.read(head, sizeof head);
    std::string out(head, size_t(in.gcount()));
    // Reading a file shorter than 256 bytes sets the end and fail flags, and with those set the
    // seek would not work and tellg would return -1. Clearing them first lets a 108-byte file give
    // "108:" and its bytes.
    in.clear();
    in.seekg(0, std::ios::end);
    return std::to_string(in.tellg()) + ":" + out;
}

} // namespace

// One damaged byte must not cost the player everything: the file that does not decode is moved
// aside (where the next save cannot overwrite it) with one log line, and the previous
// generation, which every save keeps, is loaded in its place.
TEST_F(ScoreBookTest, DamagedFileIsMovedAsideAndThePreviousSaveLoads)
{
    enum Loaded { kOlder, kDefaults };
    // Describes one way to lose the current file and what must follow. `damage` gets the path of
    // the current file after the saves. `loaded` tells which values the next load must give, and
    // `movedAside` whether a .damaged-1 copy and a log line are expected.
    struct Case {
        const char* what;
        int saves;  // 1: no previous generation yet
        std::function<void(const std::string& path)> damage;
        Loaded loaded;
        bool movedAside;
    };
    // After two saves the newer record is in the file itself and the older one in .previous.
    // Growing the file with truncate fills it with zeros, which gives a huge file without writing
    // 300 MB from the test.
    const std::vector<Case> cases = {
        {"a flipped byte", 2, [](const std::string& p) { flipByte(p, 60); }, kOlder, true},
        {"a flipped byte, no previous save", 1, [](const std::string& p) { flipByte(p, 60); }, kDefaults, true},
        {"cut short", 2, [](const std::string& p) { ASSERT_EQ(::truncate(p.c_str(), 52), 0); }, kOlder, true},
        {"300 MB", 2, [](const std::string& p) { ASSERT_EQ(::truncate(p.c_str(), off_t(300) * 1000 * 1000), 0); },
         kOlder, true},
        {"another key", 2,
         [](const std::string& p) { writeFile(p, independentFile(defaultPlayerBytes(), Bytes{1, 2, 3})); }, kOlder,
         true},
        {"removed (a reset): the previous save does not come back", 2,
         [](const std::string& p) { ::unlink(p.c_str()); }, kDefaults, false},
        {"the previous one damaged too", 2,
         [](const std::string& p) {
             // With both generations damaged only the defaults are left, and the load must still
             // log a single line.
             flipByte(p, 60);
             flipByte(p + ".previous", 60);
         },
         kDefaults, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A directory of its own for each case keeps the .previous and .damaged files of one case
        // from being found by the next. It must be set before filled() is called, since that loads
        // from it.
        TempDir dir;
        engine::FileUtils::getInstance()->setWritablePath(dir.path());
        const std::string path = dir / "PlayLayer_0";
        Score older = filled();
        Score newer = filled();
        // playCount is the only difference, 12 in the older record and 13 in the newer, so it
        // alone tells which generation was loaded.
        newer.playCount = older.playCount + 1;
        if (c.saves == 2) BasePlayLayer::SaveScoreData(0, older);
        BasePlayLayer::SaveScoreData(0, newer);
        c.damage(path);
        // Taken before the load, because the load renames the file.
        const std::string damagedBytes = fingerprint(path);

        // Installed only after the saves and the damage, so it records the loads alone.
        LogLines log;
        Score s;
        ASSERT_TRUE(BasePlayLayer::LoadScoreData(0, s));
        if (c.loaded == kOlder) {
            expectEqual(s, older);
        } else {
            expectDefaults(s);
        }
        // The previous save takes the damaged file's place, so the next load reads it too.
        EXPECT_EQ(fileExists(path), c.loaded == kOlder);
        EXPECT_EQ(fileExists(path + ".damaged-1"), c.movedAside);
        Score second;
        // A second load must give the same result. The line count checked below covers both loads,
        // so it also shows that the second one found nothing more to report.
        BasePlayLayer::LoadScoreData(0, second);
        EXPECT_EQ(second.playCount, s.playCount);
        if (c.movedAside) {
            EXPECT_EQ(fingerprint(path + ".damaged-1"), damagedBytes);
            ASSERT_EQ(log.lines.size(), 1u);
            EXPECT_NE(log.lines[0].find(path + " does not decode: moved to " + path + ".damaged-1"),
                      std::string::npos) << log.lines[0];
        } else {
            EXPECT_TRUE(log.lines.empty());
        }

        // Playing on saves a new file; what was moved aside stays for recovery.
        s.playCount += 10;
        // This save goes to the normal name. It must neither rotate nor overwrite the copy moved
        // aside, which is compared once more below.
        BasePlayLayer::SaveScoreData(0, s);
        Score again;
        BasePlayLayer::LoadScoreData(0, again);
        EXPECT_EQ(again.playCount, s.playCount);
        if (c.movedAside) {
            EXPECT_EQ(fingerprint(path + ".damaged-1"), damagedBytes);
        }
    }
    // The last case's directory is already gone, so the shared path goes back to the fixture's
    // own.
    engine::FileUtils::getInstance()->setWritablePath(m_current.path());
}

// The last three damaged files are kept, the newest first; the ranking store is kept the same way.
TEST_F(ScoreBookTest, TheLastThreeDamagedFilesAreKept)
{
    const std::string path = m_current / "PlayLayer_0";
    for (int round = 1; round <= 4; ++round) {
        // Three bytes do not decode as a file, and the first one marks the round. Each load moves
        // the file to .damaged-1 and pushes the older ones up by one, so after four rounds the
        // numbers hold 4, 3 and 2, and round 1 has dropped out.
        writeFile(path, Bytes{uint8_t(round), 0, 0});
        Score s;
        BasePlayLayer::LoadScoreData(0, s);
    }
    EXPECT_EQ(readFile(path + ".damaged-1"), (Bytes{4, 0, 0}));
    EXPECT_EQ(readFile(path + ".damaged-2"), (Bytes{3, 0, 0}));
    EXPECT_EQ(readFile(path + ".damaged-3"), (Bytes{2, 0, 0}));
    EXPECT_FALSE(fileExists(path + ".damaged-4"));

    RankingData* rd = RankingData::getInstance();
    RankingData::_tRankingSave save;
    save.unsent = 1;
    save.lastRank = 57;
    save.lastLoadTime = 1700000000;
    rd->SaveData(0, save);
    save.unsent = 0;
    save.lastRank = 60;
    rd->SaveData(0, save);
    // Only the second save is damaged, so the load must return the first one: unsent 1 and rank
    // 57, not 0 and 60.
    flipByte(m_current / "RankingData_0", 5);
    RankingData::_tRankingSave back;
    rd->LoadData(0, back);
    EXPECT_EQ(back.unsent, 1);
    EXPECT_EQ(back.lastRank, 57);
    EXPECT_EQ(back.lastLoadTime, 1700000000);
    EXPECT_TRUE(fileExists(m_current / "RankingData_0.damaged-1"));
}

// A save that fails says so in one line with the path; the callers are still told success.
TEST_F(ScoreBookTest, AFailedSaveLogsItsPath)
{
    // The directory is not created, so opening a file in it fails. The trailing slash is needed
    // because the expected message joins directory and file name directly.
    const std::string missing = m_current / "no-such-dir/";
    engine::FileUtils::getInstance()->setWritablePath(missing);
    const struct {
        const char* file;
        std::function<bool()> save;
    } cases[] = {
        {"PlayLayer_0", [] { Score s = filled(); return BasePlayLayer::SaveScoreData(0, s); }},
        {"RankingData_0", [] { RankingData::_tRankingSave r; return RankingData::getInstance()->SaveData(0, r); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // The score book case also loads inside filled() while this sink is active. The single
        // expected line therefore shows too that loading from a missing directory logs nothing.
        LogLines log;
        EXPECT_TRUE(c.save());
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_EQ(log.lines[0], missing + c.file + " not saved: No such file or directory");
    }
    engine::FileUtils::getInstance()->setWritablePath(m_current.path());
}

// ---- local ranking store ---------------------------------------------------------------------

TEST_F(ScoreBookTest, RankingStoreDefaultsRoundTripAndTable)
{
    RankingData* rd = RankingData::getInstance();
    RankingData::_tRankingSave save;
    save.unsent = 9;
    // Without a file lastLoadTime is set to the current time. Reading the clock before and after
    // the load gives a range, so the test does not fail when a second passes in between.
    const long before = long(std::time(nullptr));
    ASSERT_TRUE(rd->LoadData(0, save));
    const long after = long(std::time(nullptr));
    EXPECT_EQ(save.unsent, 0);
    EXPECT_EQ(save.lastRank, -1);
    EXPECT_GE(save.lastLoadTime, before);
    EXPECT_LE(save.lastLoadTime, after);
    EXPECT_FALSE(fileExists(m_current / "RankingData_0"));

    save.unsent = 1;
    save.lastRank = 57;
    save.lastLoadTime = 1700000000;
    ASSERT_TRUE(rd->SaveData(0, save));
    EXPECT_TRUE(fileExists(m_current / "RankingData_0"));
    // 0x39 is rank 57, and 65 53 f1 00 is 1700000000, which needs the 32-bit form.
    EXPECT_EQ(independentPlain(readFile(m_current / "RankingData_0")), fromHex("93 01 39 ce 65 53 f1 00"));
    RankingData::_tRankingSave back;
    rd->LoadData(0, back);
    EXPECT_EQ(back.unsent, 1);
    EXPECT_EQ(back.lastRank, 57);
    EXPECT_EQ(back.lastLoadTime, 1700000000);

    // No legacy fallback for the ranking store.
    ::remove((m_current / "RankingData_0").c_str());
    std::string legacy = m_legacy / "RankingData_0";
    // Only one save was made above, so no previous generation can step in once the current file is
    // removed. `back` still holds unsent 1 from the last load, and so does the legacy file; 0
    // means that the defaults were set.
    DataRanking stale;
    stale.unsent = 1;
    MessagepackUtil<DataRanking>().Save(stale, &legacy[0]);
    rd->LoadData(0, back);
    EXPECT_EQ(back.unsent, 0);

    // The same description is returned for every kind tried, also for -1 and 5.
    for (int kind : {0, 1, 5, -1}) {
        const RankingData::_tRankingInfo info = rd->GetRankingInfo(kind);
        EXPECT_EQ(info.spareA, 0) << kind;
        EXPECT_EQ(info.reverse, 1) << kind;
        EXPECT_EQ(info.spareB, 1) << kind;
    }

    Score s;
    BasePlayLayer::LoadScoreData(0, s);
    long value = 123;
    EXPECT_TRUE(rd->GetScore(s, 0, value));
    EXPECT_EQ(value, 0) << "entry 0 even when no round was played";
    s.game[0].score = 7200;
    s.game[1].score = 9000;
    // Entry 1 is higher on purpose: the result must be the first entry, 7200, not the largest,
    // 9000.
    EXPECT_TRUE(rd->GetScore(s, 0, value));
    EXPECT_EQ(value, 7200);
    value = 5;
    // For kind 1 the call returns false and must leave the caller's value as it was.
    EXPECT_FALSE(rd->GetScore(s, 1, value));
    EXPECT_EQ(value, 5);
}
