// Replays the fuzz seeds of the answer readers as a normal test.
#include <gtest/gtest.h>

#include <dirent.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Runs each seed in the corpus directory through the fuzz entry of fuzz_answers.cpp, without a
// fuzzing engine. A seed that breaks the row limit hits the trap there and ends the whole test
// program.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

TEST(AnswerCorpus, SeedsReplayCleanly)
{
    std::string dir = PELLORA_ANSWER_CORPUS;
    DIR* d = opendir(dir.c_str());
    // Has to stop the test here, as readdir needs an open directory.
    ASSERT_NE(d, nullptr) << dir;
    int replayed = 0;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        std::ifstream in(dir + "/" + e->d_name, std::ios::binary);
        // Stream buffer iterators and binary mode keep white space and line ends, so the entry
        // gets the exact bytes.
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0)
            << e->d_name;
        ++replayed;
    }
    closedir(d);
    // A directory without seeds would otherwise pass with nothing replayed.
    EXPECT_GE(replayed, 5);
}
