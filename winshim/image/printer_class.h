// Windows' own printer class files on a fresh image: "ntprint.inf" with the
// sections that printer INF files of other makers take through
// "Include=NTPRINT.INF" and "Needs=", and the core driver files it names,
// kept where that Windows version keeps them. Windows' own formats: what is
// read of them is said by their readers, the installer stand-in
// (standins/installgui/PrinterInf.h) and CabFileAction.
#pragma once

#include <string>
#include <vector>

namespace winshim::detail {

struct ImageFile {
    std::string path;  // Windows path, "C:\WINDOWS\inf\ntprint.inf" style
    std::string bytes;
};

enum class DriverCacheKind {
    // 2000 to 2003: "Driver Cache\<processor>\driver.cab", indexed by
    // "drvindex.inf" in the INF folder.
    kCabinet,
    // Vista: the driver store's "ntprint.inf_<processor>_neutral_<hash>"
    // package, its files in a processor folder beside its INF.
    kDriverStore,
};

// The core printer driver files that ntprint.inf lists, by the names that
// Windows gives them.
const std::vector<std::string>& CorePrinterDriverFiles();

// The files for one machine: windowsDir "C:\WINDOWS", infDir
// "C:\WINDOWS\inf", systemDir "C:\WINDOWS\system32". The core files are small stand-ins that name
// themselves and the processor they are for.
std::vector<ImageFile> PrinterClassFiles(DriverCacheKind kind, bool x64, const std::string& windowsDir,
                                         const std::string& infDir, const std::string& systemDir);

}  // namespace winshim::detail
