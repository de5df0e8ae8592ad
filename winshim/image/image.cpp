/*
 * Locates the simulated machine's image folder, creating a default image when machine.ini is
 * missing, and reads and writes that file as MachineFacts. ImageRoot and Machine cache the folder
 * and the facts under one mutex. An atomic pointer lets Machine skip the lock once the facts have
 * been read. ResetImageState drops both caches, so the next call reads them again.
 * ComputerImageRoot maps a computer name either to this image or to a folder under network/.
 */
#include "winshim/image.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>

#include "inifile.h"
#include "layer_state.h"

namespace fs = std::filesystem;

namespace winshim {

namespace {

// Machine calls ImageRoot before it takes this mutex; taking the mutex first would deadlock,
// because the mutex is not recursive.
std::mutex g_mutex;
std::unique_ptr<std::string> g_root;
std::unique_ptr<MachineFacts> g_facts;
// g_facts once read, so that the facts asked on every text conversion cost no lock.
std::atomic<const MachineFacts*> g_factsRead{nullptr};

// Base 0 accepts both "0x409" and "1033" as 1033. Trailing text, as in "12MB", gives def instead
// of a partial value.
unsigned long ParseNumber(const std::string& text, unsigned long def) {
    if (text.empty()) return def;
    char* end = nullptr;
    unsigned long v = std::strtoul(text.c_str(), &end, 0);
    return (end && *end == '\0') ? v : def;
}

// Any non-empty text other than 0, no or false (case ignored) counts as true, so "yes" and "on"
// both count as true.
bool ParseBool(const std::string& text, bool def) {
    if (text.empty()) return def;
    return text != "0" && !detail::EqualsNoCaseAscii(text, "no") && !detail::EqualsNoCaseAscii(text, "false");
}

}  // namespace

// Version 5.0 gives false, while 5.1 and 6.0 give true; a 9x platform always gives false.
bool VersionHasSafer(bool nt, DWORD major, DWORD minor) { return nt && (major > 5 || (major == 5 && minor >= 1)); }

// The order is WINSHIM_ROOT, then XDG_DATA_HOME, then HOME, with /tmp used when HOME is unset or
// empty.
std::string ConfiguredImageRoot() {
    if (const char* root = std::getenv("WINSHIM_ROOT"); root && *root) return root;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::string(xdg) + "/winshim/machine";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/.local/share/winshim/machine";
}

const std::string& ImageRoot() {
    std::lock_guard<std::mutex> lock(g_mutex);
    // The root is settled once per process until ResetImageState, and the returned reference stays
    // valid until then.
    if (!g_root) {
        std::string root = ConfiguredImageRoot();
        std::error_code ec;
        if (!fs::exists(fs::path(root) / "machine.ini", ec)) {
            std::string error;
            InitMachine(root, DefaultOperatingSystem(), error);
        }
        g_root = std::make_unique<std::string>(root);
    }
    return *g_root;
}

const MachineFacts& Machine() {
    // This acquire load pairs with the release store below, so a caller that sees the pointer also
    // sees the fully read facts.
    if (const MachineFacts* facts = g_factsRead.load(std::memory_order_acquire)) return *facts;
    const std::string& root = ImageRoot();
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_facts) {
        g_facts = std::make_unique<MachineFacts>();
        // If the read fails, default facts stay cached until ResetImageState.
        ReadMachineFacts(root, *g_facts);
        g_factsRead.store(g_facts.get(), std::memory_order_release);
    }
    return *g_facts;
}

namespace {
std::atomic<bool> g_nativeProgram{false};
}  // namespace

// Relaxed order is enough here, because the flag guards no other data.
bool ProcessIsWow64() { return Machine().x64 && !g_nativeProgram.load(std::memory_order_relaxed); }

void DeclareNativeProgram() { g_nativeProgram.store(true, std::memory_order_relaxed); }

bool ReadMachineFacts(const std::string& imageDir, MachineFacts& out) {
    detail::SimpleIni ini;
    // out is assigned only on success, so a missing file leaves the caller's facts untouched.
    if (!ini.Load(imageDir + "/machine.ini")) return false;
    MachineFacts f;
    f.os = ini.Get("Machine", "OS", f.os);
    // Any Platform other than 9x counts as NT, and that includes a missing Platform.
    f.nt = !detail::EqualsNoCaseAscii(ini.Get("Machine", "Platform", "NT"), "9x");
    {
        // "5.1.2600" gives major 5, minor 1 and build 2600. A shorter "6.1" leaves build at its
        // default.
        std::istringstream version(ini.Get("Machine", "Version"));
        std::string part;
        DWORD* fields[] = {&f.major, &f.minor, &f.build};
        for (DWORD* field : fields) {
            if (!std::getline(version, part, '.')) break;
            *field = static_cast<DWORD>(ParseNumber(part, 0));
        }
    }
    f.servicePack = static_cast<int>(ParseNumber(ini.Get("Machine", "ServicePack"), 0));
    f.csdVersion = ini.Get("Machine", "CSDVersion");
    f.x64 = ParseBool(ini.Get("Machine", "X64"), false);
    f.ansiCodePage = static_cast<UINT>(ParseNumber(ini.Get("Machine", "AnsiCodePage"), f.ansiCodePage));
    f.oemCodePage = static_cast<UINT>(ParseNumber(ini.Get("Machine", "OemCodePage"), f.oemCodePage));
    f.userLangId = static_cast<LANGID>(ParseNumber(ini.Get("Machine", "UserDefaultLangID"), f.userLangId));
    f.systemLangId = static_cast<LANGID>(ParseNumber(ini.Get("Machine", "SystemDefaultLangID"), f.systemLangId));
    f.computerName = ini.Get("Machine", "ComputerName", f.computerName);
    f.userName = ini.Get("Machine", "UserName", f.userName);
    f.userSid = ini.Get("Machine", "UserSid", f.userSid);
    f.administrator = ParseBool(ini.Get("Machine", "Administrator"), f.administrator);
    f.memoryMB = static_cast<DWORD>(ParseNumber(ini.Get("Machine", "MemoryMB"), f.memoryMB));
    f.processorMHz = static_cast<DWORD>(ParseNumber(ini.Get("Machine", "ProcessorMHz"), f.processorMHz));
    f.processors = static_cast<DWORD>(ParseNumber(ini.Get("Machine", "Processors"), f.processors));
    f.reachable = ParseBool(ini.Get("Machine", "Reachable"), true);
    // With no Safer key, the value follows the version, so an NT 5.1 image gets true.
    f.safer = ParseBool(ini.Get("Machine", "Safer"), VersionHasSafer(f.nt, f.major, f.minor));
    f.wmi = ParseBool(ini.Get("Machine", "Wmi"), true);
    f.networkUser = ini.Get("Machine", "NetworkUser");
    f.networkPassword = ini.Get("Machine", "NetworkPassword");
    f.address = ini.Get("Machine", "Address");
    // Only sections of exactly seven characters count. "drive c" gives letter C, while "Drive CD"
    // is skipped.
    for (const std::string& section : ini.Sections()) {
        if (section.size() != 7 || !detail::EqualsNoCaseAscii(section.substr(0, 6), "Drive ")) continue;
        DriveFacts d;
        d.letter = static_cast<char>(std::toupper(static_cast<unsigned char>(section[6])));
        d.type = ini.Get(section, "Type", d.type);
        d.totalMB = ParseNumber(ini.Get(section, "TotalMB"), 0);
        d.freeMB = ParseNumber(ini.Get(section, "FreeMB"), 0);
        d.label = ini.Get(section, "Label");
        f.drives.push_back(d);
    }
    out = f;
    return true;
}

bool WriteMachineFacts(const std::string& imageDir, const MachineFacts& f) {
    detail::SimpleIni ini;
    auto set = [&ini](const char* key, const std::string& value) { ini.Set("Machine", key, value); };
    set("OS", f.os);
    set("Platform", f.nt ? "NT" : "9x");
    set("Version", std::to_string(f.major) + "." + std::to_string(f.minor) + "." + std::to_string(f.build));
    set("ServicePack", std::to_string(f.servicePack));
    set("CSDVersion", f.csdVersion);
    set("X64", f.x64 ? "1" : "0");
    set("AnsiCodePage", std::to_string(f.ansiCodePage));
    set("OemCodePage", std::to_string(f.oemCodePage));
    set("UserDefaultLangID", std::to_string(f.userLangId));
    set("SystemDefaultLangID", std::to_string(f.systemLangId));
    set("ComputerName", f.computerName);
    set("UserName", f.userName);
    set("UserSid", f.userSid);
    set("Administrator", f.administrator ? "1" : "0");
    set("MemoryMB", std::to_string(f.memoryMB));
    set("ProcessorMHz", std::to_string(f.processorMHz));
    set("Processors", std::to_string(f.processors));
    set("Reachable", f.reachable ? "1" : "0");
    set("Safer", f.safer ? "1" : "0");
    set("Wmi", f.wmi ? "1" : "0");
    // Written only when given, so that machines without them read as before.
    if (!f.networkUser.empty()) set("NetworkUser", f.networkUser);
    if (!f.networkPassword.empty()) set("NetworkPassword", f.networkPassword);
    if (!f.address.empty()) set("Address", f.address);
    for (const DriveFacts& d : f.drives) {
        std::string section = std::string("Drive ") + d.letter;
        ini.Set(section, "Type", d.type);
        ini.Set(section, "TotalMB", std::to_string(d.totalMB));
        ini.Set(section, "FreeMB", std::to_string(d.freeMB));
        ini.Set(section, "Label", d.label);
    }
    std::error_code ec;
    fs::create_directories(imageDir, ec);
    return ini.Save(imageDir + "/machine.ini");
}

std::string ComputerImageRoot(const std::string& computerName) {
    std::string name = computerName;
    while (!name.empty() && (name[0] == '\\' || name[0] == '/')) name.erase(0, 1);
    const std::string& root = ImageRoot();
    // An empty name, or this computer's own name, address or localhost, gives the local image.
    if (name.empty() || ReachesThisComputer(name)) return root;
    // Names containing separators or colons, and the names . and .., are refused, so a lookup
    // cannot leave network/.
    if (name.find_first_of("\\/:") != std::string::npos || name == "." || name == "..") return "";
    std::error_code ec;
    fs::path network = fs::path(root) / "network";
    for (fs::directory_iterator it(network, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_directory(ec)) continue;
        // Folder names match with case ignored, and only a folder holding machine.ini counts. If
        // none matches, the result is an empty string.
        if (detail::EqualsNoCaseAscii(it->path().filename().string(), name) &&
            fs::exists(it->path() / "machine.ini", ec))
            return it->path().string();
    }
    return "";
}

bool ReachesThisComputer(const std::string& serverName) {
    const MachineFacts& own = Machine();
    // An empty Address matches nothing, because the address is compared only when it is set.
    return detail::EqualsNoCaseAscii(serverName, own.computerName) || detail::EqualsNoCaseAscii(serverName, "localhost") ||
           serverName == "127.0.0.1" || (!own.address.empty() && detail::EqualsNoCaseAscii(serverName, own.address));
}

std::string RestartRequestPath() { return ImageRoot() + "/restart-requested"; }

// The request exists as long as the file exists; its text is the file's first line, which may be
// empty.
bool RestartRequested(std::string* request) {
    std::ifstream in(RestartRequestPath());
    if (!in) return false;
    std::string text;
    std::getline(in, text);
    if (request) *request = text;
    return true;
}

bool RequestRestart(const std::string& request) {
    std::ofstream out(RestartRequestPath(), std::ios::trunc);
    out << request << "\n";
    return static_cast<bool>(out.flush());
}

void ResetLayerState() {
    detail::ResetRegistryState();
    detail::ResetImageState();
    detail::ResetTokenState();
}

namespace detail {
void ResetImageState() {
    std::lock_guard<std::mutex> lock(g_mutex);
    // g_factsRead is cleared before g_facts is freed, so a later fast-path load cannot return the
    // freed facts.
    g_root.reset();
    g_factsRead.store(nullptr, std::memory_order_release);
    g_facts.reset();
}
}  // namespace detail

}  // namespace winshim
