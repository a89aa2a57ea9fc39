// pellora-sim as a program: the JSON lines of a whole run, usage errors and the no-progress exit.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ranking/NetTestSupport.h"

namespace {

struct Outcome {
    int status = -1;
    std::vector<std::string> lines;
};

Outcome RunSim(const std::string& args)
{
    const char* assets = std::getenv("PELLORA_ASSETS");
    std::string cmd = std::string(PELLORA_SIM_BIN) + (assets ? std::string(" --assets ") + assets : "") + " " + args +
                      " 2>/dev/null";
    Outcome out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    while (std::fgets(buf, sizeof buf, p)) {
        std::string line = buf;
        if (!line.empty() && line.back() == '\n') line.pop_back();
        out.lines.push_back(line);
    }
    const int raw = pclose(p);
    out.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return out;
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
    nettest::TempDir data;
    const Outcome o = RunSim("--data-dir " + data.Path() + " --seed 7 --rounds 2 --reaction 0.1");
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
    const Outcome again = RunSim("--data-dir " + data.Path() + " --seed 8 --reaction none");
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

TEST(Sim, TheTourSeesEveryScreenAndStateInThreeLaunches)
{
    // Its own ranking server (bin/pellora-server on a free port) and its own data folder.
    const Outcome o = RunSim("--tour --seed 11");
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
                std::filesystem::create_symlink(entry.path(), m_dir.Path() + entry.path().filename().string());
        std::ofstream(m_dir.Path() + "settings.plist")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
            << settingsDict << "</dict>\n</plist>\n";
    }
    const std::string& Path() const { return m_dir.Path(); }

private:
    nettest::TempDir m_dir;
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
    const std::string run = " --seed 4 --reaction none --max-seconds 120 --assets " + pack.Path();
    {
        nettest::TempDir data;
        ASSERT_EQ(RunSim("--data-dir " + data.Path() + run).status, 0);
        EXPECT_GE(RequestsAt(fromFile), 1u) << "the game talks to the file's server";
    }
    {
        fromFile.Clear();
        nettest::TempDir data;
        ASSERT_EQ(RunSim("--data-dir " + data.Path() + run + " --server " + fromCommandLine.BaseUrl()).status, 0);
        EXPECT_EQ(RequestsAt(fromFile), 0u);
        EXPECT_GE(RequestsAt(fromCommandLine), 1u) << "--server wins over the file";
    }
}

} // namespace
