// "Monitor": installs or removes a print monitor, or attaches a language
// monitor to (and detaches it from) every printer driver of the product.
// Create lists the monitor that it makes in the install record (item type
// monitor) ahead of making it, never one that was there unless another
// product lists it (UninstallLog.h, "_Monitor"); a Delete of a record that
// tells the product's own takes only the product's listed ports and its
// monitor while no other product lists it.
// Create reports a failure, and so does a Delete that leaves a monitor other
// than Windows' own in place, an Associate or Disassociate that could not
// re-add a product driver, and an Associate that could not give a printer of
// one bidirectional communication.
#pragma once

#include <vector>

#include "Action.h"
#include "CStdString.h"
#include "win32.h"

class MonitorAction : public Action {
public:
    // Arguments: "Create", "Delete", "Associate" or "Disassociate"; monitor
    // name; Create: monitor library, Associate/Disassociate: driver level
    // (0, 1 or -1); Create: environment (empty: the system's own).
    explicit MonitorAction(std::vector<CStdString> arguments);

    bool Perform() override;
    // A Delete that left the monitor in place fails its set: the component
    // stays listed with the monitor's library, and a run again deletes both.
    bool StopOnFailure() override { return monitorStays; }
    // Never equal to another action.
    bool IsEqual(const Action* other) override;

    // Whether the spooler lists a monitor of exactly that name.
    static bool MonitorExists(const CStdString& name);
    bool monitorExists();
    // Removes the monitor's ports that no printer uses, then the monitor,
    // around a restart of the spooler; false when anything stays.
    bool deletePortMonitor();
    // Gives every printer of a product driver bidirectional communication;
    // false when a printer could not be opened or written.
    bool checkBidi();
    // Sets (or, disassociating, clears) the monitor of each product driver
    // listed at the record level (6 or 3) and re-adds the driver; false when
    // the drivers cannot be listed or one could not be re-added (the others
    // are all the same).
    bool associate(int level, bool disassociate);
    bool associateLevel3(int level, bool disassociate);

private:
    bool associateRecords(int level, bool disassociate, size_t recordSize);
    // Why the Delete leaves the monitor, once the record tells the
    // product's own (UninstallLog::ProductListsMonitors): the product does
    // not list it, another product lists it too, or (othersPort) a port
    // that is not the product's stays on it. Empty when it goes.
    CStdString NotTheProductsMonitor(bool othersPort);

    CStdString monitorName;
    CStdString monitorLibrary;
    CStdString environment;
    int operation;
    int driverLevel;
    bool monitorStays = false;
    // A printer that the Delete paused stays paused, or the spooler stopped.
    bool printersPaused = false;
};

// Whether the driver is the product's: listed by the install record at the
// level (1 "DriverListNew", 0 "DriverList", -1 either), known to the driver
// catalogue when the flag asks it, or known to the media's
// "Install\Config\DriverUnst.ini" with that network-support level.
bool IsProductPrinterDriver(const CStdString& driver, int level, bool catalogue);
