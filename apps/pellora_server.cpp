// pellora-server: the reference ranking server the game talks to, on HTTP with a SQLite file
// or a PostgreSQL database shared by several servers.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <type_traits>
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

// The text is a printf format with one placeholder, the %ld for the default addend, and both
// places that print it pass kDefaultAddend. A percent sign added to the text must be written
// twice, and a second placeholder needs a second argument in usageError and at --help.
const char* const kUsage =
    "usage: pellora-server [--config FILE] [--host ADDRESS] [--port N] [--db FILE|URI]\n"
    "                      [--addend N] [--tls-cert PEM --tls-key PEM] [--metrics HOST:PORT]\n"
    "                      [--require-verified] [limits, see below]\n"
    "       pellora-server [--db FILE|URI] remove-player UUID\n"
    "       pellora-server [--db FILE|URI] remove-score UUID [--mode N] [--reverse 0|1]\n"
    "       pellora-server [--db FILE|URI] export-csv [--mode N] [--reverse 0|1]\n"
    "       pellora-server [--db FILE|URI] suspects [--mode N] [--reverse 0|1]\n"
    "  --config FILE   settings, one \"name = value\" a line (# starts a comment), named as the\n"
    "                  options without their dashes; options on the command line override them\n"
    "  --host ADDRESS  address to listen on (default 127.0.0.1)\n"
    "  --port N        port to listen on, 0 for any free one (default 8080)\n"
    "  --db FILE       SQLite database, created when missing (default: ranking.db in the data\n"
    "                  folder, $PELLORA_DATA_DIR or else ~/.local/share/joyvane/pellora, as the game's)\n"
    "  --db URI        PostgreSQL database (postgresql://USER@HOST/DB...), shared by any number\n"
    "                  of servers; the tables are created when missing\n"
    "  --addend N      score signature addend shared with the game (default %ld)\n"
    "  --tls-cert PEM  certificate chain, with --tls-key PEM its private key: serve HTTPS\n"
    "  --metrics HOST:PORT  Prometheus metrics on GET /metrics there (plain HTTP; keep it off\n"
    "                  the internet); GET /healthz and /readyz are on the game's port\n"
    "  --require-verified  refuse (403) a score without a round log, but for the board's worst\n"
    "                  (the game's 0 after a registration, which passes nobody); a score with\n"
    "                  one is always replayed, and stored (marked verified) only when it\n"
    "                  replays to the score (in a settings file: require-verified = yes)\n"
    "  --mode N, --reverse 0|1  the board of an operator command (default mode 0, reverse 1:\n"
    "                  the game's world ranking, highest score first)\n"
    "Limits (defaults suit up to 500 players behind one address; README: Security notes):\n"
    "  --requests-per-address B,R  any request: B at once, then R a second (2000,200)\n"
    "  --hashes-per-address B,R    requests needing a slow hash (300,20)\n"
    "  --hashes-per-user B,R       the same per account (10,0.0167: then one a minute)\n"
    "  --connections-per-address N (1024)   --max-connections N (10000)\n"
    "  --idle-timeout S (5)   --request-timeout S: a request arrives whole within S (10)\n"
    "  --drain S: at SIGTERM, requests under way get S to end (10)\n"
    "  --hash-slots N (4)   --hash-queue N (16)   --hash-rush-queue N (256): slow hashes at\n"
    "                  once, and waiting in the queue's three lanes (then 503): first logins;\n"
    "                  first logins that found the first lane full and checks from an\n"
    "                  address where a check was shed in the last 30 s (the rush lane);\n"
    "                  checks from one where a password failed in the last 10 min\n"
    "  --threads N (16)   --max-body BYTES (4096)\n"
    "  --replay-slots N (1)   --replay-queue N (8): round-log replays at once, and waiting (then\n"
    "                  503); a process replays one round at a time, so more slots only wait\n"
    "Serving, prints \"listening on http://HOST:PORT\" once ready (then \"metrics on\n"
    "http://HOST:PORT/metrics\" with --metrics); one line per request on stderr. SIGTERM or\n"
    "SIGINT: new connections are refused, requests under way answered, then exit 0.\n"
    "remove-player takes an account and its scores away (a cheater), remove-score its score on\n"
    "one board; export-csv writes a board as CSV (rank,score,name,uuid,verified; RFC 4180, CRLF\n"
    "line ends; a text starting with = + - @ or a tab or CR gets a leading ' so that spreadsheets\n"
    "show it as text) to stdout, verified 1 for a score whose round log was replayed to it;\n"
    "suspects writes the board's verified scores whose round looked inhuman, in the same form.\n"
    "WARNING: the uuid column is each account's secret (whoever has it can play and submit\n"
    "as that player): keep the export private, and cut the column before sharing a file.\n";

// Returns 2, the exit status for a bad command line or settings file, so that main can return the
// call directly. Failures at run time, such as a database that does not open, exit with 1 instead.
int usageError(const std::string& message) {
  std::fprintf(stderr, "pellora-server: %s\n", message.c_str());
  std::fprintf(stderr, kUsage, kDefaultAddend);
  return 2;
}

// Takes the whole text or nothing: "80" passes, while "80x", an empty text, a number that
// overflows long (errno is ERANGE) and one outside min..max are refused. errno is cleared first
// because strtol does not reset it on success. The caller's value changes only on success.
bool parseNumber(const char* text, long min, long max, long& value) {
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || v < min || v > max) return false;
  value = v;
  return true;
}

// Splits at the first comma, so "300,20" gives a burst of 300 and 20 a second, while "300,20,5"
// fails because "20,5" is not a whole number text. The burst must be at least 1 and the rate may
// be 0. The comparisons are written negated so that a NaN, which compares false with everything,
// is refused too.
bool parseRate(const std::string& text, server::RateLimit& limit) {
  const std::size_t comma = text.find(',');
  if (comma == std::string::npos) return false;
  char* end = nullptr;
  const std::string burst = text.substr(0, comma);
  const std::string rate = text.substr(comma + 1);
  const double b = std::strtod(burst.c_str(), &end);
  if (burst.empty() || *end != '\0') return false;
  const double r = std::strtod(rate.c_str(), &end);
  if (rate.empty() || *end != '\0' || !(b >= 1) || !(r >= 0)) return false;
  limit = {b, r};
  return true;
}

// Filled by applySetting from the settings file first and the command line second. An empty db
// means that nobody named a database, and main then puts the default path there.
struct ProgramSettings {
  server::ServerOptions options;
  std::string db;
};

// The settings that take a value, by their option's name without the dashes: the same names
// on the command line and in a settings file. False with `error` set.
bool applySetting(const std::string& name, const std::string& value, ProgramSettings& settings,
                  std::string& error) {
  server::ServerOptions& o = settings.options;
  long number = 0;
  // The cast to the field's own type is unchecked, so the range passed for a setting has to fit
  // that type. The range is tested on the long before the cast, which keeps a value such as 70000
  // for the port from wrapping into a valid-looking one.
  auto count = [&](long min, long max, auto& field) {
    if (!parseNumber(value.c_str(), min, max, number)) {
      error = "bad " + name + " " + value;
      return false;
    }
    field = static_cast<std::remove_reference_t<decltype(field)>>(number);
    return true;
  };
  // An empty value is refused because main reads an empty string as "not given": an empty db
  // selects the default file, an empty certificate means plain HTTP, and an empty metrics address
  // means no metrics line.
  auto text = [&](std::string& field) {
    if (value.empty()) {
      error = name + " needs a value";
      return false;
    }
    field = value;
    return true;
  };
  auto rate = [&](server::RateLimit& field) {
    if (!parseRate(value, field)) {
      error = "bad " + name + " " + value + " (BURST,PER_SECOND)";
      return false;
    }
    return true;
  };
  if (name == "host") return text(o.host);
  if (name == "port") return count(0, 65535, o.port);
  if (name == "db") return text(settings.db);
  // The lower bound is written as a subtraction because 2147483648 does not fit a 32-bit long, so
  // negating that literal would not give a long on such a platform.
  if (name == "addend") return count(-2147483647L - 1, 2147483647L, o.service.addend);
  if (name == "tls-cert") return text(o.tlsCertFile);
  if (name == "tls-key") return text(o.tlsKeyFile);
  if (name == "metrics") return text(o.metricsAddress);
  if (name == "requests-per-address") return rate(o.service.perAddressRequests);
  if (name == "hashes-per-address") return rate(o.service.perAddress);
  if (name == "hashes-per-user") return rate(o.service.perUser);
  if (name == "connections-per-address") return count(1, 1000000, o.maxConnectionsPerAddress);
  if (name == "max-connections") return count(1, 1000000, o.maxConnections);
  if (name == "idle-timeout") return count(1, 3600, o.idleTimeoutSeconds);
  if (name == "request-timeout") return count(1, 3600, o.requestTimeoutSeconds);
  if (name == "drain") return count(0, 3600, o.drainSeconds);
  if (name == "hash-slots") return count(1, 256, o.hashSlots);
  if (name == "hash-queue") return count(0, 100000, o.hashQueue);
  if (name == "hash-rush-queue") return count(0, 100000, o.hashRushQueue);
  if (name == "threads") return count(1, 1024, o.threads);
  if (name == "max-body") return count(64, 1 << 20, o.maxBodyBytes);
  if (name == "replay-slots") return count(1, 256, o.replaySlots);
  if (name == "replay-queue") return count(0, 100000, o.replayQueue);
  if (name == "require-verified") {
    // In a settings file; on the command line the option takes no value.
    if (value == "yes" || value == "true" || value == "1") {
      o.service.requireVerified = true;
    } else if (value == "no" || value == "false" || value == "0") {
      o.service.requireVerified = false;
    } else {
      error = "bad " + name + " " + value + " (yes or no)";
      return false;
    }
    return true;
  }
  error = "unknown option --" + name;
  return false;
}

// A settings file: "name = value" lines, blank lines and # comments. False with `error` set
// (FILE:LINE: what).
bool loadSettings(const std::string& path, ProgramSettings& settings, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = "cannot read the settings file " + path;
    return false;
  }
  // Strips the carriage return as well as blanks, so a file with CRLF line ends reads the same as
  // one with LF. A text of blanks alone becomes empty.
  auto trim = [](std::string t) {
    const std::size_t a = t.find_first_not_of(" \t\r");
    const std::size_t b = t.find_last_not_of(" \t\r");
    return a == std::string::npos ? std::string() : t.substr(a, b - a + 1);
  };
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    // The comment is cut before the line is split, and quotes have no meaning here, so a value
    // cannot contain a # character.
    const std::size_t hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    line = trim(line);
    if (line.empty()) continue;
    const std::size_t equals = line.find('=');
    std::string problem;
    if (equals == std::string::npos) {
      problem = "not \"name = value\"";
    } else if (!applySetting(trim(line.substr(0, equals)), trim(line.substr(equals + 1)), settings,
                             problem)) {
      // applySetting words its message for the command line. The prefix "unknown option --" is 17
      // characters long, so "unknown option --prot" becomes "unknown setting prot". Changing the
      // wording there means changing the prefix and the count here.
      if (problem.rfind("unknown option --", 0) == 0) problem = "unknown setting " + problem.substr(17);
    }
    if (!problem.empty()) {
      error = path + ":" + std::to_string(number) + ": " + problem;
      return false;
    }
  }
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
  // A variable set to an empty string counts as unset and the next one is tried. PELLORA_DATA_DIR
  // is used as it stands, while the other two get the program's subfolder appended.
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
  // The outcome is judged by whether the folder is there now, not by the error code of the
  // creation, so a folder that already existed and one just made are treated alike.
  if (!std::filesystem::is_directory(dir)) {
    error = "cannot create the data folder " + dir;
    return std::string();
  }
  return dir + "/ranking.db";
}

} // namespace

// A CSV text field (RFC 4180): quoted, with its quotes doubled. A field that a spreadsheet
// would take for a formula (it starts with =, +, -, @, a tab or a carriage return) gets a
// leading ' so that it shows as text and never runs (OWASP's advice on CSV injection).
std::string csvField(const std::string& text) {
  std::string out = "\"";
  // The apostrophe goes inside the quotes, so =1+1 is written as "'=1+1". The first character
  // alone decides; a minus sign later in the text, as in a uuid, changes nothing.
  if (!text.empty() && std::strchr("=+-@\t\r", text[0]) != nullptr) out += '\'';
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// Runs one operator command and returns the exit status. command[0] is one of the four names main
// accepts, and for the two remove commands main has already made sure that command[1] holds a
// non-empty uuid. The board matters to three of them; remove-player ignores it.
int runCommand(server::RankingStore& store, const std::vector<std::string>& command,
               const server::Board& board) {
  const std::string& name = command[0];
  if (name == "export-csv" || name == "suspects") {
    const bool suspectsOnly = name == "suspects";
    // Lines end in CRLF, as RFC 4180 has them.
    std::printf("rank,score,name,uuid,verified\r\n");
    // A row that is left out returns true, since false stands for a failed write. The verified
    // column is 1 for every proof other than Unverified, so the rows of the suspects command show
    // 1 as well.
    bool ok = store.exportBoard(board, [&](const server::RankRow& row, const std::string& uuid) {
      if (suspectsOnly && row.proof != server::Proof::Suspect) return true;
      return std::printf("%ld,%ld,%s,%s,%d\r\n", row.rank, row.score, csvField(row.name).c_str(),
                         csvField(uuid).c_str(), row.proof == server::Proof::Unverified ? 0 : 1) > 0;
    });
    // The flush comes first in the condition so that it happens even after a failed export. Rows
    // may still sit in stdout's buffer, and a full disk can show itself only when they are written
    // out.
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

// Reads the settings in two passes, prepares what must precede threads and database access, then
// opens the store. With an operator command it runs that and ends; otherwise it binds, starts the
// signal thread, announces the address and serves until the server is stopped. Exit status is 0
// for success, 1 for a failure at run time and 2 for bad usage.
int main(int argc, char** argv) {
  ProgramSettings settings;
  server::ServerOptions& options = settings.options;
  options.service.addend = kDefaultAddend;
  std::vector<std::string> command;
  server::Board board{0, true};

  // The settings file first, wherever --config stands, so that every option overrides it.
  for (int i = 1; i + 1 < argc; ++i) {
    // The loop stops one short of the end, so a --config in last place is left for the second
    // pass, which reports the missing value. With several files, a later one overrides an earlier
    // one.
    if (std::string(argv[i]) == "--config") {
      std::string error;
      if (!loadSettings(argv[i + 1], settings, error)) {
        std::fprintf(stderr, "pellora-server: %s\n", error.c_str());
        return 2;
      }
    }
  }
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::printf(kUsage, kDefaultAddend);
      return 0;
    }
    // One command is accepted. A second command word no longer matches here, does not begin with
    // two dashes, and ends as an unknown argument. The uuid is taken from the next argument
    // whatever it looks like.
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
    // These two choose the board of an operator command and are not server settings, so they are
    // handled here and a settings file that names them is refused as having an unknown setting.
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
    if (arg.rfind("--", 0) != 0) return usageError("unknown argument " + arg);
    if (i + 1 >= argc) return usageError(arg + " needs a value");
    const std::string value = argv[++i];
    if (arg == "--config") continue; // read above
    std::string error;
    if (!applySetting(arg.substr(2), value, settings, error)) return usageError(error);
  }
  std::string& dbPath = settings.db;

  if (dbPath.empty()) {
    std::string error;
    dbPath = defaultDatabase(error);
    if (dbPath.empty()) {
      std::fprintf(stderr, "pellora-server: %s (pass --db FILE)\n", error.c_str());
      return 1;
    }
  }
  // True when exactly one of the two is empty. The check waits until both passes are over because
  // the certificate may come from the settings file and the key from the command line.
  if (options.tlsCertFile.empty() != options.tlsKeyFile.empty()) {
    return usageError("--tls-cert and --tls-key go together");
  }
  // Every connection is a file descriptor: take what the system allows.
  rlimit files{};
  // Raises the soft limit to the hard one, which needs no privilege. If the system refuses, the
  // old limit stays and the start goes on.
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
  // A new thread inherits the signal mask of the thread that creates it, so the block has to stand
  // before the store and the server are opened, either of which may start threads. sigwait also
  // needs its signals blocked, or their default action would end the process.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  // Writing to a connection the peer has closed would otherwise raise SIGPIPE and end the whole
  // process; ignored, the write returns an error instead.
  std::signal(SIGPIPE, SIG_IGN);

  std::string error;
  std::unique_ptr<server::RankingStore> store;
  // The form of the --db value picks the database: a connection URI goes to PostgreSQL, and
  // whatever else is given is taken as a SQLite file name.
  if (server::PostgresRankingStore::isConnectionUri(dbPath)) {
    store = server::PostgresRankingStore::open(dbPath, error);
  } else {
    store = server::SqliteRankingStore::open(dbPath, error);
  }
  if (!store) {
    std::fprintf(stderr, "pellora-server: %s\n", error.c_str());
    return 1;
  }
  // Commands leave before the boards are loaded and the port is bound, so they do not need a free
  // port.
  if (!command.empty()) return runCommand(*store, command, board);
  // A server loads its copies of the boards at once, not at each board's first neighbourhood
  // (about a second per million players, which that request would wait for).
  store->loadBoardsSoon();
  // The server works on the store by reference. Locals are destroyed in reverse order, so the
  // store, declared earlier, outlives it.
  server::RankingServer rankingServer(*store, options);
  if (!rankingServer.bind(error)) {
    std::fprintf(stderr, "pellora-server: %s\n", error.c_str());
    return 1;
  }

  // Started after the last early return: destroying a std::thread that was not joined terminates
  // the program. A signal that arrives before this point stays pending, because it is blocked, and
  // sigwait picks it up at once.
  std::thread signalWatcher([&] {
    int signal = 0;
    sigwait(&stopSignals, &signal);
    if (signal != 0) rankingServer.stop();
  });

  std::printf("listening on %s://%s:%d\n", options.tlsCertFile.empty() ? "http" : "https",
              rankingServer.host().c_str(), rankingServer.port());
  if (!options.metricsAddress.empty()) {
    const std::string& host = rankingServer.metricsHost();
    std::printf("metrics on http://%s:%d/metrics\n",
                (host.find(':') != std::string::npos ? "[" + host + "]" : host).c_str(),
                rankingServer.metricsPort());
  }
  // A pipe makes stdout fully buffered, so without the flush a program that started this one to
  // read the address would wait for a line still held in the buffer.
  std::fflush(stdout);
  bool ok = rankingServer.run();

  // Wake the watcher if the server ended on its own.
  pthread_kill(signalWatcher.native_handle(), SIGTERM);
  // After a signal the watcher has already passed sigwait, and the extra SIGTERM changes nothing.
  // Otherwise that SIGTERM releases it and it calls stop() on a server whose run() has returned.
  // The join must come before the locals it refers to are destroyed.
  signalWatcher.join();
  if (!ok) {
    std::fprintf(stderr, "pellora-server: serving on %s:%d failed\n", rankingServer.host().c_str(),
                 rankingServer.port());
    return 1;
  }
  return 0;
}
