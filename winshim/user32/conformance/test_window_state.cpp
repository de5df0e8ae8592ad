// Shown and minimised windows, pop-ups, the screen's metrics and work area.
#include <vector>

#include "conformance.h"

namespace {

// While set, StateProc records each WM_SIZE and WM_SHOWWINDOW here with its wParam. It is null
// outside the one case that reads it, so other windows of the class record nothing.
std::vector<std::pair<UINT, WPARAM>>* g_stateSeen = nullptr;

LRESULT CALLBACK StateProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Recording never changes the answer: every message still goes on to DefWindowProcA.
    if (g_stateSeen && (msg == WM_SIZE || msg == WM_SHOWWINDOW)) g_stateSeen->emplace_back(msg, wParam);
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

HWND MakeStateWindow(HWND parent = nullptr) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = StateProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "ConformanceState";
    RegisterClassA(&wc);  // there already after the first case
    // A 10 by 10 pop-up with no WS_VISIBLE, so it starts hidden. A parent of HWND_MESSAGE makes it
    // message-only.
    return CreateWindowExA(0, "ConformanceState", "State", WS_POPUP, 0, 0, 10, 10, parent, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
}

TEST(WindowState, MinimisingAndRestoringIsSeenByTheWindowAndByIsIconic) {
    SKIP_ON_WINE("without a display (run-under-wine unsets DISPLAY) Wine has no window driver and makes no "
                 "top-level windows");
    std::vector<std::pair<UINT, WPARAM>> seen;
    g_stateSeen = &seen;
    HWND hwnd = MakeStateWindow();
    ASSERT_NE(hwnd, nullptr);
    EXPECT_FALSE(IsIconic(hwnd));
    EXPECT_FALSE(IsWindowVisible(hwnd));
    EXPECT_FALSE(ShowWindow(hwnd, SW_SHOWMINNOACTIVE));  // was hidden
    EXPECT_TRUE(IsIconic(hwnd));
    EXPECT_TRUE(IsWindowVisible(hwnd));
    EXPECT_TRUE(ShowWindow(hwnd, SW_RESTORE));  // was visible
    EXPECT_FALSE(IsIconic(hwnd));
    EXPECT_TRUE(ShowWindow(hwnd, SW_HIDE));
    EXPECT_FALSE(IsWindowVisible(hwnd));
    // Recording stops before the checks, so the vector is no longer written while it is read.
    g_stateSeen = nullptr;
    bool minimised = false, restored = false, shown = false;
    for (const auto& m : seen) {
        if (m.first == WM_SIZE && m.second == SIZE_MINIMIZED) minimised = true;
        // restored is set only by a SIZE_RESTORED that comes after a SIZE_MINIMIZED, so the order
        // minimise-then-restore is checked, not just the presence of both.
        if (m.first == WM_SIZE && m.second == SIZE_RESTORED && minimised) restored = true;
        if (m.first == WM_SHOWWINDOW && m.second == TRUE) shown = true;
    }
    EXPECT_TRUE(shown);
    EXPECT_TRUE(minimised);
    EXPECT_TRUE(restored);
    DestroyWindow(hwnd);
}

TEST(WindowState, AWindowWithoutPopupsIsItsOwnLastActivePopup) {
    HWND hwnd = MakeStateWindow(HWND_MESSAGE);
    ASSERT_NE(hwnd, nullptr);
    EXPECT_EQ(GetLastActivePopup(hwnd), hwnd);
    DestroyWindow(hwnd);
    // A destroyed handle is not iconic; IsIconic answers FALSE rather than failing some other way.
    EXPECT_EQ(IsIconic(hwnd), FALSE);
}

TEST(WindowState, TheWorkAreaLiesWithinTheScreen) {
    RECT area{};
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0));
    EXPECT_GE(area.left, 0);
    EXPECT_GE(area.top, 0);
    EXPECT_GT(area.right, area.left);
    EXPECT_GT(area.bottom, area.top);
    // The work area may be smaller than the screen but never extends past it.
    EXPECT_LE(area.right, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_LE(area.bottom, GetSystemMetrics(SM_CYSCREEN));
}

TEST(WindowState, FrameMetricsArePositive) {
    // The index goes into the failure message, so a failing metric can be named.
    for (int index : {SM_CXVSCROLL, SM_CYCAPTION, SM_CXBORDER, SM_CYBORDER, SM_CXDLGFRAME, SM_CYDLGFRAME, SM_CXEDGE,
                      SM_CXSIZE, SM_CYSIZE})
        EXPECT_GT(GetSystemMetrics(index), 0) << index;
    HDC screen = GetDC(nullptr);
    // In the layer, GetDeviceCaps reports 1024 by 768, so GetSystemMetrics must report the same
    // screen.
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), GetDeviceCaps(screen, HORZRES));
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), GetDeviceCaps(screen, VERTRES));
    ReleaseDC(nullptr, screen);
}

TEST(WindowState, TheClipboardSequenceMovesWithEachChange) {
    const UINT format = RegisterClipboardFormatA("Conformance Sequence Format");
    ASSERT_NE(format, 0u);
    HWND owner = MakeStateWindow(HWND_MESSAGE);
    ASSERT_NE(owner, nullptr);
    ASSERT_TRUE(OpenClipboard(owner));
    ASSERT_TRUE(EmptyClipboard());
    // Read after EmptyClipboard, so only the change made by SetClipboardData is measured.
    const DWORD before = GetClipboardSequenceNumber();
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 4);
    ASSERT_NE(mem, nullptr);
    // Once SetClipboardData succeeds, the clipboard owns mem, which is why the case never frees
    // it.
    ASSERT_NE(SetClipboardData(format, mem), nullptr);
    EXPECT_TRUE(CloseClipboard());
    EXPECT_NE(GetClipboardSequenceNumber(), before);
    DestroyWindow(owner);
}

}  // namespace
