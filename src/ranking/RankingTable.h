// RankingTable: the per-kind row store shared by the two downloaded ranking tables.
#pragma once

#include <string>

#include "storage/RankingData.h"

namespace ranking_detail {

constexpr int kKindCount = RankingData::kKindCount;
constexpr int kMaxRows = 100;

// One downloaded row; the tag keeps the two tables' row types apart.
template <int Tag>
struct Row {
    bool valid = false;
    long rank = 0;
    long score = 0;
    std::string name;
};

inline bool ValidKind(int kind) { return kind >= 0 && kind < kKindCount; }
inline bool ValidIndex(int index) { return index >= 0 && index < kMaxRows; }

// NOTE: a kind outside 0..kKindCount-1 is rejected by every operation (false, nothing
// written), so that a bad kind from a caller never reaches past the per-kind arrays.
template <class RowT>
class Table {
public:
    virtual ~Table() {}

    bool SetRanking(int index, long rank, long score, const std::string& name, RankingData::RankingKind kind)
    {
        if (!ValidKind(kind) || !ValidIndex(index)) return false;
        RowT& row = m_rows[kind][index];
        row.name = name;
        row.rank = rank;
        row.score = score;
        row.valid = true;
        if (m_rowCount[kind] < index + 1) m_rowCount[kind] = index + 1;
        return true;
    }

    int GetRankingNr(RankingData::RankingKind kind) const { return ValidKind(kind) ? m_rowCount[kind] : 0; }

    bool GetRanking(int index, RowT& row, RankingData::RankingKind kind) const
    {
        if (!ValidKind(kind) || !ValidIndex(index)) return false;
        row = m_rows[kind][index];
        return true;
    }

    bool IsLoadRanking(RankingData::RankingKind kind) const { return ValidKind(kind) && m_loaded[kind]; }

    // All rows not valid, no rows, not loaded, own position unknown; names stay in place.
    void FreeRanking(RankingData::RankingKind kind)
    {
        if (!ValidKind(kind)) return;
        for (RowT& row : m_rows[kind]) row.valid = false;
        m_rowCount[kind] = 0;
        m_loaded[kind] = false;
        m_myIndex[kind] = -1;
    }

    void SetNeedLoadRanking(bool need, RankingData::RankingKind kind)
    {
        if (ValidKind(kind)) m_needLoad[kind] = need;
    }
    bool GetNeedLoadRanking(RankingData::RankingKind kind) const { return ValidKind(kind) && m_needLoad[kind]; }

    void SetMyIndex(int index, RankingData::RankingKind kind)
    {
        if (ValidKind(kind)) m_myIndex[kind] = index;
    }

    bool GetMyRank(long& rank, RankingData::RankingKind kind) const
    {
        if (!MyIndexUsable(kind) || !m_rows[kind][m_myIndex[kind]].valid) return false;
        rank = m_rows[kind][m_myIndex[kind]].rank;
        return true;
    }

    bool GetMyIndex(int& index, RankingData::RankingKind kind) const
    {
        if (!MyIndexUsable(kind)) return false;
        index = m_myIndex[kind];
        return true;
    }

    // What a successful download does to the kind: fresh and loaded.
    void MarkLoaded(RankingData::RankingKind kind)
    {
        if (!ValidKind(kind)) return;
        m_needLoad[kind] = false;
        m_loaded[kind] = true;
    }

protected:
    Table()
    {
        for (RankingData::RankingKind kind = 0; kind < kKindCount; ++kind) {
            FreeRanking(kind);
            m_needLoad[kind] = false;
        }
    }

    bool MyIndexUsable(RankingData::RankingKind kind) const
    {
        return ValidKind(kind) && ValidIndex(m_myIndex[kind]) && m_loaded[kind];
    }

    bool m_loaded[kKindCount];
    bool m_needLoad[kKindCount];
    int m_myIndex[kKindCount];
    int m_rowCount[kKindCount];
    RowT m_rows[kKindCount][kMaxRows];
};

} // namespace ranking_detail
