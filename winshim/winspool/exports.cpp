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
                EXPORT(AddMonitorA),
                EXPORT(AddPortA),
                EXPORT(AddPrinterA),
                EXPORT(AddPrinterDriverA),
                EXPORT(AddPrinterDriverExA),
                EXPORT(ClosePrinter),
                EXPORT(DeleteMonitorA),
                EXPORT(DeletePortA),
                EXPORT(DeletePrinter),
                EXPORT(DeletePrinterDriverA),
                EXPORT(DeletePrinterDriverExA),
                EXPORT(EndDocPrinter),
                EXPORT(EndPagePrinter),
                EXPORT(EnumJobsA),
                EXPORT(EnumMonitorsA),
                EXPORT(EnumPortsA),
                EXPORT(EnumPrinterDriversA),
                EXPORT(EnumPrintersA),
                EXPORT(GetDefaultPrinterA),
                EXPORT(GetPrinterA),
                EXPORT(GetPrintProcessorDirectoryA),
                EXPORT(GetPrinterDriverDirectoryA),
                EXPORT(OpenPrinterA),
                EXPORT(SetDefaultPrinterA),
                EXPORT(SetPrinterA),
                EXPORT(StartDocPrinterA),
                EXPORT(StartPagePrinter),
                EXPORT(WritePrinter),
                EXPORT(XcvDataW),
            }};
}

}  // namespace winshim::detail
