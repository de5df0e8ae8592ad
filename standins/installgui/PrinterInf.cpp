#include "PrinterInf.h"

#include <cstring>
#include <utility>

#include "DebugLog.h"
#include "IniFile.h"
#include "OSInfo.h"
#include "Registry.h"
#include "SystemPath.h"
#include "Tokenizer.h"
#include "win32.h"

namespace {

CStdString Unquoted(CStdString text) {
    StripQuotes(text);
    return text;
}

std::vector<CStdString> Fields(const CStdString& value) {
    std::vector<CStdString> fields;
    Tokenizer(value.c_str(), ',', Tokenizer::Quoted | Tokenizer::TrimLeading).GetAllTokens(fields);
    for (CStdString& field : fields) field = Unquoted(field);
    return fields;
}

// The INF's "%name%" texts replaced from its [Strings] section.
CStdString InfText(const IniFile& inf, const CStdString& raw) {
    CStdString text = Unquoted(raw);
    if (text.size() > 2 && text.front() == '%' && text.back() == '%') {
        const CStdString value = inf.GetValue("Strings", text.Mid(1, text.size() - 2));
        if (!value.empty()) return Unquoted(value);
    }
    return text;
}

bool Exists(const CStdString& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The lines of a file-list section as the names they copy: a line without
// "=" is kept under a generated key ("KEY#001") with the line as its value.
std::vector<CStdString> ListedFiles(IniSection& section) {
    std::vector<CStdString> names;
    CStdString key, value;
    for (bool more = section.Reset(); more && section.GetCurrentValueWithDups(key, value); section.Next()) {
        const CStdString line = key.Left(4).EqualsNoCase("KEY#") ? value : key;
        const std::vector<CStdString> fields = Fields(line);
        if (!fields.empty() && !fields[0].empty()) names.push_back(fields[0]);
    }
    return names;
}

bool SameName(const CStdString& a, const CStdString& b) { return a.EqualsNoCase(b.c_str()); }

// The position of text in path, compared without case; -1 when missing.
int FindNoCase(const CStdString& path, const char* text) {
    CStdString lowerPath = path, lowerText = text;
    return lowerPath.MakeLower().Find(lowerText.MakeLower().c_str());
}

void AddOnce(std::vector<CStdString>& names, const CStdString& name) {
    for (const CStdString& have : names)
        if (SameName(have, name)) return;
    names.push_back(name);
}

// Where a CopyFiles directive was found: its value and the INF that holds
// the file-list sections it names.
struct CopyDirective {
    const IniFile* inf;
    CStdString value;
};

CStdString InfFolder() { return SystemPath(SystemPathInf, true).GetDir(); }

// "%SystemRoot%" and "%windir%" in a path the registry keeps unexpanded.
CStdString WithWindowsFolder(CStdString path) {
    const CStdString windows = SystemPath(SystemPathWindows, true).GetDir();
    for (const char* variable : {"%SystemRoot%", "%windir%"}) {
        const int at = FindNoCase(path, variable);
        if (at >= 0) path = path.Left(at) + windows + path.Mid(at + static_cast<int>(std::strlen(variable)));
    }
    return path;
}

// Windows' driver cache of this system: the driver store's printer package
// (Vista on), else the cabinets of "DriverCachePath" that "drvindex.inf"
// indexes (2000 to 2003). Files taken out of a cabinet go into a folder of
// their own in the temporary folder, removed with the object.
class DriverCache {
public:
    explicit DriverCache(const CStdString& architecture) : m_architecture(architecture) {}
    ~DriverCache() {
        for (const CStdString& file : m_expanded) DeleteFileA(file.c_str());
        if (!m_staging.empty()) RemoveDirectoryA(m_staging.c_str());
    }
    DriverCache(const DriverCache&) = delete;
    DriverCache& operator=(const DriverCache&) = delete;

    // The file's path in the cache; empty when the cache lacks it. looked
    // gathers where it was looked for.
    CStdString Find(const CStdString& name, std::vector<CStdString>& looked) {
        const CStdString stored = FromDriverStore(name, looked);
        return stored.empty() ? FromCabinet(name, looked) : stored;
    }

private:
    CStdString StoreProcessor() const {
        if (m_architecture.EqualsNoCase("amd64")) return "Amd64";
        if (m_architecture.EqualsNoCase("IA64")) return "IA64";
        return "I386";
    }
    CStdString CacheProcessor() const {
        if (m_architecture.EqualsNoCase("amd64")) return "amd64";
        if (m_architecture.EqualsNoCase("IA64")) return "ia64";
        return "i386";
    }

    CStdString FromDriverStore(const CStdString& name, std::vector<CStdString>& looked) const {
        const CStdString repository = SystemPath(SystemPathSystem, true).GetDir() + "\\DriverStore\\FileRepository";
        WIN32_FIND_DATAA entry;
        HANDLE find = FindFirstFileA((repository + "\\ntprint.inf*").c_str(), &entry);
        if (find == INVALID_HANDLE_VALUE) return "";
        CStdString found;
        do {
            if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
            const CStdString path = repository + "\\" + entry.cFileName + "\\" + StoreProcessor() + "\\" + name;
            looked.push_back(path);
            if (Exists(path)) found = path;
        } while (found.empty() && FindNextFileA(find, &entry));
        FindClose(find);
        return found;
    }

    // The cabinet that the index names for the file, in the order of its
    // "CabFiles" list (service-pack cabinets come first there).
    CStdString CabinetOf(const CStdString& name, std::vector<CStdString>& looked) const {
        Registry registry;
        const CStdString cache = WithWindowsFolder(
            registry.ReadString("HKLM", "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Setup", "DriverCachePath"));
        if (cache.empty()) return "";
        IniFile index(true);
        const CStdString indexPath = InfFolder() + "\\drvindex.inf";
        looked.push_back(indexPath);
        if (!Exists(indexPath) || !index.Read(indexPath)) return "";
        for (const CStdString& cabinet : Fields(index.GetValue("Version", "CabFiles"))) {
            IniSection* files = index.GetSection(cabinet);
            if (!files) continue;
            for (const CStdString& listed : ListedFiles(*files)) {
                if (!SameName(listed, name)) continue;
                const CStdString file = Unquoted(index.GetValue("Cabs", cabinet));
                if (!file.empty()) return cache + "\\" + CacheProcessor() + "\\" + file;
            }
        }
        return "";
    }

    struct Extraction {
        CStdString wanted, target;
        DWORD error = ERROR_FILE_NOT_FOUND;
    };

    static UINT CALLBACK OnCabinetFile(PVOID context, UINT notification, UINT_PTR param1, UINT_PTR) {
        auto* extraction = static_cast<Extraction*>(context);
        if (notification == SPFILENOTIFY_FILEINCABINET) {
            auto* info = reinterpret_cast<FILE_IN_CABINET_INFO_A*>(param1);
            CStdString stored = info->NameInCabinet;
            const int slash = stored.ReverseFind("\\");
            if (slash >= 0) stored = stored.Mid(slash + 1);
            if (!SameName(stored, extraction->wanted) || extraction->target.size() >= MAX_PATH) return FILEOP_SKIP;
            std::memcpy(info->FullTargetName, extraction->target.c_str(), extraction->target.size() + 1);
            return FILEOP_DOIT;
        }
        if (notification == SPFILENOTIFY_FILEEXTRACTED)
            extraction->error = reinterpret_cast<FILEPATHS_A*>(param1)->Win32Error;
        return NO_ERROR;
    }

    bool MakeStaging() {
        if (!m_staging.empty()) return true;
        char temp[MAX_PATH + 1] = "", unique[MAX_PATH + 1] = "";
        const DWORD length = GetTempPathA(sizeof temp, temp);
        if (length == 0 || length > MAX_PATH || !GetTempFileNameA(temp, "prn", 0, unique)) return false;
        DeleteFileA(unique);
        if (!CreateDirectoryA(unique, nullptr)) return false;
        m_staging = unique;
        return true;
    }

    CStdString FromCabinet(const CStdString& name, std::vector<CStdString>& looked) {
        const CStdString cabinet = CabinetOf(name, looked);
        if (cabinet.empty()) return "";
        looked.push_back(cabinet);
        if (!Exists(cabinet) || !MakeStaging()) return "";
        Extraction extraction;
        extraction.wanted = name;
        extraction.target = m_staging + "\\" + name;
        if (!SetupIterateCabinetA(cabinet.c_str(), 0, OnCabinetFile, &extraction) || extraction.error != NO_ERROR)
            return "";
        m_expanded.push_back(extraction.target);
        return extraction.target;
    }

    CStdString m_architecture;
    CStdString m_staging;
    std::vector<CStdString> m_expanded;
};

}  // namespace

PrinterInf::PrinterInf(const CStdString& infPath) : m_path(infPath), m_inf(new IniFile(true)), m_read(false) {
    const int slash = infPath.ReverseFind("\\");
    m_folder = slash < 0 ? CStdString(".") : infPath.Left(slash);
    m_read = Exists(infPath) && m_inf->Read(infPath);
    if (!m_read) GetDebugLog() << "PrinterInf::PrinterInf: cannot read " << infPath << std::endl;
}

PrinterInf::~PrinterInf() = default;

namespace {

// The models sections that [Manufacturer] names, each decorated for this
// system where the INF lists a decoration that fits it (Windows 2000 knows
// none).
std::vector<CStdString> ModelsSections(const IniFile& inf) {
    std::vector<CStdString> sections;
    IniSection* makers = inf.GetSection("Manufacturer");
    if (!makers) return sections;
    const OSInfo os;
    const std::vector<CStdString> decorations =
        PlatformDecorations(ArchitectureText(), os.getMajorVersion(), os.getMinorVersion());
    CStdString key, value;
    for (bool more = makers->Reset(); more && makers->GetCurrentValue(key, value); makers->Next()) {
        const std::vector<CStdString> fields = Fields(value);
        if (fields.empty() || fields[0].empty()) continue;
        CStdString section = fields[0];
        bool decorated = false;
        for (size_t d = 0; os.isXPOrLater() && d < decorations.size() && !decorated; ++d)
            for (size_t i = 1; i < fields.size() && !decorated; ++i)
                if (SameName(fields[i], decorations[d])) {
                    section += "." + decorations[d];
                    decorated = true;
                }
        sections.push_back(section);
    }
    return sections;
}

}  // namespace

std::vector<CStdString> PrinterInf::Models() const {
    std::vector<CStdString> models;
    for (const CStdString& name : ModelsSections(*m_inf)) {
        IniSection* section = m_inf->GetSection(name);
        CStdString model, line;
        if (section)
            for (bool more = section->Reset(); more && section->GetCurrentValue(model, line); section->Next())
                AddOnce(models, InfText(*m_inf, model));
    }
    return models;
}

bool PrinterInf::Resolve(const CStdString& model, Driver& out) const {
    if (!m_read) return false;
    CStdString install;
    for (const CStdString& name : ModelsSections(*m_inf)) {
        IniSection* section = m_inf->GetSection(name);
        CStdString key, line;
        if (section)
            for (bool more = section->Reset(); more && install.empty() && section->GetCurrentValue(key, line);
                 section->Next())
                if (SameName(InfText(*m_inf, key), model)) {
                    const std::vector<CStdString> fields = Fields(line);
                    if (!fields.empty()) install = fields[0];
                }
        if (!install.empty()) break;
    }
    if (install.empty()) {
        GetDebugLog() << "PrinterInf::Resolve: " << m_path << " has no model " << model << " for this system"
                      << std::endl;
        return false;
    }
    // DriverFile and DataFile default to the section's name as listed.
    const CStdString listed = install;
    const CStdString architecture = ArchitectureText();
    for (const CStdString& decorated : {install + ".NT" + architecture, install + ".NT"})
        if (m_inf->GetSection(decorated)) {
            install = decorated;
            break;
        }
    IniSection* section = m_inf->GetSection(install);
    if (!section) {
        GetDebugLog() << "PrinterInf::Resolve: " << m_path << " lacks the install section of " << model << std::endl
                      << "\tsection: " << install << std::endl;
        return false;
    }

    std::vector<CopyDirective> copies;
    std::vector<std::pair<CStdString, std::unique_ptr<IniFile>>> included;
    std::vector<CStdString> needs;
    CStdString dataSection;
    Driver driver;
    CStdString key, value;
    for (bool more = section->Reset(); more && section->GetCurrentValueWithDups(key, value); section->Next()) {
        if (key.EqualsNoCase("CopyFiles")) copies.push_back({m_inf.get(), value});
        else if (key.EqualsNoCase("Needs"))
            for (const CStdString& need : Fields(value)) AddOnce(needs, need);
        else if (key.EqualsNoCase("DataSection")) dataSection = Unquoted(value);
        else if (key.EqualsNoCase("DriverFile")) driver.driverFile = Unquoted(value);
        else if (key.EqualsNoCase("DataFile")) driver.dataFile = Unquoted(value);
        else if (key.EqualsNoCase("ConfigFile")) driver.configFile = Unquoted(value);
        else if (key.EqualsNoCase("HelpFile")) driver.helpFile = Unquoted(value);
        else if (key.EqualsNoCase("Include"))
            for (const CStdString& name : Fields(value)) {
                // Windows' own INF files, from its INF folder.
                const CStdString path = InfFolder() + "\\" + name;
                std::unique_ptr<IniFile> other(new IniFile(true));
                if (!Exists(path) || !other->Read(path)) {
                    GetDebugLog() << "PrinterInf::Resolve: the INF file that " << install << " includes is missing"
                                  << std::endl
                                  << "\tINF: " << m_path << std::endl
                                  << "\tincluded: " << path << std::endl;
                    return false;
                }
                included.emplace_back(path, std::move(other));
            }
    }
    // A section named by Needs= or DataSection=: the included INF files'
    // first, then the INF's own.
    auto sectionOf = [&](const CStdString& name, const IniFile*& holder) -> IniSection* {
        for (const auto& other : included)
            if (IniSection* found = other.second->GetSection(name)) {
                holder = other.second.get();
                return found;
            }
        holder = m_inf.get();
        return m_inf->GetSection(name);
    };
    auto missing = [&](const char* what, const CStdString& name) {
        GetDebugLog() << "PrinterInf::Resolve: the " << what << " " << name << " of " << install
                      << " is in none of its INF files" << std::endl
                      << "\tINF: " << m_path << std::endl;
        for (const auto& other : included) GetDebugLog() << "\tincluded: " << other.first << std::endl;
        return false;
    };
    for (const CStdString& need : needs) {
        const IniFile* holder = nullptr;
        IniSection* needed = sectionOf(need, holder);
        if (!needed) return missing("section", need);
        for (bool more = needed->Reset(); more && needed->GetCurrentValueWithDups(key, value); needed->Next())
            if (key.EqualsNoCase("CopyFiles")) copies.push_back({holder, value});
    }
    if (!dataSection.empty()) {
        const IniFile* holder = nullptr;
        IniSection* data = sectionOf(dataSection, holder);
        if (!data) return missing("data section", dataSection);
        // The install section's own entries come first.
        for (auto field : {std::make_pair("DriverFile", &driver.driverFile),
                           std::make_pair("DataFile", &driver.dataFile),
                           std::make_pair("ConfigFile", &driver.configFile),
                           std::make_pair("HelpFile", &driver.helpFile)}) {
            CStdString given;
            if (field.second->empty() && data->GetValue(field.first, given)) *field.second = Unquoted(given);
        }
    }
    if (driver.driverFile.empty()) driver.driverFile = listed;
    if (driver.dataFile.empty()) driver.dataFile = listed;
    if (driver.configFile.empty()) driver.configFile = driver.driverFile;

    std::vector<CStdString> copied;
    for (const CopyDirective& copy : copies)
        for (const CStdString& item : Fields(copy.value)) {
            if (item.empty()) continue;
            if (item[0] == '@') {
                AddOnce(copied, item.Mid(1));
                continue;
            }
            IniSection* list = copy.inf->GetSection(item);
            if (!list) return missing("file list", item);
            for (const CStdString& name : ListedFiles(*list)) AddOnce(copied, name);
        }
    for (const CStdString& name : copied)
        if (!SameName(name, driver.driverFile) && !SameName(name, driver.dataFile) &&
            !SameName(name, driver.configFile) && !SameName(name, driver.helpFile))
            driver.dependentFiles.push_back(name);
    driver.name = model;
    out = driver;
    return true;
}

namespace {

// The file in the INF's folder: in the sub-folder that the source-disk
// sections give it (decorated for the processor first), else in the folder
// itself; empty when it is not there.
CStdString FromInfFolder(const IniFile& inf, const CStdString& folder, const CStdString& name) {
    const CStdString architecture = ArchitectureText();
    for (const CStdString& filesSection : {"SourceDisksFiles." + architecture, CStdString("SourceDisksFiles")}) {
        IniSection* files = inf.GetSection(filesSection);
        CStdString key, value;
        if (!files) continue;
        for (bool more = files->Reset(); more && files->GetCurrentValue(key, value); files->Next()) {
            if (!SameName(Unquoted(key), name)) continue;
            const std::vector<CStdString> fields = Fields(value);
            CStdString path = folder;
            if (!fields.empty())
                for (const CStdString& disks : {"SourceDisksNames." + architecture, CStdString("SourceDisksNames")}) {
                    const std::vector<CStdString> disk = Fields(inf.GetValue(disks, fields[0]));
                    if (disk.empty()) continue;
                    if (disk.size() > 3 && !disk[3].empty()) path += "\\" + CStdString(disk[3]).TrimLeft('\\');
                    break;
                }
            if (fields.size() > 1 && !fields[1].empty()) path += "\\" + fields[1];
            path += "\\" + name;
            if (Exists(path)) return path;
            break;
        }
    }
    const CStdString plain = folder + "\\" + name;
    return Exists(plain) ? plain : CStdString();
}

}  // namespace

bool PrinterInf::Install(const CStdString& model, const CStdString& driverName) const {
    Driver driver;
    if (!Resolve(model, driver)) return false;
    DriverCache cache(ArchitectureText());
    std::vector<CStdString*> files = {&driver.driverFile, &driver.dataFile, &driver.configFile};
    if (!driver.helpFile.empty()) files.push_back(&driver.helpFile);
    for (CStdString& dependent : driver.dependentFiles) files.push_back(&dependent);
    for (CStdString* file : files) {
        std::vector<CStdString> looked = {m_folder};
        CStdString source = FromInfFolder(*m_inf, m_folder, *file);
        if (source.empty()) source = cache.Find(*file, looked);
        if (source.empty()) {
            GetDebugLog() << "PrinterInf::Install: no source for the file " << *file << " of " << model << std::endl;
            for (const CStdString& place : looked) GetDebugLog() << "\tlooked in: " << place << std::endl;
            SetLastError(ERROR_FILE_NOT_FOUND);
            return false;
        }
        *file = source;
    }
    std::string dependent;
    for (const CStdString& file : driver.dependentFiles) {
        dependent += file;
        dependent.push_back('\0');
    }
    dependent.push_back('\0');
    DRIVER_INFO_3A info = {};
    info.cVersion = 3;
    info.pName = const_cast<char*>(driverName.c_str());
    info.pDriverPath = const_cast<char*>(driver.driverFile.c_str());
    info.pDataFile = const_cast<char*>(driver.dataFile.c_str());
    info.pConfigFile = const_cast<char*>(driver.configFile.c_str());
    if (!driver.helpFile.empty()) info.pHelpFile = const_cast<char*>(driver.helpFile.c_str());
    if (!driver.dependentFiles.empty()) info.pDependentFiles = &dependent[0];
    if (!AddPrinterDriverExA(nullptr, 3, reinterpret_cast<LPBYTE>(&info), APD_COPY_NEW_FILES)) {
        const DWORD error = GetLastError();
        GetDebugLog() << "PrinterInf::Install: AddPrinterDriverEx of " << driverName << " failed with code " << error
                      << std::endl
                      << "\tINF: " << m_path << std::endl;
        SetLastError(error);
        return false;
    }
    return true;
}
