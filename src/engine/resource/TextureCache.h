// The texture cache: one Texture2D per image file, loaded on first use.
#pragma once

#include "engine/resource/Texture2D.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace engine {

// Reads the pixel size of an image file without decoding it; false when the file is missing or
// not a picture this reader knows. The default reads the PNG header; a backend may install its own.
using ImageSizeReader = std::function<bool(const std::string& fullPath, int& width, int& height)>;

// A texture's picture as a renderer uploads it: decoded, packed in the texture's pixel format
// (packPixels: the 16-bit formats dithered), with a note whether the decoded picture is opaque.
struct TexturePixels {
    int width = 0;
    int height = 0;
    PixelFormat format = PixelFormat::RGBA8888;
    std::vector<uint8_t> packed;
    bool opaque = false;  // every decoded pixel's alpha is 255
};

class DecodeAhead;

class TextureCache {
public:
    static TextureCache* getInstance();
    ~TextureCache();
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;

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

    // ---- decoding ahead (the window turns it on; tests and headless runs need not) ----
    // While on, every picture the cache adds is decoded and packed on a worker thread at once,
    // so a scene's sheets, loaded when the scene is made, are ready by the time its first frame
    // draws them. Off (the default) waits for the decodes in flight, drops what nobody took and
    // joins the workers; the cache's end does the same.
    void setDecodeAhead(bool on);
    bool decodeAhead() const { return m_ahead != nullptr; }
    // Drops pictures decoded ahead that no renderer took within `olderThanSeconds` of their
    // start (0: all of them, waiting for those in flight).
    void dropDecoded(double olderThanSeconds = 0.0);
    // Pictures decoded ahead that no renderer took yet (in flight included).
    size_t decodedAheadCount() const;

    // The pixels of `texture` for a renderer's upload: the picture decoded ahead if there is one
    // (waiting for it when it is still in flight), else decoded now. False, with a one-line
    // reason in `error`, when the file cannot be decoded. Main thread only, like the whole cache.
    bool takePixels(const Texture2D& texture, TexturePixels& out, std::string* error = nullptr);

private:
    TextureCache();
    std::map<std::string, Ptr<Texture2D>> m_textures;  // by full path
    ImageSizeReader m_sizeReader;
    std::unique_ptr<DecodeAhead> m_ahead;
};

// Decodes `fullPath` and packs it into `format`; what takePixels does when nothing was decoded
// ahead. Safe on any thread: touches only the file and `out`.
bool decodeTexturePixels(const std::string& fullPath, PixelFormat format, TexturePixels& out, std::string* error);

// Width and height from a PNG file's IHDR chunk; false when the bytes are no PNG.
bool readPngSize(const unsigned char* data, size_t length, int& width, int& height);

} // namespace engine
