// Access tokens of the process: opening them, their user, groups and
// privileges. A token is described by whom it stands for (the image's user,
// or that user reduced to a normal user); only its privileges change.
#include "winshim/advapi32/tokens.h"

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "layer_state.h"
#include "security_internal.h"
#include "inifile.h"
#include "token.h"
#include "winshim/errors.h"
#include "winshim/image.h"
#include "winshim/sysinfo.h"

namespace winshim::detail {

namespace {

// One row of the table that maps each privilege name to its LUID LowPart.
struct PrivilegeName {
    DWORD number;
    const char* name;
};

// The numbers are fixed on every Windows.
constexpr PrivilegeName kPrivileges[] = {
    {2, "SeCreateTokenPrivilege"},
    {3, "SeAssignPrimaryTokenPrivilege"},
    {4, "SeLockMemoryPrivilege"},
    {5, "SeIncreaseQuotaPrivilege"},
    {6, "SeMachineAccountPrivilege"},
    {7, "SeTcbPrivilege"},
    {8, "SeSecurityPrivilege"},
    {9, "SeTakeOwnershipPrivilege"},
    {10, "SeLoadDriverPrivilege"},
    {11, "SeSystemProfilePrivilege"},
    {12, "SeSystemtimePrivilege"},
    {13, "SeProfileSingleProcessPrivilege"},
    {14, "SeIncreaseBasePriorityPrivilege"},
    {15, "SeCreatePagefilePrivilege"},
    {16, "SeCreatePermanentPrivilege"},
    {17, "SeBackupPrivilege"},
    {18, "SeRestorePrivilege"},
    {19, "SeShutdownPrivilege"},
    {20, "SeDebugPrivilege"},
    {21, "SeAuditPrivilege"},
    {22, "SeSystemEnvironmentPrivilege"},
    {23, "SeChangeNotifyPrivilege"},
    {24, "SeRemoteShutdownPrivilege"},
    {25, "SeUndockPrivilege"},
    {26, "SeSyncAgentPrivilege"},
    {27, "SeEnableDelegationPrivilege"},
    {28, "SeManageVolumePrivilege"},
    {29, "SeImpersonatePrivilege"},
    {30, "SeCreateGlobalPrivilege"},
};

// Every token holds this privilege, enabled and enabled by default.
constexpr DWORD kChangeNotifyPrivilege = 23;
// Every token that is not a normal user's holds undock and shutdown, both disabled.
constexpr DWORD kUndockPrivilege = 25;
// What an administrator holds besides a user's privileges.
constexpr DWORD kAdministratorPrivileges[] = {5, 8, 9, 10, 11, 12, 13, 14, 15, 17, 18, 20, 22, 24, 28, 29, 30};

// Sets the last error and returns FALSE, so each failing path of an API is a single return.
BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// Tokens do not exist on the 9x family.
bool TokensExist() {
    // On the 9x family, every token API fails through this check before it looks at any argument.
    if (Machine().nt) return true;
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return false;
}

// MAXIMUM_ALLOWED becomes TOKEN_ALL_ACCESS, and each generic bit adds its token rights. The
// generic bits themselves are then stripped. For example, GENERIC_READ yields TOKEN_READ, which
// includes TOKEN_QUERY, so such a handle can be queried.
DWORD MapTokenAccess(DWORD access) {
    if (access & MAXIMUM_ALLOWED) access = (access & ~MAXIMUM_ALLOWED) | TOKEN_ALL_ACCESS;
    if (access & GENERIC_READ) access |= TOKEN_READ;
    if (access & GENERIC_WRITE)
        access |= STANDARD_RIGHTS_WRITE | TOKEN_ADJUST_PRIVILEGES | TOKEN_ADJUST_GROUPS | TOKEN_ADJUST_DEFAULT;
    if (access & GENERIC_EXECUTE) access |= STANDARD_RIGHTS_EXECUTE | TOKEN_IMPERSONATE;
    if (access & GENERIC_ALL) access |= TOKEN_ALL_ACCESS;
    return access & ~(GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | GENERIC_ALL);
}

// The state is created lazily under a static mutex, so two threads never attach different states
// to one token. Tokens opened by OpenProcessToken already carry the process's state.
std::shared_ptr<TokenPrivilegeState> PrivilegesOf(Token& token) {
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    if (!token.privileges) token.privileges = std::make_shared<TokenPrivilegeState>();
    return token.privileges;
}

struct Group {
    const char* sid;
    DWORD attributes;
};

// The value is 1|2|4, which is 7 in the tests' group strings.
constexpr DWORD kGroupEnabled = SE_GROUP_MANDATORY | SE_GROUP_ENABLED_BY_DEFAULT | SE_GROUP_ENABLED;

// The groups are Everyone, then Administrators only when the image's user is an administrator,
// then Users. An administrator's full token marks Administrators as owner too, giving 15.
std::vector<Group> GroupsOf(const Token& token) {
    std::vector<Group> groups = {{"S-1-1-0", kGroupEnabled}};
    // A normal user's token keeps the Administrators group, for deny only,
    // as the Safer API reduces an administrator's token.
    if (Machine().administrator)
        groups.push_back(
            {"S-1-5-32-544", static_cast<DWORD>(token.normalUser ? SE_GROUP_USE_FOR_DENY_ONLY
                                                                 : kGroupEnabled | SE_GROUP_OWNER)});
    groups.push_back({"S-1-5-32-545", kGroupEnabled});
    return groups;
}

// Writes the array of SIDs with attributes at entries, the SIDs after it;
// the caller has checked the size.
void WriteSidList(BYTE* buffer, size_t entriesOffset, const std::vector<Bytes>& sids,
                  const std::vector<DWORD>& attributes) {
    // Entries come first, then the SIDs packed back to back. Each Sid pointer points into this
    // buffer, so copying the buffer elsewhere requires the pointers to be rebased.
    auto* entries = reinterpret_cast<SID_AND_ATTRIBUTES*>(buffer + entriesOffset);
    BYTE* next = buffer + entriesOffset + sids.size() * sizeof(SID_AND_ATTRIBUTES);
    for (size_t i = 0; i < sids.size(); ++i) {
        std::memcpy(next, sids[i].data(), sids[i].size());
        entries[i].Sid = next;
        entries[i].Attributes = attributes[i];
        next += sids[i].size();
    }
}

// This must follow the same layout as WriteSidList. Entries are at the offset, then the SIDs. A
// SID takes 8 bytes plus 4 per subauthority, so S-1-1-0 is 12 bytes and S-1-5-32-544 is 16.
size_t SidListSize(size_t entriesOffset, const std::vector<Bytes>& sids) {
    size_t size = entriesOffset + sids.size() * sizeof(SID_AND_ATTRIBUTES);
    for (const Bytes& sid : sids) size += sid.size();
    return size;
}

// The information of one class, laid out in out; false for a class that the
// layer does not provide.
bool TokenInformation(Token& token, TOKEN_INFORMATION_CLASS kind, std::vector<BYTE>& out) {
    std::vector<Bytes> sids;
    std::vector<DWORD> attributes;
    switch (kind) {
    case TokenUser: {
        Bytes sid;
        // The user is the image's current user SID, with attributes 0.
        SidFromString(CurrentUserSidString(), sid);
        sids.push_back(sid);
        attributes.push_back(0);
        out.assign(SidListSize(offsetof(TOKEN_USER, User), sids), 0);
        WriteSidList(out.data(), offsetof(TOKEN_USER, User), sids, attributes);
        return true;
    }
    case TokenGroups: {
        for (const Group& group : GroupsOf(token)) {
            Bytes sid;
            SidFromString(group.sid, sid);
            sids.push_back(sid);
            attributes.push_back(group.attributes);
        }
        out.assign(SidListSize(offsetof(TOKEN_GROUPS, Groups), sids), 0);
        // The count goes in before the entries, using the same offset that SidListSize reserved.
        reinterpret_cast<TOKEN_GROUPS*>(out.data())->GroupCount = static_cast<DWORD>(sids.size());
        WriteSidList(out.data(), offsetof(TOKEN_GROUPS, Groups), sids, attributes);
        return true;
    }
    case TokenPrivileges: {
        // The state is filled on first use and read under its own mutex. The map's order puts the
        // privileges in ascending number.
        auto state = PrivilegesOf(token);
        std::lock_guard<std::mutex> lock(state->mutex);
        FillTokenPrivileges(*state, token.normalUser);
        out.assign(offsetof(TOKEN_PRIVILEGES, Privileges) + state->held.size() * sizeof(LUID_AND_ATTRIBUTES), 0);
        auto* list = reinterpret_cast<TOKEN_PRIVILEGES*>(out.data());
        list->PrivilegeCount = static_cast<DWORD>(state->held.size());
        DWORD i = 0;
        for (const auto& [number, attrs] : state->held) {
            list->Privileges[i].Luid = LUID{number, 0};
            list->Privileges[i].Attributes = attrs;
            ++i;
        }
        return true;
    }
    // An unsupported class makes GetTokenInformation fail with ERROR_INVALID_PARAMETER.
    default:
        return false;
    }
}

}  // namespace

// The state is filled once only, so the normalUser of the first caller decides its contents. A
// normal user gets change-notify only. Others also get shutdown and undock, disabled, and
// administrators add the listed privileges, also disabled.
void FillTokenPrivileges(TokenPrivilegeState& state, bool normalUser) {
    if (state.filled) return;
    state.filled = true;
    state.held[kChangeNotifyPrivilege] = SE_PRIVILEGE_ENABLED | SE_PRIVILEGE_ENABLED_BY_DEFAULT;
    if (normalUser) return;
    state.held[kShutdownPrivilege] = 0;
    state.held[kUndockPrivilege] = 0;
    if (Machine().administrator)
        for (DWORD number : kAdministratorPrivileges) state.held[number] = 0;
}

// Returns true only when the process's state holds the privilege with its enabled bit set. A held
// but disabled privilege counts as false.
bool ProcessPrivilegeEnabled(DWORD privilege) {
    auto state = ProcessTokenPrivileges();
    std::lock_guard<std::mutex> lock(state->mutex);
    FillTokenPrivileges(*state, ProcessIsNormalUser());
    auto it = state->held.find(privilege);
    return it != state->held.end() && (it->second & SE_PRIVILEGE_ENABLED);
}

}  // namespace winshim::detail

using winshim::detail::Token;

// The 9x check and the null out-pointer check come first. The output handle is then cleared before
// the process handle is checked, so a failure leaves it null.
extern "C" BOOL WINAPI OpenProcessToken(HANDLE ProcessHandle, DWORD DesiredAccess, PHANDLE TokenHandle) {
    using namespace winshim::detail;
    if (!TokensExist()) return FALSE;
    if (!TokenHandle) return Fail(ERROR_NOACCESS);
    *TokenHandle = nullptr;
    if (ProcessHandle != GetCurrentProcess()) return Fail(ERROR_INVALID_HANDLE);
    auto token = std::make_shared<Token>();
    token->normalUser = ProcessIsNormalUser();
    token->access = MapTokenAccess(DesiredAccess);
    // Every handle shares the process's privilege state, which is why a change made through one
    // handle shows through all of them.
    token->privileges = ProcessTokenPrivileges();
    *TokenHandle = AddHandle(token);
    return TRUE;
}

// Threads never impersonate, so a valid thread handle always fails with ERROR_NO_TOKEN. The access
// and open-as-self arguments are ignored.
extern "C" BOOL WINAPI OpenThreadToken(HANDLE ThreadHandle, DWORD, BOOL, PHANDLE TokenHandle) {
    using namespace winshim::detail;
    if (!TokensExist()) return FALSE;
    if (!TokenHandle) return Fail(ERROR_NOACCESS);
    *TokenHandle = nullptr;
    if (ThreadHandle != GetCurrentThread() && !FindHandle(ThreadHandle)) return Fail(ERROR_INVALID_HANDLE);
    return Fail(ERROR_NO_TOKEN);
}

// Checks run in order: handle, TOKEN_QUERY access, ReturnLength, then class. Only after that is
// the size set and compared, so even a null or short buffer learns the full size.
extern "C" BOOL WINAPI GetTokenInformation(HANDLE TokenHandle, TOKEN_INFORMATION_CLASS TokenInformationClass,
                                           LPVOID TokenInformation, DWORD TokenInformationLength,
                                           PDWORD ReturnLength) {
    using namespace winshim::detail;
    if (!TokensExist()) return FALSE;
    auto token = HandleAs<Token>(TokenHandle);
    if (!token) return Fail(ERROR_INVALID_HANDLE);
    if (!(token->access & TOKEN_QUERY)) return Fail(ERROR_ACCESS_DENIED);
    if (!ReturnLength) return Fail(ERROR_NOACCESS);
    std::vector<BYTE> info;
    if (!winshim::detail::TokenInformation(*token, TokenInformationClass, info)) return Fail(ERROR_INVALID_PARAMETER);
    *ReturnLength = static_cast<DWORD>(info.size());
    if (!TokenInformation || TokenInformationLength < info.size()) return Fail(ERROR_INSUFFICIENT_BUFFER);
    // The SIDs are addressed where they land in the caller's buffer.
    auto* target = static_cast<BYTE*>(TokenInformation);
    std::memcpy(target, info.data(), info.size());
    // Only the user and group classes carry SID pointers. Privileges are stored by value and need
    // no rebasing.
    if (TokenInformationClass == TokenUser || TokenInformationClass == TokenGroups) {
        const size_t count =
            TokenInformationClass == TokenUser ? 1 : reinterpret_cast<TOKEN_GROUPS*>(target)->GroupCount;
        const size_t offset =
            TokenInformationClass == TokenUser ? offsetof(TOKEN_USER, User) : offsetof(TOKEN_GROUPS, Groups);
        auto* entries = reinterpret_cast<SID_AND_ATTRIBUTES*>(target + offset);
        // Each pointer keeps its offset from the layer's copy and gains the caller's base instead.
        // For example, a SID at info.data()+40 ends up at target+40.
        for (size_t i = 0; i < count; ++i)
            entries[i].Sid = target + (static_cast<BYTE*>(entries[i].Sid) - info.data());
    }
    return TRUE;
}

extern "C" BOOL WINAPI LookupPrivilegeValueA(LPCSTR lpSystemName, LPCSTR lpName, PLUID lpLuid) {
    using namespace winshim::detail;
    if (!TokensExist()) return FALSE;
    if (!lpName || !lpLuid) return Fail(ERROR_NOACCESS);
    // A null or empty system name means this machine. Any other name must belong to a known image.
    if (lpSystemName && *lpSystemName && winshim::ComputerImageRoot(lpSystemName).empty())
        return Fail(RPC_S_SERVER_UNAVAILABLE);
    // Names are compared case-insensitively in ASCII, so "seshutdownprivilege" finds 19. The high
    // part of the LUID is always 0.
    for (const PrivilegeName& privilege : kPrivileges) {
        if (EqualsNoCaseAscii(lpName, privilege.name)) {
            *lpLuid = LUID{privilege.number, 0};
            return TRUE;
        }
    }
    return Fail(ERROR_NO_SUCH_PRIVILEGE);
}

extern "C" BOOL WINAPI AdjustTokenPrivileges(HANDLE TokenHandle, BOOL DisableAllPrivileges,
                                             PTOKEN_PRIVILEGES NewState, DWORD BufferLength,
                                             PTOKEN_PRIVILEGES PreviousState, PDWORD ReturnLength) {
    using namespace winshim::detail;
    if (!TokensExist()) return FALSE;
    auto token = HandleAs<Token>(TokenHandle);
    if (!token) return Fail(ERROR_INVALID_HANDLE);
    if (!(token->access & TOKEN_ADJUST_PRIVILEGES)) return Fail(ERROR_ACCESS_DENIED);
    // A null NewState is allowed only when disabling all privileges. Asking for PreviousState
    // needs TOKEN_QUERY as well.
    if (!DisableAllPrivileges && !NewState) return Fail(ERROR_INVALID_PARAMETER);
    if (PreviousState && !(token->access & TOKEN_QUERY)) return Fail(ERROR_ACCESS_DENIED);

    auto state = PrivilegesOf(*token);
    std::lock_guard<std::mutex> lock(state->mutex);
    FillTokenPrivileges(*state, token->normalUser);

    // The changes first, so that a too small PreviousState changes nothing.
    std::map<DWORD, DWORD> changes;
    // The value goes false when an entry names a privilege the token does not hold. The other
    // entries are still applied.
    bool allAssigned = true;
    // Only enabled privileges change, and they keep their other bits. For example, change-notify
    // goes from 3 to 1, keeping enabled-by-default.
    if (DisableAllPrivileges) {
        for (const auto& [number, attrs] : state->held)
            if (attrs & SE_PRIVILEGE_ENABLED) changes[number] = attrs & ~SE_PRIVILEGE_ENABLED;
    } else {
        for (DWORD i = 0; i < NewState->PrivilegeCount; ++i) {
            const LUID_AND_ATTRIBUTES& wanted = NewState->Privileges[i];
            // A non-zero HighPart never matches a held privilege and is treated as not held.
            auto it = wanted.Luid.HighPart == 0 ? state->held.find(wanted.Luid.LowPart) : state->held.end();
            if (it == state->held.end()) {
                allAssigned = false;
                continue;
            }
            DWORD attrs = it->second;
            // SE_PRIVILEGE_REMOVED overrides enabling. The value is later taken to mean "erase
            // this privilege".
            if (wanted.Attributes & SE_PRIVILEGE_REMOVED) attrs = SE_PRIVILEGE_REMOVED;
            else if (wanted.Attributes & SE_PRIVILEGE_ENABLED) attrs |= SE_PRIVILEGE_ENABLED;
            else attrs &= ~SE_PRIVILEGE_ENABLED;
            // Unchanged privileges are left out of the map, so enabling an already enabled
            // privilege adds nothing to PreviousState.
            if (attrs != it->second) changes[it->first] = attrs;
        }
    }
    // The size counts only the real changes. A missing ReturnLength or a short buffer fails here,
    // before anything is applied.
    if (PreviousState) {
        const DWORD needed =
            static_cast<DWORD>(offsetof(TOKEN_PRIVILEGES, Privileges) + changes.size() * sizeof(LUID_AND_ATTRIBUTES));
        if (!ReturnLength) return Fail(ERROR_NOACCESS);
        *ReturnLength = needed;
        if (BufferLength < needed) return Fail(ERROR_INSUFFICIENT_BUFFER);
        PreviousState->PrivilegeCount = 0;
        for (const auto& change : changes) {
            LUID_AND_ATTRIBUTES& entry = PreviousState->Privileges[PreviousState->PrivilegeCount++];
            entry.Luid = LUID{change.first, 0};
            // The old attributes are read from held before the changes below overwrite them.
            entry.Attributes = state->held[change.first];
        }
    }
    for (const auto& [number, attrs] : changes) {
        // A removed privilege leaves the token entirely, so later lookups treat it as not held.
        if (attrs == SE_PRIVILEGE_REMOVED) state->held.erase(number);
        else state->held[number] = attrs;
    }
    // On success the last error is always set, so callers must read it to tell
    // ERROR_NOT_ALL_ASSIGNED from full success.
    SetLastError(allAssigned ? ERROR_SUCCESS : ERROR_NOT_ALL_ASSIGNED);
    return TRUE;
}
