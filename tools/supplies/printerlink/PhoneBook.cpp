/*
 * Reads the telephone file of the reorder program's folder through the private-profile calls.
 * Values are looked up by key in one of two sections, falling back to that section's "default"
 * key. The file path comes from SupphonePath and is passed to each reader, and an empty path makes
 * every reader return an empty result.
 */
#include "PhoneBook.h"

#include "SuppliesRegistry.h"

namespace {

constexpr DWORD kKeyListSize = 500;
constexpr DWORD kValueSize = 260;

CStdString ValueOrDefault(const char* path, const char* section, const char* key) {
    char value[kValueSize] = "";
    if (!path || !*path) return value;
    GetPrivateProfileStringA(section, key, "", value, kValueSize, path);
    // An empty value and a missing key look the same here. For example, a key "0x0409" with no
    // entry returns the section's "default" value instead.
    if (!*value) GetPrivateProfileStringA(section, "default", "", value, kValueSize, path);
    return value;
}

}  // namespace

CStdString SupphonePath() {
    const CStdString folder = ReorderFolder();
    return folder.empty() ? CStdString() : folder + "\\SUPPHONE.INI";
}

std::vector<CStdString> GetPhoneKeys(const char* path) {
    std::vector<CStdString> keys;
    if (!path || !*path) return keys;
    // The list is zero-filled with two spare bytes past the 500 that are read, so the walk below
    // always meets a terminating NUL.
    char list[kKeyListSize + 2] = {0};
    const DWORD n = GetPrivateProfileStringA("phone numbers", nullptr, "", list, kKeyListSize, path);
    // The list holds names, each ending in a NUL, and an empty name ends it. For example,
    // "home\0work\0\0" with n 10 yields "home" at 0 and "work" at 5, and stops at 10.
    for (DWORD i = 0; i < n && list[i];) {
        const CStdString key(list + i);
        keys.push_back(key);
        i += static_cast<DWORD>(key.size()) + 1;
    }
    return keys;
}

CStdString GetPhoneNumbers(const char* path, const char* key) { return ValueOrDefault(path, "phone numbers", key); }

CStdString GetCountryNames(const char* path, const char* key) { return ValueOrDefault(path, "country names", key); }

CStdString LanguageKey(LANGID language) {
    CStdString key;
    // The id is written as four lower-case hex digits, so 0x409 becomes "0x0409".
    key.Format("0x%04x", static_cast<unsigned>(language));
    return key;
}
