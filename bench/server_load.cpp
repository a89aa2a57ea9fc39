// Load for whole-server measurements (scripts/bench-cluster.sh runs it): populate a store,
// mixed load across several servers, identical answers across servers, slow clients and
// password guessers beside a good client, and acknowledged submissions checked after crashes.
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <random>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "server/Passwords.h"
#include "server/PostgresRankingStore.h"
#include "server/Signature.h"
#include "server/SqliteRankingStore.h"

namespace {

using Clock = std::chrono::steady_clock;
const char* const kPassword = "benchmark-password";

std::map<std::string, std::string> g_args;
std::string arg(const std::string& name, const std::string& fallback = "") {
  auto it = g_args.find(name);
  return it == g_args.end() ? fallback : it->second;
}
long number(const std::string& name, long fallback) {
  auto it = g_args.find(name);
  return it == g_args.end() ? fallback : std::atol(it->second.c_str());
}

// --host: the servers' address when they run in a network namespace of their own
// (scripts/bench-distance.sh); loopback otherwise.
const std::string& targetHost() {
  static const std::string host = arg("host", "127.0.0.1");
  return host;
}
bool remoteTarget() { return targetHost().rfind("127.", 0) != 0; }

std::vector<int> ports() {
  std::vector<int> out;
  std::stringstream list(arg("ports"));
  std::string item;
  while (std::getline(list, item, ',')) out.push_back(std::atoi(item.c_str()));
  return out;
}

// One keep-alive HTTP/1.1 connection from a chosen loopback address.
class Connection {
 public:
  Connection(int port, const std::string& source = "127.0.0.1") : port_(port), source_(source) {}
  ~Connection() { closeIt(); }
  // POSTs and returns the status (0: no answer); the body in `body`.
  int post(const std::string& path, const std::string& form, std::string* body = nullptr) {
    for (int attempt = 0; attempt < 2; ++attempt) {
      if (fd_ < 0 && !open()) return 0;
      const std::string request = "POST " + path + " HTTP/1.1\r\nHost: pellora\r\nContent-Type: "
                                  "application/x-www-form-urlencoded\r\nContent-Length: " +
                                  std::to_string(form.size()) + "\r\n\r\n" + form;
      if (::send(fd_, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
        closeIt();
        continue;
      }
      int status = readAnswer(body);
      if (status > 0) return status;
      closeIt();
    }
    return 0;
  }

 private:
  bool open() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in from{}, to{};
    from.sin_family = to.sin_family = AF_INET;
    inet_pton(AF_INET, source_.c_str(), &from.sin_addr);
    inet_pton(AF_INET, targetHost().c_str(), &to.sin_addr);
    to.sin_port = htons(static_cast<uint16_t>(port_));
    int yes = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    timeval wait{10, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    // Off loopback (--host) the load's namespace has one address of its own: no source bind.
    if ((!remoteTarget() && bind(fd_, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) ||
        connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
      closeIt();
      return false;
    }
    return true;
  }
  void closeIt() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    buffer_.clear();
  }
  int readAnswer(std::string* body) {
    char chunk[16384];
    std::size_t headerEnd;
    while ((headerEnd = buffer_.find("\r\n\r\n")) == std::string::npos) {
      ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
      if (n <= 0) return 0;
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
    const int status = std::atoi(buffer_.c_str() + 9);
    std::size_t length = 0;
    std::string head = buffer_.substr(0, headerEnd);
    for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::size_t at = head.find("content-length:");
    if (at != std::string::npos) length = std::strtoul(head.c_str() + at + 15, nullptr, 10);
    const bool closing = head.find("connection: close") != std::string::npos;
    while (buffer_.size() < headerEnd + 4 + length) {
      ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
      if (n <= 0) return 0;
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
    if (body) *body = buffer_.substr(headerEnd + 4, length);
    buffer_.erase(0, headerEnd + 4 + length);
    if (closing) closeIt();
    return status;
  }

  int port_;
  std::string source_;
  int fd_ = -1;
  std::string buffer_;
};

std::string who(std::size_t player) { return "device-" + std::to_string(player); }
// Each player's device has an address of its own, as on the internet: 127.a.b.c.
std::string addressOf(std::size_t player) {
  return "127." + std::to_string(1 + player / 254 / 254 % 254) + "." +
         std::to_string(1 + player / 254 % 254) + "." + std::to_string(1 + player % 254);
}
std::string mineForm(std::size_t player) {
  return "kvs=Pellora&uuid=" + who(player) + "&password=" + kPassword + "&mode=0&reverse=1";
}
std::string submitForm(std::size_t player, long score, long addend, int mode = 0) {
  return "kvs=Pellora&uuid=" + who(player) + "&password=" + kPassword + "&score=" +
         std::to_string(score) + "&mode=" + std::to_string(mode) + "&reverse=1&point=" +
         server::scoreSignature(score, who(player), kPassword, addend);
}

std::unique_ptr<server::RankingStore> openStore(const std::string& db) {
  std::string error;
  std::unique_ptr<server::RankingStore> store;
  if (server::PostgresRankingStore::isConnectionUri(db)) {
    store = server::PostgresRankingStore::open(db, error, 2);
  } else {
    store = server::SqliteRankingStore::open(db, error, 2);
  }
  if (!store) std::fprintf(stderr, "server_load: %s\n", error.c_str());
  return store;
}

struct Latencies {
  std::mutex mutex;
  std::map<std::string, std::vector<double>> byKind;
  std::map<std::string, long> failures;
  std::map<std::string, std::map<int, long>> refusals; // by status, where the caller tells it
  void add(const std::string& kind, double ms, bool ok) {
    std::lock_guard<std::mutex> lock(mutex);
    byKind[kind].push_back(ms);
    if (!ok) ++failures[kind];
  }
  void addStatus(const std::string& kind, double ms, int status) {
    add(kind, ms, status == 200);
    std::lock_guard<std::mutex> lock(mutex);
    if (status != 200) ++refusals[kind][status];
  }
  void print(double seconds) {
    long total = 0;
    for (auto& [kind, v] : byKind) {
      std::sort(v.begin(), v.end());
      auto at = [&](double q) { return v.empty() ? 0.0 : v[std::min(v.size() - 1, static_cast<std::size_t>(q * v.size()))]; };
      std::string statuses;
      for (const auto& [status, count] : refusals[kind]) {
        statuses += " " + (status ? std::to_string(status) : std::string("none")) + ":" + std::to_string(count);
      }
      std::printf("%-10s n=%zu per_s=%.0f p50_ms=%.2f p99_ms=%.2f max_ms=%.2f failed=%ld%s\n",
                  kind.c_str(), v.size(), v.size() / seconds, at(0.5), at(0.99), v.empty() ? 0.0 : v.back(),
                  failures[kind], statuses.c_str());
      total += static_cast<long>(v.size());
    }
    std::printf("all        n=%ld per_s=%.0f\n", total, total / seconds);
  }
};

// Random players ask for the top list, their neighbourhood, submit or log in, spread
// round-robin over the servers; one connection per request from the player's own address,
// as the game does.
int mixed() {
  const std::vector<int> servers = ports();
  const std::size_t players = static_cast<std::size_t>(number("players", 10000));
  // --first N: the players drawn are N .. N + players - 1 (the first 1000 of a populated
  // board have production-cost hashes; a load of verified players, as a game session is after
  // its login, starts past them).
  const std::size_t first = static_cast<std::size_t>(number("first", 0));
  const int threads = static_cast<int>(number("threads", 16));
  const double seconds = static_cast<double>(number("seconds", 10));
  const long addend = number("addend", 4177);
  // --keep-alive 1: each client thread keeps one connection per server (from an address of
  // its own), as a load generator such as redis-benchmark does; the game opens one per request.
  const bool keepAlive = number("keep-alive", 0) != 0;
  // --mix read: top and mine only; write: submit only; all (default): 3:3:3:1 with login;
  // top or mine: that kind alone (answers per core of one kind); improve: submissions that each
  // beat the player's best (on board mode 1, which the populated players start without: each
  // player's scores go up by one from a start spread over the board), so that every one is a
  // durable write and few enter the top list.
  const std::string mix = arg("mix", "all");
  if (mix != "all" && mix != "read" && mix != "write" && mix != "top" && mix != "mine" && mix != "improve") {
    std::fprintf(stderr, "server_load: --mix all|read|write|top|mine|improve\n");
    return 2;
  }
  std::vector<std::atomic<long>> improved(mix == "improve" ? players : 0);
  // --past N (improve): scores start N above each player's start, so that a run after another
  // on the same players (a warm-up) still beats every best.
  const long past = number("past", 0);
  Latencies lat;
  std::atomic<bool> stop{false};
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) {
    pool.emplace_back([&, t] {
      std::mt19937 random(1000 + t);
      std::size_t turn = static_cast<std::size_t>(t);
      std::vector<std::unique_ptr<Connection>> kept;
      for (int port : servers) kept.push_back(std::make_unique<Connection>(port, addressOf(static_cast<std::size_t>(t))));
      while (!stop) {
        const std::size_t player = first + random() % players;
        const std::size_t server = turn++ % servers.size();
        Connection fresh(servers[server], addressOf(player));
        Connection& c = keepAlive ? *kept[server] : fresh;
        int pick = static_cast<int>(random() % 10);
        if (mix == "read") pick %= 6;
        if (mix == "write" || mix == "improve") pick = 6;
        if (mix == "top") pick = 0;
        if (mix == "mine") pick = 3;
        std::string kind, path, form;
        if (pick < 3) {
          kind = "top", path = "/joyvane/kvs_top100_2_0.php", form = "kvs=Pellora&mode=0&reverse=1";
        } else if (pick < 6) {
          kind = "mine", path = "/joyvane/kvs_my_top100_2_0.php", form = mineForm(player);
        } else if (pick < 9 && mix == "improve") {
          const long start = static_cast<long>((player * 2654435761u) % 7000);
          const long score = std::min<long>(server::kMaxStoredScore, start + past + ++improved[player - first]);
          kind = "submit", path = "/joyvane/kvs_score_2_0.php", form = submitForm(player, score, addend, 1);
        } else if (pick < 9) {
          kind = "submit", path = "/joyvane/kvs_score_2_0.php",
          form = submitForm(player, static_cast<long>(random() % 8001), addend);
        } else {
          kind = "login", path = "/joyvane/login.php",
          form = "uuid=" + who(player) + "&password=" + kPassword;
        }
        const auto start = Clock::now();
        const int status = c.post(path, form);
        lat.addStatus(kind, std::chrono::duration<double, std::milli>(Clock::now() - start).count(), status);
      }
    });
  }
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  stop = true;
  for (auto& t : pool) t.join();
  lat.print(seconds);
  return 0;
}

// The same questions to every server must get the same answers, byte for byte.
int compare() {
  const std::vector<int> servers = ports();
  const std::size_t players = static_cast<std::size_t>(number("players", 10000));
  const int samples = static_cast<int>(number("samples", 200));
  std::mt19937 random(7);
  int differences = 0;
  for (int i = 0; i < samples; ++i) {
    const std::size_t player = random() % players;
    std::vector<std::unique_ptr<Connection>> connections;
    for (int port : servers) connections.push_back(std::make_unique<Connection>(port, addressOf(player)));
    for (auto [path, form] : {std::pair<std::string, std::string>{"/joyvane/kvs_top100_2_0.php", "kvs=Pellora&mode=0&reverse=1"},
                              {"/joyvane/kvs_my_top100_2_0.php", mineForm(player)}}) {
      std::string first;
      for (std::size_t s = 0; s < connections.size(); ++s) {
        std::string body;
        if (connections[s]->post(path, form, &body) != 200) {
          std::printf("compare: server %zu did not answer %s\n", s, path.c_str());
          return 1;
        }
        if (s == 0) first = body;
        else if (body != first) ++differences;
      }
    }
  }
  std::printf("compare: %d questions to %zu servers, %d different answers\n", samples * 2,
              servers.size(), differences);
  return differences == 0 ? 0 : 1;
}

int populate() {
  auto store = openStore(arg("db"));
  if (!store) return 1;
  const std::size_t players = static_cast<std::size_t>(number("players", 10000));
  // The first players' passwords are hashed at the production cost, so that guessing them
  // (server_load attack) costs the server what it would; the rest at the cheapest, for speed.
  const std::size_t production = static_cast<std::size_t>(number("production-hashes", 1000));
  std::string hash, productionHash;
  server::hashPassword(kPassword, server::HashCost::Minimal, hash);
  server::hashPassword(kPassword, server::HashCost::Interactive, productionHash);
  std::mt19937 random(42);
  std::normal_distribution<double> bell(4000, 1500);
  std::vector<server::ImportedPlayer> batch;
  for (std::size_t i = 0; i < players; ++i) {
    batch.push_back({who(i), "p" + std::to_string(i % 100000), i < production ? productionHash : hash,
                     std::clamp(static_cast<long>(bell(random)), 0L, 8000L)});
  }
  if (!store->importPlayers(server::Board{0, true}, batch)) return 1;
  std::printf("populate: %zu players\n", players);
  return 0;
}

// What an attacker does beside one good client and a crowd of real players' first logins:
// 1000 idle or trickling connections (a byte every --trickle seconds, opened again when the
// server closes them) and 256 guessers, each from an address of its own, half guessing the
// passwords of known accounts (hashed at the production cost by populate), half made-up
// uuids. --first-logins real players (default 40, from addresses of their own) log in for the
// first time after the server's start, which costs each a slow hash.
int attack() {
  const int port = ports().at(0);
  const std::size_t players = static_cast<std::size_t>(number("players", 10000));
  const std::size_t production = std::min<std::size_t>(players, static_cast<std::size_t>(number("production-hashes", 1000)));
  const int idle = static_cast<int>(number("idle", 1000));
  const int guessers = static_cast<int>(number("guessers", 256));
  const int knownGuessers = static_cast<int>(number("known-guessers", guessers / 2));
  const int firstLogins = static_cast<int>(number("first-logins", 40));
  const double seconds = static_cast<double>(number("seconds", 10));
  const long trickleSeconds = std::max(1L, number("trickle", 4));
  std::atomic<bool> stop{false};
  auto connectFrom = [&](const std::string& source) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in from{}, to{};
    from.sin_family = to.sin_family = AF_INET;
    inet_pton(AF_INET, source.c_str(), &from.sin_addr);
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    to.sin_port = htons(static_cast<uint16_t>(port));
    if (bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
      close(fd);
      return -1;
    }
    return fd;
  };
  auto heldSource = [](int i) { return "127.0.2." + std::to_string(1 + i / 50); };
  std::vector<int> held;
  for (int i = 0; i < idle; ++i) held.push_back(connectFrom(heldSource(i)));
  // Half of them trickle a header a byte at a time; the rest stay silent. Whatever the server
  // closes is opened again at once, as a persistent attacker would.
  std::atomic<long> reopened{0};
  std::thread trickle([&] {
    const std::string header = "POST /joyvane/login.php HTTP/1.1\r\nHost: pellora\r\nX-Pad: ";
    std::size_t at = 0;
    while (!stop) {
      for (std::size_t i = 0; i < held.size(); ++i) {
        char c;
        const bool closed = held[i] < 0 || recv(held[i], &c, 1, MSG_DONTWAIT) == 0 ||
                            (i % 2 == 0 && ::send(held[i], header.data() + (at % header.size()), 1, MSG_NOSIGNAL) < 0);
        if (closed) {
          if (held[i] >= 0) close(held[i]);
          held[i] = connectFrom(heldSource(static_cast<int>(i)));
          ++reopened;
        }
      }
      ++at;
      for (long t = 0; t < trickleSeconds * 10 && !stop; ++t) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  std::atomic<long> guesses{0}, shed{0}, limited{0}, unknownGuesses{0}, unknownOther{0};
  std::vector<std::thread> pool;
  for (int g = 0; g < guessers; ++g) {
    pool.emplace_back([&, g] {
      Connection c(port, "127.0.3." + std::to_string(g % 250 + 1) );
      std::mt19937 random(500 + g);
      const bool known = g < knownGuessers;
      while (!stop) {
        const std::string uuid = known ? who(random() % std::max<std::size_t>(production, 1))
                                       : "stranger-" + std::to_string(random()) + "-" + std::to_string(random());
        const int status = c.post("/joyvane/login.php", "uuid=" + uuid + "&password=guess" + std::to_string(random()));
        ++guesses;
        if (!known) {
          ++unknownGuesses;
          if (status != 401) ++unknownOther;
        }
        if (status == 503) ++shed;
        if (status == 429) ++limited;
      }
    });
  }
  // Real players' first logins after the start, spread over the first half of the run.
  std::atomic<long> firstServed{0}, firstShed{0}, firstLimited{0}, firstOther{0};
  std::vector<std::thread> realPlayers;
  for (int i = 0; i < firstLogins; ++i) {
    realPlayers.emplace_back([&, i] {
      std::this_thread::sleep_for(std::chrono::duration<double>(seconds / 2 * i / std::max(firstLogins, 1)));
      Connection c(port, "127.0.4." + std::to_string(i % 250 + 1));
      const int status = c.post("/joyvane/login.php",
                                "uuid=" + who(production / 2 + static_cast<std::size_t>(i)) + "&password=" + kPassword);
      if (status == 200) ++firstServed;
      else if (status == 503) ++firstShed;
      else if (status == 429) ++firstLimited;
      else ++firstOther;
    });
  }
  Latencies lat;
  std::atomic<int> goodTries{0};
  std::atomic<bool> goodIn{false};
  std::atomic<double> goodLoginMs{0};
  std::thread good([&] {
    Connection c(port, "127.0.0.1");
    std::mt19937 random(9);
    // The good client's login: it may wait in the queue or be told to come back.
    const auto began = Clock::now();
    for (int i = 0; i < 50 && !goodIn; ++i) {
      ++goodTries;
      goodIn = c.post("/joyvane/login.php", "uuid=" + who(1) + "&password=" + kPassword) == 200;
      if (!goodIn) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    goodLoginMs = std::chrono::duration<double, std::milli>(Clock::now() - began).count();
    while (!stop) {
      auto start = Clock::now();
      int status = c.post("/joyvane/kvs_top100_2_0.php", "kvs=Pellora&mode=0&reverse=1");
      lat.add("top", std::chrono::duration<double, std::milli>(Clock::now() - start).count(), status == 200);
      start = Clock::now();
      status = c.post("/joyvane/kvs_my_top100_2_0.php", mineForm(1));
      lat.add("mine", std::chrono::duration<double, std::milli>(Clock::now() - start).count(), status == 200);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    (void)random;
  });
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  stop = true;
  good.join();
  for (auto& t : pool) t.join();
  for (auto& t : realPlayers) t.join();
  trickle.join();
  std::size_t open = 0;
  for (int fd : held) {
    if (fd >= 0) {
      ++open;
      close(fd);
    }
  }
  std::printf("attack: %zu slow/idle connections (%ld opened again after the server closed them), %d guessers: "
              "%ld guesses (%ld of made-up uuids, %ld of them not answered 401 at once), %ld shed (503), %ld limited (429)\n",
              open, reopened.load(), guessers, guesses.load(), unknownGuesses.load(), unknownOther.load(), shed.load(),
              limited.load());
  std::printf("attack: %d real players' first logins: %ld served, %ld shed (503), %ld limited (429), %ld other\n",
              firstLogins, firstServed.load(), firstShed.load(), firstLimited.load(), firstOther.load());
  std::printf("attack: the good client's login: %s after %d tries, %.0f ms\n", goodIn ? "served" : "not served",
              goodTries.load(), goodLoginMs.load());
  lat.print(seconds);
  return 0;
}

// Submissions as fast as the servers take them; every answered one is appended to the log
// (uuid and the best the server confirmed) before the next is sent.
int submit() {
  const std::vector<int> servers = ports();
  const std::size_t players = static_cast<std::size_t>(number("players", 10000));
  const int threads = static_cast<int>(number("threads", 16));
  const long addend = number("addend", 4177);
  std::mutex logMutex;
  FILE* log = std::fopen(arg("log").c_str(), "a");
  if (!log) return 1;
  std::atomic<long> answered{0};
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) {
    pool.emplace_back([&, t] {
      std::mt19937 random(static_cast<unsigned>(std::time(nullptr)) * 31 + t);
      for (std::size_t turn = static_cast<std::size_t>(t);; ++turn) {
        const std::size_t player = random() % players;
        Connection c(servers[turn % servers.size()], addressOf(player));
        std::string body;
        if (c.post("/joyvane/kvs_score_2_0.php", submitForm(player, static_cast<long>(random() % 8001), addend), &body) != 200) {
          std::this_thread::sleep_for(std::chrono::milliseconds(20)); // the servers are down
          continue;
        }
        const std::size_t a = body.find("<best>"), b = body.find("</best>");
        if (a == std::string::npos || b == std::string::npos) continue;
        std::lock_guard<std::mutex> lock(logMutex);
        std::fprintf(log, "%s %s\n", who(player).c_str(), body.substr(a + 6, b - a - 6).c_str());
        std::fflush(log);
        ++answered;
      }
    });
  }
  for (auto& t : pool) t.join(); // runs until killed
  return 0;
}

int verify() {
  auto store = openStore(arg("db"));
  if (!store) return 1;
  std::ifstream in(arg("log"));
  std::map<std::string, long> acknowledged;
  std::string uuid;
  long best = 0;
  long lines = 0;
  while (in >> uuid >> best) {
    ++lines;
    acknowledged[uuid] = std::max(acknowledged[uuid], best);
  }
  long missing = 0;
  for (const auto& [player, score] : acknowledged) {
    long rank = 0, stored = -1;
    if (store->rankOf(player, server::Board{0, true}, rank, stored) != server::StoreStatus::Ok || stored < score) {
      ++missing;
      if (missing <= 5) std::printf("verify: %s acknowledged %ld, stored %ld\n", player.c_str(), score, stored);
    }
  }
  std::printf("verify: %ld answered submissions, %zu players, %ld missing\n", lines, acknowledged.size(), missing);
  return missing == 0 ? 0 : 1;
}

// One client, one request at a time, each on a fresh connection as the game makes it: the
// latency of one request kind at light load (--kind login|register|top|mine|submit, --requests
// N). Logins and submissions walk players in order from --first (default 0), so each login is
// that player's first since the server started; registrations make new uuids.
int sequence() {
  const int port = ports().at(0);
  const std::string kind = arg("kind");
  const long requests = number("requests", 200);
  const std::size_t first = static_cast<std::size_t>(number("first", 0));
  const long addend = number("addend", 4177);
  std::mt19937 random(static_cast<unsigned>(number("seed", 3)));
  Latencies lat;
  const auto began = Clock::now();
  for (long i = 0; i < requests; ++i) {
    const std::size_t player = first + static_cast<std::size_t>(i);
    std::string path, form;
    if (kind == "login") {
      path = "/joyvane/login.php", form = "uuid=" + who(player) + "&password=" + kPassword;
    } else if (kind == "register") {
      path = "/joyvane/register.php",
      form = "uuid=fresh-" + std::to_string(random()) + "-" + std::to_string(i) + "&name=n" + std::to_string(i);
    } else if (kind == "top") {
      path = "/joyvane/kvs_top100_2_0.php", form = "kvs=Pellora&mode=0&reverse=1";
    } else if (kind == "mine") {
      path = "/joyvane/kvs_my_top100_2_0.php", form = mineForm(player);
    } else if (kind == "submit") {
      path = "/joyvane/kvs_score_2_0.php", form = submitForm(player, static_cast<long>(random() % 8001), addend);
    } else {
      std::fprintf(stderr, "server_load: --kind login|register|top|mine|submit\n");
      return 2;
    }
    Connection c(port, addressOf(player));
    const auto start = Clock::now();
    const int status = c.post(path, form);
    lat.addStatus(kind, std::chrono::duration<double, std::milli>(Clock::now() - start).count(), status);
  }
  lat.print(std::chrono::duration<double>(Clock::now() - began).count());
  return 0;
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: server_load populate|mixed|compare|attack|submit|verify|sequence [--name value]...\n");
    return 2;
  }
  for (int i = 2; i + 1 < argc; i += 2) g_args[std::string(argv[i]).substr(2)] = argv[i + 1];
  const std::string mode = argv[1];
  int rc = 2;
  if (mode == "populate") rc = populate();
  else if (mode == "mixed") rc = mixed();
  else if (mode == "compare") rc = compare();
  else if (mode == "attack") rc = attack();
  else if (mode == "submit") rc = submit();
  else if (mode == "verify") rc = verify();
  else if (mode == "sequence") rc = sequence();
  std::fflush(stdout);
  return rc;
}
