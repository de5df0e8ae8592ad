/*
 * Builds a package folder on the machine in use for end-to-end cases. The built launcher becomes
 * Setup.exe, and the recording installer is copied below it. The helpers then write or remove
 * Setup.ini, run Setup.exe as a process and wait for it. Afterwards they read back the launcher's
 * TqProxy.log and the installer's installgui.log from the temporary folder. The constructor
 * deletes both logs and Setup.ini, so each SetupPackage sees only its own runs and starts on the
 * no-ini path. Further helpers cut the changing banner and finish-time text out of logs, hold a
 * titled top-level window, and set HKLM values.
 */
#include "SetupPackage.h"

#include <cstring>

#include "win32.h"

#ifndef _WIN32
#include <filesystem>

#include "winshim/kernel32/paths.h"
#endif

namespace setuptests {

namespace {

// The recording installer appends one line per start here, and InstallerStarts reads it back.
const char kInstallerLogName[] = "installgui.log";

std::string Join(const std::string& folder, const std::string& name) { return folder + "\\" + name; }

// A file that cannot be opened reads as empty text. Reading goes in 4096-byte pieces until
// ReadFile returns no bytes.
std::string ReadWhole(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "";
    std::string text;
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0) text.append(buffer, read);
    CloseHandle(file);
    return text;
}

// Splits on "\n" and drops one trailing "\r" per line. "a\r\nb\r\n" gives {"a","b"} with no empty
// last line, "a\n\nb" keeps the empty middle line, and empty text gives none.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

std::string TempFile(const std::string& name) {
    char temp[MAX_PATH + 1] = "";
    // The temporary path ends in a backslash, so the name is appended directly.
    GetTempPathA(sizeof temp, temp);
    return std::string(temp) + name;
}

// Makes every folder of a Windows path.
void MakeFolders(const std::string& path) {
    // The search starts at index 3 to skip a drive root like "C:\". For example, "C:\My
    // Package\install" creates "C:\My Package" and then the whole path; failures for folders that
    // already exist are ignored.
    for (size_t at = path.find('\\', 3); at != std::string::npos; at = path.find('\\', at + 1))
        CreateDirectoryA(path.substr(0, at).c_str(), nullptr);
    CreateDirectoryA(path.c_str(), nullptr);
}

// Copies a built program (a host path) to a Windows path of the machine.
bool InstallProgram(const std::string& built, const std::string& target) {
    const size_t slash = target.rfind('\\');
    // The target must contain a backslash; its folder is created before the copy.
    MakeFolders(target.substr(0, slash));
#ifdef _WIN32
    // Wine shows the host's file system as drive Z:.
    std::string source = "Z:" + built;
    for (char& c : source)
        if (c == '/') c = '\\';
    // FALSE lets the copy overwrite an earlier file.
    return CopyFileA(source.c_str(), target.c_str(), FALSE) != 0;
#else
    std::string host;
    DWORD error = 0;
    // The Windows path is turned into its host path in the layer's file system; the error code is
    // not looked at.
    if (!winshim::MapWindowsPath(target, host, error)) return false;
    std::error_code ec;
    return std::filesystem::copy_file(built, host, std::filesystem::copy_options::overwrite_existing, ec);
#endif
}

}  // namespace

SetupPackage::SetupPackage(const std::string& folder) : folder_(folder) {
    // Leftovers from earlier packages would otherwise show up as extra starts or log lines.
    DeleteFileA(TempFile(kInstallerLogName).c_str());
    DeleteFileA(TempFile("TqProxy.log").c_str());
    RemoveFile("Setup.ini");
    // The && stops early, so the installer is not copied when Setup.exe could not be; ok_ is false
    // if either copy fails.
    ok_ = InstallProgram(SETUP_PROGRAM, Join(folder_, "Setup.exe")) && AddInstaller("install\\InstallGui.exe");
}

bool SetupPackage::WriteFile(const std::string& name, const std::string& text) const {
    const std::string path = Join(folder_, name);
    // CREATE_ALWAYS empties an existing file, so the text replaces it completely.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const BOOL ok = ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
    // A short write counts as failure.
    return ok && written == text.size();
}

bool SetupPackage::RemoveFile(const std::string& name) const { return DeleteFileA(Join(folder_, name).c_str()) != 0; }

bool SetupPackage::AddInstaller(const std::string& name, bool wide) const {
    return InstallProgram(wide ? INSTALLGUI64_PROGRAM : INSTALLGUI_PROGRAM, Join(folder_, name));
}

int SetupPackage::Run(const std::string& arguments) const {
    // Quoted like the launcher's own command, so a folder with blanks still names Setup.exe.
    std::string line = "\"" + Join(folder_, "Setup.exe") + "\"";
    if (!arguments.empty()) line += " " + arguments;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    // CreateProcessA may write to the command buffer, hence the mutable &line[0]. The working
    // folder is inherited from the test.
    if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) return -1;
    WaitForSingleObject(info.hProcess, INFINITE);
    DWORD exitCode = 0;
    GetExitCodeProcess(info.hProcess, &exitCode);
    CloseHandle(info.hProcess);
    CloseHandle(info.hThread);
    return static_cast<int>(exitCode);
}

// Each record has three fields. The text before the first tab is the program and after the last
// tab is the folder; everything between is the command line, so tabs inside it survive. Lines with
// fewer than two tabs are skipped.
std::vector<InstallerStart> SetupPackage::InstallerStarts() const {
    std::vector<InstallerStart> starts;
    for (const std::string& line : Lines(ReadWhole(TempFile(kInstallerLogName)))) {
        const size_t first = line.find('\t');
        const size_t last = line.rfind('\t');
        if (first == std::string::npos || last == first) continue;
        starts.push_back({line.substr(0, first), line.substr(first + 1, last - first - 1), line.substr(last + 1)});
    }
    return starts;
}

std::vector<std::string> SetupPackage::Log() const { return Lines(ReadWhole(TempFile("TqProxy.log"))); }

std::vector<std::string> LogBody(const std::vector<std::string>& log) {
    // The start banner takes eight lines, from "*" to the closing rule, as TheBannerOpensTheLog
    // checks.
    const size_t kBannerLines = 8;
    std::vector<std::string> body;
    for (size_t i = kBannerLines; i < log.size(); ++i) {
        const std::string finish = "* Finished SetupProxy : ";
        // A finish line is cut to its fixed prefix, which drops its time.
        body.push_back(log[i].compare(0, finish.size(), finish) == 0 ? finish : log[i]);
    }
    return body;
}

std::vector<std::string> BannerWithoutTime(const std::vector<std::string>& log) {
    std::vector<std::string> banner;
    for (size_t i = 0; i < log.size() && i < 8; ++i)
        if (i != 2) banner.push_back(log[i]);
    return banner;
}

namespace {

LRESULT CALLBACK PlainWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

TitledWindow::TitledWindow(const char* title) {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = PlainWindow;
    windowClass.lpszClassName = "TitledWindow";
    RegisterClassA(&windowClass);  // already there for a second window
    // With no parent the window is top-level, which is what the launcher's search by title looks
    // at.
    window_ = CreateWindowExA(0, "TitledWindow", title, 0, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
}

TitledWindow::~TitledWindow() {
    if (window_) DestroyWindow(window_);
}

// The key is created if it does not exist, with the right to set values only.
bool SetMachineText(const std::string& key, const std::string& name, const std::string& value) {
    HKEY h = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &h, nullptr) !=
        ERROR_SUCCESS)
        return false;
    LONG rc = value.empty() ? RegDeleteValueA(h, name.c_str())
                            : RegSetValueExA(h, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                             static_cast<DWORD>(value.size() + 1));
    RegCloseKey(h);
    // Removing a value that never existed counts as success, so the fixture can clear Lang on a
    // clean machine.
    return rc == ERROR_SUCCESS || (value.empty() && rc == ERROR_FILE_NOT_FOUND);
}

}  // namespace setuptests
