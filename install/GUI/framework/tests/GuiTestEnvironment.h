// The toolkit for the framework's tests: one application object (a BaseApp)
// started before the first test, a failed toolkit check failing the test, and
// helpers for the machine image's files, language texts and screen.
#pragma once
#include <string>
#include <vector>

#include <wx/gdicmn.h>
#include <wx/image.h>

#include "BaseApp.h"
#include "ScreenCapture.h"

namespace guitest {

BaseApp& App();

// The host path of a Windows path of the image in use ("C:\\Config\\x.xml").
std::string HostPath(const std::string& windowsPath);
void WriteFile(const std::string& windowsPath, const std::string& bytes);
// The picture as the bytes of a .bmp file; a failed encoding fails the test.
std::string BmpBytes(const wxImage& image);
// Copies a file of tests/data into the image's "C:\\Config" folder.
void InstallTemplate(const std::string& name, const std::string& asName = "");
// A language file with these "name=value" lines in [Global], loaded as the
// language in use.
void UseLanguage(const std::string& language, const std::vector<std::string>& lines = {});
// The screen's dots per inch in the image in use.
void SetScreenDpi(int dpi);
// The debug log's lines written while the object lives.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    std::string Text() const;
    bool Contains(const std::string& text) const { return Text().find(text) != std::string::npos; }

private:
    std::string path_;
    std::string previous_;
};
// Lets the toolkit handle what is queued.
void Pump();
// Repaints the window and waits until the screen shows it.
void PaintNow(wxWindow* window);
// What the screen shows in the area (screen coordinates): a GTK 3 window's
// own device context cannot be read back, the screen can once painted.
inline wxImage ScreenImage(const wxRect& area) { return testsupport::CaptureScreen(area); }
// A printer of that name in the image in use, added (with its driver) when
// it is not there yet.
void EnsurePrinter(const std::string& name);
// The printer's jobs, in the spooler's order; none when it cannot be opened.
struct QueuedJob {
    unsigned long id = 0, status = 0, pages = 0;
    std::string document;
};
std::vector<QueuedJob> QueuedJobs(const std::string& printer);
// Saves the picture as PNG in the build's artifacts folder for CI to keep.
bool SaveArtifact(const wxImage& image, const std::string& name);

}  // namespace guitest
