// The launcher's pieces: the language switch, the language check, the
// installer's command and the hardware-wizard test.
#include <gtest/gtest.h>

#include "SetupPackage.h"
#include "SetupProxy.h"
#include "win32.h"
#include "winshim/testing.h"

namespace {

TEST(GetValueAfterColon, TakesTheTextAfterTheFirstColonPastTheStart) {
    struct Case {
        const char* token;
        const char* result;
    } cases[] = {
        {"/L:de", "de"},   {"/L:", ""},       {"/LANG:zh_TW", "zh_TW"}, {"/L:a:b", "a:b"},
        {"/L", "keep"},    {":de", "keep"},   {"", "keep"},
    };
    for (const Case& c : cases) {
        CStdString out = "keep";
        GetValueAfterColon(c.token, out);
        EXPECT_EQ(out, c.result) << c.token;
    }
}

TEST(IsPlainLanguageCode, LettersDigitsUnderscoreAndHyphenOnly) {
    for (const char* code : {"de", "zh_TW", "pt-BR", "1031", "EN"}) EXPECT_TRUE(IsPlainLanguageCode(code)) << code;
    for (const char* code : {"de fr", "de\"", "de&calc", "de/x", "d\xE9", "de\t"})
        EXPECT_FALSE(IsPlainLanguageCode(code)) << code;
}

TEST(InstallerCommand, QuotesTheProgramBelowTheFolder) {
    struct Case {
        const char* folder;
        const char* command;
        const char* line;
    } cases[] = {
        {"C:\\pkg", "install\\InstallGui.exe", "\"C:\\pkg\\install\\InstallGui.exe\""},
        {"C:\\pkg", "install\\InstallGui.exe /a  /b ", "\"C:\\pkg\\install\\InstallGui.exe\" /a  /b"},
        {"C:\\My Package", "setup\\x.exe /q", "\"C:\\My Package\\setup\\x.exe\" /q"},
        {"C:\\pkg", "\"my tools\\x.exe\" /q", "\"C:\\pkg\\my tools\\x.exe\" /q"},
        {"C:\\pkg", "'my tools\\x.exe'", "\"C:\\pkg\\my tools\\x.exe\""},
    };
    for (const Case& c : cases) EXPECT_EQ(InstallerCommand(c.folder, c.command), c.line) << c.command;
}

TEST(IsHardwareWizardActive, AnswersWhetherAWindowHasTheWizardsTitle) {
    EXPECT_FALSE(IsHardwareWizardActive());
    {
        setuptests::TitledWindow other("Found New Hardware");
        ASSERT_TRUE(other.ok());
        EXPECT_FALSE(IsHardwareWizardActive()) << "the title must match exactly";
        setuptests::TitledWindow wizard("Found New Hardware Wizard");
        ASSERT_TRUE(wizard.ok());
        EXPECT_TRUE(IsHardwareWizardActive());
        winshim::testing::ScopedModuleMissing missing("newdev.dll");
        EXPECT_FALSE(IsHardwareWizardActive()) << "without newdev there is no title to look for";
    }
    EXPECT_FALSE(IsHardwareWizardActive());
}

}  // namespace
