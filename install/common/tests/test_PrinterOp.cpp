// Printer operations of the GUI script: share names, printers found by
// driver, driver listing and the test page.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "MachineImage.h"
#include "PrinterOp.h"
#include "RegistryTestUtil.h"
#include "win32.h"
#include "winshim/kernel32/journal.h"
#include "winshim/winspool/printimage.h"

namespace {

using testutil::LogCapture;

// One ValidateShareName case: the wanted name, the share names already in use, and the name
// expected back.
struct ShareCase {
    const char* wanted;
    std::vector<CStdString> existing;
    std::string expected;
};

// Builds a printer description for the spooler image. The share defaults to empty, which is how
// Desk Inkjet stays out of the share list.
winshim::PrinterDescription Printer(const char* name, const char* driver, const char* port, const char* share = "") {
    winshim::PrinterDescription p;
    p.name = name;
    p.driver = driver;
    p.port = port;
    p.share = share;
    return p;
}

// Names around the 80-character share limit: 90 characters need cutting outright, while 79 grow
// too long only once a '.2' suffix is added.
const std::string k90 = std::string(90, 'A');
const std::string k79 = std::string(79, 'B');

TEST(PrinterOp, ValidateShareName) {
    testsupport::MachineImage image;
    // Existing names match without regard to case, and their order does not matter. A clash adds
    // '.2', and a taken '.2' moves on to '.3'. A number after the last dot is raised by one:
    // 'PRN.7' becomes 'PRN.8', and ' 7x' counts as 7. A part such as 'ABC' gets '.2' appended
    // instead.
    const ShareCase cases[] = {
        {"HP4000", {}, "HP4000"},
        {"HP4000", {"hp4000"}, "HP4000.2"},
        {"HP4000", {"hp4000", "HP4000.2"}, "HP4000.3"},
        {"HP4000", {"HP4000.2", "hp4000"}, "HP4000.3"},
        {"PRN.7", {"prn.7"}, "PRN.8"},
        {"PRN. 7x", {"PRN. 7x"}, "PRN.8"},
        {"LASER.ABC", {"laser.abc"}, "LASER.ABC.2"},
        {"ENDS.", {"ENDS."}, "ENDS.2"},
        {".HIDDEN", {".hidden"}, ".HIDDEN.2"},
        {"OTHER", {"HP4000"}, "OTHER"},
        // Unique but too long: cut to 76 characters.
        {k90.c_str(), {}, std::string(76, 'A')},
        // A suffix that makes it too long starts over from the cut name.
        {k79.c_str(), {k79}, std::string(76, 'B')},
    };
    for (const ShareCase& c : cases) {
        // out starts as 'stale' so each case shows it replaced, even when the wanted name comes
        // back unchanged.
        CStdString out = "stale";
        EXPECT_TRUE(PrinterOp::ValidateShareName(c.existing, c.wanted, out));
        EXPECT_EQ(out, c.expected) << c.wanted;
    }
}

TEST(PrinterOp, ShareNameWarnings) {
    testsupport::MachineImage image;
    LogCapture log;
    CStdString out;
    PrinterOp::ValidateShareName({}, k90, out);
    const std::string cut(76, 'A');
    // A 90-character name gives three lines: the cut, the new name of 76 characters, and the
    // MS-DOS warning that any name over 12 characters also brings.
    EXPECT_EQ(log.Lines(),
              (std::vector<std::string>{
                  "PrinterOp::ValidateShareName(): The share name exceeds 80 characters. Truncating to accomodate "
                  "Microsoft restrictions.",
                  "PrinterOp::ValidateShareName(): New Share name : " + cut,
                  "PrinterOp::ValidateShareName(): This sharename " + cut +
                      " is over 12 characters and may not be accessible from some MS-DOS workstations."}));
    log.Clear();
    // Twelve characters is the longest name without the MS-DOS warning; thirteen gives exactly
    // that one line.
    PrinterOp::ValidateShareName({}, "TWELVECHARSX", out);
    EXPECT_TRUE(log.Lines().empty());
    PrinterOp::ValidateShareName({}, "THIRTEENCHARS", out);
    EXPECT_EQ(log.Lines().size(), 1u);
}

class PrinterOpSpooler : public ::testing::Test {
protected:
    // Each test of the fixture starts with three drivers, one of them used by no printer, and a
    // TCP/IP port. It also adds three printers: two on 'Laser 5000', both shared, and one unshared
    // inkjet on LPT1:.
    void SetUp() override {
        std::string error;
        for (const char* name : {"Laser 5000", "Inkjet 20", "Unused"}) {
            winshim::DriverDescription driver;
            driver.name = name;
            ASSERT_TRUE(winshim::AddPrinterDriver(driver, error)) << error;
        }
        winshim::PortDescription port;
        port.name = "IP_10.0.0.9";
        port.monitor = "Standard TCP/IP Port";
        ASSERT_TRUE(winshim::AddPort(port, error)) << error;
        const winshim::PrinterDescription printers[] = {
            Printer("Office Laser", "Laser 5000", "IP_10.0.0.9", "LASER"),
            Printer("Desk Inkjet", "Inkjet 20", "LPT1:"),
            Printer("Hall Laser", "Laser 5000", "LPT2:", "HALL"),
        };
        for (const auto& p : printers) ASSERT_TRUE(winshim::AddPrinter(p, error)) << error;
    }
    // Members are constructed before SetUp runs, so the drivers, port and printers go into this
    // test's own machine image.
    testsupport::MachineImage image;
};

TEST(PrinterOpEmpty, NoPrintersNoDrivers) {
    testsupport::MachineImage image;
    // With an empty spooler GetLocalPrinters still succeeds and adds nothing to either vector. The
    // two driver lookups report false when they find nothing.
    std::vector<CStdString> printers{"kept"}, shares;
    EXPECT_TRUE(PrinterOp::GetLocalPrinters(printers, shares));
    EXPECT_EQ(printers, std::vector<CStdString>{"kept"});
    EXPECT_TRUE(shares.empty());
    std::map<CStdString, CStdString, StdStringLessNoCase> found;
    EXPECT_FALSE(PrinterOp::FindPrintersByDriver(found, {"Laser 5000"}));
    std::vector<CStdString> drivers;
    EXPECT_FALSE(PrinterOp::GetInstalledDrivers(drivers));
    EXPECT_TRUE(drivers.empty());
}

TEST_F(PrinterOpSpooler, LocalPrintersWithTheirShares) {
    std::vector<CStdString> printers{"kept"}, shares;
    ASSERT_TRUE(PrinterOp::GetLocalPrinters(printers, shares));
    // Printers are appended after what the vector already held, in name order rather than the
    // order they were added. Only shared printers add to shares, in the same order.
    EXPECT_EQ(printers, (std::vector<CStdString>{"kept", "Desk Inkjet", "Hall Laser", "Office Laser"}));
    EXPECT_EQ(shares, (std::vector<CStdString>{"HALL", "LASER"}));
}

TEST_F(PrinterOpSpooler, PrintersFoundByDriver) {
    std::map<CStdString, CStdString, StdStringLessNoCase> found;
    // Driver names match without regard to case and unknown drivers are skipped. The map keys each
    // printer name to its port, and its case-insensitive ordering lets 'hall laser' find 'Hall
    // Laser'.
    ASSERT_TRUE(PrinterOp::FindPrintersByDriver(found, {"Other", "laser 5000"}));
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found["Office Laser"], "IP_10.0.0.9");
    EXPECT_EQ(found["hall laser"], "LPT2:");
    found.clear();
    // A driver that no printer uses gives false and leaves the map empty.
    EXPECT_FALSE(PrinterOp::FindPrintersByDriver(found, {"Unused"}));
    EXPECT_TRUE(found.empty());
}

TEST_F(PrinterOpSpooler, InstalledDrivers) {
    std::vector<CStdString> drivers{"kept"};
    ASSERT_TRUE(PrinterOp::GetInstalledDrivers(drivers));
    // Drivers are appended after the existing entry in name order, including one that no printer
    // uses.
    EXPECT_EQ(drivers, (std::vector<CStdString>{"kept", "Inkjet 20", "Laser 5000", "Unused"}));
}

TEST_F(PrinterOpSpooler, NothingWhileTheSpoolerIsStopped) {
    // Stops the Spooler service through the service control calls. After that, every query returns
    // false instead of an empty success.
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    SC_HANDLE spooler = OpenServiceA(manager, "Spooler", SERVICE_STOP);
    SERVICE_STATUS status{};
    ASSERT_TRUE(ControlService(spooler, SERVICE_CONTROL_STOP, &status));
    CloseServiceHandle(spooler);
    CloseServiceHandle(manager);
    std::vector<CStdString> printers, shares, drivers;
    EXPECT_FALSE(PrinterOp::GetLocalPrinters(printers, shares));
    std::map<CStdString, CStdString, StdStringLessNoCase> found;
    EXPECT_FALSE(PrinterOp::FindPrintersByDriver(found, {"Laser 5000"}));
    EXPECT_FALSE(PrinterOp::GetInstalledDrivers(drivers));
}

// Reads the whole journal file of the image into a string, so a test can search the actions
// recorded there.
std::string Journal() {
    std::ifstream in(winshim::JournalPath());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST_F(PrinterOpSpooler, TestPageIsJournaled) {
    PrinterOp::PrintTestPage("Hall Laser");
    // A printed test page shows up only as a printui line in the journal naming the printer.
    EXPECT_NE(Journal().find("printui: test page printed on Hall Laser"), std::string::npos) << Journal();
}

TEST(PrinterOpOlderWindows, NoTestPageBeforeWindows2000) {
    // On NT4 and 98 images PrintTestPage runs against a ready printer yet writes no printui line
    // at all.
    for (const char* os : {"NT4", "98"}) {
        testsupport::MachineImage image(os);
        std::string error;
        winshim::DriverDescription driver;
        driver.name = "Laser 5000";
        ASSERT_TRUE(winshim::AddPrinterDriver(driver, error)) << error;
        ASSERT_TRUE(winshim::AddPrinter(Printer("Laser", "Laser 5000", "LPT1:"), error)) << error;
        PrinterOp::PrintTestPage("Laser");
        EXPECT_EQ(Journal().find("printui"), std::string::npos) << os;
    }
}

}  // namespace
