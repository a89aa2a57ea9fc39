// JniBridge: the globals, the attach-for-the-call rule, conversions, and the calls of the activity's static methods.
#include "platform/android/JniBridge.h"

#include <cstdint>
#include <vector>

#include "engine/core/Utf8.h"
#include "engine/system/Log.h"
#include "engine/system/MessageBox.h"
#include "platform/android/CommonInterface_Android.h"
#include "platform/android/InterstitialInterface_Android.h"

JavaVM* gJavaVM = nullptr;
jclass mClass = nullptr;
jobject mObject = nullptr;
jmethodID mid = nullptr;

namespace android {

namespace {

// The JDK's jni.h declares AttachCurrentThread with void**, the NDK's with JNIEnv**.
template <typename VM>
auto AttachThread(VM* vm, JNIEnv** env, int) -> decltype(vm->AttachCurrentThread(env, nullptr))
{
    return vm->AttachCurrentThread(env, nullptr);
}
template <typename VM>
jint AttachThread(VM* vm, JNIEnv** env, long)
{
    return vm->AttachCurrentThread(reinterpret_cast<void**>(env), nullptr);
}

// Runs `call` with the env and the method id when the thread has an env and the activity the method.
template <typename Call>
void CallStatic(const char* name, const char* signature, Call&& call)
{
    JniEnvScope scope;
    JNIEnv* env = scope.env();
    if (!env) return;
    jmethodID method = FindStaticMethod(env, name, signature);
    if (!method) return;
    call(env, method);
}

bool CallStaticBool(const char* name)
{
    bool result = false;
    CallStatic(name, "()Z", [&result](JNIEnv* env, jmethodID method) {
        const jboolean answer = env->CallStaticBooleanMethod(mClass, method);
        if (ClearException(env)) return;
        result = answer == JNI_TRUE;
    });
    return result;
}

void CallStaticVoid(const char* name)
{
    CallStatic(name, "()V", [](JNIEnv* env, jmethodID method) {
        env->CallStaticVoidMethod(mClass, method);
        ClearException(env);
    });
}

// A new Java string from UTF-8 (a malformed piece becomes U+FFFD, see engine/core/Utf8.h); null
// for a null text. Clears the exception of a failed allocation (the caller then passes null).
// NOTE: not NewStringUTF: that takes modified UTF-8, in which a character beyond U+FFFF (an
// emoji in a share text) is two 3-byte surrogates; its 4-byte UTF-8 form would arrive garbled.
jstring NewString(JNIEnv* env, const char* text)
{
    if (!text) return nullptr;
    static const jchar kNone = 0;
    const std::vector<uint16_t> units = engine::utf8::toUtf16(text);
    jstring s = env->NewString(units.empty() ? &kNone : units.data(), static_cast<jsize>(units.size()));
    if (!s) ClearException(env);
    return s;
}

} // namespace

JniEnvScope::JniEnvScope()
{
    if (!gJavaVM) return;
    void* env = nullptr;
    const jint state = gJavaVM->GetEnv(&env, kJniVersion);
    if (state == JNI_OK && env) {
        m_env = static_cast<JNIEnv*>(env);
        return;
    }
    // NOTE: only a detached thread is attached: attaching an attached thread succeeds without
    // doing anything, and the detach afterwards would then cut off a thread that Java owns.
    if (state != JNI_EDETACHED) return;
    JNIEnv* attached = nullptr;
    if (AttachThread(gJavaVM, &attached, 0) == JNI_OK && attached) {
        m_env = attached;
        m_attached = true;
    }
}

JniEnvScope::~JniEnvScope()
{
    // NOTE: only a thread attached by this scope is detached; detaching a thread that Java
    // started (the GL thread) would pull the VM out from under it.
    if (m_attached) gJavaVM->DetachCurrentThread();
}

jmethodID FindStaticMethod(JNIEnv* env, const char* name, const char* signature)
{
    mid = nullptr;
    // WARNING: before "init" there is no class to look in; a lookup on null would take the VM down.
    if (!mClass) {
        engine::log("JNI : %s : the activity has not called init", name);
        return nullptr;
    }
    mid = env->GetStaticMethodID(mClass, name, signature);
    if (!mid) {
        // The lookup leaves NoSuchMethodError pending; clear it quietly, a missing method is allowed.
        if (env->ExceptionCheck()) env->ExceptionClear();
        engine::log("JNI : %s%s : no such static method on the activity", name, signature);
    }
    return mid;
}

bool ClearException(JNIEnv* env)
{
    if (!env->ExceptionCheck()) return false;
    // Prints the Java stack trace and clears the exception.
    env->ExceptionDescribe();
    env->ExceptionClear();
    return true;
}

// NOTE: GetStringUTFChars hands out modified UTF-8 (a character beyond U+FFFF as two 3-byte
// surrogates, U+0000 as c0 80), which is not UTF-8; the text is taken from its UTF-16 units.
std::string ToStdString(JNIEnv* env, jstring text)
{
    if (!text) return std::string();
    const jsize length = env->GetStringLength(text);
    const jchar* units = env->GetStringChars(text, nullptr);
    if (!units) {
        ClearException(env);
        return std::string();
    }
    // A lone surrogate is no character: it becomes U+FFFD.
    std::string result = engine::utf8::fromUtf16(units, static_cast<size_t>(length));
    env->ReleaseStringChars(text, units);
    return result;
}

void SendMessageBox(const std::string& message, const std::string& title)
{
    CallStatic("messageBox", "(Ljava/lang/String;Ljava/lang/String;)V", [&](JNIEnv* env, jmethodID method) {
        jstring jmessage = NewString(env, message.c_str());
        jstring jtitle = NewString(env, title.c_str());
        env->CallStaticVoidMethod(mClass, method, jmessage, jtitle);
        ClearException(env);
        if (jmessage) env->DeleteLocalRef(jmessage);
        if (jtitle) env->DeleteLocalRef(jtitle);
    });
}

void JniBackend::openURL(const char* url)
{
    CallStatic("openURL", "(Ljava/lang/String;)V", [url](JNIEnv* env, jmethodID method) {
        jstring jurl = NewString(env, url);
        env->CallStaticVoidMethod(mClass, method, jurl);
        ClearException(env);
        if (jurl) env->DeleteLocalRef(jurl);
    });
}

void JniBackend::loadInterstitial()
{
    CallStaticVoid("loadInterstitial");
}

void JniBackend::displayInterstitial()
{
    CallStaticVoid("displayInterstitial");
}

bool JniBackend::isLoadingInterstitial()
{
    return CallStaticBool("isLoadingInterstitial");
}

bool JniBackend::isLoadedInterstitial()
{
    return CallStaticBool("isLoadedInterstitial");
}

bool JniBackend::isCloseInterstitial()
{
    return CallStaticBool("isCloseInterstitial");
}

std::string JniBackend::joyvaneUUID()
{
    std::string result;
    CallStatic("joyvaneUUID", "()Ljava/lang/String;", [&result](JNIEnv* env, jmethodID method) {
        jobject answer = env->CallStaticObjectMethod(mClass, method);
        if (ClearException(env)) return;
        // Converted before the scope detaches the thread, while the reference is still valid.
        result = ToStdString(env, static_cast<jstring>(answer));
        if (answer) env->DeleteLocalRef(answer);
    });
    return result;
}

} // namespace android
