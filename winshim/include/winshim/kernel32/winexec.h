// WinExec, the old way to start a program.
#pragma once

#include "winshim/types.h"

extern "C" {
// Starts the command line as CreateProcessA does, with uCmdShow as its show
// command, without waiting. Above 31 when started; else 0 (out of resources),
// ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND or ERROR_BAD_FORMAT.
// "explorer" (the shell's program, any folder, with or without ".exe") given
// a document or web address shows it: the image has no program for that, so
// it is written to the image's journal as "ShellExecute: open ADDRESS", as
// ShellExecuteA does.
UINT WINAPI WinExec(LPCSTR lpCmdLine, UINT uCmdShow);
}
