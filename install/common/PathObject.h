// A file system path held as a directory and a file name, compared without
// regard to case.
#pragma once

#include "CStdString.h"

// Every '/' turned into '\'.
void ToBackslashes(CStdString& text);
// One trailing '\' removed.
void RemoveTrailingBackslash(CStdString& text);

class PathObject {
public:
    PathObject() = default;
    PathObject(const CStdString& path);

    // Splits a full path; false and no change when it is empty after trimming.
    bool SetPath(const CStdString& path);
    bool SetDir(const CStdString& directory);
    bool SetName(const CStdString& name);
    void AppendDir(const CStdString& subPath);

    CStdString GetDir() const { return m_dir; }
    CStdString GetName() const { return m_name; }
    bool HasDir() const { return !m_dir.empty(); }
    bool HasName() const { return !m_name.empty(); }

    // Directory, backslash and name; the directory alone without a name.
    CStdString GetFullPath() const;
    PathObject GetParentDir() const;
    // Root is "C:" or "\\server\share"; rest is the folder part after it.
    void SplitDrive(CStdString& root, CStdString& rest) const;

    int Compare(const PathObject& other) const;
    bool operator==(const PathObject& other) const { return Compare(other) == 0; }
    bool operator!=(const PathObject& other) const { return Compare(other) != 0; }
    bool operator<(const PathObject& other) const { return Compare(other) < 0; }

private:
    CStdString m_dir;   // backslashes only, no trailing backslash ("C:" for a drive root)
    CStdString m_name;  // file name with extension
};
