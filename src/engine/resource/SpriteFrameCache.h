// The sprite-frame cache: frames by name, read from TexturePacker property lists.
#pragma once

#include "engine/resource/SpriteFrame.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace engine {

class SpriteFrameCache {
public:
    static SpriteFrameCache* getInstance();

    // Reads a sheet (TexturePacker format 0-3). The texture is `textureFile` when given, else the
    // metadata's textureFileName/realTextureFileName (relative to the plist's folder), else the
    // plist name with ".png". Loading a sheet that is already loaded does nothing. Returns false,
    // after one log line naming the file, when the plist or its texture cannot be read.
    bool addSpriteFramesWithFile(const std::string& plist, const std::string& textureFile = std::string());
    bool isSpriteFramesWithFileLoaded(const std::string& plist) const;
    // Drops the frames the sheet added (frames since replaced by another sheet stay).
    void removeSpriteFramesFromFile(const std::string& plist);
    // Drops every frame whose texture is the texture of this image file.
    void removeSpriteFramesFromTexture(Texture2D* texture);

    void addSpriteFrame(const Ptr<SpriteFrame>& frame, const std::string& name);
    void removeSpriteFrameByName(const std::string& name);
    void removeSpriteFrames();

    // Null, with one log line naming the frame, when no frame has that name.
    Ptr<SpriteFrame> spriteFrameByName(const std::string& name) const;
    // The same without the log line (for probing, e.g. animations counting frames).
    Ptr<SpriteFrame> findSpriteFrame(const std::string& name) const;
    size_t frameCount() const { return m_frames.size(); }

private:
    SpriteFrameCache() = default;
    std::map<std::string, Ptr<SpriteFrame>> m_frames;
    // The frames each loaded sheet added, by full plist path (held, so that a removal can tell
    // whether the cached frame of a name is still the one this sheet added).
    std::map<std::string, std::vector<std::pair<std::string, Ptr<SpriteFrame>>>> m_sheets;
};

} // namespace engine
