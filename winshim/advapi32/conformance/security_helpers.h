// Owning pointers for what the security calls allocate, and a readable view
// of an access list, for the security and registry conformance cases.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "conformance.h"

namespace conformance {

struct FreeSidDeleter {
    void operator()(void* sid) const { FreeSid(sid); }
};
// A SID from AllocateAndInitializeSid.
using AllocatedSid = std::unique_ptr<void, FreeSidDeleter>;

struct LocalFreeDeleter {
    void operator()(void* p) const { LocalFree(p); }
};
// Memory that the system allocated for the caller to release with LocalFree.
template <typename T>
using LocalPtr = std::unique_ptr<T, LocalFreeDeleter>;

inline AllocatedSid MakeSid(SID_IDENTIFIER_AUTHORITY authority, BYTE count, DWORD s0 = 0, DWORD s1 = 0,
                            DWORD s2 = 0, DWORD s3 = 0, DWORD s4 = 0) {
    PSID sid = nullptr;
    if (!AllocateAndInitializeSid(&authority, count, s0, s1, s2, s3, s4, 0, 0, 0, &sid)) return AllocatedSid();
    return AllocatedSid(sid);
}

inline AllocatedSid EveryoneSid() {
    SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
    return MakeSid(world, 1, SECURITY_WORLD_RID);
}

inline AllocatedSid AdministratorsSid() {
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    return MakeSid(nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS);
}

inline AllocatedSid UsersSid() {
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    return MakeSid(nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_USERS);
}

// "S-1-..." form; empty when the SID cannot be converted.
inline std::string SidString(PSID sid) {
    LPSTR text = nullptr;
    if (!ConvertSidToStringSidA(sid, &text)) return std::string();
    LocalPtr<char> owned(text);
    return std::string(text);
}

// An entry for SetEntriesInAclA naming its trustee by SID.
inline EXPLICIT_ACCESS_A EntryForSid(ACCESS_MODE mode, DWORD rights, DWORD inheritance, PSID sid) {
    EXPLICIT_ACCESS_A e = {};
    e.grfAccessPermissions = rights;
    e.grfAccessMode = mode;
    e.grfInheritance = inheritance;
    e.Trustee.pMultipleTrustee = nullptr;
    e.Trustee.MultipleTrusteeOperation = NO_MULTIPLE_TRUSTEE;
    e.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    e.Trustee.TrusteeType = TRUSTEE_IS_UNKNOWN;
    e.Trustee.ptstrName = static_cast<LPSTR>(sid);
    return e;
}

// The same, naming its trustee by account name ("Everyone").
inline EXPLICIT_ACCESS_A EntryForName(ACCESS_MODE mode, DWORD rights, DWORD inheritance, const char* name) {
    EXPLICIT_ACCESS_A e = EntryForSid(mode, rights, inheritance, nullptr);
    e.Trustee.TrusteeForm = TRUSTEE_IS_NAME;
    e.Trustee.ptstrName = const_cast<LPSTR>(name);
    return e;
}

// One entry of an access list, as the cases compare it.
struct Ace {
    BYTE type;
    BYTE flags;
    ACCESS_MASK mask;
    std::string sid;

    bool operator==(const Ace& o) const {
        return type == o.type && flags == o.flags && mask == o.mask && sid == o.sid;
    }
};

inline std::ostream& operator<<(std::ostream& os, const Ace& a) {
    return os << "{type " << int(a.type) << ", flags 0x" << std::hex << int(a.flags) << ", mask 0x" << a.mask
              << std::dec << ", " << a.sid << "}";
}

// The entries of an allowed/denied access list, in order.
inline std::vector<Ace> AcesOf(PACL acl) {
    std::vector<Ace> out;
    if (!acl) return out;
    for (DWORD i = 0; i < acl->AceCount; ++i) {
        LPVOID raw = nullptr;
        if (!GetAce(acl, i, &raw)) break;
        // Allowed and denied entries share one layout.
        const ACCESS_ALLOWED_ACE* ace = static_cast<const ACCESS_ALLOWED_ACE*>(raw);
        PSID sid = const_cast<DWORD*>(&ace->SidStart);
        out.push_back(Ace{ace->Header.AceType, ace->Header.AceFlags, ace->Mask, SidString(sid)});
    }
    return out;
}

}  // namespace conformance
