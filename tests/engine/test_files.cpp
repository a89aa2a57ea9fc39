// File utilities: folders given relative are kept absolute, so resolved paths stay valid.
#include "engine/system/FileUtils.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

using engine::FileUtils;

// Changes into a temporary folder, gives the shared FileUtils two relative folders there, and
// changes back before reading anything. Absolute results afterwards show that the folders were
// resolved when they were set, not when they are used. The singleton outlives the test, so its
// earlier folders are put back at the end.
TEST(FileUtilsTest, RelativeFoldersBecomeAbsoluteAndResolveOnce)
{
    const testsupport::TempDir top;
    // The / binds tighter than the +, so the full path is joined before the command text is put in
    // front.
    ASSERT_EQ(::system(("mkdir -p " + top / "pack/Image").c_str()), 0);
    std::FILE* f = std::fopen((top / "pack/Image/a.txt").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("abc", f);
    std::fclose(f);

    char old[4096];
    ASSERT_NE(::getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(::chdir(top.path().c_str()), 0);
    FileUtils* files = FileUtils::getInstance();
    const std::string savedRoot = files->getAssetRoot();
    const std::string savedWritable = files->getWritablePath();
    files->setAssetRoot("pack");
    files->setWritablePath("save");
    ASSERT_EQ(::chdir(old), 0);

    // The stored folder gains a closing slash that the argument "pack" did not have.
    EXPECT_EQ(files->getAssetRoot(), top / "pack/");
    EXPECT_EQ(files->getWritablePath(), top / "save/");
    // A path composed from the root resolves to itself, not to root + root + name.
    const std::string full = files->fullPathForFilename("Image/a.txt");
    EXPECT_EQ(full, top / "pack/Image/a.txt");
    EXPECT_EQ(files->fullPathForFilename(full), full);
    EXPECT_EQ(files->getStringFromFile(full), "abc");
    EXPECT_EQ(files->getStringFromFile("Image/a.txt"), "abc");

    files->setAssetRoot(savedRoot);
    files->setWritablePath(savedWritable);
}
