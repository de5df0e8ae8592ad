// A program for tests that start processes in a machine image. Its arguments
// are commands, done in order:
//   exit N                  end with exit code N (the last command, if any)
//   sleep MS                sleep
//   hold-mutex NAME MS      take the named mutex, keep it for MS, release it
//   write-cmdline FILE      write to FILE (a Windows path), one per line: the
//                           command line, the current directory, the show
//                           command and "normaluser" or "fulluser"
//   write-args FILE         write the arguments after this one, one per line,
//                           and end (exit code 0)
//   start PROGRAM ARGS...   start PROGRAM with the arguments after it (all
//                           the rest), without waiting, and end (exit code 0)
// Without an "exit" it ends with 0; a command that fails ends it with 100.
// Copied into an image under another name (in place of a program that others
// start with their own command line) and given a file of its own Windows path
// with ".commands" in place of ".exe", it takes its commands from that file,
// blank-separated, and ignores its arguments.
#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "win32.h"

namespace {

constexpr int kFailed = 100;

bool WriteText(const std::string& path, const std::string& text) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
                    written == text.size();
    CloseHandle(file);
    return ok;
}

// Whether this process runs with an administrator's rights removed: what a
// Safer token gives the programs started with it. Such a token keeps the
// Administrators group for deny only.
bool RunsAsNormalUser() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    DWORD size = 0;
    GetTokenInformation(token, TokenGroups, nullptr, 0, &size);
    std::vector<BYTE> buffer(size);
    const bool read = size && GetTokenInformation(token, TokenGroups, buffer.data(), size, &size);
    CloseHandle(token);
    if (!read) return false;
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    PSID administrators = nullptr;
    if (!AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                                  &administrators))
        return false;
    const auto* groups = reinterpret_cast<const TOKEN_GROUPS*>(buffer.data());
    bool denyOnly = false;
    for (DWORD i = 0; i < groups->GroupCount; ++i)
        if (EqualSid(groups->Groups[i].Sid, administrators))
            denyOnly = (groups->Groups[i].Attributes & SE_GROUP_USE_FOR_DENY_ONLY) != 0;
    FreeSid(administrators);
    return denyOnly;
}

bool WriteStart(const std::string& path) {
    char directory[MAX_PATH + 1] = "";
    GetCurrentDirectoryA(sizeof directory, directory);
    STARTUPINFOA startup{};
    GetStartupInfoA(&startup);
    return WriteText(path, std::string(GetCommandLineA()) + "\r\n" + directory + "\r\n" +
                               std::to_string(startup.wShowWindow) + "\r\n" +
                               (RunsAsNormalUser() ? "normaluser" : "fulluser") + "\r\n");
}

bool HoldMutex(const std::string& name, DWORD milliseconds) {
    HANDLE mutex = CreateMutexA(nullptr, FALSE, name.c_str());
    if (!mutex) return false;
    const DWORD waited = WaitForSingleObject(mutex, INFINITE);
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
        CloseHandle(mutex);
        return false;
    }
    Sleep(milliseconds);
    ReleaseMutex(mutex);
    CloseHandle(mutex);
    return true;
}

DWORD Number(const char* text) { return static_cast<DWORD>(std::strtoul(text, nullptr, 0)); }

}  // namespace

// The commands of a renamed copy; empty for testprog itself.
std::vector<std::string> CommandsOfRenamedCopy() {
    char own[MAX_PATH + 1] = "";
    const DWORD n = GetModuleFileNameA(nullptr, own, MAX_PATH);
    std::string path(own, n < MAX_PATH ? n : 0);
    const size_t name = path.find_last_of('\\') + 1;
    std::string lower = path.substr(name);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower.empty() || lower == "testprog.exe" || lower == "testprog") return {};
    const size_t dot = path.find_last_of('.');
    if (dot != std::string::npos && dot > name) path.erase(dot);
    HANDLE file = CreateFileA((path + ".commands").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {};
    std::vector<std::string> commands{"testprog"};
    std::string text;
    char buffer[512];
    DWORD read = 0;
    while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0) text.append(buffer, read);
    CloseHandle(file);
    std::string word;
    for (char c : text + " ") {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            if (!word.empty()) commands.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    return commands;
}

int main(int argc, char** argv) {
    std::vector<std::string> renamed = CommandsOfRenamedCopy();
    std::vector<char*> words;
    if (!renamed.empty()) {
        for (std::string& word : renamed) words.push_back(&word[0]);
        argc = static_cast<int>(words.size());
        argv = words.data();
    }
    for (int i = 1; i < argc; ++i) {
        const std::string command = argv[i];
        const int left = argc - i - 1;
        // Through ExitProcess, so that codes above 255 (3010 ...) reach the starter.
        if (command == "exit" && left >= 1) ExitProcess(static_cast<UINT>(Number(argv[i + 1])));
        if (command == "sleep" && left >= 1) {
            Sleep(Number(argv[++i]));
        } else if (command == "hold-mutex" && left >= 2) {
            if (!HoldMutex(argv[i + 1], Number(argv[i + 2]))) return kFailed;
            i += 2;
        } else if (command == "write-cmdline" && left >= 1) {
            if (!WriteStart(argv[++i])) return kFailed;
        } else if (command == "write-args" && left >= 1) {
            std::string text;
            for (int j = i + 2; j < argc; ++j) text += std::string(argv[j]) + "\n";
            return WriteText(argv[i + 1], text) ? 0 : kFailed;
        } else if (command == "start" && left >= 1) {
            std::string line = std::string("\"") + argv[i + 1] + "\"";
            for (int j = i + 2; j < argc; ++j) line += std::string(" ") + argv[j];
            STARTUPINFOA si{};
            si.cb = sizeof si;
            PROCESS_INFORMATION info{};
            if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &info))
                return kFailed;
            CloseHandle(info.hThread);
            CloseHandle(info.hProcess);
            return 0;
        } else {
            return kFailed;
        }
    }
    return 0;
}
