// Window state across threads: a toolkit window hears what another thread
// (or process) does to it, and the work area follows the image.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <vector>
#include <mutex>

#include "MachineImage.h"
#include "win32.h"
#include "winshim/image.h"
#include "winshim/user32/station.h"

namespace {

// The callback keeps only WM_ACTIVATE and WM_SIZE with their wParam, and takes the mutex because
// the callback and the test body both touch seen. The comparison at the end fixes the order:
// minimise, activate, restore.
TEST(WindowState, AToolkitWindowHearsItIsBroughtForwardAndRestored) {
    testsupport::MachineImage image;
    std::mutex mutex;
    std::vector<std::pair<UINT, WPARAM>> seen;
    HWND hwnd = winshim::RegisterToolkitWindow("#32770", "Order", [&](HWND h, UINT msg, WPARAM w, LPARAM l) {
        if (msg == WM_ACTIVATE || msg == WM_SIZE) {
            std::lock_guard<std::mutex> lock(mutex);
            seen.emplace_back(msg, w);
        }
        return DefWindowProcA(h, msg, w, l);
    });
    ASSERT_NE(hwnd, nullptr);
    EXPECT_EQ(FindWindowA("#32770", "Order"), hwnd);
    // A fresh image starts with no foreground window, so the later match proves that
    // SetForegroundWindow set it.
    EXPECT_EQ(GetForegroundWindow(), nullptr);
    ShowWindow(hwnd, SW_MINIMIZE);
    EXPECT_TRUE(IsIconic(hwnd));
    EXPECT_TRUE(SetForegroundWindow(hwnd));
    EXPECT_EQ(GetForegroundWindow(), hwnd);
    ShowWindow(hwnd, SW_RESTORE);
    EXPECT_FALSE(IsIconic(hwnd));
    ASSERT_TRUE(winshim::UnregisterToolkitWindow(hwnd));
    // Unregistering the foreground window also clears the foreground.
    EXPECT_EQ(GetForegroundWindow(), nullptr);  // gone
    const std::vector<std::pair<UINT, WPARAM>> expected = {
        {WM_SIZE, SIZE_MINIMIZED}, {WM_ACTIVATE, WA_ACTIVE}, {WM_SIZE, SIZE_RESTORED}};
    EXPECT_EQ(seen, expected);
    // Once unregistered, the handle is dead: bringing it forward fails with
    // ERROR_INVALID_WINDOW_HANDLE, and it has no last active popup.
    EXPECT_FALSE(SetForegroundWindow(hwnd));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    EXPECT_EQ(GetLastActivePopup(hwnd), nullptr);
}

TEST(WindowState, TheWorkAreaComesFromTheImage) {
    testsupport::MachineImage image;
    // With no WorkArea entry, the image reports 0,0,1024,738.
    RECT area{};
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0));
    EXPECT_EQ(area.left, 0);
    EXPECT_EQ(area.top, 0);
    EXPECT_EQ(area.right, 1024);
    EXPECT_EQ(area.bottom, 738);
    {
        // The stream closes at the end of the block, so the appended [Machine] WorkArea line is on
        // disk before the next query reads it without any restart.
        std::ofstream ini(winshim::ImageRoot() + "/machine.ini", std::ios::app);
        ini << "\n[Machine]\nWorkArea=100,50,900,700\n";
    }
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0));
    EXPECT_EQ(area.left, 100);
    EXPECT_EQ(area.top, 50);
    EXPECT_EQ(area.right, 900);
    EXPECT_EQ(area.bottom, 700);
    // A null output pointer fails, and so does any action other than SPI_GETWORKAREA.
    EXPECT_FALSE(SystemParametersInfoA(SPI_GETWORKAREA, 0, nullptr, 0));
    EXPECT_FALSE(SystemParametersInfoA(0x0068, 0, &area, 0));
}

}  // namespace
