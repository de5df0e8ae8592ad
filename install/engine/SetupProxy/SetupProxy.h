// The setup launcher: reads "Setup.ini" beside itself, picks the installer
// command for the platform and the install language, starts the installer and
// waits for its end.
#pragma once

#include "CStdString.h"

// Whether the found-new-hardware wizard of Windows is open: a top-level
// window titled as newdev's string 2040 says so.
bool IsHardwareWizardActive();

// The text after the token's first ":" when that is not its first character;
// out stays unchanged otherwise.
void GetValueAfterColon(const CStdString& token, CStdString& out);

// Under WOW64 with "SupportedProcessors" set: whether the program of the
// 64-bit command lies in the program folder. When it does not, tells the user
// in an "Autorun" box, logs it, writes the finish line and answers false.
bool CheckInstallPath64(const CStdString& command);

// Whether a language taken from the command line or the registry may be put
// on the installer's command line: letters, digits, "_" and "-" only.
bool IsPlainLanguageCode(const CStdString& language);

// The installer command started from the program folder: the program of the
// command (its first field) joined to the folder and quoted, so that folders
// with blanks reach the right program, then the command's arguments.
CStdString InstallerCommand(const CStdString& programFolder, const CStdString& command);

// The whole run of the launcher for its command line (without the program's
// name); the exit code.
int RunSetupProxy(const char* commandLine);
