// The operations on installed printer drivers that the monitor action shares
// with the component model: re-adding a driver with its files in place.
#pragma once

#include <vector>

#include "PathObject.h"
#include "win32.h"

class DriverComponent {
public:
    // Re-adds the driver that the record (DRIVER_INFO_6A at level 6, else
    // DRIVER_INFO_3A) describes, its files first put into the printer-driver
    // folder on NT systems. A driver of another system's version is passed by
    // as done, and so is a Vista whose spooler lacks AddPrinterDriverExA.
    static bool UpdatePrinterDriver(BYTE* record, int level);
    // The dependent files (a bare name taken from the versioned driver
    // folder), then, at level 6, the help, configuration, data and driver
    // files as the record holds them.
    static void collectDriverFiles(std::vector<PathObject>& files, const BYTE* record, int level);
};
