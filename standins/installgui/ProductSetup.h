// What the stand-in installer does beyond noting its start: installs the
// package it lies in, as the package's installer would.
#pragma once

// Installs every component of the package's "install.map" through the engine
// model, with the input script that "/I:" names (beside the installer unless
// a full path) or else the package's own "install.isf" beside its
// configuration; then adds the printers of the models that the script's
// section "Printers" lists (else the catalogue's first model), each with its
// default driver made from the files that the installed INF file names.
// The whole install holds the mutex that the uninstaller takes
// (kInstallerMutexName): while a removal or another install runs, nothing is
// installed, the log says why, and a run without an input script on its
// command line shows a box.
// 0 when all of it was done or the package has nothing to install (no
// "install.map"), kInstallAlreadyRunning when another install or a removal
// ran, else 1.
const int kInstallAlreadyRunning = 2;
int InstallPackage(const char* commandLine);
