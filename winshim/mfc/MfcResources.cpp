/*
 * Keeps the program's resource table for all later lookups; nothing copies or frees it.
 */
#include "MfcResources.h"

namespace mfc {

namespace {
const ResourceData* g_resources = nullptr;
}

void SetResources(const ResourceData* resources) { g_resources = resources; }
const ResourceData* Resources() { return g_resources; }

}  // namespace mfc
