// What another product's record lists stays when a component of this one
// goes: the same item, the same item spelt otherwise, and what lies inside a
// folder or key that goes, for every kind of item the record holds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ConfigFixture.h"
#include "ImageFiles.h"
#include "Killer.h"
#include "Registry.h"
#include "RegistryTestUtil.h"
#include "UninstallLog.h"
#include "win32.h"

namespace {

using Texts = std::vector<std::string>;

// One entry for a record: `type` is one of the UninstallLog item kinds aliased below, and `text`
// is the item as the record is given it, spelling included.
struct Item {
    int type;
    std::string text;
};

// Something on the computer: "F:path" a file, "D:path" a folder, "K:ROOT,key"
// a key, "V:ROOT,key,name" a value.
void Make(const std::string& thing) {
    // Dropping the first two characters removes the kind letter and its colon, leaving the path or
    // the "ROOT,key[,name]" text.
    const std::string what = thing.substr(2);
    CStdString root, key, name;
    // Parsed for every kind, even files, but root, key and name are used only for keys and values.
    Killer::ParseLogEntry(what.c_str(), root, key, name);
    Registry registry;
    RegistryValue text;
    text.kind = RegistryValue::Text;
    text.text = "x";
    // Any letter other than F, D or K is made as a value, holding the text "x" under a created
    // key. A failed ASSERT here leaves only Make, so the calling loop goes on and the later Exists
    // checks report the case.
    switch (thing[0]) {
    case 'F':
        imagefiles::Put(what, "x");
        break;
    case 'D':
        imagefiles::MakeFolder(what);
        break;
    case 'K':
        ASSERT_TRUE(registry.CreateKey(root.c_str(), key.c_str(), true)) << thing;
        break;
    default:
        ASSERT_TRUE(registry.CreateKey(root.c_str(), key.c_str(), true)) << thing;
        ASSERT_TRUE(registry.WriteValue(root.c_str(), key.c_str(), name.c_str(), text)) << thing;
    }
}

// Checks an item in the same "F:", "D:", "K:" or "V:" form that Make takes. Files and folders
// share one check, and any letter other than F, D or K is looked up as a value.
bool Exists(const std::string& thing) {
    const std::string what = thing.substr(2);
    if (thing[0] == 'F' || thing[0] == 'D') return imagefiles::Exists(what);
    CStdString root, key, name;
    Killer::ParseLogEntry(what.c_str(), root, key, name);
    Registry registry;
    return thing[0] == 'K' ? registry.KeyExists(root.c_str(), key.c_str())
                           : registry.ValueExists(root.c_str(), key.c_str(), name.c_str());
}

// Tests run against one UninstallLog that holds components of two products. `Killer` removes one
// component's items and must leave what any other component still lists.
class SharingTest : public configtest::ConfigTest {
protected:
    // A record of two products: OTHER's component VIEWER lists theirs,
    // ACME's component DRIVER (the one that goes) lists mine.
    void Fill(UninstallLog& record, const std::vector<Item>& mine, const std::vector<Item>& theirs,
              const std::string& baseDir = std::string()) {
        // AddComponent and AddItem go to the product last set. OTHER is filled first so that the
        // record is left on ACME, the product whose DRIVER each test removes. The third
        // AddComponent argument is false for both, so neither is a shared component.
        record.SetProductKey("OTHER");
        ASSERT_TRUE(record.AddComponent("VIEWER", "Install", false));
        for (const Item& item : theirs) ASSERT_TRUE(record.AddItem(item.type, "VIEWER", item.text)) << item.text;
        record.SetProductKey("ACME");
        ASSERT_TRUE(record.AddComponent("DRIVER", "Install", false));
        for (const Item& item : mine) ASSERT_TRUE(record.AddItem(item.type, "DRIVER", item.text)) << item.text;
        // An empty baseDir sets no BaseDir special on DRIVER, so only the base-folder cases give
        // it one.
        if (!baseDir.empty()) {
            ASSERT_TRUE(record.SetSpecial("DRIVER", "BaseDir", baseDir));
        }
    }
};

// Short names for the item kinds, used in the case tables.
const int kFile = UninstallLog::ItemFile;
const int kFolder = UninstallLog::ItemFolder;
const int kValue = UninstallLog::ItemRegValue;
const int kKey = UninstallLog::ItemRegKey;
const int kLink = UninstallLog::ItemLink;
const int kLinkFolder = UninstallLog::ItemLinkFolder;

// Every kind of item: what the other product lists stays, with what holds
// it; what no other lists goes.
TEST_F(SharingTest, AnotherProductsItemsStayForEveryKind) {
    // For each case: `there` is what is made before removal, `mine` is DRIVER's items, `baseDir`
    // is DRIVER's base folder or "", `theirs` is VIEWER's items, and `stays` and `goes` are what
    // must and must not exist afterwards, in the Make/Exists form.
    const struct Case {
        const char* name;
        Texts there;
        std::vector<Item> mine;
        const char* baseDir;
        std::vector<Item> theirs;
        Texts stays, goes;
    } cases[] = {
        {"a file both list",
         {"F:C:\\S1\\lib.dll", "F:C:\\S1\\own.dll"},
         {{kFile, "C:\\S1\\lib.dll"}, {kFile, "C:\\S1\\own.dll"}},
         "",
         {{kFile, "C:\\S1\\lib.dll"}},
         {"F:C:\\S1\\lib.dll"},
         {"F:C:\\S1\\own.dll"}},
        {"a folder that holds another's file",
         {"F:C:\\S2\\Dir\\a.dll", "F:C:\\S2\\Dir\\Sub\\b.dll", "F:C:\\S2\\Dir\\Sub\\c.dll", "D:C:\\S2\\Dir\\Empty"},
         {{kFolder, "C:\\S2\\Dir"}},
         "",
         {{kFile, "C:\\S2\\Dir\\Sub\\c.dll"}},
         {"F:C:\\S2\\Dir\\Sub\\c.dll"},
         {"F:C:\\S2\\Dir\\a.dll", "F:C:\\S2\\Dir\\Sub\\b.dll", "D:C:\\S2\\Dir\\Empty"}},
        {"a folder that holds another's folder",
         {"F:C:\\S3\\Dir\\Kept\\x.dat", "F:C:\\S3\\Dir\\Kept\\Deep\\y.dat", "F:C:\\S3\\Dir\\a.dll"},
         {{kFolder, "C:\\S3\\Dir\\"}},
         "",
         {{kFolder, "C:\\S3\\Dir\\Kept"}},
         {"F:C:\\S3\\Dir\\Kept\\x.dat", "F:C:\\S3\\Dir\\Kept\\Deep\\y.dat"},
         {"F:C:\\S3\\Dir\\a.dll"}},
        {"a folder both list",
         {"F:C:\\S4\\Dir\\a.dll"},
         {{kFolder, "C:\\S4\\Dir"}},
         "",
         {{kFolder, "C:\\S4\\Dir"}},
         {"F:C:\\S4\\Dir\\a.dll"},
         {}},
        {"a link both list",
         {"F:C:\\S5\\Links\\a.lnk", "F:C:\\S5\\Links\\own.lnk"},
         {{kLink, "C:\\S5\\Links\\a.lnk"}, {kLink, "C:\\S5\\Links\\own.lnk"}},
         "",
         {{kLink, "C:\\S5\\Links\\a.lnk"}},
         {"F:C:\\S5\\Links\\a.lnk"},
         {"F:C:\\S5\\Links\\own.lnk"}},
        {"a link folder that holds another's link",
         {"F:C:\\S6\\Links\\a.lnk", "F:C:\\S6\\Links\\b.lnk"},
         {{kLinkFolder, "C:\\S6\\Links"}},
         "",
         {{kLink, "C:\\S6\\Links\\b.lnk"}},
         {"F:C:\\S6\\Links\\b.lnk"},
         {"F:C:\\S6\\Links\\a.lnk"}},
        {"a link folder both list",
         {"F:C:\\S6b\\Links\\a.lnk"},
         {{kLinkFolder, "C:\\S6b\\Links"}},
         "",
         {{kLinkFolder, "C:\\S6b\\Links"}},
         {"F:C:\\S6b\\Links\\a.lnk"},
         {}},
        {"a key that holds another's value",
         {"V:HKLM,SOFTWARE\\S7\\Sub,Val", "V:HKLM,SOFTWARE\\S7\\Sub,Mine", "V:HKLM,SOFTWARE\\S7,Top",
          "K:HKLM,SOFTWARE\\S7\\Other"},
         {{kKey, "HKLM,SOFTWARE\\S7"}},
         "",
         {{kValue, "HKLM,SOFTWARE\\S7\\Sub,Val"}},
         {"V:HKLM,SOFTWARE\\S7\\Sub,Val"},
         {"V:HKLM,SOFTWARE\\S7\\Sub,Mine", "V:HKLM,SOFTWARE\\S7,Top", "K:HKLM,SOFTWARE\\S7\\Other"}},
        {"a key that holds another's key",
         {"V:HKLM,SOFTWARE\\S8\\Kept\\Deep,A", "V:HKLM,SOFTWARE\\S8\\Kept,B", "K:HKLM,SOFTWARE\\S8\\Gone"},
         {{kKey, "HKLM,SOFTWARE\\S8"}},
         "",
         {{kKey, "HKLM,SOFTWARE\\S8\\Kept"}},
         {"V:HKLM,SOFTWARE\\S8\\Kept\\Deep,A", "V:HKLM,SOFTWARE\\S8\\Kept,B"},
         {"K:HKLM,SOFTWARE\\S8\\Gone"}},
        {"a key both list",
         {"V:HKLM,SOFTWARE\\S8b\\Sub,A"},
         {{kKey, "HKLM,SOFTWARE\\S8b"}},
         "",
         {{kKey, "HKLM,SOFTWARE\\S8b"}},
         {"V:HKLM,SOFTWARE\\S8b\\Sub,A"},
         {}},
        {"a value both list",
         {"V:HKLM,SOFTWARE\\S9,Val", "V:HKLM,SOFTWARE\\S9,Own"},
         {{kValue, "HKLM,SOFTWARE\\S9,Val"}, {kValue, "HKLM,SOFTWARE\\S9,Own"}},
         "",
         {{kValue, "HKLM,SOFTWARE\\S9,Val"}},
         {"V:HKLM,SOFTWARE\\S9,Val"},
         {"V:HKLM,SOFTWARE\\S9,Own"}},
        {"a key that a value's removal empties and another lists",
         {"V:HKLM,SOFTWARE\\S10\\Sub,Own"},
         {{kValue, "HKLM,SOFTWARE\\S10\\Sub,Own"}},
         "",
         {{kKey, "HKLM,SOFTWARE\\S10\\Sub"}},
         {"K:HKLM,SOFTWARE\\S10\\Sub"},
         {"V:HKLM,SOFTWARE\\S10\\Sub,Own"}},
        {"a key that a key's removal empties and another lists",
         {"V:HKLM,SOFTWARE\\S10b\\Mine\\Deep,A"},
         {{kKey, "HKLM,SOFTWARE\\S10b\\Mine"}},
         "",
         {{kKey, "HKLM,SOFTWARE\\S10b"}},
         {"K:HKLM,SOFTWARE\\S10b"},
         {"K:HKLM,SOFTWARE\\S10b\\Mine"}},
        {"a base folder that holds another's folder",
         {"D:C:\\S11\\Base\\Data", "D:C:\\S11\\Base\\Gone"},
         {},
         "C:\\S11\\Base",
         {{kFolder, "C:\\S11\\Base\\Data"}},
         {"D:C:\\S11\\Base\\Data"},
         {"D:C:\\S11\\Base\\Gone"}},
        {"a base folder another lists",
         {"D:C:\\S12\\Base\\Empty"},
         {},
         "C:\\S12\\Base",
         {{kFolder, "C:\\S12\\Base"}},
         {"D:C:\\S12\\Base\\Empty"},
         {}},
        {"a folder above the base folder that another lists",
         {"D:C:\\S13\\Parent\\Base"},
         {},
         "C:\\S13\\Parent\\Base",
         {{kFolder, "C:\\S13\\Parent"}},
         {"D:C:\\S13\\Parent"},
         {"D:C:\\S13\\Parent\\Base"}},
        // The component's own items inside its folder or key keep nothing.
        {"a folder that holds a folder of its own and another's file",
         {"F:C:\\S14\\Dir\\a.dll", "F:C:\\S14\\Dir\\Sub\\b.dll", "F:C:\\S14\\Dir\\Sub\\c.dll"},
         {{kFolder, "C:\\S14\\Dir"}, {kFolder, "C:\\S14\\Dir\\Sub\\"}},
         "",
         {{kFile, "C:\\S14\\Dir\\Sub\\c.dll"}},
         {"F:C:\\S14\\Dir\\Sub\\c.dll"},
         {"F:C:\\S14\\Dir\\a.dll", "F:C:\\S14\\Dir\\Sub\\b.dll"}},
        {"a key that holds a key and a value of its own",
         {"V:HKLM,SOFTWARE\\S15\\Sub,A", "V:HKLM,SOFTWARE\\S15\\Sub\\Deep,B", "V:HKLM,SOFTWARE\\S15\\Kept,C"},
         {{kKey, "HKLM,SOFTWARE\\S15"}, {kKey, "HKLM,SOFTWARE\\S15\\Sub"}, {kValue, "HKLM,SOFTWARE\\S15\\Sub\\Deep,B"}},
         "",
         {{kValue, "HKLM,SOFTWARE\\S15\\Kept,C"}},
         {"V:HKLM,SOFTWARE\\S15\\Kept,C"},
         {"K:HKLM,SOFTWARE\\S15\\Sub"}},
        {"a link folder that holds a link of its own",
         {"F:C:\\S16\\Links\\a.lnk", "F:C:\\S16\\Links\\Sub\\b.lnk"},
         {{kLinkFolder, "C:\\S16\\Links"}, {kLinkFolder, "C:\\S16\\Links\\Sub"}},
         "",
         {},
         {},
         {"D:C:\\S16\\Links"}},
        // The folders that its files and folders emptied go, up to the
        // first that stays: one that holds something or another lists.
        {"a folder that a file's removal empties",
         {"F:C:\\S17\\Dir\\Deep\\a.dll", "F:C:\\S17\\keep.txt"},
         {{kFile, "C:\\S17\\Dir\\Deep\\a.dll"}},
         "",
         {},
         {"F:C:\\S17\\keep.txt"},
         {"D:C:\\S17\\Dir"}},
        {"a folder that a file's removal empties and another lists",
         {"F:C:\\S18\\Dir\\Deep\\a.dll"},
         {{kFile, "C:\\S18\\Dir\\Deep\\a.dll"}},
         "",
         {{kFolder, "C:\\S18\\Dir"}},
         {"D:C:\\S18\\Dir"},
         {"D:C:\\S18\\Dir\\Deep"}},
        {"a folder that a folder's removal empties",
         {"F:C:\\S19\\Dir\\Sub\\a.dll", "F:C:\\S19\\keep.txt"},
         {{kFolder, "C:\\S19\\Dir\\Sub"}},
         "",
         {},
         {"F:C:\\S19\\keep.txt"},
         {"D:C:\\S19\\Dir"}},
        {"a folder of links that a link's removal empties and another lists",
         {"F:C:\\S20\\Links\\Sub\\a.lnk"},
         {{kLink, "C:\\S20\\Links\\Sub\\a.lnk"}},
         "",
         {{kLinkFolder, "C:\\S20\\Links"}},
         {"D:C:\\S20\\Links"},
         {"D:C:\\S20\\Links\\Sub"}},
    };
    // Each case works under its own top folder or key (S1, S2, …). Things left by earlier cases
    // therefore stay apart from later ones. For S17, for example, removing a.dll empties Deep and
    // then Dir, both go, and S17 stays because keep.txt is still in it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& thing : c.there) Make(thing);
        // A fresh record for each case, so no case's items stay listed for the next.
        UninstallLog record(2);
        Fill(record, c.mine, c.theirs, c.baseDir);
        // RemoveAll takes DRIVER's items off the computer and out of the record. The checks below
        // cover both.
        Killer(&record, "DRIVER", nullptr).RemoveAll();
        for (const std::string& thing : c.stays) EXPECT_TRUE(Exists(thing)) << thing;
        for (const std::string& thing : c.goes) EXPECT_FALSE(Exists(thing)) << thing;
        // What the other product lists is still listed; this component's
        // items are not.
        record.SetProductKey("OTHER");
        // The product key is switched to each component's product before asking about that
        // component, as Fill did when adding.
        for (const Item& item : c.theirs) EXPECT_TRUE(record.HasItem(item.type, "VIEWER", item.text)) << item.text;
        record.SetProductKey("ACME");
        for (const Item& item : c.mine) EXPECT_FALSE(record.HasItem(item.type, "DRIVER", item.text)) << item.text;
    }
}

// The log names each item that stays inside what goes, and who lists it.
TEST_F(SharingTest, TheLogNamesWhatStayedAndForWhom) {
    // Made before the record is filled. Only b.dll and the value are listed by others; a.dll is
    // DRIVER's alone and must go.
    Make("F:C:\\Shared\\a.dll");
    Make("F:C:\\Shared\\Sub\\b.dll");
    Make("V:HKLM,SOFTWARE\\Shared\\Sub,Val");
    UninstallLog record(2);
    Fill(record, {{kFolder, "C:\\Shared\\"}, {kKey, "HKLM,SOFTWARE\\Shared"}},
         {{kFile, "C:\\Shared\\Sub\\b.dll"}, {kValue, "HKLM,SOFTWARE\\Shared\\Sub,Val"}});
    // A shared component of both products lists b.dll too.
    ASSERT_TRUE(record.AddComponent("RUNTIME", "Install", true));
    ASSERT_TRUE(record.AddItem(kFile, "RUNTIME", "c:\\shared\\sub\\B.DLL"));
    // Set up just before the removal, so the exact-match check below sees only the removal's
    // lines.
    imagefiles::LogCapture log;
    Killer(&record, "DRIVER", nullptr).RemoveAll();
    // Each kept item is named once, spelt as RUNTIME wrote it, together with the folder or key of
    // DRIVER it sat in. Every lister follows with its product: RUNTIME with "(shared)" before
    // VIEWER. The file line comes before the registry line.
    EXPECT_EQ(log.Lines(), (Texts{"Killer::removeLoggedFiles: keeping c:\\shared\\sub\\B.DLL in C:\\Shared\\ of DRIVER: "
                                  "listed by RUNTIME (shared) of ACME, VIEWER of OTHER",
                                  "Killer::removeLoggedRegistry: keeping HKLM,SOFTWARE\\Shared\\Sub,Val in "
                                  "HKLM,SOFTWARE\\Shared of DRIVER: listed by VIEWER of OTHER"}));
    EXPECT_TRUE(Exists("F:C:\\Shared\\Sub\\b.dll"));
    EXPECT_FALSE(Exists("F:C:\\Shared\\a.dll"));
}

// Returns the current user's SID as text, or "" if a call fails. The first GetTokenInformation
// call has no buffer and only reports the size needed. The string from ConvertSidToStringSidA is
// freed with LocalFree after copying, and the token handle is closed on every path.
std::string UserSid() {
    HANDLE token = nullptr;
    EXPECT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> buffer(size);
    char* text = nullptr;
    std::string sid;
    if (GetTokenInformation(token, TokenUser, buffer.data(), size, &size) &&
        ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) {
        sid = text;
        LocalFree(text);
    }
    CloseHandle(token);
    return sid;
}

// The other product spells the item otherwise: it is the same item, as a
// file of its own and inside a folder that goes.
TEST_F(SharingTest, EverySpellingOfAPathIsOneItem) {
    // A folder that has a short (8.3) name, so one spelling of the same file can use it.
    const std::string folder = "C:\\Program Files\\Common Files\\Shared";
    const std::string plain = folder + "\\lib.dll";
    imagefiles::Put(plain, "x");
    char shortFolder[MAX_PATH];
    ASSERT_GT(GetShortPathNameA(folder.c_str(), shortFolder, MAX_PATH), 0u);
    // The short name must differ from the long one, or the short-name case would not test a second
    // spelling.
    ASSERT_NE(std::string(shortFolder), folder);
    char computer[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD length = sizeof computer;
    // The computer name builds a UNC path to the same file through the C$ share.
    ASSERT_TRUE(GetComputerNameA(computer, &length));
    // The string literal is split so that the byte escape ends before "ber.dll".
    const std::string umlaut = folder + "\\\xDC" "ber.dll";  // Ü in code page 1252
    const struct {
        std::string mine, theirs;
        bool kept;
    } cases[] = {
        {plain, std::string(shortFolder) + "\\lib.dll", true},
        {plain, std::string("\\\\") + computer + "\\C$\\Program Files\\Common Files\\Shared\\lib.dll", true},
        {plain, "\\\\localhost\\C$\\Program Files\\Common Files\\Shared\\lib.dll", true},
        {plain, folder + "\\..\\Shared\\lib.dll", true},
        {plain, "C:/Program Files/Common Files/Shared/lib.dll", true},
        {plain, plain + ".", true},
        {plain, plain + ". .", true},
        {plain, "\\\\?\\" + plain, true},
        {plain, "c:\\program files\\common files\\shared\\LIB.DLL", true},
        {umlaut, folder + "\\\xFC" "ber.dll", true},  // ü
        {plain, folder + "\\lib.dll.bak", false},
        {plain, folder + "\\lib", false},
    };
    for (const auto& c : cases) {
        // Each spelling is tried twice. Once DRIVER lists the file itself. Once DRIVER lists the
        // folder around it, where the file must stay as something another lists inside a folder
        // that goes.
        for (bool asFolder : {false, true}) {
            SCOPED_TRACE(c.theirs + (asFolder ? " (inside the folder)" : ""));
            // Made again on every pass, since an earlier pass may have removed it.
            imagefiles::Put(c.mine, "x");
            UninstallLog record(2);
            Fill(record, {{asFolder ? kFolder : kFile, asFolder ? folder : c.mine}}, {{kFile, c.theirs}});
            Killer(&record, "DRIVER", nullptr).RemoveAll();
            EXPECT_EQ(imagefiles::Exists(c.mine), c.kept);
        }
    }
}

// Registry spellings: HKCR against HKLM\SOFTWARE\Classes in both directions, HKCU against HKU with
// the user's SID, the long root name, letter case, a doubled backslash and a trailing backslash.
TEST_F(SharingTest, EverySpellingOfAKeyIsOneItem) {
    const std::string user = "HKU," + UserSid();
    // "HKU," is four characters. A longer string shows that a SID was found to append.
    ASSERT_GT(user.size(), 4u);
    const struct {
        Item mine, theirs;
        const char* thing;  // what must stay
    } cases[] = {
        {{kKey, "HKCR,.shx\\ShellNew"}, {kValue, "HKLM,SOFTWARE\\Classes\\.shx\\ShellNew,NullFile"},
         "V:HKLM,SOFTWARE\\Classes\\.shx\\ShellNew,NullFile"},
        {{kKey, "HKLM,SOFTWARE\\Classes\\.shy"}, {kValue, "HKCR,.SHY\\ShellNew,NullFile"},
         "V:HKCR,.shy\\ShellNew,NullFile"},
        {{kValue, "HKLM,SOFTWARE\\Classes\\.shz\\ShellNew,NullFile"}, {kValue, "HKCR,.shz\\shellnew,NULLFILE"},
         "V:HKCR,.shz\\ShellNew,NullFile"},
        {{kKey, "HKCU,Software\\AcmeShared"}, {kValue, user + "\\Software\\AcmeShared\\Sub,Val"},
         "V:HKCU,Software\\AcmeShared\\Sub,Val"},
        {{kKey, "HKLM,SOFTWARE\\AcmeKeys"}, {kKey, "HKEY_LOCAL_MACHINE,software\\\\acmekeys\\Kept\\"},
         "V:HKLM,SOFTWARE\\AcmeKeys\\Kept,Val"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.theirs.text);
        // Made once. The second removal below finds it only if the first one kept it.
        Make(c.thing);
        UninstallLog record(2);
        Fill(record, {c.mine}, {c.theirs});
        Killer(&record, "DRIVER", nullptr).RemoveAll();
        EXPECT_TRUE(Exists(c.thing));
        // Without the other product's item it goes.
        UninstallLog alone(2);
        Fill(alone, {c.mine}, {});
        Killer(&alone, "DRIVER", nullptr).RemoveAll();
        EXPECT_FALSE(Exists(c.thing));
    }
}

// The restart list keeps the pairs of what this removal kept: Windows' file
// that the guard left, the file another product lists; the pairs of the
// files it took go.
TEST_F(SharingTest, TheRestartListKeepsThePairsOfKeptFiles) {
    // The machine's pending rename list, stored as pairs of source and target strings. A target
    // starting with "!" replaces an existing file, and an empty target deletes the source.
    const char kSession[] = "SYSTEM\\CurrentControlSet\\Control\\Session Manager";
    const std::string item = std::string("HKLM,") + kSession + ",PendingFileRenameOperations";
    const auto list = testutil::MultiString;
    imagefiles::Put("C:\\Acme\\lib.dll", "old");
    imagefiles::Put("C:\\Acme\\own.dll", "old");
    // The Windows file must be there for its staying afterwards to mean anything.
    ASSERT_TRUE(imagefiles::Exists("C:\\WINDOWS\\system32\\expand.exe"));
    // What must be left: the expand.exe pair and the lib.dll pair, in their first order. OTHER
    // lists lib.dll as "C:\ACME\.\LIB.DLL".
    const std::string kept = list({"\\??\\C:\\WINDOWS\\system32\\expand.new", "!\\??\\C:\\WINDOWS\\system32\\expand.exe",
                                   "\\??\\C:\\Acme\\lib.new", "!\\??\\C:\\Acme\\lib.dll"});
    // Four pairs. The last is own.dll with an empty target, which is why the list ends with "".
    ASSERT_TRUE(testutil::SetRawValue(HKEY_LOCAL_MACHINE, kSession, "PendingFileRenameOperations", REG_MULTI_SZ,
                                      list({"\\??\\C:\\WINDOWS\\system32\\expand.new",
                                            "!\\??\\C:\\WINDOWS\\system32\\expand.exe", "\\??\\C:\\Acme\\lib.new",
                                            "!\\??\\C:\\Acme\\lib.dll", "\\??\\C:\\Acme\\own.new",
                                            "!\\??\\C:\\Acme\\own.dll", "\\??\\C:\\Acme\\own.dll", ""})));
    UninstallLog record(2);
    // Both products list the rename list value itself. It is edited instead of deleted, and only
    // DRIVER's own.dll pairs leave it.
    Fill(record,
         {{kFile, "C:\\WINDOWS\\system32\\expand.exe"}, {kFile, "C:\\Acme\\lib.dll"}, {kFile, "C:\\Acme\\own.dll"},
          {kValue, item}},
         {{kFile, "C:\\ACME\\.\\LIB.DLL"}, {kValue, item}});
    Killer(&record, "DRIVER", nullptr).RemoveAll();
    const testutil::RawValue left = testutil::GetRawValue(HKEY_LOCAL_MACHINE, kSession, "PendingFileRenameOperations");
    ASSERT_TRUE(left.found);
    EXPECT_EQ(left.bytes, kept);
    EXPECT_TRUE(imagefiles::Exists("C:\\WINDOWS\\system32\\expand.exe"));
    EXPECT_TRUE(imagefiles::Exists("C:\\Acme\\lib.dll"));
    EXPECT_FALSE(imagefiles::Exists("C:\\Acme\\own.dll"));
}

// What lies inside a folder or key that goes is kept for other components
// only: the component's own later items there (also a shared component's,
// in other spellings) are no reason to keep it, and nothing is logged as
// kept for it.
TEST_F(SharingTest, TheComponentsOwnItemsInsideGoWithIt) {
    // Run for a component of the product and for a shared one. Every iteration makes the things
    // again, since the one before removed them.
    for (bool shared : {false, true}) {
        SCOPED_TRACE(shared ? "a shared component" : "a component of the product");
        Make("F:C:\\Own\\Shared\\a.dll");
        Make("F:C:\\Own\\Shared\\Sub\\b.dll");
        Make("V:HKLM,SOFTWARE\\OwnKey\\Sub,Val");
        UninstallLog record(2);
        record.SetProductKey("ACME");
        ASSERT_TRUE(record.AddComponent("RUNTIME", "Install", shared));
        // The inner folder and key are inside the outer ones and are spelt otherwise (case,
        // forward slashes, trailing separator). Because they are RUNTIME's own, they keep nothing
        // inside the outer folder or key.
        for (const Item& item : std::vector<Item>{{kFolder, "c:\\own\\shared"},
                                                  {kFolder, "C:/Own/Shared/Sub\\"},
                                                  {kKey, "HKLM,SOFTWARE\\OwnKey"},
                                                  {kKey, "hklm,software\\ownkey\\SUB"}})
            ASSERT_TRUE(record.AddItem(item.type, "RUNTIME", item.text)) << item.text;
        imagefiles::LogCapture log;
        Killer(&record, "RUNTIME", nullptr).RemoveAll();
        // Any "keeping" line would mean the component's own inner items were treated as another's.
        for (const std::string& line : log.Lines()) EXPECT_EQ(line.find("keeping"), std::string::npos) << line;
        EXPECT_FALSE(Exists("D:C:\\Own\\Shared"));
        EXPECT_FALSE(Exists("K:HKLM,SOFTWARE\\OwnKey"));
    }
}

// A folder that one product's folder item kept for what another lists
// inside it goes with the other's last file there: no record names it any
// more, and it is empty.
TEST_F(SharingTest, AFolderKeptForAnothersFileGoesWithItsLastFile) {
    // readme.txt is listed by no one, so VIEWER's folder removal takes it. acme.exe is listed by
    // DRIVER, so it stays and holds the folder.
    Make("F:C:\\Program Files\\Acme\\acme.exe");
    Make("F:C:\\Program Files\\Acme\\readme.txt");
    UninstallLog record(2);
    // OTHER's VIEWER lists the folder, ACME's DRIVER the file inside.
    Fill(record, {{kFile, "C:\\Program Files\\Acme\\acme.exe"}}, {{kFolder, "C:\\Program Files\\Acme"}});
    // VIEWER is OTHER's component, so OTHER must be the current product for the Killer and
    // RemoveComponent that follow.
    record.SetProductKey("OTHER");
    Killer(&record, "VIEWER", nullptr).RemoveAll();
    // Takes VIEWER out of the record, so no item names the folder any more when DRIVER goes.
    ASSERT_TRUE(record.RemoveComponent("VIEWER", false));
    EXPECT_TRUE(Exists("F:C:\\Program Files\\Acme\\acme.exe"));
    EXPECT_FALSE(Exists("F:C:\\Program Files\\Acme\\readme.txt"));
    record.SetProductKey("ACME");
    // Removing acme.exe empties the folder, which now goes. Its parent, Program Files, is checked
    // to stay.
    Killer(&record, "DRIVER", nullptr).RemoveAll();
    EXPECT_FALSE(Exists("D:C:\\Program Files\\Acme"));
    EXPECT_TRUE(Exists("D:C:\\Program Files"));
}

// The restart list loses the pairs of the files that a folder's or a link
// folder's removal took inside it, as it loses those of the files its file
// items took; a file inside that another lists keeps its pair.
TEST_F(SharingTest, TheRestartListLosesThePairsOfFilesTakenWithAFolder) {
    const char kSession[] = "SYSTEM\\CurrentControlSet\\Control\\Session Manager";
    const std::string listItem = std::string("HKLM,") + kSession + ",PendingFileRenameOperations";
    const auto list = testutil::MultiString;
    const std::string other = "\\??\\C:\\Other\\x.new";
    // The same folder is listed first as a folder item and then as a link folder item. The files
    // are remade and the list is rewritten on each pass.
    for (int kind : {kFolder, kLinkFolder}) {
        SCOPED_TRACE(kind == kFolder ? "a folder" : "a link folder");
        const std::string folder = "C:\\Program Files\\Common Files\\Shared";
        imagefiles::Put(folder + "\\b.lnk", "old");
        imagefiles::Put(folder + "\\Sub\\c.lnk", "old");
        imagefiles::Put(folder + "\\lib.lnk", "old");
        // Four pairs. b.lnk and Sub\C.LNK (a delete, in another case) lie inside DRIVER's folder.
        // x.dll lies outside it. lib.lnk is inside but listed by OTHER as LIB.LNK.
        ASSERT_TRUE(testutil::SetRawValue(
            HKEY_LOCAL_MACHINE, kSession, "PendingFileRenameOperations", REG_MULTI_SZ,
            list({"\\??\\" + folder + "\\b.new", "!\\??\\" + folder + "\\b.lnk", other, "!\\??\\C:\\Other\\x.dll",
                  "\\??\\" + folder + "\\SUB\\C.LNK", "", "\\??\\" + folder + "\\lib.new", "!\\??\\" + folder + "\\lib.lnk"})));
        UninstallLog record(2);
        // The folder item has a trailing backslash and is still matched with the pair paths inside
        // it.
        Fill(record, {{kind, folder + "\\"}, {kValue, listItem}}, {{kLink, folder + "\\LIB.LNK"}});
        Killer(&record, "DRIVER", nullptr).RemoveAll();
        EXPECT_FALSE(imagefiles::Exists(folder + "\\b.lnk"));
        EXPECT_FALSE(imagefiles::Exists(folder + "\\Sub"));
        EXPECT_TRUE(imagefiles::Exists(folder + "\\lib.lnk"));
        // Only the pair outside the folder and the pair of the file another lists are left, in
        // their first order.
        EXPECT_EQ(testutil::GetRawValue(HKEY_LOCAL_MACHINE, kSession, "PendingFileRenameOperations").bytes,
                  list({other, "!\\??\\C:\\Other\\x.dll", "\\??\\" + folder + "\\lib.new",
                        "!\\??\\" + folder + "\\lib.lnk"}));
    }
}

// The index follows the record as components leave and items come.
TEST_F(SharingTest, TheCountFollowsTheRecord) {
    // CountItemReferences counts the listings of one item across every product and component,
    // whatever their spelling.
    UninstallLog record(2);
    // a.dll is listed by DRIVER and, in capitals, by VIEWER, which makes 2. VIEWER's "HKCR,.acme"
    // counts as HKLM\SOFTWARE\Classes\.acme, which makes 1.
    Fill(record, {{kFile, "C:\\Acme\\a.dll"}}, {{kFile, "C:\\ACME\\A.DLL"}, {kKey, "HKCR,.acme"}});
    EXPECT_EQ(record.CountItemReferences(kFile, "c:\\acme\\a.dll"), 2);
    EXPECT_EQ(record.CountItemReferences(kKey, "HKLM,SOFTWARE\\Classes\\.acme"), 1);
    record.SetProductKey("OTHER");
    // Removing VIEWER takes its listings out of the count: a.dll drops to 1 and the key to 0.
    ASSERT_TRUE(record.RemoveComponent("VIEWER", false));
    EXPECT_EQ(record.CountItemReferences(kFile, "c:\\acme\\a.dll"), 1);
    EXPECT_EQ(record.CountItemReferences(kKey, "HKLM,SOFTWARE\\Classes\\.acme"), 0);
    record.SetProductKey("ACME");
    // Another spelling of the same key, with a trailing backslash, adds one listing again.
    ASSERT_TRUE(record.AddItem(kKey, "DRIVER", "HKCR,.Acme\\"));
    EXPECT_EQ(record.CountItemReferences(kKey, "HKLM,SOFTWARE\\Classes\\.acme"), 1);
    // Removing the item by a spelling other than the one it was added with still lowers the count.
    ASSERT_TRUE(record.RemoveItem(kFile, "DRIVER", "C:\\ACME\\a.DLL"));
    EXPECT_EQ(record.CountItemReferences(kFile, "c:\\acme\\a.dll"), 0);
    // After Clear no listing is counted.
    record.Clear();
    EXPECT_EQ(record.CountItemReferences(kKey, "HKLM,SOFTWARE\\Classes\\.acme"), 0);
}

}  // namespace
