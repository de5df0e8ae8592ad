// Sending a document to a printer: the calls' answers without a printer.
#include <cstdint>

#include "conformance.h"

namespace {

DWORD ErrorOf(BOOL ok) { return ok ? 0 : GetLastError(); }

TEST(PrintJobs, DataAndEndsWithoutAPrinterHandleFail) {
    char byte = 'x';
    DWORD written = 5;
    SetLastError(conformance::kUntouchedError);
    EXPECT_EQ(ErrorOf(WritePrinter(nullptr, &byte, 1, &written)), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    SetLastError(conformance::kUntouchedError);
    EXPECT_EQ(ErrorOf(EndDocPrinter(nullptr)), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    SetLastError(conformance::kUntouchedError);
    EXPECT_EQ(ErrorOf(ClosePrinter(nullptr)), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(PrintJobs, ADocumentWithoutAPrinterHandleFails) {
    SKIP_ON_WINE("StartDocPrinterA answers ERROR_INVALID_PARAMETER for a handle it does not know");
    char name[] = "Document";
    DOC_INFO_1A info{name, nullptr, nullptr};
    for (HANDLE h : {HANDLE(nullptr), reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x7ff0))}) {
        SetLastError(conformance::kUntouchedError);
        EXPECT_EQ(StartDocPrinterA(h, 1, reinterpret_cast<LPBYTE>(&info)), 0u);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    }
}

TEST(PrintJobs, PagesWithoutAPrinterHandleFail) {
    SKIP_ON_WINE("StartPagePrinter and EndPagePrinter are stubs that answer TRUE for any handle");
    SetLastError(conformance::kUntouchedError);
    EXPECT_EQ(ErrorOf(StartPagePrinter(nullptr)), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    SetLastError(conformance::kUntouchedError);
    EXPECT_EQ(ErrorOf(EndPagePrinter(nullptr)), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

}  // namespace
