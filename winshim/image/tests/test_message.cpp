/*
 * Checks the FormatMessageA and last-error functions of win32.h. The tests cover system message
 * texts with their CRLF ending, the error each rejected request leaves behind, a buffer the call
 * allocates itself, and that the last error set on one thread is not seen by another.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "win32.h"

namespace {

// Every system lookup here takes its text from the system table and leaves inserts as written, so
// "%1" stays in the result.
const DWORD kSystemFlags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;

TEST(FormatMessage, SystemTextsEndWithCrLf) {
    char buf[512];
    DWORD n = FormatMessageA(kSystemFlags, nullptr, ERROR_FILE_NOT_FOUND, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                             buf, sizeof buf, nullptr);
    // n counts the characters written without the terminator, so the CRLF ending is part of the
    // compared text.
    EXPECT_EQ(std::string(buf, n), "The system cannot find the file specified.\r\n");
    n = FormatMessageA(kSystemFlags, nullptr, ERROR_DIR_NOT_EMPTY, 0, buf, sizeof buf, nullptr);
    EXPECT_EQ(std::string(buf), "The directory is not empty.\r\n");
}

TEST(FormatMessage, Failures) {
    struct Case {
        const char* what;
        DWORD flags;
        DWORD id;
        DWORD lang;
        DWORD size;
        DWORD error;
    } cases[] = {
        {"unknown message", kSystemFlags, 0x1234567, 0, 512, ERROR_MR_MID_NOT_FOUND},
        {"buffer too small", kSystemFlags, ERROR_FILE_NOT_FOUND, 0, 10, ERROR_INSUFFICIENT_BUFFER},
        {"language not present", kSystemFlags, ERROR_FILE_NOT_FOUND, MAKELANGID(0x11, SUBLANG_DEFAULT), 512,
         ERROR_RESOURCE_LANG_NOT_FOUND},
        {"inserts without arguments", FORMAT_MESSAGE_FROM_SYSTEM, ERROR_BAD_EXE_FORMAT, 0, 512,
         ERROR_INVALID_PARAMETER},
        {"no source", FORMAT_MESSAGE_IGNORE_INSERTS, ERROR_FILE_NOT_FOUND, 0, 512, ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        char buf[512];
        // Cleared first so that the error compared afterwards can only come from this call.
        SetLastError(0);
        EXPECT_EQ(FormatMessageA(c.flags, nullptr, c.id, c.lang, buf, c.size, nullptr), 0u) << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
    }
}

TEST(FormatMessage, AllocatedBufferAndIgnoredInserts) {
    char* text = nullptr;
    DWORD n = FormatMessageA(kSystemFlags | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr, ERROR_BAD_EXE_FORMAT, 0,
                             reinterpret_cast<LPSTR>(&text), 0, nullptr);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text, n), "%1 is not a valid Win32 application.\r\n");
    LocalFree(text);
}

TEST(LastError, IsPerThread) {
    SetLastError(5);
    DWORD seen = 99;
    // seen starts at 99, so the check below passes only if the thread's body ran. A fresh thread
    // starts with a last error of 0.
    std::thread([&] { seen = GetLastError(); }).join();
    EXPECT_EQ(seen, 0u);
    EXPECT_EQ(GetLastError(), 5u);
}

}  // namespace
