// Security descriptors as the registry stores them: one self-relative
// descriptor (owner, group, access list) per key.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "winshim/access.h"

namespace winshim::detail {

using SecurityBlob = std::vector<BYTE>;

// Copies an absolute or self-relative descriptor into self-relative form.
// False when the descriptor is not valid.
bool MakeSelfRelativeBlob(PSECURITY_DESCRIPTOR sd, SecurityBlob& out);

// The parts of a stored descriptor that info asks for (owner, group, DACL),
// self-relative, as RegGetKeySecurity hands it out.
SecurityBlob SelectSecurityInformation(const SecurityBlob& stored, SECURITY_INFORMATION info);

// The stored descriptor with the parts that info names replaced from given
// (RegSetKeySecurity). False with a Windows error code when given is invalid
// or lacks a part that info names.
bool ApplySecurityInformation(const SecurityBlob& stored, SECURITY_INFORMATION info, PSECURITY_DESCRIPTOR given,
                              SecurityBlob& out, DWORD& error);

// The descriptor of a key created with default security under parent: the
// owner given, the parent's group, and the entries of the parent's access list
// that sub-keys inherit, marked inherited, as Windows derives them.
SecurityBlob InheritDescriptor(const SecurityBlob& parent, const std::string& ownerSid);

// The descriptor of a key created with an explicit descriptor: its access
// list exactly as given (no entries are merged in from the parent); owner and
// group from given, else ownerSid and the parent's group. False with a
// Windows error code when given is invalid.
bool ExplicitDescriptor(PSECURITY_DESCRIPTOR given, const SecurityBlob& parent, const std::string& ownerSid,
                        SecurityBlob& out, DWORD& error);

// The descriptor of a hive's root key, as a fresh Windows installation has
// it: Administrators and SYSTEM full control, Users read, Everyone read on
// HKLM; on a user's hive (hive "HKEY_USERS\<sid>") the user full control too.
// Every entry is inherited by sub-keys.
SecurityBlob DefaultHiveDescriptor(const std::string& hive, const std::string& userSid);

// The SID of a trustee name as SetEntriesInAclA takes it ("Everyone",
// "Administrators", "SYSTEM", "Users", "CURRENT_USER", the machine's user
// name, or an "S-1-..." string). Empty when unknown.
std::string TrusteeNameToSidString(const std::string& name);

// The SID of the image's user: UserSid of machine.ini, else a fixed one, so
// that an image without it still has a stable user.
std::string CurrentUserSidString();

// The owner that a key created by the image's user gets: Administrators for
// an administrator (as the token of an administrator has it), else the user.
std::string DefaultOwnerSidString();

// ---- Building blocks shared by the security calls ----


// Bound for a self-relative descriptor whose size the caller did not give:
// header, two SIDs and two lists of the largest size.
constexpr size_t kUnknownDescriptorSize = sizeof(SECURITY_DESCRIPTOR_RELATIVE) + 2 * SECURITY_MAX_SID_SIZE + 2 * 0xFFFF;

using Bytes = std::vector<BYTE>;

// Length of the valid SID at p when it fits in avail bytes, else 0.
DWORD ValidSidLength(const void* p, size_t avail);
// AclSize of the valid list at p (header and every entry inside it, the SID
// of each entry valid) when it fits in avail bytes, else 0. used, when given,
// receives the bytes that the header and the entries take.
DWORD ValidAclSize(const void* p, size_t avail, size_t* used = nullptr);

// "S-1-5-32-544"; empty when sid is not valid.
std::string SidToString(const void* sid);
// "S-1-..." (also "s-1-", authority in decimal or 0x + 12 hex digits) or an
// SDDL alias ("WD", "BA", "SY", "BU", "AU", "CO", ...). False when invalid.
bool SidFromString(const std::string& text, Bytes& sid);

// One entry of an access list. For the entry types that carry a mask and a
// SID (allowed, denied, audit, alarm) mask and sid are filled; the bytes of
// any other type are kept whole in raw (header included).
struct AceEntry {
    BYTE type = ACCESS_ALLOWED_ACE_TYPE;
    BYTE flags = 0;
    ACCESS_MASK mask = 0;
    Bytes sid;
    Bytes raw;
    bool HasSid() const { return raw.empty(); }
};

// The entries of a list that ValidAclSize accepted.
std::vector<AceEntry> ReadAces(const void* acl);
// A compact list holding entries, in that order; empty when they do not fit
// in the 64 KB that a list can hold.
Bytes BuildAcl(const std::vector<AceEntry>& entries, BYTE revision);

// A descriptor taken apart, each part holding its own bytes.
struct DescriptorParts {
    SECURITY_DESCRIPTOR_CONTROL control = 0;  // SE_SELF_RELATIVE left out
    Bytes owner, group;                       // empty: none
    Bytes sacl, dacl;                         // empty: none, or a null list when its *_PRESENT bit is set
};

// Reads an absolute or self-relative descriptor and checks every part.
// size bounds a self-relative one (kUnknownDescriptorSize when not known).
// False with ERROR_UNKNOWN_REVISION or ERROR_INVALID_SECURITY_DESCR.
bool ReadDescriptor(PSECURITY_DESCRIPTOR sd, size_t size, DescriptorParts& out, DWORD& error);
// The self-relative form: header, then SACL, DACL, owner and group.
SecurityBlob PackDescriptor(const DescriptorParts& parts);

}  // namespace winshim::detail
