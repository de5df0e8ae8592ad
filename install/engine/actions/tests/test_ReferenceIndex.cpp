// The record's index of who lists what, kept as entries come and go, against
// the index that a record read anew makes: over generated runs of the
// record's changes (items of every kind added and removed, in spellings
// that lead to one place; components entered, moved and removed, shared
// ones among them; whole products going; writes through the journal;
// announced items settled; the record saved, and read again with its
// journal folded in), every question answers as it does in a record that
// holds the same entries and was never asked before.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ImageFiles.h"
#include "LinesFile.h"
#include "RecordFixture.h"
#include "UninstallLog.h"
#include "win32.h"

using recordtest::RecordTest;

namespace {

using ReferenceIndexTest = RecordTest;

struct Item {
    int type;
    CStdString text;
};

// The texts asked about, each with the types it may be listed as (a place
// is asked about as one of them, and as one that holds others).
struct Asked {
    CStdString text;
    std::vector<int> types;
    int container;  // the type asked for what lies inside; 0: none
};

// A key that an UPDATE set, or (with a value) a value that an APPEND added
// to the key's list.
CStdString IniLineItem(const char* file, const char* key, const char* appended = nullptr) {
    LinesFile::IniLine line;
    line.file = file;
    line.section = "Settings";
    line.key = key;
    line.appended = appended != nullptr;
    if (appended) line.value = appended;
    return LinesFile::ItemOf(line);
}

CStdString IniHeaderItem(const char* file) {
    LinesFile::IniHeader header;
    header.file = file;
    header.section = "settings";
    return LinesFile::ItemOf(header);
}

CStdString IniSetItem(const char* file, const char* own) {
    LinesFile::IniSet set;
    set.file = file;
    set.section = "Settings";
    set.key = "Port";
    set.replaced = true;
    set.before = "80";
    set.own = own;
    return LinesFile::ItemOf(set);
}

const char kIni[] = "C:\\Program Files\\Acme\\acme.ini";
const char kIniShort[] = "C:\\PROGRA~1\\acme\\ACME.INI";

std::vector<Asked> Universe() {
    const std::vector<int> paths = {UninstallLog::ItemFile,        UninstallLog::ItemFolder,
                                    UninstallLog::ItemMadeFolder,  UninstallLog::ItemLinesFile,
                                    UninstallLog::ItemIniLinesFile, UninstallLog::ItemLink,
                                    UninstallLog::ItemLinkFolder};
    const std::vector<int> registry = {UninstallLog::ItemRegKey, UninstallLog::ItemRegValue};
    std::vector<Asked> asked;
    for (const char* path : {"C:\\Program Files\\Acme\\a.txt", "c:\\program files\\ACME\\A.TXT",
                             "C:\\PROGRA~1\\Acme\\a.txt", "C:\\Program Files\\Acme\\sub\\..\\a.txt",
                             "C:\\Program Files\\Acme\\b.dll", "C:\\Program Files\\Acme", "c:\\program files\\acme\\",
                             "C:\\Program Files\\Acme\\sub", kIni, kIniShort})
        asked.push_back({path, paths, UninstallLog::ItemFolder});
    for (const char* key : {"HKLM,Software\\Acme", "HKEY_LOCAL_MACHINE,SOFTWARE\\acme", "HKLM,Software\\Acme\\Sub"})
        asked.push_back({key, registry, UninstallLog::ItemRegKey});
    for (const char* value : {"HKLM,Software\\Acme,Port", "HKEY_LOCAL_MACHINE,software\\ACME,port"})
        asked.push_back({value, registry, 0});
    for (const char* file : {kIni, kIniShort}) {
        asked.push_back({IniLineItem(file, "Port"), {UninstallLog::ItemIniKey}, UninstallLog::ItemIniKey});
        asked.push_back({IniLineItem(file, "port"), {UninstallLog::ItemIniKey}, 0});
        asked.push_back({IniLineItem(file, "List"), {UninstallLog::ItemIniKey}, UninstallLog::ItemIniKey});
        asked.push_back({IniLineItem(file, "List", "one"), {UninstallLog::ItemIniValue}, 0});
        asked.push_back({IniHeaderItem(file), {UninstallLog::ItemIniHeader}, UninstallLog::ItemIniHeader});
        asked.push_back({IniSetItem(file, "8080"), {UninstallLog::ItemIniReplaced}, 0});
    }
    for (const char* name : {"AcmeSvc", "acmesvc"}) asked.push_back({name, {UninstallLog::ItemService}, 0});
    for (const char* name : {"IP_Acme", "ip_acme"}) asked.push_back({name, {UninstallLog::ItemPort}, 0});
    asked.push_back({"Acme Monitor", {UninstallLog::ItemMonitor}, 0});
    return asked;
}

// The types asked about a text: those whose questions differ (a place is
// counted alike whatever the type it is asked as).
std::vector<int> AskedTypes(const Asked& asked) {
    if (asked.types.size() < 3) return asked.types;
    return {UninstallLog::ItemFile, UninstallLog::ItemFolder, UninstallLog::ItemIniLinesFile};
}

std::string S(const CStdString& text) { return text; }

std::string Describe(const UninstallLog::ItemReference& who) {
    return S(who.component) + "|" + S(who.product) + "|" + (who.shared ? "s" : "-") + "|" +
           std::to_string(who.itemType) + "|" + S(who.item);
}

// Every answer of the index about the texts asked, as one text.
std::string Answers(UninstallLog& log, const std::vector<Asked>& universe) {
    std::ostringstream out;
    for (const Asked& asked : universe) {
        out << asked.text << ": [" << log.IndexedPlaceOf(asked.types[0], asked.text) << "]";
        std::vector<UninstallLog::ItemReference> who;
        log.WhoLists(asked.types[0], asked.text, who);
        for (const auto& one : who) out << " " << Describe(one);
        for (int type : AskedTypes(asked))
            out << " " << type << ":" << log.CountItemReferences(type, asked.text) << log.IsListedAs(type, asked.text);
        if (asked.container) {
            std::vector<std::pair<CStdString, UninstallLog::ItemReference>> inside;
            log.GetItemsInside(asked.container, asked.text, inside);
            for (const auto& one : inside) out << " {" << one.first << "} " << Describe(one.second);
        }
        out << "\n";
    }
    return out.str();
}

// The answers of a record that holds the same entries, read from what a
// save of this one writes, and asked for the first time.
std::string AnswersAnew(UninstallLog& log, const std::vector<Asked>& universe) {
    const char kCopy[] = "C:\\copy.ulf";
    DeleteFileA(kCopy);
    UninstallLog copy(2);
    if (!log.HoldsNothing()) {
        EXPECT_TRUE(log.SaveTo(PathObject(kCopy)));
        EXPECT_TRUE(copy.Read(kCopy));
    }
    return Answers(copy, universe);
}

class ChangeRun {
public:
    ChangeRun(UninstallLog& log, unsigned seed) : log(log), random(seed) {}

    // One change of the record, picked at random; its description.
    std::string Step() {
        // A product makes several changes in a row, as its run does.
        if (Below(8) == 0) log.SetProductKey(Pick({"P1", "P2", "P3", "p1"}));
        const int kind = Below(100);
        if (kind < 36) {
            const Item item = AnyItem();
            const CStdString component = AnyComponent();
            log.AddItem(item.type, component, item.text);
            return "AddItem " + Tell(item) + " of " + S(component);
        }
        if (kind < 50) {
            const Item item = AnyItem();
            const CStdString component = AnyComponent();
            log.RemoveItem(item.type, component, item.text);
            return "RemoveItem " + Tell(item) + " of " + S(component);
        }
        if (kind < 64) {
            const CStdString component = AnyComponent();
            const CStdString parent = Below(3) == 0 ? CStdString("Install") : AnyComponent();
            log.AddComponent(component, parent, component == "S" || component == "T");
            return "AddComponent " + S(component) + " under " + S(parent);
        }
        if (kind < 72) {
            const CStdString component = AnyComponent();
            const bool reference = Below(4) == 0;
            log.RemoveComponent(component, reference);
            return "RemoveComponent " + S(component) + (reference ? " (reference)" : "");
        }
        if (kind < 75) {
            const CStdString component = AnyComponent();
            const CStdString parent = Below(2) ? CStdString("Install") : AnyComponent();
            log.RemoveEntry(component, parent);
            return "RemoveEntry " + S(component) + " under " + S(parent);
        }
        if (kind < 78) {
            const CStdString component = AnyComponent();
            const CStdString from = Below(2) ? CStdString("Install") : AnyComponent();
            const CStdString to = Below(2) ? CStdString("Install") : AnyComponent();
            log.ChangeComponent(component, from, to, Below(2) == 0);
            return "ChangeComponent " + S(component) + " from " + S(from) + " to " + S(to);
        }
        if (kind < 82) {
            const CStdString component = AnyComponent();
            const CStdString key = Pick({"Shared", "InstalledBy", "OwnItemsListed"});
            const CStdString value = Pick({"1", "0", "P1", "P2,p1", ""});
            log.SetSpecial(component, key, value);
            return "SetSpecial " + S(component) + " " + S(key) + "=" + S(value);
        }
        if (kind < 87) {
            // A removal's step: its own entry goes, and another's lists an
            // item from now on, in one write.
            const Item own = AnyItem();
            const Item handed = AnyItem();
            std::vector<UninstallLog::ItemReference> who;
            log.WhoLists(own.type, own.text, who);
            std::vector<UninstallLog::OthersEntry> others;
            if (!who.empty())
                others.push_back({who[Below(static_cast<int>(who.size()))],
                                  {handed.type, handed.text, UninstallLog::CodeOf(handed.type)}});
            const CStdString component = AnyComponent();
            log.WriteThrough(component, {{own.type, own.text, ""}}, others);
            return "WriteThrough " + Tell(own) + " of " + S(component) + (others.empty() ? "" : " and " + Tell(handed));
        }
        if (kind < 93) {
            std::vector<UninstallLog::Announcement> announced(1 + Below(3));
            std::string told = "Announce";
            const CStdString component = AnyComponent();
            for (UninstallLog::Announcement& one : announced) {
                const Item item = AnyItem();
                log.AnnounceItem(item.type, component, item.text, Below(2) == 0, one);
                told += " " + Tell(item);
            }
            log.Announce(announced);
            for (UninstallLog::Announcement& one : announced) one.made = Below(2) == 0;
            log.Settle(announced);
            return told + " of " + S(component);
        }
        if (kind < 96) {
            log.Save();
            return "Save";
        }
        // Read again: the journal folded in.
        log.SetJournal(false);
        log.Clear();
        log.Open(false, false);
        log.SetJournal(true);
        return "Open";
    }

    int Below(int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); }

private:
    CStdString Pick(std::initializer_list<const char*> choices) {
        return *(choices.begin() + Below(static_cast<int>(choices.size())));
    }
    CStdString AnyComponent() { return Pick({"A", "B", "C", "D", "a", "S", "T"}); }
    Item AnyItem() {
        static const std::vector<Asked> universe = Universe();
        const Asked& asked = universe[Below(static_cast<int>(universe.size()))];
        return {asked.types[Below(static_cast<int>(asked.types.size()))], asked.text};
    }
    static std::string Tell(const Item& item) { return std::to_string(item.type) + ":" + S(item.text); }

    UninstallLog& log;
    std::mt19937 random;
};

TEST_F(ReferenceIndexTest, AnswersAsARecordReadAnewThroughEveryChange) {
    ASSERT_TRUE(CreateDirectoryA("C:\\Program Files\\Acme", nullptr));
    const std::vector<Asked> universe = Universe();
    for (unsigned seed : {1u, 2u, 3u}) {
        DeleteFileA(UninstallLog::GetRecordPath().GetFullPath().c_str());
        DeleteFileA(UninstallLog::GetJournalPath().GetFullPath().c_str());
        UninstallLog log(2);
        log.SetProductKey("P1");
        log.Open(false, false);
        log.SetJournal(true);
        ChangeRun run(log, seed);
        std::vector<std::string> steps;
        for (int step = 0; step < 160; ++step) {
            steps.push_back(run.Step());
            // Several changes may come between two questions.
            if (run.Below(3) == 0) continue;
            const std::string kept = Answers(log, universe);
            const std::string anew = AnswersAnew(log, universe);
            if (kept != anew) {
                std::string trail;
                for (const std::string& one : steps) trail += "\n\t" + one;
                ADD_FAILURE() << "seed " << seed << ", step " << step << trail;
                ASSERT_EQ(kept, anew);
            }
        }
        log.SetJournal(false);
    }
}

}  // namespace

namespace {

// Changes of the tree of components, each followed by the questions: the
// counts of the file that each component lists, as a record read anew
// gives them.
TEST_F(ReferenceIndexTest, ComponentsReachedAndLeftAsTheirEntriesComeAndGo) {
    const struct {
        const char* name;
        std::function<void(UninstallLog&)> change;
        int a, b, c;  // how many list the files of A, B and C afterwards
    } cases[] = {
        {"a component's removal takes the one below it", [](UninstallLog& log) { log.RemoveComponent("A", false); },
         0, 0, 1},
        {"an entry's removal takes the one below it", [](UninstallLog& log) { log.RemoveEntry("A", "Install"); }, 0,
         0, 1},
        {"one listed under two parents stays with the other",
         [](UninstallLog& log) {
             log.AddComponent("B", "C", false);
             log.CountItemReferences(UninstallLog::ItemFile, "C:\\b.txt");
             log.RemoveComponent("A", false);
         },
         0, 1, 1},
        {"an entry made reaches what is below it",
         [](UninstallLog& log) {
             log.RemoveEntry("B", "A");
             log.CountItemReferences(UninstallLog::ItemFile, "C:\\b.txt");
             log.AddComponent("B", "C", false);
         },
         1, 1, 1},
        {"a cycle below the entry that goes goes with it",
         [](UninstallLog& log) {
             log.AddComponent("A", "B", false);
             log.CountItemReferences(UninstallLog::ItemFile, "C:\\b.txt");
             log.RemoveEntry("A", "Install");
         },
         0, 0, 1},
        {"a component made shared by another product is walked by its section",
         [](UninstallLog& log) {
             log.SetProductKey("P2");
             log.AddComponent("D", "Install", false);
             log.AddComponent("S", "Install", true);
             log.AddItem(UninstallLog::ItemFile, "S", "C:\\a.txt");
         },
         2, 1, 1},
        {"a component shared no more is walked as the entries name it",
         [](UninstallLog& log) {
             log.AddComponent("S", "Install", true);
             log.AddItem(UninstallLog::ItemFile, "S", "C:\\b.txt");
             log.CountItemReferences(UninstallLog::ItemFile, "C:\\b.txt");
             log.SetSpecial("S", "Shared", "0");
         },
         1, 2, 1},
        {"a product that installed a shared component no more",
         [](UninstallLog& log) {
             log.AddComponent("S", "Install", true);
             log.AddItem(UninstallLog::ItemFile, "S", "C:\\b.txt");
             log.CountItemReferences(UninstallLog::ItemFile, "C:\\b.txt");
             log.SetSpecial("S", "InstalledBy", "P2");
         },
         1, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UninstallLog log(2);
        log.SetProductKey("P1");
        log.AddComponent("A", "Install", false);
        log.AddComponent("B", "A", false);
        log.AddComponent("C", "Install", false);
        log.AddItem(UninstallLog::ItemFile, "A", "C:\\a.txt");
        log.AddItem(UninstallLog::ItemFile, "B", "C:\\b.txt");
        log.AddItem(UninstallLog::ItemFile, "C", "C:\\c.txt");
        ASSERT_EQ(log.CountItemReferences(UninstallLog::ItemFile, "C:\\b.txt"), 1);
        c.change(log);
        EXPECT_EQ(log.CountItemReferences(UninstallLog::ItemFile, "C:\\a.txt"), c.a);
        EXPECT_EQ(log.CountItemReferences(UninstallLog::ItemFile, "C:\\b.txt"), c.b);
        EXPECT_EQ(log.CountItemReferences(UninstallLog::ItemFile, "C:\\c.txt"), c.c);
        const std::vector<Asked> files = {{"C:\\a.txt", {UninstallLog::ItemFile}, 0},
                                          {"C:\\b.txt", {UninstallLog::ItemFile}, 0},
                                          {"C:\\c.txt", {UninstallLog::ItemFile}, 0}};
        EXPECT_EQ(Answers(log, files), AnswersAnew(log, files));
    }
}

}  // namespace

namespace {

// An install enters an item and asks about the next, key after key: the
// index follows each entry as it comes, and walks no product again for it
// (each walk that meets the record's cycle says so once), whatever the
// sections the entries make.
TEST_F(ReferenceIndexTest, EntriesThatComeWalkNoProductAgain) {
    const std::string cyclic =
        recordtest::Text({"[Install]", "A,P1=1", "C,P2=1", "", "[A,P1]", "B,P1=1", "", "[B,P1]", "A,P1=1", "",
                          "[C,P2]", "D,P2=1", "", "[D,P2]", "C,P2=1", ""});
    recordtest::Record record(cyclic);
    UninstallLog& log = record.log;
    EXPECT_EQ(log.CountItemReferences(UninstallLog::ItemFile, "C:\\a.txt"), 0);
    imagefiles::LogCapture capture;
    for (int key = 0; key < 20; ++key) {
        const CStdString item = IniLineItem(kIni, ("Key" + std::to_string(key)).c_str());
        EXPECT_EQ(log.CountItemReferences(UninstallLog::ItemIniKey, item), 0);
        EXPECT_TRUE(log.AddItem(UninstallLog::ItemIniKey, key % 2 ? "B" : "A", item));
        EXPECT_TRUE(log.SetSpecial("A", "UninstallLinesRan", std::to_string(key)));
        EXPECT_EQ(log.CountItemReferences(UninstallLog::ItemIniKey, item), 1);
    }
    EXPECT_TRUE(capture.Lines().empty());
}

}  // namespace
