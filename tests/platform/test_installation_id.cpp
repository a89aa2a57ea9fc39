// The installation id's shape, its making from a platform's random bytes, and its file.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "platform/InstallationId.h"
#include "support/TempDir.h"

namespace {

// Checks how an installation id is validated, built from 16 bytes, and kept in a file. A counting
// byte source stands in for randomness, so expected ids can be written out in full. Calling again
// with a different first byte then tells whether an id was read from the file or made anew.
std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Byte i is `first` + i.
RandomBytesSource Counting(unsigned char first)
{
    // The start value is captured by copy, so the source outlives this call, and each use begins
    // again at the same byte.
    return [first](unsigned char* out, size_t count) {
        for (size_t i = 0; i < count; ++i) out[i] = static_cast<unsigned char>(first + i);
    };
}

TEST(InstallationId, WhichStringsAreValid)
{
    // The rows with braces, with the line break and with the multi-byte text are all 36 bytes
    // long, so the length alone cannot reject them; the character check has to.
    const struct {
        const char* text;
        bool valid;
    } cases[] = {
        {"0f3c2a9e-7b41-4d0c-9e2f-5a6b7c8d9e0f", true},
        {"00000000-0000-0000-0000-000000000000", true},  // version and variant are not checked
        {"ffffffff-ffff-ffff-ffff-ffffffffffff", true},
        {"", false},
        {"0F3C2A9E-7B41-4D0C-9E2F-5A6B7C8D9E0F", false},  // upper case
        {"0f3c2a9e-7b41-4d0c-9e2f-5a6b7c8d9e0", false},   // 35 characters
        {"0f3c2a9e-7b41-4d0c-9e2f-5a6b7c8d9e0f0", false}, // 37
        {"0f3c2a9e7b41-4d0c-9e2f-5a6b7c8d9e0f0", false},  // a dash moved
        {"0f3c2a9e-7b41-4d0c-9e2f_5a6b7c8d9e0f", false},
        {"0f3c2a9e-7b41-4d0c-9e2f-5a6b7c8d9e0g", false},
        {"{f3c2a9e-7b41-4d0c-9e2f-5a6b7c8d9e0}", false},
        {"0f3c2a9e-7b41-4d0c-9e2f-5a6b7c8d9e0\n", false},
        {"名前名前名前名前名前名前", false},  // 36 bytes of UTF-8
        {"uuid-from-java", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsValidInstallationId(c.text), c.valid) << '"' << c.text << '"';
}

TEST(InstallationId, NewIdsAreVersionFourFromTheGivenBytes)
{
    // Byte 6 gets 4 as its high digit (06 becomes 46), and the top two bits of byte 8 become 10
    // (08 becomes 88, f8 becomes b8).
    const struct {
        unsigned char first;
        const char* id;
    } cases[] = {
        {0x00, "00010203-0405-4607-8809-0a0b0c0d0e0f"},
        {0xf0, "f0f1f2f3-f4f5-46f7-b8f9-fafbfcfdfeff"},  // the variant keeps only its low bits
    };
    for (const auto& c : cases) {
        const std::string id = NewInstallationId(Counting(c.first));
        EXPECT_EQ(id, c.id);
        // A made id must pass the validator, or the next load would take its own file for a
        // damaged one.
        EXPECT_TRUE(IsValidInstallationId(id));
    }
}

TEST(InstallationId, TheFileKeepsOneValidIdAndAnythingElseIsReplaced)
{
    const std::string made = "00010203-0405-4607-8809-0a0b0c0d0e0f";
    const std::string kept = "0f3c2a9e-7b41-4d0c-9e2f-5a6b7c8d9e0f";
    // One line end, LF or CRLF, or none may follow the id. An empty file, a second line or upper
    // case makes the file count as having no id.
    const struct {
        const char* content;  // null: no file
        std::string answer;
    } cases[] = {
        {nullptr, made},
        {"0f3c2a9e-7b41-4d0c-9e2f-5a6b7c8d9e0f\n", kept},
        {"0f3c2a9e-7b41-4d0c-9e2f-5a6b7c8d9e0f", kept},
        {"0f3c2a9e-7b41-4d0c-9e2f-5a6b7c8d9e0f\r\n", kept},
        {"", made},
        {"not-an-id\n", made},
        {"0f3c2a9e-7b41-4d0c-9e2f-5a6b7c8d9e0f\nsecond line\n", made},
        {"0F3C2A9E-7B41-4D0C-9E2F-5A6B7C8D9E0F\n", made},
    };
    for (const auto& c : cases) {
        // A fresh folder for each row, so that no id from an earlier row can be found.
        testsupport::TempDir dir;
        const std::string path = dir.path() + "joyvane_uuid";
        // Null leaves the file absent, while an empty string creates an empty one. Binary mode
        // keeps the CRLF row as written.
        if (c.content) std::ofstream(path, std::ios::binary) << c.content;
        EXPECT_EQ(LoadOrCreateInstallationId(path, Counting(0)), c.answer) << (c.content ? c.content : "(no file)");
        // A made id is on disk with its line end; a kept file is left exactly as it was.
        EXPECT_EQ(Slurp(path), c.answer == made ? made + "\n" : std::string(c.content));
        // Bytes from 0x80 would give a different id, so the same answer can only come from the
        // file.
        EXPECT_EQ(LoadOrCreateInstallationId(path, Counting(0x80)), c.answer);
    }
}

TEST(InstallationId, AnUnwritableFileStillGivesAnIdAndTheNextCallMakesAnother)
{
    testsupport::TempDir dir;
    // The parent folder does not exist and is not created, so the write fails.
    const std::string path = dir.path() + "missing-folder/joyvane_uuid";
    EXPECT_EQ(LoadOrCreateInstallationId(path, Counting(0)), "00010203-0405-4607-8809-0a0b0c0d0e0f");
    // Nothing was stored, so the new bytes show through: 16 becomes 46 and 18 becomes 98.
    EXPECT_EQ(LoadOrCreateInstallationId(path, Counting(0x10)), "10111213-1415-4617-9819-1a1b1c1d1e1f");
}

} // namespace
