// Issued passwords: random generation and salted slow hashes (libsodium's crypto_pwhash).
#include "server/Passwords.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <sodium.h>

#include "server/WorkerPool.h"

namespace server {
namespace {

std::atomic<std::uint64_t> computed{0}, inHelpers{0};

// NOTE: a request waiting for a slot or hashing holds no connection of the store, so it steps
// aside in the workers' pool (WorkerPool::StepAside) from its wait to its hash's end.
struct SlotGuard {
  explicit SlotGuard(bool bounded = false, HashLane lane = HashLane::First)
      : held(hashGate().acquire(bounded, lane)) {}
  ~SlotGuard() {
    if (held) hashGate().release();
  }
  WorkerPool::StepAside aside; // first: it ends after the slot is given back
  const bool held;
};

// The hashes themselves, wherever they run: false when out of memory, or for a mismatch.
bool computeHash(const char* password, std::size_t length, HashCost cost, char (&out)[crypto_pwhash_STRBYTES]) {
  unsigned long long ops = cost == HashCost::Interactive ? crypto_pwhash_OPSLIMIT_INTERACTIVE
                                                         : crypto_pwhash_OPSLIMIT_MIN;
  std::size_t mem = cost == HashCost::Interactive ? crypto_pwhash_MEMLIMIT_INTERACTIVE
                                                  : crypto_pwhash_MEMLIMIT_MIN;
  return crypto_pwhash_str(out, password, length, ops, mem) == 0;
}
bool computeVerify(const char* hash, const char* password, std::size_t length) {
  return crypto_pwhash_str_verify(hash, password, length) == 0;
}

// WARNING: each slow hash maps its 64 MiB afresh (libsodium maps it populated and unmaps it
// at the end), which holds the kernel's lock of the process's memory map for 30-75 ms a time.
// In the server's own process every thread that needed memory meanwhile waited for that lock,
// the event threads included (measured under attack: 32 KiB heap growths of the event threads
// took 38-75 ms each, and the server answered next to nothing for the first 2-3 s while four
// hashes ran). So once a server sets the limits, the hashes run in helper processes of their
// own, one per slot, each with its own memory map; without one (a helper could not start, or
// failed) a hash runs here as before.
//
// A request: op ('H' hash at cost byte, 'V' verify), then two length-prefixed fields (the
// password, and the stored hash for 'V'). An answer: 1 (done / match) or 0, then for 'H' the
// hash. Fields are short (a password of at most a few hundred bytes, a hash under
// crypto_pwhash_STRBYTES), so each side uses fixed buffers.
constexpr std::size_t kHelperField = 1024;
constexpr int kHelperSocket = 3;
constexpr const char* kHelperVariable = "PELLORA_HASH_HELPER";
constexpr unsigned char kHelperReady = 'R';

bool readAll(int fd, void* data, std::size_t size) {
  auto* at = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t n = ::read(fd, at, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}
bool writeAll(int fd, const void* data, std::size_t size) {
  const auto* at = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::send(fd, at, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}
bool readField(int fd, char (&field)[kHelperField + 1], std::uint32_t& length) {
  if (!readAll(fd, &length, sizeof length) || length > kHelperField) return false;
  if (!readAll(fd, field, length)) return false;
  field[length] = '\0';
  return true;
}

// The helper's whole life: answers requests until the server's end of the socket closes, then
// leaves by _exit.
[[noreturn]] void serveHashes(int fd) {
  static char password[kHelperField + 1], hash[kHelperField + 1];
  for (;;) {
    unsigned char op[2];
    std::uint32_t passwordLength = 0, hashLength = 0;
    if (!readAll(fd, op, sizeof op) || !readField(fd, password, passwordLength) ||
        !readField(fd, hash, hashLength)) {
      _exit(0);
    }
    char out[crypto_pwhash_STRBYTES] = {};
    unsigned char done = 0;
    if (op[0] == 'H') {
      done = computeHash(password, passwordLength, op[1] == 'I' ? HashCost::Interactive : HashCost::Minimal, out) ? 1 : 0;
    } else {
      done = computeVerify(hash, password, passwordLength) ? 1 : 0;
    }
    const std::uint32_t outLength = op[0] == 'H' && done ? static_cast<std::uint32_t>(std::strlen(out)) : 0;
    if (!writeAll(fd, &done, 1) || !writeAll(fd, &outLength, sizeof outLength) || !writeAll(fd, out, outLength)) {
      _exit(0);
    }
  }
}

class Helpers {
 public:
  // Starts helpers until there are `count`.
  void ensure(int count) {
    std::lock_guard<std::mutex> lock(mutex_);
    while (started_ < count) {
      pid_t pid = -1;
      const int fd = spawn(pid);
      if (fd < 0) return;
      ++started_;
      pids_[fd] = pid;
      idle_.push_back(fd);
    }
  }
  // -1: none free (none started, or they failed); the caller hashes itself.
  int take() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (idle_.empty()) return -1;
    const int fd = idle_.back();
    idle_.pop_back();
    return fd;
  }
  void give(int fd, bool healthy) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (healthy) {
      idle_.push_back(fd);
    } else {
      ::close(fd); // the helper sees the end and leaves
      waitpid(pids_[fd], nullptr, 0);
      pids_.erase(fd);
      --started_; // the next ensure() starts another
    }
  }

 private:
  // NOTE: a helper is the same program started afresh (/proc/self/exe), told by its
  // environment to serve hashes on descriptor 3 before anything else runs (the static
  // `helperAtStart` below). A fork that only went on running here would be a copy of a process
  // with many threads, and libsodium's hashes allocate: a lock of the allocator that another
  // thread held at the fork stays held in the copy for ever (seen with AddressSanitizer's
  // allocator, whose locks fork does not reset: the helper spun, and the request and the
  // server's stop waited for it).
  static int spawn(pid_t& pid) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return -1;
    // Only its own socket stays open: a copy of the server's listening socket or of another
    // helper's would outlive their owners.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pair[1], kHelperSocket);
    posix_spawn_file_actions_addclosefrom_np(&actions, kHelperSocket + 1);
    std::vector<std::string> environment{std::string(kHelperVariable) + "=1"};
    for (char** entry = environ; *entry; ++entry) {
      if (std::strncmp(*entry, kHelperVariable, std::strlen(kHelperVariable)) != 0) environment.emplace_back(*entry);
    }
    std::vector<char*> envp;
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    char name[] = "pellora-hash-helper";
    char* argv[] = {name, nullptr};
    const int failed = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pair[1]);
    // Its first byte says it runs: a program that could not start, or that does not link this
    // code, has closed the socket instead.
    unsigned char ready = 0;
    if (failed != 0 || !readAll(pair[0], &ready, 1) || ready != kHelperReady) {
      ::close(pair[0]);
      if (failed == 0) waitpid(pid, nullptr, 0);
      return -1;
    }
    return pair[0];
  }

  std::mutex mutex_;
  std::vector<int> idle_;
  std::map<int, pid_t> pids_; // by socket
  int started_ = 0;
};

Helpers& helpers() {
  static Helpers* instance = new Helpers(); // never destroyed: helpers may be in use at exit
  return *instance;
}

// A program started as a helper (Helpers::spawn) serves hashes and never reaches its main.
[[maybe_unused]] const bool helperAtStart = [] {
  const char* asked = std::getenv(kHelperVariable);
  if (!asked || std::strcmp(asked, "1") != 0) return false;
  struct stat info {};
  if (fstat(kHelperSocket, &info) != 0 || !S_ISSOCK(info.st_mode)) {
    unsetenv(kHelperVariable); // set by hand, not by a server: the program runs as it is
    return false;
  }
  const unsigned char ready = sodium_init() >= 0 ? kHelperReady : 0;
  if (ready != kHelperReady || !writeAll(kHelperSocket, &ready, 1)) _exit(0);
  serveHashes(kHelperSocket);
}();

bool sendRequest(int fd, char op, char cost, const std::string& password, const std::string& hash) {
  const unsigned char head[2] = {static_cast<unsigned char>(op), static_cast<unsigned char>(cost)};
  const std::uint32_t passwordLength = static_cast<std::uint32_t>(password.size());
  const std::uint32_t hashLength = static_cast<std::uint32_t>(hash.size());
  return writeAll(fd, head, sizeof head) && writeAll(fd, &passwordLength, sizeof passwordLength) &&
         writeAll(fd, password.data(), password.size()) && writeAll(fd, &hashLength, sizeof hashLength) &&
         writeAll(fd, hash.data(), hash.size());
}

// In a helper when one is free; false from `viaHelper` when none could answer.
bool viaHelper(char op, HashCost cost, const std::string& password, const std::string& hashIn,
               bool& done, std::string* hashOut) {
  if (password.size() > kHelperField || hashIn.size() > kHelperField) return false;
  const int fd = helpers().take();
  if (fd < 0) return false;
  unsigned char result = 0;
  std::uint32_t length = 0;
  char out[kHelperField + 1];
  const bool ok = sendRequest(fd, op, cost == HashCost::Interactive ? 'I' : 'M', password, hashIn) &&
                  readAll(fd, &result, 1) && readAll(fd, &length, sizeof length) &&
                  length <= kHelperField && readAll(fd, out, length);
  helpers().give(fd, ok);
  if (!ok) return false;
  ++inHelpers;
  done = result == 1;
  if (hashOut && done) hashOut->assign(out, length);
  return true;
}

bool hashUnguarded(const std::string& password, HashCost cost, std::string& hash) {
  ++computed;
  bool done = false;
  if (viaHelper('H', cost, password, std::string(), done, &hash)) return done;
  char out[crypto_pwhash_STRBYTES];
  if (!computeHash(password.data(), password.size(), cost, out)) return false;
  hash = out;
  return true;
}

bool verifyUnguarded(const std::string& hash, const std::string& password) {
  ++computed;
  bool match = false;
  if (viaHelper('V', HashCost::Minimal, password, hash, match, nullptr)) return match;
  return computeVerify(hash.c_str(), password.data(), password.size());
}

} // namespace

void HashGate::setLimits(int slots, int waiting, int rush) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    slots_ = std::max(slots, 1);
    waiting_ = std::max(waiting, 0);
    rush_ = std::max(rush, 0);
    dispatch();
  }
}

void HashGate::dispatch() {
  for (auto& lane : lanes_) {
    while (used_ < slots_ && !lane.empty()) {
      lane.front()->go = true;
      lane.front()->woken.notify_one();
      lane.pop_front();
      ++used_;
    }
  }
}

bool HashGate::acquire(bool bounded, HashLane which) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (used_ < slots_ && lanes_[0].empty() && lanes_[1].empty() && lanes_[2].empty()) {
    ++used_;
    return true;
  }
  auto full = [this](HashLane l) {
    const std::size_t places = static_cast<std::size_t>(l == HashLane::AfterShed ? rush_ : waiting_);
    return lanes_[static_cast<int>(l)].size() >= places;
  };
  if (bounded && which == HashLane::First && full(HashLane::First)) which = HashLane::AfterShed;
  if (bounded && full(which)) return false;
  Waiter me;
  lanes_[static_cast<int>(which)].push_back(&me);
  me.woken.wait(lock, [&] { return me.go; });
  return true; // the slot was counted as used when it was given
}

void HashGate::release() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    --used_;
    dispatch();
  }
}

int HashGate::running() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return used_;
}

int HashGate::waiting() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(lanes_[0].size() + lanes_[1].size() + lanes_[2].size());
}

HashGate& hashGate() {
  static HashGate instance;
  return instance;
}

std::uint64_t hashesComputed() { return computed.load(); }
std::uint64_t hashesInHelpers() { return inHelpers.load(); }

bool initCrypto() {
  static const bool ok = sodium_init() >= 0;
  return ok;
}

std::string generatePassword() {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  initCrypto();
  std::string password(kPasswordLength, '0');
  for (char& c : password) c = alphabet[randombytes_uniform(sizeof(alphabet) - 1)];
  return password;
}

bool hashPassword(const std::string& password, HashCost cost, std::string& hash) {
  if (!initCrypto()) return false;
  SlotGuard slot;
  return hashUnguarded(password, cost, hash);
}

bool verifyPassword(const std::string& hash, const std::string& password) {
  if (!initCrypto() || hash.empty() || hash.size() >= crypto_pwhash_STRBYTES) return false;
  SlotGuard slot;
  return verifyUnguarded(hash, password);
}

void setHashLimits(int slotCount, int waiting, int rush) {
  hashGate().setLimits(slotCount, waiting, rush);
  if (initCrypto()) helpers().ensure(std::max(slotCount, 1));
}

HashOutcome tryHashPassword(const std::string& password, HashCost cost, std::string& hash,
                            bool& ok, HashLane lane) {
  ok = false;
  if (!initCrypto()) return HashOutcome::Done;
  SlotGuard slot(true, lane);
  if (!slot.held) return HashOutcome::Busy;
  ok = hashUnguarded(password, cost, hash);
  return HashOutcome::Done;
}

HashOutcome tryVerifyPassword(const std::string& hash, const std::string& password, bool& match,
                              HashLane lane) {
  match = false;
  if (!initCrypto() || hash.empty() || hash.size() >= crypto_pwhash_STRBYTES) {
    return HashOutcome::Done;
  }
  SlotGuard slot(true, lane);
  if (!slot.held) return HashOutcome::Busy;
  match = verifyUnguarded(hash, password);
  return HashOutcome::Done;
}

} // namespace server
