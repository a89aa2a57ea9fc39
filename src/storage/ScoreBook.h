// The score book record of one play mode, its file, its load and save, and its mapping to and
// from the stored DataPlayer record. BasePlayLayer gives the same names as its own.
#pragma once

#include <string>

#include "storage/DataPlayer.h"

namespace scorebook {

// The play mode a score book belongs to (GameScene::GameSceneMode); 0 is the only one.
typedef int PlayMode;

constexpr int kScoreEntries = 20;
constexpr int kArchiveCount = 32;

// One best-score entry.
struct Entry {
    int score = 0;
    std::string check;  // the score signature stored with a new score; empty without a user id
};

// The score book of one play mode. Fill it with Load before reading any field.
struct Score {
    std::string playerName;
    std::string password;
    std::string uuid;
    float seVolume = 1.0f;
    float secondVolume = 1.0f;
    int reservedA = 0;
    int reservedB = 1;
    int reviewDone = 0;
    Entry game[kScoreEntries];        // highest first
    int archive[kArchiveCount] = {};  // 0 not won, 1 won and unseen, 2 seen
    int playCount = 0;
    int cleanKillCount = 0;
    int escapeCount = 0;
};

// The file is "PlayLayer_<mode>" in the writable directory, or its previous generation when it
// does not decode (it is then moved aside, see recordfile::Load), or the file of the legacy
// directory when the current one has neither. Always true: `score` holds the file's values, or
// the defaults where the file has none.
bool Load(PlayMode mode, Score& score);
// Always true, whether or not the file could be written (callers never look); a failure logs
// one line with the path.
bool Save(PlayMode mode, Score& score);

// "PlayLayer_<mode>", no extension.
std::string FileName(int mode);
// Every field at the value a load starts from (20 entries (0, ""), 32 zero flags, volumes 1.0,
// reservedB 1, the rest 0 or empty).
void SetDefaults(Score& score);
// Entries and flags beyond shorter vectors keep what `score` holds; longer vectors are cut.
void FromRecord(const DataPlayer& record, Score& score);
DataPlayer ToRecord(const Score& score);

} // namespace scorebook
