#include "ComponentFixture.h"

#include <algorithm>

#include "ComponentInfo.h"
#include "FileUtil.h"
#include "InstallFactory.h"
#include "ProductIni.h"

namespace componenttest {

void ComponentTest::SetUp() {
    ConfigTest::SetUp();
    ResetProcessInstallRecord();
    Record().SetProductKey(kProduct);
    log = std::make_unique<imagefiles::LogCapture>();
}

void ComponentTest::TearDown() {
    log.reset();
    ResetProcessInstallRecord();
    EngineScript = nullptr;
    ConfigTest::TearDown();
}

void ComponentTest::PutProductIni(const std::string& extraSections) {
    // A test program's folder is "C:\Program Files": its configuration is "C:\config".
    configtest::PutIni("C:\\config\\product.ini",
                       std::string("[GENERAL]\nProductKey=") + kProduct + "\n" + extraSections);
    ASSERT_TRUE(ProductIni::Read("C:\\config\\product.ini"));
}

std::unique_ptr<GenericComponent> ComponentTest::Plain(const char* name) {
    return std::make_unique<GenericComponent>(name, "", "", "", false, std::vector<CStdString>(),
                                              std::vector<CStdString>(), std::vector<CStdString>(),
                                              std::vector<CStdString>(), std::vector<CStdString>());
}

bool ComponentTest::Logged(const std::string& part) const {
    for (const std::string& line : log->Lines())
        if (line.find(part) != std::string::npos) return true;
    return false;
}

Texts RecordFileEntries() {
    Texts lines;
    std::string section;
    for (const std::string& line :
         testsupport::SplitLines(imagefiles::Get(UninstallLog::GetRecordPath().GetFullPath()))) {
        if (!line.empty() && line[0] == '[')
            section = line;
        else if (!line.empty())
            lines.push_back(section + " " + line);
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

}  // namespace componenttest
