// The order dialog on the screen, and SUPORDER as a program: its country
// list, the link that opens the order page, and the start that finds a
// dialog already open.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <wx/app.h>
#include <wx/uiaction.h>
#include <wx/window.h>

#include "COrderDlg.h"
#include "COrderWinApp.h"
#include "FileUtil.h"
#include "MfcTestEnvironment.h"
#include "OrderResources.h"
#include "SuppliesImage.h"

using suppliestest::SuppliesImage;

namespace {

const char kHeader[] = "Windows Registry Editor Version 5.00\r\n\r\n";

void WriteHost(const std::string& path, const std::string& bytes) {
    // The image may lack the folder, so it is created first; binary keeps CRLFs as given.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// "InstallDir" naming C:\Kestrane, with SUPPHONE.INI there.
void InstallPhoneBook(const SuppliesImage& image, const std::string& ini) {
    // Imports "InstallDir" first so SUPPHONE.INI is looked for in the folder written next.
    image.ImportReg(std::string(kHeader) +
                    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvion\\Kestrane]\r\n\"InstallDir\"=\"C:\\\\Kestrane\"\r\n\r\n");
    WriteHost(image.Host("C:\\Kestrane\\SUPPHONE.INI"), ini);
}

// Gives three entries, one for 0x0409 and two for 0x0411's comma list; "default" adds none of its
// own.
const char kPhones[] =
    "[phone numbers]\r\n"
    "0x0409=1-800-555-0100\r\n"
    "0x0411=0120-555-111,0120-555-222\r\n"
    "default=000\r\n"
    "[country names]\r\n"
    "0x0409=United States\r\n"
    "0x0411=Japan\r\n";

// Converts through wx to UTF-8 so texts can be compared with the UTF-8 literals below.
std::string Utf8Of(const CString& text) { return mfc::ToWx(text).ToStdString(wxConvUTF8); }

class OrderDialog : public ::testing::Test {
protected:
    // Resources go in before any dialog is created, since its template and strings come from them.
    void SetUp() override { mfc::SetResources(&OrderResources()); }
};

// With the user on 0x411, the last Japan entry, index 2, is selected; the title is the printer's
// name, " - " and the program's own title.
TEST_F(OrderDialog, TheCountryListComesFromThePhoneBookWithTheUsersEntrySelected) {
    SuppliesImage image("XP");
    image.SetUserLanguage(0x411);
    InstallPhoneBook(image, kPhones);
    const CStdString printer = "Office Laser";
    COrderDlg dialog(&printer);
    ASSERT_TRUE(dialog.Create(COrderDlg::IDD));
    auto* list = static_cast<CComboBox*>(dialog.GetDlgItem(1017));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetCount(), 3);
    CString entry;
    list->GetLBText(0, entry);
    EXPECT_EQ(entry, "United States:  1-800-555-0100");
    list->GetLBText(2, entry);
    EXPECT_EQ(entry, "Japan:  0120-555-222");
    EXPECT_EQ(list->GetCurSel(), 2) << "the user's key's last entry";
    EXPECT_GT(list->GetDroppedWidth(), 0);

    CString title, phoneText;
    dialog.GetWindowText(title);
    EXPECT_EQ(Utf8Of(title), "Office Laser - 消耗品の注文");
    char station[200] = "";
    // Reads the title through Win32 and finds the dialog by "#32770", the standard dialog class,
    // and that exact title.
    GetWindowTextA(dialog.m_hWnd, station, sizeof station);
    EXPECT_EQ(std::string(station), title) << "the station knows the title";
    EXPECT_EQ(FindWindowA("#32770", title.c_str()), dialog.m_hWnd);
    dialog.GetDlgItem(1008)->GetWindowText(phoneText);
    EXPECT_EQ(Utf8Of(phoneText), "電話でヴェスク プリンタ消耗品を注文するには、 までご連絡下さい。");

    dialog.ShowWindow(SW_SHOW);
    // The 200 ms pump lets the shown dialog lay out and paint before sizes and pixels are read.
    mfctest::Pump(200);
    // The picture controls keep their right edges and take the pictures' sizes.
    RECT phone{}, web{};
    dialog.GetDlgItem(1015)->GetWindowRect(&phone);
    dialog.GetDlgItem(1016)->GetWindowRect(&web);
    EXPECT_EQ(phone.right - phone.left, 45);
    EXPECT_EQ(web.right - web.left, 40);
    EXPECT_EQ(web.bottom - web.top, 24);
    EXPECT_TRUE(mfctest::SaveWindowPicture(&dialog, "suporder_order_dialog"));
    // The band along the left edge is the banner's colour; the link is blue.
    RECT all{};
    dialog.GetWindowRect(&all);
    // A pixel two in from the left edge and five up from the bottom, inside the band.
    EXPECT_EQ(mfctest::ScreenPixel(all.left + 2, all.bottom - 5), RGB(46, 135, 196));
    dialog.DestroyWindow();
}

// With no printer the title is the program's own alone, and with no phone book the list is empty
// and nothing is selected.
TEST_F(OrderDialog, WithoutAPrinterOrAPhoneBookTheListIsEmptyAndTheTitleIsTheProgramsOwn) {
    SuppliesImage image("XP");
    COrderDlg dialog(nullptr);
    ASSERT_TRUE(dialog.Create(COrderDlg::IDD));
    auto* list = static_cast<CComboBox*>(dialog.GetDlgItem(1017));
    EXPECT_EQ(list->GetCount(), 0);
    EXPECT_EQ(list->GetCurSel(), CB_ERR);
    CString title;
    dialog.GetWindowText(title);
    EXPECT_EQ(Utf8Of(title), "消耗品の注文");
    dialog.DestroyWindow();
}

// The modal dialog's answer when the input is given once it is up.
int AnswerTo(const std::function<void(COrderDlg&)>& input) {
    const CStdString printer = "Office Laser";
    COrderDlg dialog(&printer);
    // CallAfter queues the input for the loop that DoModal runs, and the 300 ms pump lets the
    // dialog come up first; the reference to dialog holds because the lambda runs inside DoModal.
    wxTheApp->CallAfter([&] {
        mfctest::Pump(300);
        input(dialog);
    });
    return static_cast<int>(dialog.DoModal());
}

TEST_F(OrderDialog, TheLinkAndEnterEndItWithOkTheCloseButtonAndEscapeWithCancel) {
    SuppliesImage image("XP");
    wxUIActionSimulator sim;
    // Moves to the centre of the control's screen rectangle and pumps so the pointer has arrived
    // before the click.
    auto clickOn = [&](COrderDlg& dialog, int id) {
        RECT r{};
        dialog.GetDlgItem(id)->GetWindowRect(&r);
        sim.MouseMove((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        mfctest::Pump(100);
        sim.MouseClick();
    };
    auto key = [&](COrderDlg& dialog, int code) {
        // Focus goes to the dialog's window so the simulated key reaches it.
        dialog.Window()->SetFocus();
        mfctest::Pump(100);
        sim.Char(code);
    };
    // 1005 is the order link and 1003 the close button.
    EXPECT_EQ(AnswerTo([&](COrderDlg& d) { clickOn(d, 1005); }), IDOK);
    EXPECT_EQ(AnswerTo([&](COrderDlg& d) { clickOn(d, 1003); }), IDCANCEL);
    EXPECT_EQ(AnswerTo([&](COrderDlg& d) { key(d, WXK_RETURN); }), IDOK);
    EXPECT_EQ(AnswerTo([&](COrderDlg& d) { key(d, WXK_ESCAPE); }), IDCANCEL);
    EXPECT_EQ(AnswerTo([&](COrderDlg& d) { d.SendMessage(WM_CLOSE); }), IDCANCEL);
}

// InitInstance returns false, ending the program after the dialog. The WM_APP posted to the
// dialog, found by its title, stands for OK here, and with no browser registered the shell opens
// the page, which the journal records.
TEST_F(OrderDialog, OkInTheProgramsRunOpensTheOrderPage) {
    SuppliesImage image("XP");
    COrderWinApp app;
    app.m_lpCmdLine = "0;Office Laser;Tarvion Laser 5000;";
    wxTheApp->CallAfter([] {
        mfctest::Pump(300);
        // The dialog is the station's newest order window.
        CString title;
        title.LoadString(1);
        PostMessageA(FindWindowA("#32770", ("Office Laser - " + title).c_str()), WM_APP, 0, 0);
    });
    EXPECT_FALSE(app.InitInstance());
    EXPECT_NE(testsupport::ReadFileBytes(image.root() + "/journal.log")
                  .find("ShellExecute: open http://" SUPPLIES_WEB_HOST_FOR_TESTS "/sna/printersupplies.aspx?"),
              std::string::npos);
}

// ---- the program

const char kSuporder[] = "C:\\Kestrane\\SUPORDER.EXE";

// Wait gives STILL_ACTIVE when the process has not ended within ms, otherwise its exit code; the
// destructor closes the process handle.
struct Started {
    HANDLE process = nullptr;
    DWORD Wait(DWORD ms) {
        if (WaitForSingleObject(process, ms) != WAIT_OBJECT_0) return STILL_ACTIVE;
        DWORD code = 0;
        GetExitCodeProcess(process, &code);
        return code;
    }
    ~Started() {
        if (process) CloseHandle(process);
    }
};

// Copies the built program into C:\Kestrane, the folder InstallPhoneBook names as "InstallDir",
// replacing any earlier copy.
void InstallSuporder(const SuppliesImage& image) {
    const std::string target = image.Host(kSuporder);
    std::filesystem::create_directories(std::filesystem::path(target).parent_path());
    std::filesystem::copy_file(SUPORDER_PATH, target, std::filesystem::copy_options::overwrite_existing);
}

// CreateProcessA may write to its command line, hence the mutable string; the thread handle is
// closed at once, and a failed ASSERT returns from this helper only, leaving process null.
void Start(const std::string& arguments, Started& started) {
    std::string line = std::string(kSuporder) + " " + arguments;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    ASSERT_TRUE(CreateProcessA(kSuporder, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
        << GetLastError();
    CloseHandle(info.hThread);
    started.process = info.hProcess;
}

// Polls up to 300 times 50 ms, fifteen seconds; null when no dialog with that exact title appears.
HWND WaitForWindow(const std::string& title) {
    HWND found = nullptr;
    for (int i = 0; i < 300 && !(found = FindWindowA("#32770", title.c_str())); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return found;
}

std::string Journal(const SuppliesImage& image) { return testsupport::ReadFileBytes(image.root() + "/journal.log"); }

// Flag 1 must end with exit code 0 within twenty seconds, having had the shell open the page.
TEST(Suporder, TheFlagOneOpensTheOrderPageAtOnce) {
    SuppliesImage image("XP");
    InstallPhoneBook(image, kPhones);
    InstallSuporder(image);
    Started run;
    Start("1;Office Laser;Tarvion Laser 5000;", run);
    EXPECT_EQ(run.Wait(20000), 0u);
    EXPECT_NE(Journal(image).find("ShellExecute: open http://" SUPPLIES_WEB_HOST_FOR_TESTS "/sna/printersupplies.aspx"),
              std::string::npos)
        << Journal(image);
}

// A second start for the same printer brings the first's dialog forward and exits 0 while the
// first keeps running; another printer's title differs, so it gets its own dialog. Closing both
// with WM_CLOSE ends both with 0 and opens no page.
TEST(Suporder, ASecondStartBringsTheOpenDialogForwardAndEnds) {
    SuppliesImage image("XP");
    InstallPhoneBook(image, kPhones);
    InstallSuporder(image);
    Started first;
    Start("0;Office Laser;Tarvion Laser 5000;", first);
    mfc::SetResources(&OrderResources());
    CString title;
    title.LoadString(1);
    const std::string mine = "Office Laser - " + title;
    const HWND dialog = WaitForWindow(mine);
    ASSERT_NE(dialog, nullptr);
    // The dialog must start in the background for the later foreground check to mean anything.
    EXPECT_NE(GetForegroundWindow(), dialog);

    Started second;
    Start("0;Office Laser;Tarvion Laser 5000;", second);
    EXPECT_EQ(second.Wait(20000), 0u);
    EXPECT_EQ(GetForegroundWindow(), dialog);
    EXPECT_EQ(first.Wait(0), static_cast<DWORD>(STILL_ACTIVE));

    // Another printer's start is not stopped by it.
    Started other;
    Start("0;Back Office;Tarvion Laser 5000;", other);
    EXPECT_NE(WaitForWindow("Back Office - " + title), nullptr);
    EXPECT_EQ(other.Wait(0), static_cast<DWORD>(STILL_ACTIVE));

    // Closed with its close box: no page.
    PostMessageA(dialog, WM_CLOSE, 0, 0);
    PostMessageA(WaitForWindow("Back Office - " + title), WM_CLOSE, 0, 0);
    EXPECT_EQ(first.Wait(20000), 0u);
    EXPECT_EQ(other.Wait(20000), 0u);
    EXPECT_EQ(Journal(image).find("ShellExecute: open http://"), std::string::npos);
}

}  // namespace
