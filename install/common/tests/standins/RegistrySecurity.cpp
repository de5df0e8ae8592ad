// Takes the place of the library's key creation with an Everyone access list
// in the test programs while the layer lacks the security functions: the key
// gets default security. Linked after the library, it is passed over as soon
// as the library holds the real one.
#include "Registry.h"

LONG Registry::createKeyForEveryone(HKEY parent, const char* level, HKEY* key, DWORD* disposition) {
    return RegCreateKeyExA(parent, level, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, key,
                           disposition);
}
