// DataRanking: the stored form of one ranking kind's local state (a MessagePack array of 3).
#pragma once

#include <cstdint>

class DataRanking {
public:
    virtual ~DataRanking() {}

    int32_t unsent = 0;
    int32_t lastRank = -1;
    // NOTE: stored as a signed 32-bit integer, as every existing file has it (seconds since 1970).
    int32_t lastLoadTime = 0;
};
