// Builds the driver catalogue from the package's printer INF files: every
// INF of the driver folders becomes printer models (one per model, with the
// streams of all INFs that list it), which are added to the catalogue as
// manufacturer and model sections. The catalogue is built in memory only.
//
// Besides the standard INF sections, the package's INFs carry keys of their
// own, all beginning with "TJ_DRV_".
#pragma once

#include <vector>

#include "CStdString.h"
#include "IniFile.h"
#include "PathObject.h"
#include "PrinterModel.h"

class InfScanner {
public:
    // Collects the INFs of the folders in order and merges them, after the
    // catalogue file when one is named, into the catalogue.
    static void BuildCatalogue(const std::vector<PathObject>& folders, const PathObject& cataloguePath,
                               IniFile& catalogue);
    // Appends the folder's "*.inf" files in the order of the search.
    static void FindInfFiles(PathObject folder, std::vector<PathObject>& infs);
    static void MergeInfs(const std::vector<PathObject>& infs, const PathObject& cataloguePath, IniFile& catalogue);
    // Adds or completes the models of one INF; an INF that is unreadable, not
    // of the package or not for this platform adds nothing.
    static void ParseInf(const PathObject& inf, PrinterModelList& models);
    // Records one stream of one printer entry.
    static void SetModelStream(PrinterModel& model, IniSection& driverKeys, const CStdString& printerName,
                               PathObject inf, const CStdString& osTag);
    // Sets "<stream>InfPath.<tag>" unless the path there already holds the
    // language text; the same on a catalogue section.
    static void SetModelInfPath(PrinterModel& model, const PathObject& inf, const CStdString& stream,
                                const CStdString& osTag);
    static void SetSectionInfPath(IniSection& section, const PathObject& inf, const CStdString& stream,
                                  const CStdString& osTag);
    // Writes one model as "NewPrinter<position>"; counter numbers the
    // manufacturers that this adds.
    static void AddModelToCatalogue(IniFile& catalogue, const PrinterModel& model, int position, int& counter);
    // Brings the INF keys of every model section of the catalogue up to date.
    static void ReadCatalogueModels(IniFile& catalogue, const std::vector<PathObject>& infs);
    static void ConvertModelSection(IniSection& section, const std::vector<PathObject>& infs);
    // The INF of that file name that best fits the language and the platform;
    // false, and path untouched, when the list has none of that name.
    static bool SelectInfPath(const std::vector<PathObject>& infs, const CStdString& fileName, CStdString osTag,
                              PathObject& path);
    // The printer name without its driver suffix (" PS", " PCL", " XL" or " (GDI)").
    static CStdString StripDriverSuffix(const CStdString& printerName);
    // Trims the text and removes one pair of enclosing double quotes.
    static void StripQuotes(CStdString& text);
};
