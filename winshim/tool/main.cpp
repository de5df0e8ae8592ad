// The winshim command: makes machine images and reads and writes their registry.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "win32.h"
#include "winshim/image.h"
#include "winshim/reboot.h"
#include "winshim/regfile.h"

namespace fs = std::filesystem;

namespace {

// Writes the help text to the given stream: standard output for an explicit help request, standard
// error after a usage error. The OS names listed are the ones KnownOperatingSystems returns.
void PrintUsage(std::ostream& out) {
    out << "usage: winshim <command> ...\n"
           "\n"
           "The machine image in use is $WINSHIM_ROOT, else $XDG_DATA_HOME/winshim/machine,\n"
           "else ~/.local/share/winshim/machine; it is created as a Windows "
        << winshim::DefaultOperatingSystem()
        << " machine on first use.\n"
           "\n"
           "  winshim init [--os NAME] [--force] [DIR]\n"
           "      Write a ready machine image into DIR (default: the image in use).\n"
           "      --force replaces an image that is already there.\n"
           "      NAME is one of:";
    for (const std::string& os : winshim::KnownOperatingSystems()) out << " " << os;
    out << " (default " << winshim::DefaultOperatingSystem()
        << ").\n"
           "  winshim reg import FILE\n"
           "      Apply a .reg file (\"Windows Registry Editor Version 5.00\" or REGEDIT4).\n"
           "  winshim reg export ROOT\\KEY [FILE]\n"
           "      Write the key and everything below it as .reg text (to FILE in UTF-16, else to\n"
           "      standard output in UTF-8). ROOT: HKLM, HKCU, HKU, HKCR, HKCC or their long names.\n"
           "  winshim reg query ROOT\\KEY [VALUE]\n"
           "      List the key's values and sub-keys, or one value.\n"
           "  winshim device add INSTANCE-ID --hardware-id ID [--hardware-id ID ...]\n"
           "        [--compatible-id ID ...] [--class NAME] [--class-guid {GUID}] [--desc TEXT]\n"
           "        [--driver KEY] [--service NAME] [--absent] [--disabled] [--problem N]\n"
           "      Put a plug-and-play device into the image (ENUMERATOR\\DEVICE\\INSTANCE, e.g.\n"
           "      USB\\VID_04B8&PID_0005\\1). It is connected unless --absent; --problem gives its\n"
           "      node a problem code. A device with the same instance id is replaced.\n"
           "  winshim reboot\n"
           "      Do what a restart of Windows does: carry out the pending renames and deletions,\n"
           "      then the RunOnce commands; print each step (also written to journal.log).\n"
           "      Exit status 1 when a step failed.\n"
           "  winshim --help\n";
}

// Only the entries that make up an image are removed, never anything else in DIR.
bool RemoveImage(const std::string& dir, std::string& error) {
    std::error_code ec;
    // Iteration stops at the first error from opening or advancing the directory. The names
    // matched are the fixed image entries plus any entry whose name begins with registry.db or
    // drive_; rfind at position 0 is a prefix test.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        bool ours = name == "machine.ini" || name.rfind("registry.db", 0) == 0 || name.rfind("drive_", 0) == 0 ||
                    name == "network" || name == "run" || name == "journal.log";
        if (!ours) continue;
        // remove_all deletes whole subtrees, such as a drive directory; the first failure ends the
        // removal and is reported with its path.
        fs::remove_all(it->path(), ec);
        if (ec) {
            error = "cannot remove " + it->path().string() + ": " + ec.message();
            return false;
        }
    }
    return true;
}

// Parses [--os NAME] [--force] [DIR] in any order; a second directory, an unknown option or --os
// without a value prints usage and returns 2. An existing image, recognised by its machine.ini, is
// kept unless --force is given; with --force only the image's own entries are removed before
// InitMachine writes the new image. The exit status is 0 on success and 1 on any failure.
int Init(const std::vector<std::string>& args) {
    std::string os = winshim::DefaultOperatingSystem();
    std::string dir;
    bool force = false;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--os" && i + 1 < args.size()) {
            os = args[++i];
        } else if (args[i] == "--force") {
            force = true;
        } else if (!args[i].empty() && args[i][0] != '-' && dir.empty()) {
            dir = args[i];
        } else {
            PrintUsage(std::cerr);
            return 2;
        }
    }
    // With no DIR, the configured image root is used, as the usage text describes.
    if (dir.empty()) dir = winshim::ConfiguredImageRoot();
    std::error_code ec;
    std::string error;
    // An error from exists counts as no image, so init goes ahead.
    if (fs::exists(fs::path(dir) / "machine.ini", ec)) {
        if (!force) {
            std::cerr << "winshim init: " << dir << " already holds a machine image (use --force to replace it)\n";
            return 1;
        }
        if (!RemoveImage(dir, error)) {
            std::cerr << "winshim init: " << error << "\n";
            return 1;
        }
    }
    if (!winshim::InitMachine(dir, os, error)) {
        std::cerr << "winshim init: " << error << "\n";
        return 1;
    }
    std::cout << "Windows " << os << " machine written to " << dir << "\n";
    return 0;
}

// Registry text is in the machine's ANSI code page; the terminal wants UTF-8.
std::string ToDisplay(const std::string& ansi) {
    if (ansi.empty()) return ansi;
    // Converts through UTF-16, from ANSI to wide and then from wide to UTF-8, with a sizing call
    // before each step. If the ANSI text cannot be converted, the bytes are returned unchanged.
    // Lengths are passed explicitly, so no terminator is added or expected.
    int n = MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), nullptr, 0);
    if (n <= 0) return ansi;
    std::u16string wide(static_cast<size_t>(n), u'\0');
    MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), wide.data(), n);
    int m = WideCharToMultiByte(CP_UTF8, 0, wide.data(), n, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(m > 0 ? m : 0), '\0');
    if (m > 0) WideCharToMultiByte(CP_UTF8, 0, wide.data(), n, out.data(), m, nullptr, nullptr);
    return out;
}

// Maps a registry type code to its name for query output; any code not listed prints as
// REG_UNKNOWN.
const char* TypeName(DWORD type) {
    switch (type) {
        case REG_NONE: return "REG_NONE";
        case REG_SZ: return "REG_SZ";
        case REG_EXPAND_SZ: return "REG_EXPAND_SZ";
        case REG_BINARY: return "REG_BINARY";
        case REG_DWORD: return "REG_DWORD";
        case REG_DWORD_BIG_ENDIAN: return "REG_DWORD_BIG_ENDIAN";
        case REG_LINK: return "REG_LINK";
        case REG_MULTI_SZ: return "REG_MULTI_SZ";
        case REG_QWORD: return "REG_QWORD";
        default: return "REG_UNKNOWN";
    }
}

// Renders value data the way query prints it. Strings stop at the first NUL or at the end of the
// data, whichever comes first.
std::string FormatData(DWORD type, const std::vector<BYTE>& data) {
    char buf[32];
    switch (type) {
        case REG_SZ:
        case REG_EXPAND_SZ:
            return std::string(reinterpret_cast<const char*>(data.data()), strnlen(reinterpret_cast<const char*>(data.data()), data.size()));
        case REG_MULTI_SZ: {
            std::string out;
            size_t pos = 0;
            // The strings are joined with a literal backslash-zero, and the list ends at an empty
            // string or at the end of the data: the bytes a\0b\0\0 print as a\0b.
            while (pos < data.size() && data[pos]) {
                size_t len = strnlen(reinterpret_cast<const char*>(data.data()) + pos, data.size() - pos);
                if (!out.empty()) out += "\\0";
                out.append(reinterpret_cast<const char*>(data.data()) + pos, len);
                pos += len + 1;
            }
            return out;
        }
        case REG_DWORD:
            // Only exactly four bytes are read, as a little-endian number: 01 02 00 00 prints
            // 0x201. Any other length falls through to the hex dump.
            if (data.size() == 4) {
                std::snprintf(buf, sizeof buf, "0x%x",
                              static_cast<unsigned>(data[0] | (data[1] << 8) | (data[2] << 16) |
                                                    (static_cast<unsigned>(data[3]) << 24)));
                return buf;
            }
            [[fallthrough]];
        // Every other type, and a DWORD of the wrong size, prints as uppercase hex pairs with no
        // separators.
        default: {
            std::string out;
            for (BYTE b : data) {
                std::snprintf(buf, sizeof buf, "%02X", b);
                out += buf;
            }
            return out;
        }
    }
}

// "HKLM\Software" -> predefined handle and sub-key.
bool SplitRoot(const std::string& path, HKEY& root, std::string& sub) {
    // The root name is everything before the first backslash, upper-cased so that hklm and HKLM
    // match alike. A path with no backslash, or one that ends at it, opens the root itself with an
    // empty sub-key.
    size_t sep = path.find('\\');
    std::string name = path.substr(0, sep);
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    struct {
        const char* s;
        const char* l;
        HKEY key;
    } roots[] = {{"HKLM", "HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE}, {"HKCU", "HKEY_CURRENT_USER", HKEY_CURRENT_USER},
                 {"HKU", "HKEY_USERS", HKEY_USERS},                   {"HKCR", "HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
                 {"HKCC", "HKEY_CURRENT_CONFIG", HKEY_CURRENT_CONFIG}};
    for (const auto& r : roots)
        if (name == r.s || name == r.l) {
            root = r.key;
            sub = sep == std::string::npos ? "" : path.substr(sep + 1);
            return true;
        }
    return false;
}

// Prints the key's path, then either the one named value or every value, a blank line and one line
// per sub-key. The exit status is 2 for an unknown root, 1 when the key cannot be opened or the
// named value is missing, and 0 otherwise.
int Query(const std::string& path, const std::string* valueName) {
    HKEY root = nullptr;
    std::string sub;
    if (!SplitRoot(path, root, sub)) {
        std::cerr << "winshim reg query: unknown root key in " << path << "\n";
        return 2;
    }
    HKEY key = nullptr;
    LONG rc = RegOpenKeyExA(root, sub.c_str(), 0, KEY_READ, &key);
    if (rc != ERROR_SUCCESS) {
        std::cerr << "winshim reg query: cannot open " << path << " (error " << rc << ")\n";
        return 1;
    }
    auto printValue = [](const std::string& name, DWORD type, const std::vector<BYTE>& data) {
        // An empty name stands for the key's default value, shown as (Default).
        std::cout << "    " << (name.empty() ? "(Default)" : ToDisplay(name)) << "    " << TypeName(type) << "    "
                  << ToDisplay(FormatData(type, data)) << "\n";
    };
    std::cout << path << "\n";
    int status = 0;
    if (valueName) {
        DWORD type = 0, size = 0;
        // A sizing call comes first, then the read into a buffer of that size; the buffer is then
        // trimmed to the size the read reports.
        rc = RegQueryValueExA(key, valueName->c_str(), nullptr, &type, nullptr, &size);
        std::vector<BYTE> data(size);
        if (rc == ERROR_SUCCESS) rc = RegQueryValueExA(key, valueName->c_str(), nullptr, &type, data.data(), &size);
        if (rc == ERROR_SUCCESS) {
            data.resize(size);
            printValue(*valueName, type, data);
        } else {
            std::cerr << "winshim reg query: no value " << *valueName << " (error " << rc << ")\n";
            status = 1;
        }
    } else {
        // Enumeration ends at the first index that fails, including the first index past the last
        // value. Each value is asked for twice, first for its size and then for its data, and
        // nameLen must be reset between the calls because the first call overwrote it.
        for (DWORD i = 0;; ++i) {
            char name[16384];
            DWORD nameLen = sizeof name, type = 0, size = 0;
            if (RegEnumValueA(key, i, name, &nameLen, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) break;
            std::vector<BYTE> data(size);
            nameLen = sizeof name;
            if (RegEnumValueA(key, i, name, &nameLen, nullptr, &type, data.data(), &size) != ERROR_SUCCESS) break;
            data.resize(size);
            printValue(name, type, data);
        }
        std::cout << "\n";
        for (DWORD i = 0;; ++i) {
            char name[256];
            DWORD nameLen = sizeof name;
            if (RegEnumKeyExA(key, i, name, &nameLen, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
            std::cout << path << (path.back() == '\\' ? "" : "\\") << ToDisplay(name) << "\n";
        }
    }
    RegCloseKey(key);
    return status;
}

// Dispatches the three reg subcommands by name and argument count; anything else prints usage and
// returns 2.
int Reg(const std::vector<std::string>& args) {
    std::string error;
    if (args.size() == 2 && args[0] == "import") {
        if (!winshim::ImportRegFile(args[1], error)) {
            std::cerr << "winshim reg import: " << error << "\n";
            return 1;
        }
        return 0;
    }
    if ((args.size() == 2 || args.size() == 3) && args[0] == "export") {
        std::string text;
        if (!winshim::ExportRegKey(args[1], text, error)) {
            std::cerr << "winshim reg export: " << error << "\n";
            return 1;
        }
        if (args.size() == 2) {
            std::cout << text;
            // Standard output is checked so that a failed write gives status 1.
            return std::cout.good() ? 0 : 1;
        }
        std::ofstream out(args[2], std::ios::binary | std::ios::trunc);
        // A file gets the text converted by RegTextToUtf16File, written in binary mode so that no
        // bytes are altered on the way.
        out << winshim::RegTextToUtf16File(text);
        // Closing before the check makes errors from flushing the last bytes count as well.
        out.close();
        if (!out) {
            std::cerr << "winshim reg export: cannot write " << args[2] << "\n";
            return 1;
        }
        return 0;
    }
    if ((args.size() == 2 || args.size() == 3) && args[0] == "query")
        return Query(args[1], args.size() == 3 ? &args[2] : nullptr);
    PrintUsage(std::cerr);
    return 2;
}

// Requires add followed by an instance id that does not look like an option. Each option is a
// flag, a repeatable id, a number or one of the text fields in texts. An unknown option, an option
// missing its value, or a device with no hardware id prints an error with status 2; a failure in
// AddDevice gives 1.
int DeviceCommand(const std::vector<std::string>& args) {
    if (args.size() < 2 || args[0] != "add" || args[1].empty() || args[1][0] == '-') {
        PrintUsage(std::cerr);
        return 2;
    }
    winshim::DeviceSpec device;
    device.instanceId = args[1];
    // Lists the options that copy their value straight into a text field of the spec; when an
    // option is repeated, its last value is kept.
    const std::pair<const char*, std::string*> texts[] = {
        {"--class", &device.className}, {"--class-guid", &device.classGuid}, {"--desc", &device.description},
        {"--driver", &device.driver},   {"--service", &device.service}};
    for (size_t i = 2; i < args.size(); ++i) {
        const std::string& option = args[i];
        const bool hasValue = i + 1 < args.size();
        bool known = true;
        if (option == "--absent") {
            device.present = false;
        } else if (option == "--disabled") {
            device.disabled = true;
        } else if (option == "--hardware-id" && hasValue) {
            device.hardwareIds.push_back(args[++i]);
        } else if (option == "--compatible-id" && hasValue) {
            device.compatibleIds.push_back(args[++i]);
        } else if (option == "--problem" && hasValue) {
            char* end = nullptr;
            // Base 0 accepts decimal, 0x hex or leading-zero octal. Trailing characters, or a
            // value beyond 32 bits, make the option unknown.
            unsigned long problem = std::strtoul(args[++i].c_str(), &end, 0);
            known = end && *end == '\0' && problem <= 0xFFFFFFFFul;
            device.problem = static_cast<DWORD>(problem);
        } else {
            known = false;
            for (const auto& text : texts)
                if (option == text.first && hasValue) {
                    *text.second = args[++i];
                    known = true;
                }
        }
        if (!known) {
            PrintUsage(std::cerr);
            return 2;
        }
    }
    if (device.hardwareIds.empty()) {
        std::cerr << "winshim device add: a device needs at least one --hardware-id\n";
        return 2;
    }
    std::string error;
    if (!winshim::AddDevice(device, error)) {
        std::cerr << "winshim device add: " << error << "\n";
        return 1;
    }
    return 0;
}

}  // namespace

// The first argument picks the command and the rest go to it. The exit status is 0 on success, 1
// on a failed operation and 2 on a usage error.
int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        PrintUsage(std::cerr);
        return 2;
    }
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        PrintUsage(std::cout);
        return 0;
    }
    std::vector<std::string> rest(args.begin() + 1, args.end());
    if (args[0] == "init") return Init(rest);
    if (args[0] == "reg") return Reg(rest);
    if (args[0] == "device") return DeviceCommand(rest);
    // reboot takes no arguments. Its report is printed whether or not every step succeeded, and a
    // failed step gives status 1.
    if (args[0] == "reboot" && rest.empty()) {
        std::string report;
        const bool ok = winshim::Reboot(report);
        std::cout << report;
        return ok ? 0 : 1;
    }
    PrintUsage(std::cerr);
    return 2;
}
