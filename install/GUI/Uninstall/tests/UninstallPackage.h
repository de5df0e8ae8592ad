// The uninstaller installed into the machine image in use as a package
// would have it: "C:\Program Files\Acme\Uninstall\Uninstall.exe" with an
// engine stand-in beside it as "engine.dll", and the package's configuration
// in "C:\Program Files\Acme\Config". The program runs as a process.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "IpcHandler.h"

namespace uninstalltest {

extern const char kProgramFolder[];
extern const char kConfigFolder[];
extern const char kProductKey[];

// Starts a program of the image by its command line and waits for it; its
// exit code, -1 when it could not start.
int RunProcess(const std::string& commandLine);
// The same without waiting: the process handle, null when it could not start.
void* StartProcess(const std::string& commandLine);
// Waits for a process that StartProcess started and closes its handle; its
// exit code, -1 for a null handle.
int WaitForExit(void* process);

// The next start of Windows (winshim::Reboot): what a removal left for it
// (the running uninstaller, its loaded engine, the folders that hold them)
// goes then. False when a step failed; report receives its lines.
bool Restart(std::string& report);

// Copies a built program or library into the image under its Windows path,
// over what is there; false when it could not.
bool CopyBuilt(const std::string& built, const std::string& windowsPath);

// What an install and a removal of a package leave on purpose: the logs and
// input scripts in the temporary folder (the installer stand-in's note of
// its start among them). The differences of two snapshots without those.
std::vector<std::string> WithoutInstallTraces(const std::vector<std::string>& differences);

// The uninstaller's end of the progress channel, as a GUI run opens it:
// records what the engine sends.
class ProgressOwner : public IpcHandler {
public:
    struct Message {
        int type;
        std::string text;
        int value;
    };
    ~ProgressOwner() override { Close(); }
    bool OnRequest(int, const char*, int) override { return false; }
    bool OnMessage() override {
        std::lock_guard<std::mutex> lock(mutex_);
        received_.push_back({view->type, view->GetText(), view->value});
        return true;
    }
    std::vector<Message> Received() {
        std::lock_guard<std::mutex> lock(mutex_);
        return received_;
    }

private:
    std::mutex mutex_;
    std::vector<Message> received_;
};

class UninstallPackage {
public:
    // engine: the built engine stand-in to put beside the program (empty:
    // none). Writes product.ini (with extra lines for [GENERAL]), a
    // Drivers.ini whose catalogue holds the drivers "Acme Laser" and "Acme
    // Spare", and English texts.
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
