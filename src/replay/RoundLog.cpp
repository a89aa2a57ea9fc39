// RoundLog: the byte format's writer and its strict reader, and URL-safe base64.
#include "replay/RoundLog.h"

#include <cmath>
#include <cstring>

namespace roundlog {

namespace {

// Packs a round log into a compact byte string and reads it back, with a URL-safe base64 layer for
// text. addFrame and addTouch build the log; Encode writes version, generator state, start delay,
// frame runs, touches, points and total, and Decode must read the same fields in the same order.
// Decode fills a local log and hands it over only after the last check, and both decoders return
// an empty string for success or the reason for refusal. Floats travel as their raw bits, so a
// time step comes back exactly.
std::uint32_t BitsOf(float f)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

// Low byte first by shifting, so the result does not depend on the machine's byte order: 0x1234
// becomes 34 12.
void PutU16(std::vector<std::uint8_t>& out, std::uint16_t v)
{
    out.push_back(static_cast<std::uint8_t>(v & 0xff));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>((v >> (8 * i)) & 0xff));
}

// Seven bits per byte, lowest first, with the top bit set while more follow: 300 becomes ac 02,
// and 0 still takes one byte.
void PutVarint(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    while (v >= 0x80) {
        out.push_back(static_cast<std::uint8_t>((v & 0x7f) | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<std::uint8_t>(v));
}

void PutSigned(std::vector<std::uint8_t>& out, int v)
{
    const std::uint32_t u = static_cast<std::uint32_t>(v);
    // Moves the sign to the lowest bit so that small negative numbers stay short: 3 becomes 6 and
    // -3 becomes 5. The shift is done unsigned, where it cannot overflow.
    PutVarint(out, v < 0 ? ~(u << 1) : u << 1);
}

// Reads fields in order; the first fault names the field it was reading and stops everything after.
class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

    bool u8(const char* field, std::uint8_t& v)
    {
        if (!need(1, field)) return false;
        v = m_data[m_pos++];
        return true;
    }
    bool u16(const char* field, std::uint16_t& v)
    {
        if (!need(2, field)) return false;
        v = static_cast<std::uint16_t>(m_data[m_pos] | (m_data[m_pos + 1] << 8));
        m_pos += 2;
        return true;
    }
    bool u32(const char* field, std::uint32_t& v)
    {
        if (!need(4, field)) return false;
        v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(m_data[m_pos + i]) << (8 * i);
        m_pos += 4;
        return true;
    }
    bool varint(const char* field, std::uint32_t& v)
    {
        v = 0;
        for (int i = 0; i < 5; ++i) {
            std::uint8_t b = 0;
            if (!u8(field, b)) return false;
            // Four bytes have given 28 bits, so the fifth may add only four; a larger value or
            // another continuation bit is refused.
            if (i == 4 && b > 0x0f) return fail(std::string("a number in its ") + field + " does not fit 32 bits");
            v |= static_cast<std::uint32_t>(b & 0x7f) << (7 * i);
            if (!(b & 0x80)) {
                // One form per number: the same log is always the same bytes.
                if (b == 0 && i > 0) return fail(std::string("a number in its ") + field + " is not in its shortest form");
                return true;
            }
        }
        return fail(std::string("a number in its ") + field + " does not fit 32 bits");
    }
    bool signedInt(const char* field, int& v)
    {
        std::uint32_t u = 0;
        if (!varint(field, u)) return false;
        const std::uint32_t magnitude = u >> 1;
        // Undoes PutSigned: 5 has magnitude 2 and its low bit set, which gives -2 - 1 = -3.
        // Subtracting 1 last reaches the smallest int without overflow.
        v = (u & 1) ? -static_cast<int>(magnitude) - 1 : static_cast<int>(magnitude);
        return true;
    }
    // Keeps the first reason and returns false, so that a read can fail in one expression. The
    // reads do not look at m_reason themselves: the caller has to stop at the first false.
    bool fail(const std::string& reason)
    {
        if (m_reason.empty()) m_reason = reason;
        return false;
    }
    std::size_t left() const { return m_size - m_pos; }
    const std::string& reason() const { return m_reason; }

private:
    bool need(std::size_t n, const char* field)
    {
        // m_pos never passes m_size, so this subtraction cannot wrap, whereas m_pos + n could.
        if (m_size - m_pos >= n) return true;
        return fail(std::string("the log ends inside its ") + field);
    }

    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
    std::string m_reason;
};

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Must stay the inverse of kAlphabet. Any other character gives -1, also '+', '/' and '='.
int SextetOf(char c)
{
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '-') return 62;
    if (c == '_') return 63;
    return -1;
}

} // namespace

float StepOf(const FrameRun& run)
{
    float f = 0.f;
    std::memcpy(&f, &run.bits, sizeof f);
    return f;
}

// Joins the frame to the last run when its step has the same bits, so sixty equal steps make one
// run of count 60. A full count starts a new run instead of wrapping to 0.
void RoundLog::addFrame(float dt)
{
    const std::uint32_t bits = BitsOf(dt);
    if (!frames.empty() && frames.back().bits == bits && frames.back().count < UINT32_MAX) {
        ++frames.back().count;
        return;
    }
    frames.push_back(FrameRun{bits, 1});
}

// Stamps the touch with the number of frames logged so far, so it must be added before the frame
// that follows it.
void RoundLog::addTouch(TouchKind kind) { touches.push_back(Touch{frameCount(), kind}); }

std::uint32_t RoundLog::frameCount() const
{
    std::uint64_t n = 0;
    for (const FrameRun& r : frames) n += r.count;
    return n > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(n);
}

void RoundLog::clear() { *this = RoundLog(); }

bool operator==(const RoundLog& a, const RoundLog& b)
{
    if (std::memcmp(a.generator, b.generator, sizeof a.generator) != 0) return false;
    // Compares bits, not values: a NaN delay equals itself, while 0 and -0 differ, as they do in
    // the encoded bytes.
    if (BitsOf(a.startDelay) != BitsOf(b.startDelay) || a.total != b.total) return false;
    if (a.frames.size() != b.frames.size() || a.touches.size() != b.touches.size()) return false;
    for (size_t i = 0; i < a.frames.size(); ++i)
        if (a.frames[i].bits != b.frames[i].bits || a.frames[i].count != b.frames[i].count) return false;
    for (size_t i = 0; i < a.touches.size(); ++i)
        if (a.touches[i].afterFrame != b.touches[i].afterFrame || a.touches[i].kind != b.touches[i].kind) return false;
    for (int i = 0; i < kMosquitoes; ++i)
        if (a.points[i] != b.points[i]) return false;
    return true;
}

std::vector<std::uint8_t> Encode(const RoundLog& log)
{
    std::vector<std::uint8_t> out;
    out.reserve(64 + log.frames.size() * 6 + log.touches.size() * 2);
    out.push_back(kVersion);
    for (std::uint16_t g : log.generator) PutU16(out, g);
    PutU32(out, BitsOf(log.startDelay));
    PutVarint(out, static_cast<std::uint32_t>(log.frames.size()));
    for (const FrameRun& r : log.frames) {
        PutU32(out, r.bits);
        PutVarint(out, r.count);
    }
    PutVarint(out, static_cast<std::uint32_t>(log.touches.size()));
    std::uint32_t previous = 0;
    for (const Touch& t : log.touches) {
        // Stores the gap to the previous touch: frames 30 and 45 become 30 and 15. Touches must be
        // in frame order, or the unsigned difference wraps to a huge gap.
        PutVarint(out, t.afterFrame - previous);
        out.push_back(t.kind);
        previous = t.afterFrame;
    }
    for (int p : log.points) PutSigned(out, p);
    PutSigned(out, log.total);
    return out;
}

std::string Decode(const std::uint8_t* data, std::size_t size, RoundLog& out)
{
    out.clear();
    if (size == 0) return "the log is empty";
    if (size > kMaxBytes)
        return "the log is " + std::to_string(size) + " bytes, over the " + std::to_string(kMaxBytes) + " allowed";
    if (data[0] != kVersion)
        return "the log is of version " + std::to_string(data[0]) + ", not " + std::to_string(kVersion);

    Reader in(data + 1, size - 1);
    RoundLog log;
    for (std::uint16_t& g : log.generator)
        if (!in.u16("generator state", g)) return in.reason();
    std::uint32_t delayBits = 0;
    if (!in.u32("start delay", delayBits)) return in.reason();
    std::memcpy(&log.startDelay, &delayBits, sizeof delayBits);
    if (!std::isfinite(log.startDelay) || log.startDelay < 0.f || log.startDelay > kMaxStartDelay)
        return "its start delay is not a number of seconds from 0 to " + std::to_string(int(kMaxStartDelay));

    std::uint32_t runs = 0;
    if (!in.varint("frame runs", runs)) return in.reason();
    if (runs == 0) return "it has no frames";
    // Each run takes at least 5 bytes: a count beyond what is left cannot be true.
    if (runs > in.left() / 5) return "the log ends inside its frame runs";
    std::uint64_t frames = 0;
    for (std::uint32_t i = 0; i < runs; ++i) {
        FrameRun r;
        if (!in.u32("frame runs", r.bits) || !in.varint("frame runs", r.count)) return in.reason();
        if (r.count == 0) return "frame run " + std::to_string(i + 1) + " has no frames";
        const float dt = StepOf(r);
        if (!std::isfinite(dt) || !(dt >= 0.f) || dt > kMaxTimeStep)
            return "frame run " + std::to_string(i + 1) + " has a time step that is not a number of seconds from 0 "
                   "to 1";
        // Summed in 64 bits and checked after each run, so large counts cannot wrap back under the
        // limit.
        frames += r.count;
        if (frames > kMaxFrames) return "it has more than " + std::to_string(kMaxFrames) + " frames";
        log.frames.push_back(r);
    }

    std::uint32_t touches = 0;
    if (!in.varint("touches", touches)) return in.reason();
    // A touch takes at least two bytes, a gap and its kind, so 11 bytes left can hold 5 touches at
    // most.
    if (touches > in.left() / 2) return "the log ends inside its touches";
    std::uint64_t after = 0;
    for (std::uint32_t i = 0; i < touches; ++i) {
        std::uint32_t gap = 0;
        std::uint8_t kind = 0;
        if (!in.varint("touches", gap) || !in.u8("touches", kind)) return in.reason();
        if (kind != kPress && kind != kRelease)
            return "touch " + std::to_string(i + 1) + " is of unknown kind " + std::to_string(kind);
        after += gap;
        // The replay applies a touch before the frame of that number, so a frame must still
        // follow: with 100 frames, 99 is the highest allowed.
        if (after >= frames) return "touch " + std::to_string(i + 1) + " comes after the round's last frame";
        log.touches.push_back(Touch{static_cast<std::uint32_t>(after), static_cast<TouchKind>(kind)});
    }

    for (int i = 0; i < kMosquitoes; ++i) {
        if (!in.signedInt("points", log.points[i])) return in.reason();
        if (log.points[i] < 0 || log.points[i] > kMaxPoints)
            return "mosquito " + std::to_string(i + 1) + " has " + std::to_string(log.points[i]) +
                   " points, outside 0 to " + std::to_string(kMaxPoints);
    }
    if (!in.signedInt("total", log.total)) return in.reason();
    // Only the range is checked here; whether points and total are true is for VerifyRoundLog to
    // find out.
    if (log.total < 0 || log.total > kMaxPoints * kMosquitoes)
        return "its total " + std::to_string(log.total) + " is outside 0 to " + std::to_string(kMaxPoints * kMosquitoes);
    if (in.left() != 0) return std::to_string(in.left()) + " bytes follow the end of the log";
    // The only place that fills out: each refusal above leaves it empty.
    out = std::move(log);
    return std::string();
}

std::string EncodeBase64Url(const std::vector<std::uint8_t>& bytes)
{
    std::string out;
    // Rounds up to whole groups: 4 bytes reserve 8 characters, though only 6 are written, as no
    // '=' is added.
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const std::uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        for (int k = 3; k >= 0; --k) out += kAlphabet[(v >> (6 * k)) & 63];
    }
    if (i + 1 == bytes.size()) {
        // One byte left over fills two characters, the second ending in four zero bits: 0x41
        // becomes QQ.
        const std::uint32_t v = bytes[i] << 16;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
    } else if (i + 2 == bytes.size()) {
        const std::uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
    }
    return out;
}

std::string DecodeBase64Url(const std::string& text, std::vector<std::uint8_t>& out)
{
    out.clear();
    size_t length = text.size();
    // Padding is optional and is dropped only from a text whose full length is a multiple of 4;
    // any other '=' fails in the loop.
    if (length % 4 == 0 && length > 0 && text[length - 1] == '=') {
        --length;
        if (text[length - 1] == '=') --length;
    }
    if (length % 4 == 1) return "the base64 text has an impossible length of " + std::to_string(text.size());
    // Checked before anything is decoded. 6 characters give 1 * 3 + 1 = 4 bytes.
    if (length / 4 * 3 + (length % 4 ? length % 4 - 1 : 0) > kMaxBytes)
        return "the base64 text holds over " + std::to_string(kMaxBytes) + " bytes";
    std::uint32_t acc = 0;
    int bits = 0;
    for (size_t i = 0; i < length; ++i) {
        const int v = SextetOf(text[i]);
        if (v < 0) {
            out.clear();
            return "the base64 text has a character that is not URL-safe base64 at offset " + std::to_string(i);
        }
        // At most 6 bits wait from before, so only the low 12 matter and older ones may fall off
        // the top.
        acc = (acc << 6) | static_cast<std::uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>((acc >> bits) & 0xff));
        }
    }
    // The bits left over must be zero: otherwise two texts would name the same bytes.
    if (bits > 0 && (acc & ((1u << bits) - 1)) != 0) {
        out.clear();
        return "the base64 text ends in bits that belong to no byte";
    }
    return std::string();
}

} // namespace roundlog
