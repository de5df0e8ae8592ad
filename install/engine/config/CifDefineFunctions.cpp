// The define functions: a define text "<Name, argument, ...>".
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <vector>

#include "CStdStringList.h"
#include "CifDefine.h"
#include "CifExtReq.h"
#include "DebugLog.h"
#include "DriversIni.h"
#include "FileOp.h"
#include "FindFile.h"
#include "LanguageTable.h"
#include "NlsFile.h"
#include "OSInfo.h"
#include "Registry.h"
#include "SystemPath.h"
#include "Tokenizer.h"

namespace {

// The host-name library's resolver: (name, buffer, buffer size, out length),
// 0 on success, 122 when the buffer is too small (length: the size needed).
typedef DWORD (*ResolveHostNameFunction)(char* name, char* buffer, DWORD size, DWORD* length);

// Every log line of the define functions starts with this prefix, so they read as coming from
// getDefine.
const char kLogPrefix[] = "CifDefine::getDefine: ";

void LogCount(const char* function) {
    GetDebugLog() << kLogPrefix << "Wrong number of parms for <" << function << "> define function." << std::endl;
}

// Splits on one separator with the TrimLeading flag; callFunction uses it for a call's comma
// fields, readIsf for its '|' list of sections and GetToken for its list.
std::vector<CStdString> SplitFields(const CStdString& text, char separator) {
    std::vector<CStdString> fields;
    Tokenizer(text.c_str(), separator, Tokenizer::TrimLeading).GetAllTokens(fields);
    return fields;
}

// The files and the folders of a folder that match a pattern, without "." and "..".
std::vector<CStdString> ListFolder(const CStdString& folder, const char* pattern, bool folders) {
    std::vector<CStdString> names;
    for (FindFile find(PathObject(folder + "\\" + pattern)); find.more; find.Next()) {
        if (find.IsDots()) continue;
        const bool isFolder = (find.findData.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        // The folders flag picks one kind: true keeps only folders, false only files, each as a
        // bare name without the folder.
        if (isFolder == folders) names.push_back(find.GetFileName());
    }
    return names;
}

// The current name, or the candidate when the host-name library resolves it
// to a name other than the current one.
CStdString VerifyHostName(const CStdString& current, const CStdString& candidate) {
    // An empty candidate needs no lookup, so no library is loaded.
    if (candidate.empty()) return current;
    // The library is looked for under the media root's Common folder, in x64 when IsWow64 says so,
    // else in x86.
    const CStdString folder =
        SystemPath(SystemPathMediaRoot, true).GetDir() + "\\Common\\" + (IsWow64() ? "x64" : "x86");
    std::vector<CStdString> libraries = ListFolder(folder, "*hcp.dll", false);
    if (libraries.empty()) {
        GetDebugLog() << "Can't locate *hcp.dll in : " << folder << std::endl;
        return current;
    }
    // The search order of a folder is not fixed; take the same file every time.
    std::sort(libraries.begin(), libraries.end(),
              [](const CStdString& a, const CStdString& b) { return ssicmp(a.c_str(), b.c_str()) < 0; });
    // The first name in case-insensitive order is the one loaded; when more than one file matched,
    // the choice is logged.
    const CStdString path = folder + "\\" + libraries.front();
    if (libraries.size() > 1) GetDebugLog() << kLogPrefix << "VerifyHostName uses " << path << std::endl;

    // By its full path: a bare name would be searched for in other folders too.
    HMODULE library = LoadLibraryA(path.c_str());
    if (!library) return current;
    auto resolve = reinterpret_cast<ResolveHostNameFunction>(
        reinterpret_cast<void (*)()>(GetProcAddress(library, "ResolveHostName")));
    if (!resolve) {
        FreeLibrary(library);
        return current;
    }
    // The resolver takes a writable char*, so the candidate is copied into a buffer with its
    // terminating null.
    std::vector<char> name(candidate.begin(), candidate.end());
    name.push_back('\0');
    // First try with 32 bytes; when the library answers ERROR_INSUFFICIENT_BUFFER with a length,
    // the buffer is grown to that length plus one and the call repeated.
    std::vector<char> buffer(32, '\0');
    DWORD length = 0;
    DWORD answer = resolve(name.data(), buffer.data(), static_cast<DWORD>(buffer.size()), &length);
    if (answer == ERROR_INSUFFICIENT_BUFFER && length > 0) {
        buffer.assign(static_cast<size_t>(length) + 1, '\0');
        answer = resolve(name.data(), buffer.data(), length, &length);
    }
    // The candidate wins only when the call succeeded with a nonempty name that differs, ignoring
    // case, from the current one; the candidate itself is returned, not the resolved name. For
    // example current "PC1", candidate "PC2": a resolved "PC2" gives "PC2", a resolved "pc1" keeps
    // "PC1".
    CStdString value = current;
    if (answer != 0) {
        GetDebugLog() << "ResolveHostName failed with error code : " << answer << std::endl;
    } else if (length > 0) {
        // Only what the library says it wrote, and never past the buffer.
        size_t size = std::min(static_cast<size_t>(length), buffer.size());
        CStdString resolved(buffer.data(), std::find(buffer.data(), buffer.data() + size, '\0'));
        if (!resolved.empty() && !resolved.EqualsNoCase(current.c_str())) value = candidate;
    }
    FreeLibrary(library);
    return value;
}

// The wanted language is the user locale name when ChooseLanguage finds nothing among NlsFile's
// languages, else the current language; ChooseLanguageOrDefault then picks among the subfolder
// names of folder.
CStdString LanguageDir(const CStdString& folder) {
    CStdStringList available;
    for (const CStdString& name : ListFolder(folder, "*", true)) available.Add(name);
    CStdString wanted = ChooseLanguage(NlsFile::GetLanguages(), "").empty() ? GetUserLocaleName()
                                                                             : GetCurrentLanguage();
    return ChooseLanguageOrDefault(available, wanted);
}

// One call: the function name, its arguments and the rules of each function.
class DefineCall {
public:
    DefineCall(CifDefine& table, const CStdString& component, std::vector<CStdString> fields)
        : table_(table), component_(component), fields_(std::move(fields)) {}

    // Evaluates argument i in place (a missing one is empty). False when the
    // evaluation failed; `mutableValue` when it needs a component.
    bool Evaluate(size_t i, bool mutableMark) {
        // Asking for a missing argument pads the fields with empty texts, which raises Count();
        // SetLabel's Evaluate(3) relies on this.
        if (i >= fields_.size()) fields_.resize(i + 1);
        if (!table_.resolveStrDefine(fields_[i], component_)) return false;
        // Once set, mutableValue stays set for the rest of the call, and result() then replaces
        // whatever value the function computes.
        if (mutableMark && fields_[i].EqualsNoCase(kMutableDefine)) mutableValue = true;
        return true;
    }
    // Evaluates the arguments in order until one fails or needs a component.
    bool EvaluateAll(std::initializer_list<std::pair<size_t, bool>> arguments) {
        for (const auto& a : arguments) {
            // Absent arguments are skipped without padding, so Count() still tells how many fields
            // the call was written with; ExistReg chooses between a key and a value check by it.
            if (a.first >= fields_.size()) continue;
            if (!Evaluate(a.first, a.second)) return false;
            // The first argument that needs a component ends the evaluation; later ones stay
            // unevaluated because the call's value is kMutableDefine anyway.
            if (mutableValue) return true;
        }
        return true;
    }
    CStdString Arg(size_t i) const { return i < fields_.size() ? fields_[i] : CStdString(); }
    size_t Count() const { return fields_.size(); }

    bool mutableValue = false;

private:
    CifDefine& table_;
    CStdString component_;
    std::vector<CStdString> fields_;
};

}  // namespace

// Strips every leading '<', space and tab and every trailing space, tab and '>', splits on commas
// and dispatches on field 0 without regard to case. For example "<ExistFile, C:\a.txt>" gives the
// fields "ExistFile" and "C:\a.txt". A function returns false to make the define fail.
bool CifDefine::callFunction(CStdString& text, const CStdString& component) {
    CStdString call = text;
    while (!call.empty() && (call[0] == '<' || call[0] == ' ' || call[0] == '\t')) call.erase(0, 1);
    call.TrimRight(" \t>");
    DefineCall f(*this, component, SplitFields(call, ','));
    const CStdString function = f.Arg(0);
    // Count() includes the function name, so the bounds 3 and 5 allow two to four arguments.
    auto counted = [&](const char* name, size_t low, size_t high) {
        if (f.Count() >= low && f.Count() <= high) return true;
        LogCount(name);
        return false;
    };
    // The function's value, or "MUTABLE_DEF" when an argument needs a component.
    auto result = [&](const CStdString& value) {
        // Always true: a mutable argument is not a failure; it leaves the whole define at
        // kMutableDefine so it can be evaluated again for a component.
        text = f.mutableValue ? CStdString(kMutableDefine) : value;
        return true;
    };

    if (function.EqualsNoCase("ReadReg")) {
        // Argument 4 is compared literally with "StopOnFail" and never evaluated; a failed read
        // gives an empty value unless StopOnFail makes the define fail.
        if (!counted("ReadReg", 3, 5) || !f.EvaluateAll({{1, true}, {2, true}, {3, true}})) return false;
        if (f.mutableValue) return result("");
        Registry registry;
        RegistryValue read;
        if (!registry.ReadValue(f.Arg(1).c_str(), f.Arg(2).c_str(), f.Arg(3).c_str(), read)) {
            if (f.Arg(4).EqualsNoCase("StopOnFail")) {
                GetDebugLog() << kLogPrefix << "<ReadReg> define function failed for(" << f.Arg(1) << ", "
                              << f.Arg(2) << ", " << f.Arg(3) << ")" << std::endl;
                return false;
            }
            return result("");
        }
        return result(registry.ReadString(f.Arg(1).c_str(), f.Arg(2).c_str(), f.Arg(3).c_str()));
    }
    // A file that cannot be read, a missing section and a missing key are all the same failure.
    if (function.EqualsNoCase("ReadIni")) {
        if (!counted("ReadIni", 4, 5) || !f.EvaluateAll({{1, true}, {2, true}, {3, true}})) return false;
        if (f.mutableValue) return result("");
        IniFile ini(true);
        CStdString value;
        IniSection* section = ini.Read(f.Arg(1)) ? ini.GetSection(f.Arg(2)) : nullptr;
        if (!section || !section->GetValue(f.Arg(3), value)) {
            if (f.Arg(4).EqualsNoCase("StopOnFail")) {
                GetDebugLog() << kLogPrefix << "<ReadIni> define function failed for (" << f.Arg(1) << ", "
                              << f.Arg(2) << ", " << f.Arg(3) << ")" << std::endl;
                return false;
            }
            value.clear();
        }
        return result(value);
    }
    if (function.EqualsNoCase("ReadIsf")) {
        if (!counted("ReadIsf", 3, 4) || !f.EvaluateAll({{1, true}, {2, true}})) return false;
        // Without an input script the value is empty, even when StopOnFail is given.
        if (f.mutableValue || !inputScript) return result("");
        return readIsf(f.Arg(1), f.Arg(2), f.Arg(3).EqualsNoCase("StopOnFail"), text);
    }
    if (function.EqualsNoCase("ReadFileVer")) {
        if (!counted("ReadFileVer", 2, 2) || !f.EvaluateAll({{1, true}})) return false;
        return result(f.mutableValue ? CStdString() : FileOp::GetFileVersion(PathObject(f.Arg(1))));
    }
    if (function.EqualsNoCase("ExistFile")) {
        if (!counted("ExistFile", 2, 2) || !f.EvaluateAll({{1, true}})) return false;
        return result(!f.mutableValue && FileOp::FileExists(PathObject(f.Arg(1))) ? "TRUE" : "FALSE");
    }
    // Argument 2 must be "InfFile", any other kind counts as a failure; argument 4 is optional and
    // evaluated only when present and nothing before it was mutable.
    if (function.EqualsNoCase("GetPrinterInfo")) {
        if (!counted("GetPrinterInfo", 3, 5) || !f.EvaluateAll({{1, true}, {2, true}})) return false;
        if (!f.mutableValue && !f.Arg(4).empty() && !f.EvaluateAll({{4, true}})) return false;
        if (f.mutableValue) return result("");
        CStdString inf;
        if (!f.Arg(2).EqualsNoCase("InfFile") || !DriversIni::GetStreamInf(f.Arg(1), f.Arg(4), inf)) {
            if (f.Arg(3).EqualsNoCase("StopOnFail")) {
                GetDebugLog() << kLogPrefix << "<GetPrinterInfo> define function failed for(" << f.Arg(1) << ", "
                              << f.Arg(2) << ")" << std::endl;
                return false;
            }
            inf.clear();
        }
        return result(inf);
    }
    if (function.EqualsNoCase("ExistReg")) {
        // The value name is evaluated without the mutable mark. "<ExistReg, HKLM, Software\App>"
        // has three fields and checks the key; adding a value name checks the value.
        if (!counted("ExistReg", 3, 4) || !f.EvaluateAll({{1, true}, {2, true}, {3, false}})) return false;
        if (f.mutableValue) return result("");
        Registry registry;
        bool exists = f.Count() == 3 ? registry.KeyExists(f.Arg(1).c_str(), f.Arg(2).c_str())
                                     : registry.ValueExists(f.Arg(1).c_str(), f.Arg(2).c_str(), f.Arg(3).c_str());
        return result(exists ? "TRUE" : "FALSE");
    }
    if (function.EqualsNoCase("SetLabel")) {
        // No count check: the left side is evaluated with the mark, the right side (empty when
        // missing) without it, and the operator is used literally. With $VER$ giving "5.2",
        // "<SetLabel, $VER$, GTE:VER, 5.1>" yields TRUE.
        if (!f.EvaluateAll({{1, true}}) || (!f.mutableValue && !f.Evaluate(3, false))) return false;
        if (f.mutableValue) return result("");
        return result(EvaluateComparison({f.Arg(1), f.Arg(2), f.Arg(3)}) ? "TRUE" : "FALSE");
    }
    if (function.EqualsNoCase("GetToken")) {
        if (!f.EvaluateAll({{1, true}})) return false;
        if (f.mutableValue) return result("");
        // Neither the index nor the separator is evaluated; an empty separator means ','. With
        // $LIST$ giving "a,b,c", "<GetToken, $LIST$, 1>" yields "b"; an index outside the list
        // gives an empty value, and a non-numeric one reads as 0.
        const CStdString separator = f.Arg(3);
        std::vector<CStdString> tokens = SplitFields(f.Arg(1), separator.empty() ? ',' : separator[0]);
        long index = std::strtol(f.Arg(2).c_str(), nullptr, 10);
        return result(index >= 0 && static_cast<size_t>(index) < tokens.size() ? tokens[index] : CStdString());
    }
    if (function.EqualsNoCase("ShortName")) {
        // The path is evaluated without the mutable mark, so this result is never replaced by
        // kMutableDefine.
        if (!counted("ShortName", 2, 2) || !f.EvaluateAll({{1, false}})) return false;
        const CStdString path = f.Arg(1);
        char buffer[MAX_PATH] = {};
        DWORD length = GetShortPathNameA(path.c_str(), buffer, MAX_PATH);
        // A result that does not fit is the size needed, not a name.
        DWORD error = length == 0 ? GetLastError() : (length >= MAX_PATH ? ERROR_INSUFFICIENT_BUFFER : 0);
        if (error != 0) {
            GetDebugLog() << kLogPrefix << "GetShortPathName failed with code " << error << std::endl;
            // On any error the path comes back unchanged, so the define still has a usable value.
            return result(path);
        }
        return result(CStdString(buffer, length));
    }
    if (function.EqualsNoCase("VerifyHostName")) {
        if (!counted("VerifyHostName", 3, 3) || !f.EvaluateAll({{1, false}, {2, false}})) return false;
        return result(VerifyHostName(f.Arg(1), f.Arg(2)));
    }
    if (function.EqualsNoCase("GetLanguageDir")) {
        if (!counted("GetLanguageDir", 2, 2) || !f.EvaluateAll({{1, false}})) return false;
        return result(LanguageDir(f.Arg(1)));
    }
    // Not a function: the call's text without its brackets.
    text = call;
    return true;
}

bool CifDefine::readIsf(const CStdString& sections, const CStdString& key, bool stopOnFail, CStdString& text) {
    CStdString value;
    // Contributions are joined with '|'. For sections "A|B" with Path set to x in A and y in B,
    // key Path gives "x|y"; if A is missing the result is "y", if B is missing it is empty.
    for (const CStdString& name : SplitFields(sections, '|')) {
        IniSection* section = inputScript->GetSection(name);
        CStdString contribution;
        bool found = section != nullptr;
        if (found && key.EqualsNoCase("AllKeyNames")) {
            CStdString k, v;
            for (section->Reset(); section->GetCurrentValue(k, v); section->Next()) {
                v.TrimLeft();
                v.TrimRight();
                // A key whose trimmed value is empty or "0" is not named by AllKeyNames.
                if (v.empty() || v == "0") continue;
                contribution += (contribution.empty() ? "" : "|") + k;
            }
            found = !contribution.empty();
        } else if (found && key.EqualsNoCase("AllKeys")) {
            CStdString k, v;
            for (section->Reset(); section->GetCurrentValue(k, v); section->Next())
                if (!v.empty()) contribution += (contribution.empty() ? "" : "|") + v;
            found = !contribution.empty();
        } else if (found) {
            found = section->GetValue(key, contribution);
        }
        if (!found) {
            // A missing piece discards what was gathered before it.
            value.clear();
            if (stopOnFail) {
                GetDebugLog() << kLogPrefix << "<ReadIsf> define function failed for (" << name << ", " << key << ")"
                              << std::endl;
                return false;
            }
            // A missing section adds nothing; a present one that failed still appends its
            // contribution to the cleared value.
            if (!section) continue;
        }
        if (!value.empty()) value += "|";
        value += contribution;
    }
    // text changes only on success; a StopOnFail failure leaves it as it was.
    text = value;
    return true;
}
