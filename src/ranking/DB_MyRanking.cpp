// DB_MyRanking: the player's neighbourhood list and its download.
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
