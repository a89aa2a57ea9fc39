// BasePlayLayer: the play layer's abstract interface and the score book record with its load and save.
#pragma once

#include <string>

#include "engine/scene/Layer.h"

class BasePlayLayer : public engine::LayerColor {
public:
    static constexpr int kScoreEntries = 20;
    static constexpr int kArchiveCount = 32;

    // One best-score entry.
    struct _tBasePlayLayerScoreGame {
        int score = 0;
        std::string check;  // the score signature stored with a new score; empty without a user id
    };

    // The score book of one play mode. Fill it with LoadScoreData before reading any field.
    struct _tBasePlayLayerScore {
        std::string playerName;
        std::string password;
        std::string uuid;
        float seVolume = 1.0f;
        float secondVolume = 1.0f;
        int reservedA = 0;
        int reservedB = 1;
        int reviewDone = 0;
        _tBasePlayLayerScoreGame game[kScoreEntries];  // highest first
        int archive[kArchiveCount] = {};               // 0 not won, 1 won and unseen, 2 seen
        int playCount = 0;
        int cleanKillCount = 0;
        int escapeCount = 0;
    };

    ~BasePlayLayer() override {}

    virtual bool IsFinishGame() = 0;
    virtual void ResumeGame() = 0;
    virtual bool IsPauseGame() = 0;
    virtual void ReturnTitle() = 0;
    virtual void RetryGame(float extraDelay) = 0;

    // `mode` is a GameScene::GameSceneMode; the file is "PlayLayer_<mode>" in the writable
    // directory (read from the legacy directory when the current one has none).
    // Always true: `score` holds the file's values, or the defaults where the file has none.
    static bool LoadScoreData(int mode, _tBasePlayLayerScore& score);
    // Always true, whether or not the file could be written (callers never look).
    static bool SaveScoreData(int mode, _tBasePlayLayerScore& score);
};
