// Writes the binary seeds of the fuzz targets (archives, compressed files,
// links, version resources, IPC records, printer replies, AVI files) and the
// inputs of several parts made of the sample package's files and the templates
// of the framework's tests into FOLDER/<target>/:
//   make_seeds FOLDER
// The text seeds are kept as files under fuzz/seeds.
#include <zip.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "AviTestFiles.h"
#include "IpcHandler.h"
#include "ReplyBytes.h"
#include "shelllink_format.h"
#include "test_decompress_support.h"
#include "test_files_pe.h"

namespace fs = std::filesystem;

namespace {

// Parent folders are made first, so each target's subfolder exists; the result is the stream's
// state after writing, so a failed open or write yields false, which main folds into ok.
bool Write(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// A file that cannot be opened reads as an empty string, since the failed stream yields no
// characters.
std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An archive of the given entries, stored (level 0) or deflated.
std::string Zip(const fs::path& scratch, const std::vector<std::pair<std::string, std::string>>& entries, int level) {
    // The archive is built in a scratch file, read back and removed; when the archive cannot be
    // opened, an empty string is returned and Write still writes it as an empty seed.
    zipFile zip = zipOpen64(scratch.c_str(), APPEND_STATUS_CREATE);
    if (!zip) return "";
    for (const auto& [name, bytes] : entries) {
        zip_fileinfo info{};
        info.tmz_date.tm_year = 2007;
        info.tmz_date.tm_mon = 5;
        info.tmz_date.tm_mday = 14;
        // Level 0 gives method 0 (stored); any other level gives Z_DEFLATED at that level; entries
        // carry no extra fields and no comment, and a name ending in "/", such as "dir/", is a
        // directory entry with no contents.
        zipOpenNewFileInZip(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, level ? Z_DEFLATED : 0, level);
        zipWriteInFileInZip(zip, bytes.data(), static_cast<unsigned>(bytes.size()));
        zipCloseFileInZip(zip);
    }
    // The archive is only read back after zipClose has finished writing it.
    zipClose(zip, nullptr);
    const std::string bytes = Read(scratch);
    fs::remove(scratch);
    return bytes;
}

// The seed is the raw in-memory image of an IpcMessage, so its size and layout follow the
// struct's.
std::string Record(int type, const std::string& text, int value) {
    IpcMessage message;
    // Zeroing everything first makes the bytes past the text, and any padding, zero, so the same
    // seed comes out each run.
    std::memset(&message, 0, sizeof message);
    message.type = type;
    message.SetText(text);
    message.value = value;
    return std::string(reinterpret_cast<const char*>(&message), sizeof message);
}

// The files joined into one input of several parts, as FuzzSupport's Parts
// splits them.
std::string Joined(const std::vector<std::string>& parts) {
    std::string out;
    // The separator goes before every part but the first: {"a", "b"} gives "a\n----8<----\nb".
    for (size_t i = 0; i < parts.size(); ++i) out += (i ? "\n----8<----\n" : "") + parts[i];
    return out;
}

// A package file that is missing reads as empty, and its seed is still written.
std::string Package(const std::string& file) { return Read(fs::path(SAMPLE_PACKAGE) / "install" / "config" / file); }

std::string Template(const std::string& file) { return Read(fs::path(TEMPLATE_DATA) / file); }

// A package's printer INF of the kind that the scan of the driver folders reads.
const char kPackageInf[] =
    "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Printer\r\nTJ_DRV_OS=MERGED\r\n"
    "TJ_DRV_MERGED_OS=2000,X64\r\n[Manufacturer]\r\nACME=Models,NTamd64\r\n[Models]\r\n"
    "\"Laser 100 PCL\"=InstPcl,USBPRINT\\ACME100\r\n\"Laser 100 PS\"=InstPs\r\n"
    "[InstPcl]\r\nTJ_DRV_INFO=KeysPcl\r\nTJ_DRV_NETSUPPORT=2\r\n[InstPs]\r\nTJ_DRV_INFO=KeysPs\r\n"
    "[KeysPcl]\r\nTJ_DRV_TYPE=pcl\r\nTJ_DRV_TYPE_DISPLAYSTR=Pcl 5e\r\nTJ_DRV_DEFAULT=1\r\n"
    "[KeysPs]\r\nTJ_DRV_TYPE=PS\r\nTJ_DRV_INSTALL_0407=0\r\n";

// The sample package's components as an installation leaves them in the record.
const char kPackageRecord[] =
    "[Install]\r\nPrinters,ACME_LP5000=1\r\nStatusMonitor,ACME_LP5000=1\r\nUninstaller,ACME_LP5000=1\r\n"
    "[Printers,ACME_LP5000]\r\nPCLDriver,ACME_LP5000=1\r\n"
    "[PCLDriver_Files,ACME_LP5000]\r\nC:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3\\ACMEPCL.DLL=1\r\n"
    "[StatusMonitor_Special,ACME_LP5000]\r\nInstallDir=C:\\Program Files\\Acme\\Tools\r\n"
    "[StatusMonitor_Reg,ACME_LP5000]\r\nHKLM\\SOFTWARE\\Acme\\LP5000\\StatusMonitor=2\r\n";

}  // namespace

// Writes every seed it can and returns 1 if any write failed, or 2 when the argument count is
// wrong.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds FOLDER\n");
        return 2;
    }
    const fs::path root = argv[1];
    bool ok = true;
    // One sample text is reused by the archive, compressed and INF seeds, so they share their
    // contents.
    const std::string text = decompress_support::SampleText(600);

    // Both archives use the same scratch path, which Zip removes after each use.
    ok &= Write(root / "zip" / "stored.zip", Zip(root / "scratch.zip", {{"a.txt", "hi"}, {"dir/", ""}}, 0));
    ok &= Write(root / "zip" / "deflated.zip",
                Zip(root / "scratch.zip", {{"Driver/setup.inf", text}, {"Driver/x86/a.dll", "MZ"}}, 9));

    // The same sample text compressed into three forms, one of them from a short repeated text.
    ok &= Write(root / "decompress" / "szdd.dl_", decompress_support::Szdd(text, 'l'));
    ok &= Write(root / "decompress" / "szdd-noname.dl_", decompress_support::Szdd("abcabcabcabc", 0));
    ok &= Write(root / "decompress" / "cabinet.dl_", decompress_support::Cabinet({{"driver.dll", text}}));
    // A printer INF whose driver file lies beside it compressed, with the
    // GPD it names and the compressed file as the further parts.
    const std::string compressedInf =
        "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Printer\r\n\r\n"
        "[Manufacturer]\r\nOwn=Own,NTx86,NTamd64\r\n\r\n"
        "[Own.NTx86]\r\n\"Own Laser\"=OWNLASER\r\n\r\n[Own.NTamd64]\r\n\"Own Laser\"=OWNLASER\r\n\r\n"
        "[OWNLASER]\r\nCopyFiles=@FUZZ.GPD,@FUZZ.DLL\r\nDriverFile=FUZZ.DLL\r\nDataFile=FUZZ.GPD\r\n\r\n"
        "[SourceDisksNames]\r\n1=\"Own disk\",,,\r\n\r\n[SourceDisksFiles]\r\nFUZZ.GPD=1\r\nFUZZ.DLL=1\r\n";
    // The GPD names the file that the INF's DataFile and CopyFiles name, so the INF's references
    // resolve within the input.
    const std::string gpd = "*GPDFileName: \"FUZZ.GPD\"\r\n";
    ok &= Write(root / "printerinf" / "compressed-driver-file.inf",
                Joined({compressedInf, gpd, decompress_support::Szdd(text, 'L')}));
    // The same INF and GPD, this time with the driver file inside a cabinet named FUZZ.DLL.
    ok &= Write(root / "printerinf" / "compressed-as-cabinet.inf",
                Joined({compressedInf, gpd, decompress_support::Cabinet({{"FUZZ.DLL", text}})}));

    winshim::detail::ShellLinkData link;
    link.targetPath = "C:\\Program Files\\Vendor\\tool.exe";
    link.description = "Printer tools";
    link.relativePath = "..\\..\\Program Files\\Vendor\\tool.exe";
    link.workingDirectory = "C:\\Program Files\\Vendor";
    link.arguments = "/quiet \"x y\"";
    link.iconLocation = "C:\\Program Files\\Vendor\\tool.exe";
    link.iconIndex = 2;
    // One link encoded in the two string forms that the file names show, both with code page 1252.
    ok &= Write(root / "shelllink" / "local-unicode.lnk", winshim::detail::EncodeShellLink(link, true, 1252));
    ok &= Write(root / "shelllink" / "local-ansi.lnk", winshim::detail::EncodeShellLink(link, false, 1252));
    // Only the target path is set here, so a link that is nearly empty but points to a share is
    // covered too.
    winshim::detail::ShellLinkData share;
    share.targetPath = "\\\\HOST\\share\\bin\\t.exe";
    ok &= Write(root / "shelllink" / "share.lnk", winshim::detail::EncodeShellLink(share, true, 1252));

    // The numeric versions agree with the FileVersion string.
    const std::string resource = pe_fixture::VersionResource(
        {10, 5, 300, 2}, {10, 5, 0, 0}, {{"FileVersion", "10.5.300.2"}, {"ProductName", "Printer"}});
    ok &= Write(root / "versioninfo" / "resource.bin", resource);
    // The resource both alone and inside a library, matching the version target's two readings: as
    // a block and as a file.
    ok &= Write(root / "versioninfo" / "library.dll", pe_fixture::LibraryWithVersion(resource));

    // The three records vary type, text and value; the last has a 600-character text and a
    // negative value.
    ok &= Write(root / "ipc" / "status.bin", Record(3, "%RemovingFiles% C:\\Program Files\\Printer", 0));
    ok &= Write(root / "ipc" / "gauge.bin", Record(0, "", 100));
    ok &= Write(root / "ipc" / "full.bin", Record(4, std::string(600, 'Z'), -5));
    // One paletted AVI with three colours and two frame chunks, and one with no palette and a
    // single frame.
    const std::vector<uint32_t> palette = {avitest::Rgb(0, 0, 0), avitest::Rgb(255, 0, 0), avitest::Rgb(0, 0, 255)};
    ok &= Write(root / "avi" / "rle8.avi",
                avitest::Avi(4, 2, 8, 1, palette,
                             {std::string("\x04\x01\x00\x00\x00\x01", 6),
                              std::string("\x00\x02\x01\x01\x00\x03\x02\x00\x02\x00\x00\x01", 12)}));
    ok &= Write(root / "avi" / "rgb24.avi",
                avitest::Avi(1, 2, 24, 0, {}, {std::string("\xff\x00\x00\x00\x00\x00\xff\x00", 8)}));

    // Component descriptions, each with an input script that gives its
    // component a language and an answer for the defines that read it.
    const std::string script = "[Install]\r\nLanguage=de\r\n[StatusMonitor]\r\nLanguage=en\r\n"
                               "[Options]\r\nPort=LPT1\r\n";
    // Each component description is paired with the same input script as its second part.
    for (const char* cif : {"driver.cif", "tool.cif", "uninstaller.cif"})
        ok &= Write(root / "cif" / cif, Joined({Package(cif), script}));

    // Three parts: product.ini, Drivers.ini and the package INF.
    ok &= Write(root / "product" / "package.txt",
                Joined({Package("product.ini"), Package("Drivers.ini"), kPackageInf}));

    // Parts in the uninstall target's order: arguments, input script, product.ini, record; this
    // seed leaves the input script empty.
    ok &= Write(root / "uninstall" / "silent.txt",
                Joined({"/S:\nVendor=Acme", "", Package("product.ini"), kPackageRecord}));
    // The arguments name input.isf, the file the uninstall target writes its second part to.
    ok &= Write(root / "uninstall" / "script.txt",
                Joined({"/I:input.isf\n/L:de\n/O:C:\\fz\\u.log\n/R:repair\n/M",
                        "[Uninstall]\r\nStatusMonitor=2\r\n", Package("product.ini"), kPackageRecord}));

    // Two-part inputs for the template target, each a main template with the file it may include.
    ok &= Write(root / "xmltemplate" / "main.txt", Joined({Template("main.xml"), Template("second.xml")}));
    ok &= Write(root / "xmltemplate" / "cycle.txt", Joined({Template("cycle_main.xml"), Template("cycle_a.xml")}));
    // These templates are written alone, with no second part.
    for (const char* file : {"failures.xml", "badxml.xml", "truncated.xml", "secondary_root.xml"})
        ok &= Write(root / "xmltemplate" / file, Template(file));

    using namespace replybytes;
    // The supply's header takes its length from fields.size(), so it stays right if the fields
    // change.
    const Bytes fields = Cat({Num(2, 1, 1), Num(12, 1000), Num(13, 450), Num(8, 1), Data(5, "SER-0001")});
    const Bytes supply = Cat({{1, 0, 5}, Big(static_cast<uint32_t>(fields.size()), 2), fields});
    const Bytes table = SupplyTableReply(Block(SupplyTree({supply})));
    ok &= Write(root / "replies" / "supply-table.bin", std::string(table.begin(), table.end()));
    const Bytes alerts = AlertListReply(Block(Box(1, {Box(8, {Num(2, 1, 1), Num(3, 4, 1)})})));
    ok &= Write(root / "replies" / "alert-list.bin", std::string(alerts.begin(), alerts.end()));
    const Bytes map = SupplyMapReply({{1, "TONER:black"}, {2, "DRUM:black"}});
    ok &= Write(root / "replies" / "supply-map.bin", std::string(map.begin(), map.end()));

    // Every seed is attempted even after a failure; the exit code then reports it.
    if (!ok) std::fprintf(stderr, "make_seeds: could not write every seed into %s\n", argv[1]);
    return ok ? 0 : 1;
}
