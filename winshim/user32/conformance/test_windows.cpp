// Windows, window messages, registered names, the clipboard and global
// memory within one process.
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "conformance.h"

namespace {

// While set, RecordingProc appends every message from WM_USER up, with its wParam, in the order
// the messages reach it.
std::vector<std::pair<UINT, WPARAM>>* g_dispatched = nullptr;

LRESULT CALLBACK RecordingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (g_dispatched && msg >= WM_USER) g_dispatched->emplace_back(msg, wParam);
    // WM_USER + 1 answers wParam + 1; SendMessageA with 41 must give 42.
    if (msg == WM_USER + 1) return static_cast<LRESULT>(wParam + 1);
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

const char kClass[] = "ConformanceRecorder";

// Every MakeWindow calls this. Registrations after the first fail, and the result is ignored.
void RegisterRecorder() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = RecordingProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = kClass;
    RegisterClassA(&wc);  // there already after the first case
}

HWND MakeWindow(const char* title, HWND parent) {
    RegisterRecorder();
    return CreateWindowExA(0, kClass, title, WS_POPUP, 0, 0, 10, 10, parent, nullptr, GetModuleHandleA(nullptr),
                           nullptr);
}

// Removes everything queued for the thread without dispatching it, including a leftover WM_QUIT,
// so a case starts from an empty queue.
void Drain() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
}

TEST(Windows, RegisteredMessagesShareOneTableWithClipboardFormats) {
    const UINT message = RegisterWindowMessageA("Conformance Message Name");
    // Registered message numbers lie in 0xC000 to 0xFFFF.
    EXPECT_GE(message, 0xC000u);
    EXPECT_LE(message, 0xFFFFu);
    // Names compare without case, and the same name registered as a clipboard format gives the
    // same number. That is how the case shows that both share one table.
    EXPECT_EQ(RegisterWindowMessageA("CONFORMANCE message name"), message);
    EXPECT_EQ(RegisterClipboardFormatA("conformance message name"), message);
    const UINT format = RegisterClipboardFormatA("Conformance Format Name");
    EXPECT_GE(format, 0xC000u);
    EXPECT_NE(format, message);

    // Primed so the check below proves the empty name set ERROR_INVALID_PARAMETER itself.
    SetLastError(conformance::kUntouchedError);
    EXPECT_EQ(RegisterWindowMessageA(""), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    SetLastError(conformance::kUntouchedError);
    EXPECT_EQ(RegisterClipboardFormatA(""), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(Windows, PostedMessagesArePeekedAndDispatchedInOrder) {
    HWND hwnd = MakeWindow("Order", HWND_MESSAGE);
    ASSERT_NE(hwnd, nullptr);
    // Drained before recording starts, so messages left from creating the window do not enter the
    // lists below.
    Drain();
    std::vector<std::pair<UINT, WPARAM>> dispatched;
    g_dispatched = &dispatched;
    ASSERT_TRUE(PostMessageA(hwnd, WM_USER + 2, 1, 0));
    ASSERT_TRUE(PostMessageA(hwnd, WM_APP, 2, 0));
    // A thread message carries no window, so no window procedure can receive it.
    ASSERT_TRUE(PostThreadMessageA(GetCurrentThreadId(), WM_USER + 3, 3, 0));
    ASSERT_TRUE(PostMessageA(hwnd, WM_USER + 4, 4, 0));
    PostQuitMessage(5);

    MSG msg{};
    // PM_NOREMOVE shows the oldest message but leaves it queued; the loop below still gets WM_USER
    // + 2 first.
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 2));
    // A range takes the first message inside it, whatever came before.
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_APP, WM_APP, PM_REMOVE));
    // The WM_APP message (wParam 2) is gone now, so it appears in neither expected list.
    EXPECT_EQ(msg.wParam, 2u);
    std::vector<std::pair<UINT, WPARAM>> peeked;
    // PeekMessageA returns WM_QUIT like any other message. The loop ends only when the queue is
    // empty.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        peeked.emplace_back(msg.message, msg.wParam);
        if (msg.message == WM_USER + 3) {
            EXPECT_EQ(msg.hwnd, nullptr);
        }
        DispatchMessageA(&msg);
    }
    g_dispatched = nullptr;
    const std::vector<std::pair<UINT, WPARAM>> expectedPeeked = {
        {WM_USER + 2, 1}, {WM_USER + 3, 3}, {WM_USER + 4, 4}, {WM_QUIT, 5}};
    EXPECT_EQ(peeked, expectedPeeked);
    // Only the two messages posted to hwnd reach RecordingProc. The thread message and WM_QUIT
    // have a null hwnd and are dispatched to no window.
    const std::vector<std::pair<UINT, WPARAM>> expectedDispatched = {{WM_USER + 2, 1}, {WM_USER + 4, 4}};
    EXPECT_EQ(dispatched, expectedDispatched);
    // SendMessageA calls the procedure directly and returns its answer: 41 + 1 = 42.
    EXPECT_EQ(SendMessageA(hwnd, WM_USER + 1, 41, 0), 42);
    EXPECT_TRUE(DestroyWindow(hwnd));
    EXPECT_FALSE(IsWindow(hwnd));
    SetLastError(conformance::kUntouchedError);
    // Posting to a destroyed handle fails with ERROR_INVALID_WINDOW_HANDLE.
    EXPECT_FALSE(PostMessageA(hwnd, WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST(Windows, GetMessageReturnsZeroForQuit) {
    // Drained first, so the quit message is the first one GetMessageA finds.
    Drain();
    PostQuitMessage(7);
    MSG msg{};
    // GetMessageA returns FALSE for WM_QUIT and still fills msg, with the exit code in wParam.
    EXPECT_EQ(GetMessageA(&msg, nullptr, 0, 0), FALSE);
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(msg.wParam, 7u);
}

TEST(Windows, FindWindowFindsTopLevelWindowsOnly) {
    SKIP_ON_WINE("without a display (run-under-wine unsets DISPLAY) Wine has no window driver and makes no "
                 "top-level windows; message-only windows work");
    HWND top = MakeWindow("Conformance Top Window", nullptr);
    ASSERT_NE(top, nullptr);
    HWND hidden = MakeWindow("Conformance Hidden Window", HWND_MESSAGE);
    ASSERT_NE(hidden, nullptr);
    EXPECT_EQ(FindWindowA(kClass, "Conformance Top Window"), top);
    // Class and title both match without case.
    EXPECT_EQ(FindWindowA("conformancerecorder", "conformance top window"), top);
    EXPECT_EQ(FindWindowA(nullptr, "Conformance Top Window"), top);
    // A message-only window is not top-level, so FindWindowA does not find it even with its exact
    // title.
    EXPECT_EQ(FindWindowA(kClass, "Conformance Hidden Window"), nullptr);
    EXPECT_EQ(FindWindowA(kClass, "No Such Window"), nullptr);
    DWORD pid = 0;
    // The return value is the window's thread; the process id comes back through the pointer.
    EXPECT_EQ(GetWindowThreadProcessId(top, &pid), GetCurrentThreadId());
    EXPECT_EQ(pid, GetCurrentProcessId());
    ASSERT_TRUE(SetWindowTextA(top, "Conformance Renamed"));
    char title[64] = {};
    // 19 is the length of "Conformance Renamed" without the terminator.
    EXPECT_EQ(GetWindowTextA(top, title, sizeof title), 19);
    EXPECT_STREQ(title, "Conformance Renamed");
    EXPECT_TRUE(DestroyWindow(top));
    EXPECT_TRUE(DestroyWindow(hidden));
    EXPECT_EQ(FindWindowA(nullptr, "Conformance Renamed"), nullptr);
}

TEST(Windows, ClipboardRoundTrip) {
    const UINT format = RegisterClipboardFormatA("Conformance Relay");
    ASSERT_NE(format, 0u);
    const char text[] = "printer;status;model;port";
    // sizeof text includes the NUL, so the block and the copy carry the terminator.
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof text);
    ASSERT_NE(h, nullptr);
    std::memcpy(GlobalLock(h), text, sizeof text);
    GlobalUnlock(h);

    ASSERT_TRUE(OpenClipboard(nullptr));
    ASSERT_TRUE(EmptyClipboard());
    // On success SetClipboardData returns the handle it was given.
    EXPECT_EQ(SetClipboardData(format, h), h);
    ASSERT_TRUE(CloseClipboard());
    SetLastError(conformance::kUntouchedError);
    // A second close fails with ERROR_CLIPBOARD_NOT_OPEN.
    EXPECT_FALSE(CloseClipboard());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLIPBOARD_NOT_OPEN));

    // Availability is asked while the clipboard is closed.
    EXPECT_TRUE(IsClipboardFormatAvailable(format));
    ASSERT_TRUE(OpenClipboard(nullptr));
    HANDLE data = GetClipboardData(format);
    ASSERT_NE(data, nullptr);
    // GlobalSize can report more than was asked for, so only a lower bound is checked.
    EXPECT_GE(GlobalSize(data), sizeof text);
    EXPECT_STREQ(static_cast<const char*>(GlobalLock(data)), text);
    GlobalUnlock(data);
    ASSERT_TRUE(EmptyClipboard());
    // EmptyClipboard drops the format, so the data is no longer offered.
    EXPECT_FALSE(IsClipboardFormatAvailable(format));
    ASSERT_TRUE(CloseClipboard());
}

TEST(Windows, GlobalMemoryBlocks) {
    // GHND gives a movable, zeroed block, so its last byte reads 0.
    HGLOBAL h = GlobalAlloc(GHND, 16);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GlobalSize(h), 16u);
    unsigned char* p = static_cast<unsigned char*>(GlobalLock(h));
    ASSERT_NE(p, nullptr);
    // For a movable block, the handle and the pointer from locking differ; GlobalHandle maps the
    // pointer back.
    EXPECT_NE(static_cast<void*>(p), h);
    EXPECT_EQ(p[15], 0);
    EXPECT_EQ(GlobalHandle(p), h);
    // A second lock gives the same pointer and raises the lock count to 2.
    EXPECT_EQ(GlobalLock(h), static_cast<void*>(p));
    // Unlocking from 2 to 1 returns TRUE.
    EXPECT_TRUE(GlobalUnlock(h));
    SetLastError(conformance::kUntouchedError);
    // Unlocking from 1 to 0 returns FALSE and sets NO_ERROR; priming shows the error was really
    // set.
    EXPECT_FALSE(GlobalUnlock(h));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(NO_ERROR));
    SetLastError(conformance::kUntouchedError);
    // Unlocking a block that is no longer locked returns FALSE with ERROR_NOT_LOCKED.
    EXPECT_FALSE(GlobalUnlock(h));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_LOCKED));
    // GlobalFree returns null on success.
    EXPECT_EQ(GlobalFree(h), nullptr);

    HGLOBAL fixed = GlobalAlloc(GPTR, 8);
    ASSERT_NE(fixed, nullptr);
    // A GPTR block is fixed, so locking it returns the handle itself.
    EXPECT_EQ(GlobalLock(fixed), fixed);
    EXPECT_EQ(GlobalSize(fixed), 8u);
    EXPECT_EQ(GlobalFree(fixed), nullptr);
}

}  // namespace
