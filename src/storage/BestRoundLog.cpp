// BestRoundLog: one file of raw log bytes per ranking kind.
#include "storage/BestRoundLog.h"

#include "engine/system/FileUtils.h"
#include "engine/system/Log.h"
#include "storage/FileDispatcher.h"

namespace bestroundlog {

namespace {
// Joined without a separator, so the writable path has to end in one.
std::string PathOf(int kind) { return engine::FileUtils::getInstance()->getWritablePath() + FileName(kind); }
} // namespace

std::string FileName(int kind) { return "BestRoundLog_" + std::to_string(kind); }

bool Save(int kind, const std::vector<std::uint8_t>& bytes)
{
    std::string path = PathOf(kind);
    // The store takes a non-const pointer; the copy keeps the caller's bytes out of its reach.
    std::vector<std::uint8_t> copy = bytes;
    const bool ok =
        !copy.empty() && FileDispatcher::getInstance()->Save(copy.data(), static_cast<unsigned>(copy.size()), &path[0]);
    if (!ok) engine::log("best round log : cannot write %s", path.c_str());
    return ok;
}

bool Load(int kind, std::vector<std::uint8_t>& bytes)
{
    bytes.clear();
    std::string path = PathOf(kind);
    unsigned int size = 0;
    char* data = FileDispatcher::getInstance()->Load(&path[0], size);
    if (!data) return false;
    bytes.assign(data, data + size);
    // The array is this function's to free, once its bytes are copied into the vector.
    delete[] data;
    return !bytes.empty();
}

} // namespace bestroundlog
