// The score signature against an MD5 computed here from the formula, and MD5 against RFC 1321.
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include "platform/Settings.h"
#include "ranking/MD5.h"
#include "ranking/TesmoNetHelper.h"

namespace {

// Takes the text by pointer and length, so zero bytes inside it are hashed too. An MD5 digest has
// 16 bytes, which gives 32 lowercase hex digits.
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
        // The zero padding keeps two digits for small values, for example 0x0b as "0b"; without it
        // the text would be shorter and later digits would shift.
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
    // Short ids give a shorter prefix instead of failing: "abcdefgh" gives "de", "abcd" gives "d"
    // and "abc" gives nothing. With the 30 digits left of the digest, that makes 32, 31 or 30
    // characters.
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
        // The old content shows that the digest replaces the output string and is not appended to
        // it.
        std::string hex = "stale";
        MD5::md5(v.first, hex);
        EXPECT_EQ(hex, v.second) << v.first;
    }
}

// The browser build's digest is our own RFC 1321 code: the RFC's vectors, and OpenSSL's digest of
// every length around the 64-byte block and the 56-byte padding edge, of every byte value, and of
// signature-shaped texts.
TEST(Md5, OwnCodeAgreesWithOpenSsl)
{
    const std::pair<const char*, const char*> vectors[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& v : vectors) {
        std::string hex = "stale";
        MD5::md5Rfc1321(v.first, hex);
        EXPECT_EQ(hex, v.second) << v.first;
    }
    std::string text;
    // The text is compared before it grows, so pass n tests exactly n bytes, from 0 to 200. This
    // crosses 55/56 and 63/64 and the same edges one block later, at 119/120 and 127/128.
    for (int n = 0; n <= 200; ++n) {
        std::string hex;
        MD5::md5Rfc1321(text, hex);
        ASSERT_EQ(hex, ReferenceMd5(text)) << "length " << n;
        // The multiplier is odd, so the 201 bytes all differ modulo 256. One of them is zero (n =
        // 145: 5365 + 11 = 21 * 256), which would expose code that stops at a terminator.
        text.push_back(static_cast<char>((n * 37 + 11) & 0xff));
    }
    std::string bytes;
    for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
    std::string big;
    for (int i = 0; i < 40; ++i) big += bytes;
    // The second text is 40 * 256 = 10240 bytes, many blocks in a single call.
    for (const std::string& t : {bytes, big, std::string("12177pw"), std::string("8000\xe3\x81\x82&%")}) {
        std::string hex;
        MD5::md5Rfc1321(t, hex);
        EXPECT_EQ(hex, ReferenceMd5(t)) << t.size() << " bytes";
    }
}

// Worked by hand: 8000 + 4177 = 12177 is joined with "pw" and hashed, the leading "13" of the
// digest is dropped, and "de" from the id goes in front.
TEST(ScoreSignature, KnownValue)
{
    // md5("12177pw") = 1373bd043969fb7836e6abac416efcb5
    EXPECT_EQ(TesmoNetHelper::MakeSignature(8000, "abcdefgh", "pw", 4177), "de73bd043969fb7836e6abac416efcb5");
}

TEST(ScoreSignature, MatchesTheFormula)
{
    // The addend may be negative (1234 - 7 = 1227) and so may the score (-3 + 100 = 97). With an
    // empty password only the number is hashed, here "6".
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
    // The settings object is shared by the whole test program, so the old value is put back. The
    // checks are non-fatal so that the restoring line is still reached when the first one fails.
    long saved = s->signatureAddend;
    s->signatureAddend = 99;
    EXPECT_EQ(TesmoNetHelper::MakeSignature(1, "uuid-x", "pw"), Formula(1, "uuid-x", "pw", 99));
    s->signatureAddend = saved;
    EXPECT_EQ(TesmoNetHelper::MakeSignature(1, "uuid-x", "pw"),
              Formula(1, "uuid-x", "pw", Settings::kDefaultSignatureAddend));
}

} // namespace
