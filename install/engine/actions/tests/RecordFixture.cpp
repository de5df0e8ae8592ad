#include "RecordFixture.h"

#include "ImageFiles.h"
#include "SystemPath.h"
#include "win32.h"

namespace recordtest {

std::string Text(std::initializer_list<const char*> lines) {
    std::string text;
    for (const char* line : lines) text += std::string(line) + "\r\n";
    return text;
}

std::string SystemFolder() { return SystemPath(SystemPathSystem, true).GetDir(); }

std::string SystemFile(const std::string& name) { return SystemFolder() + "\\" + name; }

std::string RecordFile() { return SystemFile("TavFiles.ulf"); }
std::string UserFile() { return SystemFile("TavFiles.usr"); }
std::string OldFile() { return SystemFile("Tavfiles.log"); }

Record::Record(const std::string& text, const char* product, bool convertOld) : log(2) {
    if (!text.empty()) imagefiles::Put(RecordFile(), text);
    log.SetProductKey(product);
    log.Open(convertOld, false);
}

std::string Record::Saved() {
    EXPECT_TRUE(log.Save());
    return imagefiles::Get(RecordFile());
}

std::string DoubledLevels(int levels, const std::string& productKey) {
    const std::string q = productKey.empty() ? "" : "," + productKey;
    std::string text = "[Install]\r\nL0" + q + "=1\r\n\r\n";
    for (int level = 0; level < levels; ++level) {
        const std::string n = std::to_string(level), next = "L" + std::to_string(level + 1) + q + "=1\r\n\r\n";
        text += "[L" + n + q + "]\r\nA" + n + q + "=1\r\nB" + n + q + "=1\r\n\r\n";
        text += "[A" + n + q + "]\r\n" + next + "[B" + n + q + "]\r\n" + next;
    }
    text += "[L" + std::to_string(levels) + "_Files" + q + "]\r\nC:\\deep.txt=1\r\n\r\n";
    text += "[L1_Files" + q + "]\r\nC:\\shared.txt=1\r\n\r\n";
    return text;
}

std::vector<std::string> Names(const CStdStringList& list) {
    return std::vector<std::string>(list.begin(), list.end());
}

std::vector<std::string> TemporaryFiles(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*.tmp").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        names.push_back(found.cFileName);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return names;
}

}  // namespace recordtest
