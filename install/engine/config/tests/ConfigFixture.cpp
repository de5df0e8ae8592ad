/*
 * Helpers behind the configuration fixture: they reset the process-wide configuration, load texts,
 * write INI files into the machine image and swap the image for each Windows version.
 */
#include "ConfigFixture.h"

#include "DebugLog.h"
#include "DriversIni.h"
#include "ImageFiles.h"
#include "NlsFile.h"
#include "ProductIni.h"

namespace configtest {

void ResetProcessState() {
    ProductIni::GetIniFile().Clear();
    DriversIni::GetCatalogue().Clear();
    DriversIni::GetCatalogue().SetFileName("");
    DriversIni::GetDriverNameCache().clear();
    GetDebugLog().SetFileName("");
    NlsFile::LoadFile("C:\\no-texts\\en.nls", "en");
}

void LoadTexts(const std::string& language, const std::string& globalLines) {
    const std::string path = "C:\\texts\\" + language + ".nls";
    PutIni(path, "[Global]\n" + globalLines);
    NlsFile::LoadFile(path, language);
}

void PutIni(const std::string& windowsPath, const std::string& text) {
    std::string bytes;
    for (char c : text) {
        // Each LF gets a CR before it, so text that already holds CR LF would end up with CR CR
        // LF.
        if (c == '\n') bytes += '\r';
        bytes += c;
    }
    imagefiles::Put(windowsPath, bytes);
}

std::vector<std::string> Strings(const std::vector<CStdString>& texts) {
    return std::vector<std::string>(texts.begin(), texts.end());
}

void ConfigTest::UseImage(const std::string& os) {
    if (!image_ || os != imageOs_) {
        // The old image is destroyed before the new one is built, so two images never exist at
        // once.
        image_.reset();
        image_ = std::make_unique<testsupport::MachineImage>(os);
        imageOs_ = os;
    }
    // Runs whether or not the image was kept, so the state is cleared in both cases.
    ResetProcessState();
}

}  // namespace configtest
