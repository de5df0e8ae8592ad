// The uninstaller installed into the machine image in use as a package
// would have it: "C:\Program Files\Acme\Uninstall\Uninstall.exe" with an
// engine stand-in beside it as "engine.dll", and the package's configuration
// in "C:\Program Files\Acme\Config". The program runs as a process.
#pragma once

#include <string>
#include <vector>

namespace uninstalltest {

extern const char kProgramFolder[];
extern const char kConfigFolder[];
extern const char kProductKey[];

// Starts a program of the image by its command line and waits for it; its
// exit code, -1 when it could not start.
int RunProcess(const std::string& commandLine);
// The same without waiting: the process handle, null when it could not start.
void* StartProcess(const std::string& commandLine);

class UninstallPackage {
public:
    // engine: the built engine stand-in to put beside the program (empty:
    // none). Writes product.ini (with extra lines for [GENERAL]), an empty
    // Drivers.ini and English texts.
    explicit UninstallPackage(const std::string& engine, const std::string& generalLines = "");

    bool ok() const { return ok_; }
    // Starts Uninstall.exe with the arguments and waits for it; its exit
    // code, -1 when it could not start.
    int Run(const std::string& arguments) const;
    // The same, but without waiting: the process handle.
    void* Start(const std::string& arguments) const;

    // The engine stand-in's recorded calls, one line each.
    std::vector<std::string> EngineCalls() const;
    // Sets the recording engine's answers ("DoUninstallA 0\n" ...).
    void SetEngineAnswers(const std::string& lines) const;
    // Lines of the log in the temporary folder, and of the image's journal.
    std::vector<std::string> Log() const;
    std::vector<std::string> Journal() const;
    // The lines of "uninstall.isf" in the user's temporary folder.
    std::vector<std::string> WrittenScript() const;
    static std::string TempFolder();
    static std::vector<std::string> Lines(const std::string& text);

private:
    static std::string CommandLine(const std::string& arguments);
    bool ok_ = false;
};

}  // namespace uninstalltest
