// All components of the product by name, from install.map, plus the two
// entries "PRODUCT" (the system requirements) and "DRIVERS" (the driver
// folder of the running system).
#pragma once

#include <map>

#include "CStdString.h"
#include "ComponentInfo.h"
#include "InstallGuiApp.h"

class ComponentInfoMap {
public:
    // Reads install.map.
    ComponentInfoMap();
    ~ComponentInfoMap();
    ComponentInfoMap(const ComponentInfoMap&) = delete;
    ComponentInfoMap& operator=(const ComponentInfoMap&) = delete;

    // False (logged) when install.map or its "Components" section is missing.
    bool CreatingMap();
    // Adds the component and each of its dotted parents.
    void AddComponent(const CStdString& name);
    // Adds "PRODUCT" and "DRIVERS" and evaluates every entry, parents before
    // their children.
    void AddProductAndDrivers();

    // The entry of that name, created holding null when absent. The map owns
    // what its entries point to and frees them (once each) with itself; Set
    // frees the object it replaces.
    ComponentInfo*& operator[](const CStdString& name);
    // Stores an entry, freeing the one it replaces.
    void Set(const CStdString& name, ComponentInfo* info);
    // Null when there is no such entry.
    ComponentInfo* Find(const CStdString& name) const;

    typedef std::map<CStdString, ComponentInfo*> Entries;
    const Entries& GetEntries() const { return entries; }

private:
    // The entry's evaluation and, recursively, its sub-components' unless it
    // is unavailable.
    void Evaluate(const CStdString& name, std::map<CStdString, bool>& done);
    Entries entries;
};

// The system-requirements step of the start-up: builds a map when none is
// passed, evaluates it, works out whether the product needs administrator
// rights and sets the SYSREQ_* variables. True.
bool CheckProductRequirements(ComponentInfoMap* components, VariablesMap* variables);
