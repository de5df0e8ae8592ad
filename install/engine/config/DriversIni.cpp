/*
 * Answers questions about printer models and their driver streams from an INI catalogue, by
 * default the process-wide one that Initialize fills from a file. Models are the values of each
 * manufacturer's section, the makers being listed in "Manufacturer". Each model's section names
 * its streams under "Streams" and holds keys qualified by language code and OS key. Lookups try
 * the most specific key first and fall back to plainer forms. IsKnownDriver fills a name cache
 * from every stream's name and older name on its first call, and reuses it afterwards.
 */
#include "DriversIni.h"

#include <cstdlib>

#include "DebugLog.h"
#include "NlsFile.h"
#include "Tokenizer.h"

namespace {

// A null catalogue selects the process-wide one.
IniFile& Use(IniFile* catalogue) { return catalogue ? *catalogue : DriversIni::GetCatalogue(); }

// Splits on commas and trims leading blanks, so "PCL, PS" gives "PCL" and "PS".
void SplitStreams(const CStdString& list, std::vector<CStdString>& streams) {
    Tokenizer(list.c_str(), ',', Tokenizer::TrimLeading).GetAllTokens(streams);
}

// The model's streams from its "Streams" key; false when the key is missing.
bool SectionStreams(const IniSection& section, std::vector<CStdString>& streams) {
    CStdString list;
    if (!section.GetValue("Streams", list)) return false;
    SplitStreams(list, streams);
    return true;
}

// The first stream of the section whose driver name or older name is the
// driver; false when none is.
bool FindDriverStream(const IniSection& section, const CStdString& driver, CStdString& found) {
    std::vector<CStdString> streams;
    if (!SectionStreams(section, streams)) return false;
    for (const CStdString& stream : streams) {
        CStdString name, oldName;
        DriversIni::GetStreamName(name, section, stream);
        DriversIni::GetStreamOldName(oldName, section, stream);
        // Names are read for the running system's OS key, whatever system a caller is asking
        // about.
        if ((!name.empty() && name.EqualsNoCase(driver.c_str())) ||
            (!oldName.empty() && oldName.EqualsNoCase(driver.c_str()))) {
            found = stream;
            return true;
        }
    }
    return false;
}

CStdString RunningOsKey() {
    OSInfo os;
    return DriversIni::GetOsKey(os);
}

}  // namespace

IniFile& DriversIni::GetCatalogue() {
    // A function-local static, built on first call and shared by every caller that passes no
    // catalogue.
    static IniFile catalogue(false);
    return catalogue;
}

CStdStringList& DriversIni::GetDriverNameCache() {
    // Built on first call; IsKnownDriver fills it once when it is empty and nothing here clears
    // it.
    static CStdStringList cache(CStdStringList::Unique);
    return cache;
}

bool DriversIni::Initialize(const CStdString& path, IniFile* catalogue) {
    IniFile& target = Use(catalogue);
    // On a failed read the file name is left unchanged.
    if (!target.Read(path)) {
        GetDebugLog() << "DriversIni::Initialize: could not read file " << path << std::endl;
        return false;
    }
    target.SetFileName(path);
    return true;
}

CStdString DriversIni::GetLanguageCode() { return NlsFile::GetWindowsLanguageCode(); }

CStdString DriversIni::GetOsKey(const OSInfo& os) {
    // The order decides: 9x, then NT4, then 64-bit before Vista, so 64-bit Vista gives "V64",
    // other 64-bit systems "X64", 32-bit Vista "V32", and anything else "2K".
    if (os.isWin9x()) return "95";
    if (os.getType() == OSTypeNT4) return "NT";
    if (os.is64Bit()) return os.isVista() ? "V64" : "X64";
    if (os.isVista()) return "V32";
    return "2K";
}

bool DriversIni::IsScanner(const CStdString& name) {
    IniSection* scanners = GetCatalogue().GetSection("Scanners");
    if (!scanners) return false;
    CStdString key, value;
    // Keys are ignored; each value is trimmed on both sides and compared without case.
    for (scanners->Reset(); scanners->GetCurrentValue(key, value); scanners->Next()) {
        value.TrimLeft();
        value.TrimRight();
        if (value.EqualsNoCase(name.c_str())) return true;
    }
    return false;
}

void DriversIni::GetManufacturers(std::vector<CStdString>& manufacturers, IniFile* catalogue) {
    manufacturers.clear();
    IniSection* section = Use(catalogue).GetSection("Manufacturer");
    if (!section) {
        // A catalogue without "Manufacturer" is read as having one maker whose section is
        // "Printer".
        manufacturers.push_back("Printer");
        return;
    }
    CStdString key, value;
    for (section->Reset(); section->GetCurrentValue(key, value); section->Next()) manufacturers.push_back(value);
}

void DriversIni::GetModels(std::vector<CStdString>& models, const CStdString& manufacturer, IniFile* catalogue) {
    models.clear();
    IniFile& ini = Use(catalogue);
    std::vector<CStdString> manufacturers;
    GetManufacturers(manufacturers, &ini);
    for (const CStdString& maker : manufacturers) {
        // An empty manufacturer takes every maker; models are appended in maker order, then
        // section order, with duplicates kept.
        if (!manufacturer.empty() && !manufacturer.EqualsNoCase(maker.c_str())) continue;
        IniSection* section = ini.GetSection(maker);
        if (!section) continue;
        CStdString key, value;
        for (section->Reset(); section->GetCurrentValue(key, value); section->Next()) models.push_back(value);
    }
}

bool DriversIni::GetModelValue(CStdString& value, const CStdString& model, const CStdString& key, const OSInfo& os,
                               IniFile* catalogue) {
    value.clear();
    const IniSection* section = Use(catalogue).GetSection(model);
    if (!section) return false;
    const CStdString language = GetLanguageCode();
    const CStdString platform = GetOsKey(os);
    // The first key present wins, even when its value is empty. For key "INF", language code L and
    // platform "X64" the tries are "INF.L.X64", "INF.X64", "INF.L" and then "INF".
    const CStdString candidates[] = {key + "." + language + "." + platform, key + "." + platform,
                                     key + "." + language, key};
    for (const CStdString& candidate : candidates)
        if (section->GetValue(candidate, value)) return true;
    return false;
}

bool DriversIni::GetModelValueForThisOS(CStdString& value, const CStdString& model, const CStdString& key,
                                        IniFile* catalogue) {
    OSInfo os;
    return GetModelValue(value, model, key, os, catalogue);
}

bool DriversIni::IsStreamSupported(const CStdString& model, const CStdString& stream, const OSInfo& os) {
    CStdString withheld;
    // A missing key leaves the text empty, which atoi reads as 0, so a stream is withheld only
    // when its "NOT.Supported" value reads as exactly 1.
    GetModelValue(withheld, model, stream + ".NOT.Supported", os);
    return std::atoi(withheld.c_str()) != 1;
}

bool DriversIni::GetStreams(const CStdString& model, std::vector<CStdString>& streams, const OSInfo& os) {
    streams.clear();
    const IniSection* section = GetCatalogue().GetSection(model);
    std::vector<CStdString> all;
    // False when the model has no section or no "Streams" key, with streams left empty.
    if (!section || !SectionStreams(*section, all)) return false;
    for (const CStdString& stream : all)
        if (IsStreamSupported(model, stream, os)) streams.push_back(stream);
    return true;
}

bool DriversIni::GetSupportedStreams(const CStdString& model, std::vector<CStdString>& streams) {
    OSInfo os;
    return GetStreams(model, streams, os);
}

bool DriversIni::GetDefaultDriver(CStdString& stream, const CStdString& model) {
    return GetModelValueForThisOS(stream, model, "DefaultDriver");
}

void DriversIni::GetStreamName(CStdString& name, const IniSection& section, const CStdString& stream) {
    name.clear();
    // "<stream>Name.<OS key>" wins over the plain "<stream>Name".
    if (!section.GetValue(stream + "Name." + RunningOsKey(), name)) section.GetValue(stream + "Name", name);
}

void DriversIni::GetStreamOldName(CStdString& name, const IniSection& section, const CStdString& stream) {
    name.clear();
    // The older name has only an OS-qualified form and no plain fallback, so it is often empty.
    section.GetValue("OldName." + stream + "Name." + RunningOsKey(), name);
}

void DriversIni::GetStreamKeyValue(CStdString& value, const IniSection& section, const CStdString& stream,
                                   const CStdString& platform, const CStdString& key) {
    value.clear();
    // The two forms differ in shape: the OS form joins stream and key, as "PCLINF.X64", while the
    // plain form puts a dot between them, as "PCL.INF".
    if (!section.GetValue(stream + key + "." + platform, value)) section.GetValue(stream + "." + key, value);
}

bool DriversIni::GetStreamValue(const CStdString& model, CStdString stream, CStdString& value, const OSInfo& os,
                                const CStdString& key) {
    // An empty stream takes the model's DefaultDriver; when that is missing too, the lookups below
    // run with an empty stream name.
    if (stream.empty()) GetDefaultDriver(stream, model);
    if (!IsStreamSupported(model, stream, os)) return false;
    const IniSection* section = GetCatalogue().GetSection(model);
    if (!section) return false;
    GetStreamKeyValue(value, *section, stream, GetOsKey(os), key);
    // An empty value counts as not found.
    return !value.empty();
}

bool DriversIni::GetStreamInf(const CStdString& model, CStdString stream, CStdString& inf) {
    OSInfo os;
    return GetStreamValue(model, stream, inf, os, "INF");
}

bool DriversIni::GetDriverName(const CStdString& model, CStdString stream, CStdString& name) {
    if (stream.empty()) GetDefaultDriver(stream, model);
    const IniSection* section = GetCatalogue().GetSection(model);
    if (!section) return false;
    GetStreamName(name, *section, stream);
    return !name.empty();
}

bool DriversIni::IsKnownDriver(const CStdString& driver, IniFile* catalogue, CStdStringList* cache) {
    IniFile& ini = Use(catalogue);
    CStdStringList& names = cache ? *cache : GetDriverNameCache();
    // Filled only while empty, so later calls reuse these names even when they pass another
    // catalogue; a catalogue that yields no names leaves the cache empty, and the scan runs again
    // on the next call.
    if (names.empty()) {
        std::vector<CStdString> models;
        GetModels(models, CStdString(), &ini);
        for (const CStdString& model : models) {
            const IniSection* section = ini.GetSection(model);
            std::vector<CStdString> streams;
            if (!section || !SectionStreams(*section, streams)) continue;
            for (const CStdString& stream : streams) {
                CStdString name, oldName;
                GetStreamName(name, *section, stream);
                GetStreamOldName(oldName, *section, stream);
                if (!name.empty()) names.Add(name);
                if (!oldName.empty()) names.Add(oldName);
            }
        }
    }
    return names.Contains(driver);
}

int DriversIni::GetNWLevel(const CStdString& driver, IniFile* catalogue) {
    IniFile& ini = Use(catalogue);
    std::vector<CStdString> models;
    GetModels(models, CStdString(), &ini);
    for (const CStdString& model : models) {
        const IniSection* section = ini.GetSection(model);
        CStdString stream;
        // A model matches by its own name, case ignored, or by a stream whose name or older name
        // is the driver.
        if (!model.EqualsNoCase(driver.c_str()) && !(section && FindDriverStream(*section, driver, stream))) continue;
        CStdString level;
        GetModelValueForThisOS(level, model, "NWLevel", &ini);
        // The first matching model decides, even when it has no NWLevel (-1); a value that is not
        // numeric reads as 0.
        return level.empty() ? -1 : std::atoi(level.c_str());
    }
    return -1;
}

bool DriversIni::DriverHasInf(const CStdString& driver, const OSInfo& os, IniFile* catalogue) {
    IniFile& ini = Use(catalogue);
    std::vector<CStdString> models;
    GetModels(models, CStdString(), &ini);
    for (const CStdString& model : models) {
        const IniSection* section = ini.GetSection(model);
        CStdString stream, inf;
        // Only the first matching stream of each model is tried; the result is true at the first
        // model where that stream is supported on os and has a non-empty INF value.
        if (section && FindDriverStream(*section, driver, stream) && GetStreamValue(model, stream, inf, os, "INF"))
            return true;
    }
    return false;
}

bool DriversIni::DriverHasInfForThisOS(const CStdString& driver, IniFile* catalogue) {
    OSInfo os;
    return DriverHasInf(driver, os, catalogue);
}
