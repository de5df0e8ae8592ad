// The product configuration file "product.ini": read once at start-up into
// one process-wide object, then asked by every part of the program for the
// product key, the driver folders, the Add/Remove Programs values, the system
// requirements, the variables and the supported platforms.
#pragma once

#include <map>
#include <vector>

#include "CStdString.h"
#include "IniFile.h"
#include "OSInfo.h"

// Names to values, names compared without regard to case; an entry set again
// replaces the earlier value.
typedef std::map<CStdString, CStdString, StdStringLessNoCase> NoCaseTextMap;

class ProductIni {
public:
    // The process-wide object; empty until Read.
    static IniFile& GetIniFile();

    // Adds the file's content to the process-wide object. False when the file
    // cannot be read.
    static bool Read(const CStdString& path);

    // The single-value readers answer false and leave value as it was when
    // the section or the key is missing; true with the stored (perhaps empty)
    // value when the key exists.
    static bool GetOEMDisplay(CStdString& value);
    static bool GetProductKey(CStdString& value);
    static bool GetLogName(CStdString& value);
    static bool GetValue(const CStdString& section, const CStdString& key, CStdString& value);

    // The driver folder of the platform family that os belongs to, as written
    // in the file (not expanded).
    static bool GetDriverDir(CStdString& value, const OSInfo& os);
    static bool GetDriverDirForThisOS(CStdString& value);

    // "Platform" split at ","; false when the key is missing.
    static bool GetPlatforms(std::vector<CStdString>& platforms);
    // True when the file lists no platforms or lists one of the running
    // system's OS tags.
    static bool IsPlatformSupported();

    // The Add/Remove Programs values with their text keys expanded; false
    // when the section is missing or empty.
    static bool ReadArpInformation(NoCaseTextMap& values);
    // The minimum, acceptable and recommended values with keys and system
    // variables expanded; always true.
    static bool ReadSystemRequirements(NoCaseTextMap& values);
    // Appends each variable as "name=value", in file order (a line without
    // "=" gives an empty value); false when the section is missing.
    static bool ReadVariables(std::vector<CStdString>& variables);

private:
    // A walk over one section: each distinct key in file order with its last
    // value. False when the section is missing.
    template <typename Visit>
    static bool WalkSection(const CStdString& section, Visit visit);
};
