// What the printer's replies say about its supplies.
#pragma once

#include <cstdint>
#include <vector>

#include "CStdString.h"

struct SupplyEntry {
    uint16_t index = 0;      // the printer's number for the supply
    uint32_t capacity = 0;
    uint32_t level = 0;      // never negative
    uint32_t ratedSize = 0;
    int32_t typeCode = 0;
    bool hasSerial = false;
    CStdString serial;
};

struct SupplyMapEntry {
    uint16_t index = 0;
    uint16_t code = 0;  // from the supply-name table; 0 when unknown
};

struct AlertEntry {
    uint8_t group = 0;
    int32_t numberA = 0;
    int32_t supplyIndex = 0;
    uint8_t c = 0, d = 0, e = 0;
    uint8_t code = 0;
    uint16_t value16 = 0;
    uint8_t f = 0, g = 0;
};

struct SupplyAlerts {
    int blackLow = 0;
    int cyanLow = 0;
    int magentaLow = 0;
    int yellowLow = 0;
    int drumWarning = 0;
    int drumExhausted = 0;
};

struct SuppliesInfo {
    bool offline = false;
    bool error = false;
    unsigned protocolLevel = 0;
    std::vector<SupplyEntry> table;
    std::vector<SupplyMapEntry> map;

    void Clear() { *this = SuppliesInfo(); }
};

// Supply codes of the supply-name table.
enum SupplyCode : uint16_t {
    kTonerBlack = 7408,
    kTonerYellow = 7409,
    kTonerCyan = 7410,
    kTonerMagenta = 7411,
    kDrumBlack = 7412,
    kDrumYellow = 7413,
    kDrumCyan = 7414,
    kDrumMagenta = 7415,
    kTonerQuorbelline = 7416,
    kColorPrintHead = 7417,
    kBlackPrintHead = 7418,
};

// The code of a supply name (compared with regard to case); 0 when unknown.
uint16_t SupplyCodeOfName(const char* name, size_t length);
