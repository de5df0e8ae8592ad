// Last error per thread, and the system message texts of FormatMessageA.
#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "conformance.h"

namespace {

using conformance::kUntouchedError;

TEST(LastError, GivesBackWhatWasSet) {
    // The values include ERROR_SUCCESS and an all-ones value, so neither zero nor the top of the
    // 32-bit range gets special treatment.
    for (DWORD value : {DWORD{ERROR_SUCCESS}, DWORD{ERROR_ACCESS_DENIED}, DWORD{ERROR_MORE_DATA}, DWORD{0xFFFFFFFF}}) {
        SetLastError(value);
        EXPECT_EQ(GetLastError(), value);
    }
}

// The other thread and this one hand over through atomics only, because the
// thread library's own calls (on starting and joining a thread) may reset the
// last error themselves.
TEST(LastError, EachThreadHasItsOwn) {
    std::atomic<bool> mainHasSet{false};
    std::atomic<bool> otherHasSet{false};
    // Seeded with kUntouchedError, so a value the other thread never stored shows up as a
    // mismatch.
    DWORD otherAtStart = kUntouchedError;
    DWORD otherAfterSet = kUntouchedError;
    // Spins until main has set its own error, so this read comes after main's SetLastError and
    // would see that value if the error were shared.
    std::thread other([&] {
        while (!mainHasSet) {
        }
        otherAtStart = GetLastError();
        SetLastError(ERROR_FILE_NOT_FOUND);
        otherAfterSet = GetLastError();
        otherHasSet = true;
    });
    SetLastError(ERROR_ACCESS_DENIED);
    mainHasSet = true;
    // Main waits for the other thread's SetLastError before reading its own value, so a shared
    // error would show ERROR_FILE_NOT_FOUND here.
    while (!otherHasSet) {
    }
    const DWORD mainAfterOther = GetLastError();
    other.join();
    // otherAtStart and otherAfterSet are plain variables, read only after join, which orders these
    // reads after the other thread's writes.
    EXPECT_EQ(otherAtStart, DWORD{ERROR_SUCCESS}) << "a new thread must not see another thread's error";
    EXPECT_EQ(otherAfterSet, DWORD{ERROR_FILE_NOT_FOUND});
    EXPECT_EQ(mainAfterOther, DWORD{ERROR_ACCESS_DENIED}) << "another thread's error leaked into this one";
}

// IGNORE_INSERTS leaves insert markers in the text as they are, so messages that contain them need
// no argument array. SystemMessage.Failures shows a call without this flag failing.
const DWORD kSystem = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
const DWORD kEnglish = MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT);

struct SystemText {
    DWORD id;
    const char* text;
};

// The message as FormatMessageA gives it into a large buffer; empty when it fails.
std::string SystemMessage(DWORD id, DWORD flags = kSystem) {
    // FormatMessageA returns 0 on failure, so the string is then built from zero bytes and the
    // unwritten buffer is not read.
    char buf[512];
    DWORD n = FormatMessageA(flags, nullptr, id, 0, buf, sizeof buf, nullptr);
    return std::string(buf, n);
}

void ExpectSystemTexts(const SystemText* texts, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const SystemText& t = texts[i];
        // Language 0 lets the system choose. kEnglish asks for English explicitly, and both must
        // give the same text.
        for (DWORD lang : {DWORD{0}, kEnglish}) {
            char buf[256];
            // Filling the buffer with 'x' makes EXPECT_STREQ fail unless the call writes its own
            // terminating NUL right after the text.
            std::memset(buf, 'x', sizeof buf);
            DWORD n = FormatMessageA(kSystem, nullptr, t.id, lang, buf, sizeof buf, nullptr);
            EXPECT_EQ(n, std::strlen(t.text)) << t.id << " language " << lang;
            EXPECT_STREQ(buf, t.text) << t.id << " language " << lang;
        }
    }
}

TEST(SystemMessage, TextsEndWithALineBreak) {
    // Texts that Wine words as Windows does.
    const SystemText texts[] = {
        {ERROR_INVALID_FLAGS, "Invalid flags.\r\n"},
        {ERROR_NOT_FOUND, "Element not found.\r\n"},
        {ERROR_INVALID_WINDOW_HANDLE, "Invalid window handle.\r\n"},
    };
    ExpectSystemTexts(texts, sizeof texts / sizeof texts[0]);
}

TEST(SystemMessage, TextsOfTheCommonestCodes) {
    SKIP_ON_WINE("Wine words these texts more shortly (\"File not found.\", \"Access denied.\")");
    const SystemText texts[] = {
        {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified.\r\n"},
        {ERROR_ACCESS_DENIED, "Access is denied.\r\n"},
    };
    ExpectSystemTexts(texts, sizeof texts / sizeof texts[0]);
}

TEST(SystemMessage, MaximumWidthTurnsTheLineBreakIntoASpace) {
    for (DWORD id : {DWORD{ERROR_FILE_NOT_FOUND}, DWORD{ERROR_ACCESS_DENIED}, DWORD{ERROR_NOT_FOUND}}) {
        std::string text = SystemMessage(id);
        ASSERT_GE(text.size(), 2u) << id;
        ASSERT_EQ(text.substr(text.size() - 2), "\r\n") << id;
        // For "Access is denied.\r\n" the expected result is "Access is denied. ": the final line
        // break becomes one space and nothing else changes.
        EXPECT_EQ(SystemMessage(id, kSystem | FORMAT_MESSAGE_MAX_WIDTH_MASK), text.substr(0, text.size() - 2) + " ")
            << id;
    }
}

TEST(SystemMessage, NeedsRoomForTheTerminatingNul) {
    const std::string text = SystemMessage(ERROR_ACCESS_DENIED);
    const DWORD length = static_cast<DWORD>(text.size());
    ASSERT_GT(length, 5u);
    struct Case {
        DWORD size;
        bool fits;
    } cases[] = {{5, false}, {length, false}, {length + 1, true}};
    for (const Case& c : cases) {
        char buf[512];
        std::memset(buf, 'x', sizeof buf);
        SetLastError(kUntouchedError);
        DWORD n = FormatMessageA(kSystem, nullptr, ERROR_ACCESS_DENIED, 0, buf, c.size, nullptr);
        if (c.fits) {
            EXPECT_EQ(n, length) << "size " << c.size;
            EXPECT_EQ(std::string(buf), text) << "size " << c.size;
        } else {
            EXPECT_EQ(n, 0u) << "size " << c.size;
            EXPECT_EQ(GetLastError(), DWORD{ERROR_INSUFFICIENT_BUFFER}) << "size " << c.size;
        }
    }
}

TEST(SystemMessage, AllocatesTheBufferWhenAsked) {
    for (DWORD id : {DWORD{ERROR_FILE_NOT_FOUND}, DWORD{ERROR_ACCESS_DENIED}}) {
        const std::string expected = SystemMessage(id);
        ASSERT_FALSE(expected.empty()) << id;
        char* text = nullptr;
        // With ALLOCATE_BUFFER, the buffer argument is the address of a pointer that receives a
        // block, which is later freed with LocalFree. The size 0 is a minimum, not a limit.
        DWORD n = FormatMessageA(kSystem | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr, id, 0,
                                 reinterpret_cast<LPSTR>(&text), 0, nullptr);
        ASSERT_NE(text, nullptr) << id;
        EXPECT_EQ(n, expected.size()) << id;
        EXPECT_EQ(std::string(text), expected) << id;
        EXPECT_EQ(LocalFree(text), nullptr) << "LocalFree gives NULL on success";
    }
}

TEST(SystemMessage, Failures) {
    const DWORD unknown = 0x2345678;
    struct Case {
        const char* what;
        DWORD flags;
        DWORD id;
        DWORD error;
    } cases[] = {
        {"unknown message number", kSystem, unknown, ERROR_MR_MID_NOT_FOUND},
        {"no source named", FORMAT_MESSAGE_IGNORE_INSERTS, ERROR_ACCESS_DENIED, ERROR_INVALID_PARAMETER},
        {"inserts without arguments", FORMAT_MESSAGE_FROM_SYSTEM, ERROR_BAD_EXE_FORMAT, ERROR_INVALID_PARAMETER},
    };
    // The second case names no message source. The third omits IGNORE_INSERTS for a message with
    // inserts and passes no arguments. Both fail with ERROR_INVALID_PARAMETER.
    for (const Case& c : cases) {
        char buf[256];
        SetLastError(kUntouchedError);
        EXPECT_EQ(FormatMessageA(c.flags, nullptr, c.id, 0, buf, sizeof buf, nullptr), 0u) << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
    }

    char* allocated = nullptr;
    SetLastError(kUntouchedError);
    EXPECT_EQ(FormatMessageA(kSystem | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr, unknown, 0,
                             reinterpret_cast<LPSTR>(&allocated), 0, nullptr),
              0u);
    EXPECT_EQ(GetLastError(), DWORD{ERROR_MR_MID_NOT_FOUND});
    // On failure the output pointer is left as it was.
    EXPECT_EQ(allocated, nullptr) << "nothing is allocated when the call fails";
}

}  // namespace
