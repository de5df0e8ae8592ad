/*
 * Runs two system programs named on a command line. For msiexec it checks that the package can be
 * opened and records the install in the journal. For expand it extracts matching cabinet members
 * into an existing folder. RunSystemProgramLine picks the handler by comparing the program name
 * without regard to case. Both handlers split their arguments with Fields, and Expand also matches
 * member names with WildcardMatch. Each handler returns zero on success or an error code.
 */
#include "winshim/programs/sysprograms.h"

#include <strings.h>

#include <string>
#include <vector>

#include "win32.h"
#include "winshim/setupapi.h"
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
            // A quote starts a field even with nothing inside it, so "" alone gives one empty
            // field, which both handlers then reject.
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

// Folds ASCII letters only and ignores the locale, so a non-ASCII byte must match exactly.
char Folded(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// '*' any run of characters, '?' one character; without regard to case.
// The last star is retried one character further on a mismatch, which keeps
// the walk linear in each star.
bool WildcardMatch(const char* pattern, const char* name) {
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*name) {
        if (*pattern == '*') {
            star = pattern++;
            resume = name;
        } else if (*pattern == '?' || (*pattern && Folded(*pattern) == Folded(*name))) {
            ++pattern;
            ++name;
        } else if (star) {
            pattern = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    while (*pattern == '*') ++pattern;
    return *pattern == '\0';
}

unsigned long Msiexec(const std::string& arguments) {
    const std::vector<std::string> fields = Fields(arguments);
    // Accepts exactly /i, a package path and /q, in that order. The switches are compared without
    // regard to case.
    if (fields.size() != 3 || !SameNoCase(fields[0], "/i") || !SameNoCase(fields[2], "/q") || fields[1].empty())
        return kInvalidCommandLine;
    HANDLE package = CreateFileA(fields[1].c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    // The package is only opened to prove that it exists and can be read. Nothing in it is
    // installed, and the handle is closed at once.
    if (package == INVALID_HANDLE_VALUE) return kInstallPackageOpenFailed;
    CloseHandle(package);
    AppendJournal("msiexec: installed " + fields[1]);
    return 0;
}

// "CABINET -F:NAMES FOLDER": the cabinet's files that the names match
// (one name or a pattern) into the existing folder.
unsigned long Expand(const std::string& arguments) {
    std::string names;
    std::vector<std::string> paths;
    for (const std::string& field : Fields(arguments)) {
        // -F: or /f: in any case gives the names to match, and a later one replaces an earlier
        // one. Any other dash or slash field is refused.
        if (field.size() >= 3 && (field[0] == '-' || field[0] == '/') && Folded(field[1]) == 'f' && field[2] == ':')
            names = field.substr(3);
        else if (!field.empty() && (field[0] == '-' || field[0] == '/'))
            return ERROR_INVALID_PARAMETER;
        else
            paths.push_back(field);
    }
    // The two plain fields are the cabinet and then the destination.
    if (paths.size() != 2 || names.empty()) return ERROR_INVALID_PARAMETER;
    const DWORD attributes = GetFileAttributesA(paths[1].c_str());
    // The destination must already exist as a folder, because Expand does not create it.
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return ERROR_PATH_NOT_FOUND;
    unsigned extracted = 0;
    const DWORD error = ExtractCabinetFiles(
        paths[0], [&](const std::string& name) { return WildcardMatch(names.c_str(), name.c_str()); }, paths[1],
        extracted);
    if (error != NO_ERROR) return error;
    // A cabinet that opens but has no matching member still fails, with ERROR_FILE_NOT_FOUND.
    return extracted == 0 ? static_cast<unsigned long>(ERROR_FILE_NOT_FOUND) : 0;
}

}  // namespace

unsigned long RunSystemProgramLine(const std::string& name, const std::string& arguments) {
    if (SameNoCase(name, "msiexec.exe")) return Msiexec(arguments);
    if (SameNoCase(name, "expand.exe")) return Expand(arguments);
    // Any other program name gives ERROR_INVALID_FUNCTION.
    return ERROR_INVALID_FUNCTION;
}

}  // namespace winshim
