/*
 * Maps variable names to small functions that compute their values, in one table.
 * GetSystemVariable looks a name up and calls its function; ExpandSystemVariables cuts each $NAME$
 * out of a text and splices in the result. Nothing is cached here, so each lookup asks the system
 * again; only the underlying facts cache what they cache themselves (memory and processor clock).
 */
#include "SystemVariables.h"

#include "DebugLog.h"
#include "LanguageTable.h"
#include "MediaSearch.h"
#include "NlsFile.h"
#include "OSInfo.h"
#include "SystemFacts.h"
#include "SystemPath.h"
#include "win32.h"

namespace {

// A value that holds its own reference would be replaced for ever; no text
// of the package comes near this many replacements.
constexpr int kMaxReplacements = 1000;

// Keeps only the directory, so a code whose path also carries a file name loses it here.
CStdString FolderOf(int code, bool allUsers = false) { return SystemPath(code, allUsers).GetDir(); }

CStdString Decimal(int value) {
    CStdString text;
    text.Format("%d", value);
    return text;
}

CStdString ComputerName() {
    // The name must fit in 16 characters with its NUL. A longer name makes the call fail and gives
    // an empty value. The name is lower-cased.
    char buffer[16] = {};
    DWORD size = sizeof buffer;
    if (!GetComputerNameA(buffer, &size) || size == 0) return "";
    CStdString name(buffer);
    name.MakeLower();
    return name;
}

CStdString UserName() {
    char buffer[514] = {};
    DWORD size = sizeof buffer;
    if (!GetUserNameA(buffer, &size)) return "";
    return buffer;
}

using ValueFn = CStdString (*)();

struct Variable {
    const char* name;
    ValueFn value;
};

// Lookup goes in table order and stops at the first match, so a repeated name would keep its first
// entry.
const Variable kVariables[] = {
    {"WINDOWS_DRIVE", [] { return FolderOf(SystemPathWindowsDrive); }},
    {"WINDOWS_DIR", [] { return FolderOf(SystemPathWindows); }},
    {"SYSTEM_DIR", [] { return FolderOf(SystemPathSystem); }},
    {"PROGRAMFILES_DIR", [] { return FolderOf(SystemPathProgramFiles); }},
    {"CURRENTUSER_DOCUMENTS_DIR", [] { return FolderOf(SystemPathMyDocuments); }},
    {"SYSTEMFONTS_DIR", [] { return FolderOf(SystemPathFonts); }},
    {"TEMP_DIR", [] { return FolderOf(SystemPathTemp); }},
    {"CD_ROOT_DIR", [] { return FolderOf(SystemPathMediaRoot); }},
    {"SENDTO_DIR", [] { return FolderOf(SystemPathSendTo); }},
    {"CURRENTUSER_DESKTOP_DIR", [] { return FolderOf(SystemPathDesktop, false); }},
    {"ALLUSERS_DESKTOP_DIR", [] { return FolderOf(SystemPathDesktop, true); }},
    {"DRIVER_DIR", [] { return FolderOf(SystemPathPrinterDriverDir); }},
    {"DRIVER_MULTI_OS_DIR", [] { return FolderOf(SystemPathPrinterDriverVersionDir); }},
    {"COMMONFILES_DIR", [] { return FolderOf(SystemPathCommonFiles); }},
    {"COMMONAPPDATA_DIR", [] { return FolderOf(SystemPathCommonAppData); }},
    {"DRIVER_CAB", [] { return SystemPath(SystemPathDriverCab, false).GetFullPath(); }},
    {"GUESSED_ROOT_DIR", [] { return GuessRootDir("", ""); }},
    {"LANGUAGE", [] { return GetCurrentLanguage(); }},
    {"CODEPAGE", [] { return ConvertLanguageCode(GetCurrentLanguage(), LanguageColumnCodePage); }},
    {"OS_LANG", [] { return GetUserLocaleName(); }},
    {"OS_ISOLANG", [] { return GetUserLocaleName(); }},
    {"OS_CODEPAGE", [] { return ConvertLanguageCode(GetUserLocaleName(), LanguageColumnCodePage); }},
    {"HEX_LANG",
     [] {
         CStdString text;
         // Unpadded hexadecimal, e.g. LANGID 1033 gives "0x409".
         text.Format("0x%x", static_cast<unsigned>(GetUserDefaultLangID()));
         return text;
     }},
    {"TAV_LANG_CODE", [] { return Decimal(LangIdToLanguageCode(GetUserDefaultLangID())); }},
    {"IS_OS_NT", [] { return CStdString(OSInfo().getType() == OSTypeNT4 ? "TRUE" : "FALSE"); }},
    {"OS_ARCH", [] { return CStdString(IsWow64() ? "x64" : "x86"); }},
    {"COMPUTER_NAME", ComputerName},
    {"USERNAME", UserName},
    {"SYSTEM_CPU", [] { return Decimal(GetCpuSpeedMHz()); }},
    {"SYSTEM_MEMORY", [] { return Decimal(GetPhysicalMemoryMB()); }},
    {"SYSTEM_SPACE", [] { return Decimal(GetFreeDiskSpaceMB(FolderOf(SystemPathWindowsDrive).c_str())); }},
    {"CURRENT_DATE", [] { return GetTimeString("%m%d%Y"); }},
};

}  // namespace

CStdString GetSystemVariable(const CStdString& name) {
    for (const Variable& v : kVariables)
        if (name.CompareNoCase(v.name) == 0) return v.value();
    return "";
}

CStdString ExpandSystemVariables(const CStdString& text) {
    CStdString t = text;
    int p = t.Find("$");
    // A lone '$' with no partner ends the loop and stays in the text. Both signs are always
    // removed, so "$$" expands to nothing, and "a$$b" gives "ab".
    for (int replacements = 0; p >= 0; ++replacements) {
        const int q = t.Find("$", p + 1);
        if (q < 0) break;
        // Checked before the next replacement, so at most 1000 are made. The log shows the
        // caller's text as it was before any change.
        if (replacements == kMaxReplacements) {
            GetDebugLog() << "ExpandSystemVariables: Stopped after " << kMaxReplacements
                          << " replacements; a variable's value refers to itself." << "\n\t" << text << std::endl;
            break;
        }
        // For example, with p = 0 and q = 9 in "$TEMP_DIR$x.log", the name is the 8 characters
        // between the signs. Its value replaces the whole "$TEMP_DIR$", and the text after q is
        // kept.
        t = t.Left(p) + GetSystemVariable(t.Mid(p + 1, q - p - 1)) + t.Mid(q + 1);
        p = t.Find("$");
    }
    return t;
}
