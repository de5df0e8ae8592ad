/*
 * Tests the file, folder and shell browse buttons, which write their choice into an edit box named
 * in a shared BrowseButtonData. The fixture registers a freshly named edit box, points the data at
 * it with a *.txt wildcard, and installs a browse presenter. The presenter records each
 * BrowseRequest it receives and answers with the host path held in answer, or declines when answer
 * is empty. Each test sets an answer, clicks, then checks the request, the edit box text, the
 * registry value and the button events seen by the panel. Host turns a Windows path in the machine
 * image into its host form so answers can be given as the dialog would return them.
 */
#include <gtest/gtest.h>

#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/frame.h>
#include <wx/panel.h>

#include "BrowseButtons.h"
#include "ControlData.h"
#include "ControlRegistry.h"
#include "EditBox.h"
#include "GuiTestEnvironment.h"
#include "MachineImage.h"
#include "win32.h"
#include "winshim/image.h"
#include "winshim/kernel32/paths.h"
#include "winshim/testing.h"

namespace {

// A window with an edit box and a browse button of each kind filling it;
// the dialogs are answered by the test.
class Browsing : public ::testing::Test {
protected:
    void SetUp() override {
        guitest::UseLanguage("en");
        frame = new wxFrame(nullptr, wxID_ANY, "browse", wxPoint(30, 30), wxSize(400, 200));
        panel = new wxPanel(frame, wxID_ANY);
        // Every wxEVT_BUTTON reaching the panel is recorded by id, so a test can check that a
        // click still propagates even when the browse changed nothing.
        panel->Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) { clicks.push_back(e.GetId()); });
        // The counter is static, so each fixture instance registers a new name (Target1, Target2,
        // ...) and never reuses a previous test's edit box in the control registry.
        static int made = 0;
        editName.Format("Target%d", ++made);
        const int editId = RegisterControlName(editName);
        edit = new EditBox(panel, editId, "", wxPoint(5, 5), wxSize(300, 24), 0, "", 0);
        SetControlWindow(editId, edit);
        data.SetEditBoxName(editName);
        data.SetWildcard("*.txt");
        // Stands in for the dialog. Returning false on an empty answer is what the button sees as
        // a cancel, and hostPath is only written on the true path.
        SetBrowsePresenter([this](const BrowseRequest& r, wxString& hostPath) {
            requests.push_back(r);
            if (answer.empty()) return false;
            hostPath = wxString::FromUTF8(answer.c_str());
            return true;
        });
    }
    void TearDown() override {
        // The presenter is cleared before the frame goes because the lambda captured this fixture
        // instance, which ends after TearDown.
        SetBrowsePresenter(nullptr);
        frame->Destroy();
        guitest::Pump();
    }
    std::string Host(const std::string& windowsPath) {
        std::string host;
        DWORD error = 0;
        // The error out-parameter is discarded, so callers get only the mapped string.
        winshim::MapWindowsPath(windowsPath, host, error);
        return host;
    }
    wxFrame* frame = nullptr;
    wxPanel* panel = nullptr;
    EditBox* edit = nullptr;
    CStdString editName;
    BrowseButtonData data;
    std::vector<BrowseRequest> requests;
    std::vector<int> clicks;
    std::string answer;
};

TEST_F(Browsing, AFileInTheImageFillsTheEditBox) {
    CreateDirectoryA("C:\\Docs", nullptr);
    SetCurrentDirectoryA("C:\\Docs");
    FileBrowse* button = new FileBrowse(panel, 901, &data, "Pick a file", wxPoint(5, 40), wxSize(90, 26), 0x41);
    ASSERT_EQ(button->GetEditBox(), edit);
    // The answer is built while C:\Docs is current, then the current folder moves to C:\, so the
    // request's start folder (C:\) can be told apart from the chosen file's folder (C:\Docs).
    answer = Host("C:\\Docs") + "/read me.txt";
    SetCurrentDirectoryA("C:\\");
    button->Click();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].kind, BrowseRequest::File);
    EXPECT_EQ(requests[0].message, "Pick a file");
    EXPECT_EQ(requests[0].wildcard, "*.txt");
    EXPECT_EQ(std::string(requests[0].startFolder.utf8_str()), Host("C:\\"));
    // Open, and the folder change is the program's own in the image.
    EXPECT_EQ(requests[0].style, static_cast<long>(wxFD_OPEN));
    // The host answer comes back as a Windows path with backslashes, keeping the space in the file
    // name, and the same text lands in the edit box, the registry value and the button's last
    // path.
    EXPECT_EQ(edit->GetText(), "C:\\Docs\\read me.txt");
    EXPECT_EQ(GetControlValue(edit->GetId()), "C:\\Docs\\read me.txt");
    EXPECT_EQ(button->GetLastPath(), "C:\\Docs\\read me.txt");
    char current[MAX_PATH] = "";
    GetCurrentDirectoryA(MAX_PATH, current);
    EXPECT_STREQ(current, "C:\\Docs");
    EXPECT_EQ(clicks, (std::vector<int>{901}));
}

TEST_F(Browsing, CancelledOutsideOrWithoutAnEditBoxNothingChanges) {
    FileBrowse* button = new FileBrowse(panel, 902, &data, "Pick", wxPoint(5, 40), wxSize(90, 26), 0x41);
    edit->SetText("kept");
    struct Case {
        std::string answer;
        bool logged;
    } cases[] = {{"", false}, {"/etc/hostname", true}};
    for (const Case& c : cases) {
        guitest::LogCapture log;
        answer = c.answer;
        button->Click();
        EXPECT_EQ(edit->GetText(), "kept") << c.answer;
        EXPECT_EQ(log.Contains("FileBrowse::Click: the choice lies outside the machine image"), c.logged);
    }
    // Both clicks still raised wxEVT_BUTTON although neither changed the edit box.
    EXPECT_EQ(clicks.size(), 2u);
    // No edit box of that name: the dialog opens, nothing changes.
    BrowseButtonData lonely;
    lonely.SetEditBoxName("NoSuchEdit");
    FileBrowse* other = new FileBrowse(panel, 903, &lonely, "Pick", wxPoint(100, 40), wxSize(90, 26), 0x41);
    answer = Host("C:\\") + "/boot.ini";
    other->Click();
    // Three requests, two from the loop plus this one: the dialog still opens when no edit box has
    // the configured name, and the existing edit box is left alone.
    EXPECT_EQ(requests.size(), 3u);
    EXPECT_EQ(edit->GetText(), "kept");
}

TEST_F(Browsing, FoldersAndTheirDialogStyles) {
    struct Case {
        long style;
        long translated;
    } cases[] = {{0x80, 0}, {0, wxDD_DIR_MUST_EXIST}};
    for (const Case& c : cases) {
        requests.clear();
        DirBrowse* button = new DirBrowse(panel, 904, &data, "Pick a folder", wxPoint(5, 80), wxSize(90, 26), c.style);
        answer = Host("C:\\Program Files");
        button->Click();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].kind, BrowseRequest::Folder);
        EXPECT_EQ(requests[0].style, c.translated);
        EXPECT_EQ(edit->GetText(), "C:\\Program Files");
        // Deleting the button each round lets the next case reuse id 904 with one button only.
        delete button;
    }
}

TEST_F(Browsing, NetworkComputersAndPrinters) {
    const std::string root = winshim::ImageRoot();
    // Gives the image a network computer whose remote registry holds one printer, Laser, so the
    // printer browse has something on PRINTHOST to resolve.
    testsupport::AddNetworkComputer(root, "PRINTHOST");
    HKEY remote = nullptr;
    ASSERT_EQ(RegConnectRegistryA("\\\\PRINTHOST", HKEY_LOCAL_MACHINE, &remote), ERROR_SUCCESS);
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(remote, "SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\Laser", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    for (const char* value : {"Name", "Share Name"})
        RegSetValueExA(key, value, 0, REG_SZ, reinterpret_cast<const BYTE*>("Laser"), 6);
    RegCloseKey(key);
    RegCloseKey(remote);

    SHBrowse* computers = new SHBrowse(panel, 905, &data, "Computers", SHBrowse::Computers, wxPoint(5, 120),
                                       wxSize(90, 26));
    SHBrowse* printers = new SHBrowse(panel, 906, &data, "Printers", SHBrowse::Printers, wxPoint(100, 120),
                                      wxSize(90, 26));
    // The shell dialog is scripted here rather than the presenter; a computer choice is written as
    // the bare name, a printer choice as \\PRINTHOST\Laser.
    winshim::testing::SetBrowseForFolderAnswer("PRINTHOST");
    computers->Click();
    EXPECT_EQ(edit->GetText(), "PRINTHOST");
    winshim::testing::SetBrowseForFolderAnswer("Laser");
    printers->Click();
    EXPECT_EQ(edit->GetText(), "\\\\PRINTHOST\\Laser");
    // An empty shell answer acts as a cancel and leaves the previous text in place.
    winshim::testing::SetBrowseForFolderAnswer("");
    computers->Click();
    EXPECT_EQ(edit->GetText(), "\\\\PRINTHOST\\Laser");
    winshim::testing::SetBrowseForFolderAnswer(nullptr);
    EXPECT_EQ(clicks, (std::vector<int>{905, 906, 905}));
}

}  // namespace
