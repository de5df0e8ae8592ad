#include "Uncompress.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "DebugLog.h"
#include "FileOp.h"
#include "OSInfo.h"
#include "SystemPath.h"
#include "Tokenizer.h"

namespace {

HMODULE g_setupApi = nullptr;

constexpr int kLzPathLimit = 127;  // LZOpenFileA's OFSTRUCT holds 127 characters
constexpr int kCabinetHeadSize = 99;
constexpr int kNoName = -7;

typedef BOOL(WINAPI* GetFileCompressionInfoExFn)(PCSTR, PSTR, DWORD, PDWORD, PDWORD, PDWORD, PUINT);
typedef DWORD(WINAPI* GetFileCompressionInfoFn)(PCSTR, PSTR*, PDWORD, PDWORD, PUINT);
typedef DWORD(WINAPI* DecompressOrCopyFileFn)(PCSTR, PCSTR, PUINT);

template <typename Fn>
Fn SetupApiEntry(const char* name) {
    if (!g_setupApi) return nullptr;
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(g_setupApi, name)));
}

bool IsLowerLetter(char c) { return c >= 'a' && c <= 'z'; }
char ToLowerLetter(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The text up to its last ".", all of it when it has none.
CStdString BeforeLastDot(const CStdString& name) {
    size_t dot = name.rfind('.');
    return dot == CStdString::npos ? name : CStdString(name.substr(0, dot));
}

// The file steps that FileOp provides (copy with its in-use handling,
// version and time tests, removal), in their plain form, so that Uncompress
// builds on its own; each takes and answers as its FileOp namesake.

void RemoveTemp(const PathObject& temp) {
    if (!FileOp::Remove(temp))
        GetDebugLog() << "Uncompress::UncompressFile: could not delete temp file " << temp.GetFullPath() << "."
                      << std::endl;
}

// The name a cabinet stores for its file, found after the base name among
// its first bytes; false when it is not there or would name another folder.
bool CabinetFileName(const char* path, CStdString& name) {
    PathObject file{CStdString(path)};
    CStdString base = BeforeLastDot(file.GetName());
    base.MakeLower();
    HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE || base.empty()) {
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
        return false;
    }
    char head[kCabinetHeadSize];
    DWORD got = 0;
    BOOL read = ReadFile(h, head, sizeof head, &got, nullptr);
    CloseHandle(h);
    if (!read) return false;
    CStdString bytes(std::string(head, got));
    for (char& c : bytes) c = ToLowerLetter(c);
    size_t at = bytes.find(base);
    if (at == CStdString::npos) return false;
    size_t limit = std::min(bytes.size(), at + at + base.size() + 3);
    size_t end = bytes.find('\0', at);
    name = bytes.substr(at, std::min(end, limit) - at);
    // The name goes into a path of ours: a stored folder or drive is refused.
    return name.find_first_of("\\/:") == CStdString::npos;
}

}  // namespace

bool Uncompress::LoadSetupApi() {
    if (g_setupApi) return true;
    g_setupApi = LoadLibraryA("setupapi.dll");
    if (!g_setupApi) {
        GetDebugLog() << "Uncompress::LoadSetupApi: SetupAPI library was not loaded. Stop." << std::endl;
        return false;
    }
    GetDebugLog() << "Uncompress::LoadSetupApi: Loaded SetupAPI Library." << std::endl;
    return true;
}

int Uncompress::GetCompressionType(const char* path) {
    if (!LoadSetupApi()) return -1;
    DWORD required = 0, sourceSize = 0, targetSize = 0;
    UINT type = 0;
    if (auto infoEx = SetupApiEntry<GetFileCompressionInfoExFn>("SetupGetFileCompressionInfoExA")) {
        if (!infoEx(path, nullptr, 0, &required, &sourceSize, &targetSize, &type)) return -1;
        return static_cast<int>(type);
    }
    if (auto info = SetupApiEntry<GetFileCompressionInfoFn>("SetupGetFileCompressionInfoA")) {
        PSTR actual = nullptr;
        DWORD rc = info(path, &actual, &sourceSize, &targetSize, &type);
        if (actual) LocalFree(actual);
        return rc != NO_ERROR ? -1 : static_cast<int>(type);
    }
    GetDebugLog() << "Uncompress::GetCompressionType: Function in SetupApi.dll GetFileCompressionInfoEx or "
                     "GetFileCompressionInfo failed to load. "
                  << std::endl;
    return -1;
}

bool Uncompress::IsCompressedName(const PathObject& file) {
    CStdString name = file.GetName();
    return name.size() > 1 && name.back() == '_';
}

bool Uncompress::ShortenPath(PathObject& file) {
    CStdString full = file.GetFullPath();
    if (static_cast<int>(full.size()) < kLzPathLimit) return true;
    size_t slash = full.rfind('\\');
    if (slash == CStdString::npos) return false;
    char shortDir[MAX_PATH];
    DWORD n = GetShortPathNameA(full.substr(0, slash).c_str(), shortDir, sizeof shortDir);
    if (n == 0 || n >= sizeof shortDir) return false;
    CStdString shortened(shortDir);
    shortened += "\\";
    shortened += full.substr(slash + 1);
    file.SetPath(shortened);
    return static_cast<int>(file.GetFullPath().size()) < kLzPathLimit;
}

int Uncompress::OpenLzFile(PathObject& file, OFSTRUCT* ofstruct, int style) {
    ShortenPath(file);
    CStdString full = file.GetFullPath();
    return LZOpenFileA(&full[0], ofstruct, static_cast<WORD>(style));
}

int Uncompress::GetExpandedName(const char* compressedPath, char* out) {
    int type = GetCompressionType(compressedPath);
    if (type == FILE_COMPRESSION_NONE || type == FILE_COMPRESSION_WINLZA) {
        CStdString in(compressedPath);
        return GetExpandedNameA(&in[0], out);
    }
    if (type != FILE_COMPRESSION_MSZIP) return kNoName;
    CStdString name;
    if (!CabinetFileName(compressedPath, name)) return kNoName;
    CStdString expanded = PathObject(CStdString(compressedPath)).GetDir() + "\\" + name;
    if (expanded.size() >= MAX_PATH) return kNoName;
    std::memcpy(out, expanded.c_str(), expanded.size() + 1);
    return 1;
}

CStdString Uncompress::ExpandedName(const PathObject& src) {
    char expanded[MAX_PATH] = "";
    CStdString name;
    if (GetExpandedName(src.GetFullPath().c_str(), expanded) == 1) {
        CStdString expandedName = PathObject(CStdString(expanded)).GetName();
        if (OSInfo().isWin9x()) {
            size_t dot = expandedName.rfind('.');
            name = BeforeLastDot(src.GetName());
            if (dot != CStdString::npos) name += expandedName.substr(dot);
        } else {
            name = expandedName;
        }
    } else {
        GetDebugLog() << "Uncompress::UncompressFile: Could not get the uncompressed " << "name of the file "
                      << src.GetName() << "." << std::endl;
    }
    // COMPRESS may store the last letter upper case after lower-case ones.
    if (name.size() >= 2 && IsLowerLetter(name[name.size() - 2])) name.back() = ToLowerLetter(name.back());
    return name;
}

bool Uncompress::UncompressFile(PathObject& src, PathObject& dst, CStdString& outPath, bool checkVersion) {
    if (!FileOp::FileExists(src)) {
        GetDebugLog() << "Uncompress::UncompressFile: Could not open file " << src.GetFullPath() << "." << std::endl;
        return false;
    }
    if (!LoadSetupApi()) return false;
    auto decompress = SetupApiEntry<DecompressOrCopyFileFn>("SetupDecompressOrCopyFileA");

    SystemPath temp(SystemPathTemp, false);

    const CStdString name = ExpandedName(src);
    temp.SetName(name);
    dst.SetName(name);

    const CStdString srcPath = src.GetFullPath();
    OFSTRUCT srcOf{}, tempOf{};
    int from = OpenLzFile(src, &srcOf, OF_READ);
    if (from < 0) {
        GetDebugLog() << "Uncompress::UncompressFile: Could not open file " << src.GetFullPath() << "." << std::endl;
        return false;
    }
    bool ok = false;
    int to = -1;
    UINT type = static_cast<UINT>(GetCompressionType(srcPath.c_str()));
    if (type == FILE_COMPRESSION_NONE || type == FILE_COMPRESSION_WINLZA) {
        to = OpenLzFile(temp, &tempOf, OF_CREATE);
        ok = to >= 0 && LZCopy(from, to) >= 0;
    } else if (type == FILE_COMPRESSION_MSZIP) {
        DeleteFileA(dst.GetFullPath().c_str());
        ok = decompress && decompress(src.GetFullPath().c_str(), temp.GetFullPath().c_str(), &type) == NO_ERROR;
    }
    LZClose(from);
    if (to >= 0) LZClose(to);
    if (!ok) {
        GetDebugLog() << "Uncompress::UncompressFile: could not uncompress file " << src.GetFullPath() << "."
                      << std::endl;
        return false;
    }

    if (checkVersion && FileOp::FileExists(dst)) {
        int version = FileOp::CompareVersions(temp, dst);
        if (version == -1 || (version == 0 && FileOp::IsNewerTime(temp, dst) == -1)) {
            RemoveTemp(temp);
            return true;
        }
    }
    bool result = FileOp::Copy(temp, dst, FileOp::SharingViolationIsInUse);
    if (result)
        outPath = dst.GetFullPath();
    else
        GetDebugLog() << "Uncompress::UncompressFile: could not copy file " << src.GetFullPath() << "." << std::endl;
    RemoveTemp(temp);
    return result;
}
