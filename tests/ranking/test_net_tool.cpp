// pellora-net against a scripted ranking peer: output, exit status and the requests it sends.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <fstream>
#include <iterator>

#include "platform/Settings.h"
#include "ranking/NetTestSupport.h"
#include "ranking/TesmoNetHelper.h"

using testsupport::TempDir;
using nettest::TestServer;

namespace {

// Runs the pellora-net binary through the shell and compares its exit status, both output streams
// and the requests that reach a scripted server held by the test fixture. RunTool quotes the
// arguments, waits for the command and reads the redirected streams back into an Outcome; Net does
// the same with the fixture server's address put in front. Answers must be scripted before the run
// they serve. Requests pile up over the runs of one test, so checks pick them by index, take the
// last one or clear the record first.
struct Outcome {
    int status;
    std::string out;
    std::string err;
};

std::string Quote(const std::string& s)
{
    std::string q = "'";
    // A single quote cannot stand inside single quotes, so the string is closed, an escaped quote
    // added and a new string opened: a'b becomes 'a'\''b'. An empty argument becomes '' and still
    // reaches the tool, which the empty --point case needs.
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string Slurp(const std::string& path)
{
    // Binary mode keeps the bytes as written for exact comparison; a file that cannot be opened
    // reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// shellPrefix goes to the shell unquoted, so it can hold a whole command, but it must bring its
// own separator, as "ulimit -v 524288; " does.
Outcome RunTool(const std::vector<std::string>& args, const std::string& shellPrefix = "")
{
    TempDir dir;
    std::string cmd = shellPrefix + PELLORA_RUN_PREFIX + Quote(PELLORA_NET_BIN);
    for (const auto& a : args) cmd += " " + Quote(a);
    cmd += " >" + dir / "out" + " 2>" + dir / "err";
    int raw = std::system(cmd.c_str());
    Outcome o;
    // system() returns an encoded wait status, and WEXITSTATUS has a meaning only after a normal
    // exit. The -1 matches none of the expected codes: 0 for success, 1 for a failed request, 2
    // for bad usage.
    o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    o.out = Slurp(dir / "out");
    o.err = Slurp(dir / "err");
    return o;
}

int Lines(const std::string& text)
{
    int n = 0;
    // Counts newline characters, so a last line without one is left out: "a\nb" gives 1.
    for (char c : text) n += c == '\n';
    return n;
}

class NetToolTest : public ::testing::Test {
protected:
    Outcome Net(std::vector<std::string> args)
    {
        // The server option comes before the command: {"top", "0"} runs as --server URL top 0.
        args.insert(args.begin(), {"--server", server.BaseUrl()});
        return RunTool(args);
    }
    TestServer server;
};

TEST_F(NetToolTest, Login)
{
    server.Answer("/joyvane/login.php", 200, "<data><name>Ta\"ro\xE5\x90\x8D</name></data>");
    Outcome o = Net({"login", "u-0001", "p&w"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "{\"ok\":true,\"code\":0,\"name\":\"Ta\\\"ro\xE5\x90\x8D\"}\n");
    ASSERT_EQ(server.Requests().size(), 1u);
    // The ampersand must arrive as %26, or the form would split there and the password end at "p".
    EXPECT_EQ(server.Requests()[0].body, "uuid=u-0001&password=p%26w");

    // Controls as pellora-save writes them: a tab by its name, DEL as \u007f (the one JSON writer).
    server.Answer("/joyvane/login.php", 200, "<data><name>a&#9;b&#127;</name></data>");
    o = Net({"login", "u-0001", "pw"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "{\"ok\":true,\"code\":0,\"name\":\"a\\tb\\u007f\"}\n");

    // This replaces the earlier answer for the path. A rejected login gives code 2, while a
    // refused connection gives code 1 in the next test.
    server.Answer("/joyvane/login.php", 401, "");
    o = Net({"login", "u-0001", "bad"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "{\"ok\":false,\"code\":2}\n");
    EXPECT_EQ(Lines(o.err), 1) << o.err;
    EXPECT_NE(o.err.find("http_status_code = 401"), std::string::npos) << o.err;
}

TEST_F(NetToolTest, LoginWithoutAPeer)
{
    Outcome o = RunTool({"--server", nettest::RefusedBaseUrl(), "login", "u", "p"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "{\"ok\":false,\"code\":1}\n");
    EXPECT_EQ(Lines(o.err), 1) << o.err;

    o = RunTool({"login", "u", "p"});  // no server at all
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "{\"ok\":false,\"code\":1}\n");
    EXPECT_NE(o.err.find("no server"), std::string::npos) << o.err;
}

// An answer without end under a phone-sized memory limit (512 MB of address space): the tool
// stops reading at the answer cap and reports a failed request instead of running out of memory.
TEST_F(NetToolTest, AnAnswerWithoutEndUnderAMemoryLimit)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's shadow memory does not fit an address-space limit";
#else
    server.AnswerEndless("/joyvane/login.php", 200, "<data><name>");
    server.AnswerEndless("/joyvane/kvs_top100_2_0.php", 200, "<ranking><item><rank>1</rank><name>");
    const struct {
        std::vector<std::string> args;
        const char* out;
    } cases[] = {
        {{"login", "u-0001", "pw"}, "{\"ok\":false,\"code\":1}\n"},
        {{"top", "0"}, "{\"ok\":false,\"loaded\":false,\"count\":0,\"myIndex\":-1,\"rows\":[]}\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        std::vector<std::string> args = {"--server", server.BaseUrl()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // ulimit -v counts in KiB: 524288 * 1024 bytes are 512 MiB. The tool inherits the limit
        // from the shell that set it.
        Outcome o = RunTool(args, "ulimit -v 524288; ");
        EXPECT_EQ(o.status, 1) << o.err;
        EXPECT_EQ(o.out, c.out);
        EXPECT_NE(o.err.find("answer longer than 1 MiB"), std::string::npos) << o.err;
    }
#endif
}

TEST_F(NetToolTest, Register)
{
    server.Answer("/joyvane/register.php", 200, "<data><power>fresh-pw</power></data>");
    Outcome o = Net({"register", "u-0001", "Hana Ko"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "{\"ok\":true,\"password\":\"fresh-pw\"}\n");
    EXPECT_EQ(server.Requests()[0].body, "uuid=u-0001&name=Hana%20Ko");
    EXPECT_EQ(o.err.find("fresh-pw"), std::string::npos);

    // Status 200 is not enough: without a power element there is no password to report, and the
    // command fails.
    server.Answer("/joyvane/register.php", 200, "<data/>");
    o = Net({"register", "u-0001", "Hana"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "{\"ok\":false}\n");
}

TEST_F(NetToolTest, TopAndMine)
{
    // The DTD address points at the same server, so an attempt to load it would show up as an
    // extra request.
    std::string dtd = server.BaseUrl() + "/x.dtd";
    server.Answer("/joyvane/kvs_top100_2_0.php", 200,
                  "<?xml version=\"1.0\"?><!DOCTYPE r SYSTEM \"" + dtd + "\"><r>"
                  "<item><rank>1</rank><name>A\\B</name><score>8000</score></item>"
                  "<item><rank>2</rank><score>7000</score><me>1</me></item></r>");
    Outcome o = Net({"top", "0"});
    EXPECT_EQ(o.status, 0) << o.err;
    // The second row has no name and repeats the one before it. Its me element makes its
    // zero-based index, 1, the myIndex.
    EXPECT_EQ(o.out,
              "{\"ok\":true,\"loaded\":true,\"count\":2,\"myIndex\":1,\"rows\":["
              "{\"rank\":1,\"name\":\"A\\\\B\",\"score\":8000,\"valid\":true},"
              "{\"rank\":2,\"name\":\"A\\\\B\",\"score\":7000,\"valid\":true}]}\n");
    o = Net({"top", "0", "--uuid", "U1", "--password", "P1", "--reverse"});
    EXPECT_EQ(o.status, 0);
    auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u) << "no request for the DTD";
    EXPECT_EQ(requests[0].body, "kvs=Pellora&mode=0");
    EXPECT_EQ(requests[1].body, "kvs=Pellora&uuid=U1&password=P1&mode=0&reverse=1");

    server.Answer("/joyvane/kvs_my_top100_2_0.php", 200,
                  "<r><item><rank>41</rank><name>Me</name><score>5</score><me>0</me></item>"
                  "<item><rank>42</rank><name>Next</name><score>-1</score></item></r>");
    // The score of -1 fails the list: the row read before it stays, but loaded is false and
    // myIndex is -1 despite that row's me element.
    o = Net({"mine", "0", "--uuid", "U1", "--password", "P1"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out,
              "{\"ok\":false,\"loaded\":false,\"count\":1,\"myIndex\":-1,\"rows\":["
              "{\"rank\":41,\"name\":\"Me\",\"score\":5,\"valid\":true}]}\n");
    server.Answer("/joyvane/kvs_my_top100_2_0.php", 200,
                  "<r><item><rank>41</rank><name>Me</name><score>5</score><me>0</me></item></r>");
    o = Net({"mine", "0", "--uuid", "U1", "--password", "P1"});
    EXPECT_EQ(o.status, 0);
    // Here me holds 0 and the row still becomes myIndex 0, so the element's presence counts, not
    // its value.
    EXPECT_EQ(o.out,
              "{\"ok\":true,\"loaded\":true,\"count\":1,\"myIndex\":0,\"rows\":["
              "{\"rank\":41,\"name\":\"Me\",\"score\":5,\"valid\":true}]}\n");
    EXPECT_EQ(server.Requests().back().body, "kvs=Pellora&uuid=U1&password=P1&mode=0");
}

TEST_F(NetToolTest, Submit)
{
    server.Answer("/joyvane/kvs_score_2_0.php", 200, "");
    Outcome o = Net({"submit", "0", "7250", "--uuid", "0123456789", "--password", "pw", "--addend", "321"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "{\"ok\":true}\n");
    std::string sig = TesmoNetHelper::MakeSignature(7250, "0123456789", "pw", 321);
    EXPECT_EQ(server.Requests().back().body,
              "kvs=Pellora&uuid=0123456789&password=pw&score=7250&mode=0&point=" + sig);

    o = Net({"submit", "0", "10", "--uuid", "0123456789", "--password", "pw"});
    EXPECT_EQ(o.status, 0);
    EXPECT_NE(server.Requests().back().body.find(
                  "&point=" + TesmoNetHelper::MakeSignature(10, "0123456789", "pw", Settings::kDefaultSignatureAddend)),
              std::string::npos);

    o = Net({"submit", "0", "10", "--uuid", "U", "--password", "P", "--point", "given", "--reverse"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(server.Requests().back().body, "kvs=Pellora&uuid=U&password=P&score=10&mode=0&point=given&reverse=1");

    // Clearing the record makes the last check cover this run alone. An empty --point fails before
    // anything is sent, with status 1 and not the usage status 2.
    server.Clear();
    o = Net({"submit", "0", "10", "--uuid", "U", "--password", "P", "--point", ""});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "{\"ok\":false}\n");
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(NetToolTest, UsageErrors)
{
    Outcome help = RunTool({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("submit KIND SCORE"), std::string::npos);
    // Net still adds a server address, so {} leaves the tool without a command, and {"--server"}
    // ends in a second option that lacks its value.
    const std::vector<std::vector<std::string>> bad = {
        {},
        {"fly"},
        {"login", "only-uuid"},
        {"top"},
        {"top", "1"},
        {"top", "x"},
        {"top", "0", "--uuid", "U"},
        {"mine", "0"},
        {"submit", "0", "12x", "--uuid", "U", "--password", "P"},
        {"submit", "0", "12"},
        {"login", "u", "p", "--frobnicate"},
        {"--addend", "many", "login", "u", "p"},
        {"--server"},
    };
    for (const auto& args : bad) {
        Outcome o = Net(args);
        EXPECT_EQ(o.status, 2) << (args.empty() ? "(none)" : args[0]);
        EXPECT_TRUE(o.out.empty());
    }
    EXPECT_TRUE(server.Requests().empty());
}

} // namespace
