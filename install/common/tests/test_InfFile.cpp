/*
 * Tests that InfFile resolves paths beginning with "..\\" against the running program's folder,
 * leaves other paths unchanged, and reads its content from the resolved location. The helpers
 * build expected paths from the module file name, so the tests work wherever the program runs.
 */
#include <gtest/gtest.h>

#include "ImageFiles.h"
#include "InfFile.h"
#include "PathObject.h"
#include "win32.h"

namespace {

// The folder of the running program, as the layer reports it.
PathObject ProgramFolder() {
    char buffer[MAX_PATH] = "";
    DWORD n = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
    EXPECT_GT(n, 0u);
    PathObject folder(buffer);
    // Clearing the name leaves only the folder of the executable.
    folder.SetName("");
    return folder;
}

CStdString WithBackslash(const PathObject& folder) {
    CStdString path = folder.GetFullPath();
    // A separator is added only when missing, so a folder that already ends in a backslash does
    // not get a doubled one.
    if (path.empty() || path.back() != '\\') path += '\\';
    return path;
}

TEST(InfFile, RelativePathsStartFromTheProgramFolder) {
    PathObject program = ProgramFolder();
    ASSERT_TRUE(program.HasDir());
    PathObject parent = program.GetParentDir();
    PathObject grandparent = parent.GetParentDir();

    EXPECT_EQ(InfFile::ResolveRelativePath("..\\x.inf"), WithBackslash(parent) + "x.inf");
    EXPECT_EQ(InfFile::ResolveRelativePath("..\\..\\drv\\x.inf"), WithBackslash(grandparent) + "drv\\x.inf");
    // Going up past the root stays at the root.
    EXPECT_EQ(InfFile::ResolveRelativePath("..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\x.inf").substr(0, 3),
              program.GetFullPath().substr(0, 2) + "\\");
    // Only a leading "..\\" is resolved; a ".." inside the path, an absolute path, a bare name or
    // an empty string comes back as given.
    for (const char* unchanged : {"C:\\drv\\x.inf", "x.inf", "C:\\a\\..\\x.inf", ""})
        EXPECT_EQ(InfFile::ResolveRelativePath(unchanged), unchanged);
}

TEST(InfFile, ReadsTheResolvedPath) {
    PathObject parent = ProgramFolder().GetParentDir();
    CStdString resolved = WithBackslash(parent) + "drv\\relative.inf";
    // The content is stored at the resolved path before construction, so a match on "Models" shows
    // the relative name was resolved.
    imagefiles::Put(resolved, "[Manufacturer]\r\nM=Models\r\n");
    InfFile inf("..\\drv\\relative.inf");
    EXPECT_EQ(inf.GetResolvedPath(), resolved);
    // The resolved path is reported separately, while GetFileName is expected to stay empty.
    EXPECT_EQ(inf.GetFileName(), "");
    EXPECT_EQ(inf.GetValue("Manufacturer", "M"), "Models");

    InfFile missing("C:\\drv\\missing.inf");
    EXPECT_EQ(missing.GetResolvedPath(), "C:\\drv\\missing.inf");
    // A missing file gives an object with no sections rather than an error.
    EXPECT_TRUE(missing.GetSections().empty());
}

}  // namespace
