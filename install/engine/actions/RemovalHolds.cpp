#include "RemovalHolds.h"

#include <cstdio>

#include "DebugLog.h"
#include "LinesFile.h"
#include "ServiceControl.h"
#include "UninstallLog.h"

namespace {

const char kPausedPrinter[] = "PausedPrinter.";
const char kStoppedService[] = "StoppedService.";

CStdString g_component;
bool g_active = false;

// The key of a name under its prefix: named by its lower-cased form, as the
// spooler and the service manager compare names.
CStdString KeyOf(const char* prefix, const CStdString& name) {
    const uint64_t hash = LinesFile::Hash(std::string(CStdString(name).MakeLower().c_str()));
    char digits[24];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash));
    return CStdString(prefix) + digits;
}

// The names that the component's "_Special" lists under the prefix.
std::vector<CStdString> Listed(const CStdString& component, const char* prefix) {
    std::vector<CStdString> names;
    UninstallLog& record = GlobalUninstallLog();
    IniSection* section = record.GetSection(record.getSection(UninstallLog::ItemSpecial, component));
    if (!section) return names;
    const CStdString start(prefix);
    for (const auto& entry : section->GetEntries())
        if (entry.first.Left(start.size()).EqualsNoCase(start.c_str()) && !entry.second.empty())
            names.push_back(entry.second);
    return names;
}

bool Write(const std::vector<UninstallLog::Entry>& entries, const char* what) {
    if (entries.empty()) return true;
    if (GlobalUninstallLog().WriteThrough(g_component, entries)) return true;
    GetDebugLog() << "RemovalHolds: the " << what << " of " << g_component
                  << " could not be written into the install record ahead; nothing of it is held down." << std::endl;
    return false;
}

}  // namespace

RemovalHolds::Lines::Lines(const CStdString& component) : previous(g_component), wasActive(g_active) {
    g_component = component;
    g_active = true;
}

RemovalHolds::Lines::~Lines() {
    g_component = previous;
    g_active = wasActive;
}

bool RemovalHolds::Active() { return g_active; }

bool RemovalHolds::NotePaused(const std::vector<CStdString>& printers) {
    if (!g_active) return true;
    std::vector<UninstallLog::Entry> entries;
    for (const CStdString& printer : printers)
        entries.push_back({UninstallLog::ItemSpecial, KeyOf(kPausedPrinter, printer), printer});
    return Write(entries, "printers to be paused");
}

std::vector<CStdString> RemovalHolds::Paused() {
    if (!g_active) return {};
    return Listed(g_component, kPausedPrinter);
}

bool RemovalHolds::Resumed(const std::vector<CStdString>& printers) {
    if (!g_active) return true;
    std::vector<UninstallLog::Entry> entries;
    for (const CStdString& printer : printers)
        entries.push_back({UninstallLog::ItemSpecial, KeyOf(kPausedPrinter, printer), ""});
    return Write(entries, "printers resumed");
}

bool RemovalHolds::NoteStopped(const CStdString& service) {
    if (!g_active) return true;
    return Write({{UninstallLog::ItemSpecial, KeyOf(kStoppedService, service), service}}, "service to be stopped");
}

bool RemovalHolds::NoteLinesRan(const CStdString& component) {
    if (GlobalUninstallLog().WriteThrough(component, {{UninstallLog::ItemSpecial, kLinesRan, "1"}})) return true;
    GetDebugLog() << "RemovalHolds::NoteLinesRan: that the uninstall lines of " << component
                  << " ran could not be written into the install record; its items stay for a run again."
                  << std::endl;
    return false;
}

bool RemovalHolds::LinesRan(const CStdString& component) {
    return GlobalUninstallLog().GetSpecial(component, kLinesRan) == "1";
}

void RemovalHolds::ForgetLinesRan(const CStdString& component) {
    UninstallLog& record = GlobalUninstallLog();
    if (!record.GetSpecial(component, kLinesRan).empty()) record.RemoveItem(UninstallLog::ItemSpecial, component, kLinesRan);
}

bool RemovalHolds::LetGo(const CStdString& component) {
    bool ok = true;
    const std::vector<CStdString> paused = Listed(component, kPausedPrinter);
    for (const CStdString& name : Listed(component, kStoppedService)) {
        ServiceControl service(name, "", SC_MANAGER_ENUMERATE_SERVICE | SC_MANAGER_QUERY_LOCK_STATUS |
                                             SC_MANAGER_MODIFY_BOOT_CONFIG);
        if (!service.Known()) {
            GetDebugLog() << "RemovalHolds::LetGo: the service manager does not tell whether the service " << name
                          << ", which the uninstall lines of " << component << " stopped, is there (error "
                          << service.OpenError() << "); it may stay stopped." << std::endl;
            ok = false;
            continue;
        }
        // One that went since (its Delete took it) or that runs again has
        // nothing to start.
        if (!service.IsThere() || service.isRunning()) continue;
        const bool started = name.EqualsNoCase("spooler") ? SpoolerControl().StartPrinting(paused) : service.start();
        if (started) {
            GetDebugLog() << "RemovalHolds::LetGo: started " << name << " again, which the uninstall lines of "
                          << component << " stopped." << std::endl;
        } else {
            GetDebugLog() << "RemovalHolds::LetGo: " << name << ", which the uninstall lines of " << component
                          << " stopped, could not be started again." << std::endl;
            ok = false;
        }
    }
    if (!paused.empty() && !SpoolerControl().controlPrinters(PRINTER_CONTROL_RESUME, paused)) {
        GetDebugLog() << "RemovalHolds::LetGo: a printer that the uninstall lines of " << component
                      << " paused could not be resumed." << std::endl;
        ok = false;
    }
    return ok;
}
