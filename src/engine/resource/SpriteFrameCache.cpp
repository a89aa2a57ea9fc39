// SpriteFrameCache: frames by name, read from TexturePacker property lists (formats 0 to 3).
#include "engine/resource/SpriteFrameCache.h"

#include "engine/resource/Plist.h"
#include "engine/resource/TextureCache.h"
#include "engine/system/FileUtils.h"
#include "engine/system/Log.h"

namespace engine {

namespace {

// Loads TexturePacker sheets into a table of named frames and answers lookups from it. A load
// resolves the plist path, checks the format, finds the texture through TextureCache, then turns
// each frame dictionary into a SpriteFrame through readFrame. Two maps work together: m_frames is
// what lookups read, while m_sheets remembers which frame each sheet put under which name. That
// record makes a second load of a sheet a no-op and lets a removal leave alone names that now hold
// another frame.
std::string folderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Only a dot after the last slash counts as an extension: "ui/hud.plist" becomes "ui/hud.png",
// while "a.b/hud" has its dot in the folder and becomes "a.b/hud.png".
std::string withExtension(const std::string& path, const char* ext)
{
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path + ext;
    return path.substr(0, dot) + ext;
}

// Leaves `out` untouched when the key is missing or not a number, so a caller can preset a default
// and ignore the result, as the optional format 0 fields do.
bool readNumber(const PlistValue& dict, const char* key, float& out)
{
    const PlistValue* v = dict.get(key);
    if (!v) return false;
    bool ok = false;
    const float f = v->asFloat(&ok);
    if (ok) out = f;
    return ok;
}

// One frame's geometry from its dict; `error` names what is wrong.
bool readFrame(const PlistValue& d, int format, Rect& rect, bool& rotated, Vec2& offset, Size& source,
               std::string& error)
{
    rotated = false;
    offset = Vec2();
    source = Size();
    if (format == 0) {
        float x, y, w, h;
        if (!readNumber(d, "x", x) || !readNumber(d, "y", y) || !readNumber(d, "width", w) ||
            !readNumber(d, "height", h)) {
            error = "no x/y/width/height";
            return false;
        }
        rect = Rect(x, y, w, h);
        float ox = 0, oy = 0, sw = 0, sh = 0;
        readNumber(d, "offsetX", ox);
        readNumber(d, "offsetY", oy);
        readNumber(d, "originalWidth", sw);
        readNumber(d, "originalHeight", sh);
        offset = Vec2(ox, oy);
        source = Size(std::fabs(sw), std::fabs(sh));
    } else {
        // Formats 1 to 3 share this branch, which accepts two spellings of each key. The rectangle
        // is required; offset and source size may be absent, but a present one that does not parse
        // rejects the frame.
        const PlistValue* r = d.getAny({"frame", "textureRect"});
        if (!r || !parseRect(r->asString(), rect)) {
            error = "no frame/textureRect";
            return false;
        }
        if (const PlistValue* o = d.getAny({"offset", "spriteOffset"}))
            if (!parsePoint(o->asString(), offset)) {
                error = "bad offset";
                return false;
            }
        if (const PlistValue* rv = d.getAny({"rotated", "textureRotated"})) rotated = rv->asBool();
        if (const PlistValue* s = d.getAny({"sourceSize", "spriteSourceSize"}))
            if (!parseSize(s->asString(), source)) {
                error = "bad sourceSize";
                return false;
            }
    }
    // The size test is negated as a whole so that a NaN width or height, which fails each
    // comparison, is rejected too.
    if (!(rect.size.width > 0.f && rect.size.height > 0.f) || rect.origin.x < 0.f || rect.origin.y < 0.f) {
        error = "empty or negative rect";
        return false;
    }
    // A frame without a usable source size counts as untrimmed. One bad dimension replaces both,
    // so 0 x 40 with a 32 x 40 rectangle gives 32 x 40.
    if (source.width <= 0.f || source.height <= 0.f) source = rect.size;
    return true;
}

} // namespace

SpriteFrameCache* SpriteFrameCache::getInstance()
{
    static SpriteFrameCache instance;
    return &instance;
}

bool SpriteFrameCache::addSpriteFramesWithFile(const std::string& plist, const std::string& textureFile)
{
    FileUtils* fu = FileUtils::getInstance();
    const std::string fullPlist = fu->fullPathForFilename(plist);
    // Keyed by the resolved path, so two spellings of one file are one sheet. A repeated load
    // ignores `textureFile`, even a different one.
    if (m_sheets.count(fullPlist)) return true;

    PlistValue root;
    std::string error;
    if (!readPlistFile(plist, root, &error)) {
        log("SpriteFrameCache: cannot read sheet %s (%s)", plist.c_str(), error.c_str());
        return false;
    }
    const PlistValue* frames = root.get("frames");
    if (!frames || !frames->isDict()) {
        log("SpriteFrameCache: sheet %s has no frames dictionary", plist.c_str());
        return false;
    }
    const PlistValue* meta = root.get("metadata");
    // A sheet without metadata, or without a format entry in it, is read as format 0.
    int format = 0;
    if (meta) {
        if (const PlistValue* f = meta->get("format")) format = f->asInt();
    }
    if (format < 0 || format > 3) {
        log("SpriteFrameCache: sheet %s has unsupported format %d", plist.c_str(), format);
        return false;
    }

    // The texture: the caller's, else the one the metadata names (beside the plist), else the
    // plist's own name with ".png".
    std::string texturePath = textureFile;
    if (texturePath.empty() && meta) {
        const PlistValue* t = meta->getAny({"realTextureFileName", "textureFileName"});
        if (t && !t->asString().empty()) {
            const std::string name = t->asString();
            // A relative name is joined to the plist's folder: "ui/hud.plist" naming "hud.png"
            // gives "ui/hud.png". A name starting with a slash is used as it is.
            texturePath = name[0] == '/' ? name : folderOf(plist) + name;
        }
    }
    if (texturePath.empty()) texturePath = withExtension(plist, ".png");
    // The cache is told not to log, so a failure yields one line, written here with the sheet's
    // name.
    Ptr<Texture2D> texture = TextureCache::getInstance()->addImage(texturePath, false);
    if (!texture) {
        log("SpriteFrameCache: sheet %s: cannot load its texture %s", plist.c_str(), texturePath.c_str());
        return false;
    }

    // The failures that return false all lie above, so they leave both maps unchanged. From here
    // on a bad frame is logged and skipped, and the rest of the sheet still loads.
    std::vector<std::pair<std::string, Ptr<SpriteFrame>>> added;
    for (const auto& entry : frames->dict()) {
        const std::string& name = entry.first;
        if (!entry.second.isDict()) {
            log("SpriteFrameCache: sheet %s: frame %s is not a dictionary", plist.c_str(), name.c_str());
            continue;
        }
        Rect rect;
        bool rotated = false;
        Vec2 offset;
        Size source;
        if (!readFrame(entry.second, format, rect, rotated, offset, source, error)) {
            log("SpriteFrameCache: sheet %s: frame %s skipped (%s)", plist.c_str(), name.c_str(), error.c_str());
            continue;
        }
        Ptr<SpriteFrame> frame = SpriteFrame::create(texture, rect, rotated, offset, source);
        frame->setName(name);
        // Replaces a frame of the same name from an earlier sheet. That sheet's record still holds
        // its own frame, which removal relies on.
        m_frames[name] = frame;
        added.emplace_back(name, frame);
        if (format == 3) {
            if (const PlistValue* aliases = entry.second.get("aliases")) {
                for (const PlistValue& a : aliases->array()) {
                    const std::string alias = a.asString();
                    if (alias.empty()) continue;
                    // An alias shares the frame object, so getName() on it still returns the main
                    // name. It is recorded like the main name so that removing the sheet drops it
                    // as well.
                    m_frames[alias] = frame;
                    added.emplace_back(alias, frame);
                }
            }
        }
    }
    m_sheets[fullPlist] = std::move(added);
    return true;
}

bool SpriteFrameCache::isSpriteFramesWithFileLoaded(const std::string& plist) const
{
    return m_sheets.count(FileUtils::getInstance()->fullPathForFilename(plist)) != 0;
}

void SpriteFrameCache::removeSpriteFramesFromFile(const std::string& plist)
{
    auto it = m_sheets.find(FileUtils::getInstance()->fullPathForFilename(plist));
    if (it == m_sheets.end()) return;
    for (const auto& nf : it->second) {
        auto f = m_frames.find(nf.first);
        // Compares frame objects, not just names. If sheets A and B both define "hero" and B came
        // later, removing A finds B's frame here and keeps it.
        if (f != m_frames.end() && f->second.get() == nf.second.get()) m_frames.erase(f);
    }
    m_sheets.erase(it);
}

void SpriteFrameCache::removeSpriteFramesFromTexture(Texture2D* texture)
{
    for (auto it = m_frames.begin(); it != m_frames.end();)
        it = it->second->getTexture() == texture ? m_frames.erase(it) : std::next(it);
}

// The first name sticks to the frame: added as "a" and then as "b", it is found under both, but
// getName() returns "a". Null frames are ignored.
void SpriteFrameCache::addSpriteFrame(const Ptr<SpriteFrame>& frame, const std::string& name)
{
    if (!frame) return;
    if (frame->getName().empty()) frame->setName(name);
    m_frames[name] = frame;
}

void SpriteFrameCache::removeSpriteFrameByName(const std::string& name) { m_frames.erase(name); }

void SpriteFrameCache::removeSpriteFrames()
{
    m_frames.clear();
    // The sheet records must go with the frames; otherwise a later load would find its sheet
    // listed and return without adding anything.
    m_sheets.clear();
}

Ptr<SpriteFrame> SpriteFrameCache::spriteFrameByName(const std::string& name) const
{
    Ptr<SpriteFrame> f = findSpriteFrame(name);
    if (!f) log("SpriteFrameCache: frame %s not found", name.c_str());
    return f;
}

Ptr<SpriteFrame> SpriteFrameCache::findSpriteFrame(const std::string& name) const
{
    auto it = m_frames.find(name);
    return it == m_frames.end() ? nullptr : it->second;
}

} // namespace engine
