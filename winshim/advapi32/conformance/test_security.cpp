// SIDs, access lists and security descriptors.
#include <cstring>
#include <string>
#include <vector>

#include "conformance.h"
#include "security_helpers.h"

namespace {

using namespace conformance;

// Not among the layer's error codes yet.
const DWORD kErrorAllottedSpaceExceeded = 1344;

// One SID in both forms: its text, its authority, its count of parts with up to five parts, and
// its length in bytes, which is 8 plus 4 per part, so 12 for one part, 16 for two and 28 for five.
struct SidCase {
    const char* text;
    SID_IDENTIFIER_AUTHORITY authority;
    BYTE count;
    DWORD sub[5];
    DWORD length;
};

// Every entry is a different SID, which DifferentSidsAreNotEqual relies on when it expects
// equality only for an entry paired with itself.
const SidCase kSids[] = {
    {"S-1-1-0", SECURITY_WORLD_SID_AUTHORITY, 1, {SECURITY_WORLD_RID}, 12},
    {"S-1-5-18", SECURITY_NT_AUTHORITY, 1, {SECURITY_LOCAL_SYSTEM_RID}, 12},
    {"S-1-5-32-544", SECURITY_NT_AUTHORITY, 2, {SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS}, 16},
    {"S-1-5-32-545", SECURITY_NT_AUTHORITY, 2, {SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_USERS}, 16},
    {"S-1-5-21-1004336348-1177238915-682003330-1000", SECURITY_NT_AUTHORITY, 5,
     {21, 1004336348, 1177238915, 682003330, 1000}, 28},
};

// Passes all five parts through; parts past count stay zero from the aggregate initializer.
AllocatedSid MakeSid(const SidCase& c) {
    return conformance::MakeSid(c.authority, c.count, c.sub[0], c.sub[1], c.sub[2], c.sub[3], c.sub[4]);
}

// Each case is checked three ways: the SID built from its parts, the SID parsed from its text, and
// a byte copy of the built one must all be equal and have the case's length.
TEST(Sid, BuiltAndTextFormsRoundTrip) {
    for (const SidCase& c : kSids) {
        AllocatedSid built = MakeSid(c);
        ASSERT_NE(built, nullptr) << c.text;
        EXPECT_TRUE(IsValidSid(built.get())) << c.text;
        EXPECT_EQ(GetLengthSid(built.get()), c.length) << c.text;
        EXPECT_EQ(SidString(built.get()), c.text);

        PSID parsed = nullptr;
        ASSERT_TRUE(ConvertStringSidToSidA(c.text, &parsed)) << c.text;
        // ConvertStringSidToSidA's result is released with LocalFree, not FreeSid, so it goes into
        // a LocalPtr.
        LocalPtr<void> owned(parsed);
        EXPECT_TRUE(EqualSid(built.get(), parsed)) << c.text;
        EXPECT_EQ(GetLengthSid(parsed), c.length) << c.text;

        // The buffer is exactly the expected length, so CopySid must succeed with no spare room.
        std::vector<BYTE> copy(c.length);
        ASSERT_TRUE(CopySid(c.length, copy.data(), built.get())) << c.text;
        EXPECT_TRUE(EqualSid(copy.data(), parsed)) << c.text;
        // release() gives up ownership first, so the deleter does not free the SID a second time
        // after FreeSid has already done so.
        EXPECT_EQ(FreeSid(built.release()), nullptr) << "FreeSid gives NULL on success";
    }
}

TEST(Sid, DifferentSidsAreNotEqual) {
    for (const SidCase& a : kSids) {
        for (const SidCase& b : kSids) {
            AllocatedSid sa = MakeSid(a), sb = MakeSid(b);
            // Two SIDs should compare equal exactly when they come from the same array element,
            // compared by address.
            EXPECT_EQ(EqualSid(sa.get(), sb.get()) != FALSE, &a == &b) << a.text << " vs " << b.text;
        }
    }
}

TEST(Sid, Failures) {
    // Each string lacks a part, has a wrong prefix, has a non-numeric part, or lacks the leading
    // "S".
    for (const char* text : {"S-1", "X-1-5-32-544", "S-1-5-32-x", "1-5-32-544"}) {
        PSID sid = nullptr;
        // kUntouchedError is set first so the check proves the failing call wrote its own error
        // code.
        SetLastError(kUntouchedError);
        EXPECT_FALSE(ConvertStringSidToSidA(text, &sid)) << '"' << text << '"';
        EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_SID}) << '"' << text << '"';
    }

    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    PSID sid = nullptr;
    SetLastError(kUntouchedError);
    // Nine parts are asked for although the call takes only eight part arguments.
    EXPECT_FALSE(AllocateAndInitializeSid(&nt, 9, 1, 2, 3, 4, 5, 6, 7, 8, &sid)) << "eight parts at most";
    EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_SID});
}

TEST(Sid, CopyingIntoTooSmallABuffer) {
    SKIP_ON_WINE("Wine's CopySid fails without setting an error");
    AllocatedSid admins = AdministratorsSid();
    // The Administrators SID has two parts and needs 16 bytes, so 12 is too few.
    BYTE small[12];
    SetLastError(kUntouchedError);
    EXPECT_FALSE(CopySid(sizeof small, small, admins.get()));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_INSUFFICIENT_BUFFER});
}

// --- Access lists -------------------------------------------------------------

const std::string kEveryone = "S-1-1-0";
const std::string kAdministrators = "S-1-5-32-544";
const std::string kUsers = "S-1-5-32-545";

// Expected entries are built as Ace values so they compare directly with what AcesOf reads back.
Ace Allowed(ACCESS_MASK mask, const std::string& sid, BYTE flags = 0) {
    return Ace{ACCESS_ALLOWED_ACE_TYPE, flags, mask, sid};
}
Ace Denied(ACCESS_MASK mask, const std::string& sid, BYTE flags = 0) {
    return Ace{ACCESS_DENIED_ACE_TYPE, flags, mask, sid};
}

// An access list in a buffer of its own.
struct AclBuffer {
    // The vector zero-fills size bytes, and acl() points at its start; the pointer stays valid
    // only while the vector is not resized.
    explicit AclBuffer(DWORD size) : bytes(size) {}
    PACL acl() { return reinterpret_cast<PACL>(bytes.data()); }
    std::vector<BYTE> bytes;
};

TEST(Acl, InitializedEmpty) {
    AclBuffer buf(64);
    ASSERT_TRUE(InitializeAcl(buf.acl(), 64, ACL_REVISION));
    EXPECT_TRUE(IsValidAcl(buf.acl()));
    EXPECT_EQ(buf.acl()->AclRevision, ACL_REVISION);
    EXPECT_EQ(buf.acl()->AclSize, 64);
    EXPECT_EQ(buf.acl()->AceCount, 0);

    SetLastError(kUntouchedError);
    // One byte less than the ACL header cannot hold even an empty list.
    EXPECT_FALSE(InitializeAcl(buf.acl(), sizeof(ACL) - 1, ACL_REVISION));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_INSUFFICIENT_BUFFER});
}

TEST(Acl, EntriesAreAddedAtTheEnd) {
    AllocatedSid everyone = EveryoneSid(), admins = AdministratorsSid(), users = UsersSid();
    AclBuffer buf(128);
    ASSERT_TRUE(InitializeAcl(buf.acl(), 128, ACL_REVISION));
    ASSERT_TRUE(AddAccessAllowedAce(buf.acl(), ACL_REVISION, KEY_READ, everyone.get()));
    ASSERT_TRUE(AddAccessDeniedAce(buf.acl(), ACL_REVISION, KEY_SET_VALUE, users.get()));
    ASSERT_TRUE(AddAccessAllowedAceEx(buf.acl(), ACL_REVISION, CONTAINER_INHERIT_ACE, KEY_ALL_ACCESS, admins.get()));
    EXPECT_TRUE(IsValidAcl(buf.acl()));
    EXPECT_EQ(AcesOf(buf.acl()), (std::vector<Ace>{Allowed(KEY_READ, kEveryone), Denied(KEY_SET_VALUE, kUsers),
                                                  Allowed(KEY_ALL_ACCESS, kAdministrators, CONTAINER_INHERIT_ACE)}));

    LPVOID raw = nullptr;
    ASSERT_TRUE(GetAce(buf.acl(), 2, &raw));
    const ACCESS_ALLOWED_ACE* ace = static_cast<const ACCESS_ALLOWED_ACE*>(raw);
    // AceSize covers the 4-byte header, the 4-byte mask and the SID; for Administrators that is 8
    // + 16 = 24.
    EXPECT_EQ(ace->Header.AceSize, 8 + GetLengthSid(admins.get())) << "header, mask and SID";

    SetLastError(kUntouchedError);
    // Index 3 is one past the three entries added.
    EXPECT_FALSE(GetAce(buf.acl(), 3, &raw));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
}

TEST(Acl, AFullListTakesNoMore) {
    AllocatedSid everyone = EveryoneSid();
    // Room for exactly one entry: the header, 8 bytes of entry header and mask, and Everyone's
    // 12-byte SID, so 8 + 8 + 12 = 28 with an 8-byte ACL header.
    const DWORD size = sizeof(ACL) + 8 + GetLengthSid(everyone.get());
    AclBuffer buf(size);
    ASSERT_TRUE(InitializeAcl(buf.acl(), size, ACL_REVISION));
    ASSERT_TRUE(AddAccessAllowedAce(buf.acl(), ACL_REVISION, KEY_READ, everyone.get()));
    SetLastError(kUntouchedError);
    EXPECT_FALSE(AddAccessAllowedAce(buf.acl(), ACL_REVISION, KEY_WRITE, everyone.get()));
    EXPECT_EQ(GetLastError(), kErrorAllottedSpaceExceeded);
    // The failed add must leave the first entry as the only one.
    EXPECT_EQ(buf.acl()->AceCount, 1);
}

// SetEntriesInAclA over an old list; the result as its entries.
struct Merged {
    DWORD result;
    std::vector<Ace> aces;
};

// The entries are taken by value so data() yields the non-const pointer SetEntriesInAclA takes;
// the new list is read into Ace values before the LocalPtr frees it on return.
Merged Merge(std::vector<EXPLICIT_ACCESS_A> entries, PACL old) {
    PACL acl = nullptr;
    Merged m;
    m.result = SetEntriesInAclA(static_cast<ULONG>(entries.size()), entries.data(), old, &acl);
    LocalPtr<ACL> owned(acl);
    if (m.result == ERROR_SUCCESS) {
        EXPECT_TRUE(IsValidAcl(acl));
        m.aces = AcesOf(acl);
    }
    return m;
}

// SetEntriesInAclA over an old list: Everyone may read, Administrators may do
// anything.
class AclEntries : public ::testing::Test {
protected:
    // The SID members are initialized before SetUp runs, because they are declared and built
    // before the body of any test.
    void SetUp() override {
        ASSERT_TRUE(InitializeAcl(old.acl(), 256, ACL_REVISION));
        ASSERT_TRUE(AddAccessAllowedAce(old.acl(), ACL_REVISION, KEY_READ, everyone.get()));
        ASSERT_TRUE(AddAccessAllowedAce(old.acl(), ACL_REVISION, KEY_ALL_ACCESS, admins.get()));
    }

    AllocatedSid everyone = EveryoneSid(), admins = AdministratorsSid(), users = UsersSid();
    // 256 bytes leave room past the two entries SetUp adds.
    AclBuffer old{256};
};

TEST_F(AclEntries, Modes) {
    struct Case {
        const char* what;
        EXPLICIT_ACCESS_A entry;
        PACL old;
        std::vector<Ace> expected;
    } cases[] = {
        {"grant into nothing", EntryForSid(GRANT_ACCESS, KEY_READ, NO_INHERITANCE, users.get()), nullptr,
         {Allowed(KEY_READ, kUsers)}},
        {"grant to another trustee", EntryForSid(GRANT_ACCESS, KEY_READ, NO_INHERITANCE, users.get()), old.acl(),
         {Allowed(KEY_READ, kUsers), Allowed(KEY_READ, kEveryone), Allowed(KEY_ALL_ACCESS, kAdministrators)}},
        {"set replaces the trustee's rights", EntryForSid(SET_ACCESS, KEY_SET_VALUE, NO_INHERITANCE, everyone.get()),
         old.acl(), {Allowed(KEY_SET_VALUE, kEveryone), Allowed(KEY_ALL_ACCESS, kAdministrators)}},
        {"deny comes before the allowed entries", EntryForSid(DENY_ACCESS, KEY_SET_VALUE, NO_INHERITANCE, users.get()),
         old.acl(),
         {Denied(KEY_SET_VALUE, kUsers), Allowed(KEY_READ, kEveryone), Allowed(KEY_ALL_ACCESS, kAdministrators)}},
        {"revoke removes the trustee", EntryForSid(REVOKE_ACCESS, 0, NO_INHERITANCE, everyone.get()), old.acl(),
         {Allowed(KEY_ALL_ACCESS, kAdministrators)}},
        {"inheritance becomes entry flags",
         EntryForSid(SET_ACCESS, KEY_READ, SUB_CONTAINERS_AND_OBJECTS_INHERIT, users.get()), nullptr,
         {Allowed(KEY_READ, kUsers, CONTAINER_INHERIT_ACE | OBJECT_INHERIT_ACE)}},
        {"trustee by name", EntryForName(SET_ACCESS, KEY_ALL_ACCESS, NO_INHERITANCE, "Everyone"), nullptr,
         {Allowed(KEY_ALL_ACCESS, kEveryone)}},
    };
    // Every case merges a single entry; the cases that name old.acl() share one list, so no merge
    // may change it, which the check after the loop confirms.
    for (const Case& c : cases) {
        Merged m = Merge({c.entry}, c.old);
        ASSERT_EQ(m.result, DWORD{ERROR_SUCCESS}) << c.what;
        EXPECT_EQ(m.aces, c.expected) << c.what;
    }
    // The old list must still hold only SetUp's two entries after all the merges.
    const std::vector<Ace> unchanged = {Allowed(KEY_READ, kEveryone), Allowed(KEY_ALL_ACCESS, kAdministrators)};
    EXPECT_EQ(AcesOf(old.acl()), unchanged) << "the old list is left as it was";
}

// Whether the added rights share an entry with the old ones or get one of
// their own, the trustee ends up with both.
TEST_F(AclEntries, GrantAddsToTheTrusteesRights) {
    // Everyone already may read; granting set-value must leave it with both rights in some form.
    Merged m = Merge({EntryForSid(GRANT_ACCESS, KEY_SET_VALUE, NO_INHERITANCE, everyone.get())}, old.acl());
    ASSERT_EQ(m.result, DWORD{ERROR_SUCCESS});
    // Rights are OR-ed per trustee so one merged entry and two separate entries both pass; any
    // entry not for Everyone is counted as Administrators.
    ACCESS_MASK everyoneRights = 0, adminRights = 0;
    for (const Ace& a : m.aces) {
        EXPECT_EQ(a.type, ACCESS_ALLOWED_ACE_TYPE) << a;
        EXPECT_EQ(a.flags, 0) << a;
        (a.sid == kEveryone ? everyoneRights : adminRights) |= a.mask;
    }
    EXPECT_EQ(everyoneRights, ACCESS_MASK{KEY_READ | KEY_SET_VALUE});
    EXPECT_EQ(adminRights, ACCESS_MASK{KEY_ALL_ACCESS});
}

TEST_F(AclEntries, UnknownTrusteeName) {
    SKIP_ON_WINE("Wine gives ERROR_INVALID_PARAMETER for a name it cannot look up");
    // A trustee name that cannot be looked up should fail the whole merge.
    Merged m = Merge({EntryForName(SET_ACCESS, KEY_READ, NO_INHERITANCE, "No Such Account 7Q")}, nullptr);
    EXPECT_EQ(m.result, DWORD{ERROR_NONE_MAPPED});
}

// --- Security descriptors ---------------------------------------------------

TEST(SecurityDescriptor, InitializedEmpty) {
    SECURITY_DESCRIPTOR sd;
    // The 0xAB fill makes sure each field checked below was written by
    // InitializeSecurityDescriptor rather than left over.
    std::memset(&sd, 0xAB, sizeof sd);
    ASSERT_TRUE(InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION));
    EXPECT_TRUE(IsValidSecurityDescriptor(&sd));
    // control starts with all bits set so a zero result must come from the call.
    SECURITY_DESCRIPTOR_CONTROL control = 0xFFFF;
    DWORD revision = 0;
    ASSERT_TRUE(GetSecurityDescriptorControl(&sd, &control, &revision));
    EXPECT_EQ(control, 0);
    EXPECT_EQ(revision, DWORD{SECURITY_DESCRIPTOR_REVISION});

    BOOL present = TRUE, defaulted = TRUE;
    // dacl and owner start as non-null pointers so the absent results must come from the getters.
    PACL dacl = reinterpret_cast<PACL>(&sd);
    ASSERT_TRUE(GetSecurityDescriptorDacl(&sd, &present, &dacl, &defaulted));
    EXPECT_FALSE(present);
    PSID owner = &sd;
    ASSERT_TRUE(GetSecurityDescriptorOwner(&sd, &owner, &defaulted));
    EXPECT_EQ(owner, nullptr);
}

TEST(SecurityDescriptor, DaclSetAndGot) {
    AllocatedSid everyone = EveryoneSid();
    AclBuffer buf(64);
    ASSERT_TRUE(InitializeAcl(buf.acl(), 64, ACL_REVISION));
    ASSERT_TRUE(AddAccessAllowedAce(buf.acl(), ACL_REVISION, KEY_READ, everyone.get()));

    struct Case {
        const char* what;
        BOOL present;
        PACL dacl;
        BOOL defaulted;
        SECURITY_DESCRIPTOR_CONTROL control;
    } cases[] = {
        {"a list", TRUE, buf.acl(), FALSE, SE_DACL_PRESENT},
        {"a defaulted list", TRUE, buf.acl(), TRUE, SE_DACL_PRESENT | SE_DACL_DEFAULTED},
        {"a NULL list: everyone may do anything", TRUE, nullptr, FALSE, SE_DACL_PRESENT},
        {"no list", FALSE, nullptr, FALSE, 0},
    };
    for (const Case& c : cases) {
        SECURITY_DESCRIPTOR sd;
        ASSERT_TRUE(InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION));
        ASSERT_TRUE(SetSecurityDescriptorDacl(&sd, c.present, c.dacl, c.defaulted)) << c.what;
        // present and defaulted start as the opposite of the expected values, so a getter that
        // does not write them fails.
        BOOL present = !c.present, defaulted = !c.defaulted;
        PACL dacl = reinterpret_cast<PACL>(&sd);
        ASSERT_TRUE(GetSecurityDescriptorDacl(&sd, &present, &dacl, &defaulted)) << c.what;
        EXPECT_EQ(present, c.present) << c.what;
        // The pointer and defaulted flag are compared only when a list is present; for "no list"
        // they are not checked.
        if (c.present) {
            EXPECT_EQ(dacl, c.dacl) << c.what << ": the absolute form keeps the caller's pointer";
            EXPECT_EQ(defaulted, c.defaulted) << c.what;
        }
        SECURITY_DESCRIPTOR_CONTROL control = 0;
        DWORD revision = 0;
        ASSERT_TRUE(GetSecurityDescriptorControl(&sd, &control, &revision));
        EXPECT_EQ(control, c.control) << c.what;
    }
}

TEST(SecurityDescriptor, OwnerAndGroupSetAndGot) {
    AllocatedSid admins = AdministratorsSid(), users = UsersSid();
    SECURITY_DESCRIPTOR sd;
    ASSERT_TRUE(InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION));
    ASSERT_TRUE(SetSecurityDescriptorOwner(&sd, admins.get(), FALSE));
    ASSERT_TRUE(SetSecurityDescriptorGroup(&sd, users.get(), TRUE));
    PSID owner = nullptr, group = nullptr;
    BOOL ownerDefaulted = TRUE, groupDefaulted = FALSE;
    ASSERT_TRUE(GetSecurityDescriptorOwner(&sd, &owner, &ownerDefaulted));
    ASSERT_TRUE(GetSecurityDescriptorGroup(&sd, &group, &groupDefaulted));
    EXPECT_EQ(owner, admins.get());
    EXPECT_FALSE(ownerDefaulted);
    EXPECT_EQ(group, users.get());
    EXPECT_TRUE(groupDefaulted);
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ASSERT_TRUE(GetSecurityDescriptorControl(&sd, &control, &revision));
    // Only the group was set as defaulted, so SE_GROUP_DEFAULTED is the only control bit; no DACL
    // was set here.
    EXPECT_EQ(control, SE_GROUP_DEFAULTED);
}

TEST(SecurityDescriptor, LengthCountsEveryPart) {
    AllocatedSid admins = AdministratorsSid(), users = UsersSid();
    AclBuffer buf(100);
    ASSERT_TRUE(InitializeAcl(buf.acl(), 100, ACL_REVISION));
    SECURITY_DESCRIPTOR sd;
    ASSERT_TRUE(InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION));
    // The bare length is the descriptor alone, whatever its layout, so the later checks add to it
    // rather than assume a size.
    const DWORD bare = GetSecurityDescriptorLength(&sd);
    EXPECT_GT(bare, 0u);
    ASSERT_TRUE(SetSecurityDescriptorDacl(&sd, TRUE, buf.acl(), FALSE));
    // The empty list uses only its 8-byte header, yet its whole allotted 100 bytes are counted.
    EXPECT_EQ(GetSecurityDescriptorLength(&sd), bare + 100) << "the list's allotted size counts";
    ASSERT_TRUE(SetSecurityDescriptorOwner(&sd, admins.get(), FALSE));
    ASSERT_TRUE(SetSecurityDescriptorGroup(&sd, users.get(), FALSE));
    // Owner and group add their SID lengths, 16 each here, for bare + 132 in all.
    EXPECT_EQ(GetSecurityDescriptorLength(&sd), bare + 100 + GetLengthSid(admins.get()) + GetLengthSid(users.get()));
}

}  // namespace
