// The record decoder's fuzz entry: decode, and check that what decodes re-encodes stably.
#include "RecordFuzzTarget.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "storage/MessagepackUtil.h"

namespace {

template <typename T>
void roundTrip(const uint8_t* data, size_t size)
{
    // A private copy of exactly `size` bytes, so that any read beyond it is caught by ASan.
    std::vector<uint8_t> copy(data, data + size);
    MessagepackUtil<T> util;
    T record;
    if (!util.Unpack(copy.empty() ? nullptr : copy.data(), static_cast<unsigned int>(size), record)) return;
    msgpack::sbuffer first;
    if (!util.Pack(record, first)) std::abort();
    T again;
    if (!util.Unpack(first.data(), static_cast<unsigned int>(first.size()), again)) {
        std::fprintf(stderr, "a decoded record does not decode after encoding\n");
        std::abort();
    }
    msgpack::sbuffer second;
    util.Pack(again, second);
    if (first.size() != second.size() || std::memcmp(first.data(), second.data(), first.size()) != 0) {
        std::fprintf(stderr, "encoding is not stable\n");
        std::abort();
    }
}

} // namespace

void FuzzRecordDecoder(const uint8_t* data, size_t size)
{
    roundTrip<DataPlayer>(data, size);
    roundTrip<DataRanking>(data, size);
}
