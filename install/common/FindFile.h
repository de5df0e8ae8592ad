// A search of a folder for the entries that match a wildcard pattern.
#pragma once

#include "CStdString.h"
#include "PathObject.h"
#include "win32.h"

// Typical loop: while `more`, skip IsDots(), use the entry, call Next().
class FindFile {
public:
    // Starts the search on the pattern's full path (C:\x\*.inf); the first
    // entry, if any, is current.
    explicit FindFile(const PathObject& pattern);
    ~FindFile();
    FindFile(const FindFile&) = delete;
    FindFile& operator=(const FindFile&) = delete;

    // Moves to the next entry when one is current; whether one is current.
    bool Next();
    // The current name is "." or "..".
    bool IsDots() const;
    // The pattern's folder with the current name.
    PathObject GetPath() const;
    CStdString GetFileName() const;

    // The current entry; callers read its attributes, times and size directly.
    WIN32_FIND_DATAA findData;
    // Whether the current entry is valid.
    bool more;

private:
    HANDLE m_handle;
    CStdString m_dir;
};
