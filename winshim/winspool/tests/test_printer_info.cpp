// A printer's level-2 record: this computer's printers and those of
// another computer opened as \\\\SERVER\\PRINTER.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "MachineImage.h"
#include "RegistryText.h"
#include "win32.h"

namespace {

using testsupport::SetRegistryText;

// Tests that a printer's level-2 record reports no server for this computer's printers and the
// owning server for another computer's printers. PrinterInfo opens a printer by name and reads its
// record, and also checks that GetPrinterA refuses an empty buffer and a buffer one byte short.
// The test writes printer keys into the local registry and into the registry of a network computer
// reached through RegConnectRegistryA, then reads them back by printer name and by share name.
std::vector<BYTE> PrinterInfo(const char* name, DWORD& error) {
    HANDLE printer = nullptr;
    std::vector<BYTE> buffer;
    error = 0;
    // OpenPrinterA takes a non-const name, hence the cast; on failure the error is kept and an
    // empty buffer returned, so callers must check error before reading the buffer.
    if (!OpenPrinterA(const_cast<LPSTR>(name), &printer, nullptr)) {
        error = GetLastError();
        return buffer;
    }
    DWORD needed = 0;
    EXPECT_FALSE(GetPrinterA(printer, 2, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    buffer.resize(needed);
    EXPECT_FALSE(GetPrinterA(printer, 2, buffer.data(), needed - 1, &needed));
    // The final call passes needed as written back by the failed short-buffer call.
    if (!GetPrinterA(printer, 2, buffer.data(), needed, &needed)) error = GetLastError();
    ClosePrinter(printer);
    return buffer;
}

TEST(PrinterInfo, LocalPrintersHaveNoServerAndOthersReportTheirs) {
    testsupport::MachineImage image("XP");
    const std::string localKey = "SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\Office Laser";
    SetRegistryText(HKEY_LOCAL_MACHINE, localKey, "Name", "Office Laser");
    SetRegistryText(HKEY_LOCAL_MACHINE, localKey, "Port", "LPT1:");
    testsupport::AddNetworkComputer(image.root(), "SRV");
    HKEY remote = nullptr;
    ASSERT_EQ(RegConnectRegistryA("\\\\SRV", HKEY_LOCAL_MACHINE, &remote), ERROR_SUCCESS);
    const std::string key = "SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\Shared Laser";
    SetRegistryText(remote, key, "Name", "Shared Laser");
    SetRegistryText(remote, key, "Port", "IP_10.0.0.9");
    SetRegistryText(remote, key, "Share Name", "LASER");
    SetRegistryText(remote, key, "Printer Driver", "Laser 5000");
    RegCloseKey(remote);

    DWORD rc = 0;
    std::vector<BYTE> data = PrinterInfo("Office Laser", rc);
    ASSERT_EQ(rc, 0u);
    // The record's string pointers point into data, so info is cast again after each reassignment
    // of data.
    auto* info = reinterpret_cast<const PRINTER_INFO_2A*>(data.data());
    EXPECT_EQ(info->pServerName, nullptr);
    EXPECT_STREQ(info->pPrinterName, "Office Laser");
    EXPECT_STREQ(info->pPortName, "LPT1:");

    // The second name uses a lower-case server and the share name, yet the expected server and
    // printer names are the registered ones.
    for (const char* name : {"\\\\SRV\\Shared Laser", "\\\\srv\\laser"}) {
        data = PrinterInfo(name, rc);
        ASSERT_EQ(rc, 0u) << name;
        info = reinterpret_cast<const PRINTER_INFO_2A*>(data.data());
        EXPECT_STREQ(info->pServerName, "\\\\SRV") << name;
        EXPECT_STREQ(info->pPrinterName, "\\\\SRV\\Shared Laser") << name;
        EXPECT_STREQ(info->pPortName, "IP_10.0.0.9") << name;
        EXPECT_TRUE(info->Attributes & PRINTER_ATTRIBUTE_NETWORK) << name;
    }
    // An unknown printer on a known server and a known printer on an unknown server fail with the
    // same error.
    PrinterInfo("\\\\SRV\\No Such Printer", rc);
    EXPECT_EQ(rc, static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));
    PrinterInfo("\\\\NOWHERE\\Shared Laser", rc);
    EXPECT_EQ(rc, static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));
}

}  // namespace
