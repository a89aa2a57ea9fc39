// JniBridge: the Java VM globals, the per-call JNIEnv scope, and the backend that calls the activity's static methods.
#pragma once

#include <jni.h>

#include <string>

#include "platform/OFJNIFunctions.h"

// Set by JNI_OnLoad; every bridge call finds its thread's JNIEnv through it.
extern JavaVM* gJavaVM;
// The activity class (global reference) whose static methods the bridge calls; set by "init".
extern jclass mClass;
// The object handed to "init" (global reference); held, not used further.
extern jobject mObject;
// The method id of the last lookup of any bridge call.
extern jmethodID mid;

namespace android {

// The JNI version the library asks for and reports (1.6).
constexpr jint kJniVersion = JNI_VERSION_1_6;

// The calling thread's JNIEnv for the length of one bridge call: a thread that is not attached to
// the VM is attached here and detached again by the destructor; an attached thread stays attached.
class JniEnvScope {
public:
    JniEnvScope();
    ~JniEnvScope();
    JniEnvScope(const JniEnvScope&) = delete;
    JniEnvScope& operator=(const JniEnvScope&) = delete;

    // Null when there is no VM or the thread could not be attached.
    JNIEnv* env() const { return m_env; }
    bool attachedHere() const { return m_attached; }

private:
    JNIEnv* m_env = nullptr;
    bool m_attached = false;
};

// Looks up the static method `name` / `signature` on mClass and stores the id in `mid`. Null (and
// no exception left pending) when the class is not known yet or lacks the method.
jmethodID FindStaticMethod(JNIEnv* env, const char* name, const char* signature);

// After a call into Java: a pending exception is logged and cleared, so that the native side can
// go on making JNI calls. True when there was one.
bool ClearException(JNIEnv* env);

// A Java string as UTF-8 bytes, made from its UTF-16 characters (a lone surrogate becomes
// U+FFFD); the empty string for null.
std::string ToStdString(JNIEnv* env, jstring text);

// Calls the activity's static "messageBox"(message, title), the Java end of the engine's
// message box.
void SendMessageBox(const std::string& message, const std::string& title);

// OFJNIFunctions on the activity's static Java methods.
class JniBackend : public OFJNIBackend {
public:
    void openURL(const char* url) override;
    void loadInterstitial() override;
    void displayInterstitial() override;
    bool isLoadingInterstitial() override;
    bool isLoadedInterstitial() override;
    bool isCloseInterstitial() override;
    // NOTE: the activity makes and keeps the id on Android; its answer is handed on as it is
    // (IsValidInstallationId is the rule of the ids this library makes, and it makes none here).
    std::string joyvaneUUID() override;
};

} // namespace android
