/*
 * Runs a small part of the Windows command interpreter without the real one. RunCommandLine splits
 * off the program and runs anything other than the interpreter as a plain program through
 * RunProgramStep. For the interpreter, RunSwitches reads its switches up to /C or /K and passes
 * the command to RunCommand, which applies the quote rule and then has one Interpreter run that
 * line and any batch file the line started. The Interpreter handles rem, echo, rd, del, exit and
 * batch starts itself, refuses variables and redirection, and waits for any other line as a
 * program. Its ok and error-level state carries across every line and batch of one run.
 */
#include "winshim/programs/cmdinterp.h"

#include <cctype>
#include <cstdlib>
#include <set>
#include <tuple>
#include <vector>

#include "winshim/kernel32/process_start.h"
#include "win32.h"
#include "winshim/kernel32/paths.h"

namespace winshim {
namespace {

// The interpreter's own limits: a longer line is refused, and batch files
// that start one another again and again are stopped rather than run
// forever (without jumps, that is the only way a batch can loop).
constexpr size_t kMaxLineLength = 8191;
constexpr size_t kMaxBatchStarts = 100;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The interpreter also splits arguments at these.
bool IsDelimiter(char c) { return IsBlank(c) || c == ',' || c == ';' || c == '='; }

// Each byte is cast to unsigned char before tolower, because a negative char value would be out of
// range for it.
std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string TrimLeft(const std::string& s) {
    size_t i = 0;
    while (i < s.size() && IsBlank(s[i])) ++i;
    return s.substr(i);
}

std::string TrimRight(std::string s) {
    while (!s.empty() && IsBlank(s.back())) s.pop_back();
    return s;
}

// Only the end of s is lowered, so tail must already be lower case: "RUN.BAT" with ".bat" gives
// true.
bool EndsWithNoCase(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && Lower(s.substr(s.size() - tail.size())) == tail;
}

// Falls back to the path as given when it cannot be made full, so callers always get a usable
// string; the error is dropped.
std::string FullPath(const std::string& path) {
    std::string full;
    DWORD error = 0;
    return FullWindowsPath(path, full, error) ? full : path;
}

// False both for folders and for paths whose attributes cannot be read.
bool IsExistingFile(const std::string& path) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Whether one of chars stands outside quotes.
bool HasUnquoted(const std::string& line, const char* chars) {
    // Each quote flips the state and is never itself a match, so an unclosed quote hides
    // everything after it.
    bool quoted = false;
    for (char c : line) {
        if (c == '"') quoted = !quoted;
        else if (!quoted && std::string(chars).find(c) != std::string::npos) return true;
    }
    return false;
}

// switches is a set, so "/q /Q" counts once; paths keeps the words in order.
struct Arguments {
    std::set<char> switches;        // upper-case letters given after "/"
    std::vector<std::string> paths;  // quotes removed
};

// Splits a command's arguments as the interpreter does: at blanks and the
// other delimiters outside quotes; "/S/Q" is two switches.
Arguments ParseArguments(const std::string& text) {
    Arguments args;
    size_t i = 0;
    while (i < text.size()) {
        if (IsDelimiter(text[i])) {
            ++i;
            continue;
        }
        // Only the first letter after "/" becomes a switch and the rest of that word is skipped,
        // so "/SQ" gives only S; a "/" followed by a delimiter gives none.
        if (text[i] == '/') {
            ++i;
            if (i < text.size() && !IsDelimiter(text[i]) && text[i] != '/' && text[i] != '"')
                args.switches.insert(static_cast<char>(std::toupper(static_cast<unsigned char>(text[i++]))));
            while (i < text.size() && !IsDelimiter(text[i]) && text[i] != '/' && text[i] != '"') ++i;
            continue;
        }
        std::string word;
        bool quoted = false;
        // Quotes flip the state and are dropped, so delimiters between them stay in the word: "a
        // b",c gives the words "a b" and "c".
        for (; i < text.size() && (quoted || !IsDelimiter(text[i])); ++i) {
            if (text[i] == '"') quoted = !quoted;
            else word.push_back(text[i]);
        }
        args.paths.push_back(word);
    }
    return args;
}

// Runs the lines of one command and of the batch files it starts; a started batch is only recorded
// in next_ and is read later by RunPendingBatch.
class Interpreter {
public:
    explicit Interpreter(const StepReport& report) : report_(report) {}

    bool ok() const { return ok_; }
    // The error level as the interpreter keeps it: the exit code of the last
    // program, 1 after a command that failed, or what "exit N" gave.
    DWORD errorLevel() const { return errorLevel_; }

    // One line of a batch, or the command given after /C. The line ends at
    // its first NUL, as Windows reads it: what follows never reaches a path.
    void RunLine(const std::string& whole) {
        const std::string raw = whole.substr(0, whole.find('\0'));
        size_t i = 0;
        while (i < raw.size() && (IsBlank(raw[i]) || raw[i] == '@')) ++i;
        const std::string line = TrimRight(raw.substr(i));
        if (line.empty() || line[0] == ':') return;  // blank line, label or "::" remark
        size_t verbEnd = 0;
        while (verbEnd < line.size() && std::isalpha(static_cast<unsigned char>(line[verbEnd]))) ++verbEnd;
        std::string verb = Lower(line.substr(0, verbEnd));
        // Leading letters count as a built-in verb only when the line ends there or one of these
        // characters follows: "echo.hi" is echo, but "echo1" has no verb and goes to StartBatch as
        // a whole.
        const bool verbAlone =
            verbEnd == line.size() || std::string(" \t,;=/\"(.+[]").find(line[verbEnd]) != std::string::npos;
        if (!verbAlone) verb.clear();
        // Checked before the refusals below, so a remark holding % or & is still accepted.
        if (verb == "rem") return;
        // Any % is refused, even inside quotes.
        if (line.find('%') != std::string::npos) return Unsupported("variables", line);
        if (HasUnquoted(line, "&|<>^")) return Unsupported("redirection, pipes and chained commands", line);
        // rest begins at the character right after the verb, so Echo still sees its separator.
        const std::string rest = line.substr(verbEnd);
        if (verb == "echo") return Echo(rest);
        if (verb == "rd" || verb == "rmdir") return RemoveFolders(verb, ParseArguments(rest));
        if (verb == "del" || verb == "erase") return DeleteFiles(verb, ParseArguments(rest));
        if (verb == "exit") return Exit(ParseArguments(rest));
        StartBatch(line);
    }

    // Only records the file; nothing runs until RunPendingBatch.
    void StartBatchFile(const std::string& path) { next_ = FullPath(path); }

    // Runs the batch file that a line started, and any that it hands on to.
    void RunPendingBatch() {
        // Counts across the whole chain, so the 101st start is refused and ends the run.
        size_t starts = 0;
        while (!next_.empty() && !exit_) {
            const std::string path = next_;
            next_.clear();
            if (++starts > kMaxBatchStarts)
                return Fail("batch " + path + ": not started; " + std::to_string(kMaxBatchStarts) +
                            " batch files started one another");
            Say("batch " + path + ": started");
            // Byte offset of the next line; the file is reopened for each line, so changes the
            // batch makes to its own file are seen.
            uint64_t offset = 0;
            for (;;) {
                std::string line;
                DWORD error = 0;
                const Read read = ReadLine(path, offset, line, error);
                if (read == Read::End) break;
                if (read == Read::Gone) {
                    // Windows reads the batch line by line: once the file is
                    // gone (a batch that deletes itself), the batch ends.
                    if (offset == 0) Fail("batch " + path + ": cannot be read, " + DescribeError(error));
                    else Say("batch " + path + ": the batch file is gone; the batch ends");
                    break;
                }
                // An overlong line is a failure, but the batch goes on with the next line.
                if (read == Read::TooLong) Fail("batch " + path + ": line too long, skipped");
                else RunLine(line);
                // Starting another batch file hands control to it for good.
                if (!next_.empty() || exit_) break;
            }
        }
    }

private:
    // End means nothing was left at the offset; Gone means the file could not be opened.
    enum class Read { Line, TooLong, End, Gone };

    void Say(const std::string& text) { report_("cmd: " + text); }
    // ok_ stays false for the rest of the run, while a later program can still replace the error
    // level.
    void Fail(const std::string& text) {
        ok_ = false;
        errorLevel_ = 1;
        Say(text);
    }

    // "exit [/B] [code]": /B ends only the batch, which is the same here.
    void Exit(const Arguments& args) {
        // Set even when the code is not a number, in which case the error level is kept; "exit /B
        // 2" gives 2, since /B is parsed as a switch.
        exit_ = true;
        if (args.paths.empty()) return;
        char* end = nullptr;
        const long code = std::strtol(args.paths[0].c_str(), &end, 10);
        if (end && *end == '\0') errorLevel_ = static_cast<DWORD>(code);
    }
    void Unsupported(const std::string& what, const std::string& line) {
        Fail("not supported (" + what + "): " + line);
    }

    // rest.substr(1) drops the one separator after the verb: "echo.hi" shows "hi", and "echo.on"
    // shows "on" because only a blank separator makes on or off a setting.
    void Echo(const std::string& rest) {
        if (rest.empty()) return Say(std::string("echo: ECHO is ") + (echo_ ? "on." : "off."));
        const std::string text = rest.substr(1);
        const std::string word = Lower(TrimRight(TrimLeft(text)));
        if (IsBlank(rest[0]) && (word == "on" || word == "off")) {
            echo_ = word == "on";
            return;
        }
        Say("echo: " + text);
    }

    // Refuses switches the command does not know here; false when none is left to do.
    bool CheckArguments(const std::string& verb, const Arguments& args, const char* known) {
        for (char s : args.switches)
            if (std::string(known).find(s) == std::string::npos) {
                Unsupported(std::string("switch /") + s, verb);
                return false;
            }
        if (args.paths.empty()) {
            Fail(verb + ": the syntax of the command is incorrect");
            return false;
        }
        return true;
    }

    void RemoveFolders(const std::string& verb, const Arguments& args) {
        if (!CheckArguments(verb, args, "SQ")) return;
        const bool tree = args.switches.count('S') != 0;
        for (const std::string& path : args.paths) {
            const std::string full = FullPath(path);
            const std::string step = verb + (tree ? " /S " : " ") + full;
            // /S without /Q is refused for that path alone; the other paths are still handled.
            if (tree && !args.switches.count('Q')) {
                Fail(step + ": asks for a confirmation that nobody gives here; left alone");
                continue;
            }
            if (tree) {
                // Existence and folder checks happen only with /S; without it RemoveDirectoryA
                // alone decides and reports.
                const DWORD attributes = GetFileAttributesA(full.c_str());
                if (attributes == INVALID_FILE_ATTRIBUTES) {
                    Fail(step + ": failed, " + DescribeError(GetLastError()));
                    continue;
                }
                if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
                    Fail(step + ": failed, " + DescribeError(ERROR_DIRECTORY));
                    continue;
                }
                // A link goes alone: what it leads to is not its folder's.
                if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) EmptyFolder(step, full);
            }
            // Fails when EmptyFolder left anything inside, and that error is the one reported.
            if (RemoveDirectoryA(full.c_str())) Say(step + ": removed");
            else Fail(step + ": failed, " + DescribeError(GetLastError()));
        }
    }

    // What "rd /S" removes below a folder: read-only files too. Never goes
    // into "." or ".." or the folder itself, whatever a search gives back,
    // nor through a link: the link is removed, what it leads to stays.
    void EmptyFolder(const std::string& step, const std::string& folder) {
        // Entries are gathered and the search is closed before anything is removed.
        WIN32_FIND_DATAA found{};
        HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
        // A failed search removes nothing here; the caller's RemoveDirectoryA then reports the
        // folder.
        if (search == INVALID_HANDLE_VALUE) return;
        const std::string self = Lower(FullPath(folder));
        std::vector<std::tuple<std::string, bool, bool>> entries;
        do {
            const std::string name = found.cFileName;
            const std::string path = folder + "\\" + name;
            if (name != "." && name != ".." && Lower(FullPath(path)) != self)
                entries.emplace_back(path, (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0,
                                     (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0);
        } while (FindNextFileA(search, &found));
        FindClose(search);
        for (const auto& [path, isFolder, isLink] : entries) {
            // Real folders are emptied depth first; files and links get plain attributes first so
            // a read-only one can be removed.
            if (isFolder && !isLink) EmptyFolder(step, path);
            else SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            // A failure is reported and the loop continues, so the rest of the folder is still
            // removed.
            if (!(isFolder ? RemoveDirectoryA(path.c_str()) : DeleteFileA(path.c_str())))
                Fail(step + ": cannot remove " + path + ", " + DescribeError(GetLastError()));
        }
    }

    // A path naming a folder becomes folder\* and is handled as a pattern: "del C:\t" on a folder
    // gives "C:\t\*" and needs /Q.
    void DeleteFiles(const std::string& verb, const Arguments& args) {
        if (!CheckArguments(verb, args, "FQ")) return;
        const bool force = args.switches.count('F') != 0;
        for (const std::string& path : args.paths) {
            std::string full = FullPath(path);
            const DWORD attributes = GetFileAttributesA(full.c_str());
            const bool folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
            if (folder) full += "\\*";
            const std::string name = full.substr(full.rfind('\\') + 1);
            // A name without * or ? that is not a folder is deleted by itself and must exist.
            if (!folder && name.find_first_of("*?") == std::string::npos) {
                DeleteOne(verb, full, attributes, force, true);
                continue;
            }
            // Only "*" and "*.*" ask for confirmation; "*.log" is deleted without /Q.
            if ((name == "*" || name == "*.*") && !args.switches.count('Q')) {
                Fail(verb + " " + full + ": asks for a confirmation that nobody gives here; left alone");
                continue;
            }
            DeleteMatching(verb, full, force);
        }
    }

    // Matches are gathered and the search is closed before any file is deleted.
    void DeleteMatching(const std::string& verb, const std::string& pattern, bool force) {
        const std::string folder = pattern.substr(0, pattern.rfind('\\'));
        WIN32_FIND_DATAA found{};
        std::vector<std::pair<std::string, DWORD>> files;
        HANDLE search = FindFirstFileA(pattern.c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                // A pattern passes over hidden and system files.
                if (!(found.dwFileAttributes &
                      (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)))
                    files.emplace_back(folder + "\\" + found.cFileName, found.dwFileAttributes);
            } while (FindNextFileA(search, &found));
            FindClose(search);
        }
        // A pattern matching only folders, hidden or system files is also reported as not found.
        if (files.empty()) Fail(verb + " " + pattern + ": could not find it");
        // named is false here, so the attributes come from the search and the existence check is
        // skipped.
        for (const auto& [path, attributes] : files) DeleteOne(verb, path, attributes, force, false);
    }

    // Without force a read-only file stays and DeleteFileA's error is reported; with force only
    // the read-only bit is cleared.
    void DeleteOne(const std::string& verb, const std::string& path, DWORD attributes, bool force, bool named) {
        const std::string step = verb + " " + path;
        // A hidden or system file named alone is not found either.
        if (named && (attributes == INVALID_FILE_ATTRIBUTES ||
                      (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM))))
            return Fail(step + ": could not find it");
        if (force && (attributes & FILE_ATTRIBUTE_READONLY))
            SetFileAttributesA(path.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
        if (DeleteFileA(path.c_str())) Say(step + ": deleted");
        else Fail(step + ": failed, " + DescribeError(GetLastError()));
    }

    // A line that names a batch file starts it; anything else is not run here.
    void StartBatch(const std::string& line) {
        std::string program, rest;
        if (SplitProgram(line, program, rest)) {
            std::vector<std::string> candidates;
            if (EndsWithNoCase(program, ".bat") || EndsWithNoCase(program, ".cmd")) candidates = {program};
            else if (program.find('.', program.find_last_of("\\/:") + 1) == std::string::npos)
                candidates = {program + ".bat", program + ".cmd"};
            for (const std::string& candidate : candidates)
                if (IsExistingFile(candidate)) {
                    // Only the batch file is recorded; RunPendingBatch starts it once this line is
                    // done.
                    next_ = FullPath(candidate);
                    return;
                }
        }
        // Any other line is a program, which the interpreter waits for.
        DWORD exitCode = 0;
        const DWORD error = RunProgramStep(line, report_, "cmd: ", exitCode);
        // Any exit code becomes the error level, but a nonzero one does not make the run fail.
        if (error == ERROR_SUCCESS) errorLevel_ = exitCode;
        else if (error == ERROR_FILE_NOT_FOUND) Unsupported("not a command known here", line);
        else Fail("program " + line + ": not started, " + DescribeError(error));
    }

    // Opens the file for each line with read, write and delete sharing, seeks to offset and reads
    // 512-byte chunks until a newline; offset moves past that newline only, so bytes read beyond
    // it are read again next time.
    Read ReadLine(const std::string& path, uint64_t& offset, std::string& line, DWORD& error) {
        HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            error = GetLastError();
            return Read::Gone;
        }
        // SetFilePointer takes the 64-bit offset as two 32-bit halves.
        LONG high = static_cast<LONG>(offset >> 32);
        SetFilePointer(file, static_cast<LONG>(offset & 0xFFFFFFFFu), &high, FILE_BEGIN);
        bool tooLong = false, any = false, ended = false;
        char buffer[512];
        DWORD got = 0;
        while (!ended && ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) {
            any = true;
            DWORD used = 0;
            while (used < got && buffer[used] != '\n') ++used;
            ended = used < got;
            if (!tooLong) line.append(buffer, used);
            // Once past the limit nothing more is appended, but reading goes on to the newline so
            // the next line starts in the right place.
            if (line.size() > kMaxLineLength) tooLong = true;
            offset += used + (ended ? 1 : 0);
        }
        CloseHandle(file);
        // A last line without a newline still comes back as a Line; the call after it gives End.
        if (!any) return Read::End;
        // One trailing carriage return is dropped, so CRLF files read like LF files.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return tooLong ? Read::TooLong : Read::Line;
    }

    // Held by reference: the caller's callback must outlive the Interpreter.
    const StepReport& report_;
    bool ok_ = true;
    DWORD errorLevel_ = 0;
    bool echo_ = true;
    bool exit_ = false;
    std::string next_;  // the batch file that a line started
};

}  // namespace

// Uses the system message text for code with trailing CR, LF and blanks trimmed, giving "error N
// (text)", or just "error N" when there is no text.
std::string DescribeError(unsigned long code) {
    char text[512] = "";
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             static_cast<DWORD>(code), 0, text, sizeof text, nullptr);
    std::string message(text, n);
    while (!message.empty() && (message.back() == '\r' || message.back() == '\n' || message.back() == ' '))
        message.pop_back();
    return "error " + std::to_string(code) + (message.empty() ? "" : " (" + message + ")");
}

// A quoted program ends at the next quote and an unquoted one at the first blank: "C:\Program
// Files\x.exe" /q gives that path and "/q". An unclosed quote or an empty program gives false.
bool SplitProgram(const std::string& commandLine, std::string& program, std::string& rest) {
    const std::string line = TrimLeft(commandLine);
    if (line.empty()) return false;
    size_t end = 0;
    if (line[0] == '"') {
        end = line.find('"', 1);
        if (end == std::string::npos) return false;
        program = line.substr(1, end - 1);
        ++end;
    } else {
        while (end < line.size() && !IsBlank(line[end])) ++end;
        program = line.substr(0, end);
    }
    rest = TrimLeft(line.substr(end));
    return !program.empty();
}

// A bare interpreter name counts; with a folder, the full folder must match the Windows or system
// directory without regard to case, so cmd.exe elsewhere runs as an ordinary program.
bool IsCommandInterpreter(const std::string& program) {
    const size_t sep = program.find_last_of("\\/");
    const std::string name = Lower(sep == std::string::npos ? program : program.substr(sep + 1));
    if (name != "command.com" && name != "cmd.exe" && name != "command" && name != "cmd") return false;
    if (sep == std::string::npos) return true;
    std::string folder;
    DWORD error = 0;
    if (!FullWindowsPath(program.substr(0, sep + 1), folder, error)) return false;
    while (folder.size() > 3 && folder.back() == '\\') folder.pop_back();
    char windows[MAX_PATH] = "", system[MAX_PATH] = "";
    GetWindowsDirectoryA(windows, sizeof windows);
    GetSystemDirectoryA(system, sizeof system);
    return Lower(folder) == Lower(windows) || Lower(folder) == Lower(system);
}

// A start failure returns the error without a report; the caller decides how to word it.
DWORD RunProgramStep(const std::string& commandLine, const StepReport& report, const std::string& prefix,
                     DWORD& exitCode) {
    DWORD error = ERROR_SUCCESS;
    if (!detail::RunProgramAndWait(commandLine, exitCode, error)) return error;
    report(prefix + "program " + commandLine + ": ended with exit code " + std::to_string(exitCode));
    return ERROR_SUCCESS;
}

namespace {

// What a run of the interpreter came to.
struct Outcome {
    bool ok;
    DWORD errorLevel;
};

// A leading quote is kept only when the command has exactly two quotes, nothing from &<>()@^|
// between them, and the quoted text names an existing file; otherwise the first and last quotes
// go: "x.exe" "arg" becomes x.exe" "arg.
Outcome RunCommand(const std::string& command, const StepReport& report) {
    std::string text = TrimLeft(command);
    if (!text.empty() && text[0] == '"') {
        size_t quotes = 0;
        for (char c : text) quotes += c == '"';
        const size_t close = text.find('"', 1);
        const std::string inside = close == std::string::npos ? "" : text.substr(1, close - 1);
        const bool keep = quotes == 2 && inside.find_first_of("&<>()@^|") == std::string::npos &&
                          IsExistingFile(inside);
        if (!keep) {
            text.erase(0, 1);
            const size_t last = text.rfind('"');
            if (last != std::string::npos) text.erase(last, 1);
        }
    }
    // One Interpreter per command: RunLine first, then RunPendingBatch runs whatever batch that
    // line started.
    Interpreter interpreter(report);
    interpreter.RunLine(text);
    interpreter.RunPendingBatch();
    return {interpreter.ok(), interpreter.errorLevel()};
}

// The interpreter's switches, then the command after /C (or /K).
Outcome RunSwitches(const std::string& arguments, const std::string& commandLine, const StepReport& report) {
    // /S asks for the quotes of the command to be dropped always.
    bool stripQuotes = false;
    const std::string rest = TrimLeft(arguments);
    size_t i = 0;
    // Scanning stops at the first word that is not a switch, which leads to the refusal below.
    while (i < rest.size()) {
        if (IsBlank(rest[i])) {
            ++i;
            continue;
        }
        if (rest[i] != '/' || i + 1 >= rest.size()) break;
        const char s = static_cast<char>(std::toupper(static_cast<unsigned char>(rest[i + 1])));
        // /K runs the command just as /C does, and the text right after the letter is the command:
        // "/Cecho hi" runs "echo hi".
        if (s == 'C' || s == 'K') {
            std::string command = TrimLeft(rest.substr(i + 2));
            // With /S the outer quotes go before RunCommand, which applies its own quote rule only
            // if a quote still leads.
            if (stripQuotes && command.size() >= 2 && command[0] == '"') {
                command.erase(0, 1);
                const size_t last = command.rfind('"');
                if (last != std::string::npos) command.erase(last, 1);
            }
            return RunCommand(command, report);
        }
        if (s == 'S') stripQuotes = true;
        // Other switches, and any letters after the switch letter, are skipped up to a blank or
        // the next "/", so "/Q/S /C x" sees /Q, then /S, then /C.
        i += 2;
        while (i < rest.size() && !IsBlank(rest[i]) && rest[i] != '/') ++i;
    }
    report("not supported (the command interpreter without /C): " + commandLine);
    return {false, 1};
}

}  // namespace

// Only success is returned: for a plain program that means it started, whatever its exit code; for
// the interpreter the error level is dropped.
bool RunCommandLine(const std::string& commandLine, const StepReport& report) {
    std::string program, rest;
    if (!SplitProgram(commandLine, program, rest)) {
        report("command line not understood: " + commandLine);
        return false;
    }
    if (!IsCommandInterpreter(program)) {
        DWORD exitCode = 0;
        const DWORD error = RunProgramStep(commandLine, report, "", exitCode);
        if (error != ERROR_SUCCESS) report("program " + commandLine + ": not started, " + DescribeError(error));
        return error == ERROR_SUCCESS;
    }
    return RunSwitches(rest, commandLine, report).ok;
}

// The error level is returned instead of ok; "cmd " + arguments is used only in the refusal
// message.
int RunInterpreter(const std::string& arguments, const StepReport& report) {
    return static_cast<int>(RunSwitches(arguments, "cmd " + arguments, report).errorLevel);
}

// Skips switch parsing and runs the command as if given after /C.
bool RunInterpreterCommand(const std::string& command, const StepReport& report) {
    return RunCommand(command, report).ok;
}

// No line is run first: the batch file is the run's only start.
bool RunBatchFile(const std::string& path, const StepReport& report) {
    Interpreter interpreter(report);
    interpreter.StartBatchFile(path);
    interpreter.RunPendingBatch();
    return interpreter.ok();
}

}  // namespace winshim
