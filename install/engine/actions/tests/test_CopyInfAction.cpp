// The INF-copy action over the layer's OEM INF copies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <string>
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

// With the record's journal on (as an install has it), the copy that the
// call will make, its companion and the INF it is made from are in the
// journal, in one write, before the call makes anything: a run stopped
// anywhere in the call or after it leaves both listed, and one stopped
// before the call leaves what tells whose a copy under that name is. A call
// that names another copy (the same INF there under its own number) has
// that one, its companion and its INF listed in one write, and the name
// listed ahead withdrawn.
TEST_F(CopyInfTest, TheCopyAndItsCompanionAreInTheJournalBeforeTheCall) {
    const std::string journal = UninstallLog::GetJournalPath().GetFullPath();
    const std::string inf = "C:\\WINDOWS\\inf\\";
    auto lines = [](const char* kind, int n) {
        const std::string key = std::string(kind) + "\tComp_Files,P1\t";
        const std::string number = std::to_string(n);
        return key + "C:\\\\WINDOWS\\\\inf\\\\oem" + number + ".inf" + (*kind == 'S' ? "\t1" : "") + "\r\n" + key +
               "c:\\\\windows\\\\inf\\\\oem" + number + ".pnf" + (*kind == 'S' ? "\t1" : "") + "\r\n" + kind +
               "\tComp_Special,P1\toem" + number + ".inf" + (*kind == 'S' ? "\tqx.inf" : "") + "\r\n";
    };
    struct Case {
        const char* name;
        bool copiedBefore;  // the same INF copied before, as oem0.inf
        std::string lines;  // the journal's text after the action
        int writes;         // the journal's writes
    } cases[] = {
        {"a new copy", false, lines("S", 0), 1},
        {"the same INF there", true, lines("S", 1) + lines("S", 0) + lines("R", 1), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.copiedBefore) {
            ASSERT_TRUE(CopyInfAction({"C:\\drv\\qx.inf"}).Perform());
        }
        GlobalUninstallLog().Clear();
        GlobalUninstallLog().SetProductKey("P1");
        GlobalUninstallLog().SetCurrentComponent("Comp");
        GlobalUninstallLog().SetJournal(true);
        ASSERT_TRUE(winshim::testing::ClearCountedChanges(winshim::ImageRoot()));
        {
            testsupport::ScopedEnvironmentVariable count("WINSHIM_FAULT", "count");
            EXPECT_TRUE(CopyInfAction({"C:\\drv\\qx.inf"}).Perform());
        }
        EXPECT_EQ(imagefiles::Get(journal), c.lines);
        EXPECT_EQ(Recorded(UninstallLog::ItemFile), (Strings{"C:\\WINDOWS\\inf\\oem0.inf", "c:\\windows\\inf\\oem0.pnf"}));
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
        EXPECT_EQ(copies > 0, !c.copiedBefore);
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

TEST_F(CopyInfVistaTest, NothingIsRecordedOnVista) {
    CopyInfAction copy({"C:\\drv\\qx.inf"});
    ASSERT_TRUE(copy.Perform());
    EXPECT_EQ(copy.GetOemInfNames(), "C:\\Windows\\inf\\oem0.inf");
    // Already there: success, but the name is not taken over.
    CopyInfAction again({"C:\\drv\\qx.inf"});
    EXPECT_TRUE(again.Perform());
    EXPECT_TRUE(Logged("CopyInfAction::Perform: SetupCopyOemInf of C:\\drv\\qx.inf ended with code 80"));
    EXPECT_EQ(again.GetOemInfNames(), "");
    EXPECT_TRUE(Recorded(UninstallLog::ItemFile).empty());
}

}  // namespace
