/*
 * Walks the entries matching a wildcard pattern: the constructor fills findData with the first,
 * Next moves on, more tells whether findData holds one, and the handle closes with the object.
 */
#include "FindFile.h"

#include <cstring>

// The pattern's folder is kept because findData holds bare names only.
FindFile::FindFile(const PathObject& pattern) : findData(), more(false), m_dir(pattern.GetDir()) {
    m_handle = FindFirstFileA(pattern.GetFullPath().c_str(), &findData);
    more = m_handle != INVALID_HANDLE_VALUE;
}

FindFile::~FindFile() {
    if (m_handle != INVALID_HANDLE_VALUE) FindClose(m_handle);
}

bool FindFile::Next() {
    // Once exhausted, the search stays so.
    if (more) more = FindNextFileA(m_handle, &findData) != FALSE;
    return more;
}

bool FindFile::IsDots() const {
    return std::strcmp(findData.cFileName, ".") == 0 || std::strcmp(findData.cFileName, "..") == 0;
}

PathObject FindFile::GetPath() const {
    PathObject path;
    path.SetDir(m_dir);
    path.SetName(GetFileName());
    return path;
}

CStdString FindFile::GetFileName() const { return CStdString(findData.cFileName); }
