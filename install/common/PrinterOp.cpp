/*
 * Lists the spooler's local printers and installed drivers, starts a test page and picks a free
 * share name. EnumLocalPrinters makes the usual two calls, size first and then data, into a buffer
 * its caller keeps. That buffer must outlive the entries because every string pointer in them
 * points into it. ValidateShareName advances a candidate with NextShareName until no existing name
 * matches and the length fits.
 */
#include "PrinterOp.h"

#include <cstdio>

#include "DebugLog.h"
#include "OSInfo.h"
#include "win32.h"

namespace {

const int kMaxShareName = 80;
// Four characters under the limit, so the cut name plus a numbered suffix such as ".2" stays
// within 80 characters.
const int kTruncatedShareName = 76;
// Past this length a name is only logged, never changed.
const int kDosShareName = 12;

// The local printers at level 2, in a buffer that the caller keeps.
bool EnumLocalPrinters(std::vector<BYTE>& buffer, const PRINTER_INFO_2A*& printers, DWORD& count) {
    DWORD needed = 0;
    count = 0;
    printers = nullptr;
    // A first call that succeeds with no buffer means there is nothing to list: true with no
    // entries. Any error other than a short buffer ends the enumeration with false.
    if (EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count)) return true;
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return false;
    buffer.assign(needed, 0);
    if (!EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, buffer.data(), needed, &needed, &count)) return false;
    printers = reinterpret_cast<const PRINTER_INFO_2A*>(buffer.data());
    return true;
}

CStdString Text(const char* text) { return text ? CStdString(text) : CStdString(); }

// The next candidate after a taken share name: its number raised, or ".2".
void NextShareName(CStdString& name) {
    // "Lj" gives "Lj.2", "Lj.2" gives "Lj.3", "v1.x" gives "v1.x.2", "Lj." gives "Lj.2", and ".x",
    // dot at the start, gives ".x.2". sscanf reads only leading digits, so "Lj.3a" gives "Lj.4".
    const int dot = name.ReverseFind(".");
    if (dot <= 0) {
        name += ".2";
        return;
    }
    const CStdString after = name.Mid(dot + 1);
    int number = 0;
    if (std::sscanf(after.c_str(), "%d", &number) == 1) {
        CStdString suffix;
        suffix.Format(".%d", number + 1);
        name = name.Left(dot) + suffix;
    } else if (!after.empty()) {
        name += ".2";
    } else {
        name += "2";
    }
}

}  // namespace

namespace PrinterOp {

void PrintTestPage(const CStdString& printer) {
    OSInfo os;
    // Earlier systems do nothing; otherwise the printer UI entry runs hidden through rundll32,
    // without waiting and without its result being checked.
    if (!os.isWin2KOrLater()) return;
    CStdString parameters;
    parameters.Format("printui.dll,PrintUIEntry /k /n\"%s\"", printer.c_str());
    ShellExecuteA(nullptr, "open", "rundll32.exe", parameters.c_str(), nullptr, SW_HIDE);
}

bool ValidateShareName(const std::vector<CStdString>& existing, const CStdString& wanted, CStdString& out) {
    out = wanted;
    // Wanting "Lj" with "lj" and "Lj.2" existing, the first scan matches "lj" and tries "Lj.2",
    // the next matches that and tries "Lj.3", and a scan with no match ends the loop.
    for (;;) {
        // One scan: the first taken name changes out and the scan starts over.
        bool taken = false;
        for (const CStdString& name : existing)
            if (name.CompareNoCase(out.c_str()) == 0) {
                NextShareName(out);
                taken = true;
                break;
            }
        if (static_cast<int>(out.size()) > kMaxShareName) {
            // A name over the limit restarts from the wanted name cut short, and continue rescans
            // it even when nothing matched this round.
            out = wanted.Left(kTruncatedShareName);
            GetDebugLog() << "PrinterOp::ValidateShareName(): The share name exceeds 80 characters. Truncating to "
                             "accomodate Microsoft restrictions."
                          << std::endl;
            GetDebugLog() << "PrinterOp::ValidateShareName(): New Share name : " << out << std::endl;
            continue;
        }
        if (!taken) break;
    }
    if (static_cast<int>(out.size()) > kDosShareName)
        GetDebugLog() << "PrinterOp::ValidateShareName(): This sharename " << out
                      << " is over 12 characters and may not be accessible from some MS-DOS workstations."
                      << std::endl;
    return true;
}

bool GetLocalPrinters(std::vector<CStdString>& printers, std::vector<CStdString>& shares) {
    std::vector<BYTE> buffer;
    const PRINTER_INFO_2A* info = nullptr;
    DWORD count = 0;
    if (!EnumLocalPrinters(buffer, info, count)) return false;
    for (DWORD i = 0; i < count; ++i) {
        printers.push_back(Text(info[i].pPrinterName));
        // Share names are skipped when null or empty, so the two vectors need not line up by
        // index; neither is cleared first.
        if (info[i].pShareName && *info[i].pShareName) shares.push_back(info[i].pShareName);
    }
    return true;
}

bool FindPrintersByDriver(std::map<CStdString, CStdString, StdStringLessNoCase>& printers,
                          const std::vector<CStdString>& drivers) {
    std::vector<BYTE> buffer;
    const PRINTER_INFO_2A* info = nullptr;
    DWORD count = 0;
    if (!EnumLocalPrinters(buffer, info, count)) return false;
    bool found = false;
    // A printer whose driver matches any listed driver, compared without regard to case, is
    // entered once, overwriting an entry of the same name. False both when none matches and when
    // enumeration fails.
    for (DWORD i = 0; i < count; ++i)
        for (const CStdString& driver : drivers)
            if (driver.CompareNoCase(Text(info[i].pDriverName).c_str()) == 0) {
                printers[Text(info[i].pPrinterName)] = Text(info[i].pPortName);
                found = true;
                break;
            }
    return found;
}

bool GetInstalledDrivers(std::vector<CStdString>& drivers) {
    DWORD needed = 0, count = 0;
    EnumPrinterDriversA(nullptr, nullptr, 1, nullptr, 0, &needed, &count);
    // A zero size from the query gives false; a failing second call still returns true with
    // nothing appended.
    if (needed == 0) return false;
    std::vector<BYTE> buffer(needed, 0);
    if (EnumPrinterDriversA(nullptr, nullptr, 1, buffer.data(), needed, &needed, &count)) {
        const auto* info = reinterpret_cast<const DRIVER_INFO_1A*>(buffer.data());
        for (DWORD i = 0; i < count; ++i) drivers.push_back(Text(info[i].pName));
    }
    return true;
}

}  // namespace PrinterOp
