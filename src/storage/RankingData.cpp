// RankingData: the kind table, the best score a kind ranks, and the RankingData_<kind> files.
#include "storage/RankingData.h"

#include <cstdio>
#include <ctime>

#include "engine/system/FileUtils.h"
#include "storage/DataRanking.h"
#include "storage/RecordFile.h"

// Keeps each ranking kind's local state in its own file, converting between the long fields
// callers use and the 32-bit fields of the stored record. LoadData and SaveData share FileName, so
// both reach the same file. Neither reports a file failure through its result.
const RankingData::_tRankingInfo RankingData::m_info[RankingData::kKindCount] = {
    {0, 1, 1},
};

RankingData* RankingData::getInstance()
{
    static RankingData instance;
    return &instance;
}

RankingData::_tRankingInfo RankingData::GetRankingInfo(RankingKind kind)
{
    // Keeps the index inside m_info: with one kind, both -1 and 5 read entry 0.
    if (kind < 0 || kind >= kKindCount) kind = 0;
    return m_info[kind];
}

bool RankingData::IsReverse(RankingKind kind)
{
    return getInstance()->GetRankingInfo(kind).reverse != 0;
}

bool RankingData::GetScore(scorebook::Score& score, RankingKind kind, long& value)
{
    if (kind != 0) return false;
    value = score.game[0].score;
    return true;
}

std::string RankingData::FileName(RankingKind kind)
{
    char name[32];
    // The prefix takes 12 characters and the longest int 11, so with the terminator 24 of the 32
    // bytes suffice.
    std::snprintf(name, sizeof name, "RankingData_%d", kind);
    return name;
}

bool RankingData::LoadData(RankingKind kind, _tRankingSave& save)
{
    std::string path = engine::FileUtils::getInstance()->getWritablePath() + FileName(kind);
    save.lastLoadTime = static_cast<long>(std::time(nullptr));
    save.unsent = 0;
    save.lastRank = -1;
    DataRanking record;
    // The record starts from the defaults, so a field the load leaves alone keeps a usable value.
    record.unsent = save.unsent;
    record.lastRank = static_cast<int32_t>(save.lastRank);
    record.lastLoadTime = static_cast<int32_t>(save.lastLoadTime);
    // Copied back only on success, since a decode that fails midway may already have changed the
    // record's leading fields.
    if (recordfile::Load(path, record)) {
        save.unsent = record.unsent;
        save.lastLoadTime = record.lastLoadTime;
        save.lastRank = record.lastRank;
    }
    return true;
}

bool RankingData::SaveData(RankingKind kind, _tRankingSave& save)
{
    std::string path = engine::FileUtils::getInstance()->getWritablePath() + FileName(kind);
    DataRanking record;
    record.unsent = save.unsent;
    record.lastRank = static_cast<int32_t>(save.lastRank);
    record.lastLoadTime = static_cast<int32_t>(save.lastLoadTime);
    recordfile::Save(path, record);
    return true;
}
