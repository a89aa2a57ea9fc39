// HeadlessContext: eglGetPlatformDisplayEXT(surfaceless), an RGBA8 pbuffer config, a version 2 context.
#include "engine/gles/headless/HeadlessContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>

#include <cstdio>

namespace engine::gles {

namespace {

// NOTE: EGL displays are per process and eglTerminate ends every context on one; the display
// is initialised once and left for the process, so contexts can come and go (a lost context).
EGLDisplay sharedDisplay(std::string& error)
{
    // These two statics hold the outcome for the whole process. A success keeps the display, a
    // failure keeps its text, and either one makes later calls return at once, so a failed
    // initialisation is never retried.
    static EGLDisplay display = EGL_NO_DISPLAY;
    static std::string failure;
    if (display != EGL_NO_DISPLAY || !failure.empty()) {
        error = failure;
        return display;
    }
    EGLDisplay d = EGL_NO_DISPLAY;
    // The entry point belongs to an extension, so it is looked up at run time. If it is absent or
    // yields no display, the default display is tried instead.
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay) d = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (d == EGL_NO_DISPLAY) d = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    EGLint major = 0, minor = 0;
    if (d == EGL_NO_DISPLAY || !eglInitialize(d, &major, &minor)) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "no EGL display (error 0x%x)", eglGetError());
        failure = error = buf;
        return EGL_NO_DISPLAY;
    }
    display = d;
    return display;
}

} // namespace

HeadlessContext::HeadlessContext(int width, int height) : m_width(width), m_height(height)
{
    EGLDisplay d = sharedDisplay(m_error);
    if (d == EGL_NO_DISPLAY) return;
    m_display = d;
    const EGLint configAttribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT, EGL_SURFACE_TYPE, EGL_PBUFFER_BIT,
                                    EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    // eglChooseConfig also succeeds when nothing matches, so the count has to be checked as well.
    if (!eglChooseConfig(d, configAttribs, &config, 1, &count) || count < 1) {
        m_error = "no RGBA8 pbuffer config for OpenGL ES 2";
        return;
    }
    eglBindAPI(EGL_OPENGL_ES_API);
    const EGLint contextAttribs[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    EGLContext c = eglCreateContext(d, config, EGL_NO_CONTEXT, contextAttribs);
    if (c == EGL_NO_CONTEXT) {
        m_error = "cannot create an OpenGL ES 2 context";
        return;
    }
    // The pbuffer's size is fixed here; a different size needs a new HeadlessContext.
    const EGLint surfaceAttribs[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    EGLSurface s = eglCreatePbufferSurface(d, config, surfaceAttribs);
    if (s == EGL_NO_SURFACE) {
        eglDestroyContext(d, c);
        m_error = "cannot create a pbuffer";
        return;
    }
    // The handles are stored only once both exist: isValid() tests m_context alone, and
    // makeCurrent() reads all three members.
    m_context = c;
    m_surface = s;
    if (!makeCurrent()) {
        eglDestroySurface(d, s);
        eglDestroyContext(d, c);
        // Cleared so that isValid() reports the failure and the destructor does not destroy the
        // same handles again.
        m_context = m_surface = nullptr;
        m_error = "cannot make the context current";
    }
}

HeadlessContext::~HeadlessContext()
{
    if (!m_context) return;
    EGLDisplay d = static_cast<EGLDisplay>(m_display);
    // Only this context is released. If another one has been made current since, it stays current.
    // The display is not terminated, since other contexts share it.
    if (eglGetCurrentContext() == static_cast<EGLContext>(m_context))
        eglMakeCurrent(d, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroySurface(d, static_cast<EGLSurface>(m_surface));
    eglDestroyContext(d, static_cast<EGLContext>(m_context));
}

bool HeadlessContext::makeCurrent()
{
    if (!m_context) return false;
    EGLSurface s = static_cast<EGLSurface>(m_surface);
    return eglMakeCurrent(static_cast<EGLDisplay>(m_display), s, s, static_cast<EGLContext>(m_context)) == EGL_TRUE;
}

std::string HeadlessContext::rendererName() const
{
    // GL answers for whichever context is current on this thread, and gives null when there is
    // none, which becomes an empty string.
    const auto* s = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    return s ? s : "";
}

} // namespace engine::gles
