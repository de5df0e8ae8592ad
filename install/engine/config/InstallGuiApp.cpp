/*
 * Runs a GUI program's start-up in a fixed order: temporary folder, product.ini, log file name,
 * language texts, driver catalogue, variables, then the optional system-requirements check. Texts
 * load before the catalogue because the INF scan resolves driver folders and the language text
 * through them.
 */
#include "InstallGuiApp.h"

#include "DebugLog.h"
#include "DriversIni.h"
#include "FileOp.h"
#include "InfScanner.h"
#include "NlsFile.h"
#include "OSInfo.h"
#include "SystemPath.h"
#include "win32.h"

// The package's configuration sits beside the program folder, e.g. program in "X\Setup" gives
// "X\<name>".
PathObject InstallGuiApp::ConfigFolder(const char* name) {
    PathObject folder = SystemPath(SystemPathProgramDir, false).GetParentDir();
    folder.AppendDir(name);
    return folder;
}

bool InstallGuiApp::Initialize(const CStdString& language, VariablesMap* variables, bool force,
                               ComponentInfoMap* components) {
    const SystemPath temp(SystemPathTemp, false);
    FileOp::DirectoryExists(temp, true);

    PathObject productIni = ConfigFolder("config");
    productIni.SetName("product.ini");
    const bool productRead = ProductIni::Read(productIni.GetFullPath());
    if (!productRead) {
        GetDebugLog() << "InstallGuiApp::OnInit:Initialize: invalid product.ini." << std::endl;
        GetDebugLog() << "\t(path: " << productIni.GetFullPath() << ")" << std::endl;
    }

    // Named before the texts and the catalogue load, so that their lines reach the file.
    if (GetDebugLog().GetFileName().empty()) {
        CStdString logName;
        // "install.log" is used when product.ini is unread or names no log.
        if (!productRead || !ProductIni::GetLogName(logName)) logName = "install.log";
        PathObject logFile = temp;
        logFile.SetName(logName);
        GetDebugLog().SetFileName(logFile.GetFullPath());
    }

    InitLanguage(language, variables);

    CStdString useDriversIni;
    ProductIni::GetValue("GENERAL", "UseDriversIni", useDriversIni);
    // Only exactly "1" (any case) in GENERAL/UseDriversIni selects Drivers.ini; any other value
    // scans the INF files.
    InitDriverCatalogue(force || useDriversIni.EqualsNoCase("1"));

    if (variables) InitVariables(variables);
    // A forced start skips the requirements check.
    if (!force) CheckSystemRequirements(components, variables);
    return true;
}

namespace {
InstallGuiApp::SystemRequirementsCheck systemRequirementsCheck = nullptr;
}

void InstallGuiApp::SetSystemRequirementsCheck(SystemRequirementsCheck check) { systemRequirementsCheck = check; }

bool InstallGuiApp::CheckSystemRequirements(ComponentInfoMap* components, VariablesMap* variables) {
    if (systemRequirementsCheck) systemRequirementsCheck(components, variables);
    return true;
}

bool InstallGuiApp::InitLanguage(const CStdString& language, VariablesMap* variables) {
    shim_setlocale(LC_ALL, "");
    NlsFile::InitializeFromFiles(ConfigFolder("Config\\NLS"), language);
    if (variables) (*variables)["CurrentLanguage"] = GetCurrentLanguage();
    return true;
}

bool InstallGuiApp::InitDriverCatalogue(bool useDriversIni) {
    if (useDriversIni) {
        PathObject catalogue = ConfigFolder("Config");
        catalogue.SetName("Drivers.ini");
        DriversIni::Initialize(catalogue.GetFullPath());
        return true;
    }
    // One folder per platform family; the list keeps duplicates.
    std::vector<PathObject> folders;
    for (int type : {OSTypeWin98, OSTypeNT4, OSTypeWin2000, OSTypeX64}) {
        CStdString dir;
        ProductIni::GetDriverDir(dir, OSInfo(type));
        dir = ResolveText(dir);
        PathObject folder = SystemPath(SystemPathMediaRoot, false);
        if (!dir.empty()) folder.AppendDir(dir);
        folders.push_back(folder);
    }
    // The empty path means no catalogue file is read, only INF models.
    InfScanner::BuildCatalogue(folders, PathObject(), DriversIni::GetCatalogue());
    return true;
}

bool InstallGuiApp::InitVariables(VariablesMap* variables) {
    if (!variables) return false;
    std::vector<CStdString> entries;
    ProductIni::ReadVariables(entries);
    for (const CStdString& entry : entries) {
        const int equals = entry.Find("=");
        if (equals < 0) continue;
        const CStdString name = entry.Left(equals);
        // Existing entries win, and the split is at the first "=", so "A=b=c" gives name "A" and
        // value "b=c".
        if (variables->find(name) == variables->end()) (*variables)[name] = entry.Mid(equals + 1);
    }
    return true;
}
