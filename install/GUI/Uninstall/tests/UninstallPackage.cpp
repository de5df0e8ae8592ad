/*
 * Installs an uninstaller package into the machine image and reads back what a run of it leaves.
 * The constructor first deletes what an earlier package left. It then copies the built
 * uninstaller, and optionally an engine library, into the program folder and writes product.ini,
 * Drivers.ini and English texts into the config folder. Run and Start quote the program path and
 * launch it through StartProcess, with WaitForExit collecting the exit code. EngineFile's path
 * links the constructor, SetEngineAnswers and EngineCalls, so answers must be set after
 * construction, which deletes the old answers file.
 */
#include "UninstallPackage.h"

#include <algorithm>
#include <filesystem>

#include "FileUtil.h"
#include "ImageFiles.h"
#include "SystemPath.h"
#include "win32.h"
#include "winshim/image.h"
#include "winshim/programs/reboot.h"

namespace uninstalltest {

// Windows paths inside the image; imagefiles::HostPath maps them to files on the host.
const char kProgramFolder[] = "C:\\Program Files\\Acme\\Uninstall";
const char kConfigFolder[] = "C:\\Program Files\\Acme\\Config";
const char kProductKey[] = "ACME";

namespace {

const char kTexts[] =
    "[Global]\r\n"
    "MSG_INVALID_OS=This system is not supported.\r\n"
    "ERROR_TITLE=Error\r\n"
    "NoMultipleInstance=The uninstaller is already running.\r\n"
    "[Uninstall]\r\n"
    "NotAdmin=Only an administrator may remove the software.\r\n"
    "UNINST_ERROR_TITLE=Uninstall error\r\n"
    "ScriptNotWritten=The list of what to remove could not be written. Nothing was removed.\r\n";

// The product's own drivers: "Acme Laser" and "Acme Spare", each without an
// INF of its own, so that the record's list says which of them it installed.
const char kCatalogue[] =
    "[Manufacturer]\r\nM1=Acme\r\n"
    "[Acme]\r\nP1=Acme Laser\r\nP2=Acme Spare\r\n"
    "[Acme Laser]\r\nStreams=PCL\r\nDefaultDriver=PCL\r\nPCLName=Acme Laser\r\n"
    "[Acme Spare]\r\nStreams=PCL\r\nDefaultDriver=PCL\r\nPCLName=Acme Spare\r\n";

// The engine's ".calls" and ".answers" files are named by appending to this path.
std::string EngineFile() { return std::string(kProgramFolder) + "\\engine.dll"; }

}  // namespace

// Deleting first keeps an earlier package's calls, log or script out of this one's EngineCalls,
// Log and WrittenScript; a file that is not there is simply skipped.
UninstallPackage::UninstallPackage(const std::string& engine, const std::string& generalLines) {
    // What an earlier package of the same image left.
    for (const std::string& file : {EngineFile() + ".calls", EngineFile() + ".answers", EngineFile(),
                                    TempFolder() + "\\install.log", TempFolder() + "\\uninstall.isf"})
        DeleteFileA(file.c_str());
    ok_ = CopyBuilt(UNINSTALL_PROGRAM, std::string(kProgramFolder) + "\\Uninstall.exe");
    // The copy stands before "&& ok_" so the engine is still copied when the program copy failed;
    // ok_ ends true only if both copies succeeded.
    if (!engine.empty()) ok_ = CopyBuilt(engine, EngineFile()) && ok_;
    // generalLines is appended as given, so each of its lines must carry its own "\r\n".
    imagefiles::Put(std::string(kConfigFolder) + "\\product.ini",
                    std::string("[GENERAL]\r\nProductKey=") + kProductKey + "\r\n" + generalLines);
    imagefiles::Put(std::string(kConfigFolder) + "\\Drivers.ini", kCatalogue);
    imagefiles::Put(std::string(kConfigFolder) + "\\NLS\\en.nls", kTexts);
}

// CreateProcessA may write into the command-line buffer, so it gets a writable copy. The thread
// handle is closed at once; the caller owns the returned process handle and passes it to
// WaitForExit.
void* StartProcess(const std::string& commandLine) {
    std::string line = commandLine;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
        return nullptr;
    CloseHandle(info.hThread);
    return info.hProcess;
}

// Errors go into ec rather than exceptions; if create_directories fails, copy_file fails too and
// the result is false.
bool CopyBuilt(const std::string& built, const std::string& windowsPath) {
    std::error_code ec;
    const std::string host = imagefiles::HostPath(windowsPath);
    std::filesystem::create_directories(std::filesystem::path(host).parent_path(), ec);
    return std::filesystem::copy_file(built, host, std::filesystem::copy_options::overwrite_existing, ec);
}

// Cleared first so the report holds only this restart's lines.
bool Restart(std::string& report) {
    report.clear();
    return winshim::Reboot(report);
}

std::vector<std::string> WithoutInstallTraces(const std::vector<std::string>& differences) {
    std::vector<std::string> kept;
    for (const std::string& line : differences) {
        std::string upper = line;
        std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
        // The user's temporary folder up to XP, and Vista's.
        if (upper.find("\\LOCAL SETTINGS\\TEMP\\") != std::string::npos ||
            upper.find("\\APPDATA\\LOCAL\\TEMP\\") != std::string::npos)
            continue;
        kept.push_back(line);
    }
    return kept;
}

int RunProcess(const std::string& commandLine) { return WaitForExit(StartProcess(commandLine)); }

// Blocks with no timeout and closes the handle, so a handle can be waited on only once. A DWORD
// code above INT_MAX comes back negative.
int WaitForExit(void* process) {
    if (!process) return -1;
    WaitForSingleObject(process, INFINITE);
    DWORD exitCode = 0;
    GetExitCodeProcess(process, &exitCode);
    CloseHandle(process);
    return static_cast<int>(exitCode);
}

// The path is quoted because it contains blanks; with "/S:" the line is the quoted path, a blank,
// then "/S:".
std::string UninstallPackage::CommandLine(const std::string& arguments) {
    std::string line = std::string("\"") + kProgramFolder + "\\Uninstall.exe\"";
    if (!arguments.empty()) line += " " + arguments;
    return line;
}

void* UninstallPackage::Start(const std::string& arguments) const { return StartProcess(CommandLine(arguments)); }

int UninstallPackage::Run(const std::string& arguments) const { return RunProcess(CommandLine(arguments)); }

std::vector<std::string> UninstallPackage::Lines(const std::string& text) { return testsupport::SplitLines(text); }

std::vector<std::string> UninstallPackage::EngineCalls() const {
    return Lines(testsupport::ReadFileBytes(imagefiles::HostPath(EngineFile()) + ".calls"));
}

void UninstallPackage::SetEngineAnswers(const std::string& lines) const {
    imagefiles::Put(EngineFile() + ".answers", lines);
}

// The folder where the constructor deletes install.log and uninstall.isf, and where Log and
// WrittenScript read them.
std::string UninstallPackage::TempFolder() { return SystemPath(SystemPathTemp, false).GetDir(); }

std::vector<std::string> UninstallPackage::Log() const {
    return Lines(imagefiles::Get(TempFolder() + "\\install.log"));
}

std::vector<std::string> UninstallPackage::Journal() const {
    return Lines(testsupport::ReadFileBytes(winshim::ImageRoot() + "/journal.log"));
}

std::vector<std::string> UninstallPackage::WrittenScript() const {
    return Lines(imagefiles::Get(TempFolder() + "\\uninstall.isf"));
}

}  // namespace uninstalltest
