// ArchiveScene: the trophy gallery, two pages of trophy pictures with a cursor and the selected trophy's texts.
#pragma once

#include "engine/scene/Layer.h"
#include "engine/scene/Scene.h"
#include "storage/ScoreBook.h"

class ArchiveScene : public engine::Layer {
public:
    // Node tags (z order is the same number).
    enum {
        kTagBackground = 0,
        kTagCursor = 2,
        kTagPictureFirst = 3,   // picture of trophy i: 3 + i
        kTagMarkFirst = 36,     // new-trophy mark of trophy i: 36 + i
        kTagNameLabel = 69,
        kTagConditionLabel = 70,
        kTagNextButton = 71,
        kTagPrevButton = 72,
        kTagBackButton = 73,
    };
    static constexpr int kPerPage = 20;
    static constexpr int kPageCount = 2;

    // A new scene holding a new gallery layer.
    [[nodiscard]] static engine::Ptr<engine::Scene> scene();
    [[nodiscard]] static engine::Ptr<ArchiveScene> create();

    ArchiveScene();
    ~ArchiveScene() override;
    [[nodiscard]] bool init() override;
    const char* className() const override { return "ArchiveScene"; }

    // The start states; the gallery answers touches once it is ready.
    enum StartState : int { kStartCreated = 0, kStartSettling = 2, kStartReady = 3 };
    // Advances the start state: created, settling, ready.
    void update(float dt);
    void updatePageInfo();
    void updateInfo();
    void selectItem(int index);
    void replaceTitleScene();

    void ccTouchesBegan(const engine::TouchSet& touches, engine::Event* event) override;
    void ccTouchesEnded(const engine::TouchSet& touches, engine::Event* event) override;

    // Grid place of trophy `index`: the picture's centre and the new-trophy mark's centre.
    static engine::Vec2 PicturePosition(int index);
    static engine::Vec2 MarkPosition(int index);

    int getPage() const { return m_page; }
    int getSelection() const { return m_selection; }
    StartState getStartState() const { return m_startState; }
    bool isLeaving() const { return m_leaving != 0; }
    const scorebook::Score& getScore() const { return m_score; }

private:
    float m_dpiScale = 0.f;
    float m_dpiScaleX = 0.f;
    float m_dpiScaleY = 0.f;
    scorebook::Score m_score;
    int m_page = 0;
    int m_selection = -1;
    unsigned char m_leaving = 0;
    StartState m_startState = kStartCreated;
};
