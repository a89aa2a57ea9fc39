// The round log as the play layer records it in a running game: every outcome in one round,
// frames of more than one length and taps through the director, replayed afterwards; and the
// best round's log, kept only when the settings ask for it.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "platform/Settings.h"
#include "play/PlayFixture.h"
#include "replay/Replay.h"
#include "storage/BestRoundLog.h"

using namespace playtest;

namespace {

class RoundRecordingTest : public PlayFixture {
protected:
    void SetUp() override
    {
        PlayLayer::SetRoundLogSink([this](const roundlog::RoundLog& log) { logs.push_back(log); });
    }
    void TearDown() override
    {
        PlayLayer::SetRoundLogSink(nullptr);
        Settings::getInstance()->sendRoundLog = false;
        PlayFixture::TearDown();
    }
    // great, hit, noticed, sucked, the edge of great, great again, noticed, hit
    const std::vector<Slap> kEveryOutcome = {Slap::At(0.2f), Slap::At(0.5f), Slap::Now(),      Slap::None(),
                                             Slap::At(0.39f), Slap::At(0.1f), Slap::Now(), Slap::At(0.3f)};
    std::vector<roundlog::RoundLog> logs;
};

} // namespace

TEST_F(RoundRecordingTest, ARoundOfEveryOutcomeIsLoggedAndReplaysToItsPoints)
{
    Start(777);
    ASSERT_TRUE(PlayRound(kEveryOutcome));
    ASSERT_EQ(logs.size(), 1u);
    const roundlog::RoundLog log = logs[0];
    ASSERT_TRUE(play()->hasRoundLog());
    EXPECT_TRUE(play()->getRoundLog() == log);
    EXPECT_EQ(log.total, play()->getTotalScore());
    int outcomes[4] = {0, 0, 0, 0};  // great, hit, noticed, sucked
    for (int i = 0; i < 8; ++i) {
        const PlayLayer::_tMosquitoResult& r = play()->getResult(i);
        EXPECT_EQ(log.points[i], r.points) << i;
        ++outcomes[r.great ? 0 : r.noticed ? 2 : r.sucked ? 3 : 1];
    }
    for (int n : outcomes) EXPECT_GT(n, 0);
    // The exact slap times need frames shorter than 1/60 s: more than one run.
    EXPECT_GT(log.frames.size(), 1u);
    EXPECT_GE(log.touches.size(), 6u);

    // The replay needs the director to itself: it leaves a running game alone.
    const roundlog::ReplayResult busy = roundlog::VerifyRoundLog(roundlog::Encode(log));
    EXPECT_FALSE(busy.ok);
    EXPECT_EQ(busy.reason, "a scene runs on the director: the replay needs it to itself");
    EXPECT_EQ(state(), RoundState::ResultWait);
    h.reset();
    const roundlog::ReplayResult r = roundlog::VerifyRoundLog(roundlog::Encode(log));
    ASSERT_TRUE(r.ok) << r.reason;
    EXPECT_EQ(r.total, log.total);
}

TEST_F(RoundRecordingTest, TheBestRoundsLogIsKeptOnlyWhenTheSettingsAskForIt)
{
    for (bool setting : {false, true}) {
        SCOPED_TRACE(setting ? "sendRoundLog on" : "sendRoundLog off");
        logs.clear();
        Settings::getInstance()->sendRoundLog = setting;
        Start(778);
        ASSERT_TRUE(PlayRound(Repeat8(Slap::At(0.3f))));
        ASSERT_EQ(logs.size(), 1u);
        const std::string file = h->dataDir() + bestroundlog::FileName(0);
        EXPECT_EQ(std::filesystem::exists(file), setting);
        std::vector<std::uint8_t> stored;
        EXPECT_EQ(bestroundlog::Load(0, stored), setting);
        if (setting) {
            EXPECT_EQ(stored, roundlog::Encode(logs[0]));
        }
    }
}
