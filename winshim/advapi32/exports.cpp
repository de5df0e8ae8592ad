// The modules of this library that the layer provides itself, each with the
// layer's functions that Windows exports from it (see builtin_modules.cpp
// in kernel32, which lists them all).
#include "module_exports.h"
#include "winshim/registry.h"
#include "winshim/advapi32/security.h"
#include "winshim/advapi32/services.h"
#include "winshim/advapi32/tokens.h"
#include "winshim/image.h"
#include "winshim/process.h"
#include "winshim/sysinfo.h"

namespace winshim::detail {

// An entry point of the Safer API, which Windows XP brought.
#define SAFER_EXPORT(f)                               \
    Export {                                          \
#f, Entry(&f), [] { return Machine().safer; } \
    }

// Builds the advapi32 entry of the built-in modules: its name, the extension "dll", and its
// exports. Each entry pairs a name with Entry(&f), so every function listed needs a declaration
// from one of the headers included above. Most entries go through EXPORT. The three Safer entries
// and RegDeleteKeyExA instead give Export a third member, a lambda over Machine(): the safer flag
// for the Safer calls, and x64 or a major version of 6 or more for RegDeleteKeyExA.
BuiltinModule Advapi32Module() {
    // SAFER_EXPORT stringizes its argument with #f, so each Safer export name is always spelled
    // exactly like the function it points to, and the #undef below keeps the macro local to this
    // definition.
    return {"advapi32",
            "dll",
            {
                EXPORT(AddAccessAllowedAce),
                EXPORT(AddAccessAllowedAceEx),
                EXPORT(AddAccessDeniedAce),
                EXPORT(AdjustTokenPrivileges),
                EXPORT(AllocateAndInitializeSid),
                EXPORT(ChangeServiceConfig2A),
                EXPORT(CloseServiceHandle),
                EXPORT(ControlService),
                EXPORT(ConvertSidToStringSidA),
                EXPORT(ConvertStringSidToSidA),
                EXPORT(CopySid),
                EXPORT(CreateProcessAsUserA),
                EXPORT(CreateServiceA),
                EXPORT(DeleteService),
                EXPORT(EnumDependentServicesA),
                EXPORT(EqualSid),
                EXPORT(FreeSid),
                EXPORT(GetAce),
                EXPORT(GetLengthSid),
                EXPORT(GetSecurityDescriptorControl),
                EXPORT(GetSecurityDescriptorDacl),
                EXPORT(GetSecurityDescriptorGroup),
                EXPORT(GetSecurityDescriptorLength),
                EXPORT(GetSecurityDescriptorOwner),
                EXPORT(GetTokenInformation),
                EXPORT(GetUserNameA),
                EXPORT(InitializeAcl),
                EXPORT(InitializeSecurityDescriptor),
                EXPORT(IsValidAcl),
                EXPORT(IsValidSecurityDescriptor),
                EXPORT(IsValidSid),
                EXPORT(LookupPrivilegeValueA),
                EXPORT(OpenProcessToken),
                EXPORT(OpenThreadToken),
                EXPORT(OpenSCManagerA),
                EXPORT(OpenServiceA),
                EXPORT(QueryServiceStatus),
                EXPORT(RegCloseKey),
                EXPORT(RegConnectRegistryA),
                EXPORT(RegCreateKeyA),
                EXPORT(RegCreateKeyExA),
                EXPORT(RegDeleteKeyA),
                // Came with the x64 editions and Vista.
                Export{"RegDeleteKeyExA", Entry(&RegDeleteKeyExA), [] { return Machine().x64 || Machine().major >= 6; }},
                EXPORT(RegDeleteValueA),
                EXPORT(RegEnumKeyA),
                EXPORT(RegEnumKeyExA),
                EXPORT(RegEnumValueA),
                EXPORT(RegFlushKey),
                EXPORT(RegGetKeySecurity),
                EXPORT(RegOpenKeyA),
                EXPORT(RegOpenKeyExA),
                EXPORT(RegQueryInfoKeyA),
                EXPORT(RegQueryValueExA),
                EXPORT(RegSetKeySecurity),
                EXPORT(RegSetValueExA),
                SAFER_EXPORT(SaferCloseLevel),
                SAFER_EXPORT(SaferComputeTokenFromLevel),
                SAFER_EXPORT(SaferCreateLevel),
                EXPORT(SetEntriesInAclA),
                EXPORT(SetSecurityDescriptorDacl),
                EXPORT(SetSecurityDescriptorGroup),
                EXPORT(SetSecurityDescriptorOwner),
                EXPORT(StartServiceA),
            }};
}

#undef SAFER_EXPORT

}  // namespace winshim::detail
