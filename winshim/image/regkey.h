// A registry key of the layer's own bookkeeping, opened through the public
// registry calls so that it works the same on the local and on a connected
// registry. Closed when the object goes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "winshim/registry.h"

namespace winshim::detail {

class RegKey {
public:
    RegKey() = default;
    ~RegKey();
    RegKey(RegKey&& other) noexcept : key_(other.key_) { other.key_ = nullptr; }
    RegKey& operator=(RegKey&& other) noexcept;
    RegKey(const RegKey&) = delete;
    RegKey& operator=(const RegKey&) = delete;

    // Invalid when the key is not there (or cannot be opened).
    static RegKey Open(HKEY root, const std::string& path, REGSAM access = KEY_READ);
    static RegKey Create(HKEY root, const std::string& path);

    bool valid() const { return key_ != nullptr; }
    HKEY get() const { return key_; }

    bool Has(const std::string& name) const;
    bool GetDword(const std::string& name, DWORD& out) const;
    DWORD Dword(const std::string& name, DWORD fallback) const;
    uint64_t Qword(const std::string& name, uint64_t fallback) const;
    std::string String(const std::string& name) const;
    std::vector<std::string> MultiString(const std::string& name) const;

    bool SetDword(const std::string& name, DWORD value) const;
    bool SetQword(const std::string& name, uint64_t value) const;
    bool SetString(const std::string& name, const std::string& value, DWORD type = REG_SZ) const;
    bool SetMultiString(const std::string& name, const std::vector<std::string>& values) const;
    void Delete(const std::string& name) const;

    std::vector<std::string> SubKeys() const;

private:
    explicit RegKey(HKEY key) : key_(key) {}
    bool Raw(const std::string& name, DWORD& type, std::vector<BYTE>& data) const;
    HKEY key_ = nullptr;
};

// Removes the key with everything below it; true when it is gone.
bool DeleteKeyTree(HKEY root, const std::string& path);

}  // namespace winshim::detail
