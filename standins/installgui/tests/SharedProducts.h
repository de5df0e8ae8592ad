// Two products of one vendor (data/kappa: the PrintSuite and the ScanSuite)
// that share a runtime library, a driver file, a folder of Common Files, a
// registry key with values of each, a service, a Start-menu folder and the
// printer driver of a printer of each, put
// on media of the image in use and installed by the installer stand-in, for
// the tests that remove one and check that the other stays whole.
#pragma once

#include <string>
#include <vector>

namespace kappa {

struct Product {
    const char* name;         // "PrintSuite"
    const char* key;          // the product key of its record
    const char* dataFolder;   // its package below data/kappa
    const char* mediaFolder;  // its own files' folder on the medium
    const char* media;        // where it is put: "C:\KappaPrintCD"
    const char* folder;       // where it installs
    const char* tools;        // its tools component
    const char* ownFile;      // its own file in the common folder
    const char* program;      // its program in its folder
    const char* printer;      // its printer, on the shared driver
};

extern const Product kPrint, kScan;
// A third product (data/kappa/fax) whose printer is on the same printer
// driver and that shares nothing else: a group FaxTools that lists nothing
// of its own, with the only part FaxViewer below it, and its uninstaller.
// PutMedia, Install, Uninstaller, ProductLog and PrinterThere serve it; its
// ownFile and tools' extras do not exist, so Missing and Left do not.
extern const Product kFax;
// The vendor's common folder, which both name (the ScanSuite by its short
// names), the shared service and the printer driver that both products'
// printers use (each record lists it).
extern const char kCommonFolder[];
extern const char kService[];
extern const char kDriver[];

// Puts the product on its medium: its package, the built installer,
// uninstaller (with the module of its windows) and engine, and the sample
// package's windows and script for its uninstaller. Empty when it went
// well, else what failed.
std::string PutMedia(const Product& product);
// A part more on its medium (its medium put first): "Settings", whose lines
// go into the vendor's settings file kSettingsIni (a key named after the
// product, IniFile UPDATE) and its text file kProductsText (a line of the
// product's name, TextFile APPEND) in a folder of Common Files that neither
// product has otherwise (the product's line makes it, or writes into what
// the other's made); its removal takes its text line out (TextFile DELETE).
// With ownSection, its line sets a key "Version" = "1.0" in a section of its
// own too, named after the product. Empty when it went well, else what
// failed.
std::string AddSettingsPart(const Product& product, bool ownSection = false);
extern const char kSettingsFolder[];  // "C:\Program Files\Common Files\Kappa Shared"
extern const char kSettingsIni[];
extern const char kProductsText[];
// The product's lines there: its key in the settings file, its line in the
// text file.
std::string SettingsKey(const Product& product);
std::string ProductsLine(const Product& product);

// Installs it from its medium (put first when it is not there) with the
// package's own input script. Empty when it went well, else what failed.
std::string Install(const Product& product);
// Its installed uninstaller.
std::string Uninstaller(const Product& product);
// The lines of its log in the temporary folder.
std::vector<std::string> ProductLog(const Product& product);

// What of the product is not there as its install left it: its own files
// and values, the shared runtime, driver file, service program and values,
// the service itself (registered and answering), its Start-menu entry, its
// printer on the shared printer driver and its uninstaller. One line each;
// empty when the product is whole.
std::vector<std::string> Missing(const Product& product);
// What of the product's own (not shared) is still there: its folder, files,
// values and keys, its value in the shared key, its Start-menu entry. One
// line each; empty when all of it went.
std::vector<std::string> Left(const Product& product);
// Whether the product's printer is there, on the shared printer driver.
bool PrinterThere(const Product& product);
// What of the shared things is still there, the printer driver and the
// printers on it included (after both went: nothing).
std::vector<std::string> SharedLeft();

}  // namespace kappa
