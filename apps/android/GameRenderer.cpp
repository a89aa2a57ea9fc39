// GameRenderer: the renderer start entry and the frame, touch and lifecycle calls of the Java renderer.
//
// Java side: net.brindlewick.Pellora.GameRenderer, all static:
//   nativeSetPaths(String assetRoot, String writableDir)  before the surface exists
//   nativeSurfaceCreated(int width, int height)           each time the GL surface is created
//   nativeDrawFrame(float dt)                             once per frame, dt in seconds
//   nativeTouch(int phase, int id, float x, float y)      window pixels, origin top-left
//   nativePause(), nativeResume()                         the activity's pause and resume
//   nativeInsertText(String text)                         typed text (UTF-8 after conversion; "\n" = the return key)
//   nativeDeleteBackward()                                the keyboard's delete key
//   nativeEndTextInput()                                  the keyboard was dismissed (back key)
// and the library calls the renderer class's static showKeyboard(boolean) when an edit box starts
// (true) or ends (false) taking the keyboard.
#include "GameRenderer.h"

#include <EGL/egl.h>
#include <jni.h>

#include <cstdlib>

#include "app/GameApplication.h"
#include "engine/core/Director.h"
#include "engine/gles/GlesRenderer.h"
#include "engine/audio/SimpleAudioEngine.h"
#include "engine/scene/EditBox.h"
#include "engine/scene/Scene.h"
#include "engine/system/FileUtils.h"
#include "engine/system/Log.h"
#include "engine/system/MessageBox.h"
#include "engine/system/NotificationCenter.h"
#include "engine/text/TextEngine.h"
#include "platform/OFJNIFunctions.h"
#include "platform/Settings.h"
#include "platform/android/JniBridge.h"

namespace android {

namespace {

// The engine layer draws through an installed Renderer and has no GL view object of its own;
// this flag is the view's existence for the process.
bool s_glViewCreated = false;
GameApplication* s_application = nullptr;  // lives until the process ends
int s_applicationsCreated = 0;
// Draws the director's frames into the GL context of the Java renderer's thread; lives until
// the process ends. Null while no context was current on a surface start.
engine::gles::GlesRenderer* s_renderer = nullptr;
// The Java renderer class (global reference), taken from its first native call: the keyboard is
// shown and hidden through it.
jclass s_rendererClass = nullptr;

void KeepRendererClass(JNIEnv* env, jclass cls)
{
    if (s_rendererClass || !cls) return;
    s_rendererClass = static_cast<jclass>(env->NewGlobalRef(cls));
}

// The edit box's keyboard requests, to the renderer's static showKeyboard(boolean).
void ShowKeyboard(bool shown)
{
    if (!s_rendererClass) return;
    JniEnvScope scope;
    JNIEnv* env = scope.env();
    if (!env) return;
    jmethodID method = env->GetStaticMethodID(s_rendererClass, "showKeyboard", "(Z)V");
    if (!method) {
        if (env->ExceptionCheck()) env->ExceptionClear();
        engine::log("JNI : GameRenderer.showKeyboard(Z)V missing; the keyboard stays as it is");
        return;
    }
    env->CallStaticVoidMethod(s_rendererClass, method, static_cast<jboolean>(shown ? JNI_TRUE : JNI_FALSE));
    ClearException(env);
}

// At process exit (System.exit runs the C++ exit handlers on a VM thread) the bridge stops calling
// Java, and the scenes are kept alive: their destructors unload from caches and call services
// that are static singletons too, some of which are already gone by then.
// NOTE: an Android process ends without destroying anything; this does the same on purpose.
void KeepScenesAtExit()
{
    OFJNIFunctions::SetBackend(nullptr);
    engine::setMessageBoxSink(nullptr);
    engine::EditBox::setImeHandler({});
    engine::SimpleAudioEngine::getInstance()->setBackend(nullptr);
    engine::Director* director = engine::Director::getInstance();
    // The context may be gone already; the textures the caches free at exit touch no GL then.
    if (s_renderer) s_renderer->forgetContext();
    director->setRenderer(nullptr);
    if (engine::Scene* running = director->getRunningScene()) running->retain();
    if (engine::Scene* next = director->getNextScene()) next->retain();
}

// The GLES2 renderer in the context current on this thread, installed in the director. Labels
// are then measured by the TrueType engine that draws them.
void InstallRenderer(int width, int height)
{
    if (eglGetCurrentContext() == EGL_NO_CONTEXT) {
        engine::log("JNI : no GL context is current on the renderer's thread; nothing is drawn");
        return;
    }
    auto* renderer = new engine::gles::GlesRenderer;
    if (!renderer->isValid()) {
        engine::log("JNI : the GLES2 renderer cannot start; nothing is drawn");
        delete renderer;
        return;
    }
    renderer->setSurfaceSize(width, height);
    engine::TextEngine::getInstance();
    s_renderer = renderer;
    engine::Director::getInstance()->setRenderer(renderer);
}

void StartApplication(int width, int height)
{
    s_glViewCreated = true;
    engine::Director* director = engine::Director::getInstance();
    engine::EditBox::setImeHandler([](engine::EditBox*, bool attached) { ShowKeyboard(attached); });
    // WARNING: registered once the director, the sound engine and the keyboard handler exist: exit
    // handlers and static destructors run in the reverse order of their making, and the handler
    // uses all three. (Without GameAudio the sound engine would otherwise be made only later,
    // during the launch, and be gone before the handler runs.)
    engine::SimpleAudioEngine::getInstance();
    std::atexit(KeepScenesAtExit);
    director->setFrameSize(static_cast<float>(width), static_cast<float>(height));
    // The asset root is known (nativeSetPaths); a missing or broken file leaves the defaults,
    // which reach no server.
    Settings::getInstance()->LoadFile(Settings::kFileName);
    InstallRenderer(width, height);
    s_application = new GameApplication;
    ++s_applicationsCreated;
    // The application loop on this platform is the Java renderer's frame callback; running it
    // starts with the delegate's launch entry.
    s_application->applicationDidFinishLaunching();
}

// A new GL context after the old one was lost (every GL object died with it): the renderer
// makes again everything it had in it, and the game is told.
void RestoreAfterContextLoss(int width, int height)
{
    engine::log("JNI : GL surface re-created");
    engine::Director* director = engine::Director::getInstance();
    director->setFrameSize(static_cast<float>(width), static_cast<float>(height));
    if (eglGetCurrentContext() != EGL_NO_CONTEXT) {
        if (!s_renderer) {
            // The first surface had no context: the renderer starts now, made in this one already.
            InstallRenderer(width, height);
        } else {
            s_renderer->setSurfaceSize(width, height);
            if (!s_renderer->reloadAfterContextLoss()) engine::log("JNI : the shaders do not build in the new GL context");
        }
    }
    engine::NotificationCenter::getInstance()->postNotification("event_come_to_foreground", nullptr);
}

} // namespace

GameApplication* RunningApplication()
{
    return s_application;
}

int ApplicationsCreated()
{
    return s_applicationsCreated;
}

} // namespace android

extern "C" {

JNIEXPORT void JNICALL Java_net_brindlewick_Pellora_GameRenderer_nativeSetPaths(JNIEnv* env, jclass cls,
                                                                                 jstring assetRoot, jstring writableDir)
{
    android::KeepRendererClass(env, cls);
    engine::FileUtils* files = engine::FileUtils::getInstance();
    if (assetRoot) files->setAssetRoot(android::ToStdString(env, assetRoot));
    if (writableDir) files->setWritablePath(android::ToStdString(env, writableDir));
}

// The renderer start entry.
JNIEXPORT void JNICALL Java_net_brindlewick_Pellora_GameRenderer_nativeSurfaceCreated(JNIEnv* env, jclass cls,
                                                                                       jint width, jint height)
{
    android::KeepRendererClass(env, cls);
    if (!android::s_glViewCreated)
        android::StartApplication(width, height);
    else
        android::RestoreAfterContextLoss(width, height);
}

JNIEXPORT void JNICALL Java_net_brindlewick_Pellora_GameRenderer_nativeDrawFrame(JNIEnv*, jclass, jfloat dt)
{
    engine::Director::getInstance()->mainLoop(dt);
}

JNIEXPORT void JNICALL Java_net_brindlewick_Pellora_GameRenderer_nativeTouch(JNIEnv*, jclass, jint phase, jint id,
                                                                              jfloat x, jfloat y)
{
    engine::Director* director = engine::Director::getInstance();
    const int ids[1] = {id};
    const float xs[1] = {x};
    const float ys[1] = {y};
    switch (phase) {
    case android::kTouchBegan: director->handleTouchesBegin(1, ids, xs, ys); break;
    case android::kTouchMoved: director->handleTouchesMove(1, ids, xs, ys); break;
    case android::kTouchEnded: director->handleTouchesEnd(1, ids, xs, ys); break;
    case android::kTouchCancelled: director->handleTouchesCancel(1, ids, xs, ys); break;
    default: break;
    }
}

JNIEXPORT void JNICALL Java_net_brindlewick_Pellora_GameRenderer_nativePause(JNIEnv*, jclass)
{
    if (android::s_application) android::s_application->applicationDidEnterBackground();
}

JNIEXPORT void JNICALL Java_net_brindlewick_Pellora_GameRenderer_nativeResume(JNIEnv*, jclass)
{
    if (android::s_application) android::s_application->applicationWillEnterForeground();
}

// The keyboard, routed by the director to the edit box that takes it.
JNIEXPORT void JNICALL Java_net_brindlewick_Pellora_GameRenderer_nativeInsertText(JNIEnv* env, jclass, jstring text)
{
    if (!text) return;
    engine::Director::getInstance()->handleTextInput(android::ToStdString(env, text));
}

JNIEXPORT void JNICALL Java_net_brindlewick_Pellora_GameRenderer_nativeDeleteBackward(JNIEnv*, jclass)
{
    engine::Director::getInstance()->handleDeleteBackward();
}

JNIEXPORT void JNICALL Java_net_brindlewick_Pellora_GameRenderer_nativeEndTextInput(JNIEnv*, jclass)
{
    engine::Director::getInstance()->handleTextInputEnd();
}

} // extern "C"
