/*
 * Drives one run of the reorder program without windows of its own. The command line gives an
 * optional printer and model, and the vendor comes from the model or from the product code. A
 * missing model and printer come from the first registry subkeys, and the service tag read through
 * a printer link is stored under the vendor. Run then either opens the order page at once, or
 * shows the host's dialog and opens the page only on IDOK. ReadCommandLine must come before
 * FindRunningInstance and Run, because both read commandLine.
 */
#include "OrderApp.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "CommandFields.h"
#include "InstallLog.h"
#include "OrderUrl.h"
#include "SuppliesRegistry.h"

namespace {

const char kOemSuppliesKey[] = "SOFTWARE\\Vesk\\Supplies";

std::optional<CStdString> FirstSubKey(const CStdString& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
    char name[256] = "";
    DWORD length = sizeof name;
    // Only index 0 is read, so "first" follows the registry's enumeration order. The length is in
    // characters and holds the buffer size on entry.
    const LONG rc = RegEnumKeyExA(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS) return std::nullopt;
    return CStdString(name);
}

}  // namespace

OrderCommandLine ParseOrderCommandLine(const char* text) {
    OrderCommandLine line;
    const std::vector<CStdString> fields = SplitCommandFields(text, 3);
    // For "1;P1;Vesk L5", openPage is true, the printer is "P1" and the model is "Vesk L5". A
    // non-numeric flag reads as 0.
    line.openPage = !fields.empty() && std::atoi(fields[0].c_str()) != 0;
    if (fields.size() > 1) line.printer = fields[1];
    if (fields.size() > 2) line.model = fields[2];
    return line;
}

std::optional<CStdString> GetFirstModel() { return FirstSubKey(kOemSuppliesKey); }

std::optional<CStdString> GetFirstPrinter(const char* model) {
    return FirstSubKey(CStdString(kOemSuppliesKey) + "\\" + (model ? model : ""));
}

void COrderApp::ReadCommandLine(const char* text) { commandLine = ParseOrderCommandLine(text); }

int COrderApp::FindRunningInstance(const CStdString& title) const {
    const CStdString mine =
        commandLine.printer && !commandLine.printer->empty() ? *commandLine.printer + " - " + title : title;
    HWND found = FindWindowA("#32770", mine.c_str());
    // This falls back to the title without a printer, which is the title the dialog gets when no
    // printer is named.
    if (!found) found = FindWindowA("#32770", title.c_str());
    if (!found) return 1;
    HWND popup = GetLastActivePopup(found);
    SetForegroundWindow(found);
    if (IsIconic(found)) ShowWindow(found, SW_RESTORE);
    if (popup && popup != found) SetForegroundWindow(popup);
    return 0;
}

CStdString COrderApp::GetVendor() const {
    if (commandLine.model) {
        const int blank = commandLine.model->Find(" ");
        return blank >= 0 ? commandLine.model->Left(blank) : *commandLine.model;
    }
    if (productCode == "VJ") return "Vesk";
    if (productCode == "TJ") return "Tarvion";
    return "";
}

CStdString COrderApp::ReadServiceTagFromPrinter(const char* printer) {
    CStdString tag;
    HANDLE handle = nullptr;
    if (!printer || !OpenPrinterA(const_cast<LPSTR>(printer), &handle, nullptr)) return tag;
    DWORD needed = 0;
    CStdString port;
    // The first call asks only for the needed size; the second fills a buffer of that size.
    if (!GetPrinterA(handle, 2, nullptr, 0, &needed) && GetLastError() == ERROR_INSUFFICIENT_BUFFER && needed) {
        std::vector<BYTE> buffer(needed, 0);
        if (GetPrinterA(handle, 2, buffer.data(), needed, &needed)) {
            const auto* info = reinterpret_cast<const PRINTER_INFO_2A*>(buffer.data());
            if (info->pPortName) port = info->pPortName;
        }
    }
    ClosePrinter(handle);
    if (port.empty()) return tag;
    if (!m_link) {
        m_link.reset(new CPrinterLink);
        // Find runs only here, with the printer and port of the first call.
        m_link->Find(printer, port.c_str());
    }
    m_link->ReadServiceTag(tag);
    return tag;
}

void COrderApp::ReadAndStoreServiceTag() {
    serviceTag = commandLine.printer ? ReadServiceTagFromPrinter(commandLine.printer->c_str()) : CStdString();
    if (!serviceTag.empty()) StoreServiceTag(vendor.c_str(), serviceTag.c_str());
}

void COrderApp::Run() {
    SetInstallLogComponent(kReorderComponent);
    vendor = GetVendor();
    // The defaults are taken only when no model was given; in that case a printer given on its own
    // is replaced.
    if (!commandLine.model) {
        // The OEM's first model and printer, whatever the vendor.
        commandLine.model = GetFirstModel();
        commandLine.printer = commandLine.model ? GetFirstPrinter(commandLine.model->c_str()) : std::nullopt;
    }
    ReadAndStoreServiceTag();
    const char* printer = commandLine.printer ? commandLine.printer->c_str() : nullptr;
    const char* model = commandLine.model ? commandLine.model->c_str() : nullptr;
    if (commandLine.openPage) {
        COrderUrl().Open(vendor.c_str(), printer, model);
    } else if (m_dialog.ShowOrderDialog(commandLine.printer ? &*commandLine.printer : nullptr) == IDOK) {
        // The tag is read and stored again after the dialog closes, before the page opens.
        ReadAndStoreServiceTag();
        COrderUrl().Open(vendor.c_str(), printer, model);
    }
    // The link is released at the end of each run, so a later Run would create a new one.
    m_link.reset();
}
