/*
 * Keeps the user texts in one process-wide NlsState that is never changed after it is published.
 * Writers hold a recursive lock, build a new state and swap the shared pointer under a second,
 * short lock. Readers copy that pointer, and StatePin keeps one copy per thread for the outermost
 * lookup, so nested lookups (GetString → ResolveText → NlsResolver::Resolve → GetString) all read
 * the same tables. %KEY% expansion keeps two thread-local records: a stack of the references being
 * expanded, which catches cycles and limits depth, and a cache that lasts for one outermost
 * expansion.
 */
#include "NlsFile.h"

#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "DebugLog.h"
#include "FileOp.h"
#include "FindFile.h"
#include "IniFile.h"
#include "LanguageTable.h"
#include "SystemVariables.h"
#include "win32.h"

namespace {

// One loaded set of tables. Once in place it is never changed: a load builds
// a new one.
struct NlsState {
    IniFile table;  // its file name is the language file, which locates the folder
    CStdString language;
    CStdString windowsCode = "0000";
    UINT codePage = CP_ACP;
    CStdStringList languages;
};

// The store starts with an empty state, so a lookup before any load finds no section and gives
// "#key#".
struct Store {
    // Loads and switches, one at a time (a switch loads again).
    std::recursive_mutex writer;
    // Held only while the pointer is copied or replaced, so readers never wait for a file to load.
    std::mutex publish;
    std::shared_ptr<const NlsState> current = std::make_shared<NlsState>();
    // The language in place before the first successful switch; it is set once.
    CStdString firstLanguage;  // guarded by writer
};

Store& TheStore() {
    static Store store;
    return store;
}

std::shared_ptr<const NlsState> CurrentState() {
    Store& store = TheStore();
    std::lock_guard<std::mutex> lock(store.publish);
    return store.current;
}

void Publish(std::shared_ptr<const NlsState> state) {
    Store& store = TheStore();
    std::lock_guard<std::mutex> lock(store.publish);
    store.current = std::move(state);
}

// The tables that the calling thread's lookup began with: a text and the
// texts it refers to come from one language even while another thread
// switches.
thread_local const NlsState* t_pinned = nullptr;

// Only the outermost pin on a thread takes the state. Inner pins see t_pinned already set and hold
// nothing, so their destructors leave the outer pin's pointer in place.
class StatePin {
public:
    StatePin() {
        if (t_pinned) return;
        held_ = CurrentState();
        t_pinned = held_.get();
    }
    ~StatePin() {
        if (held_) t_pinned = nullptr;
    }
    StatePin(const StatePin&) = delete;
    StatePin& operator=(const StatePin&) = delete;
    const NlsState& operator*() const { return *t_pinned; }
    const NlsState* operator->() const { return t_pinned; }

private:
    std::shared_ptr<const NlsState> held_;
};

// Copies every section into a new table, because the published state is const and may still be
// read by other threads.
std::shared_ptr<NlsState> CopyState(const NlsState& from) {
    auto to = std::make_shared<NlsState>();
    to->table.SetFileName(from.table.GetFileName());
    for (const IniSection* section : from.table.GetSections())
        to->table.GetOrCreateSection(section->GetName())->Merge(*section, true);
    to->language = from.language;
    to->windowsCode = from.windowsCode;
    to->codePage = from.codePage;
    to->languages = from.languages;
    return to;
}

// With a language, the table is cleared and the language, code and code page are set before
// reading; without one, the file is read over the existing table using its code page. For the
// Windows code, the first two characters are dropped and the rest is padded on the left to four
// digits: "0x9" gives "0009".
void LoadInto(NlsState& state, const CStdString& path, const CStdString& language) {
    if (!language.empty()) {
        state.table.Clear();
        CStdString code = ConvertLanguageCode(language, LanguageColumnWinCode).Mid(2);
        while (code.size() < 4) code.insert(code.begin(), '0');
        state.windowsCode = code;
        state.table.SetFileName(path);
        state.language = language;
        state.codePage = LanguageCodePage(language);
    }
    // UTF-16 files become text in the language's code page, as its ANSI
    // files are written.
    state.table.SetCodePage(state.codePage);
    state.table.Read(path);
}

CStdString FileInFolder(const CStdString& folder, const CStdString& name) {
    PathObject path;
    path.SetDir(folder);
    path.SetName(name);
    return path.GetFullPath();
}

// Gives the base names of the .nls files, leaving out Common and OEM, and cuts each name at its
// first dot: "pt.BR.nls" gives "pt". A name starting with a dot is skipped.
CStdStringList FindLanguages(const CStdString& folder) {
    CStdStringList languages;
    for (FindFile find(PathObject(FileInFolder(folder, "*.nls"))); find.more; find.Next()) {
        if (find.IsDots()) continue;
        const CStdString name = find.GetFileName();
        if (name.CompareNoCase("Common.nls") == 0 || name.CompareNoCase("OEM.nls") == 0) continue;
        const int dot = name.Find(".");
        if (dot >= 1) languages.Add(name.Left(dot));
    }
    return languages;
}

// "\n" escapes become line breaks. In a double-byte code page the second
// byte of a character may be a backslash, which escapes nothing.
void ReplaceLineBreaks(CStdString& text, UINT codePage) {
    if (text.Find("\\n") < 0) return;
    CStdString out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const BYTE b = static_cast<BYTE>(text[i]);
        // A lead byte takes its trail byte along, so a trail byte 0x5C followed by 'n' is not read
        // as an escape.
        if (b >= 0x80 && i + 1 < text.size() && IsDBCSLeadByteEx(codePage, b)) {
            out += text[i];
            out += text[++i];
        } else if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            out += '\n';
            ++i;
        } else {
            out += text[i];
        }
    }
    text = out;
}

// References being expanded on this thread, outermost first: a reference met
// again among them is a cycle.
thread_local std::vector<std::pair<const Resolver*, CStdString>> t_expanding;

// The texts already expanded during the outermost expansion on this thread:
// a key named many times (or by many texts) is expanded once.
using ExpandedTexts = std::map<std::pair<const Resolver*, CStdString>, CStdString>;
// Null outside any expansion; the outermost ExpandPercentKeys sets it, and ExpandKey, which is
// called only from there, relies on it.
thread_local ExpandedTexts* t_expanded = nullptr;

// Deeper nesting than any text of the package needs.
constexpr size_t kMaxNesting = 32;
// Longer than any text of the package; texts that double at each level would
// otherwise fill the memory.
constexpr size_t kMaxExpandedSize = 1u << 20;

class ExpansionGuard {
public:
    // The entry is popped by the destructor, so it is removed however the expansion ends.
    ExpansionGuard(const Resolver& resolver, const CStdString& name) { t_expanding.emplace_back(&resolver, name); }
    ~ExpansionGuard() { t_expanding.pop_back(); }
    ExpansionGuard(const ExpansionGuard&) = delete;
    ExpansionGuard& operator=(const ExpansionGuard&) = delete;
};

// Gives the outermost expansion its store of expanded texts.
class ExpandedTextsScope {
public:
    ExpandedTextsScope() {
        if (t_expanded) return;
        t_expanded = &texts_;
        owner_ = true;
    }
    ~ExpandedTextsScope() {
        if (owner_) t_expanded = nullptr;
    }
    ExpandedTextsScope(const ExpandedTextsScope&) = delete;
    ExpandedTextsScope& operator=(const ExpandedTextsScope&) = delete;

private:
    ExpandedTexts texts_;
    bool owner_ = false;
};

bool IsBeingExpanded(const Resolver& resolver, const CStdString& name) {
    for (const auto& e : t_expanding)
        if (e.first == &resolver && e.second == name) return true;
    return false;
}

// Checks in order for a cycle, the depth limit and the cache, then resolves and expands. The
// "#name#" results of the first two checks are not cached, because they depend on where the
// reference was met.
CStdString ExpandKey(const CStdString& name, Resolver& resolver) {
    if (IsBeingExpanded(resolver, name)) {
        GetDebugLog() << "ExpandPercentKeys: The text of '" << name << "' refers to itself; not expanded."
                      << std::endl;
        return "#" + name + "#";
    }
    if (t_expanding.size() >= kMaxNesting) {
        GetDebugLog() << "ExpandPercentKeys: References nested deeper than " << kMaxNesting << "; '" << name
                      << "' not expanded." << std::endl;
        return "#" + name + "#";
    }
    const auto key = std::make_pair(static_cast<const Resolver*>(&resolver), name);
    const auto known = t_expanded->find(key);
    if (known != t_expanded->end()) return known->second;
    CStdString value;
    {
        ExpansionGuard guard(resolver, name);
        value = ExpandPercentKeys(resolver.Resolve(name), resolver);
    }
    return (*t_expanded)[key] = value;
}

}  // namespace

// Goes through GetString, so each resolved text gets its line breaks and its own expansion within
// this thread's scope and cycle stack.
CStdString NlsResolver::Resolve(const CStdString& name) { return NlsFile::GetString(name); }

bool NlsFile::InitializeFromFiles(const PathObject& folder, CStdString language) {
    std::lock_guard<std::recursive_mutex> lock(TheStore().writer);
    const CStdString dir = folder.GetFullPath();
    // The language is converted through LangConv.ini's [Conversion] when there is an entry, else a
    // number such as "1033" is taken as a language id and turned into a locale name. The whole new
    // state is built before Publish, so readers never see a partial load. The function always
    // returns true.
    if (language.empty()) language = GetUserLocaleName();

    const CStdString conversions = FileInFolder(dir, "LangConv.ini");
    CStdString converted;
    int langId = 0;
    if (FileOp::FileExists(PathObject(conversions)) &&
        QuickReadIniString(conversions, "Conversion", language, converted)) {
        GetDebugLog() << "- Passed in language: " << language << ", using language " << converted << std::endl;
        language = converted;
    } else if (std::sscanf(language.c_str(), "%d", &langId) == 1) {
        language = LangIdToLocaleName(langId);
    }

    auto next = std::make_shared<NlsState>();
    next->languages = FindLanguages(dir);
    const CStdString chosen = ChooseLanguageOrDefault(next->languages, language);
    LoadInto(*next, FileInFolder(dir, chosen + ".nls"), chosen);
    LoadInto(*next, FileInFolder(dir, "Common.nls"), "");
    LoadInto(*next, FileInFolder(dir, "OEM.nls"), "");
    Publish(std::move(next));
    return true;
}

bool NlsFile::SwitchLanguage(CStdString language) {
    Store& store = TheStore();
    // The lock is recursive because InitializeFromFiles takes it again on this thread.
    std::lock_guard<std::recursive_mutex> lock(store.writer);
    if (language.empty()) {
        language = store.firstLanguage;
        if (language.empty()) return false;
    }
    const std::shared_ptr<const NlsState> current = CurrentState();
    if (language == current->language) return false;

    const CStdString old = current->language;
    PathObject folder;
    // The folder comes from the directory of the current table's file name, which is the language
    // file.
    folder.SetDir(PathObject(current->table.GetFileName()).GetDir());
    InitializeFromFiles(folder, language);
    GetDebugLog() << "NlsFile::SwitchLanguage: Language changed from '" << old << "' to '" << language << "'."
                  << std::endl;
    // firstLanguage is recorded only on the first successful switch, so an empty request before
    // any switch returns false.
    if (store.firstLanguage.empty()) store.firstLanguage = old;
    return true;
}

void NlsFile::LoadFile(CStdString path, CStdString language) {
    std::lock_guard<std::recursive_mutex> lock(TheStore().writer);
    const std::shared_ptr<const NlsState> current = CurrentState();
    std::shared_ptr<NlsState> next;
    // Without a language, the merge goes into a copy, so readers of the old state keep their
    // tables unchanged; with a language, only the language list carries over.
    if (language.empty()) {
        next = CopyState(*current);
    } else {
        next = std::make_shared<NlsState>();
        next->languages = current->languages;
    }
    LoadInto(*next, path, language);
    Publish(std::move(next));
}

CStdString NlsFile::GetString(const CStdString& key) {
    StatePin state;
    CStdString section = "Global", name = key;
    const int dot = key.Find(".");
    // "Setup.Title" reads Title from [Setup]; "Title" reads it from [Global]; a key beginning with
    // a dot is looked up whole in [Global].
    if (dot >= 1) {
        section = key.Left(dot);
        name = key.Mid(dot + 1);
    }
    CStdString text;
    const IniSection* found = state->table.GetSection(section);
    // A missing key also passes through line breaks and expansion, so it yields "#Setup.Title#".
    if (!found || !found->GetValue(name, text)) text.Format("#%s#", key.c_str());
    ReplaceLineBreaks(text, state->codePage);
    return ResolveText(text);
}

bool NlsFile::IsResolved(const CStdString& text) {
    // A lone "#" counts as resolved; "##" does not.
    return !(text.size() >= 2 && text.front() == '#' && text.back() == '#');
}

CStdStringList NlsFile::GetLanguages() { return StatePin()->languages; }

CStdString NlsFile::GetWindowsLanguageCode() { return StatePin()->windowsCode; }

UINT NlsFile::GetCodePage() { return StatePin()->codePage; }

CStdString GetCurrentLanguage() { return StatePin()->language; }

CStdString ExpandPercentKeys(const CStdString& text, Resolver& resolver) {
    ExpandedTextsScope scope;
    // Pairs come from the text, left to right: in %A%B%C% the keys are A and C.
    CStdString r;
    size_t done = 0;
    for (;;) {
        const size_t a = text.find('%', done);
        if (a == CStdString::npos) break;
        const size_t b = text.find('%', a + 1);
        if (b == CStdString::npos) break;
        const CStdString name = text.substr(a + 1, b - a - 1);
        CStdString value = ExpandKey(name, resolver);
        // Text after an unmatched last '%' is copied as it is, and "%%" asks the resolver for an
        // empty name. The size check counts the literal text appended before the value.
        r.append(text, done, a - done);
        if (r.size() + value.size() > kMaxExpandedSize) {
            GetDebugLog() << "ExpandPercentKeys: The text grows beyond " << kMaxExpandedSize << " bytes; '" << name
                          << "' not expanded." << std::endl;
            value = "#" + name + "#";
        }
        r += value;
        done = b + 1;
    }
    r.append(text, done, CStdString::npos);
    // System variables are expanded over the whole result of each call, including nested calls.
    return ExpandSystemVariables(r);
}

CStdString ResolveText(const CStdString& text) {
    // The pin makes every lookup of this expansion use one state. The resolver has no data, so one
    // static instance serves all threads, and its address keys the cache.
    StatePin state;
    static NlsResolver resolver;
    return ExpandPercentKeys(text, resolver);
}
