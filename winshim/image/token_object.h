// Access tokens: the rights a process runs with. A token is the user of the
// image, who is an administrator or not as the image says, or that user
// reduced to a normal user's rights (what the Safer API computes for programs
// that must not run with an installer's rights). A process started with a
// token runs with its rights; the token it then opens says so. Tokens are
// kernel objects of the image: process creation reads them as well as advapi32.
#pragma once

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "handles.h"

namespace winshim::detail {

// The privileges a token holds, by number, with their attributes
// (SE_PRIVILEGE_ENABLED ...). Shared by every handle of the same token.
struct TokenPrivilegeState {
    std::mutex mutex;
    bool filled = false;
    std::map<DWORD, DWORD> held;
};

class Token : public HandleObject {
public:
    // Reduced to a normal user: never a member of the Administrators group.
    bool normalUser = false;
    // The rights the handle was opened with (TOKEN_QUERY ...).
    DWORD access = 0;
    // Null until the privileges are first used; the process token's handles
    // share the process's state (ProcessTokenPrivileges).
    std::shared_ptr<TokenPrivilegeState> privileges;
};

// A process started with a normal user's token finds this in its environment
// (set by the process that started it); its own token is then reduced too, and
// so are the tokens of the processes it starts.
inline constexpr const char* kNormalUserVariable = "WINSHIM_TOKEN";
inline constexpr const char* kNormalUserValue = "normaluser";

// The privileges of the process's own token, which ExitWindowsEx consults.
std::shared_ptr<TokenPrivilegeState> ProcessTokenPrivileges();

inline bool ProcessIsNormalUser() {
    const char* value = std::getenv(kNormalUserVariable);
    return value && std::strcmp(value, kNormalUserValue) == 0;
}

}  // namespace winshim::detail
