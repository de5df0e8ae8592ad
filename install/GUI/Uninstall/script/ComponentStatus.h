// What an installer knows of each component it may install, for the script
// conditions that ask about components. Keys are upper-case component names;
// the entry "PRODUCT" carries the product's unmet requirements.
#pragma once
#include <map>
#include <vector>

#include "CStdString.h"
#include "PathObject.h"

class ComponentStatus {
public:
    PathObject path;
    bool installable = false;
    CStdString reason;
    int diskSpaceMB = 0;
    int tempSpaceMB = 0;
    int unmetRequirements = 0;
    std::vector<CStdString> failed;
    std::vector<CStdString> warnings;
    std::vector<CStdString> warnings2;

    const CStdString& GetReason() const { return reason; }
    const std::vector<CStdString>& GetFailed() const { return failed; }
    const std::vector<CStdString>& GetWarnings() const { return warnings; }
    const std::vector<CStdString>& GetWarnings2() const { return warnings2; }
};

typedef std::map<CStdString, ComponentStatus> ComponentStatusTable;
