// Runs stopped at every change of the image, or meeting writes that fail
// from one change on, and then run again: a removal (silent, and of one
// chosen component) and an install of the sample package and of the nested
// package of the installer's tests. The layer numbers the changes of a run
// across its processes and stops or fails them (WINSHIM_FAULT, see
// winshim/testing.h).
//
// A stopped run, run again (a restart done wherever one is asked for), must
// leave the image as a run that was never stopped leaves it, both seen after
// the next restart of Windows; an install stopped and done again, then
// removed, leaves the image as it was before.
// A run whose writes fail from some change on, or whose one write fails
// while it goes on, ends with a failure whenever something it was to do is
// not done, and running it again then finishes it.
//
// The uninstaller's own last pass, where what a rerun needs goes, is
// stopped or failed at every one of its changes in scenarios of its own;
// there the image a stopped or failed run left is also restarted before
// anything else, then, when a program of the product is left, the run is
// done again (restarting where asked) and all must be as after a run never
// stopped; when none is left, the restart alone must have finished it.
// With two products in one record (a printer driver shared, a printer of
// each), the last pass of the one installed second is stopped or failed so,
// and once it is finished the other product's removal and a restart must
// leave the image as before both installs; so must the other product's
// removal at once, before the restart and before the stopped one is run
// again.
//
// Each scenario is split into shards that ctest runs side by side, each
// working on copies of one prepared image. Every point runs when
// KILLPOINT_ALL=1; otherwise every KILLPOINT_STRIDE-th point (default
// kDefaultStride; of the scenarios of one part of a run, every point when a
// stride is given, else every kSubsetStride-th and the first of each kind
// of change to each key, and to the files of each extension in each folder,
// there), the same points at each run. Every
// failing point is reported in one failure: its number, the change there,
// what differs; KILLPOINT_KEEP=FOLDER keeps the image each failing point
// left.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Environment.h"
#include "FileUtil.h"
#include "KillPointImage.h"
#include "ImageFiles.h"
#include "ImageSnapshot.h"
#include "MachineImage.h"
#include "SampleMedia.h"
#include "SharedProducts.h"
#include "TempDir.h"
#include "UninstallPackage.h"
#include "CustomFactory.h"
#include "ZetaPackage.h"
#include "win32.h"
#include "winshim/image.h"
#include "winshim/programs/reboot.h"
#include "winshim/testing.h"

namespace fs = std::filesystem;

namespace {

using killpoint::Briefly;
using killpoint::CopyImage;
using killpoint::ImageInUse;

using Lines = std::vector<std::string>;

constexpr int kShards = 4;
// Every twentieth point by default (KILLPOINT_ALL=1: every point). The
// scenarios that check the first change to each path or key take every
// hundredth besides.
constexpr int kDefaultStride = 20;
// Of the scenarios that stop at the points of one part of a run (its last
// pass, the journal's writes, around the changes of some paths, a file's
// temporaries), every fourth of that part by default, with its first and its
// last and the first of each kind of change to each key, and to the files
// of each extension in each folder, in it (KILLPOINT_ALL=1 or a
// KILLPOINT_STRIDE given: every one).
constexpr int kSubsetStride = 4;

enum class Operation { RemoveAll, RemoveChosen, Install };
// Fail: every change from the point on fails; FailOnce: the point's alone;
// RegFailOnce: the first registry write from the point on alone.
enum class Fault { Kill, Fail, FailOnce, RegFailOnce };

// Whether one write fails while the run goes on.
bool OneWrite(Fault fault) { return fault == Fault::FailOnce || fault == Fault::RegFailOnce; }

struct Package {
    const char* name;
    std::string (*put)();  // puts the package's medium on the image in use; an empty text when it went well
    const char* installer;
    const char* uninstaller;
    const char* choice;  // the input script of a removal of one component
    // Another product installed before it into the same record, removed
    // once the run under test is finished; null when none.
    const Package* other = nullptr;
};

std::string PutZetaMedia() {
    std::error_code ec;
    fs::copy(ZETA_PACKAGE_DIR, imagefiles::HostPath("C:\\ZetaCD"), fs::copy_options::recursive, ec);
    if (ec) return "the package could not be copied: " + ec.message();
    const std::string programs = "C:\\ZetaCD\\install\\GUI\\";
    if (!uninstalltest::CopyBuilt(INSTALLGUI_PROGRAM, programs + "InstallGui.exe") ||
        !uninstalltest::CopyBuilt(UNINSTALL_PROGRAM, programs + "Uninstall.exe") ||
        !uninstalltest::CopyBuilt(ENGINE, programs + "engine.dll"))
        return "the built programs could not be copied";
    return "";
}

std::string PutZetaSettingsMedia();

// The vendor's two products that share a printer driver (kappa::): both
// media are put, whichever is installed or removed.
std::string PutKappaMedia() {
    const std::string print = kappa::PutMedia(kappa::kPrint);
    return print.empty() ? kappa::PutMedia(kappa::kScan) : print;
}

const Package kSample = {"Sample", uninstalltest::PutSampleMedia, "\"C:\\AcmeCD\\install\\GUI\\InstallGui.exe\" /L:en",
                         uninstalltest::kSampleUninstall, "[Uninstall]\r\nUtilities=2\r\n"};
// Its part Fonts lies below Printing and below Tools.Status: removing Tools keeps it.
const Package kZeta = {"Zeta", PutZetaMedia, "\"C:\\ZetaCD\\install\\GUI\\InstallGui.exe\" /L:en",
                       "C:\\Program Files\\Zeta\\PageJet 9\\Uninstall\\GUI\\Uninstall.exe",
                       "[Uninstall]\r\nTools=2\r\n"};

// Zeta with a part of settings files set after they are copied (see
// PutZetaSettingsMedia): a second install keeps what it finds newer.
const Package kZetaSettings = {"ZetaSettings", PutZetaSettingsMedia, kZeta.installer, kZeta.uninstaller, kZeta.choice};

std::string PutZetaJournalMedia();
std::string PutZetaLinesMedia();

// ZetaSettings with one more part, Tools.Welcome: an INI file copied into
// Windows' folder or merged into one there, and a value written only when
// it is missing (a "fresh" value, its action line labelled by a requirement
// that holds while the value is missing). A second install merges into the
// file and skips the value: only the record knows them then.
const Package kZetaJournal = {"ZetaJournal", PutZetaJournalMedia, kZeta.installer, kZeta.uninstaller, kZeta.choice};

// Zeta with one more part, Tools.Lines: a key of an INI file (and a key of
// a section of its own, written into the file that the first made) and two
// lines of a text file in two folders of Common Files that the lines make,
// the text lines taken out by the part's own uninstall lines, the second by
// one that names it through a value that the install writes after it; a
// line added to the user's notes, which only the record takes out; and, in
// files that were there, a key added to and a value replaced in the user's
// settings, and Windows' default printer replaced in win.ini, which the
// removal takes and puts back (see PutZetaLinesMedia).
const Package kZetaLines = {"ZetaLines", PutZetaLinesMedia, kZeta.installer, kZeta.uninstaller, kZeta.choice};
// The user's notes, there before the install, that Tools.Lines adds a line to.
const char kZetaNotes[] = "C:\\Program Files\\Common Files\\Zeta Shared Notes\\NOTES.TXT";
const char kZetaPlainNotes[] = "the user's notes\r\n";
// The user's settings beside them, and Windows' win.ini, there before the
// install, whose values Tools.Lines replaces.
const char kZetaUsersSettingsFile[] = "C:\\Program Files\\Common Files\\Zeta Shared Notes\\SETTINGS.INI";
const char kZetaUsersSettings[] = "[Network]\r\nServer = \"office\"\r\nPort=9100\r\n";
const char kWinIni[] = "C:\\WINDOWS\\win.ini";
const char kWindowsWinIni[] = "[windows]\r\nload=\r\nrun=\r\ndevice=Office Laser,winspool,Ne00:\r\n";
// Notes that hold a line of the text that Tools.Lines adds already: the
// user's, which no run may take, whichever it stops at.
const char kZetaUsersNotes[] = "the user's notes\r\nPageJet 9 installed\r\n";
std::string PutZetaLinesUsersLineMedia();
// ZetaLines over notes of kZetaUsersNotes.
const Package kZetaLinesUsersLine = {"ZetaLinesUsersLine", PutZetaLinesUsersLineMedia, kZeta.installer,
                                     kZeta.uninstaller, kZeta.choice};

std::string PutZetaOemInfMedia();
std::string PutZetaAgentMedia();

// Zeta with one more part, Tools.Agent: a service and a network port that
// its lines make and no line of it takes (as a part that a later version
// no longer describes): the removal takes them by the record alone.
const Package kZetaAgent = {"ZetaAgent", PutZetaAgentMedia, kZeta.installer, kZeta.uninstaller, kZeta.choice};
std::string PutZetaCommonMedia();

// Zeta whose uninstaller is its first part, with one more part, Tools.Common:
// files copied into two folders of Common Files that the copies make, outside
// the product's folder (see PutZetaCommonMedia).
const Package kZetaCommon = {"ZetaCommon", PutZetaCommonMedia, kZeta.installer, kZeta.uninstaller, kZeta.choice};

// ZetaJournal whose driver part also hands its INF file to SetupAPI
// ("CopyInf"), which copies it into Windows' INF folder as "oem<N>.inf"
// with its ".PNF", and whose uninstaller is its first part: a removal can
// follow an install stopped in any part after it.
const Package kZetaOemInf = {"ZetaOemInf", PutZetaOemInfMedia, kZeta.installer, kZeta.uninstaller, kZeta.choice};

std::string PutZetaOmnibusMedia();

// Zeta with one more part, Tools.Omnibus (data/omnibus): every action of the
// engine in its install lines and, where the action has a removal form, in
// its uninstall lines. The user's own file and value lie beside what the
// part makes, and another component's library that its removal calls is
// there, before it is installed.
const Package kZetaOmnibus = {"ZetaOmnibus", PutZetaOmnibusMedia, kZeta.installer, kZeta.uninstaller, kZeta.choice};

// The PrintSuite, installed first and removed last.
const Package kKappaPrint = {"KappaPrint", PutKappaMedia, "\"C:\\KappaPrintCD\\install\\GUI\\InstallGui.exe\" /L:en",
                             "C:\\Program Files\\Kappa\\PrintSuite\\Uninstall\\GUI\\Uninstall.exe",
                             "[Uninstall]\r\nPrintTools=2\r\n"};
// The ScanSuite installed after the PrintSuite: its removal is the run.
const Package kKappaScanAfterPrint = {"KappaScanAfterPrint",
                                      PutKappaMedia,
                                      "\"C:\\KappaScanCD\\install\\GUI\\InstallGui.exe\" /L:en",
                                      "C:\\Program Files\\Kappa\\ScanSuite\\Uninstall\\GUI\\Uninstall.exe",
                                      "[Uninstall]\r\nScanTools=2\r\n",
                                      &kKappaPrint};

const char kChoice[] = "C:\\choice.isf";

struct Scenario {
    const Package* package;
    Operation operation;
    Fault fault;
    // Every point of the uninstaller's own last pass (its Add/Remove
    // Programs entry, its program, its configuration, the record), from the
    // save of the record before it, whatever the stride.
    bool lastPass = false;
    // The points right before and right after each write of the record's
    // journal, whatever the stride: there a change and its line part.
    bool appends = false;
    // When set, the points right before and right after each change of a
    // path that holds this text, whatever the stride.
    const char* around = nullptr;
    // The points of each file written whole beside its name (its making,
    // its writes, its rename) and of SetupAPI's INF copy up to the line
    // that lists it, whatever the stride (with around, those points
    // instead); the stopped install is then removed straight away, and must
    // leave the image as before.
    bool temporaries = false;
    // Besides every fifth stride-th point, the first change to each path,
    // and of each kind to each registry value or key, whatever the stride
    // (a row of changes in one key counting as one): every action's first
    // write is met.
    bool eachTarget = false;
};

std::string Name(const Scenario& s) {
    const char* operation = s.operation == Operation::RemoveAll      ? "RemoveAll"
                            : s.operation == Operation::RemoveChosen ? "RemoveChosen"
                                                                     : "Install";
    return std::string(s.package->name) + operation + (s.lastPass ? "LastPass" : "") + (s.appends ? "Appends" : "") +
           (s.around ? "Around" : "") + (s.temporaries ? "TemporariesRemoved" : "") +
           (s.fault == Fault::Kill          ? "Stopped"
            : s.fault == Fault::Fail        ? "Failing"
            : s.fault == Fault::FailOnce    ? "FailingOnce"
                                            : "RegistryFailingOnce");
}

void PrintTo(const Scenario& scenario, std::ostream* out) { *out << Name(scenario); }

std::string Upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

// What a restart does (`winshim reboot`, here without a process of its
// own); false when it failed.
bool Restart() {
    std::string report;
    winshim::ResetLayerState();
    const bool done = winshim::Reboot(report);
    winshim::ResetLayerState();
    return done;
}

// A restart where a run asked for one.
bool RestartIfAsked() {
    std::error_code ec;
    return !fs::exists(winshim::RestartRequestPath(), ec) || Restart();
}

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

// A point where the run is stopped or begins to fail, and the change there
// (as the run that was not stopped numbered it).
struct Point {
    unsigned long long number;
    std::string change;
    bool always = false;  // checked whatever the stride
};

// Where the uninstaller's own last pass begins among the points of a whole
// removal: the first change of its folder (its program and configuration
// folders lie in it) or of an Add/Remove Programs entry, and before that the
// save of the record that leads up to it. points.size() when there is none.
size_t FirstOfLastPass(const std::vector<Point>& points, const std::string& uninstaller) {
    const std::string program = Upper(uninstaller.substr(0, uninstaller.rfind('\\')));
    const std::string own = program.substr(0, program.rfind('\\') + 1);
    size_t first = 0;
    while (first < points.size()) {
        const std::string change = Upper(points[first].change);
        if ((change.find(own) != std::string::npos && change.find(".LNK") == std::string::npos) ||
            change.find("\\CURRENTVERSION\\UNINSTALL\\") != std::string::npos)
            break;
        ++first;
    }
    if (first == points.size()) return first;
    while (first > 0 && Upper(points[first - 1].change).find("TAVFILES.ULF") != std::string::npos) --first;
    return first;
}

class KillPoints : public ::testing::TestWithParam<std::tuple<Scenario, int>> {
protected:
    void SetUp() override {
        scenario_ = std::get<0>(GetParam());
        shard_ = std::get<1>(GetParam());
        ASSERT_EQ(scenario_.package->put(), "");
        imagefiles::Put(kChoice, scenario_.package->choice);
        fresh_ = testsupport::TakeSnapshot();
        if (scenario_.operation != Operation::Install) {
            if (const Package* other = scenario_.package->other) {
                ASSERT_EQ(testsupport::RunImageProgram(other->installer), 0)
                    << "the install of " << other->name << " failed";
            }
            ASSERT_EQ(testsupport::RunImageProgram(scenario_.package->installer), 0) << "the install failed";
        }
        prepared_ = work_.path() + "/prepared";
        ASSERT_TRUE(CopyImage(image_.root(), prepared_));
    }

    // The run under test, with the test variable of the layer set to fault
    // (none when empty); its exit code.
    int Run(const std::string& fault) const {
        testsupport::ScopedEnvironmentVariable variable("WINSHIM_FAULT", fault.empty() ? nullptr : fault.c_str());
        switch (scenario_.operation) {
            case Operation::RemoveAll: return testsupport::RunImageProgram(Quoted(scenario_.package->uninstaller) + " /S:");
            case Operation::RemoveChosen:
                return testsupport::RunImageProgram(Quoted(scenario_.package->uninstaller) + " /I:" + kChoice);
            case Operation::Install: return testsupport::RunImageProgram(scenario_.package->installer);
        }
        return -1;
    }

    static Lines Differences(const testsupport::ImageSnapshot& expected) {
        return uninstalltest::WithoutInstallTraces(testsupport::DiffSnapshots(expected, testsupport::TakeSnapshot()));
    }

    // What a finished run, and what follows it, must leave: the image as
    // before the install where the product goes whole or with the other.
    const testsupport::ImageSnapshot& Expected() const {
        return scenario_.operation == Operation::Install || scenario_.package->other ? fresh_ : reference_;
    }

    // The other product's silent removal, which must say done, restarting
    // where asked; what went wrong.
    Lines OthersRemoval() const {
        const std::string name = scenario_.package->other->name;
        Lines wrong;
        const int code = testsupport::RunImageProgram(Quoted(scenario_.package->other->uninstaller) + " /S:");
        if (code != 0) wrong.push_back("the removal of " + name + " ended with " + std::to_string(code));
        if (!RestartIfAsked()) wrong.push_back("the restart after the removal of " + name + " failed");
        return wrong;
    }

    // Once the run under test is finished, the other product of the record
    // (none: nothing to do): after a restart it is still as the run never
    // stopped leaves it (but for the record's text: the same entries may
    // come in another order; and its journal), then its removal. What went
    // wrong on the way.
    Lines RemoveOther() const {
        const Package* other = scenario_.package->other;
        if (!other) return {};
        if (!Restart()) return {"the restart before the removal of " + std::string(other->name) + " failed"};
        Lines wrong;
        // The record's text, and its journal (the names of the temporaries
        // of a save that was stopped, for the next run to take).
        Lines before;
        for (const std::string& line : Differences(reference_))
            if (Upper(line).find("TAVFILES.UL") == std::string::npos) before.push_back(line);
        if (!before.empty())
            wrong.push_back("before the removal of " + std::string(other->name) + ", " + std::to_string(before.size()) +
                            " differences: " + Briefly(before));
        const Lines removal = OthersRemoval();
        wrong.insert(wrong.end(), removal.begin(), removal.end());
        return wrong;
    }

    // The run done again without faults (an install then removed as a
    // whole), restarting where asked; what differs from what a run that was
    // never stopped leaves, after what went wrong on the way.
    Lines Finish() const {
        Lines wrong;
        const int again = Run("");
        // An install done again over a stopped one may say that what it
        // found there already could not be made again; what counts is that
        // the removal after it takes everything.
        if (again != 0 && scenario_.operation != Operation::Install)
            wrong.push_back("the run again ended with " + std::to_string(again));
        if (!RestartIfAsked()) wrong.push_back("the restart after it failed");
        if (scenario_.operation == Operation::Install) {
            const int removal = testsupport::RunImageProgram(Quoted(scenario_.package->uninstaller) + " /S:");
            if (removal != 0) wrong.push_back("the removal after the install again ended with " + std::to_string(removal));
            if (!RestartIfAsked()) wrong.push_back("the restart after the removal failed");
        }
        const Lines other = RemoveOther();
        wrong.insert(wrong.end(), other.begin(), other.end());
        // Compared as the next start of Windows finds them: what waits for
        // the restart is done, whether or not a run asked for one.
        if (!Restart()) wrong.push_back("the restart at the end failed");
        const Lines differences = Differences(Expected());
        if (!differences.empty())
            wrong.push_back((again == 0 ? "the run again said done, leaving " : "leaving ") +
                            std::to_string(differences.size()) + " differences: " + Briefly(differences));
        return wrong;
    }

    // The uninterrupted run on a copy: its numbered changes and what it leaves.
    void RunOnce(std::vector<Point>& points) {
        const std::string root = work_.path() + "/reference";
        ASSERT_TRUE(CopyImage(prepared_, root));
        ImageInUse use(root);
        ASSERT_TRUE(winshim::testing::ClearCountedChanges(root));
        ASSERT_EQ(Run("count"), 0) << "the run that is not stopped failed";
        const std::vector<winshim::testing::ImageChange> changes = winshim::testing::CountedChanges(root);
        ASSERT_TRUE(RestartIfAsked());
        // What each process's log gets in the temporary folder as it goes is
        // no state that a later run reads: stopped before such a line, a run
        // leaves what it leaves stopped before its next change.
        // Of a row of writes into one file, stopped at any but its first and
        // its last leaves that file partly written as well: those two stand
        // for the row (an expansion writes a file in thousands of pieces).
        for (size_t i = 0; i < changes.size(); ++i) {
            const winshim::testing::ImageChange& change = changes[i];
            if (change.kind == "append" && Upper(change.what).find("\\LOCAL SETTINGS\\TEMP\\") != std::string::npos)
                continue;
            auto sameWrite = [&](size_t j) {
                return j < changes.size() && changes[j].kind == "write" && changes[j].what == change.what;
            };
            if (change.kind == "write" && i > 0 && sameWrite(i - 1) && sameWrite(i + 1)) continue;
            points.push_back({change.number, change.kind + " " + change.what});
        }
        const std::set<unsigned long long> firsts = FirstOfEachTarget(points);
        if (scenario_.appends) points = JournalAppends(changes);
        if (scenario_.around)
            points = Around(changes, scenario_.around);
        else if (scenario_.temporaries)
            points = TemporaryWrites(changes);
        if (scenario_.fault == Fault::RegFailOnce) points = RegistryWrites(points);
        if (scenario_.eachTarget) MarkAlways(points, firsts);
        if (scenario_.operation == Operation::Install) {
            installed_ = testsupport::TakeSnapshot();
            ASSERT_EQ(testsupport::RunImageProgram(Quoted(scenario_.package->uninstaller) + " /S:"), 0);
            ASSERT_TRUE(Restart());
            const Lines left = Differences(fresh_);
            ASSERT_TRUE(left.empty()) << "the install then removal leaves " << Briefly(left);
        } else {
            done_ = testsupport::TakeSnapshot();
            ASSERT_TRUE(Restart());
            reference_ = testsupport::TakeSnapshot();
            const Lines other = RemoveOther();
            ASSERT_TRUE(other.empty()) << Briefly(other);
            ASSERT_TRUE(Restart());
            const Lines left = Differences(Expected());
            ASSERT_TRUE(left.empty()) << "the removal of both leaves " << Briefly(left);
        }
        ASSERT_TRUE(winshim::testing::ClearCountedChanges(root));
        fs::remove_all(root);
    }

    // The points right before each change that counts and right after it
    // (stopped at the change that follows), each once, in order.
    static std::vector<Point> PointsAround(const std::vector<winshim::testing::ImageChange>& changes,
                                           const std::function<bool(const winshim::testing::ImageChange&)>& counts) {
        std::vector<Point> points;
        auto add = [&](size_t i) {
            if (i < changes.size() && (points.empty() || points.back().number < changes[i].number))
                points.push_back({changes[i].number, changes[i].kind + " " + changes[i].what});
        };
        for (size_t i = 0; i < changes.size(); ++i) {
            if (!counts(changes[i])) continue;
            add(i);
            add(i + 1);
        }
        return points;
    }

    // Only the registry writes: a registry write failing once is met from
    // there on, the points between two of them would all fail the same.
    static std::vector<Point> RegistryWrites(const std::vector<Point>& points) {
        std::vector<Point> kept;
        for (const Point& point : points)
            if (point.change.rfind("registry ", 0) == 0) kept.push_back(point);
        return kept;
    }

    // What a change is made to: the path (of a rename, the name it had; a
    // file written beside its name counts as that name), or the value or
    // key of the registry, in upper case. keyOnly: of a registry change, the
    // key it is made in (of a key made or deleted, that key).
    static std::string TargetOf(const std::string& change, bool keyOnly) {
        const std::string upper = Upper(change);
        std::string target = upper.substr(upper.find(' ') + 1);
        if (upper.rfind("REGISTRY ", 0) != 0) {
            target = target.substr(0, target.find(" -> "));
            if (NamesTemporary(target)) target = target.substr(0, target.rfind(".~"));
            return target;
        }
        if (!keyOnly) return target;
        // "registry create key PARENT : NAME", "registry set value KEY : NAME", "registry set security KEY"
        const bool ofKey = upper.rfind("REGISTRY CREATE KEY ", 0) == 0 || upper.rfind("REGISTRY DELETE KEY ", 0) == 0;
        target = target.substr(target.find(' ', target.find(' ') + 1) + 1);
        const size_t named = target.find(" : ");
        if (named != std::string::npos)
            target = ofKey ? target.substr(0, named) + "\\" + target.substr(named + 3) : target.substr(0, named);
        return "REGISTRY " + target;
    }

    // The numbers of the first change to each path, and of each kind to
    // each registry value or key, where a row of registry changes in one key
    // counts as one (a service's, a port's, a driver's values are written by
    // one call of the layer, a value each): every action's first write is
    // among them.
    static std::set<unsigned long long> FirstOfEachTarget(const std::vector<Point>& points) {
        std::set<std::string> seen;
        std::set<unsigned long long> firsts;
        std::string previousKey;
        for (const Point& point : points) {
            const std::string key = TargetOf(point.change, true);
            const bool row = key == previousKey && key.rfind("REGISTRY ", 0) == 0;
            if (seen.insert(TargetOf(point.change, false)).second && !row) firsts.insert(point.number);
            previousKey = key;
        }
        return firsts;
    }

    // Marks the points of those numbers to be checked whatever the stride.
    static void MarkAlways(std::vector<Point>& points, const std::set<unsigned long long>& numbers) {
        for (Point& point : points)
            if (numbers.count(point.number)) point.always = true;
    }

    // The kind of a change and what it is made to: of a path its folder
    // and its name's extension (a file written beside its name counting as
    // that name: every file of a kind in one folder goes one way), or the
    // registry key it is made in; in upper case.
    static std::string KindAndTarget(const std::string& change) {
        const std::string upper = Upper(change);
        if (upper.rfind("REGISTRY ", 0) != 0) {
            const std::string path = TargetOf(change, false);
            const size_t name = path.rfind('\\');
            const size_t dot = path.rfind('.');
            const std::string extension = dot != std::string::npos && (name == std::string::npos || dot > name)
                                              ? path.substr(dot)
                                              : "";
            return upper.substr(0, upper.find(' ')) + " " + path.substr(0, name + 1) + "*" + extension;
        }
        // "registry set value KEY : NAME", "registry create key PARENT : NAME", ...
        const size_t kind = upper.find(' ', upper.find(' ', upper.find(' ') + 1) + 1);
        return upper.substr(0, kind) + " " + TargetOf(change, true);
    }

    // Whether a change is one of the part of the run that the scenario
    // stops in (of the points around a change, the change itself, not the
    // one after it).
    bool OfThePart(const std::string& change) const {
        const std::string upper = Upper(change);
        if (scenario_.around) return upper.find(Upper(scenario_.around)) != std::string::npos;
        if (scenario_.appends) return upper.find("TAVFILES.ULJ") != std::string::npos && upper.rfind("DELETE ", 0) != 0;
        if (scenario_.temporaries) {
            const std::string what = change.substr(change.find(' ') + 1);
            return NamesTemporary(what.substr(0, what.find(" -> "))) || upper.find("\\INF\\OEM") != std::string::npos;
        }
        return true;
    }

    // Of the points from first on, those checked whatever the subset's
    // stride: the first, the last, and the first of each kind of change to
    // each key, and to the files of each extension in each folder, of the
    // part.
    void MarkPartsFirsts(std::vector<Point>& points, size_t first) const {
        if (first >= points.size()) return;
        points[first].always = points.back().always = true;
        std::set<std::string> seen;
        for (size_t i = first; i < points.size(); ++i)
            if (OfThePart(points[i].change) && seen.insert(KindAndTarget(points[i].change)).second)
                points[i].always = true;
    }

    // Around each write of the record's journal.
    static std::vector<Point> JournalAppends(const std::vector<winshim::testing::ImageChange>& changes) {
        return PointsAround(changes, [](const winshim::testing::ImageChange& change) {
            return Upper(change.what).find("TAVFILES.ULJ") != std::string::npos && change.kind != "delete";
        });
    }

    // Around each change of a path that holds the text.
    static std::vector<Point> Around(const std::vector<winshim::testing::ImageChange>& changes, const char* text) {
        return PointsAround(changes, [text](const winshim::testing::ImageChange& change) {
            return Upper(change.what).find(Upper(text)) != std::string::npos;
        });
    }

    // Whether a path's final name is that of a file written beside its
    // name before it takes it: "NAME.~<n>.tmp" or "NAME.~new".
    static bool NamesTemporary(const std::string& path) {
        const std::string name = Upper(path.substr(path.rfind('\\') + 1));
        if (name.size() > 5 && name.compare(name.size() - 5, 5, ".~NEW") == 0) return true;
        const size_t mark = name.rfind(".~");
        if (mark == std::string::npos || name.size() < mark + 7 || name.compare(name.size() - 4, 4, ".TMP") != 0)
            return false;
        const std::string number = name.substr(mark + 2, name.size() - 4 - mark - 2);
        return !number.empty() && std::all_of(number.begin(), number.end(), [](unsigned char c) { return std::isdigit(c); });
    }

    // The points of each temporary's changes (of a row of writes its first
    // and its last) up to its rename, and of each change of SetupAPI's INF
    // copies in Windows' INF folder, the writes of the record's journal that
    // follow it (the product's log lines between them are no state) and the
    // change after them, each once, in order.
    static std::vector<Point> TemporaryWrites(const std::vector<winshim::testing::ImageChange>& changes) {
        std::vector<Point> points;
        auto add = [&](size_t i) {
            if (i < changes.size() && (points.empty() || points.back().number < changes[i].number))
                points.push_back({changes[i].number, changes[i].kind + " " + changes[i].what});
        };
        auto sameWrite = [&](size_t i, size_t j) {
            return j < changes.size() && changes[j].kind == "write" && changes[j].what == changes[i].what;
        };
        for (size_t i = 0; i < changes.size(); ++i) {
            const std::string& what = changes[i].what;
            const std::string from = changes[i].kind == "rename" ? what.substr(0, what.find(" -> ")) : what;
            if (NamesTemporary(from)) {
                if (changes[i].kind == "write" && i > 0 && sameWrite(i, i - 1) && sameWrite(i, i + 1)) continue;
                add(i);
            } else if (Upper(from).find("\\INF\\OEM") != std::string::npos) {
                add(i);
                size_t next = i + 1;
                for (; next < changes.size(); ++next) {
                    const std::string upper = Upper(changes[next].what);
                    if (changes[next].kind == "append" && upper.find("\\LOCAL SETTINGS\\TEMP\\") != std::string::npos)
                        continue;
                    if (upper.find("TAVFILES.ULJ") == std::string::npos) break;
                    add(next);
                }
                add(next);
            }
        }
        return points;
    }

    // The removal straight after a stopped install: once it says done, the
    // image after the restart is as before the install; a removal that
    // cannot finish it (no uninstaller yet, or one not whole) says so, and
    // then the install again and its removal must.
    Lines RemovedStraightAfter() {
        if (GetFileAttributesA(scenario_.package->uninstaller) == INVALID_FILE_ATTRIBUTES) {
            ++installedAgain_;
            return Finish();
        }
        const int code = testsupport::RunImageProgram(Quoted(scenario_.package->uninstaller) + " /S:");
        if (!RestartIfAsked()) return {"the restart after the removal failed"};
        if (code != 0) {
            ++installedAgain_;
            return Finish();
        }
        if (!Restart()) return {"the restart at the end failed"};
        const Lines differences = Differences(fresh_);
        if (differences.empty()) return {};
        return {"the removal straight after said done, leaving " + std::to_string(differences.size()) +
                " differences: " + Briefly(differences)};
    }

    // A restart first, whether or not the run asked for one, as a user who
    // switches the computer off after a stopped or failed removal; then,
    // when a program of the product is left, the run again (and the
    // restarts after it). What differs from what a run never stopped
    // leaves, after what went wrong on the way.
    Lines RestartFirst() const {
        if (!Restart()) return {"the restart failed"};
        if (GetFileAttributesA(scenario_.package->uninstaller) != INVALID_FILE_ATTRIBUTES) return Finish();
        return Left();
    }

    // With no program of the stopped product left: the other product's
    // removal where there is one, and what differs from what a run never
    // stopped leaves after the restart.
    Lines Left() const {
        Lines wrong = RemoveOther();
        if (scenario_.package->other && !Restart()) wrong.push_back("the restart at the end failed");
        const Lines differences = Differences(Expected());
        if (!differences.empty())
            wrong.push_back("no uninstaller is left, leaving " + std::to_string(differences.size()) +
                            " differences: " + Briefly(differences));
        return wrong;
    }

    // The other product's removal first, on the image that the stopped or
    // failed run left; then a restart and, when a program of the stopped one
    // is left, that run again and the restart after it. What differs from
    // the image before both installs, after what went wrong on the way.
    Lines OtherFirst() const {
        Lines wrong = OthersRemoval();
        if (!Restart()) wrong.push_back("the restart after it failed");
        if (GetFileAttributesA(scenario_.package->uninstaller) != INVALID_FILE_ATTRIBUTES) {
            const int again = Run("");
            if (again != 0) wrong.push_back("the run again ended with " + std::to_string(again));
            if (!Restart()) wrong.push_back("the restart at the end failed");
        }
        const Lines differences = Differences(fresh_);
        if (!differences.empty())
            wrong.push_back("leaving " + std::to_string(differences.size()) + " differences: " + Briefly(differences));
        return wrong;
    }

    // One point: an empty text when it holds, else what went wrong.
    std::string Check(const Point& point) {
        const std::string root = work_.path() + "/k" + std::to_string(point.number);
        if (!CopyImage(prepared_, root)) return "the image could not be copied";
        // Of the uninstaller's last pass, the image the run left is also
        // restarted before anything else (a copy of it), and with another
        // product in the record that product is removed first (a copy too).
        const std::string restarted = root + "r";
        const std::string otherFirst = root + "o";
        const bool withOther = scenario_.lastPass && scenario_.package->other;
        Lines wrong;
        {
            ImageInUse use(root);
            winshim::testing::ClearCountedChanges(root);
            const std::string at = std::to_string(point.number);
            if (scenario_.fault == Fault::Kill) {
                Run("kill:" + at);
                const std::string running = testsupport::WaitForProgramsOfImage(root, std::chrono::seconds(30));
                if (!running.empty()) wrong.push_back("still running after the stop: " + running);
                const std::vector<winshim::testing::ImageChange> changes = winshim::testing::CountedChanges(root);
                if (changes.empty() || changes.back().outcome != "stop")
                    wrong.push_back("the run was not stopped (it made " + std::to_string(changes.size()) +
                                    " changes)");
                if (scenario_.lastPass && !CopyImage(root, restarted)) wrong.push_back("the image could not be copied");
                if (withOther && !CopyImage(root, otherFirst)) wrong.push_back("the image could not be copied");
                if (!RestartIfAsked()) wrong.push_back("the restart after the stop failed");
            } else {
                // Both kinds of failing device, by turns; or one write alone.
                const std::string fault =
                    (scenario_.fault == Fault::FailOnce      ? "failonce:"
                     : scenario_.fault == Fault::RegFailOnce ? "regfailonce:"
                     : point.number % 2                      ? "full:"
                                                             : "ioerror:") +
                    at;
                const int code = Run(fault);
                testsupport::WaitForProgramsOfImage(root, std::chrono::seconds(30));
                if (scenario_.lastPass && !CopyImage(root, restarted)) wrong.push_back("the image could not be copied");
                if (withOther && !CopyImage(root, otherFirst)) wrong.push_back("the image could not be copied");
                // A run past its one failing write may leave to the restart
                // what it could not do now (a folder still in use): judged
                // as the next start of Windows finds it.
                const bool once = OneWrite(scenario_.fault);
                if (!(once ? Restart() : RestartIfAsked())) wrong.push_back("the restart after the failing run failed");
                Lines undone =
                    Differences(scenario_.operation == Operation::Install ? installed_ : once ? reference_ : done_);
                // A link holds its target's file times, which differ from
                // install to install: only its size or presence counts here.
                if (once)
                    undone.erase(std::remove_if(undone.begin(), undone.end(),
                                                [](const std::string& line) {
                                                    return Upper(line).find(".LNK (CONTENT)") != std::string::npos;
                                                }),
                                 undone.end());
                if (!undone.empty() && code == 0)
                    wrong.push_back(fault + " ended with 0 leaving " + std::to_string(undone.size()) +
                                    " differences: " + Briefly(undone));
            }
            // Restarted already, a removal past its one failing write may
            // have left no program to run again: the restart finished it.
            const bool gone = OneWrite(scenario_.fault) && scenario_.operation != Operation::Install &&
                              GetFileAttributesA(scenario_.package->uninstaller) == INVALID_FILE_ATTRIBUTES;
            const Lines unfinished = gone                   ? Left()
                                     : scenario_.temporaries ? RemovedStraightAfter()
                                                             : Finish();
            wrong.insert(wrong.end(), unfinished.begin(), unfinished.end());
        }
        if (scenario_.lastPass && fs::exists(restarted)) {
            ImageInUse use(restarted);
            for (const std::string& line : RestartFirst()) wrong.push_back("restarted first: " + line);
        }
        if (withOther && fs::exists(otherFirst)) {
            ImageInUse use(otherFirst);
            for (const std::string& line : OtherFirst())
                wrong.push_back(std::string(scenario_.package->other->name) + " removed first: " + line);
        }
        std::string text;
        for (const std::string& line : wrong) text += (text.empty() ? "" : " | ") + line;
        // KILLPOINT_KEEP=FOLDER keeps the image of each failing point there, to look into.
        if (const char* keep = std::getenv("KILLPOINT_KEEP"); keep && *keep && !text.empty()) {
            const std::string kept = std::string(keep) + "/" + Name(scenario_) + "-k" + std::to_string(point.number);
            fs::create_directories(keep);
            if (CopyImage(root, kept)) text += " | kept in " + kept;
            if (fs::exists(restarted) && CopyImage(restarted, kept + "r")) text += " and " + kept + "r";
            if (fs::exists(otherFirst) && CopyImage(otherFirst, kept + "o")) text += " and " + kept + "o";
        }
        fs::remove_all(root);
        fs::remove_all(restarted);
        fs::remove_all(otherFirst);
        return text;
    }

    killpoint::QuickRuns quick_;
    Scenario scenario_{};
    int shard_ = 0;
    testsupport::MachineImage image_;
    testsupport::TempDir work_;
    std::string prepared_;
    // Before the install; after it; after the removal, at once (done_) and
    // after the next restart (reference_).
    testsupport::ImageSnapshot fresh_, installed_, done_, reference_;
    // Of the points checked, those whose removal straight after could not
    // finish the stopped install, finished by an install again.
    size_t installedAgain_ = 0;
};

TEST_P(KillPoints, EveryPointIsFinishedByRunningAgain) {
    std::vector<Point> points;
    RunOnce(points);
    if (HasFatalFailure()) return;
    ASSERT_FALSE(points.empty());
    const char* all = std::getenv("KILLPOINT_ALL");
    const char* strideText = std::getenv("KILLPOINT_STRIDE");
    const bool sweep = all && std::string(all) == "1";
    const size_t stride = sweep ? 1 : strideText ? std::max(1, std::atoi(strideText)) : kDefaultStride;
    const size_t first = scenario_.lastPass ? FirstOfLastPass(points, scenario_.package->uninstaller) : 0;
    ASSERT_LT(first, points.size()) << "no change of the uninstaller's own last pass";
    // Of one part of a run, every point when asked for every one or for a
    // stride, else every kSubsetStride-th and each kind of change's first
    // to each path or key there. Where each first change to a path or key
    // is checked, those cover every action's writes: the stride only
    // spreads a few more between.
    const bool part = scenario_.lastPass || scenario_.appends || scenario_.around || scenario_.temporaries;
    const size_t step = part ? (sweep || strideText ? 1 : kSubsetStride)
                        : scenario_.eachTarget && stride > 1 ? stride * 5
                                                              : stride;
    if (part && step > 1) MarkPartsFirsts(points, first);
    std::vector<std::string> failures;
    size_t checked = 0, selected = 0;
    for (size_t i = first; i < points.size(); ++i) {
        const size_t at = i - first;
        if (at % step != 0 && !points[i].always) continue;
        if (selected++ % kShards != static_cast<size_t>(shard_)) continue;
        ++checked;
        const std::string wrong = Check(points[i]);
        if (!wrong.empty()) failures.push_back("k=" + std::to_string(points[i].number) + " (" + points[i].change + "): " + wrong);
    }
    std::printf("%s shard %d: %zu of %zu points checked\n", Name(scenario_).c_str(), shard_, checked, points.size());
    if (scenario_.temporaries)
        std::printf("%s shard %d: %zu of them finished by an install again\n", Name(scenario_).c_str(), shard_,
                    installedAgain_);
    std::string report;
    for (const std::string& line : failures) report += "\n  " + line;
    EXPECT_TRUE(failures.empty()) << failures.size() << " of " << checked << " points checked (of "
                                  << points.size() << " changes, every " << step << "th from " << first
                                  << (scenario_.eachTarget || (part && step > 1) ? " and the first to each path or key" : "") << ", shard " << shard_
                                  << " of " << kShards << ") fail:" << report;
}

std::vector<Scenario> Scenarios() {
    std::vector<Scenario> all;
    for (const Package* package : {&kSample, &kZeta})
        for (Operation operation : {Operation::RemoveAll, Operation::RemoveChosen, Operation::Install})
            for (Fault fault : {Fault::Kill, Fault::Fail}) all.push_back({package, operation, fault});
    for (const Package* package : {&kSample, &kZeta})
        for (Fault fault : {Fault::Kill, Fault::Fail}) all.push_back({package, Operation::RemoveAll, fault, true});
    for (Fault fault : {Fault::Kill, Fault::Fail}) all.push_back({&kZetaSettings, Operation::Install, fault});
    for (Fault fault : {Fault::Kill, Fault::Fail})
        all.push_back({&kKappaScanAfterPrint, Operation::RemoveAll, fault, true});
    all.push_back({&kZetaJournal, Operation::Install, Fault::Kill, false, true});
    // An install and a removal stopped at each change of the files that
    // lines make and of the folders made for them, and right after it.
    for (Operation operation : {Operation::Install, Operation::RemoveAll})
        all.push_back({&kZetaLines, operation, Fault::Kill, false, false, "\\Zeta Shared"});
    all.push_back({&kZetaOemInf, Operation::Install, Fault::Kill, false, false, nullptr, true});
    // An install and a removal stopped at each change of the service and
    // the port that only the record takes, and right after it; a removal
    // where each of those changes, or one of Zeta's own port, alone fails.
    for (Operation operation : {Operation::Install, Operation::RemoveAll})
        all.push_back({&kZetaAgent, operation, Fault::Kill, false, false, "ZetaAgent"});
    all.push_back({&kZetaAgent, Operation::RemoveAll, Fault::FailOnce, false, false, "ZetaAgent"});
    all.push_back({&kZeta, Operation::RemoveAll, Fault::FailOnce, false, false, "IP_ZETA9"});
    // An install stopped at each change of the folders that its copies make
    // outside the product's folder and of their files, and right after it,
    // removed straight away.
    all.push_back({&kZetaCommon, Operation::Install, Fault::Kill, false, false, "\\Common Files\\Zeta", true});
    // One write failing while the run goes on, where the others stop or fail.
    for (const Package* package : {&kSample, &kZeta}) {
        for (Operation operation : {Operation::RemoveAll, Operation::RemoveChosen, Operation::Install})
            all.push_back({package, operation, Fault::FailOnce});
        all.push_back({package, Operation::RemoveAll, Fault::FailOnce, true});
    }
    all.push_back({&kZetaSettings, Operation::Install, Fault::FailOnce});
    // One write failing at each change of the files that lines make or
    // write into (the user's notes among them), and right after it.
    for (Operation operation : {Operation::Install, Operation::RemoveAll})
        all.push_back({&kZetaLines, operation, Fault::FailOnce, false, false, "\\Zeta Shared"});
    // A removal stopped, or meeting one failing write, at each change of
    // those files where the user's notes hold a line of the text that the
    // product added: its run again takes the product's line, never theirs.
    for (Fault fault : {Fault::Kill, Fault::FailOnce})
        all.push_back({&kZetaLinesUsersLine, Operation::RemoveAll, fault, false, false, "\\Zeta Shared"});
    // Every action at each stride-th change and at its first write to each
    // path or key: stopped, one write failing, one registry write failing.
    for (Operation operation : {Operation::Install, Operation::RemoveAll})
        for (Fault fault : {Fault::Kill, Fault::FailOnce, Fault::RegFailOnce})
            all.push_back({&kZetaOmnibus, operation, fault, false, false, nullptr, false, true});
    return all;
}

INSTANTIATE_TEST_SUITE_P(Runs, KillPoints, ::testing::Combine(::testing::ValuesIn(Scenarios()), ::testing::Range(0, kShards)),
                         [](const ::testing::TestParamInfo<std::tuple<Scenario, int>>& info) {
                             return Name(std::get<0>(info.param)) + "_" + std::to_string(std::get<1>(info.param));
                         });

// An install stopped at one change of the image, on an image prepared with
// a medium: first counted on a copy, never stopped, to find the change.
class StoppedInstall : public ::testing::Test {
protected:
    // Puts the medium; the image then is the one that a removal must leave.
    void Prepare(std::string (*put)()) {
        ASSERT_EQ(put(), "");
        fresh_ = testsupport::TakeSnapshot();
        prepared_ = work_.path() + "/prepared";
        ASSERT_TRUE(CopyImage(image_.root(), prepared_));
    }
    // The first change that an install never stopped makes, on a copy of
    // the prepared image, that matches; number 0 when none does.
    winshim::testing::ImageChange FirstChange(
        const std::function<bool(const winshim::testing::ImageChange&)>& matches) {
        const std::string counted = work_.path() + "/counted";
        EXPECT_TRUE(CopyImage(prepared_, counted));
        ImageInUse use(counted);
        EXPECT_TRUE(winshim::testing::ClearCountedChanges(counted));
        testsupport::ScopedEnvironmentVariable count("WINSHIM_FAULT", "count");
        EXPECT_EQ(testsupport::RunImageProgram(kZeta.installer), 0);
        for (const winshim::testing::ImageChange& change : winshim::testing::CountedChanges(counted))
            if (matches(change)) return change;
        return {};
    }
    // The install stopped at the change on the prepared image, which is in
    // use from then on; restarted where it asked.
    void StopAt(unsigned long long number) {
        use_.reset(new ImageInUse(prepared_));
        ASSERT_TRUE(winshim::testing::ClearCountedChanges(prepared_));
        {
            testsupport::ScopedEnvironmentVariable kill("WINSHIM_FAULT", ("kill:" + std::to_string(number)).c_str());
            testsupport::RunImageProgram(kZeta.installer);
        }
        EXPECT_EQ(testsupport::WaitForProgramsOfImage(prepared_, std::chrono::seconds(30)), "");
        ASSERT_TRUE(RestartIfAsked());
    }
    // What differs from the image before the install, as the next start of
    // Windows finds it.
    Lines LeftAfterRestart() const {
        if (!Restart()) return {"the restart failed"};
        return uninstalltest::WithoutInstallTraces(testsupport::DiffSnapshots(fresh_, testsupport::TakeSnapshot()));
    }

    killpoint::QuickRuns quick_;
    testsupport::MachineImage image_;
    testsupport::TempDir work_;
    testsupport::ImageSnapshot fresh_;
    std::string prepared_;
    std::unique_ptr<ImageInUse> use_;
};

// The part of a rename's text that names the file renamed.
std::string RenamedFrom(const winshim::testing::ImageChange& change) {
    return change.what.substr(0, change.what.find(" -> "));
}

std::string PutZetaFreshExpansionMedia();

// An install stopped between the expansion's temporary and its rename
// leaves "UNIDRVUI.DLL.~new" in the product's folder, its name announced
// ahead of the expansion; the next install skips that expansion by the
// package's own condition (it expands only while the welcome's value is
// missing, and the stopped install wrote the value before it), so nothing
// writes the file again: that install takes the temporary as it folds the
// stopped one's journal, and the removal then takes the file that the
// stopped install listed, and the folder.
TEST_F(StoppedInstall, AnExpansionsTemporaryGoesWithTheNextRunWhenItSkipsTheExpansion) {
    Prepare(PutZetaFreshExpansionMedia);
    const std::string staged = "C:\\Program Files\\Zeta\\PageJet 9\\Driver\\unidrvui.dll.~new";
    const unsigned long long rename = FirstChange([&](const winshim::testing::ImageChange& change) {
                                          return change.kind == "rename" && Upper(RenamedFrom(change)) == Upper(staged);
                                      }).number;
    ASSERT_NE(rename, 0u) << "no rename of " << staged;
    StopAt(rename);
    ASSERT_NE(GetFileAttributesA(staged.c_str()), INVALID_FILE_ATTRIBUTES);
    testsupport::RunImageProgram(kZeta.installer);
    ASSERT_TRUE(RestartIfAsked());
    EXPECT_EQ(GetFileAttributesA(staged.c_str()), INVALID_FILE_ATTRIBUTES) << "the install again left the temporary";
    EXPECT_EQ(GetFileAttributesA("C:\\Program Files\\Zeta\\PageJet 9\\Driver\\unidrvui.dll"), INVALID_FILE_ATTRIBUTES)
        << "the install again expanded the file";
    EXPECT_EQ(testsupport::RunImageProgram(Quoted(kZeta.uninstaller) + " /S:"), 0);
    const Lines left = LeftAfterRestart();
    EXPECT_TRUE(left.empty()) << left.size() << " differences: " << Briefly(left);
}

std::string PutZetaLinesFirstMedia();
std::string PutZetaLinesUsersLineFirstMedia();

// An install of ZetaLines (its uninstaller made its first part) stopped
// between the temporary of the INI file that its line makes and the
// temporary's rename leaves the temporary where the file never came, in the
// folders that the line made; the removal straight after takes it with the
// file that the install listed, and the folders.
TEST_F(StoppedInstall, TheTemporaryOfTheLineThatMadeItsFileGoesWithTheRemovalStraightAfter) {
    Prepare(PutZetaLinesFirstMedia);
    const std::string made = "\\ZETA SHARED\\SETTINGS\\ZETA.INI.~";
    const winshim::testing::ImageChange rename = FirstChange([&](const winshim::testing::ImageChange& change) {
        return change.kind == "rename" && Upper(RenamedFrom(change)).find(made) != std::string::npos;
    });
    ASSERT_NE(rename.number, 0u) << "no rename of " << made;
    StopAt(rename.number);
    ASSERT_NE(GetFileAttributesA(RenamedFrom(rename).c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(testsupport::RunImageProgram(Quoted(kZeta.uninstaller) + " /S:"), 0);
    const Lines left = LeftAfterRestart();
    EXPECT_TRUE(left.empty()) << left.size() << " differences: " << Briefly(left);
}

// An install of ZetaLines (its uninstaller made its first part) stopped
// right after its second text line was written and before the value that
// the part's uninstall line reads to name that line: the removal straight
// after takes the line by the record (the package's own line names it
// otherwise then), with the file and folders that the lines made and the
// line added to the user's notes, which stay as they were.
TEST_F(StoppedInstall, ATextLineThatThePackagesLineCannotNameGoesWithTheRemovalStraightAfter) {
    Prepare(PutZetaLinesFirstMedia);
    // The second append's rename puts the line in place; the stop comes
    // with the change after it.
    int renames = 0;
    const winshim::testing::ImageChange written = FirstChange([&](const winshim::testing::ImageChange& change) {
        return change.kind == "rename" &&
               Upper(RenamedFrom(change)).find("\\ZETA SHARED\\SETTINGS\\PRODUCTS.TXT.~") != std::string::npos &&
               ++renames == 2;
    });
    ASSERT_NE(written.number, 0u) << "no second rename of PRODUCTS.TXT";
    StopAt(written.number + 1);
    ASSERT_NE(GetFileAttributesA(kZetaNotes), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(testsupport::RunImageProgram(Quoted(kZeta.uninstaller) + " /S:"), 0);
    const Lines left = LeftAfterRestart();
    EXPECT_TRUE(left.empty()) << left.size() << " differences: " << Briefly(left);
    EXPECT_EQ(imagefiles::Get(kZetaNotes), kZetaPlainNotes);
}

// The install of ZetaLines (its uninstaller made its first part) stopped
// after the line of the user's notes was listed and before they were
// written, then removed straight away: the notes hold a line of that text
// of the user's own, which the removal must leave.
TEST_F(StoppedInstall, AStopBeforeATextLineIsWrittenLeavesTheUsersLineOfTheSameText) {
    Prepare(PutZetaLinesUsersLineFirstMedia);
    const winshim::testing::ImageChange notes = FirstChange([](const winshim::testing::ImageChange& change) {
        return Upper(change.what).find("\\ZETA SHARED NOTES\\NOTES.TXT") != std::string::npos;
    });
    ASSERT_NE(notes.number, 0u) << "no change of the user's notes";
    StopAt(notes.number);
    ASSERT_EQ(imagefiles::Get(kZetaNotes), kZetaUsersNotes);
    EXPECT_EQ(testsupport::RunImageProgram(Quoted(kZeta.uninstaller) + " /S:"), 0);
    const Lines left = LeftAfterRestart();
    EXPECT_TRUE(left.empty()) << left.size() << " differences: " << Briefly(left);
    EXPECT_EQ(imagefiles::Get(kZetaNotes), kZetaUsersNotes);
}

std::string PutZetaUninstallerFirstMedia();

// An install of Zeta (its uninstaller made its first part) stopped at the
// first rename of a batch of its copies leaves their temporaries where the
// files never came; another program reads them (open, sharing reading only,
// as a scanner or an indexer does) while the removal straight after runs:
// in use, they wait for the restart, as files in use do, with the folders
// that hold them, and after it nothing of the install is left.
TEST_F(StoppedInstall, TemporariesThatAnotherProgramReadsGoAtTheRestartAfterTheRemoval) {
    Prepare(PutZetaUninstallerFirstMedia);
    const std::string product = "C:\\Program Files\\Zeta\\PageJet 9";
    const winshim::testing::ImageChange rename = FirstChange([&](const winshim::testing::ImageChange& change) {
        const std::string from = Upper(RenamedFrom(change));
        return change.kind == "rename" && from.rfind(Upper(product), 0) == 0 &&
               from.find("\\UNINSTALL\\") == std::string::npos && from.find(".~") != std::string::npos;
    });
    ASSERT_NE(rename.number, 0u) << "no rename of a temporary in " << product;
    StopAt(rename.number);
    std::vector<HANDLE> readers;
    std::error_code ec;
    const std::string host = imagefiles::HostPath(product);
    for (fs::recursive_directory_iterator it(host, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = Upper(it->path().filename().string());
        if (!it->is_regular_file() || name.find(".~") == std::string::npos || name.rfind(".TMP") != name.size() - 4)
            continue;
        std::string path = product + "\\" + fs::relative(it->path(), host).string();
        std::replace(path.begin(), path.end(), '/', '\\');
        HANDLE reader = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        EXPECT_NE(reader, INVALID_HANDLE_VALUE) << path;
        if (reader != INVALID_HANDLE_VALUE) readers.push_back(reader);
    }
    ASSERT_FALSE(readers.empty()) << "no temporary left in " << product;
    EXPECT_EQ(testsupport::RunImageProgram(Quoted(kZeta.uninstaller) + " /S:"), 0);
    for (HANDLE reader : readers) CloseHandle(reader);
    const Lines left = LeftAfterRestart();
    EXPECT_TRUE(left.empty()) << left.size() << " differences: " << Briefly(left);
}

const char kZetaService[] = "C:\\Program Files\\Zeta\\PageJet 9\\Service\\ZETASVC.EXE";
// Files of the user beside the service's program that look like its
// temporaries.
const char* const kLookAlikes[] = {".~1.tmp", ".~new", ".~7.TMP"};

std::string PutZetaWithLookAlikesMedia() {
    const std::string put = PutZetaUninstallerFirstMedia();
    if (!put.empty()) return put;
    for (const char* suffix : kLookAlikes) imagefiles::Put(kZetaService + std::string(suffix), "the user's");
    return "";
}

// An install stopped at the write of a copy's temporary, beside the user's
// files that look like temporaries of the same file (there before the
// install, which wrote its own under a free name): the removal straight
// after takes the temporary that the install announced, and the user's
// files stay as they were.
TEST_F(StoppedInstall, TheTemporaryOfAStoppedWriteGoesWithTheNextRunAndTheUsersLookAlikesStay) {
    Prepare(PutZetaWithLookAlikesMedia);
    const std::string temporary = Upper(kZetaService) + ".~2.TMP";
    int seen = 0;
    const winshim::testing::ImageChange written = FirstChange([&](const winshim::testing::ImageChange& change) {
        return Upper(RenamedFrom(change)) == temporary && ++seen == 2;
    });
    ASSERT_NE(written.number, 0u) << "no change of " << temporary << " after its making";
    StopAt(written.number);
    ASSERT_TRUE(imagefiles::Exists(kZetaService + std::string(".~2.tmp")));
    EXPECT_EQ(testsupport::RunImageProgram(Quoted(kZeta.uninstaller) + " /S:"), 0);
    EXPECT_FALSE(imagefiles::Exists(kZetaService + std::string(".~2.tmp")));
    for (const char* suffix : kLookAlikes) EXPECT_EQ(imagefiles::Get(kZetaService + std::string(suffix)), "the user's");
    const Lines left = LeftAfterRestart();
    EXPECT_TRUE(left.empty()) << left.size() << " differences: " << Briefly(left);
}

// An install stopped after a copy's temporary took its file's name and a
// later change of the record went to the journal; then the user makes a file
// under the name that the install had announced for that temporary: the
// removal straight after leaves the user's file and takes all of the
// product's.
TEST_F(StoppedInstall, AFileTheUserMadeUnderANameTheStoppedInstallAnnouncedStays) {
    Prepare(PutZetaWithLookAlikesMedia);
    const std::string temporary = kZetaService + std::string(".~2.tmp");
    bool renamed = false;
    const winshim::testing::ImageChange journaled = FirstChange([&](const winshim::testing::ImageChange& change) {
        if (change.kind == "rename" && Upper(RenamedFrom(change)) == Upper(temporary)) renamed = true;
        return renamed && change.kind != "rename" && Upper(change.what).find("TAVFILES.ULJ") != std::string::npos;
    });
    ASSERT_NE(journaled.number, 0u) << "no write of the journal after the rename of " << temporary;
    StopAt(journaled.number + 1);
    ASSERT_FALSE(imagefiles::Exists(temporary));
    imagefiles::Put(temporary, "the user's, made later");
    // Made after the journal's last write, however coarse the host's clock.
    char system[MAX_PATH] = {};
    ASSERT_NE(GetSystemDirectoryA(system, sizeof system), 0u);
    WIN32_FIND_DATAA journal;
    HANDLE found = FindFirstFileA((std::string(system) + "\\TavFiles.ulj").c_str(), &journal);
    ASSERT_NE(found, INVALID_HANDLE_VALUE) << "no journal left by the stopped install";
    FindClose(found);
    uint64_t made = (static_cast<uint64_t>(journal.ftLastWriteTime.dwHighDateTime) << 32) |
                    journal.ftLastWriteTime.dwLowDateTime;
    made += 10000000ull;
    const FILETIME creation = {static_cast<DWORD>(made), static_cast<DWORD>(made >> 32)};
    HANDLE file = CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(SetFileTime(file, &creation, nullptr, nullptr));
    CloseHandle(file);
    EXPECT_EQ(testsupport::RunImageProgram(Quoted(kZeta.uninstaller) + " /S:"), 0);
    EXPECT_EQ(imagefiles::Get(temporary), "the user's, made later");
    const Lines left = LeftAfterRestart();
    EXPECT_EQ(left, Lines{"+ file " + temporary}) << Briefly(left);
}

// ZetaOemInf's install stopped right after CopyInf listed the name that
// SetupAPI would give its copy ("oem<N>.inf", with its ".PNF" and the INF
// it is made from, in one write of the record's journal) and before the
// call; then another vendor's driver install copies its INF, which takes
// that name, as every driver install takes the next number free.
class StoppedCopyInf : public StoppedInstall {
protected:
    void SetUp() override {
        Prepare(PutZetaOemInfMedia);
        std::vector<winshim::testing::ImageChange> changes;
        FirstChange([&](const winshim::testing::ImageChange& change) {
            changes.push_back(change);
            return false;
        });
        size_t copy = 0;
        while (copy < changes.size() && Upper(changes[copy].what).find("\\INF\\OEM") == std::string::npos) ++copy;
        ASSERT_LT(copy, changes.size()) << "no INF copied by SetupAPI";
        size_t announced = copy;
        while (announced > 0 && Upper(changes[announced].what).find("TAVFILES.ULJ") == std::string::npos) --announced;
        ASSERT_GT(announced, 0u) << "no line of the record's journal before the copy";
        // The copy's first change may be its companion's or a file staged
        // beside its name ("oem<N>.inf.~new"): the name is the copy's.
        listed_ = RenamedFrom(changes[copy]);
        const size_t inf = Upper(listed_).rfind(".INF");
        const size_t pnf = Upper(listed_).rfind(".PNF");
        listed_ = inf != std::string::npos ? listed_.substr(0, inf + 4)
                                           : listed_.substr(0, pnf) + ".inf";
        StopAt(changes[announced + 1].number);
        ASSERT_EQ(GetFileAttributesA(listed_.c_str()), INVALID_FILE_ATTRIBUTES) << "the copy was made";
        imagefiles::Put("C:\\OtherCD\\acme.inf", "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Printer\r\n"
                                                 "Provider=Acme\r\n");
        char copied[MAX_PATH] = {};
        ASSERT_TRUE(SetupCopyOEMInfA("C:\\OtherCD\\acme.inf", nullptr, SPOST_PATH, SP_COPY_NOOVERWRITE, copied,
                                     sizeof copied, nullptr, nullptr));
        ASSERT_EQ(Upper(copied), Upper(listed_)) << "the other vendor's copy took another name";
        imagefiles::RemoveBehindWindows("C:\\OtherCD");
    }
    // What must be left once the product went: the other vendor's copy and
    // its companion, as that vendor's install made them.
    void ExpectOnlyTheOthersCopyLeft() const {
        const std::string companion = listed_.substr(0, listed_.size() - 4) + ".PNF";
        const Lines left = LeftAfterRestart();
        EXPECT_EQ(left, (Lines{"+ file " + listed_, "+ file " + companion})) << Briefly(left);
        EXPECT_NE(imagefiles::Get(listed_).find("Provider=Acme"), std::string::npos);
    }
    std::string listed_;  // the name that the stopped install listed
};

TEST_F(StoppedCopyInf, TheRemovalStraightAfterLeavesTheOtherVendorsCopy) {
    EXPECT_EQ(testsupport::RunImageProgram(Quoted(kZeta.uninstaller) + " /S:"), 0);
    ExpectOnlyTheOthersCopyLeft();
}

TEST_F(StoppedCopyInf, AnInstallAgainAndItsRemovalLeaveTheOtherVendorsCopy) {
    EXPECT_EQ(testsupport::RunImageProgram(kZeta.installer), 0);
    ASSERT_TRUE(RestartIfAsked());
    EXPECT_EQ(testsupport::RunImageProgram(Quoted(kZeta.uninstaller) + " /S:"), 0);
    ExpectOnlyTheOthersCopyLeft();
}

// Enters a part in Zeta's install.map on the image, before Tools.Help; an
// empty text when it went well.
std::string AddZetaPart(const std::string& entry) {
    const std::string map = imagefiles::Get("C:\\ZetaCD\\install\\config\\install.map");
    const size_t at = map.find("Tools.Help=help.cif");
    if (at == std::string::npos) return "no Tools.Help in Zeta's install.map";
    imagefiles::Put("C:\\ZetaCD\\install\\config\\install.map", map.substr(0, at) + entry + "\r\n" + map.substr(at));
    return "";
}

// The medium that put puts, with one more part of Zeta: its entry in
// install.map (before Tools.Help) and its component description. An empty
// text when it went well.
std::string WithZetaPart(std::string (*put)(), const std::string& part, const std::string& cif,
                         const std::string& text) {
    const std::string error = put();
    if (!error.empty()) return error;
    const std::string added = AddZetaPart(part + "=" + cif);
    if (!added.empty()) return added;
    imagefiles::Put("C:\\ZetaCD\\install\\config\\" + cif, text);
    return "";
}

// Zeta's medium with one more part, Tools.Settings: settings files copied
// into the product's folder and into Windows' folder, each then set by an INI
// line, so that a copy made by a stopped install is newer than the medium's
// and a second install keeps it without listing it again. The medium's files
// are a day older than the install.
std::string PutZetaSettingsMedia() {
    const std::string put = WithZetaPart(PutZetaMedia, "Tools.Settings", "settings.cif",
                    "[Defines]\r\n"
                    "TOOLS_TARGET=$INSTALL_DIR$\\Tools\r\n"
                    "\r\n"
                    "[Settings]\r\n"
                    "Version=9.0.1\r\n"
                    "\r\n"
                    "[Settings_Actions]\r\n"
                    "File, COPY, \"$CD_ROOT_DIR$\\Tools\\PANEL.CFG\", \"$TOOLS_TARGET$\\PANEL.CFG\"\r\n"
                    "IniFile, UPDATE, \"$TOOLS_TARGET$\\PANEL.CFG\", \"Panel\", \"Installed\", \"1\"\r\n"
                    "File, COPY, \"$CD_ROOT_DIR$\\Tools\\ZETAPJ9.INI\", \"$WINDOWS_DIR$\\ZETAPJ9.INI\"\r\n"
                    "IniFile, UPDATE, \"$WINDOWS_DIR$\\ZETAPJ9.INI\", \"PageJet 9\", \"Installed\", \"1\"\r\n");
    if (!put.empty()) return put;
    const auto dayAgo = fs::file_time_type::clock::now() - std::chrono::hours(24);
    for (const char* name : {"PANEL.CFG", "ZETAPJ9.INI"}) {
        const std::string path = std::string("C:\\ZetaCD\\Tools\\") + name;
        imagefiles::Put(path, "[Panel]\r\nSkin=Blue\r\n");
        std::error_code ec;
        fs::last_write_time(imagefiles::HostPath(path), dayAgo, ec);
        if (ec) return "the time of " + path + " could not be set: " + ec.message();
    }
    return "";
}

std::string PutZetaJournalMedia() {
    const std::string put = WithZetaPart(PutZetaSettingsMedia, "Tools.Welcome", "welcome.cif",
                    "[Defines]\r\n"
                    "SHOWN=<ExistReg, HKLM, SOFTWARE\\Zeta\\Welcome, Shown>\r\n"
                    "\r\n"
                    "[Welcome]\r\n"
                    "Version=9.0.1\r\n"
                    "\r\n"
                    "[Welcome_ExtReq]\r\n"
                    "$SHOWN$, EQ, FALSE, , FRESH\r\n"
                    "$SHOWN$, EQ, TRUE\r\n"
                    "Error: the welcome's state cannot be read\r\n"
                    "\r\n"
                    "[Welcome_Actions]\r\n"
                    "File, COPYORMERGE, \"$CD_ROOT_DIR$\\Tools\\ZETANET.INI\", \"$WINDOWS_DIR$\\ZETANET.INI\"\r\n"
                    "[FRESH]RegistryEntry, ADD, HKLM, \"SOFTWARE\\Zeta\\Welcome\", \"Shown\", DWORD, \"1\"\r\n"
                    "CabFile, Expand, DriverCab, \"UNIDRVUI.DLL\", \"$INSTALL_DIR$\\Driver\\\", KeepExisting\r\n");
    if (!put.empty()) return put;
    imagefiles::Put("C:\\ZetaCD\\Tools\\ZETANET.INI", "[Network]\r\nPort=9100\r\n");
    return "";
}

// Makes the uninstaller the first part in Zeta's install.map on the image,
// so that a removal can follow an install stopped in any part after it; an
// empty text when it went well.
std::string ZetaUninstallerFirst() {
    const std::string mapPath = "C:\\ZetaCD\\install\\config\\install.map";
    std::string map = imagefiles::Get(mapPath);
    const std::string header = "[Components]\r\n", uninstaller = "Uninstaller=uninstaller.cif\r\n";
    const size_t entry = map.find(uninstaller);
    if (map.rfind(header, 0) != 0 || entry == std::string::npos) return "no uninstaller part in Zeta's install.map";
    map.erase(entry, uninstaller.size());
    map.insert(header.size(), uninstaller);
    imagefiles::Put(mapPath, map);
    return "";
}

std::string PutZetaLinesMedia() {
    const std::string put = WithZetaPart(PutZetaMedia, "Tools.Lines", "lines.cif",
                    "[Defines]\r\n"
                    "LINES_DIR=$COMMONFILES_DIR$\\Zeta Shared\\Settings\r\n"
                    "NOTES_DIR=$COMMONFILES_DIR$\\Zeta Shared Notes\r\n"
                    "EDITION=<ReadReg, HKLM, SOFTWARE\\Zeta\\Lines, Edition>\r\n"
                    "\r\n"
                    "[Lines]\r\n"
                    "Version=9.0.1\r\n"
                    "\r\n"
                    "[Lines_Actions]\r\n"
                    "IniFile, UPDATE, \"$LINES_DIR$\\ZETA.INI\", \"Products\", \"PageJet 9\", \"9.0.1\"\r\n"
                    "IniFile, UPDATE, \"$LINES_DIR$\\ZETA.INI\", \"PageJet 9\", \"Driver\", \"PageJet 9 PCL\"\r\n"
                    "TextFile, APPEND, \"$LINES_DIR$\\PRODUCTS.TXT\", \"Zeta PageJet 9\"\r\n"
                    "TextFile, APPEND, \"$LINES_DIR$\\PRODUCTS.TXT\", \"Zeta Tools 9\"\r\n"
                    "RegistryEntry, ADD, HKLM, \"SOFTWARE\\Zeta\\Lines\", \"Edition\", STR, \"Tools 9\"\r\n"
                    "TextFile, APPEND, \"$NOTES_DIR$\\NOTES.TXT\", \"PageJet 9 installed\"\r\n"
                    "IniFile, UPDATE, \"$NOTES_DIR$\\SETTINGS.INI\", \"Network\", \"Server\", \"zeta9\"\r\n"
                    "IniFile, UPDATE, \"$NOTES_DIR$\\SETTINGS.INI\", \"PageJet 9\", \"Queue\", \"IP_ZETA9\"\r\n"
                    "IniFile, UPDATE, \"$WINDOWS_DIR$\\win.ini\", \"windows\", \"device\", "
                    "\"Zeta PageJet 9,winspool,IP_ZETA9\"\r\n"
                    "\r\n"
                    "[Lines_Uninstall]\r\n"
                    "TextFile, DELETE, \"$LINES_DIR$\\PRODUCTS.TXT\", \"Zeta PageJet 9\"\r\n"
                    "TextFile, DELETE, \"$LINES_DIR$\\PRODUCTS.TXT\", \"Zeta $EDITION$\"\r\n");
    if (!put.empty()) return put;
    imagefiles::Put(kZetaNotes, kZetaPlainNotes);
    imagefiles::Put(kZetaUsersSettingsFile, kZetaUsersSettings);
    imagefiles::Put(kWinIni, kWindowsWinIni);
    return "";
}

std::string PutZetaLinesUsersLineMedia() {
    const std::string put = PutZetaLinesMedia();
    if (put.empty()) imagefiles::Put(kZetaNotes, kZetaUsersNotes);
    return put;
}

std::string PutZetaFreshExpansionMedia() {
    const std::string put = PutZetaJournalMedia();
    if (!put.empty()) return put;
    const std::string cif = "C:\\ZetaCD\\install\\config\\welcome.cif";
    std::string text = imagefiles::Get(cif);
    const size_t at = text.find("CabFile, Expand");
    if (at == std::string::npos) return "no expansion in the welcome's actions";
    text.insert(at, "[FRESH]");
    imagefiles::Put(cif, text);
    return "";
}

std::string PutZetaOemInfMedia() {
    const std::string put = PutZetaJournalMedia();
    if (!put.empty()) return put;
    const std::string cif = "C:\\ZetaCD\\install\\config\\driver.cif";
    std::string text = imagefiles::Get(cif);
    const std::string copied = "File, COPY, \"$DRIVER_SOURCE$\\ZETAPJ9.INF\", \"$DRIVER_TARGET$\\ZETAPJ9.INF\"\r\n";
    const size_t at = text.find(copied);
    if (at == std::string::npos) return "no copy of ZETAPJ9.INF in Zeta's driver.cif";
    text.insert(at + copied.size(), "CopyInf, \"$DRIVER_SOURCE$\\ZETAPJ9.INF\", 0, 0, \"\"\r\n");
    imagefiles::Put(cif, text);
    return ZetaUninstallerFirst();
}

std::string PutZetaUninstallerFirstMedia() {
    const std::string put = PutZetaMedia();
    return put.empty() ? ZetaUninstallerFirst() : put;
}

std::string PutZetaCommonMedia() {
    return WithZetaPart(PutZetaUninstallerFirstMedia, "Tools.Common", "common.cif",
                        "[Defines]\r\n"
                        "SHARED_DIR=$COMMONFILES_DIR$\\Zeta\\Shared\r\n"
                        "\r\n"
                        "[Common]\r\n"
                        "Version=9.0.1\r\n"
                        "\r\n"
                        "[Common_Actions]\r\n"
                        "File, COPY, \"$CD_ROOT_DIR$\\Tools\\PANEL.DLL\", \"$SHARED_DIR$\\Bin\\PANEL.DLL\"\r\n"
                        "File, COPY, \"$CD_ROOT_DIR$\\Tools\\*.DAT\", \"$SHARED_DIR$\\Data\\\"\r\n");
}

std::string PutZetaLinesFirstMedia() {
    const std::string put = PutZetaLinesMedia();
    return put.empty() ? ZetaUninstallerFirst() : put;
}

std::string PutZetaLinesUsersLineFirstMedia() {
    const std::string put = PutZetaLinesUsersLineMedia();
    return put.empty() ? ZetaUninstallerFirst() : put;
}

std::string PutZetaAgentMedia() {
    return WithZetaPart(PutZetaMedia, "Tools.Agent", "agent.cif", zeta::kAgentPart);
}

// The user's own: a file in the part's folder and a value beside the
// part's. An empty text when they were put.
std::string PutUsersOwn() {
    const std::string folder = "C:\\Program Files\\Zeta\\Omnibus\\";
    imagefiles::Put(folder + "NOTES.TXT", "my notes\r\n");
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Zeta\\PageJet9\\Omnibus", 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                        &key, nullptr) != ERROR_SUCCESS)
        return "the user's key could not be made";
    static const char note[] = "mine";
    const LONG set = RegSetValueExA(key, "Note", 0, REG_SZ, reinterpret_cast<const BYTE*>(note), sizeof note);
    RegCloseKey(key);
    return set == ERROR_SUCCESS ? "" : "the user's value could not be written";
}

std::string PutZetaOmnibusMedia() {
    const std::string put = PutZetaMedia();
    if (!put.empty()) return put;
    std::error_code ec;
    fs::copy(OMNIBUS_PART_DIR, imagefiles::HostPath("C:\\ZetaCD"),
             fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    if (ec) return "the omnibus part could not be copied: " + ec.message();
    const std::string added = AddZetaPart("Tools.Omnibus=omnibus.cif");
    if (!added.empty()) return added;
    const std::string own = "C:\\ZetaCD\\Omnibus\\";
    // The bidirectional communication is a component of its own, there
    // before the product: its removal goes through its library, which stays.
    if (!uninstalltest::CopyBuilt(TESTPROG_PROGRAM, own + "OMNIRUN.EXE") ||
        !uninstalltest::CopyBuilt(RUNLIB_LIBRARY, own + "OMNILIB.DLL") ||
        !uninstalltest::CopyBuilt(QXR_LIBRARY, "C:\\WINDOWS\\system32\\ZETAQXR.DLL"))
        return "the omnibus part's programs could not be copied";
    return PutUsersOwn();
}

// The first words of the action lines of a package's component files, by
// list: "install" (_Actions, _PreInstall, _PostInstall, _Cleanup) and
// "uninstall" (_Uninstall); a line's label ("[FRESH]") is not its keyword.
std::map<std::string, std::set<std::string>> ActionKeywords(const std::vector<std::string>& cifFiles) {
    std::map<std::string, std::set<std::string>> used;
    for (const std::string& file : cifFiles) {
        std::string list;
        for (std::string line : testsupport::SplitLines(testsupport::ReadFileBytes(file))) {
            while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
            if (line.empty() || line[0] == ';') continue;
            if (line[0] == '[' && line.back() == ']') {
                const std::string section = Upper(line.substr(1, line.size() - 2));
                auto endsWith = [&](const char* suffix) {
                    const std::string s = suffix;
                    return section.size() > s.size() && section.compare(section.size() - s.size(), s.size(), s) == 0;
                };
                list = endsWith("_UNINSTALL") ? "uninstall"
                       : endsWith("_ACTIONS") || endsWith("_PREINSTALL") || endsWith("_POSTINSTALL") || endsWith("_CLEANUP")
                           ? "install"
                           : "";
                continue;
            }
            if (list.empty()) continue;
            if (line[0] == '[') line = line.substr(line.find(']') + 1);
            const size_t comma = line.find(',');
            std::string word = line.substr(0, comma);
            word.erase(0, word.find_first_not_of(" \t"));
            word.erase(word.find_last_not_of(" \t") + 1);
            used[list].insert(Upper(word));
        }
    }
    return used;
}

// The omnibus package uses every action keyword of the engine's factory: in
// its install lines, and in its uninstall lines where the action has a
// removal form; and no word the factory does not know.
TEST(ZetaOmnibusPackage, UsesEveryActionKeyword) {
    std::vector<std::string> files;
    for (const char* folder : {ZETA_PACKAGE_DIR "/install/config", OMNIBUS_PART_DIR "/install/config"})
        for (const fs::directory_entry& entry : fs::directory_iterator(folder))
            if (Upper(entry.path().extension().string()) == ".CIF") files.push_back(entry.path().string());
    const std::map<std::string, std::set<std::string>> used = ActionKeywords(files);
    // What each action does at a removal; "BidiUnst" does nothing else.
    const std::set<std::string> withoutRemovalForm = {"INIFILE", "MSIPACKAGE", "REGISTERFONT", "UNZIP", "COPYINF", "CABFILE"};
    const std::set<std::string> removalOnly = {"BIDIUNST"};
    std::set<std::string> known;
    for (const CStdString& keyword : CustomFactory::KeywordNames()) {
        const std::string word = Upper(keyword.c_str());
        known.insert(word);
        if (!removalOnly.count(word)) {
            EXPECT_TRUE(used.count("install") && used.at("install").count(word)) << keyword << " in no install line";
        }
        if (!withoutRemovalForm.count(word)) {
            EXPECT_TRUE(used.count("uninstall") && used.at("uninstall").count(word))
                << keyword << " in no uninstall line";
        }
    }
    EXPECT_EQ(known.size(), 24u) << "the factory's keywords are not those this package was made for";
    for (const auto& list : used)
        for (const std::string& word : list.second)
            EXPECT_TRUE(known.count(word)) << word << " in an " << list.first << " line is no keyword of the factory";
}

}  // namespace
