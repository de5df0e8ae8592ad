// Reading the calling process's access token, shared by the conformance cases
// and the layer's own tests.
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

// The information of one class, found with a sizing call first.
inline std::vector<BYTE> Information(HANDLE token, TOKEN_INFORMATION_CLASS kind) {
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

}  // namespace conformance
