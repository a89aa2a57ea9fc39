// The ranking store for many servers: one PostgreSQL database shared by every process.
#include "server/PostgresRankingStore.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <thread>
#include <utility>

#include <libpq-fe.h>

#include "server/ScoreTree.h"

namespace server {
namespace {

constexpr int kSchemaVersion = 1;
// Serialises the creation and upgrade of the tables between servers starting together.
constexpr const char* kSchemaLockKey = "726300115";
constexpr int kAttempts = 5; // for transactions that lost a deadlock or a serialisation race

const char* const kSchema = R"sql(
CREATE TABLE IF NOT EXISTS pellora_meta(
  k text PRIMARY KEY,
  v bigint NOT NULL);
CREATE TABLE IF NOT EXISTS players(
  id bigserial PRIMARY KEY,
  uuid text NOT NULL UNIQUE,
  name text NOT NULL,
  pwhash text NOT NULL,
  created bigint NOT NULL,
  updated bigint NOT NULL);
CREATE TABLE IF NOT EXISTS scores(
  player bigint NOT NULL REFERENCES players(id),
  mode integer NOT NULL,
  high smallint NOT NULL,
  ord bigint NOT NULL,
  seq bigint NOT NULL,
  PRIMARY KEY(player, mode, high));
CREATE INDEX IF NOT EXISTS scores_order ON scores(mode, high, ord, seq);
CREATE TABLE IF NOT EXISTS score_counts(
  mode integer NOT NULL,
  high smallint NOT NULL,
  ord bigint NOT NULL,
  n bigint NOT NULL,
  PRIMARY KEY(mode, high, ord));
CREATE TABLE IF NOT EXISTS score_tree(
  mode integer NOT NULL,
  high smallint NOT NULL,
  node integer NOT NULL,
  n bigint NOT NULL,
  PRIMARY KEY(mode, high, node));
CREATE SEQUENCE IF NOT EXISTS score_seq;
)sql";

enum Stmt {
  kBegin, kBeginRead, kCommit, kRollback, kLockSchema, kLayout, kSetLayout,
  kFindAccount, kUpsertAccount, kPlayerId, kLockPlayer, kGetScore, kUpsertScore,
  kCountsAdd, kTreeAdd, kTreeSum, kCountsBetween, kTop, kBefore, kAfter,
  kImportPlayers, kImportScores, kPlayerScores, kDeleteScore, kDeletePlayer, kRank, kTopMarked,
  kPlayerScore, kExportRows, kStatementCount
};

const char* const kRows = "SELECT s.ord, s.player, p.name FROM scores s JOIN players p ON p.id = s.player ";

struct StatementText {
  const char* name;
  std::string sql;
};

const std::vector<StatementText>& statements() {
  static const std::vector<StatementText> all = {
      {"begin", "BEGIN"},
      {"begin_read", "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"},
      {"commit", "COMMIT"},
      {"rollback", "ROLLBACK"},
      {"lock_schema", std::string("SELECT pg_advisory_xact_lock(") + kSchemaLockKey + ")"},
      {"layout", "SELECT v FROM pellora_meta WHERE k = 'layout'"},
      {"set_layout",
       "INSERT INTO pellora_meta(k, v) VALUES('layout', $1) ON CONFLICT(k) DO UPDATE SET v = excluded.v"},
      {"find_account", "SELECT name, pwhash FROM players WHERE uuid = $1"},
      {"upsert_account",
       "INSERT INTO players(uuid, name, pwhash, created, updated) VALUES($1, $2, $3, $4, $4) "
       "ON CONFLICT(uuid) DO UPDATE SET name = excluded.name, pwhash = excluded.pwhash, "
       "updated = excluded.updated"},
      {"player_id", "SELECT id FROM players WHERE uuid = $1"},
      {"lock_player", "SELECT id FROM players WHERE uuid = $1 FOR UPDATE"},
      {"get_score", "SELECT ord, seq FROM scores WHERE mode = $1 AND high = $2 AND player = $3"},
      {"upsert_score",
       "INSERT INTO scores(mode, high, player, ord, seq) VALUES($1, $2, $3, $4, nextval('score_seq')) "
       "ON CONFLICT(player, mode, high) DO UPDATE SET ord = excluded.ord, seq = excluded.seq"},
      {"counts_add",
       "INSERT INTO score_counts(mode, high, ord, n) SELECT $1, $2, t.k, t.d "
       "FROM unnest($3::bigint[], $4::bigint[]) AS t(k, d) ORDER BY t.k "
       "ON CONFLICT(mode, high, ord) DO UPDATE SET n = score_counts.n + excluded.n"},
      {"tree_add",
       "INSERT INTO score_tree(mode, high, node, n) SELECT $1, $2, t.k, t.d "
       "FROM unnest($3::integer[], $4::bigint[]) AS t(k, d) ORDER BY t.k "
       "ON CONFLICT(mode, high, node) DO UPDATE SET n = score_tree.n + excluded.n"},
      {"tree_sum",
       "SELECT COALESCE(SUM(n), 0) FROM score_tree WHERE mode = $1 AND high = $2 "
       "AND node = ANY($3::integer[])"},
      {"counts_between",
       "SELECT ord, n FROM score_counts WHERE mode = $1 AND high = $2 AND ord >= $3 AND ord < $4 "
       "ORDER BY ord"},
      {"top", std::string(kRows) + "WHERE s.mode = $1 AND s.high = $2 ORDER BY s.ord, s.seq LIMIT $3"},
      {"before", std::string(kRows) + "WHERE s.mode = $1 AND s.high = $2 AND (s.ord, s.seq) < ($3, $4) "
                                      "ORDER BY s.ord DESC, s.seq DESC LIMIT $5"},
      {"after", std::string(kRows) + "WHERE s.mode = $1 AND s.high = $2 AND (s.ord, s.seq) > ($3, $4) "
                                     "ORDER BY s.ord, s.seq LIMIT $5"},
      {"import_players",
       "INSERT INTO players(uuid, name, pwhash, created, updated) SELECT t.u, t.n, t.h, $4, $4 "
       "FROM unnest($1::text[], $2::text[], $3::text[]) AS t(u, n, h)"},
      {"import_scores",
       "INSERT INTO scores(mode, high, player, ord, seq) "
       "SELECT $1, $2, p.id, t.k, nextval('score_seq') FROM unnest($3::text[], $4::bigint[]) "
       "WITH ORDINALITY AS t(u, k, i) JOIN players p ON p.uuid = t.u ORDER BY t.i"},
      {"player_scores", "SELECT mode, high, ord FROM scores WHERE player = $1 ORDER BY mode, high"},
      {"delete_score", "DELETE FROM scores WHERE mode = $1 AND high = $2 AND player = $3"},
      {"delete_player", "DELETE FROM players WHERE id = $1"},
      // The whole rank in one statement (one snapshot, one round trip): the player's key, and
      // the sum of the tree nodes of the buckets before it, walked as prefixNodes() does.
      {"rank",
       "WITH RECURSIVE me AS (SELECT s.ord FROM players p JOIN scores s ON s.player = p.id "
       "AND s.mode = $2 AND s.high = $3 WHERE p.uuid = $1), "
       "nodes(i) AS (SELECT ord + CASE WHEN $3 = 1 THEN " + std::to_string(kMaxStoredScore) +
       " ELSE 0 END FROM me UNION ALL SELECT i - (i & -i) FROM nodes WHERE i > 0) "
       "SELECT me.ord, (SELECT COALESCE(SUM(t.n), 0) FROM score_tree t WHERE t.mode = $2 AND "
       "t.high = $3 AND t.node IN (SELECT i FROM nodes WHERE i > 0)) FROM me"},
      {"top_marked",
       "SELECT s.ord, s.player = (SELECT id FROM players WHERE uuid = $4), p.name FROM scores s "
       "JOIN players p ON p.id = s.player WHERE s.mode = $1 AND s.high = $2 "
       "ORDER BY s.ord, s.seq LIMIT $3"},
      {"player_score",
       "SELECT p.id, p.name, s.ord, s.seq FROM players p LEFT JOIN scores s ON s.player = p.id "
       "AND s.mode = $2 AND s.high = $3 WHERE p.uuid = $1"},
      {"export_rows",
       "SELECT s.ord, p.uuid, p.name FROM scores s JOIN players p ON p.id = s.player "
       "WHERE s.mode = $1 AND s.high = $2 ORDER BY s.ord, s.seq"},
  };
  // NOTE: the list is indexed by Stmt; a statement out of place would run another's SQL.
  if (all.size() != kStatementCount) std::abort();
  return all;
}

std::string oneLine(const char* text) {
  std::string line = text ? text : "";
  while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.pop_back();
  std::replace(line.begin(), line.end(), '\n', ' ');
  return line;
}

std::int64_t toInteger(const char* text) { return std::strtoll(text, nullptr, 10); }

// A PostgreSQL array literal of numbers or of quoted texts.
template <class T>
std::string arrayOf(const std::vector<T>& values) {
  std::string out = "{";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i) out += ',';
    out += std::to_string(values[i]);
  }
  return out + "}";
}
std::string textArrayOf(const std::vector<std::string>& values) {
  std::string out = "{";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i) out += ',';
    out += '"';
    for (char c : values[i]) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    out += '"';
  }
  return out + "}";
}

class Result {
 public:
  explicit Result(PGresult* r) : r_(r) {}
  Result(Result&& other) noexcept : r_(other.r_) { other.r_ = nullptr; }
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;
  Result& operator=(Result&& other) noexcept {
    std::swap(r_, other.r_);
    return *this;
  }
  ~Result() { PQclear(r_); }
  bool ok() const {
    ExecStatusType s = PQresultStatus(r_);
    return r_ && (s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK);
  }
  int rows() const { return PQntuples(r_); }
  std::int64_t integer(int row, int column) const { return toInteger(PQgetvalue(r_, row, column)); }
  std::string text(int row, int column) const {
    return std::string(PQgetvalue(r_, row, column),
                       static_cast<std::size_t>(PQgetlength(r_, row, column)));
  }
  const PGresult* get() const { return r_; }
  std::string state() const {
    const char* s = r_ ? PQresultErrorField(r_, PG_DIAG_SQLSTATE) : nullptr;
    return s ? s : "";
  }

 private:
  PGresult* r_;
};

} // namespace

struct PostgresRankingStore::Connection {
  PGconn* conn = nullptr;
  std::string lastState; // SQLSTATE of the last failed statement

  ~Connection() { PQfinish(conn); }

  bool prepareAll(std::string& error) {
    const auto& all = statements();
    for (std::size_t i = 0; i < all.size(); ++i) {
      Result r(PQprepare(conn, all[i].name, all[i].sql.c_str(), 0, nullptr));
      if (!r.ok()) {
        error = std::string("cannot prepare ") + all[i].name + ": " + oneLine(PQerrorMessage(conn));
        return false;
      }
    }
    return true;
  }

  bool connect(const std::string& conninfo, std::string& error) {
    conn = PQconnectdb(conninfo.c_str());
    if (PQstatus(conn) != CONNECTION_OK) {
      error = "cannot connect to the database: " + oneLine(PQerrorMessage(conn));
      return false;
    }
    return true;
  }

  // Re-opens a connection that broke (the database restarted or the network failed).
  bool healthy() {
    if (PQstatus(conn) == CONNECTION_OK) {
      if (PQtransactionStatus(conn) == PQTRANS_IDLE) return true;
      Result r(PQexec(conn, "ROLLBACK")); // a transaction left open by a failure
      if (PQtransactionStatus(conn) == PQTRANS_IDLE) return true;
    }
    return reconnect();
  }

  bool reconnect() {
    PQreset(conn);
    std::string error;
    if (PQstatus(conn) != CONNECTION_OK || !prepareAll(error)) {
      if (error.empty()) error = oneLine(PQerrorMessage(conn));
      std::fprintf(stderr, "ranking store: reconnect: %s\n", error.c_str());
      return false;
    }
    return true;
  }

  // Runs a prepared statement. One that starts outside a transaction and finds the
  // connection broken (the database restarted since its last use) runs again on a new one.
  Result run(Stmt s, std::initializer_list<std::string> params = {}) {
    const char* values[8];
    int n = 0;
    for (const std::string& p : params) values[n++] = p.c_str();
    const bool outside = PQtransactionStatus(conn) == PQTRANS_IDLE;
    Result r(PQexecPrepared(conn, statements()[s].name, n, values, nullptr, nullptr, 0));
    if (!r.ok() && outside && PQstatus(conn) == CONNECTION_BAD && reconnect()) {
      r = Result(PQexecPrepared(conn, statements()[s].name, n, values, nullptr, nullptr, 0));
    }
    if (!r.ok()) lastState = r.state();
    return r;
  }

  void logError(const char* what) {
    std::fprintf(stderr, "ranking store: %s: %s\n", what, oneLine(PQerrorMessage(conn)).c_str());
  }
};

class PostgresRankingStore::Lease {
 public:
  Lease(PostgresRankingStore& store, Connection* c) : store_(store), c_(c) {}
  Lease(Lease&& other) noexcept : store_(other.store_), c_(other.c_) { other.c_ = nullptr; }
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;
  ~Lease() {
    if (!c_) return;
    {
      std::lock_guard<std::mutex> lock(store_.poolMutex_);
      store_.idle_.push_back(c_);
    }
    store_.poolFree_.notify_one();
  }
  Connection& operator*() const { return *c_; }

 private:
  PostgresRankingStore& store_;
  Connection* c_;
};

namespace {

std::string str(std::int64_t v) { return std::to_string(v); }
std::string boardMode(const Board& b) { return std::to_string(b.mode); }
std::string boardHigh(const Board& b) { return b.highFirst ? "1" : "0"; }

bool retryable(const std::string& state) {
  return state == "40001" || state == "40P01"; // serialization failure, deadlock detected
}

// Runs `body` in a transaction begun with `begin`, again when it lost a deadlock or a
// serialisation race; Failed when the connection or the database failed.
template <class Body>
StoreStatus inTransaction(PostgresRankingStore::Connection& c, Stmt begin, const char* what,
                          Body body) {
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    if (!c.healthy()) return StoreStatus::Failed;
    c.lastState.clear();
    if (!c.run(begin).ok()) {
      c.logError(what);
      return StoreStatus::Failed;
    }
    StoreStatus status = body();
    if (status != StoreStatus::Failed && c.run(kCommit).ok()) return status;
    // NOTE: a connection lost mid-transaction (even at its commit) is tried again on a new
    // one: every write here gives the same result when repeated (a best only improves, an
    // account is saved whole).
    const bool lost = PQstatus(c.conn) == CONNECTION_BAD;
    const std::string state = c.lastState;
    if (!retryable(state) && !lost) c.logError(what);
    if (!lost) c.run(kRollback);
    if (!retryable(state) && !lost) return StoreStatus::Failed;
  }
  std::fprintf(stderr, "ranking store: %s: gave up after %d conflicts\n", what, kAttempts);
  return StoreStatus::Failed;
}

// Players on the board whose key is smaller (better) than `key`; -1 on failure.
std::int64_t countBetter(PostgresRankingStore::Connection& c, const Board& board,
                         std::int64_t key) {
  Result r = c.run(kTreeSum, {boardMode(board), boardHigh(board),
                              arrayOf(prefixNodes(bucketOf(board, key) - 1))});
  return r.ok() && r.rows() == 1 ? r.integer(0, 0) : -1;
}

struct ListedRow {
  std::int64_t key;
  std::int64_t player;
  std::string name;
};

bool listRows(PostgresRankingStore::Connection& c, Stmt s, const Board& board, std::int64_t key,
              std::int64_t seq, std::size_t limit, std::vector<ListedRow>& out) {
  if (limit == 0) return true;
  Result r = c.run(s, {boardMode(board), boardHigh(board), str(key), str(seq), str(static_cast<std::int64_t>(limit))});
  if (!r.ok()) return false;
  for (int i = 0; i < r.rows(); ++i) out.push_back({r.integer(i, 0), r.integer(i, 1), r.text(i, 2)});
  return true;
}

} // namespace

namespace {

// Takes one player's score off a board, with its count and its tree nodes.
bool dropScore(PostgresRankingStore::Connection& c, const Board& board, const std::string& player,
               std::int64_t key) {
  std::map<int, std::int64_t> changes;
  addToTree(changes, bucketOf(board, key), -1);
  std::vector<int> nodes;
  std::vector<std::int64_t> deltas;
  for (const auto& [node, delta] : changes) {
    nodes.push_back(node);
    deltas.push_back(delta);
  }
  return c.run(kDeleteScore, {boardMode(board), boardHigh(board), player}).ok() &&
         c.run(kCountsAdd, {boardMode(board), boardHigh(board), arrayOf(std::vector<std::int64_t>{key}),
                            "{-1}"}).ok() &&
         c.run(kTreeAdd, {boardMode(board), boardHigh(board), arrayOf(nodes), arrayOf(deltas)}).ok();
}

} // namespace

bool PostgresRankingStore::isConnectionUri(const std::string& text) {
  return text.rfind("postgresql://", 0) == 0 || text.rfind("postgres://", 0) == 0;
}

std::unique_ptr<PostgresRankingStore> PostgresRankingStore::open(const std::string& conninfo,
                                                                 std::string& error,
                                                                 std::size_t connections) {
  std::unique_ptr<PostgresRankingStore> store(new PostgresRankingStore());
  store->conninfo_ = conninfo;
  if (connections == 0) {
    const unsigned cores = std::thread::hardware_concurrency();
    connections = std::clamp<std::size_t>(cores == 0 ? 4 : cores, 2, 32);
  }
  for (std::size_t i = 0; i < connections; ++i) {
    auto c = std::make_unique<Connection>();
    if (!c->connect(conninfo, error)) return nullptr;
    if (i == 0) {
      // Create or upgrade the tables once, under a lock that every server takes for it.
      Result quiet(PQexec(c->conn, "SET client_min_messages = warning"));
      Result begin(PQexec(c->conn, "BEGIN"));
      Result lock(PQexec(c->conn, (std::string("SELECT pg_advisory_xact_lock(") + kSchemaLockKey + ")").c_str()));
      Result schema(PQexec(c->conn, kSchema));
      if (!begin.ok() || !lock.ok() || !schema.ok()) {
        error = "cannot create the tables: " + oneLine(PQerrorMessage(c->conn));
        return nullptr;
      }
      if (!c->prepareAll(error)) return nullptr;
      Result layout = c->run(kLayout);
      if (!layout.ok()) {
        error = "cannot read the layout: " + oneLine(PQerrorMessage(c->conn));
        return nullptr;
      }
      const std::int64_t version = layout.rows() ? layout.integer(0, 0) : 0;
      if (version > kSchemaVersion) {
        error = "the database was written by a newer pellora-server (layout " + str(version) + ")";
        return nullptr;
      }
      if (!c->run(kSetLayout, {str(kSchemaVersion)}).ok() || !c->run(kCommit).ok()) {
        error = "cannot create the tables: " + oneLine(PQerrorMessage(c->conn));
        return nullptr;
      }
      // NOTE: without statistics (a bulk load, a restored dump) the planner took the board's
      // index for a small table and sorted a million rows for a top list (1.9 s instead of
      // 2 ms); autovacuum catches up only later.
      Result analyzed(PQexec(c->conn, "ANALYZE players, scores, score_counts, score_tree"));
    } else if (!c->prepareAll(error)) {
      return nullptr;
    }
    store->idle_.push_back(c.get());
    store->connections_.push_back(std::move(c));
  }
  return store;
}

PostgresRankingStore::~PostgresRankingStore() = default;

PostgresRankingStore::Lease PostgresRankingStore::lease() {
  std::unique_lock<std::mutex> lock(poolMutex_);
  poolFree_.wait(lock, [this] { return !idle_.empty(); });
  Connection* c = idle_.back();
  idle_.pop_back();
  return Lease(*this, c);
}

bool PostgresRankingStore::saveAccount(const Account& account) {
  Lease l = lease();
  Connection& c = *l;
  return inTransaction(c, kBegin, "save account", [&] {
           return c.run(kUpsertAccount, {account.uuid, account.name, account.passwordHash,
                                         str(static_cast<std::int64_t>(std::time(nullptr)))})
                          .ok()
                      ? StoreStatus::Ok
                      : StoreStatus::Failed;
         }) == StoreStatus::Ok;
}

StoreStatus PostgresRankingStore::findAccount(const std::string& uuid, Account& account) {
  Lease l = lease();
  Connection& c = *l;
  if (!c.healthy()) return StoreStatus::Failed;
  Result r = c.run(kFindAccount, {uuid});
  if (!r.ok()) {
    c.logError("find account");
    return StoreStatus::Failed;
  }
  if (r.rows() == 0) return StoreStatus::NotFound;
  account.uuid = uuid;
  account.name = r.text(0, 0);
  account.passwordHash = r.text(0, 1);
  return StoreStatus::Ok;
}

StoreStatus PostgresRankingStore::submitScore(const std::string& uuid, const Board& board,
                                              long score, long& best) {
  if (!isStorableScore(score)) {
    std::fprintf(stderr, "ranking store: submit score: %ld is out of range\n", score);
    return StoreStatus::Failed;
  }
  Lease l = lease();
  Connection& c = *l;
  const std::int64_t key = keyOf(board, score);
  {
    // Most submissions do not beat the stored best, and a best only ever gets better, so
    // those are answered from one read, without the row lock (whose commit waits for a sync).
    if (!c.healthy()) return StoreStatus::Failed;
    Result current = c.run(kPlayerScore, {uuid, boardMode(board), boardHigh(board)});
    if (!current.ok()) {
      c.logError("submit score");
      return StoreStatus::Failed;
    }
    if (current.rows() == 0) return StoreStatus::NotFound;
    if (!PQgetisnull(current.get(), 0, 2) && current.integer(0, 2) <= key) {
      best = scoreOf(board, current.integer(0, 2));
      return StoreStatus::Ok;
    }
  }
  long kept = 0;
  StoreStatus status = inTransaction(c, kBegin, "submit score", [&] {
    Result player = c.run(kLockPlayer, {uuid});
    if (!player.ok()) return StoreStatus::Failed;
    if (player.rows() == 0) return StoreStatus::NotFound;
    const std::string id = player.text(0, 0);
    Result old = c.run(kGetScore, {boardMode(board), boardHigh(board), id});
    if (!old.ok()) return StoreStatus::Failed;
    const bool had = old.rows() > 0;
    const std::int64_t oldKey = had ? old.integer(0, 0) : 0;
    if (had && oldKey <= key) {
      kept = scoreOf(board, oldKey); // not better: nothing to write
      return StoreStatus::Ok;
    }
    if (!c.run(kUpsertScore, {boardMode(board), boardHigh(board), id, str(key)}).ok()) {
      return StoreStatus::Failed;
    }
    std::vector<std::int64_t> keys, deltas;
    if (had) { // oldKey > key: the new key comes first in key order
      keys = {key, oldKey};
      deltas = {1, -1};
    } else {
      keys = {key};
      deltas = {1};
    }
    if (!c.run(kCountsAdd, {boardMode(board), boardHigh(board), arrayOf(keys), arrayOf(deltas)}).ok()) {
      return StoreStatus::Failed;
    }
    std::vector<int> nodes;
    std::vector<std::int64_t> nodeDeltas;
    for (const auto& [node, delta] : treeChanges(board, had, oldKey, key)) {
      nodes.push_back(node);
      nodeDeltas.push_back(delta);
    }
    if (!nodes.empty() &&
        !c.run(kTreeAdd, {boardMode(board), boardHigh(board), arrayOf(nodes), arrayOf(nodeDeltas)}).ok()) {
      return StoreStatus::Failed;
    }
    kept = score;
    return StoreStatus::Ok;
  });
  if (status == StoreStatus::Ok) best = kept;
  return status;
}

StoreStatus PostgresRankingStore::rankOf(const std::string& uuid, const Board& board, long& rank,
                                         long& best) {
  Lease l = lease();
  Connection& c = *l;
  if (!c.healthy()) return StoreStatus::Failed;
  Result r = c.run(kRank, {uuid, boardMode(board), boardHigh(board)});
  if (!r.ok()) {
    c.logError("rank");
    return StoreStatus::Failed;
  }
  if (r.rows() == 0) return StoreStatus::NotFound; // no such player, or no score there
  best = scoreOf(board, r.integer(0, 0));
  rank = static_cast<long>(r.integer(0, 1) + 1);
  return StoreStatus::Ok;
}

bool PostgresRankingStore::topRows(const Board& board, std::size_t limit, const std::string& uuid,
                                   std::vector<RankRow>& rows) {
  rows.clear();
  Lease l = lease();
  Connection& c = *l;
  if (!c.healthy()) return false;
  // One statement: the list and the player's mark come from one snapshot.
  Result r = c.run(kTopMarked, {boardMode(board), boardHigh(board),
                                str(static_cast<std::int64_t>(limit)), uuid});
  if (!r.ok()) {
    c.logError("top rows");
    return false;
  }
  TopRanks ranks;
  for (int i = 0; i < r.rows(); ++i) {
    RankRow row;
    const std::int64_t key = r.integer(i, 0);
    row.rank = ranks.next(key);
    row.score = scoreOf(board, key);
    row.mine = !uuid.empty() && r.text(i, 1) == "t";
    row.name = r.text(i, 2);
    rows.push_back(std::move(row));
  }
  return true;
}

StoreStatus PostgresRankingStore::rowsAround(const std::string& uuid, const Board& board,
                                             std::size_t limit, std::vector<RankRow>& rows) {
  rows.clear();
  if (limit == 0) return StoreStatus::Ok;
  Lease l = lease();
  Connection& c = *l;
  StoreStatus status = inTransaction(c, kBeginRead, "rows around", [&] {
    rows.clear();
    Result mine = c.run(kPlayerScore, {uuid, boardMode(board), boardHigh(board)});
    if (!mine.ok()) return StoreStatus::Failed;
    if (mine.rows() == 0 || PQgetisnull(mine.get(), 0, 2)) return StoreStatus::NotFound;
    const std::int64_t me = mine.integer(0, 0);
    const std::string myName = mine.text(0, 1);
    const std::int64_t myKey = mine.integer(0, 2);
    const std::int64_t mySeq = mine.integer(0, 3);

    std::vector<ListedRow> before, after;
    const bool read = readWindow(
        limit,
        [&](bool above, std::size_t n, std::vector<ListedRow>& out) {
          return listRows(c, above ? kBefore : kAfter, board, myKey, mySeq, n, out);
        },
        before, after);
    if (!read) return StoreStatus::Failed;
    std::vector<ListedRow> window;
    window.reserve(before.size() + 1 + after.size());
    for (std::size_t i = before.size(); i > 0; --i) window.push_back(std::move(before[i - 1]));
    const std::size_t myIndex = window.size();
    window.push_back({myKey, me, myName});
    for (ListedRow& row : after) window.push_back(std::move(row));

    // One prefix sum for the first row, then the counts of the keys inside the window.
    const std::int64_t better = countBetter(c, board, window.front().key);
    if (better < 0) return StoreStatus::Failed;
    Result counted = c.run(kCountsBetween, {boardMode(board), boardHigh(board),
                                            str(window.front().key), str(window.back().key)});
    if (!counted.ok()) return StoreStatus::Failed;
    std::vector<std::pair<std::int64_t, std::int64_t>> counts;
    for (int i = 0; i < counted.rows(); ++i) {
      counts.emplace_back(counted.integer(i, 0), counted.integer(i, 1));
    }
    std::vector<std::int64_t> keys;
    for (const ListedRow& row : window) keys.push_back(row.key);
    std::vector<long> ranks;
    if (!windowRanks(better, keys, counts, ranks)) {
      std::fprintf(stderr, "ranking store: rows around: counts disagree with the scores\n");
      return StoreStatus::Failed;
    }
    for (std::size_t i = 0; i < window.size(); ++i) {
      RankRow row;
      row.rank = ranks[i];
      row.score = scoreOf(board, window[i].key);
      row.name = std::move(window[i].name);
      row.mine = i == myIndex;
      rows.push_back(std::move(row));
    }
    return StoreStatus::Ok;
  });
  if (status != StoreStatus::Ok) rows.clear();
  return status;
}

bool PostgresRankingStore::importPlayers(const Board& board,
                                         const std::vector<ImportedPlayer>& players) {
  for (const ImportedPlayer& p : players) {
    if (!isStorableScore(p.score)) {
      std::fprintf(stderr, "ranking store: import players: %ld is out of range\n", p.score);
      return false;
    }
  }
  Lease l = lease();
  Connection& c = *l;
  const std::string now = str(static_cast<std::int64_t>(std::time(nullptr)));
  // Failures here are final (a known uuid), so the transaction is run once, not retried.
  if (!c.healthy() || !c.run(kBegin).ok()) {
    c.logError("import players");
    return false;
  }
  auto fail = [&] {
    c.logError("import players");
    c.run(kRollback);
    return false;
  };
  constexpr std::size_t kBatch = 20000;
  std::map<std::int64_t, std::int64_t> counts;
  for (std::size_t start = 0; start < players.size(); start += kBatch) {
    const std::size_t end = std::min(players.size(), start + kBatch);
    std::vector<std::string> uuids, names, hashes;
    std::vector<std::int64_t> keys;
    for (std::size_t i = start; i < end; ++i) {
      uuids.push_back(players[i].uuid);
      names.push_back(players[i].name);
      hashes.push_back(players[i].passwordHash);
      keys.push_back(keyOf(board, players[i].score));
      ++counts[keys.back()];
    }
    const std::string uuidArray = textArrayOf(uuids);
    if (!c.run(kImportPlayers, {uuidArray, textArrayOf(names), textArrayOf(hashes), now}).ok() ||
        !c.run(kImportScores, {boardMode(board), boardHigh(board), uuidArray, arrayOf(keys)}).ok()) {
      return fail();
    }
  }
  std::vector<std::int64_t> keys, ns;
  for (const auto& [key, n] : counts) {
    keys.push_back(key);
    ns.push_back(n);
  }
  std::vector<int> nodes;
  std::vector<std::int64_t> nodeCounts;
  for (const auto& [node, n] : treeOf(board, counts)) {
    nodes.push_back(node);
    nodeCounts.push_back(n);
  }
  if (!keys.empty() &&
      (!c.run(kCountsAdd, {boardMode(board), boardHigh(board), arrayOf(keys), arrayOf(ns)}).ok() ||
       !c.run(kTreeAdd, {boardMode(board), boardHigh(board), arrayOf(nodes), arrayOf(nodeCounts)}).ok())) {
    return fail();
  }
  if (!c.run(kCommit).ok()) return fail();
  Result analyzed(PQexec(c.conn, "ANALYZE players, scores, score_counts, score_tree"));
  return true;
}

} // namespace server

namespace server {

StoreStatus PostgresRankingStore::removePlayer(const std::string& uuid) {
  Lease l = lease();
  Connection& c = *l;
  return inTransaction(c, kBegin, "remove player", [&] {
    Result player = c.run(kLockPlayer, {uuid});
    if (!player.ok()) return StoreStatus::Failed;
    if (player.rows() == 0) return StoreStatus::NotFound;
    const std::string id = player.text(0, 0);
    Result held = c.run(kPlayerScores, {id});
    if (!held.ok()) return StoreStatus::Failed;
    for (int i = 0; i < held.rows(); ++i) {
      const Board board{static_cast<long>(held.integer(i, 0)), held.integer(i, 1) != 0};
      if (!dropScore(c, board, id, held.integer(i, 2))) return StoreStatus::Failed;
    }
    return c.run(kDeletePlayer, {id}).ok() ? StoreStatus::Ok : StoreStatus::Failed;
  });
}

StoreStatus PostgresRankingStore::removeScore(const std::string& uuid, const Board& board) {
  Lease l = lease();
  Connection& c = *l;
  return inTransaction(c, kBegin, "remove score", [&] {
    Result player = c.run(kLockPlayer, {uuid});
    if (!player.ok()) return StoreStatus::Failed;
    if (player.rows() == 0) return StoreStatus::NotFound;
    const std::string id = player.text(0, 0);
    Result old = c.run(kGetScore, {boardMode(board), boardHigh(board), id});
    if (!old.ok()) return StoreStatus::Failed;
    if (old.rows() == 0) return StoreStatus::NotFound;
    return dropScore(c, board, id, old.integer(0, 0)) ? StoreStatus::Ok : StoreStatus::Failed;
  });
}

bool PostgresRankingStore::exportBoard(
    const Board& board, const std::function<bool(const RankRow& row, const std::string& uuid)>& emit) {
  Lease l = lease();
  Connection& c = *l;
  bool stopped = false;
  StoreStatus status = inTransaction(c, kBeginRead, "export", [&] {
    Result r = c.run(kExportRows, {boardMode(board), boardHigh(board)});
    if (!r.ok()) return StoreStatus::Failed;
    RankRow row;
    TopRanks ranks;
    for (int i = 0; i < r.rows(); ++i) {
      const std::int64_t key = r.integer(i, 0);
      row.rank = ranks.next(key);
      row.score = scoreOf(board, key);
      row.name = r.text(i, 2);
      if (!emit(row, r.text(i, 1))) {
        stopped = true;
        break;
      }
    }
    return StoreStatus::Ok;
  });
  return status == StoreStatus::Ok && !stopped;
}

} // namespace server
