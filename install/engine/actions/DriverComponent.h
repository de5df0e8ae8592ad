// The operations on installed printer drivers that the monitor action shares
// with the component model: re-adding a driver with its files in place.
#pragma once

#include <vector>

#include "CStdString.h"
#include "PathObject.h"
#include "win32.h"

class OSInfo;

class DriverComponent {
public:
    // Re-adds the driver that the record (DRIVER_INFO_6A at level 6, else
    // DRIVER_INFO_3A) describes, its files first put into the printer-driver
    // folder on NT systems. A driver of another system's version is passed by
    // as done, and so is a Vista whose spooler lacks AddPrinterDriverExA.
    // The files are copied only where no file of their name is, each listed
    // in the install record (under the running component) before the first
    // is made; whatever becomes of the add, the copies that the spooler did
    // not take are taken back, and one that cannot be stays listed. False
    // when a file is missing or cannot be copied (nothing is added then),
    // when the copies cannot be listed (nothing is copied), or when the
    // spooler refuses the driver.
    static bool UpdatePrinterDriver(BYTE* record, int level);
    // The dependent files (a bare name taken from the versioned driver
    // folder), then, at level 6, the help, configuration, data and driver
    // files as the record holds them.
    static void collectDriverFiles(std::vector<PathObject>& files, const BYTE* record, int level);

private:
    struct DriverFileCopy {
        PathObject source;
        CStdString destination;
        bool tried;  // the copy was begun
    };
    // The copies the walk makes, in order, up to the first listed file that
    // is missing (then named in missing).
    static void planDriverFiles(std::vector<DriverFileCopy>& copies, CStdString& missing, const BYTE* record,
                                int level);
    // Makes the copies; false (logged) at the first that fails, or after
    // them all when a file is missing.
    static bool placeDriverFiles(std::vector<DriverFileCopy>& copies, const CStdString& missing);
    // Deletes a copy that was begun; false (logged) when it stays.
    static bool takeBack(const DriverFileCopy& copy);
    // AddPrinterDriverExA on Vista where the spooler has it, else
    // AddPrinterDriverA.
    static bool addDriver(BYTE* record, int level, const OSInfo& os);
};
