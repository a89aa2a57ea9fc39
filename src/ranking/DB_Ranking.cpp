// DB_Ranking: the world top list and its download.
#include "ranking/DB_Ranking.h"

#include "ranking/TesmoNetHelper.h"

DB_Ranking* DB_Ranking::getInstance()
{
    static DB_Ranking instance;
    return &instance;
}

bool DB_Ranking::LoadRanking(RankingData::RankingKind kind, bool reverse)
{
    if (!TesmoNetHelper::getInstance()->Ranking(kind, reverse)) return false;
    MarkLoaded(kind);
    return true;
}
