// The system libraries that the layer provides itself, kernel32 first. Each
// library's folder makes the tables of its own modules (exports.cpp).
#include "modules_internal.h"

namespace winshim::detail {

BuiltinModule Kernel32Module();
BuiltinModule Advapi32Module();
BuiltinModule Shell32Module();
BuiltinModule Ole32Module();
BuiltinModule Oleaut32Module();
BuiltinModule WinspoolModule();
BuiltinModule UnicowsModule();
BuiltinModule SetupapiModule();
BuiltinModule Lz32Module();
BuiltinModule Cfgmgr32Module();
BuiltinModule NewdevModule();
BuiltinModule User32Module();
BuiltinModule VersionModule();
BuiltinModule Gdi32Module();
BuiltinModule ShlwapiModule();
BuiltinModule MprModule();
BuiltinModule Ws2_32Module();
BuiltinModule SfcModule();

const std::vector<BuiltinModule>& BuiltinModules() {
    static const std::vector<BuiltinModule> modules = {
        Kernel32Module(),
        Advapi32Module(),
        Shell32Module(),
        Ole32Module(),
        Oleaut32Module(),
        WinspoolModule(),
        UnicowsModule(),
        SetupapiModule(),
        Lz32Module(),
        Cfgmgr32Module(),
        NewdevModule(),
        User32Module(),
        VersionModule(),
        Gdi32Module(),
        ShlwapiModule(),
        MprModule(),
        Ws2_32Module(),
        SfcModule(),
    };
    return modules;
}

}  // namespace winshim::detail
