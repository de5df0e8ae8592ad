// Documents sent to a printer: a job queued while it spools, its data kept
// in a spool file of the image and the job left queued when it is complete;
// the file goes with the job (DeleteJob).
#include <algorithm>
#include <string>

#include "inifile.h"
#include "regkey.h"
#include "spooler_internal.h"
#include "winshim/errors.h"
#include "winshim/kernel32/files.h"
#include "winshim/kernel32/journal.h"
#include "winshim/winspool/spooler.h"

using namespace winshim::detail;

namespace {

BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// The handle's printer with a document open on it, else null with the error
// Windows gives.
std::shared_ptr<PrinterHandle> PrinterWithDocument(HANDLE h) {
    auto printer = PrinterOf(h);
    if (!printer) return nullptr;
    if (printer->printer.empty()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (!printer->job) {
        SetLastError(ERROR_SPL_NO_STARTDOC);
        return nullptr;
    }
    return printer;
}

// The job's spool file, its folders made when missing.
std::string NewSpoolFile(const TargetMachine& machine, DWORD id) {
    const std::string path = SpoolFilePath(machine, id, ".SPL");
    const size_t printers = path.rfind('\\');
    CreateDirectoryA(path.substr(0, path.rfind('\\', printers - 1)).c_str(), nullptr);
    CreateDirectoryA(path.substr(0, printers).c_str(), nullptr);
    return path;
}

bool WriteSpoolFile(const std::string& path, const std::vector<BYTE>& data) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    size_t done = 0;
    bool ok = true;
    while (ok && done < data.size()) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(data.size() - done, 1u << 20));
        ok = WriteFile(file, data.data() + done, chunk, &written, nullptr) && written == chunk;
        done += written;
    }
    CloseHandle(file);
    return ok;
}

}  // namespace

extern "C" DWORD WINAPI StartDocPrinterA(HANDLE hPrinter, DWORD Level, LPBYTE pDocInfo) {
    auto printer = PrinterOf(hPrinter);
    if (!printer) return 0;
    if (printer->printer.empty()) return Fail(ERROR_INVALID_HANDLE);
    if (Level != 1) return Fail(ERROR_INVALID_LEVEL);
    const auto* info = reinterpret_cast<const DOC_INFO_1A*>(pDocInfo);
    if (!info) return Fail(ERROR_INVALID_PARAMETER);
    if (printer->job) return Fail(ERROR_INVALID_PRINTER_STATE);
    const std::string datatype = info->pDatatype && *info->pDatatype ? info->pDatatype : "RAW";
    if (!EqualsNoCaseAscii(datatype, "RAW")) return Fail(ERROR_INVALID_DATATYPE);
    // Jobs for another computer's printer would need that computer's spool folder.
    if (!printer->server.empty()) return Fail(ERROR_NOT_SUPPORTED);
    TargetMachine& machine = *printer->machine;
    RegKey key = RegKey::Open(machine.hklm, PrinterKeyPath(printer->printer));
    if (!key.valid()) return Fail(ERROR_INVALID_PRINTER_NAME);
    if (key.Dword("Status", 0) & PRINTER_STATUS_PENDING_DELETION) return Fail(ERROR_PRINTER_DELETED);
    const DWORD id = CreateJob(machine, printer->printer, info->pDocName ? info->pDocName : "", "RAW",
                               JOB_STATUS_SPOOLING);
    if (!id) return Fail(ERROR_CANTWRITE);
    RegKey::Open(machine.hklm, JobKeyPath(printer->printer, id), KEY_ALL_ACCESS).SetDword("Pages", 0);
    printer->job = id;
    printer->pages = 0;
    printer->pageOpen = false;
    printer->data.clear();
    return id;
}

extern "C" BOOL WINAPI StartPagePrinter(HANDLE hPrinter) {
    auto printer = PrinterWithDocument(hPrinter);
    if (!printer) return FALSE;
    if (!printer->pageOpen) ++printer->pages;
    printer->pageOpen = true;
    return TRUE;
}

extern "C" BOOL WINAPI WritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten) {
    if (pcWritten) *pcWritten = 0;
    auto printer = PrinterWithDocument(hPrinter);
    if (!printer) return FALSE;
    if (!pcWritten || (!pBuf && cbBuf)) return Fail(RPC_X_NULL_REF_POINTER);
    const BYTE* bytes = static_cast<const BYTE*>(pBuf);
    printer->data.insert(printer->data.end(), bytes, bytes + cbBuf);
    *pcWritten = cbBuf;
    return TRUE;
}

extern "C" BOOL WINAPI EndPagePrinter(HANDLE hPrinter) {
    auto printer = PrinterWithDocument(hPrinter);
    if (!printer) return FALSE;
    printer->pageOpen = false;
    return TRUE;
}

extern "C" BOOL WINAPI EndDocPrinter(HANDLE hPrinter) {
    auto printer = PrinterWithDocument(hPrinter);
    if (!printer) return FALSE;
    TargetMachine& machine = *printer->machine;
    const DWORD id = printer->job;
    printer->job = 0;
    printer->pageOpen = false;
    std::vector<BYTE> data;
    data.swap(printer->data);
    RegKey job = RegKey::Open(machine.hklm, JobKeyPath(printer->printer, id), KEY_ALL_ACCESS);
    // The job was deleted while it spooled (a purge): nothing is left to queue.
    if (!job.valid()) return TRUE;
    // The job names its file before the file is there: a job that goes
    // then takes it, however far the writing got.
    const std::string spoolFile = NewSpoolFile(machine, id);
    if (!job.SetString("Spool File", spoolFile)) return Fail(ERROR_CANTWRITE);
    if (!WriteSpoolFile(spoolFile, data)) {
        job.SetDword("Status", JOB_STATUS_ERROR);
        return Fail(ERROR_CANTWRITE);
    }
    if (!job.SetDword("Size", static_cast<DWORD>(data.size())) || !job.SetDword("Pages", printer->pages) ||
        !job.SetDword("Status", 0))
        return Fail(ERROR_CANTWRITE);
    winshim::AppendJournal("spooler: job " + std::to_string(id) + " \"" + job.String("Document") + "\" queued on " +
                           printer->printer + ": " + std::to_string(data.size()) + " bytes in " + spoolFile);
    return TRUE;
}
