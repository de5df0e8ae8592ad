// The installed sample package's Uninstall.exe, started without switches as
// Add/Remove Programs starts it, driven from outside by keyboard and mouse
// (xdotool) through its pages: a part two levels down and a printer of two
// kept, the rest removed while the progress page's gauge moves, the last
// page answered; then the image compared with its snapshot. A run whose
// engine leaves a chosen part says so and ends with 3. A Hebrew run shows its
// pages mirrored.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "FileUtil.h"
#include "GuiTestEnvironment.h"
#include "ImageFiles.h"
#include "ImageSnapshot.h"
#include "MachineImage.h"
#include "UninstallApp.h"
#include "UninstallLog.h"
#include "SampleMedia.h"
#include "SharedProducts.h"
#include "UninstallPackage.h"
#include "win32.h"
#include "winshim/winspool/printimage.h"

namespace {

using Lines = std::vector<std::string>;

const char kTarget[] = "C:\\Program Files\\ACME_LP5000";
const char kTitle[] = "Acme LaserPrint 5000 Software";
// The sample's pages are 500 by 380; its buttons lie on one row.
const int kButtonY = 350, kNextX = 344, kLastX = 442;
// The select page's tree, where the package's template places it.
const int kTreeX = 24, kTreeY = 164;
const wxRect kGauge(24, 170, 452, 22);
// Where each page shows its title, which tells the pages apart.
const wxRect kTitleArea(24, 72, 452, 26);
const wxRect kNextButton(298, 336, 92, 28);
// Enough files in the status monitor that its removal takes a while, file
// by file, each moving the gauge.
const int kDataFiles = 2000;

std::string Output(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
        pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

bool HaveXdotool() { return std::system("command -v xdotool >/dev/null 2>&1") == 0; }

// The running uninstaller's top window as xdotool finds it, with its place
// on the screen.
struct ProgramWindow {
    std::string id;
    wxRect area;
    // What the window's title holds.
    std::string titled = "LaserPrint 5000";

    bool Find() {
        // The title is the language's, "LaserPrint 5000" in each; xdotool's
        // name search misses a title with Hebrew letters, its class search
        // does not.
        id.clear();
        for (int i = 0; i < 150 && id.empty(); ++i) {
            for (const std::string& each : testsupport::SplitLines(Output("xdotool search --onlyvisible --class Uninstall")))
                if (Output("xdotool getwindowname " + each).find(titled) != std::string::npos) id = each;
            if (id.empty()) usleep(200000);
        }
        if (id.empty()) return false;
        const std::string shell = Output("xdotool getwindowgeometry --shell " + id);
        auto field = [&](const char* name) {
            const size_t at = shell.find(std::string(name) + "=");
            return at == std::string::npos ? -1 : std::atoi(shell.c_str() + at + std::string(name).size() + 1);
        };
        area = wxRect(field("X"), field("Y"), field("WIDTH"), field("HEIGHT"));
        return area.width > 0;
    }
    void Click(int x, int y) const {
        std::system(("xdotool mousemove --window " + id + " " + std::to_string(x) + " " + std::to_string(y) +
                     " click 1")
                        .c_str());
    }
    // Keys go to the window that has the keyboard focus, as typed.
    void Keys(const std::string& keys) const {
        std::system(("xdotool windowfocus --sync " + id + " key --delay 100 " + keys).c_str());
    }
    wxImage Picture() const { return guitest::ScreenImage(area); }
};

int Difference(const wxImage& a, const wxImage& b, const wxRect& inA, const wxPoint& inB) {
    long total = 0;
    for (int y = 0; y < inA.height; ++y)
        for (int x = 0; x < inA.width; ++x) {
            const int ax = inA.x + x, ay = inA.y + y, bx = inB.x + x, by = inB.y + y;
            total += std::abs(a.GetRed(ax, ay) - b.GetRed(bx, by)) + std::abs(a.GetGreen(ax, ay) - b.GetGreen(bx, by)) +
                     std::abs(a.GetBlue(ax, ay) - b.GetBlue(bx, by));
        }
    return static_cast<int>(total / (inA.width * inA.height));
}

// Waits until the area of the window's picture differs from the same area
// of the given one: the next page has come.
bool AwaitChange(const ProgramWindow& w, const wxImage& before, const wxRect& area, wxImage& now) {
    for (int i = 0; i < 100; ++i) {
        usleep(100000);
        now = w.Picture();
        if (now.IsOk() && Difference(before, now, area, area.GetPosition()) > 8) {
            usleep(300000);  // the page's last paint
            now = w.Picture();
            return true;
        }
    }
    return false;
}

// How far the gauge is filled, in pixels from its left end: along the row
// where its left end shows the (coloured) bar, where the bar ends. 0 when
// no row shows a bar.
int GaugeFill(const wxImage& page) {
    const int x0 = kGauge.x + 3;
    int fill = 0;
    for (int y = kGauge.y; y < kGauge.GetBottom(); ++y) {
        const int r = page.GetRed(x0, y), g = page.GetGreen(x0, y), b = page.GetBlue(x0, y);
        if (std::max({r, g, b}) - std::min({r, g, b}) < 60) continue;
        int x = x0 + 1;
        while (x < kGauge.GetRight() &&
               std::abs(page.GetRed(x, y) - r) + std::abs(page.GetGreen(x, y) - g) + std::abs(page.GetBlue(x, y) - b) <= 60)
            ++x;
        fill = std::max(fill, x - kGauge.x);
    }
    return fill;
}

// The record's lines of the component's sections ("[NAME_...").
Lines RecordSections(const std::string& record, const std::string& component) {
    Lines kept;
    bool in = false;
    for (const std::string& line : testsupport::SplitLines(record)) {
        if (!line.empty() && line[0] == '[') in = line.rfind("[" + component + "_", 0) == 0;
        if (in) kept.push_back(line);
    }
    return kept;
}

bool Mentions(const Lines& lines, const std::string& text) {
    std::string wanted = text;
    for (char& c : wanted) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (std::string line : lines) {
        for (char& c : line) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (line.find(wanted) != std::string::npos) return true;
    }
    return false;
}

// The installed program started as a process, ended when a test leaves it
// running.
class OutsideProgram : public ::testing::Test {
protected:
    void TearDown() override {
        if (process_) {
            if (WaitForSingleObject(process_, 0) != WAIT_OBJECT_0) TerminateProcess(process_, 1);
            CloseHandle(process_);
        }
    }
    bool Start(const std::string& arguments, const std::string& program = uninstalltest::kSampleUninstall) {
        process_ = uninstalltest::StartProcess("\"" + program + "\"" + arguments);
        return process_ != nullptr;
    }
    static bool Save(const wxImage& picture, const std::string& name) {
        return guitest::SaveArtifact(picture, "uninstall_outside_" + name + ".png");
    }
    // Next (or Remove, where it stands) clicked on the page shown as before;
    // false when no other page comes.
    static bool Next(const ProgramWindow& w, const wxImage& before, wxImage& after) {
        w.Click(kNextX, kButtonY);
        return AwaitChange(w, before, kTitleArea, after);
    }
    // The started program's window found, its first page taken, and Next
    // clicked there until the select page shows.
    static bool OpenSelectPage(ProgramWindow& w, wxImage& welcome, wxImage& select) {
        if (!w.Find()) return false;
        usleep(500000);
        welcome = w.Picture();
        return welcome.IsOk() && Next(w, welcome, select);
    }
    // The tree's first shown item clicked on its text, then the keys typed
    // into the tree; the page's picture after.
    static wxImage TypeIntoTree(const ProgramWindow& w, const std::string& keys) {
        w.Click(kTreeX + 120, kTreeY + 9);
        usleep(200000);
        w.Keys(keys);
        usleep(500000);
        return w.Picture();
    }
    testsupport::MachineImage image_;
    HANDLE process_ = nullptr;
};

class OutsideRun : public OutsideProgram {
protected:
    void SetUp() override {
        if (!HaveXdotool()) GTEST_SKIP() << "xdotool is not installed (scripts/install-deps)";
        ASSERT_EQ(uninstalltest::PutSampleMedia(), "");
        // The fixture's status monitor carries a folder of many pages.
        const std::string media = uninstalltest::kSampleMedia;
        const std::string cif = imagefiles::Get(media + "\\install\\config\\tool.cif");
        const std::string header = "[StatusMonitor_Actions]\r\n";
        const size_t at = cif.find(header);
        ASSERT_NE(at, std::string::npos);
        imagefiles::Put(media + "\\install\\config\\tool.cif",
                        cif.substr(0, at + header.size()) +
                            "File, COPY, \"$CD_ROOT_DIR$\\Tools\\Pages\\*\", \"$TOOL_TARGET$\\Pages\\\"\r\n" +
                            cif.substr(at + header.size()));
        for (int i = 0; i < kDataFiles; ++i)
            imagefiles::Put(media + "\\Tools\\Pages\\P" + std::to_string(i) + ".TXT", "page " + std::to_string(i));
        ASSERT_EQ(uninstalltest::InstallSamplePackage(), "");
        ASSERT_TRUE(imagefiles::Exists(std::string(kTarget) + "\\Tools\\Pages\\P1.TXT"));
    }
};

TEST_F(OutsideRun, KeepsTheUncheckedPartsAndRemovesTheRestWhileTheGaugeMoves) {
    const testsupport::ImageSnapshot before = testsupport::TakeSnapshot();
    const std::string record = UninstallLog::GetRecordPath().GetFullPath();
    const Lines ocrRecord = RecordSections(imagefiles::Get(record), "OCR 1.1");
    ASSERT_FALSE(ocrRecord.empty());

    ASSERT_TRUE(Start(""));
    // Welcome: Next with the mouse.
    ProgramWindow w;
    wxImage welcome, select;
    ASSERT_TRUE(OpenSelectPage(w, welcome, select)) << "no window titled " << kTitle << " with its pages";
    EXPECT_EQ(Output("xdotool getwindowname " + w.id), kTitle);
    EXPECT_EQ(w.area.GetSize(), wxSize(500, 380));
    EXPECT_TRUE(Save(welcome, "en_1_welcome"));
    const wxRect& title = kTitleArea;

    // Select: the tree's first item (Printers) clicked on its text, then down
    // to the second printer, which the space bar clears, and on past the
    // driver, the status monitor, Utilities, its fonts and the barcode fonts
    // to the OCR fonts 1.1, a part of a part: both are kept, the rest goes.
    select = TypeIntoTree(w, "Down Down space Down Down Down Down Down Down space");
    EXPECT_TRUE(Save(select, "en_2_select"));

    w.Click(kNextX, kButtonY);
    wxImage confirm;
    ASSERT_TRUE(AwaitChange(w, select, title, confirm));
    EXPECT_TRUE(Save(confirm, "en_3_confirm"));

    // Remove: pictures of the progress page while the removal runs, until
    // the last page comes.
    w.Click(kNextX, kButtonY);
    std::vector<wxImage> during;
    std::vector<int> fills;
    wxImage finish;
    bool finished = false;
    for (int i = 0; i < 600 && !finished; ++i) {
        usleep(50000);
        const wxImage now = w.Picture();
        if (!now.IsOk()) continue;
        // A full gauge ends a part, it does not show one moving.
        const int shown = GaugeFill(now);
        const int fill = shown < kGauge.width - 4 ? shown : 0;
        // A part removed quickly can leave the gauge full before the next
        // one starts it again: a fill below the last seen starts over.
        if (fill > 0 && !fills.empty() && fill < fills.back() && during.size() < 2) {
            during.clear();
            fills.clear();
        }
        if (fill > 0 && (fills.empty() || fill > fills.back() + 20) && during.size() < 2) {
            during.push_back(now);
            fills.push_back(fill);
        }
        // The last page has no gauge: the progress page's text is gone.
        if (Difference(confirm, now, title, title.GetPosition()) > 8 && !fills.empty() && shown == 0 &&
            Difference(during.front(), now, title, title.GetPosition()) > 8)
            finished = true;
    }
    ASSERT_EQ(during.size(), 2u) << "the gauge was not seen moving";
    EXPECT_LT(fills[0], fills[1]);
    EXPECT_GT(Difference(during[0], during[1], kGauge, kGauge.GetPosition()), 0);
    EXPECT_TRUE(Save(during[0], "en_4_progress_a"));
    EXPECT_TRUE(Save(during[1], "en_4_progress_b"));
    ASSERT_TRUE(finished) << "the last page did not come";
    usleep(300000);
    finish = w.Picture();
    EXPECT_TRUE(Save(finish, "en_5_finish"));

    // Finish closes the program.
    w.Click(kLastX, kButtonY);
    ASSERT_EQ(WaitForSingleObject(process_, 20000), WAIT_OBJECT_0);
    DWORD code = 99;
    GetExitCodeProcess(process_, &code);
    EXPECT_EQ(code, static_cast<DWORD>(UninstallExitDone));

    // The image against its snapshot: the second printer and the OCR fonts
    // with their record entries as they were, and the parts above the fonts
    // (partly chosen) whole; the rest gone.
    Lines changes;
    for (const std::string& line : testsupport::DiffSnapshots(before, testsupport::TakeSnapshot()))
        if (!Mentions({line}, "\\Local Settings\\Temp\\")) changes.push_back(line);
    for (const std::string& line : changes)
        EXPECT_TRUE(line.rfind("- ", 0) == 0 || Mentions({line}, "TavFiles.ulf") || Mentions({line}, "\\Print\\"))
            << line;
    for (const char* kept : {"\\Fonts\\OCR.FNT", "\\Fonts\\FONTS.TXT", "\\Utilities\\README.TXT", "Duplex",
                             "\\Uninstall\\GUI\\", "\\Uninstall\\ACME_LP5000"})
        EXPECT_FALSE(Mentions(changes, kept)) << kept;
    for (const char* gone : {"- file C:\\Program Files\\ACME_LP5000\\Tools\\TONERMON.EXE",
                             "- file C:\\Program Files\\ACME_LP5000\\Tools\\Pages\\P1.TXT",
                             "- file C:\\Program Files\\ACME_LP5000\\Driver\\ACMEPCL.DLL",
                             "- file C:\\Program Files\\ACME_LP5000\\Utilities\\Fonts\\BARCODE.FNT",
                             "- file C:\\Program Files\\ACME_LP5000\\Utilities\\Samples\\SAMPLE.PRN",
                             "- key HKEY_LOCAL_MACHINE\\SOFTWARE\\Acme\\LP5000\\StatusMonitor", "Status Monitor.LNK"})
        EXPECT_TRUE(Mentions(changes, gone)) << gone;
    std::vector<std::string> printers;
    for (const winshim::PrinterDescription& printer : winshim::ListPrinters()) printers.push_back(printer.name);
    EXPECT_EQ(printers, std::vector<std::string>{"Acme LaserPrint 5000 Duplex"});
    EXPECT_EQ(RecordSections(imagefiles::Get(record), "OCR 1.1"), ocrRecord);
    EXPECT_TRUE(RecordSections(imagefiles::Get(record), "StatusMonitor").empty());
    {
        UninstallLog after(0);
        after.SetProductKey("ACME_LP5000");
        ASSERT_TRUE(after.Open(false, false));
        for (const char* component : {"OCR 1.1", "Fonts", "Utilities"})
            EXPECT_TRUE(after.IsComponentInstalled(component, true)) << component;
        for (const char* component : {"Barcode", "Samples", "PCLDriver", "StatusMonitor"})
            EXPECT_FALSE(after.IsComponentInstalled(component, true)) << component;
        EXPECT_TRUE(after.IsComponentInstalled("Uninstaller", true)) << "it stays to remove what is left";
    }
    CloseHandle(process_);
    process_ = nullptr;

    // A removal whose engine leaves a chosen part: the OCR fonts' description
    // cannot be made any more, so the utilities stay. The engine's box says
    // why, the last page says that not everything went, and the program ends
    // with 3.
    const std::string cif = std::string(kTarget) + "\\Uninstall\\config\\utilities.cif";
    std::string cifText = imagefiles::Get(cif);
    ASSERT_NE(cifText.find("[OCR]\n"), std::string::npos);
    cifText.replace(cifText.find("[OCR]\n"), 6, "[OCR]\nSourceLocation=C:\\Gone\n");
    imagefiles::Put(cif, cifText);
    ASSERT_TRUE(Start(""));
    ProgramWindow again;
    ASSERT_TRUE(again.Find());
    usleep(800000);
    const wxImage againWelcome = again.Picture();
    again.Click(kNextX, kButtonY);
    wxImage againSelect;
    ASSERT_TRUE(AwaitChange(again, againWelcome, title, againSelect));
    again.Click(kNextX, kButtonY);
    wxImage againConfirm;
    ASSERT_TRUE(AwaitChange(again, againSelect, title, againConfirm));
    again.Click(kNextX, kButtonY);
    // The engine's box, a window of its own, is answered when it comes.
    std::string box;
    for (int i = 0; i < 300 && box.empty(); ++i) {
        usleep(100000);
        const Lines found = testsupport::SplitLines(Output("xdotool search --onlyvisible --name 'Uninstall error'"));
        if (!found.empty()) box = found.front();
    }
    bool boxAnswered = false;
    if (!box.empty()) {
        usleep(500000);
        std::system(("xdotool windowraise " + box + " windowfocus --sync " + box + " key Return").c_str());
        for (int i = 0; i < 50 && !boxAnswered; ++i) {
            usleep(100000);
            boxAnswered = Output("xdotool search --onlyvisible --name 'Uninstall error'").empty();
        }
    }
    wxImage failed;
    bool failedShown = false;
    for (int i = 0; i < 100 && !failedShown; ++i) {
        usleep(100000);
        const wxImage now = again.Picture();
        failedShown = now.IsOk() && GaugeFill(now) == 0 &&
                      Difference(againConfirm, now, title, title.GetPosition()) > 8 &&
                      Difference(finish, now, title, title.GetPosition()) > 8;
    }
    EXPECT_TRUE(boxAnswered) << "the engine's error box did not come";
    ASSERT_TRUE(failedShown) << "no last page other than the one of a done removal";
    usleep(300000);
    failed = again.Picture();
    EXPECT_TRUE(Save(failed, "en_6_finish_failed"));
    EXPECT_GT(Difference(finish, failed, title, title.GetPosition()), 8) << "the failure's own title";
    again.Click(kLastX, kButtonY);
    ASSERT_EQ(WaitForSingleObject(process_, 20000), WAIT_OBJECT_0);
    code = 99;
    GetExitCodeProcess(process_, &code);
    EXPECT_EQ(code, static_cast<DWORD>(UninstallExitRemovalFailed));
    EXPECT_TRUE(imagefiles::Exists(std::string(kTarget) + "\\Utilities\\Fonts\\OCR.FNT"));
    EXPECT_TRUE(winshim::ListPrinters().empty()) << "the printer, which could go, went";
    CloseHandle(process_);
    process_ = nullptr;

    // In Hebrew the pages are mirrored: the Next button stands where the
    // English page has it, mirrored.
    ASSERT_TRUE(Start(" /L:he"));
    ProgramWindow he;
    ASSERT_TRUE(he.Find());
    usleep(800000);
    const wxImage heWelcome = he.Picture();
    EXPECT_TRUE(Save(heWelcome, "he_1_welcome"));
    // Where the English page has nothing (its left end of the button row)
    // is the empty band both compare with.
    const wxPoint mirrored(500 - kNextButton.GetRight() - 1, kNextButton.y), empty(24, kNextButton.y);
    EXPECT_GT(Difference(welcome, welcome, kNextButton, empty), 20) << "the English button stands out";
    EXPECT_LT(Difference(heWelcome, welcome, kNextButton, empty), 5) << "nothing at the English place";
    EXPECT_GT(Difference(heWelcome, welcome, wxRect(mirrored, kNextButton.GetSize()), empty), 20)
        << "the button at the mirrored place";
    he.Click(500 - kNextX, kButtonY);
    wxImage heSelect;
    ASSERT_TRUE(AwaitChange(he, heWelcome, title, heSelect));
    EXPECT_TRUE(Save(heSelect, "he_2_select"));
    he.Click(500 - kNextX, kButtonY);
    wxImage heConfirm;
    ASSERT_TRUE(AwaitChange(he, heSelect, title, heConfirm));
    EXPECT_TRUE(Save(heConfirm, "he_3_confirm"));
}

// Top-level components A and "A.B" beside the sample's, where A has a part
// B: the user keeps everything but B1 (below A's B) and X (below A.B), by
// keyboard in the tree; exactly those two go.
TEST_F(OutsideProgram, AComponentNamedLikeAnothersDottedPathKeepsWhatIsUnchecked) {
    if (!HaveXdotool()) GTEST_SKIP() << "xdotool is not installed (scripts/install-deps)";
    ASSERT_EQ(uninstalltest::InstallSamplePackage(), "");
    ASSERT_EQ(uninstalltest::AddComponentsNamedLikeADottedPath(), "");
    ASSERT_TRUE(Start(""));
    ProgramWindow w;
    wxImage welcome, select;
    ASSERT_TRUE(OpenSelectPage(w, welcome, select)) << "no window titled " << kTitle << " with its pages";
    // The tree, everything checked: Printers (0) with its two printers,
    // Toolbox A (3, shown closed, Right opens it) with its B (4) and B's B1
    // and B2, Toolbox A.B (7) with X and Y, the driver (10), the status
    // monitor (11), Utilities (12). Each top-level item cleared by the space
    // bar, B1 and X checked. The tree may show its first rows scrolled away:
    // up to the first.
    std::string up;
    for (int i = 0; i < 20; ++i) up += "Up ";
    select = TypeIntoTree(w, up + "space Down Down Down space Right Down Down space Down Down space Down space Down "
                                  "Down space Down space Down space");
    EXPECT_TRUE(Save(select, "dotted_names_select"));
    wxImage confirm, progress;
    ASSERT_TRUE(Next(w, select, confirm));
    ASSERT_TRUE(Next(w, confirm, progress));
    // The progress page has no button; the last page closes at its own.
    for (int i = 0; i < 60 && WaitForSingleObject(process_, 500) != WAIT_OBJECT_0; ++i) w.Click(kLastX, kButtonY);
    ASSERT_EQ(WaitForSingleObject(process_, 0), WAIT_OBJECT_0) << "the program did not end";
    DWORD code = 99;
    GetExitCodeProcess(process_, &code);
    EXPECT_EQ(code, static_cast<DWORD>(UninstallExitDone));

    for (const std::string& component : uninstalltest::kDottedComponents) {
        const bool checked = component == "B1" || component == "X";
        EXPECT_EQ(imagefiles::Exists(uninstalltest::DottedComponentFile(component)), !checked) << component;
    }
    UninstallLog after(0);
    after.SetProductKey("ACME_LP5000");
    ASSERT_TRUE(after.Open(false, false));
    for (const char* component : {"A", "B", "B2", "A.B", "Y", "PCLDriver", "StatusMonitor", "Utilities", "OCR 1.1"})
        EXPECT_TRUE(after.IsComponentInstalled(component, true)) << component;
    for (const char* component : {"B1", "X"}) EXPECT_FALSE(after.IsComponentInstalled(component, true)) << component;
    EXPECT_EQ(winshim::ListPrinters().size(), 2u) << "the printers were unchecked";
}

// Two products of one vendor that share a runtime library, a driver file, a
// folder, a key with values of each, a service and a Start-menu folder (the
// installer stand-in's test pair), both installed; one removed through its
// windows with its extras kept, then the rest of it silently, in either
// order: the other stays whole, the removed one keeps exactly its extras
// and what holds them until its second removal takes them too.
TEST_F(OutsideProgram, RemovingOneOfTwoProductsThroughItsWindowsKeepsTheOtherWhole) {
    if (!HaveXdotool()) GTEST_SKIP() << "xdotool is not installed (scripts/install-deps)";
    using kappa::Product;
    ASSERT_EQ(kappa::PutMedia(kappa::kPrint), "");
    ASSERT_EQ(kappa::PutMedia(kappa::kScan), "");
    const testsupport::ImageSnapshot before = testsupport::TakeSnapshot();
    for (const Product* removed : {&kappa::kPrint, &kappa::kScan}) {
        const Product& other = removed == &kappa::kPrint ? kappa::kScan : kappa::kPrint;
        SCOPED_TRACE(removed->name);
        ASSERT_EQ(kappa::Install(other), "");
        ASSERT_EQ(kappa::Install(*removed), "");
        ASSERT_EQ(kappa::Missing(*removed), Lines{});

        ASSERT_TRUE(Start("", kappa::Uninstaller(*removed)));
        ProgramWindow w;
        w.titled = std::string("Kappa ") + removed->name;
        wxImage welcome, select;
        ASSERT_TRUE(OpenSelectPage(w, welcome, select)) << "no window titled " << w.titled << " with its pages";
        // The tree in the order of the components' names: the PrintSuite's
        // tools above the runtime, the ScanSuite's below it. Right opens the
        // tools and goes down to their extras, which the space bar clears.
        std::string up;
        for (int i = 0; i < 10; ++i) up += "Up ";
        select = TypeIntoTree(w, up + (removed == &kappa::kPrint ? "" : "Down ") + "Right space");
        const std::string name = std::string("shared_products_") + removed->dataFolder;
        EXPECT_TRUE(Save(select, name + "_select"));
        wxImage confirm, progress;
        ASSERT_TRUE(Next(w, select, confirm));
        ASSERT_TRUE(Next(w, confirm, progress));
        // A short removal may be over before its progress page is taken:
        // then that picture is already the last page.
        wxImage finish;
        if (!AwaitChange(w, progress, kTitleArea, finish)) finish = w.Picture();
        EXPECT_TRUE(Save(finish, name + "_finish"));
        for (int i = 0; i < 60 && WaitForSingleObject(process_, 500) != WAIT_OBJECT_0; ++i) w.Click(kLastX, kButtonY);
        ASSERT_EQ(WaitForSingleObject(process_, 0), WAIT_OBJECT_0) << "the program did not end";
        DWORD code = 99;
        GetExitCodeProcess(process_, &code);
        EXPECT_EQ(code, static_cast<DWORD>(UninstallExitDone));
        CloseHandle(process_);
        process_ = nullptr;

        // The other is whole; of the removed one the extras stay with the
        // tools that hold them and the uninstaller, its runtime part went.
        EXPECT_EQ(kappa::Missing(other), Lines{});
        {
            UninstallLog after(0);
            after.SetProductKey(removed->key);
            ASSERT_TRUE(after.Open(false, false));
            for (const char* component : {"Extras", removed->tools, "Uninstaller"})
                EXPECT_TRUE(after.IsComponentInstalled(component, true)) << component;
            EXPECT_FALSE(after.IsComponentInstalled("Runtime", true));
        }
        EXPECT_TRUE(imagefiles::Exists(std::string(removed->folder) + "\\Extras\\EXTRAS.DAT"));
        EXPECT_TRUE(imagefiles::Exists(std::string(removed->folder) + "\\" + removed->program));
        EXPECT_FALSE(imagefiles::Exists(std::string(kappa::kCommonFolder) + "\\" + removed->ownFile));

        // The rest of it silently; then the other, which leaves the image as
        // it was. The running uninstaller and its engine wait for Windows to
        // start again, as there.
        std::string report;
        EXPECT_EQ(uninstalltest::RunProcess("\"" + kappa::Uninstaller(*removed) + "\" /S:"), 0);
        EXPECT_TRUE(uninstalltest::Restart(report)) << report;
        EXPECT_EQ(kappa::Left(*removed), Lines{});
        EXPECT_EQ(kappa::Missing(other), Lines{});
        EXPECT_EQ(uninstalltest::RunProcess("\"" + kappa::Uninstaller(other) + "\" /S:"), 0);
        EXPECT_TRUE(uninstalltest::Restart(report)) << report;
        EXPECT_EQ(kappa::SharedLeft(), Lines{});
        Lines changes;
        for (const std::string& line : testsupport::DiffSnapshots(before, testsupport::TakeSnapshot()))
            if (!Mentions({line}, "\\Local Settings\\Temp\\")) changes.push_back(line);
        EXPECT_EQ(changes, Lines{});
    }
}

}  // namespace
