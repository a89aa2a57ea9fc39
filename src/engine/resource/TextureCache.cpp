// TextureCache: textures by full path; sizes come from the image header, pixels from the backend.
#include "engine/resource/TextureCache.h"

#include "engine/system/FileUtils.h"
#include "engine/system/Log.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace engine {

bool readPngSize(const unsigned char* data, size_t length, int& width, int& height)
{
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // Signature, then the first chunk: length (4), "IHDR", width (4), height (4), all big-endian.
    if (length < 24 || std::memcmp(data, kSignature, 8) != 0 || std::memcmp(data + 12, "IHDR", 4) != 0)
        return false;
    auto be32 = [](const unsigned char* p) {
        return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
    };
    const uint32_t w = be32(data + 16), h = be32(data + 20);
    if (w == 0 || h == 0 || w > 0x7fffffffu || h > 0x7fffffffu) return false;
    width = int(w);
    height = int(h);
    return true;
}

namespace {
bool readPngFileSize(const std::string& path, int& width, int& height)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    unsigned char head[24];
    const size_t n = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    return readPngSize(head, n, width, height);
}
} // namespace

TextureCache* TextureCache::getInstance()
{
    static TextureCache instance;
    return &instance;
}

TextureCache::TextureCache() : m_sizeReader(readPngFileSize) {}

void TextureCache::setImageSizeReader(ImageSizeReader reader)
{
    m_sizeReader = reader ? std::move(reader) : ImageSizeReader(readPngFileSize);
}

Ptr<Texture2D> TextureCache::addImage(const std::string& file, bool logFailure)
{
    if (file.empty()) {
        if (logFailure) log("TextureCache: empty image file name");
        return nullptr;
    }
    const std::string full = FileUtils::getInstance()->fullPathForFilename(file);
    auto it = m_textures.find(full);
    if (it != m_textures.end()) return it->second;
    int w = 0, h = 0;
    if (!m_sizeReader(full, w, h)) {
        if (logFailure) log("TextureCache: cannot load image %s", file.c_str());
        return nullptr;
    }
    Ptr<Texture2D> tex = makePtr<Texture2D>(full, w, h, Texture2D::getDefaultAlphaPixelFormat());
    m_textures[full] = tex;
    return tex;
}

Ptr<Texture2D> TextureCache::textureForKey(const std::string& file) const
{
    auto it = m_textures.find(FileUtils::getInstance()->fullPathForFilename(file));
    return it == m_textures.end() ? nullptr : it->second;
}

void TextureCache::removeTextureForKey(const std::string& file)
{
    m_textures.erase(FileUtils::getInstance()->fullPathForFilename(file));
}

void TextureCache::removeTexture(Texture2D* texture)
{
    for (auto it = m_textures.begin(); it != m_textures.end(); ++it) {
        if (it->second.get() == texture) {
            m_textures.erase(it);
            return;
        }
    }
}

void TextureCache::removeAllTextures() { m_textures.clear(); }

} // namespace engine
