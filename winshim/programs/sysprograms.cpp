#include "winshim/programs/sysprograms.h"

#include <strings.h>

#include <string>
#include <vector>

#include "win32.h"
#include "winshim/kernel32/journal.h"

namespace winshim {

namespace {

constexpr unsigned long kInstallPackageOpenFailed = 1619;
constexpr unsigned long kInvalidCommandLine = 1639;

// Blank-separated fields; double quotes group blanks and are removed.
std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::string field;
    bool quoted = false, inField = false;
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
            inField = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (inField) fields.push_back(field);
            field.clear();
            inField = false;
        } else {
            field += c;
            inField = true;
        }
    }
    if (inField) fields.push_back(field);
    return fields;
}

bool SameNoCase(const std::string& a, const char* b) { return ::strcasecmp(a.c_str(), b) == 0; }

unsigned long Msiexec(const std::string& arguments) {
    const std::vector<std::string> fields = Fields(arguments);
    if (fields.size() != 3 || !SameNoCase(fields[0], "/i") || !SameNoCase(fields[2], "/q") || fields[1].empty())
        return kInvalidCommandLine;
    HANDLE package = CreateFileA(fields[1].c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (package == INVALID_HANDLE_VALUE) return kInstallPackageOpenFailed;
    CloseHandle(package);
    AppendJournal("msiexec: installed " + fields[1]);
    return 0;
}

}  // namespace

unsigned long RunSystemProgramLine(const std::string& name, const std::string& arguments) {
    if (SameNoCase(name, "msiexec.exe")) return Msiexec(arguments);
    return ERROR_INVALID_FUNCTION;
}

}  // namespace winshim
