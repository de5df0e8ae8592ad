/*
 * Checks the registry text importer and exporter against the real registry calls. Fixture text
 * goes in through ImportRegText, values come back through the ANSI query calls via Query, and the
 * output of ExportRegKey must survive a delete and a re-import unchanged. Further tests cover
 * lines that delete values and keys, the older REGEDIT4 format with short root names, and
 * malformed text. Malformed text must be refused with an error naming the failing line, and it
 * must leave the registry as it was.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "win32.h"
#include "winshim/advapi32/regfile.h"

namespace {

// Reads one value in two calls: the first passes no buffer and only reports the size, the second
// fills a buffer of that size. If the key cannot be opened, the result is empty and type keeps the
// caller's value. An empty result alone therefore does not tell a missing key from a zero-length
// value.
std::vector<BYTE> Query(HKEY root, const char* key, const char* name, DWORD& type) {
    HKEY h = nullptr;
    if (RegOpenKeyExA(root, key, 0, KEY_READ, &h) != ERROR_SUCCESS) return {};
    DWORD size = 0;
    RegQueryValueExA(h, name, nullptr, &type, nullptr, &size);
    std::vector<BYTE> data(size);
    RegQueryValueExA(h, name, nullptr, &type, data.data(), &size);
    RegCloseKey(h);
    // Keeps only the bytes the second call reports having written.
    data.resize(size);
    return data;
}

// One key holding each kind of value line: the default value @, a quoted string with an escaped
// quote, an escaped backslash and a multibyte UTF-8 character, a dword, plain and typed hex data,
// empty hex data, and a hex list continued with a trailing backslash onto an indented line. The
// nested key names Sub only as part of its path.
const char kEveryType[] =
    "Windows Registry Editor Version 5.00\r\n"
    "\r\n"
    "; every kind of value\r\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Fixture]\r\n"
    "@=\"default\"\r\n"
    "\"Text\"=\"quote \\\" and backslash \\\\ caf\xC3\xA9\"\r\n"
    "\"Count\"=dword:ffffffff\r\n"
    "\"Bin\"=hex:ab,c0\r\n"
    "\"Empty\"=hex:\r\n"
    "\"Expand\"=hex(2):25,00,57,00,49,00,4e,00,44,00,49,00,52,00,25,00,00,00\r\n"
    "\"Multi\"=hex(7):61,00,00,00,62,00,63,00,00,00,00,00\r\n"
    "\"Qword\"=hex(b):01,02,03,04,05,06,07,08\r\n"
    "\"None\"=hex(0):\r\n"
    "\"Odd\"=hex(1):61,00,62,00\r\n"
    "\"Long\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,16,17,18,\\\r\n"
    "  19,1a,1b,1c,1d,1e,1f,20,21,22,23,24,25,26,27,28,29,2a,2b,2c,2d,2e,2f\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Fixture\\Sub\\Deeper]\r\n"
    "\"x\"=dword:00000001\r\n";

TEST(RegFile, ImportsEveryTypeAndExportsItBack) {
    std::string error;
    ASSERT_TRUE(winshim::ImportRegText(kEveryType, error)) << error;

    struct Case {
        const char* name;
        DWORD type;
        std::vector<BYTE> data;  // as the ANSI functions give it
    } cases[] = {
        {"", REG_SZ, {'d', 'e', 'f', 'a', 'u', 'l', 't', 0}},
        {"Text", REG_SZ, {'q', 'u', 'o', 't', 'e', ' ', '"', ' ', 'a', 'n', 'd', ' ', 'b', 'a', 'c', 'k', 's', 'l', 'a',
                          's', 'h', ' ', '\\', ' ', 'c', 'a', 'f', 0xE9, 0}},
        {"Count", REG_DWORD, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"Bin", REG_BINARY, {0xAB, 0xC0}},
        {"Empty", REG_BINARY, {}},
        {"Expand", REG_EXPAND_SZ, {'%', 'W', 'I', 'N', 'D', 'I', 'R', '%', 0}},
        {"Multi", REG_MULTI_SZ, {'a', 0, 'b', 'c', 0, 0}},
        {"Qword", REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"None", REG_NONE, {}},
        {"Odd", REG_SZ, {'a', 'b', 0}},  // stored without a terminator, read with one
    };
    for (const Case& c : cases) {
        // Starts at 99 so that a query which never writes the type fails the type check instead of
        // passing by chance.
        DWORD type = 99;
        EXPECT_EQ(Query(HKEY_LOCAL_MACHINE, "Software\\Fixture", c.name, type), c.data) << c.name;
        EXPECT_EQ(type, c.type) << c.name;
    }
    DWORD type = 0;
    // Long spans the continuation: 25 bytes on its first line (00 to 18) and 23 on the indented
    // one (19 to 2f) give 48.
    EXPECT_EQ(Query(HKEY_LOCAL_MACHINE, "Software\\Fixture", "Long", type).size(), 48u);

    std::string text;
    // The short root HKLM here and the full root name further down must give identical text,
    // because the comparison below requires it.
    ASSERT_TRUE(winshim::ExportRegKey("HKLM\\Software\\Fixture", text, error)) << error;
    // Export, delete, import the export: the same export again.
    ASSERT_TRUE(winshim::ImportRegText(
        "Windows Registry Editor Version 5.00\r\n[-HKEY_LOCAL_MACHINE\\Software\\Fixture]\r\n", error))
        << error;
    HKEY gone = nullptr;
    // The key must really be gone, so that the re-import below rebuilds it from the export alone.
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Fixture", 0, KEY_READ, &gone), ERROR_FILE_NOT_FOUND);
    // The export passes through RegTextToUtf16File before import, so the round trip also goes
    // through that form.
    ASSERT_TRUE(winshim::ImportRegText(winshim::RegTextToUtf16File(text), error)) << error;
    std::string again;
    ASSERT_TRUE(winshim::ExportRegKey("HKEY_LOCAL_MACHINE\\Software\\Fixture", again, error)) << error;
    EXPECT_EQ(again, text);
    // The export must re-escape the quote and the backslash, and must write the non-ASCII
    // character as the same UTF-8 bytes the fixture used.
    EXPECT_NE(text.find("\"Text\"=\"quote \\\" and backslash \\\\ caf\xC3\xA9\"\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\"Count\"=dword:ffffffff\r\n"), std::string::npos);
    EXPECT_NE(text.find("[HKEY_LOCAL_MACHINE\\Software\\Fixture\\Sub\\Deeper]\r\n"), std::string::npos);
    // Every CRLF-ended line of the export stays within 80 characters, which forces long hex data
    // onto continuation lines. Text after the last CRLF is not checked.
    for (size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        EXPECT_LE(end - start, 80u) << text.substr(start, end - start);
}

// Deleting a value or key that does not exist is not an error: the whole import must still
// succeed. This text uses bare LF line endings.
TEST(RegFile, DeletesValuesAndKeys) {
    std::string error;
    ASSERT_TRUE(winshim::ImportRegText(kEveryType, error)) << error;
    ASSERT_TRUE(winshim::ImportRegText("Windows Registry Editor Version 5.00\n"
                                       "[HKEY_LOCAL_MACHINE\\Software\\Fixture]\n"
                                       "\"Bin\"=-\n"
                                       "\"NotThere\"=-\n"
                                       "[-HKEY_LOCAL_MACHINE\\Software\\Fixture\\Sub]\n"
                                       "[-HKEY_LOCAL_MACHINE\\Software\\NeverWas]\n",
                                       error))
        << error;
    DWORD type = 0;
    EXPECT_TRUE(Query(HKEY_LOCAL_MACHINE, "Software\\Fixture", "Bin", type).empty());
    EXPECT_FALSE(Query(HKEY_LOCAL_MACHINE, "Software\\Fixture", "Count", type).empty());
    HKEY h = nullptr;
    // Sub, which held Deeper, can no longer be opened.
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Fixture\\Sub", 0, KEY_READ, &h), ERROR_FILE_NOT_FOUND);
}

// Under the REGEDIT4 header, strings are taken as single-byte text and hex(2) data as one byte per
// character, unlike the two-byte pairs of the version 5 fixture. HKCU is accepted as a root name.
TEST(RegFile, OlderAnsiFormatAndShortRootNames) {
    std::string error;
    ASSERT_TRUE(winshim::ImportRegText("REGEDIT4\r\n\r\n[HKCU\\Software\\Old]\r\n\"Name\"=\"caf\xE9\"\r\n"
                                       "\"Exp\"=hex(2):25,54,25,00\r\n",
                                       error))
        << error;
    DWORD type = 0;
    std::vector<BYTE> name = Query(HKEY_CURRENT_USER, "Software\\Old", "Name", type);
    // Five bytes, the last of them a terminator.
    EXPECT_EQ(std::string(name.begin(), name.end()), std::string("caf\xE9\0", 5));
    std::vector<BYTE> exp = Query(HKEY_CURRENT_USER, "Software\\Old", "Exp", type);
    EXPECT_EQ(type, static_cast<DWORD>(REG_EXPAND_SZ));
    EXPECT_EQ(std::string(exp.begin(), exp.end()), std::string("%T%\0", 4));
}

TEST(RegFile, MalformedInputChangesNothing) {
    struct Case {
        const char* what;
        const char* text;
        const char* error;
    } cases[] = {
        {"no header", "[HKEY_LOCAL_MACHINE\\Software\\Bad]\n", "not a registry file"},
        {"unclosed key", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Bad\n", "line 2"},
        {"unknown root", "REGEDIT4\n[HKEY_NOWHERE\\Software\\Bad]\n", "line 2"},
        {"value outside a key", "REGEDIT4\n\"a\"=\"b\"\n", "line 2"},
        {"bad dword", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Bad]\n\"a\"=dword:xyz\n", "line 3"},
        {"long dword", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Bad]\n\"a\"=dword:123456789\n", "line 3"},
        {"bad hex", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Bad]\n\"a\"=hex:01,zz\n", "line 3"},
        {"unterminated name", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Bad]\n\"a=\"b\"\n", "line 3"},
        {"no equals", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Bad]\n\"a\" \"b\"\n", "line 3"},
        {"trailing text", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Bad]\n\"a\"=\"b\" x\n", "line 3"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(winshim::ImportRegText(c.text, error)) << c.what;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
        HKEY h = nullptr;
        EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Bad", 0, KEY_READ, &h), ERROR_FILE_NOT_FOUND)
            << c.what;
    }
    std::string text, error;
    // Export fails both for a key that does not exist and for an unknown root abbreviation.
    EXPECT_FALSE(winshim::ExportRegKey("HKLM\\Software\\NotThere", text, error));
    EXPECT_FALSE(winshim::ExportRegKey("HKXX\\Software", text, error));
}

}  // namespace
