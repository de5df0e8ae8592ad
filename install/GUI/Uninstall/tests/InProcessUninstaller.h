// An uninstaller application object for one GUI test in this process; the
// toolkit's application object stays the test environment's.
#pragma once
#include <memory>
#include <vector>

#include <wx/app.h>

#include "FrameWindow.h"
#include "GuiTestEnvironment.h"
#include "UninstallGuiApp.h"

class Uninstaller {
public:
    // program: the path the application takes as its own.
    explicit Uninstaller(const std::vector<CStdString>& arguments = {},
                         const CStdString& program = "C:\\Program Files\\Uninstall.exe") {
        std::vector<CStdString> all{program};
        all.insert(all.end(), arguments.begin(), arguments.end());
        UninstallApp::SetProgramArguments(all);
        previous_ = wxApp::GetInstance();
        app_.reset(new UninstallGuiApp);
        wxApp::SetInstance(previous_);
    }
    ~Uninstaller() {
        if (app_->GetMainFrame()) app_->GetMainFrame()->Destroy();
        guitest::Pump();
        app_.reset();
        wxApp::SetInstance(previous_);
    }
    UninstallGuiApp& operator*() { return *app_; }
    UninstallGuiApp* operator->() { return app_.get(); }
    UninstallGuiApp* get() { return app_.get(); }

private:
    wxAppConsole* previous_ = nullptr;
    std::unique_ptr<UninstallGuiApp> app_;
};
