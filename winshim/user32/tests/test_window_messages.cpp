// Message queues of the threads of one process: order, filters, paint
// messages, sending between threads, quitting.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "MachineImage.h"
#include "win32.h"

namespace {

// What the window procedure of the tests saw, in order.
thread_local std::vector<UINT>* t_seen = nullptr;
// Counts WM_PAINT on every thread, so it is atomic. t_seen, by contrast, is per thread, so Serve's
// window records nothing.
std::atomic<int> g_painted{0};

LRESULT CALLBACK RecordingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Creation messages are skipped, so a new window leaves seen_ empty.
    if (t_seen && msg != WM_NCCREATE && msg != WM_CREATE) t_seen->push_back(msg);
    if (msg == WM_PAINT) ++g_painted;
    // WM_USER + 1 doubles wParam: 21 gives 42 and 5 gives 10.
    if (msg == WM_USER + 1) return static_cast<LRESULT>(wParam * 2);
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

class MessageQueue : public ::testing::Test {
protected:
    void SetUp() override {
        WNDCLASSA wc{};
        wc.lpfnWndProc = RecordingProc;
        wc.lpszClassName = "RecordingClass";
        // The result is unchecked because the class may already exist.
        RegisterClassA(&wc);
        t_seen = &seen_;
        g_painted = 0;
    }
    // Cleared so the procedure stops writing into seen_ before the fixture is destroyed.
    void TearDown() override { t_seen = nullptr; }
    // A top-level window by default. A parent of HWND_MESSAGE makes it message-only, and a
    // WS_CHILD style with a parent makes it a child.
    HWND Make(DWORD style = 0, HWND parent = nullptr) {
        return CreateWindowExA(0, "RecordingClass", "Recorder", style, 0, 0, 10, 10, parent, nullptr, nullptr,
                               nullptr);
    }
    testsupport::MachineImage image_;
    std::vector<UINT> seen_;
};

TEST_F(MessageQueue, PostedMessagesComeInOrderThenQuitThenPaint) {
    HWND hwnd = Make();
    ASSERT_NE(hwnd, nullptr);
    // Invalidated before the posts, yet the paint comes after every posted message and even after
    // WM_QUIT.
    ASSERT_TRUE(InvalidateRect(hwnd, nullptr, TRUE));
    ASSERT_TRUE(PostMessageA(hwnd, WM_USER, 1, 0));
    ASSERT_TRUE(PostMessageA(nullptr, WM_APP, 2, 0));  // to the thread itself
    ASSERT_TRUE(PostMessageA(hwnd, WM_LBUTTONDOWN, 3, 0));
    PostQuitMessage(4);
    MSG msg{};
    std::vector<std::pair<UINT, WPARAM>> got;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        got.emplace_back(msg.message, msg.wParam);
        if (msg.message == WM_PAINT) break;  // stays until the window is validated
        DispatchMessageA(&msg);
    }
    const std::vector<std::pair<UINT, WPARAM>> expected = {
        {WM_USER, 1}, {WM_APP, 2}, {WM_LBUTTONDOWN, 3}, {WM_QUIT, 4}, {WM_PAINT, 0}};
    EXPECT_EQ(got, expected);
    EXPECT_EQ(msg.hwnd, hwnd);
    // The paint was never dispatched, so the window is still invalid and WM_PAINT is there again.
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_PAINT));
    DispatchMessageA(&msg);  // DefWindowProcA validates it
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    // The thread message had no window: nothing was dispatched for it.
    EXPECT_EQ(seen_, (std::vector<UINT>{WM_USER, WM_LBUTTONDOWN, WM_PAINT}));
    DestroyWindow(hwnd);
}

TEST_F(MessageQueue, FiltersAndNoRemove) {
    HWND a = Make();
    HWND b = Make();
    PostMessageA(a, WM_USER, 1, 0);
    PostMessageA(b, WM_APP, 2, 0);
    PostThreadMessageA(GetCurrentThreadId(), WM_USER + 7, 3, 0);
    MSG msg{};
    // With no filter, the oldest message is a's (wParam 1), and PM_NOREMOVE leaves it queued.
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.wParam, 1u);
    // Filtering by b skips a's earlier message.
    ASSERT_TRUE(PeekMessageA(&msg, b, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 2u);
    // A window of -1 takes only thread messages, whose hwnd is null.
    ASSERT_TRUE(PeekMessageA(&msg, reinterpret_cast<HWND>(-1), 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 3u);
    EXPECT_EQ(msg.hwnd, nullptr);
    // WM_APP and up is empty now: b's message and the WM_USER + 7 thread message are both gone.
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_APP, 0xFFFF, PM_REMOVE));
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_USER, WM_USER, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, a);
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    DestroyWindow(b);
    SetLastError(0);
    // A destroyed window as a filter makes PeekMessageA fail with ERROR_INVALID_WINDOW_HANDLE, and
    // makes GetMessageA return -1.
    EXPECT_FALSE(PeekMessageA(&msg, b, 0, 0, PM_REMOVE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    EXPECT_EQ(GetMessageA(&msg, b, 0, 0), -1);
    DestroyWindow(a);
}

// The wait of a launcher that keeps its windows painted: every second it
// takes whatever is queued and hands on only the paint messages.
TEST_F(MessageQueue, PaintOnlyPumpDropsAClickAndHandlesThePaint) {
    // Visible from creation, the window needs painting without any InvalidateRect.
    HWND hwnd = Make(WS_VISIBLE);  // starts invalid
    ASSERT_NE(hwnd, nullptr);
    ASSERT_TRUE(PostMessageA(hwnd, WM_LBUTTONDOWN, 1, MAKELPARAM(5, 5)));
    MSG msg{};
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        // The click is removed and dropped; it never reaches RecordingProc.
        if (msg.message != WM_PAINT) continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    EXPECT_EQ(seen_, std::vector<UINT>{WM_PAINT});
    EXPECT_EQ(g_painted.load(), 1);
    // The full pump hands on everything.
    PostMessageA(hwnd, WM_LBUTTONDOWN, 1, 0);
    // Invalidating again makes the full pump deliver a second paint after the click.
    InvalidateRect(hwnd, nullptr, FALSE);
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    EXPECT_EQ(seen_, (std::vector<UINT>{WM_PAINT, WM_LBUTTONDOWN, WM_PAINT}));
    // UpdateWindow paints an invalid window at once, and only then.
    InvalidateRect(hwnd, nullptr, FALSE);
    ASSERT_TRUE(UpdateWindow(hwnd));
    ASSERT_TRUE(UpdateWindow(hwnd));
    // One paint from each pump and one from the first UpdateWindow give 3. The second UpdateWindow
    // finds nothing invalid.
    EXPECT_EQ(g_painted.load(), 3);
    DestroyWindow(hwnd);
}

TEST_F(MessageQueue, TranslateMessageMakesCharacters) {
    HWND hwnd = Make();
    // The fields are hwnd, message, wParam, lParam, time and point.
    MSG key{hwnd, WM_KEYDOWN, 'Q', 0, 0, {0, 0}};
    // The call posts a WM_CHAR for the key; virtual key 'Q' with no shift becomes 'q'.
    EXPECT_TRUE(TranslateMessage(&key));
    MSG other{hwnd, WM_LBUTTONDOWN, 0, 0, 0, {0, 0}};
    // A mouse message is not translated and posts nothing.
    EXPECT_FALSE(TranslateMessage(&other));
    MSG msg{};
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_CHAR));
    EXPECT_EQ(msg.wParam, static_cast<WPARAM>('q'));
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    DestroyWindow(hwnd);
}

// Serve writes hwnd before it sets ready, and the test reads hwnd only after waiting on ready.
struct ServingThread {
    HWND hwnd = nullptr;
    HANDLE ready = nullptr;
};

// Creates a window owned by the new thread, signals ready and pumps until GetMessageA returns 0 or
// -1. Then it destroys the window and exits with the quit message's wParam.
DWORD WINAPI Serve(LPVOID arg) {
    auto* serving = static_cast<ServingThread*>(arg);
    serving->hwnd = CreateWindowExA(0, "RecordingClass", "Served", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    SetEvent(serving->ready);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
    DestroyWindow(serving->hwnd);
    return static_cast<DWORD>(msg.wParam);
}

TEST_F(MessageQueue, SendToAnotherThreadWaitsForItsAnswer) {
    ServingThread serving;
    serving.ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    DWORD tid = 0;
    HANDLE thread = CreateThread(nullptr, 0, Serve, &serving, 0, &tid);
    ASSERT_EQ(WaitForSingleObject(serving.ready, INFINITE), WAIT_OBJECT_0);
    // The window belongs to the serving thread, not to the test's.
    EXPECT_EQ(GetWindowThreadProcessId(serving.hwnd, nullptr), tid);
    // The message is handled by the serving thread's pump, and the call waits for the answer: 21 *
    // 2 = 42.
    EXPECT_EQ(SendMessageA(serving.hwnd, WM_USER + 1, 21, 0), 42);
    DWORD_PTR result = 0;
    EXPECT_TRUE(SendMessageTimeoutA(serving.hwnd, WM_USER + 1, 5, 0, SMTO_NORMAL, 10000, &result));
    EXPECT_EQ(result, 10u);
    // Only the window's own thread may destroy it.
    EXPECT_FALSE(DestroyWindow(serving.hwnd));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    // WM_QUIT ends Serve's loop, and its wParam 6 becomes the thread's exit code.
    ASSERT_TRUE(PostThreadMessageA(tid, WM_QUIT, 6, 0));
    ASSERT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeThread(thread, &code);
    EXPECT_EQ(code, 6u);
    // Serve destroyed the window before it returned.
    EXPECT_FALSE(IsWindow(serving.hwnd));
    CloseHandle(thread);
    CloseHandle(serving.ready);
}

TEST_F(MessageQueue, ThreadWithoutAQueueCannotBePosted) {
    SetLastError(0);
    // An id that has no message queue.
    EXPECT_FALSE(PostThreadMessageA(0x7FFFFFF0, WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_THREAD_ID));
}

TEST_F(MessageQueue, WindowsAndTheirTexts) {
    SetLastError(0);
    EXPECT_EQ(CreateWindowExA(0, "NoSuchClass", "x", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS));
    WNDCLASSA wc{};
    wc.lpfnWndProc = RecordingProc;
    wc.lpszClassName = "recordingclass";
    // Class names compare without case, so "recordingclass" clashes with "RecordingClass".
    EXPECT_EQ(RegisterClassA(&wc), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));

    HWND top = Make();
    HWND hidden = Make(0, HWND_MESSAGE);
    HWND child = Make(WS_CHILD, top);
    ASSERT_NE(child, nullptr);
    // Creating three windows recorded nothing, because creation messages are skipped.
    EXPECT_EQ(seen_.size(), 0u);
    // Only top-level windows are found.
    EXPECT_EQ(FindWindowA("RecordingClass", "Recorder"), top);
    ASSERT_TRUE(SetWindowTextA(top, "Renamed"));
    // SetWindowTextA reaches the window as WM_SETTEXT.
    EXPECT_EQ(seen_, std::vector<UINT>{WM_SETTEXT});
    EXPECT_EQ(FindWindowA(nullptr, "Renamed"), top);
    EXPECT_EQ(GetWindowTextLengthA(top), 7);
    char small[4] = {};
    // A 4-byte buffer takes 3 characters and the NUL.
    EXPECT_EQ(GetWindowTextA(top, small, sizeof small), 3);
    EXPECT_STREQ(small, "Ren");
    char className[32] = {};
    // 14 is the length of "RecordingClass", returned as it was registered.
    EXPECT_EQ(GetClassNameA(hidden, className, sizeof className), 14);
    EXPECT_STREQ(className, "RecordingClass");
    // WM_CLOSE destroys a window through DefWindowProcA.
    EXPECT_EQ(SendMessageA(top, WM_CLOSE, 0, 0), 0);
    EXPECT_FALSE(IsWindow(top));
    EXPECT_EQ(FindWindowA(nullptr, "Renamed"), nullptr);
    EXPECT_TRUE(DestroyWindow(hidden));
    // A second destroy fails with ERROR_INVALID_WINDOW_HANDLE.
    EXPECT_FALSE(DestroyWindow(hidden));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    DestroyWindow(child);
}

TEST(GlobalMemory, MovableBlocksAreLockedThroughTheirHandle) {
    HGLOBAL h = GlobalAlloc(GHND, 10);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GlobalSize(h), 10u);
    char* p = static_cast<char*>(GlobalLock(h));
    ASSERT_NE(p, nullptr);
    EXPECT_NE(static_cast<void*>(p), h);
    EXPECT_EQ(p[9], 0);
    EXPECT_EQ(GlobalHandle(p), h);
    EXPECT_EQ(GlobalLock(h), p);
    EXPECT_TRUE(GlobalUnlock(h));
    SetLastError(0xDEAD);
    // Primed with a nonzero value, so the NO_ERROR that follows must have been set by the call.
    EXPECT_FALSE(GlobalUnlock(h));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(NO_ERROR));
    EXPECT_FALSE(GlobalUnlock(h));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_LOCKED));
    EXPECT_EQ(GlobalFree(h), nullptr);
    // Freeing twice returns the handle and sets ERROR_INVALID_HANDLE. A freed handle then reports
    // size 0.
    EXPECT_EQ(GlobalFree(h), h);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(GlobalSize(h), 0u);

    HGLOBAL fixed = GlobalAlloc(GPTR, 3);
    // A GPTR block is fixed, so locking it returns the handle itself.
    EXPECT_EQ(GlobalLock(fixed), fixed);
    EXPECT_EQ(GlobalSize(fixed), 3u);
    EXPECT_EQ(GlobalFree(fixed), nullptr);
}

}  // namespace
