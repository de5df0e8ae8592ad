#include <gtest/gtest.h>

#include <string>

#include "FolderGuard.h"
#include "ImageFiles.h"
#include "ImageSnapshot.h"
#include "MachineImage.h"
#include "PathObject.h"
#include "SystemPath.h"
#include "win32.h"
#include "winshim/image.h"

namespace {

using imagefiles::MakeFolder;

// A share that the computer defines, kept as Windows keeps it: the value's
// strings, each ended by a NUL, one more after the last.
template <size_t N>
bool DefineShare(const char* name, const char (&strings)[N]) {
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\lanmanserver\\Shares", 0, nullptr, 0,
                        KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    const bool set = RegSetValueExA(key, name, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(strings), N) == ERROR_SUCCESS;
    RegCloseKey(key);
    return set;
}

class FolderGuardTest : public ::testing::Test {
protected:
    testsupport::MachineImage image_;
};

// Every spelling of a folder comes to the one long full path Windows gives it.
TEST_F(FolderGuardTest, LongFullPathOfOtherSpellings) {
    MakeFolder("C:\\Program Files\\Acme Long Name");
    char shortName[MAX_PATH];
    ASSERT_GT(GetShortPathNameA("C:\\Program Files\\Acme Long Name", shortName, MAX_PATH), 0u);
    ASSERT_STRNE(shortName, "C:\\Program Files\\Acme Long Name");
    struct Case {
        std::string path, longFull;
    } cases[] = {
        {"C:\\Vendor\\..", "C:\\"},
        {"C:\\Temp2\\..\\WINDOWS\\Fonts", "C:\\WINDOWS\\Fonts"},
        {"C:\\WINDOWS\\system32\\.", "C:\\WINDOWS\\system32"},
        {"C:\\WINDOWS.", "C:\\WINDOWS"},
        {"C:\\WINDOWS\\\\Fonts", "C:\\WINDOWS\\Fonts"},
        {"\\\\?\\C:\\WINDOWS\\Fonts", "C:\\WINDOWS\\Fonts"},
        // Behind the prefix, too, ".." and trailing dots lead where the
        // removal would go: never above the drive.
        {"\\\\?\\C:\\WINDOWS\\..\\", "C:\\"},
        {"\\\\?\\C:\\..\\..\\WINDOWS", "C:\\WINDOWS"},
        {"\\\\?\\C:\\WINDOWS.\\", "C:\\WINDOWS\\"},
        {"//?/C:/WINDOWS/", "C:\\WINDOWS\\"},
        {"\\\\?\\UNC\\server\\share\\dir\\..\\..", "\\\\server\\share\\"},
        {"C:\\WINDOWS\\ ", "C:\\WINDOWS\\"},
        {"C:/windows/fonts/", "C:\\WINDOWS\\Fonts\\"},
        {shortName, "C:\\Program Files\\Acme Long Name"},
        // Below what exists, names stay as the full path has them.
        {std::string(shortName) + "\\Gone\\..\\Missing\\x.txt", "C:\\Program Files\\Acme Long Name\\Missing\\x.txt"},
        {"C:\\No Such\\Folder.", "C:\\No Such\\Folder"},
        {"", ""},
        // A share of this computer is the local folder it names, in its
        // long form; a share cannot be climbed out of.
        {"\\\\PRINTHOST\\C$\\WINDOWS\\", "C:\\WINDOWS\\"},
        {"\\\\printhost\\admin$\\system32\\..\\fonts", "C:\\WINDOWS\\Fonts"},
        {"\\\\?\\UNC\\localhost\\C$\\windows", "C:\\WINDOWS"},
        {"//127.0.0.1/c$/windows/", "C:\\WINDOWS\\"},
        {"\\\\PRINTHOST\\C$\\WINDOWS.\\", "C:\\WINDOWS\\"},
        {"\\\\PRINTHOST\\C$\\..\\..", "C:\\"},
        {"\\\\PRINTHOST\\ADMIN$\\..", "C:\\WINDOWS\\"},
        {"\\\\PRINTHOST\\C$", "C:\\"},
        {std::string("\\\\localhost\\C$") + (shortName + 2), "C:\\Program Files\\Acme Long Name"},
        // Another computer's share stays as it is; no server is no path.
        {"\\\\SERVER\\C$\\WINDOWS", "\\\\SERVER\\C$\\WINDOWS"},
        {"\\\\\\C$\\WINDOWS\\", ""},
        {"\\\\?\\UNC\\\\C$\\WINDOWS\\", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(FolderGuard::LongFullPath(c.path), c.longFull);
    }
    EXPECT_EQ(FolderGuard::ComparableForm("C:\\PROGRA~1\\"), "C:\\PROGRAM FILES");
}

TEST_F(FolderGuardTest, ReasonsForEverySpelling) {
    const FolderGuard guard;
    struct Case {
        std::string path, reason;
    } cases[] = {
        {"C:\\Vendor\\..", "a drive or share root"},
        {"C:\\", "a drive or share root"},
        {"\\\\?\\C:\\", "a drive or share root"},
        {"\\\\?\\C:\\WINDOWS\\..\\", "a drive or share root"},
        {"\\\\?\\UNC\\server\\share\\dir\\..\\", "a drive or share root"},
        {"//?/C:/WINDOWS/", "a folder of Windows"},
        {"\\\\server\\share\\dir\\..", "a drive or share root"},
        {"C:\\Temp2\\..\\WINDOWS\\Fonts", "a folder of Windows"},
        {"C:\\WINDOWS\\system32\\.", "a folder of Windows"},
        {"C:\\WINDOWS.", "a folder of Windows"},
        {"C:\\WINDOWS\\\\Fonts", "a folder of Windows"},
        {"\\\\?\\C:\\WINDOWS\\Fonts", "a folder of Windows"},
        {"C:\\PROGRA~1", "a folder of Windows"},
        {"C:\\Documents and Settings", "a folder of Windows"},
        {SystemPath(SystemPathProgramsMenu, true).GetDir() + "\\..", "a folder of Windows"},
        {"Acme", "not a full path"},
        {"C:", "not a full path"},
        {"C:\\WINDOWS\\Fonts\\acme.ttf", ""},
        {"C:\\PROGRA~1\\Acme", ""},
        {SystemPath(SystemPathProgramsMenu, true).GetDir() + "\\Acme", ""},
        // This computer's shares, by any of its names
        {"\\\\PRINTHOST\\C$\\WINDOWS\\", "a folder of Windows"},
        {"\\\\PRINTHOST\\ADMIN$\\system32\\", "a folder of Windows"},
        {"\\\\?\\UNC\\PRINTHOST\\C$\\WINDOWS\\", "a folder of Windows"},
        {"//PRINTHOST/C$/WINDOWS/", "a folder of Windows"},
        {"\\\\PRINTHOST\\C$\\WINDOWS.\\", "a folder of Windows"},
        {"\\\\localhost\\c$\\PROGRA~1\\", "a folder of Windows"},
        {"\\\\127.0.0.1\\ADMIN$", "a folder of Windows"},
        {"\\\\PRINTHOST\\C$\\", "a drive or share root"},
        {"\\\\localhost\\D$", "a drive or share root"},
        {"\\\\PRINTHOST\\C$\\WINDOWS\\Fonts\\acme.ttf", ""},
        {"\\\\localhost\\C$\\Program Files\\Acme", ""},
        {"\\\\PRINTHOST\\ADMIN$\\system32\\Acme", ""},
        // No server: no computer to judge
        {"\\\\\\C$\\WINDOWS\\", "not a full path"},
        {"\\\\\\C$\\Program Files\\Acme", "not a full path"},
        {"//?/UNC//C$/WINDOWS/", "not a full path"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(guard.Reason(c.path), c.reason);
    }
}

TEST_F(FolderGuardTest, LinkBases) {
    const FolderGuard guard;
    const CStdString programs = SystemPath(SystemPathProgramsMenu, false).GetDir();
    const CStdString startMenu = SystemPath(SystemPathProgramsMenu, false).GetParentDir().GetDir();
    const CStdString commonDesktop = SystemPath(SystemPathDesktop, true).GetDir();
    const CStdString sendTo = SystemPath(SystemPathSendTo, false).GetDir();
    // Another profile's SendTo bears the name of this user's.
    const CStdString otherSendTo =
        PathObject(sendTo + "\\").GetParentDir().GetParentDir().GetDir() + "\\Second\\SendTo";
    struct Case {
        CStdString path;
        bool base;
    } cases[] = {
        {programs, true},
        {startMenu, true},
        {startMenu + "\\.", true},
        {commonDesktop, true},
        {sendTo, true},
        {otherSendTo, true},
        {programs + "\\Acme", false},
        {sendTo + "\\Acme", false},
        {"C:\\WINDOWS\\Fonts", false},
        {"C:\\Program Files\\Acme", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(guard.IsLinkBase(c.path), c.base);
    }
}

// A folder tree named by a command or an action: relative paths count from
// the current folder, and the removal gets the long full form judged.
TEST_F(FolderGuardTest, TreeReasonResolvesFromTheCurrentFolder) {
    MakeFolder("C:\\Program Files\\Acme Long Name");
    char shortName[MAX_PATH];
    ASSERT_GT(GetShortPathNameA("C:\\Program Files\\Acme Long Name", shortName, MAX_PATH), 0u);
    const imagefiles::CurrentFolder inSystem32("C:\\WINDOWS\\system32");
    ASSERT_TRUE(inSystem32.Entered());
    const FolderGuard guard;
    struct Case {
        std::string path, reason, full;
    } cases[] = {
        {"..\\..\\..\\..\\", "a drive or share root", "C:\\"},
        {"\\", "a drive or share root", "C:\\"},
        {".\\", "a folder of Windows", "C:\\WINDOWS\\system32\\"},
        {"..\\..\\PROGRA~1\\", "a folder of Windows", "C:\\Program Files\\"},
        {"Acme\\", "", "C:\\WINDOWS\\system32\\Acme\\"},
        {std::string(shortName) + "\\", "", "C:\\Program Files\\Acme Long Name\\"},
        {"\\\\?\\C:\\Program Files\\..\\Program Files\\Acme Long Name\\", "",
         "C:\\Program Files\\Acme Long Name\\"},
        {"", "not a full path", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        CStdString full;
        EXPECT_EQ(guard.TreeReason(c.path, full), c.reason);
        EXPECT_EQ(full, c.full);
    }
}

// The local path that a share of this computer names: by its name,
// "localhost", the loopback address and its own address; the administrative
// shares and a share its registry defines. Other paths stay as they are.
TEST_F(FolderGuardTest, LocalPathOfThisComputersShares) {
    winshim::MachineFacts facts;
    ASSERT_TRUE(winshim::ReadMachineFacts(image_.root(), facts));
    facts.address = "127.0.1.7";
    ASSERT_TRUE(winshim::WriteMachineFacts(image_.root(), facts));
    winshim::ResetLayerState();
    ASSERT_TRUE(DefineShare("DATA", "CSCFlags=0\0MaxUses=4294967295\0Path=C:\\Shared\\Data\0Type=0\0"));
    ASSERT_TRUE(DefineShare("WHOLE", "Path=C:\\\0Type=0\0"));
    ASSERT_TRUE(DefineShare("NOPATH", "Remark=none\0Type=0\0"));
    // A share reaches the folder it names only while that folder is there.
    MakeFolder("C:\\Shared\\Data");
    struct Case {
        std::string full, local;
    } cases[] = {
        {"\\\\PRINTHOST\\C$\\WINDOWS\\", "C:\\WINDOWS\\"},
        {"\\\\printhost\\d$\\setup.exe", "D:\\setup.exe"},
        {"\\\\PRINTHOST\\C$", "C:\\"},
        {"\\\\LocalHost\\ADMIN$\\system32", "C:\\WINDOWS\\system32"},
        {"\\\\127.0.0.1\\C$\\x", "C:\\x"},
        {"\\\\127.0.1.7\\C$\\x", "C:\\x"},
        {"\\\\PRINTHOST\\data\\Acme\\", "C:\\Shared\\Data\\Acme\\"},
        {"\\\\localhost\\WHOLE\\WINDOWS", "C:\\WINDOWS"},
        // Shares this computer does not have, and other computers
        {"\\\\PRINTHOST\\NOPATH\\x", "\\\\PRINTHOST\\NOPATH\\x"},
        {"\\\\PRINTHOST\\OTHER\\x", "\\\\PRINTHOST\\OTHER\\x"},
        {"\\\\PRINTHOST\\", "\\\\PRINTHOST\\"},
        {"\\\\PRINTHOST", "\\\\PRINTHOST"},
        {"\\\\SERVER\\C$\\WINDOWS", "\\\\SERVER\\C$\\WINDOWS"},
        {"\\\\127.0.0.2\\C$\\WINDOWS", "\\\\127.0.0.2\\C$\\WINDOWS"},
        {"\\\\PRINTHOST2\\C$\\WINDOWS", "\\\\PRINTHOST2\\C$\\WINDOWS"},
        {"C:\\WINDOWS", "C:\\WINDOWS"},
        // No server name
        {"\\\\\\C$\\WINDOWS", ""},
        {"\\\\\\", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.full);
        EXPECT_EQ(FolderGuard::LocalPath(c.full), c.local);
    }
    // Judged where the share leads.
    const FolderGuard guard;
    EXPECT_EQ(guard.Reason("\\\\PRINTHOST\\WHOLE\\"), "a drive or share root");
    EXPECT_EQ(guard.Reason("\\\\127.0.1.7\\WHOLE\\WINDOWS\\system32\\"), "a folder of Windows");
    EXPECT_EQ(guard.Reason("\\\\PRINTHOST\\DATA\\Acme\\"), "");
}

// One rule decides which server names are this computer, for the files the
// layer reaches and for the guard alike: with a name longer than fifteen
// characters and an address machine.ini gives in another form or as a host
// name, a share maps to a local folder exactly where the layer reaches the
// local image, and the guard refuses the Windows folder by every name.
TEST_F(FolderGuardTest, ThisComputerByTheLayersOneRule) {
    for (const char* address : {"010.000.000.005", "printhost.example.net"}) {
        SCOPED_TRACE(address);
        winshim::MachineFacts facts;
        ASSERT_TRUE(winshim::ReadMachineFacts(image_.root(), facts));
        facts.computerName = "PRINTHOST-SECOND-FLOOR";
        facts.address = address;
        ASSERT_TRUE(winshim::WriteMachineFacts(image_.root(), facts));
        winshim::ResetLayerState();
        const FolderGuard guard;
        const char* const servers[] = {"PRINTHOST-SECOND-FLOOR", "printhost-second-floor", "PRINTHOST-SECON",
                                       "PRINTHOST-SECOND",       "PRINTHOST",              "localhost",
                                       "LocalHost",              "127.0.0.1",              "010.000.000.005",
                                       "10.0.0.5",               "printhost.example.net",  "PRINTHOST.EXAMPLE.NET",
                                       "127.0.0.2",              "OTHER"};
        int local = 0;
        for (const char* server : servers) {
            SCOPED_TRACE(server);
            const std::string share = std::string("\\\\") + server + "\\C$\\WINDOWS";
            const bool reaches = winshim::ReachesThisComputer(server);
            EXPECT_EQ(FolderGuard::LocalPath(share) == "C:\\WINDOWS", reaches);
            EXPECT_EQ(FolderGuard::LocalPath(std::string("\\\\") + server + "\\ADMIN$\\system32") ==
                          "C:\\WINDOWS\\system32",
                      reaches);
            EXPECT_EQ(GetFileAttributesA(share.c_str()) != INVALID_FILE_ATTRIBUTES, reaches);
            EXPECT_FALSE(guard.Reason(share + "\\").empty());
            EXPECT_FALSE(guard.Reason(share + "\\system32").empty());
            local += reaches;
        }
        // The full name, the loopback names and the address as written.
        EXPECT_EQ(local, address[0] == '0' ? 6 : 7);
    }
}

// Windows' own folders that no path code names, and on a 64-bit Windows the
// folders of both views, in any spelling; a package's folder inside them
// goes, except inside the driver cache and the driver store, which are
// Windows' to the last folder.
TEST(FolderGuardWindows, OwnFoldersOfEveryKind) {
    struct Case {
        std::string path, reason;
    };
    const struct {
        const char* os;
        std::vector<Case> cases;
    } machines[] = {
        {"XP",
         {{"C:\\WINDOWS\\system\\", "a folder of Windows"},
          {"C:\\WINDOWS\\system32\\drivers\\etc\\", "a folder of Windows"},
          {"C:\\WINDOWS\\system32\\drivers\\", "a folder of Windows"},
          {"C:\\WINDOWS\\system32\\config", "a folder of Windows"},
          {"C:\\WINDOWS\\system32\\spool\\drivers\\color\\", "a folder of Windows"},
          {"C:\\WINDOWS\\Temp\\", "a folder of Windows"},
          {"C:\\Documents and Settings\\All Users\\Application Data\\", "a folder of Windows"},
          {"C:\\Documents and Settings\\Owner\\Application Data", "a folder of Windows"},
          {"C:\\Documents and Settings\\Owner\\My Documents", "a folder of Windows"},
          {"\\\\PRINTHOST\\C$\\DOCUME~1\\ALLUSE~1\\APPLIC~1", "a folder of Windows"},
          {"C:\\WINDOWS\\system32\\Acme\\", ""},
          {"C:\\WINDOWS\\Acme\\", ""},
          {"C:\\WINDOWS\\system32\\spool\\drivers\\color\\Acme\\", ""},
          {"C:\\Documents and Settings\\All Users\\Application Data\\Acme\\", ""},
          {"C:\\WINDOWS\\Driver Cache\\", "a folder of Windows"},
          {"C:\\WINDOWS\\DRIVER~1\\i386\\", "a folder of Windows"},
          {"\\\\PRINTHOST\\ADMIN$\\Driver Cache\\Acme", "a folder of Windows"}}},
        {"XP64",
         {{"C:\\WINDOWS\\SysWOW64\\", "a folder of Windows"},
          {"C:\\WINDOWS\\syswow64.\\", "a folder of Windows"},
          {"C:\\Program Files (x86)\\", "a folder of Windows"},
          {"C:\\PROGRA~2\\", "a folder of Windows"},
          {"C:\\Program Files\\", "a folder of Windows"},
          {"C:\\Program Files (x86)\\Common Files", "a folder of Windows"},
          {"\\\\PRINTHOST\\ADMIN$\\SysWOW64", "a folder of Windows"},
          {"C:\\WINDOWS\\system32\\spool\\drivers\\x64\\3\\", "a folder of Windows"},
          {"C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3\\", "a folder of Windows"},
          {"C:\\WINDOWS\\SysWOW64\\Acme\\", ""},
          {"C:\\PROGRA~2\\Acme\\", ""},
          {"C:\\Program Files (x86)\\Acme\\", ""}}},
        {"VISTA64",
         {{"C:\\Windows\\System32\\DriverStore\\", "a folder of Windows"},
          {"C:\\Windows\\System32\\DriverStore\\FileRepository\\ntprint.inf_amd64_neutral_4616fb1a8bc0c5dc",
           "a folder of Windows"},
          {"C:\\Windows\\System32\\DriverStore\\FileRepository\\acme.inf_amd64_neutral_0123456789abcdef\\",
           "a folder of Windows"},
          {"C:\\Windows\\System32\\Acme\\", ""}}},
    };
    for (const auto& machine : machines) {
        testsupport::MachineImage image(machine.os);
        const FolderGuard guard;
        for (const Case& c : machine.cases) {
            SCOPED_TRACE(std::string(machine.os) + " " + c.path);
            EXPECT_EQ(guard.Reason(c.path), c.reason);
        }
    }
}

// Every folder that a fresh installation of each Windows version holds is
// Windows' own: none may go, by its own path or through this computer's
// administrative share, while a folder made inside any of them may, except
// inside the driver cache and the driver store.
TEST(FolderGuardWindows, EveryFolderOfAFreshWindowsStays) {
    for (const char* os : {"95", "98", "ME", "NT4", "2000", "XP", "2003", "XP64", "VISTA", "VISTA64"}) {
        testsupport::MachineImage image(os);
        const FolderGuard guard;
        char computer[MAX_COMPUTERNAME_LENGTH + 1];
        DWORD size = sizeof computer;
        ASSERT_TRUE(GetComputerNameA(computer, &size));
        const testsupport::ImageSnapshot snapshot = testsupport::TakeSnapshot();
        int folders = 0;
        for (const auto& entry : snapshot.files) {
            if (!entry.second.folder) continue;
            ++folders;
            const std::string path = snapshot.spelling.at(entry.first);
            const std::string onShare = std::string("\\\\") + computer + "\\" + path[0] + "$" + path.substr(2);
            SCOPED_TRACE(std::string(os) + " " + path);
            const CStdString reason = guard.Reason(path);
            EXPECT_TRUE(reason == "a folder of Windows" || reason == "a drive or share root") << reason;
            for (const std::string& spelling :
                 {path + "\\", onShare, "\\\\?\\UNC\\localhost" + onShare.substr(2 + size)}) {
                SCOPED_TRACE(spelling);
                EXPECT_EQ(guard.Reason(spelling), reason);
            }
            CStdString lower(path);
            lower.MakeLower();
            const bool windowsTree =
                lower.Find("\\driver cache") >= 0 || lower.Find("\\system32\\driverstore") >= 0;
            const CStdString inside = windowsTree ? "a folder of Windows" : "";
            EXPECT_EQ(guard.Reason(path + "\\Acme Pkg\\"), inside);
            EXPECT_EQ(guard.Reason(onShare + "\\Acme Pkg"), inside);
        }
        EXPECT_GT(folders, 20) << os;
    }
}

// A path is judged where it leads: a link on the way counts as the folder it
// leads to, while a link named itself may go, since only the link goes.
TEST_F(FolderGuardTest, ReasonsThroughLinks) {
    MakeFolder("C:\\Data\\sub");
    ASSERT_TRUE(imagefiles::MakeLink("C:\\Program Files\\Acme\\sys", "C:\\WINDOWS\\system32"));
    ASSERT_TRUE(imagefiles::MakeLink("C:\\Program Files\\Acme\\win", "C:\\WINDOWS", true));
    ASSERT_TRUE(imagefiles::MakeLink("C:\\Program Files\\Acme\\drive", "C:\\"));
    ASSERT_TRUE(imagefiles::MakeLink("C:\\Program Files\\Acme\\data", "C:\\Data"));
    ASSERT_TRUE(imagefiles::MakeLink("C:\\Data\\back", "C:\\WINDOWS"));
    ASSERT_TRUE(imagefiles::MakeLink("C:\\Program Files\\Acme\\gone", "C:\\Nothing"));
    const FolderGuard guard;
    struct Case {
        std::string path, reason, final;
    } cases[] = {
        {"C:\\Program Files\\Acme\\sys", "", "C:\\Program Files\\Acme\\sys"},
        {"C:\\Program Files\\Acme\\sys\\", "", "C:\\Program Files\\Acme\\sys\\"},
        {"C:\\Program Files\\Acme\\drive\\", "", "C:\\Program Files\\Acme\\drive\\"},
        {"C:\\Program Files\\Acme", "", "C:\\Program Files\\Acme"},
        {"C:\\Program Files\\Acme\\win\\system32", "a folder of Windows", "C:\\WINDOWS\\system32"},
        {"C:\\PROGRA~1\\acme\\WIN\\fonts\\", "a folder of Windows", "C:\\WINDOWS\\Fonts\\"},
        {"C:\\Program Files\\Acme\\drive\\WINDOWS", "a folder of Windows", "C:\\WINDOWS"},
        {"C:\\Program Files\\Acme\\drive\\Program Files", "a folder of Windows", "C:\\Program Files"},
        {"C:\\Program Files\\Acme\\data\\back\\Fonts", "a folder of Windows", "C:\\WINDOWS\\Fonts"},
        {"C:\\Program Files\\Acme\\data\\back\\system32\\Acme", "", "C:\\WINDOWS\\system32\\Acme"},
        {"C:\\Program Files\\Acme\\sys\\acme.dll", "", "C:\\WINDOWS\\system32\\acme.dll"},
        {"C:\\Program Files\\Acme\\data\\sub\\new\\deeper", "", "C:\\Data\\sub\\new\\deeper"},
        {"C:\\Program Files\\Acme\\gone\\x", "", "C:\\Program Files\\Acme\\gone\\x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(guard.Reason(c.path), c.reason);
        EXPECT_EQ(FolderGuard::FinalPath(c.path), c.final);
    }
    // A tree command removes the path as written: the walk then goes no
    // further than the link.
    CStdString full;
    EXPECT_EQ(guard.TreeReason("C:\\PROGRA~1\\Acme\\sys\\", full), "");
    EXPECT_EQ(full, "C:\\Program Files\\Acme\\sys\\");
}

}  // namespace
