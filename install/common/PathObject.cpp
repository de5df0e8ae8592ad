/*
 * Keeps a path as a directory and a name, found by a splitter that works like the C runtime's and
 * then normalised. m_dir holds backslashes only and no trailing backslash, so SetPath, AppendDir
 * and GetParentDir each end through SetDir or RemoveTrailingBackslash. Comparison looks at the
 * directory first and then the name, both without regard to case.
 */
#include "PathObject.h"

#include "win32.h"

namespace {

// Directory, name and extension are each cut to this many characters; the drive is not.
const int kMaxPart = 255;

struct SplitParts {
    CStdString drive;
    CStdString dir;
    CStdString fname;
    CStdString ext;
};

// Splits a path as the C runtime's path splitter does. Trail bytes of
// double-byte characters are never taken for separators.
SplitParts SplitPathParts(const CStdString& path) {
    SplitParts parts;
    size_t pos = 0;
    // "C:\dir\a.b.txt" gives drive "C:", dir "\dir\", fname "a.b" and ext ".txt"; a name such as
    // ".profile" gets an empty fname and the whole name as ext.
    if (path.size() >= 2 && path[1] == ':') {
        parts.drive = path.Left(2);
        pos = 2;
    }
    size_t lastSep = CStdString::npos;
    size_t lastDot = CStdString::npos;
    for (size_t i = pos; i < path.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(path[i]);
        if (IsDBCSLeadByte(c)) {
            // The byte after a lead byte is skipped, so a trail byte equal to '\' is not taken as
            // a separator.
            ++i;
            continue;
        }
        if (c == '\\' || c == '/') {
            lastSep = i;
            // A dot before the last separator belongs to the directory, not to the extension.
            lastDot = CStdString::npos;
        } else if (c == '.') {
            lastDot = i;
        }
    }
    size_t nameStart = pos;
    if (lastSep != CStdString::npos) {
        parts.dir = path.substr(pos, lastSep + 1 - pos);
        nameStart = lastSep + 1;
    }
    if (lastDot != CStdString::npos) {
        parts.fname = path.substr(nameStart, lastDot - nameStart);
        parts.ext = path.substr(lastDot);
    } else {
        parts.fname = path.substr(nameStart);
    }
    for (CStdString* part : {&parts.dir, &parts.fname, &parts.ext})
        if (part->size() > static_cast<size_t>(kMaxPart)) part->resize(kMaxPart);
    return parts;
}

}  // namespace

void ToBackslashes(CStdString& text) { text.Replace('/', '\\'); }

void RemoveTrailingBackslash(CStdString& text) {
    if (!text.empty() && text.back() == '\\') text.pop_back();
}

PathObject::PathObject(const CStdString& path) {
    if (!SetPath(path)) {
        m_dir.clear();
        m_name.clear();
    }
}

bool PathObject::SetPath(const CStdString& path) {
    CStdString trimmed(path);
    trimmed.TrimLeft();
    trimmed.TrimRight();
    if (trimmed.empty()) return false;
    SplitParts parts = SplitPathParts(trimmed);
    // Drive and directory join before SetDir drops the trailing backslash: "C:" and "\dir\" become
    // "C:\dir", and a root "C:\" becomes "C:".
    SetDir(parts.drive + parts.dir);
    m_name = parts.fname + parts.ext;
    return true;
}

bool PathObject::SetDir(const CStdString& directory) {
    m_dir = directory;
    ToBackslashes(m_dir);
    RemoveTrailingBackslash(m_dir);
    return true;
}

bool PathObject::SetName(const CStdString& name) {
    m_name = name;
    return true;
}

void PathObject::AppendDir(const CStdString& subPath) {
    if (subPath.empty()) return;
    CStdString sub(subPath);
    ToBackslashes(sub);
    // "sub" on "C:\a" gives "C:\a\sub"; on an empty directory it gives "\sub".
    if (sub[0] != '\\') sub.insert(0, 1, '\\');
    m_dir += sub;
    RemoveTrailingBackslash(m_dir);
}

CStdString PathObject::GetFullPath() const {
    if (m_name.empty()) return m_dir;
    return m_dir + '\\' + m_name;
}

PathObject PathObject::GetParentDir() const {
    // m_dir has no trailing backslash, so the splitter takes its last folder as a file name and
    // drops it: "C:\a\b" yields "C:\a\", which the constructor turns into "C:\a" with no name, and
    // "C:\a" yields "C:".
    SplitParts parts = SplitPathParts(m_dir);
    return PathObject(parts.drive + parts.dir);
}

void PathObject::SplitDrive(CStdString& root, CStdString& rest) const {
    root.clear();
    rest.clear();
    size_t colon = m_dir.find(':');
    // A colon past the first character marks a drive: "C:\a" gives root "C:" and rest "\a".
    if (colon != CStdString::npos && colon > 0) {
        root = m_dir.Left(static_cast<int>(colon) + 1);
        rest = m_dir.Mid(static_cast<int>(colon) + 1);
        return;
    }
    if (m_dir.compare(0, 2, "\\\\") == 0) {
        size_t serverEnd = m_dir.find('\\', 2);
        // "\\srv\share\x" gives root "\\srv\share" and rest "\x"; a UNC directory with no folder
        // after the share finds no further backslash and falls through, leaving root empty and the
        // whole directory in rest.
        if (serverEnd != CStdString::npos && serverEnd > 2) {
            size_t shareEnd = m_dir.find('\\', serverEnd + 1);
            if (shareEnd != CStdString::npos) {
                root = m_dir.Left(static_cast<int>(shareEnd));
                rest = m_dir.Mid(static_cast<int>(shareEnd));
                return;
            }
        }
    }
    rest = m_dir;
}

int PathObject::Compare(const PathObject& other) const {
    int c = ssicmp(m_dir.c_str(), other.m_dir.c_str());
    if (c == 0) c = ssicmp(m_name.c_str(), other.m_name.c_str());
    // Results are clamped to -1, 0 or 1, and the name counts only when the directories are equal.
    return c > 0 ? 1 : (c < 0 ? -1 : 0);
}
