// Helpers shared by the conformance cases and the layer's tests of processes.
#pragma once

#include <gtest/gtest.h>

#include "win32.h"

namespace conformance {

// Waits for a started process, closes its handles and gives its exit code.
inline DWORD FinishProcess(PROCESS_INFORMATION& info) {
    EXPECT_EQ(WaitForSingleObject(info.hProcess, INFINITE), static_cast<DWORD>(WAIT_OBJECT_0));
    DWORD code = 0xDEAD;
    EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &code));
    EXPECT_TRUE(CloseHandle(info.hThread));
    EXPECT_TRUE(CloseHandle(info.hProcess));
    return code;
}

}  // namespace conformance
