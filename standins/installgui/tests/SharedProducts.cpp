#include "SharedProducts.h"

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "FileUtil.h"
#include "ImageFiles.h"
#include "ImageSnapshot.h"
#include "Registry.h"
#include "SystemPath.h"
#include "UninstallPackage.h"
#include "win32.h"
#include "winshim/winspool/printimage.h"

namespace kappa {

// Fields follow Product's order: name, key, dataFolder, mediaFolder, media, folder, tools,
// ownFile, program, printer.
const Product kPrint = {"PrintSuite", "KAPPA_PRINT", "print", "Print", "C:\\KappaPrintCD", "C:\\Program Files\\Kappa\\PrintSuite",
                        "PrintTools", "PRINT.DAT", "KPRINT.EXE", "Kappa Laser P"};
const Product kScan = {"ScanSuite", "KAPPA_SCAN", "scan", "Scan", "C:\\KappaScanCD", "C:\\Program Files\\Kappa\\ScanSuite",
                       "ScanTools", "SCAN.DAT", "KSCAN.EXE", "Kappa Laser S"};
// kFax has an empty ownFile, so its common-folder path in Missing and Left comes out as
// kCommonFolder plus a trailing backslash, the shared folder itself.
const Product kFax = {"FaxSuite", "KAPPA_FAX", "fax", "Fax", "C:\\KappaFaxCD", "C:\\Program Files\\Kappa\\FaxSuite",
                      "FaxTools", "", "Viewer\\KFAX.EXE", "Kappa Laser F"};
const char kCommonFolder[] = "C:\\Program Files\\Common Files\\Kappa";
const char kService[] = "KappaSpool";
const char kDriver[] = "Kappa Laser";

namespace {

const char kSharedKey[] = "SOFTWARE\\Kappa\\Shared";
const char kServiceKey[] = "SYSTEM\\CurrentControlSet\\Services\\KappaSpool";

// Whether the path is there, and a file's bytes, as Windows finds them
// (names without regard to case).
bool There(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string Bytes(const std::string& path) {
    std::string bytes;
    imagefiles::ReadThroughLayer(path, bytes);
    return bytes;
}

// The system folder as SystemPath gives it; callers add "\\KAPPART.DLL" or "\\drivers\\..." to it.
std::string System() { return SystemPath(SystemPathSystem, false).GetDir(); }

// The vendor's Start-menu folder of all users.
std::string MenuFolder() {
    // Reads the all-users Programs folder from the Shell Folders key on each call; the vendor's
    // folder is taken to be "Kappa" below it.
    return Registry().ReadString("HKLM", "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                                 "Common Programs") +
           "\\Kappa";
}

// The product's entry in it: the link whose name holds the product's name.
std::string MenuEntry(const Product& product) {
    // Returns the first link whose name contains the product's name, for example "PrintSuite" in a
    // name such as "Kappa PrintSuite.lnk". An empty string means no entry, which is what Missing
    // and Left test for.
    for (const std::string& name : imagefiles::FolderNames(MenuFolder()))
        if (name.find(product.name) != std::string::npos) return MenuFolder() + "\\" + name;
    return "";
}

// The file's bytes as the medium holds them.
std::string MediaBytes(const Product& product, const std::string& file) {
    // The medium-relative name is joined to the medium root, so "Shared\\KAPPART.DLL" of kPrint is
    // read from "C:\\KappaPrintCD\\Shared\\KAPPART.DLL".
    return imagefiles::Get(std::string(product.media) + "\\" + file);
}

// Empty only when the service opens and answers a status query; otherwise a reason. Missing
// reports a non-empty answer, and SharedLeft counts the service as still there only when the
// answer is empty, so a manager that does not open counts as no service.
std::string ServiceAnswer() {
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    if (!manager) return "the service manager does not open";
    std::string answer;
    SC_HANDLE service = OpenServiceA(manager, kService, SERVICE_QUERY_STATUS);
    SERVICE_STATUS status = {};
    // GetLastError is read straight after OpenServiceA fails, before any other call can change it.
    if (!service)
        answer = "service " + std::string(kService) + " is not there (error " + std::to_string(GetLastError()) + ")";
    else if (!QueryServiceStatus(service, &status))
        answer = "service " + std::string(kService) + " does not answer";
    if (service) CloseServiceHandle(service);
    CloseServiceHandle(manager);
    return answer;
}

// The printers on the driver, and whether the driver is there.
std::vector<std::string> PrintersOnDriver() {
    std::vector<std::string> printers;
    // Matches the driver name exactly against kDriver and keeps every printer on it, in the
    // spooler's order.
    for (const winshim::PrinterDescription& printer : winshim::ListPrinters())
        if (printer.driver == kDriver) printers.push_back(printer.name);
    return printers;
}

bool DriverThere() {
    for (const winshim::DriverDescription& driver : winshim::ListPrinterDrivers())
        if (driver.name == kDriver) return true;
    return false;
}

}  // namespace

// An exact name match among the printers on kDriver, for example "Kappa Laser P" for kPrint.
bool PrinterThere(const Product& product) {
    const std::vector<std::string> printers = PrintersOnDriver();
    return std::find(printers.begin(), printers.end(), product.printer) != printers.end();
}

std::string PutMedia(const Product& product) {
    std::error_code ec;
    // No overwrite option is given, so a file that is already on the medium makes the copy fail.
    // That is why Install and AddSettingsPart only call PutMedia while the installer is absent.
    std::filesystem::copy(std::string(KAPPA_DIR) + "/" + product.dataFolder, imagefiles::HostPath(product.media),
                          std::filesystem::copy_options::recursive, ec);
    if (ec) return "the package could not be copied: " + ec.message();
    // The vendor's shared files are the same files on the media that carry
    // them, of one build time: whichever product comes second copies them
    // again (an older one it would leave in place) and lists them too.
    const auto built = std::filesystem::last_write_time(std::string(KAPPA_DIR) + "/README.txt", ec) -
                       std::chrono::hours(24 * 30);
    // A medium without a Shared folder, such as the fax's, leaves the loop at once.
    const bool carriesShared = std::filesystem::exists(imagefiles::HostPath(std::string(product.media) + "\\Shared"));
    for (const char* file : {"KAPPART.DLL", "KAPPAUSB.SYS", "KSPOOL.EXE"}) {
        if (!carriesShared) break;
        const std::string host = imagefiles::HostPath(std::string(product.media) + "\\Shared\\" + file);
        if (!ec) std::filesystem::last_write_time(host, built, ec);
        if (ec) return std::string("the time of ") + file + " could not be set: " + ec.message();
    }
    const std::string config = std::string(product.media) + "\\install\\config\\";
    // The sample's relative names use backslashes for the medium and slashes for the host source.
    // create_directories makes the Image folder before uninstall.bmp is copied into it.
    for (const char* file : {"uninstall.xml", "uninstall.cgf", "Image\\uninstall.bmp"}) {
        std::string relative = file;
        std::replace(relative.begin(), relative.end(), '\\', '/');
        std::filesystem::create_directories(std::filesystem::path(imagefiles::HostPath(config + file)).parent_path(),
                                            ec);
        std::filesystem::copy_file(std::string(PACKAGE_DIR) + "/install/config/" + relative,
                                   imagefiles::HostPath(config + file), ec);
        if (ec) return std::string("the sample's ") + file + " could not be copied: " + ec.message();
    }
    const std::string programs = std::string(product.media) + "\\install\\GUI\\";
    // The four copies stop at the first failure, since || short-circuits.
    if (!uninstalltest::CopyBuilt(INSTALLGUI_PROGRAM, programs + "InstallGui.exe") ||
        !uninstalltest::CopyBuilt(UNINSTALL_PROGRAM, programs + "Uninstall.exe") ||
        !uninstalltest::CopyBuilt(UNINSTALL_GUI_MODULE, programs + "UninstallGui.dll") ||
        !uninstalltest::CopyBuilt(ENGINE, programs + "engine.dll"))
        return "the built programs could not be copied";
    return "";
}

const char kSettingsFolder[] = "C:\\Program Files\\Common Files\\Kappa Shared";
const char kSettingsIni[] = "C:\\Program Files\\Common Files\\Kappa Shared\\Settings\\KAPPA.INI";
const char kProductsText[] = "C:\\Program Files\\Common Files\\Kappa Shared\\Settings\\PRODUCTS.TXT";

// For kPrint, the key is "PrintSuite" and the text line is "Kappa PrintSuite".
std::string SettingsKey(const Product& product) { return product.name; }

std::string ProductsLine(const Product& product) { return std::string("Kappa ") + product.name; }

std::string AddSettingsPart(const Product& product, bool ownSection) {
    const std::string installer = std::string(product.media) + "\\install\\GUI\\InstallGui.exe";
    if (!imagefiles::Exists(installer)) {
        const std::string error = PutMedia(product);
        if (!error.empty()) return error;
    }
    const std::string config = std::string(product.media) + "\\install\\config\\";
    const std::string map = imagefiles::Get(config + "install.map");
    // The Settings component is inserted before the first "Uninstaller=" line, so the map lists it
    // ahead of the uninstaller. A map without that line fails before anything is written.
    const size_t at = map.find("Uninstaller=");
    if (at == std::string::npos) return "no Uninstaller in the install.map of the " + std::string(product.name);
    imagefiles::Put(config + "install.map", map.substr(0, at) + "Settings=settings.cif\r\n" + map.substr(at));
    // The language line for the new component is appended to install.clm, in the same "name=value"
    // form as the map.
    imagefiles::Put(config + "install.clm", imagefiles::Get(config + "install.clm") + "Settings=en\r\n");
    // The ScanSuite names the folder in another case, as another maker's
    // install would.
    const std::string folder = &product == &kScan ? "$COMMONFILES_DIR$\\KAPPA SHARED\\settings"
                                                  : "$COMMONFILES_DIR$\\Kappa Shared\\Settings";
    // [Settings_Uninstall] lists only the TextFile DELETE; the IniFile lines have no entry there.
    imagefiles::Put(config + "settings.cif",
                    "; The vendor's settings, a line of each product in a settings file and a\r\n"
                    "; text file of a folder that the first product's lines make.\r\n"
                    "[Settings]\r\n"
                    "Version=1.0.0\r\n"
                    "\r\n"
                    "[Settings_Actions]\r\n"
                    "IniFile, UPDATE, \"" + folder + "\\KAPPA.INI\", \"Products\", \"" + SettingsKey(product) +
                        "\", \"1.0\"\r\n" +
                    (ownSection ? "IniFile, UPDATE, \"" + folder + "\\KAPPA.INI\", \"" + SettingsKey(product) +
                                      "\", \"Version\", \"1.0\"\r\n"
                                : std::string()) +
                    "TextFile, APPEND, \"" + folder + "\\PRODUCTS.TXT\", \"" + ProductsLine(product) + "\"\r\n"
                    "\r\n"
                    "[Settings_Uninstall]\r\n"
                    "TextFile, DELETE, \"" + folder + "\\PRODUCTS.TXT\", \"" + ProductsLine(product) + "\"\r\n");
    return "";
}

std::string Install(const Product& product) {
    const std::string installer = std::string(product.media) + "\\install\\GUI\\InstallGui.exe";
    if (!imagefiles::Exists(installer)) {
        const std::string error = PutMedia(product);
        if (!error.empty()) return error;
    }
    // Only "/L:en" is passed and no "/I:", so the installer uses the package's own install.isf. A
    // code of 2 (kInstallAlreadyRunning) is reported here as "ended with 2".
    const int code = uninstalltest::RunProcess("\"" + installer + "\" /L:en");
    if (code != 0) return std::string("the installer of the ") + product.name + " ended with " + std::to_string(code);
    // A zero exit is not taken as enough; the uninstaller has to exist in the installed folder
    // too.
    if (!imagefiles::Exists(Uninstaller(product))) return "the installer left no Uninstall.exe";
    return "";
}

std::string Uninstaller(const Product& product) {
    // For kPrint: "C:\\Program Files\\Kappa\\PrintSuite\\Uninstall\\GUI\\Uninstall.exe".
    return std::string(product.folder) + "\\Uninstall\\GUI\\Uninstall.exe";
}

std::vector<std::string> ProductLog(const Product& product) {
    // The log name joins "Kappa" and the product's name, for example "KappaPrintSuite.log" in the
    // temporary folder.
    return testsupport::SplitLines(imagefiles::Get(SystemPath(SystemPathTemp, false).GetDir() + "\\Kappa" +
                                                   product.name + ".log"));
}

std::vector<std::string> Missing(const Product& product) {
    std::vector<std::string> missing;
    // Each pair is an installed path and that file's medium-relative source. kFax's program
    // "Viewer\\KFAX.EXE" maps to "Fax\\Viewer\\KFAX.EXE" on its medium.
    const std::pair<std::string, std::string> files[] = {
        {System() + "\\KAPPART.DLL", "Shared\\KAPPART.DLL"},
        {System() + "\\drivers\\KAPPAUSB.SYS", "Shared\\KAPPAUSB.SYS"},
        {std::string(kCommonFolder) + "\\KSPOOL.EXE", "Shared\\KSPOOL.EXE"},
        {std::string(kCommonFolder) + "\\" + product.ownFile, std::string(product.mediaFolder) + "\\" + product.ownFile},
        {std::string(product.folder) + "\\" + product.program,
         std::string(product.mediaFolder) + "\\" + product.program},
        {std::string(product.folder) + "\\Extras\\EXTRAS.DAT", std::string(product.mediaFolder) + "\\EXTRAS.DAT"},
        {Uninstaller(product), "install\\GUI\\Uninstall.exe"},
    };
    for (const auto& file : files) {
        // A missing file and a file with other bytes are told apart, so a shared file overwritten
        // by the other product's copy shows as "not the one installed".
        if (!There(file.first))
            missing.push_back("file " + file.first + " is gone");
        else if (Bytes(file.first) != MediaBytes(product, file.second))
            missing.push_back("file " + file.first + " is not the one installed");
    }
    Registry registry;
    const struct {
        std::string key, name, data;
    } values[] = {
        {kSharedKey, "RuntimeVersion", "1.0"},
        {kSharedKey, product.name, product.folder},
        {std::string("SOFTWARE\\Kappa\\") + product.name, "Path", product.folder},
        {kServiceKey, "DisplayName", "Kappa Spool Service"},
        {kServiceKey, "ImagePath", "%ProgramFiles%\\Common Files\\Kappa\\KSPOOL.EXE"},
    };
    // ImagePath is expected as the unexpanded text "%ProgramFiles%...", not as an expanded path.
    for (const auto& value : values)
        if (registry.ReadString("HKLM", value.key.c_str(), value.name.c_str()) != value.data.c_str())
            missing.push_back("value " + value.key + "," + value.name + " is not \"" + value.data + "\"");
    // Only the existence of Extras\\Enabled is checked, not its data.
    if (!registry.ValueExists("HKLM", (std::string("SOFTWARE\\Kappa\\") + product.name + "\\Extras").c_str(), "Enabled"))
        missing.push_back(std::string("value SOFTWARE\\Kappa\\") + product.name + "\\Extras,Enabled is gone");
    const std::string service = ServiceAnswer();
    if (!service.empty()) missing.push_back(service);
    if (MenuEntry(product).empty()) missing.push_back("its Start-menu entry in " + MenuFolder() + " is gone");
    if (!DriverThere()) missing.push_back(std::string("the printer driver ") + kDriver + " is gone");
    if (!PrinterThere(product)) missing.push_back(std::string("its printer ") + product.printer + " is gone");
    return missing;
}

std::vector<std::string> Left(const Product& product) {
    std::vector<std::string> left;
    // Only the product's own folder and its own file in the common folder are checked; the shared
    // files belong to SharedLeft.
    for (const std::string& path : {std::string(product.folder), std::string(kCommonFolder) + "\\" + product.ownFile})
        if (There(path)) left.push_back(path + " is still there");
    Registry registry;
    if (registry.KeyExists("HKLM", (std::string("SOFTWARE\\Kappa\\") + product.name).c_str()))
        left.push_back(std::string("key SOFTWARE\\Kappa\\") + product.name + " is still there");
    if (registry.ValueExists("HKLM", kSharedKey, product.name))
        left.push_back(std::string("value ") + kSharedKey + "," + product.name + " is still there");
    if (!MenuEntry(product).empty()) left.push_back("its Start-menu entry " + MenuEntry(product) + " is still there");
    return left;
}

std::vector<std::string> SharedLeft() {
    std::vector<std::string> left;
    // "C:\\Program Files\\Kappa" is the parent of both products' folders, so it counts as left
    // while either product's folder remains.
    for (const std::string& path : {System() + "\\KAPPART.DLL", System() + "\\drivers\\KAPPAUSB.SYS",
                                    std::string(kCommonFolder), std::string("C:\\Program Files\\Kappa"), MenuFolder()})
        if (There(path)) left.push_back(path + " is still there");
    Registry registry;
    for (const char* key : {"SOFTWARE\\Kappa", kServiceKey})
        if (registry.KeyExists("HKLM", key)) left.push_back(std::string("key ") + key + " is still there");
    // The service counts as left only when it opens and answers, which is the reverse of Missing's
    // test.
    if (ServiceAnswer().empty()) left.push_back(std::string("service ") + kService + " is still there");
    if (DriverThere()) left.push_back(std::string("the printer driver ") + kDriver + " is still there");
    for (const std::string& printer : PrintersOnDriver()) left.push_back("the printer " + printer + " is still there");
    return left;
}

}  // namespace kappa
