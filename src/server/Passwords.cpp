// Issued passwords: random generation and salted slow hashes (libsodium's crypto_pwhash).
#include "server/Passwords.h"

#include <algorithm>
#include <atomic>

#include <sodium.h>

#include "server/WorkerPool.h"

namespace server {
namespace {

std::atomic<std::uint64_t> computed{0};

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

bool hashUnguarded(const std::string& password, HashCost cost, std::string& hash) {
  unsigned long long ops = cost == HashCost::Interactive ? crypto_pwhash_OPSLIMIT_INTERACTIVE
                                                         : crypto_pwhash_OPSLIMIT_MIN;
  std::size_t mem = cost == HashCost::Interactive ? crypto_pwhash_MEMLIMIT_INTERACTIVE
                                                  : crypto_pwhash_MEMLIMIT_MIN;
  char out[crypto_pwhash_STRBYTES];
  ++computed;
  if (crypto_pwhash_str(out, password.data(), password.size(), ops, mem) != 0) return false;
  hash = out;
  return true;
}

bool verifyUnguarded(const std::string& hash, const std::string& password) {
  ++computed;
  return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

} // namespace

void HashGate::setLimits(int slots, int waiting) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    slots_ = std::max(slots, 1);
    waiting_ = std::max(waiting, 0);
    dispatch();
  }
  free_.notify_all();
}

void HashGate::dispatch() {
  for (auto& lane : lanes_) {
    while (used_ < slots_ && !lane.empty()) {
      lane.front()->go = true;
      lane.pop_front();
      ++used_;
    }
  }
}

bool HashGate::acquire(bool bounded, HashLane which) {
  std::unique_lock<std::mutex> lock(mutex_);
  std::deque<Waiter*>& lane = lanes_[which == HashLane::First ? 0 : 1];
  if (used_ < slots_ && lanes_[0].empty() && lanes_[1].empty()) {
    ++used_;
    return true;
  }
  if (bounded && static_cast<int>(lane.size()) >= waiting_) return false;
  Waiter me;
  lane.push_back(&me);
  free_.wait(lock, [&] { return me.go; });
  return true; // the slot was counted as used when it was given
}

void HashGate::release() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    --used_;
    dispatch();
  }
  free_.notify_all();
}

int HashGate::running() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return used_;
}

int HashGate::waiting() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(lanes_[0].size() + lanes_[1].size());
}

HashGate& hashGate() {
  static HashGate instance;
  return instance;
}

std::uint64_t hashesComputed() { return computed.load(); }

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

void setHashLimits(int slotCount, int waiting) { hashGate().setLimits(slotCount, waiting); }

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
