/*
 * Tests the conversion of the earlier release's uninstall records into the current install record.
 * The earlier release's data can come from three sources: the old record file, the sidecar file
 * and sections under an old registry key. Each test seeds some of these with Put or ImportReg,
 * then builds a Record for product key P1 and checks either its Saved() text or what record.log
 * reports. The sidecar is always converted; the old file and key are converted only when the third
 * Record argument asks for it. Conversion by itself deletes nothing, and the old sources go only
 * once the new record is saved.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ChildProcess.h"
#include "ImageFiles.h"
#include "OldUnstLog.h"
#include "RecordFixture.h"
#include "Registry.h"
#include "UninstallLog.h"
#include "win32.h"
#include "winshim/advapi32/regfile.h"

using imagefiles::Exists;
using imagefiles::Get;
using imagefiles::LogCapture;
using imagefiles::Put;
using recordtest::OldFile;
using recordtest::Record;
using recordtest::RecordFile;
using recordtest::RecordTest;
using recordtest::Text;
using recordtest::UserFile;
using Strings = std::vector<std::string>;

namespace {

// Root under HKLM whose subkeys hold the old release's sections, one subkey per section name; both
// the imported .reg text and the direct RegCreateKeyExA calls build beneath it.
const char kOldKey[] = "Software\\Tarvion\\UnstLog";

// Prepends the .reg header and blank line, so callers pass only key sections. A failing
// ASSERT_TRUE here leaves only this helper, not the calling test, so a broken import shows up as
// this failure followed by later mismatches.
void ImportReg(const std::string& body) {
    std::string error;
    ASSERT_TRUE(winshim::ImportRegText("Windows Registry Editor Version 5.00\r\n\r\n" + body, error)) << error;
}

// Checks for the whole old key under HKLM: tests use it to show that conversion alone keeps the
// key, while a successful save removes it.
bool OldKeyExists() { return Registry().KeyExists("HKLM", kOldKey); }

using OldUnstLogTest = RecordTest;

// The old record of the earlier release, with a little of everything that
// the conversion rewrites.
const std::string kOldRecord = Text({"[Install]",
                                     "Printer Driver=1",
                                     "Utilities=1",
                                     "Kavrimo Fonts=1",
                                     "Printer=1",
                                     "",
                                     "[Printer]",
                                     "port=LPT1",
                                     "",
                                     "[Printer Driver Files]",
                                     "InstallDir=C:\\Tarvion",
                                     "C:\\Tarvion\\drv.dll=1",
                                     "",
                                     "[Utilities]",
                                     "Status Monitor=1",
                                     "",
                                     "[Status Monitor Files]",
                                     "InstallDir=C:\\Tarvion\\Monitor",
                                     "C:\\Tarvion\\Monitor\\mon.exe=1",
                                     "",
                                     "[Status Monitor Shortcuts]",
                                     "C:\\Menu\\Tarvion\\Monitor.lnk=1",
                                     "C:\\Menu\\Tarvion=2",
                                     "",
                                     "[Kavrimo Font Files]",
                                     "C:\\Windows\\Fonts\\kav.ttf=1",
                                     "",
                                     "[StartMenu]",
                                     "StatusMonitorLink=C:\\Menu\\Tarvion\\Status.lnk",
                                     "KavrimoFolder=C:\\Menu\\Kavrimo",
                                     "SuppliesOrderLink=",
                                     "tarvion=C:\\Menu\\Tarvion",
                                     "Readme=C:\\Menu\\Tarvion\\Readme.lnk",
                                     "",
                                     "[Scheduler_DIR]",
                                     "schedulerscheduletaskname=Toner check",
                                     "scheduler_type=",
                                     "_dir=C:\\Tarvion\\Scheduler",
                                     "",
                                     "[Printer Drivers]",
                                     "Laser 5000=Generic",
                                     "Laser 7000=CD2",
                                     ""});

// One old record covering each kind of rewrite: sections renamed and qualified with ",P1",
// InstallDir lines turned into BaseDir entries under _SPECIAL sections, start-menu entries routed
// to their tool, driver lists split by host CD, and the font component marked as shared.
TEST_F(OldUnstLogTest, ConvertsTheEarlierRelease) {
    Put(OldFile(), kOldRecord);
    // The third argument asks for the old file to be converted; OnlyTheSidecarUnlessAsked shows
    // that the sidecar is converted without it.
    Record record("", "P1", true);
    EXPECT_EQ(
        record.Saved(),
        Text({// The top-level entries under their new names; the old printer entry went with its section.
              "[Install]", "Uninstaller,P1=1", "Tools,P1=1", "Kavrimo=1", "",
              // Base folders moved into "_SPECIAL"; names of the product's tools qualified.
              "[Uninstaller_FILES,P1]", "C:\\Tarvion\\drv.dll=1", "", "[Tools,P1]", "StatusMonitor,P1=1", "",
              "[StatusMonitor_FILES,P1]", "C:\\Tarvion\\Monitor\\mon.exe=1", "",
              // The tool's link folder is dropped; its old section comes
              // first, then the link taken from the start menu.
              "[StatusMonitor_START,P1]", "C:\\Menu\\Tarvion\\Monitor.lnk=1", "C:\\Menu\\Tarvion\\Status.lnk=1", "",
              // The font product, at the top level, is shared and installed by the product.
              "[Kavrimo_FILES]", "C:\\Windows\\Fonts\\kav.ttf=1", "", "[DriverList_Special,OEM_HostCD]",
              "Laser 5000=1", "", "[DriverList_Special,CD2_HostCD]", "Laser 7000=1", "", "[Uninstaller_SPECIAL,P1]",
              "BaseDir=C:\\Tarvion", "BaseGroup=C:\\Menu\\Tarvion", "", "[StatusMonitor_SPECIAL,P1]",
              "BaseDir=C:\\Tarvion\\Monitor", "", "[Kavrimo_Special]", "Shared=1", "InstalledBy=P1", "",
              "[Kavrimo_START]", "C:\\Menu\\Kavrimo=2", "", "[Uninstaller_Start,P1]",
              "Readme=C:\\Menu\\Tarvion\\Readme.lnk", "", "[Scheduler_Special,P1]", "SchedulerTaskName=Toner check",
              "BaseDir=C:\\Tarvion\\Scheduler", ""}));
    // Nothing was deleted.
    EXPECT_TRUE(Exists(OldFile()));
}

// The sidecar's Utilities entry always becomes "Tools,P1". The old file's "Printer Driver" becomes
// "Uninstaller,P1" only when convertOld is true, and it lands after the sidecar's entry.
TEST_F(OldUnstLogTest, OnlyTheSidecarUnlessAsked) {
    Put(OldFile(), Text({"[Install]", "Printer Driver=1", ""}));
    Put(UserFile(), Text({"[Install]", "Utilities=1", "", "[Printer Driver Files]", "C:\\x.dll=1", ""}));
    const struct {
        bool convertOld;
        std::string saved;
    } cases[] = {
        {false, Text({"[Install]", "Tools,P1=1", "", "[Uninstaller_FILES,P1]", "C:\\x.dll=1", ""})},
        {true,
         Text({"[Install]", "Tools,P1=1", "Uninstaller,P1=1", "", "[Uninstaller_FILES,P1]", "C:\\x.dll=1", ""})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.convertOld);
        // Removes the record left by the previous case, so each case converts from the same
        // starting files.
        DeleteFileA(RecordFile().c_str());
        Record record("", "P1", c.convertOld);
        EXPECT_EQ(record.Saved(), c.saved);
    }
}

// A component marked Shared in its _Special section is lifted out of the sidecar's tool group to
// the top level. The group is then empty, so both the [Tools,P1] section and its Install entry
// disappear.
TEST_F(OldUnstLogTest, TheSidecarsFontProductLeavesTheToolGroup) {
    Put(UserFile(), Text({"[Install]", "Tools,P1=1", "", "[Tools,P1]", "Kavrimo=1", "", "[Kavrimo_Special]",
                          "Shared=1", "InstalledBy=P1", ""}));
    Record record("");
    EXPECT_EQ(record.Saved(), Text({"[Install]", "Kavrimo=1", "", "[Kavrimo_Special]", "Shared=1", "InstalledBy=P1", ""}));
}

// Where the record already lists C:\x.dll, its value 2 is kept over the sidecar's 1. Only the
// missing C:\y.dll is added, after the existing entries of that section.
TEST_F(OldUnstLogTest, TheRecordKeepsItsValues) {
    Put(RecordFile(), Text({"[Uninstaller_FILES,P1]", "C:\\x.dll=2", "", "[Install]", "Uninstaller,P1=1", ""}));
    Put(UserFile(), Text({"[Printer Driver Files]", "C:\\x.dll=1", "C:\\y.dll=1", ""}));
    Record record("");
    EXPECT_EQ(record.Saved(), Text({"[Uninstaller_FILES,P1]", "C:\\x.dll=2", "C:\\y.dll=1", "", "[Install]",
                                    "Uninstaller,P1=1", ""}));
}

// With an empty product key, entries keep the separating comma with nothing after it ("Tools,=1",
// "StatusMonitor,="), while the [Tools] section name carries no suffix at all. The lowercase
// product folder entry becomes BaseGroup, and an unrecognized entry goes to the uninstaller's
// start section.
TEST_F(OldUnstLogTest, WithoutAProductKey) {
    Put(OldFile(), Text({"[Install]", "Utilities=1", "", "[Utilities]", "Status Monitor=1", "", "[StartMenu]",
                         "tarvion=C:\\Menu", "Other=C:\\Menu\\o.lnk", ""}));
    Record record("", "", true);
    EXPECT_EQ(record.Saved(),
              Text({"[Install]", "Tools,=1", "", "[Tools]", "StatusMonitor,=1", "", "[Uninstaller_Special,]",
                    "BaseGroup=C:\\Menu", "", "[Uninstaller_Start,]", "Other=C:\\Menu\\o.lnk", ""}));
}

TEST_F(OldUnstLogTest, StartMenuAndFolderEntries) {
    const struct {
        const char* name;
        std::string old;
        std::string saved;
        // When set, names a section that must exist in the converted log and be empty, even though
        // Saved() writes nothing for it.
        const char* section = nullptr;  // one that the conversion must make
    } cases[] = {
        {"only entries that the rows name: nothing goes to the uninstaller's links",
         Text({"[StartMenu]", "StatusMonitorLink=C:\\M\\s.lnk", "tarvion=C:\\M", ""}),
         Text({"[StatusMonitor_START,P1]", "C:\\M\\s.lnk=1", "", "[Uninstaller_Special,P1]", "BaseGroup=C:\\M", ""})},
        {"an entry that no row names is copied once",
         Text({"[StartMenu]", "Help=C:\\M\\help.lnk", "Site=C:\\M\\site.url", ""}),
         Text({"[Uninstaller_Start,P1]", "Site=C:\\M\\site.url", "Help=C:\\M\\help.lnk", ""})},
        {"entries without a value leave nothing",
         Text({"[StartMenu]", "KavrimoLink=", "Help=", "", "[Other]", "k=v", ""}), Text({"[Other]", "k=v", ""})},
        // A record of nothing else lists nothing: it is not written.
        {"a tool's section of nothing but folders stays, empty",
         Text({"[Port Utility Shortcuts]", "C:\\M\\Ports=2", "C:\\M\\Tools= 2", ""}), "", "PortUtility_START,P1"},
        {"the scheduler's folder section", Text({"[Scheduler_DIR]", "SCHEDULER_TYPE=daily", "_dir=", "other=x", ""}),
         Text({"[Scheduler_Special,P1]", "SchedulerType=daily", ""})},
        {"the old driver list, by host CD", Text({"[DriverList_Special]", "A=generic", "B=", ""}),
         Text({"[DriverList_Special,OEM_HostCD]", "A=1", "", "[DriverList_Special,_HostCD]", "B=1", ""})},
    };
    // Each case starts with no record file and a fresh old file, so no case inherits the previous
    // case's sections.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeleteFileA(RecordFile().c_str());
        Put(OldFile(), c.old);
        Record record("", "P1", true);
        EXPECT_EQ(record.Saved(), c.saved);
        // Saved() omits an empty section, so its existence is checked through the log directly.
        if (c.section) {
            IniSection* section = record.log.GetSection(c.section);
            ASSERT_NE(section, nullptr);
            EXPECT_TRUE(section->IsEmpty());
        }
    }
}

// A lists B, and B lists both A and itself, so marking from the top-level A meets cycles. "Q,P9"
// names another product and "Off" has the value 0; neither is marked shared.
TEST_F(OldUnstLogTest, MarkingSharedEndsOnCycles) {
    Put(OldFile(), Text({"[Install]", "A=1", "Q,P9=1", "Off=0", "", "[A]", "B=1", "", "[B]", "A=1", "B=1", ""}));
    LogCapture capture;
    Record record("", "P1", true);
    // Both members of the cycle still get InstalledBy=P1: the walk marks each one before it stops
    // at the repeated entry.
    EXPECT_EQ(record.log.GetSpecial("A", "InstalledBy"), "P1");
    EXPECT_EQ(record.log.GetSpecial("B", "InstalledBy"), "P1");
    EXPECT_TRUE(record.log.IsShared("A"));
    EXPECT_FALSE(record.log.IsShared("Q"));
    EXPECT_FALSE(record.log.IsShared("Off"));
    // Keeps only the lines that the marking step logs, so unrelated log output cannot affect the
    // count. Exactly one line is expected, naming A.
    Strings cycles;
    for (const std::string& line : capture.Lines())
        if (line.rfind("OldUnstLog::markShared:", 0) == 0) cycles.push_back(line);
    EXPECT_EQ(cycles,
              Strings({"OldUnstLog::markShared: the record enters A below itself; that entry is not followed."}));
}

// The sidecar is converted at every opening: a component that it enters under
// two parents per level is marked and followed once.
TEST_F(OldUnstLogTest, MarkingSharedFollowsEachComponentOnce) {
    // Forty levels in which each component is entered under two parents. A walk that followed
    // every entry anew would double its work at each level; this test only finishes if each
    // component is followed once.
    Put(recordtest::UserFile(), recordtest::DoubledLevels(40, ""));
    LogCapture capture;
    // false: only the sidecar is converted here, and it is enough to trigger the marking.
    Record record("", "P1", false);
    for (const char* component : {"L0", "A0", "B39", "L40"}) {
        EXPECT_TRUE(record.log.IsShared(component)) << component;
        EXPECT_EQ(record.log.GetSpecial(component, "InstalledBy"), "P1") << component;
    }
    // No log line at all: the doubled entries are not reported as cycles.
    EXPECT_TRUE(capture.Lines().empty());
}

// The key mixes value kinds that the expected entries show being dropped: a blank name, the
// default value, a dword, an expand-string and binary data. It also has a name padded with spaces,
// which comes out trimmed, and a name and data of 1500 and 3000 characters, which come out whole.
TEST_F(OldUnstLogTest, TheOldRegistryKey) {
    const std::string longData(3000, 'd');
    const std::string longName(1500, 'n');
    ImportReg(
        "[HKEY_LOCAL_MACHINE\\Software\\Tarvion\\UnstLog\\Status Monitor Files]\r\n"
        "\"  C:\\\\Mon\\\\mon.exe  \"=\"1\"\r\n"
        "\"   \"=\"blank name\"\r\n"
        "@=\"default\"\r\n"
        "\"count\"=dword:00000001\r\n"
        "\"path\"=hex(2):43,00,3a,00,00,00\r\n"
        "\"bin\"=hex:01,02\r\n"
        "\"C:\\\\Mon\\\\long.txt\"=\"" +
        longData +
        "\"\r\n"
        "\"" +
        longName +
        "\"=\"1\"\r\n"
        "\r\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Tarvion\\UnstLog\\Install]\r\n"
        "\"Utilities\"=\"1\"\r\n"
        "\"Keep\"=\"registry\"\r\n"
        "\r\n");
    // The file's value wins for a key found in both.
    Put(OldFile(), Text({"[Install]", "Keep=file", ""}));
    Record record("", "P1", true);
    IniSection* files = record.log.GetSection("StatusMonitor_FILES,P1");
    ASSERT_NE(files, nullptr);
    std::vector<std::pair<std::string, std::string>> entries;
    CStdString key, value;
    // Reset reports whether the section has a first entry; GetCurrentValue failing also ends the
    // walk, so an empty section yields no pairs.
    for (bool more = files->Reset(); more && files->GetCurrentValue(key, value); files->Next())
        entries.emplace_back(key, value);
    // Merged into the record in the section's (descending) key order.
    EXPECT_EQ(entries, (std::vector<std::pair<std::string, std::string>>{
                           {longName, "1"}, {"C:\\Mon\\mon.exe", "1"}, {"C:\\Mon\\long.txt", longData}}));
    // Keep exists in both the file and the key; the file's "file" wins over the registry's
    // "registry".
    EXPECT_EQ(record.log.GetValue("Install", "Keep"), "file");
    // The registry's Utilities entry is renamed exactly as a file entry would be.
    EXPECT_EQ(record.log.GetValue("Install", "Tools,P1"), "1");
    // Conversion alone leaves the key in place; only a saved record removes it (see
    // OldSourcesGoOnceTheRecordIsSaved).
    EXPECT_TRUE(OldKeyExists());
}

// Registry values can hold what no line of the record can: such items are
// left out, so that nothing comes back from the file as another item.
TEST_F(OldUnstLogTest, ItemsThatWouldNotReadBackAreNotConverted) {
    // Each row is a registry value plus whether it should survive conversion. Refused rows carry a
    // line break, an '=' inside the name, a leading ';' or '[', or a registry entry with four
    // comma-separated parts. Written back as a text line, such an item would read back as a
    // different entry or section.
    struct Value {
        const char* section;
        std::string name, data;
        bool converted;
    } values[] = {
        {"Status Monitor Files", "C:\\Mon\\mon.exe", "1", true},
        {"Status Monitor Files", "C:\\Mon\\a.exe", "1\r\nC:\\Other Vendor=2", false},
        {"Status Monitor Files", "C:\\Mon\\b.exe", "1\nC:\\Other Vendor", false},
        {"Status Monitor Files", "C:\\Mon=Other", "1", false},
        {"Status Monitor Files", ";C:\\Mon\\c.exe", "1", false},
        {"Status Monitor Files", "[C:\\Mon\\d.exe]", "1", false},
        {"Status Monitor Registry Entries", "HKLM,Software\\Tarvion", "2", true},
        {"Status Monitor Registry Entries", "HKLM,Software\\Tarvion,Path", "1", true},
        {"Status Monitor Registry Entries", "HKLM,Software\\Tarvion,a,b", "1", false},
        {"Status Monitor Registry Entries", "HKLM,Software\\Other,Name", "2", false},
        {"Printer Drivers", "Laser", "Generic", true},
        {"Printer Drivers", "Other Laser", "Host\r\n[Install]", false},
    };
    for (const Value& v : values) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, (std::string(kOldKey) + "\\" + v.section).c_str(), 0, nullptr,
                                  0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        // Length is size()+1 so that REG_SZ data includes its terminating zero; the CR/LF inside
        // the data is stored as-is.
        ASSERT_EQ(RegSetValueExA(key, v.name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(v.data.c_str()),
                                 static_cast<DWORD>(v.data.size() + 1)),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
    LogCapture capture;
    {
        // The scope ends the converting Record once it has saved, so the reread below reads only
        // what reached the file.
        Record record("", "P1", true);
        EXPECT_TRUE(record.log.Save());
    }
    // What the file gives back is what was converted, and nothing else.
    Record reread("", "P1", false);
    // Maps each old section name to the converted section name that the reread must contain.
    const std::pair<const char*, const char*> sections[] = {
        {"Status Monitor Files", "StatusMonitor_FILES,P1"},
        {"Status Monitor Registry Entries", "StatusMonitor_REG,P1"},
        {"Printer Drivers", "DriverList_Special,OEM_HostCD"},
    };
    // Counts every entry in the three sections. Four rows of the table are marked converted
    // (mon.exe, the two registry entries and Laser), so exactly 4 means nothing else came back.
    size_t entries = 0;
    for (const auto& names : sections) {
        IniSection* section = reread.log.GetSection(names.second);
        ASSERT_NE(section, nullptr) << names.second;
        CStdString key, value;
        for (bool more = section->Reset(); more && section->GetCurrentValue(key, value); section->Next()) ++entries;
    }
    size_t refused = 0;
    for (const Value& v : values) {
        SCOPED_TRACE(v.name);
        const char* target = nullptr;
        for (const auto& names : sections)
            if (std::string(names.first) == v.section) target = names.second;
        CStdString value;
        // target is never null here: every row's section appears in the sections table.
        const bool found = reread.log.GetSection(target)->GetValue(v.name, value);
        EXPECT_EQ(found, v.converted);
        if (!v.converted) ++refused;
    }
    EXPECT_EQ(entries, 4u) << "no other item came back";
    // The CR/LF in a.exe's data would otherwise read back as a separate folder line ("C:\Other
    // Vendor=2").
    EXPECT_FALSE(reread.log.HasItem(UninstallLog::ItemFolder, "StatusMonitor", "C:\\Other Vendor"));
    size_t logged = 0;
    for (const std::string& line : capture.Lines())
        if (line.rfind("OldUnstLog::convert: the item would not read back from the record; not converted: ", 0) == 0)
            ++logged;
    // Each refused row logs exactly one refusal line.
    EXPECT_EQ(logged, refused);
}

// One item per source: the registry, the old file and the sidecar. After Open saves, the record
// holds the sidecar's entry followed by the converted ones, and all three sources are gone.
TEST_F(OldUnstLogTest, OldSourcesGoOnceTheRecordIsSaved) {
    ImportReg("[HKEY_LOCAL_MACHINE\\Software\\Tarvion\\UnstLog\\Install]\r\n\"Printer Driver\"=\"1\"\r\n\r\n");
    Put(OldFile(), Text({"[Printer Driver Files]", "C:\\drv.dll=1", ""}));
    Put(UserFile(), Text({"[Install]", "Utilities=1", ""}));
    Record record("", "P1");
    record.log.Open(true, true);
    EXPECT_EQ(Get(RecordFile()), Text({"[Install]", "Tools,P1=1", "Uninstaller,P1=1", "", "[Uninstaller_FILES,P1]",
                                       "C:\\drv.dll=1", ""}));
    EXPECT_FALSE(Exists(OldFile()));
    EXPECT_FALSE(Exists(UserFile()));
    EXPECT_FALSE(OldKeyExists());
}

// The save is blocked two ways: a read-only attribute, or a child process holding the record file
// open. The child prints "open" once it holds the file, and the test waits for that line before
// opening the log.
TEST_F(OldUnstLogTest, AFailedSaveKeepsTheRecordAndTheOldSources) {
    const std::string before = Text({"[Install]", "A,P1=1", ""});
    enum Blocker { ReadOnly, HeldOpen };
    for (Blocker blocker : {ReadOnly, HeldOpen}) {
        SCOPED_TRACE(blocker == ReadOnly ? "read-only" : "held open");
        Put(RecordFile(), before);
        Put(OldFile(), Text({"[Printer Driver Files]", "C:\\drv.dll=1", ""}));
        Put(UserFile(), Text({"[Install]", "Utilities=1", ""}));
        ImportReg("[HKEY_LOCAL_MACHINE\\Software\\Tarvion\\UnstLog\\Install]\r\n\"Printer Driver\"=\"1\"\r\n\r\n");
        std::unique_ptr<testsupport::ChildProcess> holder;
        if (blocker == ReadOnly) {
            ASSERT_TRUE(SetFileAttributesA(RecordFile().c_str(), FILE_ATTRIBUTE_READONLY));
        } else {
            holder.reset(new testsupport::ChildProcess({FILE_HOLDER_PATH, RecordFile(), "r", "-"}));
            ASSERT_EQ(holder->ReadLine(), "open");
        }

        UninstallLog log(2);
        log.SetProductKey("P1");
        EXPECT_TRUE(log.Open(true, true));
        EXPECT_TRUE(log.IsComponentInstalled("Tools", true));
        // The blocked write makes Save fail, and the tests below check that the old sources and
        // the record file stay as they were.
        EXPECT_FALSE(log.Save());

        // Destroying the holder ends the child, and clearing the attribute lets the file be read
        // here and rewritten by the next case.
        holder.reset();
        SetFileAttributesA(RecordFile().c_str(), FILE_ATTRIBUTE_NORMAL);
        EXPECT_EQ(Get(RecordFile()), before);
        EXPECT_TRUE(Exists(OldFile()));
        EXPECT_TRUE(Exists(UserFile()));
        EXPECT_TRUE(OldKeyExists());
        // Nothing is left beside the record.
        EXPECT_EQ(recordtest::TemporaryFiles(recordtest::SystemFolder()), Strings());
    }
}

// With no old sources present, Open(true, true) must leave the record file byte-for-byte
// unchanged.
TEST_F(OldUnstLogTest, NoOldSourcesLeaveTheRecordAsItWas) {
    const std::string text = Text({"[Install]", "A,P1=1", "Tools,P1=1", "", "[Tools,P1]", "Mon,P1=1", ""});
    Put(RecordFile(), text);
    UninstallLog log(2);
    log.SetProductKey("P1");
    EXPECT_TRUE(log.Open(true, true));
    EXPECT_EQ(Get(RecordFile()), text);
}

}  // namespace
