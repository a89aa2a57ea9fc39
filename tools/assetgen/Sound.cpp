// The pack's sounds: short 16-bit mono PCM WAV files synthesised from plain tones and noise, and
// the .mp3 ones encoded from such a WAV.
#include "Pack.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace pack {

using namespace assetlist;

namespace {

// Samples per second, for the synthesis as well as the WAV header; the two must agree or the pitch
// shifts.
constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

// A mono mixing buffer. The voices add to what is there, so they may overlap in any order, and
// sums beyond 1 are kept until writeSound clamps them. The fixed seed makes the noise the same on
// every run.
struct Synth {
    std::vector<double> buf;
    uint32_t seed = 12345;

    explicit Synth(double seconds) : buf((size_t)(seconds * kRate), 0.0) {}

    double noise()
    {
        // A linear congruential generator that wraps at 32 bits. The low bits of such a generator
        // repeat quickly, so the top 24 are used: 0 to 16777215, divided by 8388608, less 1, lies
        // in [-1, 1).
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) / 8388608.0 - 1.0;
    }

    // A note from t0 lasting len seconds: sine with a little overtone, attack and exponential decay.
    void note(double t0, double len, double freq, double gain, double decay = 6, double overtone = 0.3)
    {
        const size_t a = (size_t)(t0 * kRate), n = (size_t)(len * kRate);
        // A note that runs past the end of the buffer is cut there.
        for (size_t i = 0; i < n && a + i < buf.size(); ++i) {
            const double t = double(i) / kRate;
            // The attack climbs from zero to full in 5 ms (0.005 * 200 = 1), which avoids a click.
            // With decay 6 the level is down to about 5% after half a second.
            const double env = std::min(1.0, t * 200) * std::exp(-decay * t);
            buf[a + i] += gain * env * (std::sin(2 * kPi * freq * t) + overtone * std::sin(4 * kPi * freq * t));
        }
    }

    // A pitch sweep from f0 to f1.
    void sweep(double t0, double len, double f0, double f1, double gain)
    {
        const size_t a = (size_t)(t0 * kRate), n = (size_t)(len * kRate);
        double phase = 0;
        for (size_t i = 0; i < n && a + i < buf.size(); ++i) {
            const double u = double(i) / n;
            // The phase is summed up sample by sample because the pitch keeps changing; a sine of
            // frequency times time would bend the sweep. From 900 to 300, the middle sample adds a
            // step of 600 Hz.
            phase += 2 * kPi * (f0 + (f1 - f0) * u) / kRate;
            // Rises over the first fortieth of the sweep, then falls in a straight line to zero at
            // its end.
            const double env = std::min(1.0, u * 40) * (1 - u);
            buf[a + i] += gain * env * std::sin(phase);
        }
    }

    void burst(double t0, double len, double gain, double decay)
    {
        const size_t a = (size_t)(t0 * kRate), n = (size_t)(len * kRate);
        double low = 0;
        for (size_t i = 0; i < n && a + i < buf.size(); ++i) {
            // A one-pole low-pass: the value moves 35% of the way to each new noise sample, which
            // dulls the hiss.
            low += (noise() - low) * 0.35;
            buf[a + i] += gain * low * std::exp(-decay * double(i) / kRate);
        }
    }

    void buzz(double t0, double len, double freq, double gain)
    {
        const size_t a = (size_t)(t0 * kRate), n = (size_t)(len * kRate);
        double phase = 0;
        for (size_t i = 0; i < n && a + i < buf.size(); ++i) {
            const double u = double(i) / n;
            // This phase counts cycles, not radians. The pitch wobbles by 25 Hz to either side,
            // seven times a second: 520 swings between 495 and 545.
            phase += (freq + 25 * std::sin(2 * kPi * 7 * i / double(kRate))) / kRate;
            // The fraction of the cycle, stretched to -1 to 1, makes a sawtooth, and the half sine
            // below swells it in and out.
            const double saw = 2 * (phase - std::floor(phase)) - 1;
            buf[a + i] += gain * std::sin(kPi * u) * saw;
        }
    }

    // Notes given as semitones above A4 (0 = 440 Hz), one per step.
    void melody(double t0, double step, const std::vector<int>& tones, double gain, double hold = 1.6)
    {
        // Tones of -100 and below are rests that still take up their step. A hold above 1 lets a
        // note ring into the next one: step 0.1 with 1.6 sounds for 0.16 s. Tone 12 is 880 Hz.
        for (size_t i = 0; i < tones.size(); ++i)
            if (tones[i] > -100) note(t0 + i * step, step * hold, 440.0 * std::pow(2.0, tones[i] / 12.0), gain, 4);
    }
};

// Expects a fresh buffer of len seconds. The melodies ignore len and are cut by the buffer's end
// if they run longer.
void compose(Synth& s, Tone tone, double len)
{
    switch (tone) {
    case Tone::Click: s.note(0, len, 1320, 0.5, 40); break;
    case Tone::Pop: s.sweep(0, len, 900, 300, 0.6); break;
    case Tone::Slap: s.burst(0, len, 0.9, 25); s.note(0, len, 120, 0.5, 20); break;
    case Tone::Great: s.melody(0, 0.09, {3, 7, 10, 15}, 0.35); break;
    case Tone::Crash: s.burst(0, len, 1.0, 7); s.sweep(0, len, 160, 40, 0.6); break;
    case Tone::Step: s.burst(0, len, 0.4, 90); break;
    case Tone::Buzz: s.buzz(0, len, 520, 0.3); break;
    case Tone::Notice: s.melody(0, 0.1, {12, 19}, 0.4, 1.2); break;
    case Tone::Fall: s.sweep(0, len, 700, 180, 0.45); break;
    case Tone::Jingle0: s.melody(0, 0.15, {0, -2, -5, -9}, 0.35); break;
    case Tone::Jingle2: s.melody(0, 0.2, {0, 4, 7, 4, 7, 12, -100, 7, 12}, 0.3, 1.5); break;
    case Tone::Jingle:
        s.melody(0, 0.25, {0, 4, 7, 12, 7, 12, 16, -100, 12, 16, 19, 24, -100, 19, 24, -100, 12, 16, 19, 24, 24, 24},
                 0.28, 1.4);
        break;
    case Tone::Clear: s.melody(0, 0.14, {0, 4, 7, 12, -100, 12, 12}, 0.35); break;
    case Tone::Start: s.melody(0, 0.12, {-5, 0, 4, 7, 12}, 0.35); break;
    case Tone::Trophy: s.melody(0, 0.1, {12, 16, 19, 24, 28}, 0.3, 2.5); break;
    case Tone::Production: s.melody(0, 0.25, {0, 7, 4, 9, 7, 12, 11, 12, -100, 0, 12}, 0.25); break;
    case Tone::Music: {
        // Four bars of a light loop: bass on every beat, a tune over it.
        const double beat = 0.25;
        const int bass[] = {-24, -24, -17, -17, -19, -19, -22, -22};
        // Each bass entry lasts four beats, so the eight entries fill 32 beats, or 8 seconds, as
        // do the 32 steps of the tune. The entry -24 is 110 Hz.
        for (int b = 0; b < 32; ++b) s.note(b * beat, beat, 440.0 * std::pow(2.0, bass[(b / 4) % 8] / 12.0), 0.25, 8);
        s.melody(0, beat, {0, 4, 7, 4, 9, 7, 4, 2, 0, 2, 4, 7, 5, 4, 2, -100, 0, 4, 7, 12, 11, 9, 7, 5, 4, 5, 7, 4, 2,
                           0, -100, -100},
                 0.18);
        break;
    }
    }
}

// Low byte first, as WAV requires, whatever the byte order of the machine: 0x1234 becomes 34 12.
void put16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(v & 0xff);
    out.push_back((v >> 8) & 0xff);
}

void put32(std::vector<uint8_t>& out, uint32_t v)
{
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

// Encodes the WAV file `from` into the MP3 file `to` with LAME (Debian package lame;
// PELLORA_LAME names another): constant 64 kbit/s, mono, no tags but LAME's own header, whose
// bytes depend on the samples alone, so the pack stays the same on every run.
bool encodeMp3(const std::string& from, const std::string& to)
{
    const char* env = std::getenv("PELLORA_LAME");
    // An empty variable counts as unset.
    const std::string program = env && *env ? env : "lame";
    // The arguments go to the program directly, without a shell, so spaces in paths need no
    // quoting. execvp needs the closing null pointer.
    const char* argv[] = {program.c_str(), "--quiet", "--noreplaygain", "-m", "m", "-b", "64",
                          from.c_str(),    to.c_str(), nullptr};
    const pid_t pid = fork();
    if (pid < 0) {
        std::fprintf(stderr, "assetgen: cannot fork for %s: %s\n", program.c_str(), std::strerror(errno));
        return false;
    }
    if (pid == 0) {
        execvp(argv[0], const_cast<char* const*>(argv));
        std::fprintf(stderr, "assetgen: cannot run %s (Debian package lame): %s\n", program.c_str(),
                     std::strerror(errno));
        // execvp returns only on failure. _exit ends the child without flushing the output buffers
        // it inherited, which could print the parent's text twice.
        _exit(127);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        // Status 127 means that the child has already printed its own message, so no second line
        // follows.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 127)
            std::fprintf(stderr, "assetgen: %s could not encode %s\n", program.c_str(), to.c_str());
        return false;
    }
    return true;
}

} // namespace

bool writeSound(const std::string& root, const Sound& sound)
{
    if (!makeParents(root, sound.file)) return false;
    Synth s(sound.seconds);
    compose(s, sound.tone, sound.seconds);
    const uint32_t frames = (uint32_t)s.buf.size();
    std::vector<uint8_t> out;
    out.reserve(44 + frames * 2);
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    // The bytes after this field: 36 of header plus the samples. One second has 22050 frames, so
    // 44100 bytes of data, and 44136 stands here.
    put32(out, 36 + frames * 2);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(out, 16);
    put16(out, 1);           // PCM
    put16(out, 1);           // mono
    put32(out, kRate);
    put32(out, kRate * 2);   // bytes per second
    put16(out, 2);           // block align
    put16(out, 16);          // bits per sample
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    put32(out, frames * 2);
    for (size_t i = 0; i < frames; ++i) {
        // A short fade at both ends keeps clicks out of loops and cut-offs.
        const double fade = std::min(1.0, std::min(double(i), double(frames - 1 - i)) / 64.0);
        // Mixed voices can exceed full scale; without the clamp the conversion to 16 bits would
        // wrap into loud cracks.
        const double v = std::max(-1.0, std::min(1.0, s.buf[i] * fade));
        put16(out, (uint16_t)(int16_t)std::lround(v * 32000));
    }
    const std::string path = root + "/" + sound.file;
    const bool mp3 = path.size() > 4 && path.compare(path.size() - 4, 4, ".mp3") == 0;
    // The encoder reads from a file, so an MP3 first goes to a neighbour: "a.mp3" is made from
    // "a.mp3.wav".
    const std::string wavPath = mp3 ? path + ".wav" : path;
    std::ofstream f(wavPath, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(out.data()), (std::streamsize)out.size());
    f.close();
    if (!f) {
        std::fprintf(stderr, "assetgen: cannot write %s\n", wavPath.c_str());
        return false;
    }
    if (!mp3) return true;
    const bool ok = encodeMp3(wavPath, path);
    // Removed whether or not the encoding worked, so that no intermediate file stays in the pack.
    std::remove(wavPath.c_str());
    return ok;
}

} // namespace pack
