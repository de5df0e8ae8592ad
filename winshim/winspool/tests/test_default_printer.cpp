// The user's default printer: where Windows keeps it ("device" of win.ini's
// [windows], on the NT family the user's "Device" value), and what Windows
// does when that printer goes, deleted at once or at the end of a pending
// deletion: the first printer left becomes the default, or none is.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "MachineImage.h"
#include "win32.h"
#include "winshim/testing.h"
#include "winshim/winspool/printimage.h"

namespace {

const char kWindowsKey[] = "Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows";

// The default printer's name as GetDefaultPrinterA gives it; "" when there
// is none (ERROR_FILE_NOT_FOUND), "<error N>" on any other failure.
std::string DefaultName() {
    char name[256] = "";
    DWORD size = sizeof name;
    if (GetDefaultPrinterA(name, &size)) return name;
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND ? std::string() : "<error " + std::to_string(error) + ">";
}

// Where Windows keeps it: the user's "Device" value on the NT family,
// win.ini's [windows] "device" before; "<none>" when it is not there.
std::string Device(bool nt) {
    char text[512] = "";
    if (!nt) {
        GetPrivateProfileStringA("windows", "device", "<none>", text, sizeof text, "win.ini");
        return text;
    }
    DWORD size = sizeof text, type = 0;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kWindowsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return "<none>";
    const LONG read = RegQueryValueExA(key, "Device", nullptr, &type, reinterpret_cast<LPBYTE>(text), &size);
    RegCloseKey(key);
    return read == ERROR_SUCCESS ? std::string(text) : "<none>";
}

bool Delete(const char* printer) {
    PRINTER_DEFAULTSA defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE handle = nullptr;
    if (!OpenPrinterA(const_cast<char*>(printer), &handle, &defaults)) return false;
    const bool deleted = DeletePrinter(handle) != FALSE;
    ClosePrinter(handle);
    return deleted;
}

class UsersDefaultPrinter : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        image_.reset(new testsupport::MachineImage(GetParam()));
        std::string error;
        winshim::DriverDescription driver;
        driver.name = "Laser 5000";
        driver.driverFile = "LASER5.DRV";
        driver.dataFile = "LASER.GPD";
        driver.configFile = "LASERUI.DLL";
        ASSERT_TRUE(winshim::AddPrinterDriver(driver, error)) << error;
        for (const char* name : {"Alpha", "Beta", "Gamma"})
            ASSERT_NO_FATAL_FAILURE(Add(name, name == std::string("Gamma") ? "LPT2:" : "LPT1:"));
    }
    static void Add(const std::string& name, const std::string& port) {
        winshim::PrinterDescription printer;
        printer.name = name;
        printer.driver = "Laser 5000";
        printer.port = port;
        std::string error;
        ASSERT_TRUE(winshim::AddPrinter(printer, error)) << error;
    }
    bool nt() const { return std::string(GetParam()) != "98"; }
    // The entry for a printer of the fixture as this Windows writes it.
    std::string Entry(const std::string& printer, const std::string& port) const {
        return printer + (nt() ? ",winspool," : ",LASER5,") + port;
    }
    std::unique_ptr<testsupport::MachineImage> image_;
};

TEST_P(UsersDefaultPrinter, APrinterThatGoesHandsTheDefaultToTheFirstLeftOrLeavesNone) {
    EXPECT_EQ(DefaultName(), "");
    EXPECT_EQ(Device(nt()), "<none>");
    ASSERT_FALSE(SetDefaultPrinterA("Delta"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));
    ASSERT_TRUE(SetDefaultPrinterA("gamma")) << GetLastError();
    EXPECT_EQ(DefaultName(), "Gamma");
    EXPECT_EQ(Device(nt()), Entry("Gamma", "LPT2:"));
    char small[3] = "";
    DWORD size = sizeof small;
    EXPECT_FALSE(GetDefaultPrinterA(small, &size));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(size, 6u);

    // Another printer goes: the default stays.
    ASSERT_TRUE(Delete("Beta"));
    EXPECT_EQ(Device(nt()), Entry("Gamma", "LPT2:"));
    // The default goes: the first printer left takes it.
    ASSERT_TRUE(Delete("Gamma"));
    EXPECT_EQ(DefaultName(), "Alpha");
    EXPECT_EQ(Device(nt()), Entry("Alpha", "LPT1:"));

    // A pending deletion hands it on when it completes; the last printer
    // leaves no default.
    const unsigned long job = winshim::testing::AddPrintJob("Alpha", "page.ps", 0, 0);
    ASSERT_NE(job, 0u);
    ASSERT_TRUE(Delete("Alpha"));
    EXPECT_EQ(DefaultName(), "Alpha") << "still there until its document is out";
    ASSERT_TRUE(winshim::testing::CompletePrintJob("Alpha", job));
    EXPECT_EQ(winshim::ListPrinters().size(), 0u);
    EXPECT_EQ(DefaultName(), "");
    EXPECT_EQ(Device(nt()), nt() ? "<none>" : "");

    // With no default, no name takes the first printer.
    ASSERT_NO_FATAL_FAILURE(Add("Omega", "LPT1:"));
    ASSERT_TRUE(SetDefaultPrinterA(nullptr)) << GetLastError();
    EXPECT_EQ(DefaultName(), "Omega");
}

INSTANTIATE_TEST_SUITE_P(Systems, UsersDefaultPrinter, ::testing::Values("XP", "VISTA64", "98"));

}  // namespace
