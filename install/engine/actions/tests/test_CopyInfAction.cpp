// The INF-copy action over the layer's OEM INF copies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CopyInfAction.h"
#include "ImageFiles.h"
#include "NlsFile.h"
#include "SetupActionFixture.h"
#include "UninstallLog.h"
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
