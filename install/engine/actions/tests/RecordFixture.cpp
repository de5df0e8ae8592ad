#include "RecordFixture.h"

#include "SystemPath.h"

namespace recordtest {

std::string Text(std::initializer_list<const char*> lines) {
    std::string text;
    for (const char* line : lines) text += std::string(line) + "\r\n";
    return text;
}

std::string SystemFile(const std::string& name) {
    return std::string(SystemPath(SystemPathSystem, true).GetDir()) + "\\" + name;
}

std::string RecordFile() { return SystemFile("TavFiles.ulf"); }
std::string UserFile() { return SystemFile("TavFiles.usr"); }
std::string OldFile() { return SystemFile("Tavfiles.log"); }

std::vector<std::string> Names(const CStdStringList& list) { return std::vector<std::string>(list.begin(), list.end()); }

}  // namespace recordtest
