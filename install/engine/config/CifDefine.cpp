#include "CifDefine.h"

#include "DebugLog.h"
#include "NlsFile.h"
#include "ProductIni.h"
#include "SystemPath.h"
#include "SystemVariables.h"

const char kMutableDefine[] = "MUTABLE_DEF";

namespace {

const char* const kSystemDefines[] = {"WINDOWS_DRIVE",   "WINDOWS_DIR",          "SYSTEM_DIR",
                                      "PROGRAMFILES_DIR", "SYSTEMFONTS_DIR",     "CD_ROOT_DIR",
                                      "TEMP_DIR",         "SENDTO_DIR",          "CURRENTUSER_DESKTOP_DIR",
                                      "ALLUSERS_DESKTOP_DIR", "LANGUAGE",        "OEM",
                                      "PRODUCT_KEY",      "DRIVER_DIR",          "DRIVER_MULTI_OS_DIR",
                                      "COMMONFILES_DIR",  "OS_LANG",             "OS_ARCH",
                                      "IS_OS_NT",         "DRIVER_CAB"};

bool IsMutableValue(const CStdString& value) { return value.EqualsNoCase(kMutableDefine); }

// Marks a define as being evaluated for the life of the object; `cycle` when
// it already was.
class EvaluationGuard {
public:
    EvaluationGuard(std::set<CStdString, StdStringLessNoCase>& names, const CStdString& name) : names_(names) {
        if (name.empty()) return;
        cycle = !names_.insert(name).second;
        if (!cycle) name_ = name;
    }
    ~EvaluationGuard() {
        if (!name_.empty()) names_.erase(name_);
    }
    EvaluationGuard(const EvaluationGuard&) = delete;
    EvaluationGuard& operator=(const EvaluationGuard&) = delete;
    bool cycle = false;

private:
    std::set<CStdString, StdStringLessNoCase>& names_;
    CStdString name_;
};

// The longest text a define may grow to by its references; a reference that
// would make it longer stays as written.
constexpr size_t kMaxDefineSize = 1u << 16;

// How deep defines may refer to defines that refer to defines: deeper
// than any package nests them, and shallow enough for the stack.
constexpr size_t kDeepestDefine = 100;

// Whether the reference between first and second may give way to value:
// always where that does not lengthen the text (a text read longer than
// kMaxDefineSize only shrinks so), else where what the text would become
// stays within kMaxDefineSize; logged when not.
bool FitsDefine(const CStdString& text, int first, int second, const CStdString& value, const CStdString& reference) {
    const size_t written = static_cast<size_t>(second - first + 1);
    if (value.size() <= written || text.size() - written + value.size() <= kMaxDefineSize) return true;
    GetDebugLog() << "CifDefine::resolveStrDefine: String define -- " << text.Left(64) << " -- grows beyond "
                  << kMaxDefineSize << " bytes; " << reference << " not resolved" << std::endl;
    return false;
}

}  // namespace

// Gives the defines' evaluations a store of their results unless an outer
// evaluation or the initialisation already did.
class EvaluatedScope {
public:
    explicit EvaluatedScope(CifDefine& table) : table_(table) {
        if (table_.evaluated) return;
        table_.evaluated = &results_;
        owner_ = true;
    }
    ~EvaluatedScope() {
        if (owner_) table_.evaluated = nullptr;
    }
    EvaluatedScope(const EvaluatedScope&) = delete;
    EvaluatedScope& operator=(const EvaluatedScope&) = delete;

private:
    CifDefine& table_;
    CifDefine::EvaluatedMap results_;
    bool owner_ = false;
};

bool CifDefine::EvaluatedKeyLess::operator()(const std::pair<CStdString, CStdString>& a,
                                             const std::pair<CStdString, CStdString>& b) const {
    // The names compared as the define tables compare them, whole: a name
    // holding a NUL must not meet another that only agrees up to it.
    const StdStringLessNoCase names;
    if (names(a.first, b.first)) return true;
    if (names(b.first, a.first)) return false;
    return a.second < b.second;
}

CifDefine::CifDefine(const DefineMap& defines, IniFile* script)
    : rawDefines(defines), inputScript(script), noInputScript(script == nullptr), installDirMutable(true) {
    initialized = Initialize();
}

void CifDefine::SplitComponent(const CStdString& component, CStdString& base, CStdString& instance) {
    int hash = component.ReverseFind("#");
    if (hash > 0) {
        base = component.Left(hash);
        instance = component.Mid(hash + 1);
        return;
    }
    base = component;
    int dot = component.ReverseFind(".");
    instance = dot > 0 ? component.Mid(dot + 1) : component;
}

bool CifDefine::IsMutable(const CStdString& name) const {
    return name.EqualsNoCase("CURRENT_COMP") || (installDirMutable && name.EqualsNoCase("INSTALL_DIR"));
}

bool CifDefine::Initialize() {
    auto installDir = rawDefines.find("INSTALL_DIR");
    if (installDir != rawDefines.end()) {
        CStdString value = installDir->second;
        // A text that needs a component leaves INSTALL_DIR to the input script.
        if (getDefine(installDir->first, value, "") && !value.empty() && !IsMutableValue(value))
            installDirMutable = false;
    }

    bool result = true;
    EvaluatedScope scope(*this);
    for (const auto& entry : rawDefines) {
        CStdString value = entry.second;
        // Every define is evaluated, so that the messages of those after a
        // failure appear too; none of them is stored.
        if (!getDefine(entry.first, value, "")) result = false;
        if (!result || IsMutableValue(value)) continue;
        if (entry.first.EqualsNoCase("INSTALL_DIR")) {
            if (value.empty()) continue;
            if (value.back() == '\\') value.pop_back();
            // References to it read the stored value from now on.
            evaluated->clear();
        }
        resolvedDefines["$" + entry.first + "$"] = value;
    }
    if (result) AddSystemDefines(resolvedDefines);
    return result;
}

void CifDefine::AddSystemDefines(DefineMap& table) {
    for (const char* name : kSystemDefines) {
        CStdString value;
        if (CStdString("OEM") == name)
            ProductIni::GetOEMDisplay(value);
        else if (CStdString("PRODUCT_KEY") == name)
            ProductIni::GetProductKey(value);
        else
            value = GetSystemVariable(name);
        table[CStdString("$") + name + "$"] = value;
    }
}

bool CifDefine::getDefine(const CStdString& name, CStdString& text, const CStdString& component) {
    EvaluatedScope scope(*this);
    const auto key = std::make_pair(name, component);
    if (!name.empty()) {
        const auto known = evaluated->find(key);
        if (known != evaluated->end()) {
            text = known->second.second;
            return known->second.first;
        }
    }
    bool ok;
    {
        EvaluationGuard guard(evaluating, name);
        if (guard.cycle) return false;
        if (depth >= kDeepestDefine) {
            GetDebugLog() << "CifDefine::getDefine: define $" << name << "$ lies more than " << kDeepestDefine
                          << " references deep; not resolved" << std::endl;
            ok = false;
        } else {
            ++depth;
            ok = evaluate(text, component);
            --depth;
        }
    }
    if (!name.empty()) (*evaluated)[key] = std::make_pair(ok, text);
    return ok;
}

bool CifDefine::evaluate(CStdString& text, const CStdString& component) {
    text.TrimLeft();
    if (text.size() >= 2 && text.front() == '%' && text.back() == '%') {
        // Commas escaped, so that the value survives the splitting of
        // requirement statements.
        text = ResolveText(text);
        text.Replace(",", "\\,");
        return true;
    }
    if (text.empty() || text[0] != '<') return resolveStrDefine(text, component);
    return callFunction(text, component);
}

bool CifDefine::resolveStrDefine(CStdString& text, const CStdString& component) {
    EvaluatedScope scope(*this);
    // Each search goes on after the value just inserted: a value holding "$"
    // or "%" (a share "\\srv\pkg$", "100%") is not read as a reference again.
    int pos = 0;
    for (;;) {
        int first = text.Find("$", pos);
        if (first < 0) break;
        int second = text.Find("$", first + 1);
        if (second < 0) break;
        const CStdString name = text.Mid(first + 1, second - first - 1);
        CStdString value;
        if (IsMutable(name)) {
            if (component.empty()) {
                text = kMutableDefine;
                return true;
            }
            if (!GetMutableDefine(component, name, value)) {
                GetDebugLog() << "CifDefine::resolveStrDefine: String define -- " << text << " -- contains a define $"
                              << name << "$ not resolved" << std::endl;
                return false;
            }
        } else if (!GetSystemDefine(name, value)) {
            auto raw = rawDefines.find(name);
            value = raw == rawDefines.end() ? CStdString() : raw->second;
            if (!getDefine(name, value, component)) {
                GetDebugLog() << "CifDefine::resolveStrDefine: String define -- " << text
                              << " -- could not be resolved for $" << name << "$" << std::endl;
                return false;
            }
        }
        // A part that needs a component makes the whole text need it.
        if (IsMutableValue(value)) {
            text = kMutableDefine;
            return true;
        }
        if (!FitsDefine(text, first, second, value, "$" + name + "$")) {
            pos = second + 1;
            continue;
        }
        text.replace(first, second - first + 1, value);
        pos = first + static_cast<int>(value.size());
    }

    int pos2 = 0;
    for (;;) {
        int first = text.Find("%", pos2);
        if (first < 0) break;
        int second = text.Find("%", first + 1);
        if (second < 0) break;
        const CStdString key = text.Mid(first + 1, second - first - 1);
        CStdString value = NlsFile::GetString(key);
        value.Replace(",", "\\,");
        if (!FitsDefine(text, first, second, value, "%" + key + "%")) {
            pos2 = second + 1;
            continue;
        }
        text.replace(first, second - first + 1, value);
        pos2 = first + static_cast<int>(value.size());
    }
    return true;
}

bool CifDefine::Lookup(const CStdString& component, const CStdString& reference, CStdString& value) {
    auto found = resolvedDefines.find(reference);
    if (found != resolvedDefines.end()) {
        value = found->second;
        return true;
    }
    return GetMutableDefine(component, reference, value);
}

bool CifDefine::GetMutableDefine(const CStdString& component, const CStdString& reference, CStdString& value) {
    CStdString base, instance;
    SplitComponent(component, base, instance);
    CStdString name = reference;
    name.TrimLeft();
    name.TrimLeft('$');
    name.TrimLeft();
    name.TrimRight(" \t$");

    auto raw = rawDefines.find(name);
    if (raw != rawDefines.end() && !name.EqualsNoCase("INSTALL_DIR")) {
        value = raw->second;
        return getDefine(raw->first, value, instance);
    }
    if (name.EqualsNoCase("INSTALL_DIR")) return installDirFor(base, value);
    if (name.EqualsNoCase("CURRENT_COMP")) {
        value = instance;
        return true;
    }
    if (inputScript)
        if (IniSection* section = inputScript->GetSection(instance)) return section->GetValue(name, value);
    return true;
}

// The component's install folder from the input script: the "InstallDir" of
// the deepest part of its name that has one, else of "Install", else the
// product's folder under Program Files.
bool CifDefine::installDirFor(const CStdString& base, CStdString& value) {
    bool found = false;
    if (inputScript) {
        std::vector<CStdString> parts;
        for (int start = 0;;) {
            int dot = base.Find(".", start);
            parts.push_back(dot < 0 ? base.Mid(start) : base.Mid(start, dot - start));
            if (dot < 0) break;
            start = dot + 1;
        }
        for (auto part = parts.rbegin(); part != parts.rend() && !found; ++part) {
            IniSection* section = inputScript->GetSection(*part);
            found = section && section->GetValue("InstallDir", value) && !value.empty();
        }
        if (!found)
            if (IniSection* install = inputScript->GetSection("Install")) found = install->GetValue("InstallDir", value);
    }
    if (!found) {
        CStdString productKey;
        ProductIni::GetProductKey(productKey);
        PathObject folder = SystemPath(SystemPathProgramFiles, true);
        value = folder.GetDir() + "\\" + productKey;
    }
    if (!value.empty() && value.back() == '\\') value.pop_back();
    return true;
}

bool CifDefine::GetSystemDefine(const CStdString& name, CStdString& value) {
    value = GetSystemVariable(name);
    if (!value.empty()) return true;
    if (name.EqualsNoCase("INSTALL_DIR")) {
        auto stored = resolvedDefines.find("$INSTALL_DIR$");
        if (stored != resolvedDefines.end()) value = stored->second;
        if (!value.empty()) return true;
        auto raw = rawDefines.find("INSTALL_DIR");
        value = raw == rawDefines.end() ? CStdString() : raw->second;
        return getDefine("INSTALL_DIR", value, "");
    }
    if (name.EqualsNoCase("OEM")) {
        ProductIni::GetOEMDisplay(value);
        return true;
    }
    if (name.EqualsNoCase("PRODUCT_KEY")) {
        ProductIni::GetProductKey(value);
        return true;
    }
    return false;
}
