/*
 * Wraps the static DriversIni queries around this object's own catalogue and driver-name cache,
 * never the process-wide ones.
 */
#include "DriversIniFile.h"

#include "DriversIni.h"

DriversIniFile::DriversIniFile(const CStdString& path) : m_catalogue(false), m_cache(CStdStringList::Unique) {
    // The constructor drops the read's result; call Initialize to see it.
    Initialize(path);
}

bool DriversIniFile::Initialize(const CStdString& path) { return DriversIni::Initialize(path, &m_catalogue); }

bool DriversIniFile::IsKnownDriver(const CStdString& driver) {
    return DriversIni::IsKnownDriver(driver, &m_catalogue, &m_cache);
}

int DriversIniFile::GetNWLevel(const CStdString& driver) { return DriversIni::GetNWLevel(driver, &m_catalogue); }
