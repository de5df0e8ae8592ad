// The screen's device context as programs ask it for the screen resolution.
#include "conformance.h"

namespace {

TEST(ScreenDc, TheScreenReportsOneResolutionBothWays) {
    HDC dc = GetDC(nullptr);
    ASSERT_NE(dc, nullptr);
    const int x = GetDeviceCaps(dc, LOGPIXELSX);
    const int y = GetDeviceCaps(dc, LOGPIXELSY);
    // A fresh machine has the standard 96 dots per inch.
    EXPECT_EQ(x, 96);
    EXPECT_EQ(y, x);
    EXPECT_GT(GetDeviceCaps(dc, HORZRES), 0);
    EXPECT_GT(GetDeviceCaps(dc, VERTRES), 0);
    EXPECT_EQ(ReleaseDC(nullptr, dc), 1);
}

TEST(ScreenDc, EachGetHasItsRelease) {
    HDC first = GetDC(nullptr);
    HDC second = GetDC(nullptr);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(ReleaseDC(nullptr, second), 1);
    EXPECT_EQ(ReleaseDC(nullptr, first), 1);
}

}  // namespace
