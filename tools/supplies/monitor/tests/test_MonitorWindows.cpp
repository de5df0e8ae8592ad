// The monitor's windows on the screen: the status window's layout over the
// supply states, the placement of the windows in the work area, the
// reminders' buttons and check box, the order buttons starting SUPORDER,
// and TONERMON as a program: the relay between two starts and the end with
// its last window.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <limits>
#include <thread>

#include <wx/uiaction.h>
#include <wx/window.h>

#include "CLowTonerDlg.h"
#include "CMonitorApp.h"
#include "CReminderDlg.h"
#include "CStatusDlg.h"
#include "FileUtil.h"
#include "MfcTestEnvironment.h"
#include "MonitorResources.h"
#include "PhoneBook.h"
#include "SuppliesImage.h"
#include "SuppliesRegistry.h"

using suppliestest::SuppliesImage;

namespace {

// Header line of a .reg file. Every ImportReg text below starts with it, followed by a blank line,
// before its key sections.
const char kHeader[] = "Windows Registry Editor Version 5.00\r\n\r\n";
// One printer section for the image's printer list. Tests append their own TonerLevel line, and an
// Alerts line where needed, so the same description serves the status window, the order-program
// run and the TONERMON starts.
const char kPrinter[] = "[Printer A]\nName=LPT1:\nDeviceId=7\nPort=LPT1:\nPortTypes=2\nLevel=12\n"
                        "TonerCapacity=1000\nTonerRated=5000\nTonerType=1\n"
                        "DrumCapacity=20000\nDrumRated=25000\nDrumLevel=15000\n";

// Converts through mfc::ToWx to UTF-8 so that window texts, including the Japanese ones, compare
// directly with the UTF-8 literals in the expectations.
std::string Utf8Of(const CString& text) { return mfc::ToWx(text).ToStdString(wxConvUTF8); }

// Reads the text of one control by its id. The control must exist in the dialog, since the result
// of GetDlgItem is used directly.
std::string TextOf(CWnd* dialog, int id) {
    CString text;
    dialog->GetDlgItem(id)->GetWindowText(text);
    return Utf8Of(text);
}

// Converts the Win32 BOOL from IsWindowVisible to bool so it can be compared with the expected
// flags in EXPECT_EQ.
bool Shown(CWnd* dialog, int id) { return dialog->GetDlgItem(id)->IsWindowVisible() != FALSE; }

// Baseline inputs for a status window. Each case changes only the fields it tests, so the status
// text, title and timeout checks hold in every case.
StatusWindowInputs StatusInputs() {
    StatusWindowInputs in;
    in.printer = "Office Laser";
    in.model = "Vesk ML-5";
    in.timeout = 60000;
    in.statusText = "Printing page 3";
    in.percent = 40;
    in.gauge = 139;
    return in;
}

// SetUp installs the monitor's resources before any dialog is created from a template. image_ is
// declared before app_, so the image exists before the application object is constructed and
// outlives it on destruction.
class MonitorWindowsTest : public ::testing::Test {
protected:
    void SetUp() override { mfc::SetResources(&MonitorResources()); }
    SuppliesImage image_{"XP"};
    CMonitorApp app_;
};

// Each row gives the supply inputs and the state text, state label and instruction flag expected.
// For example, percent -1 with the toner line on still reads as ready and shows label 1014, while
// percent -1 alone gives the offline label 1015.
TEST_F(MonitorWindowsTest, TheStatusWindowsLayoutFollowsTheSupplyState) {
    struct Case {
        int percent;
        int toner, warn, exh;
        bool error, offline;
        const char* state;
        int label;
        bool instruction;  // 1007 shown and the order button hidden
    } cases[] = {
        {40, 0, 0, 0, false, false, "プリンタ レディ", 1004, false},
        {-1, 0, 0, 0, false, false, "プリンタ オフライン", 1015, false},  // not available reads as offline
        {20, 1, 0, 0, false, false, "プリンタ レディ", 1014, true},
        {-1, 1, 0, 0, false, false, "プリンタ レディ", 1014, true},
        {40, 0, 1, 0, false, true, "プリンタ オフライン", 1004, true},
        {40, 0, 0, 1, true, true, "エラー ： プリンタを調べて下さい", 1004, true},
    };
    // Each case builds a fresh dialog from the same baseline, so nothing shown by one case can
    // leak into the next.
    for (const Case& c : cases) {
        StatusWindowInputs in = StatusInputs();
        in.percent = c.percent;
        in.tonerLine = c.toner;
        in.drumWarningLine = c.warn;
        in.drumExhaustedLine = c.exh;
        in.error = c.error;
        in.offline = c.offline;
        auto* status = new CStatusDlg(app_, in);
        // The application's pointer is set before Create so that the check after DestroyWindow can
        // show the dialog cleared it.
        app_.statusWindow = status;
        ASSERT_TRUE(status->Create(kStatusTemplate));
        SCOPED_TRACE(c.state);
        EXPECT_EQ(TextOf(status, 1012), c.state);
        // Exactly one of the three state labels is visible in each case, the one named by the row.
        // The other two must be hidden.
        for (int label : {1004, 1014, 1015}) EXPECT_EQ(Shown(status, label), label == c.label) << label;
        EXPECT_EQ(TextOf(status, 1002), "Printing page 3");
        // Each supply line is shown only when its input is 1; a 0 keeps it hidden.
        EXPECT_EQ(Shown(status, 1006), c.toner == 1);
        EXPECT_EQ(Shown(status, 1017), c.warn == 1);
        EXPECT_EQ(Shown(status, 1021), c.exh == 1);
        // 1007 and 1003 are never both visible. Any row with a toner or drum line on shows 1007
        // and hides 1003, as in the drum-warning row with offline set.
        EXPECT_EQ(Shown(status, 1007), c.instruction);
        EXPECT_EQ(Shown(status, 1003), !c.instruction);
        CString title;
        status->GetWindowText(title);
        EXPECT_EQ(title, "Office Laser");
        status->DestroyWindow();  // the application forgets and deletes it
        EXPECT_EQ(app_.statusWindow, nullptr);
    }
}

// Checks that Update changes an already created window, not only the layout chosen at Create.
TEST_F(MonitorWindowsTest, ARefreshTurnsTheTonerLineOffAndTheDrumExhaustedLineOn) {
    StatusWindowInputs in = StatusInputs();
    in.tonerLine = 1;
    auto* status = new CStatusDlg(app_, in);
    app_.statusWindow = status;
    ASSERT_TRUE(status->Create(kStatusTemplate));
    in.tonerLine = 0;
    // The drum warning line is passed as kLineUnchanged, so this Update sets only the toner and
    // drum-exhausted lines.
    in.drumWarningLine = kLineUnchanged;
    in.drumExhaustedLine = 1;
    in.statusText = "Toner changed";
    status->Update(in);
    EXPECT_FALSE(Shown(status, 1006));
    EXPECT_TRUE(Shown(status, 1021));
    // The instruction stays shown after the toner line goes off, because the drum-exhausted line
    // is now on.
    EXPECT_TRUE(Shown(status, 1007));
    EXPECT_FALSE(Shown(status, 1003));
    EXPECT_EQ(TextOf(status, 1002), "Toner changed");
    status->DestroyWindow();
}

// The phone book beside the reorder program: the user's language's entry,
// else "default".
TEST_F(MonitorWindowsTest, ThePhoneNumberIsTheUsersLanguagesEntryElseTheDefault) {
    // Sets the install directory to C:\Kestrane; the phone book is then written as SUPPHONE.INI in
    // that directory.
    image_.ImportReg(std::string(kHeader) +
                     "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvion\\Kestrane]\r\n\"InstallDir\"=\"C:\\\\Kestrane\"\r\n\r\n");
    const std::string book = image_.Host("C:\\Kestrane\\SUPPHONE.INI");
    std::filesystem::create_directories(std::filesystem::path(book).parent_path());
    // The key comes from the machine's own default language, so the test matches whatever language
    // the user account reports.
    const std::string key = LanguageKey(GetUserDefaultLangID()).c_str();
    // The temporary ofstream is destroyed at the end of this statement, which flushes and closes
    // the file before GetPhoneNumber reads it. Binary mode keeps the CRLF line ends exact.
    std::ofstream(book, std::ios::binary) << "[phone numbers]\r\n" << key << "=0120-555-111\r\ndefault=000\r\n";
    EXPECT_EQ(std::string(app_.GetPhoneNumber()), "0120-555-111");
    // Opening again truncates the file. The language entry now has an empty value, so the lookup
    // must fall back to default, giving 000.
    std::ofstream(book, std::ios::binary) << "[phone numbers]\r\n" << key << "=\r\ndefault=000\r\n";
    EXPECT_EQ(std::string(app_.GetPhoneNumber()), "000");
}

// Work area 1024x738. A 300x200 window at 900,600 would end at 1200,800, so it is pulled back to
// 1024-300=724 and 738-200=538. Negative coordinates are raised to 0, and a window larger than the
// area goes to its top left.
TEST(WindowPlacement, WindowsAreClampedIntoTheWorkArea) {
    const RECT area{0, 0, 1024, 738};
    struct Case {
        int x, y, w, h;
        POINT expected;
    } cases[] = {
        {100, 100, 300, 200, {100, 100}},
        {900, 600, 300, 200, {724, 538}},    // partly off: pulled back
        {-50, -20, 300, 200, {0, 0}},
        {10, 10, 1200, 900, {0, 0}},         // larger than the area: its top left
        {2000, 2000, 300, 200, {724, 538}},
    };
    for (const Case& c : cases) {
        const POINT p = ClampToWorkArea(area, c.x, c.y, c.w, c.h);
        EXPECT_EQ(p.x, c.expected.x) << c.x << "," << c.y;
        EXPECT_EQ(p.y, c.expected.y) << c.x << "," << c.y;
    }
    // DefaultPlace puts the window at the area's bottom right: 900-300=600 and 700-200=500. The
    // 1000x900 window is wider and taller than the 800x650 area, so it falls back to the top left,
    // 100,50.
    const RECT shifted{100, 50, 900, 700};
    EXPECT_EQ(DefaultPlace(shifted, 300, 200).x, 600);
    EXPECT_EQ(DefaultPlace(shifted, 300, 200).y, 500);
    EXPECT_EQ(DefaultPlace(shifted, 1000, 900).x, 100);
    EXPECT_EQ(DefaultPlace(shifted, 1000, 900).y, 50);
}

// Saved places and sizes near the ends of an int: the window still lands in
// the work area, wholly when it fits, else at the area's top left.
TEST(WindowPlacement, PlacesNearTheEndsOfTheNumberRangeStayInTheWorkArea) {
    // Traced examples. Width hi is larger than any ordinary area, so it gives the left edge.
    // Negative sizes count as zero, so lo sizes leave 100,100 unchanged and place hi,hi at the far
    // corner 1024,738. In the area lo..hi, a width of hi fits, because the area is wider than any
    // int; it is placed at hi-hi=0.
    const int lo = std::numeric_limits<int>::min(), hi = std::numeric_limits<int>::max();
    struct Case {
        RECT area;
        int x, y, w, h;
        POINT expected;
    } cases[] = {
        {{0, 0, 1024, 738}, 100, 100, 300, 200, {100, 100}},
        {{0, 0, 1024, 738}, hi, hi, 300, 200, {724, 538}},
        {{0, 0, 1024, 738}, hi - 100, hi - 1, 300, 200, {724, 538}},
        {{0, 0, 1024, 738}, lo, lo, 300, 200, {0, 0}},
        {{0, 0, 1024, 738}, lo + 1, hi, 300, 200, {0, 538}},
        {{0, 0, 1024, 738}, 100, 100, hi, hi, {0, 0}},
        {{0, 0, 1024, 738}, hi, hi, hi, hi, {0, 0}},
        {{0, 0, 1024, 738}, 100, 100, lo, lo, {100, 100}},
        {{0, 0, 1024, 738}, hi, hi, lo, -1, {1024, 738}},
        {{0, 0, 1024, 738}, lo, 5, -300, hi - 5, {0, 0}},
        {{-1280, -40, 0, 984}, hi, lo, 640, 480, {-640, -40}},
        {{-1280, -40, 0, 984}, lo, hi, hi, 10, {-1280, 974}},
        {{lo, lo, hi, hi}, hi, hi, hi, hi, {0, 0}},
        {{lo, lo, hi, hi}, lo, lo, 10, 10, {lo, lo}},
        {{lo, lo, hi, hi}, hi, 0, lo, 10, {hi, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "area " << c.area.left << "," << c.area.top << "," << c.area.right << ","
                                          << c.area.bottom << " at " << c.x << "," << c.y << " size " << c.w << "x"
                                          << c.h);
        const POINT p = ClampToWorkArea(c.area, c.x, c.y, c.w, c.h);
        EXPECT_EQ(p.x, c.expected.x);
        EXPECT_EQ(p.y, c.expected.y);
        // Inside the area, and wholly when the window fits.
        const auto inside = [](long long at, long long size, long long low, long long high) {
            if (at < low || at > high) return false;
            return size > high - low || at + std::max(size, 0LL) <= high;
        };
        EXPECT_TRUE(inside(p.x, c.w, c.area.left, c.area.right));
        EXPECT_TRUE(inside(p.y, c.h, c.area.top, c.area.bottom));
    }
    // The default place: the bottom right corner, the same for any size.
    EXPECT_EQ(DefaultPlace(RECT{0, 0, 1024, 738}, hi, hi).x, 0);
    // A size of hi is larger than the 1024x738 area, so the top left 0,0 is used.
    EXPECT_EQ(DefaultPlace(RECT{0, 0, 1024, 738}, hi, hi).y, 0);
    // Negative sizes count as zero, so the place is the corner itself, 1024,738.
    EXPECT_EQ(DefaultPlace(RECT{0, 0, 1024, 738}, lo, lo).x, 1024);
    EXPECT_EQ(DefaultPlace(RECT{0, 0, 1024, 738}, lo, lo).y, 738);
    // The area lo..hi is wider than 1, so the window ends exactly at the right edge: hi-1.
    EXPECT_EQ(DefaultPlace(RECT{lo, lo, hi, hi}, 1, 1).x, hi - 1);
}

// The cases cover the corner default, a saved status place, a reminder under a default status
// window with a custom work area, and a saved popup place.
TEST_F(MonitorWindowsTest, ThePassPlacesItsWindowsAtTheirSavedPlacesOrTheCorner) {
    struct Case {
        const char* workArea;  // machine.ini; empty: the default
        bool savedNormal, savedPopup;
        bool reminder;
    } cases[] = {
        {"", false, false, false},
        {"", true, false, false},
        {"100,50,900,700", false, false, true},
        {"", false, true, true},
    };
    for (const Case& c : cases) {
        // Each case starts from its own image before appending its WorkArea line.
        SuppliesImage image("XP");
        // A non-empty workArea appends a [Machine] section to the image's machine.ini. Append mode
        // keeps the ini's existing contents.
        if (*c.workArea) {
            std::ofstream ini(image.root() + "/machine.ini", std::ios::app);
            ini << "\n[Machine]\nWorkArea=" << c.workArea << "\n";
        }
        RECT area{};
        // The expected places below are computed from the work area as reported here.
        SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
        app_.pass.vendor = "Vesk";
        app_.pass.printer = "Office Laser";
        // Only the saved rectangle's top left is used for the status window. Its expected place is
        // clamped with the window's real size w,h, not the saved 500x280.
        if (c.savedNormal) WriteWindowRect("Vesk", "Office Laser", "NormalPosition", RECT{900, 20, 1400, 300});
        if (c.savedPopup) WriteWindowRect("Vesk", "Office Laser", "PopupPosition", RECT{40, 10, 500, 200});
        StatusWindowInputs in = StatusInputs();
        in.tonerLine = c.reminder ? 1 : 0;
        app_.CreateStatus(in);
        if (c.reminder) {
            ReminderInputs r;
            r.printer = "Office Laser";
            r.model = "Vesk ML-5";
            r.caption = kCaptionYellow;
            app_.CreateReminder(kTonerReminder, r);
        }
        app_.PlaceWindows();
        RECT s{}, r{};
        app_.statusWindow->GetWindowRect(&s);
        const int w = s.right - s.left, h = s.bottom - s.top;
        if (!c.reminder) {
            const POINT expected = c.savedNormal ? ClampToWorkArea(area, 900, 20, w, h) : DefaultPlace(area, w, h);
            EXPECT_EQ(s.left, expected.x);
            EXPECT_EQ(s.top, expected.y);
        } else {
            app_.tonerReminder->GetWindowRect(&r);
            // The reminder uses its saved top left, with y raised to at least area.top plus the
            // status height so the status window fits above it. For example, a saved top of 10
            // with a 150-pixel status window and area top 0 gives y=150.
            const POINT expected = c.savedPopup
                                       ? ClampToWorkArea(area, 40, std::max<int>(10, area.top + h), r.right - r.left,
                                                         r.bottom - r.top)
                                       : DefaultPlace(area, r.right - r.left, r.bottom - r.top);
            EXPECT_EQ(r.left, expected.x);
            EXPECT_EQ(r.top, expected.y);
            // The status window is stacked on the reminder: same left, and its bottom touches the
            // reminder's top.
            EXPECT_EQ(s.left, r.left) << "the status window stands directly above";
            EXPECT_EQ(s.bottom, r.top);
            // The reminder is destroyed before the status window, so each case ends with no
            // monitor windows left.
            app_.tonerReminder->DestroyWindow();
        }
        app_.statusWindow->DestroyWindow();
    }
}

// Baseline toner reminder. Its percent of 30 is the value later expected in the AlreadyOrderedPct
// mark.
ReminderInputs TonerReminder() {
    ReminderInputs r;
    r.kind = kReminderToner;
    r.printer = "Office Laser";
    r.model = "Vesk ML-5";
    r.percent = 30;
    r.phone = "0120-555-111";
    r.caption = kCaptionYellow;
    return r;
}

// Reads one per-printer value with 0xDEAD as the fallback, so an expected 0xDEAD shows the value
// was never written.
DWORD Mark(const char* name) { return ReadPrinterDword("Vesk", "Office Laser", "Vesk ML-5", name, 0xDEAD); }

class ReminderTest : public MonitorWindowsTest {
protected:
    // Installs the test program as SUPORDER.EXE under the install directory. Its commands file
    // makes it write its command line to C:\order.txt, which OrderLine reads.
    void SetUp() override {
        MonitorWindowsTest::SetUp();
        app_.pass.vendor = "Vesk";
        app_.pass.printer = "Office Laser";
        // SUPORDER is the test program, which writes its command line.
        image_.ImportReg(std::string(kHeader) +
                         "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvion\\Kestrane]\r\n\"InstallDir\"=\"C:\\\\Kestrane\"\r\n\r\n");
        image_.InstallTestProgram("C:\\Kestrane\\SUPORDER.EXE");
        std::ofstream(image_.Host("C:\\Kestrane\\SUPORDER.commands")) << "write-cmdline C:\\order.txt";
    }
    // Picks the toner or drum reminder slot after CreateReminder, then shows the window and pumps
    // messages so it is on screen before clicks and pictures.
    CReminderDlg* Open(const ReminderInputs& in, MonitorWindowKind kind = kTonerReminder) {
        app_.CreateReminder(kind, in);
        CReminderDlg* reminder = kind == kTonerReminder ? app_.tonerReminder : app_.drumReminder;
        reminder->ShowWindow(SW_SHOW);
        mfctest::Pump(200);
        return reminder;
    }
    // Clicks the centre of the control's screen rectangle with simulated real input. The window
    // must be on screen and uncovered. Pumping after the move and after the click lets the
    // button's messages be handled before the checks.
    void Click(CWnd* dialog, int id) {
        RECT r{};
        dialog->GetDlgItem(id)->GetWindowRect(&r);
        wxUIActionSimulator sim;
        sim.MouseMove((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        mfctest::Pump(100);
        sim.MouseClick();
        mfctest::Pump(300);
    }
    // The order program's command line, or "" when it did not start.
    std::string OrderLine() {
        const std::string file = image_.Host("C:\\order.txt");
        for (int i = 0; i < 100 && testsupport::ReadFileBytes(file).find("\r\n") == std::string::npos; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const auto lines = testsupport::SplitCrLfLines(testsupport::ReadFileBytes(file));
        return lines.empty() ? std::string() : lines[0];
    }
};

// 1011 toggles alreadyOrdered. Clicking 1010 afterwards closes the reminder, clears the app's
// pointer and writes the percent 30 mark, a next level of 0xFFFFFFFF and the PopupPosition
// rectangle.
TEST_F(ReminderTest, CheckingAlreadyOrderedAndClosingWithTheButtonWritesTheMarks) {
    CReminderDlg* reminder = Open(TonerReminder());
    CString title;
    reminder->GetWindowText(title);
    EXPECT_EQ(Utf8Of(title), "トナー残量少警告");
    EXPECT_EQ(TextOf(reminder, 1013), "電話でヴェスク プリンタ消耗品を注文するには、0120-555-111 までご連絡下さい。");
    EXPECT_EQ(TextOf(reminder, 1003), "オンラインで消耗品注文");
    EXPECT_TRUE(Shown(reminder, 1008));
    EXPECT_FALSE(Shown(reminder, 1018));
    EXPECT_TRUE(mfctest::SaveWindowPicture(reminder, "tonermon_toner_reminder"));
    Click(reminder, 1011);
    EXPECT_TRUE(reminder->alreadyOrdered);
    Click(reminder, 1010);
    EXPECT_EQ(app_.tonerReminder, nullptr) << "closed";
    EXPECT_EQ(Mark("AlreadyOrderedPct"), 30u);
    EXPECT_EQ(Mark("NextDisplayedLowLevel"), static_cast<DWORD>(-1));
    RECT saved{};
    EXPECT_TRUE(ReadWindowRect("Vesk", "Office Laser", "PopupPosition", saved));
}

TEST_F(ReminderTest, TheCaptionsCloseBoxWritesNothingEvenWhenChecked) {
    CReminderDlg* reminder = Open(TonerReminder());
    Click(reminder, 1011);
    // Sent, so the close is handled before the marks are read. Both marks keep the 0xDEAD fallback
    // although the check box was ticked.
    reminder->SendMessage(WM_CLOSE);
    EXPECT_EQ(Mark("AlreadyOrderedPct"), 0xDEADu);
    EXPECT_EQ(Mark("NextDisplayedLowLevel"), 0xDEADu);
}

TEST_F(ReminderTest, TheOrderButtonWritesTheMarksAndStartsTheOrderPage) {
    CReminderDlg* reminder = Open(TonerReminder());
    // The order button writes the same marks as closing with the check box ticked, without the box
    // being clicked. The started command line begins with 1;.
    Click(reminder, 1003);
    EXPECT_EQ(Mark("AlreadyOrderedPct"), 30u);
    EXPECT_EQ(Mark("NextDisplayedLowLevel"), static_cast<DWORD>(-1));
    EXPECT_EQ(OrderLine(), "SUPORDER.EXE 1;Office Laser;Vesk ML-5;");
}

// A drum reminder has its own title and lines, 1018 for warning and 1019 for exhausted. Its order
// button starts the same command line but writes neither toner mark.
TEST_F(ReminderTest, ADrumReminderLeavesTheTonerMarksAlone) {
    ReminderInputs in = TonerReminder();
    in.kind = kReminderDrum;
    in.drumWarning = true;
    CReminderDlg* reminder = Open(in, kDrumReminder);
    CString title;
    reminder->GetWindowText(title);
    EXPECT_EQ(Utf8Of(title), "イメージ ドラム警告");
    EXPECT_TRUE(Shown(reminder, 1018));
    in.drumWarning = false;
    in.drumExhausted = true;
    in.icon = kIconExhausted;
    in.caption = kCaptionRed;
    // Update switches the shown drum line from warning to exhausted in the open window, along with
    // the icon and caption inputs.
    reminder->Update(in);
    EXPECT_TRUE(Shown(reminder, 1019));
    EXPECT_FALSE(Shown(reminder, 1018));
    EXPECT_TRUE(mfctest::SaveWindowPicture(reminder, "tonermon_drum_reminder"));
    Click(reminder, 1003);
    EXPECT_EQ(Mark("AlreadyOrderedPct"), 0xDEADu);
    EXPECT_EQ(Mark("NextDisplayedLowLevel"), 0xDEADu);
    EXPECT_EQ(OrderLine(), "SUPORDER.EXE 1;Office Laser;Vesk ML-5;");
}

TEST_F(ReminderTest, TheStatusWindowsOrderButtonStartsTheOrderDialog) {
    app_.CreateStatus(StatusInputs());
    app_.statusWindow->ShowWindow(SW_SHOW);
    mfctest::Pump(200);
    EXPECT_TRUE(mfctest::SaveWindowPicture(app_.statusWindow, "tonermon_status_window"));
    // The order button closes the status window, clearing the app's pointer. The command line
    // starts with 0; instead of the reminder's 1;.
    Click(app_.statusWindow, 1003);
    EXPECT_EQ(app_.statusWindow, nullptr);
    EXPECT_EQ(OrderLine(), "SUPORDER.EXE 0;Office Laser;Vesk ML-5;");
}

TEST_F(ReminderTest, NamesThatWouldChangeTheOrderCommandLineAreNotPassedOn) {
    // One call has a semicolon in the printer name and the other a quote in the model. Neither
    // starts the order program, so OrderLine finds no line after its full wait.
    StartOrderProgram("Office;Laser", "Vesk ML-5", " 1;");
    StartOrderProgram("Office Laser", "Vesk \"ML\"", " 1;");
    EXPECT_EQ(OrderLine(), "");
}

TEST_F(ReminderTest, TheOrderPopupShowsTheGaugeAndStartsTheOrderPage) {
    OrderPopupInputs in;
    in.percent = 20;
    in.statusText = "Toner low";
    in.printer = "Office Laser";
    in.model = "Vesk ML-5";
    in.timeout = 60000;
    in.gauge = 138;
    in.phone = "0120-555-111";
    // With the drum warning line set, the popup shows 1016 and hides the toner text 1006.
    in.drumWarningLine = 1;
    app_.CreateOrderPopup(in);
    CLowTonerDlg* popup = app_.orderPopup;
    popup->ShowWindow(SW_SHOW);
    mfctest::Pump(200);
    EXPECT_FALSE(Shown(popup, 1006)) << "never the toner-low text";
    EXPECT_TRUE(Shown(popup, 1016));
    EXPECT_TRUE(Shown(popup, 1004));
    EXPECT_EQ(TextOf(popup, 1012), "プリンタ レディ");
    RECT gauge{};
    popup->GetDlgItem(1005)->GetWindowRect(&gauge);
    // The gauge control's height in pixels is checked to be a whole multiple of 10.
    EXPECT_EQ((gauge.bottom - gauge.top) % 10, 0);
    EXPECT_TRUE(mfctest::SaveWindowPicture(popup, "tonermon_order_popup"));
    // Clicking order closes the popup, clears the app's pointer, writes LowPosition and starts the
    // order program with 1;.
    Click(popup, 1003);
    EXPECT_EQ(app_.orderPopup, nullptr);
    RECT saved{};
    EXPECT_TRUE(ReadWindowRect("Vesk", "Office Laser", "LowPosition", saved));
    EXPECT_EQ(OrderLine(), "SUPORDER.EXE 1;Office Laser;Vesk ML-5;");
}

TEST_F(ReminderTest, TheOrderPopupClosesItselfAfterItsTimeOut) {
    OrderPopupInputs in;
    in.printer = "Office Laser";
    in.timeout = 300;
    in.gauge = 136;
    app_.CreateOrderPopup(in);
    app_.orderPopup->ShowWindow(SW_SHOW);
    // The 300 ms timeout must clear the app's pointer on its own; PumpUntil keeps messages flowing
    // for up to 5 s so the timer can fire.
    EXPECT_TRUE(mfctest::PumpUntil([&] { return app_.orderPopup == nullptr; }, 5000));
}

TEST_F(ReminderTest, AnOrderProgramTakesTheOrderForThisRunWithoutSwitchingTheWindowsOffForGood) {
    // Toner level 300 with a black-low alert. OrderAppName points to a second test program that
    // writes its command line to the same C:\order.txt.
    image_.SetPrinters(std::string(kPrinter) + "TonerLevel=300\nAlerts=black-low\n");
    image_.InstallTestProgram("C:\\Order\\order.exe");
    std::ofstream(image_.Host("C:\\Order\\order.commands")) << "write-cmdline C:\\order.txt";
    image_.ImportReg(std::string(kHeader) +
                     "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vesk\\Supplies]\r\n\"OrderAppName\"=\"C:\\\\Order\\\\order.exe\"\r\n\r\n");
    CMonitorApp app;
    app.m_lpCmdLine = "Office Laser;Toner low;Vesk ML-5;LPT1:";
    // InitInstance returning false means no window was created for this run. The command line in
    // the file must be SUPORDER's text with 0;.
    EXPECT_FALSE(app.InitInstance()) << "no window: the order program instead";
    EXPECT_EQ(app.statusWindow, nullptr);
    EXPECT_EQ(OrderLine(), "SUPORDER.EXE 0;Office Laser;Vesk ML-5;");
    // The supplies-low timeout for the vendor reads 10000 after the run, not 0.
    EXPECT_EQ(ReadSuppliesLowTimeout("Vesk"), 10000u) << "not written 0";
    app.ExitInstance();
}

TEST(MonitorCommandLine, FieldsAreSplitAsByTheTokenSplitter) {
    // Empty fields are skipped, not kept. The double semicolon shifts every later field left, so
    // the status text is the model, the model is the port, and no port or percent remains.
    const MonitorCommandLine a = ParseMonitorCommandLine("Office Laser;;Vesk ML-5;LPT1:");
    EXPECT_EQ(*a.printer, "Office Laser");
    EXPECT_EQ(*a.statusText, "Vesk ML-5");
    EXPECT_EQ(*a.model, "LPT1:");
    EXPECT_FALSE(a.port);
    EXPECT_EQ(a.percent, -1);
    // The fifth field must be all digits: a leading zero is accepted, giving 75, while a trailing
    // % makes the whole value -1, as does an empty string.
    EXPECT_EQ(ParseMonitorCommandLine("P;S;M;LPT1:;075").percent, 75);
    EXPECT_EQ(ParseMonitorCommandLine("P;S;M;LPT1:;75%").percent, -1);
    EXPECT_EQ(ParsePercent(""), -1);
}

// ---- the program

const char kTonermon[] = "C:\\Kestrane\\TONERMON.EXE";

// Owns a process handle and closes it on destruction. Wait returns STILL_ACTIVE when the process
// has not ended within ms; otherwise it returns the exit code.
struct Process {
    HANDLE handle = nullptr;
    DWORD Wait(DWORD ms) {
        if (WaitForSingleObject(handle, ms) != WAIT_OBJECT_0) return STILL_ACTIVE;
        DWORD code = 0;
        GetExitCodeProcess(handle, &code);
        return code;
    }
    ~Process() {
        if (handle) CloseHandle(handle);
    }
};

// Starts TONERMON from the image path, with the program path followed by the arguments as its
// command line. The string's own buffer is passed because CreateProcessA takes a non-const command
// line. The thread handle is closed at once since only the process is waited on.
void StartMonitor(const std::string& arguments, Process& process) {
    std::string line = std::string(kTonermon) + " " + arguments;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    ASSERT_TRUE(CreateProcessA(kTonermon, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info));
    CloseHandle(info.hThread);
    process.handle = info.hProcess;
}

// Polls every 50 ms, up to 15 s, for a standard dialog-class window with exactly this title.
// Returns null if none appears.
HWND WaitForWindow(const std::string& title) {
    HWND found = nullptr;
    for (int i = 0; i < 300 && !(found = FindWindowA("#32770", title.c_str())); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return found;
}

// The printer with toner enough for a status window, and TONERMON in the image.
void InstallMonitor(SuppliesImage& image) {
    // Toner level 800 is enough for a status window. copy_file with default options throws if the
    // target exists, so each call needs an image without TONERMON.
    image.SetPrinters(std::string(kPrinter) + "TonerLevel=800\n");
    const std::string target = image.Host(kTonermon);
    std::filesystem::create_directories(std::filesystem::path(target).parent_path());
    std::filesystem::copy_file(TONERMON_PATH, target);
}

TEST(Tonermon, ASecondStartHandsItsCommandLineOverAndTheLastWindowEndsTheProgram) {
    SuppliesImage image("XP");
    InstallMonitor(image);
    Process first;
    StartMonitor("Office Laser;Ready;Vesk ML-5;LPT1:", first);
    const HWND status = WaitForWindow("Office Laser");
    ASSERT_NE(status, nullptr) << "the status window";
    // Resources are installed in this test process so LoadString reads the monitor's string 4,
    // which forms the hidden main window's title suffix.
    mfc::SetResources(&MonitorResources());
    CString empty;
    empty.LoadString(4);
    EXPECT_NE(FindWindowA("#32770", ("Office Laser - " + empty).c_str()), nullptr) << "the hidden main window";

    // The second start ends at once; the first asks the printer again.
    image.ClearLogs();
    Process second;
    StartMonitor("Office Laser;Printing;Vesk ML-5;LPT1:;40", second);
    // The second start must end on its own with exit code 0 within 20 s, while the first keeps
    // running.
    EXPECT_EQ(second.Wait(20000), 0u);
    bool asked = false;
    for (int i = 0; i < 100 && !(asked = !image.StatlinkCalls().empty()); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(asked) << "the running monitor refreshed";
    EXPECT_EQ(first.Wait(0), static_cast<DWORD>(STILL_ACTIVE));
    // The relayed percentage reached its pass: the level mark follows it.
    bool relayed = false;
    // The second start passed 40 as its percentage. Polling up to 5 s for KTL=40 shows the first
    // program took the relayed value into its pass.
    for (int i = 0; i < 100 && !(relayed = ReadPrinterDword("Vesk", "Office Laser", "Vesk ML-5", "KTL", 0) == 40); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(relayed);

    // A stray WM_APP without a new relay changes nothing.
    image.ClearLogs();
    // Posted straight to the hidden main window. After 500 ms there must be no statlink call,
    // since no new command line was relayed.
    PostMessageA(FindWindowA("#32770", ("Office Laser - " + empty).c_str()), WM_APP, 0, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(image.StatlinkCalls().empty());

    // Closing the only visible window must end the first program with code 0 and save the status
    // window's NormalPosition.
    PostMessageA(status, WM_CLOSE, 0, 0);
    EXPECT_EQ(first.Wait(20000), 0u) << "the last window ended the program";
    RECT saved{};
    EXPECT_TRUE(ReadWindowRect("Vesk", "Office Laser", "NormalPosition", saved));
}

// Another program closes the hidden main window while the status window is
// open: the status window goes with it and the program ends as after its
// last window, whether the close was posted or sent.
TEST(Tonermon, ClosingTheHiddenMainWindowFromOutsideEndsTheProgramNormally) {
    // Runs once with PostMessageA and once with SendMessageA. The send blocks until the monitor's
    // window procedure has handled the close.
    for (const bool sent : {false, true}) {
        SCOPED_TRACE(sent ? "sent" : "posted");
        SuppliesImage image("XP");
        InstallMonitor(image);
        Process monitor;
        StartMonitor("Office Laser;Ready;Vesk ML-5;LPT1:", monitor);
        ASSERT_NE(WaitForWindow("Office Laser"), nullptr) << "the status window";
        mfc::SetResources(&MonitorResources());
        CString empty;
        empty.LoadString(4);
        const HWND main = FindWindowA("#32770", ("Office Laser - " + empty).c_str());
        ASSERT_NE(main, nullptr) << "the hidden main window";

        if (sent)
            SendMessageA(main, WM_CLOSE, 0, 0);
        else
            PostMessageA(main, WM_CLOSE, 0, 0);
        // Exit code 0 within 20 s is the expected result for both ways of delivering the close.
        EXPECT_EQ(monitor.Wait(20000), 0u) << "ended as after a normal close, not aborted";
        // After the program ends, neither the status window nor the hidden main window can still
        // be found by title.
        EXPECT_EQ(FindWindowA("#32770", "Office Laser"), nullptr) << "the status window is gone";
        EXPECT_EQ(FindWindowA("#32770", ("Office Laser - " + empty).c_str()), nullptr);
        // Destroyed with its program, not closed: its place is not written.
        RECT saved{};
        EXPECT_FALSE(ReadWindowRect("Vesk", "Office Laser", "NormalPosition", saved));
    }
}

}  // namespace
