// The floor of bench_gui_startup: a toolkit program that shows one empty
// frame and ends as soon as it is up.
#include <wx/app.h>
#include <wx/frame.h>

class MinimalProgram : public wxApp {
public:
    bool OnInit() override {
        wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "Printer removal", wxDefaultPosition, wxSize(520, 400));
        frame->Show();
        CallAfter([frame] { frame->Close(true); });
        return true;
    }
};

wxIMPLEMENT_APP(MinimalProgram);
