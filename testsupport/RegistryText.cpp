/*
 * Writes one string value into the registry for tests, opening or creating the key and each
 * missing level above it first.
 */
#include "RegistryText.h"

#include <gtest/gtest.h>

namespace testsupport {

void SetRegistryText(HKEY root, const std::string& key, const char* name, const std::string& value) {
    HKEY opened = nullptr;
    ASSERT_EQ(RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &opened, nullptr),
              ERROR_SUCCESS);
    // The size counts the terminating zero that REG_SZ data carries: "abc" is stored as 4 bytes.
    RegSetValueExA(opened, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
    RegCloseKey(opened);
}

}  // namespace testsupport
