// JavaAudio: the sound engine's calls as static calls of net.brindlewick.Pellora.GameAudio.
#include "platform/android/JavaAudio.h"

#include <cstdarg>
#include <memory>

#include "engine/core/Utf8.h"
#include "engine/system/Log.h"
#include "platform/android/JniBridge.h"

namespace android {

// Turns each sound call of the engine into a static call on one Java class. InstallJavaAudio finds
// the class and hands the engine a backend, whose constructor looks up all method ids once; later
// calls go through callVoid or callPath, or make their own call where the arguments or the result
// differ. A missing method or environment, or a path string that cannot be made, drops that one
// call, and Java exceptions are cleared before control returns to the engine.
const char kAudioClass[] = "net/brindlewick/Pellora/GameAudio";

namespace {

struct MethodSpec {
    const char* name;
    // JNI descriptor, parameters in brackets and then the result: "(ILjava/lang/String;Z)V" takes
    // an int, a String and a boolean and returns nothing. It must match the Java method exactly or
    // the lookup fails.
    const char* signature;
};

// In the order of JavaAudioBackend::Method.
const MethodSpec kMethods[] = {
    {"preloadMusic", "(Ljava/lang/String;)V"},
    {"playMusic", "(Ljava/lang/String;Z)V"},
    {"stopMusic", "()V"},
    {"pauseMusic", "()V"},
    {"resumeMusic", "()V"},
    {"isMusicPlaying", "()Z"},
    {"setMusicVolume", "(F)V"},
    {"preloadEffect", "(Ljava/lang/String;)V"},
    {"unloadEffect", "(Ljava/lang/String;)V"},
    {"playEffect", "(ILjava/lang/String;Z)V"},
    {"stopEffect", "(I)V"},
    {"pauseEffect", "(I)V"},
    {"resumeEffect", "(I)V"},
    {"pauseAllEffects", "()V"},
    {"resumeAllEffects", "()V"},
    {"stopAllEffects", "()V"},
    {"setEffectsVolume", "(F)V"},
};

// A Java string of the path, or null (logged and cleared) when it cannot be made. From UTF-16, as
// the bridge's strings: NewStringUTF would take modified UTF-8, not the path's UTF-8.
jstring NewPath(JNIEnv* env, const std::string& path)
{
    // The data pointer of an empty vector may be null, so an empty path passes this address with
    // length 0.
    static const jchar kNone = 0;
    const std::vector<uint16_t> units = engine::utf8::toUtf16(path);
    jstring s = env->NewString(units.empty() ? &kNone : units.data(), static_cast<jsize>(units.size()));
    if (!s) ClearException(env);
    return s;
}

} // namespace

// `audioClass` must be a global reference, since later calls use it after the installing call has
// returned. `env` is used only here: a JNIEnv belongs to one thread, so each call fetches its own.
JavaAudioBackend::JavaAudioBackend(JNIEnv* env, jclass audioClass) : m_class(audioClass)
{
    // Catches a method added to the enum but not to the table; a wrong order would still compile.
    static_assert(sizeof kMethods / sizeof kMethods[0] == kMethodCount, "one name and signature per method");
    for (int i = 0; i < kMethodCount; ++i) {
        m_methods[i] = env->GetStaticMethodID(m_class, kMethods[i].name, kMethods[i].signature);
        if (!m_methods[i]) {
            // A failed lookup leaves an exception pending, and the next lookup must not run with
            // one.
            if (env->ExceptionCheck()) env->ExceptionClear();
            engine::log("JNI : %s.%s%s missing; that sound call is skipped", kAudioClass, kMethods[i].name,
                        kMethods[i].signature);
        }
    }
}

void JavaAudioBackend::callVoid(Method m, ...) const
{
    if (!m_methods[m]) return;
    JniEnvScope scope;
    JNIEnv* env = scope.env();
    if (!env) return;
    va_list args;
    va_start(args, m);
    env->CallStaticVoidMethodV(m_class, m_methods[m], args);
    va_end(args);
    ClearException(env);
}

// Only for methods whose signature is "(Ljava/lang/String;)V".
void JavaAudioBackend::callPath(Method m, const std::string& path) const
{
    if (!m_methods[m]) return;
    JniEnvScope scope;
    JNIEnv* env = scope.env();
    if (!env) return;
    jstring jpath = NewPath(env, path);
    if (!jpath) return;
    env->CallStaticVoidMethod(m_class, m_methods[m], jpath);
    ClearException(env);
    // Released now, because a local reference otherwise lasts until control returns to Java, and
    // many sounds may start before then.
    env->DeleteLocalRef(jpath);
}

void JavaAudioBackend::preloadMusic(const std::string& path) { callPath(kPreloadMusic, path); }

// Does the steps of callPath itself because the Java method takes the loop flag after the path.
void JavaAudioBackend::playMusic(const std::string& path, bool loop)
{
    if (!m_methods[kPlayMusic]) return;
    JniEnvScope scope;
    JNIEnv* env = scope.env();
    if (!env) return;
    jstring jpath = NewPath(env, path);
    if (!jpath) return;
    env->CallStaticVoidMethod(m_class, m_methods[kPlayMusic], jpath, static_cast<jboolean>(loop ? JNI_TRUE : JNI_FALSE));
    ClearException(env);
    env->DeleteLocalRef(jpath);
}

void JavaAudioBackend::stopMusic() { callVoid(kStopMusic); }
void JavaAudioBackend::pauseMusic() { callVoid(kPauseMusic); }
void JavaAudioBackend::resumeMusic() { callVoid(kResumeMusic); }

bool JavaAudioBackend::isMusicPlaying() const
{
    if (!m_methods[kIsMusicPlaying]) return false;
    JniEnvScope scope;
    JNIEnv* env = scope.env();
    if (!env) return false;
    const jboolean playing = env->CallStaticBooleanMethod(m_class, m_methods[kIsMusicPlaying]);
    // The returned value means nothing if Java threw, so the exception is checked before it is
    // read.
    if (ClearException(env)) return false;
    return playing == JNI_TRUE;
}

// NOTE: a float passes through C varargs as a double; JNI's V calls read a jfloat argument so.
void JavaAudioBackend::setMusicVolume(float volume) { callVoid(kSetMusicVolume, static_cast<jdouble>(volume)); }
void JavaAudioBackend::preloadEffect(const std::string& path) { callPath(kPreloadEffect, path); }
void JavaAudioBackend::unloadEffect(const std::string& path) { callPath(kUnloadEffect, path); }

void JavaAudioBackend::playEffect(unsigned id, const std::string& path, bool loop)
{
    if (!m_methods[kPlayEffect]) return;
    JniEnvScope scope;
    JNIEnv* env = scope.env();
    if (!env) return;
    jstring jpath = NewPath(env, path);
    if (!jpath) return;
    // Java's int is signed, so an id above 2147483647 arrives negative: 4294967295 becomes -1. The
    // stop, pause and resume calls convert the same way, so the ids still match.
    env->CallStaticVoidMethod(m_class, m_methods[kPlayEffect], static_cast<jint>(id), jpath,
                              static_cast<jboolean>(loop ? JNI_TRUE : JNI_FALSE));
    ClearException(env);
    env->DeleteLocalRef(jpath);
}

void JavaAudioBackend::stopEffect(unsigned id) { callVoid(kStopEffect, static_cast<jint>(id)); }
void JavaAudioBackend::pauseEffect(unsigned id) { callVoid(kPauseEffect, static_cast<jint>(id)); }
void JavaAudioBackend::resumeEffect(unsigned id) { callVoid(kResumeEffect, static_cast<jint>(id)); }
void JavaAudioBackend::pauseAllEffects() { callVoid(kPauseAllEffects); }
void JavaAudioBackend::resumeAllEffects() { callVoid(kResumeAllEffects); }
void JavaAudioBackend::stopAllEffects() { callVoid(kStopAllEffects); }
void JavaAudioBackend::setEffectsVolume(float volume) { callVoid(kSetEffectsVolume, static_cast<jdouble>(volume)); }

// Call it on a thread that came in from Java: on a thread attached from native code, FindClass
// searches the system class loader and misses the app's classes.
void InstallJavaAudio(JNIEnv* env)
{
    jclass local = env->FindClass(kAudioClass);
    if (!local) {
        // FindClass has left an exception pending, which would otherwise surface in Java or upset
        // the next JNI call.
        env->ExceptionClear();
        engine::log("JNI : class %s not found; the game plays no sound", kAudioClass);
        return;
    }
    // NOTE: kept for the process, as the activity class is: the sound engine lives until exit.
    jclass audioClass = static_cast<jclass>(env->NewGlobalRef(local));
    // The global reference now keeps the class loaded, and with it the method ids valid.
    env->DeleteLocalRef(local);
    engine::SimpleAudioEngine::getInstance()->setBackend(std::make_unique<JavaAudioBackend>(env, audioClass));
}

} // namespace android
