// The older records that are converted are those of the package's earlier
// release: its printer driver with the uninstaller, the status monitor, the
// supplies reorder tool, the port utility, the scheduler and the font product
// Kavrimo. That release kept one section per product or tool under a name of
// its own, its start-menu entries in one section, and no product keys.
#include "OldUnstLogTables.h"

namespace oldunstlog {

// Old sections and the sections they become. Sections from the registry are
// renamed while they are read, those from a file when they are converted.
const SectionRename kSectionRenames[] = {
    {"Printer Driver Files", "Uninstaller_FILES"},
    {"Printer Driver Registry Entries", "Uninstaller_REG"},
    {"Printer Driver Components", "Uninstaller"},
    {"Printer Driver Uninstall", "Uninstaller"},
    {"Status Monitor Files", "StatusMonitor_FILES"},
    {"Status Monitor Registry Entries", "StatusMonitor_REG"},
    {"Status Monitor Settings", "StatusMonitor_SPECIAL"},
    {"Status Monitor Shortcuts", "StatusMonitor_START"},
    {"Supplies Order Files", "SupplyOrder_FILES"},
    {"Supplies Order Registry Entries", "SupplyOrder_REG"},
    {"Supplies Order Shortcuts", "SupplyOrder_START"},
    {"Port Utility Files", "PortUtility_FILES"},
    {"Port Utility Registry Entries", "PortUtility_REG"},
    {"Port Utility Shortcuts", "PortUtility_START"},
    {"Scheduler Files", "Scheduler_FILES"},
    {"Scheduler Registry Entries", "Scheduler_REG"},
    {"Kavrimo Font Files", "Kavrimo_FILES"},
    {"Kavrimo Font Registry Entries", "Kavrimo_REG"},
    {"Kavrimo Font Shortcuts", "Kavrimo_START"},
    {"Start Menu", "StartMenu"},
    {"Utilities", "Tools"},
    {"Printer Drivers", "DriverList_Special"},
    {"", ""},
};

// Components of one product: sections that begin so carry the product key.
const char* const kQualifiedPrefixes[] = {
    "Uninstaller", "Tools", "StatusMonitor", "SupplyOrder", "PortUtility", "Scheduler", "",
};

const EntryMove kEntryMoves[] = {
    // Base folders, kept by the old release among the files.
    {"Printer Driver Files", "InstallDir", "Uninstaller_SPECIAL", "BaseDir"},
    {"Status Monitor Files", "InstallDir", "StatusMonitor_SPECIAL", "BaseDir"},
    {"Supplies Order Files", "InstallDir", "SupplyOrder_SPECIAL", "BaseDir"},
    {"Port Utility Files", "InstallDir", "PortUtility_SPECIAL", "BaseDir"},
    {"Scheduler Files", "InstallDir", "Scheduler_SPECIAL", "BaseDir"},
    {"Kavrimo Font Files", "InstallDir", "Kavrimo_SPECIAL", "BaseDir"},
    // The top-level entries under their new names.
    {"Install", "Printer Driver", "Install", "Uninstaller,%s"},
    {"Install", "Utilities", "Install", "Tools,%s"},
    {"Install", "Printer Utilities", "Install", "Tools,%s"},
    {"Install", "Kavrimo Fonts", "Install", "Kavrimo"},
    // The tools of the tool group.
    {"Utilities", "Status Monitor", "Utilities", "StatusMonitor,%s"},
    {"Utilities", "Supplies Order", "Utilities", "SupplyOrder,%s"},
    {"Utilities", "Port Utility", "Utilities", "PortUtility,%s"},
    {"Utilities", "Scheduler", "Utilities", "Scheduler,%s"},
    {"Utilities", "Kavrimo Fonts", "Install", "Kavrimo"},
    // Tools that the old release entered at the top level.
    {"Install", "Font Manager", "Tools", "FontManager"},
    // The old printer entry: its section goes with it.
    {"Install", "Printer", "", ""},
    {"", "", "", ""},
};

// A component that an entry was moved into gets its entry in the parent.
const GroupEntry kGroupEntries[] = {
    {"Tools", "Install", "1"},
    {"", "", ""},
};

// Old start-menu entries: the link or link folder they name becomes an item
// of the tool's "_START" section.
const StartMenuEntry kStartMenuEntries[] = {
    {"StatusMonitorLink", "StatusMonitor_START", "1"},
    {"StatusMonitorFolder", "StatusMonitor_START", "2"},
    {"SuppliesOrderLink", "SupplyOrder_START", "1"},
    {"SuppliesOrderFolder", "SupplyOrder_START", "2"},
    {"PortUtilityLink", "PortUtility_START", "1"},
    {"PortUtilityFolder", "PortUtility_START", "2"},
    {"KavrimoLink", "Kavrimo_START", "1"},
    {"KavrimoFolder", "Kavrimo_START", "2"},
    {"", "", ""},
};

const KeyRename kSchedulerKeys[] = {
    {"schedulerscheduletaskname", "SchedulerTaskName"},
    {"scheduler_type", "SchedulerType"},
    {"_dir", "BaseDir"},
    {"", ""},
};

// Tools whose link folders the old release shared with others: their
// link-folder entries are dropped, so that removing one tool keeps the folder.
const char* const kFolderCleanup[] = {
    "Status Monitor Shortcuts", "Supplies Order Shortcuts", "Port Utility Shortcuts", "Kavrimo Font Shortcuts", "",
};

}  // namespace oldunstlog
