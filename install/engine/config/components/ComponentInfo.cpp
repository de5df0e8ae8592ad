/*
 * Works out, for each component, whether it can be installed. ComponentInfo::SetComponentInfo
 * reads the component's CIF file, then install.clm for languages, then the process's install
 * record for the installed folder; "DRIVERS" only checks that a driver folder exists.
 * ProductStatus reads product.ini's requirements, measures memory, processor speed and disk space,
 * and CheckStatus turns the outcome into one status number. ProcessInstallRecord opens the shared
 * uninstall record lazily, guarded by a file-level flag that ResetProcessInstallRecord clears.
 */
#include "ComponentInfo.h"

#include <cstdlib>

#include "CifExtReq.h"
#include "CifFile.h"
#include "DebugLog.h"
#include "FileOp.h"
#include "IniFile.h"
#include "InstallGuiApp.h"
#include "NlsFile.h"
#include "OSInfo.h"
#include "SystemFacts.h"
#include "SystemPath.h"
#include "Tokenizer.h"
#include "UninstallLog.h"

namespace {

// Shared by ProcessInstallRecord and ResetProcessInstallRecord.
bool processRecordOpen = false;

// "A.B.C" gives "C"; a name without a dot is returned whole.
CStdString LastPart(const CStdString& name) {
    const int dot = name.ReverseFind(".");
    return dot < 0 ? name : name.Mid(dot + 1);
}

}  // namespace

UninstallLog& ProcessInstallRecord() {
    UninstallLog& record = GlobalUninstallLog();
    if (!processRecordOpen) {
        // Set before the key is read and the record opened, so later calls return the record as it
        // is, whatever Open did.
        processRecordOpen = true;
        CStdString key;
        ProductIni::GetProductKey(key);
        record.SetProductKey(key);
        record.Open(true, false);
    }
    return record;
}

void ResetProcessInstallRecord() {
    // The journal belongs to the run that turned it on.
    GlobalUninstallLog().SetJournal(false);
    GlobalUninstallLog().Clear();
    GlobalUninstallLog().SetDeleteOnSave(false);
    GlobalUninstallLog().SetCurrentComponent("");
    // The next ProcessInstallRecord call sets the product key and opens the record again.
    processRecordOpen = false;
}

PathObject ComponentInfo::ConfigFile(const CStdString& name) {
    PathObject path = InstallGuiApp::ConfigFolder("Config");
    path.SetName(name);
    return path;
}

CStdString ComponentInfo::ShortName() const { return LastPart(fullName); }

void ComponentInfo::AddSubComponent(const CStdString& name) {
    // Linear scan; the first spelling of a name is kept.
    for (const CStdString& existing : subComponents)
        if (existing.EqualsNoCase(name.c_str())) return;
    subComponents.push_back(name);
}

bool ComponentInfo::GetSubComponents(std::vector<CStdString>& out) const {
    // Appends to out without clearing it.
    out.insert(out.end(), subComponents.begin(), subComponents.end());
    return true;
}

void ComponentInfo::SetComponentInfo() {
    // DRIVERS reads no CIF file, languages or installed folder. When product.ini has no driver key
    // for this system, available keeps its earlier value, false by default.
    if (fullName.EqualsNoCase("DRIVERS")) {
        CStdString dir;
        if (ProductIni::GetDriverDirForThisOS(dir)) {
            // Two levels above the program folder, plus the resolved driver folder from
            // product.ini.
            PathObject folder = SystemPath(SystemPathProgramDir, true).GetParentDir().GetParentDir();
            folder.AppendDir(ResolveText(dir));
            available = FileOp::DirectoryExists(folder, false);
        }
        return;
    }
    // A group that install.map names only as a prefix has no file: it is
    // looked for as the folder itself and found to have no main section.
    const PathObject cif = cifFile.empty() ? InstallGuiApp::ConfigFolder("Config") : ConfigFile(cifFile);
    // A missing CIF file stops everything here, so available stays false and neither languages nor
    // the installed folder are read.
    if (!cifFile.empty() && !FileOp::FileExists(cif)) {
        GetDebugLog() << "ComponentInfo::SetComponentInfo: CIF file < " << cif.GetFullPath()
                      << " > does not exist for <" << fullName << "> component." << std::endl;
        return;
    }
    // Languages and the installed folder are read whatever readCompStatus found.
    readCompStatus(cif);
    readLangSupported();
    readBaseDir();
}

void ComponentInfo::readCompStatus(const PathObject& cifPath) {
    const CStdString file = cifPath.GetFullPath();
    CifFile cif(true);
    cif.Read(file);
    // Each early return below leaves available false; only the two success paths at the end set
    // it.
    if (!cif.InitDefines(nullptr)) {
        GetDebugLog() << "ComponentInfo::readCompStatus: could not initialize cif: " << file << std::endl;
        return;
    }
    const CStdString name = ShortName();
    CifSection* section = cif.getSection(name);
    if (!section) {
        GetDebugLog() << "ComponentInfo::readCompStatus: Could not find main section for component " << name
                      << ", CIF=" << file << std::endl;
        return;
    }
    CStdString value;
    PathObject source;
    // Only a non-empty value that SetDir accepts and that names a missing folder blocks the
    // component.
    if (section->GetValue("SourceLocation", value) && !value.empty() && source.SetDir(value) &&
        !FileOp::DirectoryExists(source, false)) {
        GetDebugLog() << "ComponentInfo::readCompStatus: Could not find SOURCE_LOCATION = " << value
                      << " for component " << name << ", CIF=" << file << std::endl;
        return;
    }
    value.clear();
    if (section->GetValue("AdminRights", value) && !value.empty())
        adminRightsRequired = !value.EqualsNoCase("true");
    value.clear();
    // The last comma splits the value: "1200,300" gives diskSpace 1200 and diskSpace2 300, while
    // "1,2,3" gives diskSpace2 3 and diskSpace 1, because strtoul stops at the first comma. Text
    // with no digits gives 0.
    if (section->GetValue("DiskSpace", value) && !value.empty()) {
        const int comma = value.ReverseFind(",");
        if (comma >= 0) {
            diskSpace2 = std::strtoul(value.Mid(comma + 1).c_str(), nullptr, 10);
            value = value.Left(comma);
        }
        diskSpace = std::strtoul(value.c_str(), nullptr, 10);
    }
    value.clear();
    // Tokens have leading blanks trimmed and are compared with the tags exactly, with no case
    // folding. An empty list imposes nothing.
    if (section->GetValue("Platform", value)) {
        std::vector<CStdString> platforms;
        Tokenizer(value.c_str(), ',', Tokenizer::TrimLeading).GetAllTokens(platforms);
        if (!platforms.empty()) {
            std::vector<CStdString> tags;
            OSInfo().getOSTags(tags);
            bool supported = false;
            for (const CStdString& platform : platforms)
                for (const CStdString& tag : tags)
                    if (platform == tag) supported = true;
            if (!supported) {
                message = NlsFile::GetString("MSG_INVALID_OS");
                return;
            }
        }
    }
    // No external-requirement section means the component is available.
    CifExtReq* requirements = cif.GetExtReq(name, "_ExtReq");
    if (!requirements) {
        available = true;
        return;
    }
    if (!requirements->isValid()) {
        GetDebugLog() << "ComponentInfo::readCompStatus: External requirements invalid for component " << name
                      << std::endl;
        return;
    }
    // 0 means satisfied. -2 also copies the requirement's error message into message; any other
    // value only logs.
    const int result = requirements->IsExtReqSatisfied();
    if (result == 0) {
        available = true;
        return;
    }
    if (result == -2) requirements->GetErrorMessage(message);
    GetDebugLog() << "ComponentInfo::readCompStatus: External requirements not satisfied for component " << name
                  << std::endl;
}

void ComponentInfo::readLangSupported() {
    // Languages come from install.clm's "Components" entry under the upper-case short name. A
    // missing or empty entry leaves languages as they were.
    const PathObject clm = ConfigFile("install.clm");
    if (!FileOp::FileExists(clm)) {
        GetDebugLog() << "ComponentInfo::readLangSupported: CLM file does not exist: File = " << clm.GetFullPath()
                      << std::endl;
        return;
    }
    CStdString key = ShortName();
    key.MakeUpper();
    IniFile file(false);
    file.Read(clm.GetFullPath());
    const CStdString value = file.GetValue("Components", key);
    if (value.empty()) return;
    languages.clear();
    Tokenizer(value.c_str(), ',').GetAllTokens(languages);
}

void ComponentInfo::readBaseDir() {
    CStdString name = ShortName();
    name.MakeUpper();
    UninstallLog& record = ProcessInstallRecord();
    // Reaching the record here opens it on first use. baseDir changes only for a component the
    // record reports as installed.
    if (record.IsComponentInstalled(name, false)) baseDir = record.GetSpecial(name, "BaseDir");
}

// The requirements are read once, here; SetComponentInfo only compares against them.
ProductStatus::ProductStatus() {
    SetName("PRODUCT");
    ProductIni::ReadSystemRequirements(systemRequirements);
}

// The parts are hex and the result is decimal text. "1F4,3E8,7D0" gives 500, 1000 and 2000 for
// parts 0, 1 and 2. "1F4,7D0" gives 500 and 2000, and part 1 empty. A value without a comma gives
// empty for every part.
CStdString ProductStatus::RequirementPart(const CStdString& name, int part) const {
    const auto found = systemRequirements.find(name);
    if (found == systemRequirements.end()) return CStdString();
    const CStdString& value = found->second;
    const int first = value.Find(",");
    const int last = value.ReverseFind(",");
    if (first < 0) return CStdString();
    CStdString text;
    if (part == 0) {
        text = value.Left(first);
    } else if (part == 2) {
        text = value.Mid(last + 1);
    } else {
        // Only a value of exactly three parts has an acceptable value.
        if (first == last || value.Find(",", first + 1) != last) return CStdString();
        text = value.Mid(first + 1, last - first - 1);
    }
    CStdString decimal;
    // Text that is not hex parses as 0.
    decimal.Format("%lu", std::strtoul(text.c_str(), nullptr, 16));
    return decimal;
}

CStdString ProductStatus::GetMinimum(const CStdString& name) const { return RequirementPart(name, 0); }
CStdString ProductStatus::GetAcceptable(const CStdString& name) const { return RequirementPart(name, 1); }
CStdString ProductStatus::GetRecommended(const CStdString& name) const { return RequirementPart(name, 2); }

void ProductStatus::SetComponentInfo() {
    available = true;
    // Only three names are measured. An empty part parses as 0, so a missing minimum never fails
    // and a missing recommended value never warns. Acceptable is checked only when its text is
    // non-empty. Example: Memory "100,200,400" means 256, 512 and 1024; a measured 300 lands in
    // belowAcceptable. Each name lands in at most one list. The lists are appended to, not
    // cleared.
    for (const auto& requirement : systemRequirements) {
        const CStdString& name = requirement.first;
        long measured;
        if (name.EqualsNoCase("Memory")) {
            measured = GetPhysicalMemoryMB();
        } else if (name.EqualsNoCase("ProcessorSpeed")) {
            measured = GetCpuSpeedMHz();
        } else if (name.EqualsNoCase("DiskSpace")) {
            measured = GetFreeDiskSpaceMB(SystemPath(SystemPathWindowsDrive, true).GetFullPath().c_str());
        } else {
            continue;  // nothing of the computer to compare with
        }
        const long minimum = std::strtol(GetMinimum(name).c_str(), nullptr, 10);
        const long recommended = std::strtol(GetRecommended(name).c_str(), nullptr, 10);
        const CStdString acceptableText = GetAcceptable(name);
        const long acceptable = std::strtol(acceptableText.c_str(), nullptr, 10);
        if (measured < minimum) {
            available = false;
            failed.push_back(name);
        } else if (!acceptableText.empty() && measured < acceptable) {
            belowAcceptable.push_back(name);
        } else if (measured < recommended) {
            belowRecommended.push_back(name);
        }
    }
}

int ProductStatus::CheckStatus() {
    // The checks run by priority: rights, then availability, then acceptable, then recommended. A
    // failed rights check appends "AdminRights" to failed on every call.
    if (adminRightsRequired && !IsAdministrator()) {
        failed.push_back("AdminRights");
        status = -1;
    } else if (!available) {
        status = -1;
    } else if (!belowAcceptable.empty()) {
        status = 2;
    } else if (!belowRecommended.empty()) {
        status = 1;
    } else {
        status = 0;
    }
    return status;
}
