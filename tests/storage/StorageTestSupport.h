// Storage test helpers: OpenSSL's Blowfish in the files' byte order, and a hand-written
// MessagePack encoder and reader that share no code with the store.
#pragma once

#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/blowfish.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/system/FileUtils.h"
#include "storage/FileDispatcher.h"
#include "storage/FileInterfacePortable.h"
#include "storage/StorageSettings.h"
#include "support/TempDir.h"

namespace storagetest {

using Bytes = std::vector<uint8_t>;

// Gives storage tests a second way to build and read save data, so that the store can be checked
// against results it did not compute. independentFile puts a length header before enciphered
// blocks and independentPlain undoes that, both through opensslEcb. Mp and MpReader write and read
// MessagePack bytes, and the hex and file helpers carry bytes between tests, text and disk. Only
// installStore touches the game's own store.
inline Bytes fromHex(const std::string& hex)
{
    Bytes out;
    int nibble = -1;
    for (char c : hex) {
        int v;
        if (c >= '0' && c <= '9') v = c - '0';
        else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
        else continue;
        // A high digit waits in nibble until its partner comes, so "4e 78" gives 0x4e, 0x78.
        // Separators are skipped even inside a pair, and an odd last digit is dropped.
        if (nibble < 0) nibble = v;
        else { out.push_back(uint8_t(nibble << 4 | v)); nibble = -1; }
    }
    return out;
}

inline std::string toHex(const Bytes& b)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    // A space follows the last byte too, so compare the result with another toHex result, not with
    // a literal typed without it.
    for (uint8_t x : b) { s += digits[x >> 4]; s += digits[x & 15]; s += ' '; }
    return s;
}

inline Bytes readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads the same as an empty one; fileExists tells them apart.
    if (!in) return {};
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool fileExists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

inline void writeFile(const std::string& path, const Bytes& b)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// The game's store is installed once, as the launch does.
inline FileInterfacePortable* installStore()
{
    FileDispatcher* d = FileDispatcher::getInstance();
    if (!d->GetInterface()) d->SetInterface(new FileInterfacePortable());
    // The cast is unchecked: it relies on any interface set earlier being a FileInterfacePortable
    // as well.
    return static_cast<FileInterfacePortable*>(d->GetInterface());
}

// ---- OpenSSL's Blowfish with the save files' byte order --------------------------------------

inline Bytes defaultKey()
{
    const char text[] = "qmwoezpa7k2vbt3lhu6gre1nsxdj9cyf0wqpla4mzk8btvhe5ruonsgx2jdc7yqkw";
    return Bytes(text, text + sizeof text);  // the zero byte included: 66 bytes
}

// Reverses the bytes of each 4-byte group (the files' little-endian halves vs the big-endian
// convention).
inline void swapHalves(uint8_t* block, size_t n)
{
    // The swap is its own inverse, so one function serves before and after the cipher: 01 02 03 04
    // becomes 04 03 02 01 and back. A tail shorter than 4 bytes stays as it is.
    for (size_t i = 0; i + 4 <= n; i += 4) {
        std::swap(block[i], block[i + 3]);
        std::swap(block[i + 1], block[i + 2]);
    }
}

inline Bytes opensslEcb(const Bytes& key, Bytes data, bool encrypt)
{
    BF_KEY k;
    BF_set_key(&k, int(key.size()), key.data());
    // Only whole 8-byte blocks are processed; a shorter tail would come back unchanged, which is
    // why independentFile pads first and independentPlain rejects such sizes.
    for (size_t off = 0; off + 8 <= data.size(); off += 8) {
        uint8_t block[8];
        std::memcpy(block, &data[off], 8);
        swapHalves(block, 8);
        BF_ecb_encrypt(block, block, &k, encrypt ? BF_ENCRYPT : BF_DECRYPT);
        swapHalves(block, 8);
        std::memcpy(&data[off], block, 8);
    }
    return data;
}

// A whole save file made without the store: length header, zero padding, OpenSSL encipher.
inline Bytes independentFile(const Bytes& plain, const Bytes& key = defaultKey())
{
    Bytes body = plain;
    // Rounds up to whole blocks: 9 plain bytes give a 16-byte body and a 20-byte file. An empty
    // input gives just the 4 header bytes.
    body.resize((plain.size() + 7) / 8 * 8, 0);
    body = opensslEcb(key, body, true);
    // The header holds the length before padding, low byte first, so a reader can tell padding
    // from zeros that belong to the data.
    const uint32_t n = uint32_t(plain.size());
    Bytes file(4 + body.size());
    for (int k = 0; k < 4; ++k) file[size_t(k)] = uint8_t(n >> (8 * k));
    if (!body.empty()) std::memcpy(&file[4], body.data(), body.size());
    return file;
}

// The plain bytes of a save file read without the store; empty on a malformed file.
inline Bytes independentPlain(const Bytes& file, const Bytes& key = defaultKey())
{
    if (file.size() < 4 || (file.size() - 4) % 8) return {};
    // The top byte is widened to unsigned before its shift, since 0x80 or more shifted by 24 does
    // not fit a signed int.
    const uint32_t n = file[0] | file[1] << 8 | file[2] << 16 | uint32_t(file[3]) << 24;
    Bytes plain = opensslEcb(key, Bytes(file.begin() + 4, file.end()), false);
    // Checked before the resize, which would otherwise lengthen the data with zeros instead of
    // cutting off the padding.
    if (n > plain.size()) return {};
    plain.resize(n);
    return plain;
}

// ---- a hand-written MessagePack encoder (old format) -----------------------------------------

struct Mp {
    Bytes b;
    Mp& raw(const Bytes& bytes) { b.insert(b.end(), bytes.begin(), bytes.end()); return *this; }
    // Writes the low n bytes of v, highest first: 300 in two bytes is 01 2c. Higher bits fall
    // away, which lets i() pass negative values: -200 in two bytes is ff 38.
    Mp& be(uint64_t v, int n) { for (int k = n - 1; k >= 0; --k) b.push_back(uint8_t(v >> (8 * k))); return *this; }
    // Picks the shortest form that holds the value: 5 is 05, 200 is cc c8, -1 is ff, -33 is d0 df.
    // The widest form has 4 bytes, so the value must fit in 32 bits.
    Mp& i(int64_t v)
    {
        if (v >= 0 && v <= 0x7f) return be(uint64_t(v), 1);
        if (v >= -32 && v < 0) return be(uint64_t(v) & 0xff, 1);
        if (v > 0) {
            if (v <= 0xff) { b.push_back(0xcc); return be(uint64_t(v), 1); }
            if (v <= 0xffff) { b.push_back(0xcd); return be(uint64_t(v), 2); }
            b.push_back(0xce); return be(uint64_t(v), 4);
        }
        if (v >= -128) { b.push_back(0xd0); return be(uint64_t(v), 1); }
        if (v >= -32768) { b.push_back(0xd1); return be(uint64_t(v), 2); }
        b.push_back(0xd2); return be(uint64_t(v), 4);
    }
    Mp& f(float v) { uint32_t x; std::memcpy(&x, &v, 4); b.push_back(0xca); return be(x, 4); }
    Mp& s(const std::string& text)
    {
        const size_t n = text.size();
        // The old format has no one-byte length form for strings, so 32 to 65535 bytes go straight
        // to the two-byte length.
        if (n < 32) b.push_back(uint8_t(0xa0 | n));
        else if (n < 65536) { b.push_back(0xda); be(n, 2); }
        else { b.push_back(0xdb); be(n, 4); }
        b.insert(b.end(), text.begin(), text.end());
        return *this;
    }
    // Writes only the array's header; the caller must append exactly n elements after it.
    Mp& arr(size_t n)
    {
        if (n < 16) b.push_back(uint8_t(0x90 | n));
        else if (n < 65536) { b.push_back(0xdc); be(n, 2); }
        else { b.push_back(0xdd); be(n, 4); }
        return *this;
    }
};

// The default score book record spelled out byte by byte (101 bytes).
inline Bytes defaultPlayerBytes()
{
    // 0x9e opens an array of 14 elements; dc 00 14 and dc 00 20 open nested arrays of 20 and 32,
    // each counting as one element.
    Bytes b = {0x9e, 0x00, 0xdc, 0x00, 0x14};
    b.insert(b.end(), 20, 0x00);
    b.insert(b.end(), {0xdc, 0x00, 0x20});
    b.insert(b.end(), 32, 0x00);
    b.insert(b.end(), {0x00, 0xdc, 0x00, 0x14});
    b.insert(b.end(), 20, 0xa0);
    b.insert(b.end(), {0xa0, 0xa0, 0xa0, 0xca, 0x3f, 0x80, 0x00, 0x00, 0xca, 0x3f, 0x80, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00});
    return b;
}

// ---- a hand-written MessagePack reader (old format, what the records use) --------------------

struct MpValue {
    // The type says which member holds the value: i, f, s or items; the others keep their
    // defaults.
    enum Type { Int, Float, Str, Array, Other } type = Other;
    int64_t i = 0;
    double f = 0;
    std::string s;
    std::vector<MpValue> items;
};

class MpReader {
public:
    // Keeps a reference, not a copy, so the bytes must outlive the reader.
    explicit MpReader(const Bytes& b) : m_b(b) {}
    // Reads one value, with arrays calling back into it for each element. Truncated input and tags
    // outside the listed ones, such as nil or maps, throw.
    MpValue read()
    {
        const uint8_t t = next();
        MpValue v;
        if (t <= 0x7f) { v.type = MpValue::Int; v.i = t; }
        else if (t >= 0xe0) { v.type = MpValue::Int; v.i = int8_t(t); }
        else if ((t & 0xe0) == 0xa0) str(v, t & 0x1f);
        else if ((t & 0xf0) == 0x90) arr(v, t & 0x0f);
        else switch (t) {
            case 0xcc: v.type = MpValue::Int; v.i = int64_t(be(1)); break;
            case 0xcd: v.type = MpValue::Int; v.i = int64_t(be(2)); break;
            case 0xce: v.type = MpValue::Int; v.i = int64_t(be(4)); break;
            // The narrow signed cast restores the sign: byte df becomes -33, where a direct
            // widening would give 223.
            case 0xd0: v.type = MpValue::Int; v.i = int8_t(be(1)); break;
            case 0xd1: v.type = MpValue::Int; v.i = int16_t(be(2)); break;
            case 0xd2: v.type = MpValue::Int; v.i = int32_t(be(4)); break;
            case 0xca: { uint32_t x = uint32_t(be(4)); float fl; std::memcpy(&fl, &x, 4); v.type = MpValue::Float; v.f = fl; break; }
            case 0xda: str(v, be(2)); break;
            case 0xdb: str(v, be(4)); break;
            case 0xdc: arr(v, be(2)); break;
            case 0xdd: arr(v, be(4)); break;
            default: throw std::runtime_error("unexpected tag " + std::to_string(t));
        }
        return v;
    }
    // After read() this is the count of bytes consumed, so comparing it with the input size
    // reveals trailing bytes.
    size_t offset() const { return m_pos; }

private:
    uint8_t next()
    {
        if (m_pos >= m_b.size()) throw std::runtime_error("truncated");
        return m_b[m_pos++];
    }
    uint64_t be(int n) { uint64_t v = 0; for (int k = 0; k < n; ++k) v = v << 8 | next(); return v; }
    void str(MpValue& v, uint64_t n) { v.type = MpValue::Str; for (uint64_t k = 0; k < n; ++k) v.s += char(next()); }
    // Elements are added one by one with no reservation, so a huge count in a short input ends in
    // "truncated" rather than a huge allocation.
    void arr(MpValue& v, uint64_t n) { v.type = MpValue::Array; for (uint64_t k = 0; k < n; ++k) v.items.push_back(read()); }

    const Bytes& m_b;
    size_t m_pos = 0;
};

} // namespace storagetest
