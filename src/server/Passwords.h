// Issued passwords: random generation and salted slow hashes (libsodium's crypto_pwhash).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

namespace server {

// How expensive a new hash is. Verification always uses the cost recorded in the hash itself.
enum class HashCost {
  Interactive, // libsodium's OPSLIMIT/MEMLIMIT_INTERACTIVE: the production setting
  Minimal,     // the lowest libsodium accepts; only for test suites and benchmarks
};

constexpr std::size_t kPasswordLength = 20;

// Initialises libsodium once; false when it cannot be used (no entropy source).
bool initCrypto();

// kPasswordLength characters drawn uniformly from [A-Za-z0-9] (about 119 bits).
std::string generatePassword();

// Salted Argon2id hash in libsodium's self-describing text form; false when out of memory.
bool hashPassword(const std::string& password, HashCost cost, std::string& hash);

// True when `password` matches `hash`; false for a mismatch or a malformed hash.
bool verifyPassword(const std::string& hash, const std::string& password);

// WARNING: an interactive hash takes 64 MiB; letting every request thread hash at once would
// let a burst of logins take the machine's memory, and letting them queue without bound would
// let a crowd of password guessers hold every request thread. So at most `slots` hashes run at
// a time, at most `waiting` more wait for a slot in each lane, and a bounded caller beyond that
// is turned away at once.
// Three lanes: a check from an address whose check was shed recently (503: no place) waits in
// the second, one from an address that failed a check recently in the third, and a free slot
// always goes to the oldest waiter of the first lane with any. The first and the third have
// `waiting` places, the second `rush`: a first check that finds the first lane full waits
// there too (in the order of arrival, behind those shed before), and is shed only when that
// lane is full as well. A waiter is a thread blocked here, so the places are bounded, but the
// rush is long: guessers from many addresses arriving together at an attack's start fill the
// first lane, and the real players' first logins among them (measured: 2 of 40, the good
// client's own) were shed; they now wait behind the guessers' first guesses, about as long as
// the queue takes to drain (1.7 s at 256 guessers), as a player tries again, without trying. So guessers, who fail, queue behind one another and never before a
// player's first login; a guesser's first guess from an address is all that shares the first
// lane. In the second, a player shed in a crowd's rush and trying again waits behind fresh
// first logins but before every address that has failed, and guessers shed with it leave that
// lane for the third after their first failure.
enum class HashLane { First, AfterShed, AfterFailures };

class HashGate {
 public:
  void setLimits(int slots, int waiting, int rush);
  // Takes a slot, waiting for one when all are taken; false at once (nothing taken) when
  // `bounded` and `lane` is full (for the first lane: the second as well).
  bool acquire(bool bounded, HashLane lane = HashLane::First);
  void release();
  int running() const;
  int waiting() const; // in all lanes

 private:
  // NOTE: each waiter is woken alone: with hundreds waiting, one condition for all woke every
  // one of them at each hash's end.
  struct Waiter {
    bool go = false;
    std::condition_variable woken;
  };
  void dispatch(); // under mutex_: free slots to the waiters, first lane first

  mutable std::mutex mutex_;
  int slots_ = 4;
  int waiting_ = 16;
  int rush_ = 256;
  int used_ = 0;
  std::deque<Waiter*> lanes_[3];
};

// The process's gate, which every hash below passes (defaults 4, 16 and 256).
HashGate& hashGate();
void setHashLimits(int slots, int waiting, int rush);
// The slow hashes (new ones and verifications) this process has computed.
std::uint64_t hashesComputed();
// Of those, the ones a helper process computed (the others ran in this process).
std::uint64_t hashesInHelpers();

enum class HashOutcome { Done, Busy };

// As hashPassword and verifyPassword, but Busy without waiting when the lane's queue is full.
HashOutcome tryHashPassword(const std::string& password, HashCost cost, std::string& hash,
                            bool& ok, HashLane lane = HashLane::First);
HashOutcome tryVerifyPassword(const std::string& hash, const std::string& password, bool& match,
                              HashLane lane = HashLane::First);

} // namespace server
