// The SDL_mixer backend on SDL's dummy audio driver, and its silent mode: the same answers to the
// facade either way; effect ids stay bound to their own sound when a mixer channel is reused.
#include "SdlTestUtil.h"

#include "engine/sdl/SdlAudio.h"

#include <SDL.h>

#include <cmath>
#include <fstream>

namespace {

// A mono 16-bit WAV of `seconds` of a 440 Hz tone.
std::string writeWav(const std::string& path, double seconds)
{
    const int rate = 22050;
    const int n = static_cast<int>(rate * seconds);
    std::ofstream f(path, std::ios::binary);
    auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    f.write("RIFF", 4); u32(36 + n * 2); f.write("WAVE", 4);
    f.write("fmt ", 4); u32(16); u16(1); u16(1); u32(rate); u32(rate * 2); u16(2); u16(16);
    f.write("data", 4); u32(n * 2);
    for (int i = 0; i < n; ++i) u16(static_cast<uint16_t>(static_cast<int16_t>(8000 * std::sin(i * 2 * M_PI * 440 / rate))));
    return path;
}

class SdlAudioTest : public ::testing::TestWithParam<bool> {
protected:
    testsupport::TempDir tmp;
};

TEST_P(SdlAudioTest, MusicStateFollowsPlayPauseResumeStop)
{
    const bool silent = GetParam();
    // A WAV under an MP3 name, as the asset pack ships its music: recognised by its content.
    const std::string song = writeWav(tmp / "song.mp3", 2.0);
    engine::sdl::SdlAudioBackend audio(silent);
    EXPECT_EQ(audio.hasDevice(), !silent);
    EXPECT_FALSE(audio.isMusicPlaying());
    audio.setMusicVolume(0.5f);
    audio.playMusic(song, true);
    EXPECT_TRUE(audio.isMusicPlaying());
    audio.pauseMusic();
    EXPECT_FALSE(audio.isMusicPlaying());
    audio.resumeMusic();
    EXPECT_TRUE(audio.isMusicPlaying());
    audio.stopMusic();
    EXPECT_FALSE(audio.isMusicPlaying());
}

TEST_P(SdlAudioTest, MissingFilesAreLoggedOnceAndPlayNothing)
{
    const bool silent = GetParam();
    std::vector<std::string> lines;
    engine::LogSink previous = engine::setLogSink([&](const std::string& l) { lines.push_back(l); });
    {
        engine::sdl::SdlAudioBackend audio(silent);
        lines.clear();
        audio.playEffect(1, tmp / "none.wav", false);
        audio.playEffect(2, tmp / "none.wav", false);
        audio.playMusic(tmp / "none.ogg", false);
        EXPECT_FALSE(audio.isEffectPlaying(1));
        audio.stopEffect(1);
        audio.unloadEffect(tmp / "none.wav");
    }
    engine::setLogSink(previous);
    // With a device: one line for the effect, one for the music. Silent: nothing is even opened.
    EXPECT_EQ(lines.size(), silent ? 0u : 2u);
}

INSTANTIATE_TEST_SUITE_P(DeviceAndSilent, SdlAudioTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "silent" : "dummyDevice"; });

TEST(SdlAudio, StoppingAnEndedEffectLeavesTheSoundNowOnItsChannel)
{
    testsupport::TempDir tmp;
    const std::string blip = writeWav(tmp / "blip.wav", 0.02);
    engine::sdl::SdlAudioBackend audio;
    ASSERT_TRUE(audio.hasDevice());
    audio.playEffect(1, blip, false);
    for (int i = 0; i < 100 && audio.isEffectPlaying(1); ++i) SDL_Delay(20);
    ASSERT_FALSE(audio.isEffectPlaying(1));
    // The next effect takes the freed channel; the old id must not reach it.
    audio.playEffect(2, blip, true);
    ASSERT_TRUE(audio.isEffectPlaying(2));
    audio.stopEffect(1);
    audio.pauseEffect(1);
    EXPECT_TRUE(audio.isEffectPlaying(2));
    audio.pauseEffect(2);
    EXPECT_TRUE(audio.isEffectPlaying(2));  // paused still holds its channel
    audio.stopEffect(2);
    EXPECT_FALSE(audio.isEffectPlaying(2));
}

} // namespace
