// SdlAudioBackend: SDL_mixer chunks and music cached by path; silent but consistent without a device.
#include "engine/sdl/SdlAudio.h"

#include "engine/system/Log.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>

namespace engine::sdl {

namespace {
// Plays effects on SDL_mixer channels and one music track, with loaded sounds cached by path until
// they are unloaded or the backend is destroyed. Callers name an effect by id; playEffect records
// which channel and chunk the id got, and the later per-effect calls go through channelOf, which
// checks that the record still holds. m_open guards the mixer calls: when it is false nothing is
// loaded, and the music flag alone answers isMusicPlaying.
int toMixVolume(float v) { return static_cast<int>(std::lround(std::clamp(v, 0.f, 1.f) * MIX_MAX_VOLUME)); }
}

SdlAudioBackend::SdlAudioBackend(bool silent)
{
    if (silent) return;
    if (!SDL_WasInit(SDL_INIT_AUDIO)) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            engine::log("audio: no device (%s); the game stays silent", SDL_GetError());
            return;
        }
        // Remembered so that the destructor shuts down the audio subsystem only if this object
        // started it.
        m_initedSubsystem = true;
    }
    Mix_Init(MIX_INIT_OGG);
    // Stereo at 44100 Hz in buffers of 1024 sample frames, so one buffer lasts about 23 ms.
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        engine::log("audio: no device (%s); the game stays silent", Mix_GetError());
        return;
    }
    m_open = true;
    // This limits how many effects sound at once: with 24 channels busy, playEffect drops the next
    // one.
    Mix_AllocateChannels(24);
}

SdlAudioBackend::~SdlAudioBackend()
{
    // Playback halts before the sounds are freed, and they are freed before the device closes.
    if (m_open) {
        Mix_HaltChannel(-1);
        Mix_HaltMusic();
    }
    for (auto& c : m_chunks) Mix_FreeChunk(c.second);
    for (auto& m : m_music) Mix_FreeMusic(m.second);
    if (m_open) {
        Mix_CloseAudio();
        Mix_Quit();
    }
    if (m_initedSubsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

Mix_Chunk* SdlAudioBackend::chunk(const std::string& path)
{
    if (!m_open) return nullptr;
    auto it = m_chunks.find(path);
    if (it != m_chunks.end()) return it->second;
    Mix_Chunk* c = Mix_LoadWAV(path.c_str());
    if (!c) engine::log("audio: cannot load %s: %s", path.c_str(), Mix_GetError());
    // A failed load is remembered too, so it is logged once.
    m_chunks[path] = c;
    return c;
}

Mix_Music* SdlAudioBackend::music(const std::string& path)
{
    if (!m_open) return nullptr;
    auto it = m_music.find(path);
    if (it != m_music.end()) return it->second;
    // NOTE: by content, not by name: Mix_LoadMUS trusts the extension, and a WAV named ".mp3"
    // then goes to the MP3 decoder, which complains on stderr and plays noise.
    SDL_RWops* rw = SDL_RWFromFile(path.c_str(), "rb");
    // The 1 hands the stream over to SDL_mixer, which closes it, so it must not be closed here.
    Mix_Music* m = rw ? Mix_LoadMUS_RW(rw, 1) : nullptr;
    if (!m) engine::log("audio: cannot load music %s: %s", path.c_str(), Mix_GetError());
    m_music[path] = m;
    return m;
}

void SdlAudioBackend::preloadMusic(const std::string& path) { music(path); }

void SdlAudioBackend::playMusic(const std::string& path, bool loop)
{
    // Path and flag are set before loading, so that without a device the music still counts as
    // playing.
    m_musicPath = path;
    m_musicPlaying = true;
    if (Mix_Music* m = music(path)) {
        if (Mix_PlayMusic(m, loop ? -1 : 1) != 0) engine::log("audio: cannot play %s: %s", path.c_str(), Mix_GetError());
    }
}

void SdlAudioBackend::stopMusic()
{
    m_musicPlaying = false;
    if (m_open) Mix_HaltMusic();
}

void SdlAudioBackend::pauseMusic()
{
    m_musicPlaying = false;
    if (m_open) Mix_PauseMusic();
}

void SdlAudioBackend::resumeMusic()
{
    if (!m_musicPath.empty()) m_musicPlaying = true;
    if (m_open) Mix_ResumeMusic();
}

bool SdlAudioBackend::isMusicPlaying() const
{
    if (!m_open) return m_musicPlaying;
    // Mix_PlayingMusic also reports paused music as playing, hence the second test.
    return Mix_PlayingMusic() && !Mix_PausedMusic();
}

void SdlAudioBackend::setMusicVolume(float volume)
{
    if (m_open) Mix_VolumeMusic(toMixVolume(volume));
}

void SdlAudioBackend::preloadEffect(const std::string& path) { chunk(path); }

void SdlAudioBackend::unloadEffect(const std::string& path)
{
    auto it = m_chunks.find(path);
    if (it == m_chunks.end()) return;
    Mix_Chunk* c = it->second;
    for (auto e = m_effects.begin(); e != m_effects.end();) {
        if (e->second.chunk == c) {
            if (channelOf(e->first) >= 0) Mix_HaltChannel(e->second.channel);
            e = m_effects.erase(e);
        } else {
            ++e;
        }
    }
    if (c) Mix_FreeChunk(c);
    // The entry goes even if it stood for a failed load, so the next use tries the file again.
    m_chunks.erase(it);
}

int SdlAudioBackend::channelOf(unsigned id)
{
    auto it = m_effects.find(id);
    if (it == m_effects.end() || !m_open) return -1;
    const int ch = it->second.channel;
    // NOTE: a channel is reused once its effect ends; only the same chunk still on it is ours.
    if (Mix_Playing(ch) && Mix_GetChunk(ch) == it->second.chunk) return ch;
    // The sound has ended or its channel now carries another chunk, so the id is forgotten.
    m_effects.erase(it);
    return -1;
}

void SdlAudioBackend::playEffect(unsigned id, const std::string& path, bool loop)
{
    Mix_Chunk* c = chunk(path);
    if (!c) return;
    // Forget effects that have ended, so the table stays small.
    for (auto it = m_effects.begin(); it != m_effects.end();)
        it = Mix_Playing(it->second.channel) ? std::next(it) : m_effects.erase(it);
    // The last argument counts extra repeats, so 0 plays once, whereas Mix_PlayMusic takes 1 for
    // that.
    const int ch = Mix_PlayChannel(-1, c, loop ? -1 : 0);
    if (ch < 0) return;  // every channel busy: this effect is dropped
    // An effect can end between the sweep above and the play call, and its channel be handed out
    // at once. Its old entry must go, or with the same chunk the old id would control the new
    // sound.
    for (auto it = m_effects.begin(); it != m_effects.end();)
        it = it->second.channel == ch ? m_effects.erase(it) : std::next(it);
    Mix_Volume(ch, m_effectsVolume);
    m_effects[id] = Playing{ch, c};
}

void SdlAudioBackend::stopEffect(unsigned id)
{
    const int ch = channelOf(id);
    if (ch >= 0) Mix_HaltChannel(ch);
    m_effects.erase(id);
}

void SdlAudioBackend::pauseEffect(unsigned id)
{
    const int ch = channelOf(id);
    if (ch >= 0) Mix_Pause(ch);
}

void SdlAudioBackend::resumeEffect(unsigned id)
{
    const int ch = channelOf(id);
    if (ch >= 0) Mix_Resume(ch);
}

void SdlAudioBackend::pauseAllEffects()
{
    // Mix_Playing stays true for a paused channel, so the entries survive the sweep in playEffect
    // and the ids still work after resuming.
    if (m_open) Mix_Pause(-1);
}

void SdlAudioBackend::resumeAllEffects()
{
    if (m_open) Mix_Resume(-1);
}

void SdlAudioBackend::stopAllEffects()
{
    if (m_open) Mix_HaltChannel(-1);
    m_effects.clear();
}

void SdlAudioBackend::setEffectsVolume(float volume)
{
    // Kept even without a device, and applied by playEffect to each channel it gets. A volume of
    // 0.5 becomes 64 of 128, and 1.7 is clamped to 1 and gives 128.
    m_effectsVolume = toMixVolume(volume);
    if (m_open) Mix_Volume(-1, m_effectsVolume);
}

} // namespace engine::sdl
