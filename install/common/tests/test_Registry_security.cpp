// Access lists of the keys that Registry creates: the single Everyone entry,
// and the list cloned from the parent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MachineImage.h"
#include "Registry.h"
#include "RegistryTestUtil.h"

using testutil::MakeKey;

namespace {

// One access list entry reduced to comparable fields, so whole lists can be checked with
// EXPECT_EQ.
struct Entry {
    int type;
    int flags;
    ACCESS_MASK mask;
    std::string sid;

    bool operator==(const Entry& other) const {
        return type == other.type && flags == other.flags && mask == other.mask && sid == other.sid;
    }
};

// Lets gtest print entries in failure messages, with the mask in hex so rights bits are readable.
void PrintTo(const Entry& e, std::ostream* out) {
    *out << "{type " << e.type << ", flags " << e.flags << ", mask 0x" << std::hex << e.mask << std::dec << ", "
         << e.sid << "}";
}

using AccessList = std::vector<Entry>;

// String SIDs in the form ConvertSidToStringSidA produces, so they compare directly with
// Entry::sid.
const char kEveryone[] = "S-1-1-0";
const char kAdministrators[] = "S-1-5-32-544";
const char kUsers[] = "S-1-5-32-545";

// The access list of a key as RegGetKeySecurity hands it out.
AccessList AccessListOf(const std::string& key) {
    // Uses EXPECT rather than ASSERT because ASSERT only works in void functions. Any failure
    // returns a short or empty list, so the caller's comparison fails instead of the test
    // crashing.
    AccessList list;
    HKEY h = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &h), ERROR_SUCCESS) << key;
    if (!h) return list;
    DWORD size = 0;
    // The first call passes no buffer only to learn the size; it is expected to fail with
    // ERROR_INSUFFICIENT_BUFFER and set size.
    EXPECT_EQ(RegGetKeySecurity(h, DACL_SECURITY_INFORMATION, nullptr, &size), ERROR_INSUFFICIENT_BUFFER);
    std::vector<BYTE> descriptor(size);
    EXPECT_EQ(RegGetKeySecurity(h, DACL_SECURITY_INFORMATION, descriptor.data(), &size), ERROR_SUCCESS);
    RegCloseKey(h);

    BOOL present = FALSE, defaulted = FALSE;
    PACL acl = nullptr;
    EXPECT_TRUE(GetSecurityDescriptorDacl(descriptor.data(), &present, &acl, &defaulted));
    EXPECT_TRUE(present);
    // A descriptor can report a DACL as present with a null pointer; that case yields an empty
    // list.
    if (!acl) return list;
    for (DWORD i = 0; i < acl->AceCount; ++i) {
        LPVOID ace = nullptr;
        EXPECT_TRUE(GetAce(acl, i, &ace));
        if (!ace) break;
        // Type and flags are read from the ACE header, so a comparison also catches entries that
        // differ only in type or inheritance flags.
        const ACCESS_ALLOWED_ACE* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(ace);
        LPSTR sid = nullptr;
        // The string is allocated by the call and must be released with LocalFree, as done below.
        EXPECT_TRUE(ConvertSidToStringSidA(const_cast<DWORD*>(&allowed->SidStart), &sid));
        list.push_back({allowed->Header.AceType, allowed->Header.AceFlags, allowed->Mask, sid ? sid : ""});
        if (sid) LocalFree(sid);
    }
    return list;
}

// Replaces the access list of a key with entries that grant each SID its
// rights, inherited by nothing.
void SetAccessList(const std::string& key, const std::vector<std::pair<std::string, ACCESS_MASK>>& grants) {
    // The SIDs are kept alive until SetEntriesInAclA has copied them into the new ACL, then freed
    // at the end.
    std::vector<PSID> sids;
    std::vector<EXPLICIT_ACCESS_A> entries;
    for (const auto& grant : grants) {
        PSID sid = nullptr;
        // ASSERT in a void function returns early on failure, leaving the key unchanged.
        ASSERT_TRUE(ConvertStringSidToSidA(grant.first.c_str(), &sid)) << grant.first;
        sids.push_back(sid);
        EXPLICIT_ACCESS_A entry = {};
        entry.grfAccessPermissions = grant.second;
        entry.grfAccessMode = GRANT_ACCESS;
        entry.grfInheritance = NO_INHERITANCE;
        entry.Trustee.TrusteeForm = TRUSTEE_IS_SID;
        entry.Trustee.TrusteeType = TRUSTEE_IS_GROUP;
        // With TrusteeForm set to TRUSTEE_IS_SID, ptstrName carries the SID pointer rather than a
        // name.
        entry.Trustee.ptstrName = static_cast<LPSTR>(sid);
        entries.push_back(entry);
    }
    PACL acl = nullptr;
    // Passing no old ACL means the result holds only the given grants, replacing whatever the key
    // had.
    ASSERT_EQ(SetEntriesInAclA(static_cast<ULONG>(entries.size()), entries.data(), nullptr, &acl),
              static_cast<DWORD>(ERROR_SUCCESS));
    // The descriptor only points at acl, so acl is freed after RegSetKeySecurity, not before.
    SECURITY_DESCRIPTOR descriptor;
    ASSERT_TRUE(InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION));
    ASSERT_TRUE(SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE));
    HKEY h = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_ALL_ACCESS, &h), ERROR_SUCCESS);
    EXPECT_EQ(RegSetKeySecurity(h, DACL_SECURITY_INFORMATION, &descriptor), ERROR_SUCCESS);
    RegCloseKey(h);
    LocalFree(acl);
    for (PSID sid : sids) LocalFree(sid);
}

// What a new level gets without cloning: one allowed entry with no flags, giving Everyone full key
// access.
const AccessList kEveryoneOnly = {{ACCESS_ALLOWED_ACE_TYPE, 0, static_cast<ACCESS_MASK>(KEY_ALL_ACCESS), kEveryone}};

class RegistrySecurityTest : public ::testing::Test {
protected:
    // The machine starts as NT 5.1. The last test switches to 9x to show cloning is skipped there.
    RegistrySecurityTest() {
        testutil::WriteWindowsNTVersion("5.1", "Service Pack 2");
        EXPECT_TRUE(MakeKey(HKEY_LOCAL_MACHINE, "Software\\A"));
        // A list that neither inheritance nor the Everyone list would give.
        SetAccessList("Software\\A", {{kAdministrators, KEY_ALL_ACCESS}, {kUsers, KEY_READ}});
        // Read back rather than built by hand, so the expected list matches exactly what
        // RegGetKeySecurity returns. Two entries confirm both grants were applied.
        parentList = AccessListOf("Software\\A");
        EXPECT_EQ(parentList.size(), 2u);
    }

    testsupport::MachineImage image;
    // Every test that checks it expects nothing to have been logged.
    testutil::LogCapture log;
    AccessList parentList;
};

TEST_F(RegistrySecurityTest, NewLevelsGetEveryoneOrTheListOfTheirParent) {
    // Deleting B at the end of each pass makes the second pass create both B and C afresh.
    for (bool clone : {false, true}) {
        SCOPED_TRACE(clone ? "cloned" : "for everyone");
        const AccessList expected = clone ? parentList : kEveryoneOnly;
        Registry registry;
        ASSERT_TRUE(registry.CreateKey("HKLM", "Software\\A\\B\\C", clone));
        // With cloning, C copies B's list, which was itself copied from A, so both equal
        // parentList.
        EXPECT_EQ(AccessListOf("Software\\A\\B"), expected);
        EXPECT_EQ(AccessListOf("Software\\A\\B\\C"), expected);
        // The level that was there keeps its list.
        EXPECT_EQ(AccessListOf("Software\\A"), parentList);
        EXPECT_TRUE(registry.DeleteKeyTree("HKLM", "Software\\A\\B"));
    }
    EXPECT_TRUE(log.Lines().empty());
}

// CreateKey on a key that already exists must leave its list alone in both modes.
TEST_F(RegistrySecurityTest, ExistingLevelsKeepTheirLists) {
    ASSERT_TRUE(MakeKey(HKEY_LOCAL_MACHINE, "Software\\A\\B"));
    SetAccessList("Software\\A\\B", {{kEveryone, KEY_READ}});
    const AccessList ownList = AccessListOf("Software\\A\\B");
    Registry registry;
    for (bool clone : {true, false}) {
        SCOPED_TRACE(clone);
        ASSERT_TRUE(registry.CreateKey("HKLM", "Software\\A\\B", clone));
        EXPECT_EQ(AccessListOf("Software\\A\\B"), ownList);
    }
    // A new level below it clones its list, not the grandparent's.
    ASSERT_TRUE(registry.CreateKey("HKLM", "Software\\A\\B\\C", true));
    EXPECT_EQ(AccessListOf("Software\\A\\B\\C"), ownList);
}

TEST_F(RegistrySecurityTest, CloneKeyAccessCopiesTheListExceptOnWindows9x) {
    ASSERT_TRUE(MakeKey(HKEY_LOCAL_MACHINE, "Software\\D"));
    // The NT pass runs first because the 9x version stays written for the rest of the test. D's
    // list is reset each pass so the NT clone does not carry over.
    for (bool win9x : {false, true}) {
        SCOPED_TRACE(win9x ? "9x" : "NT");
        if (win9x) testutil::WriteWindows9xVersion("4.10.2222", " A ");
        SetAccessList("Software\\D", {{kEveryone, KEY_READ}});
        const AccessList ownList = AccessListOf("Software\\D");
        HKEY from = nullptr, to = nullptr;
        ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\A", 0, KEY_READ, &from), ERROR_SUCCESS);
        ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\D", 0, KEY_ALL_ACCESS, &to), ERROR_SUCCESS);
        Registry registry;
        // Returns 0 both when it copies and when it skips.
        EXPECT_EQ(registry.cloneKeyAccess(from, to), 0);
        EXPECT_EQ(AccessListOf("Software\\D"), win9x ? ownList : parentList);
        RegCloseKey(from);
        RegCloseKey(to);
    }
    EXPECT_TRUE(log.Lines().empty());
}

}  // namespace
