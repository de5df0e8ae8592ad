// TEMPORARY (not committed)
#include "security_internal.h"
namespace winshim::detail {
// Ignores the descriptor and always succeeds with 20 zero bytes.
bool MakeSelfRelativeBlob(PSECURITY_DESCRIPTOR, SecurityBlob& out) { out.assign(20, 0); return true; }
// Returns stored whole, whatever info selects.
SecurityBlob SelectSecurityInformation(const SecurityBlob& stored, SECURITY_INFORMATION) { return stored; }
// Leaves stored unchanged and never sets error.
bool ApplySecurityInformation(const SecurityBlob& stored, SECURITY_INFORMATION, PSECURITY_DESCRIPTOR, SecurityBlob& out, DWORD&) { out = stored; return true; }
// Returns the parent's blob unchanged; the owner is unused.
SecurityBlob InheritDescriptor(const SecurityBlob& parent, const std::string&) { return parent; }
// Always succeeds with 20 bytes of 1, ignoring its inputs.
bool ExplicitDescriptor(PSECURITY_DESCRIPTOR, const SecurityBlob&, const std::string&, SecurityBlob& out, DWORD&) { out.assign(20, 1); return true; }
SecurityBlob DefaultHiveDescriptor(const std::string&, const std::string&) { return SecurityBlob(20, 2); }
}
