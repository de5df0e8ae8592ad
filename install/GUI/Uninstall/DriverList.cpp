/*
 * Looks a driver name up in the install record's DriverListNew or DriverList entry, as chosen by
 * the mode.
 */
#include "DriverList.h"

#include <cstdlib>

namespace {

// Listed only when the entry reads as a positive number; atoi turns non-numeric text into 0.
bool Listed(UninstallLog& record, const char* list, const CStdString& driverName) {
    return std::atoi(record.GetSpecial(list, driverName).c_str()) > 0;
}

}  // namespace

bool HasDriverList(const CStdString& driverName, UninstallLog& record, int mode) {
    if ((mode == 1 || mode == -1) && Listed(record, "DriverListNew", driverName)) return true;
    if ((mode == 0 || mode == -1) && Listed(record, "DriverList", driverName)) return true;
    return false;
}
