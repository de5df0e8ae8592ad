// Printers, drivers and ports written into the image where Windows keeps
// them, and the printer user interface's test page.
#include <cctype>

#include "inifile.h"
#include "regkey.h"
#include "spooler_internal.h"
#include "winshim/errors.h"
#include "winshim/kernel32/journal.h"
#include "winshim/winspool/printimage.h"
#include "winshim/winspool/spooler.h"

namespace winshim {

namespace {

using detail::RegKey;

// Connects with a null computer name and drops the error code, so callers see only a null machine.
std::shared_ptr<detail::TargetMachine> LocalMachine() {
    DWORD error = 0;
    return detail::ConnectMachine(nullptr, error);
}

// The image to add something named to: null, with the reason, when it cannot
// be opened or Windows would not take the name.
std::shared_ptr<detail::TargetMachine> ImageFor(const char* what, const std::string& name, const char* forbidden,
                                               std::string& error) {
    // Any character of forbidden rules the name out; for printers that is "\\,!", so "a,b" or
    // "a!b" is refused and the message names the characters.
    if (name.empty() || name.find_first_of(forbidden) != std::string::npos) {
        error = std::string("a ") + what + " name must not be empty nor hold any of " + forbidden + ": " + name;
        return nullptr;
    }
    std::shared_ptr<detail::TargetMachine> machine = LocalMachine();
    // The name passed, but the image may still be missing: the machine is null and the error is
    // set.
    if (!machine) error = "the machine image cannot be opened";
    return machine;
}

std::string MonitorsPath() { return std::string(detail::kPrintKey) + "\\Monitors"; }

// Checks every monitor's Ports subkeys with a case-insensitive match, so a port name used under
// any one monitor counts as taken.
bool HasPort(detail::TargetMachine& machine, const std::string& name) {
    RegKey monitors = RegKey::Open(machine.hklm, MonitorsPath());
    for (const std::string& monitor : monitors.SubKeys())
        for (const std::string& port : RegKey::Open(monitors.get(), monitor + "\\Ports").SubKeys())
            if (detail::EqualsNoCaseAscii(port, name)) return true;
    return false;
}

bool HasDriver(detail::TargetMachine& machine, const std::string& name) {
    for (const DriverDescription& d : detail::ReadDrivers(machine, detail::NativePrintEnvironment(machine.facts)))
        if (detail::EqualsNoCaseAscii(d.name, name)) return true;
    return false;
}

}  // namespace

// Writes the printer's key straight into the image with no access check and in separate writes,
// checking the driver before the port. A failed write reports an error without removing the values
// written so far.
bool AddPrinter(const PrinterDescription& printer, std::string& error) {
    std::shared_ptr<detail::TargetMachine> machine = ImageFor("printer", printer.name, "\\,!", error);
    if (!machine) return false;
    for (const PrinterDescription& p : detail::ReadPrinters(*machine))
        if (detail::EqualsNoCaseAscii(p.name, printer.name)) {
            error = "there is a printer " + p.name + " already";
            return false;
        }
    if (!HasDriver(*machine, printer.driver)) {
        error = "no printer driver \"" + printer.driver + "\" is installed for " +
                detail::NativePrintEnvironment(machine->facts);
        return false;
    }
    if (!HasPort(*machine, printer.port)) {
        error = "there is no port \"" + printer.port + "\"";
        return false;
    }
    // Attributes of 0 are filled in: with share "lab" they become LOCAL|SHARED, and with an empty
    // share just LOCAL. Any non-zero value is stored unchanged.
    unsigned long attributes = printer.attributes;
    if (attributes == 0)
        attributes = PRINTER_ATTRIBUTE_LOCAL | (printer.share.empty() ? 0ul : PRINTER_ATTRIBUTE_SHARED);
    RegKey key = RegKey::Create(machine->hklm, std::string(detail::kPrintersKey) + "\\" + printer.name);
    const bool ok = key.SetString("Name", printer.name) && key.SetString("Share Name", printer.share) &&
                    key.SetString("Port", printer.port) && key.SetString("Printer Driver", printer.driver) &&
                    key.SetString("Description", printer.comment) && key.SetString("Location", printer.location) &&
                    key.SetString("Print Processor", "WinPrint") && key.SetString("Datatype", "RAW") &&
                    key.SetString("Parameters", "") && key.SetString("Separator File", "") &&
                    key.SetDword("Attributes", attributes) && key.SetDword("Priority", 1) &&
                    key.SetDword("Default Priority", 0) && key.SetDword("StartTime", 0) &&
                    key.SetDword("UntilTime", 0) && key.SetDword("Status", printer.status);
    // Status is taken from the description, and the processor, datatype and priorities get fixed
    // values.
    if (!ok) error = "the registry of the image cannot be written";
    return ok;
}

// Drivers must be unique within their environment. Unlike the printer check, only backslash and
// comma are forbidden in the name.
bool AddPrinterDriver(const DriverDescription& driver, std::string& error) {
    std::shared_ptr<detail::TargetMachine> machine = ImageFor("driver", driver.name, "\\,", error);
    if (!machine) return false;
    // An empty environment starts as the native one. A given name is matched case-insensitively
    // against the known environments and takes their spelling, and a name that matches none leaves
    // the environment empty, which is reported.
    std::string environment = driver.environment.empty() ? detail::NativePrintEnvironment(machine->facts) : "";
    for (const detail::PrintEnvironmentInfo& e : detail::PrintEnvironments())
        if (detail::EqualsNoCaseAscii(e.name, driver.environment)) environment = e.name;
    if (environment.empty()) {
        error = "unknown environment: " + driver.environment;
        return false;
    }
    for (const DriverDescription& d : detail::ReadDrivers(*machine, environment))
        if (detail::EqualsNoCaseAscii(d.name, driver.name)) {
            error = "the driver " + d.name + " is installed for " + environment + " already";
            return false;
        }
    // A version of 0 takes the spooler's version for that environment. On NT the key gains a
    // version folder, so version 3 goes under "...\Drivers\Version-3\<name>"; other systems keep
    // drivers directly under Drivers.
    unsigned long version = driver.version ? driver.version : detail::SpoolerDriverVersion(machine->facts, environment);
    std::string path = std::string(detail::kPrintKey) + "\\Environments\\" + environment + "\\Drivers\\";
    if (machine->facts.nt) path += "Version-" + std::to_string(version) + "\\";
    RegKey key = RegKey::Create(machine->hklm, path + driver.name);
    const bool ok = key.SetString("Driver", driver.driverFile) && key.SetString("Data File", driver.dataFile) &&
                    key.SetString("Configuration File", driver.configFile) && key.SetString("Help File", driver.helpFile) &&
                    key.SetString("Monitor", driver.monitor) && key.SetString("Datatype", driver.datatype) &&
                    key.SetMultiString("Dependent Files", driver.dependentFiles) && key.SetDword("Version", version);
    if (!ok) error = "the registry of the image cannot be written";
    return ok;
}

// The port name must be unused under every monitor. The monitor is found case-insensitively and
// its stored spelling is used in the path, and the port is an empty subkey of it.
bool AddPort(const PortDescription& port, std::string& error) {
    std::shared_ptr<detail::TargetMachine> machine = ImageFor("port", port.name, "\\,", error);
    if (!machine) return false;
    if (HasPort(*machine, port.name)) {
        error = "there is a port " + port.name + " already";
        return false;
    }
    std::string monitor;
    for (const std::string& m : RegKey::Open(machine->hklm, MonitorsPath()).SubKeys())
        if (detail::EqualsNoCaseAscii(m, port.monitor)) monitor = m;
    if (monitor.empty()) {
        error = "there is no port monitor \"" + port.monitor + "\"";
        return false;
    }
    if (!RegKey::Create(machine->hklm, MonitorsPath() + "\\" + monitor + "\\Ports\\" + port.name).valid()) {
        error = "the registry of the image cannot be written";
        return false;
    }
    return true;
}

// An image that cannot be opened gives an empty list, the same as an image with no printers.
std::vector<PrinterDescription> ListPrinters() {
    std::shared_ptr<detail::TargetMachine> machine = LocalMachine();
    return machine ? detail::ReadPrinters(*machine) : std::vector<PrinterDescription>();
}

// The connection error is dropped, so an unreachable computer also gives an empty list.
std::vector<PrinterDescription> ListComputerPrinters(const std::string& computer) {
    DWORD error = 0;
    std::shared_ptr<detail::TargetMachine> machine = detail::ConnectMachine(computer.c_str(), error);
    return machine ? detail::ReadPrinters(*machine) : std::vector<PrinterDescription>();
}

std::vector<DriverDescription> ListPrinterDrivers() {
    std::shared_ptr<detail::TargetMachine> machine = LocalMachine();
    return machine ? detail::ReadDrivers(*machine, "") : std::vector<DriverDescription>();
}

// Lists one entry for each port under each monitor, in the order of the registry's subkeys.
std::vector<PortDescription> ListPorts() {
    std::vector<PortDescription> ports;
    std::shared_ptr<detail::TargetMachine> machine = LocalMachine();
    if (!machine) return ports;
    RegKey monitors = RegKey::Open(machine->hklm, MonitorsPath());
    for (const std::string& monitor : monitors.SubKeys())
        for (const std::string& port : RegKey::Open(monitors.get(), monitor + "\\Ports").SubKeys())
            ports.push_back(PortDescription{port, monitor});
    return ports;
}

// Option letters ignore case, and parsing stops at the first token that is not "/x"; whatever was
// gathered before it still counts. For example, " /k /n \"Lab Printer\"" gives testPage true and
// printer "Lab Printer".
bool RunPrintUiEntry(const std::string& arguments) {
    // "/k /n<printer>", "/k /n \"<printer>\"" ...: the options in any order.
    bool testPage = false;
    std::string printer;
    for (size_t i = 0; i < arguments.size();) {
        while (i < arguments.size() && std::isspace(static_cast<unsigned char>(arguments[i]))) ++i;
        if (i + 1 >= arguments.size() || arguments[i] != '/') break;
        const char option = static_cast<char>(std::tolower(static_cast<unsigned char>(arguments[i + 1])));
        i += 2;
        if (option == 'k') {
            testPage = true;
        } else if (option == 'n') {
            while (i < arguments.size() && arguments[i] == ' ') ++i;
            if (i < arguments.size() && arguments[i] == '"') {
                const size_t end = arguments.find('"', i + 1);
                // A quote with no closing quote takes the rest of the arguments as the name.
                printer = arguments.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
                i = end == std::string::npos ? arguments.size() : end + 1;
            } else {
                // An unquoted name ends at the next space, so "/n Lab Printer" gives "Lab" and
                // then stops at "Printer".
                const size_t end = arguments.find(' ', i);
                printer = arguments.substr(i, end == std::string::npos ? std::string::npos : end - i);
                i = end == std::string::npos ? arguments.size() : end;
            }
        } else {
            break;
        }
    }
    // Both /k and a printer name are needed, and any other request is recorded as not carried out.
    if (!testPage || printer.empty()) {
        AppendJournal("printui: not carried out: " + arguments);
        return false;
    }
    std::shared_ptr<detail::TargetMachine> machine = LocalMachine();
    // The spooler must answer before the printer list is read.
    if (!machine || !detail::SpoolerAnswers(*machine)) {
        AppendJournal("printui: no test page on " + printer + ": the spooler does not answer");
        return false;
    }
    // The printer name is matched case-insensitively. Success writes a journal line naming the
    // printer as stored and returns true, and nothing more is done here.
    for (const PrinterDescription& p : detail::ReadPrinters(*machine))
        if (detail::EqualsNoCaseAscii(p.name, printer)) {
            AppendJournal("printui: test page printed on " + p.name);
            return true;
        }
    AppendJournal("printui: no test page on " + printer + ": there is no such printer");
    return false;
}

// Compares only the file name after the last slash of either kind, so
// "C:\Windows\System32\RUNDLL32.EXE" matches. False means either that the command is not handled
// or that the test page failed.
bool RunSystemProgram(const std::string& program, const std::string& parameters) {
    std::string file = program;
    const size_t slash = file.find_last_of("\\/");
    if (slash != std::string::npos) file.erase(0, slash + 1);
    if (!detail::EqualsNoCaseAscii(file, "rundll32.exe") && !detail::EqualsNoCaseAscii(file, "rundll32"))
        return false;
    const std::string entry = "printui.dll,PrintUIEntry";
    // The entry name must lead the parameters (case ignored), and the rest, such as " /k /n lp",
    // goes to RunPrintUiEntry.
    if (parameters.size() < entry.size() || !detail::EqualsNoCaseAscii(parameters.substr(0, entry.size()), entry))
        return false;
    return RunPrintUiEntry(parameters.substr(entry.size()));
}

}  // namespace winshim
