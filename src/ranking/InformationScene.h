// InformationScene: tells the player that their world rank changed since it was last told, and the test for it.
#pragma once

#include "engine/scene/Layer.h"
#include "engine/scene/Scene.h"
#include "storage/RankingData.h"

class InformationScene : public engine::Layer {
public:
    // Node tags (tag = z order) of page 0; page p adds p to the per-page ones.
    enum {
        kTagBackground = 0,
        kTagPanel = 1,
        kTagTitle = 5,
        kTagArrow = 7,
        kTagRankLabel = 9,   // both the upper and the lower label
        kTagNextButton = 13,
    };
    static constexpr int kMaxPages = RankingData::kKindCount;

    // The rank-change test (DB_MyRanking::IsExistInformation): whether any ranking kind has a
    // change to tell (stops at the first that has).
    static bool IsExistInformation(bool atBoot);
    // The test for one kind; records the rank silently when there is nothing to tell.
    static bool isExistInformation(bool atBoot, RankingData::RankingKind kind);

    [[nodiscard]] static engine::Ptr<engine::Scene> scene();
    [[nodiscard]] static engine::Ptr<InformationScene> create();

    ~InformationScene() override;
    [[nodiscard]] bool init() override;
    const char* className() const override { return "InformationScene"; }

    void updateGame(float dt);
    void updateInformation();
    void replaceScene();
    void ccTouchesBegan(const engine::TouchSet& touches, engine::Event* event) override;

    // Font size of a rank label by its value.
    static float RankFontSize(long value);

    bool isImproved(int page) const { return page >= 0 && page < kMaxPages && m_improved[page]; }
    // The page's sound: due on the next frame, played (the next button answers), or leaving.
    enum SoundState : int { kSoundDue = 0, kSoundPlayed = 1, kSoundLeaving = 2 };
    // Touches are ignored this long after a page appears.
    static constexpr float kTouchGuardSeconds = 0.5f;
    // The next button answers: the page is shown, its sound played, and the guard time passed.
    bool IsNextButtonLive() const { return m_elapsed >= kTouchGuardSeconds && isVisible() && m_soundState == kSoundPlayed; }
    SoundState getSoundState() const { return m_soundState; }
    int getPageCount() const { return m_pageCount; }
    int getCurrentPage() const { return m_currentPage; }
    bool isLeaving() const { return m_leaving; }

private:
    bool m_leaving = false;
    float m_elapsed = 0.f;
    bool m_improved[kMaxPages] = {};
    SoundState m_soundState = kSoundDue;
    int m_pageCount = 0;
    int m_currentPage = 0;
    float m_dpiScale = 0.f;
    float m_dpiScaleX = 0.f;
    float m_dpiScaleY = 0.f;
};
