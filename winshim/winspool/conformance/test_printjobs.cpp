// Sending a document to a printer: the calls' answers without a printer, and
// a queued job's spool file.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "conformance.h"
#include "staged_driver.h"

namespace {

// Success shows as 0. A call that fails without setting an error shows as the untouched error set
// before it, so neither can pass as ERROR_INVALID_HANDLE.
DWORD ErrorOf(BOOL ok) { return ok ? 0 : GetLastError(); }

TEST(PrintJobs, DataAndEndsWithoutAPrinterHandleFail) {
    char byte = 'x';
    // written starts nonzero, though no check reads it.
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
    // Null, and a non-null value that this test never got from the spooler as a handle; each must
    // fail with ERROR_INVALID_HANDLE.
    for (HANDLE h : {HANDLE(nullptr), reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x7ff0))}) {
        SetLastError(conformance::kUntouchedError);
        // StartDocPrinterA answers a job id, 0 on failure.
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

// A document sent to a paused printer stays queued with its data in the
// spool folder ("spool\PRINTERS\<id, five digits>.SPL" of the System
// folder); purged, the job goes and its spool file with it.
TEST(PrintJobs, APurgedJobTakesItsSpoolFile) {
    SKIP_ON_WINE("AddPrinterA answers ERROR_INVALID_PARAMETER for a driver whose configuration module does not "
                 "load: the local spooler then fails to open the new printer, so no job can be queued without a "
                 "real printer driver");
    const std::string staged = staged_driver::Folder();
    const std::vector<std::string> files = {"SPOOL7QDRV.DLL", "SPOOL7Q.GPD", "SPOOL7QUI.DLL"};
    std::string driver = "Conformance Spool 7Q";
    ASSERT_TRUE(staged_driver::Add(driver, files)) << GetLastError();

    HANDLE printer = staged_driver::PrinterOf("Conformance Spool Printer 7Q", driver);
    ASSERT_NE(printer, nullptr) << GetLastError();
    // Pausing keeps the job queued instead of printed, so its spool file stays to be read.
    ASSERT_TRUE(SetPrinterA(printer, 0, nullptr, PRINTER_CONTROL_PAUSE)) << GetLastError();

    char document[] = "Spool file 7Q";
    DOC_INFO_1A doc{document, nullptr, nullptr};
    // The job id names the spool file.
    const DWORD id = StartDocPrinterA(printer, 1, reinterpret_cast<LPBYTE>(&doc));
    ASSERT_NE(id, 0u) << GetLastError();
    char data[] = "page";
    DWORD written = 0;
    EXPECT_TRUE(StartPagePrinter(printer));
    // Four bytes, "page" without its terminator, which is exactly what the spool file must hold.
    EXPECT_TRUE(WritePrinter(printer, data, 4, &written));
    EXPECT_TRUE(EndPagePrinter(printer));
    EXPECT_TRUE(EndDocPrinter(printer));

    char system[MAX_PATH] = "";
    GetSystemDirectoryA(system, MAX_PATH);
    char number[16];
    // The id padded to five digits: job 7 gives "00007", so the file is
    // "...\spool\PRINTERS\00007.SPL".
    std::snprintf(number, sizeof number, "%05lu", static_cast<unsigned long>(id));
    const std::string spoolFile = std::string(system) + "\\spool\\PRINTERS\\" + number + ".SPL";
    std::string content;
    EXPECT_TRUE(files_support::ReadWhole(spoolFile, content)) << spoolFile;
    EXPECT_EQ(content, "page");

    // Purging drops the queued job, and its spool file must go with it.
    EXPECT_TRUE(SetPrinterA(printer, 0, nullptr, PRINTER_CONTROL_PURGE)) << GetLastError();
    EXPECT_EQ(GetFileAttributesA(spoolFile.c_str()), INVALID_FILE_ATTRIBUTES) << spoolFile;

    // The printer is resumed before it is deleted, and the handle is closed only after the
    // deletion.
    EXPECT_TRUE(SetPrinterA(printer, 0, nullptr, PRINTER_CONTROL_RESUME));
    EXPECT_TRUE(DeletePrinter(printer)) << GetLastError();
    ClosePrinter(printer);
    // The driver goes after the printer, since a driver in use by a printer is refused.
    DeletePrinterDriverExA(nullptr, nullptr, &driver[0], DPD_DELETE_UNUSED_FILES, 0);
    for (const std::string& file : files) DeleteFileA((staged + file).c_str());
}

}  // namespace
