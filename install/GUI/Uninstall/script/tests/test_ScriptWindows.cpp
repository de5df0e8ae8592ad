// The window and control commands and conditions on the framework's main
// test template, shown under Xvfb, with what the script did read back from
// the windows, the control registry and the image's journal.
#include <gtest/gtest.h>

#include <wx/combobox.h>
#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/splitter.h>
#include <wx/textctrl.h>

#include "BaseApp.h"
#include "ControlData.h"
#include "ControlInterfaces.h"
#include "ChildWindow.h"
#include "ControlRegistry.h"
#include "FileOp.h"
#include "FileUtil.h"
#include "FrameWindow.h"
#include "GuiTestEnvironment.h"
#include "MachineImage.h"
#include "ScriptTestSupport.h"
#include "ScriptWindowFixture.h"
#include "win32.h"
#include "winshim/image.h"
#include "winshim/testing.h"

namespace {

std::string Journal() { return testsupport::ReadFileBytes(winshim::ImageRoot() + "/journal.log"); }


TEST_F(ScriptWindows, ValuesEnablingAndShowing) {
    Open("[Act]\nSetValue(Name, Bob)\nEnableWindow(Next, false)\nShowWindow(Page, false)\nSetValue(Choice, Alpha)\n"
         "SetMaxSize(Name, 3)\nEnableWindow(Nope, true)\nShowWindow(Nope, true)\nSetFocus(Nope)\nSetValue()\n"
         "MoveWindow(Heading, 20, 30)\nResizeWindow(Page, 600, 400)\n"
         "[Back]\nEnableWindow(Next, TRUE)\nShowWindow(Page, true)\nSetFocus(Name)\nSetValue(Name)\n");
    guitest::LogCapture log;
    EXPECT_TRUE(Run("Act"));
    auto* name = dynamic_cast<wxTextCtrl*>(Control("Name"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->GetValue(), "Bob");
    EXPECT_EQ(Value("Name"), "Bob");
    EXPECT_FALSE(Control("Next")->IsEnabled());
    EXPECT_FALSE(Control("Page")->IsShown());
    EXPECT_EQ(Value("Choice"), "Alpha");
    EXPECT_EQ(dynamic_cast<wxComboBox*>(Control("Choice"))->GetStringSelection(), "Alpha");
    EXPECT_EQ(Control("Heading")->GetPosition(), wxPoint(20, 30));
    EXPECT_EQ(Control("Page")->GetVirtualSize(), wxSize(600, 400));
    EXPECT_TRUE(log.Contains("ScriptControl::RunScript:EnableWindow: Window is invalid : Nope"));
    EXPECT_TRUE(log.Contains("ScriptControl::RunScript:ShowWindow: Window is invalid : Nope"));
    EXPECT_TRUE(log.Contains("ScriptControl::RunScript:SetFocus: Control is invalid : Nope"));
    EXPECT_TRUE(log.Contains("ScriptControl::RunScript:SetValue: Invalid parameters."));

    EXPECT_TRUE(Run("Back"));
    EXPECT_TRUE(Control("Next")->IsEnabled());
    EXPECT_TRUE(Control("Page")->IsShown());
    EXPECT_EQ(Value("Name"), "");
}

TEST_F(ScriptWindows, ConditionsOnControlsAndWindows) {
    Open("[S]\nif CheckValue(Name, eq, Caf\xe9)\n{\nA()\n}\nif CheckValue(Name, ne, x)\n{\nB()\n}\n"
         "if CheckSize(Choice, eq, 2)\n{\nC()\n}\nif CheckLength(Choice, gt, 1)\n{\nD()\n}\n"
         "if IsWindowActive(Page, MAIN)\n{\nE()\n}\nif IsWindowActive(Name, Page)\n{\nNever()\n}\n"
         "if CheckValue(#Name, begins, Caf)\n{\nF()\n}\nif CheckValue(Name, in, Choice)\n{\nNever2()\n}\n"
         "if IsTreeItemSelected(Items, All)\n{\nNever3()\n}\n");
    extension.answers["a"] = extension.answers["b"] = extension.answers["c"] = extension.answers["d"] = 1;
    extension.answers["e"] = extension.answers["f"] = 1;
    // The edit box reported its start text into the registry.
    ASSERT_EQ(Value("Name"), "Caf\xe9");
    ScriptControl::parseSection("S");
    std::vector<CStdString> chosen;
    ScriptControl::TakePendingActions(chosen);
    EXPECT_EQ(chosen, (std::vector<CStdString>{"A", "B", "C", "D", "E"})) << "F needs the registry value";
}

TEST_F(ScriptWindows, QuestionsAndMessagesGoThroughTheMessageBox) {
    Open("[S]\nif PromptMessage(%Ask%, %Title%, YesNo)\n{\nShowMessage(Done, %Title%, Error)\n}\n"
         "[T]\nif PromptMessage(%Ask%, %Title%)\n{\nShowMessage(Yes, %Title%, ok)\n} else\n{\nShowMessage(No, x, Cancel)\n}\n"
         "ShowMessage(too, few)\n");
    guitest::LogCapture log;
    {
        winshim::testing::ScopedMessageBoxAnswer yes(IDYES);
        EXPECT_TRUE(Run("S"));
    }
    const std::string journal = Journal();
    EXPECT_NE(journal.find("\"Printer removal\": Remove it? [MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2]"),
              std::string::npos)
        << journal;
    EXPECT_NE(journal.find("\"Printer removal\": Done [MB_OK|MB_ICONWARNING]"), std::string::npos) << journal;
    {
        winshim::testing::ScopedMessageBoxAnswer no(IDNO);
        EXPECT_TRUE(Run("T"));
    }
    EXPECT_NE(Journal().find("\"x\": No"), std::string::npos) << Journal();
    EXPECT_TRUE(log.Contains("ScriptControl::RunScript:ShowMessage: Invalid parameters."));
}

TEST_F(ScriptWindows, ChangeWindowReplacesPagesAndSplitterPanes) {
    Open("[Swap]\nChangeWindow(Blank, Page)\n"
         "[Left]\nChangeWindow(Confirm, Split.left, capture)\n"
         "[Right]\nChangeWindow(Page, Split.right, capture)\n"
         "[Replace]\nChangeWindow(Blank, Split.right, capture)\n"
         "[Back]\nGoBack()\n"
         "[Ask]\nif IsWindowActive(Blank, Split.right)\n{\nYes()\n}\n");
    extension.answers["yes"] = 1;
    EXPECT_TRUE(Run("Swap"));
    wxWindow* blank = Control("Blank");
    ASSERT_NE(blank, nullptr) << "made from its template";
    EXPECT_TRUE(blank->IsShown());
    EXPECT_FALSE(Control("Page")->IsShown());
    EXPECT_EQ(blank->GetParent(), Control("Page")->GetParent());
    EXPECT_TRUE(guitest::App().NavigationHistory().empty());

    auto* splitter = dynamic_cast<wxSplitterWindow*>(Control("Split"));
    ASSERT_NE(splitter, nullptr);
    ASSERT_TRUE(Run("Left"));
    wxWindow* confirm = Control("Confirm");
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(splitter->GetWindow1(), confirm);
    EXPECT_TRUE(Run("Right"));
    EXPECT_TRUE(splitter->IsSplit());
    EXPECT_EQ(splitter->GetWindow2(), Control("Page"));
    EXPECT_TRUE(Run("Replace"));
    EXPECT_EQ(splitter->GetWindow2(), blank);
    EXPECT_FALSE(Control("Page")->IsShown());
    EXPECT_EQ(guitest::App().NavigationHistory(), (std::vector<CStdString>{"Page,Split.right"}));
    extension.offered.clear();
    Run("Ask");
    EXPECT_EQ(extension.offered, std::vector<std::string>{"Yes"});
    frame->Raise();
    guitest::PaintNow(frame);
    EXPECT_TRUE(guitest::SaveArtifact(guitest::ScreenImage(frame->GetScreenRect()), "script_change_window.png"));

    EXPECT_TRUE(Run("Back"));
    EXPECT_EQ(splitter->GetWindow2(), Control("Page"));
    EXPECT_TRUE(Control("Page")->IsShown());
    EXPECT_TRUE(guitest::App().NavigationHistory().empty());
}

TEST_F(ScriptWindows, SideBySidePanesAreMirroredForRightToLeftLanguages) {
    Open("[Left]\nChangeWindow(Confirm, Split.left)\n[Right]\nChangeWindow(Blank, Split.right)\n"
         "[Ask]\nif IsWindowActive(Confirm, Split.left)\n{\nLeftIsConfirm()\n}\n"
         "if IsWindowActive(Blank, Split.right)\n{\nRightIsBlank()\n}\n");
    extension.answers["leftisconfirm"] = extension.answers["rightisblank"] = 1;
    guitest::UseLanguage("he", {"Title=Printer removal"});
    auto* splitter = dynamic_cast<wxSplitterWindow*>(Control("Split"));
    ASSERT_NE(splitter, nullptr);
    ASSERT_EQ(splitter->GetSplitMode(), wxSPLIT_VERTICAL);
    Run("Left");
    Run("Right");
    ASSERT_TRUE(splitter->IsSplit());
    // The template's left pane is drawn on the right.
    EXPECT_EQ(splitter->GetWindow1(), Control("Blank"));
    EXPECT_EQ(splitter->GetWindow2(), Control("Confirm"));
    extension.offered.clear();
    Run("Ask");
    EXPECT_EQ(extension.offered, (std::vector<std::string>{"LeftIsConfirm", "RightIsBlank"}));
    guitest::UseLanguage("en");
}

TEST_F(ScriptWindows, ExitAppSetsTheRestartAndTheQuestion) {
    Open("[Reboot]\nExitApp(noprompt, REBOOT)\n[Plain]\nExitApp(prompt)\n[Wrong]\nExitApp()\n");
    RebootRequired = false;
    EXPECT_TRUE(Run("Reboot"));
    EXPECT_TRUE(RebootRequired);
    EXPECT_FALSE(guitest::App().AskBeforeExit());
    frame = nullptr;  // closed by ExitApp
    EXPECT_TRUE(Run("Plain"));
    EXPECT_FALSE(RebootRequired);
    EXPECT_TRUE(guitest::App().AskBeforeExit());
    RebootRequired = true;
    Run("Wrong");
    EXPECT_TRUE(RebootRequired);
}

TEST_F(ScriptWindows, EnableSectionsThatShowEachOtherStop) {
    // The page's enable section shows the page, and showing a window runs
    // its enable section: without a limit this would never end.
    Open("[Page.EnableControls]\nShowWindow(Page, true)\n[Go]\nShowWindow(Page, true)\n");
    guitest::LogCapture log;
    Run("Go");
    EXPECT_TRUE(log.Contains("ScriptControl::RunScript: Sections run each other too deeply; run stopped."));
    EXPECT_TRUE(ScriptControl::PendingActions().empty());
}

// A list over a list source, as the framework's list box is: rows are the
// first fields of the source's items.
class SourceList : public wxListCtrl, public BoxControl {
public:
    explicit SourceList(wxWindow* parent) : wxListCtrl(parent, wxID_ANY, wxDefaultPosition, wxSize(200, 100), wxLC_REPORT) {
        AppendColumn("Name");
    }
    BoxData* GetBoxData() override { return &data; }
    void Refill(bool soft) override {
        refills.push_back(soft);
        DeleteAllItems();
        for (size_t i = 0; i < data.GetItems().size(); ++i)
            InsertItem(static_cast<long>(i), data.GetItems()[i].BeforeFirst('|'));
    }
    class Source : public BoxData {
    public:
        void SetParameters(const std::vector<CStdString>& p) override { parameters = p; }
        std::vector<CStdString> parameters;
    } data;
    std::vector<bool> refills;
};

TEST(ScriptLists, UpdateListValueAndBoxParametersWorkOnTheListSource) {
    RecordingExtension extension;
    ScriptFixture script("[Update]\nUpdateListValue(Rows, *, 1, a|b)\n[Cell]\nUpdateListValue(Rows, 2, *, p|q|r)\n"
                         "[Outside]\nUpdateListValue(Rows, 3, 0, z)\nUpdateListValue(Rows, 0, 3, z)\n"
                         "[Params]\nSetBoxParameters(Rows, one|two, softRefresh)\n",
                         &extension);
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "lists");
    auto* list = new SourceList(frame);
    const int id = RegisterControlName("Rows");
    SetControlWindow(id, list);
    for (const char* row : {"r0|x|y", "r1|x|y", "r2|x|y"}) list->data.AddItem(row);
    for (int i = 0; i < 3; ++i) list->data.AddColumn(ColumnInfo());
    list->Refill(false);
    list->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    auto items = [&] {
        std::vector<std::string> out;
        for (const wxString& item : list->data.GetItems()) out.push_back(item.ToStdString());
        return out;
    };
    auto run = [](const char* section) {
        ScriptControl::parseSection(section);
        ScriptControl::RunScript(nullptr);
    };

    run("Update");
    EXPECT_EQ(items(), (std::vector<std::string>{"r0|a|y", "r1|b|y", "r2|x|y"}));
    EXPECT_EQ(list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED), 1) << "the selection stays";
    run("Cell");
    EXPECT_EQ(items(), (std::vector<std::string>{"r0|a|y", "r1|b|y", "p|q|r"}));
    EXPECT_EQ(list->GetItemText(2), "p");
    run("Outside");
    EXPECT_EQ(items(), (std::vector<std::string>{"r0|a|y", "r1|b|y", "p|q|r"}));
    run("Params");
    EXPECT_EQ(list->data.parameters, (std::vector<CStdString>{"one", "two"}));
    EXPECT_TRUE(list->refills.back());

    UnregisterControl(id);
    frame->Destroy();
    guitest::Pump();
}

TEST(ScriptNetwork, ValidateComputerUsesThePasswordOnce) {
    testsupport::MachineImage image;
    const std::string server = testsupport::AddNetworkComputer(winshim::ImageRoot(), "PRINTSRV");
    ASSERT_FALSE(server.empty());
    testsupport::SetNetworkLogon(server, "admin", "s3cret");
    RecordingExtension extension;
    extension.answers["ok"] = extension.answers["refused"] = 1;
    ScriptFixture script("[S]\nif ValidateComputer(Computer, User, Password)\n{\nOk()\n} else\n{\nRefused()\n}\n",
                         &extension);
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "network");
    auto* password = new wxTextCtrl(frame, wxID_ANY, "s3cret", wxDefaultPosition, wxDefaultSize, wxTE_PASSWORD);
    const int computerId = RegisterControlName("Computer");
    const int userId = RegisterControlName("User");
    const int passwordId = RegisterControlName("Password");
    SetControlWindow(passwordId, password);
    SetControlValueString(computerId, "PRINTSRV");
    SetControlValueString(userId, "admin");
    SetControlValueString(passwordId, "s3cret");

    ScriptControl::parseSection("S");
    ScriptControl::RunScript(nullptr);
    EXPECT_EQ(extension.offered, std::vector<std::string>{"Ok"});
    // Nothing of the password is left for a later script to copy.
    EXPECT_EQ(GetControlValue(passwordId), "");
    EXPECT_EQ(password->GetValue(), "");

    // Asked again without typing it anew, the connection is refused.
    extension.offered.clear();
    ScriptControl::parseSection("S");
    ScriptControl::RunScript(nullptr);
    EXPECT_EQ(extension.offered, std::vector<std::string>{"Refused"});

    for (int id : {computerId, userId, passwordId}) UnregisterControl(id);
    frame->Destroy();
    guitest::Pump();
}

}  // namespace
