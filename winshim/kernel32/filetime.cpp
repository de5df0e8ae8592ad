// File times and the clock: FILETIME (100 ns ticks since 1601, UTC) and
// SYSTEMTIME, as Windows converts them.
#include <sys/stat.h>
#include <sys/time.h>

#include <ctime>

#include "files_internal.h"
#include "registry_store.h"
#include "winshim/errors.h"
#include "winshim/kernel32/files.h"

namespace {

using namespace winshim::detail;

// FILETIME counts 100 ns ticks, so a second is 10,000,000 ticks and a day is 864,000,000,000.
const int64_t kTicksPerSecond = 10000000;
const int64_t kTicksPerDay = kTicksPerSecond * 86400;
// The last FILETIME that SystemTimeToFileTime gives: 30828-09-14 02:48:05.4775807.
const uint64_t kMaxTicks = 0x7FFFFFFFFFFFFFFFull;

// The 64-bit tick count is the high word shifted up 32 bits, ORed with the low word; FromTicks
// splits it back the same way.
uint64_t Ticks(const FILETIME& ft) { return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime; }

FILETIME FromTicks(uint64_t ticks) {
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFu);
    ft.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return ft;
}

// Gregorian rule: 1900 is not a leap year, 2000 is.
bool IsLeap(int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// month must be 1 to 12, because kDays is indexed with month - 1.
int DaysInMonth(int64_t year, int month) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

// Days from 1601-01-01 to the first of the given month.
int64_t DaysBefore(int64_t year, int month) {
    // Each complete year since 1601 counts 365 days, plus the leap days among them. This works
    // because 1601 starts a 400-year cycle. For 2001, y = 400 gives 146000 + 100 - 4 + 1 = 146097,
    // one full cycle.
    const int64_t y = year - 1601;
    int64_t days = y * 365 + y / 4 - y / 100 + y / 400;
    for (int m = 1; m < month; ++m) days += DaysInMonth(year, m);
    return days;
}

// Splits the ticks into whole days and the ticks left in that day. For example, 146097 days gives
// year 2001 with 0 days over, which is 2001-01-01. Its weekday is (146097 + 1) % 7 = 1, a Monday.
void ToSystemTime(uint64_t ticks, SYSTEMTIME& st) {
    int64_t days = static_cast<int64_t>(ticks / kTicksPerDay);
    int64_t rest = static_cast<int64_t>(ticks % kTicksPerDay);
    // 1601-01-01 was a Monday.
    st.wDayOfWeek = static_cast<WORD>((days + 1) % 7);
    // 400 years are 146097 days.
    int64_t year = 1601 + 400 * (days / 146097);
    // After whole 400-year cycles, at most 399 single years are walked off.
    days %= 146097;
    while (days >= (IsLeap(year) ? 366 : 365)) {
        days -= IsLeap(year) ? 366 : 365;
        ++year;
    }
    int month = 1;
    while (days >= DaysInMonth(year, month)) days -= DaysInMonth(year, month++);
    st.wYear = static_cast<WORD>(year);
    st.wMonth = static_cast<WORD>(month);
    st.wDay = static_cast<WORD>(days + 1);
    st.wHour = static_cast<WORD>(rest / (kTicksPerSecond * 3600));
    rest %= kTicksPerSecond * 3600;
    st.wMinute = static_cast<WORD>(rest / (kTicksPerSecond * 60));
    rest %= kTicksPerSecond * 60;
    st.wSecond = static_cast<WORD>(rest / kTicksPerSecond);
    // Each millisecond is 10,000 ticks; any finer part is dropped.
    st.wMilliseconds = static_cast<WORD>((rest % kTicksPerSecond) / 10000);
}

// The offset of local time from UTC now, in ticks: Windows converts every
// time with the bias in force at the moment of the call.
int64_t LocalBias() {
    // tm_gmtoff is in seconds east of UTC. For UTC+2 it gives 7200 × 10,000,000 ticks, which is
    // added to UTC to get local time.
    time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    return static_cast<int64_t>(local.tm_gmtoff) * kTicksPerSecond;
}

// Lets the BOOL functions set the last error and return FALSE in one statement.
bool Fail(DWORD error) {
    SetLastError(error);
    return false;
}

// FILETIME "not to be changed": zero, or all ones.
bool Unchanged(const FILETIME* ft) { return !ft || Ticks(*ft) == 0 || Ticks(*ft) == ~0ull; }

// UTIME_OMIT tells futimens to leave that time as it is.
struct timespec TimespecOf(const FILETIME* ft) {
    if (Unchanged(ft)) {
        struct timespec omit {};
        omit.tv_nsec = UTIME_OMIT;
        return omit;
    }
    return TimespecFromTicks(static_cast<int64_t>(Ticks(*ft)));
}

}  // namespace

extern "C" BOOL WINAPI GetFileTime(HANDLE hFile, LPFILETIME lpCreationTime, LPFILETIME lpLastAccessTime,
                                   LPFILETIME lpLastWriteTime) {
    // Times are read through the open descriptor, so a rename of the path does not affect them.
    std::shared_ptr<FileHandle> file = FileOf(hFile);
    if (!file) return FALSE;
    // Reading times requires the handle to have been granted attribute read access.
    if (!file->readAttributes) return Fail(ERROR_ACCESS_DENIED);
    struct stat st {};
    if (fstat(file->fd, &st) != 0) return Fail(ErrorFromErrno(errno));
    if (lpCreationTime)
        *lpCreationTime = FromTicks(static_cast<uint64_t>(CreationTicks(file->imageRoot, file->host, st)));
    if (lpLastAccessTime) *lpLastAccessTime = FromTicks(static_cast<uint64_t>(TicksFromTimespec(st.st_atim)));
    if (lpLastWriteTime) *lpLastWriteTime = FromTicks(static_cast<uint64_t>(TicksFromTimespec(st.st_mtim)));
    return TRUE;
}

extern "C" BOOL WINAPI SetFileTime(HANDLE hFile, const FILETIME* lpCreationTime, const FILETIME* lpLastAccessTime,
                                   const FILETIME* lpLastWriteTime) {
    // Every change is refused without attribute write access, and before anything else the test
    // hook may fail it.
    std::shared_ptr<FileHandle> file = FileOf(hFile);
    if (!file) return FALSE;
    if (!file->writeAttributes) return Fail(ERROR_ACCESS_DENIED);
    if (int fault = BeforeChange("times", file->host)) return Fail(ErrorFromErrno(fault));
    // futimens takes last access first, then last modification.
    struct timespec times[2] = {TimespecOf(lpLastAccessTime), TimespecOf(lpLastWriteTime)};
    // When both are left unchanged, no host call is made.
    if ((times[0].tv_nsec != UTIME_OMIT || times[1].tv_nsec != UTIME_OMIT) && futimens(file->fd, times) != 0)
        return Fail(ErrorFromErrno(errno));
    // The creation time goes to the per-image store, and only after futimens succeeds. A failure
    // there leaves the stored creation time untouched.
    if (!Unchanged(lpCreationTime))
        meta::SetCreatedOfOpen(file->imageRoot, file->host, file->fd, static_cast<int64_t>(Ticks(*lpCreationTime)));
    return TRUE;
}

// Null for either argument compares as equal. Otherwise the ticks are compared as unsigned 64-bit
// values.
extern "C" LONG WINAPI CompareFileTime(const FILETIME* lpFileTime1, const FILETIME* lpFileTime2) {
    if (!lpFileTime1 || !lpFileTime2) return 0;
    uint64_t a = Ticks(*lpFileTime1), b = Ticks(*lpFileTime2);
    return a < b ? -1 : a > b ? 1 : 0;
}

extern "C" BOOL WINAPI FileTimeToSystemTime(const FILETIME* lpFileTime, LPSYSTEMTIME lpSystemTime) {
    // Any value with the top bit set is beyond kMaxTicks and is refused.
    if (!lpFileTime || !lpSystemTime || Ticks(*lpFileTime) > kMaxTicks) return Fail(ERROR_INVALID_PARAMETER);
    ToSystemTime(Ticks(*lpFileTime), *lpSystemTime);
    return TRUE;
}

extern "C" BOOL WINAPI SystemTimeToFileTime(const SYSTEMTIME* lpSystemTime, LPFILETIME lpFileTime) {
    if (!lpSystemTime || !lpFileTime) return Fail(ERROR_INVALID_PARAMETER);
    const SYSTEMTIME& st = *lpSystemTime;
    // The day of the week is not looked at.
    if (st.wYear < 1601 || st.wMonth < 1 || st.wMonth > 12 || st.wDay < 1 ||
        st.wDay > DaysInMonth(st.wYear, st.wMonth) || st.wHour > 23 || st.wMinute > 59 || st.wSecond > 59 ||
        st.wMilliseconds > 999)
        return Fail(ERROR_INVALID_PARAMETER);
    // The day of the month is 1-based, so 1601-01-01 gives 0 days and 0 ticks.
    const uint64_t days = static_cast<uint64_t>(DaysBefore(st.wYear, st.wMonth) + st.wDay - 1);
    // For example, 2001-01-01 00:00:00.000 gives 146097 × 864,000,000,000 ticks.
    const uint64_t ticks = days * kTicksPerDay +
                           ((st.wHour * 60ull + st.wMinute) * 60ull + st.wSecond) * kTicksPerSecond +
                           st.wMilliseconds * 10000ull;
    // A date just past 30828-09-14 02:48:05.477 gives ticks above kMaxTicks and is refused.
    if (ticks > kMaxTicks) return Fail(ERROR_INVALID_PARAMETER);
    *lpFileTime = FromTicks(ticks);
    return TRUE;
}

extern "C" BOOL WINAPI FileTimeToLocalFileTime(const FILETIME* lpFileTime, LPFILETIME lpLocalFileTime) {
    // The addition is unsigned. A negative bias, such as UTC-5, wraps around and so acts as a
    // subtraction modulo 2^64.
    if (!lpFileTime || !lpLocalFileTime) return Fail(ERROR_INVALID_PARAMETER);
    *lpLocalFileTime = FromTicks(Ticks(*lpFileTime) + static_cast<uint64_t>(LocalBias()));
    return TRUE;
}

extern "C" void WINAPI GetSystemTime(LPSYSTEMTIME lpSystemTime) {
    // A null output pointer is ignored. The current time is converted the same way as a FILETIME.
    if (lpSystemTime) ToSystemTime(static_cast<uint64_t>(FileTimeNow()), *lpSystemTime);
}

extern "C" void WINAPI GetLocalTime(LPSYSTEMTIME lpSystemTime) {
    // The local bias in force now is added before the conversion, as in FileTimeToLocalFileTime.
    if (lpSystemTime) ToSystemTime(static_cast<uint64_t>(FileTimeNow() + LocalBias()), *lpSystemTime);
}
