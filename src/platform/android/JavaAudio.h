// JavaAudio: the sound engine's backend in the library, playing through static methods of the Java class GameAudio.
#pragma once

#include <jni.h>

#include "engine/audio/SimpleAudioEngine.h"

namespace android {

// The Java class whose static methods play the sounds (the platform's players on a phone).
extern const char kAudioClass[];

// Forwards every call one-to-one to a static method of GameAudio, with the same arguments:
//   preloadMusic(String) playMusic(String, boolean) stopMusic() pauseMusic() resumeMusic()
//   isMusicPlaying()Z setMusicVolume(float)
//   preloadEffect(String) unloadEffect(String) playEffect(int, String, boolean) stopEffect(int)
//   pauseEffect(int) resumeEffect(int) pauseAllEffects() resumeAllEffects() stopAllEffects()
//   setEffectsVolume(float)
// A method the class lacks is skipped (isMusicPlaying then answers false); a Java exception is
// logged and cleared. Calls come on the GL thread; another thread is attached for the call.
class JavaAudioBackend : public engine::AudioBackend {
public:
    // `audioClass` is a global reference, kept for the process.
    JavaAudioBackend(JNIEnv* env, jclass audioClass);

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
    enum Method {
        kPreloadMusic, kPlayMusic, kStopMusic, kPauseMusic, kResumeMusic, kIsMusicPlaying, kSetMusicVolume,
        kPreloadEffect, kUnloadEffect, kPlayEffect, kStopEffect, kPauseEffect, kResumeEffect,
        kPauseAllEffects, kResumeAllEffects, kStopAllEffects, kSetEffectsVolume, kMethodCount
    };
    void callVoid(Method m, ...) const;
    void callPath(Method m, const std::string& path) const;

    jclass m_class;
    jmethodID m_methods[kMethodCount] = {};
};

// Finds GameAudio (with the loader of the class that loads the library, so from JNI_OnLoad) and
// installs its backend in the sound engine. Without the class the game stays silent (the null
// backend), with one log line.
void InstallJavaAudio(JNIEnv* env);

} // namespace android
