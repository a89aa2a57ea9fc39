// Label and widget tests: TTF label sizing and the measurer hook, nine-slice pieces, the edit
// box's input rules and touch attach, and the scroll view's clamped offsets, drags and wheel.
#include "ResourceTestUtil.h"

#include "engine/Engine.h"
#include "support/Utf8Cases.h"

#include <gtest/gtest.h>

using namespace engine;
using restest::AssetTest;

namespace {

// ---- TTF labels -------------------------------------------------------------------------------

TEST(LabelTTFTest, NullBackendSizeCountsFullWidthAsOneEmAndAsciiAsHalf)
{
    struct Case {
        const char* text;
        float size;
        Size expected;
    } cases[] = {
        {"", 20.f, Size(0, 0)},
        {"1234", 20.f, Size(40, 20)},
        {"\xEF\xBC\x9F\xEF\xBC\x9F\xEF\xBC\x9F", 19.f, Size(57, 19)},  // "？？？" (U+FF1F)
        {"\xE3\x82\xB9\xE3\x82\xB3\xE3\x82\xA2" "0", 16.f, Size(56, 16)},  // "スコア0"
        {"ab\nabcd", 10.f, Size(20, 20)},
        {"\xEF\xBD\xB1", 10.f, Size(5, 10)},  // half-width katakana
    };
    for (const Case& c : cases) {
        Ptr<LabelTTF> l = LabelTTF::create(c.text, "Arial-BoldMT", c.size);
        ASSERT_TRUE(l);
        EXPECT_EQ(l->getContentSize(), c.expected) << c.text;
    }
}

TEST(LabelTTFTest, TheSizeEstimateReadsTheUtf8TableAsTheCodecDoes)
{
    for (const utf8cases::Case& c : utf8cases::table()) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(LabelTTF::estimateTextSize(c.bytes, 20.f, Size()),
                  LabelTTF::estimateTextSize(utf8::encode(c.codePoints), 20.f, Size()));
    }
}

TEST(LabelTTFTest, KeepsFontAndTextAndDrawsOneRunWithItsColour)
{
    Ptr<LabelTTF> l = LabelTTF::create("", "Arial-BoldMT", 19);
    EXPECT_EQ(l->getAnchorPoint(), Vec2(0.5f, 0.5f));
    EXPECT_EQ(l->getFontName(), "Arial-BoldMT");
    EXPECT_EQ(l->getFontSize(), 19.f);
    l->setString("12345");
    EXPECT_EQ(l->getString(), "12345");
    EXPECT_EQ(l->getContentSize().width, 47.5f);
    l->setFontSize(30);
    EXPECT_EQ(l->getContentSize(), Size(75, 30));
    l->setColor(Color3B(100, 100, 255));

    struct R : NullRenderer {
        std::vector<TextRun> runs;
        void drawText(const TextRun& r, const AffineTransform&) override { runs.push_back(r); }
    } r;
    l->visit(r, AffineTransform::identity(), 255);
    ASSERT_EQ(r.runs.size(), 1u);
    EXPECT_EQ(r.runs[0].text, "12345");
    EXPECT_EQ(r.runs[0].fontName, "Arial-BoldMT");
    EXPECT_EQ(r.runs[0].fontSize, 30.f);
    EXPECT_EQ(r.runs[0].color, Color3B(100, 100, 255));
    EXPECT_EQ(r.runs[0].dimensions, Size(75, 30));
    // Nothing to draw for empty text.
    l->setString("");
    r.runs.clear();
    l->visit(r, AffineTransform::identity(), 255);
    EXPECT_TRUE(r.runs.empty());
}

TEST(LabelTTFTest, AnInstalledMeasurerSizesLabelsAndDimensionsWin)
{
    int calls = 0;
    LabelTTF::setTextMeasurer([&](const std::string& text, const std::string& font, float size, const Size&) {
        ++calls;
        EXPECT_EQ(font, "Arial-BoldMT");
        return Size(float(text.size()) * size, size * 1.25f);
    });
    Ptr<LabelTTF> l = LabelTTF::create("abc", "Arial-BoldMT", 10);
    EXPECT_GT(calls, 0);
    EXPECT_EQ(l->getContentSize(), Size(30, 12.5f));
    l->setDimensions(Size(200, 40));
    EXPECT_EQ(l->getContentSize(), Size(200, 40));
    LabelTTF::setTextMeasurer(nullptr);
    l->setDimensions(Size());
    EXPECT_EQ(l->getContentSize(), Size(15, 10));  // the estimate again
}

// ---- nine-slice -----------------------------------------------------------------------------

TEST(Scale9SpriteTest, CornersKeepTheirSizeAndTheCentreStretches)
{
    Director::getInstance()->reset();
    Director::getInstance()->setContentScaleFactor(2.f);
    Ptr<Texture2D> tex = makePtr<Texture2D>("t.png", 256, 256, PixelFormat::RGBA8888);
    // A 60 x 30 px picture at (10, 20); insets 10 px each side = 5 points.
    Ptr<SpriteFrame> f = SpriteFrame::create(tex, Rect(10, 20, 60, 30));
    Ptr<Scale9Sprite> s = Scale9Sprite::createWithSpriteFrame(f, Rect(5, 5, 20, 5));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->getContentSize(), Size(30, 15));
    s->setPreferredSize(Size(268, 45));
    const auto p = s->pieces();
    ASSERT_EQ(p.size(), 9u);
    // Top-left corner: texture (10,20) 10x10 px, drawn 5x5 points at the top-left.
    EXPECT_EQ(p[0].textureRect, Rect(10, 20, 10, 10));
    EXPECT_EQ(p[0].quad, Rect(0, 40, 5, 5));
    // Centre: texture 40x10 px, stretched to 258 x 35 points.
    EXPECT_EQ(p[4].textureRect, Rect(20, 30, 40, 10));
    EXPECT_EQ(p[4].quad, Rect(5, 5, 258, 35));
    // Bottom-right corner.
    EXPECT_EQ(p[8].textureRect, Rect(60, 40, 10, 10));
    EXPECT_EQ(p[8].quad, Rect(263, 0, 5, 5));
    Director::getInstance()->reset();
}

TEST(Scale9SpriteTest, RotatedFramesMapPiecesIntoTheTurnedPicture)
{
    Director::getInstance()->reset();
    Ptr<Texture2D> tex = makePtr<Texture2D>("t.png", 256, 256, PixelFormat::RGBA8888);
    // A 30 x 60 picture stored turned: it occupies 60 x 30 texels at (100, 0).
    Ptr<SpriteFrame> f = SpriteFrame::create(tex, Rect(100, 0, 30, 60), true);
    Ptr<Scale9Sprite> s = Scale9Sprite::createWithSpriteFrame(f, Rect(10, 20, 10, 20));
    const auto p = s->pieces();
    ASSERT_EQ(p.size(), 9u);
    // The picture's top-left corner (x 0..10, y 0..20) lies at the stored region's right end.
    EXPECT_EQ(p[0].textureRect, Rect(100 + 40, 0, 10, 20));
    // Its bottom-left corner (y 40..60) at the region's left end.
    EXPECT_EQ(p[6].textureRect, Rect(100, 0, 10, 20));
    // Its top-right corner (x 20..30) lower down in the texture.
    EXPECT_EQ(p[2].textureRect, Rect(140, 20, 10, 20));
}

// ---- scenes for touch tests -------------------------------------------------------------------

class WidgetSceneTest : public AssetTest {
protected:
    void SetUp() override
    {
        AssetTest::SetUp();
        Director* d = Director::getInstance();
        d->setFrameSize(320, 480);
        d->setDesignResolutionSize(320, 480, ResolutionPolicy::SHOW_ALL);
        scene = Scene::create();
        layer = Layer::create();
        scene->addChild(layer);
        d->runWithScene(scene);
    }
    void TearDown() override
    {
        EditBox::setImeHandler(nullptr);
        AssetTest::TearDown();
    }
    void down(const Vec2& p, int id = 1) { Director::getInstance()->handleTouchBegin(id, Director::getInstance()->convertToWindow(p)); }
    void move(const Vec2& p, int id = 1) { Director::getInstance()->handleTouchMove(id, Director::getInstance()->convertToWindow(p)); }
    void up(const Vec2& p, int id = 1) { Director::getInstance()->handleTouchEnd(id, Director::getInstance()->convertToWindow(p)); }
    void tap(const Vec2& p) { down(p); up(p); }

    Ptr<Scene> scene;
    Ptr<Layer> layer;
};

// ---- edit box -------------------------------------------------------------------------------

struct RecordingDelegate : EditBoxDelegate {
    std::vector<std::string> events;
    void editBoxEditingDidBegin(EditBox*) override { events.push_back("begin"); }
    void editBoxEditingDidEnd(EditBox*) override { events.push_back("end"); }
    void editBoxTextChanged(EditBox*, const std::string& t) override { events.push_back("changed:" + t); }
    void editBoxReturn(EditBox*) override { events.push_back("return"); }
};

Ptr<EditBox> nameField()
{
    Ptr<EditBox> box = EditBox::create(Size(268, 45), nullptr);
    box->setPosition(160, 291);
    box->setFontColor(Color3B(0, 0, 0));
    box->setPlaceHolder("\xE3\x82\xBF\xE3\x83\x83\xE3\x83\x81\xE3\x81\xA7\xE5\x85\xA5\xE5\x8A\x9B");  // タッチで入力
    box->setMaxLength(8);
    box->setReturnType(KeyboardReturnType::DONE);
    return box;
}

TEST_F(WidgetSceneTest, EditBoxCountsTheMaximumLengthInCharacters)
{
    Ptr<EditBox> box = nameField();
    layer->addChild(box, 4, 4);
    box->attachWithIME();
    // Nine Japanese characters (27 bytes) typed: the first eight stay.
    box->insertText("\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86\xE3\x81\x88\xE3\x81\x8A"
                    "\xE3\x81\x8B\xE3\x81\x8D\xE3\x81\x8F\xE3\x81\x91");
    EXPECT_EQ(utf8::count(box->getText()), 8u);
    EXPECT_EQ(box->getText().size(), 24u);
    box->insertText("x");
    EXPECT_EQ(utf8::count(box->getText()), 8u);
    // Backspace removes a whole character, not a byte.
    box->deleteBackward();
    EXPECT_EQ(box->getText().size(), 21u);
    box->insertText("AB");
    EXPECT_EQ(box->getText(), "\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86\xE3\x81\x88\xE3\x81\x8A\xE3\x81\x8B\xE3\x81\x8D" "A");
    // setText is cut the same way.
    box->setText("123456789");
    EXPECT_EQ(box->getText(), "12345678");
}

TEST_F(WidgetSceneTest, EditBoxDropsInvalidBytesAndControlsAndShowsThePlaceholderWhenEmpty)
{
    Ptr<EditBox> box = nameField();
    layer->addChild(box);
    EXPECT_EQ(box->getLabel()->getString(), box->getPlaceHolder());
    EXPECT_NE(box->getLabel()->getColor(), Color3B(0, 0, 0));
    box->attachWithIME();
    box->insertText(std::string("a\xFF\xC3(b\x01\t", 7) + "\xE3\x81");  // stray, truncated and control bytes
    EXPECT_EQ(box->getText(), "a(b");
    EXPECT_EQ(box->getLabel()->getString(), "a(b");
    EXPECT_EQ(box->getLabel()->getColor(), Color3B(0, 0, 0));
    box->deleteBackward();
    box->deleteBackward();
    box->deleteBackward();
    box->deleteBackward();  // one more than there is
    EXPECT_EQ(box->getText(), "");
    EXPECT_EQ(box->getLabel()->getString(), box->getPlaceHolder());
}

// Typed bytes are read as the codec reads them: each malformed piece (a U+FFFD) is dropped, the
// characters around it stay.
TEST_F(WidgetSceneTest, EditBoxKeepsTheCharactersOfTheUtf8TableAndDropsEachMalformedPiece)
{
    Ptr<EditBox> box = EditBox::create(Size(268, 45), nullptr);
    layer->addChild(box);
    box->attachWithIME();
    for (const utf8cases::Case& c : utf8cases::table()) {
        SCOPED_TRACE(c.label);
        box->setText("");
        box->insertText(c.bytes);
        std::vector<uint32_t> kept;
        for (uint32_t cp : c.codePoints)
            if (cp != utf8cases::R) kept.push_back(cp);
        EXPECT_EQ(box->getText(), utf8::encode(kept));
    }
}

TEST_F(WidgetSceneTest, EditBoxAttachesOnATouchInsideAndReturnEndsInput)
{
    std::vector<std::pair<EditBox*, bool>> ime;
    EditBox::setImeHandler([&](EditBox* b, bool on) { ime.emplace_back(b, on); });
    Ptr<EditBox> box = nameField();
    RecordingDelegate d;
    box->setDelegate(&d);
    layer->addChild(box);

    tap(Vec2(20, 291));  // outside (the box spans x 26..294)
    EXPECT_FALSE(box->isAttached());
    tap(Vec2(30, 300));
    EXPECT_TRUE(box->isAttached());
    EXPECT_EQ(EditBox::getAttached(), box.get());
    ASSERT_EQ(ime.size(), 1u);
    EXPECT_TRUE(ime[0].second);

    box->insertText("ab\ncd");  // text after the return key is not taken
    EXPECT_EQ(box->getText(), "ab");
    EXPECT_FALSE(box->isAttached());
    EXPECT_EQ((std::vector<std::string>{"begin", "changed:ab", "return", "end"}), d.events);
    ASSERT_EQ(ime.size(), 2u);
    EXPECT_FALSE(ime[1].second);

    // A hidden box ignores touches.
    box->setVisible(false);
    tap(Vec2(160, 291));
    EXPECT_FALSE(box->isAttached());
    box->setDelegate(nullptr);
}

TEST_F(WidgetSceneTest, RemovingTheEditBoxEndsKeyboardInput)
{
    std::vector<bool> ime;
    EditBox::setImeHandler([&](EditBox*, bool on) { ime.push_back(on); });
    Ptr<EditBox> box = nameField();
    layer->addChild(box, 4, 4);
    tap(Vec2(160, 291));
    ASSERT_TRUE(box->isAttached());
    layer->removeChildByTag(4, true);
    EXPECT_EQ(EditBox::getAttached(), nullptr);
    EXPECT_EQ((std::vector<bool>{true, false}), ime);
    box.reset();
    // Typing after the box is gone reaches nothing (and does not crash).
    EXPECT_EQ(EditBox::getAttached(), nullptr);
}

TEST_F(WidgetSceneTest, TheDirectorRoutesTypingToTheAttachedBoxOnly)
{
    Director* d = Director::getInstance();
    Ptr<EditBox> first = nameField();
    Ptr<EditBox> second = nameField();
    second->setPosition(160, 100);
    layer->addChild(first);
    layer->addChild(second);

    // Nothing attached: typing reaches no box and says so.
    EXPECT_FALSE(d->isTextInputActive());
    EXPECT_FALSE(d->handleTextInput("a"));
    EXPECT_FALSE(d->handleDeleteBackward());
    EXPECT_FALSE(d->handleTextInputEnd());
    EXPECT_EQ(first->getText(), "");

    tap(Vec2(160, 100));
    ASSERT_TRUE(second->isAttached());
    EXPECT_TRUE(d->isTextInputActive());
    EXPECT_TRUE(d->handleTextInput("\xE8\x9A\x8Axy"));  // "蚊xy"
    EXPECT_TRUE(d->handleDeleteBackward());
    EXPECT_EQ(second->getText(), "\xE8\x9A\x8Ax");
    EXPECT_EQ(first->getText(), "");

    // A touch on the other box moves the keyboard there.
    tap(Vec2(160, 291));
    EXPECT_TRUE(d->handleTextInput("z"));
    EXPECT_EQ(first->getText(), "z");
    EXPECT_EQ(second->getText(), "\xE8\x9A\x8Ax");

    // Dismissing the keyboard detaches; later typing goes nowhere.
    EXPECT_TRUE(d->handleTextInputEnd());
    EXPECT_FALSE(first->isAttached());
    EXPECT_FALSE(d->handleTextInput("q"));
    EXPECT_EQ(first->getText(), "z");

    // The return key, typed as "\n", ends input too.
    tap(Vec2(160, 291));
    EXPECT_TRUE(d->handleTextInput("w\n"));
    EXPECT_EQ(first->getText(), "zw");
    EXPECT_FALSE(d->isTextInputActive());
}

// ---- scroll view ------------------------------------------------------------------------------

// The ranking list: a 312 x 259 window at (3, 62) onto a list of n rows of 33 points.
Ptr<ScrollView> rankingList(int rows, Layer** listOut = nullptr)
{
    Ptr<Layer> list = Layer::create();
    list->ignoreAnchorPointForPosition(false);
    list->setAnchorPoint(Vec2(0, 0));
    list->setContentSize(Size(320, 33.f * float(rows)));
    list->setPosition(-3, 260 - 33.f * float(rows));
    Ptr<ScrollView> v = ScrollView::create(Size(312, 259), list);
    v->setDirection(ScrollViewDirection::VERTICAL);
    v->setPosition(3, 62);
    if (listOut) *listOut = list.get();
    return v;
}

TEST_F(WidgetSceneTest, ScrollViewClampsTheOffsetToTheContent)
{
    Ptr<ScrollView> v = rankingList(100);
    layer->addChild(v);
    EXPECT_EQ(v->getContentSize(), Size(320, 3300));
    EXPECT_EQ(v->getViewSize(), Size(312, 259));
    EXPECT_EQ(v->minContainerOffset(), Vec2(-8, 259 - 3300));
    struct Case {
        float y, expected;
    } cases[] = {{-2000, -2000}, {100, 0}, {-5000, 259 - 3300}, {0, 0}, {259 - 3300, 259 - 3300}};
    for (const Case& c : cases) {
        v->setContentOffset(Vec2(50, c.y));
        EXPECT_EQ(v->getContentOffset(), Vec2(-3, c.expected)) << c.y;  // x stays: vertical only
    }
    // A list shorter than the window sits at the window's top.
    Ptr<ScrollView> s = rankingList(3);
    layer->addChild(s);
    s->setContentOffset(Vec2(0, 0));
    EXPECT_EQ(s->getContentOffset().y, 259 - 99);
    s->setContentOffset(Vec2(0, -500));
    EXPECT_EQ(s->getContentOffset().y, 259 - 99);
}

TEST_F(WidgetSceneTest, ScrollViewDragsWithATouchThatBeganInsideIt)
{
    Ptr<ScrollView> v = rankingList(100);
    layer->addChild(v, 1, 17);
    const float start = v->getContentOffset().y;  // 260 - 3300
    down(Vec2(100, 100));
    move(Vec2(100, 150));
    move(Vec2(90, 250));  // x movement ignored
    up(Vec2(90, 250));
    EXPECT_FLOAT_EQ(v->getContentOffset().y, start + 150);
    EXPECT_FLOAT_EQ(v->getContentOffset().x, -3);
    // Dragging past the top edge stops there.
    down(Vec2(100, 100));
    move(Vec2(100, 4000));
    up(Vec2(100, 4000));
    EXPECT_FLOAT_EQ(v->getContentOffset().y, 0);
    // A touch that begins outside the window (y 62..321) does not scroll.
    down(Vec2(100, 400));
    move(Vec2(100, 200));
    up(Vec2(100, 200));
    EXPECT_FLOAT_EQ(v->getContentOffset().y, 0);
    // Neither does a hidden view.
    v->setVisible(false);
    down(Vec2(100, 100));
    move(Vec2(100, 50));
    up(Vec2(100, 50));
    EXPECT_FLOAT_EQ(v->getContentOffset().y, 0);
}

TEST_F(WidgetSceneTest, ScrollViewWheelMovesByStepsOverTheView)
{
    Ptr<ScrollView> v = rankingList(100);
    layer->addChild(v);
    v->setContentOffset(Vec2(0, -1000));
    EXPECT_TRUE(v->handleWheel(Vec2(100, 100), -2.f));  // toward the bottom of the list
    EXPECT_FLOAT_EQ(v->getContentOffset().y, -1000 + 66);
    EXPECT_TRUE(v->handleWheel(Vec2(100, 100), 1.f));
    EXPECT_FLOAT_EQ(v->getContentOffset().y, -1000 + 33);
    EXPECT_FALSE(v->handleWheel(Vec2(100, 400), 1.f));  // pointer outside
    EXPECT_FLOAT_EQ(v->getContentOffset().y, -1000 + 33);
}

TEST_F(WidgetSceneTest, TheDirectorScrollsTheFrontViewUnderTheWheel)
{
    Director* d = Director::getInstance();
    Ptr<ScrollView> back = rankingList(100);
    Ptr<ScrollView> front = rankingList(100);
    Ptr<ScrollView> beside = rankingList(100);
    beside->setPosition(3, 330);  // y 330..589: only its lower part is on the screen
    layer->addChild(back, 1);
    layer->addChild(front, 2);
    layer->addChild(beside, 3);
    for (ScrollView* v : {back.get(), front.get(), beside.get()}) v->setContentOffset(Vec2(0, -1000));
    const auto offsets = [&] {
        return std::vector<float>{back->getContentOffset().y, front->getContentOffset().y, beside->getContentOffset().y};
    };

    struct Case {
        const char* what;
        Vec2 design;
        float steps;
        bool scrolled;
        std::vector<float> after;
    } cases[] = {
        {"over both stacked views: the front one", Vec2(100, 100), -1.f, true, {-1000, -967, -1000}},
        {"over the third view", Vec2(100, 400), 2.f, true, {-1000, -967, -1066}},
        {"over no view", Vec2(100, 40), 1.f, false, {-1000, -967, -1066}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.scrolled, d->handleWheel(d->convertToWindow(c.design), c.steps)) << c.what;
        EXPECT_EQ(c.after, offsets()) << c.what;
    }

    // A hidden front view lets the one behind it scroll.
    front->setVisible(false);
    EXPECT_TRUE(d->handleWheel(d->convertToWindow(Vec2(100, 100)), -1.f));
    EXPECT_EQ((std::vector<float>{-967, -967, -1066}), offsets());
    // So does a hidden parent.
    layer->setVisible(false);
    EXPECT_FALSE(d->handleWheel(d->convertToWindow(Vec2(100, 100)), -1.f));
    layer->setVisible(true);

    // During a transition nothing scrolls.
    Ptr<Scene> next = Scene::create();
    Ptr<TransitionFade> fade = TransitionFade::create(0.5f, next);
    d->replaceScene(fade);
    d->mainLoop(1.f / 60);
    ASSERT_TRUE(d->isInTransition());
    EXPECT_FALSE(d->handleWheel(d->convertToWindow(Vec2(100, 100)), -1.f));
    EXPECT_EQ((std::vector<float>{-967, -967, -1066}), offsets());
}

TEST_F(WidgetSceneTest, ScrollViewClipsItsChildrenToTheWindow)
{
    Ptr<ScrollView> v = rankingList(10);
    layer->addChild(v);
    struct R : NullRenderer {
        std::vector<Rect> clips;
        int pops = 0;
        void pushClipRect(const Rect& r) override { clips.push_back(r); }
        void popClipRect() override { ++pops; }
    } r;
    scene->visit(r, AffineTransform::identity(), 255);
    ASSERT_EQ(r.clips.size(), 1u);
    EXPECT_EQ(r.clips[0], Rect(3, 62, 312, 259));
    EXPECT_EQ(r.pops, 1);
}

} // namespace
