// The start-up sequence that a GUI program of the package runs before it
// builds any window: product configuration, log file name, language texts,
// driver catalogue and the product's variables.
#pragma once

#include "CStdString.h"
#include "PathObject.h"
#include "ProductIni.h"

class ComponentInfoMap;

// The application's variables: names to values, names compared without
// regard to case. The start-up adds entries and never removes any.
typedef NoCaseTextMap VariablesMap;

class InstallGuiApp {
public:
    // Runs the start-up: temporary folder, product.ini, log name (unless the
    // command line named the log), texts of the requested language (empty:
    // the user's), the catalogue ("Drivers.ini" when forced or asked by
    // product.ini, else the INF files of the driver folders) and the
    // variables of product.ini. Always true.
    static bool Initialize(const CStdString& language, VariablesMap* variables, bool force,
                           ComponentInfoMap* components);
    // Loads the texts and records the language they settled on as
    // "CurrentLanguage". Always true.
    static bool InitLanguage(const CStdString& language, VariablesMap* variables);
    // Fills the process-wide catalogue. Always true.
    static bool InitDriverCatalogue(bool useDriversIni);
    // Adds the "Variables" entries of product.ini that the map lacks; false
    // for a null map.
    static bool InitVariables(VariablesMap* variables);
    // The system-requirements step: runs the check that the component model
    // registered (SetSystemRequirementsCheck); true, also when none is.
    static bool CheckSystemRequirements(ComponentInfoMap* components, VariablesMap* variables);
    // The component model lives in a library above this one, so it hands its
    // check in; null removes it.
    typedef bool (*SystemRequirementsCheck)(ComponentInfoMap* components, VariablesMap* variables);
    static void SetSystemRequirementsCheck(SystemRequirementsCheck check);

    // Where the package keeps its configuration: beside the program's folder.
    static PathObject ConfigFolder(const char* name);
};
