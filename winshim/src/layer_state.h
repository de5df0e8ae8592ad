// Caches of the layer that depend on the image in use, and their resets.
#pragma once

namespace winshim::detail {

void ResetImageState();
void ResetRegistryState();

}  // namespace winshim::detail
