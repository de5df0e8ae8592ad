// What a removal must never take away: the roots of drives and shares and the
// folders of Windows (with the folders that links live in), of this computer
// and of any other that a path reaches, compared in the long full form that
// Windows resolves a path to, so that no other spelling of such a folder gets
// through. GuardedRemoval asks it about everything it would remove.
#pragma once

#include <map>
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
    // The same for a pattern of files to delete ("C:\\dir\\ACME*.DLL"),
    // judged in the folder where it leads, every link on the way resolved,
    // the last one included: every file of a drive's or a share's root or of
    // a folder of Windows is no package's to take, so a pattern there that
    // does not begin with three characters of a name of its own (NamesOwnFiles:
    // "ACM*.DLL" does; "*", "*.dll", "*l", "a*", "*32*" do not) is refused
    // with the folder's reason. full receives the pattern in that folder, the
    // one to search.
    CStdString PatternReason(const CStdString& pattern, CStdString& full) const;
    // Whether a pattern's name begins with three characters of a name.
    static bool NamesOwnFiles(const CStdString& pattern);
    // Why removing one entry would take what is not the package's: full is
    // its long full path, final the same with every link above its final name
    // resolved (FinalPath), folder whether a folder (or a link to one) goes
    // rather than a file. A root, a folder of Windows or one that holds one,
    // anything in a folder that is Windows' to the last file, and anything
    // on a computer whose folders of Windows cannot be read is refused.
    CStdString EntryReason(const CStdString& full, const CStdString& final, bool folder) const;
    // The reason given for a drive's or a share's root.
    static const char kRootReason[];
    // The reason given for anything on a computer that is reached, or named,
    // but whose folders of Windows cannot be read.
    static const char kUnknownComputerReason[];
    // True when path is one of the folders that links live in (the desktop,
    // the Start menu, its Programs and Startup folders, of the user or of all
    // users, and SendTo) or bears one's name, as those of other profiles do.
    bool IsLinkBase(const CStdString& path) const;

    // The full path (GetFullPathNameA) without a literal-path prefix, on a
    // share the folder it reaches (LocalPath), with the part that exists in
    // its long form (GetLongPathNameA) and the rest as the full path has it;
    // empty when there is no full path.
    static CStdString LongFullPath(const CStdString& path);
    // A full path (backslashes, no literal-path prefix) on a share as the
    // folder the file system reaches through it: on this computer (by its
    // name, "localhost", its addresses, as the file system itself knows them)
    // the local path ("\\NAME\C$\dir" is "C:\dir", "\\localhost\ADMIN$\dir"
    // is "dir" in the Windows folder, a share that the computer defines leads
    // to its folder), on another computer the path through that computer's
    // drive share ("\\OTHER\ADMIN$\dir" is "\\OTHER\C$\WINDOWS\dir"). A share
    // that cannot be reached, and any other path, come back as they are; a
    // path without a server name ("\\\C$\dir") is empty.
    static CStdString LocalPath(const CStdString& full);
    // The path without the separators at its end, keeping at least keep
    // characters ("C:\\" keeps its own).
    static CStdString WithoutTrailingSeparator(CStdString path, size_t keep = 3);
    // The long full path for comparisons: upper case as Windows compares
    // names in the machine's code page, no trailing "\" (ItemPlace).
    static CStdString ComparableForm(const CStdString& path);
    // The long full path with every link (junction or symbolic link) above
    // its final name resolved, as Windows resolves an open folder: a walk
    // below such a link reaches what it leads to. The final name stays as it
    // is, since removing a link takes the link alone; so does what does not
    // exist, or cannot be opened.
    static CStdString FinalPath(const CStdString& path);
    // FinalPath of a path already in its long full form.
    static CStdString FinalOfFull(const CStdString& full);

private:
    // The folders of one computer that a removal never takes.
    struct Folders {
        std::vector<CStdString> windowsFolders;  // comparable forms
        std::vector<CStdString> windowsTrees;    // folders Windows' own with all below them
        bool known = true;                       // false: nothing of it may go
    };
    // Those of the computer that a comparable path lies on, another
    // computer's read through its registry the first time.
    const Folders& FoldersOf(const CStdString& comparable) const;
    // Why a comparable path must not go (as a folder or as a file).
    CStdString Judge(const CStdString& judged, bool folder) const;

    Folders local;
    mutable std::map<CStdString, Folders> others;  // by folded server name
    std::vector<CStdString> linkBases;
    std::vector<CStdString> linkBaseNames;  // their last names, folded
};
