// The toolkit printer of the machine image: prints a printout on a printer
// of the image without a print dialog. The toolkit renders the pages as
// PostScript and the document reaches the printer's queue through the
// spooler calls, as a Windows program's job does; no host printer is used.
#pragma once
#include <wx/cmndata.h>
#include <wx/print.h>

#include "win32.h"

class ImagePrinter {
public:
    // The printer is the print data's printer name.
    explicit ImagePrinter(const wxPrintDialogData& data);

    // True when the document is queued on the printer. On failure
    // GetLastError() tells the toolkit's state: wxPRINTER_CANCELLED when the
    // printout gave up a page, else wxPRINTER_ERROR, with the spooler's error
    // in SpoolerError() (ERROR_INVALID_PRINTER_NAME, RPC_S_SERVER_UNAVAILABLE ...).
    bool Print(wxPrintout* printout);

    wxPrinterError GetLastError() const { return m_lastError; }
    DWORD SpoolerError() const { return m_spoolerError; }
    // The spooler's id of the last job queued; 0 before one is.
    DWORD JobId() const { return m_jobId; }

private:
    // The pages as PostScript, or false with m_lastError set.
    bool Render(wxPrintout& printout, std::string& document, int& pages);
    bool Spool(HANDLE printer, const std::string& title, const std::string& document, int pages);

    wxPrintDialogData m_data;
    wxPrinterError m_lastError = wxPRINTER_NO_ERROR;
    DWORD m_spoolerError = 0;
    DWORD m_jobId = 0;
};
