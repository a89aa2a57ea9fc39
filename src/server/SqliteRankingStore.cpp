// The default ranking store: one SQLite file in WAL mode, one writer and a pool of readers.
#include "server/SqliteRankingStore.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <map>
#include <shared_mutex>
#include <thread>

#include <sqlite3.h>

#include "server/BoardMirror.h"
#include "server/ScoreTree.h"

namespace server {
namespace {

// Version 1 had no rank tree and kept the tie sequence only in the process; version 2 adds
// `score_tree` (a Fenwick tree over the score buckets) and the sequence in `meta`; version 3
// the scores' `verified` and `suspect` flags (a replayed round log; an inhuman one); version 4
// each score's copy of its player's name, in the board's index; version 5 the scores version
// that servers' copies of the boards follow (a server of version 4 would not bump it, so it
// refuses the file).
constexpr int kSchemaVersion = 5;

const char* const kSchema = R"sql(
CREATE TABLE IF NOT EXISTS players(
  id INTEGER PRIMARY KEY,
  uuid TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL,
  pwhash TEXT NOT NULL,
  created INTEGER NOT NULL,
  updated INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS scores(
  player INTEGER NOT NULL REFERENCES players(id),
  mode INTEGER NOT NULL,
  high INTEGER NOT NULL,
  ord INTEGER NOT NULL,
  seq INTEGER NOT NULL,
  verified INTEGER NOT NULL DEFAULT 0,
  suspect INTEGER NOT NULL DEFAULT 0,
  name TEXT NOT NULL DEFAULT '',
  PRIMARY KEY(player, mode, high)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS score_counts(
  mode INTEGER NOT NULL,
  high INTEGER NOT NULL,
  ord INTEGER NOT NULL,
  n INTEGER NOT NULL,
  PRIMARY KEY(mode, high, ord)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS score_tree(
  mode INTEGER NOT NULL,
  high INTEGER NOT NULL,
  node INTEGER NOT NULL,
  n INTEGER NOT NULL,
  PRIMARY KEY(mode, high, node)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS meta(
  k TEXT PRIMARY KEY,
  v INTEGER NOT NULL) WITHOUT ROWID;
)sql";

// The number of tree nodes a prefix sum reads at most (13 for 8001 buckets).
constexpr int kMaxPrefixNodes = 13;

// Rows of a neighbourhood, from the board's index alone (it carries each score's copy of the
// player's name): looking each name up in `players` was half of a neighbourhood's time.
const char* const kRowColumns = "SELECT s.ord, s.player, s.name FROM scores s ";

void logError(sqlite3* db, const char* what) {
  std::fprintf(stderr, "ranking store: %s: %s\n", what, db ? sqlite3_errmsg(db) : "no database");
}


class Statement {
 public:
  Statement() = default;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement() { sqlite3_finalize(stmt_); }
  bool prepare(sqlite3* db, const std::string& sql) {
    return sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr) ==
           SQLITE_OK;
  }
  sqlite3_stmt* get() const { return stmt_; }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

// One use of a prepared statement: bind, step, read; reset when it goes out of scope.
class Query {
 public:
  explicit Query(const Statement& statement) : stmt_(statement.get()) {}
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;
  ~Query() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
  Query& bind(int index, std::int64_t value) {
    sqlite3_bind_int64(stmt_, index, value);
    return *this;
  }
  Query& bind(int index, const std::string& value) {
    sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Query& bind(const Board& board) { // the board is always parameters 1 and 2
    return bind(1, static_cast<std::int64_t>(board.mode)).bind(2, board.highFirst ? 1 : 0);
  }
  int step() { return sqlite3_step(stmt_); }
  std::int64_t integer(int column) const { return sqlite3_column_int64(stmt_, column); }
  std::string text(int column) const {
    const unsigned char* p = sqlite3_column_text(stmt_, column);
    return p ? std::string(reinterpret_cast<const char*>(p),
                           static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)))
             : std::string();
  }

 private:
  sqlite3_stmt* stmt_;
};

struct ListedRow {
  std::int64_t key;
  std::int64_t player;
  std::string name;
};

} // namespace

struct SqliteRankingStore::Connection {
  sqlite3* db = nullptr;
  Statement begin, beginImmediate, commit, rollback;
  Statement findAccount, upsertAccount, insertAccount, playerId, playerRow, playerForCopy, playerHashForCopy;
  Statement getScore, insertScore, updateScore, markScore, nextSeq, renameScores;
  Statement countAdd, countRemove, countPrune, countsBetween, treeAdd, treeSum;
  Statement top, before, after, topVersion, bumpTop;
  Statement playerScores, deleteScore, deletePlayer, exportRows;
  Statement scoresVersion, bumpScores, allScores;

  ~Connection() {
    // close_v2 defers the close until the statements (members, finalized after this body) go.
    sqlite3_close_v2(db);
  }

  bool open(const std::string& path, int flags) {
    if (sqlite3_open_v2(path.c_str(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
      return false;
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, 10000);
    return true;
  }

  static std::string treeSumSql() {
    std::string sql = "SELECT COALESCE(SUM(n), 0) FROM score_tree WHERE mode = ?1 AND high = ?2 "
                      "AND node IN (";
    for (int i = 0; i < kMaxPrefixNodes; ++i) sql += (i ? ", ?" : "?") + std::to_string(i + 3);
    return sql + ")";
  }

  bool exec(const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

  bool prepareAll() {
    const std::string rows = kRowColumns;
    const struct {
      Statement* statement;
      std::string sql;
    } all[] = {
        {&begin, "BEGIN"},
        {&beginImmediate, "BEGIN IMMEDIATE"},
        {&commit, "COMMIT"},
        {&rollback, "ROLLBACK"},
        {&findAccount, "SELECT name, pwhash FROM players WHERE uuid = ?1"},
        {&upsertAccount,
         "INSERT INTO players(uuid, name, pwhash, created, updated) VALUES(?1, ?2, ?3, ?4, ?4) "
         "ON CONFLICT(uuid) DO UPDATE SET name = excluded.name, pwhash = excluded.pwhash, "
         "updated = excluded.updated"},
        {&insertAccount,
         "INSERT INTO players(uuid, name, pwhash, created, updated) VALUES(?1, ?2, ?3, ?4, ?4)"},
        {&playerId, "SELECT id FROM players WHERE uuid = ?1"},
        {&playerRow, "SELECT id, name FROM players WHERE uuid = ?1"},
        // The first from the uuid's index alone (no look-up of the player's row).
        {&playerForCopy, "SELECT p.id, (SELECT v FROM meta WHERE k = 'scores') FROM players p "
                         "WHERE p.uuid = ?1"},
        {&playerHashForCopy, "SELECT p.id, (SELECT v FROM meta WHERE k = 'scores'), p.pwhash "
                             "FROM players p WHERE p.uuid = ?1"},
        {&scoresVersion, "SELECT v FROM meta WHERE k = 'scores'"},
        {&bumpScores, "UPDATE meta SET v = v + 1 WHERE k = 'scores' RETURNING v"},
        {&allScores, "SELECT mode, high, player, ord, seq, name FROM scores ORDER BY mode, high, ord, seq"},
        {&getScore,
         "SELECT ord, seq, verified FROM scores WHERE mode = ?1 AND high = ?2 AND player = ?3"},
        {&insertScore, "INSERT INTO scores(mode, high, player, ord, seq, verified, suspect, name) "
                       "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, (SELECT name FROM players WHERE id = ?3))"},
        {&renameScores,
         "UPDATE scores SET name = ?2 WHERE player = (SELECT id FROM players WHERE uuid = ?1)"},
        {&updateScore, "UPDATE scores SET ord = ?4, seq = ?5, verified = ?6, suspect = ?7 "
                       "WHERE mode = ?1 AND high = ?2 AND player = ?3"},
        {&markScore, "UPDATE scores SET verified = ?4, suspect = ?5 "
                     "WHERE mode = ?1 AND high = ?2 AND player = ?3"},
        {&nextSeq, "UPDATE meta SET v = v + ?1 WHERE k = 'seq' RETURNING v"},
        {&countAdd,
         "INSERT INTO score_counts(mode, high, ord, n) VALUES(?1, ?2, ?3, ?4) "
         "ON CONFLICT(mode, high, ord) DO UPDATE SET n = n + excluded.n"},
        {&countRemove, "UPDATE score_counts SET n = n - 1 WHERE mode = ?1 AND high = ?2 AND ord = ?3"},
        {&countPrune,
         "DELETE FROM score_counts WHERE mode = ?1 AND high = ?2 AND ord = ?3 AND n <= 0"},
        {&countsBetween,
         "SELECT ord, n FROM score_counts WHERE mode = ?1 AND high = ?2 AND ord >= ?3 AND ord < ?4 "
         "ORDER BY ord"},
        {&treeAdd,
         "INSERT INTO score_tree(mode, high, node, n) VALUES(?1, ?2, ?3, ?4) "
         "ON CONFLICT(mode, high, node) DO UPDATE SET n = n + excluded.n"},
        {&treeSum, treeSumSql()},
        {&playerScores, "SELECT mode, high, ord, seq FROM scores WHERE player = ?1"},
        {&deleteScore, "DELETE FROM scores WHERE mode = ?1 AND high = ?2 AND player = ?3"},
        {&deletePlayer, "DELETE FROM players WHERE id = ?1"},
        {&exportRows,
         "SELECT s.ord, p.uuid, p.name, s.verified, s.suspect FROM scores s CROSS JOIN players p "
         "ON p.id = s.player WHERE s.mode = ?1 AND s.high = ?2 ORDER BY s.ord, s.seq"},
        {&top, "SELECT s.ord, p.uuid, p.name FROM scores s CROSS JOIN players p ON p.id = s.player "
               "WHERE s.mode = ?1 AND s.high = ?2 ORDER BY s.ord, s.seq LIMIT ?3"},
        {&topVersion, "SELECT v FROM meta WHERE k = 'top'"},
        {&bumpTop, "INSERT INTO meta(k, v) VALUES('top', 1) ON CONFLICT(k) DO UPDATE SET v = v + 1"},
        {&before, rows + "WHERE s.mode = ?1 AND s.high = ?2 AND (s.ord, s.seq) < (?3, ?4) "
                         "ORDER BY s.ord DESC, s.seq DESC LIMIT ?5"},
        {&after, rows + "WHERE s.mode = ?1 AND s.high = ?2 AND (s.ord, s.seq) > (?3, ?4) "
                        "ORDER BY s.ord, s.seq LIMIT ?5"},
    };
    for (const auto& entry : all) {
      if (!entry.statement->prepare(db, entry.sql)) {
        logError(db, "prepare");
        return false;
      }
    }
    return true;
  }

  bool run(const Statement& statement) {
    Query q(statement);
    return q.step() == SQLITE_DONE;
  }

  // Looks a player's row id (and name) up; 0 when unknown, -1 on failure.
  std::int64_t lookUpPlayer(const std::string& uuid, std::string* name = nullptr) {
    Query q(name ? playerRow : playerId);
    q.bind(1, uuid);
    int rc = q.step();
    if (rc == SQLITE_ROW) {
      if (name) *name = q.text(1);
      return q.integer(0);
    }
    return rc == SQLITE_DONE ? 0 : -1;
  }

  // The scores version the copies of the boards follow; -1 on failure.
  std::int64_t readScoresVersion() {
    Query q(scoresVersion);
    return q.step() == SQLITE_ROW ? q.integer(0) : -1;
  }

  // The player's key and sequence on the board; NotFound when there is no score.
  StoreStatus lookUpScore(const Board& board, std::int64_t player, std::int64_t& key,
                          std::int64_t& seq, bool* verified = nullptr) {
    Query q(getScore);
    q.bind(board).bind(3, player);
    int rc = q.step();
    if (rc == SQLITE_ROW) {
      key = q.integer(0);
      seq = q.integer(1);
      if (verified) *verified = q.integer(2) != 0;
      return StoreStatus::Ok;
    }
    return rc == SQLITE_DONE ? StoreStatus::NotFound : StoreStatus::Failed;
  }

  // Number of players on the board whose key is smaller (better) than `key`; -1 on failure.
  std::int64_t countBetter(const Board& board, std::int64_t key) {
    const std::vector<int> nodes = prefixNodes(bucketOf(board, key) - 1);
    Query q(treeSum);
    q.bind(board);
    for (int i = 0; i < kMaxPrefixNodes; ++i) {
      q.bind(i + 3, static_cast<std::int64_t>(i < static_cast<int>(nodes.size()) ? nodes[i] : 0));
    }
    return q.step() == SQLITE_ROW ? q.integer(0) : -1;
  }

  // Number of players on the board whose key is `key` or better; -1 on failure.
  std::int64_t countUpTo(const Board& board, std::int64_t key) {
    const std::vector<int> nodes = prefixNodes(bucketOf(board, key));
    Query q(treeSum);
    q.bind(board);
    for (int i = 0; i < kMaxPrefixNodes; ++i) {
      q.bind(i + 3, static_cast<std::int64_t>(i < static_cast<int>(nodes.size()) ? nodes[i] : 0));
    }
    return q.step() == SQLITE_ROW ? q.integer(0) : -1;
  }

  // The top version every server's cached top lists depend on; -1 on failure.
  std::int64_t readTopVersion() {
    Query q(topVersion);
    const int rc = q.step();
    if (rc == SQLITE_ROW) return q.integer(0);
    return rc == SQLITE_DONE ? 0 : -1;
  }

  // The per-key counts of keys in [from, to), best first.
  bool countsIn(const Board& board, std::int64_t from, std::int64_t to,
                std::vector<std::pair<std::int64_t, std::int64_t>>& out) {
    Query q(countsBetween);
    q.bind(board).bind(3, from).bind(4, to);
    int rc;
    while ((rc = q.step()) == SQLITE_ROW) out.emplace_back(q.integer(0), q.integer(1));
    return rc == SQLITE_DONE;
  }

  bool addTree(const Board& board, int node, std::int64_t delta) {
    Query q(treeAdd);
    q.bind(board).bind(3, static_cast<std::int64_t>(node)).bind(4, delta);
    return q.step() == SQLITE_DONE;
  }

  // Takes `n` numbers of the tie sequence, shared by every process on the file; returns the
  // last one taken, or -1 on failure. Only inside a write transaction.
  std::int64_t takeSeq(std::int64_t n) {
    Query q(nextSeq);
    q.bind(1, n);
    return q.step() == SQLITE_ROW ? q.integer(0) : -1;
  }

  bool addCount(const Board& board, std::int64_t key, std::int64_t n) {
    Query q(countAdd);
    q.bind(board).bind(3, key).bind(4, n);
    return q.step() == SQLITE_DONE;
  }

  bool removeCount(const Board& board, std::int64_t key) {
    {
      Query q(countRemove);
      q.bind(board).bind(3, key);
      if (q.step() != SQLITE_DONE) return false;
    }
    Query q(countPrune);
    q.bind(board).bind(3, key);
    return q.step() == SQLITE_DONE;
  }

  // Takes one player's score off a board, with its count and its tree nodes.
  bool dropScore(const Board& board, std::int64_t player, std::int64_t key) {
    {
      Query q(deleteScore);
      q.bind(board).bind(3, player);
      if (q.step() != SQLITE_DONE) return false;
    }
    if (!removeCount(board, key)) return false;
    std::map<int, std::int64_t> changes;
    addToTree(changes, bucketOf(board, key), -1);
    for (const auto& [node, delta] : changes) {
      if (!addTree(board, node, delta)) return false;
    }
    return true;
  }

  bool listRows(const Statement& statement, const Board& board, std::int64_t key,
                std::int64_t seq, std::size_t limit, std::vector<ListedRow>& out) {
    Query q(statement);
    q.bind(board).bind(3, key).bind(4, seq).bind(5, static_cast<std::int64_t>(limit));
    int rc;
    while ((rc = q.step()) == SQLITE_ROW) out.push_back({q.integer(0), q.integer(1), q.text(2)});
    return rc == SQLITE_DONE;
  }
};

class SqliteRankingStore::Lease {
 public:
  Lease(SqliteRankingStore& store, Connection* connection) : store_(store), c_(connection) {}
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;
  ~Lease() {
    {
      std::lock_guard<std::mutex> lock(store_.poolMutex_);
      store_.idle_.push_back(c_);
    }
    store_.poolFree_.notify_one();
  }
  Connection& operator*() const { return *c_; }

 private:
  SqliteRankingStore& store_;
  Connection* c_;
};

namespace {

// A read transaction: every query inside it sees the same snapshot of the file.
class ReadTransaction {
 public:
  explicit ReadTransaction(SqliteRankingStore::Connection& c) : c_(c), open_(c.run(c.begin)) {
    if (!open_) logError(c_.db, "begin read");
  }
  ReadTransaction(const ReadTransaction&) = delete;
  ReadTransaction& operator=(const ReadTransaction&) = delete;
  ~ReadTransaction() {
    if (open_ && !c_.run(c_.commit)) c_.run(c_.rollback);
  }
  bool ok() const { return open_; }

 private:
  SqliteRankingStore::Connection& c_;
  bool open_;
};

// A write transaction taken with BEGIN IMMEDIATE; rolled back unless committed.
class WriteTransaction {
 public:
  explicit WriteTransaction(SqliteRankingStore::Connection& c)
      : c_(c), open_(c.run(c.beginImmediate)) {
    if (!open_) logError(c_.db, "begin write");
  }
  WriteTransaction(const WriteTransaction&) = delete;
  WriteTransaction& operator=(const WriteTransaction&) = delete;
  ~WriteTransaction() {
    if (open_) c_.run(c_.rollback);
  }
  bool ok() const { return open_; }
  bool commit() {
    if (!c_.run(c_.commit)) {
      logError(c_.db, "commit");
      return false;
    }
    open_ = false;
    return true;
  }

 private:
  SqliteRankingStore::Connection& c_;
  bool open_;
};

} // namespace

// One change of a board's rows, for the copies; its version is given when it is applied.
struct SqliteRankingStore::CopyChange {
  Board board;
  MirrorChange row;
};

struct SqliteRankingStore::Copies {
  using Boards = std::map<std::pair<long, bool>, std::unique_ptr<BoardMirror>>;

  std::shared_mutex mutex; // readers share it; a publish or an install holds it alone
  Boards boards;
  std::int64_t version = -1; // the scores version the copies are of; -1 before the first load
  std::int64_t applied = 0;  // changes applied: their order, the players' versions in the copies
  bool loading = false;      // a load is reading the file: what is published meanwhile is kept
  std::vector<std::pair<std::int64_t, std::vector<CopyChange>>> kept;

  std::atomic<bool> enabled{false};
  std::atomic<bool> wanted{false};
  std::mutex keeperMutex;
  std::condition_variable wake;
  bool stopping = false;
  std::thread keeper;

  void apply(Boards& into, const std::vector<CopyChange>& changes) {
    for (const CopyChange& c : changes) {
      std::unique_ptr<BoardMirror>& board = into[{c.board.mode, c.board.highFirst}];
      if (!board) board = std::make_unique<BoardMirror>(c.board);
      MirrorChange row = c.row;
      row.version = ++applied;
      board->apply(row);
    }
  }

  // A reader saw the file ahead of the copies: the thread checks, and loads them again.
  void want() {
    if (wanted.exchange(true)) return;
    std::lock_guard<std::mutex> lock(keeperMutex);
    wake.notify_one();
  }
};

namespace {

std::int64_t pragmaInteger(sqlite3* db, const char* sql, bool& ok) {
  sqlite3_stmt* stmt = nullptr;
  std::int64_t value = 0;
  ok = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK &&
       sqlite3_step(stmt) == SQLITE_ROW;
  if (ok) value = sqlite3_column_int64(stmt, 0);
  sqlite3_finalize(stmt);
  return value;
}

bool hasColumn(sqlite3* db, const char* table, const char* column, bool& present) {
  sqlite3_stmt* stmt = nullptr;
  const std::string sql = std::string("SELECT 1 FROM pragma_table_info('") + table + "') WHERE name = ?1";
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) return false;
  sqlite3_bind_text(stmt, 1, column, -1, SQLITE_STATIC);
  const int rc = sqlite3_step(stmt);
  sqlite3_finalize(stmt);
  present = rc == SQLITE_ROW;
  return rc == SQLITE_ROW || rc == SQLITE_DONE;
}

// Brings a file written by an older server to the current layout, inside the caller's
// transaction: the rank tree from the per-key counts, the tie sequence from the scores.
bool migrate(sqlite3* db, std::int64_t from) {
  if (sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr) != SQLITE_OK) return false;
  if (from < 2) {
    sqlite3_stmt* read = nullptr;
    sqlite3_stmt* write = nullptr;
    bool ok = sqlite3_prepare_v2(db, "SELECT mode, high, ord, n FROM score_counts", -1, &read,
                                 nullptr) == SQLITE_OK &&
              sqlite3_prepare_v2(db, "INSERT INTO score_tree(mode, high, node, n) VALUES(?1, ?2, "
                                     "?3, ?4) ON CONFLICT(mode, high, node) DO UPDATE SET n = "
                                     "n + excluded.n", -1, &write, nullptr) == SQLITE_OK;
    std::map<std::pair<long, bool>, std::map<std::int64_t, std::int64_t>> boards;
    while (ok && sqlite3_step(read) == SQLITE_ROW) {
      const Board board{static_cast<long>(sqlite3_column_int64(read, 0)),
                        sqlite3_column_int64(read, 1) != 0};
      boards[{board.mode, board.highFirst}][sqlite3_column_int64(read, 2)] +=
          sqlite3_column_int64(read, 3);
    }
    for (const auto& [id, counts] : boards) {
      const Board board{id.first, id.second};
      for (const auto& [node, n] : treeOf(board, counts)) {
        sqlite3_bind_int64(write, 1, board.mode);
        sqlite3_bind_int64(write, 2, board.highFirst ? 1 : 0);
        sqlite3_bind_int64(write, 3, node);
        sqlite3_bind_int64(write, 4, n);
        ok = ok && sqlite3_step(write) == SQLITE_DONE;
        sqlite3_reset(write);
      }
    }
    sqlite3_finalize(read);
    sqlite3_finalize(write);
    if (!ok || sqlite3_exec(db,
                            "INSERT OR IGNORE INTO meta(k, v) SELECT 'seq', COALESCE(MAX(seq), 0) "
                            "FROM scores",
                            nullptr, nullptr, nullptr) != SQLITE_OK) {
      return false;
    }
  }
  if (from < 3) {
    // A file of version 2 (or one whose version was never written) has `scores` without the
    // flags: added, every score in it unverified.
    for (const char* column : {"verified", "suspect"}) {
      bool present = false;
      if (!hasColumn(db, "scores", column, present)) return false;
      const std::string add =
          std::string("ALTER TABLE scores ADD COLUMN ") + column + " INTEGER NOT NULL DEFAULT 0";
      if (!present && sqlite3_exec(db, add.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        return false;
      }
    }
  }
  if (from < 4) {
    // The names' copies, and the board's index that carries them in place of the one without.
    bool present = false;
    if (!hasColumn(db, "scores", "name", present)) return false;
    if (!present &&
        sqlite3_exec(db, "ALTER TABLE scores ADD COLUMN name TEXT NOT NULL DEFAULT ''; "
                         "UPDATE scores SET name = (SELECT p.name FROM players p WHERE p.id = scores.player)",
                     nullptr, nullptr, nullptr) != SQLITE_OK) {
      return false;
    }
    if (sqlite3_exec(db, "CREATE INDEX IF NOT EXISTS scores_board ON scores(mode, high, ord, seq, name); "
                         "DROP INDEX IF EXISTS scores_order",
                     nullptr, nullptr, nullptr) != SQLITE_OK) {
      return false;
    }
  }
  if (from < 5 && sqlite3_exec(db, "INSERT OR IGNORE INTO meta(k, v) VALUES('scores', 0)",
                               nullptr, nullptr, nullptr) != SQLITE_OK) {
    return false;
  }
  const std::string version = "PRAGMA user_version = " + std::to_string(kSchemaVersion);
  return sqlite3_exec(db, version.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

} // namespace

std::size_t SqliteRankingStore::defaultReaders() {
  // Readers only wait on the disk and the CPU, so one per core keeps every core busy.
  const unsigned cores = std::thread::hardware_concurrency();
  return std::clamp<std::size_t>(cores == 0 ? 4 : cores, 2, 64);
}

std::unique_ptr<SqliteRankingStore> SqliteRankingStore::open(const std::string& path,
                                                             std::string& error,
                                                             std::size_t readers) {
  std::unique_ptr<SqliteRankingStore> store(new SqliteRankingStore());
  store->copies_ = std::make_unique<Copies>();
  auto fail = [&](sqlite3* db, const char* what) {
    error = std::string(what) + " " + path + ": " + (db ? sqlite3_errmsg(db) : "cannot open");
    return nullptr;
  };
  store->writer_ = std::make_unique<Connection>();
  Connection& w = *store->writer_;
  if (!w.open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) return fail(w.db, "cannot open");
  {
    // WAL lets readers run beside the one writer; FULL syncs the log at every commit, so an
    // answered submission survives a crash or a power cut.
    sqlite3_stmt* stmt = nullptr;
    bool wal = false;
    if (sqlite3_prepare_v2(w.db, "PRAGMA journal_mode=WAL", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW) {
      const unsigned char* mode = sqlite3_column_text(stmt, 0);
      wal = mode && std::string(reinterpret_cast<const char*>(mode)) == "wal";
    }
    sqlite3_finalize(stmt);
    if (!wal) return fail(w.db, "cannot use WAL mode for");
  }
  if (!w.exec("PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON")) return fail(w.db, "cannot set up");
  {
    // A file with damaged pages is refused here, once, rather than failing requests forever.
    sqlite3_stmt* stmt = nullptr;
    std::string verdict;
    if (sqlite3_prepare_v2(w.db, "PRAGMA quick_check(1)", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_text(stmt, 0)) {
      verdict = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    } else {
      verdict = sqlite3_errmsg(w.db);
    }
    sqlite3_finalize(stmt);
    if (verdict != "ok") {
      std::replace(verdict.begin(), verdict.end(), '\n', ' ');
      error = "damaged database " + path + ": " + verdict;
      return nullptr;
    }
  }
  if (!w.exec("BEGIN IMMEDIATE")) return fail(w.db, "cannot create the tables of");
  bool ok = false;
  const std::int64_t version = pragmaInteger(w.db, "PRAGMA user_version", ok);
  if (!ok) return fail(w.db, "cannot read");
  if (version > kSchemaVersion) {
    error = "database " + path + " was written by a newer pellora-server (layout " +
            std::to_string(version) + ")";
    return nullptr;
  }
  if (version < kSchemaVersion && !migrate(w.db, version)) {
    return fail(w.db, "cannot create the tables of");
  }
  if (!w.exec("COMMIT")) return fail(w.db, "cannot create the tables of");
  if (!w.prepareAll()) return fail(w.db, "cannot prepare statements for");
  readers = std::max<std::size_t>(readers == 0 ? defaultReaders() : readers, 1);
  for (std::size_t i = 0; i < readers; ++i) {
    auto r = std::make_unique<Connection>();
    // Readers map the file, so that a read takes the page cache's pages in place instead of
    // copying each into a cache of its own (a quarter of the CPU of a neighbourhood answer).
    // NOTE: the resident size then counts the mapped pages once per reader (a 200 MB file
    // showed as 800 MB with four); they are the page cache's own pages, not copies.
    if (!r->open(path, SQLITE_OPEN_READWRITE) ||
        !r->exec("PRAGMA query_only=ON; PRAGMA cache_size=-8192; PRAGMA mmap_size=4294967296") ||
        !r->prepareAll()) {
      return fail(r->db, "cannot open a reader of");
    }
    store->idle_.push_back(r.get());
    store->readers_.push_back(std::move(r));
  }
  return store;
}

SqliteRankingStore::~SqliteRankingStore() {
  if (!copies_) return;
  {
    std::lock_guard<std::mutex> lock(copies_->keeperMutex);
    copies_->stopping = true;
  }
  copies_->wake.notify_all();
  if (copies_->keeper.joinable()) copies_->keeper.join();
}

bool SqliteRankingStore::bumpScores(Connection& c, std::int64_t& version) {
  Query q(c.bumpScores);
  if (q.step() != SQLITE_ROW) return false;
  version = q.integer(0);
  return true;
}

void SqliteRankingStore::publish(std::int64_t version, std::vector<CopyChange>& changes) {
  Copies& k = *copies_;
  std::unique_lock<std::shared_mutex> lock(k.mutex);
  if (k.loading) k.kept.emplace_back(version, changes);
  // Copies of another version than the one before this transaction's stay behind: another
  // process wrote in between, and they are loaded again.
  if (k.version >= 0 && k.version == version - 1) {
    k.apply(k.boards, changes);
    k.version = version;
  }
}

void SqliteRankingStore::loadBoardsSoon() {
  Copies& k = *copies_;
  std::lock_guard<std::mutex> lock(k.keeperMutex);
  if (k.keeper.joinable()) return;
  k.enabled = true;
  k.wanted = true;
  k.keeper = std::thread([this] { keepCopies(); });
}

bool SqliteRankingStore::copiesCurrent() {
  std::lock_guard<std::mutex> write(writeMutex_);
  const std::int64_t version = writer_->readScoresVersion();
  std::shared_lock<std::shared_mutex> lock(copies_->mutex);
  return version >= 0 && copies_->version == version;
}

void SqliteRankingStore::keepCopies() {
  using Clock = std::chrono::steady_clock;
  Copies& k = *copies_;
  // After a load another process's writes overtook, the next waits longer (up to a minute);
  // and loads are spaced by ten times the last one's length, so that a file other processes
  // keep writing to costs the thread a tenth of a core at most.
  Clock::duration backoff = std::chrono::seconds(1);
  std::unique_lock<std::mutex> lock(k.keeperMutex);
  while (!k.stopping) {
    k.wake.wait(lock, [&] { return k.stopping || k.wanted.load(); });
    if (k.stopping) break;
    k.wanted = false;
    lock.unlock();
    const Clock::time_point start = Clock::now();
    const bool current = copiesCurrent() || loadCopies();
    const Clock::duration took = Clock::now() - start;
    lock.lock();
    Clock::duration pause = 10 * took;
    if (current) {
      backoff = std::chrono::seconds(1);
    } else {
      pause = std::max(pause, backoff);
      backoff = std::min<Clock::duration>(2 * backoff, std::chrono::minutes(1));
      k.wanted = true; // try again after the pause
    }
    k.wake.wait_for(lock, pause, [&] { return k.stopping; });
  }
}

bool SqliteRankingStore::loadCopies() {
  Copies& k = *copies_;
  {
    std::unique_lock<std::shared_mutex> lock(k.mutex);
    k.loading = true;
    k.kept.clear();
  }
  // Every board in one snapshot, from the board's index (which holds every column read here),
  // so each board's rows arrive in their order.
  Copies::Boards boards;
  std::int64_t at = -1;
  {
    Lease lease = leaseReader();
    Connection& c = *lease;
    ReadTransaction txn(c);
    if (txn.ok()) at = c.readScoresVersion();
    if (at >= 0) {
      std::vector<MirrorChange> rows;
      Board board{-1, false};
      auto finish = [&] {
        if (rows.empty()) return;
        auto copy = std::make_unique<BoardMirror>(board);
        copy->load(rows);
        boards[{board.mode, board.highFirst}] = std::move(copy);
        rows.clear();
      };
      Query q(c.allScores);
      int rc;
      while ((rc = q.step()) == SQLITE_ROW) {
        const Board rowBoard{static_cast<long>(q.integer(0)), q.integer(1) != 0};
        if (rowBoard.mode != board.mode || rowBoard.highFirst != board.highFirst) {
          finish();
          board = rowBoard;
        }
        rows.push_back(MirrorChange{0, q.integer(2), true, q.integer(3), q.integer(4), q.text(5)});
      }
      finish();
      if (rc != SQLITE_DONE) {
        logError(c.db, "load the boards");
        at = -1;
      }
    }
  }
  // What this store wrote during the load follows it, under the write lock so that nothing
  // commits in between; a version it did not write means another process did: not current.
  std::lock_guard<std::mutex> write(writeMutex_);
  const std::int64_t now = writer_->readScoresVersion();
  Copies::Boards old;
  {
    std::unique_lock<std::shared_mutex> lock(k.mutex);
    k.loading = false;
    std::vector<std::pair<std::int64_t, std::vector<CopyChange>>> kept;
    kept.swap(k.kept);
    if (at < 0 || now < 0) return false;
    for (const auto& [version, changes] : kept) {
      if (version <= at) continue; // in the snapshot already
      if (version != at + 1) return false;
      k.apply(boards, changes);
      at = version;
    }
    if (at != now) return false;
    old.swap(k.boards);
    k.boards.swap(boards);
    k.version = now;
  }
  return true; // the old copies go here, outside the lock
}

StoreStatus SqliteRankingStore::fromCopy(
    const std::string& uuid, const Board& board,
    const std::function<bool(const BoardMirror& copy, std::int64_t player)>& answer,
    const std::string* expectedHash, bool* stale, bool& answered) {
  answered = true;
  std::int64_t player = 0;
  std::int64_t version = 0;
  {
    Lease lease = leaseReader();
    Connection& c = *lease;
    Query q(expectedHash ? c.playerHashForCopy : c.playerForCopy);
    q.bind(1, uuid);
    const int rc = q.step();
    if (rc == SQLITE_DONE) return StoreStatus::NotFound;
    if (rc != SQLITE_ROW) {
      logError(c.db, "find the player");
      return StoreStatus::Failed;
    }
    if (expectedHash && q.text(2) != *expectedHash) {
      *stale = true;
      return StoreStatus::Ok;
    }
    player = q.integer(0);
    version = q.integer(1);
  }
  Copies& k = *copies_;
  if (!k.enabled) {
    answered = false;
    return StoreStatus::Ok;
  }
  std::shared_lock<std::shared_mutex> lock(k.mutex);
  // NOTE: only copies of the very version read: with a newer one, the player's row id might
  // already belong to someone else (SQLite may give a deleted last id again).
  if (k.version != version) {
    const bool behind = k.version < version;
    lock.unlock();
    if (behind) k.want();
    answered = false;
    return StoreStatus::Ok;
  }
  auto it = k.boards.find({board.mode, board.highFirst});
  return it != k.boards.end() && answer(*it->second, player) ? StoreStatus::Ok
                                                             : StoreStatus::NotFound;
}

SqliteRankingStore::Lease SqliteRankingStore::leaseReader() {
  std::unique_lock<std::mutex> lock(poolMutex_);
  poolFree_.wait(lock, [this] { return !idle_.empty(); });
  Connection* c = idle_.back();
  idle_.pop_back();
  return Lease(*this, c);
}

bool SqliteRankingStore::saveAccount(const Account& account) {
  std::lock_guard<std::mutex> lock(writeMutex_);
  Connection& c = *writer_;
  WriteTransaction txn(c);
  if (!txn.ok()) return false;
  // A new name of a known player may be in a top list: the lists are read again.
  bool renamed = false;
  {
    Query q(c.findAccount);
    q.bind(1, account.uuid);
    const int rc = q.step();
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
      logError(c.db, "save account");
      return false;
    }
    renamed = rc == SQLITE_ROW && q.text(0) != account.name;
  }
  Query q(c.upsertAccount);
  q.bind(1, account.uuid).bind(2, account.name).bind(3, account.passwordHash);
  q.bind(4, static_cast<std::int64_t>(std::time(nullptr)));
  if (q.step() != SQLITE_DONE || (renamed && !c.run(c.bumpTop))) {
    logError(c.db, "save account");
    return false;
  }
  std::vector<CopyChange> changes;
  std::int64_t version = 0;
  if (renamed) {
    {
      Query copies(c.renameScores);
      copies.bind(1, account.uuid).bind(2, account.name);
      if (copies.step() != SQLITE_DONE) {
        logError(c.db, "save account");
        return false;
      }
    }
    const std::int64_t player = c.lookUpPlayer(account.uuid);
    Query q(c.playerScores);
    q.bind(1, player);
    int rc;
    while ((rc = q.step()) == SQLITE_ROW) {
      changes.push_back({Board{static_cast<long>(q.integer(0)), q.integer(1) != 0},
                         MirrorChange{0, player, true, q.integer(2), q.integer(3), account.name}});
    }
    if (player <= 0 || rc != SQLITE_DONE || !bumpScores(c, version)) {
      logError(c.db, "save account");
      return false;
    }
  }
  if (!txn.commit()) return false;
  if (renamed) publish(version, changes);
  return true;
}

StoreStatus SqliteRankingStore::findAccount(const std::string& uuid, Account& account) {
  Lease lease = leaseReader();
  Connection& c = *lease;
  Query q(c.findAccount);
  q.bind(1, uuid);
  int rc = q.step();
  if (rc == SQLITE_ROW) {
    account.uuid = uuid;
    account.name = q.text(0);
    account.passwordHash = q.text(1);
    return StoreStatus::Ok;
  }
  if (rc == SQLITE_DONE) return StoreStatus::NotFound;
  logError(c.db, "find account");
  return StoreStatus::Failed;
}

StoreStatus SqliteRankingStore::submitScore(const std::string& uuid, const Board& board,
                                            long score, long& best, Proof proof) {
  if (!isStorableScore(score)) {
    std::fprintf(stderr, "ranking store: submit score: %ld is out of range\n", score);
    return StoreStatus::Failed;
  }
  Submission mine;
  mine.uuid = uuid;
  mine.board = board;
  mine.score = score;
  mine.proof = proof;
  std::unique_lock<std::mutex> lock(batchMutex_);
  queued_.push_back(&mine);
  // The first to find no batch being written writes every submission queued by then; the
  // others wait for theirs to be written, by it or by the next writer.
  while (!mine.done) {
    if (writing_) {
      batchDone_.wait(lock);
      continue;
    }
    writing_ = true;
    std::vector<Submission*> batch;
    batch.swap(queued_);
    lock.unlock();
    writeBatch(batch);
    lock.lock();
    for (Submission* s : batch) s->done = true;
    writing_ = false;
    batchDone_.notify_all();
  }
  if (mine.status == StoreStatus::Ok) best = mine.best;
  return mine.status;
}

std::size_t SqliteRankingStore::waitingSubmissions() {
  std::lock_guard<std::mutex> lock(batchMutex_);
  return queued_.size();
}

void SqliteRankingStore::writeBatch(std::vector<Submission*>& batch) {
  std::lock_guard<std::mutex> lock(writeMutex_);
  Connection& c = *writer_;
  for (Submission* s : batch) s->status = StoreStatus::Failed;
  WriteTransaction txn(c);
  if (!txn.ok()) return;
  std::vector<StoreStatus> statuses;
  std::vector<CopyChange> changes;
  for (Submission* s : batch) {
    const StoreStatus status = applySubmission(*s, changes);
    if (status == StoreStatus::Failed) return; // rolled back: every one of them failed
    statuses.push_back(status);
  }
  std::int64_t version = 0;
  if (!changes.empty() && !bumpScores(c, version)) {
    logError(c.db, "submit score");
    return;
  }
  if (!txn.commit()) return;
  ++transactions_;
  if (!changes.empty()) publish(version, changes);
  for (std::size_t i = 0; i < batch.size(); ++i) batch[i]->status = statuses[i];
}

// One submission inside the batch's transaction.
StoreStatus SqliteRankingStore::applySubmission(Submission& s, std::vector<CopyChange>& changes) {
  Connection& c = *writer_;
  const Board& board = s.board;
  auto failed = [&] {
    logError(c.db, "submit score");
    return StoreStatus::Failed;
  };
  std::string name;
  std::int64_t player = c.lookUpPlayer(s.uuid, &name);
  if (player < 0) return failed();
  if (player == 0) return StoreStatus::NotFound;

  const std::int64_t key = keyOf(board, s.score);
  std::int64_t oldKey = 0;
  std::int64_t oldSeq = 0;
  bool oldVerified = false;
  StoreStatus existing = c.lookUpScore(board, player, oldKey, oldSeq, &oldVerified);
  if (existing == StoreStatus::Failed) return failed();
  const std::int64_t verified = s.proof == Proof::Unverified ? 0 : 1;
  const std::int64_t suspect = s.proof == Proof::Suspect ? 1 : 0;
  if (existing == StoreStatus::Ok && oldKey == key && !oldVerified && verified) {
    Query q(c.markScore);
    q.bind(board).bind(3, player).bind(4, verified).bind(5, suspect);
    if (q.step() != SQLITE_DONE) return failed();
    s.best = s.score;
    return StoreStatus::Ok;
  }
  if (existing == StoreStatus::Ok && oldKey <= key) {
    s.best = scoreOf(board, oldKey); // not better: nothing to write
    return StoreStatus::Ok;
  }
  const std::int64_t seq = c.takeSeq(1);
  if (seq < 0) return failed();
  {
    Query q(existing == StoreStatus::Ok ? c.updateScore : c.insertScore);
    q.bind(board).bind(3, player).bind(4, key).bind(5, seq).bind(6, verified).bind(7, suspect);
    if (q.step() != SQLITE_DONE) return failed();
  }
  if (existing == StoreStatus::Ok && !c.removeCount(board, oldKey)) return failed();
  if (!c.addCount(board, key, 1)) return failed();
  for (const auto& [node, delta] : treeChanges(board, existing == StoreStatus::Ok, oldKey, key)) {
    if (!c.addTree(board, node, delta)) return failed();
  }
  // Equal scores rank in arrival order, so the new row is in the top list exactly when this
  // many players or fewer hold its key or better.
  const std::int64_t upTo = c.countUpTo(board, key);
  if (upTo < 0 || (upTo <= kCachedTopRows && !c.run(c.bumpTop))) return failed();
  changes.push_back({board, MirrorChange{0, player, true, key, seq, std::move(name)}});
  s.best = s.score;
  return StoreStatus::Ok;
}

StoreStatus SqliteRankingStore::rankOf(const std::string& uuid, const Board& board, long& rank,
                                       long& best) {
  bool answered = false;
  const StoreStatus status = fromCopy(
      uuid, board,
      [&](const BoardMirror& copy, std::int64_t player) { return copy.rank(player, rank, best); },
      nullptr, nullptr, answered);
  return answered ? status : rankInFile(uuid, board, rank, best);
}

StoreStatus SqliteRankingStore::rowsAround(const std::string& uuid, const Board& board,
                                           std::size_t limit, std::vector<RankRow>& rows) {
  bool stale = false;
  return neighbourhood(uuid, nullptr, board, limit, rows, stale);
}

StoreStatus SqliteRankingStore::rowsAroundAs(const std::string& uuid, const std::string& passwordHash,
                                             const Board& board, std::size_t limit,
                                             std::vector<RankRow>& rows, bool& stale) {
  return neighbourhood(uuid, &passwordHash, board, limit, rows, stale);
}

StoreStatus SqliteRankingStore::neighbourhood(const std::string& uuid, const std::string* passwordHash,
                                              const Board& board, std::size_t limit,
                                              std::vector<RankRow>& rows, bool& stale) {
  rows.clear();
  stale = false;
  if (limit == 0) return StoreStatus::Ok;
  bool answered = false;
  const StoreStatus status = fromCopy(
      uuid, board,
      [&](const BoardMirror& copy, std::int64_t player) { return copy.around(player, limit, rows); },
      passwordHash, &stale, answered);
  return answered ? status : rowsAroundInFile(uuid, board, limit, rows);
}

StoreStatus SqliteRankingStore::rankInFile(const std::string& uuid, const Board& board, long& rank,
                                           long& best) {
  Lease lease = leaseReader();
  Connection& c = *lease;
  ReadTransaction txn(c);
  if (!txn.ok()) return StoreStatus::Failed;
  std::int64_t player = c.lookUpPlayer(uuid);
  if (player <= 0) return player == 0 ? StoreStatus::NotFound : StoreStatus::Failed;
  std::int64_t key = 0;
  std::int64_t seq = 0;
  StoreStatus found = c.lookUpScore(board, player, key, seq);
  if (found != StoreStatus::Ok) return found;
  std::int64_t better = c.countBetter(board, key);
  if (better < 0) {
    logError(c.db, "rank");
    return StoreStatus::Failed;
  }
  rank = static_cast<long>(better + 1);
  best = scoreOf(board, key);
  return StoreStatus::Ok;
}

bool SqliteRankingStore::topRows(const Board& board, std::size_t limit, const std::string& uuid,
                                 std::vector<RankRow>& rows) {
  rows.clear();
  Lease lease = leaseReader();
  Connection& c = *lease;
  // The version first, in its own snapshot: rows read after it are at least as new.
  const std::int64_t version = c.readTopVersion();
  if (version < 0) {
    logError(c.db, "top rows");
    return false;
  }
  if (topCache_.get(board, version, limit, uuid, rows)) return true;
  const std::int64_t read = std::max<std::int64_t>(static_cast<std::int64_t>(limit), kCachedTopRows);
  std::vector<CachedTopRow> cached;
  {
    Query q(c.top);
    q.bind(board).bind(3, read);
    int rc;
    while ((rc = q.step()) == SQLITE_ROW) cached.push_back({q.integer(0), q.text(1), q.text(2)});
    if (rc != SQLITE_DONE) {
      logError(c.db, "top rows");
      return false;
    }
  }
  rankedTopRows(board, cached, limit, uuid, rows);
  if (read == kCachedTopRows) topCache_.put(board, version, std::move(cached));
  return true;
}

StoreStatus SqliteRankingStore::rowsAroundInFile(const std::string& uuid, const Board& board,
                                                 std::size_t limit, std::vector<RankRow>& rows) {
  rows.clear();
  Lease lease = leaseReader();
  Connection& c = *lease;
  ReadTransaction txn(c);
  if (!txn.ok()) return StoreStatus::Failed;
  auto failed = [&] {
    logError(c.db, "rows around");
    rows.clear();
    return StoreStatus::Failed;
  };
  std::int64_t me = c.lookUpPlayer(uuid);
  if (me < 0) return failed();
  if (me == 0) return StoreStatus::NotFound;
  std::int64_t myKey = 0;
  std::int64_t mySeq = 0;
  StoreStatus found = c.lookUpScore(board, me, myKey, mySeq);
  if (found == StoreStatus::Failed) return failed();
  if (found == StoreStatus::NotFound) return found;

  std::vector<ListedRow> before;
  std::vector<ListedRow> after;
  const bool read = readWindow(
      limit,
      [&](bool above, std::size_t n, std::vector<ListedRow>& out) {
        return c.listRows(above ? c.before : c.after, board, myKey, mySeq, n, out);
      },
      before, after);
  if (!read) return failed();
  const std::size_t beforeCount = before.size();
  const std::size_t afterCount = after.size();

  std::vector<ListedRow> window;
  window.reserve(beforeCount + 1 + afterCount);
  for (std::size_t i = beforeCount; i > 0; --i) window.push_back(std::move(before[i - 1]));
  window.push_back({myKey, me, std::string()});
  for (std::size_t i = 0; i < afterCount; ++i) window.push_back(std::move(after[i]));

  {
    Query q(c.findAccount);
    q.bind(1, uuid);
    if (q.step() != SQLITE_ROW) return failed();
    window[beforeCount].name = q.text(0);
  }

  // One prefix sum for the first row, then the counts of the keys in the window, read in one
  // range.
  std::int64_t better = c.countBetter(board, window.front().key);
  std::vector<std::pair<std::int64_t, std::int64_t>> counts;
  if (better < 0 || !c.countsIn(board, window.front().key, window.back().key, counts)) {
    return failed();
  }
  std::vector<std::int64_t> keys;
  keys.reserve(window.size());
  for (const ListedRow& row : window) keys.push_back(row.key);
  std::vector<long> ranks;
  if (!windowRanks(better, keys, counts, ranks)) return failed();
  for (std::size_t i = 0; i < window.size(); ++i) {
    RankRow row;
    row.rank = ranks[i];
    row.score = scoreOf(board, window[i].key);
    row.name = std::move(window[i].name);
    row.mine = i == beforeCount;
    rows.push_back(std::move(row));
  }
  return StoreStatus::Ok;
}

bool SqliteRankingStore::importPlayers(const Board& board,
                                       const std::vector<ImportedPlayer>& players) {
  std::lock_guard<std::mutex> lock(writeMutex_);
  Connection& c = *writer_;
  WriteTransaction txn(c);
  if (!txn.ok()) return false;
  const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
  for (const ImportedPlayer& p : players) {
    if (!isStorableScore(p.score)) {
      std::fprintf(stderr, "ranking store: import players: %ld is out of range\n", p.score);
      return false;
    }
  }
  std::int64_t seq = c.takeSeq(static_cast<std::int64_t>(players.size()));
  if (seq < 0) {
    logError(c.db, "import players");
    return false;
  }
  seq -= static_cast<std::int64_t>(players.size());
  std::map<std::int64_t, std::int64_t> counts;
  std::vector<CopyChange> changes;
  changes.reserve(players.size());
  for (const ImportedPlayer& p : players) {
    {
      Query q(c.insertAccount);
      q.bind(1, p.uuid).bind(2, p.name).bind(3, p.passwordHash).bind(4, now);
      if (q.step() != SQLITE_DONE) {
        logError(c.db, "import players");
        return false;
      }
    }
    const std::int64_t player = sqlite3_last_insert_rowid(c.db);
    const std::int64_t key = keyOf(board, p.score);
    Query q(c.insertScore);
    q.bind(board).bind(3, player).bind(4, key).bind(5, ++seq).bind(6, std::int64_t{0}).bind(7, std::int64_t{0});
    if (q.step() != SQLITE_DONE) {
      logError(c.db, "import players");
      return false;
    }
    changes.push_back({board, MirrorChange{0, player, true, key, seq, p.name}});
    ++counts[key];
  }
  for (const auto& [key, n] : counts) {
    if (!c.addCount(board, key, n)) {
      logError(c.db, "import players");
      return false;
    }
  }
  for (const auto& [node, n] : treeOf(board, counts)) {
    if (!c.addTree(board, node, n)) {
      logError(c.db, "import players");
      return false;
    }
  }
  std::int64_t version = 0;
  if (!c.run(c.bumpTop) || !bumpScores(c, version)) {
    logError(c.db, "import players");
    return false;
  }
  if (!txn.commit()) return false;
  publish(version, changes);
  return true;
}

} // namespace server

namespace server {

StoreStatus SqliteRankingStore::removePlayer(const std::string& uuid) {
  std::lock_guard<std::mutex> lock(writeMutex_);
  Connection& c = *writer_;
  WriteTransaction txn(c);
  if (!txn.ok()) return StoreStatus::Failed;
  auto failed = [&] {
    logError(c.db, "remove player");
    return StoreStatus::Failed;
  };
  const std::int64_t player = c.lookUpPlayer(uuid);
  if (player < 0) return failed();
  if (player == 0) return StoreStatus::NotFound;
  std::vector<std::pair<Board, std::int64_t>> held;
  {
    Query q(c.playerScores);
    q.bind(1, player);
    int rc;
    while ((rc = q.step()) == SQLITE_ROW) {
      held.push_back({Board{static_cast<long>(q.integer(0)), q.integer(1) != 0}, q.integer(2)});
    }
    if (rc != SQLITE_DONE) return failed();
  }
  std::vector<CopyChange> changes;
  for (const auto& [board, key] : held) {
    if (!c.dropScore(board, player, key)) return failed();
    changes.push_back({board, MirrorChange{0, player, false, key, 0, std::string()}});
  }
  {
    Query q(c.deletePlayer);
    q.bind(1, player);
    if (q.step() != SQLITE_DONE) return failed();
  }
  std::int64_t version = 0;
  if (!c.run(c.bumpTop) || !bumpScores(c, version)) return failed();
  if (!txn.commit()) return StoreStatus::Failed;
  publish(version, changes);
  return StoreStatus::Ok;
}

StoreStatus SqliteRankingStore::removeScore(const std::string& uuid, const Board& board) {
  std::lock_guard<std::mutex> lock(writeMutex_);
  Connection& c = *writer_;
  WriteTransaction txn(c);
  if (!txn.ok()) return StoreStatus::Failed;
  auto failed = [&] {
    logError(c.db, "remove score");
    return StoreStatus::Failed;
  };
  const std::int64_t player = c.lookUpPlayer(uuid);
  if (player < 0) return failed();
  if (player == 0) return StoreStatus::NotFound;
  std::int64_t key = 0, seq = 0;
  StoreStatus found = c.lookUpScore(board, player, key, seq);
  if (found == StoreStatus::Failed) return failed();
  if (found == StoreStatus::NotFound) return found;
  std::int64_t version = 0;
  if (!c.dropScore(board, player, key) || !c.run(c.bumpTop) || !bumpScores(c, version)) {
    return failed();
  }
  if (!txn.commit()) return StoreStatus::Failed;
  std::vector<CopyChange> changes{{board, MirrorChange{0, player, false, key, seq, std::string()}}};
  publish(version, changes);
  return StoreStatus::Ok;
}

bool SqliteRankingStore::exportBoard(
    const Board& board, const std::function<bool(const RankRow& row, const std::string& uuid)>& emit) {
  Lease lease = leaseReader();
  Connection& c = *lease;
  ReadTransaction txn(c);
  if (!txn.ok()) return false;
  Query q(c.exportRows);
  q.bind(board);
  RankRow row;
  TopRanks ranks;
  int rc;
  while ((rc = q.step()) == SQLITE_ROW) {
    const std::int64_t key = q.integer(0);
    row.rank = ranks.next(key);
    row.score = scoreOf(board, key);
    row.name = q.text(2);
    row.proof = q.integer(4) ? Proof::Suspect : q.integer(3) ? Proof::Verified : Proof::Unverified;
    if (!emit(row, q.text(1))) return false;
  }
  if (rc != SQLITE_DONE) {
    logError(c.db, "export");
    return false;
  }
  return true;
}

} // namespace server
