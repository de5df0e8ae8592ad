// The uninstall tree of the sample package as its installer leaves it: the
// package installed into the test's image by the installer stand-in, then
// the installed uninstaller's own windows and script opened in the test
// process, whose Select page fills its tree from what was gathered.
#include <gtest/gtest.h>

#include <memory>

#include "ControlRegistry.h"
#include "GuiTestEnvironment.h"
#include "InProcessUninstaller.h"
#include "MachineImage.h"
#include "NlsFile.h"
#include "SampleMedia.h"
#include "Tree.h"
#include "UninstallGuiApp.h"
#include "UninstallPackage.h"
#include "UninstallScript.h"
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
    wxTreeItemId Find(const char* path) {
        CStdString p = path;
        return tree_->FindItem(p, false);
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
              (std::vector<CStdString>{"Printers", "PCL 6 printer driver", "Status Monitor"}));
    const wxTreeItemId printers = Find("Printers"), driver = Find("PCLDriver"), monitor = Find("StatusMonitor");
    ASSERT_TRUE(printers.IsOk());
    ASSERT_TRUE(driver.IsOk());
    ASSERT_TRUE(monitor.IsOk());
    EXPECT_EQ(ChildTexts(printers), std::vector<CStdString>{"Acme LaserPrint 5000"});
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

}  // namespace
