#include "ProductSetup.h"

#include <cstring>
#include <memory>
#include <vector>

#include "BoxStyle.h"
#include "ComponentInfo.h"
#include "DebugLog.h"
#include "DriversIni.h"
#include "FileOp.h"
#include "HasDriverList.h"
#include "IniFile.h"
#include "InstallFactory.h"
#include "InstallGuiApp.h"
#include "LanguageTable.h"
#include "Mutex.h"
#include "NlsFile.h"
#include "PrinterInf.h"
#include "PrinterOp.h"
#include "ProductIni.h"
#include "ProductInstaller.h"
#include "SystemPath.h"
#include "UninstallLog.h"
#include "win32.h"

namespace {

// The value of a switch ("/L:", "/I:") of the command line, else empty; a
// value in double quotes may hold blanks.
CStdString SwitchValue(const char* commandLine, const char* name) {
    const char* at = commandLine ? std::strstr(commandLine, name) : nullptr;
    if (!at) return "";
    CStdString value(at + std::strlen(name));
    if (!value.empty() && value[0] == '"') {
        const int close = value.Find("\"", 1);
        return close < 0 ? value.Mid(1) : value.Mid(1, close - 1);
    }
    const int blank = value.Find(" ");
    return blank < 0 ? value : value.Left(blank);
}

bool IsFullPath(const CStdString& path) {
    return (path.size() >= 2 && path[1] == ':') || (path.size() >= 2 && path[0] == '\\' && path[1] == '\\');
}

// The input script the command line names (a name without a folder lies
// beside the installer), else the package's own "install.isf" beside its
// configuration when it ships one; empty when there is none.
CStdString InputScriptPath(const char* commandLine) {
    CStdString path = SwitchValue(commandLine, "/I:");
    if (path.empty()) {
        const PathObject own = ComponentInfo::ConfigFile("install.isf");
        return FileOp::FileExists(own) ? own.GetFullPath() : CStdString();
    }
    if (!IsFullPath(path)) path = SystemPath(SystemPathProgramDir, true).GetDir() + "\\" + path;
    return path;
}

// Where the installed components put the INF file of that name: the first
// file of theirs in the install record with that name, and its component.
CStdString InstalledFile(UninstallLog& record, const std::vector<CStdString>& components, const CStdString& name,
                         CStdString& holder) {
    for (const CStdString& component : components) {
        CStdStringList files(0);
        record.GetItems(UninstallLog::ItemFile, component, files);
        for (const CStdString& file : files) {
            const int slash = file.ReverseFind("\\");
            if (slash >= 0 && file.Mid(slash + 1).EqualsNoCase(name.c_str())) {
                holder = component;
                return file;
            }
        }
    }
    return "";
}

// The driver's INF file with its files beside it: the copy a component
// installed under its own name (holder: that component), else the package's
// own in the driver folder that product.ini names for this system (a
// package that installs the INF with "CopyInf" leaves only an "oem<N>.inf"
// copy in the INF folder, without the driver's files). Empty when neither is
// there.
CStdString DriverInf(UninstallLog& record, const std::vector<CStdString>& components, const CStdString& name,
                     CStdString& holder) {
    const CStdString installed = InstalledFile(record, components, name, holder);
    if (!installed.empty()) return installed;
    CStdString folder;
    if (!ProductIni::GetDriverDirForThisOS(folder) || folder.empty()) return "";
    const CStdString packaged = SystemPath(SystemPathMediaRoot, true).GetDir() + "\\" + folder + "\\" + name;
    if (!FileOp::FileExists(PathObject(packaged))) return "";
    GetDebugLog() << "InstallGui::AddProductPrinters: no component installed " << name << " under its name; the "
                  << "driver comes from the package's " << packaged << std::endl;
    return packaged;
}

// The models to add as printers: those the input script lists in its
// section "Printers" with a value other than 0, else the catalogue's first.
std::vector<CStdString> ChosenModels(const std::vector<CStdString>& models) {
    std::vector<CStdString> chosen;
    IniSection* listed = EngineScript ? EngineScript->GetSection("Printers") : nullptr;
    CStdString key, value;
    if (listed)
        for (bool more = listed->Reset(); more && listed->GetCurrentValue(key, value); listed->Next())
            if (value != "0") chosen.push_back(key);
    if (!listed && !models.empty()) chosen.push_back(models[0]);
    return chosen;
}

// The driver of the local printer of that name; empty when it cannot be read.
CStdString DriverOfPrinter(const CStdString& name) {
    HANDLE printer = nullptr;
    if (!OpenPrinterA(const_cast<char*>(name.c_str()), &printer, nullptr)) return "";
    DWORD needed = 0;
    GetPrinterA(printer, 2, nullptr, 0, &needed);
    std::vector<BYTE> buffer(needed);
    CStdString driver;
    if (needed != 0 && GetPrinterA(printer, 2, buffer.data(), needed, &needed)) {
        const auto* info = reinterpret_cast<const PRINTER_INFO_2A*>(buffer.data());
        if (info->pDriverName) driver = info->pDriverName;
    }
    ClosePrinter(printer);
    return driver;
}

// A printer of the model's name is there. On the model's driver it is the
// product's own, from an earlier install (a repair installs again), and so
// it is on a driver that the product's record lists, from an earlier
// version that gave the model another driver: it stays as the user set it
// up (port, settings, driver). On any other driver it is not the product's:
// it stays too, and the model gets no printer.
bool KeepsOwnPrinter(const CStdString& model, const CStdString& driverName, UninstallLog& record) {
    const CStdString driver = DriverOfPrinter(model);
    if (driver.EqualsNoCase(driverName.c_str())) {
        GetDebugLog() << "InstallGui::AddProductPrinters: the printer " << model << " is there on its driver "
                      << driverName << " and is kept as it is." << std::endl;
        return true;
    }
    if (!driver.empty() && HasDriverList(driver, record, -1)) {
        GetDebugLog() << "InstallGui::AddProductPrinters: the printer " << model << " is there on the driver "
                      << driver << ", which an earlier install of the product listed, and is kept as it is."
                      << std::endl;
        return true;
    }
    GetDebugLog() << "InstallGui::AddProductPrinters: a printer named " << model << " is there on another driver than "
                  << driverName << "; it is not this product's and is left as it is: " << model
                  << " gets no printer." << std::endl;
    return false;
}

// Adds one model as a printer on LPT1: with its default driver, installed
// from the installed INF (see PrinterInf); the driver is entered in the
// install record's list of the product's drivers. A printer of that name
// that is there already is kept (KeepsOwnPrinter).
bool AddPrinterOfModel(const CStdString& model, UninstallLog& record, const std::vector<CStdString>& components) {
    CStdString stream, driverName, infName;
    if (!DriversIni::GetDefaultDriver(stream, model) || !DriversIni::GetDriverName(model, stream, driverName) ||
        !DriversIni::GetStreamInf(model, stream, infName) || infName.empty()) {
        GetDebugLog() << "InstallGui::AddProductPrinters: the driver catalogue gives no driver and INF file for "
                      << model << " on this system" << std::endl;
        return false;
    }
    CStdString holder;
    const CStdString infPath = DriverInf(record, components, infName, holder);
    if (infPath.empty()) {
        GetDebugLog() << "InstallGui::AddProductPrinters: no component installed " << infName << " for " << model
                      << ", and the package's driver folder has none" << std::endl;
        return false;
    }
    // The driver is listed before it is added: a run stopped after the
    // spooler took it leaves it listed for the removal.
    std::vector<CStdString> drivers;
    bool there = false;
    if (PrinterOp::GetInstalledDrivers(drivers))
        for (const CStdString& driver : drivers) there = there || driver.EqualsNoCase(driverName.c_str());
    const PrinterInf inf(infPath);
    PrinterInf::Driver offered;
    const bool resolved = inf.Resolve(driverName, offered);
    // A driver added over its earlier version takes the new file list: the
    // files that only the earlier one listed are the product's, and go once
    // it is replaced. Listed (with the INF's component, else the
    // uninstaller's) until they are gone, so that a run stopped in between
    // leaves them to the removal.
    std::vector<CStdString> dropped;
    if (resolved) dropped = inf.DroppedFiles(offered, driverName);
    std::vector<UninstallLog::Announcement> ahead(1);
    if (!record.AnnounceSpecial("DriverListNew", driverName, "1", there, ahead[0])) return false;
    for (const CStdString& file : dropped) {
        ahead.emplace_back();
        if (!record.AnnounceItem(UninstallLog::ItemFile, holder.empty() ? CStdString("Uninstaller") : holder, file,
                                 false, ahead.back()))
            ahead.pop_back();
    }
    if (!record.Announce(ahead)) return false;
    // As Windows' printer class installer: files from the INF's folder,
    // else from Windows' driver cache.
    ahead[0].made = resolved && inf.Install(driverName, driverName);
    // A file that could not go stays listed for the removal.
    for (size_t i = 1; ahead[0].made && i < ahead.size(); ++i)
        ahead[i].made = !DeleteFileA(ahead[i].key.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND;
    for (size_t i = 1; ahead[0].made && i < ahead.size(); ++i)
        if (ahead[i].made)
            GetDebugLog() << "InstallGui::AddProductPrinters: " << ahead[i].key << ", which the driver " << driverName
                          << " no longer lists, could not be deleted; the removal takes it." << std::endl;
    record.Settle(ahead);
    if (!ahead[0].made) {
        GetDebugLog() << "InstallGui::AddProductPrinters: the driver " << driverName << " of " << model
                      << " could not be installed from " << infPath << std::endl;
        return false;
    }

    PRINTER_INFO_2A printer = {};
    printer.pPrinterName = const_cast<char*>(model.c_str());
    printer.pPortName = const_cast<char*>("LPT1:");
    printer.pDriverName = const_cast<char*>(driverName.c_str());
    printer.pPrintProcessor = const_cast<char*>("WinPrint");
    printer.pDatatype = const_cast<char*>("RAW");
    printer.Attributes = PRINTER_ATTRIBUTE_LOCAL;
    HANDLE added = AddPrinterA(nullptr, 2, reinterpret_cast<LPBYTE>(&printer));
    if (!added) {
        const DWORD error = GetLastError();
        if (error == ERROR_PRINTER_ALREADY_EXISTS) return KeepsOwnPrinter(model, driverName, record);
        GetDebugLog() << "InstallGui::AddProductPrinters: AddPrinter of " << model << " failed with code " << error
                      << std::endl;
        return false;
    }
    ClosePrinter(added);
    return true;
}

// Each driver is on the disk in the record's journal before the spooler
// takes it (AddPrinterOfModel announces it): a run stopped at the next
// leaves it listed.
bool AddProductPrinters(const std::vector<CStdString>& components) {
    std::vector<CStdString> models;
    DriversIni::GetModels(models, "");
    UninstallLog& record = ProcessInstallRecord();
    bool ok = true;
    for (const CStdString& model : ChosenModels(models)) ok = AddPrinterOfModel(model, record, components) && ok;
    return ok;
}

// As long as the uninstaller waits for its own second instance.
const int kMutexWait = 500;

// The language's text of key, else the text given.
CStdString Text(const char* key, const char* otherwise) {
    const CStdString text = NlsFile::GetString(key);
    return NlsFile::IsResolved(text) ? text : CStdString(otherwise);
}

// Tells that an install or a removal of the product runs: in the log, and
// in a box unless an input script runs the install without a user.
void TellAlreadyRunning(const char* commandLine) {
    GetDebugLog() << "InstallGui::InstallPackage: another install or removal of the product is running; nothing "
                  << "was installed. Start the install again when it has ended." << std::endl;
    if (!SwitchValue(commandLine, "/I:").empty()) return;
    const CStdString message = Text("Install.AlreadyRunning",
                                    "Another installation or removal of this software is running. Start the "
                                    "installation again when it has ended. Nothing was installed.");
    MessageBoxA(nullptr, message.c_str(), Text("ERROR_TITLE", "Error").c_str(),
                BoxStyleFlags(kBoxOk | kBoxExclamation, false, IsRightToLeftLanguage(GetCurrentLanguage())));
}

int InstallWithInputScript(const char* commandLine) {
    // The input script gives the install folders, the components' languages
    // and what the descriptions' defines read from it.
    std::unique_ptr<IniFile> script;
    const CStdString scriptPath = InputScriptPath(commandLine);
    if (!scriptPath.empty()) {
        script.reset(new IniFile(false));
        if (!FileOp::FileExists(PathObject(scriptPath)) || !script->Read(scriptPath)) {
            GetDebugLog() << "InstallGui::InstallPackage: cannot read the input script " << scriptPath << std::endl;
            return 1;
        }
        EngineScript = script.get();
    }
    std::vector<CStdString> installed;
    bool ok = true;
    ok = ProductInstaller::InstallAll(nullptr, &installed, false) && ok;
    ok = AddProductPrinters(installed) && ok;
    ok = ProcessInstallRecord().Save() && ok;
    EngineScript = nullptr;
    return ok ? 0 : 1;
}

}  // namespace

int InstallPackage(const char* commandLine) {
    if (!FileOp::FileExists(ComponentInfo::ConfigFile("install.map"))) return 0;
    VariablesMap variables;
    InstallGuiApp::Initialize(SwitchValue(commandLine, "/L:"), &variables, true, nullptr);

    // Held until the install has ended: the uninstaller takes the same
    // mutex, so that a removal never takes what an install is putting, nor
    // an install writes the record that a removal is emptying. A user who
    // started one while the other runs starts it again afterwards.
    Mutex running(kInstallerMutexName);
    if (!running.Wait(kMutexWait)) {
        running.Close();
        TellAlreadyRunning(commandLine);
        return kInstallAlreadyRunning;
    }
    const int result = InstallWithInputScript(commandLine);
    running.Close();
    return result;
}
