/*
 * Tests the sources that fill the installer's lists and grids: the computer list, the manufacturer
 * and printer lists read from a driver catalogue, lists returned by a library export, and the
 * language grid built from a CLM file. Each test prepares the machine image through the test
 * helpers (language texts, files, registry keys, network computers), builds a data object, fills
 * it and compares its items as plain strings. Message boxes are answered by a scoped hook and
 * counted in the image's journal. The Catalogue fixture loads a fresh Drivers.ini before each test
 * and clears it afterwards, so no test sees another's catalogue.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DebugLog.h"
#include "DllBoxData.h"
#include "DriversIni.h"
#include "FileUtil.h"
#include "GuiTestEnvironment.h"
#include "LanguageGridData.h"
#include "ListSources.h"
#include "MachineImage.h"
#include "NetComputer.h"
#include "SystemPath.h"
#include "win32.h"
#include "winshim/image.h"
#include "winshim/testing.h"

namespace {

// Converts the toolkit strings to std::string so EXPECT_EQ can compare them with vectors of
// literals and print both sides on failure.
std::vector<std::string> Items(const BoxData& data) {
    std::vector<std::string> out;
    for (const wxString& item : data.GetItems()) out.push_back(CStdString::FromWxString(item));
    return out;
}

// Rereads the whole journal on each call, so counts are running totals over the test rather than
// counts since the last check.
std::string Journal() { return testsupport::ReadFileBytes(winshim::ImageRoot() + "/journal.log"); }

int Count(const std::string& text, const std::string& what) {
    int n = 0;
    // Each search restarts one character after the last hit, so overlapping hits are counted too
    // ("aaa" holds "aa" twice).
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(ComputerList, RefusesTheLocalComputerAndComputersListedAlready) {
    guitest::UseLanguage("en", {"AddRemoteError=This is your own computer", "AddRemoteErrorTitle=Add computer"});
    testsupport::AddNetworkComputer(winshim::ImageRoot(), "PRINTSRV", "XP");
    CStdString address;
    // The address of PRINTSRV is needed below to add the same machine a second time under its
    // address.
    ASSERT_TRUE(NetComputer::RomoteHost("PRINTSRV", address));
    const std::string box = "MessageBox \"Add computer\": This is your own computer";
    // Every box shown while this object lives is answered with IDOK, so the refusals below do not
    // block.
    winshim::testing::ScopedMessageBoxAnswer ok(IDOK);

    ComputerBoxData list;
    // The loopback address is refused with one box and the list stays empty.
    list.AddItem("127.0.0.1|here");
    EXPECT_TRUE(Items(list).empty());
    EXPECT_EQ(Count(Journal(), box), 1);
    // The machine's own name is refused the same way, bringing the box count to two.
    list.AddItem(CStdString(winshim::Machine().computerName) + "|by name");
    EXPECT_TRUE(Items(list).empty());
    EXPECT_EQ(Count(Journal(), box), 2);

    // Only the first entry stays: the second differs in letter case from none of the names but is
    // the same machine by address, and the third has no description after '|'.
    list.AddItem("printsrv|Print server");
    list.AddItem(address + "|the same by its address");
    list.AddItem("PRINTSRV");
    EXPECT_EQ(Items(list), std::vector<std::string>{"printsrv|Print server"});
    // A duplicate adds no box, so the count is still two.
    EXPECT_EQ(Count(Journal(), box), 2);  // duplicates go silently
}

// The driver catalogue of the tests: two manufacturers; one model with two
// streams whose default is the second, one whose second stream has no INF.
class Catalogue : public ::testing::Test {
protected:
    // Acme Laser 100 has two streams and defaults to the second (PS); Acme laser 300 is spelt with
    // a lower-case 'l' for the case-sensitive filter, and its XPS stream has no INF and no display
    // text.
    void SetUp() override {
        guitest::UseLanguage("en");
        guitest::WriteFile("C:\\pkg\\Drivers.ini",
                           "[Manufacturer]\r\nM1=Acme\r\nM2=Zenith\r\n"
                           "[Acme]\r\nP1=Acme Laser 100\r\nP2=Acme Laser 200 MFP\r\nP3=Acme laser 300\r\n"
                           "[Zenith]\r\nP1=Zenith Jet 5\r\n"
                           "[Acme Laser 100]\r\nStreams=PCL,PS\r\nDefaultDriver=PS\r\n"
                           "PCLName=Acme Laser 100 PCL\r\nPCLInf.2K=A.INF\r\nPCLDisplay.2K=PCL 6\r\n"
                           "PSName=Acme Laser 100 PS\r\nPSInf.2K=A.INF\r\nPSDisplay.2K=PostScript\r\n"
                           "[Acme Laser 200 MFP]\r\nStreams=PCL\r\nDefaultDriver=PCL\r\n"
                           "PCLName=Acme Laser 200 PCL\r\nPCLInf.2K=B.INF\r\nPCLDisplay.2K=PCL 5\r\n"
                           "[Acme laser 300]\r\nStreams=PCL,XPS\r\nDefaultDriver=PCL\r\n"
                           "PCLName=Acme laser 300 PCL\r\nPCLInf.2K=C.INF\r\nXPSName=Acme laser 300 XPS\r\n"
                           "[Zenith Jet 5]\r\nStreams=PCL\r\nDefaultDriver=PCL\r\n"
                           "PCLName=Zenith Jet 5 PCL\r\nPCLInf.2K=Z.INF\r\nPCLDisplay.2K=PCL 3\r\n");
        // The catalogue persists between tests, so it is cleared before loading; ASSERT stops the
        // test if the file does not load.
        DriversIni::GetCatalogue().Clear();
        ASSERT_TRUE(DriversIni::Initialize("C:\\pkg\\Drivers.ini"));
    }
    void TearDown() override {
        DriversIni::GetCatalogue().Clear();
        // Resetting the file name as well leaves no trace of this catalogue for tests in other
        // suites.
        DriversIni::GetCatalogue().SetFileName("");
    }
};

TEST_F(Catalogue, ManufacturersComeFromTheCatalogueOnly) {
    ManufacturerBoxData list;
    EXPECT_EQ(Items(list), (std::vector<std::string>{"Acme", "Zenith"}));
    wxArrayString other;
    other.Add("Other");
    // Items given from outside are ignored; the list still shows only the catalogue's
    // manufacturers.
    list.SetItems(other);
    EXPECT_EQ(Items(list), (std::vector<std::string>{"Acme", "Zenith"}));
}

// singleDriver keeps only each model's default stream; filter goes to SetParameters, where a
// leading "~" excludes models containing the rest and other strings include models by full name;
// entries is the expected item list.
struct PrinterCase {
    const char* name;
    bool singleDriver;
    std::vector<const char*> manufacturers;  // each one selected in turn
    std::vector<CStdString> filter;
    std::vector<std::string> entries;
};

class PrinterList : public Catalogue, public ::testing::WithParamInterface<PrinterCase> {};

TEST_P(PrinterList, EntriesAndFilters) {
    const PrinterCase& c = GetParam();
    // The manufacturers are chosen before the filter is set and the list is filled, which is the
    // order the cases rely on.
    PrinterBoxData list(c.singleDriver);
    for (const char* m : c.manufacturers) list.AddItem(m);
    list.SetParameters(c.filter);
    list.Fill();
    EXPECT_EQ(Items(list), c.entries) << c.name;
}

// Entries read model|display text|stream|driver name|PrinterN, where N counts a model's entries
// from 0, default first; kL300 has an empty display field because its section has no
// PCLDisplay.2K.
const char kL100Ps[] = "Acme Laser 100|PostScript|PS|Acme Laser 100 PS|Printer0";
const char kL200[] = "Acme Laser 200 MFP|PCL 5|PCL|Acme Laser 200 PCL|Printer0";
const char kL300[] = "Acme laser 300||PCL|Acme laser 300 PCL|Printer0";
const char kJet[] = "Zenith Jet 5|PCL 3|PCL|Zenith Jet 5 PCL|Printer0";

// Traced: with no manufacturer every model is listed; Acme with all streams gives Laser 100 as PS
// then PCL, and Laser 300 only PCL because XPS has no INF; "~Laser" drops Laser 100 and 200 but
// keeps "laser 300" (case-sensitive), while a bare "~" and an empty include string change nothing;
// in the last case the two included models lose Zenith Jet 5 to "~Jet".
INSTANTIATE_TEST_SUITE_P(
    Sources, PrinterList,
    ::testing::Values(
        PrinterCase{"every model, default driver", true, {}, {}, {kL100Ps, kL200, kL300, kJet}},
        PrinterCase{"every stream with an INF, default first",
                    false,
                    {"Acme"},
                    {},
                    {kL100Ps, "Acme Laser 100|PCL 6|PCL|Acme Laser 100 PCL|Printer1", kL200, kL300}},
        PrinterCase{"a second manufacturer replaces the first", true, {"Acme", "Zenith"}, {}, {kJet}},
        PrinterCase{"excluded fragment, same letter case only", true, {}, {"~Laser", "~"}, {kL300, kJet}},
        PrinterCase{"included models, any letter case", true, {}, {"acme LASER 100", "", "zenith jet 5"},
                    {kL100Ps, kJet}},
        PrinterCase{"both filters", true, {}, {"Acme Laser 100", "Zenith Jet 5", "~Jet"}, {kL100Ps}}),
    [](const ::testing::TestParamInfo<PrinterCase>& info) { return std::to_string(info.index); });

// The list library as a file of the machine image.
std::string InstallLibrary(const char* built, const std::string& windowsPath) {
    // Copies the built test library into the image and returns its host path, beside which the
    // library's ".calls" and ".answers" files live; a missing build only fails softly here.
    const std::string bytes = testsupport::ReadFileBytes(built);
    EXPECT_FALSE(bytes.empty()) << built;
    guitest::WriteFile(windowsPath, bytes);
    return guitest::HostPath(windowsPath);
}

void Answer(const std::string& hostLibrary, const std::string& answers) {
    // Mode "w" truncates, so each call replaces the answers written before.
    FILE* f = std::fopen((hostLibrary + ".answers").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(answers.c_str(), f);
    std::fclose(f);
}

TEST(ListLibrary, EntriesOfTheExportWithResolvedTexts) {
    guitest::UseLanguage("en", {"ListBoxSearching=Searching...", "Word=resolved word"});
    guitest::LogCapture log;
    const std::string host = InstallLibrary(LISTLIB_LIBRARY, "C:\\Tools\\list.dll");
    // The parameter string is split on '|' into the list's parameters.
    DllBoxData list(PathObject("C:\\Tools\\list.dll"), "ListEntries", "one|two");
    EXPECT_TRUE(list.IsSlow());
    EXPECT_TRUE(list.IsLoaded());
    // A slow list takes its name from the ListBoxSearching text until it is filled.
    EXPECT_EQ(list.GetName(), "Searching...");
    EXPECT_EQ(list.GetParameters(), (std::vector<CStdString>{"one", "two"}));
    list.Fill();
    // The third item's first field is a language key resolved through the current texts; compare
    // the unknown key marked with '#' in the next test.
    EXPECT_EQ(Items(list), (std::vector<std::string>{"Entry one", "Entry two", "resolved word|second"}));
    const std::string calls = testsupport::ReadFileBytes(host + ".calls");
    // Before the list export is called, the library's SetupDebugLog receives the debug log file
    // name; the library records both calls in its ".calls" file.
    EXPECT_NE(calls.find("SetupDebugLog " + GetDebugLog().GetFileName()), std::string::npos) << calls;
    EXPECT_NE(calls.find("ListEntries one two"), std::string::npos) << calls;

    // A null answer leaves the list empty.
    Answer(host, "Null 1\n");
    // Filling again replaces the earlier items rather than adding to them.
    list.Fill();
    EXPECT_TRUE(Items(list).empty());
}

TEST(ListLibrary, ABareNameIsLookedForInTheProgramFolderOnly) {
    guitest::UseLanguage("en");
    PathObject program = SystemPath(SystemPathProgramDir, false);
    program.SetName("bare.dll");
    const std::string host = InstallLibrary(LISTLIB_BARE_LIBRARY, program.GetFullPath());
    // A name without a folder is resolved against the program folder only, as GetLibrary shows.
    DllBoxData list(PathObject("bare.dll"), "ListEntries", "");
    EXPECT_EQ(list.GetLibrary(), program.GetFullPath());
    ASSERT_TRUE(list.IsLoaded());  // no "SetupDebugLog" changes nothing
    list.Fill();
    EXPECT_EQ(Items(list), std::vector<std::string>{"#Word#|second"});  // an unknown key, marked
    // With no parameters the call line holds just the export name, and this library gets no
    // SetupDebugLog call.
    EXPECT_EQ(testsupport::ReadFileBytes(host + ".calls"), "ListEntries\n");
}

TEST(ListLibrary, MissingLibraryOrExport) {
    guitest::UseLanguage("en");
    InstallLibrary(LISTLIB_LIBRARY, "C:\\Tools\\list.dll");
    guitest::LogCapture log;
    // Error code 126 is the Win32 code for a module that cannot be found; the parameters are
    // dropped when the library does not load.
    DllBoxData missing(PathObject("C:\\Tools\\none.dll"), "ListEntries", "ignored");
    EXPECT_FALSE(missing.IsLoaded());
    EXPECT_TRUE(missing.GetParameters().empty());
    missing.Fill();
    EXPECT_TRUE(Items(missing).empty());
    EXPECT_TRUE(log.Contains("DllBoxData::ctor: DLL not loaded: C:\\Tools\\none.dll (Error code: 126)")) << log.Text();

    // With the library present but the export missing (code 127), the parameters are kept while
    // the list stays unloaded and empty.
    DllBoxData noExport(PathObject("C:\\Tools\\list.dll"), "NoSuchList", "kept");
    EXPECT_FALSE(noExport.IsLoaded());
    EXPECT_EQ(noExport.GetParameters(), std::vector<CStdString>{"kept"});
    noExport.Fill();
    EXPECT_TRUE(Items(noExport).empty());
    EXPECT_TRUE(log.Contains("DllBoxData::ctor: GetProcAddress failed.  Function: NoSuchList (Error code: 127)"))
        << log.Text();
}

// "install.clm" in the Config folder beside the program folder.
class LanguageRows : public ::testing::Test {
protected:
    // The CLM file goes in Config under the program folder's parent; its Windows path is kept for
    // later checks.
    void WriteClm(const std::string& text) {
        PathObject file = SystemPath(SystemPathProgramDir, false).GetParentDir();
        file.AppendDir("Config");
        file.SetName("install.clm");
        path = file.GetFullPath();
        guitest::WriteFile(path, text);
    }
    std::vector<std::string> Rows(LanguageGridData& grid) {
        // Fill is called on every read, so each call reflects the file as it is then.
        grid.Fill();
        std::vector<std::string> out;
        for (const wxString& row : grid.GetRows()) out.push_back(CStdString::FromWxString(row));
        return out;
    }
    std::string path;
};

TEST_F(LanguageRows, ComponentsLackingTheCurrentLanguage) {
    // German is current, so only components without "de" become rows, named by the German texts of
    // [Components].
    guitest::UseLanguage("de", {"[Components]", "Driver=Druckertreiber", "Monitor=Statusmonitor"});
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Acme\\Skip", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    const char one[] = "1";
    // sizeof one includes the terminating NUL, as REG_SZ data should; the value "1" makes the
    // Skipped component's SkipFlag apply.
    RegSetValueExA(key, "Installed", 0, REG_SZ, reinterpret_cast<const BYTE*>(one), sizeof one);
    RegCloseKey(key);
    WriteClm(
        "[Components]\r\nDriver=en,fr\r\nSkipped=en\r\nMonitor=en\r\nGerman=de\r\nEmpty=en\r\n"
        "[Driver]\r\nLanguages= en,fr,xx\r\n"
        "[Skipped]\r\nSkipFlag= HKLM,SOFTWARE\\Acme\\Skip,Installed\r\nLanguages=en\r\n"
        "[Monitor]\r\nSkipFlag=\r\nOther=1\r\n"
        "[German]\r\nLanguages=en,DE\r\n");
    guitest::LogCapture log;
    LanguageGridData grid;
    // Rows read text;languages;key: Driver uses its section's list "en,fr,xx", where the unknown
    // xx leaves an empty name after the last '|', Monitor has no Languages key and uses "en" from
    // [Components], German matches "DE" regardless of case, and Empty has no section.
    EXPECT_EQ(Rows(grid), (std::vector<std::string>{"Druckertreiber;English|French|;Driver",
                                                   "Statusmonitor;English;Monitor"}));
    EXPECT_TRUE(log.Contains("LanguageBoxData::GetLanguageSupported: Component will be skipped Skipped"));
    EXPECT_TRUE(log.Contains("LanguageBoxData::GetLanguageSupported: Component name Empty"));
}

TEST_F(LanguageRows, AMissingFileGivesNoRows) {
    guitest::UseLanguage("en");
    // The file is written only to obtain its path and then removed, so the grid meets a missing
    // file.
    WriteClm("");
    const std::string host = guitest::HostPath(path);
    std::remove(host.c_str());
    guitest::LogCapture log;
    LanguageGridData grid;
    EXPECT_TRUE(Rows(grid).empty());
    EXPECT_TRUE(log.Contains("LanguageBoxData::GetLanguageSupported: CLM file does not exist: File = " + path))
        << log.Text();
}

}  // namespace
