// The user's default printer: a name that no printer has is refused, and
// deleting the default printer hands the default to a printer left (as
// "PRINTER,winspool,PORT" in the user's "Device" value), or leaves none.
#include <string>
#include <vector>

#include "conformance.h"
#include "staged_driver.h"

namespace {

// The default printer's name; "" when there is none.
std::string DefaultName() {
    // The size is the buffer's 512 characters; any failure, including a name too long for it,
    // gives "". The call's last error stays as it set it, which the check of ERROR_FILE_NOT_FOUND
    // later relies on.
    char name[512] = "";
    DWORD size = sizeof name;
    return GetDefaultPrinterA(name, &size) ? std::string(name) : std::string();
}

// The first call only sizes the list. The buffer gets one more byte than needed so that data() is
// not null even when needed is 0, as it is with no printers; the second call then succeeds with a
// count of 0.
std::vector<std::string> LocalPrinters() {
    DWORD needed = 0, count = 0;
    EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 4, nullptr, 0, &needed, &count);
    std::vector<BYTE> buffer(needed + 1);
    std::vector<std::string> names;
    if (!EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 4, buffer.data(), needed, &needed, &count)) return names;
    const auto* printers = reinterpret_cast<const PRINTER_INFO_4A*>(buffer.data());
    // Level 4 records carry little more than the name. Each name points into buffer, so it is
    // copied into a std::string before buffer goes.
    for (DWORD i = 0; i < count; ++i) names.push_back(printers[i].pPrinterName);
    return names;
}

// The user's "Device" value; "<none>" when it is not there.
std::string Device() {
    char text[512] = "";
    DWORD size = sizeof text;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows", 0, KEY_READ,
                      &key) != ERROR_SUCCESS)
        return "<none>";
    const LONG read = RegQueryValueExA(key, "Device", nullptr, nullptr, reinterpret_cast<LPBYTE>(text), &size);
    RegCloseKey(key);
    return read == ERROR_SUCCESS ? std::string(text) : "<none>";
}

TEST(DefaultPrinter, ANameThatNoPrinterHasIsRefused) {
    // No printer's name matches, so the call must fail with ERROR_INVALID_PRINTER_NAME rather than
    // fall back to any printer.
    EXPECT_FALSE(SetDefaultPrinterA("Conformance No Such Printer 9D"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));
}

TEST(DefaultPrinter, DeletingTheDefaultPrinterHandsTheDefaultOn) {
    SKIP_ON_WINE("AddPrinterA answers ERROR_INVALID_PARAMETER for a driver whose configuration module does not "
                 "load: the local spooler then fails to open the new printer, so no printer can be added without a "
                 "real printer driver");
    // Kept for the cleanup at the end, which deletes whatever is still staged under these names.
    const std::string staged = staged_driver::Folder();
    const std::vector<std::string> files = {"DEF9DDRV.DLL", "DEF9D.GPD", "DEF9DUI.DLL"};
    std::string driver = "Conformance Default 9D";
    ASSERT_TRUE(staged_driver::Add(driver, files)) << GetLastError();
    // The default before the test; it is put back before the last added printer goes, so that
    // test's deletions do not move it.
    const std::string before = DefaultName();

    std::vector<HANDLE> added;
    // Both handles are kept: DeletePrinter takes them later, and the handles are closed only after
    // the deletions.
    for (const char* name : {"Conformance Default 9D One", "Conformance Default 9D Two"}) {
        HANDLE printer = staged_driver::PrinterOf(name, driver);
        ASSERT_NE(printer, nullptr) << GetLastError();
        added.push_back(printer);
    }
    ASSERT_TRUE(SetDefaultPrinterA("Conformance Default 9D Two")) << GetLastError();
    EXPECT_EQ(DefaultName(), "Conformance Default 9D Two");
    // On the NT family the entry reads "name,winspool,port", and the port is the LPT1: that
    // PrinterOf gives each printer.
    EXPECT_EQ(Device(), "Conformance Default 9D Two,winspool,LPT1:");

    // Another printer takes the default, named as the spooler lists it.
    EXPECT_TRUE(DeletePrinter(added[1])) << GetLastError();
    // Which printer takes the default is not checked, only that it is one the spooler still lists.
    const std::string next = DefaultName();
    const std::vector<std::string> left = LocalPrinters();
    ASSERT_FALSE(left.empty());
    bool listed = false;
    for (const std::string& name : left) listed = listed || name == next;
    EXPECT_TRUE(listed) << next;
    // The 10 is the length of ",winspool,". With next "A", the first 11 characters must read
    // "A,winspool,"; the port after them is not compared.
    EXPECT_EQ(Device().substr(0, next.size() + 10), next + ",winspool,");

    // An empty default before means the machine may hold no other printer, so deleting One may
    // leave none at all.
    if (before.empty()) {
        // The last printer leaves none.
        EXPECT_TRUE(DeletePrinter(added[0])) << GetLastError();
        // Only when no local printer is left must there be no default, failing with
        // ERROR_FILE_NOT_FOUND.
        if (LocalPrinters().empty()) {
            EXPECT_EQ(DefaultName(), "");
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
        }
    } else {
        // Restoring the old default first means deleting One no longer touches the default.
        EXPECT_TRUE(SetDefaultPrinterA(before.c_str()));
        EXPECT_TRUE(DeletePrinter(added[0])) << GetLastError();
    }
    for (HANDLE printer : added) ClosePrinter(printer);
    // The driver goes after both printers, since a driver that a printer still uses is refused.
    DeletePrinterDriverExA(nullptr, nullptr, &driver[0], DPD_DELETE_UNUSED_FILES, 0);
    // Adding the driver moves staged files away, so these deletions may find nothing; their
    // failure is ignored.
    for (const std::string& file : files) DeleteFileA((staged + file).c_str());
}

}  // namespace
