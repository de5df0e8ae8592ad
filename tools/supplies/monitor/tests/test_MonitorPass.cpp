// Status passes over the stand-in library: what each pass stores for the
// printer, which windows it creates, refreshes or closes, and what it
// reports to the install log.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <set>

#include "InstallLog.h"
#include "MonitorPass.h"
#include "SuppliesImage.h"
#include "SuppliesRegistry.h"

using suppliestest::AnyContains;
using suppliestest::SuppliesImage;

namespace {

// Gives the text as a std::string for building the recorded call strings.
std::string S(const CStdString& text) { return static_cast<const std::string&>(text); }

// Window names indexed by MonitorWindowKind, used in the recorded calls.
const char* const kNames[] = {"status", "toner", "drum", "order"};

// Records the calls; windows stay open until closed.
class RecordedWindows : public MonitorWindows {
public:
    // Each window call in order, as text; the recorded windows are what IsOpen reports.
    std::vector<std::string> calls;
    std::set<int> open;

    bool IsOpen(MonitorWindowKind w) const override { return open.count(w) != 0; }
    void CreateStatus(const StatusWindowInputs& in) override {
        open.insert(kStatusWindow);
        calls.push_back("create status " + Status(in) + " printer=" + S(in.printer) + " icon=" +
                        std::to_string(in.icon) + " template=" + std::to_string(in.templateId));
    }
    // A refresh leaves the open set unchanged.
    void RefreshStatus(const StatusWindowInputs& in) override { calls.push_back("refresh status " + Status(in)); }
    void CreateReminder(MonitorWindowKind w, const ReminderInputs& in) override {
        open.insert(w);
        calls.push_back(std::string("create ") + kNames[w] + " " + Reminder(in) + " template=" +
                        std::to_string(in.templateId));
    }
    void RefreshReminder(MonitorWindowKind w, const ReminderInputs& in) override {
        calls.push_back(std::string("refresh ") + kNames[w] + " " + Reminder(in));
    }
    void CreateOrderPopup(const OrderPopupInputs& in) override {
        open.insert(kOrderPopup);
        calls.push_back("create order " + Order(in) + " template=" + std::to_string(in.templateId));
    }
    void RefreshOrderPopup(const OrderPopupInputs& in) override { calls.push_back("refresh order " + Order(in)); }
    // Closing removes the window, so a later pass creates it again.
    void Close(MonitorWindowKind w) override {
        open.erase(w);
        calls.push_back(std::string("close ") + kNames[w]);
    }
    void PlaceWindows() override { calls.push_back("place"); }
    void Show(MonitorWindowKind w) override { calls.push_back(std::string("show ") + kNames[w]); }
    void OnWindowClosed() override { calls.push_back("closed"); }
    void StartOrderProgram(const CStdString& program, const CStdString& printer, const CStdString& model) override {
        calls.push_back("start " + S(program) + " " + S(printer) + " " + S(model));
    }

private:
    static std::string Status(const StatusWindowInputs& in) {
        return "lines=" + std::to_string(in.tonerLine) + "," + std::to_string(in.drumWarningLine) + "," +
               std::to_string(in.drumExhaustedLine) + " pct=" + std::to_string(in.percent) + " gauge=" +
               std::to_string(in.gauge) + " timeout=" + std::to_string(in.timeout) + " text=" + S(in.statusText) +
               " error=" + std::to_string(in.error) + " offline=" + std::to_string(in.offline);
    }
    static std::string Reminder(const ReminderInputs& in) {
        char caption[16];
        // The caption is printed as six hex digits: kCaptionYellow packs 255, 255, 0 into 0x00FFFF
        // and shows as "00ffff", and red shows as "0000ff".
        std::snprintf(caption, sizeof caption, "%06lx", static_cast<unsigned long>(in.caption));
        return "pct=" + std::to_string(in.percent) + " warn=" + std::to_string(in.drumWarning) + " exh=" +
               std::to_string(in.drumExhausted) + " icon=" + std::to_string(in.icon) + " caption=" + caption +
               " phone=" + S(in.phone);
    }
    static std::string Order(const OrderPopupInputs& in) {
        return "pct=" + std::to_string(in.percent) + " gauge=" + std::to_string(in.gauge) + " lines=" +
               std::to_string(in.drumWarningLine) + "," + std::to_string(in.drumExhaustedLine) + " timeout=" +
               std::to_string(in.timeout);
    }
};

std::string StoredServiceTag() { return suppliestest::StoredServiceTag("Vesk"); }

// Black toner capacity 1000 with rated size 5000, below the 6000 threshold, and type 1, which
// stores KCMY 50, plus the drum figures. Each pass appends its own lines after this.
const char kPrinter[] = "[Printer A]\nName=LPT1:\nDeviceId=7\nPort=LPT1:\nPortTypes=2\nLevel=12\n"
                        "TonerCapacity=1000\nTonerRated=5000\nTonerType=1\n"
                        "DrumCapacity=20000\nDrumRated=25000\n";

class MonitorPassTest : public ::testing::Test {
protected:
    // Log lines then carry kMonitorComponent as their component.
    void SetUp() override { SetInstallLogComponent(kMonitorComponent); }

    // One pass with the printer as the ini describes it now.
    int Pass(const std::string& ini, const std::string& statusText = "Ready") {
        // Each pass rewrites the printer description, clears the recorded calls and logs, and
        // connects a fresh link; a failed Connect leaves the link unrefreshed. Stored values and
        // open windows carry over between passes.
        image_.SetPrinters(std::string(kPrinter) + ini);
        windows_.calls.clear();
        image_.ClearLogs();
        CPrinterLink link;
        if (link.Connect("Office Laser", "LPT1:") == 0) link.Refresh();
        MonitorPass pass(&link, windows_);
        pass.printer = "Office Laser";
        pass.model = "Vesk ML-5";
        pass.vendor = "Vesk";
        pass.statusText = statusText;
        pass.phoneNumber = "0120-000-000";
        pass.orderProgram = orderProgram_;
        // The time-outs are read from the stored settings, so a test can change them through the
        // registry.
        pass.suppliesLowTimeout = ReadSuppliesLowTimeout("Vesk");
        pass.errorTimeout = ReadErrorTimeout("Vesk");
        return pass.UpdateAlerts();
    }
    // The 0xDEAD default makes a value that was never written stand out.
    DWORD Value(const char* name, DWORD def = 0xDEAD) const {
        return ReadPrinterDword("Vesk", "Office Laser", "Vesk ML-5", name, def);
    }
    CStdString Text(const char* name) const { return ReadPrinterString("Vesk", "Office Laser", "Vesk ML-5", name); }
    const std::vector<std::string>& Calls() const { return windows_.calls; }

    SuppliesImage image_{"XP"};
    RecordedWindows windows_;
    CStdString orderProgram_;
};

TEST_F(MonitorPassTest, ACartridgeFromItsFirstAlertToTheNextCartridge) {
    // First pass: a new cartridge at 80 % whose printer reports it low.
    EXPECT_EQ(Pass("TonerLevel=800\nTonerSerial=S1\nDrumLevel=15000\nAlerts=black-low\nServiceTag=ABCDEFGH\n"), 1);
    EXPECT_EQ(StoredServiceTag(), "ABCDEFGH");
    EXPECT_EQ(Text("BlackCartridgeSerialNumber"), "S1");
    EXPECT_EQ(Value("KTS"), 5000u);
    EXPECT_EQ(Value("KCMY"), 50u);
    EXPECT_EQ(Value("KTL"), 80u);
    EXPECT_EQ(Value("LowTonerAlertReceived"), 1u);
    EXPECT_EQ(Value("NextDisplayedLowLevel"), 70u) << "set to 80 by the alert, then one step lower";
    EXPECT_EQ(Value("AlreadyOrderedPct"), 0xFFFFFFFFu);
    EXPECT_EQ(Value("MidTonerWarningDisplayed"), 0u);
    EXPECT_EQ(Value("BlackDrumLevel"), 15000u);
    EXPECT_EQ(Value("DrumWarningAlertReceived"), 0u);
    EXPECT_EQ(Text("CRU"), "04,25000,20000,15000");
    const std::vector<std::string> first = {
        "create status lines=1,0,0 pct=80 gauge=143 timeout=30000 text=Ready error=1 offline=0 printer=Office Laser "
        "icon=134 template=102",
        "create toner pct=80 warn=0 exh=0 icon=134 caption=00ffff phone=0120-000-000 template=131",
        "place", "show status", "show toner"};
    EXPECT_EQ(Calls(), first);
    // The vendor's key and the printer's key were created whole; values
    // written into them afterwards are reported by name.
    const std::vector<std::string> log = image_.TavlogLines();
    // The first two log lines create the keys whole; every line after them names a value.
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[0], "AddWholeRegistryKey\tToolsStallvane\thklm, \"SOFTWARE\\Vesk\\Supplies\"");
    EXPECT_EQ(log[1],
              "AddWholeRegistryKey\tToolsStallvane\thklm, \"SOFTWARE\\Vesk\\Supplies\\Vesk ML-5\\Office Laser\"");
    EXPECT_EQ(log[2],
              "AddRegistry\tToolsStallvane\thklm, \"SOFTWARE\\Vesk\\Supplies\\Vesk ML-5\\Office Laser\", "
              "NextDisplayedLowLevel");
    EXPECT_FALSE(AnyContains(std::vector<std::string>(log.begin() + 2, log.end()), "AddWholeRegistryKey"));

    // Down to 70 %: the mark is reached again; both windows are refreshed.
    EXPECT_EQ(Pass("TonerLevel=700\nTonerSerial=S1\nDrumLevel=15000\nAlerts=black-low\n"), 1);
    EXPECT_EQ(Value("KTL"), 70u);
    EXPECT_EQ(Value("NextDisplayedLowLevel"), 60u);
    EXPECT_EQ(Value("LowTonerAlertReceived"), 1u);
    const std::vector<std::string> second = {
        "refresh status lines=1,0,0 pct=70 gauge=141 timeout=30000 text=Ready error=1 offline=0",
        "refresh toner pct=70 warn=0 exh=0 icon=134 caption=00ffff phone=0120-000-000", "place"};
    EXPECT_EQ(Calls(), second);
    // Once the vendor key exists, the service tag is logged by its value name ST.
    EXPECT_TRUE(AnyContains(image_.TavlogLines(), "AddRegistry\tToolsStallvane\thklm, \"SOFTWARE\\Vesk\\Supplies\", ST"));

    // A reading above the lowest one shown stays at that one (70; the popup
    // gets the reading itself), above the mark (60): the order popup replaces
    // the others.
    EXPECT_EQ(Pass("TonerLevel=760\nTonerSerial=S1\nDrumLevel=15000\n"), 1);
    EXPECT_EQ(Value("KTL"), 70u);
    EXPECT_EQ(Value("NextDisplayedLowLevel"), 60u);
    // The time-out is 10000 here because this pass's printer reports error=0.
    const std::vector<std::string> third = {"create order pct=80 gauge=141 lines=0,0 timeout=10000 template=130",
                                            "close status", "close toner", "place", "show order"};
    EXPECT_EQ(Calls(), third);

    // A new cartridge: the state starts over and nothing is wrong.
    EXPECT_EQ(Pass("TonerLevel=1000\nTonerSerial=S2\nDrumLevel=15000\n"), 1);
    EXPECT_EQ(Text("BlackCartridgeSerialNumber"), "S2");
    EXPECT_EQ(Value("KTL"), 100u);
    EXPECT_EQ(Value("NextDisplayedLowLevel"), 100u);
    EXPECT_EQ(Value("LowTonerAlertReceived"), 0u);
    // The pop-up is closed because this pass is plain.
    const std::vector<std::string> fourth = {
        "create status lines=0,0,0 pct=100 gauge=144 timeout=10000 text=Ready error=0 offline=0 printer=Office Laser "
        "icon=134 template=102",
        "close order", "place", "show status"};
    EXPECT_EQ(Calls(), fourth);
}

TEST_F(MonitorPassTest, DrumAlertsAreRemindedOnceThenPartOfThePopup) {
    EXPECT_EQ(Pass("TonerLevel=900\nDrumLevel=3000\nAlerts=drum-warning\n"), 1);
    EXPECT_EQ(Value("DrumWarningAlertReceived"), 1u);
    EXPECT_EQ(Calls()[1], "create drum pct=90 warn=1 exh=0 icon=134 caption=00ffff phone=0120-000-000 template=131");
    EXPECT_EQ(Calls()[0].rfind("create status lines=0,1,0", 0), 0u) << Calls()[0];
    // Recorded, no toner alert: the order popup, with the drum-warning line.
    windows_.open.clear();
    // The warning flag is stored, so the pass falls to a new pop-up, which still shows the warning
    // line from the drum state.
    EXPECT_EQ(Pass("TonerLevel=900\nDrumLevel=2000\nAlerts=drum-warning\n"), 1);
    EXPECT_EQ(Calls()[0], "create order pct=90 gauge=143 lines=1,0 timeout=30000 template=130");
    // Exhausted: reminded once more, in red.
    EXPECT_EQ(Pass("TonerLevel=900\nDrumLevel=0\nAlerts=drum-exhausted\n"), 1);
    EXPECT_EQ(Value("DrumExhaustedAlertReceived"), 1u);
    // The exhausted flag was not stored, so it is reminded with icon 135, and the pop-up still
    // open from before is closed.
    EXPECT_TRUE(AnyContains(Calls(), "create drum pct=90 warn=0 exh=1 icon=135 caption=0000ff"));
    EXPECT_TRUE(AnyContains(Calls(), "close order"));
    // A rising drum level is a new drum: both flags cleared.
    windows_.open.clear();
    // The drum level rises from 0 to 20000, so this counts as a new drum.
    EXPECT_EQ(Pass("TonerLevel=900\nDrumLevel=20000\n"), 1);
    EXPECT_EQ(Value("DrumWarningAlertReceived"), 0u);
    EXPECT_EQ(Value("DrumExhaustedAlertReceived"), 0u);
    EXPECT_EQ(Value("BlackDrumLevel"), 20000u);
}

// The mark starts unset or at a given value, one pass runs, and the first window call and the
// stored mark afterwards are checked. A level of 250 rounds to 20, so the unset case ends at 20 -
// 10 = 10. A level of 50 rounds to 0, below the step, which leaves -1.
TEST_F(MonitorPassTest, TheReminderMarkDecidesBetweenReminderAndPopup) {
    struct Case {
        const char* name;
        long mark;  // stored NextDisplayedLowLevel; LONG_MIN: none
        const char* ini;
        const char* firstCall;
        long newMark;
    } cases[] = {
        {"no mark: the first alert reminds", LONG_MIN, "TonerLevel=250\n", "create status lines=1,0,0", 10},
        {"ordered already (-1): only the popup", -1, "TonerLevel=250\n", "create order", -1},
        {"5 % reminds and ends the reminders", 10, "TonerLevel=50\n", "create status lines=1,0,0", -1},
        {"no figures, a drum warning: kept as -11", 50, "TonerCapacity=0\nAlerts=drum-warning\n",
         "create status lines=0,1,0 pct=-1 gauge=136", -11},
    };
    for (const Case& c : cases) {
        SuppliesImage image("XP");
        RecordedWindows windows;
        image.SetPrinters(std::string(kPrinter) + c.ini);
        // LONG_MIN leaves the mark unset, so the default of 200 applies.
        if (c.mark != LONG_MIN)
            WritePrinterDword("Vesk", "Office Laser", "Vesk ML-5", "NextDisplayedLowLevel", static_cast<DWORD>(c.mark));
        CPrinterLink link;
        ASSERT_EQ(link.Connect("Office Laser", "LPT1:"), 0) << c.name;
        link.Refresh();
        MonitorPass pass(&link, windows);
        pass.printer = "Office Laser";
        pass.model = "Vesk ML-5";
        pass.vendor = "Vesk";
        EXPECT_EQ(pass.UpdateAlerts(), 1) << c.name;
        ASSERT_FALSE(windows.calls.empty()) << c.name;
        EXPECT_EQ(windows.calls[0].rfind(c.firstCall, 0), 0u) << c.name << ": " << windows.calls[0];
        // The mark is read back as a signed number, so -1 and -11 compare as written.
        EXPECT_EQ(static_cast<long>(static_cast<int32_t>(ReadPrinterDword("Vesk", "Office Laser", "Vesk ML-5",
                                                                           "NextDisplayedLowLevel", 200))),
                  c.newMark)
            << c.name;
    }
}

TEST_F(MonitorPassTest, WithoutASuppliesLowTimeOutTheOrderProgramStartsInstead) {
    // A stored SuppliesLowTimeout of 0 switches UpdateAlerts to starting the order program and
    // returning 0.
    image_.ImportReg("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vesk\\Supplies]\r\n"
                     "\"SuppliesLowTimeout\"=dword:00000000\r\n\r\n");
    // Writing the file makes the existence check pass for C:\order.exe.
    std::ofstream(image_.Host("C:\\order.exe")) << "x";
    orderProgram_ = "C:\\order.exe";
    EXPECT_EQ(Pass("TonerLevel=100\n"), 0);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"start C:\\order.exe Office Laser Vesk ML-5", "closed"}));
    // A program file that does not exist is not started; only the closed check is made.
    orderProgram_ = "C:\\missing.exe";
    EXPECT_EQ(Pass("TonerLevel=100\n"), 0);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"closed"}));
}

TEST_F(MonitorPassTest, APrinterThatIsNotFoundShowsNoFigures) {
    RecordedWindows windows;
    // A null link: every figure reads as zero or empty.
    MonitorPass pass(nullptr, windows);
    pass.printer = "Office Laser";
    pass.model = "Vesk ML-5";
    pass.vendor = "Vesk";
    EXPECT_EQ(pass.UpdateAlerts(), 1);
    ASSERT_FALSE(windows.calls.empty());
    // Without figures the status shows -1 and the unknown gauge 136.
    EXPECT_EQ(windows.calls[0].rfind("create status lines=0,0,0 pct=-1 gauge=136", 0), 0u) << windows.calls[0];
    EXPECT_EQ(Text("CRU"), "04,0,0,0");
    EXPECT_EQ(StoredServiceTag(), "000");
}

TEST_F(MonitorPassTest, AKeyThatExistedIsReportedWithTheValuesName) {
    // The vendor key already exists with a value before the log is cleared.
    image_.ImportReg("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vesk\\Supplies]\r\n"
                     "\"OrderAppName\"=\"\"\r\n\r\n");
    image_.ClearLogs();
    StoreServiceTag("Vesk", "T1");
    StoreServiceTag("Vesk", "T2");
    const std::vector<std::string> log = image_.TavlogLines();
    // Each store writes a single log line naming ST, not a whole-key creation.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], "AddRegistry\tToolsStallvane\thklm, \"SOFTWARE\\Vesk\\Supplies\", ST");
}

}  // namespace
