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

class ScriptWindows : public ::testing::Test {
protected:
    void Open(const std::string& script) {
        guitest::UseLanguage("en", {"Title=Printer removal", "Heading=Remove printers", "Ask=Remove it?"});
        guitest::InstallTemplate("main.xml");
        guitest::InstallTemplate("second.xml");
        ASSERT_TRUE(guitest::App().BuildTemplates(PathObject("C:\\Config\\main.xml")));
        guitest::WriteFile("C:\\Config\\test.cgf", script);
        ASSERT_TRUE(ScriptControl::Initialize(&guitest::App(), &extension, "C:\\Config\\test.cgf"));
        ControlTemplate* record = guitest::App().FindWindowTemplate("ROOT", "MAIN");
        ASSERT_NE(record, nullptr);
        frame = new FrameWindow(&guitest::App(), record, "Printer removal", wxDefaultPosition, wxSize(520, 400),
                                record->style);
        frame->Show();
        guitest::Pump();
        main = dynamic_cast<ChildWindow*>(frame->GetMainWindow());
        ASSERT_NE(main, nullptr);
    }
    void TearDown() override {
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
        const bool result = ScriptControl::RunScript(main);
        guitest::Pump();
        return result;
    }
    wxWindow* Control(const char* name) { return FindControlWindow(name); }
    CStdString Value(const char* name) { return GetControlValue(FindControlId(name)); }

    RecordingExtension extension;
    FrameWindow* frame = nullptr;
    ChildWindow* main = nullptr;
};

}  // namespace
