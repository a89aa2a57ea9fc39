// CBlowFish: the Blowfish key schedule, block function and ECB encode/decode.
#include "storage/CBlowFish.h"

#include <cstring>

#include "storage/BlowfishTables.h"

namespace {

inline uint32_t loadLE(const unsigned char* p)
{
    // Built byte by byte, so neither the host's byte order nor the alignment of `p` matters: 01 02
    // 03 04 loads as 0x04030201.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline void storeLE(unsigned char* p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

} // namespace

// Only allocates: the tables hold no defined values until Initialize has run, so it must come
// before any encoding or decoding.
CBlowFish::CBlowFish()
    : PArray(new uint32_t[18])
    , SBoxes(new uint32_t[4 * 256])
{
}

CBlowFish::~CBlowFish()
{
    delete[] PArray;
    delete[] SBoxes;
}

// Each byte of x picks a word from its own box: 0x01020304 uses S[1], S[258], S[515] and S[772].
// The sums wrap modulo 2^32, as the cipher requires. The macros expect local variables named S and
// P.
#define BF_F(x)                                                                                   \
    (((S[(x) >> 24] + S[256 + (((x) >> 16) & 0xff)]) ^ S[512 + (((x) >> 8) & 0xff)]) +            \
     S[768 + ((x)&0xff)])
#define BF_ROUND(a, b, n) (a) ^= BF_F(b) ^ P[n]

// The rounds alternate the roles of l and r instead of swapping them, which is why the halves are
// written back crosswise at the end.
void CBlowFish::encipher(uint32_t& xl, uint32_t& xr) const
{
    const uint32_t* P = PArray;
    const uint32_t* S = SBoxes;
    uint32_t l = xl ^ P[0];
    uint32_t r = xr;
    BF_ROUND(r, l, 1);  BF_ROUND(l, r, 2);  BF_ROUND(r, l, 3);  BF_ROUND(l, r, 4);
    BF_ROUND(r, l, 5);  BF_ROUND(l, r, 6);  BF_ROUND(r, l, 7);  BF_ROUND(l, r, 8);
    BF_ROUND(r, l, 9);  BF_ROUND(l, r, 10); BF_ROUND(r, l, 11); BF_ROUND(l, r, 12);
    BF_ROUND(r, l, 13); BF_ROUND(l, r, 14); BF_ROUND(r, l, 15); BF_ROUND(l, r, 16);
    xl = r ^ P[17];
    xr = l;
}

// The same network with P taken from 17 down to 0, which undoes encipher step by step under the
// same tables.
void CBlowFish::decipher(uint32_t& xl, uint32_t& xr) const
{
    const uint32_t* P = PArray;
    const uint32_t* S = SBoxes;
    uint32_t l = xl ^ P[17];
    uint32_t r = xr;
    BF_ROUND(r, l, 16); BF_ROUND(l, r, 15); BF_ROUND(r, l, 14); BF_ROUND(l, r, 13);
    BF_ROUND(r, l, 12); BF_ROUND(l, r, 11); BF_ROUND(r, l, 10); BF_ROUND(l, r, 9);
    BF_ROUND(r, l, 8);  BF_ROUND(l, r, 7);  BF_ROUND(r, l, 6);  BF_ROUND(l, r, 5);
    BF_ROUND(r, l, 4);  BF_ROUND(l, r, 3);  BF_ROUND(r, l, 2);  BF_ROUND(l, r, 1);
    xl = r ^ P[0];
    xr = l;
}

#undef BF_ROUND
#undef BF_F

void CBlowFish::Initialize(unsigned char* key, int keyLength)
{
    // Starting again from the standard tables lets one object be given a new key, with nothing
    // left of the previous one.
    std::memcpy(PArray, kBlowfishInitP, sizeof kBlowfishInitP);
    std::memcpy(SBoxes, kBlowfishInitS, sizeof kBlowfishInitS);
    // Without a key the XOR step is skipped, which also keeps the modulo below from dividing by
    // zero.
    if (key && keyLength > 0) {
        int j = 0;
        for (int i = 0; i < 18; ++i) {
            uint32_t word = 0;
            for (int k = 0; k < 4; ++k) {
                // Key bytes go in high byte first and repeat: a key of bytes A, B, C gives ABCA,
                // BCAB and so on. The 18 words take 72 bytes, so longer keys have no effect past
                // that.
                word = word << 8 | key[j];
                j = (j + 1) % keyLength;
            }
            PArray[i] ^= word;
        }
    }
    uint32_t l = 0, r = 0;
    // l and r carry over from pair to pair and into the S-boxes, and each call already uses the
    // entries replaced so far, so the order of both loops is fixed.
    for (int i = 0; i < 18; i += 2) {
        encipher(l, r);
        PArray[i] = l;
        PArray[i + 1] = r;
    }
    for (int i = 0; i < 4 * 256; i += 2) {
        encipher(l, r);
        SBoxes[i] = l;
        SBoxes[i + 1] = r;
    }
}

unsigned long CBlowFish::GetOutputLength(unsigned long n)
{
    // Rounds up to whole 8-byte blocks: 13 becomes 13 + (8 - 5) = 16, while 16 and 0 stay as they
    // are.
    return (n % 8 == 0) ? n : n + (8 - n % 8);
}

unsigned long CBlowFish::Encode(unsigned char* in, unsigned char* out, unsigned long n)
{
    const unsigned long total = GetOutputLength(n);
    // `out` needs room for `total` bytes, in place too. With n = 13, 8 bytes are copied, bytes 8
    // to 15 zeroed, then the last 5 laid over them. The padding does not record n, so a caller who
    // needs the exact length must keep it.
    if (in != out) {
        const unsigned long whole = n - n % 8;
        if (whole) std::memcpy(out, in, whole);
        if (whole != total) {
            std::memset(out + whole, 0, total - whole);
            std::memcpy(out + whole, in + whole, n - whole);
        }
    } else if (total != n) {
        std::memset(out + n, 0, total - n);
    }
    for (unsigned long off = 0; off < total; off += 8) {
        uint32_t l = loadLE(out + off), r = loadLE(out + off + 4);
        encipher(l, r);
        storeLE(out + off, l);
        storeLE(out + off + 4, r);
    }
    return total;
}

void CBlowFish::Decode(unsigned char* in, unsigned char* out, unsigned long n)
{
    // A tail shorter than 8 bytes is not written to `out`. Both halves are loaded before either is
    // stored, so `in` and `out` may be the same buffer.
    for (unsigned long off = 0; off + 8 <= n; off += 8) {
        uint32_t l = loadLE(in + off), r = loadLE(in + off + 4);
        decipher(l, r);
        storeLE(out + off, l);
        storeLE(out + off + 4, r);
    }
}

void CBlowFish::Blowfish_encipher(unsigned long* xl, unsigned long* xr)
{
    // Where unsigned long has 64 bits, only the low 32 are used, and the results come back with
    // the upper half zero.
    uint32_t l = static_cast<uint32_t>(*xl), r = static_cast<uint32_t>(*xr);
    encipher(l, r);
    *xl = l;
    *xr = r;
}

void CBlowFish::Blowfish_decipher(unsigned long* xl, unsigned long* xr)
{
    uint32_t l = static_cast<uint32_t>(*xl), r = static_cast<uint32_t>(*xr);
    decipher(l, r);
    *xl = l;
    *xr = r;
}
