/*
 * Reads product.ini into one function-local static IniFile that every static method of ProductIni
 * shares, and answers each query by looking up a section and key in it. Until Read has filled that
 * object, every section is missing, so the getters answer false. GetDriverDir chooses a key by
 * operating-system family. WalkSection runs a callback over one section for the three section
 * readers, and the ARP values pass through ExpandArpValue for their text keys.
 */
#include "ProductIni.h"

#include "NlsFile.h"
#include "Tokenizer.h"

namespace {

const char kGeneral[] = "GENERAL";

// The text keys of an Add/Remove Programs value: each "%KEY%" becomes the
// key's text in the current language. A "%" without a closing partner is an
// ordinary character ("Print 100% Pack"), kept with the text after it.
CStdString ExpandArpValue(const CStdString& value) {
    // Trace of "A %K% B": open is 2 and result is "A "; close is 4, so the text of "K" is
    // appended; no further "%" follows, so " B" is appended. For "Print 100% Pack" close is -1 and
    // "% Pack" is kept as it stands.
    int open = value.Find("%");
    if (open < 0) return value;
    CStdString result = value.Left(open);
    while (open >= 0) {
        const int close = value.Find("%", open + 1);
        if (close < 0) {
            result += value.Mid(open);
            break;
        }
        result += NlsFile::GetString(value.Mid(open + 1, close - open - 1));
        open = value.Find("%", close + 1);
        result += open < 0 ? value.Mid(close + 1) : value.Mid(close + 1, open - close - 1);
    }
    return result;
}

}  // namespace

IniFile& ProductIni::GetIniFile() {
    // Built on the first call and kept for the process's life, so every reader sees what Read
    // added.
    static IniFile productIni(false);
    return productIni;
}

bool ProductIni::Read(const CStdString& path) { return GetIniFile().Read(path); }

bool ProductIni::GetValue(const CStdString& section, const CStdString& key, CStdString& value) {
    const IniSection* found = GetIniFile().GetSection(section);
    return found && found->GetValue(key, value);
}

bool ProductIni::GetOEMDisplay(CStdString& value) { return GetValue(kGeneral, "OEMDisplay", value); }

bool ProductIni::GetProductKey(CStdString& value) { return GetValue(kGeneral, "ProductKey", value); }

bool ProductIni::GetLogName(CStdString& value) { return GetValue(kGeneral, "LogName", value); }

bool ProductIni::GetDriverDir(CStdString& value, const OSInfo& os) {
    // The family tests run in this order, so a 64-bit system never reaches the XP or 2K keys. XP
    // falls back to DriverDir2K when DriverDirXP is absent.
    if (!GetIniFile().GetSection(kGeneral)) return false;
    if (os.isWin9x()) return GetValue(kGeneral, "DriverDir9X", value);
    if (os.is64Bit()) return GetValue(kGeneral, "DriverDirX64", value);
    if (!os.isWin2KOrLater()) return GetValue(kGeneral, "DriverDirNT", value);
    if (os.getType() == OSTypeXP && GetValue(kGeneral, "DriverDirXP", value)) return true;
    return GetValue(kGeneral, "DriverDir2K", value);
}

bool ProductIni::GetDriverDirForThisOS(CStdString& value) {
    OSInfo os;
    return GetDriverDir(value, os);
}

bool ProductIni::GetPlatforms(std::vector<CStdString>& platforms) {
    CStdString list;
    if (!GetValue(kGeneral, "Platform", list)) return false;
    Tokenizer(list.c_str(), ',').GetAllTokens(platforms);
    return true;
}

bool ProductIni::IsPlatformSupported() {
    std::vector<CStdString> platforms;
    // A missing "Platform" key means no restriction.
    if (!GetPlatforms(platforms)) return true;
    OSInfo os;
    std::vector<CStdString> tags;
    os.getOSTags(tags);
    // Taken by value so that MakeUpper changes only this copy, not the list.
    for (CStdString platform : platforms) {
        platform.MakeUpper();
        for (const CStdString& tag : tags)
            if (platform == tag) return true;
    }
    return false;
}

template <typename Visit>
bool ProductIni::WalkSection(const CStdString& section, Visit visit) {
    IniSection* found = GetIniFile().GetSection(section);
    if (!found) return false;
    CStdString key, value;
    // The walk moves the section object's own cursor from Reset onward.
    for (found->Reset(); found->GetCurrentValue(key, value); found->Next()) visit(key, value);
    return true;
}

bool ProductIni::ReadArpInformation(NoCaseTextMap& values) {
    int count = 0;
    // The lambda takes value by value so the trimming stays local. count stays 0 both when the
    // section is missing and when it is empty, which gives the false answer.
    WalkSection("ARP_INFORMATION", [&](const CStdString& key, CStdString value) {
        value.TrimLeft();
        value.TrimRight();
        values[key] = ExpandArpValue(value);
        ++count;
    });
    return count > 0;
}

bool ProductIni::ReadSystemRequirements(NoCaseTextMap& values) {
    // WalkSection's answer is ignored; a missing section leaves values unchanged.
    WalkSection("SYSTEM_REQUIREMENT",
                [&](const CStdString& key, const CStdString& value) { values[key] = ResolveText(value); });
    return true;
}

bool ProductIni::ReadVariables(std::vector<CStdString>& variables) {
    return WalkSection("Variables",
                       [&](const CStdString& key, const CStdString& value) { variables.push_back(key + "=" + value); });
}
