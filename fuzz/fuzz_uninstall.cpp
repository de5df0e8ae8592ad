// The uninstaller's start-up: its command line (one argument a line), the
// input script that /I: names, product.ini and the install record (four parts
// of the input). The arguments are parsed, then what the product installed
// is gathered into the input script, as a run does before the removal.
#include <cstdint>
#include <string>
#include <vector>

#include "DebugLog.h"
#include "DriversIni.h"
#include "FuzzSupport.h"
#include "ProductIni.h"
#include "UninstallApp.h"
#include "UninstallLog.h"
#include "winshim/testing.h"

namespace {

// Enough for every switch and a few variables.
const size_t kMaxArguments = 16;

std::vector<CStdString> Arguments(const std::string& text) {
    std::vector<CStdString> arguments{"C:\\fz\\Uninstall\\Uninstall.exe"};
    size_t at = 0;
    while (at < text.size() && arguments.size() <= kMaxArguments) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        arguments.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return arguments;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static winshim::testing::ScopedProgramWindowsPath program("C:\\fz\\Uninstall\\Uninstall.exe");
    fuzzsupport::InsideImage inside;
    fuzzsupport::FreshFolder("fz");
    const std::vector<std::string> parts = fuzzsupport::Parts(data, size, 4);
    CreateDirectoryA("C:\\fz\\Uninstall", nullptr);
    CreateDirectoryA("C:\\fz\\Config", nullptr);
    if (!fuzzsupport::PutFile("C:\\fz\\Uninstall\\input.isf", parts[1]) ||
        !fuzzsupport::PutFile("C:\\fz\\Config\\product.ini", parts[2]) ||
        !fuzzsupport::PutFile(UninstallLog::GetRecordPath().GetFullPath(), parts[3]))
        return 0;
    // Each input starts from an empty configuration and no log file.
    ProductIni::GetIniFile().Clear();
    DriversIni::GetCatalogue().Clear();
    DriversIni::GetDriverNameCache().clear();
    ProductIni::Read("C:\\fz\\Config\\product.ini");

    const std::vector<CStdString> arguments = Arguments(parts[0]);
    UninstallApp::WantsWindows(std::vector<CStdString>(arguments.begin() + 1, arguments.end()));
    UninstallApp::SetProgramArguments(arguments);
    {
        UninstallApp app;
        app.ParseCommandLine();
        app.GatherInstalledItems();
    }
    GetDebugLog().SetFileName("");
    return 0;
}
