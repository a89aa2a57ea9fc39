// The round log's byte format and its URL-safe base64: what is written is read back, and every
// kind of malformed input is refused with its own reason.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "replay/RoundLog.h"

using roundlog::Decode;
using roundlog::Encode;
using roundlog::RoundLog;

namespace {

// Builds one hand-made round log and runs it through the encoder and the decoder: unchanged, cut
// short, patched at known offsets and altered one byte at a time. Decode and DecodeBase64Url
// report through their return value, where an empty string means success and other text is the
// reason for the refusal. The patched cases rest on the exact byte layout of Sample(), so a change
// to its frames, touches or points moves the offsets they write to. The base64 tests stand apart
// and need no log.
std::uint32_t Bits(float f)
{
    // Copying the bytes is the defined way to read a float's representation; a pointer cast would
    // break the aliasing rules. Comparing bits also demands the very same float, not one close to
    // it.
    std::uint32_t b = 0;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

RoundLog Sample()
{
    RoundLog log;
    log.generator[0] = 0x330e;
    log.generator[1] = 0xabcd;
    log.generator[2] = 0x1234;
    for (int i = 0; i < 200; ++i) log.addFrame(1.f / 60.f);
    log.addTouch(roundlog::kPress);
    // One frame of another length ends the first run. Without it the frames before and after would
    // fold into a single run.
    log.addFrame(0.0171f);
    // This release and the next press both follow frame 201, so only their order in the list tells
    // which came first.
    log.addTouch(roundlog::kRelease);
    log.addTouch(roundlog::kPress);
    for (int i = 0; i < 300; ++i) log.addFrame(1.f / 60.f);
    log.addTouch(roundlog::kRelease);
    // A touch needs a frame after it: the last release comes after frame 501 of 502, and at 502
    // the decoder would refuse the log.
    log.addFrame(1.f / 60.f);
    const int points[8] = {1000, 998, 32, 0, 0, 900, 5, 1};
    std::memcpy(log.points, points, sizeof points);
    // The sum of the points above: 1000 + 998 + 32 + 900 + 5 + 1.
    log.total = 2936;
    return log;
}

} // namespace

TEST(RoundLog, FramesAreRunLengthCodedAndTouchesKeepTheirFrameAndOrder)
{
    const RoundLog log = Sample();
    ASSERT_EQ(log.frames.size(), 3u);
    EXPECT_EQ(log.frames[0].count, 200u);
    EXPECT_EQ(log.frames[1].bits, Bits(0.0171f));
    // 300 + 1: the release between them is stored with the touches and does not split a run of
    // equal steps.
    EXPECT_EQ(log.frames[2].count, 301u);
    EXPECT_EQ(log.frameCount(), 502u);
    ASSERT_EQ(log.touches.size(), 4u);
    EXPECT_EQ(log.touches[0].afterFrame, 200u);
    EXPECT_EQ(log.touches[1].afterFrame, 201u);
    EXPECT_EQ(log.touches[2].afterFrame, 201u);
    EXPECT_EQ(log.touches[2].kind, roundlog::kPress);
    EXPECT_EQ(log.touches[3].afterFrame, 502u - 1u);
}

TEST(RoundLog, WhatIsEncodedDecodesToTheSameLog)
{
    const RoundLog log = Sample();
    const std::vector<std::uint8_t> bytes = Encode(log);
    EXPECT_EQ(bytes[0], roundlog::kVersion);
    // A round of 500 frames and four touches: a few dozen bytes.
    EXPECT_LT(bytes.size(), 60u);
    RoundLog back;
    ASSERT_EQ(Decode(bytes, back), "");
    EXPECT_TRUE(back == log);

    // A frame of 0 s is a frame (instant actions run in it).
    RoundLog still = log;
    still.frames[1].bits = Bits(0.f);
    // back still holds the first log, so Decode has to replace its contents; runs appended to the
    // old ones would give 1004 frames.
    ASSERT_EQ(Decode(Encode(still), back), "");
    EXPECT_EQ(back.frameCount(), 502u);
}

TEST(RoundLog, EveryCutLogIsRefusedAsEndingInsideAField)
{
    const std::vector<std::uint8_t> bytes = Encode(Sample());
    // Starts at 1 because an empty log has a reason of its own, and stops one byte short of the
    // whole log, which would decode.
    for (size_t n = 1; n < bytes.size(); ++n) {
        RoundLog out;
        const std::string reason = Decode(bytes.data(), n, out);
        // rfind from position 0 can match only at the start, so this tests for a prefix and leaves
        // open which field the cut fell in.
        EXPECT_EQ(reason.rfind("the log ends inside its ", 0), 0u) << n << " bytes: " << reason;
        // Runs read before the cut must not reach the caller.
        EXPECT_TRUE(out.frames.empty());
    }
}

TEST(RoundLog, MalformedLogsAreRefusedWithTheirReason)
{
    // Offsets in the encoding of Sample(): version 0, generator 1..6, start delay 7..10, the run
    // count 11, the first run's step 12..15 and count 16..17 (200 takes two bytes).
    const std::vector<std::uint8_t> good = Encode(Sample());
    // The touch count lands at offset 29. Each touch after it is the number of frames since the
    // touch before, then its kind. 200 takes two bytes, so touch 1's kind is at 29 + 3; touches 2
    // and 3 take two bytes each, so touch 4's distance of 300 starts at 29 + 8.
    const size_t touchesAt = 12 + 6 + 5 + 6;  // three runs: 4 + varint each (200, 1, 301)
    // Stops the test if the layout has moved, since the patches below would then hit other fields.
    ASSERT_EQ(good[touchesAt], 4u);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* reason;
    };
    // Overwrites in place and never inserts, so the length stays the same. A patch has to fit
    // inside the log.
    auto with = [&](size_t at, std::vector<std::uint8_t> put) {
        std::vector<std::uint8_t> b = good;
        for (size_t i = 0; i < put.size(); ++i) b[at + i] = put[i];
        return b;
    };
    // Steps are stored low byte first, and offset 12 is the first run's, hence "frame run 1" in
    // the reasons.
    auto stepOf = [&](float f) {
        const std::uint32_t b = Bits(f);
        return with(12, {std::uint8_t(b), std::uint8_t(b >> 8), std::uint8_t(b >> 16), std::uint8_t(b >> 24)});
    };
    auto delayOf = [&](float f) {
        const std::uint32_t b = Bits(f);
        return with(7, {std::uint8_t(b), std::uint8_t(b >> 8), std::uint8_t(b >> 16), std::uint8_t(b >> 24)});
    };
    std::vector<std::uint8_t> trailing = good;
    trailing.push_back(0);
    std::vector<std::uint8_t> noRuns(good.begin(), good.begin() + 11);
    noRuns.push_back(0);
    std::vector<std::uint8_t> oversized(roundlog::kMaxBytes + 1, 0);
    // A valid version, so that only the size can be the cause of the refusal.
    oversized[0] = roundlog::kVersion;
    // Counts are stored seven bits to a byte, low group first, with the high bit set when more
    // follow. 0xa1 0x8d 0x06 is 33 + 13 x 128 + 6 x 16384 = 100001 frames, one too many. 0xad 0x02
    // is 301, which moves touch 4 from 501 to 502, with no frame after it. Points keep their sign
    // in the lowest bit: 1001 is stored as 2002 (0xd2 0x0f) and -1 as 1.
    const Case cases[] = {
        {"empty", {}, "the log is empty"},
        {"oversized", oversized, "the log is 16385 bytes, over the 16384 allowed"},
        {"version 0", with(0, {0}), "the log is of version 0, not 1"},
        {"version 2", with(0, {2}), "the log is of version 2, not 1"},
        {"a byte after the end", trailing, "1 bytes follow the end of the log"},
        {"no frame runs", noRuns, "it has no frames"},
        {"a run of no frames", with(16, {0}), "frame run 1 has no frames"},
        {"a negative step", stepOf(-1.f / 60.f), "frame run 1 has a time step that is not"},
        {"a step over 1 s", stepOf(1.5f), "frame run 1 has a time step that is not"},
        {"a step that is NaN", stepOf(std::nanf("")), "frame run 1 has a time step that is not"},
        {"an infinite step", stepOf(std::numeric_limits<float>::infinity()), "frame run 1 has a time step that is not"},
        {"a negative start delay", delayOf(-1.f), "its start delay is not"},
        {"a start delay of 11 s", delayOf(11.f), "its start delay is not"},
        {"a run count too long", with(16, {0xff, 0xff, 0xff, 0xff, 0xff, 0x01}), "does not fit 32 bits"},
        {"more frames than allowed", with(16, {0xa1, 0x8d, 0x06}), "it has more than 100000 frames"},
        {"a touch of kind 3", with(touchesAt + 3, {3}), "touch 1 is of unknown kind 3"},
        {"a touch after the last frame", with(touchesAt + 8, {0xad, 0x02}), "touch 4 comes after the round's last frame"},
        {"points over 1000", with(touchesAt + 11, {0xd2, 0x0f}), "mosquito 1 has 1001 points, outside 0 to 1000"},
        {"negative points", with(touchesAt + 13, {0x01}), "mosquito 2 has -1 points"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RoundLog out;
        const std::string reason = Decode(c.bytes, out);
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    }
}

TEST(RoundLog, Base64IsTheUrlSafeAlphabetWithoutPadding)
{
    // RFC 4648's test vectors, and bytes that need the two URL-safe characters.
    const struct {
        std::string bytes, text;
    } cases[] = {
        {"", ""},           {"f", "Zg"},         {"fo", "Zm8"},          {"foo", "Zm9v"},
        {"foob", "Zm9vYg"}, {"fooba", "Zm9vYmE"}, {"foobar", "Zm9vYmFy"}, {"\xfb\xff\xbf", "-_-_"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        const std::vector<std::uint8_t> bytes(c.bytes.begin(), c.bytes.end());
        // The last row splits into the six-bit values 62, 63, 62, 63, written '-' and '_' in this
        // alphabet.
        EXPECT_EQ(roundlog::EncodeBase64Url(bytes), c.text);
        std::vector<std::uint8_t> back;
        EXPECT_EQ(roundlog::DecodeBase64Url(c.text, back), "");
        EXPECT_EQ(back, bytes);
    }
    std::vector<std::uint8_t> back;
    // Padding is not written, but it is accepted at the end of a text that is read.
    EXPECT_EQ(roundlog::DecodeBase64Url("Zm8=", back), "");
    EXPECT_EQ(back, (std::vector<std::uint8_t>{'f', 'o'}));
    EXPECT_EQ(roundlog::DecodeBase64Url("Zg==", back), "");
}

TEST(RoundLog, Base64ThatIsNotUrlSafeBase64IsRefused)
{
    // Five characters leave six bits over, too few for a byte. "Zg" is 'f' followed by four zero
    // bits; "Zh" sets the last of them, so two texts would mean the same byte. 21848 characters
    // hold 21848 / 4 x 3 = 16386 bytes.
    const struct {
        std::string text, reason;
    } cases[] = {
        {"Zm9v+A", "not URL-safe base64 at offset 4"},
        {"Zm9v/A", "not URL-safe base64 at offset 4"},
        {"Zm 9", "not URL-safe base64 at offset 2"},
        {"Zm9vY", "impossible length of 5"},
        {"Zh", "ends in bits that belong to no byte"},
        {"Zm9=v", "impossible length"},
        {std::string(21848, 'A'), "holds over 16384 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 16));
        std::vector<std::uint8_t> out;
        const std::string reason = roundlog::DecodeBase64Url(c.text, out);
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
        EXPECT_TRUE(out.empty());
    }
}

// The decoder reads untrusted bytes: every one-byte change of a log is either refused with a
// reason or read as a log that encodes back to exactly those bytes (one log, one encoding).
TEST(RoundLog, EveryOneByteChangeIsRefusedOrReadAsTheLogOfThoseBytes)
{
    const std::vector<std::uint8_t> good = Encode(Sample());
    int accepted = 0;
    for (size_t at = 0; at < good.size(); ++at) {
        for (int value = 0; value < 256; ++value) {
            // The unchanged byte gives the original log, which would be counted as an accepted
            // change.
            if (value == good[at]) continue;
            std::vector<std::uint8_t> changed = good;
            changed[at] = static_cast<std::uint8_t>(value);
            RoundLog out;
            const std::string reason = Decode(changed, out);
            if (!reason.empty()) continue;
            ++accepted;
            ASSERT_EQ(Encode(out), changed) << "byte " << at << " = " << value;
        }
    }
    // The generator, the steps and the points take most values.
    EXPECT_GT(accepted, 1000);
}

TEST(RoundLog, ANumberNotInItsShortestFormIsRefused)
{
    std::vector<std::uint8_t> bytes = Encode(Sample());
    // The run count 3 (offset 11) written as 0x83 0x00.
    bytes[11] = 0x83;
    // Inserting shifts the rest along, so the fields after the count still line up and the count
    // still reads as 3; only its length is at fault.
    bytes.insert(bytes.begin() + 12, 0x00);
    RoundLog out;
    EXPECT_EQ(Decode(bytes, out), "a number in its frame runs is not in its shortest form");
}
