// Loading font files: a file that holds no font adds none.
#include <string>

#include "conformance.h"
#include "test_files_support.h"

namespace {

// A missing file and a file whose content is text both add no font, whatever their extension.
TEST(FontResource, MissingFileAndOtherContentAddNoFont) {
    char temp[MAX_PATH];
    ASSERT_GT(GetTempPathA(sizeof temp, temp), 0u);
    const std::string missing = std::string(temp) + "WinshimConformance.none.ttf";
    // The file is deleted first so the name surely does not exist; the result is ignored because
    // the file is usually absent already.
    DeleteFileA(missing.c_str());
    EXPECT_EQ(AddFontResourceA(missing.c_str()), 0);

    const std::string text = std::string(temp) + "WinshimConformance.text.ttf";
    ASSERT_TRUE(files_support::WriteWhole(text, "This is a text file, not a font.\r\n"));
    EXPECT_EQ(AddFontResourceA(text.c_str()), 0);
    EXPECT_TRUE(DeleteFileA(text.c_str()));
}

}  // namespace
