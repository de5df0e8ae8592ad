// What the installer shows about each component of the product: whether it
// can be installed here (and why not), its languages, its disk space, whether
// it needs administrator rights and where it is already installed; and for
// the product as a whole, how the computer compares with its system
// requirements.
#pragma once

#include <map>
#include <vector>

#include "CStdString.h"
#include "PathObject.h"
#include "ProductIni.h"

class UninstallLog;

class ComponentInfo {
public:
    ComponentInfo() = default;
    // The map deletes its entries through this pointer type.
    virtual ~ComponentInfo() = default;

    void SetName(const CStdString& name) { fullName = name; }
    void SetCifFile(const CStdString& file) { cifFile = file; }

    // Availability, message, rights, disk space, languages and installed
    // folder.
    virtual void SetComponentInfo();
    void readCompStatus(const PathObject& cifPath);
    void readLangSupported();
    void readBaseDir();

    // Appends name unless an equal name (without regard to case) is there.
    void AddSubComponent(const CStdString& name);
    // Appends the sub-component names; true.
    bool GetSubComponents(std::vector<CStdString>& out) const;

    // The last part of the dotted full name.
    CStdString ShortName() const;

    // The folder that holds install.map, install.clm, product.ini and the CIF
    // files.
    static PathObject ConfigFile(const CStdString& name);

    CStdString fullName;
    CStdString baseDir;
    bool available = false;
    CStdString message;
    bool adminRightsRequired = true;
    std::vector<CStdString> languages;
    unsigned long diskSpace = 0;
    unsigned long diskSpace2 = 0;
    std::vector<CStdString> subComponents;
    CStdString cifFile;
};

class ProductStatus : public ComponentInfo {
public:
    // Reads the system requirements of product.ini.
    ProductStatus();

    // Compares the computer with the system requirements.
    void SetComponentInfo() override;
    // -1 not installable, 0 all met, 1 below a recommended value, 2 below an
    // acceptable value; also kept in status.
    int CheckStatus();

    // The decimal text of that part of a requirement, or empty.
    CStdString GetMinimum(const CStdString& name) const;
    CStdString GetAcceptable(const CStdString& name) const;
    CStdString GetRecommended(const CStdString& name) const;

    NoCaseTextMap systemRequirements;
    std::vector<CStdString> failed;
    std::vector<CStdString> belowRecommended;
    std::vector<CStdString> belowAcceptable;
    int status = 0;

private:
    // part 0 minimum, 1 acceptable, 2 recommended.
    CStdString RequirementPart(const CStdString& name, int part) const;
};

// The process's install record (GlobalUninstallLog), opened on the first call
// with the product key and older records converted (not deleted).
UninstallLog& ProcessInstallRecord();
// Empties the process's record, so the next call opens it again.
void ResetProcessInstallRecord();
