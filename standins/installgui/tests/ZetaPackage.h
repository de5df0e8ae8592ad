// What the tests of the tests' own package (data/zeta, and its version 2 in
// data/zeta2) read of the image: the product's log, the changes once
// Windows has started again, a printer driver.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ImageSnapshot.h"
#include "win32.h"
#include "winshim/testing.h"
#include "winshim/winspool/printimage.h"

namespace zeta {

// The description (agent.cif) of Tools.Agent, a part of a later version of
// the package: a status agent, whose lines make a service ("ZetaAgent") and
// a network port ("IP_ZETAAGENT") of its own; it has no uninstall lines:
// only the record tells the removal of them.
inline const char kAgentPart[] =
    "[Defines]\r\nAGENT_TARGET=$INSTALL_DIR$\\Agent\r\n\r\n"
    "[Agent]\r\nVersion=9.2.0\r\n\r\n"
    "[Agent_Actions]\r\n"
    "File, COPY, \"$CD_ROOT_DIR$\\Service\\ZETASVC.EXE\", \"$AGENT_TARGET$\\ZETAAGT.EXE\"\r\n"
    "Service, Create, ZetaAgent\r\n"
    "Port, Create, IP_ZETAAGENT, Standard TCP/IP Port, \"\", \"192.168.0.10\", \"\", \"\", \"\"\r\n\r\n"
    "[ZetaAgent]\r\nDisplayName=ZetaAgent\r\nDesiredAccess=F01FF\r\nServiceType=10\r\n"
    "StartType=3\r\nBinaryPath=$AGENT_TARGET$\\ZETAAGT.EXE\r\nDescription=Zeta PageJet 9 agent\r\n";

// The product's log: the installer and the uninstaller both write it in the
// temporary folder under product.ini's "LogName".
std::vector<std::string> ProductLog();
// How many of its lines hold the text.
size_t LogCount(const std::string& text);
bool LogHas(const std::string& text);

// What changed in the image since the snapshot once Windows has started
// again (the running uninstaller and its engine wait for that, as there),
// apart from what runs leave.
std::vector<std::string> ChangesSince(const testsupport::ImageSnapshot& before);

// Replaces text in a file of the image; false when it is not there.
bool Replace(const std::string& file, const std::string& text, const std::string& by);

// A text value of HKEY_LOCAL_MACHINE in one registry view (KEY_WOW64_32KEY
// or KEY_WOW64_64KEY): "-" where there is none or it is no text. Set makes
// the key where it is missing.
std::string ViewText(REGSAM view, const std::string& key, const std::string& name);
void SetViewText(REGSAM view, const std::string& key, const std::string& name, const std::string& text);

// The printer driver of that name with its files; false when there is none.
bool FindDriver(const std::string& name, winshim::DriverDescription& out);

// The number of the first change that matches, of a run of the command line
// (a program of the image, which is to end with 0) on a copy of the image in
// use with its changes counted: the point at which a test then stops or
// fails the same run on the image itself. 0 (with a failure) when none does.
unsigned long long CountedChange(const std::string& commandLine,
                                 const std::function<bool(const winshim::testing::ImageChange&)>& matches);

}  // namespace zeta
