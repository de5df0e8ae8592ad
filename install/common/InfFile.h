// Driver INF files: INI text read from a path that may be relative to the
// program's folder. The install-section queries themselves are members of
// IniFile, so that they work on any INI object holding INF text.
#pragma once

#include "IniFile.h"

class InfFile : public IniFile {
public:
    // Resolves the path and reads that file; one that cannot be read gives an
    // empty object. The IniFile file name stays empty.
    explicit InfFile(const CStdString& path);

    // A path beginning with ".." is taken from the program's folder, one
    // folder up per leading "..\"; any other path is returned unchanged.
    static CStdString ResolveRelativePath(const CStdString& path);

    // The path actually read.
    CStdString GetResolvedPath() const { return m_resolvedPath; }

private:
    CStdString m_resolvedPath;
};
