#include "EngineRemoval.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "CifDefine.h"
#include "ComponentInfo.h"
#include "CustomFactory.h"
#include "DebugLog.h"
#include "FileOp.h"
#include "FolderGuard.h"
#include "GuardedRemoval.h"
#include "GenericComponent.h"
#include "GuiTransfer.h"
#include "IniFile.h"
#include "InstallFactory.h"
#include "InstallGuiApp.h"
#include "IpcHandler.h"
#include "NlsFile.h"
#include "ProductIni.h"
#include "Registry.h"
#include "RemovalChoice.h"
#include "ServiceControl.h"
#include "SystemPath.h"
#include "Tokenizer.h"
#include "UninstallLog.h"
#include "UninstallerComponent.h"
#include "CifFile.h"
#include "win32.h"

namespace engine {

namespace {

// The message types of the uninstaller's progress window.
enum { kRange = 0, kStep = 2, kStatus = 3, kBox = 4, kRunAtExit = 5 };

// The sending side of the channel, and the sink the components report to.
class ProgressChannel : public IpcHandler, public GuiTransfer {
public:
    bool OnRequest(int, const char*, int) override { return false; }
    bool OnMessage() override { return true; }

    void Connect() { connected = Init(1); }
    void SetProgressTotal(int units) override { Post(kRange, "", units); }
    void AdvanceProgress(int units) override { Post(kStep, "", units); }
    void SetStatusText(const CStdString& text, int value) override { Post(kStatus, text, value); }
    void DisplayMessage(const CStdString& title, const CStdString& text) override {
        Post(kBox, title + "\n" + text, 0);
    }
    void SendCommand(int code, const CStdString& text, int value) override { Post(code, text, value); }

private:
    void Post(int type, const CStdString& text, int value) {
        if (connected) Send(type, text, value);
    }
    bool connected = false;
};

ProgressChannel& Channel() {
    static ProgressChannel* channel = new ProgressChannel;
    return *channel;
}

std::string g_language;

// Whether a save of the install record failed during this removal.
bool g_recordNotSaved = false;
// Components gone since the record was last saved.
size_t g_goneSinceSave = 0;
// A save writes the whole record: on a record of up to this many sections
// each component gone is saved at once; on a larger one every so many
// components that each save's cost is shared by as many sections' worth of
// removals, so that saving grows with the removal, not with its square.
constexpr size_t kSectionsPerSave = 256;

void SaveRecord(UninstallLog& record) {
    g_goneSinceSave = 0;
    if (record.Save()) return;
    GetDebugLog() << "Engine::Remove: the install record " << UninstallLog::GetRecordPath().GetFullPath()
                  << " could not be saved." << std::endl;
    g_recordNotSaved = true;
}

// What install.map gives each component, read once per removal: the map's
// full name of it, by which the factory makes it, and its CIF file.
class ComponentMap {
public:
    ComponentMap() {
        IniFile map(false);
        if (!map.Read(ComponentInfo::ConfigFile("install.map").GetFullPath())) return;
        IniSection* components = map.GetSection("Components");
        if (!components) return;
        for (const auto& entry : components->GetEntries()) {
            // The map enters a component by its instance name (after a "#",
            // and then it may hold dots), else by the last part of its path:
            // the name the factory and the defines give it. The first entry
            // with a file counts.
            CStdString base, instance;
            CifDefine::SplitComponent(entry.first, base, instance);
            if (!entry.second.empty()) byInstance_.emplace(Lowered(instance), entry);
        }
    }

    // The CIF file of the component, empty when none, and its full name.
    CStdString CifFileOf(const CStdString& component, CStdString& fullName) const {
        fullName = component;
        const auto found = byInstance_.find(Lowered(component));
        if (found == byInstance_.end()) return "";
        fullName = found->second.first;
        return ComponentInfo::ConfigFile(found->second.second).GetFullPath();
    }

private:
    static std::string Lowered(const CStdString& text) { return CStdString(text).MakeLower(); }
    std::map<std::string, std::pair<CStdString, CStdString>> byInstance_;
};

GenericComponent* BareComponent(const CStdString& name) {
    if (name.EqualsNoCase("Uninstaller"))
        return new UninstallerComponent(name, "", "", "", false, {}, {}, {}, {}, {});
    return new GenericComponent(name, "", "", "", false, {}, {}, {}, {}, {});
}

std::string Lowered(const CStdString& text) { return CStdString(text).MakeLower(); }

// A component whose description is there but cannot be made. Removing only
// what the record lists would leave what its actions made (services, ports,
// monitors), so nothing of its own is removed and it stays with its record
// entry, which keeps the entries above it too; its parts are still asked,
// each with its own description.
class UnmadeComponent : public GenericComponent {
public:
    explicit UnmadeComponent(const CStdString& name) : GenericComponent(name, "", "", "", false, {}, {}, {}, {}, {}) {}

    int CountUninstallActions() override {
        int count = 0;
        for (InstallComponent* child : children) count += child->CountUninstallActions();
        return count;
    }
    bool Uninstall() override {
        for (InstallComponent* child : children) child->Uninstall();
        GetDebugLog() << "Engine::Remove: " << name << " stays: its component description could not be made."
                      << std::endl;
        return false;
    }
};

// In place of a part that a component lists but that stays (one whose
// description could not be made, made under another component; one the
// removal cannot reach): the component, which must go on listing it,
// stays with its record entry and what it installed itself.
class HeldPart : public GenericComponent {
public:
    HeldPart(const CStdString& part, const CStdString& holder, const CStdString& reason)
        : GenericComponent(part, "", "", "", false, {}, {}, {}, {}, {}), holder_(holder), reason_(reason) {}

    int CountUninstallActions() override { return 0; }
    bool Uninstall() override {
        GetDebugLog() << "Engine::Remove: " << holder_ << " stays: it lists " << name << ", " << reason_ << "."
                      << std::endl;
        return false;
    }

private:
    CStdString holder_, reason_;
};

// A component as the tree holds it: once its removal took it out of the
// record, no other component of the product may go on listing it (the
// record's removal takes out only the first entry it finds). One that
// stays (the uninstaller while others are left, a shared one that another
// product uses) keeps its entries.
class LeavesEveryList : public InstallComponent {
public:
    // places: the parents that list the component, as the record listed
    // them when the removal began.
    LeavesEveryList(InstallComponent* component, UninstallLog& record, const std::vector<CStdString>& places)
        : component_(component), record_(record), places_(places) {}
    ~LeavesEveryList() override { delete component_; }

    void SetGuiTransfer(GuiTransfer* sink) override { component_->SetGuiTransfer(sink); }
    int CountInstallActions() override { return component_->CountInstallActions(); }
    // Each component above counts the actions of its whole tree when it
    // begins its own; once this one's removal ended nothing of its tree
    // changes any more, so its count is kept rather than walked again.
    int CountUninstallActions() override { return done_ ? count_ : component_->CountUninstallActions(); }
    bool Install() override { return component_->Install(); }
    bool Uninstall() override {
        const CStdString name = component_->GetName();
        const int before = record_.EntriesRemoved(name);
        const bool removed = component_->Uninstall();
        if (removed && record_.EntriesRemoved(name) > before)
            for (const CStdString& place : places_) record_.RemoveEntry(name, place);
        // The record on disk follows the removal, so that a run stopped later
        // does not find what is gone listed again. One that stays is saved
        // with the next that goes, or at the end: what it took meanwhile is
        // simply not found again by a rerun.
        if (removed && ++g_goneSinceSave * kSectionsPerSave >= record_.GetSections().size()) SaveRecord(record_);
        count_ = component_->CountUninstallActions();
        done_ = true;
        return removed;
    }
    bool IsInstallable() override { return component_->IsInstallable(); }
    void AddSubComponent(InstallComponent* child) override { component_->AddSubComponent(child); }
    InstallComponent* FindSubComponent(const CStdString& name, bool recursive) override {
        return component_->FindSubComponent(name, recursive);
    }
    CStdString GetName() override { return component_->GetName(); }
    CStdString GetSourceLocation() override { return component_->GetSourceLocation(); }
    void Dump() override { component_->Dump(); }
    void CollectRequired(SortedList<CStdString>& out) override { component_->CollectRequired(out); }

private:
    InstallComponent* component_;
    UninstallLog& record_;
    std::vector<CStdString> places_;
    bool done_ = false;
    int count_ = 0;
};

// How deep below a chosen component the removal makes parts: a record
// deeper than any package writes comes from elsewhere, and its parts
// below stay (with the components above them) rather than be walked.
constexpr size_t kDeepestPart = 1000;

// What the making of one removal's trees shares.
struct Making {
    CustomFactory& factory;
    UninstallLog& record;
    const ComponentMap& map;
    // The places that list each component when the removal began.
    std::unordered_map<std::string, std::vector<CStdString>> places;
    // The parts that stay although a component above them goes.
    std::set<std::string> kept;
    // Each part is made once in a removal, wherever the record lists it.
    std::set<std::string> made;
    // Those made whose tree stays whole (a description that could not be
    // made in it, or a part held): every other component that lists one
    // stays too.
    std::set<std::string> staying;
    std::vector<CStdString> above;
    std::set<std::string> onPath;
    // Why descriptions could not be made, one text each.
    std::vector<CStdString> failures;
    // Whether a part held in this tree said why already.
    bool held = false;
};

const std::vector<CStdString>& PlacesOf(const Making& making, const CStdString& name) {
    static const std::vector<CStdString> none;
    const auto found = making.places.find(Lowered(name));
    return found == making.places.end() ? none : found->second;
}

// The component with its uninstall actions from its CIF file when the
// package still has it, else one that removes only what the record lists;
// its children are the record's sub-components, each made the same way
// (those that stay for a component that stays left out). A description
// that is there but cannot be made (the factory logs why) gives a
// component that stays, and its reason in failures; so does every
// component that lists it.
InstallComponent* MakeComponent(const CStdString& name, Making& making) {
    InstallComponent* component = nullptr;
    bool stays = false;
    CStdString fullName;
    const CStdString cifPath = making.map.CifFileOf(name, fullName);
    if (!cifPath.empty() && FileOp::FileExists(PathObject(cifPath))) {
        // Action lines have no "=": they are kept under generated keys.
        CifFile cif(true);
        cif.SetFileName(cifPath);
        component = making.factory.doMake(fullName, &cif);
        if (!component) {
            making.failures.push_back("the component description " + cifPath + " of " + name +
                                      " could not be made (see the lines above); the component was not removed");
            component = new UnmadeComponent(name);
            stays = true;
        }
    }
    if (!component) {
        GetDebugLog() << "Engine::MakeComponent: " << name
                      << ": no component description; removing what the install record lists." << std::endl;
        component = BareComponent(name);
    }
    const std::vector<CStdString>& places = PlacesOf(making, name);
    making.record.HintParents(name, places);
    InstallComponent* const tree = new LeavesEveryList(component, making.record, places);
    making.made.insert(Lowered(name));
    making.above.push_back(name);
    making.onPath.insert(Lowered(name));
    CStdStringList children;
    making.record.GetSubComponents(name, children, false);
    const auto hold = [&](const CStdString& child, const CStdString& reason) {
        tree->AddSubComponent(new HeldPart(child, name, reason));
        stays = true;
    };
    for (const CStdString& child : children) {
        if (making.onPath.count(Lowered(child))) {
            GetDebugLog() << "Engine::MakeComponent: the install record lists " << child << " below itself."
                          << std::endl;
            continue;
        }
        if (child.EqualsNoCase("Install")) {
            hold(child, "which cannot be told from the install record's top");
            making.held = true;
            continue;
        }
        if (making.kept.count(Lowered(child))) continue;
        if (making.made.count(Lowered(child))) {
            GetDebugLog() << "Engine::MakeComponent: " << child << " is listed below " << name
                          << " too; it is made once." << std::endl;
            if (making.staying.count(Lowered(child))) {
                hold(child, "which stays");
                making.held = true;
            }
            continue;
        }
        if (making.above.size() >= kDeepestPart) {
            CStdString failure;
            failure.Format("the install record lists parts below %s deeper than %u levels; they and %s were not "
                           "removed",
                           name.c_str(), static_cast<unsigned>(kDeepestPart), name.c_str());
            making.failures.push_back(failure);
            hold(child, "which lies too deep");
            continue;
        }
        tree->AddSubComponent(MakeComponent(child, making));
        if (making.staying.count(Lowered(child))) stays = true;
    }
    making.onPath.erase(Lowered(name));
    making.above.pop_back();
    if (stays) making.staying.insert(Lowered(name));
    return tree;
}

// What the spooler tells of an open printer.
struct PrinterState {
    CStdString driver;
    DWORD status = 0;
    DWORD jobs = 0;
};

// False when the printer cannot be read (also once it is gone).
bool ReadPrinterState(HANDLE printer, PrinterState& out) {
    DWORD needed = 0;
    GetPrinterA(printer, 2, nullptr, 0, &needed);
    if (needed == 0) return false;
    std::vector<BYTE> buffer(needed);
    if (!GetPrinterA(printer, 2, buffer.data(), needed, &needed)) return false;
    const auto* info = reinterpret_cast<const PRINTER_INFO_2A*>(buffer.data());
    out.driver = info->pDriverName ? info->pDriverName : "";
    out.status = info->Status;
    out.jobs = info->cJobs;
    return true;
}

// A component of the same name as the section may share [Printers].
bool IsPrinter(const CStdString& name) {
    HANDLE printer = nullptr;
    if (!OpenPrinterA(const_cast<char*>(name.c_str()), &printer, nullptr)) return false;
    ClosePrinter(printer);
    return true;
}

// This uninstaller's program, in its comparable form; empty when unknown.
CStdString ThisUninstaller() {
    char module[MAX_PATH] = "";
    const DWORD length = GetModuleFileNameA(nullptr, module, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return "";
    return FolderGuard::ComparableForm(module);
}

// The Add/Remove Programs entries whose command starts the program, as
// "the Add/Remove Programs entry NAME" joined by " and "; empty when none.
CStdString EntriesNaming(const CStdString& program) {
    CStdString traces;
    const char kArpKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
    HKEY products = nullptr;
    if (program.empty() || RegOpenKeyExA(HKEY_LOCAL_MACHINE, kArpKey, 0, KEY_READ, &products) != ERROR_SUCCESS)
        return traces;
    Registry registry;
    char product[256];
    for (DWORD index = 0;; ++index) {
        DWORD size = sizeof product;
        if (RegEnumKeyExA(products, index, product, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        CStdString command =
            registry.ReadString("HKLM", (CStdString(kArpKey) + "\\" + product).c_str(), "UninstallString");
        // The command's first field is the program, quoted when it holds blanks.
        command.TrimLeft();
        CStdString file;
        if (!command.empty() && command[0] == '"') {
            const int close = command.Find("\"", 1);
            file = close > 0 ? command.Mid(1, close - 1) : command.Mid(1);
        } else {
            const int blank = command.Find(" ");
            file = blank > 0 ? command.Left(blank) : command;
        }
        if (file.empty() || FolderGuard::ComparableForm(file) != program) continue;
        traces += (traces.empty() ? "" : " and ") + CStdString("the Add/Remove Programs entry ") + product;
    }
    RegCloseKey(products);
    return traces;
}

// What still names this uninstaller's program as its own: the install
// record's file lists of any product, an Add/Remove Programs entry whose
// command starts it. Empty when nothing does.
CStdString TracesOfThisUninstaller() {
    const CStdString program = ThisUninstaller();
    if (program.empty()) return "";
    CStdString traces;

    UninstallLog record(2);
    record.Open(false, false);
    for (IniSection* section : record.GetSections()) {
        CStdString name = section->GetName();
        const int comma = name.Find(",");
        if (comma >= 0) name = name.Left(comma);
        if (name.Right(6).CompareNoCase("_Files") != 0) continue;
        bool listed = false;
        for (const auto& entry : section->GetEntries())
            if (FolderGuard::ComparableForm(entry.first) == program) listed = true;
        if (listed) {
            traces = "the install record " + UninstallLog::GetRecordPath().GetFullPath();
            break;
        }
    }

    const CStdString entries = EntriesNaming(program);
    if (!entries.empty()) traces += (traces.empty() ? "" : " and ") + entries;
    return traces;
}

void Failed(const CStdString& what) {
    GetDebugLog() << "Engine::Remove: " << what << std::endl;
    // A box's title is shown as it comes; status texts are resolved by the
    // window that shows them.
    Channel().DisplayMessage(ResolveText("%Uninstall.UNINST_ERROR_TITLE%"), what);
}

// drivers: the drivers of the printers deleted; waiting: those of printers
// that wait for their documents.
bool RemovePrinter(const CStdString& name, std::vector<CStdString>& drivers, std::set<CStdString>& waiting) {
    PRINTER_DEFAULTSA defaults = {nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE printer = nullptr;
    if (!OpenPrinterA(const_cast<char*>(name.c_str()), &printer, &defaults)) {
        // Already gone counts as removed.
        if (GetLastError() == ERROR_INVALID_PRINTER_NAME) return true;
        Failed("could not open the printer " + name);
        return false;
    }
    PrinterState before;
    ReadPrinterState(printer, before);
    const bool deleted = DeletePrinter(printer) != FALSE;
    const DWORD error = GetLastError();
    // With documents queued the spooler only marks the printer to go with
    // the last of them: until then it and its driver stay, and nothing but a
    // run of this uninstaller again takes the driver afterwards.
    PrinterState after;
    const bool waits = deleted && ReadPrinterState(printer, after) && (after.status & PRINTER_STATUS_PENDING_DELETION);
    ClosePrinter(printer);
    if (!deleted) {
        CStdString text;
        // The spooler refuses to mark a paused printer with documents for
        // deletion: they would keep it for ever. Only the user can free it.
        if (error == ERROR_ACCESS_DENIED && (before.status & PRINTER_STATUS_PAUSED) && before.jobs > 0)
            text.Format("the printer %s is paused with %lu document(s) in the queue and cannot be deleted: resume "
                        "it or cancel its documents, then run the removal again",
                        name.c_str(), static_cast<unsigned long>(before.jobs));
        else
            text.Format("could not delete the printer %s (error %lu)", name.c_str(), static_cast<unsigned long>(error));
        Failed(text);
        return false;
    }
    if (waits) {
        CStdString text;
        text.Format("the printer %s waits for its %lu document(s) in the queue: it is marked to go with the last of "
                    "them, and it and its driver %s stay until then; run the removal again once its queue is empty",
                    name.c_str(), static_cast<unsigned long>(after.jobs), after.driver.c_str());
        Failed(text);
        if (!after.driver.empty()) waiting.insert(after.driver);
        return false;
    }
    GetDebugLog() << "Engine::Remove: printer " << name << " deleted." << std::endl;
    if (!before.driver.empty()) drivers.push_back(before.driver);
    return true;
}

// The files of the installed driver of that name that no other installed
// driver names (full paths, as the spooler gives them); none when the
// drivers cannot be listed.
std::vector<CStdString> OwnDriverFiles(const CStdString& name) {
    DWORD needed = 0, count = 0;
    EnumPrinterDriversA(nullptr, nullptr, 3, nullptr, 0, &needed, &count);
    std::vector<BYTE> buffer(needed ? needed : 1);
    if (!needed || !EnumPrinterDriversA(nullptr, nullptr, 3, buffer.data(), needed, &needed, &count)) return {};
    const auto* drivers = reinterpret_cast<const DRIVER_INFO_3A*>(buffer.data());
    auto filesOf = [](const DRIVER_INFO_3A& d) {
        std::vector<CStdString> files;
        for (const char* file : {d.pDriverPath, d.pDataFile, d.pConfigFile, d.pHelpFile})
            if (file && *file) files.emplace_back(file);
        for (const char* file = d.pDependentFiles; file && *file; file += std::strlen(file) + 1)
            files.emplace_back(file);
        return files;
    };
    std::set<std::string> others;
    std::vector<CStdString> own;
    for (DWORD i = 0; i < count; ++i) {
        const bool itself = drivers[i].pName && name.EqualsNoCase(drivers[i].pName);
        for (const CStdString& file : filesOf(drivers[i])) {
            if (itself)
                own.push_back(file);
            else
                others.insert(Lowered(file));
        }
    }
    own.erase(std::remove_if(own.begin(), own.end(), [&](const CStdString& file) { return others.count(Lowered(file)); }),
              own.end());
    return own;
}

// A driver of removed printers that a printer the choice keeps still uses
// stays; only an explicitly chosen driver that stays is a failure (one whose
// printer waits for its documents is not tried: the printer fails the run).
bool RemoveDriver(const CStdString& name, bool chosen) {
    const std::vector<CStdString> files = OwnDriverFiles(name);
    if (DeletePrinterDriverExA(nullptr, nullptr, const_cast<char*>(name.c_str()), DPD_DELETE_UNUSED_FILES, 0)) {
        GetDebugLog() << "Engine::Remove: printer driver " << name << " deleted." << std::endl;
        // The spooler leaves a file of its own that it could not delete, and
        // once the driver is out of its list only this run knows the file:
        // deleted now or at the restart, or the run is not done.
        bool whole = true;
        GuardedRemoval removal;
        for (const CStdString& file : files) {
            if (GetFileAttributesA(file.c_str()) == INVALID_FILE_ATTRIBUTES) continue;
            if (removal.RemoveFile(file) || !removal.Refusal().empty()) continue;
            Failed("could not delete the file " + file + " of the printer driver " + name);
            whole = false;
        }
        return whole;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_UNKNOWN_PRINTER_DRIVER) return true;
    if (error == ERROR_PRINTER_DRIVER_IN_USE && !chosen) {
        GetDebugLog() << "Engine::Remove: printer driver " << name << " is still in use; kept." << std::endl;
        return true;
    }
    CStdString text;
    text.Format("could not delete the printer driver %s (error %lu)", name.c_str(), static_cast<unsigned long>(error));
    Failed(text);
    return false;
}

}  // namespace

void ConnectProgress() { Channel().Connect(); }

void SetLanguage(const std::string& language) { g_language = language; }

void SetTestMode(int) {}

bool Remove(const std::string& scriptPath, const std::string& variables, const std::string& logFile) {
    if (!logFile.empty()) GetDebugLog().SetFileName(logFile);
    (void)variables;
    GetDebugLog() << "Engine::Remove: input script " << scriptPath << std::endl;
    IniFile script(false);
    if (!IsRemovalScript(scriptPath) || !script.Read(scriptPath)) {
        GetDebugLog() << "Engine::Remove: not an input script: " << scriptPath << std::endl;
        return false;
    }
    const CStdString productIni = ComponentInfo::ConfigFile("product.ini").GetFullPath();
    const bool productRead = ProductIni::Read(productIni);
    InstallGuiApp::InitLanguage(g_language, nullptr);
    CStdString productKey;
    if (!productRead || !ProductIni::GetProductKey(productKey) || productKey.empty()) {
        // Without its product the run cannot tell what is its own; what
        // still names this uninstaller must not be reported removed.
        const CStdString traces = TracesOfThisUninstaller();
        if (!traces.empty()) {
            // What names it is an uninstaller that an install left before
            // its configuration was copied, or that a user took apart: only
            // an install again makes it whole.
            Failed("the product cannot be read from " + productIni + " (missing, or without a product key), but " +
                   traces + " still remain; nothing was removed. The uninstaller is incomplete: install the product "
                   "again, which completes it, then remove it.");
            return false;
        }
    }
    g_recordNotSaved = false;
    g_goneSinceSave = 0;
    EngineScript = &script;
    GlobalGuiTransfer = &Channel();
    UninstallLog& record = ProcessInstallRecord();
    if (productRead && !productKey.empty()) {
        // The product is there, but the record of what it installed is not:
        // the run cannot tell what is its own, and the product's entry would
        // go on naming a product that nothing removes.
        CStdStringList installed;
        record.GetSubComponents("Install", installed, false);
        const CStdString entries = installed.empty() ? EntriesNaming(ThisUninstaller()) : CStdString();
        if (!entries.empty()) {
            const CStdString recordPath = UninstallLog::GetRecordPath().GetFullPath();
            Failed("the install record " + recordPath +
                   (FileOp::FileExists(PathObject(recordPath)) ? " does not list the product " + productKey
                                                                : CStdString(" is missing")) +
                   ", but " + productIni + " and " + entries + " still remain; nothing was removed");
            GlobalGuiTransfer = nullptr;
            EngineScript = nullptr;
            return false;
        }
    }

    // Another product whose uninstaller went at a restart before its record
    // could be saved without it would keep what it shares with this one for
    // good; one that still lists items that nothing can remove any more
    // makes the removal fail, since what it shares stays.
    std::vector<CStdString> stuck;
    UninstallerComponent::TakeOutGoneProducts(record, stuck);
    for (const CStdString& product : stuck)
        Failed("the install record lists the product " + product +
               ", whose uninstaller is gone, with items that are still there (see the lines above); nothing removes "
               "them, and what it shares with this product stays");

    const RemovalChoice choice = ReadRemovalChoice(script, record);
    const std::vector<CStdString>& components = choice.components;
    const std::vector<CStdString>& drivers = choice.drivers;
    // A component of the same name as a printer may share [Printers].
    std::vector<CStdString> printers;
    for (const CStdString& printer : choice.printers)
        if (IsPrinter(printer)) printers.push_back(printer);

    ProgressChannel& channel = Channel();
    channel.SetProgressTotal(static_cast<int>(components.size() + printers.size() + drivers.size()) + 1);
    bool ok = stuck.empty();

    std::vector<CStdString> driversOfPrinters;
    std::set<CStdString> waiting;
    for (const CStdString& printer : printers) {
        channel.SetStatusText("%Uninstall.RemovingPrinter% " + printer, 0);
        ok = RemovePrinter(printer, driversOfPrinters, waiting) && ok;
        channel.AdvanceProgress(1);
    }
    for (const CStdString& driver : drivers) {
        channel.SetStatusText("%Uninstall.RemovingDriver% " + driver, 0);
        ok = RemoveDriver(driver, true) && ok;
        channel.AdvanceProgress(1);
    }
    // The drivers of the removed printers go with them when no other
    // printer uses them; that of a printer that waits stays with it.
    std::set<CStdString> tried(drivers.begin(), drivers.end());
    tried.insert(waiting.begin(), waiting.end());
    for (const CStdString& driver : driversOfPrinters)
        if (tried.insert(driver).second) ok = RemoveDriver(driver, false) && ok;

    CustomFactory factory;
    factory.SetForRemoval(true);
    const ComponentMap map;
    Making making{factory, record, map, {}, {}, {}, {}, {}, {}, {}, false};
    making.places = PlacesListingEach(record);
    for (const CStdString& name : choice.kept) making.kept.insert(Lowered(name));
    // One component's tree, its sink set; its descriptions that could not
    // be made are told, each once, in place of a plain failure (and a part
    // held for one of them tells nothing more).
    auto remove = [&](const CStdString& name) {
        making.failures.clear();
        making.held = false;
        std::unique_ptr<InstallComponent> component(MakeComponent(name, making));
        for (const CStdString& failure : making.failures) Failed(failure);
        component->SetGuiTransfer(&channel);
        const bool removed = component->Uninstall();
        if (!removed && making.failures.empty() && !making.held) Failed("could not remove the component " + name);
        return removed && making.failures.empty();
    };
    for (const CStdString& name : components) {
        channel.SetStatusText("%Uninstall.RemovingComponent% " + name, 0);
        remove(name);
        channel.AdvanceProgress(1);
    }
    // The uninstaller itself goes once nothing else of the product is left;
    // until then its component keeps itself. A printer or driver of the
    // product that stays keeps it as well: the record does not list them,
    // and only a run of the uninstaller again can take them.
    CStdStringList installed;
    record.GetSubComponents("Install", installed, false);
    if (!ok)
        GetDebugLog() << "Engine::Remove: a printer or printer driver of the product stays; the uninstaller stays "
                         "with it."
                      << std::endl;
    for (const CStdString& entry : installed)
        if (ok && entry.EqualsNoCase("Uninstaller")) ok = remove(entry) && ok;
    channel.AdvanceProgress(1);
    SaveRecord(record);
    if (g_recordNotSaved) {
        Failed("the install record " + UninstallLog::GetRecordPath().GetFullPath() +
               " could not be saved; it may list what was removed, or no longer list what stays");
        ok = false;
    }
    // Whatever happened above, no service that this run stopped stays down.
    if (!ServiceControl::StartStoppedServices()) {
        Failed("a service that the removal stopped could not be started again (see the lines above)");
        ok = false;
    }

    // Whatever a component reported, one that the record still lists was not
    // removed; what stays of it is listed with it in the record.
    const std::unordered_map<std::string, std::vector<CStdString>> left = PlacesListingEach(record);
    for (const CStdString& name : components)
        if (left.count(Lowered(name))) {
            GetDebugLog() << "Engine::Remove: the chosen component " << name << " is still installed." << std::endl;
            ok = false;
        }

    GlobalGuiTransfer = nullptr;
    EngineScript = nullptr;
    GetDebugLog() << "Engine::Remove: " << (ok ? "done." : "some items were not removed.") << std::endl;
    return ok;
}

bool RebootNeeded() { return RebootRequired; }

bool IsRemovalScript(const std::string& scriptPath) {
    IniFile script(false);
    return !scriptPath.empty() && script.Read(scriptPath) && script.GetSection("Uninstall") != nullptr;
}

}  // namespace engine
