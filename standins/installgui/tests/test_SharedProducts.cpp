// Two products of one vendor (data/kappa) that share a runtime library, a
// driver file, a folder, a registry key with values of each, a service, a
// Start-menu folder and a printer driver with a printer of each, installed
// by the installer stand-in in either order and removed silently in either
// order: after the first removal the other product is whole, exactly as it
// is when installed alone, and the removed one's own things are gone but
// its printer, which the shared driver keeps; after the second the image is
// as before. On a 64-bit Windows too, where the package's 32-bit programs
// reach the vendor's keys in the registry's 32-bit view and the printer
// driver comes from the INF file's x64 section.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "Environment.h"
#include "FileUtil.h"
#include "ImageFiles.h"
#include "ImageSnapshot.h"
#include "MachineImage.h"
#include "SharedProducts.h"
#include "IniFile.h"
#include "SystemPath.h"
#include "UninstallPackage.h"
#include "win32.h"
#include "winshim/testing.h"
#include "ZetaPackage.h"

namespace {

using Lines = std::vector<std::string>;
using kappa::Product;

Lines ChangesSince(const testsupport::ImageSnapshot& before) {
    return uninstalltest::WithoutInstallTraces(testsupport::DiffSnapshots(before, testsupport::TakeSnapshot()));
}

// The changes that an install of the same product at another time makes
// too, left out: the install record's text, which holds the same entries in
// another order after another product's came and went, and the content of a
// Start-menu link, which keeps the times of the program it leads to.
Lines BesideTimes(const Lines& changes) {
    Lines kept;
    for (const std::string& line : changes) {
        std::string upper = line;
        std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
        const bool link = upper.rfind("~ FILE ", 0) == 0 && upper.size() > 14 &&
                          upper.compare(upper.size() - 14, 14, ".LNK (CONTENT)") == 0;
        if (upper.find("TAVFILES.ULF") == std::string::npos && !link) kept.push_back(line);
    }
    return kept;
}

// The product's component entries that the install record lacks.
Lines ComponentsNotListed(const Product& product) {
    IniFile record(false);
    record.Read(SystemPath(SystemPathSystem, false).GetDir() + "\\TavFiles.ulf");
    const std::string key = std::string(",") + product.key;
    const std::pair<std::string, std::string> entries[] = {
        {"Install", "Runtime"}, {"Install", product.tools}, {product.tools + key, "Extras"}, {"Install", "Uninstaller"}};
    Lines missing;
    for (const auto& entry : entries)
        if (record.GetValue(entry.first, entry.second + key).empty()) missing.push_back(entry.second);
    return missing;
}

// Removes the product without windows, then starts Windows again: the
// running uninstaller and its engine wait for that, as there.
int RemoveSilently(const Product& product) {
    const int code = uninstalltest::RunProcess("\"" + kappa::Uninstaller(product) + "\" /S:");
    std::string report;
    EXPECT_TRUE(uninstalltest::Restart(report)) << report;
    return code;
}

struct Order {
    const char* name;
    const Product* installedFirst;
    const Product* removedFirst;
    const char* os;  // the image's Windows
};

const Product& OtherThan(const Product& product) { return &product == &kappa::kPrint ? kappa::kScan : kappa::kPrint; }

// Both products in one order, on the order's Windows.
class InOrder : public ::testing::TestWithParam<Order> {
protected:
    testsupport::MachineImage image_{GetParam().os};
    const Product& first = *GetParam().installedFirst;
    const Product& second = OtherThan(first);
    const Product& removed = *GetParam().removedFirst;
    const Product& other = OtherThan(removed);
};

class SharedProducts : public InOrder {};

TEST_P(SharedProducts, EachRemovalKeepsTheOtherWholeAndTakesItsOwn) {
    ASSERT_EQ(kappa::PutMedia(kappa::kPrint), "");
    ASSERT_EQ(kappa::PutMedia(kappa::kScan), "");
    const testsupport::ImageSnapshot before = testsupport::TakeSnapshot();

    // The other alone: what it is when whole. Alone, its removal takes all.
    ASSERT_EQ(kappa::Install(other), "");
    ASSERT_EQ(kappa::Missing(other), Lines{});
    const testsupport::ImageSnapshot alone = testsupport::TakeSnapshot();
    ASSERT_EQ(RemoveSilently(other), 0) << testing::PrintToString(kappa::ProductLog(other));
    EXPECT_EQ(ChangesSince(before), Lines{});

    // Both, one after the other.
    ASSERT_EQ(kappa::Install(first), "");
    ASSERT_EQ(kappa::Install(second), "");
    EXPECT_EQ(kappa::Missing(kappa::kPrint), Lines{});
    EXPECT_EQ(kappa::Missing(kappa::kScan), Lines{});

    // One goes: the other is whole, as it is alone, with its record entries;
    // nothing of the removed one's own is left but its printer, which stays
    // on the printer driver that the other lists.
    EXPECT_EQ(RemoveSilently(removed), 0) << testing::PrintToString(kappa::ProductLog(removed));
    EXPECT_EQ(kappa::Missing(other), Lines{}) << testing::PrintToString(kappa::ProductLog(removed));
    EXPECT_EQ(ComponentsNotListed(other), Lines{});
    EXPECT_EQ(kappa::Left(removed), Lines{});
    EXPECT_TRUE(kappa::PrinterThere(removed));
    EXPECT_EQ(BesideTimes(ChangesSince(alone)),
              Lines{std::string("+ key HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\") +
                    removed.printer});

    // The other goes too: nothing of either is left, the printer driver
    // and both printers included.
    EXPECT_EQ(RemoveSilently(other), 0) << testing::PrintToString(kappa::ProductLog(other));
    EXPECT_EQ(kappa::Left(other), Lines{});
    EXPECT_EQ(kappa::SharedLeft(), Lines{});
    EXPECT_EQ(ChangesSince(before), Lines{});
}

// "Uninstall /S: /M" of one product while the other's install runs (held
// inside its run at a change of the image, the layer's WINSHIM_FAULT
// "hold:K", K half of the changes that its run makes unheld): "/M" lets the
// removal wait for the installer's mutex instead of refusing, and it reads
// and writes the record only once the install has saved it. Both end with
// 0: the installed product whole and listed, the removed one's own things
// gone from the image and from the record (the install's save does not
// bring them back), its printer kept by the shared driver; the other's
// removal then leaves the image as before both.
TEST(SharedProductsSideBySide, ARemovalWithMWaitsForTheOthersInstallAndBothEndAsAlone) {
    testsupport::MachineImage image;
    const Product& removed = kappa::kPrint;
    const Product& installing = kappa::kScan;
    ASSERT_EQ(kappa::PutMedia(removed), "");
    ASSERT_EQ(kappa::PutMedia(installing), "");
    const testsupport::ImageSnapshot before = testsupport::TakeSnapshot();
    const std::string install =
        "\"" + std::string(installing.media) + "\\install\\GUI\\InstallGui.exe\" /L:en";

    // The changes of the install run alone, counted.
    ASSERT_TRUE(winshim::testing::ClearCountedChanges(image.root()));
    {
        testsupport::ScopedEnvironmentVariable count("WINSHIM_FAULT", "count");
        ASSERT_EQ(uninstalltest::RunProcess(install), 0) << testing::PrintToString(kappa::ProductLog(installing));
    }
    const size_t changes = winshim::testing::CountedChanges(image.root()).size();
    ASSERT_EQ(RemoveSilently(installing), 0) << testing::PrintToString(kappa::ProductLog(installing));
    ASSERT_EQ(ChangesSince(before), Lines{});

    ASSERT_EQ(kappa::Install(removed), "");
    ASSERT_TRUE(winshim::testing::ClearCountedChanges(image.root()));
    void* installer = nullptr;
    {
        testsupport::ScopedEnvironmentVariable hold("WINSHIM_FAULT", ("hold:" + std::to_string(changes / 2)).c_str());
        installer = uninstalltest::StartProcess(install);
    }
    ASSERT_NE(installer, nullptr);
    ASSERT_TRUE(winshim::testing::WaitForHeldChange(image.root(), 60000));

    // The removal starts while the install stands still, and either ends or
    // says that it waits for the install.
    const std::string removalLog = SystemPath(SystemPathTemp, false).GetDir() + "\\removal.log";
    void* removal = uninstalltest::StartProcess("\"" + kappa::Uninstaller(removed) + "\" /S: /M \"/O:" + removalLog + "\"");
    ASSERT_NE(removal, nullptr);
    const char waits[] = "UninstallApp::ObtainInstanceMutex: an install or removal of the product is running";
    bool ended = false;
    for (int tries = 0; tries < 600 && !ended; ++tries) {
        ended = WaitForSingleObject(static_cast<HANDLE>(removal), 0) == WAIT_OBJECT_0;
        if (!ended && imagefiles::Exists(removalLog) && imagefiles::Get(removalLog).find(waits) != std::string::npos)
            break;
        Sleep(100);
    }
    EXPECT_FALSE(ended) << "the removal ended beside the install";
    EXPECT_TRUE(winshim::testing::ReleaseHeldChange(image.root()));
    EXPECT_EQ(uninstalltest::WaitForExit(installer), 0) << testing::PrintToString(kappa::ProductLog(installing));
    EXPECT_EQ(uninstalltest::WaitForExit(removal), 0) << imagefiles::Get(removalLog);
    std::string report;
    EXPECT_TRUE(uninstalltest::Restart(report)) << report;

    EXPECT_EQ(kappa::Missing(installing), Lines{});
    EXPECT_EQ(ComponentsNotListed(installing), Lines{});
    EXPECT_EQ(kappa::Left(removed), Lines{});
    EXPECT_EQ(ComponentsNotListed(removed).size(), 4u) << "the removed product is listed again";
    EXPECT_TRUE(kappa::PrinterThere(removed));

    EXPECT_EQ(RemoveSilently(installing), 0) << testing::PrintToString(kappa::ProductLog(installing));
    EXPECT_EQ(kappa::Left(installing), Lines{});
    EXPECT_EQ(kappa::SharedLeft(), Lines{});
    EXPECT_EQ(ChangesSince(before), Lines{});
}

// Every order of the two installs and of the two removals.
const Order kOrders[] = {
    Order{"PrintInstalledFirstAndRemovedFirst", &kappa::kPrint, &kappa::kPrint, "XP"},
    Order{"PrintInstalledFirstScanRemovedFirst", &kappa::kPrint, &kappa::kScan, "XP"},
    Order{"ScanInstalledFirstAndRemovedFirst", &kappa::kScan, &kappa::kScan, "XP"},
    Order{"ScanInstalledFirstPrintRemovedFirst", &kappa::kScan, &kappa::kPrint, "XP"},
};

std::string OrderName(const ::testing::TestParamInfo<Order>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Kappa, SharedProducts, ::testing::ValuesIn(kOrders), OrderName);
// On a 64-bit Windows each installed first and each removed first once.
INSTANTIATE_TEST_SUITE_P(
    KappaOnX64, SharedProducts,
    ::testing::Values(Order{"OnX64PrintInstalledFirstScanRemovedFirst", &kappa::kPrint, &kappa::kScan, "XP64"},
                      Order{"OnX64ScanInstalledFirstPrintRemovedFirst", &kappa::kScan, &kappa::kPrint, "XP64"}),
    OrderName);

// Files of the user whose names look like temporaries ("x.~new", "x.~1.tmp",
// "x.~2.tmp") beside a file that a product lists as its own and beside the
// runtime that both products list are the user's: they stay as they were
// through both installs, which write those files beside them, and through
// both removals without windows, which take the files.
TEST(SharedProductsLookAlikes, AUsersFilesThatLookLikeTemporariesStayThroughInstallsAndRemovals) {
    testsupport::MachineImage image("XP");
    ASSERT_EQ(kappa::PutMedia(kappa::kPrint), "");
    ASSERT_EQ(kappa::PutMedia(kappa::kScan), "");
    const Lines files = {std::string(kappa::kCommonFolder) + "\\" + kappa::kPrint.ownFile,
                         SystemPath(SystemPathSystem, false).GetDir() + "\\KAPPART.DLL"};
    const Lines suffixes = {".~new", ".~1.tmp", ".~2.tmp"};
    for (const std::string& file : files)
        for (const std::string& suffix : suffixes) imagefiles::Put(file + suffix, "the user's " + suffix);
    const testsupport::ImageSnapshot before = testsupport::TakeSnapshot();
    const auto expectKept = [&](const char* when) {
        for (const std::string& file : files)
            for (const std::string& suffix : suffixes)
                EXPECT_EQ(imagefiles::Get(file + suffix), "the user's " + suffix) << file + suffix << " " << when;
    };

    ASSERT_EQ(kappa::Install(kappa::kPrint), "");
    ASSERT_EQ(kappa::Install(kappa::kScan), "");
    EXPECT_EQ(kappa::Missing(kappa::kPrint), Lines{}) << testing::PrintToString(kappa::ProductLog(kappa::kPrint));
    EXPECT_EQ(kappa::Missing(kappa::kScan), Lines{});
    expectKept("after the installs");
    EXPECT_EQ(RemoveSilently(kappa::kPrint), 0) << testing::PrintToString(kappa::ProductLog(kappa::kPrint));
    EXPECT_NE(GetFileAttributesA(files[1].c_str()), INVALID_FILE_ATTRIBUTES) << "the runtime that the other lists";
    expectKept("after the first removal");
    EXPECT_EQ(RemoveSilently(kappa::kScan), 0) << testing::PrintToString(kappa::ProductLog(kappa::kScan));
    expectKept("after both removals");
    EXPECT_EQ(ChangesSince(before), Lines{});
}

// The product installed second carries an older copy of the runtime
// library: its install keeps the first's and lists it too, so that the
// first's removal leaves it to the second, whichever product came first;
// the second's removal then takes it. On a 32-bit and on a 64-bit Windows.
TEST(SharedProductsOlderCopy, TheKeptRuntimeStaysWithTheProductThatKeptIt) {
    for (const char* os : {"XP", "XP64"}) {
        for (const Product* first : {&kappa::kPrint, &kappa::kScan}) {
            const Product& second = OtherThan(*first);
            SCOPED_TRACE(std::string(first->name) + " first on " + os);
            testsupport::MachineImage image(os);
            ASSERT_EQ(kappa::PutMedia(kappa::kPrint), "");
            ASSERT_EQ(kappa::PutMedia(kappa::kScan), "");
            std::error_code ec;
            const std::string newer = imagefiles::HostPath(std::string(first->media) + "\\Shared\\KAPPART.DLL");
            const std::string older = imagefiles::HostPath(std::string(second.media) + "\\Shared\\KAPPART.DLL");
            std::filesystem::last_write_time(older, std::filesystem::last_write_time(newer) - std::chrono::hours(24),
                                             ec);
            ASSERT_FALSE(ec) << ec.message();
            const testsupport::ImageSnapshot before = testsupport::TakeSnapshot();

            ASSERT_EQ(kappa::Install(*first), "");
            ASSERT_EQ(kappa::Install(second), "");
            const auto written = [](const std::string& path) {
                WIN32_FIND_DATAA data;
                HANDLE find = FindFirstFileA(path.c_str(), &data);
                if (find != INVALID_HANDLE_VALUE) FindClose(find);
                return find == INVALID_HANDLE_VALUE ? 0 : (uint64_t(data.ftLastWriteTime.dwHighDateTime) << 32) |
                                                              data.ftLastWriteTime.dwLowDateTime;
            };
            EXPECT_EQ(written(SystemPath(SystemPathSystem, false).GetDir() + "\\KAPPART.DLL"),
                      written(std::string(first->media) + "\\Shared\\KAPPART.DLL"))
                << "the newer copy stays";

            EXPECT_EQ(RemoveSilently(*first), 0) << testing::PrintToString(kappa::ProductLog(*first));
            EXPECT_EQ(kappa::Missing(second), Lines{});
            EXPECT_EQ(kappa::Left(*first), Lines{});
            EXPECT_EQ(RemoveSilently(second), 0) << testing::PrintToString(kappa::ProductLog(second));
            EXPECT_EQ(kappa::SharedLeft(), Lines{});
            EXPECT_EQ(ChangesSince(before), Lines{});
        }
    }
}

// Three products on the vendor's printer driver. A removal of parts takes
// the FaxSuite's only part and leaves its group in the record with nothing
// below it; then the user deletes what he sees of the product. What is left
// of it decides: while its uninstaller cannot run (its folder or only its
// product.ini gone) and its Add/Remove Programs entry or program stays, the
// others' removals fail and name it, and the driver stays with its printer,
// which its record lists; with nothing of it left, it leaves the record and
// the last removal takes the driver with the three printers.
struct GoneByHand {
    const char* name;
    const char* deleted;  // below the product's folder; empty: the folder
    bool entryDeleted;    // its Add/Remove Programs entry too
    bool takenOut;
};

void PrintTo(const GoneByHand& shape, std::ostream* out) { *out << shape.name; }

class EmptiedProduct : public ::testing::TestWithParam<GoneByHand> {
protected:
    testsupport::MachineImage image_{"XP"};
};

// The install record's entries of the product under [Install].
Lines EntriesOf(const Product& product) {
    IniFile record(false);
    record.Read(SystemPath(SystemPathSystem, false).GetDir() + "\\TavFiles.ulf");
    Lines entries;
    const std::string tail = std::string(",") + product.key;
    if (IniSection* install = record.GetSection("Install"))
        for (const auto& entry : install->GetEntries())
            if (entry.first.size() > tail.size() &&
                CStdString(entry.first.substr(entry.first.size() - tail.size())).EqualsNoCase(tail.c_str()))
                entries.push_back(entry.first);
    std::sort(entries.begin(), entries.end());
    return entries;
}

// Whether a line holds the text.
bool Has(const Lines& lines, const std::string& text) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

TEST_P(EmptiedProduct, AProductEmptiedByARemovalOfPartsThenGoneByHand) {
    const GoneByHand& shape = GetParam();
    const Product& fax = kappa::kFax;
    for (const Product* product : {&kappa::kPrint, &kappa::kScan, &fax}) ASSERT_EQ(kappa::PutMedia(*product), "");
    const testsupport::ImageSnapshot before = testsupport::TakeSnapshot();
    for (const Product* product : {&kappa::kPrint, &kappa::kScan, &fax}) ASSERT_EQ(kappa::Install(*product), "");
    ASSERT_TRUE(kappa::PrinterThere(fax));

    // The removal of its only part: the group stays, empty.
    const std::string program = kappa::Uninstaller(fax);
    const std::string choice = program.substr(0, program.rfind('\\')) + "\\viewer.isf";
    imagefiles::Put(choice, "[Uninstall]\r\nFaxTools=1\r\n[FaxTools]\r\nFaxViewer=2\r\n");
    ASSERT_EQ(uninstalltest::RunProcess("\"" + program + "\" /I:viewer.isf"), 0)
        << testing::PrintToString(kappa::ProductLog(fax));
    // The user's own file, which no removal takes.
    ASSERT_TRUE(DeleteFileA(choice.c_str()));
    ASSERT_FALSE(imagefiles::Exists(std::string(fax.folder) + "\\" + fax.program));
    ASSERT_EQ(EntriesOf(fax), (Lines{"FaxTools,KAPPA_FAX", "Uninstaller,KAPPA_FAX"}));

    // Gone by hand.
    std::error_code ec;
    std::filesystem::remove_all(imagefiles::HostPath(std::string(fax.folder) + shape.deleted), ec);
    ASSERT_FALSE(ec) << ec.message();
    if (shape.entryDeleted) {
        const char entry[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\KAPPA_FAX";
        ASSERT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, entry), ERROR_SUCCESS);
    }

    const std::string named = "the install record lists the product KAPPA_FAX";
    for (const Product* removed : {&kappa::kPrint, &kappa::kScan}) {
        SCOPED_TRACE(removed->name);
        EXPECT_EQ(RemoveSilently(*removed), shape.takenOut ? 0 : 3)
            << testing::PrintToString(kappa::ProductLog(*removed));
        EXPECT_EQ(Has(kappa::ProductLog(*removed), named), !shape.takenOut);
    }
    if (!shape.takenOut) {
        // What its record lists stays listed, and the driver with its
        // printer. Installed again, it is removed; then the others' removals
        // run again finish.
        EXPECT_EQ(EntriesOf(fax), (Lines{"FaxTools,KAPPA_FAX", "Uninstaller,KAPPA_FAX"}));
        EXPECT_TRUE(kappa::PrinterThere(fax));
        ASSERT_EQ(kappa::Install(fax), "");
        EXPECT_EQ(RemoveSilently(fax), 0) << testing::PrintToString(kappa::ProductLog(fax));
        for (const Product* removed : {&kappa::kPrint, &kappa::kScan})
            EXPECT_EQ(RemoveSilently(*removed), 0) << testing::PrintToString(kappa::ProductLog(*removed));
    }
    // Nothing of any of the three is left, the driver and the three printers
    // on it included.
    EXPECT_EQ(kappa::Left(kappa::kPrint), Lines{});
    EXPECT_EQ(kappa::Left(kappa::kScan), Lines{});
    EXPECT_EQ(EntriesOf(fax), Lines{});
    EXPECT_EQ(kappa::SharedLeft(), Lines{});
    EXPECT_EQ(ChangesSince(before), Lines{});
}

INSTANTIATE_TEST_SUITE_P(Kappa, EmptiedProduct,
                         ::testing::Values(GoneByHand{"ItsFolderDeleted", "", false, false},
                                           GoneByHand{"OnlyItsProductIniDeleted",
                                                      "\\Uninstall\\config\\product.ini", false, false},
                                           GoneByHand{"ItsFolderAndEntryDeleted", "", true, true}),
                         [](const ::testing::TestParamInfo<GoneByHand>& info) { return std::string(info.param.name); });

// The lines of both products in the settings file and the text file, as the
// image holds them: the lines of KAPPA.INI's [Products] and of PRODUCTS.TXT
// that name a product, each as "INI key" or "text line" with the product.
Lines SettingsLines() {
    Lines found;
    IniFile ini(false);
    ini.Read(kappa::kSettingsIni);
    std::string text;
    imagefiles::ReadThroughLayer(kappa::kProductsText, text);
    for (const Product* product : {&kappa::kPrint, &kappa::kScan}) {
        if (!ini.GetValue("Products", kappa::SettingsKey(*product)).empty())
            found.push_back(std::string("INI key of the ") + product->name);
        if (text.find(kappa::ProductsLine(*product)) != std::string::npos)
            found.push_back(std::string("text line of the ") + product->name);
    }
    return found;
}

Lines LinesOf(const Product& product) {
    return {std::string("INI key of the ") + product.name, std::string("text line of the ") + product.name};
}

// What the install record lists of a file, in any section and of any kind
// (a file, a lines file, a line written into it), as "section: entry".
Lines RecordEntriesNaming(const std::string& file) {
    IniFile record(false);
    record.Read(SystemPath(SystemPathSystem, false).GetDir() + "\\TavFiles.ulf");
    std::string wanted = file;
    std::transform(wanted.begin(), wanted.end(), wanted.begin(), ::toupper);
    Lines entries;
    for (IniSection* section : record.GetSections())
        for (const auto& entry : section->GetEntries()) {
            std::string key = entry.first;
            std::transform(key.begin(), key.end(), key.begin(), ::toupper);
            if (key.compare(0, wanted.size(), wanted) == 0)
                entries.push_back(std::string(section->GetName()) + ": " + std::string(entry.first));
        }
    return entries;
}

// Each product adds a key to a settings file and a line to a text file of a
// folder of Common Files that the first one's lines make, and takes its text
// line out again at its removal: whichever goes first keeps the other's
// lines (its own go), and the last leaves the image as before both, the
// files and the folders made for them gone.
class SharedSettings : public InOrder {};

TEST_P(SharedSettings, EachRemovalKeepsTheOthersLinesAndTheLastTakesTheFiles) {
    ASSERT_EQ(kappa::AddSettingsPart(kappa::kPrint), "");
    ASSERT_EQ(kappa::AddSettingsPart(kappa::kScan), "");
    const testsupport::ImageSnapshot before = testsupport::TakeSnapshot();

    ASSERT_EQ(kappa::Install(first), "");
    ASSERT_EQ(SettingsLines(), LinesOf(first));
    ASSERT_EQ(kappa::Install(second), "");
    Lines both = LinesOf(kappa::kPrint);
    for (const std::string& line : LinesOf(kappa::kScan)) both.push_back(line);
    EXPECT_EQ(SettingsLines(), both);

    EXPECT_EQ(RemoveSilently(removed), 0) << testing::PrintToString(kappa::ProductLog(removed));
    EXPECT_EQ(SettingsLines(), LinesOf(other)) << testing::PrintToString(kappa::ProductLog(removed));
    EXPECT_EQ(kappa::Missing(other), Lines{});
    EXPECT_EQ(kappa::Left(removed), Lines{});

    EXPECT_EQ(RemoveSilently(other), 0) << testing::PrintToString(kappa::ProductLog(other));
    EXPECT_EQ(GetFileAttributesA(kappa::kSettingsFolder), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(kappa::SharedLeft(), Lines{});
    EXPECT_EQ(ChangesSince(before), Lines{});
}

// The lines of every log in the temporary folder.
Lines TemporaryLogs() {
    Lines lines;
    const std::string temp = SystemPath(SystemPathTemp, false).GetDir();
    for (const std::string& name : imagefiles::FolderNames(temp)) {
        if (name.size() < 4 || CStdString(name.substr(name.size() - 4)).CompareNoCase(".log") != 0) continue;
        for (const std::string& line : testsupport::SplitLines(imagefiles::Get(temp + "\\" + name)))
            lines.push_back(line);
    }
    return lines;
}

// An install stopped inside the uninstaller's own part, its program copied
// and its engine or its product.ini not yet: the uninstaller that is left
// cannot remove the product; it fails, names what it lacks and says that
// only an install again finishes it. Installed again, the product is
// removed whole.
TEST(StoppedInsideTheUninstaller, ItsRemovalSaysThatAnInstallAgainFinishesIt) {
    const Product& fax = kappa::kFax;
    const struct {
        const char* file;  // below the product's folder: the stop comes before it takes its name
        const char* said;
    } stops[] = {
        {"\\Uninstall\\GUI\\engine.dll", "engine.dll (error code: 126); the uninstaller is incomplete without it: "
                                           "install the product again, which completes it, then remove it."},
        {"\\Uninstall\\config\\product.ini", "still remain; nothing was removed. The uninstaller is incomplete: "
                                               "install the product again, which completes it, then remove it."},
    };
    // Where each file first takes its name in a whole install (a copy is
    // written beside its name first, with the others of its batch).
    std::vector<unsigned long long> at;
    {
        testsupport::MachineImage image("XP");
        ASSERT_EQ(kappa::PutMedia(fax), "");
        ASSERT_TRUE(winshim::testing::ClearCountedChanges(image.root()));
        {
            testsupport::ScopedEnvironmentVariable count("WINSHIM_FAULT", "count");
            ASSERT_EQ(kappa::Install(fax), "");
        }
        const std::vector<winshim::testing::ImageChange> changes = winshim::testing::CountedChanges(image.root());
        for (const auto& stop : stops) {
            const CStdString target = CStdString(std::string(fax.folder) + stop.file).MakeLower();
            unsigned long long first = 0;
            for (const winshim::testing::ImageChange& change : changes) {
                const CStdString what = CStdString(change.what).MakeLower();
                if (!first && what.size() >= target.size() &&
                    what.compare(what.size() - target.size(), target.size(), target) == 0)
                    first = change.number;
            }
            ASSERT_NE(first, 0u) << stop.file;
            at.push_back(first);
        }
    }
    for (size_t i = 0; i < at.size(); ++i) {
        SCOPED_TRACE(stops[i].file);
        testsupport::MachineImage image("XP");
        ASSERT_EQ(kappa::PutMedia(fax), "");
        const testsupport::ImageSnapshot before = testsupport::TakeSnapshot();
        {
            const std::string kill = "kill:" + std::to_string(at[i]);
            testsupport::ScopedEnvironmentVariable stop("WINSHIM_FAULT", kill.c_str());
            EXPECT_NE(kappa::Install(fax), "");
        }
        ASSERT_TRUE(imagefiles::Exists(kappa::Uninstaller(fax)));
        ASSERT_FALSE(imagefiles::Exists(std::string(fax.folder) + stops[i].file));
        for (int run = 0; run < 2; ++run) {
            EXPECT_EQ(uninstalltest::RunProcess("\"" + kappa::Uninstaller(fax) + "\" /S:"), 3);
            EXPECT_TRUE(Has(TemporaryLogs(), stops[i].said)) << testing::PrintToString(TemporaryLogs());
        }
        ASSERT_EQ(kappa::Install(fax), "");
        EXPECT_EQ(RemoveSilently(fax), 0) << testing::PrintToString(kappa::ProductLog(fax));
        EXPECT_EQ(ChangesSince(before), Lines{});
    }
}

INSTANTIATE_TEST_SUITE_P(Kappa, SharedSettings, ::testing::ValuesIn(kOrders), OrderName);

// A value of the vendor's shared key that was there before either product
// (the user's, or another program's) and that each product's install sets
// to a value of its own ("RegistryEntry, ADD"): after each removal it holds
// the value of the product still installed that set it last, after both the
// one that was there before. On 64-bit Vista the products' 32-bit programs
// set it in the registry's 32-bit view; the 64-bit view's value of that
// name, another program's, is never touched.
class SharedValueHistory : public InOrder {
protected:
    static constexpr const char* kKey = "SOFTWARE\\Kappa\\Shared";
    static std::string Host(REGSAM view) { return zeta::ViewText(view, kKey, "Host"); }
    static void SetHost(REGSAM view, const std::string& value) { zeta::SetViewText(view, kKey, "Host", value); }
};

TEST_P(SharedValueHistory, TheValueIsTheLastInstalledProductsStillThereElseTheOneBefore) {
    const bool x64 = std::string(GetParam().os) == "VISTA64";
    for (const Product* product : {&kappa::kPrint, &kappa::kScan}) {
        ASSERT_EQ(kappa::PutMedia(*product), "");
        const std::string config = std::string(product->media) + "\\install\\config\\";
        // The catalogue gives 64-bit Vista the INF file of 64-bit XP.
        ASSERT_TRUE(zeta::Replace(config + "Drivers.ini", "PSInf.X64=KAPLASER.INF",
                            "PSInf.X64=KAPLASER.INF\r\nPSInf.V64=KAPLASER.INF"));
        // The two name the key with other cases, as each package spells it.
        const std::string key = product == &kappa::kPrint ? "SOFTWARE\\Kappa\\Shared" : "Software\\KAPPA\\Shared";
        ASSERT_TRUE(zeta::Replace(config + "runtime.cif", "\"RuntimeVersion\", STR, \"1.0\"",
                            "\"RuntimeVersion\", STR, \"1.0\"\r\nRegistryEntry, ADD, HKLM, \"" + key +
                                "\", \"Host\", STR, \"" + product->name + "\""));
    }
    SetHost(KEY_WOW64_32KEY, "office-host");
    if (x64) SetHost(KEY_WOW64_64KEY, "native");
    const auto native = [&] { return x64 ? Host(KEY_WOW64_64KEY) : std::string("native"); };

    ASSERT_EQ(kappa::Install(first), "");
    EXPECT_EQ(Host(KEY_WOW64_32KEY), first.name);
    ASSERT_EQ(kappa::Install(second), "");
    EXPECT_EQ(Host(KEY_WOW64_32KEY), second.name);
    EXPECT_EQ(native(), "native");

    EXPECT_EQ(RemoveSilently(removed), 0) << testing::PrintToString(kappa::ProductLog(removed));
    EXPECT_EQ(Host(KEY_WOW64_32KEY), other.name);
    EXPECT_EQ(native(), "native");
    EXPECT_EQ(kappa::Missing(other), Lines{}) << testing::PrintToString(kappa::ProductLog(removed));

    EXPECT_EQ(RemoveSilently(other), 0) << testing::PrintToString(kappa::ProductLog(other));
    EXPECT_EQ(Host(KEY_WOW64_32KEY), "office-host");
    EXPECT_EQ(native(), "native");
    // Nothing shared is left but the vendor's key, which holds the value
    // that was there.
    EXPECT_EQ(kappa::SharedLeft(), Lines{"key SOFTWARE\\Kappa is still there"});
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_QUERY_VALUE | KEY_WOW64_32KEY, &key), ERROR_SUCCESS);
    DWORD values = 0;
    EXPECT_EQ(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                               nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(values, 1u);
    RegCloseKey(key);
}

INSTANTIATE_TEST_SUITE_P(
    Kappa, SharedValueHistory,
    ::testing::Values(Order{"PrintInstalledFirstAndRemovedFirst", &kappa::kPrint, &kappa::kPrint, "XP"},
                      Order{"PrintInstalledFirstScanRemovedFirst", &kappa::kPrint, &kappa::kScan, "XP"},
                      Order{"ScanInstalledFirstAndRemovedFirst", &kappa::kScan, &kappa::kScan, "XP"},
                      Order{"ScanInstalledFirstPrintRemovedFirst", &kappa::kScan, &kappa::kPrint, "XP"},
                      Order{"OnVistaX64PrintInstalledFirstAndRemovedFirst", &kappa::kPrint, &kappa::kPrint, "VISTA64"},
                      Order{"OnVistaX64PrintInstalledFirstScanRemovedFirst", &kappa::kPrint, &kappa::kScan, "VISTA64"},
                      Order{"OnVistaX64ScanInstalledFirstAndRemovedFirst", &kappa::kScan, &kappa::kScan, "VISTA64"},
                      Order{"OnVistaX64ScanInstalledFirstPrintRemovedFirst", &kappa::kScan, &kappa::kPrint, "VISTA64"}),
    OrderName);

// A settings file and a text file that were there before the install (the
// user's, or another maker's) are merged into, never listed as files in the
// install record, and stay after the removal with their own content: the
// product's own text line, listed, goes by its package's DELETE with the
// line break that its APPEND wrote before it; its key and the
// section header that its line made, listed, go by the record.
TEST(SharedSettingsThere, AFileThatWasThereIsNeverListedAndKeepsItsContent) {
    testsupport::MachineImage image("XP");
    ASSERT_EQ(kappa::AddSettingsPart(kappa::kPrint), "");
    const std::string ini = "[User]\r\nMine=1\r\n";
    const std::string text = "the user's line\r\n";
    imagefiles::Put(kappa::kSettingsIni, ini);
    imagefiles::Put(kappa::kProductsText, text);
    const testsupport::ImageSnapshot before = testsupport::TakeSnapshot();

    ASSERT_EQ(kappa::Install(kappa::kPrint), "");
    EXPECT_EQ(SettingsLines(), LinesOf(kappa::kPrint));
    // Its key with the value it set, and the header its line made; not the file.
    const std::string lines = std::string("Settings_Lines,") + kappa::kPrint.key + ": " + kappa::kSettingsIni;
    const std::string key = lines + "|Products|" + kappa::SettingsKey(kappa::kPrint);
    // Which entries, not in which order the install listed them.
    const auto sorted = [](Lines entries) {
        std::sort(entries.begin(), entries.end());
        return entries;
    };
    const Lines iniLines = sorted({key, key + "||1.0", lines + "|Products"});
    EXPECT_EQ(sorted(RecordEntriesNaming(kappa::kSettingsIni)), iniLines);
    // Its text line alone, nor the file nor its folder.
    const Lines line = {std::string("Settings_Lines,") + kappa::kPrint.key + ": " + kappa::kProductsText + "|%0A" +
                        kappa::ProductsLine(kappa::kPrint)};
    EXPECT_EQ(RecordEntriesNaming(kappa::kProductsText), line);
    Lines inFolder = iniLines;
    inFolder.push_back(line.front());
    EXPECT_EQ(sorted(RecordEntriesNaming(std::string(kappa::kSettingsFolder) + "\\Settings")), sorted(inFolder));

    EXPECT_EQ(RemoveSilently(kappa::kPrint), 0) << testing::PrintToString(kappa::ProductLog(kappa::kPrint));
    IniFile kept(false);
    ASSERT_TRUE(kept.Read(kappa::kSettingsIni));
    EXPECT_EQ(kept.GetValue("User", "Mine"), "1");
    EXPECT_EQ(imagefiles::Get(kappa::kSettingsIni), ini);
    EXPECT_EQ(imagefiles::Get(kappa::kProductsText), text);
    // Nothing else of the product is left.
    Lines changed;
    for (const std::string& line : ChangesSince(before))
        if (line.find("KAPPA.INI") == std::string::npos && line.find("PRODUCTS.TXT") == std::string::npos)
            changed.push_back(line);
    EXPECT_EQ(changed, Lines{});
}

// A settings file that the first product's line made and that its removal
// kept for the user's line in it is a file that was there for the next
// product that writes into it: that one's key is listed all the same, and
// goes with it, the file left as the user's part.
TEST(SharedSettingsThere, TheNextProductsKeyInAFileThatARemovalKeptGoesWithIt) {
    testsupport::MachineImage image("XP");
    ASSERT_EQ(kappa::AddSettingsPart(kappa::kPrint), "");
    ASSERT_EQ(kappa::AddSettingsPart(kappa::kScan), "");
    ASSERT_EQ(kappa::Install(kappa::kPrint), "");
    const std::string users = "[User]\r\nMine=1\r\n";
    imagefiles::Put(kappa::kSettingsIni, imagefiles::Get(kappa::kSettingsIni) + users);
    EXPECT_EQ(RemoveSilently(kappa::kPrint), 0) << testing::PrintToString(kappa::ProductLog(kappa::kPrint));
    ASSERT_EQ(imagefiles::Get(kappa::kSettingsIni), users);

    ASSERT_EQ(kappa::Install(kappa::kScan), "");
    EXPECT_EQ(SettingsLines(), (Lines{"INI key of the ScanSuite", "text line of the ScanSuite"}));
    EXPECT_EQ(RemoveSilently(kappa::kScan), 0) << testing::PrintToString(kappa::ProductLog(kappa::kScan));
    EXPECT_EQ(SettingsLines(), Lines{});
    EXPECT_EQ(imagefiles::Get(kappa::kSettingsIni), users);
}

// The settings part of the product without its uninstall line: its text
// line is the record's to take.
std::string WithoutSettingsUninstall(const Product& product) {
    const std::string cif = std::string(product.media) + "\\install\\config\\settings.cif";
    const std::string text = imagefiles::Get(cif);
    const size_t at = text.find("[Settings_Uninstall]");
    if (at == std::string::npos) return "no uninstall section in " + cif;
    imagefiles::Put(cif, text.substr(0, at));
    return "";
}

// The product's text line goes by the record when its package's own line
// does not take it (it has none), with the line break that its APPEND
// wrote before it: out of the user's file, which is then as it was, and out
// of a file that lines made, which goes with its folders.
TEST(SharedSettingsThere, ATextLineThatThePackageLeavesGoesByTheRecord) {
    for (const bool there : {true, false}) {
        SCOPED_TRACE(there ? "the user's file" : "a file that lines made");
        testsupport::MachineImage image("XP");
        ASSERT_EQ(kappa::AddSettingsPart(kappa::kPrint), "");
        ASSERT_EQ(WithoutSettingsUninstall(kappa::kPrint), "");
        const std::string text = "the user's line\r\n";
        if (there) imagefiles::Put(kappa::kProductsText, text);
        const testsupport::ImageSnapshot before = testsupport::TakeSnapshot();
        ASSERT_EQ(kappa::Install(kappa::kPrint), "");
        ASSERT_EQ(SettingsLines(), LinesOf(kappa::kPrint));
        EXPECT_EQ(RemoveSilently(kappa::kPrint), 0) << testing::PrintToString(kappa::ProductLog(kappa::kPrint));
        EXPECT_EQ(ChangesSince(before), Lines{});
    }
}

// A text file or a settings file of the product's lines that is read-only
// at its removal, and that the removal has to write (it holds more than the
// product's lines: the user's, another product's), keeps its lines: the
// removal fails, naming the file and why, and keeps the uninstaller and the
// record; once the file can be written, the removal again takes everything.
TEST(SharedSettingsThere, AReadOnlyFileOfItsLinesFailsTheRemovalUntilItCanBeWritten) {
    const struct {
        const char* name;
        const char* file;
        bool there;         // the user's file, there before the install
        bool scanToo;       // the ScanSuite's lines in it too
        const char* said;
    } cases[] = {
        {"the user's text file", kappa::kProductsText, true, false,
         "TextFileAction::deleteFromFile: could not rewrite the file PRODUCTS.TXT (it is read-only)"},
        {"a text file that lines made", kappa::kProductsText, false, false,
         "TextFileAction::deleteFromFile: could not rewrite the file PRODUCTS.TXT (it is read-only)"},
        {"a settings file of both products", kappa::kSettingsIni, false, true, "KAPPA.INI (it is read-only)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::MachineImage image("XP");
        ASSERT_EQ(kappa::AddSettingsPart(kappa::kPrint), "");
        if (c.scanToo) {
            ASSERT_EQ(kappa::AddSettingsPart(kappa::kScan), "");
        }
        if (c.there) imagefiles::Put(c.file, "the user's line\r\n");
        const testsupport::ImageSnapshot before = testsupport::TakeSnapshot();
        ASSERT_EQ(kappa::Install(kappa::kPrint), "");
        if (c.scanToo) {
            ASSERT_EQ(kappa::Install(kappa::kScan), "");
        }
        const std::string held = imagefiles::Get(c.file);
        ASSERT_TRUE(SetFileAttributesA(c.file, FILE_ATTRIBUTE_READONLY));
        EXPECT_NE(RemoveSilently(kappa::kPrint), 0);
        EXPECT_TRUE(Has(kappa::ProductLog(kappa::kPrint), c.said)) << testing::PrintToString(kappa::ProductLog(kappa::kPrint));
        EXPECT_EQ(imagefiles::Get(c.file), held);
        EXPECT_TRUE(imagefiles::Exists(kappa::Uninstaller(kappa::kPrint)));
        ASSERT_TRUE(SetFileAttributesA(c.file, FILE_ATTRIBUTE_NORMAL));
        EXPECT_EQ(RemoveSilently(kappa::kPrint), 0) << testing::PrintToString(kappa::ProductLog(kappa::kPrint));
        if (c.scanToo) {
            EXPECT_EQ(SettingsLines(), LinesOf(kappa::kScan));
            EXPECT_EQ(RemoveSilently(kappa::kScan), 0) << testing::PrintToString(kappa::ProductLog(kappa::kScan));
        }
        Lines changed;
        for (const std::string& line : ChangesSince(before))
            if (!c.there || line.find("PRODUCTS.TXT (") == std::string::npos) changed.push_back(line);
        EXPECT_EQ(changed, Lines{});
        if (c.there) {
            EXPECT_EQ(imagefiles::Get(c.file), "the user's line\r\n");
        }
    }
}

// The package's DELETE of its text line meeting one failing write (its
// temporary made with its text, put in place): the removal does not end with 0
// and keeps the uninstaller; the removal again takes everything.
TEST(SharedSettingsThere, ADeleteWhoseWriteFailsOnceLeavesTheRemovalToARunAgain) {
    // The removal's writes of the text file, counted on a removal never stopped.
    std::vector<unsigned long long> writes;
    {
        testsupport::MachineImage image("XP");
        ASSERT_EQ(kappa::AddSettingsPart(kappa::kPrint), "");
        ASSERT_EQ(kappa::Install(kappa::kPrint), "");
        ASSERT_TRUE(winshim::testing::ClearCountedChanges(image.root()));
        {
            testsupport::ScopedEnvironmentVariable count("WINSHIM_FAULT", "count");
            ASSERT_EQ(uninstalltest::RunProcess("\"" + kappa::Uninstaller(kappa::kPrint) + "\" /S:"), 0);
        }
        // The DELETE's writes: those of PRODUCTS.TXT up to the first that puts
        // a file in its place (the record-driven removal takes the file after).
        for (const winshim::testing::ImageChange& change : winshim::testing::CountedChanges(image.root())) {
            std::string what = change.what;
            std::transform(what.begin(), what.end(), what.begin(), ::toupper);
            if (what.find("PRODUCTS.TXT") == std::string::npos) continue;
            writes.push_back(change.number);
            if (change.kind == "rename") break;
        }
    }
    ASSERT_GE(writes.size(), 2u);
    for (unsigned long long k : writes) {
        SCOPED_TRACE(k);
        testsupport::MachineImage image("XP");
        ASSERT_EQ(kappa::AddSettingsPart(kappa::kPrint), "");
        const testsupport::ImageSnapshot before = testsupport::TakeSnapshot();
        ASSERT_EQ(kappa::Install(kappa::kPrint), "");
        ASSERT_TRUE(winshim::testing::ClearCountedChanges(image.root()));
        int code = 0;
        {
            const std::string once = "failonce:" + std::to_string(k);
            testsupport::ScopedEnvironmentVariable fault("WINSHIM_FAULT", once.c_str());
            code = uninstalltest::RunProcess("\"" + kappa::Uninstaller(kappa::kPrint) + "\" /S:");
        }
        EXPECT_NE(code, 0);
        std::string report;
        EXPECT_TRUE(uninstalltest::Restart(report)) << report;
        EXPECT_TRUE(imagefiles::Exists(kappa::Uninstaller(kappa::kPrint)));
        EXPECT_EQ(RemoveSilently(kappa::kPrint), 0) << testing::PrintToString(kappa::ProductLog(kappa::kPrint));
        EXPECT_EQ(ChangesSince(before), Lines{});
    }
}

// The lines of an INI text with their line breaks, byte for byte.
Lines LinesWithBreaks(const std::string& text) {
    Lines lines;
    for (size_t start = 0; start < text.size();) {
        const size_t feed = text.find('\n', start);
        const size_t end = feed == std::string::npos ? text.size() : feed + 1;
        lines.push_back(text.substr(start, end - start));
        start = end;
    }
    return lines;
}

// What of the settings file is not the products' lines (each product's key
// in [Products], its own section's header and its key there), byte for
// byte and in order; the byte-order mark first when there is one.
std::string UsersPart(const std::string& file) {
    const std::string mark = "\xEF\xBB\xBF";
    const bool marked = file.compare(0, mark.size(), mark) == 0;
    std::string kept = marked ? mark : "";
    const Product* products[] = {&kappa::kPrint, &kappa::kScan, &kappa::kFax};
    bool inProducts = false, inOwn = false;
    for (const std::string& line : LinesWithBreaks(file.substr(kept.size()))) {
        std::string text = line.substr(0, line.find_first_of("\r\n"));
        bool own = false;
        if (!text.empty() && text[0] == '[') {
            inProducts = text == "[Products]";
            inOwn = false;
            for (const Product* product : products) inOwn = inOwn || text == "[" + kappa::SettingsKey(*product) + "]";
            own = inOwn;
        } else if (inOwn) {
            own = text == "Version=1.0";
        } else if (inProducts) {
            for (const Product* product : products) own = own || text == kappa::SettingsKey(*product) + "=1.0";
        }
        if (!own) kept += line;
    }
    return kept;
}

// The products' keys that the settings file holds, as the INI reader reads
// them: "<product>" for its key in [Products], "<product> section" for its
// own section's.
Lines ProductKeys() {
    IniFile ini(false);
    ini.Read(kappa::kSettingsIni);
    Lines found;
    for (const Product* product : {&kappa::kPrint, &kappa::kScan, &kappa::kFax}) {
        if (ini.GetValue("Products", kappa::SettingsKey(*product)) == "1.0") found.push_back(product->name);
        if (ini.GetValue(kappa::SettingsKey(*product), "Version") == "1.0")
            found.push_back(std::string(product->name) + " section");
    }
    return found;
}

struct UsersEdit {
    const char* name;
    bool utf8Mark;  // the user saved the file as UTF-8 with its byte-order mark
    const Product* removed[3];
};

// Three products write a key into one settings file, and a section of their
// own; the first one's line made the file, and the user then wrote into it:
// comments before the first section and inside one, a line before any
// section, blank lines, a quoted value, a key twice, a section with line
// feeds alone (or saved it as UTF-8 with its byte-order mark, the first
// product's key under the file's first section). Every line that is not a
// product's stays byte for byte through every install and removal; each
// removal takes the product's key and its section's header; after the
// last the file is the user's part exactly, and the removal ends with 0.
class SharedSettingsWithTheUsers : public ::testing::TestWithParam<UsersEdit> {
protected:
    testsupport::MachineImage image_{"XP"};
};

TEST_P(SharedSettingsWithTheUsers, EveryLineNotTheirsStaysByteForByte) {
    const Product* installs[] = {&kappa::kPrint, &kappa::kScan, &kappa::kFax};
    for (const Product* product : installs) ASSERT_EQ(kappa::AddSettingsPart(*product, true), "");
    ASSERT_EQ(kappa::Install(kappa::kPrint), "");
    ASSERT_EQ(imagefiles::Get(kappa::kSettingsIni), "[Products]\r\nPrintSuite=1.0\r\n[PrintSuite]\r\nVersion=1.0\r\n");
    const std::string top = GetParam().utf8Mark ? "\xEF\xBB\xBF"
                                                 : "; the user's notes, before any section\r\n"
                                                   "a line of no section\r\n"
                                                   "\r\n";
    imagefiles::Put(kappa::kSettingsIni, top +
                                             "[Products]\r\n"
                                             "; which products are here\r\n"
                                             "PrintSuite=1.0\r\n"
                                             "Mine = \"quoted value\"\r\n"
                                             "Twice=first\r\n"
                                             "Twice=second\r\n"
                                             "\r\n"
                                             "[PrintSuite]\r\n"
                                             "Version=1.0\r\n"
                                             "[User]\n"
                                             "Path=\"C:\\My Files\"\n"
                                             "; the last\n");
    const std::string users = UsersPart(imagefiles::Get(kappa::kSettingsIni));
    ASSERT_EQ(ProductKeys(), (Lines{"PrintSuite", "PrintSuite section"}));

    Lines installed = ProductKeys();
    for (const Product* product : {&kappa::kScan, &kappa::kFax}) {
        SCOPED_TRACE(std::string("installed: ") + product->name);
        ASSERT_EQ(kappa::Install(*product), "");
        EXPECT_EQ(UsersPart(imagefiles::Get(kappa::kSettingsIni)), users);
    }
    EXPECT_EQ(ProductKeys(), (Lines{"PrintSuite", "PrintSuite section", "ScanSuite", "ScanSuite section", "FaxSuite",
                                    "FaxSuite section"}));
    for (const Product* removed : GetParam().removed) {
        SCOPED_TRACE(std::string("removed: ") + removed->name);
        EXPECT_EQ(RemoveSilently(*removed), 0) << testing::PrintToString(kappa::ProductLog(*removed));
        for (const std::string& key : ProductKeys())
            EXPECT_EQ(key.find(removed->name), std::string::npos) << key;
        const std::string now = imagefiles::Get(kappa::kSettingsIni);
        EXPECT_EQ(UsersPart(now), users);
        EXPECT_EQ(now.find(std::string("[") + removed->name + "]"), std::string::npos) << now;
    }
    EXPECT_EQ(imagefiles::Get(kappa::kSettingsIni), users);
}

INSTANTIATE_TEST_SUITE_P(
    Kappa, SharedSettingsWithTheUsers,
    ::testing::Values(UsersEdit{"FirstInstalledFirstRemoved", false, {&kappa::kPrint, &kappa::kScan, &kappa::kFax}},
                      UsersEdit{"LastInstalledFirstRemoved", false, {&kappa::kFax, &kappa::kScan, &kappa::kPrint}},
                      UsersEdit{"Utf8MarkFirstInstalledFirstRemoved", true,
                                {&kappa::kPrint, &kappa::kFax, &kappa::kScan}}),
    [](const ::testing::TestParamInfo<UsersEdit>& info) { return std::string(info.param.name); });

}  // namespace
