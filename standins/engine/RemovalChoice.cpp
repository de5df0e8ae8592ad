#include "RemovalChoice.h"

#include <map>
#include <set>
#include <string>

#include "DebugLog.h"
#include "IniFile.h"
#include "UninstallLog.h"

namespace engine {

namespace {

const char kUninstall[] = "Uninstall";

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

class Walk {
public:
    Walk(const IniFile& script, UninstallLog& record) : script_(script), record_(record) {}

    void Component(const CStdString& name, const CStdString& path, const CStdString& value) {
        if (name.EqualsNoCase("Uninstaller")) return;
        if (Whole(value)) {
            if (chosen_.insert(Lowered(name)).second) out.components.push_back(name);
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
        for (const CStdString& part : parts) Component(part, path + "." + part, ValueIn(sections, part));
        onPath_.erase(Lowered(name));
    }

    RemovalChoice out;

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
        record_.GetSubComponents("Install", top, false);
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
    std::set<std::string> onPath_;
};

void Spooled(const IniFile& script, const char* group, std::vector<CStdString>& out) {
    const CStdString value = script.GetValue(kUninstall, group);
    if (!Whole(value) && value != "1") return;
    for (const auto& entry : EntriesOf(script.GetSection(group)))
        if (Whole(entry.second)) out.push_back(entry.first);
}

}  // namespace

RemovalChoice ReadRemovalChoice(const IniFile& script, UninstallLog& record) {
    Walk walk(script, record);
    IniSection* top = script.GetSection(kUninstall);
    CStdStringList installed;
    record.GetSubComponents("Install", installed, false);
    std::set<std::string> known{"printers", "drivers", "uninstaller"};
    for (const CStdString& name : installed) {
        known.insert(Lowered(name));
        walk.Component(name, name, ValueIn({top}, name));
    }
    for (const auto& entry : EntriesOf(top))
        if (!known.count(Lowered(entry.first)))
            GetDebugLog() << "Engine::ReadRemovalChoice: [Uninstall] " << entry.first
                          << " names no component of this product that is installed; not read." << std::endl;
    Spooled(script, "Printers", walk.out.printers);
    Spooled(script, "Drivers", walk.out.drivers);
    return walk.out;
}

}  // namespace engine
