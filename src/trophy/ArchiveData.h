// ArchiveData: the trophy table (names, condition texts, pictures, award rules) and the award query.
#pragma once

#include <string>

#include "storage/ScoreBook.h"

class ArchiveData {
public:
    static constexpr int kArchiveCount = 32;

    // Rule kinds of _ArchiveCondition.
    enum {
        kKindScoreAtMost = 0,      // the round's score <= threshold (mode 0 only)
        kKindScoreAtLeast = 1,     // the round's score >= threshold (mode 0 only)
        kKindPlayCount = 2,        // playCount >= threshold
        kKindEscapeCount = 3,      // escapeCount >= threshold
        kKindCleanKillCount = 4,   // cleanKillCount >= threshold
    };

    struct _ArchiveInfo {
        std::string name;       // the trophy's title
        std::string condition;  // how to earn it
        std::string image;      // sprite frame name of its picture
    };

    struct _ArchiveCondition {
        int kind;
        int threshold;
    };

    static _ArchiveInfo m_info[kArchiveCount];
    static const _ArchiveCondition m_condition[kArchiveCount];

    static ArchiveData* getInstance();
    virtual ~ArchiveData() {}

    // Null for an index outside 0 .. 31.
    _ArchiveInfo* GetInfo(int index);

    // The first trophy, in index order, that the stored mode-0 score book does not flag and
    // whose rule holds; -1 when none. Changes nothing.
    int GetArchive(int score, int playCount, int cleanKillCount, int escapeCount, scorebook::PlayMode mode);
    // The same, also skipping every trophy whose entry in `alsoEarned` (32 flags, may be null)
    // is not 0: the caller's own copy of the flags, so that a trophy it has awarded counts as
    // earned even when saving the book failed.
    int GetArchive(int score, int playCount, int cleanKillCount, int escapeCount, scorebook::PlayMode mode,
                   const int* alsoEarned);

    // Whether trophy `index`'s rule holds for these values (ownership not considered).
    static bool IsEarnedBy(int index, int score, int playCount, int cleanKillCount, int escapeCount,
                           scorebook::PlayMode mode);

private:
    ArchiveData() = default;
};
