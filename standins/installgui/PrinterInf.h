// A printer driver installed from an INF file as Windows' printer class
// installer does it, for printer INF files written for Windows 2000 and
// later:
// - the model's install section comes from the models section that
//   [Manufacturer] names, decorated for this system where the INF offers
//   a decoration that fits ("NTx86", "NTamd64", with or without a version);
// - "Include=" names Windows' own INF files, read from Windows' INF folder;
//   "Needs=" names sections of them (or of the INF itself) whose "CopyFiles="
//   add files; "DataSection=" names a section (of the INF or an included one)
//   that gives DriverFile, ConfigFile, HelpFile and DataFile where the install
//   section does not; DriverFile and DataFile default to the install
//   section's name, ConfigFile to DriverFile;
// - "CopyFiles=" takes "@FILE" and names of file-list sections (the first
//   field of each line, in the INF that holds the directive);
// - every file copied that is not the driver, data, configuration or help
//   file is a dependent file;
// - each file is taken from the INF's folder first (in the sub-folder that
//   [SourceDisksNames] and [SourceDisksFiles], decorated for the processor or
//   not, give it, else the folder itself; in each the file itself, else its
//   compressed form as driver media carry it, the name with its last
//   character replaced by "_", expanded under the plain name), then from
//   Windows' driver cache:
//   on Windows 2000 to 2003 the cabinet that "drvindex.inf" in the INF folder
//   names for the file, in the processor's folder ("i386", "amd64") of the
//   "DriverCachePath" that the key
//   HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Setup holds; from Vista on the driver store's "ntprint.inf*" package, in
//   its processor folder ("I386", "Amd64");
// - the driver is added for this system's own environment at level 6 with
//   the INF's DriverVer (AddPrinterDriverExA with APD_COPY_NEW_FILES), which
//   copies the files into the versioned printer-driver folder; files taken
//   out of a cabinet or a compressed file are expanded into a folder of
//   their own in the temporary folder, removed again afterwards;
// - a driver of that name that is installed with a DriverVer that ranks
//   above the INF's (a later date, else on the same date a higher version)
//   is not replaced by the older one: it stays as it is, its files and its
//   record, as Windows keeps a newer driver unless asked.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "CStdString.h"

class IniFile;

class PrinterInf {
public:
    // What the INF gives for one model: the file names, each with the full
    // path it is taken from once Install found it.
    struct Driver {
        CStdString name;
        CStdString driverFile, dataFile, configFile, helpFile;
        std::vector<CStdString> dependentFiles;
    };

    // A DriverVer ("mm/dd/yyyy[,w.x.y.z]") as the spooler keeps it: the date
    // as a FILETIME's number, the version's four parts 16 bits each, the
    // first highest. 0 for what is missing. Ranked by date, then version.
    struct DriverVer {
        uint64_t date = 0, version = 0;
        bool RanksAbove(const DriverVer& other) const {
            return date != other.date ? date > other.date : version > other.version;
        }
        // As an INF writes it: "06/30/2006, 2.0.0.0".
        CStdString Text() const;
        // False when the text is no DriverVer (out then unchanged).
        static bool Parse(const CStdString& text, DriverVer& out);
    };

    explicit PrinterInf(const CStdString& infPath);
    ~PrinterInf();
    PrinterInf(const PrinterInf&) = delete;
    PrinterInf& operator=(const PrinterInf&) = delete;

    // False, with a log line, when the INF could not be read.
    bool IsRead() const { return m_read; }
    // The model names that the INF offers this system, in its order.
    std::vector<CStdString> Models() const;
    // The driver of the model (its description in a models section,
    // compared without case); false, with a log line "PrinterInf::Resolve:
    // ..." and tab-indented details, when the model, a needed section, an
    // included INF or a file-list section is missing.
    bool Resolve(const CStdString& model, Driver& out) const;
    // The DriverVer of the INF's [Version] section; 0s when it gives none
    // that reads (a line that is there but cannot be read is logged).
    DriverVer Version() const;
    // Resolves the model and adds its driver under driverName with the files
    // found as above; false with a log line "PrinterInf::Install: ..." when a
    // file is nowhere (error ERROR_FILE_NOT_FOUND left), its compressed form
    // cannot be expanded (the expansion's error left) or the spooler refuses
    // the driver (its error left). True, with a log line and nothing
    // changed, when the driver installed under driverName ranks above the
    // INF's.
    bool Install(const CStdString& model, const CStdString& driverName) const;
    // What Install of the resolved driver under driverName would leave in
    // the driver folder listed by no driver: the files of the installed
    // driver of that name (this system's own environment) that the offered
    // one no longer lists, that no other driver of that folder lists and
    // that are not Windows' own, as full paths. Empty when no driver of that
    // name is installed or it ranks above the INF's (Install keeps it).
    std::vector<CStdString> DroppedFiles(const Driver& offered, const CStdString& driverName) const;

private:
    CStdString m_path;
    CStdString m_folder;
    std::unique_ptr<IniFile> m_inf;
    bool m_read;
};
