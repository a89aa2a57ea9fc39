// The score book: its load and save and the record mapping.
#include "storage/ScoreBook.h"

#include <cstdio>

#include "engine/system/FileUtils.h"
#include "storage/MessagepackUtil.h"
#include "storage/RecordFile.h"

namespace scorebook {

std::string FileName(int mode)
{
    // The longest int, with its sign, takes 11 characters; with the 10 of the prefix and the
    // closing zero that makes 22, so 32 bytes hold every mode. Mode 0 gives "PlayLayer_0".
    char name[32];
    std::snprintf(name, sizeof name, "PlayLayer_%d", mode);
    return name;
}

// Works on a Score that has been used before as well as on a new one, so each field is assigned
// here. A field added to Score needs a line here and in both mapping functions.
void SetDefaults(Score& score)
{
    score.playerName.clear();
    score.password.clear();
    score.uuid.clear();
    score.seVolume = 1.0f;
    score.secondVolume = 1.0f;
    score.reservedA = 0;
    score.reservedB = 1;
    score.reviewDone = 0;
    for (auto& entry : score.game) {
        entry.score = 0;
        entry.check.clear();
    }
    for (int& flag : score.archive) flag = 0;
    score.playCount = 0;
    score.cleanKillCount = 0;
    score.escapeCount = 0;
}

void FromRecord(const DataPlayer& record, Score& score)
{
    for (size_t k = 0; k < kScoreEntries; ++k) {
        // The two lists are measured separately: with 12 scores and 10 checks, entries 10 and 11
        // get their score but keep the check they had.
        if (record.scores.size() > k) score.game[k].score = record.scores[k];
        if (record.checks.size() > k) score.game[k].check = record.checks[k];
    }
    for (size_t j = 0; j < kArchiveCount; ++j)
        if (record.archive.size() > j) score.archive[j] = record.archive[j];
    // From here on the record's value replaces the field without a test.
    score.playerName = record.playerName;
    score.reservedA = record.reservedA;
    score.secondVolume = record.secondVolume;
    score.seVolume = record.seVolume;
    score.password = record.password;
    score.uuid = record.uuid;
    score.playCount = record.playCount;
    score.escapeCount = record.escapeCount;
    score.cleanKillCount = record.cleanKillCount;
    score.reviewDone = record.reviewDone;
    score.reservedB = record.reservedB;
}

DataPlayer ToRecord(const Score& score)
{
    DataPlayer record;
    record.playerName = score.playerName;
    record.password = score.password;
    record.uuid = score.uuid;
    record.secondVolume = score.secondVolume;
    record.seVolume = score.seVolume;
    record.reservedB = score.reservedB;
    record.reservedA = score.reservedA;
    // An entry's score and check go to two lists that FromRecord joins again by position, so both
    // must be pushed in the same order.
    for (const auto& entry : score.game) {
        record.scores.push_back(entry.score);
        record.checks.push_back(entry.check);
    }
    record.archive.assign(score.archive, score.archive + kArchiveCount);
    record.reviewDone = score.reviewDone;
    record.playCount = score.playCount;
    record.cleanKillCount = score.cleanKillCount;
    record.escapeCount = score.escapeCount;
    return record;
}

bool Load(PlayMode mode, Score& score)
{
    const std::string name = FileName(mode);
    engine::FileUtils* files = engine::FileUtils::getInstance();
    std::string current = files->getWritablePath() + name;
    const std::string& legacyDir = files->getLegacyWritablePath();

    // Must come before the loads: when neither file gives a record, these values are what the
    // caller gets.
    SetDefaults(score);
    DataPlayer record;  // its defaults match, so a shorter stored array keeps them
    MessagepackUtil<DataPlayer> util;
    bool loaded = recordfile::Load(current, record);
    if (!loaded && !legacyDir.empty()) {
        // NOTE: a failed first attempt may have converted some fields; start the record afresh.
        record = DataPlayer();
        std::string legacy = legacyDir + name;
        // Read directly, not through recordfile::Load, so the moving aside and the previous
        // generation do not apply to the legacy file.
        loaded = util.Load(&legacy[0], record);
    }
    if (loaded) FromRecord(record, score);
    return true;
}

bool Save(PlayMode mode, Score& score)
{
    // Saving goes to the writable directory even when the book came from the legacy one; later
    // loads then find the new file first.
    std::string path = engine::FileUtils::getInstance()->getWritablePath() + FileName(mode);
    recordfile::Save(path, ToRecord(score));
    return true;
}

} // namespace scorebook
