#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Environment.h"
#include "ServiceState.h"
#include "FileOp.h"
#include "RegistryTestUtil.h"
#include "ServiceAction.h"
#include "ServiceControl.h"
#include "SetupActionFixture.h"
#include "win32.h"
#include "winshim/image.h"
#include "winshim/testing.h"
#include "winshim/winspool/printimage.h"

using setupactions::SetupActionTest;

namespace {

const char kServices[] = "SYSTEM\\CurrentControlSet\\Services\\";

DWORD StateOf(const char* name) { return testsupport::ServiceStateOf(name); }

// The fields that a Create takes from its arguments.
class Inspected : public ServiceAction {
public:
    using ServiceAction::ServiceAction;
    using ServiceAction::dependencies;
    using ServiceAction::desiredAccess;
    using ServiceAction::serviceType;
    using ServiceAction::startType;
};

class ServiceActionTest : public SetupActionTest {
protected:
    winshim::testing::ScopedVirtualClock clock;
};

TEST_F(ServiceActionTest, WeightsByOperation) {
    const std::pair<const char*, int> cases[] = {{"Create", 10}, {"delete", 5},         {"Start", 15}, {"STOP", 15},
                                                 {"Recycle", 50}, {"SetDescription", 2}, {"Pause", 0}};
    for (const auto& c : cases) EXPECT_EQ(ServiceAction({c.first, "Svc"}).weight, c.second) << c.first;
    EXPECT_FALSE(ServiceAction({"Pause", "Svc"}).Perform());
}

// Windows' services are neither stopped nor deleted by Delete; the
// package's own service goes.
TEST_F(ServiceActionTest, DeleteLeavesWindowsServices) {
    ASSERT_TRUE(ServiceAction({"Create", "AcmeSvc", "F01FF", "10", "3", "C:\\Acme\\svc.exe"}).Perform());
    const struct {
        const char* name;
        const char* key;  // below Services
        bool windows;
    } cases[] = {
        {"Spooler", "Spooler", true},
        {"spooler", "Spooler", true},
        {"LanmanServer", "lanmanserver\\Shares", true},
        {"RpcSs", "RpcSs", true},
        {"AcmeSvc", "AcmeSvc", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DWORD before = StateOf(c.name);
        EXPECT_EQ(ServiceAction({"Delete", c.name}).Perform(), !c.windows);
        EXPECT_EQ(testutil::KeyPresent(HKEY_LOCAL_MACHINE, std::string(kServices) + c.key), c.windows);
        if (c.windows) {
            EXPECT_EQ(StateOf(c.name), before);
            EXPECT_TRUE(Logged(std::string("ServiceAction::deleteService: not deleting service ") + c.name + ":"));
        }
    }
    EXPECT_EQ(StateOf("Spooler"), static_cast<DWORD>(SERVICE_RUNNING));
}

TEST_F(ServiceActionTest, CreateReadsHexadecimalNumbersAndDependencies) {
    Inspected withPrefix({"Create", "Svc", "0xF01FF", "0x10", "0x3", "C:\\svc.exe", "", "a|b"});
    Inspected without({"Create", "Svc", "F01FF", "10", "3", "C:\\svc.exe"});
    EXPECT_EQ(withPrefix.desiredAccess, 0xF01FFu);
    EXPECT_EQ(without.desiredAccess, 0xF01FFu);
    EXPECT_EQ(without.serviceType, 0x10u);
    EXPECT_EQ(without.startType, 3u);
    EXPECT_EQ(withPrefix.dependencies, std::string("a\0b\0\0", 5));
    EXPECT_EQ(without.dependencies, "");

    ASSERT_TRUE(withPrefix.Perform());
    const std::string key = std::string(kServices) + "Svc";
    EXPECT_EQ(testutil::GetRawValue(HKEY_LOCAL_MACHINE, key, "DependOnService").bytes, std::string("a\0b\0\0", 5));
    EXPECT_EQ(testutil::GetRawValue(HKEY_LOCAL_MACHINE, key, "Start").bytes, std::string("\x03\0\0\0", 4));
    EXPECT_FALSE(withPrefix.Perform());
    EXPECT_TRUE(Logged("ServiceAction::createService: Could not create service Svc."));
}

TEST_F(ServiceActionTest, CreateWithDescriptionThenDelete) {
    ASSERT_TRUE(ServiceAction({"Create", "Svc", "F01FF", "10", "3", "C:\\svc.exe", "Does things"}).Perform());
    const std::string key = std::string(kServices) + "Svc";
    EXPECT_EQ(testutil::GetRawValue(HKEY_LOCAL_MACHINE, key, "Description").bytes, std::string("Does things", 12));
    EXPECT_TRUE(ServiceAction({"SetDescription", "Svc", "Does more"}).Perform());
    EXPECT_EQ(testutil::GetRawValue(HKEY_LOCAL_MACHINE, key, "Description").bytes, std::string("Does more", 10));
    ASSERT_TRUE(ServiceAction({"Start", "Svc"}).Perform());
    EXPECT_TRUE(ServiceAction({"Delete", "svc"}).Perform());
    EXPECT_FALSE(testutil::KeyPresent(HKEY_LOCAL_MACHINE, key));
    EXPECT_FALSE(ServiceAction({"Delete", "Svc"}).Perform());
    EXPECT_TRUE(Logged("ServiceAction::deleteService: Could not delete service Svc."));
}

// A service created without the description it was given is not made
// whole: the action fails and its failure leaves the install incomplete.
// Run again over the service that is there, it writes the description and
// leaves nothing undone.
TEST_F(ServiceActionTest, ACreateWhoseDescriptionIsNotWrittenIsUndoneUntilRunAgain) {
    const std::vector<CStdString> create = {"Create", "Svc", "F01FF", "10", "3", "C:\\svc.exe", "Does things"};
    const std::string key = std::string(kServices) + "Svc";
    // Which change of the create writes the description.
    ASSERT_TRUE(winshim::testing::ClearCountedChanges(winshim::ImageRoot()));
    {
        testsupport::ScopedEnvironmentVariable count("WINSHIM_FAULT", "count");
        ASSERT_TRUE(ServiceAction(create).Perform());
    }
    unsigned long long description = 0;
    for (const winshim::testing::ImageChange& change : winshim::testing::CountedChanges(winshim::ImageRoot()))
        if (change.what.find("Description") != std::string::npos) description = change.number;
    ASSERT_NE(description, 0u);
    ASSERT_TRUE(ServiceAction({"Delete", "Svc"}).Perform());
    ASSERT_FALSE(testutil::KeyPresent(HKEY_LOCAL_MACHINE, key));

    ServiceAction first(create);
    ASSERT_TRUE(winshim::testing::ClearCountedChanges(winshim::ImageRoot()));
    {
        const std::string fault = "failonce:" + std::to_string(description);
        testsupport::ScopedEnvironmentVariable once("WINSHIM_FAULT", fault.c_str());
        EXPECT_FALSE(first.Perform());
    }
    EXPECT_TRUE(first.FailureLeavesUndone());
    EXPECT_TRUE(testutil::KeyPresent(HKEY_LOCAL_MACHINE, key));
    EXPECT_TRUE(testutil::GetRawValue(HKEY_LOCAL_MACHINE, key, "Description").bytes.empty());

    ServiceAction again(create);
    EXPECT_FALSE(again.Perform());
    EXPECT_FALSE(again.FailureLeavesUndone());
    EXPECT_EQ(testutil::GetRawValue(HKEY_LOCAL_MACHINE, key, "Description").bytes, std::string("Does things", 12));
}

// A deletion that could not be written leaves the service: that fails the
// set, so that its component stays listed for a run again. One missing or
// already marked is no such failure.
TEST_F(ServiceActionTest, ADeleteThatLeavesTheServiceFailsItsSet) {
    ASSERT_TRUE(ServiceAction({"Create", "Svc", "F01FF", "10", "3", "C:\\svc.exe"}).Perform());
    ServiceAction failing({"Delete", "Svc"});
    ASSERT_TRUE(winshim::testing::ClearCountedChanges(winshim::ImageRoot()));
    {
        testsupport::ScopedEnvironmentVariable once("WINSHIM_FAULT", "regfailonce:1");
        EXPECT_FALSE(failing.Perform());
    }
    EXPECT_TRUE(failing.StopOnFailure());
    EXPECT_TRUE(testutil::KeyPresent(HKEY_LOCAL_MACHINE, std::string(kServices) + "Svc"));
    // Run again, it goes; then it is missing.
    EXPECT_TRUE(failing.Perform());
    EXPECT_FALSE(testutil::KeyPresent(HKEY_LOCAL_MACHINE, std::string(kServices) + "Svc"));
    EXPECT_FALSE(failing.Perform());
    EXPECT_FALSE(failing.StopOnFailure());
}

TEST_F(ServiceActionTest, StartWaitsForTheRestartUnlessToldNotTo) {
    ASSERT_TRUE(ServiceAction({"Create", "Svc", "F01FF", "10", "3", "C:\\svc.exe"}).Perform());
    RebootRequired = true;
    EXPECT_TRUE(ServiceAction({"Start", "Svc"}).Perform());
    EXPECT_EQ(StateOf("Svc"), static_cast<DWORD>(SERVICE_STOPPED));
    EXPECT_TRUE(Logged("ServiceAction::startService: Could not start service Svc due to reboot."));
    EXPECT_TRUE(ServiceAction({"Start", "Svc", "false"}).Perform());
    EXPECT_EQ(StateOf("Svc"), static_cast<DWORD>(SERVICE_RUNNING));
}

TEST_F(ServiceActionTest, StopLeavesTheDependentsOfAnOrdinaryService) {
    ASSERT_TRUE(ServiceAction({"Create", "Base", "F01FF", "10", "3", "C:\\base.exe"}).Perform());
    ASSERT_TRUE(ServiceAction({"Create", "User", "F01FF", "10", "3", "C:\\user.exe", "", "Base"}).Perform());
    ASSERT_TRUE(ServiceAction({"Start", "User"}).Perform());
    ASSERT_EQ(StateOf("Base"), static_cast<DWORD>(SERVICE_RUNNING));
    EXPECT_FALSE(ServiceAction({"Stop", "Base"}).Perform());
    EXPECT_TRUE(Logged("ServiceAction::stopService: Could not stop service Base."));
    EXPECT_EQ(StateOf("User"), static_cast<DWORD>(SERVICE_RUNNING));
    EXPECT_TRUE(ServiceAction({"Stop", "User"}).Perform());
    EXPECT_TRUE(ServiceAction({"Stop", "Base"}).Perform());
    EXPECT_EQ(StateOf("Base"), static_cast<DWORD>(SERVICE_STOPPED));
}

TEST_F(ServiceActionTest, RecycleOfTheSpoolerPausesAndResumesThePrinters) {
    std::string error;
    winshim::DriverDescription driver;
    driver.name = "Laser 5000";
    ASSERT_TRUE(winshim::AddPrinterDriver(driver, error)) << error;
    winshim::PrinterDescription printer;
    printer.name = "Office Laser";
    printer.driver = "Laser 5000";
    printer.port = "LPT1:";
    ASSERT_TRUE(winshim::AddPrinter(printer, error)) << error;
    ASSERT_TRUE(ServiceAction({"Create", "Monitor", "F01FF", "10", "3", "C:\\mon.exe", "", "Spooler"}).Perform());
    ASSERT_TRUE(ServiceAction({"Start", "Monitor"}).Perform());
    RebootRequired = true;  // a recycle starts the spooler all the same

    const DWORD began = GetTickCount();
    EXPECT_TRUE(ServiceAction({"Recycle", "spooler", "2000"}).Perform());
    EXPECT_GE(GetTickCount() - began, 2000u);
    EXPECT_TRUE(Logged("SpoolerControl::StopPrinting: Printing has been stopped."));
    EXPECT_TRUE(Logged("SpoolerControl::StartPrinting: Printing has been resumed."));
    EXPECT_EQ(StateOf("Spooler"), static_cast<DWORD>(SERVICE_RUNNING));
    EXPECT_EQ(StateOf("Monitor"), static_cast<DWORD>(SERVICE_RUNNING));
    for (const winshim::PrinterDescription& p : winshim::ListPrinters())
        EXPECT_FALSE(p.status & PRINTER_STATUS_PAUSED) << p.name;
}

TEST_F(ServiceActionTest, RecycleFailsWhenTheStopFails) {
    EXPECT_FALSE(ServiceAction({"Recycle", "Nothing", "10"}).Perform());
    EXPECT_TRUE(Logged("ServiceAction::stopService: Could not stop service Nothing."));
    EXPECT_FALSE(LoggedPart("ServiceAction::startService"));
    EXPECT_TRUE(ServiceAction({"Stop", "A"}).IsEqual(std::make_unique<ServiceAction>(
                                                        std::vector<CStdString>{"Start", "a"})
                                                        .get()));
}

}  // namespace
