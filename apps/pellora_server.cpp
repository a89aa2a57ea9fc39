// pellora-server: the reference ranking server the game talks to, on HTTP with a SQLite file
// or a PostgreSQL database shared by several servers.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <pthread.h>
#include <sys/resource.h>
#include <string>
#include <thread>
#include <vector>

#include "platform/Settings.h"
#include "server/Passwords.h"
#include "server/RankingServer.h"
#include "server/PostgresRankingStore.h"
#include "server/SqliteRankingStore.h"

namespace {

// NOTE: the game's default signature addend, or every score the game submits is refused with
// 403. Both programs take --addend to change it together. (Only the header's constant is used;
// of the game the server links only the replay of round logs.)
constexpr long kDefaultAddend = Settings::kDefaultSignatureAddend;

const char* const kUsage =
    "usage: pellora-server [--host ADDRESS] [--port N] [--db FILE|URI] [--addend N]\n"
    "                      [--tls-cert PEM --tls-key PEM] [--require-verified]\n"
    "       pellora-server [--db FILE|URI] remove-player UUID\n"
    "       pellora-server [--db FILE|URI] remove-score UUID [--mode N] [--reverse 0|1]\n"
    "       pellora-server [--db FILE|URI] export-csv [--mode N] [--reverse 0|1]\n"
    "       pellora-server [--db FILE|URI] suspects [--mode N] [--reverse 0|1]\n"
    "  --host ADDRESS  address to listen on (default 127.0.0.1)\n"
    "  --port N        port to listen on, 0 for any free one (default 8080)\n"
    "  --db FILE       SQLite database, created when missing (default: ranking.db in the data\n"
    "                  folder, $PELLORA_DATA_DIR or else ~/.local/share/joyvane/pellora, as the game's)\n"
    "  --db URI        PostgreSQL database (postgresql://USER@HOST/DB...), shared by any number\n"
    "                  of servers; the tables are created when missing\n"
    "  --addend N      score signature addend shared with the game (default %ld)\n"
    "  --tls-cert PEM  certificate chain, with --tls-key PEM its private key: serve HTTPS\n"
    "  --require-verified  refuse (403) a score without a round log; a score with one is\n"
    "                  always replayed, and stored (marked verified) only when it replays to\n"
    "                  the score\n"
    "  --mode N, --reverse 0|1  the board of an operator command (default mode 0, reverse 1:\n"
    "                  the game's world ranking, highest score first)\n"
    "Serving, prints \"listening on http://HOST:PORT\" once ready; one line per request on stderr.\n"
    "remove-player takes an account and its scores away (a cheater), remove-score its score on\n"
    "one board; export-csv writes a board as CSV (rank,score,name,uuid,verified) to stdout,\n"
    "verified 1 for a score whose round log was replayed to it; suspects writes the board's\n"
    "verified scores whose round looked inhuman, in the same form. The uuid is the account's\n"
    "secret: keep the export private.\n";

int usageError(const std::string& message) {
  std::fprintf(stderr, "pellora-server: %s\n", message.c_str());
  std::fprintf(stderr, kUsage, kDefaultAddend);
  return 2;
}

bool parseNumber(const char* text, long min, long max, long& value) {
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || v < min || v > max) return false;
  value = v;
  return true;
}

// "ranking.db" in the data folder, created when missing: $PELLORA_DATA_DIR, else the folder the
// window program keeps its save files in ($XDG_DATA_HOME or ~/.local/share, then joyvane/pellora).
// Never the working directory, which differs from one start to the next.
std::string defaultDatabase(std::string& error) {
  std::string dir;
  const char* data = std::getenv("PELLORA_DATA_DIR");
  const char* xdg = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  if (data && *data) {
    dir = data;
  } else if (xdg && *xdg) {
    dir = std::string(xdg) + "/joyvane/pellora";
  } else if (home && *home) {
    dir = std::string(home) + "/.local/share/joyvane/pellora";
  } else {
    error = "no data folder: PELLORA_DATA_DIR, XDG_DATA_HOME and HOME are unset";
    return std::string();
  }
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (!std::filesystem::is_directory(dir)) {
    error = "cannot create the data folder " + dir;
    return std::string();
  }
  return dir + "/ranking.db";
}

} // namespace

// A CSV field (RFC 4180): quoted, with its quotes doubled.
std::string csvField(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

int runCommand(server::RankingStore& store, const std::vector<std::string>& command,
               const server::Board& board) {
  const std::string& name = command[0];
  if (name == "export-csv" || name == "suspects") {
    const bool suspectsOnly = name == "suspects";
    std::printf("rank,score,name,uuid,verified\n");
    bool ok = store.exportBoard(board, [&](const server::RankRow& row, const std::string& uuid) {
      if (suspectsOnly && row.proof != server::Proof::Suspect) return true;
      return std::printf("%ld,%ld,%s,%s,%d\n", row.rank, row.score, csvField(row.name).c_str(),
                         csvField(uuid).c_str(), row.proof == server::Proof::Unverified ? 0 : 1) > 0;
    });
    if (std::fflush(stdout) != 0 || !ok) {
      std::fprintf(stderr, "pellora-server: %s failed\n", name.c_str());
      return 1;
    }
    return 0;
  }
  const server::StoreStatus status = name == "remove-player" ? store.removePlayer(command[1])
                                                             : store.removeScore(command[1], board);
  if (status == server::StoreStatus::NotFound) {
    std::fprintf(stderr, "pellora-server: %s: %s\n", name.c_str(),
                 name == "remove-player" ? "no such player" : "no score of that player on that board");
    return 1;
  }
  if (status == server::StoreStatus::Failed) {
    std::fprintf(stderr, "pellora-server: %s failed\n", name.c_str());
    return 1;
  }
  std::printf("%s: done\n", name.c_str());
  return 0;
}

int main(int argc, char** argv) {
  server::ServerOptions options;
  options.service.addend = kDefaultAddend;
  std::string dbPath;
  std::vector<std::string> command;
  server::Board board{0, true};

  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::printf(kUsage, kDefaultAddend);
      return 0;
    }
    if (command.empty() && (arg == "remove-player" || arg == "remove-score" || arg == "export-csv" ||
                            arg == "suspects")) {
      command.push_back(arg);
      if (arg != "export-csv" && arg != "suspects") {
        if (i + 1 >= argc || !*argv[i + 1]) return usageError(arg + " needs a uuid");
        command.push_back(argv[++i]);
      }
      continue;
    }
    if (arg == "--require-verified") {
      options.service.requireVerified = true;
      continue;
    }
    if (arg == "--mode" || arg == "--reverse") {
      long number = 0;
      if (i + 1 >= argc) return usageError(arg + " needs a value");
      if (!parseNumber(argv[++i], 0, arg == "--mode" ? 99 : 1, number)) {
        return usageError("bad " + arg.substr(2) + " " + argv[i]);
      }
      if (arg == "--mode") {
        board.mode = number;
      } else {
        board.highFirst = number == 1;
      }
      continue;
    }
    if (arg != "--host" && arg != "--port" && arg != "--db" && arg != "--addend" &&
        arg != "--tls-cert" && arg != "--tls-key") {
      return usageError("unknown option " + arg);
    }
    if (i + 1 >= argc) return usageError(arg + " needs a value");
    const char* value = argv[++i];
    long number = 0;
    if (arg == "--host") {
      if (!*value) return usageError("--host needs an address");
      options.host = value;
    } else if (arg == "--port") {
      if (!parseNumber(value, 0, 65535, number)) return usageError("bad port " + std::string(value));
      options.port = static_cast<int>(number);
    } else if (arg == "--db") {
      if (!*value) return usageError("--db needs a file name");
      dbPath = value;
    } else if (arg == "--tls-cert" || arg == "--tls-key") {
      if (!*value) return usageError(arg + " needs a file name");
      (arg == "--tls-cert" ? options.tlsCertFile : options.tlsKeyFile) = value;
    } else {
      if (!parseNumber(value, -2147483647L - 1, 2147483647L, number)) {
        return usageError("bad addend " + std::string(value));
      }
      options.service.addend = number;
    }
  }

  if (dbPath.empty()) {
    std::string error;
    dbPath = defaultDatabase(error);
    if (dbPath.empty()) {
      std::fprintf(stderr, "pellora-server: %s (pass --db FILE)\n", error.c_str());
      return 1;
    }
  }
  if (options.tlsCertFile.empty() != options.tlsKeyFile.empty()) {
    return usageError("--tls-cert and --tls-key go together");
  }
  // Every connection is a file descriptor: take what the system allows.
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }

  if (!server::initCrypto()) {
    std::fprintf(stderr, "pellora-server: libsodium cannot be initialised\n");
    return 1;
  }

  // SIGINT and SIGTERM are taken by one thread with sigwait, which stops the server cleanly;
  // they are blocked before any other thread exists so that none of them receives them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  std::string error;
  std::unique_ptr<server::RankingStore> store;
  if (server::PostgresRankingStore::isConnectionUri(dbPath)) {
    store = server::PostgresRankingStore::open(dbPath, error);
  } else {
    store = server::SqliteRankingStore::open(dbPath, error);
  }
  if (!store) {
    std::fprintf(stderr, "pellora-server: %s\n", error.c_str());
    return 1;
  }
  if (!command.empty()) return runCommand(*store, command, board);
  server::RankingServer rankingServer(*store, options);
  if (!rankingServer.bind(error)) {
    std::fprintf(stderr, "pellora-server: %s\n", error.c_str());
    return 1;
  }

  std::thread signalWatcher([&] {
    int signal = 0;
    sigwait(&stopSignals, &signal);
    if (signal != 0) rankingServer.stop();
  });

  std::printf("listening on %s://%s:%d\n", options.tlsCertFile.empty() ? "http" : "https",
              rankingServer.host().c_str(), rankingServer.port());
  std::fflush(stdout);
  bool ok = rankingServer.run();

  // Wake the watcher if the server ended on its own.
  pthread_kill(signalWatcher.native_handle(), SIGTERM);
  signalWatcher.join();
  if (!ok) {
    std::fprintf(stderr, "pellora-server: serving on %s:%d failed\n", rankingServer.host().c_str(),
                 rankingServer.port());
    return 1;
  }
  return 0;
}
