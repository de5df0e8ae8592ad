// What a removal must never take away: the roots of drives and shares and the
// folders of Windows (with the folders that links live in), compared in the
// long full form that Windows resolves a path to, so that no other spelling
// of such a folder gets through.
#pragma once

#include <vector>

#include "CStdString.h"

class FolderGuard {
public:
    // Reads the folders of Windows of the running system once.
    FolderGuard();

    // Why removing path would take a drive, a share or a folder of Windows
    // with it ("not a full path", "a drive or share root", "a folder of
    // Windows"); empty when it would not. A path that holds one of Windows'
    // folders counts as that folder. A path is judged both as written and
    // where it leads (FinalPath): "sys\drivers" below a link "sys" to the
    // system folder is the system's drivers folder, while the link "sys"
    // itself may go, its removal taking nothing but the link.
    CStdString Reason(const CStdString& path) const;
    // The same for a folder tree that a command or an action names: a
    // relative path counts from the current folder. full receives the long
    // full path, the folder that the removal must then work on; empty when
    // the path has none.
    CStdString TreeReason(const CStdString& path, CStdString& full) const;
    // The same for a pattern of files to delete ("C:\\dir\\ACME*.DLL"): every
    // file of a drive's or a share's root or of a folder of Windows is no
    // package's to take, so a pattern there whose name holds nothing but
    // wildcards and dots ("*", "*.*", "?*", "*.dll") is refused with the
    // folder's reason; one that names files of its own ("ACME*.DLL") is not.
    // full receives the pattern's long full path, the one to search.
    CStdString PatternReason(const CStdString& pattern, CStdString& full) const;
    // The reason given for a drive's or a share's root.
    static const char kRootReason[];
    // True when path is one of the folders that links live in (the desktop,
    // the Start menu, its Programs and Startup folders, of the user or of all
    // users, and SendTo) or bears one's name, as those of other profiles do.
    bool IsLinkBase(const CStdString& path) const;

    // The full path (GetFullPathNameA) without a literal-path prefix, on a
    // share of this computer the local path (LocalPath), with the part that
    // exists in its long form (GetLongPathNameA) and the rest as the full
    // path has it; empty when there is no full path.
    static CStdString LongFullPath(const CStdString& path);
    // A full path (backslashes, no literal-path prefix) on a share of this
    // computer as the local path it names: "\\NAME\C$\dir" is "C:\dir",
    // "\\localhost\ADMIN$\dir" is "dir" in the Windows folder, a share that
    // the computer defines leads to its folder. The server may be named by
    // the computer's name, "localhost" or its addresses. Any other path comes
    // back as it is; a path without a server name ("\\\C$\dir") is empty.
    static CStdString LocalPath(const CStdString& full);
    // The long full path for comparisons: lower case, no trailing "\".
    static CStdString ComparableForm(const CStdString& path);
    // The long full path with every link (junction or symbolic link) above
    // its final name resolved, as Windows resolves an open folder: a walk
    // below such a link reaches what it leads to. The final name stays as it
    // is, since removing a link takes the link alone; so does what does not
    // exist, or cannot be opened.
    static CStdString FinalPath(const CStdString& path);

private:
    // FinalPath of a path already in its long full form.
    static CStdString FinalOfFull(const CStdString& full);

    std::vector<CStdString> windowsFolders;  // comparable forms
    std::vector<CStdString> windowsTrees;    // folders Windows' own with all below them
    std::vector<CStdString> linkBases;
    std::vector<CStdString> linkBaseNames;  // their last names, lower case
};
