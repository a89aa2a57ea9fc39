// Replays the record decoder's fuzz seed corpus, and every truncation and byte flip of it.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fstream>

#include "StorageTestSupport.h"
#include "fuzz/RecordFuzzTarget.h"

using namespace storagetest;

namespace {

// A seed file is hex text; lines starting with '#' are comments.
Bytes readSeed(const std::string& path)
{
    std::ifstream in(path);
    // Each line is joined with a trailing space, so the last digits of one line and the first of
    // the next stay apart. Blank lines add nothing.
    std::string line, hex;
    while (std::getline(in, line))
        if (!line.empty() && line[0] != '#') hex += line + " ";
    return fromHex(hex);
}

std::vector<Bytes> seeds()
{
    const std::string dir = PELLORA_STORAGE_CORPUS_DIR "/";
    std::vector<Bytes> out;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            // The size test comes first because size() - 4 is unsigned and would wrap for "." and
            // "..".
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".hex") == 0) out.push_back(readSeed(dir + name));
        }
        ::closedir(d);
    }
    return out;
}

} // namespace

TEST(FuzzCorpus, ReplaysSeedsTruncationsAndFlips)
{
    const std::vector<Bytes> corpus = seeds();
    // An empty corpus would skip the loop and pass without testing anything, so a minimum is
    // demanded.
    ASSERT_GE(corpus.size(), 5u) << "seed corpus not found in " PELLORA_STORAGE_CORPUS_DIR;
    for (const Bytes& seed : corpus) {
        ASSERT_FALSE(seed.empty());
        FuzzRecordDecoder(seed.data(), seed.size());
        for (size_t n = 0; n < seed.size(); ++n) FuzzRecordDecoder(seed.data(), n);
        for (size_t i = 0; i < seed.size(); ++i)
            for (uint8_t flip : {0x01, 0x10, 0x80, 0xff}) {
                // Copying the seed for each flip keeps every input one byte away from it. A
                // 10-byte seed gives 1 + 10 + 40 = 51 calls.
                Bytes mutated = seed;
                mutated[i] ^= flip;
                FuzzRecordDecoder(mutated.data(), mutated.size());
            }
    }
}
