// DB_MyRanking: the downloaded neighbourhood of the player in each ranking kind (never saved).
#pragma once

#include "ranking/RankingTable.h"

class DB_MyRanking : public ranking_detail::Table<ranking_detail::Row<1>> {
public:
    using _tDB_Ranking = ranking_detail::Row<1>;

    static DB_MyRanking* getInstance();
    ~DB_MyRanking() override {}

    // Downloads the player's neighbourhood through TesmoNetHelper::MyRanking.
    bool LoadRanking(RankingData::RankingKind kind, bool reverse);

    // Whether any ranking kind has a change of the player's world rank to tell (stops at the first
    // that has); what InformationScene::IsExistInformation answers.
    bool IsExistInformation(bool atBoot);
    // The test for one kind against the last rank told (the ranking save's lastRank); records the
    // rank silently when there is nothing to tell.
    bool isExistInformation(bool atBoot, RankingData::RankingKind kind);

    // The score of the player's own row while the kind is loaded (the row's valid flag is not checked).
    bool GetMyScore(long& score, RankingData::RankingKind kind) const
    {
        if (!MyIndexUsable(kind)) return false;
        score = m_rows[kind][m_myIndex[kind]].score;
        return true;
    }

private:
    DB_MyRanking() = default;
};
