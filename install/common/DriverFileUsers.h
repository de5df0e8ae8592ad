// Which installed printer driver lists a file. A file that a driver lists is
// that driver's, whoever put it there: neither a driver update that no longer
// lists it nor a removal of what a record lists may take it from under the
// driver. Both ask here, each at its own time, so that a driver added in
// between (the user's own, naming a file that the product had dropped)
// counts.
#pragma once

#include <map>
#include <vector>

#include "CStdString.h"
#include "win32.h"

class DriverFileUsers {
public:
    enum Answer {
        Unlisted,  // no driver lists the file
        Listed,    // a driver lists it (its name in driver)
        Unknown    // the spooler does not tell its drivers
    };

    // except: a driver of this system's own environment that does not count
    // (the one that an update replaces); empty: all count.
    explicit DriverFileUsers(const CStdString& except = CStdString());

    // Whether a driver lists the file at path, and which. The first question
    // reads the drivers of every environment and version that this
    // computer's spooler holds, with their files by where they lead
    // (ItemPlace); later ones answer from what it read.
    Answer Ask(const CStdString& path, CStdString& driver);

    // Whether path lies in the printer-driver folders, of any environment
    // and version (the System folder of Windows 95, 98 and Me, which keep
    // their drivers there): only there do drivers keep their files.
    bool InDriverFolders(const CStdString& path) const;

    // Every file that a driver's record lists (driver, data, configuration,
    // help and dependent files), as the record gives them.
    static std::vector<CStdString> FilesOf(const DRIVER_INFO_3A& driver);

private:
    void Read();

    CStdString except;
    CStdString folders;  // the place of the printer-driver folders; empty: not told
    bool asked = false;  // the drivers were read, or tried
    bool read = false;   // the spooler told them
    std::map<CStdString, CStdString> listed;  // place of a file: a driver that lists it
};
