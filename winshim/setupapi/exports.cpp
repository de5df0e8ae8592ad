// The modules of this library that the layer provides itself, each with the
// layer's functions that Windows exports from it (see builtin_modules.cpp
// in kernel32, which lists them all).
#include "module_exports.h"
#include "winshim/setupapi.h"
#include "winshim/setupapi/devices.h"
#include "winshim/setupapi/infinfo.h"
#include "winshim/setupapi/oeminf.h"

namespace winshim::detail {

// Builds the setupapi entry from the module's name, its extension and its export list. Each item
// is made by EXPORT from one of the layer's functions declared in the headers included above.
BuiltinModule SetupapiModule() {
    return {"setupapi",
            "dll",
            {
                EXPORT(SetupDecompressOrCopyFileA),
                EXPORT(SetupDiCallClassInstaller),
                EXPORT(SetupDiCreateDeviceInfoA),
                EXPORT(SetupDiCreateDeviceInfoList),
                EXPORT(SetupDiDestroyDeviceInfoList),
                EXPORT(SetupDiEnumDeviceInfo),
                EXPORT(SetupDiGetClassDevsA),
                EXPORT(SetupDiGetDeviceInstanceIdA),
                EXPORT(SetupDiGetDeviceRegistryPropertyA),
                EXPORT(SetupDiGetINFClassA),
                EXPORT(SetupDiOpenDevRegKey),
                EXPORT(SetupDiSetDeviceRegistryPropertyA),
                EXPORT(SetupGetFileCompressionInfoA),
                EXPORT(SetupGetFileCompressionInfoExA),
                EXPORT(SetupCloseInfFile),
                EXPORT(SetupCopyOEMInfA),
                EXPORT(SetupGetInfInformationA),
                EXPORT(SetupIterateCabinetA),
                EXPORT(SetupOpenInfFileA),
                EXPORT(SetupQueryInfOriginalFileInformationA),
            }};
}

// cfgmgr32 gets a one-item export list, CM_Get_DevNode_Status, in the same three-part form.
BuiltinModule Cfgmgr32Module() { return {"cfgmgr32", "dll", {EXPORT(CM_Get_DevNode_Status)}}; }

// newdev has an empty export list. Unlike the setupapi and cfgmgr32 entries, it also fills a
// fourth member with one pair of a number and a text.
BuiltinModule NewdevModule() { return {"newdev", "dll", {}, {{2040, "Found New Hardware Wizard"}}}; }

}  // namespace winshim::detail
