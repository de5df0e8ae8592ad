/*
 * Helpers for the toolkit-based tests: the application is registered so it stays up after frames
 * close, and events are driven by hand for a time span or until a condition holds; screenshots are
 * taken only after pumping.
 */
#include "MfcTestEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/window.h>

#include "ScreenCapture.h"
#include "ToolkitEnvironment.h"

namespace {

const bool kRegistered = testsupport::RegisterToolkitEnvironment(
    {[] { return new wxApp; }, "mfc_tests", [] { wxTheApp->SetExitOnFrameDelete(false); }});

}  // namespace

namespace mfctest {

// Runs at least one round even for 0 ms: pending events, queued native events, idle handlers, then
// a 5 ms sleep.
void Pump(int milliseconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    do {
        wxTheApp->ProcessPendingEvents();
        while (wxEventLoopBase::GetActive() && wxEventLoopBase::GetActive()->Pending())
            wxEventLoopBase::GetActive()->Dispatch();
        // Without an active loop, a temporary one is activated so queued native events still get
        // dispatched.
        if (!wxEventLoopBase::GetActive()) {
            wxEventLoop loop;
            wxEventLoopActivator active(&loop);
            while (loop.Pending()) loop.Dispatch();
            wxTheApp->ProcessPendingEvents();
        }
        wxTheApp->ProcessIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (std::chrono::steady_clock::now() < end);
}

// With 0 ms the condition is checked just once.
bool PumpUntil(const std::function<bool()>& condition, int milliseconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        Pump(20);
    }
    return true;
}

bool SaveWindowPicture(CWnd* window, const std::string& name) {
    if (!window || !window->Window()) return false;
    window->Window()->Refresh();
    window->Window()->Update();
    // Lets the forced repaint reach the screen before capture.
    Pump(300);
    const wxRect area = window->Window()->GetScreenRect();
    return testsupport::SaveArtifactPicture(testsupport::CaptureScreen(area), GUI_ARTIFACTS, name + ".png");
}

COLORREF ScreenPixel(int x, int y) {
    const wxImage image = testsupport::CaptureScreen(wxRect(x, y, 1, 1));
    return RGB(image.GetRed(0, 0), image.GetGreen(0, 0), image.GetBlue(0, 0));
}

}  // namespace mfctest
