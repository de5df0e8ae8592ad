// A package other than the sample one (tests/data/zeta: its own product key,
// a driver whose printer model and files come from its catalogue and INF
// file, a status service with its port monitor and a network port, defines
// read from the input script) installed into a fresh image by the installer
// stand-in and removed by its installed uninstaller with the engine stand-in;
// installed again over itself; the installer (also through Setup) and the
// uninstaller started while the other runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>

#include "Environment.h"
#include "FileUtil.h"
#include "ImageFiles.h"
#include "ImageSnapshot.h"
#include "IniFile.h"
#include "KillPointImage.h"
#include "MachineImage.h"
#include "Registry.h"
#include "SystemPath.h"
#include "TempDir.h"
#include "UninstallPackage.h"
#include "win32.h"
#include "ZetaPackage.h"
#include "winshim/kernel32/journal.h"
#include "winshim/testing.h"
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

using zeta::ChangesSince;
using zeta::FindDriver;
using zeta::LogCount;
using zeta::LogHas;
using zeta::ProductLog;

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

// A removal whose deletion of the product's port monitor fails (its one
// registry write) leaves the monitor registered: the monitor's library, its
// component and the uninstaller stay with it, and the run fails; a run again
// finishes the removal.
TEST_F(AnyPackage, AMonitorWhoseDeletionFailsKeepsItsLibraryAndTheUninstaller) {
    const testsupport::ImageSnapshot before = testsupport::TakeSnapshot();
    ASSERT_EQ(uninstalltest::RunProcess(Quoted(kInstaller) + " /L:en"), 0) << testing::PrintToString(ProductLog());
    // The removal's first write to the monitor's key.
    const unsigned long long point = zeta::CountedChange(
        Quoted(Uninstaller(kOwnFolder)) + " /S:", [](const winshim::testing::ImageChange& change) {
            return change.kind == "registry" && change.what.find("Monitors\\Zeta Status Monitor") != std::string::npos;
        });
    ASSERT_NE(point, 0u);

    const std::string library = SystemPath(SystemPathSystem, false).GetDir() + "\\ZETAMON.DLL";
    ASSERT_TRUE(winshim::testing::ClearCountedChanges(image_.root()));
    {
        testsupport::ScopedEnvironmentVariable once("WINSHIM_FAULT", ("regfailonce:" + std::to_string(point)).c_str());
        EXPECT_EQ(uninstalltest::RunProcess(Quoted(Uninstaller(kOwnFolder)) + " /S:"), 3)
            << testing::PrintToString(ProductLog());
    }
    EXPECT_TRUE(LogHas("MonitorAction::deletePortMonitor: DeleteMonitor of Zeta Status Monitor failed with code 1013"))
        << testing::PrintToString(ProductLog());
    std::string report;
    EXPECT_TRUE(uninstalltest::Restart(report)) << report;
    EXPECT_EQ(Registry().ReadString("HKLM", kMonitorKey, "Driver"), "ZETAMON.DLL");
    EXPECT_TRUE(imagefiles::Exists(library));
    EXPECT_TRUE(imagefiles::Exists(Uninstaller(kOwnFolder)));

    EXPECT_EQ(uninstalltest::RunProcess(Quoted(Uninstaller(kOwnFolder)) + " /S:"), 0)
        << testing::PrintToString(ProductLog());
    EXPECT_EQ(ChangesSince(before), Lines{});
}

// The same for the product's network port: its deletion not written (one
// registry write failing), the port stays, and so do its component and the
// uninstaller; the run fails, and a run again finishes the removal.
TEST_F(AnyPackage, APortWhoseDeletionFailsKeepsItsComponentAndTheUninstaller) {
    const testsupport::ImageSnapshot before = testsupport::TakeSnapshot();
    ASSERT_EQ(uninstalltest::RunProcess(Quoted(kInstaller) + " /L:en"), 0) << testing::PrintToString(ProductLog());
    const unsigned long long point = zeta::CountedChange(
        Quoted(Uninstaller(kOwnFolder)) + " /S:", [](const winshim::testing::ImageChange& change) {
            return change.kind == "registry" && change.what.find("Ports\\IP_ZETA9") != std::string::npos;
        });
    ASSERT_NE(point, 0u);

    ASSERT_TRUE(winshim::testing::ClearCountedChanges(image_.root()));
    {
        testsupport::ScopedEnvironmentVariable once("WINSHIM_FAULT", ("regfailonce:" + std::to_string(point)).c_str());
        EXPECT_EQ(uninstalltest::RunProcess(Quoted(Uninstaller(kOwnFolder)) + " /S:"), 3)
            << testing::PrintToString(ProductLog());
    }
    EXPECT_TRUE(LogHas("PortAction::deletePort: the port IP_ZETA9 stays; its component stays with it for a run again."))
        << testing::PrintToString(ProductLog());
    std::string report;
    EXPECT_TRUE(uninstalltest::Restart(report)) << report;
    EXPECT_TRUE(HasPort("IP_ZETA9"));
    EXPECT_EQ(Registry().ReadString("HKLM", kServiceKey, "DisplayName"), "ZetaStatus");
    EXPECT_TRUE(imagefiles::Exists(Uninstaller(kOwnFolder)));

    EXPECT_EQ(uninstalltest::RunProcess(Quoted(Uninstaller(kOwnFolder)) + " /S:"), 0)
        << testing::PrintToString(ProductLog());
    EXPECT_EQ(ChangesSince(before), Lines{});
}

// The pending deletions of the next start of Windows, as Windows lists them.
Lines DeletionsAtRestart() {
    Lines deletions;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Session Manager", 0, KEY_QUERY_VALUE,
                      &key) != ERROR_SUCCESS)
        return deletions;
    std::vector<char> list(8192, '\0');
    DWORD size = static_cast<DWORD>(list.size() - 2), type = 0;
    const bool read = RegQueryValueExA(key, "PendingFileRenameOperations", nullptr, &type,
                                       reinterpret_cast<BYTE*>(list.data()), &size) == ERROR_SUCCESS;
    RegCloseKey(key);
    Lines strings;
    for (size_t at = 0; read && at < size && list[at];) {
        strings.emplace_back(list.data() + at);
        at += strings.back().size() + 1;
        if (at < size && !list[at]) {  // an empty target: a deletion
            deletions.push_back(strings.back());
            ++at;
        } else if (at < size) {
            at += std::strlen(list.data() + at) + 1;
        }
    }
    return deletions;
}

// The installer started again while the uninstaller has the engine loaded
// (a newer engine on the disk) cannot write the loaded file: it moves it
// aside, puts the new one in its place and leaves the old one to the restart.
// The loaded engine goes on working.
TEST_F(AnyPackage, AnInstallBesideALoadedEngineReplacesItAtTheRestart) {
    ASSERT_EQ(uninstalltest::RunProcess(Quoted(kInstaller) + " /L:en"), 0) << testing::PrintToString(ProductLog());
    const std::string engine = std::string(kOwnFolder) + "\\Uninstall\\GUI\\engine.dll";
    HMODULE loaded = LoadLibraryA(engine.c_str());
    ASSERT_NE(loaded, nullptr) << GetLastError();
    typedef bool (*ValidateScript)(const char*);
    auto validate =
        reinterpret_cast<ValidateScript>(reinterpret_cast<void (*)()>(GetProcAddress(loaded, "ValidateScriptA")));
    ASSERT_NE(validate, nullptr);

    // A newer engine on the disk.
    const std::string media = std::string(kMedia) + "\\install\\GUI\\engine.dll";
    HANDLE file = CreateFileA(media.c_str(), FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    FILETIME later{};
    ASSERT_TRUE(GetFileTime(file, nullptr, nullptr, &later));
    later.dwHighDateTime += 1;
    ASSERT_TRUE(SetFileTime(file, nullptr, nullptr, &later));
    CloseHandle(file);

    // The second install finds the first one's service and port and says so
    // in its exit code; its files are what matters here.
    uninstalltest::RunProcess(Quoted(kInstaller) + " /L:en");
    EXPECT_FALSE(validate("C:\\no such script.isf")) << "the loaded engine still runs";
    EXPECT_TRUE(LogHas("is in use.  Trying to rename it...")) << testing::PrintToString(ProductLog());
    file = CreateFileA(engine.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    FILETIME installed{};
    EXPECT_TRUE(GetFileTime(file, nullptr, nullptr, &installed));
    CloseHandle(file);
    EXPECT_EQ(CompareFileTime(&installed, &later), 0) << "the new engine is in place";
    const Lines deletions = DeletionsAtRestart();
    ASSERT_EQ(deletions.size(), 1u) << testing::PrintToString(deletions);
    const std::string parked = deletions[0].substr(4);
    EXPECT_EQ(parked.rfind(std::string(kOwnFolder) + "\\Uninstall\\GUI\\", 0), 0u) << parked;
    EXPECT_TRUE(imagefiles::Exists(parked));

    EXPECT_TRUE(FreeLibrary(loaded));
    std::string report;
    EXPECT_TRUE(uninstalltest::Restart(report)) << report;
    EXPECT_FALSE(imagefiles::Exists(parked)) << report;
    EXPECT_TRUE(imagefiles::Exists(engine));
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

// The product installed again over itself (a repair) finds its printer
// there: it keeps it as the user set it up (here on another port) and ends
// with 0, the image as after the first install; its status service, which
// its record lists, gets its description again. The removal and the
// restart leave the image as before.
TEST_F(AnyPackage, AnInstallOverItselfKeepsItsPrinterAndEndsWithZero) {
    const testsupport::ImageSnapshot before = testsupport::TakeSnapshot();
    ASSERT_EQ(uninstalltest::RunProcess(Quoted(kInstaller) + " /L:en"), 0) << testing::PrintToString(ProductLog());
    HANDLE printer = nullptr;
    char name[] = "Zeta PageJet 9";
    PRINTER_DEFAULTSA access{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterA(name, &printer, &access));
    DWORD needed = 0;
    GetPrinterA(printer, 2, nullptr, 0, &needed);
    std::vector<BYTE> info(needed);
    ASSERT_TRUE(GetPrinterA(printer, 2, info.data(), needed, &needed));
    reinterpret_cast<PRINTER_INFO_2A*>(info.data())->pPortName = const_cast<char*>("LPT2:");
    ASSERT_TRUE(SetPrinterA(printer, 2, info.data(), 0)) << GetLastError();
    ClosePrinter(printer);
    const testsupport::ImageSnapshot once = testsupport::TakeSnapshot();
    IniFile record(false);
    ASSERT_TRUE(record.Read(SystemPath(SystemPathSystem, false).GetDir() + "\\TavFiles.ulf"));
    EXPECT_EQ(record.GetValue("NetPort_Service,ZETA_PJ9", "ZetaStatus"), "1");
    EXPECT_EQ(record.GetValue("NetPort_Port,ZETA_PJ9", "IP_ZETA9"), "1");
    HKEY service = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kServiceKey, 0, KEY_SET_VALUE, &service), ERROR_SUCCESS);
    const char changed[] = "Changed";
    EXPECT_EQ(RegSetValueExA(service, "Description", 0, REG_SZ, reinterpret_cast<const BYTE*>(changed),
                             sizeof changed),
              ERROR_SUCCESS);
    RegCloseKey(service);

    for (int run = 2; run <= 3; ++run) {
        SCOPED_TRACE("install " + std::to_string(run));
        EXPECT_EQ(uninstalltest::RunProcess(Quoted(kInstaller) + " /L:en"), 0) << testing::PrintToString(ProductLog());
        EXPECT_EQ(uninstalltest::WithoutInstallTraces(testsupport::DiffSnapshots(once, testsupport::TakeSnapshot())),
                  Lines{});
    }
    EXPECT_TRUE(LogHas("InstallGui::AddProductPrinters: the printer Zeta PageJet 9 is there on its driver Zeta "
                       "PageJet 9 PS and is kept as it is."))
        << testing::PrintToString(ProductLog());
    const std::vector<winshim::PrinterDescription> printers = winshim::ListPrinters();
    ASSERT_EQ(printers.size(), 1u);
    EXPECT_EQ(printers[0].port, "LPT2:");

    EXPECT_EQ(uninstalltest::RunProcess(Quoted(Uninstaller(kOwnFolder)) + " /S:"), 0)
        << testing::PrintToString(ProductLog());
    EXPECT_EQ(ChangesSince(before), Lines{});
}

// A printer of the model's name on another driver is not the product's: the
// install leaves it as it is, adds no printer for the model and says so.
TEST_F(AnyPackage, APrinterOfTheModelsNameOnAnotherDriverIsLeftAlone) {
    winshim::DriverDescription other;
    other.name = "Generic Text";
    other.driverFile = "UNIDRV.DLL";
    other.dataFile = "TTY.GPD";
    other.configFile = "UNIDRVUI.DLL";
    std::string error;
    ASSERT_TRUE(winshim::AddPrinterDriver(other, error)) << error;
    winshim::PrinterDescription theirs;
    theirs.name = "Zeta PageJet 9";
    theirs.driver = "Generic Text";
    theirs.port = "LPT2:";
    ASSERT_TRUE(winshim::AddPrinter(theirs, error)) << error;

    EXPECT_EQ(uninstalltest::RunProcess(Quoted(kInstaller) + " /L:en"), 1);
    EXPECT_TRUE(LogHas("InstallGui::AddProductPrinters: a printer named Zeta PageJet 9 is there on another driver "
                       "than Zeta PageJet 9 PS; it is not this product's and is left as it is"))
        << testing::PrintToString(ProductLog());
    const std::vector<winshim::PrinterDescription> printers = winshim::ListPrinters();
    ASSERT_EQ(printers.size(), 1u);
    EXPECT_EQ(printers[0].driver, "Generic Text");
    EXPECT_EQ(printers[0].port, "LPT2:");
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

// The installed description of a component, as the uninstaller names it
// (its configuration folder "Config"; the package's files put it there as
// "config").
std::string DescriptionPath(const std::string& file) {
    return std::string(kOwnFolder) + "\\Uninstall\\Config\\" + file;
}

// Adds a line to the installed description's defines and one to its main
// section; the text before, to put back.
std::string ChangeDescription(const std::string& file, const std::string& section, const std::string& defineLine,
                              const std::string& mainSectionLine) {
    const std::string installed = std::string(kOwnFolder) + "\\Uninstall\\config\\" + file;
    const std::string before = imagefiles::Get(installed);
    std::string text = before;
    const std::string defines = "[Defines]\r\n", main = "[" + section + "]\r\n";
    EXPECT_NE(text.find(defines), std::string::npos);
    EXPECT_NE(text.find(main), std::string::npos);
    if (text.find(defines) == std::string::npos || text.find(main) == std::string::npos) return before;
    text.replace(text.find(defines), defines.size(), defines + defineLine + "\r\n");
    text.replace(text.find(main), main.size(), main + mainSectionLine + "\r\n");
    imagefiles::Put(installed, text);
    return before;
}

const char kStopsOnFailure[] = "NEEDED=<ReadIsf, Elsewhere, Host, StopOnFail>";

// The error boxes that an owner of the progress channel received.
Lines Boxes(uninstalltest::ProgressOwner& owner) {
    Lines boxes;
    for (const uninstalltest::ProgressOwner::Message& m : owner.Received())
        if (m.type == 4) boxes.push_back(m.text);
    return boxes;
}

std::string CannotBeMade(const std::string& file, const std::string& component) {
    return "the component description " + DescriptionPath(file) + " of " + component +
           " could not be made (see the lines above); the component was not removed";
}

// A component whose description is there but cannot be made at removal is
// not removed: its service and port stay, the run says which file failed and
// why, shows the error box to an owner of the channel and ends failed.
void ExpectRemovalFails(const std::string& mainSectionLine, const std::string& defineLine, const std::string& reason) {
    ASSERT_EQ(uninstalltest::RunProcess(Quoted(kInstaller)), 0) << testing::PrintToString(ProductLog());
    const std::string uninstaller = std::string(kOwnFolder) + "\\Uninstall\\GUI\\Uninstall.exe";
    ChangeDescription("netport.cif", "NetPort", defineLine, mainSectionLine);

    uninstalltest::ProgressOwner owner;
    ASSERT_TRUE(owner.Init(0));
    EXPECT_EQ(uninstalltest::RunProcess(Quoted(uninstaller) + " /S:"), 3);

    EXPECT_TRUE(LogHas(reason)) << testing::PrintToString(ProductLog());
    const std::string failure = CannotBeMade("netport.cif", "NetPort");
    EXPECT_TRUE(LogHas("Engine::Remove: " + failure)) << testing::PrintToString(ProductLog());
    EXPECT_FALSE(LogHas("Engine::Remove: done."));
    EXPECT_EQ(Boxes(owner), Lines{"Uninstall error\n" + failure});

    // What the component's actions made is still there, and so is what
    // removes it later: its record entry and the uninstaller.
    EXPECT_TRUE(HasPort("IP_ZETA9"));
    EXPECT_EQ(Registry().ReadString("HKLM", kServiceKey, "DisplayName"), "ZetaStatus");
    EXPECT_EQ(Registry().ReadString("HKLM", kMonitorKey, "Driver"), "ZETAMON.DLL");
    EXPECT_TRUE(imagefiles::Exists(std::string(kOwnFolder) + "\\Service\\ZETASVC.EXE"));
    EXPECT_TRUE(imagefiles::Exists(uninstaller));
    EXPECT_TRUE(winshim::ListPrinters().empty()) << "the printer, which could go, went";
    EXPECT_FALSE(imagefiles::Exists(std::string(kOwnFolder) + "\\Driver\\ZETAPS.DLL")) << "its sibling went";
    EXPECT_FALSE(imagefiles::Exists(std::string(kOwnFolder) + "\\Tools")) << "the other tree went";
}

TEST_F(AnyPackage, ARemovalFailsWhenADefineThatStopsOnFailureFails) {
    ExpectRemovalFails("", "NEEDED=<ReadIsf, Elsewhere, Host, StopOnFail>",
                       "<ReadIsf> define function failed for (Elsewhere, Host)");
}

TEST_F(AnyPackage, ARemovalFailsWhenTheSourceLocationIsMissing) {
    ExpectRemovalFails("SourceLocation=C:\\Gone", "", "Component NetPort source location does not exist: C:\\Gone");
}

// The package's status tools: Tools.Status holds the fonts (which the
// printing part lists too) and the panel, whose skins and sounds lie four
// levels down; Tools.Help beside it.
const char kTools[] = "C:\\Program Files\\Zeta\\PageJet 9\\Tools";
const char kFontFile[] = "C:\\Program Files\\Zeta\\PageJet 9\\Fonts\\ZETAPJ9.FNT";
const char kFontsKey[] = "SOFTWARE\\Zeta\\PageJet9\\Fonts";

std::string ToolFile(const char* name) { return std::string(kTools) + "\\" + name; }

// Whether the install record lists the part below the parent ("Install":
// at the top).
bool RecordLists(const std::string& parent, const std::string& part) {
    IniFile record(false);
    if (!record.Read(SystemPath(SystemPathSystem, false).GetDir() + "\\TavFiles.ulf")) return false;
    const std::string section = parent == "Install" ? parent : parent + ",ZETA_PJ9";
    return !record.GetValue(section, part + ",ZETA_PJ9").empty();
}

TEST_F(AnyPackage, NestedPartsAndAPartBelowTwoComponentsAreInstalledWhereTheMapEntersThem) {
    ASSERT_EQ(uninstalltest::RunProcess(Quoted(kInstaller)), 0) << testing::PrintToString(ProductLog());
    for (const char* file : {"PANEL.DLL", "SKINS.DAT", "SOUNDS.DAT", "ZETAPJ9.HLP"})
        EXPECT_TRUE(imagefiles::Exists(ToolFile(file))) << file;
    EXPECT_TRUE(imagefiles::Exists(kFontFile));
    const std::pair<const char*, const char*> entries[] = {
        {"Install", "Tools"},   {"Tools", "Status"}, {"Status", "Panel"},     {"Panel", "Skins"},
        {"Panel", "Sounds"},    {"Tools", "Help"},   {"Status", "Fonts"},     {"Printing", "Fonts"},
        {"Install", "Printing"}};
    for (const auto& entry : entries) EXPECT_TRUE(RecordLists(entry.first, entry.second)) << entry.second;
}

// A part whose description cannot be made at removal (four levels down, or
// the panel above such parts): it stays with its files, keys and record
// entry, and so do the entries of the components above it, each of which
// therefore stays whole with what it installed itself (the panel's own
// file); every other part goes, its own parts and the part below two
// components included, and the run ends failed with one box that names the
// description. Once the description is mended, the next removal takes the
// rest.
TEST_F(AnyPackage, APartThatCannotBeMadeKeepsOnlyItselfAndWhatHoldsIt) {
    using Entries = std::vector<std::pair<const char*, const char*>>;  // parent, part
    struct Case {
        const char* file;
        const char* component;
        std::vector<const char*> keptFiles, goneFiles;  // of the tools
        Entries keptEntries, goneEntries;
    } cases[] = {
        {"skins.cif", "Skins", {"SKINS.DAT", "PANEL.DLL"}, {"SOUNDS.DAT", "ZETAPJ9.HLP"},
         {{"Install", "Tools"}, {"Tools", "Status"}, {"Status", "Panel"}, {"Panel", "Skins"}},
         {{"Panel", "Sounds"}, {"Tools", "Help"}, {"Status", "Fonts"}, {"Printing", "Fonts"}, {"Install", "Printing"}}},
        {"panel.cif", "Panel", {"PANEL.DLL"}, {"SKINS.DAT", "SOUNDS.DAT", "ZETAPJ9.HLP"},
         {{"Install", "Tools"}, {"Tools", "Status"}, {"Status", "Panel"}},
         {{"Panel", "Skins"}, {"Panel", "Sounds"}, {"Tools", "Help"}, {"Status", "Fonts"}, {"Printing", "Fonts"},
          {"Install", "Printing"}}},
    };
    const std::string uninstaller = Quoted(Uninstaller(kOwnFolder)) + " /S:";
    const std::string productLog = SystemPath(SystemPathTemp, false).GetDir() + "\\ZetaPJ9.log";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const testsupport::ImageSnapshot before = testsupport::TakeSnapshot();
        ASSERT_EQ(uninstalltest::RunProcess(Quoted(kInstaller)), 0) << testing::PrintToString(ProductLog());
        const std::string mended = ChangeDescription(c.file, c.component, kStopsOnFailure, "");
        DeleteFileA(productLog.c_str());

        uninstalltest::ProgressOwner owner;
        ASSERT_TRUE(owner.Init(0));
        EXPECT_EQ(uninstalltest::RunProcess(uninstaller), 3);
        EXPECT_EQ(Boxes(owner), Lines{"Uninstall error\n" + CannotBeMade(c.file, c.component)});
        owner.Close();
        EXPECT_TRUE(LogHas("Engine::Remove: " + std::string(c.component) +
                           " stays: its component description could not be made."))
            << testing::PrintToString(ProductLog());
        EXPECT_TRUE(LogHas("Engine::Remove: the chosen component Tools is still installed."));
        EXPECT_FALSE(LogHas("Engine::Remove: done."));

        for (const char* file : c.keptFiles) EXPECT_TRUE(imagefiles::Exists(ToolFile(file))) << file;
        for (const char* file : c.goneFiles) EXPECT_FALSE(imagefiles::Exists(ToolFile(file))) << file;
        EXPECT_EQ(Registry().ValueExists("HKLM", "SOFTWARE\\Zeta\\PageJet9\\Panel", "Skin"),
                  std::string(c.component) == "Skins");
        EXPECT_FALSE(imagefiles::Exists(kFontFile));
        EXPECT_FALSE(Registry().KeyExists("HKLM", kFontsKey));
        EXPECT_FALSE(imagefiles::Exists(std::string(kOwnFolder) + "\\Service\\ZETASVC.EXE"));
        EXPECT_FALSE(HasPort("IP_ZETA9"));
        EXPECT_TRUE(winshim::ListPrinters().empty());
        EXPECT_TRUE(imagefiles::Exists(Uninstaller(kOwnFolder))) << "it waits for the rest";
        EXPECT_TRUE(RecordLists("Install", "Uninstaller"));
        for (const auto& kept : c.keptEntries) EXPECT_TRUE(RecordLists(kept.first, kept.second)) << kept.second;
        for (const auto& gone : c.goneEntries)
            EXPECT_FALSE(RecordLists(gone.first, gone.second)) << gone.second << " below " << gone.first;

        imagefiles::Put(std::string(kOwnFolder) + "\\Uninstall\\config\\" + c.file, mended);
        EXPECT_EQ(uninstalltest::RunProcess(uninstaller), 0) << testing::PrintToString(ProductLog());
        EXPECT_EQ(ChangesSince(before), Lines{});
    }
}

// The fonts, whose description cannot be made at removal, below Printing
// and below Tools.Status while both go whole: both places keep them, each
// of the two components stays with its entry (and so does Tools above
// Status), and their other parts go. One box names the description; once
// it is mended, the next removal takes the rest.
TEST_F(AnyPackage, APartThatCannotBeMadeBelowTwoComponentsStaysBelowBoth) {
    const testsupport::ImageSnapshot before = testsupport::TakeSnapshot();
    ASSERT_EQ(uninstalltest::RunProcess(Quoted(kInstaller)), 0) << testing::PrintToString(ProductLog());
    const std::string mended = ChangeDescription("fonts.cif", "Fonts", kStopsOnFailure, "");
    const std::string uninstaller = Quoted(Uninstaller(kOwnFolder)) + " /S:";

    uninstalltest::ProgressOwner owner;
    ASSERT_TRUE(owner.Init(0));
    EXPECT_EQ(uninstalltest::RunProcess(uninstaller), 3);
    EXPECT_EQ(Boxes(owner), Lines{"Uninstall error\n" + CannotBeMade("fonts.cif", "Fonts")});
    owner.Close();
    EXPECT_TRUE(LogHas("Engine::Remove: Fonts stays: its component description could not be made."))
        << testing::PrintToString(ProductLog());
    EXPECT_TRUE(LogHas("Engine::Remove: Status stays: it lists Fonts, which stays."))
        << testing::PrintToString(ProductLog());

    EXPECT_TRUE(imagefiles::Exists(kFontFile));
    EXPECT_TRUE(Registry().KeyExists("HKLM", kFontsKey));
    for (const auto& kept : std::vector<std::pair<const char*, const char*>>{
             {"Printing", "Fonts"}, {"Status", "Fonts"}, {"Tools", "Status"}, {"Install", "Tools"},
             {"Install", "Printing"}})
        EXPECT_TRUE(RecordLists(kept.first, kept.second)) << kept.second << " below " << kept.first;
    for (const auto& gone : std::vector<std::pair<const char*, const char*>>{
             {"Printing", "PSDriver"}, {"Printing", "NetPort"}, {"Status", "Panel"}, {"Tools", "Help"}})
        EXPECT_FALSE(RecordLists(gone.first, gone.second)) << gone.second << " below " << gone.first;
    for (const char* file : {"PANEL.DLL", "SKINS.DAT", "SOUNDS.DAT", "ZETAPJ9.HLP"})
        EXPECT_FALSE(imagefiles::Exists(ToolFile(file))) << file;
    EXPECT_FALSE(HasPort("IP_ZETA9"));
    EXPECT_TRUE(imagefiles::Exists(Uninstaller(kOwnFolder))) << "it waits for the rest";

    imagefiles::Put(std::string(kOwnFolder) + "\\Uninstall\\config\\fonts.cif", mended);
    EXPECT_EQ(uninstalltest::RunProcess(uninstaller), 0) << testing::PrintToString(ProductLog());
    EXPECT_EQ(ChangesSince(before), Lines{});
}

// The fonts, which the map enters below Printing and below Tools.Status, go
// only when every component that lists them goes or chooses them; else they
// stay with their file, key and the entry of the component that keeps them,
// and the log says which one. A later silent removal takes what is left.
TEST_F(AnyPackage, APartBelowTwoComponentsStaysWhileAComponentThatStaysListsIt) {
    struct Case {
        const char* name;
        const char* script;
        const char* keptBy;  // null: the fonts go
        std::vector<const char*> gone, kept;  // tool files
    } cases[] = {
        {"printing kept", "[Uninstall]\r\nTools=2\r\nPrinting=0\r\n", "Printing",
         {"PANEL.DLL", "SKINS.DAT", "SOUNDS.DAT", "ZETAPJ9.HLP"}, {}},
        {"tools kept", "[Uninstall]\r\nPrinting=2\r\nTools=0\r\nPrinters=2\r\n[Printers]\r\nZeta PageJet 9=2\r\n",
         "Status", {}, {"PANEL.DLL", "SKINS.DAT", "SOUNDS.DAT", "ZETAPJ9.HLP"}},
        {"chosen below one only",
         "[Uninstall]\r\nPrinting=1\r\nTools=1\r\n[Printing]\r\nFonts=2\r\n[Tools]\r\nHelp=2\r\n", "Status",
         {"ZETAPJ9.HLP"}, {"PANEL.DLL", "SKINS.DAT", "SOUNDS.DAT"}},
        {"chosen below both",
         "[Uninstall]\r\nPrinting=1\r\nTools=1\r\n[Printing]\r\nFonts=2\r\n[Tools]\r\nStatus=1\r\n"
         "[Status]\r\nFonts=2\r\n",
         nullptr, {}, {"PANEL.DLL", "SKINS.DAT", "SOUNDS.DAT", "ZETAPJ9.HLP"}},
    };
    const std::string script = std::string(kOwnFolder) + "\\Uninstall\\GUI\\choice.isf";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const testsupport::ImageSnapshot before = testsupport::TakeSnapshot();
        ASSERT_EQ(uninstalltest::RunProcess(Quoted(kInstaller)), 0) << testing::PrintToString(ProductLog());
        imagefiles::Put(script, c.script);
        EXPECT_EQ(uninstalltest::RunProcess(Quoted(Uninstaller(kOwnFolder)) + " /I:choice.isf"), 0)
            << testing::PrintToString(ProductLog());
        for (const char* file : c.gone) EXPECT_FALSE(imagefiles::Exists(ToolFile(file))) << file;
        for (const char* file : c.kept) EXPECT_TRUE(imagefiles::Exists(ToolFile(file))) << file;
        if (c.keptBy) {
            EXPECT_TRUE(imagefiles::Exists(kFontFile));
            EXPECT_EQ(Registry().ReadString("HKLM", kFontsKey, "Folder"), std::string(kOwnFolder) + "\\Fonts");
            EXPECT_TRUE(RecordLists(c.keptBy, "Fonts"));
            EXPECT_TRUE(LogHas("Engine::ReadRemovalChoice: Fonts stays: " + std::string(c.keptBy) +
                               ", which stays, lists it too."))
                << testing::PrintToString(ProductLog());
        } else {
            EXPECT_FALSE(imagefiles::Exists(kFontFile));
            EXPECT_FALSE(Registry().KeyExists("HKLM", kFontsKey));
            EXPECT_FALSE(RecordLists("Printing", "Fonts"));
            EXPECT_FALSE(RecordLists("Status", "Fonts")) << "the status tools, which stay, do not list it";
            EXPECT_TRUE(RecordLists("Tools", "Status"));
            EXPECT_TRUE(RecordLists("Printing", "PSDriver"));
        }
        DeleteFileA(script.c_str());
        EXPECT_EQ(uninstalltest::RunProcess(Quoted(Uninstaller(kOwnFolder)) + " /S:"), 0)
            << testing::PrintToString(ProductLog());
        EXPECT_EQ(ChangesSince(before), Lines{});
    }
}


// The installer and the uninstaller hold one mutex while they change the
// product: a program started while the other runs refuses and changes
// nothing, and after both runs and a restart the image holds the whole
// product, removable, or nothing of it. The first program is held inside its
// run at a change of the image (the layer's WINSHIM_FAULT "hold:K"), K half
// of the changes that the same run makes unheld.

const char kSetup[] = "C:\\ZetaCD\\Setup.exe";
// As the uninstaller names it on Windows 2000 and later.
const char kMutexName[] = "Global\\{50340165-E10A-43f1-8D04-62A5A078CD4A-InstallGui}";
const char kRefusal[] = "InstallGui::InstallPackage: another install or removal of the product is running";
const int kAlreadyRunning = 2;

Lines MessageBoxes() {
    Lines boxes;
    for (const std::string& line : testsupport::SplitLines(testsupport::ReadFileBytes(winshim::JournalPath()))) {
        const size_t at = line.find("MessageBox ");
        if (at != std::string::npos) boxes.push_back(line.substr(at));
    }
    return boxes;
}

// Whether another process holds the mutex now.
bool MutexHeldElsewhere() {
    HANDLE mutex = OpenMutexA(SYNCHRONIZE, FALSE, kMutexName);
    if (!mutex) return false;
    const DWORD waited = WaitForSingleObject(mutex, 0);
    if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) ReleaseMutex(mutex);
    CloseHandle(mutex);
    return waited == WAIT_TIMEOUT;
}

// The installer started directly, or by Setup from the media.
class OneAtATime : public AnyPackage, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        AnyPackage::SetUp();
        ASSERT_TRUE(uninstalltest::CopyBuilt(SETUP_PROGRAM, kSetup));
        imagefiles::Put(std::string(kMedia) + "\\Setup.ini", "[Setup]\r\nInstallPath=install\\GUI\\InstallGui.exe\r\n");
    }

    // The install as the case starts it: through Setup or the installer itself.
    static bool ThroughSetup() { return GetParam(); }
    static std::string InstallCommand() { return ThroughSetup() ? Quoted(kSetup) : Quoted(kInstaller) + " /L:en"; }
    static std::string RemovalCommand() { return Quoted(Uninstaller(kOwnFolder)) + " /S:"; }

    // The number of changes the command makes, run to its end.
    int CountedRun(const std::string& command, size_t& changes) {
        EXPECT_TRUE(winshim::testing::ClearCountedChanges(image_.root()));
        testsupport::ScopedEnvironmentVariable fault("WINSHIM_FAULT", "count");
        const int exitCode = uninstalltest::RunProcess(command);
        changes = winshim::testing::CountedChanges(image_.root()).size();
        return exitCode;
    }

    // Starts the command held at change `at`, and waits until it stands there.
    HANDLE StartHeld(const std::string& command, size_t at) {
        EXPECT_TRUE(winshim::testing::ClearCountedChanges(image_.root()));
        HANDLE process = nullptr;
        {
            testsupport::ScopedEnvironmentVariable fault("WINSHIM_FAULT", ("hold:" + std::to_string(at)).c_str());
            process = uninstalltest::StartProcess(command);
        }
        EXPECT_NE(process, nullptr);
        EXPECT_TRUE(process && winshim::testing::WaitForHeldChange(image_.root(), 60000)) << command;
        return process;
    }

    // The second program's run beside the held one: it refuses at once.
    void ExpectRefused(const std::string& command, int exitCode) {
        const testsupport::ImageSnapshot during = testsupport::TakeSnapshot();
        EXPECT_EQ(uninstalltest::RunProcess(command), exitCode) << command;
        EXPECT_EQ(uninstalltest::WithoutInstallTraces(testsupport::DiffSnapshots(during, testsupport::TakeSnapshot())),
                  Lines{})
            << command << " changed nothing";
    }
};

// Setup from the media while Add/Remove Programs removes the product: the
// install refuses (Setup ends as after any failed install), the removal
// goes on alone, and the restart leaves nothing of the product.
TEST_P(OneAtATime, AnInstallStartedDuringARemovalRefusesAndTheRestartLeavesNothing) {
    const testsupport::ImageSnapshot before = testsupport::TakeSnapshot();
    ASSERT_EQ(uninstalltest::RunProcess(Quoted(kInstaller) + " /L:en"), 0) << testing::PrintToString(ProductLog());
    size_t removalChanges = 0;
    ASSERT_EQ(CountedRun(RemovalCommand(), removalChanges), 0);
    ASSERT_EQ(ChangesSince(before), Lines{});
    ASSERT_EQ(uninstalltest::RunProcess(Quoted(kInstaller) + " /L:en"), 0) << testing::PrintToString(ProductLog());

    HANDLE removal = StartHeld(RemovalCommand(), removalChanges / 2);
    ASSERT_TRUE(MutexHeldElsewhere()) << "the removal holds the mutex at its middle";
    ExpectRefused(InstallCommand(), ThroughSetup() ? 0 : kAlreadyRunning);
    EXPECT_EQ(LogCount(kRefusal), 1u) << testing::PrintToString(ProductLog());
    const Lines boxes = MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u) << testing::PrintToString(boxes);
    EXPECT_EQ(boxes[0].find("MessageBox \"Error\": Another installation or removal of this software is running."), 0u)
        << boxes[0];
    EXPECT_TRUE(winshim::testing::ReleaseHeldChange(image_.root()));
    EXPECT_EQ(uninstalltest::WaitForExit(removal), 0) << testing::PrintToString(ProductLog());

    EXPECT_EQ(ChangesSince(before), Lines{});
}

// The installed uninstaller started while the product is installed again
// (a repair): it refuses as beside a second uninstaller, the install ends
// whole, and its removal and the restart leave the image as before.
TEST_P(OneAtATime, ARemovalStartedDuringAnInstallRefusesAndTheProductStaysWholeAndRemovable) {
    const testsupport::ImageSnapshot before = testsupport::TakeSnapshot();
    ASSERT_EQ(uninstalltest::RunProcess(Quoted(kInstaller) + " /L:en"), 0) << testing::PrintToString(ProductLog());
    size_t installChanges = 0;
    ASSERT_EQ(CountedRun(InstallCommand(), installChanges), 0) << testing::PrintToString(ProductLog());
    const testsupport::ImageSnapshot installed = testsupport::TakeSnapshot();

    HANDLE install = StartHeld(InstallCommand(), installChanges / 2);
    ASSERT_TRUE(MutexHeldElsewhere()) << "the install holds the mutex at its middle";
    ExpectRefused(RemovalCommand(), 2);  // as beside a second uninstaller
    EXPECT_TRUE(winshim::testing::ReleaseHeldChange(image_.root()));
    EXPECT_EQ(uninstalltest::WaitForExit(install), 0) << testing::PrintToString(ProductLog());
    EXPECT_EQ(LogCount(kRefusal), 0u);
    EXPECT_EQ(uninstalltest::WithoutInstallTraces(testsupport::DiffSnapshots(installed, testsupport::TakeSnapshot())),
              Lines{})
        << "the product is whole, as after an install alone";

    EXPECT_EQ(uninstalltest::RunProcess(RemovalCommand()), 0) << testing::PrintToString(ProductLog());
    EXPECT_EQ(ChangesSince(before), Lines{});
}

INSTANTIATE_TEST_SUITE_P(Starts, OneAtATime, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "ThroughSetup" : "TheInstallerItself";
                         });

// A run that finds the mutex taken installs nothing: it says why in the
// product's log, in a box when no input script runs it, and ends with 2.
TEST_F(AnyPackage, AnInstallWhileTheMutexIsTakenInstallsNothing) {
    imagefiles::Put(std::string(kMedia) + "\\install\\GUI\\custom.isf", "[Install]\r\nInstallDir=C:\\Zeta Apps\\\r\n");
    HANDLE taken = CreateMutexA(nullptr, TRUE, kMutexName);
    ASSERT_NE(taken, nullptr);
    const testsupport::ImageSnapshot before = testsupport::TakeSnapshot();
    const struct {
        const char* arguments;
        size_t boxes;
    } cases[] = {{" /L:en", 1}, {"", 2}, {" /I:custom.isf /L:en", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        EXPECT_EQ(uninstalltest::RunProcess(Quoted(kInstaller) + c.arguments), kAlreadyRunning);
        EXPECT_EQ(MessageBoxes().size(), c.boxes) << testing::PrintToString(MessageBoxes());
    }
    EXPECT_EQ(LogCount(kRefusal), 3u) << testing::PrintToString(ProductLog());
    EXPECT_EQ(uninstalltest::WithoutInstallTraces(testsupport::DiffSnapshots(before, testsupport::TakeSnapshot())),
              Lines{});

    // Once it is free the install goes on.
    ASSERT_TRUE(ReleaseMutex(taken));
    EXPECT_EQ(uninstalltest::RunProcess(Quoted(kInstaller) + " /L:en"), 0) << testing::PrintToString(ProductLog());
    CloseHandle(taken);
}

// The package on another Windows, XP or 64-bit Vista (whose catalogue
// entry is 64-bit XP's INF).
class PackageOnSystem : public AnyPackage, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        system_.reset(new testsupport::MachineImage(GetParam()));
        AnyPackage::SetUp();
        ASSERT_TRUE(zeta::Replace(std::string(kMedia) + "\\install\\config\\Drivers.ini", "PSInf.X64=ZETAPJ9.INF",
                                  "PSInf.X64=ZETAPJ9.INF\nPSInf.V64=ZETAPJ9.INF"));
    }
    std::unique_ptr<testsupport::MachineImage> system_;
};

// The driver's INF handed to SetupAPI ("CopyInf": "oem<N>.inf" and its
// companion in Windows' INF folder) and one of Windows' driver files
// brought beside the driver ("CabFile" of the system's driver cabinet; from
// the driver store on Vista): the removal takes them on either system, and
// the image is as before the install.
TEST_P(PackageOnSystem, WhatCopyInfAndCabFileMadeGoesWithTheRemoval) {
    const std::string cif = std::string(kMedia) + "\\install\\config\\driver.cif";
    ASSERT_TRUE(zeta::Replace(cif, "File, COPY, \"$DRIVER_SOURCE$\\ZETAPJ9.INF\", \"$DRIVER_TARGET$\\ZETAPJ9.INF\"",
                              "CopyInf, \"$DRIVER_SOURCE$\\ZETAPJ9.INF\", 0, 0, \"\""));
    const std::string ppd = "File, COPY, \"$DRIVER_SOURCE$\\ZETAPJ9.PPD\", \"$DRIVER_TARGET$\\ZETAPJ9.PPD\"";
    ASSERT_TRUE(zeta::Replace(cif, ppd, ppd + "\r\nCabFile, Expand, DriverCab, \"UNIDRV.DLL\", \"$DRIVER_TARGET$\\\""));
    const testsupport::ImageSnapshot before = testsupport::TakeSnapshot();
    ASSERT_EQ(uninstalltest::RunProcess(Quoted(kInstaller) + " /L:en"), 0) << testing::PrintToString(ProductLog());
    const auto there = [](const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; };
    EXPECT_TRUE(there(SystemPath(SystemPathInf, false).GetDir() + "\\oem0.inf"));
    EXPECT_TRUE(there(std::string(kOwnFolder) + "\\Driver\\UNIDRV.DLL")) << testing::PrintToString(ProductLog());
    EXPECT_EQ(uninstalltest::RunProcess(Quoted(Uninstaller(kOwnFolder)) + " /S:"), 0)
        << testing::PrintToString(ProductLog());
    EXPECT_EQ(ChangesSince(before), Lines{});
}

// The help part appends its line to the user's own text file (line
// feeds, no line break at its end) and its uninstall lines delete it
// ("TextFile, DELETE") before the record-driven removal looks at the file:
// the file comes back byte for byte.
TEST_P(PackageOnSystem, ThePackagesOwnDeleteOfItsLineGivesTheUsersFileBack) {
    const std::string help = std::string(kMedia) + "\\install\\config\\help.cif";
    ASSERT_TRUE(zeta::Replace(help, "$TOOLS_TARGET$\\ZETAPJ9.HLP\"\r\n",
                              "$TOOLS_TARGET$\\ZETAPJ9.HLP\"\r\n"
                              "TextFile, APPEND, \"C:\\Notes\\printers.txt\", \"Zeta PageJet 9\", \"\"\r\n\r\n"
                              "[Help_Uninstall]\r\n"
                              "TextFile, DELETE, \"C:\\Notes\\printers.txt\", \"Zeta PageJet 9\", \"\"\r\n"));
    const std::string users = "office laser\nhall copier";
    imagefiles::Put("C:\\Notes\\printers.txt", users);
    const testsupport::ImageSnapshot before = testsupport::TakeSnapshot();
    ASSERT_EQ(uninstalltest::RunProcess(Quoted(kInstaller) + " /L:en"), 0) << testing::PrintToString(ProductLog());
    EXPECT_EQ(imagefiles::Get("C:\\Notes\\printers.txt"), users + "\r\nZeta PageJet 9");
    EXPECT_EQ(uninstalltest::RunProcess(Quoted(Uninstaller(kOwnFolder)) + " /S:"), 0)
        << testing::PrintToString(ProductLog());
    EXPECT_EQ(imagefiles::Get("C:\\Notes\\printers.txt"), users);
    EXPECT_EQ(ChangesSince(before), Lines{});
}

// A value of the user's (or of another program's) that the package's
// "RegistryEntry, ADD" writes over comes back with the removal; one that the
// user set after the install stays as the user left it. On 64-bit Vista the
// installer writes the 32-bit view, which the removal gives back, and the
// same value of the 64-bit view, another program's, is never touched.
TEST_P(PackageOnSystem, AValueTheInstallWroteOverComesBackAsTheUserLeftIt) {
    const char kKey[] = "SOFTWARE\\Shared\\PrintHost";
    ASSERT_TRUE(zeta::Replace(std::string(kMedia) + "\\install\\config\\driver.cif",
                              "\"Paper\", STR, \"$PAPER$\"",
                              "\"Paper\", STR, \"$PAPER$\"\r\n"
                              "RegistryEntry, ADD, HKLM, \"SOFTWARE\\Shared\\PrintHost\", \"Host\", STR, \"zeta9\""));
    const bool x64 = std::string(GetParam()) == "VISTA64";
    const auto set = [&](REGSAM view, const char* value) { zeta::SetViewText(view, kKey, "Host", value); };
    const auto get = [&](REGSAM view) { return zeta::ViewText(view, kKey, "Host"); };
    const struct {
        const char* name;
        const char* before;      // the user's value before the install, if any
        const char* afterwards;  // what the user sets after the install, if anything
        const char* left;        // the value after the removal
    } cases[] = {
        {"the user's value comes back", "office-laser", nullptr, "office-laser"},
        {"the user's later choice stays", "office-laser", "hall-copier", "hall-copier"},
        {"a value the user later set over none stays", nullptr, "hall-copier", "hall-copier"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.before) set(KEY_WOW64_32KEY, c.before);
        if (x64) set(KEY_WOW64_64KEY, "native");
        const testsupport::ImageSnapshot before = testsupport::TakeSnapshot();
        ASSERT_EQ(uninstalltest::RunProcess(Quoted(kInstaller) + " /L:en"), 0) << testing::PrintToString(ProductLog());
        EXPECT_EQ(get(KEY_WOW64_32KEY), "zeta9");
        if (x64) {
            EXPECT_EQ(get(KEY_WOW64_64KEY), "native");
        }
        if (c.afterwards) set(KEY_WOW64_32KEY, c.afterwards);
        EXPECT_EQ(uninstalltest::RunProcess(Quoted(Uninstaller(kOwnFolder)) + " /S:"), 0)
            << testing::PrintToString(ProductLog());
        EXPECT_EQ(get(KEY_WOW64_32KEY), c.left);
        if (x64) {
            EXPECT_EQ(get(KEY_WOW64_64KEY), "native");
        }
        if (!c.afterwards) {
            EXPECT_EQ(ChangesSince(before), Lines{});
        }
        for (REGSAM view : {REGSAM(KEY_WOW64_32KEY), REGSAM(KEY_WOW64_64KEY)}) {
            RegDeleteKeyExA(HKEY_LOCAL_MACHINE, kKey, view, 0);
            RegDeleteKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Shared", view, 0);
        }
    }
}

// With its help part copying a second file at the restart ("File,
// DELAYEDCOPY") into the system folder.
class RestartCopyPackage : public PackageOnSystem {
protected:
    void SetUp() override {
        PackageOnSystem::SetUp();
        ASSERT_TRUE(zeta::Replace(std::string(kMedia) + "\\install\\config\\help.cif",
                                  "$TOOLS_TARGET$\\ZETAPJ9.HLP\"",
                                  "$TOOLS_TARGET$\\ZETAPJ9.HLP\"\r\nFile, DELAYEDCOPY, "
                                  "\"$CD_ROOT_DIR$\\Tools\\ZETAPJ9.HLP\", \"$SYSTEM_DIR$\\ZETALATR.HLP\""));
    }
    // Outside the product's folders, whose removal takes whatever is in them.
    static std::string Later() { return SystemPath(SystemPathSystem, false).GetDir() + "\\ZETALATR.HLP"; }
};

// Removed before the restart that brings its file, the product's removal
// ends with 0 and the restart leaves the image as before the install: the
// file that the restart renames into place goes after it.
TEST_P(RestartCopyPackage, ARemovalBeforeTheRestartLeavesNothingOfTheCopyThatWaitsForIt) {
    const testsupport::ImageSnapshot before = testsupport::TakeSnapshot();
    ASSERT_EQ(uninstalltest::RunProcess(Quoted(kInstaller) + " /L:en"), 0) << testing::PrintToString(ProductLog());
    EXPECT_FALSE(imagefiles::Exists(Later()));
    EXPECT_TRUE(LogHas("to " + Later() + " on reboot.")) << testing::PrintToString(ProductLog());
    EXPECT_EQ(uninstalltest::RunProcess(Quoted(Uninstaller(kOwnFolder)) + " /S:"), 0)
        << testing::PrintToString(ProductLog());
    EXPECT_EQ(ChangesSince(before), Lines{});
}

// The rename at the restart not written (its one registry write failing):
// the install says so in its exit code, and nothing is parked for good; the
// removal leaves the image as before.
TEST_P(RestartCopyPackage, ACopyAtTheRestartThatCannotBeEnteredFailsTheInstall) {
    const testsupport::ImageSnapshot before = testsupport::TakeSnapshot();
    const unsigned long long point =
        zeta::CountedChange(Quoted(kInstaller) + " /L:en", [](const winshim::testing::ImageChange& change) {
            return change.kind == "registry" && change.what.find("PendingFileRenameOperations") != std::string::npos;
        });
    ASSERT_NE(point, 0u);
    ASSERT_TRUE(winshim::testing::ClearCountedChanges(system_->root()));
    {
        testsupport::ScopedEnvironmentVariable once("WINSHIM_FAULT", ("regfailonce:" + std::to_string(point)).c_str());
        EXPECT_EQ(uninstalltest::RunProcess(Quoted(kInstaller) + " /L:en"), 1) << testing::PrintToString(ProductLog());
    }
    EXPECT_TRUE(LogHas("FileOp::replaceOnReboot: the renames at restart could not be written"))
        << testing::PrintToString(ProductLog());
    std::string report;
    EXPECT_TRUE(uninstalltest::Restart(report)) << report;
    EXPECT_FALSE(imagefiles::Exists(Later()));
    EXPECT_EQ(uninstalltest::RunProcess(Quoted(Uninstaller(kOwnFolder)) + " /S:"), 0)
        << testing::PrintToString(ProductLog());
    EXPECT_EQ(ChangesSince(before), Lines{});
}

INSTANTIATE_TEST_SUITE_P(Systems, PackageOnSystem, ::testing::Values("XP", "VISTA64"));
INSTANTIATE_TEST_SUITE_P(Systems, RestartCopyPackage, ::testing::Values("XP", "VISTA64"));

}  // namespace

namespace {

// Inserts a line after the line of the medium's file that holds after.
void InsertAfter(const std::string& file, const std::string& after, const std::string& line) {
    const std::string path = std::string(kMedia) + "\\" + file;
    std::string text = imagefiles::Get(path);
    const size_t at = text.find(after);
    ASSERT_NE(at, std::string::npos) << file << ": " << after;
    text.insert(text.find('\n', at) + 1, line + "\r\n");
    imagefiles::Put(path, text);
}

// The driver with three dependent files more, and the status part
// associating its monitor with the product's drivers ("Monitor, Associate").
void PutAssociatingMedia() {
    for (const char* name : {"ZETAPJ9.INI", "ZETARES.DLL", "ZETACLR.ICM"}) {
        imagefiles::Put(std::string(kMedia) + "\\Drivers\\NT\\" + name, std::string(name) + " of the driver\r\n");
        InsertAfter("Drivers\\NT\\ZETAPJ9.INF", "[ZETA_FILES]", name);
        InsertAfter("install\\config\\driver.cif", "[PSDriver_Actions]",
                    std::string("File, COPY, \"$DRIVER_SOURCE$\\") + name + "\", \"$DRIVER_TARGET$\\" + name + "\"");
    }
    InsertAfter("install\\config\\netport.cif", "Monitor, Create, Zeta Status Monitor",
                "Monitor, Associate, Zeta Status Monitor, -1");
}

using ChangeTest = std::function<bool(const winshim::testing::ImageChange&)>;

bool IsStagedRename(const winshim::testing::ImageChange& change) {
    return change.kind == "rename" && change.what.find(".~new -> ") != std::string::npos;
}

// The package of PutAssociatingMedia, on the virtual clock, with the image
// as before its install, and a copy of it to stop runs on.
class AssociatingPackage : public AnyPackage {
protected:
    void SetUp() override {
        AnyPackage::SetUp();
        PutAssociatingMedia();
        before_ = testsupport::TakeSnapshot();
        ASSERT_TRUE(killpoint::CopyImage(image_.root(), prepared_));
    }

    // The numbers of the changes that match, of an install on a copy of
    // the image at from.
    std::vector<unsigned long long> MatchingChanges(const std::string& from, const ChangeTest& matches) const {
        std::vector<unsigned long long> numbers;
        const std::string counted = work_.path() + "/counted";
        if (!killpoint::CopyImage(from, counted)) {
            ADD_FAILURE() << "the image could not be copied";
            return numbers;
        }
        {
            killpoint::ImageInUse use(counted);
            EXPECT_TRUE(winshim::testing::ClearCountedChanges(counted));
            testsupport::ScopedEnvironmentVariable count("WINSHIM_FAULT", "count");
            uninstalltest::RunProcess(install_);
            for (const winshim::testing::ImageChange& change : winshim::testing::CountedChanges(counted))
                if (matches(change)) numbers.push_back(change.number);
        }
        fs::remove_all(counted);
        return numbers;
    }

    // On the image in use at root: the install stopped at fault ("kill:K"
    // or "powercut:K"), and the restart after it. What went wrong.
    Lines Stop(const std::string& root, const std::string& fault) const {
        Lines wrong;
        EXPECT_TRUE(winshim::testing::ClearCountedChanges(root));
        {
            testsupport::ScopedEnvironmentVariable stop("WINSHIM_FAULT", fault.c_str());
            uninstalltest::RunProcess(install_);
        }
        const std::string running = testsupport::WaitForProgramsOfImage(root, std::chrono::seconds(30));
        if (!running.empty()) wrong.push_back("still running: " + running);
        if (fault.rfind("powercut:", 0) == 0 && winshim::testing::CutPower(root) < 0)
            wrong.push_back("the power cut could not be made");
        std::string report;
        if (!uninstalltest::Restart(report)) wrong.push_back("the restart after the stop failed");
        return wrong;
    }

    // On a copy of the image at from: the install stopped at fault, then
    // what finish does (adding what went wrong), then the removal, which
    // with the restarts must leave the image as before. What went wrong,
    // each line beginning with the fault.
    Lines StopThenRemove(const std::string& from, const std::string& fault,
                         const std::function<void(Lines&)>& finish) const {
        const std::string root = work_.path() + "/run";
        if (!killpoint::CopyImage(from, root)) return {fault + ": the image could not be copied"};
        Lines wrong;
        {
            killpoint::ImageInUse use(root);
            wrong = Stop(root, fault);
            finish(wrong);
            const int removed = uninstalltest::RunProcess(Quoted(Uninstaller(kOwnFolder)) + " /S:");
            if (removed != 0) wrong.push_back("the removal ended with " + std::to_string(removed));
            const Lines left = ChangesSince(before_);
            if (!left.empty())
                wrong.push_back(std::to_string(left.size()) + " differences: " + killpoint::Briefly(left));
        }
        fs::remove_all(root);
        return wrong.empty() ? Lines{} : Lines{fault + ": " + killpoint::Briefly(wrong)};
    }

    testsupport::ScopedEnvironmentVariable virtualClock_{"WINSHIM_CLOCK", "virtual"};
    const std::string install_ = Quoted(kInstaller) + " /L:en";
    testsupport::ImageSnapshot before_;
    testsupport::TempDir work_;
    const std::string prepared_ = work_.path() + "/prepared";
};

// An install stopped (killed, or cut by a power loss) inside the spooler's
// add of the driver, once the driver's key holds its values and before its
// staged files all have their names, leaves a listed driver whose missing
// files the spooler drops when it starts. The install again re-adds that
// driver for the status monitor: its walk copies the files it finds into
// the printer-driver folder and stops at the first that is missing. That
// install must not say done (the printers' step then adds the driver whole,
// and one more install finishes it), and the removal and a restart must
// leave the image as before: no copy of the walk stays.
TEST_F(AssociatingPackage, AnInstallStoppedInsideTheDriverAddIsNotDoneByAReAddThatStopsAndLeavesNoCopy) {
    // The points: each change after the last value of the driver's key up
    // to the last rename of a staged file (its renames).
    const std::vector<unsigned long long> values =
        MatchingChanges(prepared_, [](const winshim::testing::ImageChange& change) {
            const bool driverKey = change.what.find("Version-3\\Zeta PageJet 9 PS : ") != std::string::npos;
            return change.kind == "registry" && driverKey;
        });
    const std::vector<unsigned long long> renames = MatchingChanges(prepared_, IsStagedRename);
    ASSERT_FALSE(values.empty());
    ASSERT_FALSE(renames.empty());

    const char stopLine[] = "DriverComponent::UpdatePrinterDriver: dependent file not found";
    Lines failures;
    size_t stoppedWalks = 0, points = 0;
    for (const char* fault : {"kill:", "powercut:"})
        for (unsigned long long point = values.back() + 1; point <= renames.back(); ++point, ++points) {
            const Lines wrong =
                StopThenRemove(prepared_, fault + std::to_string(point), [&](Lines& wrong) {
                    const size_t stops = LogCount(stopLine);
                    const int again = uninstalltest::RunProcess(install_);
                    const bool stopped = LogCount(stopLine) > stops;
                    stoppedWalks += stopped ? 1 : 0;
                    if (stopped && again == 0)
                        wrong.push_back("the install again said done, though its re-add stopped");
                    std::string report;
                    if (!uninstalltest::Restart(report)) wrong.push_back("the restart after the install again failed");
                    // The driver whole again, one more install finishes it.
                    const int third = stopped ? uninstalltest::RunProcess(install_) : 0;
                    if (third != 0) wrong.push_back("the third install ended with " + std::to_string(third));
                });
            failures.insert(failures.end(), wrong.begin(), wrong.end());
        }
    // The walk stops at least where a dependent file is missing.
    EXPECT_GT(stoppedWalks, 0u);
    EXPECT_EQ(failures, Lines{}) << failures.size() << " of " << points << " stops";
}

// The driver left without its last file by an install stopped before the
// last rename of the spooler's add, the install again is stopped (killed)
// at each change of its re-add's copies into the printer-driver folder (and
// of their taking back): each copy was listed in the record before it was
// made, so that once installed again and removed, with the restarts, the
// image is as before.
TEST_F(AssociatingPackage, AReAddStoppedAmongItsCopiesLeavesThemListedForTheRemoval) {
    const std::vector<unsigned long long> renames = MatchingChanges(prepared_, IsStagedRename);
    ASSERT_FALSE(renames.empty());
    {
        killpoint::ImageInUse use(prepared_);
        ASSERT_EQ(Stop(prepared_, "kill:" + std::to_string(renames.back())), Lines{});
    }
    // The copies: a file's name right in the printer-driver folder.
    const std::string folder = "C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\";
    const std::vector<unsigned long long> points =
        MatchingChanges(prepared_, [&folder](const winshim::testing::ImageChange& change) {
            return change.what.compare(0, folder.size(), folder) == 0 &&
                   change.what.find('\\', folder.size()) == std::string::npos;
        });
    ASSERT_FALSE(points.empty());

    Lines failures;
    for (const unsigned long long point : points) {
        const Lines wrong = StopThenRemove(prepared_, "kill:" + std::to_string(point), [this](Lines& wrong) {
            uninstalltest::RunProcess(install_);
            std::string report;
            if (!uninstalltest::Restart(report)) wrong.push_back("the restart after the install again failed");
        });
        failures.insert(failures.end(), wrong.begin(), wrong.end());
    }
    EXPECT_EQ(failures, Lines{}) << failures.size() << " of " << points.size() << " stops";
}

}  // namespace
