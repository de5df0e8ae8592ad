// The File action: copies, merges, deletes and creates files and folders,
// expanding compressed distribution files on the way, and records every file
// it copies (and one that it keeps because the installed copy is newer, when
// another component lists that copy), and every folder that it makes for
// them (UninstallLog::ItemMadeFolder, as LinesFile.h describes it). What it puts back (copied, merged,
// made or kept in place) is noted in the PutBackList. Its weight is the
// number of files it will copy or delete, counted when it is made.
#pragma once

#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "Action.h"
#include "CStdString.h"
#include "ReplacementBatch.h"

class GuardedRemoval;
class PathObject;

class FileAction : public Action {
public:
    enum Operation {
        NoOperation = -1,
        Copy = 0,
        CopyRecursive = 1,
        Delete = 2,
        DeleteDir = 3,
        DeleteWithWildCard = 4,
        CreateDir = 5,
        MultiCopy = 6,
        Merge = 7,
        CopyOrMerge = 8,
        DelayedCopy = 9
    };

    // operation, source, destination, "TRUE" (copy compressed files as they
    // are), "NotLogIt", "FALSE" (no version test).
    explicit FileAction(std::vector<CStdString> arguments);

    bool Perform() override;
    // Copies (COPY, COPYRECURSIVE, MULTICOPY) make their files through a
    // batch, shared with the copies beside them in a set.
    bool JoinsBatch() override;
    bool Finish() override;
    // A DELETEWITHWILDCARD that left a file of its pattern in place fails its
    // set: the component stays listed, and a run again deletes the file.
    bool StopOnFailure() override { return fileStays; }
    bool IsEqual(const Action* other) override;
    CStdString GetDestination() const { return destination; }
    int GetOperation() const { return operation; }

protected:
    // With perform false the walks only count into weight and touch nothing.
    bool copyFiles(CStdString src, CStdString dst, bool perform);
    bool copyFilesRecursive(CStdString src, CStdString dst, bool perform);
    bool multiCopy(CStdString src, CStdString dst, bool perform);
    bool simpleCopy(CStdString src, CStdString dst, bool perform);
    bool copySomeOrAllFilesFile(CStdString src, CStdString dst, bool perform);
    bool recursivelyCopyAllFiles(CStdString src, CStdString dst, bool perform);
    bool recursivelyCopySomeFiles(CStdString src, CStdString dst, bool perform);
    bool deleteFile(bool perform);
    bool deleteDirectory(bool perform);
    bool deleteFilesWithWildCard(bool perform);
    bool deleteFilesMatchingWildCard(CStdString path, bool perform, GuardedRemoval& removal);
    bool createPath(CStdString path);
    bool mergeFiles(CStdString src, CStdString dst);
    bool copyOrMergeFiles(CStdString src, CStdString dst);
    bool delayedCopy(CStdString src, CStdString dst);

    CStdString source;
    CStdString destination;
    CStdString folder;
    bool copyAsIs;
    bool checkVersion;
    int operation;
    CStdString sourceName;

private:
    // Announces in one write every file that the walk (a counting walk of
    // the action's copy) will copy, ahead of the first copy; they are
    // settled together at the end of Perform. False when the journal could
    // not take them: nothing is copied.
    bool announceCopies(const std::function<void()>& walk);
    // While set, the counting walk notes each copy (source, destination).
    std::vector<std::pair<CStdString, CStdString>>* planned = nullptr;
    // The files of a pattern's or a tree's copy that could not be copied:
    // the walk goes on with the others, and the action fails.
    int failedCopies = 0;
    // An installed file that the version check keeps: put back as it is.
    void keepExisting(const PathObject& file);
    // What became of a copy that waited in the batch.
    void copyDone(const CStdString& from, const CStdString& to, ReplacementBatch::Outcome outcome, DWORD error);
    // A copied file in its place: writable, and put back.
    void putInPlace(const CStdString& written);
    // What Perform made of the action, for Finish.
    bool performed = false;
    // The last DELETEWITHWILDCARD left a file that was to go.
    bool fileStays = false;
    // The folders that the action's copies make, each level that was not
    // there, announced with the files (UninstallLog::ItemMadeFolder) before
    // any is made: a run stopped between a folder and its files leaves the
    // folder listed, and the removal takes it once empty. A folder that was
    // there is not the install's and is never listed so. Lower-case keys.
    std::set<CStdString> plannedFolders;
    std::vector<CStdString> madeFolders;
    void aheadFolders(const PathObject& target);
    // The folders announced, as made or not (before a settlement).
    void foldersMade();
    // Makes the folder of a copy's target once the lines that announce it
    // are on the disk; false (logged) when it cannot.
    bool makeFolderOf(const CStdString& dst, const char* caller);
    // Expands a compressed source into dst; false when it cannot.
    bool expandCopy(const CStdString& src, const CStdString& dst);
};

// Finds the first File action whose destination names a program (".exe"
// after its first character): the file that Add/Remove Programs shows.
class FindExeOperator : public ActionOperator {
public:
    bool Visit(Action* action) override;
    CStdString found;
};
