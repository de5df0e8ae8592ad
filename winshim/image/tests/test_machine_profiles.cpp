/*
 * Checks the simulated Windows machines that BuildMachineProfile builds for each supported version
 * name. It covers the fixed facts (version numbers, locale, drives), the registry values a program
 * reads to detect the version and find folders, the folders and files laid out on disk, and the
 * format of every registry entry. Small helpers search a profile's registry vector, folder list
 * and file list without regard to case, and turn string data into text by dropping its trailing
 * NUL. Most tests walk the kCases table and build a fresh profile for each row. Later tests add
 * spot checks for values, keys and files that only some versions have.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "machine_profiles.h"
#include "win32.h"

namespace {

using winshim::detail::BuildMachineProfile;
using winshim::detail::MachineProfile;
using winshim::detail::RegistryEntry;

// The hive prefixes end in a backslash so full key paths can be built by plain concatenation.
const std::string kHKLM = "HKEY_LOCAL_MACHINE\\";
const std::string kHKCU = "HKEY_CURRENT_USER\\";
const std::string kWindowsKey = kHKLM + "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
const std::string kWindowsNtKey = kHKLM + "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
// The shell-folder subpaths have no hive, so the same text can be joined to HKEY_CURRENT_USER,
// HKEY_LOCAL_MACHINE or HKEY_USERS\.Default.
const std::string kShellFolders = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
const std::string kUserShellFolders = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
const std::string kEnvironment = kHKLM + "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
const std::string kPrint = kHKLM + "SYSTEM\\CurrentControlSet\\Control\\Print";

// Lowercases ASCII letters only, by adding 32 (for example 'A' 65 becomes 'a' 97); every other
// byte is left as it is. The string is taken by value, so the caller's copy is not changed.
std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
}

// Building failure is recorded as a non-fatal failure with the version name and error text, and
// the default-constructed profile is still returned. The calling test then keeps running and
// reports further mismatches instead of stopping.
MachineProfile Build(const std::string& os) {
    MachineProfile p;
    std::string error;
    EXPECT_TRUE(BuildMachineProfile(os, p, error)) << os << ": " << error;
    return p;
}

// Returns the first value entry whose key and name both match without case. Key-only entries are
// skipped because they have no name or data. The pointer points into p.registry, so p must outlive
// it.
const RegistryEntry* Find(const MachineProfile& p, const std::string& key, const std::string& name) {
    for (const RegistryEntry& e : p.registry)
        if (!e.keyOnly && Lower(e.key) == Lower(key) && Lower(e.name) == Lower(name)) return &e;
    return nullptr;
}

// True when any entry, value or key-only, sits at the key itself or anywhere below it. The
// appended backslash keeps one key from matching another that only shares a prefix: "...\\A"
// matches "...\\a\\b" but not "...\\ab".
bool HasKey(const MachineProfile& p, const std::string& key) {
    for (const RegistryEntry& e : p.registry)
        if (Lower(e.key) == Lower(key) || Lower(e.key).rfind(Lower(key) + "\\", 0) == 0) return true;
    return false;
}

// A string value's text, or "<missing>" / "<type N>" when it is not a string.
std::string Text(const MachineProfile& p, const std::string& key, const std::string& name,
                 DWORD type = REG_SZ) {
    const RegistryEntry* e = Find(p, key, name);
    if (!e) return "<missing>";
    // A type mismatch is reported with the stored numeric type, so a failure shows what was
    // actually written. For example, a REG_EXPAND_SZ value read as REG_SZ gives "<type 2>".
    if (e->type != type) return "<type " + std::to_string(e->type) + ">";
    if (e->data.empty()) return "<no data>";
    // Drops the last byte, the terminating NUL that EntriesAreWellFormed requires of string data.
    // For example, the four bytes "x86\0" give "x86".
    return std::string(e->data.begin(), e->data.end() - 1);
}

// Matches a whole folder path without case. Parents are not implied, so a folder counts only if
// the profile lists it.
bool HasFolder(const MachineProfile& p, const std::string& folder) {
    for (const std::string& f : p.folders)
        if (Lower(f) == Lower(folder)) return true;
    return false;
}

// One row of expectations per version name: its facts, its key folders and the version text that
// detection reads.
struct VersionCase {
    const char* os;
    bool nt;
    // Compared against MachineFacts and, as decimal text, against CurrentBuildNumber on the NT
    // family.
    DWORD major, minor, build;
    int servicePack;
    const char* csd;  // 9x: SubVersionNumber
    bool x64;
    const char* windows;
    const char* system;
    const char* version;  // 9x VersionNumber, NT CurrentVersion
    const char* desktop;
    const char* commonDesktop;
    const char* driverFolder;  // the printer-driver folder of the running driver version
};

// Rows must stay in the order KnownOperatingSystems returns, because the first test compares the
// two lists element by element. The csd texts are compared exactly, spaces included (" " for 98, "
// A " for 98SE). An empty csd on an NT row means CSDVersion must be absent.
const VersionCase kCases[] = {
    {"95", false, 4, 0, 950, 0, "", false, "C:\\WINDOWS", "C:\\WINDOWS\\SYSTEM", "4.00.950",
     "C:\\WINDOWS\\Desktop", "C:\\WINDOWS\\All Users\\Desktop", "C:\\WINDOWS\\SYSTEM"},
    {"98", false, 4, 10, 1998, 0, " ", false, "C:\\WINDOWS", "C:\\WINDOWS\\SYSTEM", "4.10.1998",
     "C:\\WINDOWS\\Desktop", "C:\\WINDOWS\\All Users\\Desktop", "C:\\WINDOWS\\SYSTEM"},
    {"98SE", false, 4, 10, 2222, 0, " A ", false, "C:\\WINDOWS", "C:\\WINDOWS\\SYSTEM", "4.10.2222",
     "C:\\WINDOWS\\Desktop", "C:\\WINDOWS\\All Users\\Desktop", "C:\\WINDOWS\\SYSTEM"},
    {"ME", false, 4, 90, 3000, 0, " ", false, "C:\\WINDOWS", "C:\\WINDOWS\\SYSTEM", "4.90.3000",
     "C:\\WINDOWS\\Desktop", "C:\\WINDOWS\\All Users\\Desktop", "C:\\WINDOWS\\SYSTEM"},
    {"NT4", true, 4, 0, 1381, 6, "Service Pack 6", false, "C:\\WINNT", "C:\\WINNT\\system32", "4.0",
     "C:\\WINNT\\Profiles\\Owner\\Desktop", "C:\\WINNT\\Profiles\\All Users\\Desktop",
     "C:\\WINNT\\system32\\spool\\drivers\\w32x86\\2"},
    {"2000", true, 5, 0, 2195, 4, "Service Pack 4", false, "C:\\WINNT", "C:\\WINNT\\system32", "5.0",
     "C:\\Documents and Settings\\Owner\\Desktop", "C:\\Documents and Settings\\All Users\\Desktop",
     "C:\\WINNT\\system32\\spool\\drivers\\w32x86\\3"},
    {"XP", true, 5, 1, 2600, 2, "Service Pack 2", false, "C:\\WINDOWS", "C:\\WINDOWS\\system32", "5.1",
     "C:\\Documents and Settings\\Owner\\Desktop", "C:\\Documents and Settings\\All Users\\Desktop",
     "C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3"},
    {"2003", true, 5, 2, 3790, 1, "Service Pack 1", false, "C:\\WINDOWS", "C:\\WINDOWS\\system32", "5.2",
     "C:\\Documents and Settings\\Owner\\Desktop", "C:\\Documents and Settings\\All Users\\Desktop",
     "C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3"},
    {"XP64", true, 5, 2, 3790, 2, "Service Pack 2", true, "C:\\WINDOWS", "C:\\WINDOWS\\system32", "5.2",
     "C:\\Documents and Settings\\Owner\\Desktop", "C:\\Documents and Settings\\All Users\\Desktop",
     "C:\\WINDOWS\\system32\\spool\\drivers\\x64\\3"},
    {"VISTA", true, 6, 0, 6000, 0, "", false, "C:\\Windows", "C:\\Windows\\System32", "6.0",
     "C:\\Users\\Owner\\Desktop", "C:\\Users\\Public\\Desktop", "C:\\Windows\\System32\\spool\\drivers\\w32x86\\3"},
    {"VISTA64", true, 6, 0, 6000, 0, "", true, "C:\\Windows", "C:\\Windows\\System32", "6.0",
     "C:\\Users\\Owner\\Desktop", "C:\\Users\\Public\\Desktop", "C:\\Windows\\System32\\spool\\drivers\\x64\\3"},
};

TEST(MachineProfiles, EveryKnownVersionIsCoveredInReleaseOrder) {
    std::vector<std::string> expected;
    for (const VersionCase& c : kCases) expected.push_back(c.os);
    // Vector equality checks both the names and their order, so each new version needs a row in
    // kCases at its release position.
    EXPECT_EQ(winshim::KnownOperatingSystems(), expected);
    // With no version chosen, the profile is XP.
    EXPECT_STREQ(winshim::DefaultOperatingSystem(), "XP");
}

// Checks each version's MachineFacts against the table, plus facts shared by all versions: US
// English language ids (1033), code pages 1252 and 437, a fixed C: drive with free space and a
// CD-ROM D: drive.
TEST(MachineProfiles, FactsOfEveryVersion) {
    for (const VersionCase& c : kCases) {
        // Tags every failure in this iteration with the version name, so one failing row is easy
        // to tell apart from the others.
        SCOPED_TRACE(c.os);
        MachineProfile p = Build(c.os);
        const winshim::MachineFacts& f = p.facts;
        EXPECT_EQ(f.os, c.os);
        EXPECT_EQ(f.nt, c.nt);
        EXPECT_EQ(f.major, c.major);
        EXPECT_EQ(f.minor, c.minor);
        EXPECT_EQ(f.build, c.build);
        EXPECT_EQ(f.servicePack, c.servicePack);
        EXPECT_EQ(f.csdVersion, c.csd);
        EXPECT_EQ(f.x64, c.x64);
        EXPECT_EQ(f.ansiCodePage, 1252u);
        EXPECT_EQ(f.oemCodePage, 437u);
        EXPECT_EQ(f.userLangId, 1033);
        EXPECT_EQ(f.systemLangId, 1033);
        // rfind with start position 0 only looks at offset 0, so this is a prefix test on the user
        // SID.
        EXPECT_EQ(f.userSid.rfind("S-1-5-21-", 0), 0u) << f.userSid;
        EXPECT_GE(f.processors, 1u);
        // ASSERT ends the test here if there are fewer than two drives, before drives[1] is
        // indexed.
        ASSERT_EQ(f.drives.size(), 2u);
        EXPECT_EQ(f.drives[0].letter, 'C');
        EXPECT_EQ(f.drives[0].type, "fixed");
        EXPECT_GT(f.drives[0].freeMB, 0u);
        EXPECT_EQ(f.drives[1].letter, 'D');
        EXPECT_EQ(f.drives[1].type, "cdrom");
    }
}

TEST(MachineProfiles, VersionValuesThatDetectionReads) {
    for (const VersionCase& c : kCases) {
        SCOPED_TRACE(c.os);
        MachineProfile p = Build(c.os);
        // The 9x rows check only the 9x-style values under the Windows key, then skip the NT
        // checks.
        if (!c.nt) {
            EXPECT_EQ(Text(p, kWindowsKey, "VersionNumber"), c.version);
            EXPECT_EQ(Text(p, kWindowsKey, "SubVersionNumber"), c.csd);
            // Detection tries the 9x key first, so the NT key must be absent here...
            EXPECT_FALSE(HasKey(p, kWindowsNtKey));
            continue;
        }
        // ...and the 9x value absent on the NT family.
        EXPECT_EQ(Text(p, kWindowsKey, "VersionNumber"), "<missing>");
        EXPECT_EQ(Text(p, kWindowsNtKey, "CurrentVersion"), c.version);
        // The build number is stored as decimal text, so XP's 2600 must read "2600".
        EXPECT_EQ(Text(p, kWindowsNtKey, "CurrentBuildNumber"), std::to_string(c.build));
        // An empty csd, as on the VISTA rows, means no service pack, and the value must not exist
        // at all rather than be empty.
        EXPECT_EQ(Text(p, kWindowsNtKey, "CSDVersion"), *c.csd ? c.csd : "<missing>");
        EXPECT_EQ(Text(p, kWindowsNtKey, "SystemRoot"), c.windows);
        // Only requires "Windows" somewhere in ProductName; the exact product text is not pinned.
        EXPECT_NE(Text(p, kWindowsNtKey, "ProductName").find("Windows"), std::string::npos);
        if (c.x64) {
            // The WOW64 view of the key tells 32-bit programs the same version.
            const std::string wow = kHKLM + "SOFTWARE\\Wow6432Node\\Microsoft\\Windows NT\\CurrentVersion";
            EXPECT_EQ(Text(p, wow, "CurrentVersion"), c.version);
            EXPECT_EQ(Text(p, wow, "CSDVersion"), *c.csd ? c.csd : "<missing>");
        }
    }
}

TEST(MachineProfiles, FoldersAndTheValuesThatNameThem) {
    for (const VersionCase& c : kCases) {
        SCOPED_TRACE(c.os);
        MachineProfile p = Build(c.os);
        // Each named folder from the table must be created; the streamed path shows which one is
        // missing.
        for (const char* folder : {c.windows, c.system, c.desktop, c.commonDesktop, c.driverFolder})
            EXPECT_TRUE(HasFolder(p, folder)) << folder;
        EXPECT_TRUE(HasFolder(p, std::string(c.windows) + "\\Fonts"));
        EXPECT_TRUE(HasFolder(p, std::string(c.windows) + "\\inf"));
        EXPECT_TRUE(HasFolder(p, std::string(c.windows) + "\\Temp"));
        EXPECT_TRUE(HasFolder(p, "C:\\Program Files\\Common Files"));
        // Comparing the bool with x64 requires the x86 folders on 64-bit versions and forbids them
        // on 32-bit ones.
        EXPECT_EQ(HasFolder(p, "C:\\Program Files (x86)"), c.x64);
        EXPECT_EQ(HasFolder(p, std::string(c.windows) + "\\SysWOW64"), c.x64);

        EXPECT_EQ(Text(p, kWindowsKey, "ProgramFilesDir"), "C:\\Program Files");
        EXPECT_EQ(Text(p, kWindowsKey, "CommonFilesDir"), "C:\\Program Files\\Common Files");
        // The "(x86)" values exist only on 64-bit versions; on 32-bit ones Text returns
        // "<missing>".
        EXPECT_EQ(Text(p, kWindowsKey, "ProgramFilesDir (x86)"), c.x64 ? "C:\\Program Files (x86)" : "<missing>");
        EXPECT_EQ(Text(p, kWindowsKey, "CommonFilesDir (x86)"),
                  c.x64 ? "C:\\Program Files (x86)\\Common Files" : "<missing>");
        EXPECT_EQ(Text(p, kHKCU + kShellFolders, "Desktop"), c.desktop);
        EXPECT_EQ(Text(p, kHKLM + kShellFolders, "Common Desktop"), c.commonDesktop);
        // 9x writes the Fonts value in upper case ("\\FONTS") while the folder list has "\\Fonts".
        // The case-blind HasFolder still treats both as the same folder.
        EXPECT_EQ(Text(p, kHKCU + kShellFolders, "Fonts"), std::string(c.windows) + (c.nt ? "\\Fonts" : "\\FONTS"));
        // The all-users desktop of 9x is the default user's.
        EXPECT_EQ(Text(p, "HKEY_USERS\\.Default\\" + kShellFolders, "Desktop"), c.nt ? "<missing>" : c.desktop);

        EXPECT_EQ(Text(p, kEnvironment, "PROCESSOR_ARCHITECTURE"), c.x64 ? "AMD64" : "x86");
        // NT stores TEMP as REG_EXPAND_SZ naming %SystemRoot%, while 9x stores a literal REG_SZ
        // path. Asking for the wrong type would yield "<type N>" and fail.
        const std::string temp = Text(p, kEnvironment, "TEMP", c.nt ? REG_EXPAND_SZ : REG_SZ);
        EXPECT_EQ(temp, c.nt ? "%SystemRoot%\\TEMP" : "C:\\WINDOWS\\TEMP");
        EXPECT_EQ(Text(p, kEnvironment, "windir", c.nt ? REG_EXPAND_SZ : REG_SZ), c.nt ? "%SystemRoot%" : c.windows);
    }
}

// Every value under a Shell Folders key, in any hive, must name a folder the profile creates. At
// least ten such values must exist, so the loop cannot pass with nothing to check.
TEST(MachineProfiles, EveryShellFolderValueNamesACreatedFolder) {
    for (const VersionCase& c : kCases) {
        SCOPED_TRACE(c.os);
        MachineProfile p = Build(c.os);
        int count = 0;
        for (const RegistryEntry& e : p.registry) {
            // This is a substring test on the lowered key, so it matches under HKCU, HKLM and
            // HKEY_USERS\.Default alike. It does not match User Shell Folders, where "User " sits
            // between "Explorer\\" and "Shell Folders".
            if (e.keyOnly || Lower(e.key).find(Lower(kShellFolders)) == std::string::npos) continue;
            ++count;
            // Drops the trailing NUL, as Text does, to get the path text.
            std::string path(e.data.begin(), e.data.end() - 1);
            EXPECT_TRUE(HasFolder(p, path)) << e.key << " " << e.name << " = " << path;
        }
        EXPECT_GE(count, 10);
        // User Shell Folders of the NT family name the same folders through
        // the environment.
        const std::string personal = Text(p, kHKCU + kUserShellFolders, "Personal", c.nt ? REG_EXPAND_SZ : REG_SZ);
        if (c.nt) {
            EXPECT_EQ(personal.rfind("%USERPROFILE%\\", 0), 0u) << personal;
        } else {
            EXPECT_EQ(personal, "C:\\My Documents");
        }
    }
}

// Folders are created on the host as written, so two spellings of one
// parent would make two host folders for one Windows folder.
TEST(MachineProfiles, FoldersAgreeOnTheCaseOfTheirParents) {
    // Walks the names from KnownOperatingSystems rather than kCases, so a version added there is
    // covered even before it has a table row.
    for (const std::string& os : winshim::KnownOperatingSystems()) {
        SCOPED_TRACE(os);
        std::set<std::string> spellings;  // every folder and parent, as written
        for (const std::string& folder : Build(os).folders) {
            spellings.insert(folder);
            // Each backslash yields one parent prefix. For example, "C:\\Users\\Owner\\Desktop"
            // adds "C:", "C:\\Users" and "C:\\Users\\Owner".
            for (size_t at = folder.find('\\'); at != std::string::npos; at = folder.find('\\', at + 1))
                spellings.insert(folder.substr(0, at));
        }
        std::set<std::string> lowered;
        // insert().second is false when the lowered form is already present, meaning two spellings
        // differ only in case, such as "C:\\WINDOWS\\SYSTEM" and "C:\\Windows\\System". The
        // failure names whichever spelling comes later in set order.
        for (const std::string& s : spellings) EXPECT_TRUE(lowered.insert(Lower(s)).second) << s;
    }
}

TEST(MachineProfiles, PerFamilyDetails) {
    // Single values that differ between families, each read with the exact registry type it must
    // have.
    struct Case {
        const char* os;
        const char* key;
        const char* name;
        DWORD type;
        const char* value;
    } cases[] = {
        {"VISTA", "HKEY_LOCAL_MACHINE\\" "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
         "Common AppData", REG_SZ, "C:\\ProgramData"},
        {"XP", "HKEY_LOCAL_MACHINE\\" "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
         "Common AppData", REG_SZ, "C:\\Documents and Settings\\All Users\\Application Data"},
        {"XP", "HKEY_LOCAL_MACHINE\\" "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders",
         "Common Desktop", REG_EXPAND_SZ, "%ALLUSERSPROFILE%\\Desktop"},
        {"VISTA", "HKEY_CURRENT_USER\\" "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
         "Programs", REG_SZ, "C:\\Users\\Owner\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs"},
        {"98", "HKEY_CURRENT_USER\\" "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
         "Programs", REG_SZ, "C:\\WINDOWS\\Start Menu\\Programs"},
        {"XP", "HKEY_CURRENT_USER\\Environment", "TEMP", REG_EXPAND_SZ, "%USERPROFILE%\\Local Settings\\Temp"},
        {"VISTA", "HKEY_CURRENT_USER\\Environment", "TMP", REG_EXPAND_SZ, "%USERPROFILE%\\AppData\\Local\\Temp"},
        {"NT4", "HKEY_CURRENT_USER\\Environment", "TEMP", REG_EXPAND_SZ, "%SystemDrive%\\TEMP"},
        {"XP64", "HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion",
         "ProgramFilesDir", REG_SZ, "C:\\Program Files (x86)"},
        {"XP", "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\Windows NT x86",
         "Directory", REG_SZ, "w32x86"},
        {"VISTA64", "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\Windows x64",
         "Directory", REG_SZ, "x64"},
        {"2000", "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Standard TCP/IP Port",
         "Driver", REG_SZ, "tcpmon.dll"},
        {"XP", "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\Spooler", "ImagePath", REG_EXPAND_SZ,
         "%SystemRoot%\\system32\\spoolsv.exe"},
        {"XP", "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer", "InstallerLocation",
         REG_SZ, "C:\\WINDOWS\\system32\\"},
        {"XP", "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "DevicePath", REG_EXPAND_SZ,
         "%SystemRoot%\\inf"},
        {"XP", "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName", "ComputerName",
         REG_SZ, "PRINTHOST"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.os) + " " + c.key + " " + c.name);
        // Each row builds its own profile; the explicit type makes a REG_SZ stored where
        // REG_EXPAND_SZ is expected fail.
        EXPECT_EQ(Text(Build(c.os), c.key, c.name, c.type), c.value);
    }

    // Facts that only some versions have.
    EXPECT_FALSE(HasKey(Build("NT4"), kPrint + "\\Monitors\\Standard TCP/IP Port"));
    EXPECT_FALSE(HasKey(Build("XP"), kPrint + "\\Environments\\Windows x64"));
    EXPECT_FALSE(HasKey(Build("98"), kHKLM + "SYSTEM\\CurrentControlSet\\Services\\Spooler"));
    // Where the NT family keeps the folders it shares; none are shared yet.
    EXPECT_TRUE(HasKey(Build("XP"), kHKLM + "SYSTEM\\CurrentControlSet\\Services\\lanmanserver\\Shares"));
    EXPECT_FALSE(HasKey(Build("98"), kHKLM + "SYSTEM\\CurrentControlSet\\Services\\lanmanserver"));
    EXPECT_TRUE(HasKey(Build("98"), kPrint + "\\Monitors\\Local Port"));
    // Print driver folders by version: NT 4.0 uses Version-2 and 2003 uses Version-3, matching the
    // driverFolder paths ending in 2 and 3.
    EXPECT_TRUE(HasKey(Build("2003"), kPrint + "\\Environments\\Windows NT x86\\Drivers\\Version-3"));
    EXPECT_TRUE(HasKey(Build("NT4"), kPrint + "\\Environments\\Windows NT x86\\Drivers\\Version-2"));
    // 95 has no Installer key, so InstallerLocation must be missing.
    EXPECT_EQ(Text(Build("95"), kWindowsKey + "\\Installer", "InstallerLocation"), "<missing>");
}

// What a fresh installation of each version holds where the programs and
// packages put things, so that a package's removal finds it there as before.
TEST(MachineProfiles, PlacesThatAFreshInstallationHolds) {
    // Each row says whether a folder exists on the named version; a false row requires that the
    // folder is absent.
    struct FolderCase {
        const char* os;
        const char* folder;
        bool present;
    } folders[] = {
        {"95", "C:\\WINDOWS\\SYSTEM\\COLOR", false},
        {"98", "C:\\WINDOWS\\SYSTEM\\COLOR", true},
        {"ME", "C:\\WINDOWS\\SYSTEM\\COLOR", true},
        {"NT4", "C:\\WINNT\\system32\\COLOR", true},
        {"2000", "C:\\WINNT\\system32\\spool\\drivers\\color", true},
        {"XP", "C:\\WINDOWS\\system32\\spool\\drivers\\color", true},
        {"XP64", "C:\\WINDOWS\\system32\\spool\\drivers\\color", true},
        {"VISTA", "C:\\Windows\\System32\\spool\\drivers\\color", true},
        {"XP", "C:\\WINDOWS\\system32\\drivers\\etc", true},
        {"VISTA64", "C:\\Windows\\System32\\DriverStore\\FileRepository", true},
        {"XP", "C:\\WINDOWS\\system32\\DriverStore\\FileRepository", false},
        {"XP", "C:\\Documents and Settings\\Owner\\Cookies", true},
        {"XP", "C:\\Documents and Settings\\Owner\\Local Settings\\History", true},
        {"XP", "C:\\Documents and Settings\\Owner\\Local Settings\\Temporary Internet Files", true},
        {"XP", "C:\\Documents and Settings\\Owner\\My Documents\\My Music", true},
        {"VISTA", "C:\\Users\\Owner\\AppData\\Roaming\\Microsoft\\Windows\\Cookies", true},
        {"VISTA", "C:\\Users\\Owner\\Music", true},
    };
    // The streamed os and path identify the failing row, since this loop sets no SCOPED_TRACE.
    for (const FolderCase& c : folders)
        EXPECT_EQ(HasFolder(Build(c.os), c.folder), c.present) << c.os << " " << c.folder;

    const std::string tcpPorts = kPrint + "\\Monitors\\Standard TCP/IP Port\\Ports";
    const std::string windows = kWindowsKey;
    // userRun is under HKEY_CURRENT_USER, while windows is under HKEY_LOCAL_MACHINE.
    const std::string userRun = kHKCU + "Software\\Microsoft\\Windows\\CurrentVersion";
    struct KeyCase {
        const char* os;
        std::string key;
        bool present;
    } keys[] = {
        {"2000", tcpPorts, true},  {"XP", tcpPorts, true},   {"VISTA64", tcpPorts, true},
        {"NT4", tcpPorts, false},  {"98", tcpPorts, false},  {"XP", userRun + "\\RunOnce", true},
        {"98", userRun + "\\RunOnce", true}, {"XP", windows + "\\RunOnceEx", true},
        {"NT4", windows + "\\RunOnceEx", false}, {"98", windows + "\\RunServices", true},
        {"98", windows + "\\RunServicesOnce", true}, {"XP", windows + "\\RunServices", false},
        {"XP", windows + "\\Uninstall\\IE40", true}, {"VISTA", windows + "\\Uninstall\\Fontcore", true},
        {"95", windows + "\\Uninstall\\IE40", false},
    };
    // HasKey also counts subkeys, so a present row passes if anything is stored below the key.
    for (const KeyCase& c : keys) EXPECT_EQ(HasKey(Build(c.os), c.key), c.present) << c.os << " " << c.key;

    const MachineProfile xp = Build("XP");
    // Looks up StatusUpdateInterval in the XP profile's TCP/IP port-monitor Ports key.
    const RegistryEntry* interval = Find(xp, tcpPorts, "StatusUpdateInterval");
    ASSERT_NE(interval, nullptr);
    EXPECT_EQ(interval->type, static_cast<DWORD>(REG_DWORD));
    // The DWORD 10 is stored as four little-endian bytes, least significant first.
    EXPECT_EQ(interval->data, (std::vector<BYTE>{10, 0, 0, 0}));

    struct ValueCase {
        const char* os;
        const char* name;
        const char* value;
    } environment[] = {
        {"NT4", "PATHEXT", ".COM;.EXE;.BAT;.CMD"},
        {"XP", "PATHEXT", ".COM;.EXE;.BAT;.CMD;.VBS;.VBE;.JS;.JSE;.WSF;.WSH"},
        {"VISTA", "PATHEXT", ".COM;.EXE;.BAT;.CMD;.VBS;.VBE;.JS;.JSE;.WSF;.WSH;.MSC"},
        {"XP", "PROCESSOR_IDENTIFIER", "x86 Family 6 Model 15 Stepping 11, GenuineIntel"},
        {"XP64", "PROCESSOR_IDENTIFIER", "EM64T Family 6 Model 15 Stepping 11, GenuineIntel"},
        {"XP", "PROCESSOR_LEVEL", "6"},
        {"98", "PATHEXT", "<missing>"},
    };
    // Text defaults to REG_SZ, so these environment values must be plain strings. The 98 row
    // expects PATHEXT to be missing.
    for (const ValueCase& c : environment)
        EXPECT_EQ(Text(Build(c.os), kEnvironment, c.name), c.value) << c.os << " " << c.name;
    // The expanded Shell Folders path and the %USERPROFILE% form under User Shell Folders name the
    // same cookie and cache folders on XP.
    EXPECT_EQ(Text(Build("XP"), kHKCU + kShellFolders, "Cookies"), "C:\\Documents and Settings\\Owner\\Cookies");
    EXPECT_EQ(Text(Build("XP"), kHKCU + kUserShellFolders, "Cache", REG_EXPAND_SZ),
              "%USERPROFILE%\\Local Settings\\Temporary Internet Files");
}

TEST(MachineProfiles, DwordsAreLittleEndian) {
    for (const char* os : {"XP", "VISTA64", "ME"}) {
        SCOPED_TRACE(os);
        MachineProfile p = Build(os);
        // The processor's ~MHz value must be a 4-byte REG_DWORD before its bytes are read.
        const RegistryEntry* mhz =
            Find(p, kHKLM + "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0", "~MHz");
        ASSERT_NE(mhz, nullptr);
        ASSERT_EQ(mhz->type, static_cast<DWORD>(REG_DWORD));
        ASSERT_EQ(mhz->data.size(), 4u);
        // Assembles the bytes least significant first; for example, {0xB0, 0x04, 0, 0} gives
        // 0x04B0 = 1200. The top byte is cast to DWORD before the 24-bit shift so that shift is
        // done in unsigned arithmetic.
        DWORD value = mhz->data[0] | (mhz->data[1] << 8) | (mhz->data[2] << 16) | (static_cast<DWORD>(mhz->data[3]) << 24);
        EXPECT_EQ(value, p.facts.processorMHz);
        // One processor key per processor.
        EXPECT_EQ(HasKey(p, kHKLM + "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\1"), p.facts.processors > 1);
    }
    const MachineProfile xp = Build("XP");
    const RegistryEntry* type = Find(xp, kHKLM + "SYSTEM\\CurrentControlSet\\Services\\Spooler", "Type");
    ASSERT_NE(type, nullptr);
    // These bytes read as 0x00000110 when taken little-endian.
    EXPECT_EQ(type->data, (std::vector<BYTE>{0x10, 0x01, 0x00, 0x00}));
}

// Checks the format of every entry on every version: each key starts with a known hive, has no
// empty component and no trailing backslash, and each value has the data layout its type requires.
TEST(MachineProfiles, EntriesAreWellFormed) {
    const char* hives[] = {"HKEY_LOCAL_MACHINE\\", "HKEY_CURRENT_USER\\", "HKEY_USERS\\", "HKEY_CLASSES_ROOT\\"};
    for (const std::string& os : winshim::KnownOperatingSystems()) {
        SCOPED_TRACE(os);
        MachineProfile p = Build(os);
        ASSERT_FALSE(p.registry.empty());
        std::set<std::string> seen;
        for (const RegistryEntry& e : p.registry) {
            SCOPED_TRACE(e.key + " / " + e.name);
            bool hive = false;
            for (const char* h : hives) hive = hive || e.key.rfind(h, 0) == 0;
            EXPECT_TRUE(hive);
            // A doubled backslash would be an empty key component, and a trailing one would break
            // HasKey's prefix test and Find's equality test.
            EXPECT_EQ(e.key.find("\\\\"), std::string::npos);
            EXPECT_NE(e.key.back(), '\\');
            if (e.keyOnly) {
                EXPECT_TRUE(e.name.empty());
                EXPECT_TRUE(e.data.empty());
                continue;
            }
            // A value is identified by its lowered key and name. Key-only entries are skipped
            // before this point, so a key may be listed as key-only any number of times.
            EXPECT_TRUE(seen.insert(Lower(e.key) + "|" + Lower(e.name)).second) << "written twice";
            switch (e.type) {
                case REG_SZ:
                case REG_EXPAND_SZ:
                    // ASSERT stops before back() would be called on empty data.
                    ASSERT_FALSE(e.data.empty());
                    EXPECT_EQ(e.data.back(), 0);
                    // No NUL may come before the terminator, so dropping the last byte, as Text
                    // does, yields the whole text.
                    for (size_t i = 0; i + 1 < e.data.size(); ++i) EXPECT_NE(e.data[i], 0) << "at " << i;
                    // Only texts that name variables need expanding.
                    if (e.type == REG_EXPAND_SZ) {
                        // REG_EXPAND_SZ data must contain a '%'.
                        EXPECT_NE(std::find(e.data.begin(), e.data.end(), '%'), e.data.end());
                    }
                    break;
                case REG_MULTI_SZ:
                    // A multi-string list ends in two NULs; the shortest valid data, an empty
                    // list, is exactly those two bytes.
                    ASSERT_GE(e.data.size(), 2u);
                    EXPECT_EQ(e.data[e.data.size() - 1], 0);
                    EXPECT_EQ(e.data[e.data.size() - 2], 0);
                    break;
                case REG_DWORD:
                    EXPECT_EQ(e.data.size(), 4u);
                    break;
                default:
                    // Only the four types above are allowed; any other type fails the test.
                    ADD_FAILURE() << "unexpected type " << e.type;
            }
        }
        // Every folder must lie on drive C:.
        for (const std::string& folder : p.folders) EXPECT_EQ(folder.rfind("C:\\", 0), 0u) << folder;
    }
}

// Version names match without case, as "xp64" builds XP64; the names below must each be refused.
TEST(MachineProfiles, NamesCompareWithoutCaseAndUnknownNamesAreRefused) {
    MachineProfile p;
    std::string error;
    ASSERT_TRUE(BuildMachineProfile("xp64", p, error));
    EXPECT_EQ(p.facts.os, "XP64");
    EXPECT_TRUE(p.facts.x64);

    // Close misses are refused too: an empty name, a trailing space, an alias and a name with a
    // bit width that no row has.
    for (const char* bad : {"", "7", "XP ", "WIN2K", "NT", "VISTA32"}) {
        SCOPED_TRACE(bad);
        MachineProfile untouched;
        // The marker folder shows whether a refused build changed the output profile.
        untouched.folders.push_back("marker");
        error.clear();
        EXPECT_FALSE(BuildMachineProfile(bad, untouched, error));
        // The error text must be exactly this prefix followed by the name as given.
        EXPECT_EQ(error, std::string("unknown Windows version: ") + bad);
        ASSERT_EQ(untouched.folders.size(), 1u);  // the output is left alone
    }
}

}  // namespace

namespace {

// Matches a whole file path without case against every ImageFile in the profile.
bool HasFile(const MachineProfile& p, const std::string& path) {
    return std::any_of(p.files.begin(), p.files.end(),
                       [&](const winshim::detail::ImageFile& f) { return Lower(f.path) == Lower(path); });
}

// Windows' printer INF and its core driver files lie where each version
// keeps them: a driver cabinet indexed by drvindex.inf (2000 to 2003, the
// cache's folder in the Setup key) or the driver store's printer package
// (Vista); 9x and NT 4.0 keep none.
TEST(MachineProfiles, WindowsPrinterClassFilesWhereEachVersionKeepsThem) {
    // The driver store's printer package folder; each Vista row appends its own package folder
    // name to it.
    const std::string store = "\\System32\\DriverStore\\FileRepository\\ntprint.inf_";
    struct Case {
        const char* os;
        std::vector<std::string> files;
        const char* driverCachePath;  // null: no value
    } cases[] = {
        {"98", {}, nullptr},
        {"NT4", {}, nullptr},
        {"2000",
         {"C:\\WINNT\\inf\\ntprint.inf", "C:\\WINNT\\inf\\drvindex.inf", "C:\\WINNT\\Driver Cache\\i386\\driver.cab"},
         "%SystemRoot%\\Driver Cache"},
        {"XP",
         {"C:\\WINDOWS\\inf\\ntprint.inf", "C:\\WINDOWS\\inf\\drvindex.inf",
          "C:\\WINDOWS\\Driver Cache\\i386\\driver.cab"},
         "%SystemRoot%\\Driver Cache"},
        {"XP64",
         {"C:\\WINDOWS\\inf\\ntprint.inf", "C:\\WINDOWS\\inf\\drvindex.inf",
          "C:\\WINDOWS\\Driver Cache\\amd64\\driver.cab"},
         "%SystemRoot%\\Driver Cache"},
        {"VISTA",
         {"C:\\Windows\\inf\\ntprint.inf", "C:\\Windows" + store + "x86_neutral_4616fb1a8bc0c5dc\\ntprint.inf",
          "C:\\Windows" + store + "x86_neutral_4616fb1a8bc0c5dc\\I386\\unidrv.dll"},
         nullptr},
        {"VISTA64",
         {"C:\\Windows\\inf\\ntprint.inf", "C:\\Windows" + store + "amd64_neutral_4616fb1a8bc0c5dc\\ntprint.inf",
          "C:\\Windows" + store + "amd64_neutral_4616fb1a8bc0c5dc\\Amd64\\pscript5.dll"},
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.os);
        const MachineProfile p = Build(c.os);
        // Without a printer class, the fonts of Windows' dialogs and the
        // system programs are all the files it brings.
        if (c.files.empty()) {
            // Every file must be a font or one of the two system programs named below; anything
            // else fails with its path.
            for (const winshim::detail::ImageFile& f : p.files)
                EXPECT_TRUE(Lower(f.path).find("\\fonts\\") != std::string::npos ||
                            Lower(f.path) == Lower(p.systemFolder + "\\msiexec.exe") ||
                            Lower(f.path) == Lower(p.systemFolder + "\\expand.exe"))
                    << f.path;
        }
        for (const std::string& file : c.files) EXPECT_TRUE(HasFile(p, file)) << file;
        const RegistryEntry* cache = Find(p, kWindowsKey + "\\Setup", "DriverCachePath");
        // ASSERT makes DriverCachePath present exactly on the versions that give a path, before
        // cache is dereferenced.
        ASSERT_EQ(cache != nullptr, c.driverCachePath != nullptr);
        if (cache) {
            EXPECT_EQ(cache->type, static_cast<DWORD>(REG_EXPAND_SZ));
            // The stored text, without its NUL, must name %SystemRoot%\Driver Cache.
            EXPECT_EQ(std::string(cache->data.begin(), cache->data.end() - 1), c.driverCachePath);
        }
        // The sections that printer INF files of other makers need.
        for (const winshim::detail::ImageFile& f : p.files) {
            // Only ntprint.inf copies outside the driver store are checked; paths containing
            // ".inf_" belong to a store package and are skipped.
            if (Lower(f.path).find("ntprint.inf") == std::string::npos || Lower(f.path).find(".inf_") != std::string::npos)
                continue;
            // Each listed section header must appear in the INF's bytes.
            for (const char* section : {"[UNIDRV.OEM]", "[UNIDRV_DATA]", "[PSCRIPT.OEM]", "[PSCRIPT_DATA]", "[TTFSUB.OEM]"})
                EXPECT_NE(f.bytes.find(section), std::string::npos) << section;
        }
    }
}

}  // namespace

namespace {

TEST(MachineProfiles, TheFontsOfWindowsDialogsWithTheirEntries) {
    for (const std::string& os : winshim::KnownOperatingSystems()) {
        SCOPED_TRACE(os);
        const MachineProfile p = Build(os);
        // NT keeps the font list under the Windows NT key and 9x under the Windows key.
        const std::string fonts = p.facts.nt ? "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts"
                                             : "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Fonts";
        // Drops the last path component of the system folder; for example, "C:\\WINNT\\system32"
        // becomes "C:\\WINNT".
        const std::string windows = p.systemFolder.substr(0, p.systemFolder.rfind('\\'));
        for (const char* font : {"tahoma.ttf", "marlett.ttf"})
            EXPECT_TRUE(HasFile(p, windows + "\\Fonts\\" + font)) << font;
        const RegistryEntry* tahoma = Find(p, "HKEY_LOCAL_MACHINE\\" + fonts, "Tahoma (TrueType)");
        ASSERT_NE(tahoma, nullptr);
        // The Tahoma value holds only the file name, which is resolved against the Fonts folder.
        EXPECT_EQ(std::string(tahoma->data.begin(), tahoma->data.end() - 1), "tahoma.ttf");
    }
}

}  // namespace
