// A loaded picture: file name, size in pixels, the pixel format it was loaded with, and a backend slot.
#pragma once

#include "engine/core/Geometry.h"
#include "engine/core/Ref.h"

#include <functional>
#include <string>
#include <vector>

namespace engine {

enum class PixelFormat {
    RGBA8888,  // 32-bit, 8 bits a channel
    RGB888,
    RGB565,
    RGBA4444,  // 16-bit, 4 bits a channel
    RGB5A1,
    A8,
    DEFAULT = RGBA8888,
};

const char* pixelFormatName(PixelFormat format);

class Texture2D : public Ref {
public:
    Texture2D(std::string fileName, int pixelsWide, int pixelsHigh, PixelFormat format);
    ~Texture2D() override;

    const std::string& getFileName() const { return m_fileName; }  // full path as loaded
    int getPixelsWide() const { return m_pixelsWide; }
    int getPixelsHigh() const { return m_pixelsHigh; }
    Size getContentSizeInPixels() const { return Size(float(m_pixelsWide), float(m_pixelsHigh)); }
    // Pixels divided by the director's content scale factor.
    Size getContentSize() const;
    // The format that was the default when this texture was loaded; the backend converts to it.
    PixelFormat getPixelFormat() const { return m_format; }

    // The format new textures are loaded with (RGBA8888 until changed).
    static void setDefaultAlphaPixelFormat(PixelFormat format);
    static PixelFormat getDefaultAlphaPixelFormat();

    // Backend slot: the SDL backend uploads lazily and keeps its handle here; the texture calls
    // the releaser (if any) with the handle when it dies, so the backend can free it.
    void* getBackendHandle() const { return m_handle; }
    void setBackendHandle(void* handle, std::function<void(void*)> releaser = {});
    // Further slots, one per backend that names itself by `owner` (any address of its own), so
    // that two backends (the GLES2 renderer beside the SDL one) each keep their upload.
    void* getBackendHandle(const void* owner) const;
    void setBackendHandle(const void* owner, void* handle, void (*releaser)(void*));

private:
    std::string m_fileName;
    int m_pixelsWide = 0;
    int m_pixelsHigh = 0;
    PixelFormat m_format = PixelFormat::RGBA8888;
    void* m_handle = nullptr;
    std::function<void(void*)> m_releaser;
    struct OwnedSlot {
        const void* owner;
        void* handle;
        void (*releaser)(void*);
    };
    std::vector<OwnedSlot> m_owned;
};

} // namespace engine
