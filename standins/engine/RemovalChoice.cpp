#include "RemovalChoice.h"

#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "DebugLog.h"
#include "IniFile.h"
#include "UninstallLog.h"

namespace engine {

namespace {

const char kUninstall[] = "Uninstall";
const char kRoot[] = "Install";

bool Whole(const CStdString& value) { return value == "2" || value == "3"; }

// A component named like the record's top ("install") is, as the record
// reads, the top listed below itself: no component, never followed.
bool ListsTheTop(const CStdString& name) {
    if (!name.EqualsNoCase(kRoot)) return false;
    GetDebugLog() << "Engine::ReadRemovalChoice: the install record lists its top " << name
                  << " below itself; not followed." << std::endl;
    return true;
}

std::string Lowered(const CStdString& text) { return CStdString(text).MakeLower(); }

// The value of the key in the first of the sections that has it; empty when
// none has.
CStdString ValueIn(const std::vector<IniSection*>& sections, const CStdString& key) {
    for (IniSection* section : sections) {
        CStdString value;
        if (section && section->GetValue(key, value)) return value;
    }
    return CStdString();
}

std::vector<std::pair<CStdString, CStdString>> EntriesOf(IniSection* section) {
    return section ? section->GetEntries() : std::vector<std::pair<CStdString, CStdString>>();
}

class Walk {
public:
    Walk(const IniFile& script, UninstallLog& record) : script_(script), record_(record) {}

    void Component(const CStdString& parent, const CStdString& name, const CStdString& path,
                   const CStdString& value) {
        if (name.EqualsNoCase("Uninstaller")) return;
        if (ListsTheTop(name)) return;
        if (Whole(value)) {
            chosenUnder_.insert(Lowered(parent) + '\n' + Lowered(name));
            if (chosen_.insert(Lowered(name)).second) chosen.push_back(name);
            return;
        }
        if (value != "1") return;
        // The record comes from outside: one listed below itself would never
        // end the walk.
        if (!onPath_.insert(Lowered(name)).second) {
            GetDebugLog() << "Engine::ReadRemovalChoice: the install record lists " << name
                          << " below itself; not followed." << std::endl;
            return;
        }
        const std::vector<IniSection*> sections{script_.GetSection(name), Dotted(name, path)};
        CStdStringList parts;
        record_.GetSubComponents(name, parts, false);
        for (const CStdString& part : parts) Component(name, part, path + "." + part, ValueIn(sections, part));
        onPath_.erase(Lowered(name));
    }

    // Whether a key under the parent (the top: "Install") chose the part.
    bool ChosenUnder(const CStdString& parent, const CStdString& part) const {
        return chosenUnder_.count(Lowered(parent) + '\n' + Lowered(part)) != 0;
    }

    // What the keys choose, each once, in the order met from the top.
    std::vector<CStdString> chosen;

private:
    // The section of a part's dotted path, read only where it belongs to no
    // other component: the path names none (the section would be that
    // one's own) and no other chain of parts from the top spells it.
    IniSection* Dotted(const CStdString& name, const CStdString& path) {
        if (path.EqualsNoCase(name.c_str())) return nullptr;
        IniSection* section = script_.GetSection(path);
        if (!section || record_.IsComponentInstalled(path, true) || Spellings(path) > 1) return nullptr;
        return section;
    }

    // How many components a chain of parts from the top spells as the dotted
    // text, any of its dots ending one name and beginning the next.
    size_t Spellings(const CStdString& path) {
        std::vector<size_t> ends;
        for (size_t at = path.find('.'); at != CStdString::npos; at = path.find('.', at + 1)) ends.push_back(at);
        ends.push_back(path.size());
        // spelled[j]: the components spelled by the text before ends[j].
        std::vector<std::map<std::string, CStdString>> spelled(ends.size());
        CStdStringList top;
        record_.GetSubComponents(kRoot, top, false);
        for (size_t j = 0; j < ends.size(); ++j) {
            for (const CStdString& name : top)
                if (name.EqualsNoCase(path.substr(0, ends[j]).c_str())) spelled[j][Lowered(name)] = name;
            for (size_t i = 0; i < j; ++i) {
                const CStdString last = path.substr(ends[i] + 1, ends[j] - ends[i] - 1);
                for (const auto& parent : spelled[i]) {
                    CStdStringList parts;
                    record_.GetSubComponents(parent.second, parts, false);
                    for (const CStdString& part : parts)
                        if (part.EqualsNoCase(last.c_str())) spelled[j][Lowered(part)] = part;
                }
            }
        }
        return spelled.back().size();
    }

    const IniFile& script_;
    UninstallLog& record_;
    std::set<std::string> chosen_;
    std::set<std::string> chosenUnder_;
    std::set<std::string> onPath_;
};

// The product's components as the record lists them from the top, each
// once, with the components (or "Install") that list each.
struct Listed {
    std::vector<CStdString> order;
    std::map<std::string, std::vector<CStdString>> parents;
    std::map<std::string, std::vector<CStdString>> parts;
};

Listed ListRecord(UninstallLog& record) {
    Listed listed;
    std::deque<CStdString> queue{kRoot};
    std::set<std::string> seen{Lowered(kRoot)};
    while (!queue.empty()) {
        const CStdString name = queue.front();
        queue.pop_front();
        CStdStringList parts;
        record.GetSubComponents(name, parts, false);
        for (const CStdString& part : parts) {
            if (ListsTheTop(part)) continue;
            listed.parts[Lowered(name)].push_back(part);
            listed.parents[Lowered(part)].push_back(name);
            if (seen.insert(Lowered(part)).second) {
                listed.order.push_back(part);
                queue.push_back(part);
            }
        }
    }
    return listed;
}

// Adds to reached each component from those given on through the links
// (a component's parts, or the places that list it), as far as the test
// lets through.
using Links = std::map<std::string, std::vector<CStdString>>;
void Reach(const Links& links, std::vector<CStdString> stack, std::set<std::string>& reached,
           const std::function<bool(const CStdString&)>& through) {
    while (!stack.empty()) {
        const CStdString name = stack.back();
        stack.pop_back();
        if (!through(name) || !reached.insert(Lowered(name)).second) continue;
        const auto next = links.find(Lowered(name));
        if (next != links.end()) stack.insert(stack.end(), next->second.begin(), next->second.end());
    }
}

// What goes: the chosen components with their parts, less each part that a
// component that stays lists without choosing it (and, through it, its own
// parts), until no such part is left.
void Settle(const Walk& walk, UninstallLog& record, RemovalChoice& out) {
    const Listed listed = ListRecord(record);
    std::set<std::string> going;
    Reach(listed.parts, walk.chosen, going, [](const CStdString&) { return true; });
    const auto parentsOf = [&](const CStdString& name) {
        const auto found = listed.parents.find(Lowered(name));
        return found == listed.parents.end() ? std::vector<CStdString>() : found->second;
    };
    std::map<std::string, CStdString> keptBy;
    for (bool changed = true; changed;) {
        changed = false;
        for (const CStdString& name : listed.order) {
            if (!going.count(Lowered(name))) continue;
            for (const CStdString& parent : parentsOf(name))
                if (!going.count(Lowered(parent)) && !walk.ChosenUnder(parent, name)) {
                    going.erase(Lowered(name));
                    keptBy[Lowered(name)] = parent;
                    changed = true;
                    break;
                }
        }
    }
    // Named: each chosen one that goes and that nothing going leads to
    // unless it leads back (components that list each other round), the
    // first of each such round only.
    const auto isGoing = [&](const CStdString& name) { return going.count(Lowered(name)) != 0; };
    std::set<std::string> taken;
    for (const CStdString& component : walk.chosen) {
        if (!isGoing(component) || taken.count(Lowered(component))) continue;
        std::set<std::string> below, above;
        Reach(listed.parts, {component}, below, isGoing);
        Reach(listed.parents, parentsOf(component), above, isGoing);
        bool top = true;
        for (const std::string& name : above) top = top && below.count(name);
        if (!top) continue;
        out.components.push_back(component);
        taken.insert(below.begin(), below.end());
    }
    for (const CStdString& name : listed.order) {
        const auto kept = keptBy.find(Lowered(name));
        if (kept == keptBy.end()) continue;
        out.kept.push_back(name);
        if (kept->second.EqualsNoCase(kRoot))
            GetDebugLog() << "Engine::ReadRemovalChoice: " << name
                          << " stays: it is also a top-level component of the product, and that is not chosen."
                          << std::endl;
        else
            GetDebugLog() << "Engine::ReadRemovalChoice: " << name << " stays: " << kept->second
                          << ", which stays, lists it too." << std::endl;
    }
}

void Spooled(const IniFile& script, const char* group, std::vector<CStdString>& out) {
    const CStdString value = script.GetValue(kUninstall, group);
    if (!Whole(value) && value != "1") return;
    for (const auto& entry : EntriesOf(script.GetSection(group)))
        if (Whole(entry.second)) out.push_back(entry.first);
}

}  // namespace

std::vector<CStdString> PlacesListing(UninstallLog& record, const CStdString& component) {
    const Listed listed = ListRecord(record);
    const auto places = listed.parents.find(Lowered(component));
    return places == listed.parents.end() ? std::vector<CStdString>() : places->second;
}

RemovalChoice ReadRemovalChoice(const IniFile& script, UninstallLog& record) {
    Walk walk(script, record);
    IniSection* top = script.GetSection(kUninstall);
    CStdStringList installed;
    record.GetSubComponents(kRoot, installed, false);
    std::set<std::string> known{"printers", "drivers", "uninstaller"};
    for (const CStdString& name : installed) {
        known.insert(Lowered(name));
        walk.Component(kRoot, name, name, ValueIn({top}, name));
    }
    for (const auto& entry : EntriesOf(top))
        if (!known.count(Lowered(entry.first)))
            GetDebugLog() << "Engine::ReadRemovalChoice: [Uninstall] " << entry.first
                          << " names no component of this product that is installed; not read." << std::endl;
    RemovalChoice out;
    Settle(walk, record, out);
    Spooled(script, "Printers", out.printers);
    Spooled(script, "Drivers", out.drivers);
    return out;
}

}  // namespace engine
