// Font files: how many fonts their header announces.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "FilesImage.h"
#include "win32.h"

namespace {

using winshim_tests::FilesImage;

// Font headers are big-endian, so Put16(out, 0x0102) appends the bytes 01 02.
void Put16(std::string& out, uint32_t v) {
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
    out.push_back(static_cast<char>(v & 0xFF));
}

void Put32(std::string& out, uint32_t v) {
    Put16(out, v >> 16);
    Put16(out, v & 0xFFFF);
}

// An offset table of that version with that many (empty) table records.
std::string Sfnt(uint32_t version, uint32_t tables, bool records = true) {
    std::string out;
    Put32(out, version);
    Put16(out, tables);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, 0);
    // Without records only the 12-byte header remains. Sfnt(0x00010000, 4, false) announces
    // 4*16+12 = 76 bytes but the file holds 12, so the call returns 0.
    if (records) out.append(tables * 16, '\0');
    return out;
}

// The result is a 12-byte header followed by offsetsPresent 4-byte offsets. Collection(3, 1) is 16
// bytes, which has room for (16-12)/4 = 1 offset, fewer than 3 fonts, so the call returns 0.
std::string Collection(uint32_t fonts, uint32_t offsetsPresent) {
    std::string out = "ttcf";
    Put32(out, 0x00010000);
    Put32(out, fonts);
    for (uint32_t i = 0; i < offsetsPresent; ++i) Put32(out, 0);
    return out;
}

class FontResource : public FilesImage {};

TEST_F(FontResource, CountsTheFontsOfTheFile) {
    struct Case {
        const char* what;
        std::string bytes;
        // The count the call must return; it is 0 for every file that must be rejected.
        int fonts;
    } cases[] = {
        {"TrueType", Sfnt(0x00010000, 3), 1},
        {"OpenType with outlines", Sfnt(0x4F54544F, 2), 1},
        {"old Macintosh TrueType", Sfnt(0x74727565, 1), 1},
        {"collection of three", Collection(3, 3), 3},
        {"collection whose offsets are cut off", Collection(3, 1), 0},
        {"collection of none", Collection(0, 0), 0},
        {"table records cut off", Sfnt(0x00010000, 4, false), 0},
        {"no tables", Sfnt(0x00010000, 0), 0},
        {"another version", Sfnt(0x00020000, 1), 0},
        {"shorter than a header", "\x00\x01\x00\x00", 0},
        {"text", "not a font at all", 0},
        {"empty", "", 0},
    };
    for (const Case& c : cases) {
        // Every case overwrites the same file, which the call reaches as C:\fonts\f.ttf.
        MakeFile("fonts/f.ttf", c.bytes);
        EXPECT_EQ(AddFontResourceA("C:\\fonts\\f.ttf"), c.fonts) << c.what;
    }
    // A file never made, an empty name and a null name all return 0.
    EXPECT_EQ(AddFontResourceA("C:\\fonts\\none.ttf"), 0);
    EXPECT_EQ(AddFontResourceA(""), 0);
    EXPECT_EQ(AddFontResourceA(nullptr), 0);
}

TEST_F(FontResource, ReachedThroughTheModule) {
    HMODULE gdi = LoadLibraryA("gdi32.dll");
    ASSERT_NE(gdi, nullptr);
    // The export is looked up by name, so the case calls the same function through the loaded
    // module.
    auto add = reinterpret_cast<int(WINAPI*)(LPCSTR)>(reinterpret_cast<void (*)()>(GetProcAddress(gdi, "AddFontResourceA")));
    ASSERT_NE(add, nullptr);
    MakeFile("fonts/f.ttf", Sfnt(0x00010000, 1));
    EXPECT_EQ(add("C:\\fonts\\f.ttf"), 1);
    FreeLibrary(gdi);
}

}  // namespace
