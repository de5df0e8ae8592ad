/*
 * Checks that the screen context reports the Dpi written into the image's machine.ini, and falls
 * back to 96 for values it cannot use. It also checks that handles other than the screen's are
 * refused. Each case builds a fresh MachineImage, then edits its file before GetDeviceCaps reads
 * it.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "FileUtil.h"
#include "MachineImage.h"
#include "win32.h"
#include "winshim/image.h"

namespace {

void SetDpi(const std::string& value) {
    const std::string path = winshim::ImageRoot() + "/machine.ini";
    std::string ini = testsupport::ReadFileBytes(path);
    const size_t machine = ini.find("[Machine]");
    ASSERT_NE(machine, std::string::npos);
    // Inserts the line just after the [Machine] header line, which must end with a newline.
    ini.insert(ini.find('\n', machine) + 1, "Dpi=" + value + "\n");
    std::ofstream(path, std::ios::binary) << ini;
}

TEST(ScreenDc, ResolutionIsTheImages) {
    struct Case {
        const char* dpi;
        int expected;
    } cases[] = {{"120", 120}, {"144", 144}, {"0", 96}, {"junk", 96}};
    for (const Case& c : cases) {
        testsupport::MachineImage image;
        SetDpi(c.dpi);
        HDC dc = GetDC(nullptr);
        EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), c.expected) << c.dpi;
        EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), c.expected) << c.dpi;
        EXPECT_EQ(ReleaseDC(nullptr, dc), 1);
    }
}

TEST(ScreenDc, OnlyTheScreenHasAContext) {
    EXPECT_EQ(GetDeviceCaps(nullptr, LOGPIXELSX), 0);
    EXPECT_EQ(ReleaseDC(nullptr, nullptr), 0);
    HWND notAWindow = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x1234));
    SetLastError(0);
    EXPECT_EQ(GetDC(notAWindow), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

}  // namespace
