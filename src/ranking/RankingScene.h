// RankingScene: the ranking screen (own records, world neighbourhood, world top) and its two list layers.
#pragma once

#include "engine/scene/Layer.h"
#include "engine/scene/Scene.h"
#include "storage/RankingData.h"

// The scrolling list of the world top (DB_Ranking). Load may download it first.
class WorldRankLayer : public engine::Layer {
public:
    // Row node tags (tag = z order).
    enum {
        kTagMyRow = 101,
        kTagPlateFirst = 102,   // + row
        kTagScoreFirst = 203,   // + row
        kTagLabelFirst = 304,   // + row: the rank label and the name label share it
    };
    static constexpr float kRowHeight = 33.f;
    // Seconds after which the world top list is downloaded again.
    static constexpr long kReloadSeconds = 1800;

    [[nodiscard]] static engine::Ptr<WorldRankLayer> create();
    [[nodiscard]] bool init() override;
    const char* className() const override { return "WorldRankLayer"; }

    void Load(RankingData::RankingKind kind);
    void updateGame(float dt);
    void replaceScene();
    void ccTouchesBegan(const engine::TouchSet& touches, engine::Event* event) override;

    bool isBuilt() const { return m_built; }
    float getElapsed() const { return m_elapsed; }

    // Rank label font size of a list row by its rank.
    static float RowFontSize(long rank);

private:
    bool m_leaving = false;
    float m_elapsed = 0.f;
    bool m_built = false;
    float m_dpiScale = 0.f;
    float m_dpiScaleX = 0.f;
    float m_dpiScaleY = 0.f;
};

// The scrolling list of the player's neighbourhood (DB_MyRanking). It never downloads.
class WorldMyRankLayer : public engine::Layer {
public:
    [[nodiscard]] static engine::Ptr<WorldMyRankLayer> create();
    [[nodiscard]] bool init() override;
    const char* className() const override { return "WorldMyRankLayer"; }

    void Load(RankingData::RankingKind kind);
    void updateGame(float dt);
    void replaceScene();
    void ccTouchesBegan(const engine::TouchSet& touches, engine::Event* event) override;

    bool isBuilt() const { return m_built; }
    float getElapsed() const { return m_elapsed; }

private:
    bool m_leaving = false;
    float m_elapsed = 0.f;
    bool m_built = false;
    float m_dpiScale = 0.f;
    float m_dpiScaleX = 0.f;
    float m_dpiScaleY = 0.f;
};

class RankingScene : public engine::Layer {
public:
    // The view shown.
    typedef int RankingSceneKind;
    enum { kViewOwn = 0, kViewWorld = 1, kViewTop = 2, kViewNone = 3 };

    // Node tags (tag = z order); those with "+ kind" are per ranking kind.
    enum {
        kTagOwnPanel = 0,        // + kind
        kTagWorldPanel = 8,      // + kind
        kTagNameLabel = 10,
        kTagWorldRank = 11,      // + kind
        kTagWorldScore = 13,     // + kind
        kTagMyRankList = 15,     // + kind: scroll view of WorldMyRankLayer
        kTagTopList = 17,        // + kind: scroll view of WorldRankLayer
        kTagOnButtonFirst = 19,  // + view
        kTagOffButtonFirst = 23, // + view
        kTagBackButton = 27,
        kTagNoConnection = 30,
    };
    // Own-records panel children: score label p + 2, rank badge p + 4 (p = 0 .. 9).
    static constexpr int kOwnEntries = 10;

    [[nodiscard]] static engine::Ptr<engine::Scene> scene();
    [[nodiscard]] static engine::Ptr<RankingScene> create();

    ~RankingScene() override;
    [[nodiscard]] bool init() override;
    const char* className() const override { return "RankingScene"; }

    void UpdateRanking(RankingSceneKind view, RankingData::RankingKind kind);
    void updateGame(float dt);
    void replaceScene();
    void ccTouchesBegan(const engine::TouchSet& touches, engine::Event* event) override;

    RankingSceneKind getView() const { return m_view; }
    RankingData::RankingKind getKind() const { return m_kind; }
    bool isLeaving() const { return m_leaving; }

    // Font size of the header's world-rank label by the rank.
    static float HeaderRankFontSize(long rank);

private:
    bool m_leaving = false;
    float m_elapsed = 0.f;
    RankingSceneKind m_view = kViewNone;
    RankingData::RankingKind m_kind = 1;
    float m_dpiScale = 0.f;
    float m_dpiScaleX = 0.f;
    float m_dpiScaleY = 0.f;
};
