// Language files and the expansion of %KEY% and $NAME$: the first line is the
// language, the rest the file; every key of the file is looked up, and the
// rest is also expanded as a text.
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "IniFile.h"
#include "NlsFile.h"
#include "SystemVariables.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::InsideImage inside;
    fuzzsupport::FreshFolder("fz");
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t line = input.find('\n');
    const std::string language = input.substr(0, line).substr(0, 16);
    const std::string file = line == std::string::npos ? "" : input.substr(line + 1);
    if (!fuzzsupport::PutFile("C:\\fz\\text.nls", file)) return 0;
    NlsFile::LoadFile("C:\\fz\\text.nls", language.c_str());
    IniFile table;
    table.Read("C:\\fz\\text.nls");
    for (IniSection* section : table.GetSections()) {
        CStdString key, value;
        section->Reset();
        for (int n = 0; n < 64 && section->GetCurrentValue(key, value); ++n, section->Next())
            NlsFile::GetString(section->GetName() + "." + key);
    }
    ResolveText(file.c_str());
    ExpandSystemVariables(file.c_str());
    NlsFile::GetWindowsLanguageCode();
    return 0;
}
