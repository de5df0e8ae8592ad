// The modules of this library that the layer provides itself, each with the
// layer's functions that Windows exports from it (see builtin_modules.cpp
// in kernel32, which lists them all).
#include "module_exports.h"
#include "winshim/modules.h"
#include "winshim/winspool/spooler.h"

namespace winshim::detail {

BuiltinModule WinspoolModule() {
    return {"winspool",
            "drv",
            {
                EXPORT(ClosePrinter),
                EXPORT(EnumJobsA),
                EXPORT(EnumPrinterDriversA),
                EXPORT(EnumPrintersA),
                EXPORT(GetPrinterA),
                EXPORT(GetPrintProcessorDirectoryA),
                EXPORT(GetPrinterDriverDirectoryA),
                EXPORT(OpenPrinterA),
                EXPORT(SetPrinterA),
            }};
}

}  // namespace winshim::detail
