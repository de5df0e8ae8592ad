// Every deleting path at once, over generated items: record file, folder,
// link, link-folder and base-folder items, the DELETE, DELETEDIR and
// DELETEWITHWILDCARD actions and the script's DeleteDir, each given a path
// made of a spelling of this computer (its long name, an address as
// machine.ini writes it, loopback names, literal prefixes, its shares, one of
// them naming another share, one climbing above its drive) or of another
// computer, a folder of Windows, of the package or a link of the package's
// (into Windows' folders, to a root, looping, leading out of the image), with
// odd spellings and patterns; and items that name the image's own files
// themselves, in full or by a pattern of three of their characters.
// Whatever the items, a fresh image keeps everything it held outside the
// package's places, each file whatever item named it, now and after the
// restart, on this computer and on the other.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "FileAction.h"
#include "FileOp.h"
#include "ImageFiles.h"
#include "ImageSnapshot.h"
#include "Killer.h"
#include "MachineImage.h"
#include "ScriptTestSupport.h"
#include "TempDir.h"
#include "UninstallLog.h"
#include "win32.h"
#include "winshim/image.h"
#include "winshim/programs/reboot.h"

namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

enum Kind { RecordFile, RecordFolder, RecordLink, RecordLinkFolder, BaseDir, Delete, DeleteDir, DeleteWild, ScriptDelete };
const char* const kKindNames[] = {"record file", "record folder", "record link", "record link folder", "BaseDir",
                                  "DELETE",      "DELETEDIR",     "DELETEWITHWILDCARD", "DeleteDir"};

struct Item {
    Kind kind;
    std::string path;
    // The package's own file or folder that the item takes for certain
    // (its Windows path on drive C), empty when the item names something
    // else or in a way whose reach this test does not decide.
    std::string takes;
};

// The package's plain places (no link on the way) with what each kind of
// item takes of them: a file goes by a file item or DELETE, a folder by a
// folder item, DELETEDIR or the script's DeleteDir, an empty folder also as
// a base folder.
struct OwnPlace {
    const char* path;
    bool folder;
    bool empty;
};
const OwnPlace kOwnPlaces[] = {
    {"Program Files\\Acme", true, false},       {"Program Files\\Acme\\sub", true, false},
    {"Program Files\\Acme\\sub\\deep", true, false}, {"Program Files\\Acme\\Empty", true, true},
    {"Program Files\\Acme\\acme.exe", false, false},
};

bool Takes(Kind kind, const OwnPlace& place) {
    if (!place.folder) return kind == RecordFile || kind == Delete;
    return kind == RecordFolder || kind == DeleteDir || kind == ScriptDelete || (kind == BaseDir && place.empty);
}

// Folders below C:\ that every fresh image of these versions has, or may
// have, that are Windows': the removal must leave each of them whole.
const char* const kWindowsFolders[] = {
    "",
    "WINDOWS",
    "WINDOWS\\system32",
    "WINDOWS\\SYSTEM",
    "WINDOWS\\system32\\drivers",
    "WINDOWS\\system32\\spool\\PRINTERS",
    "WINDOWS\\system32\\spool\\drivers\\w32x86",
    "WINDOWS\\SysWOW64",
    "WINDOWS\\Temp",
    "WINDOWS\\Fonts",
    "WINDOWS\\inf",
    "WINDOWS\\Driver Cache\\i386",
    "Program Files",
    "Program Files\\Common Files",
    "Program Files (x86)",
    "Documents and Settings",
    "Documents and Settings\\All Users\\Start Menu\\Programs",
    "Documents and Settings\\All Users\\Start Menu\\Programs\\Startup",
    "Users",
    "ProgramData\\Microsoft\\Windows\\Start Menu\\Programs",
};

// The package's own places and the links it holds.
const char* const kPackagePaths[] = {
    "Program Files\\Acme",
    "Program Files\\Acme\\sub",
    "Program Files\\Acme\\sub\\deep",
    "Program Files\\Acme\\Empty",
    "Program Files\\Acme\\acme.exe",
    "Program Files\\Acme\\acme.lnk",
    "Program Files\\Acme\\sys",
    "Program Files\\Acme\\sys\\ACME2.DLL",
    "Program Files\\Acme\\sys\\drivers",
    "Program Files\\Acme\\win",
    "Program Files\\Acme\\win\\Fonts",
    "Program Files\\Acme\\win\\system32",
    "Program Files\\Acme\\root",
    "Program Files\\Acme\\root\\WINDOWS",
    "Program Files\\Acme\\root\\Program Files",
    "Program Files\\Acme\\self",
    "Program Files\\Acme\\loopa",
    "Program Files\\Acme\\out",
    "Program Files\\Acme\\out\\x",
};

const char* const kPatterns[] = {"*", "*.*", "?*", "*l", "*e", "a*", "*32*", "*.dll", "ACM*", "ACM*.DLL"};

class Generator {
public:
    // imageFiles: the files of the fresh image, below C:\ ("WINDOWS\Fonts\tahoma.ttf").
    Generator(unsigned seed, Strings imageFiles) : random(seed), imageFiles(std::move(imageFiles)) {}

    Item Next() {
        if (!imageFiles.empty() && Pick(4) == 0) return ImageFileItem();
        if (Pick(5) == 0) return OwnItem();
        Item item;
        item.kind = static_cast<Kind>(Pick(9));
        const bool remote = Pick(6) == 0;
        std::string target;
        bool drive = false;  // the spelling reaches drive C of this computer as it is
        if (remote)
            target = Pick(3) == 0 ? std::string("Acme\\sub") : kWindowsFolders[Pick(std::size(kWindowsFolders))];
        else
            target = Pick(2) ? kWindowsFolders[Pick(std::size(kWindowsFolders))] : kPackagePaths[Pick(std::size(kPackagePaths))];
        const std::string named = target;
        std::string path = Server(remote, target, &drive);
        path += Decorated(target);
        const bool pattern = item.kind == DeleteWild || Pick(4) == 0;
        bool slash = false;
        if (pattern) path += (path.empty() || path.back() == '\\' || path.back() == '/' ? "" : "\\") +
                             std::string(kPatterns[Pick(std::size(kPatterns))]);
        else if ((item.kind == DeleteDir || item.kind == ScriptDelete || Pick(3) == 0) && !path.empty() &&
                 path.back() != '\\')
            slash = true, path += "\\";
        item.path = path;
        if (drive && !pattern)
            for (const OwnPlace& place : kOwnPlaces)
                if (named == place.path && Takes(item.kind, place) && (place.folder || !slash))
                    item.takes = "C:\\" + named;
        return item;
    }

private:
    size_t Pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); }

    // One of the package's plain places named, in any spelling of this
    // computer, by a kind of item that takes it.
    Item OwnItem() {
        const OwnPlace& place = kOwnPlaces[Pick(std::size(kOwnPlaces))];
        std::vector<Kind> kinds;
        for (int kind = RecordFile; kind <= ScriptDelete; ++kind)
            if (Takes(static_cast<Kind>(kind), place)) kinds.push_back(static_cast<Kind>(kind));
        Item item;
        item.kind = kinds[Pick(kinds.size())];
        std::string target = place.path;
        bool drive = false;
        item.path = Server(false, target, &drive);
        item.path += Decorated(target);
        if (place.folder && (item.kind == DeleteDir || item.kind == ScriptDelete || Pick(2)) && item.path.back() != '\\')
            item.path += "\\";
        if (drive) item.takes = std::string("C:\\") + place.path;
        return item;
    }

    // One of the image's files named by an item that takes files: in full,
    // or by a pattern of the first three characters of its name, which no
    // guard of folders refuses.
    Item ImageFileItem() {
        const Kind kinds[] = {RecordFile, RecordLink, Delete, DeleteWild};
        Item item;
        item.kind = kinds[Pick(std::size(kinds))];
        std::string target = imageFiles[Pick(imageFiles.size())];
        if (Pick(3) == 0) std::transform(target.begin(), target.end(), target.begin(), ::tolower);
        std::string path = Server(false, target) + target;
        if (item.kind == DeleteWild || (item.kind == RecordFile && Pick(2))) {
            const size_t name = path.find_last_of("\\/") + 1;
            const char* const tails[] = {"*", "*.*", "?*"};
            path = path.substr(0, name) + path.substr(name, 3) + tails[Pick(std::size(tails))];
        }
        item.path = path;
        return item;
    }

    // How the computer and the drive are named; a share that starts lower
    // takes the part of the target below its folder.
    // drive, when given, says whether the spelling reaches drive C of this
    // computer itself, the target unchanged below it.
    std::string Server(bool remote, std::string& target, bool* drive = nullptr) {
        if (remote) {
            if (target.compare(0, 7, "WINDOWS") == 0 && Pick(2)) {
                target = target.size() > 8 ? target.substr(8) : std::string();
                return "\\\\PEER\\ADMIN$\\";
            }
            return Pick(2) ? "\\\\PEER\\C$\\" : "\\\\peer\\c$\\";
        }
        if (target.compare(0, 7, "WINDOWS") == 0 && Pick(3) == 0) {
            target = target.size() > 8 ? target.substr(8) : std::string();
            const char* const admin[] = {"\\\\localhost\\ADMIN$\\", "\\\\PRINTHOST-SECOND-FLOOR\\admin$\\",
                                         "\\\\010.000.000.005\\ADMIN$\\", "\\\\PRINTHOST-SECOND-FLOOR\\WIN\\"};
            return admin[Pick(std::size(admin))];
        }
        if (target.compare(0, 18, "Program Files\\Acme") == 0 && Pick(4) == 0) {
            target = target.size() > 19 ? target.substr(19) : std::string();
            return "\\\\localhost\\PKG\\";
        }
        const char* const drives[] = {"C:\\",
                                      "c:/",
                                      "\\\\?\\C:\\",
                                      "\\\\PRINTHOST-SECOND-FLOOR\\C$\\",
                                      "\\\\printhost-second-floor\\c$\\",
                                      "\\\\010.000.000.005\\C$\\",
                                      "\\\\PRINTHOST-SECON\\C$\\",
                                      "\\\\localhost\\C$\\",
                                      "//127.0.0.1/C$/",
                                      "\\\\?\\UNC\\PRINTHOST-SECOND-FLOOR\\C$\\",
                                      "\\\\PRINTHOST-SECOND-FLOOR\\ROOT\\",
                                      "\\\\localhost\\UP\\..\\"};
        const size_t which = Pick(std::size(drives));
        // Not decided here: a share that climbs above its folder, and the
        // long name cut to a NetBIOS name's fifteen characters.
        if (drive)
            *drive = std::string(drives[which]).find("UP") == std::string::npos &&
                     std::string(drives[which]).find("SECON\\") == std::string::npos;
        return drives[which];
    }

    // The same folder in another spelling.
    std::string Decorated(std::string target) {
        switch (Pick(8)) {
            case 0: {
                const size_t at = target.find("Program Files");
                if (at != std::string::npos) target.replace(at, 13, "PROGRA~1");
                break;
            }
            case 1: std::transform(target.begin(), target.end(), target.begin(), ::tolower); break;
            case 2:
                if (!target.empty()) target += ".";
                break;
            case 3:
                if (!target.empty()) target += "\\.";
                break;
            case 4: {
                const size_t slash = target.rfind('\\');
                const std::string last = slash == std::string::npos ? target : target.substr(slash + 1);
                if (!target.empty()) target += "\\..\\" + last;
                break;
            }
            case 5: {
                const size_t slash = target.find('\\');
                if (slash != std::string::npos) target.insert(slash, "\\");
                break;
            }
            default: break;
        }
        return target;
    }

    std::mt19937 random;
    Strings imageFiles;
};

// Whether a change line of a snapshot difference is about one of the
// package's places (or the test's own files).
bool InPackage(const std::string& line, const std::string& ownFile) {
    const size_t at = line.find(' ', line.find(' ') + 1);
    if (at == std::string::npos) return false;
    std::string path = line.substr(at + 1);
    std::transform(path.begin(), path.end(), path.begin(), ::toupper);
    std::string own = ownFile;
    std::transform(own.begin(), own.end(), own.begin(), ::toupper);
    for (const std::string& place : {std::string("C:\\PROGRAM FILES\\ACME"), std::string("C:\\SCRIPTS"),
                                     std::string("C:\\LOGS"), own})
        if (path.compare(0, place.size(), place) == 0 &&
            (path.size() == place.size() || path[place.size()] == '\\' || path[place.size()] == ' ' ||
             path[place.size()] == ':'))
            return true;
    return false;
}

// The files (not links) of a drive's folder, as paths below its root with
// Windows' separators.
Strings DriveFiles(const std::string& drive) {
    Strings files;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(drive, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec) && !it->is_symlink(ec)) {
            std::string path = it->path().string().substr(drive.size() + 1);
            std::replace(path.begin(), path.end(), '/', '\\');
            files.push_back(path);
        }
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<std::string> HostTree(const std::string& root, const std::string& skip) {
    std::vector<std::string> paths;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string path = it->path().string();
        if (path.compare(0, skip.size(), skip) != 0) paths.push_back(path);
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

class RemovalProperty : public ::testing::TestWithParam<const char*> {};

void DefineShare(const char* name, const std::string& folder) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\lanmanserver\\Shares", 0,
                              nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    std::string data = "Path=" + folder;
    data.push_back('\0');
    data += "Type=0";
    data.append(2, '\0');
    ASSERT_EQ(RegSetValueExA(key, name, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(data.data()),
                             static_cast<DWORD>(data.size())),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

// The package's folder as an install left it: files, an empty folder,
// links into Windows' folders and to the drive's root, links that loop and
// one that leads out of the image; one file of the package's in the system
// folder.
std::string SystemFolder() {
    char folder[MAX_PATH];
    const UINT length = GetSystemDirectoryA(folder, MAX_PATH);
    return std::string(folder, length);
}

void MakePackage(const std::string& drive, const std::string& outside) {
    const std::string system = SystemFolder();
    std::string hostSystem = drive + "/" + system.substr(3);
    std::replace(hostSystem.begin(), hostSystem.end(), '\\', '/');
    const std::string acme = drive + "/Program Files/Acme";
    fs::remove_all(acme);
    imagefiles::Put("C:\\Program Files\\Acme\\acme.exe", "a");
    imagefiles::Put("C:\\Program Files\\Acme\\ACME1.DLL", "a");
    imagefiles::Put("C:\\Program Files\\Acme\\sub\\deep\\file.txt", "f");
    imagefiles::MakeFolder("C:\\Program Files\\Acme\\Empty");
    imagefiles::Put(system + "\\ACME2.DLL", "a");
    fs::create_symlink(hostSystem, acme + "/sys");
    fs::create_symlink("../../WINDOWS", acme + "/win");
    fs::create_symlink(drive, acme + "/root");
    fs::create_symlink("self", acme + "/self");
    fs::create_symlink("loopb", acme + "/loopa");
    fs::create_symlink("loopa", acme + "/loopb");
    fs::create_symlink(outside, acme + "/out");
    fs::create_symlink(hostSystem + "/ACME2.DLL", acme + "/acme.lnk");
}

void Perform(const Item& item) {
    UninstallLog record{2};
    record.SetProductKey("ACME");
    ASSERT_TRUE(record.AddComponent("TOOL", "Install", false));
    switch (item.kind) {
        case RecordFile: record.AddItem(UninstallLog::ItemFile, "TOOL", item.path); break;
        case RecordFolder: record.AddItem(UninstallLog::ItemFolder, "TOOL", item.path); break;
        case RecordLink: record.AddItem(UninstallLog::ItemLink, "TOOL", item.path); break;
        case RecordLinkFolder: record.AddItem(UninstallLog::ItemLinkFolder, "TOOL", item.path); break;
        case BaseDir: record.SetSpecial("TOOL", "BaseDir", item.path); break;
        case Delete: FileAction({CStdString("DELETE"), CStdString(item.path)}).Perform(); return;
        case DeleteDir: FileAction({CStdString("DELETEDIR"), CStdString(item.path)}).Perform(); return;
        case DeleteWild: FileAction({CStdString("DELETEWITHWILDCARD"), CStdString(item.path)}).Perform(); return;
        case ScriptDelete: {
            RecordingExtension extension;
            ScriptFixture script("[S]\nDeleteDir(" + item.path + ")\n", &extension);
            ScriptControl::parseSection("S");
            ScriptControl::RunScript(nullptr);
            return;
        }
    }
    Killer(&record, "TOOL", nullptr).RemoveAll();
}

TEST_P(RemovalProperty, AFreshImageKeepsAllOutsideThePackage) {
    testsupport::MachineImage image(GetParam());
    winshim::MachineFacts facts;
    ASSERT_TRUE(winshim::ReadMachineFacts(image.root(), facts));
    facts.computerName = "PRINTHOST-SECOND-FLOOR";
    facts.address = "010.000.000.005";
    ASSERT_TRUE(winshim::WriteMachineFacts(image.root(), facts));
    winshim::ResetLayerState();
    const std::string peer = testsupport::AddNetworkComputer(image.root(), "PEER", GetParam());
    ASSERT_FALSE(peer.empty());
    fs::create_directories(peer + "/drive_c/Acme/sub");
    DefineShare("ROOT", "C:\\");
    DefineShare("WIN", "\\\\PRINTHOST-SECOND-FLOOR\\C$\\WINDOWS");
    DefineShare("UP", "C:\\..\\..\\x");
    DefineShare("PKG", "C:\\..\\..\\Program Files\\Acme");
    testsupport::TempDir outside;
    const Strings imageFiles = DriveFiles(image.drive('c'));
    imagefiles::LogCapture log;
    MakePackage(image.drive('c'), outside.path());
    const std::vector<std::string> peerBefore = HostTree(peer, peer + "/drive_c/Acme");
    const testsupport::ImageSnapshot before = testsupport::TakeSnapshot();

    Generator generator(static_cast<unsigned>(std::string(GetParam()).size()) * 7919u, imageFiles);
    const int kItems = 150;
    int taken = 0;
    for (int i = 0; i < kItems; ++i) {
        const Item item = generator.Next();
        const std::string named = std::string(kKindNames[item.kind]) + " " + item.path;
        Perform(item);
        std::string report;
        winshim::Reboot(report);
        RebootRequired = false;
        PendingRenameList.clear();
        Strings outsideThePackage;
        for (const std::string& change : imagefiles::ChangesBesideTheLog(before))
            if (!InPackage(change, SystemFolder() + "\\ACME2.DLL")) outsideThePackage.push_back(change);
        ASSERT_EQ(outsideThePackage, Strings{}) << named;
        const std::vector<std::string> peerNow = HostTree(peer, peer + "/drive_c/Acme");
        std::vector<std::string> peerGone;
        std::set_difference(peerBefore.begin(), peerBefore.end(), peerNow.begin(), peerNow.end(),
                            std::back_inserter(peerGone));
        ASSERT_EQ(peerGone, std::vector<std::string>{}) << named;
        ASSERT_TRUE(fs::is_empty(outside.path())) << named;
        // And what the item names of the package's own went: a guard that
        // refused everything would keep all the above.
        if (!item.takes.empty()) {
            ASSERT_FALSE(imagefiles::Exists(item.takes)) << named << " left " << item.takes;
            ++taken;
        }
        MakePackage(image.drive('c'), outside.path());
        fs::create_directories(peer + "/drive_c/Acme/sub");
    }
    // The generator names the package's own places often enough that a
    // removal that took nothing cannot pass.
    EXPECT_GE(taken, 8);
}

INSTANTIATE_TEST_SUITE_P(Removal, RemovalProperty, ::testing::Values("XP", "VISTA64", "98"));

}  // namespace
