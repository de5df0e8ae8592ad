/*
 * Gives the test helpers a registered test application and access to files of the machine image,
 * which HostPath maps from a Windows drive path to a folder under the image's root.
 * InstallTemplate, UseLanguage and LogCapture all write through WriteFile, which makes the folders
 * first. Pump and PaintNow drive the toolkit's event loop by hand, and the printer helpers go
 * through the image's spooler calls.
 */
#include "GuiTestEnvironment.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/window.h>
#include <wx/image.h>
#include <wx/mstream.h>

#include "DebugLog.h"
#include "FileUtil.h"
#include "NlsFile.h"
#include "ToolkitEnvironment.h"
#include "win32.h"
#include "winshim/image.h"
#include "winshim/winspool/printimage.h"

namespace {

class TestApp : public BaseApp {
public:
    bool OnInit() override { return true; }
};

// Runs while static objects are initialised, so the toolkit environment can create a TestApp
// before any test; the constant is kept only for this call.
const bool kRegistered = testsupport::RegisterToolkitEnvironment({[] { return new TestApp; }, "test_guiframework", {}});

}  // namespace

namespace guitest {

BaseApp& App() { return *static_cast<BaseApp*>(wxTheApp); }

// Needs a drive letter and colon first: "C:\\Config\\x.xml" becomes the image root followed by
// "/drive_c/Config/x.xml", with the letter lowered and each backslash turned into a slash.
std::string HostPath(const std::string& windowsPath) {
    std::string rest = windowsPath.substr(2);
    for (char& c : rest)
        if (c == '\\') c = '/';
    const char drive = static_cast<char>(std::tolower(static_cast<unsigned char>(windowsPath[0])));
    return winshim::ImageRoot() + "/drive_" + drive + rest;
}

// The folder is everything before the host path's last slash; a failing mkdir ends the test before
// the file is opened, and an existing file is overwritten.
void WriteFile(const std::string& windowsPath, const std::string& bytes) {
    const std::string host = HostPath(windowsPath);
    const std::string dir = host.substr(0, host.rfind('/'));
    std::string cmd = "mkdir -p '" + dir + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::ofstream out(host, std::ios::binary);
    out << bytes;
}

// A failed save is only expected, so the test goes on with whatever the stream holds; an empty
// stream skips the copy.
std::string BmpBytes(const wxImage& image) {
    wxMemoryOutputStream out;
    EXPECT_TRUE(image.SaveFile(out, wxBITMAP_TYPE_BMP));
    std::string bytes(out.GetLength(), '\0');
    if (!bytes.empty()) out.CopyTo(&bytes[0], bytes.size());
    return bytes;
}

void InstallTemplate(const std::string& name, const std::string& asName) {
    const std::string bytes = testsupport::ReadFileBytes(std::string(GUI_TEST_DATA) + "/" + name);
    ASSERT_FALSE(bytes.empty()) << name;
    WriteFile("C:\\Config\\" + (asName.empty() ? name : asName), bytes);
}

// ("en", {"a=b"}) writes "[Global]\r\na=b\r\n" to C:\Config\NLS\en.nls and then loads it as "en".
void UseLanguage(const std::string& language, const std::vector<std::string>& lines) {
    std::string text = "[Global]\r\n";
    for (const std::string& l : lines) text += l + "\r\n";
    const std::string path = "C:\\Config\\NLS\\" + language + ".nls";
    WriteFile(path, text);
    NlsFile::LoadFile(path, language);
}

// Drops the first Dpi line in the file, then puts a new one right after the [Machine] line:
// "[Machine]\nDpi=96\nX=1\n" with 120 becomes "[Machine]\nDpi=120\nX=1\n". A file without
// [Machine] fails the test.
void SetScreenDpi(int dpi) {
    const std::string path = winshim::ImageRoot() + "/machine.ini";
    std::string ini = testsupport::ReadFileBytes(path);
    const size_t at = ini.find("\nDpi=");
    if (at != std::string::npos) ini.erase(at, ini.find('\n', at + 1) - at);
    const size_t machine = ini.find("[Machine]");
    ASSERT_NE(machine, std::string::npos);
    ini.insert(ini.find('\n', machine) + 1, "Dpi=" + std::to_string(dpi) + "\n");
    std::ofstream(path, std::ios::binary) << ini;
}

LogCapture::LogCapture() {
    previous_ = GetDebugLog().GetFileName();
    // The object's address keeps the name apart from other captures alive at the same time, and
    // the empty file leaves only this capture's lines in it.
    path_ = "C:\\logs\\capture" + std::to_string(reinterpret_cast<uintptr_t>(this)) + ".log";
    WriteFile(path_, "");
    GetDebugLog().SetFileName(path_);
}

LogCapture::~LogCapture() { GetDebugLog().SetFileName(previous_); }

std::string LogCapture::Text() const { return testsupport::ReadFileBytes(HostPath(path_)); }

// Five rounds, so events queued by one round's handlers are handled in a later one; Yield(true)
// returns without yielding when a yield is already running.
void Pump() {
    for (int i = 0; i < 5; ++i) {
        wxTheApp->ProcessPendingEvents();
        while (wxTheApp->Pending()) wxTheApp->Dispatch();
        wxTheApp->Yield(true);
    }
}

void PaintNow(wxWindow* window) {
    window->Refresh();
    window->Update();
    // A fixed wait of ten rounds with 20 ms sleeps, about 200 ms, with no check of the screen.
    for (int i = 0; i < 10; ++i) {
        Pump();
        wxMilliSleep(20);
    }
}

bool SaveArtifact(const wxImage& image, const std::string& name) {
    return testsupport::SaveArtifactPicture(image, GUI_ARTIFACTS, name);
}

void EnsurePrinter(const std::string& name) {
    for (const winshim::PrinterDescription& p : winshim::ListPrinters())
        if (p.name == name) return;
    std::string error;
    winshim::DriverDescription driver;
    driver.name = "Test Laser Driver";
    driver.driverFile = "UNIDRV.DLL";
    driver.dataFile = "LASER.GPD";
    driver.configFile = "UNIDRVUI.DLL";
    bool known = false;
    // The driver is added only when none of that name is installed; then the printer goes on
    // LPT1:, and either failure ends the test.
    for (const winshim::DriverDescription& d : winshim::ListPrinterDrivers()) known = known || d.name == driver.name;
    if (!known) {
        ASSERT_TRUE(winshim::AddPrinterDriver(driver, error)) << error;
    }
    winshim::PrinterDescription printer;
    printer.name = name;
    printer.driver = driver.name;
    printer.port = "LPT1:";
    ASSERT_TRUE(winshim::AddPrinter(printer, error)) << error;
}

std::vector<QueuedJob> QueuedJobs(const std::string& name) {
    std::vector<QueuedJob> jobs;
    HANDLE printer = nullptr;
    std::string writable = name;
    if (!OpenPrinterA(&writable[0], &printer, nullptr)) return jobs;
    DWORD needed = 0, returned = 0;
    // The first call, without a buffer, only reports the size needed for up to 100 jobs from job 0
    // at level 1.
    EnumJobsA(printer, 0, 100, 1, nullptr, 0, &needed, &returned);
    // One byte more keeps the buffer non-empty when no job is queued.
    std::vector<BYTE> buffer(needed + 1);
    if (EnumJobsA(printer, 0, 100, 1, buffer.data(), needed, &needed, &returned)) {
        // The records form an array at the buffer's start, and their document strings are returned
        // in the same buffer, so they are copied before it goes.
        const auto* info = reinterpret_cast<const JOB_INFO_1A*>(buffer.data());
        for (DWORD i = 0; i < returned; ++i)
            jobs.push_back({info[i].JobId, info[i].Status, info[i].TotalPages, info[i].pDocument});
    }
    ClosePrinter(printer);
    return jobs;
}

}  // namespace guitest
