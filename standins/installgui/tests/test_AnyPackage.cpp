// A package other than the sample one (tests/data/zeta: its own product key,
// a driver whose printer model and files come from its catalogue and INF
// file, a status service with its port monitor and a network port, defines
// read from the input script) installed into a fresh image by the installer
// stand-in and removed by its installed uninstaller with the engine stand-in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "FileUtil.h"
#include "ImageFiles.h"
#include "ImageSnapshot.h"
#include "MachineImage.h"
#include "Registry.h"
#include "SystemPath.h"
#include "UninstallPackage.h"
#include "win32.h"
#include "winshim/winspool/printimage.h"

namespace fs = std::filesystem;

namespace {

using Lines = std::vector<std::string>;

const char kMedia[] = "C:\\ZetaCD";
const char kInstaller[] = "C:\\ZetaCD\\install\\GUI\\InstallGui.exe";
const char kOwnFolder[] = "C:\\Program Files\\Zeta\\PageJet 9";
const char kPortsKey[] = "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Standard TCP/IP Port\\Ports";
const char kServiceKey[] = "SYSTEM\\CurrentControlSet\\Services\\ZetaStatus";
const char kMonitorKey[] = "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Zeta Status Monitor";

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

// The product's log: the installer and the uninstaller both write it in the
// temporary folder under product.ini's "LogName".
Lines ProductLog() {
    return testsupport::SplitLines(imagefiles::Get(SystemPath(SystemPathTemp, false).GetDir() + "\\ZetaPJ9.log"));
}

bool LogHas(const std::string& text) {
    const Lines lines = ProductLog();
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != l.npos; });
}

// What changed in the image since the snapshot, apart from what runs leave.
Lines ChangesSince(const testsupport::ImageSnapshot& before) {
    return uninstalltest::WithoutInstallTraces(testsupport::DiffSnapshots(before, testsupport::TakeSnapshot()));
}

// The printer driver of that name with its files; false when there is none.
bool FindDriver(const std::string& name, winshim::DriverDescription& out) {
    for (const winshim::DriverDescription& driver : winshim::ListPrinterDrivers())
        if (driver.name == name) {
            out = driver;
            return true;
        }
    return false;
}

bool HasPort(const std::string& name) {
    for (const winshim::PortDescription& port : winshim::ListPorts())
        if (port.name == name) return true;
    return false;
}

class AnyPackage : public ::testing::Test {
protected:
    void SetUp() override {
        fs::copy(ZETA_PACKAGE_DIR, imagefiles::HostPath(kMedia), fs::copy_options::recursive);
        ASSERT_TRUE(uninstalltest::CopyBuilt(INSTALLGUI_PROGRAM, kInstaller));
        ASSERT_TRUE(uninstalltest::CopyBuilt(UNINSTALL_PROGRAM, std::string(kMedia) + "\\install\\GUI\\Uninstall.exe"));
        ASSERT_TRUE(uninstalltest::CopyBuilt(ENGINE, std::string(kMedia) + "\\install\\GUI\\engine.dll"));
    }
    static std::string Uninstaller(const std::string& installFolder) {
        return installFolder + "\\Uninstall\\GUI\\Uninstall.exe";
    }
    testsupport::MachineImage image_;
};

TEST_F(AnyPackage, InstalledWithItsOwnScriptThenRemovedLeavesTheImageAsItWas) {
    const testsupport::ImageSnapshot before = testsupport::TakeSnapshot();
    ASSERT_EQ(uninstalltest::RunProcess(Quoted(kInstaller) + " /L:en"), 0) << testing::PrintToString(ProductLog());

    // The package's own install.isf chose the folder and the defines' values.
    const std::string driverFolder = std::string(kOwnFolder) + "\\Driver";
    EXPECT_TRUE(imagefiles::Exists(driverFolder + "\\ZETAPS.DLL"));
    EXPECT_TRUE(imagefiles::Exists(std::string(kOwnFolder) + "\\Service\\ZETASVC.EXE"));
    EXPECT_TRUE(imagefiles::Exists(Uninstaller(kOwnFolder)));
    EXPECT_EQ(Registry().ReadString("HKLM", "SOFTWARE\\Zeta\\PageJet9", "Paper"), "A4");
    EXPECT_EQ(Registry().ReadString("HKLM", (std::string(kPortsKey) + "\\IP_ZETA9").c_str(), "HostName"),
              "192.168.0.9");
    EXPECT_EQ(Registry().ReadString("HKLM", kServiceKey, "DisplayName"), "ZetaStatus");
    EXPECT_EQ(Registry().ReadString("HKLM", kMonitorKey, "Driver"), "ZETAMON.DLL");

    // The printer of the catalogue's model, its driver made of the files that
    // the INF file's install section names.
    const std::vector<winshim::PrinterDescription> printers = winshim::ListPrinters();
    ASSERT_EQ(printers.size(), 1u);
    EXPECT_EQ(printers[0].name, "Zeta PageJet 9");
    EXPECT_EQ(printers[0].driver, "Zeta PageJet 9 PS");
    winshim::DriverDescription driver;
    EXPECT_TRUE(FindDriver("Zeta PageJet 9 PS", driver));
    EXPECT_EQ(driver.driverFile, "ZETAPS.DLL");
    EXPECT_EQ(driver.dataFile, "ZETAPJ9.PPD");
    EXPECT_EQ(driver.configFile, "ZETAUI.DLL");

    EXPECT_EQ(uninstalltest::RunProcess(Quoted(Uninstaller(kOwnFolder)) + " /S:"), 0)
        << testing::PrintToString(ProductLog());
    EXPECT_EQ(ChangesSince(before), Lines{});
}

TEST_F(AnyPackage, TheInputScriptOfTheCommandLineChoosesFolderAndValues) {
    imagefiles::Put(std::string(kMedia) + "\\install\\GUI\\custom.isf",
                    "[Install]\r\nInstallDir=C:\\Zeta Apps\\\r\n[PSDriver]\r\nPaper=Letter\r\n"
                    "[NetPort]\r\nHost=10.1.2.3\r\n");
    imagefiles::Put("C:\\scripts\\full path.isf", "[Install]\r\nInstallDir=C:\\Elsewhere\r\n");
    const testsupport::ImageSnapshot before = testsupport::TakeSnapshot();
    ASSERT_EQ(uninstalltest::RunProcess(Quoted(kInstaller) + " /I:custom.isf /L:en"), 0)
        << testing::PrintToString(ProductLog());
    EXPECT_TRUE(imagefiles::Exists("C:\\Zeta Apps\\Driver\\ZETAPS.DLL"));
    EXPECT_FALSE(imagefiles::Exists(kOwnFolder));
    EXPECT_EQ(Registry().ReadString("HKLM", "SOFTWARE\\Zeta\\PageJet9", "Paper"), "Letter");
    EXPECT_EQ(Registry().ReadString("HKLM", (std::string(kPortsKey) + "\\IP_ZETA9").c_str(), "HostName"), "10.1.2.3");
    EXPECT_EQ(uninstalltest::RunProcess(Quoted(Uninstaller("C:\\Zeta Apps")) + " /S:"), 0)
        << testing::PrintToString(ProductLog());
    EXPECT_EQ(ChangesSince(before), Lines{});

    // A full path in quotes, blanks and all.
    ASSERT_EQ(uninstalltest::RunProcess(Quoted(kInstaller) + " /I:\"C:\\scripts\\full path.isf\""), 0);
    EXPECT_TRUE(imagefiles::Exists("C:\\Elsewhere\\Driver\\ZETAPS.DLL"));
}

TEST_F(AnyPackage, WhatCannotBeInstalledEndsTheInstallerWithOne) {
    struct Case {
        const char* name;
        const char* commandLine;
        const char* logged;
    } cases[] = {
        {"missing input script", " /I:missing.isf", "cannot read the input script"},
        {"INF without the model", "", "has no model Zeta PageJet 9 PS"},
    };
    imagefiles::Put(std::string(kMedia) + "\\Drivers\\NT\\ZETAPJ9.INF", "[Manufacturer]\r\nOther=Other\r\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(uninstalltest::RunProcess(Quoted(kInstaller) + c.commandLine), 1);
        EXPECT_TRUE(LogHas(c.logged)) << testing::PrintToString(ProductLog());
        EXPECT_TRUE(winshim::ListPrinters().empty());
    }
}

// A driver INF that takes the PostScript core from Windows ("Include=
// NTPRINT.INF", "Needs=PSCRIPT.OEM", "DataSection=PSCRIPT_DATA") installs on
// a fresh image: the core files come from Windows' driver cache, the
// package's own from its INF's folder; the removal takes them all away.
TEST_F(AnyPackage, ADriverOnWindowsCoreFilesInstallsAndIsRemoved) {
    imagefiles::Put(std::string(kMedia) + "\\Drivers\\NT\\ZETAPJ9.INF",
                    "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Printer\r\nProvider=%Zeta%\r\n"
                    "LayoutFile=ntprint.inf\r\n\r\n[Manufacturer]\r\n%Zeta%=Zeta,NTx86\r\n\r\n"
                    "[Zeta.NTx86]\r\n%PJ9%=ZETA_PJ9_PS,USBPRINT\\ZetaPageJet_9\r\n\r\n"
                    "[ZETA_PJ9_PS]\r\nCopyFiles=@ZETAPJ9.PPD\r\nCopyFiles=ZETA_FILES\r\nDataFile=ZETAPJ9.PPD\r\n"
                    "DataSection=PSCRIPT_DATA\r\nInclude=NTPRINT.INF\r\nNeeds=PSCRIPT.OEM,PSCRIPT_DATA\r\n\r\n"
                    "[ZETA_FILES]\r\nZETAPS.DLL\r\nZETAUI.DLL\r\n\r\n"
                    "[Strings]\r\nZeta=\"Zeta Printing\"\r\nPJ9=\"Zeta PageJet 9 PS\"\r\n");
    const testsupport::ImageSnapshot before = testsupport::TakeSnapshot();
    ASSERT_EQ(uninstalltest::RunProcess(Quoted(kInstaller) + " /L:en"), 0) << testing::PrintToString(ProductLog());

    winshim::DriverDescription driver;
    EXPECT_TRUE(FindDriver("Zeta PageJet 9 PS", driver));
    EXPECT_EQ(driver.driverFile, "PSCRIPT5.DLL");
    EXPECT_EQ(driver.configFile, "PS5UI.DLL");
    EXPECT_EQ(driver.dataFile, "ZETAPJ9.PPD");
    EXPECT_EQ(driver.helpFile, "PSCRIPT.HLP");
    EXPECT_EQ(driver.dependentFiles, (Lines{"ZETAPS.DLL", "ZETAUI.DLL", "PSCRIPT.NTF"}));
    const std::string folder = SystemPath(SystemPathPrinterDriverVersionDir, false).GetDir();
    EXPECT_EQ(imagefiles::Get(folder + "\\PSCRIPT5.DLL"), "PSCRIPT5.DLL: Windows printer driver file for i386\r\n");
    EXPECT_TRUE(imagefiles::Exists(folder + "\\ZETAPS.DLL"));
    ASSERT_EQ(winshim::ListPrinters().size(), 1u);

    EXPECT_EQ(uninstalltest::RunProcess(Quoted(Uninstaller(kOwnFolder)) + " /S:"), 0)
        << testing::PrintToString(ProductLog());
    EXPECT_EQ(ChangesSince(before), Lines{});
}

// A package whose driver component hands the INF file to SetupAPI
// ("CopyInf", which keeps it in the INF folder as "oem<N>.inf") instead of
// copying it under its name: the printer's driver comes from the package's
// own driver folder. The installer keeps its log where installers do.
TEST_F(AnyPackage, TheDriverOfAnInfInstalledWithCopyInfIsAdded) {
    const std::string cif = std::string(kMedia) + "\\install\\config\\driver.cif";
    std::string text = imagefiles::Get(cif);
    const std::string copied = "File, COPY, \"$DRIVER_SOURCE$\\ZETAPJ9.INF\", \"$DRIVER_TARGET$\\ZETAPJ9.INF\"";
    ASSERT_NE(text.find(copied), std::string::npos);
    text.replace(text.find(copied), copied.size(), "CopyInf, \"$DRIVER_SOURCE$\\ZETAPJ9.INF\", 0, 0, \"\"");
    imagefiles::Put(cif, text);
    const testsupport::ImageSnapshot before = testsupport::TakeSnapshot();

    ASSERT_EQ(uninstalltest::RunProcess(Quoted(kInstaller) + " /L:en"), 0) << testing::PrintToString(ProductLog());
    EXPECT_TRUE(LogHas("the driver comes from the package's C:\\ZetaCD\\Drivers\\NT\\ZETAPJ9.INF"))
        << testing::PrintToString(ProductLog());
    EXPECT_FALSE(imagefiles::Exists(std::string(kOwnFolder) + "\\Driver\\ZETAPJ9.INF"));
    const std::vector<winshim::PrinterDescription> printers = winshim::ListPrinters();
    ASSERT_EQ(printers.size(), 1u);
    EXPECT_EQ(printers[0].driver, "Zeta PageJet 9 PS");
    EXPECT_FALSE(imagefiles::Exists("C:\\installgui.log"));
    const std::string log = imagefiles::Get(SystemPath(SystemPathTemp, false).GetDir() + "\\installgui.log");
    EXPECT_EQ(log.rfind("InstallGui\t", 0), 0u) << log;

    EXPECT_EQ(uninstalltest::RunProcess(Quoted(Uninstaller(kOwnFolder)) + " /S:"), 0)
        << testing::PrintToString(ProductLog());
    EXPECT_EQ(ChangesSince(before), Lines{});
}

// A component whose description is there but cannot be made at removal is
// not removed: its service and port stay, the run says which file failed and
// why, shows the error box to an owner of the channel and ends failed.
void ExpectRemovalFails(const std::string& mainSectionLine, const std::string& defineLine, const std::string& reason) {
    ASSERT_EQ(uninstalltest::RunProcess(Quoted(kInstaller)), 0) << testing::PrintToString(ProductLog());
    const std::string uninstaller = std::string(kOwnFolder) + "\\Uninstall\\GUI\\Uninstall.exe";
    // The uninstaller names its configuration folder "Config"; the
    // package's files put it there as "config".
    const std::string cif = std::string(kOwnFolder) + "\\Uninstall\\Config\\netport.cif";
    const std::string installed = std::string(kOwnFolder) + "\\Uninstall\\config\\netport.cif";
    std::string text = imagefiles::Get(installed);
    ASSERT_NE(text.find("[Defines]\r\n"), std::string::npos);
    ASSERT_NE(text.find("[NetPort]\r\n"), std::string::npos);
    text.replace(text.find("[Defines]\r\n"), 11, "[Defines]\r\n" + defineLine + "\r\n");
    text.replace(text.find("[NetPort]\r\n"), 11, "[NetPort]\r\n" + mainSectionLine + "\r\n");
    imagefiles::Put(installed, text);

    uninstalltest::ProgressOwner owner;
    ASSERT_TRUE(owner.Init(0));
    EXPECT_EQ(uninstalltest::RunProcess(Quoted(uninstaller) + " /S:"), 3);

    EXPECT_TRUE(LogHas(reason)) << testing::PrintToString(ProductLog());
    const std::string failure = "the component description " + cif +
                                " of NetPort could not be made (see the lines above); the component was not removed";
    EXPECT_TRUE(LogHas("Engine::Remove: " + failure)) << testing::PrintToString(ProductLog());
    EXPECT_FALSE(LogHas("Engine::Remove: done."));
    Lines boxes;
    for (const uninstalltest::ProgressOwner::Message& m : owner.Received())
        if (m.type == 4) boxes.push_back(m.text);
    EXPECT_EQ(boxes, Lines{"Uninstall error\n" + failure});

    // What the component's actions made is still there, and so is what
    // removes it later: its record entry and the uninstaller.
    EXPECT_TRUE(HasPort("IP_ZETA9"));
    EXPECT_EQ(Registry().ReadString("HKLM", kServiceKey, "DisplayName"), "ZetaStatus");
    EXPECT_EQ(Registry().ReadString("HKLM", kMonitorKey, "Driver"), "ZETAMON.DLL");
    EXPECT_TRUE(imagefiles::Exists(std::string(kOwnFolder) + "\\Service\\ZETASVC.EXE"));
    EXPECT_TRUE(imagefiles::Exists(uninstaller));
    EXPECT_TRUE(winshim::ListPrinters().empty()) << "the printer, which could go, went";
}

TEST_F(AnyPackage, ARemovalFailsWhenADefineThatStopsOnFailureFails) {
    ExpectRemovalFails("", "NEEDED=<ReadIsf, Elsewhere, Host, StopOnFail>",
                       "<ReadIsf> define function failed for (Elsewhere, Host)");
}

TEST_F(AnyPackage, ARemovalFailsWhenTheSourceLocationIsMissing) {
    ExpectRemovalFails("SourceLocation=C:\\Gone", "", "Component NetPort source location does not exist: C:\\Gone");
}

}  // namespace
