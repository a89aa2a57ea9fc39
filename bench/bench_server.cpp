// Ranking server speed: rank, top list, neighbourhood and submissions at 10k and 1M players on
// SQLite and on PostgreSQL, the whole server over HTTP, and submissions with and without the
// replay of their round log.
//
// Scores are the totals play produces: any value 0-8000 (a bell around 4000), so at a million
// players every one of the 8001 possible scores occurs. PostgreSQL: PELLORA_BENCH_PG=URI uses
// that database (its tables are dropped and made anew); otherwise one is started through
// scripts/pg-test.sh, durable (fsync on) like the SQLite store. PELLORA_BENCH_PG=none skips it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>

#include <httplib.h>
#include <libpq-fe.h>

#include "replay/Replay.h"
#include "replay/RoundLog.h"
#include "server/Passwords.h"
#include "server/PostgresRankingStore.h"
#include "server/RankingServer.h"
#include "server/RankingService.h"
#include "server/RoundCheck.h"
#include "server/Signature.h"
#include "server/SqliteRankingStore.h"

namespace {

using namespace server;

const Board kBoard{0, true};
const char* const kPassword = "benchmark-password";
constexpr long kAddend = 4177;

// SQLite as a server runs it (ranks and neighbourhoods from its copies of the boards),
// PostgreSQL, and SQLite read from the file alone (a one-off command, or a server whose copies
// another process's write has put behind).
enum Kind { kSqlite = 0, kPostgres = 1, kSqliteFile = 2 };
const char* kindName(int kind) {
  return kind == kSqlite ? "sqlite" : kind == kPostgres ? "postgresql" : "sqlite-file";
}

std::string g_pgUri;     // the benchmarks' PostgreSQL, empty when there is none
std::string g_pgState;   // the state file of one started here
std::string g_tempDir;

void stopOwnPostgres() {
  if (!g_pgState.empty()) {
    std::system(("bash " PELLORA_SOURCE_ROOT "/scripts/pg-test.sh stop " + g_pgState).c_str());
    g_pgState.clear();
  }
}

bool setUpPostgres() {
  const char* given = std::getenv("PELLORA_BENCH_PG");
  if (given && std::string(given) == "none") return false;
  if (given && *given) {
    g_pgUri = given;
    return true;
  }
  g_pgState = g_tempDir + "/pg.uri";
  // Durable like the SQLite store: fsync and synchronous commits on.
  const std::string start = "PELLORA_PG_OPTIONS='-c shared_buffers=1GB -c max_wal_size=4GB' bash " PELLORA_SOURCE_ROOT
                            "/scripts/pg-test.sh start " + g_pgState + " >&2";
  if (std::system(start.c_str()) != 0) {
    g_pgState.clear();
    return false;
  }
  std::ifstream in(g_pgState);
  std::getline(in, g_pgUri);
  return !g_pgUri.empty();
}

// One schema per population, so that 10k and 1M do not share tables.
std::string pgSchemaUri(std::size_t players) {
  const std::string schema = "bench_" + std::to_string(players);
  PGconn* c = PQconnectdb(g_pgUri.c_str());
  PGresult* r = PQexec(c, ("SET client_min_messages = warning; DROP SCHEMA IF EXISTS " + schema +
                           " CASCADE; CREATE SCHEMA " + schema).c_str());
  const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
  if (!ok) std::fprintf(stderr, "bench: %s", PQerrorMessage(c));
  PQclear(r);
  PQfinish(c);
  return ok ? g_pgUri + "&options=-csearch_path%3D" + schema : std::string();
}

struct Population {
  std::unique_ptr<RankingStore> store;
  std::size_t players = 0;
  std::vector<long> best; // every player's best on kBoard, as the benchmarks changed it
};

void verifyRanks(Population& p) {
  std::vector<long> sorted = p.best;
  std::sort(sorted.begin(), sorted.end());
  auto expectedRank = [&](long score) {
    return 1 + static_cast<long>(sorted.end() - std::upper_bound(sorted.begin(), sorted.end(), score));
  };
  std::mt19937 random(99);
  for (int i = 0; i < 200; ++i) {
    const std::size_t player = random() % p.players;
    long rank = 0, best = 0;
    std::vector<RankRow> rows;
    bool ok = p.store->rankOf("device-" + std::to_string(player), kBoard, rank, best) == StoreStatus::Ok &&
              rank == expectedRank(p.best[player]) &&
              p.store->rowsAround("device-" + std::to_string(player), kBoard, 100, rows) == StoreStatus::Ok;
    for (const RankRow& row : rows) ok = ok && row.rank == expectedRank(row.score);
    if (!ok) {
      std::fprintf(stderr, "wrong rank at %zu players for device-%zu\n", p.players, player);
      std::abort();
    }
  }
}

Population& population(int kind, std::size_t players) {
  static std::map<std::pair<int, std::size_t>, std::unique_ptr<Population>> all;
  auto& slot = all[{kind, players}];
  if (slot) return *slot;
  slot = std::make_unique<Population>();
  Population& p = *slot;
  p.players = players;
  std::string error;
  if (kind != kPostgres) {
    p.store = SqliteRankingStore::open(g_tempDir + "/ranking-" + kindName(kind) + "-" +
                                       std::to_string(players) + ".db", error);
  } else {
    const std::string uri = pgSchemaUri(players);
    if (!uri.empty()) p.store = PostgresRankingStore::open(uri, error);
  }
  if (!p.store) {
    std::fprintf(stderr, "bench: %s\n", error.c_str());
    std::abort();
  }
  std::string hash;
  hashPassword(kPassword, HashCost::Minimal, hash); // one hash serves every player
  std::mt19937 random(42);
  std::normal_distribution<double> bell(4000, 1500);
  std::vector<ImportedPlayer> batch;
  batch.reserve(players);
  for (std::size_t i = 0; i < players; ++i) {
    long score = std::clamp(static_cast<long>(bell(random)), 0L, 8000L);
    batch.push_back({"device-" + std::to_string(i), "p" + std::to_string(i % 100000), hash, score});
    p.best.push_back(score);
  }
  if (!p.store->importPlayers(kBoard, batch)) std::abort();
  if (kind != kSqliteFile) {
    p.store->loadBoardsSoon();
    auto* sqlite = dynamic_cast<SqliteRankingStore*>(p.store.get());
    while (sqlite && !sqlite->copiesCurrent()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  verifyRanks(p);
  std::fprintf(stderr, "%s: %zu players imported, ranks checked\n", kindName(kind), players);
  return p;
}

std::string randomPlayer(std::mt19937& random, std::size_t players) {
  return "device-" + std::to_string(random() % players);
}

bool skipWithoutStore(benchmark::State& state, int kind) {
  if (kind == kPostgres && g_pgUri.empty()) {
    state.SkipWithError("no PostgreSQL");
    return true;
  }
  return false;
}

// A rank query: a prefix sum over the rank tree (at most 13 rows).
void BM_RankOf(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  if (skipWithoutStore(state, kind)) return;
  Population& p = population(kind, static_cast<std::size_t>(state.range(1)));
  std::mt19937 random(1);
  for (auto _ : state) {
    long rank = 0, best = 0;
    if (p.store->rankOf(randomPlayer(random, p.players), kBoard, rank, best) != StoreStatus::Ok) {
      state.SkipWithError("rank failed");
      break;
    }
    benchmark::DoNotOptimize(rank);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(kindName(kind));
}

// The worst rank: the lowest score, which sums the most buckets in a plain count.
void BM_RankOfWorst(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  if (skipWithoutStore(state, kind)) return;
  Population& p = population(kind, static_cast<std::size_t>(state.range(1)));
  const std::size_t worst = static_cast<std::size_t>(std::min_element(p.best.begin(), p.best.end()) - p.best.begin());
  const std::string uuid = "device-" + std::to_string(worst);
  for (auto _ : state) {
    long rank = 0, best = 0;
    p.store->rankOf(uuid, kBoard, rank, best);
    benchmark::DoNotOptimize(rank);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(kindName(kind));
}

void BM_TopList(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  if (skipWithoutStore(state, kind)) return;
  Population& p = population(kind, static_cast<std::size_t>(state.range(1)));
  std::vector<RankRow> rows;
  for (auto _ : state) {
    p.store->topRows(kBoard, 100, "device-7", rows);
    benchmark::DoNotOptimize(rows.data());
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(kindName(kind));
}

// "Mine": the player's neighbourhood of 100 rows.
void BM_Neighbourhood(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  if (skipWithoutStore(state, kind)) return;
  Population& p = population(kind, static_cast<std::size_t>(state.range(1)));
  std::mt19937 random(2);
  std::vector<RankRow> rows;
  for (auto _ : state) {
    p.store->rowsAround(randomPlayer(random, p.players), kBoard, 100, rows);
    benchmark::DoNotOptimize(rows.data());
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(kindName(kind));
}

// Submissions that raise the player's best on the world board, each a committed, synced
// transaction that moves the player's count and tree nodes. The best of every player is
// tracked here, so every submission is an improvement, also across repetitions.
void BM_SubmitImproving(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  if (skipWithoutStore(state, kind)) return;
  Population& p = population(kind, static_cast<std::size_t>(state.range(1)));
  static std::mt19937 random(3);
  std::size_t wrote = 0;
  for (auto _ : state) {
    std::size_t player = random() % p.players;
    while (p.best[player] >= 8000) player = random() % p.players;
    const long score = p.best[player] + 1 + static_cast<long>(random() % static_cast<unsigned>(8000 - p.best[player]));
    long best = 0;
    if (p.store->submitScore("device-" + std::to_string(player), kBoard, score, best) != StoreStatus::Ok ||
        best != score) {
      state.SkipWithError("an improving submission did not write");
      break;
    }
    p.best[player] = score;
    ++wrote;
  }
  state.SetItemsProcessed(static_cast<int64_t>(wrote));
  state.SetLabel(kindName(kind));
}

// Improving submissions from 16 threads at once, each its own players (thread t takes the
// players p with p % 16 == t): the group commit's case, where submissions arriving together
// share a transaction and its sync. Items are durable submissions.
void BM_SubmitImprovingConcurrent(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  if (skipWithoutStore(state, kind)) return;
  Population& p = population(kind, static_cast<std::size_t>(state.range(1)));
  std::mt19937 random(static_cast<unsigned>(100 + state.thread_index()));
  const std::size_t stride = static_cast<std::size_t>(state.threads());
  std::size_t wrote = 0;
  for (auto _ : state) {
    std::size_t player = (random() % (p.players / stride)) * stride + static_cast<std::size_t>(state.thread_index());
    for (int tries = 0; p.best[player] >= 8000 && tries < 100; ++tries) {
      player = (random() % (p.players / stride)) * stride + static_cast<std::size_t>(state.thread_index());
    }
    const long score = p.best[player] + 1 + static_cast<long>(random() % static_cast<unsigned>(8000 - p.best[player]));
    long best = 0;
    if (p.store->submitScore("device-" + std::to_string(player), kBoard, score, best) != StoreStatus::Ok ||
        best != score) {
      state.SkipWithError("an improving submission did not write");
      break;
    }
    p.best[player] = score;
    ++wrote;
  }
  state.SetItemsProcessed(static_cast<int64_t>(wrote));
  state.SetLabel(kindName(kind));
}

// Submissions below the stored best: read inside the write transaction, nothing written.
void BM_SubmitNotBetter(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  if (skipWithoutStore(state, kind)) return;
  Population& p = population(kind, static_cast<std::size_t>(state.range(1)));
  std::mt19937 random(4);
  for (auto _ : state) {
    long best = 0;
    p.store->submitScore(randomPlayer(random, p.players), kBoard, 0, best);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(kindName(kind));
}

void storeArgs(benchmark::internal::Benchmark* b) {
  for (int kind : {kSqlite, kPostgres, kSqliteFile}) {
    for (int players : {10000, 1000000}) b->Args({kind, players});
  }
  // Real time: on PostgreSQL the work happens in the database's processes, not this one.
  b->ArgNames({"store", "players"})->UseRealTime()->Unit(benchmark::kMicrosecond);
}
BENCHMARK(BM_RankOf)->Apply(storeArgs);
BENCHMARK(BM_RankOfWorst)->Apply(storeArgs);
BENCHMARK(BM_TopList)->Apply(storeArgs);
BENCHMARK(BM_Neighbourhood)->Apply(storeArgs);
BENCHMARK(BM_SubmitImproving)->Apply(storeArgs)->Iterations(2000);
BENCHMARK(BM_SubmitNotBetter)->Apply(storeArgs);
BENCHMARK(BM_SubmitImprovingConcurrent)->Args({0, 10000})->Args({1, 10000})->Threads(16)->Iterations(200)->UseRealTime();

// The whole server over HTTP on 127.0.0.1, one client per benchmark thread.
struct HttpRig {
  std::unique_ptr<RankingServer> server;
  std::thread thread;
};

RankingServer& httpServer(int kind, std::size_t players) {
  static std::map<std::pair<int, std::size_t>, std::unique_ptr<HttpRig>> rigs;
  auto& rig = rigs[{kind, players}];
  if (!rig) {
    rig = std::make_unique<HttpRig>();
    ServerOptions options;
    options.port = 0;
    options.service.addend = kAddend;
    options.service.hashCost = HashCost::Minimal;
    options.service.perAddressRequests = {1e9, 1e9}; // every benchmark client is 127.0.0.1
    options.service.perAddress = {1e9, 1e9};
    options.service.perUser = {1e9, 1e9};
    options.log = [](const std::string&) {};
    rig->server = std::make_unique<RankingServer>(*population(kind, players).store, options);
    std::string error;
    if (!rig->server->bind(error)) std::abort();
    RankingServer* s = rig->server.get();
    rig->thread = std::thread([s] { s->run(); });
    rig->thread.detach();
    s->waitUntilReady();
  }
  return *rig->server;
}

// The players whose neighbourhoods are asked for over HTTP: 10,000 spread over the board, each
// verified once before the timing (as the game logs in before it asks), so that what is
// measured is the neighbourhood, not a first verification's hash.
const std::vector<std::string>& verifiedPlayers(int kind, std::size_t players, int port) {
  static std::map<int, std::vector<std::string>> all;
  static std::mutex mutex;
  std::lock_guard<std::mutex> lock(mutex);
  std::vector<std::string>& uuids = all[kind];
  if (!uuids.empty()) return uuids;
  std::mt19937 random(20);
  httplib::Client client("127.0.0.1", port);
  client.set_keep_alive(true);
  client.set_tcp_nodelay(true);
  for (int i = 0; i < 10000; ++i) {
    uuids.push_back(randomPlayer(random, players));
    auto r = client.Post(kLoginPath,
                         "kvs=Pellora&uuid=" + uuids.back() + "&password=" + kPassword,
                         "application/x-www-form-urlencoded");
    if (!r || r->status != 200) std::abort();
  }
  return uuids;
}

void BM_HttpNeighbourhood(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  if (skipWithoutStore(state, kind)) return;
  const std::size_t players = static_cast<std::size_t>(state.range(1));
  RankingServer& s = httpServer(kind, players);
  const std::vector<std::string>& uuids = verifiedPlayers(kind, players, s.port());
  httplib::Client client("127.0.0.1", s.port());
  client.set_keep_alive(true);
  client.set_tcp_nodelay(true);
  std::mt19937 random(20 + state.thread_index());
  for (auto _ : state) {
    const std::string& uuid = uuids[random() % uuids.size()];
    auto r = client.Post("/joyvane/kvs_my_top100_2_0.php",
                         "kvs=Pellora&uuid=" + uuid + "&password=" + kPassword + "&mode=0&reverse=1",
                         "application/x-www-form-urlencoded");
    if (!r || r->status != 200) {
      state.SkipWithError("download failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(kindName(kind));
}
BENCHMARK(BM_HttpNeighbourhood)->Args({kSqlite, 1000000})->Args({kPostgres, 1000000})
    ->Threads(1)->Threads(8)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_HttpTop(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  if (skipWithoutStore(state, kind)) return;
  RankingServer& s = httpServer(kind, static_cast<std::size_t>(state.range(1)));
  httplib::Client client("127.0.0.1", s.port());
  client.set_keep_alive(true);
  client.set_tcp_nodelay(true);
  for (auto _ : state) {
    auto r = client.Post("/joyvane/kvs_top100_2_0.php", "kvs=Pellora&mode=0&reverse=1",
                         "application/x-www-form-urlencoded");
    if (!r || r->status != 200) {
      state.SkipWithError("download failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(kindName(kind));
}
BENCHMARK(BM_HttpTop)->Args({kSqlite, 1000000})->Args({kPostgres, 1000000})
    ->Threads(1)->Threads(8)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The reference of the HTTP rows above: a bare cpp-httplib server answering a POST with a
// fixed document of the size of our top list's answer (fetched once from the SQLite rig), so
// that the ratio shows what our front, service and store add to answering at all.
void BM_HttpBareReference(benchmark::State& state) {
  static std::string document;
  static int port = 0;
  static std::once_flag started;
  std::call_once(started, [] {
    RankingServer& ours = httpServer(kSqlite, 1000000);
    httplib::Client fetch("127.0.0.1", ours.port());
    auto r = fetch.Post("/joyvane/kvs_top100_2_0.php", "kvs=Pellora&mode=0&reverse=1",
                        "application/x-www-form-urlencoded");
    document = r ? r->body : std::string(8000, 'x');
    static httplib::Server bare;
    bare.Post("/joyvane/kvs_top100_2_0.php", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(document, "text/xml; charset=UTF-8");
    });
    bare.set_tcp_nodelay(true);
    port = bare.bind_to_any_port("127.0.0.1");
    std::thread([] { bare.listen_after_bind(); }).detach();
    while (!bare.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  httplib::Client client("127.0.0.1", port);
  client.set_keep_alive(true);
  client.set_tcp_nodelay(true);
  for (auto _ : state) {
    auto r = client.Post("/joyvane/kvs_top100_2_0.php", "kvs=Pellora&mode=0&reverse=1",
                         "application/x-www-form-urlencoded");
    if (!r || r->status != 200) {
      state.SkipWithError("download failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(std::to_string(document.size()) + " bytes");
}
BENCHMARK(BM_HttpBareReference)->Threads(1)->Threads(8)->UseRealTime()->Unit(benchmark::kMicrosecond);

// A typical round's log (recorded by pellora-sim: seed 21, slaps 0.3 s into each suck, 7952
// points), as the submission carries it.
const std::vector<std::uint8_t>& typicalLog() {
  static const std::vector<std::uint8_t> bytes = [] {
    std::ifstream in(PELLORA_PLAY_LOGS "/debug-seed21-reaction-0.3.log", std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }();
  return bytes;
}
constexpr long kTypicalTotal = 7952;

// The service alone (no HTTP) on a SQLite store: one account per benchmark thread, whose best
// is already the submitted score, so that the store only reads and the difference between the
// plain form and the form with its log is the replay.
struct SubmitRig {
  std::unique_ptr<SqliteRankingStore> store;
  std::unique_ptr<RankingService> service;
  std::vector<std::string> bodies[2]; // [with log][thread]
};

SubmitRig& submitRig() {
  static SubmitRig rig = [] {
    SubmitRig r;
    std::string error;
    r.store = SqliteRankingStore::open(g_tempDir + "/submit.db", error);
    if (!r.store) std::abort();
    ServiceOptions options;
    options.addend = kAddend;
    options.hashCost = HashCost::Minimal;
    options.perAddress = {1e9, 1e9};
    options.perUser = {1e9, 1e9};
    r.service = std::make_unique<RankingService>(*r.store, options);
    std::string hash;
    if (!hashPassword(kPassword, HashCost::Minimal, hash)) std::abort();
    const std::string log = roundlog::EncodeBase64Url(typicalLog());
    // Room for more waiting replays than there are benchmark threads: nothing is shed.
    setReplayLimits(1, 64);
    for (int t = 0; t < 64; ++t) {
      const std::string uuid = "submitter-" + std::to_string(t);
      if (!r.store->saveAccount({uuid, "n", hash})) std::abort();
      const std::string plain = "kvs=Pellora&uuid=" + uuid + "&password=" + kPassword + "&score=" +
                                std::to_string(kTypicalTotal) + "&mode=0&reverse=1&point=" +
                                scoreSignature(kTypicalTotal, uuid, kPassword, kAddend);
      r.bodies[0].push_back(plain);
      r.bodies[1].push_back(plain + "&" + kRoundLogField + "=" + log);
      // The first submission stores the best and pays the slow hash once.
      if (r.service->submitScore(r.bodies[1].back()).status != 200) std::abort();
    }
    return r;
  }();
  return rig;
}

// Submissions answered per second: with one thread, per core of CPU time; with several, in real
// time across them. NOTE: the replay runs one round at a time in a process (it borrows the
// game's process-wide state), so verified submissions do not scale with threads.
void BM_SubmitScore(benchmark::State& state) {
  const bool withLog = state.range(0) != 0;
  SubmitRig& rig = submitRig();
  const std::string& body = rig.bodies[withLog ? 1 : 0][static_cast<std::size_t>(state.thread_index()) % 64];
  for (auto _ : state) {
    if (rig.service->submitScore(body).status != 200) {
      state.SkipWithError("submission refused");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(withLog ? "verified" : "plain");
}
BENCHMARK(BM_SubmitScore)->ArgName("log")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SubmitScore)->ArgName("log")->Arg(0)->Arg(1)->Threads(2)->Threads(4)->Threads(8)
    ->UseRealTime()->Unit(benchmark::kMicrosecond);

// The replay alone: CPU per round against the 2 ms budget, and what several threads get.
void BM_ReplayRound(benchmark::State& state) {
  const std::vector<std::uint8_t>& bytes = typicalLog();
  for (auto _ : state) {
    const roundlog::ReplayResult r = roundlog::VerifyRoundLog(bytes);
    if (!r.ok || r.total != kTypicalTotal) {
      state.SkipWithError("the log does not replay");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReplayRound)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReplayRound)->Threads(2)->Threads(4)->Threads(8)->UseRealTime()->Unit(benchmark::kMicrosecond);

// What one first login of a player costs with the production hash setting.
void BM_PasswordVerifyInteractive(benchmark::State& state) {
  std::string hash;
  hashPassword(kPassword, HashCost::Interactive, hash);
  for (auto _ : state) benchmark::DoNotOptimize(verifyPassword(hash, kPassword));
}
BENCHMARK(BM_PasswordVerifyInteractive)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::string pattern = (std::filesystem::temp_directory_path() / "pellora-bench-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return 1;
  g_tempDir = pattern;
  if (!setUpPostgres()) std::fprintf(stderr, "bench: no PostgreSQL; its benchmarks are skipped\n");
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // NOTE: std::_Exit below skips the flush of stdout, which then loses every figure when the
  // output is a pipe or a file.
  std::fflush(stdout);
  std::fflush(stderr);
  stopOwnPostgres();
  std::error_code ignored;
  std::filesystem::remove_all(g_tempDir, ignored);
  std::_Exit(0); // the HTTP rigs' threads are detached and still serving
}
