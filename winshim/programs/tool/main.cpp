// The winshim command: makes machine images and reads and writes their registry.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "win32.h"
#include "winshim/programs/cmdinterp.h"
#include "winshim/image.h"
#include "winshim/winspool/printimage.h"
#include "winshim/programs/reboot.h"
#include "winshim/programs/sysprograms.h"
#include "winshim/advapi32/regfile.h"
#include "winshim/testing.h"

namespace fs = std::filesystem;

namespace {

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
           "  winshim cmd /C LINE\n"
           "      The image's command interpreter (what cmd.exe and command.com start): run LINE,\n"
           "      a batch file or one command, printing each step. Exit status: the code of\n"
           "      \"exit N\", else that of the last program started, 1 after a failed command.\n"
           "  winshim printer add NAME --driver DRIVER --port PORT [--share SHARE] [--comment TEXT]\n"
           "                     [--location TEXT] [--attributes N]\n"
           "  winshim printer list\n"
           "      Add or list the local printers (the driver and the port must be there).\n"
           "  winshim driver add NAME [--env ENVIRONMENT] [--file DLL] [--data FILE] [--config DLL]\n"
           "  winshim driver list\n"
           "      Add or list printer drivers (ENVIRONMENT: \"Windows NT x86\", \"Windows x64\" or\n"
           "      \"Windows 4.0\"; default the system's own).\n"
           "  winshim port add NAME [--monitor MONITOR]\n"
           "  winshim port list\n"
           "      Add or list printer ports (MONITOR default \"Local Port\").\n"
           "  winshim service NAME [--start-ms MS] [--stop-ms MS] [--wait-hint MS]\n"
           "                       [--checkpoint-ms MS] [--refuse-stop]\n"
           "      Show the service's state, or set how it behaves: how long a start and a stop take\n"
           "      (MS or \"never\"), the wait hint and checkpoint step reported meanwhile, and\n"
           "      whether it refuses to stop. Options not given go back to their defaults (0).\n"
           "  winshim --help\n";
}

// Only the entries that make up an image are removed, never anything else in DIR.
bool RemoveImage(const std::string& dir, std::string& error) {
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        bool ours = name == "machine.ini" || name.rfind("registry.db", 0) == 0 || name.rfind("drive_", 0) == 0 ||
                    name == "network" || name == "run" || name == "journal.log";
        if (!ours) continue;
        fs::remove_all(it->path(), ec);
        if (ec) {
            error = "cannot remove " + it->path().string() + ": " + ec.message();
            return false;
        }
    }
    return true;
}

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
    if (dir.empty()) dir = winshim::ConfiguredImageRoot();
    std::error_code ec;
    std::string error;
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
    int n = MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), nullptr, 0);
    if (n <= 0) return ansi;
    std::u16string wide(static_cast<size_t>(n), u'\0');
    MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), wide.data(), n);
    int m = WideCharToMultiByte(CP_UTF8, 0, wide.data(), n, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(m > 0 ? m : 0), '\0');
    if (m > 0) WideCharToMultiByte(CP_UTF8, 0, wide.data(), n, out.data(), m, nullptr, nullptr);
    return out;
}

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

std::string FormatData(DWORD type, const std::vector<BYTE>& data) {
    char buf[32];
    switch (type) {
        case REG_SZ:
        case REG_EXPAND_SZ:
            return std::string(reinterpret_cast<const char*>(data.data()), strnlen(reinterpret_cast<const char*>(data.data()), data.size()));
        case REG_MULTI_SZ: {
            std::string out;
            size_t pos = 0;
            while (pos < data.size() && data[pos]) {
                size_t len = strnlen(reinterpret_cast<const char*>(data.data()) + pos, data.size() - pos);
                if (!out.empty()) out += "\\0";
                out.append(reinterpret_cast<const char*>(data.data()) + pos, len);
                pos += len + 1;
            }
            return out;
        }
        case REG_DWORD:
            if (data.size() == 4) {
                std::snprintf(buf, sizeof buf, "0x%x",
                              static_cast<unsigned>(data[0] | (data[1] << 8) | (data[2] << 16) |
                                                    (static_cast<unsigned>(data[3]) << 24)));
                return buf;
            }
            [[fallthrough]];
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
        std::cout << "    " << (name.empty() ? "(Default)" : ToDisplay(name)) << "    " << TypeName(type) << "    "
                  << ToDisplay(FormatData(type, data)) << "\n";
    };
    std::cout << path << "\n";
    int status = 0;
    if (valueName) {
        DWORD type = 0, size = 0;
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
            return std::cout.good() ? 0 : 1;
        }
        std::ofstream out(args[2], std::ios::binary | std::ios::trunc);
        out << winshim::RegTextToUtf16File(text);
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

int Usage() {
    PrintUsage(std::cerr);
    return 2;
}

// The exit status of an add command, with the reason when it failed.
int Added(const char* command, bool ok, const std::string& error) {
    if (ok) return 0;
    std::cerr << "winshim " << command << " add: " << error << "\n";
    return 1;
}

// "--name value" options after the positional arguments; false for an
// unknown option or one without its value.
bool Options(const std::vector<std::string>& args, size_t from, const std::vector<std::string>& known,
             const std::vector<std::string>& flags, std::map<std::string, std::string>& out) {
    for (size_t i = from; i < args.size(); ++i) {
        if (std::find(flags.begin(), flags.end(), args[i]) != flags.end()) {
            out[args[i]] = "1";
        } else if (std::find(known.begin(), known.end(), args[i]) != known.end() && i + 1 < args.size()) {
            out[args[i]] = args[i + 1];
            ++i;
        } else {
            return false;
        }
    }
    return true;
}

bool Number(const std::string& text, unsigned long& value) {
    if (text == "never") {
        value = winshim::testing::kNever;
        return true;
    }
    char* end = nullptr;
    value = std::strtoul(text.c_str(), &end, 0);
    return !text.empty() && end && *end == '\0';
}

int Printer(const std::vector<std::string>& args) {
    if (args.size() == 1 && args[0] == "list") {
        for (const winshim::PrinterDescription& p : winshim::ListPrinters())
            std::cout << ToDisplay(p.name) << "\tdriver=" << ToDisplay(p.driver) << "\tport=" << ToDisplay(p.port)
                      << "\tshare=" << ToDisplay(p.share) << "\tattributes=0x" << std::hex << p.attributes
                      << "\tstatus=0x" << p.status << std::dec << "\n";
        return 0;
    }
    std::map<std::string, std::string> o;
    if (args.size() < 2 || args[0] != "add" ||
        !Options(args, 2, {"--driver", "--port", "--share", "--comment", "--location", "--attributes"}, {}, o) ||
        !o.count("--driver") || !o.count("--port")) {
        return Usage();
    }
    winshim::PrinterDescription p;
    p.name = args[1];
    p.driver = o["--driver"];
    p.port = o["--port"];
    p.share = o["--share"];
    p.comment = o["--comment"];
    p.location = o["--location"];
    if (o.count("--attributes") && !Number(o["--attributes"], p.attributes)) {
        return Usage();
    }
    std::string error;
    return Added("printer", winshim::AddPrinter(p, error), error);
}

int Driver(const std::vector<std::string>& args) {
    if (args.size() == 1 && args[0] == "list") {
        for (const winshim::DriverDescription& d : winshim::ListPrinterDrivers())
            std::cout << ToDisplay(d.name) << "\t" << d.environment << "\tversion " << d.version << "\n";
        return 0;
    }
    std::map<std::string, std::string> o;
    if (args.size() < 2 || args[0] != "add" || !Options(args, 2, {"--env", "--file", "--data", "--config"}, {}, o)) {
        return Usage();
    }
    winshim::DriverDescription d;
    d.name = args[1];
    d.environment = o["--env"];
    d.driverFile = o["--file"];
    d.dataFile = o["--data"];
    d.configFile = o["--config"];
    std::string error;
    return Added("driver", winshim::AddPrinterDriver(d, error), error);
}

int Port(const std::vector<std::string>& args) {
    if (args.size() == 1 && args[0] == "list") {
        for (const winshim::PortDescription& p : winshim::ListPorts())
            std::cout << ToDisplay(p.name) << "\t" << ToDisplay(p.monitor) << "\n";
        return 0;
    }
    std::map<std::string, std::string> o;
    if (args.size() < 2 || args[0] != "add" || !Options(args, 2, {"--monitor"}, {}, o)) {
        return Usage();
    }
    winshim::PortDescription p;
    p.name = args[1];
    if (o.count("--monitor")) p.monitor = o["--monitor"];
    std::string error;
    return Added("port", winshim::AddPort(p, error), error);
}

const char* StateName(DWORD state) {
    switch (state) {
        case SERVICE_STOPPED: return "STOPPED";
        case SERVICE_START_PENDING: return "START_PENDING";
        case SERVICE_STOP_PENDING: return "STOP_PENDING";
        case SERVICE_RUNNING: return "RUNNING";
        default: return "UNKNOWN";
    }
}

int Service(const std::vector<std::string>& args) {
    std::map<std::string, std::string> o;
    if (args.empty() ||
        !Options(args, 1, {"--start-ms", "--stop-ms", "--wait-hint", "--checkpoint-ms"}, {"--refuse-stop"}, o)) {
        return Usage();
    }
    if (!o.empty()) {
        winshim::testing::ServiceBehaviour b;
        b.refuseStop = o.count("--refuse-stop") != 0;
        const bool ok = Number(o.count("--start-ms") ? o["--start-ms"] : "0", b.startMs) &&
                        Number(o.count("--stop-ms") ? o["--stop-ms"] : "0", b.stopMs) &&
                        Number(o.count("--wait-hint") ? o["--wait-hint"] : "0", b.waitHint) &&
                        Number(o.count("--checkpoint-ms") ? o["--checkpoint-ms"] : "0", b.checkpointMs);
        if (!ok) {
            PrintUsage(std::cerr);
            return 2;
        }
        if (!winshim::testing::SetServiceBehaviour(args[0].c_str(), b)) {
            std::cerr << "winshim service: the image cannot be written\n";
            return 1;
        }
        return 0;
    }
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    SC_HANDLE service = manager ? OpenServiceA(manager, args[0].c_str(), SERVICE_QUERY_STATUS) : nullptr;
    SERVICE_STATUS status{};
    const bool ok = service && QueryServiceStatus(service, &status);
    const DWORD error = GetLastError();
    if (service) CloseServiceHandle(service);
    if (manager) CloseServiceHandle(manager);
    if (!ok) {
        std::cerr << "winshim service: " << args[0] << ": error " << error << "\n";
        return 1;
    }
    std::cout << args[0] << "\t" << StateName(status.dwCurrentState) << "\tcheckpoint " << status.dwCheckPoint
              << "\twait hint " << status.dwWaitHint << "\n";

    return 0;
}

int DeviceCommand(const std::vector<std::string>& args) {
    if (args.size() < 2 || args[0] != "add" || args[1].empty() || args[1][0] == '-') return Usage();
    winshim::DeviceSpec device;
    device.instanceId = args[1];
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
        if (!known) return Usage();
    }
    if (device.hardwareIds.empty()) {
        std::cerr << "winshim device add: a device needs at least one --hardware-id\n";
        return 2;
    }
    std::string error;
    return Added("device", winshim::AddDevice(device, error), error);
}

}  // namespace

int main(int argc, char** argv) {
    // The image's host tool: on an x64 image it sees the 64-bit registry view.
    winshim::DeclareNativeProgram();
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
    if (args[0] == "cmd") {
        // Started by the layer, the arguments come as one, exactly as written
        // after the interpreter's name; from a shell, they are joined.
        std::string line;
        for (const std::string& arg : rest) line += (line.empty() ? "" : " ") + arg;
        return winshim::RunInterpreter(line, [](const std::string& step) { std::cout << step << std::endl; });
    }
    if (args[0] == "sysprog" && rest.size() == 2) {
        // Started by the layer for a system program of the image: its whole
        // exit code, also above 255, goes to the starter.
        std::fflush(nullptr);
        ExitProcess(static_cast<UINT>(winshim::RunSystemProgramLine(rest[0], rest[1])));
    }
    if (args[0] == "printer") return Printer(rest);
    if (args[0] == "driver") return Driver(rest);
    if (args[0] == "port") return Port(rest);
    if (args[0] == "service") return Service(rest);
    if (args[0] == "device") return DeviceCommand(rest);
    if (args[0] == "reboot" && rest.empty()) {
        std::string report;
        const bool ok = winshim::Reboot(report);
        std::cout << report;
        return ok ? 0 : 1;
    }
    PrintUsage(std::cerr);
    return 2;
}
