// Work run on a thread with the stack that Windows gives a program's
// threads unless told otherwise (1 MB), so that a test shows a walk that
// goes as deep as its input, which Linux's 8 MB would hide.
#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "win32.h"

namespace testsupport {

inline void OnWindowsStack(const std::function<void()>& work) {
    const auto run = [](LPVOID parameter) -> DWORD {
        (*static_cast<const std::function<void()>*>(parameter))();
        return 0;
    };
    HANDLE thread = CreateThread(nullptr, 1u << 20, run, const_cast<std::function<void()>*>(&work), 0, nullptr);
    ASSERT_NE(thread, nullptr);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
}

}  // namespace testsupport
