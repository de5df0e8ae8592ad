/*
 * Exercises the DriversIni catalogue queries against INI text written into the emulated image. It
 * covers platform keys, decorated model values, manufacturer and model lists, supported streams,
 * INF and driver names, network levels, the known-driver cache, scanners, and the separate
 * catalogue a DriversIniFile keeps. The CatalogueTest fixture writes kDrivers to kCatalogue and
 * initialises the process-wide catalogue in SetUp. It loads it again after each image switch, so
 * answers follow the image's operating system. Most tests run a table of cases through one query
 * and check the return value and the out parameter, including whether it kept its "untouched"
 * seed.
 */
#include <gtest/gtest.h>

#include "ConfigFixture.h"
#include "DriversIni.h"
#include "DriversIniFile.h"
#include "ImageFiles.h"

namespace {

using configtest::ConfigTest;
using configtest::PutIni;
using configtest::Strings;
using Texts = std::vector<std::string>;

// Path of the catalogue inside the image; a failed Initialize later must leave GetFileName
// reporting this path.
const char kCatalogue[] = "C:\\pkg\\Config\\Drivers.ini";

// Two manufacturers, one model listed by both, one model without a section.
const char kDrivers[] =
    "[Manufacturer]\n"
    "M1=Vendor\n"
    "M2=Other\n"
    "[Vendor]\n"
    "P1=Laser 100\n"
    "P2=Laser 200\n"
    "P3=Ghost\n"
    "[Other]\n"
    "P1=Inkjet 5\n"
    "P2=Laser 100\n"
    "[Laser 100]\n"
    "Streams=PCL6, PS\n"
    "DefaultDriver=PS\n"
    "DefaultDriver.2K=PCL6\n"
    "PCL6Name=Laser 100 PCL6\n"
    "PCL6Name.2K=Laser 100 PCL6 (2K)\n"
    "PSName=Laser 100 PS\n"
    "OldName.PSName.2K=Old Laser PS\n"
    "PCL6Inf.2K=l100pcl.inf\n"
    "PS.INF=l100ps.inf\n"
    "NWLevel=1\n"
    "NWLevel.NT=3\n"
    "PS.NOT.Supported.95=1\n"
    "PCL6.NOT.Supported.2K=2\n"
    "Display.0009.2K=english 2k\n"
    "Display.2K=plain 2k\n"
    "Display.0009=english\n"
    "Display=plain\n"
    "Empty.0009.2K=\n"
    "Empty=filled\n"
    "[Laser 200]\n"
    "Streams=PCL\n"
    "PCLName=Laser 200\n"
    "PCL.NOT.Supported.2K=1\n"
    "PCL.INF=l200.inf\n"
    "PS.INF=l200ps.inf\n"
    "[Inkjet 5]\n"
    "Streams=GDI\n"
    "GDIName=Inkjet 5 GDI\n"
    "[Scanners]\n"
    "S1=  Scan One  \n";

// Each test starts with kDrivers loaded as the process-wide catalogue.
class CatalogueTest : public ConfigTest {
protected:
    // The base SetUp runs first so the image exists before the catalogue file is put into it.
    void SetUp() override {
        ConfigTest::SetUp();
        LoadCatalogue();
    }
    // Hides ConfigTest::UseImage so every switch of image is followed by writing and loading the
    // catalogue again, giving each case of a table the same catalogue whatever the switch did to
    // the image's files.
    void UseImage(const std::string& os) {
        ConfigTest::UseImage(os);
        LoadCatalogue();
    }
    // ASSERT_TRUE inside a void helper only returns from this helper; the failure is still
    // recorded against the running test.
    void LoadCatalogue() {
        PutIni(kCatalogue, kDrivers);
        ASSERT_TRUE(DriversIni::Initialize(kCatalogue));
    }
};

// Maps each OSInfo type to its platform part, e.g. Win98SE to "95" and NT52 to "2K"; the second
// loop checks the same through the image, where "VISTA64" gives "V64" although OSTypeX64 gives
// "X64".
TEST_F(CatalogueTest, PlatformPart) {
    struct Case {
        int type;
        const char* key;
    } cases[] = {{OSTypeWin95, "95"}, {OSTypeWin98, "95"},  {OSTypeWin98SE, "95"}, {OSTypeWinMe, "95"},
                 {OSTypeNT4, "NT"},   {OSTypeWin2000, "2K"}, {OSTypeXP, "2K"},      {OSTypeNT52, "2K"},
                 {OSTypeVista, "V32"}, {OSTypeX64, "X64"}};
    for (const Case& c : cases) EXPECT_EQ(DriversIni::GetOsKey(OSInfo(c.type)), c.key) << c.type;
    // OSInfo() built without a type reflects the image that UseImage just selected.
    for (auto [os, key] : {std::pair{"XP64", "X64"}, {"VISTA64", "V64"}, {"VISTA", "V32"}, {"2003", "2K"}}) {
        UseImage(os);
        EXPECT_EQ(DriversIni::GetOsKey(OSInfo()), key) << os;
    }
}

// Traces the lookup order: on XP with "de" no language-and-platform key applies, so "Display.2K"
// gives "plain 2k"; Win98 maps to "95", which has no Display key, so the language-only or plain
// key answers; NT4 reads NWLevel.NT=3 while Win2000 falls to NWLevel=1.
TEST_F(CatalogueTest, DecoratedModelValues) {
    struct Case {
        const char* key;
        int type;
        const char* language;
        bool found;
        const char* expected;
    } cases[] = {
        // language and platform, platform, language, plain: the first present wins
        {"Display", OSTypeXP, "en", true, "english 2k"},
        {"Display", OSTypeXP, "de", true, "plain 2k"},
        {"Display", OSTypeWin98, "en", true, "english"},
        {"Display", OSTypeWin98, "de", true, "plain"},
        // an empty value still wins
        {"Empty", OSTypeXP, "en", true, ""},
        {"Empty", OSTypeXP, "de", true, "filled"},
        {"NWLevel", OSTypeNT4, "en", true, "3"},
        {"NWLevel", OSTypeWin2000, "en", true, "1"},
        {"DefaultDriver", OSTypeXP, "en", true, "PCL6"},
        {"DefaultDriver", OSTypeX64, "en", true, "PS"},
        {"DefaultDriver", OSTypeVista, "en", true, "PS"},
        {"Missing", OSTypeXP, "en", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.type) + " " + c.language);
        // Loads the language texts that decide which language-decorated key GetModelValue tries
        // first.
        configtest::LoadTexts(c.language);
        // The seed shows the out value is always overwritten: "Missing" returns false and leaves
        // an empty string.
        CStdString value = "untouched";
        // The model is asked as "laser 100" while the section is "[Laser 100]", so the section
        // lookup ignores case.
        EXPECT_EQ(DriversIni::GetModelValue(value, "laser 100", c.key, OSInfo(c.type)), c.found);
        EXPECT_EQ(value, c.expected);
    }
    // "Ghost" is listed under Vendor but has no section of its own, so the lookup fails and still
    // clears the value.
    CStdString value = "untouched";
    EXPECT_FALSE(DriversIni::GetModelValue(value, "Ghost", "Display", OSInfo(OSTypeXP)));
    EXPECT_EQ(value, "");
}

// GetManufacturers replaces the list's contents in section order; GetModels with "" concatenates
// every maker's models, keeping the duplicate "Laser 100" and the sectionless "Ghost"; maker names
// match ignoring case, and an unknown maker yields an empty list.
TEST_F(CatalogueTest, ManufacturersAndModels) {
    std::vector<CStdString> list{"stale"};
    DriversIni::GetManufacturers(list);
    EXPECT_EQ(Strings(list), (Texts{"Vendor", "Other"}));
    DriversIni::GetModels(list, "");
    EXPECT_EQ(Strings(list), (Texts{"Laser 100", "Laser 200", "Ghost", "Inkjet 5", "Laser 100"}));
    DriversIni::GetModels(list, "OTHER");
    EXPECT_EQ(Strings(list), (Texts{"Inkjet 5", "Laser 100"}));
    DriversIni::GetModels(list, "Nobody");
    EXPECT_TRUE(list.empty());
}

// Passing an IniFile to Initialize fills that object instead of the process-wide catalogue, and
// every query given the same pointer reads from it; with no [Manufacturer] section the only maker
// reported is "Printer".
TEST_F(CatalogueTest, WithoutManufacturerSectionTheMakerIsPrinter) {
    IniFile catalogue;
    PutIni("C:\\pkg\\plain.ini", "[Printer]\nA=Model A\n[Model A]\nStreams=PCL\nPCLName=Model A PCL\nNWLevel=2\n");
    ASSERT_TRUE(DriversIni::Initialize("C:\\pkg\\plain.ini", &catalogue));
    EXPECT_EQ(catalogue.GetFileName(), "C:\\pkg\\plain.ini");
    std::vector<CStdString> list;
    DriversIni::GetManufacturers(list, &catalogue);
    EXPECT_EQ(Strings(list), (Texts{"Printer"}));
    DriversIni::GetModels(list, "", &catalogue);
    EXPECT_EQ(Strings(list), (Texts{"Model A"}));
    // The level is found through the driver name: "Model A PCL" is the PCLName of "Model A", whose
    // NWLevel is 2.
    EXPECT_EQ(DriversIni::GetNWLevel("Model A PCL", &catalogue), 2);
}

// A stream is dropped when "<stream>.NOT.Supported.<platform>" is 1: on 98 PS is withheld by its
// ".95" key, leaving PCL6; Laser 200 on XP loses its only stream yet the call still returns true,
// while "Ghost" returns false.
TEST_F(CatalogueTest, StreamsOfTheRunningSystem) {
    struct Case {
        const char* os;
        const char* model;
        bool answer;
        Texts streams;
    } cases[] = {
        {"XP", "Laser 100", true, {"PCL6", "PS"}},  // a withholding value of 2 does not withhold
        {"98", "Laser 100", true, {"PCL6"}},
        {"XP", "Laser 200", true, {}},
        {"98", "Laser 200", true, {"PCL"}},
        {"XP", "Ghost", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.os) + " " + c.model);
        UseImage(c.os);
        // The stale entry must be gone after each call, found or not.
        std::vector<CStdString> streams{"stale"};
        EXPECT_EQ(DriversIni::GetSupportedStreams(c.model, streams), c.answer);
        EXPECT_EQ(Strings(streams), c.streams);
    }
}

// Withheld streams and unknown models leave inf untouched, while a stream with no INF key for the
// platform clears it, as the 98 PCL6 case shows.
TEST_F(CatalogueTest, StreamValues) {
    struct Case {
        const char* os;
        const char* model;
        const char* stream;
        bool answer;
        const char* inf;
    } cases[] = {
        {"XP", "Laser 100", "PCL6", true, "l100pcl.inf"},   // "<stream>Inf.<platform>"
        {"XP", "Laser 100", "PS", true, "l100ps.inf"},      // "<stream>.INF"
        {"XP", "Laser 100", "", true, "l100pcl.inf"},       // the default stream on 2K is PCL6
        {"98", "Laser 100", "", false, "untouched"},        // PS, the default there, is withheld
        {"98", "Laser 100", "PCL6", false, ""},             // no INF for that platform
        {"XP", "Laser 200", "PCL", false, "untouched"},     // withheld on 2K
        {"98", "Laser 200", "PCL", true, "l200.inf"},
        {"XP", "Ghost", "PCL", false, "untouched"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.os) + " " + c.model + " " + c.stream);
        UseImage(c.os);
        CStdString stream = c.stream, inf = "untouched";
        EXPECT_EQ(DriversIni::GetStreamInf(c.model, stream, inf), c.answer);
        EXPECT_EQ(inf, c.inf);
        // The stream argument is never replaced by the default stream that an empty argument
        // selects.
        EXPECT_EQ(stream, c.stream);
    }
}

// An empty stream selects the platform's default: on XP DefaultDriver.2K is PCL6, giving its ".2K"
// name; on 98 the plain DefaultDriver PS gives PSName even though PS is withheld there, so names
// are not filtered by withholding.
TEST_F(CatalogueTest, DriverNames) {
    struct Case {
        const char* os;
        const char* model;
        const char* stream;
        bool answer;
        const char* name;
    } cases[] = {
        {"XP", "Laser 100", "PCL6", true, "Laser 100 PCL6 (2K)"},
        {"98", "Laser 100", "PCL6", true, "Laser 100 PCL6"},  // the undecorated name
        {"XP", "Laser 100", "", true, "Laser 100 PCL6 (2K)"},
        {"98", "Laser 100", "", true, "Laser 100 PS"},
        {"XP", "Inkjet 5", "", false, ""},  // no default stream
        {"XP", "Ghost", "PCL", false, "untouched"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.os) + " " + c.model + " " + c.stream);
        UseImage(c.os);
        CStdString stream = c.stream, name = "untouched";
        EXPECT_EQ(DriversIni::GetDriverName(c.model, stream, name), c.answer);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(stream, c.stream);
    }
    // GetStreamOldName reads "OldName.<stream>Name.<platform>" for the running image; PCL6 has no
    // such key, so name is cleared rather than kept.
    UseImage("XP");
    const IniSection* section = DriversIni::GetCatalogue().GetSection("Laser 100");
    ASSERT_NE(section, nullptr);
    CStdString name = "untouched";
    DriversIni::GetStreamOldName(name, *section, "PS");
    EXPECT_EQ(name, "Old Laser PS");
    DriversIni::GetStreamOldName(name, *section, "PCL6");
    EXPECT_EQ(name, "");
}

// GetNWLevel matches driver names ignoring case, including old names and the bare model name, and
// reads the platform-decorated level first; a model without NWLevel or an unknown name gives -1.
TEST_F(CatalogueTest, NetworkLevels) {
    struct Case {
        const char* os;
        const char* driver;
        int level;
    } cases[] = {
        {"NT4", "Laser 100 PS", 3},
        {"2000", "laser 100 ps", 1},
        {"2000", "Old Laser PS", 1},
        {"XP", "LASER 100", 1},  // the model's own name matches without a stream
        {"XP", "Inkjet 5 GDI", -1},  // no level
        {"XP", "Unknown", -1},
        {"XP", "Laser 200", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.os) + " " + c.driver);
        UseImage(c.os);
        EXPECT_EQ(DriversIni::GetNWLevel(c.driver), c.level);
    }
}

// The cache was filled for XP, so it holds the ".2K" names and old names; Initialize adds
// more.ini's content to the catalogue but does not refill the cache, and clearing the map from
// GetDriverNameCache makes the next query rebuild it.
TEST_F(CatalogueTest, KnownDriversComeFromTheFirstFillingOfTheCache) {
    EXPECT_TRUE(DriversIni::IsKnownDriver("laser 100 pcl6 (2k)"));
    EXPECT_TRUE(DriversIni::IsKnownDriver("Old Laser PS"));
    EXPECT_TRUE(DriversIni::IsKnownDriver("Inkjet 5 GDI"));
    EXPECT_FALSE(DriversIni::IsKnownDriver("Laser 100 PCL6"));  // the 2K name replaces it on XP
    EXPECT_FALSE(DriversIni::IsKnownDriver("Laser 300"));

    PutIni("C:\\pkg\\more.ini", "[Vendor]\nP9=Laser 300\n[Laser 300]\nStreams=PCL\nPCLName=Laser 300\n");
    ASSERT_TRUE(DriversIni::Initialize("C:\\pkg\\more.ini"));
    EXPECT_FALSE(DriversIni::IsKnownDriver("Laser 300"));  // the cache is stale
    DriversIni::GetDriverNameCache().clear();
    EXPECT_TRUE(DriversIni::IsKnownDriver("Laser 300"));
}

TEST_F(CatalogueTest, DriverHasInfAsksTheProcessWideCatalogue) {
    IniFile given;
    PutIni("C:\\pkg\\given.ini",
           "[Manufacturer]\nM=Vendor\n[Vendor]\nA=Laser 100\nB=Laser 200\n"
           "[Laser 100]\nStreams=PCL\nPCLName=Given PCL\nPCLInf.2K=given.inf\n"
           "[Laser 200]\nStreams=PCL, PS\nPCLName=Given 200\nPSName=Given 200\n");
    ASSERT_TRUE(DriversIni::Initialize("C:\\pkg\\given.ini", &given));
    // The given catalogue names the driver; the process-wide one has no INF
    // for its stream PCL of "Laser 100", though the given one has.
    EXPECT_FALSE(DriversIni::DriverHasInf("Given PCL", OSInfo(OSTypeXP), &given));
    // Of "Laser 200" only the first stream with that name, PCL, is asked:
    // withheld on 2K, though PS has an INF.
    EXPECT_FALSE(DriversIni::DriverHasInf("Given 200", OSInfo(OSTypeXP), &given));
    // On the "95" platform PCL of the process-wide "Laser 200" is not withheld and PCL.INF
    // supplies its INF.
    EXPECT_TRUE(DriversIni::DriverHasInf("Given 200", OSInfo(OSTypeWin98), &given));
    // The process-wide catalogue walked on its own.
    EXPECT_TRUE(DriversIni::DriverHasInfForThisOS("Laser 100 PCL6 (2K)"));
    EXPECT_TRUE(DriversIni::DriverHasInf("Laser 100 PS", OSInfo(OSTypeXP)));
    // Inkjet 5 has no INF key for GDI in either form.
    EXPECT_FALSE(DriversIni::DriverHasInf("Inkjet 5 GDI", OSInfo(OSTypeXP)));
}

// A scanner matches a whole name in [Scanners], ignoring case and the value's surrounding spaces;
// "Scan" alone does not match, and a cleared catalogue knows no scanners.
TEST_F(CatalogueTest, Scanners) {
    EXPECT_TRUE(DriversIni::IsScanner("scan one"));
    EXPECT_FALSE(DriversIni::IsScanner("Scan"));
    DriversIni::GetCatalogue().Clear();
    EXPECT_FALSE(DriversIni::IsScanner("Scan One"));
}

// A failed read returns false, logs one line naming the file, and keeps both the loaded file name
// and the loaded sections.
TEST_F(CatalogueTest, AnUnreadableFileIsLoggedAndTheContentKept) {
    imagefiles::LogCapture log;
    EXPECT_FALSE(DriversIni::Initialize("C:\\nowhere\\Drivers.ini"));
    EXPECT_EQ(log.Lines(), (Texts{"DriversIni::Initialize: could not read file C:\\nowhere\\Drivers.ini"}));
    EXPECT_EQ(DriversIni::GetCatalogue().GetFileName(), kCatalogue);
    std::vector<CStdString> models;
    DriversIni::GetModels(models, "Vendor");
    EXPECT_EQ(Strings(models), (Texts{"Laser 100", "Laser 200", "Ghost"}));
}

// After Clear every query answers empty, false or -1, and IsKnownDriver leaves the cache empty
// instead of filling it.
TEST_F(CatalogueTest, AnEmptyCatalogueAnswersNone) {
    DriversIni::GetCatalogue().Clear();
    std::vector<CStdString> list;
    DriversIni::GetModels(list, "");
    EXPECT_TRUE(list.empty());
    EXPECT_FALSE(DriversIni::IsKnownDriver("Laser 100 PS"));
    EXPECT_TRUE(DriversIni::GetDriverNameCache().empty());
    EXPECT_EQ(DriversIni::GetNWLevel("Laser 100 PS"), -1);
    EXPECT_FALSE(DriversIni::GetSupportedStreams("Laser 100", list));
}

// A DriversIniFile loads its file on construction into its own catalogue and cache, so the
// process-wide cache stays empty and does not learn its names.
TEST_F(CatalogueTest, CatalogueFileObjectsKeepTheirOwnCatalogueAndCache) {
    PutIni("C:\\pkg\\monitor.ini",
           "[Manufacturer]\nM=Mon\n[Mon]\nA=Port Printer\n[Port Printer]\nStreams=PCL\nPCLName=Port PCL\nNWLevel=4\n");
    DriversIniFile file("C:\\pkg\\monitor.ini");
    EXPECT_TRUE(file.IsKnownDriver("port pcl"));
    EXPECT_FALSE(file.IsKnownDriver("Laser 100 PS"));
    EXPECT_EQ(file.GetNWLevel("Port PCL"), 4);
    EXPECT_EQ(file.GetNWLevel("Laser 100 PS"), -1);
    EXPECT_TRUE(DriversIni::GetDriverNameCache().empty());
    EXPECT_FALSE(DriversIni::IsKnownDriver("Port PCL"));

    // A second file added later reaches the questions not answered from the cache.
    PutIni("C:\\pkg\\monitor2.ini", "[Mon]\nB=Second\n[Second]\nStreams=PS\nPSName=Second PS\nNWLevel=5\n");
    // Initialize adds the second file to this object's catalogue: GetNWLevel sees "Second PS", but
    // IsKnownDriver answers from the cache it filled earlier.
    EXPECT_TRUE(file.Initialize("C:\\pkg\\monitor2.ini"));
    EXPECT_EQ(file.GetNWLevel("Second PS"), 5);
    EXPECT_FALSE(file.IsKnownDriver("Second PS"));
    EXPECT_FALSE(file.Initialize("C:\\pkg\\missing.ini"));
}

}  // namespace
