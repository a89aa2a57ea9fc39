// MD5: the digest through OpenSSL's EVP interface.
#include "ranking/MD5.h"

#include <openssl/evp.h>

// Hashes the whole text in one call and writes each digest byte as two lowercase hex digits, high
// half first; a failed digest leaves hex empty.
void MD5::md5(std::string text, std::string& hex)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    hex.clear();
    if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr) != 1) return;
    static const char digits[] = "0123456789abcdef";
    for (unsigned int i = 0; i < length; ++i) {
        hex.push_back(digits[digest[i] >> 4]);
        hex.push_back(digits[digest[i] & 0x0f]);
    }
}
