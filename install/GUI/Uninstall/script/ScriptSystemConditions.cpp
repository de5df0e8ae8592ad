// The conditions that look at the computer: platform, rights, registry, INI
// files, files and folders, free space, printers and drivers, devices,
// languages, mutexes, remote computers and the components of an installer.
#include <cstdlib>
#include <map>

#include <wx/textctrl.h>

#include "ControlRegistry.h"
#include "Device.h"
#include "DriversIni.h"
#include "FileOp.h"
#include "FindFile.h"
#include "IniFile.h"
#include "LanguageTable.h"
#include "Mutex.h"
#include "NetComputer.h"
#include "NlsFile.h"
#include "OSInfo.h"
#include "PrinterOp.h"
#include "Registry.h"
#include "ScriptBlock.h"
#include "ScriptFormat.h"
#include "SystemFacts.h"
#include "SystemPath.h"
#include "SystemVariables.h"
#include "Tokenizer.h"
#include "Uncompress.h"

namespace {

typedef std::vector<CStdString> Args;

// Takes a copy, so the caller's text is untouched; component names and OS tags are matched in this
// upper-case form.
CStdString Upper(CStdString text) {
    text.MakeUpper();
    return text;
}

// The drive part as SplitDrive gives it; empty when the path has none, which IsDirectoryValid
// treats as an invalid folder.
CStdString RootOf(const CStdString& folder) {
    CStdString root, rest;
    PathObject(folder).SplitDrive(root, rest);
    return root;
}

CStdString Number(int n) {
    CStdString text;
    text.Format("%d", n);
    return text;
}

// The disk-space text of a language key, its "#" placeholders filled by
// position.
CStdString SpaceMessage(const char* key, const std::vector<CStdString>& values) {
    // Both '#' and '%' act as markers, so the language text may use either; the values fill them
    // in the order given.
    return FormatPlaceholders(NlsFile::GetString(key), values, "#%");
}

// Expands a compressed distribution file into the temporary folder's
// sub-folder; the expanded copy's path, empty when it could not be made.
CStdString LoadCompressedFile(const CStdString& file, const char* folder) {
    // The sub-folder name keeps the two files expanded for one comparison ("LZ1", "LZ2") apart.
    SystemPath temp(SystemPathTemp, false);
    PathObject target(temp.GetDir() + "\\" + folder + "\\");
    FileOp::DirectoryExists(target, true);
    PathObject source(file);
    CStdString out;
    if (!Uncompress::UncompressFile(source, target, out, false)) return CStdString();
    return target.GetFullPath();
}

}  // namespace

// Arguments are file, section, key and a variable for the value; the caller ensures two to four.
// With two, the section's presence decides; an empty key name or an empty value counts as missing.
bool ScriptBlock::IniSectionKeyExists(const Args& args) {
    IniFile file;
    file.Read(ResolvedArgument(args[0]));
    if (!file.GetSection(args[1])) return false;
    if (args.size() == 2) return true;
    if (args[2].empty()) return false;
    const CStdString value = file.GetValue(ResolvedArgument(args[1]), ResolvedArgument(args[2]));
    if (value.empty()) return false;
    if (args.size() == 4) StoreVariable(args[3], value);
    return true;
}

// "locked" holds when the mutex cannot be taken within 500 ms, "unlocked" when it can, "exists"
// when Existed reports it; any other state is false.
bool ScriptBlock::CheckMutex(const Args& args) {
    Mutex mutex(args[0]);
    const CStdString& state = args[1];
    bool result = false;
    bool obtained = false;
    if (state.EqualsNoCase("locked")) {
        obtained = mutex.Wait(500);
        result = !obtained;
    } else if (state.EqualsNoCase("unlocked")) {
        obtained = mutex.Wait(500);
        result = obtained;
    } else if (state.EqualsNoCase("exists")) {
        result = mutex.Existed();
    }
    // A mutex taken only to test it is given back at once, so the check never leaves it held.
    if (obtained) mutex.Release();
    mutex.Close();
    return result;
}

// Both files must exist; a compressed one is compared in expanded form, or as it is when expansion
// yields nothing. The order, as text, goes to compareStrings with the fourth and third arguments.
bool ScriptBlock::CompareFileVer(const Args& args) {
    CStdString first = ResolvedArgument(args[0]);
    CStdString second = ResolvedArgument(args[1]);
    if (!FileOp::FileExists(PathObject(first)) || !FileOp::FileExists(PathObject(second))) return false;
    CStdString firstCopy, secondCopy;
    if (Uncompress::IsCompressedName(PathObject(first))) {
        firstCopy = LoadCompressedFile(first, "LZ1");
        if (!firstCopy.empty()) first = firstCopy;
    }
    if (Uncompress::IsCompressedName(PathObject(second))) {
        secondCopy = LoadCompressedFile(second, "LZ2");
        if (!secondCopy.empty()) second = secondCopy;
    }
    const int order = FileOp::CompareVersions(PathObject(first), PathObject(second));
    // What the expansions produced is removed after the comparison, whatever its result.
    if (!firstCopy.empty()) FileOp::Remove(PathObject(firstCopy));
    if (!secondCopy.empty()) FileOp::Remove(PathObject(secondCopy));
    return compareStrings(Number(order), args[3], args[2]);
}

// Arguments are a folder, a '|' list of components and a variable for the failure message; with
// only the folder, its drive and existence alone decide.
bool ScriptBlock::IsDirectoryValid(const Args& args) {
    CStdString folder = ResolvedArgument(args[0]);
    // A trailing backslash makes the path a folder: "D:\Data" becomes "D:\Data\".
    if (folder.empty() || folder[folder.size() - 1] != '\\') folder += "\\";
    const CStdString root = RootOf(folder);
    const bool withSpace = args.size() == 3;
    if (root.empty() || !FileOp::DirectoryExists(PathObject(folder), true)) {
        if (withSpace) StoreVariable(args[2], NlsFile::GetString("INVALID_DIR"));
        return false;
    }
    if (!withSpace) return true;

    const int free = GetFreeDiskSpaceMB(root.c_str());
    const CStdString windowsDrive = GetSystemVariable("WINDOWS_DRIVE");
    int sysreq = 0;
    if (m_variables) {
        auto it = m_variables->find("SYSREQ_SPACE");
        if (it != m_variables->end() && !it->second.empty()) sysreq = std::atoi(it->second.c_str());
    }
    // The system reserve (SYSREQ_SPACE, 0 when unset, empty or not a number) counts only when the
    // folder is on the Windows drive.
    int diskNeed = root.CompareNoCase(windowsDrive.c_str()) == 0 ? sysreq : 0;
    int tempNeed = 0;
    // The list is resolved as a whole and then each name again; names missing from the component
    // map, or all names without a map, add nothing.
    for (const CStdString& part : SplitAt(ResolvedArgument(args[1]), '|')) {
        const CStdString name = Upper(ResolvedArgument(part));
        if (!m_components) continue;
        auto it = m_components->find(name);
        if (it == m_components->end()) continue;
        diskNeed += it->second.diskSpaceMB;
        tempNeed += it->second.tempSpaceMB;
    }
    // Example: 500 MB free on C:, the Windows drive, reserve 100, components needing 300 and 150:
    // diskNeed is 550, so the message gets C's root, 500 and 550.
    if (free < diskNeed) {
        StoreVariable(args[2], SpaceMessage("SystemRequirements.Failed_PerComp_DiskSpace",
                                            {root, Number(free), Number(diskNeed)}));
        return false;
    }
    if (tempNeed > 0) {
        const CStdString tempRoot = RootOf(SystemPath(SystemPathTemp, false).GetFullPath() + "\\");
        // When the temporary folder shares the folder's drive, one disk must hold both: with 700
        // MB free, 550 plus 50 temporary needs 600 and passes.
        if (tempRoot.CompareNoCase(root.c_str()) == 0) {
            const int need = diskNeed + tempNeed;
            if (free < need) {
                StoreVariable(args[2], SpaceMessage("SystemRequirements.Failed_PerComp_DiskSpace",
                                                    {tempRoot, Number(free), Number(need)}));
                return false;
            }
        } else {
            // The reserve joins the temporary need only on another drive that is the Windows
            // drive, so it is never counted twice: folder on D:, temporary on C:, 50 plus 100
            // gives 150 against C's free space.
            if (tempRoot.CompareNoCase(windowsDrive.c_str()) == 0) tempNeed += sysreq;
            const int tempFree = GetFreeDiskSpaceMB(tempRoot.c_str());
            if (tempFree < tempNeed) {
                StoreVariable(args[2], SpaceMessage("SystemRequirements.Failed_PerComp_TempSpace",
                                                    {Number(tempFree), Number(tempNeed)}));
                return false;
            }
        }
    }
    return true;
}

bool ScriptBlock::ValidateComputer(const Args& args) {
    // The three arguments name controls whose current values go to NetComputer; only the third is
    // emptied afterwards, and only when FindControlId found it (0 or above).
    const int passwordId = FindControlId(args[2]);
    NetComputer computer(GetControlValue(FindControlId(args[0])), GetControlValue(FindControlId(args[1])),
                         GetControlValue(passwordId));
    const bool connected = computer.TestConnection();
    // The password is used once: no later script (or the input script) can
    // copy it from the control's value.
    if (passwordId >= 0) {
        SetControlValueString(passwordId, CStdString());
        // Only a text box with password style is cleared on screen; ChangeValue sets its text
        // without raising a change event.
        if (auto* box = dynamic_cast<wxTextCtrl*>(GetControlWindow(passwordId)))
            if (box->GetWindowStyleFlag() & wxTE_PASSWORD) box->ChangeValue(wxString());
    }
    return connected;
}

// Collects models whose PCL driver is installed; a PS driver is tried only while nothing has
// matched, so once any model matches, later PS-only models are passed over.
bool ScriptBlock::FindInstalledModel(CStdString& model) {
    std::vector<CStdString> drivers;
    PrinterOp::GetInstalledDrivers(drivers);
    std::vector<CStdString> models;
    DriversIni::GetModels(models, "");
    auto installed = [&drivers](const CStdString& driver) {
        if (driver.empty()) return false;
        for (const CStdString& d : drivers)
            if (d.CompareNoCase(driver.c_str()) == 0) return true;
        return false;
    };
    std::vector<CStdString> matches;
    for (const CStdString& m : models) {
        CStdString driver;
        DriversIni::GetDriverName(m, "PCL", driver);
        if (installed(driver)) {
            matches.push_back(m);
            continue;
        }
        if (matches.empty()) {
            driver.clear();
            DriversIni::GetDriverName(m, "PS", driver);
            if (installed(driver)) matches.push_back(m);
        }
    }
    // One match is the answer; among several, the first supporting more than one stream wins, and
    // if none does, model stays empty while the result is still true.
    if (matches.empty()) return false;
    model.clear();
    if (matches.size() == 1) {
        model = matches[0];
    } else {
        for (const CStdString& m : matches) {
            std::vector<CStdString> streams;
            DriversIni::GetSupportedStreams(m, streams);
            if (streams.size() > 1) {
                model = m;
                break;
            }
        }
    }
    return true;
}

// The driver must be the installed one of the model's default stream, or else the only installed
// one among its streams; the printer must then be the only one using that driver.
bool ScriptBlock::FindSinglePrinterOfModel(const CStdString& model, CStdString& printer) {
    std::vector<CStdString> drivers;
    PrinterOp::GetInstalledDrivers(drivers);
    std::vector<CStdString> streams;
    DriversIni::GetSupportedStreams(model, streams);
    CStdString defaultStream;
    DriversIni::GetDefaultDriver(defaultStream, model);
    std::vector<CStdString> candidates;
    for (const CStdString& stream : streams) {
        CStdString driver;
        DriversIni::GetDriverName(model, stream, driver);
        bool isInstalled = false;
        for (const CStdString& d : drivers)
            if (!driver.empty() && d.CompareNoCase(driver.c_str()) == 0) isInstalled = true;
        if (!isInstalled) continue;
        if (stream.CompareNoCase(defaultStream.c_str()) == 0) {
            // assign drops drivers gathered from earlier streams: streams PCL and PS, both
            // installed, default PS, leaves only the PS driver.
            candidates.assign(1, driver);
            break;
        }
        candidates.push_back(driver);
    }
    if (candidates.size() != 1) return false;
    std::map<CStdString, CStdString, StdStringLessNoCase> printers;
    PrinterOp::FindPrintersByDriver(printers, candidates);
    if (printers.size() != 1) return false;
    printer = printers.begin()->first;
    return true;
}

// known is cleared only for a name none of the conditions below handles; a handled condition with
// the wrong argument count is known and false.
bool ScriptBlock::evalSystemCondition(const CStdString& name, const Args& args, bool& known) {
    known = true;
    const size_t n = args.size();
    if (name.EqualsNoCase("CheckOS")) {
        if (n != 1) return false;
        std::vector<CStdString> tags;
        OSInfo().getOSTags(tags);
        // The argument is upper-cased and split at '|'; any part equal to any of the system's OS
        // tags satisfies it.
        for (const CStdString& wanted : SplitAt(Upper(args[0]), '|'))
            for (const CStdString& tag : tags)
                if (wanted == tag) return true;
        return false;
    }
    if (name.EqualsNoCase("IsAdmin")) return IsAdministrator();
    if (name.EqualsNoCase("RegExists")) {
        // Arguments are root, key, value name and variable; the root is passed unresolved. With
        // two, the key's presence decides, and the value's text is stored only when the condition
        // holds.
        if (n < 2 || n > 4) return false;
        Registry registry;
        const CStdString key = ResolvedArgument(args[1]);
        if (!registry.KeyExists(args[0].c_str(), key.c_str())) return false;
        if (n == 2) return true;
        const CStdString value = ResolvedArgument(args[2]);
        const CStdString content = registry.ReadString(args[0].c_str(), key.c_str(), value.c_str());
        // A value that is there but empty counts as missing.
        if (!registry.ValueExists(args[0].c_str(), key.c_str(), value.c_str()) || content.empty()) return false;
        if (n == 4) StoreVariable(args[3], content);
        return true;
    }
    if (name.EqualsNoCase("IniSectionKeyExists")) return n >= 2 && n <= 4 && IniSectionKeyExists(args);
    if (name.EqualsNoCase("ValidateComputer")) return n == 3 && ValidateComputer(args);
    if (name.EqualsNoCase("CheckMutex")) return n == 2 && CheckMutex(args);
    if (name.EqualsNoCase("DoesFileExists")) {
        if (n != 1) return false;
        const CStdString path = ResolvedArgument(args[0]);
        // A path with '*' or '?' is judged by the wildcard search's more flag instead of a plain
        // existence test.
        if (path.find_first_of("*?") != CStdString::npos) return FindFile(PathObject(path)).more;
        return FileOp::FileExists(PathObject(path));
    }
    if (name.EqualsNoCase("CopyFile"))
        return n == 2 && FileOp::Copy(PathObject(ResolvedArgument(args[0])), PathObject(ResolvedArgument(args[1])),
                                      FileOp::CopyIfVersionDiffers);
    if (name.EqualsNoCase("CompareFileVer")) return n == 4 && CompareFileVer(args);
    if (name.EqualsNoCase("IsDirectoryValid")) return (n == 1 || n == 3) && IsDirectoryValid(args);
    if (name.EqualsNoCase("LookupDir")) {
        if (n != 3 || !m_components) return false;
        auto it = m_components->find(Upper(ResolvedArgument(args[0])));
        if (it == m_components->end()) return false;
        // Without a folder name the second argument, expanded and resolved, is stored as a
        // default, yet the result is false, so the script gets a path and knows it is not the
        // component's.
        if (it->second.path.GetName().empty()) {
            StoreVariable(args[2], ResolveText(ExpandSystemVariables(args[1])));
            return false;
        }
        StoreVariable(args[2], it->second.path.GetName());
        return true;
    }
    if (name.EqualsNoCase("IsCompInstallable")) {
        if ((n != 1 && n != 2) || !m_components) return false;
        auto it = m_components->find(Upper(ResolvedArgument(args[0])));
        if (it == m_components->end()) return false;
        if (it->second.installable) return true;
        // The reason is stored only with two arguments and only when the component is not
        // installable.
        if (n == 2) StoreVariable(args[1], it->second.GetReason());
        return false;
    }
    if (name.EqualsNoCase("IsReqSatisfied")) {
        // Uses the "PRODUCT" entry. With no arguments, true when it has no unmet requirements;
        // with two, the unresolved first argument is looked up in the failed, warning and second
        // warning lists in that order, the first list holding it deciding the stored outcome, and
        // only "success" holds.
        if ((n != 0 && n != 2) || !m_components) return false;
        auto it = m_components->find("PRODUCT");
        if (it == m_components->end()) return false;
        if (n == 0) return it->second.unmetRequirements == 0;
        auto listed = [&args](const std::vector<CStdString>& list) {
            for (const CStdString& entry : list)
                if (entry.CompareNoCase(args[0].c_str()) == 0) return true;
            return false;
        };
        const char* outcome = "success";
        if (listed(it->second.GetFailed())) outcome = "failed";
        else if (listed(it->second.GetWarnings())) outcome = "warning";
        else if (listed(it->second.GetWarnings2())) outcome = "warning2";
        StoreVariable(args[1], outcome);
        return CStdString(outcome) == "success";
    }
    // True when ChooseLanguage finds a language for the resolved argument among those the language
    // files offer.
    if (name.EqualsNoCase("IsLangSupported"))
        return n == 1 && !ChooseLanguage(NlsFile::GetLanguages(), ResolvedArgument(args[0])).empty();
    if (name.EqualsNoCase("IsDeviceConnected")) {
        if (n != 1) return false;
        Device device;
        return device.IsDeviceConnected(static_cast<unsigned>(std::atoi(args[0].c_str())));
    }
    if (name.EqualsNoCase("DoesDriverExists")) {
        if (n != 2) return false;
        const CStdString driver = ResolvedArgument(args[0]);
        std::vector<CStdString> drivers;
        PrinterOp::GetInstalledDrivers(drivers);
        bool found = false;
        for (const CStdString& d : drivers)
            if (d.CompareNoCase(driver.c_str()) == 0) found = true;
        if (!found) return false;
        std::map<CStdString, CStdString, StdStringLessNoCase> printers;
        // The map runs from the last name to the first (its comparison
        // collates in reverse): the printer whose name sorts last is its first entry.
        if (PrinterOp::FindPrintersByDriver(printers, std::vector<CStdString>{driver}) && !printers.empty())
            StoreVariable(args[1], printers.begin()->second);
        // Holds once the driver is installed, whether or not a printer uses it; without such a
        // printer the variable keeps its earlier value.
        return true;
    }
    if (name.EqualsNoCase("IsSharedNameValid")) {
        if (n != 1) return false;
        std::vector<CStdString> printers, shares;
        PrinterOp::GetLocalPrinters(printers, shares);
        const CStdString wanted = ResolvedArgument(args[0]);
        CStdString out;
        // The name is valid only if ValidateShareName, given the existing shares, hands it back
        // unchanged.
        PrinterOp::ValidateShareName(shares, wanted, out);
        return out == wanted;
    }
    if (name.EqualsNoCase("IsModelInstalled")) {
        if (n != 1) return false;
        CStdString model;
        // The variable changes only when a model is found, and may then receive an empty name when
        // several matched.
        if (!FindInstalledModel(model)) return false;
        StoreVariable(args[0], model);
        return true;
    }
    if (name.EqualsNoCase("IsAbleToSetADefault")) {
        if (n != 2) return false;
        CStdString printer;
        // The model argument is resolved; the variable receives the printer only when exactly one
        // fits.
        if (!FindSinglePrinterOfModel(ResolvedArgument(args[0]), printer)) return false;
        StoreVariable(args[1], printer);
        return true;
    }
    known = false;
    return false;
}
