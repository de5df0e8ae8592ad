// The floor of bench_gui_startup: a toolkit program that shows one empty
// frame and ends as soon as it is up; with the argument "stay" it stays up
// until it is ended from outside, for the benchmark that watches the frame
// appear on the display.
#include <wx/app.h>
#include <wx/frame.h>

class MinimalProgram : public wxApp {
public:
    bool OnInit() override {
        wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "Printer removal", wxDefaultPosition, wxSize(520, 400));
        frame->Show();
        if (argc < 2 || argv[1] != "stay") CallAfter([frame] { frame->Close(true); });
        return true;
    }
};

wxIMPLEMENT_APP(MinimalProgram);
