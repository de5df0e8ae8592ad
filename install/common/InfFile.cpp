/*
 * Reads an INF file as INI text without generated keys, after ResolveRelativePath places a path
 * that begins with ".." under the program's folder.
 */
#include "InfFile.h"

#include "PathObject.h"
#include "SystemPath.h"
#include "win32.h"

InfFile::InfFile(const CStdString& path) : IniFile(false), m_resolvedPath(ResolveRelativePath(path)) {
    Read(m_resolvedPath);
}

CStdString InfFile::ResolveRelativePath(const CStdString& path) {
    if (path.Left(2) != "..") return path;
    PathObject folder = SystemPath(SystemPathProgramDir, true);
    CStdString rest = path;
    while (rest.Left(2) == "..") {
        // For "..\..\drv\a.inf" two passes leave "drv\a.inf" and the folder two levels above the
        // program's.
        rest = rest.Mid(3);
        folder = folder.GetParentDir();
    }
    CStdString resolved = folder.GetFullPath();
    if (resolved.empty() || resolved.back() != '\\') resolved += '\\';
    return resolved + rest;
}
