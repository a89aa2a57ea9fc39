// MessagepackUtil<T>: the record encodings and the decoding rules that existing files rely on.
#include "storage/MessagepackUtil.h"

#include <cstring>
#include <limits>

#include "storage/FileDispatcher.h"

namespace {

using Packer = msgpack::packer<msgpack::sbuffer>;

// Nesting deeper than this was a parse error for the old unpacker (its fixed stack); the
// records need two levels.
constexpr std::size_t kMaxDepth = 32;

// WARNING: msgpack-c's pack_float writes a float with an integral value (1.0) as an integer,
// which the old decoding rules refuse for a float field; float 32 is written by hand.
void packFloat32(msgpack::sbuffer& out, float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    const char bytes[5] = {static_cast<char>(0xca), static_cast<char>(bits >> 24), static_cast<char>(bits >> 16),
                           static_cast<char>(bits >> 8), static_cast<char>(bits)};
    out.write(bytes, sizeof bytes);
}

void packString(Packer& pk, const std::string& s)
{
    pk.pack_v4raw(static_cast<uint32_t>(s.size()));
    pk.pack_v4raw_body(s.data(), static_cast<uint32_t>(s.size()));
}

void packInts(Packer& pk, const std::vector<int32_t>& v)
{
    pk.pack_array(static_cast<uint32_t>(v.size()));
    for (int32_t x : v) pk.pack_int32(x);
}

void packStrings(Packer& pk, const std::vector<std::string>& v)
{
    pk.pack_array(static_cast<uint32_t>(v.size()));
    for (const std::string& s : v) packString(pk, s);
}

// --- conversion, one rule per field type ------------------------------------------------

bool toInt(const msgpack::object& o, int32_t& v)
{
    if (o.type == msgpack::type::POSITIVE_INTEGER) {
        if (o.via.u64 > uint64_t(std::numeric_limits<int32_t>::max())) return false;
        v = static_cast<int32_t>(o.via.u64);
        return true;
    }
    if (o.type == msgpack::type::NEGATIVE_INTEGER) {
        if (o.via.i64 < int64_t(std::numeric_limits<int32_t>::min())) return false;
        v = static_cast<int32_t>(o.via.i64);
        return true;
    }
    return false;
}

// WARNING: an integer is refused here on purpose (msgpack-c's own float adaptor would accept it);
// existing files are judged by the old rule.
bool toFloat(const msgpack::object& o, float& v)
{
    if (o.type != msgpack::type::FLOAT32 && o.type != msgpack::type::FLOAT64) return false;
    v = static_cast<float>(o.via.f64);
    return true;
}

bool toString(const msgpack::object& o, std::string& v)
{
    if (o.type != msgpack::type::STR) return false;
    v.assign(o.via.str.ptr ? o.via.str.ptr : "", o.via.str.size);
    return true;
}

template <typename E, typename F>
bool toVector(const msgpack::object& o, std::vector<E>& v, F convert)
{
    if (o.type != msgpack::type::ARRAY) return false;
    v.resize(o.via.array.size);
    for (uint32_t i = 0; i < o.via.array.size; ++i)
        if (!convert(o.via.array.ptr[i], v[i])) return false;
    return true;
}

bool toInts(const msgpack::object& o, std::vector<int32_t>& v) { return toVector(o, v, toInt); }
bool toStrings(const msgpack::object& o, std::vector<std::string>& v) { return toVector(o, v, toString); }

// --- the old format's type tags ------------------------------------------------------------

// Walks the first object without building it: every tag must be one the old format had (no
// string 8, bin or ext), the object must be complete, and no container may claim more
// elements than bytes remain (each takes at least one), so a damaged header is refused before
// anything is allocated for it.
bool scanOldFormatObject(const unsigned char* p, size_t size)
{
    size_t pos = 0;
    uint64_t pending = 1;  // objects still to read
    auto be = [&](size_t at, int bytes) {
        uint64_t v = 0;
        for (int k = 0; k < bytes; ++k) v = v << 8 | p[at + k];
        return v;
    };
    while (pending > 0) {
        if (pos >= size) return false;
        const unsigned char tag = p[pos];
        uint64_t body = 0;  // bytes after the tag
        uint64_t children = 0;
        if (tag <= 0x7f || tag >= 0xe0 || tag == 0xc0 || tag == 0xc2 || tag == 0xc3) {
        } else if (tag >= 0xa0 && tag <= 0xbf) {
            body = tag & 0x1f;
        } else if (tag >= 0x90 && tag <= 0x9f) {
            children = tag & 0x0f;
        } else if (tag >= 0x80 && tag <= 0x8f) {
            children = 2 * uint64_t(tag & 0x0f);
        } else {
            int lengthBytes = 0;
            switch (tag) {
            case 0xcc: case 0xd0: body = 1; break;
            case 0xcd: case 0xd1: body = 2; break;
            case 0xca: case 0xce: case 0xd2: body = 4; break;
            case 0xcb: case 0xcf: case 0xd3: body = 8; break;
            case 0xda: case 0xdc: case 0xde: lengthBytes = 2; break;
            case 0xdb: case 0xdd: case 0xdf: lengthBytes = 4; break;
            default: return false;  // 0xc1, and the later string 8, bin and ext tags
            }
            if (lengthBytes) {
                if (size - pos - 1 < size_t(lengthBytes)) return false;
                const uint64_t n = be(pos + 1, lengthBytes);
                pos += size_t(lengthBytes);
                if (tag == 0xda || tag == 0xdb) body = n;
                else children = (tag == 0xde || tag == 0xdf) ? 2 * n : n;
            }
        }
        ++pos;
        if (body > size - pos) return false;
        pos += size_t(body);
        --pending;
        pending += children;
        if (pending > size - pos) return false;
    }
    return true;
}

// Strings point into the input instead of being copied; the input outlives the conversion.
bool referenceStrings(msgpack::type::object_type, std::size_t, void*) { return true; }

// --- the two records -------------------------------------------------------------------------

template <typename T>
struct Record;

template <>
struct Record<DataPlayer> {
    static void pack(msgpack::sbuffer& out, const DataPlayer& r)
    {
        Packer pk(out);
        pk.pack_array(14);
        pk.pack_int32(r.reservedA);
        packInts(pk, r.scores);
        packInts(pk, r.archive);
        pk.pack_int32(r.playCount);
        packStrings(pk, r.checks);
        packString(pk, r.playerName);
        packString(pk, r.password);
        packString(pk, r.uuid);
        packFloat32(out, r.seVolume);
        packFloat32(out, r.secondVolume);
        pk.pack_int32(r.reservedB);
        pk.pack_int32(r.reviewDone);
        pk.pack_int32(r.escapeCount);
        pk.pack_int32(r.cleanKillCount);
    }

    static bool convertElement(uint32_t i, const msgpack::object& o, DataPlayer& r)
    {
        switch (i) {
        case 0: return toInt(o, r.reservedA);
        case 1: return toInts(o, r.scores);
        case 2: return toInts(o, r.archive);
        case 3: return toInt(o, r.playCount);
        case 4: return toStrings(o, r.checks);
        case 5: return toString(o, r.playerName);
        case 6: return toString(o, r.password);
        case 7: return toString(o, r.uuid);
        case 8: return toFloat(o, r.seVolume);
        case 9: return toFloat(o, r.secondVolume);
        case 10: return toInt(o, r.reservedB);
        case 11: return toInt(o, r.reviewDone);
        case 12: return toInt(o, r.escapeCount);
        case 13: return toInt(o, r.cleanKillCount);
        default: return true;  // elements beyond the record's list are ignored
        }
    }
    static constexpr uint32_t kElements = 14;
};

template <>
struct Record<DataRanking> {
    static void pack(msgpack::sbuffer& out, const DataRanking& r)
    {
        Packer pk(out);
        pk.pack_array(3);
        pk.pack_int32(r.unsent);
        pk.pack_int32(r.lastRank);
        pk.pack_int32(r.lastLoadTime);
    }

    static bool convertElement(uint32_t i, const msgpack::object& o, DataRanking& r)
    {
        switch (i) {
        case 0: return toInt(o, r.unsent);
        case 1: return toInt(o, r.lastRank);
        case 2: return toInt(o, r.lastLoadTime);
        default: return true;
        }
    }
    static constexpr uint32_t kElements = 3;
};

} // namespace

template <typename T>
bool MessagepackUtil<T>::Pack(T record, msgpack::sbuffer& out)
{
    try {
        Record<T>::pack(out, record);
        return true;
    } catch (...) {
        return false;
    }
}

template <typename T>
bool MessagepackUtil<T>::Unpack(void* data, unsigned int size, T& record)
{
    if (!data) return false;
    const char* bytes = static_cast<const char*>(data);
    if (!scanOldFormatObject(static_cast<const unsigned char*>(data), size)) return false;
    try {
        // Already bounded by the scan; msgpack-c checks these limits again before it allocates,
        // and its depth limit is the old unpacker's fixed stack.
        const msgpack::unpack_limit limit(size, size / 2, size, size, size, kMaxDepth);
        std::size_t offset = 0;
        msgpack::object_handle handle =
            msgpack::unpack(bytes, size, offset, referenceStrings, nullptr, limit);
        const msgpack::object& o = handle.get();
        if (o.type != msgpack::type::ARRAY) return false;
        const uint32_t n = std::min(o.via.array.size, Record<T>::kElements);
        for (uint32_t i = 0; i < n; ++i)
            if (!Record<T>::convertElement(i, o.via.array.ptr[i], record)) return false;
        return true;
    } catch (...) {
        return false;
    }
}

template <typename T>
bool MessagepackUtil<T>::Save(T record, char* path)
{
    msgpack::sbuffer buffer(8192);
    if (!Pack(record, buffer)) return false;
    return FileDispatcher::getInstance()->Save(buffer.data(), static_cast<unsigned int>(buffer.size()), path);
}

template <typename T>
bool MessagepackUtil<T>::Load(char* path, T& record)
{
    unsigned int size = 0;
    char* data = FileDispatcher::getInstance()->Load(path, size);
    if (!data) return false;
    bool ok = Unpack(data, size, record);
    delete[] data;
    return ok;
}

template class MessagepackUtil<DataPlayer>;
template class MessagepackUtil<DataRanking>;
