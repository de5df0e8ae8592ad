// Access tokens: the rights a process runs with. A token is the user of the
// image, who is an administrator or not as the image says, or that user
// reduced to a normal user's rights (what the Safer API computes for programs
// that must not run with an installer's rights). A process started with a
// token runs with its rights; the token it then opens says so.
#pragma once

#include "handles.h"

namespace winshim::detail {

class Token : public HandleObject {
public:
    // Reduced to a normal user: never a member of the Administrators group.
    bool normalUser = false;
    // The rights the handle was opened with (TOKEN_QUERY ...).
    DWORD access = 0;
};

}  // namespace winshim::detail
