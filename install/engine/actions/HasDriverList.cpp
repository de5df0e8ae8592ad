#include "HasDriverList.h"

#include <cstdlib>

#include "UninstallLog.h"

bool HasDriverList(const CStdString& driverName, UninstallLog& record, int mode) {
    if ((mode == 1 || mode == -1) && std::atoi(record.GetSpecial("DriverListNew", driverName).c_str()) > 0)
        return true;
    if ((mode == 0 || mode == -1) && std::atoi(record.GetSpecial("DriverList", driverName).c_str()) > 0) return true;
    return false;
}
