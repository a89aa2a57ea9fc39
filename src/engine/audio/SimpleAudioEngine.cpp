// SimpleAudioEngine: resolves sound files, keeps volumes and ids, forwards to the backend.
#include "engine/audio/SimpleAudioEngine.h"

#include "engine/system/FileUtils.h"
#include "engine/system/Log.h"

#include <algorithm>
#include <cstdio>

namespace engine {

namespace {
// Sound requests come in by file name, are resolved to a full path that must exist, and go on to
// one replaceable backend. The engine itself keeps what must outlive a backend: both volumes, the
// last music path with its loop flag, and the next effect id. The null backend plays nothing; it
// writes each call as a line of text and tracks simple music state, so the calls can be inspected.
// It is installed at construction and again by end(), so the forwarding methods use m_backend
// without a null check.
std::string fmtVolume(float v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", double(v));
    return buf;
}
// NaN is the one value unequal to itself and becomes 0; otherwise 1.7 gives 1 and -0.2 gives 0.
float clamp01(float v) { return v != v ? 0.f : std::min(1.f, std::max(0.f, v)); }
} // namespace

// ---- NullAudioBackend -------------------------------------------------------------------------

void NullAudioBackend::preloadMusic(const std::string& path) { m_calls.push_back("preloadMusic " + path); }
void NullAudioBackend::playMusic(const std::string& path, bool loop)
{
    m_calls.push_back("playMusic " + path + " loop=" + (loop ? "1" : "0"));
    m_music = path;
    m_musicLoop = loop;
    m_musicPlaying = true;
}
void NullAudioBackend::stopMusic()
{
    m_calls.push_back("stopMusic");
    m_musicPlaying = false;
}
void NullAudioBackend::pauseMusic()
{
    m_calls.push_back("pauseMusic");
    m_musicPlaying = false;
}
// While m_music is empty the call is recorded but the playing state stays as it is.
void NullAudioBackend::resumeMusic()
{
    m_calls.push_back("resumeMusic");
    if (!m_music.empty()) m_musicPlaying = true;
}
void NullAudioBackend::setMusicVolume(float volume)
{
    m_calls.push_back("setMusicVolume " + fmtVolume(volume));
    m_musicVolume = volume;
}
void NullAudioBackend::preloadEffect(const std::string& path) { m_calls.push_back("preloadEffect " + path); }
void NullAudioBackend::unloadEffect(const std::string& path) { m_calls.push_back("unloadEffect " + path); }
// The id appears only in the call text; m_effects gathers paths in play order, and stopping an
// effect does not take its path out.
void NullAudioBackend::playEffect(unsigned id, const std::string& path, bool loop)
{
    m_calls.push_back("playEffect " + std::to_string(id) + " " + path + " loop=" + (loop ? "1" : "0"));
    m_effects.push_back(path);
}
void NullAudioBackend::stopEffect(unsigned id) { m_calls.push_back("stopEffect " + std::to_string(id)); }
void NullAudioBackend::pauseEffect(unsigned id) { m_calls.push_back("pauseEffect " + std::to_string(id)); }
void NullAudioBackend::resumeEffect(unsigned id) { m_calls.push_back("resumeEffect " + std::to_string(id)); }
void NullAudioBackend::pauseAllEffects() { m_calls.push_back("pauseAllEffects"); }
void NullAudioBackend::resumeAllEffects() { m_calls.push_back("resumeAllEffects"); }
void NullAudioBackend::stopAllEffects() { m_calls.push_back("stopAllEffects"); }
void NullAudioBackend::setEffectsVolume(float volume)
{
    m_calls.push_back("setEffectsVolume " + fmtVolume(volume));
    m_effectsVolume = volume;
}

// ---- SimpleAudioEngine ------------------------------------------------------------------------

SimpleAudioEngine* SimpleAudioEngine::getInstance()
{
    static SimpleAudioEngine instance;
    return &instance;
}

SimpleAudioEngine::SimpleAudioEngine() : m_backend(new NullAudioBackend) {}

// The stops must come before the reset, while the old backend still exists to receive them. The
// singleton itself lives on with default settings, and effect ids start at 1 again.
void SimpleAudioEngine::end()
{
    SimpleAudioEngine* e = getInstance();
    e->m_backend->stopAllEffects();
    e->m_backend->stopMusic();
    e->m_backend.reset(new NullAudioBackend);
    e->m_musicPath.clear();
    e->m_musicLoop = false;
    e->m_musicVolume = 1.f;
    e->m_effectsVolume = 1.f;
    e->m_nextEffectId = 1;
}

void SimpleAudioEngine::setBackend(std::unique_ptr<AudioBackend> backend)
{
    // A null argument selects the null backend, which keeps m_backend non-null.
    m_backend = backend ? std::move(backend) : std::unique_ptr<AudioBackend>(new NullAudioBackend);
    // A new backend knows nothing of earlier volume calls, so the stored values are sent to it.
    // Music is not restarted here.
    m_backend->setMusicVolume(m_musicVolume);
    m_backend->setEffectsVolume(m_effectsVolume);
}

// Gives null while another kind of backend is installed. The engine keeps ownership, so the
// pointer dangles after setBackend() or end().
NullAudioBackend* SimpleAudioEngine::getNullBackend() const
{
    return dynamic_cast<NullAudioBackend*>(m_backend.get());
}

// fullPath is meaningful only when the result is true; it may already be overwritten when the
// existence check fails.
bool SimpleAudioEngine::resolve(const std::string& file, std::string& fullPath) const
{
    if (file.empty()) {
        log("SimpleAudioEngine: empty sound file name");
        return false;
    }
    FileUtils* fu = FileUtils::getInstance();
    fullPath = fu->fullPathForFilename(file);
    if (!fu->isFileExist(fullPath)) {
        log("SimpleAudioEngine: sound file %s not found", file.c_str());
        return false;
    }
    return true;
}

void SimpleAudioEngine::preloadBackgroundMusic(const std::string& file)
{
    std::string path;
    if (resolve(file, path)) m_backend->preloadMusic(path);
}

void SimpleAudioEngine::playBackgroundMusic(const std::string& file, bool loop)
{
    std::string path;
    // A failed lookup leaves the current music playing and its remembered path intact.
    if (!resolve(file, path)) return;
    m_musicPath = path;
    m_musicLoop = loop;
    m_backend->playMusic(path, loop);
}

void SimpleAudioEngine::stopBackgroundMusic(bool releaseData)
{
    m_backend->stopMusic();
    // Forgetting the path turns a later rewind into a no-op; without releaseData, a rewind starts
    // the stopped music again.
    if (releaseData) m_musicPath.clear();
}

void SimpleAudioEngine::pauseBackgroundMusic() { m_backend->pauseMusic(); }
void SimpleAudioEngine::resumeBackgroundMusic() { m_backend->resumeMusic(); }

void SimpleAudioEngine::rewindBackgroundMusic()
{
    if (m_musicPath.empty()) return;
    m_backend->stopMusic();
    // m_musicPath is already a full path, so it is not resolved again, and the loop flag of the
    // last play is reused.
    m_backend->playMusic(m_musicPath, m_musicLoop);
}

bool SimpleAudioEngine::isBackgroundMusicPlaying() const { return m_backend->isMusicPlaying(); }

void SimpleAudioEngine::setBackgroundMusicVolume(float volume)
{
    m_musicVolume = clamp01(volume);
    m_backend->setMusicVolume(m_musicVolume);
}

void SimpleAudioEngine::preloadEffect(const std::string& file)
{
    std::string path;
    if (resolve(file, path)) m_backend->preloadEffect(path);
}

// Skips the existence check of resolve(), so an effect whose file has since disappeared can still
// be unloaded.
void SimpleAudioEngine::unloadEffect(const std::string& file)
{
    m_backend->unloadEffect(FileUtils::getInstance()->fullPathForFilename(file));
}

unsigned SimpleAudioEngine::playEffect(const std::string& file, bool loop)
{
    std::string path;
    if (!resolve(file, path)) return 0;
    // The id is taken only after the file resolves, so failed plays use up none. With the counter
    // at 5, this call returns 5 and leaves 6.
    const unsigned id = m_nextEffectId++;
    if (m_nextEffectId == 0) m_nextEffectId = 1;  // 0 means "nothing played"
    m_backend->playEffect(id, path, loop);
    return id;
}

void SimpleAudioEngine::stopEffect(unsigned id)
{
    // 0 is what playEffect() returns on failure, so its result can be passed here unchecked. Other
    // ids go straight to the backend, as the engine keeps no list of live effects.
    if (id) m_backend->stopEffect(id);
}
void SimpleAudioEngine::pauseEffect(unsigned id)
{
    if (id) m_backend->pauseEffect(id);
}
void SimpleAudioEngine::resumeEffect(unsigned id)
{
    if (id) m_backend->resumeEffect(id);
}
void SimpleAudioEngine::pauseAllEffects() { m_backend->pauseAllEffects(); }
void SimpleAudioEngine::resumeAllEffects() { m_backend->resumeAllEffects(); }
void SimpleAudioEngine::stopAllEffects() { m_backend->stopAllEffects(); }

void SimpleAudioEngine::setEffectsVolume(float volume)
{
    // The clamped value is stored as well as sent, so that setBackend() can pass it to a later
    // backend.
    m_effectsVolume = clamp01(volume);
    m_backend->setEffectsVolume(m_effectsVolume);
}

} // namespace engine
