// Ranking server speed: submissions and rank queries at 1e3..1e6 players, store and HTTP.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include <httplib.h>
#include <sqlite3.h>

#include "server/Passwords.h"
#include "server/RankingServer.h"
#include "server/Signature.h"
#include "server/SqliteRankingStore.h"

namespace {

using namespace server;

const Board kBoard{0, true};
const char* const kPassword = "benchmark-password";
constexpr long kAddend = 4177;

// One database per player count, built once per process by a bulk import in one transaction.
// Scores follow a rough bell around 4000 in steps of 10, so ties are as common as in play.
struct Population {
  std::string dir;
  std::string path;
  std::unique_ptr<SqliteRankingStore> store;
  std::size_t players = 0;
};

// Checks sampled ranks against ones counted here from the imported scores, so that the figures
// below are for right answers at every size.
void verifyRanks(Population& p, const std::vector<ImportedPlayer>& batch) {
  std::vector<long> sorted;
  for (const ImportedPlayer& player : batch) sorted.push_back(player.score);
  std::sort(sorted.begin(), sorted.end());
  auto expectedRank = [&](long score) {
    return 1 + static_cast<long>(sorted.end() - std::upper_bound(sorted.begin(), sorted.end(), score));
  };
  std::mt19937 random(99);
  for (int i = 0; i < 200; ++i) {
    const ImportedPlayer& player = batch[random() % batch.size()];
    long rank = 0, best = 0;
    std::vector<RankRow> rows;
    bool ok = p.store->rankOf(player.uuid, kBoard, rank, best) == StoreStatus::Ok &&
              rank == expectedRank(player.score) &&
              p.store->rowsAround(player.uuid, kBoard, 100, rows) == StoreStatus::Ok;
    for (const RankRow& row : rows) ok = ok && row.rank == expectedRank(row.score);
    if (!ok) {
      std::fprintf(stderr, "wrong rank at %zu players for %s\n", p.players, player.uuid.c_str());
      std::abort();
    }
  }
  std::fprintf(stderr, "ranks checked at %zu players\n", p.players);
}

Population& population(std::size_t players) {
  static std::map<std::size_t, std::unique_ptr<Population>> all;
  auto& slot = all[players];
  if (slot) return *slot;
  slot = std::make_unique<Population>();
  Population& p = *slot;
  p.players = players;
  std::string pattern = (std::filesystem::temp_directory_path() / "pellora-bench-XXXXXX").string();
  p.dir = mkdtemp(pattern.data());
  p.path = p.dir + "/ranking.db";
  std::string error;
  p.store = SqliteRankingStore::open(p.path, error, 8);
  if (!p.store) std::abort();
  std::string hash;
  hashPassword(kPassword, HashCost::Minimal, hash); // one hash serves every player
  std::mt19937 random(42);
  std::normal_distribution<double> bell(4000, 1500);
  std::vector<ImportedPlayer> batch;
  batch.reserve(players);
  for (std::size_t i = 0; i < players; ++i) {
    long score = std::clamp(static_cast<long>(bell(random)) / 10 * 10, 0L, 8000L);
    batch.push_back({"device-" + std::to_string(i), "p" + std::to_string(i % 100000), hash, score});
  }
  if (!p.store->importPlayers(kBoard, batch)) std::abort();
  verifyRanks(p, batch);
  return p;
}

void cleanUp() {
  std::error_code ignored;
  for (auto& entry : std::filesystem::directory_iterator(std::filesystem::temp_directory_path())) {
    if (entry.path().filename().string().rfind("pellora-bench-", 0) == 0) {
      std::filesystem::remove_all(entry.path(), ignored);
    }
  }
}

std::string randomPlayer(std::mt19937& random, std::size_t players) {
  return "device-" + std::to_string(random() % players);
}

// A rank query as the server answers it: 1 + the sum of the counts of better scores.
void BM_RankOf(benchmark::State& state) {
  Population& p = population(static_cast<std::size_t>(state.range(0)));
  std::mt19937 random(1);
  for (auto _ : state) {
    long rank = 0, best = 0;
    p.store->rankOf(randomPlayer(random, p.players), kBoard, rank, best);
    benchmark::DoNotOptimize(rank);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RankOf)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

// The plain alternative, COUNT(*) over the score index, for the worst case (the last player).
void BM_RankByIndexCountWorstCase(benchmark::State& state) {
  Population& p = population(static_cast<std::size_t>(state.range(0)));
  sqlite3* db = nullptr;
  sqlite3_open_v2(p.path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM scores WHERE mode = 0 AND high = 1 AND ord < ?1",
                     -1, &stmt, nullptr);
  for (auto _ : state) {
    sqlite3_bind_int64(stmt, 1, 0); // score 0: every other player is better
    sqlite3_step(stmt);
    benchmark::DoNotOptimize(sqlite3_column_int64(stmt, 0));
    sqlite3_reset(stmt);
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RankByIndexCountWorstCase)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

void BM_NeighbourhoodList(benchmark::State& state) {
  Population& p = population(static_cast<std::size_t>(state.range(0)));
  std::mt19937 random(2);
  std::vector<RankRow> rows;
  for (auto _ : state) {
    p.store->rowsAround(randomPlayer(random, p.players), kBoard, 100, rows);
    benchmark::DoNotOptimize(rows.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NeighbourhoodList)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

void BM_TopList(benchmark::State& state) {
  Population& p = population(static_cast<std::size_t>(state.range(0)));
  std::vector<RankRow> rows;
  for (auto _ : state) {
    p.store->topRows(kBoard, 100, "device-7", rows);
    benchmark::DoNotOptimize(rows.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TopList)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

// Submissions that raise the player's best: each is a committed, fsynced transaction.
void BM_SubmitImproving(benchmark::State& state) {
  Population& p = population(static_cast<std::size_t>(state.range(0)));
  std::mt19937 random(3);
  long score = 0;
  for (auto _ : state) {
    long best = 0;
    // Low-first board of mode 1: every new score is smaller, so every submission writes.
    p.store->submitScore(randomPlayer(random, p.players), Board{1, false}, 8000 - (score++ % 8000), best);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SubmitImproving)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

// Submissions below the stored best: read inside the write transaction, nothing written.
void BM_SubmitNotBetter(benchmark::State& state) {
  Population& p = population(static_cast<std::size_t>(state.range(0)));
  std::mt19937 random(4);
  for (auto _ : state) {
    long best = 0;
    p.store->submitScore(randomPlayer(random, p.players), kBoard, 0, best);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SubmitNotBetter)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

// The whole server over HTTP on 127.0.0.1, one client per benchmark thread.
struct HttpRig {
  std::unique_ptr<RankingServer> server;
  std::thread thread;
};

RankingServer& httpServer(std::size_t players) {
  static std::map<std::size_t, std::unique_ptr<HttpRig>> rigs;
  auto& rig = rigs[players];
  if (!rig) {
    rig = std::make_unique<HttpRig>();
    ServerOptions options;
    options.port = 0;
    options.service.addend = kAddend;
    options.service.hashCost = HashCost::Minimal;
    options.log = [](const std::string&) {};
    rig->server = std::make_unique<RankingServer>(*population(players).store, options);
    std::string error;
    if (!rig->server->bind(error)) std::abort();
    RankingServer* s = rig->server.get();
    rig->thread = std::thread([s] { s->run(); });
    rig->thread.detach();
    s->waitUntilReady();
  }
  return *rig->server;
}

void BM_HttpSubmit(benchmark::State& state) {
  const std::size_t players = static_cast<std::size_t>(state.range(0));
  RankingServer& s = httpServer(players);
  httplib::Client client("127.0.0.1", s.port());
  client.set_keep_alive(true);
  client.set_tcp_nodelay(true);
  std::mt19937 random(10 + state.thread_index());
  for (auto _ : state) {
    std::string uuid = randomPlayer(random, players);
    long score = static_cast<long>(random() % 8001);
    auto r = client.Post("/joyvane/kvs_score_2_0.php",
                         "kvs=Pellora&uuid=" + uuid + "&password=" + kPassword + "&score=" +
                             std::to_string(score) + "&mode=0&point=" +
                             scoreSignature(score, uuid, kPassword, kAddend) + "&reverse=1",
                         "application/x-www-form-urlencoded");
    if (!r || r->status != 200) state.SkipWithError("submission failed");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HttpSubmit)->Arg(10000)->Arg(1000000)->Threads(1)->Threads(8)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_HttpNeighbourhood(benchmark::State& state) {
  const std::size_t players = static_cast<std::size_t>(state.range(0));
  RankingServer& s = httpServer(players);
  httplib::Client client("127.0.0.1", s.port());
  client.set_keep_alive(true);
  client.set_tcp_nodelay(true);
  std::mt19937 random(20 + state.thread_index());
  for (auto _ : state) {
    std::string uuid = randomPlayer(random, players);
    auto r = client.Post("/joyvane/kvs_my_top100_2_0.php",
                         "kvs=Pellora&uuid=" + uuid + "&password=" + kPassword + "&mode=0&reverse=1",
                         "application/x-www-form-urlencoded");
    if (!r || r->status != 200) state.SkipWithError("download failed");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HttpNeighbourhood)->Arg(10000)->Arg(1000000)->Threads(1)->Threads(8)->UseRealTime()->Unit(benchmark::kMicrosecond);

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
  cleanUp();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  cleanUp();
  std::_Exit(0); // the HTTP rigs' threads are detached and still serving
}
