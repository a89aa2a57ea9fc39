// The score signature against an MD5 computed here from the formula, and MD5 against RFC 1321.
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include "platform/Settings.h"
#include "ranking/MD5.h"
#include "ranking/TesmoNetHelper.h"

namespace {

std::string ReferenceMd5(const std::string& text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(ctx, EVP_md5(), nullptr);
    EVP_DigestUpdate(ctx, text.data(), text.size());
    EVP_DigestFinal_ex(ctx, digest, &n);
    EVP_MD_CTX_free(ctx);
    char hex[3];
    std::string out;
    for (unsigned int i = 0; i < n; ++i) {
        snprintf(hex, sizeof hex, "%02x", digest[i]);
        out += hex;
    }
    return out;
}

// The formula spelled out: u[3], u[4] (what there is of them), then the digest of
// decimal(s + addend) followed by w, without its first two characters.
std::string Formula(long s, const std::string& u, const std::string& w, long addend)
{
    std::string prefix;
    for (size_t i = 3; i < 5 && i < u.size(); ++i) prefix += u[i];
    return prefix + ReferenceMd5(std::to_string(s + addend) + w).substr(2);
}

TEST(Md5, Rfc1321Vectors)
{
    const std::pair<const char*, const char*> vectors[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& v : vectors) {
        std::string hex = "stale";
        MD5::md5(v.first, hex);
        EXPECT_EQ(hex, v.second) << v.first;
    }
}

TEST(ScoreSignature, KnownValue)
{
    // md5("12177pw") = 1373bd043969fb7836e6abac416efcb5
    EXPECT_EQ(TesmoNetHelper::MakeSignature(8000, "abcdefgh", "pw", 4177), "de73bd043969fb7836e6abac416efcb5");
}

TEST(ScoreSignature, MatchesTheFormula)
{
    const struct {
        long score;
        const char* uuid;
        const char* password;
        long addend;
        size_t length;
    } cases[] = {
        {8000, "0f3a9c21-77de-4c1b-9a8e-5b6c7d8e9f00", "Zx9&pw", 4177, 32},
        {0, "abcde", "p", 4177, 32},
        {1234, "abcd", "p", -7, 31},
        {1234, "abc", "p", 0, 30},
        {5, "", "", 1, 30},
        {-3, "ab", "x y", 100, 30},
    };
    for (const auto& c : cases) {
        std::string sig = TesmoNetHelper::MakeSignature(c.score, c.uuid, c.password, c.addend);
        EXPECT_EQ(sig, Formula(c.score, c.uuid, c.password, c.addend)) << c.uuid;
        EXPECT_EQ(sig.size(), c.length) << c.uuid;
    }
}

TEST(ScoreSignature, UsesTheSettingsAddend)
{
    Settings* s = Settings::getInstance();
    long saved = s->signatureAddend;
    s->signatureAddend = 99;
    EXPECT_EQ(TesmoNetHelper::MakeSignature(1, "uuid-x", "pw"), Formula(1, "uuid-x", "pw", 99));
    s->signatureAddend = saved;
    EXPECT_EQ(TesmoNetHelper::MakeSignature(1, "uuid-x", "pw"),
              Formula(1, "uuid-x", "pw", Settings::kDefaultSignatureAddend));
}

} // namespace
