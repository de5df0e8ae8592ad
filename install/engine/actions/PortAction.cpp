/*
 * Creates, deletes or interactively adds printer ports for the installer. The constructor turns an
 * argument list into an operation and port settings, and Perform dispatches on that operation.
 * Creating and deleting send byte-vector input to the named port monitor through the spooler's
 * XcvDataW call; a new port is listed ahead in the install record before it is made and settled
 * afterwards against a fresh enumeration. Deletion first checks Windows ownership and the
 * product's record, then re-enumerates to learn whether the port really went, reporting the result
 * through portStays and FailureLeavesUndone.
 */
#include "PortAction.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "DebugLog.h"
#include "WindowsOwned.h"
#include "GuiTransfer.h"
#include "NlsFile.h"
#include "OSInfo.h"
#include "Tokenizer.h"
#include "UninstallLog.h"

namespace {

// Signature of XcvDataW, which callXcv resolves at run time from WINSPOOL.DRV instead of linking
// to it.
typedef BOOL(WINAPI* XcvDataFn)(HANDLE, LPCWSTR, PBYTE, DWORD, PBYTE, DWORD, PDWORD, PDWORD);

// Caps EnumPorts attempts: each retry grows the buffer to the size last reported as needed, since
// ports can appear between calls.
constexpr int kMaxEnumCalls = 5;

// Copies a record's raw bytes, the form XcvData takes as input, so the record must be a plain
// struct.
template <typename T>
std::vector<BYTE> BytesOf(const T& record) {
    const BYTE* bytes = reinterpret_cast<const BYTE*>(&record);
    return std::vector<BYTE>(bytes, bytes + sizeof record);
}

}  // namespace

// Truncates to capacity-1 characters and always writes a terminator; capacity zero writes nothing.
// Example: capacity 49 and a 60-character host copies 48 characters, with the zero at index 48.
void CopyToWideBuffer(WCHAR* destination, const CStdString& text, size_t capacity) {
    if (capacity == 0) return;
    WCHAR* wide = StringToWide(text);
    size_t length = 0;
    while (wide && wide[length]) ++length;
    if (length >= capacity) length = capacity - 1;
    if (length) std::memcpy(destination, wide, length * sizeof(WCHAR));
    destination[length] = 0;
    delete[] wide;
}

// Operation 3 matches none of the verbs, so Perform returns false for an unknown action; the port
// number defaults to 9100.
PortAction::PortAction(std::vector<CStdString> arguments) : operation(3), skipAddPort(false), portNumber(9100) {
    FitArguments(arguments, 8);
    // Indexes 0 to 7 below rely on FitArguments having fitted the list to eight entries.
    if (arguments[0].CompareNoCase("Create") == 0)
        operation = 0;
    else if (arguments[0].CompareNoCase("Delete") == 0)
        operation = 1;
    else if (arguments[0].CompareNoCase("CreateWithAddPort") == 0)
        operation = 2;
    else
        GetDebugLog() << "PortAction::ctor: Invalid action type: " << arguments[0] << std::endl;
    portName = arguments[1];
    monitorName = arguments[2];
    fourthArgument = arguments[3];
    hostAddress = arguments[4];
    // Any positive integer sets it; text that is not a number parses as 0 and leaves it false.
    skipAddPort = std::atoi(arguments[5].c_str()) > 0;
    snmpCommunity = arguments[6].empty() ? CStdString("public") : arguments[6];
    // Parsed in base 10; empty keeps 9100, while non-numeric text yields 0.
    if (!arguments[7].empty()) portNumber = static_cast<uint32_t>(std::strtoul(arguments[7].c_str(), nullptr, 10));
}

bool PortAction::Perform() {
    switch (operation) {
        case 0:
            return addPort();
        case 1:
            return deletePort();
        case 2:
            return useAddPortApi();
        default:
            return false;
    }
}

// Only Delete depends on the outcome: it reports the port as still there when it stayed; every
// other operation reports true.
bool PortAction::FailureLeavesUndone() { return operation == 1 ? portStays : true; }

// Compares every setting except skipAddPort, texts without regard to case.
bool PortAction::IsEqual(const Action* other) {
    const auto* that = dynamic_cast<const PortAction*>(other);
    return that && that->portName.EqualsNoCase(portName.c_str()) &&
           that->fourthArgument.EqualsNoCase(fourthArgument.c_str()) &&
           that->monitorName.EqualsNoCase(monitorName.c_str()) && that->hostAddress.EqualsNoCase(hostAddress.c_str()) &&
           that->snmpCommunity.EqualsNoCase(snmpCommunity.c_str()) && that->portNumber == portNumber &&
           that->operation == operation;
}

// The Local Port monitor takes the bare wide port name; any other monitor gets a PORT_DATA_1
// record for a raw TCP port.
std::vector<BYTE> PortAction::addPortInput() const {
    if (monitorName.EqualsNoCase("Local Port")) {
        WCHAR* wide = StringToWide(portName);
        size_t length = 0;
        while (wide && wide[length]) ++length;
        // Sized from the narrow name: "COM9:" gives 5*2+2 = 12 bytes. The copy is capped at that
        // size, so a longer wide conversion cannot overrun it.
        std::vector<BYTE> bytes((portName.size() * 2 + 2), 0);
        // The size the monitor is told is twice the name's characters plus the zero.
        std::memcpy(bytes.data(), wide, std::min(bytes.size(), (length + 1) * sizeof(WCHAR)));
        delete[] wide;
        return bytes;
    }
    PORT_DATA_1 data;
    std::memset(&data, 0, sizeof data);
    // Each text field is truncated to the capacity given here, counted in WCHARs, including its
    // terminator.
    CopyToWideBuffer(data.sztPortName, portName, 64);
    data.dwVersion = 1;
    data.dwProtocol = PROTOCOL_RAWTCP_TYPE;
    data.cbSize = sizeof data;
    data.dwReserved = 0;
    CopyToWideBuffer(data.sztHostAddress, hostAddress, 49);
    CopyToWideBuffer(data.sztSNMPCommunity, snmpCommunity, 33);
    data.dwPortNumber = portNumber;
    // SNMP is always enabled, with device index 1 and the chosen community.
    data.dwSNMPEnabled = 1;
    data.dwSNMPDevIndex = 1;
    return BytesOf(data);
}

std::vector<BYTE> PortAction::deletePortInput() const {
    DELETE_PORT_DATA_1 data;
    std::memset(&data, 0, sizeof data);
    CopyToWideBuffer(data.psztPortName, portName, 64);
    data.dwVersion = 1;
    data.dwReserved = 0;
    return BytesOf(data);
}

// On 0 the caller owns buffer and must delete[] it; on any other result buffer is null and count
// 0. The first call passes no buffer, only to learn the needed size.
int PortAction::OurEnumPorts(DWORD& count, BYTE*& buffer) {
    count = 0;
    buffer = nullptr;
    DWORD size = 0;
    for (int call = 0; call < kMaxEnumCalls; ++call) {
        DWORD needed = 0;
        if (EnumPortsA(nullptr, 2, buffer, size, &needed, &count)) return 0;
        const DWORD error = GetLastError();
        delete[] buffer;
        buffer = nullptr;
        if (error != ERROR_INSUFFICIENT_BUFFER) {
            GetDebugLog() << "PortAction::OurEnumPorts: EnumPorts returned error code " << error << std::endl;
            count = 0;
            return static_cast<int>(error);
        }
        GetDebugLog() << "PortAction::OurEnumPorts: Buffer is too small - trying again... " << error << std::endl;
        size = needed;
        // At least one byte is allocated, so the retry never passes a null buffer.
        buffer = new BYTE[size ? size : 1];
    }
    GetDebugLog() << "PortAction::OurEnumPorts: We are trying too hard, giving up." << std::endl;
    delete[] buffer;
    buffer = nullptr;
    count = 0;
    return ERROR_INSUFFICIENT_BUFFER;
}

// An empty monitor lists every port; otherwise a port matches when its description equals the
// monitor text. A failed enumeration leaves names unchanged and still returns true.
bool ListPortNames(const CStdString& monitor, std::vector<CStdString>& names) {
    DWORD count = 0;
    BYTE* buffer = nullptr;
    if (PortAction::OurEnumPorts(count, buffer) != 0) return true;
    const auto* ports = reinterpret_cast<const PORT_INFO_2A*>(buffer);
    for (DWORD i = 0; i < count; ++i) {
        const bool described = ports[i].pDescription && *ports[i].pDescription;
        const bool listed = monitor.empty() || (described && monitor.EqualsNoCase(ports[i].pDescription));
        if (listed && ports[i].pPortName) names.push_back(CStdString(ports[i].pPortName));
    }
    delete[] buffer;
    return true;
}

// A failed enumeration reads as the port being absent.
bool PortExists(const CStdString& monitor, const CStdString& port) {
    std::vector<CStdString> names;
    ListPortNames(monitor, names);
    for (const CStdString& name : names)
        if (name.EqualsNoCase(port.c_str())) return true;
    return false;
}

// A printer's pPortName may list several ports separated by commas; each token is trimmed on both
// sides before comparing, so "LPT1:, IP_10" matches "IP_10".
CStdString PrinterOnPort(const PRINTER_INFO_2A* printers, DWORD count, const CStdString& port) {
    for (DWORD p = 0; p < count; ++p) {
        if (!printers[p].pPortName || !printers[p].pPrinterName) continue;
        std::vector<CStdString> names;
        Tokenizer(printers[p].pPortName, ',', Tokenizer::TrimLeading).GetAllTokens(names);
        for (CStdString& name : names) {
            name.TrimRight();
            if (name.EqualsNoCase(port.c_str())) return printers[p].pPrinterName;
        }
    }
    return CStdString();
}

CStdString PrinterOnPort(const CStdString& port) {
    DWORD needed = 0, count = 0;
    // This first call only learns the size; no printers, or a failure, gives an empty name.
    EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count);
    if (needed == 0) return CStdString();
    std::vector<BYTE> buffer(needed);
    if (!EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, buffer.data(), needed, &needed, &count)) return CStdString();
    return PrinterOnPort(reinterpret_cast<const PRINTER_INFO_2A*>(buffer.data()), count, port);
}

void ShowPortError(int code, const CStdString& port) {
    if (!GlobalGuiTransfer) return;
    // The translation is text, never a format: only its "%s" takes the port
    // name, whatever else it holds.
    CStdString message = ResolveText("%Errors.PortFailed%");
    const size_t placeholder = message.find("%s");
    if (placeholder != CStdString::npos) message.replace(placeholder, 2, port);
    message += "\n" + GetSystemErrorText(code) + " (" + CStdString(std::to_string(code)) + ")";
    GlobalGuiTransfer->DisplayMessage(NlsFile::GetString("ERROR_TITLE"), message);
}

// Opens the monitor through ",XcvMonitor name" with administer access, sends the input with no
// output buffer, and releases the library and handle before returning. code receives the monitor's
// status on success or the system error on failure.
PortAction::XcvOutcome PortAction::callXcv(const CStdString& monitor, const char* command, std::vector<BYTE> input,
                                           const char* prefix, DWORD& code) {
    CStdString name;
    name.Format(",XcvMonitor %s", monitor.c_str());
    PRINTER_DEFAULTSA defaults = {nullptr, nullptr, SERVER_ACCESS_ADMINISTER};
    HANDLE handle = nullptr;
    if (!OpenPrinterA(&name[0], &handle, &defaults)) {
        code = GetLastError();
        GetDebugLog() << prefix << portName << ": OpenPrinter returned code " << code << std::endl;
        return XcvOutcome::OpenFailed;
    }
    // Loaded for each call and freed before return.
    HMODULE spooler = LoadLibraryA("WINSPOOL.DRV");
    auto xcvData = spooler ? reinterpret_cast<XcvDataFn>(
                                 reinterpret_cast<void (*)()>(GetProcAddress(spooler, "XcvDataW")))
                           : nullptr;
    if (!xcvData) {
        if (spooler) FreeLibrary(spooler);
        ClosePrinter(handle);
        return XcvOutcome::NoInterface;
    }
    WCHAR* wideCommand = StringToWide(command);
    DWORD needed = 0, status = 0;
    const BOOL ok = xcvData(handle, wideCommand, input.data(), static_cast<DWORD>(input.size()), nullptr, 0,
                            &needed, &status);
    // The error is read before FreeLibrary and ClosePrinter, which could overwrite it.
    code = ok ? status : GetLastError();
    delete[] wideCommand;
    FreeLibrary(spooler);
    ClosePrinter(handle);
    if (!ok) {
        GetDebugLog() << prefix << portName << ": XcvData returned code " << code << std::endl;
        return XcvOutcome::CallFailed;
    }
    if (status != 0) {
        GetDebugLog() << prefix << portName << " : XcvData succeeded, but status was " << status << std::endl;
        return XcvOutcome::StatusFailed;
    }
    return XcvOutcome::Done;
}

bool PortAction::listAhead(const char* caller) {
    Ahead(UninstallLog::ItemPort, portName, false);
    if (AnnounceAhead()) return true;
    GetDebugLog() << caller << ": the port " << portName
                  << " could not be listed ahead in the install record; it is not created." << std::endl;
    return false;
}

// Records whether the port now exists under the monitor (empty means any monitor), then settles
// the listing.
bool PortAction::settleListed(const CStdString& monitor) {
    Made(portName, PortExists(monitor, portName));
    return SettleAhead();
}

bool PortAction::addPort() {
    // A port already under this monitor joins the product's listing without calling the monitor.
    if (PortExists(monitorName, portName)) {
        GetDebugLog() << "PortAction::addPort: " << portName << " already exists." << std::endl;
        return JoinListing(UninstallLog::ItemPort, portName, "PortAction::addPort");
    }
    // Listed before it is made, so that a run stopped once the monitor made
    // it leaves it to the removal; one of that name under another monitor
    // is not the product's, and the monitor refuses to make it.
    const bool there = PortExists("", portName);
    if (!there && !listAhead("PortAction::addPort")) return false;
    DWORD code = 0;
    const XcvOutcome outcome = callXcv(monitorName, "AddPort", addPortInput(), "PortAction::add(): Port ", code);
    // Settled whatever the outcome, so the record matches whether the port exists now.
    if (!there) settleListed(monitorName);
    switch (outcome) {
        case XcvOutcome::OpenFailed:
        case XcvOutcome::CallFailed:
            ShowPortError(static_cast<int>(code), portName);
            return false;
        // A missing XcvDataW shows no message.
        case XcvOutcome::NoInterface:
            return false;
        case XcvOutcome::StatusFailed:
            // Shown, yet the port may well be there (under another monitor):
            // the set goes on, and only a port that is not there is undone.
            ShowPortError(static_cast<int>(code), portName);
            return PortExists("", portName);
        case XcvOutcome::Done:
            break;
    }
    return true;
}

bool PortAction::deletePort() {
    portStays = false;
    // A port Windows reports a reason for is never deleted; the failure leaves portStays false.
    const CStdString reason = WindowsOwned::PortReason(portName);
    if (!reason.empty()) {
        GetDebugLog() << "PortAction::deletePort: not deleting port " << portName << ":" << std::endl
                      << "\t" << reason << std::endl;
        return false;
    }
    // A port of that name that the product's record does not list is not
    // the product's: one that was there before its Create, another
    // vendor's, the user's. It is left as it is and never keeps the
    // removal. A record of an earlier release lists no ports: its Delete
    // goes as it always went.
    UninstallLog& record = GlobalUninstallLog();
    if (record.ProductListsPorts() && !record.ProductListsItem(UninstallLog::ItemPort, portName)) {
        GetDebugLog() << "PortAction::deletePort: not deleting port " << portName
                      << ": the product's install record does not list it; it is left as it is." << std::endl;
        return true;
    }
    // Input is built from portName; the port argument only names the port in the error message.
    const bool deleted = xcvDeletePort(portName, monitorName);
    // The monitor's answer alone does not tell: a port that it could not
    // take (its deletion not written, a printer on it) is still listed.
    if (!PortExists(monitorName, portName)) return deleted;
    // The failure counts as leaving the deletion undone, so the component is kept for a later run.
    portStays = true;
    const CStdString printer = PrinterOnPort(portName);
    GetDebugLog() << "PortAction::deletePort: the port " << portName << " stays"
                  << (printer.empty() ? CStdString() : ": the printer " + printer + " prints to it")
                  << "; its component stays with it for a run again." << std::endl;
    return false;
}

// A nonzero status counts as done here; deletePort decides by re-enumerating.
bool PortAction::xcvDeletePort(const CStdString& port, const CStdString& monitor) {
    DWORD code = 0;
    switch (callXcv(monitor, "DeletePort", deletePortInput(), "PortAction::delete(): Port ", code)) {
        case XcvOutcome::CallFailed:
            ShowPortError(static_cast<int>(code), port);
            return false;
        case XcvOutcome::OpenFailed:
        case XcvOutcome::NoInterface:
            return false;
        case XcvOutcome::StatusFailed:
        case XcvOutcome::Done:
            break;
    }
    return true;
}

bool PortAction::useAddPortApi() {
    // A port of that name under any monitor counts as done, and so does skipAddPort, without
    // listing anything.
    if (PortExists("", portName)) {
        GetDebugLog() << "PortAction::usePortApi: " << portName << " exists." << std::endl;
        return true;
    }
    if (skipAddPort) return true;
    if (!listAhead("PortAction::useAddPortApi")) return false;
    // Opens the monitor's own dialog for the user; the error is captured at once, before
    // settleListed's enumeration.
    const BOOL added = AddPortA(nullptr, nullptr, &monitorName[0]);
    const DWORD error = GetLastError();
    // The user names the port in the monitor's dialog: the one listed is
    // the product's when it is there now.
    settleListed("");
    if (added) {
        GetDebugLog() << "PortAction::useAddPortApi: AddPort successfully called.  (Port: " << portName << ")"
                      << std::endl;
        return true;
    }
    GetDebugLog() << "PortAction::useAddPortApi: AddPort failed with code " << error << std::endl;
    // The dialog may have made the port despite the failure, so the port's presence under the
    // monitor decides.
    if (PortExists(monitorName, portName)) {
        GetDebugLog() << "\tIn spite of that, " << portName << " exists anyway!!" << std::endl;
        return true;
    }
    GetDebugLog() << "\t" << portName << " definitely does not exist." << std::endl;
    ShowPortError(static_cast<int>(error), portName);
    return false;
}
