// DB_Ranking: the downloaded world top list of each ranking kind (never saved).
#pragma once

#include "ranking/RankingTable.h"

class DB_Ranking : public ranking_detail::Table<ranking_detail::Row<0>> {
public:
    using _tDB_Ranking = ranking_detail::Row<0>;

    static DB_Ranking* getInstance();
    ~DB_Ranking() override {}

    // Downloads the kind's world top list through TesmoNetHelper::Ranking; on success the
    // kind is loaded and no longer needs a load.
    bool LoadRanking(RankingData::RankingKind kind, bool reverse);

private:
    DB_Ranking() = default;
};
