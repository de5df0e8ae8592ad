// Installs of the sample package cut by a power loss (the layer's
// "powercut": the run stops, and each file loses what it wrote since its last
// flush, see winshim/testing.h), then installed again or removed at once:
// the install record and its journal must come through whole, so that the
// removal after it takes everything and the image is as before the install.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "Environment.h"
#include "ImageFiles.h"
#include "ImageSnapshot.h"
#include "KillPointImage.h"
#include "MachineImage.h"
#include "SampleMedia.h"
#include "TempDir.h"
#include "UninstallPackage.h"
#include "win32.h"
#include "winshim/image.h"
#include "winshim/testing.h"

namespace {

using killpoint::Briefly;
using killpoint::CopyImage;
using killpoint::ImageInUse;

using Lines = std::vector<std::string>;

const char kInstaller[] = "\"C:\\AcmeCD\\install\\GUI\\InstallGui.exe\" /L:en";

bool Restart() {
    std::string report;
    return uninstalltest::Restart(report);
}

std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

class PowerCut : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(uninstalltest::PutSampleMedia(), "");
        fresh_ = testsupport::TakeSnapshot();
        prepared_ = work_.path() + "/prepared";
        ASSERT_TRUE(CopyImage(image_.root(), prepared_));
    }

    // Inserts a line into a configuration file of the medium, after the
    // line that begins with after, in the prepared image and in the one the
    // removal's end is compared with; false when there is no such line.
    bool InsertIntoMedium(const std::string& file, const std::string& after, const std::string& line) {
        for (const std::string& host : {prepared_ + "/drive_c/AcmeCD/install/config/" + file,
                                        imagefiles::HostPath(std::string(uninstalltest::kSampleMedia) +
                                                             "\\install\\config\\" + file)}) {
            std::ifstream in(host, std::ios::binary);
            std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            const size_t at = text.find(after);
            if (at == std::string::npos) return false;
            text.insert(text.find('\n', at) + 1, line + "\r\n");
            std::ofstream(host, std::ios::binary | std::ios::trunc) << text;
        }
        fresh_ = testsupport::TakeSnapshot();
        return true;
    }

    // The install under the layer's variable; its exit code.
    static int Install(const std::string& fault) {
        testsupport::ScopedEnvironmentVariable variable("WINSHIM_FAULT", fault.empty() ? nullptr : fault.c_str());
        return testsupport::RunImageProgram(kInstaller);
    }

    // On a copy of the prepared image: the install cut by a power loss at
    // fault ("powercut": once it is done), then, with installAgain, the
    // install once more, and the removal with the restarts. What went wrong,
    // empty when the image ends as before the install.
    // afterCut, when given, looks at the image right after the cut (the
    // image in use) and adds what is wrong.
    Lines CutThenFinish(const std::string& fault, bool installAgain,
                        const std::function<void(Lines&)>& afterCut = nullptr) {
        const std::string root = work_.path() + "/cut";
        if (!CopyImage(prepared_, root)) return {"the image could not be copied"};
        Lines wrong;
        {
            ImageInUse use(root);
            winshim::testing::ClearCountedChanges(root);
            const int installed = Install(fault);
            if (fault == "powercut" && installed != 0) wrong.push_back("the install ended with " + std::to_string(installed));
            const std::string running = testsupport::WaitForProgramsOfImage(root, std::chrono::seconds(30));
            if (!running.empty()) wrong.push_back("still running after the cut: " + running);
            if (winshim::testing::CutPower(root) < 0) wrong.push_back("the power cut could not be made");
            if (afterCut) afterCut(wrong);
            // The machine starts again as after any power loss.
            if (!Restart()) wrong.push_back("the restart after the cut failed");
            if (installAgain) {
                const int again = Install("");
                if (again != 0) wrong.push_back("the install again ended with " + std::to_string(again));
                if (!Restart()) wrong.push_back("the restart after the install again failed");
            }
            const int removal =
                testsupport::RunImageProgram(std::string("\"") + uninstalltest::kSampleUninstall + "\" /S:");
            if (!Restart()) wrong.push_back("the restart after the removal failed");
            const Lines left = uninstalltest::WithoutInstallTraces(testsupport::DiffSnapshots(fresh_, testsupport::TakeSnapshot()));
            if (!left.empty())
                wrong.push_back("the removal ended with " + std::to_string(removal) + " leaving " +
                                std::to_string(left.size()) + " differences: " + Briefly(left));
            else if (removal != 0)
                wrong.push_back("the removal ended with " + std::to_string(removal));
        }
        std::filesystem::remove_all(root);
        return wrong;
    }

    // The changes of an install of the prepared image, counted on a copy.
    void CountInstall(std::vector<winshim::testing::ImageChange>& changes) {
        const std::string root = work_.path() + "/count";
        ASSERT_TRUE(CopyImage(prepared_, root));
        {
            ImageInUse use(root);
            ASSERT_TRUE(winshim::testing::ClearCountedChanges(root));
            ASSERT_EQ(Install("count"), 0);
            changes = winshim::testing::CountedChanges(root);
        }
        std::filesystem::remove_all(root);
    }

    // CutThenFinish cut right before each of the changes: what went wrong
    // at each.
    Lines CutAtEach(const std::vector<unsigned long long>& points, bool installAgain) {
        Lines failures;
        for (const unsigned long long at : points) {
            const Lines wrong = CutThenFinish("powercut:" + std::to_string(at), installAgain);
            if (!wrong.empty()) failures.push_back("cut at " + std::to_string(at) + ": " + Briefly(wrong));
        }
        return failures;
    }

    killpoint::QuickRuns quick_;
    testsupport::MachineImage image_;
    testsupport::TempDir work_;
    std::string prepared_;
    testsupport::ImageSnapshot fresh_;
};

// The disk keeps the names the install gave but loses every file's data
// that it did not flush: the record renamed over the old one without a
// flush would be cut short, and the removal would say done while the
// product's files and entries stay listed by nothing.
TEST_F(PowerCut, AWholeInstallCutByAPowerLossIsRemovedOrInstalledAgain) {
    for (const bool installAgain : {false, true}) {
        SCOPED_TRACE(installAgain ? "installed again, then removed" : "removed");
        const Lines wrong = CutThenFinish("powercut", installAgain);
        EXPECT_TRUE(wrong.empty()) << Briefly(wrong);
    }
}

// What the layer writes for the install (a link saved, an INF copied with
// its companion, a text file that an action appended to) is whole on the
// disk before the install goes on: a power loss right after the install
// leaves none of them empty, and the removal then leaves the image as before.
TEST_F(PowerCut, AWholeInstallCutByAPowerLossLeavesNoEmptyLinkInfCopyOrTextFile) {
    ASSERT_TRUE(InsertIntoMedium("driver.cif", "[PCLDriver_Actions]", "CopyInf, \"$DRIVER_SOURCE$\\ACMEPCL.INF\""));
    ASSERT_TRUE(InsertIntoMedium("tool.cif", "[StatusMonitor_Actions]",
                                 "TextFile, APPEND, \"$TOOL_TARGET$\\NOTES.TXT\", \"installed\""));
    // Its line goes with the part, and the file that it made with it.
    ASSERT_TRUE(InsertIntoMedium("tool.cif", "DiskSpace=512",
                                 "\r\n[StatusMonitor_Uninstall]\r\n"
                                 "TextFile, DELETE, \"$TOOL_TARGET$\\NOTES.TXT\", \"installed\""));
    const std::string inf =
        imagefiles::Get(std::string(uninstalltest::kSampleMedia) + "\\Drivers\\Win2K_XP\\ACMEPCL.INF");
    ASSERT_FALSE(inf.empty());
    const Lines wrong = CutThenFinish("powercut", false, [&inf](Lines& wrong) {
        const std::string links = "C:\\Documents and Settings\\All Users\\Start Menu\\Programs\\Acme LaserPrint 5000";
        Lines written;
        for (const std::string& name : imagefiles::FolderNames(links)) written.push_back(links + "\\" + name);
        for (const std::string& name : imagefiles::FolderNames("C:\\WINDOWS\\inf"))
            if (Upper(name).rfind("OEM", 0) == 0) written.push_back("C:\\WINDOWS\\inf\\" + name);
        written.push_back("C:\\Program Files\\ACME_LP5000\\Tools\\NOTES.TXT");
        if (written.size() != 3 + 2 + 1)
            wrong.push_back("not three links, an INF copy with its companion and a text file: " + Briefly(written));
        for (const std::string& file : written) {
            const std::string text = imagefiles::Exists(file) ? imagefiles::Get(file) : std::string("(none)");
            if (text.empty() || text == "(none)") wrong.push_back(file + " is " + (text.empty() ? "empty" : "missing"));
            const std::string upper = Upper(file);
            if (upper.size() > 4 && upper.compare(upper.size() - 4, 4, ".INF") == 0 && text != inf)
                wrong.push_back(file + " is not the driver's INF");
            if (upper.find("NOTES.TXT") != std::string::npos && text != "\r\ninstalled")
                wrong.push_back(file + " holds \"" + text + "\"");
        }
    });
    EXPECT_TRUE(wrong.empty()) << Briefly(wrong);
}

// The install brings its files, their names and its record to the disk
// without a flush of the volume (which waits for every other process's
// unwritten data): the journal once per batch of a part's announcements,
// each file of a batch once (all at once), each folder's names once per
// batch (its last rename written through), the record saved whole once; not
// a flush for each item of the record, nor for each save.
TEST_F(PowerCut, AnInstallOfTheSampleFlushesEachFileOnceNotEachItemOrSave) {
    const std::string root = work_.path() + "/flushes";
    ASSERT_TRUE(CopyImage(prepared_, root));
    unsigned long long flushes = 0;
    {
        ImageInUse use(root);
        ASSERT_TRUE(winshim::testing::ClearCountedChanges(root));
        ASSERT_EQ(Install("count"), 0);
        flushes = winshim::testing::CountedFlushes(root);
    }
    std::filesystem::remove_all(root);
    std::printf("%llu flushes\n", flushes);
    EXPECT_GT(flushes, 0u);
    EXPECT_LE(flushes, 68u);
}

// Cut right after each save of the record (the rename of its rewritten
// file) and right after each change of its journal, then installed again
// and removed.
TEST_F(PowerCut, AnInstallCutAfterEachWriteOfTheRecordOrItsJournalIsFinishedAgain) {
    std::vector<winshim::testing::ImageChange> changes;
    ASSERT_NO_FATAL_FAILURE(CountInstall(changes));
    // Every save of the record; of the journal, its making and deletion and
    // every tenth of its appends (they are alike: a line each).
    std::vector<unsigned long long> points;
    size_t appends = 0;
    for (const winshim::testing::ImageChange& change : changes) {
        const std::string what = Upper(change.what);
        const bool record = change.kind == "rename" && what.find("-> ") != std::string::npos &&
                            what.substr(what.find("-> ")).find("TAVFILES.ULF") != std::string::npos;
        const bool journal = what.find("TAVFILES.ULJ") != std::string::npos;
        const bool append = journal && (change.kind == "write" || change.kind == "append");
        if (record || (journal && !append) || (append && appends++ % 10 == 0)) points.push_back(change.number + 1);
    }
    std::printf("%zu cuts of %zu changes (%zu appends to the journal)\n", points.size(), changes.size(), appends);
    ASSERT_FALSE(points.empty()) << "no save of the record among " << changes.size() << " changes";
    const Lines failures = CutAtEach(points, true);
    EXPECT_TRUE(failures.empty()) << failures.size() << " of " << points.size() << " cuts fail: " << Briefly(failures);
}

// Cut right after a temporary of the install is made (a file of a
// temporary's form made: a rewrite's, a copy's, an expansion's or a link's
// save, the record's own save), then installed again and removed: the name
// of each is on the disk in the record's journal before it is made, so that
// the next run's fold takes it, and the image ends as before the install.
TEST_F(PowerCut, AnInstallCutRightAfterEachTemporaryIsMadeIsFinishedWithoutIt) {
    std::vector<winshim::testing::ImageChange> changes;
    ASSERT_NO_FATAL_FAILURE(CountInstall(changes));
    // The first temporary of each form (a writer's ".~<n>.tmp", a program
    // of the system's ".~new") in each folder: the writers of one folder
    // announce alike.
    std::vector<unsigned long long> points;
    std::set<std::string> met;
    for (const winshim::testing::ImageChange& change : changes) {
        const std::string what = Upper(change.what);
        const size_t marker = what.rfind(".~");
        const bool staged = marker != std::string::npos && what.compare(marker, std::string::npos, ".~NEW") == 0;
        const bool temporary =
            staged || (marker != std::string::npos && what.size() > marker + 6 &&
                       what.compare(what.size() - 4, 4, ".TMP") == 0);
        if (change.kind != "create" || !temporary) continue;
        if (met.insert(what.substr(0, what.rfind('\\') + 1) + (staged ? "new" : "tmp")).second)
            points.push_back(change.number + 1);
    }
    std::printf("%zu cuts of %zu changes\n", points.size(), changes.size());
    ASSERT_FALSE(points.empty()) << "no temporary among " << changes.size() << " changes";
    const Lines failures = CutAtEach(points, true);
    EXPECT_TRUE(failures.empty()) << failures.size() << " of " << points.size() << " cuts fail: " << Briefly(failures);
}

// An install stopped (killed) right before the first rename of a batch of
// its copies leaves their temporaries; a program reads them, sharing
// reading, writing and deleting as an indexer does, while the install runs
// again: its fold of the journal cannot take them now and leaves them to
// the restart (their names never go with the journal alone), so that after
// the restart and the removal the image is as before.
TEST_F(PowerCut, TemporariesThatAnIndexerHoldsGoAtTheRestartAfterTheInstallAgain) {
    std::vector<winshim::testing::ImageChange> changes;
    ASSERT_NO_FATAL_FAILURE(CountInstall(changes));
    const std::string product = "C:\\Program Files\\ACME_LP5000";
    unsigned long long at = 0;
    for (const winshim::testing::ImageChange& change : changes) {
        const std::string what = Upper(change.what);
        const std::string from = what.substr(0, what.find(" -> "));
        if (change.kind == "rename" && from.rfind(Upper(product), 0) == 0 && from.find(".~") != std::string::npos &&
            from.compare(from.size() - 4, 4, ".TMP") == 0) {
            at = change.number;
            break;
        }
    }
    ASSERT_NE(at, 0u) << "no rename of a temporary in " << product;
    const std::string root = work_.path() + "/held";
    ASSERT_TRUE(CopyImage(prepared_, root));
    {
        ImageInUse use(root);
        winshim::testing::ClearCountedChanges(root);
        Install("kill:" + std::to_string(at));
        ASSERT_EQ(testsupport::WaitForProgramsOfImage(root, std::chrono::seconds(30)), "");
        std::vector<HANDLE> readers;
        std::error_code ec;
        const std::string host = imagefiles::HostPath(product);
        for (std::filesystem::recursive_directory_iterator it(host, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = Upper(it->path().filename().string());
            if (!it->is_regular_file() || name.find(".~") == std::string::npos ||
                name.rfind(".TMP") != name.size() - 4)
                continue;
            std::string path = product + "\\" + std::filesystem::relative(it->path(), host).string();
            std::replace(path.begin(), path.end(), '/', '\\');
            HANDLE reader = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, 0, nullptr);
            EXPECT_NE(reader, INVALID_HANDLE_VALUE) << path;
            if (reader != INVALID_HANDLE_VALUE) readers.push_back(reader);
        }
        EXPECT_FALSE(readers.empty()) << "no temporary left in " << product;
        EXPECT_EQ(Install(""), 0);
        for (HANDLE reader : readers) CloseHandle(reader);
        EXPECT_TRUE(Restart());
        EXPECT_EQ(testsupport::RunImageProgram(std::string("\"") + uninstalltest::kSampleUninstall + "\" /S:"), 0);
        EXPECT_TRUE(Restart());
        const Lines left =
            uninstalltest::WithoutInstallTraces(testsupport::DiffSnapshots(fresh_, testsupport::TakeSnapshot()));
        EXPECT_TRUE(left.empty()) << left.size() << " differences: " << Briefly(left);
    }
    std::filesystem::remove_all(root);
}

}  // namespace
