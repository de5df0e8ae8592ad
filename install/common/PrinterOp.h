// Free operations over the Windows spooler that the GUI script's commands
// and conditions use.
#pragma once

#include <map>
#include <vector>

#include "CStdString.h"

namespace PrinterOp {

// Starts the printer user interface's test page (Windows 2000 and later).
void PrintTestPage(const CStdString& printer);
// A share name that none of the existing ones uses (compared without regard
// to case) and that Windows accepts; always true.
bool ValidateShareName(const std::vector<CStdString>& existing, const CStdString& wanted, CStdString& out);
// Appends the local printers' names and their non-empty share names.
bool GetLocalPrinters(std::vector<CStdString>& printers, std::vector<CStdString>& shares);
// The printers (to their ports) that use one of the drivers; true when there is one.
bool FindPrintersByDriver(std::map<CStdString, CStdString, StdStringLessNoCase>& printers,
                          const std::vector<CStdString>& drivers);
// Appends the names of the drivers installed for this system's environment.
bool GetInstalledDrivers(std::vector<CStdString>& drivers);

}  // namespace PrinterOp
