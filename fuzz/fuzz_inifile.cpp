// INI files: read from the image, walked, written and read back.
#include <cstdint>

#include "FuzzSupport.h"
#include "IniFile.h"

// Puts the input in a fresh folder as an INI file, reads it, and walks each section twice from its
// start: first over every entry with duplicates, then over the entries with each key also looked
// up. It then quick-reads one string, and reads back whatever the write saved.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::InsideImage inside;
    fuzzsupport::FreshFolder("fz");
    if (!fuzzsupport::PutFile("C:\\fz\\in.ini", data, size)) return 0;
    IniFile ini;
    ini.Read("C:\\fz\\in.ini");
    for (IniSection* section : ini.GetSections()) {
        CStdString key, value;
        section->Reset();
        while (section->GetCurrentValueWithDups(key, value)) section->Next();
        section->Reset();
        while (section->GetCurrentValue(key, value)) {
            section->GetValue(key, value);
            section->Next();
        }
    }
    CStdString value;
    QuickReadIniString("C:\\fz\\in.ini", "Section", "Key", value);
    if (ini.Write("C:\\fz\\out.ini")) {
        IniFile again;
        again.Read("C:\\fz\\out.ini");
    }
    return 0;
}
