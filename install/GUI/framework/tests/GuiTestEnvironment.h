// The toolkit for the framework's tests: one application object (a BaseApp)
// started before the first test, a failed toolkit check failing the test, and
// helpers for the machine image's files, language texts and screen.
#pragma once
#include <string>
#include <vector>

#include "BaseApp.h"

namespace guitest {

BaseApp& App();

// The host path of a Windows path of the image in use ("C:\\Config\\x.xml").
std::string HostPath(const std::string& windowsPath);
void WriteFile(const std::string& windowsPath, const std::string& bytes);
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

}  // namespace guitest
