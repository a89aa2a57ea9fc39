// The enciphered file store: file layout, malformed files, the dispatcher, and atomic saves.
#include <gtest/gtest.h>

#include <cerrno>
#include <dirent.h>

#include "StorageTestSupport.h"
#include "storage/AtomicFile.h"

using namespace storagetest;

namespace {

struct Loaded {
    std::unique_ptr<char[]> data;
    unsigned int size;
};

Loaded load(FileInterface& store, const std::string& path, unsigned int sizeBefore = 12345)
{
    std::string p = path;
    Loaded l{nullptr, sizeBefore};
    l.data.reset(store.Load(&p[0], l.size));
    return l;
}

bool save(FileInterface& store, const std::string& path, Bytes data)
{
    std::string p = path;
    data.reserve(1);  // a real buffer even for 0 bytes: null data is refused
    return store.Save(data.data(), unsigned(data.size()), &p[0]);
}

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
    for (size_t n : {0u, 1u, 8u, 9u, 100u}) {
        Bytes data(n);
        for (size_t i = 0; i < n; ++i) data[i] = uint8_t(0xa0 + i);
        const std::string path = dir / ("f" + std::to_string(n));
        ASSERT_TRUE(save(store, path, data));

        const Bytes file = readFile(path);
        ASSERT_EQ(file.size(), 4 + (n + 7) / 8 * 8) << n;
        EXPECT_EQ(Bytes(file.begin(), file.begin() + 4), (Bytes{uint8_t(n), 0, 0, 0}));
        EXPECT_EQ(file, independentFile(data)) << "padding must be zero bytes";

        Loaded l = load(store, path);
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

    FileInterfacePortable defaultStore;
    Loaded l = load(defaultStore, dir / "k");
    ASSERT_NE(l.data, nullptr);
    EXPECT_NE(Bytes(l.data.get(), l.data.get() + 8), data);
    defaultStore.SetKey(other);
    l = load(defaultStore, dir / "k");
    EXPECT_EQ(Bytes(l.data.get(), l.data.get() + 8), data);
}

// Files the store never writes count as missing: null, size untouched, nothing read outside.
TEST(Store, MalformedFilesAreMissing)
{
    TempDir dir;
    FileInterfacePortable store;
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
    EXPECT_FALSE(store.Save(nullptr, 4, &p[0]));
    EXPECT_FALSE(store.Save(&size, 4, nullptr));
    EXPECT_FALSE(fileExists(p));
}

TEST(Store, DispatcherForwardsOnlyWhenInstalled)
{
    TempDir dir;
    FileDispatcher* d = FileDispatcher::getInstance();
    FileInterface* installed = d->GetInterface();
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
    d->SetInterface(installed);
}

// ---- atomic save ---------------------------------------------------------------------------

namespace {

enum class Step { Open, Write, SyncFile, Close, Rename, SyncDir };
const char* StepName(Step s)
{
    static const char* const names[] = {"Open", "Write", "SyncFile", "Close", "Rename", "SyncDir"};
    return names[static_cast<int>(s)];
}
void PrintTo(Step s, std::ostream* os) { *os << StepName(s); }

// The real calls, except that one chosen step fails (a write fails after writing half).
class FailingOps : public FileSystemOps {
public:
    explicit FailingOps(Step failAt) : m_failAt(failAt) {}
    bool openForWrite(const std::string& path, int& fd) override
    {
        if (m_failAt == Step::Open) return fail(ENOSPC);
        return FileSystemOps::openForWrite(path, fd);
    }
    bool writeAll(int fd, const unsigned char* data, size_t size) override
    {
        if (m_failAt == Step::Write) {
            FileSystemOps::writeAll(fd, data, size / 2);
            return fail(EIO);
        }
        return FileSystemOps::writeAll(fd, data, size);
    }
    bool syncFile(int fd) override
    {
        if (m_failAt == Step::SyncFile) return fail(EIO);
        return FileSystemOps::syncFile(fd);
    }
    bool closeFile(int fd) override
    {
        const bool ok = FileSystemOps::closeFile(fd);
        if (m_failAt == Step::Close) return fail(EDQUOT);
        return ok;
    }
    bool renameFile(const std::string& from, const std::string& to) override
    {
        if (m_failAt == Step::Rename) return fail(EXDEV);
        return FileSystemOps::renameFile(from, to);
    }
    bool syncDirectory(const std::string& dir) override
    {
        if (m_failAt == Step::SyncDir) return fail(EINVAL);
        return FileSystemOps::syncDirectory(dir);
    }

private:
    bool fail(int error)
    {
        errno = error;
        return false;
    }
    Step m_failAt;
};

class AtomicSave : public ::testing::TestWithParam<Step> {};

} // namespace

// A failure at any step before the rename leaves the old file byte for byte and no temporary
// file behind; after the rename (directory sync) the new file is whole and the save stands.
TEST_P(AtomicSave, FailureAtEachStepKeepsAWholeFile)
{
    TempDir dir;
    FileInterfacePortable store;
    const std::string path = dir / "PlayLayer_0";
    ASSERT_TRUE(save(store, path, Bytes(101, 0x11)));
    const Bytes old = readFile(path);

    FailingOps ops(GetParam());
    store.SetFileSystem(&ops);
    const bool ok = save(store, path, Bytes(300, 0x22));
    store.SetFileSystem(nullptr);

    EXPECT_EQ(listDir(dir.path()), std::vector<std::string>{"PlayLayer_0"}) << "no temporary file left";
    if (GetParam() == Step::SyncDir) {
        EXPECT_TRUE(ok);
        EXPECT_EQ(readFile(path), independentFile(Bytes(300, 0x22)));
    } else {
        EXPECT_FALSE(ok);
        EXPECT_EQ(readFile(path), old);
    }
}

INSTANTIATE_TEST_SUITE_P(Steps, AtomicSave,
                         ::testing::Values(Step::Open, Step::Write, Step::SyncFile, Step::Close, Step::Rename,
                                           Step::SyncDir),
                         [](const ::testing::TestParamInfo<Step>& i) { return std::string("FailAt") + StepName(i.param); });

TEST(AtomicSaveReal, UnwritableTargetsFailAndTouchNothing)
{
    TempDir dir;
    FileInterfacePortable store;
    EXPECT_FALSE(save(store, dir / "no-such-dir/PlayLayer_0", Bytes(8, 1)));

    // The target is a directory: the rename fails, the directory and its content stay.
    ::mkdir((dir / "PlayLayer_0").c_str(), 0755);
    writeFile(dir / "PlayLayer_0/inside", Bytes{1, 2, 3});
    EXPECT_FALSE(save(store, dir / "PlayLayer_0", Bytes(8, 1)));
    EXPECT_EQ(readFile(dir / "PlayLayer_0/inside"), (Bytes{1, 2, 3}));
    EXPECT_EQ(listDir(dir.path()), std::vector<std::string>{"PlayLayer_0"});
}
