// MessagepackUtil<T>: pack, unpack, save and load of the save records DataPlayer and DataRanking.
#pragma once

#include <msgpack.hpp>

#include "storage/DataPlayer.h"
#include "storage/DataRanking.h"

// The wire format is MessagePack as its first published form has it: strings are raw
// (0xa0+n, 0xda, 0xdb; never string 8), floats are float 32, integers take their shortest form.
// Decoding follows the same generation's rules: see Unpack.
template <typename T>
class MessagepackUtil {
public:
    virtual ~MessagepackUtil() {}

    // Appends the record's array; false if encoding threw.
    bool Pack(T record, msgpack::sbuffer& out);
    // Decodes the first object of the `size` bytes into `record`; bytes after it are ignored.
    // False when the bytes hold no complete object of the old format's type tags, or when a
    // field does not convert. A shorter array converts its leading fields only; conversion
    // stops at the first failure (fields converted before it keep their new values).
    // Container and raw sizes are bounded by `size`, so a damaged header fails at once
    // instead of allocating what it claims.
    bool Unpack(void* data, unsigned int size, T& record);
    // Pack and hand the bytes to FileDispatcher; false when either failed.
    bool Save(T record, char* path);
    // FileDispatcher load and Unpack; false when either failed.
    [[nodiscard]] bool Load(char* path, T& record);
};

extern template class MessagepackUtil<DataPlayer>;
extern template class MessagepackUtil<DataRanking>;
