// The library's load hook, the five native methods of the activity class, and the install of the
// Android services in the game.
#include <jni.h>

#include "app/GameApplication.h"
#include "engine/system/Log.h"
#include "engine/system/MessageBox.h"
#include "platform/OFJNIFunctions.h"
#include "platform/android/CommonInterface_Android.h"
#include "platform/android/InterstitialInterface_Android.h"
#include "platform/android/JavaAudio.h"
#include "platform/android/JniBridge.h"

namespace {

const char kActivityClass[] = "net/brindlewick/Pellora/larkspur";

// A new global reference to `value` (null stays null) in place of the one held in `slot`.
// NOTE: an activity that is re-created (a rotation) calls init again; the reference to the old
// one is dropped so that it can be collected.
template <typename Ref>
void ReplaceGlobal(JNIEnv* env, Ref& slot, Ref value)
{
    Ref old = slot;
    slot = value ? static_cast<Ref>(env->NewGlobalRef(value)) : nullptr;
    if (old) env->DeleteGlobalRef(old);
}

// The JNI backend of OFJNIFunctions, the message-box sink, and the makers of the Android service
// implementations that the application delegate registers at launch.
void InstallAndroidPlatform()
{
    OFJNIFunctions::SetBackend(new android::JniBackend);
    engine::setMessageBoxSink(android::SendMessageBox);
    GameApplication::PlatformServices services;
    services.makeCommon = []() -> CommonInterface* { return new CommonInterface_Android; };
    services.makeInterstitial = []() -> InterstitialInterface* { return new InterstitialInterface_Android; };
    GameApplication::SetPlatformServices(services);
}

} // namespace

extern "C" {

JNIEXPORT void JNICALL Java_jp_brindlewick_larkspur_larkspur_init(JNIEnv* env, jobject thiz, jobject object)
{
    jclass cls = env->GetObjectClass(thiz);
    ReplaceGlobal(env, mClass, cls);
    env->DeleteLocalRef(cls);
    ReplaceGlobal(env, mObject, object);
}

JNIEXPORT void JNICALL Java_jp_brindlewick_larkspur_larkspur_matchingFinish(JNIEnv*, jobject, jobject)
{
}

JNIEXPORT void JNICALL Java_jp_brindlewick_larkspur_larkspur_packet(JNIEnv*, jobject, jbyteArray)
{
}

JNIEXPORT void JNICALL Java_jp_brindlewick_larkspur_larkspur_disconnect(JNIEnv*, jobject, jint)
{
}

JNIEXPORT void JNICALL Java_jp_brindlewick_larkspur_larkspur_test_array(JNIEnv*, jobject, jintArray, jintArray)
{
}

JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void*)
{
    // The engine layer has no Java side of its own: the bridge's VM is the one it would use.
    gJavaVM = vm;

    void* raw = nullptr;
    if (vm->GetEnv(&raw, android::kJniVersion) != JNI_OK || !raw) return -1;
    JNIEnv* env = static_cast<JNIEnv*>(raw);

    jclass activity = env->FindClass(kActivityClass);
    if (!activity) {
        // WARNING: FindClass leaves NoClassDefFoundError pending; returned with it, the loader
        // would throw that instead of reporting the refused version.
        env->ExceptionClear();
        engine::log("JNI : class %s not found", kActivityClass);
        return 0;
    }

    // NOTE: the exported names do not match the activity's class name, so only this table binds them.
    static const JNINativeMethod methods[] = {
        {const_cast<char*>("init"), const_cast<char*>("(Ljava/lang/Object;)V"),
         reinterpret_cast<void*>(Java_jp_brindlewick_larkspur_larkspur_init)},
        {const_cast<char*>("matchingFinish"), const_cast<char*>("(Ljava/lang/Object;)V"),
         reinterpret_cast<void*>(Java_jp_brindlewick_larkspur_larkspur_matchingFinish)},
        {const_cast<char*>("packet"), const_cast<char*>("([B)V"),
         reinterpret_cast<void*>(Java_jp_brindlewick_larkspur_larkspur_packet)},
        {const_cast<char*>("disconnect"), const_cast<char*>("(I)V"),
         reinterpret_cast<void*>(Java_jp_brindlewick_larkspur_larkspur_disconnect)},
        {const_cast<char*>("test_array"), const_cast<char*>("([I[I)V"),
         reinterpret_cast<void*>(Java_jp_brindlewick_larkspur_larkspur_test_array)},
    };
    const jint registered = env->RegisterNatives(activity, methods, sizeof methods / sizeof methods[0]);
    env->DeleteLocalRef(activity);
    if (registered != JNI_OK) {
        env->ExceptionClear();
        engine::log("JNI : registering the native methods of %s failed", kActivityClass);
        return 0;
    }

    InstallAndroidPlatform();
    // NOTE: found here, where FindClass uses the loader of the class that loads the library;
    // from the GL thread it would use the system loader, which on a phone lacks the app's classes.
    android::InstallJavaAudio(env);
    return android::kJniVersion;
}

} // extern "C"
