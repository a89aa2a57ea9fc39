// BasePlayLayer: the play layer's abstract interface, with the score book under the names the
// round uses (the record itself is storage's scorebook::Score).
#pragma once

#include "engine/scene/Layer.h"
#include "storage/ScoreBook.h"

class BasePlayLayer : public engine::LayerColor {
public:
    static constexpr int kScoreEntries = scorebook::kScoreEntries;
    static constexpr int kArchiveCount = scorebook::kArchiveCount;

    // One best-score entry.
    using _tBasePlayLayerScoreGame = scorebook::Entry;
    // The score book of one play mode. Fill it with LoadScoreData before reading any field.
    using _tBasePlayLayerScore = scorebook::Score;

    ~BasePlayLayer() override {}

    virtual bool IsFinishGame() = 0;
    virtual void ResumeGame() = 0;
    virtual bool IsPauseGame() = 0;
    virtual void ReturnTitle() = 0;
    virtual void RetryGame(float extraDelay) = 0;

    // `mode` is a GameScene::GameSceneMode; see scorebook::Load and scorebook::Save.
    static bool LoadScoreData(int mode, _tBasePlayLayerScore& score) { return scorebook::Load(mode, score); }
    static bool SaveScoreData(int mode, _tBasePlayLayerScore& score) { return scorebook::Save(mode, score); }
};
