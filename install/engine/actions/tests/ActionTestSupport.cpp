#include "ActionTestSupport.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "ImageFiles.h"
#include "winshim/kernel32/journal.h"

namespace actiontest {

void InstallHostFile(const char* hostFile, const std::string& windowsPath) {
    const std::string host = imagefiles::HostPath(windowsPath);
    std::filesystem::create_directories(std::filesystem::path(host).parent_path());
    std::filesystem::copy_file(hostFile, host, std::filesystem::copy_options::overwrite_existing);
}

std::string ReadHost(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

Strings Split(const std::string& text) {
    Strings lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

Strings JournalLinesWith(const std::string& part) {
    Strings found;
    for (const std::string& line : Split(ReadHost(winshim::JournalPath())))
        if (line.find(part) != std::string::npos) found.push_back(line);
    return found;
}

Strings LinesAfter(const Strings& lines, size_t count) {
    return count >= lines.size() ? Strings() : Strings(lines.begin() + static_cast<long>(count), lines.end());
}

TestLibrary::TestLibrary(const char* hostFile, const std::string& windowsPath)
    : module_(windowsPath.substr(windowsPath.find_last_of('\\') + 1)), host_(imagefiles::HostPath(windowsPath)) {
    InstallHostFile(hostFile, windowsPath);
}

void TestLibrary::Answer(const std::string& lines) {
    std::filesystem::remove(host_ + ".calls");
    std::ofstream(host_ + ".answers") << lines;
}

Strings TestLibrary::Calls() const { return Split(ReadHost(host_ + ".calls")); }

std::unique_ptr<winshim::testing::ScopedEntryPointMissing> TestLibrary::Missing(const char* entryPoint) const {
    if (!entryPoint) return nullptr;
    return std::make_unique<winshim::testing::ScopedEntryPointMissing>(module_.c_str(), entryPoint);
}

void RecordingSink::DisplayMessage(const CStdString& title, const CStdString& text) {
    shown.push_back(std::string(title) + "|" + std::string(text));
}

void RecordingSink::SendCommand(int code, const CStdString& text, int value) {
    commands.push_back(std::to_string(code) + " " + std::string(text) + " " + std::to_string(value));
}

}  // namespace actiontest
