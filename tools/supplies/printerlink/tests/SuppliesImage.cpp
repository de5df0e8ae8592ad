/*
 * Builds a per-test machine image with statlink.dll and TAVLOG.DLL copied into its System folder,
 * and gives tests host-side access to it. The constructor finds the System directory with
 * GetSystemDirectoryA and maps it once to a host path in system_. Later calls use that path to
 * write statlink.ini and read statlink.log. The install log is read from C:\tavlog.log in the
 * image. SetUserLanguage rewrites the stored machine facts and then resets the layer state. The
 * free helpers read the "ST" registry value and search log lines for text.
 */
#include "SuppliesImage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "FileUtil.h"
#include "win32.h"
#include "winshim/image.h"
#include "winshim/kernel32/paths.h"
#include "winshim/advapi32/regfile.h"

namespace fs = std::filesystem;

namespace suppliestest {

// This runs after image_ is constructed. copy_file with default options throws when the target
// already exists.
SuppliesImage::SuppliesImage(const std::string& os, bool withStatlink, bool withTavlog) : image_(os) {
    char system[MAX_PATH] = "";
    GetSystemDirectoryA(system, sizeof system);
    system_ = Host(system);
    fs::create_directories(system_);
    if (withStatlink) fs::copy_file(STATLINK_PATH, fs::path(system_) / "statlink.dll");
    if (withTavlog) fs::copy_file(TAVLOG_PATH, fs::path(system_) / "TAVLOG.DLL");
}

std::string SuppliesImage::Host(const std::string& windowsPath) const {
    std::string host;
    DWORD error = 0;
    // A failed mapping is recorded as a non-fatal failure naming the path, and the test goes on
    // with whatever host then holds.
    EXPECT_TRUE(winshim::MapWindowsPath(windowsPath, host, error)) << windowsPath;
    return host;
}

void SuppliesImage::SetPrinters(const std::string& ini) const {
    // The INI text is written verbatim in binary mode, replacing any earlier file, so its \n line
    // ends stay as the test wrote them.
    std::ofstream(fs::path(system_) / "statlink.ini", std::ios::binary) << ini;
}

std::vector<std::string> SuppliesImage::StatlinkCalls() const {
    return testsupport::SplitCrLfLines(testsupport::ReadFileBytes((fs::path(system_) / "statlink.log").string()));
}

std::vector<std::string> SuppliesImage::TavlogLines() const {
    return testsupport::SplitCrLfLines(testsupport::ReadFileBytes(Host("C:\\tavlog.log")));
}

void SuppliesImage::ClearLogs() const {
    // The error_code overloads keep a missing log from throwing, so clearing is allowed before
    // either log exists.
    std::error_code ec;
    fs::remove(fs::path(system_) / "statlink.log", ec);
    fs::remove(Host("C:\\tavlog.log"), ec);
}

void SuppliesImage::SetUserLanguage(unsigned short language) const {
    winshim::MachineFacts facts;
    // ASSERT_TRUE in a void method only returns from this method on failure; the calling test
    // keeps running.
    ASSERT_TRUE(winshim::ReadMachineFacts(root(), facts));
    facts.userLangId = language;
    ASSERT_TRUE(winshim::WriteMachineFacts(root(), facts));
    winshim::ResetLayerState();
}

void SuppliesImage::InstallTestProgram(const std::string& windowsPath) const {
    const fs::path target = Host(windowsPath);
    // copy_file does not create folders, so the parent path is made first; overwrite_existing lets
    // a path be installed again.
    fs::create_directories(target.parent_path());
    fs::copy_file(TESTPROG_PATH, target, fs::copy_options::overwrite_existing);
}

void SuppliesImage::ImportReg(const std::string& regText) const {
    std::string error;
    EXPECT_TRUE(winshim::ImportRegText(regText, error)) << error;
}

std::string StoredServiceTag(const std::string& vendor) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, ("SOFTWARE\\" + vendor + "\\Supplies").c_str(), 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return "(no key)";
    char tag[32] = "";
    // The size is one less than the buffer, so the last byte stays NUL even when the stored value
    // fills the space it is given.
    DWORD size = sizeof tag - 1;
    RegQueryValueExA(key, "ST", nullptr, nullptr, reinterpret_cast<LPBYTE>(tag), &size);
    RegCloseKey(key);
    return tag;
}

bool AnyContains(const std::vector<std::string>& lines, const std::string& text) {
    // This is a substring test on each line: it is true at the first hit and false for an empty
    // list.
    for (const std::string& line : lines)
        if (line.find(text) != std::string::npos) return true;
    return false;
}

}  // namespace suppliestest
