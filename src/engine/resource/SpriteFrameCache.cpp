// SpriteFrameCache: frames by name (sheet reading follows with the property-list reader).
#include "engine/resource/SpriteFrameCache.h"

#include "engine/system/Log.h"

namespace engine {

SpriteFrameCache* SpriteFrameCache::getInstance()
{
    static SpriteFrameCache instance;
    return &instance;
}

bool SpriteFrameCache::addSpriteFramesWithFile(const std::string& plist, const std::string&)
{
    log("SpriteFrameCache: cannot read sheet %s", plist.c_str());
    return false;
}

bool SpriteFrameCache::isSpriteFramesWithFileLoaded(const std::string&) const { return false; }
void SpriteFrameCache::removeSpriteFramesFromFile(const std::string&) {}
void SpriteFrameCache::removeSpriteFramesFromTexture(Texture2D* texture)
{
    for (auto it = m_frames.begin(); it != m_frames.end();)
        it = it->second->getTexture() == texture ? m_frames.erase(it) : std::next(it);
}

void SpriteFrameCache::addSpriteFrame(SpriteFrame* frame, const std::string& name)
{
    if (!frame) return;
    frame->setName(name);
    m_frames[name] = frame;
}

void SpriteFrameCache::removeSpriteFrameByName(const std::string& name) { m_frames.erase(name); }
void SpriteFrameCache::removeSpriteFrames()
{
    m_frames.clear();
    m_namesBySheet.clear();
}

SpriteFrame* SpriteFrameCache::spriteFrameByName(const std::string& name) const
{
    SpriteFrame* f = findSpriteFrame(name);
    if (!f) log("SpriteFrameCache: frame %s not found", name.c_str());
    return f;
}

SpriteFrame* SpriteFrameCache::findSpriteFrame(const std::string& name) const
{
    auto it = m_frames.find(name);
    return it == m_frames.end() ? nullptr : it->second.get();
}

} // namespace engine
