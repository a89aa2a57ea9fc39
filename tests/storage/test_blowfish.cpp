// CBlowFish against OpenSSL's Blowfish: key schedule, block order, ECB encode/decode.
#include <gtest/gtest.h>

#include <random>

#include "StorageTestSupport.h"
#include "storage/CBlowFish.h"

using namespace storagetest;

namespace {

void keyed(CBlowFish& bf, Bytes key) { bf.Initialize(key.data(), int(key.size())); }

} // namespace

// Random keys of every length OpenSSL takes (1..72 bytes, which covers the 66-byte key), random
// blocks: our Encode equals OpenSSL after reversing each 4-byte half, and Decode inverts it.
TEST(Blowfish, MatchesOpenSslOnRandomKeysAndBlocksWithHalvesReversed)
{
    std::mt19937 rng(20261222);
    for (int keyLength = 1; keyLength <= 72; ++keyLength) {
        Bytes key(static_cast<size_t>(keyLength));
        for (auto& b : key) b = uint8_t(rng());
        Bytes plain(64);
        for (auto& b : plain) b = uint8_t(rng());

        CBlowFish bf;
        keyed(bf, key);
        Bytes ours(plain.size());
        ASSERT_EQ(bf.Encode(plain.data(), ours.data(), plain.size()), plain.size());
        ASSERT_EQ(ours, opensslEcb(key, plain, true)) << "key length " << keyLength;

        Bytes back(ours.size());
        bf.Decode(ours.data(), back.data(), ours.size());
        ASSERT_EQ(back, plain);

        // The block function itself works on numeric halves, with no byte order involved.
        BF_KEY k;
        BF_set_key(&k, keyLength, key.data());
        BF_LONG ref[2] = {static_cast<BF_LONG>(rng()), static_cast<BF_LONG>(rng())};
        unsigned long l = ref[0], r = ref[1];
        BF_encrypt(ref, &k);
        bf.Blowfish_encipher(&l, &r);
        ASSERT_EQ(l, ref[0]);
        ASSERT_EQ(r, ref[1]);
        BF_decrypt(ref, &k);
        bf.Blowfish_decipher(&l, &r);
        ASSERT_EQ(l, ref[0]);
        ASSERT_EQ(r, ref[1]);
    }
}

// The 66-byte default key runs past the published 56-byte maximum and wraps (P[16] takes key
// bytes 64, 65, 0, 1). Independently of OpenSSL: the first published test vector, with the
// halves reversed, pins the initial tables.
TEST(Blowfish, DefaultKeyScheduleAndPublishedVector)
{
    const Bytes key = defaultKey();
    ASSERT_EQ(key.size(), 66u);
    Bytes settingsKey(StorageSettings::DefaultCipherKey().begin(), StorageSettings::DefaultCipherKey().end());
    EXPECT_EQ(settingsKey, key);

    CBlowFish bf;
    keyed(bf, key);
    std::mt19937 rng(7);
    Bytes plain(8 * 300);
    for (auto& b : plain) b = uint8_t(rng());
    Bytes ours(plain.size());
    bf.Encode(plain.data(), ours.data(), plain.size());
    EXPECT_EQ(ours, opensslEcb(key, plain, true));

    // Zero key and block -> 4EF997456198DD78 (big-endian halves).
    CBlowFish zero;
    keyed(zero, Bytes(8, 0));
    Bytes block(8, 0), out(8);
    zero.Encode(block.data(), out.data(), 8);
    EXPECT_EQ(toHex(out), toHex(fromHex("45 97 f9 4e 78 dd 98 61")));

    // A conventional (big-endian) implementation gives a different block unless the halves
    // are reversed.
    Bytes plain8(plain.begin(), plain.begin() + 8);
    BF_KEY k;
    BF_set_key(&k, int(key.size()), key.data());
    Bytes conventional(8);
    BF_ecb_encrypt(plain8.data(), conventional.data(), &k, BF_ENCRYPT);
    EXPECT_NE(conventional, Bytes(ours.begin(), ours.begin() + 8));
}

TEST(Blowfish, OutputLengthPaddingInPlaceAndEcb)
{
    CBlowFish bf;
    keyed(bf, defaultKey());
    const std::pair<unsigned long, unsigned long> lengths[] = {{0, 0}, {1, 8}, {7, 8}, {8, 8}, {9, 16}, {16, 16}, {17, 24}};
    for (auto [n, m] : lengths) EXPECT_EQ(bf.GetOutputLength(n), m) << n;

    // Separate buffers: the partial block is completed with zeros (and the input is not read
    // past n: the source holds exactly 9 bytes).
    const Bytes nine = fromHex("01 02 03 04 05 06 07 08 09");
    Bytes out(16, 0xee);
    EXPECT_EQ(bf.Encode(const_cast<uint8_t*>(nine.data()), out.data(), 9), 16u);
    Bytes padded = nine;
    padded.resize(16, 0);
    EXPECT_EQ(out, opensslEcb(defaultKey(), padded, true));

    // In place: the bytes behind the data are zeroed, and the result is the same.
    Bytes inPlace = nine;
    inPlace.resize(16, 0xee);
    bf.Encode(inPlace.data(), inPlace.data(), 9);
    EXPECT_EQ(inPlace, out);
    bf.Decode(inPlace.data(), inPlace.data(), 16);
    EXPECT_EQ(inPlace, padded);

    // ECB: the same plain block at two positions gives the same cipher block.
    Bytes twice = fromHex("11 22 33 44 55 66 77 88 11 22 33 44 55 66 77 88");
    Bytes enc(16);
    bf.Encode(twice.data(), enc.data(), 16);
    EXPECT_EQ(Bytes(enc.begin(), enc.begin() + 8), Bytes(enc.begin() + 8, enc.end()));
}
