// What `winshim init` writes for each Windows version. One table row per
// version and one row per family of Windows (where it keeps its folders,
// which spooler files it has); the builders below turn them into the facts,
// folders and registry values of a freshly installed machine.
#include "machine_profiles.h"

#include <cctype>
#include <string>

#include "inifile.h"
#include "version_resource.h"
#include "winshim/registry.h"

namespace winshim {

namespace detail {

namespace {

// Indexes kFamilyRows and every ShellFolderCell array, so its order must match theirs. kFamilies
// is the number of families and sizes those arrays.
enum Family { kWin9x, kNT4, kNT5, kNT6, kFamilies };

// A typical shipped state of each version.
struct VersionRow {
    // BuildMachineProfile matches this name against the requested version without regard to case.
    const char* name;
    Family family;
    DWORD major, minor, build;
    // A value of zero makes NtVersion leave out CSDVersion, as on both Vista rows.
    int servicePack;
    // NT: the service-pack text; 9x: the sub-version letters, blanks kept.
    const char* csdVersion;
    // When set, adds the WOW64 registry views, the x64 spooler environment, SysWOW64 and Program
    // Files (x86).
    bool x64;
    const char* windowsDir;
    const char* productName;
    // Copied into the facts. The processor count also decides how many CentralProcessor keys
    // Hardware writes and which CurrentType NtVersion uses.
    DWORD memoryMB, processorMHz, processors;
    // The folder of the setup CD that Windows remembers as its source.
    const char* setupSource;
    // When set, CurrentVersionValues writes the Installer key's InstallerLocation value.
    bool windowsInstaller;
};

// The first row whose name matches is used, and KnownOperatingSystems lists the names in this
// order.
const VersionRow kVersions[] = {
    {"95", kWin9x, 4, 0, 950, 0, "", false, "C:\\WINDOWS", "Microsoft Windows 95", 32, 133, 1, "D:\\WIN95", false},
    {"98", kWin9x, 4, 10, 1998, 0, " ", false, "C:\\WINDOWS", "Microsoft Windows 98", 64, 400, 1, "D:\\WIN98", false},
    {"98SE", kWin9x, 4, 10, 2222, 0, " A ", false, "C:\\WINDOWS", "Microsoft Windows 98", 128, 500, 1, "D:\\WIN98",
     false},
    {"ME", kWin9x, 4, 90, 3000, 0, " ", false, "C:\\WINDOWS", "Microsoft Windows ME", 128, 800, 1, "D:\\WIN9X", true},
    {"NT4", kNT4, 4, 0, 1381, 6, "Service Pack 6", false, "C:\\WINNT", "Microsoft Windows NT", 64, 300, 1, "D:\\I386",
     false},
    {"2000", kNT5, 5, 0, 2195, 4, "Service Pack 4", false, "C:\\WINNT", "Microsoft Windows 2000", 256, 1000, 1,
     "D:\\I386", true},
    {"XP", kNT5, 5, 1, 2600, 2, "Service Pack 2", false, "C:\\WINDOWS", "Microsoft Windows XP", 512, 2400, 1,
     "D:\\I386", true},
    {"2003", kNT5, 5, 2, 3790, 1, "Service Pack 1", false, "C:\\WINDOWS", "Microsoft Windows Server 2003", 1024, 2800,
     2, "D:\\I386", true},
    {"XP64", kNT5, 5, 2, 3790, 2, "Service Pack 2", true, "C:\\WINDOWS", "Microsoft Windows XP", 2048, 2400, 2,
     "D:\\AMD64", true},
    {"VISTA", kNT6, 6, 0, 6000, 0, "", false, "C:\\Windows", "Windows Vista (TM) Business", 2048, 2400, 2, "", true},
    {"VISTA64", kNT6, 6, 0, 6000, 0, "", true, "C:\\Windows", "Windows Vista (TM) Business", 4096, 2400, 2, "", true},
};

// Where each family keeps its folders and what its spooler is made of. In
// the path templates "{windir}" is the Windows folder, "{user}" the user's
// name and "{profile}" the user's profile folder.
struct FamilyRow {
    // Joined to the Windows folder to make system_; for example "C:\\WINDOWS" and "system32" give
    // "C:\\WINDOWS\\system32".
    const char* systemName;
    const char* tempName;
    const char* fontsName;
    const char* infName;
    const char* helpName;
    // Template for the user's profile folder, expanded once into profile_ by the ProfileBuilder
    // constructor.
    const char* profile;
    const char* allUsers;
    // Root of kPublic cells. Before Vista it equals allUsers, so Folder drops the repeated paths.
    const char* publicDir;
    // How User Shell Folders name the three profile roots; null: 9x, which
    // writes full paths there.
    const char* profileVar;
    const char* allUsersVar;
    const char* publicVar;
    // Template for the user's temp folder, which Folders creates. Unlike the profile templates it
    // may use {profile}.
    const char* userTemp;
    const char* userTempVar;       // HKCU\Environment
    const char* profileImagePath;  // ProfileList\<sid>
    // A value of zero, on 9x, makes PrintEnvironment write an unversioned Drivers key.
    int driverVersion;             // spool\drivers\<environment>\<n>
    const char* localPortMonitor;  // null: built into the spooler
    const char* spoolerImage;
    const char* rpcssImage;
    // Becomes the Type value of the RpcSs service.
    DWORD rpcssType;
    const char* path;  // the system Path
};

// Indexed by Family, so the rows must follow the enum's order.
const FamilyRow kFamilyRows[kFamilies] = {
    // Windows 95, 98 and Me: no user profiles, everything below the Windows folder.
    {"SYSTEM", "TEMP", "FONTS", "INF", "HELP", "{windir}", "{windir}\\All Users", "{windir}\\All Users", nullptr,
     nullptr, nullptr, "{windir}\\TEMP", nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0,
     "{windir};{windir}\\COMMAND"},
    // NT 4.0
    {"system32", "TEMP", "Fonts", "inf", "Help", "{windir}\\Profiles\\{user}", "{windir}\\Profiles\\All Users",
     "{windir}\\Profiles\\All Users", "%USERPROFILE%", "%SystemRoot%\\Profiles\\All Users",
     "%SystemRoot%\\Profiles\\All Users", "C:\\TEMP", "%SystemDrive%\\TEMP", "%SystemRoot%\\Profiles\\{user}", 2,
     "localmon.dll", "%SystemRoot%\\system32\\spoolss.exe", "%SystemRoot%\\system32\\RpcSs.exe", 0x10,
     "%SystemRoot%\\system32;%SystemRoot%"},
    // 2000, XP, Server 2003, XP x64
    {"system32", "Temp", "Fonts", "inf", "Help", "C:\\Documents and Settings\\{user}",
     "C:\\Documents and Settings\\All Users", "C:\\Documents and Settings\\All Users", "%USERPROFILE%",
     "%ALLUSERSPROFILE%", "%ALLUSERSPROFILE%", "{profile}\\Local Settings\\Temp",
     "%USERPROFILE%\\Local Settings\\Temp", "%SystemDrive%\\Documents and Settings\\{user}", 3, "localspl.dll",
     "%SystemRoot%\\system32\\spoolsv.exe", "%SystemRoot%\\system32\\svchost -k rpcss", 0x20,
     "%SystemRoot%\\system32;%SystemRoot%;%SystemRoot%\\System32\\Wbem"},
    // Vista
    {"System32", "Temp", "Fonts", "inf", "Help", "C:\\Users\\{user}", "C:\\ProgramData", "C:\\Users\\Public",
     "%USERPROFILE%", "%ProgramData%", "%PUBLIC%", "{profile}\\AppData\\Local\\Temp",
     "%USERPROFILE%\\AppData\\Local\\Temp", "%SystemDrive%\\Users\\{user}", 3, "localspl.dll",
     "%SystemRoot%\\System32\\spoolsv.exe", "%SystemRoot%\\system32\\svchost.exe -k rpcss", 0x20,
     "%SystemRoot%\\system32;%SystemRoot%;%SystemRoot%\\System32\\Wbem"},
};

// The root that a shell folder lies under.
enum Base { kProfile, kAllUsers, kPublic, kWindows, kDrive };

// A folder given as a base root plus a relative path. ShellFolderPath turns it into a full path,
// and ShellFolderVariable into an unexpanded one.
struct ShellFolderCell {
    Base base;
    const char* relative;  // null: the family has no such folder; "": the root itself
};

// One shell folder for every family. Its name is used as the registry value name in both Shell
// Folders keys.
struct ShellFolderRow {
    const char* name;
    bool common;  // HKLM (all users) rather than HKCU
    ShellFolderCell at[kFamilies];
};

// Used by the Vista "Start Menu" cell.
const char* const kStartMenu6 = "AppData\\Roaming\\Microsoft\\Windows\\Start Menu";

// Each cell with a relative path gives a folder in Folders and registry values in ShellFolders,
// and null cells are skipped by both. For example, Local Settings exists only for 2000 to 2003.
const ShellFolderRow kShellFolders[] = {
    // name, common, {9x, NT 4.0, 2000-2003, Vista}
    {"Desktop", false, {{kWindows, "Desktop"}, {kProfile, "Desktop"}, {kProfile, "Desktop"}, {kProfile, "Desktop"}}},
    {"Start Menu",
     false,
     {{kWindows, "Start Menu"}, {kProfile, "Start Menu"}, {kProfile, "Start Menu"}, {kProfile, kStartMenu6}}},
    {"Programs",
     false,
     {{kWindows, "Start Menu\\Programs"},
      {kProfile, "Start Menu\\Programs"},
      {kProfile, "Start Menu\\Programs"},
      {kProfile, "AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs"}}},
    {"Startup",
     false,
     {{kWindows, "Start Menu\\Programs\\StartUp"},
      {kProfile, "Start Menu\\Programs\\Startup"},
      {kProfile, "Start Menu\\Programs\\Startup"},
      {kProfile, "AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Startup"}}},
    {"Personal",
     false,
     {{kDrive, "My Documents"}, {kProfile, "Personal"}, {kProfile, "My Documents"}, {kProfile, "Documents"}}},
    {"AppData",
     false,
     {{kWindows, "Application Data"},
      {kProfile, "Application Data"},
      {kProfile, "Application Data"},
      {kProfile, "AppData\\Roaming"}}},
    {"Local AppData",
     false,
     {{kWindows, nullptr}, {kProfile, nullptr}, {kProfile, "Local Settings\\Application Data"},
      {kProfile, "AppData\\Local"}}},
    {"Local Settings",
     false,
     {{kWindows, nullptr}, {kProfile, nullptr}, {kProfile, "Local Settings"}, {kProfile, nullptr}}},
    {"Favorites",
     false,
     {{kWindows, "Favorites"}, {kProfile, "Favorites"}, {kProfile, "Favorites"}, {kProfile, "Favorites"}}},
    {"SendTo",
     false,
     {{kWindows, "SendTo"},
      {kProfile, "SendTo"},
      {kProfile, "SendTo"},
      {kProfile, "AppData\\Roaming\\Microsoft\\Windows\\SendTo"}}},
    {"Recent",
     false,
     {{kWindows, "Recent"},
      {kProfile, "Recent"},
      {kProfile, "Recent"},
      {kProfile, "AppData\\Roaming\\Microsoft\\Windows\\Recent"}}},
    {"NetHood",
     false,
     {{kWindows, "NetHood"},
      {kProfile, "NetHood"},
      {kProfile, "NetHood"},
      {kProfile, "AppData\\Roaming\\Microsoft\\Windows\\Network Shortcuts"}}},
    {"PrintHood",
     false,
     {{kWindows, "PrintHood"},
      {kProfile, "PrintHood"},
      {kProfile, "PrintHood"},
      {kProfile, "AppData\\Roaming\\Microsoft\\Windows\\Printer Shortcuts"}}},
    {"Templates",
     false,
     {{kWindows, "ShellNew"},
      {kProfile, "Templates"},
      {kProfile, "Templates"},
      {kProfile, "AppData\\Roaming\\Microsoft\\Windows\\Templates"}}},
    {"My Pictures",
     false,
     {{kWindows, nullptr}, {kProfile, nullptr}, {kProfile, "My Documents\\My Pictures"}, {kProfile, "Pictures"}}},
    {"Cookies",
     false,
     {{kWindows, nullptr}, {kProfile, nullptr}, {kProfile, "Cookies"},
      {kProfile, "AppData\\Roaming\\Microsoft\\Windows\\Cookies"}}},
    {"History",
     false,
     {{kWindows, nullptr}, {kProfile, nullptr}, {kProfile, "Local Settings\\History"},
      {kProfile, "AppData\\Local\\Microsoft\\Windows\\History"}}},
    {"Cache",
     false,
     {{kWindows, nullptr}, {kProfile, nullptr}, {kProfile, "Local Settings\\Temporary Internet Files"},
      {kProfile, "AppData\\Local\\Microsoft\\Windows\\Temporary Internet Files"}}},
    {"My Music",
     false,
     {{kWindows, nullptr}, {kProfile, nullptr}, {kProfile, "My Documents\\My Music"}, {kProfile, "Music"}}},
    {"Fonts", false, {{kWindows, "FONTS"}, {kWindows, "Fonts"}, {kWindows, "Fonts"}, {kWindows, "Fonts"}}},
    {"Common Desktop",
     true,
     {{kAllUsers, "Desktop"}, {kAllUsers, "Desktop"}, {kAllUsers, "Desktop"}, {kPublic, "Desktop"}}},
    {"Common Start Menu",
     true,
     {{kAllUsers, "Start Menu"},
      {kAllUsers, "Start Menu"},
      {kAllUsers, "Start Menu"},
      {kAllUsers, "Microsoft\\Windows\\Start Menu"}}},
    {"Common Programs",
     true,
     {{kAllUsers, "Start Menu\\Programs"},
      {kAllUsers, "Start Menu\\Programs"},
      {kAllUsers, "Start Menu\\Programs"},
      {kAllUsers, "Microsoft\\Windows\\Start Menu\\Programs"}}},
    {"Common Startup",
     true,
     {{kAllUsers, "Start Menu\\Programs\\StartUp"},
      {kAllUsers, "Start Menu\\Programs\\Startup"},
      {kAllUsers, "Start Menu\\Programs\\Startup"},
      {kAllUsers, "Microsoft\\Windows\\Start Menu\\Programs\\Startup"}}},
    {"Common AppData",
     true,
     {{kAllUsers, "Application Data"},
      {kAllUsers, "Application Data"},
      {kAllUsers, "Application Data"},
      {kAllUsers, ""}}},
    {"Common Documents",
     true,
     {{kAllUsers, nullptr}, {kAllUsers, nullptr}, {kAllUsers, "Documents"}, {kPublic, "Documents"}}},
    {"Common Templates",
     true,
     {{kAllUsers, nullptr}, {kAllUsers, nullptr}, {kAllUsers, "Templates"}, {kAllUsers, "Microsoft\\Windows\\Templates"}}},
};

// Every profile gets this same SID. It is stored in the facts and used as the ProfileList subkey.
const char* const kUserSid = "S-1-5-21-1085031214-1563985344-725345543-1003";

// The hive prefixes end in a backslash so that key paths can be appended to them directly.
const std::string kHKLM = "HKEY_LOCAL_MACHINE\\";
const std::string kHKCU = "HKEY_CURRENT_USER\\";
const std::string kDefaultUser = "HKEY_USERS\\.Default\\";
const std::string kWindowsKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
const std::string kWindowsNtKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
// Takes the place of "SOFTWARE\\" after the HKLM prefix to reach the 32-bit view of the registry.
const std::string kWow64Software = "SOFTWARE\\Wow6432Node\\";
// Begins with "Software\\", which ShellFolders cuts off when the prefix is the WOW64 node.
const std::string kShellFoldersKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
const std::string kUserShellFoldersKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
const std::string kControlKey = "SYSTEM\\CurrentControlSet\\Control";
const std::string kServicesKey = "SYSTEM\\CurrentControlSet\\Services";

// Resumes each search after the inserted text, so a replacement that contains the pattern is not
// replaced again. For example, "{windir};{windir}\\COMMAND" with "C:\\WINDOWS" gives
// "C:\\WINDOWS;C:\\WINDOWS\\COMMAND".
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// An empty relative path gives the root itself; Vista's "Common AppData" uses this to become the
// ProgramData folder.
std::string Join(const std::string& dir, const std::string& relative) {
    return relative.empty() ? dir : dir + "\\" + relative;
}

// The registry values collected for one machine. The texts are ASCII, so
// their bytes are the same in every ANSI code page.
class EntryList {
public:
    // Appends to the caller's vector, which must outlive this object.
    explicit EntryList(std::vector<RegistryEntry>& out) : out_(out) {}

    // Adds an entry with keyOnly set and no value, so the key exists even when nothing is stored
    // in it.
    void Key(const std::string& key) {
        RegistryEntry e;
        e.key = key;
        e.keyOnly = true;
        out_.push_back(e);
    }
    // The data is the string's bytes plus one NUL, so "x86" becomes 4 bytes.
    void Sz(const std::string& key, const std::string& name, const std::string& value) {
        Add(key, name, REG_SZ, Terminated(value));
    }
    void ExpandSz(const std::string& key, const std::string& name, const std::string& value) {
        Add(key, name, REG_EXPAND_SZ, Terminated(value));
    }
    // Each string is NUL-terminated and one more NUL closes the list. For example, {"RPCSS"} gives
    // "RPCSS", NUL, NUL, which is 7 bytes.
    void MultiSz(const std::string& key, const std::string& name, const std::vector<std::string>& values) {
        std::vector<BYTE> data;
        for (const std::string& v : values) {
            std::vector<BYTE> one = Terminated(v);
            data.insert(data.end(), one.begin(), one.end());
        }
        data.push_back(0);
        Add(key, name, REG_MULTI_SZ, data);
    }
    // Stored low byte first, so 10 gives the bytes 0A 00 00 00.
    void Dword(const std::string& key, const std::string& name, DWORD value) {
        Add(key, name, REG_DWORD,
            {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8), static_cast<BYTE>(value >> 16),
             static_cast<BYTE>(value >> 24)});
    }

private:
    static std::vector<BYTE> Terminated(const std::string& s) {
        std::vector<BYTE> data(s.begin(), s.end());
        data.push_back(0);
        return data;
    }
    void Add(const std::string& key, const std::string& name, DWORD type, std::vector<BYTE> data) {
        RegistryEntry e;
        e.key = key;
        e.name = name;
        e.type = type;
        e.data = std::move(data);
        out_.push_back(std::move(e));
    }
    std::vector<RegistryEntry>& out_;
};

// Everything about one machine that the builders need.
class ProfileBuilder {
public:
    // Fills the facts from the row and sets up the paths the builders share. userName and
    // computerName are not assigned here, so Expand and the registry values use whatever
    // MachineFacts already holds.
    ProfileBuilder(const VersionRow& row, MachineProfile& out)
        : row_(row), fam_(kFamilyRows[row.family]), out_(out), reg_(out.registry) {
        MachineFacts& f = out_.facts;
        f.os = row.name;
        f.nt = row.family != kWin9x;
        f.major = row.major;
        f.minor = row.minor;
        f.build = row.build;
        f.servicePack = row.servicePack;
        f.csdVersion = row.csdVersion;
        f.x64 = row.x64;
        f.safer = VersionHasSafer(f.nt, f.major, f.minor);
        f.userSid = kUserSid;
        f.memoryMB = row.memoryMB;
        f.processorMHz = row.processorMHz;
        f.processors = row.processors;
        // Every machine gets the same two drives, a fixed C: and a CD-ROM D:. InitMachine creates
        // one host folder for each.
        f.drives = {DriveFacts{'C', "fixed", 40960, 20480, "SYSTEM"}, DriveFacts{'D', "cdrom", 0, 0, ""}};

        windows_ = row.windowsDir;
        system_ = windows_ + "\\" + fam_.systemName;
        out_.systemFolder = system_;
        // windows_ must be set first because Expand substitutes it. profile_ is still empty at
        // this point, which works because no profile template uses {profile}.
        profile_ = Expand(fam_.profile);
        programFiles_ = "C:\\Program Files";
        programFilesX86_ = "C:\\Program Files (x86)";
    }

    // Folders runs first; besides listing folders, it also queues the printer class files. The
    // later steps only append registry entries and files. The WOW64 copy of the NT version key is
    // written only on x64 rows, and the services only on NT.
    void Build() {
        Folders();
        if (nt()) {
            NtVersion("SOFTWARE\\");
            if (row_.x64) NtVersion(kWow64Software);
        } else {
            Win9xVersion();
        }
        WindowsValues();
        Fonts();
        SystemPrograms();
        ShellFolders();
        Environment();
        Spooler();
        if (nt()) Services();
        Hardware();
    }

private:
    bool nt() const { return row_.family != kWin9x; }
    const MachineFacts& facts() const { return out_.facts; }

    // Substitutes {windir}, then {user}, then {profile}, so a {profile} template picks up
    // profile_, which already holds the expanded user name.
    std::string Expand(const char* pattern) const {
        std::string s = ReplaceAll(pattern, "{windir}", windows_);
        s = ReplaceAll(s, "{user}", facts().userName);
        return ReplaceAll(s, "{profile}", profile_);
    }

    // Adds a path once, comparing without ASCII case, and keeps the order of first appearance. For
    // example, on 9x the user temp "{windir}\\TEMP" repeats the earlier temp folder and is
    // skipped.
    void Folder(const std::string& path) {
        for (const std::string& known : out_.folders)
            if (EqualsNoCaseAscii(known, path)) return;
        out_.folders.push_back(path);
    }

    // For example, XP "Personal" (kProfile, "My Documents") gives "C:\\Documents and Settings\\"
    // plus the user name plus "\\My Documents", and 9x "Personal" (kDrive) gives "C:\\My
    // Documents".
    std::string ShellFolderPath(const ShellFolderCell& cell) const {
        switch (cell.base) {
            case kProfile: return Join(profile_, cell.relative);
            case kAllUsers: return Join(Expand(fam_.allUsers), cell.relative);
            case kPublic: return Join(Expand(fam_.publicDir), cell.relative);
            case kWindows: return Join(windows_, cell.relative);
            case kDrive: return Join("C:", cell.relative);
        }
        // Reached only for a base value outside the enum.
        return "";
    }

    // The unexpanded form that User Shell Folders keeps on the NT family.
    std::string ShellFolderVariable(const ShellFolderCell& cell) const {
        // Called only when fam_.profileVar is set. In those families allUsersVar and publicVar are
        // set too, so no null reaches Join. For example, XP "Personal" gives "%USERPROFILE%\\My
        // Documents".
        switch (cell.base) {
            case kProfile: return Join(fam_.profileVar, cell.relative);
            case kAllUsers: return Join(fam_.allUsersVar, cell.relative);
            case kPublic: return Join(fam_.publicVar, cell.relative);
            case kWindows: return Join("%SystemRoot%", cell.relative);
            case kDrive: return Join("%SystemDrive%", cell.relative);
        }
        return "";
    }

    std::string DriverEnvironmentDir(const char* environment) const {
        return system_ + "\\spool\\drivers\\" + environment;
    }

    // Lists every folder the image creates, in this order: the Windows folders, the family's
    // system and spooler folders, Program Files, the user temp folder, and each shell folder this
    // family has.
    void Folders() {
        Folder(windows_);
        Folder(system_);
        Folder(windows_ + "\\" + fam_.tempName);
        Folder(windows_ + "\\" + fam_.fontsName);
        Folder(windows_ + "\\" + fam_.infName);
        Folder(windows_ + "\\" + fam_.helpName);
        if (nt()) {
            Folder(windows_ + "\\system");
            Folder(system_ + "\\drivers");
            Folder(system_ + "\\spool\\PRINTERS");
            // For example, on XP this gives "C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3".
            Folder(DriverEnvironmentDir("w32x86") + "\\" + std::to_string(fam_.driverVersion));
            Folder(system_ + "\\spool\\prtprocs\\w32x86");
            if (row_.x64) {
                Folder(DriverEnvironmentDir("x64") + "\\" + std::to_string(fam_.driverVersion));
                Folder(system_ + "\\spool\\prtprocs\\x64");
                Folder(windows_ + "\\SysWOW64");
            }
            // The 2000-to-2003 family gets a Driver Cache subfolder named for its architecture,
            // "amd64" on XP64 and "i386" otherwise.
            if (row_.family == kNT5) Folder(windows_ + "\\Driver Cache\\" + (row_.x64 ? "amd64" : "i386"));
            if (row_.family == kNT6) Folder(system_ + "\\DriverStore\\FileRepository");
            // What printer INF files take from Windows (NT 4.0 kept no driver cache).
            if (row_.family == kNT5 || row_.family == kNT6)
                for (ImageFile& file : PrinterClassFiles(
                         row_.family == kNT5 ? DriverCacheKind::kCabinet : DriverCacheKind::kDriverStore, row_.x64,
                         windows_, windows_ + "\\" + fam_.infName, system_))
                    out_.files.push_back(std::move(file));
            Folder(system_ + "\\drivers\\etc");
        } else {
            // The 9x family keeps its DOS commands and its spool queue below the Windows folder.
            Folder(windows_ + "\\COMMAND");
            Folder(windows_ + "\\SPOOL\\PRINTERS");
        }
        // The colour profiles (ICM), which printer drivers add to: from
        // Windows 98 and NT 4.0 on, in the spooler's folder from 2000 on.
        if (row_.family == kNT5 || row_.family == kNT6)
            Folder(system_ + "\\spool\\drivers\\color");
        else if (row_.family == kNT4 || row_.minor >= 10)
            Folder(system_ + "\\COLOR");
        // Program Files is always created; the (x86) pair is added only on 64-bit rows.
        Folder(programFiles_);
        Folder(programFiles_ + "\\Common Files");
        if (row_.x64) {
            Folder(programFilesX86_);
            Folder(programFilesX86_ + "\\Common Files");
        }
        // On XP this gives "C:\\Documents and Settings\\" plus the user name plus "\\Local
        // Settings\\Temp".
        Folder(Expand(fam_.userTemp));
        for (const ShellFolderRow& sf : kShellFolders) {
            const ShellFolderCell& cell = sf.at[row_.family];
            // Cells with a null relative path mean the family has no such folder.
            if (cell.relative) Folder(ShellFolderPath(cell));
        }
    }

    // Called with "SOFTWARE\\" and, on x64, with the WOW64 node, so both views carry the same
    // values.
    void NtVersion(const std::string& software) {
        const std::string key = kHKLM + software + "Microsoft\\Windows NT\\CurrentVersion";
        // For example, XP gives "5.1".
        reg_.Sz(key, "CurrentVersion", std::to_string(row_.major) + "." + std::to_string(row_.minor));
        reg_.Sz(key, "CurrentBuildNumber", std::to_string(row_.build));
        if (row_.servicePack != 0) reg_.Sz(key, "CSDVersion", row_.csdVersion);
        reg_.Sz(key, "ProductName", row_.productName);
        // The 2003, XP64 and Vista rows have two processors and so get "Multiprocessor Free".
        reg_.Sz(key, "CurrentType", row_.processors > 1 ? "Multiprocessor Free" : "Uniprocessor Free");
        reg_.Sz(key, "SoftwareType", "SYSTEM");
        reg_.Sz(key, "SystemRoot", windows_);
        reg_.Sz(key, "PathName", windows_);
        reg_.Sz(key, "RegisteredOwner", facts().userName);
        reg_.Sz(key, "RegisteredOrganization", "");
    }

    void Win9xVersion() {
        const std::string key = kHKLM + kWindowsKey;
        std::string minor = std::to_string(row_.minor);
        // Pads the minor version to two digits, so 95 gives "4.00.950" and ME gives "4.90.3000".
        if (minor.size() < 2) minor.insert(0, 2 - minor.size(), '0');
        reg_.Sz(key, "VersionNumber", std::to_string(row_.major) + "." + minor + "." + std::to_string(row_.build));
        // Holds the row's letters with their blanks, for example " A " on 98SE.
        reg_.Sz(key, "SubVersionNumber", row_.csdVersion);
        reg_.Sz(key, "ProductName", row_.productName);
        reg_.Sz(key, "SystemRoot", windows_);
    }

    // The values and keys of one view's HKLM\...\Windows\CurrentVersion.
    void CurrentVersionValues(const std::string& key, const std::string& programFiles) {
        // programFiles is this view's own folder. On x64 both views also get the (x86) values.
        reg_.Sz(key, "ProgramFilesDir", programFiles);
        reg_.Sz(key, "CommonFilesDir", programFiles + "\\Common Files");
        if (row_.x64) {
            reg_.Sz(key, "ProgramFilesDir (x86)", programFilesX86_);
            reg_.Sz(key, "CommonFilesDir (x86)", programFilesX86_ + "\\Common Files");
        }
        // NT stores DevicePath as an expandable %SystemRoot% path; 9x stores the full inf folder.
        if (nt())
            reg_.ExpandSz(key, "DevicePath", "%SystemRoot%\\inf");
        else
            reg_.Sz(key, "DevicePath", windows_ + "\\" + fam_.infName);
        const std::string setup = key + "\\Setup";
        // Only the 2000-to-2003 family has a driver cache, matching the folder that Folders
        // creates.
        if (row_.family == kNT5) reg_.ExpandSz(setup, "DriverCachePath", "%SystemRoot%\\Driver Cache");
        // Vista rows have an empty setupSource and get only the Setup key. NT rows also list the
        // source as a one-item REG_MULTI_SZ.
        if (*row_.setupSource) {
            reg_.Sz(setup, "SourcePath", row_.setupSource);
            if (nt()) reg_.MultiSz(setup, "Installation Sources", {row_.setupSource});
        } else {
            reg_.Key(setup);
        }
        // The value is the System folder with a trailing backslash.
        if (row_.windowsInstaller) reg_.Sz(key + "\\Installer", "InstallerLocation", system_ + "\\");
        reg_.Key(key + "\\Run");
        reg_.Key(key + "\\RunOnce");
        // RunOnceEx is written from 2000 on; NT 4.0 and 9x do not get it.
        if (nt() && row_.family != kNT4) reg_.Key(key + "\\RunOnceEx");
        if (!nt()) {
            // Started before the log-on on 9x.
            reg_.Key(key + "\\RunServices");
            reg_.Key(key + "\\RunServicesOnce");
        }
        reg_.Key(key + "\\Uninstall");
        // Windows lists some of its own parts there from the start (hidden:
        // no DisplayName), so the key never runs empty.
        if (row_.family == kNT5 || row_.family == kNT6 || (row_.family == kWin9x && row_.minor >= 10))
            for (const char* part : {"AddressBook", "DirectDrawEx", "Fontcore", "IE40", "IE4Data", "IE5BAKEX",
                                     "IEData", "MobileOptionPack", "SchedulingAgent"})
                reg_.Key(key + "\\Uninstall\\" + part);
    }

    // Values of HKLM\...\Windows\CurrentVersion common to both families.
    void WindowsValues() {
        // The native view uses "C:\\Program Files" and the WOW64 view uses "C:\\Program Files
        // (x86)".
        CurrentVersionValues(kHKLM + kWindowsKey, programFiles_);
        // What a 32-bit program sees through the WOW64 view of the key: the
        // same, with its own Program Files.
        if (row_.x64)
            CurrentVersionValues(kHKLM + kWow64Software + "Microsoft\\Windows\\CurrentVersion", programFilesX86_);
        // The Fonts key lives under Windows NT\\CurrentVersion on NT and under
        // Windows\\CurrentVersion on 9x; Fonts writes its values into the same key.
        reg_.Key(kHKLM + (nt() ? kWindowsNtKey : kWindowsKey) + "\\Fonts");
        reg_.Key(kHKCU + "Software\\Microsoft\\Windows\\CurrentVersion\\Run");
        reg_.Key(kHKCU + "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce");
        // What HKEY_CLASSES_ROOT and HKEY_CURRENT_CONFIG show: text files
        // open in Notepad from the start.
        // On a 64-bit Windows the 32-bit view's classes hold them too.
        std::vector<std::string> classes = {kHKLM + "Software\\Classes"};
        // On x64 the 32-bit view's classes key gets the same .txt association.
        if (row_.x64) classes.push_back(kHKLM + "Software\\Classes\\Wow6432Node");
        for (const std::string& at : classes) {
            reg_.Key(at);
            reg_.Sz(at + "\\.txt", "", "txtfile");
            reg_.Sz(at + "\\txtfile", "", "Text Document");
            // NT stores an expandable command; 9x stores the full path of NOTEPAD.EXE in the
            // Windows folder.
            if (nt())
                reg_.ExpandSz(at + "\\txtfile\\shell\\open\\command", "", "%SystemRoot%\\system32\\NOTEPAD.EXE %1");
            else
                reg_.Sz(at + "\\txtfile\\shell\\open\\command", "", windows_ + "\\NOTEPAD.EXE %1");
        }
        reg_.Key(kHKLM + "SYSTEM\\CurrentControlSet\\Hardware Profiles\\Current");
        if (nt()) {
            // ProfileImagePath keeps the unexpanded form with the user name filled in, for example
            // "%SystemDrive%\\Documents and Settings\\" plus the user name on XP.
            const std::string profiles = kHKLM + kWindowsNtKey + "\\ProfileList";
            reg_.Key(profiles);
            reg_.ExpandSz(profiles + "\\" + facts().userSid, "ProfileImagePath", Expand(fam_.profileImagePath));
        }
        const std::string name = kHKLM + kControlKey + "\\ComputerName\\";
        // The configured and the active computer name carry the same value.
        reg_.Sz(name + "ComputerName", "ComputerName", facts().computerName);
        reg_.Sz(name + "ActiveComputerName", "ComputerName", facts().computerName);
    }

    // The fonts that Windows' own dialogs and symbols are drawn with, with
    // their entries under Fonts.
    void Fonts() {
        // Registers Tahoma and Marlett, and writes one short text file per font into the family's
        // fonts folder. These files are markers naming the font, not font data.
        const std::string key = kHKLM + (nt() ? kWindowsNtKey : kWindowsKey) + "\\Fonts";
        const char* const fonts[][2] = {{"Tahoma (TrueType)", "tahoma.ttf"}, {"Marlett (TrueType)", "marlett.ttf"}};
        for (const auto& font : fonts) {
            reg_.Sz(key, font[0], font[1]);
            ImageFile file;
            file.path = windows_ + "\\" + fam_.fontsName + "\\" + font[1];
            file.bytes = std::string("winshim font ") + font[0] + "\n";
            out_.files.push_back(std::move(file));
        }
    }

    // The System folder's programs that the layer carries out (see
    // winshim/image.h), each a program image of this Windows' version, as
    // Windows' own programs carry theirs: the version test of an install
    // never copies a file without a version over them.
    void SystemPrograms() {
        // For example, XP gives "5.1.2600.0".
        const std::string version = std::to_string(row_.major) + "." + std::to_string(row_.minor) + "." +
                                    std::to_string(row_.build) + ".0";
        // Each program is written into the System folder. Its bytes are produced by
        // PeImageWithVersion from kSystemProgramMark, the program's name and a newline.
        for (const char* program : kSystemPrograms) {
            ImageFile file;
            file.path = system_ + "\\" + program;
            file.bytes = PeImageWithVersion(std::string(kSystemProgramMark) + program + "\n", version);
            out_.files.push_back(std::move(file));
        }
    }

    // Writes each present shell folder to Shell Folders as a full path, and to User Shell Folders
    // in the family's form.
    void ShellFolders() {
        for (const ShellFolderRow& sf : kShellFolders) {
            const ShellFolderCell& cell = sf.at[row_.family];
            if (!cell.relative) continue;
            std::string path = ShellFolderPath(cell);
            // Those of all users are in HKLM\SOFTWARE, of each view on a
            // 64-bit Windows.
            std::vector<std::string> hives = {sf.common ? kHKLM : kHKCU};
            // All-user folders on x64 go into both registry views; per-user folders go into HKCU
            // only.
            if (sf.common && row_.x64) hives.push_back(kHKLM + kWow64Software);
            for (const std::string& hive : hives) {
                // The 32-bit view's node stands for the first name, "Software".
                const size_t skip = hive == kHKLM + kWow64Software ? std::string("Software\\").size() : 0;
                reg_.Sz(hive + kShellFoldersKey.substr(skip), sf.name, path);
                // NT stores the variable form; 9x, where profileVar is null, repeats the full
                // path.
                if (fam_.profileVar)
                    reg_.ExpandSz(hive + kUserShellFoldersKey.substr(skip), sf.name, ShellFolderVariable(cell));
                else
                    reg_.Sz(hive + kUserShellFoldersKey.substr(skip), sf.name, path);
            }
            // Without user profiles the folders of all users are those of
            // the default user.
            if (!nt() && !sf.common) reg_.Sz(kDefaultUser + kShellFoldersKey, sf.name, path);
        }
    }

    // 9x keeps its environment in AUTOEXEC.BAT; the image keeps it where the
    // NT family does, so that the environment is found the same way on both.
    void Environment() {
        const std::string key = kHKLM + kControlKey + "\\Session Manager\\Environment";
        // "AMD64" on 64-bit rows, "x86" otherwise, for both families.
        const std::string arch = row_.x64 ? "AMD64" : "x86";
        if (nt()) {
            reg_.ExpandSz(key, "ComSpec", "%SystemRoot%\\system32\\cmd.exe");
            reg_.ExpandSz(key, "Path", fam_.path);
            reg_.ExpandSz(key, "TEMP", "%SystemRoot%\\TEMP");
            reg_.ExpandSz(key, "TMP", "%SystemRoot%\\TEMP");
            reg_.ExpandSz(key, "windir", "%SystemRoot%");
            reg_.Sz(key, "OS", "Windows_NT");
            reg_.Sz(key, "NUMBER_OF_PROCESSORS", std::to_string(row_.processors));
            reg_.Sz(key, "PROCESSOR_ARCHITECTURE", arch);
            reg_.Sz(key, "PROCESSOR_IDENTIFIER", ProcessorIdentifier() + ", GenuineIntel");
            reg_.Sz(key, "PROCESSOR_LEVEL", "6");
            reg_.Sz(key, "PROCESSOR_REVISION", "0f0b");
            // Each family adds more extensions: NT 4.0 has four, 2000 to 2003 add the script
            // types, and Vista adds .MSC.
            reg_.Sz(key, "PATHEXT", row_.family == kNT4   ? ".COM;.EXE;.BAT;.CMD"
                                    : row_.family == kNT5 ? ".COM;.EXE;.BAT;.CMD;.VBS;.VBE;.JS;.JSE;.WSF;.WSH"
                                                          : ".COM;.EXE;.BAT;.CMD;.VBS;.VBE;.JS;.JSE;.WSF;.WSH;.MSC");
            // For example, XP gives "%USERPROFILE%\\Local Settings\\Temp".
            reg_.ExpandSz(kHKCU + "Environment", "TEMP", fam_.userTempVar);
            reg_.ExpandSz(kHKCU + "Environment", "TMP", fam_.userTempVar);
        } else {
            const std::string temp = windows_ + "\\" + fam_.tempName;
            reg_.Sz(key, "ComSpec", windows_ + "\\COMMAND.COM");
            // Expanded in full, for example "C:\\WINDOWS;C:\\WINDOWS\\COMMAND".
            reg_.Sz(key, "Path", Expand(fam_.path));
            reg_.Sz(key, "TEMP", temp);
            reg_.Sz(key, "TMP", temp);
            reg_.Sz(key, "windir", windows_);
            reg_.Sz(key, "PROCESSOR_ARCHITECTURE", arch);
        }
    }

    // directory null: the 9x spooler, which keeps its drivers beside the
    // system files.
    void PrintEnvironment(const std::string& print, const char* name, const char* directory, bool printProcessor) {
        const std::string key = print + "\\Environments\\" + name;
        // A null directory means the environment has no Directory value.
        if (directory) reg_.Sz(key, "Directory", directory);
        // For example, NT 4.0 gets "Drivers\\Version-2", the NT5 and NT6 families get "Version-3",
        // and 9x gets an unversioned "Drivers".
        if (fam_.driverVersion != 0)
            reg_.Key(key + "\\Drivers\\Version-" + std::to_string(fam_.driverVersion));
        else
            reg_.Key(key + "\\Drivers");
        if (printProcessor) reg_.Sz(key + "\\Print Processors\\winprint", "Driver", "winprint.dll");
    }

    void Spooler() {
        const std::string print = kHKLM + kControlKey + "\\Print";
        reg_.Key(print + "\\Printers");
        if (!nt()) {
            // Its local port monitor is built into the 9x spooler.
            PrintEnvironment(print, "Windows 4.0", nullptr, false);
            LocalPorts(print);
            // 9x stops here, with no spool directory value, no NT environments and no monitor keys
            // beyond the ports.
            return;
        }
        // This matches the PRINTERS folder that Folders creates under the System folder.
        reg_.Sz(print + "\\Printers", "DefaultSpoolDirectory", system_ + "\\spool\\PRINTERS");
        PrintEnvironment(print, "Windows NT x86", "w32x86", true);
        if (row_.x64) PrintEnvironment(print, "Windows x64", "x64", true);
        // NT also keeps an environment for Windows 4.0 drivers, in "win40" with an unversioned
        // Drivers key.
        reg_.Sz(print + "\\Environments\\Windows 4.0", "Directory", "win40");
        reg_.Key(print + "\\Environments\\Windows 4.0\\Drivers");
        // Set to localmon.dll on NT 4.0 and localspl.dll on later versions.
        reg_.Sz(print + "\\Monitors\\Local Port", "Driver", fam_.localPortMonitor);
        LocalPorts(print);
        // The Standard TCP/IP Port monitor is added from 2000 on.
        if (row_.family != kNT4) {
            // The monitor keeps its settings in its key of ports even before
            // it has a port.
            const std::string tcp = print + "\\Monitors\\Standard TCP/IP Port";
            reg_.Sz(tcp, "Driver", "tcpmon.dll");
            reg_.Dword(tcp + "\\Ports", "StatusUpdateEnabled", 1);
            reg_.Dword(tcp + "\\Ports", "StatusUpdateInterval", 10);
        }
    }

    // The ports of a fresh machine, kept by the layer below their monitor.
    void LocalPorts(const std::string& print) {
        // Each port is a bare key with no values.
        for (const char* port : {"LPT1:", "LPT2:", "COM1:", "FILE:"})
            reg_.Key(print + "\\Monitors\\Local Port\\Ports\\" + port);
    }

    // Every service is set to start automatically, with ErrorControl 1, run as LocalSystem, and an
    // expandable image path.
    void Service(const std::string& name, DWORD type, const std::string& image, const std::string& display) {
        const std::string key = kHKLM + kServicesKey + "\\" + name;
        reg_.Dword(key, "Type", type);
        reg_.Dword(key, "Start", 2);  // automatic
        reg_.Dword(key, "ErrorControl", 1);
        reg_.ExpandSz(key, "ImagePath", image);
        reg_.Sz(key, "DisplayName", display);
        reg_.Sz(key, "ObjectName", "LocalSystem");
    }

    void Services() {
        // The RpcSs type comes from the family: 0x10 on NT 4.0 and 0x20 on later versions.
        Service("RpcSs", fam_.rpcssType, fam_.rpcssImage, "Remote Procedure Call (RPC)");
        Service("Spooler", 0x110, fam_.spoolerImage, "Print Spooler");  // own process, interactive
        const std::string spooler = kHKLM + kServicesKey + "\\Spooler";
        reg_.Sz(spooler, "Group", "SpoolerGroup");
        // The spooler lists RPCSS as its only dependency, as a one-item REG_MULTI_SZ.
        reg_.MultiSz(spooler, "DependOnService", {"RPCSS"});
        // The folders the computer shares besides its administrative shares:
        // none yet, one REG_MULTI_SZ value per share when there are.
        reg_.Key(kHKLM + kServicesKey + "\\lanmanserver\\Shares");
    }

    std::string ProcessorIdentifier() const {
        return row_.x64 ? "EM64T Family 6 Model 15 Stepping 11" : "x86 Family 6 Model 15 Stepping 11";
    }

    void Hardware() {
        // Writes one key per processor, numbered from 0, so a row with two processors gets keys 0
        // and 1.
        for (DWORD i = 0; i < row_.processors; ++i) {
            const std::string key = kHKLM + "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\" + std::to_string(i);
            reg_.Dword(key, "~MHz", row_.processorMHz);
            reg_.Sz(key, "Identifier", ProcessorIdentifier());
            reg_.Sz(key, "VendorIdentifier", "GenuineIntel");
        }
    }

    // row_ and fam_ refer to the static tables. out_ is the profile being filled, and reg_ appends
    // to its registry.
    const VersionRow& row_;
    const FamilyRow& fam_;
    MachineProfile& out_;
    EntryList reg_;
    std::string windows_, system_, profile_, programFiles_, programFilesX86_;
};

}  // namespace

// Needs a drive letter and a colon, and returns "" otherwise. The drive letter is lowercased, the
// rest keeps its case, and backslashes become slashes. For example, "/img" and
// "C:\\WINDOWS\\Fonts" give "/img/drive_c/WINDOWS/Fonts".
std::string HostFolder(const std::string& dir, const std::string& windowsPath) {
    if (windowsPath.size() < 2 || windowsPath[1] != ':') return "";
    std::string out = dir + "/drive_" + static_cast<char>(std::tolower(static_cast<unsigned char>(windowsPath[0])));
    for (size_t i = 2; i < windowsPath.size(); ++i) out.push_back(windowsPath[i] == '\\' ? '/' : windowsPath[i]);
    return out;
}

// Builds into a local profile and moves it into out only on success, so an unknown version leaves
// out untouched and only sets error.
bool BuildMachineProfile(const std::string& os, MachineProfile& out, std::string& error) {
    for (const VersionRow& row : kVersions) {
        if (!EqualsNoCaseAscii(row.name, os)) continue;
        MachineProfile p;
        // The temporary builder, which holds references into p, is destroyed before p is moved.
        ProfileBuilder(row, p).Build();
        out = std::move(p);
        return true;
    }
    error = "unknown Windows version: " + os;
    return false;
}

}  // namespace detail

// Built once on first call and kept for the life of the program.
const std::vector<std::string>& KnownOperatingSystems() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> v;
        for (const detail::VersionRow& row : detail::kVersions) v.push_back(row.name);
        return v;
    }();
    return names;
}

// Returns a name that appears in kVersions.
const char* DefaultOperatingSystem() { return "XP"; }

}  // namespace winshim
