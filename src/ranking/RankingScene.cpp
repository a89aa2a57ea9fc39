// RankingScene: the ranking screen (own records, world neighbourhood, world top) and its two list layers.
#include "ranking/RankingScene.h"

#include <cstdio>
#include <ctime>
#include <string>

#include "engine/audio/SimpleAudioEngine.h"
#include "engine/core/Director.h"
#include "engine/resource/SpriteFrameCache.h"
#include "engine/resource/TextureCache.h"
#include "engine/scene/LabelTTF.h"
#include "engine/scene/ScrollView.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/Transition.h"
#include "platform/ApplicationConfig.h"
#include "platform/SceneTable.h"
#include "ranking/DB_MyRanking.h"
#include "ranking/DB_Ranking.h"
#include "storage/DB_Player.h"
#include "storage/ScoreBook.h"

namespace {

// The destructor drops the ranking sheet only. The common sheet is shared with other screens and
// stays loaded.
const char* const kRankingPlist = "Image/ranking/ranking1@2x.plist";
const char* const kRankingTexture = "Image/ranking/ranking1@2x.png";
const char* const kCommonPlist = "Image/common/common1@2x.plist";
const char* const kCommonTexture = "Image/common/common1@2x.png";
const char* const kSndDecide = "Sound/decide.wav";
const char* const kFont = "Arial-BoldMT";

// The three tab arrays run in parallel. Their index is also the offset from the first on and off
// button tags and the view number given to UpdateRanking(), so reordering them means changing the
// view values too.
const char* const kOnButtons[3] = {"btn_merank_on.png", "btn_world_on.png", "btn_top_on.png"};
const char* const kOffButtons[3] = {"btn_merank_off.png", "btn_world_off.png", "btn_top_off.png"};
const engine::Vec2 kTabPositions[3] = {engine::Vec2(56.f, 350.f), engine::Vec2(160.f, 350.f),
                                       engine::Vec2(264.f, 350.f)};

// The list's window onto its rows.
const engine::Size kListViewSize(312.f, 259.f);
// The window reaches from y 62 up to 321, which keeps it above the back button at 30 and below the
// centres of the tabs at 350.
const engine::Vec2 kListPosition(3.f, 62.f);

std::string formatLong(long value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%ld", value);
    return text;
}

// Returns null when the sheets lack the frame. Callers test the result before adding it, so a
// missing picture leaves a gap rather than stopping the screen.
engine::Ptr<engine::Sprite> frameSprite(const char* frame, const engine::Vec2& pos, float scale)
{
    engine::Ptr<engine::Sprite> sprite = engine::Sprite::createWithSpriteFrameName(frame);
    if (!sprite) return sprite;
    sprite->setPosition(pos);
    sprite->setScale(scale);
    return sprite;
}

engine::Ptr<engine::LabelTTF> blackLabel(const std::string& text, float size, const engine::Vec2& pos, float scale)
{
    engine::Ptr<engine::LabelTTF> label = engine::LabelTTF::create(text, kFont, size);
    label->setColor(engine::Color3B(0, 0, 0));
    label->setPosition(pos);
    label->setScale(scale);
    return label;
}

// A node's own flag is not enough for the lists: UpdateRanking() hides the scroll view around a
// list, while the list itself stays flagged visible. So the whole chain of parents has to be
// visible.
bool shownInTree(const engine::Node* node)
{
    for (; node != nullptr; node = node->getParent())
        if (!node->isVisible()) return false;
    return true;
}

// Fills a list layer with the rows of `table`: all stripes first, then per row its highlight
// (own row only), plate, rank, name and score.
template <class TableT>
void buildRows(engine::Layer* layer, const TableT& table, RankingData::RankingKind kind, float dpi)
{
    // The count also fixes the layout. With base put in, the height of row j works out as 33 * (n
    // - j) - 17. For 10 rows, row 0 sits at 313 and row 9 at 16; the last row is at 16 for any n,
    // and more rows only push the first one higher.
    const int n = table.GetRankingNr(kind);
    const int base = 480 - 33 * n - 33;
    int myIndex = -1;
    // -1 equals no row number, so without an own row nothing is highlighted.
    if (!table.GetMyIndex(myIndex, kind)) myIndex = -1;

    // One stripe for every second row, 66 apart, starting at row 0. The count is rounded up so
    // that an odd last row gets its stripe too: 5 rows give 3 stripes, behind rows 0, 2 and 4.
    for (int i = 0; i < (n + 1) / 2; ++i) {
        engine::Ptr<engine::Sprite> stripe =
            frameSprite("bg_world_white.png", engine::Vec2(160.f, 480.f - (66.f * i + base + 50)), dpi);
        if (stripe) layer->addChild(stripe, i, i);
    }
    for (int j = 0; j < n; ++j) {
        typename TableT::_tDB_Ranking row;
        // A row the table will not give is left blank. The others keep their places, because the
        // height comes from j and not from the number of rows drawn.
        if (!table.GetRanking(j, row, kind)) continue;
        const float y = 480.f - (33.f * j + base + 50);
        if (j == myIndex) {
            engine::Ptr<engine::Sprite> me = frameSprite("bg_world_me.png", engine::Vec2(160.f, y), dpi);
            if (me) layer->addChild(me, WorldRankLayer::kTagMyRow, WorldRankLayer::kTagMyRow);
        }
        engine::Ptr<engine::Sprite> plate = frameSprite("bg_worldrank.png", engine::Vec2(56.f, y), dpi);
        if (plate) layer->addChild(plate, WorldRankLayer::kTagPlateFirst + j, WorldRankLayer::kTagPlateFirst + j);

        engine::Ptr<engine::LabelTTF> rank =
            engine::LabelTTF::create(formatLong(row.rank), kFont, WorldRankLayer::RowFontSize(row.rank));
        rank->setColor(engine::Color3B(255, 255, 255));
        rank->setPosition(engine::Vec2(52.f, y));
        rank->setScale(dpi);
        layer->addChild(rank, WorldRankLayer::kTagLabelFirst + j, WorldRankLayer::kTagLabelFirst + j);

        engine::Ptr<engine::LabelTTF> name = blackLabel(row.name, 16.f, engine::Vec2(105.f, y), dpi);
        // Anchored at the middle of its left edge, so names of any length start at x 105. The
        // label shares its tag with the rank label of the same row, so a lookup by tag cannot tell
        // the two apart.
        name->setAnchorPoint(engine::Vec2(0.f, 0.5f));
        layer->addChild(name, WorldRankLayer::kTagLabelFirst + j, WorldRankLayer::kTagLabelFirst + j);

        engine::Ptr<engine::LabelTTF> score = blackLabel(formatLong(row.score), 23.f, engine::Vec2(295.f, y), dpi);
        // Anchored at the right edge, so the scores line up on their last digit at x 295.
        score->setAnchorPoint(engine::Vec2(1.f, 0.5f));
        layer->addChild(score, WorldRankLayer::kTagScoreFirst + j, WorldRankLayer::kTagScoreFirst + j);
    }
}

// A vertical scroll view onto `list`, whose content is its rows: the first row at the window's top.
engine::Ptr<engine::ScrollView> wrapList(const engine::Ptr<engine::Layer>& list, int rows)
{
    // `rows` must be the count buildRows() used for this list, or the content height will not
    // match the rows drawn.
    const float height = WorldRankLayer::kRowHeight * rows;
    list->setContentSize(engine::Size(320.f, height));
    engine::Ptr<engine::ScrollView> view = engine::ScrollView::create(kListViewSize, list);
    view->setDirection(engine::ScrollViewDirection::VERTICAL);
    view->setPosition(kListPosition);
    view->setScale(1.f);
    list->setAnchorPoint(engine::Vec2(0.f, 0.f));
    // Puts the top of the content at 260, level with the top of the 259 high window. A content
    // height of 330 gives y -70, with the rest reachable by scrolling; a height of 99 gives y 161,
    // so a short list hangs from the top as well. The -3 cancels the window's own x of 3, so row
    // positions read as screen positions. All this relies on the anchor at the lower left corner.
    list->setPosition(engine::Vec2(-3.f, 260.f - height));
    return view;
}

} // namespace

// ---------------------------------------------------------------- WorldRankLayer

engine::Ptr<WorldRankLayer> WorldRankLayer::create()
{
    engine::Ptr<WorldRankLayer> layer(new WorldRankLayer());
    if (!layer->init()) return nullptr;
    return layer;
}

// Prepares an empty list. Load() has to follow, since it draws the rows with the scale read here,
// and touches are ignored until it has run.
bool WorldRankLayer::init()
{
    if (!engine::Layer::init()) return false;
    ApplicationConfig* config = ApplicationConfig::getInstance();
    m_dpiScale = config->GetDpiScale();
    m_dpiScaleX = config->GetDpiScaleX();
    m_dpiScaleY = config->GetDpiScaleY();
    schedule(&WorldRankLayer::updateGame, 0.016f);
    setTouchEnabled(true);
    m_leaving = false;
    m_elapsed = 0.f;
    m_built = false;
    return true;
}

// Downloads the kind's top list if it is stale, then draws it. The rows are built straight after
// LoadRanking() returns, so the table must be filled by then. RankingScene::init() calls this once
// per kind, so opening the screen can mean one download for each.
void WorldRankLayer::Load(RankingData::RankingKind kind)
{
    const long now = static_cast<long>(std::time(nullptr));
    RankingData::_tRankingSave save;
    RankingData::getInstance()->LoadData(kind, save);
    DB_Ranking* table = DB_Ranking::getInstance();
    // Any one reason is enough: the last good download is more than kReloadSeconds old, the table
    // does not hold the kind, or it was marked for a reload. The saved time outlives the table,
    // which is never saved, so a recent time alone does not prove there are rows to show.
    if (now - save.lastLoadTime > kReloadSeconds || !table->IsLoadRanking(kind) || table->GetNeedLoadRanking(kind)) {
        // A failed download keeps the old time, so that the next opening tries again.
        if (table->LoadRanking(kind, RankingData::IsReverse(kind))) {
            save.lastLoadTime = now;
            RankingData::getInstance()->SaveData(kind, save);
        }
    }
    // Set whether or not the download worked; the list then shows whatever rows the table has,
    // possibly none.
    m_built = true;
    buildRows(this, *table, kind, m_dpiScale);
}

void WorldRankLayer::updateGame(float dt)
{
    // Time counts only while the list can really be seen, so the half-second touch guard does not
    // run out behind another tab. It is not reset when the list is hidden again.
    if (shownInTree(this)) m_elapsed += dt;
}

// Only marks the list as leaving. The actual change of scene is made by
// RankingScene::replaceScene().
void WorldRankLayer::replaceScene() { m_leaving = true; }

void WorldRankLayer::ccTouchesBegan(const engine::TouchSet& touches, engine::Event* event)
{
    (void)event;
    // Scrolling is the scroll view's; the list only reads where it was touched.
    if (m_elapsed < 0.5f || !shownInTree(this) || !m_built) return;
    for (engine::Touch* touch : touches) (void)touch->getLocation();
}

// Longer ranks get smaller type so that they fit the plate: 99 gets 26, 100 gets 24 and 12345 gets
// 20. Both lists use these steps, because buildRows() calls this function for either table.
float WorldRankLayer::RowFontSize(long rank)
{
    if (rank <= 99) return 26.f;
    if (rank <= 999) return 24.f;
    if (rank <= 9999) return 23.f;
    if (rank <= 99999) return 20.f;
    if (rank <= 999999) return 17.f;
    if (rank <= 9999999) return 15.f;
    return 13.f;
}

// ---------------------------------------------------------------- WorldMyRankLayer

engine::Ptr<WorldMyRankLayer> WorldMyRankLayer::create()
{
    engine::Ptr<WorldMyRankLayer> layer(new WorldMyRankLayer());
    if (!layer->init()) return nullptr;
    return layer;
}

bool WorldMyRankLayer::init()
{
    if (!engine::Layer::init()) return false;
    ApplicationConfig* config = ApplicationConfig::getInstance();
    m_dpiScale = config->GetDpiScale();
    m_dpiScaleX = config->GetDpiScaleX();
    m_dpiScaleY = config->GetDpiScaleY();
    schedule(&WorldMyRankLayer::updateGame, 0.016f);
    setTouchEnabled(true);
    m_leaving = false;
    m_elapsed = 0.f;
    m_built = false;
    return true;
}

// Unlike WorldRankLayer::Load(), this downloads nothing. It draws what DB_MyRanking holds at this
// moment, so that table has to be filled before the screen is created; rows arriving later do not
// appear.
void WorldMyRankLayer::Load(RankingData::RankingKind kind)
{
    m_built = true;
    buildRows(this, *DB_MyRanking::getInstance(), kind, m_dpiScale);
}

void WorldMyRankLayer::updateGame(float dt)
{
    // Counts visible time only, as in WorldRankLayer, because the scroll view around this list is
    // hidden along with its tab.
    if (shownInTree(this)) m_elapsed += dt;
}

void WorldMyRankLayer::replaceScene() { m_leaving = true; }

void WorldMyRankLayer::ccTouchesBegan(const engine::TouchSet& touches, engine::Event* event)
{
    (void)event;
    if (m_elapsed < 0.5f || !shownInTree(this) || !m_built) return;
    for (engine::Touch* touch : touches) (void)touch->getLocation();
}

// ---------------------------------------------------------------- RankingScene

engine::Ptr<engine::Scene> RankingScene::scene()
{
    // A layer that fails to initialise leaves an empty scene here, not a null one.
    engine::Ptr<engine::Scene> s = engine::Scene::create();
    engine::Ptr<RankingScene> layer = create();
    if (s && layer) s->addChild(layer);
    return s;
}

engine::Ptr<RankingScene> RankingScene::create()
{
    engine::Ptr<RankingScene> layer(new RankingScene());
    if (!layer->init()) return nullptr;
    return layer;
}

RankingScene::~RankingScene()
{
    // Takes down the sprites and lists before their frames and texture are removed from the
    // caches.
    removeAllChildrenWithCleanup(true);
    engine::SpriteFrameCache::getInstance()->removeSpriteFramesFromFile(kRankingPlist);
    engine::TextureCache::getInstance()->removeTextureForKey(kRankingTexture);
}

// Sizes for the player's own rank in the header. The first two steps are equal, so the type only
// starts to shrink at four digits: 999 still gets 30, while 1000 gets 27.
float RankingScene::HeaderRankFontSize(long rank)
{
    if (rank <= 99) return 30.f;
    if (rank <= 999) return 30.f;
    if (rank <= 9999) return 27.f;
    if (rank <= 99999) return 23.f;
    if (rank <= 999999) return 20.f;
    if (rank <= 9999999) return 17.f;
    return 15.f;
}

bool RankingScene::init()
{
    if (!engine::Layer::init()) return false;
    ApplicationConfig* config = ApplicationConfig::getInstance();
    m_dpiScale = config->GetDpiScale();
    m_dpiScaleX = config->GetDpiScaleX();
    m_dpiScaleY = config->GetDpiScaleY();
    schedule(&RankingScene::updateGame, 0.016f);
    setTouchEnabled(true);

    engine::SpriteFrameCache* frames = engine::SpriteFrameCache::getInstance();
    frames->addSpriteFramesWithFile(kRankingPlist, kRankingTexture);
    frames->addSpriteFramesWithFile(kCommonPlist, kCommonTexture);

    m_leaving = false;
    m_elapsed = 0.f;
    // No view is chosen yet. This keeps the UpdateRanking() call at the end of init() from
    // returning early as if nothing had changed.
    m_view = kViewNone;
    m_kind = 1;

    // Both lists of every kind are built now and kept hidden, so changing tabs later only switches
    // visibility and never waits for a download.
    for (RankingData::RankingKind k = 0; k < RankingData::kKindCount; ++k) {
        engine::Ptr<WorldRankLayer> top = WorldRankLayer::create();
        top->Load(k);
        // The row count is read after Load(), because the download in there may have changed it.
        engine::Ptr<engine::ScrollView> topView = wrapList(top, DB_Ranking::getInstance()->GetRankingNr(k));
        topView->setVisible(false);
        addChild(topView, kTagTopList + k, kTagTopList + k);

        engine::Ptr<WorldMyRankLayer> mine = WorldMyRankLayer::create();
        mine->Load(k);
        engine::Ptr<engine::ScrollView> mineView = wrapList(mine, DB_MyRanking::getInstance()->GetRankingNr(k));
        mineView->setVisible(false);
        addChild(mineView, kTagMyRankList + k, kTagMyRankList + k);
    }

    DB_MyRanking* mine = DB_MyRanking::getInstance();
    for (RankingData::RankingKind k = 0; k < RankingData::kKindCount; ++k) {
        scorebook::Score book;
        scorebook::Load(k, book);

        engine::Ptr<engine::Sprite> own = frameSprite("bg_ranking.png", engine::Vec2(160.f, 240.f), m_dpiScale);
        if (own) {
            // Entries fill two columns of five, from the top down. For p = 7, x is 249 and y is
            // 480 - (182 + 52 * 2) = 194; its badge is merank08.png, placed 69 to the left at x
            // 180.
            for (int p = 0; p < kOwnEntries; ++p) {
                const float x = p > 4 ? 249.f : 103.f;
                const float y = 480.f - (182.f + 52.f * (p % 5));
                char text[16];
                std::snprintf(text, sizeof text, "%d", book.game[p].score);
                own->addChild(blackLabel(text, 30.f, engine::Vec2(x, y), m_dpiScale), p + 2, p + 2);
                char badge[32];
                std::snprintf(badge, sizeof badge, "merank%02d.png", p + 1);
                engine::Ptr<engine::Sprite> rank = frameSprite(badge, engine::Vec2(x - 69.f, y), m_dpiScale);
                if (rank) own->addChild(rank, p + 4, p + 4);
            }
            addChild(own, kTagOwnPanel + k, kTagOwnPanel + k);
        }

        long score = 0;
        // Without an own row no label is made at all. UpdateRanking() copes with that, since it
        // skips tags that have no node.
        if (mine->GetMyScore(score, k))
            addChild(blackLabel(formatLong(score), 19.f, engine::Vec2(265.f, 395.f), m_dpiScale), kTagWorldScore + k,
                     kTagWorldScore + k);

        engine::Ptr<engine::Sprite> world = frameSprite("bg_ranking.png", engine::Vec2(160.f, 240.f), m_dpiScale);
        if (world) {
            // One such panel per kind serves as the backdrop for both the top list and the
            // neighbourhood list.
            world->setVisible(false);
            addChild(world, kTagWorldPanel + k, kTagWorldPanel + k);
        }

        long rank = 0;
        if (mine->GetMyRank(rank, k))
            addChild(blackLabel(formatLong(rank), HeaderRankFontSize(rank), engine::Vec2(54.f, 395.f), m_dpiScale),
                     kTagWorldRank + k, kTagWorldRank + k);
    }

    std::string playerName;
    DB_Player::getInstance()->GetPlayerName(playerName);
    addChild(blackLabel(playerName, 14.f, engine::Vec2(156.f, 395.f), m_dpiScale), kTagNameLabel, kTagNameLabel);

    if (engine::Ptr<engine::Sprite> back = frameSprite("btn_back.png", engine::Vec2(160.f, 30.f), m_dpiScale))
        addChild(back, kTagBackButton, kTagBackButton);
    if (engine::Ptr<engine::Sprite> sign = frameSprite("bg_internet.png", engine::Vec2(160.f, 200.f), m_dpiScale)) {
        sign->setVisible(false);
        addChild(sign, kTagNoConnection, kTagNoConnection);
    }
    for (int i = 0; i < 3; ++i) {
        if (engine::Ptr<engine::Sprite> on = frameSprite(kOnButtons[i], kTabPositions[i], m_dpiScale)) {
            // The on and off pictures of a tab lie on the same spot and exactly one of them shows.
            // This first choice lasts only until the UpdateRanking() call below.
            on->setVisible(i == 0);
            addChild(on, kTagOnButtonFirst + i, kTagOnButtonFirst + i);
        }
        if (engine::Ptr<engine::Sprite> off = frameSprite(kOffButtons[i], kTabPositions[i], m_dpiScale)) {
            off->setVisible(i != 0);
            addChild(off, kTagOffButtonFirst + i, kTagOffButtonFirst + i);
        }
    }

    // Has to come last: it sets visibility by tag, so nodes added after it would miss the switch.
    // It also hides the own-record panels, which were added visible.
    UpdateRanking(kViewWorld, 0);
    return true;
}

// Switches tab by hiding everything that depends on view or kind and then showing what the new
// pair needs. Nothing is reloaded or rebuilt.
void RankingScene::UpdateRanking(RankingSceneKind view, RankingData::RankingKind kind)
{
    // Asking for the pair already on show does nothing, so this cannot be used to refresh the
    // screen after the tables change.
    if (view == m_view && kind == m_kind) return;
    m_view = view;
    m_kind = kind;

    auto setShown = [this](int tag, bool shown) {
        // Some nodes may never have been made, such as a score label without an own row, so a
        // missing tag is passed over.
        if (engine::Node* node = getChildByTag(tag)) node->setVisible(shown);
    };
    for (int i = 0; i < 3; ++i) {
        setShown(kTagOnButtonFirst + i, i == view);
        setShown(kTagOffButtonFirst + i, i != view);
    }
    setShown(kTagNoConnection, false);
    for (RankingData::RankingKind j = 0; j < RankingData::kKindCount; ++j) {
        setShown(kTagWorldScore + j, false);
        setShown(kTagWorldRank + j, false);
        setShown(kTagOwnPanel + j, false);
        setShown(kTagWorldPanel + j, false);
        setShown(kTagTopList + j, false);
        setShown(kTagMyRankList + j, false);
    }
    // The player's score and rank stand in the header in all three views, unlike the panels and
    // lists below.
    setShown(kTagWorldScore + kind, true);
    setShown(kTagWorldRank + kind, true);

    switch (view) {
    case kViewOwn:
        // Own records come from the score book and not from a download, so this view never shows
        // the no-connection sign.
        setShown(kTagOwnPanel + kind, true);
        break;
    case kViewTop:
        // An empty table is the only thing tested, so the sign appears for a list without rows
        // whatever the reason.
        if (DB_Ranking::getInstance()->GetRankingNr(kind) < 1) setShown(kTagNoConnection, true);
        setShown(kTagWorldPanel + kind, true);
        setShown(kTagTopList + kind, true);
        break;
    case kViewWorld:
        if (DB_MyRanking::getInstance()->GetRankingNr(kind) < 1) setShown(kTagNoConnection, true);
        setShown(kTagWorldPanel + kind, true);
        setShown(kTagMyRankList + kind, true);
        break;
    default:
        break;
    }
}

void RankingScene::updateGame(float dt) { m_elapsed += dt; }

void RankingScene::replaceScene()
{
    // Keeps a second call from starting another transition while the fade is still running.
    if (m_leaving) return;
    m_leaving = true;
    engine::Director::getInstance()->replaceScene(engine::TransitionFade::create(0.5f, SceneTable::getInstance()->Create(SceneId::Title)));
}

void RankingScene::ccTouchesBegan(const engine::TouchSet& touches, engine::Event* event)
{
    (void)event;
    // The scene still gets touches during the half-second fade; this drops them, so no tab changes
    // and no sound plays on the way out.
    if (m_leaving) return;
    auto contains = [this](int tag, const engine::Vec2& p) {
        engine::Node* node = getChildByTag(tag);
        return node != nullptr && node->boundingBox().containsPoint(p);
    };
    for (engine::Touch* touch : touches) {
        const engine::Vec2 p = touch->getLocation();
        if (contains(kTagBackButton, p)) {
            engine::SimpleAudioEngine::getInstance()->playEffect(kSndDecide);
            replaceScene();
            // The back button comes before the tabs, and any remaining touches of the set are
            // dropped once the scene is leaving.
            return;
        }
        for (int i = 0; i < 3; ++i) {
            // The on picture is the touch area even while it is hidden: contains() looks only at
            // the node and its box, not at visibility. That is how a tap on an inactive tab gets
            // through, so a visibility test in contains() would stop the tabs from switching.
            if (contains(kTagOnButtonFirst + i, p)) {
                engine::SimpleAudioEngine::getInstance()->playEffect(kSndDecide);
                // Only the view changes; the kind stays as it was. Tapping the active tab still
                // plays the sound, but UpdateRanking() then returns at once.
                UpdateRanking(i, m_kind);
                break;
            }
        }
    }
}
