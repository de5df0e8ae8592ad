/*
 * Turns the package's printer INF files into driver-catalogue sections. MergeInfs parses every INF
 * into one PrinterModelList with one ScanPlatform, then picks each model's sole default stream and
 * reads the catalogue file. Next it rewrites the INF keys of the catalogue's model sections
 * against the scanned INFs, and only then appends the new models through one shared
 * ManufacturerValues cache. INFs are handled in list order, so where two set one model key,
 * SetModelStream and ReplacesInfPath decide which value stands.
 */
#include "InfScanner.h"

#include <cstdlib>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "FindFile.h"
#include "NlsFile.h"
#include "OSInfo.h"
#include "Tokenizer.h"

namespace {

// Fields of "MANUFACTURER" and models lines.
const int kFieldFlags = Tokenizer::Quoted | Tokenizer::TrimLeading;

// A driver-keys entry with this prefix makes the stream the default when its value is at least 1;
// one with kInstallKey's prefix withholds the stream when its value reads as 0.
const char kDefaultKey[] = "TJ_DRV_DEFAULT";
const char kInstallKey[] = "TJ_DRV_INSTALL";
// A key of those two may end in one separator and a four-character language code.
const int kLanguageSuffix = 5;

typedef std::vector<std::pair<CStdString, CStdString>> Entries;

// For a models line this is the install section's name; it stays empty when the tokenizer yields
// nothing.
CStdString FirstField(const CStdString& value) {
    CStdString field;
    Tokenizer(value.c_str(), ',', kFieldFlags).NextToken(field);
    return field;
}

CStdString Upper(CStdString text) { return text.MakeUpper(); }

// The language text that the INF paths of the chosen language hold.
CStdString LanguageText() { return Upper(ResolveText("%LANG%")); }

// An empty language text ("LANG" present but empty) is held by no path.
bool HoldsLanguage(const CStdString& path, const CStdString& language) {
    return !language.empty() && Upper(path).Find(language.c_str()) >= 0;
}

// An INF path is written unless the stored one already holds the language text. Empty or missing
// paths are always replaced, and so is every path when the language text is empty; once a path of
// the chosen language is stored, later INFs leave it alone.
bool ReplacesInfPath(const CStdString& current) { return !HoldsLanguage(current, LanguageText()); }

CStdString InfPathKey(const CStdString& stream, const CStdString& osTag) { return stream + "InfPath." + osTag; }

// What the scan needs to know of the running system, asked once per scan.
struct ScanPlatform {
    // mergedTag: 64-bit Vista gives "V64", other 64-bit "X64", 32-bit Vista "V32", anything else
    // "2000". These are merged-list names, not yet catalogue platform parts.
    ScanPlatform() {
        if (os.is64Bit())
            mergedTag = os.isVista() ? "V64" : "X64";
        else
            mergedTag = os.isVista() ? "V32" : "2000";
        wow64 = IsWow64();
        decorations = PlatformDecorations(ArchitectureText(), os.getMajorVersion(), os.getMinorVersion());
    }

    OSInfo os;
    // The entry of "TJ_DRV_MERGED_OS" that serves this system.
    CStdString mergedTag;
    bool wow64;
    std::vector<CStdString> decorations;
};

// The INF's platform as a catalogue platform part; empty when the INF does
// not serve this system.
CStdString InfOsTag(const IniFile& ini, const ScanPlatform& platform) {
    // "2000" and "9X" are later mapped to "2K" and "95". Any tag outside the six catalogue
    // platforms gives empty, and ParseInfFile then skips the INF.
    CStdString tag = ini.GetValue("VERSION", "TJ_DRV_OS");
    if (tag.EqualsNoCase("MERGED")) {
        const CStdString merged = ini.GetValue("VERSION", "TJ_DRV_MERGED_OS");
        if (merged.empty()) {
            tag = platform.wow64 ? "X64" : "2000";
        } else {
            std::vector<CStdString> entries;
            Tokenizer(merged.c_str(), ',', Tokenizer::TrimLeading).GetAllTokens(entries);
            // Example: list "2000, X64" on 32-bit XP matches mergedTag "2000" and yields "2K".
            // With no matching entry the tag stays "MERGED" and the INF is skipped.
            for (const CStdString& entry : entries) {
                if (entry.EqualsNoCase(platform.mergedTag.c_str())) {
                    tag = entry;
                    break;
                }
            }
        }
    }
    tag.MakeUpper();
    if (tag == "2000") tag = "2K";
    if (tag == "9X") tag = "95";
    for (const char* known : {"2K", "NT", "95", "X64", "V64", "V32"})
        if (tag == known) return tag;
    return CStdString();
}

// The models section that a "MANUFACTURER" entry names for this system.
CStdString ModelsSectionName(const CStdString& key, const CStdString& value, const ScanPlatform& platform) {
    if (value.empty()) {
        CStdString name = key;
        InfScanner::StripQuotes(name);
        return name;
    }
    std::vector<CStdString> fields;
    Tokenizer(value.c_str(), ',', kFieldFlags).GetAllTokens(fields);
    CStdString name = fields.empty() ? CStdString() : fields[0];
    // On XP and later, the first of the system's decorations, in the system's order, that appears
    // among the value's later fields is appended. For example, value "Models,NTx86" with "NTx86"
    // among the decorations gives "Models.NTx86".
    if (platform.os.isXPOrLater() && fields.size() > 1) {
        bool decorated = false;
        for (const CStdString& decoration : platform.decorations) {
            for (size_t i = 1; i < fields.size() && !decorated; ++i) {
                if (fields[i].EqualsNoCase(decoration.c_str())) {
                    name += "." + decoration;
                    decorated = true;
                }
            }
            if (decorated) break;
        }
    }
    InfScanner::StripQuotes(name);
    return name;
}

CStdString ManufacturerName(const CStdString& key, const CStdString& value, bool single) {
    // With exactly one models section for this system, every model of the INF goes under
    // "PRINTER". Removing " (PS)" and " (PCL)" puts a maker's PS and PCL INFs under one name, e.g.
    // "Maker (PS)" becomes "Maker".
    if (single) return "PRINTER";
    CStdString name = value.empty() ? key : FirstField(value);
    InfScanner::StripQuotes(name);
    name.Replace(" (PS)", "");
    name.Replace(" (PCL)", "");
    name.TrimLeft();
    name.TrimRight();
    return name;
}

void ParseInfFile(const PathObject& inf, PrinterModelList& models, const ScanPlatform& platform) {
    IniFile ini(false);
    if (!ini.Read(inf.GetFullPath())) return;
    const CStdString osTag = InfOsTag(ini, platform);
    if (osTag.empty()) return;
    IniSection* manufacturers = ini.GetSection("MANUFACTURER");
    if (!manufacturers) return;

    const Entries makers = manufacturers->GetEntries();
    // A first pass is needed because each entry's manufacturer name depends on whether exactly one
    // models section resolves.
    int modelSections = 0;
    for (const auto& maker : makers)
        if (ini.GetSection(ModelsSectionName(maker.first, maker.second, platform))) ++modelSections;

    for (const auto& maker : makers) {
        IniSection* modelsSection = ini.GetSection(ModelsSectionName(maker.first, maker.second, platform));
        if (!modelsSection) continue;
        const CStdString manufacturer = ManufacturerName(maker.first, maker.second, modelSections == 1);
        for (const auto& printer : modelsSection->GetEntries()) {
            CStdString printerName = printer.first;
            InfScanner::StripQuotes(printerName);
            const CStdString install = FirstField(printer.second);
            // The install section's TJ_DRV_INFO names the section that holds this driver's TJ_DRV_
            // keys.
            const CStdString keysName = ini.GetValue(install, "TJ_DRV_INFO");
            IniSection* driverKeys = keysName.empty() ? nullptr : ini.GetSection(keysName);
            // An entry without a stream adds nothing, not even an empty model.
            CStdString stream;
            if (!driverKeys || !driverKeys->GetValue("TJ_DRV_TYPE", stream) || stream.empty()) continue;

            // "Foo PS" and "Foo PCL" both give model "Foo", found again by name and manufacturer
            // without regard to case, so each becomes a stream of one model.
            const CStdString modelName = InfScanner::StripDriverSuffix(printerName);
            PrinterModel* model = PrinterModel::Find(models, modelName, manufacturer);
            if (!model) model = models.Add(modelName, manufacturer);
            const CStdString netSupport = ini.GetValue(install, "TJ_DRV_NETSUPPORT");
            // A value of at least 1 replaces an earlier INF's NWLevel; 0, a negative or
            // non-numeric value leaves it as it was.
            if (std::atoi(netSupport.c_str()) >= 1) model->SetAttribute("NWLevel", netSupport);
            InfScanner::SetModelStream(*model, *driverKeys, printerName, inf, osTag);
        }
    }
}

// The values of the catalogue's manufacturer sections, folded, so that
// adding a model does not walk its manufacturer's whole section each time.
class ManufacturerValues {
public:
    bool Contains(IniSection& section, const CStdString& value) { return ValuesOf(section).count(FoldedName(value)) > 0; }
    void Add(IniSection& section, const CStdString& value) { ValuesOf(section).insert(FoldedName(value)); }
    void Forget(const CStdString& sectionName) { m_values.erase(FoldedName(sectionName)); }

private:
    // A set is built from the section's values on first use and then follows the section only
    // through Add.
    std::unordered_set<std::string>& ValuesOf(IniSection& section) {
        auto found = m_values.find(FoldedName(section.GetName()));
        if (found != m_values.end()) return found->second;
        std::unordered_set<std::string>& values = m_values[FoldedName(section.GetName())];
        for (const auto& entry : section.GetEntries()) values.insert(FoldedName(entry.second));
        return values;
    }

    std::unordered_map<std::string, std::unordered_set<std::string>> m_values;
};

void AddModel(IniFile& catalogue, const PrinterModel& model, int position, int& counter, ManufacturerValues& known) {
    CStdString key;
    // Position 2 gives key "NewPrinter2"; a name already among the section's values is not added
    // again.
    key.Format("%s%d", "NewPrinter", position);
    const CStdString manufacturer = model.GetManufacturer();
    IniSection* makerSection = catalogue.GetSection(manufacturer);
    // A new manufacturer gets its own section and a "manufacturer" entry "NewM<counter>"; with
    // counter starting at 1 these are NewM1, NewM2 and so on.
    if (!makerSection) {
        makerSection = new IniSection(manufacturer);
        catalogue.AddSection(makerSection);
        CStdString makerKey;
        makerKey.Format("%s%d", "NewM", counter);
        catalogue.GetOrCreateSection("manufacturer")->AddValue(makerKey, manufacturer);
        ++counter;
    }
    if (!known.Contains(*makerSection, model.GetName())) {
        makerSection->AddValue(key, model.GetName());
        known.Add(*makerSection, model.GetName());
    }
    // An existing section of the model's name is replaced whole, so INF data override the
    // catalogue file for that model. Any values cached under that name are dropped.
    if (catalogue.GetSection(model.GetName())) {
        catalogue.RemoveSection(model.GetName(), false);
        known.Forget(model.GetName());
    }
    catalogue.AddSection(model.ToIniSection());
}

}  // namespace

void InfScanner::BuildCatalogue(const std::vector<PathObject>& folders, const PathObject& cataloguePath,
                                IniFile& catalogue) {
    std::vector<PathObject> infs;
    for (const PathObject& folder : folders) FindInfFiles(folder, infs);
    MergeInfs(infs, cataloguePath, catalogue);
}

void InfScanner::FindInfFiles(PathObject folder, std::vector<PathObject>& infs) {
    folder.SetName("*.inf");
    for (FindFile find(folder); find.more; find.Next()) {
        if (find.IsDots() || (find.findData.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
        infs.push_back(find.GetPath());
    }
}

void InfScanner::MergeInfs(const std::vector<PathObject>& infs, const PathObject& cataloguePath, IniFile& catalogue) {
    PrinterModelList models;
    const ScanPlatform platform;
    for (const PathObject& inf : infs) ParseInfFile(inf, models, platform);
    // This runs only after every INF, so Name keys from all INFs count when a sole default stream
    // is picked.
    for (size_t i = 0; i < models.size(); ++i) models[i]->SetSingleDefaultDriver();

    if (!cataloguePath.GetFullPath().empty()) catalogue.Read(cataloguePath.GetFullPath());
    // This runs before the additions, so only sections already in the catalogue are rewritten.
    // Positions start at 0, giving NewPrinter0 first.
    ReadCatalogueModels(catalogue, infs);

    int counter = 1;
    ManufacturerValues known;
    for (size_t i = 0; i < models.size(); ++i) AddModel(catalogue, *models[i], static_cast<int>(i), counter, known);
}

void InfScanner::ParseInf(const PathObject& inf, PrinterModelList& models) {
    const ScanPlatform platform;
    ParseInfFile(inf, models, platform);
}

void InfScanner::SetModelStream(PrinterModel& model, IniSection& driverKeys, const CStdString& printerName,
                                PathObject inf, const CStdString& osTag) {
    CStdString stream, display;
    if (!driverKeys.GetValue("TJ_DRV_TYPE", stream) || stream.empty()) return;
    if (!driverKeys.GetValue("TJ_DRV_TYPE_DISPLAYSTR", display)) display = stream;
    stream.MakeUpper();
    display.MakeUpper();

    const int defaultLength = static_cast<int>(sizeof(kDefaultKey)) - 1;
    const int installLength = static_cast<int>(sizeof(kInstallKey)) - 1;
    for (const auto& entry : driverKeys.GetEntries()) {
        const CStdString key = Upper(entry.first);
        const int value = std::atoi(entry.second.c_str());
        if (key.Find(kDefaultKey) == 0) {
            // A key exactly five characters longer than the prefix carries its last four as a
            // language part; the separator itself is not checked. Any other length applies to all
            // languages. Example: "TJ_DRV_DEFAULT=1" for PS in an X64 INF sets "DefaultDriver.X64"
            // to "PS".
            const CStdString language =
                static_cast<int>(key.size()) == defaultLength + kLanguageSuffix ? key.Right(4) : CStdString();
            if (value >= 1) model.SetQualifiedAttribute("DefaultDriver", stream, language, osTag);
        } else if (key.Find(kInstallKey) == 0) {
            const CStdString language =
                static_cast<int>(key.size()) == installLength + kLanguageSuffix ? key.Right(4) : CStdString();
            // Non-numeric text also reads as 0. For example, "TJ_DRV_INSTALL=0" for PCL6 in a 2K
            // INF sets "PCL6.NOT.Supported.2K" to "1".
            if (value == 0) model.SetQualifiedAttribute(stream + ".NOT.Supported", "1", language, osTag);
        }
    }

    // Only the bare file name is stored here, and later INFs of this stream and platform replace
    // it.
    model.SetAttribute(stream + "Inf." + osTag, inf.GetName());
    SetModelInfPath(model, inf, stream, osTag);

    CStdString nameKey = stream + "Name", current;
    model.GetAttribute(current, nameKey);
    // A later entry whose name differs by more than case goes to "<stream>Name.<tag>". For
    // example, "Foo PS" from a 2K INF and then "Foo PS Series" from an X64 INF give PSName and
    // PSName.X64.
    if (!current.empty() && !current.EqualsNoCase(printerName.c_str())) nameKey += "." + osTag;
    model.SetAttribute(nameKey, printerName);

    const CStdString displayKey = stream + "Display." + osTag;
    model.GetAttribute(current, displayKey);
    // The first display text given for a stream and platform is kept.
    if (current.empty()) model.SetAttribute(displayKey, display);

    model.AddStream(stream);
}

void InfScanner::SetModelInfPath(PrinterModel& model, const PathObject& inf, const CStdString& stream,
                                 const CStdString& osTag) {
    const CStdString key = InfPathKey(stream, osTag);
    CStdString current;
    model.GetAttribute(current, key);
    if (ReplacesInfPath(current)) model.SetAttribute(key, inf.GetFullPath());
}

void InfScanner::SetSectionInfPath(IniSection& section, const PathObject& inf, const CStdString& stream,
                                   const CStdString& osTag) {
    const CStdString key = InfPathKey(stream, osTag);
    CStdString current;
    section.GetValue(key, current);
    if (ReplacesInfPath(current)) section.AddValue(key, inf.GetFullPath());
}

void InfScanner::AddModelToCatalogue(IniFile& catalogue, const PrinterModel& model, int position, int& counter) {
    // Each call folds the manufacturer section afresh; the caller keeps NewM numbers apart by
    // carrying counter between calls.
    ManufacturerValues known;
    AddModel(catalogue, model, position, counter, known);
}

void InfScanner::ReadCatalogueModels(IniFile& catalogue, const std::vector<PathObject>& infs) {
    std::vector<CStdString> manufacturers;
    // Model sections are reached only through listed manufacturers, so a model listed twice is
    // converted twice and an unlisted one not at all.
    if (IniSection* list = catalogue.GetSection("manufacturer")) {
        for (const auto& entry : list->GetEntries())
            if (!entry.second.empty()) manufacturers.push_back(entry.second);
    } else {
        manufacturers.push_back("Printer");
    }
    for (const CStdString& manufacturer : manufacturers) {
        IniSection* makerSection = catalogue.GetSection(manufacturer);
        if (!makerSection) continue;
        for (const auto& entry : makerSection->GetEntries())
            if (IniSection* modelSection = catalogue.GetSection(entry.second)) ConvertModelSection(*modelSection, infs);
    }
}

void InfScanner::ConvertModelSection(IniSection& section, const std::vector<PathObject>& infs) {
    bool psFound = false, pclFound = false;
    for (const auto& entry : section.GetEntries()) {
        const CStdString key = Upper(entry.first);
        // Keys like "PSInf.X64" qualify; "PSInfPath.X64" has no "INF." and is passed over.
        if (key.Find("INF.", 1) < 1 || entry.second.empty()) continue;
        // The platform part follows the last ".": "X64", "V64" and "V32" stay whole.
        const CStdString osTag = key.Mid(key.ReverseFind(".") + 1);
        PathObject path;
        // An Inf key whose file was not scanned is emptied. A found file sets "PSInfPath" or
        // "PCLInfPath"; every stream starting with "PCL", such as PCL6, shares the PCL key, and
        // other streams get no path.
        if (!SelectInfPath(infs, entry.second, osTag, path)) {
            section.AddValue(entry.first, "");
        } else if (key.Find("PS") == 0) {
            psFound = true;
            SetSectionInfPath(section, path, "PS", osTag);
        } else if (key.Find("PCL") == 0) {
            pclFound = true;
            SetSectionInfPath(section, path, "PCL", osTag);
        }
    }
    // Plain name keys of a family with no INF match are emptied, so a section without any Inf keys
    // loses all of them; their platform forms stay.
    if (psFound && pclFound) return;
    for (const auto& entry : section.GetEntries()) {
        const bool pclName = entry.first.EqualsNoCase("PCL6Name") || entry.first.EqualsNoCase("PCL5Name") ||
                             entry.first.EqualsNoCase("PCLName");
        if ((!pclFound && pclName) || (!psFound && entry.first.EqualsNoCase("PSName"))) section.AddValue(entry.first, "");
    }
}

bool InfScanner::SelectInfPath(const std::vector<PathObject>& infs, const CStdString& fileName, CStdString osTag,
                               PathObject& path) {
    std::vector<const PathObject*> candidates;
    for (const PathObject& inf : infs)
        if (inf.GetName().EqualsNoCase(fileName.c_str())) candidates.push_back(&inf);
    if (candidates.empty()) return false;

    const CStdString language = LanguageText();
    CStdString folder = osTag;
    if (osTag == "NT") folder = "WIN_NT.40";
    else if (osTag == "95") folder = "WIN_9X";
    else if (osTag == "2K") folder = "WIN_2000";

    // Starting from the first match, the walk stops once the choice holds both texts. A choice
    // lacking the language takes a candidate holding it; otherwise a choice lacking the folder
    // takes one holding that. Trace for 2K: A in WIN_NT.40 with the language, then B in WIN_2000
    // without it, ends at B. A later C in WIN_2000 with the language would then replace B.
    path = *candidates.front();
    for (const PathObject* candidate : candidates) {
        const CStdString chosen = Upper(path.GetFullPath());
        const CStdString other = Upper(candidate->GetFullPath());
        const bool chosenLanguage = chosen.Find(language.c_str()) >= 0;
        const bool chosenFolder = chosen.Find(folder.c_str()) >= 0;
        if (chosenLanguage && chosenFolder) break;
        if (!chosenLanguage && other.Find(language.c_str()) >= 0)
            path = *candidate;
        else if (!chosenFolder && other.Find(folder.c_str()) >= 0)
            path = *candidate;
    }
    return true;
}

CStdString InfScanner::StripDriverSuffix(const CStdString& printerName) {
    // The first suffix in list order that is found anywhere in the name cuts it there, so "Foo PS
    // Series" gives "Foo".
    for (const char* suffix : {" PS", " PCL", " XL", " (GDI)"}) {
        const int at = printerName.Find(suffix);
        if (at >= 0) return printerName.Left(at);
    }
    return printerName;
}

// The leading :: calls the free function rather than this member.
void InfScanner::StripQuotes(CStdString& text) { ::StripQuotes(text); }
