#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "Environment.h"
#include "ImageFiles.h"
#include "RecordFixture.h"
#include "RestartList.h"
#include "UninstallLog.h"
#include "winshim/programs/reboot.h"
#include "win32.h"
#include "winshim/image.h"
#include "winshim/testing.h"

using imagefiles::Exists;
using imagefiles::Get;
using imagefiles::LogCapture;
using imagefiles::Put;
using recordtest::Names;
using recordtest::Record;
using recordtest::RecordFile;
using recordtest::RecordTest;
using recordtest::Text;
using Strings = std::vector<std::string>;

namespace {

using UninstallLogTest = RecordTest;

TEST_F(UninstallLogTest, SectionNames) {
    const std::string shared = Text({"[S_Special]", "Shared=1", "", "[T_Special]", "Shared=1st", "", "[N_Special]",
                                     "Shared=2", "", "[Q_Special,P1]", "Shared=1", ""});
    const struct {
        const char* product;
        int type;
        const char* component;
        const char* section;
    } cases[] = {
        {"P1", 0, "C", "C,P1"},
        {"P1", 1, "C", "C_Files,P1"},
        {"P1", 2, "C", "C_Files,P1"},
        {"P1", 3, "C", "C_Reg,P1"},
        {"P1", 4, "C", "C_Reg,P1"},
        {"P1", 5, "C", "C_Start,P1"},
        {"P1", 6, "C", "C_Start,P1"},
        {"P1", 7, "C", "C_Special,P1"},
        {"P1", 8, "C", "C_Service,P1"},
        {"P1", UninstallLog::ItemPort, "C", "C_Port,P1"},
        {"P1", UninstallLog::ItemLinesFile, "C", "C_Files,P1"},
        {"P1", UninstallLog::ItemIniLinesFile, "C", "C_Files,P1"},
        {"P1", UninstallLog::ItemMadeFolder, "C", "C_Files,P1"},
        {"P1", UninstallLog::ItemIniKey, "C", "C_Lines,P1"},
        {"P1", UninstallLog::ItemIniValue, "C", "C_Lines,P1"},
        {"", 1, "C", "C_Files"},
        {"", 0, "C", "C"},
        {"P1", 1, "Install", "Install_Files"},
        {"P1", 0, "install", "install"},
        {"P1", 1, "S", "S_Files"},
        {"P1", 1, "T", "T_Files"},     // "Shared" read as a number: 1
        {"P1", 1, "N", "N_Files,P1"},  // 2 is not shared
        {"P1", 1, "Q", "Q_Files,P1"},  // only the bare "_Special" section tells
        {"P1", 1, "", "Current_Files,P1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.product) + " " + std::to_string(c.type) + " " + c.component);
        Record record(shared, c.product);
        record.log.SetCurrentComponent("Current");
        EXPECT_EQ(record.log.getSection(c.type, c.component), c.section);
    }
}

TEST_F(UninstallLogTest, InvalidItemTypesHaveNoSection) {
    Record record("");
    for (int type : {-1, int(UninstallLog::ItemTypeCount), 100}) {
        SCOPED_TRACE(type);
        LogCapture log;
        CStdStringList items;
        EXPECT_EQ(record.log.getSection(type, "C"), "");
        EXPECT_FALSE(record.log.AddItem(type, "C", "x"));
        EXPECT_FALSE(record.log.HasItem(type, "C", "x"));
        EXPECT_FALSE(record.log.RemoveItem(type, "C", "x"));
        EXPECT_FALSE(record.log.GetItems(type, "C", items));
        const std::string line = "UninstallLog::getSection: invalid item type " + std::to_string(type);
        EXPECT_EQ(log.Lines(), Strings(5, line));
    }
    EXPECT_TRUE(record.log.GetSections().empty());
}

TEST_F(UninstallLogTest, ItemsOfOneSectionAreToldApartByTheirValue) {
    Record record("");
    UninstallLog& log = record.log;
    EXPECT_TRUE(log.AddItem(UninstallLog::ItemFile, "C", "C:\\App\\a.exe"));
    EXPECT_TRUE(log.AddItem(UninstallLog::ItemFolder, "C", "C:\\App"));
    EXPECT_TRUE(log.AddItem(UninstallLog::ItemFile, "C", "C:\\App\\Data"));
    // The same text as a folder: the later item decides the value of the one key.
    EXPECT_TRUE(log.AddItem(UninstallLog::ItemFolder, "C", "c:\\app\\data"));
    EXPECT_TRUE(log.AddItem(UninstallLog::ItemRegValue, "C", "HKLM,Software\\App,Path"));
    EXPECT_TRUE(log.AddItem(UninstallLog::ItemSubComponent, "C", "Sub,P1"));
    EXPECT_TRUE(log.AddItem(UninstallLog::ItemService, "C", "AppService"));

    CStdStringList files, folders, subs;
    EXPECT_TRUE(log.GetItems(UninstallLog::ItemFile, "C", files));
    EXPECT_TRUE(log.GetItems(UninstallLog::ItemFolder, "C", folders));
    EXPECT_TRUE(log.GetItems(UninstallLog::ItemSubComponent, "C", subs));
    EXPECT_EQ(Names(files), Strings({"C:\\App\\a.exe"}));
    EXPECT_EQ(Names(folders), Strings({"C:\\App", "C:\\App\\Data"}));
    EXPECT_EQ(Names(subs), Strings({"Sub,P1"}));
    EXPECT_TRUE(log.HasItem(UninstallLog::ItemFile, "C", "C:\\APP\\DATA"));
    EXPECT_FALSE(log.HasItem(UninstallLog::ItemLink, "C", "C:\\App\\a.exe"));

    EXPECT_EQ(record.Saved(),
              Text({"[C_Files,P1]", "C:\\App\\a.exe=1", "C:\\App=2", "C:\\App\\Data=2", "", "[C_Reg,P1]",
                    "HKLM,Software\\App,Path=1", "", "[C,P1]", "Sub,P1=", "", "[C_Service,P1]", "AppService=1", ""}));

    // Removal takes the key whatever its value; the last item takes its section along.
    EXPECT_TRUE(log.RemoveItem(UninstallLog::ItemFile, "C", "C:\\App"));
    EXPECT_TRUE(log.RemoveItem(UninstallLog::ItemRegValue, "C", "hklm,software\\app,path"));
    EXPECT_FALSE(log.RemoveItem(UninstallLog::ItemRegValue, "C", "HKLM,Software\\App,Path"));
    EXPECT_FALSE(log.RemoveItem(UninstallLog::ItemLink, "C", "x"));
    EXPECT_EQ(record.Saved(), Text({"[C_Files,P1]", "C:\\App\\a.exe=1", "C:\\App\\Data=2", "", "[C,P1]",
                                    "Sub,P1=", "", "[C_Service,P1]", "AppService=1", ""}));
}

TEST_F(UninstallLogTest, RefusesWhatWouldNotReadBack) {
    const struct {
        int type;
        const char* item;
        bool accepted;
    } items[] = {
        {1, "C:\\Program Files\\App\\a b.txt", true},
        {1, "C:\\odd;name#[x].txt", true},
        {5, "C:\\Menu\\App, the tool.lnk", true},
        {1, "", false},
        {1, "C:\\a=b.txt", false},
        {1, ";comment", false},
        {1, "#comment", false},
        {1, "[Section]", false},
        {1, " C:\\lead.txt", false},
        {1, "C:\\trail.txt ", false},
        {1, "C:\\two\r\nlines.txt", false},
        {3, "HKLM,Software\\App,Name", true},
        {3, "HKLM,Software\\App,", true},
        {3, "HKLM,Software\\App,Name with blanks", true},
        {3, "HKLM,Software\\App,a,b", false},
        {3, "HKLM,Software\\App,\"Name\"", false},
        {3, "HKLM, Software\\App,Name", false},
        {3, "HKLM ,Software\\App,Name", false},
        {4, "HKLM,Software\\App", true},
        {4, "HKLM,Software\\Other,Name", false},
        {4, "HKLM,'Software\\App'", false},
    };
    const struct {
        const char* key;
        const char* value;
        bool accepted;
    } specials[] = {
        {"BaseDir", "C:\\Program Files\\App", true},
        {"Formula", "a=b", true},
        {"Empty", "", true},
        {"Inner", "say \"hi\" twice", true},
        {"Lead", " C:\\App", false},
        {"Trail", "C:\\App ", false},
        {"Quoted", "\"C:\\App\"", false},
        {" Key", "x", false},
        {"Key=", "x", false},
        {";Key", "x", false},
        {"Lines", "a\nb", false},
    };

    {
        Record record("");
        for (const auto& c : items) {
            SCOPED_TRACE(c.item);
            LogCapture log;
            EXPECT_EQ(record.log.AddItem(c.type, "C", c.item), c.accepted);
            EXPECT_EQ(log.Lines().empty(), c.accepted);
        }
        for (const auto& c : specials) {
            SCOPED_TRACE(c.key);
            LogCapture log;
            EXPECT_EQ(record.log.SetSpecial("C", c.key, c.value), c.accepted);
            EXPECT_EQ(log.Lines().empty(), c.accepted);
        }
        ASSERT_TRUE(record.log.Save());
    }
    Record reread("");
    for (const auto& c : items) {
        SCOPED_TRACE(c.item);
        EXPECT_EQ(reread.log.HasItem(c.type, "C", c.item), c.accepted);
    }
    for (const auto& c : specials) {
        SCOPED_TRACE(c.key);
        CStdStringList keys;
        reread.log.GetItems(UninstallLog::ItemSpecial, "C", keys);
        EXPECT_EQ(keys.Contains(c.key), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(reread.log.GetSpecial("C", c.key), c.value);
        }
    }
}

TEST_F(UninstallLogTest, SharedComponentsAndTheirProducts) {
    Record record("");
    UninstallLog& log = record.log;
    for (const char* product : {"P1", "P2", "p1"}) {
        log.SetProductKey(product);
        EXPECT_TRUE(log.AddComponent("B", "Install", true));
    }
    for (const char* product : {"P1", "P2"}) {
        log.SetProductKey(product);
        EXPECT_TRUE(log.IsShared("B"));
        EXPECT_TRUE(log.IsUsedByOtherProducts("B")) << product;
    }
    EXPECT_EQ(log.GetSpecial("B", "InstalledBy"), "P1,P2");

    log.SetProductKey("P1");
    EXPECT_TRUE(log.RemoveComponent("B", true));
    EXPECT_EQ(log.GetSpecial("B", "InstalledBy"), "P2");
    log.SetProductKey("P2");
    EXPECT_FALSE(log.IsUsedByOtherProducts("B"));
    EXPECT_TRUE(log.RemoveComponent("B", true));
    // The last product leaves the key behind, empty.
    EXPECT_EQ(record.Saved(), Text({"[Install]", "B=1", "", "[B_Special]", "Shared=1", "InstalledBy=", ""}));
    EXPECT_FALSE(log.IsUsedByOtherProducts("B"));
}

TEST_F(UninstallLogTest, AddComponent) {
    Record record("");
    UninstallLog& log = record.log;
    {
        LogCapture capture;
        EXPECT_FALSE(log.AddComponent("Tools", "TOOLS", false));
        EXPECT_EQ(capture.Lines(), Strings({"UninstallLog::AddComponent: Tools: cannot be the same as its parent"}));
    }
    EXPECT_TRUE(log.AddComponent("Alone", "", false));
    EXPECT_TRUE(log.GetSections().empty());

    EXPECT_TRUE(log.AddComponent("Tools", "Install", false));
    EXPECT_TRUE(log.AddComponent("Monitor", "Tools", false));
    log.SetCurrentComponent("Reorder");
    EXPECT_TRUE(log.AddComponent("", "Tools", false));
    EXPECT_TRUE(log.AddComponent("Fonts", "Tools", true));
    EXPECT_FALSE(log.AddComponent("Bad=Name", "Tools", true));
    EXPECT_EQ(record.Saved(), Text({"[Install]", "Tools,P1=1", "", "[Tools,P1]", "Monitor,P1=1", "Reorder,P1=1",
                                    "Fonts=1", "", "[Fonts_Special]", "Shared=1", "InstalledBy=P1", ""}));
    EXPECT_TRUE(log.HasInstalledComponents());
    EXPECT_TRUE(log.IsComponentInstalled("Monitor", true));
    EXPECT_TRUE(log.IsComponentInstalled("", true));
    EXPECT_FALSE(log.IsComponentInstalled("Alone", false));
}

TEST_F(UninstallLogTest, SubComponentsOfEachProduct) {
    const std::string text =
        Text({"[Install]", "A,P1=1", "A,P2=1", "B=1", "C,P2=1", "", "[B_Special]", "Shared=1", "InstalledBy=P1", ""});
    const struct {
        const char* product;
        bool all;
        Strings names;
    } cases[] = {
        {"P1", false, {"A", "B"}},
        {"p2", false, {"A", "C"}},
        {"P3", false, {}},
        {"P1", true, {"A", "A", "B", "C"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.product) + (c.all ? " all" : ""));
        Record record(text, c.product);
        CStdStringList names;
        record.log.GetSubComponents("Install", names, c.all);
        EXPECT_EQ(Names(names), c.names);
    }
}

TEST_F(UninstallLogTest, RequiredByInStoredOrder) {
    Record record(Text({"[C_Special,P1]", "RequiredBy=Zeta, Alpha,,Mid", ""}));
    CStdStringList names;
    record.log.GetRequiredBy("C", names);
    EXPECT_EQ(Names(names), Strings({"Zeta", "Alpha", "Mid"}));
}

TEST_F(UninstallLogTest, RequiredByTakesEachNameOnce) {
    Record record("");
    record.log.AddRequiredBy("C", "Monitor");
    record.log.AddRequiredBy("C", "Tools");
    record.log.AddRequiredBy("C", "MONITOR");
    CStdStringList names;
    record.log.GetRequiredBy("C", names);
    EXPECT_EQ(Names(names), Strings({"Monitor", "Tools"}));
}

TEST_F(UninstallLogTest, RemoveComponent) {
    // C is entered under X and under G; breadth first from "Install" finds it under X first.
    const std::string head = Text({"[Install]", "X,P1=1", "G,P1=1", "B=1", "", "[G,P1]", "H,P1=1", "", "[H,P1]",
                                   "C,P1=1", ""});
    // What is not C's (of another product, unqualified, another name, its sub-component's, B's) stays.
    const std::string others = Text({"[C_Files,P2]", "C:\\c.txt=1", "", "[C_Files]", "C:\\c.txt=1", "",
                                     "[CC_Files,P1]", "C:\\cc.txt=1", "", "[D_Files,P1]", "C:\\d.txt=1", "",
                                     "[B_Special]", "Shared=1", "InstalledBy=P1", "", "[B_Files]", "C:\\b.txt=1", "",
                                     "[B_Files,P1]", "C:\\b1.txt=1", "", "[B_Lines]", "C:\\b.ini|S|K=1", ""});
    const std::string tree =
        head +
        Text({"[X,P1]", "C,P1=1", "", "[C,P1]", "D,P1=1", "", "[C_Files,P1]", "C:\\c.txt=1", "", "[C_FILES,P1]",
              "C:\\old.txt=1", "", "[C_REG,P1]", "HKLM,Software\\C=2", "", "[C_Special,P1]", "BaseDir=C:\\C", "",
              "[C_Lines,P1]", "C:\\C\\c.ini|S|K=1", ""}) +
        others;
    {
        Record record(tree);
        LogCapture capture;
        EXPECT_TRUE(record.log.RemoveComponent("C", false));
        EXPECT_EQ(capture.Lines(), Strings({"- Component: C"}));
        EXPECT_EQ(record.Saved(), head + Text({"[X,P1]", ""}) + others);
        // The second entry is found next time.
        EXPECT_TRUE(record.log.RemoveComponent("C", false));
        EXPECT_FALSE(record.log.RemoveComponent("C", false));
    }
    {
        // A shared component takes its unqualified sections only.
        Record record(tree);
        EXPECT_TRUE(record.log.RemoveComponent("B", false));
        EXPECT_EQ(record.log.GetSection("B_Files"), nullptr);
        EXPECT_EQ(record.log.GetSection("B_Special"), nullptr);
        EXPECT_EQ(record.log.GetSection("B_Lines"), nullptr);
        EXPECT_NE(record.log.GetSection("B_Files,P1"), nullptr);
        EXPECT_NE(record.log.GetSection("C_Files"), nullptr);
    }
    {
        // Without a product key the sections carry no qualifier: they go.
        Record record(
            Text({"[Install]", "C=1", "", "[C_Files]", "C:\\c.txt=1", "", "[C_Files,P1]", "C:\\c.txt=1", ""}), "");
        EXPECT_TRUE(record.log.RemoveComponent("C", false));
        EXPECT_EQ(record.Saved(), Text({"[Install]", "", "[C_Files,P1]", "C:\\c.txt=1", ""}));
    }
    {
        Record record("");
        EXPECT_FALSE(record.log.RemoveComponent("C", false));
    }
}

// A product whose last entry leaves "Install" has gone: every section of
// its own goes with it (its driver lists, what no walk reaches any more)
// and its name leaves each shared component's "InstalledBy", whichever way
// the entry left (its removal, only its reference, the entry alone); the
// other product's sections and what a product still installed holds stay.
TEST_F(UninstallLogTest, AProductThatWentLeavesNothingOfItsOwn) {
    const std::string others = Text({"[A_Files,P2]", "C:\\a.txt=1", "", "[DriverListNew_Special,P2]", "Laser=1", "",
                                     "[DriverList_Special]", "Laser=1", ""});
    const std::string own = Text({"[DriverListNew_Special,P1]", "Laser=1", "", "[DriverList_Special,p1]", "Old=1", "",
                                  "[Lost_Files,P1]", "C:\\lost.txt=1", ""});
    const std::string shared = Text({"[S_Special]", "Shared=1", "InstalledBy=P2,P1", "", "[T_Special]", "Shared=1",
                                     "InstalledBy=p1", ""});
    const struct {
        const char* name;
        std::string install;  // the entries of [Install]
        std::function<bool(UninstallLog&)> remove;
        std::string left;  // [Install] and the shared sections afterwards
        bool gone;
    } cases[] = {
        {"its last component", Text({"[Install]", "A,P1=1", "A,P2=1", ""}),
         [](UninstallLog& log) { return log.RemoveComponent("A", false); }, Text({"[Install]", "A,P2=1", ""}), true},
        {"its reference to a shared one", Text({"[Install]", "T=1", "A,P2=1", ""}),
         [](UninstallLog& log) { return log.RemoveComponent("T", true); }, Text({"[Install]", "T=1", "A,P2=1", ""}),
         true},
        {"its entry alone", Text({"[Install]", "A,P1=1", "A,P2=1", ""}),
         [](UninstallLog& log) { return log.RemoveEntry("A", "Install"); }, Text({"[Install]", "A,P2=1", ""}), true},
        {"one of two components", Text({"[Install]", "A,P1=1", "B,P1=1", "A,P2=1", ""}),
         [](UninstallLog& log) { return log.RemoveComponent("A", false); },
         Text({"[Install]", "B,P1=1", "A,P2=1", ""}), false},
        {"a component while a shared one lists it", Text({"[Install]", "A,P1=1", "S=1", ""}),
         [](UninstallLog& log) { return log.RemoveComponent("A", false); }, Text({"[Install]", "S=1", ""}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Record record(c.install + others + own + shared);
        EXPECT_TRUE(c.remove(record.log));
        EXPECT_EQ(record.log.IsProductInstalled("P1"), !c.gone);
        EXPECT_TRUE(record.log.IsProductInstalled("p2"));
        const std::string sharedLeft =
            c.gone ? Text({"[S_Special]", "Shared=1", "InstalledBy=P2", "", "[T_Special]", "Shared=1", "InstalledBy=", ""})
                   : shared;
        EXPECT_EQ(record.Saved(), c.left + others + (c.gone ? std::string() : own) + sharedLeft);
    }
}

// An outside record may list a component in one of the component's own
// sections: the walk that finds its entry there, in a section the removal
// then takes with the component, must not ask that section anything after.
TEST_F(UninstallLogTest, AComponentFoundInASectionItTakesWithIt) {
    Record record(Text({"[Install]", "B,P1=1", "", "[B,P1]", "X_Files,P1=1", "", "[X_Files,P1]", "X,P1=1", ""}));
    EXPECT_TRUE(record.log.RemoveComponent("X", false));
    EXPECT_FALSE(record.log.RemoveComponent("X", false));
    EXPECT_EQ(record.Saved().find("X,P1"), std::string::npos) << record.Saved();
}

TEST_F(UninstallLogTest, ChangeComponent) {
    const std::string text = Text({"[Install]", "Tools,P1=1", "", "[Tools,P1]", "Mon,P1=1", "Ord,P1=1", "",
                                   "[Tools_Files,P1]", "C:\\t.txt=1", ""});
    Record record(text);
    UninstallLog& log = record.log;
    EXPECT_FALSE(log.ChangeComponent("Mon", "Nowhere", "Install", true));
    EXPECT_FALSE(log.ChangeComponent("Other", "Tools", "Install", true));
    EXPECT_TRUE(log.ChangeComponent("Mon", "Tools", "Install", true));
    {
        LogCapture capture;
        EXPECT_TRUE(log.ChangeComponent("Ord", "Tools", "Install", true));
        EXPECT_EQ(capture.Lines(),
                  Strings({"UninstallLog::ChangeComponent: need to remove Tools", "- Component: Tools"}));
    }
    EXPECT_EQ(record.Saved(), Text({"[Install]", "Mon,P1=1", "Ord,P1=1", ""}));

    // Kept when asked to keep it.
    Record kept(text);
    EXPECT_TRUE(kept.log.ChangeComponent("Mon", "Tools", "Install", false));
    EXPECT_TRUE(kept.log.ChangeComponent("Ord", "Tools", "Install", false));
    EXPECT_NE(kept.log.GetSection("Tools_Files,P1"), nullptr);
}

TEST_F(UninstallLogTest, CountItemReferencesAcrossProducts) {
    const std::string text = Text({"[Install]",
                                   "A,P1=1",
                                   "A,P2=1",
                                   "S=1",
                                   "G,P1=1",
                                   "",
                                   "[A,P1]",
                                   "Sub,P1=1",
                                   "",
                                   "[G,P1]",
                                   "Sub,P1=1",
                                   "",
                                   "[S_Special]",
                                   "Shared=1",
                                   "InstalledBy=P1,P2",
                                   "",
                                   "[A_Files,P1]",
                                   "C:\\x.dll=1",
                                   "C:\\only1.dll=1",
                                   "",
                                   "[A_Files,P2]",
                                   "C:\\x.dll=1",
                                   "",
                                   "[Sub_Files,P1]",
                                   "C:\\sub.dll=1",
                                   "",
                                   "[S_Files]",
                                   "C:\\x.dll=1",
                                   "",
                                   "[Install_Files]",
                                   "C:\\root.dll=1",
                                   "",
                                   "[Lost_Files,P1]",
                                   "C:\\x.dll=1",
                                   ""});
    const struct {
        const char* item;
        int count;
    } cases[] = {
        // A of P1, A of P2, and shared S once per product that installed it.
        {"C:\\x.dll", 4},
        {"C:\\only1.dll", 1},
        // Reached along two paths, one component: counted once.
        {"c:\\sub.dll", 1},
        // "Install" itself, for each product key of its entries ("" for S).
        {"C:\\root.dll", 3},
        {"C:\\none.dll", 0},
    };
    Record record(text, "Mine");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        EXPECT_EQ(record.log.CountItemReferences(UninstallLog::ItemFile, c.item), c.count);
        EXPECT_EQ(record.log.GetProductKey(), "Mine");
    }
    // Files, folders and links compare by the path they lead to: a link
    // item naming the same path names the same file.
    EXPECT_EQ(record.log.CountItemReferences(UninstallLog::ItemFolder, "C:\\x.dll"), 4);
    EXPECT_EQ(record.log.CountItemReferences(UninstallLog::ItemLink, "C:\\x.dll"), 4);
    EXPECT_EQ(record.log.CountItemReferences(UninstallLog::ItemRegKey, "C:\\x.dll"), 0);

    CStdStringList keys;
    keys.push_back("stale");
    record.log.GetProductKeys(keys);
    EXPECT_EQ(Names(keys), Strings({"", "P1", "P2"}));
}

TEST_F(UninstallLogTest, WalksEndOnCycles) {
    // A under B under A, and "Install" naming itself.
    const std::string cyclic =
        Text({"[Install]", "Install=1", "A,P1=1", "", "[A,P1]", "B,P1=1", "", "[B,P1]", "A,P1=1", "", "[A_Files,P1]",
              "C:\\a.txt=1", "", "[B_Files,P1]", "C:\\a.txt=1", ""});
    Record record(cyclic);
    UninstallLog& log = record.log;
    {
        LogCapture capture;
        EXPECT_FALSE(log.IsDescendant("Install", "Missing", true));
        EXPECT_FALSE(log.IsComponentInstalled("Missing", false));
        EXPECT_TRUE(log.IsDescendant("A", "A", true));
        EXPECT_TRUE(log.IsComponentInstalled("B", true));
        EXPECT_EQ(capture.Lines().size(), 2u) << "one line for each walk that met the cycle";
    }
    {
        LogCapture capture;
        EXPECT_EQ(log.CountItemReferences(UninstallLog::ItemFile, "C:\\a.txt"), 2);
        EXPECT_EQ(capture.Lines(), Strings({"UninstallLog::CountItemReferences: the record enters A below "
                                            "itself; that entry is not followed."}));
    }
    EXPECT_FALSE(log.RemoveComponent("Missing", false));
    EXPECT_TRUE(log.RemoveComponent("B", false));
    EXPECT_EQ(log.GetSection("B_Files,P1"), nullptr);
}

// Reached along 2^40 paths, each component is still walked once, and an
// item counts once for the component that holds it.
TEST_F(UninstallLogTest, ComponentsUnderTwoParentsAreWalkedOnce) {
    Record record(recordtest::DoubledLevels(40, "P1"));
    UninstallLog& log = record.log;
    LogCapture capture;
    EXPECT_EQ(log.CountItemReferences(UninstallLog::ItemFile, "C:\\shared.txt"), 1);
    EXPECT_EQ(log.CountItemReferences(UninstallLog::ItemFile, "C:\\deep.txt"), 1);
    EXPECT_EQ(log.CountItemReferences(UninstallLog::ItemFile, "C:\\none.txt"), 0);
    EXPECT_TRUE(log.IsComponentInstalled("L40", true));
    EXPECT_FALSE(log.IsComponentInstalled("Missing", true));
    EXPECT_FALSE(log.IsDescendant("L0", "Missing", false));
    EXPECT_TRUE(capture.Lines().empty());
}

TEST_F(UninstallLogTest, OpenSaveAndDelete) {
    {
        // Nothing on disk: an empty record.
        LogCapture capture;
        UninstallLog log(0);
        EXPECT_TRUE(log.GetSections().empty());
        EXPECT_TRUE(log.Open(true, false));
        EXPECT_TRUE(log.GetSections().empty());
        EXPECT_FALSE(Exists(RecordFile()));
        CStdStringList keys;
        log.GetProductKeys(keys);
        EXPECT_TRUE(keys.empty());
        EXPECT_FALSE(log.HasInstalledComponents());
    }
    {
        // Deleting on save with no file: true, nothing written.
        UninstallLog log(2);
        log.SetDeleteOnSave(true);
        log.SetValue("Install", "A", "1");
        EXPECT_TRUE(log.Save());
        EXPECT_FALSE(Exists(RecordFile()));
        log.SetDeleteOnSave(false);
        EXPECT_TRUE(log.Save());
        EXPECT_TRUE(Exists(RecordFile()));
        log.SetDeleteOnSave(true);
        EXPECT_TRUE(log.Save());
        EXPECT_FALSE(Exists(RecordFile()));
    }
    {
        // A record made in any mode but 2 opens at once, without a product key.
        Put(RecordFile(), Text({"[Install]", "A,P1=1", ""}));
        UninstallLog opened(0);
        EXPECT_EQ(opened.GetProductKey(), "");
        EXPECT_TRUE(opened.HasInstalledComponents());
        UninstallLog empty(2);
        EXPECT_FALSE(empty.HasInstalledComponents());
    }
    {
        // A second Open merges; Clear before it forgets, but keeps the
        // record's own settings.
        Record record(Text({"[Install]", "A,P1=1", "", "[A_Files,P1]", "C:\\a=1", ""}));
        record.log.SetCurrentComponent("A");
        record.log.SetDeleteOnSave(false);
        Put(RecordFile(), Text({"[Install]", "B,P1=1", ""}));
        record.log.Open(false, false);
        EXPECT_TRUE(record.log.IsComponentInstalled("A", true));
        EXPECT_TRUE(record.log.IsComponentInstalled("B", true));
        record.log.Clear();
        record.log.Open(false, false);
        EXPECT_FALSE(record.log.IsComponentInstalled("A", true));
        EXPECT_TRUE(record.log.IsComponentInstalled("B", true));
        EXPECT_EQ(record.log.GetProductKey(), "P1");
        EXPECT_EQ(record.log.GetCurrentComponent(), "A");
    }
}

// A record that waits for the restart to be deleted (entered there with the
// uninstaller's own files) goes then: a save that deletes it leaves it, and
// the restart finds it. Once it waits no more, the save deletes it.
TEST_F(UninstallLogTest, ARecordThatWaitsForTheRestartGoesThen) {
    UninstallLog log(2);
    log.SetValue("Install", "A", "1");
    ASSERT_TRUE(log.Save());
    ASSERT_TRUE(RestartList::Add({{RecordFile(), ""}}));
    log.SetDeleteOnSave(true);
    EXPECT_TRUE(log.Save());
    EXPECT_TRUE(Exists(RecordFile()));
    std::string report;
    EXPECT_TRUE(winshim::Reboot(report)) << report;
    EXPECT_FALSE(Exists(RecordFile()));

    log.SetDeleteOnSave(false);
    ASSERT_TRUE(log.Save());
    log.SetDeleteOnSave(true);
    EXPECT_TRUE(log.Save());
    EXPECT_FALSE(Exists(RecordFile()));
}

TEST_F(UninstallLogTest, SavesThroughATemporaryFileOfItsOwn) {
    Record record(Text({"[Install]", "A,P1=1", ""}));
    imagefiles::MakeFolder("C:\\records");
    // Another program's save in progress, through the name a fixed scheme would take.
    Put("C:\\records\\copy.ulf.tmp", "another writer's text");
    EXPECT_TRUE(record.log.SaveTo(PathObject("C:\\records\\copy.ulf")));
    EXPECT_EQ(Get("C:\\records\\copy.ulf"), Text({"[Install]", "A,P1=1", ""}));
    EXPECT_EQ(Get("C:\\records\\copy.ulf.tmp"), "another writer's text");
    EXPECT_EQ(recordtest::TemporaryFiles("C:\\records"), Strings({"copy.ulf.tmp"}));

    // What lies there under a name of its temporaries' form is not the
    // save's to take (a stopped save's goes by the name its run announced):
    // it takes a name of its own.
    Put("C:\\records\\copy.ulf.~1.tmp", "[Install]\r\nA,P1");
    EXPECT_TRUE(record.log.SaveTo(PathObject("C:\\records\\copy.ulf")));
    EXPECT_EQ(recordtest::TemporaryFiles("C:\\records"), Strings({"copy.ulf.tmp", "copy.ulf.~1.tmp"}));
    EXPECT_EQ(Get("C:\\records\\copy.ulf.~1.tmp"), "[Install]\r\nA,P1");
    DeleteFileA("C:\\records\\copy.ulf.~1.tmp");

    LogCapture capture;
    EXPECT_FALSE(record.log.SaveTo(PathObject("C:\\nowhere\\copy.ulf")));
    Strings lines = capture.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("UninstallLog::SaveTo: no temporary file can be made beside C:\\nowhere\\copy.ulf", 0), 0u);
}

// A save is on the disk when it returns, data and name: a power loss right
// after it leaves the whole new record, never the old one nor a cut one. A
// save whose flush fails fails, and leaves the old record with nothing
// beside it.
TEST_F(UninstallLogTest, ASaveIsOnTheDiskWhenItReturnsOrFails) {
    imagefiles::MakeFolder("C:\\records");
    Put("C:\\records\\copy.ulf", "[Install]\r\nOld,P1=1\r\n");
    Record record(Text({"[Install]", "A,P1=1", ""}));
    {
        testsupport::ScopedEnvironmentVariable cut("WINSHIM_FAULT", "powercut");
        ASSERT_TRUE(record.log.SaveTo(PathObject("C:\\records\\copy.ulf")));
    }
    ASSERT_GE(winshim::testing::CutPower(winshim::ImageRoot()), 0);
    EXPECT_EQ(Get("C:\\records\\copy.ulf"), Text({"[Install]", "A,P1=1", ""}));

    Record other(Text({"[Install]", "B,P1=1", ""}));
    // Every flush fails: the journal's of the temporary's name (a save may
    // go without it) and the save's own.
    winshim::testing::FailFlushes(100, ERROR_IO_DEVICE);
    EXPECT_FALSE(other.log.SaveTo(PathObject("C:\\records\\copy.ulf")));
    winshim::testing::FailFlushes(0, 0);
    EXPECT_EQ(Get("C:\\records\\copy.ulf"), Text({"[Install]", "A,P1=1", ""}));
    EXPECT_EQ(recordtest::TemporaryFiles("C:\\records"), Strings{});
}

// A checkpoint brings what the record holds to the disk as a save would: with
// the journal on, by flushing the journal (the record file stays as it was,
// and the next Open folds the journal in), so that a power loss right after
// it loses nothing; without a journal, or when a change could not be
// appended to it, by saving the record (then failing as the save fails).
TEST_F(UninstallLogTest, ACheckpointPutsTheRecordsChangesOnTheDisk) {
    const std::string old = Text({"[Install]", "Old,P1=1", ""});
    const std::string both = Text({"[Install]", "Old,P1=1", "A,P1=1", ""});
    {
        Record record(old);
        record.log.SetJournal(true);
        testsupport::ScopedEnvironmentVariable cut("WINSHIM_FAULT", "powercut");
        ASSERT_TRUE(record.log.AddComponent("A", "Install", false));
        EXPECT_TRUE(record.log.Checkpoint());
    }
    ASSERT_GE(winshim::testing::CutPower(winshim::ImageRoot()), 0);
    EXPECT_EQ(Get(RecordFile()), old);
    EXPECT_TRUE(Exists(UninstallLog::GetJournalPath().GetFullPath()));
    EXPECT_EQ(Record("").Saved(), both);
    EXPECT_FALSE(Exists(UninstallLog::GetJournalPath().GetFullPath()));

    // Without a journal: saved.
    Put(RecordFile(), old);
    {
        Record record("");
        ASSERT_TRUE(record.log.AddComponent("A", "Install", false));
        EXPECT_TRUE(record.log.Checkpoint());
    }
    EXPECT_EQ(Get(RecordFile()), both);

    // A journal that cannot take the change: saved, and the checkpoint fails.
    Put(RecordFile(), old);
    imagefiles::MakeFolder(UninstallLog::GetJournalPath().GetFullPath());
    {
        Record record("");
        record.log.SetJournal(true);
        ASSERT_TRUE(record.log.AddComponent("A", "Install", false));
        EXPECT_FALSE(record.log.Checkpoint());
    }
    EXPECT_EQ(Get(RecordFile()), both);
    RemoveDirectoryA(UninstallLog::GetJournalPath().GetFullPath().c_str());
}

// A missing record is an empty record: a save of a record that lists nothing
// (read so, emptied, or holding only empty sections) deletes the file or
// leaves none, and never writes one; a record that lists something is written.
TEST_F(UninstallLogTest, AnEmptyRecordIsDeletedNeverWritten) {
    struct Case {
        const char* what;
        const char* onDisk;  // null: no record file
        bool removeA;        // the component A taken out before the save
        const char* saved;   // null: no record file after the save
    } cases[] = {
        {"no record, nothing entered", nullptr, false, nullptr},
        {"an empty file", "", false, nullptr},
        {"only empty sections", "[Install]\r\n\r\n[A_Files,P1]\r\n", false, nullptr},
        {"its last component removed", "[Install]\r\nA,P1=1\r\n\r\n[A_Files,P1]\r\nC:\\a=1\r\n", true, nullptr},
        {"a component left", "[Install]\r\nA,P1=1\r\nB,P1=1\r\n", true, "[Install]\r\nB,P1=1\r\n\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DeleteFileA(RecordFile().c_str());
        if (c.onDisk) Put(RecordFile(), c.onDisk);
        UninstallLog log(2);
        log.SetProductKey("P1");
        ASSERT_TRUE(log.Open(false, false));
        if (c.removeA) {
            EXPECT_TRUE(log.RemoveComponent("A", false));
        }
        EXPECT_TRUE(log.Save());
        EXPECT_EQ(Exists(RecordFile()), c.saved != nullptr);
        if (c.saved) {
            EXPECT_EQ(Get(RecordFile()), c.saved);
        }
        // Opened with the older records converted and deleted: saved the same way.
        UninstallLog again(2);
        again.SetProductKey("P1");
        ASSERT_TRUE(again.Open(true, true));
        EXPECT_EQ(Exists(RecordFile()), c.saved != nullptr);
    }
}

// A record file that is there but cannot be read is not an empty record: a
// save that has nothing to write leaves it as it is.
TEST_F(UninstallLogTest, ARecordThatCannotBeReadIsNotDeletedAsEmpty) {
    const std::string text = Text({"[Install]", "A,P1=1", ""});
    Put(RecordFile(), text);
    HANDLE held = CreateFileA(RecordFile().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    LogCapture capture;
    {
        UninstallLog log(2);
        ASSERT_TRUE(log.Open(false, false));
        EXPECT_FALSE(log.HasInstalledComponents()) << "not read";
        EXPECT_TRUE(log.Save());
    }
    CloseHandle(held);
    EXPECT_EQ(Get(RecordFile()), text);
    const Strings lines = capture.Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "UninstallLog::SaveTo: the record " + RecordFile() + " could not be read; it is left as it is."),
              lines.end());
}

TEST_F(UninstallLogTest, KavrimoLeavesTheToolGroup) {
    const struct {
        const char* name;
        std::string before;
        std::string after;
    } cases[] = {
        {"alone in the group: the group goes",
         Text({"[Install]", "Tools,P1=1", "", "[Tools,P1]", "Kavrimo=1", "", "[Kavrimo_Special]", "Shared=1",
               "InstalledBy=P1", "", "[Tools_Special,P1]", "BaseDir=C:\\Tools", ""}),
         Text({"[Install]", "Kavrimo=1", "", "[Kavrimo_Special]", "Shared=1", "InstalledBy=P1", ""})},
        {"with another tool: the group stays",
         Text({"[Install]", "Tools,P1=1", "", "[Tools,P1]", "Kavrimo,P1=1", "Mon,P1=1", ""}),
         Text({"[Install]", "Tools,P1=1", "Kavrimo,P1=1", "", "[Tools,P1]", "Mon,P1=1", ""})},
        {"not in the group: unchanged",
         Text({"[Install]", "Kavrimo=1", "Tools,P1=1", "", "[Tools,P1]", "Mon,P1=1", ""}),
         Text({"[Install]", "Kavrimo=1", "Tools,P1=1", "", "[Tools,P1]", "Mon,P1=1", ""})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Record record(c.before);
        EXPECT_EQ(record.Saved(), c.after);
    }
}

// Services and ports are listed by name: who lists one is told without
// regard to case, over every product (a shared component once for each),
// and they leave with their component.
TEST_F(UninstallLogTest, ServicesAndPortsAreCountedByNameAndLeaveWithTheirComponent) {
    const std::string text = Text({"[Install]", "A,P1=1", "A,P2=1", "S=1", "", "[S_Special]", "Shared=1",
                                   "InstalledBy=P1,P2", "", "[A_Service,P1]", "AcmeSvc=1", "", "[A_Service,P2]",
                                   "ACMESVC=1", "Other=1", "", "[S_Port]", "IP_Acme=1", "", "[A_Port,P1]",
                                   "ip_acme=1", "Acme1:=1", ""});
    Record record(text, "P1");
    UninstallLog& log = record.log;
    const struct {
        int type;
        const char* item;
        int count;
    } cases[] = {
        {UninstallLog::ItemService, "acmesvc", 2}, {UninstallLog::ItemService, "Other", 1},
        {UninstallLog::ItemService, "IP_Acme", 0}, {UninstallLog::ItemPort, "IP_ACME", 3},
        {UninstallLog::ItemPort, "Acme1:", 1},     {UninstallLog::ItemPort, "AcmeSvc", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        EXPECT_EQ(log.CountItemReferences(c.type, c.item), c.count);
    }
    CStdStringList ports;
    EXPECT_TRUE(log.GetItems(UninstallLog::ItemPort, "A", ports));
    EXPECT_EQ(Names(ports), Strings({"Acme1:", "ip_acme"}));
    EXPECT_TRUE(log.RemoveItem(UninstallLog::ItemPort, "A", "IP_ACME"));
    EXPECT_EQ(log.CountItemReferences(UninstallLog::ItemPort, "IP_Acme"), 2);
    EXPECT_TRUE(log.RemoveComponent("A", false));
    EXPECT_EQ(log.CountItemReferences(UninstallLog::ItemPort, "Acme1:"), 0);
    EXPECT_EQ(log.CountItemReferences(UninstallLog::ItemService, "AcmeSvc"), 1);
    EXPECT_EQ(record.Saved(), Text({"[Install]", "A,P2=1", "S=1", "", "[S_Special]", "Shared=1", "InstalledBy=P1,P2",
                                    "", "[A_Service,P2]", "ACMESVC=1", "Other=1", "", "[S_Port]", "IP_Acme=1", ""}));
}

}  // namespace
