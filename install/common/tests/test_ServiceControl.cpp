// Services started and stopped through every waiting branch on the layer's
// virtual clock; dependents stopped and started again; printing paused and
// resumed around a spooler stop.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "ServiceState.h"
#include "MachineImage.h"
#include "RegistryTestUtil.h"
#include "ServiceControl.h"
#include "win32.h"
#include "winshim/winspool/printimage.h"
#include "winshim/testing.h"

namespace {

using testutil::LogCapture;
using winshim::testing::kNever;
using winshim::testing::ServiceBehaviour;

const DWORD kAccess = 0x34;
const DWORD kCreateAccess = 0x36;
const char kProgram[] = "C:\\Program Files\\Vendor\\svc.exe";

bool CreateService(const char* name, const char* dependencies = nullptr) {
    ServiceControl control(name, "", kCreateAccess);
    return control.Create("", kProgram, SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START,
                          dependencies);
}

DWORD StateOf(const char* name) { return testsupport::ServiceStateOf(name); }

bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
    for (const std::string& l : lines)
        if (l == line) return true;
    return false;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
}

class ServiceControlTest : public ::testing::Test {
protected:
    testsupport::MachineImage image;
    LogCapture log;
    winshim::testing::ScopedVirtualClock clock;
};

TEST_F(ServiceControlTest, CreateDescribeDelete) {
    ASSERT_TRUE(CreateService("VendorSvc"));
    {
        ServiceControl control("VendorSvc", "", kAccess);
        EXPECT_FALSE(control.Create("", kProgram, SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START,
                                    nullptr));
        EXPECT_TRUE(HasLine(log.Lines(), "ServiceControl::Create: tried to create a service that already exists!"));
        EXPECT_TRUE(control.SetDescription("Talks to the printers"));
        EXPECT_TRUE(control.Delete(false));
        EXPECT_FALSE(control.isRunning()) << "no handle after a delete";
    }
    EXPECT_EQ(StateOf("VendorSvc"), 0u);

    // Without the right to create, the manager refuses.
    ServiceControl limited("Other", "", kAccess);
    EXPECT_FALSE(limited.Create("Other service", kProgram, SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                                SERVICE_DEMAND_START, nullptr));
    EXPECT_TRUE(HasLine(log.Lines(), "ServiceControl::Create: could not create service Other (Error 5)"));
}

TEST_F(ServiceControlTest, DescriptionNeedsTheEntryPoint) {
    ASSERT_TRUE(CreateService("VendorSvc"));
    ServiceControl control("VendorSvc", "", kAccess);
    {
        winshim::testing::ScopedEntryPointMissing missing("advapi32", "ChangeServiceConfig2A");
        EXPECT_FALSE(control.SetDescription("x"));
    }
    EXPECT_TRUE(control.SetDescription("x"));
    testutil::RawValue value =
        testutil::GetRawValue(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\VendorSvc", "Description");
    EXPECT_EQ(value.bytes, std::string("x", 2));
}

TEST_F(ServiceControlTest, MissingServiceFailsEverythingSilently) {
    ServiceControl control("NoSuchService", "", kAccess);
    EXPECT_FALSE(control.start());
    EXPECT_FALSE(control.stop(true));
    EXPECT_FALSE(control.Delete(true));
    EXPECT_FALSE(control.isRunning());
    EXPECT_EQ(control.waitOnService(SERVICE_RUNNING), 0u);
    EXPECT_TRUE(log.Lines().empty()) << Joined(log.Lines());
}

struct WaitCase {
    const char* what;
    ServiceBehaviour behaviour;
    bool started;
    DWORD elapsedMs;  // of the layer's clock
};

void PrintTo(const WaitCase& c, std::ostream* os) { *os << c.what; }

class StartWaits : public ServiceControlTest, public ::testing::WithParamInterface<WaitCase> {};

TEST_P(StartWaits, WaitsAsLongAsTheServiceMakesProgress) {
    const WaitCase& c = GetParam();
    ASSERT_TRUE(winshim::testing::SetServiceBehaviour("VendorSvc", c.behaviour));
    ASSERT_TRUE(CreateService("VendorSvc"));
    ServiceControl control("VendorSvc", "", kAccess);
    const DWORD began = GetTickCount();
    EXPECT_EQ(control.start(), c.started) << c.what;
    EXPECT_EQ(GetTickCount() - began, c.elapsedMs) << c.what;
}

ServiceBehaviour Starts(unsigned long startMs, unsigned long waitHint, unsigned long checkpointMs) {
    ServiceBehaviour b;
    b.startMs = startMs;
    b.waitHint = waitHint;
    b.checkpointMs = checkpointMs;
    return b;
}

INSTANTIATE_TEST_SUITE_P(
    Service, StartWaits,
    ::testing::Values(
        // Running at once: no wait.
        WaitCase{"fast", Starts(0, 0, 0), true, 0},
        // A wait hint of 0 polls every second; checkpoints keep it going.
        WaitCase{"slow", Starts(4500, 0, 500), true, 5000},
        // A tenth of a 50 s hint: polls of 5 s.
        WaitCase{"long hint", Starts(12000, 50000, 2000), true, 15000},
        // Polls are at most 10 s apart.
        WaitCase{"huge hint", Starts(25000, 400000, 5000), true, 30000},
        // No progress for one whole poll: given up after the second poll.
        WaitCase{"stuck", Starts(kNever, 0, 0), false, 2000},
        // A stuck service with a long hint is given up on after two of its polls.
        WaitCase{"stuck long hint", Starts(kNever, 30000, 0), false, 6000}),
    [](const ::testing::TestParamInfo<WaitCase>& info) {
        std::string name = info.param.what;
        for (char& ch : name)
            if (ch == ' ') ch = '_';
        return name;
    });

TEST_F(ServiceControlTest, SlowAndStuckStops) {
    ServiceBehaviour slow;
    slow.stopMs = 2500;
    slow.checkpointMs = 700;
    ASSERT_TRUE(winshim::testing::SetServiceBehaviour("Slow", slow));
    ServiceBehaviour stuck;
    stuck.stopMs = kNever;
    ASSERT_TRUE(winshim::testing::SetServiceBehaviour("Stuck", stuck));
    ServiceBehaviour refuses;
    refuses.refuseStop = true;
    ASSERT_TRUE(winshim::testing::SetServiceBehaviour("Refuses", refuses));
    for (const char* name : {"Slow", "Stuck", "Refuses"}) {
        ASSERT_TRUE(CreateService(name));
        ASSERT_TRUE(ServiceControl(name, "", kAccess).start()) << name;
    }
    EXPECT_TRUE(ServiceControl("Slow", "", kAccess).stop(false));
    EXPECT_EQ(StateOf("Slow"), static_cast<DWORD>(SERVICE_STOPPED));
    EXPECT_FALSE(ServiceControl("Stuck", "", kAccess).stop(false));
    EXPECT_EQ(StateOf("Stuck"), static_cast<DWORD>(SERVICE_STOP_PENDING));
    log.Clear();
    EXPECT_FALSE(ServiceControl("Refuses", "", kAccess).stop(false));
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"ServiceControl::stop: failed to stop service Refuses",
                                                      "\tControlService returned code 1052"}));
}

TEST_F(ServiceControlTest, DependentsStoppedFirstAndStartedAgainLater) {
    ASSERT_TRUE(CreateService("Fax", "Spooler\0"));
    ASSERT_TRUE(CreateService("FaxHelper", "Fax\0"));
    ASSERT_TRUE(CreateService("Monitor", "Spooler\0"));
    ASSERT_TRUE(ServiceControl("FaxHelper", "", kAccess).start());
    ASSERT_TRUE(ServiceControl("Monitor", "", kAccess).start());

    ServiceControl spooler("Spooler", "", kAccess);
    EXPECT_FALSE(spooler.stop(false)) << "dependents still run";
    EXPECT_TRUE(spooler.stop(true));
    for (const char* name : {"Spooler", "Fax", "FaxHelper", "Monitor"})
        EXPECT_EQ(StateOf(name), static_cast<DWORD>(SERVICE_STOPPED)) << name;

    EXPECT_TRUE(spooler.start());
    for (const char* name : {"Spooler", "Fax", "FaxHelper", "Monitor"})
        EXPECT_EQ(StateOf(name), static_cast<DWORD>(SERVICE_RUNNING)) << name;

    // The record is spent: stopping Monitor alone and starting the spooler
    // (already running) brings nothing back.
    ASSERT_TRUE(ServiceControl("Monitor", "", kAccess).stop(false));
    log.Clear();
    EXPECT_TRUE(spooler.start());
    EXPECT_TRUE(HasLine(log.Lines(), "ServiceControl::start: StartService of Spooler returned 1056"));
    EXPECT_EQ(StateOf("Monitor"), static_cast<DWORD>(SERVICE_STOPPED));
}

TEST_F(ServiceControlTest, StartingARunningServiceRestartsItsRecordedDependents) {
    ASSERT_TRUE(CreateService("Monitor", "Spooler\0"));
    ASSERT_TRUE(ServiceControl("Monitor", "", kAccess).start());
    ServiceControl spooler("Spooler", "", kAccess);
    ASSERT_TRUE(spooler.stopDependents());
    EXPECT_EQ(StateOf("Monitor"), static_cast<DWORD>(SERVICE_STOPPED));
    EXPECT_TRUE(spooler.start());
    EXPECT_TRUE(HasLine(log.Lines(), "ServiceControl::start: StartService of Spooler returned 1056"));
    EXPECT_EQ(StateOf("Monitor"), static_cast<DWORD>(SERVICE_RUNNING));
}

TEST_F(ServiceControlTest, DependentThatRefusesToStopKeepsTheServiceRunning) {
    ServiceBehaviour refuses;
    refuses.refuseStop = true;
    ASSERT_TRUE(winshim::testing::SetServiceBehaviour("B", refuses));
    // A is stopped first (the names come in the manager's order), then B refuses.
    ASSERT_TRUE(CreateService("A", "Spooler\0"));
    ASSERT_TRUE(CreateService("B", "Spooler\0"));
    ASSERT_TRUE(ServiceControl("A", "", kAccess).start());
    ASSERT_TRUE(ServiceControl("B", "", kAccess).start());

    ServiceControl spooler("Spooler", "", kAccess);
    EXPECT_FALSE(spooler.stop(true));
    EXPECT_EQ(StateOf("Spooler"), static_cast<DWORD>(SERVICE_RUNNING));
    EXPECT_EQ(StateOf("A"), static_cast<DWORD>(SERVICE_RUNNING)) << "started again";
    EXPECT_EQ(StateOf("B"), static_cast<DWORD>(SERVICE_RUNNING));
    EXPECT_TRUE(HasLine(log.Lines(), "ServiceControl::stop: failed to stop service B"));
}

TEST_F(ServiceControlTest, DeleteStopsARunningServiceFirst) {
    ASSERT_TRUE(CreateService("VendorSvc"));
    ASSERT_TRUE(ServiceControl("VendorSvc", "", kAccess).start());
    EXPECT_TRUE(ServiceControl("VendorSvc", "", kAccess).Delete(false));
    EXPECT_TRUE(HasLine(log.Lines(), "ServiceControl::Delete: this service is running, first we will stop it."));
    EXPECT_EQ(StateOf("VendorSvc"), 0u);

    ServiceBehaviour refuses;
    refuses.refuseStop = true;
    ASSERT_TRUE(winshim::testing::SetServiceBehaviour("Stubborn", refuses));
    ASSERT_TRUE(CreateService("Stubborn"));
    ASSERT_TRUE(ServiceControl("Stubborn", "", kAccess).start());
    EXPECT_FALSE(ServiceControl("Stubborn", "", kAccess).Delete(false));
    EXPECT_TRUE(HasLine(log.Lines(),
                        "ServiceControl: not deleting service Stubborn becuase it is still running."));
    EXPECT_EQ(StateOf("Stubborn"), static_cast<DWORD>(SERVICE_RUNNING));
    // With force it is marked for deletion while it runs.
    EXPECT_TRUE(ServiceControl("Stubborn", "", kAccess).Delete(true));
}

TEST_F(ServiceControlTest, AnotherComputersServices) {
    testsupport::AddNetworkComputer(image.root(), "PRINTSRV", "2003");
    ServiceControl remote("Spooler", "\\\\PRINTSRV", kAccess);
    EXPECT_TRUE(remote.isRunning());
    EXPECT_TRUE(remote.stop(false));
    EXPECT_EQ(StateOf("Spooler"), static_cast<DWORD>(SERVICE_RUNNING)) << "ours is left alone";

    ServiceControl nowhere("Spooler", "\\\\NOWHERE", kAccess);
    EXPECT_FALSE(nowhere.isRunning());
    EXPECT_TRUE(HasLine(log.Lines(), "ServiceControl::ctor: OpenSCManager failed with code 1722"));
}

// Printing around a spooler stop.
class SpoolerControlTest : public ServiceControlTest {
protected:
    void SetUp() override {
        std::string error;
        winshim::DriverDescription driver;
        driver.name = "Laser 5000";
        ASSERT_TRUE(winshim::AddPrinterDriver(driver, error)) << error;
        for (const char* name : {"Office Laser", "Desk Laser"}) {
            winshim::PrinterDescription printer;
            printer.name = name;
            printer.driver = "Laser 5000";
            printer.port = "LPT1:";
            ASSERT_TRUE(winshim::AddPrinter(printer, error)) << error;
        }
    }
    static bool Paused(const std::string& printer) {
        for (const winshim::PrinterDescription& p : winshim::ListPrinters())
            if (p.name == printer) return (p.status & PRINTER_STATUS_PAUSED) != 0;
        return false;
    }
};

TEST_F(SpoolerControlTest, PrintingStopsAndResumesAroundTheSpooler) {
    ASSERT_TRUE(CreateService("Monitor", "Spooler\0"));
    ASSERT_TRUE(ServiceControl("Monitor", "", kAccess).start());
    ASSERT_NE(winshim::testing::AddPrintJob("Office Laser", "Report.doc", JOB_STATUS_PRINTING, 1500), 0ul);

    SpoolerControl spooler;
    const DWORD began = GetTickCount();
    ASSERT_TRUE(spooler.StopPrinting()) << Joined(log.Lines());
    // The job in progress halted after 1.5 s (polled every 100 ms); each
    // printer then had its half second.
    EXPECT_EQ(GetTickCount() - began, 1500u + 2 * 500u);
    EXPECT_TRUE(Paused("Office Laser"));
    EXPECT_TRUE(Paused("Desk Laser"));
    EXPECT_EQ(StateOf("Spooler"), static_cast<DWORD>(SERVICE_STOPPED));
    EXPECT_EQ(StateOf("Monitor"), static_cast<DWORD>(SERVICE_STOPPED));
    EXPECT_TRUE(HasLine(log.Lines(), "SpoolerControl::StopPrinting: Printing has been stopped."));

    ASSERT_TRUE(spooler.StartPrinting()) << Joined(log.Lines());
    EXPECT_FALSE(Paused("Office Laser"));
    EXPECT_FALSE(Paused("Desk Laser"));
    EXPECT_EQ(StateOf("Spooler"), static_cast<DWORD>(SERVICE_RUNNING));
    EXPECT_EQ(StateOf("Monitor"), static_cast<DWORD>(SERVICE_RUNNING));
    EXPECT_TRUE(HasLine(log.Lines(), "SpoolerControl::StartPrinting: Printing has been resumed."));
}

// The user's pause is his: the stop pauses the others, the start resumes
// only those, and the named printers of an earlier pause besides.
TEST_F(SpoolerControlTest, APrinterThatTheUserPausedStaysPaused) {
    SpoolerControl spooler;
    ASSERT_TRUE(spooler.controlPrinters(PRINTER_CONTROL_PAUSE, {"Desk Laser"}));
    std::vector<CStdString> unpaused;
    ASSERT_TRUE(spooler.UnpausedPrinters(unpaused));
    EXPECT_EQ(unpaused, std::vector<CStdString>{"Office Laser"});
    // Forgotten by this process, as by a run that stopped.
    ASSERT_TRUE(spooler.resumePrinters());
    EXPECT_FALSE(Paused("Desk Laser"));
    HANDLE desk = nullptr;
    PRINTER_DEFAULTSA all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterA(const_cast<LPSTR>("Desk Laser"), &desk, &all));
    ASSERT_TRUE(SetPrinterA(desk, 0, nullptr, PRINTER_CONTROL_PAUSE));
    ClosePrinter(desk);

    ASSERT_TRUE(spooler.StopPrinting()) << Joined(log.Lines());
    EXPECT_TRUE(Paused("Office Laser"));
    ASSERT_TRUE(spooler.StartPrinting()) << Joined(log.Lines());
    EXPECT_FALSE(Paused("Office Laser"));
    EXPECT_TRUE(Paused("Desk Laser"));
    ASSERT_TRUE(spooler.StartPrinting({"desk laser"}));
    EXPECT_FALSE(Paused("Desk Laser"));
}

TEST_F(SpoolerControlTest, JobThatNeverHaltsIsGivenUpAfterFiftyOnePolls) {
    ASSERT_NE(winshim::testing::AddPrintJob("Desk Laser", "Poster.pdf", JOB_STATUS_PRINTING, kNever), 0ul);
    SpoolerControl spooler;
    const DWORD began = GetTickCount();
    EXPECT_TRUE(spooler.pausePrinters());
    EXPECT_EQ(GetTickCount() - began, 51u * 100u + 2 * 500u);
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{
                               "SpoolerControl::waitOnCurrentJob: Job could not be paused on printer Desk Laser"}));
    EXPECT_TRUE(Paused("Desk Laser"));
}

TEST_F(SpoolerControlTest, StopFailsWhenADependentRefuses) {
    ServiceBehaviour refuses;
    refuses.refuseStop = true;
    ASSERT_TRUE(winshim::testing::SetServiceBehaviour("Stubborn", refuses));
    ASSERT_TRUE(CreateService("Stubborn", "Spooler\0"));
    ASSERT_TRUE(ServiceControl("Stubborn", "", kAccess).start());
    SpoolerControl spooler;
    EXPECT_FALSE(spooler.StopPrinting());
    EXPECT_EQ(StateOf("Spooler"), static_cast<DWORD>(SERVICE_RUNNING));
    EXPECT_TRUE(Paused("Office Laser")) << "paused printers stay paused";
}

TEST_F(SpoolerControlTest, SpoolerThatDoesNotAnswerIsWaitedForTenSeconds) {
    SpoolerControl spooler;
    ASSERT_TRUE(spooler.stop(false));
    DWORD began = GetTickCount();
    EXPECT_FALSE(spooler.waitForSpooler(false, 10.0));
    EXPECT_GE(GetTickCount() - began, 10000u);
    EXPECT_LT(GetTickCount() - began, 10200u);
    began = GetTickCount();
    EXPECT_TRUE(spooler.waitForSpooler(true, 10.0));
    EXPECT_EQ(GetTickCount() - began, 0u);

    // A stuck start never lets printing resume.
    ServiceBehaviour stuck;
    stuck.startMs = kNever;
    ASSERT_TRUE(winshim::testing::SetServiceBehaviour("Spooler", stuck));
    EXPECT_FALSE(spooler.StartPrinting());
    ServiceBehaviour fast;
    ASSERT_TRUE(winshim::testing::SetServiceBehaviour("Spooler", fast));
}

TEST_F(SpoolerControlTest, AnsweringSpoolerEndsTheWaitAtOnce) {
    SpoolerControl spooler;
    const DWORD began = GetTickCount();
    EXPECT_TRUE(spooler.waitForSpooler(false, 10.0));
    EXPECT_EQ(GetTickCount() - began, 0u);
}

TEST(SpoolerControlVista, FaxPrinterIsSkippedAndTheOthersPaused) {
    testsupport::MachineImage image("VISTA");
    LogCapture log;
    winshim::testing::ScopedVirtualClock clock;
    std::string error;
    winshim::DriverDescription driver;
    driver.name = "Laser 5000";
    ASSERT_TRUE(winshim::AddPrinterDriver(driver, error)) << error;
    winshim::PrinterDescription fax;
    fax.name = "Fax";
    fax.driver = "Laser 5000";
    fax.port = "FILE:";
    fax.attributes = PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_FAX;
    winshim::PrinterDescription laser = fax;
    laser.name = "Laser";
    laser.attributes = 0;
    ASSERT_TRUE(winshim::AddPrinter(fax, error)) << error;
    ASSERT_TRUE(winshim::AddPrinter(laser, error)) << error;
    SpoolerControl spooler;
    EXPECT_TRUE(spooler.pausePrinters());
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{
                               "SpoolerControl::controlPrinters: SetPrinter of Fax failed with code 87. Its a Fax "
                               "printer(Vista) proceed with rest of the printers."}));
    EXPECT_EQ(winshim::ListPrinters()[1].status, static_cast<unsigned long>(PRINTER_STATUS_PAUSED));
}

}  // namespace
