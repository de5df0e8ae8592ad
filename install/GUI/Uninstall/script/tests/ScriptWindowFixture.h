// The main test template shown in a frame with a script loaded and a
// recording extension, for the tests of the window and tree commands.
#pragma once
#include <string>

#include "BaseApp.h"
#include "ChildWindow.h"
#include "ControlRegistry.h"
#include "FileOp.h"
#include "FileUtil.h"
#include "FrameWindow.h"
#include "GuiTestEnvironment.h"
#include "ScriptTestSupport.h"
#include "win32.h"
#include "winshim/image.h"

namespace {

// Each test calls Open with its script and then Run for each section. TearDown closes the frame,
// shuts the interpreter down and clears the navigation history and RebootRequired, so the next
// test starts fresh.
class ScriptWindows : public ::testing::Test {
protected:
    // Windows of the extra XML are added to the template file's own.
    void Open(const std::string& script, const std::string& extraWindows = "") {
        guitest::UseLanguage("en", {"Title=Printer removal", "Heading=Remove printers", "Ask=Remove it?"});
        guitest::InstallTemplate("main.xml");
        if (!extraWindows.empty()) {
            std::string xml = testsupport::ReadFileBytes(guitest::HostPath("C:\\Config\\main.xml"));
            // The extra windows go just before the last closing tag, inside the same root element;
            // a template without that tag fails the assertion.
            const size_t end = xml.rfind("</gui>");
            ASSERT_NE(end, std::string::npos);
            xml.insert(end, extraWindows);
            guitest::WriteFile("C:\\Config\\main.xml", xml);
        }
        guitest::InstallTemplate("second.xml");
        ASSERT_TRUE(guitest::App().BuildTemplates(PathObject("C:\\Config\\main.xml")));
        guitest::WriteFile("C:\\Config\\test.cgf", script);
        ASSERT_TRUE(ScriptControl::Initialize(&guitest::App(), &extension, "C:\\Config\\test.cgf"));
        ControlTemplate* record = guitest::App().FindWindowTemplate("ROOT", "MAIN");
        ASSERT_NE(record, nullptr);
        frame = new FrameWindow(&guitest::App(), record, "Printer removal", wxDefaultPosition, wxSize(520, 400),
                                record->style);
        frame->Show();
        // Events are pumped after Show so the frame settles before its main window is taken.
        guitest::Pump();
        main = dynamic_cast<ChildWindow*>(frame->GetMainWindow());
        ASSERT_NE(main, nullptr);
    }
    void TearDown() override {
        // frame stays null when Open failed early, and then there is nothing to close.
        if (frame) {
            guitest::App().ExitApp(false);
            frame->Close(true);
            guitest::Pump();
        }
        ScriptControl::Shutdown();
        guitest::App().NavigationHistory().clear();
        RebootRequired = false;
    }
    bool Run(const std::string& section) {
        ScriptControl::parseSection(section);
        // Pumping after the run lets events the script posted take effect before the test looks at
        // the controls.
        const bool result = ScriptControl::RunScript(main);
        guitest::Pump();
        return result;
    }
    wxWindow* Control(const char* name) { return FindControlWindow(name); }
    // The "Mark" commands offered to the extension, in order.
    std::vector<std::string> Marks() const {
        std::vector<std::string> marks;
        // RecordingExtension writes the action and then each argument after "|", so a Mark with no
        // arguments is recorded as "Mark" alone and is left out here.
        for (const std::string& o : extension.offered)
            if (o.compare(0, 5, "Mark|") == 0) marks.push_back(o);
        return marks;
    }
    CStdString Value(const char* name) { return GetControlValue(FindControlId(name)); }

    RecordingExtension extension;
    FrameWindow* frame = nullptr;
    ChildWindow* main = nullptr;
};

}  // namespace
