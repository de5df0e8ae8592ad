/*
 * Tests PrintTestPage, a one-page printout that draws a picture file scaled and centred, and
 * ImagePrinter, which sends that page to the machine image's print spooler. Page count and
 * geometry are checked against worked numbers, the drawing is checked pixel by pixel on a memory
 * bitmap, and the spooling is checked through the printer queue, the spool file's PostScript text
 * and the image's journal. Failures, such as no device context, a missing picture, an unknown
 * printer or a stopped spooler, must print nothing or draw a blank page.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <wx/dcmemory.h>
#include <wx/mstream.h>

#include "GuiTestEnvironment.h"
#include "ImagePrinter.h"
#include "PrintTestPage.h"
#include "win32.h"
#include "winshim/kernel32/journal.h"
#include "winshim/testing.h"

namespace {

void WriteBitmap(const std::string& windowsPath, const wxSize& size, const wxColour& colour) {
    wxImage image(size);
    // Fills the whole image with one colour, so any pixel of the drawn area identifies the
    // picture.
    image.SetRGB(wxRect(size), colour.Red(), colour.Green(), colour.Blue());
    guitest::WriteFile(windowsPath, guitest::BmpBytes(image));
}

TEST(PrintTestPageTest, PagesAndGeometry) {
    PrintTestPage page("Laser 1", "C:\\pictures\\test.bmp");
    int minPage = 0, maxPage = 0, from = 0, to = 0;
    page.GetPageInfo(&minPage, &maxPage, &from, &to);
    EXPECT_EQ((std::vector<int>{minPage, maxPage, from, to}), (std::vector<int>{1, 1, 1, 1}));
    EXPECT_TRUE(page.HasPage(1));
    EXPECT_FALSE(page.HasPage(2));
    EXPECT_FALSE(page.HasPage(0));
    EXPECT_EQ(page.GetTitle(), "Laser 1");
    struct Case {
        wxSize picture, paper;
        double scale;
        wxPoint origin;
    } cases[] = {{wxSize(400, 200), wxSize(5000, 6000), 10.0, wxPoint(500, 2000)},
                 {wxSize(0, 0), wxSize(1000, 500), 5.0, wxPoint(500, 250)},
                 {wxSize(100, 100), wxSize(600, 300), 1.5, wxPoint(225, 75)}};
    for (const Case& c : cases) {
        double scale = 0;
        wxPoint origin;
        PrintTestPage::PageGeometry(c.picture, c.paper, scale, origin);
        EXPECT_DOUBLE_EQ(scale, c.scale) << c.picture.x << "x" << c.picture.y;
        EXPECT_EQ(origin, c.origin) << c.picture.x << "x" << c.picture.y;
    }
}

TEST(PrintTestPageTest, DrawsThePictureCentredOnThePage) {
    WriteBitmap("C:\\pictures\\red.bmp", wxSize(40, 20), *wxRED);
    wxBitmap paper(500, 600);
    wxMemoryDC dc(paper);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    PrintTestPage page("Laser 1", "C:\\pictures\\red.bmp");
    page.SetDC(&dc);
    EXPECT_TRUE(page.OnPrintPage(1));
    // Detaching the bitmap from the DC is needed before it can be converted with what was drawn.
    dc.SelectObject(wxNullBitmap);
    const wxImage image = paper.ConvertToImage();
    double scale = 0;
    wxPoint origin;
    PrintTestPage::PageGeometry(wxSize(40, 20), wxSize(500, 600), scale, origin);
    const wxRect covered(origin, wxSize(static_cast<int>(40 * scale), static_cast<int>(20 * scale)));
    // The picture's centre must lie within one pixel of 250, half the paper width.
    EXPECT_NEAR(covered.x + covered.width / 2, 250, 1);
    const auto red = [&image](int x, int y) { return image.GetRed(x, y) == 255 && image.GetGreen(x, y) == 0; };
    // Points 2 pixels inside opposite corners are red, a point 3 pixels left of the area is not,
    // and the paper corner stays white.
    EXPECT_TRUE(red(covered.x + 2, covered.y + 2));
    EXPECT_TRUE(red(covered.GetRight() - 2, covered.GetBottom() - 2));
    EXPECT_FALSE(red(covered.x - 3, covered.y + 2));
    EXPECT_FALSE(red(10, 10));
}

TEST(PrintTestPageTest, WithoutADeviceContextNothingPrints) {
    guitest::LogCapture log;
    PrintTestPage page("Laser 1", "C:\\pictures\\none.bmp");
    // Without a DC, OnPrintPage fails and logs the invalid printer.
    EXPECT_FALSE(page.OnPrintPage(1));
    EXPECT_TRUE(log.Contains("PrintOut::OnPrintPage: Invalid Printer"));
    // A picture that does not load leaves the page blank.
    wxBitmap paper(100, 100);
    wxMemoryDC dc(paper);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    page.SetDC(&dc);
    EXPECT_TRUE(page.OnPrintPage(1));
    dc.SelectObject(wxNullBitmap);
    const wxImage image = paper.ConvertToImage();
    for (int y = 0; y < 100; y += 7)
        for (int x = 0; x < 100; x += 7) ASSERT_EQ(image.GetRed(x, y) + image.GetGreen(x, y), 510);
}

std::string HostFileText(const std::string& hostPath) {
    // Reads the file as raw bytes; a file that cannot be opened gives an empty string.
    std::ifstream in(hostPath, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool SetSpoolerRunning(bool running) {
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    SC_HANDLE spooler = OpenServiceA(manager, "Spooler", SERVICE_ALL_ACCESS);
    SERVICE_STATUS status{};
    // Starts or stops the service depending on running, and reports only whether that call
    // succeeded.
    const BOOL ok = running ? StartServiceA(spooler, 0, nullptr) : ControlService(spooler, SERVICE_CONTROL_STOP, &status);
    CloseServiceHandle(spooler);
    CloseServiceHandle(manager);
    return ok != FALSE;
}

ImagePrinter PrinterFor(const std::string& name) {
    wxPrintData data;
    data.SetPrinterName(wxString::FromUTF8(name));
    data.SetQuality(wxPRINT_QUALITY_LOW);
    return ImagePrinter(wxPrintDialogData(data));
}

TEST(PrintTestPageTest, PrintsIntoThePrintersQueueOfTheImage) {
    guitest::EnsurePrinter("Test Laser");
    WriteBitmap("C:\\pictures\\blue.bmp", wxSize(400, 200), *wxBLUE);
    ImagePrinter printer = PrinterFor("Test Laser");
    PrintTestPage page("Test Laser", "C:\\pictures\\blue.bmp");
    // SpoolerError is printed on failure to show why the spooler refused the job.
    ASSERT_TRUE(printer.Print(&page)) << printer.SpoolerError();
    EXPECT_EQ(printer.GetLastError(), wxPRINTER_NO_ERROR);
    const DWORD id = printer.JobId();
    ASSERT_NE(id, 0u);

    const std::vector<guitest::QueuedJob> jobs = guitest::QueuedJobs("Test Laser");
    ASSERT_FALSE(jobs.empty());
    EXPECT_EQ(jobs.back().id, id);
    // The job's document name is the page title, which here is the printer name.
    EXPECT_EQ(jobs.back().document, "Test Laser");
    EXPECT_EQ(jobs.back().status, 0u);
    EXPECT_EQ(jobs.back().pages, 1u);

    char system[MAX_PATH] = {};
    GetSystemDirectoryA(system, MAX_PATH);
    char number[16];
    // Spool files are named by the job id padded to five digits, e.g. job 7 gives 00007.SPL.
    std::snprintf(number, sizeof number, "%05lu", static_cast<unsigned long>(id));
    const std::string spoolFile = std::string(system) + "\\spool\\PRINTERS\\" + number + ".SPL";
    const std::string document = HostFileText(guitest::HostPath(spoolFile));
    // The spooled document is PostScript holding one page ending in showpage.
    EXPECT_EQ(document.compare(0, 10, "%!PS-Adobe"), 0) << document.substr(0, 40);
    EXPECT_NE(document.find("showpage"), std::string::npos);
    EXPECT_NE(document.find("%%Page: 1"), std::string::npos) << document.substr(0, 400);
    const std::string journal = HostFileText(winshim::JournalPath());
    // The journal line ties the job id to the spool file's exact byte count.
    EXPECT_NE(journal.find("spooler: job " + std::to_string(id) + " \"Test Laser\" queued on Test Laser: " +
                           std::to_string(document.size()) + " bytes in " + spoolFile),
              std::string::npos)
        << journal;
    EXPECT_TRUE(winshim::testing::CompletePrintJob("Test Laser", id));
}

TEST(PrintTestPageTest, AnUnknownPrinterOrAStoppedSpoolerPrintsNothing) {
    guitest::EnsurePrinter("Test Laser");
    WriteBitmap("C:\\pictures\\blue.bmp", wxSize(40, 20), *wxBLUE);
    const size_t queued = guitest::QueuedJobs("Test Laser").size();
    struct Case {
        const char* printer;
        bool spoolerRuns;
        DWORD error;
    } cases[] = {{"No Such Printer", true, ERROR_INVALID_PRINTER_NAME},
                 {"Test Laser", false, RPC_S_SERVER_UNAVAILABLE}};
    for (const Case& c : cases) {
        if (!c.spoolerRuns) {
            // A stopped spooler must be restarted inside the loop, so later cases and tests find
            // it running.
            ASSERT_TRUE(SetSpoolerRunning(false));
        }
        ImagePrinter printer = PrinterFor(c.printer);
        PrintTestPage page(c.printer, "C:\\pictures\\blue.bmp");
        EXPECT_FALSE(printer.Print(&page)) << c.printer;
        EXPECT_EQ(printer.GetLastError(), wxPRINTER_ERROR) << c.printer;
        EXPECT_EQ(printer.SpoolerError(), c.error) << c.printer;
        EXPECT_EQ(printer.JobId(), 0u);
        if (!c.spoolerRuns) {
            ASSERT_TRUE(SetSpoolerRunning(true));
        }
    }
    // Neither failure added a job to the queue.
    EXPECT_EQ(guitest::QueuedJobs("Test Laser").size(), queued);
}

}  // namespace
