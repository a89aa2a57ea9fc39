// What the PlayLayer's own files share: its sheets and sounds, and the small action helpers.
// WARNING: for src/play/PlayLayer*.cpp only; the names are brought into the including file.
#pragma once

#include "engine/action/ActionInstant.h"
#include "engine/action/ActionInterval.h"
#include "engine/audio/SimpleAudioEngine.h"
#include "play/PlayLayer.h"

using engine::CallFunc;
using engine::CallFuncN;
using engine::DelayTime;
using engine::FadeIn;
using engine::FadeOut;
using engine::Hide;
using engine::MoveTo;
using engine::Node;
using engine::Place;
using engine::Ptr;
using engine::RepeatForever;
using engine::ScaleTo;
using engine::Sequence;
using engine::Show;
using engine::Sprite;
using engine::Vec2;

namespace play_detail {

// Sheets come in pairs: a kSheet name is the frame list and the kTex name after it is its texture,
// so a pair has to be changed together. Being const at namespace scope, each name is private to
// the including .cpp, which lets several PlayLayer files include this header without clashing
// symbols.
const char* const kSheetCommon = "Image/common/common1@2x.plist";
const char* const kTexCommon = "Image/common/common1@2x.png";
const char* const kSheetGame1 = "Image/game/game1@2x.plist";
const char* const kTexGame1 = "Image/game/game1@2x.png";
const char* const kSheetGame2 = "Image/game/game2@2x.plist";
const char* const kTexGame2 = "Image/game/game2@2x.png";
const char* const kSheetGame3 = "Image/game/game3@2x.plist";
const char* const kTexGame3 = "Image/game/game3@2x.png";
const char* const kSheetResult = "Image/result/result1@2x.plist";
const char* const kTexResult = "Image/result/result1@2x.png";
const char* const kSheetTrophy = "Image/trophy/trophy1@2x.plist";
const char* const kTexTrophy = "Image/trophy/trophy1@2x.png";

const char* const kBgm = "Sound/bgm.mp3";
const char* const kSndClear = "Sound/clear.mp3";
const char* const kSndScore2 = "Sound/score2.wav";
const char* const kSndScore = "Sound/score.wav";
const char* const kSndScore0 = "Sound/score0.wav";
const char* const kSndGreat = "Sound/great.wav";
const char* const kSndCrash = "Sound/crash.wav";
const char* const kSndWalk = "Sound/walk.wav";
const char* const kSndStart = "Sound/start.mp3";
const char* const kSndFly = "Sound/mos_fly.wav";
const char* const kSndNotice = "Sound/notice.wav";
const char* const kSndPress = "Sound/press.wav";
const char* const kSndPress2 = "Sound/press2.wav";
const char* const kSndArchive = "Sound/archive.mp3";
const char* const kSndDecide = "Sound/decide.wav";

const engine::Color3B kButtonActive(255, 255, 255);
const engine::Color3B kButtonIdle(120, 120, 120);

inline engine::SimpleAudioEngine* audio() { return engine::SimpleAudioEngine::getInstance(); }

// Wraps frames in an endless loop. A missing animation comes back as a null action, which runIf()
// then ignores, so the node simply stays still.
inline Ptr<engine::Action> repeatFrames(const Ptr<engine::Animation>& frames)
{
    // Tested before Animate::create(), which therefore never gets a null animation from here.
    if (!frames) return nullptr;
    return RepeatForever::create(engine::Animate::create(frames));
}

// Needs no null check of its own, because whatever createWithPattern() returns goes through the
// one in repeatFrames().
inline Ptr<engine::Action> loopAnimation(const char* pattern, int count, float delay)
{
    return repeatFrames(engine::Animation::createWithPattern(pattern, count, delay));
}

// One pass through the frames, with no RepeatForever around it, so the action ends by itself and
// can be followed by another step. The result may be null: run it through runIf() or test it
// before building it into something larger.
inline Ptr<engine::Action> onceAnimation(const char* pattern, int count, float delay)
{
    Ptr<engine::Animation> frames = engine::Animation::createWithPattern(pattern, count, delay);
    if (!frames) return nullptr;
    return engine::Animate::create(frames);
}

// Does nothing when either the node or the action is null. That lets a caller pass the result of a
// child lookup or of loopAnimation() straight in, without testing it first.
inline void runIf(Node* node, const Ptr<engine::Action>& action)
{
    if (node && action) node->runAction(action);
}


} // namespace play_detail

using namespace play_detail;
