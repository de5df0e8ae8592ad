// The sample package (examples/package) put on a medium of the image in use
// and installed from there, for the tests that need it installed as its
// installer leaves it.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace uninstalltest {

// The sample package put on a medium of the image ("C:\AcmeCD": its
// configuration, the built installer stand-in, Uninstall and engine, and
// stand-ins of its driver and tool files), and installed by the installer
// stand-in there as Setup would start it (the medium put first when it is
// not there). Each gives an empty text when it went well, else what failed.
extern const char kSampleMedia[];
extern const char kSampleUninstall[];
std::string PutSampleMedia();
std::string InstallSamplePackage();

// Enters the components below their parents (pairs of component and parent,
// "Install" for the top) in the installed sample's record, each with a file
// of its own and the text given in the installed English language file. An
// empty text when it went well, else what failed.
std::string AddComponents(const std::vector<std::pair<std::string, std::string>>& links,
                          const std::vector<std::pair<std::string, std::string>>& texts);

// Beside the installed sample package's components: top-level components
// "A" (part B with parts B1 and B2) and "A.B" (parts X and Y), so that the
// dotted path of A's part B names A.B. Each is entered in the record with a
// file of its own and given a text in the installed English language file.
// An empty text when it went well, else what failed.
extern const std::vector<std::string> kDottedComponents;
std::string DottedComponentFile(const std::string& component);
std::string AddComponentsNamedLikeADottedPath();

// Beside them: "Printing" (parts PrintDriver and SharedFonts) and "Tools"
// (part Status with parts SharedFonts and Panel, Panel with part Skins):
// SharedFonts is a part below two components.
std::string AddAPartBelowTwoComponents();

}  // namespace uninstalltest
