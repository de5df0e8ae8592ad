// The image's command interpreter: what "command.com /C ..." or "cmd.exe /C ..."
// does with the batch files and commands that this system leaves for Windows
// to run (at restart, through RunOnce). It knows the commands such batches
// use: rmdir/rd (with /S and /Q), del/erase (with /F and /Q), echo, rem,
// labels, exit (with a code), "@" before a line, starting another batch
// file and starting programs. Every
// path goes through the layer, so nothing outside the image is touched.
// Anything else (variables, redirection, pipes, control flow) is
// reported as not supported and the batch goes on.
#pragma once

#include <functional>
#include <string>

#include "winshim/types.h"

namespace winshim {

// Receives one line per step: what was done, or why it was not.
using StepReport = std::function<void(const std::string& line)>;

// "error 5 (Access is denied.)": a Windows error code with its system text,
// as step reports give it.
std::string DescribeError(unsigned long code);

// The first word of a Windows command line (quoted or up to the first blank,
// quotes removed) and the rest after it, leading blanks removed. False for an
// empty line or an unterminated quote.
bool SplitProgram(const std::string& commandLine, std::string& program, std::string& rest);

// True when program names the image's command interpreter: "command.com" or
// "cmd.exe" (with or without extension, any case), bare or in the Windows or
// System folder of the image.
bool IsCommandInterpreter(const std::string& program);

// Runs a command line as Windows would start it. The command interpreter
// with /C (or /K) runs what follows it here; any other program is started
// (CreateProcessA) and waited for, and its exit code reported. False when a
// step failed or the line could not be run.
bool RunCommandLine(const std::string& commandLine, const StepReport& report);

// What the interpreter process ("cmd.exe" of the image) does with its
// arguments ("/C line", switches before it) and its exit code: the code that
// "exit N" gave, else the exit code of the last program it started, 1 after
// a command that failed, 0 otherwise. Lines that name a program start it and
// wait for it.
int RunInterpreter(const std::string& arguments, const StepReport& report);

// Starts a program's command line and waits for it, reporting
// prefix + "program LINE: ended with exit code N". ERROR_SUCCESS, or the
// Windows error of the start (nothing reported).
DWORD RunProgramStep(const std::string& commandLine, const StepReport& report, const std::string& prefix,
                     DWORD& exitCode);

// Runs what follows "/C": a batch file, or one command. Quotes around the
// whole are treated as the interpreter does: kept when they enclose the name
// of an existing file, else the first and the last quote are dropped.
bool RunInterpreterCommand(const std::string& command, const StepReport& report);

// Runs a batch file. As on Windows, each line is read afresh from the file
// at the offset where the previous one ended, so a batch may delete itself:
// it ends when the file is gone.
bool RunBatchFile(const std::string& path, const StepReport& report);

}  // namespace winshim
