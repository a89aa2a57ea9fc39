// The ranking protocol over real HTTP: accounts, scores, lists, hostile input, load, restarts.
#include <algorithm>
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <regex>
#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>

#include "ServerFixture.h"
#include "server/RankingService.h"
#include "server/Signature.h"

using namespace server;
using servertest::kAddend;

namespace {

// Percent-encodes a form value: ASCII letters, digits and - . _ ~ stay, and each other byte
// becomes % and two upper-case hex digits. '<' (0x3C) gives "%3C", because 0x3C >> 4 is 3 and 0x3C
// & 15 is 12, the 'C' in the table.
std::string encode(const std::string& value) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  // The bytes must be unsigned: with a signed char, bytes from 0x80 up would be negative, which is
  // invalid for isalnum and a negative index into the hex table.
  for (unsigned char c : value) {
    if (isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// The text of the first <tag> element, with the five XML entities undone.
std::string element(const std::string& xml, const std::string& tag) {
  // Plain text search, not an XML parser: it takes the first opening and the first closing tag in
  // the whole string. To read one row of a list, pass only that row's text, as items() does.
  std::size_t start = xml.find("<" + tag + ">");
  std::size_t end = xml.find("</" + tag + ">");
  // An absent element and an empty one both come back as the empty string.
  if (start == std::string::npos || end == std::string::npos) return {};
  // The 2 counts '<' and '>'. In "<me>3</me>" the opening tag is at 0 and the closing tag at 5, so
  // the text starts at 4 and has 5 - 0 - 2 - 2 = 1 character.
  std::string text = xml.substr(start + tag.size() + 2, end - start - tag.size() - 2);
  std::string out;
  // One pass from left to right, so text that an entity produced is not read again: "&amp;lt;"
  // becomes "&lt;" and not "<". That is what lets a test notice a name escaped once too often.
  for (std::size_t i = 0; i < text.size(); ++i) {
    bool replaced = false;
    for (auto [entity, c] : {std::pair{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'},
                             {"&quot;", '"'}, {"&apos;", '\''}}) {
      std::string e = entity;
      if (text.compare(i, e.size(), e) == 0) {
        out += c;
        // The loop's own ++i steps over the entity's last character.
        i += e.size() - 1;
        replaced = true;
        break;
      }
    }
    if (!replaced) out += text[i];
  }
  return out;
}

// Status 0 means that no HTTP answer came at all, so a comparison with an expected status fails
// instead of the test reading a missing result.
struct Reply {
  int status = 0;
  std::string body;
};

// Builds the form bodies a game client would send and takes the XML answers apart. A test usually
// registers a player, keeps the returned password, signs and submits scores with it, then reads a
// list back through items(). The overloads that take a client let threads use a connection of
// their own; the others share the fixture's client_.
class ProtocolTest : public servertest::ServerFixture {
 protected:
  Reply post(httplib::Client& client, const std::string& path, const std::string& body) {
    auto result = client.Post(path.c_str(), body, "application/x-www-form-urlencoded");
    if (!result) return {};
    return {result->status, result->body};
  }
  Reply post(const std::string& path, const std::string& body) { return post(*client_, path, body); }

  // Returns the password, which the answer carries in its "power" element and which the later
  // requests need. The check is an EXPECT because gtest's ASSERT macros cannot be used in a
  // function that returns a value; after a refusal the test goes on with whatever element() found.
  std::string registerPlayer(const std::string& uuid, const std::string& name) {
    Reply r = post(kRegisterPath, "uuid=" + encode(uuid) + "&name=" + encode(name));
    EXPECT_EQ(r.status, 200) << r.body;
    return element(r.body, "power");
  }

  // Submits a correctly signed score. Without "reverse" the score goes to a separate board, the
  // one that ranks the lowest score first.
  Reply submit(httplib::Client& client, const std::string& uuid, const std::string& password,
               long score, bool reverse = true) {
    // The signature is made from the raw uuid and password, and only its result is encoded for the
    // body. Signing the encoded forms would give another signature as soon as a value holds an
    // escaped character.
    return post(client, kScorePath,
                "kvs=Pellora&uuid=" + encode(uuid) + "&password=" + encode(password) +
                    "&score=" + std::to_string(score) + "&mode=0&point=" +
                    encode(scoreSignature(score, uuid, password, kAddend)) +
                    (reverse ? "&reverse=1" : ""));
  }
  Reply submit(const std::string& uuid, const std::string& password, long score,
               bool reverse = true) {
    return submit(*client_, uuid, password, score, reverse);
  }

  // An empty uuid leaves out uuid and password together. The top list answers such an anonymous
  // request, while the neighbourhood list refuses it with 401.
  Reply list(const std::string& path, const std::string& uuid, const std::string& password,
             bool reverse = true) {
    std::string body = "kvs=Pellora";
    if (!uuid.empty()) body += "&uuid=" + encode(uuid) + "&password=" + encode(password);
    return post(path, body + "&mode=0" + (reverse ? "&reverse=1" : ""));
  }

  // The items of a list answer as "rank:name:score" (with a leading "*" on the "me" row, whose
  // "me" text must be its position).
  std::vector<std::string> items(const std::string& xml) {
    std::vector<std::string> out;
    std::size_t pos = 0;
    // Each turn looks for the next opening tag from the end of the item before it, so rows come
    // out in document order and an answer without items gives an empty vector.
    while ((pos = xml.find("<item>", pos)) != std::string::npos) {
      std::size_t end = xml.find("</item>", pos);
      // The 7 is the length of "</item>", so the piece holds the whole element.
      std::string item = xml.substr(pos, end - pos + 7);
      std::string me = element(item, "me");
      // The first row's mark is the text "0", which is not empty, so it still counts as marked.
      if (!me.empty()) {
        // Before the push, out.size() is the zero-based index of this row: with two rows already
        // collected, the third must carry "2".
        EXPECT_EQ(me, std::to_string(out.size()));
      }
      out.push_back((me.empty() ? "" : "*") + element(item, "rank") + ":" + element(item, "name") +
                    ":" + element(item, "score"));
      pos = end;
    }
    return out;
  }
};

// Follows one account from registration through login, refused logins and a second registration
// under the same uuid.
TEST_F(ProtocolTest, RegistrationIssuesAPasswordThatLoginChecks) {
  std::string password = registerPlayer("device-0001", "tester");
  ASSERT_GE(password.size(), 16u);
  // Letters and digits only, which is why this test can put the password into a body without
  // encoding it.
  EXPECT_TRUE(std::all_of(password.begin(), password.end(), [](char c) { return isalnum(c); }));
  EXPECT_NE(registerPlayer("device-0002", "other"), password);

  Reply ok = post(kLoginPath, "uuid=device-0001&password=" + password);
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(element(ok.body, "name"), "tester");
  // rfind with position 0 can match only at the start, so this checks that the answer begins with
  // the XML declaration.
  EXPECT_EQ(ok.body.rfind("<?xml", 0), 0u);

  // A wrong, an empty and a missing password, an unknown uuid and a missing uuid all get 401, so
  // the status does not tell whether an account exists.
  const std::string rejected[] = {"uuid=device-0001&password=" + password + "x",
                                 "uuid=device-0001&password=", "uuid=device-0001",
                                 "uuid=unknown&password=" + password, "password=" + password};
  for (const std::string& body : rejected) {
    EXPECT_EQ(post(kLoginPath, body).status, 401) << body;
  }
  // A broken percent escape makes the body itself malformed, which is a 400 and not a failed
  // login.
  EXPECT_EQ(post(kLoginPath, "uuid=device-0001&password=%zz").status, 400);

  // Registering the uuid again replaces password and name; the best score stays.
  ASSERT_EQ(submit("device-0001", password, 3100).status, 200);
  std::string second = registerPlayer("device-0001", "renamed");
  EXPECT_EQ(post(kLoginPath, "uuid=device-0001&password=" + password).status, 401);
  Reply again = post(kLoginPath, "uuid=device-0001&password=" + second);
  EXPECT_EQ(again.status, 200);
  EXPECT_EQ(element(again.body, "name"), "renamed");
  // One row with the old score and the new name: the second registration neither added an account
  // nor left the former name on the board.
  EXPECT_EQ(items(list(kTopPath, "", "").body), std::vector<std::string>{"1:renamed:3100"});
}

// Starts from one valid submission and changes one thing at a time, so that each refusal has a
// single cause; then checks which score is kept.
TEST_F(ProtocolTest, SubmissionsNeedIdentitySignatureAndARangeAndKeepTheBest) {
  std::string password = registerPlayer("device-0001", "tester");
  // Valid only for score 5000 with this uuid, this password and kAddend. The cases for 8001 and -1
  // carry correct signatures of their own, so their 400 comes from the range and not from the
  // signature.
  const std::string good = scoreSignature(5000, "device-0001", password, kAddend);
  const std::string base = "kvs=Pellora&uuid=device-0001&mode=0&reverse=1";
  struct Case {
    std::string fields;
    int status;
  } cases[] = {
      {"&password=" + password + "&score=5000&point=" + good, 200},
      {"&password=" + password + "&score=5001&point=" + good, 403},           // other score
      {"&password=" + password + "&score=5000", 403},                          // no signature
      {"&password=" + password + "&score=5000&point=" +
           scoreSignature(5000, "device-0001", password, kAddend + 1), 403},   // other addend
      {"&password=wrong&score=5000&point=" + good, 401},
      {"&password=" + password + "&score=8001&point=" +
           scoreSignature(8001, "device-0001", password, kAddend), 400},
      {"&password=" + password + "&score=-1&point=" +
           scoreSignature(-1, "device-0001", password, kAddend), 400},
      {"&password=" + password + "&score=12x&point=" + good, 400},
      {"&password=" + password + "&point=" + good, 400},
  };
  // The first case is accepted and stores 5000, the best score that the checks after the table
  // build on. The others must leave it alone.
  for (const Case& c : cases) EXPECT_EQ(post(kScorePath, base + c.fields).status, c.status) << c.fields;
  // Identity, score and signature are right here, so the 400 is due to the unknown kvs value, and
  // in the next request to a mode that is not a number.
  EXPECT_EQ(post(kScorePath, "kvs=Other&uuid=device-0001&mode=0&password=" + password +
                                 "&score=5000&point=" + good).status, 400);
  EXPECT_EQ(post(kScorePath, "kvs=Pellora&uuid=device-0001&mode=x&password=" + password +
                                 "&score=5000&point=" + good).status, 400);

  // A lower score is no error: it is answered with 200 and the best score so far.
  Reply lower = submit("device-0001", password, 100);
  EXPECT_EQ(lower.status, 200);
  EXPECT_EQ(element(lower.body, "best"), "5000");
  // 8000 is the highest score accepted, since 8001 was refused above, and 0 is a legal score that
  // does not replace a better one.
  EXPECT_EQ(element(submit("device-0001", password, 8000).body, "best"), "8000");
  EXPECT_EQ(element(submit("device-0001", password, 0).body, "best"), "8000");
}

TEST_F(ProtocolTest, ListsRankHighestFirstWithReverseAndMarkThePlayer) {
  // alice and carol tie on 3000. Equal scores share a rank and the next rank is skipped, giving 1,
  // 2, 2, 4; within the tie the earlier submission comes first.
  const std::vector<std::pair<std::string, long>> players = {
      {"alice", 3000}, {"bob", 7000}, {"carol", 3000}, {"dave", 10}};
  std::vector<std::string> passwords;
  for (const auto& [name, score] : players) {
    passwords.push_back(registerPlayer("dev-" + name, name));
    ASSERT_EQ(submit("dev-" + name, passwords.back(), score).status, 200);
    // The same score also goes to the lowest-first board, which is read further down with reverse
    // set to false.
    ASSERT_EQ(submit("dev-" + name, passwords.back(), score, false).status, 200);
  }
  EXPECT_EQ(items(list(kTopPath, "", "").body),
            (std::vector<std::string>{"1:bob:7000", "2:alice:3000", "2:carol:3000", "4:dave:10"}));
  EXPECT_EQ(items(list(kTopPath, "dev-carol", passwords[2]).body),
            (std::vector<std::string>{"1:bob:7000", "2:alice:3000", "*2:carol:3000", "4:dave:10"}));
  // Without "reverse" the lowest score ranks first.
  EXPECT_EQ(items(list(kTopPath, "", "", false).body),
            (std::vector<std::string>{"1:dave:10", "2:alice:3000", "2:carol:3000", "4:bob:7000"}));
  // With four players the whole board fits into the neighbourhood, so dave, who is last, sees all
  // rows.
  EXPECT_EQ(items(list(kAroundPath, "dev-dave", passwords[3]).body),
            (std::vector<std::string>{"1:bob:7000", "2:alice:3000", "2:carol:3000", "*4:dave:10"}));

  // The top list is kept rendered between askers: each still gets its own mark, and a change
  // of name or order shows at once.
  EXPECT_EQ(items(list(kTopPath, "dev-bob", passwords[1]).body),
            (std::vector<std::string>{"*1:bob:7000", "2:alice:3000", "2:carol:3000", "4:dave:10"}));
  EXPECT_EQ(items(list(kTopPath, "dev-dave", passwords[3]).body),
            (std::vector<std::string>{"1:bob:7000", "2:alice:3000", "2:carol:3000", "*4:dave:10"}));
  // Registering again also replaces the password, so the stored one must be overwritten. The
  // rename leaves alice's place before carol in the tie.
  passwords[0] = registerPlayer("dev-alice", "alicia");
  EXPECT_EQ(items(list(kTopPath, "", "").body),
            (std::vector<std::string>{"1:bob:7000", "2:alicia:3000", "2:carol:3000", "4:dave:10"}));
  // dave moves from 10 to 7500 and so from last to first; the two tied players slide from rank 2
  // to rank 3.
  ASSERT_EQ(submit("dev-dave", passwords[3], 7500).status, 200);
  EXPECT_EQ(items(list(kTopPath, "dev-carol", passwords[2]).body),
            (std::vector<std::string>{"1:dave:7500", "2:bob:7000", "3:alicia:3000", "*3:carol:3000"}));

  // The top list can be read without an identity, but one that is given must be right.
  EXPECT_EQ(list(kTopPath, "dev-carol", "wrong").status, 401);
  EXPECT_EQ(list(kAroundPath, "dev-carol", "wrong").status, 401);
  EXPECT_EQ(list(kAroundPath, "", "").status, 401);
  EXPECT_EQ(post(kTopPath, "kvs=Pellora&mode=0&reverse=2").status, 400);

  // A registered player without a score yet has no neighbourhood: an empty list.
  std::string fresh = registerPlayer("dev-erin", "erin");
  Reply empty = list(kAroundPath, "dev-erin", fresh);
  EXPECT_EQ(empty.status, 200);
  EXPECT_TRUE(items(empty.body).empty());
}

// Sends names full of XML, SQL and URL syntax and expects them back unchanged, then sends names
// that must not be registered at all.
TEST_F(ProtocolTest, HostileNamesAreStoredVerbatimOrRefused) {
  // "%41+" would come back as "A " if the server decoded the form value twice.
  const std::string accepted[] = {"<&>\"'", "';--", "x'OR'1'", "]]>", "<a/>", "%41+",
                                  "\xE8\x9A\x8A\xE3\x81\xA0"};
  int n = 0;
  for (const std::string& name : accepted) {
    const std::string uuid = "dev-" + std::to_string(n++);
    std::string password = registerPlayer(uuid, name);
    Reply login = post(kLoginPath, "uuid=" + uuid + "&password=" + password);
    EXPECT_EQ(element(login.body, "name"), name);
    // Only a name with '<' is searched for in its raw form, which must not occur in the XML. For
    // the other names the search is for a byte that the answer does not hold, so the check passes
    // without testing them.
    EXPECT_EQ(login.body.find(name.find('<') != std::string::npos ? name : "\x01"),
              std::string::npos) << "unescaped " << name;
    // n was already raised, so the scores run from 101 for the first name to 107 for the seventh.
    ASSERT_EQ(submit(uuid, password, 100 + n).status, 200);
  }
  std::vector<std::string> rows = items(list(kTopPath, "", "").body);
  ASSERT_EQ(rows.size(), std::size(accepted));
  // The first name has the lowest score, 101, and therefore stands last, at rank 7.
  EXPECT_EQ(rows[std::size(accepted) - 1], "7:<&>\"':101");

  // In order: empty, nine characters where eight are allowed, only spaces, a line break, an
  // embedded NUL, and three byte strings that are not well-formed UTF-8. The NUL case needs the
  // explicit length 3, or the string would end after "a".
  const std::string refused[] = {"", "123456789", "   ", "a\nb", std::string("a\0b", 3),
                                 "\xC0\xAF", "\xE8\x9A", "\xFF\xFE"};
  for (const std::string& name : refused) {
    EXPECT_EQ(post(kRegisterPath, "uuid=dev-x&name=" + encode(name)).status, 400) << encode(name);
  }
  EXPECT_EQ(post(kRegisterPath, "uuid=&name=ok").status, 400);
  EXPECT_EQ(post(kRegisterPath, "uuid=" + std::string(129, 'u') + "&name=ok").status, 400);
  // None of the refused registrations may have left an account behind, so a login as dev-x fails
  // like one for an unknown uuid.
  EXPECT_EQ(post(kLoginPath, "uuid=dev-x&password=anything").status, 401);
}

// Refusals of the front (413, 405) and of the protocol (404) come in the one error document.
TEST_F(ProtocolTest, OversizedBodiesAndUnknownPathsAreRefused) {
  Reply large = post(kLoginPath, "uuid=" + std::string(5000, 'a') + "&password=x");
  EXPECT_EQ(large.status, 413);
  EXPECT_EQ(large.body, errorAnswer(413, "body too large").body);
  Reply unknown = post(std::string(kGamePathPrefix) + "other.php", "uuid=a");
  EXPECT_EQ(unknown.status, 404);
  EXPECT_EQ(unknown.body, errorAnswer(404, "unknown path").body);
  auto get = client_->Get(kLoginPath);
  ASSERT_TRUE(get);
  EXPECT_EQ(get->status, 405);
  EXPECT_EQ(get->body, errorAnswer(405, "only POST").body);
  // The comparisons above use errorAnswer on one side and would follow a change in it; this
  // literal pins the exact bytes of the document.
  EXPECT_EQ(get->body, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<response><error>only POST</error></response>\n");
}

// Eight threads submit at once, each for its own account and for one shared account, and the final
// board must hold the true best of each.
TEST_F(ProtocolTest, ConcurrentSubmissionsLoseNothing) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 30;
  std::vector<std::string> passwords;
  for (int t = 0; t < kThreads; ++t) passwords.push_back(registerPlayer("dev-" + std::to_string(t), "p" + std::to_string(t)));
  std::string shared = registerPlayer("dev-shared", "shared");

  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop changes it while threads start. The passwords are
    // captured by reference and only read until the threads are joined.
    threads.emplace_back([&, t] {
      // A client per thread keeps the requests truly parallel instead of queueing them on the
      // fixture's connection.
      httplib::Client client("127.0.0.1", server_->port());
      for (int r = 0; r < kRounds; ++r) {
        // Interleaved scores: each thread's own best is its last; the shared player's best is
        // the largest over all threads, which no thread submits last.
        long own = t * 100 + r;
        // r * 8 + t takes each number from 0 to 239 once, so no two submissions to the shared
        // account carry the same score.
        long common = (r * kThreads + t) * 7 % 6000;
        if (submit(client, "dev-" + std::to_string(t), passwords[t], own).status != 200) ++failures;
        if (submit(client, "dev-shared", shared, common).status != 200) ++failures;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures, 0);

  // Works out the expected best with the same formula; the largest value is 239 * 7 = 1673, above
  // the best of any single thread's account (729).
  long sharedBest = 0;
  for (int t = 0; t < kThreads; ++t)
    for (int r = 0; r < kRounds; ++r) sharedBest = std::max<long>(sharedBest, (r * kThreads + t) * 7 % 6000);
  std::vector<std::string> rows = items(list(kTopPath, "", "").body);
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(kThreads + 1));
  EXPECT_EQ(rows[0], "1:shared:" + std::to_string(sharedBest));
  // Own bests are t * 100 + 29, so they never tie and a higher t ranks higher: p7 with 729 is row
  // 1 at rank 2, and p0 with 29 is row 8 at rank 9.
  for (int t = kThreads - 1; t >= 0; --t) {
    EXPECT_EQ(rows[kThreads - t], std::to_string(kThreads - t + 1) + ":p" + std::to_string(t) + ":" +
                                      std::to_string(t * 100 + kRounds - 1));
  }
}

TEST_F(ProtocolTest, ARestartKeepsAccountsAndScores) {
  std::string password = registerPlayer("device-0001", "tester");
  ASSERT_EQ(submit("device-0001", password, 4321).status, 200);
  std::string other = registerPlayer("device-0002", "other");
  ASSERT_EQ(submit("device-0002", other, 5000).status, 200);
  // The whole answer is kept, so the comparison after the restart covers ranks, order, names and
  // the player's mark byte for byte.
  const std::string before = list(kAroundPath, "device-0001", password).body;

  stopServer();
  startServer();

  Reply login = post(kLoginPath, "uuid=device-0001&password=" + password);
  EXPECT_EQ(login.status, 200);
  EXPECT_EQ(element(login.body, "name"), "tester");
  EXPECT_EQ(list(kAroundPath, "device-0001", password).body, before);
  EXPECT_EQ(items(before), (std::vector<std::string>{"1:other:5000", "*2:tester:4321"}));
}

TEST_F(ProtocolTest, RequestLogNamesPathAndStatusButNoSecret) {
  std::string password = registerPlayer("secret-device-id", "tester");
  submit("secret-device-id", password, 10);
  post(kLoginPath, "uuid=secret-device-id&password=wrong-password-text");
  // The server writes a request's line after its answer has gone out.
  std::vector<std::string> lines = logLines();
  // Waits up to 200 * 10 ms = 2 seconds for the three lines, and goes on as soon as they are
  // there.
  for (int i = 0; i < 200 && lines.size() < 3; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    lines = logLines();
  }
  // Must be an ASSERT: the failure messages below index lines[0] to lines[2].
  ASSERT_EQ(lines.size(), 3u);
  // Each line is written after its answer, so two requests close together may log in either order.
  const auto logged = [&](const char* text) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
  };
  EXPECT_TRUE(logged("POST /joyvane/register.php 200")) << lines[0] << "\n" << lines[1] << "\n" << lines[2];
  EXPECT_TRUE(logged("POST /joyvane/kvs_score_2_0.php 200")) << lines[0] << "\n" << lines[1] << "\n" << lines[2];
  EXPECT_TRUE(logged("POST /joyvane/login.php 401")) << lines[0] << "\n" << lines[1] << "\n" << lines[2];
  for (const std::string& line : lines) {
    for (const std::string& secret : {password, std::string("secret-device-id"),
                                      std::string("wrong-password-text")}) {
      EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
  }
}

// The log line's whole form: time, address, method, path (cut at 200 bytes, every byte that
// could break the line or a parser replaced), status, sizes, the handler's and the total time,
// how it ended; "-" for a time that does not apply.
TEST_F(ProtocolTest, RequestLogLinesKeepTheirForm) {
  // 9 + 300 = 309 characters, well over the 200 that the log keeps.
  const std::string longPath = "/joyvane/" + std::string(300, 'x');
  // The quote and the escaped space each appear as one '?' in the log, so "%20" is logged as the
  // single byte it decodes to.
  post("/joyvane/a\"b%20c", "");
  post(longPath, "");
  // A GET is refused before a handler runs, so its line has "-" for the handler's time and a
  // number only for the total.
  client_->Get("/joyvane/login.php");
  stopServer(); // every log line is written
  const std::string time = "[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z";
  const std::string sizes = " in=0 out=[0-9]+ ";
  const std::string times = "ms=[0-9]+\\.[0-9]{2} total_ms=[0-9]+\\.[0-9]{2} end=ok";
  const std::vector<std::string> expected = {
      time + " 127\\.0\\.0\\.1 POST /joyvane/a\\?b\\?c 404" + sizes + times,
      time + " 127\\.0\\.0\\.1 POST " + longPath.substr(0, 200) + " 404" + sizes + times,
      time + " 127\\.0\\.0\\.1 GET /joyvane/login\\.php 405" + sizes +
          "ms=- total_ms=[0-9]+\\.[0-9]{2} end=ok",
  };
  const std::vector<std::string> lines = logLines();
  ASSERT_EQ(lines.size(), expected.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // regex_match must cover the entire line, so anything extra at either end fails too.
    EXPECT_TRUE(std::regex_match(lines[i], std::regex(expected[i]))) << lines[i];
  }
}

// The program itself, started as a child process on a free port.
class ServerProcess {
 public:
  // Starts the program with its standard output on a pipe and returns once it has printed its
  // first line. Port 0 lets the system choose a port, which is then read from that line. If the
  // start fails, port() stays 0, so tests check it before they connect.
  explicit ServerProcess(const std::string& db, std::vector<std::string> extra = {}) {
    int out[2];
    if (pipe(out) != 0) return;
    std::vector<std::string> args = {PELLORA_SERVER_PROGRAM, "--port", "0", "--db", db, "--addend", "17"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    // execv takes pointers, and these point into the strings of args, so args must not change from
    // here on. The list has to end with a null pointer.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      // The child's standard output becomes the pipe, while its error output goes to /dev/null.
      dup2(out[1], 1);
      close(out[0]);
      int devnull = open("/dev/null", O_WRONLY);
      dup2(devnull, 2);
      execv(PELLORA_SERVER_PROGRAM, argv.data());
      // Reached only if execv failed. _exit ends the child at once, without flushing stdio buffers
      // copied from the test or running its exit handlers.
      _exit(127);
    }
    // The parent must give up its copy of the write end, or fgets would never see the end of the
    // output when the child dies.
    close(out[1]);
    stream_ = fdopen(out[0], "r");
    char line[256] = {};
    // Blocks until the program prints a line or closes its output; in the second case firstLine_
    // stays empty.
    if (pid_ > 0 && fgets(line, sizeof line, stream_)) firstLine_ = line;
    const std::string prefix = "listening on http://127.0.0.1:";
    if (firstLine_.rfind(prefix, 0) == 0) port_ = std::stoi(firstLine_.substr(prefix.size()));
  }
  // Kills a process that the test did not stop, for instance after a failed ASSERT, so that none
  // outlives its test.
  ~ServerProcess() {
    if (pid_ > 0) stop(SIGKILL);
    if (stream_) fclose(stream_);
  }
  // Sends `signal` and returns the exit status as waitpid gives it.
  int stop(int signal) {
    // Call this only while the process is running, and once: afterwards pid_ is -1, and kill with
    // -1 addresses a whole set of processes instead of one. The destructor's test of pid_ guards
    // against that.
    kill(pid_, signal);
    int status = 0;
    // Waits until the process has really ended, so the database file is free for the next one when
    // stop() returns.
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }
  int port() const { return port_; }
  const std::string& firstLine() const { return firstLine_; }
  // The next line the program prints.
  std::string nextLine() {
    // The line keeps its newline; an empty string means that the output has ended.
    char line[256] = {};
    return stream_ && fgets(line, sizeof line, stream_) ? line : "";
  }

 private:
  pid_t pid_ = -1;
  FILE* stream_ = nullptr;
  std::string firstLine_;
  int port_ = 0;
};

TEST(ServerProgram, RefusesBadCommandLines) {
  // Runs the program through the shell and returns its exit code, or -1 if it did not exit
  // normally.
  auto exitCode = [](const std::string& args) {
    int status = std::system((std::string(PELLORA_SERVER_PROGRAM) + " " + args + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  EXPECT_EQ(exitCode("--help"), 0);
  {
    // The help warns that the export's uuid column is each account's secret.
    FILE* help = popen((std::string(PELLORA_SERVER_PROGRAM) + " --help").c_str(), "r");
    ASSERT_TRUE(help);
    std::string text;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, help)) text += buffer;
    pclose(help);
    EXPECT_NE(text.find("WARNING: the uuid column is each account's secret"), std::string::npos) << text;
  }
  // Mistakes on the command line exit with 2, while a correct command that fails at work, such as
  // opening a database in a missing folder, exits with 1.
  EXPECT_EQ(exitCode("--bogus"), 2);
  EXPECT_EQ(exitCode("--port 70000"), 2);
  EXPECT_EQ(exitCode("--port"), 2);
  EXPECT_EQ(exitCode("--addend x"), 2);
  EXPECT_EQ(exitCode("--port 0 --db /nonexistent-dir/x.db"), 1);
}

TEST(ServerProgram, WithoutDbTheDatabaseLivesInTheDataFolderNotTheWorkingDirectory) {
  testsupport::TempDir dir;
  const std::string cwd = dir / "cwd";
  std::filesystem::create_directories(cwd);
  // The first case names the folder directly, and it does not exist yet, so the program has to
  // create it. In the second an empty PELLORA_DATA_DIR counts as not set, and the path is built
  // below XDG_DATA_HOME.
  const struct {
    std::string env;
    std::string db;
  } cases[] = {
      {"PELLORA_DATA_DIR=" + dir / "data/nested", dir / "data/nested/ranking.db"},
      {"PELLORA_DATA_DIR= XDG_DATA_HOME=" + dir / "xdg", dir / "xdg/joyvane/pellora/ranking.db"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.env);
    const std::string out = dir / "out.txt";
    // Starts the server in the background from cwd, polls its output up to 100 times at 0.05 s for
    // the listening line, then ends it. The script's status is that of wait, so the check for 0
    // also covers a clean exit.
    const std::string script = "cd '" + cwd + "' && env " + c.env + " " + PELLORA_SERVER_PROGRAM + " --port 0 >'" +
                               out + "' 2>/dev/null & pid=$!; for i in $(seq 100); do grep -q listening '" + out +
                               "' 2>/dev/null && break; sleep 0.05; done; kill $pid; wait $pid";
    ASSERT_EQ(std::system(script.c_str()), 0);
    EXPECT_TRUE(std::filesystem::exists(c.db));
    EXPECT_TRUE(std::filesystem::is_empty(cwd));
  }
}

TEST(ServerProgram, OperatorCommandsRemoveCheatersAndExportCsv) {
  testsupport::TempDir dir;
  const std::string db = dir / "r.db";
  {
    // The store lives only in this block, so it is closed before the program opens the same file.
    std::string error;
    auto store = SqliteRankingStore::open(db, error, 1);
    ASSERT_TRUE(store) << error;
    ASSERT_TRUE(store->importPlayers(Board{0, true}, {{"dev-a", "A,\"x\"", "h", 8000},
                                                      {"dev-b", "B", "h", 300},
                                                      {"dev-c", "C", "h", 300}}));
    long best = 0;
    // A replayed round that looked inhuman: listed by suspects until an operator removes it.
    ASSERT_EQ(store->submitScore("dev-c", Board{0, true}, 300, best, Proof::Suspect), StoreStatus::Ok);
    // Names (and uuids) that a spreadsheet would run as formulas.
    ASSERT_TRUE(store->importPlayers(Board{1, true}, {{"-dev", "=1+2", "h", 50},
                                                      {"dev-1", "+3", "h", 40},
                                                      {"dev-2", "-4", "h", 30},
                                                      {"dev-3", "@SUM", "h", 20},
                                                      {"dev-4", "\tx", "h", 10},
                                                      {"dev-5", "\rx", "h", 9},
                                                      {"dev-6", "a=b", "h", 8}}));
  }
  // Runs one operator command on the database, puts its output and error text into out, and
  // returns the exit code.
  auto run = [&](const std::string& args, std::string& out) {
    const std::string file = dir / "out.txt";
    int status = std::system((std::string(PELLORA_SERVER_PROGRAM) + " --db " + db + " " + args +
                              " >" + file + " 2>&1").c_str());
    std::ifstream in(file);
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  std::string out;
  ASSERT_EQ(run("export-csv", out), 0) << out;
  // Lines end in CRLF and a quote inside a field is doubled. The tied players share rank 2, and
  // the 1 in dev-c's last column comes from the submission made with Proof::Suspect.
  EXPECT_EQ(out, "rank,score,name,uuid,verified\r\n1,8000,\"A,\"\"x\"\"\",\"dev-a\",0\r\n"
                 "2,300,\"B\",\"dev-b\",0\r\n2,300,\"C\",\"dev-c\",1\r\n");
  ASSERT_EQ(run("suspects", out), 0) << out;
  // The suspect keeps rank 2 from the full board; the rows are not numbered anew.
  EXPECT_EQ(out, "rank,score,name,uuid,verified\r\n2,300,\"C\",\"dev-c\",1\r\n");
  ASSERT_EQ(run("export-csv --mode 1", out), 0) << out;
  // A leading =, +, -, @, tab or carriage return gets an apostrophe in front, in names and uuids
  // alike. "a=b" stays as it is, since its '=' is not at the start.
  EXPECT_EQ(out, "rank,score,name,uuid,verified\r\n1,50,\"'=1+2\",\"'-dev\",0\r\n2,40,\"'+3\",\"dev-1\",0\r\n"
                 "3,30,\"'-4\",\"dev-2\",0\r\n4,20,\"'@SUM\",\"dev-3\",0\r\n5,10,\"'\tx\",\"dev-4\",0\r\n"
                 "6,9,\"'\rx\",\"dev-5\",0\r\n7,8,\"a=b\",\"dev-6\",0\r\n");
  EXPECT_EQ(run("remove-player dev-a", out), 0) << out;
  // Removing the same player again finds nothing, which is exit code 1 and a message, not a silent
  // success.
  EXPECT_EQ(run("remove-player dev-a", out), 1);
  EXPECT_NE(out.find("no such player"), std::string::npos) << out;
  EXPECT_EQ(run("remove-score dev-b --mode 0 --reverse 1", out), 0) << out;
  // dev-b never had a score on the lowest-first board, so there is nothing to remove.
  EXPECT_EQ(run("remove-score dev-b --mode 0 --reverse 0", out), 1);
  ASSERT_EQ(run("export-csv --mode 0 --reverse 1", out), 0);
  // With dev-a and dev-b's score gone, dev-c moves up to rank 1.
  EXPECT_EQ(out, "rank,score,name,uuid,verified\r\n1,300,\"C\",\"dev-c\",1\r\n");
  // Without --mode and --reverse the command works on the same board as the exports without
  // options, and the suspects list is empty afterwards.
  EXPECT_EQ(run("remove-score dev-c", out), 0) << out;
  ASSERT_EQ(run("suspects", out), 0) << out;
  EXPECT_EQ(out, "rank,score,name,uuid,verified\r\n");
  EXPECT_EQ(run("remove-score", out), 2);
  EXPECT_EQ(run("export-csv --mode 100", out), 2);
}

TEST(ServerProgram, AnsweredScoresSurviveAKillAndTermEndsCleanly) {
  testsupport::TempDir dir;
  const std::string db = dir / "r.db";
  std::string password;
  {
    // The inner block ends the first process before a second one opens the same database.
    ServerProcess process(db);
    ASSERT_GT(process.port(), 0) << process.firstLine();
    httplib::Client client("127.0.0.1", process.port());
    auto reg = client.Post(kRegisterPath, "uuid=device-0001&name=cli", "application/x-www-form-urlencoded");
    ASSERT_TRUE(reg);
    ASSERT_EQ(reg->status, 200);
    password = element(reg->body, "power");
    auto score = client.Post(kScorePath,
                             "kvs=Pellora&uuid=device-0001&password=" + password +
                                 "&score=10&mode=0&reverse=1&point=" +
                                 scoreSignature(10, "device-0001", password, 17),
                             "application/x-www-form-urlencoded");
    ASSERT_TRUE(score);
    ASSERT_EQ(score->status, 200);
    // The 200 has already arrived, so the score must be on disk by now; the second process has
    // nothing else to read it from.
    process.stop(SIGKILL); // no chance to flush or close anything
  }
  ServerProcess process(db);
  ASSERT_GT(process.port(), 0) << process.firstLine();
  httplib::Client client("127.0.0.1", process.port());
  auto mine = client.Post(kAroundPath, "kvs=Pellora&uuid=device-0001&password=" + password + "&mode=0&reverse=1",
                          "application/x-www-form-urlencoded");
  ASSERT_TRUE(mine);
  EXPECT_EQ(mine->status, 200);
  EXPECT_EQ(element(mine->body, "score"), "10");
  int status = process.stop(SIGTERM);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}


// SIGTERM under load, 25 times on one database (the in-process stop test repeats 200 times;
// a process start costs more): each time the program exits 0, and every submission it answered
// 200 is on the board afterwards.
TEST(ServerProgram, TermUnderLoadAnswersWhatIsUnderWayAndExitsZero) {
  // A client writing to a connection the stopping server has closed is no failure here.
  std::signal(SIGPIPE, SIG_IGN);
  testsupport::TempDir dir;
  const std::string db = dir.path() + "r.db";
  constexpr int kPlayers = 3;
  std::vector<std::string> passwords(kPlayers);
  // The highest score per player that was answered with 200, over all rounds; -1 means none yet.
  // The mutex guards this and next, which the client threads share.
  std::vector<long> answered(kPlayers, -1);
  long next = 0;
  std::mutex mutex;
  for (int round = 0; round < 25; ++round) {
    ServerProcess process(db);
    ASSERT_GT(process.port(), 0) << process.firstLine();
    // Accounts are made in the first round only; the later rounds also rely on them surviving each
    // stop.
    if (round == 0) {
      for (int i = 0; i < kPlayers; ++i) {
        httplib::Client client("127.0.0.1", process.port());
        auto reg = client.Post(kRegisterPath, "uuid=device-" + std::to_string(i) + "&name=p",
                               "application/x-www-form-urlencoded");
        ASSERT_TRUE(reg);
        ASSERT_EQ(reg->status, 200);
        passwords[i] = element(reg->body, "power");
      }
    }
    std::atomic<bool> done{false}, stopping{false};
    std::atomic<int> answers{0}, broken{0};
    std::vector<std::thread> clients;
    for (int i = 0; i < kPlayers; ++i) {
      clients.emplace_back([&, i] {
        const std::string uuid = "device-" + std::to_string(i);
        httplib::Client client("127.0.0.1", process.port());
        // Bounds the wait for an answer at 20 seconds, so a request left hanging cannot block the
        // join for good.
        client.set_read_timeout(20, 0);
        while (!done) {
          long score;
          {
            std::lock_guard<std::mutex> lock(mutex);
            // Gives scores from 0 to 7999, all within the accepted range.
            score = ++next % 8000;
          }
          // Once the server has closed its port another test's server may get it: only
          // requests sent before the stop are judged.
          const bool judged = !stopping;
          auto r = client.Post(kScorePath,
                               "kvs=Pellora&uuid=" + uuid + "&password=" + passwords[i] +
                                   "&score=" + std::to_string(score) + "&mode=0&reverse=1&point=" +
                                   scoreSignature(score, uuid, passwords[i], 17),
                               "application/x-www-form-urlencoded");
          if (!r || !judged) continue; // refused or closed unanswered: the server is stopping
          ++answers;
          // Only a 200 promises that the score is stored. A 503 is an allowed answer from a
          // stopping server, and any other status counts as broken.
          if (r->status == 200) {
            std::lock_guard<std::mutex> lock(mutex);
            answered[i] = std::max(answered[i], score);
          } else if (r->status != 503) {
            ++broken;
          }
        }
      });
    }
    while (answers < 3) std::this_thread::yield();
    // Set before the signal goes out, so requests that begin after the stop are not judged. done
    // follows only when the process has ended, which keeps the clients sending all through the
    // shutdown.
    stopping = true;
    const int status = process.stop(SIGTERM);
    done = true;
    // The joins come before the ASSERTs, since a failed ASSERT leaves the function, and destroying
    // a thread that is still joinable ends the whole test program.
    for (auto& c : clients) c.join();
    ASSERT_TRUE(WIFEXITED(status)) << "round " << round;
    ASSERT_EQ(WEXITSTATUS(status), 0) << "round " << round;
    ASSERT_EQ(broken, 0) << "round " << round;
  }
  std::string error;
  auto store = SqliteRankingStore::open(db, error, 1);
  ASSERT_TRUE(store) << error;
  for (int i = 0; i < kPlayers; ++i) {
    long rank = 0, best = 0;
    ASSERT_EQ(store->rankOf("device-" + std::to_string(i), Board{0, true}, rank, best), StoreStatus::Ok);
    // At least, not equal: a submission may have been stored although its answer was lost or not
    // judged.
    EXPECT_GE(best, answered[i]);
  }
}

// A settings file gives the limits and addresses; options on the command line override it.
TEST(ServerProgram, ASettingsFileWithOptionsOverridingIt) {
  testsupport::TempDir dir;
  const std::string config = dir.path() + "pellora.conf";
  {
    std::ofstream out(config);
    // The text also exercises the file format: a comment line, a comment after a value and an
    // empty line.
    out << "# the ranking server\n"
           "addend = 99   # overridden by --addend 17\n"
           "metrics = 127.0.0.1:0\n"
           "\n"
           "hashes-per-user = 1,0.0001\n";
  }
  ServerProcess process(dir.path() + "r.db", {"--config", config});
  ASSERT_GT(process.port(), 0) << process.firstLine();
  // The constructor has already taken the listening line, so the metrics address is expected on
  // the second one.
  const std::string metricsLine = process.nextLine();
  const std::string prefix = "metrics on http://127.0.0.1:";
  ASSERT_EQ(metricsLine.rfind(prefix, 0), 0u) << metricsLine;
  const int metricsPort = std::stoi(metricsLine.substr(prefix.size()));
  httplib::Client metrics("127.0.0.1", metricsPort);
  auto scraped = metrics.Get("/metrics");
  ASSERT_TRUE(scraped);
  EXPECT_EQ(scraped->status, 200);
  EXPECT_NE(scraped->body.find("pellora_hash_queue_depth"), std::string::npos);

  httplib::Client client("127.0.0.1", process.port());
  auto reg = client.Post(kRegisterPath, "uuid=device-0001&name=cfg", "application/x-www-form-urlencoded");
  ASSERT_TRUE(reg);
  const std::string password = element(reg->body, "power");
  // The signature's addend is the option's (17), not the file's.
  auto score = client.Post(kScorePath,
                           "kvs=Pellora&uuid=device-0001&password=" + password + "&score=10&mode=0&reverse=1&point=" +
                               scoreSignature(10, "device-0001", password, 17),
                           "application/x-www-form-urlencoded");
  ASSERT_TRUE(score);
  // A signature made with the file's 99 would not match this one, so the 200 shows that the
  // command line won.
  EXPECT_EQ(score->status, 200);
  // The file's per-user limit: the verification above took the account's one token.
  client.Post(kLoginPath, "uuid=device-0001&password=" + password, "application/x-www-form-urlencoded");
  // The answer is 429 and not 401: with the limit used up, the wrong password is turned away
  // without a verdict on it.
  auto guess = client.Post(kLoginPath, "uuid=device-0001&password=wrong", "application/x-www-form-urlencoded");
  ASSERT_TRUE(guess);
  EXPECT_EQ(guess->status, 429);
  EXPECT_EQ(WEXITSTATUS(process.stop(SIGTERM)), 0);

  // A line the program does not know is named with its file and line.
  {
    std::ofstream out(config);
    // The unknown setting stands on the second line, which is the 2 expected in the message; the
    // valid first line shows that lines are counted from 1.
    out << "port = 0\nbogus = 1\n";
  }
  const std::string file = dir.path() + "err.txt";
  const int status = std::system((std::string(PELLORA_SERVER_PROGRAM) + " --config " + config + " 2>" + file).c_str());
  // The same exit code as for a bad command line.
  EXPECT_EQ(WEXITSTATUS(status), 2);
  std::ifstream in(file);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find(config + ":2: unknown setting bogus"), std::string::npos) << text;
}

} // namespace
