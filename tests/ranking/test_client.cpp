// The web API client against a scripted HTTP peer: bodies, status handling, answer readers.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include <libxml/xmlerror.h>
#include <unistd.h>

#include "ranking/DB_MyRanking.h"
#include "ranking/DB_Ranking.h"
#include "ranking/TesmoNetAnswer.h"
#include "ranking/TesmoNetInterfacePortable.h"
#include "ranking/NetTestSupport.h"

using nettest::LogRecorder;
using nettest::TestServer;

namespace {

using nettest::kLogin;
using nettest::kMyTop;
using nettest::kRegister;
using nettest::kScore;
using nettest::kTop;

// The text goes in unescaped, so a case can pass markup, an entity reference or a broken byte and
// have it reach the reader just as written.
std::string Item(const std::string& inner) { return "<item>" + inner + "</item>"; }
std::string Row(long rank, const std::string& name, long score)
{
    // The order matters: the reader stores a row when it meets the score, so rank and name have to
    // come before it.
    return Item("<rank>" + std::to_string(rank) + "</rank><name>" + name + "</name><score>" + std::to_string(score) +
                "</score>");
}
std::string List(const std::string& items) { return "<?xml version=\"1.0\"?><ranking>" + items + "</ranking>"; }

// The server and client are built anew for each test, but the two ranking tables are singletons
// that outlive it.
class ClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Rows, the loaded mark and the own position left by an earlier test would otherwise show
        // up in this one.
        DB_Ranking::getInstance()->FreeRanking(0);
        DB_MyRanking::getInstance()->FreeRanking(0);
    }
    // Must stay above the client: members are built in order, and the client's initialiser asks
    // the server for its port.
    TestServer server;
    TesmoNetInterfacePortable client{server.BaseUrl()};
};

// ---- Request bodies, byte for byte -------------------------------------------------------

struct BodyCase {
    const char* label;
    // Makes the one call under test; what it returns is ignored, since only the request counts
    // here.
    std::function<void(TesmoNetInterfacePortable&)> call;
    const char* path;
    const char* body;
};

TEST_F(ClientTest, RequestBodiesAreByteExactFormPosts)
{
    // Output arguments the lambdas capture by reference. Nothing is scripted, so the server
    // answers 404 and their values play no part.
    std::string name, password;
    int code = -1;
    // Letters, digits and - . _ ~ stay as they are and every other byte becomes %XX: the space is
    // %20, not +, and the three bytes of one Japanese character become %E5%90%8D. The order of the
    // fields is fixed too, and a ranking call that lacks either uuid or password sends neither of
    // them.
    const BodyCase cases[] = {
        {"login", [&](TesmoNetInterfacePortable& c) { c.Login("u-1.x_~", "p w&=", name, code); }, kLogin,
         "uuid=u-1.x_~&password=p%20w%26%3D"},
        {"register utf-8 name", [&](TesmoNetInterfacePortable& c) { c.Register("abc", "\xE5\x90\x8D&=+", password); },
         kRegister, "uuid=abc&name=%E5%90%8D%26%3D%2B"},
        {"top with account", [](TesmoNetInterfacePortable& c) { c.Ranking("U1", "P1", 0, false); }, kTop,
         "kvs=Pellora&uuid=U1&password=P1&mode=0"},
        {"top reversed", [](TesmoNetInterfacePortable& c) { c.Ranking("U1", "P1", 0, true); }, kTop,
         "kvs=Pellora&uuid=U1&password=P1&mode=0&reverse=1"},
        {"top without password", [](TesmoNetInterfacePortable& c) { c.Ranking("U1", "", 0, false); }, kTop,
         "kvs=Pellora&mode=0"},
        {"top without uuid", [](TesmoNetInterfacePortable& c) { c.Ranking("", "P1", 0, true); }, kTop,
         "kvs=Pellora&mode=0&reverse=1"},
        {"my top", [](TesmoNetInterfacePortable& c) { c.MyRanking("U1", "P/1", 0, true); }, kMyTop,
         "kvs=Pellora&uuid=U1&password=P%2F1&mode=0&reverse=1"},
        {"submit with point", [](TesmoNetInterfacePortable& c) { c.SubmitScore("U1", "P1", "de+f", 8000, 0, false); },
         kScore, "kvs=Pellora&uuid=U1&password=P1&score=8000&mode=0&point=de%2Bf"},
        {"submit with point and round log",
         [](TesmoNetInterfacePortable& c) { c.SubmitScore("U1", "P1", "sig", 12, 0, true, "AQ-_Zg"); }, kScore,
         "kvs=Pellora&uuid=U1&password=P1&score=12&mode=0&point=sig&reverse=1&log=AQ-_Zg"},
        {"submit without point", [](TesmoNetInterfacePortable& c) { c.SubmitScore("U1", "P1", 12L, 0L, true); },
         kScore, "kvs=Pellora&uuid=U1&password=P1&score=12&mode=0&reverse=1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Without this the count below would include the requests of the cases before.
        server.Clear();
        c.call(client);
        auto requests = server.Requests();
        // ASSERT rather than EXPECT, because requests[0] does not exist when nothing arrived.
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].method, "POST");
        EXPECT_EQ(requests[0].path, c.path);
        EXPECT_EQ(requests[0].body, c.body);
        // The whole header value is compared, so an added charset would fail here.
        EXPECT_EQ(requests[0].contentType, "application/x-www-form-urlencoded");
    }
}

// Values with form delimiters and non-ASCII bytes arrive at the server as they were sent.
TEST_F(ClientTest, ValuesReachTheServerIntact)
{
    // Holds the characters that change meaning in a form body: & and = split fields, + decodes to
    // a space and % starts an escape.
    const std::string name = "A&B=C +%\xE5\x90\x8D", password = "p&w=1";
    std::string out;
    int code = 0;
    client.Register("u&1", name, out);
    client.Login("u=1", password, out, code);
    auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    // Gives a value only when the key occurs exactly once, so a field that is missing or sent
    // twice shows up as <missing>.
    auto value = [](const nettest::Request& r, const char* key) {
        auto range = r.form.equal_range(key);
        return std::distance(range.first, range.second) == 1 ? range.first->second : std::string("<missing>");
    };
    EXPECT_EQ(value(requests[0], "uuid"), "u&1");
    EXPECT_EQ(value(requests[0], "name"), name);
    EXPECT_EQ(value(requests[1], "uuid"), "u=1");
    EXPECT_EQ(value(requests[1], "password"), password);
    // With the & left unescaped, the name would end at "A" and a third field, B, would appear.
    EXPECT_EQ(requests[0].form.size(), 2u);
}

TEST_F(ClientTest, EmptyPointSendsNothing)
{
    // The server would accept the score, so the false below can come only from the client's own
    // check of the point.
    server.Answer(kScore, 200, "");
    EXPECT_FALSE(client.SubmitScore("U1", "P1", "", 100, 0, false));
    EXPECT_TRUE(server.Requests().empty());
    // The same call with a point succeeds, although the body of the answer is empty.
    EXPECT_TRUE(client.SubmitScore("U1", "P1", "xy", 100, 0, false));
}

TEST_F(ClientTest, SubmitCountsOnlyTheStatus)
{
    // A body no XML reader accepts: the submit still succeeds, as it goes by the 200 alone.
    server.Answer(kScore, 200, "<not xml");
    EXPECT_TRUE(client.SubmitScore("U1", "P1", "sig", 1, 0, false));
    // The reverse: a well-formed body does not rescue a 403.
    server.Answer(kScore, 403, "<data/>");
    EXPECT_FALSE(client.SubmitScore("U1", "P1", "sig", 1, 0, false));
}

// ---- Login and registration --------------------------------------------------------------

// Enough elements after `head` that the reader hands out head's nodes before it meets a break.
std::string Padded(const std::string& head)
{
    std::string doc = head;
    // Each element is 19 bytes, which puts 1900 bytes between the head and whatever the caller
    // appends. The root element stays open.
    for (int i = 0; i < 100; ++i) doc += "<pad>xxxxxxxx</pad>";
    return doc;
}

struct LoginCase {
    const char* label;
    int status;
    std::string answer;
    bool ok;
    // 0 for a name that was read, 2 for status 401, 1 for the other failures.
    int code;
    const char* name;  // expected afterwards; "untouched" when the call must leave it
};

TEST_F(ClientTest, LoginAnswersAndCodes)
{
    // The name counts only as plain text in a name element inside data, at whatever depth data
    // lies. The order of the children matters: in <data><id>7</id><name>Taro</name></data> the end
    // tag of id already ends the data, so the name after it is not found. The status is judged
    // before the body, which is why a 401 with a readable name still gives code 2.
    const LoginCase cases[] = {
        {"name read", 200, "<?xml version=\"1.0\"?><result><data><name>Taro</name></data></result>", true, 0, "Taro"},
        {"an ignored child's end tag ends the data", 200, "<data><id>7</id><name>Taro</name></data>", false, 1,
         "untouched"},
        {"nested deeper", 200, "<a><b><data><name>Hana</name></data></b></a>", true, 0, "Hana"},
        {"401 is a rejected identity", 401, "<data><name>X</name></data>", false, 2, "untouched"},
        {"other status", 500, "<data><name>X</name></data>", false, 1, "untouched"},
        {"no name element", 200, "<data><nick>X</nick></data>", false, 1, "untouched"},
        {"empty name", 200, "<data><name></name></data>", false, 1, "untouched"},
        {"name as CDATA is not read", 200, "<data><name><![CDATA[Taro]]></name></data>", false, 1, "untouched"},
        {"name outside data", 200, "<name>Taro</name>", false, 1, "untouched"},
        {"case-sensitive names", 200, "<Data><Name>Taro</Name></Data>", false, 1, "untouched"},
        {"malformed after the name", 200, Padded("<r><data><name>Kei</name></data>") + "<<&broken", true, 0, "Kei"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        server.Answer(kLogin, c.status, c.answer);
        // Start values that no case expects from a successful call, so the checks can tell "left
        // alone" from "written".
        std::string name = "untouched";
        int code = -1;
        EXPECT_EQ(client.Login("U1", "P1", name, code), c.ok);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(name, c.name);
    }
}

TEST_F(ClientTest, LoginWithoutAnswerIsCodeOne)
{
    LogRecorder log;
    // Nothing listens on this address, so the connection itself fails and there is no status to
    // judge.
    TesmoNetInterfacePortable refused(nettest::RefusedBaseUrl());
    std::string name = "untouched";
    int code = -1;
    EXPECT_FALSE(refused.Login("U1", "P1", name, code));
    EXPECT_EQ(code, 1);
    EXPECT_EQ(name, "untouched");
    // 0 stands for "no HTTP answer at all"; the fixture's own server is not involved.
    EXPECT_EQ(refused.GetHttpStatus(), 0);
    // back() on an empty vector is undefined, so the test has to stop here when nothing was
    // logged.
    ASSERT_FALSE(log.Lines().empty());
    EXPECT_NE(log.Lines().back().find("http_status_code = 0"), std::string::npos) << log.Lines().back();
}

TEST_F(ClientTest, NoServerFailsAtOnceWithoutRequest)
{
    // An empty base address means there is no server. Each operation then reports failure and
    // leaves its output arguments alone, and the login gives code 1, the same as for a connection
    // that was refused.
    TesmoNetInterfacePortable none{std::string()};
    std::string name = "untouched", password = "untouched";
    int code = -1;
    EXPECT_FALSE(none.Login("U1", "P1", name, code));
    EXPECT_EQ(code, 1);
    EXPECT_FALSE(none.Register("U1", "N", password));
    EXPECT_FALSE(none.Ranking("U1", "P1", 0, false));
    EXPECT_FALSE(none.MyRanking("U1", "P1", 0, false));
    EXPECT_FALSE(none.SubmitScore("U1", "P1", "sig", 1, 0, false));
    EXPECT_EQ(name, "untouched");
    EXPECT_EQ(password, "untouched");
}

// Registration finds its password in the power child of data, with the same demands as the login's
// name: status 200 and text that is not empty.
TEST_F(ClientTest, RegisterReadsThePower)
{
    const struct {
        const char* label;
        int status;
        const char* answer;
        bool ok;
        // The value expected afterwards, "untouched" when the call must not write it.
        const char* password;
    } cases[] = {
        {"issued", 200, "<response><data><power>s3cr3t</power></data></response>", true, "s3cr3t"},
        {"empty power", 200, "<data><power/></data>", false, "untouched"},
        {"name instead of power", 200, "<data><name>s3cr3t</name></data>", false, "untouched"},
        {"server error", 500, "<data><power>s3cr3t</power></data>", false, "untouched"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        server.Answer(kRegister, c.status, c.answer);
        std::string password = "untouched";
        EXPECT_EQ(client.Register("U1", "Name", password), c.ok);
        EXPECT_EQ(password, c.password);
    }
}

// Has the variadic signature libxml2 wants for its generic error handler. The context must be a
// vector of strings that lives as long as the handler is installed; the message is dropped, since
// only the number of reports counts.
void RecordXmlError(void* ctx, const char*, ...)
{
    static_cast<std::vector<std::string>*>(ctx)->push_back("error");
}

// A failure logs one line with the status, never the answer (which carries passwords), and
// libxml2 reports nothing of a malformed answer either.
TEST_F(ClientTest, AnswersNeverReachTheLog)
{
    std::vector<std::string> xmlErrors;
    // The handler is libxml2's own state and not the client's, so it stays in force beyond this
    // test unless it is taken out again.
    xmlSetGenericErrorFunc(&xmlErrors, &RecordXmlError);
    LogRecorder log;
    std::string password;
    // The password is complete before the document breaks, so the call succeeds even though the
    // reader never gets to a proper end.
    server.Answer(kRegister, 200, Padded("<r><data><power>TopSecret1</power></data>") + "<<&&broken");
    EXPECT_TRUE(client.Register("U1", "Name", password));
    server.Answer(kRegister, 500, "<data><power>TopSecret2</power></data>");
    EXPECT_FALSE(client.Register("U1", "Name", password));
    // Null brings back libxml2's default. Left installed, the handler would write into a vector
    // that is gone once the test returns.
    xmlSetGenericErrorFunc(nullptr, nullptr);

    EXPECT_TRUE(xmlErrors.empty());
    // Two calls but one line: the registration that succeeded logs nothing, despite its malformed
    // tail.
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0], " http_status_code = 500");
    for (const auto& line : log.Lines()) EXPECT_EQ(line.find("TopSecret"), std::string::npos);
}

// ---- Transfers ---------------------------------------------------------------------------

TEST_F(ClientTest, RedirectsAreNotFollowed)
{
    server.Answer(kLogin, 302, "", {{"Location", server.BaseUrl() + "/elsewhere"}});
    // The target would give a perfectly good login, so a client that followed the redirect would
    // return true with "Moved".
    server.Answer("/elsewhere", 200, "<data><name>Moved</name></data>");
    std::string name;
    int code = -1;
    EXPECT_FALSE(client.Login("U1", "P1", name, code));
    EXPECT_EQ(code, 1);
    // The status reported is that of the redirect itself.
    EXPECT_EQ(client.GetHttpStatus(), 302);
    auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, kLogin);
}

TEST_F(ClientTest, OnlyHttpTransfers)
{
    testsupport::TempDir dir;
    // The file holds a valid login answer, so reading it would yield a name and not merely an
    // error.
    std::string file = dir / "answer.xml";
    FILE* f = fopen(file.c_str(), "w");
    fputs("<data><name>FromFile</name></data>", f);
    fclose(f);

    std::string response;
    // An address handed straight to Post is held to HTTP as well, and nothing is appended to the
    // response.
    EXPECT_FALSE(client.Post("file://" + file, "", response, 5000));
    EXPECT_TRUE(response.empty());
    // The same scheme again, this time as the base address that the login builds on.
    TesmoNetInterfacePortable fileBase("file://" + dir.path());
    std::string name;
    int code = -1;
    EXPECT_FALSE(fileBase.Login("U1", "P1", name, code));
    EXPECT_TRUE(name.empty());
}

// The time-outs shortened: a late answer fails a ranking download at its time-out while
// a login, with the longer one, still waits for it.
TEST_F(ClientTest, RankingDownloadGivesUpAtItsTimeOut)
{
    // The defaults, read before they are shortened: 5 s for a ranking download, 10 s for the other
    // operations.
    EXPECT_EQ(client.GetTimeouts().rankingMs, 5000);
    EXPECT_EQ(client.GetTimeouts().otherMs, 10000);
    // Margins of 0.7 s and 2 s either side of the answer, so a loaded machine still tells them apart.
    client.SetTimeouts({300, 3000});
    // The list is a good one, so the failure below can only come from its arriving too late.
    server.AnswerLate(kTop, 1000, 200, List(Row(1, "Late", 1)));
    // The server sleeps without holding its lock, so it can take this login while the ranking
    // answer is still being delayed.
    server.AnswerLate(kLogin, 1000, 200, "<?xml version=\"1.0\"?><data><name>Taro</name></data>");
    LogRecorder log;
    EXPECT_FALSE(client.Ranking("U1", "P1", 0, false));
    // A time-out leaves status 0, just as a refused connection does; the text in the log line
    // tells them apart.
    EXPECT_EQ(client.GetHttpStatus(), 0);
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_NE(log.Lines()[0].find("timed out after"), std::string::npos) << log.Lines()[0];
    EXPECT_NE(log.Lines()[0].find("http_status_code = 0"), std::string::npos) << log.Lines()[0];
    EXPECT_EQ(DB_Ranking::getInstance()->GetRankingNr(0), 0);

    std::string name;
    int code = -1;
    EXPECT_TRUE(client.Login("U1", "P1", name, code));
    EXPECT_EQ(name, "Taro");
}

TEST_F(ClientTest, PostAppendsTheAnswer)
{
    server.Answer("/echo", 200, "tail");
    // Text already in the response has to survive: the answer is added behind it, so a caller who
    // wants the answer alone passes an empty string.
    std::string response = "head:";
    EXPECT_TRUE(client.Post(server.BaseUrl() + "/echo", "a=1", response, 5000));
    EXPECT_EQ(response, "head:tail");
    EXPECT_EQ(client.GetHttpStatus(), 200);
    // This path is not scripted, so the server answers 404 and Post reports that as a failure.
    EXPECT_FALSE(client.Post(server.BaseUrl() + "/missing", "a=1", response, 5000));
    EXPECT_EQ(client.GetHttpStatus(), 404);
}

// An answer's DOCTYPE must not make the client fetch anything.
TEST_F(ClientTest, ExternalDtdIsNeverFetched)
{
    // The DTD lives on the test server itself, where a fetch would be recorded like any other
    // request.
    std::string dtd = server.BaseUrl() + "/evil.dtd";
    server.Answer("/evil.dtd", 200, "<!ENTITY who \"Mallory\">");
    server.Answer(kLogin, 200,
                  "<?xml version=\"1.0\"?><!DOCTYPE data SYSTEM \"" + dtd + "\"><data><name>Taro</name></data>");
    // The PUBLIC form, on the other reader. A DOCTYPE that only names an external DTD does not
    // spoil the answer, and its row is stored; one with an internal subset makes the download
    // fail, as the garbled answers below show.
    server.Answer(kTop, 200,
                  "<?xml version=\"1.0\"?><!DOCTYPE ranking PUBLIC \"-//x//y\" \"" + dtd + "\">" +
                      "<ranking>" + Row(1, "A", 10) + "</ranking>");
    std::string name;
    int code = -1;
    EXPECT_TRUE(client.Login("U1", "P1", name, code));
    EXPECT_EQ(name, "Taro");
    EXPECT_TRUE(client.Ranking("U1", "P1", 0, false));
    EXPECT_EQ(DB_Ranking::getInstance()->GetRankingNr(0), 1);
    for (const auto& r : server.Requests()) EXPECT_NE(r.path, "/evil.dtd");
    // One login and one ranking download, with nothing fetched in between.
    EXPECT_EQ(server.Requests().size(), 2u);
}

// The value of a data child is the whole text of its element.
TEST(AnswerReaders, DataChildIsTheElementsWholeText)
{
    struct Case {
        const char* answer;
        const char* name;
    };
    // The pieces of text on both sides of a comment or a CDATA section are joined, but the CDATA
    // content itself is left out: "Bo", <b>, "b" gives "Bob". Of two children with the same name
    // the last one counts. A missing child gives an empty string, and so does a document with an
    // internal DTD, even when its entity is not used.
    const Case cases[] = {
        {"<data><name>Bob</name></data>", "Bob"},
        {"<data><name>Bo<!--x-->b</name></data>", "Bob"},
        {"<data><name>Bo<![CDATA[<b>]]>b</name></data>", "Bob"},
        {"<data><name>A</name><name>B</name></data>", "B"},
        {"<data><other>x</other></data>", ""},
        {"<?xml version=\"1.0\"?><!DOCTYPE data [<!ENTITY n \"Bob\">]><data><name>x</name></data>", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(TesmoNetAnswer::ReadDataChild(c.answer, "name"), c.name) << c.answer;
}

// An internal entity is neither expanded into a name nor a way to reach a file.
TEST_F(ClientTest, EntitiesAreNotSubstituted)
{
    // The entity points at a local file; the login has to fail instead of returning that file's
    // text as a name.
    server.Answer(kLogin, 200,
                  "<?xml version=\"1.0\"?><!DOCTYPE data [<!ENTITY ext SYSTEM \"file:///etc/hostname\">]>"
                  "<data><name>&ext;</name></data>");
    std::string name;
    int code = -1;
    EXPECT_FALSE(client.Login("U1", "P1", name, code));
    EXPECT_EQ(code, 1);
}

// ---- Ranking answers ---------------------------------------------------------------------

struct RowExpect {
    // Position in the table, counted from 0, while ranks start at 1.
    int index;
    long rank;
    long score;
    const char* name;
};

struct RankingCase {
    const char* label;
    std::string answer;
    bool ok;
    // Rows in the table afterwards. It can be above 0 when the call fails, because rows stored
    // before a rejected one stay.
    int count;
    // Only the rows worth checking: the case with 100 stored rows lists just the first and the
    // last.
    std::vector<RowExpect> rows;
    int myIndex;  // after marking loaded; -1 = GetMyIndex false
};

std::string Many(int n)
{
    std::string items;
    // Row i has rank i + 1, name "p<i>" and score 10000 - i, so the row at index 99 is rank 100,
    // "p99", 9901.
    for (int i = 0; i < n; ++i) items += Row(i + 1, "p" + std::to_string(i), 10000 - i);
    return List(items);
}

std::string Truncated(int n)
{
    std::string doc = Many(n);
    // Takes off the closing tag to reopen the list: n whole rows are followed by an item that
    // breaks off inside its name.
    doc.erase(doc.size() - std::string("</ranking>").size());
    return doc + "<item><rank>999</rank><name>B<";
}

std::vector<RankingCase> RankingCases()
{
    // A row is stored as soon as its score is read, with the rank and name seen last. After (5, A,
    // 30), an item with score 20 before its own rank is therefore stored as (5, A, 20), while in
    // the first item there is nothing to reuse and the download fails. An unknown child ends its
    // item, so a score behind it is not read. The value of me is itself an index from 0 to 99 and
    // need not point at a stored row.
    return {
        {"plain rows and me", List(Row(1, "A", 900) + Item("<rank>2</rank><name>B</name><score>800</score><me>1</me>")),
         true, 2, {{0, 1, 900, "A"}, {1, 2, 800, "B"}}, 1},
        {"150 items store 100", Many(150), true, 100, {{0, 1, 10000, "p0"}, {99, 100, 9901, "p99"}}, -1},
        {"missing name reuses the previous one",
         List(Row(1, "First", 30) + Item("<rank>2</rank><score>20</score>") + Item("<rank>3</rank><score>10</score>")),
         true, 3, {{1, 2, 20, "First"}, {2, 3, 10, "First"}}, -1},
        {"score before rank takes the previous rank",
         List(Row(5, "A", 30) + Item("<score>20</score><rank>9</rank><name>B</name>")), true, 2,
         {{0, 5, 30, "A"}, {1, 5, 20, "A"}}, -1},
        {"score before rank in the first item fails", List(Item("<score>20</score><rank>1</rank><name>A</name>")),
         false, 0, {}, -1},
        {"unknown child ends the item", List(Item("<rank>1</rank><name>A</name><flag>x</flag><score>9</score>")), true,
         0, {}, -1},
        {"unknown child after a stored row",
         List(Row(1, "A", 9) + Item("<rank>2</rank><name>B</name><flag></flag><score>8</score>")), true, 1,
         {{0, 1, 9, "A"}}, -1},
        {"no items", List(""), true, 0, {}, -1},
        {"score as CDATA is not read", List(Item("<rank>1</rank><name>A</name><score><![CDATA[5]]></score>")), true,
         0, {}, -1},
        {"negative score fails, earlier rows stay", List(Row(1, "A", 9) + Row(2, "B", -1) + Row(3, "C", 7)), false, 1,
         {{0, 1, 9, "A"}}, -1},
        {"negative rank fails", List(Row(-1, "A", 9)), false, 0, {}, -1},
        {"empty name fails", List(Item("<rank>1</rank><name></name><score>3</score>")), false, 0, {}, -1},
        {"me outside the rows", List(Row(1, "A", 9) + Item("<me>7</me>")), true, 1, {{0, 1, 9, "A"}}, 7},
        {"me out of range", List(Row(1, "A", 9) + Item("<me>100</me>")), true, 1, {{0, 1, 9, "A"}}, -1},
        {"malformed: a truncated answer is a failed download", Truncated(50), false, 0, {}, -1},
        {"not XML at all fails", "garbage & <<", false, 0, {}, -1},
        {"attributes and other elements ignored",
         "<r a=\"1\"><meta><score>1</score></meta><item id=\"x\"><rank>4</rank><name v=\"q\">N</name><score>2</score></item></r>",
         true, 1, {{0, 4, 2, "N"}}, -1},
    };
}

// Serves both tables, which share no type here but offer the same methods and a nested row type.
template <class Table>
void CheckTable(Table* table, const RankingCase& c)
{
    EXPECT_FALSE(table->IsLoadRanking(0)) << "the client never marks a table loaded";
    EXPECT_EQ(table->GetRankingNr(0), c.count);
    for (const auto& e : c.rows) {
        typename Table::_tDB_Ranking row;
        // An ASSERT leaves only this function; the loop of the calling test goes on with its next
        // case.
        ASSERT_TRUE(table->GetRanking(e.index, row, 0));
        EXPECT_TRUE(row.valid) << e.index;
        EXPECT_EQ(row.rank, e.rank) << e.index;
        EXPECT_EQ(row.score, e.score) << e.index;
        EXPECT_EQ(row.name, e.name) << e.index;
    }
    // The slot behind the last row must be invalid. With 100 rows the table is full and there is
    // no such slot.
    if (c.count < 100) {
        typename Table::_tDB_Ranking row;
        table->GetRanking(c.count, row, 0);
        EXPECT_FALSE(row.valid);
    }
    // Has to come after the check of the loaded mark at the top, since it sets that mark.
    table->MarkLoaded(0);
    int index = -1;
    EXPECT_EQ(table->GetMyIndex(index, 0), c.myIndex >= 0);
    if (c.myIndex >= 0) {
        EXPECT_EQ(index, c.myIndex);
    }
}

TEST_F(ClientTest, RankingAnswersFillTheTopTable)
{
    for (const auto& c : RankingCases()) {
        SCOPED_TRACE(c.label);
        // Needed before each case: a malformed answer leaves the table as it was, so the rows and
        // the loaded mark of the previous case would still be there and fail the checks.
        DB_Ranking::getInstance()->FreeRanking(0);
        server.Answer(kTop, 200, c.answer);
        EXPECT_EQ(client.Ranking("U1", "P1", 0, false), c.ok);
        CheckTable(DB_Ranking::getInstance(), c);
    }
}

TEST_F(ClientTest, RankingAnswersFillTheNeighbourhoodTable)
{
    // The same answers and expectations as for the top table, through the other path and the other
    // singleton.
    for (const auto& c : RankingCases()) {
        SCOPED_TRACE(c.label);
        DB_MyRanking::getInstance()->FreeRanking(0);
        server.Answer(kMyTop, 200, c.answer);
        EXPECT_EQ(client.MyRanking("U1", "P1", 0, false), c.ok);
        CheckTable(DB_MyRanking::getInstance(), c);
    }
}

// A download that gets no good answer leaves the table as it was; one that answers clears it first.
TEST_F(ClientTest, FailedDownloadKeepsTheTable)
{
    DB_Ranking* table = DB_Ranking::getInstance();
    server.Answer(kTop, 200, List(Row(1, "A", 9) + Item("<me>0</me>")));
    ASSERT_TRUE(client.Ranking("U1", "P1", 0, false));
    table->MarkLoaded(0);

    // The body is a valid empty list: had the client read it in spite of the 503, the row would be
    // gone.
    server.Answer(kTop, 503, List(""));
    EXPECT_FALSE(client.Ranking("U1", "P1", 0, false));
    EXPECT_TRUE(table->IsLoadRanking(0));
    EXPECT_EQ(table->GetRankingNr(0), 1);
    long rank = 0;
    EXPECT_TRUE(table->GetMyRank(rank, 0));
    // me was 0, so the own row is the one at index 0, whose rank is 1.
    EXPECT_EQ(rank, 1);

    // A well-formed answer with a rejected row. The table is cleared before the rows are stored,
    // so the call fails and the old row and loaded mark are gone too, unlike after a malformed
    // document.
    server.Answer(kTop, 200, List(Row(1, "", 9)));
    EXPECT_FALSE(client.Ranking("U1", "P1", 0, false));
    EXPECT_FALSE(table->IsLoadRanking(0));
    EXPECT_EQ(table->GetRankingNr(0), 0);
}

// ---- Hostile answers -------------------------------------------------------------------

// A billion-laughs document: every level multiplies the one below by ten.
std::string EntityBomb()
{
    std::string doc = "<?xml version=\"1.0\"?><!DOCTYPE ranking [<!ENTITY l0 \"laugh\">";
    for (int i = 1; i <= 9; ++i) {
        doc += "<!ENTITY l" + std::to_string(i) + " \"";
        // The entity l1 is ten times l0, l2 ten times l1 and so on up to l9: 10^9 copies of
        // "laugh", about 5 GB if it were expanded, from a document of well under a kilobyte.
        for (int k = 0; k < 10; ++k) doc += "&l" + std::to_string(i - 1) + ";";
        doc += "\">";
    }
    return doc + "]><ranking>" + Row(1, "&l9;", 9) + "</ranking>";
}

struct GarbledCase {
    const char* label;
    std::string answer;
};

// No expected result is listed, because they all have to end the same way: a false return and an
// untouched table. That holds even where whole rows, or a rejected row, come before the break.
std::vector<GarbledCase> GarbledAnswers()
{
    // The last 30 characters are </ranking> (10), </item> (7), </score> (8), 800 (3) and "e>" (2),
    // so the shortened copy ends in "<scor", inside the second row.
    const std::string good = List(Row(1, "A", 900) + Row(2, "B", 800));
    return {
        {"Latin-1 bytes without a declaration", List(Row(1, "Jos\xe9", 900))},
        {"cut off in the middle of a row", good.substr(0, good.size() - 30)},
        {"cut off inside a name", List(Row(1, "A", 900)).substr(0, 40)},
        {"entity bomb", EntityBomb()},
        {"an internal DTD", "<?xml version=\"1.0\"?><!DOCTYPE ranking [<!ENTITY n \"N\">]><ranking>" + Row(1, "&n;", 9) +
                                "</ranking>"},
        {"100 rows, then not well-formed", Truncated(150)},
        {"a rejected row, then not well-formed", "<?xml version=\"1.0\"?><ranking>" + Row(1, "A", 9) + Row(2, "", 9) + "<item><rank>"},
        {"not XML", "garbage & <<"},
        {"empty body", ""},
    };
}

// An answer the reader gives up on is a failed download: the good table of the last download
// stays whole (rows, loaded, own position), and the call says false.
template <class Table>
void CheckGarbledKeepsTable(Table* table, TestServer& server, const char* path,
                            const std::function<bool()>& download)
{
    for (const auto& c : GarbledAnswers()) {
        SCOPED_TRACE(c.label);
        // Two rows, the second one marked as the player's own: me is 1, so the own rank is that of
        // index 1, which is 4.
        server.Answer(path, 200, List(Row(3, "Good", 700) + Item("<rank>4</rank><name>Me</name><score>600</score><me>1</me>")));
        // Every case begins with a good download, which clears the loaded mark; that is why the
        // table is marked again afterwards.
        ASSERT_TRUE(download());
        table->MarkLoaded(0);
        server.Answer(path, 200, c.answer);
        EXPECT_FALSE(download());
        // The mark would be gone if the table had been cleared and refilled, so this also tells a
        // kept table from a rebuilt one.
        EXPECT_TRUE(table->IsLoadRanking(0));
        EXPECT_EQ(table->GetRankingNr(0), 2);
        typename Table::_tDB_Ranking row;
        ASSERT_TRUE(table->GetRanking(0, row, 0));
        EXPECT_TRUE(row.valid);
        EXPECT_EQ(row.name, "Good");
        EXPECT_EQ(row.score, 700);
        long rank = 0;
        EXPECT_TRUE(table->GetMyRank(rank, 0));
        EXPECT_EQ(rank, 4);
    }
}

TEST_F(ClientTest, GarbledRankingAnswersFailAndKeepTheTables)
{
    // The path and the call have to belong together, since the server scripts its answers by path.
    CheckGarbledKeepsTable(DB_Ranking::getInstance(), server, kTop,
                           [this] { return client.Ranking("U1", "P1", 0, false); });
    CheckGarbledKeepsTable(DB_MyRanking::getInstance(), server, kMyTop,
                           [this] { return client.MyRanking("U1", "P1", 0, false); });
}

// Everything libxml2 has to say about an answer goes nowhere: not to stderr (where a password
// would end up in the platform log), not to a handler installed before, which gets its place
// back afterwards.
TEST_F(ClientTest, TheXmlReaderPrintsNothing)
{
    // Longer than the 10 million bytes libxml2 allows one text node by default, so the parser runs
    // into its own limit and has something to complain about.
    const std::string huge = "<r><data><power>" + std::string(11 * 1000 * 1000, 'p') + "</power></data></r>";
    const std::string hugeRow = List(Item("<rank>1</rank><name>" + std::string(11 * 1000 * 1000, 'n') + "</name>"));
    std::vector<std::string> xmlErrors;
    xmlSetGenericErrorFunc(&xmlErrors, &RecordXmlError);
    // Empties the buffer first, so that earlier output does not land in the capture file and get
    // counted.
    std::fflush(stderr);
    // An array and not a pointer to a literal, because mkstemp writes the final name into it.
    char tmpl[] = "/tmp/pellora-stderr-XXXXXX";
    const int capture = ::mkstemp(tmpl);
    ASSERT_GE(capture, 0);
    // Descriptor 2 itself is redirected, which also catches output that goes round the installed
    // handler. This copy is the way back.
    const int saved = ::dup(2);
    ::dup2(capture, 2);
    // The readers are called directly because the client would cut answers of this size at its
    // cap. There is no check until stderr is restored: an ASSERT that returned in between would
    // leave the whole process with its errors going into the file.
    TesmoNetAnswer::ReadDataChild(huge, "power");
    TesmoNetAnswer::ReadRankingRows(hugeRow, *DB_Ranking::getInstance(), 0);
    for (const auto& c : GarbledAnswers()) {
        TesmoNetAnswer::ReadDataChild(c.answer, "name");
        TesmoNetAnswer::ReadRankingRows(c.answer, *DB_MyRanking::getInstance(), 0);
    }
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    // The end position of the capture file is the number of bytes that were printed.
    const off_t printed = ::lseek(capture, 0, SEEK_END);
    ::close(capture);
    ::unlink(tmpl);
    EXPECT_EQ(printed, 0) << "libxml2 printed on stderr";
    EXPECT_TRUE(xmlErrors.empty());

    // The handler installed before is the one in force again.
    xmlGenericError(xmlGenericErrorContext, "after");
    // Taken out before the vector it writes to goes out of scope.
    xmlSetGenericErrorFunc(nullptr, nullptr);
    EXPECT_EQ(xmlErrors.size(), 1u);
}

// An answer longer than any real one stops the transfer at the cap: every operation fails
// (a login with code 1), no exception leaves libcurl, nothing of the answer is kept, and a
// table keeps what it held.
TEST_F(ClientTest, AnswersWithoutEndAreCutAndFail)
{
    const size_t cap = TesmoNetInterfacePortable::kMaxAnswerBytes;
    // Fills up with an XML comment, which may stand behind the root element, so the list stays
    // readable. The comment marks take 7 bytes and the spaces the rest, making the result exactly
    // `size` long. The document must be at least 7 bytes shorter than that, or the unsigned
    // subtraction wraps.
    auto padTo = [](std::string doc, size_t size) {
        const std::string open = "<!--", close = "-->";
        doc += open + std::string(size - doc.size() - open.size() - close.size(), ' ') + close;
        return doc;
    };
    // Has no data element, so login and registration fail on it even when it fits under the cap;
    // their checks below therefore do not depend on the case.
    const std::string top = List(Row(1, "A", 9));
    struct Case {
        const char* label;
        bool endless;
        int status;
        std::string body;  // the head of an endless answer
        // What the ranking calls, the submit and the plain Post must return.
        bool ok;
    };
    // The last two cases pin the limit: an answer of exactly the cap is accepted and one byte more
    // is not. The endless 401 gives a login code 1 and not 2, because a transfer that was cut
    // counts as no answer, whatever its status.
    const Case cases[] = {
        {"endless 200", true, 200, "<?xml version=\"1.0\"?><data><name>", false},
        {"endless 401", true, 401, "<data>", false},
        {"one byte over the cap", false, 200, padTo(top, cap + 1), false},
        {"exactly the cap", false, 200, padTo(top, cap), true},
    };
    DB_Ranking* table = DB_Ranking::getInstance();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        for (const char* path : {kLogin, kRegister, kTop, kMyTop, kScore}) {
            if (c.endless) {
                server.AnswerEndless(path, c.status, c.body);
            } else {
                server.Answer(path, c.status, c.body);
            }
        }
        table->FreeRanking(0);
        // Fills the table through the reader, without a transfer, so that a failed download has
        // something to keep.
        ASSERT_TRUE(TesmoNetAnswer::ReadRankingRows(List(Row(5, "Kept", 50)), *table, 0));

        // One recorder per case, so that the line looked for at the end cannot come from an
        // earlier one.
        LogRecorder log;
        std::string name = "untouched", password = "untouched", response;
        int code = -1;
        EXPECT_FALSE(client.Login("U1", "P1", name, code));
        EXPECT_EQ(code, 1);
        EXPECT_EQ(name, "untouched");
        EXPECT_FALSE(client.Register("U1", "N", password));
        EXPECT_EQ(password, "untouched");
        EXPECT_EQ(client.Ranking("U1", "P1", 0, false), c.ok);
        typename DB_Ranking::_tDB_Ranking row;
        table->GetRanking(0, row, 0);
        EXPECT_EQ(row.name, c.ok ? "A" : "Kept");
        EXPECT_EQ(client.MyRanking("U1", "P1", 0, false), c.ok);
        EXPECT_EQ(client.SubmitScore("U1", "P1", "sig", 1, 0, false), c.ok);
        EXPECT_EQ(client.Post(server.BaseUrl() + kTop, "a=1", response, 5000), c.ok);
        // The response started out empty. A cut transfer adds nothing to it, not even the part
        // that had arrived.
        EXPECT_EQ(response.size(), c.ok ? cap : 0u);
        if (!c.ok) {
            // The server did send 200 or 401, but a cut transfer reports 0.
            EXPECT_EQ(client.GetHttpStatus(), 0);
            EXPECT_TRUE(log.Contains("answer longer than 1 MiB http_status_code = 0"));
        }
    }
}

// A player name is at most as long as the registration field allows (8 characters, not bytes);
// a longer one from the server is a failed answer and is stored nowhere.
TEST_F(ClientTest, LoginRefusesANameLongerThanTheField)
{
    // Characters are counted, not bytes: eight of 3 bytes each, 24 in all, pass, while nine ASCII
    // letters do not. The longest answer is 1,000,026 bytes with its tags, which is below the 1
    // MiB cap, so it is the length of the name that refuses it and not the size of the transfer.
    const struct {
        const char* label;
        std::string name;
        bool ok;
    } cases[] = {
        {"8 ASCII characters", "abcdefgh", true},
        {"8 Japanese characters (24 bytes)", "\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86\xE3\x81\x88\xE3\x81\x8A\xE3\x81\x8B"
                                             "\xE3\x81\x8D\xE3\x81\x8F", true},
        {"9 characters", "abcdefghi", false},
        {"a megabyte", std::string(1000 * 1000, 'm'), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        server.Answer(kLogin, 200, "<data><name>" + c.name + "</name></data>");
        std::string name = "untouched";
        int code = -1;
        EXPECT_EQ(client.Login("U1", "P1", name, code), c.ok);
        // A name that is too long gives the same code as an answer without one.
        EXPECT_EQ(code, c.ok ? 0 : 1);
        EXPECT_EQ(name, c.ok ? c.name : std::string("untouched"));
    }
}

} // namespace
