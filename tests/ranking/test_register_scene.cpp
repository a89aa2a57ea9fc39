// Name registration scene: the field, the guard time, registration with submission and neighbourhood download, and failures.
#include "ranking/SceneTestSupport.h"

#include "engine/resource/Texture2D.h"
#include "engine/scene/EditBox.h"
#include "engine/scene/Sprite.h"
#include "ranking/RegisterScene.h"
#include "ranking/TesmoNetHelper.h"

namespace {

using scenetest::ListAnswer;
using scenetest::SceneTest;
using R = RegisterScene;

// The tests first store answers and saves, then call Open, then type and tap through Type,
// TapEntry or Enter. ExpectHowtoNext comes last because it runs the transition that replaces the
// scene the other helpers look into.
class RegisterSceneTest : public SceneTest {
protected:
    // A positive best is saved before launch, so the scene finds it already in the book when it
    // registers; 0 leaves the saved book as it is. A failed ASSERT returns from this helper only,
    // and the calling test runs on.
    void Open(int best = 0)
    {
        if (best > 0) {
            BasePlayLayer::_tBasePlayLayerScore book = LoadBook();
            book.game[0].score = best;
            BasePlayLayer::SaveScoreData(0, book);
        }
        h->launch(RegisterScene::scene());
        ASSERT_NE(reg(), nullptr);
    }
    RegisterScene* reg() const { return h->layer<RegisterScene>(); }
    // Looked up afresh on each call, because the scene removes the field once a name is taken; the
    // result is then null. The register layer itself must still be there, since reg() is used
    // unchecked.
    engine::EditBox* field() const { return dynamic_cast<engine::EditBox*>(reg()->getChildByTag(R::kTagNameField)); }
    // Touches the field and types `text` as the keyboard would.
    void Type(const std::string& text)
    {
        ASSERT_NE(field(), nullptr);
        h->tap(harness::Harness::worldCenter(field()));
        ASSERT_TRUE(field()->isAttached());
        ASSERT_TRUE(h->type(text));
    }
    void TapEntry() { ASSERT_TRUE(h->tapNode(R::kTagEntryButton)); }
    // Past the guard time, a name typed and the entry button touched; the next update registers.
    void Enter(const std::string& name)
    {
        // The guard time holds back the entry button but not the field, so the wait matters for
        // TapEntry rather than for Type.
        h->stepSeconds(0.5f);
        Type(name);
        TapEntry();
        // Checked before the step because the tap only moves the state on. The requests go out in
        // the update that follows, and the tests count them right after Enter returns.
        ASSERT_EQ(reg()->getState(), R::kStateTaken);
        h->step(1);
    }
    void ExpectHowtoNext()
    {
        // State, leaving flag and sound are read before time moves on: after 0.6 s the fade is
        // over and HowtoScene is the running scene, so reg() would no longer find its layer.
        EXPECT_EQ(reg()->getState(), R::kStateDone);
        EXPECT_TRUE(reg()->isLeaving());
        EXPECT_TRUE(h->played("Sound/decide.wav"));
        h->stepSeconds(0.6f);
        EXPECT_EQ(h->transitions(), std::vector<std::string>{"TransitionFade"});
        EXPECT_EQ(h->sceneName(), "HowtoScene");
    }
};

TEST_F(RegisterSceneTest, BuildsTheScreenAndTheNameField)
{
    Open();
    // A missing node or one that is not a sprite gives false instead of a crash, so a wrong tag
    // shows up as a failed expectation.
    auto frameOf = [this](int tag, const char* frame) {
        auto* s = dynamic_cast<engine::Sprite*>(reg()->getChildByTag(tag));
        return s && s->isFrameDisplayed(engine::SpriteFrameCache::getInstance()->spriteFrameByName(frame));
    };
    EXPECT_TRUE(frameOf(R::kTagBackground, "bg_gray.png"));
    EXPECT_TRUE(frameOf(R::kTagPanel, "bg_entry.png"));
    EXPECT_TRUE(frameOf(R::kTagEntryButton, "btn_entry.png"));
    // These must be fatal, because the lines below dereference the same nodes; the frame checks
    // above would let the test run on with a null pointer.
    for (int tag : {R::kTagBackground, R::kTagPanel, R::kTagEntryButton})
        ASSERT_NE(reg()->getChildByTag(tag), nullptr) << "no node with tag " << tag;
    engine::Node* bg = reg()->getChildByTag(R::kTagBackground);
    EXPECT_EQ(bg->getScaleX(), 7.f);
    EXPECT_EQ(bg->getScaleY(), 10.f);
    EXPECT_EQ(reg()->getChildByTag(R::kTagPanel)->getScale(), 1.25f);
    EXPECT_EQ(reg()->getChildByTag(R::kTagPanel)->getPosition(), engine::Vec2(160, 255));
    EXPECT_EQ(reg()->getChildByTag(R::kTagEntryButton)->getPosition(), engine::Vec2(160, 160));
    ASSERT_NE(field(), nullptr);
    EXPECT_EQ(field()->getPosition(), engine::Vec2(160, 291));
    EXPECT_EQ(field()->getContentSize(), engine::Size(268, 45));
    EXPECT_EQ(field()->getScale(), 1.f);
    EXPECT_EQ(field()->getPlaceHolder(), "タッチで入力");
    EXPECT_EQ(field()->getMaxLength(), 8);
    EXPECT_EQ(field()->getFontColor(), engine::Color3B(0, 0, 0));
    EXPECT_EQ(field()->getReturnType(), engine::KeyboardReturnType::DONE);
    ASSERT_NE(field()->getBackground(), nullptr);
    EXPECT_TRUE(field()->getBackground()->getSpriteFrame() ==
                engine::SpriteFrameCache::getInstance()->spriteFrameByName("btn_name.png"));
    // This is a static setting of Texture2D, not a property of a node, so it is read without going
    // through the scene.
    EXPECT_EQ(engine::Texture2D::getDefaultAlphaPixelFormat(), engine::PixelFormat::RGBA4444);
    // Launching alone leaves the scene in its created state; it takes the first update to begin
    // waiting for input.
    EXPECT_EQ(reg()->getState(), R::kStateCreated);
    h->step(1);
    EXPECT_EQ(reg()->getState(), R::kStateWaiting);
}

TEST_F(RegisterSceneTest, TouchesWaitHalfASecondAndAnEmptyFieldTakesNothing)
{
    Open();
    h->step(1);
    // With a name already in the field, the refusal below can only come from the guard time, not
    // from an empty text.
    Type("Taro");
    TapEntry();  // still within the first 0.5 s
    EXPECT_EQ(reg()->getState(), R::kStateWaiting);
    h->stepSeconds(0.5f);

    // Now the guard time is over and only the emptiness is left as a reason to refuse. The field
    // must survive the refused tap so that a name can still be typed.
    field()->setText("");
    TapEntry();
    EXPECT_EQ(reg()->getState(), R::kStateWaiting);
    EXPECT_NE(field(), nullptr);
    EXPECT_TRUE(server.Requests().empty());

    // The field stops at 8 characters, counted as characters.
    Type("あいうえおかきくけこ");
    // Ten characters are typed and eight stay. Each takes three bytes in UTF-8, so 24 bytes are
    // kept, where a limit counted in bytes would have cut inside the third character.
    EXPECT_EQ(field()->getText(), "あいうえおかきく");
    TapEntry();
    EXPECT_EQ(reg()->getState(), R::kStateTaken);
    EXPECT_EQ(reg()->getName(), "あいうえおかきく");
    EXPECT_EQ(reg()->getChildByTag(R::kTagNameField), nullptr);
    EXPECT_TRUE(h->logged("あいうえおかきく"));
}

TEST_F(RegisterSceneTest, SuccessSubmitsTheBestDownloadsTheNeighbourhoodAndRecordsTheRank)
{
    // Only a failed submission changes the pending flag: status 500 turns 0 into 1, while status
    // 200 leaves a 0 or an earlier 1 alone.
    struct Case {
        const char* label;
        int scoreStatus;
        int unsentBefore;
        int unsentAfter;
    } cases[] = {
        {"submission accepted", 200, 0, 0},
        {"accepted, pending flag left as it was", 200, 1, 1},
        {"submission fails: left pending", 500, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // GoogleTest has already run SetUp for the body and will run TearDown after it, so each
        // case closes the previous environment before opening its own. That keeps the calls paired
        // and the requests and saves of one case out of the next.
        TearDown();
        SetUp();
        server.Answer(scenetest::kRegister, 200, "<data><power>pw-issued</power></data>");
        server.Answer(scenetest::kScore, c.scoreStatus, "");
        // The last two numbers give the own rank that is checked below: 120 + 4 = 124.
        server.Answer(scenetest::kMyTop, 200, ListAnswer(9, 120, 4));
        StoreSave(c.unsentBefore, -1, 1000);
        Open(6400);
        Enter("Taro");

        // The order matters: registration supplies the password that signs the score. The list is
        // fetched last, and is fetched even when the submission got status 500.
        EXPECT_EQ(RequestPaths(), (std::vector<std::string>{scenetest::kRegister, scenetest::kScore, scenetest::kMyTop}));
        auto score = RequestsTo(scenetest::kScore);
        ASSERT_EQ(score.size(), 1u);
        // Signed with the password the server has just issued, which proves that the scene uses
        // the new one and not the empty one from before registration.
        const std::string point = TesmoNetHelper::MakeSignature(6400, scenetest::kUuid, "pw-issued");
        EXPECT_NE(score[0].body.find("&score=6400&mode=0&point=" + point), std::string::npos) << score[0].body;
        BasePlayLayer::_tBasePlayLayerScore book = LoadBook();
        EXPECT_EQ(book.playerName, "Taro");
        EXPECT_EQ(book.password, "pw-issued");
        EXPECT_EQ(book.uuid, scenetest::kUuid);
        EXPECT_TRUE(DB_MyRanking::getInstance()->IsLoadRanking(0));
        // The first rank after registration is recorded, not announced.
        EXPECT_EQ(LoadSave().lastRank, 124);
        EXPECT_EQ(LoadSave().unsent, c.unsentAfter);
        ExpectHowtoNext();
    }
}

TEST_F(RegisterSceneTest, FailedRegistrationKeepsTheNameAndGoesOnAlike)
{
    struct Case {
        const char* label;
        bool refused;
    } cases[] = {{"server refuses", false}, {"no connection", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TearDown();
        SetUp();
        // Replaces the network interface before the scene opens, so the registration request never
        // reaches the test server. The other case does reach it and gets status 500.
        if (c.refused) Install(new TesmoNetInterfacePortable(nettest::RefusedBaseUrl()));
        server.Answer(scenetest::kRegister, 500, "");
        // A good list is on offer although it should not be asked for. If the scene went on to
        // download it, the request list, the loaded flag and the last rank below would all give it
        // away.
        server.Answer(scenetest::kMyTop, 200, ListAnswer(3, 1, 0));
        StoreSave(0, -1, 1000);
        Open(6400);
        Enter("Hanako");
        EXPECT_EQ(RequestPaths(), c.refused ? std::vector<std::string>{} : std::vector<std::string>{scenetest::kRegister});
        BasePlayLayer::_tBasePlayLayerScore book = LoadBook();
        EXPECT_EQ(book.playerName, "Hanako");
        EXPECT_EQ(book.password, "");
        EXPECT_FALSE(DB_MyRanking::getInstance()->IsLoadRanking(0));
        // Without a registration no submission is attempted, so nothing is marked pending, unlike
        // a submission that was sent and failed.
        EXPECT_EQ(LoadSave().unsent, 0);
        EXPECT_EQ(LoadSave().lastRank, -1);
        EXPECT_TRUE(h->logged("WEB API : REGISTER : FAIL"));
        ExpectHowtoNext();
    }
}

} // namespace
