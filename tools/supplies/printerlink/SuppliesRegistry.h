// The registry state of the supplies programs: per vendor, per model and
// printer (HKLM), and window positions per printer (HKCU). Readers give their
// default when a key or value cannot be read; writers report to the install
// log before writing and drop what cannot be written.
#pragma once

#include "CStdString.h"
#include "win32.h"

// The printer name with every "\" replaced by ",": the name of its keys.
CStdString EscapePrinterName(const char* printer);
// "SOFTWARE\<vendor>\Supplies".
CStdString SuppliesKeyPath(const char* vendor);
// "SOFTWARE\<vendor>\Supplies\<model>\<escaped printer>".
CStdString PrinterKeyPath(const char* vendor, const char* model, const char* printer);

// Opens HKLM (or HKCU with rootName "hkcu") path for writing, else creates it;
// reports a created key whole and an opened one with the value's name. False
// when neither works (nothing reported).
bool OpenOrCreateKey(HKEY root, const char* rootName, const char* path, const char* valueName, HKEY& key);

DWORD ReadPrinterDword(const char* vendor, const char* printer, const char* model, const char* name, DWORD def);
// At most 259 characters.
CStdString ReadPrinterString(const char* vendor, const char* printer, const char* model, const char* name);
void WritePrinterDword(const char* vendor, const char* printer, const char* model, const char* name, DWORD value);
void WritePrinterString(const char* vendor, const char* printer, const char* model, const char* name,
                        const char* value);

// "ST" of the vendor's key.
void StoreServiceTag(const char* vendor, const char* tag);
DWORD ReadSuppliesLowTimeout(const char* vendor);
DWORD ReadErrorTimeout(const char* vendor);
CStdString ReadOrderAppName(const char* vendor);
void WriteSuppliesLowTimeout(const char* vendor, DWORD value);
// "InstallDir" of HKLM "SOFTWARE\Tarvion\Kestrane"; empty when missing.
CStdString ReadInstallDir();
// The folder of the reorder program and the phone file: "InstallDir", else
// the running program's own folder; empty (logged) when neither is known.
CStdString ReorderFolder();

bool ReadWindowRect(const char* vendor, const char* printer, const char* name, RECT& rect);
void WriteWindowRect(const char* vendor, const char* printer, const char* name, const RECT& rect);
