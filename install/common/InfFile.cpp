#include "InfFile.h"

#include <vector>

#include "OSInfo.h"
#include "PathObject.h"
#include "Tokenizer.h"
#include "win32.h"

namespace {

const char kManufacturerSection[] = "Manufacturer";
// Fields of [Manufacturer] and models lines: quoted fields, leading blanks trimmed.
const int kInfFieldFlags = Tokenizer::Quoted | Tokenizer::TrimLeading;

// The folder of the running program's file.
PathObject ProgramFolder() {
    char buffer[MAX_PATH] = "";
    DWORD n = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
    PathObject folder;
    if (n > 0 && n < sizeof buffer) folder.SetPath(buffer);
    folder.SetName("");
    return folder;
}

// The processor as INF decorations name it.
CStdString ArchitectureText() {
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    if (info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_IA64) return "IA64";
    if (info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64) return "amd64";
    return "x86";
}

// The target decorations of the running platform, most specific first.
std::vector<CStdString> PlatformDecorations(const CStdString& architecture, int major, int minor) {
    std::vector<CStdString> decorations(6);
    decorations[0].Format("NT%s.%d.%d", architecture.c_str(), major, minor);
    decorations[1].Format("NT%s.%d", architecture.c_str(), major);
    decorations[2].Format("NT%s", architecture.c_str());
    decorations[3].Format("NT.%d.%d", major, minor);
    decorations[4].Format("NT.%d", major);
    decorations[5] = "NT";
    return decorations;
}

// The model part of a hardware id: the text after its last backslash, or the
// whole id when it has none after its first character; upper-cased.
CStdString ModelPart(const CStdString& hardwareId) {
    int slash = hardwareId.ReverseFind("\\");
    CStdString model = slash > 0 ? hardwareId.Mid(slash + 1) : hardwareId;
    model.MakeUpper();
    return model;
}

bool ModelMatches(const CStdString& model, const CStdString& deviceId) {
    // An empty model part (a trailing backslash, an empty field) would be
    // contained in every device id: it serves none.
    if (model.empty()) return false;
    return model == deviceId || deviceId.Find(model.c_str()) >= 0;
}

}  // namespace

InfFile::InfFile(const CStdString& path) : IniFile(false), m_resolvedPath(ResolveRelativePath(path)) {
    Read(m_resolvedPath);
}

CStdString InfFile::ResolveRelativePath(const CStdString& path) {
    if (path.Left(2) != "..") return path;
    PathObject folder = ProgramFolder();
    CStdString rest = path;
    while (rest.Left(2) == "..") {
        rest = rest.Mid(3);
        folder = folder.GetParentDir();
    }
    CStdString resolved = folder.GetFullPath();
    if (resolved.empty() || resolved.back() != '\\') resolved += '\\';
    return resolved + rest;
}

CStdString IniFile::GetDeviceInstallSection(const CStdString& deviceId) { return FindModelInstallSection(deviceId); }

CStdString IniFile::FindModelInstallSection(const CStdString& deviceId) {
    OSInfo os;
    CStdString architecture = ArchitectureText();
    std::vector<CStdString> decorations =
        PlatformDecorations(architecture, os.getMajorVersion(), os.getMinorVersion());

    IniSection* manufacturers = GetSection(kManufacturerSection);
    if (!manufacturers || !manufacturers->Reset()) return CStdString();

    CStdString maker, line;
    for (; manufacturers->GetCurrentValue(maker, line); manufacturers->Next()) {
        std::vector<CStdString> fields;
        Tokenizer(line.c_str(), ',', kInfFieldFlags).GetAllTokens(fields);
        if (fields.empty()) continue;
        CStdString models = fields[0];
        // Before XP the listed target decorations mean nothing to Windows.
        if (os.isXPOrLater()) {
            bool decorated = false;
            for (const CStdString& decoration : decorations) {
                for (size_t i = 1; i < fields.size() && !decorated; ++i) {
                    if (fields[i].CompareNoCase(decoration.c_str()) == 0) {
                        models += "." + decoration;
                        decorated = true;
                    }
                }
                if (decorated) break;
            }
        }
        CStdString install = FindInstallSection(models, deviceId, architecture);
        if (!install.empty()) return install;
    }
    return CStdString();
}

CStdString IniFile::FindInstallSection(const CStdString& modelsSection, const CStdString& deviceId,
                                       const CStdString& architecture) {
    CStdString device = deviceId;
    device.MakeUpper();
    const CStdString decorations[] = {"NT" + architecture, "NT"};

    IniSection* models = GetSection(modelsSection);
    if (!models || !models->Reset()) return CStdString();

    CStdString result, description, line;
    for (; models->GetCurrentValueWithDups(description, line); models->Next()) {
        std::vector<CStdString> fields;
        Tokenizer(line.c_str(), ',', kInfFieldFlags).GetAllTokens(fields);
        bool matched = false;
        for (size_t i = 1; i < fields.size() && !matched; ++i) matched = ModelMatches(ModelPart(fields[i]), device);
        if (!matched) continue;

        result = fields[0];
        for (const CStdString& decoration : decorations) {
            CStdString decorated = result + "." + decoration;
            if (GetSection(decorated)) return decorated;
        }
        // A later matching line may still replace this one.
    }
    return result;
}
