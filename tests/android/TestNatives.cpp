// Test-only natives loaded beside libpellora.so: what a JVM test needs of the process that Java
// cannot do: seeding the C library's generator, a GL context without a display on the calling
// thread, reading back what the library drew, and comparing it with a PNG.
#include <jni.h>

#include <GLES2/gl2.h>
#include <dlfcn.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "engine/gles/headless/HeadlessContext.h"
#include "engine/image/Image.h"
#include "gles/GlesTestUtil.h"

namespace {

// The context the library draws into; replaced to simulate a lost one. Never destroyed at exit:
// the library's textures may still be released then.
engine::gles::HeadlessContext* g_context = nullptr;

std::string ToString(JNIEnv* env, jstring s)
{
    if (!s) return std::string();
    const char* chars = env->GetStringUTFChars(s, nullptr);
    std::string out = chars ? chars : "";
    if (chars) env->ReleaseStringUTFChars(s, chars);
    return out;
}

// Every glTexImage2D of the process: width, height, format, type (when this library is
// preloaded, its glTexImage2D comes before the GL library's; see below).
std::mutex g_uploadsMutex;
std::vector<jint> g_uploads;
bool g_uploadSeen = false;

} // namespace

extern "C" {

// NOTE: with LD_PRELOAD naming this library, libpellora.so's texture uploads land here first and
// are recorded, then passed on to the GL library: the test sees in which format each texture
// went into GL (OpenGL ES 2 has no query for that).
GL_APICALL void GL_APIENTRY glTexImage2D(GLenum target, GLint level, GLint internalformat, GLsizei width,
                                         GLsizei height, GLint border, GLenum format, GLenum type, const void* pixels)
{
    using Real = void (*)(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*);
    static Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "glTexImage2D"));
    {
        std::lock_guard<std::mutex> lock(g_uploadsMutex);
        g_uploadSeen = true;
        g_uploads.insert(g_uploads.end(), {width, height, static_cast<jint>(format), static_cast<jint>(type)});
    }
    if (real) real(target, level, internalformat, width, height, border, format, type, pixels);
}

// The uploads recorded since the last call, four ints each (width, height, format, type); null
// when this library is not preloaded, so that nothing could be recorded.
JNIEXPORT jintArray JNICALL Java_net_brindlewick_Pellora_TestNatives_takeUploads(JNIEnv* env, jclass)
{
    std::lock_guard<std::mutex> lock(g_uploadsMutex);
    if (!g_uploadSeen) return nullptr;
    jintArray out = env->NewIntArray(static_cast<jsize>(g_uploads.size()));
    if (out) env->SetIntArrayRegion(out, 0, static_cast<jsize>(g_uploads.size()), g_uploads.data());
    g_uploads.clear();
    return out;
}

// The game seeds lrand48 with the launch time; a test seeds it again right after the launch, as
// pellora-sim --seed does, so that both play the same game. One C library serves the process.
JNIEXPORT void JNICALL Java_net_brindlewick_Pellora_TestNatives_seed(JNIEnv*, jclass, jlong seed)
{
    srand48(static_cast<long>(seed));
}

// A width x height OpenGL ES 2 context (Mesa's surfaceless EGL), current on the calling thread.
// The empty string, or why there is none.
JNIEXPORT jstring JNICALL Java_net_brindlewick_Pellora_TestNatives_makeContext(JNIEnv* env, jclass, jint width,
                                                                                jint height)
{
    delete g_context;
    g_context = new engine::gles::HeadlessContext(width, height);
    std::string error;
    if (!g_context->isValid()) {
        error = g_context->error();
        delete g_context;
        g_context = nullptr;
    }
    return env->NewStringUTF(error.c_str());
}

// The context is destroyed, and every GL object in it with it (as Android does to a surface in
// the background).
JNIEXPORT void JNICALL Java_net_brindlewick_Pellora_TestNatives_destroyContext(JNIEnv*, jclass)
{
    delete g_context;
    g_context = nullptr;
}

// What the framebuffer shows, RGBA8, rows top to bottom.
JNIEXPORT jbyteArray JNICALL Java_net_brindlewick_Pellora_TestNatives_readPixels(JNIEnv* env, jclass)
{
    if (!g_context) return nullptr;
    const int w = g_context->width(), h = g_context->height();
    std::vector<unsigned char> gl(static_cast<size_t>(w) * h * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, gl.data());
    jbyteArray out = env->NewByteArray(static_cast<jsize>(gl.size()));
    if (!out) return nullptr;
    const size_t row = static_cast<size_t>(w) * 4;
    for (int y = 0; y < h; ++y)
        env->SetByteArrayRegion(out, static_cast<jsize>(static_cast<size_t>(h - 1 - y) * row), static_cast<jsize>(row),
                                reinterpret_cast<const jbyte*>(gl.data() + static_cast<size_t>(y) * row));
    return out;
}

// {mean absolute difference per channel, share of pixels differing by more than 48, largest
// difference} of RGBA8 pixels against a PNG, or null when the PNG cannot be read. With `keepAs`
// (a name) and $PELLORA_SHOTS_DIR set, both pictures and their difference are kept side by side.
JNIEXPORT jdoubleArray JNICALL Java_net_brindlewick_Pellora_TestNatives_compareWithPng(JNIEnv* env, jclass,
                                                                                        jbyteArray rgba, jint width,
                                                                                        jint height, jstring png,
                                                                                        jstring keepAs)
{
    engine::Image mine;
    mine.width = width;
    mine.height = height;
    mine.rgba.resize(static_cast<size_t>(width) * height * 4);
    if (env->GetArrayLength(rgba) != static_cast<jsize>(mine.rgba.size())) return nullptr;
    env->GetByteArrayRegion(rgba, 0, static_cast<jsize>(mine.rgba.size()), reinterpret_cast<jbyte*>(mine.rgba.data()));
    engine::Image theirs;
    if (!engine::decodePngFile(ToString(env, png), theirs)) return nullptr;
    const glestest::PictureDiff d = glestest::compare(mine, theirs);
    const std::string keep = ToString(env, keepAs);
    if (!keep.empty()) glestest::keepPictures(keep, mine, theirs);
    const jdouble values[3] = {d.meanAbs, d.fractionOver, static_cast<jdouble>(d.maxDiff)};
    jdoubleArray out = env->NewDoubleArray(3);
    if (out) env->SetDoubleArrayRegion(out, 0, 3, values);
    return out;
}

} // extern "C"
