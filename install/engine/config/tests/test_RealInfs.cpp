// Driver INF files written by others, read from the shared data folder and
// put into the test's machine image at run time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

#include "ConfigFixture.h"
#include "DriversIni.h"
#include "FileUtil.h"
#include "ImageFiles.h"
#include "InfScanner.h"
#include "Tokenizer.h"

namespace {

using configtest::ConfigTest;

// The folder of the real INF files: in the data folder beside the checkout,
// or in the one that COMPANION_DATA_DIR names.
std::string RealInfFolder() {
    // A variable that is set but empty counts as unset, because its first character is checked
    // before it is used.
    const char* data = std::getenv("COMPANION_DATA_DIR");
    return (data && *data ? std::string(data) : std::string(DATA_DIR)) + "/inf";
}

// Returns bare file names, not paths, of the folder's entries ending exactly in ".inf" or ".inx".
// The comparison is case-sensitive, so "X.INF" is not listed. directory_iterator throws when the
// folder is missing, so the test checks for the folder first.
std::vector<std::string> RealInfNames() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(RealInfFolder())) {
        const std::string ext = entry.path().extension().string();
        if (ext == ".inf" || ext == ".inx") names.push_back(entry.path().filename().string());
    }
    // Sorting makes the list independent of the order in which the file system enumerates entries.
    std::sort(names.begin(), names.end());
    return names;
}

// Only the little-endian byte order mark FF FE marks UTF-16. Big-endian text, or UTF-16 without
// the mark, is handled as single bytes.
bool IsUtf16(const std::string& bytes) { return bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE'; }

// The file's lines; UTF-16 units above 0xFF become '?'.
std::vector<std::string> Lines(const std::string& bytes) {
    std::string text;
    if (IsUtf16(bytes)) {
        // Starting at 2 skips the byte order mark. The bound i + 1 < size drops an odd trailing
        // byte instead of reading past the end.
        for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
            // Each unit is little-endian, low byte first. Bytes 41 00 give 0x0041, which becomes
            // 'A'. Bytes 13 20 give 0x2013, which becomes '?'.
            const unsigned unit = static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8;
            text += unit < 0x100 ? static_cast<char>(unit) : '?';
        }
    } else {
        text = bytes;
    }
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
        // Only '\n' ends a line. One trailing '\r' is stripped, so CRLF and LF files split alike,
        // while a lone '\r' stays inside the line.
        if (c == '\n') {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    // A last line without a newline is kept. A file ending in a newline gives no extra empty line,
    // but blank lines in the middle are kept.
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// Every line, the last one included, gets CRLF. For UTF-16, each byte becomes one code unit, so
// text from Lines keeps its characters up to 0xFF, and the '?' that replaced wider units stays
// '?'.
std::string Encode(const std::vector<std::string>& lines, bool utf16) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    if (!utf16) return text;
    std::u16string wide;
    // Going through unsigned char maps bytes 0x80–0xFF to units 0x80–0xFF instead of
    // sign-extending them to large values.
    for (char c : text) wide += static_cast<char16_t>(static_cast<unsigned char>(c));
    return imagefiles::Utf16Le(wide);
}

// Returns the lowercased name of a "[name]" line after leading blanks and tabs, and "" for any
// other line. For example, "  [Version] ; x" gives "version". A line of only blanks is erased
// whole, since find_first_not_of returns npos, and so gives "". A line "[]" also gives "", which
// is indistinguishable from a non-header line.
std::string Header(std::string line) {
    line.erase(0, line.find_first_not_of(" \t"));
    const size_t close = line.find(']');
    if (line.empty() || line[0] != '[' || close == std::string::npos) return "";
    std::string name = line.substr(1, close - 1);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

// The copy with the package's keys: a merged INF of 2000 and x64 whose
// install sections all name one driver-keys section of a PCL stream.
std::string WithPackageKeys(const std::string& bytes, const std::string& windowsPath) {
    // The original is put at windowsPath first because IniFile reads from a path, so its
    // Manufacturer and models sections can be parsed there.
    imagefiles::Put(windowsPath, bytes);
    IniFile original;
    original.Read(windowsPath.c_str());
    std::set<std::string> installs;
    // Each Manufacturer value names a models section and optional decorations. For example,
    // "Models,NTx86,NTamd64" gives the sections Models, Models.NTx86 and Models.NTamd64. A value
    // with no fields uses the key itself as the models section name.
    if (IniSection* makers = original.GetSection("Manufacturer")) {
        CStdString key, value;
        for (makers->Reset(); makers->GetCurrentValue(key, value); makers->Next()) {
            std::vector<CStdString> fields;
            Tokenizer(value.c_str(), ',', Tokenizer::Quoted | Tokenizer::TrimLeading).GetAllTokens(fields);
            if (fields.empty()) fields.push_back(key);
            std::vector<CStdString> sections{fields[0]};
            for (size_t i = 1; i < fields.size(); ++i) sections.push_back(fields[0] + "." + fields[i]);
            for (const CStdString& name : sections) {
                IniSection* models = original.GetSection(name);
                if (!models) continue;
                CStdString printer, line;
                for (models->Reset(); models->GetCurrentValue(printer, line); models->Next()) {
                    CStdString install;
                    // The first comma-separated field of each model line is its install section.
                    // It is lowercased so it matches what Header returns.
                    Tokenizer(line.c_str(), ',', Tokenizer::Quoted | Tokenizer::TrimLeading).NextToken(install);
                    std::string lowered = install;
                    for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                    if (!lowered.empty()) installs.insert(lowered);
                }
            }
        }
    }
    std::vector<std::string> lines;
    std::set<std::string> marked;
    // The original lines are copied one by one. The version keys go directly after the [Version]
    // header, and the TJ_Keys key goes directly after the header of each install section. Because
    // of the else-if, a section named "version" that is also an install section gets only the
    // version keys.
    for (const std::string& line : Lines(bytes)) {
        lines.push_back(line);
        const std::string header = Header(line);
        if (header == "version") {
            lines.push_back("TJ_DRV_OS=MERGED");
            lines.push_back("TJ_DRV_MERGED_OS=2000,X64");
        } else if (installs.count(header) && marked.insert(header).second) {
            lines.push_back("TJ_DRV_INFO=TJ_Keys");
        }
    }
    // Install sections that the models name but the file lacks are appended with the key, so every
    // install section collected above names TJ_Keys.
    for (const std::string& install : installs)
        if (!marked.count(install)) lines.insert(lines.end(), {"[" + install + "]", "TJ_DRV_INFO=TJ_Keys"});
    // The driver-keys section comes last. It names the PCL stream that every expected summary
    // shows.
    lines.insert(lines.end(), {"[TJ_Keys]", "TJ_DRV_TYPE=PCL"});
    // The copy keeps the source's encoding, so UTF-16 input yields UTF-16 output.
    return Encode(lines, IsUtf16(bytes));
}

// "maker: model, model | streams | decorated keys of the first model".
std::string Summary(const IniFile& catalogue) {
    // An empty catalogue gives "", which is what the expected columns hold for files that yield
    // nothing. Otherwise, makers are joined by "; " and every model is followed by ",". Streams
    // and dotted keys are gathered from every model's section, not only the first, and each set
    // prints sorted without duplicates. For example, one maker PRINTER with model "Bitmap Driver"
    // gives "PRINTER: Bitmap Driver, | PCL | PCLDisplay.2K PCLInf.2K PCLInfPath.2K".
    std::string out;
    if (catalogue.GetSections().empty()) return out;
    std::vector<CStdString> makers;
    DriversIni::GetManufacturers(makers, const_cast<IniFile*>(&catalogue));
    std::set<std::string> streams, keys;
    for (const CStdString& maker : makers) {
        std::vector<CStdString> models;
        DriversIni::GetModels(models, maker, const_cast<IniFile*>(&catalogue));
        out += (out.empty() ? "" : "; ") + maker + ":";
        for (const CStdString& model : models) {
            out += " " + model + ",";
            // A model without a section of its own name is still listed, but adds no streams or
            // keys.
            IniSection* section = catalogue.GetSection(model);
            if (!section) continue;
            CStdString key, value;
            for (section->Reset(); section->GetCurrentValue(key, value); section->Next()) {
                if (key == "Streams") streams.insert(value);
                // Find returns 0 for a leading dot and -1 for none, so only keys with a dot after
                // the first character count as decorated.
                if (key.Find(".") > 0) keys.insert(key);
            }
        }
    }
    out += " |";
    for (const std::string& s : streams) out += " " + s;
    out += " |";
    for (const std::string& k : keys) out += " " + k;
    return out;
}

// Each file as it is (no "TJ_DRV_" keys: skipped), then a copy with the
// package's keys: what comes out on a 32-bit and a 64-bit Windows XP. The
// models sections decorated for Windows versions after XP, or with an
// unexpanded "$ARCH$", serve neither, and of a key listed three times in
// "MANUFACTURER" only the last value counts.
TEST_F(ConfigTest, RealInfFiles) {
    // A checkout alone, without the data folder beside it, has none to read.
    if (!std::filesystem::is_directory(RealInfFolder()))
        GTEST_SKIP() << "the real INF files are not there: no folder " << RealInfFolder();
    // One row per file: its name in the folder, then the expected summary on the XP image and on
    // the XP64 image. An empty text means the merge produced nothing.
    struct Case {
        const char* file;
        const char* xp;
        const char* xp64;
    } cases[] = {
        {"audio__sysvad__tabletaudiosample.inf",
         "",
         ""},
        {"avstream__avshws__avshws.inf",
         "PRINTER: %avshws.DeviceDesc%, | PCL | PCLDisplay.2K PCLInf.2K PCLInfPath.2K",
         "PRINTER: %avshws.DeviceDesc%, | PCL | PCLDisplay.X64 PCLInf.X64 PCLInfPath.X64"},
        {"avstream__avssamp__avssamp.inf",
         "PRINTER: %avssamp.DeviceDesc%, | PCL | PCLDisplay.2K PCLInf.2K PCLInfPath.2K",
         "PRINTER: %avssamp.DeviceDesc%, | PCL | PCLDisplay.X64 PCLInf.X64 PCLInfPath.X64"},
        {"filesys__miniFilter__minispy__minispy.inf",
         "",
         ""},
        {"general__DCHU__osrfx2_DCHU_base__osrfx2_DCHU_base__osrfx2_DCHU_base.inx",
         "",
         ""},
        {"general__toaster__toastpkg__inf__autorun.inf",
         "",
         ""},
        {"general__toaster__toastpkg__inf__toastpkg.inf",
         "PRINTER: %ToasterDevice.DeviceDesc%, | PCL | PCLDisplay.2K PCLInf.2K PCLInfPath.2K",
         "PRINTER: %ToasterDevice.DeviceDesc%, | PCL | PCLDisplay.X64 PCLInf.X64 PCLInfPath.X64"},
        {"network__ndis__filter__netlwf.inf",
         "",
         ""},
        {"network__ndis__netvmini__6x__60__netvmini60.inf",
         "",
         ""},
        {"network__ndis__netvmini__6x__630__netvmini630.inf",
         "PRINTER: %NetVMini.DeviceDesc%, | PCL | PCLDisplay.2K PCLInf.2K PCLInfPath.2K",
         "PRINTER: %NetVMini.DeviceDesc%, | PCL | PCLDisplay.X64 PCLInf.X64 PCLInfPath.X64"},
        {"network__netadaptercx__netvadapter__um__netvadapterum.inf",
         "",
         ""},
        {"network__wlan__WDI__PLATFORM__WinInf__SDIO__x64__netrtwlans.inf",
         "",
         ""},
        {"pos__drivers__barcodescanner__SampleBarcodeScannerDrv.inf",
         "",
         ""},
        {"powerlimit__plclient__plclient.inf",
         "",
         ""},
        {"print__OEM Printer Customization Plug-in Samples__C++__PTPCPlPr__install__ptpcplpr.inf",
         "PRINTER: UniDrv PT/PC Plugin Provider, | PCL | PCLDisplay.2K PCLInf.2K PCLInfPath.2K",
         "PRINTER: UniDrv PT/PC Plugin Provider, | PCL | PCLDisplay.X64 PCLInf.X64 PCLInfPath.X64"},
        {"print__OEM Printer Customization Plug-in Samples__C++__bitmap.inf",
         "PRINTER: Bitmap Driver, | PCL | PCLDisplay.2K PCLInf.2K PCLInfPath.2K",
         "PRINTER: Bitmap Driver, | PCL | PCLDisplay.X64 PCLInf.X64 PCLInfPath.X64"},
        {"print__OEM Printer Customization Plug-in Samples__C++__gdl__res__gdlsmpl.inf",
         "PRINTER: GDL Sample, | PCL | PCLDisplay.2K PCLInf.2K PCLInfPath.2K",
         "PRINTER: GDL Sample, | PCL | PCLDisplay.X64 PCLInf.X64 PCLInfPath.X64"},
        {"print__OEM Printer Customization Plug-in Samples__C++__oemdll.inf",
         "PRINTER: PostScript WaterMark Sample, Unidrv WaterMark Sample, OEM PostScript Customization Sample, OEM Unidrv Customization Sample, OEM UI Customization Sample (PS), OEM UI Customization Sample (Unidrv), | PCL | PCLDisplay.2K PCLInf.2K PCLInfPath.2K",
         "PRINTER: PostScript WaterMark Sample, Unidrv WaterMark Sample, OEM PostScript Customization Sample, OEM Unidrv Customization Sample, OEM UI Customization Sample (PS), OEM UI Customization Sample (Unidrv), | PCL | PCLDisplay.X64 PCLInf.X64 PCLInfPath.X64"},
        {"print__OEM Printer Customization Plug-in Samples__C++__oemprean.inf",
         "PRINTER: OEM Pre-Analysis sample, | PCL | PCLDisplay.2K PCLInf.2K PCLInfPath.2K",
         "PRINTER: OEM Pre-Analysis sample, | PCL | PCLDisplay.X64 PCLInf.X64 PCLInfPath.X64"},
        {"print__OEM Printer Customization Plug-in Samples__C++__uisamples.inf",
         "PRINTER: OEM Custom UI Plugin, OEM Custom Help, | PCL | PCLDisplay.2K PCLInf.2K PCLInfPath.2K",
         "PRINTER: OEM Custom UI Plugin, OEM Custom Help, | PCL | PCLDisplay.X64 PCLInf.X64 PCLInfPath.X64"},
        {"print__OEM Printer Customization Plug-in Samples__C++__uniuirep__res__uniuirep.inf",
         "PRINTER: Unidrv Full UI Replacement Sample, | PCL | PCLDisplay.2K PCLInf.2K PCLInfPath.2K",
         "PRINTER: Unidrv Full UI Replacement Sample, | PCL | PCLDisplay.X64 PCLInf.X64 PCLInfPath.X64"},
        {"print__OEM Printer Customization Plug-in Samples__C++__winxp.inf",
         "PRINTER: Themed OEM UI (Unidrv), Themed OEM UI (PScript5), PS Standard UI Replacement, | PCL | PCLDisplay.2K PCLInf.2K PCLInfPath.2K",
         "PRINTER: Themed OEM UI (Unidrv), Themed OEM UI (PScript5), PS Standard UI Replacement, | PCL | PCLDisplay.X64 PCLInf.X64 PCLInfPath.X64"},
        {"print__XPSDrvSmpl__install__xdsmpl.inf",
         "PRINTER: XPSDrv Sample Driver, | PCL | PCLDisplay.2K PCLInf.2K PCLInfPath.2K",
         "PRINTER: XPSDrv Sample Driver, | PCL | PCLDisplay.X64 PCLInf.X64 PCLInfPath.X64"},
        {"print__XpsRasFilter__install__xpsrassmpl.inf",
         "",
         ""},
        {"print__autoconfig__AutoCnfg.inf",
         "PRINTER: Unidrv AutoConfiguration Sample, PScript5 AutoConfiguration Sample, | PCL | PCLDisplay.2K PCLInf.2K PCLInfPath.2K",
         "PRINTER: Unidrv AutoConfiguration Sample, PScript5 AutoConfiguration Sample, | PCL | PCLDisplay.X64 PCLInf.X64 PCLInfPath.X64"},
        {"print__v4PrintDriverSamples__v4PrintDriver-HostBasedSampleDriver__usb_host_based_sample.inf",
         "PRINTER: USB Host Based Sample Driver, | PCL | PCLDisplay.2K PCLInf.2K PCLInfPath.2K",
         "PRINTER: USB Host Based Sample Driver, | PCL | PCLDisplay.X64 PCLInf.X64 PCLInfPath.X64"},
        {"storage__class__cdrom__src__cdrom.inf",
         "",
         ""},
        {"storage__class__disk__src__diskdev.inf",
         "PRINTER: %GenDisk.DeviceDesc%, %GenOptical.DeviceDesc%, | PCL | PCLDisplay.2K PCLInf.2K PCLInfPath.2K",
         "PRINTER: %GenDisk.DeviceDesc%, %GenOptical.DeviceDesc%, | PCL | PCLDisplay.X64 PCLInf.X64 PCLInfPath.X64"},
        {"storage__miniports__lsi_u3__src__lsi_u3.inf",
         "PRINTER: %DevDesc1%, %DevDesc2%, | PCL | PCLDisplay.2K PCLInf.2K PCLInfPath.2K",
         "PRINTER: %DevDesc1%, %DevDesc2%, | PCL | PCLDisplay.X64 PCLInf.X64 PCLInfPath.X64"},
        {"storage__sfloppy__src__sfloppy.inf",
         "PRINTER: %sfloppy_devdesc%, | PCL | PCLDisplay.2K PCLInf.2K PCLInfPath.2K",
         "PRINTER: %sfloppy_devdesc%, | PCL | PCLDisplay.X64 PCLInf.X64 PCLInfPath.X64"},
        {"thermal__simsensor__simsensor.inf",
         "",
         ""},
        {"tools__dv__samples__DV-FailDriver-WDM__driver__defect_toastmon.inf",
         "",
         "PRINTER: %Defect_ToastMon.DRVDESC%, | PCL | PCLDisplay.X64 PCLInf.X64 PCLInfPath.X64"},
        {"usb__UcmCxUcsi__UcmCxUcsi.inf",
         "",
         ""},
        {"usb__kmdf_fx2__driver__osrusbfx2.inx",
         "",
         ""},
        {"video__KMDOD__Sample__sampledisplay.inf",
         "PRINTER: %SampleDeviceName%, | PCL | PCLDisplay.2K PCLInf.2K PCLInfPath.2K",
         "PRINTER: %SampleDeviceName%, | PCL | PCLDisplay.X64 PCLInf.X64 PCLInfPath.X64"},
    };
    // The table must name exactly the folder's files. A file added to the folder, or missing from
    // it, fails here, and EXPECT lets the remaining checks still run.
    std::set<std::string> listed;
    for (const Case& c : cases) listed.insert(c.file);
    const std::vector<std::string> names = RealInfNames();
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), listed);

    // Every file runs twice. UseImage selects the machine image before any file is put into it.
    for (const bool x64 : {false, true}) {
        UseImage(x64 ? "XP64" : "XP");
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(x64 ? "XP64 " : "XP ") + c.file);
            const std::string bytes = testsupport::ReadFileBytes(RealInfFolder() + "/" + c.file);
            // An empty read makes ASSERT return from the whole test, not only from this file's
            // iteration.
            ASSERT_FALSE(bytes.empty());
            IniFile catalogue;
            // The file as it is must add no sections. This is checked before the copy is merged
            // into the same catalogue, so the summary below reflects only the copy.
            imagefiles::Put("C:\\real\\plain.inf", bytes);
            InfScanner::MergeInfs({PathObject("C:\\real\\plain.inf")}, PathObject(), catalogue);
            EXPECT_TRUE(catalogue.GetSections().empty());
            // orig.inf is where WithPackageKeys parks the original to parse it, and keys.inf
            // receives the marked copy that gets merged.
            imagefiles::Put("C:\\real\\keys.inf", WithPackageKeys(bytes, "C:\\real\\orig.inf"));
            InfScanner::MergeInfs({PathObject("C:\\real\\keys.inf")}, PathObject(), catalogue);
            // Selects the column for the current image. A difference shows the file name and image
            // through the scoped trace.
            EXPECT_EQ(Summary(catalogue), x64 ? c.xp64 : c.xp);
        }
    }
}

}  // namespace
