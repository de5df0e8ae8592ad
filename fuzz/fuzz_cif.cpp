// Component description files: a CIF file and an input script (two parts of
// the input) read, the defines evaluated, every section read through them,
// the requirement statements checked and the action lists picked as the
// component factory does.
#include <cstdint>
#include <string>
#include <vector>

#include "CStdStringList.h"
#include "CifExtReq.h"
#include "CifFile.h"
#include "FuzzSupport.h"
#include "IniFile.h"

namespace {

// Enough to reach every kind of section without a walk that only repeats.
const size_t kMaxSections = 64;

bool EndsWith(const CStdString& text, const char* suffix, CStdString& stem) {
    const CStdString s = suffix;
    if (text.size() < s.size() || !CStdString(text.Right(static_cast<int>(s.size()))).EqualsNoCase(s.c_str()))
        return false;
    stem = text.Left(static_cast<int>(text.size() - s.size()));
    return true;
}

void CheckComponent(CifFile& cif, const CStdString& component) {
    cif.SetComponentName(component);
    cif.GetInstallDir(component);
    if (CifExtReq* requirements = cif.GetExtReq(component, "_ExtReq")) {
        if (requirements->isValid()) requirements->IsExtReqSatisfied();
        CStdString message;
        requirements->GetErrorMessage(message);
        std::vector<CStdString> labels;
        requirements->GetLabels(labels);
    }
    for (const char* suffix : {"_Actions", "_Cleanup", "_PreInstall", "_PostInstall", "_Uninstall"}) {
        CStdStringList actions;
        cif.GetActions(component, suffix, actions, true);
    }
    if (CifSection* main = cif.getSection(component)) {
        CStdString value;
        main->GetLabelledValue("Requires", value);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::InsideImage inside;
    fuzzsupport::FreshFolder("fz");
    const std::vector<std::string> parts = fuzzsupport::Parts(data, size, 2);
    if (!fuzzsupport::PutFile("C:\\fz\\comp.cif", parts[0]) || !fuzzsupport::PutFile("C:\\fz\\input.isf", parts[1]))
        return 0;
    IniFile script(false);
    script.Read("C:\\fz\\input.isf");
    CifFile cif(true);
    cif.SetFileName("C:\\fz\\comp.cif");
    cif.Read("C:\\fz\\comp.cif");
    cif.SetLanguage(script.GetValue("Install", "Language"));
    cif.InitDefines(&script);

    std::vector<CStdString> names;
    for (IniSection* section : cif.GetSections()) {
        if (names.size() == kMaxSections) break;
        names.push_back(section->GetName());
    }
    for (const CStdString& name : names) {
        // Every value, with its define references substituted.
        if (CifSection* section = cif.getSection(name)) {
            CStdString key, value;
            section->Reset();
            for (int n = 0; n < 64 && section->GetCurrentValue(key, value); ++n) section->Next();
        }
        CStdString component;
        if (EndsWith(name, "_ExtReq", component) || EndsWith(name, "_Actions", component))
            CheckComponent(cif, component);
        else
            CheckComponent(cif, name);
    }
    // A component named by its dotted path and instance.
    if (!names.empty()) CheckComponent(cif, "Printers." + names.front() + "#One");
    cif.ReleaseDefines();
    return 0;
}
