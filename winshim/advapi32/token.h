// The privileges of access tokens (see token_object.h for the token itself).
#pragma once

#include <memory>

#include "token_object.h"
#include "winshim/advapi32/privileges.h"

namespace winshim::detail {

// Fills an unfilled state with what a token of this kind holds at its start.
// Call with state.mutex held.
void FillTokenPrivileges(TokenPrivilegeState& state, bool normalUser);

}  // namespace winshim::detail
