// The score signature ("point") with which the game vouches for a submitted score.
#include "server/Signature.h"

#include <openssl/evp.h>
#include <sodium.h>

namespace server {

std::string scoreSignature(long score, const std::string& uuid, const std::string& password,
                           long addend) {
  // Widening before the addition keeps the sum from overflowing where long has 32 bits; score 120,
  // addend 5 and password "ab" give "125ab".
  std::string text = std::to_string(static_cast<long long>(score) + addend) + password;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr) != 1) return {};
  static const char hex[] = "0123456789abcdef";
  std::string hexDigest;
  for (unsigned int i = 0; i < length; ++i) {
    hexDigest += hex[digest[i] >> 4];
    hexDigest += hex[digest[i] & 15];
  }
  // substr throws when its start is past the end, hence the length test: "abcde" gives "de",
  // "abcd" only "d".
  std::string prefix = uuid.size() > 3 ? uuid.substr(3, 2) : std::string();
  return prefix + hexDigest.substr(2);
}

bool checkSignature(const std::string& point, long score, const std::string& uuid,
                    const std::string& password, long addend) {
  std::string expected = scoreSignature(score, uuid, password, addend);
  // An empty result means the digest failed, and must not match an empty point; equal lengths keep
  // the comparison below within both strings.
  if (expected.empty() || point.size() != expected.size()) return false;
  return sodium_memcmp(point.data(), expected.data(), expected.size()) == 0;
}

} // namespace server
