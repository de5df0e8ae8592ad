// The driver catalogue ("Drivers.ini"): the printer manufacturers and models
// of the package, each model's driver streams with their Windows driver
// names, INF files, default stream, network-support level and the streams
// withheld per platform, and the package's scanners.
//
// The catalogue is INI text. Most queries take a catalogue and use the
// process-wide one when given null; the queries documented as reading "the
// process-wide catalogue" always do, whichever catalogue their caller walks.
#pragma once

#include <vector>

#include "CStdString.h"
#include "CStdStringList.h"
#include "IniFile.h"
#include "OSInfo.h"

class DriversIni {
public:
    // The process-wide catalogue, empty until Initialize or a scan of INF
    // files fills it.
    static IniFile& GetCatalogue();
    // The process-wide cache of known driver names, filled by the first
    // IsKnownDriver that uses it and never refreshed.
    static CStdStringList& GetDriverNameCache();

    // Adds the file to the catalogue and makes it the catalogue's file name.
    // False, with one log line, when it cannot be read.
    static bool Initialize(const CStdString& path, IniFile* catalogue = nullptr);

    // The language part of decorated keys: the Windows language code of the
    // current texts, four hexadecimal digits.
    static CStdString GetLanguageCode();
    // The platform part of decorated keys: "95", "NT", "V64", "X64", "V32" or "2K".
    static CStdString GetOsKey(const OSInfo& os);

    // Whether a trimmed "Scanners" value of the process-wide catalogue is the name.
    static bool IsScanner(const CStdString& name);

    // The "Manufacturer" values in key order, or "Printer" alone when the
    // catalogue has no such section.
    static void GetManufacturers(std::vector<CStdString>& manufacturers, IniFile* catalogue = nullptr);
    // The models of one manufacturer (empty: of all), in catalogue order; a
    // model listed twice is returned twice.
    static void GetModels(std::vector<CStdString>& models, const CStdString& manufacturer,
                          IniFile* catalogue = nullptr);

    // The first of key.language.platform, key.platform, key.language and key
    // that the model's section holds, even when its value is empty. False,
    // and value empty, when none does.
    static bool GetModelValue(CStdString& value, const CStdString& model, const CStdString& key, const OSInfo& os,
                              IniFile* catalogue = nullptr);
    static bool GetModelValueForThisOS(CStdString& value, const CStdString& model, const CStdString& key,
                                       IniFile* catalogue = nullptr);

    // Streams and their values, from the process-wide catalogue.
    // False when the stream's decorated "<stream>.NOT.Supported" is exactly 1.
    static bool IsStreamSupported(const CStdString& model, const CStdString& stream, const OSInfo& os);
    // The model's streams that are not withheld; false when the model or its
    // "Streams" key is missing.
    static bool GetStreams(const CStdString& model, std::vector<CStdString>& streams, const OSInfo& os);
    static bool GetSupportedStreams(const CStdString& model, std::vector<CStdString>& streams);
    // Decorated "DefaultDriver" for the running system.
    static bool GetDefaultDriver(CStdString& stream, const CStdString& model);

    // Per-stream values of one model section, for the running system; empty
    // when missing.
    static void GetStreamName(CStdString& name, const IniSection& section, const CStdString& stream);
    static void GetStreamOldName(CStdString& name, const IniSection& section, const CStdString& stream);
    // "<stream><key>.<platform>", else "<stream>.<key>", else empty.
    static void GetStreamKeyValue(CStdString& value, const IniSection& section, const CStdString& stream,
                                  const CStdString& platform, const CStdString& key);

    // An empty stream stands for the model's default stream; the caller's
    // text stays as it is.
    static bool GetStreamValue(const CStdString& model, CStdString stream, CStdString& value, const OSInfo& os,
                               const CStdString& key);
    static bool GetStreamInf(const CStdString& model, CStdString stream, CStdString& inf);
    static bool GetDriverName(const CStdString& model, CStdString stream, CStdString& name);

    // Driver-name questions over a catalogue (null: the process-wide one).
    // Whether some model's stream has that driver name or older name.
    static bool IsKnownDriver(const CStdString& driver, IniFile* catalogue = nullptr, CStdStringList* cache = nullptr);
    // The decorated "NWLevel" of the first model named so or having that
    // driver; -1 when there is none or it is empty.
    static int GetNWLevel(const CStdString& driver, IniFile* catalogue = nullptr);
    // Whether the driver's stream has an INF file name for the platform. The
    // models are walked in the given catalogue; the INF name is asked of the
    // process-wide one.
    static bool DriverHasInf(const CStdString& driver, const OSInfo& os, IniFile* catalogue = nullptr);
    static bool DriverHasInfForThisOS(const CStdString& driver, IniFile* catalogue = nullptr);
};
