/*
 * Builds the supplies order page's address and opens it in the user's browser. BuildAddress joins
 * the host and page path, the query from CollectQuery, and the user's country and language.
 * CollectQuery walks the vendor's supplies key, then the model's subkey, then the printer's
 * subkey, adding each upper-case value as a "NAME=value" pair, and for the vendor "Vesk" then adds
 * defaults. Every separator comes from NextSeparator, whose state lives in the object, so each
 * COrderUrl gives '?' only once. Open splits the registered http command into program and
 * arguments and starts that program with the address, or falls back to the shell.
 */
#include "OrderUrl.h"

#include <cctype>
#include <cstring>
#include <vector>

#include "CommandFields.h"
#include "SuppliesRegistry.h"

namespace {

// The query follows this path directly, with no slash between them.
const char kPagePath[] = "/sna/printersupplies.aspx";

// Passes 9 as the size of the ten-byte buffer; a return of 0 means failure and selects the
// fallback, and either result is lower-cased, so "US" becomes "us".
CStdString LocaleText(LCTYPE type, const char* fallback) {
    char text[10] = "";
    CStdString value = GetLocaleInfoA(LOCALE_USER_DEFAULT, type, text, 9) > 0 ? CStdString(text) : CStdString(fallback);
    value.MakeLower();
    return value;
}

}  // namespace

// Works by byte count, not terminator, so an embedded NUL comes out as "%00"; each byte outside
// the unreserved set becomes '%' and two upper-case hex digits, so ' ' gives "%20" and 0x83 gives
// "%83".
CStdString PercentEncode(const char* text, size_t length) {
    static const char kHex[] = "0123456789ABCDEF";
    CStdString out;
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // The c < 0x80 test keeps high bytes away from isalnum, whose answer for them depends on
        // the C locale, so every byte of 0x80 and above is escaped.
        if ((c < 0x80 && std::isalnum(c)) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // High nibble first: 0x2F gives '2', then 'F'.
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

CStdString GetCountryCode() { return LocaleText(LOCALE_SISO3166CTRYNAME, "us"); }

CStdString GetLanguageCode() { return LocaleText(LOCALE_SISO639LANGNAME, "en"); }

bool OpenSuppliesKey(const char* vendor, HKEY& key) {
    // Nulled first so a failed open leaves nothing for the caller to close.
    key = nullptr;
    return RegOpenKeyExA(HKEY_LOCAL_MACHINE, SuppliesKeyPath(vendor).c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS;
}

// Returns the separator held before the call and switches to '&' after the first, so calls give
// '?', '&', '&'. CollectQuery, AddDefaults and BuildAddress all draw from it, so a reused object
// starts its next address with '&'.
char COrderUrl::NextSeparator() {
    const char separator = m_separator;
    if (!m_started) {
        m_separator = '&';
        m_started = true;
    }
    return separator;
}

// Only an ASCII lower-case letter rejects a name; digits, '_', '-', an empty name and a null
// pointer all pass, so "ST_2" is kept and "OrderAppName" skipped.
bool COrderUrl::IsUpperCaseName(const char* name) {
    for (const char* p = name; p && *p; ++p)
        if (std::islower(static_cast<unsigned char>(*p)) && static_cast<unsigned char>(*p) < 0x80) return false;
    return true;
}

// Adds one pair per value whose name passes IsUpperCaseName, in enumeration order; if the key's
// counts cannot be read nothing is added.
void COrderUrl::AppendKeyValues(CStdString& query, HKEY key) {
    DWORD values = 0, maxName = 0, maxData = 0;
    if (RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, &maxName, &maxData,
                         nullptr, nullptr) != ERROR_SUCCESS)
        return;
    // maxName excludes the terminator, hence the extra byte; data gets a byte beyond maxData that
    // no read fills, so a string stored without a NUL still ends in one.
    std::vector<char> name(maxName + 1);
    std::vector<BYTE> data(maxData + 1);
    for (DWORD i = 0; i < values; ++i) {
        // Both lengths are in/out and overwritten by each read, so they are reset per index;
        // dataLength of maxData keeps the spare byte out of reach.
        DWORD nameLength = maxName + 1, dataLength = maxData, type = 0;
        // Clearing keeps bytes of a longer earlier value from showing through a shorter one.
        std::fill(data.begin(), data.end(), 0);
        if (RegEnumValueA(key, i, name.data(), &nameLength, nullptr, &type, data.data(), &dataLength) !=
            ERROR_SUCCESS)
            continue;
        if (!IsUpperCaseName(name.data())) continue;
        query += NextSeparator();
        // nameLength now holds the name's length without its terminator.
        query += PercentEncode(name.data(), nameLength);
        query += '=';
        // A string stops at its first NUL within the bytes read; a 4-byte DWORD is printed signed,
        // so 0x46 gives "70" and 0xffffffff gives "-1"; any other type, such as REG_BINARY, leaves
        // the value empty ("BIN=").
        if (type == REG_SZ || type == REG_EXPAND_SZ) {
            const char* text = reinterpret_cast<const char*>(data.data());
            query += PercentEncode(text, strnlen(text, dataLength));
        } else if (type == REG_DWORD && dataLength == sizeof(DWORD)) {
            int32_t number = 0;
            std::memcpy(&number, data.data(), sizeof number);
            query += std::to_string(number);
        }
    }
}

bool COrderUrl::OpenSubKey(HKEY& key, const char* name) {
    HKEY sub = nullptr;
    // On any failure key is left as it was and still open, so the caller's single close still
    // applies.
    if (!name || !*name || RegOpenKeyExA(key, name, 0, KEY_READ, &sub) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    key = sub;
    return true;
}

void COrderUrl::AddDefaults(CStdString& query) {
    // Each check is a substring search over the whole query, so "ST" inside a value such as
    // "FIRST" counts as present and suppresses that default.
    if (query.Find("MD") < 0) {
        query += NextSeparator();
        query += "MD=000000";
    }
    if (query.Find("ST") < 0) {
        query += NextSeparator();
        query += "ST=000";
    }
    if (query.Find("LC") < 0) {
        CStdString language;
        // The user's LANGID as eight hex digits: 0x0409 gives "LC=00000409".
        language.Format("LC=%08x", static_cast<unsigned>(GetUserDefaultLangID()));
        query += NextSeparator();
        query += language;
    }
}

// Each level is read only if the one above opened: a null or absent model ends the descent, so a
// printer without a model adds nothing.
CStdString COrderUrl::CollectQuery(const char* vendor, const char* printer, const char* model) {
    CStdString query;
    HKEY key = nullptr;
    if (OpenSuppliesKey(vendor, key)) {
        AppendKeyValues(query, key);
        // The printer's key is named as the monitor names it.
        if (OpenSubKey(key, model)) {
            AppendKeyValues(query, key);
            if (printer && OpenSubKey(key, EscapePrinterName(printer).c_str())) AppendKeyValues(query, key);
        }
        // Only the innermost key is still open here, since each OpenSubKey closed its parent.
        RegCloseKey(key);
    }
    // Defaults come after the registry values so an MD, ST or LC read there suppresses its
    // default; only the exact vendor "Vesk" gets them.
    if (vendor && CStdString(vendor) == "Vesk") AddDefaults(query);
    return query;
}

// Stays "explorer " when the key does not open, the read fails or the value holds no '%'.
CStdString COrderUrl::GetBrowserCommand() {
    CStdString command = "explorer ";
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, "http\\shell\\open\\command", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return command;
    char value[261] = {0};
    // 260 leaves the 261st byte zero as a terminator.
    DWORD size = 260;
    if (RegQueryValueExA(key, nullptr, nullptr, nullptr, reinterpret_cast<LPBYTE>(value), &size) == ERROR_SUCCESS) {
        CStdString text(std::string(value, strnlen(value, 260)));
        const int percent = text.Find("%");
        // Cutting at percent - 1 also drops the character before the placeholder, the quote of
        // "%1" or a blank: `"C:\Web\browse.exe" -nohome "%1"` gives `"C:\Web\browse.exe" -nohome
        // `, and a value starting with '%' gives "".
        if (percent >= 0) command = text.Left(percent > 0 ? percent - 1 : 0);
    }
    RegCloseKey(key);
    return command;
}

CStdString COrderUrl::BuildAddress(const char* vendor, const char* printer, const char* model) {
    const CStdString country = GetCountryCode();
    const CStdString language = GetLanguageCode();
    CStdString address = CStdString("http://") + SUPPLIES_WEB_HOST + kPagePath;
    address += CollectQuery(vendor, printer, model);
    // This is '?' when the query added nothing, otherwise '&'.
    address += NextSeparator();
    address += "c=" + PercentEncode(country.c_str(), country.size());
    address += NextSeparator();
    address += "l=" + PercentEncode(language.c_str(), language.size());
    return address;
}

CStdString COrderUrl::BuildCommand(const char* vendor, const char* printer, const char* model) {
    // The default "explorer " plus this blank puts two blanks before the address.
    return GetBrowserCommand() + " " + BuildAddress(vendor, printer, model);
}

// A null or blank-only command, or an opening quote with no closing one, yields an empty program
// and empty arguments.
BrowserProgram SplitBrowserCommand(const char* command) {
    BrowserProgram out;
    std::string text = command ? command : "";
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return out;
    text = text.substr(first);
    size_t end = 0;
    if (text[0] == '"') {
        const size_t close = text.find('"', 1);
        if (close == std::string::npos) return out;
        out.program = CStdString(text.substr(1, close - 1));
        end = close + 1;
    } else {
        // A path with blanks and no quotes runs to its ".exe".
        std::string lower = text;
        // The search runs on a lower-cased copy so ".EXE" matches too, while the program keeps its
        // own case; without ".exe" the program ends at the first blank, or takes the whole text.
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const size_t exe = lower.find(".exe");
        end = exe != std::string::npos ? exe + 4 : text.find(' ');
        if (end == std::string::npos) end = text.size();
        out.program = CStdString(text.substr(0, end));
    }
    // Arguments start after the blanks or tabs that follow the program, and trailing ones are
    // trimmed, so `"x.exe" -nohome ` gives "-nohome".
    const size_t rest = text.find_first_not_of(" \t", end);
    if (rest != std::string::npos) out.arguments = CStdString(text.substr(rest));
    while (!out.arguments.empty() && (out.arguments.back() == ' ' || out.arguments.back() == '\t'))
        out.arguments.pop_back();
    return out;
}

void COrderUrl::Open(const char* vendor, const char* printer, const char* model) {
    const CStdString address = BuildAddress(vendor, printer, model);
    // The registered program is started by its path with the address as its
    // last argument, never re-parsed from one line; without a usable one the
    // shell's association opens the address. Whether the browser starts is
    // not looked at.
    const BrowserProgram browser = SplitBrowserCommand(GetBrowserCommand().c_str());
    // The default "explorer " splits to "explorer" and an empty command to "", so both go to the
    // shell, as does a program still holding '%'.
    if (!browser.program.empty() && browser.program.Find("%") < 0 && browser.program != "explorer") {
        // Quoting keeps a program path with blanks as one argument.
        CStdString line = "\"" + browser.program + "\"";
        if (!browser.arguments.empty()) line += " " + browser.arguments;
        line += " " + address;
        if (StartProgramWithLine(browser.program.c_str(), line, 0)) return;
    }
    ShellExecuteA(nullptr, "open", address.c_str(), nullptr, nullptr, SW_SHOW);
}
