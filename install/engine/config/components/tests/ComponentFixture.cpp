/*
 * Sets up the shared fixtures of the component tests and gives them their helpers. ComponentTest
 * resets the process's install record around each test, keys it to kProduct and captures the log.
 * OnePartProducts instead leaves the record with no product and no current part before and after
 * each test; it installs a one-part product line by line and removes it through a Killer that
 * reads the record. RecordFileEntries flattens the record file on disk into sorted "[section]
 * key=value" lines, so that two records can be compared.
 */
#include "ComponentFixture.h"

#include <algorithm>

#include "ComponentInfo.h"
#include "FileUtil.h"
#include "InstallFactory.h"
#include "Killer.h"
#include "ProductIni.h"

namespace componenttest {

void ComponentTest::SetUp() {
    ConfigTest::SetUp();
    // The record is reset first and only then given kProduct, the key that every test of this
    // fixture works under.
    ResetProcessInstallRecord();
    Record().SetProductKey(kProduct);
    log = std::make_unique<imagefiles::LogCapture>();
}

void ComponentTest::TearDown() {
    log.reset();
    ResetProcessInstallRecord();
    // Some tests point EngineScript at an IniFile that lives on their stack; clearing it here
    // keeps the next test from using a dead script.
    EngineScript = nullptr;
    ConfigTest::TearDown();
}

void ComponentTest::PutProductIni(const std::string& extraSections) {
    // A test program's folder is "C:\Program Files": its configuration is "C:\config".
    configtest::PutIni("C:\\config\\product.ini",
                       std::string("[GENERAL]\nProductKey=") + kProduct + "\n" + extraSections);
    // An ASSERT in a void helper leaves only this helper; a caller that must stop on failure has
    // to check for it, for example with ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(ProductIni::Read("C:\\config\\product.ini"));
}

std::unique_ptr<GenericComponent> ComponentTest::Plain(const char* name) {
    // Every argument is empty or false, so the component has no version, source, lists or actions
    // from any CIF file.
    return std::make_unique<GenericComponent>(name, "", "", "", false, std::vector<CStdString>(),
                                              std::vector<CStdString>(), std::vector<CStdString>(),
                                              std::vector<CStdString>(), std::vector<CStdString>());
}

bool ComponentTest::Logged(const std::string& part) const {
    for (const std::string& line : log->Lines())
        if (line.find(part) != std::string::npos) return true;
    return false;
}

void OnePartProducts::SetUp() {
    ConfigTest::SetUp();
    Forget();
}

void OnePartProducts::TearDown() {
    Forget();
    ConfigTest::TearDown();
}

void OnePartProducts::Forget() {
    Record().Clear();
    Record().SetProductKey("");
    Record().SetCurrentComponent("");
}

void OnePartProducts::InstallPart(const std::string& product, const std::vector<std::vector<CStdString>>& lines,
                                  const std::function<bool(const std::vector<CStdString>&)>& perform) {
    Record().SetProductKey(product);
    ASSERT_TRUE(Record().AddComponent("Part", "Install", false));
    Record().SetCurrentComponent("Part");
    for (const std::vector<CStdString>& line : lines) {
        std::string text;
        // The arguments are joined with ", " only for the failure message, so the message names
        // the line that perform refused.
        for (const CStdString& argument : line) text += (text.empty() ? "" : ", ") + std::string(argument.c_str());
        // The first refused line ends the helper; the lines after it are never performed.
        ASSERT_TRUE(perform(line)) << text;
    }
}

void OnePartProducts::Remove(UninstallLog& record, const std::string& product) {
    record.SetProductKey(product);
    Killer killer(&record, "Part", nullptr);
    killer.RemoveAll();
    EXPECT_TRUE(killer.Stayed().empty()) << product;
    // The part leaves the record even when the expectation above fails, because EXPECT does not
    // stop the helper.
    record.RemoveComponent("Part", false);
}

Texts RecordFileEntries() {
    Texts lines;
    std::string section;
    for (const std::string& line :
         testsupport::SplitLines(imagefiles::Get(UninstallLog::GetRecordPath().GetFullPath()))) {
        // A line that starts with '[' becomes the prefix for the lines that follow it. An entry
        // that comes before any section gets an empty prefix: "a=b" yields " a=b".
        if (!line.empty() && line[0] == '[')
            section = line;
        else if (!line.empty())
            lines.push_back(section + " " + line);
    }
    // Sorting makes the result independent of the order in which the record writes its entries.
    std::sort(lines.begin(), lines.end());
    return lines;
}

}  // namespace componenttest
