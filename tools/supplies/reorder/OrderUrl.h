// The address of the supplies order page: the registry's supplies values for
// the vendor, the model and the printer, defaults for the OEM's printers and
// the user's country and language, opened in the browser.
#pragma once

#include "CStdString.h"
#include "win32.h"

class COrderUrl {
public:
    COrderUrl() = default;
    virtual ~COrderUrl() = default;

    // Builds the command line and starts it; printer and model may be null.
    void Open(const char* vendor, const char* printer, const char* model);
    // The registered browser command and the address, as one line.
    CStdString BuildCommand(const char* vendor, const char* printer, const char* model);
    // The order page's address with its query.
    CStdString BuildAddress(const char* vendor, const char* printer, const char* model);
    CStdString CollectQuery(const char* vendor, const char* printer, const char* model);
    void AppendKeyValues(CStdString& query, HKEY key);
    // Moves key to its subkey (closing the parent); false, key kept, when the
    // name is empty or the subkey does not open.
    bool OpenSubKey(HKEY& key, const char* name);
    void AddDefaults(CStdString& query);
    char NextSeparator();
    static bool IsUpperCaseName(const char* name);
    CStdString GetBrowserCommand();

private:
    bool m_started = false;
    char m_separator = '?';
};

// The program of a browser command (quoted, or up to its ".exe", or up to
// the first blank) and the arguments after it.
struct BrowserProgram {
    CStdString program, arguments;
};
BrowserProgram SplitBrowserCommand(const char* command);

// HKLM "SOFTWARE\<vendor>\Supplies" for reading.
bool OpenSuppliesKey(const char* vendor, HKEY& key);
// The user's ISO 3166 country ("us" when unknown) and ISO 639 language ("en"),
// lower case.
CStdString GetCountryCode();
CStdString GetLanguageCode();
// Letters, digits, "-", ".", "_" and "~" as they are; every other byte as "%XX".
CStdString PercentEncode(const char* text, size_t length);
