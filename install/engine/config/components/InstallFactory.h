// The factory interface of the component model: components from their CIF
// description, single actions from a keyword. What it makes belongs to the
// caller.
#pragma once

#include <vector>

#include "CStdString.h"

class Action;
class CifFile;
class IniFile;
class InstallComponent;

class InstallFactory {
public:
    virtual ~InstallFactory();
    // A component with its five action sets, from a dotted full name
    // (optionally "#" and an instance name) and its CIF file; null on failure.
    virtual InstallComponent* doMake(const CStdString& name, CifFile* cif) = 0;
    // The action that the keyword names, made from the arguments; null for a
    // keyword that names none.
    virtual Action* makeAction(CStdString keyword, std::vector<CStdString> args) = 0;
};

// The install input script of the process: a section per component (its
// "Language" among others) and an "Install" section. Set by the host of an
// install run; null when there is none.
extern IniFile* EngineScript;
