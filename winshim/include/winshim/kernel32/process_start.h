// The building blocks of process creation, shared by the C runtime's system(),
// the command interpreter and the tests of the command-line rules.
#pragma once

#include <string>
#include <vector>

#include "winshim/types.h"

namespace winshim::detail {

// The arguments a program gets from a Windows command line, by the C
// runtime's rules: the first (the program) ends at the first blank outside
// quotes, its quotes removed; in the others 2n backslashes before a quote
// give n and the quote opens or closes quoting, 2n+1 give n and a quote; a
// doubled quote inside quotes is one quote.
std::vector<std::string> SplitArguments(const std::string& commandLine);

// The names that a command line's program may have, in the order Windows
// tries them: the quoted first field, or the line cut at each blank in turn.
// False for a line without a program (empty, or an unclosed quote).
bool ProgramCandidates(const std::string& commandLine, std::vector<std::string>& names);

// The `winshim` tool that runs the command interpreter: $WINSHIM_TOOL, else
// the tool built with the layer.
std::string InterpreterTool();

// The image's command interpreter: cmd.exe of the System folder on the NT
// family, command.com of the Windows folder on Windows 95, 98 and Me.
std::string CommandInterpreterPath();

// Starts a command line (CreateProcessA, the caller's rights and current
// directory) and waits for its end. False with the Windows error when it
// could not be started.
bool RunProgramAndWait(const std::string& commandLine, DWORD& exitCode, DWORD& error);

}  // namespace winshim::detail
