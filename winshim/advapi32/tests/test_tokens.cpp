// Access tokens of the process and the end of the Windows session.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Environment.h"
#include "FactsImage.h"
#include "FileUtil.h"
#include "token.h"
#include "token_helpers.h"
#include "win32.h"
#include "winshim/kernel32/journal.h"
#include "winshim/programs/reboot.h"

namespace {

using winshim_tests::FactsImage;
using winshim_tests::FactsOf;
using conformance::OpenOwnToken;
using conformance::PrivilegeAttributes;

// Starts from the named system's facts and overrides only whether the image's user is an
// administrator. Each case uses this to choose the user its token stands for.
winshim::MachineFacts Facts(const char* os, bool administrator) {
    winshim::MachineFacts facts = FactsOf(os);
    facts.administrator = administrator;
    return facts;
}

// The process runs with a normal user's token, as one started with it does.
class ScopedNormalUser {
    // The variable stays set only while the object lives, so a case must open its token inside
    // that lifetime to get a normal user's token.
    testsupport::ScopedEnvironmentVariable variable_{winshim::detail::kNormalUserVariable,
                                                     winshim::detail::kNormalUserValue};
};

// Turns a SID into its "S-1-..." text. A failed conversion yields "?", so the mismatch shows up in
// the expectation and the function returns early before LocalFree, since no buffer was allocated.
std::string SidText(PSID sid) {
    LPSTR text = nullptr;
    if (!ConvertSidToStringSidA(sid, &text)) return "?";
    std::string out = text;
    LocalFree(text);
    return out;
}

// "S-1-1-0:7 S-1-5-32-544:15 ..."
std::string Groups(HANDLE token) {
    // Each group is written as "sid:attributes". The attribute numbers are sums of
    // SE_GROUP_MANDATORY 1, SE_GROUP_ENABLED_BY_DEFAULT 2, SE_GROUP_ENABLED 4, SE_GROUP_OWNER 8
    // and SE_GROUP_USE_FOR_DENY_ONLY 16. For example, 7 is an ordinary enabled group and 15 adds
    // the owner flag.
    std::vector<BYTE> buffer = conformance::TokenInformation(token, TokenGroups);
    const auto* groups = reinterpret_cast<const TOKEN_GROUPS*>(buffer.data());
    std::ostringstream out;
    for (DWORD i = 0; i < groups->GroupCount; ++i) {
        // The SIDs lie inside the caller's buffer.
        const BYTE* sid = static_cast<const BYTE*>(groups->Groups[i].Sid);
        // A SID pointer left pointing into memory other than the buffer the caller passed in would
        // fail here.
        EXPECT_TRUE(sid >= buffer.data() && sid < buffer.data() + buffer.size());
        out << (i ? " " : "") << SidText(groups->Groups[i].Sid) << ":" << groups->Groups[i].Attributes;
    }
    return out.str();
}

// These are the LowPart values that LookupPrivilegeValueA gives for the shutdown, debug and
// change-notify privileges.
constexpr DWORD kShutdown = 19;
constexpr DWORD kDebug = 20;
constexpr DWORD kChangeNotify = 23;
// This is what PrivilegeAttributes reports for a privilege the token does not hold at all. A held
// but disabled privilege reports 0 instead.
constexpr DWORD kNotHeld = conformance::kPrivilegeNotHeld;

// The call passes a one-entry list and asks for no previous state, so it needs only
// TOKEN_ADJUST_PRIVILEGES. It returns TRUE even when shutdown is not held, so callers must read
// GetLastError to tell.
BOOL EnableShutdown(HANDLE token) {
    TOKEN_PRIVILEGES change = conformance::OnePrivilege(kShutdown, SE_PRIVILEGE_ENABLED);
    return AdjustTokenPrivileges(token, FALSE, &change, 0, nullptr, nullptr);
}

// Returns the whole journal file, which stays empty when no call has logged anything under the
// current image.
std::string Journal() { return testsupport::ReadFileBytes(winshim::JournalPath()); }

// An administrator's token has Administrators as 7 plus the owner flag, giving 15. Reduced to a
// normal user, that group is 16, which means deny only. Without administrator rights the group is
// absent either way.
TEST(Tokens, GroupsFollowTheUserAndTheToken) {
    struct Case {
        bool administrator;
        bool normalUser;
        const char* groups;
    } cases[] = {
        {true, false, "S-1-1-0:7 S-1-5-32-544:15 S-1-5-32-545:7"},
        {false, false, "S-1-1-0:7 S-1-5-32-545:7"},
        // An administrator reduced to a normal user keeps the group for deny only.
        {true, true, "S-1-1-0:7 S-1-5-32-544:16 S-1-5-32-545:7"},
        {false, true, "S-1-1-0:7 S-1-5-32-545:7"},
    };
    for (const Case& c : cases) {
        FactsImage image(Facts("XP", c.administrator));
        // The object is null when the case is not a normal user. It is declared after the image,
        // so the variable is unset before the image goes away and before the next case starts.
        std::unique_ptr<ScopedNormalUser> normal(c.normalUser ? new ScopedNormalUser : nullptr);
        HANDLE token = OpenOwnToken(TOKEN_QUERY);
        EXPECT_EQ(Groups(token), c.groups) << c.administrator << c.normalUser;
        EXPECT_TRUE(CloseHandle(token));
    }
}

TEST(Tokens, UserIsTheImagesUser) {
    winshim::MachineFacts facts = Facts("XP", true);
    // This SID is set in the facts so the expectation can compare the token's user against a known
    // value.
    facts.userSid = "S-1-5-21-11-22-33-1004";
    FactsImage image(facts);
    HANDLE token = OpenOwnToken(TOKEN_QUERY);
    std::vector<BYTE> buffer = conformance::TokenInformation(token, TokenUser);
    EXPECT_EQ(SidText(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid), facts.userSid);
    CloseHandle(token);
}

// The checks run in a fixed order. First a size query, then a buffer one byte short, then an
// unsupported class, then a handle opened without TOKEN_QUERY, and last the handle that was
// already closed.
TEST(Tokens, InformationNeedsRoomQueryAccessAndAKnownClass) {
    FactsImage image(Facts("XP", true));
    HANDLE token = OpenOwnToken(TOKEN_QUERY);
    DWORD needed = 0;
    GetTokenInformation(token, TokenGroups, nullptr, 0, &needed);
    std::vector<BYTE> buffer(needed);
    DWORD size = 0;
    SetLastError(0);
    EXPECT_FALSE(GetTokenInformation(token, TokenGroups, buffer.data(), needed - 1, &size));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    // A buffer that is too small still reports the full size needed, so the caller can retry with
    // that size.
    EXPECT_EQ(size, needed);
    EXPECT_FALSE(GetTokenInformation(token, TokenSource, buffer.data(), needed, &size));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    CloseHandle(token);

    HANDLE adjustOnly = OpenOwnToken(TOKEN_ADJUST_PRIVILEGES);
    EXPECT_FALSE(GetTokenInformation(adjustOnly, TokenGroups, buffer.data(), needed, &size));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    CloseHandle(adjustOnly);

    // The handle `token` was closed above, so the layer no longer knows it.
    EXPECT_FALSE(GetTokenInformation(token, TokenGroups, buffer.data(), needed, &size));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(Tokens, ThreadsDoNotImpersonate) {
    FactsImage image(Facts("XP", true));
    // The handle starts as non-null so the case can prove that a failed call writes null into it.
    HANDLE token = reinterpret_cast<HANDLE>(1);
    EXPECT_FALSE(OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_TOKEN));
    EXPECT_EQ(token, nullptr);
}

TEST(Tokens, OnlyTheOwnProcessIsOpened) {
    FactsImage image(Facts("XP", true));
    HANDLE token = nullptr;
    // Only the current-process pseudo-handle is accepted. Any other value is refused as invalid.
    EXPECT_FALSE(OpenProcessToken(reinterpret_cast<HANDLE>(0x1234), TOKEN_QUERY, &token));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(Tokens, NoTokensOnThe9xFamily) {
    // On the 98 facts, every token call reports ERROR_CALL_NOT_IMPLEMENTED, including the name
    // lookup.
    FactsImage image(Facts("98", true));
    HANDLE token = nullptr;
    EXPECT_FALSE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CALL_NOT_IMPLEMENTED));
    EXPECT_FALSE(OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CALL_NOT_IMPLEMENTED));
    LUID luid{};
    EXPECT_FALSE(LookupPrivilegeValueA(nullptr, SE_SHUTDOWN_NAME, &luid));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CALL_NOT_IMPLEMENTED));
}

TEST(Tokens, PrivilegeNumbersByName) {
    FactsImage image(Facts("XP", true));
    struct Case {
        const char* name;
        DWORD number;
    } cases[] = {
        {SE_SHUTDOWN_NAME, 19}, {"seshutdownprivilege", 19}, {SE_DEBUG_NAME, 20}, {SE_CHANGE_NOTIFY_NAME, 23},
        {SE_BACKUP_NAME, 17},   {SE_RESTORE_NAME, 18},       {"SeCreateGlobalPrivilege", 30},
    };
    for (const Case& c : cases) {
        // Both halves of the LUID start out non-zero, so a lookup that left either half unwritten
        // would fail the checks below.
        LUID luid{0xFFFF, -1};
        ASSERT_TRUE(LookupPrivilegeValueA(nullptr, c.name, &luid)) << c.name;
        EXPECT_EQ(luid.LowPart, c.number) << c.name;
        EXPECT_EQ(luid.HighPart, 0) << c.name;
    }
    LUID luid{};
    // An empty system name means the local machine, the same as null.
    EXPECT_TRUE(LookupPrivilegeValueA("", SE_SHUTDOWN_NAME, &luid));
    EXPECT_FALSE(LookupPrivilegeValueA(nullptr, "SeNoSuchPrivilege", &luid));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_SUCH_PRIVILEGE));
    // A system name that no image knows fails as an unreachable server rather than as an unknown
    // privilege.
    EXPECT_FALSE(LookupPrivilegeValueA("NOSUCHHOST", SE_SHUTDOWN_NAME, &luid));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(RPC_S_SERVER_UNAVAILABLE));
}

// An administrator holds shutdown and debug but has them disabled (0). A plain user holds shutdown
// only. A normal user holds neither. Every token has change-notify enabled and enabled by default.
TEST(Tokens, PrivilegesHeldFollowTheUser) {
    struct Case {
        bool administrator;
        bool normalUser;
        DWORD shutdown, debug;
    } cases[] = {
        {true, false, 0, 0},
        {false, false, 0, kNotHeld},
        {true, true, kNotHeld, kNotHeld},
    };
    for (const Case& c : cases) {
        FactsImage image(Facts("XP", c.administrator));
        std::unique_ptr<ScopedNormalUser> normal(c.normalUser ? new ScopedNormalUser : nullptr);
        HANDLE token = OpenOwnToken(TOKEN_QUERY);
        EXPECT_EQ(PrivilegeAttributes(token, kShutdown), c.shutdown) << c.administrator << c.normalUser;
        EXPECT_EQ(PrivilegeAttributes(token, kDebug), c.debug) << c.administrator << c.normalUser;
        EXPECT_EQ(PrivilegeAttributes(token, kChangeNotify),
                  static_cast<DWORD>(SE_PRIVILEGE_ENABLED | SE_PRIVILEGE_ENABLED_BY_DEFAULT));
        CloseHandle(token);
    }
}

TEST(Tokens, EnabledPrivilegeHoldsForTheWholeProcess) {
    FactsImage image(Facts("XP", false));
    HANDLE adjust = OpenOwnToken(TOKEN_ADJUST_PRIVILEGES);
    // The last error is seeded with a non-zero value, so the check below proves that a successful
    // adjustment resets it to ERROR_SUCCESS.
    SetLastError(kNotHeld);
    ASSERT_TRUE(EnableShutdown(adjust));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    HANDLE query = OpenOwnToken(TOKEN_QUERY);
    // Enabling through one handle shows through a second handle, because all handles of the
    // process share one privilege state.
    EXPECT_EQ(PrivilegeAttributes(query, kShutdown), static_cast<DWORD>(SE_PRIVILEGE_ENABLED));

    // The state before, then everything off again.
    TOKEN_PRIVILEGES previous{};
    DWORD length = 0;
    HANDLE both = OpenOwnToken(TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY);
    // A null NewState is allowed only with DisableAllPrivileges. Change-notify then keeps just its
    // enabled-by-default bit, 1.
    ASSERT_TRUE(AdjustTokenPrivileges(both, TRUE, nullptr, 0, nullptr, nullptr));
    EXPECT_EQ(PrivilegeAttributes(query, kShutdown), 0u);
    EXPECT_EQ(PrivilegeAttributes(query, kChangeNotify), static_cast<DWORD>(SE_PRIVILEGE_ENABLED_BY_DEFAULT));
    ASSERT_TRUE(EnableShutdown(both));
    TOKEN_PRIVILEGES disable = conformance::OnePrivilege(kShutdown, 0);
    // Here the previous state holds one entry, so its length is the DWORD count plus one
    // LUID_AND_ATTRIBUTES. That is exactly sizeof(TOKEN_PRIVILEGES), whose array has room for one.
    ASSERT_TRUE(AdjustTokenPrivileges(both, FALSE, &disable, sizeof previous, &previous, &length));
    EXPECT_EQ(length, sizeof(TOKEN_PRIVILEGES));
    ASSERT_EQ(previous.PrivilegeCount, 1u);
    EXPECT_EQ(previous.Privileges[0].Luid.LowPart, kShutdown);
    EXPECT_EQ(previous.Privileges[0].Attributes, static_cast<DWORD>(SE_PRIVILEGE_ENABLED));
    EXPECT_EQ(PrivilegeAttributes(query, kShutdown), 0u);
    for (HANDLE h : {adjust, query, both}) CloseHandle(h);
}

TEST(Tokens, AdjustingNeedsTheRightAndReportsWhatIsNotHeld) {
    FactsImage image(Facts("XP", false));
    HANDLE query = OpenOwnToken(TOKEN_QUERY);
    // A handle with only query access may not adjust, and the refused call leaves shutdown
    // disabled.
    EXPECT_FALSE(EnableShutdown(query));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(PrivilegeAttributes(query, kShutdown), 0u);

    HANDLE adjust = OpenOwnToken(TOKEN_ADJUST_PRIVILEGES);
    TOKEN_PRIVILEGES debug = conformance::OnePrivilege(kDebug, SE_PRIVILEGE_ENABLED);
    // Debug is not held by a non-administrator. The call still succeeds but reports
    // ERROR_NOT_ALL_ASSIGNED and grants nothing.
    EXPECT_TRUE(AdjustTokenPrivileges(adjust, FALSE, &debug, 0, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ALL_ASSIGNED));
    EXPECT_EQ(PrivilegeAttributes(query, kDebug), kNotHeld);
    CloseHandle(query);
    CloseHandle(adjust);
}

// A privilege enabled under one image is disabled again under the next image, so the process's
// privilege state does not outlive its image.
TEST(Tokens, PrivilegesStartAfreshWithTheNextImage) {
    {
        FactsImage image(Facts("XP", true));
        HANDLE adjust = OpenOwnToken(TOKEN_ADJUST_PRIVILEGES);
        ASSERT_TRUE(EnableShutdown(adjust));
        CloseHandle(adjust);
    }
    FactsImage image(Facts("XP", true));
    HANDLE query = OpenOwnToken(TOKEN_QUERY);
    EXPECT_EQ(PrivilegeAttributes(query, kShutdown), 0u);
    CloseHandle(query);
}

TEST(ExitWindows, NtNeedsTheShutdownPrivilegeEnabled) {
    FactsImage image(Facts("XP", true));
    // An administrator holds shutdown, but it starts disabled. So the NT family refuses the call,
    // records no restart request and writes nothing to the journal.
    EXPECT_FALSE(ExitWindowsEx(EWX_REBOOT | EWX_FORCE, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PRIVILEGE_NOT_HELD));
    EXPECT_FALSE(winshim::RestartRequested());
    EXPECT_EQ(Journal(), "");

    HANDLE adjust = OpenOwnToken(TOKEN_ADJUST_PRIVILEGES);
    ASSERT_TRUE(EnableShutdown(adjust));
    CloseHandle(adjust);
    // Once shutdown is enabled, the call only records the request for the reboot tool and journals
    // it. It does not restart anything itself.
    EXPECT_TRUE(ExitWindowsEx(EWX_REBOOT | EWX_FORCE, 0));
    std::string request;
    EXPECT_TRUE(winshim::RestartRequested(&request));
    EXPECT_EQ(request, "restart (EWX_REBOOT | EWX_FORCE)");
    EXPECT_NE(Journal().find(" ExitWindowsEx: restart (EWX_REBOOT | EWX_FORCE); left to `winshim reboot`\n"),
              std::string::npos)
        << Journal();
}

TEST(ExitWindows, NormalUserCannotEnableIt) {
    FactsImage image(Facts("XP", true));
    ScopedNormalUser normal;
    HANDLE adjust = OpenOwnToken(TOKEN_ADJUST_PRIVILEGES);
    // A normal user holds no shutdown privilege to enable, so the adjustment reports
    // ERROR_NOT_ALL_ASSIGNED and the exit that follows is refused.
    EXPECT_TRUE(EnableShutdown(adjust));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ALL_ASSIGNED));
    CloseHandle(adjust);
    EXPECT_FALSE(ExitWindowsEx(EWX_REBOOT, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PRIVILEGE_NOT_HELD));
    EXPECT_FALSE(winshim::RestartRequested());
}

TEST(ExitWindows, LogOffAndThe9xFamilyNeedNoPrivilege) {
    {
        FactsImage image(Facts("XP", false));
        // Logging off needs no privilege and leaves no restart request pending. The 98 facts skip
        // the privilege check altogether.
        EXPECT_TRUE(ExitWindowsEx(EWX_LOGOFF, 0));
        EXPECT_FALSE(winshim::RestartRequested()) << "logging off leaves no restart pending";
        EXPECT_NE(Journal().find("ExitWindowsEx: log off (EWX_LOGOFF)"), std::string::npos) << Journal();
    }
    FactsImage image(Facts("98", false));
    EXPECT_TRUE(ExitWindowsEx(EWX_SHUTDOWN | EWX_POWEROFF, 0));
    std::string request;
    EXPECT_TRUE(winshim::RestartRequested(&request));
    EXPECT_EQ(request, "power off (EWX_SHUTDOWN | EWX_POWEROFF)");
}

TEST(ExitWindows, TheRestartToolPerformsAndClearsTheRequest) {
    FactsImage image(Facts("98", true));
    ASSERT_TRUE(ExitWindowsEx(EWX_REBOOT, 0));
    std::string report;
    // Reboot reports the pending request in its text and then clears it, so a second check finds
    // nothing pending.
    EXPECT_TRUE(winshim::Reboot(report)) << report;
    EXPECT_EQ(report, "requested by a program: restart (EWX_REBOOT)\n");
    EXPECT_FALSE(winshim::RestartRequested());
    EXPECT_NE(Journal().find("reboot: requested by a program: restart (EWX_REBOOT)"), std::string::npos);
}

}  // namespace
