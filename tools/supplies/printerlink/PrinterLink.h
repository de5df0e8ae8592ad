// The one object through which the supplies programs talk to a printer: it
// loads the printer-communication library "statlink.dll", finds the printer
// behind a Windows printer name and port, registers with the library, sends
// requests and keeps what the replies say.
#pragma once

#include <cstddef>
#include <cstdint>

#include "CStdString.h"
#include "StatLinkApi.h"
#include "SuppliesInfo.h"
#include "win32.h"

struct PrinterConnection {
    int16_t handle = -1;  // -1: not registered
    uint16_t deviceId = 0;
    uint16_t flagA = 0;
    uint16_t flagB = 0;
};

// Return codes of the link.
enum PrinterLinkResult {
    kLinkOk = 0,
    kLinkNotFound = 1,
    kLinkUnknownRequest = 2,
    kLinkRequestFailed = 3,
    kLinkNoLibrary = 100,
    kLinkNoFunction = 101,
    kLinkRefused = 102,
    kLinkNoMemory = 254,
    kLinkNotRegistered = 255,
};

// Request types of SendRequest.
enum PrinterRequest {
    kRequestDeviceInfo = 2,
    kRequestReset = 4,
    kRequestSupplyTable = 8,
    kRequestSupplyDetails = 256,
    kRequestSupplyMap = 512,
    kRequestAlertList = 2048,
    kRequestSimpleAlerts = 4096,
    kRequestSimpleAlerts2 = 8192,
};

constexpr uint32_t kReplyCapacity = 10000;

class CPrinterLink {
public:
    CPrinterLink();
    virtual ~CPrinterLink();
    CPrinterLink(const CPrinterLink&) = delete;
    CPrinterLink& operator=(const CPrinterLink&) = delete;

    // The link that the enumeration callbacks fill: the one searching.
    static CPrinterLink* Current();

    // 0 when found and registered (the supplies configuration then read), else 1.
    int Connect(const char* printerName, const char* portName);
    // The same search, without reading the configuration.
    void Find(const char* printerName, const char* portName);
    void Refresh();
    void ReadAlerts(SupplyAlerts& alerts);
    // The eight-character tag; the output is left alone on any failure.
    void ReadServiceTag(CStdString& tag);
    bool IsOffline() const { return m_info.offline; }
    bool IsError() const { return m_info.error; }

    int SendRequest(PrinterConnection& connection, int type, uint8_t* reply, uint32_t& replyLength,
                    const uint8_t* request, uint32_t requestLength);
    int SendRawPacket(PrinterConnection& connection, uint8_t* reply, uint32_t& replyLength, const uint8_t* request,
                      uint32_t requestLength);
    int Disconnect();

    // Supply figures (0 when the supply or its entry is missing).
    uint32_t GetTonerCapacity() const;
    uint32_t GetTonerLevel() const;
    uint32_t GetTonerRatedSize() const;
    int32_t GetTonerTypeCode() const;
    uint32_t GetDrumCapacity() const;
    uint32_t GetDrumLevel() const;
    uint32_t GetDrumRatedSize() const;
    void GetBlackCartridgeSerial(CStdString& serial) const;

    // Reply parsers; every offset, count and length is bounded by the
    // received length.
    void ParseDeviceInfo(const uint8_t* reply, size_t length);
    void ParseSupplyMap(const uint8_t* reply, size_t length);
    // table null: only counts. count: in, the table's size; out, the entries.
    static void ParseSupplyTable(const uint8_t* reply, size_t length, SupplyEntry* table, size_t& count);
    static void ParseSupplyDetails(const uint8_t* reply, size_t length, SupplyEntry* table, size_t& count);
    static void ParseAlertList(const uint8_t* reply, size_t length, AlertEntry* alerts, size_t& count);
    bool MapAlertEntries(const AlertEntry* entries, size_t count, SupplyAlerts& alerts) const;
    bool MapSimpleAlerts(const uint8_t* reply, size_t length, SupplyAlerts& alerts) const;

    const SuppliesInfo& Info() const { return m_info; }
    SuppliesInfo& Info() { return m_info; }
    const PrinterConnection& Connection() const { return m_connection; }

    // The callbacks handed to the library.
    static int OnUncPrinter(PrinterRecord* record);
    static int OnSpecificPrinter(PrinterRecord* record);
    static int OnPortPrinter(PrinterRecord* record);
    static int OnAnyPrinter(PrinterRecord* record);

private:
    int FindPrinter(const char* printerName, const char* portName, PrinterConnection& connection);
    int FindNetworkPrinter(PrinterConnection& connection);
    int FindLocalPrinter(PrinterConnection& connection);
    int RegisterWithServer(const CStdString& unc);
    int RegisterWithPrinterServer(const char* server);
    int RegisterApp();
    int Unregister();
    // By the UNC name (the port's, else the remote name's), then every printer.
    void SearchByUnc(int flags);
    int Send(PrinterConnection& connection, uint8_t command, uint8_t* reply, uint32_t& replyLength,
             const uint8_t* request, uint32_t requestLength);
    void SearchLocalPorts();
    int FoundResult(PrinterConnection& connection);
    void UpdateFound();
    bool MatchLptRedirection(const PrinterRecord& record) const;
    void TakeRecord(const PrinterRecord& record);
    void ReadSuppliesConfig();
    bool ReadAlertList(int selector, uint8_t* reply, uint32_t& length);
    const SupplyEntry* FindSupply(uint16_t code, uint16_t alternative) const;
    const SupplyEntry* FindBlackToner() const;
    uint16_t SupplyCodeOfIndex(int32_t index) const;
    // An entry point of the library, looked up at every call.
    FARPROC Entry(const char* name) const;
    template <typename Fn>
    Fn Function(const char* name) const {
        return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(Entry(name)));
    }

    PrinterConnection m_connection;
    HMODULE m_library = nullptr;
    CStdString m_portName;
    CStdString m_remoteName;
    CStdString m_printerName;
    uint16_t m_foundDeviceId = 0;
    uint16_t m_foundFlagA = 0;
    uint16_t m_foundFlagB = 0;
    uint16_t m_found = 0;
    SuppliesInfo m_info;
};
