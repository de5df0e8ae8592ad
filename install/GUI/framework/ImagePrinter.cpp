/*
 * Prints a toolkit printout on a named printer in two stages: Render draws the pages through the
 * toolkit's PostScript device context into a temporary file and reads that file back as bytes, and
 * Spool sends those bytes as one RAW job through the Windows spooler calls. Print opens the
 * printer before rendering, runs both stages and closes the printer. m_lastError, m_spoolerError
 * and m_jobId are reset by each Print and describe only that call.
 */
#include "ImagePrinter.h"

#include <memory>
#include <string>

#include <wx/dcps.h>
#include <wx/ffile.h>
#include <wx/filename.h>

#include "CStdString.h"

namespace {

// The toolkit's PostScript device context writes a file only: a private
// temporary one, removed once read.
class TemporaryFile {
public:
    // An empty path means no temporary file was made; Render then fails.
    TemporaryFile() : m_path(wxFileName::CreateTempFileName("print")) {}
    ~TemporaryFile() {
        if (!m_path.empty()) wxRemoveFile(m_path);
    }
    const wxString& Path() const { return m_path; }
    bool Read(std::string& bytes) const {
        wxFFile file(m_path, "rb");
        if (!file.IsOpened()) return false;
        const wxFileOffset length = file.Length();
        // An empty file, or one whose length cannot be read, counts as a failed read.
        if (length <= 0) return false;
        bytes.assign(static_cast<size_t>(length), '\0');
        return file.Read(&bytes[0], bytes.size()) == bytes.size();
    }

private:
    wxString m_path;
};

}  // namespace

ImagePrinter::ImagePrinter(const wxPrintDialogData& data) : m_data(data) {}

bool ImagePrinter::Render(wxPrintout& printout, std::string& document, int& pages) {
    // Every early return below leaves wxPRINTER_ERROR.
    m_lastError = wxPRINTER_ERROR;
    TemporaryFile output;
    if (output.Path().empty()) return false;
    wxPrintData print = m_data.GetPrintData();
    print.SetPrintMode(wxPRINT_MODE_FILE);
    print.SetFilename(output.Path());
    {
        wxPostScriptDC dc(print);
        if (!dc.IsOk()) return false;
        int width = 0, height = 0, widthMM = 0, heightMM = 0;
        dc.GetSize(&width, &height);
        dc.GetSizeMM(&widthMM, &heightMM);
        const wxSize ppi = dc.GetPPI();
        // Screen and printer resolutions are both set to the context's, so a printout that scales
        // by their ratio draws at one to one.
        printout.SetPPIScreen(ppi.x, ppi.y);
        printout.SetPPIPrinter(ppi.x, ppi.y);
        printout.SetPageSizePixels(width, height);
        printout.SetPaperRectPixels(wxRect(0, 0, width, height));
        printout.SetPageSizeMM(widthMM, heightMM);
        printout.SetDC(&dc);
        printout.OnPreparePrinting();
        int minPage = 0, maxPage = 0, fromPage = 0, toPage = 0;
        printout.GetPageInfo(&minPage, &maxPage, &fromPage, &toPage);
        printout.OnBeginPrinting();
        bool ok = printout.OnBeginDocument(fromPage, toPage);
        pages = 0;
        // Pages run from the from-page to the to-page and stop at the first page the printout
        // fails or lacks; with pages 1 to 3 and page 2 failing, the count stops at 1 and the call
        // ends as cancelled.
        for (int page = fromPage; ok && page <= toPage && printout.HasPage(page); ++page) {
            dc.StartPage();
            ok = printout.OnPrintPage(page);
            dc.EndPage();
            if (ok) ++pages;
        }
        printout.OnEndDocument();
        printout.OnEndPrinting();
        printout.SetDC(nullptr);
        // A failed page or a refused document start reports a cancel rather than a generic error.
        if (!ok) {
            m_lastError = wxPRINTER_CANCELLED;
            return false;
        }
    }
    // Zero pages, for example a from-page above the to-page, leave wxPRINTER_ERROR.
    if (!pages || !output.Read(document)) return false;
    m_lastError = wxPRINTER_NO_ERROR;
    return true;
}

bool ImagePrinter::Spool(HANDLE printer, const std::string& title, const std::string& document, int pages) {
    // The RAW data type has the spooler pass the PostScript bytes to the printer as they are.
    DOC_INFO_1A info{const_cast<LPSTR>(title.c_str()), nullptr, const_cast<LPSTR>("RAW")};
    m_jobId = StartDocPrinterA(printer, 1, reinterpret_cast<LPBYTE>(&info));
    // A zero job id means the spooler refused the document; GetLastError then holds its reason.
    if (!m_jobId) return false;
    // The whole document travels with its first page.
    for (int page = 0; page < pages; ++page) {
        if (!StartPagePrinter(printer)) return false;
        // The other pages stay empty page brackets, so the job has one bracket per rendered page.
        if (page == 0) {
            DWORD written = 0;
            if (!WritePrinter(printer, const_cast<char*>(document.data()), static_cast<DWORD>(document.size()),
                              &written) ||
                written != document.size())
                return false;
        }
        if (!EndPagePrinter(printer)) return false;
    }
    return EndDocPrinter(printer) != FALSE;
}

bool ImagePrinter::Print(wxPrintout* printout) {
    // Each call starts from a clean state, so the getters describe only this call.
    m_lastError = wxPRINTER_ERROR;
    m_spoolerError = 0;
    m_jobId = 0;
    if (!printout) return false;
    // The printer is asked first: an unknown printer or a stopped spooler
    // fails before anything is rendered.
    std::string name = CStdString::FromWxString(m_data.GetPrintData().GetPrinterName());
    HANDLE printer = nullptr;
    PRINTER_DEFAULTSA defaults{nullptr, nullptr, PRINTER_ACCESS_USE};
    // OpenPrinterA takes a writable name, hence the copy taken from the print data.
    if (!OpenPrinterA(&name[0], &printer, &defaults)) {
        m_spoolerError = ::GetLastError();
        return false;
    }
    std::string document;
    int pages = 0;
    bool ok = Render(*printout, document, pages);
    if (ok) {
        const std::string title = CStdString::FromWxString(printout->GetTitle());
        ok = Spool(printer, title, document, pages);
        // A spooler failure sets wxPRINTER_ERROR and keeps the Windows error code.
        if (!ok) {
            m_spoolerError = ::GetLastError();
            m_lastError = wxPRINTER_ERROR;
        }
    }
    // The handle is closed on every path after a successful open.
    ClosePrinter(printer);
    return ok;
}
