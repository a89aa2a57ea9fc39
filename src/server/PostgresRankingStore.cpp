// The ranking store for many servers: one PostgreSQL database shared by every process.
#include "server/PostgresRankingStore.h"

#include <algorithm>
#include <future>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <shared_mutex>
#include <thread>
#include <tuple>
#include <utility>

#include <libpq-fe.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "server/BoardMirror.h"
#include "server/ScoreTree.h"

namespace server {
namespace {

// Layout 2 adds the scores' `verified` and `suspect` flags (a replayed round log; an inhuman one);
// layout 3 the stripes of score_tree (a server of layout 2 would write it wrongly); layout 4 each
// score's copy of its player's name and the log of the boards' changes (a server of layout 3
// would leave the one empty and not write the other).
constexpr int kSchemaVersion = 4;
// Serialises the creation and upgrade of the tables between servers starting together.
constexpr const char* kSchemaLockKey = "726300115";
constexpr int kAttempts = 5; // for transactions that lost a deadlock or a serialisation race

// In a statement of a write: the top version its transaction wrote, 0 when none (set by the
// trigger on pellora_meta below, for the transaction only).
constexpr const char* kWrittenTop = "COALESCE(NULLIF(current_setting('pellora.top_version', true), ''), '0')::bigint";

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
ALTER TABLE scores ADD COLUMN IF NOT EXISTS verified smallint NOT NULL DEFAULT 0;
ALTER TABLE scores ADD COLUMN IF NOT EXISTS suspect smallint NOT NULL DEFAULT 0;
-- Each score keeps a copy of its player's name, and the board's index carries it, so that a
-- neighbourhood reads its rows from the index alone: joining players for the names cost four
-- of every five pages a neighbourhood read (1.3-1.7 ms of database time on a million players).
-- pellora_save_account keeps the copies of a renamed player.
DO $$ BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_attribute WHERE attrelid = 'scores'::regclass AND attname = 'name'
                 AND NOT attisdropped) THEN
    ALTER TABLE scores ADD COLUMN name text NOT NULL DEFAULT '';
    UPDATE scores s SET name = p.name FROM players p WHERE p.id = s.player;
  END IF;
END $$;
CREATE INDEX IF NOT EXISTS scores_board ON scores(mode, high, ord, seq) INCLUDE (name);
DROP INDEX IF EXISTS scores_order;
-- Every change of a board's rows (a new best, a new name, a removal: ord NULL), which each
-- server reads to keep its copy of the board in memory, and which a server prunes after two
-- minutes (a server whose copy has not read the log for one loads it again). A server reads
-- the rows of the transactions that may not have ended at its last read (xid from that read's
-- snapshot xmin on), so a row that commits late is not missed. NOTE: `at` is the time of the
-- insert, not of the commit: every write here is one short transaction.
-- `ver` of a score is the number of the change that wrote it: a player's changes are
-- serialised by the player's row lock, so a later change has a larger number.
ALTER TABLE scores ADD COLUMN IF NOT EXISTS ver bigint NOT NULL DEFAULT 0;
CREATE TABLE IF NOT EXISTS score_log(
  id bigserial PRIMARY KEY,
  xid xid8 NOT NULL DEFAULT pg_current_xact_id(),
  at timestamptz NOT NULL DEFAULT clock_timestamp(),
  mode integer NOT NULL,
  high smallint NOT NULL,
  player bigint NOT NULL,
  ord bigint,
  seq bigint NOT NULL,
  name text NOT NULL);
CREATE INDEX IF NOT EXISTS score_log_since ON score_log(mode, high, xid);
CREATE INDEX IF NOT EXISTS score_log_age ON score_log USING brin(at);
-- Takes the log's old rows away, one server at a time (the log's own oid in the lock's key:
-- a database that holds several schemas prunes each on its own).
CREATE OR REPLACE FUNCTION pellora_prune_log() RETURNS void LANGUAGE plpgsql AS $$
BEGIN
  IF pg_try_advisory_xact_lock(726300116, 'score_log'::regclass::oid::integer) THEN
    DELETE FROM score_log WHERE at < clock_timestamp() - interval '2 minutes';
  END IF;
END $$;
CREATE SEQUENCE IF NOT EXISTS score_seq;
-- Layout 3 kept per-key counts and a Fenwick tree of the buckets for ranks; every server now
-- ranks from its copy of the board, and the top list's check reads the board's index.
DROP TABLE IF EXISTS score_counts, score_tree;
DROP FUNCTION IF EXISTS pellora_stripe(integer), pellora_tree_path(integer), pellora_tree_prefix(integer);
-- Submissions in one statement (one round trip) and one commit: those that arrived together
-- go in one call (a server's group commit), each answered by a row: at, its place in the
-- arrays; found, false for an unknown uuid; best; stale. Most do not beat the stored best and
-- are answered from a read, without the row lock; a better one locks the player's row, so
-- that one player's submissions are serialised wherever they arrive, and writes the score
-- and its line in the log of changes (no row that other players' submissions write too, but
-- for the top version below).
-- p_hashes ('': not checked): the account's password hash the caller verified the password
-- against; when the account holds another now (registered again), nothing is written and stale
-- is true, so that a player verified already submits in one round trip.
-- p_verified, p_suspect: the score's proof (a replayed round log; an inhuman one). An equal score
-- with a proof gives an unverified best its flags, in its place among equals. A score that ends
-- among the first 100 players (kCachedTopRows; equal scores rank in arrival order) bumps the top
-- version, which every server's cached top lists depend on. NOTE: concurrent submissions not
-- yet committed are not counted, which can only make a bump more likely.
-- WARNING: players' rows are locked in the order of their uuids, and the top version once,
-- last, so that calls of many servers with players in common never deadlock.
DROP FUNCTION IF EXISTS pellora_submit(text, integer, smallint, bigint);
DROP FUNCTION IF EXISTS pellora_submit(text, integer, smallint, bigint, smallint, smallint);
CREATE OR REPLACE FUNCTION pellora_submit_many(p_uuids text[], p_modes integer[], p_highs smallint[],
                                               p_keys bigint[], p_verified smallint[], p_suspect smallint[],
                                               p_hashes text[])
RETURNS TABLE(at integer, found boolean, best bigint, stale boolean) LANGUAGE plpgsql AS $$
DECLARE
  v_at integer;
  v_bump boolean := false;
  i_uuid text; -- the item at v_at
  i_mode integer;
  i_high smallint;
  i_key bigint;
  i_verified smallint;
  i_suspect smallint;
  i_hash text;
  v_id bigint;
  v_name text;
  v_hash text;
  v_seq bigint;
  v_ver bigint;
  v_old bigint;
  v_verified smallint;
  v_had boolean;
BEGIN
  FOR v_at IN SELECT u.i FROM unnest(p_uuids) WITH ORDINALITY AS u(uuid, i) ORDER BY u.uuid, u.i LOOP
    i_uuid := p_uuids[v_at]; i_mode := p_modes[v_at]; i_high := p_highs[v_at]; i_key := p_keys[v_at];
    i_verified := p_verified[v_at]; i_suspect := p_suspect[v_at]; i_hash := NULLIF(p_hashes[v_at], '');
    SELECT p.id, p.pwhash, s.ord, s.verified INTO v_id, v_hash, v_old, v_verified FROM players p LEFT JOIN scores s
      ON s.player = p.id AND s.mode = i_mode AND s.high = i_high WHERE p.uuid = i_uuid;
    IF v_id IS NULL THEN RETURN QUERY SELECT v_at, false, 0::bigint, false; CONTINUE; END IF;
    IF i_hash IS NOT NULL AND v_hash <> i_hash THEN RETURN QUERY SELECT v_at, true, 0::bigint, true; CONTINUE; END IF;
    IF v_old IS NOT NULL AND v_old <= i_key AND NOT (v_old = i_key AND v_verified = 0 AND i_verified = 1) THEN
      RETURN QUERY SELECT v_at, true, v_old, false; CONTINUE;
    END IF;
    SELECT id, name, pwhash INTO v_id, v_name, v_hash FROM players WHERE uuid = i_uuid FOR UPDATE;
    IF v_id IS NULL THEN RETURN QUERY SELECT v_at, false, 0::bigint, false; CONTINUE; END IF;
    IF i_hash IS NOT NULL AND v_hash <> i_hash THEN RETURN QUERY SELECT v_at, true, 0::bigint, true; CONTINUE; END IF;
    SELECT ord, verified INTO v_old, v_verified FROM scores WHERE mode = i_mode AND high = i_high AND player = v_id;
    v_had := FOUND;
    IF v_had AND v_old = i_key AND v_verified = 0 AND i_verified = 1 THEN
      UPDATE scores SET verified = i_verified, suspect = i_suspect
        WHERE mode = i_mode AND high = i_high AND player = v_id;
      RETURN QUERY SELECT v_at, true, i_key, false; CONTINUE;
    END IF;
    IF v_had AND v_old <= i_key THEN RETURN QUERY SELECT v_at, true, v_old, false; CONTINUE; END IF;
    v_seq := nextval('score_seq');
    INSERT INTO score_log(mode, high, player, ord, seq, name) VALUES(i_mode, i_high, v_id, i_key, v_seq, v_name)
      RETURNING id INTO v_ver;
    INSERT INTO scores(mode, high, player, ord, seq, verified, suspect, name, ver)
      VALUES(i_mode, i_high, v_id, i_key, v_seq, i_verified, i_suspect, v_name, v_ver)
      ON CONFLICT(player, mode, high) DO UPDATE SET ord = excluded.ord, seq = excluded.seq,
        verified = excluded.verified, suspect = excluded.suspect, name = excluded.name, ver = excluded.ver;
    -- Among the first 100 with those of equal score: at most 100 rows of the board's index up to
    -- this key (the new row included). Once one has, the others need not be counted.
    IF NOT v_bump THEN
      v_bump := (SELECT count(*) FROM (SELECT 1 FROM scores WHERE mode = i_mode AND high = i_high
                                         AND ord <= i_key LIMIT 101) AS top) <= 100;
    END IF;
    RETURN QUERY SELECT v_at, true, i_key, false;
  END LOOP;
  IF v_bump THEN
    INSERT INTO pellora_meta(k, v) VALUES('top', 1) ON CONFLICT(k) DO UPDATE SET v = pellora_meta.v + 1;
  END IF;
END $$;
-- One submission, for servers of an earlier build on the same database (this one sends every
-- submission through pellora_submit_many).
DROP FUNCTION IF EXISTS pellora_submit_one(text, integer, smallint, bigint, smallint, smallint, text);
CREATE OR REPLACE FUNCTION pellora_submit(p_uuid text, p_mode integer, p_high smallint, p_key bigint,
                                          p_verified smallint, p_suspect smallint, p_hash text)
RETURNS TABLE(found boolean, best bigint, stale boolean) LANGUAGE plpgsql AS $$
BEGIN
  RETURN QUERY SELECT m.found, m.best, m.stale
    FROM pellora_submit_many(ARRAY[p_uuid], ARRAY[p_mode], ARRAY[p_high], ARRAY[p_key], ARRAY[p_verified],
                             ARRAY[p_suspect], ARRAY[COALESCE(p_hash, '')]) AS m;
END $$;
-- An account saved in one statement (one round trip). A known uuid registered again may come
-- with a new name, which its scores' copies take and a top list may show (the top version is
-- bumped; xmax is set on a row the upsert updated, not on one it inserted). WARNING: the copies are updated by a statement of their own, whose snapshot is
-- taken once this transaction holds the player's row: a submission that committed before is
-- seen, and a later one waits for the row and then reads the new name. One statement with
-- the upsert would miss the score a submission inserted while the upsert waited for the row.
CREATE OR REPLACE FUNCTION pellora_save_account(p_uuid text, p_name text, p_hash text, p_now bigint)
RETURNS void LANGUAGE plpgsql AS $$
DECLARE
  v_id bigint;
  v_existed boolean;
BEGIN
  INSERT INTO players(uuid, name, pwhash, created, updated) VALUES(p_uuid, p_name, p_hash, p_now, p_now)
    ON CONFLICT(uuid) DO UPDATE SET name = excluded.name, pwhash = excluded.pwhash, updated = excluded.updated
    RETURNING id, xmax <> 0 INTO v_id, v_existed;
  IF v_existed THEN
    WITH l AS (INSERT INTO score_log(mode, high, player, ord, seq, name)
               SELECT mode, high, player, ord, seq, p_name FROM scores WHERE player = v_id AND name <> p_name
               RETURNING id, mode, high)
      UPDATE scores s SET name = p_name, ver = l.id FROM l
        WHERE s.player = v_id AND s.mode = l.mode AND s.high = l.high;
    INSERT INTO pellora_meta(k, v) VALUES('top', 1) ON CONFLICT(k) DO UPDATE SET v = pellora_meta.v + 1;
    -- Servers that hold the account's hash forget it (see pellora_log below). NOTE: the bump
    -- above notifies already, so this commit held the notify lock before.
    PERFORM pg_notify('pellora_log', 'score_log'::regclass::oid::text || ' a ' || v_id::text);
  END IF;
END $$;
-- Every change of the top version is announced on the channel pellora_top (delivered at
-- commit, to every server listening on the database), so that a server knows the version
-- without reading it per top list. The payload is this table's oid and the version: the
-- channel is the database's, and a database may hold several schemas. The writing
-- transaction also finds the version it wrote in pellora.top_version (until it ends), so that
-- the server that wrote it knows it at once. NOTE: no new layout: a server of layout 4 that
-- does not listen reads the version per request as before, and its bumps notify as well.
-- NOTE: a notifying commit takes the database's notify lock; every bump already holds the
-- 'top' row's lock to its commit, so bumps were serialised before.
-- A server announces its changes of the boards on the channel pellora_log after their commit
-- ("<score_log's oid>"; a saved account's new hash: "<oid> a <player id>"), so that every
-- server reads the log for its copies at once rather than at its next second. NOTE: not in the
-- writing transaction: a notifying commit holds the database's notify lock until it is
-- durable, which would leave the submissions' commits one at a time.
CREATE OR REPLACE FUNCTION pellora_top_notify() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  PERFORM pg_notify('pellora_top', TG_RELID::text || ' ' || NEW.v::text);
  PERFORM set_config('pellora.top_version', NEW.v::text, true);
  RETURN NULL;
END $$;
DO $$ BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_trigger WHERE tgrelid = 'pellora_meta'::regclass
                 AND tgname = 'pellora_meta_top') THEN
    CREATE TRIGGER pellora_meta_top AFTER INSERT OR UPDATE ON pellora_meta FOR EACH ROW
      WHEN (NEW.k = 'top') EXECUTE FUNCTION pellora_top_notify();
  END IF;
END $$;
)sql";

enum Stmt {
  kBegin, kBeginRead, kCommit, kRollback, kLockSchema, kLayout, kSetLayout,
  kFindAccount, kUpsertAccount, kLockPlayer, kGetScore,
  kImportPlayers, kImportScores, kPlayerScores, kDeleteScore, kDeletePlayer, kTopVersion,
  kBumpTop, kTopRows,
  kSubmitMany, kExportRows, kLogGone, kBumpEpoch, kLogSince, kPruneLog, kMirrorHead,
  kMirrorRows, kBoardsHeld, kAnnounce, kStatementCount
};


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
      {"find_account", "SELECT name, pwhash, id FROM players WHERE uuid = $1"},
      // The top version the save wrote, if any (the subquery runs first).
      {"upsert_account",
       "SELECT " + std::string(kWrittenTop) + " FROM (SELECT pellora_save_account($1, $2, $3, $4) OFFSET 0) AS saved"},
      {"lock_player", "SELECT id FROM players WHERE uuid = $1 FOR UPDATE"},
      {"get_score", "SELECT ord, seq FROM scores WHERE mode = $1 AND high = $2 AND player = $3"},
      {"import_players",
       "INSERT INTO players(uuid, name, pwhash, created, updated) SELECT t.u, t.n, t.h, $4, $4 "
       "FROM unnest($1::text[], $2::text[], $3::text[]) AS t(u, n, h)"},
      {"import_scores",
       "INSERT INTO scores(mode, high, player, ord, seq, name) "
       "SELECT $1, $2, p.id, t.k, nextval('score_seq'), p.name FROM unnest($3::text[], $4::bigint[]) "
       "WITH ORDINALITY AS t(u, k, i) JOIN players p ON p.uuid = t.u ORDER BY t.i"},
      {"player_scores", "SELECT mode, high, ord FROM scores WHERE player = $1 ORDER BY mode, high"},
      {"delete_score", "DELETE FROM scores WHERE mode = $1 AND high = $2 AND player = $3"},
      {"delete_player", "DELETE FROM players WHERE id = $1"},
      {"top_version", "SELECT COALESCE((SELECT v FROM pellora_meta WHERE k = 'top'), 0)"},
      {"bump_top",
       "INSERT INTO pellora_meta(k, v) VALUES('top', 1) ON CONFLICT(k) DO UPDATE SET v = pellora_meta.v + 1 "
       "RETURNING v"},
      {"top_rows",
       "SELECT s.ord, p.uuid, p.name FROM scores s JOIN players p ON p.id = s.player "
       "WHERE s.mode = $1 AND s.high = $2 ORDER BY s.ord, s.seq LIMIT $3"},
      {"submit_many", "SELECT at, found, best, stale, " + std::string(kWrittenTop) +
                      " FROM pellora_submit_many($1::text[], $2::integer[], $3::smallint[], $4::bigint[],"
                      " $5::smallint[], $6::smallint[], $7::text[])"},
      {"export_rows",
       "SELECT s.ord, p.uuid, p.name, s.verified, s.suspect FROM scores s JOIN players p "
       "ON p.id = s.player WHERE s.mode = $1 AND s.high = $2 ORDER BY s.ord, s.seq"},
      {"log_gone",
       "INSERT INTO score_log(mode, high, player, ord, seq, name) VALUES($1, $2, $3, NULL, 0, '')"},
      // A bulk load is not logged row by row: the copies are loaded again.
      {"bump_epoch",
       "INSERT INTO pellora_meta(k, v) VALUES('log_epoch', 1) ON CONFLICT(k) DO UPDATE SET v = pellora_meta.v + 1"},
      // The changes of a board since `$4` (a snapshot xmin of an earlier read), after a head
      // row (kind 0: this statement's snapshot xmin and the bulk-load epoch) and a row for each
      // player of the array $1 (kind 2: its place in $1, its id, 0 when unknown, and its
      // password hash). One statement, one snapshot, however many players it asks for. NOTE:
      // in the order of the log's index, not of the changes (a copy takes changes in any
      // order): ordered by id, the generic plan walked the whole log for every read.
      {"log_since",
       "SELECT 0 AS kind, 0::bigint, pg_snapshot_xmin(pg_current_snapshot())::text::bigint, "
       "COALESCE((SELECT v FROM pellora_meta WHERE k = 'log_epoch'), 0), 0::bigint, 0::bigint, ''::text "
       "UNION ALL SELECT 2, u.i, COALESCE(p.id, 0), 0, 0, 0, COALESCE(p.pwhash, '') "
       "FROM unnest($1::text[]) WITH ORDINALITY AS u(uuid, i) LEFT JOIN players p ON p.uuid = u.uuid "
       "UNION ALL (SELECT 1, l.id, l.player, COALESCE(l.ord, 0), l.seq, "
       "CASE WHEN l.ord IS NULL THEN 0 ELSE 1 END, l.name FROM score_log l "
       "WHERE l.mode = $2 AND l.high = $3 AND l.xid >= $4::text::xid8 ORDER BY l.mode, l.high, l.xid)"},
      {"prune_log", "SELECT pellora_prune_log()"},
      {"mirror_head",
       "SELECT pg_snapshot_xmin(pg_current_snapshot())::text::bigint, "
       "COALESCE((SELECT v FROM pellora_meta WHERE k = 'log_epoch'), 0)"},
      {"mirror_rows", "SELECT player, ord, seq, name, ver FROM scores WHERE mode = $1 AND high = $2"},
      {"boards_held", "SELECT DISTINCT mode, high FROM scores"},
      // In a transaction of its own, which no answer waits for: it need not be durable.
      // The payload names the announcing store ($1), which has read its own changes already.
      {"announce",
       "SELECT set_config('synchronous_commit', 'off', true), "
       "pg_notify('pellora_log', 'score_log'::regclass::oid::text || ' s ' || $1)"},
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
    // NOTE: planning the neighbourhood's statement takes longer than running it (1 ms against
    // 0.2 ms on a million players), and a custom plan per call is what PostgreSQL tries first;
    // the generic plans use the board's indexes as well.
    Result generic(PQexec(conn, "SET plan_cache_mode = force_generic_plan"));
    // NOTE: a generic plan does not know the LIMIT of a neighbourhood's sides and planned each
    // as a parallel scan of a third of the board: starting the workers took 10 ms of its 30
    // ms on a million players (5 ms without). Every statement here reads a few hundred rows.
    Result serial(PQexec(conn, "SET max_parallel_workers_per_gather = 0"));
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

} // namespace

namespace {

// Takes one player's score off a board, with its line in the log of changes; `top` receives
// the top version it wrote.
bool dropScore(PostgresRankingStore::Connection& c, const Board& board, const std::string& player,
               std::int64_t& top) {
  if (!c.run(kDeleteScore, {boardMode(board), boardHigh(board), player}).ok()) return false;
  Result bumped = c.run(kBumpTop);
  if (!bumped.ok() || bumped.rows() != 1) return false;
  top = bumped.integer(0, 0);
  return c.run(kLogGone, {boardMode(board), boardHigh(board), player}).ok();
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
    // NOTE: eight at least, whatever the server's own cores: the store's threads take half
    // (four write, two read), and a two-core server with one of each wrote a batch at a time.
    const unsigned cores = std::thread::hardware_concurrency();
    connections = std::clamp<std::size_t>(cores == 0 ? 8 : cores, 8, 32);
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
      Result analyzed(PQexec(c->conn, "ANALYZE players, scores"));
    } else if (!c->prepareAll(error)) {
      return nullptr;
    }
    store->idle_.push_back(c.get());
    store->connections_.push_back(std::move(c));
  }
  // Half the connections at most: the rest are the workers'. NOTE: two threads read for the
  // asks (more read for fewer asks each, for little less wait and more of the database's CPU:
  // with four, a fifth fewer neighbourhoods per core); a batch of submissions runs one after
  // another in one database process, so writes need batches in parallel (one server on four
  // cores of PostgreSQL, improving submissions: 8-9k/s with two threads, 16-23k/s with four,
  // 14-16k/s with five or seven).
  const std::size_t half = std::max<std::size_t>(connections / 2, 1);
  PostgresRankingStore* s = store.get();
  store->laterAsks_ = std::make_unique<TakenTogether<LaterAsk>>(
      std::min<std::size_t>(half, 2), [s](std::vector<LaterAsk>& asks) { s->answerLater(asks); });
  store->laterWrites_ = std::make_unique<TakenTogether<LaterSubmission>>(
      std::min<std::size_t>(half, 4), [s](std::vector<LaterSubmission>& writes) { s->writeLater(writes); });
  store->stopFd_ = eventfd(0, EFD_CLOEXEC);
  // Tells this store's announcements from others' (a process may hold several stores).
  {
    static std::atomic<unsigned> made{0};
    store->announcer_ = std::to_string(getpid()) + "." + std::to_string(++made) + "." +
                        std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
  }
  store->keeper_ = std::thread([s = store.get()] { s->keepMirrors(); });
  return store;
}

struct PostgresRankingStore::MirrorSlot {
  std::shared_mutex mutex;
  bool loaded = false;
  std::uint64_t generation = 0;  // loads so far: changes read before a load are dropped
  std::int64_t watermark = 0;    // every change of a transaction with a smaller xid is applied
  std::int64_t epoch = 0;        // the database's bulk-load count the copy was loaded at
  std::chrono::steady_clock::time_point read; // when the last read of the log began
  std::uint64_t through = 0;  // the store's count of changes before that read began
  std::unique_ptr<BoardMirror> board;
};

PostgresRankingStore::~PostgresRankingStore() {
  // Their threads answer every ask and submission still waiting; later ones are refused (a
  // waiting submission is then written alone).
  if (laterAsks_) laterAsks_->stop();
  if (laterWrites_) laterWrites_->stop();
  {
    std::lock_guard<std::mutex> lock(keeperMutex_);
    keeperStopping_ = true;
  }
  keeperWake_.notify_all();
  if (stopFd_ >= 0) {
    const std::uint64_t one = 1;
    if (write(stopFd_, &one, sizeof one) != sizeof one) std::perror("ranking store: stop");
  }
  if (follower_.joinable()) follower_.join();
  if (keeper_.joinable()) keeper_.join();
  if (stopFd_ >= 0) close(stopFd_);
}

PostgresRankingStore::MirrorSlot& PostgresRankingStore::mirrorOf(const Board& board) {
  std::lock_guard<std::mutex> lock(mirrorsMutex_);
  auto& slot = mirrors_[{board.mode, board.highFirst}];
  if (!slot) slot = std::make_unique<MirrorSlot>();
  return *slot;
}

bool PostgresRankingStore::loadMirror(Connection& c, const Board& board, MirrorSlot& slot,
                                      bool& loaded) {
  std::unique_lock<std::shared_mutex> lock(slot.mutex);
  if (slot.loaded) return true;
  loaded = true;
  std::int64_t xmin = 0, epoch = 0;
  std::vector<MirrorChange> rows;
  const auto began = std::chrono::steady_clock::now();
  const std::uint64_t through = changes_.load();
  // The head and the rows in one snapshot: the log is read from that snapshot's xmin on.
  const StoreStatus status = inTransaction(c, kBeginRead, "load board", [&] {
    rows.clear();
    Result head = c.run(kMirrorHead);
    if (!head.ok() || head.rows() != 1) return StoreStatus::Failed;
    xmin = head.integer(0, 0);
    epoch = head.integer(0, 1);
    Result r = c.run(kMirrorRows, {boardMode(board), boardHigh(board)});
    if (!r.ok()) return StoreStatus::Failed;
    rows.reserve(static_cast<std::size_t>(r.rows()));
    for (int i = 0; i < r.rows(); ++i) {
      rows.push_back({r.integer(i, 4), r.integer(i, 0), true, r.integer(i, 1), r.integer(i, 2), r.text(i, 3)});
    }
    return StoreStatus::Ok;
  });
  if (status != StoreStatus::Ok) return false;
  slot.board = std::make_unique<BoardMirror>(board);
  slot.board->load(rows);
  slot.watermark = xmin;
  slot.epoch = epoch;
  slot.read = began;
  slot.through = through;
  slot.loaded = true;
  ++slot.generation;
  return true;
}

StoreStatus PostgresRankingStore::syncMirror(Connection& c, const Board& board, MirrorSlot& slot,
                                             const std::vector<std::string>& uuids,
                                             std::vector<PlayerSeen>& seen) {
  bool loadedHere = false;
  const std::string players = textArrayOf(uuids);
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (!loadMirror(c, board, slot, loadedHere)) return StoreStatus::Failed;
    std::int64_t since = 0;
    std::uint64_t generation = 0;
    const auto began = std::chrono::steady_clock::now();
    const std::uint64_t through = changes_.load();
    {
      std::unique_lock<std::shared_mutex> lock(slot.mutex);
      // WARNING: a copy that has not read the log for longer than the log keeps its rows
      // (two minutes, pruned by time) may have missed changes: loaded again, well before.
      if (!slot.loaded) continue;
      if (!loadedHere && began - slot.read > copyKeptFor_.load()) {
        slot.loaded = false;
        continue;
      }
      since = slot.watermark;
      generation = slot.generation;
    }
    Result r = c.run(kLogSince, {players, boardMode(board), boardHigh(board), str(since)});
    if (!r.ok() || r.rows() < 1 || r.integer(0, 0) != 0) {
      c.logError("board changes");
      return StoreStatus::Failed;
    }
    const std::int64_t xmin = r.integer(0, 2), epoch = r.integer(0, 3);
    seen.assign(uuids.size(), PlayerSeen{});
    int row = 1;
    for (; row < r.rows() && r.integer(row, 0) == 2; ++row) {
      const std::int64_t at = r.integer(row, 1) - 1;
      if (at < 0 || at >= static_cast<std::int64_t>(seen.size())) continue;
      seen[static_cast<std::size_t>(at)] = PlayerSeen{r.integer(row, 2), r.text(row, 6)};
    }
    std::unique_lock<std::shared_mutex> lock(slot.mutex);
    // WARNING: changes read before a load may be older than the loaded rows, and a removal
    // among them is not in the load at all: applied, an older change would bring the removed
    // row back. They are dropped, and read again from the new copy's watermark.
    if (!slot.loaded || slot.generation != generation) continue;
    // A bulk load since: the board is loaded again.
    if (epoch != slot.epoch) {
      slot.loaded = false;
      continue;
    }
    for (; row < r.rows(); ++row) {
      slot.board->apply({r.integer(row, 1), r.integer(row, 2), r.integer(row, 5) != 0, r.integer(row, 3),
                         r.integer(row, 4), r.text(row, 6)});
    }
    slot.watermark = std::max(slot.watermark, xmin);
    slot.read = std::max(slot.read, began);
    slot.through = std::max(slot.through, through);
    return StoreStatus::Ok;
  }
  std::fprintf(stderr, "ranking store: board changes: the board changed while it was read\n");
  return StoreStatus::Failed;
}

// Every second, and soon after each change made or heard of: the changes of every board copied
// here (so that a copy stays near the log's head when no one asks, and is never older than
// what the log keeps); every five seconds: the log's old rows pruned.
void PostgresRankingStore::loadBoardsSoon() {
  {
    std::lock_guard<std::mutex> lock(keeperMutex_);
    loadBoards_ = true;
    if (!followStarted_ && stopFd_ >= 0) {
      followStarted_ = true;
      follower_ = std::thread([this] { followTopVersion(); });
    }
  }
  keeperWake_.notify_all();
}

void PostgresRankingStore::heardChange() {
  ++changes_;
  {
    std::lock_guard<std::mutex> lock(keeperMutex_);
    readLogNow_ = true;
  }
  keeperWake_.notify_all();
}

void PostgresRankingStore::changedHere() {
  ++changes_;
  {
    std::lock_guard<std::mutex> lock(keeperMutex_);
    readLogNow_ = true;
    announce_ = true;
  }
  keeperWake_.notify_all();
}

void PostgresRankingStore::keepMirrors() {
  // NOTE: changes heard one after another under load are read in one go every few
  // milliseconds: the asks of that time read the log for themselves anyway.
  constexpr auto kReadsApart = std::chrono::milliseconds(5);
  constexpr auto kPruneEvery = std::chrono::seconds(5);
  using Clock = std::chrono::steady_clock;
  auto lastRead = Clock::now(), lastPrune = Clock::now();
  std::unique_lock<std::mutex> lock(keeperMutex_);
  for (;;) {
    keeperWake_.wait_until(lock, lastRead + readLogEvery_,
                           [this] { return keeperStopping_ || loadBoards_ || readLogNow_; });
    if (keeperStopping_) break;
    if (!loadBoards_ && readLogNow_ && Clock::now() < lastRead + kReadsApart) {
      keeperWake_.wait_until(lock, lastRead + kReadsApart, [this] { return keeperStopping_; });
      if (keeperStopping_) break;
    }
    const bool loadBoards = loadBoards_, announce = announce_;
    loadBoards_ = readLogNow_ = announce_ = false;
    lock.unlock();
    if (announce) {
      Lease l = lease();
      if ((*l).healthy() && !(*l).run(kAnnounce, {announcer_}).ok()) (*l).logError("announce changes");
    }
    if (loadBoards) {
      Lease l = lease();
      Result boards = (*l).healthy() ? (*l).run(kBoardsHeld) : Result(nullptr);
      for (int i = 0; boards.ok() && i < boards.rows(); ++i) {
        const Board board{static_cast<long>(boards.integer(i, 0)), boards.integer(i, 1) != 0};
        bool loaded = false;
        if (!loadMirror(*l, board, mirrorOf(board), loaded)) break;
      }
    }
    lastRead = Clock::now();
    std::vector<std::pair<Board, MirrorSlot*>> loaded;
    {
      std::lock_guard<std::mutex> slots(mirrorsMutex_);
      for (auto& [id, slot] : mirrors_) {
        std::shared_lock<std::shared_mutex> state(slot->mutex);
        if (slot->loaded) loaded.emplace_back(Board{id.first, id.second}, slot.get());
      }
    }
    for (auto& [board, slot] : loaded) {
      Lease l = lease();
      std::vector<PlayerSeen> seen;
      if ((*l).healthy()) syncMirror(*l, board, *slot, {}, seen);
    }
    if (Clock::now() - lastPrune >= kPruneEvery) {
      lastPrune = Clock::now();
      Lease l = lease();
      if ((*l).healthy() && !(*l).run(kPruneLog).ok()) (*l).logError("prune the log");
    }
    lock.lock();
  }
  // A change of a one-off command (a removal, a bulk load) is announced before it ends.
  if (announce_) {
    announce_ = false;
    lock.unlock();
    Lease l = lease();
    if ((*l).healthy() && !(*l).run(kAnnounce, {announcer_}).ok()) (*l).logError("announce changes");
  }
}

std::uint64_t PostgresRankingStore::knownEpoch() {
  std::shared_lock<std::shared_mutex> lock(knownMutex_);
  return knownEpoch_;
}

void PostgresRankingStore::keepKnown(const std::vector<std::string>& uuids, const std::vector<PlayerSeen>& seen,
                                     std::uint64_t epoch) {
  // About 200 bytes each: the players of the last minutes, not the whole board.
  constexpr std::size_t kMostKnown = 100000;
  if (!logFollowed_.load()) return;
  const auto now = std::chrono::steady_clock::now();
  std::unique_lock<std::shared_mutex> lock(knownMutex_);
  if (epoch != knownEpoch_) return;
  for (std::size_t i = 0; i < uuids.size() && i < seen.size(); ++i) {
    if (seen[i].id == 0) continue;
    auto it = known_.find(uuids[i]);
    if (it == known_.end()) {
      if (known_.size() >= kMostKnown) {
        uuidOf_.erase(known_.begin()->second.id);
        known_.erase(known_.begin());
      }
      it = known_.emplace(uuids[i], KnownPlayer{}).first;
    } else {
      uuidOf_.erase(it->second.id);
    }
    it->second = KnownPlayer{seen[i].id, seen[i].passwordHash, now};
    uuidOf_[seen[i].id] = uuids[i];
  }
}

void PostgresRankingStore::forgetKnown(const std::string* uuid, std::int64_t id) {
  std::unique_lock<std::shared_mutex> lock(knownMutex_);
  ++knownEpoch_;
  std::string byId;
  if (!uuid) {
    auto at = uuidOf_.find(id);
    if (at == uuidOf_.end()) return;
    byId = at->second;
    uuid = &byId;
  }
  auto it = known_.find(*uuid);
  if (it == known_.end()) return;
  uuidOf_.erase(it->second.id);
  known_.erase(it);
}

void PostgresRankingStore::forgetAllKnown() {
  std::unique_lock<std::shared_mutex> lock(knownMutex_);
  ++knownEpoch_;
  known_.clear();
  uuidOf_.clear();
}

bool PostgresRankingStore::rowsAroundAtHand(const std::string& uuid, const std::string& passwordHash,
                                            const Board& board, std::size_t limit, std::vector<RankRow>& rows) {
  // The thread reads the log every second: a copy read longer ago may be of a database that
  // stopped answering without a word.
  constexpr std::chrono::steady_clock::duration kReadWithin = std::chrono::seconds(3);
  constexpr std::chrono::steady_clock::duration kKnownFor = std::chrono::minutes(2);
  const auto now = std::chrono::steady_clock::now();
  rows.clear();
  if (limit == 0 || !logFollowed_.load()) return false;
  KnownPlayer player;
  {
    std::shared_lock<std::shared_mutex> lock(knownMutex_);
    auto it = known_.find(uuid);
    if (it == known_.end() || now - it->second.read > kKnownFor) return false;
    player = it->second;
  }
  // NOTE: unequal hashes say nothing of the password (a new salt): the waiting path tells a
  // stale hash from the rest.
  if (player.passwordHash != passwordHash) return false;
  MirrorSlot* slot = nullptr;
  {
    std::lock_guard<std::mutex> lock(mirrorsMutex_);
    auto it = mirrors_.find({board.mode, board.highFirst});
    if (it == mirrors_.end()) return false;
    slot = it->second.get();
  }
  const std::uint64_t changes = changes_.load();
  std::shared_lock<std::shared_mutex> lock(slot->mutex);
  if (!slot->loaded || slot->through < changes ||
      now - slot->read > std::min(kReadWithin, copyKeptFor_.load())) {
    return false;
  }
  if (slot->board->around(player.id, limit, rows)) return true;
  rows.clear();
  return false;
}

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
  // One statement, its own transaction: one round trip.
  if (!c.healthy()) return false;
  Result r = c.run(kUpsertAccount, {account.uuid, account.name, account.passwordHash,
                                    str(static_cast<std::int64_t>(std::time(nullptr)))});
  if (!r.ok() || r.rows() != 1) {
    c.logError("save account");
    return false;
  }
  wroteTop(r.integer(0, 0));
  forgetKnown(&account.uuid, 0);
  changedHere();
  return true;
}

StoreStatus PostgresRankingStore::findAccount(const std::string& uuid, Account& account) {
  Lease l = lease();
  Connection& c = *l;
  if (!c.healthy()) return StoreStatus::Failed;
  // The hash read is kept for the neighbourhoods at hand (a login, then its ranking screen).
  const std::uint64_t epoch = knownEpoch();
  Result r = c.run(kFindAccount, {uuid});
  if (!r.ok()) {
    c.logError("find account");
    return StoreStatus::Failed;
  }
  if (r.rows() == 0) return StoreStatus::NotFound;
  account.uuid = uuid;
  account.name = r.text(0, 0);
  account.passwordHash = r.text(0, 1);
  keepKnown({uuid}, {PlayerSeen{r.integer(0, 2), account.passwordHash}}, epoch);
  return StoreStatus::Ok;
}

StoreStatus PostgresRankingStore::submitScore(const std::string& uuid, const Board& board,
                                              long score, long& best, Proof proof) {
  bool stale = false;
  return submit(uuid, std::string(), board, score, best, proof, stale);
}

StoreStatus PostgresRankingStore::submitScoreAs(const std::string& uuid, const std::string& passwordHash,
                                                const Board& board, long score, long& best,
                                                Proof proof, bool& stale) {
  // An empty hash would mean "not checked" to the statement; no stored hash is empty.
  if (passwordHash.empty()) return StoreStatus::Failed;
  return submit(uuid, passwordHash, board, score, best, proof, stale);
}

StoreStatus PostgresRankingStore::submit(const std::string& uuid, const std::string& passwordHash,
                                         const Board& board, long score, long& best, Proof proof,
                                         bool& stale) {
  stale = false;
  if (!isStorableScore(score)) {
    std::fprintf(stderr, "ranking store: submit score: %ld is out of range\n", score);
    return StoreStatus::Failed;
  }
  // In the commit of the submissions that arrive meanwhile; alone once the store stops.
  std::promise<Written> answered;
  std::future<Written> written = answered.get_future();
  if (laterWrites_->add(LaterSubmission{uuid, passwordHash, board, score, proof,
                                        [&answered](StoreStatus status, long b, bool st) {
                                          answered.set_value(Written{status, b, st});
                                        }})) {
    const Written w = written.get();
    best = w.best;
    stale = w.stale;
    return w.status;
  }
  const LaterSubmission alone{uuid, passwordHash, board, score, proof, nullptr};
  Written w;
  Lease l = lease();
  writeTogether(*l, &alone, 1, &w);
  best = w.best;
  stale = w.stale;
  return w.status;
}

bool PostgresRankingStore::writeTogether(Connection& c, const LaterSubmission* items, std::size_t n,
                                         Written* written) {
  std::vector<std::string> uuids, hashes;
  std::vector<std::int64_t> modes, highs, keys, verified, suspect;
  for (std::size_t i = 0; i < n; ++i) {
    const LaterSubmission& w = items[i];
    uuids.push_back(w.uuid);
    hashes.push_back(w.passwordHash);
    modes.push_back(w.board.mode);
    highs.push_back(w.board.highFirst ? 1 : 0);
    keys.push_back(keyOf(w.board, w.score));
    verified.push_back(w.proof == Proof::Unverified ? 0 : 1);
    suspect.push_back(w.proof == Proof::Suspect ? 1 : 0);
  }
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    if (!c.healthy()) return false;
    Result r = c.run(kSubmitMany, {textArrayOf(uuids), arrayOf(modes), arrayOf(highs), arrayOf(keys),
                                   arrayOf(verified), arrayOf(suspect), textArrayOf(hashes)});
    if (r.ok() && static_cast<std::size_t>(r.rows()) == n) {
      wroteTop(r.integer(0, 4));
      bool changed = false;
      for (int row = 0; row < r.rows(); ++row) {
        const std::size_t at = static_cast<std::size_t>(r.integer(row, 0) - 1);
        if (at >= n) return false;
        Written& w = written[at];
        w.stale = r.text(row, 3) == "t";
        w.status = r.text(row, 1) == "t" ? StoreStatus::Ok : StoreStatus::NotFound;
        w.best = w.stale ? 0 : scoreOf(items[at].board, r.integer(row, 2));
        // The best is the score sent: written now (or an equal one before, or a proof added).
        changed = changed || (w.status == StoreStatus::Ok && !w.stale && w.best == items[at].score);
      }
      if (changed) changedHere();
      return true;
    }
    // A deadlock or a serialisation race is tried again; anything else is a failure.
    if (!retryable(c.lastState)) {
      c.logError("submit scores");
      return false;
    }
  }
  std::fprintf(stderr, "ranking store: submit scores: gave up after %d conflicts\n", kAttempts);
  return false;
}

StoreStatus PostgresRankingStore::fromCopy(
    const std::string& uuid, const Board& board,
    const std::function<bool(const BoardMirror& copy, std::int64_t player)>& answer,
    const std::string* expectedHash, bool* stale) {
  MirrorSlot& slot = mirrorOf(board);
  Lease l = lease();
  Connection& c = *l;
  if (!c.healthy()) return StoreStatus::Failed;
  std::vector<PlayerSeen> seen;
  const std::uint64_t epoch = knownEpoch();
  const StoreStatus synced = syncMirror(c, board, slot, {uuid}, seen);
  if (synced != StoreStatus::Ok) return synced;
  keepKnown({uuid}, seen, epoch);
  return askCopy(slot, seen.front(), expectedHash, stale, answer);
}

StoreStatus PostgresRankingStore::askCopy(
    MirrorSlot& slot, const PlayerSeen& player, const std::string* expectedHash, bool* stale,
    const std::function<bool(const BoardMirror& copy, std::int64_t player)>& answer) {
  if (player.id == 0) return StoreStatus::NotFound;
  if (expectedHash && player.passwordHash != *expectedHash) {
    *stale = true;
    return StoreStatus::Ok;
  }
  std::shared_lock<std::shared_mutex> lock(slot.mutex);
  return answer(*slot.board, player.id) ? StoreStatus::Ok : StoreStatus::NotFound;
}

StoreStatus PostgresRankingStore::rankOf(const std::string& uuid, const Board& board, long& rank,
                                         long& best) {
  return fromCopy(uuid, board, [&](const BoardMirror& copy, std::int64_t player) {
    return copy.rank(player, rank, best);
  });
}

bool PostgresRankingStore::topRows(const Board& board, std::size_t limit, const std::string& uuid,
                                   std::vector<RankRow>& rows) {
  rows.clear();
  // A version followed: committed before it was known here, so rows read now are as new.
  std::int64_t version = knownTop_.load();
  if (version >= 0 && topCache_.get(board, version, limit, uuid, rows)) return true;
  Lease l = lease();
  Connection& c = *l;
  if (!c.healthy()) return false;
  if (version < 0) {
    // The version first (one small read), then, only when it moved, the rows: a later
    // snapshot, so the rows are at least as new as the version they are kept under.
    Result v = c.run(kTopVersion);
    if (!v.ok() || v.rows() != 1) {
      c.logError("top rows");
      return false;
    }
    version = v.integer(0, 0);
    if (topCache_.get(board, version, limit, uuid, rows)) return true;
  }
  const std::int64_t read = std::max<std::int64_t>(static_cast<std::int64_t>(limit), kCachedTopRows);
  Result r = c.run(kTopRows, {boardMode(board), boardHigh(board), str(read)});
  if (!r.ok()) {
    c.logError("top rows");
    return false;
  }
  std::vector<CachedTopRow> cached;
  for (int i = 0; i < r.rows(); ++i) cached.push_back({r.integer(i, 0), r.text(i, 1), r.text(i, 2)});
  rankedTopRows(board, cached, limit, uuid, rows);
  if (read == kCachedTopRows) topCache_.put(board, version, std::move(cached));
  return true;
}

bool PostgresRankingStore::topRowsAtHand(const Board& board, std::size_t limit, const std::string& uuid,
                                         std::vector<RankRow>& rows) {
  rows.clear();
  const std::int64_t version = knownTop_.load();
  return version >= 0 && topCache_.get(board, version, limit, uuid, rows);
}

StoreStatus PostgresRankingStore::rowsAround(const std::string& uuid, const Board& board,
                                             std::size_t limit, std::vector<RankRow>& rows) {
  rows.clear();
  if (limit == 0) return StoreStatus::Ok;
  return fromCopy(uuid, board, [&](const BoardMirror& copy, std::int64_t player) {
    return copy.around(player, limit, rows);
  });
}

StoreStatus PostgresRankingStore::rowsAroundAs(const std::string& uuid, const std::string& passwordHash,
                                               const Board& board, std::size_t limit,
                                               std::vector<RankRow>& rows, bool& stale) {
  rows.clear();
  stale = false;
  if (limit == 0) return StoreStatus::Ok;
  return fromCopy(
      uuid, board,
      [&](const BoardMirror& copy, std::int64_t player) { return copy.around(player, limit, rows); },
      &passwordHash, &stale);
}

bool PostgresRankingStore::rowsAroundLater(const std::string& uuid, const std::string& passwordHash,
                                           const Board& board, std::size_t limit, AroundDone done) {
  if (limit == 0) return false; // nothing to read: rowsAroundAs answers at once
  return laterAsks_->add(LaterAsk{uuid, passwordHash, board, limit, std::move(done)});
}

bool PostgresRankingStore::submitLater(const std::string& uuid, const std::string& passwordHash,
                                       const Board& board, long score, Proof proof, SubmitDone done) {
  // The waiting call refuses these (and says why).
  if (passwordHash.empty() || !isStorableScore(score)) return false;
  return laterWrites_->add(LaterSubmission{uuid, passwordHash, board, score, proof, std::move(done)});
}

void PostgresRankingStore::answerLater(std::vector<LaterAsk>& asks) {
  std::map<std::pair<long, bool>, std::vector<LaterAsk*>> byBoard;
  for (LaterAsk& ask : asks) byBoard[{ask.board.mode, ask.board.highFirst}].push_back(&ask);
  for (auto& [id, ofBoard] : byBoard) answerLaterOf(Board{id.first, id.second}, ofBoard);
}

void PostgresRankingStore::answerLaterOf(const Board& board, std::vector<LaterAsk*>& asks) {
  MirrorSlot& slot = mirrorOf(board);
  std::vector<std::string> uuids;
  for (const LaterAsk* ask : asks) uuids.push_back(ask->uuid);
  std::vector<PlayerSeen> seen;
  StoreStatus synced = StoreStatus::Failed;
  const std::uint64_t epoch = knownEpoch();
  {
    Lease l = lease();
    if ((*l).healthy()) synced = syncMirror(*l, board, slot, uuids, seen);
  }
  if (synced == StoreStatus::Ok) keepKnown(uuids, seen, epoch);
  std::vector<RankRow> rows;
  for (std::size_t i = 0; i < asks.size(); ++i) {
    LaterAsk& ask = *asks[i];
    rows.clear();
    bool stale = false;
    const StoreStatus status =
        synced != StoreStatus::Ok
            ? synced
            : askCopy(slot, seen[i], &ask.passwordHash, &stale, [&](const BoardMirror& copy, std::int64_t player) {
                return copy.around(player, ask.limit, rows);
              });
    ask.done(status, rows, stale);
  }
}

void PostgresRankingStore::writeLater(std::vector<LaterSubmission>& submissions) {
  // A batch holds its players' rows until its commit: a few milliseconds at most.
  constexpr std::size_t kMostInOneCommit = 128;
  for (std::size_t start = 0; start < submissions.size(); start += kMostInOneCommit) {
    const std::size_t n = std::min(submissions.size() - start, kMostInOneCommit);
    std::vector<Written> written(n);
    bool wrote = false;
    {
      Lease l = lease();
      wrote = writeTogether(*l, &submissions[start], n, written.data());
    }
    if (!wrote && n > 1) {
      // One at a time, so that whatever failed the batch fails only its own. NOTE: a batch
      // that committed unseen (its connection lost at the commit) is harmless to write again:
      // a best only improves.
      for (std::size_t i = 0; i < n; ++i) {
        written[i] = Written{};
        Lease l = lease();
        writeTogether(*l, &submissions[start + i], 1, &written[i]);
      }
    }
    for (std::size_t i = 0; i < n; ++i) {
      submissions[start + i].done(written[i].status, written[i].best, written[i].stale);
    }
  }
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
  for (std::size_t start = 0; start < players.size(); start += kBatch) {
    const std::size_t end = std::min(players.size(), start + kBatch);
    std::vector<std::string> uuids, names, hashes;
    std::vector<std::int64_t> keys;
    for (std::size_t i = start; i < end; ++i) {
      uuids.push_back(players[i].uuid);
      names.push_back(players[i].name);
      hashes.push_back(players[i].passwordHash);
      keys.push_back(keyOf(board, players[i].score));
    }
    const std::string uuidArray = textArrayOf(uuids);
    if (!c.run(kImportPlayers, {uuidArray, textArrayOf(names), textArrayOf(hashes), now}).ok() ||
        !c.run(kImportScores, {boardMode(board), boardHigh(board), uuidArray, arrayOf(keys)}).ok()) {
      return fail();
    }
  }
  Result bumped = c.run(kBumpTop);
  if (!bumped.ok() || bumped.rows() != 1 || !c.run(kBumpEpoch).ok() || !c.run(kCommit).ok()) return fail();
  wroteTop(bumped.integer(0, 0));
  changedHere();
  // NOTE: a submission's top-list check reads the board's index alone only on pages that the
  // visibility map knows to be all visible, which for freshly loaded rows takes a vacuum
  // (autovacuum comes later); until then each row read visits its table page as well.
  Result vacuumed(PQexec(c.conn, "VACUUM (ANALYZE) scores"));
  Result analyzed(PQexec(c.conn, "ANALYZE players"));
  return true;
}

} // namespace server

namespace server {

StoreStatus PostgresRankingStore::removePlayer(const std::string& uuid) {
  Lease l = lease();
  Connection& c = *l;
  std::int64_t top = 0;
  const StoreStatus status = inTransaction(c, kBegin, "remove player", [&] {
    Result player = c.run(kLockPlayer, {uuid});
    if (!player.ok()) return StoreStatus::Failed;
    if (player.rows() == 0) return StoreStatus::NotFound;
    const std::string id = player.text(0, 0);
    Result held = c.run(kPlayerScores, {id});
    if (!held.ok()) return StoreStatus::Failed;
    for (int i = 0; i < held.rows(); ++i) {
      const Board board{static_cast<long>(held.integer(i, 0)), held.integer(i, 1) != 0};
      if (!dropScore(c, board, id, top)) return StoreStatus::Failed;
    }
    return c.run(kDeletePlayer, {id}).ok() ? StoreStatus::Ok : StoreStatus::Failed;
  });
  if (status == StoreStatus::Ok) {
    wroteTop(top);
    forgetKnown(&uuid, 0);
    changedHere();
  }
  return status;
}

StoreStatus PostgresRankingStore::removeScore(const std::string& uuid, const Board& board) {
  Lease l = lease();
  Connection& c = *l;
  std::int64_t top = 0;
  const StoreStatus status = inTransaction(c, kBegin, "remove score", [&] {
    Result player = c.run(kLockPlayer, {uuid});
    if (!player.ok()) return StoreStatus::Failed;
    if (player.rows() == 0) return StoreStatus::NotFound;
    const std::string id = player.text(0, 0);
    Result old = c.run(kGetScore, {boardMode(board), boardHigh(board), id});
    if (!old.ok()) return StoreStatus::Failed;
    if (old.rows() == 0) return StoreStatus::NotFound;
    return dropScore(c, board, id, top) ? StoreStatus::Ok : StoreStatus::Failed;
  });
  if (status == StoreStatus::Ok) {
    wroteTop(top);
    changedHere();
  }
  return status;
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
      row.proof = r.integer(i, 4) ? Proof::Suspect : r.integer(i, 3) ? Proof::Verified : Proof::Unverified;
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

namespace server {
namespace {

constexpr const char* kReadTop = "SELECT COALESCE((SELECT v FROM pellora_meta WHERE k = 'top'), 0)";
// How long the listening connection may take to connect or to answer, how long it may stay
// quiet before a read of the version checks it (a link that died without a word), and how
// long it waits before it connects again.
constexpr auto kAnswerWithin = std::chrono::seconds(5);
constexpr int kQuietMs = 10000;
constexpr int kBackOffMs = 1000;

enum class Ready { Yes, TimedOut, Stopped };

// Waits until `fd` (none: -1) is ready for `events`, the time is out, or `stopFd` is readable.
Ready waitFor(int fd, short events, int stopFd, int timeoutMs) {
  pollfd fds[2] = {{stopFd, POLLIN, 0}, {fd, events, 0}};
  const int got = poll(fds, fd >= 0 ? 2 : 1, std::max(timeoutMs, 0));
  if (got < 0) return errno == EINTR ? Ready::TimedOut : Ready::Yes;
  if (fds[0].revents) return Ready::Stopped;
  return got == 0 ? Ready::TimedOut : Ready::Yes;
}

int msUntil(std::chrono::steady_clock::time_point deadline) {
  return static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
}

// The listening connection's application_name, for pg_stat_activity: the one the connection
// string gives (default "pellora-server"), then " top".
std::string listenerName(const std::string& conninfo) {
  std::string name = "pellora-server";
  if (PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), nullptr)) {
    for (PQconninfoOption* o = options; o->keyword; ++o) {
      if (std::strcmp(o->keyword, "application_name") == 0 && o->val && *o->val) name = o->val;
    }
    PQconninfoFree(options);
  }
  return name + " top";
}

// Connects without blocking the store's stop; null when that fails or the store stops.
PGconn* connectListener(const std::string& conninfo, int stopFd) {
  const std::string name = listenerName(conninfo);
  const char* keys[] = {"dbname", "application_name", nullptr};
  const char* values[] = {conninfo.c_str(), name.c_str(), nullptr};
  PGconn* conn = PQconnectStartParams(keys, values, 1);
  if (!conn) return nullptr;
  const auto deadline = std::chrono::steady_clock::now() + kAnswerWithin;
  PostgresPollingStatusType state = PGRES_POLLING_WRITING;
  while (PQstatus(conn) != CONNECTION_BAD && state != PGRES_POLLING_FAILED) {
    if (state == PGRES_POLLING_OK) {
      // The server's FATAL before it closes the connection is a notice to libpq; the loss is
      // logged by the caller.
      PQsetNoticeProcessor(conn, [](void*, const char*) {}, nullptr);
      return conn;
    }
    const short events = state == PGRES_POLLING_READING ? POLLIN : POLLOUT;
    if (waitFor(PQsocket(conn), events, stopFd, msUntil(deadline)) != Ready::Yes) break;
    state = PQconnectPoll(conn);
  }
  PQfinish(conn);
  return nullptr;
}

// Runs one statement; a null result when the connection failed, the answer was late or the
// store stops (the connection is then given up).
Result ask(PGconn* conn, int stopFd, const char* sql) {
  if (!PQsendQuery(conn, sql)) return Result(nullptr);
  const auto deadline = std::chrono::steady_clock::now() + kAnswerWithin;
  Result last(nullptr);
  for (;;) {
    while (!PQisBusy(conn)) {
      PGresult* r = PQgetResult(conn);
      if (!r) return last;
      last = Result(r);
    }
    const int left = msUntil(deadline);
    if (left <= 0 || waitFor(PQsocket(conn), POLLIN, stopFd, left) != Ready::Yes || !PQconsumeInput(conn)) {
      return Result(nullptr);
    }
  }
}

} // namespace

void PostgresRankingStore::wroteTop(std::int64_t version) {
  if (version <= 0) return;
  std::lock_guard<std::mutex> lock(topMutex_);
  if (topFollowed_) {
    if (version > knownTop_.load()) knownTop_.store(version);
  } else {
    topWrittenHere_ = std::max(topWrittenHere_, version);
  }
}

void PostgresRankingStore::sawTop(std::int64_t version, bool first) {
  std::lock_guard<std::mutex> lock(topMutex_);
  if (first) {
    // WARNING: a write of this store may have committed after the read began and returned
    // before this: the newer of the two, or its caller's next top list would miss it.
    topFollowed_ = true;
    knownTop_.store(std::max(version, topWrittenHere_));
  } else if (topFollowed_ && version > knownTop_.load()) {
    knownTop_.store(version);
  }
}

void PostgresRankingStore::lostTop() {
  std::lock_guard<std::mutex> lock(topMutex_);
  topFollowed_ = false;
  topWrittenHere_ = -1;
  knownTop_.store(-1);
}

// The top version from the database's notices on a connection of its own. LISTEN comes
// first, in a transaction of its own (it takes effect at commit), then the version is read:
// a bump that commits after the read began is announced, and one before is in the read.
void PostgresRankingStore::followTopVersion() {
  bool lost = false;
  for (bool first = true;; first = false) {
    if (!first && waitFor(-1, 0, stopFd_, kBackOffMs) == Ready::Stopped) return;
    PGconn* conn = connectListener(conninfo_, stopFd_);
    struct Finish {
      PGconn* conn;
      ~Finish() { PQfinish(conn); }
    } finish{conn};
    Result listening = conn ? ask(conn, stopFd_, "LISTEN pellora_top; LISTEN pellora_log") : Result(nullptr);
    Result head = listening.ok() ? ask(conn, stopFd_,
                                       "SELECT 'pellora_meta'::regclass::oid::text, 'score_log'::regclass::oid::text")
                                 : Result(nullptr);
    Result version = head.ok() && head.rows() == 1 ? ask(conn, stopFd_, kReadTop) : Result(nullptr);
    if (!version.ok() || version.rows() != 1) {
      if (first && waitFor(-1, 0, stopFd_, 0) != Ready::Stopped) {
        std::fprintf(stderr, "ranking store: cannot follow the top version yet (%s); the version is read "
                             "per top list until it can\n", conn ? oneLine(PQerrorMessage(conn)).c_str() : "no connection");
        lost = true;
      }
      continue;
    }
    const std::string table = head.text(0, 0) + " ", log = head.text(0, 1);
    sawTop(version.integer(0, 0), true);
    // Every hash held may have changed, and every copy, while nothing was heard.
    forgetAllKnown();
    logFollowed_.store(true);
    heardChange();
    if (lost) std::fprintf(stderr, "ranking store: following the top version again\n");
    lost = false;
    for (;;) {
      for (PGnotify* n; (n = PQnotifies(conn)) != nullptr; PQfreemem(n)) {
        if (std::strcmp(n->relname, "pellora_log") == 0) {
          if (std::strncmp(n->extra, log.c_str(), log.size()) != 0) continue;
          const char* rest = n->extra + log.size();
          if (*rest != '\0' && *rest != ' ') continue; // another schema's
          if (std::strncmp(rest, " s ", 3) == 0 && announcer_ == rest + 3) continue; // counted already
          if (std::strncmp(rest, " a ", 3) == 0) forgetKnown(nullptr, toInteger(rest + 3));
          heardChange();
        } else if (std::strncmp(n->extra, table.c_str(), table.size()) == 0) {
          sawTop(toInteger(n->extra + table.size()), false);
        }
      }
      const Ready ready = waitFor(PQsocket(conn), POLLIN, stopFd_, kQuietMs);
      if (ready == Ready::Stopped) {
        logFollowed_.store(false);
        lostTop();
        return;
      }
      if (ready == Ready::TimedOut) {
        Result v = ask(conn, stopFd_, kReadTop);
        if (!v.ok() || v.rows() != 1) break;
        sawTop(v.integer(0, 0), false);
      } else if (!PQconsumeInput(conn) || PQstatus(conn) == CONNECTION_BAD) {
        break;
      }
    }
    logFollowed_.store(false);
    lostTop();
    lost = true;
    std::fprintf(stderr, "ranking store: the connection that follows the top version was lost: %s; "
                         "the version is read per top list until it is back\n",
                 oneLine(PQerrorMessage(conn)).c_str());
  }
}

} // namespace server
