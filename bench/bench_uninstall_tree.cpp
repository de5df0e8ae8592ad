// "PopulateUninstallTree" of 2,000 entries (components with their
// sub-components and nested ones, printers of the image, drivers) through
// the uninstaller's script command into the framework's check-box tree,
// next to a plain toolkit tree (wxTreeCtrl with the same five check pictures
// as state images) filled with the same texts under the same parents and
// expanded alike. The input script, the language texts and the printers are
// made once; each iteration gets a fresh tree (not timed) and times only the
// filling; a third benchmark fills the two by turns and reports their
// ratio. Run under a display (xvfb-run -a).
//
// "CheckEntireTree" through the script's tree command on trees of 1,000 and
// 10,000 parts, whose namesakes are linked as the uninstaller links them, in
// components of ten items and in one component of all: the growth from the
// one size to the other is what counts.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/imaglist.h>
#include <wx/init.h>

#include "ByTurns.h"
#include "ScriptCommands.h"
#include "ControlData.h"
#include "ControlRegistry.h"
#include "DebugLog.h"
#include "NlsFile.h"
#include "TempMachine.h"
#include "Tree.h"
#include "UninstallGuiApp.h"
#include "UninstallScript.h"
#include "winshim/winspool/printimage.h"

namespace {

constexpr int kEntries = 2000;
constexpr int kComponents = 40;
constexpr int kSubComponents = 24;
constexpr int kPrinters = 10;
constexpr int kDrivers = 4;
const long kTreeStyle = wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_HIDE_ROOT | wxTR_SINGLE;
const char kLink[] = "Remove;Page";

// One item of the filled tree as the plain tree gets it: its text, the index
// of its parent in the list (-1: under the root) and whether it ends expanded.
struct PlainItem {
    wxString text;
    int parent = -1;
    bool expanded = false;
};

struct Fixture {
    TempMachine machine{"bench-tree"};
    std::unique_ptr<UninstallGuiApp> app;
    TreeControlData treeData;
    std::vector<PlainItem> items;
    std::unique_ptr<wxImageList> pictures;  // the framework tree's check pictures
    bool ready = false;
};

CStdString Name(const char* prefix, int n) {
    CStdString name;
    name.Format("%s%03d", prefix, n);
    return name;
}

// The gathered input script, the language's component texts, the printers
// and the install record's dependencies.
bool Prepare(Fixture& f) {
    std::string error;
    winshim::DriverDescription driver;
    driver.driverFile = "laserdrv.dll";
    driver.dataFile = "laserdrv.ppd";
    driver.configFile = "laserui.dll";
    std::string nls = "[Global]\r\n[Components]\r\nPrinters=Printers\r\nDrivers=Printer drivers\r\n"
                      "scanner=Scanner\r\n";
    IniFile& input = f.app->GetInputScript();
    int entries = 0;
    input.SetValue("Uninstall", "Printers", "1");
    input.SetValue("Uninstall", "Drivers", "1");
    entries += 2;
    for (int d = 0; d < kDrivers; ++d) {
        driver.name = Name("Laser Driver ", d);
        if (!winshim::AddPrinterDriver(driver, error)) return false;
        input.SetValue("Drivers", driver.name, "1");
        ++entries;
    }
    for (int p = 0; p < kPrinters; ++p) {
        winshim::PrinterDescription printer;
        printer.name = Name("Office Laser ", p);
        printer.driver = Name("Laser Driver ", p % kDrivers);
        printer.port = "LPT1:";
        if (!winshim::AddPrinter(printer, error)) return false;
        input.SetValue("Printers", printer.name, "1");
        ++entries;
    }
    for (int c = 0; c < kComponents; ++c) {
        const CStdString component = Name("Component", c);
        input.SetValue("Uninstall", component, "1");
        nls += std::string(component.c_str()) + "=Printer component " + std::to_string(c) + "\r\n";
        if (c % 4 == 1) f.app->GetInstallRecord().SetSpecial(component, "RequiredBy", Name("Component", c - 1));
        ++entries;
        for (int s = 0; s < kSubComponents; ++s) {
            const CStdString sub = component + Name("_Part", s);
            input.SetValue(component, sub, "1");
            nls += std::string(sub.c_str()) + "=Part " + std::to_string(s) + " of component " + std::to_string(c) + "\r\n";
            ++entries;
        }
    }
    // Nested sub-components until the count is reached, each part's in the
    // section named after it, as the gathering writes them.
    for (int c = 0, s = 0; entries < kEntries; ++c) {
        if (c == kComponents) c = 0, ++s;
        const CStdString section = Name("Component", c) + Name("_Part", s);
        for (int n = 0; n < kSubComponents && entries < kEntries; ++n) {
            const CStdString nested = section + Name("_Piece", n);
            input.SetValue(section, nested, "1");
            nls += std::string(nested.c_str()) + "=Piece " + std::to_string(n) + "\r\n";
            ++entries;
        }
    }
    const std::filesystem::path folder = std::filesystem::path(f.machine.root()) / "drive_c" / "Config" / "NLS";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "en.nls", std::ios::binary) << nls;
    NlsFile::LoadFile("C:\\Config\\NLS\\en.nls", "en");
    return true;
}

// Made once and kept to the program's end, the toolkit and the layer up for
// every benchmark; the machine's folder is removed then.
Fixture* Setup(benchmark::State& state) {
    static Fixture* fixture = nullptr;
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("no display: run under xvfb-run -a");
        return nullptr;
    }
    if (fixture) return fixture->ready ? fixture : nullptr;
    fixture = new Fixture;
    fixture->machine.RemoveFolderAtExit();
    wxApp::SetInstance(new wxApp);
    static int argc = 1;
    static char name[] = "bench_uninstall_tree";
    static char* argv[] = {name, nullptr};
    if (!wxEntryStart(argc, argv)) {
        state.SkipWithError("the toolkit did not start");
        return nullptr;
    }
    wxTheApp->CallOnInit();
    GetDebugLog().SetFileName("");
    UninstallApp::SetProgramArguments({"C:\\Program Files\\Uninstall.exe"});
    wxAppConsole* toolkitApp = wxApp::GetInstance();
    fixture->app.reset(new UninstallGuiApp);
    wxApp::SetInstance(toolkitApp);
    fixture->treeData.SetRootName("Components");
    if (!Prepare(*fixture)) {
        state.SkipWithError("the printers could not be added");
        return nullptr;
    }
    fixture->ready = true;
    return fixture;
}

// A shown frame for one tree; destroyed with the tree when the next comes.
class TreeFrame {
public:
    TreeFrame() : frame_(new wxFrame(nullptr, wxID_ANY, "Remove", wxDefaultPosition, wxSize(420, 360))) {
        frame_->Show();
    }
    ~TreeFrame() {
        frame_->Destroy();
        wxTheApp->ProcessIdle();
    }
    TreeFrame(const TreeFrame&) = delete;
    TreeFrame& operator=(const TreeFrame&) = delete;
    wxFrame* get() const { return frame_; }

private:
    wxFrame* frame_;
};

// The framework's tree registered under "Items", as the template would make it.
struct ScriptTree {
    explicit ScriptTree(Fixture& f) : script(*f.app) {
        id = RegisterControlName("Items");
        tree = new Tree(frame.get(), id, wxPoint(10, 10), wxSize(380, 300), kTreeStyle, &f.treeData);
        SetControlWindow(id, tree);
    }
    ~ScriptTree() { UnregisterControl(id); }
    TreeFrame frame;
    UninstallScript script;
    Tree* tree = nullptr;
    int id = 0;
};

int Populate(ScriptTree& t) {
    std::vector<CStdString> arguments{"Items", kLink};
    return t.script.RunScript("PopulateUninstallTree", arguments);
}

// What the uninstaller's fill shows, walked in pre-order.
void Collect(Tree& tree, const wxTreeItemId& item, int parent, std::vector<PlainItem>& out) {
    wxTreeItemIdValue cookie;
    for (wxTreeItemId c = tree.GetFirstChild(item, cookie); c.IsOk(); c = tree.GetNextChild(item, cookie)) {
        out.push_back({tree.GetItemText(c), parent, tree.IsExpanded(c)});
        Collect(tree, c, static_cast<int>(out.size()) - 1, out);
    }
}

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// One fill through the uninstaller's script command into a fresh tree: the
// seconds it took and the items it made (a negative time when it failed).
double TimedPopulate(Fixture& f, size_t* items) {
    auto t = std::make_unique<ScriptTree>(f);
    const auto start = Clock::now();
    const int result = Populate(*t);
    const double seconds = Seconds(start);
    if (items) *items = t->tree->GetChildrenCount(t->tree->GetRootItem(), true);
    t.reset();
    return result == 1 ? seconds : -1;
}

// What the plain tree gets: the uninstaller's fill walked once, and its five
// check pictures taken from a framework tree. False (the benchmark skipped)
// when the fill gave fewer items than entries.
bool PreparePlain(benchmark::State& state, Fixture& f) {
    if (f.items.empty()) {
        ScriptTree reference(f);
        Populate(reference);
        Collect(*reference.tree, reference.tree->GetRootItem(), -1, f.items);
    }
    if (f.items.size() < kEntries) {
        state.SkipWithError("the uninstaller's fill gave fewer items than entries");
        return false;
    }
    if (!f.pictures) {
        TreeFrame frame;
        Tree checks(frame.get(), wxID_ANY, wxDefaultPosition, wxSize(100, 100), kTreeStyle, nullptr);
        wxImageList* states = checks.GetStateImageList();
        f.pictures = std::make_unique<wxImageList>(Tree::kStateImageSize, Tree::kStateImageSize, true, 5);
        for (int i = 0; i < states->GetImageCount(); ++i) f.pictures->Add(states->GetBitmap(i));
    }
    return true;
}

// One fill of a plain toolkit tree in a fresh frame: the seconds it took.
double TimedPlainFill(Fixture& f) {
    std::vector<wxTreeItemId> ids(f.items.size());
    auto frame = std::make_unique<TreeFrame>();
    auto* tree = new wxTreeCtrl(frame->get(), wxID_ANY, wxPoint(10, 10), wxSize(380, 300), kTreeStyle);
    auto* states = new wxImageList(Tree::kStateImageSize, Tree::kStateImageSize, true, 5);
    for (int i = 0; i < f.pictures->GetImageCount(); ++i) states->Add(f.pictures->GetBitmap(i));
    tree->AssignStateImageList(states);
    const wxTreeItemId root = tree->AddRoot("Components");
    const auto start = Clock::now();
    for (size_t i = 0; i < f.items.size(); ++i) {
        const PlainItem& item = f.items[i];
        ids[i] = tree->AppendItem(item.parent < 0 ? root : ids[item.parent], item.text);
        tree->SetItemState(ids[i], 1);
    }
    for (size_t i = 0; i < f.items.size(); ++i)
        if (f.items[i].expanded) tree->Expand(ids[i]);
    const double seconds = Seconds(start);
    frame.reset();
    return seconds;
}

void BM_PopulateUninstallTree(benchmark::State& state) {
    Fixture* f = Setup(state);
    if (!f) return;
    size_t items = 0;
    for (auto _ : state) {
        const double seconds = TimedPopulate(*f, &items);
        if (seconds < 0) {
            state.SkipWithError("PopulateUninstallTree failed");
            break;
        }
        state.SetIterationTime(seconds);
    }
    state.counters["items"] = static_cast<double>(items);
}

void BM_PlainToolkitTreeFill(benchmark::State& state) {
    Fixture* f = Setup(state);
    if (!f || !PreparePlain(state, *f)) return;
    for (auto _ : state) state.SetIterationTime(TimedPlainFill(*f));
    state.counters["items"] = static_cast<double>(f->items.size());
}

// The two filled by turns, so that both meet the same load of a shared
// machine: the time is the uninstaller's, the counter "ratio" the sum of its
// times over the plain tree's.
void BM_PopulateOverPlainByTurns(benchmark::State& state) {
    Fixture* f = Setup(state);
    if (!f || !PreparePlain(state, *f)) return;
    byturns::Run(
        state, [&] { return TimedPlainFill(*f); },
        [&] {
            const double seconds = TimedPopulate(*f, nullptr);
            if (seconds < 0) state.SkipWithError("PopulateUninstallTree failed");
            return seconds;
        });
}

// A tree of that many parts as a large package's record gives it: components
// of ten items each (four parts with a "Readme" part each, and a part
// "Common" that every component lists), namesakes linked.
void FillLarge(Tree& tree, int parts) {
    tree.SetNamesakesLinked(true);
    const wxTreeItemId root = tree.GetRootItem();
    for (int c = 0; c * 10 < parts; ++c) {
        const CStdString name = Name("Component", c);
        const wxTreeItemId component = tree.AddChildItem(root, name, name, "", true, false, false);
        for (int p = 0; p < 4; ++p) {
            const CStdString part = name + Name("_Part", p);
            const wxTreeItemId item = tree.AddChildItem(component, part, part, "", true, false, false);
            tree.AddChildItem(item, "Readme", "Read me", "", true, false, false);
        }
        tree.AddChildItem(component, "Common", "Common files", "", true, false, false);
    }
}

// One component with all the parts below it.
void FillFlat(Tree& tree, int parts) {
    tree.SetNamesakesLinked(true);
    const wxTreeItemId component = tree.AddChildItem(tree.GetRootItem(), "Component", "Component", "", true, false,
                                                     false);
    for (int p = 1; p < parts; ++p) {
        const CStdString part = Name("Part", p);
        tree.AddChildItem(component, part, part, "", true, false, false);
    }
}

// Every other iteration checks the whole tree, the rest uncheck it, so that
// each changes every box. The second argument: 0 for components of ten
// items, 1 for one component with every part.
void BM_CheckEntireTree(benchmark::State& state) {
    Fixture* f = Setup(state);
    if (!f) return;
    auto t = std::make_unique<ScriptTree>(*f);
    (state.range(1) ? FillFlat : FillLarge)(*t->tree, static_cast<int>(state.range(0)));
    bool check = true;
    for (auto _ : state) {
        ScriptRun run;
        const std::vector<CStdString> arguments{"Items", check ? "true" : "false", "normal"};
        const auto start = Clock::now();
        RunTreeCommand(run, "CheckEntireTree", arguments);
        state.SetIterationTime(Seconds(start));
        const wxTreeItemId last = t->tree->GetLastChild(t->tree->GetRootItem());
        if (t->tree->GetCheckState(last) != (check ? Tree::StateChecked : Tree::StateUnchecked)) {
            state.SkipWithError("the tree was not checked");
            break;
        }
        check = !check;
    }
    state.counters["items"] = static_cast<double>(t->tree->GetChildrenCount(t->tree->GetRootItem(), true));
}

BENCHMARK(BM_PlainToolkitTreeFill)->Iterations(20)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_PopulateUninstallTree)->Iterations(20)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_PopulateOverPlainByTurns)->Iterations(20)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_CheckEntireTree)
    ->Args({1000, 0})
    ->Args({10000, 0})
    ->Args({1000, 1})
    ->Args({10000, 1})
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

}  // namespace
