// The printers, printer drivers and ports of the image in use, read and
// written where Windows keeps them (see spooler.h): for fixtures, tests and
// the `winshim printer|driver|port` commands. These work whether the spooler
// runs or not.
#pragma once

#include <string>
#include <vector>

namespace winshim {

struct PrinterDescription {
    std::string name;
    std::string driver;
    std::string port;
    std::string share;  // empty: not shared
    std::string comment;
    std::string location;
    // 0: PRINTER_ATTRIBUTE_LOCAL, with PRINTER_ATTRIBUTE_SHARED when shared.
    unsigned long attributes = 0;
    unsigned long status = 0;  // PRINTER_STATUS_PAUSED ...
};

struct DriverDescription {
    std::string name;
    // "Windows NT x86", "Windows x64" or "Windows 4.0"; empty: the system's own.
    std::string environment;
    unsigned long version = 0;  // 0: the spooler's own for the environment
    std::string driverFile;     // file names in the environment's driver folder
    std::string dataFile;
    std::string configFile;
    std::string helpFile;
    std::vector<std::string> dependentFiles;
    std::string monitor;   // the language monitor; empty: none
    std::string datatype;
};

struct PortDescription {
    std::string name;
    std::string monitor = "Local Port";
};

// False with a message in error: a printer or port already there, a name
// Windows does not allow, a driver or port that is not installed, an unknown
// environment or monitor, an image that cannot be written.
bool AddPrinter(const PrinterDescription& printer, std::string& error);
bool AddPrinterDriver(const DriverDescription& driver, std::string& error);
bool AddPort(const PortDescription& port, std::string& error);

// In the order of their names.
std::vector<PrinterDescription> ListPrinters();
// The printers of another computer of the network ("NAME" or "\\NAME"),
// in the order of their names; none for an unknown computer.
std::vector<PrinterDescription> ListComputerPrinters(const std::string& computer);
std::vector<DriverDescription> ListPrinterDrivers();
std::vector<PortDescription> ListPorts();

// What "rundll32.exe printui.dll,PrintUIEntry ARGUMENTS" does on the image:
// "/k /n<printer>" (the name may be quoted) prints a test page on the printer,
// which the journal records as "printui: test page printed on <printer>".
// False, with a journal line saying why, when the spooler does not answer,
// there is no such printer or the arguments ask for anything else.
bool RunPrintUiEntry(const std::string& arguments);

// The system programs that the layer carries out itself when a program starts
// them: "rundll32.exe" (any folder, any case) with the parameters
// "printui.dll,PrintUIEntry ARGUMENTS" (RunPrintUiEntry). False when the
// command is none of them or fails.
bool RunSystemProgram(const std::string& program, const std::string& parameters);

}  // namespace winshim

namespace winshim::detail {

// What the spooler does when Windows starts: the files that an add of a
// printer driver cut short left staged beside their names in the version
// folders go (from Windows NT on, where those folders are the spooler's
// own). Adds a line per file.
void DropStagedDriverFilesAtRestart(std::string& report);

}  // namespace winshim::detail
