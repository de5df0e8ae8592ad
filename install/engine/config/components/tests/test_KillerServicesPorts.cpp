// The record-driven removal of the services and ports that a component's
// record lists and its own uninstall lines did not take: stopped and
// deleted, never Windows' own nor one that another component lists; one that
// stays (a printer on the port, a service that will not stop, a deletion not
// written) stays listed, naming why, for a run again.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ComponentFixture.h"
#include "ConfigFixture.h"
#include "Environment.h"
#include "GuiTransfer.h"
#include "ImageFiles.h"
#include "Killer.h"
#include "ServiceControl.h"
#include "ServiceState.h"
#include "UninstallLog.h"
#include "win32.h"
#include "winshim/image.h"
#include "winshim/testing.h"
#include "winshim/winspool/printimage.h"

namespace {

using Texts = std::vector<std::string>;

const DWORD kCreateAccess = 0x36;
const char kTcp[] = "Standard TCP/IP Port";

class KillerServicesPorts : public configtest::ConfigTest {
protected:
    void SetUp() override {
        ConfigTest::SetUp();
        log.reset(new imagefiles::LogCapture());
        record.SetProductKey("ACME");
        for (const char* component : {"DRIVER", "TOOL"}) ASSERT_TRUE(record.AddComponent(component, "Install", false));
    }
    void List(int type, const char* component, const std::string& item) {
        ASSERT_TRUE(record.AddItem(type, component, item));
    }
    static void MakeService(const char* name) {
        ServiceControl control(name, "", kCreateAccess);
        ASSERT_TRUE(control.Create("", "C:\\Acme\\svc.exe", SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                                   SERVICE_DEMAND_START, nullptr));
    }
    static bool ServiceThere(const char* name) { return ServiceControl(name, "", SC_MANAGER_CONNECT).IsThere(); }
    static void MakePort(const char* name, const char* monitor) {
        winshim::PortDescription port{name, monitor};
        std::string error;
        ASSERT_TRUE(winshim::AddPort(port, error)) << error;
    }
    static bool PortThere(const std::string& name) {
        for (const winshim::PortDescription& port : winshim::ListPorts())
            if (CStdString(port.name).EqualsNoCase(name.c_str())) return true;
        return false;
    }
    static void MakePrinter(const char* name, const char* port) {
        std::string error;
        winshim::DriverDescription driver;
        driver.name = "Acme Laser";
        driver.version = 3;
        driver.driverFile = "acme.dll";
        driver.dataFile = "acme.gpd";
        driver.configFile = "acmeui.dll";
        winshim::AddPrinterDriver(driver, error);
        winshim::PrinterDescription printer;
        printer.name = name;
        printer.driver = driver.name;
        printer.port = port;
        ASSERT_TRUE(winshim::AddPrinter(printer, error)) << error;
    }
    bool Logged(const std::string& line) const {
        const Texts lines = log->Lines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    Texts Listed(int type, const char* component) {
        CStdStringList items;
        record.GetItems(type, component, items);
        return Texts(items.begin(), items.end());
    }

    winshim::testing::ScopedVirtualClock clock;
    std::unique_ptr<imagefiles::LogCapture> log;
    UninstallLog record{2};
};

// What only this component lists goes, a running service stopped first;
// Windows' own, what another component of any product lists and what is
// gone already stay as they are; each is one step of progress.
TEST_F(KillerServicesPorts, ListedServicesAndPortsThatNoLineTookGo) {
    for (const char* service : {"AcmeSvc", "AcmeShared", "OtherSvc"}) ASSERT_NO_FATAL_FAILURE(MakeService(service));
    ASSERT_TRUE(ServiceControl("AcmeSvc", "", 0x34).start());
    ASSERT_EQ(testsupport::ServiceStateOf("AcmeSvc"), static_cast<DWORD>(SERVICE_RUNNING));
    for (const char* port : {"IP_Acme", "IP_Shared", "IP_Other"}) ASSERT_NO_FATAL_FAILURE(MakePort(port, kTcp));
    ASSERT_NO_FATAL_FAILURE(MakePort("ACME1:", "Local Port"));
    for (const char* service : {"acmesvc", "AcmeShared", "Spooler", "GoneSvc"})
        List(UninstallLog::ItemService, "DRIVER", service);
    for (const char* port : {"ip_acme", "ACME1:", "IP_Shared", "LPT1:", "IP_Gone"})
        List(UninstallLog::ItemPort, "DRIVER", port);
    List(UninstallLog::ItemService, "TOOL", "ACMESHARED");
    record.SetProductKey("OTHER");
    ASSERT_TRUE(record.AddComponent("OTHER", "Install", false));
    List(UninstallLog::ItemPort, "OTHER", "IP_SHARED");
    record.SetProductKey("ACME");

    componenttest::Sink progress;
    Killer killer(&record, "DRIVER", &progress);
    EXPECT_EQ(killer.CountLoggedItems(), 9);
    killer.RemoveAll();

    EXPECT_EQ(progress.advanced, 9);
    EXPECT_EQ(killer.Stayed(), std::vector<CStdString>{});
    EXPECT_EQ(Listed(UninstallLog::ItemService, "DRIVER"), Texts{});
    EXPECT_EQ(Listed(UninstallLog::ItemPort, "DRIVER"), Texts{});
    EXPECT_FALSE(ServiceThere("AcmeSvc"));
    EXPECT_FALSE(PortThere("IP_Acme"));
    EXPECT_FALSE(PortThere("ACME1:"));
    for (const char* service : {"AcmeShared", "OtherSvc", "Spooler"}) EXPECT_TRUE(ServiceThere(service)) << service;
    for (const char* port : {"IP_Shared", "IP_Other", "LPT1:"}) EXPECT_TRUE(PortThere(port)) << port;
    EXPECT_TRUE(Logged("Killer::removeLoggedServices: not yet removing shared service AcmeShared"));
    EXPECT_TRUE(Logged("Killer::removeLoggedPorts: not yet removing shared port IP_Shared"));
    EXPECT_TRUE(Logged("Killer: not removing Spooler of DRIVER:"));
    EXPECT_TRUE(Logged("Killer: not removing LPT1: of DRIVER:"));

    // The last component that lists it takes it.
    Killer(&record, "TOOL", nullptr).RemoveAll();
    EXPECT_FALSE(ServiceThere("AcmeShared"));
}

// A port that a printer prints to, a service that will not stop and a
// deletion that could not be written stay listed, and the component with
// them; once nothing holds them, a run again takes them.
TEST_F(KillerServicesPorts, WhatCouldNotGoStaysListedForARunAgain) {
    ASSERT_NO_FATAL_FAILURE(MakePort("IP_Printed", kTcp));
    ASSERT_NO_FATAL_FAILURE(MakePort("IP_Unwritten", kTcp));
    ASSERT_NO_FATAL_FAILURE(MakePrinter("Office", "IP_Printed"));
    winshim::testing::ServiceBehaviour stubborn;
    stubborn.refuseStop = true;
    ASSERT_TRUE(winshim::testing::SetServiceBehaviour("AcmeSvc", stubborn));
    ASSERT_NO_FATAL_FAILURE(MakeService("AcmeSvc"));
    ASSERT_TRUE(ServiceControl("AcmeSvc", "", 0x34).start());
    List(UninstallLog::ItemService, "DRIVER", "AcmeSvc");
    List(UninstallLog::ItemPort, "DRIVER", "IP_Printed");
    List(UninstallLog::ItemPort, "DRIVER", "IP_Unwritten");

    {
        // Every registry write fails: the deletion of the port is not written.
        ASSERT_TRUE(winshim::testing::ClearCountedChanges(winshim::ImageRoot()));
        testsupport::ScopedEnvironmentVariable full("WINSHIM_FAULT", "regfull:1");
        Killer killer(&record, "DRIVER", nullptr);
        killer.RemoveAll();
        std::vector<CStdString> stayed = killer.Stayed();
        std::sort(stayed.begin(), stayed.end());
        EXPECT_EQ(stayed, (std::vector<CStdString>{"AcmeSvc", "IP_Printed", "IP_Unwritten"}));
    }
    EXPECT_TRUE(Logged("Killer: the port IP_Printed of DRIVER stays: the printer Office prints to it."));
    EXPECT_TRUE(Logged("Killer: the service AcmeSvc of DRIVER could not be stopped and deleted."));
    EXPECT_TRUE(Logged("Killer: the port IP_Unwritten of DRIVER could not be deleted (error 1013)."));
    EXPECT_EQ(Listed(UninstallLog::ItemService, "DRIVER"), Texts{"AcmeSvc"});
    EXPECT_EQ(Listed(UninstallLog::ItemPort, "DRIVER"), (Texts{"IP_Printed", "IP_Unwritten"}));
    EXPECT_TRUE(ServiceThere("AcmeSvc"));
    EXPECT_TRUE(PortThere("IP_Printed"));
    EXPECT_TRUE(PortThere("IP_Unwritten"));

    ASSERT_TRUE(winshim::testing::SetServiceBehaviour("AcmeSvc", winshim::testing::ServiceBehaviour()));
    HANDLE office = nullptr;
    PRINTER_DEFAULTSA all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterA(const_cast<LPSTR>("Office"), &office, &all));
    ASSERT_TRUE(DeletePrinter(office));
    ClosePrinter(office);
    Killer again(&record, "DRIVER", nullptr);
    again.RemoveAll();
    EXPECT_EQ(again.Stayed(), std::vector<CStdString>{});
    EXPECT_FALSE(ServiceThere("AcmeSvc"));
    EXPECT_FALSE(PortThere("IP_Printed"));
    EXPECT_FALSE(PortThere("IP_Unwritten"));
    EXPECT_EQ(Listed(UninstallLog::ItemPort, "DRIVER"), Texts{});
}

// Two products of one vendor share a status service and a port: the
// package's own Delete lines, run only for the last of its products (their
// condition kept them from running here), speak for them, so the record does
// not take them while the other product uses them; they are listed no more.
// A listed service whose program is a file that another product lists goes
// on to that product's component (its record lists it from then on), and
// its removal, once the last, takes it. What no line names still goes.
TEST_F(KillerServicesPorts, WhatTheComponentsOwnLinesNameIsLeftToThem) {
    ASSERT_NO_FATAL_FAILURE(MakeService("KappaStatus"));
    ASSERT_NO_FATAL_FAILURE(MakeService("AcmeOwn"));
    {
        ServiceControl control("KappaSpool", "", kCreateAccess);
        ASSERT_TRUE(control.Create("", "\"%SystemRoot%\\Kappa\\kspool.exe\" -run", SERVICE_ALL_ACCESS,
                                   SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, nullptr));
    }
    ASSERT_NO_FATAL_FAILURE(MakePort("IP_Kappa", kTcp));
    for (const char* service : {"KappaStatus", "KappaSpool", "AcmeOwn"})
        List(UninstallLog::ItemService, "DRIVER", service);
    List(UninstallLog::ItemPort, "DRIVER", "IP_Kappa");
    record.SetProductKey("SCAN");
    ASSERT_TRUE(record.AddComponent("SCANTOOL", "Install", false));
    List(UninstallLog::ItemFile, "SCANTOOL", "C:\\WINDOWS\\KAPPA\\KSPOOL.EXE");
    record.SetProductKey("ACME");

    Killer killer(&record, "DRIVER", nullptr);
    killer.LeaveToLines({{UninstallLog::ItemService, "kappastatus"}, {UninstallLog::ItemPort, "IP_KAPPA"}});
    killer.RemoveAll();
    EXPECT_EQ(killer.Stayed(), std::vector<CStdString>{});
    EXPECT_TRUE(ServiceThere("KappaStatus"));
    EXPECT_TRUE(ServiceThere("KappaSpool"));
    EXPECT_TRUE(PortThere("IP_Kappa"));
    EXPECT_FALSE(ServiceThere("AcmeOwn"));
    EXPECT_EQ(Listed(UninstallLog::ItemService, "DRIVER"), Texts{});
    EXPECT_EQ(Listed(UninstallLog::ItemPort, "DRIVER"), Texts{});
    EXPECT_TRUE(Logged("Killer: the service KappaStatus of DRIVER is left to the component's own Delete line; it is "
                       "listed no more."));
    EXPECT_TRUE(Logged("Killer: the port IP_Kappa of DRIVER is left to the component's own Delete line; it is "
                       "listed no more."));
    EXPECT_TRUE(Logged("Killer: the service KappaSpool of DRIVER stays: its program C:\\WINDOWS\\Kappa\\kspool.exe "
                       "is listed by SCANTOOL of SCAN, which lists the service from now on."));

    // The other product lists it now; its removal, the last, takes it.
    record.SetProductKey("SCAN");
    EXPECT_EQ(Listed(UninstallLog::ItemService, "SCANTOOL"), Texts{"KappaSpool"});
    Killer(&record, "SCANTOOL", nullptr).RemoveAll();
    EXPECT_FALSE(ServiceThere("KappaSpool"));
}

}  // namespace

namespace {

// A spooler that does not answer tells nothing of a listed port: it stays,
// listed, and the component with it; once the spooler runs, a run again
// takes it.
TEST_F(KillerServicesPorts, APortThatAStoppedSpoolerCannotTellOfStaysListed) {
    ASSERT_NO_FATAL_FAILURE(MakePort("IP_Acme", kTcp));
    List(UninstallLog::ItemPort, "DRIVER", "IP_Acme");
    SpoolerControl spooler;
    ASSERT_TRUE(spooler.stop(false));

    Killer killer(&record, "DRIVER", nullptr);
    killer.RemoveAll();
    EXPECT_EQ(killer.Stayed(), std::vector<CStdString>{"IP_Acme"});
    EXPECT_TRUE(Logged("Killer: the spooler does not tell whether the port IP_Acme of DRIVER is there."));
    EXPECT_EQ(Listed(UninstallLog::ItemPort, "DRIVER"), Texts{"IP_Acme"});

    ASSERT_TRUE(spooler.start());
    Killer again(&record, "DRIVER", nullptr);
    again.RemoveAll();
    EXPECT_EQ(again.Stayed(), std::vector<CStdString>{});
    EXPECT_FALSE(PortThere("IP_Acme"));
}

}  // namespace
