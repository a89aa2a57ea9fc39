// RankingData: per ranking kind, the local state the online ranking keeps between runs.
#pragma once

#include "storage/ScoreBook.h"

class RankingData {
public:
    // The ranking table a score belongs to; 0, the world ranking of play mode 0, is the only one.
    typedef int RankingKind;
    static constexpr int kKindCount = 1;

    struct _tRankingSave {
        int unsent = 0;         // 1 while the best score still has to be submitted
        long lastRank = -1;     // world rank last shown to the player; -1 when none
        long lastLoadTime = 0;  // last world-list download, seconds since 1970-01-01 UTC
    };

    // The fixed description of a kind.
    struct _tRankingInfo {
        int spareA;
        int reverse;  // passed as the "reversed order" flag to submissions and downloads
        int spareB;
    };
    static const _tRankingInfo m_info[kKindCount];

    static RankingData* getInstance();
    virtual ~RankingData() {}

    // Any kind outside the table gives kind 0's entry.
    _tRankingInfo GetRankingInfo(RankingKind kind);
    // The kind's "reversed order" flag as requests take it.
    static bool IsReverse(RankingKind kind);
    // Kind 0: value = the best score (entry 0) and true; other kinds: false, value untouched.
    bool GetScore(scorebook::Score& score, RankingKind kind, long& value);
    // Fills `save` from "RankingData_<kind>" in the writable directory (or its previous
    // generation when it does not decode, see recordfile::Load); without a readable file the
    // defaults (0, -1, now). Always true.
    bool LoadData(RankingKind kind, _tRankingSave& save);
    // Always true, whether or not the file could be written; a failure logs one line with the path.
    bool SaveData(RankingKind kind, _tRankingSave& save);

    // "RankingData_<kind>", no extension.
    static std::string FileName(RankingKind kind);

private:
    RankingData() = default;
};
