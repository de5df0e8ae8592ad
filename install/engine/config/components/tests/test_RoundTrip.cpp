// The sample package installed into a fresh machine image the way the
// package's installer does it, then removed the way the uninstaller's engine
// does it: the image must be as it was, apart from what a run leaves on
// purpose.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "ComponentInfo.h"
#include "ConfigFixture.h"
#include "DebugLog.h"
#include "FileOp.h"
#include "GuiTransfer.h"
#include "ImageFiles.h"
#include "ImageSnapshot.h"
#include "InstallGuiApp.h"
#include "ProductInstaller.h"
#include "ServiceControl.h"
#include "RecordJournal.h"
#include "Registry.h"
#include "UninstallLog.h"
#include "win32.h"
#include "winshim/testing.h"
#include "RestartList.h"
#include "FolderGuard.h"
#include "winshim/programs/reboot.h"

namespace fs = std::filesystem;

namespace {

using Texts = std::vector<std::string>;

const char kMedia[] = "C:\\AcmeCD";
const char kArpKeys[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
const char kTarget[] = "C:\\Program Files\\ACME_LP5000";

// The components that the install record's file lists with its journal, as
// the next run reads them, top to bottom.
Texts ComponentsOnDisk() {
    Texts all;
    if (!FileOp::FileExists(UninstallLog::GetRecordPath()) && !FileOp::FileExists(UninstallLog::GetJournalPath()))
        return all;
    UninstallLog record(0);
    record.SetProductKey("ACME_LP5000");
    Texts pending{"Install"};
    for (size_t i = 0; i < pending.size(); ++i) {
        CStdStringList parts;
        record.GetSubComponents(pending[i].c_str(), parts, false);
        for (const CStdString& part : parts) {
            if (std::find(all.begin(), all.end(), std::string(part)) != all.end()) continue;
            all.push_back(part);
            pending.push_back(part);
        }
    }
    std::sort(all.begin(), all.end());
    return all;
}

// The files of every component that the record's file lists with its
// journal, as the next run reads them, in lower case.
std::set<std::string> FilesOnDisk() {
    std::set<std::string> files;
    UninstallLog record(0);
    for (IniSection* section : record.GetSections()) {
        if (CStdString(section->GetName()).MakeLower().Find("_files") < 0) continue;
        for (const auto& entry : section->GetEntries())
            if (entry.second == "1") files.insert(CStdString(entry.first).MakeLower());
    }
    return files;
}

// The files under a folder of the image, as Windows paths in lower case.
std::set<std::string> FilesUnder(const std::string& folder) {
    std::set<std::string> files;
    std::error_code ec;
    const fs::path root = imagefiles::HostPath(folder);
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (!it->is_regular_file()) continue;
        std::string path = folder + "\\" + fs::relative(it->path(), root).string();
        std::replace(path.begin(), path.end(), '/', '\\');
        files.insert(CStdString(path).MakeLower());
    }
    return files;
}

// Reads the record's file each time a component begins to install.
class RecordWatch : public GuiTransfer {
public:
    void SetProgressTotal(int) override { seen.push_back(ComponentsOnDisk()); }
    void AdvanceProgress(int) override {}
    void SetStatusText(const CStdString&, int) override {}
    void DisplayMessage(const CStdString&, const CStdString&) override {}
    void SendCommand(int, const CStdString&, int) override {}
    std::vector<Texts> seen;
};

class RoundTripTest : public configtest::ConfigTest {
protected:
    void SetUp() override {
        ConfigTest::SetUp();
        ResetProcessInstallRecord();
        // The package as it lies on its medium.
        const fs::path media = fs::path(image_->drive('c')) / "AcmeCD";
        fs::copy(PACKAGE_DIR, media, fs::copy_options::recursive);
        // What the package holds beside its configuration and its INF file:
        // built programs and driver files, which this repository does not
        // keep as files.
        for (const char* file :
             {"install\\GUI\\Uninstall.exe", "install\\GUI\\UninstallGui.dll", "install\\GUI\\engine.dll",
              "Drivers\\Win2K_XP\\ACMEPCL.DLL", "Drivers\\Win2K_XP\\ACMEHELP.EXE", "Tools\\TONERMON.EXE", "Tools\\SUPORDER.EXE",
              "Tools\\SUPPHONE.INI"})
            imagefiles::Put(std::string(kMedia) + "\\" + file, std::string("stand-in of ") + file);
        // Another program's entry, as every Windows has some.
        Registry registry;
        ASSERT_TRUE(registry.CreateKey("HKLM", (std::string(kArpKeys) + "\\OtherViewer").c_str(), false));
        RegistryValue name;
        name.kind = RegistryValue::Text;
        name.text = "Other Viewer";
        ASSERT_TRUE(registry.WriteValue("HKLM", (std::string(kArpKeys) + "\\OtherViewer").c_str(), "DisplayName",
                                        name));
    }
    void TearDown() override {
        ResetProcessInstallRecord();
        ConfigTest::TearDown();
    }
    // The start-up of a program of the package: product, texts, catalogue,
    // and its debug log in the temporary folder.
    static void StartUp() {
        GetDebugLog().SetFileName("");
        VariablesMap variables;
        ASSERT_TRUE(InstallGuiApp::Initialize("en", &variables, true, nullptr));
    }
    static bool Exists(const std::string& relative) { return imagefiles::Exists(std::string(kTarget) + relative); }
    static CStdString ArpValue(const char* name) {
        return Registry().ReadString("HKLM", (std::string(kArpKeys) + "\\ACME_LP5000").c_str(), name);
    }
};

// A removal before the restart left the record to it, with the uninstaller's
// own files: an install then puts the record back, and the restart leaves it
// with the product.
TEST_F(RoundTripTest, AnInstallKeepsTheRecordThatARemovalLeftToTheRestart) {
    winshim::testing::ScopedProgramWindowsPath program("C:\\AcmeCD\\install\\GUI\\Uninstall.exe");
    const CStdString recordFile = UninstallLog::GetRecordPath().GetFullPath();
    imagefiles::Put(recordFile, "");
    ASSERT_TRUE(RestartList::Add({{recordFile, ""}}));
    StartUp();
    ASSERT_TRUE(ProductInstaller::InstallAll(nullptr, nullptr));
    EXPECT_FALSE(RestartList::Deletions().count(FolderGuard::ComparableForm(recordFile)));
    std::string report;
    EXPECT_TRUE(winshim::Reboot(report)) << report;
    EXPECT_TRUE(imagefiles::Exists(recordFile));
}

TEST_F(RoundTripTest, InstallAndRemoveLeaveTheImageAsItWas) {
    winshim::testing::ScopedProgramWindowsPath program("C:\\AcmeCD\\install\\GUI\\Uninstall.exe");
    const testsupport::ImageSnapshot before = testsupport::TakeSnapshot();

    StartUp();
    std::vector<CStdString> installed;
    ASSERT_TRUE(ProductInstaller::InstallAll(nullptr, &installed));
    EXPECT_EQ(configtest::Strings(installed), (Texts{"PCLDriver", "StatusMonitor", "Utilities", "Fonts", "Barcode",
                                                     "Barcode2D", "OCR 1.1", "Samples", "Uninstaller"}));
    for (const char* file : {"\\Driver\\ACMEPCL.DLL", "\\Tools\\SUPORDER.EXE", "\\Uninstall\\GUI\\Uninstall.exe",
                             "\\Uninstall\\config\\NLS\\de.nls"})
        EXPECT_TRUE(Exists(file)) << file;
    EXPECT_EQ(ArpValue("UninstallString"), "\"C:\\Program Files\\ACME_LP5000\\Uninstall\\GUI\\Uninstall.exe\"");
    EXPECT_EQ(ArpValue("DisplayName"), "Acme LaserPrint 5000 Software");
    EXPECT_TRUE(Registry().ValueExists("HKLM", "SYSTEM\\CurrentControlSet\\Services\\AcmeSpoolHelper", "ImagePath"));
    {
        // The record as the uninstaller will read it.
        UninstallLog record(0);
        record.SetProductKey("ACME_LP5000");
        CStdStringList top;
        record.GetSubComponents("Install", top, false);
        EXPECT_EQ(Texts(top.begin(), top.end()), (Texts{"PCLDriver", "StatusMonitor", "Uninstaller", "Utilities"}));
        // Parts three levels deep; an instance's own name may hold a dot.
        CStdStringList parts;
        record.GetSubComponents("Utilities", parts, false);
        EXPECT_EQ(Texts(parts.begin(), parts.end()), (Texts{"Fonts", "Samples"}));
        parts.clear();
        record.GetSubComponents("Fonts", parts, false);
        EXPECT_EQ(Texts(parts.begin(), parts.end()), (Texts{"Barcode", "OCR 1.1"}));
        parts.clear();
        record.GetSubComponents("Barcode", parts, false);
        EXPECT_EQ(Texts(parts.begin(), parts.end()), Texts{"Barcode2D"});
        EXPECT_EQ(record.GetSpecial("PCLDriver", "BaseDir"), kTarget);
        EXPECT_EQ(record.GetSpecial("PCLDriver", "Version"), "2.1.0");
        // The status monitor's CIF file says it needs the driver.
        CStdStringList users;
        record.GetRequiredBy("PCLDriver", users);
        EXPECT_EQ(Texts(users.begin(), users.end()), Texts{"StatusMonitor"});
        CStdStringList none;
        record.GetRequiredBy("StatusMonitor", none);
        EXPECT_TRUE(none.empty());
    }
    const std::string logFile = GetDebugLog().GetFileName();
    EXPECT_NE(logFile.find("AcmeLP5000.log"), std::string::npos);

    // The removal is another run, with the record read from its file.
    ResetProcessInstallRecord();
    StartUp();
    ASSERT_TRUE(ProductInstaller::RemoveAll(nullptr));
    EXPECT_FALSE(FileOp::FileExists(UninstallLog::GetRecordPath()));

    Texts residue = testsupport::DiffSnapshots(before, testsupport::TakeSnapshot());
    // The debug log of the two runs stays, as every run of the package leaves it.
    const std::string logLine = "+ file " + logFile;
    Texts expectedResidue{logLine};
    EXPECT_EQ(residue, expectedResidue);
    EXPECT_TRUE(Registry().KeyExists("HKLM", (std::string(kArpKeys) + "\\OtherViewer").c_str()));
}

// Another vendor's service of the name that the package's service has: the
// install leaves it as it was and does not list it, and the package's own
// Delete at the removal leaves it too; the removal is done.
TEST_F(RoundTripTest, AnotherVendorsServiceOfThePackagesNameOutlivesTheInstallAndTheRemoval) {
    winshim::testing::ScopedProgramWindowsPath program("C:\\AcmeCD\\install\\GUI\\Uninstall.exe");
    const char service[] = "SYSTEM\\CurrentControlSet\\Services\\AcmeSpoolHelper";
    {
        ServiceControl theirs("AcmeSpoolHelper", "", SC_MANAGER_CREATE_SERVICE);
        ASSERT_TRUE(theirs.Create("AcmeSpoolHelper", "C:\\Vendor\\helper.exe", SERVICE_ALL_ACCESS,
                                  SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, nullptr));
    }
    StartUp();
    ASSERT_TRUE(ProductInstaller::InstallAll(nullptr, nullptr));
    EXPECT_EQ(Registry().ReadString("HKLM", service, "ImagePath"), "C:\\Vendor\\helper.exe");

    ResetProcessInstallRecord();
    StartUp();
    EXPECT_TRUE(ProductInstaller::RemoveAll(nullptr));
    EXPECT_FALSE(FileOp::FileExists(UninstallLog::GetRecordPath()));
    EXPECT_EQ(Registry().ReadString("HKLM", service, "ImagePath"), "C:\\Vendor\\helper.exe");
}

// A run stopped in the middle of an install leaves each component installed
// before, and the one it was in, listed in the record's file with its
// journal, for the removal to take.
TEST_F(RoundTripTest, TheRecordOnDiskFollowsTheInstallComponentByComponent) {
    winshim::testing::ScopedProgramWindowsPath program("C:\\AcmeCD\\install\\GUI\\Uninstall.exe");
    StartUp();
    RecordWatch watch;
    std::vector<CStdString> installed;
    ASSERT_TRUE(ProductInstaller::InstallAll(&watch, &installed));
    ASSERT_EQ(installed.size(), 9u);
    ASSERT_FALSE(watch.seen.empty());
    // A component is listed before its actions begin.
    EXPECT_EQ(watch.seen.front(), Texts{"PCLDriver"});
    // The uninstaller comes last: when it begins, every one is listed.
    Texts all(installed.begin(), installed.end());
    std::sort(all.begin(), all.end());
    EXPECT_EQ(watch.seen.back(), all);
    // And the list only grows.
    for (size_t i = 1; i < watch.seen.size(); ++i) EXPECT_GE(watch.seen[i].size(), watch.seen[i - 1].size()) << i;
    EXPECT_EQ(ComponentsOnDisk().size(), 9u);
}

// After each action of the install, before the next is done, the record's
// file with its journal lists every file put into the product's folder so
// far: a run stopped anywhere leaves them for the next run to take.
TEST_F(RoundTripTest, TheRecordOnDiskKnowsEachFileBeforeTheNextActionRuns) {
    winshim::testing::ScopedProgramWindowsPath program("C:\\AcmeCD\\install\\GUI\\Uninstall.exe");
    StartUp();
    struct ActionWatch : GuiTransfer {
        void SetProgressTotal(int) override {}
        void AdvanceProgress(int) override {
            ++actions;
            for (const std::string& file : FilesUnder(kTarget))
                if (!FilesOnDisk().count(file)) unlisted.insert(file);
        }
        void SetStatusText(const CStdString&, int) override {}
        void DisplayMessage(const CStdString&, const CStdString&) override {}
        void SendCommand(int, const CStdString&, int) override {}
        int actions = 0;
        std::set<std::string> unlisted;
    } watch;
    GlobalGuiTransfer = &watch;
    const bool installed = ProductInstaller::InstallAll(nullptr);
    GlobalGuiTransfer = nullptr;
    ASSERT_TRUE(installed);
    EXPECT_GT(watch.actions, 20);
    EXPECT_EQ(watch.unlisted, std::set<std::string>{});
    EXPECT_FALSE(FileOp::FileExists(UninstallLog::GetJournalPath()));
}

// Every component that the install enters holds the mark of this release's
// record in the record on disk before its entry does, so that a record
// stopped anywhere tells the product's services, ports and monitors from
// others'; a component that an earlier release's record holds gets none.
TEST_F(RoundTripTest, EachComponentOnDiskIsMarkedAsThisReleasesBeforeItsEntry) {
    winshim::testing::ScopedProgramWindowsPath program("C:\\AcmeCD\\install\\GUI\\Uninstall.exe");
    {
        // An earlier release installed the driver.
        UninstallLog earlier(2);
        earlier.SetProductKey("ACME_LP5000");
        ASSERT_TRUE(earlier.AddComponent("PCLDriver", "Install", false));
        ASSERT_TRUE(earlier.Save());
    }
    StartUp();
    std::vector<CStdString> installed;
    ASSERT_TRUE(ProductInstaller::InstallAll(nullptr, &installed, false));
    std::string bytes;
    ASSERT_TRUE(RecordJournal::ReadBytes(UninstallLog::GetJournalPath(), bytes));
    std::vector<RecordJournal::Change> changes;
    RecordJournal::Parse(bytes, changes);
    for (const CStdString& name : installed) {
        SCOPED_TRACE(name.c_str());
        size_t mark = changes.size(), entry = changes.size();
        for (size_t i = 0; i < changes.size(); ++i) {
            const RecordJournal::Change& change = changes[i];
            if (change.kind != RecordJournal::SetValue) continue;
            const CStdString section = change.section;
            if (mark == changes.size() && section.EqualsNoCase((name + "_Special,ACME_LP5000").c_str()) &&
                CStdString(change.key).EqualsNoCase(UninstallLog::kOwnItemsListed))
                mark = i;
            if (entry == changes.size() && CStdString(change.key).EqualsNoCase((name + ",ACME_LP5000").c_str()))
                entry = i;
        }
        if (name == "PCLDriver") {
            EXPECT_EQ(mark, changes.size());
        } else {
            EXPECT_LT(mark, entry);
            EXPECT_LT(entry, changes.size());
        }
    }
    EXPECT_TRUE(ProcessInstallRecord().Save());
    UninstallLog record(0);
    record.SetProductKey("ACME_LP5000");
    EXPECT_EQ(record.GetSpecial("PCLDriver", UninstallLog::kOwnItemsListed), "");
    EXPECT_EQ(record.GetSpecial("StatusMonitor", UninstallLog::kOwnItemsListed), "1");
}

}  // namespace
