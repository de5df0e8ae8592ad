// An install record of an earlier release of the package: the file
// "Tavfiles.log" in the System folder, the registry key
// HKLM\Software\Tarvion\UnstLog (a sub-key per section) or the sidecar
// "TavFiles.usr". Read, rewritten into the current naming and merged into an
// UninstallLog when that is opened.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "CStdString.h"
#include "IniFile.h"
#include "PathObject.h"
#include "win32.h"

class UninstallLog;

class OldUnstLog : public IniFile {
public:
    // The default old record file.
    OldUnstLog();
    explicit OldUnstLog(const PathObject& file);
    ~OldUnstLog() override;

    // The key that qualifies names ("No_OEM" until set).
    void SetProductKey(const CStdString& key) { productKey = key; }
    // The registry key, then the file (whose values win), then the fix-ups.
    void LoadOldLog();
    // The file, then the fix-ups.
    void LoadUserLog();
    // Merges every section, renamed, into the record.
    void ConvertTo(UninstallLog& record);
    // Deletes the registry key with everything below it and the file.
    void DeleteOldRecords();
    // Always true: a missing key is nothing to read.
    bool ReadFromRegistry();

private:
    void readRegistryValues(IniSection* section, HKEY key);
    CStdString mapSectionName(const CStdString& name) const;
    CStdString qualify(const CStdString& name) const;
    void convert(IniSection* section, UninstallLog& record);
    void markShared(const CStdString& sectionName, std::vector<CStdString>& path, std::set<std::string>& visited,
                    bool& cycleLogged);
    void applyFixups();
    // Moves one entry; the group-entry table names the parents that follow.
    void moveEntry(const CStdString& fromSection, const CStdString& fromKey, const CStdString& toSection,
                   const CStdString& toKey);
    CStdString format(const char* text) const;

    CStdString productKey;
    PathObject file;
};
