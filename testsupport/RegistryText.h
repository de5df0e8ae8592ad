#pragma once

#include <string>

#include "win32.h"

namespace testsupport {

// Writes a REG_SZ value, creating the key with every level; a test failure
// when the key cannot be created.
void SetRegistryText(HKEY root, const std::string& key, const char* name, const std::string& value);

}  // namespace testsupport
