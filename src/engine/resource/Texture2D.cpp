// Texture2D: the loaded picture record and the process-wide default pixel format.
#include "engine/resource/Texture2D.h"

#include "engine/core/Director.h"

namespace engine {

namespace {
// Keeps a picture's size and format next to the handles that rendering backends attach to it.
// There is one unnamed slot plus a list of slots told apart by owner address; replacing a handle
// or destroying the texture passes the old handle to its stored releaser. The default format below
// is shared by the whole process.
PixelFormat g_defaultFormat = PixelFormat::RGBA8888;
}

const char* pixelFormatName(PixelFormat format)
{
    switch (format) {
    case PixelFormat::RGBA8888: return "RGBA8888";
    case PixelFormat::RGB888: return "RGB888";
    case PixelFormat::RGB565: return "RGB565";
    case PixelFormat::RGBA4444: return "RGBA4444";
    case PixelFormat::RGB5A1: return "RGB5A1";
    case PixelFormat::A8: return "A8";
    }
    return "?";
}

Texture2D::Texture2D(std::string fileName, int pixelsWide, int pixelsHigh, PixelFormat format)
    : m_fileName(std::move(fileName)), m_pixelsWide(pixelsWide), m_pixelsHigh(pixelsHigh), m_format(format)
{
}

Texture2D::~Texture2D()
{
    if (m_handle && m_releaser) m_releaser(m_handle);
    for (const OwnedSlot& slot : m_owned)
        if (slot.handle && slot.releaser) slot.releaser(slot.handle);
}

Size Texture2D::getContentSize() const
{
    const float scale = Director::getInstance()->getContentScaleFactor();
    // A scale factor of zero or less counts as 1, which avoids dividing by zero.
    return getContentSizeInPixels() / (scale > 0.f ? scale : 1.f);
}

void Texture2D::setDefaultAlphaPixelFormat(PixelFormat format) { g_defaultFormat = format; }
PixelFormat Texture2D::getDefaultAlphaPixelFormat() { return g_defaultFormat; }

void Texture2D::setBackendHandle(void* handle, std::function<void(void*)> releaser)
{
    // Setting the same handle again only swaps the releaser; releasing it here would leave the
    // slot holding a freed handle.
    if (m_handle && m_releaser && m_handle != handle) m_releaser(m_handle);
    m_handle = handle;
    m_releaser = std::move(releaser);
}

void* Texture2D::getBackendHandle(const void* owner) const
{
    for (const OwnedSlot& slot : m_owned)
        if (slot.owner == owner) return slot.handle;
    return nullptr;
}

void Texture2D::setBackendHandle(const void* owner, void* handle, void (*releaser)(void*))
{
    // Reusing the owner's slot keeps at most one per owner, which the lookup by owner relies on.
    for (OwnedSlot& slot : m_owned) {
        if (slot.owner != owner) continue;
        if (slot.handle && slot.releaser && slot.handle != handle) slot.releaser(slot.handle);
        slot.handle = handle;
        slot.releaser = releaser;
        return;
    }
    m_owned.push_back(OwnedSlot{owner, handle, releaser});
}

} // namespace engine
