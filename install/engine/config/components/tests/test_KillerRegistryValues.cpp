// The registry values that products' RegistryEntry ADDs wrote: installed by
// the registry action as a component's set runs it, removed by the
// record-driven removal. A value that was not there goes with the product,
// one that it replaced comes back exactly (type and bytes) while the value
// still holds what the product wrote, and a value that several products
// wrote holds, after each removal, the value of the last one installed that
// is still there; a value that the user wrote after stays.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "ComponentFixture.h"
#include "ConfigFixture.h"
#include "ImageFiles.h"
#include "Killer.h"
#include "RegistryAction.h"
#include "RegistryHistory.h"
#include "RegistryTestUtil.h"
#include "UninstallLog.h"
#include "win32.h"
#include "winshim/image.h"
#include "winshim/testing.h"

namespace {

using testutil::GetRawValue;
using testutil::KeyPresent;
using testutil::RawValue;
using testutil::SetRawValue;

const char kKey[] = "Software\\Zeta\\Print";
const char kName[] = "Port";

class KillerRegistryValues : public componenttest::OnePartProducts {
protected:
    // The product's part, its ADDs run one by one as its set runs them.
    static void Install(const std::string& product, const std::vector<std::vector<CStdString>>& lines) {
        InstallPart(product, lines, [](const std::vector<CStdString>& line) { return RegistryAction(line).Perform(); });
    }
};

std::vector<CStdString> Add(const std::string& type, const std::string& data) {
    return {"ADD", "HKLM", kKey, kName, type.c_str(), data.c_str()};
}

std::string Text(const std::string& text) { return text + std::string(1, '\0'); }
std::string Dword(DWORD n) { return std::string(reinterpret_cast<const char*>(&n), sizeof n); }

struct Held {
    bool there;
    DWORD type;
    std::string bytes;
};
const Held kNone{false, REG_NONE, ""};

void DeleteValue() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
    RegDeleteValueA(key, kName);
    RegCloseKey(key);
}

void Put(const Held& held) {
    DeleteValue();
    if (held.there) {
        ASSERT_TRUE(SetRawValue(HKEY_LOCAL_MACHINE, kKey, kName, held.type, held.bytes));
    }
}

std::string Show(const RawValue& value) {
    if (!value.found) return "<none>";
    std::string shown = std::to_string(value.type) + ":";
    for (unsigned char c : value.bytes) shown += "0123456789ABCDEF"[c >> 4], shown += "0123456789ABCDEF"[c & 15];
    return shown;
}
std::string Show(const Held& held) {
    RawValue value;
    value.found = held.there;
    value.type = held.type;
    value.bytes = held.bytes;
    return Show(value);
}
std::string Now() { return Show(GetRawValue(HKEY_LOCAL_MACHINE, kKey, kName)); }

// One product over what was there: what the value held comes back exactly,
// of any type; a value that was not there goes with its key; one that the
// user changed or took after the install stays as the user left it.
TEST_F(KillerRegistryValues, OneProductGivesBackWhatItsWriteReplaced) {
    const struct {
        const char* name;
        Held before;
        std::vector<CStdString> line;
        Held installed;
        const Held* users;  // what the user made of it after the install
        Held after;
    } cases[] = {
        {"a string over the user's string", {true, REG_SZ, Text("9100")}, Add("STR", "IP_ZETA"),
         {true, REG_SZ, Text("IP_ZETA")}, nullptr, {true, REG_SZ, Text("9100")}},
        {"a value that was not there", kNone, Add("STR", "IP_ZETA"), {true, REG_SZ, Text("IP_ZETA")}, nullptr,
         kNone},
        {"a number over binary bytes", {true, REG_BINARY, std::string("\x01\x00\xff\x7f", 4)}, Add("DWORD", "7"),
         {true, REG_DWORD, Dword(7)}, nullptr, {true, REG_BINARY, std::string("\x01\x00\xff\x7f", 4)}},
        {"binary bytes over a number", {true, REG_DWORD, Dword(5)}, Add("BINARY", "0A0B00"),
         {true, REG_BINARY, std::string("\x0A\x0B\x00", 3)}, nullptr, {true, REG_DWORD, Dword(5)}},
        {"a string over a multi-string", {true, REG_MULTI_SZ, std::string("a\0bc\0\0", 6)}, Add("STR", "x"),
         {true, REG_SZ, Text("x")}, nullptr, {true, REG_MULTI_SZ, std::string("a\0bc\0\0", 6)}},
        {"an expandable string over another", {true, REG_EXPAND_SZ, Text("%SystemRoot%\\a")},
         Add("STRX", "%ProgramFiles%\\b"), {true, REG_EXPAND_SZ, Text("%ProgramFiles%\\b")}, nullptr,
         {true, REG_EXPAND_SZ, Text("%SystemRoot%\\a")}},
        {"a string over a value of no data", {true, REG_NONE, ""}, Add("STR", "x"), {true, REG_SZ, Text("x")},
         nullptr, {true, REG_NONE, ""}},
        {"the same string over itself", {true, REG_SZ, Text("abc")}, Add("STR", "abc"),
         {true, REG_SZ, Text("abc")}, nullptr, {true, REG_SZ, Text("abc")}},
        {"a value the user changed after", {true, REG_SZ, Text("9100")}, Add("STR", "IP_ZETA"),
         {true, REG_SZ, Text("IP_ZETA")}, new Held{true, REG_SZ, Text("mine")}, {true, REG_SZ, Text("mine")}},
        {"a value the user changed to another type", kNone, Add("DWORD", "1"), {true, REG_DWORD, Dword(1)},
         new Held{true, REG_SZ, Text("1")}, {true, REG_SZ, Text("1")}},
        {"a value the user took after", {true, REG_SZ, Text("9100")}, Add("STR", "IP_ZETA"),
         {true, REG_SZ, Text("IP_ZETA")}, &kNone, kNone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Record().Clear();
        DeleteValue();
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, kKey);
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\Zeta");
        Put(c.before);
        Install("P1", {c.line});
        EXPECT_EQ(Now(), Show(c.installed));
        if (c.users) Put(*c.users);
        Remove("P1");
        EXPECT_EQ(Now(), Show(c.after));
        // A key that the install made goes with the value that it held; one
        // that held the value before stays, also when the user took it.
        EXPECT_EQ(KeyPresent(HKEY_LOCAL_MACHINE, "Software\\Zeta"), c.after.there || c.before.there);
        EXPECT_TRUE(Record().HoldsNothing());
        if (c.users && c.users != &kNone) delete c.users;
    }
}

// Products that write one value, some of them the same bytes, installed in
// one order and removed in every order, the user changing the value at one
// point between the steps (to a product's value among others): after every
// step the value holds the value of the last product installed that is still
// there, written after the user's last change, else the user's last value,
// else the value before the first install.
TEST_F(KillerRegistryValues, SeveralProductsLeaveTheLastOnesValueWhateverTheOrder) {
    const std::vector<std::string> products{"P1", "P2", "P3"};
    const std::vector<std::string> values{"8080", "9090", "8080"};
    const std::vector<Held> befores{kNone, {true, REG_SZ, Text("80")}};
    const std::vector<std::string> usersValues{"8080", "9090", "7070"};
    std::vector<size_t> order{0, 1, 2};
    int scenarios = 0;
    for (const Held& before : befores) {
        // The step after which the user changes the value (-1: never): 0 to 2
        // after each install, 3 to 5 after each removal.
        for (int userAt = -1; userAt < 6; ++userAt) {
            for (size_t user = 0; user < (userAt < 0 ? 1 : usersValues.size()); ++user) {
                std::sort(order.begin(), order.end());
                do {
                    Record().Clear();
                    Put(before);
                    // The writes in effect, the latest last ("" for the user's).
                    std::vector<std::pair<std::string, Held>> model;
                    if (before.there) model.emplace_back("", before);
                    std::string trace = "before " + Show(before);
                    const auto expected = [&]() { return model.empty() ? Show(kNone) : Show(model.back().second); };
                    const auto userStep = [&](int step) {
                        if (step != userAt) return true;
                        const Held mine{true, REG_SZ, Text(usersValues[user])};
                        // A change that leaves the value as it is is none.
                        if (Now() == Show(mine)) return false;
                        Put(mine);
                        model.emplace_back("", mine);
                        trace += ", user " + usersValues[user];
                        return true;
                    };
                    bool done = true;
                    for (size_t i = 0; i < products.size() && done; ++i) {
                        Install(products[i], {Add("STR", values[i])});
                        model.emplace_back(products[i], Held{true, REG_SZ, Text(values[i])});
                        trace += ", install " + products[i];
                        done = userStep(static_cast<int>(i));
                    }
                    for (size_t i = 0; i < order.size() && done; ++i) {
                        const std::string& product = products[order[i]];
                        Remove(product);
                        model.erase(std::find_if(model.begin(), model.end(),
                                                 [&](const auto& write) { return write.first == product; }));
                        trace += ", remove " + product;
                        ASSERT_EQ(Now(), expected()) << trace;
                        done = userStep(static_cast<int>(3 + i));
                    }
                    if (!done) continue;
                    EXPECT_TRUE(Record().HoldsNothing()) << trace;
                    ++scenarios;
                } while (std::next_permutation(order.begin(), order.end()));
            }
        }
    }
    // Some user's changes change nothing, and are none.
    EXPECT_GT(scenarios, 150);
}

// A value whose bytes cannot be read is not written over (the ADD fails,
// naming it); one that cannot be read at the removal stays listed, and a run
// again gives it back.
TEST_F(KillerRegistryValues, AValueThatCannotBeReadIsNeitherWrittenNorTakenForGone) {
    const Held users{true, REG_SZ, Text("9100")};
    Put(users);
    Record().SetProductKey("P1");
    ASSERT_TRUE(Record().AddComponent("Part", "Install", false));
    Record().SetCurrentComponent("Part");
    {
        testutil::LogCapture log;
        winshim::testing::ScopedFailingRegistryReads failing("HKLM\\Software\\Zeta\\Print", ERROR_ACCESS_DENIED, false);
        ASSERT_TRUE(failing.armed());
        EXPECT_FALSE(RegistryAction(Add("STR", "IP_ZETA")).Perform());
        const std::vector<std::string> lines = log.Lines();
        EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                               [](const std::string& line) {
                                   return line.find("RegistryAction::addKey: the value Port of key "
                                                    "HKLM\\Software\\Zeta\\Print cannot be read") == 0;
                               }),
                  lines.end());
    }
    EXPECT_EQ(Now(), Show(users));
    Install("P1", {Add("STR", "IP_ZETA")});
    {
        winshim::testing::ScopedFailingRegistryReads failing("HKLM\\Software\\Zeta\\Print", ERROR_ACCESS_DENIED, false);
        ASSERT_TRUE(failing.armed());
        Killer killer(&Record(), "Part", nullptr);
        killer.RemoveAll();
        EXPECT_EQ(killer.Stayed(), std::vector<CStdString>{std::string("HKLM,") + kKey + "," + kName});
    }
    EXPECT_EQ(Now(), Show(Held{true, REG_SZ, Text("IP_ZETA")}));
    Remove("P1");
    EXPECT_EQ(Now(), Show(users));
    EXPECT_TRUE(Record().HoldsNothing());
}

// Earlier releases' records list a value without its writes: it goes at the
// removal as before, and stays while another component lists it so.
TEST_F(KillerRegistryValues, ARecordWithoutWritesRemovesAsBefore) {
    Put({true, REG_SZ, Text("9100")});
    for (const char* product : {"P1", "P2"}) {
        Record().SetProductKey(product);
        ASSERT_TRUE(Record().AddComponent("Part", "Install", false));
        ASSERT_TRUE(Record().AddItem(UninstallLog::ItemRegValue, "Part", std::string("HKLM,") + kKey + "," + kName));
    }
    // A product of this release wrote it over them.
    Install("P3", {Add("STR", "IP_ZETA")});
    Remove("P3");
    EXPECT_EQ(Now(), Show(Held{true, REG_SZ, Text("IP_ZETA")}));
    Remove("P1");
    EXPECT_EQ(Now(), Show(Held{true, REG_SZ, Text("IP_ZETA")}));
    Remove("P2");
    EXPECT_EQ(Now(), Show(kNone));
}

// The removal stopped at each of its changes (killed), then run again from
// the record it left: the value and the record end as after a removal never
// stopped, nothing put back twice. Removed: the product in the middle of
// three (the one above takes over what it replaced: the record alone
// changes), the last one (its value comes back), and the last one after the
// user changed the value (it stays; the write below is marked).
TEST_F(KillerRegistryValues, ARemovalStoppedAtEachChangeIsFinishedByARunAgain) {
    const std::string record = UninstallLog::GetRecordPath().GetFullPath();
    const std::string journal = UninstallLog::GetJournalPath().GetFullPath();
    const auto entries = componenttest::RecordFileEntries;
    const auto removal = [](const std::string& product) {
        UninstallLog log(2);
        log.SetProductKey(product.c_str());
        log.Open(false, false);
        log.SetProductKey(product.c_str());
        Killer killer(&log, "Part", nullptr);
        killer.RemoveAll();
        const bool done = killer.Stayed().empty();
        log.RemoveComponent("Part", false);
        return log.Save() && done;
    };
    const struct {
        const char* removed;
        const char* users;  // the user's value after the installs
        bool alone;         // P1 alone, over no value: the value and its keys go
    } cases[] = {{"P2", nullptr, false}, {"P3", nullptr, false}, {"P3", "mine", false}, {"P1", nullptr, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.removed) + (c.users ? " after the user's change" : "") + (c.alone ? " alone" : ""));
        Forget();
        DeleteValue();
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, kKey);
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\Zeta");
        if (!c.alone) Put({true, REG_SZ, Text("orig")});
        Install("P1", {Add("STR", "one")});
        if (!c.alone) {
            Install("P2", {Add("STR", "two")});
            Install("P3", {Add("STR", "three")});
        }
        if (c.users) Put({true, REG_SZ, Text(c.users)});
        ASSERT_TRUE(Record().SaveTo(UninstallLog::GetRecordPath()));
        const std::string installedValue = Now(), installedRecord = imagefiles::Get(record);
        const std::vector<std::string> installedEntries = entries();
        const RawValue installed = GetRawValue(HKEY_LOCAL_MACHINE, kKey, kName);
        const auto reset = [&] {
            Put({true, installed.type, installed.bytes});
            EXPECT_TRUE(KeyPresent(HKEY_LOCAL_MACHINE, kKey));
            imagefiles::Put(record, installedRecord);
            DeleteFileA(journal.c_str());
        };
        ASSERT_TRUE(removal(c.removed));
        const std::string expectedValue = Now();
        const std::vector<std::string> expectedRecord = entries();
        ASSERT_NE(expectedRecord, installedEntries);
        EXPECT_EQ(expectedValue, c.alone ? Show(kNone)
                                         : Show(Held{true, REG_SZ, Text(c.users ? c.users
                                                                        : std::string(c.removed) == "P2" ? "three"
                                                                                                         : "two")}));
        size_t stops = 0;
        for (unsigned k = 1;; ++k) {
            SCOPED_TRACE("stopped at change " + std::to_string(k));
            reset();
            const int killed = testsupport::RunKilledAtChange(k, [&] { removal(c.removed); });
            ASSERT_GE(killed, 0);
            if (killed == 0) break;
            ++stops;
            EXPECT_TRUE(removal(c.removed));
            EXPECT_EQ(Now(), expectedValue);
            EXPECT_EQ(entries(), expectedRecord);
            EXPECT_EQ(KeyPresent(HKEY_LOCAL_MACHINE, "Software\\Zeta"), !c.alone);
        }
        EXPECT_GE(stops, 2u);
    }
}

// An install stopped at each of its changes (killed, its record kept in the
// journal as an install keeps it), then removed: the value is as it was
// before the install, whether it was there or not.
TEST_F(KillerRegistryValues, AnInstallStoppedAtEachChangeIsUndoneByTheRemoval) {
    const std::string record = UninstallLog::GetRecordPath().GetFullPath();
    const std::string journal = UninstallLog::GetJournalPath().GetFullPath();
    for (const Held& before : {Held{true, REG_BINARY, std::string("\x01\x00", 2)}, kNone}) {
        SCOPED_TRACE(Show(before));
        size_t stops = 0;
        for (unsigned k = 1;; ++k) {
            SCOPED_TRACE("stopped at change " + std::to_string(k));
            Forget();
            DeleteFileA(record.c_str());
            DeleteFileA(journal.c_str());
            Put(before);
            const int killed = testsupport::RunKilledAtChange(k, [&] {
                Record().SetJournal(true);
                Install("P1", {Add("STR", "IP_ZETA")});
            });
            ASSERT_GE(killed, 0);
            if (killed == 0) break;
            ++stops;
            UninstallLog log(2);
            log.SetProductKey("P1");
            log.Open(false, false);
            Killer killer(&log, "Part", nullptr);
            killer.RemoveAll();
            EXPECT_TRUE(killer.Stayed().empty());
            log.RemoveComponent("Part", false);
            EXPECT_TRUE(log.Save());
            EXPECT_EQ(Now(), Show(before));
        }
        EXPECT_GE(stops, 2u);
    }
}

}  // namespace
