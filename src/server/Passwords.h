// Issued passwords: random generation and salted slow hashes (libsodium's crypto_pwhash).
#pragma once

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

// The slow hashes run at most `slots` at a time with at most `waiting` more queued for a slot
// (defaults 4 and 16); the bounded calls below shed anything beyond that at once.
void setHashLimits(int slots, int waiting);

enum class HashOutcome { Done, Busy };

// As hashPassword and verifyPassword, but Busy without waiting when the queue is full.
HashOutcome tryHashPassword(const std::string& password, HashCost cost, std::string& hash,
                            bool& ok);
HashOutcome tryVerifyPassword(const std::string& hash, const std::string& password, bool& match);

} // namespace server
