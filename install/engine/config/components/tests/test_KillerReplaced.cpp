// The keys that products' INI lines set in a file: installed by the IniFile
// action as a component's set runs it, removed by the record-driven removal.
// A key that a product added goes with it, a value that it replaced comes
// back while the key still holds the product's own, and a key that several
// products set holds, after a removal, the value of the last one installed
// that is still there; a value that the user wrote after stays.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "ComponentFixture.h"
#include "ConfigFixture.h"
#include "FileUtil.h"
#include "IniFileAction.h"
#include "ImageFiles.h"
#include "Killer.h"
#include "TextFileAction.h"
#include "LinesFile.h"
#include "UninstallLog.h"
#include "win32.h"
#include "winshim/image.h"
#include "winshim/testing.h"

namespace {

using Texts = std::vector<std::string>;

const char kUsers[] = "C:\\Users\\settings.ini";
const char kMade[] = "C:\\Common\\Vendor\\vendor.ini";

class KillerReplaced : public componenttest::OnePartProducts {
protected:
    // The product's part, its lines run one by one as its set runs them.
    static void Install(const std::string& product, const std::vector<std::vector<CStdString>>& lines) {
        InstallPart(product, lines, [](const std::vector<CStdString>& line) { return IniFileAction(line).Perform(); });
    }
};

// The property test's seeds: KEY_HISTORY_SEED runs one alone (the one
// that a failure names), else 1 on, as many as KEY_HISTORY_SEEDS says
// (60 by default).
class KeyHistoryProperty : public KillerReplaced {
protected:
    static unsigned Seed() {
        const char* one = std::getenv("KEY_HISTORY_SEED");
        return one ? static_cast<unsigned>(std::strtoul(one, nullptr, 10)) : 1u;
    }
    static unsigned Seeds() {
        const char* many = std::getenv("KEY_HISTORY_SEEDS");
        if (std::getenv("KEY_HISTORY_SEED")) return 1;
        return many ? static_cast<unsigned>(std::strtoul(many, nullptr, 10)) : 60u;
    }
};

std::vector<CStdString> Update(const std::string& file, const std::string& section, const std::string& key,
                               const std::string& value) {
    return {"UPDATE", file, section, key, value};
}

std::vector<CStdString> Append(const std::string& file, const std::string& section, const std::string& key,
                               const std::string& value) {
    return {"APPEND", file, section, key, value};
}

// The file with the key's line (its first whose text begins with "key=")
// holding value instead.
std::string WithUsersValue(const std::string& file, const std::string& key, const std::string& value) {
    std::string text = imagefiles::Get(file);
    const size_t at = text.find("\n" + key + "=") + 1;
    const size_t end = text.find_first_of("\r\n", at);
    return text.replace(at, end - at, key + "=" + value);
}

// The value that the INI reader reads for the key; "<none>" when the key is
// not there (nor the file).
std::string ValueIn(const std::string& file, const std::string& section, const std::string& key) {
    if (!imagefiles::Exists(file)) return "<none>";
    LinesFile lines(file.c_str(), true);
    CStdString value;
    if (!lines.Read() || !lines.ValueOf(section.c_str(), key.c_str(), value)) return "<none>";
    return value;
}

// A file that was there before the product: what its UPDATE added goes,
// what it replaced comes back byte for byte, also in Windows' win.ini; a
// value that the user wrote after the install stays.
TEST_F(KillerReplaced, AFileThatWasThereGetsBackWhatTheProductReplaced) {
    const std::string winIni = "C:\\WINDOWS\\win.ini";
    const struct {
        const char* name;
        std::string file;
        std::string before;
        std::vector<CStdString> line;
        std::string installed;
        const char* users;  // the user's line that replaces the product's after the install
        std::string after;
    } cases[] = {
        {"a key it added", kUsers, "[Net]\r\nPort=1\r\n", Update(kUsers, "Net", "Server", "zeta"),
         "[Net]\r\nPort=1\r\nServer=zeta\r\n", nullptr, "[Net]\r\nPort=1\r\n"},
        {"a value it replaced", kUsers, "[Net]\r\nServer = \"old host\"  \r\nPort=1\r\n",
         Update(kUsers, "Net", "Server", "zeta"), "[Net]\r\nServer = zeta\r\nPort=1\r\n", nullptr,
         "[Net]\r\nServer = \"old host\"  \r\nPort=1\r\n"},
        {"a value it replaced with one that begins with a blank", kUsers, "[Net]\r\nServer=old\r\n",
         Update(kUsers, "Net", "Server", " zeta"), "[Net]\r\nServer= zeta\r\n", nullptr, "[Net]\r\nServer=old\r\n"},
        {"a value it replaced, the user's after it", kUsers, "[Net]\r\nServer=old\r\nPort=1\r\n",
         Update(kUsers, "Net", "Server", "zeta"), "[Net]\r\nServer=zeta\r\nPort=1\r\n", "Server=mine",
         "[Net]\r\nServer=mine\r\nPort=1\r\n"},
        {"a key it added, the user's value after it", kUsers, "[Net]\r\nPort=1\r\n",
         Update(kUsers, "Net", "Server", "zeta"), "[Net]\r\nPort=1\r\nServer=zeta\r\n", "Server=mine",
         "[Net]\r\nPort=1\r\nServer=mine\r\n"},
        {"a section it added", kUsers, "[User]\r\nMine=1", Update(kUsers, "Net", "Server", "zeta"),
         "[User]\r\nMine=1\r\n[Net]\r\nServer=zeta", nullptr, "[User]\r\nMine=1"},
        {"Windows' default printer in win.ini", winIni,
         "[windows]\r\nload=\r\nrun=\r\ndevice=Office Laser,winspool,Ne00:\r\n",
         Update(winIni, "windows", "device", "PageJet 9,winspool,IP_ZETA9"),
         "[windows]\r\nload=\r\nrun=\r\ndevice=PageJet 9,winspool,IP_ZETA9\r\n", nullptr,
         "[windows]\r\nload=\r\nrun=\r\ndevice=Office Laser,winspool,Ne00:\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Record().Clear();
        imagefiles::Put(c.file, c.before);
        Install("P1", {c.line});
        ASSERT_EQ(imagefiles::Get(c.file), c.installed);
        if (c.users) {
            const std::string own = c.line[3] + "=" + c.line[4];
            std::string edited = c.installed;
            edited.replace(edited.find(own), own.size(), c.users);
            imagefiles::Put(c.file, edited);
        }
        Remove("P1");
        EXPECT_EQ(imagefiles::Get(c.file), c.after);
        EXPECT_TRUE(Record().HoldsNothing());
    }
}

// Two products set one key: in a file where it held a value, in one where
// it was not, and in a file that the first one's line made. Each removal
// leaves the value of the product still installed, the last the value
// before both (or no key, or no file); a value that the user wrote after
// both installs stays through both removals.
TEST_F(KillerReplaced, TwoProductsOnOneKeyLeaveTheValueOfTheOneStillInstalled) {
    const struct {
        const char* name;
        std::string file;
        const char* before;  // null: no file
        std::string original;
    } files[] = {
        {"a value there", kUsers, "[Net]\r\nServer=original\r\n", "original"},
        {"no key there", kUsers, "[User]\r\nMine=1\r\n", "<none>"},
        {"a file that the first one's line made", kMade, nullptr, "<none>"},
    };
    for (const auto& f : files)
        for (const bool firstRemovedFirst : {true, false})
            for (const bool usersValue : {false, true}) {
                SCOPED_TRACE(std::string(f.name) + (firstRemovedFirst ? ", first removed first" : ", second removed first") +
                             (usersValue ? ", the user's value after" : ""));
                Record().Clear();
                imagefiles::RemoveBehindWindows("C:\\Common\\Vendor");
                if (f.before) imagefiles::Put(f.file, f.before);
                Install("P1", {Update(f.file, "Net", "Server", "one")});
                Install("P2", {Update(f.file, "Net", "Server", "two")});
                ASSERT_EQ(ValueIn(f.file, "Net", "Server"), "two");
                if (usersValue) {
                    std::string text = imagefiles::Get(f.file);
                    text.replace(text.find("Server=two"), 10, "Server=mine");
                    imagefiles::Put(f.file, text);
                }
                const char* removed[] = {firstRemovedFirst ? "P1" : "P2", firstRemovedFirst ? "P2" : "P1"};
                Remove(removed[0]);
                EXPECT_EQ(ValueIn(f.file, "Net", "Server"), usersValue ? "mine" : firstRemovedFirst ? "two" : "one");
                Remove(removed[1]);
                EXPECT_EQ(ValueIn(f.file, "Net", "Server"), usersValue ? "mine" : f.original);
                if (!usersValue) {
                    if (f.before) {
                        EXPECT_EQ(imagefiles::Get(f.file), f.before);
                    } else {
                        EXPECT_FALSE(imagefiles::Exists("C:\\Common\\Vendor"));
                    }
                }
                EXPECT_TRUE(Record().HoldsNothing());
            }
}

// A user's file with a key twice in its section, or without a line break
// at its end, in each of its forms: the product's line goes into the key's
// first line, the one that Windows' profile functions read (the supplies
// tool's phone list among them), every other line staying byte for byte,
// and the file keeps ending as it ended; the removal gives it back as it
// was.
TEST_F(KillerReplaced, AKeyTwiceOrAFileWithoutAFinalBreakComesBackAsItWas) {
    const struct {
        const char* name;
        std::string before;
        std::vector<CStdString> line;
        std::string installed;
        const char* read;  // what Windows' profile functions read for the key
    } cases[] = {
        {"UPDATE of a key twice, CR LF", "[Net]\r\nServer=one\r\nPort=1\r\nServer=two\r\n",
         Update(kUsers, "Net", "Server", "zeta"), "[Net]\r\nServer=zeta\r\nPort=1\r\nServer=two\r\n", "zeta"},
        {"APPEND to a list twice, LF with UTF-8's mark", "\xEF\xBB\xBF; mine\n[Net]\nServer=a,b\nServer=c\n",
         {"APPEND", kUsers, "Net", "Server", "zeta"}, "\xEF\xBB\xBF; mine\n[Net]\nServer=a,b,zeta\nServer=c\n",
         "a,b,zeta"},
        {"APPEND of a value that a later list holds", "[Net]\r\nServer=a\r\nServer=b,zeta\r\n",
         {"APPEND", kUsers, "Net", "Server", "zeta"}, "[Net]\r\nServer=a,zeta\r\nServer=b,zeta\r\n", "a,zeta"},
        {"UPDATE of a key twice, no final break", "[Net]\r\nServer=one\r\nServer=two",
         Update(kUsers, "Net", "Server", "zeta"), "[Net]\r\nServer=zeta\r\nServer=two", "zeta"},
        {"a key added, no final break", "[Net]\r\nPort=1", Update(kUsers, "Net", "Server", "zeta"),
         "[Net]\r\nPort=1\r\nServer=zeta", "zeta"},
        {"a section added, no final break, LF with UTF-8's mark", "\xEF\xBB\xBF; mine\n[User]\nMine=1",
         {"APPEND", kUsers, "Net", "Server", "zeta"}, "\xEF\xBB\xBF; mine\n[User]\nMine=1\n[Net]\nServer=zeta",
         "zeta"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Record().Clear();
        imagefiles::Put(kUsers, c.before);
        Install("P1", {c.line});
        EXPECT_EQ(imagefiles::Get(kUsers), c.installed);
        char read[64] = "";
        GetPrivateProfileStringA("Net", "Server", "<none>", read, sizeof read, kUsers);
        EXPECT_STREQ(read, c.read);
        EXPECT_EQ(ValueIn(kUsers, "Net", "Server"), c.read);
        Remove("P1");
        EXPECT_EQ(imagefiles::Get(kUsers), c.before);
        EXPECT_TRUE(Record().HoldsNothing());
    }
}

// A product that the release before lists of its lines installed (in the
// settings file that its lines made: the key that its UPDATE set, listed
// as the key alone, and the value that its APPEND added), then products of
// this release set the key over its value, add to its list and set keys of
// their own. Whatever the order of the removals, each leaves the value of
// the last installed still there, and the last takes the key, the list,
// the file and the folders made for it: what the earlier record lists
// goes with it, when the last of those that set the key leaves; another
// product that that release listed so keeps the key until it leaves.
TEST_F(KillerReplaced, WhatAnEarlierReleaseListedInALinesFileGoesWithTheLastProduct) {
    const std::string file = kMade;
    // As the release before lists its lines, only in a lines file.
    const auto installedEarlier = [&](const std::string& product) {
        Record().SetProductKey(product);
        ASSERT_TRUE(Record().AddComponent("Part", "Install", false));
        for (const char* folder : {"C:\\Common", "C:\\Common\\Vendor"})
            ASSERT_TRUE(Record().AddItem(UninstallLog::ItemMadeFolder, "Part", folder));
        ASSERT_TRUE(Record().AddItem(UninstallLog::ItemIniLinesFile, "Part", file));
        ASSERT_TRUE(Record().AddItem(UninstallLog::ItemIniKey, "Part", file + "|Net|Server"));
        ASSERT_TRUE(Record().AddItem(UninstallLog::ItemIniValue, "Part", file + "|Net|List|,a"));
    };
    const struct {
        const char* name;
        std::vector<std::string> earlier;                         // installed by the release before, in order
        std::vector<std::pair<std::string, std::string>> later;  // this release's: product, its Server value
        std::vector<std::string> removed;                         // in order
        std::vector<std::string> server;                          // Server after each removal
    } cases[] = {
        {"the earlier one removed first", {"P1"}, {{"P2", "b"}}, {"P1", "P2"}, {"b", "<none>"}},
        {"the earlier one removed last", {"P1"}, {{"P2", "b"}}, {"P2", "P1"}, {"a", "<none>"}},
        {"two over it, from the first", {"P1"}, {{"P2", "b"}, {"P3", "c"}}, {"P1", "P2", "P3"}, {"c", "c", "<none>"}},
        {"two over it, the last second", {"P1"}, {{"P2", "b"}, {"P3", "c"}}, {"P1", "P3", "P2"}, {"c", "b", "<none>"}},
        {"two over it, the middle one first", {"P1"}, {{"P2", "b"}, {"P3", "c"}}, {"P2", "P1", "P3"},
         {"c", "c", "<none>"}},
        {"another earlier one lists the key", {"P0", "P1"}, {{"P2", "b"}}, {"P1", "P2", "P0"}, {"b", "a", "<none>"}},
        // The values alone cannot tell which came first: the orders do.
        {"the last over it sets the earlier value again", {"P1"}, {{"P2", "b"}, {"P3", "a"}}, {"P1", "P2", "P3"},
         {"a", "a", "<none>"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Record().Clear();
        imagefiles::RemoveBehindWindows("C:\\Common");
        for (const std::string& product : c.earlier) installedEarlier(product);
        // As that release wrote the file.
        imagefiles::Put(file, "[Net]\r\nServer=a\r\nList=a\r\n");
        for (const auto& later : c.later)
            Install(later.first, {Update(file, "Net", "Server", later.second),
                                  {"APPEND", file, "Net", "List", later.first},
                                  Update(file, "Net", "Port" + later.first, "1")});
        for (size_t step = 0; step < c.removed.size(); ++step) {
            Remove(c.removed[step]);
            EXPECT_EQ(ValueIn(file, "Net", "Server"), c.server[step]) << c.removed[step];
        }
        EXPECT_FALSE(imagefiles::Exists("C:\\Common"));
        EXPECT_TRUE(Record().HoldsNothing());
    }
}

// Products that set a key to values equal to each other's: each removal,
// in any order, hands the value back by the order in which they were set,
// so the key holds the value of the last one installed still there, then
// the user's value before them all.
TEST_F(KillerReplaced, EqualValuesGoBackByTheOrderInWhichTheyWereSet) {
    const std::vector<std::string> values = {"8080", "9090", "8080", "9090"};
    const std::string before = "[Net]\r\nPort=80\r\nMine=1\r\n";
    for (size_t count : {3u, 4u}) {
        std::vector<size_t> order(count);
        for (size_t p = 0; p < count; ++p) order[p] = p;
        do {
            std::string name = std::to_string(count) + " products removed";
            for (size_t p : order) name += " P" + std::to_string(p);
            SCOPED_TRACE(name);
            Record().Clear();
            imagefiles::Put(kUsers, before);
            for (size_t p = 0; p < count; ++p) Install("P" + std::to_string(p), {Update(kUsers, "Net", "Port", values[p])});
            std::set<size_t> installed(order.begin(), order.end());
            for (size_t removed : order) {
                Remove("P" + std::to_string(removed));
                installed.erase(removed);
                EXPECT_EQ(ValueIn(kUsers, "Net", "Port"), installed.empty() ? "80" : values[*installed.rbegin()])
                    << "after P" << removed;
            }
            EXPECT_EQ(imagefiles::Get(kUsers), before);
            EXPECT_TRUE(Record().HoldsNothing());
        } while (std::next_permutation(order.begin(), order.end()));
    }
}

// The user sets the key, while another product's value is in effect, to
// the value of a product below it: that is the user's choice, kept through
// both removals in either order; so is a value of the user's between the
// two installs.
TEST_F(KillerReplaced, AUsersValueEqualToACoveredProductsIsTheUsers) {
    const struct {
        const char* name;
        bool usersAfterBoth;  // else between the two installs
        bool firstRemovedFirst;
        const char* afterFirst;
        const char* afterBoth;
    } cases[] = {
        {"host1 after both, the second removed first", true, false, "host1", "host1"},
        {"host1 after both, the first removed first", true, true, "host1", "host1"},
        {"mine between the installs, the second removed first", false, false, "mine", "mine"},
        {"mine between the installs, the first removed first", false, true, "host2", "mine"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Record().Clear();
        imagefiles::Put(kUsers, "[Net]\r\nServer=orig\r\n");
        Install("P1", {Update(kUsers, "Net", "Server", "host1")});
        if (!c.usersAfterBoth) imagefiles::Put(kUsers, WithUsersValue(kUsers, "Server", "mine"));
        Install("P2", {Update(kUsers, "Net", "Server", "host2")});
        if (c.usersAfterBoth) imagefiles::Put(kUsers, WithUsersValue(kUsers, "Server", "host1"));
        Remove(c.firstRemovedFirst ? "P1" : "P2");
        EXPECT_EQ(ValueIn(kUsers, "Net", "Server"), c.afterFirst);
        Remove(c.firstRemovedFirst ? "P2" : "P1");
        EXPECT_EQ(ValueIn(kUsers, "Net", "Server"), c.afterBoth);
        EXPECT_TRUE(Record().HoldsNothing());
    }
}

// The user's value over a product's that another product's APPEND found
// is the user's from then on, also where the user writes the product's
// value again later: it stays through both removals.
TEST_F(KillerReplaced, AnAppendThatFindsTheUsersValueKeepsItTheUsers) {
    imagefiles::Put(kUsers, "[Net]\r\nServer=orig\r\n");
    Install("P1", {Update(kUsers, "Net", "Server", "host1")});
    imagefiles::Put(kUsers, WithUsersValue(kUsers, "Server", "mine"));
    Install("P2", {Append(kUsers, "Net", "Server", "w")});
    ASSERT_EQ(ValueIn(kUsers, "Net", "Server"), "mine,w");
    imagefiles::Put(kUsers, WithUsersValue(kUsers, "Server", "host1"));
    Remove("P2");
    EXPECT_EQ(ValueIn(kUsers, "Net", "Server"), "host1");
    Remove("P1");
    EXPECT_EQ(ValueIn(kUsers, "Net", "Server"), "host1");
    EXPECT_TRUE(Record().HoldsNothing());
}

// One product sets a key, another APPENDs to the list it holds (or the
// APPEND comes first and the UPDATE sets the key over the list): the
// removal of the UPDATE gives its part back to what it replaced, the
// other's value stays in the list, or leaves what the UPDATE replaced; in
// either order, the key ends as before both (or goes, where the UPDATE
// added it).
TEST_F(KillerReplaced, AnUpdateAndAnAppendOnOneKeyGoBackPartByPart) {
    const struct {
        const char* name;
        const char* before;
        bool appendFirst;
        bool updateRemovedFirst;
        const char* afterFirst;
        const char* afterBoth;
    } cases[] = {
        {"over the user's value, the UPDATE removed first", "[Net]\r\nList=a\r\n", false, true, "a,w", "a"},
        {"over the user's value, the APPEND removed first", "[Net]\r\nList=a\r\n", false, false, "u1", "a"},
        {"a key the UPDATE added, the UPDATE removed first", "[Net]\r\n", false, true, "w", "<none>"},
        {"a key the UPDATE added, the APPEND removed first", "[Net]\r\n", false, false, "u1", "<none>"},
        {"the APPEND first, the UPDATE removed first", "[Net]\r\nList=a\r\n", true, true, "a,w", "a"},
        {"the APPEND first, the APPEND removed first", "[Net]\r\nList=a\r\n", true, false, "u1", "a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Record().Clear();
        imagefiles::Put(kUsers, c.before);
        const std::vector<CStdString> update = Update(kUsers, "Net", "List", "u1"), append = Append(kUsers, "Net", "List", "w");
        Install(c.appendFirst ? "P2" : "P1", {c.appendFirst ? append : update});
        Install(c.appendFirst ? "P1" : "P2", {c.appendFirst ? update : append});
        ASSERT_EQ(ValueIn(kUsers, "Net", "List"), c.appendFirst ? "u1" : "u1,w");
        Remove(c.updateRemovedFirst ? "P1" : "P2");
        EXPECT_EQ(ValueIn(kUsers, "Net", "List"), c.afterFirst);
        Remove(c.updateRemovedFirst ? "P2" : "P1");
        EXPECT_EQ(ValueIn(kUsers, "Net", "List"), c.afterBoth);
        EXPECT_EQ(imagefiles::Get(kUsers), c.before);
        EXPECT_TRUE(Record().HoldsNothing());
    }
}

// Lines whose bytes a record entry must carry as they are: a line ending
// CR CR LF, one with a lone CR in it, a key line without "=" (with blanks
// after its key, too) come back byte for byte; a line with a NUL in it
// cannot be listed: the UPDATE fails, naming it, and leaves the file and
// the record as they were.
TEST_F(KillerReplaced, AValueComesBackByteForByteOrIsNotReplaced) {
    const struct {
        const char* name;
        std::string before;
        bool updated;
    } cases[] = {
        {"a line ending CR CR LF", "[Net]\r\nServer=old\r\r\nPort=1\r\n", true},
        {"a lone CR", "[Net]\r\nServer=old\rPort=1\r\nMine=2\r\n", true},
        {"a key without =", "[Net]\r\nServer\r\nPort=1\r\n", true},
        {"a key without = and blanks after it", "[Net]\r\nServer  \r\nPort=1\r\n", true},
        {"a NUL in the value", std::string("[Net]\r\nServer=ol\0d\r\nPort=1\r\n", 28), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Record().Clear();
        imagefiles::Put(kUsers, c.before);
        Record().SetProductKey("P1");
        ASSERT_TRUE(Record().AddComponent("Part", "Install", false));
        Record().SetCurrentComponent("Part");
        imagefiles::LogCapture log;
        EXPECT_EQ(IniFileAction(Update(kUsers, "Net", "Server", "zeta")).Perform(), c.updated);
        if (c.updated) {
            EXPECT_EQ(ValueIn(kUsers, "Net", "Server"), "zeta");
            Remove("P1");
        } else {
            const std::vector<std::string> lines = log.Lines();
            EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
                return line.find("IniFileAction::setEntries: the line of Server in [Net] of") != std::string::npos;
            }));
            Record().RemoveComponent("Part", false);
        }
        EXPECT_EQ(imagefiles::Get(kUsers), c.before);
        EXPECT_TRUE(Record().HoldsNothing());
    }
}

// Generated sequences: products installed one after the other, each
// setting some of the keys of a file (one that was there, holding some of
// them, or one that the first line makes) to values of its own, then
// removed in a random order; the user writes a key now and then between
// removals. After each removal each key holds the user's value when the
// user wrote one, else the value of the last product installed of those
// still there that set it, else what it held before them all (or none).
TEST_F(KillerReplaced, AfterEachRemovalEachKeyHoldsTheValueOfTheLastInstalledStillThere) {
    const std::vector<std::string> keys = {"A", "B", "C", "D"};
    for (unsigned seed = 1; seed <= 30; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        Record().Clear();
        imagefiles::RemoveBehindWindows("C:\\Common\\Vendor");
        imagefiles::RemoveBehindWindows("C:\\Users");
        const bool there = random() % 3 != 0;
        const std::string file = there ? kUsers : kMade;
        std::map<std::string, std::string> original;
        if (there) {
            std::string text = "; the user's\r\n[S]\r\n";
            for (const std::string& key : keys)
                if (random() % 2) {
                    original[key] = "orig" + key;
                    text += key + "=orig" + key + "\r\n";
                }
            imagefiles::Put(file, text + "Mine=1\r\n");
        }
        const int products = 2 + static_cast<int>(random() % 4);
        // What each product set, in the order of the installs.
        std::vector<std::map<std::string, std::string>> sets(products);
        for (int p = 0; p < products; ++p) {
            std::vector<std::vector<CStdString>> lines;
            for (const std::string& key : keys)
                if (random() % 2 || (p == 0 && key == "A")) {
                    sets[p][key] = "p" + std::to_string(p) + key;
                    lines.push_back(Update(file, "S", key, sets[p][key]));
                }
            std::shuffle(lines.begin(), lines.end(), random);
            Install("P" + std::to_string(p), lines);
        }
        std::vector<int> order(products);
        for (int p = 0; p < products; ++p) order[p] = p;
        std::shuffle(order.begin(), order.end(), random);
        std::set<int> installed(order.begin(), order.end());
        std::map<std::string, std::string> users;
        for (int removed : order) {
            if (random() % 4 == 0) {
                // The user sets a key that the file holds, in its line.
                const std::string key = keys[random() % keys.size()];
                const std::string now = ValueIn(file, "S", key);
                if (now != "<none>") {
                    std::string text = imagefiles::Get(file);
                    const std::string line = "\n" + key + "=" + now + "\r";
                    text.replace(text.find(line), line.size(), "\n" + key + "=user" + key + "\r");
                    imagefiles::Put(file, text);
                    users[key] = "user" + key;
                }
            }
            Remove("P" + std::to_string(removed));
            installed.erase(removed);
            for (const std::string& key : keys) {
                std::string expected = original.count(key) ? original[key] : "<none>";
                for (int p : installed)
                    if (sets[p].count(key)) expected = sets[p][key];
                if (users.count(key)) expected = users[key];
                EXPECT_EQ(ValueIn(file, "S", key), expected) << "key " << key << " after P" << removed;
            }
        }
        EXPECT_TRUE(Record().HoldsNothing());
        if (there) {
            EXPECT_NE(ValueIn(file, "S", "Mine"), "<none>");
        } else if (users.empty()) {
            EXPECT_FALSE(imagefiles::Exists(file));
        }
    }
}

// The history of a key as a model: what it held before the first install
// ("<none>": no key), then each product's UPDATE or APPEND and each value
// that the user wrote, in the order they came; a removal takes its
// product's out. The key holds the value that they make in that order.
struct KeyHistory {
    struct Step {
        int product;  // -1: the user's value
        bool append;
        std::string value;
    };
    std::string original;
    std::vector<Step> steps;

    std::string Value(const std::set<int>& installed) const {
        std::string value = original;
        for (const Step& step : steps) {
            if (step.product >= 0 && !installed.count(step.product)) continue;
            if (!step.append) value = step.value;
            else value = value == "<none>" || value.empty() ? step.value : value + "," + step.value;
        }
        return value;
    }
};

// Generated products (two to five), each setting or APPENDing to some of a
// file's keys, with values equal to each other's among them, installed in
// order and removed in a random order; the user writes a key now and then
// between any two steps (a value that is not the one in effect, often one
// that a product below the last set). After every step each key holds the value that its
// history makes (the value of the last product installed of those still
// there, else the user's last value, else the value before them all, with
// the values that the APPENDs still there added), and every line that is
// no product's stays byte for byte.
TEST_F(KeyHistoryProperty, EachKeyHoldsWhatItsHistoryMakesAfterEveryStep) {
    const std::vector<std::string> keys = {"A", "B", "C"};
    const std::vector<std::string> values = {"8080", "9090", "host1"};
    const std::vector<std::string> usersValues = {"80", "8080", "9090", "host1", "mine"};
    const unsigned first = Seed(), count = Seeds();
    for (unsigned seed = first; seed < first + count; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed) + " (KEY_HISTORY_SEED=" + std::to_string(seed) + " runs it alone)");
        std::mt19937 random(seed);
        Record().Clear();
        std::map<std::string, KeyHistory> history;
        std::string text = "; the user's\r\n[S]\r\n";
        for (const std::string& key : keys) {
            history[key].original = "<none>";
            if (random() % 3 == 0) continue;
            history[key].original = "orig" + key;
            text += key + "=orig" + key + "\r\n";
        }
        text += "Mine=1\r\n";
        imagefiles::Put(kUsers, text);
        // The file without the keys' lines: what no product may change.
        const auto others = [&keys] {
            std::string rest;
            for (const std::string& line : testsupport::SplitLines(imagefiles::Get(kUsers))) {
                bool key = false;
                for (const std::string& name : keys) key = key || line.compare(0, name.size() + 1, name + "=") == 0;
                if (!key) rest += line + "\n";
            }
            return rest;
        };
        const std::string othersBefore = others();
        const int products = 2 + static_cast<int>(random() % 4);
        std::set<int> installed;
        std::string steps;
        const auto check = [&](const std::string& after) {
            for (const std::string& key : keys)
                EXPECT_EQ(ValueIn(kUsers, "S", key), history[key].Value(installed))
                    << "key " << key << " after " << after << "; steps:" << steps;
            EXPECT_EQ(others(), othersBefore) << "after " << after;
        };
        const auto usersEdit = [&] {
            if (random() % 3 != 0) return;
            const std::string key = keys[random() % keys.size()];
            const std::string now = ValueIn(kUsers, "S", key);
            const std::string value = usersValues[random() % usersValues.size()];
            // Only a real change of a key that is there, not to the value in
            // effect (its first entry when APPENDs added more), nor to the
            // value of the last UPDATE still installed on it: written over
            // another value of the user's, no run sees that the user wrote
            // it and not the product.
            std::string top;
            for (const KeyHistory::Step& step : history[key].steps)
                if (step.product >= 0 && !step.append && installed.count(step.product)) top = step.value;
            if (now == "<none>" || now == value || now.substr(0, now.find(',')) == value || top == value) return;
            imagefiles::Put(kUsers, WithUsersValue(kUsers, key, value));
            history[key].steps.push_back({-1, false, value});
            steps += " user " + key + "=" + value;
            check("the user's " + key + "=" + value);
        };
        for (int p = 0; p < products; ++p) {
            usersEdit();
            std::vector<std::vector<CStdString>> lines;
            const std::string name = "P" + std::to_string(p);
            for (const std::string& key : keys) {
                if (random() % 3 == 0) continue;
                const bool append = random() % 3 == 0;
                const std::string value = append ? "w" + std::to_string(p) : values[random() % values.size()];
                lines.push_back(append ? Append(kUsers, "S", key, value) : Update(kUsers, "S", key, value));
                history[key].steps.push_back({p, append, value});
                steps += " " + name + (append ? " APPEND " : " UPDATE ") + key + "=" + value;
            }
            Install(name, lines);
            installed.insert(p);
            check("installing " + name);
        }
        std::vector<int> order(installed.begin(), installed.end());
        std::shuffle(order.begin(), order.end(), random);
        for (int removed : order) {
            usersEdit();
            Remove("P" + std::to_string(removed));
            installed.erase(removed);
            steps += " removed P" + std::to_string(removed);
            check("removing P" + std::to_string(removed));
        }
        EXPECT_TRUE(Record().HoldsNothing());
        if (::testing::Test::HasFailure()) break;
    }
}

// The removal stopped at each of its changes (killed), then run again from
// the record it left: the file and the record end as after a removal never
// stopped. Removed: the product in the middle of three on a key (the one
// above takes over what it replaced), and the last one (its values come
// back, its own key goes). With usersLine, the user writes a line of their
// own at the top of the file between the stop and the run again: it stays,
// and the rest ends as without it. With textLine, the last one also
// APPENDs a text line to the file: the run again takes it where the stop
// left it, and takes no other.
void StopAtEachChange(const std::string& usersLine, const std::string& textLine = "") {
    UninstallLog& installing = GlobalUninstallLog();
    const std::string record = UninstallLog::GetRecordPath().GetFullPath();
    const std::string journal = UninstallLog::GetJournalPath().GetFullPath();
    const std::string before = "[Net]\r\nServer=orig\r\nPort=1\r\n";
    // The record as its file holds it, an entry a line, sorted.
    const auto entries = [&record] {
        Texts lines;
        std::string section;
        for (const std::string& line : testsupport::SplitLines(imagefiles::Get(record))) {
            if (!line.empty() && line[0] == '[') section = line;
            else if (!line.empty()) lines.push_back(section + " " + line);
        }
        std::sort(lines.begin(), lines.end());
        return lines;
    };
    const auto install = [&installing](const std::string& product, const std::vector<std::vector<CStdString>>& lines) {
        installing.SetProductKey(product);
        ASSERT_TRUE(installing.AddComponent("Part", "Install", false));
        installing.SetCurrentComponent("Part");
        for (const std::vector<CStdString>& line : lines) ASSERT_TRUE(IniFileAction(line).Perform()) << line[3];
    };
    const auto removal = [](const std::string& product) {
        UninstallLog log(2);
        log.SetProductKey(product.c_str());
        log.Open(false, false);
        log.SetProductKey(product.c_str());
        Killer killer(&log, "Part", nullptr);
        killer.RemoveAll();
        EXPECT_TRUE(killer.Stayed().empty()) << product;
        log.RemoveComponent("Part", false);
        return log.Save();
    };
    for (const char* removed : {"P2", "P3"}) {
        SCOPED_TRACE(removed);
        installing.Clear();
        imagefiles::Put(kUsers, before);
        install("P1", {Update(kUsers, "Net", "Server", "one")});
        install("P2", {Update(kUsers, "Net", "Server", "two"), Update(kUsers, "Net", "Added", "by two")});
        install("P3", {Update(kUsers, "Net", "Server", "three"), Update(kUsers, "Net", "Port", "3"),
                       Update(kUsers, "Net", "Added", "by three"), Update(kUsers, "Own", "Key", "3")});
        if (!textLine.empty()) {
            ASSERT_TRUE(TextFileAction({"APPEND", kUsers, textLine.c_str()}).Perform());
        }
        ASSERT_TRUE(installing.SaveTo(UninstallLog::GetRecordPath()));
        const std::string installedFile = imagefiles::Get(kUsers), installedRecord = imagefiles::Get(record);
        const Texts installedEntries = entries();
        const auto reset = [&] {
            imagefiles::Put(kUsers, installedFile);
            imagefiles::Put(record, installedRecord);
            DeleteFileA(journal.c_str());
        };
        ASSERT_TRUE(removal(removed));
        const std::string expectedFile = usersLine + imagefiles::Get(kUsers);
        const Texts expectedRecord = entries();
        // The one in the middle changes the record alone.
        ASSERT_NE(expectedRecord, installedEntries);
        EXPECT_EQ(expectedFile == usersLine + installedFile, std::string(removed) == "P2");
        size_t stops = 0;
        for (unsigned k = 1;; ++k) {
            SCOPED_TRACE("stopped at change " + std::to_string(k));
            reset();
            ASSERT_TRUE(winshim::testing::ClearCountedChanges(winshim::ImageRoot()));
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                setenv("WINSHIM_FAULT", ("kill:" + std::to_string(k)).c_str(), 1);
                _exit(removal(removed) ? 0 : 1);
            }
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            if (!WIFSIGNALED(status)) break;
            ++stops;
            imagefiles::Put(kUsers, usersLine + imagefiles::Get(kUsers));
            EXPECT_TRUE(removal(removed));
            EXPECT_EQ(imagefiles::Get(kUsers), expectedFile);
            EXPECT_EQ(entries(), expectedRecord);
        }
        EXPECT_GE(stops, 3u);
    }
}

TEST_F(KillerReplaced, ARemovalStoppedAtEachChangeIsFinishedByARunAgain) { StopAtEachChange(""); }

TEST_F(KillerReplaced, ARemovalStoppedThenTheUsersEditIsFinishedKeyByKey) {
    StopAtEachChange("; the user's own line\r\n");
}

TEST_F(KillerReplaced, ARemovalStoppedThenTheUsersEditTakesTheProductsTextLineOnce) {
    StopAtEachChange("; the user's own line\r\n", "; the product's note");
}

}  // namespace
