#include "PrinterInf.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "DebugLog.h"
#include "DriverFileUsers.h"
#include "IniFile.h"
#include "OSInfo.h"
#include "Registry.h"
#include "SystemPath.h"
#include "Tokenizer.h"
#include "WindowsOwned.h"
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

// The key under which a name is indexed: compared without case.
std::string NameKey(const CStdString& name) {
    CStdString lower = name;
    return lower.MakeLower();
}

// Names in the order first added, each once whatever its case; the index
// kept beside the list makes each addition cost the same however long the
// list is.
class NameList {
public:
    void Add(const CStdString& name) {
        if (m_index.insert(NameKey(name)).second) m_names.push_back(name);
    }
    const std::vector<CStdString>& Names() const { return m_names; }

private:
    std::vector<CStdString> m_names;
    std::unordered_set<std::string> m_index;
};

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

// A folder of its own in the temporary folder for the files that an
// install takes out of cabinets and compressed files, made when the first
// is needed; it goes, with what was put into it, with the object.
class StagingFolder {
public:
    StagingFolder() = default;
    ~StagingFolder() {
        for (const CStdString& file : m_files) DeleteFileA(file.c_str());
        if (!m_folder.empty()) RemoveDirectoryA(m_folder.c_str());
    }
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;

    // The path that the file of that name takes in the folder; empty when
    // the folder cannot be made or the path would be too long.
    CStdString PathFor(const CStdString& name) {
        if (m_folder.empty()) {
            char temp[MAX_PATH + 1] = "", unique[MAX_PATH + 1] = "";
            const DWORD length = GetTempPathA(sizeof temp, temp);
            if (length == 0 || length > MAX_PATH || !GetTempFileNameA(temp, "prn", 0, unique)) return "";
            DeleteFileA(unique);
            if (!CreateDirectoryA(unique, nullptr)) return "";
            m_folder = unique;
        }
        const CStdString path = m_folder + "\\" + name;
        return path.size() < MAX_PATH ? path : CStdString();
    }
    // A file now in the folder, to be removed with it.
    void Keep(const CStdString& path) { m_files.push_back(path); }

private:
    CStdString m_folder;
    std::vector<CStdString> m_files;
};

// Windows' driver cache of this system: the driver store's printer package
// (Vista on), else the cabinets of "DriverCachePath" that "drvindex.inf"
// indexes (2000 to 2003), the index read once. Files taken out of a cabinet
// go into the staging folder.
class DriverCache {
public:
    DriverCache(const CStdString& architecture, StagingFolder& staging)
        : m_architecture(architecture), m_staging(staging) {}
    DriverCache(const DriverCache&) = delete;
    DriverCache& operator=(const DriverCache&) = delete;

    // The file's path in the cache; empty when the cache lacks it. looked
    // gathers where it was looked for.
    CStdString Find(const CStdString& name, std::vector<CStdString>& looked) {
        const CStdString stored = FromDriverStore(name, looked);
        return stored.empty() ? FromCabinet(name, looked) : stored;
    }

    // A file that will be asked for and that the INF's folders lack: the
    // first walk of the cabinet that the index names for it takes it out
    // too, so that each cabinet is walked once however many files come from
    // it. To be called before the first Find.
    void Expect(const CStdString& name) {
        const std::string key = NameKey(name);
        if (!m_expected.insert(key).second) return;
        const auto cabinet = Cabinets().find(key);
        if (cabinet != Cabinets().end()) m_pending[NameKey(cabinet->second)].push_back(name);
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

    static CStdString IndexPath() { return InfFolder() + "\\drvindex.inf"; }

    // The cabinet of each file that the index lists, the index read once.
    const std::unordered_map<std::string, CStdString>& Cabinets() {
        if (!m_indexRead) {
            m_indexRead = true;
            ReadIndex(IndexPath());
        }
        return m_cabinets;
    }

    // The cabinet that the index names for the file, in the order of its
    // "CabFiles" list (service-pack cabinets come first there).
    CStdString CabinetOf(const CStdString& name, std::vector<CStdString>& looked) {
        const auto& cabinets = Cabinets();
        if (!m_cacheFolder.empty()) looked.push_back(IndexPath());
        const auto found = cabinets.find(NameKey(name));
        return found == cabinets.end() ? CStdString() : found->second;
    }

    void ReadIndex(const CStdString& indexPath) {
        Registry registry;
        m_cacheFolder = WithWindowsFolder(
            registry.ReadString("HKLM", "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Setup", "DriverCachePath"));
        if (m_cacheFolder.empty()) return;
        IniFile index(true);
        if (!Exists(indexPath) || !index.Read(indexPath)) return;
        for (const CStdString& cabinet : Fields(index.GetValue("Version", "CabFiles"))) {
            IniSection* files = index.GetSection(cabinet);
            const CStdString file = Unquoted(index.GetValue("Cabs", cabinet));
            if (!files || file.empty()) continue;
            const CStdString path = m_cacheFolder + "\\" + CacheProcessor() + "\\" + file;
            // The first cabinet that lists a file is the one it comes from.
            for (const CStdString& listed : ListedFiles(*files)) m_cabinets.emplace(NameKey(listed), path);
        }
    }

    // The files wanted from one walk of a cabinet, by name, each with the
    // path it goes to and the error of its extraction.
    struct Wanted {
        CStdString target;
        DWORD error = ERROR_FILE_NOT_FOUND;
    };
    struct Extraction {
        std::unordered_map<std::string, Wanted> wanted;
        Wanted* current = nullptr;  // the file being taken out
    };

    static UINT CALLBACK OnCabinetFile(PVOID context, UINT notification, UINT_PTR param1, UINT_PTR) {
        auto* extraction = static_cast<Extraction*>(context);
        if (notification == SPFILENOTIFY_FILEINCABINET) {
            auto* info = reinterpret_cast<FILE_IN_CABINET_INFO_A*>(param1);
            CStdString stored = info->NameInCabinet;
            const int slash = stored.ReverseFind("\\");
            if (slash >= 0) stored = stored.Mid(slash + 1);
            const auto wanted = extraction->wanted.find(NameKey(stored));
            extraction->current = nullptr;
            if (wanted == extraction->wanted.end() || wanted->second.target.size() >= MAX_PATH) return FILEOP_SKIP;
            const CStdString& target = wanted->second.target;
            std::memcpy(info->FullTargetName, target.c_str(), target.size() + 1);
            extraction->current = &wanted->second;
            return FILEOP_DOIT;
        }
        if (notification == SPFILENOTIFY_FILEEXTRACTED && extraction->current)
            extraction->current->error = reinterpret_cast<FILEPATHS_A*>(param1)->Win32Error;
        return NO_ERROR;
    }

    CStdString FromCabinet(const CStdString& name, std::vector<CStdString>& looked) {
        const CStdString cabinet = CabinetOf(name, looked);
        if (cabinet.empty()) return "";
        looked.push_back(cabinet);
        if (!Exists(cabinet)) return "";
        const std::string key = NameKey(name);
        const auto taken = m_taken.find(key);
        if (taken != m_taken.end()) return taken->second;
        Extraction extraction;
        extraction.wanted[key].target = m_staging.PathFor(name);
        if (extraction.wanted[key].target.empty()) return "";
        // The cabinet's first walk takes out the other expected files it
        // holds as well, those that the driver store does not hold.
        const auto pending = m_pending.find(NameKey(cabinet));
        if (pending != m_pending.end()) {
            std::vector<CStdString> unused;
            for (const CStdString& other : pending->second) {
                const std::string otherKey = NameKey(other);
                if (extraction.wanted.count(otherKey) || m_taken.count(otherKey)) continue;
                unused.clear();
                if (!FromDriverStore(other, unused).empty()) continue;
                const CStdString target = m_staging.PathFor(other);
                if (!target.empty()) extraction.wanted[otherKey].target = target;
            }
            m_pending.erase(pending);
        }
        const bool walked = SetupIterateCabinetA(cabinet.c_str(), 0, OnCabinetFile, &extraction);
        for (auto& wanted : extraction.wanted) {
            const bool extracted = walked && wanted.second.error == NO_ERROR;
            if (extracted) m_staging.Keep(wanted.second.target);
            m_taken[wanted.first] = extracted ? wanted.second.target : CStdString();
        }
        return m_taken[key];
    }

    CStdString m_architecture;
    StagingFolder& m_staging;
    bool m_indexRead = false;
    CStdString m_cacheFolder;
    std::unordered_map<std::string, CStdString> m_cabinets;
    // Names expected, and those of them not yet taken out by the cabinet
    // the index names for them (by that cabinet's path).
    std::unordered_set<std::string> m_expected;
    std::unordered_map<std::string, std::vector<CStdString>> m_pending;
    // What the walks took out: each name's path, empty where it failed.
    std::unordered_map<std::string, CStdString> m_taken;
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

// The numbers of a text split at any of the separators; false when a part
// is empty, holds anything but digits or exceeds limit.
bool Numbers(const CStdString& text, const char* separators, unsigned long limit, std::vector<unsigned long>& out) {
    out.clear();
    std::string part;
    const std::string all = text + separators[0];
    for (char c : all) {
        if (std::strchr(separators, c)) {
            if (part.empty() || part.size() > 9) return false;
            const unsigned long number = std::strtoul(part.c_str(), nullptr, 10);
            if (number > limit) return false;
            out.push_back(number);
            part.clear();
        } else if (c >= '0' && c <= '9') {
            part.push_back(c);
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

bool PrinterInf::DriverVer::Parse(const CStdString& text, DriverVer& out) {
    std::vector<CStdString> fields = Fields(text);
    for (CStdString& field : fields) field.TrimLeft().TrimRight();
    std::vector<unsigned long> date, version;
    // "mm/dd/yyyy" (or with "-"), then up to four parts of the version.
    if (fields.empty() || !Numbers(fields[0], "/-", 0xFFFF, date) || date.size() != 3) return false;
    if (fields.size() > 1 && !fields[1].empty() &&
        (!Numbers(fields[1], ".", 0xFFFF, version) || version.size() > 4))
        return false;
    SYSTEMTIME day = {};
    day.wMonth = static_cast<WORD>(date[0]);
    day.wDay = static_cast<WORD>(date[1]);
    day.wYear = static_cast<WORD>(date[2]);
    FILETIME time = {};
    if (!SystemTimeToFileTime(&day, &time)) return false;
    DriverVer read;
    read.date = (uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    for (size_t part = 0; part < version.size(); ++part) read.version |= uint64_t(version[part]) << (48 - 16 * part);
    out = read;
    return true;
}

CStdString PrinterInf::DriverVer::Text() const {
    FILETIME time = {static_cast<DWORD>(date & 0xFFFFFFFFu), static_cast<DWORD>(date >> 32)};
    SYSTEMTIME day = {};
    CStdString text = "no date";
    if (date != 0 && FileTimeToSystemTime(&time, &day))
        text.Format("%02u/%02u/%04u", unsigned(day.wMonth), unsigned(day.wDay), unsigned(day.wYear));
    CStdString numbers;
    numbers.Format(", %u.%u.%u.%u", unsigned(version >> 48), unsigned((version >> 32) & 0xFFFF),
                   unsigned((version >> 16) & 0xFFFF), unsigned(version & 0xFFFF));
    return text + numbers;
}

PrinterInf::DriverVer PrinterInf::Version() const {
    DriverVer version;
    IniSection* section = m_read ? m_inf->GetSection("Version") : nullptr;
    CStdString text;
    if (!section || !section->GetValue("DriverVer", text)) return version;
    // Windows ranks a date it cannot read below every other: so does the
    // comparison of 0s, but a log that showed only them would hide why.
    if (!DriverVer::Parse(text, version))
        GetDebugLog() << "PrinterInf::Version: the line \"DriverVer=" << text << "\" of [Version] in " << m_path
                      << " could not be read; the driver ranks below every driver whose date can be read."
                      << std::endl;
    return version;
}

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
    NameList models;
    for (const CStdString& name : ModelsSections(*m_inf)) {
        IniSection* section = m_inf->GetSection(name);
        CStdString model, line;
        if (section)
            for (bool more = section->Reset(); more && section->GetCurrentValue(model, line); section->Next())
                models.Add(InfText(*m_inf, model));
    }
    return models.Names();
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
    NameList needs;
    CStdString dataSection;
    Driver driver;
    CStdString key, value;
    for (bool more = section->Reset(); more && section->GetCurrentValueWithDups(key, value); section->Next()) {
        if (key.EqualsNoCase("CopyFiles")) copies.push_back({m_inf.get(), value});
        else if (key.EqualsNoCase("Needs"))
            for (const CStdString& need : Fields(value)) needs.Add(need);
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
    for (const CStdString& need : needs.Names()) {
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

    NameList copied;
    for (const CopyDirective& copy : copies)
        for (const CStdString& item : Fields(copy.value)) {
            if (item.empty()) continue;
            if (item[0] == '@') {
                copied.Add(item.Mid(1));
                continue;
            }
            IniSection* list = copy.inf->GetSection(item);
            if (!list) return missing("file list", item);
            for (const CStdString& name : ListedFiles(*list)) copied.Add(name);
        }
    for (const CStdString& name : copied.Names())
        if (!SameName(name, driver.driverFile) && !SameName(name, driver.dataFile) &&
            !SameName(name, driver.configFile) && !SameName(name, driver.helpFile))
            driver.dependentFiles.push_back(name);
    driver.name = model;
    out = std::move(driver);
    return true;
}

namespace {

// The folders of the INF's folder that its files are taken from: for a
// file that the source-disk sections list, the sub-folder that they give it
// (the section decorated for the processor first, then the plain one), then
// the folder itself. The sections are read once, into an index by name.
class InfSourceFolders {
public:
    InfSourceFolders(const IniFile& inf, const CStdString& folder) : m_folder(folder) {
        const CStdString architecture = ArchitectureText();
        for (const CStdString& filesSection : {"SourceDisksFiles." + architecture, CStdString("SourceDisksFiles")}) {
            IniSection* files = inf.GetSection(filesSection);
            CStdString key, value;
            if (!files) continue;
            // A name listed twice in one section takes its first line.
            std::unordered_set<std::string> inSection;
            for (bool more = files->Reset(); more && files->GetCurrentValue(key, value); files->Next()) {
                const std::string name = NameKey(Unquoted(key));
                if (!inSection.insert(name).second) continue;
                const std::vector<CStdString> fields = Fields(value);
                CStdString path = folder;
                if (!fields.empty())
                    for (const CStdString& disks :
                         {"SourceDisksNames." + architecture, CStdString("SourceDisksNames")}) {
                        const std::vector<CStdString> disk = Fields(inf.GetValue(disks, fields[0]));
                        if (disk.empty()) continue;
                        if (disk.size() > 3 && !disk[3].empty()) path += "\\" + CStdString(disk[3]).TrimLeft('\\');
                        break;
                    }
                if (fields.size() > 1 && !fields[1].empty()) path += "\\" + fields[1];
                m_listed[name].push_back(path);
            }
        }
    }

    std::vector<CStdString> Of(const CStdString& name) const {
        const auto listed = m_listed.find(NameKey(name));
        std::vector<CStdString> folders;
        if (listed != m_listed.end()) folders = listed->second;
        folders.push_back(m_folder);
        return folders;
    }

private:
    CStdString m_folder;
    std::unordered_map<std::string, std::vector<CStdString>> m_listed;
};

// The name under which driver media carry a file compressed: its last
// character replaced by "_" ("ACMERES.DL_" for "ACMERES.DLL"); empty for a
// name that has no such form.
CStdString CompressedName(const CStdString& name) {
    if (name.empty() || name.back() == '_') return "";
    CStdString compressed = name;
    compressed[compressed.size() - 1] = '_';
    return compressed;
}

// Where each file of a driver comes from, as Windows' printer class
// installer takes it: from the INF's folders, the plain file or else its
// compressed form (expanded into the staging folder under the plain name),
// then from the driver cache. Each name is looked for once.
class FileSources {
public:
    FileSources(const IniFile& inf, const CStdString& folder)
        : m_folder(folder), m_folders(inf, folder), m_cache(ArchitectureText(), m_staging) {}

    // The files that will be asked for, before the first: those that the
    // INF's folders lack are expected from the driver cache.
    void Expect(const std::vector<CStdString*>& names) {
        for (const CStdString* name : names)
            if (!InInfFolders(*name)) m_cache.Expect(*name);
    }

    // The file's path; empty with a log line when it is nowhere
    // (ERROR_FILE_NOT_FOUND) or its compressed form cannot be expanded (the
    // expansion's error).
    CStdString Find(const CStdString& name, const CStdString& model) {
        const std::string key = NameKey(name);
        const auto known = m_found.find(key);
        if (known != m_found.end()) return known->second;
        CStdString source;
        if (!FromInfFolders(name, model, source)) return "";
        std::vector<CStdString> looked = {m_folder};
        if (source.empty()) source = m_cache.Find(name, looked);
        if (source.empty()) {
            GetDebugLog() << "PrinterInf::Install: no source for the file " << name << " of " << model << std::endl;
            for (const CStdString& place : looked) GetDebugLog() << "\tlooked in: " << place << std::endl;
            SetLastError(ERROR_FILE_NOT_FOUND);
            return "";
        }
        m_found.emplace(key, source);
        return source;
    }

private:
    // Whether a folder of the INF holds the file or its compressed form.
    bool InInfFolders(const CStdString& name) const {
        const CStdString compressed = CompressedName(name);
        for (const CStdString& folder : m_folders.Of(name))
            if (Exists(folder + "\\" + name) || (!compressed.empty() && Exists(folder + "\\" + compressed)))
                return true;
        return false;
    }

    // False only when a compressed form is there but cannot be expanded.
    bool FromInfFolders(const CStdString& name, const CStdString& model, CStdString& source) {
        const CStdString compressed = CompressedName(name);
        for (const CStdString& folder : m_folders.Of(name)) {
            const CStdString plain = folder + "\\" + name;
            if (Exists(plain)) {
                source = plain;
                return true;
            }
            if (compressed.empty() || !Exists(folder + "\\" + compressed)) continue;
            const CStdString packed = folder + "\\" + compressed;
            const CStdString target = m_staging.PathFor(name);
            const DWORD error = target.empty() ? static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE)
                                               : SetupDecompressOrCopyFileA(packed.c_str(), target.c_str(), nullptr);
            if (error != NO_ERROR) {
                GetDebugLog() << "PrinterInf::Install: the compressed file " << packed << " of " << model
                              << " could not be expanded (code " << error << ")" << std::endl;
                SetLastError(error);
                return false;
            }
            m_staging.Keep(target);
            source = target;
            return true;
        }
        return true;
    }

    CStdString m_folder;
    InfSourceFolders m_folders;
    StagingFolder m_staging;
    DriverCache m_cache;
    std::unordered_map<std::string, CStdString> m_found;
};

}  // namespace

namespace {

// The records of the drivers of this system's own environment at the
// level, and their count (0 when there are none or they cannot be read).
std::vector<BYTE> DriverRecords(DWORD level, DWORD& count) {
    DWORD needed = 0;
    count = 0;
    EnumPrinterDriversA(nullptr, nullptr, level, nullptr, 0, &needed, &count);
    count = 0;
    if (needed == 0) return {};
    std::vector<BYTE> buffer(needed);
    if (!EnumPrinterDriversA(nullptr, nullptr, level, buffer.data(), needed, &needed, &count)) count = 0;
    return buffer;
}

// The DriverVer of the driver of that name installed for this system's own
// environment; false when there is none.
bool InstalledVersion(const CStdString& driverName, PrinterInf::DriverVer& out) {
    DWORD count = 0;
    const std::vector<BYTE> buffer = DriverRecords(6, count);
    const auto* drivers = reinterpret_cast<const DRIVER_INFO_6A*>(buffer.data());
    for (DWORD i = 0; i < count; ++i)
        if (drivers[i].pName && driverName.EqualsNoCase(drivers[i].pName)) {
            out.date = (uint64_t(drivers[i].ftDriverDate.dwHighDateTime) << 32) |
                       drivers[i].ftDriverDate.dwLowDateTime;
            out.version = drivers[i].dwlDriverVersion;
            return true;
        }
    return false;
}

}  // namespace

bool PrinterInf::Install(const CStdString& model, const CStdString& driverName) const {
    Driver driver;
    if (!Resolve(model, driver)) return false;
    // An older driver over a newer one would leave the newer one's files
    // that its record no longer lists, and a record that its files belie.
    const DriverVer offered = Version();
    DriverVer installed;
    if (InstalledVersion(driverName, installed) && installed.RanksAbove(offered)) {
        GetDebugLog() << "PrinterInf::Install: the driver " << driverName << " installed (DriverVer "
                      << installed.Text() << ") ranks above the one of " << m_path << " (DriverVer " << offered.Text()
                      << "); the installed driver is kept as it is." << std::endl;
        return true;
    }
    FileSources sources(*m_inf, m_folder);
    std::vector<CStdString*> files = {&driver.driverFile, &driver.dataFile, &driver.configFile};
    if (!driver.helpFile.empty()) files.push_back(&driver.helpFile);
    for (CStdString& dependent : driver.dependentFiles) files.push_back(&dependent);
    sources.Expect(files);
    for (CStdString* file : files) {
        const CStdString source = sources.Find(*file, model);
        if (source.empty()) return false;
        *file = source;
    }
    std::string dependent;
    for (const CStdString& file : driver.dependentFiles) {
        dependent += file;
        dependent.push_back('\0');
    }
    dependent.push_back('\0');
    DRIVER_INFO_6A info = {};
    info.cVersion = 3;
    info.pName = const_cast<char*>(driverName.c_str());
    info.pDriverPath = const_cast<char*>(driver.driverFile.c_str());
    info.pDataFile = const_cast<char*>(driver.dataFile.c_str());
    info.pConfigFile = const_cast<char*>(driver.configFile.c_str());
    if (!driver.helpFile.empty()) info.pHelpFile = const_cast<char*>(driver.helpFile.c_str());
    if (!driver.dependentFiles.empty()) info.pDependentFiles = &dependent[0];
    info.ftDriverDate.dwLowDateTime = static_cast<DWORD>(offered.date & 0xFFFFFFFFu);
    info.ftDriverDate.dwHighDateTime = static_cast<DWORD>(offered.date >> 32);
    info.dwlDriverVersion = offered.version;
    if (!AddPrinterDriverExA(nullptr, 6, reinterpret_cast<LPBYTE>(&info), APD_COPY_NEW_FILES)) {
        const DWORD error = GetLastError();
        GetDebugLog() << "PrinterInf::Install: AddPrinterDriverEx of " << driverName << " failed with code " << error
                      << std::endl
                      << "\tINF: " << m_path << std::endl;
        SetLastError(error);
        return false;
    }
    return true;
}

namespace {

// A driver of this system's own environment as the spooler lists it: its
// files as full paths in its version folder.
struct ListedDriver {
    CStdString name;
    std::vector<CStdString> files;
};

std::vector<ListedDriver> ListedDrivers() {
    std::vector<ListedDriver> listed;
    DWORD count = 0;
    const std::vector<BYTE> buffer = DriverRecords(3, count);
    const auto* drivers = reinterpret_cast<const DRIVER_INFO_3A*>(buffer.data());
    for (DWORD i = 0; i < count; ++i) {
        ListedDriver driver;
        driver.name = drivers[i].pName ? drivers[i].pName : "";
        driver.files = DriverFileUsers::FilesOf(drivers[i]);
        listed.push_back(driver);
    }
    return listed;
}

CStdString BaseName(const CStdString& path) {
    const int slash = path.ReverseFind("\\");
    return slash < 0 ? path : path.Mid(slash + 1);
}

}  // namespace

std::vector<CStdString> PrinterInf::DroppedFiles(const Driver& offered, const CStdString& driverName) const {
    std::vector<CStdString> dropped;
    DriverVer installed;
    if (!InstalledVersion(driverName, installed) || installed.RanksAbove(Version())) return dropped;
    std::unordered_set<std::string> kept;
    for (const CStdString* file : {&offered.driverFile, &offered.dataFile, &offered.configFile, &offered.helpFile})
        if (!file->empty()) kept.insert(NameKey(BaseName(*file)));
    for (const CStdString& file : offered.dependentFiles) kept.insert(NameKey(BaseName(file)));
    const std::vector<ListedDriver> drivers = ListedDrivers();
    const ListedDriver* own = nullptr;
    for (const ListedDriver& driver : drivers)
        if (driverName.EqualsNoCase(driver.name.c_str())) own = &driver;
    if (!own) return dropped;
    // Another driver that lists a file keeps it.
    DriverFileUsers users(driverName);
    for (const CStdString& file : own->files) {
        if (kept.count(NameKey(BaseName(file))) || kept.count(NameKey(file)) || !Exists(file)) continue;
        CStdString user;
        if (users.Ask(file, user) != DriverFileUsers::Unlisted) {
            GetDebugLog() << "PrinterInf::DroppedFiles: " << file << " of the driver " << driverName << " stays: "
                          << (user.empty() ? CStdString("the spooler does not tell its drivers")
                                           : "the driver " + user + " lists it")
                          << std::endl;
            continue;
        }
        const CStdString windows = WindowsOwned::FileReason(file);
        if (!windows.empty()) {
            GetDebugLog() << "PrinterInf::DroppedFiles: " << file << " of the driver " << driverName
                          << " stays: " << windows << std::endl;
            continue;
        }
        kept.insert(NameKey(file));
        dropped.push_back(file);
    }
    return dropped;
}
