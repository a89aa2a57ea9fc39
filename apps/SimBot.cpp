// The bot of pellora-sim (see SimBot.h).
#include "SimBot.h"

#include "BotShared.h"
#include "Json.h"

#include "app/LogoScene.h"
#include "menu/HowtoScene.h"
#include "menu/SoundLayer.h"
#include "menu/TitleScene.h"
#include "platform/CommonGlobal.h"
#include "platform/desktop/DesktopPlatform.h"
#include "play/GameScene.h"
#include "ranking/InformationScene.h"
#include "ranking/RankingScene.h"
#include "ranking/RegisterScene.h"
#include "trophy/ArchiveScene.h"

#include <algorithm>
#include <cmath>

namespace sim {

namespace {

// The shortest frame in which the game's updates (scheduled every 0.016 s) still run.
constexpr float kShortestFrame = 0.016f;
// A player looks before touching: every tap waits this long after the screen appeared.
constexpr float kLookSeconds = 0.6f;
// A screen that is still moving after this long is photographed as it is.
constexpr float kSettleLimit = 4.f;

// A touch's phases as --script writes them (in the order of the director's TouchPhase).
constexpr int kPhaseBegan = 0;
// The bot presses and lifts at one spot and never drags, so the value between these two is not
// written.
constexpr int kPhaseEnded = 2;

using bot::findTag;
using bot::layerOf;
using bot::printLine;
using bot::settledTree;

} // namespace

// `options` is kept as a reference and `leg` and `script` as bare pointers, so all three must
// outlive the bot. A null `leg` means a plain run of rounds; a null `script` means the input is
// not written down.
Bot::Bot(const Options& options, const Leg* leg, InputScript* script)
    : m_options(options), m_leg(leg), m_script(script)
{
    // Sights of earlier launches count as seen from the start, so sight() refuses them and
    // missingSights() does not report them.
    if (leg) m_seen.insert(leg->earlier.begin(), leg->earlier.end());
}

// Starts a new screen: the look time, the last tap and the step within a screen begin again, while
// the errand, the sound step and the hunts carry on across screens. Transitions are passed over,
// so the clock starts with the real scene, and the same scene reported twice changes nothing.
void Bot::onSceneRunning(engine::Scene* scene)
{
    if (!scene || scene->isTransition() || scene == m_lastScene) return;
    m_lastScene = scene;
    m_sceneTime = 0.f;
    // Negative means no touch on this screen yet; ready() then goes by the scene time alone.
    m_lastTap = -1.f;
    m_step = 0;
    // Counts as progress even when the new scene has the same state text as the one before.
    m_progress = true;
    char buf[160];
    std::snprintf(buf, sizeof buf, "{\"scene\":%s,\"t\":%.2f}", jsonString(scene->className()).c_str(), m_time);
    printLine(buf);
    // Without a tour each new scene is photographed on entry, and the request blocks touches on
    // the menus until the picture is taken. On a tour the sights take this place.
    if (!m_leg) requestShot(std::string(scene->className()) + "-enter", true, 0.f, true);
}

// Hands the frame to the handler of the layer on show. `dt` is set back to the usual length each
// time, and only onPlay() changes it. Only onTitle() can answer false, so a session ends from the
// title and not in the middle of another screen.
bool Bot::beforeFrame(float& dt)
{
    dt = kDt;
    engine::Director* d = engine::Director::getInstance();
    engine::Scene* scene = d->getRunningScene();
    // Nothing is touched during a transition, but the frames must go on for it to finish.
    if (!scene || d->isInTransition()) return true;

    // The game comes before the check for a blocking picture: a round does not stop for the
    // camera, and a slap held back would miss its reaction time. onPlay() makes the same check
    // itself once no slap is being judged.
    if (auto* game = layerOf<GameScene>(scene)) {
        if (PlayLayer* play = game->getPlayLayer()) onPlay(play, dt);
        return true;
    }
    // A screen waiting for its picture is not touched.
    if (m_shot && m_shot->blocking) return true;
    if (auto* title = layerOf<TitleScene>(scene)) return onTitle(title);
    if (layerOf<LogoScene>(scene)) {
        onLogo();
        return true;
    }
    if (auto* reg = layerOf<RegisterScene>(scene)) {
        onRegister(reg);
        return true;
    }
    if (auto* howto = layerOf<HowtoScene>(scene)) {
        onHowto(howto);
        return true;
    }
    if (auto* info = layerOf<InformationScene>(scene)) {
        onInformation(info);
        return true;
    }
    if (auto* ranking = layerOf<RankingScene>(scene)) {
        onRanking(ranking);
        return true;
    }
    if (auto* gallery = layerOf<ArchiveScene>(scene)) {
        onGallery(gallery);
        return true;
    }
    return true;
}

// The clocks move after the frame, so what beforeFrame() does carries the time at which the frame
// starts. They add up frame lengths, not real time, and stalled() measures by them too.
void Bot::afterFrame(float dt)
{
    m_time += dt;
    m_sceneTime += dt;
    watch();
}

// Hands out the pending request once and clears it, which also lets touches through again. Until
// it is due, and during a transition, the request stays pending.
std::optional<std::string> Bot::shotDue()
{
    if (!m_shot) return std::nullopt;
    engine::Director* d = engine::Director::getInstance();
    engine::Scene* scene = d->getRunningScene();
    // The small tolerance absorbs the rounding of summed frame times: a delay of 0.3 s is 18
    // frames of 1/60 s, and a sum a hair below it would otherwise cost a 19th frame.
    if (!scene || d->isInTransition() || m_time + 1e-4f < m_shot->due) return std::nullopt;
    // A request that wants a settled screen waits for settledTree(), but at most kSettleLimit past
    // its due time, so an endless particle system cannot hold the bot up.
    if (m_shot->settle && m_time - m_shot->due < kSettleLimit && !settledTree(scene, d->getActionManager()))
        return std::nullopt;
    std::string name = m_shot->name;
    m_shot.reset();
    if (m_leg) {
        char buf[200];
        std::snprintf(buf, sizeof buf, "{\"sight\":%s,\"t\":%.2f}", jsonString(name).c_str(), m_time);
        printLine(buf);
    }
    m_progress = true;
    // The screen has been looked at; the next touch waits as after a new screen.
    m_lastTap = m_sceneTime;
    return name;
}

// Empty without a leg. A sight counts as seen from the moment sight() asks for it, so one still
// pending when the session ends is not listed here.
std::vector<std::string> Bot::missingSights() const
{
    std::vector<std::string> missing;
    if (m_leg)
        for (const std::string& s : m_leg->sights)
            if (!m_seen.count(s)) missing.push_back(s);
    return missing;
}

// Any phase but the beginning is sent as an end. The script gets the same window coordinates as
// the director, after the conversion from design coordinates.
void Bot::pushTouch(int phase, int id, const engine::Vec2& window)
{
    engine::Director* d = engine::Director::getInstance();
    if (phase == kPhaseBegan)
        d->handleTouchBegin(id, window);
    else
        d->handleTouchEnd(id, window);
    if (m_script) m_script->touch(phase, id, window);
}

void Bot::pushText(const std::string& utf8)
{
    engine::Director::getInstance()->handleTextInput(utf8);
    if (m_script) m_script->text(utf8);
}

// Press and release both go in before the next frame runs, so a tap takes no game time.
void Bot::tapAt(const engine::Vec2& design)
{
    engine::Director* d = engine::Director::getInstance();
    const engine::Vec2 window = d->convertToWindow(design);
    pushTouch(kPhaseBegan, 0, window);
    pushTouch(kPhaseEnded, 0, window);
}

// A null node is ignored, so callers can pass the result of a tag lookup directly. The bounding
// box lies in the parent's space, hence the conversion through the parent and not through the node
// itself.
void Bot::tapNode(engine::Node* node)
{
    if (!node) return;
    engine::Node* parent = node->getParent();
    const engine::Vec2 centre = node->boundingBox().center();
    tapAt(parent ? parent->convertToWorldSpace(centre) : centre);
}

// A touch is due: the screen has been looked at since it appeared and since the last touch.
bool Bot::ready() const
{
    return m_sceneTime >= kLookSeconds && (m_lastTap < 0.f || m_sceneTime - m_lastTap >= kLookSeconds);
}

// Taps `node` (the screen's centre when null) once the screen has been looked at, then
// again every look time while the screen stays.
void Bot::tapEvery(engine::Node* node)
{
    if (!ready()) return;
    // The touch is noted before it is made. A tag lookup that finds nothing arrives here as null
    // too and taps the centre.
    tapped();
    if (node)
        tapNode(node);
    else
        tapAt(engine::Vec2(160, 240));
}

void Bot::requestShot(const std::string& name, bool settle, float delay, bool blocking)
{
    // Only one picture can be pending; a second request is dropped, not queued.
    if (m_shot) return;
    m_shot = ShotRequest{name, settle, m_time + delay, blocking};
}

// A sight of the tour: photographed the first time only. True when it was asked for now.
bool Bot::sight(const std::string& name, bool settle, float delay, bool blocking)
{
    // A refusal because another picture is pending does not mark the name, so a later call can
    // still get it. Callers on the menus stop for the frame on true and go on to their tap on
    // false; without a leg the answer is always false, so they tap straight away.
    if (!m_leg || m_seen.count(name) || m_shot) return false;
    m_seen.insert(name);
    requestShot(name, settle, delay, blocking);
    return true;
}

// True only when `e` is the errand now due, not when it merely stands somewhere in the leg.
bool Bot::hasErrand(Errand e) const
{
    return m_leg && m_errand < m_leg->errands.size() && m_leg->errands[m_errand] == e;
}

void Bot::onLogo()
{
    // The advert page is fetched during the splash; a player's splash lasts long enough for it
    // (with no advert host there is no web view).
    if (!m_waitedForPage) {
        // Set before the wait, so the page is waited for once per bot and not in every frame of
        // the splash.
        m_waitedForPage = true;
        if (auto* view = dynamic_cast<desktop::DesktopWebView*>(CommonGlobal::getInstance()->m_webview))
            view->WaitForLoad();
    }
    if (!m_leg) return;
    sight("LogoScene-splash");
}

// What lies over the menu is dealt with first: interstitial, review question, advert, sound layer.
// Only then does the menu get a tap. Returns false when the rounds asked for are played or, on a
// tour, when the errands have run out.
bool Bot::onTitle(TitleScene* title)
{
    const TitleScene::State state = title->getState();
    // NOTE: the desktop's interstitial closes at once, often while the title still fades in;
    // its stand-in stays up for a moment.
    if (m_leg && desktop::InterstitialInterface_Desktop::DisplayCount() > m_interstitials) {
        // The count is taken over even when the sight is refused, so each display is handled once.
        // onPlay() does the same for those shown during a round, which keeps them from being named
        // as the title's.
        m_interstitials = desktop::InterstitialInterface_Desktop::DisplayCount();
        sight("TitleScene-interstitial", false, 0.f);
        return true;
    }
    if (state == TitleScene::kStateReviewWait) {
        if (!sight("TitleScene-review") && ready()) {
            tapped();
            tapNode(title->getChildByTag(TitleScene::kTagReviewNo));
        }
        return true;
    }
    if (state == TitleScene::kStateAdvertWait) {
        if (!sight("TitleScene-advert") && ready()) {
            tapped();
            tapNode(title->getChildByTag(TitleScene::kTagAdvertClose));
        }
        return true;
    }
    SoundLayer* sound = title->getSoundLayer();
    if (sound && sound->isVisible()) {
        onSound(sound);
        return true;
    }
    if (!title->IsMenuShown()) return true;
    if (!m_leg) {
        if (m_roundsDone >= m_options.rounds) {
            char buf[96];
            std::snprintf(buf, sizeof buf, "{\"done\":true,\"rounds\":%ld,\"best\":%d}", m_roundsDone, bestScore());
            printLine(buf);
            return false;
        }
        tapEvery(title->getChildByTag(TitleScene::kTagStart));
        return true;
    }
    // The errand counter mostly moves on together with the tap, so a tap on a menu that does not
    // take touches yet would lose the errand.
    if (sight("TitleScene-menu") || !ready() || !title->isMenuTouchEnabled()) return true;
    if (m_errand >= m_leg->errands.size()) return false;
    switch (m_leg->errands[m_errand]) {
    case Errand::Sound:
        // The errand stays current until onSound() leaves the layer, so a tap that did not open it
        // is simply made again.
        tapped();
        tapNode(title->getChildByTag(TitleScene::kTagSound));
        break;
    case Errand::Share:
        // Two taps on one visit to the title: the share button, then the list of apps. Each
        // picture is taken 0.3 s after its tap without waiting for the screen to settle, and
        // blocks the next tap meanwhile.
        if (m_step == 0) {
            tapped();
            tapNode(title->getChildByTag(TitleScene::kTagLine));
            m_step = 1;
            sight("TitleScene-share", false, 0.3f);
        } else {
            tapped();
            tapNode(title->getChildByTag(TitleScene::kTagMakerApps));
            sight("TitleScene-applist", false, 0.3f);
            ++m_errand;
            m_step = 0;
        }
        break;
    case Errand::Play:
        tapped();
        // Remembers where the count stood, so onPlay() can tell when this errand's rounds are
        // done.
        m_roundPlan = m_roundsDone;
        tapNode(title->getChildByTag(TitleScene::kTagStart));
        ++m_errand;
        break;
    case Errand::Ranking:
        tapped();
        tapNode(title->getChildByTag(TitleScene::kTagRanking));
        ++m_errand;
        break;
    case Errand::Gallery:
        tapped();
        tapNode(title->getChildByTag(TitleScene::kTagTrophies));
        ++m_errand;
        break;
    case Errand::Howto:
        tapped();
        tapNode(title->getChildByTag(TitleScene::kTagHowto));
        ++m_errand;
        break;
    case Errand::HuntInterstitial:
        // The title shows a paced interstitial on some menu arrivals; go and come back until it has.
        if (seen("TitleScene-interstitial") || m_hunts >= 8) {
            ++m_errand;
            break;
        }
        // The errand is not advanced here: the bot goes to the gallery, comes back and looks
        // again, eight trips at most.
        ++m_hunts;
        tapped();
        tapNode(title->getChildByTag(TitleScene::kTagTrophies));
        break;
    }
    return true;
}

// Walks through the layer one touch at a time: picture, down, up, back. The step is not reset, so
// a layer opened again later is only closed.
void Bot::onSound(SoundLayer* sound)
{
    if (sound->getTimer() < 0.5f || !ready()) return;
    switch (m_soundStep) {
    case 0:
        sight("TitleScene-sound-open");
        m_soundStep = 1;
        return;
    case 1:
        tapNode(sound->getChildByTag(SoundLayer::kTagDown));
        sight("TitleScene-sound-down");
        break;
    case 2:
        tapNode(sound->getChildByTag(SoundLayer::kTagUp));
        sight("TitleScene-sound-up");
        break;
    default:
        tapNode(sound->getChildByTag(SoundLayer::kTagBack));
        // The check keeps a repeated tap on the back button from skipping the errand that follows.
        if (hasErrand(Errand::Sound)) ++m_errand;
        break;
    }
    tapped();
    ++m_soundStep;
}

// The field's own text tells how far this screen has come: empty means the name is still to be
// typed, anything else means the entry button is next.
void Bot::onRegister(RegisterScene* reg)
{
    if (reg->getState() != RegisterScene::kStateWaiting || !ready()) return;
    auto* box = dynamic_cast<engine::EditBox*>(reg->getChildByTag(RegisterScene::kTagNameField));
    if (!box) return;
    if (sight("RegisterScene-empty")) return;
    if (box->getText().empty()) {
        // The finger on the field opens the keyboard; the name is typed into it.
        tapNode(box);
        pushText(m_leg ? "ぺるぽん" : m_options.name);
        tapped();
        sight("RegisterScene-typed");
        return;
    }
    tapEvery(reg->getChildByTag(RegisterScene::kTagEntryButton));
}

// Only the two page states are acted on; in any other state the bot waits. Each page is
// photographed on a tour before the tap that leaves it.
void Bot::onHowto(HowtoScene* howto)
{
    const HowtoScene::PageState page = howto->getPageState();
    if (page != HowtoScene::kPageFirst && page != HowtoScene::kPageSecond) return;
    if (!ready()) return;
    if (sight(page == HowtoScene::kPageFirst ? "HowtoScene-page1" : "HowtoScene-page2")) return;
    tapEvery(nullptr);
}

void Bot::onInformation(InformationScene* info)
{
    if (info->getSoundState() != InformationScene::kSoundPlayed || !ready()) return;
    if (sight(info->isImproved(info->getCurrentPage()) ? "InformationScene-up" : "InformationScene-down")) return;
    // The button is searched for at every depth below the layer. The tap repeats while the page
    // stays.
    tapEvery(findTag(info, InformationScene::kTagNextButton));
}

void Bot::onRanking(RankingScene* ranking)
{
    if (!ready()) return;
    const std::string online = m_leg && m_leg->online ? "online" : "offline";
    // The names follow the numbers of the views, and the range check below protects the index.
    // With view 0 and no network the sight is "RankingScene-own-offline", so an online and an
    // offline launch each collect their own set.
    const char* views[] = {"own", "world", "top"};
    const int view = static_cast<int>(ranking->getView());
    if (m_leg && view >= 0 && view < 3 && sight(std::string("RankingScene-") + views[view] + "-" + online)) return;
    // Every tab once: from the neighbourhood to the own records, then the world top.
    if (m_leg && view == RankingScene::kViewWorld && !seen("RankingScene-own-" + online)) {
        tapped();
        tapNode(ranking->getChildByTag(RankingScene::kTagOnButtonFirst + RankingScene::kViewOwn));
        return;
    }
    if (m_leg && view == RankingScene::kViewOwn && !seen("RankingScene-top-" + online)) {
        tapped();
        tapNode(ranking->getChildByTag(RankingScene::kTagOnButtonFirst + RankingScene::kViewTop));
        return;
    }
    // Reached without a leg, on the top view once it is photographed, and on another view when the
    // one to follow has been seen already.
    tapEvery(ranking->getChildByTag(RankingScene::kTagBackButton));
}

void Bot::onGallery(ArchiveScene* gallery)
{
    if (gallery->getStartState() != ArchiveScene::kStartReady || !ready()) return;
    // On a tour this closes the visit, since the second page is the last sight; later visits, such
    // as those of the interstitial hunt, turn back at once.
    if (!m_leg || seen("ArchiveScene-page2")) {
        tapEvery(gallery->getChildByTag(ArchiveScene::kTagBackButton));
        return;
    }
    if (sight("ArchiveScene-page1")) return;
    if (m_step == 0) {
        // An earned trophy other than the first, which is selected on entry.
        int pick = 1;
        // Takes the first nonzero entry after index 0: with 1, 0, 5 at the start of the archive,
        // index 2 is picked. With none earned it stays at 1.
        const auto& book = gallery->getScore();
        for (int i = 1; i < ArchiveScene::kPerPage; ++i)
            if (book.archive[i] != 0) {
                pick = i;
                break;
            }
        tapped();
        tapNode(gallery->getChildByTag(ArchiveScene::kTagPictureFirst + pick));
        m_step = 1;
        return;
    }
    if (sight("ArchiveScene-selected")) return;
    if (m_step == 1) {
        tapped();
        tapNode(gallery->getChildByTag(ArchiveScene::kTagNextButton));
        m_step = 2;
        return;
    }
    sight("ArchiveScene-page2");
}

// m_roundsDone grows only when a result is reported, so during a round it is the zero-based index
// of that round: the second round reads rounds[1]. A round or mosquito without a plan gets the
// default slap, 0.2 s after the sucking starts.
Slap Bot::slapFor(int mosquito) const
{
    if (!m_leg) return m_options.slap;
    const long round = m_roundsDone;
    if (round < static_cast<long>(m_leg->rounds.size()) && mosquito < static_cast<int>(m_leg->rounds[round].size()))
        return m_leg->rounds[round][mosquito];
    return Slap{};
}

// Runs before each frame of the game scene and serves three situations: slaps being judged, a
// trophy pop-up, and the result with its buttons. It does not use ready(), since slaps follow the
// phase timer and the other two keep look times of their own.
void Bot::onPlay(PlayLayer* play, float& dt)
{
    using RoundState = PlayLayer::RoundState;
    const RoundState state = play->getRoundState();
    const RoundState previous = m_lastRoundState;
    // Kept on every call, so the sights below are asked for only on the frame where the state
    // changes. A moment that comes while another picture is pending is passed over, but a later
    // round can still supply it.
    m_lastRoundState = state;
    if (play->IsRoundInPlay()) m_roundReported = false;
    if (m_leg && state != previous) {
        // The moments of a round worth a picture, as they happen (the round does not wait).
        const PlayLayer::_tMosquitoResult& r = play->getResult(play->getMosquitoIndex());
        if (state == RoundState::HitWait) sight(r.great ? "GameScene-great" : "GameScene-hit", false, 0.3f, false);
        if (state == RoundState::NoticedWait) sight("GameScene-noticed", false, 0.45f, false);
        if (state == RoundState::SuckedExit) sight("GameScene-sucked", false, 1.0f, false);
        if (state == RoundState::AdvertShow || state == RoundState::AdvertWait) {
            m_interstitials = desktop::InterstitialInterface_Desktop::DisplayCount();
            sight("GameScene-interstitial", false, 0.1f, false);
        }
    }
    if (play->IsJudgingSlaps()) {
        m_resultSeen = -1.f;
        m_popupShot = false;
        const Slap slap = slapFor(play->getMosquitoIndex());
        const bool sucking = play->IsSucking();
        if (m_leg && sucking && play->getPhaseTimer() >= 0.1f) sight("GameScene-sucking", false, 0.f, false);
        if (slap.kind == Reaction::None) return;
        // An early slap does not wait for the sucking and is repeated on each frame while slaps
        // are judged.
        if (slap.kind == Reaction::Early) {
            tapNode(play->getChildByTag(PlayLayer::kTagHitButton));
            return;
        }
        if (!sucking) return;
        const float target = static_cast<float>(slap.seconds);
        const float timer = play->getPhaseTimer();
        // The tap goes in before the frame that follows, so the timer still reads the value
        // reached by the adjusted step below.
        if (timer >= target) {
            tapNode(play->getChildByTag(PlayLayer::kTagHitButton));
            return;
        }
        // Step exactly up to the reaction time when the next whole frame would pass it (one
        // frame of up to two updates' length when less than that is left).
        if (timer + kDt + kShortestFrame > target) {
            // The difference is rounded, and timer + step may fall just short of the target; the
            // slap would then come a whole frame late. The loop raises the step by the smallest
            // float steps until the sum reaches it.
            float step = target - timer;
            while (timer + step < target) step = std::nextafter(step, 1.f);
            // A target closer than the shortest frame is overshot a little, as a shorter frame
            // would not run the updates.
            dt = std::max(step, kShortestFrame);
        }
        return;
    }
    if (m_shot && m_shot->blocking) return;
    if (play->IsAwaitingTrophyOk()) {
        // The pop-up is looked at (and photographed once it has faded in), then dismissed.
        if (m_popupTime < 0.f) m_popupTime = m_time;
        if (m_time - m_popupTime < kLookSeconds) return;
        if (!m_popupShot) {
            m_popupShot = true;
            if (m_leg)
                sight("GameScene-trophy");
            else
                requestShot("GameScene-trophy", true, 0.f, true);
            return;
        }
        tapNode(play->getChildByTag(PlayLayer::kTagTrophyOk));
        m_popupShot = false;
        m_popupTime = -1.f;
        return;
    }
    if (play->IsAwaitingResultButtons()) {
        // Counts and prints each round once, however long the result stays up; the flag falls
        // again when the next round is in play. The count is raised before the report, so the
        // first line says round 1.
        if (!m_roundReported) {
            m_roundReported = true;
            ++m_roundsDone;
            reportRound(play);
            if (m_leg)
                sight(play->getResultRank() == 0 ? "GameScene-result-best" : "GameScene-result");
            else
                requestShot("GameScene-result", true, 0.f, true);
            m_resultSeen = m_time;
            return;
        }
        if (m_time - m_resultSeen < kLookSeconds) return;
        // Restarts the wait, so a button that did not react is tapped again only after another
        // look time.
        m_resultSeen = m_time;
        // With no rounds done when Play began and two plans in the leg, this is 2: retry after the
        // first round, title after the second.
        const long wanted = m_leg ? m_roundPlan + roundsOfLeg() : m_options.rounds;
        if (m_roundsDone < wanted)
            tapNode(play->getChildByTag(PlayLayer::kTagRetryButton));
        else
            tapNode(play->getChildByTag(PlayLayer::kTagTitleButton));
    }
}

void Bot::reportRound(PlayLayer* play) { printLine(bot::roundLine(m_roundsDone, play)); }

int Bot::bestScore()
{
    BasePlayLayer::_tBasePlayLayerScore book;
    BasePlayLayer::LoadScoreData(0, book);
    return book.game[0].score;
}

// Puts the visible state into one line of text and notes the time whenever it changes or
// m_progress was raised. stalled() measures from that time, so a state that takes longer than
// maxSeconds without either counts as stuck.
void Bot::watch()
{
    engine::Director* d = engine::Director::getInstance();
    engine::Scene* scene = d->getRunningScene();
    std::string text = scene ? scene->className() : "";
    // During a transition the text is the class name alone, as the layers are not looked into.
    if (scene && !scene->isTransition()) {
        if (auto* title = layerOf<TitleScene>(scene)) text += " state " + std::to_string(title->getState());
        if (auto* game = layerOf<GameScene>(scene))
            if (PlayLayer* play = game->getPlayLayer())
                text += " round state " + std::to_string(static_cast<int>(play->getRoundState())) +
                        " mosquito " + std::to_string(play->getMosquitoIndex()) + " phase " +
                        std::to_string(static_cast<int>(play->getMosquitoPhase()));
        if (auto* reg = layerOf<RegisterScene>(scene)) text += " state " + std::to_string(reg->getState());
        if (auto* howto = layerOf<HowtoScene>(scene)) text += " page " + std::to_string(howto->getPageState());
    }
    if (m_progress || text != m_stateText) {
        m_lastProgress = m_time;
        m_progress = false;
    }
    m_stateText = text;
}

} // namespace sim
