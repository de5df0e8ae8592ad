// What the product installed, gathered into the input script at start-up:
// its printers and drivers from the spooler and its components from the
// install record.
#include <map>
#include <set>

#include "DebugLog.h"
#include "HasDriverList.h"
#include "IniFile.h"
#include "DriversIni.h"
#include "InstallGuiApp.h"
#include "PrinterComponent.h"
#include "ProductIni.h"
#include "ServiceControl.h"
#include "Tokenizer.h"
#include "UninstallApp.h"
#include "UninstallerComponent.h"
#include "win32.h"

namespace {

const char kUninstaller[] = "Uninstaller";

// The spooler's answer of one enumeration: the buffer sized at `sizeLevel`
// and read at `level` (empty when there is nothing). False, with the error,
// when the spooler does not answer it: then nothing is known.
template <typename Enumerate>
bool Enumerated(Enumerate enumerate, DWORD sizeLevel, DWORD level, std::vector<BYTE>& buffer, DWORD& count,
                DWORD& error) {
    DWORD needed = 0;
    count = 0;
    buffer.clear();
    SetLastError(ERROR_SUCCESS);
    if (enumerate(sizeLevel, nullptr, 0, &needed, &count) && needed == 0) {
        count = 0;
        return true;
    }
    count = 0;
    error = GetLastError();
    if (needed == 0 || error != ERROR_INSUFFICIENT_BUFFER) return false;
    buffer.assign(needed, 0);
    if (!enumerate(level, buffer.data(), needed, &needed, &count)) {
        error = GetLastError();
        count = 0;
        buffer.clear();
        return false;
    }
    return true;
}

bool InstalledDrivers(std::vector<CStdString>& names, DWORD& error) {
    DWORD count = 0;
    std::vector<BYTE> buffer;
    if (!Enumerated(
            [](DWORD level, LPBYTE data, DWORD size, LPDWORD needed, LPDWORD returned) {
                return EnumPrinterDriversA(nullptr, nullptr, level, data, size, needed, returned);
            },
            3, 1, buffer, count, error))
        return false;
    const auto* drivers = reinterpret_cast<const DRIVER_INFO_1A*>(buffer.data());
    for (DWORD i = 0; i < count; ++i)
        if (drivers[i].pName) names.push_back(drivers[i].pName);
    return true;
}

// Driver name (exact text) to the printers that use it, in spooler order.
bool PrintersByDriver(std::map<CStdString, std::vector<CStdString>>& printers, DWORD& error) {
    DWORD count = 0;
    std::vector<BYTE> buffer;
    if (!Enumerated(
            [](DWORD level, LPBYTE data, DWORD size, LPDWORD needed, LPDWORD returned) {
                return EnumPrintersA(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, level, data, size,
                                     needed, returned);
            },
            2, 2, buffer, count, error))
        return false;
    const auto* info = reinterpret_cast<const PRINTER_INFO_2A*>(buffer.data());
    for (DWORD i = 0; i < count; ++i)
        if (info[i].pDriverName && info[i].pPrinterName)
            printers[info[i].pDriverName].push_back(info[i].pPrinterName);
    return true;
}

// The product's printers and drivers as the spooler lists them. A spooler
// that does not run is started, as a removal's own lines start it: without
// its answer nothing tells which of the product's printers and drivers are
// there. False, with the error, when it still does not answer.
bool AskSpooler(std::map<CStdString, std::vector<CStdString>>& printers, std::vector<CStdString>& drivers,
                DWORD& error) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        printers.clear();
        drivers.clear();
        if (PrintersByDriver(printers, error) && InstalledDrivers(drivers, error)) return true;
        if (attempt > 0 || error != RPC_S_SERVER_UNAVAILABLE) break;
        GetDebugLog() << "UninstallApp::ReadInstalledPrinters: the print spooler does not answer (error " << error
                      << "); it is started." << std::endl;
        SpoolerControl spooler;
        if (!spooler.start() || !spooler.waitForSpooler(false, 10.0)) break;
    }
    return false;
}

const char* QueueValue(const CStdString& name) { return PrinterComponent::IsQueueEmpty(name) ? "2" : "3"; }

// Windows allows any character but "," and "\" in these names; the input
// script cannot carry some of them as keys ("=", a leading ";" or "#",
// blanks at either end, line breaks). True when it can; otherwise logged.
bool Carried(const CStdString& name, const char* kind) {
    if (EntryReadsBack(name, "2")) return true;
    GetDebugLog() << "UninstallApp::ReadInstalledPrinters: the input script cannot carry the " << kind << " name \""
                  << name << "\"; it is not removed." << std::endl;
    return false;
}

}  // namespace

void SplitAtComma(const CStdString& text, CStdString& first, CStdString& second) {
    first.clear();
    second.clear();
    Tokenizer tokens(text.c_str(), ',');
    tokens.NextToken(first);
    tokens.NextToken(second);
}

CStdString PartsSection(const CStdString& entry) {
    CStdString name, key;
    SplitAtComma(entry, name, key);
    for (const char* kept : {"Uninstall", "Printers", "Drivers", "Version"})
        if (name.EqualsNoCase(kept)) return CStdString();
    return name;
}

void UninstallApp::GatherInstalledItems() {
    m_productKey.clear();
    ProductIni::GetProductKey(m_productKey);
    m_installRecord.SetProductKey(m_productKey);
    m_installRecord.Open(false, false);
    // What another product whose uninstaller went at a restart still lists
    // is no longer that product's (the engine's run takes it out of the
    // record, or says what of it stays).
    std::vector<CStdString> stuck;
    UninstallerComponent::TakeOutGoneProducts(m_installRecord, stuck);
    ReadInstalledPrinters();
    if (!m_inputScript.GetSection("Uninstall")) m_inputScript.GetOrCreateSection("Uninstall");
    CStdStringList names;
    m_installRecord.GetSubComponents("Install", names, false);
    std::vector<CStdString> entries(names.begin(), names.end());
    ReadComponents(entries, true);
}

void UninstallApp::ReadInstalledPrinters() {
    PathObject catalogue = InstallGuiApp::ConfigFolder("Config");
    catalogue.SetName("Drivers.ini");
    DriversIni::Initialize(catalogue.GetFullPath());

    std::map<CStdString, std::vector<CStdString>> printersOf;
    std::vector<CStdString> installed;
    DWORD error = 0;
    if (!AskSpooler(printersOf, installed, error)) {
        GetDebugLog() << "UninstallApp::ReadInstalledPrinters: the print spooler does not list the printers and "
                         "printer drivers (error "
                      << error << "); nothing is removed while it cannot tell which of them are the product's."
                      << std::endl;
        m_spoolerError = error ? error : ERROR_GEN_FAILURE;
        return;
    }
    // One record lists the drivers of every product of the vendor: a driver
    // that another product lists too is that product's as well, and stays
    // with its printers while that product does, whatever this product's
    // catalogue or list says of it.
    const std::map<std::string, CStdString> othersDrivers = DriversOfOtherProducts(m_installRecord);
    std::vector<CStdString> printers;
    std::vector<CStdString> drivers;
    for (const CStdString& driver : installed) {
        // The catalogue's drivers for this system, and those that the record
        // lists: one that an earlier version installed and the catalogue no
        // longer names, or any when the catalogue is missing.
        const bool ours = (DriversIni::IsKnownDriver(driver) && DriversIni::DriverHasInfForThisOS(driver)) ||
                          HasDriverList(driver, m_installRecord, -1);
        if (!ours) continue;
        auto other = othersDrivers.find(CStdString(driver).MakeLower());
        if (other != othersDrivers.end()) {
            GetDebugLog() << "UninstallApp::ReadInstalledPrinters: the driver \"" << driver
                          << "\" is listed by the product " << other->second
                          << " too; it is not removed, nor its printers." << std::endl;
            continue;
        }
        auto used = printersOf.find(driver);
        if (used == printersOf.end() || used->second.empty()) {
            if (Carried(driver, "driver"))
                drivers.push_back(driver);
            else
                m_namesRefused = true;
            continue;
        }
        for (const CStdString& printer : used->second) {
            if (Carried(printer, "printer"))
                printers.push_back(printer);
            else
                m_namesRefused = true;
        }
    }
    if (!printers.empty()) {
        m_inputScript.SetValue("Uninstall", "Printers", "2");
        for (const CStdString& printer : printers) m_inputScript.SetValue("Printers", printer, QueueValue(printer));
    }
    if (!drivers.empty()) {
        m_inputScript.SetValue("Uninstall", "Drivers", "2");
        for (const CStdString& driver : drivers) m_inputScript.SetValue("Drivers", driver, QueueValue(driver));
    }
}

void UninstallApp::ReadComponents(std::vector<CStdString>& entries, bool listing) {
    // A component is named by its entry, never by a dotted name: its own
    // name may hold a dot.
    std::vector<std::pair<CStdString, CStdString>> level;
    std::set<std::string> listed;
    for (const CStdString& entry : entries) {
        CStdString name, key;
        SplitAtComma(entry, name, key);
        level.emplace_back(entry, name);
        listed.insert(CStdString(name).MakeLower());
    }
    entries.clear();
    std::vector<CStdString> chain;
    readComponentLevel(level, listing, chain, listed);
}

namespace {

// The record's top is the section [Install]: a component named so (any
// case) is entered as "Install" too, and the walk, which goes by names,
// cannot tell it from the top.
bool NamesTheTop(const CStdString& name) { return name.EqualsNoCase("Install"); }

// The components joined by dots, as the log names a part below the top.
CStdString Dotted(const std::vector<CStdString>& chain) {
    CStdString dotted;
    for (const CStdString& step : chain) dotted += (dotted.empty() ? "" : ".") + step;
    return dotted;
}

}  // namespace

void UninstallApp::readComponentLevel(std::vector<std::pair<CStdString, CStdString>>& entries, bool listing,
                                      std::vector<CStdString>& chain, std::set<std::string>& listed) {
    // Depth first without recursion: the record comes from outside, as deep
    // as it likes. Each level's entries in order, a component's parts before
    // its next sibling; the chain holds the components above the level.
    struct Level {
        std::vector<std::pair<CStdString, CStdString>> entries;
        size_t next;
    };
    const size_t base = chain.size();
    std::multiset<std::string> onChain;
    for (const CStdString& step : chain) onChain.insert(CStdString(step).MakeLower());
    std::vector<Level> levels;
    levels.push_back(Level{std::move(entries), 0});
    entries.clear();
    while (!levels.empty()) {
        if (levels.back().next == levels.back().entries.size()) {
            levels.pop_back();
            if (chain.size() > base) {
                onChain.erase(onChain.find(CStdString(chain.back()).MakeLower()));
                chain.pop_back();
            }
            continue;
        }
        const std::pair<CStdString, CStdString> current = levels.back().entries[levels.back().next++];
        const CStdString& entry = current.first;
        const CStdString& own = current.second;
        CStdString name, key;
        SplitAtComma(entry, name, key);
        if (NamesTheTop(own)) {
            GetDebugLog() << "UninstallApp::ReadComponents: the install record lists a component named " << own
                          << " at the top; it cannot be told from the record's top: not followed." << std::endl;
            continue;
        }

        // Listing stays as it was after a nested level: a part is the entry
        // of its parents' sections only, and [Uninstall] keeps the top level,
        // so that the tree shows each part once under each parent.
        if ((key.EqualsNoCase(m_productKey.c_str()) || key.empty()) && name != kUninstaller && listing &&
            levels.size() == 1)
            m_inputScript.SetValue("Uninstall", name, "2");

        chain.push_back(own);
        onChain.insert(CStdString(own).MakeLower());
        CStdStringList children;
        m_installRecord.GetSubComponents(own, children, false);
        const CStdString section = PartsSection(own);
        if (section.empty() && !children.empty())
            GetDebugLog() << "UninstallApp::ReadComponents: the input script keeps the section " << own
                          << " for something else; the parts of that component are not listed." << std::endl;
        std::vector<std::pair<CStdString, CStdString>> next;
        for (const CStdString& child : children) {
            CStdString childName, childKey;
            SplitAtComma(child, childName, childKey);
            // The record comes from outside: one listed below itself would
            // never end the walk. One listed under several parents is an
            // entry of each parent's section, so that the tree shows it under
            // each, but its own parts are walked once: its section is one.
            if (onChain.count(CStdString(childName).MakeLower())) {
                GetDebugLog() << "UninstallApp::ReadComponents: the install record lists " << childName
                              << " below itself (" << Dotted(chain) << "); not followed." << std::endl;
                continue;
            }
            if (NamesTheTop(childName)) {
                GetDebugLog() << "UninstallApp::ReadComponents: the install record lists a component named "
                              << childName << " below " << Dotted(chain)
                              << "; it cannot be told from the record's top: not followed." << std::endl;
                continue;
            }
            if (!section.empty()) m_inputScript.SetValue(section, child, "2");
            if (!listed.insert(CStdString(childName).MakeLower()).second) {
                GetDebugLog() << "UninstallApp::ReadComponents: the install record lists " << childName
                              << " under more than one parent (" << Dotted(chain) << "); its parts are listed once."
                              << std::endl;
                continue;
            }
            next.emplace_back(child, childName);
        }
        if (!next.empty()) {
            levels.push_back(Level{std::move(next), 0});
        } else {
            onChain.erase(onChain.find(CStdString(own).MakeLower()));
            chain.pop_back();
        }
    }
}
