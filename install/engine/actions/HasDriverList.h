// Whether the install record lists a printer driver as the product's.
#pragma once

#include <map>
#include <string>

#include "CStdString.h"

class UninstallLog;

// The record keeps two lists, "DriverListNew" and "DriverList", as special
// values keyed by driver name; a value that reads as a number of at least 1
// lists the driver. mode 1 asks the new list, 0 the old one, -1 the new one
// and then the old one.
bool HasDriverList(const CStdString& driverName, UninstallLog& record, int mode);

// The drivers that the lists of products other than the record's own
// (its product key, compared without regard to case) name, each with the
// first such product's key; keys are the driver names lowered, as the
// spooler compares them. Only the lists of products still installed count
// (UninstallLog::IsProductInstalled). One pass over the record.
std::map<std::string, CStdString> DriversOfOtherProducts(UninstallLog& record);
