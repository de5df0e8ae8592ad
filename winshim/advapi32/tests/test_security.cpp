/*
 * Tests the SID, access-list and security-descriptor calls of the advapi32 layer, plus the
 * internal helpers that keep key security as self-relative blobs. The helpers build SIDs, lists
 * and absolute descriptors through the public calls (SidBytes, MakeAcl, Absolute) and read them
 * back as comparable values (AcesOf, Describe). This lets each test state its expectation as a
 * list of Ace values. The tests go from SIDs through lists, SetEntriesInAclA and descriptors to
 * the detail functions that select, apply, inherit and default stored key security. The last test
 * rewrites the machine facts in the image and resets layer state so that user and owner lookups
 * read them.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "security_internal.h"
#include "MachineImage.h"
#include "win32.h"
#include "winshim/image.h"

namespace {

using Bytes = std::vector<BYTE>;
using winshim::detail::SecurityBlob;

const char kEveryone[] = "S-1-1-0";
const char kCreatorOwner[] = "S-1-3-0";
const char kSystem[] = "S-1-5-18";
const char kAdmins[] = "S-1-5-32-544";
const char kUsers[] = "S-1-5-32-545";
// Domain-style SIDs with five sub-authorities, 28 bytes each, used as owner, group and a third
// principal.
const char kOwner[] = "S-1-5-21-7-8-9-1001";
const char kGroup[] = "S-1-5-21-7-8-9-513";
const char kOther[] = "S-1-5-21-7-8-9-1002";

// Short names so that expected entry lists fit on one line; each flag name aliases the ACE flag
// bit of the same meaning.
constexpr BYTE kAllow = ACCESS_ALLOWED_ACE_TYPE;
constexpr BYTE kDeny = ACCESS_DENIED_ACE_TYPE;
constexpr BYTE CI = CONTAINER_INHERIT_ACE;
constexpr BYTE OI = OBJECT_INHERIT_ACE;
constexpr BYTE NP = NO_PROPAGATE_INHERIT_ACE;
constexpr BYTE IO = INHERIT_ONLY_ACE;
constexpr BYTE INH = INHERITED_ACE;

// Lengths asserted below, such as 40 plus the parts for an absolute descriptor, depend on this
// size.
static_assert(SECURITY_DESCRIPTOR_MIN_LENGTH == 40, "the absolute form holds four pointers on this build");
// The mask of a full-control entry is compared against this literal value further down.
static_assert(KEY_ALL_ACCESS == 0xF003F, "full control of a key");

// Frees blocks from LocalAlloc and from calls whose results are freed with LocalFree, such as the
// list returned by SetEntriesInAclA.
struct LocalDeleter {
    void operator()(void* p) const { LocalFree(p); }
};
using LocalBlock = std::unique_ptr<void, LocalDeleter>;

// Converts SID text to its binary bytes and frees the block that ConvertStringSidToSidA allocated.
// A string that does not parse records a test failure and yields an empty vector.
Bytes SidBytes(const std::string& text) {
    PSID sid = nullptr;
    EXPECT_TRUE(ConvertStringSidToSidA(text.c_str(), &sid)) << text;
    if (!sid) return {};
    Bytes out(static_cast<BYTE*>(sid), static_cast<BYTE*>(sid) + GetLengthSid(sid));
    LocalFree(sid);
    return out;
}

// Returns the string form, or "<invalid>" when conversion fails, so that a broken SID shows up as
// a failed comparison instead of an empty or null string.
std::string SidText(PSID sid) {
    LPSTR text = nullptr;
    if (!ConvertSidToStringSidA(sid, &text)) return "<invalid>";
    std::string out(text);
    LocalFree(text);
    return out;
}

// One list entry as a plain value, with the SID in text form, so that gtest can compare whole
// entry lists with == and print them through PrintTo.
struct Ace {
    BYTE type;
    BYTE flags;
    ACCESS_MASK mask;
    std::string sid;
    bool operator==(const Ace& o) const {
        return type == o.type && flags == o.flags && mask == o.mask && sid == o.sid;
    }
};

// gtest finds this through argument lookup when an Ace appears in a failure message. The mask is
// printed in hex, and the stream is set back to decimal before the SID.
void PrintTo(const Ace& a, std::ostream* os) {
    *os << (a.type == kAllow ? "allow" : a.type == kDeny ? "deny" : "type " + std::to_string(a.type)) << " flags 0x"
        << std::hex << int(a.flags) << " mask 0x" << a.mask << std::dec << " " << a.sid;
}

// The entries of a list, read through GetAce.
std::vector<Ace> AcesOf(PACL acl) {
    std::vector<Ace> out;
    // A null list has no entries.
    if (!acl) return out;
    for (DWORD i = 0; i < acl->AceCount; ++i) {
        LPVOID p = nullptr;
        // The first entry GetAce refuses ends the walk with a test failure; the entries read
        // before it are still returned.
        if (!GetAce(acl, i, &p)) {
            ADD_FAILURE() << "GetAce " << i << " failed with " << GetLastError();
            break;
        }
        // Allowed and denied entries share the header, mask and SID layout, so both kinds are read
        // through the allowed-entry struct.
        auto* ace = static_cast<ACCESS_ALLOWED_ACE*>(p);
        out.push_back({ace->Header.AceType, ace->Header.AceFlags, ace->Mask, SidText(&ace->SidStart)});
    }
    return out;
}

// A list holding exactly the entries, built with the public calls.
Bytes MakeAcl(const std::vector<Ace>& aces) {
    size_t size = sizeof(ACL);
    // Each entry needs its header and mask (the struct size less its SidStart placeholder, 8
    // bytes) plus the SID. One Users entry gives 8 + (8 + 16) = 32 bytes, and each Everyone entry
    // adds 8 + 12 = 20.
    for (const Ace& a : aces) size += sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + SidBytes(a.sid).size();
    Bytes acl(size);
    PACL p = reinterpret_cast<PACL>(acl.data());
    EXPECT_TRUE(InitializeAcl(p, static_cast<DWORD>(size), ACL_REVISION));
    for (const Ace& a : aces) {
        Bytes sid = SidBytes(a.sid);
        // AddAccessDeniedAce takes no flags, so the flags are written into the header of the entry
        // it just appended, which is the last one by count.
        if (a.type == kDeny) {
            EXPECT_TRUE(AddAccessDeniedAce(p, ACL_REVISION, a.mask, sid.data()));
            LPVOID last = nullptr;
            EXPECT_TRUE(GetAce(p, p->AceCount - 1, &last));
            static_cast<ACE_HEADER*>(last)->AceFlags = a.flags;
        } else {
            EXPECT_TRUE(AddAccessAllowedAceEx(p, ACL_REVISION, a.flags, a.mask, sid.data()));
        }
    }
    return acl;
}

// Views a byte vector as a list; the pointer is only good while the vector is neither resized nor
// destroyed.
PACL AsAcl(Bytes& b) { return reinterpret_cast<PACL>(b.data()); }

// A descriptor as the public getters report it.
struct Described {
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    std::string owner, group;  // "" for none
    bool daclPresent = false;
    // Set when the descriptor marks a list as present but holds none, which differs from a present
    // empty list.
    bool daclNull = false;
    std::vector<Ace> dacl;
};

// Reads every part through the public getters, so it works on absolute and self-relative
// descriptors alike; each getter failure is a test failure. An absent owner or group becomes "",
// and entries are read only when a list pointer comes back.
Described Describe(PSECURITY_DESCRIPTOR sd) {
    Described d;
    DWORD revision = 0;
    EXPECT_TRUE(GetSecurityDescriptorControl(sd, &d.control, &revision));
    PSID sid = nullptr;
    BOOL defaulted = FALSE;
    EXPECT_TRUE(GetSecurityDescriptorOwner(sd, &sid, &defaulted));
    d.owner = sid ? SidText(sid) : "";
    EXPECT_TRUE(GetSecurityDescriptorGroup(sd, &sid, &defaulted));
    d.group = sid ? SidText(sid) : "";
    BOOL present = FALSE;
    PACL dacl = nullptr;
    EXPECT_TRUE(GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted));
    d.daclPresent = present;
    d.daclNull = present && !dacl;
    if (present && dacl) {
        EXPECT_TRUE(IsValidAcl(dacl));
        d.dacl = AcesOf(dacl);
    }
    return d;
}

// Besides reading the parts, requires the blob to pass validation and its reported length to equal
// the blob size exactly, so stray trailing bytes fail.
Described DescribeBlob(SecurityBlob blob) {
    EXPECT_TRUE(IsValidSecurityDescriptor(blob.data()));
    EXPECT_EQ(GetSecurityDescriptorLength(blob.data()), blob.size());
    return Describe(static_cast<PSECURITY_DESCRIPTOR>(blob.data()));
}

// An absolute descriptor over parts that the object keeps alive.
struct Absolute {
    // sd points into owner, group and dacl, so this object must stay alive for as long as sd or a
    // pointer to it is used.
    SECURITY_DESCRIPTOR sd{};
    Bytes owner, group, dacl;
    // dacl: nullptr for no list, an empty one for a null list.
    Absolute(const char* ownerSid, const char* groupSid, const std::vector<Ace>* aces, bool nullDacl = false) {
        // Parts that are not named stay unset, and every part is set as not defaulted. A given
        // entry list takes precedence over nullDacl; with neither, the descriptor has no list at
        // all.
        EXPECT_TRUE(InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION));
        if (ownerSid) {
            owner = SidBytes(ownerSid);
            EXPECT_TRUE(SetSecurityDescriptorOwner(&sd, owner.data(), FALSE));
        }
        if (groupSid) {
            group = SidBytes(groupSid);
            EXPECT_TRUE(SetSecurityDescriptorGroup(&sd, group.data(), FALSE));
        }
        if (aces) {
            dacl = MakeAcl(*aces);
            EXPECT_TRUE(SetSecurityDescriptorDacl(&sd, TRUE, AsAcl(dacl), FALSE));
        } else if (nullDacl) {
            EXPECT_TRUE(SetSecurityDescriptorDacl(&sd, TRUE, nullptr, FALSE));
        }
    }
    // The self-relative form holds its own copies of the parts, so the blob stays usable after
    // this object is gone.
    SecurityBlob Blob() {
        SecurityBlob out;
        EXPECT_TRUE(winshim::detail::MakeSelfRelativeBlob(&sd, out));
        return out;
    }
};

// The temporary Absolute lives until the end of the full expression, which is long enough for Blob
// to copy its parts.
SecurityBlob BlobOf(const char* owner, const char* group, const std::vector<Ace>& aces) {
    return Absolute(owner, group, &aces).Blob();
}

// Resolves an account name to SID text; an empty string means no match.
std::string Trustee(const char* name) { return winshim::detail::TrusteeNameToSidString(name); }

// ---------------------------------------------------------------- SIDs

TEST(Sid, EveryoneFromAuthorityEqualsItsStringForms) {
    SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
    PSID everyone = nullptr;
    ASSERT_TRUE(AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone));
    EXPECT_TRUE(IsValidSid(everyone));
    // One sub-authority: 8 bytes of revision, count and six-byte authority, plus 4 for the
    // sub-authority, gives 12.
    EXPECT_EQ(GetLengthSid(everyone), 12u);
    // The numeric form and the two-letter alias must parse to the same SID.
    for (const char* text : {"S-1-1-0", "WD"}) {
        PSID parsed = nullptr;
        ASSERT_TRUE(ConvertStringSidToSidA(text, &parsed)) << text;
        EXPECT_TRUE(EqualSid(everyone, parsed)) << text;
        LocalFree(parsed);
    }
    EXPECT_EQ(SidText(everyone), "S-1-1-0");

    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    PSID admins = nullptr;
    ASSERT_TRUE(AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0,
                                         0, &admins));
    EXPECT_EQ(SidText(admins), kAdmins);
    EXPECT_FALSE(EqualSid(everyone, admins));
    // When EqualSid returns FALSE for two valid, different SIDs, the last error must stay at
    // success, so that callers can tell inequality apart from a bad SID.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS)) << "FALSE from EqualSid means not equal";
    // FreeSid returns null once it has freed the SID.
    EXPECT_EQ(FreeSid(admins), nullptr);
    EXPECT_EQ(FreeSid(everyone), nullptr);
}

TEST(Sid, StringFormsConvertBothWays) {
    struct Case {
        const char* in;
        const char* out;
        DWORD length;
    } cases[] = {
        {"S-1-5-18", "S-1-5-18", 12},
        {"s-1-5-32-545", "S-1-5-32-545", 16},
        {"S-1-5-21-1004336348-1177238915-682003330-1003", "S-1-5-21-1004336348-1177238915-682003330-1003", 28},
        {"S-1-4294967295-4294967295", "S-1-4294967295-4294967295", 12},
        {"S-1-0x123456789ABC-7", "S-1-0x123456789ABC-7", 12},
        {"S-1-0x000000000005-18", "S-1-5-18", 12},
        {"S-1-5", "S-1-5", 8},
        {"S-1-5-1-2-3-4-5-6-7-8-9-10-11-12-13-14-15", "S-1-5-1-2-3-4-5-6-7-8-9-10-11-12-13-14-15", 68},
        {"WD", "S-1-1-0", 12},
        {"BA", "S-1-5-32-544", 16},
        {"SY", "S-1-5-18", 12},
        {"BU", "S-1-5-32-545", 16},
        {"AU", "S-1-5-11", 12},
        {"CO", "S-1-3-0", 12},
    };
    // The length is 8 plus 4 per sub-authority: S-1-5 has none and takes 8 bytes, and the
    // fifteen-part form takes 8 + 60 = 68. Authorities too wide for 32 bits are written as 0x and
    // twelve hex digits. One that fits comes back in decimal, as the 0x...5 case shows, and a
    // lowercase s is accepted.
    for (const Case& c : cases) {
        PSID sid = nullptr;
        ASSERT_TRUE(ConvertStringSidToSidA(c.in, &sid)) << c.in;
        EXPECT_TRUE(IsValidSid(sid)) << c.in;
        EXPECT_EQ(GetLengthSid(sid), c.length) << c.in;
        EXPECT_EQ(SidText(sid), c.out) << c.in;
        LocalFree(sid);
    }
}

TEST(Sid, MalformedStringsFailWithInvalidSid) {
    const char* cases[] = {
        "",          "S",          "S-1",           "S-2-5-18",       "S-1-5-",       "S-1--5",
        "S-1-5-x",   "S-1-5-18 ",  " S-1-5-18",     "X-1-5-18",       "S-1-5--18",    "S-1-4294967296",
        "S-1-5-4294967296",         "S-1-0x1234567890ABC",            "S-1-0x",       "S-1-5-+18",
        "S-1-5-1-2-3-4-5-6-7-8-9-10-11-12-13-14-15-16",                "XX",
    };
    // sid starts non-null, so only the return value and the error code decide the outcome. Every
    // string must fail with ERROR_INVALID_SID, among them stray spaces, empty parts, values one
    // past 32 bits, a thirteen-digit hex authority and sixteen sub-authorities, one over the limit
    // of fifteen.
    for (const char* text : cases) {
        PSID sid = reinterpret_cast<PSID>(0x1);
        SetLastError(0);
        EXPECT_FALSE(ConvertStringSidToSidA(text, &sid)) << "'" << text << "'";
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_SID)) << "'" << text << "'";
    }
    // Null text or a null output pointer is a parameter error instead.
    PSID sid = nullptr;
    EXPECT_FALSE(ConvertStringSidToSidA(nullptr, &sid));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(ConvertStringSidToSidA("S-1-1-0", nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(Sid, AllocateTakesUpToEightSubAuthorities) {
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    PSID sid = nullptr;
    // Eight is the most allowed: 8 + 8 × 4 = 40 bytes. With a count of 0, the sub-authority
    // arguments are ignored.
    ASSERT_TRUE(AllocateAndInitializeSid(&nt, 8, 1, 2, 3, 4, 5, 6, 7, 8, &sid));
    EXPECT_EQ(SidText(sid), "S-1-5-1-2-3-4-5-6-7-8");
    EXPECT_EQ(GetLengthSid(sid), 40u);
    FreeSid(sid);
    ASSERT_TRUE(AllocateAndInitializeSid(&nt, 0, 1, 2, 3, 4, 5, 6, 7, 8, &sid));
    EXPECT_EQ(SidText(sid), "S-1-5");
    FreeSid(sid);

    sid = nullptr;
    // Nine is refused as an invalid SID, and the output is left null.
    EXPECT_FALSE(AllocateAndInitializeSid(&nt, 9, 1, 2, 3, 4, 5, 6, 7, 8, &sid));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_SID));
    EXPECT_EQ(sid, nullptr);
    EXPECT_FALSE(AllocateAndInitializeSid(&nt, 1, 1, 0, 0, 0, 0, 0, 0, 0, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(Sid, MalformedStructuresAreRejectedByEveryCall) {
    struct Case {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"revision 2", {2, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0}},
        {"16 sub-authorities", Bytes(72, 0)},
        {"revision 0", Bytes(12, 0)},
    };
    // The 72-byte case is all zero until here; it becomes revision 1 with 16 sub-authorities, one
    // more than allowed, in exactly the 8 + 16 × 4 bytes that count would need.
    cases[1].bytes[0] = 1;
    cases[1].bytes[1] = 16;
    Bytes everyone = SidBytes(kEveryone);
    // Every call must refuse every bad structure: validation fails, the length reads 0, and
    // comparison, copying and text conversion each fail with ERROR_INVALID_SID.
    for (Case& c : cases) {
        PSID sid = c.bytes.data();
        EXPECT_FALSE(IsValidSid(sid)) << c.what;
        EXPECT_EQ(GetLengthSid(sid), 0u) << c.what;
        EXPECT_FALSE(EqualSid(sid, everyone.data())) << c.what;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_SID)) << c.what;
        BYTE buffer[SECURITY_MAX_SID_SIZE];
        EXPECT_FALSE(CopySid(sizeof buffer, buffer, sid)) << c.what;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_SID)) << c.what;
        LPSTR text = nullptr;
        EXPECT_FALSE(ConvertSidToStringSidA(sid, &text)) << c.what;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_SID)) << c.what;
    }
    // A null SID is invalid too, and EqualSid sets the same error for it.
    EXPECT_FALSE(IsValidSid(nullptr));
    EXPECT_FALSE(EqualSid(nullptr, everyone.data()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_SID));
}

TEST(Sid, CopySidNeedsRoomForTheWholeSid) {
    Bytes admins = SidBytes(kAdmins);
    BYTE buffer[SECURITY_MAX_SID_SIZE] = {};
    // Administrators has two sub-authorities and takes 16 bytes, so a 15-byte buffer is one byte
    // short.
    EXPECT_FALSE(CopySid(15, buffer, admins.data()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    ASSERT_TRUE(CopySid(16, buffer, admins.data()));
    EXPECT_TRUE(EqualSid(buffer, admins.data()));
    EXPECT_EQ(SidText(buffer), kAdmins);
}

// ---------------------------------------------------------------- access lists

TEST(Acl, InitializeChecksLengthAndRevision) {
    struct Case {
        DWORD length;
        DWORD revision;
        DWORD error;  // 0: succeeds
        WORD size;
    } cases[] = {
        {8, ACL_REVISION, 0, 8},
        {30, ACL_REVISION, 0, 28},
        {0xFFFF, 4, 0, 0xFFFC},
        {7, ACL_REVISION, ERROR_INSUFFICIENT_BUFFER, 0},
        {64, 1, ERROR_INVALID_PARAMETER, 0},
        {64, 5, ERROR_INVALID_PARAMETER, 0},
        {0x10000, ACL_REVISION, ERROR_INVALID_PARAMETER, 0},
    };
    // Lengths round down to a multiple of four (30 gives 28, 0xFFFF gives 0xFFFC), and 8 bytes of
    // header is the minimum. ACL_REVISION and 4 are accepted while 1 and 5 are refused. 0x10000
    // does not fit the 16-bit size field.
    for (const Case& c : cases) {
        // 0x10000 / 4 + 1 DWORDs give 65540 bytes, which is room for the largest accepted length
        // of 0xFFFF.
        std::vector<DWORD> storage(0x10000 / 4 + 1);
        PACL acl = reinterpret_cast<PACL>(storage.data());
        SetLastError(0);
        BOOL ok = InitializeAcl(acl, c.length, c.revision);
        EXPECT_EQ(ok, c.error == 0) << c.length << "/" << c.revision;
        if (!ok) {
            EXPECT_EQ(GetLastError(), c.error) << c.length << "/" << c.revision;
            continue;
        }
        EXPECT_EQ(acl->AclSize, c.size);
        EXPECT_EQ(acl->AceCount, 0);
        EXPECT_EQ(acl->AclRevision, c.revision);
        EXPECT_TRUE(IsValidAcl(acl));
    }
}

TEST(Acl, EntriesFillTheListUntilSpaceRunsOut) {
    Bytes everyone = SidBytes(kEveryone);
    Bytes users = SidBytes(kUsers);
    // Room for exactly one Everyone and one Users entry.
    Bytes storage(8 + (8 + 12) + (8 + 16) + 4);
    PACL acl = AsAcl(storage);
    // The list is declared as 52 bytes (header 8, Everyone entry 20, Users entry 24); the storage
    // is four bytes longer.
    ASSERT_TRUE(InitializeAcl(acl, static_cast<DWORD>(storage.size() - 4), ACL_REVISION));
    ASSERT_TRUE(AddAccessDeniedAce(acl, ACL_REVISION, KEY_SET_VALUE, everyone.data()));
    ASSERT_TRUE(AddAccessAllowedAceEx(acl, ACL_REVISION, CI | OI, KEY_READ, users.data()));
    // A third entry would need 20 more bytes. The call fails and leaves the two entries and a
    // valid list behind.
    EXPECT_FALSE(AddAccessAllowedAce(acl, ACL_REVISION, KEY_READ, everyone.data()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALLOTTED_SPACE_EXCEEDED));
    EXPECT_TRUE(IsValidAcl(acl));
    std::vector<Ace> expected = {{kDeny, 0, KEY_SET_VALUE, kEveryone}, {kAllow, CI | OI, KEY_READ, kUsers}};
    EXPECT_EQ(AcesOf(acl), expected);

    LPVOID ace = nullptr;
    // Index 2 is past AceCount.
    EXPECT_FALSE(GetAce(acl, 2, &ace));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

    char text[256];
    // The system message for ERROR_ALLOTTED_SPACE_EXCEEDED must match exactly, CRLF included.
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             ERROR_ALLOTTED_SPACE_EXCEEDED, 0, text, sizeof text, nullptr);
    EXPECT_EQ(std::string(text, n), "No more memory is available for security information updates.\r\n");
}

TEST(Acl, AddingChecksSidRevisionListAndFlags) {
    Bytes everyone = SidBytes(kEveryone);
    Bytes badSid = everyone;
    // Revision byte 2 makes the copy an invalid SID.
    badSid[0] = 2;
    Bytes good = MakeAcl({});
    Bytes corrupt = MakeAcl({{kAllow, 0, KEY_READ, kUsers}});
    corrupt[8 + 2] = 0;  // entry size 0
    struct Case {
        const char* what;
        Bytes acl;
        DWORD revision;
        DWORD flags;
        PSID sid;
        DWORD error;
    } cases[] = {
        {"invalid SID", good, ACL_REVISION, 0, badSid.data(), ERROR_INVALID_SID},
        {"no SID", good, ACL_REVISION, 0, nullptr, ERROR_INVALID_SID},
        {"unknown entry revision", good, 5, 0, everyone.data(), ERROR_REVISION_MISMATCH},
        {"entry of size 0", corrupt, ACL_REVISION, 0, everyone.data(), ERROR_INVALID_ACL},
        {"flags outside the inheritance bits", good, ACL_REVISION, 0x40, everyone.data(), ERROR_INVALID_FLAGS},
    };
    for (Case& c : cases) {
        // Each list gets 64 spare bytes and a matching AclSize, so any failure comes from the
        // field under test and not from lack of room.
        c.acl.resize(c.acl.size() + 64);
        AsAcl(c.acl)->AclSize = static_cast<WORD>(c.acl.size());
        SetLastError(0);
        EXPECT_FALSE(AddAccessAllowedAceEx(AsAcl(c.acl), c.revision, c.flags, KEY_READ, c.sid)) << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
    }
    // A null list is reported as an invalid list, not as a parameter error.
    EXPECT_FALSE(AddAccessDeniedAce(nullptr, ACL_REVISION, KEY_READ, everyone.data()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_ACL));

    // A later revision given with an entry raises the list's own.
    Bytes acl(64);
    ASSERT_TRUE(InitializeAcl(AsAcl(acl), 64, ACL_REVISION));
    // Adding with revision 4 raises the list's revision from ACL_REVISION to 4.
    ASSERT_TRUE(AddAccessAllowedAce(AsAcl(acl), 4, KEY_READ, everyone.data()));
    EXPECT_EQ(AsAcl(acl)->AclRevision, 4);
}

TEST(Acl, MalformedListsAreInvalidAndNeverReadPastTheirSize) {
    // 52 bytes: an 8-byte header, the Users entry (24 bytes) at offset 8, and the Everyone entry
    // (20 bytes) at offset 32.
    Bytes base = MakeAcl({{kAllow, 0, KEY_READ, kUsers}, {kDeny, 0, KEY_WRITE, kEveryone}});
    struct Case {
        const char* what;
        size_t offset;
        BYTE value;
    } cases[] = {
        {"revision 1", 0, 1},
        {"revision 5", 0, 5},
        {"size below the header", 2, 4},
        {"size not a multiple of four", 2, static_cast<BYTE>(base.size() - 2)},
        {"more entries than the size holds", 4, 3},
        {"entry of size 0", 8 + 2, 0},
        {"entry of size 2", 8 + 2, 2},
        {"entry running past the list", 8 + 2, 200},
        {"entry too small for its SID", 8 + 2, 12},
        {"SID with 15 sub-authorities in a small entry", 8 + 9, 15},
        {"SID of revision 0", 8 + 8, 0},
    };
    // Offsets: 0 is the list revision, 2 the low byte of AclSize, 4 the low byte of AceCount, and
    // 10 the low byte of the first entry's size. Offsets 16 and 17 are the revision and
    // sub-authority count of that entry's SID. A size of 12 leaves 4 bytes after header and mask
    // for a 16-byte SID, a count of 15 makes the SID 68 bytes, and 50 is the unaligned size.
    // SetEntriesInAclA must refuse the same lists and leave its output null.
    for (const Case& c : cases) {
        Bytes acl = base;
        acl[c.offset] = c.value;
        EXPECT_FALSE(IsValidAcl(AsAcl(acl))) << c.what;
        PACL out = nullptr;
        EXPECT_EQ(SetEntriesInAclA(0, nullptr, AsAcl(acl), &out), static_cast<DWORD>(ERROR_INVALID_ACL)) << c.what;
        EXPECT_EQ(out, nullptr);
    }
    // A single entry whose size runs past the list, and one that is not whole DWORDs.
    Bytes single = MakeAcl({{kAllow, 0, KEY_READ, kUsers}});
    // Eight spare bytes make the single-entry list 40 bytes long. An entry size of 36 would end at
    // offset 44, past the list, and 26 is not a multiple of four.
    single.resize(single.size() + 8);
    AsAcl(single)->AclSize = static_cast<WORD>(single.size());
    EXPECT_TRUE(IsValidAcl(AsAcl(single)));
    for (BYTE aceSize : {BYTE(36), BYTE(26)}) {
        Bytes acl = single;
        acl[8 + 2] = aceSize;
        EXPECT_FALSE(IsValidAcl(AsAcl(acl))) << int(aceSize);
    }
    EXPECT_FALSE(IsValidAcl(nullptr));
    EXPECT_TRUE(IsValidAcl(AsAcl(base)));
}

TEST(Acl, GetAceStopsAtBrokenEntries) {
    Bytes acl = MakeAcl({{kAllow, 0, KEY_READ, kUsers}, {kAllow, 0, KEY_READ, kEveryone}});
    acl[8 + 2] = 0;  // first entry of size 0: the second cannot be reached
    LPVOID ace = nullptr;
    // Entries are found by walking their sizes, so index 1 is refused as a parameter error.
    EXPECT_FALSE(GetAce(AsAcl(acl), 1, &ace));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(GetAce(nullptr, 0, &ace));
    EXPECT_FALSE(GetAce(AsAcl(acl), 0, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// ---------------------------------------------------------------- SetEntriesInAclA

EXPLICIT_ACCESS_A Entry(ACCESS_MODE mode, DWORD rights, DWORD inheritance, TRUSTEE_FORM form, const void* name) {
    // Builds one explicit-access entry whose trustee type is always well-known group. name goes
    // into ptstrName whatever the form, so with TRUSTEE_IS_SID it carries a SID pointer.
    EXPLICIT_ACCESS_A e{};
    e.grfAccessPermissions = rights;
    e.grfAccessMode = mode;
    e.grfInheritance = inheritance;
    e.Trustee.MultipleTrusteeOperation = NO_MULTIPLE_TRUSTEE;
    e.Trustee.TrusteeForm = form;
    e.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
    e.Trustee.ptstrName = static_cast<LPSTR>(const_cast<void*>(name));
    return e;
}

TEST(SetEntriesInAcl, EveryoneFullControlGivesExactlyThatEntry) {
    SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
    PSID everyone = nullptr;
    ASSERT_TRUE(AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone));
    EXPLICIT_ACCESS_A entry = Entry(SET_ACCESS, KEY_ALL_ACCESS, NO_INHERITANCE, TRUSTEE_IS_SID, everyone);
    PACL acl = nullptr;
    ASSERT_EQ(SetEntriesInAclA(1, &entry, nullptr, &acl), static_cast<DWORD>(ERROR_SUCCESS));
    ASSERT_NE(acl, nullptr);
    EXPECT_TRUE(IsValidAcl(acl));
    EXPECT_EQ(acl->AclRevision, ACL_REVISION);
    // 8 bytes of list header, 8 of entry header and mask, and 12 of Everyone SID give 28.
    EXPECT_EQ(acl->AclSize, 8 + 8 + 12);
    std::vector<Ace> expected = {{kAllow, 0, 0xF003F, kEveryone}};
    EXPECT_EQ(AcesOf(acl), expected);
    LocalFree(acl);
    FreeSid(everyone);
}

TEST(SetEntriesInAcl, ModesMergeWithTheOldList) {
    // Explicit entries come first with a denied one leading, then the two inherited ones marked
    // INH at the end.
    const std::vector<Ace> old = {
        {kDeny, 0, KEY_SET_VALUE, kEveryone},
        {kAllow, 0, KEY_READ, kUsers},
        {kAllow, CI, KEY_READ, kEveryone},
        {kAllow, INH | CI, KEY_ALL_ACCESS, kAdmins},
        {kDeny, INH, KEY_CREATE_SUB_KEY, kUsers},
    };
    struct Case {
        const char* what;
        std::vector<EXPLICIT_ACCESS_A> entries;
        std::vector<Ace> expected;
    } cases[] = {
        {"GRANT with the same inheritance joins the trustee's entry",
         {Entry(GRANT_ACCESS, KEY_SET_VALUE, NO_INHERITANCE, TRUSTEE_IS_NAME, "Users")},
         {old[0], {kAllow, 0, KEY_READ | KEY_SET_VALUE, kUsers}, old[2], old[3], old[4]}},
        {"GRANT with other inheritance adds an entry ahead of the old ones",
         {Entry(GRANT_ACCESS, KEY_WRITE, SUB_CONTAINERS_ONLY_INHERIT, TRUSTEE_IS_NAME, "Users")},
         {old[0], {kAllow, CI, KEY_WRITE, kUsers}, old[1], old[2], old[3], old[4]}},
        {"SET drops the trustee's own allowed and denied entries, not inherited ones",
         {Entry(SET_ACCESS, KEY_QUERY_VALUE, NO_INHERITANCE, TRUSTEE_IS_NAME, "Everyone")},
         {{kAllow, 0, KEY_QUERY_VALUE, kEveryone}, old[1], old[3], old[4]}},
        {"SET of an inherited trustee keeps the inherited entry",
         {Entry(SET_ACCESS, KEY_READ, NO_INHERITANCE, TRUSTEE_IS_NAME, "Administrators")},
         {old[0], {kAllow, 0, KEY_READ, kAdmins}, old[1], old[2], old[3], old[4]}},
        {"DENY goes before every allowed entry",
         {Entry(DENY_ACCESS, KEY_CREATE_LINK, NO_INHERITANCE, TRUSTEE_IS_NAME, "Users")},
         {{kDeny, 0, KEY_CREATE_LINK, kUsers}, old[0], old[1], old[2], old[3], old[4]}},
        {"DENY with the same inheritance joins the trustee's denied entry",
         {Entry(DENY_ACCESS, KEY_CREATE_LINK, NO_INHERITANCE, TRUSTEE_IS_NAME, "Everyone")},
         {{kDeny, 0, KEY_SET_VALUE | KEY_CREATE_LINK, kEveryone}, old[1], old[2], old[3], old[4]}},
        {"REVOKE removes every explicit allowed entry of the trustee and keeps denied ones",
         {Entry(REVOKE_ACCESS, 0, NO_INHERITANCE, TRUSTEE_IS_NAME, "Everyone")},
         {old[0], old[1], old[3], old[4]}},
        {"REVOKE does not touch inherited entries",
         {Entry(REVOKE_ACCESS, 0, NO_INHERITANCE, TRUSTEE_IS_NAME, "Administrators")},
         old},
        {"NOT_USED entries change nothing",
         {Entry(NOT_USED_ACCESS, KEY_ALL_ACCESS, NO_INHERITANCE, TRUSTEE_IS_NAME, "Users")},
         old},
        {"entries apply in order: SET after GRANT replaces it",
         {Entry(GRANT_ACCESS, KEY_WRITE, NO_INHERITANCE, TRUSTEE_IS_NAME, "SYSTEM"),
          Entry(SET_ACCESS, KEY_READ, NO_INHERITANCE, TRUSTEE_IS_NAME, "SYSTEM")},
         {old[0], {kAllow, 0, KEY_READ, kSystem}, old[1], old[2], old[3], old[4]}},
    };
    Bytes oldAcl = MakeAcl(old);
    // Across these cases, a new denied entry goes to the very front, and a new allowed one goes
    // after the explicit denied entries and ahead of the older allowed ones. Inherited entries
    // stay at the end untouched. oldAcl itself must come out unchanged.
    for (Case& c : cases) {
        PACL acl = nullptr;
        ASSERT_EQ(SetEntriesInAclA(static_cast<ULONG>(c.entries.size()), c.entries.data(), AsAcl(oldAcl), &acl),
                  static_cast<DWORD>(ERROR_SUCCESS))
            << c.what;
        EXPECT_TRUE(IsValidAcl(acl)) << c.what;
        EXPECT_EQ(AcesOf(acl), c.expected) << c.what;
        LocalFree(acl);
    }
    EXPECT_EQ(AcesOf(AsAcl(oldAcl)), old) << "the old list is left as it was";
}

TEST(SetEntriesInAcl, InheritanceFlagsBecomeEntryFlags) {
    struct Case {
        DWORD inheritance;
        BYTE flags;
    } cases[] = {
        {NO_INHERITANCE, 0},
        {SUB_OBJECTS_ONLY_INHERIT, OI},
        {SUB_CONTAINERS_ONLY_INHERIT, CI},
        {SUB_CONTAINERS_AND_OBJECTS_INHERIT, CI | OI},
        {SUB_CONTAINERS_ONLY_INHERIT | INHERIT_NO_PROPAGATE, CI | NP},
        {SUB_CONTAINERS_AND_OBJECTS_INHERIT | INHERIT_ONLY, CI | OI | IO},
    };
    Bytes users = SidBytes(kUsers);
    // Inheritance bits map one to one onto entry flags, and the GENERIC_READ mask is stored as
    // given, not mapped to key rights.
    for (const Case& c : cases) {
        EXPLICIT_ACCESS_A entry = Entry(GRANT_ACCESS, GENERIC_READ, c.inheritance, TRUSTEE_IS_SID, users.data());
        PACL acl = nullptr;
        ASSERT_EQ(SetEntriesInAclA(1, &entry, nullptr, &acl), static_cast<DWORD>(ERROR_SUCCESS));
        std::vector<Ace> expected = {{kAllow, c.flags, GENERIC_READ, kUsers}};
        EXPECT_EQ(AcesOf(acl), expected) << c.inheritance;
        LocalFree(acl);
    }
}

TEST(SetEntriesInAcl, TrusteeNamesAndSids) {
    const std::string user = winshim::detail::CurrentUserSidString();
    const winshim::MachineFacts& machine = winshim::Machine();
    struct Case {
        std::string name;
        std::string sid;
    } cases[] = {
        {"Everyone", kEveryone},
        {"EVERYONE", kEveryone},
        {"Administrators", kAdmins},
        {"BUILTIN\\Administrators", kAdmins},
        {"SYSTEM", kSystem},
        {"NT AUTHORITY\\SYSTEM", kSystem},
        {"Users", kUsers},
        {"Authenticated Users", "S-1-5-11"},
        {"CREATOR OWNER", kCreatorOwner},
        {"CURRENT_USER", user},
        {machine.userName, user},
        {machine.computerName + "\\" + machine.userName, user},
        {"S-1-5-21-7-8-9-1001", kOwner},
        {"s-1-0x000000000005-18", kSystem},
    };
    for (const Case& c : cases) {
        EXPLICIT_ACCESS_A entry = Entry(SET_ACCESS, KEY_READ, NO_INHERITANCE, TRUSTEE_IS_NAME, c.name.c_str());
        PACL acl = nullptr;
        ASSERT_EQ(SetEntriesInAclA(1, &entry, nullptr, &acl), static_cast<DWORD>(ERROR_SUCCESS)) << c.name;
        std::vector<Ace> expected = {{kAllow, 0, KEY_READ, c.sid}};
        EXPECT_EQ(AcesOf(acl), expected) << c.name;
        LocalFree(acl);
    }
}

TEST(SetEntriesInAcl, BadInputGivesAnErrorAndNoList) {
    Bytes everyone = SidBytes(kEveryone);
    Bytes badSid = everyone;
    // Sixteen sub-authorities, one over the limit.
    badSid[1] = 16;
    EXPLICIT_ACCESS_A other = Entry(SET_ACCESS, KEY_READ, 0, TRUSTEE_IS_SID, everyone.data());
    struct Case {
        const char* what;
        EXPLICIT_ACCESS_A entry;
        DWORD error;
    } cases[] = {
        {"unknown name", Entry(SET_ACCESS, KEY_READ, 0, TRUSTEE_IS_NAME, "Nobody Here"), ERROR_NONE_MAPPED},
        {"SDDL alias is no account name", Entry(SET_ACCESS, KEY_READ, 0, TRUSTEE_IS_NAME, "WD"), ERROR_NONE_MAPPED},
        {"malformed SID string", Entry(SET_ACCESS, KEY_READ, 0, TRUSTEE_IS_NAME, "S-1-5-x"), ERROR_NONE_MAPPED},
        {"no name", Entry(SET_ACCESS, KEY_READ, 0, TRUSTEE_IS_NAME, nullptr), ERROR_INVALID_PARAMETER},
        {"invalid SID", Entry(SET_ACCESS, KEY_READ, 0, TRUSTEE_IS_SID, badSid.data()), ERROR_INVALID_SID},
        {"bad form", Entry(SET_ACCESS, KEY_READ, 0, TRUSTEE_BAD_FORM, everyone.data()), ERROR_INVALID_PARAMETER},
        {"objects form", Entry(SET_ACCESS, KEY_READ, 0, TRUSTEE_IS_OBJECTS_AND_SID, everyone.data()),
         ERROR_INVALID_PARAMETER},
        {"audit mode in an access list", Entry(SET_AUDIT_SUCCESS, KEY_READ, 0, TRUSTEE_IS_SID, everyone.data()),
         ERROR_INVALID_PARAMETER},
        {"unknown mode", Entry(SET_ACCESS, KEY_READ, 0, TRUSTEE_IS_SID, everyone.data()), ERROR_INVALID_PARAMETER},
        {"unknown form", Entry(SET_ACCESS, KEY_READ, 0, TRUSTEE_IS_SID, everyone.data()), ERROR_INVALID_PARAMETER},
        {"multiple trustee", Entry(SET_ACCESS, KEY_READ, 0, TRUSTEE_IS_SID, everyone.data()), ERROR_INVALID_PARAMETER},
    };
    // Numbers that no enumerator names, stored as a caller in C can.
    const DWORD unknown = 42;
    // The patches go by position, so cases 8, 9 and 10 must stay at those indexes.
    std::memcpy(&cases[8].entry.grfAccessMode, &unknown, sizeof unknown);
    std::memcpy(&cases[9].entry.Trustee.TrusteeForm, &unknown, sizeof unknown);
    // A non-null pMultipleTrustee is refused even though the operation says NO_MULTIPLE_TRUSTEE.
    cases[10].entry.Trustee.pMultipleTrustee = &other.Trustee;
    for (Case& c : cases) {
        // The bad entry follows a good one. The whole call must therefore fail with that entry's
        // error and set the output to null instead of returning a partial list.
        EXPLICIT_ACCESS_A entries[] = {other, c.entry};
        PACL acl = reinterpret_cast<PACL>(0x1);
        EXPECT_EQ(SetEntriesInAclA(2, entries, nullptr, &acl), c.error) << c.what;
        EXPECT_EQ(acl, nullptr) << c.what;
    }
    PACL acl = nullptr;
    // A null output pointer, or a non-zero count with no entries, is a parameter error.
    EXPECT_EQ(SetEntriesInAclA(1, &other, nullptr, nullptr), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(SetEntriesInAclA(1, nullptr, nullptr, &acl), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(SetEntriesInAcl, NoEntries) {
    PACL acl = reinterpret_cast<PACL>(0x1);
    // No entries and no old list succeed with a null list.
    EXPECT_EQ(SetEntriesInAclA(0, nullptr, nullptr, &acl), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(acl, nullptr);

    const std::vector<Ace> old = {{kDeny, 0, KEY_WRITE, kUsers}, {kAllow, CI, KEY_READ, kEveryone}};
    Bytes oldAcl = MakeAcl(old);
    // No entries with an old list give a separate copy of that list, byte for byte.
    ASSERT_EQ(SetEntriesInAclA(0, nullptr, AsAcl(oldAcl), &acl), static_cast<DWORD>(ERROR_SUCCESS));
    ASSERT_NE(acl, nullptr);
    EXPECT_NE(static_cast<void*>(acl), static_cast<void*>(oldAcl.data()));
    EXPECT_EQ(acl->AclSize, oldAcl.size());
    EXPECT_EQ(std::memcmp(acl, oldAcl.data(), oldAcl.size()), 0);
    LocalFree(acl);

    // Revoking the only entry leaves an empty list, not none.
    EXPLICIT_ACCESS_A revoke = Entry(REVOKE_ACCESS, 0, 0, TRUSTEE_IS_NAME, "Everyone");
    Bytes single = MakeAcl({{kAllow, 0, KEY_READ, kEveryone}});
    ASSERT_EQ(SetEntriesInAclA(1, &revoke, AsAcl(single), &acl), static_cast<DWORD>(ERROR_SUCCESS));
    ASSERT_NE(acl, nullptr);
    EXPECT_EQ(acl->AceCount, 0);
    EXPECT_TRUE(IsValidAcl(acl));
    LocalFree(acl);
}

// ---------------------------------------------------------------- descriptors

// The way the callers build one for a new key: a zero-filled block of the
// minimum length, initialized, with a list set as present and not defaulted.
TEST(Descriptor, CallersDescriptorConvertsToSelfRelativeAndBack) {
    LocalBlock block(LocalAlloc(LPTR, SECURITY_DESCRIPTOR_MIN_LENGTH));
    PSECURITY_DESCRIPTOR sd = block.get();
    ASSERT_TRUE(InitializeSecurityDescriptor(sd, SECURITY_DESCRIPTOR_REVISION));
    EXPLICIT_ACCESS_A entry = Entry(SET_ACCESS, KEY_ALL_ACCESS, NO_INHERITANCE, TRUSTEE_IS_NAME, "Everyone");
    PACL acl = nullptr;
    ASSERT_EQ(SetEntriesInAclA(1, &entry, nullptr, &acl), static_cast<DWORD>(ERROR_SUCCESS));
    LocalBlock aclBlock(acl);
    ASSERT_TRUE(SetSecurityDescriptorDacl(sd, TRUE, acl, FALSE));
    EXPECT_TRUE(IsValidSecurityDescriptor(sd));
    // The absolute length counts the 40-byte header plus the list the descriptor points to: 40 +
    // 28 = 68 here.
    EXPECT_EQ(GetSecurityDescriptorLength(sd), SECURITY_DESCRIPTOR_MIN_LENGTH + acl->AclSize);

    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ASSERT_TRUE(GetSecurityDescriptorControl(sd, &control, &revision));
    // Setting the list as not defaulted sets SE_DACL_PRESENT and nothing else; the absolute form
    // has no SE_SELF_RELATIVE bit.
    EXPECT_EQ(control, SE_DACL_PRESENT);
    EXPECT_EQ(revision, static_cast<DWORD>(SECURITY_DESCRIPTOR_REVISION));

    SecurityBlob blob;
    ASSERT_TRUE(winshim::detail::MakeSelfRelativeBlob(sd, blob));
    // The self-relative header is 20 bytes, with offsets in place of pointers: 20 + 28 = 48.
    EXPECT_EQ(blob.size(), sizeof(SECURITY_DESCRIPTOR_RELATIVE) + acl->AclSize);
    Described d = DescribeBlob(blob);
    EXPECT_EQ(d.control, SE_SELF_RELATIVE | SE_DACL_PRESENT);
    EXPECT_EQ(d.owner, "");
    EXPECT_EQ(d.group, "");
    BOOL present = FALSE, defaulted = TRUE;
    PACL back = nullptr;
    ASSERT_TRUE(GetSecurityDescriptorDacl(blob.data(), &present, &back, &defaulted));
    EXPECT_TRUE(present);
    EXPECT_FALSE(defaulted);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->AclSize, acl->AclSize);
    // The list is copied byte for byte into the blob.
    EXPECT_EQ(std::memcmp(back, acl, acl->AclSize), 0);

    // A self-relative descriptor converts again to the same bytes.
    SecurityBlob again;
    ASSERT_TRUE(winshim::detail::MakeSelfRelativeBlob(blob.data(), again));
    EXPECT_EQ(again, blob);
}

TEST(Descriptor, GettersReadBothForms) {
    Absolute a(kOwner, kGroup, nullptr);
    Bytes dacl = MakeAcl({{kDeny, 0, KEY_WRITE, kUsers}, {kAllow, CI, KEY_ALL_ACCESS, kAdmins}});
    // The defaulted flags differ per part: the list, and on the next line the owner, are set as
    // defaulted, while the group was set as not defaulted.
    ASSERT_TRUE(SetSecurityDescriptorDacl(&a.sd, TRUE, AsAcl(dacl), TRUE));
    ASSERT_TRUE(SetSecurityDescriptorOwner(&a.sd, a.owner.data(), TRUE));
    SecurityBlob blob = a.Blob();
    // The getters must report the same parts and flags for the absolute descriptor and for its
    // self-relative blob. In the blob, the owner pointer lies inside the blob and past its header.
    for (PSECURITY_DESCRIPTOR sd : {static_cast<PSECURITY_DESCRIPTOR>(&a.sd), static_cast<PSECURITY_DESCRIPTOR>(blob.data())}) {
        const bool relative = sd == blob.data();
        PSID sid = nullptr;
        BOOL defaulted = FALSE;
        ASSERT_TRUE(GetSecurityDescriptorOwner(sd, &sid, &defaulted));
        EXPECT_EQ(SidText(sid), kOwner);
        EXPECT_TRUE(defaulted);
        ASSERT_TRUE(GetSecurityDescriptorGroup(sd, &sid, &defaulted));
        EXPECT_EQ(SidText(sid), kGroup);
        EXPECT_FALSE(defaulted);
        BOOL present = FALSE;
        PACL acl = nullptr;
        ASSERT_TRUE(GetSecurityDescriptorDacl(sd, &present, &acl, &defaulted));
        EXPECT_TRUE(present);
        EXPECT_TRUE(defaulted);
        EXPECT_EQ(AcesOf(acl), AcesOf(AsAcl(dacl)));
        if (relative) {
            EXPECT_GE(static_cast<BYTE*>(sid), blob.data() + sizeof(SECURITY_DESCRIPTOR_RELATIVE));
            EXPECT_LT(static_cast<BYTE*>(sid), blob.data() + blob.size());
        }
        SECURITY_DESCRIPTOR_CONTROL control = 0;
        DWORD revision = 0;
        ASSERT_TRUE(GetSecurityDescriptorControl(sd, &control, &revision));
        EXPECT_EQ(control, (relative ? SE_SELF_RELATIVE : 0) | SE_OWNER_DEFAULTED | SE_DACL_PRESENT | SE_DACL_DEFAULTED);
    }
    // The owner and group SIDs are 28 bytes each and the list is 8 + 24 + 24 = 56. That gives 40 +
    // 28 + 28 + 56 = 152 for the absolute form, and 132 with the 20-byte self-relative header.
    EXPECT_EQ(GetSecurityDescriptorLength(&a.sd), 40u + 28 + 28 + dacl.size());
    EXPECT_EQ(GetSecurityDescriptorLength(blob.data()), 20u + 28 + 28 + dacl.size());
}

TEST(Descriptor, NullListSurvivesSelfRelativeForm) {
    Absolute a(kOwner, nullptr, nullptr, true);
    SecurityBlob blob = a.Blob();
    auto* header = reinterpret_cast<SECURITY_DESCRIPTOR_RELATIVE*>(blob.data());
    // A null list is stored as offset 0 with SE_DACL_PRESENT still set, which is how readers tell
    // it apart from no list.
    EXPECT_EQ(header->Dacl, 0u);
    Described d = DescribeBlob(blob);
    EXPECT_TRUE(d.daclPresent);
    EXPECT_TRUE(d.daclNull);
    EXPECT_EQ(d.control, SE_SELF_RELATIVE | SE_DACL_PRESENT);

    // Without a list, nothing is stored in the list and defaulted outputs.
    Absolute none(kOwner, nullptr, nullptr);
    SecurityBlob noneBlob = none.Blob();
    for (PSECURITY_DESCRIPTOR sd : {static_cast<PSECURITY_DESCRIPTOR>(&none.sd), static_cast<PSECURITY_DESCRIPTOR>(noneBlob.data())}) {
        // The outputs start at sentinels. With no list, only present is written; the list pointer
        // and defaulted must keep their starting values.
        BOOL present = TRUE, defaulted = 7;
        PACL acl = reinterpret_cast<PACL>(0x1);
        ASSERT_TRUE(GetSecurityDescriptorDacl(sd, &present, &acl, &defaulted));
        EXPECT_FALSE(present);
        EXPECT_EQ(acl, reinterpret_cast<PACL>(0x1));
        EXPECT_EQ(defaulted, 7);
    }
}

TEST(Descriptor, SettersRefuseSelfRelativeAndEveryCallChecksTheRevision) {
    Absolute a(kOwner, kGroup, nullptr, true);
    SecurityBlob blob = a.Blob();
    Bytes zeroed(SECURITY_DESCRIPTOR_MIN_LENGTH, 0);
    Bytes sid = SidBytes(kUsers);
    struct Target {
        PSECURITY_DESCRIPTOR sd;
        DWORD error;
    } targets[] = {
        {blob.data(), ERROR_INVALID_SECURITY_DESCR},
        {zeroed.data(), ERROR_UNKNOWN_REVISION},
    };
    // Every setter refuses a self-relative descriptor as an invalid descriptor, and a zero-filled
    // one, whose revision is 0, as an unknown revision.
    for (const Target& t : targets) {
        SetLastError(0);
        EXPECT_FALSE(SetSecurityDescriptorDacl(t.sd, TRUE, nullptr, FALSE));
        EXPECT_EQ(GetLastError(), t.error);
        SetLastError(0);
        EXPECT_FALSE(SetSecurityDescriptorOwner(t.sd, sid.data(), FALSE));
        EXPECT_EQ(GetLastError(), t.error);
        SetLastError(0);
        EXPECT_FALSE(SetSecurityDescriptorGroup(t.sd, sid.data(), FALSE));
        EXPECT_EQ(GetLastError(), t.error);
    }
    EXPECT_EQ(DescribeBlob(blob).owner, kOwner) << "a refused setter changes nothing";

    PSID owner = nullptr;
    PACL dacl = nullptr;
    BOOL flag = FALSE, present = FALSE;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 9;
    EXPECT_FALSE(GetSecurityDescriptorOwner(zeroed.data(), &owner, &flag));
    EXPECT_EQ(GetLastError(), ERROR_UNKNOWN_REVISION);
    EXPECT_FALSE(GetSecurityDescriptorGroup(zeroed.data(), &owner, &flag));
    EXPECT_EQ(GetLastError(), ERROR_UNKNOWN_REVISION);
    EXPECT_FALSE(GetSecurityDescriptorDacl(zeroed.data(), &present, &dacl, &flag));
    EXPECT_EQ(GetLastError(), ERROR_UNKNOWN_REVISION);
    EXPECT_FALSE(GetSecurityDescriptorControl(zeroed.data(), &control, &revision));
    EXPECT_EQ(GetLastError(), ERROR_UNKNOWN_REVISION);
    // Even on failure, GetSecurityDescriptorControl writes 0 to the revision output, which started
    // at 9.
    EXPECT_EQ(revision, 0u);
    // Validation reports a zero-filled descriptor as invalid, not as an unknown revision the way
    // the getters do.
    EXPECT_FALSE(IsValidSecurityDescriptor(zeroed.data()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_SECURITY_DESCR));
    EXPECT_FALSE(InitializeSecurityDescriptor(zeroed.data(), 2));
    EXPECT_EQ(GetLastError(), ERROR_UNKNOWN_REVISION);
    EXPECT_FALSE(GetSecurityDescriptorOwner(nullptr, &owner, &flag));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(IsValidSecurityDescriptor(nullptr));
}

TEST(Descriptor, SettersReplaceAndClear) {
    Absolute a(kOwner, kGroup, nullptr);
    // A null owner clears the owner. The group then takes the owner SID as defaulted, so the
    // control shows SE_GROUP_DEFAULTED.
    ASSERT_TRUE(SetSecurityDescriptorOwner(&a.sd, nullptr, FALSE));
    ASSERT_TRUE(SetSecurityDescriptorGroup(&a.sd, a.owner.data(), TRUE));
    Bytes dacl = MakeAcl({{kAllow, 0, KEY_READ, kUsers}});
    ASSERT_TRUE(SetSecurityDescriptorDacl(&a.sd, TRUE, AsAcl(dacl), TRUE));
    // Removing the list with present FALSE clears SE_DACL_PRESENT, yet the expected control still
    // holds SE_DACL_DEFAULTED from the call before.
    ASSERT_TRUE(SetSecurityDescriptorDacl(&a.sd, FALSE, nullptr, FALSE));
    Described d = Describe(&a.sd);
    EXPECT_EQ(d.owner, "");
    EXPECT_EQ(d.group, kOwner);
    EXPECT_FALSE(d.daclPresent);
    EXPECT_EQ(d.control, SE_GROUP_DEFAULTED | SE_DACL_DEFAULTED);
}

TEST(Descriptor, MalformedSelfRelativeDescriptorsAreRejected) {
    SecurityBlob good = BlobOf(kOwner, kGroup, {{kAllow, 0, KEY_READ, kUsers}});
    // Layout: header (20), list (8 + 24), owner (28), group (28).
    const size_t list = 20, owner = 52, group = 80;
    ASSERT_EQ(good.size(), group + 28);
    const size_t ownerField = offsetof(SECURITY_DESCRIPTOR_RELATIVE, Owner);
    const size_t daclField = offsetof(SECURITY_DESCRIPTOR_RELATIVE, Dacl);
    // at takes this value when a case only cuts the blob short.
    const size_t kNoPatch = SIZE_MAX;
    struct Case {
        const char* what;
        size_t at;     // where a DWORD is written, if anywhere
        DWORD value;
        size_t length; // the descriptor's length from there on
    } cases[] = {
        {"owner inside the header", ownerField, 8, good.size()},
        {"owner past the end", ownerField, 200, good.size()},
        {"huge owner offset", ownerField, 0xFFFFFFF0u, good.size()},
        {"group cut short", kNoPatch, 0, good.size() - 4},
        {"group missing", kNoPatch, 0, group},
        {"list offset at a SID", daclField, static_cast<DWORD>(owner), good.size()},
        {"list size past the end", list, 0x10000u * 200 + ACL_REVISION, good.size()},
        {"no room for a header", kNoPatch, 0, 12},
    };
    // The list case writes 200 << 16 | ACL_REVISION at the list's start: revision byte 2, then an
    // AclSize of 200, past the 108-byte end. Cutting the blob to 12 bytes leaves less than the
    // 20-byte header.
    for (const Case& c : cases) {
        SecurityBlob blob = good;
        if (c.at != kNoPatch) std::memcpy(blob.data() + c.at, &c.value, sizeof(DWORD));
        blob.resize(c.length);
        winshim::detail::DescriptorParts parts;
        DWORD error = 0;
        EXPECT_FALSE(winshim::detail::ReadDescriptor(blob.data(), blob.size(), parts, error)) << c.what;
        EXPECT_EQ(error, static_cast<DWORD>(ERROR_INVALID_SECURITY_DESCR)) << c.what;
        EXPECT_EQ(winshim::detail::SelectSecurityInformation(blob, OWNER_SECURITY_INFORMATION).size(),
                  sizeof(SECURITY_DESCRIPTOR_RELATIVE))
            << c.what << ": a damaged stored descriptor gives an empty one";
    }
    // Inside the caller's buffer, the public calls see the same faults.
    SecurityBlob blob = good;
    // 8 in the low byte of the owner offset points into the header.
    blob[ownerField] = 8;
    EXPECT_FALSE(IsValidSecurityDescriptor(blob.data()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_SECURITY_DESCR));
    blob = good;
    // owner + 1 is the owner SID's sub-authority count, and 16 is one over the limit.
    blob[owner + 1] = 16;  // owner with 16 sub-authorities
    EXPECT_FALSE(IsValidSecurityDescriptor(blob.data()));
    EXPECT_EQ(GetSecurityDescriptorLength(blob.data()), 0u);
}

// ---------------------------------------------------------------- stored key security

TEST(KeySecurity, SelectHandsOutTheAskedParts) {
    Absolute a(kOwner, kGroup, nullptr);
    Bytes dacl = MakeAcl({{kAllow, CI, KEY_ALL_ACCESS, kAdmins}});
    ASSERT_TRUE(SetSecurityDescriptorDacl(&a.sd, TRUE, AsAcl(dacl), FALSE));
    // Control bits are set directly on the absolute descriptor so that the selection can be seen
    // carrying them.
    a.sd.Control |= SE_DACL_PROTECTED | SE_OWNER_DEFAULTED;
    SecurityBlob stored = a.Blob();
    const std::vector<Ace> aces = AcesOf(AsAcl(dacl));
    struct Case {
        SECURITY_INFORMATION info;
        const char* owner;
        const char* group;
        bool dacl;
        SECURITY_DESCRIPTOR_CONTROL control;
    } cases[] = {
        {0, "", "", false, 0},
        {OWNER_SECURITY_INFORMATION, kOwner, "", false, SE_OWNER_DEFAULTED},
        {GROUP_SECURITY_INFORMATION, "", kGroup, false, 0},
        {DACL_SECURITY_INFORMATION, "", "", true, SE_DACL_PRESENT | SE_DACL_PROTECTED},
        {SACL_SECURITY_INFORMATION, "", "", false, 0},
        {OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, kOwner, "", true,
         SE_OWNER_DEFAULTED | SE_DACL_PRESENT | SE_DACL_PROTECTED},
        {OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, kOwner, kGroup, true,
         SE_OWNER_DEFAULTED | SE_DACL_PRESENT | SE_DACL_PROTECTED},
    };
    // Each requested part brings its own control bits: SE_OWNER_DEFAULTED with the owner, and
    // SE_DACL_PRESENT and SE_DACL_PROTECTED with the list. Parts not asked for are left out.
    // Asking for the audit list yields nothing, because none is stored.
    for (const Case& c : cases) {
        SecurityBlob out = winshim::detail::SelectSecurityInformation(stored, c.info);
        Described d = DescribeBlob(out);
        EXPECT_EQ(d.owner, c.owner) << c.info;
        EXPECT_EQ(d.group, c.group) << c.info;
        EXPECT_EQ(d.daclPresent, c.dacl) << c.info;
        EXPECT_EQ(d.dacl, c.dacl ? aces : std::vector<Ace>()) << c.info;
        EXPECT_EQ(d.control, SE_SELF_RELATIVE | c.control) << c.info;
    }
    // Asking for owner, group, list and audit list together returns the stored bytes unchanged.
    EXPECT_EQ(winshim::detail::SelectSecurityInformation(stored, 0xF), stored);
}

TEST(KeySecurity, ApplyReplacesTheNamedParts) {
    const std::vector<Ace> oldAces = {{kAllow, CI, KEY_ALL_ACCESS, kAdmins}};
    const std::vector<Ace> newAces = {{kAllow, 0, KEY_READ, kEveryone}};
    SecurityBlob stored = BlobOf(kOwner, kGroup, oldAces);
    // given carries a different owner, group and list from stored, so each case shows which parts
    // were taken from it.
    Absolute given(kOther, kSystem, &newAces);
    struct Case {
        SECURITY_INFORMATION info;
        const char* owner;
        const char* group;
        std::vector<Ace> dacl;
        SECURITY_DESCRIPTOR_CONTROL control;
    } cases[] = {
        {0, kOwner, kGroup, oldAces, SE_DACL_PRESENT},
        {OWNER_SECURITY_INFORMATION, kOther, kGroup, oldAces, SE_DACL_PRESENT},
        {GROUP_SECURITY_INFORMATION, kOwner, kSystem, oldAces, SE_DACL_PRESENT},
        {DACL_SECURITY_INFORMATION, kOwner, kGroup, newAces, SE_DACL_PRESENT},
        {SACL_SECURITY_INFORMATION, kOwner, kGroup, oldAces, SE_DACL_PRESENT},
        {DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, kOwner, kGroup, newAces,
         SE_DACL_PRESENT | SE_DACL_PROTECTED},
        {OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, kOther, kSystem,
         newAces, SE_DACL_PRESENT},
    };
    // Only the named parts are replaced; 0 and the audit-list bit change nothing.
    // PROTECTED_DACL_SECURITY_INFORMATION adds SE_DACL_PROTECTED to the result.
    for (const Case& c : cases) {
        SecurityBlob out;
        DWORD error = 99;
        ASSERT_TRUE(winshim::detail::ApplySecurityInformation(stored, c.info, &given.sd, out, error)) << c.info;
        EXPECT_EQ(error, static_cast<DWORD>(ERROR_SUCCESS));
        Described d = DescribeBlob(out);
        EXPECT_EQ(d.owner, c.owner) << c.info;
        EXPECT_EQ(d.group, c.group) << c.info;
        EXPECT_EQ(d.dacl, c.dacl) << c.info;
        EXPECT_EQ(d.control, SE_SELF_RELATIVE | c.control) << c.info;
    }

    // UNPROTECTED clears what PROTECTED set.
    SecurityBlob protectedBlob, out;
    DWORD error = 0;
    ASSERT_TRUE(winshim::detail::ApplySecurityInformation(
        stored, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, &given.sd, protectedBlob, error));
    // This applies to the protected result and not to stored, so that the flag has something to
    // clear.
    ASSERT_TRUE(winshim::detail::ApplySecurityInformation(
        protectedBlob, DACL_SECURITY_INFORMATION | UNPROTECTED_DACL_SECURITY_INFORMATION, &given.sd, out, error));
    EXPECT_EQ(DescribeBlob(out).control, SE_SELF_RELATIVE | SE_DACL_PRESENT);

    // A null list given is stored as one; a descriptor without a list removes it.
    Absolute nullDacl(nullptr, nullptr, nullptr, true);
    ASSERT_TRUE(winshim::detail::ApplySecurityInformation(stored, DACL_SECURITY_INFORMATION, &nullDacl.sd, out, error));
    EXPECT_TRUE(DescribeBlob(out).daclNull);
    Absolute noDacl(nullptr, nullptr, nullptr);
    ASSERT_TRUE(winshim::detail::ApplySecurityInformation(stored, DACL_SECURITY_INFORMATION, &noDacl.sd, out, error));
    EXPECT_FALSE(DescribeBlob(out).daclPresent);
}

TEST(KeySecurity, ApplyRefusesBadOrIncompleteDescriptors) {
    SecurityBlob stored = BlobOf(kOwner, kGroup, {{kAllow, CI, KEY_ALL_ACCESS, kAdmins}});
    Absolute noOwner(nullptr, kGroup, nullptr, true);
    Absolute noGroup(kOwner, nullptr, nullptr, true);
    Bytes zeroed(SECURITY_DESCRIPTOR_MIN_LENGTH, 0);
    Absolute badList(kOwner, kGroup, nullptr);
    Bytes broken = MakeAcl({{kAllow, 0, KEY_READ, kUsers}});
    // An entry size of 0 breaks the list while the descriptor around it stays well formed.
    broken[8 + 2] = 0;
    ASSERT_TRUE(SetSecurityDescriptorDacl(&badList.sd, TRUE, AsAcl(broken), FALSE));
    struct Case {
        const char* what;
        PSECURITY_DESCRIPTOR given;
        SECURITY_INFORMATION info;
        DWORD error;
    } cases[] = {
        {"none", nullptr, DACL_SECURITY_INFORMATION, ERROR_INVALID_PARAMETER},
        {"not initialized", zeroed.data(), DACL_SECURITY_INFORMATION, ERROR_UNKNOWN_REVISION},
        {"broken list", &badList.sd, DACL_SECURITY_INFORMATION, ERROR_INVALID_SECURITY_DESCR},
        {"broken list, other part asked", &badList.sd, OWNER_SECURITY_INFORMATION, ERROR_INVALID_SECURITY_DESCR},
        {"owner asked, none given", &noOwner.sd, OWNER_SECURITY_INFORMATION, ERROR_INVALID_OWNER},
        {"group asked, none given", &noGroup.sd, GROUP_SECURITY_INFORMATION,
         ERROR_INVALID_PRIMARY_GROUP},
    };
    // out starts non-empty and must come back untouched on every failure. The given descriptor is
    // checked as a whole, so a broken list is refused even when only the owner is asked for.
    for (const Case& c : cases) {
        SecurityBlob out = {1, 2, 3};
        DWORD error = 0;
        EXPECT_FALSE(winshim::detail::ApplySecurityInformation(stored, c.info, c.given, out, error)) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
        EXPECT_EQ(out, SecurityBlob({1, 2, 3})) << c.what;
    }
}

// The access list copy between keys: the list read from one key and set on
// another, whose owner stays.
TEST(KeySecurity, ListCopiedBetweenKeysKeepsTheTargetsOwner) {
    SecurityBlob from = BlobOf(kOwner, kGroup, {{kAllow, CI, KEY_ALL_ACCESS, kAdmins}, {kAllow, 0, KEY_READ, kUsers}});
    SecurityBlob to = BlobOf(kOther, kSystem, {{kAllow, 0, KEY_ALL_ACCESS, kEveryone}});
    // The selection is a self-relative blob, which shows that Apply accepts that form as the given
    // descriptor.
    SecurityBlob listOnly = winshim::detail::SelectSecurityInformation(from, DACL_SECURITY_INFORMATION);
    SecurityBlob out;
    DWORD error = 0;
    ASSERT_TRUE(winshim::detail::ApplySecurityInformation(to, DACL_SECURITY_INFORMATION, listOnly.data(), out, error));
    Described d = DescribeBlob(out);
    EXPECT_EQ(d.owner, kOther);
    EXPECT_EQ(d.group, kSystem);
    EXPECT_EQ(d.dacl, DescribeBlob(from).dacl);
}

TEST(KeySecurity, InheritanceFollowsTheRulesForContainers) {
    // What a key gets when nothing is inherited: full control for the owner passed to
    // InheritDescriptor, then for SYSTEM.
    const std::vector<Ace> tokenDefault = {{kAllow, 0, KEY_ALL_ACCESS, kOwner}, {kAllow, 0, KEY_ALL_ACCESS, kSystem}};
    struct Case {
        const char* what;
        std::vector<Ace> parent;
        std::vector<Ace> child;
    } cases[] = {
        {"container inherit", {{kAllow, CI, KEY_READ, kUsers}}, {{kAllow, CI | INH, KEY_READ, kUsers}}},
        {"container and object inherit", {{kAllow, CI | OI, KEY_READ, kUsers}},
         {{kAllow, CI | OI | INH, KEY_READ, kUsers}}},
        {"inherit-only on the parent applies to the child", {{kAllow, CI | IO, KEY_READ, kUsers}},
         {{kAllow, CI | INH, KEY_READ, kUsers}}},
        {"no propagation: applies to the child only", {{kAllow, CI | NP, KEY_READ, kUsers}},
         {{kAllow, INH, KEY_READ, kUsers}}},
        {"no propagation, all flags", {{kAllow, CI | OI | NP | IO, KEY_READ, kUsers}},
         {{kAllow, INH, KEY_READ, kUsers}}},
        {"object inherit only: passed on as inherit-only", {{kAllow, OI, KEY_READ, kUsers}, {kAllow, CI, KEY_READ, kAdmins}},
         {{kAllow, OI | IO | INH, KEY_READ, kUsers}, {kAllow, CI | INH, KEY_READ, kAdmins}}},
        {"object inherit without propagation does not reach a key",
         {{kAllow, OI | NP, KEY_READ, kUsers}, {kAllow, CI, KEY_READ, kAdmins}}, {{kAllow, CI | INH, KEY_READ, kAdmins}}},
        {"generic rights: mapped on the key, passed on unchanged", {{kAllow, CI, GENERIC_ALL, kAdmins}},
         {{kAllow, INH, KEY_ALL_ACCESS, kAdmins}, {kAllow, CI | IO | INH, GENERIC_ALL, kAdmins}}},
        {"generic rights without propagation: mapped only", {{kAllow, CI | NP, GENERIC_READ | GENERIC_WRITE, kUsers}},
         {{kAllow, INH, KEY_READ | KEY_WRITE, kUsers}}},
        {"CREATOR OWNER becomes the owner on the key", {{kAllow, CI | IO, KEY_ALL_ACCESS, kCreatorOwner}},
         {{kAllow, INH, KEY_ALL_ACCESS, kOwner}, {kAllow, CI | IO | INH, KEY_ALL_ACCESS, kCreatorOwner}}},
        {"denied entries stay denied and first",
         {{kDeny, CI, KEY_SET_VALUE, kUsers}, {kAllow, CI, KEY_READ, kUsers}, {kAllow, 0, KEY_ALL_ACCESS, kAdmins}},
         {{kDeny, CI | INH, KEY_SET_VALUE, kUsers}, {kAllow, CI | INH, KEY_READ, kUsers}}},
        {"inherited entries of the parent pass on as well", {{kAllow, CI | INH, KEY_READ, kUsers}},
         {{kAllow, CI | INH, KEY_READ, kUsers}}},
        {"nothing inheritable: the creator's default list", {{kAllow, 0, KEY_ALL_ACCESS, kAdmins}}, tokenDefault},
        {"object inherit without propagation only: the default list", {{kAllow, OI | NP, KEY_READ, kUsers}},
         tokenDefault},
        {"empty parent list: the default list", {}, tokenDefault},
    };
    // The child's owner is the one passed in, and its group is the parent's. For example, a parent
    // entry CI, GENERIC_ALL for Administrators splits in two. INH, KEY_ALL_ACCESS applies to the
    // key itself, and CI | IO | INH keeps the generic right for further children. CREATOR OWNER
    // splits the same way, with the applied copy naming the owner.
    for (const Case& c : cases) {
        SecurityBlob parent = BlobOf(kAdmins, kGroup, c.parent);
        SecurityBlob child = winshim::detail::InheritDescriptor(parent, kOwner);
        Described d = DescribeBlob(child);
        EXPECT_EQ(d.owner, kOwner) << c.what;
        EXPECT_EQ(d.group, kGroup) << c.what;
        EXPECT_TRUE(d.daclPresent) << c.what;
        EXPECT_EQ(d.dacl, c.child) << c.what;
    }
}

TEST(KeySecurity, InheritFromParentsWithoutAList) {
    const std::vector<Ace> tokenDefault = {{kAllow, 0, KEY_ALL_ACCESS, kOwner}, {kAllow, 0, KEY_ALL_ACCESS, kSystem}};
    SecurityBlob nullList = Absolute(kAdmins, kGroup, nullptr, true).Blob();
    SecurityBlob noList = Absolute(kAdmins, kGroup, nullptr).Blob();
    SecurityBlob damaged = BlobOf(kAdmins, kGroup, {{kAllow, CI, KEY_READ, kUsers}});
    // The low byte of the list offset becomes 200, past the blob's end.
    damaged[offsetof(SECURITY_DESCRIPTOR_RELATIVE, Dacl)] = 200;
    struct Case {
        const char* what;
        SecurityBlob parent;
        const char* group;
    } cases[] = {
        {"null list", nullList, kGroup},
        {"no list", noList, kGroup},
        {"damaged descriptor", damaged, ""},
        {"no descriptor", {}, ""},
    };
    // All four cases fall back to the default list; a parent that cannot be read also gives no
    // group.
    for (const Case& c : cases) {
        Described d = DescribeBlob((winshim::detail::InheritDescriptor(c.parent, kOwner)));
        EXPECT_EQ(d.dacl, tokenDefault) << c.what;
        EXPECT_EQ(d.owner, kOwner) << c.what;
        EXPECT_EQ(d.group, c.group) << c.what;
    }
    // An owner that is no SID leaves the parent's.
    Described d = DescribeBlob((winshim::detail::InheritDescriptor(nullList, "")));
    EXPECT_EQ(d.owner, kAdmins);
}

TEST(KeySecurity, ExplicitDescriptorListIsTakenAsGiven) {
    SecurityBlob parent = BlobOf(kAdmins, kGroup, {{kAllow, CI, KEY_ALL_ACCESS, kAdmins}, {kAllow, CI, KEY_READ, kUsers}});
    const std::vector<Ace> everyoneFull = {{kAllow, 0, KEY_ALL_ACCESS, kEveryone}};

    // The callers' descriptor: a list with one entry, no owner, no group.
    LocalBlock block(LocalAlloc(LPTR, SECURITY_DESCRIPTOR_MIN_LENGTH));
    ASSERT_TRUE(InitializeSecurityDescriptor(block.get(), SECURITY_DESCRIPTOR_REVISION));
    Bytes acl = MakeAcl(everyoneFull);
    ASSERT_TRUE(SetSecurityDescriptorDacl(block.get(), TRUE, AsAcl(acl), FALSE));
    SecurityBlob out;
    DWORD error = 99;
    // The given list is used as it stands, with none of the parent's inheritable entries added.
    // The owner comes from the creator argument and the group from the parent.
    ASSERT_TRUE(winshim::detail::ExplicitDescriptor(block.get(), parent, kOwner, out, error));
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_SUCCESS));
    Described d = DescribeBlob(out);
    EXPECT_EQ(d.dacl, everyoneFull);
    EXPECT_EQ(d.owner, kOwner);
    EXPECT_EQ(d.group, kGroup);
    EXPECT_EQ(d.control, SE_SELF_RELATIVE | SE_DACL_PRESENT);

    // Owner and group given win; a null list stays null.
    Absolute withParts(kOther, kSystem, nullptr, true);
    ASSERT_TRUE(winshim::detail::ExplicitDescriptor(&withParts.sd, parent, kOwner, out, error));
    d = DescribeBlob(out);
    EXPECT_EQ(d.owner, kOther);
    EXPECT_EQ(d.group, kSystem);
    EXPECT_TRUE(d.daclNull);
    // The null list is kept as offset 0 and is not turned into an empty list.
    EXPECT_EQ(reinterpret_cast<SECURITY_DESCRIPTOR_RELATIVE*>(out.data())->Dacl, 0u);

    // Without a list of its own the key inherits, as with default security.
    Absolute noList(nullptr, nullptr, nullptr);
    ASSERT_TRUE(winshim::detail::ExplicitDescriptor(&noList.sd, parent, kOwner, out, error));
    EXPECT_EQ(DescribeBlob(out).dacl, DescribeBlob((winshim::detail::InheritDescriptor(parent, kOwner))).dacl);
}

TEST(KeySecurity, ExplicitDescriptorErrors) {
    SecurityBlob parent = BlobOf(kAdmins, kGroup, {{kAllow, CI, KEY_ALL_ACCESS, kAdmins}});
    Bytes zeroed(SECURITY_DESCRIPTOR_MIN_LENGTH, 0);
    Absolute badOwner(kOwner, nullptr, nullptr);
    // Revision byte 3 makes the owner SID invalid.
    badOwner.owner[0] = 3;
    struct Case {
        const char* what;
        PSECURITY_DESCRIPTOR given;
        DWORD error;
    } cases[] = {
        {"not initialized", zeroed.data(), ERROR_UNKNOWN_REVISION},
        {"invalid owner", &badOwner.sd, ERROR_INVALID_SECURITY_DESCR},
    };
    for (const Case& c : cases) {
        SecurityBlob out;
        DWORD error = 0;
        EXPECT_FALSE(winshim::detail::ExplicitDescriptor(c.given, parent, kOwner, out, error)) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
        // out stays empty on failure.
        EXPECT_TRUE(out.empty()) << c.what;
    }
}

TEST(KeySecurity, HiveDefaults) {
    const char kUser[] = "S-1-5-21-11-22-33-1004";
    const std::vector<Ace> machine = {
        {kAllow, CI, KEY_ALL_ACCESS, kAdmins},
        {kAllow, CI, KEY_ALL_ACCESS, kSystem},
        {kAllow, CI, KEY_READ, kUsers},
        {kAllow, CI, KEY_READ, kEveryone},
    };
    const std::vector<Ace> user = {
        {kAllow, CI, KEY_ALL_ACCESS, kUser},
        {kAllow, CI, KEY_ALL_ACCESS, kAdmins},
        {kAllow, CI, KEY_ALL_ACCESS, kSystem},
    };
    struct Case {
        const char* hive;
        const char* userSid;
        std::vector<Ace> dacl;
        const char* owner;
    } cases[] = {
        {"HKEY_LOCAL_MACHINE", kUser, machine, kAdmins},
        {"HKEY_USERS\\.DEFAULT", kUser, machine, kAdmins},
        {"HKEY_USERS\\S-1-5-21-11-22-33-1004", "", user, kUser},
        {"hkey_users\\s-1-5-21-11-22-33-1004_Classes", "", user, kUser},
        {"HKEY_CURRENT_USER", kUser, user, kUser},
    };
    // HKEY_LOCAL_MACHINE and HKEY_USERS\.DEFAULT get the machine list with Administrators as
    // owner, whatever userSid says. A user hive named by SID, with or without _Classes and in any
    // letter case, takes that SID as user and owner even when userSid is empty. HKEY_CURRENT_USER
    // uses userSid. SYSTEM is the group in all five cases.
    for (const Case& c : cases) {
        SecurityBlob blob = winshim::detail::DefaultHiveDescriptor(c.hive, c.userSid);
        Described d = DescribeBlob(blob);
        EXPECT_EQ(d.dacl, c.dacl) << c.hive;
        EXPECT_EQ(d.owner, c.owner) << c.hive;
        EXPECT_EQ(d.group, kSystem) << c.hive;

        // Every entry reaches the hive's sub-keys, marked inherited.
        Described child = DescribeBlob((winshim::detail::InheritDescriptor(blob, kOwner)));
        ASSERT_EQ(child.dacl.size(), c.dacl.size()) << c.hive;
        for (size_t i = 0; i < c.dacl.size(); ++i) {
            Ace expected = c.dacl[i];
            expected.flags |= INH;
            EXPECT_EQ(child.dacl[i], expected) << c.hive;
        }
    }
}

TEST(KeySecurity, UserAndOwnerComeFromTheImage) {
    // image is held for the whole test, and the facts below are written into ImageRoot.
    testsupport::MachineImage image;
    // Without a user SID in the image, a fixed one stands in.
    const std::string fallback = winshim::detail::CurrentUserSidString();
    EXPECT_TRUE(IsValidSid(SidBytes(fallback).data()));
    EXPECT_EQ(Trustee("CURRENT_USER"), fallback);
    EXPECT_EQ(Trustee("Nobody Here"), "");

    struct Case {
        bool administrator;
        const char* owner;
    } cases[] = {{true, kAdmins}, {false, "S-1-5-21-5-6-7-1010"}};
    for (const Case& c : cases) {
        winshim::MachineFacts facts = winshim::Machine();
        facts.userSid = "S-1-5-21-5-6-7-1010";
        facts.userName = "Printer Admin";
        facts.administrator = c.administrator;
        ASSERT_TRUE(winshim::WriteMachineFacts(winshim::ImageRoot(), facts));
        // The test relies on this reset so that the next lookups see the facts just written.
        winshim::ResetLayerState();
        EXPECT_EQ(winshim::detail::CurrentUserSidString(), "S-1-5-21-5-6-7-1010");
        // The default owner is Administrators for an administrator and the user's own SID
        // otherwise.
        EXPECT_EQ(winshim::detail::DefaultOwnerSidString(), c.owner);
        // User names match case-insensitively.
        EXPECT_EQ(Trustee("printer admin"), "S-1-5-21-5-6-7-1010");
        EXPECT_EQ(Trustee("CURRENT_USER"), "S-1-5-21-5-6-7-1010");
    }
}

}  // namespace
