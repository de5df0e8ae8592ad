#include "ShortcutAction.h"

#include "DebugLog.h"
#include "FileOp.h"
#include "FileReplacement.h"
#include "FindFile.h"
#include "GuardedRemoval.h"
#include "OSInfo.h"
#include "PutBackList.h"
#include "ReplacementBatch.h"
#include "Shortcut.h"
#include "SystemPath.h"
#include "Tokenizer.h"
#include "UninstallLog.h"
#include "win32.h"

ShortcutAction::ShortcutAction(std::vector<CStdString> args)
    : operation(NoOperation), allProfiles(false), profileCount(0), plainFolder(false) {
    FitArguments(args, 8);
    weight = 1;
    if (args[0].EqualsNoCase("ADD")) operation = Add;
    if (args[0].EqualsNoCase("DELETE")) operation = Delete;

    CStdString location = args[1];
    location.TrimLeft();
    CStdString first;
    Tokenizer(location.c_str(), '\\', Tokenizer::TrimLeading).NextToken(first);
    int code = -1;
    if (first.EqualsNoCase("STARTMENU")) code = SystemPathProgramsMenu;
    if (first.EqualsNoCase("DESKTOP")) code = SystemPathDesktop;
    if (first.EqualsNoCase("SENDTO")) code = SystemPathSendTo;

    size_t next = 3;  // where the target is
    CStdString folderText = location;
    if (code >= 0) {
        const CStdString scope = args[2];
        const bool forceAll = code == SystemPathSendTo && scope.EqualsNoCase("ForceAllUsers");
        CStdString base;
        if (scope.EqualsNoCase("AllUsers") || forceAll)
            base = SystemPath(code, true).GetDir();
        else if (scope.EqualsNoCase("CurrentUser"))
            base = SystemPath(code, false).GetDir();
        // Only the leading word names the system folder; the same text
        // further on is a sub-folder's name.
        const CStdString remainder = location.Mid(static_cast<int>(first.size()));
        folderText = base + remainder;
        if (forceAll && !OSInfo().isWin9x()) {
            allProfiles = true;
            createForceAllUserShortcut(SystemPath(SystemPathSendTo, true), remainder);
        }
    } else {
        plainFolder = true;
        next = 2;
    }
    target = args[next];
    linkName = args[next + 1];
    iconFile = args[next + 2];
    arguments = args[next + 3];
    comment = args[next + 4];
    targetFileName = PathObject(target).GetName();
    // A link to delete is named by the location's last element.
    if (operation == Delete && !plainFolder)
        linkFolder.SetPath(folderText);
    else
        linkFolder.SetDir(folderText);
}

bool ShortcutAction::Perform() {
    switch (operation) {
        case Add: return addShortcut();
        case Delete: return deleteShortcut();
        default: return false;
    }
}

bool ShortcutAction::IsEqual(const Action* other) {
    const auto* link = dynamic_cast<const ShortcutAction*>(other);
    return link && link->target.EqualsNoCase(target.c_str()) && link->linkName.EqualsNoCase(linkName.c_str()) &&
           link->iconFile.EqualsNoCase(iconFile.c_str()) && link->arguments.EqualsNoCase(arguments.c_str()) &&
           link->targetFileName.EqualsNoCase(targetFileName.c_str()) && link->operation == operation;
}

bool ShortcutAction::createForceAllUserShortcut(const PathObject& sendTo, const CStdString& remainder) {
    const CStdString full = sendTo.GetFullPath();
    const int last = full.ReverseFind("\\");
    const CStdString ownName = last >= 0 ? full.Mid(last) : CStdString();
    CStdString profiles = last >= 0 ? full.Left(last) : CStdString();
    const int parent = profiles.ReverseFind("\\");
    profiles = parent >= 0 ? profiles.Left(parent) : CStdString();
    const CStdString search = profiles + "\\*.*";
    FindFile find{PathObject(search)};
    if (!find.more) {
        GetDebugLog() << "ShortcutAction::createForceAllUserShortcut: Source path is invalid: " << search << std::endl;
        return false;
    }
    for (; find.more; find.Next()) {
        if (find.IsDots() || !(find.findData.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
        CStdString candidate = find.GetPath().GetFullPath() + ownName;
        if (!FileOp::FileExists(PathObject(candidate))) continue;
        if (!remainder.empty()) candidate += remainder;
        profileFolders.push_back(candidate);
    }
    profileCount = static_cast<int>(profileFolders.size());
    return true;
}

bool ShortcutAction::addShortcut() {
    const int rounds = allProfiles ? profileCount : 1;
    // Every link is listed before any is made, in one write of the record's
    // journal: a run stopped meanwhile leaves them listed.
    for (int i = 0; i < rounds; ++i) {
        if (allProfiles) linkFolder.SetDir(profileFolders[i]);
        Shortcut link;
        link.SetLinkLocation(linkFolder, linkName);
        Ahead(UninstallLog::ItemLink, link.m_linkFile.GetFullPath(), FileOp::FileExists(link.m_linkFile));
        // The name its save writes first rides the same write of the
        // journal, brought to the disk with it.
        FileReplacement::NoteStaged(link.m_linkFile.GetFullPath());
    }
    if (!AnnounceAhead()) return false;
    if (JoinsBatch() && ReplacementBatch::Current()) {
        waiting = true;
        return true;
    }
    return makeLinks(true);
}

bool ShortcutAction::JoinsBatch() { return operation == Add; }

bool ShortcutAction::Finish() {
    if (!waiting) return false;
    waiting = false;
    // What announces the links is on the disk before they are made.
    return makeLinks(AnnouncedOnDisk("ShortcutAction::addShortcut"));
}

bool ShortcutAction::makeLinks(bool write) {
    if (!write) {
        SettleAhead();
        return false;
    }
    const int rounds = allProfiles ? profileCount : 1;
    CoInitialize(nullptr);
    for (int i = 0; i < rounds; ++i) {
        if (allProfiles) linkFolder.SetDir(profileFolders[i]);
        Shortcut link;
        link.SetLinkLocation(linkFolder, linkName);
        link.m_stagedNoted = true;
        link.m_target = PathObject(target);
        link.m_iconFile = PathObject(iconFile);
        link.m_iconIndex = 0;
        link.m_arguments = arguments;
        link.m_comment = comment;
        if (!link.CreateLink()) {
            GetDebugLog() << "ShortcutAction::addShortcut: Could not create shortcut for the file " << targetFileName
                          << "." << std::endl;
            CoUninitialize();
            SettleAhead();
            return false;
        }
        PutBackList::Note(link.m_linkFile.GetFullPath());
        Made(link.m_linkFile.GetFullPath(), true);
    }
    CoUninitialize();
    SettleAhead();
    return true;
}

bool ShortcutAction::deleteShortcut() {
    // Every profile's link counts: one that could go neither now nor at the
    // restart fails the action; one that is not there is gone already.
    GuardedRemoval removal;
    const size_t leftBefore = removal.LeftBehind();
    const int rounds = allProfiles ? profileCount : 1;
    for (int i = 0; i < rounds; ++i) {
        const PathObject folder = allProfiles ? PathObject(profileFolders[i]) : linkFolder;
        // The fourth form names its folder and the link apart.
        const CStdString name = plainFolder ? linkName : folder.GetName();
        PathObject file;
        file.SetDir(folder.GetDir());
        file.SetName(name + ".lnk");
        RemoveLink(file, removal);
        PathObject emptied;
        emptied.SetDir(file.GetDir());
        RemoveEmptyLinkFolders(emptied);
    }
    return removal.LeftBehind() == leftBefore;
}
