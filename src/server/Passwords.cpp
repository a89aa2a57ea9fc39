// Issued passwords: random generation and salted slow hashes (libsodium's crypto_pwhash).
#include "server/Passwords.h"

#include <condition_variable>
#include <mutex>

#include <sodium.h>

namespace server {
namespace {

// WARNING: an interactive hash takes 64 MiB; letting every request thread hash at once would
// let a burst of logins take the machine's memory. At most this many hashes run at a time.
constexpr int kMaxConcurrentHashes = 4;

class HashSlots {
 public:
  void acquire() {
    std::unique_lock<std::mutex> lock(mutex_);
    free_.wait(lock, [this] { return used_ < kMaxConcurrentHashes; });
    ++used_;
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
  int used_ = 0;
};

HashSlots& slots() {
  static HashSlots instance;
  return instance;
}

struct SlotGuard {
  SlotGuard() { slots().acquire(); }
  ~SlotGuard() { slots().release(); }
};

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
  unsigned long long ops = cost == HashCost::Interactive ? crypto_pwhash_OPSLIMIT_INTERACTIVE
                                                         : crypto_pwhash_OPSLIMIT_MIN;
  std::size_t mem = cost == HashCost::Interactive ? crypto_pwhash_MEMLIMIT_INTERACTIVE
                                                  : crypto_pwhash_MEMLIMIT_MIN;
  char out[crypto_pwhash_STRBYTES];
  SlotGuard slot;
  if (crypto_pwhash_str(out, password.data(), password.size(), ops, mem) != 0) return false;
  hash = out;
  return true;
}

bool verifyPassword(const std::string& hash, const std::string& password) {
  if (!initCrypto() || hash.empty() || hash.size() >= crypto_pwhash_STRBYTES) return false;
  SlotGuard slot;
  return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

} // namespace server
