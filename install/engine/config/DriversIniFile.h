// A driver catalogue file of its own, with its own cache of driver names,
// apart from the process-wide catalogue.
#pragma once

#include "CStdString.h"
#include "CStdStringList.h"
#include "IniFile.h"

class DriversIniFile {
public:
    explicit DriversIniFile(const CStdString& path);
    DriversIniFile(const DriversIniFile&) = delete;
    DriversIniFile& operator=(const DriversIniFile&) = delete;

    // Adds the file to the object's catalogue; false when it cannot be read.
    bool Initialize(const CStdString& path);
    bool IsKnownDriver(const CStdString& driver);
    int GetNWLevel(const CStdString& driver);

private:
    IniFile m_catalogue;
    CStdStringList m_cache;
};
