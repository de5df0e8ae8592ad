// Entry of the uninstaller. A script or silent run is the uninstaller
// without windows: it neither needs a display nor loads the GUI toolkit.
// Every other run loads the windows' module beside the program.
#include <vector>

#include "UninstallApp.h"

int main(int argc, char** argv) {
    std::vector<CStdString> arguments(argv, argv + argc);
    UninstallApp::SetProgramArguments(arguments);
    if (UninstallApp::WantsWindows(std::vector<CStdString>(arguments.begin() + (argc > 0 ? 1 : 0), arguments.end())))
        return UninstallApp::RunWithWindows(argc, argv);
    UninstallApp app;
    app.RunWithoutWindows();
    return UninstallApp::LastExitCode();
}
