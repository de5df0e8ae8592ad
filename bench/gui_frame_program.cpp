// A program on the template framework that builds the test fixture's
// templates, shows its main frame and ends as soon as the frame is up: what
// bench_gui_startup starts, next to gui_minimal_program.
#include <wx/app.h>

#include "BaseApp.h"
#include "FrameWindow.h"

class FrameProgram : public BaseApp {
public:
    bool OnInit() override {
        if (!BuildTemplates(PathObject("C:\\Config\\main.xml"))) return false;
        ControlTemplate* record = FindWindowTemplate("ROOT", "MAIN");
        if (!record) return false;
        FrameWindow* frame =
            new FrameWindow(this, record, "Printer removal", wxDefaultPosition, wxSize(520, 400), record->style);
        frame->Show();
        // Runs once the event loop has shown the frame.
        CallAfter([this] { ExitApp(false); });
        return true;
    }
};

wxIMPLEMENT_APP(FrameProgram);
