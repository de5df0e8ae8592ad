#include "printer_class.h"

#include "cabinet_writer.h"

namespace winshim::detail {

namespace {

// Our own text of Windows' printer INF, limited to what printer INF files of
// other makers name: the install sections UNIDRV.OEM, PSCRIPT.OEM and
// TTFSUB.OEM, the data sections that fill DriverFile, ConfigFile and
// HelpFile, and their copy lists.
const char kNtprintInf[] =
    "; NTPRINT.INF: the printer class sections that other printer INF files\r\n"
    "; take with Include=NTPRINT.INF and Needs=.\r\n"
    "\r\n"
    "[Version]\r\n"
    "Signature=\"$Windows NT$\"\r\n"
    "Provider=%MS%\r\n"
    "ClassGUID={4D36E979-E325-11CE-BFC1-08002BE10318}\r\n"
    "Class=Printer\r\n"
    "\r\n"
    "[DestinationDirs]\r\n"
    "DefaultDestDir=66000\r\n"
    "\r\n"
    "[UNIDRV.OEM]\r\n"
    "CopyFiles=UNIDRV\r\n"
    "\r\n"
    "[UNIDRV_DATA]\r\n"
    "DriverFile=UNIDRV.DLL\r\n"
    "ConfigFile=UNIDRVUI.DLL\r\n"
    "HelpFile=UNIDRV.HLP\r\n"
    "\r\n"
    "[UNIDRV]\r\n"
    "UNIDRV.DLL\r\n"
    "UNIDRVUI.DLL\r\n"
    "UNIRES.DLL\r\n"
    "STDNAMES.GPD\r\n"
    "UNIDRV.HLP\r\n"
    "\r\n"
    "[TTFSUB.OEM]\r\n"
    "CopyFiles=@TTFSUB.GPD\r\n"
    "\r\n"
    "[PSCRIPT.OEM]\r\n"
    "CopyFiles=PSCRIPT\r\n"
    "\r\n"
    "[PSCRIPT_DATA]\r\n"
    "DriverFile=PSCRIPT5.DLL\r\n"
    "ConfigFile=PS5UI.DLL\r\n"
    "HelpFile=PSCRIPT.HLP\r\n"
    "\r\n"
    "[PSCRIPT]\r\n"
    "PSCRIPT5.DLL\r\n"
    "PS5UI.DLL\r\n"
    "PSCRIPT.HLP\r\n"
    "PSCRIPT.NTF\r\n"
    "\r\n"
    "[Strings]\r\n"
    "MS=\"Microsoft\"\r\n";

std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// A stand-in's content: its name and processor, so that a test can tell
// which cache a copy came from.
std::string StandIn(const std::string& name, const std::string& processor) {
    return name + ": Windows printer driver file for " + processor + "\r\n";
}

}  // namespace

const std::vector<std::string>& CorePrinterDriverFiles() {
    static const std::vector<std::string> files = {"UNIDRV.DLL",   "UNIDRVUI.DLL", "UNIRES.DLL", "STDNAMES.GPD",
                                                   "UNIDRV.HLP",   "TTFSUB.GPD",   "PSCRIPT5.DLL", "PS5UI.DLL",
                                                   "PSCRIPT.HLP", "PSCRIPT.NTF"};
    return files;
}

std::vector<ImageFile> PrinterClassFiles(DriverCacheKind kind, bool x64, const std::string& windowsDir,
                                         const std::string& infDir, const std::string& systemDir) {
    std::vector<ImageFile> out;
    out.push_back({infDir + "\\ntprint.inf", kNtprintInf});
    if (kind == DriverCacheKind::kCabinet) {
        // Windows stores the names in lower case, in the cabinet and in its index.
        const std::string processor = x64 ? "amd64" : "i386";
        std::vector<cabinet::Entry> entries;
        std::string index =
            "[Version]\r\nsignature=\"$Windows NT$\"\r\nCabFiles=driver\r\n\r\n[Cabs]\r\ndriver=driver.cab\r\n\r\n"
            "[driver]\r\n";
        for (const std::string& name : CorePrinterDriverFiles()) {
            entries.push_back({Lower(name), StandIn(name, processor)});
            index += Lower(name) + "\r\n";
        }
        out.push_back({infDir + "\\drvindex.inf", index});
        out.push_back({windowsDir + "\\Driver Cache\\" + processor + "\\driver.cab", cabinet::Write(entries)});
    } else {
        const std::string package = systemDir + "\\DriverStore\\FileRepository\\ntprint.inf_" +
                                    (x64 ? "amd64" : "x86") + "_neutral_4616fb1a8bc0c5dc";
        const std::string processor = x64 ? "Amd64" : "I386";
        out.push_back({package + "\\ntprint.inf", kNtprintInf});
        for (const std::string& name : CorePrinterDriverFiles())
            out.push_back({package + "\\" + processor + "\\" + Lower(name), StandIn(name, Lower(processor))});
    }
    return out;
}

}  // namespace winshim::detail
