// The print spooler of the image: printers, jobs and drivers from the
// registry, Windows' buffer sizing, and no answer while the spooler is stopped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MachineImage.h"
#include "win32.h"
#include "spooler_test_support.h"
#include "winshim/winspool/printimage.h"
#include "winshim/testing.h"

namespace {

using spoolertest::Journal;
using spoolertest::SetSpooler;

// Installs a driver with the same three files every time. An empty environment is passed on as it
// stands; DriversOfEachEnvironment shows such a driver listed with the native ones. A failure
// stops only this helper, since the assertion is in a void function.
void Install(const std::string& driver, const std::string& environment = "") {
    std::string error;
    winshim::DriverDescription d;
    d.name = driver;
    d.environment = environment;
    d.driverFile = "UNIDRV.DLL";
    d.dataFile = "LASER.GPD";
    d.configFile = "UNIDRVUI.DLL";
    ASSERT_TRUE(winshim::AddPrinterDriver(d, error)) << error;
}

// An empty share leaves the printer unshared. PrintersWithWindowsSizing shows that the spooler
// adds the LOCAL and SHARED attribute bits itself, even when `attributes` is 0.
void AddPrinter(const std::string& name, const std::string& driver, const std::string& port,
                const std::string& share = "", unsigned long attributes = 0) {
    winshim::PrinterDescription p;
    p.name = name;
    p.driver = driver;
    p.port = port;
    p.share = share;
    p.attributes = attributes;
    std::string error;
    ASSERT_TRUE(winshim::AddPrinter(p, error)) << error;
}

// Keeps everything one enumeration call produced (result, error code, sizes and buffer), so a test
// can compare a sizing call with a filling call. As<T> reads the start of the buffer as an array
// of T.
struct Enumerated {
    BOOL ok = FALSE;
    DWORD error = 0, needed = 0, returned = 0;
    std::vector<BYTE> buffer;
    template <typename T>
    const T* As() const {
        return reinterpret_cast<const T*>(buffer.data());
    }
};

// A size of 0 passes a null buffer, which is the sizing call. The buffer is one byte longer than
// `size` so data() is valid even for size 0. It is filled with a pattern byte rather than zeros.
// The error code is cleared first, so `error` stays 0 when the call sets none.
Enumerated Printers(DWORD level, DWORD size) {
    Enumerated e;
    e.buffer.assign(size + 1, 0xCC);
    SetLastError(0);
    e.ok = EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, level, size ? e.buffer.data() : nullptr, size, &e.needed,
                         &e.returned);
    e.error = GetLastError();
    return e;
}

// The environment is copied into a mutable string because EnumPrinterDriversA takes an LPSTR. A
// null environment is passed as null, which lists only the native drivers, as
// DriversOfEachEnvironment shows.
Enumerated Drivers(const char* environment, DWORD level, DWORD size) {
    Enumerated e;
    e.buffer.assign(size + 1, 0xCC);
    std::string env = environment ? environment : "";
    SetLastError(0);
    e.ok = EnumPrinterDriversA(nullptr, environment ? &env[0] : nullptr, level, size ? e.buffer.data() : nullptr, size,
                               &e.needed, &e.returned);
    e.error = GetLastError();
    return e;
}

// Two drivers and two printers: "Office Laser" on LPT1: shared as LASER, and "Desk Inkjet" on
// FILE:. Enumeration lists printers by name, so Desk Inkjet is at index 0 and Office Laser at
// index 1, even though Desk Inkjet was added second; the tests index accordingly.
class Spooler : public ::testing::Test {
protected:
    void SetUp() override {
        Install("Laser 5000");
        Install("Inkjet 20");
        AddPrinter("Office Laser", "Laser 5000", "LPT1:", "LASER");
        AddPrinter("Desk Inkjet", "Inkjet 20", "FILE:");
    }
    testsupport::MachineImage image;
};

// Uses a fresh image with no printers: every supported level succeeds with nothing needed and
// nothing returned, while level 3 is still refused with ERROR_INVALID_LEVEL even though there is
// nothing to list.
TEST(SpoolerEmpty, NoPrintersIsSuccessWithNothing) {
    testsupport::MachineImage image;
    for (DWORD level : {1u, 2u, 4u, 5u}) {
        const Enumerated e = Printers(level, 0);
        EXPECT_TRUE(e.ok) << level;
        EXPECT_EQ(e.needed, 0u);
        EXPECT_EQ(e.returned, 0u);
    }
    const Enumerated bad = Printers(3, 0);
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(bad.error, static_cast<DWORD>(ERROR_INVALID_LEVEL));
}

// Each printing and service call used by these tests must be found in the DLL that exports it.
TEST(SpoolerModules, CallsAreExportedWhereWindowsHasThem) {
    testsupport::MachineImage image;
    HMODULE winspool = LoadLibraryA("winspool.drv");
    ASSERT_NE(winspool, nullptr);
    for (const char* name : {"EnumPrintersA", "OpenPrinterA", "SetPrinterA", "EnumJobsA", "ClosePrinter",
                             "EnumPrinterDriversA"})
        EXPECT_NE(GetProcAddress(winspool, name), nullptr) << name;
    HMODULE advapi = LoadLibraryA("ADVAPI32.DLL");
    ASSERT_NE(advapi, nullptr);
    for (const char* name : {"OpenSCManagerA", "OpenServiceA", "CreateServiceA", "ChangeServiceConfig2A",
                             "QueryServiceStatus", "StartServiceA", "ControlService", "EnumDependentServicesA",
                             "DeleteService", "CloseServiceHandle"})
        EXPECT_NE(GetProcAddress(advapi, name), nullptr) << name;
    FreeLibrary(winspool);
    FreeLibrary(advapi);
}

// Sizing follows Windows: with no buffer, the call fails with ERROR_INSUFFICIENT_BUFFER and
// reports the full size needed. That size is more than two PRINTER_INFO_2A structures, because the
// strings are packed into the same buffer. One byte short fails again, reports the same size and
// returns nothing; the exact size succeeds.
TEST_F(Spooler, PrintersWithWindowsSizing) {
    const Enumerated sizing = Printers(2, 0);
    ASSERT_FALSE(sizing.ok);
    EXPECT_EQ(sizing.error, static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    ASSERT_GT(sizing.needed, 2 * sizeof(PRINTER_INFO_2A));
    const Enumerated small = Printers(2, sizing.needed - 1);
    EXPECT_FALSE(small.ok);
    EXPECT_EQ(small.error, static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(small.needed, sizing.needed);
    EXPECT_EQ(small.returned, 0u);

    const Enumerated all = Printers(2, sizing.needed);
    ASSERT_TRUE(all.ok);
    ASSERT_EQ(all.returned, 2u);
    const PRINTER_INFO_2A* p = all.As<PRINTER_INFO_2A>();
    EXPECT_STREQ(p[0].pPrinterName, "Desk Inkjet");
    EXPECT_STREQ(p[0].pShareName, "");
    EXPECT_EQ(p[0].Attributes, static_cast<DWORD>(PRINTER_ATTRIBUTE_LOCAL));
    EXPECT_STREQ(p[1].pPrinterName, "Office Laser");
    EXPECT_STREQ(p[1].pShareName, "LASER");
    EXPECT_STREQ(p[1].pPortName, "LPT1:");
    EXPECT_STREQ(p[1].pDriverName, "Laser 5000");
    EXPECT_EQ(p[1].Attributes, static_cast<DWORD>(PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_SHARED));
    EXPECT_EQ(p[1].Status, 0u);

    const Enumerated one = Printers(1, 1024);
    ASSERT_TRUE(one.ok);
    EXPECT_STREQ(one.As<PRINTER_INFO_1A>()[1].pName, "Office Laser");
    // The level-1 description joins the name and the driver with commas and ends with an empty
    // third field.
    EXPECT_STREQ(one.As<PRINTER_INFO_1A>()[1].pDescription, "Office Laser,Laser 5000,");
    const Enumerated four = Printers(4, 1024);
    ASSERT_TRUE(four.ok);
    EXPECT_STREQ(four.As<PRINTER_INFO_4A>()[0].pPrinterName, "Desk Inkjet");
    // A local printer reports a null server name at level 4.
    EXPECT_EQ(four.As<PRINTER_INFO_4A>()[0].pServerName, nullptr);
    const Enumerated five = Printers(5, 1024);
    ASSERT_TRUE(five.ok);
    EXPECT_STREQ(five.As<PRINTER_INFO_5A>()[0].pPortName, "FILE:");
}

// The handle is opened before the stop, to show that an existing handle is refused while the
// spooler is stopped yet still works once it runs again.
TEST_F(Spooler, EverythingFailsWhileTheSpoolerIsStopped) {
    HANDLE printer = nullptr;
    PRINTER_DEFAULTSA admin{nullptr, nullptr, PRINTER_ACCESS_ADMINISTER};
    char name[] = "Office Laser";
    ASSERT_TRUE(OpenPrinterA(name, &printer, &admin));
    ASSERT_TRUE(SetSpooler(SERVICE_CONTROL_STOP));

    EXPECT_EQ(Printers(2, 0).error, static_cast<DWORD>(RPC_S_SERVER_UNAVAILABLE));
    EXPECT_EQ(Drivers(nullptr, 1, 0).error, static_cast<DWORD>(RPC_S_SERVER_UNAVAILABLE));
    HANDLE other = nullptr;
    EXPECT_FALSE(OpenPrinterA(name, &other, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(RPC_S_SERVER_UNAVAILABLE));
    // Even a handle with administer access cannot pause the printer while the spooler is stopped.
    EXPECT_FALSE(SetPrinterA(printer, 0, nullptr, PRINTER_CONTROL_PAUSE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(RPC_S_SERVER_UNAVAILABLE));
    DWORD needed = 0, returned = 0;
    EXPECT_FALSE(EnumJobsA(printer, 0, 1, 1, nullptr, 0, &needed, &returned));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(RPC_S_SERVER_UNAVAILABLE));

    ASSERT_TRUE(SetSpooler(0));
    EXPECT_TRUE(SetPrinterA(printer, 0, nullptr, PRINTER_CONTROL_PAUSE));
    EXPECT_TRUE(ClosePrinter(printer));
    // A second close of the same handle fails with ERROR_INVALID_HANDLE, so the first close really
    // released it.
    EXPECT_FALSE(ClosePrinter(printer));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(Spooler, PauseAndResumeNeedAdministerAccess) {
    char name[] = "office laser";
    HANDLE user = nullptr;
    ASSERT_TRUE(OpenPrinterA(name, &user, nullptr));
    // A handle opened without defaults lacks administer access, so pausing is refused with
    // ERROR_ACCESS_DENIED.
    EXPECT_FALSE(SetPrinterA(user, 0, nullptr, PRINTER_CONTROL_PAUSE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    ClosePrinter(user);

    HANDLE admin = nullptr;
    PRINTER_DEFAULTSA defaults{nullptr, nullptr, PRINTER_ACCESS_ADMINISTER};
    ASSERT_TRUE(OpenPrinterA(name, &admin, &defaults));
    ASSERT_TRUE(SetPrinterA(admin, 0, nullptr, PRINTER_CONTROL_PAUSE));
    // The paused status shows both in the Win32 enumeration and in winshim::ListPrinters, at index
    // 1 (Office Laser) in each.
    EXPECT_EQ(Printers(2, 2048).As<PRINTER_INFO_2A>()[1].Status, static_cast<DWORD>(PRINTER_STATUS_PAUSED));
    EXPECT_EQ(winshim::ListPrinters()[1].status, static_cast<unsigned long>(PRINTER_STATUS_PAUSED));
    ASSERT_TRUE(SetPrinterA(admin, 0, nullptr, PRINTER_CONTROL_RESUME));
    EXPECT_EQ(Printers(2, 2048).As<PRINTER_INFO_2A>()[1].Status, 0u);
    // A command value that the spooler does not accept fails with ERROR_INVALID_PARAMETER. Level 2
    // with no buffer also fails with ERROR_INVALID_PARAMETER, and an unsupported level fails with
    // ERROR_INVALID_LEVEL.
    EXPECT_FALSE(SetPrinterA(admin, 0, nullptr, 9));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(SetPrinterA(admin, 2, nullptr, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(SetPrinterA(admin, 7, nullptr, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_LEVEL));
    ClosePrinter(admin);

    char missing[] = "Nowhere";
    HANDLE none = nullptr;
    // A name that matches no printer fails with ERROR_INVALID_PRINTER_NAME.
    EXPECT_FALSE(OpenPrinterA(missing, &none, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));
}

TEST_F(Spooler, PrintingJobHaltsSomeTimeAfterItsPrinterIsPaused) {
    winshim::testing::ScopedVirtualClock clock;
    // The first job is added already printing, with 1500 as its last argument. The checks below
    // show that, after the pause, it still prints after Sleep(1499) and shows as paused after one
    // more millisecond.
    const unsigned long id =
        winshim::testing::AddPrintJob("Office Laser", "Report.doc", JOB_STATUS_PRINTING, 1500);
    ASSERT_NE(id, 0ul);
    winshim::testing::AddPrintJob("Office Laser", "Letter.doc", 0);
    // Adding a job to a printer that does not exist fails with id 0, and no job is counted.
    EXPECT_EQ(winshim::testing::AddPrintJob("Nowhere", "x", 0), 0ul);
    EXPECT_EQ(Printers(2, 2048).As<PRINTER_INFO_2A>()[1].cJobs, 2u);

    char name[] = "Office Laser";
    HANDLE printer = nullptr;
    PRINTER_DEFAULTSA defaults{nullptr, nullptr, PRINTER_ACCESS_ADMINISTER};
    ASSERT_TRUE(OpenPrinterA(name, &printer, &defaults));
    // Asks for one job starting at index 0, in two steps: the sizing call must fail with
    // ERROR_INSUFFICIENT_BUFFER, then the filling call runs. The returned pointer points into the
    // caller's buffer and stays valid only until the next call reassigns it.
    auto firstJob = [&](std::vector<BYTE>& buffer) -> const JOB_INFO_1A* {
        DWORD needed = 0, returned = 0;
        EXPECT_FALSE(EnumJobsA(printer, 0, 1, 1, nullptr, 0, &needed, &returned));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
        buffer.assign(needed, 0);
        EXPECT_TRUE(EnumJobsA(printer, 0, 1, 1, buffer.data(), needed, &needed, &returned));
        EXPECT_EQ(returned, 1u);
        return reinterpret_cast<const JOB_INFO_1A*>(buffer.data());
    };
    std::vector<BYTE> buffer;
    const JOB_INFO_1A* job = firstJob(buffer);
    EXPECT_EQ(job->JobId, id);
    EXPECT_STREQ(job->pDocument, "Report.doc");
    EXPECT_STREQ(job->pPrinterName, "Office Laser");
    EXPECT_EQ(job->Status, static_cast<DWORD>(JOB_STATUS_PRINTING));

    ASSERT_TRUE(SetPrinterA(printer, 0, nullptr, PRINTER_CONTROL_PAUSE));
    Sleep(1499);
    EXPECT_EQ(firstJob(buffer)->Status, static_cast<DWORD>(JOB_STATUS_PRINTING));
    Sleep(1);
    EXPECT_EQ(firstJob(buffer)->Status, static_cast<DWORD>(JOB_STATUS_PAUSED));
    // Resuming sets the job back to printing at once, with no delay.
    ASSERT_TRUE(SetPrinterA(printer, 0, nullptr, PRINTER_CONTROL_RESUME));
    EXPECT_EQ(firstJob(buffer)->Status, static_cast<DWORD>(JOB_STATUS_PRINTING));

    DWORD needed = 0, returned = 0;
    std::vector<BYTE> all(4096);
    // Jobs are listed in the order they were added: starting at index 0 returns both, and starting
    // at index 1 returns only the second, "Letter.doc".
    ASSERT_TRUE(EnumJobsA(printer, 0, 10, 1, all.data(), 4096, &needed, &returned));
    EXPECT_EQ(returned, 2u);
    ASSERT_TRUE(EnumJobsA(printer, 1, 10, 1, all.data(), 4096, &needed, &returned));
    ASSERT_EQ(returned, 1u);
    EXPECT_STREQ(reinterpret_cast<JOB_INFO_1A*>(all.data())->pDocument, "Letter.doc");
    ClosePrinter(printer);
}

TEST(SpoolerVista, FaxPrinterTakesNoPause) {
    // Uses an image of the named Windows version, where a printer with the FAX attribute refuses a
    // pause with ERROR_INVALID_PARAMETER, even through a handle with administer access.
    testsupport::MachineImage image("VISTA");
    Install("Fax Driver");
    AddPrinter("Fax", "Fax Driver", "FILE:", "", PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_FAX);
    char name[] = "Fax";
    HANDLE printer = nullptr;
    PRINTER_DEFAULTSA defaults{nullptr, nullptr, PRINTER_ACCESS_ADMINISTER};
    ASSERT_TRUE(OpenPrinterA(name, &printer, &defaults));
    EXPECT_FALSE(SetPrinterA(printer, 0, nullptr, PRINTER_CONTROL_PAUSE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    ClosePrinter(printer);
}

TEST_F(Spooler, DriversOfEachEnvironment) {
    // Installs the same driver name again under "Windows 4.0"; it is accepted there, so the name
    // is unique only within one environment. The native listing still shows only the fixture's two
    // drivers, sorted by name.
    Install("Laser 5000", "Windows 4.0");
    const Enumerated sizing = Drivers(nullptr, 1, 0);
    ASSERT_FALSE(sizing.ok);
    EXPECT_EQ(sizing.error, static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    const Enumerated native = Drivers(nullptr, 1, sizing.needed);
    ASSERT_TRUE(native.ok);
    ASSERT_EQ(native.returned, 2u);
    EXPECT_STREQ(native.As<DRIVER_INFO_1A>()[0].pName, "Inkjet 20");
    EXPECT_STREQ(native.As<DRIVER_INFO_1A>()[1].pName, "Laser 5000");

    // The level-2 entry of the native environment reports version 3, with its driver and data file
    // paths placed in the version-3 folder of the x86 driver directory.
    const Enumerated level2 = Drivers("Windows NT x86", 2, 4096);
    ASSERT_TRUE(level2.ok);
    const DRIVER_INFO_2A& d = level2.As<DRIVER_INFO_2A>()[1];
    EXPECT_EQ(d.cVersion, 3u);
    EXPECT_STREQ(d.pEnvironment, "Windows NT x86");
    EXPECT_STREQ(d.pDriverPath, "C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3\\UNIDRV.DLL");
    EXPECT_STREQ(d.pDataFile, "C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3\\LASER.GPD");

    const Enumerated win40 = Drivers("Windows 4.0", 1, 4096);
    ASSERT_TRUE(win40.ok);
    EXPECT_EQ(win40.returned, 1u);
    // "all" lists the drivers of every environment, here 3. An unknown environment fails with
    // ERROR_INVALID_ENVIRONMENT, and level 4 fails with ERROR_INVALID_LEVEL.
    EXPECT_EQ(Drivers("all", 1, 4096).returned, 3u);
    EXPECT_EQ(Drivers("Windows IA64", 1, 4096).error, static_cast<DWORD>(ERROR_INVALID_ENVIRONMENT));
    EXPECT_EQ(Drivers(nullptr, 4, 4096).error, static_cast<DWORD>(ERROR_INVALID_LEVEL));
}

// Each refused printer is checked by a fragment of its error text: a duplicate name, a name
// containing a comma, an unknown driver and an unknown port.
TEST_F(Spooler, ImageToolsRefuseWhatWindowsRefuses) {
    struct Case {
        const char* name;
        const char* driver;
        const char* port;
        const char* expected;
    } cases[] = {
        {"Office Laser", "Laser 5000", "LPT1:", "already"},
        {"Bad,Name", "Laser 5000", "LPT1:", "must not"},
        {"New", "No Such Driver", "LPT1:", "no printer driver"},
        {"New", "Laser 5000", "LPT9:", "no port"},
    };
    for (const Case& c : cases) {
        winshim::PrinterDescription p;
        p.name = c.name;
        p.driver = c.driver;
        p.port = c.port;
        std::string error;
        EXPECT_FALSE(winshim::AddPrinter(p, error)) << c.name;
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    }
    std::string error;
    // An existing port is refused, and so is a new port with an unknown monitor. The same port is
    // accepted when its monitor name is given in other letter case, and it is then stored under
    // the monitor's proper capitalisation.
    EXPECT_FALSE(winshim::AddPort({"LPT1:", "Local Port"}, error));
    EXPECT_FALSE(winshim::AddPort({"IP_10.0.0.9", "No Monitor"}, error));
    ASSERT_TRUE(winshim::AddPort({"IP_10.0.0.9", "standard tcp/ip port"}, error)) << error;
    bool found = false;
    for (const winshim::PortDescription& port : winshim::ListPorts())
        found = found || (port.name == "IP_10.0.0.9" && port.monitor == "Standard TCP/IP Port");
    EXPECT_TRUE(found);
    winshim::DriverDescription again;
    // An existing driver name is refused again even when written in other letter case, and a
    // driver with an unknown environment is refused as well.
    again.name = "laser 5000";
    EXPECT_FALSE(winshim::AddPrinterDriver(again, error));
    again.environment = "Windows IA64";
    EXPECT_FALSE(winshim::AddPrinterDriver(again, error));
}

TEST_F(Spooler, TestPageIsJournaled) {
    // ShellExecuteA reports success with a value greater than 32. The lower-case printer name is
    // matched, and the journal names the printer in its stored case.
    EXPECT_GT(reinterpret_cast<INT_PTR>(ShellExecuteA(nullptr, "open", "rundll32.exe",
                                                      "printui.dll,PrintUIEntry /k /n\"office laser\"", nullptr,
                                                      SW_HIDE)),
              32);
    EXPECT_NE(Journal().find("printui: test page printed on Office Laser"), std::string::npos) << Journal();
    // The same printer UI entry can be run through RunSystemProgram, with /n given before /k.
    EXPECT_TRUE(winshim::RunSystemProgram("C:\\WINDOWS\\system32\\RUNDLL32.EXE",
                                          "printui.dll,PrintUIEntry /n \"Desk Inkjet\" /k"));
    EXPECT_NE(Journal().find("printui: test page printed on Desk Inkjet"), std::string::npos) << Journal();
    // A test page for a printer that does not exist fails and writes its reason to the journal.
    EXPECT_FALSE(winshim::RunPrintUiEntry("/k /n\"Nowhere\""));
    EXPECT_NE(Journal().find("printui: no test page on Nowhere: there is no such printer"), std::string::npos);
    EXPECT_FALSE(winshim::RunSystemProgram("notepad.exe", "printui.dll,PrintUIEntry /k /nX"));
    // With the spooler stopped, a test page fails, and the journal records that the spooler gave
    // no answer.
    ASSERT_TRUE(SetSpooler(SERVICE_CONTROL_STOP));
    EXPECT_FALSE(winshim::RunPrintUiEntry("/k /n\"Office Laser\""));
    EXPECT_NE(Journal().find("the spooler does not answer"), std::string::npos);
}

}  // namespace
