/*
 * Builds the rows of a language grid from install.clm, found in the Config folder under the
 * program folder's parent. GetLanguageSupported reads the Components section and gives one
 * "component=codes" entry for each component that has a non-empty section and is not skipped by a
 * registry value. Fill turns each entry into a "display text;language names;component" row and
 * leaves out components whose codes include the current language.
 */
#include "LanguageGridData.h"

#include "DebugLog.h"
#include "FileOp.h"
#include "IniFile.h"
#include "LanguageTable.h"
#include "NlsFile.h"
#include "Registry.h"
#include "SystemPath.h"
#include "Tokenizer.h"

namespace {

// Split at ",", the first part without its leading blanks.
std::vector<CStdString> CommaParts(CStdString text) {
    // Only the start of the whole text is trimmed; blanks after commas stay, so " en, de" gives
    // "en" and " de".
    text.TrimLeft();
    std::vector<CStdString> parts;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        // Text without a comma gives one part; a trailing comma gives an empty last part.
        parts.push_back(text.substr(start, comma == CStdString::npos ? CStdString::npos : comma - start));
        if (comma == CStdString::npos) break;
        start = comma + 1;
    }
    return parts;
}

}  // namespace

void LanguageGridData::GetLanguageSupported(std::vector<CStdString>& out) {
    PathObject file = SystemPath(SystemPathProgramDir, false).GetParentDir();
    file.AppendDir("Config");
    file.SetName("install.clm");
    if (!FileOp::FileExists(file)) {
        GetDebugLog() << "LanguageBoxData::GetLanguageSupported: CLM file does not exist: File = "
                      << file.GetFullPath() << std::endl;
        return;
    }
    IniFile ini(file.GetFullPath());
    IniSection* components = ini.GetSection("Components");
    // A missing section, or one that Reset cannot start, adds nothing.
    if (!components || !components->Reset()) return;
    CStdString key, listed;
    for (; components->GetCurrentValue(key, listed); components->Next()) {
        GetDebugLog() << "LanguageBoxData::GetLanguageSupported: Component name " << key << std::endl;
        IniSection* section = ini.GetSection(key);
        if (!section || section->IsEmpty()) continue;
        CStdString skip;
        // The SkipFlag value must have exactly three comma parts, which go to the registry check;
        // the component is skipped when that value exists.
        if (section->GetValue("SkipFlag", skip) && !skip.empty()) {
            const std::vector<CStdString> parts = CommaParts(skip);
            if (parts.size() == 3 &&
                Registry().ValueExists(parts[0].c_str(), parts[1].c_str(), parts[2].c_str())) {
                GetDebugLog() << "LanguageBoxData::GetLanguageSupported: Component will be skipped " << key
                              << std::endl;
                continue;
            }
        }
        CStdString languages;
        // Without a Languages key in its own section, the value listed under Components is used.
        if (!section->GetValue("Languages", languages)) languages = listed;
        out.push_back(key + "=" + languages);
    }
}

void LanguageGridData::Fill() {
    m_rows.Clear();
    std::vector<CStdString> entries;
    GetLanguageSupported(entries);
    const CStdString current = GetCurrentLanguage();
    for (const CStdString& entry : entries) {
        const size_t eq = entry.find('=');
        // Entries without "=" are ignored.
        if (eq == CStdString::npos) continue;
        const CStdString name = entry.substr(0, eq);
        const std::vector<CStdString> codes = CommaParts(entry.substr(eq + 1));
        bool supported = false;
        CStdString names;
        for (size_t i = 0; i < codes.size(); ++i) {
            // The current language is matched without regard to case.
            if (codes[i].EqualsNoCase(current.c_str())) supported = true;
            if (i) names += "|";
            names += ConvertLanguageCode(codes[i], 0);
        }
        // Components that already offer the current language get no row.
        if (supported) continue;
        // For component Foo with codes "en,de", the row is the Components.Foo text, then the two
        // converted codes joined by "|", then Foo, separated by ";".
        const CStdString row = NlsFile::GetString("Components." + name) + ";" + names + ";" + name;
        m_rows.Add(row.ToWxString());
    }
}
