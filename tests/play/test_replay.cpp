// Replay of round logs that pellora-sim recorded: each gives the round's points again, and a log
// that was changed, cut, forged or mangled is refused with its reason.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "engine/audio/SimpleAudioEngine.h"
#include "engine/system/FileUtils.h"
#include "replay/Replay.h"
#include "storage/FileDispatcher.h"
#include "support/RunProgram.h"

namespace fs = std::filesystem;
using roundlog::ReplayResult;

namespace {

// A file that can't be opened gives an empty vector and no error, because a stream iterator on a
// failed stream equals the end iterator at once. Tests that need the bytes check for emptiness
// themselves.
std::vector<std::uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

using testsupport::ProgramRun;
using testsupport::RunProgram;

// The numbers of the JSON array after `"key":[` in a round line.
std::vector<std::string> ArrayOf(const std::string& line, const std::string& key)
{
    // A flat scan, not a JSON parser: quotes are dropped and each comma splits, so numbers and
    // strings both come back as bare text. It suits arrays without nesting, escapes or commas
    // inside a string. A key that isn't in the line gives an empty list.
    std::vector<std::string> items;
    const size_t at = line.find("\"" + key + "\":[");
    if (at == std::string::npos) return items;
    // The 4 covers the two quotes, the colon and the bracket around the key: for "points" the
    // items start 6 + 4 = 10 characters after the match.
    const size_t from = at + key.size() + 4, to = line.find(']', from);
    std::string item;
    for (size_t i = from; i < to; ++i) {
        if (line[i] == ',') {
            items.push_back(item);
            item.clear();
        } else if (line[i] != '"') {
            item += line[i];
        }
    }
    // The last item has no comma after it, so it is stored here. An empty array leaves nothing to
    // store and gives an empty list.
    if (!item.empty()) items.push_back(item);
    return items;
}

// One finished round of a pellora-sim run: its line and its log.
struct Recorded {
    // The run's name and the round's number within it, such as "seed31-0.2 round 2". Named looks
    // rounds up by this exact text.
    std::string name;
    std::string line;
    std::vector<std::uint8_t> log;
    int total = -1;
    std::vector<int> points;
    std::vector<std::string> outcomes;
};

// The simulator runs once for the whole suite, and the tests share its recorded rounds. They take
// them by const reference and copy a log before changing it, so no test sees another's changes.
class ReplayTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/pellora-replay-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        s_dir = pattern;
        const char* assets = std::getenv("PELLORA_ASSETS");
        // Several seeds and reactions, between them every outcome: great, hit, noticed, sucked.
        const struct {
            const char* name;
            const char* args;
        } runs[] = {
            {"seed31-0.2", "--seed 31 --reaction 0.2 --rounds 2"}, {"seed32-0.5", "--seed 32 --reaction 0.5"},
            {"seed33-early", "--seed 33 --reaction early"},       {"seed34-none", "--seed 34 --reaction none"},
            {"seed35-0.45", "--seed 35 --reaction 0.45 --rounds 2"},
        };
        for (const auto& r : runs) {
            // Each run gets its own data and log directory, so no saved book carries over from one
            // seed to the next and the log numbers start at 001 in each.
            const std::string dir = s_dir + "/" + r.name;
            const ProgramRun run = RunProgram(std::string(PELLORA_SIM_BIN) + (assets ? std::string(" --assets ") + assets : "") +
                                       " --data-dir " + dir + "/data " + r.args + " --round-log " + dir + "/logs");
            ASSERT_EQ(run.status, 0) << r.name;
            int round = 0;
            for (const std::string& line : run.lines) {
                // Only round lines are counted, so other output can't shift the numbering: the
                // n-th round line of a run is paired with the log file numbered n.
                if (line.rfind("{\"round\":", 0) != 0) continue;
                Recorded rec;
                rec.name = std::string(r.name) + " round " + std::to_string(++round);
                rec.line = line;
                char file[32];
                std::snprintf(file, sizeof file, "/logs/round-%03d.log", round);
                rec.log = ReadBytes(dir + file);
                // The 8 is the length of the searched text, quotes and colon included, so atoi
                // starts at the first digit of the total.
                rec.total = std::atoi(line.c_str() + line.find("\"total\":") + 8);
                for (const std::string& p : ArrayOf(line, "points")) rec.points.push_back(std::atoi(p.c_str()));
                rec.outcomes = ArrayOf(line, "outcomes");
                s_rounds.push_back(rec);
            }
        }
    }
    static void TearDownTestSuite()
    {
        // With an error code remove_all reports failure instead of throwing, so a leftover file
        // can't turn the teardown into an error.
        std::error_code ec;
        fs::remove_all(s_dir, ec);
        s_rounds.clear();
    }

    static const Recorded& Named(const std::string& name)
    {
        for (const Recorded& r : s_rounds)
            if (r.name == name) return r;
        // The failure is recorded without stopping the test, and as a reference has to be
        // returned, the first round stands in. This needs at least one recorded round.
        ADD_FAILURE() << "no round " << name;
        return s_rounds.front();
    }

    static std::string s_dir;
    static std::vector<Recorded> s_rounds;
};

std::string ReplayTest::s_dir;
std::vector<Recorded> ReplayTest::s_rounds;

} // namespace

TEST_F(ReplayTest, EveryRecordedRoundReplaysToThePointsOfItsLine)
{
    // Five runs, two of them with two rounds: 2 + 1 + 1 + 1 + 2 = 7.
    ASSERT_EQ(s_rounds.size(), 7u);
    std::set<std::string> outcomes;
    int afterAdvert = 0;
    for (const Recorded& r : s_rounds) {
        SCOPED_TRACE(r.name + ": " + r.line);
        ASSERT_FALSE(r.log.empty());
        // A typical round's log is a few hundred bytes at most.
        EXPECT_LE(r.log.size(), 1024u);
        const ReplayResult result = roundlog::VerifyRoundLog(r.log);
        ASSERT_TRUE(result.ok) << result.reason;
        EXPECT_EQ(result.total, r.total);
        ASSERT_EQ(r.points.size(), 8u);
        for (int i = 0; i < 8; ++i) EXPECT_EQ(result.points[i], r.points[i]) << "mosquito " << i + 1;
        // Gathered over all the rounds, since no single run has to show all four outcomes; the set
        // is compared after the loop.
        outcomes.insert(r.outcomes.begin(), r.outcomes.end());
        roundlog::RoundLog log;
        ASSERT_EQ(roundlog::Decode(r.log, log), "");
        // An exact comparison of floats works here because 1.0 has an exact binary form and is
        // stored in the log as it is.
        if (log.startDelay == 1.f) ++afterAdvert;
    }
    EXPECT_EQ(outcomes, (std::set<std::string>{"great", "hit", "noticed", "sucked"}));
    // A retry after an interstitial advert waits a second longer for its first mosquito.
    EXPECT_GE(afterAdvert, 1);
}

// Recorded by a Debug build of pellora-sim (build-debug/bin/pellora-sim --seed N --reaction R
// --round-log DIR), replayed here by whatever build type runs the tests.
TEST(ReplayCommitted, LogsOfADebugBuildReplayToTheirTotals)
{
    // The points of the first mosquito are checked beside the total. The numbers fit together:
    // 7952 is 8 times 994, 328 is 8 times 41, and 128 is 4 times 32.
    const struct {
        const char* file;
        int total;
        int firstPoints;
    } logs[] = {
        {"debug-seed21-reaction-0.3.log", 7952, 994}, {"debug-seed22-reaction-0.5.log", 128, 32},
        {"debug-seed23-reaction-early.log", 0, 0},    {"debug-seed24-reaction-none.log", 0, 0},
        {"debug-seed25-reaction-0.39.log", 328, 41},
    };
    for (const auto& l : logs) {
        SCOPED_TRACE(l.file);
        const std::vector<std::uint8_t> bytes = ReadBytes(std::string(PELLORA_PLAY_LOGS) + "/" + l.file);
        // ReadBytes gives no error for a missing file, so this tells a wrong log directory apart
        // from a log that was refused.
        ASSERT_FALSE(bytes.empty());
        const ReplayResult result = roundlog::VerifyRoundLog(bytes);
        ASSERT_TRUE(result.ok) << result.reason;
        EXPECT_EQ(result.total, l.total);
        EXPECT_EQ(result.points[0], l.firstPoints);
    }
}

TEST_F(ReplayTest, AForgedTotalOrForgedPointsWithAValidLogAreRefused)
{
    const Recorded& hit = Named("seed32-0.5 round 1");
    roundlog::RoundLog log;
    ASSERT_EQ(roundlog::Decode(hit.log, log), "");
    // The reasons expected below quote 128 and 32, so the test stops here if the recorded round is
    // another one.
    ASSERT_EQ(log.total, 128);

    roundlog::RoundLog forged = log;
    // Encode writes the false total without complaint, so the log is well formed and only the
    // replay can contradict it. The points are left true, which makes the total the first thing
    // that differs.
    forged.total = 8000;
    ReplayResult r = roundlog::VerifyRoundLog(roundlog::Encode(forged));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.reason, "the replay totals 128, not the 8000 the log claims");

    forged = log;
    forged.points[0] = 1000;
    // The total is raised along with the points, 128 - 32 + 1000 = 1096, so the log agrees with
    // itself and adding up its points would not expose it. Both claims now differ from the replay,
    // and the expected reason shows that the points are compared before the total.
    forged.total = log.total - log.points[0] + 1000;
    r = roundlog::VerifyRoundLog(roundlog::Encode(forged));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.reason, "mosquito 1 is worth 32 points in the replay, not the 1000 the log claims");
}

TEST_F(ReplayTest, ALogWithATouchOrATimeStepChangedIsRefused)
{
    const Recorded& hit = Named("seed32-0.5 round 1");
    roundlog::RoundLog log;
    ASSERT_EQ(roundlog::Decode(hit.log, log), "");
    ASSERT_GE(log.touches.size(), 4u);
    // Where the fields are in these bytes: the header, the runs, then the touches.
    auto varintSize = [](std::uint32_t v) {
        size_t n = 1;
        for (; v >= 0x80; v >>= 7) ++n;
        return n;
    };
    // The first 11 bytes are the version at 0, the generator's six bytes at 1 to 6 and the start
    // delay's four at 7 to 10. The number of frame runs follows, with a size that depends on its
    // value.
    size_t at = 11 + varintSize(static_cast<std::uint32_t>(log.frames.size()));
    const size_t firstRun = at;
    // A run is a four-byte time step followed by its frame count. This walk has to match Encode
    // field by field, or the offsets below hit other fields than their names say.
    for (const roundlog::FrameRun& run : log.frames) at += 4 + varintSize(run.count);
    at += varintSize(static_cast<std::uint32_t>(log.touches.size()));
    std::vector<size_t> touchAt;
    std::uint32_t previous = 0;
    // A touch is stored as the frames since the touch before it, then one byte for its kind.
    // Touches after frames 200 and 203 are stored as 200 and 3, taking 2 + 1 and 1 + 1 bytes. The
    // subtraction is unsigned, so the touches must be in frame order.
    for (const roundlog::Touch& t : log.touches) {
        touchAt.push_back(at);
        at += varintSize(t.afterFrame - previous) + 1;
        previous = t.afterFrame;
    }
    struct Place {
        std::string name;
        size_t offset;
        int add;
        bool decides;  // false: the round is the same, and the log still proves its total
    };
    std::vector<Place> places = {
        {"the generator's low byte", 1, 1, true},
        {"the generator's high byte", 6, 1, true},
        {"the start delay's high byte (0.5 s)", 10, 0x3f, true},
        {"the first time step's third byte", firstRun + 2, 1, true},
        {"the first time step's exponent", firstRun + 3, 1, true},
        {"the first run's count", firstRun + 4, 1, true},
    };
    for (size_t i = 0; i < touchAt.size(); ++i) {
        // A touch one frame later moves every touch after it (they count from the one before).
        // A press turned into a release is a slap that never came; a release decides nothing,
        // and one turned into a press falls while the hit's hand is down, when the button is dead.
        const bool press = log.touches[i].kind == roundlog::kPress;
        const bool last = i + 1 == touchAt.size();
        places.push_back({"touch " + std::to_string(i + 1) + "'s frame", touchAt[i], 1, !last || press});
        // The kind byte comes right after the touch's frame difference, so that number's size is
        // skipped. The first touch counts from frame 0.
        const size_t kindAt = touchAt[i] + varintSize(log.touches[i].afterFrame - (i ? log.touches[i - 1].afterFrame : 0));
        places.push_back({"touch " + std::to_string(i + 1) + "'s kind", kindAt, press ? 1 : -1, press});
    }
    for (const Place& p : places) {
        SCOPED_TRACE(p.name);
        // Each place starts from the recorded bytes again, so exactly one byte differs from the
        // good log.
        std::vector<std::uint8_t> changed = hit.log;
        ASSERT_LT(p.offset, changed.size());
        // The sum is cast back to a byte, so it wraps at 256 and a change of -1 works too.
        changed[p.offset] = static_cast<std::uint8_t>(changed[p.offset] + p.add);
        const ReplayResult r = roundlog::VerifyRoundLog(changed);
        if (p.decides) {
            EXPECT_FALSE(r.ok) << "replayed to " << r.total;
            EXPECT_FALSE(r.reason.empty());
        } else {
            // A change that decides nothing must still be accepted with the same total: the log is
            // judged by the round it replays to, not by a comparison of its bytes.
            EXPECT_TRUE(r.ok) << r.reason;
            EXPECT_EQ(r.total, hit.total);
        }
    }
}

TEST_F(ReplayTest, ACutOversizedOrMisversionedLogAndGarbageBase64AreRefused)
{
    const std::vector<std::uint8_t>& good = Named("seed31-0.2 round 1").log;
    // The expected reason places the last three bytes within the points, so everything before them
    // still decodes.
    std::vector<std::uint8_t> cut(good.begin(), good.end() - 3);
    EXPECT_EQ(roundlog::VerifyRoundLog(cut).reason, "the log ends inside its points");
    std::vector<std::uint8_t> oversized = good;
    // One byte over the limit, padded with zeros behind an otherwise good log, so the size alone
    // is what gets it refused.
    oversized.resize(roundlog::kMaxBytes + 1, 0);
    EXPECT_EQ(roundlog::VerifyRoundLog(oversized).reason, "the log is 16385 bytes, over the 16384 allowed");
    std::vector<std::uint8_t> version = good;
    version[0] = 7;
    EXPECT_EQ(roundlog::VerifyRoundLog(version).reason, "the log is of version 7, not 1");
    EXPECT_EQ(roundlog::VerifyRoundLog({}).reason, "the log is empty");

    // The offset counts from zero: n, o and t are 0 to 2 and the star is 3.
    EXPECT_EQ(roundlog::VerifyRoundLogBase64("not*base64").reason,
              "the base64 text has a character that is not URL-safe base64 at offset 3");
    const ReplayResult viaText = roundlog::VerifyRoundLogBase64(roundlog::EncodeBase64Url(good));
    EXPECT_TRUE(viaText.ok) << viaText.reason;
}

namespace {
// A file store that counts what it is asked.
class CountingFiles : public FileInterface {
public:
    char* Load(char* path, unsigned int& size) override
    {
        (void)path;
        (void)size;
        // Load and Save share one counter and both report failure, so a replay that touches
        // storage at all is noticed, whichever way it goes.
        ++calls;
        return nullptr;
    }
    bool Save(void* data, unsigned int size, char* path) override
    {
        (void)data;
        (void)size;
        (void)path;
        ++calls;
        return false;
    }
    int calls = 0;
};
} // namespace

TEST_F(ReplayTest, AReplayLeavesTheSaveFilesTheGeneratorTheAssetRootAndTheSoundAlone)
{
    engine::NullAudioBackend* sound = engine::SimpleAudioEngine::getInstance()->getNullBackend();
    ASSERT_NE(sound, nullptr);
    // Other tests in the same process may have made sounds already, so the count is compared with
    // this one and not with zero.
    const size_t soundCalls = sound->calls().size();
    CountingFiles files;
    FileInterface* before = FileDispatcher::getInstance()->GetInterface();
    FileDispatcher::getInstance()->SetInterface(&files);
    // The real pack: a replay that drew on it would load its pictures and play its sounds.
    const char* pack = std::getenv("PELLORA_ASSETS");
    ASSERT_NE(pack, nullptr);
    engine::FileUtils::getInstance()->setAssetRoot(pack);
    const std::string assetRoot = engine::FileUtils::getInstance()->getAssetRoot();
    // The seed fixes what the next draw must be. After the replay one number is drawn, and the
    // same seed is set again at the end to get the number to compare it with.
    srand48(4242);
    const ReplayResult r = roundlog::VerifyRoundLog(Named("seed35-0.45 round 2").log);
    const long next = lrand48();
    // Read before the old interface is put back, to show that the replay neither replaced the
    // store nor left another one in place.
    FileInterface* after = FileDispatcher::getInstance()->GetInterface();
    FileDispatcher::getInstance()->SetInterface(before);
    EXPECT_TRUE(r.ok) << r.reason;
    EXPECT_EQ(files.calls, 0);
    EXPECT_EQ(sound->calls().size(), soundCalls);
    EXPECT_EQ(after, &files);
    EXPECT_EQ(engine::FileUtils::getInstance()->getAssetRoot(), assetRoot);
    srand48(4242);
    EXPECT_EQ(next, lrand48());
}

TEST_F(ReplayTest, PelloraReplayPrintsTheVerdictWithItsExitStatus)
{
    const std::string bin = PELLORA_REPLAY_BIN;
    const Recorded& r = Named("seed32-0.5 round 1");
    const std::string logFile = s_dir + "/seed32-0.5/logs/round-001.log";
    const std::string textFile = s_dir + "/as-text.txt";
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // program reads it. The newline checks that text with a line end is accepted.
    std::ofstream(textFile) << roundlog::EncodeBase64Url(r.log) << "\n";
    const std::string garbage = s_dir + "/garbage.txt";
    std::ofstream(garbage) << "%%% not a log %%%";

    // The bot slaps each mosquito 0.5 s into its suck; the last four drink their fill first.
    const std::string kHitLine = "{\"ok\":true,\"points\":[32,32,32,32,0,0,0,0],\"total\":128,"
                                 "\"reactions\":[0.5000,0.5000,0.5000,0.5000,-1,-1,-1,-1]}";
    // The exit status is 0 for a log that holds, 1 for one that is refused or can't be read, and 2
    // for a wrong command line.
    const struct {
        std::string args;
        int status;
        std::string line;
    } cases[] = {
        {logFile, 0, kHitLine},
        {textFile, 0, kHitLine},
        {garbage, 1, "{\"ok\":false,\"reason\":\"the log is of version 37, not 1\"}"},
        {s_dir + "/missing.log", 1, ""},
        {"", 2, ""},
        {"--frobnicate", 2, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const ProgramRun run = RunProgram(bin + " " + c.args);
        EXPECT_EQ(run.status, c.status);
        // An empty expected line means that the program may give no line at all, not one empty
        // line.
        if (c.line.empty())
            EXPECT_TRUE(run.lines.empty());
        else
            EXPECT_EQ(run.lines, std::vector<std::string>{c.line});
    }
}
