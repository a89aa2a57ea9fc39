// TitleScene: the title menu, its adverts and review request, and the start of a round.
#pragma once

#include <initializer_list>
#include <string>

#include "engine/core/Touch.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Scene.h"
#include "storage/ScoreBook.h"

class SoundLayer;

// The share texts handed to the platform (LINE, Twitter).
extern char g_message[4096];
extern char g_message_twitter[4096];

class TitleScene : public engine::LayerColor {
public:
    enum {
        kTagBackground = 0,
        kTagMosquito1 = 1,
        kTagMosquito2 = 2,
        kTagMosquito3 = 3,
        kTagHand = 4,
        kTagStart = 5,
        kTagRanking = 6,
        kTagMakerApps = 7,
        kTagTwitter = 8,
        kTagSound = 9,
        kTagHowto = 10,
        kTagTrophies = 11,
        kTagTrophyRate = 12,
        kTagOfferWall = 13,
        kTagLine = 14,
        kTagReviewDimmer = 15,
        kTagReviewPanel = 16,
        kTagReviewYes = 17,
        kTagReviewNo = 18,
        kTagAdvertFrame = 19,
        kTagAdvertClose = 20,
        kTagSoundLayer = 21,
    };
    // The tag (and z-order) of the layer in its scene.
    static constexpr int kSceneTag = 99999;

    // States of the per-frame machine; the values are the state numbers the title is written in.
    enum State : int {
        kStateEnter = 0,
        kStateDecide = 1,              // advert page, review request, interstitial or the menu
        kStateAdvertPage = 2,
        kStateAdvertWait = 3,          // the close button leads to kStateAdvertClose
        kStateAdvertClose = 4,
        kStateReview = 5,
        kStateReviewWait = 6,          // yes or no leads to kStateReviewClose
        kStateReviewClose = 7,
        kStateInterstitial = 8,
        kStateInterstitialWait = 9,
        kStateInterstitialClosed = 10,
        kStateMenuArrive = 11,
        kStateMenu = 12,               // the menu is live
        kStateStart = 13,
        kStateStartWait = 14,          // 1.0 s
        kStateSlap = 15,
        kStateLeave = 16,              // 0.25 s, then the game scene
        kStateDone = 17,               // left for another scene; nothing more happens
    };
    // Touches count once the guard time has passed since the title (or the sound panel) let go.
    static constexpr float kTouchGuardSeconds = 0.5f;

    // Kept across title visits for the life of the process.
    static int m_titleVisits;
    static int m_advertPageShown;
    static bool m_iconAdRegistered;
    static int m_iconAdView;

    [[nodiscard]] static engine::Ptr<engine::Scene> scene();
    [[nodiscard]] static engine::Ptr<TitleScene> create();

    ~TitleScene() override;
    const char* className() const override { return "TitleScene"; }

    [[nodiscard]] bool init() override;
    void update(float dt);
    void ccTouchesBegan(const engine::TouchSet& touches, engine::Event* event) override;
    void ccTouchesEnded(const engine::TouchSet& touches, engine::Event* event) override;

    void replaceGameScene();
    void replaceRankingScene();
    void replaceHowtoScene();
    void replaceArchiveScene();
    void replaceInformationScene();
    void startSoundSelect();
    // Called by the sound layer when it closes.
    void endSoundSelect();
    void pressMosquitoCB();
    // The LINE share text, in g_message.
    char* getMessage();
    // The tweet text, in g_message_twitter.
    char* getMessageTwitter();

    // Pages and links on the configured hosts; empty when the host is not set.
    static std::string AppListUrl();
    static std::string StorePageUrl();

    State getState() const { return m_state; }
    // The title answers touches at all: touch is on and the guard time has passed.
    bool IsTouchAccepted() const { return m_touchEnabled && m_guardTimer >= kTouchGuardSeconds; }
    // The menu buttons answer (a first touch on the arriving menu settles it).
    bool IsMenuShown() const { return m_state == kStateMenuArrive || m_state == kStateMenu; }
    int getTrophyRate() const { return m_trophyRate; }
    float getGuardTimer() const { return m_guardTimer; }
    bool isMenuTouchEnabled() const { return m_touchEnabled; }
    SoundLayer* getSoundLayer() const;

private:
    TitleScene() = default;
    void addSprite(const char* frame, int tag, float x, float y, float scaleX, float scaleY, bool visible);
    void setVisibleTags(std::initializer_list<int> tags, bool visible);
    bool hit(int tag, const engine::Vec2& point) const;
    void autoRegister();
    void showIconAdvert();
    void hideIconAdvert(bool stop);
    void prepareRanking();
    void menuTouch(const engine::Vec2& point);
    void leaveTo(const engine::Ptr<engine::Scene>& target);

    engine::Ptr<engine::Scene> m_gameScene;
    float m_dpiScale = 0.f;
    float m_dpiScaleX = 0.f;
    float m_dpiScaleY = 0.f;
    scorebook::Score m_score;
    bool m_sceneChange = false;
    float m_guardTimer = 0.f;
    float m_stateTimer = 0.f;
    bool m_touchEnabled = false;
    bool m_iconAdAnnounced = false;
    int m_trophyRate = 0;
    State m_state = kStateEnter;
};
