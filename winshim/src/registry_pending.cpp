// Placeholder until the registry store lands: an image can be created, but
// without registry content.
#include "layer_state.h"
#include "machine_profiles.h"

namespace winshim::detail {

bool WriteRegistryEntries(const std::string& dir, const MachineFacts& facts, const std::vector<RegistryEntry>& entries,
                          std::string& error) {
    (void)dir;
    (void)facts;
    if (entries.empty()) return true;
    error = "the registry is not available in this build";
    return false;
}

void ResetRegistryState() {}

}  // namespace winshim::detail
