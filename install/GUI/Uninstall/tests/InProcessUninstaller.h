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
    explicit Uninstaller(const std::vector<CStdString>& arguments = {}) {
        std::vector<CStdString> all{"C:\\Program Files\\Uninstall.exe"};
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
