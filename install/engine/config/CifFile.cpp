#include "CifFile.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "CifDefine.h"
#include "CifExtReq.h"
#include "DebugLog.h"
#include "NlsFile.h"
#include "OSInfo.h"
#include "Tokenizer.h"

namespace {

// Recognised without regard to case; matched against the enabled labels with it.
const char* const kOSLabels[] = {"95",       "98",      "ME",    "NT",        "2K",    "XP",
                                 "XPSP2",    "2K3SP1",  "X64",   "9X",        "NT_XP", "NT_VISTA",
                                 "2K_VISTA", "VISTA",   "VISTA64", "XPX64",   "2K3X64"};

bool IsOSLabel(const CStdString& label) {
    for (const char* os : kOSLabels)
        if (label.EqualsNoCase(os)) return true;
    return false;
}

std::vector<CStdString> BaseEnabledLabels() {
    std::vector<CStdString> enabled{"TRUE"};
    OSInfo().getOSTags(enabled);
    return enabled;
}

// "[a, b]rest": the labels between the brackets and the text after them.
void SplitLabels(const CStdString& text, int closing, std::vector<CStdString>& labels, CStdString& after) {
    Tokenizer(text.Mid(1, closing - 1).c_str(), ',', Tokenizer::TrimLeading).GetAllTokens(labels);
    after = text.Mid(closing + 1);
}

}  // namespace

// ---- CifSection -------------------------------------------------------------

CifSection::CifSection(const CStdString& name) : CifSection(name, std::make_shared<const Context>()) {}

CifSection::CifSection(const CStdString& name, std::shared_ptr<const Context> context)
    : IniSection(name), context(std::move(context)) {}

bool CifSection::GetValue(const CStdString& key, CStdString& value) const {
    if (!IniSection::GetValue(key, value)) return false;
    ResolveDefines(value);
    return true;
}

bool CifSection::GetCurrentValue(CStdString& key, CStdString& value) const {
    if (!IniSection::GetCurrentValue(key, value)) return false;
    ResolveDefines(value);
    return true;
}

void CifSection::ResolveDefines(CStdString& text) const {
    CifDefine* const defines = context->defines;
    if (!defines) return;
    // A reference holds no "$" between its two, so every place where one may
    // stand runs from a "$" to the next: token i spans dollars i and i + 1.
    // The scan takes tokens 0, 2, 4 ...; an answered reference is replaced
    // wherever its token stands in the text as given, left to right, but
    // never where it overlaps one replaced before (tokens i - 1 and i + 1
    // share its dollars). Substituted values are never searched: not even
    // for a reference that a value spells, alone or joined with the text
    // beside it, which would multiply the text with every reference. Each
    // token is looked at once, so the work follows the text's length
    // however many references it holds.
    std::vector<size_t> dollars;
    for (size_t at = text.find('$'); at != CStdString::npos; at = text.find('$', at + 1)) dollars.push_back(at);
    if (dollars.size() < 2) return;
    const size_t tokens = dollars.size() - 1;
    const std::string_view all(text);
    auto token = [&](size_t i) { return all.substr(dollars[i], dollars[i + 1] - dollars[i] + 1); };
    std::unordered_map<std::string_view, std::vector<size_t>> where;
    for (size_t i = 0; i < tokens; ++i) where[token(i)].push_back(i);

    std::vector<CStdString> values;
    std::vector<int> replacedBy(tokens, -1);  // the index of a substituted value
    auto taken = [&](size_t i) { return i < tokens && replacedBy[i] >= 0; };
    for (size_t i = 0; i < tokens; i += 2) {
        auto places = where.find(token(i));
        // A reference seen before has nothing left to replace.
        if (places == where.end()) continue;
        CStdString value;
        if (defines->Lookup(context->componentName, CStdString(std::string(token(i))), value)) {
            values.push_back(value);
            const int index = static_cast<int>(values.size()) - 1;
            for (size_t at : places->second)
                if (!taken(at) && !(at > 0 && taken(at - 1)) && !taken(at + 1)) replacedBy[at] = index;
        }
        where.erase(places);
    }
    if (values.empty()) return;
    CStdString result;
    size_t done = 0;
    for (size_t i = 0; i < tokens; ++i) {
        if (replacedBy[i] < 0) continue;
        result.append(text, done, dollars[i] - done);
        result += values[static_cast<size_t>(replacedBy[i])];
        done = dollars[i + 1] + 1;
    }
    result.append(text, done, CStdString::npos);
    text = result;
}

bool CifSection::GetLabelledValue(const CStdString& key, CStdString& value) {
    const std::vector<CStdString> enabled = BaseEnabledLabels();
    Reset();
    CStdString entryKey, entryValue;
    for (; GetCurrentValue(entryKey, entryValue); Next()) {
        std::vector<CStdString> labels;
        int closing = entryKey.Find("]");
        if (!entryKey.empty() && entryKey[0] == '[' && closing > 0) SplitLabels(entryKey, closing, labels, entryKey);
        if (!entryKey.EqualsNoCase(key.c_str())) continue;
        if (!CifFile::MatchLabels(labels, enabled)) return false;
        value = entryValue;
        return true;
    }
    return false;
}

// ---- CifFile ----------------------------------------------------------------

CifFile::CifFile(bool generateKeys)
    : IniFile(generateKeys), context(std::make_shared<CifSection::Context>()), language(GetCurrentLanguage()) {}

CifFile::~CifFile() {
    // Sections taken out of the file outlive its define table.
    context->defines = nullptr;
}

IniSection* CifFile::GetOrCreateSection(const CStdString& name) {
    if (IniSection* existing = GetSection(name)) return existing;
    CifSection* section = new CifSection(name, context);
    AddSection(section);
    return section;
}

CifSection* CifFile::getSection(const CStdString& name) const { return dynamic_cast<CifSection*>(GetSection(name)); }

bool CifFile::InitDefines(IniFile* inputScript) {
    CifDefine::DefineMap raw;
    if (IniSection* section = GetSection("Defines")) {
        CStdString key, value;
        // The raw texts: the defines are what is being built.
        for (section->Reset(); section->IniSection::GetCurrentValue(key, value); section->Next()) raw[key] = value;
    }
    ReleaseDefines();
    // User texts in defines come from the component's language.
    NlsFile::SwitchLanguage(language);
    defines.reset(new CifDefine(raw, inputScript));
    NlsFile::SwitchLanguage("");
    context->defines = defines.get();
    definesReady = true;
    valid = true;
    return defines->IsInitialized();
}

void CifFile::ReleaseDefines() {
    context->defines = nullptr;
    defines.reset();
    definesReady = false;
}

void CifFile::SetComponentName(const CStdString& name) { context->componentName = name; }

void CifFile::SetLanguage(const CStdString& code) {
    if (!code.empty()) language = code;
}

CStdString CifFile::GetInstallDir(const CStdString& component) {
    CStdString value;
    if (!defines || !defines->Lookup(component, "$INSTALL_DIR$", value)) value.clear();
    return value;
}

CifExtReq* CifFile::GetExtReq(const CStdString& component, const CStdString& suffix) {
    const CStdString name = component + suffix;
    auto cached = extReqCache.find(name);
    if (cached != extReqCache.end()) return cached->second.get();
    CifSection* section = getSection(name);
    if (!section || section->IsEmpty()) return nullptr;
    std::vector<CStdString> values;
    CStdString key, value;
    for (section->Reset(); section->GetCurrentValue(key, value); section->Next()) values.push_back(value);
    CifExtReq* list = new CifExtReq(values);
    extReqCache[name].reset(list);
    return list;
}

bool CifFile::GetActions(const CStdString& component, const CStdString& sectionOrSuffix, CStdStringList& out,
                         bool suffixMode, CStdString* taken, CStdStringList* heldBack) {
    CifSection* section = nullptr;
    if (taken) taken->clear();
    if (suffixMode) {
        if (IsWow64()) section = getSection(component + sectionOrSuffix + "_64");
        if (!section) section = getSection(component + sectionOrSuffix);
        if (!section) return true;
    } else {
        section = getSection(sectionOrSuffix);
        if (!section) {
            GetDebugLog() << "CifFile::GetActions: Invalid section " << sectionOrSuffix << " in Component "
                          << component << std::endl;
            return true;
        }
    }

    if (taken) *taken = section->GetName();

    std::vector<CStdString> enabled = BaseEnabledLabels();
    if (CifExtReq* requirements = GetExtReq(component, "_ExtReq")) requirements->GetLabels(enabled);

    CStdString value;
    for (int n = 1; section->GetValue(MakeGeneratedKey(n), value); ++n) {
        std::vector<CStdString> labels;
        CStdString action = value;
        if (!value.empty() && value[0] == '[') {
            int closing = value.Find("]");
            if (closing < 0) {
                GetDebugLog() << "CifFile::GetActions: Incorrect Action format for action #" << n
                              << " ; Component=" << component << ", Section=" << sectionOrSuffix
                              << ", CIF=" << GetFileName() << std::endl;
                out.clear();
                return false;
            }
            SplitLabels(value, closing, labels, action);
        }
        // Kept in the file's order, duplicates included.
        if (MatchLabels(labels, enabled))
            out.push_back(action);
        else if (heldBack)
            heldBack->push_back(action);
    }
    return true;
}

bool CifFile::MatchLabels(const std::vector<CStdString>& labels, const std::vector<CStdString>& enabled) {
    bool sawOS = false, osEnabled = false, sawOther = false, otherEnabled = false;
    for (const CStdString& label : labels) {
        bool on = false;
        for (const CStdString& e : enabled)
            if (e == label) on = true;
        if (IsOSLabel(label)) {
            sawOS = true;
            osEnabled = osEnabled || on;
        } else {
            sawOther = true;
            otherEnabled = otherEnabled || on;
        }
    }
    return !(sawOS && !osEnabled) && !(sawOther && !otherEnabled);
}
