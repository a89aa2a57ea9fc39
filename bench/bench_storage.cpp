// Storage benchmarks: score book save and load (budget under 100 us each) and our Blowfish
// against OpenSSL's (budget: at least 0.7 of its bytes per second).
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/blowfish.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include "engine/system/FileUtils.h"
#include "play/BasePlayLayer.h"
#include "storage/AtomicFile.h"
#include "storage/CBlowFish.h"
#include "storage/FileDispatcher.h"
#include "storage/FileInterfacePortable.h"
#include "storage/MessagepackUtil.h"
#include "storage/ScoreBook.h"
#include "storage/StorageSettings.h"

namespace {

// A score book as a player's would look after many rounds.
BasePlayLayer::_tBasePlayLayerScore typicalScoreBook()
{
    BasePlayLayer::_tBasePlayLayerScore s;
    scorebook::SetDefaults(s);
    s.playerName = "\xe3\x81\x82\xe3\x81\x84\xe3\x81\x86";
    s.password = "0123456789abcdef";
    s.uuid = "a1b2c3d4e5f6a7b8c9d0";
    for (int k = 0; k < 20; ++k) {
        s.game[k].score = 8000 - 200 * k;
        s.game[k].check = std::string(32, 'c');
    }
    for (int j = 0; j < 32; ++j) s.archive[j] = j % 3;
    s.playCount = 321;
    return s;
}

struct DataDir {
    DataDir()
    {
        char tmpl[] = "/tmp/pellora-bench-XXXXXX";
        path = ::mkdtemp(tmpl);
        engine::FileUtils::getInstance()->setWritablePath(path);
        if (!FileDispatcher::getInstance()->GetInterface())
            FileDispatcher::getInstance()->SetInterface(new FileInterfacePortable());
    }
    ~DataDir()
    {
        ::unlink((path + "/PlayLayer_0").c_str());
        ::unlink((path + "/PlayLayer_0.previous").c_str());
        ::rmdir(path.c_str());
    }
    std::string path;
};

// NOTE: a save includes the fsyncs of the atomic replacement, so its time depends on the disk.
void BM_ScoreBookSave(benchmark::State& state)
{
    DataDir dir;
    auto s = typicalScoreBook();
    for (auto _ : state) BasePlayLayer::SaveScoreData(0, s);
}
BENCHMARK(BM_ScoreBookSave)->Unit(benchmark::kMicrosecond);

// The reference of the save's wall-time budget: the same bytes written bare (create, write,
// fsync, close, rename, directory fsync), without record, cipher or previous generation.
void BM_BareReplaceReference(benchmark::State& state)
{
    DataDir dir;
    auto s = typicalScoreBook();
    msgpack::sbuffer buffer(8192);
    MessagepackUtil<DataPlayer>().Pack(scorebook::ToRecord(s), buffer);
    const std::vector<unsigned char> bytes(4 + (buffer.size() + 7) / 8 * 8, 0x5a);
    const std::string path = dir.path + "/PlayLayer_0", temp = path + ".tmp";
    for (auto _ : state) {
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) state.SkipWithError("write");
        ::fsync(fd);
        ::close(fd);
        ::rename(temp.c_str(), path.c_str());
        const int dfd = ::open(dir.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::fsync(dfd);
        ::close(dfd);
    }
}
BENCHMARK(BM_BareReplaceReference)->Unit(benchmark::kMicrosecond);

// The same save without the two flushes to disk: the part of a save that is not the disk's.
class NoSyncOps : public FileSystemOps {
public:
    bool syncFile(int) override { return true; }
    bool syncDirectory(const std::string&) override { return true; }
};

void BM_ScoreBookSaveWithoutDiskFlush(benchmark::State& state)
{
    DataDir dir;
    NoSyncOps ops;
    auto* store = static_cast<FileInterfacePortable*>(FileDispatcher::getInstance()->GetInterface());
    store->SetFileSystem(&ops);
    auto s = typicalScoreBook();
    for (auto _ : state) BasePlayLayer::SaveScoreData(0, s);
    store->SetFileSystem(nullptr);
}
BENCHMARK(BM_ScoreBookSaveWithoutDiskFlush)->Unit(benchmark::kMicrosecond);

// The in-memory part of a save: record, MessagePack, encipher (the store keys its cipher once).
void BM_ScoreBookEncodeOnly(benchmark::State& state)
{
    auto s = typicalScoreBook();
    std::string key = StorageSettings::DefaultCipherKey();
    CBlowFish bf;
    bf.Initialize(reinterpret_cast<unsigned char*>(&key[0]), static_cast<int>(key.size()));
    for (auto _ : state) {
        msgpack::sbuffer buffer(8192);
        MessagepackUtil<DataPlayer>().Pack(scorebook::ToRecord(s), buffer);
        std::vector<unsigned char> out(bf.GetOutputLength(buffer.size()));
        bf.Encode(reinterpret_cast<unsigned char*>(buffer.data()), out.data(), buffer.size());
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_ScoreBookEncodeOnly)->Unit(benchmark::kMicrosecond);

void BM_ScoreBookLoad(benchmark::State& state)
{
    DataDir dir;
    auto s = typicalScoreBook();
    BasePlayLayer::SaveScoreData(0, s);
    for (auto _ : state) {
        BasePlayLayer::_tBasePlayLayerScore loaded;
        BasePlayLayer::LoadScoreData(0, loaded);
        benchmark::DoNotOptimize(loaded.game[0].score);
    }
}
BENCHMARK(BM_ScoreBookLoad)->Unit(benchmark::kMicrosecond);

std::vector<unsigned char> data(size_t n)
{
    std::vector<unsigned char> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<unsigned char>(i * 131 + 7);
    return v;
}

void BM_BlowfishOurs(benchmark::State& state)
{
    std::string key = StorageSettings::DefaultCipherKey();
    CBlowFish bf;
    bf.Initialize(reinterpret_cast<unsigned char*>(&key[0]), static_cast<int>(key.size()));
    auto in = data(size_t(state.range(0)));
    std::vector<unsigned char> out(in.size());
    for (auto _ : state) {
        bf.Encode(in.data(), out.data(), in.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_BlowfishOurs)->Arg(4096);

// OpenSSL on the same bytes, with the byte swaps the save files' order needs.
void BM_BlowfishOpenSsl(benchmark::State& state)
{
    const std::string& key = StorageSettings::DefaultCipherKey();
    BF_KEY k;
    BF_set_key(&k, static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(key.data()));
    auto in = data(size_t(state.range(0)));
    std::vector<unsigned char> out(in.size());
    for (auto _ : state) {
        for (size_t off = 0; off < in.size(); off += 8) {
            BF_LONG block[2];
            const unsigned char* p = &in[off];
            block[0] = static_cast<BF_LONG>(p[0]) | static_cast<BF_LONG>(p[1]) << 8 | static_cast<BF_LONG>(p[2]) << 16 | static_cast<BF_LONG>(p[3]) << 24;
            block[1] = static_cast<BF_LONG>(p[4]) | static_cast<BF_LONG>(p[5]) << 8 | static_cast<BF_LONG>(p[6]) << 16 | static_cast<BF_LONG>(p[7]) << 24;
            BF_encrypt(block, &k);
            unsigned char* q = &out[off];
            for (int b = 0; b < 4; ++b) {
                q[b] = static_cast<unsigned char>(block[0] >> (8 * b));
                q[4 + b] = static_cast<unsigned char>(block[1] >> (8 * b));
            }
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_BlowfishOpenSsl)->Arg(4096);

// OpenSSL's own ECB call in its native (big-endian) order, for reference.
void BM_BlowfishOpenSslEcbNative(benchmark::State& state)
{
    const std::string& key = StorageSettings::DefaultCipherKey();
    BF_KEY k;
    BF_set_key(&k, static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(key.data()));
    auto in = data(size_t(state.range(0)));
    std::vector<unsigned char> out(in.size());
    for (auto _ : state) {
        for (size_t off = 0; off < in.size(); off += 8) BF_ecb_encrypt(&in[off], &out[off], &k, BF_ENCRYPT);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_BlowfishOpenSslEcbNative)->Arg(4096);

// The key schedule (521 block encipherments), which the store builds once per key; before,
// every load and save repeated it.
void BM_BlowfishKeySchedule(benchmark::State& state)
{
    std::string key = StorageSettings::DefaultCipherKey();
    for (auto _ : state) {
        CBlowFish bf;
        bf.Initialize(reinterpret_cast<unsigned char*>(&key[0]), static_cast<int>(key.size()));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BlowfishKeySchedule)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
