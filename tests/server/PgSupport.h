// A PostgreSQL for the server tests: the one CTest's fixture started, or one started here.
#pragma once

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>
#include <libpq-fe.h>

namespace servertest {

// The connection URI of the tests' PostgreSQL. Under CTest the fixture test server_pg_start
// has written it into PELLORA_TEST_PG_FILE; a test binary run by hand starts its own server
// through scripts/pg-test.sh and stops it at exit.
inline std::string testDatabaseUri() {
  static const std::string uri = [] {
    auto read = [](const std::string& file) {
      std::ifstream in(file);
      std::string line;
      std::getline(in, line);
      return line;
    };
    std::string shared = read(PELLORA_TEST_PG_FILE);
    if (!shared.empty()) return shared;
    static std::string own = "/tmp/pellora-pg-uri-" + std::to_string(getpid());
    const std::string script = std::string(PELLORA_SOURCE_ROOT) + "/scripts/pg-test.sh";
    if (std::system(("bash " + script + " start " + own + " >&2").c_str()) != 0) return std::string();
    static std::string stop = "bash " + script + " stop " + own;
    std::atexit([] { std::system(stop.c_str()); });
    return read(own);
  }();
  return uri;
}

// A schema of its own in the tests' database, so that tests running at once share nothing;
// dropped with everything in it at the end.
class PgSchema {
 public:
  PgSchema() {
    static std::atomic<int> counter{0};
    name_ = "t" + std::to_string(getpid()) + "_" + std::to_string(counter++);
    base_ = testDatabaseUri();
    if (base_.empty() || !exec("DROP SCHEMA IF EXISTS " + name_ + " CASCADE; CREATE SCHEMA " + name_)) {
      name_.clear();
    }
  }
  ~PgSchema() {
    if (!name_.empty()) exec("DROP SCHEMA IF EXISTS " + name_ + " CASCADE");
  }
  bool ok() const { return !name_.empty(); }
  // The URI with this schema first on the search path.
  std::string uri() const { return base_ + "&options=-csearch_path%3D" + name_; }
  // Runs SQL inside the schema; false (with the error on stderr) when it fails.
  bool exec(const std::string& sql) const {
    PGconn* c = PQconnectdb(base_.c_str());
    bool ok = PQstatus(c) == CONNECTION_OK;
    if (ok) {
      PGresult* r = PQexec(c, ("SET client_min_messages = warning; " + sql).c_str());
      ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
      PQclear(r);
    }
    if (!ok) std::fprintf(stderr, "test database: %s\n", PQerrorMessage(c));
    PQfinish(c);
    return ok;
  }

 private:
  std::string base_;
  std::string name_;
};

} // namespace servertest
