// SIDs, access lists and security descriptors. Every structure that a caller
// hands in is checked against its own sizes before it is read, so that
// malformed input fails with the error Windows gives instead of crashing.
#include "winshim/advapi32/security.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "security_internal.h"
#include "winshim/errors.h"
#include "winshim/kernel.h"

using winshim::detail::AceEntry;
using winshim::detail::Bytes;

namespace {

// The highest ACL revision accepted, both for new lists and for entries added to them.
constexpr BYTE kMaxAclRevision = 4;
// AllocateAndInitializeSid takes eight sub-authority arguments, so no more can be asked for.
constexpr DWORD kMaxAllocatedSubAuthorities = 8;
// AclSize is a WORD, so no list can be larger.
constexpr size_t kMaxAclSize = 0xFFFF;

// Sets the last error and returns FALSE. Callers that return bool use it too, as FALSE converts to
// false.
BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// Zero marks an invalid SID for every caller here.
DWORD SidLength(const void* sid) { return winshim::detail::ValidSidLength(sid, SECURITY_MAX_SID_SIZE); }

// Copies bytes into a LocalAlloc block, as the calls whose results the
// caller releases with LocalFree hand them out.
void* LocalCopy(const void* data, size_t size) {
    // Returns null when allocation fails; callers turn that into ERROR_NOT_ENOUGH_MEMORY.
    void* block = LocalAlloc(LMEM_FIXED, size);
    if (block) std::memcpy(block, data, size);
    return block;
}

// ---- Descriptors: the header is shared by both forms ----

BYTE& Revision(PSECURITY_DESCRIPTOR sd) { return static_cast<SECURITY_DESCRIPTOR*>(sd)->Revision; }
// Both forms start with Revision, Sbz1 and Control, so these reads through SECURITY_DESCRIPTOR
// hold for a self-relative descriptor too.
SECURITY_DESCRIPTOR_CONTROL& Control(PSECURITY_DESCRIPTOR sd) { return static_cast<SECURITY_DESCRIPTOR*>(sd)->Control; }

// Every descriptor call checks the revision first.
bool Readable(PSECURITY_DESCRIPTOR sd) {
    // A null descriptor gives ERROR_INVALID_PARAMETER, and a wrong revision gives
    // ERROR_UNKNOWN_REVISION.
    if (!sd) return Fail(ERROR_INVALID_PARAMETER);
    if (Revision(sd) != SECURITY_DESCRIPTOR_REVISION) return Fail(ERROR_UNKNOWN_REVISION);
    return true;
}

// Only the absolute form can be changed in place.
SECURITY_DESCRIPTOR* Writable(PSECURITY_DESCRIPTOR sd) {
    if (!Readable(sd)) return nullptr;
    // The self-relative form holds offsets instead of pointers, so the setters refuse it with
    // ERROR_INVALID_SECURITY_DESCR.
    if (Control(sd) & SE_SELF_RELATIVE) {
        Fail(ERROR_INVALID_SECURITY_DESCR);
        return nullptr;
    }
    return static_cast<SECURITY_DESCRIPTOR*>(sd);
}

// A part of either form: a pointer in the absolute one, an offset from the
// start (0 for none) in the self-relative one, which may be only its 20-byte
// header long.
void* PartOf(PSECURITY_DESCRIPTOR sd, size_t relativeField, size_t absoluteField) {
    // Fields are read with memcpy because the caller's buffer need not be aligned. Example: a
    // self-relative Dacl offset of 20 gives the address 20 bytes past the start.
    const BYTE* base = static_cast<const BYTE*>(sd);
    if (!(Control(sd) & SE_SELF_RELATIVE)) {
        void* part;
        std::memcpy(&part, base + absoluteField, sizeof part);
        return part;
    }
    DWORD offset;
    std::memcpy(&offset, base + relativeField, sizeof offset);
    return offset ? static_cast<BYTE*>(sd) + offset : nullptr;
}

void SetBit(SECURITY_DESCRIPTOR_CONTROL& control, SECURITY_DESCRIPTOR_CONTROL bit, BOOL on) {
    control = static_cast<SECURITY_DESCRIPTOR_CONTROL>(on ? (control | bit) : (control & ~bit));
}

// field is a pointer to member, so one function serves both owner and group. The descriptor keeps
// the caller's pointer, not a copy of the SID.
BOOL SetSid(PSECURITY_DESCRIPTOR sd, PSID SECURITY_DESCRIPTOR::*field, SECURITY_DESCRIPTOR_CONTROL defaultedBit,
            PSID sid, BOOL defaulted) {
    SECURITY_DESCRIPTOR* d = Writable(sd);
    if (!d) return FALSE;
    d->*field = sid;
    SetBit(d->Control, defaultedBit, defaulted);
    return TRUE;
}

BOOL GetSid(PSECURITY_DESCRIPTOR sd, size_t relativeField, size_t absoluteField,
            SECURITY_DESCRIPTOR_CONTROL defaultedBit, PSID* sid, LPBOOL defaulted) {
    // The output pointers are checked before the descriptor.
    if (!sid || !defaulted) return Fail(ERROR_INVALID_PARAMETER);
    if (!Readable(sd)) return FALSE;
    *sid = PartOf(sd, relativeField, absoluteField);
    *defaulted = (Control(sd) & defaultedBit) ? TRUE : FALSE;
    return TRUE;
}

// ---- Access lists ----

BOOL AddAce(PACL acl, DWORD aceRevision, BYTE type, DWORD flags, ACCESS_MASK mask, PSID sid) {
    // The checks run in a fixed order, which decides the error reported: the SID first, then the
    // revision, then the list, then the flags.
    const DWORD sidLength = SidLength(sid);
    if (!sidLength) return Fail(ERROR_INVALID_SID);
    if (aceRevision > kMaxAclRevision) return Fail(ERROR_REVISION_MISMATCH);
    size_t used = 0;
    // used receives the bytes the list already fills, where the new entry will go.
    if (!winshim::detail::ValidAclSize(acl, kMaxAclSize, &used)) return Fail(ERROR_INVALID_ACL);
    // Only inheritance bits may be given as entry flags.
    if (flags & ~static_cast<DWORD>(VALID_INHERIT_FLAGS)) return Fail(ERROR_INVALID_FLAGS);
    AceEntry entry;
    entry.type = type;
    entry.flags = static_cast<BYTE>(flags);
    entry.mask = mask;
    entry.sid.assign(static_cast<const BYTE*>(sid), static_cast<const BYTE*>(sid) + sidLength);
    // A one-entry list made by the common writer holds the entry's bytes after its header.
    const Bytes one = winshim::detail::BuildAcl({entry}, ACL_REVISION);
    // The entry's size is the one-entry list minus its header, so its layout matches what BuildAcl
    // writes everywhere else.
    const size_t aceSize = one.size() - sizeof(ACL);
    // Example: a 28-byte list whose entries fill 8 bytes has room for an entry of up to 20 bytes.
    if (used + aceSize > acl->AclSize) return Fail(ERROR_ALLOTTED_SPACE_EXCEEDED);
    std::memcpy(reinterpret_cast<BYTE*>(acl) + used, one.data() + sizeof(ACL), aceSize);
    acl->AceCount++;
    // The list's revision only rises: adding a revision 4 entry to a revision 2 list makes the
    // list revision 4.
    acl->AclRevision = std::max<BYTE>(acl->AclRevision, static_cast<BYTE>(aceRevision));
    return TRUE;
}

// An enumeration field as the caller stored it: callers in C may put any
// number there, which a C++ enumeration need not be able to hold.
template <typename Enum>
DWORD RawValue(const Enum& field) {
    // Reading through memcpy keeps out-of-range values the caller stored, without loading them as
    // the enumeration type.
    static_assert(sizeof(Enum) == sizeof(DWORD), "enumerations of the API are 32-bit");
    DWORD value;
    std::memcpy(&value, &field, sizeof value);
    return value;
}

// The SID that a trustee names, or the Windows error for it.
DWORD TrusteeSid(const TRUSTEE_A& trustee, Bytes& sid) {
    // Only single trustees with a name are accepted.
    if (trustee.pMultipleTrustee || RawValue(trustee.MultipleTrusteeOperation) != NO_MULTIPLE_TRUSTEE ||
        !trustee.ptstrName)
        return ERROR_INVALID_PARAMETER;
    const DWORD form = RawValue(trustee.TrusteeForm);
    // For this form the name field holds a SID, whose bytes are copied.
    if (form == TRUSTEE_IS_SID) {
        const DWORD length = SidLength(trustee.ptstrName);
        if (!length) return ERROR_INVALID_SID;
        sid.assign(reinterpret_cast<const BYTE*>(trustee.ptstrName),
                   reinterpret_cast<const BYTE*>(trustee.ptstrName) + length);
        return ERROR_SUCCESS;
    }
    if (form == TRUSTEE_IS_NAME) {
        // A name that maps to no SID string, or to one that does not parse, gives
        // ERROR_NONE_MAPPED.
        const std::string text = winshim::detail::TrusteeNameToSidString(trustee.ptstrName);
        if (text.empty() || !winshim::detail::SidFromString(text, sid)) return ERROR_NONE_MAPPED;
        return ERROR_SUCCESS;
    }
    return ERROR_INVALID_PARAMETER;
}

// An entry of the list being built; fresh entries come from the caller's
// explicit entries, the others from the old list.
struct Slot {
    // The entry as it will be written.
    AceEntry ace;
    // True for entries made from the caller's list; entries from the old list stay false even when
    // rights are merged into them.
    bool fresh;
};

// Inherited entries and entries without a SID never match, so Revoke and Merge leave them alone.
bool ExplicitFor(const Slot& s, BYTE type, const Bytes& sid) {
    return s.ace.HasSid() && !(s.ace.flags & INHERITED_ACE) && s.ace.type == type && s.ace.sid == sid;
}

// Removes every matching explicit entry, not just the first.
void Revoke(std::vector<Slot>& list, BYTE type, const Bytes& sid) {
    list.erase(std::remove_if(list.begin(), list.end(), [&](const Slot& s) { return ExplicitFor(s, type, sid); }),
               list.end());
}

// Rights granted or denied again to a trustee with the same inheritance join
// its entry; otherwise a new entry is made. An entry without rights adds nothing.
void Merge(std::vector<Slot>& list, BYTE type, BYTE flags, ACCESS_MASK mask, const Bytes& sid) {
    // Example: GRANT 0x1 and then GRANT 0x2 for one trustee with the same inheritance leave a
    // single entry with 0x3, in the place of the first.
    if (!mask) return;
    for (Slot& s : list)
        if (ExplicitFor(s, type, sid) && s.ace.flags == flags) {
            s.ace.mask |= mask;
            return;
        }
    AceEntry entry;
    entry.type = type;
    entry.flags = flags;
    entry.mask = mask;
    entry.sid = sid;
    list.push_back({entry, true});
}

// Translates one explicit entry into edits of list.
DWORD ApplyEntry(std::vector<Slot>& list, const EXPLICIT_ACCESS_A& entry) {
    const DWORD mode = RawValue(entry.grfAccessMode);
    // Unused entries are skipped before their trustee is checked, so their trustee may be invalid.
    if (mode == NOT_USED_ACCESS) return ERROR_SUCCESS;
    Bytes sid;
    if (DWORD error = TrusteeSid(entry.Trustee, sid)) return error;
    // Only inheritance bits are taken from the caller's inheritance field.
    const BYTE flags = static_cast<BYTE>(entry.grfInheritance & VALID_INHERIT_FLAGS);
    switch (mode) {
        case GRANT_ACCESS:
            Merge(list, ACCESS_ALLOWED_ACE_TYPE, flags, entry.grfAccessPermissions, sid);
            return ERROR_SUCCESS;
        // All explicit allowed and denied entries of the trustee are replaced. With no rights
        // given, they are only removed, since Merge adds nothing.
        case SET_ACCESS:
            Revoke(list, ACCESS_ALLOWED_ACE_TYPE, sid);
            Revoke(list, ACCESS_DENIED_ACE_TYPE, sid);
            Merge(list, ACCESS_ALLOWED_ACE_TYPE, flags, entry.grfAccessPermissions, sid);
            return ERROR_SUCCESS;
        case DENY_ACCESS:
            Merge(list, ACCESS_DENIED_ACE_TYPE, flags, entry.grfAccessPermissions, sid);
            return ERROR_SUCCESS;
        // Only allowed entries are removed; the trustee's denied entries remain.
        case REVOKE_ACCESS:
            Revoke(list, ACCESS_ALLOWED_ACE_TYPE, sid);
            return ERROR_SUCCESS;
        default:
            return ERROR_INVALID_PARAMETER;
    }
}

// Windows' order: explicit denied, explicit allowed, other explicit entries,
// then the inherited ones as they were; new entries before old in each group.
int Rank(const Slot& s) {
    // Example ranks: new denied 0, old denied 1, new allowed 2, old allowed 3, other new 4, other
    // old 5, and every inherited entry 6.
    int group = 2;
    if (s.ace.flags & INHERITED_ACE)
        group = 3;
    else if (s.ace.HasSid() && s.ace.type == ACCESS_DENIED_ACE_TYPE)
        group = 0;
    else if (s.ace.HasSid() && s.ace.type == ACCESS_ALLOWED_ACE_TYPE)
        group = 1;
    return group * 2 + ((s.fresh || group == 3) ? 0 : 1);
}

}  // namespace

// ---- SIDs ----

extern "C" BOOL WINAPI AllocateAndInitializeSid(PSID_IDENTIFIER_AUTHORITY pIdentifierAuthority,
                                                BYTE nSubAuthorityCount, DWORD nSubAuthority0, DWORD nSubAuthority1,
                                                DWORD nSubAuthority2, DWORD nSubAuthority3, DWORD nSubAuthority4,
                                                DWORD nSubAuthority5, DWORD nSubAuthority6, DWORD nSubAuthority7,
                                                PSID* pSid) {
    // The count is checked before the pointers, so more than eight sub-authorities gives
    // ERROR_INVALID_SID even with null pointers.
    if (nSubAuthorityCount > kMaxAllocatedSubAuthorities) return Fail(ERROR_INVALID_SID);
    if (!pIdentifierAuthority || !pSid) return Fail(ERROR_INVALID_PARAMETER);
    const DWORD sub[] = {nSubAuthority0, nSubAuthority1, nSubAuthority2, nSubAuthority3,
                         nSubAuthority4, nSubAuthority5, nSubAuthority6, nSubAuthority7};
    // Layout: revision byte, count byte, 6-byte authority, then one DWORD per sub-authority.
    // Example: 2 sub-authorities give 16 bytes, and only the first count arguments are used.
    Bytes sid(offsetof(SID, SubAuthority) + sizeof(DWORD) * nSubAuthorityCount);
    sid[0] = SID_REVISION;
    sid[1] = nSubAuthorityCount;
    std::memcpy(sid.data() + offsetof(SID, IdentifierAuthority), pIdentifierAuthority->Value, 6);
    std::memcpy(sid.data() + offsetof(SID, SubAuthority), sub, sizeof(DWORD) * nSubAuthorityCount);
    *pSid = LocalCopy(sid.data(), sid.size());
    if (!*pSid) return Fail(ERROR_NOT_ENOUGH_MEMORY);
    return TRUE;
}

// The SIDs handed out here come from LocalAlloc, so LocalFree releases them. Null is always
// returned.
extern "C" PVOID WINAPI FreeSid(PSID pSid) {
    LocalFree(pSid);
    return nullptr;
}

// A SID is valid when SidLength can measure it.
extern "C" BOOL WINAPI IsValidSid(PSID pSid) { return SidLength(pSid) ? TRUE : FALSE; }

extern "C" DWORD WINAPI GetLengthSid(PSID pSid) {
    const DWORD length = SidLength(pSid);
    if (!length) SetLastError(ERROR_INVALID_SID);
    return length;
}

// Both SIDs must be valid, or the call fails with ERROR_INVALID_SID.
extern "C" BOOL WINAPI EqualSid(PSID pSid1, PSID pSid2) {
    const DWORD length1 = SidLength(pSid1);
    const DWORD length2 = SidLength(pSid2);
    if (!length1 || !length2) return Fail(ERROR_INVALID_SID);
    // Windows clears the last error here, so that FALSE reads as "not equal".
    SetLastError(ERROR_SUCCESS);
    // Equal means the same length and the same bytes.
    return length1 == length2 && std::memcmp(pSid1, pSid2, length1) == 0;
}

// The checks come in order: the source, then the size, then the destination pointer. memmove copes
// with overlapping buffers.
extern "C" BOOL WINAPI CopySid(DWORD nDestinationSidLength, PSID pDestinationSid, PSID pSourceSid) {
    const DWORD length = SidLength(pSourceSid);
    if (!length) return Fail(ERROR_INVALID_SID);
    if (nDestinationSidLength < length) return Fail(ERROR_INSUFFICIENT_BUFFER);
    if (!pDestinationSid) return Fail(ERROR_INVALID_PARAMETER);
    std::memmove(pDestinationSid, pSourceSid, length);
    return TRUE;
}

extern "C" BOOL WINAPI ConvertSidToStringSidA(PSID Sid, LPSTR* StringSid) {
    if (!StringSid) return Fail(ERROR_INVALID_PARAMETER);
    // An empty string marks an invalid SID; the copy below includes the terminator.
    const std::string text = winshim::detail::SidToString(Sid);
    if (text.empty()) return Fail(ERROR_INVALID_SID);
    *StringSid = static_cast<LPSTR>(LocalCopy(text.c_str(), text.size() + 1));
    return *StringSid ? TRUE : Fail(ERROR_NOT_ENOUGH_MEMORY);
}

extern "C" BOOL WINAPI ConvertStringSidToSidA(LPCSTR StringSid, PSID* Sid) {
    if (!StringSid || !Sid) return Fail(ERROR_INVALID_PARAMETER);
    Bytes sid;
    if (!winshim::detail::SidFromString(StringSid, sid)) return Fail(ERROR_INVALID_SID);
    *Sid = LocalCopy(sid.data(), sid.size());
    return *Sid ? TRUE : Fail(ERROR_NOT_ENOUGH_MEMORY);
}

// ---- Access lists ----

extern "C" BOOL WINAPI InitializeAcl(PACL pAcl, DWORD nAclLength, DWORD dwAclRevision) {
    // The length is checked before the pointer, so too short a length gives
    // ERROR_INSUFFICIENT_BUFFER even for a null list. Revisions from ACL_REVISION to 4 are
    // accepted. Example: a length of 30 stores an AclSize of 28.
    if (nAclLength < sizeof(ACL)) return Fail(ERROR_INSUFFICIENT_BUFFER);
    if (dwAclRevision < ACL_REVISION || dwAclRevision > kMaxAclRevision || nAclLength > kMaxAclSize || !pAcl)
        return Fail(ERROR_INVALID_PARAMETER);
    pAcl->AclRevision = static_cast<BYTE>(dwAclRevision);
    pAcl->Sbz1 = 0;
    // Entries are whole DWORDs: a length between two of them holds the lower.
    pAcl->AclSize = static_cast<WORD>(nAclLength & ~3u);
    pAcl->AceCount = 0;
    pAcl->Sbz2 = 0;
    return TRUE;
}

// Checks the list against its own sizes and the WORD limit.
extern "C" BOOL WINAPI IsValidAcl(PACL pAcl) { return winshim::detail::ValidAclSize(pAcl, kMaxAclSize) ? TRUE : FALSE; }

extern "C" BOOL WINAPI AddAccessAllowedAce(PACL pAcl, DWORD dwAceRevision, DWORD AccessMask, PSID pSid) {
    return AddAce(pAcl, dwAceRevision, ACCESS_ALLOWED_ACE_TYPE, 0, AccessMask, pSid);
}

extern "C" BOOL WINAPI AddAccessAllowedAceEx(PACL pAcl, DWORD dwAceRevision, DWORD AceFlags, DWORD AccessMask,
                                             PSID pSid) {
    return AddAce(pAcl, dwAceRevision, ACCESS_ALLOWED_ACE_TYPE, AceFlags, AccessMask, pSid);
}

extern "C" BOOL WINAPI AddAccessDeniedAce(PACL pAcl, DWORD dwAceRevision, DWORD AccessMask, PSID pSid) {
    return AddAce(pAcl, dwAceRevision, ACCESS_DENIED_ACE_TYPE, 0, AccessMask, pSid);
}

// The returned pointer points into the caller's list.
extern "C" BOOL WINAPI GetAce(PACL pAcl, DWORD dwAceIndex, LPVOID* pAce) {
    if (!pAcl || !pAce) return Fail(ERROR_INVALID_PARAMETER);
    if (pAcl->AclRevision < ACL_REVISION || pAcl->AclRevision > kMaxAclRevision || dwAceIndex >= pAcl->AceCount)
        return Fail(ERROR_INVALID_PARAMETER);
    BYTE* base = reinterpret_cast<BYTE*>(pAcl);
    size_t offset = sizeof(ACL);
    // The loop walks the entries by their AceSize fields and checks that each lies inside AclSize
    // before it is read or skipped. Example: index 2 skips the first two entries and returns the
    // third.
    for (DWORD i = 0;; ++i) {
        if (offset + sizeof(ACE_HEADER) > pAcl->AclSize) return Fail(ERROR_INVALID_PARAMETER);
        WORD aceSize;
        std::memcpy(&aceSize, base + offset + offsetof(ACE_HEADER, AceSize), sizeof aceSize);
        if (aceSize < sizeof(ACE_HEADER) || offset + aceSize > pAcl->AclSize) return Fail(ERROR_INVALID_PARAMETER);
        if (i == dwAceIndex) break;
        offset += aceSize;
    }
    *pAce = base + offset;
    return TRUE;
}

extern "C" DWORD WINAPI SetEntriesInAclA(ULONG cCountOfExplicitEntries, PEXPLICIT_ACCESS_A pListOfExplicitEntries,
                                         PACL OldAcl, PACL* NewAcl) {
    // Errors are returned instead of being set as the last error, and *NewAcl is null on every
    // failure.
    if (!NewAcl) return ERROR_INVALID_PARAMETER;
    *NewAcl = nullptr;
    if (cCountOfExplicitEntries && !pListOfExplicitEntries) return ERROR_INVALID_PARAMETER;
    // With no entries and no old list, the call succeeds with a null list.
    if (!cCountOfExplicitEntries && !OldAcl) return ERROR_SUCCESS;
    if (OldAcl && !winshim::detail::ValidAclSize(OldAcl, kMaxAclSize)) return ERROR_INVALID_ACL;

    std::vector<Slot> list;
    BYTE revision = ACL_REVISION;
    if (OldAcl) {
        // The new list keeps the old list's revision when that is higher.
        revision = std::max<BYTE>(revision, OldAcl->AclRevision);
        // Old entries are not fresh, so Rank places them after the new ones of their group.
        for (const AceEntry& ace : winshim::detail::ReadAces(OldAcl)) list.push_back({ace, false});
    }
    // Entries apply in the caller's order, and the first one that fails aborts the call with no
    // list.
    for (ULONG i = 0; i < cCountOfExplicitEntries; ++i)
        if (DWORD error = ApplyEntry(list, pListOfExplicitEntries[i])) return error;
    // A stable sort keeps entries of equal rank in their order, so inherited entries stay as they
    // were.
    std::stable_sort(list.begin(), list.end(), [](const Slot& a, const Slot& b) { return Rank(a) < Rank(b); });

    std::vector<AceEntry> aces;
    for (const Slot& s : list) aces.push_back(s.ace);
    const Bytes acl = winshim::detail::BuildAcl(aces, revision);
    // An empty result from BuildAcl is taken as failure.
    if (acl.empty()) return ERROR_INVALID_PARAMETER;
    *NewAcl = static_cast<PACL>(LocalCopy(acl.data(), acl.size()));
    // The list is a LocalAlloc block that the caller releases with LocalFree.
    return *NewAcl ? ERROR_SUCCESS : ERROR_NOT_ENOUGH_MEMORY;
}

// ---- Security descriptors ----

extern "C" BOOL WINAPI InitializeSecurityDescriptor(PSECURITY_DESCRIPTOR pSecurityDescriptor, DWORD dwRevision) {
    // The revision is checked before the pointer.
    if (dwRevision != SECURITY_DESCRIPTOR_REVISION) return Fail(ERROR_UNKNOWN_REVISION);
    if (!pSecurityDescriptor) return Fail(ERROR_INVALID_PARAMETER);
    *static_cast<SECURITY_DESCRIPTOR*>(pSecurityDescriptor) = SECURITY_DESCRIPTOR{};
    // Zeroing first clears every pointer and control bit, so the new descriptor is absolute and
    // empty.
    Revision(pSecurityDescriptor) = SECURITY_DESCRIPTOR_REVISION;
    return TRUE;
}

extern "C" BOOL WINAPI IsValidSecurityDescriptor(PSECURITY_DESCRIPTOR pSecurityDescriptor) {
    // The size is unknown here, so ReadDescriptor is given kUnknownDescriptorSize. Its own error
    // code is dropped, and ERROR_INVALID_SECURITY_DESCR is set instead.
    winshim::detail::DescriptorParts parts;
    DWORD error = 0;
    if (!winshim::detail::ReadDescriptor(pSecurityDescriptor, winshim::detail::kUnknownDescriptorSize, parts, error))
        return Fail(ERROR_INVALID_SECURITY_DESCR);
    return TRUE;
}

extern "C" DWORD WINAPI GetSecurityDescriptorLength(PSECURITY_DESCRIPTOR pSecurityDescriptor) {
    winshim::detail::DescriptorParts parts;
    DWORD error = 0;
    if (!winshim::detail::ReadDescriptor(pSecurityDescriptor, winshim::detail::kUnknownDescriptorSize, parts, error))
        return 0;
    // As Windows counts it: the header of the form, then each part present.
    const size_t header = (Control(pSecurityDescriptor) & SE_SELF_RELATIVE) ? sizeof(SECURITY_DESCRIPTOR_RELATIVE)
                                                                            : sizeof(SECURITY_DESCRIPTOR);
    // An invalid descriptor gives 0. Example: a self-relative descriptor with a 12-byte owner and
    // a 28-byte DACL gives 20 + 12 + 28 = 60.
    return static_cast<DWORD>(header + parts.owner.size() + parts.group.size() + parts.sacl.size() +
                              parts.dacl.size());
}

extern "C" BOOL WINAPI GetSecurityDescriptorControl(PSECURITY_DESCRIPTOR pSecurityDescriptor,
                                                    PSECURITY_DESCRIPTOR_CONTROL pControl, LPDWORD lpdwRevision) {
    // The revision is stored before it is checked, so a caller gets it even when the call fails
    // with ERROR_UNKNOWN_REVISION.
    if (!pSecurityDescriptor || !pControl || !lpdwRevision) return Fail(ERROR_INVALID_PARAMETER);
    *lpdwRevision = Revision(pSecurityDescriptor);
    if (!Readable(pSecurityDescriptor)) return FALSE;
    *pControl = Control(pSecurityDescriptor);
    return TRUE;
}

extern "C" BOOL WINAPI SetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR pSecurityDescriptor, BOOL bDaclPresent,
                                                 PACL pDacl, BOOL bDaclDefaulted) {
    SECURITY_DESCRIPTOR* sd = Writable(pSecurityDescriptor);
    if (!sd) return FALSE;
    // The setter refuses a self-relative descriptor before anything is changed.
    SetBit(sd->Control, SE_DACL_PRESENT, bDaclPresent);
    // Without a list the rest is left as it was.
    if (!bDaclPresent) return TRUE;
    // The descriptor keeps the caller's pointer. A null pDacl with bDaclPresent set is a null
    // DACL, which is not the same as no DACL.
    sd->Dacl = pDacl;
    SetBit(sd->Control, SE_DACL_DEFAULTED, bDaclDefaulted);
    return TRUE;
}

extern "C" BOOL WINAPI GetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR pSecurityDescriptor, LPBOOL lpbDaclPresent,
                                                 PACL* pDacl, LPBOOL lpbDaclDefaulted) {
    // The outputs are checked before the descriptor.
    if (!lpbDaclPresent || !pDacl || !lpbDaclDefaulted) return Fail(ERROR_INVALID_PARAMETER);
    if (!Readable(pSecurityDescriptor)) return FALSE;
    const SECURITY_DESCRIPTOR_CONTROL control = Control(pSecurityDescriptor);
    *lpbDaclPresent = (control & SE_DACL_PRESENT) ? TRUE : FALSE;
    // Windows stores nothing in the other two when there is no list.
    if (!*lpbDaclPresent) return TRUE;
    *pDacl = static_cast<PACL>(PartOf(pSecurityDescriptor, offsetof(SECURITY_DESCRIPTOR_RELATIVE, Dacl),
                                      offsetof(SECURITY_DESCRIPTOR, Dacl)));
    *lpbDaclDefaulted = (control & SE_DACL_DEFAULTED) ? TRUE : FALSE;
    return TRUE;
}

extern "C" BOOL WINAPI SetSecurityDescriptorOwner(PSECURITY_DESCRIPTOR pSecurityDescriptor, PSID pOwner,
                                                  BOOL bOwnerDefaulted) {
    // The stored SID pointer is the caller's and must outlive the descriptor's use.
    return SetSid(pSecurityDescriptor, &SECURITY_DESCRIPTOR::Owner, SE_OWNER_DEFAULTED, pOwner, bOwnerDefaulted);
}

extern "C" BOOL WINAPI GetSecurityDescriptorOwner(PSECURITY_DESCRIPTOR pSecurityDescriptor, PSID* pOwner,
                                                  LPBOOL lpbOwnerDefaulted) {
    // The two offsets locate the owner in each form, and PartOf picks the one that matches the
    // descriptor.
    return GetSid(pSecurityDescriptor, offsetof(SECURITY_DESCRIPTOR_RELATIVE, Owner), offsetof(SECURITY_DESCRIPTOR, Owner),
                  SE_OWNER_DEFAULTED, pOwner, lpbOwnerDefaulted);
}

extern "C" BOOL WINAPI SetSecurityDescriptorGroup(PSECURITY_DESCRIPTOR pSecurityDescriptor, PSID pGroup,
                                                  BOOL bGroupDefaulted) {
    return SetSid(pSecurityDescriptor, &SECURITY_DESCRIPTOR::Group, SE_GROUP_DEFAULTED, pGroup, bGroupDefaulted);
}

extern "C" BOOL WINAPI GetSecurityDescriptorGroup(PSECURITY_DESCRIPTOR pSecurityDescriptor, PSID* pGroup,
                                                  LPBOOL lpbGroupDefaulted) {
    return GetSid(pSecurityDescriptor, offsetof(SECURITY_DESCRIPTOR_RELATIVE, Group), offsetof(SECURITY_DESCRIPTOR, Group),
                  SE_GROUP_DEFAULTED, pGroup, lpbGroupDefaulted);
}
