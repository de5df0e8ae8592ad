/*
 * Keeps the supplies programs' settings in the registry: path builders turn vendor, model and
 * printer names into key paths, ReadRaw fetches one value into a caller-sized buffer, and every
 * writer goes through OpenOrCreateKey, which tells the install log about the key before the value
 * is set. Each call opens and closes its own key. Readers fall back to a default or an empty
 * string, and failed writes are dropped.
 */
#include "SuppliesRegistry.h"

#include <cstring>

#include "DebugLog.h"
#include "InstallLog.h"

namespace {

// Fails when the key or value is missing or the value is larger than size. The stored type is not
// checked, and a shorter value fills only its own bytes of data.
bool ReadRaw(HKEY root, const CStdString& path, const char* name, void* data, DWORD size) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    DWORD length = size;
    const LONG rc = RegQueryValueExA(key, name, nullptr, nullptr, static_cast<LPBYTE>(data), &length);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}

// A text read into 260 bytes, terminated whatever was stored.
CStdString ReadText(HKEY root, const CStdString& path, const char* name) {
    // The extra byte keeps a terminator after a full 260-byte read, and strnlen then caps the text
    // at 259 characters. A longer value fails and reads as empty.
    char buffer[261] = {0};
    if (!ReadRaw(root, path, name, buffer, 260)) return CStdString();
    return CStdString(std::string(buffer, strnlen(buffer, 259)));
}

DWORD ReadNumber(HKEY root, const CStdString& path, const char* name, DWORD def) {
    DWORD value = 0;
    // A value longer than four bytes fails and gives def. For a shorter one, the bytes it does not
    // fill stay zero because value starts at 0.
    return ReadRaw(root, path, name, &value, sizeof value) ? value : def;
}

void Write(HKEY root, const char* rootName, const CStdString& path, const char* name, DWORD type, const void* data,
           DWORD size) {
    HKEY key = nullptr;
    if (!OpenOrCreateKey(root, rootName, path.c_str(), name, key)) return;
    RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), size);
    RegCloseKey(key);
}

void WriteText(HKEY root, const char* rootName, const CStdString& path, const char* name, const char* value) {
    const std::string text = value ? value : "";
    // The size counts the terminating zero, and a null value is stored as an empty string.
    Write(root, rootName, path, name, REG_SZ, text.c_str(), static_cast<DWORD>(text.size() + 1));
}

CStdString WindowKeyPath(const char* vendor, const char* printer) {
    return "SOFTWARE\\" + CStdString(vendor ? vendor : "") + "\\Printers\\" + EscapePrinterName(printer);
}

const char kKestraneKey[] = "SOFTWARE\\Tarvion\\Kestrane";

}  // namespace

CStdString EscapePrinterName(const char* printer) {
    CStdString name(printer ? printer : "");
    // Backslashes separate key levels, so \\srv\laser becomes ,,srv,laser and stays one key name.
    name.Replace('\\', ',');
    return name;
}

CStdString SuppliesKeyPath(const char* vendor) { return "SOFTWARE\\" + CStdString(vendor ? vendor : "") + "\\Supplies"; }

CStdString PrinterKeyPath(const char* vendor, const char* model, const char* printer) {
    return SuppliesKeyPath(vendor) + "\\" + (model ? model : "") + "\\" + EscapePrinterName(printer);
}

bool OpenOrCreateKey(HKEY root, const char* rootName, const char* path, const char* valueName, HKEY& key) {
    key = nullptr;
    // An existing key is reported with the value's name only, so the log names just what this
    // write adds.
    if (RegOpenKeyExA(root, path, 0, KEY_WRITE, &key) == ERROR_SUCCESS) {
        RecordInstallLog(rootName, path, valueName);
        return true;
    }
    DWORD disposition = 0;
    if (RegCreateKeyExA(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE | KEY_QUERY_VALUE, nullptr, &key,
                        &disposition) != ERROR_SUCCESS)
        return false;
    // A key that existed already (the open for writing failed for another
    // reason) is not reported whole: removing it would take what was there
    // before.
    RecordInstallLog(rootName, path, disposition == REG_OPENED_EXISTING_KEY ? valueName : nullptr);
    return true;
}

// The arguments come as vendor, printer, model, but PrinterKeyPath takes vendor, model, printer;
// these four wrappers reorder them.
DWORD ReadPrinterDword(const char* vendor, const char* printer, const char* model, const char* name, DWORD def) {
    return ReadNumber(HKEY_LOCAL_MACHINE, PrinterKeyPath(vendor, model, printer), name, def);
}

CStdString ReadPrinterString(const char* vendor, const char* printer, const char* model, const char* name) {
    return ReadText(HKEY_LOCAL_MACHINE, PrinterKeyPath(vendor, model, printer), name);
}

void WritePrinterDword(const char* vendor, const char* printer, const char* model, const char* name, DWORD value) {
    Write(HKEY_LOCAL_MACHINE, "hklm", PrinterKeyPath(vendor, model, printer), name, REG_DWORD, &value, sizeof value);
}

void WritePrinterString(const char* vendor, const char* printer, const char* model, const char* name,
                        const char* value) {
    WriteText(HKEY_LOCAL_MACHINE, "hklm", PrinterKeyPath(vendor, model, printer), name, value);
}

void StoreServiceTag(const char* vendor, const char* tag) {
    WriteText(HKEY_LOCAL_MACHINE, "hklm", SuppliesKeyPath(vendor), "ST", tag);
}

DWORD ReadSuppliesLowTimeout(const char* vendor) {
    return ReadNumber(HKEY_LOCAL_MACHINE, SuppliesKeyPath(vendor), "SuppliesLowTimeout", 10000);
}

DWORD ReadErrorTimeout(const char* vendor) {
    return ReadNumber(HKEY_LOCAL_MACHINE, SuppliesKeyPath(vendor), "ErrorTimeout", 30000);
}

CStdString ReadOrderAppName(const char* vendor) {
    return ReadText(HKEY_LOCAL_MACHINE, SuppliesKeyPath(vendor), "OrderAppName");
}

void WriteSuppliesLowTimeout(const char* vendor, DWORD value) {
    Write(HKEY_LOCAL_MACHINE, "hklm", SuppliesKeyPath(vendor), "SuppliesLowTimeout", REG_DWORD, &value,
          sizeof value);
}

CStdString ReadInstallDir() { return ReadText(HKEY_LOCAL_MACHINE, kKestraneKey, "InstallDir"); }

CStdString ReorderFolder() {
    const CStdString dir = ReadInstallDir();
    if (!dir.empty()) return dir;
    // Never the root of the current drive: the running program's own folder.
    char path[MAX_PATH] = "";
    // A return of MAX_PATH means the path was cut short and 0 means failure; both count as no
    // program folder.
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    const char* slash = n > 0 && n < MAX_PATH ? std::strrchr(path, '\\') : nullptr;
    if (!slash || slash == path) {
        GetDebugLog() << "ReorderFolder: no \"InstallDir\" and no program folder" << std::endl;
        return CStdString();
    }
    // Drops the file name and its backslash, so C:\Tools\reorder.exe gives C:\Tools.
    return CStdString(std::string(path, static_cast<size_t>(slash - path)));
}

bool ReadWindowRect(const char* vendor, const char* printer, const char* name, RECT& rect) {
    int32_t values[4] = {0, 0, 0, 0};
    // Reads four 32-bit numbers in left, top, right, bottom order, the layout WriteWindowRect
    // stores as REG_BINARY. A longer value fails, and a shorter one leaves the rest zero.
    if (!ReadRaw(HKEY_CURRENT_USER, WindowKeyPath(vendor, printer), name, values, sizeof values)) return false;
    rect.left = values[0];
    rect.top = values[1];
    rect.right = values[2];
    rect.bottom = values[3];
    return true;
}

void WriteWindowRect(const char* vendor, const char* printer, const char* name, const RECT& rect) {
    const int32_t values[4] = {static_cast<int32_t>(rect.left), static_cast<int32_t>(rect.top),
                               static_cast<int32_t>(rect.right), static_cast<int32_t>(rect.bottom)};
    Write(HKEY_CURRENT_USER, "hkcu", WindowKeyPath(vendor, printer), name, REG_BINARY, values, sizeof values);
}
