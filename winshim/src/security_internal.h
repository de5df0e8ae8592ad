// Security descriptors as the registry stores them: one self-relative
// descriptor (owner, group, access list) per key.
#pragma once

#include <string>
#include <vector>

#include "winshim/security.h"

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

}  // namespace winshim::detail
