#include "UninstallLog.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "DebugLog.h"
#include "FileOp.h"
#include "FileReplacement.h"
#include "FolderGuard.h"
#include "GuardedRemoval.h"
#include "LinesFile.h"
#include "OldUnstLog.h"
#include "RegistryHistory.h"
#include "ReplacementBatch.h"
#include "RestartList.h"
#include "SystemPath.h"
#include "Tokenizer.h"
#include "VolumeFlush.h"

namespace {

const char kRecordFile[] = "TavFiles.ulf";
const char kUserFile[] = "TavFiles.usr";
const char kRoot[] = "Install";
const char kSpecialSuffix[] = "_Special";
const char kShared[] = "Shared";
const char kInstalledBy[] = "InstalledBy";
const char kRequiredBy[] = "RequiredBy";

// Per item type: the section suffix and the value written for an item.
const char* const kSuffixes[UninstallLog::ItemTypeCount] = {"",       "_Files",   "_Files",  "_Reg",   "_Reg",
                                                            "_Start", "_Start",   "_Special", "_Service", "_Files",
                                                            "_Files", "_Files",   "_Lines",  "_Lines", "_Lines",
                                                            "_Port",  "_Lines",   "_Lines",  "_Lines",
                                                            "_Monitor", "_Reg"};
const char* const kCodes[UninstallLog::ItemTypeCount] = {"", "1", "2", "1", "2", "1", "2", "", "1", "3", "4", "5", "1", "2",
                                                         "3", "1", "4", "5", "6", "1", "3"};
// Whether a section's name (before the product key) ends with the suffix.
bool HasSuffix(const CStdString& section, const char* suffix) {
    const int comma = section.Find(",");
    const CStdString base = comma < 0 ? section : section.Left(comma);
    const CStdString end = suffix;
    return base.size() >= end.size() && base.Right(static_cast<int>(end.size())).EqualsNoCase(end.c_str());
}

// The sections that the index of who lists what knows, each read once: a
// type of each suffix, and the type of each value code in it.
struct IndexedSection {
    int anyType;
    int typeOfCode[7];  // by the value's code; 0: not indexed
};
const IndexedSection kIndexedSections[] = {
    {UninstallLog::ItemFile,
     {0, UninstallLog::ItemFile, UninstallLog::ItemFolder, UninstallLog::ItemLinesFile, UninstallLog::ItemIniLinesFile,
      UninstallLog::ItemMadeFolder, 0}},
    {UninstallLog::ItemRegValue,
     {0, UninstallLog::ItemRegValue, UninstallLog::ItemRegKey, UninstallLog::ItemRegWrite, 0, 0, 0}},
    {UninstallLog::ItemLink, {0, UninstallLog::ItemLink, UninstallLog::ItemLinkFolder, 0, 0, 0, 0}},
    {UninstallLog::ItemIniKey,
     {0, UninstallLog::ItemIniKey, UninstallLog::ItemIniValue, UninstallLog::ItemTextLine, UninstallLog::ItemIniHeader,
      UninstallLog::ItemIniReplaced, UninstallLog::ItemIniSet}},
    {UninstallLog::ItemService, {0, UninstallLog::ItemService, 0, 0, 0, 0, 0}},
    {UninstallLog::ItemPort, {0, UninstallLog::ItemPort, 0, 0, 0, 0, 0}},
    {UninstallLog::ItemMonitor, {0, UninstallLog::ItemMonitor, 0, 0, 0, 0, 0}},
};

// Components that an earlier release entered under the wrong parent: the
// component, its wrong parent, its right one, and "1" when the wrong parent
// goes once nothing else is left under it.
struct LegacyComponent {
    const char* component;
    const char* fromParent;
    const char* toParent;
    const char* removeEmptyParent;
};
const LegacyComponent kLegacyComponents[] = {
    {"Kavrimo", "Tools", "Install", "1"},
    {"", "", "", ""},
};

bool IsValidType(int itemType) { return itemType >= 0 && itemType < UninstallLog::ItemTypeCount; }

// The comma lists of "_Special": fields with their leading blanks trimmed.
std::vector<CStdString> SplitList(const CStdString& value) {
    std::vector<CStdString> tokens;
    Tokenizer(value.c_str(), ',', Tokenizer::TrimLeading).GetAllTokens(tokens);
    return tokens;
}

// True when the line "key=value", read back by the INI reader, gives this key
// and this value. Outside programs read the record too, so the text is not
// escaped: what cannot be written as it is gets refused.
bool ReadsBackAsItself(const CStdString& key, const CStdString& value) {
    // A key like a section line, for whichever reader meets the file.
    return !key.empty() && key[0] != '[' && EntryReadsBack(key, value);
}

// A registry item is split by the removal at "," into its root, key and (for
// a value) value name, with quoted fields and leading blanks trimmed. True when
// that split gives back every field as written and no more than fieldCount.
bool RegistryItemReadsBack(const CStdString& item, size_t fieldCount) {
    std::vector<CStdString> written;
    for (size_t start = 0;;) {
        size_t comma = item.find(',', start);
        written.push_back(item.substr(start, comma == CStdString::npos ? CStdString::npos : comma - start));
        if (comma == CStdString::npos) break;
        start = comma + 1;
    }
    if (written.size() > fieldCount) return false;
    std::vector<CStdString> parsed;
    Tokenizer(item.c_str(), ',', Tokenizer::Quoted | Tokenizer::TrimLeading).GetAllTokens(parsed);
    if (parsed.size() > fieldCount) return false;
    written.resize(fieldCount);
    parsed.resize(fieldCount);
    for (size_t i = 0; i < fieldCount; ++i)
        if (written[i] != parsed[i]) return false;
    return true;
}

void LogCycle(const char* method, const CStdString& component, bool& logged) {
    if (logged) return;
    logged = true;
    GetDebugLog() << "UninstallLog::" << method << ": the record enters " << component
                  << " below itself; that entry is not followed." << std::endl;
}

}  // namespace

// Who lists what, by place (CountItemReferences), kept as the record
// changes, so that no question walks the record: the components that each
// product's walk from "Install" reaches (with the entries that reach them),
// the sections in which they list items, and every item they list by its
// place. Its answers are those of the walk made anew: an entry that makes a
// component reachable, or changes which components are shared or whom they
// are installed by, has the product walked again on the next question (the
// product's components alone, its items only where a component comes or
// goes); an entry that goes takes the components that only it reached.
struct UninstallLog::ReferenceIndex {
    struct Product;
    // A component as one product's walk reaches it.
    struct Visit {
        CStdString component;  // as the walk met it
        Product* product = nullptr;
        bool shared = false;
        long order = 0;                    // in the walk
        CStdString tree;                   // lower case: the section of its sub-components
        std::vector<CStdString> sections;  // lower case, by indexed section
        // The entries of its section that reach a sub-component (lower case).
        std::map<std::string, std::string> childOfKey;
    };
    struct Product {
        CStdString key;
        size_t order = 0;
        bool dirty = true;  // walked again on the next question
        std::map<std::string, std::unique_ptr<Visit>> visits;  // by component, lower case
        std::map<std::string, int> parents;  // per component: the entries of reached components naming it
    };
    struct Listed {
        CStdString section;  // lower case, as sections are found
        CStdString key;      // the item, lower case
        const Visit* visit;
        int ordinal;    // of the indexed section
        long position;  // of the key in its section
        int itemType;
        CStdString item;  // as the section spells it
    };
    // An entry of a section that a reached component lists in.
    struct Key {
        long position;
        CStdString spelled;
        CStdString value;
    };
    struct Section {
        std::vector<std::pair<Visit*, int>> visits;  // who lists in it, as which indexed section
        std::map<std::string, Key> keys;             // by key, lower case
        long next = 0;
    };

    std::map<CStdString, std::vector<Listed>> byPlace;
    std::map<std::string, Section> sections;          // by name, lower case
    std::map<std::string, std::vector<Visit*>> trees;  // sections of sub-components, lower case
    std::map<std::string, std::unique_ptr<Product>> products;  // by key as "Install" spells it
    std::map<std::string, CStdString> installKeys;    // the entries of "Install": lower case -> as spelled
    std::map<std::string, int> qualifiers;            // their product keys as spelled, counted
    bool productsChanged = true;
    bool anyDirty = true;
    // The place of each item text as the index saw it: an item asked about
    // again (most often just after it left the record) is compared as the
    // index saw it, without resolving its path once more.
    std::unordered_map<std::string, CStdString> placeOfItem;

    static std::string ItemKey(int itemType, const CStdString& item) {
        return std::to_string(itemType) + '\n' + static_cast<const std::string&>(item);
    }
    static std::string Lower(const CStdString& text) { return CStdString(text).MakeLower(); }
    static int TypeIn(int ordinal, const CStdString& value) {
        const int code = std::atoi(value.c_str());
        return code > 0 && code < 7 ? kIndexedSections[ordinal].typeOfCode[code] : 0;
    }
    // The order of a walk made anew: products, components as walked, then
    // sections and their keys.
    static bool Before(const Listed& a, const Listed& b) {
        return std::make_tuple(a.visit->product->order, a.visit->order, a.ordinal, a.position) <
               std::make_tuple(b.visit->product->order, b.visit->order, b.ordinal, b.position);
    }
    static ItemReference ReferenceOf(const Listed& listed) {
        return ItemReference{listed.visit->component, listed.visit->product->key, listed.visit->shared,
                             listed.itemType, listed.item};
    }

    void Start(UninstallLog& record) {
        if (IniSection* root = record.GetSection(kRoot)) {
            CStdString key, value;
            for (bool more = root->Reset(); more && root->GetCurrentValue(key, value); root->Next())
                CountEntry(record, key, 1);
        }
        productsChanged = anyDirty = true;
    }

    // Brings every product's walk up to date.
    void Settle(UninstallLog& record) {
        if (productsChanged) {
            productsChanged = false;
            CStdStringList keys;
            record.GetProductKeys(keys);
            std::map<std::string, std::unique_ptr<Product>> kept;
            size_t order = 0;
            for (const CStdString& key : keys) {
                std::unique_ptr<Product>& product = kept[key];
                const auto was = products.find(key);
                if (was != products.end()) {
                    product = std::move(was->second);
                    products.erase(was);
                } else {
                    product.reset(new Product());
                    product->key = key;
                    anyDirty = true;
                }
                product->order = order++;
            }
            for (auto& gone : products)
                for (auto& visit : gone.second->visits) Part(*visit.second);
            products.swap(kept);
        }
        if (!anyDirty) return;
        anyDirty = false;
        // Nothing is made or removed while the walks read the record: a
        // file that many items name is resolved once.
        ItemPlace::PathMemo memo;
        for (auto& product : products)
            if (product.second->dirty) Walk(record, *product.second);
    }

    void Walk(UninstallLog& record, Product& product) {
        const CStdString savedKey = record.productKey;
        record.productKey = product.key;
        std::map<std::string, std::unique_ptr<Visit>> old;
        old.swap(product.visits);
        product.parents.clear();
        long order = 0;
        // A component entered under several parents is walked once.
        record.walkDown(kRoot, true, "CountItemReferences", [&](const CStdString& component, const CStdStringList&) {
            const std::string lower = Lower(component);
            const bool shared = record.IsShared(component);
            const auto was = old.find(lower);
            std::unique_ptr<Visit>& visit = product.visits[lower];
            if (was != old.end() && was->second->shared == shared) {
                visit = std::move(was->second);
                old.erase(was);
            } else {
                if (was != old.end()) {
                    Part(*was->second);
                    old.erase(was);
                }
                visit.reset(new Visit());
                visit->product = &product;
                visit->shared = shared;
                Join(record, *visit, component);
            }
            visit->component = component;
            visit->order = order++;
            visit->childOfKey.clear();
            CStdStringList keys;
            record.GetItems(ItemSubComponent, component, keys);
            CStdString child;
            for (const CStdString& key : keys)
                if (record.entryNames(key, product.key, false, child)) {
                    visit->childOfKey[Lower(key)] = Lower(child);
                    ++product.parents[Lower(child)];
                }
            return false;
        });
        for (auto& gone : old) Part(*gone.second);
        record.productKey = savedKey;
        product.dirty = false;
    }

    // A component that the walk reaches from now on: its sections, and what
    // they list (the record's product key is the visit's).
    void Join(UninstallLog& record, Visit& visit, const CStdString& component) {
        visit.tree = Lower(record.getSection(ItemSubComponent, component));
        trees[visit.tree].push_back(&visit);
        for (int ordinal = 0; ordinal < static_cast<int>(sizeof kIndexedSections / sizeof *kIndexedSections); ++ordinal) {
            visit.sections.push_back(Lower(record.getSection(kIndexedSections[ordinal].anyType, component)));
            Reach(record, visit.sections.back(), visit, ordinal);
        }
    }
    // One that it reaches no more.
    void Part(Visit& visit) {
        for (size_t ordinal = 0; ordinal < visit.sections.size(); ++ordinal)
            Leave(visit.sections[ordinal], visit, static_cast<int>(ordinal));
        const auto tree = trees.find(visit.tree);
        if (tree == trees.end()) return;
        tree->second.erase(std::remove(tree->second.begin(), tree->second.end(), &visit), tree->second.end());
        if (tree->second.empty()) trees.erase(tree);
    }

    void Reach(UninstallLog& record, const std::string& name, Visit& visit, int ordinal) {
        Section& section = sections[name];
        if (section.visits.empty()) {
            section.keys.clear();
            section.next = 0;
            if (IniSection* held = record.GetSection(name)) {
                CStdString key, value;
                for (bool more = held->Reset(); more && held->GetCurrentValue(key, value); held->Next())
                    section.keys[Lower(key)] = Key{section.next++, key, value};
            }
        }
        section.visits.emplace_back(&visit, ordinal);
        for (const auto& key : section.keys) List(record, name, key.first, key.second, visit, ordinal);
    }
    void Leave(const std::string& name, Visit& visit, int ordinal) {
        const auto found = sections.find(name);
        if (found == sections.end()) return;
        Section& section = found->second;
        for (const auto& key : section.keys) Unlist(name, key.first, key.second, visit, ordinal);
        const auto at = std::find(section.visits.begin(), section.visits.end(), std::make_pair(&visit, ordinal));
        if (at != section.visits.end()) section.visits.erase(at);
        if (section.visits.empty()) sections.erase(found);
    }

    const CStdString& PlaceFor(UninstallLog& record, int itemType, const CStdString& item) {
        CStdString& place = placeOfItem[ItemKey(itemType, item)];
        if (place.empty()) place = record.PlaceOf(itemType, item);
        return place;
    }
    void List(UninstallLog& record, const std::string& section, const std::string& lower, const Key& key,
              const Visit& visit, int ordinal) {
        const int type = TypeIn(ordinal, key.value);
        if (type == 0) return;
        byPlace[PlaceFor(record, type, key.spelled)].push_back(
            {section, lower, &visit, ordinal, key.position, type, key.spelled});
    }
    void Unlist(const std::string& section, const std::string& lower, const Key& key, const Visit& visit,
                int ordinal) {
        const int type = TypeIn(ordinal, key.value);
        if (type == 0) return;
        const auto place = placeOfItem.find(ItemKey(type, key.spelled));
        if (place == placeOfItem.end()) return;
        const auto listed = byPlace.find(place->second);
        if (listed == byPlace.end()) return;
        std::vector<Listed>& all = listed->second;
        all.erase(std::remove_if(all.begin(), all.end(),
                                 [&](const Listed& one) {
                                     return one.visit == &visit && one.key == lower && one.section == section;
                                 }),
                  all.end());
        if (all.empty()) byPlace.erase(listed);
    }

    void MarkDirty(Product& product) {
        product.dirty = true;
        anyDirty = true;
    }
    void MarkAllDirty() {
        for (auto& product : products) MarkDirty(*product.second);
    }

    // An entry of "Install" came (delta 1) or went (-1): the set of
    // products changes with the first and the last of each.
    void CountEntry(UninstallLog& record, const CStdString& spelled, int delta) {
        CStdString name, qualifier;
        record.splitComponentKey(spelled, name, qualifier);
        int& count = qualifiers[qualifier];
        if ((count == 0) != (count + delta == 0)) productsChanged = true;
        count += delta;
        if (count <= 0) qualifiers.erase(qualifier);
        if (delta > 0)
            installKeys[Lower(spelled)] = spelled;
        else
            installKeys.erase(Lower(spelled));
    }

    // Which products walk otherwise when a "_Special" value changes: those
    // whose walk asks whether a component is shared, or installed by them.
    void SpecialChanged(const std::string& section, const CStdString& key, bool held, const CStdString& before,
                        bool holds, const CStdString& after) {
        static const std::string suffix = Lower(kSpecialSuffix);
        if (section.size() < suffix.size() || section.compare(section.size() - suffix.size(), suffix.size(), suffix))
            return;
        if (key.EqualsNoCase(kShared)) {
            if ((held && std::atoi(before.c_str()) == 1) != (holds && std::atoi(after.c_str()) == 1)) MarkAllDirty();
            return;
        }
        if (!key.EqualsNoCase(kInstalledBy)) return;
        const std::vector<CStdString> was = held ? SplitList(before) : std::vector<CStdString>();
        const std::vector<CStdString> is = holds ? SplitList(after) : std::vector<CStdString>();
        const auto names = [](const std::vector<CStdString>& list, const CStdString& product) {
            for (const CStdString& token : list)
                if (token.EqualsNoCase(product.c_str())) return true;
            return false;
        };
        for (auto& product : products)
            if (names(was, product.second->key) != names(is, product.second->key)) MarkDirty(*product.second);
    }

    // After the key of the section was set (held: it was there, with the
    // value before).
    void Set(UninstallLog& record, IniSection* section, const CStdString& key, bool held, const CStdString& before,
             const CStdString& value) {
        const std::string name = Lower(section->GetName());
        const std::string lower = Lower(key);
        if (!held) {
            if (name == Lower(kRoot)) CountEntry(record, key, 1);
            // A new entry may reach a component: its products walk again.
            const auto tree = trees.find(name);
            if (tree != trees.end())
                for (Visit* visit : tree->second) {
                    CStdString child;
                    if (!visit->product->dirty && record.entryNames(key, visit->product->key, false, child))
                        MarkDirty(*visit->product);
                }
        }
        SpecialChanged(name, key, held, before, true, value);
        const auto found = sections.find(name);
        if (found == sections.end()) return;
        Section& listed = found->second;
        auto at = listed.keys.find(lower);
        if (at != listed.keys.end()) {
            for (const auto& visit : listed.visits) Unlist(name, lower, at->second, *visit.first, visit.second);
            at->second.value = value;
        } else {
            at = listed.keys.emplace(lower, Key{listed.next++, key, value}).first;
        }
        for (const auto& visit : listed.visits) List(record, name, lower, at->second, *visit.first, visit.second);
    }

    // Before the key of the section goes.
    void Remove(UninstallLog& record, IniSection* section, const CStdString& key) {
        CStdString value;
        if (!section->GetValue(key, value)) return;
        const std::string name = Lower(section->GetName());
        const std::string lower = Lower(key);
        if (name == Lower(kRoot)) {
            const auto spelled = installKeys.find(lower);
            if (spelled != installKeys.end()) CountEntry(record, spelled->second, -1);
        }
        const auto tree = trees.find(name);
        if (tree != trees.end()) {
            // The walk of one product may take the visits of another's
            // entry in this section: each is found again first.
            std::vector<std::pair<Product*, std::string>> reaching;
            for (Visit* visit : tree->second) reaching.emplace_back(visit->product, Lower(visit->component));
            for (const auto& one : reaching) {
                Product& product = *one.first;
                const auto visit = product.visits.find(one.second);
                if (product.dirty || visit == product.visits.end()) continue;
                const auto child = visit->second->childOfKey.find(lower);
                if (child == visit->second->childOfKey.end()) continue;
                const std::string reached = child->second;
                visit->second->childOfKey.erase(child);
                Lose(product, reached);
            }
        }
        SpecialChanged(name, key, true, value, false, "");
        const auto found = sections.find(name);
        if (found == sections.end()) return;
        const auto at = found->second.keys.find(lower);
        if (at == found->second.keys.end()) return;
        for (const auto& visit : found->second.visits) Unlist(name, lower, at->second, *visit.first, visit.second);
        found->second.keys.erase(at);
    }

    // An entry that reached the component went: the component goes with
    // every component that only it reached. One that another entry still
    // reaches may now be met earlier in the walk, or only from below itself:
    // the product walks again.
    void Lose(Product& product, const std::string& component) {
        const std::string root = Lower(kRoot);
        std::vector<std::string> going;
        const auto drop = [&](const std::string& reached) {
            const auto parents = product.parents.find(reached);
            if (parents == product.parents.end()) return false;
            if (--parents->second > 0) return reached == root;
            product.parents.erase(parents);
            if (reached != root) going.push_back(reached);
            return true;
        };
        if (!drop(component)) {
            MarkDirty(product);
            return;
        }
        while (!going.empty()) {
            const auto found = product.visits.find(going.back());
            going.pop_back();
            if (found == product.visits.end()) {
                MarkDirty(product);
                return;
            }
            const std::unique_ptr<Visit> visit = std::move(found->second);
            product.visits.erase(found);
            Part(*visit);
            for (const auto& child : visit->childOfKey)
                if (!drop(child.second)) {
                    MarkDirty(product);
                    return;
                }
        }
    }
};

namespace {

// The record that the process opened last: the temporaries of its writers
// are announced in its journal.
std::atomic<UninstallLog*> g_announcing{nullptr};

bool AnnounceInJournal(const std::vector<CStdString>& names) {
    UninstallLog* record = g_announcing;
    return (record ? *record : GlobalUninstallLog()).AnnounceTemporaries(names);
}

// Set before any run's first write: a program that writes before it opens
// the record announces as well as one that opened it.
const bool g_announcerSet = (FileReplacement::SetAnnouncer(AnnounceInJournal), true);

}  // namespace

UninstallLog::UninstallLog(int mode) : deleteOnSave(false), unread(false) {
    if (mode != 2) Open(false, false);
}

UninstallLog::~UninstallLog() {
    UninstallLog* self = this;
    g_announcing.compare_exchange_strong(self, nullptr);
}

PathObject UninstallLog::GetRecordPath() {
    SystemPath path(SystemPathSystem, true);
    path.SetName(kRecordFile);
    return path;
}

CStdString UninstallLog::resolve(const CStdString& component) const {
    return component.empty() ? currentComponent : component;
}

CStdString UninstallLog::qualify(const CStdString& name) const {
    return productKey.empty() ? name : name + "," + productKey;
}

CStdString UninstallLog::entryKey(const CStdString& component) {
    return IsShared(component) ? component : qualify(component);
}

CStdString UninstallLog::getSection(int itemType, CStdString component) {
    if (!IsValidType(itemType)) {
        GetDebugLog() << "UninstallLog::getSection: invalid item type " << itemType << std::endl;
        return CStdString();
    }
    component = resolve(component);
    CStdString name = component + kSuffixes[itemType];
    return IsShared(component) ? name : qualify(name);
}

IniSection* UninstallLog::findSection(int itemType, const CStdString& component, bool create) {
    CStdString name = getSection(itemType, component);
    if (name.empty()) return nullptr;
    IniSection* section = GetSection(name);
    if (!section && create) section = IniFile::GetOrCreateSection(name);
    return section;
}

void UninstallLog::splitComponentKey(const CStdString& key, CStdString& name, CStdString& qualifier) const {
    Tokenizer tokens(key.c_str(), ',', 0);
    if (!tokens.NextToken(name)) name.clear();
    if (!tokens.NextToken(qualifier)) qualifier.clear();
}

// ---------------------------------------------------------------------------
// Items

bool UninstallLog::ItemReadsBack(const CStdString& section, const CStdString& key, const CStdString& value) {
    if (!ReadsBackAsItself(key, value)) return false;
    const int comma = section.Find(",");
    const CStdString base = comma < 0 ? section : section.Left(comma);
    const CStdString suffix = kSuffixes[ItemRegValue];
    if (base.size() < suffix.size() || !base.Right(static_cast<int>(suffix.size())).EqualsNoCase(suffix.c_str()))
        return true;
    // Values are "1", keys "2".
    return RegistryItemReadsBack(key, value == kCodes[ItemRegKey] ? 2 : 3);
}

CStdString UninstallLog::CodeOf(int itemType) { return IsValidType(itemType) ? kCodes[itemType] : ""; }

bool UninstallLog::AddItem(int itemType, CStdString component, const CStdString& item) {
    Announcement entry;
    if (!AnnounceItem(itemType, component, item, false, entry)) return false;
    putValue(entry.section, entry.key, entry.value);
    return true;
}

bool UninstallLog::AnnounceItem(int itemType, CStdString component, const CStdString& item, bool there,
                                Announcement& out) {
    out = Announcement();
    out.section = getSection(itemType, component);
    if (out.section.empty()) return false;
    if (!ItemReadsBack(out.section, item, kCodes[itemType])) {
        GetDebugLog() << "UninstallLog::AddItem: the item would not read back from the record; not recorded: \""
                      << item << "\"" << std::endl
                      << "\tSection: " << out.section << std::endl;
        return false;
    }
    out.key = item;
    out.value = kCodes[itemType];
    out.there = there;
    return true;
}

bool UninstallLog::AnnounceSpecial(CStdString component, const CStdString& key, const CStdString& value, bool there,
                                   Announcement& out) {
    out = Announcement();
    out.section = getSection(ItemSpecial, component);
    if (out.section.empty()) return false;
    if (!ReadsBackAsItself(key, value)) {
        GetDebugLog() << "UninstallLog::SetSpecial: the value would not read back from the record; not set: \"" << key
                      << "\" = \"" << value << "\"" << std::endl
                      << "\tSection: " << out.section << std::endl;
        return false;
    }
    out.key = key;
    out.value = value;
    out.there = there;
    return true;
}

bool UninstallLog::Announce(std::vector<Announcement>& items) {
    std::vector<RecordJournal::Change> lines;
    collected = &lines;
    for (Announcement& item : items) {
        IniSection* section = GetSection(item.section);
        item.held = section && section->GetValue(item.key, item.heldValue);
        item.made = false;
        if (item.there)
            lines.push_back({RecordJournal::PendingValue, section ? CStdString(section->GetName()) : item.section,
                             item.key, item.value});
        else
            putValue(item.section, item.key, item.value);
    }
    collected = nullptr;
    // Items that a batch of files will make reach the disk with the batch's
    // first flush, before it makes anything: its copies share one flush.
    ReplacementBatch* batch = ReplacementBatch::Current();
    if (writeCollected(lines, !batch)) {
        if (batch && journalFile && !lines.empty()) batch->FlushFirst(journalFile->GetPath().GetFullPath());
        return true;
    }
    GetDebugLog() << "UninstallLog::Announce: the journal could not take " << items.size()
                  << " items ahead of their changes; they are not made." << std::endl;
    // Not made: the record goes back to what it held.
    for (Announcement& item : items) item.made = false;
    Settle(items);
    return false;
}

bool UninstallLog::Settle(std::vector<Announcement>& items) {
    // A line that enters an item made over what was there reaches the disk
    // after the item's name: a power loss that takes the name back leaves
    // the old file, which no entry may then list.
    bool confirms = false;
    for (const Announcement& item : items)
        confirms = confirms || (item.there && item.made &&
                                (HasSuffix(item.section, kSuffixes[ItemFile]) || HasSuffix(item.section, kSuffixes[ItemLink])));
    if (confirms && !VolumeFlush::FlushCurrent()) {
        GetDebugLog() << "UninstallLog::Settle: the names of the files made could not be brought to the disk (error "
                      << GetLastError() << "); what was made over what was there is not entered." << std::endl;
        for (Announcement& item : items)
            if (item.there) item.made = false;
    }
    std::vector<RecordJournal::Change> lines;
    collected = &lines;
    for (const Announcement& item : items) {
        if (item.there) {
            if (item.made) putValue(item.section, item.key, item.value);
            continue;
        }
        if (item.made) continue;
        if (item.held) {
            if (item.heldValue != item.value) putValue(item.section, item.key, item.heldValue);
            continue;
        }
        IniSection* section = GetSection(item.section);
        if (!section) continue;
        dropValue(section, item.key);
        if (section->IsEmpty()) dropSection(section->GetName());
    }
    collected = nullptr;
    return writeCollected(lines, false);
}

bool UninstallLog::RemoveItem(int itemType, CStdString component, const CStdString& item) {
    IniSection* section = findSection(itemType, component, false);
    if (!section) return false;
    dropValue(section, item);
    if (section->IsEmpty()) dropSection(section->GetName());
    return true;
}

bool UninstallLog::HasItem(int itemType, CStdString component, const CStdString& item) {
    IniSection* section = findSection(itemType, component, false);
    CStdString value;
    return section && section->GetValue(item, value);
}

CStdString UninstallLog::ValueOfItem(int itemType, CStdString component, const CStdString& item) {
    IniSection* section = findSection(itemType, component, false);
    CStdString value;
    if (section) section->GetValue(item, value);
    return value;
}

CStdString UninstallLog::SectionOf(const ItemReference& who, int itemType) {
    // The section as that component's product names it.
    if (!IsValidType(itemType)) return CStdString();
    CStdString section = who.component + kSuffixes[itemType];
    if (!who.shared && !who.product.empty()) section += "," + who.product;
    return section;
}

CStdString UninstallLog::ValueOfItem(const ItemReference& who) {
    IniSection* section = GetSection(SectionOf(who, who.itemType));
    CStdString value;
    if (section) section->GetValue(who.item, value);
    return value;
}

bool UninstallLog::ProductListsItem(int itemType, const CStdString& item) {
    if (!IsValidType(itemType) || !*kCodes[itemType]) return false;
    const int code = std::atoi(kCodes[itemType]);
    const auto lists = [&](const CStdString& component) {
        IniSection* section = findSection(itemType, component, false);
        CStdString value;
        return section && section->GetValue(item, value) && std::atoi(value.c_str()) == code;
    };
    if (!currentComponent.empty() && lists(currentComponent)) return true;
    return walkDown(kRoot, true, "ProductListsItem",
                    [&](const CStdString& component, const CStdStringList&) { return lists(component); });
}

bool UninstallLog::ProductListsServices() {
    const auto lists = [&](const CStdString& component) {
        IniSection* section = findSection(ItemService, component, false);
        return (section && !section->IsEmpty()) || !GetSpecial(component, kServicesListed).empty() ||
               !GetSpecial(component, kOwnItemsListed).empty();
    };
    if (!currentComponent.empty() && lists(currentComponent)) return true;
    return walkDown(kRoot, true, "ProductListsServices",
                    [&](const CStdString& component, const CStdStringList&) { return lists(component); });
}

bool UninstallLog::ProductListsPorts() { return productListsOwn(ItemPort, "ProductListsPorts"); }

bool UninstallLog::ProductListsMonitors() { return productListsOwn(ItemMonitor, "ProductListsMonitors"); }

bool UninstallLog::productListsOwn(int itemType, const char* method) {
    const auto lists = [&](const CStdString& component) {
        IniSection* section = findSection(itemType, component, false);
        return (section && !section->IsEmpty()) || !GetSpecial(component, kOwnItemsListed).empty();
    };
    if (!currentComponent.empty() && lists(currentComponent)) return true;
    return walkDown(kRoot, true, method,
                    [&](const CStdString& component, const CStdStringList&) { return lists(component); });
}

bool UninstallLog::GetItems(int itemType, CStdString component, CStdStringList& items) {
    IniSection* section = findSection(itemType, component, false);
    if (!section) return false;
    // Files and folders (and the other pairs) share a section: the value tells them apart.
    bool byCode = kCodes[itemType][0] != '\0';
    int code = std::atoi(kCodes[itemType]);
    CStdString key, value;
    for (bool more = section->Reset(); more && section->GetCurrentValue(key, value); section->Next())
        if (!byCode || std::atoi(value.c_str()) == code) items.Add(key);
    return true;
}

CStdString UninstallLog::GetSpecial(CStdString component, const CStdString& key) {
    IniSection* section = findSection(ItemSpecial, component, false);
    CStdString value;
    if (section) section->GetValue(key, value);
    return value;
}

bool UninstallLog::WriteThrough(const CStdString& component, const std::vector<Entry>& entries) {
    return WriteThrough(component, entries, {});
}

bool UninstallLog::WriteThrough(const CStdString& component, const std::vector<Entry>& entries,
                                const std::vector<OthersEntry>& others) {
    std::vector<std::pair<CStdString, const Entry*>> placed;
    for (const Entry& entry : entries) placed.emplace_back(getSection(entry.itemType, component), &entry);
    for (const OthersEntry& other : others) placed.emplace_back(SectionOf(other.who, other.entry.itemType), &other.entry);
    std::vector<RecordJournal::Change> lines;
    for (const auto& one : placed) {
        const CStdString& section = one.first;
        const Entry& entry = *one.second;
        if (section.empty()) return false;
        if (entry.value.empty()) {
            lines.push_back({RecordJournal::RemoveValue, section, entry.key, ""});
        } else if (ItemReadsBack(section, entry.key, entry.value)) {
            lines.push_back({RecordJournal::SetValue, section, entry.key, entry.value});
        } else {
            GetDebugLog() << "UninstallLog::WriteThrough: " << entry.key << "=" << entry.value << " of " << section
                          << " would not read back; nothing is written." << std::endl;
            return false;
        }
    }
    if (lines.empty()) return true;
    // The temporary of the rewrite that this write goes ahead of, picked
    // before it, is written down with it.
    AddUnannounced(lines);
    // The journal of an install is appended to as it is; a removal's is
    // made for these lines alone and taken away by the next save.
    const bool written = journalFile ? journalFile->Append(lines, true)
                                     : RecordJournal(GetJournalPath()).Append(lines, true);
    if (!written) {
        KeepUnannounced(lines);
        GetDebugLog() << "UninstallLog::WriteThrough: the journal could not take " << lines.size()
                      << " changes of " << component << "; they are not made." << std::endl;
        return false;
    }
    // The flush brought every line before these to the disk too.
    FileReplacement::SetAnnouncedUnflushed(false);
    holdsJournal = true;
    for (const RecordJournal::Change& line : lines) {
        IniSection* target = GetSection(line.section);
        if (line.kind == RecordJournal::SetValue)
            setValue(target ? target : IniFile::GetOrCreateSection(line.section), line.key, line.value);
        else if (target)
            removeValue(target, line.key);
    }
    return true;
}

bool UninstallLog::SetSpecial(CStdString component, const CStdString& key, const CStdString& value) {
    Announcement entry;
    if (!AnnounceSpecial(component, key, value, false, entry)) return false;
    putValue(entry.section, entry.key, entry.value);
    return true;
}

// ---------------------------------------------------------------------------
// Comma lists of "_Special"

void UninstallLog::addReference(const CStdString& component, const CStdString& key, const CStdString& name) {
    CStdString value = GetSpecial(component, key);
    if (value.empty()) {
        value = name;
    } else {
        if (hasReference(component, key, name)) return;
        if (value.back() != ',') value += ",";
        value += name;
    }
    SetSpecial(component, key, value);
}

void UninstallLog::removeReference(const CStdString& component, const CStdString& key, const CStdString& name) {
    CStdString stored = GetSpecial(component, key);
    if (stored.empty()) return;
    CStdString kept;
    bool first = true;
    for (const CStdString& token : SplitList(stored)) {
        if (token.EqualsNoCase(name.c_str())) continue;
        if (!first) kept += ",";
        kept += token;
        first = false;
    }
    // The key stays, empty, when the last name goes.
    if (!kept.EqualsNoCase(stored.c_str())) SetSpecial(component, key, kept);
}

bool UninstallLog::hasReference(const CStdString& component, const CStdString& key, const CStdString& name) {
    for (const CStdString& token : SplitList(GetSpecial(component, key)))
        if (token.EqualsNoCase(name.c_str())) return true;
    return false;
}

void UninstallLog::GetRequiredBy(CStdString component, CStdStringList& names) {
    for (const CStdString& token : SplitList(GetSpecial(component, kRequiredBy)))
        if (!token.empty()) names.push_back(token);
}

void UninstallLog::AddRequiredBy(const CStdString& component, const CStdString& name) {
    addReference(component, kRequiredBy, name);
}

bool UninstallLog::IsShared(CStdString component) {
    component = resolve(component);
    if (component.EqualsNoCase(kRoot)) return true;
    IniSection* special = GetSection(component + kSpecialSuffix);
    CStdString value;
    return special && special->GetValue(kShared, value) && std::atoi(value.c_str()) == 1;
}

bool UninstallLog::IsUsedByOtherProducts(CStdString component) {
    CStdString installedBy = GetSpecial(component, kInstalledBy);
    return !installedBy.empty() && !installedBy.EqualsNoCase(productKey.c_str());
}

// ---------------------------------------------------------------------------
// The component tree

bool UninstallLog::AddComponent(CStdString component, const CStdString& parent, bool shared) {
    component = resolve(component);
    if (component.EqualsNoCase(parent.c_str())) {
        GetDebugLog() << "UninstallLog::AddComponent: " << component << ": cannot be the same as its parent"
                      << std::endl;
        return false;
    }
    if (parent.empty()) return true;

    CStdString key = shared ? component : qualify(component);
    if (!ReadsBackAsItself(key, "1")) {
        GetDebugLog() << "UninstallLog::AddComponent: the entry would not read back from the record; not entered: \""
                      << key << "\"" << std::endl;
        return false;
    }
    IniSection* parentSection = IniFile::GetOrCreateSection(IsShared(parent) ? parent : qualify(parent));
    if (!parentSection) {
        GetDebugLog() << "UninstallLog::AddComponent: could not load or create parent section " << parent
                      << std::endl;
        return false;
    }
    if (shared) {
        putValue(component + kSpecialSuffix, kShared, "1");
        addReference(component, kInstalledBy, productKey);
    }
    putValue(parentSection->GetName(), key, "1");
    return true;
}

void UninstallLog::removeComponentSections(const CStdString& component, bool shared) {
    // The distinct suffixes; sections are found without regard to case, so
    // that the upper-case ones of converted records go too. A shared
    // component's sections carry no qualifier; those of a product's
    // component carry its key, or none when the product has no key (as
    // getSection names them). Each is looked up by name, so that removing a
    // component costs the same in a record of any size.
    static const char* const suffixes[] = {"", "_Files", "_Reg", "_Start", "_Special", "_Service", "_Lines", "_Port"};
    for (const char* suffix : suffixes) {
        CStdString name = component + suffix;
        if (!shared && !productKey.empty()) name = qualify(name);
        while (GetSection(name)) dropSection(name);
    }
}

bool UninstallLog::removeEntryAt(IniSection* section, const CStdString& key, const CStdString& component,
                                 bool shared) {
    CStdString value;
    if (!section || !section->GetValue(key, value)) return false;
    dropValue(section, key);
    removeComponentSections(component, shared);
    ++entriesRemoved[CStdString(component).MakeLower()];
    return true;
}

bool UninstallLog::RemoveComponent(CStdString component, bool dropOnlyReference) {
    GetDebugLog() << "- Component: " << component << std::endl;
    component = resolve(component);
    if (dropOnlyReference) {
        removeReference(component, kInstalledBy, productKey);
        removeProductWhenGone();
        return true;
    }

    if (!GetSection(kRoot)) return false;
    bool shared = IsShared(component);
    CStdString key = shared ? component : qualify(component);
    const auto hinted = hintedParents.find(CStdString(component).MakeLower());
    if (hinted != hintedParents.end())
        for (const CStdString& parent : hinted->second)
            if (removeEntryAt(GetSection(IsShared(parent) ? parent : qualify(parent)), key, component, shared)) {
                if (parent.EqualsNoCase(kRoot)) removeProductWhenGone();
                return true;
            }
    // Breadth first from the root. The record is an outside file: a section
    // is queued once, so that entries forming a cycle still end the walk.
    std::deque<CStdString> queue{kRoot};
    std::set<std::string> queued{CStdString(kRoot).MakeLower()};
    while (!queue.empty()) {
        IniSection* section = GetSection(queue.front());
        queue.pop_front();
        if (!section) continue;
        // The removal may take this very section (one of the component's
        // own that an outside record lets list it): asked before.
        const bool atRoot = section->GetName().EqualsNoCase(kRoot);
        if (removeEntryAt(section, key, component, shared)) {
            if (atRoot) removeProductWhenGone();
            return true;
        }
        CStdString child, value;
        for (bool more = section->Reset(); more && section->GetCurrentValue(child, value); section->Next()) {
            IniSection* childSection = GetSection(child);
            if (childSection && queued.insert(CStdString(childSection->GetName()).MakeLower()).second)
                queue.push_back(childSection->GetName());
        }
    }
    return false;
}

void UninstallLog::HintParents(const CStdString& component, const std::vector<CStdString>& parents) {
    hintedParents[CStdString(component).MakeLower()] = parents;
}

bool UninstallLog::RemoveEntry(const CStdString& component, const CStdString& parent) {
    IniSection* section = GetSection(IsShared(parent) ? parent : qualify(parent));
    CStdString value;
    const CStdString key = entryKey(component);
    if (!section || !section->GetValue(key, value)) return false;
    dropValue(section, key);
    if (parent.EqualsNoCase(kRoot)) removeProductWhenGone();
    return true;
}

int UninstallLog::EntriesRemoved(const CStdString& component) const {
    const auto found = entriesRemoved.find(CStdString(component).MakeLower());
    return found == entriesRemoved.end() ? 0 : found->second;
}

void UninstallLog::GetSubComponents(CStdString component, CStdStringList& names, bool all) {
    component = resolve(component);
    CStdStringList keys;
    GetItems(ItemSubComponent, component, keys);
    CStdString name;
    for (const CStdString& key : keys)
        if (entryNames(key, productKey, all, name)) names.push_back(name);
}

bool UninstallLog::entryNames(const CStdString& key, const CStdString& product, bool all, CStdString& name) {
    if (IsShared(key)) {
        name = key;
        return all || hasReference(key, kInstalledBy, product);
    }
    CStdString qualifier;
    splitComponentKey(key, name, qualifier);
    return all || qualifier.EqualsNoCase(product.c_str());
}

bool UninstallLog::ChangeComponent(CStdString component, const CStdString& fromParent, const CStdString& toParent,
                                   bool removeEmptyParent) {
    component = resolve(component);
    IniSection* from = GetSection(IsShared(fromParent) ? fromParent : qualify(fromParent));
    if (!from) return false;
    CStdString key = entryKey(component), value;
    if (!from->GetValue(key, value)) return false;
    dropValue(from, key);

    if (removeEmptyParent) {
        CStdStringList left;
        GetSubComponents(fromParent, left, true);
        if (left.empty()) {
            GetDebugLog() << "UninstallLog::ChangeComponent: need to remove " << fromParent << std::endl;
            RemoveComponent(fromParent, false);
        }
    }
    return AddComponent(component, toParent, IsShared(component));
}

bool UninstallLog::walkDown(const CStdString& root, bool thisProductOnly, const char* method,
                            const std::function<bool(const CStdString&, const CStdStringList&)>& stop) {
    // Depth first without recursion: the record comes from outside, as deep
    // as it likes. Each entry knows its depth, so that the path to it is
    // known and an entry leading back onto that path is not followed; a
    // component entered under several parents is walked once.
    std::vector<std::pair<CStdString, size_t>> stack{{root, 0}};
    std::vector<std::string> path;
    std::set<std::string> onPath;
    std::set<std::string> visited{CStdString(root).MakeLower()};
    bool cycleLogged = false;
    while (!stack.empty()) {
        std::pair<CStdString, size_t> top = std::move(stack.back());
        stack.pop_back();
        for (; path.size() > top.second; path.pop_back()) onPath.erase(path.back());
        path.push_back(CStdString(top.first).MakeLower());
        onPath.insert(path.back());
        CStdStringList children;
        GetSubComponents(top.first, children, !thisProductOnly);
        if (stop(top.first, children)) return true;
        std::vector<CStdString> next(children.begin(), children.end());
        for (auto child = next.rbegin(); child != next.rend(); ++child) {
            const std::string lowered = CStdString(*child).MakeLower();
            if (onPath.count(lowered)) {
                LogCycle(method, *child, cycleLogged);
                continue;
            }
            if (visited.insert(lowered).second) stack.emplace_back(*child, top.second + 1);
        }
    }
    return false;
}

bool UninstallLog::IsDescendant(const CStdString& root, const CStdString& component, bool thisProductOnly) {
    return walkDown(root, thisProductOnly, "IsDescendant", [&](const CStdString&, const CStdStringList& children) {
        for (const CStdString& child : children)
            if (child.EqualsNoCase(component.c_str())) return true;
        return false;
    });
}

bool UninstallLog::IsComponentInstalled(CStdString component, bool thisProductOnly) {
    return IsDescendant(kRoot, resolve(component), thisProductOnly);
}

bool UninstallLog::HasInstalledComponents() {
    CStdStringList entries;
    GetItems(ItemSubComponent, kRoot, entries);
    return !entries.empty();
}

bool UninstallLog::IsProductInstalled(const CStdString& product) {
    IniSection* root = GetSection(kRoot);
    if (!root) return false;
    // The first entry of the product ends the look: a removal that asks
    // after each component it takes finds the next one of its own first.
    CStdString key, value, name, qualifier;
    for (bool more = root->Reset(); more && root->GetCurrentValue(key, value); root->Next()) {
        if (IsShared(key)) {
            if (hasReference(key, kInstalledBy, product)) return true;
            continue;
        }
        splitComponentKey(key, name, qualifier);
        if (qualifier.EqualsNoCase(product.c_str())) return true;
    }
    return false;
}

void UninstallLog::removeProductWhenGone() {
    if (productKey.empty() || IsProductInstalled(productKey)) return;
    const CStdString tail = "," + productKey;
    std::vector<CStdString> own, shared;
    for (IniSection* section : GetSections()) {
        const CStdString name = section->GetName();
        if (name.size() > tail.size() && name.Right(static_cast<int>(tail.size())).EqualsNoCase(tail.c_str()))
            own.push_back(name);
        else if (name.Find(",") < 0 && name.size() > std::strlen(kSpecialSuffix) &&
                 name.Right(static_cast<int>(std::strlen(kSpecialSuffix))).EqualsNoCase(kSpecialSuffix))
            shared.push_back(name.Left(static_cast<int>(name.size() - std::strlen(kSpecialSuffix))));
    }
    for (const CStdString& name : own) dropSection(name);
    for (const CStdString& component : shared)
        if (IsShared(component) && hasReference(component, kInstalledBy, productKey))
            removeReference(component, kInstalledBy, productKey);
    if (!own.empty())
        GetDebugLog() << "UninstallLog::RemoveComponent: the product " << productKey
                      << " has no component left; its " << own.size() << " other sections go." << std::endl;
}

void UninstallLog::GetProductKeys(CStdStringList& keys) {
    keys.flags |= CStdStringList::Unique;
    keys.clear();
    IniSection* root = GetSection(kRoot);
    if (!root) return;
    CStdString key, value, name, qualifier;
    for (bool more = root->Reset(); more && root->GetCurrentValue(key, value); root->Next()) {
        splitComponentKey(key, name, qualifier);
        keys.Add(qualifier);
    }
}

// ---------------------------------------------------------------------------
// Who lists what

const ItemPlace& UninstallLog::Places() {
    if (!places) places.reset(new ItemPlace());
    return *places;
}

CStdString UninstallLog::PlaceOf(int itemType, const CStdString& item) {
    switch (itemType) {
    case ItemFile:
    case ItemFolder:
    case ItemLink:
    case ItemLinkFolder:
    case ItemLinesFile:
    case ItemIniLinesFile:
    case ItemMadeFolder:
        return ItemPlace::OfPath(item);
    case ItemIniKey:
    case ItemIniValue:
    case ItemTextLine:
    case ItemIniReplaced:
    case ItemIniSet:
        return LinesFile::PlaceOf(itemType, item);
    case ItemIniHeader:
        return LinesFile::HeaderPlaceOf(item);
    case ItemRegValue:
    case ItemRegKey:
        return Places().OfRegistryItem(item, itemType == ItemRegValue);
    case ItemRegWrite:
        return RegistryHistory::PlaceOf(Places(), item);
    default:
        // Other items compare by their text alone.
        return CStdString("?") + kSuffixes[IsValidType(itemType) ? itemType : 0] + "\n" + ItemPlace::Fold(item);
    }
}

IniSection* UninstallLog::GetOrCreateSection(const CStdString& name) {
    // A section handed out may be written through from outside: the index
    // is made again on the next question. The record's own changes follow
    // it (setValue, removeValue, dropSection).
    references.reset();
    return IniFile::GetOrCreateSection(name);
}

void UninstallLog::Clear() {
    references.reset();
    IniFile::Clear();
}

UninstallLog::ReferenceIndex& UninstallLog::References() {
    if (!references) {
        references.reset(new ReferenceIndex());
        references->Start(*this);
    }
    references->Settle(*this);
    return *references;
}

CStdString UninstallLog::IndexedPlaceOf(int itemType, const CStdString& item) {
    const ReferenceIndex& index = References();
    const auto found = index.placeOfItem.find(ReferenceIndex::ItemKey(itemType, item));
    return found != index.placeOfItem.end() ? found->second : PlaceOf(itemType, item);
}

int UninstallLog::CountItemReferences(int itemType, const CStdString& item) {
    return CountPlaceReferences(IndexedPlaceOf(itemType, item));
}

int UninstallLog::CountPlaceReferences(const CStdString& place) {
    ReferenceIndex& index = References();
    const auto found = index.byPlace.find(place);
    return found == index.byPlace.end() ? 0 : static_cast<int>(found->second.size());
}

void UninstallLog::WhoLists(int itemType, const CStdString& item, std::vector<ItemReference>& who) {
    ReferenceIndex& index = References();
    const auto found = index.byPlace.find(IndexedPlaceOf(itemType, item));
    if (found == index.byPlace.end()) return;
    std::vector<ReferenceIndex::Listed> listed = found->second;
    std::sort(listed.begin(), listed.end(), ReferenceIndex::Before);
    for (const ReferenceIndex::Listed& one : listed) who.push_back(ReferenceIndex::ReferenceOf(one));
}

bool UninstallLog::IsListedAs(int itemType, const CStdString& item) {
    ReferenceIndex& index = References();
    const auto found = index.byPlace.find(IndexedPlaceOf(itemType, item));
    if (found == index.byPlace.end()) return false;
    for (const ReferenceIndex::Listed& listed : found->second)
        if (listed.itemType == itemType) return true;
    return false;
}

void UninstallLog::GetItemsInside(int itemType, const CStdString& item,
                                  std::vector<std::pair<CStdString, ItemReference>>& inside) {
    const CStdString container = IndexedPlaceOf(itemType, item);
    ReferenceIndex& index = References();
    // What lies inside begins with the place and a separator: a line break
    // before a value's name, "\\" before a name below it.
    for (const char* mark : {"\n", "\\"}) {
        const CStdString head = container + mark;
        for (auto at = index.byPlace.lower_bound(head);
             at != index.byPlace.end() && at->first.compare(0, head.size(), head) == 0; ++at) {
            std::vector<ReferenceIndex::Listed> listed = at->second;
            std::sort(listed.begin(), listed.end(), ReferenceIndex::Before);
            for (const ReferenceIndex::Listed& one : listed)
                inside.emplace_back(at->first, ReferenceIndex::ReferenceOf(one));
        }
    }
}

// ---------------------------------------------------------------------------
// The file

void UninstallLog::fixLegacyComponents() {
    for (const LegacyComponent* row = kLegacyComponents; row->component[0]; ++row)
        ChangeComponent(row->component, row->fromParent, row->toParent, CStdString(row->removeEmptyParent) == "1");
}

bool UninstallLog::Open(bool convertOld, bool deleteOld) { return open(convertOld, deleteOld, true); }

bool UninstallLog::Peek() { return open(false, false, false); }

bool UninstallLog::open(bool convertOld, bool deleteOld, bool fold) {
    references.reset();
    // From now on the writers' temporaries are written down in this
    // record's journal before they are made, the fold's own among them.
    g_announcing = this;
    PathObject record = GetRecordPath();
    SetFileName(record.GetFullPath());
    // What a stopped install journaled since its last save is folded in
    // first; when the record cannot take it now, it is read here as well.
    // A missing record is an empty one; one that is there but cannot be
    // read is not.
    const bool folded = fold && FoldJournal();
    unread = !Read(record.GetFullPath()) && FileOp::FileExists(record);
    if (!folded) readJournal();

    PathObject userFile = record;
    userFile.SetName(kUserFile);
    {
        OldUnstLog user(userFile);
        user.SetProductKey(productKey);
        user.LoadUserLog();
        user.ConvertTo(*this);
    }

    std::unique_ptr<OldUnstLog> old;
    if (convertOld) {
        old.reset(new OldUnstLog());
        old->SetProductKey(productKey);
        old->LoadOldLog();
        old->ConvertTo(*this);
    }

    fixLegacyComponents();

    if (deleteOld) {
        // The older records go only once what was taken from them is on disk.
        if (Save()) {
            if (old) old->DeleteOldRecords();
            FileOp::Remove(userFile);
        } else {
            GetDebugLog() << "UninstallLog::Open: the record could not be saved; the older records are kept."
                          << std::endl;
        }
    }
    return true;
}

bool UninstallLog::Save() {
    // What the record lists as made has its name on the disk before the
    // record does.
    if (!VolumeFlush::FlushCurrent()) {
        GetDebugLog() << "UninstallLog::Save: the names of the files made could not be brought to the disk (error "
                      << GetLastError() << "); the record is not saved." << std::endl;
        return false;
    }
    return SaveTo(GetRecordPath()) && journalSaved();
}

bool UninstallLog::Checkpoint() {
    if (!journalFile || journalFailed) return Save();
    if (!journalUnflushed) return true;
    if (!journalFile->Flush()) {
        GetDebugLog() << "UninstallLog::Checkpoint: the journal could not be flushed; the record is saved." << std::endl;
        return Save();
    }
    journalUnflushed = false;
    FileReplacement::SetAnnouncedUnflushed(false);
    return true;
}

bool UninstallLog::HoldsNothing() const {
    for (const IniSection* section : GetSections())
        if (!section->IsEmpty()) return false;
    return true;
}

bool UninstallLog::SaveTo(const PathObject& file) {
    // A missing record is an empty one: a record that lists nothing is
    // deleted, never written, so that a run that found nothing to remove
    // leaves no file behind that nothing would ever take away.
    if (!deleteOnSave && HoldsNothing() && unread && file.GetFullPath() == GetFileName()) {
        // Nothing was read from it and nothing entered since: it stays as
        // it is.
        GetDebugLog() << "UninstallLog::SaveTo: the record " << file.GetFullPath()
                      << " could not be read; it is left as it is." << std::endl;
        return true;
    }
    if (deleteOnSave || HoldsNothing()) {
        // A record that waits for the restart to be deleted (entered there
        // with the uninstaller's own files) goes then, with them: deleted
        // now, the restart would find it missing.
        if (RestartList::Deletions().count(FolderGuard::ComparableForm(file.GetFullPath()))) return true;
        // A record that stays on disk still lists the product: a deletion
        // that failed is a save that failed.
        if (FileOp::Remove(file)) return true;
        const DWORD error = GetLastError();
        if (!FileOp::FileExists(file)) return true;
        GetDebugLog() << "UninstallLog::SaveTo: the record " << file.GetFullPath() << " could not be deleted (error "
                      << error << ")." << std::endl;
        return false;
    }
    // The record is not locked and two programs may save it at once: each
    // writes through a temporary file of its own beside it.
    CStdString path = file.GetFullPath();
    FileReplacement replacement(path);
    // The record is saved also when the journal fails: that is what a
    // journal that fails falls back on.
    replacement.MayGoUnannounced();
    if (!replacement.Begin()) {
        GetDebugLog() << "UninstallLog::SaveTo: no temporary file can be made beside " << path << " (error "
                      << GetLastError() << ")." << std::endl;
        return false;
    }
    return Write(path, replacement);
}

// ---------------------------------------------------------------------------
// The journal

PathObject UninstallLog::GetJournalPath() { return RecordJournal::PathBeside(GetRecordPath()); }

void UninstallLog::SetJournal(bool on) {
    if (on && !journalFile) journalFile.reset(new RecordJournal(GetJournalPath()));
    if (!on) journalFile.reset();
}

void UninstallLog::journal(RecordJournal::Kind kind, const CStdString& section, const CStdString& key,
                           const CStdString& value) {
    if (collected) {
        collected->push_back({kind, section, key, value});
        return;
    }
    if (!journalFile) return;
    holdsJournal = true;
    if (journalFile->Append({kind, section, key, value}))
        journalUnflushed = true;
    else
        journalFailed = true;
}

bool UninstallLog::writeCollected(std::vector<RecordJournal::Change>& lines, bool flush) {
    if (!journalFile || lines.empty()) return true;
    holdsJournal = true;
    // The names of temporaries picked for what follows ride this write;
    // without its flush, the next temporary made brings them to the disk
    // first (FileReplacement::AnnounceNow), unless a batch's first flush
    // does so before.
    AddUnannounced(lines);
    if (journalFile->Append(lines, flush)) {
        // A flush brings the lines before it to the disk too.
        journalUnflushed = !flush;
        if (flush)
            FileReplacement::SetAnnouncedUnflushed(false);
        else if (HoldsTemporaries(lines))
            FileReplacement::SetAnnouncedUnflushed(true);
        return true;
    }
    journalFailed = true;
    KeepUnannounced(lines);
    return false;
}

namespace {

// The T line of a temporary, by its full path, as the fold reads it back;
// none for a name that would not read back as a temporary's.
void AddTemporaryLine(const CStdString& name, std::vector<RecordJournal::Change>& lines) {
    char full[MAX_PATH];
    const DWORD length = GetFullPathNameA(name.c_str(), sizeof full, full, nullptr);
    if (length == 0 || length >= sizeof full) return;
    const CStdString path(full);
    if (FolderGuard::IsFullPath(path) && FileReplacement::IsTemporaryName(path))
        lines.push_back({RecordJournal::TemporaryFile, "", path, ""});
}

}  // namespace

bool UninstallLog::AnnounceTemporaries(const std::vector<CStdString>& names) {
    std::vector<RecordJournal::Change> lines;
    for (const CStdString& name : names) AddTemporaryLine(name, lines);
    const bool unflushed = FileReplacement::AnnouncedUnflushed();
    if (lines.empty() && !unflushed) return true;
    // No record and no journal: no product whose run a rerun would finish,
    // and a journal made now would outlive the product that went. No
    // journal: no line of it waits for a flush.
    const bool journalThere = FileOp::FileExists(GetJournalPath());
    if ((!journalFile && !journalThere && !FileOp::FileExists(GetRecordPath())) || (lines.empty() && !journalThere)) {
        FileReplacement::SetAnnouncedUnflushed(false);
        return true;
    }
    // On the disk before the temporary is made: a power loss right after
    // its making must find its line. Within a batch the batch's flush of
    // what announces its files brings them there (now, or next when the
    // batch makes the file itself), one flush for all that waits.
    ReplacementBatch* batch = ReplacementBatch::Current();
    const PathObject journalPath = GetJournalPath();
    RecordJournal lone(journalPath);
    RecordJournal& file = journalFile ? *journalFile : lone;
    bool written = true;
    if (!lines.empty()) {
        // The next save takes the journal away, also one that an append
        // that failed left.
        holdsJournal = true;
        written = file.Append(lines, !batch);
        if (written && journalFile) journalUnflushed = batch != nullptr;
    } else if (!batch) {
        written = file.Flush();
        if (written && journalFile) journalUnflushed = false;
    }
    if (written && batch) {
        FileReplacement::SetAnnouncedUnflushed(true);
        batch->FlushFirst(journalPath.GetFullPath());
        written = FileReplacement::FlushFollows() || batch->FlushFirstNow();
    } else if (written) {
        FileReplacement::SetAnnouncedUnflushed(false);
    }
    if (!written) {
        GetDebugLog() << "UninstallLog::AnnounceTemporaries: the journal could not take " << lines.size()
                      << " temporaries ahead of their writes, or bring them to the disk; they are not made."
                      << std::endl;
        return false;
    }
    return true;
}

bool UninstallLog::HoldsTemporaries(const std::vector<RecordJournal::Change>& lines) {
    return std::any_of(lines.begin(), lines.end(),
                       [](const RecordJournal::Change& line) { return line.kind == RecordJournal::TemporaryFile; });
}

void UninstallLog::AddUnannounced(std::vector<RecordJournal::Change>& lines) {
    for (const CStdString& name : FileReplacement::TakeUnannounced()) AddTemporaryLine(name, lines);
}

void UninstallLog::KeepUnannounced(const std::vector<RecordJournal::Change>& lines) {
    std::vector<CStdString> names;
    for (const RecordJournal::Change& line : lines)
        if (line.kind == RecordJournal::TemporaryFile) names.push_back(line.key);
    FileReplacement::StillUnannounced(names);
}

void UninstallLog::putValue(const CStdString& section, const CStdString& key, const CStdString& value) {
    IniSection* target = IniFile::GetOrCreateSection(section);
    setValue(target, key, value);
    journal(RecordJournal::SetValue, target->GetName(), key, value);
}

void UninstallLog::dropValue(IniSection* section, const CStdString& key) {
    removeValue(section, key);
    journal(RecordJournal::RemoveValue, section->GetName(), key, "");
}

void UninstallLog::dropSection(const CStdString& name) {
    // The name is kept: the section it names goes.
    const CStdString kept = name;
    IniSection* going = GetSection(kept);
    if (references && going)
        for (const auto& entry : going->GetEntries()) references->Remove(*this, going, entry.first);
    RemoveSection(kept, false);
    journal(RecordJournal::RemoveSection, kept, "", "");
    // A second section of the name (a record may hold one) is found from
    // now on.
    IniSection* found = GetSection(kept);
    if (references && found)
        for (const auto& entry : found->GetEntries()) references->Set(*this, found, entry.first, false, "", entry.second);
}

void UninstallLog::setValue(IniSection* section, const CStdString& key, const CStdString& value) {
    CStdString before;
    const bool held = references && section->GetValue(key, before);
    section->AddValue(key, value);
    if (references) references->Set(*this, section, key, held, before, value);
}

void UninstallLog::removeValue(IniSection* section, const CStdString& key) {
    if (references) references->Remove(*this, section, key);
    section->RemoveValue(key);
}

namespace {

// The journal's changes; each item announced over what was there and never
// confirmed is named in the log, since it stays out of the record.
void ParseJournal(const std::string& bytes, std::vector<RecordJournal::Change>& changes) {
    RecordJournal::Parse(bytes, changes);
    for (const RecordJournal::Change& open : RecordJournal::Unconfirmed(changes))
        GetDebugLog() << "UninstallLog::FoldJournal: " << open.key << " of [" << open.section
                      << "] was to be made over what was there, and no line says it was: it is not entered."
                      << std::endl;
}

// The full paths that a text of the record or the journal names: the
// text, or a field of it between "|" (an INI or text line's file).
void AddNamedPaths(const CStdString& text, std::vector<CStdString>& named) {
    for (size_t begin = 0; begin <= text.size();) {
        size_t end = text.find('|', begin);
        if (end == CStdString::npos) end = text.size();
        const CStdString field = text.substr(begin, end - begin);
        if (FolderGuard::IsFullPath(field)) named.push_back(field);
        begin = end + 1;
    }
}

// A path as a writer spells its temporary's (GetFullPathNameA), upper case:
// the first comparison, which asks the disk nothing.
CStdString SpelledForm(const CStdString& path) {
    char full[MAX_PATH];
    const DWORD length = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
    CStdString form = length == 0 || length >= sizeof full ? path : CStdString(full);
    return form.MakeUpper();
}

// The files beside which a stopped run's temporaries may lie: every file
// that the record or the journal names (an item, the file of an INI or text
// line, in any line of the journal, also one taken out again), the record
// and its journal themselves, and the uninstaller's input script.
class NamedFiles {
public:
    NamedFiles(const std::vector<RecordJournal::Change>& changes, const PathObject& record) {
        named.push_back(record.GetFullPath());
        named.push_back(RecordJournal::PathBeside(record).GetFullPath());
        PathObject script = SystemPath(SystemPathTemp, false);
        script.SetName(kInputScript);
        named.push_back(script.GetFullPath());
        for (const RecordJournal::Change& change : changes) {
            if (change.kind == RecordJournal::TemporaryFile) continue;
            AddNamedPaths(change.key, named);
            AddNamedPaths(change.value, named);
        }
        IniFile file(false);
        if (FileOp::FileExists(record) && file.Read(record.GetFullPath()))
            for (IniSection* section : file.GetSections())
                for (const auto& entry : section->GetEntries()) {
                    AddNamedPaths(entry.first, named);
                    AddNamedPaths(entry.second, named);
                }
        for (const CStdString& path : named) spelled.insert(SpelledForm(path));
    }
    bool Names(const CStdString& file) {
        if (spelled.count(SpelledForm(file))) return true;
        // Spelled otherwise (a short name, a case of its own): compared
        // where each leads, read from the disk once for all.
        if (!compared) {
            compared = true;
            for (const CStdString& path : named) places.insert(FolderGuard::ComparableForm(path));
        }
        return places.count(FolderGuard::ComparableForm(file)) != 0;
    }

private:
    static constexpr const char* kInputScript = "uninstall.isf";
    std::vector<CStdString> named;
    std::set<CStdString> spelled;
    std::set<CStdString> places;
    bool compared = false;
};

// Who made a file under an announced name. The stopped run made its
// temporaries after their T lines and before it stopped: one made no later
// than the journal's last write is the run's (the name was free when it was
// announced, and CREATE_NEW took it); one made after it, only when the
// journal's last T lines name it (the run stopped right after making it:
// every write of the record's changes carries the names that writers still
// mean to make). Any other file made after the last write was made after the
// run: the user's, or another program's.
enum class Origin { Run, NotRun, Unknown };

Origin OriginOf(const CStdString& path, const FILETIME& journalWritten, bool announcedLast) {
    WIN32_FIND_DATAA data;
    HANDLE found = FindFirstFileA(path.c_str(), &data);
    if (found == INVALID_HANDLE_VALUE) return Origin::Unknown;
    FindClose(found);
    if (CompareFileTime(&data.ftCreationTime, &journalWritten) <= 0 || announcedLast) return Origin::Run;
    return Origin::NotRun;
}

// What writes of a stopped run announced and left: each temporary that a
// T line names and that is still there goes, unless another program holds
// it open (then it goes at the restart). Only a temporary beside a file
// that the record or the journal names, on a path as a writer names it
// (GuardedRemoval::RemoveTemporary), and that the run made (OriginOf): a T
// line alone is no reason to take a file. A completed write renamed or
// deleted its own. False when one that may go could neither go nor wait for
// the restart, or when who made it cannot be read: its line has to stay.
bool RemoveAnnouncedTemporaries(const std::vector<RecordJournal::Change>& changes, const PathObject& record,
                                const FILETIME& journalWritten) {
    std::unique_ptr<GuardedRemoval> removal;
    std::unique_ptr<NamedFiles> named;
    const std::set<CStdString> announcedLast = RecordJournal::LastTemporaries(changes);
    std::set<CStdString> seen;
    bool all = true;
    for (const RecordJournal::Change& change : changes) {
        if (change.kind != RecordJournal::TemporaryFile || !seen.insert(CStdString(change.key).MakeLower()).second)
            continue;
        if (GetFileAttributesA(change.key.c_str()) == INVALID_FILE_ATTRIBUTES) continue;
        if (!named) named.reset(new NamedFiles(changes, record));
        if (!named->Names(FileReplacement::TargetOf(change.key))) {
            GetDebugLog() << "UninstallLog::FoldJournal: not removing " << change.key
                          << ", which a stopped write left:" << std::endl
                          << "\tneither the record nor the journal names the file it is for" << std::endl;
            continue;
        }
        const Origin origin =
            OriginOf(change.key, journalWritten, announcedLast.count(CStdString(change.key).MakeLower()) != 0);
        if (origin == Origin::NotRun) {
            GetDebugLog() << "UninstallLog::FoldJournal: not removing " << change.key
                          << ", a name that a stopped write announced:" << std::endl
                          << "\tthe file was made after the journal's last write, which does not announce it"
                          << std::endl;
            continue;
        }
        if (origin == Origin::Unknown) {
            const DWORD error = GetLastError();
            if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) continue;
            GetDebugLog() << "UninstallLog::FoldJournal: " << change.key
                          << ", a name that a stopped write announced, stays: when it was made cannot be read (error "
                          << error << "); the journal that names it is kept." << std::endl;
            all = false;
            continue;
        }
        if (!removal) removal.reset(new GuardedRemoval());
        if (removal->RemoveTemporary(change.key)) continue;
        if (!removal->Refusal().empty()) {
            GetDebugLog() << "UninstallLog::FoldJournal: not removing " << change.key
                          << ", which a stopped write left:" << std::endl
                          << "\t" << removal->Refusal() << std::endl;
            continue;
        }
        GetDebugLog() << "UninstallLog::FoldJournal: " << change.key
                      << ", which a stopped write left, can neither be removed nor wait for the restart (error "
                      << GetLastError() << "); the journal that names it is kept." << std::endl;
        all = false;
    }
    return all;
}

}  // namespace

bool UninstallLog::FoldJournal() {
    const PathObject record = GetRecordPath();
    RecordJournal file(GetJournalPath());
    std::string bytes;
    // Read before the fold's own save announces its temporary in it.
    FILETIME written{};
    if (!RecordJournal::ReadBytes(file.GetPath(), bytes, &written)) return !FileOp::FileExists(file.GetPath());
    std::vector<RecordJournal::Change> changes;
    ParseJournal(bytes, changes);
    // Temporaries alone change nothing in the record.
    if (std::any_of(changes.begin(), changes.end(),
                    [](const RecordJournal::Change& change) { return change.kind != RecordJournal::TemporaryFile; })) {
        UninstallLog folded(2);
        // A record that is there but cannot be read is not written over.
        if (!folded.Read(record.GetFullPath()) && FileOp::FileExists(record)) {
            GetDebugLog() << "UninstallLog::FoldJournal: the record " << record.GetFullPath()
                          << " cannot be read; the journal is kept." << std::endl;
            return false;
        }
        RecordJournal::Apply(changes, folded);
        if (!folded.SaveTo(record)) {
            GetDebugLog() << "UninstallLog::FoldJournal: the record could not be saved; the journal is kept."
                          << std::endl;
            return false;
        }
    }
    // Before the journal goes: a fold stopped meanwhile is done again.
    if (!RemoveAnnouncedTemporaries(changes, record, written)) return false;
    if (!file.Remove()) return false;
    FileReplacement::SetAnnouncedUnflushed(false);
    return true;
}

void UninstallLog::readJournal() {
    std::string bytes;
    if (!RecordJournal::ReadBytes(GetJournalPath(), bytes)) return;
    std::vector<RecordJournal::Change> changes;
    ParseJournal(bytes, changes);
    RecordJournal::Apply(changes, *this);
    holdsJournal = true;
}

bool UninstallLog::journalSaved() {
    bool ok = true;
    if (holdsJournal) {
        if (RecordJournal(GetJournalPath()).Remove()) {
            holdsJournal = journalUnflushed = false;
            FileReplacement::SetAnnouncedUnflushed(false);
        }
        else
            ok = false;
    }
    if (journalFailed) {
        GetDebugLog() << "UninstallLog::Save: a change of the record could not be journaled since the last save."
                      << std::endl;
        journalFailed = false;
        ok = false;
    }
    return ok;
}

UninstallLog& GlobalUninstallLog() {
    static UninstallLog record(2);
    return record;
}
