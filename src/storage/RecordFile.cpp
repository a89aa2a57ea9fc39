// RecordFile: loading with the damaged file moved aside and the previous generation as fallback.
#include "storage/RecordFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/system/Log.h"
#include "storage/AtomicFile.h"
#include "storage/FileDispatcher.h"
#include "storage/MessagepackUtil.h"

namespace recordfile {

namespace {

template <typename T>
bool LoadOne(const std::string& path, T& record)
{
    std::string p = path;
    return MessagepackUtil<T>().Load(&p[0], record);
}

// A file that the store could have read: only then does a failed load mean a damaged file
// (not a missing or unreadable one, nor no store installed).
bool PresentAndReadable(const std::string& path)
{
    struct stat st;
    return FileDispatcher::getInstance()->GetInterface() && ::stat(path.c_str(), &st) == 0 &&
           S_ISREG(st.st_mode) && ::access(path.c_str(), R_OK) == 0;
}

// Shifts the kept damaged files one place older (dropping the oldest) and moves `path` to the
// newest place. Returns the new name, or empty when the file could not be moved.
std::string MoveAside(const std::string& path)
{
    ::unlink(DamagedPath(path, kDamagedKept).c_str());
    for (int n = kDamagedKept - 1; n >= 1; --n)
        std::rename(DamagedPath(path, n).c_str(), DamagedPath(path, n + 1).c_str());
    const std::string aside = DamagedPath(path, 1);
    return std::rename(path.c_str(), aside.c_str()) == 0 ? aside : std::string();
}

} // namespace

std::string DamagedPath(const std::string& path, int n) { return path + ".damaged-" + std::to_string(n); }

template <typename T>
bool Load(const std::string& path, T& record)
{
    // NOTE: a failed attempt may have converted some fields; each attempt starts from the
    // caller's record.
    T attempt = record;
    if (LoadOne(path, attempt)) {
        record = attempt;
        return true;
    }
    // NOTE: a missing file is no damage: without one the game starts afresh (a player who
    // removed it gets exactly that), whatever previous generation lies beside it.
    if (!PresentAndReadable(path)) return false;
    // Found before the move: for a link, the previous generation lies beside the file it leads to.
    const std::string replaced = ReplacedFile(path);
    const std::string aside = MoveAside(path);
    const std::string previous = replaced.empty() ? std::string() : PreviousGenerationPath(replaced);
    attempt = record;
    const bool fallback = !previous.empty() && LoadOne(previous, attempt);
    // The previous save takes the file's place, so that every later load reads it as well.
    if (fallback && !aside.empty()) ::link(previous.c_str(), path.c_str());
    engine::log("%s does not decode: %s%s; %s", path.c_str(), aside.empty() ? "could not move it aside" : "moved to ",
                aside.c_str(), fallback ? "the previous save is restored" : "no previous save, defaults");
    if (fallback) record = attempt;
    return fallback;
}

template <typename T>
bool Save(const std::string& path, const T& record)
{
    std::string p = path;
    errno = 0;
    const bool ok = MessagepackUtil<T>().Save(record, &p[0]);
    if (!ok) {
        const int error = errno;
        engine::log("%s not saved%s%s", path.c_str(), error ? ": " : "", error ? std::strerror(error) : "");
    }
    return ok;
}

template bool Load<DataPlayer>(const std::string&, DataPlayer&);
template bool Load<DataRanking>(const std::string&, DataRanking&);
template bool Save<DataPlayer>(const std::string&, const DataPlayer&);
template bool Save<DataRanking>(const std::string&, const DataRanking&);

} // namespace recordfile
