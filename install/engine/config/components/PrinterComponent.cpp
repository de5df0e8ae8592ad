/*
 * Reports whether a printer's spool queue holds any job: it opens the printer by name, asks
 * EnumJobsA for the size of one job's level-1 record, then fetches it, and closes the handle. A
 * printer that cannot be opened counts as empty.
 */
#include "PrinterComponent.h"

#include <vector>

#include "DebugLog.h"
#include "win32.h"

bool PrinterComponent::IsQueueEmpty(const CStdString& printerName) {
    HANDLE printer = nullptr;
    PRINTER_DEFAULTSA defaults = {nullptr, nullptr, PRINTER_ALL_ACCESS};
    // OpenPrinterA takes a non-const char*, so a local copy supplies a writable buffer.
    CStdString nameCopy = printerName;
    if (!OpenPrinterA(&nameCopy[0], &printer, &defaults)) {
        const DWORD error = GetLastError();
        GetDebugLog() << "PrinterComponent::IsQueueEmpty: OpenPrinter returned " << error << std::endl;
        // Only a printer that is not there has no queue; any other failure
        // (rights, a stopped spooler) leaves the queue unknown.
        if (error != ERROR_INVALID_PRINTER_NAME)
            GetDebugLog() << "\tThe print queue of " << printerName << " was not checked." << std::endl;
        return true;
    }
    DWORD needed = 0;
    DWORD returned = 0;
    // With no buffer this call only reports the bytes needed, so its result is ignored.
    EnumJobsA(printer, 0, 1, 1, nullptr, 0, &needed, &returned);
    returned = 0;
    if (needed > 0) {
        std::vector<BYTE> buffer(needed);
        if (!EnumJobsA(printer, 0, 1, 1, buffer.data(), needed, &needed, &returned)) {
            GetDebugLog() << "PrinterComponent::IsQueueEmpty: EnumJobs returned " << GetLastError() << std::endl;
            returned = 0;
        }
    }
    if (!ClosePrinter(printer))
        GetDebugLog() << "PrinterComponent::IsQueueEmpty: ClosePrinter returned " << GetLastError() << std::endl;
    // At most one job is asked for, so returned is 0 or 1.
    return returned == 0;
}
