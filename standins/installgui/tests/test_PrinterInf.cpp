// Printer drivers installed from INF files as the installer stand-in does
// it (PrinterInf), on fresh images of Windows versions that keep their core
// printer driver files in a driver cache (XP, XP x64) or a driver store
// (Vista x64), then removed as the engine stand-in removes them.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>

#include "FileUtil.h"
#include "ImageFiles.h"
#include "ImageSnapshot.h"
#include "IniFile.h"
#include "MachineImage.h"
#include "PrinterInf.h"
#include "SystemPath.h"
#include "test_decompress_support.h"
#include "test_files_support.h"
#include "win32.h"
#include "winshim/winspool/printimage.h"

namespace {

using Lines = std::vector<std::string>;

// The folder of the real INF files: in the data folder beside the checkout,
// or in the one that COMPANION_DATA_DIR names.
std::string RealInfFolder() {
    const char* data = std::getenv("COMPANION_DATA_DIR");
    return (data && *data ? std::string(data) : std::string(DATA_DIR)) + "/inf";
}

// Through the layer, which finds the image's folders in whatever case they
// have ("System32" on Vista, "system32" as Windows names it).
std::string Get(const std::string& windowsPath) {
    std::string bytes;
    return files_support::ReadWhole(windowsPath, bytes) ? bytes : "(missing)";
}

bool Exists(const std::string& windowsPath) { return GetFileAttributesA(windowsPath.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string VersionFolder() { return SystemPath(SystemPathPrinterDriverVersionDir, false).GetDir(); }

const winshim::DriverDescription* FindDriver(const std::vector<winshim::DriverDescription>& drivers,
                                             const std::string& name) {
    for (const winshim::DriverDescription& d : drivers)
        if (d.name == name) return &d;
    return nullptr;
}

bool Has(const std::vector<std::string>& names, const std::string& name) {
    return std::any_of(names.begin(), names.end(), [&](const std::string& n) {
        return CStdString(n).EqualsNoCase(name.c_str());
    });
}

bool RemoveDriver(const std::string& name) {
    return DeletePrinterDriverExA(nullptr, nullptr, const_cast<char*>(name.c_str()), DPD_DELETE_UNUSED_FILES, 0) !=
           FALSE;
}

bool LogHas(const imagefiles::LogCapture& log, const std::string& text) {
    const Lines lines = log.Lines();
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != l.npos; });
}

// What each image keeps of Windows' core driver files, as the stand-ins
// name their processor.
struct ImageCase {
    const char* os;
    const char* processor;     // in the core files' content
    const char* decoration;    // of the INF's source-disk sections
};
void PrintTo(const ImageCase& c, std::ostream* out) { *out << c.os; }

const ImageCase kImages[] = {
    {"2000", "i386", "x86"}, {"XP", "i386", "x86"}, {"XP64", "amd64", "amd64"}, {"VISTA64", "amd64", "amd64"}};

class PrinterInfTest : public ::testing::TestWithParam<ImageCase> {
protected:
    testsupport::MachineImage image_{GetParam().os};
};

// A printer INF of our own that takes the Unidrv core from Windows.
const char kOwnInf[] =
    "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Printer\r\nLayoutFile=ntprint.inf\r\n\r\n"
    "[Manufacturer]\r\nOwn=Own,NTx86,NTamd64\r\n\r\n"
    "[Own]\r\n\"Own Laser\"=OWNLASER\r\n\"Own Laser Duplex\"=OWNDUPLEX\r\n\r\n"
    "[Own.NTx86]\r\n\"Own Laser\"=OWNLASER\r\n\"Own Laser Duplex\"=OWNDUPLEX\r\n\r\n"
    "[Own.NTamd64]\r\n\"Own Laser\"=OWNLASER\r\n\"Own Laser Duplex\"=OWNDUPLEX\r\n\r\n"
    "[OWNLASER]\r\nCopyFiles=@OWNLASER.GPD,OWN_FILES\r\nDataFile=OWNLASER.GPD\r\nDataSection=UNIDRV_DATA\r\n"
    "Include=NTPRINT.INF\r\nNeeds=UNIDRV.OEM,UNIDRV_DATA\r\n\r\n"
    "[OWNDUPLEX]\r\nCopyFiles=@OWNDUPLEX.GPD\r\nDataFile=OWNDUPLEX.GPD\r\nDataSection=UNIDRV_DATA\r\n"
    "Include=NTPRINT.INF\r\nNeeds=UNIDRV.OEM,TTFSUB.OEM\r\n\r\n"
    "[OWN_FILES]\r\nOWNUI.DLL\r\n\r\n"
    "[SourceDisksNames]\r\n1=\"Own disk\",,,\\drivers\r\n\r\n"
    "[SourceDisksFiles]\r\nOWNLASER.GPD=1\r\nOWNDUPLEX.GPD=1\r\n\r\n"
    "[SourceDisksFiles.x86]\r\nOWNUI.DLL=1,x86\r\n\r\n"
    "[SourceDisksFiles.amd64]\r\nOWNUI.DLL=1,amd64\r\n";

const char kOwnFolder[] = "C:\\OwnCD";

void PutOwnPackage(const char* decoration) {
    imagefiles::Put(std::string(kOwnFolder) + "\\OWN.INF", kOwnInf);
    imagefiles::Put(std::string(kOwnFolder) + "\\drivers\\OWNLASER.GPD", "own laser GPD\r\n");
    imagefiles::Put(std::string(kOwnFolder) + "\\drivers\\OWNDUPLEX.GPD", "own duplex GPD\r\n");
    for (const char* processor : {"x86", "amd64"})
        imagefiles::Put(std::string(kOwnFolder) + "\\drivers\\" + processor + "\\OWNUI.DLL",
                        std::string("own UI for ") + processor + "\r\n");
    // A core file of its own beside the INF, which comes before Windows' one.
    imagefiles::Put(std::string(kOwnFolder) + "\\UNIDRV.DLL", std::string("own Unidrv for ") + decoration + "\r\n");
}

// Both models of the own INF installed; the driver of "Own Laser" as the
// spooler lists it (without a name when it is missing).
winshim::DriverDescription InstallOwnModels() {
    PrinterInf inf(std::string(kOwnFolder) + "\\OWN.INF");
    EXPECT_TRUE(inf.Install("Own Laser", "Own Laser"));
    EXPECT_TRUE(inf.Install("Own Laser Duplex", "Own Laser Duplex"));
    const std::vector<winshim::DriverDescription> drivers = winshim::ListPrinterDrivers();
    const winshim::DriverDescription* laser = FindDriver(drivers, "Own Laser");
    return laser ? *laser : winshim::DriverDescription();
}

TEST_P(PrinterInfTest, TheInfFolderComesBeforeTheDriverCacheAndRemovalLeavesTheImageAsItWas) {
    const ImageCase& c = GetParam();
    PutOwnPackage(c.decoration);
    const testsupport::ImageSnapshot before = testsupport::TakeSnapshot();

    PrinterInf inf(std::string(kOwnFolder) + "\\OWN.INF");
    ASSERT_TRUE(inf.IsRead());
    EXPECT_EQ(inf.Models(), (std::vector<CStdString>{"Own Laser", "Own Laser Duplex"}));
    const winshim::DriverDescription own = InstallOwnModels();
    const winshim::DriverDescription* laser = &own;
    EXPECT_EQ(laser->driverFile, "UNIDRV.DLL");
    EXPECT_EQ(laser->configFile, "UNIDRVUI.DLL");
    EXPECT_EQ(laser->dataFile, "OWNLASER.GPD");
    EXPECT_EQ(laser->helpFile, "UNIDRV.HLP");
    EXPECT_EQ(laser->dependentFiles, (Lines{"OWNUI.DLL", "UNIRES.DLL", "STDNAMES.GPD"}));
    const std::vector<winshim::DriverDescription> drivers = winshim::ListPrinterDrivers();
    const winshim::DriverDescription* duplex = FindDriver(drivers, "Own Laser Duplex");
    ASSERT_NE(duplex, nullptr);
    EXPECT_EQ(duplex->dependentFiles, (Lines{"UNIRES.DLL", "STDNAMES.GPD", "TTFSUB.GPD"}));

    // The INF's folder first (its sub-folder for the processor), then the cache.
    const std::string folder = VersionFolder();
    EXPECT_EQ(Get(folder + "\\UNIDRV.DLL"), std::string("own Unidrv for ") + c.decoration + "\r\n");
    EXPECT_EQ(Get(folder + "\\OWNUI.DLL"), std::string("own UI for ") + c.decoration + "\r\n");
    EXPECT_EQ(Get(folder + "\\OWNLASER.GPD"), "own laser GPD\r\n");
    EXPECT_EQ(Get(folder + "\\UNIDRVUI.DLL"),
              std::string("UNIDRVUI.DLL: Windows printer driver file for ") + c.processor + "\r\n");
    EXPECT_EQ(Get(folder + "\\TTFSUB.GPD"),
              std::string("TTFSUB.GPD: Windows printer driver file for ") + c.processor + "\r\n");

    // Files that another driver still uses stay with it.
    ASSERT_TRUE(RemoveDriver("Own Laser"));
    for (const char* file : {"UNIDRV.DLL", "UNIDRVUI.DLL", "UNIDRV.HLP", "UNIRES.DLL", "STDNAMES.GPD"})
        EXPECT_TRUE(Exists(folder + "\\" + file)) << file;
    EXPECT_FALSE(Exists(folder + "\\OWNUI.DLL"));
    EXPECT_FALSE(Exists(folder + "\\OWNLASER.GPD"));
    ASSERT_TRUE(RemoveDriver("Own Laser Duplex"));
    EXPECT_EQ(testsupport::DiffSnapshots(before, testsupport::TakeSnapshot()), Lines{});
}

// The last cases take the UI file of the processor's sub-folder away: with
// neither its plain nor its compressed form there the failure is that of
// any file that is nowhere; a compressed form that cannot be expanded is
// named with the expansion's error.
TEST_P(PrinterInfTest, WhatCannotBeResolvedOrFoundAddsNothingAndSaysWhy) {
    PutOwnPackage(GetParam().decoration);
    const std::string uiFolder = std::string(kOwnFolder) + "\\drivers\\" + GetParam().decoration;
    const std::string cutLz = decompress_support::Szdd(decompress_support::SampleText(4000), 'L').substr(0, 300);
    struct Case {
        const char* name;
        const char* from;  // in the INF text
        const char* to;
        const char* model;
        const char* logged;
        DWORD error;  // 0: not checked
        bool withoutUi = false;
        std::string compressedUi = "";  // OWNUI.DL_ put beside where OWNUI.DLL was; empty: none
        std::string alsoLogged = "";
    } cases[] = {
        {"a model it does not have", "", "", "Other Laser", "OWN.INF has no model Other Laser for this system", 0},
        {"a needed section nowhere", "Needs=UNIDRV.OEM,UNIDRV_DATA", "Needs=UNIDRV.OEM,NOSUCH.OEM", "Own Laser",
         "PrinterInf::Resolve: the section NOSUCH.OEM of OWNLASER is in none of its INF files", 0},
        {"a data section nowhere", "DataSection=UNIDRV_DATA\r\nInclude=NTPRINT.INF\r\nNeeds=UNIDRV.OEM,UNIDRV_DATA",
         "DataSection=NOSUCH_DATA\r\nInclude=NTPRINT.INF\r\nNeeds=UNIDRV.OEM,UNIDRV_DATA", "Own Laser",
         "PrinterInf::Resolve: the data section NOSUCH_DATA of OWNLASER is in none of its INF files", 0},
        {"an included INF missing", "Include=NTPRINT.INF\r\nNeeds=UNIDRV.OEM,UNIDRV_DATA",
         "Include=NOSUCH.INF\r\nNeeds=UNIDRV.OEM,UNIDRV_DATA", "Own Laser",
         "PrinterInf::Resolve: the INF file that OWNLASER includes is missing", 0},
        {"a file list missing", "CopyFiles=@OWNLASER.GPD,OWN_FILES", "CopyFiles=@OWNLASER.GPD,NO_FILES", "Own Laser",
         "PrinterInf::Resolve: the file list NO_FILES of OWNLASER is in none of its INF files", 0},
        {"a file nowhere", "CopyFiles=@OWNLASER.GPD,OWN_FILES", "CopyFiles=@OWNLASER.GPD,@MISSING.DLL,OWN_FILES",
         "Own Laser", "PrinterInf::Install: no source for the file MISSING.DLL of Own Laser", ERROR_FILE_NOT_FOUND},
        {"neither form of a file", "", "", "Own Laser",
         "PrinterInf::Install: no source for the file OWNUI.DLL of Own Laser", ERROR_FILE_NOT_FOUND, true, "",
         std::string("\tlooked in: ") + kOwnFolder},
        {"a cut compressed form", "", "", "Own Laser", "PrinterInf::Install: the compressed file C:\\OwnCD\\drivers\\",
         ERROR_INVALID_DATA, true, cutLz, "OWNUI.DL_ of Own Laser could not be expanded (code 13)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = kOwnInf;
        if (*c.from) {
            ASSERT_NE(text.find(c.from), std::string::npos);
            text.replace(text.find(c.from), std::strlen(c.from), c.to);
        }
        imagefiles::Put(std::string(kOwnFolder) + "\\OWN.INF", text);
        if (c.withoutUi) DeleteFileA((uiFolder + "\\OWNUI.DLL").c_str());
        if (!c.compressedUi.empty()) imagefiles::Put(uiFolder + "\\OWNUI.DL_", c.compressedUi);
        const testsupport::ImageSnapshot before = testsupport::TakeSnapshot();
        {
            imagefiles::LogCapture log;
            SetLastError(0);
            EXPECT_FALSE(PrinterInf(std::string(kOwnFolder) + "\\OWN.INF").Install(c.model, c.model));
            if (c.error) {
                EXPECT_EQ(GetLastError(), c.error);
            }
            EXPECT_TRUE(LogHas(log, c.logged)) << testing::PrintToString(log.Lines());
            if (!c.alsoLogged.empty()) {
                EXPECT_TRUE(LogHas(log, c.alsoLogged)) << testing::PrintToString(log.Lines());
            }
        }
        EXPECT_TRUE(winshim::ListPrinterDrivers().empty());
        EXPECT_EQ(imagefiles::ChangesBesideTheLog(before), Lines{});
    }
}

// Driver media carry files compressed under the name with its last
// character replaced by "_": where the plain file is missing, the
// compressed one is expanded under the plain name, from the sub-folder that
// the source-disk sections give the file as from the INF's folder itself,
// an LZ file as a one-file cabinet; a plain file beside its compressed form
// comes first. Nothing of the expansion stays behind.
TEST_P(PrinterInfTest, ACompressedFormIsExpandedWhereThePlainFileIsMissing) {
    const ImageCase& c = GetParam();
    PutOwnPackage(c.decoration);
    const std::string own = kOwnFolder;
    const std::string ui = std::string("own UI for ") + c.decoration + "\r\n" + decompress_support::SampleText(3000);
    const std::string gpd = "own laser GPD\r\n" + decompress_support::SampleText(500);
    const std::string core = std::string("own Unidrv for ") + c.decoration + "\r\n";
    for (const char* processor : {"x86", "amd64"}) {
        const std::string folder = own + "\\drivers\\" + processor;
        ASSERT_TRUE(DeleteFileA((folder + "\\OWNUI.DLL").c_str()));
        imagefiles::Put(folder + "\\OWNUI.DL_",
                        decompress_support::Szdd(processor == std::string(c.decoration) ? ui : "the other one", 'L'));
    }
    ASSERT_TRUE(DeleteFileA((own + "\\drivers\\OWNLASER.GPD").c_str()));
    imagefiles::Put(own + "\\drivers\\OWNLASER.GP_", decompress_support::Cabinet({{"OWNLASER.GPD", gpd}}));
    ASSERT_TRUE(DeleteFileA((own + "\\UNIDRV.DLL").c_str()));
    imagefiles::Put(own + "\\UNIDRV.DL_", decompress_support::Szdd(core, 'L'));
    imagefiles::Put(own + "\\drivers\\OWNDUPLEX.GP_", decompress_support::Szdd("not this one", 'D'));
    const testsupport::ImageSnapshot before = testsupport::TakeSnapshot();

    const winshim::DriverDescription laser = InstallOwnModels();
    EXPECT_EQ(laser.driverFile, "UNIDRV.DLL");
    EXPECT_EQ(laser.dataFile, "OWNLASER.GPD");
    EXPECT_EQ(laser.dependentFiles, (Lines{"OWNUI.DLL", "UNIRES.DLL", "STDNAMES.GPD"}));
    const std::string folder = VersionFolder();
    EXPECT_EQ(Get(folder + "\\OWNUI.DLL"), ui);
    EXPECT_EQ(Get(folder + "\\OWNLASER.GPD"), gpd);
    EXPECT_EQ(Get(folder + "\\UNIDRV.DLL"), core);
    EXPECT_EQ(Get(folder + "\\OWNDUPLEX.GPD"), "own duplex GPD\r\n");
    for (const char* packed : {"OWNUI.DL_", "OWNLASER.GP_", "UNIDRV.DL_", "OWNDUPLEX.GP_"})
        EXPECT_FALSE(Exists(folder + "\\" + packed)) << packed;

    ASSERT_TRUE(RemoveDriver("Own Laser"));
    ASSERT_TRUE(RemoveDriver("Own Laser Duplex"));
    EXPECT_EQ(testsupport::DiffSnapshots(before, testsupport::TakeSnapshot()), Lines{});
}

// Without the driver cache's copy the core files are nowhere: the driver is
// not added, and the log says where they were looked for.
TEST_P(PrinterInfTest, ACoreFileMissingFromTheDriverCacheIsNamed) {
    PutOwnPackage(GetParam().decoration);
    std::string cached;
    if (std::string(GetParam().os) == "VISTA64") {
        const std::string store = SystemPath(SystemPathSystem, false).GetDir() + "\\DriverStore\\FileRepository";
        const std::vector<std::string> packages = imagefiles::FolderNames(store);
        ASSERT_EQ(packages.size(), 1u);
        cached = store + "\\" + packages[0] + "\\Amd64\\UNIDRVUI.DLL";
    } else {
        cached = SystemPath(SystemPathWindows, false).GetDir() + "\\Driver Cache\\" + GetParam().processor +
                 "\\driver.cab";
    }
    ASSERT_TRUE(Exists(cached));
    ASSERT_TRUE(imagefiles::RemoveBehindWindows(cached));
    imagefiles::LogCapture log;
    EXPECT_FALSE(PrinterInf(std::string(kOwnFolder) + "\\OWN.INF").Install("Own Laser", "Own Laser"));
    EXPECT_TRUE(LogHas(log, "PrinterInf::Install: no source for the file UNIDRVUI.DLL of Own Laser"))
        << testing::PrintToString(log.Lines());
    EXPECT_TRUE(LogHas(log, "\tlooked in: " + cached)) << testing::PrintToString(log.Lines());
    EXPECT_TRUE(winshim::ListPrinterDrivers().empty());
}

// DriverVer as INF files write it: the date with "/" or "-", the version of
// up to four parts; what is not one reads as nothing. Ranked by date, then
// version.
TEST(PrinterInfDriverVer, ReadsTheFormsInfFilesWriteAndRanksByDateThenVersion) {
    const struct {
        const char* text;
        bool read;
        const char* shown;  // Text() of what was read
    } forms[] = {
        {"06/30/2006,2.0.0.0", true, "06/30/2006, 2.0.0.0"},
        {"6-30-2006, 2.1", true, "06/30/2006, 2.1.0.0"},
        {" 01/15/2005 ,1.2.3.4 ", true, "01/15/2005, 1.2.3.4"},
        {"01/15/2005", true, "01/15/2005, 0.0.0.0"},
        {"\"01/15/2005\",\"65535.1.2.3\"", true, "01/15/2005, 65535.1.2.3"},
        {"", false, ""},
        {"2.0.0.0", false, ""},
        {"13/01/2005,1.0", false, ""},
        {"01/15/2005,1.0.0.0.5", false, ""},
        {"01/15/2005,65536.0", false, ""},
        {"01/15/2005,1..0", false, ""},
        {"01/15/2005,v2", false, ""},
        {"01/2005,1.0", false, ""},
    };
    for (const auto& form : forms) {
        SCOPED_TRACE(form.text);
        PrinterInf::DriverVer read;
        EXPECT_EQ(PrinterInf::DriverVer::Parse(form.text, read), form.read);
        if (form.read) EXPECT_EQ(read.Text(), form.shown);
        else EXPECT_EQ(read.date, 0u);
    }

    const struct {
        const char* higher;
        const char* lower;
    } ranks[] = {
        {"06/30/2006,1.0.0.0", "01/15/2005,2.0.0.0"},  // the date first
        {"01/15/2005,1.0.0.1", "01/15/2005,1.0.0.0"},  // then the version
        {"01/15/2005,2.0.0.0", "01/15/2005,1.9999.0.0"},
        {"01/16/2005", "01/15/2005,9.0.0.0"},
    };
    for (const auto& rank : ranks) {
        SCOPED_TRACE(std::string(rank.higher) + " over " + rank.lower);
        PrinterInf::DriverVer higher, lower;
        ASSERT_TRUE(PrinterInf::DriverVer::Parse(rank.higher, higher));
        ASSERT_TRUE(PrinterInf::DriverVer::Parse(rank.lower, lower));
        EXPECT_TRUE(higher.RanksAbove(lower));
        EXPECT_FALSE(lower.RanksAbove(higher));
        EXPECT_FALSE(higher.RanksAbove(higher));
    }
}

// An INF of the driver "Ver Laser" in the folder, with the DriverVer line
// given (none when empty), and its three files, each holding its name and
// the content.
void PutVerInf(const char* folder, const char* driverVer, const char* content) {
    imagefiles::Put(std::string(folder) + "\\VER.INF",
                    std::string("[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Printer\r\n") + driverVer +
                        "\r\n\r\n[Manufacturer]\r\nVer=Ver,NTx86\r\n\r\n[Ver.NTx86]\r\n\"Ver Laser\"=VERLASER\r\n"
                        "\r\n[VERLASER]\r\nCopyFiles=VER_FILES\r\nDriverFile=VERDRV.DLL\r\nConfigFile=VERUI.DLL\r\n"
                        "DataFile=VER.PPD\r\n\r\n[VER_FILES]\r\nVERDRV.DLL\r\nVERUI.DLL\r\nVER.PPD\r\n");
    for (const char* file : {"VERDRV.DLL", "VERUI.DLL", "VER.PPD"})
        imagefiles::Put(std::string(folder) + "\\" + file, std::string(file) + content);
}

// A driver installed again from an INF whose DriverVer ranks below the
// installed one's stays as it is, files and record; one that ranks the same
// (a repair) or above replaces it. An INF without DriverVer ranks below any
// that has one.
TEST(PrinterInfDriverVer, AnOlderDriverDoesNotReplaceANewerOne) {
    const struct {
        const char* installed;  // DriverVer line of the INF installed first
        const char* offered;    // of the one installed over it
        bool kept;
    } cases[] = {
        {"DriverVer=06/30/2006,2.0.0.0", "DriverVer=01/15/2005,1.0.0.0", true},
        {"DriverVer=06/30/2006,2.0.0.0", "DriverVer=06/30/2006,1.0.0.0", true},
        {"DriverVer=06/30/2006,2.0.0.0", "", true},
        {"DriverVer=06/30/2006,2.0.0.0", "DriverVer=06/30/2006,2.0.0.0", false},
        {"DriverVer=01/15/2005,1.0.0.0", "DriverVer=06/30/2006,2.0.0.0", false},
        {"", "DriverVer=01/15/2005,1.0.0.0", false},
        {"", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.installed) + " then " + c.offered);
        testsupport::MachineImage image("XP");
        imagefiles::LogCapture log;
        PutVerInf("C:\\First", c.installed, " first\r\n");
        PutVerInf("C:\\Second", c.offered, " second\r\n");
        ASSERT_TRUE(PrinterInf("C:\\First\\VER.INF").Install("Ver Laser", "Ver Laser"));
        // The second's files are older: the spooler copies only newer files.
        for (const char* file : {"VERDRV.DLL", "VERUI.DLL", "VER.PPD"}) {
            const std::string first = imagefiles::HostPath(std::string("C:\\First\\") + file);
            std::filesystem::last_write_time(imagefiles::HostPath(std::string("C:\\Second\\") + file),
                                             std::filesystem::last_write_time(first) + std::chrono::hours(1));
        }
        const testsupport::ImageSnapshot installed = testsupport::TakeSnapshot();
        EXPECT_TRUE(PrinterInf("C:\\Second\\VER.INF").Install("Ver Laser", "Ver Laser"));
        const Lines changes = imagefiles::ChangesBesideTheLog(installed);
        if (c.kept) {
            EXPECT_EQ(changes, Lines{});
            EXPECT_TRUE(LogHas(log, "PrinterInf::Install: the driver Ver Laser installed (DriverVer "))
                << testing::PrintToString(log.Lines());
        } else {
            EXPECT_NE(changes, Lines{});
            EXPECT_EQ(Get(VersionFolder() + "\\VERDRV.DLL"), "VERDRV.DLL second\r\n");
        }
        ASSERT_TRUE(RemoveDriver("Ver Laser"));
    }
}

// A driver installed over one of that name that lists a file more: the
// file is dropped when the offered driver replaces the installed one (its
// rank above or equal), unless the offered driver lists it too, another
// driver of the folder lists it, or it is Windows' own (a Windows whose
// driver folder is its System folder); nothing is dropped when the
// installed driver ranks above the offered one or none is installed.
TEST(PrinterInfDroppedFiles, OnlyTheFilesThatNoDriverListsAnyMoreAreDropped) {
    const struct {
        const char* name;
        const char* os;
        const char* installedVer;  // the installed driver's DriverVer
        const char* offeredVer;    // the offered INF's
        const char* extra;         // the file only the installed driver lists
        bool offeredListsIt, otherListsIt, installed;
        bool dropped;
    } cases[] = {
        {"a higher rank", "XP", "06/30/2006,2.0.0.0", "07/15/2006,2.1.0.0", "VERRES.DLL", false, false, true, true},
        {"an equal rank", "XP", "06/30/2006,2.0.0.0", "06/30/2006,2.0.0.0", "VERRES.DLL", false, false, true, true},
        {"a lower rank", "XP", "06/30/2006,2.0.0.0", "06/30/2006,1.9.0.0", "VERRES.DLL", false, false, true, false},
        {"still offered", "XP", "06/30/2006,2.0.0.0", "07/15/2006,2.1.0.0", "VERRES.DLL", true, false, true, false},
        {"another driver's", "XP", "06/30/2006,2.0.0.0", "07/15/2006,2.1.0.0", "VERRES.DLL", false, true, true, false},
        {"none installed", "XP", "06/30/2006,2.0.0.0", "07/15/2006,2.1.0.0", "VERRES.DLL", false, false, false, false},
        {"Windows' own", "98", "06/30/2006,2.0.0.0", "07/15/2006,2.1.0.0", "EXPAND.EXE", false, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::MachineImage image(c.os);
        imagefiles::LogCapture log;
        const std::string folder = VersionFolder();
        const std::vector<std::string> three = {"VERDRV.DLL", "VERUI.DLL", "VER.PPD"};
        if (c.installed) {
            // Added at level 6 with its DriverVer, as Install adds it; a file
            // that the driver folder holds already (Windows' own) is named there.
            std::vector<std::string> paths;
            for (const std::string& file : {three[0], three[1], three[2], std::string(c.extra)}) {
                paths.push_back(folder + "\\" + file);
                if (Exists(paths.back())) continue;
                paths.back() = "C:\\First\\" + file;
                imagefiles::Put(paths.back(), file);
            }
            PrinterInf::DriverVer ver;
            ASSERT_TRUE(PrinterInf::DriverVer::Parse(c.installedVer, ver));
            std::string dependent = paths[3];
            dependent.append(2, '\0');
            DRIVER_INFO_6A info = {};
            info.cVersion = 3;
            info.pName = const_cast<char*>("Ver Laser");
            info.pDriverPath = &paths[0][0];
            info.pConfigFile = &paths[1][0];
            info.pDataFile = &paths[2][0];
            info.pDependentFiles = &dependent[0];
            info.ftDriverDate.dwLowDateTime = static_cast<DWORD>(ver.date & 0xFFFFFFFFu);
            info.ftDriverDate.dwHighDateTime = static_cast<DWORD>(ver.date >> 32);
            info.dwlDriverVersion = ver.version;
            ASSERT_TRUE(AddPrinterDriverExA(nullptr, 6, reinterpret_cast<LPBYTE>(&info), APD_COPY_NEW_FILES))
                << GetLastError();
        }
        if (c.otherListsIt) {
            winshim::DriverDescription other;
            other.name = "Other Laser";
            other.driverFile = "OTHER.DLL";
            other.configFile = "OTHERUI.DLL";
            other.dataFile = "OTHER.PPD";
            other.dependentFiles = {c.extra};
            std::string error;
            ASSERT_TRUE(winshim::AddPrinterDriver(other, error)) << error;
        }
        imagefiles::Put("C:\\Offered\\VER.INF",
                        std::string("[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Printer\r\nDriverVer=") +
                            c.offeredVer + "\r\n");
        PrinterInf::Driver offered;
        offered.driverFile = three[0];
        offered.configFile = three[1];
        offered.dataFile = three[2];
        if (c.offeredListsIt) offered.dependentFiles = {CStdString(c.extra).MakeLower()};
        const std::vector<CStdString> dropped = PrinterInf("C:\\Offered\\VER.INF").DroppedFiles(offered, "Ver Laser");
        if (c.dropped) {
            ASSERT_EQ(dropped.size(), 1u);
            EXPECT_TRUE(dropped[0].EqualsNoCase((folder + "\\" + c.extra).c_str())) << dropped[0];
        } else {
            EXPECT_EQ(dropped, std::vector<CStdString>{});
        }
        if (c.otherListsIt) {
            EXPECT_TRUE(LogHas(log, "of the driver Ver Laser stays: the driver Other Laser lists it"))
                << testing::PrintToString(log.Lines());
        }
        if (std::string(c.os) == "98") {
            EXPECT_TRUE(LogHas(log, "of the driver Ver Laser stays: a file of Windows"))
                << testing::PrintToString(log.Lines());
        }
    }
}

// A DriverVer that cannot be read (a month 15, a two-digit year, an ISO
// date) ranks below every one that can, as Windows ranks it: over
// a driver whose date reads, the driver installed is kept. The log names
// the INF's line and says that it could not be read; one that reads, or
// none, is not logged so.
TEST(PrinterInfDriverVer, ALineThatCannotBeReadIsNamedAndRanksLowest) {
    const struct {
        const char* offered;
        bool unreadable;
        bool kept;
    } cases[] = {
        {"DriverVer=15/01/2005,2.0.0.0", true, true},  {"DriverVer=06/30/06,2.0.0.0", true, true},
        {"DriverVer=2006-06-30,2.0.0.0", true, true},  {"DriverVer=06/30/2006,2.0.0.0", false, false},
        {"", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offered);
        testsupport::MachineImage image("XP");
        imagefiles::LogCapture log;
        PutVerInf("C:\\First", "DriverVer=01/15/2005,1.0.0.0", " first\r\n");
        PutVerInf("C:\\Second", c.offered, " second\r\n");
        ASSERT_TRUE(PrinterInf("C:\\First\\VER.INF").Install("Ver Laser", "Ver Laser"));
        const PrinterInf second("C:\\Second\\VER.INF");
        if (c.unreadable) {
            EXPECT_EQ(second.Version().date, 0u);
            EXPECT_EQ(second.Version().version, 0u);
        }
        EXPECT_TRUE(second.Install("Ver Laser", "Ver Laser"));
        EXPECT_EQ(Get(VersionFolder() + "\\VERDRV.DLL"), c.kept ? "VERDRV.DLL first\r\n" : "VERDRV.DLL second\r\n");
        EXPECT_EQ(LogHas(log, std::string("PrinterInf::Version: the line \"") + c.offered +
                                  "\" of [Version] in C:\\Second\\VER.INF could not be read; the driver ranks below "
                                  "every driver whose date can be read."),
                  c.unreadable)
            << testing::PrintToString(log.Lines());
        EXPECT_EQ(LogHas(log, "could not be read"), c.unreadable);
        ASSERT_TRUE(RemoveDriver("Ver Laser"));
    }
}

// Files that the INF's folders lack come out of the driver cache's
// cabinets, those of one cabinet all in its first walk: each from the first
// cabinet that the index lists it under (the service pack's before the
// driver cabinet), whatever its case and folder inside the cabinet, and a
// file of the INF's folder before the cabinet's copy. A file that the index
// puts in a cabinet that lacks it is nowhere: nothing is added and nothing
// of the walk stays behind.
TEST(PrinterInfCabinets, EachFileComesFromTheFirstCabinetThatListsIt) {
    testsupport::MachineImage image("XP");
    const std::string cache = SystemPath(SystemPathWindows, false).GetDir() + "\\Driver Cache\\i386\\";
    imagefiles::Put(SystemPath(SystemPathInf, false).GetDir() + "\\drvindex.inf",
                    "[Version]\r\nsignature=\"$Windows NT$\"\r\nCabFiles=sp9,driver\r\n\r\n"
                    "[Cabs]\r\nsp9=sp9.cab\r\ndriver=driver.cab\r\n\r\n[sp9]\r\na.dll\r\n\r\n"
                    "[driver]\r\na.dll\r\nb.dll\r\nc.dll\r\nd.dll\r\nlisted.dll\r\n");
    imagefiles::Put(cache + "sp9.cab", decompress_support::Cabinet({{"a.dll", "A of the service pack"}}));
    imagefiles::Put(cache + "driver.cab", decompress_support::Cabinet({{"a.dll", "A of the driver cabinet"},
                                                                        {"b.dll", "B"},
                                                                        {"i386\\c.dll", "C"},
                                                                        {"d.dll", "D of the driver cabinet"}}));
    const std::string inf =
        "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Printer\r\n\r\n"
        "[Manufacturer]\r\nCab=Cab,NTx86\r\n\r\n[Cab.NTx86]\r\n\"Cab Laser\"=CABLASER\r\n\r\n"
        "[CABLASER]\r\nCopyFiles=@CAB.GPD,CAB_FILES\r\nDriverFile=B.DLL\r\nDataFile=CAB.GPD\r\nConfigFile=C.DLL\r\n\r\n"
        "[CAB_FILES]\r\nA.DLL\r\nB.DLL\r\nC.DLL\r\nD.DLL\r\n";
    imagefiles::Put("C:\\CabCD\\CAB.INF", inf);
    imagefiles::Put("C:\\CabCD\\CAB.GPD", "own GPD\r\n");
    imagefiles::Put("C:\\CabCD\\D.DLL", "own D\r\n");
    const testsupport::ImageSnapshot before = testsupport::TakeSnapshot();

    ASSERT_TRUE(PrinterInf("C:\\CabCD\\CAB.INF").Install("Cab Laser", "Cab Laser"));
    const std::string folder = VersionFolder();
    EXPECT_EQ(Get(folder + "\\A.DLL"), "A of the service pack");
    EXPECT_EQ(Get(folder + "\\B.DLL"), "B");
    EXPECT_EQ(Get(folder + "\\C.DLL"), "C");
    EXPECT_EQ(Get(folder + "\\D.DLL"), "own D\r\n");
    EXPECT_EQ(Get(folder + "\\CAB.GPD"), "own GPD\r\n");
    ASSERT_TRUE(RemoveDriver("Cab Laser"));
    EXPECT_EQ(testsupport::DiffSnapshots(before, testsupport::TakeSnapshot()), Lines{});

    // A file that the index names but its cabinet lacks, after others of
    // that cabinet.
    imagefiles::Put("C:\\CabCD\\CAB.INF", inf + "LISTED.DLL\r\n");
    const testsupport::ImageSnapshot unchanged = testsupport::TakeSnapshot();
    {
        imagefiles::LogCapture log;
        SetLastError(0);
        EXPECT_FALSE(PrinterInf("C:\\CabCD\\CAB.INF").Install("Cab Laser", "Cab Laser"));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
        EXPECT_TRUE(LogHas(log, "PrinterInf::Install: no source for the file LISTED.DLL of Cab Laser"))
            << testing::PrintToString(log.Lines());
        EXPECT_TRUE(LogHas(log, "\tlooked in: " + cache + "driver.cab")) << testing::PrintToString(log.Lines());
    }
    EXPECT_TRUE(winshim::ListPrinterDrivers().empty());
    EXPECT_EQ(imagefiles::ChangesBesideTheLog(unchanged), Lines{});
}

INSTANTIATE_TEST_SUITE_P(Images, PrinterInfTest, ::testing::ValuesIn(kImages),
                         [](const ::testing::TestParamInfo<ImageCase>& info) { return std::string(info.param.os); });

// The models of the OEM customization plug-in samples and the core driver
// that each takes from Windows: Unidrv or PScript5.
struct RealInf {
    const char* file;
    std::map<std::string, std::string> models;
};

const char kUni[] = "UNIDRV.DLL";
const char kPs[] = "PSCRIPT5.DLL";

std::vector<RealInf> RealPrinterInfs() {
    const std::string prefix = "print__OEM Printer Customization Plug-in Samples__C++__";
    return {
        {"PTPCPlPr__install__ptpcplpr.inf", {{"UniDrv PT/PC Plugin Provider", kUni}}},
        {"bitmap.inf", {{"Bitmap Driver", kUni}}},
        {"gdl__res__gdlsmpl.inf", {{"GDL Sample", kUni}}},
        {"oemdll.inf",
         {{"PostScript WaterMark Sample", kPs},
          {"Unidrv WaterMark Sample", kUni},
          {"OEM PostScript Customization Sample", kPs},
          {"OEM Unidrv Customization Sample", kUni},
          {"OEM UI Customization Sample (PS)", kPs},
          {"OEM UI Customization Sample (Unidrv)", kUni}}},
        {"oemprean.inf", {{"OEM Pre-Analysis sample", kUni}}},
        {"uisamples.inf", {{"OEM Custom UI Plugin", kUni}, {"OEM Custom Help", kUni}}},
        {"uniuirep__res__uniuirep.inf", {{"Unidrv Full UI Replacement Sample", kUni}}},
        {"winxp.inf",
         {{"Themed OEM UI (Unidrv)", kUni}, {"Themed OEM UI (PScript5)", kPs}, {"PS Standard UI Replacement", kPs}}},
    };
}

// Puts the INF into a package folder of the image with stand-ins of its own
// files where its source-disk sections for the processor say they are.
std::string PutRealPackage(const std::string& file, const std::string& decoration) {
    const std::string folder = "C:\\Samples\\" + file.substr(0, file.find('.'));
    const std::string inf = folder + "\\" + file.substr(file.rfind("__") == std::string::npos ? 0 : file.rfind("__") + 2);
    imagefiles::Put(inf, testsupport::ReadFileBytes(RealInfFolder() + "/" +
                                               "print__OEM Printer Customization Plug-in Samples__C++__" + file));
    IniFile parsed(true);
    EXPECT_TRUE(parsed.Read(inf));
    for (const std::string& section : {std::string("SourceDisksFiles"), "SourceDisksFiles." + decoration}) {
        IniSection* files = parsed.GetSection(section);
        if (!files) continue;
        for (const auto& entry : files->GetEntries()) {
            std::string name = entry.first, sub;
            name.erase(name.find_last_not_of(" \t") + 1);
            const std::string value = entry.second;
            const size_t comma = value.find(',');
            if (comma != std::string::npos) sub = value.substr(comma + 1);
            sub.erase(0, sub.find_first_not_of(" \t"));
            imagefiles::Put(folder + (sub.empty() ? "" : "\\" + sub) + "\\" + name,
                            name + " of the sample for " + decoration + "\r\n");
        }
    }
    return inf;
}

// Every model of every OEM customization plug-in sample: added with the
// Windows core driver that its data section names, its files in the
// printer-driver folder; removed one by one, the shared core files staying
// while a driver uses them; at the end the image is as it was.
// Windows 2000 reads no decorated models sections, which all but one of the
// samples need.
class RealPrinterInfTest : public PrinterInfTest {};

TEST_P(RealPrinterInfTest, TheOemPluginSamplesInstallAndAreRemovedAgain) {
    if (!std::filesystem::is_directory(RealInfFolder()))
        GTEST_SKIP() << "the real INF files are not there: no folder " << RealInfFolder();
    const ImageCase& c = GetParam();
    const std::string folder = VersionFolder();
    for (const RealInf& real : RealPrinterInfs()) {
        SCOPED_TRACE(real.file);
        const std::string infPath = PutRealPackage(real.file, c.decoration);
        const testsupport::ImageSnapshot before = testsupport::TakeSnapshot();
        PrinterInf inf(infPath);
        std::vector<std::string> offered;
        for (const CStdString& model : inf.Models()) offered.push_back(model);
        std::vector<std::string> expected;
        for (const auto& model : real.models) expected.push_back(model.first);
        std::sort(offered.begin(), offered.end());
        EXPECT_EQ(offered, expected);

        for (const auto& model : real.models) ASSERT_TRUE(inf.Install(model.first, model.first)) << model.first;
        const std::vector<winshim::DriverDescription> drivers = winshim::ListPrinterDrivers();
        ASSERT_EQ(drivers.size(), real.models.size());
        for (const auto& model : real.models) {
            SCOPED_TRACE(model.first);
            const winshim::DriverDescription* d = FindDriver(drivers, model.first);
            ASSERT_NE(d, nullptr);
            const bool uni = model.second == kUni;
            EXPECT_EQ(d->driverFile, model.second);
            EXPECT_EQ(d->configFile, uni ? "UNIDRVUI.DLL" : "PS5UI.DLL");
            EXPECT_EQ(d->helpFile, uni ? "UNIDRV.HLP" : "PSCRIPT.HLP");
            EXPECT_TRUE(Has(d->dependentFiles, uni ? "STDNAMES.GPD" : "PSCRIPT.NTF"));
            std::vector<std::string> files = d->dependentFiles;
            files.insert(files.end(), {d->driverFile, d->dataFile, d->configFile, d->helpFile});
            for (const std::string& file : files) EXPECT_TRUE(Exists(folder + "\\" + file)) << file;
            EXPECT_EQ(Get(folder + "\\" + d->driverFile),
                      model.second + ": Windows printer driver file for " + c.processor + "\r\n");
            // The sample's own plug-in, from its processor's sub-folder.
            bool ownDll = false;
            for (const std::string& file : d->dependentFiles)
                if (Get(folder + "\\" + file).find(std::string(" of the sample for ") + c.decoration) !=
                    std::string::npos)
                    ownDll = ownDll || CStdString(file).Right(4).EqualsNoCase(".DLL");
            EXPECT_TRUE(ownDll);
        }
        // Each removal keeps the core files that a remaining driver uses.
        std::map<std::string, int> users;
        for (const auto& model : real.models) ++users[model.second];
        for (const auto& model : real.models) {
            ASSERT_TRUE(RemoveDriver(model.first)) << model.first;
            EXPECT_EQ(Exists(folder + "\\" + model.second), --users[model.second] > 0) << model.first;
        }
        EXPECT_EQ(testsupport::DiffSnapshots(before, testsupport::TakeSnapshot()), Lines{});
    }
}

INSTANTIATE_TEST_SUITE_P(Images, RealPrinterInfTest, ::testing::ValuesIn(kImages + 1, kImages + 4),
                         [](const ::testing::TestParamInfo<ImageCase>& info) { return std::string(info.param.os); });

}  // namespace
