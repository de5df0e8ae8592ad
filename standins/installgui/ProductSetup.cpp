#include "ProductSetup.h"

#include <cstring>

#include "ComponentInfo.h"
#include "DriversIni.h"
#include "FileOp.h"
#include "InstallGuiApp.h"
#include "ProductInstaller.h"
#include "Registry.h"
#include "UninstallLog.h"
#include "win32.h"

namespace {

// The language the command line asks for with " /L:xx", else empty.
CStdString RequestedLanguage(const char* commandLine) {
    const char* at = commandLine ? std::strstr(commandLine, "/L:") : nullptr;
    if (!at) return "";
    CStdString language(at + 3);
    const int blank = language.Find(" ");
    return blank < 0 ? language : language.Left(blank);
}

// The first model of the catalogue as a printer on LPT1:, with its driver
// made from the files the driver component installed (its folder is the
// value "InstallDir" of the component's registry key), and the driver
// entered in the install record's list of the product's drivers.
bool AddProductPrinter() {
    std::vector<CStdString> models;
    DriversIni::GetModels(models, "");
    CStdString driverName, stream;
    if (models.empty() || !DriversIni::GetDefaultDriver(stream, models[0]) ||
        !DriversIni::GetDriverName(models[0], stream, driverName))
        return true;  // a package without printers
    const CStdString folder = Registry().ReadString("HKLM", "SOFTWARE\\Acme\\LP5000\\Driver", "InstallDir");
    if (folder.empty()) return false;
    CStdString driverFile = folder + "\\ACMEPCL.DLL";
    CStdString dataFile = folder + "\\ACMEPCL.INF";
    DRIVER_INFO_3A driver = {};
    driver.cVersion = 3;
    driver.pName = const_cast<char*>(driverName.c_str());
    driver.pDriverPath = const_cast<char*>(driverFile.c_str());
    driver.pDataFile = const_cast<char*>(dataFile.c_str());
    driver.pConfigFile = const_cast<char*>(driverFile.c_str());
    if (!AddPrinterDriverA(nullptr, 3, reinterpret_cast<LPBYTE>(&driver))) return false;

    PRINTER_INFO_2A printer = {};
    printer.pPrinterName = const_cast<char*>(models[0].c_str());
    printer.pPortName = const_cast<char*>("LPT1:");
    printer.pDriverName = driver.pName;
    printer.pPrintProcessor = const_cast<char*>("WinPrint");
    printer.pDatatype = const_cast<char*>("RAW");
    printer.Attributes = PRINTER_ATTRIBUTE_LOCAL;
    HANDLE added = AddPrinterA(nullptr, 2, reinterpret_cast<LPBYTE>(&printer));
    if (!added) return false;
    ClosePrinter(added);

    UninstallLog& record = ProcessInstallRecord();
    record.SetSpecial("DriverListNew", driverName, "1");
    return record.Save();
}

}  // namespace

int InstallPackage(const char* commandLine) {
    if (!FileOp::FileExists(ComponentInfo::ConfigFile("install.map"))) return 0;
    VariablesMap variables;
    InstallGuiApp::Initialize(RequestedLanguage(commandLine), &variables, true, nullptr);
    bool ok = ProductInstaller::InstallAll(nullptr);
    ok = AddProductPrinter() && ok;
    return ok ? 0 : 1;
}
