// An OpenGL ES 2 context without a display: EGL on Mesa's surfaceless platform, drawing into a
// pbuffer. For tests, benchmarks and offscreen pictures.
#pragma once

#include <string>

namespace engine::gles {

class HeadlessContext {
public:
    // Makes the context and its width x height pbuffer, and makes them current; see isValid().
    HeadlessContext(int width, int height);
    // Releases and destroys the context (the GL objects in it die with it).
    ~HeadlessContext();
    HeadlessContext(const HeadlessContext&) = delete;
    HeadlessContext& operator=(const HeadlessContext&) = delete;

    bool isValid() const { return m_context != nullptr; }
    // Why it is not valid.
    const std::string& error() const { return m_error; }
    bool makeCurrent();
    int width() const { return m_width; }
    int height() const { return m_height; }
    // The GL_RENDERER string ("llvmpipe (...)").
    std::string rendererName() const;

private:
    void* m_display = nullptr;
    void* m_context = nullptr;
    void* m_surface = nullptr;
    int m_width = 0, m_height = 0;
    std::string m_error;
};

} // namespace engine::gles
