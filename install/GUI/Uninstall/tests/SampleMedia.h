// The sample package (examples/package) put on a medium of the image in use
// and installed from there, for the tests that need it installed as its
// installer leaves it.
#pragma once

#include <string>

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

}  // namespace uninstalltest
