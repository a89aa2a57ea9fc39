// Issued passwords: random generation and salted slow hashes (libsodium's crypto_pwhash).
#include "server/Passwords.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include <sodium.h>

namespace server {
namespace {

// WARNING: an interactive hash takes 64 MiB; letting every request thread hash at once would
// let a burst of logins take the machine's memory, and letting them queue without bound would
// let a crowd of password guessers hold every request thread. So at most `slots` hashes run at
// a time, at most `waiting` more wait, and a bounded caller beyond that is turned away.
class HashSlots {
 public:
  void setLimits(int slots, int waiting) {
    std::lock_guard<std::mutex> lock(mutex_);
    slots_ = std::max(slots, 1);
    waiting_ = std::max(waiting, 0);
  }
  bool acquire(bool bounded) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (bounded && used_ >= slots_ && queued_ >= waiting_) return false;
    ++queued_;
    free_.wait(lock, [this] { return used_ < slots_; });
    --queued_;
    ++used_;
    return true;
  }
  void release() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      --used_;
    }
    free_.notify_one();
  }

 private:
  std::mutex mutex_;
  std::condition_variable free_;
  int slots_ = 4;
  int waiting_ = 16;
  int used_ = 0;
  int queued_ = 0;
};

HashSlots& slots() {
  static HashSlots instance;
  return instance;
}

struct SlotGuard {
  explicit SlotGuard(bool bounded = false) : held(slots().acquire(bounded)) {}
  ~SlotGuard() {
    if (held) slots().release();
  }
  const bool held;
};

bool hashUnguarded(const std::string& password, HashCost cost, std::string& hash) {
  unsigned long long ops = cost == HashCost::Interactive ? crypto_pwhash_OPSLIMIT_INTERACTIVE
                                                         : crypto_pwhash_OPSLIMIT_MIN;
  std::size_t mem = cost == HashCost::Interactive ? crypto_pwhash_MEMLIMIT_INTERACTIVE
                                                  : crypto_pwhash_MEMLIMIT_MIN;
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(out, password.data(), password.size(), ops, mem) != 0) return false;
  hash = out;
  return true;
}

} // namespace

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
  return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

void setHashLimits(int slotCount, int waiting) { slots().setLimits(slotCount, waiting); }

HashOutcome tryHashPassword(const std::string& password, HashCost cost, std::string& hash,
                            bool& ok) {
  ok = false;
  if (!initCrypto()) return HashOutcome::Done;
  SlotGuard slot(true);
  if (!slot.held) return HashOutcome::Busy;
  ok = hashUnguarded(password, cost, hash);
  return HashOutcome::Done;
}

HashOutcome tryVerifyPassword(const std::string& hash, const std::string& password, bool& match) {
  match = false;
  if (!initCrypto() || hash.empty() || hash.size() >= crypto_pwhash_STRBYTES) {
    return HashOutcome::Done;
  }
  SlotGuard slot(true);
  if (!slot.held) return HashOutcome::Busy;
  match = crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
  return HashOutcome::Done;
}

} // namespace server
