// The round log: what decides one round of eight mosquitoes, and its byte format (version 1).
// The game records one while a round runs; a server replays it (replay/Replay.h) to check the
// score a client claims. This file depends on nothing else of the game, so that every room and
// the server can read and write the format.
//
// The bytes, in order (integers little-endian; "varint" is 7 bits a byte, low group first, at
// most 5 bytes, up to 2^32 - 1; "signed" is a varint of the zigzag form 2n or -2n - 1):
// A varint is written in its shortest form and read only in it, so one log has one encoding.
//   version          1 byte, kVersion
//   generator        3 x 2 bytes: the 48-bit state of lrand48 at the round's first draw, in the
//                    order seed48 takes it
//   start delay      4 bytes: the float bits of the extra wait before the first mosquito
//   frame runs       varint R (at least 1), then R x { 4 bytes: the frame's time step as float
//                    bits; varint: how many frames in a row have it (at least 1) }
//   touches          varint T, then T x { varint: frames since the previous touch (the first:
//                    since the round's start); 1 byte: kPress or kRelease }
//   points           8 x signed
//   total            signed
// A touch "after frame n" arrived after the round's first n frames had been stepped and before
// the next one; touches between the same two frames keep their order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace roundlog {

constexpr std::uint8_t kVersion = 1;
// A log longer than this is refused unread.
constexpr std::size_t kMaxBytes = 16 * 1024;
constexpr int kMosquitoes = 8;
// Bounds a replay's work: ten minutes of frames at about 166 frames a second. A round of eight
// mosquitoes that are never slapped lasts a few minutes.
constexpr std::uint32_t kMaxFrames = 100000;
// A time step is a float from 0 to this many seconds (the window clamps its steps to 0.1 s; a
// front end may step a frame of 0 s, in which instant actions still run).
constexpr float kMaxTimeStep = 1.f;
// The extra wait before the first mosquito is 0 (or 1 s after an interstitial advert).
constexpr float kMaxStartDelay = 10.f;
// What a mosquito can be worth, and a round.
constexpr int kMaxPoints = 1000;

enum TouchKind : std::uint8_t { kPress = 1, kRelease = 2 };

struct FrameRun {
    std::uint32_t bits = 0;   // the time step's float bits
    std::uint32_t count = 0;  // frames in a row with that step
};

struct Touch {
    std::uint32_t afterFrame = 0;
    TouchKind kind = kPress;
};

struct RoundLog {
    std::uint16_t generator[3] = {0, 0, 0};
    float startDelay = 0.f;
    std::vector<FrameRun> frames;
    std::vector<Touch> touches;
    int points[kMosquitoes] = {};
    int total = 0;

    // Appends one frame of `dt` seconds (joins the last run when the bits are equal).
    void addFrame(float dt);
    // A touch after the frames recorded so far.
    void addTouch(TouchKind kind);
    std::uint32_t frameCount() const;
    // Every field as it was after construction.
    void clear();
};

bool operator==(const RoundLog& a, const RoundLog& b);
inline bool operator!=(const RoundLog& a, const RoundLog& b) { return !(a == b); }

float StepOf(const FrameRun& run);

std::vector<std::uint8_t> Encode(const RoundLog& log);
// Empty when the bytes are one well-formed log (then in `out`), else the one reason it is
// refused, such as "the log ends inside its frame runs".
std::string Decode(const std::uint8_t* data, std::size_t size, RoundLog& out);
inline std::string Decode(const std::vector<std::uint8_t>& bytes, RoundLog& out)
{
    return Decode(bytes.data(), bytes.size(), out);
}

// URL-safe base64 (RFC 4648 section 5: '-' and '_'), without padding, as the score submission
// carries a log.
std::string EncodeBase64Url(const std::vector<std::uint8_t>& bytes);
// Empty when `text` is URL-safe base64 (with or without its '=' padding), else the reason.
// Text that would decode to more than kMaxBytes is refused before it is decoded.
std::string DecodeBase64Url(const std::string& text, std::vector<std::uint8_t>& out);

} // namespace roundlog
