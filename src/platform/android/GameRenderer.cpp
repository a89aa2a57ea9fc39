// GameRenderer: the renderer start entry and the frame, touch and lifecycle calls of the Java renderer.
//
// Java side: net.brindlewick.Pellora.GameRenderer, all static:
//   nativeSetPaths(String assetRoot, String writableDir)  before the surface exists
//   nativeSurfaceCreated(int width, int height)           each time the GL surface is created
//   nativeDrawFrame(float dt)                             once per frame, dt in seconds
//   nativeTouch(int phase, int id, float x, float y)      window pixels, origin top-left
//   nativePause(), nativeResume()                         the activity's pause and resume
#include "platform/android/GameRenderer.h"

#include <jni.h>

#include <cstdlib>

#include "app/GameApplication.h"
#include "engine/core/Director.h"
#include "engine/scene/Scene.h"
#include "engine/system/FileUtils.h"
#include "engine/system/Log.h"
#include "engine/system/MessageBox.h"
#include "engine/system/NotificationCenter.h"
#include "platform/OFJNIFunctions.h"
#include "platform/android/JniBridge.h"

namespace android {

namespace {

// The engine layer draws through an installed Renderer and has no GL view object of its own;
// this flag is the view's existence for the process.
bool s_glViewCreated = false;
GameApplication* s_application = nullptr;  // lives until the process ends
int s_applicationsCreated = 0;

// At process exit (System.exit runs the C++ exit handlers on a VM thread) the bridge stops calling
// Java, and the scenes are kept alive: their destructors unload from caches and call services
// that are static singletons too, some of which are already gone by then.
// NOTE: an Android process ends without destroying anything; this does the same on purpose.
void KeepScenesAtExit()
{
    OFJNIFunctions::SetBackend(nullptr);
    engine::setMessageBoxSink(nullptr);
    engine::Director* director = engine::Director::getInstance();
    if (engine::Scene* running = director->getRunningScene()) running->retain();
    if (engine::Scene* next = director->getNextScene()) next->retain();
}

void StartApplication(int width, int height)
{
    s_glViewCreated = true;
    engine::Director* director = engine::Director::getInstance();
    // NOTE: registered once the director exists, so that it runs before the director's destructor.
    std::atexit(KeepScenesAtExit);
    director->setFrameSize(static_cast<float>(width), static_cast<float>(height));
    s_application = new GameApplication;
    ++s_applicationsCreated;
    // The application loop on this platform is the Java renderer's frame callback; running it
    // starts with the delegate's launch entry.
    s_application->applicationDidFinishLaunching();
}

void RestoreAfterContextLoss()
{
    // NOTE: the engine layer keeps no GL objects: textures are cache entries with paths and sizes,
    // and drawing state lives in the installed Renderer. A GL renderer re-creates its shaders and
    // re-uploads the cached textures on the next frame; here only the game is told.
    engine::log("JNI : GL surface re-created");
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

JNIEXPORT void JNICALL Java_net_brindlewick_Pellora_GameRenderer_nativeSetPaths(JNIEnv* env, jclass, jstring assetRoot,
                                                                                 jstring writableDir)
{
    engine::FileUtils* files = engine::FileUtils::getInstance();
    if (assetRoot) files->setAssetRoot(android::ToStdString(env, assetRoot));
    if (writableDir) files->setWritablePath(android::ToStdString(env, writableDir));
}

// The renderer start entry.
JNIEXPORT void JNICALL Java_net_brindlewick_Pellora_GameRenderer_nativeSurfaceCreated(JNIEnv*, jclass, jint width,
                                                                                       jint height)
{
    if (!android::s_glViewCreated)
        android::StartApplication(width, height);
    else
        android::RestoreAfterContextLoss();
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

} // extern "C"
