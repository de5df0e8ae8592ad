// The root folder of the installation media (CD, network share or a copy on
// disk): the first of a fixed order of places that holds the package's
// configuration file "install\config\product.ini".
#pragma once

#include "CStdString.h"

// The media root, or empty when no place holds the configuration file. A
// source-list folder counts only when its product.ini has a "Prefix" in
// [CoinstallerData] equal to prefix.
CStdString GuessRootDir(CStdString infPath, CStdString prefix);

// Walks up from each folder of the HKLM registry list (a multi-string, or an
// expandable string of folders separated by ';') to the first product.ini.
CStdString FindRootInSourceList(CStdString subKey, CStdString valueName, CStdString prefix);

// The folder under Program Files that holds the installed co-installer
// library of the INF's [CoInstallers_Files].
CStdString FindRootFromInfCoinstaller(CStdString infPath);

// "D:" for the first CD-ROM drive holding the configuration file.
CStdString FindCdRootWithProductIni();
