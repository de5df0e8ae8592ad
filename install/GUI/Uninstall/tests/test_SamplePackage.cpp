// The sample package installed into a fresh image by the installer
// stand-in (through the engine model), then removed by the installed
// Uninstall with the engine stand-in: silently as a whole, or one component
// by a script; and installed again before the restart that a removal left
// its own running files to.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "Environment.h"
#include "FolderGuard.h"
#include "ImageFiles.h"
#include "ImageSnapshot.h"
#include "MachineImage.h"
#include "RegistryTestUtil.h"
#include "RestartList.h"
#include "SystemPath.h"
#include "SampleMedia.h"
#include "UninstallApp.h"
#include "UninstallLog.h"
#include "UninstallPackage.h"
#include "win32.h"
#include "winshim/testing.h"
#include "winshim/winspool/printimage.h"

namespace fs = std::filesystem;

namespace {

using Lines = std::vector<std::string>;

const char kTarget[] = "C:\\Program Files\\ACME_LP5000";
const char* const kUninstall = uninstalltest::kSampleUninstall;

class SamplePackage : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(uninstalltest::PutSampleMedia(), "");
        // Another program's entry, as every Windows has some.
        ASSERT_TRUE(testutil::SetTextValue(HKEY_LOCAL_MACHINE,
                                           "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\OtherViewer",
                                           "DisplayName", "Other Viewer"));
    }
    void Install() {
        ASSERT_EQ(uninstalltest::InstallSamplePackage(), "");
        // The module of its windows travels with it, as a library beside a program.
        const std::string module = imagefiles::HostPath(std::string(kTarget) + "\\Uninstall\\GUI\\UninstallGui.dll");
        ASSERT_TRUE(fs::exists(module));
        EXPECT_EQ(fs::file_size(module), fs::file_size(UNINSTALL_GUI_MODULE));
        ASSERT_TRUE(imagefiles::Exists(std::string(kTarget) + "\\Tools\\TONERMON.EXE"));
        // The package's own input script asks for two printers on one driver.
        ASSERT_EQ(winshim::ListPrinters().size(), 2u);
    }
    testsupport::MachineImage image_;
};

TEST_F(SamplePackage, InstalledThenRemovedSilentlyLeavesTheImageAsItWas) {
    const testsupport::ImageSnapshot before = testsupport::TakeSnapshot();
    Install();
    EXPECT_EQ(uninstalltest::RunProcess(std::string("\"") + kUninstall + "\" /S:"), UninstallExitDone);
    // The running uninstaller and its loaded engine wait for the next start
    // of Windows, as they would there.
    EXPECT_TRUE(imagefiles::Exists(kUninstall));
    std::string report;
    EXPECT_TRUE(uninstalltest::Restart(report)) << report;
    const Lines changes = testsupport::DiffSnapshots(before, testsupport::TakeSnapshot());
    EXPECT_EQ(uninstalltest::WithoutInstallTraces(changes), Lines{});
}

// Values that the package's RegistryEntry ADDs write over, there before the
// install (another vendor's, of other types), are there again as they were
// after the silent removal. (The sample package has drivers for 32-bit
// Windows only.)
TEST_F(SamplePackage, RemovedSilentlyGivesBackTheValuesItWroteOver) {
    const char kDriverKey[] = "SOFTWARE\\Acme\\LP5000\\Driver";
    ASSERT_TRUE(testutil::SetDwordValue(HKEY_LOCAL_MACHINE, kDriverKey, "Version", 7));
    const std::string expanded = std::string("%ProgramFiles%\\Other") + std::string(1, '\0');
    ASSERT_TRUE(testutil::SetRawValue(HKEY_LOCAL_MACHINE, kDriverKey, "InstallDir", REG_EXPAND_SZ, expanded));
    const testsupport::ImageSnapshot before = testsupport::TakeSnapshot();
    Install();
    const testutil::RawValue written = testutil::GetRawValue(HKEY_LOCAL_MACHINE, kDriverKey, "Version");
    EXPECT_EQ(written.type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(written.bytes, std::string("2.1.0", 6));
    EXPECT_EQ(uninstalltest::RunProcess(std::string("\"") + kUninstall + "\" /S:"), UninstallExitDone);
    std::string report;
    EXPECT_TRUE(uninstalltest::Restart(report)) << report;
    const Lines changes = testsupport::DiffSnapshots(before, testsupport::TakeSnapshot());
    EXPECT_EQ(uninstalltest::WithoutInstallTraces(changes), Lines{});
    EXPECT_EQ(testutil::GetRawValue(HKEY_LOCAL_MACHINE, kDriverKey, "InstallDir").bytes, expanded);
}

// The product's log, which installs and removals write in the temporary
// folder under product.ini's "LogName".
std::string ProductLog() { return imagefiles::Get(SystemPath(SystemPathTemp, false).GetDir() + "\\AcmeLP5000.log"); }

// A printer of the product that cannot go now (paused with a job queued)
// keeps the uninstaller and its entry: the removal fails and says what to do,
// in the log and in its error box, and run again once the printer is free it
// takes everything.
TEST_F(SamplePackage, APrinterThatStaysKeepsTheUninstallerForARunAgain) {
    const testsupport::ImageSnapshot before = testsupport::TakeSnapshot();
    Install();
    char name[] = "Acme LaserPrint 5000";
    const unsigned long job = winshim::testing::AddPrintJob(name, "a.doc", 0, 0);
    ASSERT_NE(job, 0u);
    HANDLE printer = nullptr;
    PRINTER_DEFAULTSA all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterA(name, &printer, &all));
    ASSERT_TRUE(SetPrinterA(printer, 0, nullptr, PRINTER_CONTROL_PAUSE));
    ClosePrinter(printer);

    uninstalltest::ProgressOwner owner;
    ASSERT_TRUE(owner.Init(0));
    EXPECT_EQ(uninstalltest::RunProcess(std::string("\"") + kUninstall + "\" /S:"), UninstallExitRemovalFailed);
    const std::string paused = std::string("the printer ") + name +
                               " is paused with 1 document(s) in the queue and cannot be deleted: resume it or cancel "
                               "its documents, then run the removal again";
    EXPECT_NE(ProductLog().find("Engine::Remove: " + paused), std::string::npos) << ProductLog();
    std::vector<std::string> boxes;
    for (const uninstalltest::ProgressOwner::Message& m : owner.Received())
        if (m.type == 4) boxes.push_back(m.text.substr(m.text.find('\n') + 1));
    EXPECT_EQ(boxes, std::vector<std::string>{paused});
    std::string report;
    EXPECT_TRUE(uninstalltest::Restart(report)) << report;
    EXPECT_TRUE(imagefiles::Exists(kUninstall));
    HKEY entry = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\ACME_LP5000", 0,
                            KEY_READ, &entry),
              ERROR_SUCCESS);
    if (entry) RegCloseKey(entry);

    ASSERT_TRUE(winshim::testing::CompletePrintJob(name, job));
    EXPECT_EQ(uninstalltest::RunProcess(std::string("\"") + kUninstall + "\" /S:"), UninstallExitDone);
    EXPECT_TRUE(uninstalltest::Restart(report)) << report;
    EXPECT_EQ(uninstalltest::WithoutInstallTraces(testsupport::DiffSnapshots(before, testsupport::TakeSnapshot())),
              Lines{});
}


// A printer with a document queued is only marked to go with the last of
// them: until then it and its driver stay, and so do the uninstaller and its
// entry, which alone can take the driver afterwards; the removal fails and
// says why. Once the queue is empty, the printer gone with it, a run again
// takes the rest.
TEST_F(SamplePackage, APrinterWaitingForItsDocumentsFailsTheRemovalUntilItsQueueIsEmpty) {
    const testsupport::ImageSnapshot before = testsupport::TakeSnapshot();
    Install();
    const char name[] = "Acme LaserPrint 5000";
    const unsigned long job = winshim::testing::AddPrintJob(name, "a.doc", 0, 0);
    ASSERT_NE(job, 0u);
    std::string driver;
    for (const winshim::PrinterDescription& p : winshim::ListPrinters())
        if (p.name == name) driver = p.driver;
    ASSERT_FALSE(driver.empty());

    EXPECT_EQ(uninstalltest::RunProcess(std::string("\"") + kUninstall + "\" /S:"), UninstallExitRemovalFailed);
    EXPECT_NE(ProductLog().find("Engine::Remove: the printer " + std::string(name) +
                                " waits for its 1 document(s) in the queue: it is marked to go with the last of them, "
                                "and it and its driver " +
                                driver + " stay until then; run the removal again once its queue is empty"),
              std::string::npos)
        << ProductLog();
    std::string report;
    EXPECT_TRUE(uninstalltest::Restart(report)) << report;
    EXPECT_TRUE(imagefiles::Exists(kUninstall));
    EXPECT_TRUE(testutil::KeyPresent(HKEY_LOCAL_MACHINE,
                                     "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\ACME_LP5000"));
    const std::vector<winshim::PrinterDescription> waiting = winshim::ListPrinters();
    ASSERT_EQ(waiting.size(), 1u);
    EXPECT_EQ(waiting[0].name, name);
    EXPECT_TRUE(waiting[0].status & PRINTER_STATUS_PENDING_DELETION);
    const std::vector<winshim::DriverDescription> drivers = winshim::ListPrinterDrivers();
    EXPECT_TRUE(std::any_of(drivers.begin(), drivers.end(),
                            [&](const winshim::DriverDescription& d) { return d.name == driver; }));

    // A run while the document still waits fails the same way.
    EXPECT_EQ(uninstalltest::RunProcess(std::string("\"") + kUninstall + "\" /S:"), UninstallExitRemovalFailed);
    EXPECT_TRUE(imagefiles::Exists(kUninstall));

    ASSERT_TRUE(winshim::testing::CompletePrintJob(name, job));
    EXPECT_TRUE(winshim::ListPrinters().empty()) << "the printer goes with its last document";
    EXPECT_EQ(uninstalltest::RunProcess(std::string("\"") + kUninstall + "\" /S:"), UninstallExitDone)
        << ProductLog();
    EXPECT_TRUE(uninstalltest::Restart(report)) << report;
    EXPECT_EQ(uninstalltest::WithoutInstallTraces(testsupport::DiffSnapshots(before, testsupport::TakeSnapshot())),
              Lines{});
}

// Installed again over itself (a repair): the install ends with 0 and
// leaves the image as after one install, with nothing of its driver staged
// beside the driver's folders; the removal and the restart leave the image
// as it was.
TEST_F(SamplePackage, InstalledOverItselfIsAsAfterOneInstallAndIsRemovedWhole) {
    const testsupport::ImageSnapshot before = testsupport::TakeSnapshot();
    Install();
    const testsupport::ImageSnapshot once = testsupport::TakeSnapshot();
    const std::string driverFolder = "C:\\WINDOWS\\system32\\spool\\drivers\\w32x86";
    for (const std::string& name : imagefiles::FolderNames(driverFolder))
        EXPECT_TRUE(name == "2" || name == "3" || name == "color") << name << " stays staged";

    ASSERT_EQ(uninstalltest::InstallSamplePackage(), "");
    // A shortcut keeps its target's times, which the copy of the second
    // install renews, as on Windows: its content changes, nothing else.
    Lines changes = uninstalltest::WithoutInstallTraces(testsupport::DiffSnapshots(once, testsupport::TakeSnapshot()));
    changes.erase(std::remove_if(changes.begin(), changes.end(),
                                 [](const std::string& line) {
                                     return line.rfind("~ file ", 0) == 0 &&
                                            line.find(".LNK (content)") == line.size() - 14;
                                 }),
                  changes.end());
    EXPECT_EQ(changes, Lines{});

    EXPECT_EQ(uninstalltest::RunProcess(std::string("\"") + kUninstall + "\" /S:"), UninstallExitDone);
    std::string report;
    EXPECT_TRUE(uninstalltest::Restart(report)) << report;
    EXPECT_EQ(uninstalltest::WithoutInstallTraces(testsupport::DiffSnapshots(before, testsupport::TakeSnapshot())),
              Lines{});
}

// Runs that find nothing of the product to remove: on a machine where it was
// never installed, again after a removal before the restart (as users do
// after any failure), and the medium's uninstaller after the removal and
// the restart. Each is done and leaves the image as it found it: no empty
// install record either.
TEST_F(SamplePackage, RunsThatFindNothingLeaveTheImageAsTheyFoundIt) {
    const std::string medium = std::string("\"") + uninstalltest::kSampleMedia + "\\install\\GUI\\Uninstall.exe\" /S:";
    const std::string installed = std::string("\"") + kUninstall + "\" /S:";
    const std::string record = UninstallLog::GetRecordPath().GetFullPath();
    const auto unchangedBy = [&](const std::string& command, const char* what) {
        SCOPED_TRACE(what);
        const testsupport::ImageSnapshot before = testsupport::TakeSnapshot();
        EXPECT_EQ(uninstalltest::RunProcess(command), UninstallExitDone);
        const Lines changes = testsupport::DiffSnapshots(before, testsupport::TakeSnapshot());
        EXPECT_EQ(uninstalltest::WithoutInstallTraces(changes), Lines{});
        // After a removal the record, listing nothing of the product but
        // the uninstaller's own last items, waits for the restart with them.
        EXPECT_TRUE(!imagefiles::Exists(record) ||
                    RestartList::Deletions().count(FolderGuard::ComparableForm(record.c_str())));
    };
    unchangedBy(medium, "never installed");
    Install();
    EXPECT_EQ(uninstalltest::RunProcess(installed), UninstallExitDone);
    unchangedBy(installed, "again before the restart");
    std::string report;
    ASSERT_TRUE(uninstalltest::Restart(report)) << report;
    unchangedBy(medium, "the medium's after the restart");
}

// The driver disk's resource library comes compressed (ACMERES.DL_ beside
// the INF): the printers' driver is added with it expanded under its plain
// name; the compressed form stays where the package put it.
TEST_F(SamplePackage, TheDriverIsAddedWithItsCompressedFileExpanded) {
    Install();
    const std::vector<winshim::DriverDescription> drivers = winshim::ListPrinterDrivers();
    ASSERT_EQ(drivers.size(), 1u);
    EXPECT_EQ(drivers[0].dependentFiles, (Lines{"ACMERES.DLL"}));
    const std::string version = SystemPath(SystemPathPrinterDriverVersionDir, false).GetDir();
    const std::string expanded = imagefiles::Get(version + "\\ACMERES.DLL");
    EXPECT_EQ(expanded.rfind("stand-in of Drivers/Win2K_XP/ACMERES.DLL: resource 0 of the LaserPrint 5000", 0), 0u)
        << expanded.substr(0, 80);
    EXPECT_EQ(expanded.size(), 2164u);
    EXPECT_FALSE(imagefiles::Exists(version + "\\ACMERES.DL_"));
    EXPECT_EQ(imagefiles::Get(std::string(kTarget) + "\\Driver\\ACMERES.DL_").substr(0, 4), "SZDD");
}

TEST_F(SamplePackage, AScriptRemovesOneComponent) {
    Install();
    imagefiles::Put("C:\\Program Files\\ACME_LP5000\\Uninstall\\GUI\\monitor.isf",
                    "[Uninstall]\r\nStatusMonitor=2\r\n");
    EXPECT_EQ(uninstalltest::RunProcess(std::string("\"") + kUninstall + "\" /I:monitor.isf"), UninstallExitDone);
    EXPECT_FALSE(imagefiles::Exists(std::string(kTarget) + "\\Tools\\TONERMON.EXE"));
    EXPECT_TRUE(imagefiles::Exists(std::string(kTarget) + "\\Driver\\ACMEPCL.DLL"));
    EXPECT_TRUE(imagefiles::Exists(kUninstall));
    EXPECT_EQ(winshim::ListPrinters().size(), 2u);
}

bool Installed(const char* component) {
    UninstallLog record(2);
    record.SetProductKey("ACME_LP5000");
    record.Open(false, false);
    return record.IsComponentInstalled(component, true);
}

std::vector<std::string> PrinterNames() {
    std::vector<std::string> names;
    for (const winshim::PrinterDescription& printer : winshim::ListPrinters()) names.push_back(printer.name);
    std::sort(names.begin(), names.end());
    return names;
}

// A user's own script in the form the tree save writes: a part of a part
// (whose name holds a dot) and one printer of two. Exactly those go; the
// parts beside and above them keep their files and record entries, and the
// driver stays for the printer that uses it.
TEST_F(SamplePackage, AScriptRemovesExactlyThePartsItChooses) {
    Install();
    ASSERT_TRUE(Installed("OCR 1.1"));
    ASSERT_TRUE(imagefiles::Exists(std::string(kTarget) + "\\Utilities\\Fonts\\OCR.FNT"));
    imagefiles::Put("C:\\Program Files\\ACME_LP5000\\Uninstall\\GUI\\parts.isf",
                    "[Uninstall]\r\nPrinters=1\r\nPCLDriver=0\r\nStatusMonitor=0\r\nUtilities=1\r\n"
                    "[Printers]\r\nAcme LaserPrint 5000=0\r\nAcme LaserPrint 5000 Duplex=2\r\n"
                    "[Utilities]\r\nFonts=1\r\nSamples=0\r\n[Fonts]\r\nBarcode=0\r\nOCR 1.1=2\r\n");
    EXPECT_EQ(uninstalltest::RunProcess(std::string("\"") + kUninstall + "\" /I:parts.isf"), UninstallExitDone);

    const std::string utilities = std::string(kTarget) + "\\Utilities";
    EXPECT_FALSE(imagefiles::Exists(utilities + "\\Fonts\\OCR.FNT"));
    EXPECT_FALSE(Installed("OCR 1.1"));
    for (const char* file : {"\\README.TXT", "\\Fonts\\FONTS.TXT", "\\Fonts\\BARCODE.FNT", "\\Samples\\SAMPLE.PRN"})
        EXPECT_TRUE(imagefiles::Exists(utilities + file)) << file;
    for (const char* component : {"Utilities", "Fonts", "Barcode", "Samples", "PCLDriver", "StatusMonitor"})
        EXPECT_TRUE(Installed(component)) << component;
    EXPECT_EQ(PrinterNames(), std::vector<std::string>{"Acme LaserPrint 5000"});
    EXPECT_TRUE(imagefiles::Exists(std::string(kTarget) + "\\Tools\\TONERMON.EXE"));
}

// What the restart would carry out, one line per pair.
Lines RestartPairs() {
    Lines lines;
    for (const auto& pair : testutil::RestartPairs()) lines.push_back(pair.first + " -> " + pair.second);
    return lines;
}

// The changes since a snapshot, without the logs and input scripts of the
// runs, and without what an install at another time writes otherwise: the
// record's text (the same entries in another order) and a link's content
// (it keeps its program's times).
Lines ChangesSince(const testsupport::ImageSnapshot& before, bool besideTimes) {
    Lines kept;
    for (const std::string& line :
         uninstalltest::WithoutInstallTraces(testsupport::DiffSnapshots(before, testsupport::TakeSnapshot()))) {
        std::string upper = line;
        std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
        const bool link = upper.size() > 14 && upper.compare(upper.size() - 14, 14, ".LNK (CONTENT)") == 0;
        if (besideTimes && (upper.find("TAVFILES.ULF") != std::string::npos || link)) continue;
        kept.push_back(line);
    }
    return kept;
}

int RemoveSilently() { return uninstalltest::RunProcess(std::string("\"") + kUninstall + "\" /S:"); }

// Removed, installed again before the restart that the removal left its
// running uninstaller, engine and their folders to, then restarted: the
// install stays whole, and its own removal with the restart that follows
// leaves the image as before the first install.
TEST_F(SamplePackage, InstalledAgainBeforeTheRestartStaysWhole) {
    const testsupport::ImageSnapshot before = testsupport::TakeSnapshot();
    ASSERT_EQ(uninstalltest::InstallSamplePackage(), "");
    const testsupport::ImageSnapshot installed = testsupport::TakeSnapshot();

    ASSERT_EQ(RemoveSilently(), UninstallExitDone);
    ASSERT_TRUE(imagefiles::Exists(kUninstall));
    ASSERT_FALSE(RestartPairs().empty()) << "the running uninstaller waits for the restart";
    ASSERT_EQ(uninstalltest::InstallSamplePackage(), "");
    EXPECT_EQ(RestartPairs(), Lines{});

    std::string report;
    EXPECT_TRUE(uninstalltest::Restart(report)) << report;
    EXPECT_EQ(ChangesSince(installed, true), Lines{}) << report;

    // Its own removal then takes all of it.
    EXPECT_EQ(RemoveSilently(), UninstallExitDone);
    EXPECT_TRUE(uninstalltest::Restart(report)) << report;
    EXPECT_EQ(ChangesSince(before, false), Lines{}) << report;
}

// The status monitor runs while a script removes its component: its
// program and folder wait for the restart. Installed again before it, the
// component stays whole.
TEST_F(SamplePackage, APartRemovedWhileInUseAndInstalledAgainBeforeTheRestartStays) {
    const testsupport::ImageSnapshot before = testsupport::TakeSnapshot();
    ASSERT_EQ(uninstalltest::InstallSamplePackage(), "");
    const testsupport::ImageSnapshot installed = testsupport::TakeSnapshot();

    const std::string monitor = std::string(kTarget) + "\\Tools\\TONERMON.EXE";
    // The printers go with it: the installer adds them anew.
    imagefiles::Put(std::string(kTarget) + "\\Uninstall\\GUI\\monitor.isf",
                    "[Uninstall]\r\nStatusMonitor=2\r\nPrinters=1\r\n"
                    "[Printers]\r\nAcme LaserPrint 5000=2\r\nAcme LaserPrint 5000 Duplex=2\r\n");
    HANDLE running = CreateFileA(monitor.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                 nullptr);
    ASSERT_NE(running, INVALID_HANDLE_VALUE);
    EXPECT_EQ(uninstalltest::RunProcess(std::string("\"") + kUninstall + "\" /I:monitor.isf"), UninstallExitDone);
    CloseHandle(running);
    ASSERT_TRUE(imagefiles::Exists(monitor));
    ASSERT_FALSE(RestartPairs().empty()) << "the program in use waits for the restart";
    DeleteFileA((std::string(kTarget) + "\\Uninstall\\GUI\\monitor.isf").c_str());

    ASSERT_EQ(uninstalltest::InstallSamplePackage(), "");
    EXPECT_EQ(RestartPairs(), Lines{});
    std::string report;
    EXPECT_TRUE(uninstalltest::Restart(report)) << report;
    EXPECT_TRUE(imagefiles::Exists(monitor)) << report;
    EXPECT_EQ(ChangesSince(installed, true), Lines{}) << report;

    EXPECT_EQ(RemoveSilently(), UninstallExitDone);
    EXPECT_TRUE(uninstalltest::Restart(report)) << report;
    EXPECT_EQ(ChangesSince(before, false), Lines{}) << report;
}

// The files in a folder of the image whose names begin with the prefix
// (any case), with their folder.
Lines FilesStartingWith(const std::string& folder, const std::string& prefix) {
    Lines files;
    for (const std::string& name : imagefiles::FolderNames(folder)) {
        std::string lower = name;
        std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
        if (lower.rfind(prefix, 0) == 0) files.push_back(folder + "\\" + name);
    }
    return files;
}

// Another program (a file viewer, a search index) holds the product's
// Start-menu links and its INF copies open while /S: runs: their deletions
// wait for the restart. An install before it makes them again, and the
// restart leaves them whole; the next removal and restart leave the image as
// before the first install.
TEST_F(SamplePackage, LinksAndInfCopiesHeldOpenDuringARemovalStayForAnInstallBeforeTheRestart) {
    // The driver's INF goes into Windows' INF folder as well, as a package
    // that has Windows install its printers does it.
    const std::string cif = std::string(uninstalltest::kSampleMedia) + "\\install\\config\\driver.cif";
    std::string text = imagefiles::Get(cif);
    const std::string actions = "[PCLDriver_Actions]";
    const size_t at = text.find(actions);
    ASSERT_NE(at, std::string::npos);
    text.insert(text.find('\n', at) + 1, "CopyInf, \"$DRIVER_SOURCE$\\ACMEPCL.INF\"\r\n");
    imagefiles::Put(cif, text);

    const testsupport::ImageSnapshot before = testsupport::TakeSnapshot();
    ASSERT_EQ(uninstalltest::InstallSamplePackage(), "");
    const testsupport::ImageSnapshot installed = testsupport::TakeSnapshot();
    Lines held = FilesStartingWith(SystemPath(SystemPathProgramsMenu, true).GetDir() + "\\Acme LaserPrint 5000", "");
    ASSERT_EQ(held.size(), 3u) << testing::PrintToString(held);
    const Lines copies = FilesStartingWith("C:\\WINDOWS\\inf", "oem");
    ASSERT_EQ(copies.size(), 2u) << "the INF copy and its companion: " << testing::PrintToString(copies);
    held.insert(held.end(), copies.begin(), copies.end());

    std::vector<HANDLE> handles;
    for (const std::string& file : held) {
        handles.push_back(CreateFileA(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_NE(handles.back(), INVALID_HANDLE_VALUE) << file;
    }
    EXPECT_EQ(RemoveSilently(), UninstallExitDone);
    for (HANDLE handle : handles) CloseHandle(handle);
    const Lines waiting = RestartPairs();
    for (const std::string& file : held) {
        EXPECT_TRUE(imagefiles::Exists(file)) << file;
        EXPECT_TRUE(std::any_of(waiting.begin(), waiting.end(),
                                [&](const std::string& pair) { return pair.find(file) != std::string::npos; }))
            << file << " waits for the restart";
    }

    ASSERT_EQ(uninstalltest::InstallSamplePackage(), "");
    EXPECT_EQ(RestartPairs(), Lines{});
    std::string report;
    EXPECT_TRUE(uninstalltest::Restart(report)) << report;
    for (const std::string& file : held) EXPECT_TRUE(imagefiles::Exists(file)) << file << "\n" << report;
    for (const std::string& copy : copies) {
        if (copy.size() > 4 && copy.compare(copy.size() - 4, 4, ".inf") == 0) {
            EXPECT_EQ(imagefiles::Get(copy), imagefiles::Get(std::string(uninstalltest::kSampleMedia) +
                                                             "\\Drivers\\Win2K_XP\\ACMEPCL.INF"));
        }
    }
    EXPECT_EQ(ChangesSince(installed, true), Lines{}) << report;

    EXPECT_EQ(RemoveSilently(), UninstallExitDone);
    EXPECT_TRUE(uninstalltest::Restart(report)) << report;
    EXPECT_EQ(ChangesSince(before, false), Lines{}) << report;
}

// The sample installed, then removed: the removal's own files wait for the
// restart. Empty when it went well, else what failed.
std::string InstalledThenRemoved() {
    std::string error = uninstalltest::PutSampleMedia();
    if (error.empty()) error = uninstalltest::InstallSamplePackage();
    if (error.empty() && RemoveSilently() != UninstallExitDone) error = "the removal failed";
    if (error.empty() && RestartPairs().empty()) error = "the removal left nothing to the restart";
    return error;
}

// An install before the restart stopped, or meeting a failing registry, at
// each of its writes of the restart list: the failure is its exit code, and
// its rerun finishes it, so that the restart then takes nothing of it.
TEST_F(SamplePackage, AnInstallStoppedAtAWriteOfTheRestartListIsFinishedByItsRerun) {
    std::vector<unsigned long long> writes;
    {
        testsupport::MachineImage image;
        ASSERT_EQ(InstalledThenRemoved(), "");
        ASSERT_TRUE(winshim::testing::ClearCountedChanges(image.root()));
        {
            testsupport::ScopedEnvironmentVariable count("WINSHIM_FAULT", "count");
            ASSERT_EQ(uninstalltest::InstallSamplePackage(), "");
        }
        for (const winshim::testing::ImageChange& change : winshim::testing::CountedChanges(image.root())) {
            std::string what = change.what;
            std::transform(what.begin(), what.end(), what.begin(), ::toupper);
            if (change.kind == "registry" && what.find("PENDINGFILERENAMEOPERATIONS") != std::string::npos)
                writes.push_back(change.number);
        }
    }
    ASSERT_FALSE(writes.empty());
    // Stopped at each write; failing from the first on, every later write
    // fails as well.
    std::vector<std::string> points;
    for (const unsigned long long number : writes) points.push_back("kill:" + std::to_string(number));
    points.push_back("full:" + std::to_string(writes.front()));
    for (const std::string& point : points) {
        const unsigned long long number = std::stoull(point.substr(5));
        SCOPED_TRACE(point);
        testsupport::MachineImage image;
        ASSERT_EQ(uninstalltest::PutSampleMedia(), "");
        ASSERT_EQ(uninstalltest::InstallSamplePackage(), "");
        const testsupport::ImageSnapshot installed = testsupport::TakeSnapshot();
        ASSERT_EQ(RemoveSilently(), UninstallExitDone);
        ASSERT_TRUE(winshim::testing::ClearCountedChanges(image.root()));
        {
            testsupport::ScopedEnvironmentVariable stop("WINSHIM_FAULT", point.c_str());
            EXPECT_NE(uninstalltest::InstallSamplePackage(), "");
        }
        bool hit = false;
        for (const winshim::testing::ImageChange& change : winshim::testing::CountedChanges(image.root()))
            if (change.number == number && change.kind == "registry" && change.outcome != "made") hit = true;
        EXPECT_TRUE(hit) << "the fault met another change";

        ASSERT_EQ(uninstalltest::InstallSamplePackage(), "");
        EXPECT_EQ(RestartPairs(), Lines{});
        std::string report;
        EXPECT_TRUE(uninstalltest::Restart(report)) << report;
        EXPECT_EQ(ChangesSince(installed, true), Lines{}) << report;
    }
}

}  // namespace
