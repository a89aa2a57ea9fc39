// The SDL_mixer audio backend: effects on mixer channels, one music stream, volumes, pause/resume.
#pragma once

#include "engine/audio/SimpleAudioEngine.h"

#include <map>
#include <string>

struct Mix_Chunk;
typedef struct _Mix_Music Mix_Music;

namespace engine::sdl {

// Opens the audio device when made (unless `silent`). Without a device it logs one line and keeps
// only the state the facade asks about, so the game runs unchanged and silent.
class SdlAudioBackend : public AudioBackend {
public:
    explicit SdlAudioBackend(bool silent = false);
    ~SdlAudioBackend() override;

    bool hasDevice() const { return m_open; }
    // Whether effect `id` still plays (paused counts as playing); false without a device.
    bool isEffectPlaying(unsigned id) { return channelOf(id) >= 0; }

    void preloadMusic(const std::string& path) override;
    void playMusic(const std::string& path, bool loop) override;
    void stopMusic() override;
    void pauseMusic() override;
    void resumeMusic() override;
    bool isMusicPlaying() const override;
    void setMusicVolume(float volume) override;

    void preloadEffect(const std::string& path) override;
    void unloadEffect(const std::string& path) override;
    void playEffect(unsigned id, const std::string& path, bool loop) override;
    void stopEffect(unsigned id) override;
    void pauseEffect(unsigned id) override;
    void resumeEffect(unsigned id) override;
    void pauseAllEffects() override;
    void resumeAllEffects() override;
    void stopAllEffects() override;
    void setEffectsVolume(float volume) override;

private:
    Mix_Chunk* chunk(const std::string& path);
    Mix_Music* music(const std::string& path);
    // The channel still playing effect `id`, or -1.
    int channelOf(unsigned id);

    bool m_open = false;
    bool m_initedSubsystem = false;
    std::map<std::string, Mix_Chunk*> m_chunks;
    std::map<std::string, Mix_Music*> m_music;
    std::string m_musicPath;
    bool m_musicPlaying = false;  // state kept for the silent case
    struct Playing {
        int channel;
        Mix_Chunk* chunk;
    };
    std::map<unsigned, Playing> m_effects;
    int m_effectsVolume = 128;
};

} // namespace engine::sdl
