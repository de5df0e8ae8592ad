// The windows' module UninstallGui.dll: the entry that the program calls for
// a GUI run. The module carries its own copy of the uninstaller's libraries
// beside the toolkit's; only this entry is exported.
#include <vector>

#include "FontLibrary.h"
#include "UninstallGuiApp.h"

// The toolkit's start with the windows' application, its event loop when the
// start-up wants windows, and the run's exit code.
extern "C" int UninstallGuiMain(int argc, char** argv) {
    UninstallApp::SetProgramArguments(std::vector<CStdString>(argv, argv + argc));
    // The first page cannot be drawn before the font library has read its
    // configuration; begun now, that happens while the toolkit starts.
    StartFontLibrary({});
    UninstallGuiApp* app = new UninstallGuiApp;
    // So do the product file and the language texts.
    app->ReadConfigurationAhead();
    wxApp::SetInstance(app);
    wxEntry(argc, argv);
    // Nothing of the start is left running as the program ends.
    WaitForFontLibrary();
    return UninstallApp::LastExitCode();
}
