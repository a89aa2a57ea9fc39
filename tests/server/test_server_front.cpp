// The server's front against hostile clients: idle and slow connections, many connections from
// one address, chunked bodies, password guessers, the verified-login cache, and HTTPS.
#include <arpa/inet.h>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cerrno>
#include <chrono>
#include <thread>
#include <cstdio>
#include <curl/curl.h>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "ForwardingStore.h"
#include "ServerFixture.h"
#include "server/Passwords.h"
#include "server/RoundCheck.h"
#include "server/RankingService.h"
#include "server/Signature.h"

using namespace server;

namespace {

// A TCP connection to the server from a chosen loopback address (127.0.0.0/8 all reaches this
// machine), so that a test can play several clients with addresses of their own.
class Socket {
 public:
  Socket(const std::string& source, int port) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    inet_pton(AF_INET, source.c_str(), &from.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    timeval wait{10, 0}; // a guard against a hung test, not a measurement
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    connected_ = bind(fd_, reinterpret_cast<sockaddr*>(&from), sizeof from) == 0 &&
                 connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
    // NOTE: with nothing listening any more (a stopped server), a connection from an ephemeral
    // port of 127.0.0.1 to that same port meets itself (TCP's simultaneous open) and reads
    // back its own request.
    sockaddr_in self{};
    socklen_t length = sizeof self;
    if (connected_ && getsockname(fd_, reinterpret_cast<sockaddr*>(&self), &length) == 0 &&
        self.sin_port == to.sin_port && self.sin_addr.s_addr == to.sin_addr.s_addr) {
      connected_ = false;
    }
  }
  ~Socket() { close(fd_); }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  bool connected() const { return connected_; }
  bool send(const std::string& data) {
    return ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(data.size());
  }
  // Everything until the server closes (or the guard runs out).
  std::string readToEnd() {
    std::string out;
    char buffer[4096];
    ssize_t n;
    while ((n = recv(fd_, buffer, sizeof buffer, 0)) > 0) out.append(buffer, static_cast<std::size_t>(n));
    return out;
  }
  // One answer on a connection kept open: everything up to the end of its XML document.
  std::string readAnswer() {
    std::string out;
    char c;
    while (out.find("</response>\n") == std::string::npos && recv(fd_, &c, 1, 0) == 1) out += c;
    return out;
  }
  // Whether the server ends the connection within a generous guard (a hung test, not a
  // measurement).
  bool endsSoon() {
    for (int i = 0; i < 1000; ++i) {
      if (endedByServer()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  // Whether the server has ended the connection, without waiting.
  bool endedByServer() {
    char c;
    const ssize_t n = recv(fd_, &c, 1, MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
  }
  // One answer of a Connection: close request: its status code, 0 when none came.
  int status() {
    std::string answer = readToEnd();
    return answer.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(answer.c_str() + 9) : 0;
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
};

std::string request(const std::string& path, const std::string& body) {
  return "POST " + path + " HTTP/1.1\r\nHost: pellora\r\nConnection: close\r\n"
         "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The status of one POST from `source`; 0 when no answer came.
int post(int port, const std::string& source, const std::string& path, const std::string& body,
         std::string* answer = nullptr) {
  Socket s(source, port);
  if (!s.connected() || !s.send(request(path, body))) return 0;
  std::string text = s.readToEnd();
  if (answer) *answer = text;
  return text.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(text.c_str() + 9) : 0;
}

std::string between(const std::string& text, const std::string& open, const std::string& close) {
  std::size_t a = text.find(open);
  std::size_t b = text.find(close, a == std::string::npos ? 0 : a);
  return a == std::string::npos || b == std::string::npos ? "" : text.substr(a + open.size(), b - a - open.size());
}

class FrontTest : public servertest::ServerFixture {
 protected:
  void SetUp() override {} // each test starts the server with its own options
  void start(std::function<void(ServerOptions&)> change) {
    change_ = std::move(change);
    ServerFixture::SetUp();
  }
  void configure(ServerOptions& options) override {
    if (change_) change_(options);
  }
  std::string registerFrom(const std::string& source, const std::string& uuid, int* status = nullptr) {
    std::string answer;
    int code = post(server_->port(), source, kRegisterPath, "uuid=" + uuid + "&name=p", &answer);
    if (status) *status = code;
    return between(answer, "<power>", "</power>");
  }
  int login(const std::string& source, const std::string& uuid, const std::string& password) {
    return post(server_->port(), source, kLoginPath, "uuid=" + uuid + "&password=" + password);
  }
  int top(const std::string& source) {
    return post(server_->port(), source, kTopPath, "kvs=Pellora&mode=0&reverse=1");
  }

  std::function<void(ServerOptions&)> change_;
};

TEST_F(FrontTest, ChunkedBodiesAreCappedLikeOthers) {
  start([](ServerOptions&) {});
  const std::string head = "POST /joyvane/login.php HTTP/1.1\r\nHost: pellora\r\nConnection: close\r\n"
                           "Transfer-Encoding: chunked\r\n\r\n";
  {
    // A small chunked form is read as any other.
    Socket s("127.0.0.1", server_->port());
    ASSERT_TRUE(s.send(head + "b\r\nuuid=nobody\r\n11\r\n&password=secret1\r\n0\r\n\r\n"));
    EXPECT_EQ(s.status(), 401);
  }
  // 64 MiB in chunks of 64 KiB: the server stops reading long before the end.
  Socket s("127.0.0.1", server_->port());
  ASSERT_TRUE(s.send(head));
  const std::string chunk = "10000\r\n" + std::string(65536, 'a') + "\r\n";
  int sent = 0;
  while (sent < 1024 && s.send(chunk)) ++sent;
  EXPECT_LT(sent, 1024);
  s.readToEnd();
  stopServer(); // every log line is written
  bool refused = false;
  for (const std::string& line : logLines()) {
    if (line.find("/joyvane/login.php 413") != std::string::npos) {
      refused = true;
      const std::size_t in = std::stoul(between(line, "in=", " "));
      EXPECT_LE(in, 4096u + 65536u) << line; // never more than the limit and one chunk
    }
  }
  EXPECT_TRUE(refused);
}

// The game in a browser reaches the service from a page of another origin: the game's answers,
// also refusals, may be read by any page, and a preflight is allowed; other paths say nothing.
TEST_F(FrontTest, GamePathsAnswerCrossOriginPages) {
  start([](ServerOptions&) {});
  const struct {
    const char* request;
    int status;
    bool allowed;
    bool preflight;
  } cases[] = {
      {"POST /joyvane/kvs_top100_2_0.php HTTP/1.1\r\nHost: p\r\nOrigin: http://127.0.0.1:9\r\nConnection: close\r\n"
       "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 22\r\n\r\nkvs=Pellora&mode=0&x=1",
       200, true, false},
      {"POST /joyvane/login.php HTTP/1.1\r\nHost: p\r\nOrigin: http://127.0.0.1:9\r\nConnection: close\r\n"
       "Content-Length: 28\r\n\r\nuuid=nobody&password=secret1",
       401, true, false},
      {"OPTIONS /joyvane/kvs_score_2_0.php HTTP/1.1\r\nHost: p\r\nOrigin: http://127.0.0.1:9\r\n"
       "Access-Control-Request-Method: POST\r\nConnection: close\r\n\r\n",
       204, true, true},
      {"OPTIONS /elsewhere HTTP/1.1\r\nHost: p\r\nConnection: close\r\n\r\n", 405, false, false},
  };
  for (const auto& c : cases) {
    Socket s("127.0.0.1", server_->port());
    ASSERT_TRUE(s.send(c.request));
    const std::string answer = s.readToEnd();
    EXPECT_EQ(answer.compare(0, 12, "HTTP/1.1 " + std::to_string(c.status)), 0) << c.request << "\n" << answer;
    EXPECT_EQ(answer.find("Access-Control-Allow-Origin: *\r\n") != std::string::npos, c.allowed) << answer;
    EXPECT_EQ(answer.find("Access-Control-Allow-Methods: POST\r\n") != std::string::npos, c.preflight) << answer;
  }
}

// More stalled connections than the server has workers (a thread-per-connection server held
// one thread per connection here and answered nobody): a good client is still answered, each
// request well within the game's own 5 s time-out (the sockets' guard).
TEST_F(FrontTest, IdleAndSlowClientsDoNotHoldUpOthers) {
  start([](ServerOptions& o) {
    o.threads = 2;
    o.hashSlots = 1;
    o.hashQueue = 1;
  });
  std::vector<std::unique_ptr<Socket>> stalled;
  for (int i = 0; i < 40; ++i) stalled.push_back(std::make_unique<Socket>("127.0.0.2", server_->port()));
  for (int i = 0; i < 20; ++i) {
    auto s = std::make_unique<Socket>("127.0.0.3", server_->port());
    s->send("POST /joyvane/login.php HTTP/1.1\r\nHost: pel"); // half a header
    stalled.push_back(std::move(s));
  }
  for (int i = 0; i < 20; ++i) {
    auto s = std::make_unique<Socket>("127.0.0.4", server_->port());
    s->send("POST /joyvane/login.php HTTP/1.1\r\nHost: pellora\r\nContent-Length: 100\r\n\r\nuuid=");
    stalled.push_back(std::move(s));
  }
  for (const auto& s : stalled) ASSERT_TRUE(s->connected());
  const std::string password = registerFrom("127.0.0.1", "good-device");
  ASSERT_FALSE(password.empty());
  EXPECT_EQ(login("127.0.0.1", "good-device", password), 200);
  EXPECT_EQ(top("127.0.0.1"), 200);
  EXPECT_EQ(post(server_->port(), "127.0.0.1", kAroundPath,
                 "kvs=Pellora&mode=0&reverse=1&uuid=good-device&password=" + password), 200);
}

TEST_F(FrontTest, ConnectionsPerAddressAreCappedAndIdleOnesClosed) {
  start([](ServerOptions& o) {
    o.maxConnectionsPerAddress = 8;
    o.idleTimeoutSeconds = 1;
  });
  std::vector<std::unique_ptr<Socket>> held;
  for (int i = 0; i < 8; ++i) {
    // One answered request each, so that the server has taken every one of them; then they
    // stay open and start another request that they never finish.
    held.push_back(std::make_unique<Socket>("127.0.0.5", server_->port()));
    const std::string body = "kvs=Pellora&mode=0";
    ASSERT_TRUE(held.back()->send("POST /joyvane/kvs_top100_2_0.php HTTP/1.1\r\nHost: p\r\n"
                                  "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body));
    ASSERT_EQ(held.back()->readAnswer().rfind("HTTP/1.1 200", 0), 0u);
    ASSERT_TRUE(held.back()->send("POST /joyvane/login.php HTTP/1.1\r\n"));
  }
  // The ninth from that address is closed unanswered; others are served.
  std::string answer;
  EXPECT_EQ(post(server_->port(), "127.0.0.5", kTopPath, "kvs=Pellora&mode=0", &answer), 0);
  EXPECT_TRUE(answer.empty());
  EXPECT_EQ(top("127.0.0.6"), 200);
  // A connection that goes silent mid-request is closed after the idle time-out, without an
  // answer, which frees the address's places.
  EXPECT_EQ(held[0]->readToEnd(), "");
  for (auto& s : held) s->readToEnd();
  EXPECT_EQ(top("127.0.0.5"), 200);
}

TEST_F(FrontTest, SlowHashRequestsAreRateLimitedPerAddressAndUser) {
  start([](ServerOptions& o) {
    o.service.perAddress = {3, 1e-6};
    o.service.perUser = {2, 1e-6};
  });
  const std::string password = registerFrom("127.0.0.1", "device-1"); // address: 1 of 3
  ASSERT_FALSE(password.empty());
  EXPECT_EQ(login("127.0.0.1", "device-1", "wrong-password"), 401); // 2 of 3; user: 1 of 2
  EXPECT_EQ(login("127.0.0.1", "device-1", password), 200);         // 3 of 3; user: 2 of 2
  EXPECT_EQ(login("127.0.0.1", "device-1", password), 200);         // verified before: free
  EXPECT_EQ(top("127.0.0.1"), 200);                                 // no hash: free
  EXPECT_EQ(login("127.0.0.1", "device-1", "wrong-password"), 429);
  int status = 0;
  registerFrom("127.0.0.1", "device-2", &status);
  EXPECT_EQ(status, 429);
  const std::string second = registerFrom("127.0.0.7", "device-2", &status);
  EXPECT_EQ(status, 200);
  // The user's own limit holds whatever address the guesses come from.
  EXPECT_EQ(login("127.0.0.8", "device-2", "guess-1"), 401);
  EXPECT_EQ(login("127.0.0.9", "device-2", "guess-2"), 401);
  EXPECT_EQ(login("127.0.0.10", "device-2", "guess-3"), 429);
  EXPECT_EQ(login("127.0.0.11", "device-2", second), 429);
}

// With the production hash cost and one slot plus one waiting place, a crowd of guessers is
// shed with 503 while the public list is answered throughout.
TEST_F(FrontTest, ThePasswordQueueShedsLoadAndListsStayServed) {
  start([](ServerOptions& o) {
    o.service.hashCost = HashCost::Interactive;
    o.hashSlots = 1;
    o.hashQueue = 1;
    o.hashRushQueue = 1;
    o.threads = 4;
  });
  ASSERT_FALSE(registerFrom("127.0.0.1", "device-1").empty());
  std::atomic<int> shed{0}, other{0}, listed{0};
  std::vector<std::thread> guessers;
  for (int i = 0; i < 24; ++i) {
    guessers.emplace_back([&, i] {
      int status = login("127.0.0.1", "device-1", "guess-" + std::to_string(i));
      if (status == 503) ++shed;
      else if (status != 401) ++other;
    });
  }
  for (int i = 0; i < 10; ++i) {
    if (top("127.0.0.2") == 200) ++listed;
  }
  for (auto& t : guessers) t.join();
  EXPECT_GT(shed, 0);
  EXPECT_EQ(other, 0);
  EXPECT_EQ(listed, 10);
}

// A full cache of verified logins drops its oldest entry alone (it used to empty itself whole,
// sending every player back to the slow hash at once). A login that misses the cache uses the
// user's one rate token here, so a second miss shows as 429.
TEST_F(FrontTest, TheVerifiedCacheDropsOneEntryAtATime) {
  start([](ServerOptions& o) {
    o.service.maxVerified = 2;
    o.service.perUser = {1, 1e-6};
  });
  std::map<std::string, std::string> passwords;
  for (const char* uuid : {"device-a", "device-b", "device-c"}) {
    passwords[uuid] = registerFrom("127.0.0.1", uuid);
    ASSERT_FALSE(passwords[uuid].empty());
  }
  for (const char* uuid : {"device-a", "device-b", "device-c"}) {
    EXPECT_EQ(login("127.0.0.1", uuid, passwords[uuid]), 200) << uuid;
  }
  EXPECT_EQ(login("127.0.0.1", "device-b", passwords["device-b"]), 200); // still cached
  EXPECT_EQ(login("127.0.0.1", "device-c", passwords["device-c"]), 200);
  EXPECT_EQ(login("127.0.0.1", "device-a", passwords["device-a"]), 429); // the oldest went
}

// A byte every 300 ms keeps the idle time-out (2 s) from ever running out: the request bound
// (1 s to arrive whole) closes such connections all the same, headers or body, and frees the
// address's places for a good request.
TEST_F(FrontTest, TricklingRequestsAreClosedAtTheRequestBound) {
  start([](ServerOptions& o) {
    o.idleTimeoutSeconds = 2;
    o.requestTimeoutSeconds = 1;
    o.maxConnectionsPerAddress = 8;
  });
  std::vector<std::unique_ptr<Socket>> tricklers;
  for (int i = 0; i < 8; ++i) {
    tricklers.push_back(std::make_unique<Socket>("127.0.0.20", server_->port()));
    ASSERT_TRUE(tricklers.back()->connected());
    // Half of them in the headers, half in a body that never ends.
    ASSERT_TRUE(tricklers.back()->send(i % 2 ? "POST /joyvane/login.php HTTP/1.1\r\nX-Slow: "
                                             : "POST /joyvane/login.php HTTP/1.1\r\nHost: p\r\n"
                                               "Content-Length: 4000\r\n\r\nuuid="));
  }
  std::size_t ended = 0;
  for (int tick = 0; tick < 100 && ended < tricklers.size(); ++tick) { // a 30 s guard
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ended = 0;
    for (auto& t : tricklers) {
      if (t->endedByServer()) {
        ++ended;
      } else {
        t->send("a");
      }
    }
  }
  EXPECT_EQ(ended, tricklers.size());
  EXPECT_EQ(top("127.0.0.20"), 200);
}

// Near the server's own connection limit (40 here) each new connection closes the one whose
// request has been arriving the longest, so stalled clients cannot keep a good one out.
TEST_F(FrontTest, NearTheConnectionLimitTheOldestUnfinishedGoesFirst) {
  start([](ServerOptions& o) {
    o.maxConnections = 40;
    o.idleTimeoutSeconds = 60;
    o.requestTimeoutSeconds = 60;
  });
  std::vector<std::unique_ptr<Socket>> stalled;
  const std::string body = "kvs=Pellora&mode=0";
  for (int i = 0; i < 37; ++i) {
    // One answered request first, so that the server has taken each connection, in order.
    stalled.push_back(std::make_unique<Socket>("127.0.1." + std::to_string(i + 1), server_->port()));
    ASSERT_TRUE(stalled.back()->send("POST " + kTopPath + " HTTP/1.1\r\nHost: p\r\nContent-Length: " +
                                     std::to_string(body.size()) + "\r\n\r\n" + body));
    ASSERT_EQ(stalled.back()->readAnswer().rfind("HTTP/1.1 200", 0), 0u) << i;
    ASSERT_TRUE(stalled.back()->send("POST /joyvane/login.php HTTP/1.1\r\nHost: p"));
  }
  // The 38th connection is the first within the margin (two): the first stalled one goes.
  // Then good requests keep coming; each closes a stalled one only while the closes before it
  // have not yet been counted, and always the oldest: the closed ones are the first few.
  EXPECT_EQ(top("127.0.0.2"), 200);
  EXPECT_TRUE(stalled[0]->endsSoon());
  for (int i = 0; i < 5; ++i) EXPECT_EQ(top("127.0.0.3"), 200);
  std::size_t closed = 1;
  while (closed < stalled.size() && stalled[closed]->endedByServer()) ++closed;
  EXPECT_LE(closed, 6u);
  for (std::size_t i = closed; i < stalled.size(); ++i) EXPECT_FALSE(stalled[i]->endedByServer()) << i;
}

// A crowd of 200 players behind one address (carrier NAT) with the production limits, right
// after a start of the server (every player's first request needs a slow hash): each starts
// the game (login, its pending submission, the neighbourhood, the top list) within two
// seconds of the others and then finishes a round (submission, both lists). That is far
// faster than the game's own pace, and no request is refused. An attacker on another address
// at the same time, guessing passwords of other accounts and asking for lists as fast as it
// can, is refused.
TEST_F(FrontTest, ACrowdBehindOneAddressIsServedAndAnAttackerIsNot) {
  constexpr int kPlayers = 200;
  constexpr int kVictims = 100;
  std::vector<std::string> passwords;
  start([](ServerOptions& o) {
    const ServerOptions production;
    o.maxConnectionsPerAddress = production.maxConnectionsPerAddress;
    o.service.perAddressRequests = production.service.perAddressRequests;
    o.service.perAddress = production.service.perAddress;
    o.service.perUser = production.service.perUser;
  });
  for (int i = 0; i < kPlayers + kVictims; ++i) {
    passwords.push_back(generatePassword());
    std::string hash;
    ASSERT_TRUE(hashPassword(passwords.back(), HashCost::Minimal, hash));
    ASSERT_TRUE(store_->saveAccount({"device-" + std::to_string(i), "p" + std::to_string(i), hash}));
  }
  const int port = server_->port();
  const std::string crowd = "127.0.0.50";
  auto identity = [&](int i) { return "uuid=device-" + std::to_string(i) + "&password=" + passwords[i]; };
  auto submission = [&](int i, long score) {
    const std::string uuid = "device-" + std::to_string(i);
    return "kvs=Pellora&mode=0&reverse=1&" + identity(i) + "&score=" + std::to_string(score) +
           "&point=" + scoreSignature(score, uuid, passwords[i], servertest::kAddend);
  };
  std::atomic<int> refused{0}, served{0};
  std::mutex statusMutex;
  std::map<int, int> statuses;
  auto expect = [&](int status) {
    if (status == 200) {
      ++served;
      return;
    }
    ++refused;
    std::lock_guard<std::mutex> lock(statusMutex);
    ++statuses[status];
  };
  std::vector<std::thread> players;
  for (int t = 0; t < 16; ++t) {
    players.emplace_back([&, t] {
      std::mt19937 random(static_cast<unsigned>(t));
      for (int i = t; i < kPlayers; i += 16) {
        std::this_thread::sleep_for(std::chrono::milliseconds(random() % 150));
        const std::string lists = "kvs=Pellora&mode=0&reverse=1&" + identity(i);
        expect(post(port, crowd, kLoginPath, identity(i)));
        expect(post(port, crowd, kScorePath, submission(i, 100 + i)));
        expect(post(port, crowd, kAroundPath, lists));
        expect(post(port, crowd, kTopPath, lists));
      }
      for (int i = t; i < kPlayers; i += 16) {
        const std::string lists = "kvs=Pellora&mode=0&reverse=1&" + identity(i);
        expect(post(port, crowd, kScorePath, submission(i, 300 + i)));
        expect(post(port, crowd, kAroundPath, lists));
        expect(post(port, crowd, kTopPath, lists));
      }
    });
  }
  std::atomic<int> guessesRefused{0}, listsRefused{0};
  std::thread guesser([&] {
    for (int g = 0; g < 10 * kVictims; ++g) {
      const int victim = kPlayers + g % kVictims;
      const int status = post(port, "127.0.0.66", kLoginPath,
                              "uuid=device-" + std::to_string(victim) + "&password=guess" + std::to_string(g));
      if (status == 429) ++guessesRefused;
    }
  });
  std::thread flooder([&] {
    for (int n = 0; n < 5000; ++n) {
      if (post(port, "127.0.0.67", kTopPath, "kvs=Pellora&mode=0&reverse=1") == 429) ++listsRefused;
    }
  });
  for (auto& p : players) p.join();
  guesser.join();
  flooder.join();
  EXPECT_EQ(refused, 0) << [&] {
    std::string text;
    for (const auto& [status, n] : statuses) text += std::to_string(status) + ": " + std::to_string(n) + " ";
    return text;
  }();
  EXPECT_EQ(served, kPlayers * 7);
  // Beyond the address's slow-hash allowance (300 at once), and beyond each account's own (10).
  EXPECT_GE(guessesRefused, 10 * kVictims - 300 - 200);
  EXPECT_GT(listsRefused, 0);
}

std::string get(int port, const std::string& path) {
  Socket s("127.0.0.1", port);
  if (!s.connected() || !s.send("GET " + path + " HTTP/1.1\r\nHost: p\r\nConnection: close\r\n\r\n")) return "";
  return s.readToEnd();
}

// Polls until `done` holds; false after a generous guard (a hung test, not a measurement).
template <class F>
bool eventually(F done) {
  for (int i = 0; i < 3000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return done();
}

// Health and readiness on the game's port, Prometheus metrics on their own: requests by path
// and status, latency histograms, the hash queue, the limits' refusals.
TEST_F(FrontTest, OperatorsSeeHealthReadinessAndMetrics) {
  start([](ServerOptions& o) { o.metricsAddress = "127.0.0.1:0"; });
  ASSERT_GT(server_->metricsPort(), 0);
  ASSERT_NE(server_->metricsPort(), server_->port());
  const std::string health = get(server_->port(), "/healthz");
  EXPECT_EQ(health.rfind("HTTP/1.1 200", 0), 0u) << health;
  EXPECT_NE(health.find("\r\n\r\nok\n"), std::string::npos) << health;
  const std::string ready = get(server_->port(), "/readyz");
  EXPECT_EQ(ready.rfind("HTTP/1.1 200", 0), 0u) << ready;
  EXPECT_EQ(top("127.0.0.1"), 200);
  EXPECT_EQ(top("127.0.0.1"), 200);
  EXPECT_EQ(login("127.0.0.1", "nobody", "secret"), 401);
  // The metrics are on their own port only.
  EXPECT_EQ(get(server_->port(), "/metrics").rfind("HTTP/1.1 405", 0), 0u);
  EXPECT_EQ(get(server_->metricsPort(), "/other").rfind("HTTP/1.1 404", 0), 0u);
  const std::string topPath = "path=\"" + kTopPath + "\"";
  std::string metrics;
  // Each request is counted when it has ended, just after its answer.
  ASSERT_TRUE(eventually([&] {
    metrics = get(server_->metricsPort(), "/metrics");
    return metrics.find("pellora_requests_total{path=\"" + kLoginPath + "\",status=\"401\"} 1\n") != std::string::npos;
  })) << metrics;
  EXPECT_EQ(metrics.rfind("HTTP/1.1 200", 0), 0u);
  for (const std::string& line : std::vector<std::string>{
           "pellora_requests_total{" + topPath + ",status=\"200\"} 2\n",
        std::string("pellora_requests_total{path=\"/healthz\",status=\"200\"} 1\n"),
        std::string("pellora_requests_total{path=\"/readyz\",status=\"200\"} 1\n"),
        std::string("pellora_requests_total{path=\"other\",status=\"405\"} 1\n"),
        "pellora_request_duration_seconds_bucket{" + topPath + ",le=\"+Inf\"} 2\n",
        "pellora_request_duration_seconds_count{" + topPath + "} 2\n",
        std::string("# TYPE pellora_request_duration_seconds histogram\n"),
        std::string("pellora_hash_queue_depth 0\n"), std::string("pellora_hash_running 0\n"),
        std::string("pellora_limited_total{limit=\"address_hashes\"} 0\n"),
        std::string("pellora_shed_total 0\n"), std::string("pellora_store_errors_total 0\n"),
        std::string("pellora_replay_refusals_total 0\n")}) {
    EXPECT_NE(metrics.find(line), std::string::npos) << line << "\n" << metrics;
  }
}

// A store that fails every call: the process is up (healthz), not ready (readyz).
class FailingStore : public RankingStore {
 public:
  bool saveAccount(const Account&) override { return false; }
  StoreStatus findAccount(const std::string&, Account&) override { return StoreStatus::Failed; }
  StoreStatus submitScore(const std::string&, const Board&, long, long&, Proof) override { return StoreStatus::Failed; }
  StoreStatus rankOf(const std::string&, const Board&, long&, long&) override { return StoreStatus::Failed; }
  bool topRows(const Board&, std::size_t, const std::string&, std::vector<RankRow>&) override { return false; }
  StoreStatus rowsAround(const std::string&, const Board&, std::size_t, std::vector<RankRow>&) override {
    return StoreStatus::Failed;
  }
  bool importPlayers(const Board&, const std::vector<ImportedPlayer>&) override { return false; }
  StoreStatus removePlayer(const std::string&) override { return StoreStatus::Failed; }
  StoreStatus removeScore(const std::string&, const Board&) override { return StoreStatus::Failed; }
  bool exportBoard(const Board&, const std::function<bool(const RankRow&, const std::string&)>&) override {
    return false;
  }
};

TEST(FrontReadiness, AServerWhoseStoreFailsIsUpButNotReady) {
  FailingStore store;
  ServerOptions options;
  options.port = 0;
  options.service.hashCost = HashCost::Minimal;
  options.log = [](const std::string&) {};
  RankingServer server(store, options);
  std::string error;
  ASSERT_TRUE(server.bind(error)) << error;
  std::thread serving([&] { server.run(); });
  server.waitUntilReady();
  EXPECT_EQ(get(server.port(), "/healthz").rfind("HTTP/1.1 200", 0), 0u);
  const std::string ready = get(server.port(), "/readyz");
  EXPECT_EQ(ready.rfind("HTTP/1.1 503", 0), 0u) << ready;
  EXPECT_EQ(post(server.port(), "127.0.0.1", kTopPath, "kvs=Pellora&mode=0"), 500);
  server.stop();
  serving.join();
}

// Lists and logins of a player verified already need no worker: they are answered on the event
// threads while the store's share of the workers waits for a write and more writes wait for
// it, each with its one log line.
TEST(FrontEventThreads, ListsAreAnsweredWhileEveryWorkerWaitsForTheStore) {
  testsupport::TempDir dir;
  std::string error;
  auto sqlite = SqliteRankingStore::open(dir.path() + "ranking.db", error, 2);
  ASSERT_TRUE(sqlite) << error;
  servertest::ForwardingStore store(*sqlite, true);
  const std::string password = generatePassword();
  std::string hash;
  ASSERT_TRUE(hashPassword(password, HashCost::Minimal, hash));
  ASSERT_TRUE(store.saveAccount({"device-1", "p", hash}));
  long best = 0;
  ASSERT_EQ(store.submitScore("device-1", Board{0, true}, 10, best, Proof::Unverified), StoreStatus::Ok);
  ServerOptions options;
  options.port = 0;
  // One request at a time in the store; four writes, so that three wait for a turn.
  constexpr int kRunning = 1;
  constexpr int kWriters = 4;
  options.threads = kRunning;
  options.hashSlots = 1;
  options.hashQueue = 0;
  options.hashRushQueue = 0;
  options.replaySlots = 1;
  options.replayQueue = 0;
  options.service.addend = servertest::kAddend;
  options.service.hashCost = HashCost::Minimal;
  options.service.perAddressRequests = {1e9, 1e9};
  std::mutex logMutex;
  std::vector<std::string> lines;
  options.log = [&](const std::string& line) {
    std::lock_guard<std::mutex> lock(logMutex);
    lines.push_back(line);
  };
  RankingServer server(store, options);
  ASSERT_TRUE(server.bind(error)) << error;
  std::thread serving([&] { server.run(); });
  server.waitUntilReady();
  const int port = server.port();
  const std::string me = "uuid=device-1&password=" + password;
  const std::string board = "kvs=Pellora&mode=0&reverse=1&";
  EXPECT_EQ(post(port, "127.0.0.1", kLoginPath, me), 200); // verified from now on

  store.holdSubmissions();
  std::atomic<int> written{0};
  std::vector<std::thread> writers;
  for (int i = 0; i < kWriters; ++i) {
    writers.emplace_back([&, i] {
      const long score = 20 + i;
      const std::string form = board + me + "&score=" + std::to_string(score) + "&point=" +
                               scoreSignature(score, "device-1", password, servertest::kAddend);
      if (post(port, "127.0.0.1", kScorePath, form) == 200) ++written;
    });
  }
  for (int i = 0; i < 5000 && store.heldSubmissions() < kRunning; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_EQ(store.heldSubmissions(), kRunning);
  std::string answer;
  EXPECT_EQ(post(port, "127.0.0.1", kTopPath, board + me, &answer), 200);
  EXPECT_NE(answer.find("<me>0</me>"), std::string::npos) << answer;
  EXPECT_EQ(post(port, "127.0.0.1", kAroundPath, board + me), 200);
  EXPECT_EQ(post(port, "127.0.0.1", kLoginPath, me), 200);
  EXPECT_EQ(post(port, "127.0.0.1", "/joyvane/nothing.php", ""), 404);
  EXPECT_EQ(written, 0);
  EXPECT_EQ(store.heldSubmissions(), kRunning); // the other writes still wait for their turn

  store.release();
  for (auto& w : writers) w.join();
  EXPECT_EQ(written, kWriters);
  server.stop();
  serving.join();
  setHashLimits(4, 16, 256);
  setReplayLimits(1, 8);
  std::lock_guard<std::mutex> lock(logMutex);
  EXPECT_EQ(lines.size(), 1u + 4u + kWriters);
}

// One worker in front of a store that answers later (as PostgreSQL's does), holding two
// players verified by the server: device-1 with `password` (a best of 10), and device-2 with
// `old`, whose account then takes the hash of `renewed`, as a registration on another server
// would. The stop goes on at once to what the store still holds (no drain).
class FrontLater : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    sqlite_ = SqliteRankingStore::open(dir_.path() + "ranking.db", error, 2);
    ASSERT_TRUE(sqlite_) << error;
    store_ = std::make_unique<servertest::ForwardingStore>(*sqlite_, false, true);
    std::string hash, oldHash, renewedHash;
    ASSERT_TRUE(hashPassword(password, HashCost::Minimal, hash));
    ASSERT_TRUE(hashPassword(old, HashCost::Minimal, oldHash));
    ASSERT_TRUE(hashPassword(renewed, HashCost::Minimal, renewedHash));
    ASSERT_TRUE(store_->saveAccount({"device-1", "first", hash}));
    ASSERT_TRUE(store_->saveAccount({"device-2", "second", oldHash}));
    long best = 0;
    ASSERT_EQ(store_->submitScore("device-1", board, 10, best, Proof::Unverified), StoreStatus::Ok);
    ServerOptions options;
    options.port = 0;
    options.threads = 1;
    options.drainSeconds = 0;
    options.service.addend = servertest::kAddend;
    options.service.hashCost = HashCost::Minimal;
    options.service.perAddressRequests = {1e9, 1e9};
    server_ = std::make_unique<RankingServer>(*store_, options);
    ASSERT_TRUE(server_->bind(error)) << error;
    serving_ = std::thread([this] { server_->run(); });
    server_->waitUntilReady();
    port = server_->port();
    EXPECT_EQ(post(port, "127.0.0.1", kLoginPath, me), 200); // both verified from now on
    EXPECT_EQ(post(port, "127.0.0.1", kLoginPath, "uuid=device-2&password=" + old), 200);
    ASSERT_TRUE(store_->saveAccount({"device-2", "second", renewedHash}));
  }
  void TearDown() override {
    if (serving_.joinable()) {
      server_->stop();
      serving_.join();
    }
  }
  // Waits until the store holds `n` asks and submissions.
  void untilHeld(int n) {
    for (int i = 0; i < 5000 && store_->heldAsks() < n; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(store_->heldAsks(), n);
  }
  // Stops the server while the store still holds what it holds, then lets the store go on
  // and `after` (the requests' threads' joins) run; the stop must have waited for them.
  void stopWhileHeld(const std::function<void()>& after) {
    std::thread stopping([this] { server_->stop(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    store_->release();
    after();
    stopping.join();
    serving_.join();
  }
  std::string submission(const std::string& uuid, const std::string& pass, long score) const {
    return "kvs=Pellora&mode=0&reverse=1&uuid=" + uuid + "&password=" + pass + "&score=" + std::to_string(score) +
           "&point=" + scoreSignature(score, uuid, pass, servertest::kAddend);
  }

  const Board board{0, true};
  const std::string password = generatePassword(), old = generatePassword(), renewed = generatePassword();
  const std::string me = "uuid=device-1&password=" + password;
  const std::string list = "kvs=Pellora&mode=0&reverse=1&";
  int port = 0;
  servertest::ForwardingStore& store() { return *store_; }

 private:
  testsupport::TempDir dir_;
  std::unique_ptr<SqliteRankingStore> sqlite_;
  std::unique_ptr<servertest::ForwardingStore> store_;
  std::unique_ptr<RankingServer> server_;
  std::thread serving_;
};

// Neighbourhoods the store answers later hold no worker: a player whose password was changed
// on another server goes on to the worker and is refused; while the store holds eight, a
// submission is answered by the one worker; and a stop waits until the store has answered
// what it holds.
TEST_F(FrontLater, NeighbourhoodsTheStoreAnswersLaterHoldNoWorkerAndAStopWaitsForThem) {
  EXPECT_EQ(post(port, "127.0.0.1", kAroundPath, list + "uuid=device-2&password=" + old), 401);

  store().holdAsks();
  constexpr int kAsks = 8;
  std::atomic<int> listed{0};
  std::vector<std::thread> askers;
  for (int i = 0; i < kAsks; ++i) {
    askers.emplace_back([&] {
      std::string answer;
      if (post(port, "127.0.0.1", kAroundPath, list + me, &answer) == 200 &&
          answer.find("first") != std::string::npos) {
        ++listed;
      }
    });
  }
  untilHeld(kAsks);
  EXPECT_EQ(post(port, "127.0.0.1", kScorePath, submission("device-1", password, 20)), 200);
  EXPECT_EQ(listed, 0);
  stopWhileHeld([&] {
    for (auto& asker : askers) asker.join();
  });
  EXPECT_EQ(listed, kAsks);
}

// Submissions the store writes later (PostgreSQL's, in one commit for those that arrive
// together) hold no worker for a verified player: while the store holds eight, a login is
// answered by the one worker; each is answered once written, with the best after it; a player
// whose password was changed on another server goes on to the worker, is refused and has
// nothing written; a bad signature still gets the worker's refusal; and a stop waits until the
// store has written what it holds.
TEST_F(FrontLater, SubmissionsTheStoreWritesLaterHoldNoWorkerAndAreAnsweredOnceWritten) {
  store().answerSubmissionsLater();
  EXPECT_EQ(post(port, "127.0.0.1", kScorePath, submission("device-2", old, 30)), 401);
  long rank = 0, best = 0;
  EXPECT_EQ(store().rankOf("device-2", board, rank, best), StoreStatus::NotFound);
  EXPECT_EQ(post(port, "127.0.0.1", kScorePath, submission("device-1", password, 5) + "0"), 403);

  store().holdAsks();
  constexpr int kSubmissions = 8;
  std::vector<std::string> answers(kSubmissions);
  std::vector<std::thread> submitters;
  for (int i = 0; i < kSubmissions; ++i) {
    submitters.emplace_back([&, i] {
      post(port, "127.0.0.1", kScorePath, submission("device-1", password, 11 + i), &answers[i]);
    });
  }
  untilHeld(kSubmissions);
  EXPECT_EQ(post(port, "127.0.0.1", kLoginPath, me), 200);
  ASSERT_EQ(store().rankOf("device-1", board, rank, best), StoreStatus::Ok);
  EXPECT_EQ(best, 10); // none written yet
  stopWhileHeld([&] {
    for (auto& s : submitters) s.join();
  });
  // Each answer is the best after its own write: its own score or a better one before it.
  for (int i = 0; i < kSubmissions; ++i) {
    const std::size_t at = answers[i].find("<best>");
    ASSERT_NE(at, std::string::npos) << answers[i];
    const long answered = std::atol(answers[i].c_str() + at + 6);
    EXPECT_GE(answered, 11 + i) << answers[i];
    EXPECT_LE(answered, 18) << answers[i];
  }
  EXPECT_NE(answers[kSubmissions - 1].find("<best>18</best>"), std::string::npos) << answers[kSubmissions - 1];
  ASSERT_EQ(store().rankOf("device-1", board, rank, best), StoreStatus::Ok);
  EXPECT_EQ(best, 18);
}

// A store whose top list is held shut until the test opens it, noting the board (its mode
// tells the test whose request it is) of every call in the order the calls came.
class GateStore : public FailingStore {
 public:
  bool topRows(const Board& board, std::size_t, const std::string&, std::vector<RankRow>&) override {
    std::unique_lock<std::mutex> lock(mutex_);
    modes_.push_back(board.mode);
    opened_.wait(lock, [&] { return open_; });
    return true;
  }
  void open() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      open_ = true;
    }
    opened_.notify_all();
  }
  std::vector<long> modes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return modes_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
  std::vector<long> modes_;
};

long metricValue(const std::string& metrics, const std::string& name) {
  const std::size_t at = metrics.find("\n" + name + " ");
  return at == std::string::npos ? -1 : std::atol(metrics.c_str() + at + name.size() + 2);
}

// The workers take requests in turns by client address: with one worker held by the store,
// three busy addresses (one of them with as many requests waiting as an address may hold) do
// not delay one request from a fresh address beyond one of theirs each; and an address's
// request beyond what it may hold waiting is answered 503 at once.
TEST(FrontFairness, OneRequestFromAFreshAddressWaitsForOneJobPerBusyAddress) {
  GateStore store;
  ServerOptions options;
  options.port = 0;
  options.threads = 1; // one job runs at a time: the order of the store's calls is the pool's
  options.metricsAddress = "127.0.0.1:0";
  options.service.perAddressRequests = {1e9, 1e9};
  options.log = [](const std::string&) {};
  RankingServer server(store, options);
  std::string error;
  ASSERT_TRUE(server.bind(error)) << error;
  std::thread serving([&] { server.run(); });
  server.waitUntilReady();
  auto queued = [&] { return metricValue(get(server.metricsPort(), "/metrics"), "pellora_request_queue_depth"); };
  std::vector<std::unique_ptr<Socket>> sockets;
  auto send = [&](const std::string& source, long mode) {
    sockets.push_back(std::make_unique<Socket>(source, server.port()));
    EXPECT_TRUE(sockets.back()->connected() &&
                sockets.back()->send(request(kTopPath, "kvs=Pellora&reverse=1&mode=" + std::to_string(mode))));
  };
  // 127.0.0.2: one request held in the store, 256 waiting (all it may hold); then 20 each
  // from two more addresses.
  send("127.0.0.2", 2);
  ASSERT_TRUE(eventually([&] { return store.modes().size() == 1; }));
  for (int i = 0; i < 256; ++i) send("127.0.0.2", 2);
  for (int i = 0; i < 20; ++i) send("127.0.0.3", 3);
  for (int i = 0; i < 20; ++i) send("127.0.0.4", 4);
  ASSERT_TRUE(eventually([&] { return queued() == 296; })) << queued();
  // One more from 127.0.0.2 is refused at once, while the store is still held.
  EXPECT_EQ(post(server.port(), "127.0.0.2", kTopPath, "kvs=Pellora&reverse=1&mode=2"), 503);
  send("127.0.0.9", 9);
  ASSERT_TRUE(eventually([&] { return queued() == 297; })) << queued();
  store.open();
  for (auto& s : sockets) EXPECT_EQ(s->status(), 200);
  const std::vector<long> modes = store.modes();
  ASSERT_EQ(modes.size(), 298u);
  const auto fresh = std::find(modes.begin(), modes.end(), 9L) - modes.begin();
  // The held one, then at most one of each busy address (in a single line it was 297th).
  EXPECT_LE(fresh, 1 + 3);
  server.stop();
  serving.join();
}

size_t keep(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

TEST_F(FrontTest, ServesHttpsWithTheGivenCertificate) {
  const std::string cert = dir_ / "cert.pem";
  const std::string key = dir_ / "key.pem";
  const std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=localhost "
                           "-addext subjectAltName=IP:127.0.0.1 -keyout " + key + " -out " + cert +
                           " >/dev/null 2>&1";
  ASSERT_EQ(std::system(make.c_str()), 0);
  start([&](ServerOptions& o) {
    o.tlsCertFile = cert;
    o.tlsKeyFile = key;
  });
  CURL* curl = curl_easy_init();
  ASSERT_TRUE(curl);
  std::string answer;
  const std::string url = "https://127.0.0.1:" + std::to_string(server_->port()) + kTopPath;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, "kvs=Pellora&mode=0&reverse=1");
  curl_easy_setopt(curl, CURLOPT_CAINFO, cert.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, keep);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 10L);
  ASSERT_EQ(curl_easy_perform(curl), CURLE_OK);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(curl);
  EXPECT_EQ(status, 200);
  EXPECT_NE(answer.find("<ranking mode=\"0\" reverse=\"1\">"), std::string::npos) << answer;
  // Plain HTTP on the same port gets no answer.
  EXPECT_EQ(top("127.0.0.1"), 0);

  std::string error;
  ServerOptions missing;
  missing.port = 0;
  missing.tlsCertFile = dir_ / "none.pem";
  missing.tlsKeyFile = key;
  RankingServer refused(*store_, missing);
  EXPECT_FALSE(refused.bind(error));
  EXPECT_NE(error.find("none.pem"), std::string::npos) << error;
}

} // namespace

namespace {

// 200 starts and stops, each under load from four clients at once (submissions on fresh
// connections, top lists on a kept-alive one): no stop aborts the process (libmicrohttpd's
// quiesce used to, now and then, under parallel test runs), each request is answered whole or
// not at all, and every submission answered 200 is in the store afterwards.
TEST(FrontStop, StopsCleanlyUnderParallelLoadEveryTime) {
  testsupport::TempDir dir;
  std::string error;
  auto store = SqliteRankingStore::open(dir.path() + "ranking.db", error, 4);
  ASSERT_TRUE(store) << error;
  constexpr int kPlayers = 3;
  std::vector<std::string> passwords;
  for (int i = 0; i < kPlayers; ++i) {
    passwords.push_back(generatePassword());
    std::string hash;
    ASSERT_TRUE(hashPassword(passwords.back(), HashCost::Minimal, hash));
    ASSERT_TRUE(store->saveAccount({"device-" + std::to_string(i), "p", hash}));
  }
  std::vector<long> answered(kPlayers, -1); // the best score answered 200, per player
  long next = 0;
  for (int round = 0; round < 200; ++round) {
    ServerOptions options;
    options.port = 0;
    options.threads = 2;
    options.drainSeconds = 5;
    options.service.addend = servertest::kAddend;
    options.service.hashCost = HashCost::Minimal;
    options.service.perAddressRequests = {1e9, 1e9};
    options.service.perAddress = {1e6, 1e6};
    options.service.perUser = {1e6, 1e6};
    options.log = [](const std::string&) {};
    RankingServer server(*store, options);
    ASSERT_TRUE(server.bind(error)) << error;
    std::thread serving([&] { server.run(); });
    server.waitUntilReady();
    const int port = server.port();
    std::atomic<bool> done{false};
    std::atomic<bool> stopping{false};
    // NOTE: once this server has closed its port another process's server may get it (other
    // tests run at the same time), so only connections opened before the stop are judged.
    std::atomic<int> answers{0};
    std::atomic<int> broken{0};
    std::string brokenAnswer;
    std::mutex bestMutex;
    std::vector<std::thread> clients;
    for (int i = 0; i < kPlayers; ++i) {
      clients.emplace_back([&, i] {
        const std::string uuid = "device-" + std::to_string(i);
        while (!done) {
          long score;
          {
            std::lock_guard<std::mutex> lock(bestMutex);
            score = ++next % 8000;
          }
          std::string answer;
          const bool judged = !stopping;
          const int status = post(port, "127.0.0.1", kScorePath,
                                  "kvs=Pellora&mode=0&reverse=1&uuid=" + uuid + "&password=" +
                                      passwords[i] + "&score=" + std::to_string(score) +
                                      "&point=" + scoreSignature(score, uuid, passwords[i], servertest::kAddend),
                                  &answer);
          if (status == 0) continue; // refused or closed before an answer: fine while stopping
          if (!judged) continue;
          ++answers;
          if (status == 200 && answer.find("</response>\n") != std::string::npos) {
            std::lock_guard<std::mutex> lock(bestMutex);
            answered[i] = std::max(answered[i], score);
          } else if (!(status == 503 && answer.find("stopping") != std::string::npos)) {
            ++broken;
            std::lock_guard<std::mutex> lock(bestMutex);
            brokenAnswer = answer;
          }
        }
      });
    }
    clients.emplace_back([&] {
      const std::string body = "kvs=Pellora&mode=0&reverse=1";
      while (!done) {
        if (stopping) break;
        Socket s("127.0.0.1", port);
        while (!done && s.connected() &&
               s.send("POST " + kTopPath + " HTTP/1.1\r\nHost: p\r\nContent-Length: " +
                      std::to_string(body.size()) + "\r\n\r\n" + body)) {
          const std::string answer = s.readAnswer();
          if (answer.empty()) break;
          ++answers;
          if (answer.rfind("HTTP/1.1 200", 0) != 0 && answer.rfind("HTTP/1.1 503", 0) != 0) {
            ++broken;
            std::lock_guard<std::mutex> lock(bestMutex);
            brokenAnswer = answer;
          }
        }
      }
    });
    while (answers < 4 * (1 + round % 3)) std::this_thread::yield();
    stopping = true;
    server.stop();
    serving.join();
    done = true;
    for (auto& c : clients) c.join();
    ASSERT_EQ(broken, 0) << "round " << round << ": " << brokenAnswer;
  }
  for (int i = 0; i < kPlayers; ++i) {
    long rank = 0, best = 0;
    ASSERT_EQ(store->rankOf("device-" + std::to_string(i), Board{0, true}, rank, best), StoreStatus::Ok);
    EXPECT_GE(best, answered[i]) << "device-" << i;
  }
}

} // namespace
