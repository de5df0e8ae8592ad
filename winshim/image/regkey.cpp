/*
 * Wraps one open registry handle and reads or writes typed values through the ANSI registry calls.
 * Every getter goes through Raw, which fetches the type and the bytes, and then checks the type
 * and the exact size before converting. A missing key, a missing value or a wrong type therefore
 * reads as false, the fallback or empty. Setters report success only when the handle is open and
 * the call succeeds. DeleteKeyTree empties a key from the bottom up with Open and SubKeys before
 * deleting it.
 */
#include "regkey.h"

#include <cstring>

#include "winshim/errors.h"

namespace winshim::detail {

RegKey::~RegKey() {
    if (key_) RegCloseKey(key_);
}

// Closes the handle this object held before taking over the other's, and leaves the other empty so
// that only one destructor closes it. Self-assignment is skipped so that the handle is not closed
// under itself.
RegKey& RegKey::operator=(RegKey&& other) noexcept {
    if (this != &other) {
        if (key_) RegCloseKey(key_);
        key_ = other.key_;
        other.key_ = nullptr;
    }
    return *this;
}

RegKey RegKey::Open(HKEY root, const std::string& path, REGSAM access) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, path.c_str(), 0, access, &key) != ERROR_SUCCESS) return RegKey();
    return RegKey(key);
}

RegKey RegKey::Create(HKEY root, const std::string& path) {
    HKEY key = nullptr;
    if (RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return RegKey();
    return RegKey(key);
}

// Asks for the size first, then reads into a buffer of that size. The second call may report fewer
// bytes, so the buffer is trimmed to what it returned. A value of zero bytes succeeds with empty
// data.
bool RegKey::Raw(const std::string& name, DWORD& type, std::vector<BYTE>& data) const {
    if (!key_) return false;
    DWORD size = 0;
    if (RegQueryValueExA(key_, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return false;
    data.assign(size, 0);
    if (size && RegQueryValueExA(key_, name.c_str(), nullptr, &type, data.data(), &size) != ERROR_SUCCESS)
        return false;
    data.resize(size);
    return true;
}

bool RegKey::Has(const std::string& name) const {
    DWORD type = 0;
    std::vector<BYTE> data;
    return Raw(name, type, data);
}

// Only a REG_DWORD of exactly four bytes counts; out is left alone otherwise.
bool RegKey::GetDword(const std::string& name, DWORD& out) const {
    DWORD type = 0;
    std::vector<BYTE> data;
    if (!Raw(name, type, data) || type != REG_DWORD || data.size() != 4) return false;
    std::memcpy(&out, data.data(), 4);
    return true;
}

DWORD RegKey::Dword(const std::string& name, DWORD fallback) const {
    DWORD value = fallback;
    return GetDword(name, value) ? value : fallback;
}

uint64_t RegKey::Qword(const std::string& name, uint64_t fallback) const {
    DWORD type = 0;
    std::vector<BYTE> data;
    if (!Raw(name, type, data) || type != REG_QWORD || data.size() != 8) return fallback;
    uint64_t value = 0;
    std::memcpy(&value, data.data(), 8);
    return value;
}

// Text ends at the first NUL, or at the end of the data when none is stored. Another type, or a
// missing value, gives an empty string.
std::string RegKey::String(const std::string& name) const {
    DWORD type = 0;
    std::vector<BYTE> data;
    if (!Raw(name, type, data) || (type != REG_SZ && type != REG_EXPAND_SZ)) return std::string();
    return std::string(reinterpret_cast<const char*>(data.data()),
                       strnlen(reinterpret_cast<const char*>(data.data()), data.size()));
}

// The loop stops at an empty string or at the end of the data; for example the bytes "a\0bc\0\0"
// give {"a", "bc"}.
std::vector<std::string> RegKey::MultiString(const std::string& name) const {
    std::vector<std::string> out;
    DWORD type = 0;
    std::vector<BYTE> data;
    if (!Raw(name, type, data)) return out;
    if (type == REG_SZ || type == REG_EXPAND_SZ) {
        std::string one = String(name);
        if (!one.empty()) out.push_back(one);
        return out;
    }
    if (type != REG_MULTI_SZ) return out;
    const char* text = reinterpret_cast<const char*>(data.data());
    size_t pos = 0;
    while (pos < data.size() && text[pos]) {
        size_t len = strnlen(text + pos, data.size() - pos);
        out.emplace_back(text + pos, len);
        pos += len + 1;
    }
    return out;
}

bool RegKey::SetDword(const std::string& name, DWORD value) const {
    return key_ && RegSetValueExA(key_, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4) ==
                       ERROR_SUCCESS;
}

bool RegKey::SetQword(const std::string& name, uint64_t value) const {
    return key_ && RegSetValueExA(key_, name.c_str(), 0, REG_QWORD, reinterpret_cast<const BYTE*>(&value), 8) ==
                       ERROR_SUCCESS;
}

bool RegKey::SetString(const std::string& name, const std::string& value, DWORD type) const {
    return key_ && RegSetValueExA(key_, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(value.c_str()),
                                  static_cast<DWORD>(value.size() + 1)) == ERROR_SUCCESS;
}

// Every string is followed by its NUL and the whole by one more, so an empty list is stored as a
// single NUL byte.
bool RegKey::SetMultiString(const std::string& name, const std::vector<std::string>& values) const {
    std::string data;
    for (const std::string& v : values) data.append(v).push_back('\0');
    data.push_back('\0');
    return key_ && RegSetValueExA(key_, name.c_str(), 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(data.data()),
                                  static_cast<DWORD>(data.size())) == ERROR_SUCCESS;
}

void RegKey::Delete(const std::string& name) const {
    if (key_) RegDeleteValueA(key_, name.c_str());
}

std::vector<std::string> RegKey::SubKeys() const {
    std::vector<std::string> out;
    if (!key_) return out;
    for (DWORD i = 0;; ++i) {
        char name[256];
        DWORD len = sizeof name;
        if (RegEnumKeyExA(key_, i, name, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        out.emplace_back(name, len);
    }
    return out;
}

// The handle closes at the end of this block, after the children are gone and before the key
// itself is deleted. A key that cannot be opened counts as already gone.
bool DeleteKeyTree(HKEY root, const std::string& path) {
    {
        RegKey key = RegKey::Open(root, path, KEY_ALL_ACCESS);
        if (!key.valid()) return true;
        for (const std::string& sub : key.SubKeys())
            if (!DeleteKeyTree(key.get(), sub)) return false;
    }
    return RegDeleteKeyA(root, path.c_str()) == ERROR_SUCCESS;
}

}  // namespace winshim::detail
