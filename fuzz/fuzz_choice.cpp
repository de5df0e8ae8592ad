// The choice of a removal, from the install record to the engine's reader,
// without windows: the input holds the install record, then (after the
// separator line) a check pattern, one byte a component. Two oracles:
//   - a silent run: what the gathering writes, written to its file and read
//     back, chooses every top-level component of the product (the
//     uninstaller aside) and nothing more;
//   - a user's own input script: each component given 0, 1 or 2 by the
//     pattern, its parts' keys in its own section, chooses exactly the
//     components marked 2 that a chain of 1s leads to from the top.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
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

// Each component once, in the order a walk from the top meets it, with the
// parts of each.
struct Walked {
    std::vector<CStdString> order;
    std::map<std::string, std::vector<CStdString>> parts;
};

Walked WalkRecord(UninstallLog& record, const CStdStringList& top) {
    Walked walked;
    std::deque<CStdString> queue(top.begin(), top.end());
    std::set<std::string> seen;
    while (!queue.empty()) {
        const CStdString name = queue.front();
        queue.pop_front();
        if (!seen.insert(Lowered(name)).second) continue;
        walked.order.push_back(name);
        CStdStringList parts;
        record.GetSubComponents(name, parts, false);
        walked.parts[Lowered(name)].assign(parts.begin(), parts.end());
        for (const CStdString& part : parts) queue.push_back(part);
    }
    return walked;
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

    // A silent run: the gathered script through its file.
    {
        UninstallApp app;
        app.ParseCommandLine();
        app.GatherInstalledItems();
        if (app.GetInputScript().Write("C:\\fz\\gathered.isf")) {
            IniFile gathered(false);
            Require(gathered.Read("C:\\fz\\gathered.isf"), "the gathered script does not read back");
            std::vector<CStdString> expected;
            for (const CStdString& name : top)
                if (!IsUninstaller(name) && Carried(name)) expected.push_back(name);
            Require(Lowered(engine::ReadRemovalChoice(gathered, record).components) == Lowered(expected),
                    "a silent run does not choose exactly the installed top-level components");
        }
    }

    // A user's own script from the pattern, one state per component.
    const Walked walked = WalkRecord(record, top);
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
    // Chosen: marked 2 and reached from the top through 1s, the uninstaller
    // neither chosen nor passed through.
    std::set<std::string> expected, reached;
    std::deque<CStdString> queue(top.begin(), top.end());
    while (!queue.empty()) {
        const CStdString name = queue.front();
        queue.pop_front();
        if (IsUninstaller(name) || !Carried(name) || !reached.insert(Lowered(name)).second) continue;
        if (state[Lowered(name)] == 2) expected.insert(Lowered(name));
        if (state[Lowered(name)] == 1)
            for (const CStdString& part : walked.parts.at(Lowered(name))) queue.push_back(part);
    }
    if (!script.Write("C:\\fz\\choice.isf")) return 0;
    IniFile read(false);
    Require(read.Read("C:\\fz\\choice.isf"), "the user's script does not read back");
    const engine::RemovalChoice choice = engine::ReadRemovalChoice(read, record);
    Require(Lowered(choice.components) == expected, "a user's script does not choose exactly what it marks");
    Require(Lowered(choice.components).size() == choice.components.size(), "a component is chosen twice");
    GetDebugLog().SetFileName("");
    return 0;
}
