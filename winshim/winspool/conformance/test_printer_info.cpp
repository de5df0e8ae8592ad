// Opening a printer and reading its level-2 record.
#include <cstring>
#include <string>

#include "conformance.h"

namespace {

TEST(Printers, AnUnknownPrinterDoesNotOpen) {
    HANDLE printer = nullptr;
    char name[] = "No Such Printer 7Q";
    SetLastError(conformance::kUntouchedError);
    // An unknown name fails with ERROR_INVALID_PRINTER_NAME.
    EXPECT_FALSE(OpenPrinterA(name, &printer, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));
    DWORD needed = 0;
    SetLastError(conformance::kUntouchedError);
    // A null handle fails with ERROR_INVALID_HANDLE before the empty buffer matters.
    EXPECT_FALSE(GetPrinterA(nullptr, 2, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

}  // namespace
