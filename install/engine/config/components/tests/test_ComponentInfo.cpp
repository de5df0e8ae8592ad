/*
 * Tests ComponentInfo, ComponentInfoMap and ProductStatus against a disk image. A map file becomes
 * components and prefix groups, and CIF files decide availability, disk space, rights and
 * languages. The saved record gives the base folder, and the product's [SYSTEM_REQUIREMENT] values
 * give a status, the lists of failed and below-recommended requirements, and the SYSREQ variables.
 * Each test writes ini files into the configuration folder and evaluates fresh objects. Where a
 * case needs another free space or another administrator state, it changes the image's machine
 * facts through winshim.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "ComponentInfoMap.h"
#include "ConfigFixture.h"
#include "ImageFiles.h"
#include "InstallGuiApp.h"
#include "OSInfo.h"
#include "ProductIni.h"
#include "UninstallLog.h"
#include "winshim/image.h"
#include "winshim/testing.h"

namespace {

using configtest::PutIni;
using configtest::Strings;
using Texts = std::vector<std::string>;

// A test process has the program folder "C:\Program Files": the package's
// configuration lies in "C:\Config".
const char kConfig[] = "C:\\Config\\";

class ComponentTest : public configtest::ConfigTest {
protected:
    void SetUp() override {
        ConfigTest::SetUp();
        // Every test starts from an empty process record, because BaseDir and the start-up read
        // it.
        ResetProcessInstallRecord();
    }
    void TearDown() override {
        ResetProcessInstallRecord();
        // DiskSpaceRequirementThroughStartUp installs a requirements check; it is cleared so that
        // no later test runs its start-up with that check.
        InstallGuiApp::SetSystemRequirementsCheck(nullptr);
        ConfigTest::TearDown();
    }
    void Put(const std::string& name, const std::string& text) { PutIni(kConfig + name, text); }
    // A CIF file whose main section holds the lines.
    void PutCif(const std::string& file, const std::string& component, const std::string& lines,
                const std::string& more = "") {
        // The section header is the short name as given: PutCif("drv.cif", "Driver",
        // "DiskSpace=5\n") writes "[Driver]\nDiskSpace=5\n" and then any further sections.
        Put(file, "[" + component + "]\n" + lines + more);
    }
    void ChangeFacts(const std::function<void(winshim::MachineFacts&)>& change) {
        winshim::MachineFacts facts;
        ASSERT_TRUE(winshim::ReadMachineFacts(image_->root(), facts));
        // The facts are read, changed and written back whole, so every other fact of the image
        // stays. The layer state is reset after the write.
        change(facts);
        ASSERT_TRUE(winshim::WriteMachineFacts(image_->root(), facts));
        winshim::ResetLayerState();
    }
    // A component of that name and file, evaluated.
    static std::unique_ptr<ComponentInfo> Evaluated(const std::string& name, const std::string& cif) {
        auto info = std::make_unique<ComponentInfo>();
        info->SetName(name);
        info->SetCifFile(cif);
        // This reads the CIF file named by the component and fills in availability, rights, disk
        // space, languages and base folder.
        info->SetComponentInfo();
        return info;
    }
    void SetFreeMB(uint64_t mb) {
        ChangeFacts([&](winshim::MachineFacts& facts) {
            // Only drive C changes; the free space of the other drives stays as the image has it.
            for (auto& drive : facts.drives)
                if (drive.letter == 'C') drive.freeMB = mb;
        });
    }
};

TEST_F(ComponentTest, MapMakesEveryDottedPrefixAComponent) {
    Put("install.map",
        "[Components]\nPrinters.Driver=drv.cif\nTools.Monitor=mon.cif\nOther.Driver=drv2.cif\n"
        "Printers.Empty=\nprinters.Fax=fax.cif\n");
    // Names are upper-cased before they are merged, so "printers.Fax" joins the PRINTERS group
    // that "Printers.Driver" made. "Printers.Empty=", which has no file, adds nothing.
    ComponentInfoMap map;
    std::vector<std::string> names;
    for (const auto& entry : map.GetEntries()) names.push_back(entry.first);
    // Byte order, ascending; an entry without a file is ignored.
    EXPECT_EQ(names, (Texts{"DRIVER", "FAX", "MONITOR", "OTHER", "PRINTERS", "TOOLS"}));
    ComponentInfo* printers = map.Find("PRINTERS");
    ASSERT_TRUE(printers);
    EXPECT_EQ(printers->fullName, "PRINTERS");
    EXPECT_EQ(printers->cifFile, "");
    EXPECT_EQ(Strings(printers->subComponents), (Texts{"DRIVER", "FAX"}));
    // The first path gives the full name, the last entry the file.
    ComponentInfo* driver = map.Find("DRIVER");
    EXPECT_EQ(driver->fullName, "PRINTERS.DRIVER");
    // DRIVER appears under both PRINTERS and OTHER. It keeps the full name of its first path, but
    // the later "Other.Driver=drv2.cif" gives it its file.
    EXPECT_EQ(driver->cifFile, "drv2.cif");
    EXPECT_EQ(Strings(map.Find("OTHER")->subComponents), (Texts{"DRIVER"}));
    // A missing name is created holding null.
    EXPECT_EQ(map["NEW"], nullptr);
    EXPECT_EQ(map.GetEntries().size(), 7u);
}

TEST_F(ComponentTest, MapFileFaultsAreLogged) {
    {
        imagefiles::LogCapture log;
        ComponentInfoMap map;
        EXPECT_TRUE(map.GetEntries().empty());
        EXPECT_EQ(log.Lines(), (Texts{"ComponentInfoMap::CreatingMap: Map file does not exist: File = "
                                      "C:\\Config\\install.map"}));
    }
    Put("install.map", "[Other]\nA=a.cif\n[Components]\n");
    imagefiles::LogCapture log;
    ComponentInfoMap map;
    EXPECT_FALSE(map.CreatingMap());
    // The same line is logged twice, once by the constructor's own attempt and once by the
    // explicit CreatingMap call.
    EXPECT_EQ(log.Lines(), (Texts(2, "ComponentInfoMap::CreatingMap: Missing 'Components' section in map file : "
                                     "File = C:\\Config\\install.map")));
}

TEST_F(ComponentTest, CifValuesAndLanguages) {
    // DiskSpace gives the first and the last of its numbers. "120" gives 120 and 0, and "1,2,3"
    // gives 1 and 3. When the source folder is missing, the component is unavailable and both
    // sizes stay 0.
    struct Case {
        std::string lines;
        bool available;
        bool adminRights;
        unsigned long diskSpace, diskSpace2;
    } cases[] = {
        {"DiskSpace=120,80\n", true, true, 120, 80},
        {"DiskSpace=120\nAdminRights=TRUE\n", true, false, 120, 0},
        {"DiskSpace=1,2,3\nAdminRights=no\n", true, true, 1, 3},
        {"AdminRights=\n", true, true, 0, 0},
        {"SourceLocation=C:\\nowhere\nDiskSpace=5\n", false, true, 0, 0},
    };
    // Languages are looked up by the short name DRIVER, and the space in " de" is trimmed away.
    Put("install.clm", "[Components]\nDRIVER=en,fr, de\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        PutCif("drv.cif", "Driver", c.lines);
        const auto owner = Evaluated("PRINTERS.DRIVER", "drv.cif");
        const ComponentInfo& info = *owner;
        EXPECT_EQ(info.available, c.available);
        EXPECT_EQ(info.adminRightsRequired, c.adminRights);
        EXPECT_EQ(info.diskSpace, c.diskSpace);
        EXPECT_EQ(info.diskSpace2, c.diskSpace2);
        EXPECT_EQ(Strings(info.languages), (Texts{"en", "fr", "de"}));
    }
}

TEST_F(ComponentTest, MissingFilesAndSectionsLeaveTheComponentUnavailable) {
    // The file has only [Other], so the search for the main section of "A.TOOL" fails. The log
    // names the component TOOL, the part after the last dot.
    PutCif("tool.cif", "Other", "DiskSpace=4\n");
    imagefiles::LogCapture log;
    EXPECT_FALSE(Evaluated("TOOL", "none.cif")->available);
    const auto noSection = Evaluated("A.TOOL", "tool.cif");
    EXPECT_FALSE(noSection->available);
    EXPECT_EQ(noSection->diskSpace, 0u);
    EXPECT_EQ(log.Lines(),
              (Texts{"ComponentInfo::SetComponentInfo: CIF file < C:\\Config\\none.cif > does not exist for <TOOL> "
                     "component.",
                     "ComponentInfo::readCompStatus: Could not find main section for component TOOL, "
                     "CIF=C:\\Config\\tool.cif",
                     "ComponentInfo::readLangSupported: CLM file does not exist: File = C:\\Config\\install.clm"}));
}

TEST_F(ComponentTest, PlatformAndRequirementsDecideAvailability) {
    configtest::LoadTexts("en", "MSG_INVALID_OS=Not for this Windows\n");
    std::vector<CStdString> tags;
    // The running system's tags are taken from the image, so that one case can name a tag that
    // surely matches.
    OSInfo().getOSTags(tags);
    ASSERT_FALSE(tags.empty());
    // A platform list passes when any of its tags matches, and an empty list passes. A requirement
    // line "x, EQ, y, text:true" shows its text on failure, while ":false" keeps the message
    // empty. A separate "Error:" line supplies the message for the lines above it. An unknown
    // operator fails with no message.
    struct Case {
        std::string lines, more;
        bool available;
        std::string message;
    } cases[] = {
        {"Platform=W95, NOSUCH\n", "", false, "Not for this Windows"},
        {"Platform=NOSUCH, " + tags.front() + "\n", "", true, ""},
        {"Platform=\n", "", true, ""},
        {"", "[Tool_ExtReq]\na, EQ, b, Wrong model:true\n", false, "Wrong model"},
        {"", "[Tool_ExtReq]\na, EQ, b, Wrong model:false\n", false, ""},
        {"", "[Tool_ExtReq]\na, EQ, b\nError: Needs more:true\n", false, "Needs more"},
        {"", "[Tool_ExtReq]\na, EQ, a\nError: Needs more:true\n", true, ""},
        {"", "[Tool_ExtReq]\na, NOSUCHOP\n", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines + c.more);
        PutCif("tool.cif", "Tool", c.lines, c.more);
        const auto owner = Evaluated("TOOL", "tool.cif");
        const ComponentInfo& info = *owner;
        EXPECT_EQ(info.available, c.available);
        EXPECT_EQ(info.message, c.message);
    }
}

TEST_F(ComponentTest, BaseDirComesFromTheRecord) {
    PutIni(kConfig + std::string("product.ini"), "[GENERAL]\nProductKey=ACME\n");
    ASSERT_TRUE(ProductIni::Read("C:\\Config\\product.ini"));
    {
        // A record of its own is saved to the record path, apart from the process's record, so the
        // base folder reaches the component only through the saved file.
        UninstallLog record(2);
        record.SetProductKey("ACME");
        ASSERT_TRUE(record.AddComponent("TOOL", "Install", false));
        ASSERT_TRUE(record.SetSpecial("TOOL", "BaseDir", "C:\\Program Files\\Acme Tool"));
        ASSERT_TRUE(record.SaveTo(UninstallLog::GetRecordPath()));
    }
    PutCif("tool.cif", "Tool", "");
    // The record is keyed by the short name TOOL, so "SUITE.TOOL" finds it. DRIVER has no entry
    // there and gets an empty folder.
    EXPECT_EQ(Evaluated("SUITE.TOOL", "tool.cif")->baseDir, "C:\\Program Files\\Acme Tool");
    EXPECT_EQ(Evaluated("DRIVER", "tool.cif")->baseDir, "");
}

// Whatever the names' order: parents first, nothing under a component that
// cannot be installed is looked at, and a group named only as a prefix stands
// for its members.
TEST_F(ComponentTest, AvailabilityIsDecidedParentsFirst) {
    Put("install.map",
        "[Components]\nZ=z.cif\nZ.A=a.cif\nZ.A.0=zero.cif\nGroup.Ok=ok.cif\nGroup.Bad=bad.cif\n"
        "Empty.Bad2=bad.cif\nB=b.cif\nB.0=zero.cif\n");
    PutCif("z.cif", "Z", "Platform=NOSUCH\n");
    PutCif("a.cif", "A", "");
    PutCif("zero.cif", "0", "");
    PutCif("ok.cif", "Ok", "");
    Put("bad.cif", "[Bad]\nPlatform=NOSUCH\n[Bad2]\nPlatform=NOSUCH\n");
    PutCif("b.cif", "B", "");
    imagefiles::LogCapture log;
    ComponentInfoMap map;
    map.AddProductAndDrivers();
    // GROUP holds OK and BAD and is available, while EMPTY holds only BAD2 and is not. "0" sits
    // under both Z.A and B and ends up available through B. DRIVERS is unavailable because the
    // image has no driver folder.
    const std::map<std::string, bool> expected = {
        {"Z", false},   {"A", false},    {"0", true},      {"GROUP", true},   {"OK", true},
        {"BAD", false}, {"BAD2", false}, {"EMPTY", false}, {"B", true},       {"PRODUCT", true},
        {"DRIVERS", false}};
    for (const auto& e : expected) {
        SCOPED_TRACE(e.first);
        ASSERT_TRUE(map.Find(e.first));
        EXPECT_EQ(map.Find(e.first)->available, e.second);
    }
    // "A" under the unavailable "Z" was never read: no line about its
    // missing languages file. Nor was a group read from the folder.
    int clmLines = 0;
    // Each evaluated component reads install.clm once and logs that it is missing; that is how the
    // count shows which components were read.
    for (const std::string& line : log.Lines()) {
        if (line.find("install.clm") != std::string::npos) ++clmLines;
        EXPECT_EQ(line.find("main section"), std::string::npos) << line;
    }
    // Z, 0 (under B), OK, BAD, BAD2, B.
    EXPECT_EQ(clmLines, 6);
}

TEST_F(ComponentTest, DriversEntryLooksForTheDriverFolder) {
    PutIni(kConfig + std::string("product.ini"),
           "[GENERAL]\nDriverDir2K=Drivers\\Win2000\n");
    ASSERT_TRUE(ProductIni::Read("C:\\Config\\product.ini"));
    CStdString dir;
    ASSERT_TRUE(ProductIni::GetDriverDirForThisOS(dir)) << "the image's platform has no driver folder key";
    ComponentInfoMap absent;
    absent.AddProductAndDrivers();
    EXPECT_FALSE(absent.Find("DRIVERS")->available);
    // The key's value is relative and the folder is made at the root of C:, for example
    // C:\Drivers\Win2000 when the image's platform reads DriverDir2K.
    imagefiles::MakeFolder("C:\\" + std::string(dir));
    ComponentInfoMap present;
    present.AddProductAndDrivers();
    EXPECT_TRUE(present.Find("DRIVERS")->available);
}

TEST_F(ComponentTest, RequirementParts) {
    PutIni(kConfig + std::string("product.ini"),
           "[SYSTEM_REQUIREMENT]\nMemory=80,100\nProcessorSpeed=10,1F4,3E8\nDiskSpace=100\n");
    ASSERT_TRUE(ProductIni::Read("C:\\Config\\product.ini"));
    ProductStatus product;
    // Values are read as hexadecimal. Two values give the minimum and the recommended value
    // ("80,100" gives 128 and 256), and three give all three ("10,1F4,3E8" gives 16, 500 and
    // 1000). The single DiskSpace value gives nothing. The name "memory" finds "Memory" whatever
    // its case.
    struct Case {
        const char* name;
        const char *minimum, *acceptable, *recommended;
    } cases[] = {
        {"memory", "128", "", "256"},
        {"ProcessorSpeed", "16", "500", "1000"},
        {"DiskSpace", "", "", ""},
        {"Other", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(product.GetMinimum(c.name), c.minimum);
        EXPECT_EQ(product.GetAcceptable(c.name), c.acceptable);
        EXPECT_EQ(product.GetRecommended(c.name), c.recommended);
    }
}

// '80,100' of free space (hexadecimal: 128 and 256 MB) on drives of 100, 200
// and 300 MB free, through the start-up.
TEST_F(ComponentTest, DiskSpaceRequirementThroughStartUp) {
    PutIni(kConfig + std::string("product.ini"),
           "[GENERAL]\nProductKey=ACME\n[SYSTEM_REQUIREMENT]\nDiskSpace=80,100\nProcessorSpeed=1,2,3\n");
    Put("install.map", "[Components]\nTool=tool.cif\n");
    PutCif("tool.cif", "Tool", "AdminRights=false\n");
    InstallGuiApp::SetSystemRequirementsCheck(CheckProductRequirements);
    // With 128 MB minimum and 256 MB recommended, 100 MB fails with status -1, 200 MB lies between
    // the two with status 1, and 300 MB meets both with status 0.
    struct Case {
        uint64_t freeMB;
        int status;
        Texts failed, belowRecommended;
    } cases[] = {
        {100, -1, {"DiskSpace"}, {}},
        {200, 1, {}, {"DiskSpace"}},
        {300, 0, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.freeMB);
        SetFreeMB(c.freeMB);
        ResetProcessInstallRecord();
        ComponentInfoMap map;
        // The preset "old" shows that the start-up overwrites SYSREQ_CPU, here with the
        // recommended 3 of "1,2,3".
        VariablesMap variables{{"SYSREQ_CPU", "old"}};
        EXPECT_TRUE(InstallGuiApp::Initialize("", &variables, false, &map));
        ProductStatus* product = dynamic_cast<ProductStatus*>(map.Find("PRODUCT"));
        ASSERT_TRUE(product);
        EXPECT_EQ(product->status, c.status);
        EXPECT_EQ(Strings(product->failed), c.failed);
        EXPECT_EQ(Strings(product->belowRecommended), c.belowRecommended);
        // The tool needs no rights, but the "DRIVERS" entry always does.
        EXPECT_TRUE(product->adminRightsRequired);
        const std::map<std::string, std::string> expected = {
            {"SYSREQ_CPU", "3"},           {"SYSREQ_MEMORY", ""},      {"SYSREQ_SPACE", "256"},
            {"SYSREQ_CPUMIN", "1"},        {"SYSREQ_MEMORYMIN", ""},   {"SYSREQ_SPACEMIN", "128"},
            {"SYSREQ_CPUACCEPT", "2"},     {"SYSREQ_MEMORYACCEPT", ""}, {"SYSREQ_SPACEACCEPT", ""}};
        for (const auto& e : expected) EXPECT_EQ(variables[e.first], e.second) << e.first;
        // The process state is reset between cases, so the next start-up builds its product entry
        // afresh.
        configtest::ResetProcessState();
    }
    // With the force flag set, nothing is checked.
    ComponentInfoMap map;
    VariablesMap variables;
    EXPECT_TRUE(InstallGuiApp::Initialize("", &variables, true, &map));
    // With the force flag, no PRODUCT entry is made and no SYSREQ variable is set.
    EXPECT_FALSE(map.Find("PRODUCT"));
    EXPECT_EQ(variables.count("SYSREQ_SPACE"), 0u);
}

TEST_F(ComponentTest, StatusTable) {
    // A failed requirement is listed before AdminRights, which is added only when rights are
    // needed and the user is not an administrator; either failure makes the status -1.
    struct Case {
        std::string requirement;
        bool adminNeeded, administrator;
        int status;
        Texts failed;
    } cases[] = {
        {"", true, true, 0, {}},
        {"", true, false, -1, {"AdminRights"}},
        {"", false, false, 0, {}},
        {"Memory=1,FFFF0,FFFFF\n", false, true, 2, {}},
        {"Memory=1,2\n", false, true, 0, {}},
        {"Memory=FFFFF,FFFFF\n", true, false, -1, {"Memory", "AdminRights"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.requirement);
        ChangeFacts([&](winshim::MachineFacts& facts) { facts.administrator = c.administrator; });
        // The process state is reset after the administrator fact changes and before product.ini
        // is read again, so each case stands alone.
        configtest::ResetProcessState();
        PutIni(kConfig + std::string("product.ini"), "[SYSTEM_REQUIREMENT]\n" + c.requirement);
        ASSERT_TRUE(ProductIni::Read("C:\\Config\\product.ini"));
        ProductStatus product;
        product.SetComponentInfo();
        // This is assigned after SetComponentInfo, so the case's value, not whatever the
        // evaluation set, decides the rights check in CheckStatus.
        product.adminRightsRequired = c.adminNeeded;
        EXPECT_EQ(product.CheckStatus(), c.status);
        EXPECT_EQ(Strings(product.failed), c.failed);
    }
}

}  // namespace
