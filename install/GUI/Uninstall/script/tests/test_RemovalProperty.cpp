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
// restart, on this computer and on the other; and what the items name of
// the package's own plain places goes. Three products whose items overlap
// keep each other's (below).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "FileAction.h"
#include "FileOp.h"
#include "HasDriverList.h"
#include "ImageFiles.h"
#include "ImageSnapshot.h"
#include "Killer.h"
#include "MachineImage.h"
#include "Registry.h"
#include "ScriptTestSupport.h"
#include "TempDir.h"
#include "UninstallLog.h"
#include "win32.h"
#include "winshim/image.h"
#include "winshim/programs/reboot.h"
#include "winshim/testing.h"
#include "winshim/winspool/printimage.h"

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

// ---------------------------------------------------------------------------
// Three products on one computer whose records list overlapping items: the
// same file, folder, key or value in different spellings (case of the code
// page's letters, 8.3 names, shares, "..", "/"), items inside the others'
// folders, link folders and key items, a chain of keys that only what they
// list keeps, Windows' own files, a printer driver that two of them list
// with a printer of each, on a 64-bit Windows keys named in both registry
// views, a file that two install in two versions (the version check keeps
// the newer) and pairs of all in the list of renames at restart. Removed
// one by one in every order: after each removal everything that the
// products still installed list is there as it was, and what the removed
// ones listed that no other lists is gone; after the last the image is as
// before.

const char kSharedFolder[] = "C:\\Program Files\\Common Files\\Shared";
const char kPendingKey[] = "SYSTEM\\CurrentControlSet\\Control\\Session Manager";
const char kPendingValue[] = "PendingFileRenameOperations";
const char kMenuFolder[] = "Shared Menu";
const char kSharedDriver[] = "Shared Laser";

// What the items may name, and what lies beside them. Paths on drive C,
// keys below HKLM; a value is its key, "," and its name.
struct Thing {
    enum Type { File, Folder, Key, Value } type;
    std::string place;    // Windows path, or key (and ",name") below HKLM
    bool listable;        // an item may name it (else it only lies there)
    bool windows;         // Windows' own: no removal takes it
    bool link = false;    // a link (file) or link folder of the Start menu
    // Laid out by the products' installs (each copies its own version of
    // it), not by the layout.
    bool installed = false;
};

// The shapes that the world holds beside the plain ones; each is held by
// the property as a whole.
enum Shape {
    CodePageNames,   // keys, values and files named with the code page's letters
    ShortNames,      // Windows' files whose 8.3 name differs from their name
    LinkFolders,     // a Start-menu folder of links, with a link of nobody's
    KeyChains,       // keys that hold nothing but the key or value below them
    RegistryViews,   // on a 64-bit Windows, keys named in the 32-bit view's names too
    VersionKeptFile, // a file that two products install in two versions
    ShapeCount
};

// Whether the package's (32-bit) programs run on a 64-bit Windows, where
// the registry leads them into its 32-bit view.
bool ThirtyTwoBitView() {
    BOOL wow64 = FALSE;
    return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

// The file that two products carry in different versions.
const char kVersionedFile[] = "C:\\Program Files\\Common Files\\Shared\\core.dll";

std::string Upper(std::string text) {
    CharUpperBuffA(&text[0], static_cast<DWORD>(text.size()));
    return text;
}

// Whether a lies strictly inside b (paths and keys alike, compared as
// Windows compares names).
bool Inside(const std::string& a, const std::string& b) {
    const std::string ua = Upper(a), ub = Upper(b);
    return ua.size() > ub.size() + 1 && ua.compare(0, ub.size(), ub) == 0 && ua[ub.size()] == '\\';
}

bool Same(const std::string& a, const std::string& b) { return Upper(a) == Upper(b); }

// The key of a value thing, or the key thing itself.
std::string KeyOf(const Thing& thing) {
    return thing.type == Thing::Value ? thing.place.substr(0, thing.place.find(',')) : thing.place;
}

// A thing's place for containment: a value lies inside its key.
std::string Containable(const Thing& thing) {
    return thing.type == Thing::Value ? KeyOf(thing) + "\\," + thing.place.substr(thing.place.find(',') + 1)
                                      : thing.place;
}

bool IsContainer(const Thing& thing) { return thing.type == Thing::Folder || thing.type == Thing::Key; }

// The vendor's folder in the Start menu of all users.
std::string MenuFolder() {
    return Registry().ReadString("HKLM", "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                                 "Common Programs") +
           "\\" + kMenuFolder;
}

// The files of the fresh image whose 8.3 path differs from the path (a
// folder on the way with a long name): named so, they are Windows' still.
std::vector<std::string> WindowsFilesWithShortNames() {
    std::vector<std::string> files;
    std::string drive = imagefiles::HostPath("C:\\");
    while (!drive.empty() && drive.back() == '/') drive.pop_back();
    for (const std::string& file : DriveFiles(drive)) {
        const std::string path = "C:\\" + file;
        char shortPath[MAX_PATH] = "";
        const DWORD length = GetShortPathNameA(path.c_str(), shortPath, MAX_PATH);
        if (length > 0 && length < MAX_PATH && Upper(std::string(shortPath, length)) != Upper(path))
            files.push_back(path);
    }
    return files;
}

std::vector<Thing> World(const std::string& system, const std::vector<std::string>& windowsShortNamed) {
    const std::string shared = kSharedFolder;
    // "\xDC" is the capital U with diaeresis of the machine's code page.
    std::vector<Thing> world = {
        {Thing::Folder, shared, true, false},
        {Thing::Folder, shared + "\\Sub", true, false},
        {Thing::Folder, "C:\\Program Files\\Acme", true, false},
        {Thing::File, shared + "\\lib.dll", true, false},
        {Thing::File, shared + "\\b.dll", true, false},
        {Thing::File, shared + "\\readme.txt", false, false},
        {Thing::File, shared + "\\Sub\\c.dat", true, false},
        {Thing::File, shared + "\\Sub\\filler.txt", false, false},
        {Thing::File, "C:\\Program Files\\Acme\\acme.exe", true, false},
        {Thing::File, "C:\\Program Files\\Acme\\filler.txt", false, false},
        {Thing::File, system + "\\ACMERT.DLL", true, false},
        {Thing::File, system + "\\expand.exe", true, true},
        {Thing::Key, "SOFTWARE\\Shared", true, false},
        {Thing::Key, "SOFTWARE\\Shared\\Sub", true, false},
        {Thing::Key, "SOFTWARE\\Classes\\.shx\\ShellNew", true, false},
        {Thing::Value, "SOFTWARE\\Shared,V1", true, false},
        {Thing::Value, "SOFTWARE\\Shared,V2", true, false},
        {Thing::Value, "SOFTWARE\\Shared,Other", false, false},
        {Thing::Value, "SOFTWARE\\Shared\\Sub,Val", true, false},
        {Thing::Value, "SOFTWARE\\Shared\\Sub,Filler", false, false},
        {Thing::Value, "SOFTWARE\\Classes\\.shx\\ShellNew,NullFile", true, false},
        {Thing::Value, "SOFTWARE\\Classes\\.shx\\ShellNew,Command", true, false},
        {Thing::Value, "SOFTWARE\\Classes\\.shx\\ShellNew,Filler", false, false},
    };
    for (int shape = 0; shape < ShapeCount; ++shape) switch (static_cast<Shape>(shape)) {
        case CodePageNames:
            world.push_back({Thing::File, shared + "\\\xDC" "ber.dll", true, false});
            world.push_back({Thing::Folder, shared + "\\\xC4rger", true, false});
            world.push_back({Thing::File, shared + "\\\xC4rger\\\xF6l.dat", true, false});
            world.push_back({Thing::Value, "SOFTWARE\\Shared,\xC9t\xE9", true, false});
            break;
        case ShortNames:
            // The first and the last, so that the world stays of one size.
            if (!windowsShortNamed.empty()) world.push_back({Thing::File, windowsShortNamed.front(), true, true});
            if (windowsShortNamed.size() > 1) world.push_back({Thing::File, windowsShortNamed.back(), true, true});
            break;
        case LinkFolders: {
            const std::string menu = MenuFolder();
            world.push_back({Thing::Folder, menu, true, false, true});
            world.push_back({Thing::File, menu + "\\One.lnk", true, false, true});
            world.push_back({Thing::File, menu + "\\Two.lnk", true, false, true});
            world.push_back({Thing::File, menu + "\\Filler.lnk", false, false, true});
            break;
        }
        case KeyChains:
            // Nothing else lies in them: a removal that empties one prunes
            // it, and its parents up to the first that another lists.
            world.push_back({Thing::Key, "SOFTWARE\\Shared\\\xDC" "ber", true, false});
            world.push_back({Thing::Key, "SOFTWARE\\Shared\\\xDC" "ber\\Bl\xE4tter", true, false});
            world.push_back({Thing::Value, "SOFTWARE\\Shared\\\xDC" "ber\\Bl\xE4tter,\xC4nderung", true, false});
            break;
        case RegistryViews:
            // Every key below SOFTWARE may be named in both views (the
            // speller's choice); these hold nothing else, so that what stays
            // of them in either view shows.
            if (!ThirtyTwoBitView()) break;
            world.push_back({Thing::Key, "SOFTWARE\\V", true, false});
            world.push_back({Thing::Key, "SOFTWARE\\V\\View", true, false});
            world.push_back({Thing::Value, "SOFTWARE\\V\\View,Val", true, false});
            break;
        case VersionKeptFile:
            // Installed in each round by two products' copies with the
            // version check; no plain item names it.
            world.push_back({Thing::File, kVersionedFile, false, false, false, true});
            break;
        case ShapeCount: break;
    }
    return world;
}

// Win32 access to the things, through the layer as the removal sees them.
bool MakeFolders(const std::string& path) {
    for (size_t at = path.find('\\', 3); ; at = path.find('\\', at + 1)) {
        const std::string folder = path.substr(0, at);
        if (GetFileAttributesA(folder.c_str()) == INVALID_FILE_ATTRIBUTES && !CreateDirectoryA(folder.c_str(), nullptr))
            return false;
        if (at == std::string::npos) return true;
    }
}

bool WriteFileBytes(const std::string& path, const std::string& bytes) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                    written == bytes.size();
    CloseHandle(file);
    return ok;
}

// The file's bytes; "<none>" when it is not there.
std::string ReadFileBytes(const std::string& path) {
    std::string bytes;
    return imagefiles::ReadThroughLayer(path, bytes) ? bytes : "<none>";
}

bool FolderThere(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The value's data; "<none>" when it is not there, "<no key>" without its key.
std::string ReadValueData(const std::string& key, const std::string& name) {
    HKEY handle = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return "<no key>";
    DWORD type = 0, size = 0;
    std::string data = "<none>";
    if (RegQueryValueExA(handle, name.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
        data.assign(size, '\0');
        if (RegQueryValueExA(handle, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&data[0]), &size) !=
            ERROR_SUCCESS)
            data = "<unreadable>";
        data.resize(std::min<size_t>(size, data.size()));
    }
    RegCloseKey(handle);
    return data;
}

bool KeyThere(const std::string& key) {
    HKEY handle = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
    RegCloseKey(handle);
    return true;
}

// What a thing holds now: its bytes or data, "there" for a folder or key,
// "<none>" when it is gone.
std::string StateOf(const Thing& thing) {
    switch (thing.type) {
        case Thing::File: return ReadFileBytes(thing.place);
        case Thing::Folder: return FolderThere(thing.place) ? "there" : "<none>";
        case Thing::Key: return KeyThere(thing.place) ? "there" : "<none>";
        case Thing::Value: {
            const std::string data = ReadValueData(KeyOf(thing), thing.place.substr(thing.place.find(',') + 1));
            return data == "<no key>" ? "<none>" : data;
        }
    }
    return "<none>";
}

// The list of renames at restart as pairs.
using Pairs = std::vector<std::pair<std::string, std::string>>;

Pairs PendingPairs() {
    const std::string data = ReadValueData(kPendingKey, kPendingValue);
    Pairs pairs;
    if (data == "<none>" || data == "<no key>") return pairs;
    std::vector<std::string> strings;
    for (size_t start = 0; start < data.size();) {
        size_t end = data.find('\0', start);
        if (end == std::string::npos) end = data.size();
        strings.push_back(data.substr(start, end - start));
        start = end + 1;
    }
    for (size_t i = 0; i + 1 < strings.size() && !strings[i].empty(); i += 2)
        pairs.emplace_back(strings[i], strings[i + 1]);
    return pairs;
}

void SetPendingPairs(const Pairs& pairs) {
    std::string data;
    for (const auto& pair : pairs) data += pair.first + '\0' + pair.second + '\0';
    data += '\0';
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kPendingKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, kPendingValue, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(data.data()),
                             static_cast<DWORD>(data.size())),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

// The file a pair replaces or deletes at restart.
std::string PairFile(const std::pair<std::string, std::string>& pair) {
    std::string path = pair.second.empty() ? pair.first : pair.second;
    if (!path.empty() && path[0] == '!') path.erase(0, 1);
    if (path.compare(0, 4, "\\??\\") == 0) path.erase(0, 4);
    return path;
}

// Lays the things out as an install of both products left them, and the
// list of renames at restart with a pair for each listable file and one of
// another program.
// The products' installation media.
const char kMedia[] = "C:\\Media";

// Takes away whatever a layout left, the list of renames at restart aside.
void ClearLayout() {
    Registry().DeleteKeyTree("HKLM", "SOFTWARE\\Shared");
    Registry().DeleteKeyTree("HKLM", "SOFTWARE\\Classes\\.shx");
    Registry().DeleteKeyTree("HKLM", "SOFTWARE\\V");
    for (const std::string& folder :
         {std::string(kSharedFolder), std::string("C:\\Program Files\\Acme"), MenuFolder(), std::string(kMedia)})
        fs::remove_all(imagefiles::HostPath(folder));
}

void LayOut(const std::vector<Thing>& world) {
    ClearLayout();
    Pairs pairs;
    for (const Thing& thing : world) {
        if (thing.installed) continue;
        if (thing.windows) {
            if (thing.type == Thing::File) pairs.emplace_back("\\??\\" + thing.place + ".new", "!\\??\\" + thing.place);
            continue;
        }
        switch (thing.type) {
            case Thing::Folder: ASSERT_TRUE(MakeFolders(thing.place)) << thing.place; break;
            case Thing::File: {
                const std::string folder = thing.place.substr(0, thing.place.rfind('\\'));
                ASSERT_TRUE(MakeFolders(folder)) << thing.place;
                ASSERT_TRUE(WriteFileBytes(thing.place, "bytes of " + thing.place)) << thing.place;
                if (!thing.listable) break;
                // A replacement at restart, or (the first file) a deletion.
                if (pairs.empty())
                    pairs.emplace_back("\\??\\" + thing.place, "");
                else
                    pairs.emplace_back("\\??\\" + thing.place + ".new", "!\\??\\" + thing.place);
                break;
            }
            case Thing::Key: {
                HKEY key = nullptr;
                ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, thing.place.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                          nullptr, &key, nullptr),
                          ERROR_SUCCESS);
                RegCloseKey(key);
                break;
            }
            case Thing::Value: {
                HKEY key = nullptr;
                ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, KeyOf(thing).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                          nullptr, &key, nullptr),
                          ERROR_SUCCESS);
                const std::string data = "data of " + thing.place;
                RegSetValueExA(key, thing.place.substr(thing.place.find(',') + 1).c_str(), 0, REG_SZ,
                               reinterpret_cast<const BYTE*>(data.c_str()), static_cast<DWORD>(data.size() + 1));
                RegCloseKey(key);
                break;
            }
        }
    }
    pairs.emplace_back("\\??\\C:\\Other\\x.new", "!\\??\\C:\\Other\\x.dll");
    SetPendingPairs(pairs);
}

// One product's item: the thing it names (index into the world, or -1 for
// the list of renames at restart) and how its record spells it.
struct Listed {
    int thing;
    int type;  // UninstallLog item type
    std::string text;
};

class Speller {
public:
    Speller(unsigned seed, const std::vector<Thing>& world) : random(seed), world(world), views(ThirtyTwoBitView()) {
        for (const Thing& thing : world) {
            char shortPath[MAX_PATH] = "";
            const DWORD length = thing.type == Thing::File || thing.type == Thing::Folder
                                     ? GetShortPathNameA(thing.place.c_str(), shortPath, MAX_PATH)
                                     : 0;
            shortForms.push_back(length > 0 && length < MAX_PATH ? std::string(shortPath, length) : thing.place);
        }
    }

    size_t Pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); }

    // How many registry items named their key in the 32-bit view's name,
    // and how many of those as the view's node below HKCR.
    int viewNames = 0;
    int classesRootNodeNames = 0;

    // A product's items: a few of the listable things (and the list of
    // renames at restart), each in a spelling of its own.
    std::vector<Listed> Items() {
        std::vector<Listed> items;
        const size_t count = 2 + Pick(6);
        for (size_t n = 0; n < count; ++n) {
            if (Pick(8) == 0) {
                items.push_back({-1, UninstallLog::ItemRegValue,
                                 std::string(Pick(2) ? "HKLM," : "hklm,") + kPendingKey + "," + kPendingValue});
                continue;
            }
            const int index = static_cast<int>(Pick(world.size()));
            const Thing& thing = world[index];
            if (!thing.listable) continue;
            switch (thing.type) {
                case Thing::File:
                    items.push_back({index, thing.link ? UninstallLog::ItemLink : UninstallLog::ItemFile,
                                     Path(index, false)});
                    break;
                case Thing::Folder:
                    items.push_back({index, thing.link ? UninstallLog::ItemLinkFolder : UninstallLog::ItemFolder,
                                     Path(index, true)});
                    break;
                case Thing::Key: items.push_back({index, UninstallLog::ItemRegKey, RegistryItem(thing)}); break;
                case Thing::Value: items.push_back({index, UninstallLog::ItemRegValue, RegistryItem(thing)}); break;
            }
        }
        return items;
    }

private:
    // Flips the case of every letter, those of the code page beyond ASCII
    // included.
    static std::string Flipped(std::string text) {
        // The lower-case letter of each capital, as the code page folds them.
        static const std::vector<char> lower = [] {
            std::vector<char> table(256, 0);
            for (int c = 1; c < 256; ++c) {
                char upper = static_cast<char>(c);
                CharUpperBuffA(&upper, 1);
                if (upper != static_cast<char>(c)) table[static_cast<unsigned char>(upper)] = static_cast<char>(c);
            }
            return table;
        }();
        for (char& c : text) {
            char upper = c;
            CharUpperBuffA(&upper, 1);
            if (upper != c)
                c = upper;
            else if (lower[static_cast<unsigned char>(c)])
                c = lower[static_cast<unsigned char>(c)];
        }
        return text;
    }

    // A path in a spelling of this computer: drive or share, short names,
    // separators, "." and "..", trailing dots, case. A literal prefix takes
    // the rest as it is: only names and case vary below it.
    std::string Path(int index, bool folder) {
        // Windows' files whose 8.3 name differs are named so half the time.
        std::string rest = (Pick(world[index].windows ? 2 : 4) == 0 ? shortForms[index] : world[index].place).substr(3);
        const bool inShared = Inside(world[index].place, kSharedFolder);
        const char* const prefixes[] = {"C:\\",
                                        "c:\\",
                                        "\\\\PRINTHOST-SECOND-FLOOR\\C$\\",
                                        "\\\\printhost-second-floor\\c$\\",
                                        "\\\\localhost\\C$\\",
                                        "\\\\127.0.0.1\\C$\\",
                                        "\\\\010.000.000.005\\C$\\",
                                        "\\\\PRINTHOST-SECOND-FLOOR\\ROOT\\",
                                        "\\\\?\\C:\\",
                                        "\\\\?\\UNC\\PRINTHOST-SECOND-FLOOR\\C$\\",
                                        "share"};
        std::string prefix = prefixes[Pick(std::size(prefixes))];
        if (prefix == "share") {
            if (!inShared) {
                prefix = "C:\\";
            } else {
                // This computer's share of the shared folder; a share's root
                // is no folder item.
                prefix = "\\\\PRINTHOST-SECOND-FLOOR\\SHARED\\";
                rest = world[index].place.substr(std::strlen(kSharedFolder) + 1);
            }
        }
        const bool literal = prefix.compare(0, 4, "\\\\?\\") == 0;
        switch (Pick(literal ? 3 : 8)) {
            case 0: break;
            case 1: rest = Flipped(rest); break;
            case 2: std::transform(rest.begin(), rest.end(), rest.begin(), ::toupper); break;
            case 3: std::replace(rest.begin(), rest.end(), '\\', '/'); break;
            case 4: {
                const size_t slash = rest.rfind('\\');
                if (slash != std::string::npos) {
                    const size_t before = rest.rfind('\\', slash - 1);
                    const std::string parent = rest.substr(before == std::string::npos ? 0 : before + 1,
                                                           slash - (before == std::string::npos ? 0 : before + 1));
                    rest.insert(slash, "\\..\\" + parent);
                }
                break;
            }
            case 5: rest += "."; break;
            case 6: {
                const size_t slash = rest.find('\\');
                if (slash != std::string::npos) rest.insert(slash, "\\.");
                break;
            }
            default: rest = Flipped(rest) + "."; break;
        }
        std::string path = prefix + rest;
        if (folder && Pick(2)) path += "\\";
        return path;
    }

    // A registry item: the root's case, a key's case, the classes key as
    // HKCR, the value name's case; on a 64-bit Windows half the time the
    // key's name in the 32-bit view (SOFTWARE\Wow6432Node\..., for the
    // classes also Classes\Wow6432Node\..., HKCR,Wow6432Node\... or the
    // link Wow6432Node\Classes\...), so that one product names a key as
    // HKCR,X and another as HKCR,Wow6432Node\X or
    // HKLM,SOFTWARE\Classes\Wow6432Node\X.
    std::string RegistryItem(const Thing& thing) {
        std::string key = KeyOf(thing);
        std::string root = Pick(2) ? "HKLM" : "hklm";
        const std::string software = "SOFTWARE\\", classes = "SOFTWARE\\Classes\\", node = "Wow6432Node\\";
        const bool inClasses = key.compare(0, classes.size(), classes) == 0;
        bool viewNamed = false, classesRoot = false;
        if (views && key.compare(0, software.size(), software) == 0 && Pick(2)) {
            viewNamed = true;
            if (inClasses && Pick(2)) {
                key.insert(classes.size(), node);
                classesRoot = Pick(2) != 0;
                if (classesRoot) ++classesRootNodeNames;
            } else {
                key.insert(software.size(), node);
            }
        }
        if (inClasses && !viewNamed && Pick(2)) classesRoot = true;
        if (classesRoot) {
            root = Pick(2) ? "HKCR" : "hkcr";
            key = key.substr(classes.size());
        }
        if (viewNamed) ++viewNames;
        if (Pick(2)) key = Flipped(key);
        std::string item = root + "," + key;
        if (thing.type == Thing::Value) {
            std::string name = thing.place.substr(thing.place.find(',') + 1);
            if (Pick(2)) name = Flipped(name);
            item += "," + name;
        }
        return item;
    }

    std::mt19937 random;
    const std::vector<Thing>& world;
    const bool views;  // the registry has a 32-bit view
    std::vector<std::string> shortForms;
};

const char* const kProducts[] = {"ACME", "BETA", "GAMMA"};
constexpr int kProductCount = 3;

// Whether the items reach the thing: name it, or hold it in a folder or
// key that they name.
bool Reach(const std::vector<Listed>& items, const std::vector<Thing>& world, const Thing& thing) {
    for (const Listed& item : items) {
        if (item.thing < 0) continue;
        const Thing& listed = world[item.thing];
        if (Same(listed.place, thing.place) && listed.type == thing.type) return true;
        if (IsContainer(listed) && ((listed.type == Thing::Folder) == (thing.type <= Thing::Folder)) &&
            Inside(Containable(thing), listed.place))
            return true;
    }
    return false;
}

// Whether the items name the thing itself.
bool Named(const std::vector<Listed>& items, const std::vector<Thing>& world, const Thing& thing) {
    for (const Listed& item : items)
        if (item.thing >= 0 && world[item.thing].type == thing.type && Same(world[item.thing].place, thing.place))
            return true;
    return false;
}

// Whether the thing holds something that the items reach (a folder or key
// above what they name).
bool Holds(const std::vector<Listed>& items, const std::vector<Thing>& world, const Thing& thing) {
    if (!IsContainer(thing)) return false;
    for (const Listed& item : items)
        if (item.thing >= 0 && ((world[item.thing].type <= Thing::Folder) == (thing.type <= Thing::Folder)) &&
            Inside(Containable(world[item.thing]), thing.place))
            return true;
    return false;
}

// Whether what the removed product names on the way to the thing lies
// inside a folder or key of the other's without the other naming it:
// whether the other's container keeps it is not decided here.
bool Undecided(const std::vector<Listed>& removed, const std::vector<Listed>& other, const std::vector<Thing>& world,
               const Thing& thing) {
    for (const Listed& item : removed) {
        if (item.thing < 0) continue;
        const Thing& named = world[item.thing];
        const bool reaches = (Same(named.place, thing.place) && named.type == thing.type) ||
                             (IsContainer(named) && Inside(Containable(thing), named.place));
        if (!reaches) continue;
        bool namedByOther = false, insideOthers = false;
        for (const Listed& kept : other) {
            if (kept.thing < 0) continue;
            const Thing& container = world[kept.thing];
            if (Same(container.place, named.place) && container.type == named.type) namedByOther = true;
            if (IsContainer(container) && Inside(Containable(named), container.place)) insideOthers = true;
        }
        if (insideOthers && !namedByOther) return true;
    }
    return false;
}

// The printers that use the driver (exact name, as the spooler keeps it).
std::vector<std::string> PrintersOfDriver(const std::string& driver) {
    std::vector<std::string> printers;
    for (const winshim::PrinterDescription& printer : winshim::ListPrinters())
        if (printer.driver == driver) printers.push_back(printer.name);
    return printers;
}

bool DriverThere(const std::string& driver) {
    for (const winshim::DriverDescription& installed : winshim::ListPrinterDrivers())
        if (installed.name == driver) return true;
    return false;
}

// What the product's uninstaller does with the spooler before its
// components go: each installed driver that its lists name and no list of
// another product still installed names goes, with the printers that use
// it (the gathering's choice and the engine's steps).
void RemoveProductsDrivers(UninstallLog& record) {
    const std::map<std::string, CStdString> others = DriversOfOtherProducts(record);
    for (const winshim::DriverDescription& driver : winshim::ListPrinterDrivers()) {
        if (!HasDriverList(driver.name.c_str(), record, -1) ||
            others.count(CStdString(driver.name.c_str()).MakeLower()))
            continue;
        for (const std::string& name : PrintersOfDriver(driver.name)) {
            PRINTER_DEFAULTSA defaults = {nullptr, nullptr, PRINTER_ALL_ACCESS};
            HANDLE printer = nullptr;
            ASSERT_TRUE(OpenPrinterA(const_cast<char*>(name.c_str()), &printer, &defaults)) << name;
            EXPECT_TRUE(DeletePrinter(printer)) << name;
            ClosePrinter(printer);
        }
        EXPECT_TRUE(DeletePrinterDriverExA(nullptr, nullptr, const_cast<char*>(driver.name.c_str()),
                                           DPD_DELETE_UNUSED_FILES, 0))
            << driver.name;
    }
}

void RemoveProduct(UninstallLog& record, const char* product) {
    record.SetProductKey(product);
    RemoveProductsDrivers(record);
    Killer(&record, "TOOL", nullptr).RemoveAll();
    record.RemoveComponent("TOOL", false);
}

// One product's install of the versioned file as its install does it: a
// copy from its media with the version check, which keeps an installed
// copy that is newer (listing it too, as another's record lists it). The
// target is spelled as the product's script names it.
void InstallVersioned(UninstallLog& record, const char* product, const char* version, const std::string& target) {
    record.SetProductKey(product);
    record.SetCurrentComponent("TOOL");
    const std::string folder = std::string(kMedia) + "\\" + product, media = folder + "\\core.dll";
    ASSERT_TRUE(MakeFolders(folder)) << folder;
    ASSERT_TRUE(WriteFileBytes(media, std::string("core ") + version)) << media;
    ASSERT_TRUE(winshim::testing::SetFileVersion(media.c_str(), version)) << media;
    ASSERT_TRUE(FileAction({CStdString("COPY"), CStdString(media), CStdString(target)}).Perform()) << target;
    // The version travels with the file, as its resource would.
    const std::string installed = ReadFileBytes(kVersionedFile);
    ASSERT_EQ(installed.rfind("core ", 0), 0u) << installed;
    ASSERT_TRUE(winshim::testing::SetFileVersion(kVersionedFile, installed.substr(5).c_str()));
}

// The sections of the record that carry the product's key.
std::vector<std::string> SectionsOf(UninstallLog& record, const std::string& product) {
    std::vector<std::string> sections;
    for (IniSection* section : record.GetSections()) {
        const std::string name = section->GetName();
        const size_t comma = name.rfind(',');
        if (comma != std::string::npos && Same(name.substr(comma + 1), product)) sections.push_back(name);
    }
    return sections;
}

// The items of the products at those indices, as one list.
std::vector<Listed> Joined(const std::vector<Listed> items[], const std::vector<int>& products) {
    std::vector<Listed> joined;
    for (int p : products) joined.insert(joined.end(), items[p].begin(), items[p].end());
    return joined;
}

class Products : public ::testing::TestWithParam<const char*> {};

TEST_P(Products, EachKeepsWhatTheOthersListAndTheLastLeavesTheImageAsBefore) {
    testsupport::MachineImage image(GetParam());
    winshim::MachineFacts facts;
    ASSERT_TRUE(winshim::ReadMachineFacts(image.root(), facts));
    facts.computerName = "PRINTHOST-SECOND-FLOOR";
    facts.address = "010.000.000.005";
    ASSERT_TRUE(winshim::WriteMachineFacts(image.root(), facts));
    winshim::ResetLayerState();
    DefineShare("ROOT", "C:\\");
    DefineShare("SHARED", kSharedFolder);
    imagefiles::LogCapture log;
    winshim::DriverDescription driver;
    driver.name = kSharedDriver;
    driver.driverFile = "UNIDRV.DLL";
    driver.dataFile = "LASER.GPD";
    driver.configFile = "UNIDRVUI.DLL";
    // The image as it is before any product: the spooler has had a driver
    // (it keeps the keys of its environment's versions).
    {
        std::string error;
        ASSERT_TRUE(winshim::AddPrinterDriver(driver, error)) << error;
        ASSERT_TRUE(DeletePrinterDriverExA(nullptr, nullptr, const_cast<char*>(kSharedDriver),
                                           DPD_DELETE_UNUSED_FILES, 0));
    }
    const testsupport::ImageSnapshot fresh = testsupport::TakeSnapshot();
    const Pairs freshPairs = PendingPairs();
    const std::vector<Thing> world = World(SystemFolder(), WindowsFilesWithShortNames());
    LayOut(world);
    const unsigned seed = static_cast<unsigned>(std::string(GetParam()).size()) * 104729u;
    Speller speller(seed, world);

    // Every order of removal comes up in turn.
    std::vector<std::vector<int>> orders;
    std::vector<int> order = {0, 1, 2};
    do orders.push_back(order); while (std::next_permutation(order.begin(), order.end()));

    const int kRounds = 120;
    const auto versioned =
        std::find_if(world.begin(), world.end(), [](const Thing& thing) { return thing.installed; });
    int kept = 0, taken = 0, driverKept = 0, newerKept = 0;
    // The installs' copies record into the process's record, as in Setup.
    UninstallLog& installs = GlobalUninstallLog();
    for (int round = 0; round < kRounds; ++round) {
        LayOut(world);

        std::vector<Listed> items[kProductCount];
        for (auto& list : items) list = speller.Items();
        UninstallLog record{2};
        std::string named;
        for (int p = 0; p < kProductCount; ++p) {
            record.SetProductKey(kProducts[p]);
            ASSERT_TRUE(record.AddComponent("TOOL", "Install", false));
            named += std::string("\n") + kProducts[p] + ":";
            for (const Listed& item : items[p]) {
                ASSERT_TRUE(record.AddItem(item.type, "TOOL", item.text)) << item.text;
                named += "\n  " + item.text;
            }
        }
        // The versioned file: two of the products install it, the newer
        // version first or last (six rounds each in turn, so that every
        // order of removal meets both), the second naming it by its 8.3
        // name half the time. Each lists it as its install did.
        int newer = -1, older = -1;
        if (versioned != world.end()) {
            const int first = static_cast<int>(speller.Pick(kProductCount));
            const int second = (first + 1 + static_cast<int>(speller.Pick(kProductCount - 1))) % kProductCount;
            const bool newerFirst = (static_cast<size_t>(round) / 6) % 2 == 0;
            std::string secondTarget = kVersionedFile;
            char shortFolder[MAX_PATH] = "";
            const DWORD length = GetShortPathNameA(kSharedFolder, shortFolder, MAX_PATH);
            if (speller.Pick(2) && length > 0 && length < MAX_PATH)
                secondTarget = std::string(shortFolder, length) + "\\core.dll";
            installs.Clear();
            for (int p : {first, second}) {
                installs.SetProductKey(kProducts[p]);
                ASSERT_TRUE(installs.AddComponent("TOOL", "Install", false));
            }
            ASSERT_NO_FATAL_FAILURE(
                InstallVersioned(installs, kProducts[first], newerFirst ? "2.0.0.0" : "1.0.0.0", kVersionedFile));
            ASSERT_NO_FATAL_FAILURE(
                InstallVersioned(installs, kProducts[second], newerFirst ? "1.0.0.0" : "2.0.0.0", secondTarget));
            // The removal reads what the installs recorded. (A record of
            // its own: the places of keys are read once per record, for one
            // image.)
            for (int p : {first, second}) {
                installs.SetProductKey(kProducts[p]);
                CStdStringList recorded;
                installs.GetItems(UninstallLog::ItemFile, "TOOL", recorded);
                record.SetProductKey(kProducts[p]);
                for (const CStdString& item : recorded)
                    ASSERT_TRUE(record.AddItem(UninstallLog::ItemFile, "TOOL", item)) << item;
            }
            const int index = static_cast<int>(versioned - world.begin());
            items[first].push_back({index, UninstallLog::ItemFile, kVersionedFile});
            items[second].push_back({index, UninstallLog::ItemFile, secondTarget});
            newer = newerFirst ? first : second;
            older = newerFirst ? second : first;
            named += std::string("\n") + kProducts[first] + " installed the " + (newerFirst ? "newer " : "older ") +
                     kVersionedFile + ", then " + kProducts[second] + " the " + (newerFirst ? "older" : "newer") +
                     " as " + secondTarget;
        }
        std::vector<std::string> before;
        for (const Thing& thing : world) before.push_back(StateOf(thing));
        const Pairs pairsBefore = PendingPairs();
        // The shared driver: two of the products list it (in a spelling of
        // their own, in either list) with a printer each.
        const int notListing = static_cast<int>(speller.Pick(kProductCount));
        std::vector<std::string> printers;
        {
            std::string error;
            ASSERT_TRUE(winshim::AddPrinterDriver(driver, error)) << error;
        }
        for (int p = 0; p < kProductCount; ++p) {
            if (p == notListing) continue;
            record.SetProductKey(kProducts[p]);
            std::string spelled = kSharedDriver;
            if (speller.Pick(2)) spelled = Upper(spelled);
            ASSERT_TRUE(record.SetSpecial(speller.Pick(3) ? "DriverListNew" : "DriverList", spelled.c_str(), "1"));
            named += std::string("\n") + kProducts[p] + " lists the driver as " + spelled;
            winshim::PrinterDescription printer;
            printer.name = std::string("Laser of ") + kProducts[p];
            printer.driver = kSharedDriver;
            printer.port = "LPT1:";
            std::string error;
            ASSERT_TRUE(winshim::AddPrinter(printer, error)) << error;
            printers.push_back(printer.name);
        }
        const std::vector<int>& removal = orders[static_cast<size_t>(round) % orders.size()];
        std::string orderText;
        for (int p : removal) orderText += std::string(" ") + kProducts[p];
        SCOPED_TRACE("seed " + std::to_string(seed) + ", round " + std::to_string(round) + ", removed in the order" +
                     orderText + named);

        std::vector<int> removed, remaining(removal.begin(), removal.end());
        for (size_t step = 0; step < removal.size(); ++step) {
            const int goes = removal[step];
            SCOPED_TRACE(std::string("after the removal of ") + kProducts[goes]);
            const Pairs pairsBetween = PendingPairs();
            std::vector<bool> fileBetween;
            for (const auto& pair : pairsBetween) fileBetween.push_back(ReadFileBytes(PairFile(pair)) != "<none>");

            RemoveProduct(record, kProducts[goes]);
            removed.push_back(goes);
            remaining.erase(remaining.begin());
            const std::vector<Listed> gone = Joined(items, removed), staying = Joined(items, remaining);
            EXPECT_EQ(SectionsOf(record, kProducts[goes]), std::vector<std::string>{})
                << "a product that went left sections of its own";

            for (size_t t = 0; t < world.size(); ++t) {
                const Thing& thing = world[t];
                const std::string now = StateOf(thing);
                if (thing.windows) {
                    EXPECT_EQ(now, before[t]) << thing.place << " is Windows'";
                } else if (Reach(staying, world, thing) || Holds(staying, world, thing)) {
                    // Listed by one that stays, inside what it lists, or above it.
                    if (Undecided(gone, staying, world, thing)) continue;
                    // A folder or key that held only what went is emptied
                    // and pruned, up to the first that one that stays lists
                    // or that holds what it lists.
                    if (IsContainer(thing) && Holds(gone, world, thing) && !Named(staying, world, thing) &&
                        !Holds(staying, world, thing))
                        continue;
                    if (thing.type == Thing::Folder || thing.type == Thing::Key)
                        EXPECT_NE(now, "<none>") << thing.place << " another keeps";
                    else
                        EXPECT_EQ(now, before[t]) << thing.place << " another keeps";
                    ++kept;
                } else if (Reach(gone, world, thing)) {
                    // Also a folder or key that stayed for what a product
                    // that went since listed inside it.
                    EXPECT_EQ(now, "<none>") << thing.place << " that only the removed listed stayed";
                    ++taken;
                } else if (!Holds(gone, world, thing)) {
                    EXPECT_EQ(now, before[t]) << thing.place << " which no item names";
                }
            }

            // The driver and the printers on it stay while a product that
            // lists it does, and go with the last.
            bool listed = false;
            for (int p : remaining) listed = listed || p != notListing;
            EXPECT_EQ(DriverThere(kSharedDriver), listed) << "the driver " << kSharedDriver;
            for (const std::string& printer : printers) {
                const std::vector<std::string> on = PrintersOfDriver(kSharedDriver);
                EXPECT_EQ(std::find(on.begin(), on.end(), printer) != on.end(), listed) << "the printer " << printer;
            }
            if (listed && goes != notListing) ++driverKept;

            // The newer copy stays for the product whose older copy the
            // version check kept it over, after the newer's product went.
            if (goes == newer && std::find(remaining.begin(), remaining.end(), older) != remaining.end()) {
                EXPECT_EQ(ReadFileBytes(kVersionedFile), "core 2.0.0.0")
                    << "the newer copy that " << kProducts[older] << " relies on";
                ++newerKept;
            }

            // The renames at restart: another's pairs and those of files that
            // stay are kept; those of files that the removal took go with
            // them when the removed product listed the list.
            const bool listsRenames = std::any_of(items[goes].begin(), items[goes].end(),
                                                  [](const Listed& item) { return item.thing < 0; });
            const Pairs pairsAfter = PendingPairs();
            // A folder of a removed one's (also one that stayed for what a
            // product that went since listed inside) that holds only what
            // waits for the restart waits for it too: a deletion pair.
            Pairs added, kept;
            for (const auto& pair : pairsAfter) {
                if (std::find(pairsBetween.begin(), pairsBetween.end(), pair) != pairsBetween.end()) {
                    kept.push_back(pair);
                    continue;
                }
                std::string folder = PairFile(pair);
                while (!folder.empty() && folder.back() == '\\') folder.pop_back();
                const bool ownFolder = pair.second.empty() && std::any_of(world.begin(), world.end(), [&](const Thing& t) {
                    return t.type == Thing::Folder && Same(t.place, folder) && Reach(gone, world, t);
                });
                // A file of a removed one's that a rename waiting for the
                // restart brings back then: its deletion follows the rename.
                const bool renamedInto = std::any_of(pairsBetween.begin(), pairsBetween.end(), [&](const auto& p) {
                    return !p.second.empty() && Same(PairFile(p), folder);
                });
                const bool ownArrival =
                    pair.second.empty() && renamedInto && std::any_of(world.begin(), world.end(), [&](const Thing& t) {
                        return t.type == Thing::File && !t.windows && Same(t.place, folder) && Reach(gone, world, t);
                    });
                EXPECT_TRUE(ownFolder || ownArrival) << pair.first << " -> " << pair.second << " was added";
            }
            if (step == 0 && listsRenames) {
                Pairs expected;
                for (const auto& pair : pairsBefore)
                    if (ReadFileBytes(PairFile(pair)) != "<none>" || PairFile(pair) == "C:\\Other\\x.dll")
                        expected.push_back(pair);
                EXPECT_EQ(kept, expected);
            }
            for (size_t i = 0; i < pairsBetween.size(); ++i) {
                const auto& pair = pairsBetween[i];
                const bool there = std::find(pairsAfter.begin(), pairsAfter.end(), pair) != pairsAfter.end();
                const bool file = ReadFileBytes(PairFile(pair)) != "<none>" || PairFile(pair) == "C:\\Other\\x.dll";
                if (file) {
                    EXPECT_TRUE(there) << pair.second << " was dropped, its file stays";
                } else if (fileBetween[i] && listsRenames) {
                    EXPECT_FALSE(there) << pair.first << " -> " << pair.second << " outlived the file the removal took";
                }
            }
            if (HasFailure()) break;
        }
        if (HasFailure()) break;
    }
    // After the last removal nothing of the products is left beyond what
    // the layout put there for nobody (the things no item may name, the
    // renames at restart of others): without those, the image is as before
    // (checked when every round ran: the first failing round ends the test).
    installs.Clear();
    installs.SetCurrentComponent("");
    if (HasFailure()) return;
    ClearLayout();
    DeleteFileA((SystemFolder() + "\\ACMERT.DLL").c_str());
    if (freshPairs.empty()) {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kPendingKey, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
            RegDeleteValueA(key, kPendingValue);
            RegCloseKey(key);
        }
    } else {
        SetPendingPairs(freshPairs);
    }
    std::vector<std::string> changes;
    for (const std::string& change : testsupport::DiffSnapshots(fresh, testsupport::TakeSnapshot()))
        if (Upper(change).find("C:\\LOGS\\") == std::string::npos) changes.push_back(change);  // the test's own log
    EXPECT_EQ(changes, std::vector<std::string>{});
    // Enough of each side came up that neither a removal that took nothing
    // nor one that took everything passes, and the driver was kept for
    // another product.
    EXPECT_GE(kept, kRounds);
    EXPECT_GE(taken, kRounds);
    EXPECT_GE(driverKept, kRounds / 3);
    // The newer copy stayed for the product that kept it, and on a 64-bit
    // Windows the keys were named in both views.
    if (versioned != world.end()) {
        EXPECT_GE(newerKept, kRounds / 8);
    }
    if (ThirtyTwoBitView()) {
        EXPECT_GE(speller.viewNames, kRounds);
        EXPECT_GT(speller.classesRootNodeNames, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Removal, Products, ::testing::Values("XP", "VISTA64"));

// On a 64-bit Windows the package's 32-bit programs reach one key by both
// names of the 32-bit view: what one product lists under Wow6432Node the
// other lists without it. Removing either keeps it for the other, removing
// both takes it, in both orders, and no key of either view stays.
TEST(TwoProductsOnX64, TheNamesOfTheThirtyTwoBitViewAreOneKeyForBoth) {
    const char* const spellings[] = {"SOFTWARE\\Wow6432Node\\V\\View", "SOFTWARE\\V\\View"};
    for (const int first : {0, 1}) {
        SCOPED_TRACE(std::string(kProducts[first]) + " removed first");
        testsupport::MachineImage image("VISTA64");
        imagefiles::LogCapture log;
        UninstallLog record{2};
        for (int p = 0; p < 2; ++p) {
            // Each product wrote its key as it names it, with a value of its own.
            HKEY key = nullptr;
            ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, spellings[p], 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                      nullptr),
                      ERROR_SUCCESS);
            ASSERT_EQ(RegSetValueExA(key, kProducts[p], 0, REG_SZ, reinterpret_cast<const BYTE*>("1"), 2),
                      ERROR_SUCCESS);
            RegCloseKey(key);
            record.SetProductKey(kProducts[p]);
            ASSERT_TRUE(record.AddComponent("TOOL", "Install", false));
            ASSERT_TRUE(record.AddItem(UninstallLog::ItemRegKey, "TOOL", std::string("HKLM,") + spellings[p]));
        }
        RemoveProduct(record, kProducts[first]);
        for (const char* spelling : spellings) {
            EXPECT_TRUE(KeyThere(spelling)) << spelling << " the other lists";
            EXPECT_EQ(ReadValueData(spelling, kProducts[1 - first]), std::string("1", 2)) << spelling;
        }
        RemoveProduct(record, kProducts[1 - first]);
        for (const char* spelling : spellings)
            for (REGSAM view : {REGSAM(0), REGSAM(KEY_WOW64_64KEY)}) {
                HKEY key = nullptr;
                EXPECT_NE(RegOpenKeyExA(HKEY_LOCAL_MACHINE, spelling, 0, KEY_READ | view, &key), ERROR_SUCCESS)
                    << spelling << (view ? " (64-bit view)" : "") << " stayed after both went";
                if (key) RegCloseKey(key);
            }
        for (const char* windows : {"SOFTWARE\\Wow6432Node", "SOFTWARE\\Microsoft\\Windows\\CurrentVersion"})
            EXPECT_TRUE(KeyThere(windows)) << windows << " is Windows'";
    }
}

}  // namespace
