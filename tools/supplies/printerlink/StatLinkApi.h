// The records and entry points of the printer-communication library
// "statlink.dll", as the link calls them. Shared with anything that answers
// in its place.
#pragma once

#include <cstdint>
#include <cstddef>
#include <cstring>

// One printer as the library hands it to an enumeration callback. Numbers are
// in the host's byte order.
struct PrinterRecord {
    uint8_t reserved0[6];
    char name[80];          // 6: a printer or port name
    uint16_t deviceId;      // 86
    uint8_t capability;     // 88: bit 1 flag A, bit 0 flag B
    uint8_t reserved89[3];
    uint32_t portWord;      // 92: bits 16..24 = attached to LPT1: .. LPT9:
    uint8_t reserved96[4];
    char unc[160];          // 100: the UNC name of a shared printer
};
static_assert(offsetof(PrinterRecord, name) == 6, "record layout");
static_assert(offsetof(PrinterRecord, deviceId) == 86, "record layout");
static_assert(offsetof(PrinterRecord, capability) == 88, "record layout");
static_assert(offsetof(PrinterRecord, portWord) == 92, "record layout");
static_assert(offsetof(PrinterRecord, unc) == 100, "record layout");

// The filter of QxrEnumSpecific: all zero but the port, from byte 340.
struct SpecificFilter {
    uint8_t reserved[340];
    char port[80];
};
static_assert(sizeof(SpecificFilter) == 420, "filter layout");
static_assert(offsetof(SpecificFilter, port) == 340, "filter layout");

// Callbacks return 0 to stop the enumeration.
typedef int (*QxrEnumCallback)(PrinterRecord* record);

typedef int16_t (*QxrRegisterAppFn)(int flags);
typedef int16_t (*QxrRegisterWithRpcServerFn)(const char* server, int flags);
typedef void (*QxrUnregisterAppFn)(int16_t handle);
typedef void (*QxrEnumByUNCFn)(int16_t handle, int flags, const char* unc, QxrEnumCallback callback);
typedef void (*QxrEnumPrintersFn)(int16_t handle, int flags, QxrEnumCallback callback);
typedef void (*QxrEnumSpecificFn)(int16_t handle, SpecificFilter* filter, QxrEnumCallback callback, int reserved);
typedef void (*QxrEnumSpecificPortFn)(int16_t handle, int portType, const char* port, QxrEnumCallback callback);
typedef int (*QxrGetPrinterNameFn)(uint16_t deviceId, int nameType, char* first, char* second);
// May throw.
typedef int (*QxrSendBidiFn)(int16_t handle, uint16_t deviceId, int reserved, uint8_t command, uint8_t* reply,
                             uint32_t* replyLength, const uint8_t* request, uint32_t requestLength);

// The size of each of QxrGetPrinterName's output buffers.
constexpr int kQxrNameBufferSize = 256;
