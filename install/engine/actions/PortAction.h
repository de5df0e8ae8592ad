// "Port": creates or deletes a printer port through its port monitor's
// configuration interface, or creates one with the classic AddPort call.
// Failures show the port error box through the process's GUI sink.
#pragma once

#include <cstdint>
#include <vector>

#include "Action.h"
#include "CStdString.h"
#include "win32.h"

class PortAction : public Action {
public:
    // Arguments: "Create", "Delete" or "CreateWithAddPort"; port name; monitor
    // name (as its configuration interface knows it, e.g. "Local Port");
    // fourth argument; host address; skip-AddPort number; SNMP community
    // (default "public"); port number (default 9100).
    explicit PortAction(std::vector<CStdString> arguments);

    // Create and CreateWithAddPort list the port in the install record
    // (item type port) ahead of making it, unless a port of that name was
    // there: one that was there is not the product's, unless another
    // product's record lists it (a port of the vendor's that the products
    // share): then this one lists it too. A Delete takes only a
    // port that the product's record lists, once the record tells its ports
    // from others' (UninstallLog::ProductListsPorts); one it leaves is
    // logged, and the Delete is done.
    bool Perform() override;
    // A Delete that left the product's port in place (its deletion could not
    // be written, a printer prints to it) fails its set: the component stays
    // listed, and a run again deletes it.
    bool StopOnFailure() override { return portStays; }
    // A Create that left no port, and a Delete that left it, leave the
    // product incomplete.
    bool FailureLeavesUndone() override;
    bool IsEqual(const Action* other) override;

    // The bytes sent with "AddPort": the UTF-16 port name with its zero for
    // "Local Port", else a PORT_DATA_1.
    std::vector<BYTE> addPortInput() const;
    // The DELETE_PORT_DATA_1 sent with "DeletePort".
    std::vector<BYTE> deletePortInput() const;

    // Every port at level 2, in a buffer of new BYTE[] that the caller
    // deletes; 0 or the spooler's error code (the buffer then null).
    static int OurEnumPorts(DWORD& count, BYTE*& buffer);

private:
    bool addPort();
    bool deletePort();
    bool xcvDeletePort(const CStdString& port, const CStdString& monitor);
    bool useAddPortApi();
    // The port listed in the install record ahead of its creation; false
    // (logged under caller) when it could not be: it is then not made.
    bool listAhead(const char* caller);
    // After the creation: listed when it is there (under the monitor; any
    // monitor for an empty name), else taken out again.
    bool settleListed(const CStdString& monitor);
    // Opens the monitor's configuration handle and sends one command; the
    // prefix names the operation in the log lines.
    enum class XcvOutcome { OpenFailed, NoInterface, CallFailed, StatusFailed, Done };
    XcvOutcome callXcv(const CStdString& monitor, const char* command, std::vector<BYTE> input,
                       const char* prefix, DWORD& code);

    int operation;
    CStdString portName;
    CStdString fourthArgument;
    CStdString monitorName;
    CStdString hostAddress;
    bool skipAddPort;
    CStdString snmpCommunity;
    uint32_t portNumber;
    bool portStays = false;
};

// The port names that the spooler lists under the monitor (its description);
// an empty filter lists every port. Always true; a failed enumeration lists
// nothing.
bool ListPortNames(const CStdString& monitor, std::vector<CStdString>& names);
bool PortExists(const CStdString& monitor, const CStdString& port);
// The first of the printers that prints to the port (a printer's port
// names may be a list separated by ","), compared without case; empty when
// none does. The second form enumerates the local printers itself (none
// when that fails).
CStdString PrinterOnPort(const PRINTER_INFO_2A* printers, DWORD count, const CStdString& port);
CStdString PrinterOnPort(const CStdString& port);
// The port error box: the "Errors.PortFailed" text with the port name in
// place of its "%s", then the system's text of the code and the code.
void ShowPortError(int code, const CStdString& port);
// The text as UTF-16 in a field of `capacity` units, cut to leave room for
// its zero.
void CopyToWideBuffer(WCHAR* destination, const CStdString& text, size_t capacity);
