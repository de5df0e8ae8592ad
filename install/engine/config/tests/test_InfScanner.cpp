/*
 * Exercises InfScanner, which reads printer INF files from image folders, builds a driver
 * catalogue in an IniFile, and can merge it with an existing catalogue file. PackageInf, SimpleInf
 * and Dump build INF text and flatten catalogues so whole results can be compared line by line.
 * The ScanTest fixture clears its catalogue and runs BuildCatalogue over the given folders,
 * optionally with a catalogue file to merge. The tests cover platform keys, the keys written for
 * each stream, language-coded install and default keys, decorated models sections, manufacturer
 * names, suffix and quote stripping, stream order, merging, INF selection by language and folder,
 * broken inputs, and that a scan writes nothing to disk. Several results are then loaded through
 * DriversIni to check that its queries answer from them.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "ConfigFixture.h"
#include "DriversIni.h"
#include "ImageFiles.h"
#include "InfScanner.h"
#include "winshim/image.h"

namespace {

using configtest::ConfigTest;
using configtest::PutIni;
using Texts = std::vector<std::string>;

// Builds the folder with SetDir, whereas files are built with the PathObject constructor.
PathObject Folder(const std::string& windowsPath) {
    PathObject folder;
    folder.SetDir(windowsPath.c_str());
    return folder;
}

// A printer INF of the package: the platform key, then the rest.
std::string PackageInf(const std::string& osLines, const std::string& body) {
    // Places the platform lines inside [Version]; an empty osLines leaves only a blank line, which
    // the scanner treats as an INF without a platform.
    return "[Version]\nSignature=\"$Windows NT$\"\nClass=Printer\n" + osLines + "\n" + body;
}

// One models section of one manufacturer with one PCL printer.
std::string SimpleInf(const std::string& osLines, const std::string& printer = "Laser 100 PCL",
                      const std::string& stream = "PCL") {
    // The chain the scanner follows: [Manufacturer] names the models section, the quoted printer
    // entry names an install section, its TJ_DRV_INFO names the section whose TJ_DRV_TYPE is the
    // stream; the default printer "Laser 100 PCL" becomes model "Laser 100".
    return PackageInf(osLines,
                      "[Manufacturer]\nACME=Models\n"
                      "[Models]\n\"" + printer + "\"=Install,USBPRINT\\ACME100\n"
                      "[Install]\nTJ_DRV_INFO=Keys\nCopyFiles=x\n"
                      "[Keys]\nTJ_DRV_TYPE=" + stream + "\n");
}

// The sections of the catalogue as "name: key=value|key=value".
Texts Dump(const IniFile& catalogue) {
    Texts out;
    for (const IniSection* section : catalogue.GetSections()) {
        // Works on a copy because Reset and Next move a cursor in the section, which the const
        // catalogue cannot allow; keys appear in the order they were set.
        IniSection copy = *section;
        std::string line = std::string(section->GetName()) + ":";
        CStdString key, value;
        for (copy.Reset(); copy.GetCurrentValue(key, value); copy.Next()) line += " " + key + "=" + value;
        out.push_back(line);
    }
    return out;
}

// Converts to std::string so EXPECT_EQ compares text, not pointers.
std::string Value(const IniFile& catalogue, const char* section, const char* key) {
    return catalogue.GetValue(section, key);
}

class ScanTest : public ConfigTest {
protected:
    // Scans the folders into a fresh catalogue.
    void Scan(const std::vector<std::string>& folders, const std::string& cataloguePath = "") {
        // Cleared first so a case sees only what this scan adds, even across the iterations of a
        // table.
        catalogue_.Clear();
        std::vector<PathObject> list;
        for (const std::string& folder : folders) list.push_back(Folder(folder));
        // An empty cataloguePath means no catalogue file takes part; the catalogue's file name
        // then stays empty.
        InfScanner::BuildCatalogue(list, PathObject(cataloguePath.c_str()), catalogue_);
    }
    IniFile catalogue_;
};

// TJ_DRV_OS values map to platform tags, and "XP", empty or missing values skip the INF; with
// MERGED the running image's platform must appear in TJ_DRV_MERGED_OS, e.g. VISTA64 against
// "2000,X64" skips, while a missing or empty list uses the running platform, as XP gives "2K".
TEST_F(ScanTest, InfPlatformKeys) {
    struct Case {
        const char* os;
        const char* osLines;
        // Tags may be written in any case here; the key check upper-cases them, so "x64" expects
        // "PCLInf.X64".
        const char* tag;  // empty: the INF is skipped
    } cases[] = {
        {"XP", "TJ_DRV_OS=2000", "2K"},
        {"XP", "TJ_DRV_OS=2K", "2K"},
        {"XP", "TJ_DRV_OS=9X", "95"},
        {"XP", "TJ_DRV_OS=nt", "NT"},
        {"XP", "TJ_DRV_OS=x64", "X64"},
        {"XP", "TJ_DRV_OS=XP", ""},
        {"XP", "TJ_DRV_OS=", ""},
        {"XP", "", ""},
        {"XP", "TJ_DRV_OS=MERGED\nTJ_DRV_MERGED_OS=2000,X64", "2K"},
        {"XP64", "TJ_DRV_OS=MERGED\nTJ_DRV_MERGED_OS=2000, x64", "x64"},
        {"VISTA64", "TJ_DRV_OS=MERGED\nTJ_DRV_MERGED_OS=2000,X64", ""},
        {"XP", "TJ_DRV_OS=merged\nTJ_DRV_MERGED_OS=V32", ""},
        {"VISTA", "TJ_DRV_OS=MERGED\nTJ_DRV_MERGED_OS=2000,V32", "V32"},
        {"VISTA64", "TJ_DRV_OS=MERGED\nTJ_DRV_MERGED_OS=V64", "V64"},
        {"XP", "TJ_DRV_OS=MERGED", "2K"},
        {"XP64", "TJ_DRV_OS=MERGED\nTJ_DRV_MERGED_OS=", "X64"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.os) + " " + c.osLines);
        UseImage(c.os);
        PutIni("C:\\drv\\laser.inf", SimpleInf(c.osLines));
        Scan({"C:\\drv"});
        // A skipped INF adds no section at all, not even a manufacturer list.
        if (!*c.tag) {
            EXPECT_TRUE(catalogue_.GetSections().empty());
            continue;
        }
        std::string tag = c.tag;
        for (char& ch : tag) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        // Each stream and platform gets the INF file name, its full image path and a display text,
        // which is the stream itself when no TJ_DRV_TYPE_DISPLAYSTR is given.
        EXPECT_EQ(Value(catalogue_, "Laser 100", ("PCLInf." + tag).c_str()), "laser.inf");
        EXPECT_EQ(Value(catalogue_, "Laser 100", ("PCLInfPath." + tag).c_str()), "C:\\drv\\laser.inf");
        EXPECT_EQ(Value(catalogue_, "Laser 100", ("PCLDisplay." + tag).c_str()), "PCL");
    }
}

// Two entries of one model: "pcl" and "Pcl 5e" come out upper-cased, TJ_DRV_DEFAULT=1 writes
// DefaultDriver.2K, TJ_DRV_INSTALL_0407=0 writes a language-decorated withholding key, and NWLevel
// shows InstPcl's 2 while InstPs's 0 adds nothing; a single models section is filed under maker
// "PRINTER".
TEST_F(ScanTest, WhatTheScanWritesIntoTheCatalogue) {
    PutIni("C:\\drv\\laser.inf",
           PackageInf("TJ_DRV_OS=2000",
                      "[Manufacturer]\nACME=Models\n"
                      "[Models]\n\"Laser 100 PCL\"=InstPcl,USBPRINT\\ACME100\n\"Laser 100 PS\"=InstPs\n"
                      "[InstPcl]\nTJ_DRV_INFO=KeysPcl\nTJ_DRV_NETSUPPORT=2\n"
                      "[InstPs]\nTJ_DRV_INFO=KeysPs\nTJ_DRV_NETSUPPORT=0\n"
                      "[KeysPcl]\nTJ_DRV_TYPE=pcl\nTJ_DRV_TYPE_DISPLAYSTR=Pcl 5e\nTJ_DRV_DEFAULT=1\n"
                      "[KeysPs]\nTJ_DRV_TYPE=PS\nTJ_DRV_INSTALL_0407=0\n"));
    Scan({"C:\\drv"});
    EXPECT_EQ(Dump(catalogue_),
              (Texts{"PRINTER: NewPrinter0=Laser 100", "manufacturer: NewM1=PRINTER",
                     "Laser 100: NWLevel=2 DefaultDriver.2K=PCL PCLInf.2K=laser.inf "
                     "PCLInfPath.2K=C:\\drv\\laser.inf PCLName=Laser 100 PCL PCLDisplay.2K=PCL 5E Streams=PCL,PS "
                     "PS.NOT.Supported.0407.2K=1 PSInf.2K=laser.inf PSInfPath.2K=C:\\drv\\laser.inf "
                     "PSName=Laser 100 PS PSDisplay.2K=PS"}));
    // The catalogue answers the queries.
    DriversIni::GetCatalogue().Clear();
    // An empty file is put at the target first, and Write then fills it.
    PutIni("C:\\out\\copy.ini", "");
    EXPECT_TRUE(catalogue_.Write("C:\\out\\copy.ini"));
    ASSERT_TRUE(DriversIni::Initialize("C:\\out\\copy.ini"));
    CStdString inf;
    EXPECT_TRUE(DriversIni::GetStreamInf("Laser 100", "", inf));
    EXPECT_EQ(inf, "laser.inf");
    // The PS driver name reaches the model's NWLevel of 2 even though its own entry said 0.
    EXPECT_EQ(DriversIni::GetNWLevel("Laser 100 PS"), 2);
}

// Key order is not asserted, so the model's keys are gathered into a set of "key=value" strings.
TEST_F(ScanTest, InstallAndDefaultKeysWithLanguageCodes) {
    PutIni("C:\\drv\\laser.inf",
           PackageInf("TJ_DRV_OS=2000",
                      "[Manufacturer]\nACME=Models\n[Models]\n\"Laser 100 PCL\"=Inst\n[Inst]\nTJ_DRV_INFO=Keys\n"
                      "[Keys]\nTJ_DRV_TYPE=PCL\n"
                      "tj_drv_install_0c0a=0\n"   // language code upper-cased
                      "TJ_DRV_INSTALL_0409=1\n"   // installed: nothing
                      "TJ_DRV_INSTALL=none\n"     // not a number reads as 0
                      "TJ_DRV_DEFAULT_0407=1\n"
                      "TJ_DRV_DEFAULT_04070=1\n"  // not one separator and four characters
                      "TJ_DRV_DEFAULT=0\n"));
    Scan({"C:\\drv"});
    CStdString key, value;
    std::set<std::string> keys;
    IniSection* model = catalogue_.GetSection("Laser 100");
    ASSERT_NE(model, nullptr);
    for (model->Reset(); model->GetCurrentValue(key, value); model->Next()) keys.insert(key + "=" + value);
    // Install 0 with a language code adds a decorated withholding key, install "none" adds the
    // plain one, and the malformed TJ_DRV_DEFAULT_04070 adds no key.
    for (const char* wanted : {"PCL.NOT.Supported.0C0A.2K=1", "PCL.NOT.Supported.2K=1", "DefaultDriver.0407.2K=PCL",
                               "DefaultDriver.2K=PCL"})
        EXPECT_EQ(keys.count(wanted), 1u) << wanted;
    EXPECT_EQ(keys.count("PCL.NOT.Supported.0409.2K=1"), 0u);
}

// A manufacturer value lists the models section then its decorations: on XP "Acme.NTx86" and
// "Oth.NTx86.5.1" are read; on XP64 "Acme.NTamd64" and, lacking an amd64 one, "Oth.NT"; on 2000
// only the undecorated sections.
TEST_F(ScanTest, DecoratedModelsSectionsFromXPOn) {
    const std::string inf = PackageInf(
        "TJ_DRV_OS=MERGED\nTJ_DRV_MERGED_OS=2000,X64",
        "[Manufacturer]\nACME=Acme,NTx86,NTamd64\nOther=Oth,NTx86.5.1,NT\n"
        "[Acme]\n\"Plain Acme PCL\"=Inst\n[Acme.NTx86]\n\"X86 Acme PCL\"=Inst\n[Acme.NTamd64]\n\"Amd Acme PCL\"=Inst\n"
        "[Oth]\n\"Plain Other PCL\"=Inst\n[Oth.NTx86.5.1]\n\"XP Other PCL\"=Inst\n[Oth.NT]\n\"NT Other PCL\"=Inst\n"
        "[Inst]\nTJ_DRV_INFO=Keys\n[Keys]\nTJ_DRV_TYPE=PCL\n");
    struct Case {
        const char* os;
        Texts models;
    } cases[] = {
        {"XP", {"X86 Acme", "XP Other"}},
        {"XP64", {"Amd Acme", "NT Other"}},
        {"2000", {"Plain Acme", "Plain Other"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.os);
        UseImage(c.os);
        PutIni("C:\\drv\\acme.inf", inf);
        Scan({"C:\\drv"});
        // Manufacturers are named by the models sections' first fields.
        EXPECT_EQ(Value(catalogue_, "Acme", "NewPrinter0"), c.models[0]);
        // The NewPrinter counter runs on across manufacturers, so the second maker's model is
        // NewPrinter1.
        EXPECT_EQ(Value(catalogue_, "Oth", "NewPrinter1"), c.models[1]);
    }
}

// An entry with no "=" names a models section directly; "Missing=Nowhere" names no section,
// leaving one, hence "PRINTER"; "ACME (PCL)" and "ACME (PS)" both reduce to one maker; " Vendor
// Two " is trimmed.
TEST_F(ScanTest, ManufacturerNames) {
    struct Case {
        const char* manufacturers;
        const char* sections;
        Texts makers;
    } cases[] = {
        // one existing models section: "PRINTER", whatever it is called
        {"\"ACME (PCL)\"\nMissing=Nowhere\n", "[ACME (PCL)]\n\"Laser 100 PCL\"=Inst\n", {"PRINTER"}},
        // two: named after their first fields, the stream tags removed
        {"\"ACME (PCL)\"\nX=\"ACME (PS)\"\n",
         "[ACME (PCL)]\n\"Laser 100 PCL\"=Inst\n[ACME (PS)]\n\"Laser 200 PS\"=Inst\n",
         {"ACME"}},
        {"A=Vendor One\nB= Vendor Two \n", "[Vendor One]\n\"Laser 100 PCL\"=Inst\n[Vendor Two]\n\"Laser 200\"=Inst\n",
         {"Vendor One", "Vendor Two"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.manufacturers);
        PutIni("C:\\drv\\acme.inf", PackageInf("TJ_DRV_OS=2000", std::string("[Manufacturer]\n") + c.manufacturers +
                                                                     c.sections +
                                                                     "[Inst]\nTJ_DRV_INFO=Keys\n[Keys]\nTJ_DRV_TYPE=PCL\n"));
        Scan({"C:\\drv"});
        std::vector<CStdString> makers;
        // Reads the makers back through DriversIni from the scanned catalogue rather than the
        // process-wide one.
        DriversIni::GetManufacturers(makers, &catalogue_);
        EXPECT_EQ(configtest::Strings(makers), c.makers);
    }
}

// The cases show the name cut at a stream tag found anywhere, not only at its end, so "Laser PSX
// PCL" becomes "Laser"; matching is case-sensitive, as "Laser 100 pcl" is returned unchanged.
TEST_F(ScanTest, DriverSuffixes) {
    struct Case {
        const char* printer;
        const char* model;
    } cases[] = {
        {"Laser 100 PCL", "Laser 100"},     {"Laser 100 PS", "Laser 100"},   {"Laser 100 XL", "Laser 100"},
        {"Ink 5 (GDI)", "Ink 5"},           {"Laser 100", "Laser 100"},      {"Laser 100 PCL XL", "Laser 100"},
        {"Laser XL 100 PCL", "Laser XL 100"},  // " PCL" is tried before " XL"
        {"Laser PSX PCL", "Laser"},         {"Laser 100 pcl", "Laser 100 pcl"},
    };
    for (const Case& c : cases) EXPECT_EQ(InfScanner::StripDriverSuffix(c.printer), c.model) << c.printer;

    struct Quote {
        const char* in;
        const char* out;
    } quotes[] = {{"  \"A B\"  ", "A B"}, {"\"", "\""}, {"\"\"", ""}, {"\"A", "\"A"}, {" plain ", "plain"}};
    for (const Quote& q : quotes) {
        CStdString text = q.in;
        InfScanner::StripQuotes(text);
        EXPECT_EQ(text, q.out) << q.in;
    }
}

// Streams follow the order of the entries and merge duplicates ignoring case; DefaultDriver is
// written only for a single stream, with PCL6 recorded as PCL.
TEST_F(ScanTest, StreamsOfOneModel) {
    struct Case {
        Texts streams;  // one printer entry each, in this order
        const char* expected;
        const char* defaultDriver;
    } cases[] = {
        {{"PCL6", "PCL"}, "PCL6,PCL", ""},
        {{"PCL", "PCL6"}, "PCL,PCL6", ""},
        {{"PCL6", "pcl6"}, "PCL6", "PCL"},  // one stream named PCL6: the default is PCL
        {{"PS", "PCL"}, "PS,PCL", ""},
        {{"PS"}, "PS", "PS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        std::string models = "[Models]\n", keys;
        for (size_t i = 0; i < c.streams.size(); ++i) {
            const std::string n = std::to_string(i);
            models += "\"Laser 100 PCL\"=Inst" + n + "\n";
            keys += "[Inst" + n + "]\nTJ_DRV_INFO=Keys" + n + "\n[Keys" + n + "]\nTJ_DRV_TYPE=" + c.streams[i] + "\n";
        }
        // Each entry in an INF of its own: the models section keeps one entry per name.
        for (size_t i = 0; i < c.streams.size(); ++i) {
            const std::string n = std::to_string(i);
            // Every INF carries all install and key sections but names only its own entry, so each
            // file contributes exactly one stream.
            PutIni("C:\\drv\\s" + n + ".inf",
                   PackageInf("TJ_DRV_OS=2000", "[Manufacturer]\nACME=Models\n[Models]\n\"Laser 100 PCL\"=Inst" + n +
                                                    "\n" + keys));
        }
        Scan({"C:\\drv"});
        EXPECT_EQ(Value(catalogue_, "Laser 100", "Streams"), c.expected);
        EXPECT_EQ(Value(catalogue_, "Laser 100", "DefaultDriver"), c.defaultDriver);
        // The folder is removed so the next case does not scan this case's INFs.
        std::filesystem::remove_all(imagefiles::HostPath("C:\\drv"));
    }
}

// The first INF's printer name becomes the plain PCLName; the 9x INF's different name is added as
// PCLName.95, the NT one with the same name adds no name key, and the missing folder adds nothing.
TEST_F(ScanTest, OneModelFromTwoPlatforms) {
    PutIni("C:\\drv\\w2k\\laser.inf", SimpleInf("TJ_DRV_OS=2000"));
    PutIni("C:\\drv\\w9x\\laser9x.inf", SimpleInf("TJ_DRV_OS=9X", "Laser 100 PCL (9x)"));
    PutIni("C:\\drv\\nt4\\lasernt.inf", SimpleInf("TJ_DRV_OS=NT"));
    Scan({"C:\\drv\\w2k", "C:\\drv\\w9x", "C:\\drv\\nt4", "C:\\drv\\missing"});
    EXPECT_EQ(Dump(catalogue_),
              (Texts{"PRINTER: NewPrinter0=Laser 100", "manufacturer: NewM1=PRINTER",
                     "Laser 100: PCLInf.2K=laser.inf PCLInfPath.2K=C:\\drv\\w2k\\laser.inf PCLName=Laser 100 PCL "
                     "PCLDisplay.2K=PCL Streams=PCL PCLInf.95=laser9x.inf PCLInfPath.95=C:\\drv\\w9x\\laser9x.inf "
                     "PCLName.95=Laser 100 PCL (9x) PCLDisplay.95=PCL PCLInf.NT=lasernt.inf "
                     "PCLInfPath.NT=C:\\drv\\nt4\\lasernt.inf PCLDisplay.NT=PCL"}));
}

// Of two same-named INFs on one platform, the one whose path contains the LANG text wins in either
// order; with an empty or absent LANG the INF scanned last is kept.
TEST_F(ScanTest, TheInfPathOfTheLanguage) {
    const std::string english = "C:\\drv\\ENGLISH\\WIN_2000", german = "C:\\drv\\GERMAN\\WIN_2000";
    PutIni(english + "\\laser.inf", SimpleInf("TJ_DRV_OS=2000"));
    PutIni(german + "\\laser.inf", SimpleInf("TJ_DRV_OS=2000"));
    struct Case {
        const char* lang;
        Texts order;
        std::string path;
    } cases[] = {
        {"LANG=English\n", {german, english}, english},
        {"LANG=English\n", {english, german}, english},
        // an empty language text is in no path: the last INF is kept
        {"LANG=\n", {english, german}, german},
        {"LANG=\n", {german, english}, english},
        // no "LANG" text at all: "#LANG#" is in no path either
        {"", {english, german}, german},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.lang) + c.order[0]);
        // The second argument gives the text entries loaded for the language.
        configtest::LoadTexts("en", c.lang);
        Scan(c.order);
        EXPECT_EQ(Value(catalogue_, "Laser 100", "PCLInfPath.2K"), c.path + "\\laser.inf");
    }
}

// The catalogue file itself stays byte for byte as it was; the "Manufacturer" section keeps its
// spelling and gains NewM1 for the scanned maker.
TEST_F(ScanTest, MergeWithACatalogueFile) {
    configtest::LoadTexts("en", "LANG=ENGLISH\n");
    PutIni("C:\\drv\\x64\\GERMAN\\l64.inf", SimpleInf("TJ_DRV_OS=X64", "New Model PCL"));
    PutIni("C:\\drv\\x64\\ENGLISH\\l64.inf", SimpleInf("TJ_DRV_OS=X64", "Other Model PCL"));
    PutIni("C:\\drv\\w2k\\ps.inf", SimpleInf("TJ_DRV_OS=2000", "Old Model PS", "PS"));
    const char catalogueText[] =
        "[Manufacturer]\nM1=ACME\n"
        "[ACME]\nP1=Old Model\nP2=Gone Model\n"
        "[Old Model]\nStreams=PCL,PS\nPCLName=Old PCL\nPSName=Old PS\nPCLInf.X64=l64.inf\nPCLInf.2K=missing.inf\n"
        "[Gone Model]\nStreams=PS\nPCL6Name=Gone PCL6\nPSName=Gone PS\nPSInf.2K=ps.inf\n";
    PutIni("C:\\pkg\\Drivers.ini", catalogueText);
    const std::string before = imagefiles::Get("C:\\pkg\\Drivers.ini");
    Scan({"C:\\drv\\x64\\GERMAN", "C:\\drv\\x64\\ENGLISH", "C:\\drv\\w2k"}, "C:\\pkg\\Drivers.ini");

    // The catalogue's models get their INF paths, or lose the INF names and
    // driver names that no INF supplies; a model that the INFs bring again is
    // replaced by theirs.
    EXPECT_EQ(Dump(catalogue_),
              (Texts{"Manufacturer: M1=ACME NewM1=PRINTER",
                     "ACME: P1=Old Model P2=Gone Model",
                     "Gone Model: Streams=PS PCL6Name= PSName=Gone PS PSInf.2K=ps.inf "
                     "PSInfPath.2K=C:\\drv\\w2k\\ps.inf",
                     "PRINTER: NewPrinter0=New Model NewPrinter1=Other Model NewPrinter2=Old Model",
                     "New Model: PCLInf.X64=l64.inf PCLInfPath.X64=C:\\drv\\x64\\GERMAN\\l64.inf "
                     "PCLName=New Model PCL PCLDisplay.X64=PCL Streams=PCL DefaultDriver=PCL",
                     "Other Model: PCLInf.X64=l64.inf PCLInfPath.X64=C:\\drv\\x64\\ENGLISH\\l64.inf "
                     "PCLName=Other Model PCL PCLDisplay.X64=PCL Streams=PCL DefaultDriver=PCL",
                     "Old Model: PSInf.2K=ps.inf PSInfPath.2K=C:\\drv\\w2k\\ps.inf PSName=Old Model PS "
                     "PSDisplay.2K=PS Streams=PS DefaultDriver=PS"}));
    EXPECT_EQ(imagefiles::Get("C:\\pkg\\Drivers.ini"), before);

    // Of two INFs of that name the one of the language is chosen; the
    // platform part after the last "." is taken whole.
    IniFile merged;
    // The file read back is the unmerged catalogue, so ConvertModelSection can be checked on its
    // original "Old Model" section alone.
    ASSERT_TRUE(merged.Read("C:\\pkg\\Drivers.ini"));
    IniSection* old = merged.GetSection("Old Model");
    ASSERT_NE(old, nullptr);
    std::vector<PathObject> infs;
    InfScanner::FindInfFiles(Folder("C:\\drv\\x64\\GERMAN"), infs);
    InfScanner::FindInfFiles(Folder("C:\\drv\\x64\\ENGLISH"), infs);
    // Only x64 INFs are given: PCLInf.X64 gets the ENGLISH path though GERMAN was found first,
    // while PCLInf.2K and PSName, which no INF here supplies, are emptied.
    InfScanner::ConvertModelSection(*old, infs);
    Texts dump = Dump(merged);
    EXPECT_EQ(dump[2],
              "Old Model: Streams=PCL,PS PCLName=Old PCL PSName= PCLInf.X64=l64.inf PCLInf.2K= "
              "PCLInfPath.X64=C:\\drv\\x64\\ENGLISH\\l64.inf");
}

// Among INFs of the wanted name, ignoring case, the language's folder is chosen first, then the
// folder matching the tag, WIN_2000, WIN_9X or WIN_NT.40; a tag without such a folder takes the
// language's first INF.
TEST_F(ScanTest, SelectingAnInfByLanguageAndFolder) {
    configtest::LoadTexts("en", "LANG=ENGLISH\n");
    std::vector<PathObject> infs;
    for (const char* path : {"C:\\a\\GERMAN\\WIN_9X\\p.inf", "C:\\a\\GERMAN\\WIN_2000\\P.INF",
                             "C:\\a\\ENGLISH\\WIN_9X\\p.inf", "C:\\a\\ENGLISH\\WIN_2000\\p.inf",
                             "C:\\a\\ENGLISH\\WIN_NT.40\\p.inf", "C:\\a\\other.inf"})
        infs.push_back(PathObject(path));
    struct Case {
        const char* tag;
        const char* path;
    } cases[] = {
        {"2K", "C:\\a\\ENGLISH\\WIN_2000\\p.inf"},
        {"95", "C:\\a\\ENGLISH\\WIN_9X\\p.inf"},
        {"NT", "C:\\a\\ENGLISH\\WIN_NT.40\\p.inf"},
        {"X64", "C:\\a\\ENGLISH\\WIN_9X\\p.inf"},  // no folder of that name: the first of the language
    };
    for (const Case& c : cases) {
        PathObject path;
        EXPECT_TRUE(InfScanner::SelectInfPath(infs, "p.inf", c.tag, path));
        EXPECT_EQ(path.GetFullPath(), c.path) << c.tag;
    }
    PathObject untouched("C:\\keep\\me.inf");
    // No INF of that name returns false and leaves the out path as it was.
    EXPECT_FALSE(InfScanner::SelectInfPath(infs, "none.inf", "2K", untouched));
    EXPECT_EQ(untouched.GetFullPath(), "C:\\keep\\me.inf");
}

// A model already listed under its maker, matched ignoring case, has its section replaced by its
// attributes, dropping "Stale", and the counter is unchanged; a new one is listed as
// NewPrinter<index> with the given 5, its maker is added as NewM1, and the counter goes from 1 to
// 2.
TEST_F(ScanTest, ModelsIntoTheCatalogue) {
    IniFile catalogue;
    catalogue.SetValue("Vendor", "P1", "laser 100");
    int counter = 1;
    PrinterModel existing("Laser 100", "Vendor");
    existing.SetAttribute("Streams", "PCL");
    catalogue.SetValue("Laser 100", "Stale", "1");
    InfScanner::AddModelToCatalogue(catalogue, existing, 4, counter);
    PrinterModel fresh("Ink 5", "Maker");
    fresh.SetAttribute("Streams", "GDI");
    InfScanner::AddModelToCatalogue(catalogue, fresh, 5, counter);
    EXPECT_EQ(counter, 2);
    EXPECT_EQ(Dump(catalogue), (Texts{"Vendor: P1=laser 100", "Laser 100: Streams=PCL", "Maker: NewPrinter5=Ink 5",
                                      "manufacturer: NewM1=Maker", "Ink 5: Streams=GDI"}));
}

// Sectionless text, an INF without [Manufacturer], entries without info, type or name, an
// undecodable file and a folder named like an INF all contribute nothing, and the one good INF
// still yields "Laser 100".
TEST_F(ScanTest, BrokenInfsAddNothingAndBreakNothing) {
    PutIni("C:\\drv\\a.inf", "garbage without sections\n[\n]\n=value\n");
    PutIni("C:\\drv\\b.inf", PackageInf("TJ_DRV_OS=2000", "[Models]\n\"Laser PCL\"=Inst\n"));  // no MANUFACTURER
    PutIni("C:\\drv\\c.inf", PackageInf("TJ_DRV_OS=2000",
                                        "[Manufacturer]\nACME=Models\nEmpty=\n[Models]\n\"No Info PCL\"=Inst\n"
                                        "\"Bad Info PCL\"=Bad\n\"No Type PCL\"=NoType\n\"\"\n=x\n"
                                        "[Inst]\nCopyFiles=x\n[Bad]\nTJ_DRV_INFO=Missing\n"
                                        "[NoType]\nTJ_DRV_INFO=NoType\nTJ_DRV_TYPE=\n"));
    // The explicit length keeps the embedded zero bytes in the string.
    imagefiles::Put("C:\\drv\\d.inf", std::string("\xFF\xFE[\0V\0", 6));  // truncated UTF-16
    imagefiles::MakeFolder("C:\\drv\\folder.inf");
    PutIni("C:\\drv\\good.inf", SimpleInf("TJ_DRV_OS=2000"));
    Scan({"C:\\drv"});
    std::vector<CStdString> models;
    DriversIni::GetModels(models, "", &catalogue_);
    EXPECT_EQ(configtest::Strings(models), (Texts{"Laser 100"}));
    EXPECT_EQ(catalogue_.GetSection("No Type"), nullptr);
}

TEST_F(ScanTest, NothingIsWrittenToDisk) {
    PutIni("C:\\drv\\laser.inf", SimpleInf("TJ_DRV_OS=2000"));
    // Records every path under the image root with its size, so equal listings show no file was
    // created, removed or resized.
    auto listing = [] {
        std::set<std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(imagefiles::HostPath("C:\\")))
            files.insert(entry.path().string() + " " + std::to_string(entry.is_regular_file() ? entry.file_size() : 0));
        return files;
    };
    const auto before = listing();
    Scan({"C:\\drv"});
    EXPECT_FALSE(catalogue_.GetSections().empty());
    EXPECT_EQ(catalogue_.GetFileName(), "");
    EXPECT_EQ(listing(), before);
}

}  // namespace
