// String resources of modules (LoadStringA) and the system message of an
// unsupported installation platform in a chosen language.
#include <cstring>
#include <string>

#include "conformance.h"

namespace {

using conformance::kUntouchedError;

// What one LoadStringA call gave: its return value, the last error read right after it, and the
// buffer's text up to the first NUL.
struct LoadResult {
    int length;
    DWORD error;
    std::string text;
};

// size is what LoadStringA is told and must stay at most 1024, the real buffer's length. The
// buffer is filled with 'x' so a call that writes no terminator shows up as a run of 'x'. The
// error is primed with kUntouchedError so a call that sets no error can be told apart.
LoadResult Load(HMODULE module, UINT id, int size = 1024) {
    char buffer[1024];
    std::memset(buffer, 'x', sizeof buffer);
    SetLastError(kUntouchedError);
    LoadResult r;
    r.length = LoadStringA(module, id, buffer, size);
    r.error = GetLastError();
    // strnlen stops at 1024, so an unterminated buffer still gives a bounded string.
    r.text.assign(buffer, strnlen(buffer, sizeof buffer));
    return r;
}

TEST(StringResource, TheFoundNewHardwareWizardTitleOfNewdev) {
    SKIP_ON_WINE("Wine's newdev.dll carries no string table");
    HMODULE newdev = LoadLibraryA("newdev.dll");
    ASSERT_NE(newdev, nullptr);
    // The whole buffer holds string 2040, so the return value must equal the text's full length.
    LoadResult whole = Load(newdev, 2040);
    EXPECT_EQ(whole.text, "Found New Hardware Wizard");
    EXPECT_EQ(whole.length, static_cast<int>(whole.text.size()));
    // A small buffer gets what fits before the terminator.
    LoadResult cut = Load(newdev, 2040, 6);
    // Told 6, the call copies 6 - 1 = 5 characters before the NUL, and the return value counts
    // only those 5.
    EXPECT_EQ(cut.length, 5);
    EXPECT_EQ(cut.text, "Found");
    FreeLibrary(newdev);
}

TEST(StringResource, MissingStringsGiveNothing) {
    HMODULE user32 = LoadLibraryA("user32.dll");
    ASSERT_NE(user32, nullptr);
    struct Case {
        const char* what;
        HMODULE module;
        DWORD error;
    } cases[] = {
        {"a system library without that string", user32, ERROR_RESOURCE_NAME_NOT_FOUND},
        {"the program, which carries no resources", nullptr, ERROR_RESOURCE_DATA_NOT_FOUND},
    };
    // Id 65000 is in neither module. In the layer's LoadStringA, a handle that is no built-in
    // module gets ERROR_RESOURCE_DATA_NOT_FOUND, and a built-in module without the id gets
    // ERROR_RESOURCE_NAME_NOT_FOUND.
    for (const Case& c : cases) {
        LoadResult r = Load(c.module, 65000);
        EXPECT_EQ(r.length, 0) << c.what;
        EXPECT_EQ(r.text, "") << c.what << ": the buffer is emptied";
        EXPECT_EQ(r.error, c.error) << c.what;
    }
    FreeLibrary(user32);
}

// Inserts are left as written, so the last argument of FormatMessageA can stay null.
const DWORD kSystem = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;

TEST(SystemMessage, UnsupportedInstallationPlatform) {
    char buffer[512];
    DWORD n = FormatMessageA(kSystem, nullptr, ERROR_INSTALL_PLATFORM_UNSUPPORTED,
                             MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL), buffer, sizeof buffer, nullptr);
    // n counts the characters written without the terminator. Asking for more than two keeps
    // buffer + n - 2 inside the message.
    ASSERT_GT(n, 2u);
    EXPECT_EQ(std::string(buffer + n - 2), "\r\n");
    // Off Wine the whole wording is compared; under Wine only the CRLF ending is checked.
    if (!conformance::RunningUnderWine()) {
        EXPECT_STREQ(buffer,
                     "This installation package is not supported by this processor type. Contact your product "
                     "vendor.\r\n");
    }
}

TEST(SystemMessage, ALanguageWithoutTextsFailsAndTheNeutralOneAnswers) {
    // Hebrew texts are missing from the English system and from Wine alike.
    const DWORD hebrew = MAKELANGID(0x0D, SUBLANG_DEFAULT);
    char buffer[512];
    // Primed so the check below sees the error that the failing call set.
    SetLastError(kUntouchedError);
    EXPECT_EQ(FormatMessageA(kSystem, nullptr, ERROR_INSTALL_PLATFORM_UNSUPPORTED, hebrew, buffer, sizeof buffer,
                             nullptr),
              0u);
    EXPECT_EQ(GetLastError(), DWORD{ERROR_RESOURCE_LANG_NOT_FOUND});
    // The same call with the neutral language succeeds right after, so the failure above comes
    // from the language alone.
    EXPECT_GT(FormatMessageA(kSystem, nullptr, ERROR_INSTALL_PLATFORM_UNSUPPORTED,
                             MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL), buffer, sizeof buffer, nullptr),
              0u);
}

}  // namespace
