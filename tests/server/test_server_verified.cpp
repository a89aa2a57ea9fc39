// Verified scores over real HTTP: round logs recorded by pellora-sim are replayed by the server
// before it ranks their scores; a log that does not replay to the score is refused with its
// reason and nothing is stored.
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <chrono>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ServerFixture.h"
#include "replay/Replay.h"
#include "replay/RoundLog.h"
#include "server/RankingService.h"
#include "server/RoundCheck.h"
#include "server/Signature.h"

using namespace server;
using servertest::kAddend;

namespace {

struct Reply {
  int status = 0;
  std::string body;
};

std::vector<std::string> runLines(const std::string& command, int& status) {
  std::vector<std::string> lines;
  FILE* p = popen((command + " 2>/dev/null").c_str(), "r");
  if (!p) return lines;
  char buf[4096];
  while (std::fgets(buf, sizeof buf, p)) {
    std::string line = buf;
    // Lines end in LF, or CRLF (the CSV exports).
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    lines.push_back(line);
  }
  const int raw = pclose(p);
  status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return lines;
}

// One round pellora-sim played: its log, the total of its line, its outcomes.
struct Round {
  std::string name;
  std::vector<std::uint8_t> log;
  long total = -1;
  std::vector<std::string> outcomes;
  bool inhuman = false; // played with a reaction no person has
};

std::vector<Round> recordRounds() {
  char pattern[] = "/tmp/pellora-verified-XXXXXX";
  if (!mkdtemp(pattern)) return {};
  const std::string dir = pattern;
  // Between them every outcome: great, hit, noticed, sucked; 0.05 s is faster than people react.
  const struct {
    const char* name;
    const char* args;
  } runs[] = {
      {"seed41-0.2", "--seed 41 --reaction 0.2 --rounds 2"}, {"seed42-0.5", "--seed 42 --reaction 0.5"},
      {"seed43-early", "--seed 43 --reaction early"},       {"seed44-none", "--seed 44 --reaction none"},
      {"seed45-0.05", "--seed 45 --reaction 0.05 --rounds 2"},
  };
  std::vector<Round> rounds;
  const char* assets = std::getenv("PELLORA_ASSETS");
  for (const auto& run : runs) {
    const std::string out = dir + "/" + run.name;
    int status = -1;
    const std::vector<std::string> lines =
        runLines(std::string(PELLORA_SIM_BIN) + (assets ? std::string(" --assets ") + assets : "") +
                     " --data-dir " + out + "/data " + run.args + " --round-log " + out + "/logs",
                 status);
    EXPECT_EQ(status, 0) << run.name;
    int n = 0;
    for (const std::string& line : lines) {
      if (line.rfind("{\"round\":", 0) != 0) continue;
      Round round;
      round.name = std::string(run.name) + " round " + std::to_string(++n);
      char file[32];
      std::snprintf(file, sizeof file, "/logs/round-%03d.log", n);
      std::ifstream in(out + file, std::ios::binary);
      round.log.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      round.total = std::atol(line.c_str() + line.find("\"total\":") + 8);
      const std::size_t at = line.find("\"outcomes\":[");
      const std::size_t end = line.find(']', at);
      for (const char* outcome : {"great", "hit", "noticed", "sucked"}) {
        const std::size_t found = line.find(std::string("\"") + outcome + "\"", at);
        if (at != std::string::npos && found < end) round.outcomes.push_back(outcome);
      }
      round.inhuman = std::string(run.name).find("0.05") != std::string::npos;
      rounds.push_back(round);
    }
  }
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return rounds;
}

const std::vector<Round>& rounds() {
  static const std::vector<Round> all = recordRounds();
  return all;
}

const Round& roundNamed(const std::string& name) {
  for (const Round& r : rounds()) {
    if (r.name == name) return r;
  }
  ADD_FAILURE() << "no round " << name;
  static const Round none;
  return none;
}

// Moves the first press, with every touch up to its release, by `frames`.
void moveFirstPress(roundlog::RoundLog& log, int frames) {
  for (roundlog::Touch& touch : log.touches) {
    touch.afterFrame += frames;
    if (touch.kind == roundlog::kRelease) break;
  }
}

// The rule's edges: a round with no hit, or with one human reaction among inhuman ones, is not
// suspect; 0.12 s itself is human.
TEST(SuspectRule, EveryHitFasterThanPeopleReact) {
  const float none = -1.f;
  const struct {
    std::vector<float> reactions;
    bool suspect;
  } cases[] = {
      {{none, none, none, none, none, none, none, none}, false},
      {{0.05f, none, none, none, none, none, none, none}, true},
      {{0.05f, 0.11f, 0.1199f, 0.034f, 0.05f, 0.05f, 0.05f, 0.05f}, true},
      {{0.05f, 0.05f, 0.05f, 0.05f, 0.05f, 0.05f, 0.05f, 0.12f}, false},
      {{0.3f, 0.3f, 0.3f, 0.3f, 0.3f, 0.3f, 0.3f, 0.3f}, false},
  };
  for (const auto& c : cases) {
    roundlog::ReplayResult result;
    result.ok = true;
    for (int i = 0; i < roundlog::kMosquitoes; ++i) result.reactions[i] = c.reactions[i];
    EXPECT_EQ(!roundlog::SuspectReason(result).empty(), c.suspect) << ::testing::PrintToString(c.reactions);
  }
}

class VerifiedTest : public servertest::ServerFixture {
 protected:
  Reply post(const std::string& path, const std::string& body) {
    ++requests_;
    auto result = client_->Post(path.c_str(), body, "application/x-www-form-urlencoded");
    if (!result) return {};
    return {result->status, result->body};
  }

  // A new player; its password.
  std::string join(const std::string& uuid) {
    Reply r = post(kRegisterPath, "uuid=" + uuid + "&name=p");
    EXPECT_EQ(r.status, 200) << r.body;
    const std::size_t at = r.body.find("<power>");
    return at == std::string::npos ? std::string() : r.body.substr(at + 7, r.body.find("</power>") - at - 7);
  }

  // The game's submission, with the field "log" when `log` is not null.
  Reply submit(const std::string& uuid, const std::string& password, long score,
               const std::string* log = nullptr) {
    std::string body = "kvs=Pellora&uuid=" + uuid + "&password=" + password + "&score=" +
                       std::to_string(score) + "&mode=0&point=" +
                       scoreSignature(score, uuid, password, kAddend) + "&reverse=1";
    if (log) body += std::string("&") + kRoundLogField + "=" + *log;
    return post(kScorePath, body);
  }

  // The proof of the player's stored best: "U", "V", "S", or "" without one.
  std::string proofOf(const std::string& uuid) {
    std::string proof;
    EXPECT_TRUE(store_->exportBoard(Board{0, true}, [&](const RankRow& row, const std::string& who) {
      if (who == uuid) proof = row.proof == Proof::Suspect ? "S" : row.proof == Proof::Verified ? "V" : "U";
      return true;
    }));
    return proof;
  }

  // The server's log line of the last score submission. A request's line is written when its
  // connection has finished with it, which may be after the client has read the answer and
  // sent the next request: so this waits until every request sent has its line, and looks only
  // at the lines that came since it last looked.
  std::string lastLine() {
    std::vector<std::string> lines = logLines();
    for (int i = 0; i < 500 && lines.size() < requests_; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      lines = logLines();
    }
    std::string line;
    for (std::size_t i = seen_; i < lines.size(); ++i) {
      if (lines[i].find(" " + kScorePath + " ") != std::string::npos) line = lines[i];
    }
    seen_ = lines.size();
    return line;
  }
  std::size_t requests_ = 0;
  std::size_t seen_ = 0;

  int uuids_ = 0;
  std::string nextUuid() { return "device-verified-" + std::to_string(++uuids_); }
};

TEST_F(VerifiedTest, RecordedRoundsRankAsVerifiedAndInhumanOnesAsSuspect) {
  ASSERT_EQ(rounds().size(), 7u);
  std::set<std::string> outcomes;
  for (const Round& round : rounds()) {
    SCOPED_TRACE(round.name);
    ASSERT_FALSE(round.log.empty());
    outcomes.insert(round.outcomes.begin(), round.outcomes.end());
    const std::string uuid = nextUuid();
    const std::string password = join(uuid);
    const std::string log = roundlog::EncodeBase64Url(round.log);
    Reply r = submit(uuid, password, round.total, &log);
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_NE(r.body.find("<best>" + std::to_string(round.total) + "</best>"), std::string::npos) << r.body;
    EXPECT_EQ(proofOf(uuid), round.inhuman ? "S" : "V");
    const std::string line = lastLine();
    EXPECT_NE(line.find(round.inhuman ? "note=\"suspect: every reaction under 0.12 s\"" : "note=\"verified\""),
              std::string::npos)
        << line;
  }
  EXPECT_EQ(outcomes, (std::set<std::string>{"great", "hit", "noticed", "sucked"}));

  // The operator's view, from the program on the same file while the server runs.
  int status = -1;
  const std::vector<std::string> suspects =
      runLines(std::string(PELLORA_SERVER_PROGRAM) + " --db " + dbPath_ + " suspects", status);
  ASSERT_EQ(status, 0);
  ASSERT_EQ(suspects.size(), 3u);
  EXPECT_EQ(suspects[0], "rank,score,name,uuid,verified");
  std::set<std::string> listed;
  for (std::size_t i = 1; i < suspects.size(); ++i) {
    const std::size_t at = suspects[i].find("\"device-verified-");
    ASSERT_NE(at, std::string::npos) << suspects[i];
    listed.insert(suspects[i].substr(at));
  }
  // The two rounds of seed 45, the last recorded.
  EXPECT_EQ(listed, (std::set<std::string>{"\"device-verified-6\",1", "\"device-verified-7\",1"}));
  const std::vector<std::string> all =
      runLines(std::string(PELLORA_SERVER_PROGRAM) + " --db " + dbPath_ + " export-csv", status);
  ASSERT_EQ(status, 0);
  ASSERT_EQ(all.size(), rounds().size() + 1);
  for (std::size_t i = 1; i < all.size(); ++i) EXPECT_EQ(all[i].back(), '1') << all[i];
}

// Each refusal: 403, the reason in the server's log line, nothing stored; the server goes on
// answering, and the same player's true round ranks afterwards.
TEST_F(VerifiedTest, LogsThatDoNotReplayToTheScoreAreRefusedWithTheirReason) {
  // Reacting at 0.5 s, each frame of a press changes its points.
  const Round& hits = roundNamed("seed42-0.5 round 1");
  roundlog::RoundLog log;
  ASSERT_EQ(roundlog::Decode(hits.log, log), "");
  ASSERT_GT(log.points[0], 0);
  ASSERT_GE(log.touches.size(), 2u);
  ASSERT_EQ(log.touches[0].kind, roundlog::kPress);

  auto changed = [&](auto change) {
    roundlog::RoundLog copy = log;
    change(copy);
    return roundlog::EncodeBase64Url(roundlog::Encode(copy));
  };
  std::vector<std::uint8_t> cut(hits.log.begin(), hits.log.begin() + hits.log.size() / 2);
  std::vector<std::uint8_t> version = hits.log;
  version[0] = 2;
  std::vector<std::uint8_t> oversized = hits.log;
  oversized.resize(roundlog::kMaxBytes + 1, 0);
  std::vector<std::uint8_t> trailing = hits.log;
  trailing.push_back(0);

  const struct {
    const char* name;
    std::string log;
    long score;
    const char* reason; // a part of the reason in the log line
  } cases[] = {
      {"a forged total", roundlog::EncodeBase64Url(hits.log), log.total - 1,
       "the log's round totals "},
      {"a forged claim", changed([](roundlog::RoundLog& l) { l.total -= 1; l.points[0] -= 1; }),
       log.total - 1, "in the replay, not the"},
      {"the first press a frame later", changed([](roundlog::RoundLog& l) { moveFirstPress(l, 1); }),
       log.total, "in the replay, not the"},
      {"the first press a frame earlier", changed([](roundlog::RoundLog& l) { moveFirstPress(l, -1); }),
       log.total, "in the replay, not the"},
      // Another round from there on: refused for whichever difference the replay meets first.
      {"the first press left out", changed([](roundlog::RoundLog& l) { l.touches.erase(l.touches.begin()); }),
       log.total, ""},
      {"every time step doubled", changed([](roundlog::RoundLog& l) {
         for (roundlog::FrameRun& run : l.frames) {
           const float dt = roundlog::StepOf(run) * 2.f;
           std::memcpy(&run.bits, &dt, sizeof dt);
         }
       }),
       log.total, "before the log's end"},
      {"one frame more", changed([](roundlog::RoundLog& l) { l.frames.back().count += 1; }), log.total,
       "before the log's end"},
      {"the last frame cut", changed([](roundlog::RoundLog& l) {
         if (l.frames.back().count > 1) {
           --l.frames.back().count;
         } else {
           l.frames.pop_back();
         }
       }),
       log.total, "has not reached its result"},
      {"another generator state", changed([](roundlog::RoundLog& l) { l.generator[0] ^= 1; }), log.total, ""},
      {"a cut log", roundlog::EncodeBase64Url(cut), log.total, "the log ends inside its"},
      {"a byte after its end", roundlog::EncodeBase64Url(trailing), log.total, "bytes follow the end of the log"},
      {"a wrong version byte", roundlog::EncodeBase64Url(version), log.total, "the log is of version 2, not 1"},
      {"an oversized log", roundlog::EncodeBase64Url(oversized), log.total, "holds over 16384 bytes"},
      {"garbage base64", "**not+base64**", log.total, "not URL-safe base64"},
      {"an empty field", "", log.total, "the log is empty"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string uuid = nextUuid();
    const std::string password = join(uuid);
    Reply r = submit(uuid, password, c.score, &c.log);
    EXPECT_EQ(r.status, 403) << r.body;
    EXPECT_NE(r.body.find("<error>round log refused</error>"), std::string::npos) << r.body;
    const std::string line = lastLine();
    EXPECT_NE(line.find(" 403 "), std::string::npos) << line;
    EXPECT_NE(line.find(c.reason), std::string::npos) << line;
    EXPECT_EQ(proofOf(uuid), "");
  }
  const std::string uuid = nextUuid();
  const std::string password = join(uuid);
  const std::string good = roundlog::EncodeBase64Url(hits.log);
  Reply r = submit(uuid, password, hits.total, &good);
  EXPECT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(proofOf(uuid), "V");
}

class RequireVerifiedTest : public VerifiedTest, public ::testing::WithParamInterface<bool> {
 protected:
  void configure(ServerOptions& options) override { options.service.requireVerified = GetParam(); }
};

// With --require-verified only a replayed round ranks; without it both do.
TEST_P(RequireVerifiedTest, AnOldStyleSubmissionRanksOnlyWithoutTheRequirement) {
  const Round& round = roundNamed("seed42-0.5 round 1");
  const std::string log = roundlog::EncodeBase64Url(round.log);
  const std::string plain = nextUuid(), verified = nextUuid();
  const std::string plainPassword = join(plain), verifiedPassword = join(verified);

  Reply old = submit(plain, plainPassword, 4000);
  if (GetParam()) {
    EXPECT_EQ(old.status, 403) << old.body;
    EXPECT_NE(old.body.find("round log required"), std::string::npos) << old.body;
    const std::string line = lastLine();
    EXPECT_NE(line.find("note=\"no round log\""), std::string::npos) << line;
    EXPECT_EQ(proofOf(plain), "");
    // The game's own first submission after a registration: a 0 without a round.
    Reply first = submit(plain, plainPassword, 0);
    EXPECT_EQ(first.status, 200) << first.body;
    EXPECT_EQ(proofOf(plain), "U");
    Reply again = submit(plain, plainPassword, 1);
    EXPECT_EQ(again.status, 403) << again.body;
  } else {
    EXPECT_EQ(old.status, 200) << old.body;
    EXPECT_EQ(proofOf(plain), "U");
  }
  Reply r = submit(verified, verifiedPassword, round.total, &log);
  EXPECT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(proofOf(verified), "V");
  long rank = 0, best = 0;
  ASSERT_EQ(store_->rankOf(verified, Board{0, true}, rank, best), StoreStatus::Ok);
  EXPECT_EQ(best, round.total);
  EXPECT_EQ(rank, GetParam() ? 1 : 2);
}

INSTANTIATE_TEST_SUITE_P(Server, RequireVerifiedTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Required" : "NotRequired";
                         });

class ReplayQueueTest : public VerifiedTest {
 protected:
  void configure(ServerOptions& options) override {
    options.replaySlots = 1;
    options.replayQueue = 0;
  }
};

// A full replay queue sheds a log's submission at once (503, nothing stored); plain scores and
// lists go on; once a slot is free the same submission ranks.
TEST_F(ReplayQueueTest, AFullQueueAnswers503AndTheRetryRanks) {
  const Round& round = roundNamed("seed41-0.2 round 2");
  const std::string log = roundlog::EncodeBase64Url(round.log);
  const std::string uuid = nextUuid(), other = nextUuid();
  const std::string password = join(uuid), otherPassword = join(other);
  ASSERT_TRUE(replayGate().acquire(false)); // the only slot, as a long replay would hold it
  Reply shed = submit(uuid, password, round.total, &log);
  Reply plain = submit(other, otherPassword, 100);
  replayGate().release();
  EXPECT_EQ(shed.status, 503) << shed.body;
  EXPECT_EQ(proofOf(uuid), "");
  EXPECT_EQ(plain.status, 200) << plain.body;
  Reply retry = submit(uuid, password, round.total, &log);
  EXPECT_EQ(retry.status, 200) << retry.body;
  EXPECT_EQ(proofOf(uuid), "V");
}

} // namespace

namespace {

// A settings file that means to require verified scores and says it wrongly stops the program
// (exit 2) rather than serving unverified ones.
TEST(ServerProgramSettings, ARequireVerifiedThatIsNeitherYesNorNoStopsTheProgram) {
  testsupport::TempDir dir;
  const std::string config = dir.path() + "pellora.conf";
  std::ofstream(config) << "port = 0\nrequire-verified = maybe\n";
  int status = -1;
  const std::vector<std::string> lines =
      runLines("{ " + std::string(PELLORA_SERVER_PROGRAM) + " --db " + dir.path() + "r.db --config " + config +
                   " 2>&1; }",
               status);
  EXPECT_EQ(status, 2);
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines[0].find("bad require-verified maybe (yes or no)"), std::string::npos) << lines[0];
}

} // namespace
