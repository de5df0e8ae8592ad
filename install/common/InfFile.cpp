#include "InfFile.h"

#include "PathObject.h"
#include "win32.h"

namespace {

// The folder of the running program's file.
PathObject ProgramFolder() {
    char buffer[MAX_PATH] = "";
    DWORD n = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
    PathObject folder;
    if (n > 0 && n < sizeof buffer) folder.SetPath(buffer);
    folder.SetName("");
    return folder;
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
