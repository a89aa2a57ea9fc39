// The round drawn offscreen on the built asset pack: a sucking mosquito, a great hit, a noticed
// slap, the fist, the trophy pop-up and the result screen, each checked against its layout.
#include "play/PlayFixture.h"

#include <cstdlib>
#include <fstream>
#include <string>

#include "engine/resource/SpriteFrameCache.h"
#include "engine/resource/Texture2D.h"
#include "engine/scene/LabelBMFont.h"
#include "engine/scene/LabelTTF.h"
#include "engine/scene/Sprite.h"
#include "engine/sdl/OffscreenRenderer.h"
#include "trophy/ArchiveData.h"

namespace {

using engine::Color4B;
using engine::Vec2;
using playtest::PlayFixture;
using playtest::Slap;
using playtest::MosquitoPhase;
using playtest::RoundState;

int Luma(const Color4B& c) { return (c.r * 3 + c.g * 6 + c.b) / 10; }
int Distance(const Color4B& a, const Color4B& b) { return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b); }
std::string Rgb(const Color4B& c)
{
    return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
}

class PlayPictures : public PlayFixture {
protected:
    void SetUp() override
    {
        // NOTE: the offscreen renderer needs no display; the dummy drivers keep any SDL call
        // that does look for one away from the machine's.
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        const char* pack = std::getenv("PELLORA_ASSETS");
        if (!pack || !std::ifstream(std::string(pack) + "/Image/game/game1@2x.plist")) GTEST_SKIP() << "no asset pack";
        m_assetRoot = pack;
        // NOTE: a round leaves the default texture format at RGBA4444, so a later round's arm
        // is loaded in 16 bits and drawn banded; every picture here shows a first round after
        // launch, which sets RGBA8888.
        engine::Texture2D::setDefaultAlphaPixelFormat(engine::PixelFormat::RGBA8888);
        out.reset(new engine::sdl::OffscreenRenderer(640, 960));
        ASSERT_TRUE(out->isValid());
    }

    // Draws the running scene; the PNG goes to $PELLORA_SHOTS_DIR when set (to look at), else
    // into the round's data directory.
    void Shot(const std::string& name)
    {
        const char* dir = std::getenv("PELLORA_SHOTS_DIR");
        const std::string path = (dir ? std::string(dir) + "/" : h->dataDir()) + "play-" + name + ".png";
        ASSERT_TRUE(out->screenshot(path)) << path;
    }

    Color4B At(float x, float y) const { return out->pixelAtDesign(Vec2(x, y)); }
    Color4B At(const Vec2& p) const { return out->pixelAtDesign(p); }

    bool Shows(int tag, const char* frame) const
    {
        auto* sprite = dynamic_cast<engine::Sprite*>(node(tag));
        engine::Ptr<engine::SpriteFrame> f = engine::SpriteFrameCache::getInstance()->spriteFrameByName(frame);
        return sprite && f && sprite->isFrameDisplayed(f);
    }
    // One of the frames `pattern` with %d = 0 .. count - 1.
    bool ShowsOneOf(int tag, const char* pattern, int count) const
    {
        char name[64];
        for (int k = 0; k < count; ++k) {
            std::snprintf(name, sizeof name, pattern, k);
            if (Shows(tag, name)) return true;
        }
        return false;
    }
    // How many pixels of the design rectangle change when the node is left out of the picture.
    int PixelsDrawnBy(int tag, const engine::Rect& box)
    {
        auto grab = [&] {
            std::vector<Color4B> px;
            for (float y = box.origin.y; y < box.origin.y + box.size.height; y += 0.5f)
                for (float x = box.origin.x; x < box.origin.x + box.size.width; x += 0.5f) px.push_back(At(x, y));
            return px;
        };
        out->drawScene();
        const std::vector<Color4B> with = grab();
        node(tag)->setVisible(!node(tag)->isVisible());
        out->drawScene();
        const std::vector<Color4B> without = grab();
        node(tag)->setVisible(!node(tag)->isVisible());
        int changed = 0;
        for (size_t k = 0; k < with.size(); ++k) changed += Distance(with[k], without[k]) > 30;
        return changed;
    }
    bool Seen(int tag) const { return node(tag) && node(tag)->isVisible() && node(tag)->getOpacity() > 0; }

    // Steps until mosquito `index` sucks, at the start of the round.
    bool StepToSuck()
    {
        return h->stepUntil([&] { return play()->IsSucking(); }, 20000);
    }

    std::unique_ptr<engine::sdl::OffscreenRenderer> out;
};

#define EXPECT_AT(node_, x_, y_)                                              \
    do {                                                                      \
        EXPECT_NEAR((node_)->getPositionX(), (x_), 0.01f) << #node_;          \
        EXPECT_NEAR((node_)->getPositionY(), (y_), 0.01f) << #node_;          \
    } while (0)

// The first mosquito late in its suck: it stands on the arm, its belly has swollen to the part of
// the suck that has passed and shows around its abdomen, and the hit button is lit.
TEST_F(PlayPictures, SuckingMosquito)
{
    Start(12345);
    ASSERT_TRUE(StepToSuck());
    while (play()->getPhaseTimer() < 0.85f) h->step(1);
    ASSERT_EQ(state(), RoundState::Play);
    Shot("1-sucking");

    engine::Node* m = node(PlayLayer::kTagMosquito);
    engine::Node* belly = node(PlayLayer::kTagBelly);
    ASSERT_TRUE(m && belly);
    EXPECT_TRUE(Shows(PlayLayer::kTagArm, "bg_game_arm.png"));
    EXPECT_AT(node(PlayLayer::kTagArm), 160, 140);
    EXPECT_NEAR(m->getPositionY(), 170, 0.01f);
    EXPECT_TRUE(ShowsOneOf(PlayLayer::kTagMosquito, "game_mosquito_suck_%d.png", 4));
    EXPECT_TRUE(belly->isVisible());
    EXPECT_AT(belly, m->getPositionX(), 170);
    const float q = play()->getPhaseTimer() / play()->getPhaseDuration();
    EXPECT_FLOAT_EQ(play()->getPhaseDuration(), 0.9f);
    EXPECT_NEAR(belly->getScaleY(), q, 1e-5);
    EXPECT_NEAR(belly->getScaleX(), m->getScaleX() * q, 1e-5);
    EXPECT_EQ(node(PlayLayer::kTagHitButton)->getColor(), engine::Color3B(255, 255, 255));
    for (int tag : {PlayLayer::kTagHand, PlayLayer::kTagFist, PlayLayer::kTagFlash, PlayLayer::kTagGreatWord,
                    PlayLayer::kTagHitWord, PlayLayer::kTagNoticeWord, PlayLayer::kTagSlapMark, PlayLayer::kTagGhost,
                    PlayLayer::kTagTrophyPanel})
        EXPECT_FALSE(node(tag)->isVisible()) << tag;

    // The hit button's face is drawn over the arm; the belly, behind the mosquito, still shows
    // around it; the arm's picture (the room behind the arm) fills the screen up to its top.
    const Color4B button = At(40, 38);
    EXPECT_TRUE(button.r > 150 && button.g < 120) << Rgb(button);
    const int bellyPixels = PixelsDrawnBy(PlayLayer::kTagBelly, engine::Rect(m->getPositionX() - 28, 142, 56, 56));
    EXPECT_GT(bellyPixels, 40) << bellyPixels;
    const int top = PixelsDrawnBy(PlayLayer::kTagArm, engine::Rect(0, 400, 320, 80));
    EXPECT_GT(top, 640 * 160 * 95 / 100) << top;
}

// A great hit 0.2 s after sucking began, a quarter second later: the hand is down on the
// mosquito, the flash is over it and the great word has grown to full size.
TEST_F(PlayPictures, GreatHit)
{
    Start(12345);
    ASSERT_TRUE(StepToSuckTime(0.2f));
    const float mx = node(PlayLayer::kTagMosquito)->getPositionX();
    TapHit();
    EXPECT_EQ(state(), RoundState::Hit);
    h->stepSeconds(0.25f);
    ASSERT_EQ(state(), RoundState::HitWait);
    Shot("2-great-hit");

    EXPECT_TRUE(play()->getResult(0).great);
    EXPECT_EQ(play()->getResult(0).points, 1000);
    engine::Node* hand = node(PlayLayer::kTagHand);
    EXPECT_TRUE(hand->isVisible());
    EXPECT_AT(hand, mx - 90, 130);
    EXPECT_TRUE(Seen(PlayLayer::kTagFlash));
    EXPECT_EQ(node(PlayLayer::kTagFlash)->getOpacity(), 255);
    EXPECT_AT(node(PlayLayer::kTagFlash), mx, 240);
    EXPECT_FLOAT_EQ(node(PlayLayer::kTagFlash)->getScaleX(), 1.25f);
    EXPECT_TRUE(Seen(PlayLayer::kTagGreatWord));
    EXPECT_AT(node(PlayLayer::kTagGreatWord), 160, 335);
    EXPECT_FLOAT_EQ(node(PlayLayer::kTagGreatWord)->getScaleX(), 1.f);
    EXPECT_FALSE(node(PlayLayer::kTagHitWord)->isVisible());
    EXPECT_TRUE(Shows(PlayLayer::kTagMosquito, "game_mosquito_flat.png"));
    EXPECT_FALSE(node(PlayLayer::kTagBelly)->isVisible());
    EXPECT_EQ(node(PlayLayer::kTagHitButton)->getColor(), engine::Color3B(120, 120, 120));

    // The great word is drawn over the flash at its centre; the greyed button is darker than lit.
    EXPECT_GT(Distance(At(160, 335), Color4B(255, 255, 255, 255)), 60) << Rgb(At(160, 335));
    EXPECT_LT(Luma(At(40, 38)), 200) << Rgb(At(40, 38));
}

// A slap before any sucking: the mosquito notices, the noticed word grows beside it while the
// hand comes down, and once the hand lands the mark of the slap stays on the arm.
TEST_F(PlayPictures, NoticedSlap)
{
    Start(12345);
    ASSERT_TRUE(StepToState(RoundState::Play));
    ASSERT_NE(play()->getMosquitoPhase(), MosquitoPhase::Suck);
    const float mx = node(PlayLayer::kTagMosquito)->getPositionX();
    TapHit();
    ASSERT_EQ(state(), RoundState::Noticed);
    h->step(1);
    EXPECT_TRUE(Shows(PlayLayer::kTagMosquito, "game_mosquito_notice.png"));
    ASSERT_TRUE(StepToState(RoundState::NoticedEscapeWait));
    h->stepSeconds(0.3f);
    Shot("3a-noticed-word");

    EXPECT_TRUE(play()->getResult(0).noticed);
    const float wordX = mx <= 160 ? mx + 100 : mx - 100;
    EXPECT_TRUE(Seen(PlayLayer::kTagNoticeWord));
    EXPECT_AT(node(PlayLayer::kTagNoticeWord), wordX, 330);
    EXPECT_FLOAT_EQ(node(PlayLayer::kTagNoticeWord)->getScaleX(), 1.7f);
    EXPECT_TRUE(node(PlayLayer::kTagHand)->isVisible());
    EXPECT_AT(node(PlayLayer::kTagHand), mx - 90, 130);
    EXPECT_NEAR(node(PlayLayer::kTagMosquito)->getPositionY(), 270, 0.01f);
    EXPECT_FALSE(node(PlayLayer::kTagSlapMark)->isVisible());
    EXPECT_FALSE(node(PlayLayer::kTagGreatWord)->isVisible());
    EXPECT_GT(Distance(At(wordX, 330), Color4B(255, 255, 255, 255)), 60) << Rgb(At(wordX, 330));

    // The hand lands at 0.75 s; the mark shows at once and stays for 0.7 s.
    h->stepSeconds(0.6f);
    Shot("3b-noticed-mark");
    engine::Node* mark = node(PlayLayer::kTagSlapMark);
    EXPECT_TRUE(mark->isVisible());
    EXPECT_EQ(mark->getOpacity(), 255);
    EXPECT_AT(mark, mx - 10, 140);
    EXPECT_TRUE(Shows(PlayLayer::kTagSlapMark, "bg_game_arm_after_point_0.png"));
    EXPECT_FALSE(node(PlayLayer::kTagHand)->isVisible());
}

// A mosquito left to suck its fill: it flies off happy, its swelling has grown on the arm and the
// fist trembles over the arm before its punch.
TEST_F(PlayPictures, Fist)
{
    Start(12345);
    ASSERT_TRUE(StepToState(RoundState::Sucked));
    const float mx = node(PlayLayer::kTagMosquito)->getPositionX();
    h->step(1);
    ASSERT_EQ(state(), RoundState::SuckedExit);
    h->stepSeconds(0.75f);
    ASSERT_EQ(state(), RoundState::SuckedExit);
    Shot("4-fist");

    EXPECT_TRUE(play()->getResult(0).sucked);
    engine::Node* fist = node(PlayLayer::kTagFist);
    EXPECT_TRUE(Seen(PlayLayer::kTagFist));
    EXPECT_NEAR(fist->getPositionX(), 40, 2.01f);
    EXPECT_NEAR(fist->getPositionY(), 250, 2.01f);
    EXPECT_FLOAT_EQ(fist->getRotation(), 0.f);
    engine::Node* swelling = node(PlayLayer::kTagSwellingFirst);
    EXPECT_TRUE(swelling->isVisible());
    EXPECT_EQ(swelling->getOpacity(), 255);
    EXPECT_AT(swelling, mx, 167);
    EXPECT_FALSE(node(PlayLayer::kTagBelly)->isVisible());
    EXPECT_TRUE(ShowsOneOf(PlayLayer::kTagMosquito, "game_mosquito_happy_%d.png", 4));
    EXPECT_GT(Distance(At(40, 250), Color4B(255, 255, 255, 255)), 60) << Rgb(At(40, 250));
}

// A round with every outcome twice, on a fresh data directory: the first trophy pop-up over the
// dimmed result screen, then the result screen once every pop-up is confirmed.
TEST_F(PlayPictures, TrophyPopupAndResultScreen)
{
    Start(12345);
    const std::vector<Slap> plan = {Slap::At(0.2f), Slap::At(0.5f), Slap::Now(), Slap::None(),
                                    Slap::At(0.2f), Slap::At(0.45f), Slap::Now(), Slap::None()};
    ASSERT_TRUE(PlayRound(plan));
    ASSERT_TRUE(StepToState(RoundState::TrophyShown));
    h->stepSeconds(0.6f);
    Shot("6-trophy");

    const int id = play()->getTrophyId();
    ArchiveData::_ArchiveInfo* info = ArchiveData::getInstance()->GetInfo(id);
    ASSERT_NE(info, nullptr);
    for (int tag : {PlayLayer::kTagTrophyDimmer, PlayLayer::kTagTrophyPanel, PlayLayer::kTagTrophyOk,
                    PlayLayer::kTagTrophyPicture, PlayLayer::kTagTrophyName, PlayLayer::kTagTrophyText}) {
        ASSERT_NE(node(tag), nullptr) << tag;
        EXPECT_TRUE(node(tag)->isVisible()) << tag;
        EXPECT_EQ(node(tag)->getOpacity(), 255) << tag;
    }
    EXPECT_AT(node(PlayLayer::kTagTrophyDimmer), 160, 240);
    EXPECT_FLOAT_EQ(node(PlayLayer::kTagTrophyDimmer)->getScaleX(), 7.f);
    EXPECT_FLOAT_EQ(node(PlayLayer::kTagTrophyDimmer)->getScaleY(), 10.f);
    EXPECT_AT(node(PlayLayer::kTagTrophyPanel), 160, 232);
    EXPECT_AT(node(PlayLayer::kTagTrophyOk), 160, 130);
    EXPECT_AT(node(PlayLayer::kTagTrophyPicture), 160, 270);
    EXPECT_TRUE(Shows(PlayLayer::kTagTrophyPicture, info->image.c_str()));
    EXPECT_AT(node(PlayLayer::kTagTrophyName), 160, 198);
    EXPECT_AT(node(PlayLayer::kTagTrophyText), 160, 175);
    EXPECT_EQ(dynamic_cast<engine::LabelTTF*>(node(PlayLayer::kTagTrophyName))->getString(), info->name);
    EXPECT_EQ(dynamic_cast<engine::LabelTTF*>(node(PlayLayer::kTagTrophyText))->getString(), info->condition);

    // The panel differs from the dimmed screen around it, and the dimmer darkens the white layer.
    const Color4B dimmed = At(5, 470);
    EXPECT_LT(Luma(dimmed), 230) << Rgb(dimmed);
    EXPECT_GT(Distance(At(160, 232 + 120), dimmed), 60) << Rgb(At(160, 232 + 120));
    EXPECT_GT(Distance(At(160, 130), dimmed), 60) << Rgb(At(160, 130));

    ASSERT_GE(FinishResult(), 1);
    h->stepSeconds(0.6f);
    ASSERT_EQ(state(), RoundState::ResultIdle);
    Shot("5-result");

    EXPECT_EQ(play()->getTotalScore(), 1000 + 32 + 1000 + 36);
    EXPECT_EQ(play()->getResultRank(), 0);
    auto* total = dynamic_cast<engine::LabelBMFont*>(node(PlayLayer::kTagTotalLabel));
    ASSERT_NE(total, nullptr);
    EXPECT_EQ(total->getString(), "2068");
    EXPECT_AT(total, 160, 287);
    for (int tag : {PlayLayer::kTagTotalLabel, PlayLayer::kTagScoreTitle1, PlayLayer::kTagRetryButton,
                    PlayLayer::kTagTitleButton, PlayLayer::kTagArm}) {
        EXPECT_TRUE(Seen(tag)) << tag;
        EXPECT_EQ(node(tag)->getOpacity(), 255) << tag;
    }
    EXPECT_FALSE(node(PlayLayer::kTagScoreTitle0)->isVisible());
    EXPECT_FALSE(node(PlayLayer::kTagHitButton)->isVisible());
    EXPECT_AT(node(PlayLayer::kTagArm), 160, 65);
    EXPECT_AT(node(PlayLayer::kTagScoreTitle1), 160, 330);
    EXPECT_AT(node(PlayLayer::kTagTitleButton), 134, 230);
    EXPECT_AT(node(PlayLayer::kTagRetryButton), 186, 230);
    for (int tag : {PlayLayer::kTagTrophyPanel, PlayLayer::kTagTrophyDimmer, PlayLayer::kTagTrophyOk})
        EXPECT_EQ(node(tag)->getOpacity(), 0) << tag;

    for (int i = 0; i < 8; ++i) {
        const PlayLayer::_tMosquitoResult& r = play()->getResult(i);
        const Vec2 mv = PlayLayer::HumanResultMoveVec[i];
        const Vec2 place = PlayLayer::ResultPlace(i, 0.f);
        // Swellings for a fill and a normal hit only, on the arm's new place.
        engine::Node* swelling = node(PlayLayer::kTagSwellingFirst + i);
        const bool swells = r.sucked || (!r.great && !r.noticed);
        EXPECT_EQ(Seen(PlayLayer::kTagSwellingFirst + i), swells) << i;
        if (swells) {
            EXPECT_NEAR(swelling->getPositionY(), r.sucked ? 92 : 90, 0.01f) << i;
        }
        // Plates and points, spread with the grid.
        EXPECT_TRUE(Seen(PlayLayer::kTagResultPlate + i)) << i;
        EXPECT_AT(node(PlayLayer::kTagResultPlate + i), place.x - 2 + mv.x, PlayLayer::ResultPlace(i, 25).y - mv.y);
        auto* points = dynamic_cast<engine::LabelBMFont*>(node(PlayLayer::kTagResultPoints + i));
        ASSERT_NE(points, nullptr);
        EXPECT_TRUE(points->isVisible()) << i;
        EXPECT_EQ(points->getString(), std::to_string(r.points)) << i;
        // A great hit's mosquito has faded under its ghost; the others sit where they flew in.
        engine::Node* m = node(PlayLayer::kTagResultMosquito + i);
        if (r.great) {
            EXPECT_EQ(m->getOpacity(), 0) << i;
        } else {
            EXPECT_TRUE(Seen(PlayLayer::kTagResultMosquito + i)) << i;
            EXPECT_AT(m, place.x + mv.x, PlayLayer::ResultPlace(i, -12).y - mv.y);
        }
        // The hands have faded out, the fists gone off the bottom.
        EXPECT_FALSE(Seen(PlayLayer::kTagResultHand + i)) << i;
    }

    // The hit button has gone: the arm shows where it was. Both result buttons are drawn over
    // the white layer.
    const Color4B wasButton = At(40, 38);
    EXPECT_GT(wasButton.g, 140) << Rgb(wasButton);
    EXPECT_GT(Distance(At(134, 230), Color4B(255, 255, 255, 255)), 60) << Rgb(At(134, 230));
    EXPECT_GT(Distance(At(186, 230), Color4B(255, 255, 255, 255)), 60) << Rgb(At(186, 230));
}

} // namespace
