// Whether the install record lists a printer driver as installed by the
// product: mode 1 asks the new list ("DriverListNew"), 0 the old one
// ("DriverList"), -1 the new one and then the old one.
#pragma once

#include "CStdString.h"
#include "UninstallLog.h"

bool HasDriverList(const CStdString& driverName, UninstallLog& record, int mode);
