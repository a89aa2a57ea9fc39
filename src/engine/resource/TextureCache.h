// The texture cache: one Texture2D per image file, loaded on first use.
#pragma once

#include "engine/resource/Texture2D.h"

#include <functional>
#include <map>
#include <string>

namespace engine {

// Reads the pixel size of an image file without decoding it; false when the file is missing or
// not a picture this reader knows. The default reads the PNG header; a backend may install its own.
using ImageSizeReader = std::function<bool(const std::string& fullPath, int& width, int& height)>;

class TextureCache {
public:
    static TextureCache* getInstance();

    // Loads (or returns the cached) texture for an asset name or absolute path, in the current
    // default pixel format. Null, with one log line naming the file, when it cannot be read.
    Ptr<Texture2D> addImage(const std::string& file) { return addImage(file, true); }
    // The same; without the log line when `logFailure` is false (for callers that log their own,
    // naming what needed the picture).
    Ptr<Texture2D> addImage(const std::string& file, bool logFailure);
    // Null when the file was never loaded. Keys are asset names or full paths.
    Ptr<Texture2D> textureForKey(const std::string& file) const;
    void removeTextureForKey(const std::string& file);
    void removeTexture(Texture2D* texture);
    void removeAllTextures();
    size_t textureCount() const { return m_textures.size(); }

    void setImageSizeReader(ImageSizeReader reader);

private:
    TextureCache();
    std::map<std::string, Ptr<Texture2D>> m_textures;  // by full path
    ImageSizeReader m_sizeReader;
};

// Width and height from a PNG file's IHDR chunk; false when the bytes are no PNG.
bool readPngSize(const unsigned char* data, size_t length, int& width, int& height);

} // namespace engine
