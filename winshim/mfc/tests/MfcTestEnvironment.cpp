#include "MfcTestEnvironment.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <thread>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/window.h>

#include "ScreenCapture.h"

namespace {

void FailOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg) {
    ADD_FAILURE() << "toolkit check failed: " << cond.ToStdString() << " " << msg.ToStdString() << " ("
                  << file.ToStdString() << ":" << line << " " << func.ToStdString() << ")";
}

class ToolkitEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        wxApp::SetInstance(new wxApp);
        static int argc = 1;
        static char name[] = "mfc_tests";
        static char* argv[] = {name, nullptr};
        ASSERT_TRUE(wxEntryStart(argc, argv)) << "no display: run under xvfb-run -a";
        wxSetAssertHandler(FailOnAssert);
        wxTheApp->SetExitOnFrameDelete(false);
        wxInitAllImageHandlers();
    }
    void TearDown() override { wxEntryCleanup(); }
};

const bool kRegistered = (::testing::AddGlobalTestEnvironment(new ToolkitEnvironment), true);


}  // namespace

namespace mfctest {

void Pump(int milliseconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    do {
        wxTheApp->ProcessPendingEvents();
        while (wxEventLoopBase::GetActive() && wxEventLoopBase::GetActive()->Pending())
            wxEventLoopBase::GetActive()->Dispatch();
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
    Pump(300);
    const wxRect area = window->Window()->GetScreenRect();
    const wxImage image = testsupport::CaptureScreen(area);
    const std::string dir = GUI_ARTIFACTS;
    mkdir(dir.c_str(), 0755);
    return image.IsOk() && image.SaveFile(dir + "/" + name + ".png", wxBITMAP_TYPE_PNG);
}

COLORREF ScreenPixel(int x, int y) {
    const wxImage image = testsupport::CaptureScreen(wxRect(x, y, 1, 1));
    return RGB(image.GetRed(0, 0), image.GetGreen(0, 0), image.GetBlue(0, 0));
}

}  // namespace mfctest
