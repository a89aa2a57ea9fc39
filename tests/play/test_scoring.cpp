// Slap judgement: points at their boundaries, the three outcomes with their sequences and
// counters, and setScore's table, rank, signature and pending flag.
#include "play/PlayFixture.h"

#include <openssl/evp.h>

#include <cmath>
#include <cstdio>

#include "platform/Settings.h"
#include "storage/RankingData.h"

using namespace playtest;

namespace {

// Plays rounds through the fixture and checks what a slap leads to, from the points to the saved
// score book. The single-slap tests bring the first mosquito to a chosen moment, tap, and then
// follow the round state by state, checking sounds, nodes and counters on the way. Positions are
// read before the tap, because the later checks are relative to where the mosquito was when
// slapped. The setScore tests play all eight mosquitoes and read back what was stored, using an
// MD5 computed here to rebuild the expected signature.
std::string Md5Hex(const std::string& text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(text.data(), text.size(), digest, &n, EVP_md5(), nullptr);
    std::string hex;
    // Two hex digits and the terminating zero that snprintf writes.
    char b[3];
    for (unsigned int i = 0; i < n; ++i) {
        // The zero padding keeps two digits for small bytes: 10 gives "0a", not "a". MD5's 16
        // bytes thus always make 32 characters.
        std::snprintf(b, sizeof b, "%02x", digest[i]);
        hex += b;
    }
    return hex;
}

} // namespace

// Slapping the first mosquito at chosen suck times.
TEST_F(PlayFixture, PointsAtTheirBoundaries)
{
    // The normal hits worked out: at 0.39 s, 0.51 x 81 = 41.31 gives 41; at 0.5 s, 0.4 x 81 = 32.4
    // gives 32; at 0.89 s, 0.81 gives 0. That last slap is still a hit, though it earns nothing.
    // Between 0.389 s and 0.39 s the points drop from 900 to 41.
    const struct {
        float t;
        int points;
        bool great;
    } cases[] = {
        // Every row of the great-hit table, just below its bound and at it (the timer lands on
        // the float exactly, and the bound belongs to the next row).
        {0.2f, 1000, true},   {0.249f, 1000, true}, {0.25f, 999, true},   {0.259f, 999, true},
        {0.26f, 998, true},   {0.269f, 998, true},  {0.27f, 997, true},   {0.279f, 997, true},
        {0.28f, 996, true},   {0.289f, 996, true},  {0.29f, 995, true},   {0.299f, 995, true},
        {0.30f, 994, true},   {0.309f, 994, true},  {0.31f, 993, true},   {0.319f, 993, true},
        {0.32f, 992, true},   {0.329f, 992, true},  {0.33f, 991, true},   {0.339f, 991, true},
        {0.34f, 990, true},   {0.3499f, 990, true}, {0.35f, 970, true},   {0.359f, 970, true},
        {0.36f, 950, true},   {0.3699f, 950, true}, {0.37f, 900, true},   {0.38f, 900, true},
        {0.389f, 900, true},
        // Normal hits: (0.9 - t) * 81, truncated.
        {0.39f, 41, false},   {0.5f, 32, false},    {0.7f, 16, false},    {0.8f, 8, false},
        {0.89f, 0, false},
    };
    for (const auto& c : cases) {
        Start(31);
        // Taken before the slap, so that the check below measures the change and not a count the
        // book already held.
        const int kills = play()->getScoreBook().cleanKillCount;
        ASSERT_TRUE(StepToSuckTime(c.t)) << c.t;
        TapHit();
        // Checked straight after the tap, with no further step: the points and the kill count are
        // already settled in state Hit.
        EXPECT_EQ(state(), RoundState::Hit) << c.t;
        EXPECT_EQ(play()->getResult(0).points, c.points) << c.t;
        EXPECT_EQ(play()->getResult(0).great, c.great) << c.t;
        EXPECT_EQ(play()->getScoreBook().cleanKillCount, kills + (c.great ? 1 : 0)) << c.t;
    }
}

TEST_F(PlayFixture, GreatHitSequence)
{
    Start(32);
    ASSERT_TRUE(StepToSuckTime(0.2f));
    const float mx = node(PlayLayer::kTagMosquito)->getPositionX();
    // The sound list is compared as a whole below, so sounds from before the slap have to go.
    h->clearRecords();
    TapHit();
    h->step(1);  // state 17
    EXPECT_EQ(state(), RoundState::HitWait);
    EXPECT_EQ(h->sounds(), (std::vector<std::string>{"Sound/press2.wav", "Sound/great.wav"}));
    engine::Node* hand = node(PlayLayer::kTagHand);
    EXPECT_TRUE(hand->isVisible());
    EXPECT_FLOAT_EQ(hand->getPositionX(), mx - 90.f);
    EXPECT_EQ(node(PlayLayer::kTagHitButton)->getColor().r, 120);
    EXPECT_FLOAT_EQ(node(PlayLayer::kTagFlash)->getPositionX(), mx);
    h->stepSeconds(0.06f);  // the hand has landed: the mosquito is flat, the belly gone
    EXPECT_FLOAT_EQ(hand->getPositionY(), 130.f);
    EXPECT_FALSE(node(PlayLayer::kTagBelly)->isVisible());
    EXPECT_TRUE(node(PlayLayer::kTagFlash)->isVisible());
    ASSERT_TRUE(StepToState(RoundState::HitAfterWait, 80));
    engine::Node* ghost = node(PlayLayer::kTagGhost);
    EXPECT_TRUE(ghost->isVisible());
    EXPECT_FLOAT_EQ(ghost->getPositionX(), mx);
    ASSERT_TRUE(StepToState(RoundState::Spawn, 80));
    EXPECT_EQ(play()->getMosquitoIndex(), 1);
    // A great hit raises the clean kill count and leaves the escape count alone.
    EXPECT_EQ(play()->getScoreBook().cleanKillCount, 1);
    EXPECT_EQ(play()->getScoreBook().escapeCount, 0);
}

TEST_F(PlayFixture, NormalHitLeavesASwellingSizedByTheSlapTime)
{
    Start(33);
    ASSERT_TRUE(StepToSuckTime(0.6f));
    const float mx = node(PlayLayer::kTagMosquito)->getPositionX();
    // The swelling takes over the mosquito's own horizontal scale, sign included, so it has to be
    // read too.
    const float sx = node(PlayLayer::kTagMosquito)->getScaleX();
    TapHit();
    h->step(1);
    engine::Node* word = node(PlayLayer::kTagHitWord);
    EXPECT_TRUE(word->isVisible());
    // The word goes to the side with more room on the 320 wide screen: a mosquito at 160 puts it
    // at 280, one at 161 puts it at 41.
    EXPECT_FLOAT_EQ(word->getPositionX(), mx <= 160.f ? mx + 120.f : mx - 120.f);
    EXPECT_FALSE(h->played("Sound/great.wav"));
    ASSERT_TRUE(StepToState(RoundState::HitAfterWait, 100));
    engine::Node* swelling = node(PlayLayer::kTagSwellingFirst + 0);
    // The later the slap, the larger the swelling: 0.6 s gives 0.667 - 0.3 = 0.367, while 0.39 s,
    // the earliest normal hit, gives 0.133.
    const float q = 0.6f / 0.9f - 0.3f;
    EXPECT_TRUE(swelling->isVisible());
    EXPECT_NEAR(swelling->getScaleY(), q, 1e-5f);
    EXPECT_NEAR(swelling->getScaleX(), sx * q, 1e-5f);
    EXPECT_FLOAT_EQ(swelling->getPositionX(), mx);
    EXPECT_FLOAT_EQ(swelling->getPositionY(), 165.f);
    // A normal hit is no clean kill; only great hits count as such.
    EXPECT_EQ(play()->getScoreBook().cleanKillCount, 0);
}

TEST_F(PlayFixture, NoticedSlapSequence)
{
    Start(34);
    ASSERT_TRUE(StepToState(RoundState::Play, 200));
    h->step(2);
    // The slap counts as noticed only while the mosquito is not yet sucking. In the Suck phase the
    // same tap would be a hit, and the rest of the test would make no sense.
    ASSERT_NE(play()->getMosquitoPhase(), MosquitoPhase::Suck);
    const float mx = node(PlayLayer::kTagMosquito)->getPositionX();
    h->clearRecords();
    TapHit();
    EXPECT_EQ(state(), RoundState::Noticed);
    // The tap only sets the state; the result, the escape count and the mark's place are checked
    // after the step that follows.
    h->step(1);
    EXPECT_EQ(state(), RoundState::NoticedWait);
    EXPECT_TRUE(play()->getResult(0).noticed);
    EXPECT_EQ(play()->getScoreBook().escapeCount, 1);
    // The mark has its place well before it is seen: its visibility is checked only after the
    // hand's second callback.
    EXPECT_FLOAT_EQ(node(PlayLayer::kTagSlapMark)->getPositionX(), mx - 10.f);
    EXPECT_EQ(h->sounds(), std::vector<std::string>{"Sound/notice.wav"});
    ASSERT_TRUE(StepToState(RoundState::NoticedEscapeWait, 20));
    EXPECT_EQ(h->sounds().back(), "Sound/press.wav");
    engine::Node* word = node(PlayLayer::kTagNoticeWord);
    EXPECT_TRUE(word->isVisible());
    EXPECT_FLOAT_EQ(word->getPositionY(), 330.f);
    h->stepSeconds(0.8f);  // the hand's second callback shows the mark of the slap
    EXPECT_TRUE(node(PlayLayer::kTagSlapMark)->isVisible());
    h->stepSeconds(1.0f);  // flown off the screen
    const engine::Vec2 p = node(PlayLayer::kTagMosquito)->getPosition();
    // Any of three exits will do, the top or either side, since the direction of flight is not
    // fixed here.
    EXPECT_TRUE(p.y >= 480.f || p.x < 0.f || p.x > 320.f) << p.x << "," << p.y;
    ASSERT_TRUE(StepToState(RoundState::Spawn, 30));
    EXPECT_EQ(play()->getMosquitoIndex(), 1);
}

TEST_F(PlayFixture, SuckedItsFillSequence)
{
    Start(35);
    // No tap is made, so the mosquito sucks until its time runs out.
    ASSERT_TRUE(StepToState(RoundState::Sucked, 2000));
    const float mx = node(PlayLayer::kTagMosquito)->getPositionX();
    h->clearRecords();
    h->step(1);
    EXPECT_EQ(state(), RoundState::SuckedExit);
    EXPECT_TRUE(play()->getResult(0).sucked);
    // Counts as an escape, just as a noticed slap does.
    EXPECT_EQ(play()->getScoreBook().escapeCount, 1);
    engine::Node* swelling = node(PlayLayer::kTagSwellingFirst);
    EXPECT_TRUE(swelling->isVisible());
    EXPECT_FLOAT_EQ(swelling->getPositionX(), mx);
    engine::Node* fist = node(PlayLayer::kTagFist);
    EXPECT_TRUE(fist->isVisible());
    // The crash comes when the fist punches: 0.3 + 0.2 + 15 x 0.03 + 0.4 + 0.07 s after state 25.
    int frames = 0;
    // The predicate counts its own calls, which stand for frames, and the limit of 200 ends the
    // wait if the crash never sounds.
    ASSERT_TRUE(h->stepUntil([&] { ++frames; return h->played("Sound/crash.wav"); }, 200));
    // The delays add up to 0.3 + 0.2 + 0.45 + 0.4 + 0.07 = 1.42 s. The tolerance takes in the step
    // already made before counting and the rounding to whole frames.
    EXPECT_NEAR(frames * harness::kFrameTime, 1.42f, 0.05f);
    EXPECT_FLOAT_EQ(fist->getRotation(), 20.f);
    EXPECT_FLOAT_EQ(fist->getPositionY(), -170.f);
    // The shake ends where it began, and the next mosquito comes 1.2 s after the punch.
    ASSERT_TRUE(StepToState(RoundState::Spawn, 100));
    // Compared exactly: a remainder left by the shake would displace the whole layer for the
    // mosquitoes that follow.
    EXPECT_EQ(play()->getPosition().x, 0.f);
    EXPECT_EQ(play()->getPosition().y, 0.f);
    EXPECT_EQ(play()->getMosquitoIndex(), 1);
}

// setScore over prepared score books.
TEST_F(PlayFixture, SetScoreRankSignatureAndPendingFlag)
{
    // The rank is the number of saved scores strictly above the total: 9000 and 8500 beat 8000, so
    // it gets rank 2, while a saved 8000 does not push it down. Ten higher scores give rank 10,
    // which is outside the list. In these cases the pending flag goes with rank 0, tie included.
    const struct {
        const char* name;
        std::vector<int> before;  // best scores already in the book
        Slap slap;
        int total;
        int rank;
        bool pending;
    } cases[] = {
        {"fresh book, new best", {}, Slap::At(0.2f), 8000, 0, true},
        {"tie takes the first equal", {8000, 100}, Slap::At(0.2f), 8000, 0, true},
        {"third place", {9000, 8500, 100}, Slap::At(0.2f), 8000, 2, false},
        {"outside the ten", {9000, 9000, 9000, 9000, 9000, 9000, 9000, 9000, 9000, 9000, 5}, Slap::Now(), 0, 10, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The book is loaded before it is changed, so fields not set here keep their loaded
        // values. The uuid must not be empty, or no signature would be written.
        StartWith(41, [&] {
            BasePlayLayer::_tBasePlayLayerScore book;
            BasePlayLayer::LoadScoreData(0, book);
            for (size_t i = 0; i < c.before.size(); ++i) book.game[i].score = c.before[i];
            book.uuid = "ABCDEFGHIJ";
            book.password = "secret";
            BasePlayLayer::SaveScoreData(0, book);
        });
        ASSERT_TRUE(PlayRound(Repeat8(c.slap)));
        EXPECT_EQ(play()->getTotalScore(), c.total);
        EXPECT_EQ(play()->getResultRank(), c.rank);

        const BasePlayLayer::_tBasePlayLayerScore saved = SavedBook();
        for (int i = 1; i < BasePlayLayer::kScoreEntries; ++i) EXPECT_GE(saved.game[i - 1].score, saved.game[i].score);
        // Each case has to begin with a book of its own; a count carried over would be 2 in the
        // second case.
        EXPECT_EQ(saved.playCount, 1);
        if (c.rank < 10) {
            // The addend is added as a number before the sum becomes text, and the password
            // follows it. "DE" replaces the first two hex digits, so the length stays 32.
            const std::string expected =
                "DE" + Md5Hex(std::to_string(c.total + Settings::getInstance()->signatureAddend) + "secret").substr(2);
            // Stays -1 when no entry carries the signature, which then fails the comparison with
            // the rank even for rank 0.
            int found = -1;
            for (int i = 0; i < BasePlayLayer::kScoreEntries; ++i)
                if (saved.game[i].check == expected) found = i;
            // Equal scores keep no particular order: the new entry is one of them.
            ASSERT_GE(found, c.rank);
            EXPECT_EQ(saved.game[found].score, c.total);
            EXPECT_EQ(expected.size(), 32u);
        }

        RankingData::_tRankingSave ranking;
        RankingData::getInstance()->LoadData(0, ranking);
        EXPECT_EQ(ranking.unsent, c.pending ? 1 : 0);
    }
}

// Without a uuid the score is still saved and ranked, but its entry gets no signature.
TEST_F(PlayFixture, EmptyUuidLeavesTheCheckEmpty)
{
    Start(42);
    ASSERT_TRUE(PlayRound(Repeat8(Slap::At(0.2f))));
    const BasePlayLayer::_tBasePlayLayerScore saved = SavedBook();
    EXPECT_EQ(saved.game[0].score, 8000);
    EXPECT_EQ(saved.game[0].check, "");
}
