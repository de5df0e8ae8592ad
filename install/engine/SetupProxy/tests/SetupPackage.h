// A package folder in the machine in use with the built launcher and the
// installer stand-ins in it, and the launcher run as a process. Win32 calls
// only, so that the cases run against the layer and under Wine alike.
#pragma once

#include <string>
#include <vector>

#include "win32.h"

namespace setuptests {

// One start of the installer stand-in: its name, command line and folder.
struct InstallerStart {
    std::string program;
    std::string commandLine;
    std::string folder;
};

class SetupPackage {
public:
    // Makes the folder (a Windows path) with Setup.exe and
    // install\InstallGui.exe in it; forgets what earlier runs left (the
    // installer's record, the launcher's log).
    explicit SetupPackage(const std::string& folder = "C:\\pkg");

    const std::string& folder() const { return folder_; }
    bool ok() const { return ok_; }

    // Writes the file below the package folder (Setup.ini, ...).
    bool WriteFile(const std::string& name, const std::string& text) const;
    bool RemoveFile(const std::string& name) const;
    // Puts the installer stand-in at a place below the package folder; the
    // 64-bit one with wide set.
    bool AddInstaller(const std::string& name, bool wide = false) const;

    // Starts Setup.exe with the arguments and waits for its end; its exit
    // code, -1 when it could not be started.
    int Run(const std::string& arguments = "") const;

    // The installer stand-in's starts, oldest first.
    std::vector<InstallerStart> InstallerStarts() const;
    // The lines of TqProxy.log in the temporary folder.
    std::vector<std::string> Log() const;

private:
    std::string folder_;
    bool ok_ = false;
};

// The log's lines after the start banner, with the time of the finish line
// cut off ("* Finished SetupProxy : "), so that they compare exactly.
std::vector<std::string> LogBody(const std::vector<std::string>& log);
// The banner's lines without its time line.
std::vector<std::string> BannerWithoutTime(const std::vector<std::string>& log);

// A top-level window with a title, for the life of the object.
class TitledWindow {
public:
    explicit TitledWindow(const char* title);
    ~TitledWindow();
    TitledWindow(const TitledWindow&) = delete;
    TitledWindow& operator=(const TitledWindow&) = delete;
    bool ok() const { return window_ != nullptr; }

private:
    HWND window_ = nullptr;
};

// Sets (or with an empty value removes) a text value under HKLM.
bool SetMachineText(const std::string& key, const std::string& name, const std::string& value);

}  // namespace setuptests
