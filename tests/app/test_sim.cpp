// pellora-sim as a program: the JSON lines of a whole run, usage errors and the no-progress exit.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ranking/NetTestSupport.h"

#ifdef PELLORA_SIM_SHOTS_TESTED
#include <cairo.h>
#endif
#include "engine/image/Image.h"
#include "storage/FileDispatcher.h"
#include "storage/FileInterfacePortable.h"
#include "storage/MessagepackUtil.h"
#include "storage/RankingData.h"
#include "storage/ScoreBook.h"
#include "support/RunProgram.h"

namespace {

using Outcome = testsupport::ProgramRun;

Outcome RunSim(const std::string& args)
{
    const char* assets = std::getenv("PELLORA_ASSETS");
    return testsupport::RunProgram(std::string(PELLORA_SIM_BIN) + (assets ? std::string(" --assets ") + assets : "") +
                                   " " + args);
}

std::vector<std::string> Scenes(const Outcome& o)
{
    std::vector<std::string> names;
    for (const auto& l : o.lines) {
        const size_t at = l.find("{\"scene\":\"");
        if (at == 0) names.push_back(l.substr(10, l.find('"', 10) - 10));
    }
    return names;
}

TEST(Sim, AFreshRunWithoutAServerRegistersLearnsPlaysAndReturns)
{
    testsupport::TempDir data;
    const Outcome o = RunSim("--data-dir " + data.path() + " --seed 7 --rounds 2 --reaction 0.1");
    ASSERT_EQ(o.status, 0);
    EXPECT_EQ(Scenes(o), (std::vector<std::string>{"LogoScene", "RegisterScene", "HowtoScene", "TitleScene",
                                                   "GameScene", "TitleScene"}));
    int rounds = 0;
    for (const auto& l : o.lines) {
        if (l.rfind("{\"round\":", 0) != 0) continue;
        ++rounds;
        EXPECT_NE(l.find("\"total\":"), std::string::npos);
        EXPECT_NE(l.find("\"outcomes\":[\""), std::string::npos);
        EXPECT_NE(l.find("\"trophies\":["), std::string::npos);
    }
    EXPECT_EQ(rounds, 2);
    ASSERT_FALSE(o.lines.empty());
    EXPECT_EQ(o.lines.back().rfind("{\"done\":true,\"rounds\":2,\"best\":", 0), 0u) << o.lines.back();

    // The name was kept locally, so the next start goes straight to the title.
    const Outcome again = RunSim("--data-dir " + data.path() + " --seed 8 --reaction none");
    ASSERT_EQ(again.status, 0);
    EXPECT_EQ(Scenes(again), (std::vector<std::string>{"LogoScene", "TitleScene", "GameScene", "TitleScene"}));
    bool sucked = false;
    for (const auto& l : again.lines)
        sucked |= l.find("\"total\":0,") != std::string::npos &&
                  l.find("\"sucked\",\"sucked\",\"sucked\",\"sucked\",\"sucked\",\"sucked\",\"sucked\",\"sucked\"") !=
                      std::string::npos;
    EXPECT_TRUE(sucked) << "a bot that never slaps lets all eight suck";
}

TEST(Sim, EarlySlapsAreNoticed)
{
    const Outcome o = RunSim("--seed 3 --reaction early");
    ASSERT_EQ(o.status, 0);
    bool noticed = false;
    for (const auto& l : o.lines) noticed |= l.find("\"noticed\",\"noticed\"") != std::string::npos;
    EXPECT_TRUE(noticed);
}

TEST(Sim, AReactionTimeIsMetExactlyNotAtTheNextFrame)
{
    // 0.39 s is no longer great (41 points); the frame after it (0.4 s) would score 40. Every
    // mosquito sucks at least 0.4 s, so all eight are hit at 0.39 s.
    const Outcome o = RunSim("--seed 5 --reaction 0.39");
    ASSERT_EQ(o.status, 0);
    bool found = false;
    for (const auto& l : o.lines) {
        if (l.rfind("{\"round\":", 0) != 0) continue;
        found = true;
        EXPECT_NE(l.find("\"total\":328,"), std::string::npos) << l;
        EXPECT_NE(l.find("\"points\":[41,41,41,41,41,41,41,41]"), std::string::npos) << l;
    }
    EXPECT_TRUE(found);
    // A reaction between two frames: 0.25 s is the first 999 (0.2499 would still be 1000).
    const Outcome quarter = RunSim("--seed 5 --reaction 0.25");
    ASSERT_EQ(quarter.status, 0);
    bool all999 = false;
    for (const auto& l : quarter.lines) all999 |= l.find("\"points\":[999,999,999,999,999,999,999,999]") != std::string::npos;
    EXPECT_TRUE(all999);
}

TEST(Sim, ATourWhoseServerCannotStartSaysWhy)
{
    // The database's name is taken by a folder: the server stops at once, and the tour passes
    // on its reason.
    testsupport::TempDir data;
    const std::string dataDir = data / "data";
    std::filesystem::create_directories(dataDir + "/tour-ranking.db");
    const char* assets = std::getenv("PELLORA_ASSETS");
    const std::string cmd = std::string(PELLORA_SIM_BIN) + (assets ? std::string(" --assets ") + assets : "") +
                            " --tour --data-dir " + dataDir + " 2>&1 >/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string said;
    char buf[4096];
    while (std::fgets(buf, sizeof buf, p)) said += buf;
    const int raw = pclose(p);
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 1) << said;
    EXPECT_NE(said.find("exited with status 1): pellora-server: cannot open " + dataDir + "/tour-ranking.db"),
              std::string::npos)
        << said;
}

TEST(Sim, TheTourSeesEveryScreenAndStateInThreeLaunches)
{
    // Its own ranking server (bin/pellora-server on a free port), in a data folder that does not
    // exist yet: the tour makes it before the server puts its database there.
    testsupport::TempDir shots, data;
    const std::string dataDir = data.path() + "new/folder";
#ifdef PELLORA_SIM_SHOTS_TESTED
    const Outcome o = RunSim("--tour --seed 11 --data-dir " + dataDir + " --shots " + shots.path());
#else
    const Outcome o = RunSim("--tour --seed 11 --data-dir " + dataDir);
#endif
    ASSERT_EQ(o.status, 0);
    std::vector<std::string> sights;
    for (const auto& l : o.lines) {
        const size_t at = l.find("{\"sight\":\"");
        if (at == 0) sights.push_back(l.substr(10, l.find('"', 10) - 10));
    }
    const std::vector<std::string> expected = {
        "LogoScene-splash", "RegisterScene-empty", "RegisterScene-typed", "HowtoScene-page1", "HowtoScene-page2",
        "TitleScene-advert", "TitleScene-menu", "TitleScene-sound-open", "TitleScene-sound-down",
        "TitleScene-sound-up", "TitleScene-share", "TitleScene-applist", "GameScene-sucking", "GameScene-great",
        "GameScene-hit", "GameScene-noticed", "GameScene-sucked", "GameScene-trophy", "GameScene-result-best",
        "GameScene-interstitial", "GameScene-result", "TitleScene-review", "RankingScene-world-offline",
        "RankingScene-own-offline", "RankingScene-top-offline", "ArchiveScene-page1", "ArchiveScene-selected",
        "ArchiveScene-page2", "TitleScene-interstitial", "RankingScene-world-online", "RankingScene-own-online",
        "RankingScene-top-online", "InformationScene-up", "InformationScene-down"};
    EXPECT_EQ(sights, expected);
    // Every round outcome, a retry, and the better online round.
    std::string rounds;
    for (const auto& l : o.lines)
        if (l.rfind("{\"round\":", 0) == 0) rounds += l + "\n";
    for (const char* outcome : {"\"great\"", "\"hit\"", "\"noticed\"", "\"sucked\""})
        EXPECT_NE(rounds.find(outcome), std::string::npos) << outcome;
    ASSERT_FALSE(o.lines.empty());
    EXPECT_EQ(o.lines.back().rfind("{\"done\":true,\"tour\":true,\"rounds\":3,", 0), 0u) << o.lines.back();

#ifdef PELLORA_SIM_SHOTS_TESTED
    // One picture a sight, numbered in order, each taken once its screen has settled: the
    // result screens show no trace of the trophy pop-up's dimmer fading out (their top-left
    // corner, the wall behind the arm, is the same in both), and the pop-up's dimmer (black at
    // 60 %) has fully faded in over that same corner.
    for (size_t i = 0; i < expected.size(); ++i) {
        char name[160];
        std::snprintf(name, sizeof name, "/%03zu-%s.png", i + 1, expected[i].c_str());
        EXPECT_TRUE(std::filesystem::exists(shots.path() + name)) << name;
    }
    const auto corner = [&](const char* file) {
        cairo_surface_t* s = cairo_image_surface_create_from_png((shots.path() + file).c_str());
        uint32_t px = 0;
        if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
            cairo_surface_flush(s);
            px = *reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) +
                                                    20 * cairo_image_surface_get_stride(s) + 20 * 4);
        }
        cairo_surface_destroy(s);
        return px & 0xffffff;
    };
    const uint32_t wall = corner("/019-GameScene-result-best.png");
    EXPECT_EQ(corner("/021-GameScene-result.png"), wall);
    const uint32_t dimmed = corner("/018-GameScene-trophy.png");
    for (int shift : {0, 8, 16}) {
        const int lit = static_cast<int>((wall >> shift) & 0xff), dark = static_cast<int>((dimmed >> shift) & 0xff);
        EXPECT_GT(lit, 200) << std::hex << wall;
        EXPECT_NEAR(dark, lit * 4 / 10, 4) << std::hex << wall << " under the dimmer " << dimmed;
    }
#endif
}

TEST(Sim, NoProgressEndsWithOne)
{
    // The splash alone lasts longer than this without any change.
    EXPECT_EQ(RunSim("--max-seconds 1").status, 1);
}

TEST(Sim, UsageErrorsEndWithTwo)
{
    for (const char* args : {"--rounds 0", "--reaction soon", "--max-seconds", "--bogus", "--seed x"}) {
        SCOPED_TRACE(args);
        EXPECT_EQ(RunSim(args).status, 2);
    }
    EXPECT_EQ(RunSim("--help").status, 0);
}

// The built pack in a folder of its own, linked file by file, with a settings file of the test's.
class PackWithSettings {
public:
    explicit PackWithSettings(const std::string& settingsDict)
    {
        const char* assets = std::getenv("PELLORA_ASSETS");
        if (!assets) throw std::runtime_error("PELLORA_ASSETS is not set");
        for (const auto& entry : std::filesystem::directory_iterator(assets))
            if (entry.path().filename() != "settings.plist")
                std::filesystem::create_symlink(entry.path(), m_dir.path() + entry.path().filename().string());
        std::ofstream(m_dir / "settings.plist")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
            << settingsDict << "</dict>\n</plist>\n";
    }
    const std::string& path() const { return m_dir.path(); }

private:
    testsupport::TempDir m_dir;
};

// Ranking requests that arrived (a new player registers first).
size_t RequestsAt(nettest::TestServer& server)
{
    size_t n = 0;
    for (const auto& r : server.Requests()) n += r.path.rfind("/joyvane/", 0) == 0;
    return n;
}

TEST(Sim, TheServerOfThePacksSettingsFileIsUsedUnlessTheCommandLineNamesOne)
{
    nettest::TestServer fromFile;
    nettest::TestServer fromCommandLine;
    const std::string serverKey = "<key>rankingServer</key><string>" + fromFile.BaseUrl() + "</string>\n";
    PackWithSettings pack(serverKey);
    const std::string run = " --seed 4 --reaction none --max-seconds 120 --assets " + pack.path();
    {
        testsupport::TempDir data;
        ASSERT_EQ(RunSim("--data-dir " + data.path() + run).status, 0);
        EXPECT_GE(RequestsAt(fromFile), 1u) << "the game talks to the file's server";
    }
    {
        fromFile.Clear();
        testsupport::TempDir data;
        ASSERT_EQ(RunSim("--data-dir " + data.path() + run + " --server " + fromCommandLine.BaseUrl()).status, 0);
        EXPECT_EQ(RequestsAt(fromFile), 0u);
        EXPECT_GE(RequestsAt(fromCommandLine), 1u) << "--server wins over the file";
    }
}

// ---- the whole game against hostile servers and damaged files -------------------------------

// What the save files hold, read through the game's own store.
struct Saved {
    scorebook::Score book;
    RankingData::_tRankingSave ranking;
};

// Reads a score book file as it is (no recovery: a damaged file is not moved by looking at it).
bool ReadBook(const std::string& path, scorebook::Score& book)
{
    if (!FileDispatcher::getInstance()->GetInterface()) FileDispatcher::getInstance()->SetInterface(new FileInterfacePortable());
    scorebook::SetDefaults(book);
    DataPlayer record;
    std::string p = path;
    if (!MessagepackUtil<DataPlayer>().Load(&p[0], record)) return false;
    scorebook::FromRecord(record, book);
    return true;
}

bool ReadRanking(const std::string& path, RankingData::_tRankingSave& save)
{
    if (!FileDispatcher::getInstance()->GetInterface()) FileDispatcher::getInstance()->SetInterface(new FileInterfacePortable());
    DataRanking record;
    std::string p = path;
    if (!MessagepackUtil<DataRanking>().Load(&p[0], record)) return false;
    save.unsent = record.unsent;
    save.lastRank = record.lastRank;
    save.lastLoadTime = record.lastLoadTime;
    return true;
}

int Rounds(const Outcome& o)
{
    int n = 0;
    for (const auto& l : o.lines) n += l.rfind("{\"round\":", 0) == 0;
    return n;
}

// A ranking service that answers like the real one.
void AnswerWell(nettest::TestServer& server)
{
    server.Answer("/joyvane/login.php", 200, "<data><name>tester</name></data>");
    server.Answer("/joyvane/register.php", 200, "<data><power>pw-0123</power></data>");
    const std::string rows = "<ranking><item><rank>1</rank><name>Top</name><score>8000</score></item>"
                             "<item><rank>2</rank><name>tester</name><score>7000</score><me>1</me></item></ranking>";
    server.Answer("/joyvane/kvs_top100_2_0.php", 200, rows);
    server.Answer("/joyvane/kvs_my_top100_2_0.php", 200, rows);
    server.Answer("/joyvane/kvs_score_2_0.php", 200, "");
}

const char* const kPaths[] = {"/joyvane/login.php", "/joyvane/register.php", "/joyvane/kvs_top100_2_0.php",
                              "/joyvane/kvs_my_top100_2_0.php", "/joyvane/kvs_score_2_0.php"};

// A player with an account, a best score and trophies plays on against a server that answers
// without end or with garbage, or starts on a save file with one damaged byte: the rounds are
// played, the program ends with 0, and nothing the player had is lost.
TEST(Sim, HostileServersAndADamagedSaveLoseNothing)
{
    enum Kind { kEndless, kGarbled, kDamagedFile };
    const struct {
        const char* what;
        Kind kind;
    } cases[] = {
        {"answers without end", kEndless},
        {"garbled answers", kGarbled},
        {"one damaged byte in the score book", kDamagedFile},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir data;
        nettest::TestServer server;
        AnswerWell(server);
        const std::string common = "--data-dir " + data.path() + " --server " + server.BaseUrl() + " --reaction 0.1";
        // The seed run's submissions are refused, so its best score is still pending afterwards.
        server.Answer("/joyvane/kvs_score_2_0.php", 500, "");
        const Outcome seed = RunSim(common + " --seed 7 --rounds 2");
        ASSERT_EQ(seed.status, 0);
        const std::string bookPath = data / "PlayLayer_0";
        Saved before;
        ASSERT_TRUE(ReadBook(bookPath, before.book));
        ASSERT_TRUE(ReadRanking(data / "RankingData_0", before.ranking));
        ASSERT_EQ(before.book.password, "pw-0123") << "the seed run registered";
        ASSERT_GT(before.book.game[0].score, 0);
        ASSERT_EQ(before.ranking.unsent, 1);

        // The login still succeeds, so that the boot goes on to submit the pending best score and
        // to download the neighbourhood, both from the hostile server.
        if (c.kind == kEndless) {
            for (const char* path : kPaths)
                if (std::string(path) != "/joyvane/login.php") server.AnswerEndless(path, 200, "<?xml version=\"1.0\"?><r>");
        } else if (c.kind == kGarbled) {
            server.Answer("/joyvane/register.php", 200, "<data><power>cut");
            server.Answer("/joyvane/kvs_top100_2_0.php", 200, "<ranking><item><rank>1</rank><name>X");
            server.Answer("/joyvane/kvs_my_top100_2_0.php", 200,
                          "<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]>"
                          "<r><item><rank>&b;</rank></item></r>");
        } else {
            // What survives is the generation before the last save, which every save keeps.
            ASSERT_TRUE(ReadBook(bookPath + ".previous", before.book));
            std::fstream f(bookPath, std::ios::in | std::ios::out | std::ios::binary);
            f.seekp(40);
            f.put('\x5a');
        }

        server.Clear();
        const Outcome after = RunSim(common + " --seed 8 --rounds 2");
        if (c.kind != kDamagedFile) {
            EXPECT_GE(server.Requests().size(), 3u) << "the hostile server was asked";
        }
        EXPECT_EQ(after.status, 0);
        EXPECT_EQ(Rounds(after), 2);
        ASSERT_FALSE(after.lines.empty());
        EXPECT_EQ(after.lines.back().rfind("{\"done\":true,\"rounds\":2,", 0), 0u) << after.lines.back();

        Saved now;
        ASSERT_TRUE(ReadBook(bookPath, now.book));
        EXPECT_EQ(now.book.password, before.book.password);
        EXPECT_EQ(now.book.uuid, before.book.uuid);
        EXPECT_EQ(now.book.playerName, before.book.playerName);
        EXPECT_GE(now.book.game[0].score, before.book.game[0].score);
        EXPECT_EQ(now.book.playCount, before.book.playCount + 2);
        for (int j = 0; j < scorebook::kArchiveCount; ++j)
            if (before.book.archive[j]) {
                EXPECT_NE(now.book.archive[j], 0) << "trophy " << j;
            }
        if (c.kind == kDamagedFile) {
            EXPECT_TRUE(std::filesystem::exists(bookPath + ".damaged-1"));
        } else {
            ASSERT_TRUE(ReadRanking(data / "RankingData_0", now.ranking));
            EXPECT_EQ(now.ranking.lastRank, before.ranking.lastRank);
            if (c.kind == kEndless) {
                EXPECT_EQ(now.ranking.unsent, 1) << "a submission without an answer stays pending";
            }
            EXPECT_EQ(now.ranking.lastLoadTime, before.ranking.lastLoadTime);
            EXPECT_FALSE(std::filesystem::exists(bookPath + ".damaged-1"));
        }
    }
}

#ifdef PELLORA_SIM_SHOTS_TESTED
// The same run (same seed, same steps) photographed by SDL's software renderer and by the GLES2
// renderer in a headless OpenGL ES 2 context: the same pictures, each pair within the tolerance
// the GLES2 screen tests state (mean difference under 1.5 of 255 a channel).
TEST(Sim, ShotsWithEitherRendererShowTheSameRun)
{
    testsupport::TempDir soft, gles;
    const Outcome a = RunSim("--seed 5 --reaction 0.3 --renderer sdl --shots " + soft.path());
    const Outcome b = RunSim("--seed 5 --reaction 0.3 --renderer gles --shots " + gles.path());
    ASSERT_EQ(a.status, 0);
    ASSERT_EQ(b.status, 0);
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(soft.path())) names.push_back(e.path().filename().string());
    ASSERT_GE(names.size(), 5u);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        engine::Image x, y;
        ASSERT_TRUE(engine::decodePngFile(soft / name, x));
        ASSERT_TRUE(engine::decodePngFile(gles / name, y));
        ASSERT_EQ(x.width, y.width);
        ASSERT_EQ(x.height, y.height);
        double sum = 0;
        for (size_t i = 0; i < x.rgba.size(); i += 4)
            for (int c = 0; c < 3; ++c) sum += std::abs(int(x.rgba[i + c]) - int(y.rgba[i + c]));
        EXPECT_LT(sum / (3.0 * x.width * x.height), 1.5);
    }
}
#endif

} // namespace
