// The uninstall tree of the sample package as its installer leaves it: the
// package installed into the test's image by the installer stand-in, then
// the installed uninstaller's own windows and script opened in the test
// process, whose Select page fills its tree from what was gathered.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <memory>

#include "ControlRegistry.h"
#include "FrameWindow.h"
#include "GuiTestEnvironment.h"
#include "InProcessUninstaller.h"
#include "MachineImage.h"
#include "NlsFile.h"
#include "RealInput.h"
#include "RemovalChoice.h"
#include "SampleMedia.h"
#include "Tree.h"
#include "UninstallGuiApp.h"
#include "UninstallPackage.h"
#include "UninstallScript.h"
#include "UninstallLog.h"
#include "win32.h"
#include "winshim/testing.h"

namespace {

class InstalledTree : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(uninstalltest::InstallSamplePackage(), "");
        app_.reset(new Uninstaller({"/M", "/L:en"}, uninstalltest::kSampleUninstall));
    }
    void TearDown() override { app_.reset(); }
    void CheckEntire(bool check) {
        wxTreeItemIdValue cookie;
        for (wxTreeItemId c = tree_->GetFirstChild(tree_->GetRootItem(), cookie); c.IsOk();
             c = tree_->GetNextChild(tree_->GetRootItem(), cookie))
            tree_->CheckItem(c, check, true, false);
    }
    wxTreeItemId Find(const char* path) {
        CStdString p = path;
        return tree_->FindItem(p, false);
    }
    // The Select page, everything unchecked by clicks on the top-level boxes
    // (the status monitor is free once the driver is unchecked; a top-level
    // item left partly checked by a part it shares with an earlier one takes
    // a click to check it and one to uncheck it).
    void UncheckTopsByClicks(wxWindow* frame, guitest::LogCapture& log) {
        frame->Raise();
        uninstalltest::RealClick(frame, "WelcomeNext");
        ASSERT_TRUE(uninstalltest::Await(frame, [] { return uninstalltest::Shown("Select"); })) << log.Text();
        std::vector<wxTreeItemId> tops;
        wxTreeItemIdValue cookie;
        for (wxTreeItemId c = tree_->GetFirstChild(tree_->GetRootItem(), cookie); c.IsOk();
             c = tree_->GetNextChild(tree_->GetRootItem(), cookie))
            tops.push_back(c);
        for (const wxTreeItemId& top : tops)
            for (int click = 0; click < 2 && tree_->IsItemCheckedOrPartial(top); ++click)
                uninstalltest::ClickBox(frame, *tree_, top);
        for (const wxTreeItemId& top : tops)
            EXPECT_EQ(tree_->GetCheckState(top), Tree::StateUnchecked + 0) << tree_->GetItemText(top);
    }
    // The windows opened, and the first item of each name in the tree.
    void OpenWithItems(const std::vector<std::string>& names, guitest::LogCapture& log, FrameWindow*& frame,
                       std::map<std::string, wxTreeItemId>& item) {
        ASSERT_TRUE((*app_)->OnInit()) << log.Text();
        frame = (*app_)->GetMainFrame();
        ASSERT_NE(frame, nullptr);
        tree_ = dynamic_cast<Tree*>(FindControlWindow("Items"));
        ASSERT_NE(tree_, nullptr);
        for (const std::string& name : names)
            ASSERT_TRUE(tree_->FindItemByName(tree_->GetRootItem(), name, &item[name]) && item[name].IsOk()) << name;
    }
    std::vector<CStdString> ChildTexts(const wxTreeItemId& parent) {
        std::vector<CStdString> texts;
        wxTreeItemIdValue cookie;
        for (wxTreeItemId c = tree_->GetFirstChild(parent, cookie); c.IsOk(); c = tree_->GetNextChild(parent, cookie))
            texts.push_back(CStdString::FromWxString(tree_->GetItemText(c)));
        return texts;
    }

    testsupport::MachineImage image_;
    winshim::testing::ScopedProgramWindowsPath program_{uninstalltest::kSampleUninstall};
    std::unique_ptr<Uninstaller> app_;
    Tree* tree_ = nullptr;
};

TEST_F(InstalledTree, ShowsComponentsByTheirTextsPrintersBelowPrintersAndTheDriversDependency) {
    UninstallGuiApp& app = **app_;
    guitest::LogCapture log;
    ASSERT_TRUE(app.OnInit()) << log.Text();
    ASSERT_NE(app.GetMainFrame(), nullptr);
    tree_ = dynamic_cast<Tree*>(FindControlWindow("Items"));
    ASSERT_NE(tree_, nullptr);

    // What the gathering found: the printer, the driver component and the
    // status monitor; the uninstaller itself is not offered.
    EXPECT_EQ(app.GetInputScript().GetValue("Uninstall", "Printers"), "2");
    EXPECT_EQ(app.GetInputScript().GetValue("Uninstall", "PCLDriver"), "2");
    EXPECT_EQ(app.GetInputScript().GetValue("Uninstall", "StatusMonitor"), "2");
    EXPECT_EQ(app.GetInputScript().GetValue("Printers", "Acme LaserPrint 5000"), "2");

    EXPECT_EQ(ChildTexts(tree_->GetRootItem()),
              (std::vector<CStdString>{"Printers", "PCL 6 printer driver", "Status Monitor", "Utilities"}));
    const wxTreeItemId printers = Find("Printers"), driver = Find("PCLDriver"), monitor = Find("StatusMonitor");
    ASSERT_TRUE(printers.IsOk());
    ASSERT_TRUE(driver.IsOk());
    ASSERT_TRUE(monitor.IsOk());
    EXPECT_EQ(ChildTexts(printers),
              (std::vector<CStdString>{"Acme LaserPrint 5000", "Acme LaserPrint 5000 Duplex"}));
    const wxTreeItemId printer = Find("Printers.Printer0");
    ASSERT_TRUE(printer.IsOk());
    EXPECT_EQ(tree_->GetItemParent(printer), printers);
    EXPECT_EQ(tree_->GetItemData(printer)->saveName, "Acme LaserPrint 5000");
    EXPECT_EQ(tree_->GetItemParent(driver), tree_->GetRootItem());
    EXPECT_EQ(tree_->GetItemParent(monitor), tree_->GetRootItem());
    EXPECT_FALSE(Find("Uninstaller").IsOk());

    // The monitor needs the driver: while the driver is chosen the monitor
    // is held chosen and grey; keeping the driver frees it.
    EXPECT_EQ(tree_->GetItemData(driver)->dependencyNames, std::vector<CStdString>{"StatusMonitor"});
    EXPECT_TRUE(tree_->IsItemChecked(driver));
    EXPECT_TRUE(tree_->IsItemChecked(monitor));
    EXPECT_TRUE(tree_->IsItemDisabled(monitor));
    EXPECT_FALSE(tree_->IsItemDisabled(driver));
    tree_->CheckItem(driver, false, true, false);
    EXPECT_FALSE(tree_->IsItemDisabled(monitor));
    EXPECT_TRUE(tree_->IsItemChecked(monitor));

    // The choice as the engine gets it.
    std::vector<CStdString> args{"Items"};
    UninstallScript commands(app);
    ASSERT_EQ(commands.RunScript("WriteTreeToScript", args), 1);
    EXPECT_EQ(app.GetInputScript().GetValue("Uninstall", "PCLDriver"), "0");
    EXPECT_EQ(app.GetInputScript().GetValue("Uninstall", "StatusMonitor"), "2");
    EXPECT_EQ(app.GetInputScript().GetValue("Uninstall", "Printers"), "2");
    EXPECT_EQ(app.GetInputScript().GetValue("Printers", "Acme LaserPrint 5000"), "2");
}

// Another product in the record lists the printers' driver too, but its
// uninstaller is gone (nothing it lists is there): the windows' gathering
// takes it out of the record first, so that the driver's printers are
// offered, as the removal will take them.
TEST_F(InstalledTree, AnotherProductWhoseUninstallerIsGoneKeepsNoPrinterOutOfTheTree) {
    {
        UninstallLog record(2);
        record.SetProductKey("GONE");
        ASSERT_TRUE(record.Open(false, false));
        ASSERT_TRUE(record.AddComponent("Uninstaller", "Install", false));
        ASSERT_TRUE(record.AddItem(UninstallLog::ItemFile, "Uninstaller", "C:\\Gone\\Uninstall\\config\\product.ini"));
        ASSERT_TRUE(record.SetSpecial("DriverListNew", "Acme LaserPrint 5000 PCL 6", "1"));
        ASSERT_TRUE(record.Save());
    }
    UninstallGuiApp& app = **app_;
    guitest::LogCapture log;
    FrameWindow* frame = nullptr;
    std::map<std::string, wxTreeItemId> item;
    OpenWithItems({"Printers"}, log, frame, item);
    if (HasFatalFailure()) return;
    EXPECT_TRUE(log.Contains("UninstallerComponent::TakeOutGoneProducts: the product GONE lists nothing but its "
                             "uninstaller, none of whose items is there any more"))
        << log.Text();
    EXPECT_FALSE(log.Contains("is listed by the product GONE too")) << log.Text();
    EXPECT_EQ(app.GetInputScript().GetValue("Uninstall", "Printers"), "2");
    EXPECT_EQ(app.GetInputScript().GetValue("Printers", "Acme LaserPrint 5000"), "2");
    EXPECT_EQ(app.GetInputScript().GetValue("Printers", "Acme LaserPrint 5000 Duplex"), "2");
    EXPECT_EQ(ChildTexts(item["Printers"]),
              (std::vector<CStdString>{"Acme LaserPrint 5000", "Acme LaserPrint 5000 Duplex"}));
}

// The items of a parent, depth first, each with its depth: "  Printer fonts".
std::vector<CStdString> Outline(Tree& tree, const wxTreeItemId& parent, const CStdString& indent = "") {
    std::vector<CStdString> lines;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId c = tree.GetFirstChild(parent, cookie); c.IsOk(); c = tree.GetNextChild(parent, cookie)) {
        lines.push_back(indent + CStdString::FromWxString(tree.GetItemText(c)));
        for (const CStdString& below : Outline(tree, c, indent + "  ")) lines.push_back(below);
    }
    return lines;
}

// Parts two levels deep show once each, a part whose name holds a dot among
// them; what the tree shows unchecked the engine does not remove, whatever
// the gathering wrote.
TEST_F(InstalledTree, NestedPartsShowOnceAndTheEngineTakesExactlyTheCheckedOnes) {
    UninstallGuiApp& app = **app_;
    guitest::LogCapture log;
    ASSERT_TRUE(app.OnInit()) << log.Text();
    tree_ = dynamic_cast<Tree*>(FindControlWindow("Items"));
    ASSERT_NE(tree_, nullptr);
    const std::vector<CStdString> outline{"Printers",
                                          "  Acme LaserPrint 5000",
                                          "  Acme LaserPrint 5000 Duplex",
                                          "PCL 6 printer driver",
                                          "Status Monitor",
                                          "Utilities",
                                          "  Printer fonts",
                                          "    Barcode fonts",
                                          "      2D barcode fonts",
                                          "    OCR fonts 1.1",
                                          "  Sample pages"};
    EXPECT_EQ(Outline(*tree_, tree_->GetRootItem()), outline);
    // The gathering keeps the parts in their parents' own sections only.
    IniSection* top = app.GetInputScript().GetSection("Uninstall");
    ASSERT_NE(top, nullptr);
    CStdString key, value;
    for (bool more = top->Reset(); more && top->GetCurrentValue(key, value); top->Next())
        EXPECT_LT(key.Find("."), 0) << key;
    EXPECT_EQ(app.GetInputScript().GetValue("Fonts", "OCR 1.1"), "2");
    EXPECT_EQ(app.GetInputScript().GetSection("Utilities.Fonts"), nullptr);

    wxTreeItemId fonts, ocr, duplex;
    ASSERT_TRUE(tree_->FindItemByName(tree_->GetRootItem(), "Fonts", &fonts) && fonts.IsOk());
    ASSERT_TRUE(tree_->FindItemByName(tree_->GetRootItem(), "OCR 1.1", &ocr) && ocr.IsOk());
    duplex = Find("Printers.Printer1");
    ASSERT_TRUE(duplex.IsOk());
    EXPECT_EQ(tree_->GetItemParent(ocr), fonts);
    UninstallLog& record = app.GetInstallRecord();
    std::vector<CStdString> args{"Items"};
    UninstallScript commands(app);

    struct Case {
        const char* what;
        std::function<void()> check;
        std::vector<CStdString> components, printers;
    } cases[] = {
        {"nothing checked", [&] { CheckEntire(false); }, {}, {}},
        {"one part two levels down",
         [&] {
             CheckEntire(false);
             tree_->CheckItem(ocr, true, true, false);
         },
         {"OCR 1.1"},
         {}},
        {"everything but a part two levels down and a printer of two",
         [&] {
             CheckEntire(true);
             tree_->CheckItem(ocr, false, true, false);
             tree_->CheckItem(duplex, false, true, false);
         },
         {"PCLDriver", "StatusMonitor", "Barcode", "Samples"},
         {"Acme LaserPrint 5000"}},
        {"everything", [&] { CheckEntire(true); }, {"PCLDriver", "StatusMonitor", "Utilities"},
         {"Acme LaserPrint 5000", "Acme LaserPrint 5000 Duplex"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.check();
        ASSERT_EQ(commands.RunScript("WriteTreeToScript", args), 1);
        const engine::RemovalChoice choice = engine::ReadRemovalChoice(app.GetInputScript(), record);
        EXPECT_EQ(choice.components, c.components);
        EXPECT_EQ(choice.printers, c.printers);
        EXPECT_TRUE(choice.drivers.empty());
    }
}

// Top-level components A and "A.B" beside the sample's, where A has a part
// B: the tree shows each component's own parts once, under it; the boxes
// the user clicks choose exactly what the engine's reader takes.
TEST_F(InstalledTree, AComponentNamedLikeAnothersDottedPathShowsItsOwnPartsAndTheClicksChooseThem) {
    ASSERT_EQ(uninstalltest::AddComponentsNamedLikeADottedPath(), "");
    UninstallGuiApp& app = **app_;
    guitest::LogCapture log;
    FrameWindow* frame = nullptr;
    std::map<std::string, wxTreeItemId> item;
    OpenWithItems(uninstalltest::kDottedComponents, log, frame, item);
    if (HasFatalFailure()) return;
    EXPECT_EQ(Outline(*tree_, item["A"]), (std::vector<CStdString>{"Part B of A", "  Part B1 of B", "  Part B2 of B"}));
    EXPECT_EQ(Outline(*tree_, item["A.B"]), (std::vector<CStdString>{"Part X of A.B", "Part Y of A.B"}));
    EXPECT_EQ(tree_->GetItemParent(item["A"]), tree_->GetRootItem());
    EXPECT_EQ(tree_->GetItemParent(item["A.B"]), tree_->GetRootItem());

    // Everything unchecked, then B1 below A's B and X below A.B checked.
    UncheckTopsByClicks(frame, log);
    if (HasFatalFailure()) return;
    uninstalltest::ClickBox(frame, *tree_, item["B1"]);
    uninstalltest::ClickBox(frame, *tree_, item["X"]);
    EXPECT_TRUE(tree_->IsItemChecked(item["B1"]));
    EXPECT_EQ(tree_->GetCheckState(item["B"]), Tree::StatePartial + 0);
    EXPECT_EQ(tree_->GetCheckState(item["A"]), Tree::StatePartial + 0);
    EXPECT_TRUE(tree_->IsItemChecked(item["X"]));
    EXPECT_FALSE(tree_->IsItemChecked(item["Y"]));
    EXPECT_EQ(tree_->GetCheckState(item["A.B"]), Tree::StatePartial + 0);
    tree_->EnsureVisible(item["A"]);
    guitest::PaintNow(frame);
    EXPECT_TRUE(guitest::SaveArtifact(guitest::ScreenImage(frame->GetScreenRect()), "uninstall_tree_dotted_names.png"));

    // The choice as the engine's reader takes it from the saved tree.
    std::vector<CStdString> args{"Items"};
    UninstallScript commands(app);
    ASSERT_EQ(commands.RunScript("WriteTreeToScript", args), 1);
    const engine::RemovalChoice choice = engine::ReadRemovalChoice(app.GetInputScript(), app.GetInstallRecord());
    EXPECT_EQ(choice.components, (std::vector<CStdString>{"B1", "X"}));
    EXPECT_TRUE(choice.printers.empty());
    // [A.B] holds what the tree shows below A.B, and B's parts are in [B].
    IniSection* ab = app.GetInputScript().GetSection("A.B");
    ASSERT_NE(ab, nullptr);
    EXPECT_EQ(ab->GetEntries(), (std::vector<std::pair<CStdString, CStdString>>{{"X", "2"}, {"Y", "0"}}));
    EXPECT_EQ(app.GetInputScript().GetValue("B", "B1"), "2");
    EXPECT_EQ(app.GetInputScript().GetValue("B", "B2"), "0");
    EXPECT_TRUE(choice.drivers.empty());
}

// Printing (PrintDriver, SharedFonts) and Tools (Status with SharedFonts and
// Panel, Panel with Skins) beside the sample's components: SharedFonts shows
// below Printing and below Status; Skins, below the third level, is not
// shown and goes or stays with Panel; a click on SharedFonts in one place
// checks it in the other, and what the boxes show checked is what the
// engine's reader takes.
TEST_F(InstalledTree, APartBelowTwoComponentsShowsUnderEachAndAClickChoosesItInBoth) {
    ASSERT_EQ(uninstalltest::AddAPartBelowTwoComponents(), "");
    UninstallGuiApp& app = **app_;
    guitest::LogCapture log;
    FrameWindow* frame = nullptr;
    std::map<std::string, wxTreeItemId> item;
    OpenWithItems({"Printing", "PrintDriver", "SharedFonts", "Tools", "Status", "Panel"}, log, frame, item);
    if (HasFatalFailure()) return;
    EXPECT_EQ(tree_->FindItemByName(tree_->GetRootItem(), "Skins"), nullptr);
    EXPECT_EQ(Outline(*tree_, item["Printing"]), (std::vector<CStdString>{"Print driver", "Shared fonts"}));
    EXPECT_EQ(Outline(*tree_, item["Tools"]),
              (std::vector<CStdString>{"Status window", "  Panel", "  Shared fonts"}));
    // The gathering lists the part in both parents' sections.
    EXPECT_EQ(app.GetInputScript().GetValue("Printing", "SharedFonts"), "2");
    EXPECT_EQ(app.GetInputScript().GetValue("Status", "SharedFonts"), "2");
    const wxTreeItemId fontsOfPrinting = item["SharedFonts"];
    wxTreeItemId fontsOfStatus;
    ASSERT_TRUE(tree_->FindItemByName(item["Status"], "SharedFonts", &fontsOfStatus) && fontsOfStatus.IsOk());
    ASSERT_NE(fontsOfStatus, fontsOfPrinting);
    EXPECT_EQ(tree_->GetItemParent(fontsOfPrinting), item["Printing"]);
    EXPECT_EQ(tree_->GetItemParent(fontsOfStatus), item["Status"]);

    UncheckTopsByClicks(frame, log);
    if (HasFatalFailure()) return;
    const int no = Tree::StateUnchecked, yes = Tree::StateChecked, partly = Tree::StatePartial;
    struct Case {
        const char* what;
        wxTreeItemId click;
        // Printing, its SharedFonts, Tools, Status, Status's SharedFonts, Panel.
        std::vector<int> states;
        std::vector<CStdString> components, kept;
    } cases[] = {
        {"the part below Printing", fontsOfPrinting, {partly, yes, partly, partly, yes, no}, {"SharedFonts"}, {}},
        {"the part below Status again", fontsOfStatus, {no, no, no, no, no, no}, {}, {}},
        {"the panel with its skins", item["Panel"], {no, no, partly, partly, no, yes}, {"Panel"}, {}},
        {"Status whole", item["Status"], {partly, yes, yes, yes, yes, yes}, {"Tools"}, {}},
        {"the driver of Printing", item["PrintDriver"], {yes, yes, yes, yes, yes, yes}, {"Printing", "Tools"}, {}},
        {"Tools off, the driver stays", item["Tools"], {partly, no, no, no, no, no}, {"PrintDriver"}, {}},
        {"Printing whole", item["Printing"], {yes, yes, partly, partly, yes, no}, {"Printing"}, {}},
    };
    std::vector<CStdString> args{"Items"};
    UninstallScript commands(app);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uninstalltest::ClickBox(frame, *tree_, c.click);
        const std::vector<int> states{tree_->GetCheckState(item["Printing"]), tree_->GetCheckState(fontsOfPrinting),
                                      tree_->GetCheckState(item["Tools"]),    tree_->GetCheckState(item["Status"]),
                                      tree_->GetCheckState(fontsOfStatus),    tree_->GetCheckState(item["Panel"])};
        EXPECT_EQ(states, c.states);
        ASSERT_EQ(commands.RunScript("WriteTreeToScript", args), 1);
        const engine::RemovalChoice choice = engine::ReadRemovalChoice(app.GetInputScript(), app.GetInstallRecord());
        EXPECT_EQ(choice.components, c.components);
        EXPECT_EQ(choice.kept, c.kept);
    }
    // Both places of the part in the picture.
    tree_->EnsureVisible(fontsOfStatus);
    tree_->ScrollTo(item["Printing"]);
    guitest::PaintNow(frame);
    EXPECT_TRUE(
        guitest::SaveArtifact(guitest::ScreenImage(frame->GetScreenRect()), "uninstall_tree_part_below_two.png"));
}

// The sample's page script adds the 2D barcode fonts, a level below the
// three that the fill shows, when the gathering found them: each part shows
// once, the 2D fonts below the barcode fonts, and the boxes clicked choose
// exactly what the input script and the engine's reader then say.
TEST_F(InstalledTree, APageScriptAddsTheFourthLevelOnceAndClicksOnItChooseIt) {
    UninstallGuiApp& app = **app_;
    guitest::LogCapture log;
    FrameWindow* frame = nullptr;
    std::map<std::string, wxTreeItemId> item;
    OpenWithItems({"Utilities", "Fonts", "Barcode", "Barcode2D", "OCR 1.1", "Samples"}, log, frame, item);
    if (HasFatalFailure()) return;
    EXPECT_EQ(app.GetInputScript().GetValue("Barcode", "Barcode2D"), "2");
    std::map<std::string, int> shown;
    std::vector<wxTreeItemId> all{tree_->GetRootItem()};
    for (size_t i = 0; i < all.size(); ++i) {
        wxTreeItemIdValue cookie;
        for (wxTreeItemId c = tree_->GetFirstChild(all[i], cookie); c.IsOk(); c = tree_->GetNextChild(all[i], cookie)) {
            all.push_back(c);
            ++shown[std::string(CStdString(tree_->GetItemData(c)->name).MakeLower())];
        }
    }
    for (const auto& name : shown) EXPECT_EQ(name.second, 1) << name.first;
    EXPECT_EQ(tree_->GetItemParent(item["Barcode2D"]), item["Barcode"]);
    EXPECT_EQ(tree_->GetItemLevel(item["Barcode2D"]), 4);
    EXPECT_EQ(CStdString::FromWxString(tree_->GetItemText(item["Barcode2D"])), "2D barcode fonts");
    // Folded away at first, so that the rows below stay where they were.
    EXPECT_FALSE(tree_->IsExpanded(item["Barcode"]));
    EXPECT_TRUE(tree_->IsItemChecked(item["Barcode2D"]));

    UncheckTopsByClicks(frame, log);
    if (HasFatalFailure()) return;
    const int no = Tree::StateUnchecked, yes = Tree::StateChecked, partly = Tree::StatePartial;
    struct Case {
        const char* what;
        const char* click;
        // Utilities, Fonts, Barcode, Barcode2D, OCR 1.1.
        std::vector<int> states;
        // [Fonts] Barcode and [Barcode] Barcode2D as written.
        std::vector<CStdString> written;
        std::vector<CStdString> components;
    } cases[] = {
        {"the 2D fonts, all of the barcode fonts' parts", "Barcode2D", {partly, partly, yes, yes, no}, {"2", "2"},
         {"Barcode"}},
        {"the 2D fonts kept again", "Barcode2D", {no, no, no, no, no}, {"0", "0"}, {}},
        {"the OCR fonts", "OCR 1.1", {partly, partly, no, no, yes}, {"0", "0"}, {"OCR 1.1"}},
        {"the fonts whole", "Fonts", {partly, yes, yes, yes, yes}, {"2", "2"}, {"Fonts"}},
        {"all fonts but the 2D ones", "Barcode2D", {partly, partly, no, no, yes}, {"0", "0"}, {"OCR 1.1"}},
        {"the barcode fonts with their 2D ones", "Barcode", {partly, yes, yes, yes, yes}, {"2", "2"}, {"Fonts"}},
    };
    std::vector<CStdString> args{"Items"};
    UninstallScript commands(app);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uninstalltest::ClickBox(frame, *tree_, item[c.click]);
        std::vector<int> states;
        for (const char* name : {"Utilities", "Fonts", "Barcode", "Barcode2D", "OCR 1.1"})
            states.push_back(tree_->GetCheckState(item[name]));
        EXPECT_EQ(states, c.states);
        ASSERT_EQ(commands.RunScript("WriteTreeToScript", args), 1);
        const IniFile& script = app.GetInputScript();
        const std::vector<CStdString> written{script.GetValue("Fonts", "Barcode"),
                                              script.GetValue("Barcode", "Barcode2D")};
        EXPECT_EQ(written, c.written);
        const engine::RemovalChoice choice = engine::ReadRemovalChoice(app.GetInputScript(), app.GetInstallRecord());
        EXPECT_EQ(choice.components, c.components);
        EXPECT_TRUE(choice.kept.empty());
    }
    tree_->EnsureVisible(item["Barcode2D"]);
    tree_->ScrollTo(item["Utilities"]);
    guitest::PaintNow(frame);
    EXPECT_TRUE(guitest::SaveArtifact(guitest::ScreenImage(frame->GetScreenRect()), "uninstall_tree_fourth_level.png"));
}

}  // namespace
