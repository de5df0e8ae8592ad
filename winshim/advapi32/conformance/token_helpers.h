// The process token and its information, for the cases of the token calls.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "conformance.h"

namespace conformance {

inline HANDLE OpenOwnToken(DWORD access) {
    HANDLE token = nullptr;
    EXPECT_TRUE(OpenProcessToken(GetCurrentProcess(), access, &token)) << GetLastError();
    return token;
}

// The information of one class, found with a sizing call first, which must
// fail for want of room.
inline std::vector<BYTE> TokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS kind) {
    DWORD size = 0;
    SetLastError(kUntouchedError);
    EXPECT_FALSE(GetTokenInformation(token, kind, nullptr, 0, &size));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    std::vector<BYTE> buffer(size);
    DWORD returned = 0;
    EXPECT_TRUE(GetTokenInformation(token, kind, buffer.data(), size, &returned)) << GetLastError();
    EXPECT_EQ(returned, size);
    return buffer;
}

constexpr DWORD kPrivilegeNotHeld = 0xFFFFFFFF;

// The attributes of a privilege (by number) in the token; kPrivilegeNotHeld
// when the token does not hold it.
inline DWORD PrivilegeAttributes(HANDLE token, DWORD number) {
    std::vector<BYTE> buffer = TokenInformation(token, TokenPrivileges);
    const auto* list = reinterpret_cast<const TOKEN_PRIVILEGES*>(buffer.data());
    for (DWORD i = 0; i < list->PrivilegeCount; ++i)
        if (list->Privileges[i].Luid.LowPart == number && list->Privileges[i].Luid.HighPart == 0)
            return list->Privileges[i].Attributes;
    return kPrivilegeNotHeld;
}

// A change of one privilege, for AdjustTokenPrivileges.
inline TOKEN_PRIVILEGES OnePrivilege(DWORD number, DWORD attributes) {
    TOKEN_PRIVILEGES change{};
    change.PrivilegeCount = 1;
    change.Privileges[0].Luid.LowPart = number;
    change.Privileges[0].Luid.HighPart = 0;
    change.Privileges[0].Attributes = attributes;
    return change;
}

}  // namespace conformance
