/*
 * Tests RegistryAction by building it from an argument list (operation, root, subkey, value name,
 * type word, data, then an optional separator and flags), calling Perform against the winshim
 * registry image, and reading the result back with the testutil helpers. Each test also checks
 * what the action left in the fixture's log and in the uninstall record, and the last one checks
 * the record's journal file as well. Faults come from the WINSHIM_FAULT environment variable,
 * which is set only inside a scope so that a second Perform runs without it. Several tests run
 * their cases in order against one registry, so a case can see keys that an earlier case left.
 */
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "Environment.h"
#include "ImageFiles.h"
#include "RegistryAction.h"
#include "RegistryTestUtil.h"
#include "SetupActionFixture.h"
#include "win32.h"
#include "winshim/image.h"
#include "winshim/testing.h"

using setupactions::SetupActionTest;
using testutil::GetRawValue;
using testutil::KeyPresent;
using testutil::MakeKey;
using testutil::SetRawValue;
using testutil::SetTextValue;
using Strings = std::vector<std::string>;

namespace {

// Adds nothing to SetupActionTest; it only gives this suite of tests its name.
class RegistryActionTest : public SetupActionTest {};

// Converts each word to CStdString in the order RegistryAction's constructor reads them:
// operation, root, subkey, value name, type, data, separator, flags. Words left off are simply
// absent from the vector.
std::vector<CStdString> Args(std::initializer_list<const char*> words) {
    return std::vector<CStdString>(words.begin(), words.end());
}

// Expected REG_SZ bytes: the text plus one NUL, so "abc" becomes 4 bytes. std::string(1, '\0') is
// needed because appending a "\0" literal would add nothing.
std::string Text(const std::string& s) { return s + std::string(1, '\0'); }

// The four bytes of n in the machine's order, which is how REG_DWORD data is stored and read back,
// so Dword(42) compares equal to a written 42.
std::string Dword(DWORD n) { return std::string(reinterpret_cast<const char*>(&n), sizeof n); }

// type, flags, mask and SID of each entry of a key's access list.
using Entry = std::tuple<int, int, ACCESS_MASK, std::string>;

// Returns HKLM\key's DACL as a list of entries, or an empty list if the key cannot be opened or
// has no DACL, so a missing key and a null DACL look the same.
std::vector<Entry> AccessListOf(const std::string& key) {
    std::vector<Entry> list;
    HKEY h = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return list;
    DWORD size = 0;
    // Called first with a null buffer only to learn the descriptor's size; its return code is
    // ignored on purpose.
    RegGetKeySecurity(h, DACL_SECURITY_INFORMATION, nullptr, &size);
    std::vector<BYTE> descriptor(size);
    EXPECT_EQ(RegGetKeySecurity(h, DACL_SECURITY_INFORMATION, descriptor.data(), &size), ERROR_SUCCESS);
    RegCloseKey(h);
    BOOL present = FALSE, defaulted = FALSE;
    PACL acl = nullptr;
    if (!GetSecurityDescriptorDacl(descriptor.data(), &present, &acl, &defaulted) || !acl) return list;
    for (DWORD i = 0; i < acl->AceCount; ++i) {
        LPVOID ace = nullptr;
        if (!GetAce(acl, i, &ace)) break;
        // Every ACE is read as ACCESS_ALLOWED_ACE. Denied entries share that layout, so the type
        // in the header still tells them apart in the returned tuple.
        const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(ace);
        LPSTR sid = nullptr;
        // The SID string is allocated by the API and freed with LocalFree below; if conversion
        // fails the entry gets an empty SID.
        ConvertSidToStringSidA(const_cast<DWORD*>(&allowed->SidStart), &sid);
        list.emplace_back(allowed->Header.AceType, allowed->Header.AceFlags, allowed->Mask, sid ? sid : "");
        if (sid) LocalFree(sid);
    }
    return list;
}

TEST_F(RegistryActionTest, AddWritesTheTypeTheWordNamesAndRecordsIt) {
    // Type words are matched without regard to case. An empty or unknown word falls back to
    // REG_DWORD, and DWORD data is read from its leading digits, so "7x" gives 7 and "abc" gives
    // 0. Binary data is hex pairs, so "0A0b" gives the bytes 0x0A 0x0B.
    struct Case {
        const char* type;
        const char* data;
        DWORD regType;
        std::string bytes;
    } cases[] = {
        {"str", "abc", REG_SZ, Text("abc")},
        {"STRX", "%SystemRoot%\\x", REG_EXPAND_SZ, Text("%SystemRoot%\\x")},
        {"Binary", "0A0b", REG_BINARY, "\x0A\x0B"},
        {"DWORD", "42", REG_DWORD, Dword(42)},
        {"", "7x", REG_DWORD, Dword(7)},
        {"number", "abc", REG_DWORD, Dword(0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        RegistryAction action(Args({"ADD", "HKLM", "Software\\X", "Name", c.type, c.data}));
        EXPECT_EQ(action.weight, 1);
        EXPECT_TRUE(action.Perform());
        const auto value = GetRawValue(HKEY_LOCAL_MACHINE, "Software\\X", "Name");
        EXPECT_EQ(value.type, c.regType);
        EXPECT_EQ(value.bytes, c.bytes);
    }
    // Six ADDs of the same value leave a single entry in the record, not six.
    EXPECT_EQ(Recorded(UninstallLog::ItemRegValue), Strings{"HKLM,Software\\X,Name"});
}

// SP_PERMIT is found among flags joined by "|" regardless of case ("OTHER|sp_permit"). Each key
// level the action creates then gets only an Everyone full-access entry, while keys created
// without the flag get the same list as Software.
TEST_F(RegistryActionTest, PermitGivesNewLevelsTheEveryoneEntryOnly) {
    const std::vector<Entry> everyone = {{ACCESS_ALLOWED_ACE_TYPE, 0, KEY_ALL_ACCESS, "S-1-1-0"}};
    const std::vector<Entry> parent = AccessListOf("Software");
    // The check on the cloned keys would prove nothing if Software's own list were already the
    // Everyone list.
    ASSERT_FALSE(parent.empty());
    ASSERT_NE(parent, everyone);
    for (const char* operation : {"ADD", "APPEND"}) {
        SCOPED_TRACE(operation);
        const std::string key = std::string("Software\\") + operation;
        // The empty separator keeps the flags in the eighth position, where the action reads them.
        RegistryAction(Args({operation, "HKLM", (key + "\\Open").c_str(), "V", "STR", "x", "", "OTHER|sp_permit"}))
            .Perform();
        EXPECT_EQ(AccessListOf(key), everyone);
        EXPECT_EQ(AccessListOf(key + "\\Open"), everyone);
        RegistryAction(Args({operation, "HKLM", (key + "Cloned\\Open").c_str(), "V", "STR", "x"})).Perform();
        EXPECT_EQ(AccessListOf(key + "Cloned\\Open"), parent);
    }
    // The flag is logged once per operation, naming the deepest subkey.
    EXPECT_TRUE(Logged("RegistryAction::addKey: Using specialFlag: SP_PERMIT. mKey= HKLM, mSubKey= Software\\ADD\\Open, "
                       "mValueName= V."));
    EXPECT_TRUE(Logged("RegistryAction::appendKey: Using specialFlag: SP_PERMIT. mKey= HKLM, mSubKey= "
                       "Software\\APPEND\\Open, mValueName= V."));
}

// The flag acts only on keys the action creates: an existing key keeps its list, and the flag is
// not even logged.
TEST_F(RegistryActionTest, PermitOnAnExistingKeyChangesNothing) {
    ASSERT_TRUE(MakeKey(HKEY_LOCAL_MACHINE, "Software\\Here"));
    const auto before = AccessListOf("Software\\Here");
    EXPECT_TRUE(RegistryAction(Args({"ADD", "HKLM", "Software\\Here", "V", "STR", "x", "", "SP_PERMIT"})).Perform());
    EXPECT_EQ(AccessListOf("Software\\Here"), before);
    EXPECT_FALSE(LoggedPart("SP_PERMIT"));
}

TEST_F(RegistryActionTest, AppendToTheTextOfAValue) {
    struct Case {
        const char* name;
        // 0xFFFF cannot be a real registry type here; it marks the cases where the key itself must
        // not exist beforehand.
        DWORD existingType;  // REG_NONE: no value; 0xFFFF: no key
        std::string existing;
        const char* data;
        const char* separator;
        const char* flags;
        bool result;
        // Per the cases: with a separator, data already present as one separated part is not added
        // again, even when it differs in case and has a blank after the separator. An empty
        // separator skips that check. A missing value is created as REG_EXPAND_SZ, while an
        // existing text value keeps its own type.
        DWORD type;  // REG_NONE: the value must not be there
        std::string bytes;
    } cases[] = {
        {"already there", REG_EXPAND_SZ, Text("C:\\A;C:\\Tools"), ";C:\\Tools", ";", "", true, REG_EXPAND_SZ,
         Text("C:\\A;C:\\Tools")},
        {"already there in another case", REG_SZ, Text("C:\\A; c:\\tools"), ";C:\\Tools", ";", "", true, REG_SZ,
         Text("C:\\A; c:\\tools")},
        {"appended, kind kept", REG_EXPAND_SZ, Text("C:\\A"), ";C:\\Tools", ";", "", true, REG_EXPAND_SZ,
         Text("C:\\A;C:\\Tools")},
        {"no separator: no test", REG_SZ, Text("C:\\A;C:\\Tools"), ";C:\\Tools", "", "", true, REG_SZ,
         Text("C:\\A;C:\\Tools;C:\\Tools")},
        {"missing value created", REG_NONE, "", ";C:\\Tools", ";", "", true, REG_EXPAND_SZ, Text(";C:\\Tools")},
        {"missing key created", 0xFFFF, "", ";C:\\Tools", ";", "", true, REG_EXPAND_SZ, Text(";C:\\Tools")},
        {"missing value not created", REG_NONE, "", ";C:\\Tools", ";", "SP_APPEND_NOT_CREATE", false, REG_NONE, ""},
        {"missing key not created", 0xFFFF, "", ";C:\\Tools", ";", "sp_append_not_create", false, REG_NONE, ""},
        {"not created, but appended", REG_SZ, Text("C:\\A"), ";C:\\B", ";", "SP_APPEND_NOT_CREATE", true, REG_SZ,
         Text("C:\\A;C:\\B")},
        {"binary left intact", REG_BINARY, "\x01\x02", ";C:\\Tools", ";", "", false, REG_BINARY, "\x01\x02"},
        {"number left intact", REG_DWORD, Dword(5), ";C:\\Tools", ";", "", false, REG_DWORD, Dword(5)},
    };
    // Each case gets its own key, Software\Env0, Env1 and so on, so no case sees an earlier one's
    // value. Env6 is "missing value not created", whose log line is checked at the end.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string keyText = "Software\\Env" + std::to_string(n++);
        const char* key = keyText.c_str();
        if (c.existingType != 0xFFFF) {
            ASSERT_TRUE(MakeKey(HKEY_LOCAL_MACHINE, key));
        }
        if (c.existingType != 0xFFFF && c.existingType != REG_NONE) {
            ASSERT_TRUE(SetRawValue(HKEY_LOCAL_MACHINE, key, "Path", c.existingType, c.existing));
        }
        // The operation word is lowercase here, so "append" is matched without regard to case;
        // SP_APPEND_NOT_CREATE is likewise matched in any case.
        RegistryAction action(Args({"append", "HKLM", key, "Path", "STRX", c.data, c.separator, c.flags}));
        EXPECT_EQ(action.Perform(), c.result);
        const auto value = GetRawValue(HKEY_LOCAL_MACHINE, key, "Path");
        EXPECT_EQ(value.found, c.type != REG_NONE);
        if (c.type != REG_NONE) {
            EXPECT_EQ(value.type, c.type);
            EXPECT_EQ(value.bytes, c.bytes);
        }
        // A failed append where no key existed must not leave an empty key behind.
        if (c.existingType == 0xFFFF && !c.result) {
            EXPECT_FALSE(KeyPresent(HKEY_LOCAL_MACHINE, key));
        }
    }
    EXPECT_TRUE(Logged("RegistryAction::appendValue(Environment variable): Value already exists under the key Path."));
    EXPECT_TRUE(Logged("RegistryAction::appendValue(Environment variable): Could not write the value of key "
                       "Software\\Env6."));
    // No append case adds anything to the uninstall record, whether it wrote or not.
    EXPECT_TRUE(Recorded(UninstallLog::ItemRegValue).empty());
}

// Deleting Name leaves Tool with only empty subkeys, so the whole Tool subtree goes. Vendor still
// holds Other, so the pruning stops there.
TEST_F(RegistryActionTest, DeletePrunesTheKeyButNotItsParent) {
    ASSERT_TRUE(SetTextValue(HKEY_LOCAL_MACHINE, "Software\\Vendor", "Other", "stays"));
    ASSERT_TRUE(SetTextValue(HKEY_LOCAL_MACHINE, "Software\\Vendor\\Tool", "Name", "x"));
    ASSERT_TRUE(MakeKey(HKEY_LOCAL_MACHINE, "Software\\Vendor\\Tool\\Empty\\Deeper"));
    RegistryAction action(Args({"DELETE", "HKLM", "Software\\Vendor\\Tool", "Name"}));
    EXPECT_TRUE(action.Perform());
    EXPECT_FALSE(KeyPresent(HKEY_LOCAL_MACHINE, "Software\\Vendor\\Tool"));
    EXPECT_TRUE(GetRawValue(HKEY_LOCAL_MACHINE, "Software\\Vendor", "Other").found);
    // Nothing left to delete: logged, still true.
    EXPECT_TRUE(action.Perform());
    EXPECT_TRUE(Logged("RegistryAction::deleteKey: Could not delete the value Name."));
}

// A DELETE whose write fails leaves the value, and says so by failing its
// set; run again it takes it.
TEST_F(RegistryActionTest, ADeleteThatCannotTakeTheValueFails) {
    ASSERT_TRUE(SetTextValue(HKEY_LOCAL_MACHINE, "Software\\Vendor\\Tool", "Name", "x"));
    RegistryAction action(Args({"DELETE", "HKLM", "Software\\Vendor\\Tool", "Name"}));
    // Starts the image's list of counted changes afresh, so the fault's count starts with this
    // action.
    ASSERT_TRUE(winshim::testing::ClearCountedChanges(winshim::ImageRoot()));
    {
        // Perform fails once under this setting; leaving the scope removes the variable, so the
        // run at 203 is free of the fault.
        testsupport::ScopedEnvironmentVariable fault("WINSHIM_FAULT", "regfailonce:1");
        EXPECT_FALSE(action.Perform());
    }
    // Its set stops there: the component stays for a run again.
    EXPECT_TRUE(action.StopOnFailure());
    EXPECT_TRUE(GetRawValue(HKEY_LOCAL_MACHINE, "Software\\Vendor\\Tool", "Name").found);
    EXPECT_TRUE(action.Perform());
    EXPECT_FALSE(action.StopOnFailure());
    EXPECT_FALSE(KeyPresent(HKEY_LOCAL_MACHINE, "Software\\Vendor\\Tool"));
}

// A WIPEOUT whose write fails leaves the key, and says so by failing its
// set as a DELETE does; run again it takes it.
TEST_F(RegistryActionTest, AWipeOutThatCannotTakeTheKeyFails) {
    ASSERT_TRUE(SetTextValue(HKEY_LOCAL_MACHINE, "Software\\Gone\\A\\B", "V", "x"));
    RegistryAction action(Args({"WIPEOUT", "HKLM", "Software\\Gone"}));
    ASSERT_TRUE(winshim::testing::ClearCountedChanges(winshim::ImageRoot()));
    {
        testsupport::ScopedEnvironmentVariable fault("WINSHIM_FAULT", "regfailonce:1");
        EXPECT_FALSE(action.Perform());
    }
    EXPECT_TRUE(action.StopOnFailure());
    EXPECT_TRUE(KeyPresent(HKEY_LOCAL_MACHINE, "Software\\Gone"));
    // Unlike the repeated DELETE, a failed WIPEOUT logs the key it could not delete.
    EXPECT_TRUE(Logged("RegistryAction::wipeOut: Could not delete the key Software\\Gone."));
    EXPECT_TRUE(action.Perform());
    EXPECT_FALSE(action.StopOnFailure());
    EXPECT_FALSE(KeyPresent(HKEY_LOCAL_MACHINE, "Software\\Gone"));
}

TEST_F(RegistryActionTest, WipeOutTakesTheWholeTree) {
    ASSERT_TRUE(SetTextValue(HKEY_LOCAL_MACHINE, "Software\\Gone\\A\\B", "V", "x"));
    EXPECT_TRUE(RegistryAction(Args({"WIPEOUT", "HKLM", "Software\\Gone"})).Perform());
    EXPECT_FALSE(KeyPresent(HKEY_LOCAL_MACHINE, "Software\\Gone"));
    // Wiping a key that is already gone still succeeds, and the operation word is matched without
    // regard to case.
    EXPECT_TRUE(RegistryAction(Args({"wipeout", "HKLM", "Software\\Gone"})).Perform());
}

// WIPEOUT and DELETE leave the keys and values of Windows, and Windows' keys
// that a deletion leaves empty; the package's own beside them go.
TEST_F(RegistryActionTest, WindowsOwnKeysAndValuesStay) {
    ASSERT_TRUE(SetTextValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Acme\\Tool", "Name", "x"));
    ASSERT_TRUE(SetTextValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", "AcmeTray", "x"));
    struct Case {
        std::vector<CStdString> action;
        const char* key;    // below HKLM, checked afterwards
        const char* value;  // null: the key itself
        bool stays;
    } cases[] = {
        {{"WIPEOUT", "HKLM", "SOFTWARE"}, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", nullptr, true},
        {{"WIPEOUT", "HKLM", "SYSTEM\\CurrentControlSet"}, "SYSTEM\\CurrentControlSet\\Services\\Spooler", nullptr, true},
        {{"WipeOut", "HKCR", "txtfile"}, "SOFTWARE\\Classes\\txtfile\\shell\\open\\command", nullptr, true},
        {{"WIPEOUT", "HKLM", "SOFTWARE\\Acme"}, "SOFTWARE\\Acme", nullptr, false},
        {{"DELETE", "HKLM", "SOFTWARE", "NoSuchValue"}, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce", nullptr,
         true},
        {{"DELETE", "HKLM", "SOFTWARE", "NoSuchValue"}, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts",
         "Tahoma (TrueType)", true},
        {{"DELETE", "HKLM", "SYSTEM\\CurrentControlSet\\Control\\Print", "x"},
         "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Local Port\\Ports\\COM1:", nullptr, true},
        {{"DELETE", "HKLM", "SYSTEM\\CurrentControlSet\\Services\\Spooler", "ImagePath"},
         "SYSTEM\\CurrentControlSet\\Services\\Spooler", "ImagePath", true},
        {{"DELETE", "HKLM", "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment", "Path"},
         "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment", "Path", true},
        {{"DELETE", "HKLM", "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", "AcmeTray"},
         "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", "AcmeTray", false},
        {{"DELETE", "HKLM", "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", "AcmeTray"},
         "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action[0] + " " + c.action[2]);
        // Every case must return true, including those where the action takes nothing.
        EXPECT_TRUE(RegistryAction(c.action).Perform());
        if (c.value) {
            EXPECT_EQ(GetRawValue(HKEY_LOCAL_MACHINE, c.key, c.value).found, c.stays);
        } else {
            EXPECT_EQ(KeyPresent(HKEY_LOCAL_MACHINE, c.key), c.stays);
        }
    }
}

// The list of renames at the restart is every program's: an action writes
// it only as the list of pairs it is, appending its own pairs to the others'.
TEST_F(RegistryActionTest, TheRestartListKeepsItsTypeAndOthersPairs) {
    const char kKey[] = "SYSTEM\\CurrentControlSet\\Control\\Session Manager";
    const char kValue[] = "PendingFileRenameOperations";
    // Strings, each with its NUL.
    auto strings = [](std::initializer_list<const char*> texts) {
        std::string out;
        for (const char* text : texts) out += std::string(text) + std::string(1, '\0');
        return out;
    };
    const std::string others = strings({"\\??\\C:\\Other\\lib.new", "!\\??\\C:\\Other\\lib.dll",
                                        "\\??\\C:\\Other\\gone.tmp", "", ""});
    // One source and target pair; the target's leading "!" is part of the string as given. No list
    // terminator is added, so the cases add it where needed.
    const std::string ours = strings({"\\??\\C:\\Acme\\a.new", "!\\??\\C:\\Acme\\a.dll"});
    // Turns bytes into uppercase hex pairs for BINARY data: a NUL becomes "00" and 'A' becomes
    // "41".
    auto hex = [](const std::string& bytes) {
        std::string out;
        char two[3];
        for (unsigned char c : bytes) {
            snprintf(two, sizeof two, "%02X", c);
            out += two;
        }
        return out;
    };
    struct Case {
        const char* what;
        std::vector<CStdString> action;
        bool present;  // the others' list is there before
        bool result;
        std::string after;  // REG_MULTI_SZ bytes afterwards; empty: none
    } cases[] = {
        {"text replaces it", {"ADD", "HKLM", kKey, kValue, "STR", "\\??\\C:\\Acme\\a.new"}, true, false, others},
        {"expandable text", {"ADD", "HKLM", kKey, kValue, "STRX", "x"}, true, false, others},
        {"a number", {"ADD", "HKLM", kKey, kValue, "DWORD", "1"}, true, false, others},
        {"text in its place", {"ADD", "HKLM", kKey, kValue, "STR", "x"}, false, false, ""},
        {"a source without its target",
         {"ADD", "HKLM", kKey, kValue, "BINARY", hex(strings({"\\??\\C:\\Acme\\a.new"})).c_str()},
         true, false, others},
        {"a string without its end", {"ADD", "HKLM", kKey, kValue, "BINARY", hex(ours.substr(0, ours.size() - 1)).c_str()}, true,
         false, others},
        {"appended to the text", {"APPEND", "HKLM", kKey, kValue, "STR", "x"}, true, false, others},
        {"pairs after the others'", {"ADD", "HKLM", kKey, kValue, "BINARY", hex(ours).c_str()}, true, true,
         others.substr(0, others.size() - 1) + ours + std::string(1, '\0')},
        {"pairs spelt otherwise",
         {"Add", "HKLM", "system\\currentcontrolset\\control\\session manager\\", "pendingfilerenameoperations",
          "binary", hex(ours + std::string(1, '\0')).c_str()},
         true, true, others.substr(0, others.size() - 1) + ours + std::string(1, '\0')},
        {"the first pairs", {"ADD", "HKLM", kKey, kValue, "BINARY", hex(ours).c_str()}, false, true,
         ours + std::string(1, '\0')},
        {"appended pairs", {"APPEND", "HKLM", kKey, kValue, "BINARY", hex(ours).c_str()}, true, true,
         others.substr(0, others.size() - 1) + ours + std::string(1, '\0')},
        {"pairs there already", {"ADD", "HKLM", kKey, kValue, "BINARY", hex(others).c_str()}, true, true, others},
    };
    // Counts the refusal lines in the whole log so far; the loop compares the count before and
    // after each case.
    auto Refusals = [&] {
        size_t count = 0;
        for (const std::string& line : log.Lines()) {
            if (line.find("is the list of every program's renames at the restart; not written") != std::string::npos)
                ++count;
        }
        return count;
    };
    size_t refusals = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_SET_VALUE, &key), ERROR_SUCCESS);
        // Clears the value so each case starts only from what c.present sets; the result is
        // ignored because the value may already be absent.
        RegDeleteValueA(key, kValue);
        RegCloseKey(key);
        if (c.present) {
            ASSERT_TRUE(SetRawValue(HKEY_LOCAL_MACHINE, kKey, kValue, REG_MULTI_SZ, others));
        }
        EXPECT_EQ(RegistryAction(c.action).Perform(), c.result);
        const auto value = GetRawValue(HKEY_LOCAL_MACHINE, kKey, kValue);
        EXPECT_EQ(value.found, !c.after.empty());
        if (!c.after.empty()) {
            EXPECT_EQ(value.type, static_cast<DWORD>(REG_MULTI_SZ));
            EXPECT_EQ(value.bytes, c.after);
        }
        // Each refused case adds exactly one refusal line, and each accepted case adds none.
        EXPECT_EQ(Refusals(), refusals + (c.result ? 0 : 1));
        refusals = Refusals();
    }
    // A value of another type there is not the list: it stays as it is.
    ASSERT_TRUE(SetTextValue(HKEY_LOCAL_MACHINE, kKey, kValue, "junk"));
    EXPECT_FALSE(RegistryAction(Args({"ADD", "HKLM", kKey, kValue, "BINARY", hex(ours).c_str()})).Perform());
    EXPECT_EQ(GetRawValue(HKEY_LOCAL_MACHINE, kKey, kValue).bytes, Text("junk"));
}

TEST_F(RegistryActionTest, NoOperationWithoutAKey) {
    ASSERT_TRUE(SetTextValue(HKEY_CURRENT_USER, "", "Top", "stays"));
    for (const char* operation : {"ADD", "DELETE", "APPEND", "WIPEOUT"}) {
        SCOPED_TRACE(operation);
        // With an empty subkey every operation fails and leaves the root's own value alone.
        EXPECT_FALSE(RegistryAction(Args({operation, "HKCU", "", "Top", "STR", "new"})).Perform());
        const auto value = GetRawValue(HKEY_CURRENT_USER, "", "Top");
        EXPECT_EQ(value.bytes, Text("stays"));
    }
    // Software under HKCU surviving shows that WIPEOUT with an empty key does not wipe the root.
    EXPECT_TRUE(KeyPresent(HKEY_CURRENT_USER, "Software"));
    EXPECT_TRUE(LoggedPart("RegistryAction::wipeOut: No key given"));
    EXPECT_TRUE(Recorded(UninstallLog::ItemRegValue).empty());
    // An unknown operation word fails and creates nothing.
    EXPECT_FALSE(RegistryAction(Args({"RENAME", "HKCU", "Software\\X", "V", "STR", "x"})).Perform());
    EXPECT_FALSE(KeyPresent(HKEY_CURRENT_USER, "Software\\X"));
}

TEST_F(RegistryActionTest, Equality) {
    // IsEqual ignores case in every word, data included, and also ignores the separator and flags.
    // A different operation or different data makes the actions unequal.
    RegistryAction a(Args({"ADD", "HKLM", "Software\\X", "Name", "STR", "Data", ";", "SP_PERMIT"}));
    RegistryAction same(Args({"add", "hklm", "software\\x", "NAME", "str", "data"}));
    RegistryAction otherData(Args({"ADD", "HKLM", "Software\\X", "Name", "STR", "Other"}));
    RegistryAction deletion(Args({"DELETE", "HKLM", "Software\\X", "Name", "STR", "Data"}));
    EXPECT_TRUE(a.IsEqual(&same));
    EXPECT_FALSE(a.IsEqual(&otherData));
    EXPECT_FALSE(a.IsEqual(&deletion));
}

// With the record's journal on (as an install has it), the value is in the
// journal before it is written: a later install that writes it only where it
// is missing finds it listed. A value that was there is entered only once
// written again; one that cannot be written is not entered. The write, with
// what the value held before it, is entered ahead in either case.
TEST_F(RegistryActionTest, TheValueIsInTheJournalBeforeItIsWritten) {
    const std::string journal = UninstallLog::GetJournalPath().GetFullPath();
    // Backslashes are doubled in the journal's form of the item, while Recorded returns them
    // single.
    const std::string item = "HKLM,Software\\\\Fresh\\\\Key,Shown";
    const std::string line = "Comp_Reg,P1\t" + item + "\t1\r\n";
    // The "over" entry differs from "fresh" in the field after "|0|", which holds the value's
    // earlier contents where "fresh" has "-".
    const std::string fresh = "Comp_Reg,P1\t" + item + "|1|0|-|4:01000000";
    const std::string over = "Comp_Reg,P1\t" + item + "|1|0|1:3000|4:01000000\t3\r\n";
    const struct {
        const char* name;
        bool there;
        bool fails;  // the registry refuses the write
        std::string lines;
        bool recorded;
    } cases[] = {
        {"a new value and its keys", false, false, "S\t" + fresh + "\t3\r\nS\t" + line, true},
        {"a value there already", true, false, "S\t" + over + "P\t" + line + "S\t" + line, true},
        {"a new value that cannot be written", false, true,
         "S\t" + fresh + "\t3\r\nS\t" + line + "R\t" + fresh + "\r\nR\tComp_Reg,P1\t" + item + "\r\n" +
             "X\tComp_Reg,P1\r\n",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with an empty record and the journal turned on. It turns the journal
        // off and deletes the file and keys at the end, so the next case starts clean.
        GlobalUninstallLog().Clear();
        GlobalUninstallLog().SetJournal(true);
        if (c.there) SetTextValue(HKEY_LOCAL_MACHINE, "Software\\Fresh\\Key", "Shown", "0");
        ASSERT_TRUE(winshim::testing::ClearCountedChanges(winshim::ImageRoot()));
        {
            // The journal's write is the first change: a registry that fails from the second on.
            testsupport::ScopedEnvironmentVariable count("WINSHIM_FAULT", c.fails ? "regfull:2" : "count");
            RegistryAction action(Args({"ADD", "HKLM", "Software\\Fresh\\Key", "Shown", "DWORD", "1"}));
            EXPECT_EQ(action.Perform(), !c.fails);
        }
        EXPECT_EQ(imagefiles::Get(journal), c.lines);
        EXPECT_EQ(Recorded(UninstallLog::ItemRegValue),
                  c.recorded ? Strings{"HKLM,Software\\Fresh\\Key,Shown"} : Strings{});
        const auto changes = winshim::testing::CountedChanges(winshim::ImageRoot());
        ASSERT_GE(changes.size(), 2u);
        // The first counted change must be the journal file, which is what puts the entry ahead of
        // the registry write.
        EXPECT_NE(changes[0].what.find("TavFiles.ulj"), std::string::npos) << changes[0].what;
        bool written = false;
        // A registry change is counted in every case, the failing one included.
        for (const winshim::testing::ImageChange& change : changes) written = written || change.kind == "registry";
        EXPECT_TRUE(written);
        GlobalUninstallLog().SetJournal(false);
        DeleteFileA(journal.c_str());
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\Fresh\\Key");
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\Fresh");
    }
}

}  // namespace
