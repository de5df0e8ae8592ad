// The XML templates of the windows: a template file and a second one that it
// may include (two parts of the input) parsed into the document model, then
// into the template sets and data of their windows and elements, as the
// application base does before it makes any window. No window is made; the
// elements' default colours and fonts are the toolkit's, which asks the
// display for them (scripts/fuzz gives the target one).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/image.h>

#include "ControlData.h"
#include "FuzzSupport.h"
#include "GuiElement.h"
#include "XmlDocument.h"
#include "win32.h"
#include "winshim/testing.h"

namespace {

class FuzzApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

// A failed check of the toolkit is a fault of the input's handling.
void AbortOnAssert(const wxString& file, int line, const wxString&, const wxString& cond, const wxString& msg) {
    std::fprintf(stderr, "toolkit check failed: %s %s (%s:%d)\n", static_cast<const char*>(cond.utf8_str()),
                 static_cast<const char*>(msg.utf8_str()), static_cast<const char*>(file.utf8_str()), line);
    std::abort();
}

void Parse(const char* path) {
    XmlDocument document(path);
    XmlElement* root = document.Parse();
    if (!root) return;
    TemplateSetMap sets;
    std::vector<ControlData*> objects;
    {
        GuiElement element(*root);
        element.ParseWindow(&sets, "ROOT");
        element.GetDataObjects(objects);
    }
    for (auto& set : sets) {
        for (const ControlTemplate& record : *set.second) FindControlTemplate(set.second, record.GetName());
        delete set.second;
    }
    for (ControlData* object : objects) delete object;
}

// The toolkit started, and what it reads of the host on first use (themes,
// fonts) read once before the guard watches.
bool StartToolkit() {
    wxApp::SetInstance(new FuzzApp);
    static int argc = 1;
    static char name[] = "fuzz_xmltemplate";
    static char* argv[] = {name, nullptr};
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "fuzz_xmltemplate: no display (run it under xvfb-run -a)\n");
        std::exit(1);
    }
    wxSetAssertHandler(AbortOnAssert);
    wxTheApp->CallOnInit();
    wxInitAllImageHandlers();
    fuzzsupport::FreshFolder("fz");
    CreateDirectoryA("C:\\fz\\Config", nullptr);
    fuzzsupport::PutFile("C:\\fz\\Config\\main.xml",
                         "<Main><Window ID=\"W\" BackColor=\"1\"><Button ID=\"B\" Text=\"x\"/></Window></Main>");
    Parse("C:\\fz\\Config\\main.xml");
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The templates lie in the Config folder beside the program's folder.
    static winshim::testing::ScopedProgramWindowsPath program("C:\\fz\\Program\\Uninstall.exe");
    static const bool started = StartToolkit();
    (void)started;

    fuzzsupport::InsideImage inside;
    fuzzsupport::FreshFolder("fz");
    const std::vector<std::string> parts = fuzzsupport::Parts(data, size, 2);
    CreateDirectoryA("C:\\fz\\Config", nullptr);
    if (!fuzzsupport::PutFile("C:\\fz\\Config\\main.xml", parts[0]) ||
        !fuzzsupport::PutFile("C:\\fz\\Config\\second.xml", parts[1]))
        return 0;
    Parse("C:\\fz\\Config\\main.xml");
    return 0;
}
