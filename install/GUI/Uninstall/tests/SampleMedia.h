// The sample package (examples/package) put on a medium of the image in use
// and installed from there, for the tests that need it installed as its
// installer leaves it.
#pragma once

#include <string>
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

// Beside the installed sample package's components: top-level components
// "A" (part B with parts B1 and B2) and "A.B" (parts X and Y), so that the
// dotted path of A's part B names A.B. Each is entered in the record with a
// file of its own and given a text in the installed English language file.
// An empty text when it went well, else what failed.
extern const std::vector<std::string> kDottedComponents;
std::string DottedComponentFile(const std::string& component);
std::string AddComponentsNamedLikeADottedPath();

}  // namespace uninstalltest
