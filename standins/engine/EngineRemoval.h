// The removal that the stand-in engine performs for the uninstaller, with the
// package's own engine model: the component classes and the record-driven
// removal for components, the spooler for printers and drivers, progress
// over the uninstaller's IPC channel when it listens.
#pragma once

#include <string>

namespace engine {

// Opens the sending side of the IPC channel; without an owner nothing is
// ever sent.
void ConnectProgress();
void SetLanguage(const std::string& language);
void SetTestMode(int mode);
// Removes what the input script chooses; false when the script cannot be
// read, something chosen could not be removed (what stays of it stays in the
// install record), the record could not be saved, a service the removal
// stopped could not be started again, or the product cannot be read (no
// product.ini, no product key) while the record or an Add/Remove Programs
// entry still names this uninstaller, or the product is there but the
// record (missing, or not listing it) is not while an Add/Remove Programs
// entry names this uninstaller: then nothing is removed. A record that
// lists nothing is never written (UninstallLog::Save). The record on disk is saved as the
// components go, the uninstaller's own program, configuration and entry
// last of all. A component that cannot be
// removed stays with the record entries above it (and what those components
// installed themselves); so does one whose part cannot be made below
// another component that lists it too, and one with parts more than 1,000
// levels below it (which the removal does not walk); the rest of what was
// chosen goes all the same.
bool Remove(const std::string& script, const std::string& variables, const std::string& logFile);
// Whether a file was left to be removed at the next restart.
bool RebootNeeded();
// Whether the file is an input script that can be removed from.
bool IsRemovalScript(const std::string& script);

}  // namespace engine
