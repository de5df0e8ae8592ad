#include "SetupActionFixture.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "CStdStringList.h"
#include "FileOp.h"
#include "ImageFiles.h"
#include "RegistryTestUtil.h"
#include "RestartList.h"
#include "win32.h"
#include "winshim/kernel32/journal.h"

namespace setupactions {

SetupActionTest::SetupActionTest(const std::string& os) : image(os) {
    UninstallLog& record = GlobalUninstallLog();
    record.Clear();
    record.SetProductKey("P1");
    record.SetCurrentComponent("Comp");
    RebootRequired = false;
}

SetupActionTest::~SetupActionTest() {
    UninstallLog& record = GlobalUninstallLog();
    record.Clear();
    record.SetProductKey("");
    record.SetCurrentComponent("");
    RebootRequired = false;
}

std::vector<std::string> SetupActionTest::Recorded(int itemType) const {
    CStdStringList items;
    GlobalUninstallLog().GetItems(itemType, "", items);
    std::vector<std::string> names(items.begin(), items.end());
    std::sort(names.begin(), names.end());
    return names;
}

bool SetupActionTest::Logged(const std::string& line) const {
    const auto lines = log.Lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

bool SetupActionTest::LoggedPart(const std::string& text) const {
    for (const std::string& line : log.Lines())
        if (line.find(text) != std::string::npos) return true;
    return false;
}

void ShiftWriteTime(const std::string& windowsPath, int days) {
    HANDLE h = CreateFileA(windowsPath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << windowsPath;
    FILETIME when{};
    ASSERT_TRUE(GetFileTime(h, nullptr, nullptr, &when));
    ULARGE_INTEGER t;
    t.LowPart = when.dwLowDateTime;
    t.HighPart = when.dwHighDateTime;
    t.QuadPart += static_cast<LONGLONG>(days) * 24 * 3600 * 10000000LL;
    when = FILETIME{t.LowPart, t.HighPart};
    ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &when));
    CloseHandle(h);
}

std::vector<std::string> FolderNames(const std::string& windowsFolder) {
    return imagefiles::FolderNames(windowsFolder);
}

std::string Journal() {
    std::ifstream in(winshim::JournalPath(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteDeletionsAtRestart(const std::vector<std::string>& paths) {
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const std::string& path : paths) pairs.emplace_back("\\??\\" + path, "");
    ASSERT_TRUE(testutil::WriteRestartPairs(pairs));
}

std::vector<std::string> DeletionsAtRestart() {
    std::vector<std::string> paths;
    for (const auto& pair : testutil::RestartPairs()) paths.push_back(RestartList::PathOf(pair.first));
    return paths;
}

}  // namespace setupactions
