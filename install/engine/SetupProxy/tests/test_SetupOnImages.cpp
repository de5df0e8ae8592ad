// The launcher on machines of other kinds: x64 Windows and users of other
// languages, whose "Autorun" box lands in the image's journal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FileUtil.h"
#include "MachineImage.h"
#include "SetupPackage.h"
#include "winshim/image.h"
#include "winshim/kernel32/journal.h"

namespace {

using setuptests::LogBody;
using setuptests::SetupPackage;
using Lines = std::vector<std::string>;

// Different arguments ("/x" and "/x64") show which of the two entries was started.
const char kSetupIni64[] =
    "[Setup]\r\n"
    "InstallPath=install\\InstallGui.exe /x\r\n"
    "InstallPath64=install\\InstallGui64.exe /x64\r\n"
    "OEM=Acme\r\n"
    "Model=Jet 100\r\n"
    "AppName=Lang\r\n";
// The system text the box is expected to show, trailing blanks included, compared as the journal
// records it.
const char kUnsupported[] =
    "This installation package is not supported by this processor type. Contact your product vendor.  ";

void SetUserLanguage(const testsupport::MachineImage& image, LANGID language) {
    winshim::MachineFacts facts;
    ASSERT_TRUE(winshim::ReadMachineFacts(image.root(), facts));
    // Only the user language fact changes; the launcher's GetUserDefaultLangID is expected to
    // answer it, as the case table shows.
    facts.userLangId = language;
    ASSERT_TRUE(winshim::WriteMachineFacts(image.root(), facts));
    winshim::ResetLayerState();
}

// The message boxes of the journal, without their dates.
Lines MessageBoxes() {
    Lines boxes;
    for (const std::string& line : testsupport::SplitCrLfLines(testsupport::ReadFileBytes(winshim::JournalPath()))) {
        const size_t at = line.find("MessageBox ");
        if (at == std::string::npos) continue;
        // Keeps the text from "MessageBox " onward, which leaves out the date in front of it.
        std::string box = line.substr(at);
        while (!box.empty() && (box.back() == '\n' || box.back() == '\r')) box.pop_back();
        boxes.push_back(box);
    }
    return boxes;
}

TEST(SetupOnX64, The64BitCommandIsStarted) {
    testsupport::MachineImage image("XP64");
    SetupPackage package;
    ASSERT_TRUE(package.ok());
    ASSERT_TRUE(package.AddInstaller("install\\InstallGui64.exe", true));
    // An empty SupportedProcessors skips the file check, while "1" runs it. Both start the 64-bit
    // installer here, so both runs are recorded and two starts follow.
    for (const char* supported : {"", "1"}) {
        ASSERT_TRUE(package.WriteFile("Setup.ini", std::string(kSetupIni64) + "SupportedProcessors=" + supported));
        EXPECT_EQ(package.Run("/L:ja"), 0);
    }
    const std::string command = "\"C:\\pkg\\install\\InstallGui64.exe\" /x64 /L:ja";
    const auto starts = package.InstallerStarts();
    ASSERT_EQ(starts.size(), 2u);
    for (const auto& start : starts) {
        EXPECT_EQ(start.program, "InstallGui64");
        EXPECT_EQ(start.commandLine, command);
    }
    // The 64-bit line comes first because under WOW64 it is logged before the language lines.
    EXPECT_EQ(LogBody(package.Log()).front(), "SetupProxy::This is a 64 bit install! ");
    EXPECT_TRUE(MessageBoxes().empty());
}

TEST(SetupOnX64, WithoutSupportedProcessorsAMissingProgramIsStartedAnyway) {
    testsupport::MachineImage image("VISTA64");
    SetupPackage package;
    ASSERT_TRUE(package.WriteFile("Setup.ini", kSetupIni64));
    // InstallGui64.exe was never added; the launcher still logs the launch and returns 0.
    EXPECT_EQ(package.Run(), 0) << "a failed start is not reported";
    EXPECT_TRUE(package.InstallerStarts().empty());
    const Lines body = LogBody(package.Log());
    ASSERT_FALSE(body.empty());
    EXPECT_EQ(body.back(), "* Finished SetupProxy : ");
    EXPECT_EQ(body[body.size() - 2],
              "SetupProxy:: the setup.ini exists; Launch InstallGUI:  \"C:\\pkg\\install\\InstallGui64.exe\" /x64");
    EXPECT_TRUE(MessageBoxes().empty());
}

TEST(SetupOnX64, AMissing64BitProgramIsToldInTheUsersReadingDirection) {
    struct Case {
        LANGID language;
        const char* style;
    } cases[] = {
        {0x0409, "MB_OK|MB_ICONERROR"},                         // English
        {0x0407, "MB_OK|MB_ICONERROR"},                         // German: no texts, the neutral one
        {0x0401, "MB_OK|MB_ICONERROR|MB_RIGHT|MB_RTLREADING"},  // Arabic
        {0x040D, "MB_OK|MB_ICONERROR|MB_RIGHT|MB_RTLREADING"},  // Hebrew
    };
    for (const Case& c : cases) {
        testsupport::MachineImage image("XP64");
        // A new image per case keeps the changed user language from carrying over.
        SetUserLanguage(image, c.language);
        SetupPackage package;
        ASSERT_TRUE(package.WriteFile("Setup.ini", std::string(kSetupIni64) + "SupportedProcessors=x64\r\n"));
        // CheckInstallPath64 finds no InstallGui64.exe and the launcher returns 1.
        EXPECT_EQ(package.Run("/L:de"), 1) << c.language;
        EXPECT_TRUE(package.InstallerStarts().empty()) << c.language;
        EXPECT_EQ(MessageBoxes(), Lines{std::string("MessageBox \"Autorun\": ") + kUnsupported + " [" + c.style +
                                        "] -> IDOK"})
            << c.language;
        // No language lines appear, since the run ends before the registry is read; the missing
        // program and the next sentence are joined without a blank.
        EXPECT_EQ(LogBody(package.Log()),
                  (Lines{"SetupProxy::This is a 64 bit install! ",
                         "SetupProxy:: the reference in setup.ini leads to missing file "
                         "install\\InstallGui64.exeAssume that we try to run 32 bit CD only on 64 bit OS",
                         "* Finished SetupProxy : "}))
            << c.language;
    }
}

}  // namespace
