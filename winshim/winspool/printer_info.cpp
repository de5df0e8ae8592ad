// GetPrinterA: what the spooler knows of one open printer.
#include <cstring>

#include "spooler_internal.h"
#include "winshim/errors.h"
#include "winshim/winspool/spooler.h"

namespace winshim::detail {

// Accepts only the form "\\server\printer" and splits at the first backslash after the leading
// pair, so the printer part may itself hold backslashes. For example, "\\srv\lp" has its slash at
// 5, giving server "\\srv" and printer "lp". Names under five characters, an empty server ("\\\x")
// or an empty printer (a trailing backslash) give false, and the outputs are left untouched.
bool SplitRemotePrinterName(const std::string& name, std::string& server, std::string& printer) {
    if (name.size() < 5 || name.compare(0, 2, "\\\\") != 0) return false;
    const size_t slash = name.find('\\', 2);
    if (slash == std::string::npos || slash == 2 || slash + 1 >= name.size()) return false;
    server = name.substr(0, slash);
    printer = name.substr(slash + 1);
    return true;
}

}  // namespace winshim::detail

using namespace winshim::detail;

// Only level 2 is served, and the record is found by an exact, case-sensitive name match. A
// printer removed since its handle was opened gives ERROR_INVALID_PRINTER_NAME.
extern "C" BOOL WINAPI GetPrinterA(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded) {
    if (!pcbNeeded) {
        SetLastError(RPC_X_NULL_REF_POINTER);
        return FALSE;
    }
    auto handle = PrinterOf(hPrinter);
    if (!handle) return FALSE;
    if (Level != 2) {
        SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
    // A handle with no printer name is not a printer handle, so there is nothing to describe.
    if (handle->printer.empty()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    for (const winshim::PrinterDescription& p : ReadPrinters(*handle->machine)) {
        if (p.name != handle->printer) continue;
        const PackedRecord<PRINTER_INFO_2A> record = PrinterInfo2(*handle->machine, p, handle->server);
        const std::vector<PackedRecord<PRINTER_INFO_2A>> items{record};
        const size_t needed = PackedSize(items);
        *pcbNeeded = static_cast<DWORD>(needed);
        if (needed > cbBuf || !pPrinter) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return FALSE;
        }
        PackInto(items, pPrinter, cbBuf);
        return TRUE;
    }
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return FALSE;
}
