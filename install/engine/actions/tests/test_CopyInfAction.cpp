// The INF-copy action over the layer's OEM INF copies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CopyInfAction.h"
#include "Environment.h"
#include "ImageFiles.h"
#include "NlsFile.h"
#include "SetupActionFixture.h"
#include "UninstallLog.h"
#include "winshim/image.h"
#include "winshim/testing.h"

namespace {

using Strings = std::vector<std::string>;

const char kDummy[] = "This catalog is a placeholder";

std::string Inf(const std::string& catalogLine) {
    return "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Printer\r\n" + catalogLine +
           "\r\n\r\n[Strings]\r\nMaker=\"Test Maker\"\r\n";
}

class CopyInfTest : public setupactions::SetupActionTest {
protected:
    explicit CopyInfTest(const std::string& os = "XP") : SetupActionTest(os) {
        imagefiles::Put("C:\\texts\\en.nls", std::string("[Global]\r\nDummyCATString=") + kDummy + "\r\n");
        NlsFile::LoadFile("C:\\texts\\en.nls", "en");
        imagefiles::Put("C:\\drv\\qx.inf", Inf("CatalogFile=qx.cat"));
    }
    ~CopyInfTest() override { NlsFile::LoadFile("C:\\no-texts\\en.nls", "en"); }


};

class CopyInfVistaTest : public CopyInfTest {
protected:
    CopyInfVistaTest() : CopyInfTest("VISTA") {}
};

TEST_F(CopyInfTest, ANewInfIsRecordedWithItsCompanion) {
    CopyInfAction copy({"C:\\drv\\qx.inf"});
    ASSERT_TRUE(copy.Perform());
    EXPECT_EQ(copy.GetOemInfNames(), "C:\\WINDOWS\\inf\\oem0.inf");
    EXPECT_EQ(imagefiles::Get("C:\\WINDOWS\\inf\\oem0.inf"), Inf("CatalogFile=qx.cat"));
    EXPECT_EQ(Recorded(UninstallLog::ItemFile), (Strings{"C:\\WINDOWS\\inf\\oem0.inf", "c:\\windows\\inf\\oem0.pnf"}));
    EXPECT_TRUE(Logged("CopyInfAction::Perform: SetupCopyOemInf of C:\\drv\\qx.inf ended with code 0"));
}

TEST_F(CopyInfTest, AnInfAlreadyCopiedIsRecordedUnderItsOemName) {
    imagefiles::Put("C:\\drv\\other.inf", Inf("; another driver"));
    ASSERT_TRUE(CopyInfAction({"C:\\drv\\other.inf"}).Perform());
    ASSERT_TRUE(CopyInfAction({"C:\\drv\\qx.inf"}).Perform());
    GlobalUninstallLog().Clear();
    GlobalUninstallLog().SetProductKey("P1");
    GlobalUninstallLog().SetCurrentComponent("Comp");

    CopyInfAction again({"C:\\drv\\qx.inf"});
    EXPECT_TRUE(again.Perform());
    EXPECT_TRUE(Logged("CopyInfAction::Perform: SetupCopyOemInf of C:\\drv\\qx.inf ended with code 80"));
    EXPECT_EQ(again.GetOemInfNames(), "C:\\WINDOWS\\inf\\oem1.inf");
    EXPECT_EQ(Recorded(UninstallLog::ItemFile), (Strings{"C:\\WINDOWS\\inf\\oem1.inf", "c:\\windows\\inf\\oem1.pnf"}));
    EXPECT_FALSE(imagefiles::Exists("C:\\WINDOWS\\inf\\oem2.inf"));
}

std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The journal's lines that set ("S") or remove ("R") the listing of copy N
// of qx.inf under component Comp of product P1: the copy, its companion and
// the INF it is made from.
std::string JournalLines(const char* kind, int n) {
    const std::string key = std::string(kind) + "\tComp_Files,P1\t";
    const std::string number = std::to_string(n);
    const bool set = *kind == 'S';
    return key + "C:\\\\WINDOWS\\\\inf\\\\oem" + number + ".inf" + (set ? "\t1" : "") + "\r\n" + key +
           "c:\\\\windows\\\\inf\\\\oem" + number + ".pnf" + (set ? "\t1" : "") + "\r\n" + kind +
           "\tComp_Special,P1\toem" + number + ".inf" + (set ? "\tqx.inf" : "") + "\r\n";
}

// The T lines that announce, with the copy listed ahead under number n, the
// names under which SetupAPI writes the copy and its companion first.
std::string StagedLines(int n) {
    const std::string number = std::to_string(n);
    return "T\tC:\\\\WINDOWS\\\\inf\\\\oem" + number + ".inf.~new\r\nT\tc:\\\\windows\\\\inf\\\\oem" + number +
           ".pnf.~new\r\n";
}

// The record emptied, with component Comp of product P1 running and its
// journal on, as an install has it.
void StartJournalledRecord() {
    UninstallLog& record = GlobalUninstallLog();
    record.Clear();
    record.SetProductKey("P1");
    record.SetCurrentComponent("Comp");
    record.SetJournal(true);
}

// With the record's journal on (as an install has it), the copy that the
// call will make, its companion and the INF it is made from are in the
// journal, in one write, before the call makes anything: a run stopped
// anywhere in the call or after it leaves both listed, and one stopped
// before the call leaves what tells whose a copy under that name is. A call
// that names another copy (the same INF there under its own number) has
// that one, its companion and its INF listed in one write, and the name
// listed ahead withdrawn. A number whose companion is left without its copy
// is not the one the call takes: the name listed ahead is the next.
TEST_F(CopyInfTest, TheCopyAndItsCompanionAreInTheJournalBeforeTheCall) {
    const std::string journal = UninstallLog::GetJournalPath().GetFullPath();
    const std::string inf = "C:\\WINDOWS\\inf\\";
    enum Before { Nothing, SameInfCopied, CompanionAlone };
    struct Case {
        const char* name;
        Before before;      // in Windows' INF folder before the action
        std::string lines;  // the journal's text after the action
        int writes;         // the journal's writes
        int listed;         // the number of the copy listed after it
    } cases[] = {
        {"a new copy", Nothing, JournalLines("S", 0) + StagedLines(0), 1, 0},
        {"the same INF there", SameInfCopied,
         JournalLines("S", 1) + StagedLines(1) + JournalLines("S", 0) + JournalLines("R", 1), 3, 0},
        {"a companion there without its copy", CompanionAlone, JournalLines("S", 1) + StagedLines(1), 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* name : {"oem0.inf", "oem0.PNF", "oem1.inf", "oem1.PNF"})
            DeleteFileA((inf + name).c_str());
        if (c.before == SameInfCopied) {
            ASSERT_TRUE(CopyInfAction({"C:\\drv\\qx.inf"}).Perform());
        } else if (c.before == CompanionAlone) {
            imagefiles::Put(inf + "oem0.PNF", "a companion whose copy went");
        }
        StartJournalledRecord();
        ASSERT_TRUE(winshim::testing::ClearCountedChanges(winshim::ImageRoot()));
        {
            testsupport::ScopedEnvironmentVariable count("WINSHIM_FAULT", "count");
            EXPECT_TRUE(CopyInfAction({"C:\\drv\\qx.inf"}).Perform());
        }
        EXPECT_EQ(imagefiles::Get(journal), c.lines);
        const std::string number = std::to_string(c.listed);
        EXPECT_EQ(Recorded(UninstallLog::ItemFile),
                  (Strings{inf + "oem" + number + ".inf", "c:\\windows\\inf\\oem" + number + ".pnf"}));
        int writes = 0, copies = 0;
        for (const winshim::testing::ImageChange& change : winshim::testing::CountedChanges(winshim::ImageRoot())) {
            if (Upper(change.what) == Upper(journal)) {
                // Its making is no line.
                if (change.kind == "create") continue;
                ++writes;
                EXPECT_EQ(copies, 0) << "a line of the journal after the copy's " << change.kind;
            } else if (Upper(change.what).rfind(Upper(inf) + "OEM", 0) == 0) {
                EXPECT_EQ(writes, 1) << change.kind << " " << change.what;
                ++copies;
            }
        }
        EXPECT_EQ(writes, c.writes);
        EXPECT_EQ(copies > 0, c.before != SameInfCopied);
        GlobalUninstallLog().SetJournal(false);
        DeleteFileA(journal.c_str());
    }
}

// Another writer takes the name listed ahead while the action announces it
// (held at the journal's first change): the call makes the copy under the
// next number, which is listed, and the name listed ahead is withdrawn on the
// call's word, not left to the later judgement of whose the copy there is,
// which a system without SetupAPI's origin calls cannot make.
TEST_F(CopyInfTest, ANameListedAheadThatTheCallDidNotTakeIsWithdrawn) {
    const std::string journal = UninstallLog::GetJournalPath().GetFullPath();
    const std::string oem0 = "C:\\WINDOWS\\inf\\oem0.inf";
    imagefiles::Put("C:\\vendor\\other.inf", Inf("; another vendor's driver"));
    for (const bool origins : {true, false}) {
        SCOPED_TRACE(origins ? "SetupAPI tells a copy's origin" : "SetupAPI without the origin calls");
        std::unique_ptr<winshim::testing::ScopedEntryPointMissing> missing;
        if (!origins)
            missing = std::make_unique<winshim::testing::ScopedEntryPointMissing>(
                "setupapi", "SetupQueryInfOriginalFileInformationA");
        for (const char* name : {"oem0.inf", "oem0.PNF", "oem1.inf", "oem1.PNF"})
            DeleteFileA((std::string("C:\\WINDOWS\\inf\\") + name).c_str());
        StartJournalledRecord();
        const size_t logged = log.Lines().size();
        ASSERT_TRUE(winshim::testing::ClearCountedChanges(winshim::ImageRoot()));
        CopyInfAction action({"C:\\drv\\qx.inf"});
        bool performed = false;
        {
            testsupport::ScopedEnvironmentVariable hold("WINSHIM_FAULT", "hold:1");
            std::thread install([&] { performed = action.Perform(); });
            const bool held = winshim::testing::WaitForHeldChange(winshim::ImageRoot(), 60000);
            char copied[MAX_PATH] = {};
            const BOOL othersCopy = held && SetupCopyOEMInfA("C:\\vendor\\other.inf", nullptr, SPOST_PATH,
                                                              SP_COPY_NOOVERWRITE, copied, sizeof copied, nullptr,
                                                              nullptr);
            winshim::testing::ReleaseHeldChange(winshim::ImageRoot());
            install.join();
            ASSERT_TRUE(held);
            ASSERT_TRUE(othersCopy);
            ASSERT_EQ(std::string(copied), oem0);
        }
        const std::vector<winshim::testing::ImageChange> changes = winshim::testing::CountedChanges(winshim::ImageRoot());
        ASSERT_FALSE(changes.empty());
        ASSERT_EQ(Upper(changes[0].what), Upper(journal)) << "held before the announcement was written";

        EXPECT_TRUE(performed);
        EXPECT_EQ(action.GetOemInfNames(), "C:\\WINDOWS\\inf\\oem1.inf");
        EXPECT_EQ(Recorded(UninstallLog::ItemFile),
                  (Strings{"C:\\WINDOWS\\inf\\oem1.inf", "c:\\windows\\inf\\oem1.pnf"}));
        EXPECT_EQ(GlobalUninstallLog().GetSpecial("", "oem0.inf"), "");
        EXPECT_EQ(GlobalUninstallLog().GetSpecial("", "oem1.inf"), "qx.inf");
        EXPECT_EQ(imagefiles::Get(journal),
                  JournalLines("S", 0) + StagedLines(0) + JournalLines("S", 1) + JournalLines("R", 0));
        const std::vector<std::string> lines = log.Lines();
        EXPECT_EQ(std::count_if(lines.begin() + static_cast<std::ptrdiff_t>(logged), lines.end(),
                                [](const std::string& line) { return line.find("another's copy") != std::string::npos; }),
                  0);
        EXPECT_NE(imagefiles::Get(oem0).find("another vendor's driver"), std::string::npos);
        GlobalUninstallLog().SetJournal(false);
        DeleteFileA(journal.c_str());
    }
}

// A run stopped between the announcement of a copy's name and the call
// leaves the name listed, and another vendor's INF copied meanwhile takes
// it: the install again makes its copy under the next number and takes the
// other's copy out of the record, with its companion and what the record
// said of it. A listed copy that SetupAPI says is of the product's INF (an
// earlier version's), or one that the record says nothing of (an earlier
// release's record), stays listed.
TEST_F(CopyInfTest, AnInstallAgainDropsTheCopyThatAnotherVendorTookUnderAListedName) {
    const std::string oem0 = "C:\\WINDOWS\\inf\\oem0.inf", pnf0 = "c:\\windows\\inf\\oem0.pnf";
    const std::string oem1 = "C:\\WINDOWS\\inf\\oem1.inf", pnf1 = "c:\\windows\\inf\\oem1.pnf";
    imagefiles::Put("C:\\vendor\\other.inf", Inf("; another vendor's driver"));
    struct Case {
        const char* name;
        const char* oem0From;  // whose INF takes oem0 after the stop
        const char* recorded;  // what the record says oem0 is made from; null: nothing
        Strings listed;        // the component's files after the install again
    } cases[] = {
        {"another vendor's", "C:\\vendor\\other.inf", "qx.inf", {oem0, oem1, pnf0, pnf1}},
        {"an earlier version's", "C:\\drv\\qx.inf", "qx.inf", {oem0, oem1, pnf0, pnf1}},
        {"an earlier release's record", "C:\\vendor\\other.inf", nullptr, {oem0, oem1, pnf0, pnf1}},
    };
    cases[0].listed = {oem1, pnf1};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        imagefiles::Put("C:\\drv\\qx.inf", Inf("CatalogFile=qx.cat"));
        const size_t logged = log.Lines().size();
        UninstallLog& record = GlobalUninstallLog();
        record.Clear();
        record.SetProductKey("P1");
        record.SetCurrentComponent("Comp");
        ASSERT_TRUE(record.AddItem(UninstallLog::ItemFile, "", oem0));
        ASSERT_TRUE(record.AddItem(UninstallLog::ItemFile, "", pnf0));
        if (c.recorded) {
            ASSERT_TRUE(record.SetSpecial("", "oem0.inf", c.recorded));
        }
        char copied[MAX_PATH] = {};
        ASSERT_TRUE(SetupCopyOEMInfA(c.oem0From, nullptr, SPOST_PATH, SP_COPY_NOOVERWRITE, copied, sizeof copied,
                                     nullptr, nullptr));
        ASSERT_EQ(std::string(copied), oem0);
        // The product's INF is another text now: a new copy.
        imagefiles::Put("C:\\drv\\qx.inf", Inf("CatalogFile=qx.cat") + "; version 2\r\n");
        CopyInfAction again({"C:\\drv\\qx.inf"});
        ASSERT_TRUE(again.Perform());
        EXPECT_EQ(again.GetOemInfNames(), oem1);
        EXPECT_EQ(Recorded(UninstallLog::ItemFile), c.listed);
        EXPECT_EQ(record.GetSpecial("", "oem1.inf"), "qx.inf");
        EXPECT_EQ(record.GetSpecial("", "oem0.inf"), c.listed.size() == 2 || !c.recorded ? "" : c.recorded);
        const std::string dropped = "CopyInfAction::Perform: " + oem0 +
                                    " is made from other.inf, not from qx.inf: another's copy, no longer listed.";
        const std::vector<std::string> lines = log.Lines();
        EXPECT_EQ(std::count(lines.begin() + static_cast<std::ptrdiff_t>(logged), lines.end(), dropped),
                  c.listed.size() == 2 ? 1 : 0);
        for (const std::string& file : {oem0, std::string("C:\\WINDOWS\\inf\\oem0.PNF"), oem1})
            EXPECT_TRUE(imagefiles::Exists(file)) << file;
        for (const std::string& file : {oem0, std::string("C:\\WINDOWS\\inf\\oem0.PNF"), oem1, pnf1})
            DeleteFileA(file.c_str());
    }
}

TEST_F(CopyInfTest, ARealCatalogIsAskedForWhenTold) {
    struct Case {
        const char* what;
        const char* catalogLine;  // in the INF's [Version]
        const char* catalog;      // the catalog file's text; null: no file
        bool copied;
    } cases[] = {
        {"real catalog", "CatalogFile=qx.cat", "0\x82\x12\x34 signed data", true},
        {"placeholder", "CatalogFile=qx.cat", "  This catalog is a placeholder  \r\nmore", false},
        {"empty first line", "CatalogFile=qx.cat", "\r\nsigned", false},
        {"catalog missing", "CatalogFile=qx.cat", nullptr, false},
        {"no catalog named", "; none", "signed", false},
        {"catalog named empty", "CatalogFile=", "signed", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        imagefiles::Put("C:\\drv\\qx.inf", Inf(c.catalogLine) + "; " + c.what + "\r\n");
        DeleteFileA("C:\\drv\\qx.cat");
        if (c.catalog) imagefiles::Put("C:\\drv\\qx.cat", c.catalog);
        CopyInfAction copy({"C:\\drv\\qx.inf", "1"});
        EXPECT_EQ(copy.hasRealCatalog(), c.copied);
        EXPECT_EQ(copy.Perform(), c.copied);
        EXPECT_EQ(!copy.GetOemInfNames().empty(), c.copied);
        // Without the demand any INF is copied.
        EXPECT_TRUE(CopyInfAction({"C:\\drv\\qx.inf", "0"}).Perform());
    }
}

TEST_F(CopyInfTest, FailuresCopyAndRecordNothing) {
    {
        CopyInfAction missing({"C:\\drv\\missing.inf"});
        EXPECT_FALSE(missing.Perform());
        EXPECT_TRUE(Logged("CopyInfAction::Perform: SetupCopyOemInf of C:\\drv\\missing.inf failed with code 2"));
    }
    {
        winshim::testing::ScopedEntryPointMissing noCopy("setupapi", "SetupCopyOEMInfA");
        EXPECT_FALSE(CopyInfAction({"C:\\drv\\qx.inf"}).Perform());
    }
    {
        winshim::testing::ScopedModuleMissing noLibrary("setupapi");
        EXPECT_FALSE(CopyInfAction({"C:\\drv\\qx.inf"}).Perform());
    }
    EXPECT_FALSE(imagefiles::Exists("C:\\WINDOWS\\inf\\oem0.inf"));
    EXPECT_TRUE(Recorded(UninstallLog::ItemFile).empty());
}

TEST_F(CopyInfTest, SameInfIsTheSameCopy) {
    CopyInfAction a({"C:\\drv\\qx.inf", "1"});
    CopyInfAction b({"c:\\DRV\\QX.INF", "0", "1", "D:\\media"});
    CopyInfAction c({"C:\\drv\\other.inf"});
    EXPECT_TRUE(a.IsEqual(&b));
    EXPECT_FALSE(a.IsEqual(&c));
}

class CopyInf98Test : public CopyInfTest {
protected:
    CopyInf98Test() : CopyInfTest("98") {}
};

TEST_F(CopyInf98Test, NothingHappensBeforeWindows2000) {
    EXPECT_FALSE(CopyInfAction({"C:\\drv\\qx.inf"}).Perform());
    EXPECT_FALSE(LoggedPart("SetupCopyOemInf"));
    EXPECT_TRUE(Recorded(UninstallLog::ItemFile).empty());
}

// Vista keeps the copy and its companion in its INF folder as XP does:
// both are listed, ahead of the call (the names of their staged files with
// them), so that the removal takes them.
TEST_F(CopyInfVistaTest, TheCopyIsRecordedWithItsCompanionAsOnXp) {
    const std::string journal = UninstallLog::GetJournalPath().GetFullPath();
    StartJournalledRecord();
    CopyInfAction copy({"C:\\drv\\qx.inf"});
    ASSERT_TRUE(copy.Perform());
    // In the journal ahead of the call, with the names of the staged files
    // (T lines), so that a cut leaves nothing unnamed.
    std::string lines;
    ASSERT_TRUE(imagefiles::ReadThroughLayer(journal, lines));
    for (const char* name : {"oem0.inf\t1", "oem0.pnf\t1", "oem0.inf.~new\r\n", "oem0.pnf.~new\r\n"})
        EXPECT_NE(Upper(lines).find(Upper(name)), std::string::npos) << name << " in " << lines;
    GlobalUninstallLog().SetJournal(false);
    DeleteFileA(journal.c_str());
    EXPECT_EQ(copy.GetOemInfNames(), "C:\\Windows\\inf\\oem0.inf");
    const Strings listed = Recorded(UninstallLog::ItemFile);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_TRUE(CStdString(listed[0]).EqualsNoCase("C:\\Windows\\inf\\oem0.inf")) << listed[0];
    EXPECT_TRUE(CStdString(listed[1]).EqualsNoCase("C:\\Windows\\inf\\oem0.PNF")) << listed[1];
    // Already there: success, the same items, but the name is not taken over.
    CopyInfAction again({"C:\\drv\\qx.inf"});
    EXPECT_TRUE(again.Perform());
    EXPECT_TRUE(Logged("CopyInfAction::Perform: SetupCopyOemInf of C:\\drv\\qx.inf ended with code 80"));
    EXPECT_EQ(again.GetOemInfNames(), "");
    EXPECT_EQ(Recorded(UninstallLog::ItemFile), listed);
}

}  // namespace
