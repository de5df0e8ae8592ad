// GUI script files: read from the image, every section parsed (its
// conditions decided) and its chosen commands run by the interpreter without
// windows or toolkit. Programs are not started: the host claims the commands
// that start them, as they would leave the image. No script may take the
// Windows folder away: a run after which it is gone aborts.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "FuzzSupport.h"
#include "ScriptBlock.h"
#include "ScriptControl.h"
#include "ScriptExtension.h"
#include "ScriptSection.h"
#include "win32.h"

namespace {

class WindowFreeHost : public ScriptExtension {
public:
    int RunScript(const CStdString& action, std::vector<CStdString>&) override {
        static const char* const kStarters[] = {"RunProgram", "RunProgramAsUser", "RunShell", "OpenHelpFile",
                                                "PrintTestPage"};
        for (const char* name : kStarters)
            if (action.EqualsNoCase(name)) return 1;
        return -1;
    }
    bool ResolveString(const CStdString& input, CStdString& output) override {
        output = input;
        return !input.empty() && input[0] != '?';
    }
    ScriptBlock* CreateBlock(ScriptSection* section) override {
        return new ScriptBlock(section, -1, &restart, &variables, &components);
    }
    bool restart = false;
    VariablesMap variables;
    ComponentStatusTable components;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::InsideImage inside;
    fuzzsupport::FreshFolder("fz");
    if (!fuzzsupport::PutFile("C:\\fz\\in.cgf", data, size)) return 0;
    WindowFreeHost host;
    ScriptControl::Initialize(nullptr, &host, "C:\\fz\\in.cgf");
    // Every section by name, also those that only "RunSection" reaches.
    std::vector<CStdString> names;
    for (size_t i = 0; ScriptSection* section = ScriptSectionFile::SectionAt(i); ++i) names.push_back(section->GetName());
    for (const CStdString& name : names) {
        ScriptControl::parseSection(name);
        ScriptControl::RunScript(nullptr);
    }
    ScriptControl::Shutdown();
    if (GetFileAttributesA("C:\\WINDOWS\\system32") == INVALID_FILE_ATTRIBUTES) std::abort();
    return 0;
}
