// The Safer API: levels of trust and the access tokens computed from them.
// Windows XP brought it; on older versions the entry points are not there.
#include <memory>

#include "handles.h"
#include "token.h"
#include "winshim/image.h"
#include "winshim/process.h"

namespace winshim::detail {

namespace {

// The object behind a SAFER_LEVEL_HANDLE, kept in the shared handle table.
class SaferLevel : public HandleObject {
public:
    // One of the five SAFER_LEVELID values that IsKnownLevel accepts.
    DWORD level = 0;
};

// Each entry point checks this before its arguments, so without Safer every call fails with
// ERROR_CALL_NOT_IMPLEMENTED.
bool SaferPresent() {
    if (Machine().safer) return true;
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return false;
}

bool IsKnownLevel(DWORD level) {
    switch (level) {
        case SAFER_LEVELID_FULLYTRUSTED:
        case SAFER_LEVELID_NORMALUSER:
        case SAFER_LEVELID_CONSTRAINED:
        case SAFER_LEVELID_UNTRUSTED:
        case SAFER_LEVELID_DISALLOWED: return true;
        default: return false;
    }
}

// The access mask given to every token made here.
constexpr DWORD kTokenAllAccess = 0x000F01FF;

}  // namespace

}  // namespace winshim::detail

using namespace winshim::detail;

// The flags and reserved arguments are ignored. A null out pointer, a scope other than machine or
// user, or an unknown level gives ERROR_INVALID_PARAMETER.
extern "C" BOOL WINAPI SaferCreateLevel(DWORD dwScopeId, DWORD dwLevelId, DWORD, SAFER_LEVEL_HANDLE* pLevelHandle,
                                        LPVOID) {
    if (!SaferPresent()) return FALSE;
    if (!pLevelHandle || (dwScopeId != SAFER_SCOPEID_MACHINE && dwScopeId != SAFER_SCOPEID_USER) ||
        !IsKnownLevel(dwLevelId)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto level = std::make_shared<SaferLevel>();
    level->level = dwLevelId;
    *pLevelHandle = reinterpret_cast<SAFER_LEVEL_HANDLE>(AddHandle(level));
    return TRUE;
}

extern "C" BOOL WINAPI SaferComputeTokenFromLevel(SAFER_LEVEL_HANDLE LevelHandle, HANDLE InAccessToken,
                                                  PHANDLE OutAccessToken, DWORD, LPVOID) {
    if (!SaferPresent()) return FALSE;
    auto level = HandleAs<SaferLevel>(reinterpret_cast<HANDLE>(LevelHandle));
    if (!level) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!OutAccessToken) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The rights start from the given token, else from the caller's own.
    bool normalUser = ProcessIsNormalUser();
    if (InAccessToken) {
        auto in = HandleAs<Token>(InAccessToken);
        if (!in) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        normalUser = in->normalUser;
    }
    auto token = std::make_shared<Token>();
    // The new token is a normal user unless the level is fully trusted and the starting rights
    // were not a normal user's. Example: a fully trusted level over non-normal-user rights keeps
    // them, while any other level makes the token a normal user.
    token->normalUser = normalUser || level->level != SAFER_LEVELID_FULLYTRUSTED;
    token->access = kTokenAllAccess;
    *OutAccessToken = AddHandle(token);
    return TRUE;
}

extern "C" BOOL WINAPI SaferCloseLevel(SAFER_LEVEL_HANDLE hLevelHandle) {
    if (!SaferPresent()) return FALSE;
    const HANDLE h = reinterpret_cast<HANDLE>(hLevelHandle);
    // The type check comes first, so a handle of another kind is refused and left in the table.
    if (!HandleAs<SaferLevel>(h) || !RemoveHandle(h)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}
