// The choice of a removal, from the install record to the engine's reader,
// without windows: the input holds the install record, then (after the
// separator line) a check pattern, one byte a component. Both a silent run
// (what the gathering writes, written to its file and read back: every
// top-level component of the product but the uninstaller) and a user's own
// input script (each component given 0, 1 or 2 by the pattern, its parts'
// keys in its own section) are held against one oracle, place by place:
//   - a place that lists a component (a component, or the top) chooses it
//     when that component goes, or when a chain of 1s leads to it from the
//     top and the part's key there is 2 (at the top: its own key is 2);
//   - a component goes when every place that lists it chooses it;
//   - the reader names components that go, none twice, whose parts taken
//     through those that go are exactly what goes; one named is listed by
//     nothing that goes unless those that go list it round; what a key or a
//     component that goes would take but that stays is its kept list.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "DebugLog.h"
#include "DriversIni.h"
#include "FuzzSupport.h"
#include "IniFile.h"
#include "ProductIni.h"
#include "RemovalChoice.h"
#include "UninstallApp.h"
#include "UninstallLog.h"
#include "winshim/testing.h"

namespace {

const char kProgram[] = "C:\\fz\\Uninstall\\Uninstall.exe";
const char kProduct[] = "FZ";

std::string Lowered(const CStdString& text) { return CStdString(text).MakeLower(); }

bool IsUninstaller(const CStdString& name) { return name.EqualsNoCase("Uninstaller"); }

// A component without a name (an entry ",KEY" of the record): no input
// script can carry it as a key, so nothing chooses it, in any run.
bool Carried(const CStdString& name) { return !name.empty(); }

// A component named like the record's top ("install") is the top listed
// below itself: no component, never walked.
bool IsTheTop(const CStdString& name) { return name.EqualsNoCase("Install"); }

// Names whose own section is one the script keeps for something else.
bool ClashesWithASection(const CStdString& name) {
    for (const char* reserved : {"Uninstall", "Printers", "Drivers", "Version"})
        if (name.EqualsNoCase(reserved)) return true;
    return false;
}

std::set<std::string> Lowered(const std::vector<CStdString>& names) {
    std::set<std::string> out;
    for (const CStdString& name : names) out.insert(Lowered(name));
    return out;
}

void Require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "fuzz_choice: %s\n", what);
    std::abort();
}

void Fail(const char* run, const char* what) {
    std::fprintf(stderr, "fuzz_choice: %s: %s\n", run, what);
    std::abort();
}

// Each component once, in the order a walk from the top meets it, with the
// parts of each and the places ("Install": the top) that list each.
struct Walked {
    std::vector<CStdString> order;
    std::map<std::string, std::vector<CStdString>> parts;
    std::map<std::string, std::vector<CStdString>> places;
};

Walked WalkRecord(UninstallLog& record, const CStdStringList& top) {
    Walked walked;
    for (const CStdString& name : top)
        if (!IsTheTop(name)) walked.places[Lowered(name)].push_back("Install");
    std::deque<CStdString> queue;
    for (const CStdString& name : top)
        if (!IsTheTop(name)) queue.push_back(name);
    std::set<std::string> seen;
    while (!queue.empty()) {
        const CStdString name = queue.front();
        queue.pop_front();
        if (!seen.insert(Lowered(name)).second) continue;
        walked.order.push_back(name);
        CStdStringList parts;
        record.GetSubComponents(name, parts, false);
        walked.parts[Lowered(name)];
        for (const CStdString& part : parts) {
            if (IsTheTop(part)) continue;
            walked.parts[Lowered(name)].push_back(part);
            walked.places[Lowered(part)].push_back(name);
            queue.push_back(part);
        }
    }
    return walked;
}

// How a script chooses: whether its key at the top chooses a top-level
// component, the components reached through 1s, and whether a part's key
// in such a component's section is 2.
struct Keys {
    std::function<bool(const CStdString&)> top;
    std::set<std::string> partly;
    std::function<bool(const CStdString&)> marked;
};

bool Chooses(const Walked& walked, const Keys& keys, const std::set<std::string>& goes, const CStdString& place,
             const CStdString& part) {
    if (place.EqualsNoCase("Install")) return keys.top(part);
    return goes.count(Lowered(place)) || (keys.partly.count(Lowered(place)) && keys.marked(part));
}

// Everything from the given components down through their parts, as far as
// the test lets through.
std::set<std::string> Below(const Walked& walked, std::vector<CStdString> from,
                            const std::function<bool(const CStdString&)>& through) {
    std::set<std::string> reached;
    while (!from.empty()) {
        const CStdString name = from.back();
        from.pop_back();
        if (!through(name) || !reached.insert(Lowered(name)).second) continue;
        const auto parts = walked.parts.find(Lowered(name));
        if (parts != walked.parts.end()) from.insert(from.end(), parts->second.begin(), parts->second.end());
    }
    return reached;
}

void RequireChoice(const Walked& walked, const Keys& keys, const engine::RemovalChoice& choice, const char* run) {
    // The largest set of components that every place listing them chooses.
    std::set<std::string> goes;
    for (const CStdString& name : walked.order) goes.insert(Lowered(name));
    for (bool changed = true; changed;) {
        changed = false;
        for (const CStdString& name : walked.order) {
            if (!goes.count(Lowered(name))) continue;
            for (const CStdString& place : walked.places.at(Lowered(name)))
                if (!Chooses(walked, keys, goes, place, name)) {
                    goes.erase(Lowered(name));
                    changed = true;
                    break;
                }
        }
    }
    const auto going = [&](const CStdString& name) { return goes.count(Lowered(name)) != 0; };
    const std::set<std::string> named = Lowered(choice.components);
    if (named.size() != choice.components.size()) Fail(run, "a component is named twice");
    for (const CStdString& name : choice.components) {
        if (!going(name)) Fail(run, "a component that stays is named");
        bool listedByOneThatGoes = false;
        for (const CStdString& place : walked.places.at(Lowered(name))) listedByOneThatGoes |= going(place);
        if (!listedByOneThatGoes) continue;
        std::vector<CStdString> parts = walked.parts.at(Lowered(name));
        if (!Below(walked, parts, going).count(Lowered(name))) Fail(run, "a component is named below another");
    }
    if (Below(walked, choice.components, going) != goes) Fail(run, "what is named does not take exactly what goes");
    // What a key chooses directly, with everything below it.
    std::vector<CStdString> direct;
    for (const CStdString& name : walked.order)
        for (const CStdString& place : walked.places.at(Lowered(name)))
            if (Chooses(walked, keys, {}, place, name)) direct.push_back(name);
    std::set<std::string> kept = Below(walked, direct, [](const CStdString&) { return true; });
    for (const std::string& name : goes) kept.erase(name);
    if (Lowered(choice.kept) != kept || choice.kept.size() != kept.size())
        Fail(run, "the kept list is not what a key or a component that goes would take but stays");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static winshim::testing::ScopedProgramWindowsPath program(kProgram);
    fuzzsupport::InsideImage inside;
    fuzzsupport::FreshFolder("fz");
    const std::vector<std::string> parts = fuzzsupport::Parts(data, size, 2);
    CreateDirectoryA("C:\\fz\\Uninstall", nullptr);
    CreateDirectoryA("C:\\fz\\Config", nullptr);
    if (!fuzzsupport::PutFile("C:\\fz\\Config\\product.ini", std::string("[GENERAL]\r\nProductKey=") + kProduct) ||
        !fuzzsupport::PutFile(UninstallLog::GetRecordPath().GetFullPath(), parts[0]))
        return 0;
    ProductIni::GetIniFile().Clear();
    DriversIni::GetCatalogue().Clear();
    DriversIni::GetDriverNameCache().clear();
    ProductIni::Read("C:\\fz\\Config\\product.ini");
    UninstallApp::SetProgramArguments({kProgram, "/S:"});

    UninstallLog record(2);
    record.SetProductKey(kProduct);
    record.Open(false, false);
    CStdStringList top;
    record.GetSubComponents("Install", top, false);

    const Walked walked = WalkRecord(record, top);
    const auto chosenAnywhere = [](const CStdString& name) { return !IsUninstaller(name) && Carried(name); };

    // A silent run: the gathered script through its file.
    {
        UninstallApp app;
        app.ParseCommandLine();
        app.GatherInstalledItems();
        if (app.GetInputScript().Write("C:\\fz\\gathered.isf")) {
            IniFile gathered(false);
            Require(gathered.Read("C:\\fz\\gathered.isf"), "the gathered script does not read back");
            const Keys everything{chosenAnywhere, {}, [](const CStdString&) { return false; }};
            RequireChoice(walked, everything, engine::ReadRemovalChoice(gathered, record), "a silent run");
        }
    }

    // A user's own script from the pattern, one state per component.
    std::map<std::string, int> state;
    for (size_t i = 0; i < walked.order.size(); ++i) {
        if (ClashesWithASection(walked.order[i])) return 0;
        state[Lowered(walked.order[i])] = i < parts[1].size() ? static_cast<unsigned char>(parts[1][i]) % 3 : 0;
    }
    IniFile script(false);
    script.GetOrCreateSection("Uninstall");
    for (const CStdString& name : top) script.SetValue("Uninstall", name, std::to_string(state[Lowered(name)]));
    for (const CStdString& name : walked.order)
        if (state[Lowered(name)] == 1)
            for (const CStdString& part : walked.parts.at(Lowered(name)))
                script.SetValue(name, part, std::to_string(state[Lowered(part)]));
    // Reached through 1s from the top, the uninstaller neither chosen nor
    // passed through.
    const auto marked = [&](const CStdString& name) { return chosenAnywhere(name) && state[Lowered(name)] == 2; };
    Keys keys{marked, {}, marked};
    std::set<std::string> reached;
    std::deque<CStdString> queue(top.begin(), top.end());
    while (!queue.empty()) {
        const CStdString name = queue.front();
        queue.pop_front();
        if (!chosenAnywhere(name) || !reached.insert(Lowered(name)).second) continue;
        if (state[Lowered(name)] != 1) continue;
        keys.partly.insert(Lowered(name));
        for (const CStdString& part : walked.parts.at(Lowered(name))) queue.push_back(part);
    }
    if (!script.Write("C:\\fz\\choice.isf")) return 0;
    IniFile read(false);
    Require(read.Read("C:\\fz\\choice.isf"), "the user's script does not read back");
    RequireChoice(walked, keys, engine::ReadRemovalChoice(read, record), "a user's script");
    GetDebugLog().SetFileName("");
    return 0;
}
