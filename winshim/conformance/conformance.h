// Helpers shared by the conformance cases. The cases use nothing but the
// Win32 calls of win32.h, so that each runs unchanged against the stand-in
// layer and against a real Win32 implementation (Wine).
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "win32.h"

namespace conformance {

// WCHAR is char16_t in the layer and wchar_t on Windows: wide texts are built
// from code units, never from u"" or L"" literals.
using WString = std::basic_string<WCHAR>;

inline WString Units(std::initializer_list<unsigned> units) {
    WString out;
    for (unsigned u : units) out.push_back(static_cast<WCHAR>(u));
    return out;
}

// A string of bytes given as numbers, for texts outside ASCII.
inline std::string Bytes(std::initializer_list<unsigned> bytes) {
    std::string out;
    for (unsigned b : bytes) out.push_back(static_cast<char>(b));
    return out;
}

// True when running under Wine, whose ntdll exports its version.
inline bool RunningUnderWine() {
#ifdef _WIN32
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
    return false;
#endif
}

// The value GetLastError() holds before a call, so that a failing call that
// sets no error of its own is noticed.
constexpr DWORD kUntouchedError = 0xDEADBEEF;

}  // namespace conformance

// A known gap of Wine: the case is skipped there, with the reason, and runs
// against the layer.
#define SKIP_ON_WINE(reason)                                                    \
    do {                                                                        \
        if (::conformance::RunningUnderWine()) GTEST_SKIP() << "Wine gap: " << reason; \
    } while (0)
