// DataPlayer: the stored form of the score book (one MessagePack array of 14 elements).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class DataPlayer {
public:
    virtual ~DataPlayer() {}

    // Defaults are the values a fresh score book load starts from, so that elements missing
    // from a shorter stored array keep them.
    std::string playerName;
    std::string password;
    std::string uuid;
    float secondVolume = 1.0f;
    float seVolume = 1.0f;
    int32_t reservedB = 1;
    int32_t reservedA = 0;
    std::vector<int32_t> scores;
    std::vector<std::string> checks;
    std::vector<int32_t> archive;
    int32_t reviewDone = 0;
    int32_t playCount = 0;
    int32_t cleanKillCount = 0;
    int32_t escapeCount = 0;
};
