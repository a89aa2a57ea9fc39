// BridgeProbe: test-only natives of net.brindlewick.Pellora.BridgeProbe that drive the bridge from Java and read its state.
#include <jni.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/NetvsConfig.h"
#include "engine/core/Director.h"
#include "engine/core/Utf8.h"
#include "engine/scene/Scene.h"
#include "engine/system/MessageBox.h"
#include "engine/system/NotificationCenter.h"
#include "android/GameRenderer.h"
#include "menu/TitleScene.h"
#include "platform/OFJNIFunctions.h"
#include "platform/Settings.h"
#include "platform/android/CommonInterface_Android.h"
#include "platform/android/InterstitialInterface_Android.h"
#include "platform/android/JniBridge.h"
#include "storage/DB_Login.h"
#include "support/Utf8Cases.h"

namespace {

int s_foregroundPosts = 0;

const char* Bool(bool b)
{
    return b ? "true" : "false";
}

const char kHexDigits[] = "0123456789abcdef";

std::string Hex(const std::string& bytes)
{
    std::string hex;
    for (unsigned char c : bytes) {
        hex += kHexDigits[c >> 4];
        hex += kHexDigits[c & 15];
    }
    return hex;
}

std::string Unhex(const std::string& hex)
{
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

// The probe's answers go back as the bridge sends its strings (UTF-16, not modified UTF-8), so
// that a character beyond U+FFFF in an answer arrives whole.
jstring JavaText(JNIEnv* env, const std::string& text)
{
    static const jchar kNone = 0;
    const std::vector<uint16_t> units = engine::utf8::toUtf16(text);
    return env->NewString(units.empty() ? &kNone : units.data(), static_cast<jsize>(units.size()));
}

// One bridge operation through the path the game uses (the Android service classes, the
// bridge functions, the message box); the result as text, "" for void operations.
std::string Run(const std::string& op, const std::string& arg)
{
    CommonInterface_Android common;
    InterstitialInterface_Android interstitial;
    if (op == "openURL") {
        common.UrlOpen(arg.c_str());
    } else if (op == "openURL-null") {
        OFJNIFunctions::openURL(nullptr);
    } else if (op == "load") {
        interstitial.Load();
    } else if (op == "display") {
        interstitial.Display();
    } else if (op == "isLoading") {
        return Bool(interstitial.IsLoading());
    } else if (op == "isLoaded") {
        return Bool(interstitial.IsLoaded());
    } else if (op == "isClose") {
        return Bool(interstitial.IsClose());
    } else if (op == "uuid") {
        return OFJNIFunctions::joyvaneUUID();
    } else if (op == "uuid-bytes") {
        // The bytes as hexadecimal, so that the way back to Java changes none of them.
        return Hex(OFJNIFunctions::joyvaneUUID());
    } else if (op == "command") {
        engine::messageBox(arg, "command");
    } else if (op == "command-hex") {
        // Bytes that no Java string holds (malformed UTF-8), as hexadecimal.
        engine::messageBox(Unhex(arg), "command");
    } else {
        return "unknown op " + op;
    }
    return std::string();
}

std::string Text(JNIEnv* env, jstring s)
{
    return android::ToStdString(env, s);
}

bool AttachedNow()
{
    void* env = nullptr;
    return gJavaVM->GetEnv(&env, android::kJniVersion) == JNI_OK;
}

} // namespace

extern "C" {

JNIEXPORT jstring JNICALL Java_net_brindlewick_Pellora_BridgeProbe_call(JNIEnv* env, jclass, jstring op, jstring arg)
{
    return JavaText(env, Run(Text(env, op), Text(env, arg)));
}

// Runs the operation on a new native thread; with `preattach` the thread attaches itself first
// (named "probe-attached") and detaches after. Returns "<result>|attached" or "<result>|detached":
// the thread's state right after the bridge call.
JNIEXPORT jstring JNICALL Java_net_brindlewick_Pellora_BridgeProbe_callOnNativeThread(JNIEnv* env, jclass, jstring op,
                                                                                      jstring arg, jboolean preattach)
{
    const std::string o = Text(env, op), a = Text(env, arg);
    const bool pre = preattach == JNI_TRUE;
    std::string out;
    std::thread worker([&] {
        const bool before = AttachedNow();
        if (before) {
            out = "thread started attached";
            return;
        }
        if (pre) {
            JavaVMAttachArgs args{android::kJniVersion, const_cast<char*>("probe-attached"), nullptr};
            void* threadEnv = nullptr;
            gJavaVM->AttachCurrentThread(&threadEnv, &args);
        }
        out = Run(o, a);
        out += AttachedNow() ? "|attached" : "|detached";
        if (pre) gJavaVM->DetachCurrentThread();
    });
    worker.join();
    return JavaText(env, out);
}

JNIEXPORT jclass JNICALL Java_net_brindlewick_Pellora_BridgeProbe_heldClass(JNIEnv* env, jclass)
{
    return mClass ? static_cast<jclass>(env->NewLocalRef(mClass)) : nullptr;
}

JNIEXPORT jobject JNICALL Java_net_brindlewick_Pellora_BridgeProbe_heldObject(JNIEnv* env, jclass)
{
    return mObject ? env->NewLocalRef(mObject) : nullptr;
}

// Points the bridge at another class (null: as before "init"); returns nothing, the test restores it.
JNIEXPORT void JNICALL Java_net_brindlewick_Pellora_BridgeProbe_setHeldClass(JNIEnv* env, jclass, jclass cls)
{
    if (mClass) env->DeleteGlobalRef(mClass);
    mClass = cls ? static_cast<jclass>(env->NewGlobalRef(cls)) : nullptr;
}

JNIEXPORT jboolean JNICALL Java_net_brindlewick_Pellora_BridgeProbe_midIsNull(JNIEnv*, jclass)
{
    return mid == nullptr ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT void JNICALL Java_net_brindlewick_Pellora_BridgeProbe_watchForeground(JNIEnv*, jclass)
{
    static int target;
    engine::NotificationCenter::getInstance()->addObserver(
        &target, [](engine::Ref*) { ++s_foregroundPosts; }, "event_come_to_foreground");
}

// The title, with an app-list host set so that the maker's button has a page to open.
JNIEXPORT void JNICALL Java_net_brindlewick_Pellora_BridgeProbe_runTitle(JNIEnv*, jclass)
{
    Settings::getInstance()->appListHost = "https://apps.example.test";
    engine::Director::getInstance()->replaceScene(TitleScene::scene());
}

// "apps", "scene", "frame", "paused", "animating", "penalty", "foreground", "uuid".
JNIEXPORT jstring JNICALL Java_net_brindlewick_Pellora_BridgeProbe_state(JNIEnv* env, jclass, jstring what)
{
    const std::string w = Text(env, what);
    engine::Director* director = engine::Director::getInstance();
    std::string out;
    if (w == "apps") {
        out = std::to_string(android::ApplicationsCreated());
    } else if (w == "scene") {
        engine::Scene* scene = director->getRunningScene();
        out = scene ? scene->className() : "none";
    } else if (w == "frame") {
        const engine::Size size = director->getFrameSize();
        out = std::to_string(static_cast<int>(size.width)) + "x" + std::to_string(static_cast<int>(size.height));
    } else if (w == "paused") {
        out = Bool(director->isPaused());
    } else if (w == "animating") {
        out = Bool(director->isAnimating());
    } else if (w == "penalty") {
        out = Bool(NetvsConfig::getInstance()->IsPenalty());
    } else if (w == "foreground") {
        out = std::to_string(s_foregroundPosts);
    } else if (w == "uuid") {
        if (!DB_Login::getInstance()->GetUUID(out)) out = "<none>";
    } else {
        out = "unknown state " + w;
    }
    return JavaText(env, out);
}

// The shared table of UTF-8 inputs (tests/support/Utf8Cases.h), one case a line:
// "label<TAB>bytes in hex<TAB>code points in hex, space-separated".
JNIEXPORT jstring JNICALL Java_net_brindlewick_Pellora_BridgeProbe_utf8Table(JNIEnv* env, jclass)
{
    std::string out;
    for (const utf8cases::Case& c : utf8cases::table()) {
        out += std::string(c.label) + "\t" + Hex(c.bytes) + "\t";
        char cp[16];
        for (size_t i = 0; i < c.codePoints.size(); ++i) {
            std::snprintf(cp, sizeof cp, i ? " %x" : "%x", static_cast<unsigned>(c.codePoints[i]));
            out += cp;
        }
        out += "\n";
    }
    return JavaText(env, out);
}

} // extern "C"
