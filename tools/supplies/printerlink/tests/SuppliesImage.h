// A machine image for tests of the supplies tools, with the stand-ins of
// "statlink.dll" and "TAVLOG.DLL" in its System folder.
#pragma once

#include <string>
#include <vector>

#include "MachineImage.h"

namespace suppliestest {

class SuppliesImage {
public:
    explicit SuppliesImage(const std::string& os = "XP", bool withStatlink = true, bool withTavlog = true);

    const std::string& root() const { return image_.root(); }
    // Host path of a Windows path of the image.
    std::string Host(const std::string& windowsPath) const;
    // Writes the printers of the stand-in (statlink.ini beside it).
    void SetPrinters(const std::string& ini) const;
    // The stand-in's journal of calls, one per line.
    std::vector<std::string> StatlinkCalls() const;
    // The install-log reports ("function<TAB>component<TAB>entry"), one per line.
    std::vector<std::string> TavlogLines() const;
    void ClearLogs() const;
    // Makes the user's default language that of the language id.
    void SetUserLanguage(unsigned short language) const;
    // Copies the test program into the image at a Windows path.
    void InstallTestProgram(const std::string& windowsPath) const;
    // Applies a .reg text to the image's registry.
    void ImportReg(const std::string& regText) const;

private:
    testsupport::MachineImage image_;
    std::string system_;
};

// "ST" of HKLM SOFTWARE\<vendor>\Supplies; "(no key)" when the key is missing.
std::string StoredServiceTag(const std::string& vendor);

// Whether a line of the list contains the text.
bool AnyContains(const std::vector<std::string>& lines, const std::string& text);

}  // namespace suppliestest
