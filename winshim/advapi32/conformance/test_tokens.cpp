// The process's access token, privileges by name, and the memory status.
#include <cstring>
#include <vector>

#include "conformance.h"
#include "token_helpers.h"

namespace {

using namespace conformance;

// Returns true when p points into buffer; the tests use it to show that the SIDs in token
// information live inside the buffer the call filled.
bool Inside(const std::vector<BYTE>& buffer, const void* p) {
    const BYTE* b = static_cast<const BYTE*>(p);
    return b >= buffer.data() && b < buffer.data() + buffer.size();
}

// The LowPart of the shutdown privilege's LUID, the same 19 the lookup test expects for
// SE_SHUTDOWN_NAME.
constexpr DWORD kShutdown = 19;

TEST(Token, GroupsAreListedWithTheirSidsInTheBuffer) {
    HANDLE token = OpenOwnToken(TOKEN_QUERY);
    std::vector<BYTE> buffer = TokenInformation(token, TokenGroups);
    ASSERT_GE(buffer.size(), sizeof(TOKEN_GROUPS));
    const auto* groups = reinterpret_cast<const TOKEN_GROUPS*>(buffer.data());
    ASSERT_GT(groups->GroupCount, 0u);
    PSID everyone = nullptr;
    // S-1-1-0 is the well-known Everyone SID, which the group list must contain; the call
    // allocates it, and LocalFree below frees it.
    ASSERT_TRUE(ConvertStringSidToSidA("S-1-1-0", &everyone));
    bool hasEveryone = false;
    for (DWORD i = 0; i < groups->GroupCount; ++i) {
        EXPECT_TRUE(Inside(buffer, groups->Groups[i].Sid)) << i;
        EXPECT_TRUE(IsValidSid(groups->Groups[i].Sid)) << i;
        hasEveryone = hasEveryone || EqualSid(groups->Groups[i].Sid, everyone);
    }
    EXPECT_TRUE(hasEveryone);
    LocalFree(everyone);
    EXPECT_TRUE(CloseHandle(token));
}

TEST(Token, TooSmallBufferGivesTheSizeNeeded) {
    HANDLE token = OpenOwnToken(TOKEN_QUERY);
    DWORD needed = 0;
    // Only the reported size is used here; it must exceed 1 so that needed - 1 is still a real,
    // nonzero buffer size.
    GetTokenInformation(token, TokenGroups, nullptr, 0, &needed);
    ASSERT_GT(needed, 1u);
    std::vector<BYTE> buffer(needed);
    DWORD size = 0;
    SetLastError(kUntouchedError);
    // A buffer one byte short must still fail, and must report the full size again rather than the
    // shorter one.
    EXPECT_FALSE(GetTokenInformation(token, TokenGroups, buffer.data(), needed - 1, &size));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(size, needed);
    CloseHandle(token);
}

TEST(Token, UserIsAValidSidInTheBuffer) {
    HANDLE token = OpenOwnToken(TOKEN_QUERY);
    std::vector<BYTE> buffer = TokenInformation(token, TokenUser);
    const auto* user = reinterpret_cast<const TOKEN_USER*>(buffer.data());
    EXPECT_TRUE(Inside(buffer, user->User.Sid));
    EXPECT_TRUE(IsValidSid(user->User.Sid));
    CloseHandle(token);
}

TEST(Token, QueryNeedsQueryAccess) {
    HANDLE token = OpenOwnToken(TOKEN_ADJUST_PRIVILEGES);
    BYTE buffer[512];
    DWORD size = 0;
    SetLastError(kUntouchedError);
    // A real buffer is passed, so the failure can only come from the token lacking TOKEN_QUERY.
    EXPECT_FALSE(GetTokenInformation(token, TokenGroups, buffer, sizeof buffer, &size));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    CloseHandle(token);
}

TEST(Token, ThreadWithoutImpersonationHasNone) {
    HANDLE token = nullptr;
    SetLastError(kUntouchedError);
    // Without impersonation there is no thread token, whether access is checked as the process
    // (TRUE) or as the thread (FALSE).
    EXPECT_FALSE(OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_TOKEN));
    EXPECT_FALSE(OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, FALSE, &token));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_TOKEN));
}

TEST(Privilege, WellKnownNumbersWithoutRegardToCase) {
    // Each privilege name is paired with the LowPart of its LUID; the all-lowercase shutdown name
    // checks that the lookup ignores case.
    struct Case {
        const char* name;
        DWORD number;
    } cases[] = {
        {SE_SHUTDOWN_NAME, 19},         {"seshutdownprivilege", 19}, {SE_DEBUG_NAME, 20},
        {SE_CHANGE_NOTIFY_NAME, 23},    {SE_BACKUP_NAME, 17},        {SE_RESTORE_NAME, 18},
        {SE_TAKE_OWNERSHIP_NAME, 9},    {SE_SECURITY_NAME, 8},       {SE_LOAD_DRIVER_NAME, 10},
        {SE_REMOTE_SHUTDOWN_NAME, 24},  {SE_UNDOCK_NAME, 25},
    };
    for (const Case& c : cases) {
        // Both parts start as junk, so a call that leaves either one unset fails the checks.
        LUID luid{0xFFFF, -1};
        ASSERT_TRUE(LookupPrivilegeValueA(nullptr, c.name, &luid)) << c.name << " " << GetLastError();
        EXPECT_EQ(luid.LowPart, c.number) << c.name;
        EXPECT_EQ(luid.HighPart, 0) << c.name;
    }
    LUID luid{};
    SetLastError(kUntouchedError);
    EXPECT_FALSE(LookupPrivilegeValueA(nullptr, "SeNoSuchPrivilege", &luid));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_SUCH_PRIVILEGE));
}

TEST(Privilege, ShutdownEnabledAndDisabledAgain) {
    HANDLE token = OpenOwnToken(TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY);
    TOKEN_PRIVILEGES wanted = OnePrivilege(kShutdown, SE_PRIVILEGE_ENABLED);
    SetLastError(kUntouchedError);
    // ERROR_SUCCESS is checked as well, because AdjustTokenPrivileges can return TRUE yet report
    // that not every privilege was assigned.
    ASSERT_TRUE(AdjustTokenPrivileges(token, FALSE, &wanted, 0, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(PrivilegeAttributes(token, kShutdown) & SE_PRIVILEGE_ENABLED, static_cast<DWORD>(SE_PRIVILEGE_ENABLED));

    TOKEN_PRIVILEGES previous{};
    DWORD length = 0;
    // Attributes of 0 disable the privilege. This time the previous state is requested, and it
    // must list exactly shutdown, still enabled, in sizeof(TOKEN_PRIVILEGES) bytes.
    wanted.Privileges[0].Attributes = 0;
    ASSERT_TRUE(AdjustTokenPrivileges(token, FALSE, &wanted, sizeof previous, &previous, &length));
    EXPECT_EQ(length, sizeof(TOKEN_PRIVILEGES));
    ASSERT_EQ(previous.PrivilegeCount, 1u);
    EXPECT_EQ(previous.Privileges[0].Luid.LowPart, kShutdown);
    EXPECT_EQ(previous.Privileges[0].Attributes & SE_PRIVILEGE_ENABLED, static_cast<DWORD>(SE_PRIVILEGE_ENABLED));
    EXPECT_EQ(PrivilegeAttributes(token, kShutdown) & SE_PRIVILEGE_ENABLED, 0u);
    CloseHandle(token);
}

TEST(Privilege, AdjustingNeedsTheRight) {
    HANDLE token = OpenOwnToken(TOKEN_QUERY);
    TOKEN_PRIVILEGES wanted = OnePrivilege(kShutdown, SE_PRIVILEGE_ENABLED);
    SetLastError(kUntouchedError);
    // TOKEN_QUERY alone lacks TOKEN_ADJUST_PRIVILEGES, so the change must be refused.
    EXPECT_FALSE(AdjustTokenPrivileges(token, FALSE, &wanted, 0, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    CloseHandle(token);
}

TEST(Memory, StatusShape) {
    MEMORYSTATUS status;
    // Filling the struct with 0xAB makes any field the call leaves alone show a wrong value;
    // dwLength in particular is never set before the call, so the call must fill it.
    std::memset(&status, 0xAB, sizeof status);
    GlobalMemoryStatus(&status);
    EXPECT_EQ(status.dwLength, sizeof(MEMORYSTATUS));
    EXPECT_GT(status.dwTotalPhys, 0u);
    EXPECT_LE(status.dwAvailPhys, status.dwTotalPhys);
    // The memory load is a percentage.
    EXPECT_LE(status.dwMemoryLoad, 100u);
    EXPECT_GT(status.dwTotalVirtual, 0u);
    EXPECT_LE(status.dwAvailVirtual, status.dwTotalVirtual);
    EXPECT_LE(status.dwAvailPageFile, status.dwTotalPageFile);
}

}  // namespace
