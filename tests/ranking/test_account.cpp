// Account stores over the score book, and the facade's account rules against a scripted peer.
#include <gtest/gtest.h>

#include <cstdio>

#include <dirent.h>

#include "engine/system/FileUtils.h"
#include "play/BasePlayLayer.h"
#include "platform/OFJNIFunctions.h"
#include "platform/Settings.h"
#include "ranking/DB_MyRanking.h"
#include "ranking/DB_Ranking.h"
#include "ranking/NetTestSupport.h"
#include "ranking/TesmoNetDispatcher.h"
#include "ranking/TesmoNetHelper.h"
#include "ranking/TesmoNetInterfacePortable.h"
#include "replay/RoundLog.h"
#include "storage/BestRoundLog.h"
#include "storage/DB_Login.h"
#include "storage/DB_Player.h"
#include "storage/FileDispatcher.h"
#include "storage/FileInterfacePortable.h"
#include "storage/RankingData.h"

using nettest::LogRecorder;
using nettest::TempDir;
using nettest::TestServer;

namespace {

using nettest::kLogin;
using nettest::kMyTop;
using nettest::kRegister;
using nettest::kScore;
using nettest::kTop;

// The platform side's identifier, counting how often it is asked.
struct CountingBackend : OFJNIBackend {
    // The counter belongs to the fixture, so it can be read without access to the backend, and it
    // must outlive the backend.
    explicit CountingBackend(std::string id, int* calls) : m_id(std::move(id)), m_calls(calls) {}
    std::string joyvaneUUID() override
    {
        ++*m_calls;
        return m_id;
    }
    std::string m_id;
    int* m_calls;
};

int FileCount(const std::string& dir)
{
    // Names starting with a dot are skipped, `.` and `..` among them. A subdirectory counts as one
    // entry, since its contents are not walked.
    int n = 0;
    DIR* d = opendir(dir.c_str());
    while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
    closedir(d);
    return n;
}

BasePlayLayer::_tBasePlayLayerScore Book()
{
    // Reads the book anew on each call, so a test sees what was saved and not what the account
    // stores hold in memory.
    BasePlayLayer::_tBasePlayLayerScore book;
    BasePlayLayer::LoadScoreData(0, book);
    return book;
}

// Every test starts like a new process on a fresh data directory: the singletons re-read it.
class AccountTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The data directory has to be set before Restart, which reads the score book from it.
        engine::FileUtils::getInstance()->setWritablePath(dir.Path());
        engine::FileUtils::getInstance()->setLegacyWritablePath("");
        if (!FileDispatcher::getInstance()->GetInterface()) {
            FileDispatcher::getInstance()->SetInterface(new FileInterfacePortable());
        }
        Install(new TesmoNetInterfacePortable(server.BaseUrl()));
        SetJavaUUID("a1b2c3d4-0000-4000-8000-00000000abcd");
        // Runs once the directory and the platform answer are in place. The new directory holds no
        // user id, so LoadUUID takes the one from the backend.
        Restart();
        server.Clear();
        // The tables are singletons too, and rows left by an earlier test would look like
        // downloaded ones.
        DB_Ranking::getInstance()->FreeRanking(0);
        DB_MyRanking::getInstance()->FreeRanking(0);
    }
    void TearDown() override
    {
        // Both singletons have to let go of what points into this fixture: the client uses the
        // address of `server`, and the backend writes to `javaCalls`.
        Install(nullptr);
        OFJNIFunctions::SetBackend(nullptr);
    }

    // TesmoNetDispatcher does not delete a replaced interface; the test does.
    static void Install(TesmoNetInterface* impl)
    {
        // The old pointer is fetched before the swap and deleted after it, so the dispatcher never
        // holds a deleted interface. Null leaves it without one, which some tests want.
        TesmoNetInterface* old = TesmoNetDispatcher::getInstance()->GetInterface();
        TesmoNetDispatcher::getInstance()->SetInterface(impl);
        delete old;
    }
    void SetJavaUUID(const std::string& id)
    {
        // Starting from zero makes the count cover the new backend only, not the call made during
        // SetUp.
        javaCalls = 0;
        OFJNIFunctions::SetBackend(new CountingBackend(id, &javaCalls));
    }
    // What a new start of the app does: both stores read the score book afresh.
    static void Restart()
    {
        // Cleared by hand, so that a password still in memory cannot pass for a stored one when
        // the book has none.
        DB_Login::getInstance()->SetPassword("");
        DB_Login::getInstance()->LoadPassword();
        DB_Login::getInstance()->LoadUUID();
        DB_Player::getInstance()->LoadPlayerName();
    }
    static void SetAccount(const std::string& uuid, const std::string& password, const std::string& name)
    {
        // Changes memory only. An empty string counts as a missing value, which is how the tests
        // build incomplete accounts.
        DB_Login::getInstance()->SetUUID(uuid);
        DB_Login::getInstance()->SetPassword(password);
        DB_Player::getInstance()->SetPlayerName(name);
    }

    TempDir dir;
    TestServer server;
    int javaCalls = 0;
};

// ---- Account stores ----------------------------------------------------------------------

TEST_F(AccountTest, FreshInstallTakesTheUserIdFromThePlatformAndWritesNothing)
{
    // The recorder has to exist before Restart, because the user id line is logged while the id is
    // loaded.
    LogRecorder log;
    SetJavaUUID("fresh-uuid-1");
    Restart();
    // The marker shows that a getter that returns false leaves its output alone.
    std::string value = "untouched";
    EXPECT_FALSE(DB_Login::getInstance()->GetPassword(value));
    EXPECT_EQ(value, "untouched");
    EXPECT_TRUE(DB_Login::getInstance()->GetUUID(value));
    EXPECT_EQ(value, "fresh-uuid-1");
    // The single call comes from Restart; GetUUID answers from memory and does not ask the
    // platform again.
    EXPECT_EQ(javaCalls, 1);
    value = "untouched";
    EXPECT_FALSE(DB_Player::getInstance()->GetPlayerName(value));
    EXPECT_EQ(value, "untouched");
    // Taking the id from the platform does not save it; that needs a SaveUUID or a successful
    // registration.
    EXPECT_EQ(FileCount(dir.Path()), 0);
    EXPECT_TRUE(log.Contains("uuid = fres..."));
}

// The user id is the account's secret: the start-up line shows a short prefix of it only.
TEST_F(AccountTest, TheUserIdReachesTheLogAsAPrefixOnly)
{
    // The prefix depends on the length: 36 bytes show four, three bytes show one, and the six
    // bytes of two UTF-8 characters show the first character whole.
    const struct {
        const char* uuid;
        const char* line;
    } cases[] = {
        {"4f3c2a9e-77b1-4d2e-9a0f-1c2d3e4f5a6b", "uuid = 4f3c..."},
        {"abc", "uuid = a..."},
        {"\xE5\x90\x8D\xE5\x89\x8D", "uuid = \xE5\x90\x8D..."},  // never half a character
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uuid);
        // A recorder for each case, so a line logged for an earlier id cannot satisfy the check.
        LogRecorder log;
        SetJavaUUID(c.uuid);
        Restart();
        std::string value;
        ASSERT_TRUE(DB_Login::getInstance()->GetUUID(value));
        EXPECT_EQ(value, c.uuid);
        EXPECT_TRUE(log.Contains(c.line));
        // Searches every recorded line, so the full id would also be caught in a message other
        // than the start-up line.
        for (const auto& line : log.Lines()) EXPECT_EQ(line.find(c.uuid), std::string::npos) << line;
    }
}

TEST_F(AccountTest, EmptyPlatformAnswerLeavesNoUserId)
{
    SetJavaUUID("");
    // SetUp has already loaded an id. The failed load must also drop that one, or GetUUID below
    // would still return it.
    EXPECT_FALSE(DB_Login::getInstance()->LoadUUID());
    std::string value = "untouched";
    EXPECT_FALSE(DB_Login::getInstance()->GetUUID(value));
    EXPECT_EQ(value, "untouched");
}

TEST_F(AccountTest, SavingOneFieldKeepsScoresTrophiesAndTheOtherFields)
{
    // Each field gets a value that a rebuilt default book would not have by chance: scores 8000,
    // 7990, 7980 and so on, a different check text per entry, and trophies cycling through 0, 1,
    // 2.
    BasePlayLayer::_tBasePlayLayerScore book = Book();
    for (int i = 0; i < BasePlayLayer::kScoreEntries; ++i) {
        book.game[i].score = 8000 - i * 10;
        book.game[i].check = "chk" + std::to_string(i);
    }
    for (int i = 0; i < BasePlayLayer::kArchiveCount; ++i) book.archive[i] = i % 3;
    book.playerName = "Hanako";
    book.uuid = "stored-uuid";
    book.playCount = 41;
    BasePlayLayer::SaveScoreData(0, book);
    // Makes the account stores take over the saved book, in place of the values they got in SetUp.
    Restart();

    // The password shares one record with scores and trophies, so saving it has to change that
    // field and write the others back as they were.
    DB_Login::getInstance()->SetPassword("pw-1");
    EXPECT_TRUE(DB_Login::getInstance()->SavePassword());
    BasePlayLayer::_tBasePlayLayerScore after = Book();
    EXPECT_EQ(after.password, "pw-1");
    EXPECT_EQ(after.uuid, "stored-uuid");
    EXPECT_EQ(after.playerName, "Hanako");
    EXPECT_EQ(after.playCount, 41);
    for (int i = 0; i < BasePlayLayer::kScoreEntries; ++i) {
        EXPECT_EQ(after.game[i].score, book.game[i].score) << i;
        EXPECT_EQ(after.game[i].check, book.game[i].check) << i;
    }
    for (int i = 0; i < BasePlayLayer::kArchiveCount; ++i) EXPECT_EQ(after.archive[i], book.archive[i]) << i;

    // The second save must build on the first: starting from a book read before SavePassword, it
    // would put the old password back.
    DB_Player::getInstance()->SetPlayerName("Jiro");
    EXPECT_TRUE(DB_Player::getInstance()->SavePlayerName());
    after = Book();
    EXPECT_EQ(after.playerName, "Jiro");
    EXPECT_EQ(after.password, "pw-1");
    EXPECT_EQ(after.game[0].score, 8000);
}

TEST_F(AccountTest, SavedUserIdIsReadBackWithoutAskingThePlatform)
{
    std::string first;
    ASSERT_TRUE(DB_Login::getInstance()->GetUUID(first));
    // Until this call the id from the platform is held in memory only.
    EXPECT_TRUE(DB_Login::getInstance()->SaveUUID());
    EXPECT_EQ(Book().uuid, first);

    // The platform now answers differently, so asking it again would show both in the returned id
    // and in the call count.
    SetJavaUUID("another-id");
    Restart();
    std::string again;
    ASSERT_TRUE(DB_Login::getInstance()->GetUUID(again));
    EXPECT_EQ(again, first);
    EXPECT_EQ(javaCalls, 0);
}

TEST_F(AccountTest, UnsavedValuesAreLostAtTheNextStart)
{
    SetAccount("mem-uuid", "mem-pw", "mem-name");
    // Name and password have no source but the book, so they are gone. The user id is in no book
    // either, but the platform supplies it again.
    Restart();
    std::string value;
    EXPECT_FALSE(DB_Player::getInstance()->GetPlayerName(value));
    EXPECT_FALSE(DB_Login::getInstance()->GetPassword(value));
    EXPECT_TRUE(DB_Login::getInstance()->GetUUID(value));
    EXPECT_EQ(value, "a1b2c3d4-0000-4000-8000-00000000abcd");
}

// ---- Facade: login codes -----------------------------------------------------------------

TEST_F(AccountTest, LoginWithoutACompleteAccountSendsNothing)
{
    // A missing password is enough to stop the login, with or without a user id. The code then
    // depends on the stored name alone: 4 with one, which is also handed back, and 3 without one,
    // which leaves the output alone.
    const struct {
        const char* uuid;
        const char* password;
        const char* storedName;
        int code;
        const char* name;
    } cases[] = {
        {"u-12345", "", "Stored", 4, "Stored"},
        {"u-12345", "", "", 3, "untouched"},
        {"", "pw", "Stored", 4, "Stored"},
        {"", "", "", 3, "untouched"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.uuid) + "/" + c.password + "/" + c.storedName);
        SetAccount(c.uuid, c.password, c.storedName);
        std::string name = "untouched";
        EXPECT_EQ(TesmoNetHelper::getInstance()->Login(name), c.code);
        EXPECT_EQ(name, c.name);
    }
    // Checked once after the loop, so a request from any of the cases would fail it.
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(AccountTest, LoginCodesFromTheServer)
{
    // Only 401 counts as a rejection, code 2. A 500 and a 200 answer without a name both give 1.
    // On failure the caller gets the name from memory, "Local", but it is not saved, so the book's
    // name stays empty.
    const struct {
        const char* label;
        int status;
        const char* answer;
        int code;
        const char* name;        // afterwards
        const char* savedName;   // in the score book afterwards
        const char* logLine;
    } cases[] = {
        {"logged in", 200, "<data><name>SrvName8</name></data>", 0, "SrvName8", "SrvName8",
         "WEB API : LOGIN : SUCCESS"},
        {"rejected", 401, "", 2, "Local", "", "WEB API : LOGIN : FAIL"},
        {"server error", 500, "", 1, "Local", "", "WEB API : LOGIN : FAIL"},
        {"answer without a name", 200, "<data/>", 1, "Local", "", "WEB API : LOGIN : FAIL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The first case saves SrvName8. In a shared directory the failing cases would find that
        // name in the book.
        TempDir fresh;
        engine::FileUtils::getInstance()->setWritablePath(fresh.Path());
        SetAccount("u-12345", "pw", "Local");
        server.Answer(kLogin, c.status, c.answer);
        LogRecorder log;
        std::string name = "untouched";
        EXPECT_EQ(TesmoNetHelper::getInstance()->Login(name), c.code);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(Book().playerName, c.savedName);
        EXPECT_TRUE(log.Contains(c.logLine));
    }
    // The path still names the directory of the last case, whose TempDir has ended with the loop.
    engine::FileUtils::getInstance()->setWritablePath(dir.Path());
}

TEST_F(AccountTest, LoginWithoutAServerIsCodeOne)
{
    // A connection that cannot be made gives the same code as a server error. No name is in memory
    // here, so the output keeps its marker.
    Install(new TesmoNetInterfacePortable(nettest::RefusedBaseUrl()));
    SetAccount("u-12345", "pw", "");
    std::string name = "untouched";
    EXPECT_EQ(TesmoNetHelper::getInstance()->Login(name), 1);
    EXPECT_EQ(name, "untouched");

    Install(nullptr);
    // The dispatcher writes no code when it has no interface, so the test asks only that the
    // result is not taken for success.
    EXPECT_NE(TesmoNetHelper::getInstance()->Login(name), 0);
    EXPECT_EQ(name, "untouched");
}

// ---- Facade: registration ----------------------------------------------------------------

TEST_F(AccountTest, RegisterEmptyNameChangesNothing)
{
    // An empty name is turned away before anything is sent or saved.
    EXPECT_FALSE(TesmoNetHelper::getInstance()->Register(""));
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_EQ(FileCount(dir.Path()), 0);
}

TEST_F(AccountTest, RegisterStoresTheIssuedPasswordUserIdAndName)
{
    // The `power` element carries the password that the server issues.
    server.Answer(kRegister, 200, "<data><power>issued-pw</power></data>");
    LogRecorder log;
    EXPECT_TRUE(TesmoNetHelper::getInstance()->Register("Taro & Co"));
    auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    // The space is sent as %20 and the ampersand as %26; a bare ampersand would end the name and
    // start another form field. The user id is the one from the platform.
    EXPECT_EQ(requests[0].body, "uuid=a1b2c3d4-0000-4000-8000-00000000abcd&name=Taro%20%26%20Co");
    BasePlayLayer::_tBasePlayLayerScore book = Book();
    EXPECT_EQ(book.password, "issued-pw");
    EXPECT_EQ(book.uuid, "a1b2c3d4-0000-4000-8000-00000000abcd");
    // The book gets the name as typed, not its encoded form.
    EXPECT_EQ(book.playerName, "Taro & Co");
    EXPECT_TRUE(log.Contains("WEB API : REGISTER : SUCCESS"));
}

TEST_F(AccountTest, FailedRegistrationStillKeepsTheName)
{
    // The answer holds a password although the status is 500, which shows that the status decides
    // and the body of a failed answer is not used.
    server.Answer(kRegister, 500, "<data><power>never</power></data>");
    LogRecorder log;
    EXPECT_FALSE(TesmoNetHelper::getInstance()->Register("Hopeful"));
    BasePlayLayer::_tBasePlayLayerScore book = Book();
    EXPECT_EQ(book.playerName, "Hopeful");
    EXPECT_EQ(book.password, "");
    // The user id is saved only along with an issued password, so a failed attempt leaves neither
    // in the book.
    EXPECT_EQ(book.uuid, "");
    EXPECT_TRUE(log.Contains("WEB API : REGISTER : FAIL"));
    // Later logins answer 4 without a request.
    server.Clear();
    // After the restart the name comes from the book and the password is still missing, the
    // combination that Login answers with 4.
    Restart();
    std::string name;
    EXPECT_EQ(TesmoNetHelper::getInstance()->Login(name), 4);
    EXPECT_EQ(name, "Hopeful");
    EXPECT_TRUE(server.Requests().empty());
}

// ---- Facade: submissions and downloads ---------------------------------------------------

TEST_F(AccountTest, SubmitScoreSignsWithTheStoredAccount)
{
    server.Answer(kScore, 200, "");
    SetAccount("0123456789", "pw", "");
    LogRecorder log;
    EXPECT_TRUE(TesmoNetHelper::getInstance()->SubmitScore(7250, 0, true));
    auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    // The expected value comes from the same function the client uses, so it proves only that both
    // agree. The length and first characters are checked on their own to notice a change in the
    // function itself.
    std::string point = TesmoNetHelper::MakeSignature(7250, "0123456789", "pw");
    ASSERT_EQ(point.size(), 32u);
    EXPECT_EQ(point.substr(0, 2), "34");
    // The whole body is compared, so the order of the fields is fixed as well; the true passed
    // above becomes reverse=1.
    EXPECT_EQ(requests[0].body,
              "kvs=Pellora&uuid=0123456789&password=pw&score=7250&mode=0&point=" + point + "&reverse=1");
    EXPECT_TRUE(log.Contains("WEB API : SUBMIT SCORE : SUCCESS"));
}

TEST_F(AccountTest, SubmitScoreWithTheCallersPoint)
{
    server.Answer(kScore, 200, "");
    SetAccount("0123456789", "pw", "");
    // `point` goes in and out: with a score of 10 the caller's text is sent and left as it is.
    std::string point = "given";
    EXPECT_TRUE(TesmoNetHelper::getInstance()->SubmitScore(10, 0, point, false));
    EXPECT_EQ(point, "given");
    point = "replaced";
    // With a score of 0 the caller's text is replaced by the computed signature, and the caller
    // gets that back.
    EXPECT_TRUE(TesmoNetHelper::getInstance()->SubmitScore(0, 0, point, false));
    EXPECT_EQ(point, TesmoNetHelper::MakeSignature(0, "0123456789", "pw"));
    auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[0].body.find("&score=10&mode=0&point=given"), std::string::npos);
    // `point` now holds the replacement, so this checks that the value handed back is the one that
    // was sent.
    EXPECT_NE(requests[1].body.find("&point=" + point), std::string::npos);
}

// A score the server accepted is on its top list from then on, so the downloaded one is stale.
TEST_F(AccountTest, AcceptedSubmissionMarksTheTopListStale)
{
    // One field serves as expected result and expected flag, because the list turns stale exactly
    // when the submission returns true. The last case scripts a 200 that is never fetched, since
    // the password is missing.
    const struct {
        const char* label;
        const char* password;
        int status;
        bool stale;
    } cases[] = {
        {"accepted", "pw", 200, true},
        {"refused by the server", "pw", 500, false},
        {"no account, nothing sent", "", 200, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        SetAccount("0123456789", c.password, "");
        server.Answer(kScore, c.status, "");
        // Both flags start false; one left over from an earlier case would hide a missing mark or
        // look like a wrong one.
        DB_Ranking::getInstance()->SetNeedLoadRanking(false, 0);
        DB_MyRanking::getInstance()->SetNeedLoadRanking(false, 0);
        std::string point = "given";
        EXPECT_EQ(TesmoNetHelper::getInstance()->SubmitScore(7250, 0, true), c.stale);
        EXPECT_EQ(DB_Ranking::getInstance()->GetNeedLoadRanking(0), c.stale);
        // Cleared again, so the second overload has to set the flag by itself.
        DB_Ranking::getInstance()->SetNeedLoadRanking(false, 0);
        EXPECT_EQ(TesmoNetHelper::getInstance()->SubmitScore(7250, 0, point, true), c.stale);
        EXPECT_EQ(DB_Ranking::getInstance()->GetNeedLoadRanking(0), c.stale);
        // A submission marks only the top list; the player's own table keeps its flag.
        EXPECT_FALSE(DB_MyRanking::getInstance()->GetNeedLoadRanking(0));
    }
    // The table outlives the test, so no mark is left for the next one.
    DB_Ranking::getInstance()->SetNeedLoadRanking(false, 0);
}

// The pending best score, as boot, title and registration hand it to the facade: whether a
// request goes out, what it carries, and what becomes of the ranking save's pending flag.
TEST_F(AccountTest, BestScoreSubmissionFollowsThePendingFlag)
{
    // kWhilePending sends only when the flag is 1 and sets it to 0 on success. kNow sends whatever
    // the flag says, sets it to 1 on failure and leaves it alone on success, so 1 before a sent
    // score is still 1 after it.
    const struct {
        const char* what;
        TesmoNetHelper::BestScoreSubmission when;
        int unsentBefore;
        int status;
        size_t requests;
        bool result;
        int unsentAfter;
    } cases[] = {
        {"nothing pending: no request", TesmoNetHelper::kWhilePending, 0, 200, 0, false, 0},
        {"pending, sent: cleared", TesmoNetHelper::kWhilePending, 1, 200, 1, true, 0},
        {"pending, refused: still pending", TesmoNetHelper::kWhilePending, 1, 500, 1, false, 1},
        {"at once, sent", TesmoNetHelper::kNow, 0, 200, 1, true, 0},
        {"at once, refused: left pending", TesmoNetHelper::kNow, 0, 500, 1, false, 1},
        {"at once, sent: an older pending flag stays", TesmoNetHelper::kNow, 1, 200, 1, true, 1},
    };
    SetAccount("0123456789", "pw", "");
    BasePlayLayer::_tBasePlayLayerScore book = Book();
    // The score sent is that of entry 0; the lower 300 in entry 1 must not appear in the request.
    book.game[0].score = 6120;
    book.game[1].score = 300;
    BasePlayLayer::SaveScoreData(0, book);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Loaded first and changed in two fields, so the rest of the record keeps its stored
        // values.
        RankingData::_tRankingSave save;
        RankingData::getInstance()->LoadData(0, save);
        save.unsent = c.unsentBefore;
        // A marker: the flag and the last rank share one record, and updating the flag must not
        // lose the rank.
        save.lastRank = 42;
        RankingData::getInstance()->SaveData(0, save);
        server.Clear();
        server.Answer(kScore, c.status, "");

        EXPECT_EQ(TesmoNetHelper::getInstance()->SubmitBestScore(0, c.when), c.result);
        auto requests = server.Requests();
        // Has to stop the test on a mismatch, since the next check reads the first request.
        ASSERT_EQ(requests.size(), c.requests);
        if (c.requests > 0) {
            EXPECT_EQ(requests[0].body, "kvs=Pellora&uuid=0123456789&password=pw&score=6120&mode=0&point=" +
                                            TesmoNetHelper::MakeSignature(6120, "0123456789", "pw") + "&reverse=1");
        }
        RankingData::_tRankingSave after;
        RankingData::getInstance()->LoadData(0, after);
        EXPECT_EQ(after.unsent, c.unsentAfter);
        EXPECT_EQ(after.lastRank, 42);
    }
}

// With the setting sendRoundLog the best score goes with the log of the round that made it, and
// only with that one; without the setting the request is the plain form whatever is stored.
TEST_F(AccountTest, BestScoreCarriesItsRoundLogOnlyWhenTheSettingsAskAndTheLogClaimsIt)
{
    SetAccount("0123456789", "pw", "");
    BasePlayLayer::_tBasePlayLayerScore book = Book();
    book.game[0].score = 6120;
    BasePlayLayer::SaveScoreData(0, book);
    roundlog::RoundLog log;
    log.addFrame(1.f / 60.f);
    log.points[0] = 1000;
    // The points entry and the total differ on purpose: the log belongs to the best score because
    // its total is 6120.
    log.total = 6120;
    const std::vector<std::uint8_t> claimsIt = roundlog::Encode(log);
    // Nothing but the total changes, so the second log is just as readable and is left out only
    // because 6000 is not the 6120 in the book.
    log.total = 6000;
    const std::vector<std::uint8_t> claimsAnother = roundlog::Encode(log);
    const std::string plain = "kvs=Pellora&uuid=0123456789&password=pw&score=6120&mode=0&point=" +
                              TesmoNetHelper::MakeSignature(6120, "0123456789", "pw") + "&reverse=1";
    // A log that is absent, unreadable or from another round never holds the score back: the plain
    // form goes out. When it fits, it is added as the last field, so the rest of the request stays
    // the same.
    const struct {
        const char* what;
        bool setting;
        std::vector<std::uint8_t> stored;
        std::string body;
    } cases[] = {
        {"setting off, a log stored", false, claimsIt, plain},
        {"setting on, no log stored", true, {}, plain},
        {"setting on, the log of another score", true, claimsAnother, plain},
        {"setting on, a damaged log", true, {1, 2, 3}, plain},
        {"setting on, the log of this score", true, claimsIt, plain + "&log=" + roundlog::EncodeBase64Url(claimsIt)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the log of the case before; otherwise "no log stored" would find the one saved
        // just ahead of it. On the first pass there is no file, so the result is ignored.
        std::remove((dir.Path() + bestroundlog::FileName(0)).c_str());
        // An empty vector means no file at all, not an empty file.
        if (!c.stored.empty()) {
            ASSERT_TRUE(bestroundlog::Save(0, c.stored));
        }
        Settings::getInstance()->sendRoundLog = c.setting;
        server.Clear();
        server.Answer(kScore, 200, "");
        // kNow sends without regard to the pending flag, so the cases need no ranking save of
        // their own.
        EXPECT_TRUE(TesmoNetHelper::getInstance()->SubmitBestScore(0, TesmoNetHelper::kNow));
        auto requests = server.Requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].body, c.body);
    }
    // The settings are shared by the whole process, and a later test expects the plain form.
    Settings::getInstance()->sendRoundLog = false;
}

TEST_F(AccountTest, IncompleteAccountSendsOnlyTheAnonymousTopList)
{
    server.Answer(kTop, 200, "<r><item><rank>1</rank><name>A</name><score>5</score></item></r>");
    SetAccount("0123456789", "", "");
    std::string point = "p";
    // Both ways to submit and the player's own list need the full account, so they return false
    // before a request is made.
    EXPECT_FALSE(TesmoNetHelper::getInstance()->SubmitScore(100, 0, false));
    EXPECT_FALSE(TesmoNetHelper::getInstance()->SubmitScore(100, 0, point, false));
    EXPECT_FALSE(TesmoNetHelper::getInstance()->MyRanking(0, false));
    // The user id is known but the password is not, so the request carries neither.
    EXPECT_TRUE(TesmoNetHelper::getInstance()->Ranking(0, false));
    auto requests = server.Requests();
    // A single request proves that the three refused calls sent nothing.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, kTop);
    EXPECT_EQ(requests[0].body, "kvs=Pellora&mode=0");
}

TEST_F(AccountTest, LoadRankingMarksTheTable)
{
    SetAccount("0123456789", "pw", "");
    DB_MyRanking* mine = DB_MyRanking::getInstance();
    // Set beforehand, so that the cleared flag after the download is a real change.
    mine->SetNeedLoadRanking(true, 0);
    server.Answer(kMyTop, 200, "<r><item><rank>7</rank><name>Me</name><score>5</score><me>0</me></item></r>");
    ASSERT_TRUE(mine->LoadRanking(0, false));
    EXPECT_TRUE(mine->IsLoadRanking(0));
    EXPECT_FALSE(mine->GetNeedLoadRanking(0));
    long rank = 0, score = 0;
    // The `me` value 0 is a row index: it points to the first row, whose rank is 7 and score 5.
    EXPECT_TRUE(mine->GetMyRank(rank, 0));
    EXPECT_EQ(rank, 7);
    EXPECT_TRUE(mine->GetMyScore(score, 0));
    EXPECT_EQ(score, 5);

    // No answer: the table stays as it was, loaded included.
    mine->SetNeedLoadRanking(true, 0);
    server.Answer(kMyTop, 500, "");
    EXPECT_FALSE(mine->LoadRanking(0, false));
    EXPECT_TRUE(mine->IsLoadRanking(0));
    // The download is still due, so the flag stays set although older rows can be shown.
    EXPECT_TRUE(mine->GetNeedLoadRanking(0));

    // An answer with a rejected row: cleared, not loaded.
    server.Answer(kMyTop, 200, "<r><item><rank>7</rank><name>Me</name><score>-5</score></item></r>");
    // Unlike the 500, this answer got as far as the table: the old rows are gone by the time the
    // score of -5 is refused, and they are not put back.
    EXPECT_FALSE(mine->LoadRanking(0, false));
    EXPECT_FALSE(mine->IsLoadRanking(0));

    DB_Ranking* top = DB_Ranking::getInstance();
    server.Answer(kTop, 200, "<r><item><rank>1</rank><name>A</name><score>9</score></item></r>");
    // The top list follows the same rule for its flags as the player's own list.
    top->SetNeedLoadRanking(true, 0);
    EXPECT_TRUE(top->LoadRanking(0, true));
    EXPECT_TRUE(top->IsLoadRanking(0));
    EXPECT_FALSE(top->GetNeedLoadRanking(0));
    // With a complete account the top list request also carries user id and password, unlike the
    // anonymous form; the true passed to LoadRanking gives reverse=1.
    EXPECT_EQ(server.Requests().back().body, "kvs=Pellora&uuid=0123456789&password=pw&mode=0&reverse=1");
}

// Without an interface every dispatcher operation fails and writes nothing.
TEST_F(AccountTest, DispatcherWithoutInterface)
{
    Install(nullptr);
    TesmoNetDispatcher* d = TesmoNetDispatcher::getInstance();
    std::string name = "n", password = "p";
    // 42 is not one of the login codes, so an unchanged value shows that none was written.
    int code = 42;
    EXPECT_FALSE(d->Login("u", "p", name, code));
    EXPECT_EQ(code, 42);
    EXPECT_EQ(name, "n");
    EXPECT_FALSE(d->Register("u", "n", password));
    EXPECT_EQ(password, "p");
    EXPECT_FALSE(d->Ranking("u", "p", 0, false));
    EXPECT_FALSE(d->MyRanking("u", "p", 0, false));
    EXPECT_FALSE(d->SubmitScore("u", "p", "pt", 1, 0, false));
    // The overload without a point, where the score follows the password directly.
    EXPECT_FALSE(d->SubmitScore("u", "p", 1L, 0L, false));
}

} // namespace
