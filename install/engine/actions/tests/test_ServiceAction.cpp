#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Environment.h"
#include "ServiceState.h"
#include "FileOp.h"
#include "ImageFiles.h"
#include "ImageSnapshot.h"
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

// A Create lists its service in the product's record ahead of making it.
// Over a service that was there it writes the description again only when
// the product's record lists that service (an install run again, by the
// running component or another of the product's): Windows' own service
// (even named by the product's record), one that another product's record
// lists and one that no record lists stay exactly as they were, and this
// product does not list them.
TEST_F(ServiceActionTest, ACreateOverAServiceThatWasThereChangesOnlyTheProductsOwn) {
    UninstallLog& record = GlobalUninstallLog();
    const auto create = [](const char* name, const char* description) {
        return ServiceAction({"Create", name, "F01FF", "10", "3", "C:\\Acme\\svc.exe", description});
    };
    const auto description = [](const char* name) {
        return testutil::GetRawValue(HKEY_LOCAL_MACHINE, std::string(kServices) + name, "Description").bytes;
    };
    // The product's own, made by this component; another of the product's,
    // listed by a component that an earlier version installed.
    ASSERT_TRUE(create("AcmeSvc", "Acme").Perform());
    EXPECT_EQ(Recorded(UninstallLog::ItemService), std::vector<std::string>{"AcmeSvc"});
    ASSERT_TRUE(record.AddComponent("OldComp", "Install", false));
    ASSERT_TRUE(record.AddItem(UninstallLog::ItemService, "OldComp", "AcmeOld"));
    ASSERT_TRUE(record.AddItem(UninstallLog::ItemService, "OldComp", "SPOOLER"));
    // Another product's, and one of the user's that no record lists.
    record.SetProductKey("P2");
    ASSERT_TRUE(record.AddComponent("OtherComp", "Install", false));
    ASSERT_TRUE(record.AddItem(UninstallLog::ItemService, "OtherComp", "OtherSvc"));
    record.SetProductKey("P1");
    for (const char* name : {"AcmeOld", "OtherSvc", "UsersSvc"}) {
        ASSERT_TRUE(ServiceAction({"Create", name, "F01FF", "10", "3", "C:\\them.exe", "Theirs"}).Perform());
    }
    ASSERT_TRUE(ServiceAction({"SetDescription", "AcmeSvc", "Changed"}).Perform());
    record.SetCurrentComponent("Comp");
    ASSERT_TRUE(record.RemoveItem(UninstallLog::ItemService, "Comp", "AcmeOld"));
    ASSERT_TRUE(record.RemoveItem(UninstallLog::ItemService, "Comp", "OtherSvc"));
    ASSERT_TRUE(record.RemoveItem(UninstallLog::ItemService, "Comp", "UsersSvc"));
    const struct {
        const char* service;
        bool own;
    } cases[] = {{"Spooler", false}, {"spooler", false}, {"OtherSvc", false}, {"UsersSvc", false},
                 {"AcmeSvc", true},  {"acmesvc", true},  {"AcmeOld", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.service);
        const testsupport::ImageSnapshot before = testsupport::TakeSnapshot();
        // Its description: the name as this Create spells it.
        ServiceAction again = create(c.service, c.service);
        EXPECT_FALSE(again.Perform());
        EXPECT_FALSE(again.FailureLeavesUndone());
        const std::vector<std::string> changes = imagefiles::ChangesBesideTheLog(before);
        if (c.own) {
            EXPECT_EQ(description(c.service), std::string(c.service, std::strlen(c.service) + 1));
            EXPECT_EQ(changes.size(), 2u) << testing::PrintToString(changes);
            for (const std::string& change : changes) EXPECT_NE(change.find("\"Description\"="), std::string::npos);
        } else {
            EXPECT_EQ(changes, std::vector<std::string>{});
            EXPECT_TRUE(LoggedPart(std::string("ServiceAction::createService: the service ") + c.service +
                                   " was there and the product's install record does not list it; it is left as it "
                                   "is."));
        }
    }
    EXPECT_EQ(Recorded(UninstallLog::ItemService), std::vector<std::string>{"AcmeSvc"});
    EXPECT_EQ(description("OtherSvc"), std::string("Theirs", 7));
    EXPECT_TRUE(record.ProductListsItem(UninstallLog::ItemService, "Spooler"));
    EXPECT_FALSE(record.ProductListsItem(UninstallLog::ItemService, "OtherSvc"));
    EXPECT_FALSE(record.ProductListsItem(UninstallLog::ItemService, "UsersSvc"));
}

// Once the product's record tells its services from others' (a Create of
// this release ran, whether or not it listed its service, or the install
// entered the component: also one whose Create a condition kept from
// running), a Delete takes
// only a service that the product lists; one of the same name that was
// there before its Create, or another vendor's that no Create of the
// product met, is left as it is, and the Delete is done. A record of an
// earlier release, which lists no services, deletes as it always did.
TEST_F(ServiceActionTest, ADeleteTakesOnlyAServiceThatTheProductsRecordLists) {
    UninstallLog& record = GlobalUninstallLog();
    const std::string key = std::string(kServices);
    const auto othersService = [](const char* name) {
        ServiceControl control(name, "", 0x36);
        return control.Create(name, "C:\\Other\\theirs.exe", 0xF01FF, 0x10, 3, nullptr);
    };
    const auto imagePath = [&](const char* name) {
        return testutil::GetRawValue(HKEY_LOCAL_MACHINE, key + name, "ImagePath").bytes;
    };
    const struct {
        const char* name;
        const char* created;  // what the product's own Create met: "own", "there", or "none" (not run)
        bool earlierRecord;   // the record lists no services and has no mark
        bool deleted;
        bool entryMarkOnly;   // no Create of the product ran: only its component's entry marks the record
    } cases[] = {
        {"OwnSvc", "own", false, true, false},
        {"ThereSvc", "there", false, false, false},
        {"VendorSvc", "none", false, false, false},
        {"OldReleaseSvc", "none", true, true, false},
        {"GuardedSvc", "none", false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        record.Clear();
        record.SetProductKey("P1");
        record.SetCurrentComponent("Comp");
        if (c.entryMarkOnly) {
            ASSERT_TRUE(record.SetSpecial("Comp", UninstallLog::kOwnItemsListed, "1"));
        }
        ASSERT_TRUE(record.AddComponent("Comp", "Install", false));
        const std::string created = c.created;
        if (created != "own") {
            ASSERT_TRUE(othersService(c.name));
        }
        // Over one that was there the Create fails and lists nothing.
        if (created != "none") {
            EXPECT_EQ(ServiceAction({"Create", c.name, "F01FF", "10", "3", "C:\\Acme\\svc.exe"}).Perform(),
                      created == "own");
        }
        // A Create of the product's over another service marked the record.
        if (created == "none" && !c.earlierRecord && !c.entryMarkOnly) {
            ASSERT_TRUE(ServiceAction({"Create", "AcmeSvc", "F01FF", "10", "3", "C:\\Acme\\svc.exe"}).Perform());
        }
        EXPECT_EQ(record.ProductListsServices(), !c.earlierRecord);
        EXPECT_TRUE(ServiceAction({"Delete", c.name}).Perform());
        EXPECT_EQ(testutil::KeyPresent(HKEY_LOCAL_MACHINE, key + c.name), !c.deleted);
        if (!c.deleted) {
            EXPECT_EQ(imagePath(c.name), std::string("C:\\Other\\theirs.exe", 20));
            EXPECT_TRUE(Logged(std::string("ServiceAction::deleteService: not deleting service ") + c.name +
                               ": the product's install record does not list it; it is left as it is."));
        }
    }
}

// A Create that fails before the service is made leaves it unlisted.
TEST_F(ServiceActionTest, ACreateThatMakesNoServiceListsNone) {
    ServiceAction failing({"Create", "Svc", "F01FF", "10", "3", "C:\\svc.exe"});
    {
        testsupport::ScopedEnvironmentVariable full("WINSHIM_FAULT", "regfull:1");
        EXPECT_FALSE(failing.Perform());
    }
    EXPECT_TRUE(failing.FailureLeavesUndone());
    EXPECT_FALSE(testutil::KeyPresent(HKEY_LOCAL_MACHINE, std::string(kServices) + "Svc"));
    EXPECT_EQ(Recorded(UninstallLog::ItemService), std::vector<std::string>{});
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
