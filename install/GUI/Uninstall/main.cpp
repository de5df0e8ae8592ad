// Entry of the uninstaller. A script or silent run needs no display: it runs
// the start-up without starting the GUI toolkit, so it works over a plain
// terminal; every other run starts the toolkit and its event loop.
#include <memory>
#include <vector>

#include <wx/app.h>

#include "MessageBoxPresenter.h"
#include "UninstallApp.h"

namespace {

wxAppConsole* CreateUninstallApp() { return new UninstallApp; }

wxAppInitializer g_uninstallAppInitializer(CreateUninstallApp);

}  // namespace

int main(int argc, char** argv) {
    std::vector<CStdString> arguments(argv, argv + argc);
    UninstallApp::SetProgramArguments(arguments);
    if (UninstallApp::WantsWindows(std::vector<CStdString>(arguments.begin() + (argc > 0 ? 1 : 0), arguments.end()))) {
        wxEntry(argc, argv);
        return UninstallApp::LastExitCode();
    }
    std::unique_ptr<UninstallApp> app(static_cast<UninstallApp*>(CreateUninstallApp()));
    wxApp::SetInstance(app.get());
    // Boxes go to the system's journal instead of the toolkit.
    RemoveMessageBoxPresenter();
    app->OnInit();
    wxApp::SetInstance(nullptr);
    app.reset();
    return UninstallApp::LastExitCode();
}
