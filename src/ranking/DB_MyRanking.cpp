// DB_MyRanking: the player's neighbourhood list, its download, and the rank-change test.
#include "ranking/DB_MyRanking.h"

#include "ranking/TesmoNetHelper.h"

DB_MyRanking* DB_MyRanking::getInstance()
{
    static DB_MyRanking instance;
    return &instance;
}

bool DB_MyRanking::LoadRanking(RankingData::RankingKind kind, bool reverse)
{
    if (!TesmoNetHelper::getInstance()->MyRanking(kind, reverse)) return false;
    MarkLoaded(kind);
    return true;
}

bool DB_MyRanking::IsExistInformation(bool atBoot)
{
    for (RankingData::RankingKind kind = 0; kind < RankingData::kKindCount; ++kind)
        if (isExistInformation(atBoot, kind)) return true;
    return false;
}

bool DB_MyRanking::isExistInformation(bool atBoot, RankingData::RankingKind kind)
{
    RankingData* store = RankingData::getInstance();
    RankingData::_tRankingSave save;
    store->LoadData(kind, save);
    const long last = save.lastRank;
    long current = 0;
    if (!GetMyRank(current, kind)) return false;
    if (last < 0) {
        // The first known rank is recorded silently.
        save.lastRank = current;
        store->SaveData(kind, save);
        return false;
    }
    if (last >= current || atBoot) return last != current;
    // A drop is absorbed without a word except at boot.
    save.lastRank = current;
    store->SaveData(kind, save);
    return false;
}
