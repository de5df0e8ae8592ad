// The font library's start on its own thread, in a program of its own: the
// fonts it adds are the whole process's, and no toolkit is started here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include <fontconfig/fontconfig.h>

#include "DebugLog.h"
#include "FileUtil.h"
#include "FontLibrary.h"
#include "TempDir.h"
#include "winshim/image.h"

namespace {

// A scalable font file of the system (the Debian package of DejaVu fonts is
// one of the build's dependencies); empty when none is listed.
std::string SystemFontFile() {
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_SCALABLE, nullptr);
    FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
    std::string found;
    for (int i = 0; fonts && i < fonts->nfont && found.empty(); ++i) {
        FcChar8* file = nullptr;
        FcBool scalable = FcFalse;
        if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) == FcResultMatch &&
            FcPatternGetBool(fonts->fonts[i], FC_SCALABLE, 0, &scalable) == FcResultMatch && scalable)
            found = reinterpret_cast<const char*>(file);
    }
    if (fonts) FcFontSetDestroy(fonts);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return found;
}

// The files of the fonts added beside the system's.
std::vector<std::string> ApplicationFontFiles() {
    std::vector<std::string> files;
    FcFontSet* fonts = FcConfigGetFonts(nullptr, FcSetApplication);
    for (int i = 0; fonts && i < fonts->nfont; ++i) {
        FcChar8* file = nullptr;
        if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) == FcResultMatch)
            files.push_back(reinterpret_cast<const char*>(file));
    }
    return files;
}

// The process's log pointed at a file of the image while the object lives.
class LogFile {
public:
    LogFile() : previous_(GetDebugLog().GetFileName()) { GetDebugLog().SetFileName("C:\\fontlibrary.log"); }
    ~LogFile() { GetDebugLog().SetFileName(previous_); }
    std::string Text() const { return testsupport::ReadFileBytes(winshim::ImageRoot() + "/drive_c/fontlibrary.log"); }

private:
    CStdString previous_;
};

class FontLibrary : public ::testing::Test {
protected:
    // The fonts a test added go with it.
    void TearDown() override {
        WaitForFontLibrary();
        FcConfigAppFontClear(nullptr);
    }
};

TEST_F(FontLibrary, TheProgramsOwnFontFilesAreListedBesideTheSystemsOnceTheStartHasEnded) {
    const std::string system = SystemFontFile();
    ASSERT_FALSE(system.empty()) << "no scalable font on this system";
    testsupport::TempDir dir;
    const std::string own = dir.file("OwnFace.ttf");
    std::filesystem::copy_file(system, own);

    StartFontLibrary({own});
    WaitForFontLibrary();

    const std::vector<std::string> added = ApplicationFontFiles();
    EXPECT_NE(std::find(added.begin(), added.end(), own), added.end()) << "not among the added fonts: " << own;
    EXPECT_EQ(std::find(added.begin(), added.end(), system), added.end()) << "a system font counted as the program's";
}

TEST_F(FontLibrary, AFileThatIsNoFontIsRefusedAndLoggedOnceByTheWaitingThread) {
    testsupport::TempDir dir;
    const std::string missing = dir.file("gone.ttf");
    const std::string notAFont = dir.file("text.ttf");
    FILE* file = std::fopen(notAFont.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs("not a font", file);
    std::fclose(file);
    const std::string system = SystemFontFile();
    ASSERT_FALSE(system.empty());
    const std::string own = dir.file("OwnFace.ttf");
    std::filesystem::copy_file(system, own);

    LogFile log;
    StartFontLibrary({missing, own, notAFont});
    WaitForFontLibrary();
    WaitForFontLibrary();

    const std::string text = log.Text();
    for (const std::string& refused : {missing, notAFont}) {
        const std::string line =
            "StartFontLibrary: the font file " + refused + " could not be added; its faces are not listed.";
        const size_t at = text.find(line);
        ASSERT_NE(at, std::string::npos) << text;
        EXPECT_EQ(text.find(line, at + 1), std::string::npos) << "logged twice: " << text;
    }
    EXPECT_EQ(text.find(own), std::string::npos) << text;
    // The good file among them is there all the same.
    const std::vector<std::string> added = ApplicationFontFiles();
    EXPECT_NE(std::find(added.begin(), added.end(), own), added.end());
}

TEST_F(FontLibrary, AStartBegunWhileAnotherRunsAddsItsFilesAfterIt) {
    const std::string system = SystemFontFile();
    ASSERT_FALSE(system.empty());
    testsupport::TempDir dir;
    const std::string first = dir.file("First.ttf"), second = dir.file("Second.ttf");
    std::filesystem::copy_file(system, first);
    std::filesystem::copy_file(system, second);

    StartFontLibrary({first});
    StartFontLibrary({second});
    WaitForFontLibrary();

    const std::vector<std::string> added = ApplicationFontFiles();
    EXPECT_NE(std::find(added.begin(), added.end(), first), added.end());
    EXPECT_NE(std::find(added.begin(), added.end(), second), added.end());
}

}  // namespace
