// Keys created with an access list of their own: the one entry Everyone,
// full control, so that every user can later change or remove what the
// package wrote.
#include "Registry.h"

namespace {

// The failed call's code; never 0, so that a failure cannot pass for success.
LONG LastFailure() {
    DWORD code = GetLastError();
    return code != ERROR_SUCCESS ? static_cast<LONG>(code) : ERROR_INVALID_FUNCTION;
}

}  // namespace

LONG Registry::createKeyForEveryone(HKEY parent, const char* level, HKEY* key, DWORD* disposition) {
    SID_IDENTIFIER_AUTHORITY worldAuthority = SECURITY_WORLD_SID_AUTHORITY;
    PSID everyone = nullptr;
    if (!AllocateAndInitializeSid(&worldAuthority, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone))
        return LastFailure();

    EXPLICIT_ACCESS_A access = {};
    access.grfAccessPermissions = KEY_ALL_ACCESS;
    access.grfAccessMode = SET_ACCESS;
    access.grfInheritance = NO_INHERITANCE;
    access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    access.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
    access.Trustee.ptstrName = static_cast<LPSTR>(everyone);

    PACL acl = nullptr;
    LONG rc = static_cast<LONG>(SetEntriesInAclA(1, &access, nullptr, &acl));
    // A descriptor in absolute form holds pointers: SECURITY_DESCRIPTOR_MIN_LENGTH
    // is its true size on every platform.
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (rc == ERROR_SUCCESS) {
        descriptor = LocalAlloc(LPTR, SECURITY_DESCRIPTOR_MIN_LENGTH);
        if (!descriptor)
            rc = ERROR_NOT_ENOUGH_MEMORY;
        else if (!InitializeSecurityDescriptor(descriptor, SECURITY_DESCRIPTOR_REVISION) ||
                 !SetSecurityDescriptorDacl(descriptor, TRUE, acl, FALSE))
            rc = LastFailure();
    }
    if (rc == ERROR_SUCCESS) {
        SECURITY_ATTRIBUTES attributes = {};
        attributes.nLength = sizeof(SECURITY_ATTRIBUTES);
        attributes.lpSecurityDescriptor = descriptor;
        attributes.bInheritHandle = FALSE;
        rc = RegCreateKeyExA(parent, level, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, &attributes, key,
                             disposition);
    }

    FreeSid(everyone);
    if (acl) LocalFree(acl);
    if (descriptor) LocalFree(descriptor);
    return rc;
}
