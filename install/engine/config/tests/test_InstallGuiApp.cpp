/*
 * Tests for InstallGuiApp start-up, run on the ConfigTest fixture's simulated file system, where
 * PutIni places product.ini, Drivers.ini, NLS texts and INF files before each call to Initialize.
 * They check where the debug log is named and which lines reach it, how product.ini variables
 * merge with the given ones, and which language becomes current. They also check whether the
 * driver catalogue comes from Drivers.ini or from scanning INF folders. Loops over cases call
 * configtest::ResetProcessState first, because Initialize leaves process-wide state that would
 * otherwise carry into the next case.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>

#include "ConfigFixture.h"
#include "DebugLog.h"
#include "DriversIni.h"
#include "FileUtil.h"
#include "ImageFiles.h"
#include "InstallGuiApp.h"
#include "NlsFile.h"
#include "SystemPath.h"

namespace {

using configtest::ConfigTest;
using configtest::PutIni;
using Texts = std::vector<std::string>;

// A test process has the program folder "C:\Program Files", so the package's
// configuration lies in "C:\config" and "C:\Config", and the media root is "C:".
const char kProductIni[] = "C:\\config\\product.ini";
const char kDriversIni[] = "C:\\Config\\Drivers.ini";
// The trailing backslash lets a test append a language file name such as "en.nls".
const char kTexts[] = "C:\\Config\\NLS\\";

std::string TempFolder() { return SystemPath(SystemPathTemp, false).GetFullPath(); }

// Builds a minimal INF listing one model, named by the argument, under one manufacturer with
// driver type PCL. As the catalogue tests show, a name like "From Inf PCL" is listed as model
// "From Inf".
std::string PrinterInf(const std::string& printer) {
    return "[Version]\nTJ_DRV_OS=2000\n[Manufacturer]\nACME=Models\n[Models]\n\"" + printer +
           "\"=Inst\n[Inst]\nTJ_DRV_INFO=Keys\n[Keys]\nTJ_DRV_TYPE=PCL\n";
}

// Reads the model names from the current catalogue with an empty second argument and returns them
// as std::string for comparison.
std::vector<std::string> Models() {
    std::vector<CStdString> models;
    DriversIni::GetModels(models, "");
    return configtest::Strings(models);
}

TEST_F(ConfigTest, StartUpWithoutProductIni) {
    // Removing the host folder shows that Initialize creates the temp folder itself.
    std::filesystem::remove_all(imagefiles::HostPath(TempFolder()));
    EXPECT_TRUE(InstallGuiApp::Initialize("", nullptr, true, nullptr));
    EXPECT_TRUE(std::filesystem::is_directory(imagefiles::HostPath(TempFolder())));
    const std::string log = TempFolder() + "\\install.log";
    EXPECT_EQ(GetDebugLog().GetFileName(), log);
    // The lines about product.ini came before the log had a name.
    EXPECT_EQ(testsupport::SplitCrLfLines(imagefiles::Get(log)),
              (Texts{"DriversIni::Initialize: could not read file C:\\Config\\Drivers.ini"}));
    // Initialize leaves the C runtime locale as "C".
    EXPECT_STREQ(std::setlocale(LC_ALL, nullptr), "C");
}

TEST_F(ConfigTest, StartUpLinesReachALogNamedFirst) {
    // Naming the log before Initialize means the product.ini failure lines, which the previous
    // test loses, are captured here.
    imagefiles::LogCapture log("C:\\cmdline\\named.log");
    VariablesMap variables{{"Given", "1"}};
    EXPECT_TRUE(InstallGuiApp::Initialize("", &variables, false, nullptr));
    EXPECT_EQ(GetDebugLog().GetFileName(), "C:\\cmdline\\named.log");
    EXPECT_EQ(log.Lines(), (Texts{"InstallGuiApp::OnInit:Initialize: invalid product.ini.",
                                  "\t(path: C:\\config\\product.ini)"}));
    // Without product.ini: INF files are scanned (none here) and no variables added.
    EXPECT_TRUE(DriversIni::GetCatalogue().GetSections().empty());
    // A given variable is kept and the language in use is added as CurrentLanguage.
    EXPECT_EQ(variables, (VariablesMap{{"Given", "1"}, {"CurrentLanguage", "en"}}));
}

TEST_F(ConfigTest, StartUpNamesTheLogFromProductIni) {
    PutIni(kProductIni, "[GENERAL]\nLogName=setup.log\n");
    EXPECT_TRUE(InstallGuiApp::Initialize("", nullptr, true, nullptr));
    // A LogName from product.ini is a file name placed in the temp folder.
    EXPECT_EQ(GetDebugLog().GetFileName(), TempFolder() + "\\setup.log");
}

TEST_F(ConfigTest, StartUpVariablesAndLanguage) {
    PutIni(std::string(kTexts) + "en.nls", "[Global]\nTitle=English\n");
    PutIni(std::string(kTexts) + "de.nls", "[Global]\nTitle=Deutsch\n");
    // CurrentLanguage=xx in the file never survives, and NoEquals becomes a variable with an empty
    // value.
    PutIni(kProductIni, "[Variables]\nmyvar=from file\nOther=x\nCurrentLanguage=xx\nNoEquals\n");
    struct Case {
        const char* language;
        VariablesMap given;
        VariablesMap expected;
    } cases[] = {
        {"de",
         {{"MYVAR", "command line"}},
         {{"MYVAR", "command line"}, {"Other", "x"}, {"CurrentLanguage", "de"}, {"NoEquals", ""}}},
        {"", {{"currentlanguage", "fr"}}, {{"currentlanguage", "en"}, {"myvar", "from file"}, {"Other", "x"},
                                           {"NoEquals", ""}}},
    };
    // Case "de": the given MYVAR keeps its value and spelling over the file's myvar. Case "": the
    // language falls back to "en", and that value replaces the given currentlanguage=fr while
    // keeping its spelling.
    for (Case& c : cases) {
        SCOPED_TRACE(c.language);
        configtest::ResetProcessState();
        EXPECT_TRUE(InstallGuiApp::Initialize(c.language, &c.given, true, nullptr));
        EXPECT_EQ(c.given, c.expected);
        EXPECT_EQ(GetCurrentLanguage(), c.language[0] ? c.language : "en");
    }
    // Without a map to fill, InitVariables reports failure.
    EXPECT_FALSE(InstallGuiApp::InitVariables(nullptr));
}

TEST_F(ConfigTest, StartUpCatalogueSource) {
    // Drivers.ini and the INF file list different models, so the result shows which source was
    // used.
    PutIni(kDriversIni, "[Manufacturer]\nM=ACME\n[ACME]\nP=From Ini\n[From Ini]\nStreams=PCL\n");
    PutIni("C:\\drv\\l.inf", PrinterInf("From Inf PCL"));
    struct Case {
        const char* general;
        bool force;
        Texts models;
    } cases[] = {
        {"UseDriversIni=1\n", false, {"From Ini"}},
        {"UseDriversIni=yes\n", false, {"From Inf"}},
        {"UseDriversIni=yes\n", true, {"From Ini"}},
        {"", true, {"From Ini"}},
        {"", false, {"From Inf"}},
    };
    // The third argument of Initialize forces Drivers.ini. Without it, UseDriversIni=1 selects
    // Drivers.ini, while "yes" or no key falls back to scanning the INFs in DriverDir2K.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.general) + (c.force ? " forced" : ""));
        configtest::ResetProcessState();
        PutIni(kProductIni, std::string("[GENERAL]\nDriverDir2K=drv\n") + c.general);
        EXPECT_TRUE(InstallGuiApp::Initialize("", nullptr, c.force, nullptr));
        EXPECT_EQ(Models(), c.models);
    }
}

TEST_F(ConfigTest, StartUpScansTheDriverFolderOfEachFamily) {
    PutIni(std::string(kTexts) + "en.nls", "[Global]\nDirB=drv\\b\n");
    // DriverDirNT uses a text key, so %DirB% expands through the loaded en.nls to drv\b.
    PutIni(kProductIni,
           "[GENERAL]\nDriverDir9X=drv\\a\nDriverDirNT=%DirB%\nDriverDir2K=drv\\a\nDriverDirXP=drv\\xp\n");
    PutIni("C:\\drv\\a\\l.inf", PrinterInf("Laser 100 PCL"));
    PutIni("C:\\drv\\b\\l.inf", PrinterInf("Laser 100 PCL"));
    PutIni("C:\\drv\\xp\\x.inf", PrinterInf("XP Only PCL"));
    PutIni("C:\\root.inf", PrinterInf("Root Model PCL"));  // no 64-bit folder: the media root
    EXPECT_TRUE(InstallGuiApp::Initialize("", nullptr, false, nullptr));
    // "XP Only" is missing, so the DriverDirXP folder is not among those scanned, and a model
    // found in several folders is listed once.
    EXPECT_EQ(Models(), (Texts{"Laser 100", "Root Model"}));
    // Folders a, b, a again: the last INF of the stream and platform gives the path.
    EXPECT_EQ(DriversIni::GetCatalogue().GetValue("Laser 100", "PCLInfPath.2K"), "C:\\drv\\a\\l.inf");
    // A catalogue built from INF files has no file name.
    EXPECT_EQ(DriversIni::GetCatalogue().GetFileName(), "");
}

}  // namespace
