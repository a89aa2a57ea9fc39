// PlayLayer, the end of the round: scoring, the result screen, its callbacks and the retry.
#include "play/PlayLayer.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/scene/LabelBMFont.h"
#include "engine/scene/ParticleSystem.h"
#include "platform/CommonGlobal.h"
#include "platform/InterstitialDispatcher.h"
#include "platform/Settings.h"
#include "play/PlayLayerShared.h"
#include "ranking/TesmoNetHelper.h"
#include "storage/BestRoundLog.h"

// Centres of the eight result places in rows of three, two and three. Here y counts downwards from
// the top; ResultPlace turns it into the upward y of the layer.
const Vec2 PlayLayer::HumanResultPoint[kMosquitoCount] = {
    {52, 40}, {162, 40}, {272, 40}, {102, 185}, {222, 185}, {52, 330}, {162, 330}, {272, 330},
};

// How far each place shifts when the total appears, again with y downwards, so negative values
// move up. The middle pair spreads apart and frees the centre for the total, and the bottom row
// makes room for the arm.
const Vec2 PlayLayer::HumanResultMoveVec[kMosquitoCount] = {
    {-5, 0}, {0, 0}, {5, 0}, {-55, -43}, {55, -43}, {-5, -73}, {0, -73}, {5, -73},
};

// Gives the press callbacks a pointer to an index that outlives revealMosquito; the address of its
// parameter would dangle by the time the action fires. Entry i must equal i.
const int PlayLayer::TableForCB[kMosquitoCount] = {0, 1, 2, 3, 4, 5, 6, 7};

Vec2 PlayLayer::ResultPlace(int i, float k)
{
    const Vec2& p = HumanResultPoint[i];
    // A positive k lowers the result. Place 0 with k = 0 is at 480 - 90 = 390, and with k = 25 at
    // 365.
    return Vec2(p.x, 480.f - (p.y + k + 50.f));
}

// ---------------------------------------------------------------------------------------------
// end of round and scoring

void PlayLayer::endOfRound()
{
    m_stateTimer = 0.f;
    // setScore comes first because it fills m_totalScore and the best-score table, which saveData
    // then stores together with the raised play count.
    m_resultRank = setScore();
    m_score.playCount += 1;
    saveData();
    m_roundState = RoundState::ResultWait;
}

namespace {
// An entry of the best-score table as qsort moves it: the score and where the entry came from.
struct ScoreSlot {
    // The sort key, copied out of the table so that qsort touches plain integers only.
    int score;
    int index;
};

// Highest score first; ties keep no particular order.
int comp(const void* a, const void* b)
{
    const int sa = static_cast<const ScoreSlot*>(a)->score;
    const int sb = static_cast<const ScoreSlot*>(b)->score;
    // Comparing instead of subtracting avoids overflow for scores that lie far apart.
    if (sa > sb) return -1;
    if (sa < sb) return 1;
    return 0;
}
} // namespace

int PlayLayer::roundTotal() const
{
    int total = 0;
    for (const _tMosquitoResult& r : m_results) total += r.points;
    return total;
}

int PlayLayer::setScore()
{
    m_totalScore = roundTotal();

    // The new score overwrites the last entry, which a table sorted highest first leaves to its
    // lowest score. The sort below then moves it to its proper place.
    _tBasePlayLayerScoreGame& last = m_score.game[kScoreEntries - 1];
    last.score = m_totalScore;
    // The signature covers exactly the score stored above, so the two must change together.
    // Without a uuid the entry gets an empty check.
    last.check = m_score.uuid.empty() ? std::string()
                                      : TesmoNetHelper::MakeSignature(m_totalScore, m_score.uuid, m_score.password);

    // WARNING: qsort moves its elements bytewise, which std::string does not survive; the
    // table is sorted as plain (score, index) slots and then rebuilt in that order.
    ScoreSlot slots[kScoreEntries];
    for (int i = 0; i < kScoreEntries; ++i) slots[i] = ScoreSlot{m_score.game[i].score, i};
    std::qsort(slots, kScoreEntries, sizeof(ScoreSlot), comp);
    _tBasePlayLayerScoreGame sorted[kScoreEntries];
    // Entries go through a second array, since moving them within the table would overwrite some
    // that are still needed. The slot indices are a permutation, so each entry is moved from
    // exactly once.
    for (int i = 0; i < kScoreEntries; ++i) sorted[i] = std::move(m_score.game[slots[i].index]);
    for (int i = 0; i < kScoreEntries; ++i) m_score.game[i] = std::move(sorted[i]);

    // 10 means not among the first ten. The search stops at the first equal score, so ties take
    // the better place: with 5000, 4000, 4000 and a total of 4000 the rank is 1. Equalling the
    // best score counts as rank 0 and is treated as a new best below.
    int rank = 10;
    for (int i = 0; i < 10; ++i) {
        if (m_score.game[i].score == m_totalScore) {
            rank = i;
            break;
        }
    }

    // The log is kept only for a best round, only if the setting allows it and only once the log
    // is complete.
    if (rank == 0 && Settings::getInstance()->sendRoundLog && m_roundLogDone) {
        // NOTE: a log that every server refuses unread is not kept.
        const std::vector<std::uint8_t> bytes = roundlog::Encode(m_roundLog);
        if (bytes.size() <= roundlog::kMaxBytes) bestroundlog::Save(getRankingKind(), bytes);
    }
    if (rank == 0) {
        RankingData::_tRankingSave record;
        // The record is loaded first so that its other fields survive; only the unsent flag
        // changes. This does not depend on the round log setting.
        RankingData::getInstance()->LoadData(getRankingKind(), record);
        record.unsent = 1;
        RankingData::getInstance()->SaveData(getRankingKind(), record);
    }
    return rank;
}

// ---------------------------------------------------------------------------------------------
// result screen

void PlayLayer::buildResultScreen()
{
    // Sets up everything for the end display at once, mostly hidden, so that revealMosquito and
    // showTotal only have to start actions on nodes found by tag.
    const float s = m_dpiScale;
    for (int tag : {kTagScoreTitle0, kTagScoreTitle1}) {
        addSprite(tag == kTagScoreTitle0 ? "bg_score_title_0.png" : "bg_score_title_1.png", tag, Vec2(160, 330), s,
                  s, false);
        // Hidden and fully transparent: showTotal first makes the node visible and then fades it
        // in. Without the zero opacity it would pop up at full strength.
        getChildByTag(tag)->setOpacity(0);
    }
    addSprite("btn_title.png", kTagTitleButton, Vec2(134, 230), s, s, false);
    getChildByTag(kTagTitleButton)->setOpacity(0);
    addSprite("btn_retry.png", kTagRetryButton, Vec2(186, 230), s, s, false);
    getChildByTag(kTagRetryButton)->setOpacity(0);
    Ptr<Node> total = engine::LabelBMFont::create("0", "Image/font/score.fnt");
    // If the font cannot be loaded, an empty node takes the label's place, so the tag still
    // resolves. showTotal checks the type before it sets a text.
    if (!total) total = Node::create();
    total->setPosition(160, 287);
    total->setScale(s);
    total->setColor(engine::Color3B(0, 0, 0));
    total->setOpacity(0);
    total->setVisible(false);
    addChild(total, kTagTotalLabel, kTagTotalLabel);

    if (Node* arm = getChildByTag(kTagArm))
        arm->runAction(Sequence::create(MoveTo::create(0.2f, Vec2(160, -290)), Hide::create()));
    for (int i = 0; i < kMosquitoCount; ++i) {
        if (Node* swelling = getChildByTag(kTagSwellingFirst + i))
            swelling->runAction(
                Sequence::create(MoveTo::create(0.2f, Vec2(swelling->getPositionX(), -290)), Hide::create()));
    }
    if (Node* button = getChildByTag(kTagHitButton))
        button->runAction(Sequence::create(MoveTo::create(0.2f, Vec2(160, -392)), Hide::create()));

    for (int i = 0; i < kMosquitoCount; ++i) {
        const Vec2& p = HumanResultPoint[i];
        // Exactly 480 units, one screen height, above the final place: for y = 40 this is 870
        // against 390. The hand waits there until revealMosquito brings it down.
        const Vec2 above(p.x, 480.f - (p.y - 480.f + 50.f));

        addSprite(m_results[i].sucked ? "bg_result_hit_fist.png" : "bg_result_hit_hand.png", kTagResultHand + i,
                  above, 1.7f * s, 1.7f * s, true);

        addSprite("game_mosquito_walk_0.png", kTagResultMosquito + i, above, 1.3f * s, 1.3f * s, true);
        Ptr<engine::Action> flyIn = MoveTo::create(0.2f, ResultPlace(i, -12.f));
        flyIn->setTag(kActionTagResultFlyIn);
        // The mosquitoes fly in at once, while hands, plates and points wait for their turn. They
        // stop 12 units above the place where the hand will land.
        getChildByTag(kTagResultMosquito + i)->runAction(flyIn);

        addSprite("game_mosquito_die_0.png", kTagResultGhost + i, ResultPlace(i, 10.f), 1.3f * s, 1.3f * s, false);
        getChildByTag(kTagResultGhost + i)->setOpacity(0);

        addSprite("bg_result_score.png", kTagResultPlate + i, Vec2(p.x - 2.f, ResultPlace(i, 25.f).y), 1.25f * s,
                  1.25f * s, false);

        // Sixteen characters hold any 32 bit int, which needs at most eleven and the terminator.
        char text[16];
        std::snprintf(text, sizeof text, "%d", m_results[i].points);
        Ptr<Node> label = engine::LabelBMFont::create(text, "Image/font/score.fnt");
        if (!label) label = Node::create();
        label->setPosition(p.x - 2.f, ResultPlace(i, 26.f).y);
        label->setScale(s * 0.216f * 1.3f);
        label->setColor(engine::Color3B(0, 0, 0));
        label->setVisible(false);
        addChild(label, kTagResultPoints + i, kTagResultPoints + i);
    }
}

void PlayLayer::revealMosquito(int i)
{
    // Plays back one result. Call it after buildResultScreen and once the fly-in is over, since
    // the dodge below returns to the position the mosquito has at this moment.
    Node* hand = getChildByTag(kTagResultHand + i);
    Node* m = getChildByTag(kTagResultMosquito + i);
    if (!hand || !m) return;
    const _tMosquitoResult& r = m_results[i];
    const Vec2 place = ResultPlace(i, 0.f);
    // The callback recognises its mosquito by the tag of the node running the action, so it
    // belongs in the hand's sequence and not in the mosquito's.
    auto scoreDisplay = [this](Node* n) { scoreDisplayCB(n); };
    hand->setVisible(true);

    if (r.noticed) {
        hand->runAction(Sequence::create(MoveTo::create(0.2f, place), CallFunc::create([this] { soundPuchiCB(); }),
                                         CallFuncN::create(scoreDisplay), FadeOut::create(0.3f)));
        const Vec2 at = m->getPosition();
        // The mosquito slips 50 units aside in the same 0.2 seconds the hand needs to land, waits,
        // and comes back once the hand has begun to fade.
        m->runAction(Sequence::create(MoveTo::create(0.2f, Vec2(at.x + 50.f, at.y)), DelayTime::create(0.2f),
                                      MoveTo::create(0.2f, at),
                                      CallFuncN::create([this](Node* n) { ResultNohitCB(n); })));
    } else if (r.sucked) {
        const Vec2& p = HumanResultPoint[i];
        // The fist does not stop at the mosquito but crosses the screen to 480 units below the
        // place, for y = 40 from 870 to -90. The crash sounds when it is out of sight.
        hand->runAction(Sequence::create(MoveTo::create(0.2f, Vec2(p.x, 480.f - (p.y + 480.f + 50.f))),
                                         CallFunc::create([this] { soundCrash2CB(); }),
                                         CallFuncN::create(scoreDisplay), Hide::create()));
        // NOTE: a fresh action over the shared frames: several result mosquitoes may suck at once.
        runIf(m, repeatFrames(m_suckFrames));
        // After 0.4 seconds, twice the fall time of the fist, the sucking loop gives way to the
        // happy one.
        m->runAction(Sequence::create(DelayTime::create(0.4f), CallFuncN::create([this](Node* n) { ResultMissCB(n); })));
    } else {
        const void* data = &TableForCB[i];
        Ptr<engine::FiniteTimeAction> sound =
            r.great ? CallFunc::create([this] { soundGreatCB(); }) : CallFunc::create([this] { soundSakuCB(); });
        Ptr<engine::FiniteTimeAction> press =
            r.great ? CallFuncN::create([this, data](Node* n) { pressMosquitoResultGreatCB(n, data); })
                    : CallFuncN::create([this, data](Node* n) { pressMosquitoResultCB(n, data); });
        // Sound, points and flattening follow one another without delay when the hand arrives, so
        // they appear as one impact.
        hand->runAction(Sequence::create(MoveTo::create(0.2f, place), sound, CallFuncN::create(scoreDisplay), press,
                                         FadeOut::create(0.3f)));
    }
}

void PlayLayer::showTotal()
{
    const float s = m_dpiScale;
    const char* jingle;
    const char* stars = nullptr;
    // With points from HitPoints, eight plain hits reach at most 8 * 41 = 328 and stay in the
    // lowest band, while a single great hit, worth at least 900, leaves it. Exactly 3000 already
    // belongs to the top band.
    if (m_totalScore <= 499) {
        jingle = kSndScore0;
        // The length is set beside each jingle, so a change of sound needs a change here too.
        m_jingleLength = 0.7f;
    } else if (m_totalScore <= 2999) {
        jingle = kSndScore2;
        m_jingleLength = 2.7f;
        stars = "Image/game/bg_result_star.plist";
    } else {
        jingle = kSndScore;
        m_jingleLength = 6.4f;
        stars = "Image/game/bg_result_star2.plist";
    }
    audio()->playEffect(jingle);
    if (stars) {
        Ptr<engine::ParticleSystemQuad> effect = engine::ParticleSystemQuad::create(stars);
        if (effect) {
            // The layer keeps no handle on the effect, so it has to remove itself when it has
            // finished.
            effect->setAutoRemoveOnFinish(true);
            addChild(effect, kZParticles);
        }
    }

    for (int i = 0; i < kMosquitoCount; ++i) {
        const Vec2& mv = HumanResultMoveVec[i];
        for (int base : {kTagResultMosquito, kTagResultGhost, kTagResultPlate, kTagResultPoints}) {
            Node* n = getChildByTag(base + i);
            if (!n) continue;
            const Vec2 at = n->getPosition();
            // The shift starts from the current position, so earlier movements, such as the rise
            // of a ghost, should be over by now. The y part is subtracted because the table counts
            // downwards: -43 moves up by 43.
            n->runAction(MoveTo::create(0.5f, Vec2(at.x + mv.x, at.y - mv.y)));
        }
    }

    if (Node* arm = getChildByTag(kTagArm)) {
        arm->setOpacity(0);
        arm->setPosition(160, 65);
        arm->setVisible(true);
        arm->runAction(FadeIn::create(0.5f));
    }
    for (int i = 0; i < kMosquitoCount; ++i) {
        const _tMosquitoResult& r = m_results[i];
        // Only plain hits and completed sucks leave a swelling. Great hits and escapes after being
        // noticed are skipped, and their nodes stay hidden.
        const bool normalHit = !r.great && !r.noticed && !r.sucked;
        if (!r.sucked && !normalHit) continue;
        Node* swelling = getChildByTag(kTagSwellingFirst + i);
        if (!swelling) continue;
        swelling->setOpacity(0);
        swelling->setPosition(swelling->getPositionX(), r.sucked ? 92.f : 90.f);
        swelling->setVisible(true);
        swelling->runAction(FadeIn::create(0.5f));
    }

    // Builds a new sequence for each call, because a running action keeps the state of one node
    // and cannot be shared between several.
    auto reveal = [] { return Sequence::create(DelayTime::create(0.3f), Show::create(), FadeIn::create(0.5f)); };
    runIf(getChildByTag(kTagRetryButton), reveal());
    runIf(getChildByTag(kTagTitleButton), reveal());
    // Rank 0 picks the second title, any other rank the first.
    runIf(getChildByTag(m_resultRank == 0 ? kTagScoreTitle1 : kTagScoreTitle0), reveal());
    if (auto* label = dynamic_cast<engine::LabelBMFont*>(getChildByTag(kTagTotalLabel))) {
        char text[16];
        std::snprintf(text, sizeof text, "%d", m_totalScore);
        label->setString(text);
    }
    runIf(getChildByTag(kTagTotalLabel), reveal());
    (void)s;
}

void PlayLayer::retry()
{
    CommonGlobal* global = CommonGlobal::getInstance();
    // The counter is reset only when an advert is shown. If none is loaded at the second retry,
    // the count stays at 2 or more, and the next retry with a loaded one shows it.
    global->m_advert_count += 1;
    if (InterstitialDispatcher::getInstance()->IsLoaded() && global->m_advert_count >= 2) {
        global->m_advert_count = 0;
        // In this case the new game is not started here; the round just enters AdvertShow. The
        // sound after the branch plays either way.
        m_roundState = RoundState::AdvertShow;
    } else {
        RetryGame(0.f);
    }
    audio()->playEffect(kSndDecide);
}

// ---------------------------------------------------------------------------------------------
// result callbacks

void PlayLayer::soundPuchiCB() { audio()->playEffect(kSndPress); }
void PlayLayer::soundSakuCB() { audio()->playEffect(kSndPress2); }

void PlayLayer::soundGreatCB()
{
    audio()->playEffect(kSndPress2);
    audio()->playEffect(kSndGreat);
}

void PlayLayer::soundCrash2CB()
{
    audio()->playEffect(kSndCrash);
    // Four steps of 0.05 seconds, so 0.2 in all, a quarter of the shake after a fist during play.
    shake(0.05f, {{5, 5}, {-5, 0}, {-5, -5}});
}

void PlayLayer::scoreDisplayCB(Node* node)
{
    // A missing node becomes -1 so that the range test below can turn it away together with
    // foreign tags.
    const int t = node ? node->getTag() : -1;
    if (t < kTagResultHand || t >= kTagResultHand + kMosquitoCount) return;
    // The offsets rely on the tag layout: the plate tags begin 18 and the points tags 9 below the
    // hand tags. Renumbering them means changing these lines.
    if (Node* plate = getChildByTag(t - 18)) plate->setVisible(true);
    if (Node* points = getChildByTag(t - 9)) points->setVisible(true);
}

void PlayLayer::pressMosquitoResultCB(Node* node, const void* data)
{
    (void)node;
    // The index comes from data, an entry of TableForCB, because the node passed in is the hand
    // and not the mosquito.
    const int i = *static_cast<const int*>(data);
    Node* m = getChildByTag(kTagResultMosquito + i);
    if (!m) return;
    m->stopAllActions();
    showFrame(m, "game_mosquito_flat.png");
}

void PlayLayer::pressMosquitoResultGreatCB(Node* node, const void* data)
{
    (void)node;
    const int i = *static_cast<const int*>(data);
    Node* m = getChildByTag(kTagResultMosquito + i);
    if (!m) return;
    m->stopAllActions();
    showFrame(m, "game_mosquito_flat.png");
    // The flat body remains for 0.4 seconds and then fades, while its ghost is already rising.
    m->runAction(Sequence::create(DelayTime::create(0.4f), FadeOut::create(0.3f)));
    Node* ghost = getChildByTag(kTagResultGhost + i);
    if (!ghost) return;
    ghost->setOpacity(0);
    ghost->setVisible(true);
    // The ghost takes over the facing of the mosquito it rises from.
    ghost->setScaleX(m->getScaleX());
    ghost->runAction(Sequence::create(FadeIn::create(0.1f), DelayTime::create(0.3f)));
    runIf(ghost, loopAnimation("game_mosquito_die_%d.png", 3, 0.1f));
    // The ghost was built at k = 10 and ends at k = -15, so it rises 25 units in half a second,
    // while the frame loop and the fade run beside it.
    ghost->runAction(MoveTo::create(0.5f, ResultPlace(i, -15.f)));
}

void PlayLayer::ResultMissCB(Node* node)
{
    if (!node) return;
    // The sucking loop repeats without end, so it must be stopped before the happy frames can take
    // over.
    node->stopAllActions();
    runIf(node, loopAnimation("game_mosquito_happy_%d.png", 4, 0.1f));
}

void PlayLayer::ResultNohitCB(Node* node)
{
    if (!node) return;
    // Called as the last step of the dodge, so stopping everything cuts no movement short. The
    // mosquito then hovers in its place.
    node->stopAllActions();
    runIf(node, loopAnimation("game_mosquito_fly_%d.png", 4, 0.1f));
}
