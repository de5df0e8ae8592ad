/*
 * Tests that kernel32's system-information calls report what a machine-facts image describes:
 * WOW64 state, processor architecture and count, languages and locale, computer and user names,
 * and memory size. Each case constructs its own FactsImage, either from FactsOf an OS name
 * (optionally edited) or from INI text, before calling the API under test. Other tests check
 * module and entry-point lookup through GetModuleHandleA and GetProcAddress. MissingEntryPoint
 * uses a testing hook to hide one export for a single scope, so a program's run-time probe for
 * IsWow64Process can be seen both failing and succeeding.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "FactsImage.h"
#include "win32.h"
#include "winshim/testing.h"

namespace {

using winshim_tests::FactsImage;
using winshim_tests::FactsOf;

// Signature for calling IsWow64Process through a pointer obtained from GetProcAddress, the way a
// program that must also start on systems without it would.
typedef BOOL(WINAPI* IsWow64ProcessFn)(HANDLE, PBOOL);

// How the programs ask whether they run under WOW64: the entry point is
// looked up at run time, and a system without it is not 64-bit.
bool ProgramSeesWow64() {
    HMODULE kernel32 = GetModuleHandleA("kernel32");
    if (!kernel32) return false;
    // When MissingEntryPoint hides the export, this pointer is null and the function reports false
    // without calling anything.
    auto fn = reinterpret_cast<IsWow64ProcessFn>(
        reinterpret_cast<void (*)()>(GetProcAddress(kernel32, "IsWow64Process")));
    BOOL wow64 = FALSE;
    // Short-circuit order matters: fn is called only when it was found, and a failing call makes
    // the result false.
    return fn && fn(GetCurrentProcess(), &wow64) && wow64;
}

// Restores an entry point however the test ends.
class MissingEntryPoint {
public:
    // Hides the entry point as soon as the object is built. Only the pointers are kept, so module
    // and name must outlive the object; the shown uses pass string literals.
    MissingEntryPoint(const char* module, const char* name) : module_(module), name_(name) {
        winshim::testing::SetEntryPointMissing(module_, name_, true);
    }
    ~MissingEntryPoint() { winshim::testing::SetEntryPointMissing(module_, name_, false); }

private:
    const char* module_;
    const char* name_;
};

// One row of expected architecture facts for each OS image name.
struct ArchitectureCase {
    const char* os;
    BOOL wow64;
    WORD architecture;
    DWORD processorType;
};

// The 64-bit image names expect WOW64 with AMD64 and PROCESSOR_AMD_X8664; all others expect Intel
// and Pentium without WOW64.
const ArchitectureCase kArchitectures[] = {
    {"98", FALSE, PROCESSOR_ARCHITECTURE_INTEL, PROCESSOR_INTEL_PENTIUM},
    {"2000", FALSE, PROCESSOR_ARCHITECTURE_INTEL, PROCESSOR_INTEL_PENTIUM},
    {"XP", FALSE, PROCESSOR_ARCHITECTURE_INTEL, PROCESSOR_INTEL_PENTIUM},
    {"XP64", TRUE, PROCESSOR_ARCHITECTURE_AMD64, PROCESSOR_AMD_X8664},
    {"VISTA", FALSE, PROCESSOR_ARCHITECTURE_INTEL, PROCESSOR_INTEL_PENTIUM},
    {"VISTA64", TRUE, PROCESSOR_ARCHITECTURE_AMD64, PROCESSOR_AMD_X8664},
};

TEST(SysInfo, Wow64AndArchitectureFollowTheImage) {
    for (const ArchitectureCase& c : kArchitectures) {
        SCOPED_TRACE(c.os);
        const winshim::MachineFacts facts = FactsOf(c.os);
        FactsImage image(facts);

        // Starting from the opposite of the expected value makes the check fail if the call
        // returns TRUE without writing its output.
        BOOL wow64 = !c.wow64;
        ASSERT_TRUE(IsWow64Process(GetCurrentProcess(), &wow64));
        EXPECT_EQ(wow64, c.wow64);
        // Also checks the run-time lookup route that programs use, not only the direct call.
        EXPECT_EQ(ProgramSeesWow64(), c.wow64 == TRUE);

        SYSTEM_INFO si, native;
        // The 0xCC fill means any field the calls leave unwritten holds junk and fails the checks
        // below.
        std::memset(&si, 0xCC, sizeof si);
        std::memset(&native, 0xCC, sizeof native);
        GetSystemInfo(&si);
        GetNativeSystemInfo(&native);
        // Both structures are held to the same expectations, so on these images
        // GetNativeSystemInfo reports the same values as GetSystemInfo.
        for (const SYSTEM_INFO* info : {&si, &native}) {
            EXPECT_EQ(info->wProcessorArchitecture, c.architecture);
            EXPECT_EQ(info->dwProcessorType, c.processorType);
            EXPECT_EQ(info->dwNumberOfProcessors, facts.processors);
            // One low bit per processor: with 4 processors, (1 << 4) - 1 = 0xF.
            EXPECT_EQ(info->dwActiveProcessorMask, (DWORD_PTR{1} << facts.processors) - 1);
            EXPECT_EQ(info->dwPageSize, 4096u);
            EXPECT_EQ(info->dwAllocationGranularity, 65536u);
            EXPECT_EQ(info->wReserved, 0);
            EXPECT_LT(info->lpMinimumApplicationAddress, info->lpMaximumApplicationAddress);
        }
    }
}

// The count is clamped: 0 and the unparsable "lots" give 1 processor; 64 and -1 give 32 processors
// with all 32 mask bits set.
TEST(SysInfo, ProcessorCountFromMachineIniStaysSane) {
    struct Case {
        const char* value;
        DWORD processors;
        DWORD_PTR mask;
    } cases[] = {
        {"4", 4, 0xF}, {"0", 1, 0x1}, {"64", 32, 0xFFFFFFFF}, {"lots", 1, 0x1}, {"-1", 32, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        FactsImage image(std::string("[Machine]\nOS=XP\nProcessors=") + c.value + "\n");
        SYSTEM_INFO si;
        GetSystemInfo(&si);
        EXPECT_EQ(si.dwNumberOfProcessors, c.processors);
        EXPECT_EQ(si.dwActiveProcessorMask, c.mask);
    }
}

TEST(SysInfo, IsWow64ProcessRefusesOtherHandles) {
    FactsImage image(FactsOf("XP64"));
    // Null, an arbitrary value and -2 are all refused; only the current-process pseudo handle, -1,
    // is accepted.
    for (HANDLE bad : {static_cast<HANDLE>(nullptr), reinterpret_cast<HANDLE>(0x1234),
                       reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-2))}) {
        // 7 is neither TRUE nor FALSE, so the check after the call shows the output was left
        // untouched on failure.
        BOOL wow64 = 7;
        SetLastError(0);
        EXPECT_FALSE(IsWow64Process(bad, &wow64));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
        EXPECT_EQ(wow64, 7);
    }
    SetLastError(0);
    // With a valid handle, a null output pointer fails with ERROR_NOACCESS rather than
    // ERROR_INVALID_HANDLE.
    EXPECT_FALSE(IsWow64Process(GetCurrentProcess(), nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOACCESS));
    // The process handle is the pseudo handle that Windows gives.
    EXPECT_EQ(GetCurrentProcess(), reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1)));
}

// IDs are read in decimal or hex: 1041 is 0x0411 and 1033 is 0x0409. With both keys absent, both
// IDs fall back to 0x0409.
TEST(SysInfo, LanguagesFromTheImage) {
    struct Case {
        const char* ini;
        LANGID user, system;
    } cases[] = {
        {"UserDefaultLangID=1041\nSystemDefaultLangID=1033\n", 0x0411, 0x0409},
        {"UserDefaultLangID=0x0804\nSystemDefaultLangID=0x0804\n", 0x0804, 0x0804},
        {"", 0x0409, 0x0409},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        FactsImage image(std::string("[Machine]\nOS=XP\n") + c.ini);
        EXPECT_EQ(GetUserDefaultLangID(), c.user);
        EXPECT_EQ(GetSystemDefaultLangID(), c.system);
        // Each LCID is expected to equal its LANGID widened, with no extra bits set.
        EXPECT_EQ(GetUserDefaultLCID(), static_cast<LCID>(c.user));
        EXPECT_EQ(GetSystemDefaultLCID(), static_cast<LCID>(c.system));
    }
}

TEST(SysInfo, NamesFromTheImage) {
    winshim::MachineFacts facts = FactsOf("XP");
    facts.computerName = "ACCOUNTING-PC-NUMBER7";
    facts.userName = "Marie Curie";
    FactsImage image(facts);

    // A NetBIOS name keeps its first 15 characters.
    char computer[16];
    // Passed in as the buffer capacity, 16 including the terminator; it comes back as the copied
    // length, 15, without the terminator.
    DWORD size = sizeof computer;
    ASSERT_TRUE(GetComputerNameA(computer, &size));
    EXPECT_STREQ(computer, "ACCOUNTING-PC-N");
    EXPECT_EQ(size, 15u);

    char user[32];
    // 5 is too small for "Marie Curie" (11 characters). The failed call reports 12, the length
    // plus terminator, and that same size feeds the retry.
    size = 5;
    SetLastError(0);
    EXPECT_FALSE(GetUserNameA(user, &size));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(size, 12u);
    ASSERT_TRUE(GetUserNameA(user, &size));
    EXPECT_STREQ(user, "Marie Curie");
    // After success the size stays 12, counting the terminator, unlike GetComputerNameA's 15.
    EXPECT_EQ(size, 12u);

    // A null size pointer fails with ERROR_INVALID_PARAMETER.
    EXPECT_FALSE(GetComputerNameA(computer, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// User-default queries follow userLangId and system-default queries follow systemLangId, each
// mapped to its language and country codes.
TEST(SysInfo, UserLocaleFollowsTheUsersLanguage) {
    struct Case {
        LANGID user, system;
        const char* userLanguage;
        const char* userCountry;
        const char* systemLanguage;
    };
    const Case cases[] = {
        {0x0411, 0x0409, "ja", "JP", "en"},
        {0x0c07, 0x0407, "de", "AT", "de"},
        {0x0804, 0x0404, "zh", "CN", "zh"},
        {0x0814, 0x0409, "nn", "NO", "en"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user);
        winshim::MachineFacts facts = FactsOf("XP");
        facts.userLangId = c.user;
        facts.systemLangId = c.system;
        FactsImage image(facts);
        char text[8];
        // The count includes the terminator: a two-letter code plus its null gives 3.
        ASSERT_EQ(GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SISO639LANGNAME, text, sizeof text), 3);
        EXPECT_STREQ(text, c.userLanguage);
        // LOCALE_NEUTRAL is expected to resolve to the user's locale, e.g. AT for 0x0c07.
        ASSERT_GT(GetLocaleInfoA(LOCALE_NEUTRAL, LOCALE_SISO3166CTRYNAME, text, sizeof text), 0);
        EXPECT_STREQ(text, c.userCountry);
        ASSERT_GT(GetLocaleInfoA(LOCALE_SYSTEM_DEFAULT, LOCALE_SISO639LANGNAME, text, sizeof text), 0);
        EXPECT_STREQ(text, c.systemLanguage);
    }
}

// The country query fails, returning 0 with ERROR_INVALID_PARAMETER.
TEST(SysInfo, UserLanguageWithoutLocaleFails) {
    winshim::MachineFacts facts = FactsOf("XP");
    facts.userLangId = 0x0009;  // a primary language alone names no locale
    FactsImage image(facts);
    char text[8];
    SetLastError(0);
    EXPECT_EQ(GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SISO3166CTRYNAME, text, sizeof text), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// Names match without regard to case, with or without ".dll". Empty, partial, doubled-extension
// and full-path names fail with ERROR_MOD_NOT_FOUND.
TEST(SysInfo, ModuleHandlesByName) {
    HMODULE kernel32 = GetModuleHandleA("kernel32");
    ASSERT_NE(kernel32, nullptr);
    for (const char* name : {"kernel32.dll", "KERNEL32.DLL", "Kernel32", "kernel32.DLL"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(GetModuleHandleA(name), kernel32);
    }
    for (const char* name : {"", "user32.dll", "kernel", "kernel32.dl", "kernel32.dll.dll", "C:\\kernel32.dll"}) {
        SCOPED_TRACE(name);
        SetLastError(0);
        EXPECT_EQ(GetModuleHandleA(name), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    }
    // The program's own module.
    HMODULE self = GetModuleHandleA(nullptr);
    EXPECT_NE(self, nullptr);
    EXPECT_NE(self, kernel32);
}

// GetProcAddress must return the very functions linked into the test, so calling through the
// pointer reaches the same code as a direct call.
TEST(SysInfo, ProcAddressesOfKernel32) {
    HMODULE kernel32 = GetModuleHandleA("KERNEL32.DLL");
    ASSERT_NE(kernel32, nullptr);
    struct Case {
        const char* name;
        void (*expected)();
    } found[] = {
        {"IsWow64Process", reinterpret_cast<void (*)()>(&IsWow64Process)},
        {"GetNativeSystemInfo", reinterpret_cast<void (*)()>(&GetNativeSystemInfo)},
        {"GetUserDefaultLangID", reinterpret_cast<void (*)()>(&GetUserDefaultLangID)},
        {"MultiByteToWideChar", reinterpret_cast<void (*)()>(&MultiByteToWideChar)},
    };
    for (const Case& c : found) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(reinterpret_cast<void (*)()>(GetProcAddress(kernel32, c.name)), c.expected);
    }

    struct Missing {
        HMODULE module;
        LPCSTR name;
        DWORD error;
    } missing[] = {
        {kernel32, "IsWow64ProcessEx", ERROR_PROC_NOT_FOUND},
        {kernel32, "iswow64process", ERROR_PROC_NOT_FOUND},  // names keep their case
        {kernel32, "", ERROR_PROC_NOT_FOUND},
        {kernel32, reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(1)), ERROR_PROC_NOT_FOUND},  // an ordinal
        {nullptr, "IsWow64Process", ERROR_PROC_NOT_FOUND},  // the program exports nothing
        {reinterpret_cast<HMODULE>(0x1234), "IsWow64Process", ERROR_MOD_NOT_FOUND},
    };
    for (const Missing& m : missing) {
        // Values up to 0xFFFF are ordinals rather than string pointers, so the trace uses a label
        // instead of reading them as text.
        SCOPED_TRACE(reinterpret_cast<uintptr_t>(m.name) > 0xFFFF ? m.name : "ordinal");
        SetLastError(0);
        EXPECT_EQ(GetProcAddress(m.module, m.name), nullptr);
        EXPECT_EQ(GetLastError(), m.error);
    }
}

// WOW64 is visible on VISTA64, hidden inside the scope, and visible again once the destructor
// restores the export.
TEST(SysInfo, EntryPointCanBeMadeMissing) {
    FactsImage image(FactsOf("VISTA64"));
    ASSERT_TRUE(ProgramSeesWow64());
    {
        MissingEntryPoint gone("Kernel32.dll", "IsWow64Process");
        HMODULE kernel32 = GetModuleHandleA("kernel32");
        SetLastError(0);
        EXPECT_EQ(GetProcAddress(kernel32, "IsWow64Process"), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
        // A system without the entry point is taken for a 32-bit one.
        EXPECT_FALSE(ProgramSeesWow64());
        // Only that entry point is gone.
        EXPECT_NE(GetProcAddress(kernel32, "GetNativeSystemInfo"), nullptr);
    }
    EXPECT_TRUE(ProgramSeesWow64());
}

}  // namespace

TEST(SysInfo, MemoryAsA32BitProgramSeesIt) {
    struct Case {
        DWORD memoryMB;
        SIZE_T totalPhys;
    } cases[] = {
        {512, SIZE_T{512} << 20},
        {2047, SIZE_T{2047} << 20},
        // Beyond 2 GB a program that is not large-address aware sees 2 GB.
        {3072, SIZE_T{2048} << 20},
        {16384, SIZE_T{2048} << 20},
    };
    for (const Case& c : cases) {
        winshim::MachineFacts facts = FactsOf("XP");
        facts.memoryMB = c.memoryMB;
        FactsImage image(facts);
        MEMORYSTATUS status;
        // The test never sets dwLength, so after the 0xAB fill the check on it shows the call
        // writes dwLength itself.
        std::memset(&status, 0xAB, sizeof status);
        GlobalMemoryStatus(&status);
        EXPECT_EQ(status.dwLength, sizeof(MEMORYSTATUS));
        EXPECT_EQ(status.dwTotalPhys, c.totalPhys) << c.memoryMB;
        EXPECT_LE(status.dwAvailPhys, status.dwTotalPhys);
        EXPECT_LE(status.dwMemoryLoad, 100u);
        EXPECT_LE(status.dwAvailPageFile, status.dwTotalPageFile);
        // Total virtual memory is fixed at 0x7FFE0000 whatever memoryMB is.
        EXPECT_EQ(status.dwTotalVirtual, SIZE_T{0x7FFE0000});
        EXPECT_LE(status.dwAvailVirtual, status.dwTotalVirtual);
    }
}
