// A driver's files staged in the environment's driver folder, as installers
// put them before they add the driver: adding it takes them into the
// version folder, and none stays staged.
#include <string>
#include <vector>

#include "conformance.h"
#include "staged_driver.h"
#include "test_files_support.h"

namespace {

using files_support::ReadWhole;

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

TEST(StagedDriverFiles, AddingTheDriverTakesThemIntoTheVersionFolder) {
    const std::string staged = staged_driver::Folder();
    ASSERT_FALSE(staged.empty());
    const std::vector<std::string> names = {"CONF7QDRV.DLL", "CONF7Q.GPD", "CONF7QUI.DLL", "CONF7Q.INI"};
    std::string name = "Conformance Staged 7Q";
    ASSERT_TRUE(staged_driver::Add(name, names)) << GetLastError();

    const std::string version = staged + "3\\";
    const bool wine = conformance::RunningUnderWine();
    for (const std::string& file : names) {
        std::string content;
        EXPECT_TRUE(ReadWhole(version + file, content)) << file;
        EXPECT_EQ(content, file);
        // Wine gap: Wine's local spooler copies the staged files and leaves
        // them in the driver folder.
        if (!wine) {
            EXPECT_FALSE(Exists(staged + file)) << file << " stays staged";
        }
        if (wine) DeleteFileA((staged + file).c_str());
    }

    const BOOL deleted = DeletePrinterDriverExA(nullptr, nullptr, &name[0], DPD_DELETE_UNUSED_FILES, 0);
    // Wine gap: Wine's DeletePrinterDriverExA answers ERROR_INVALID_PARAMETER.
    if (!wine) {
        EXPECT_TRUE(deleted) << GetLastError();
        for (const std::string& file : names) EXPECT_FALSE(Exists(version + file)) << file;
    }
}

}  // namespace
