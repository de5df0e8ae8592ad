#include "ZetaPackage.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "FileUtil.h"
#include "ImageFiles.h"
#include "SystemPath.h"
#include "UninstallPackage.h"

namespace zeta {

std::vector<std::string> ProductLog() {
    return testsupport::SplitLines(imagefiles::Get(SystemPath(SystemPathTemp, false).GetDir() + "\\ZetaPJ9.log"));
}

size_t LogCount(const std::string& text) {
    const std::vector<std::string> lines = ProductLog();
    return static_cast<size_t>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != l.npos; }));
}

bool LogHas(const std::string& text) { return LogCount(text) > 0; }

std::vector<std::string> ChangesSince(const testsupport::ImageSnapshot& before) {
    std::string report;
    EXPECT_TRUE(uninstalltest::Restart(report)) << report;
    return uninstalltest::WithoutInstallTraces(testsupport::DiffSnapshots(before, testsupport::TakeSnapshot()));
}

bool FindDriver(const std::string& name, winshim::DriverDescription& out) {
    for (const winshim::DriverDescription& driver : winshim::ListPrinterDrivers())
        if (driver.name == name) {
            out = driver;
            return true;
        }
    return false;
}

}  // namespace zeta
