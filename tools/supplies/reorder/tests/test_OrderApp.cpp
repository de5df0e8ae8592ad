// The reorder program's start-up: its command line, the vendor, the default
// model and printer, the service tag and the choice of page or dialog.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "FileUtil.h"
#include "OrderApp.h"
#include "SuppliesImage.h"
#include "SuppliesRegistry.h"

using suppliestest::SuppliesImage;

namespace {

// Fields run "flag;printer;model"; empty fields are skipped rather than kept, so in "1;;Vesk
// ML-5;" the model lands in the printer's place, and fields past the third are ignored. The page
// opens when the flag reads as a nonzero leading number: " 7abc" does, while "x", "0" and an empty
// line do not.
TEST(OrderCommandLine, FieldsAsTheTokenSplitterGivesThem) {
    struct Case {
        const char* text;
        bool openPage;
        const char* printer;  // null: absent
        const char* model;
    } cases[] = {
        {"1;", true, nullptr, nullptr},
        {"0;Office Laser;Vesk ML-5;", false, "Office Laser", "Vesk ML-5"},
        {"1;;Vesk ML-5;", true, "Vesk ML-5", nullptr},
        {";;;1;P;M", true, "P", "M"},
        {" 7abc;P", true, "P", nullptr},
        {"x;P;M;extra", false, "P", "M"},
        {"", false, nullptr, nullptr},
        {"0", false, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        const OrderCommandLine line = ParseOrderCommandLine(c.text);
        EXPECT_EQ(line.openPage, c.openPage) << c.text;
        EXPECT_EQ(line.printer.has_value(), c.printer != nullptr) << c.text;
        if (c.printer && line.printer) {
            EXPECT_EQ(*line.printer, c.printer) << c.text;
        }
        EXPECT_EQ(line.model.has_value(), c.model != nullptr) << c.text;
        if (c.model && line.model) {
            EXPECT_EQ(*line.model, c.model) << c.text;
        }
    }
}

// Answers Cancel at once, for tests that never look at the dialog.
class NoDialog : public OrderDialogHost {
public:
    int ShowOrderDialog(const CStdString*) override { return IDCANCEL; }
};

// With a model, the vendor is its text up to the first blank, so a model starting with a blank
// gives ""; without one the product code decides: "VJ" gives Vesk, "TJ" Tarvion, anything else "".
TEST(OrderApp, TheVendorIsTheModelsFirstWordOrTheProductsOwn) {
    struct Case {
        const char* model;
        const char* code;
        const char* vendor;
    } cases[] = {
        {"Vesk ML-5 Plus", "VJ", "Vesk"}, {"Tarvion", "VJ", "Tarvion"}, {" Vesk ML", "VJ", ""},
        {nullptr, "VJ", "Vesk"},          {nullptr, "TJ", "Tarvion"},   {nullptr, "XX", ""},
    };
    NoDialog dialog;
    for (const Case& c : cases) {
        COrderApp app(dialog);
        if (c.model) app.commandLine.model = CStdString(c.model);
        app.productCode = c.code;
        EXPECT_EQ(app.GetVendor(), c.vendor) << (c.model ? c.model : "none") << " " << c.code;
    }
}

// Records the dialog's printer and answers as told.
class RecordedDialog : public OrderDialogHost {
public:
    // answer_ is returned on every showing; a null printer is recorded as "(none)".
    explicit RecordedDialog(int answer) : answer_(answer) {}
    int ShowOrderDialog(const CStdString* printer) override {
        shown.push_back(printer ? std::string(*printer) : std::string("(none)"));
        return answer_;
    }
    std::vector<std::string> shown;

private:
    int answer_;
};

const char kHeader[] = "Windows Registry Editor Version 5.00\r\n\r\n";
const char kBrowser[] = "[HKEY_CLASSES_ROOT\\http\\shell\\open\\command]\r\n"
                        "@=\"C:\\\\Tools\\\\testprog.exe write-cmdline C:\\\\url.txt \\\"%1\\\"\"\r\n\r\n";
// A spooler entry for "Office Laser" on LPT1:, the port of the image's printer below.
const char kPrinterAndPort[] =
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\Office Laser]\r\n"
    "\"Name\"=\"Office Laser\"\r\n\"Port\"=\"LPT1:\"\r\n\r\n";

class OrderStart : public ::testing::Test {
protected:
    void SetUp() override {
        image_.InstallTestProgram("C:\\Tools\\testprog.exe");
        image_.ImportReg(std::string(kHeader) + kBrowser + kPrinterAndPort);
        // The image's printer on LPT1: reports the service tag TAG00001.
        image_.SetPrinters("[Printer A]\nName=LPT1:\nDeviceId=7\nPort=LPT1:\nPortTypes=2\nServiceTag=TAG00001\n");
    }
    // The address the browser was started with; empty when it was not.
    std::string OpenedAddress() {
        const std::string file = image_.Host("C:\\url.txt");
        for (int i = 0; i < 100 && testsupport::ReadFileBytes(file).find("\r\n") == std::string::npos; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const std::string line = testsupport::SplitCrLfLines(testsupport::ReadFileBytes(file)).front();
        const size_t http = line.find("http://");
        return http == std::string::npos ? "" : line.substr(line.find('?', http));
    }
    std::string StoredTag() { return suppliestest::StoredServiceTag("Vesk"); }
    SuppliesImage image_{"XP"};
};

// Flag 1 opens the page with no dialog; the tag read from the printer is stored under the vendor's
// supplies key, so it comes first in the query, ahead of Vesk's MD and LC defaults, and ST gets no
// default.
TEST_F(OrderStart, APrinterThatAnswersStoresItsTagAndOpensThePage) {
    RecordedDialog dialog(IDCANCEL);
    COrderApp app(dialog);
    app.ReadCommandLine("1;Office Laser;Vesk ML-5;");
    app.Run();
    EXPECT_TRUE(dialog.shown.empty());
    EXPECT_EQ(app.serviceTag, "TAG00001");
    EXPECT_EQ(StoredTag(), "TAG00001");
    EXPECT_EQ(OpenedAddress(), "?ST=TAG00001&MD=000000&LC=00000409&c=us&l=en");
    // The first store made the key; the next start reports the value.
    std::vector<std::string> log = image_.TavlogLines();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], "AddWholeRegistryKey\tToolsKestrane\thklm, \"SOFTWARE\\Vesk\\Supplies\"");
    image_.ClearLogs();
    COrderApp again(dialog);
    again.ReadCommandLine("1;Office Laser;Vesk ML-5;");
    again.Run();
    log = image_.TavlogLines();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], "AddRegistry\tToolsKestrane\thklm, \"SOFTWARE\\Vesk\\Supplies\", ST");
    // The link calls must include an unregistration.
    EXPECT_TRUE(suppliestest::AnyContains(image_.StatlinkCalls(), "QxrUnregisterApp"));
}

// Cancel shows the dialog once, with the printer's name, and opens nothing; the 100 ms wait gives
// a wrongly started browser time to write its file. OK then opens the same page as flag 1.
TEST_F(OrderStart, TheDialogDecides) {
    {
        RecordedDialog dialog(IDCANCEL);
        COrderApp app(dialog);
        app.ReadCommandLine("0;Office Laser;Vesk ML-5;");
        app.Run();
        EXPECT_EQ(dialog.shown, std::vector<std::string>{"Office Laser"});
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_FALSE(testsupport::FileExists(image_.Host("C:\\url.txt")));
    }
    image_.ClearLogs();
    RecordedDialog dialog(IDOK);
    COrderApp app(dialog);
    app.ReadCommandLine("0;Office Laser;Vesk ML-5;");
    app.Run();
    EXPECT_EQ(OpenedAddress(), "?ST=TAG00001&MD=000000&LC=00000409&c=us&l=en");
    // The tag is asked for again after the dialog, through the same link.
    int asked = 0;
    // Calls carrying " AA ->" count as tag requests; rfind at 0 tests for the "QxrRegisterApp"
    // prefix, expected only once across both requests.
    for (const std::string& call : image_.StatlinkCalls()) asked += call.find(" AA ->") != std::string::npos;
    EXPECT_EQ(asked, 2);
    int registrations = 0;
    for (const std::string& call : image_.StatlinkCalls()) registrations += call.rfind("QxrRegisterApp", 0) == 0;
    EXPECT_EQ(registrations, 1);
}

// Only the printer level, Vesk ML-5\Office Laser, holds a value; KTL 0x32 shows as 50. Both
// command lines end with that first model and printer filled in.
TEST_F(OrderStart, WithoutAModelTheOemsFirstModelAndPrinterAreTaken) {
    image_.ImportReg(std::string(kHeader) +
                     "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vesk\\Supplies\\Vesk ML-5\\Office Laser]\r\n"
                     "\"KTL\"=dword:00000032\r\n\r\n");
    struct Case {
        const char* commandLine;
        const char* query;
    } cases[] = {
        {"1;", "?ST=TAG00001&KTL=50&MD=000000&LC=00000409&c=us&l=en"},
        // The model moves into the printer's place and is replaced.
        {"1;;Tarvion T-1;", "?ST=TAG00001&KTL=50&MD=000000&LC=00000409&c=us&l=en"},
    };
    for (const Case& c : cases) {
        // Removing the last run's file keeps OpenedAddress from reading a stale line.
        std::remove(image_.Host("C:\\url.txt").c_str());
        RecordedDialog dialog(IDCANCEL);
        COrderApp app(dialog);
        app.ReadCommandLine(c.commandLine);
        app.Run();
        EXPECT_EQ(app.vendor, "Vesk") << c.commandLine;
        EXPECT_EQ(*app.commandLine.model, "Vesk ML-5") << c.commandLine;
        EXPECT_EQ(*app.commandLine.printer, "Office Laser") << c.commandLine;
        EXPECT_EQ(OpenedAddress(), c.query) << c.commandLine;
    }
}

// In an empty image the vendor is still Vesk but no model or printer is found, so no tag is asked
// for, nothing is logged, and flag 0 brings up the dialog without a printer.
TEST(OrderStartEmpty, NoModelsNoTagYetTheDialogComesUp) {
    SuppliesImage image("XP");
    RecordedDialog dialog(IDCANCEL);
    COrderApp app(dialog);
    app.ReadCommandLine("0;");
    app.Run();
    EXPECT_EQ(app.vendor, "Vesk");
    EXPECT_FALSE(app.commandLine.model.has_value());
    EXPECT_FALSE(app.commandLine.printer.has_value());
    EXPECT_EQ(dialog.shown, std::vector<std::string>{"(none)"});
    EXPECT_TRUE(image.StatlinkCalls().empty()) << "no printer, no tag asked for";
    EXPECT_TRUE(image.TavlogLines().empty());
}

}  // namespace
