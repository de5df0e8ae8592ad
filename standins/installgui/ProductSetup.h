// What the stand-in installer does beyond noting its start: installs the
// package it lies in, as the package's installer would.
#pragma once

// 0 when the package was installed or has nothing to install (no
// "install.map" in its configuration), else 1.
int InstallPackage(const char* commandLine);
