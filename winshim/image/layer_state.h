// Caches of the layer that depend on the image in use, and their resets.
#pragma once

namespace winshim::detail {

void ResetImageState();
void ResetRegistryState();
// The process token's privileges, which depend on the image's user.
void ResetTokenState();

}  // namespace winshim::detail
