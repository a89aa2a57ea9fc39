// CBlowFish: 16-round Blowfish in ECB mode with the save files' block byte order.
#pragma once

#include <cstdint>

// WARNING: the halves of a block are read and written LITTLE-endian (byte 0 is the least
// significant byte of the left half). The published test vectors, and OpenSSL, read them
// big-endian; every existing save file depends on this order, so never "fix" it.
class CBlowFish {
public:
    CBlowFish();
    virtual ~CBlowFish();
    CBlowFish(const CBlowFish&) = delete;
    CBlowFish& operator=(const CBlowFish&) = delete;

    // The published key schedule on a key of any length (all bytes are used, even past 56).
    void Initialize(unsigned char* key, int keyLength);
    // n rounded up to a multiple of 8 (0 stays 0).
    unsigned long GetOutputLength(unsigned long n);
    // Enciphers n bytes; a final partial block is completed with zero bytes. Returns the
    // rounded length. With in == out the buffer must have room for the rounded length.
    unsigned long Encode(unsigned char* in, unsigned char* out, unsigned long n);
    // Deciphers n bytes (a multiple of 8; a trailing partial block is left alone).
    void Decode(unsigned char* in, unsigned char* out, unsigned long n);

    // The block function on two 32-bit halves, in place (the upper bits of a long are ignored).
    void Blowfish_encipher(unsigned long* xl, unsigned long* xr);
    void Blowfish_decipher(unsigned long* xl, unsigned long* xr);

private:
    void encipher(uint32_t& xl, uint32_t& xr) const;
    void decipher(uint32_t& xl, uint32_t& xr) const;

    uint32_t* PArray;  // 18 subkeys
    uint32_t* SBoxes;  // 4 x 256 words
};
