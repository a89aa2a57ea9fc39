// The engine demo: splash, then a small slapping scene that exercises every node kind the backend draws.
#include "engine/sdl/DemoScene.h"

#include "engine/Engine.h"

#include <cstdio>

namespace engine::sdl::demo {

namespace {

// Shared by DemoLayer's init, which loads these sheets, and its destructor, which drops them
// again, so an entry added here is both loaded and released.
const char* const kSheets[] = {"Image/common/common1@2x.plist", "Image/game/game1@2x.plist",
                               "Image/game/game2@2x.plist", "Image/game/game3@2x.plist"};

// A sprite of the frame, or (the frame missing from the pack) a box of the given colour and size
// in points that positions like a sprite (anchored at its centre).
Ptr<Node> spriteOr(const std::string& frame, const Size& size, const Color4B& colour)
{
    // The lookup comes first so that a missing frame goes straight to the box; a sprite that
    // cannot be created also falls through to it.
    if (SpriteFrameCache::getInstance()->findSpriteFrame(frame)) {
        if (Ptr<Sprite> s = Sprite::createWithSpriteFrameName(frame)) return s;
    }
    Ptr<LayerColor> box = LayerColor::create(colour, size.width, size.height);
    box->ignoreAnchorPointForPosition(false);
    box->setAnchorPoint(Vec2(0.5f, 0.5f));
    return box;
}

// Shows the opening picture and moves on to the play scene after 1.5 seconds or at the end of a
// touch, whichever comes first.
class SplashLayer : public Layer {
public:
    static Ptr<SplashLayer> create()
    {
        Ptr<SplashLayer> l = new SplashLayer;
        return l->init() ? l : nullptr;
    }
    const char* className() const override { return "SplashLayer"; }

    bool init() override
    {
        if (!Layer::init()) return false;
        setTouchEnabled(true);
        if (FileUtils::getInstance()->isFileExist("Default@2x.png")) {
            if (Ptr<Sprite> bg = Sprite::create("Default@2x.png")) {
                bg->setPosition(160, 240);
                addChild(bg);
            }
        }
        // No children yet means the picture was either absent or failed to load, so this one test
        // covers both cases. It has to run before the caption is added.
        if (getChildrenCount() == 0) addChild(LayerColor::create(Color4B(40, 60, 110, 255)));
        Ptr<LabelTTF> caption = LabelTTF::create("エンジンのデモ", "Arial-BoldMT", 22);
        caption->setPosition(160, 110);
        caption->setColor(Color3B(255, 255, 255));
        addChild(caption);
        runAction(Sequence::create(DelayTime::create(1.5f), CallFunc::create([this] { next(); })));
        return true;
    }

    void ccTouchesEnded(const TouchSet&, Event*) override { next(); }

private:
    void next()
    {
        // The timer and a touch can both arrive here, and more touches may come during the
        // half-second fade; the flag lets the first one replace the scene and drops the rest.
        if (m_leaving) return;
        m_leaving = true;
        Director::getInstance()->replaceScene(TransitionFade::create(0.5f, createPlayScene()));
    }
    bool m_leaving = false;
};

// The playable scene. Touches on the hit button go to slap(), which flattens the mosquito and ends
// its action sequence by calling startWalking(), closing the cycle.
class DemoLayer : public Layer {
public:
    static Ptr<DemoLayer> create()
    {
        Ptr<DemoLayer> l = new DemoLayer;
        return l->init() ? l : nullptr;
    }
    const char* className() const override { return "DemoLayer"; }
    ~DemoLayer() override
    {
        for (const char* sheet : kSheets) SpriteFrameCache::getInstance()->removeSpriteFramesFromFile(sheet);
    }

    bool init() override
    {
        if (!Layer::init()) return false;
        setTouchEnabled(true);
        // Must come before the first spriteOr() call below, because frames not yet in the cache
        // would be replaced by coloured boxes. A sheet that is absent is skipped and its sprites
        // become boxes.
        for (const char* sheet : kSheets)
            if (FileUtils::getInstance()->isFileExist(sheet)) SpriteFrameCache::getInstance()->addSpriteFramesWithFile(sheet);

        addChild(LayerColor::create(Color4B(250, 236, 214, 255)), -1);

        Ptr<Node> arm = spriteOr("bg_game_arm.png", Size(320, 280), Color4B(236, 180, 150, 255));
        arm->setPosition(160, 140);
        addChild(arm, 0, 0);

        m_mosquito = spriteOr("game_mosquito_walk_0.png", Size(56, 56), Color4B(60, 60, 60, 255));
        addChild(m_mosquito, 5, 20);
        startWalking();

        Ptr<LabelTTF> title = LabelTTF::create("蚊をたたけ！", "Arial-BoldMT", 28);
        title->setPosition(190, 445);
        title->setColor(Color3B(200, 40, 40));
        // The second tint ends on the title's starting colour, so the 1.6-second loop repeats
        // without a jump.
        title->runAction(RepeatForever::create(
            Sequence::create(TintTo::create(0.8f, 40, 90, 200), TintTo::create(0.8f, 200, 40, 40))));
        addChild(title, 10);

        Ptr<LabelTTF> hint = LabelTTF::create("スペースキーかクリックで「たたく！」を押してください。歩いている蚊をたたくと点が入ります。",
                                              "Arial", 12, Size(280, 0), TextAlignment::CENTER);
        hint->setPosition(160, 395);
        hint->setColor(Color3B(60, 40, 30));
        addChild(hint, 10);

        // m_score stays null without the font file, so slap() tests it before use; the plain label
        // below shows the points in either case.
        if (FileUtils::getInstance()->isFileExist("Image/font/score.fnt"))
            m_score = LabelBMFont::create("0", "Image/font/score.fnt", 0.f, TextAlignment::RIGHT);
        if (m_score) {
            // Anchored at the right edge, so extra digits grow leftwards from x = 305.
            m_score->setAnchorPoint(Vec2(1.f, 0.5f));
            m_score->setPosition(305, 300);
            addChild(m_score, 10);
        }
        m_scoreLabel = LabelTTF::create("スコア 0", "Arial", 16);
        m_scoreLabel->setAnchorPoint(Vec2(0.f, 0.5f));
        m_scoreLabel->setPosition(15, 300);
        m_scoreLabel->setColor(Color3B(0, 0, 0));
        addChild(m_scoreLabel, 10);

        Ptr<Node> fist = spriteOr("bg_game_hit_fist.png", Size(60, 50), Color4B(230, 160, 130, 255));
        fist->setScale(0.35f);
        fist->setPosition(275, 250);
        fist->runAction(RepeatForever::create(RotateBy::create(2.f, 360.f)));
        addChild(fist, 10);

        // The backing is placed by its lower-left corner and the edit box by its centre: 35 + 170
        // / 2 = 120 and 340 + 28 / 2 = 354 make the two coincide.
        Ptr<LayerColor> field = LayerColor::create(Color4B(255, 255, 255, 200), 170, 28);
        field->setPosition(35, 340);
        addChild(field, 9);
        m_name = EditBox::create(Size(170, 28), nullptr);
        m_name->setPosition(120, 354);
        m_name->setPlaceHolder("なまえ（8文字まで）");
        m_name->setFont("Arial", 14);
        m_name->setFontColor(Color3B(0, 0, 0));
        m_name->setMaxLength(8);
        addChild(m_name, 11);

        m_hit = spriteOr("btn_game_hit.png", Size(300, 70), Color4B(220, 50, 50, 255));
        m_hit->setPosition(160, 38);
        addChild(m_hit, kHitButtonTag, kHitButtonTag);

        m_back = spriteOr("btn_back.png", Size(120, 44), Color4B(150, 150, 150, 255));
        m_back->setScale(0.6f);
        m_back->setPosition(45, 458);
        addChild(m_back, 12);

        SimpleAudioEngine::getInstance()->preloadEffect("Sound/press2.wav");
        SimpleAudioEngine::getInstance()->preloadEffect("Sound/decide.wav");
        return true;
    }

    void onEnter() override
    {
        Layer::onEnter();
        SimpleAudioEngine::getInstance()->setBackgroundMusicVolume(0.4f);
        if (FileUtils::getInstance()->isFileExist("Sound/bgm.mp3"))
            SimpleAudioEngine::getInstance()->playBackgroundMusic("Sound/bgm.mp3", true);
    }

    void onExit() override
    {
        SimpleAudioEngine::getInstance()->stopBackgroundMusic();
        Layer::onExit();
    }

    void ccTouchesBegan(const TouchSet& touches, Event*) override
    {
        Touch* t = touches.anyObject();
        if (!t) return;
        // The location is compared with the buttons' boxes without conversion, which relies on
        // this layer staying unscaled at the origin.
        const Vec2 p = t->getLocation();
        if (m_hit->boundingBox().containsPoint(p)) slap();
        else if (m_back->boundingBox().containsPoint(p)) back();
    }

private:
    // Puts the mosquito back into its starting state, undoing the rotation, fade and flat frame
    // left by slap() and any mirroring from the walk. Called from init once the node exists, then
    // after each counted slap.
    void startWalking()
    {
        m_mosquito->stopAllActions();
        m_mosquito->setPosition(70, 190);
        m_mosquito->setScaleX(1.f);
        m_mosquito->setOpacity(255);
        m_mosquito->setRotation(0.f);
        // The fallback box is not a Sprite, so it skips the frame animation but still follows the
        // path below.
        if (auto* s = dynamic_cast<Sprite*>(m_mosquito.get())) {
            if (SpriteFrame* f = SpriteFrameCache::getInstance()->findSpriteFrame("game_mosquito_walk_0.png"))
                s->setDisplayFrame(f);
            if (Ptr<Animation> walk = Animation::createWithPattern("game_mosquito_walk_%d.png", -1, 0.12f))
                m_mosquito->runAction(RepeatForever::create(Animate::create(walk)));
        }
        // Walks right, turns (mirrored), walks back, turns again.
        Node* m = m_mosquito.get();
        // Runs alongside the frame animation. One lap takes 5 seconds, and the last move ends at
        // the position set above, so the loop restarts without a jump.
        m_mosquito->runAction(RepeatForever::create(Sequence::create(
            MoveTo::create(2.5f, Vec2(250, 220)), CallFunc::create([m] { m->setScaleX(-1.f); }),
            MoveTo::create(2.5f, Vec2(70, 190)), CallFunc::create([m] { m->setScaleX(1.f); }))));
        m_alive = true;
    }

    // Every press gives the sound and the button flash; points and the flattening need a live
    // mosquito.
    void slap()
    {
        SimpleAudioEngine::getInstance()->playEffect("Sound/press2.wav");
        // Cancels the flash of an earlier press, whose delayed tint would otherwise end this one
        // early.
        m_hit->stopAllActions();
        m_hit->setColor(Color3B(120, 120, 120));
        m_hit->runAction(Sequence::create(DelayTime::create(0.25f), TintTo::create(0.1f, 255, 255, 255)));
        // The mosquito stays dead for about 0.3 + 0.4 = 0.7 seconds, until startWalking() revives
        // it. Presses at 0, 0.5 and 0.8 seconds therefore score 200, not 300.
        if (!m_alive) return;
        m_alive = false;
        m_points += 100;
        char buf[32];
        std::snprintf(buf, sizeof buf, "%d", m_points);
        if (m_score) m_score->setString(buf);
        m_scoreLabel->setString(std::string("スコア ") + buf);

        // Ends both the walk animation and the path; left running, they would overwrite the flat
        // frame and keep the body moving.
        m_mosquito->stopAllActions();
        if (auto* s = dynamic_cast<Sprite*>(m_mosquito.get())) {
            if (SpriteFrame* f = SpriteFrameCache::getInstance()->findSpriteFrame("game_mosquito_flat.png"))
                s->setDisplayFrame(f);
        }
        m_mosquito->runAction(Sequence::create(RotateBy::create(0.3f, 90.f), FadeOut::create(0.4f),
                                               CallFunc::create([this] { startWalking(); })));
        if (FileUtils::getInstance()->isFileExist("Image/game/bg_result_star.plist")) {
            if (Ptr<ParticleSystem> stars = ParticleSystem::create("Image/game/bg_result_star.plist")) {
                stars->setPosition(m_mosquito->getPosition());
                // Each counted slap adds a new particle node, so finished ones must remove
                // themselves or they would pile up.
                stars->setAutoRemoveOnFinish(true);
                stars->setDuration(0.3f);
                addChild(stars, 20);
            }
        }
        Ptr<Node> word = spriteOr("game_effect_0.png", Size(100, 40), Color4B(250, 160, 40, 255));
        word->setPosition(m_mosquito->getPositionX(), m_mosquito->getPositionY() + 50);
        // Rises 30 points while fading, then removes itself. With the mosquito at y = 200 the word
        // starts at 250 and ends at 280.
        word->runAction(Sequence::create(Spawn::create(MoveBy::create(0.6f, Vec2(0, 30)), FadeOut::create(0.6f)),
                                         CallFuncN::create([](Node* n) { n->removeFromParent(); })));
        addChild(word, 21);
    }

    // Returns to the splash, which builds a new DemoLayer when it moves on, so the score starts
    // again from 0.
    void back()
    {
        if (m_leaving) return;
        m_leaving = true;
        SimpleAudioEngine::getInstance()->playEffect("Sound/decide.wav");
        Director::getInstance()->replaceScene(TransitionFadeTR::create(0.5f, createSplashScene()));
    }

    // Held as Node because spriteOr() may return either a sprite or a box; code that needs sprite
    // features casts first.
    Ptr<Node> m_mosquito, m_hit, m_back;
    Ptr<LabelBMFont> m_score;
    Ptr<LabelTTF> m_scoreLabel;
    Ptr<EditBox> m_name;
    int m_points = 0;
    bool m_alive = false;
    bool m_leaving = false;
};

// Wraps a layer in a scene of its own. L needs a static create() that returns null on failure, and
// that failure is passed on as a null scene.
template <class L>
Ptr<Scene> sceneWith()
{
    Ptr<Scene> scene = Scene::create();
    Ptr<L> layer = L::create();
    if (!scene || !layer) return nullptr;
    scene->addChild(layer);
    return scene;
}

} // namespace

Ptr<Scene> createSplashScene() { return sceneWith<SplashLayer>(); }
Ptr<Scene> createPlayScene() { return sceneWith<DemoLayer>(); }

} // namespace engine::sdl::demo
