// CPrinterLink: loading the library, finding the printer, registering and
// sending requests. The replies are read in PrinterLinkReplies.cpp.
#include "PrinterLink.h"

#include <cstring>
#include <vector>

namespace {

// These are the flag values handed to the library's enumeration calls. FindNetworkPrinter tries
// kEnumNear first and then kEnumWide.
constexpr int kEnumNear = 0x26;
constexpr int kEnumWide = 0x19;
// The port and remote names are cut to 254 characters and the printer name to 255 before any
// search.
constexpr size_t kNameField = 254;
constexpr size_t kPrinterField = 255;
// A UNC name is cut to this many characters before its server part is taken.
constexpr size_t kUncLimit = 308;

// The enumeration callbacks are static and get only a record, so they reach the searching link
// through this pointer.
CPrinterLink* g_current = nullptr;

// Makes a link the one the callbacks fill while it searches.
class CurrentLink {
public:
    // The previous link is saved and put back on destruction, so a search started inside another
    // search leaves the outer one current again.
    explicit CurrentLink(CPrinterLink* link) : previous_(g_current) { g_current = link; }
    ~CurrentLink() { g_current = previous_; }

private:
    CPrinterLink* previous_;
};

bool IsUnc(const CStdString& name) { return name.size() >= 2 && name[0] == '\\' && name[1] == '\\'; }

// A null text gives an empty string.
CStdString Cut(const char* text, size_t limit) {
    CStdString out(text ? text : "");
    if (out.size() > limit) out.resize(limit);
    return out;
}

// A text field of a record or a buffer of the library, never read past its end.
CStdString Bounded(const char* text, size_t size) { return CStdString(std::string(text, strnlen(text, size))); }

bool IsWindows9x() {
    OSVERSIONINFOA version;
    std::memset(&version, 0, sizeof version);
    version.dwOSVersionInfoSize = sizeof version;
    return GetVersionExA(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS;
}

// The network name behind a redirected port; false when it is not redirected.
bool RedirectedName(const char* port, DWORD size, CStdString& remote) {
    // The extra zero byte and the bounded copy keep the result terminated even when the call fills
    // the whole buffer.
    std::vector<char> buffer(size + 1, '\0');
    DWORD length = size;
    if (WNetGetConnectionA(port, buffer.data(), &length) != NO_ERROR) return false;
    remote = Bounded(buffer.data(), size);
    return true;
}

// A registry text read into 260 bytes, always terminated; empty when unreadable.
CStdString ReadRegistryText(HKEY root, const char* key, const char* value) {
    HKEY handle = nullptr;
    // Any failure, whether to open the key or to read the value, gives an empty string rather than
    // an error.
    if (RegOpenKeyExA(root, key, 0, KEY_READ, &handle) != ERROR_SUCCESS) return CStdString();
    char buffer[261] = {0};
    DWORD size = 260;
    const LONG rc = RegQueryValueExA(handle, value, nullptr, nullptr, reinterpret_cast<LPBYTE>(buffer), &size);
    RegCloseKey(handle);
    return rc == ERROR_SUCCESS ? Bounded(buffer, 260) : CStdString();
}

bool LocalBidiEnabled() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Tarvion\\Quellmon", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    DWORD value = 0, size = sizeof value;
    const LONG rc = RegQueryValueExA(key, "NTLocalBidi", nullptr, nullptr, reinterpret_cast<LPBYTE>(&value), &size);
    RegCloseKey(key);
    // Only a DWORD of exactly four bytes holding 1 counts. Any other type, size or value means
    // false.
    return rc == ERROR_SUCCESS && size == sizeof value && value == 1;
}

// The request that each type sends, and its command byte.
bool CommandOf(int type, uint8_t& command) {
    // The supply table and the supply map share command 0x93 and differ only in the request body
    // that is sent with it.
    switch (type) {
        case kRequestDeviceInfo: command = 0x10; return true;
        case kRequestReset: command = 0x01; return true;
        case kRequestSupplyTable:
        case kRequestSupplyMap: command = 0x93; return true;
        case kRequestSupplyDetails: command = 0x9A; return true;
        case kRequestAlertList: command = 0xAD; return true;
        case kRequestSimpleAlerts: command = 0x07; return true;
        case kRequestSimpleAlerts2: command = 0x08; return true;
        default: return false;
    }
}

}  // namespace

CPrinterLink::CPrinterLink() = default;

// The destructor disconnects, so a link that goes out of scope unregisters and frees the library.
CPrinterLink::~CPrinterLink() { Disconnect(); }

CPrinterLink* CPrinterLink::Current() { return g_current; }

FARPROC CPrinterLink::Entry(const char* name) const {
    return m_library ? GetProcAddress(m_library, name) : nullptr;
}

// A null port fails at once, and a null printer name is cut to an empty one. The configuration is
// read only after a printer is found with all three found values set.
int CPrinterLink::Connect(const char* printerName, const char* portName) {
    if (!portName) return kLinkNotFound;
    if (FindPrinter(printerName, portName, m_connection) != kLinkOk) return kLinkNotFound;
    ReadSuppliesConfig();
    return kLinkOk;
}

void CPrinterLink::Find(const char* printerName, const char* portName) {
    if (!portName) return;
    FindPrinter(printerName, portName, m_connection);
}

int CPrinterLink::FindPrinter(const char* printerName, const char* portName, PrinterConnection& connection) {
    CurrentLink current(this);
    // The library is loaded once per link and kept until Disconnect. The system directory is tried
    // first, then the normal search path.
    if (!m_library) {
        char system[MAX_PATH] = "";
        GetSystemDirectoryA(system, sizeof system);
        m_library = LoadLibraryA((CStdString(system) + "\\statlink.dll").c_str());
        if (!m_library) m_library = LoadLibraryA("statlink.dll");
        if (!m_library) return kLinkNoLibrary;
    }
    m_printerName = Cut(printerName, kPrinterField);
    const CStdString port = Cut(portName, kNameField);
    CStdString remote;
    // The port is first treated as a redirected device name, which is probed with a 309-byte
    // buffer. A port that is not redirected keeps its own name and has no remote name.
    if (!RedirectedName(port.c_str(), 309, remote)) {
        m_portName = port;
        m_remoteName.clear();
        if (!IsUnc(port)) {
            const CStdString head = port.Left(5);
            // File ports and single-digit serial ports are refused. For example, "COM3:" gives the
            // head "COM3:" and is refused, but "COM10:" gives "COM10", whose fifth character is
            // not ':', so it goes on to the local search.
            if (head.EqualsNoCase("FILE:") ||
                (head.size() == 5 && head.Left(3).EqualsNoCase("COM") && head[3] >= '1' && head[3] <= '9' &&
                 head[4] == ':'))
                return kLinkNotFound;
            return FindLocalPrinter(connection);
        }
    } else {
        // On Windows 9x, a redirection that is not a UNC name is replaced by the persistent
        // connection's RemotePath. For example, port "LPT1:" is looked up under the key
        // "Network\Persistent\LPT1".
        if (!IsUnc(remote) && IsWindows9x()) {
            const int colon = port.ReverseFind(":");
            const CStdString device = colon >= 0 ? port.Left(colon) : port;
            remote = ReadRegistryText(HKEY_CURRENT_USER, ("Network\\Persistent\\" + device).c_str(), "RemotePath");
        }
        m_portName = port;
        m_remoteName = Cut(remote.c_str(), kNameField);
    }
    // Redirected ports and UNC ports that are not redirected both reach the network search.
    return FindNetworkPrinter(connection);
}

int CPrinterLink::FindNetworkPrinter(PrinterConnection& connection) {
    // The port's own UNC name is preferred over the remote name. With neither, rc stays
    // kLinkNotRegistered and only the app registration below is tried.
    const CStdString unc = IsUnc(m_portName) ? m_portName : IsUnc(m_remoteName) ? m_remoteName : CStdString();
    int rc = kLinkNotRegistered;
    if (!unc.empty()) {
        rc = RegisterWithServer(unc);
        if (rc == kLinkOk) {
            SearchByUnc(kEnumNear);
            // A second, wider enumeration runs only when the near one left a found value at zero.
            if (!m_foundDeviceId || !m_foundFlagA || !m_foundFlagB) SearchByUnc(kEnumWide);
        }
    }
    // Registering as an app is the fallback both when the server refuses and when there is no UNC
    // name. It is always followed by a wide search.
    if (rc != kLinkOk && RegisterApp() == kLinkOk) SearchByUnc(kEnumWide);
    return FoundResult(connection);
}

int CPrinterLink::FindLocalPrinter(PrinterConnection& connection) {
    int rc = kLinkNotRegistered;
    HANDLE printer = nullptr;
    if (OpenPrinterA(const_cast<LPSTR>(m_printerName.c_str()), &printer, nullptr)) {
        DWORD needed = 0;
        // The first call only asks for the size. The buffer is filled only when that call fails
        // for lack of room and reports a nonzero size.
        if (!GetPrinterA(printer, 2, nullptr, 0, &needed) && GetLastError() == ERROR_INSUFFICIENT_BUFFER && needed) {
            std::vector<BYTE> buffer(needed, 0);
            if (GetPrinterA(printer, 2, buffer.data(), needed, &needed)) {
                const auto* info = reinterpret_cast<const PRINTER_INFO_2A*>(buffer.data());
                // Only a printer with a server name registers with that server. A local queue
                // falls through to RegisterApp below.
                if (info->pServerName && *info->pServerName) {
                    rc = RegisterWithPrinterServer(info->pServerName);
                    if (rc == kLinkOk) SearchLocalPorts();
                }
            }
        }
        ClosePrinter(printer);
    }
    if (rc != kLinkOk && RegisterApp() == kLinkOk) SearchLocalPorts();
    return FoundResult(connection);
}

int CPrinterLink::FoundResult(PrinterConnection& connection) {
    // A zero in any of the three values means not found. Such a result also unregisters the handle
    // the search registered.
    if (m_foundDeviceId && m_foundFlagA && m_foundFlagB) {
        connection.deviceId = m_foundDeviceId;
        connection.flagA = m_foundFlagA;
        connection.flagB = m_foundFlagB;
        return kLinkOk;
    }
    Unregister();
    return kLinkNotFound;
}

int CPrinterLink::RegisterWithServer(const CStdString& uncName) {
    // The server is the component before the last backslash. For example, "\\host\laser" is cut at
    // index 6 to "\\host", and the text after the backslash at index 1 gives "host". "$NDS" and an
    // empty server are refused.
    CStdString unc = uncName.Left(static_cast<int>(kUncLimit));
    const int last = unc.ReverseFind("\\");
    if (last >= 0) unc = unc.Left(last);
    const int previous = unc.ReverseFind("\\");
    const CStdString server = previous >= 0 ? unc.Mid(previous + 1) : unc;
    if (server.empty() || server.EqualsNoCase("$NDS")) return kLinkRefused;
    return RegisterWithPrinterServer(server.c_str());
}

int CPrinterLink::RegisterWithPrinterServer(const char* server) {
    auto registerWith = Function<QxrRegisterWithRpcServerFn>("QxrRegisterWithRpcServer");
    if (!registerWith) return kLinkNoFunction;
    // A negative handle from the library means it refused, and the handle is stored as -1 again.
    m_connection.handle = registerWith(server, -1);
    if (m_connection.handle < 0) {
        m_connection.handle = -1;
        return kLinkRefused;
    }
    return kLinkOk;
}

int CPrinterLink::RegisterApp() {
    auto registerApp = Function<QxrRegisterAppFn>("QxrRegisterApp");
    if (!registerApp) return kLinkNoFunction;
    m_connection.handle = registerApp(-1);
    if (m_connection.handle < 0) {
        m_connection.handle = -1;
        return kLinkRefused;
    }
    return kLinkOk;
}

int CPrinterLink::Unregister() {
    auto unregister = Function<QxrUnregisterAppFn>("QxrUnregisterApp");
    if (!unregister) return kLinkNoFunction;
    // Without a valid handle nothing is sent, and kLinkOk is still returned. After unregistering,
    // the whole connection is reset to its defaults.
    if (m_connection.handle >= 0) {
        unregister(m_connection.handle);
        m_connection = PrinterConnection();
    }
    return kLinkOk;
}

void CPrinterLink::UpdateFound() {
    // This only ever sets m_found. It never clears it.
    if (m_foundDeviceId && m_foundFlagA && m_foundFlagB) m_found = 1;
}

void CPrinterLink::SearchByUnc(int flags) {
    // The UNC enumeration runs first. The enumeration of every printer runs only when m_found is
    // still unset afterwards, and each step is skipped if its entry point is missing.
    if (!IsUnc(m_portName) && !IsUnc(m_remoteName)) return;
    const CStdString unc = IsUnc(m_portName) ? m_portName : m_remoteName;
    if (auto byUnc = Function<QxrEnumByUNCFn>("QxrEnumByUNC")) {
        byUnc(m_connection.handle, flags, unc.c_str(), &CPrinterLink::OnUncPrinter);
        UpdateFound();
    }
    if (m_found) return;
    if (auto all = Function<QxrEnumPrintersFn>("QxrEnumPrinters")) {
        all(m_connection.handle, flags, &CPrinterLink::OnAnyPrinter);
        UpdateFound();
    }
}

void CPrinterLink::SearchLocalPorts() {
    // The filtered enumeration is tried only on Windows 9x or when the registry flag is on.
    // Otherwise the search starts with the per-port enumeration.
    if (IsWindows9x() || LocalBidiEnabled()) {
        if (auto specific = Function<QxrEnumSpecificFn>("QxrEnumSpecific")) {
            SpecificFilter filter;
            std::memset(&filter, 0, sizeof filter);
            // The filter holds 79 characters and the NUL.
            std::strncpy(filter.port, m_portName.c_str(), sizeof filter.port - 1);
            specific(m_connection.handle, &filter, &CPrinterLink::OnSpecificPrinter, 0);
            UpdateFound();
            if (m_found) return;
        }
    }
    if (auto byPort = Function<QxrEnumSpecificPortFn>("QxrEnumSpecificPort")) {
        // The port types are tried in this order, and the search stops at the first one that
        // completes a match.
        for (int type : {2, 4, 0x20, 0x400}) {
            byPort(m_connection.handle, type, m_portName.c_str(), &CPrinterLink::OnPortPrinter);
            UpdateFound();
            if (m_found) return;
        }
    }
    // As a last resort every printer is enumerated with the near flags, and OnAnyPrinter decides
    // which record matches.
    if (auto all = Function<QxrEnumPrintersFn>("QxrEnumPrinters")) {
        all(m_connection.handle, kEnumNear, &CPrinterLink::OnAnyPrinter);
        UpdateFound();
    }
}

void CPrinterLink::TakeRecord(const PrinterRecord& record) {
    // Each call overwrites the previous values, so the last record taken is the one kept. An
    // acceptable record gives flagA 2 and flagB 1.
    m_foundDeviceId = record.deviceId;
    m_foundFlagA = record.capability & 2;
    m_foundFlagB = record.capability & 1;
}

namespace {

// A printer is only taken when both capability bits are set.
bool Acceptable(const PrinterRecord* record) { return record && (record->capability & 3) == 3; }

}  // namespace

// The callback returns 0 after taking a record and 1 for any record it passes over. A record
// matches when its UNC name equals either the port name or the remote name, compared
// case-insensitively.
int CPrinterLink::OnUncPrinter(PrinterRecord* record) {
    CPrinterLink* link = Current();
    if (!link || !Acceptable(record)) return 1;
    const CStdString unc = Bounded(record->unc, sizeof record->unc);
    if (unc.CompareNoCase(link->m_portName.c_str()) != 0 && unc.CompareNoCase(link->m_remoteName.c_str()) != 0)
        return 1;
    link->TakeRecord(*record);
    return 0;
}

int CPrinterLink::OnSpecificPrinter(PrinterRecord* record) {
    CPrinterLink* link = Current();
    if (!link || !Acceptable(record)) return 1;
    if (Bounded(record->name, sizeof record->name).CompareNoCase(link->m_portName.c_str()) != 0) return 1;
    link->TakeRecord(*record);
    return 0;
}

int CPrinterLink::OnPortPrinter(PrinterRecord* record) {
    CPrinterLink* link = Current();
    // This callback returns 1 even after taking a record. Each acceptable record the library
    // passes therefore replaces the one before it.
    if (link && Acceptable(record)) link->TakeRecord(*record);
    return 1;
}

bool CPrinterLink::MatchLptRedirection(const PrinterRecord& record) const {
    for (int n = 1; n <= 9; ++n) {
        // Bits 16 to 24 of portWord stand for LPT1 to LPT9. For example, with bit 16 set, "LPT1:"
        // is checked for a redirection equal to the port or remote name.
        if (!(record.portWord & (1u << (15 + n)))) continue;
        CStdString port;
        port.Format("LPT%d:", n);
        CStdString remote;
        if (!RedirectedName(port.c_str(), 255, remote)) continue;
        if (remote.CompareNoCase(m_portName.c_str()) == 0 || remote.CompareNoCase(m_remoteName.c_str()) == 0)
            return true;
    }
    return false;
}

int CPrinterLink::OnAnyPrinter(PrinterRecord* record) {
    CPrinterLink* link = Current();
    if (!link || !Acceptable(record)) return 1;
    // There are three tests, each tried only if the ones before it failed: an LPT redirection, the
    // record's name, and the second name the library reports for each of three types.
    bool match = link->MatchLptRedirection(*record) ||
                 Bounded(record->name, sizeof record->name).CompareNoCase(link->m_portName.c_str()) == 0;
    if (!match) {
        if (auto getName = link->Function<QxrGetPrinterNameFn>("QxrGetPrinterName")) {
            for (int type : {2, 4, 0x20}) {
                char first[kQxrNameBufferSize] = {0};
                char second[kQxrNameBufferSize] = {0};
                getName(record->deviceId, type, first, second);
                if (Bounded(second, sizeof second).CompareNoCase(link->m_portName.c_str()) == 0) {
                    match = true;
                    break;
                }
            }
        }
    }
    if (!match) return 1;
    link->TakeRecord(*record);
    return 0;
}

int CPrinterLink::Send(PrinterConnection& connection, uint8_t command, uint8_t* reply, uint32_t& replyLength,
                       const uint8_t* request, uint32_t requestLength) {
    auto send = Function<QxrSendBidiFn>("QxrSendBidi");
    if (!send) return kLinkNoFunction;
    // The reply length goes in as the buffer size and comes back as the length received. Only 0
    // from the library counts as success, and any C++ exception it throws becomes
    // kLinkRequestFailed.
    try {
        const int rc = send(connection.handle, connection.deviceId, 0, command, reply, &replyLength, request,
                            requestLength);
        return rc == 0 ? kLinkOk : kLinkRequestFailed;
    } catch (...) {
        return kLinkRequestFailed;
    }
}

int CPrinterLink::SendRequest(PrinterConnection& connection, int type, uint8_t* reply, uint32_t& replyLength,
                              const uint8_t* request, uint32_t requestLength) {
    // The entry point is checked before the type, so a missing library function is reported ahead
    // of an unknown request type.
    if (!Function<QxrSendBidiFn>("QxrSendBidi")) return kLinkNoFunction;
    uint8_t command = 0;
    if (!CommandOf(type, command)) return kLinkUnknownRequest;
    return Send(connection, command, reply, replyLength, request, requestLength);
}

int CPrinterLink::SendRawPacket(PrinterConnection& connection, uint8_t* reply, uint32_t& replyLength,
                                const uint8_t* request, uint32_t requestLength) {
    // A raw packet always goes out under command 0xAA, whatever the request body holds.
    return Send(connection, 0xAA, reply, replyLength, request, requestLength);
}

int CPrinterLink::Disconnect() {
    int rc = kLinkOk;
    // Unregistering is tried only when there is a handle and a found device. The library is freed
    // either way, so a later search loads it again.
    if (m_connection.handle != -1 && m_connection.deviceId != 0) rc = Unregister();
    if (m_library) {
        FreeLibrary(m_library);
        m_library = nullptr;
    }
    return rc;
}
