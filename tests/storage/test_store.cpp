// The enciphered file store: file layout, malformed files, the dispatcher, and atomic saves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <functional>
#include <sys/stat.h>

#include "StorageTestSupport.h"
#include "storage/AtomicFile.h"

using namespace storagetest;
using testsupport::TempDir;

namespace {

// Checks the file store by saving and loading real files in temporary directories and comparing
// the bytes on disk with ones built independently, so that a mistake shared by saving and loading
// still shows. Small helpers adapt paths and buffers to the store's raw-pointer interface. The
// atomic save tests put a recording layer between the store and the file system, which passes
// calls on, notes their order and can fail one chosen step. Later tests plant links, leftovers and
// oversized files before a save or load. The store and the dispatcher hold plain pointers to what
// a test installs, so each test detaches its object before that object goes out of scope.
struct Loaded {
    std::unique_ptr<char[]> data;
    unsigned int size;
};

// The starting size is a marker: a failed load must leave it as it was, which callers test by
// passing 777. The path is copied because Load takes a writable char pointer.
Loaded load(FileInterface& store, const std::string& path, unsigned int sizeBefore = 12345)
{
    std::string p = path;
    Loaded l{nullptr, sizeBefore};
    // The caller owns the buffer that Load returns, and unique_ptr<char[]> releases it with
    // delete[].
    l.data.reset(store.Load(&p[0], l.size));
    return l;
}

// Takes the data by value so that the reserve below acts on a private copy and the caller's vector
// keeps its capacity.
bool save(FileInterface& store, const std::string& path, Bytes data)
{
    std::string p = path;
    data.reserve(1);  // a real buffer even for 0 bytes: null data is refused
    return store.Save(data.data(), unsigned(data.size()), &p[0]);
}

// Names come in the order readdir gives, which is unspecified, so a comparison with more than one
// name goes through sortedListing. A directory that cannot be opened gives the same empty list as
// an empty one.
std::vector<std::string> listDir(const std::string& dir)
{
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
        ::closedir(d);
    }
    return names;
}

} // namespace

// Sizes 0, 1, 8, 9, 100: file length 4 + 8*ceil(N/8), N in the clear, the body deciphers with
// OpenSSL to the data and zero padding, and the store loads it back.
TEST(Store, FileLayoutMatchesAnIndependentReader)
{
    TempDir dir;
    FileInterfacePortable store;
    // The sizes cover no block at all, a partial block, exactly one block, one byte into a second
    // block, and a longer run that ends inside its last block (100 = 12 * 8 + 4).
    for (size_t n : {0u, 1u, 8u, 9u, 100u}) {
        Bytes data(n);
        // The last byte is nonzero for every nonzero size here, so data cannot be mistaken for
        // zero padding. At n = 100 the values wrap past 0xff and end in 1, 2, 3.
        for (size_t i = 0; i < n; ++i) data[i] = uint8_t(0xa0 + i);
        const std::string path = dir / ("f" + std::to_string(n));
        ASSERT_TRUE(save(store, path, data));

        const Bytes file = readFile(path);
        // For n = 9, (9 + 7) / 8 * 8 is 16, so the file has 20 bytes; n = 8 gives 12, and n = 0
        // leaves the header alone, 4 bytes.
        ASSERT_EQ(file.size(), 4 + (n + 7) / 8 * 8) << n;
        // The length is little-endian. All sizes here are below 256, so just the first header byte
        // can be nonzero.
        EXPECT_EQ(Bytes(file.begin(), file.begin() + 4), (Bytes{uint8_t(n), 0, 0, 0}));
        EXPECT_EQ(file, independentFile(data)) << "padding must be zero bytes";

        Loaded l = load(store, path);
        // This holds for n = 0 too: an empty record loads as a non-null buffer of size 0, which
        // tells it apart from a missing file.
        ASSERT_NE(l.data, nullptr) << n;
        EXPECT_EQ(l.size, n);
        EXPECT_EQ(Bytes(l.data.get(), l.data.get() + n), data);
    }
}

TEST(Store, KeyIsASetting)
{
    TempDir dir;
    const std::string other = "another key";
    StorageSettings settings;
    settings.cipherKey = other;
    FileInterfacePortable store(settings);
    const Bytes data = fromHex("01 02 03 04 05 06 07 08");
    ASSERT_TRUE(save(store, dir / "k", data));
    EXPECT_EQ(readFile(dir / "k"), independentFile(data, Bytes(other.begin(), other.end())));

    // A store with another key still loads the file: the length is in the clear and the format has
    // nothing that reveals a wrong key, so the result is a buffer of the right size with the wrong
    // bytes.
    FileInterfacePortable defaultStore;
    Loaded l = load(defaultStore, dir / "k");
    ASSERT_NE(l.data, nullptr);
    EXPECT_NE(Bytes(l.data.get(), l.data.get() + 8), data);
    // A key change acts on the next call of the same store; no new store is needed.
    defaultStore.SetKey(other);
    l = load(defaultStore, dir / "k");
    EXPECT_EQ(Bytes(l.data.get(), l.data.get() + 8), data);
}

// Files the store never writes count as missing: null, size untouched, nothing read outside.
TEST(Store, MalformedFilesAreMissing)
{
    TempDir dir;
    FileInterfacePortable store;
    // The last two cases guard the length check. A length of 9 needs 16 body bytes where 8 are
    // present. A length of 0xffffffff rounded up to blocks in 32 bits would wrap to 0 (0xffffffff
    // + 7 = 6, and 6 / 8 = 0) and seem to fit.
    const struct {
        const char* what;
        Bytes file;
    } cases[] = {
        {"empty", {}},
        {"shorter than the header", fromHex("08 00 00")},
        {"body not whole blocks", fromHex("01 00 00 00 aa bb cc")},
        {"length larger than the body", fromHex("09 00 00 00 00 00 00 00 00 00 00 00")},
        {"huge length", fromHex("ff ff ff ff 00 00 00 00 00 00 00 00")},
    };
    for (const auto& c : cases) {
        writeFile(dir / "bad", c.file);
        Loaded l = load(store, dir / "bad", 777);
        EXPECT_EQ(l.data, nullptr) << c.what;
        EXPECT_EQ(l.size, 777u) << c.what;
    }
    Loaded missing = load(store, dir / "does-not-exist", 777);
    EXPECT_EQ(missing.data, nullptr);
    EXPECT_EQ(missing.size, 777u);

    unsigned int size = 5;
    EXPECT_EQ(store.Load(nullptr, size), nullptr);
    std::string p = dir / "x";
    // Null data and a null path are each refused on their own. The last check shows that the
    // refused save did not create an empty file at p either.
    EXPECT_FALSE(store.Save(nullptr, 4, &p[0]));
    EXPECT_FALSE(store.Save(&size, 4, nullptr));
    EXPECT_FALSE(fileExists(p));
}

TEST(Store, DispatcherForwardsOnlyWhenInstalled)
{
    TempDir dir;
    FileDispatcher* d = FileDispatcher::getInstance();
    // The dispatcher is one object for the whole process, so the interface found here is put back
    // at the end for the tests that run later.
    FileInterface* installed = d->GetInterface();
    // With nothing installed both calls report failure, and Load leaves the size alone, just as
    // the store does for a missing file.
    d->SetInterface(nullptr);
    std::string p = dir / "d";
    unsigned int size = 99;
    char byte = 1;
    EXPECT_FALSE(d->Save(&byte, 1, &p[0]));
    EXPECT_EQ(d->Load(&p[0], size), nullptr);
    EXPECT_EQ(size, 99u);
    EXPECT_FALSE(fileExists(p));

    FileInterfacePortable store;
    d->SetInterface(&store);
    EXPECT_TRUE(d->Save(&byte, 1, &p[0]));
    std::unique_ptr<char[]> data(d->Load(&p[0], size));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(size, 1u);
    EXPECT_EQ(data[0], 1);
    // The store is a local object, so the dispatcher must let go of it before the test returns.
    d->SetInterface(installed);
}

// ---- atomic save ---------------------------------------------------------------------------

namespace {

// The values double as indexes into the table in StepName and, cast to int, as the failAt argument
// of RecordingOps. A new step has to be added at the same position in both lists.
enum class Step { Open, Write, SyncFile, Close, Link, Rename, SyncDir };
const char* StepName(Step s)
{
    static const char* const names[] = {"Open", "Write", "SyncFile", "Close", "Link", "Rename", "SyncDir"};
    return names[static_cast<int>(s)];
}
// GoogleTest finds this overload by argument-dependent lookup and prints the step's name in
// messages instead of its raw value.
void PrintTo(Step s, std::ostream* os) { *os << StepName(s); }

// The real calls, each recorded (names relative to the directory they act in), except that one
// chosen step fails (a write fails after writing half).
class RecordingOps : public FileSystemOps {
public:
    // failAt is a Step cast to int. The default -1 equals none of them, so every call then goes
    // through to the real file system.
    explicit RecordingOps(std::string dir, int failAt = -1) : m_dir(std::move(dir)), m_failAt(failAt) {}
    bool createFile(const std::string& path, unsigned mode, int& fd) override
    {
        record("create " + name(path));
        // Fails before the real call, so no file exists and fd is not set, as when a real open
        // fails.
        if (m_failAt == int(Step::Open)) return fail(ENOSPC);
        return FileSystemOps::createFile(path, mode, fd);
    }
    bool writeAll(int fd, const unsigned char* data, size_t size) override
    {
        record("write");
        if (m_failAt == int(Step::Write)) {
            // Leaves a real partial file behind for the store to clean up. The 300-byte save makes
            // a 308-byte file (4 + 304), so 154 bytes reach the disk before the error.
            FileSystemOps::writeAll(fd, data, size / 2);
            return fail(EIO);
        }
        return FileSystemOps::writeAll(fd, data, size);
    }
    bool syncFile(int fd) override
    {
        record("sync");
        if (m_failAt == int(Step::SyncFile)) return fail(EIO);
        return FileSystemOps::syncFile(fd);
    }
    bool closeFile(int fd) override
    {
        record("close");
        // The descriptor is really closed even when this step is to fail, so the test leaks none.
        // The error then stands for a close that reports a late write failure.
        const bool ok = FileSystemOps::closeFile(fd);
        if (m_failAt == int(Step::Close)) return fail(EDQUOT);
        return ok;
    }
    bool linkFile(const std::string& from, const std::string& to) override
    {
        record("link " + name(from) + " " + name(to));
        // EPERM is what link gives on a file system without hard links, a case in which the save
        // is still expected to succeed.
        if (m_failAt == int(Step::Link)) return fail(EPERM);
        return FileSystemOps::linkFile(from, to);
    }
    bool renameFile(const std::string& from, const std::string& to) override
    {
        record("rename " + name(from) + " " + name(to));
        // The step is the rename of the new file over the old one.
        const bool overTheFile = to.size() < 9 || to.compare(to.size() - 9, 9, ".previous") != 0;
        if (m_failAt == int(Step::Rename) && overTheFile) return fail(EXDEV);
        return FileSystemOps::renameFile(from, to);
    }
    bool syncDirectory(const std::string& dir) override
    {
        // The directory arrives without its final slash while m_dir ends in one. Adding it makes
        // the two equal, so the save directory itself is recorded as an empty name.
        record("sync dir " + name(dir + "/"));
        if (m_failAt == int(Step::SyncDir)) return fail(EINVAL);
        return FileSystemOps::syncDirectory(dir);
    }
    // Removal is recorded but has no Step of its own, so cleaning up after a failed step cannot be
    // made to fail.
    void removeFile(const std::string& path) override
    {
        record("remove " + name(path));
        FileSystemOps::removeFile(path);
    }
    const std::vector<std::string>& calls() const { return m_calls; }

private:
    // Strips the directory so that expected calls can be written without the random temporary
    // path. A path outside it is recorded in full and so stands out in a comparison.
    std::string name(const std::string& path) const
    {
        return path.compare(0, m_dir.size(), m_dir) == 0 ? path.substr(m_dir.size()) : path;
    }
    void record(const std::string& call) { m_calls.push_back(call); }
    // Sets errno as the real call would and returns false, so that an override can end with it.
    bool fail(int error)
    {
        errno = error;
        return false;
    }
    std::string m_dir;
    int m_failAt;
    std::vector<std::string> m_calls;
};

std::vector<std::string> sortedListing(const std::string& dir)
{
    std::vector<std::string> names = listDir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

class AtomicSave : public ::testing::TestWithParam<Step> {};

} // namespace

// A failure at any step before the rename leaves the old file byte for byte and no temporary
// file behind; after the rename (directory sync) the new file is whole and the save stands. The
// old file is kept as the previous generation from the link on; without the link the save
// still stands.
TEST_P(AtomicSave, FailureAtEachStepKeepsAWholeFile)
{
    TempDir dir;
    FileInterfacePortable store;
    const std::string path = dir / "PlayLayer_0";
    // The old and the new contents differ in both length and fill byte, so a file mixed from the
    // two would match neither expected value.
    ASSERT_TRUE(save(store, path, Bytes(101, 0x11)));
    const Bytes old = readFile(path);

    RecordingOps ops(dir.path(), int(GetParam()));
    store.SetFileSystem(&ops);
    const bool ok = save(store, path, Bytes(300, 0x22));
    // Detached at once, because ops is destroyed before the store, which would otherwise keep a
    // dangling pointer.
    store.SetFileSystem(nullptr);

    const bool saved = GetParam() == Step::SyncDir || GetParam() == Step::Link;
    // When the last rename fails, the link and the rename to ".previous" have already run, so both
    // names hold the old bytes and the save reports failure. A failure at Link leaves no previous
    // generation, although the save itself succeeds.
    const bool previousKept = GetParam() == Step::Rename || GetParam() == Step::SyncDir;
    EXPECT_EQ(sortedListing(dir.path()),
              previousKept ? (std::vector<std::string>{"PlayLayer_0", "PlayLayer_0.previous"})
                           : std::vector<std::string>{"PlayLayer_0"})
        << "no temporary file left";
    EXPECT_EQ(ok, saved);
    // The file is one whole version or the other, and which one must agree with the result that
    // Save reported.
    EXPECT_EQ(readFile(path), saved ? independentFile(Bytes(300, 0x22)) : old);
    if (previousKept) {
        EXPECT_EQ(readFile(dir / "PlayLayer_0.previous"), old);
    }
}

INSTANTIATE_TEST_SUITE_P(Steps, AtomicSave,
                         ::testing::Values(Step::Open, Step::Write, Step::SyncFile, Step::Close, Step::Link,
                                           Step::Rename, Step::SyncDir),
                         [](const ::testing::TestParamInfo<Step>& i) { return std::string("FailAt") + StepName(i.param); });

// The whole durable order of a save, call by call: the new bytes are on disk before they get
// the name, the old file keeps a name until the new one has it, and the directory holding the
// new name is synced last (without that sync a power loss can undo the rename).
TEST(AtomicSaveOrder, EveryStepInItsPlace)
{
    // The new-file case has neither a link nor a second rename, as there is no old generation to
    // keep.
    const struct {
        const char* what;
        bool oldFile;
        std::vector<std::string> calls;
    } cases[] = {
        {"a new file", false,
         {"create PlayLayer_0.tmp", "write", "sync", "close", "rename PlayLayer_0.tmp PlayLayer_0", "sync dir "}},
        {"replacing a file", true,
         {"create PlayLayer_0.tmp", "write", "sync", "close", "link PlayLayer_0 PlayLayer_0.previous.tmp",
          "rename PlayLayer_0.previous.tmp PlayLayer_0.previous", "rename PlayLayer_0.tmp PlayLayer_0",
          "sync dir "}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        FileInterfacePortable store;
        if (c.oldFile) {
            // This first save runs before the recorder is installed, so its calls do not appear in
            // the list compared below.
            ASSERT_TRUE(save(store, dir / "PlayLayer_0", Bytes(8, 1)));
        }
        RecordingOps ops(dir.path());
        store.SetFileSystem(&ops);
        EXPECT_TRUE(save(store, dir / "PlayLayer_0", Bytes(20, 2)));
        store.SetFileSystem(nullptr);
        // Compares the whole list, so an extra call fails the test as well; a successful save
        // therefore makes no removeFile call in these cases.
        EXPECT_EQ(ops.calls(), c.calls);
    }
}

TEST(AtomicSaveReal, UnwritableTargetsFailAndTouchNothing)
{
    TempDir dir;
    FileInterfacePortable store;
    // The store does not create missing parent directories; the save fails instead.
    EXPECT_FALSE(save(store, dir / "no-such-dir/PlayLayer_0", Bytes(8, 1)));

    // The target is a directory: the rename fails, the directory and its content stay.
    ::mkdir((dir / "PlayLayer_0").c_str(), 0755);
    writeFile(dir / "PlayLayer_0/inside", Bytes{1, 2, 3});
    EXPECT_FALSE(save(store, dir / "PlayLayer_0", Bytes(8, 1)));
    EXPECT_EQ(readFile(dir / "PlayLayer_0/inside"), (Bytes{1, 2, 3}));
    // Neither a temporary file nor a ".previous" entry may be left after the failed rename.
    EXPECT_EQ(listDir(dir.path()), std::vector<std::string>{"PlayLayer_0"});
}

// ---- planted and damaged files ---------------------------------------------------------------

namespace {

// readlink does not end the text with a zero byte, so the string is built from the returned count.
// An error, such as a path that is not a link, gives an empty string.
std::string linkTarget(const std::string& path)
{
    char buf[4096];
    const ssize_t n = ::readlink(path.c_str(), buf, sizeof buf);
    return n < 0 ? std::string() : std::string(buf, size_t(n));
}

// lstat examines the link itself; stat would follow it and never report a link.
bool isLink(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Uses stat, so for a link this is the mode of its target. A path that cannot be examined gives 0,
// which matches no mode expected here.
unsigned modeOf(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0u;
}

} // namespace

// What is found beside or under the save file's name is never written through, and the file
// keeps what the old one had: its permission bits, its place behind a link.
TEST(SaveFileHazards, PlantedNamesAndLinksAreNotFollowed)
{
    const Bytes fresh(40, 0x5a);
    // plant sets up the directories before the save, ok is the result the save must give, and
    // check looks at both directories afterwards. Several checks hold a reference to fresh, which
    // therefore has to outlive the list.
    struct Case {
        const char* what;
        std::function<void(const TempDir&, const TempDir&)> plant;  // (data dir, elsewhere)
        bool ok;
        std::function<void(const TempDir&, const TempDir&)> check;
    };
    const std::vector<Case> cases = {
        {"a link planted under the temporary name",
         [](const TempDir& d, const TempDir& e) {
             // The victim's three bytes are the evidence: a save that opened the planted link for
             // writing would replace them.
             writeFile(e / "victim", Bytes{1, 2, 3});
             ::symlink((e / "victim").c_str(), (d / "PlayLayer_0.tmp").c_str());
         },
         true,
         [&](const TempDir& d, const TempDir& e) {
             EXPECT_EQ(readFile(e / "victim"), (Bytes{1, 2, 3}));
             EXPECT_FALSE(isLink(d / "PlayLayer_0"));
             EXPECT_EQ(readFile(d / "PlayLayer_0"), independentFile(fresh));
             EXPECT_FALSE(fileExists(d / "PlayLayer_0.tmp"));
         }},
        {"a link planted under the previous generation's names",
         [](const TempDir& d, const TempDir& e) {
             // An old save file is needed here, because without one the store does not touch the
             // names of the previous generation.
             writeFile(d / "PlayLayer_0", independentFile(Bytes(8, 7)));
             writeFile(e / "victim", Bytes{1, 2, 3});
             ::symlink((e / "victim").c_str(), (d / "PlayLayer_0.previous.tmp").c_str());
             ::symlink((e / "victim").c_str(), (d / "PlayLayer_0.previous").c_str());
         },
         true,
         [&](const TempDir& d, const TempDir& e) {
             EXPECT_EQ(readFile(e / "victim"), (Bytes{1, 2, 3}));
             EXPECT_FALSE(isLink(d / "PlayLayer_0.previous"));
             EXPECT_EQ(readFile(d / "PlayLayer_0.previous"), independentFile(Bytes(8, 7)));
             EXPECT_FALSE(fileExists(d / "PlayLayer_0.previous.tmp"));
         }},
        {"a temporary file left by a crash",
         [](const TempDir& d, const TempDir&) { writeFile(d / "PlayLayer_0.tmp", Bytes(5, 9)); }, true,
         [&](const TempDir& d, const TempDir&) {
             EXPECT_EQ(readFile(d / "PlayLayer_0"), independentFile(fresh));
             EXPECT_FALSE(fileExists(d / "PlayLayer_0.tmp"));
         }},
        {"an existing file's mode 600 stays 600",
         [](const TempDir& d, const TempDir&) {
             writeFile(d / "PlayLayer_0", independentFile(Bytes(8, 7)));
             ::chmod((d / "PlayLayer_0").c_str(), 0600);
         },
         true, [](const TempDir& d, const TempDir&) { EXPECT_EQ(modeOf(d / "PlayLayer_0"), 0600u); }},
        {"an existing file's mode 640 stays 640",
         [](const TempDir& d, const TempDir&) {
             writeFile(d / "PlayLayer_0", independentFile(Bytes(8, 7)));
             ::chmod((d / "PlayLayer_0").c_str(), 0640);
         },
         true, [](const TempDir& d, const TempDir&) { EXPECT_EQ(modeOf(d / "PlayLayer_0"), 0640u); }},
        {"a new file is 600: it holds the password", [](const TempDir&, const TempDir&) {}, true,
         [](const TempDir& d, const TempDir&) { EXPECT_EQ(modeOf(d / "PlayLayer_0"), 0600u); }},
        {"a save file that is a link stays a link to its replaced target",
         [](const TempDir& d, const TempDir& e) {
             writeFile(e / "real", independentFile(Bytes(8, 7)));
             ::chmod((e / "real").c_str(), 0600);
             ::symlink((e / "real").c_str(), (d / "PlayLayer_0").c_str());
         },
         true,
         [&](const TempDir& d, const TempDir& e) {
             EXPECT_TRUE(isLink(d / "PlayLayer_0"));
             EXPECT_EQ(linkTarget(d / "PlayLayer_0"), e / "real");
             EXPECT_EQ(readFile(e / "real"), independentFile(fresh));
             EXPECT_EQ(modeOf(e / "real"), 0600u);
             // The previous generation is kept beside the real file, not beside the link, so the
             // data directory still holds just the link.
             EXPECT_EQ(readFile(e / "real.previous"), independentFile(Bytes(8, 7)));
             EXPECT_EQ(sortedListing(d.path()), std::vector<std::string>{"PlayLayer_0"});
         }},
        {"a link that leads nowhere is refused",
         [](const TempDir& d, const TempDir& e) { ::symlink((e / "gone").c_str(), (d / "PlayLayer_0").c_str()); },
         false,
         [&](const TempDir& d, const TempDir& e) {
             EXPECT_TRUE(isLink(d / "PlayLayer_0"));
             EXPECT_FALSE(fileExists(e / "gone"));
             // The refused save leaves nothing in the directory the link points into: no target
             // and no temporary file.
             EXPECT_EQ(sortedListing(e.path()), std::vector<std::string>{});
         }},
    };
    // Fixes the mask so that the mode checks do not depend on the caller's environment. A file
    // created with a plain 0666 would come out as 0644, which none of the cases accepts. The mask
    // belongs to the process, so the old one is restored at the end.
    const mode_t oldMask = ::umask(022);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir data, elsewhere;
        c.plant(data, elsewhere);
        FileInterfacePortable store;
        EXPECT_EQ(save(store, data / "PlayLayer_0", fresh), c.ok);
        c.check(data, elsewhere);
        if (c.ok) {
            // Loads by the original name, so in the link case this also reads through the link to
            // the replaced target.
            Loaded l = load(store, data / "PlayLayer_0");
            ASSERT_NE(l.data, nullptr);
            EXPECT_EQ(Bytes(l.data.get(), l.data.get() + l.size), fresh);
        }
    }
    ::umask(oldMask);
}

// A file larger than any record can make is refused before it is read (a sparse 300 MB file
// costs nothing here; read whole it took seconds and 600 MB); only the blocks the length header
// covers are deciphered, whatever follows them.
TEST(Store, OversizedFilesAreRefusedUnread)
{
    TempDir dir;
    FileInterfacePortable store;
    const Bytes plain(101, 0x33);
    // The 101 bytes take 13 blocks, so this file has 4 + 104 = 108 bytes. Its header stays valid
    // in every case below; only the file's length changes.
    const Bytes good = independentFile(plain);
    // The limit is used directly as the size of the body, with no rounding up, so the largest file
    // can load only while kMaxPlainBytes is a multiple of 8.
    const size_t maxFile = 4 + FileInterfacePortable::kMaxPlainBytes;
    const struct {
        const char* what;
        size_t length;  // the good file, then zero bytes up to this length
        bool loads;
    } cases[] = {
        {"300 MB behind a good header", 300u * 1000 * 1000, false},
        {"one block over the largest file", maxFile + 8, false},
        {"the largest file", maxFile, true},
        {"blocks beyond the header", good.size() + 64, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir / "PlayLayer_0";
        writeFile(path, good);
        // Extending with truncate fills the gap with zero bytes without writing them, which keeps
        // the large cases sparse.
        ASSERT_EQ(::truncate(path.c_str(), off_t(c.length)), 0);
        Loaded l = load(store, path, 777);
        if (c.loads) {
            ASSERT_NE(l.data, nullptr);
            // The size comes from the header, not from the file's length: 101 even when the file
            // has been extended to 172 bytes or to the maximum.
            EXPECT_EQ(l.size, plain.size());
            EXPECT_EQ(Bytes(l.data.get(), l.data.get() + l.size), plain);
        } else {
            EXPECT_EQ(l.data, nullptr);
            EXPECT_EQ(l.size, 777u);
        }
    }
    // What the store would refuse to read it refuses to write; the old file stays.
    const std::string path = dir / "big";
    ASSERT_TRUE(save(store, path, plain));
    // One byte over the limit, the smallest size that must be refused.
    std::vector<uint8_t> huge(FileInterfacePortable::kMaxPlainBytes + 1, 1);
    EXPECT_FALSE(save(store, path, huge));
    EXPECT_EQ(readFile(path), good);
}
