// Access tokens: the rights a process runs with. A token is the user of the
// image, who is an administrator or not as the image says, or that user
// reduced to a normal user's rights (what the Safer API computes for programs
// that must not run with an installer's rights). A process started with a
// token runs with its rights; the token it then opens says so.
#pragma once

#include <cstdlib>
#include <cstring>

#include "handles.h"

namespace winshim::detail {

class Token : public HandleObject {
public:
    // Reduced to a normal user: never a member of the Administrators group.
    bool normalUser = false;
    // The rights the handle was opened with (TOKEN_QUERY ...).
    DWORD access = 0;
};

// A process started with a normal user's token finds this in its environment
// (set by the process that started it); its own token is then reduced too, and
// so are the tokens of the processes it starts.
inline constexpr const char* kNormalUserVariable = "WINSHIM_TOKEN";
inline constexpr const char* kNormalUserValue = "normaluser";

inline bool ProcessIsNormalUser() {
    const char* value = std::getenv(kNormalUserVariable);
    return value && std::strcmp(value, kNormalUserValue) == 0;
}

}  // namespace winshim::detail
