#include "RemovalChoice.h"

#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "DebugLog.h"
#include "IniFile.h"
#include "UninstallLog.h"

namespace engine {

namespace {

const char kUninstall[] = "Uninstall";
const char kRoot[] = "Install";

bool Whole(const CStdString& value) { return value == "2" || value == "3"; }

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

// The record's top is the section [Install]; a component named so (any
// case) is entered as "Install" as well, and a walk that goes by names
// cannot tell it from the top.
bool NamesTheTop(const CStdString& name) { return name.EqualsNoCase(kRoot); }

class Walk {
public:
    Walk(const IniFile& script, UninstallLog& record) : script_(script), record_(record) {
        for (IniSection* section : script_.GetSections()) sections_.insert(Lowered(section->GetName()));
    }

    // A component at the top or a part below a partly chosen one, with the
    // key that chose it; a partly chosen one's parts are walked too, without
    // recursion (the record comes from outside, as deep as it likes). A
    // part met again along another chain is walked again only where the
    // chain can change what it reads: a dotted section of that chain.
    void Component(const CStdString& parent, const CStdString& name, const CStdString& path,
                   const CStdString& value) {
        struct Frame {
            CStdString name, path;
            std::vector<IniSection*> sections;
            std::vector<CStdString> parts;
            size_t next;
        };
        std::vector<Frame> frames;
        const auto visit = [&](const CStdString& above, const CStdString& part, const CStdString& dotted,
                               const CStdString& key) {
            if (part.EqualsNoCase("Uninstaller")) return;
            if (NamesTheTop(part)) {
                GetDebugLog() << "Engine::ReadRemovalChoice: the install record lists a component named " << part
                              << " below " << above
                              << "; it cannot be told from the record's top, so it is not followed and stays."
                              << std::endl;
                return;
            }
            if (Whole(key)) {
                chosenUnder_.insert(Lowered(above) + '\n' + Lowered(part));
                if (chosen_.insert(Lowered(part)).second) chosen.push_back(part);
                return;
            }
            if (key != "1") return;
            // The record comes from outside: one listed below itself would
            // never end the walk.
            if (onPath_.count(Lowered(part))) {
                GetDebugLog() << "Engine::ReadRemovalChoice: the install record lists " << part
                              << " below itself; not followed." << std::endl;
                return;
            }
            const CStdString path = Reads(dotted) ? dotted : CStdString();
            if (!walked_.insert(Lowered(part) + '\n' + Lowered(path)).second) return;
            onPath_.insert(Lowered(part));
            CStdStringList parts;
            record_.GetSubComponents(part, parts, false);
            frames.push_back(Frame{part, path, {script_.GetSection(part), Dotted(part, path)},
                                   std::vector<CStdString>(parts.begin(), parts.end()), 0});
        };
        visit(parent, name, path, value);
        while (!frames.empty()) {
            Frame& frame = frames.back();
            if (frame.next == frame.parts.size()) {
                onPath_.erase(Lowered(frame.name));
                frames.pop_back();
                continue;
            }
            const CStdString part = frame.parts[frame.next++];
            // Below a chain whose dotted path no section begins with, no
            // part's dotted path has a section either.
            const CStdString dotted = frame.path.empty() ? CStdString() : frame.path + "." + part;
            const CStdString key = ValueIn(frame.sections, part);
            const CStdString above = frame.name;
            visit(above, part, dotted, key);
        }
    }

    // Whether a key under the parent (the top: "Install") chose the part.
    bool ChosenUnder(const CStdString& parent, const CStdString& part) const {
        return chosenUnder_.count(Lowered(parent) + '\n' + Lowered(part)) != 0;
    }

    // What the keys choose, each once, in the order met from the top.
    std::vector<CStdString> chosen;

private:
    // Whether the script has the dotted path's section or one below it.
    bool Reads(const CStdString& path) const {
        const std::string lowered = Lowered(path);
        if (sections_.count(lowered)) return true;
        const std::string below = lowered + ".";
        const auto at = sections_.lower_bound(below);
        return at != sections_.end() && at->compare(0, below.size(), below) == 0;
    }

    // The section of a part's dotted path, read only where it belongs to no
    // other component: the path names none (the section would be that
    // one's own) and no other chain of parts from the top spells it.
    IniSection* Dotted(const CStdString& name, const CStdString& path) {
        if (path.empty() || path.EqualsNoCase(name.c_str())) return nullptr;
        IniSection* section = script_.GetSection(path);
        if (!section) return nullptr;
        const auto known = dotted_.find(Lowered(path));
        if (known != dotted_.end()) return known->second;
        if (record_.IsComponentInstalled(path, true) || Spellings(path) > 1) section = nullptr;
        dotted_[Lowered(path)] = section;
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
                    if (NamesTheTop(parent.second)) continue;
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
    std::unordered_set<std::string> chosen_;
    std::unordered_set<std::string> chosenUnder_;
    std::unordered_set<std::string> onPath_;
    // Each part once per dotted path that the script can read below it
    // (once in all where it can read none).
    std::unordered_set<std::string> walked_;
    std::set<std::string> sections_;
    std::unordered_map<std::string, IniSection*> dotted_;
};

// The product's components as the record lists them from the top, each
// once, with the components (or "Install") that list each. A component
// named "Install" is listed (by its parents, under "install") but never
// followed: its parts would be the top's.
struct Listed {
    std::vector<CStdString> order;
    std::unordered_map<std::string, std::vector<CStdString>> parents;
    std::unordered_map<std::string, std::vector<CStdString>> parts;

    const std::vector<CStdString>& PartsOf(const std::string& lowered) const {
        static const std::vector<CStdString> none;
        const auto found = parts.find(lowered);
        return found == parts.end() ? none : found->second;
    }
    const std::vector<CStdString>& ParentsOf(const std::string& lowered) const {
        static const std::vector<CStdString> none;
        const auto found = parents.find(lowered);
        return found == parents.end() ? none : found->second;
    }
};

Listed ListRecord(UninstallLog& record) {
    Listed listed;
    std::deque<CStdString> queue{kRoot};
    std::unordered_set<std::string> seen{Lowered(kRoot)};
    while (!queue.empty()) {
        const CStdString name = queue.front();
        queue.pop_front();
        CStdStringList parts;
        record.GetSubComponents(name, parts, false);
        for (const CStdString& part : parts) {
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
using Links = std::unordered_map<std::string, std::vector<CStdString>>;
void Reach(const Links& links, std::vector<CStdString> stack, std::unordered_set<std::string>& reached,
           const std::function<bool(const CStdString&)>& through) {
    while (!stack.empty()) {
        const CStdString name = stack.back();
        stack.pop_back();
        if (!through(name) || !reached.insert(Lowered(name)).second) continue;
        const auto next = links.find(Lowered(name));
        if (next != links.end()) stack.insert(stack.end(), next->second.begin(), next->second.end());
    }
}

// The strongly connected groups of the components that go, linked from
// each to its parts that go: group[name] numbers each name's group, and
// entered[g] tells whether a part of a group links into it from another.
struct Groups {
    std::unordered_map<std::string, size_t> group;
    std::vector<bool> entered;
};

Groups GroupsOf(const Listed& listed, const std::unordered_set<std::string>& going) {
    Groups out;
    std::unordered_map<std::string, size_t> index, low;
    std::vector<std::string> stack;
    std::unordered_set<std::string> stacked;
    size_t counter = 0;
    struct Frame {
        std::string name;
        size_t next;
    };
    for (const CStdString& start : listed.order) {
        const std::string first = Lowered(start);
        if (!going.count(first) || index.count(first)) continue;
        std::vector<Frame> calls;
        const auto enter = [&](const std::string& name) {
            index[name] = low[name] = counter++;
            stack.push_back(name);
            stacked.insert(name);
            calls.push_back(Frame{name, 0});
        };
        enter(first);
        while (!calls.empty()) {
            const std::string name = calls.back().name;
            const std::vector<CStdString>& parts = listed.PartsOf(name);
            if (calls.back().next < parts.size()) {
                const std::string part = Lowered(parts[calls.back().next++]);
                if (!going.count(part)) continue;
                if (!index.count(part))
                    enter(part);
                else if (stacked.count(part))
                    low[name] = std::min(low[name], index[part]);
                continue;
            }
            calls.pop_back();
            if (low[name] == index[name]) {
                const size_t number = out.entered.size();
                out.entered.push_back(false);
                for (bool more = true; more;) {
                    const std::string member = stack.back();
                    stack.pop_back();
                    stacked.erase(member);
                    out.group[member] = number;
                    more = member != name;
                }
            }
            if (!calls.empty()) low[calls.back().name] = std::min(low[calls.back().name], low[name]);
        }
    }
    for (const auto& member : out.group)
        for (const CStdString& part : listed.PartsOf(member.first)) {
            const auto to = out.group.find(Lowered(part));
            if (to != out.group.end() && to->second != member.second) out.entered[to->second] = true;
        }
    return out;
}

// What goes: the chosen components with their parts, less each part that a
// component that stays lists without choosing it (and, through it, its own
// parts), until no such part is left; less then each component above a
// component named "Install", whose entry must keep the entries above it.
void Settle(const Walk& walk, UninstallLog& record, RemovalChoice& out) {
    const Listed listed = ListRecord(record);
    const std::string top = Lowered(kRoot);
    const auto notTheTop = [](const CStdString& name) { return !NamesTheTop(name); };
    std::unordered_set<std::string> going;
    Reach(listed.parts, walk.chosen, going, notTheTop);
    // What the keys would take: that, and a component named "Install" that
    // a component of it lists.
    std::unordered_set<std::string> taken = going;
    for (const CStdString& parent : listed.ParentsOf(top))
        if (going.count(Lowered(parent))) taken.insert(top);

    // Each part that goes is looked at again only when a component that
    // lists it stops going.
    std::unordered_map<std::string, CStdString> keptBy;
    std::deque<CStdString> queue;
    for (const CStdString& name : listed.order)
        if (going.count(Lowered(name))) queue.push_back(name);
    while (!queue.empty()) {
        const CStdString name = queue.front();
        queue.pop_front();
        if (!going.count(Lowered(name))) continue;
        for (const CStdString& parent : listed.ParentsOf(Lowered(name)))
            if (!going.count(Lowered(parent)) && !walk.ChosenUnder(parent, name)) {
                going.erase(Lowered(name));
                keptBy[Lowered(name)] = parent;
                for (const CStdString& part : listed.PartsOf(Lowered(name)))
                    if (going.count(Lowered(part))) queue.push_back(part);
                break;
            }
    }
    // The components above a component named "Install" stay, each with its
    // own entry; their parts that go go all the same, as chosen.
    std::unordered_set<std::string> above, heldBelow;
    Reach(listed.parents, listed.ParentsOf(top), above, notTheTop);
    for (const std::string& name : above)
        if (going.erase(name)) heldBelow.insert(name);

    // Named: each component that goes and that nothing going leads to
    // unless it leads back (components that list each other round), one of
    // each such round only: the first that a key chose, else the first in
    // the record's order.
    const Groups groups = GroupsOf(listed, going);
    std::vector<CStdString> candidates = walk.chosen;
    candidates.insert(candidates.end(), listed.order.begin(), listed.order.end());
    std::set<size_t> named;
    for (const CStdString& component : candidates) {
        const auto group = groups.group.find(Lowered(component));
        if (group == groups.group.end() || groups.entered[group->second] || !named.insert(group->second).second)
            continue;
        out.components.push_back(component);
    }
    std::vector<CStdString> kept = listed.order;
    if (taken.count(top))
        for (const CStdString& parent : listed.ParentsOf(top))
            for (const CStdString& part : listed.PartsOf(Lowered(parent)))
                if (NamesTheTop(part) && kept.size() == listed.order.size()) kept.push_back(part);
    for (const CStdString& name : kept) {
        if (!taken.count(Lowered(name)) || going.count(Lowered(name))) continue;
        out.kept.push_back(name);
        const auto by = keptBy.find(Lowered(name));
        if (heldBelow.count(Lowered(name)))
            GetDebugLog() << "Engine::ReadRemovalChoice: " << name
                          << " stays: a component named Install lies below it, which cannot be told from the"
                             " record's top."
                          << std::endl;
        else if (by == keptBy.end())
            continue;
        else if (by->second.EqualsNoCase(kRoot))
            GetDebugLog() << "Engine::ReadRemovalChoice: " << name
                          << " stays: it is also a top-level component of the product, and that is not chosen."
                          << std::endl;
        else
            GetDebugLog() << "Engine::ReadRemovalChoice: " << name << " stays: " << by->second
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

std::unordered_map<std::string, std::vector<CStdString>> PlacesListingEach(UninstallLog& record) {
    return ListRecord(record).parents;
}

RemovalChoice ReadRemovalChoice(const IniFile& script, UninstallLog& record) {
    Walk walk(script, record);
    IniSection* top = script.GetSection(kUninstall);
    CStdStringList installed;
    record.GetSubComponents(kRoot, installed, false);
    std::unordered_set<std::string> known{"printers", "drivers", "uninstaller"};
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
