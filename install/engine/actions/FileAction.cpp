#include "FileAction.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <utility>

#include "DebugLog.h"
#include "FileOp.h"
#include "FindFile.h"
#include "FolderGuard.h"
#include "GuardedRemoval.h"
#include "IniFile.h"
#include "PathObject.h"
#include "PutBackList.h"
#include "ReplacementBatch.h"
#include "SystemPath.h"
#include "Uncompress.h"
#include "UninstallLog.h"
#include "win32.h"

namespace {

// Copies whole (FileOp::CopyWhole): the target's name never holds a part of
// the new file, so that an install stopped in the middle leaves the target as
// it was, not a newer file that the next install would keep and not list.
// False (nothing changed under the target's name) when the copy or the
// rename cannot be made, as for a target in use.
bool CopiedWhole(const PathObject& from, const PathObject& to) {
    return FileOp::CopyWhole(from.GetFullPath(), to.GetFullPath());
}

const char* const kOperationWords[] = {"COPY",  "COPYRECURSIVE", "DELETE", "DELETEDIR",   "DELETEWITHWILDCARD",
                                       "CREATEDIR", "MULTICOPY", "MERGE",  "COPYORMERGE", "DELAYEDCOPY"};

bool IsFolder(const FindFile& find) { return (find.findData.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }

// A walk's name for a sub-folder: its full path without the searched folder's
// text and without backslashes.
CStdString SubFolderName(const FindFile& find, const CStdString& searchedFolder) {
    CStdString name = find.GetPath().GetFullPath();
    name.Replace(searchedFolder.c_str(), "");
    name.Replace("\\", "");
    return name;
}

// Keys that the INI reader made up for lines without "=".
bool IsGeneratedKey(const CStdString& key) { return key.Left(4).EqualsNoCase("KEY#"); }

// The highest generated-key number of a section, and whether a bare line of
// that text is already there.
int LastGeneratedNumber(IniSection& section, const CStdString& bareLine, bool& present) {
    int last = 0;
    present = false;
    CStdString key, value;
    for (bool more = section.Reset(); more && section.GetCurrentValue(key, value); section.Next()) {
        if (!IsGeneratedKey(key)) continue;
        last = std::max(last, atoi(key.c_str() + 4));
        if (value == bareLine) present = true;
    }
    return last;
}

// Adds the source section's entries: keyed ones take the source's value, bare
// lines follow the destination's own bare lines unless they are there already.
void MergeSection(const IniSection& from, IniSection& into) {
    IniSection walk(from);
    CStdString key, value;
    for (bool more = walk.Reset(); more && walk.GetCurrentValue(key, value); walk.Next()) {
        if (!IsGeneratedKey(key)) {
            into.AddValue(key, value);
            continue;
        }
        bool present = false;
        const int last = LastGeneratedNumber(into, value, present);
        if (!present) into.AddValue(MakeGeneratedKey(last + 1), value);
    }
}

}  // namespace

FileAction::FileAction(std::vector<CStdString> arguments)
    : copyAsIs(false), checkVersion(true), operation(NoOperation) {
    FitArguments(arguments, 6);
    source = arguments[1];
    destination = arguments[2];
    copyAsIs = arguments[3].EqualsNoCase("TRUE");
    if (arguments[4].EqualsNoCase("NotLogIt")) logIt = false;
    if (arguments[5].EqualsNoCase("FALSE")) checkVersion = false;
    sourceName = PathObject(source).GetName();
    for (int i = 0; i < static_cast<int>(sizeof kOperationWords / sizeof kOperationWords[0]); ++i) {
        if (arguments[0].EqualsNoCase(kOperationWords[i])) {
            operation = i;
            break;
        }
    }
    switch (operation) {
        case Copy: copyFiles(source, destination, false); break;
        case CopyRecursive: copyFilesRecursive(source, destination, false); break;
        case MultiCopy: multiCopy(source, destination, false); break;
        case DeleteWithWildCard: deleteFilesWithWildCard(false); break;
        case Delete:
        case DeleteDir: weight = 1; break;
        case CreateDir: folder = arguments[1]; break;
        default: break;
    }
}

bool FileAction::JoinsBatch() { return operation == Copy || operation == CopyRecursive || operation == MultiCopy; }

bool FileAction::Perform() {
    bool done = false;
    failedCopies = 0;
    plannedFolders.clear();
    madeFolders.clear();
    // The copies wait in a batch and reach the disk together: the batch of
    // the actions run together with this one, else one of its own.
    std::unique_ptr<ReplacementBatch> own;
    const bool shared = JoinsBatch() && ReplacementBatch::Current();
    if (JoinsBatch() && !shared) own.reset(new ReplacementBatch);
    // A walk of folders (a pattern's or a tree's source, the folders that a
    // MULTICOPY copies into) sees what the copies before it made: those
    // that wait in the shared batch inside a walked folder are made first.
    if (shared) {
        ReplacementBatch& batch = *ReplacementBatch::Current();
        const bool walksSource = operation != Copy || PathObject(source).GetName().Find("*") >= 0;
        if ((walksSource && batch.TouchesInside(PathObject(source).GetDir())) ||
            (operation == MultiCopy && batch.TouchesInside(PathObject(destination).GetDir())))
            batch.Commit();
    }
    switch (operation) {
        case Copy:
            done = announceCopies([this] { copyFiles(source, destination, false); }) &&
                   copyFiles(source, destination, true);
            break;
        case CopyRecursive:
            done = announceCopies([this] { copyFilesRecursive(source, destination, false); }) &&
                   copyFilesRecursive(source, destination, true);
            break;
        case Delete: return deleteFile(true);
        case DeleteDir: return deleteDirectory(true);
        case DeleteWithWildCard: return deleteFilesWithWildCard(true);
        case CreateDir:
            done = createPath(folder);
            if (done) PutBackList::Note(PathObject(folder).GetDir());
            break;
        case MultiCopy:
            done = announceCopies([this] { multiCopy(source, destination, false); }) &&
                   multiCopy(source, destination, true);
            break;
        case Merge: done = mergeFiles(source, destination); break;
        case CopyOrMerge: done = copyOrMergeFiles(source, destination); break;
        case DelayedCopy: done = delayedCopy(source, destination); break;
        default: return false;
    }
    performed = done;
    if (shared) return done;
    if (own) {
        own->Commit();
        own.reset();
    }
    return Finish();
}

bool FileAction::Finish() {
    foldersMade();
    CloseAhead();
    return performed && failedCopies == 0;
}

bool FileAction::announceCopies(const std::function<void()>& walk) {
    std::vector<std::pair<CStdString, CStdString>> copies;
    const int counted = weight;
    planned = &copies;
    walk();
    planned = nullptr;
    weight = counted;
    // One write of the record's journal for every file of the action, each
    // as the copy will name it, and every folder that the copies make; a
    // file that the version check then keeps was there and stays out of the
    // record. The batch makes the folders once the write is on the disk.
    for (const auto& copy : copies) {
        const PathObject from(copy.first);
        PathObject to(copy.second);
        if (!to.HasName()) to.SetName(from.GetName());
        if (Uncompress::IsCompressedName(from) && !copyAsIs) to.SetName(Uncompress::ExpandedName(from));
        if (!to.HasName()) continue;
        aheadFolders(to);
        Ahead(UninstallLog::ItemFile, to.GetFullPath(), FileOp::FileExists(to));
    }
    OpenAhead();
    return AnnounceAhead();
}

void FileAction::aheadFolders(const PathObject& target) {
    if (!logIt || !plannedFolders.insert(CStdString(target.GetDir()).MakeLower()).second) return;
    for (const CStdString& folder : FileOp::MissingFolders(target)) {
        if (folder != target.GetDir() && !plannedFolders.insert(CStdString(folder).MakeLower()).second) break;
        madeFolders.push_back(folder);
        Ahead(UninstallLog::ItemMadeFolder, folder, false);
    }
}

void FileAction::foldersMade() {
    for (const CStdString& folder : madeFolders) {
        PathObject made;
        made.SetDir(folder);
        Made(folder, FileOp::DirectoryExists(made, false));
    }
}

bool FileAction::makeFolderOf(const CStdString& dst, const char* caller) {
    return AnnouncedOnDisk(caller) && createPath(dst);
}

void FileAction::keepExisting(const PathObject& file) {
    const CStdString path = file.GetFullPath();
    PutBackList::Note(path);
    // A file that another component lists (another product's, most often)
    // is relied on by this one too: listed here as well, it goes only with
    // the last component that lists it. What no record lists is not the
    // install's to take later.
    if (GlobalUninstallLog().CountItemReferences(UninstallLog::ItemFile, path) > 0)
        LogIt(UninstallLog::ItemFile, "", path);
}

bool FileAction::IsEqual(const Action* other) {
    const auto* file = dynamic_cast<const FileAction*>(other);
    return file && file->source.EqualsNoCase(source.c_str()) && file->destination.EqualsNoCase(destination.c_str()) &&
           file->operation == operation;
}

bool FileAction::copyFiles(CStdString src, CStdString dst, bool perform) {
    if (PathObject(src).GetName().Find("*") >= 0) return copySomeOrAllFilesFile(src, dst, perform);
    return simpleCopy(src, dst, perform);
}

bool FileAction::copyFilesRecursive(CStdString src, CStdString dst, bool perform) {
    if (PathObject(src).GetName().Find("*.") >= 0) return recursivelyCopySomeFiles(src, dst, perform);
    return recursivelyCopyAllFiles(src, dst, perform);
}

bool FileAction::expandCopy(const CStdString& src, const CStdString& dst) {
    PathObject from(src), to(dst);
    if (!to.HasName()) to.SetName(from.GetName());
    // The expanded file is listed before it is written: a run stopped in
    // between leaves it listed for the removal.
    PathObject target(to);
    target.SetName(Uncompress::ExpandedName(from));
    const CStdString expected = target.GetFullPath();
    const bool there = FileOp::FileExists(target);
    aheadFolders(target);
    if (target.HasName()) Ahead(UninstallLog::ItemFile, expected, there);
    if (!AnnounceAhead()) return false;
    if (!makeFolderOf(dst, "FileAction::expandCopy")) {
        foldersMade();
        Made(expected, false);
        SettleAhead();
        return false;
    }
    CStdString written;
    bool ok = Uncompress::UncompressFile(from, to, written, checkVersion);
    if (!ok) {
        // The expansion may refuse a path it cannot open in place: try once
        // more from a plain copy in the temporary folder.
        PathObject temp = SystemPath(SystemPathTemp, true);
        temp.AppendDir("LZ");
        temp.SetName(PathObject(src).GetName());
        FileOp::DirectoryExists(temp, true);
        FileOp::Copy(PathObject(src), temp, 0);
        GetDebugLog() << "\tAttempting uncompress on temporary file " << temp.GetFullPath() << std::endl;
        PathObject retry(temp);
        to = PathObject(dst);
        if (!to.HasName()) to.SetName(from.GetName());
        ok = Uncompress::UncompressFile(retry, to, written, checkVersion);
        if (!ok)
            GetDebugLog() << "FileAction::simpleCopy: could not copy file " << PathObject(src).GetFullPath() << "."
                          << std::endl;
        FileOp::Remove(temp);
    }
    const bool made = ok && !written.empty();
    foldersMade();
    Made(expected, made && written.EqualsNoCase(expected.c_str()));
    SettleAhead();
    if (made) {
        // Where the expansion named the file otherwise than foretold.
        if (!written.EqualsNoCase(expected.c_str())) LogIt(UninstallLog::ItemFile, "", written);
        PutBackList::Note(written);
    } else if (ok) {
        keepExisting(to);
    }
    return ok;
}

bool FileAction::simpleCopy(CStdString src, CStdString dst, bool perform) {
    if (!perform) {
        ++weight;
        if (planned) planned->emplace_back(src, dst);
        return true;
    }
    PathObject from(src), to(dst);
    if (!to.HasName()) to.SetName(from.GetName());
    // A copy waiting in the batch to this file, or from it, is made first:
    // what follows sees the file as it is.
    ReplacementBatch* batch = ReplacementBatch::Current();
    if (batch && (batch->Touches(from.GetFullPath()) || batch->Touches(to.GetFullPath()))) batch->Commit();
    if (Uncompress::IsCompressedName(from) && !copyAsIs) return expandCopy(src, dst);
    const bool there = FileOp::FileExists(to);
    if (checkVersion && there) {
        const int version = FileOp::CompareVersions(from, to);
        if (version < 0 || (version == 0 && FileOp::IsNewerTime(from, to) < 0)) {
            keepExisting(to);
            return true;
        }
    }
    const CStdString written = to.GetFullPath();
    // Listed before it is made, with the folders it makes: a run stopped
    // after the copy leaves it listed, and the next install, finding it,
    // keeps it listed.
    aheadFolders(to);
    Ahead(UninstallLog::ItemFile, written, there);
    if (!AnnounceAhead()) return false;
    const CStdString origin = from.GetFullPath();
    if (batch && FileOp::CanReplace(written)) {
        batch->AddCopy(
            origin, written,
            [this, written, origin](ReplacementBatch::Outcome outcome, DWORD error) {
                copyDone(origin, written, outcome, error);
            },
            [this, dst] { return createPath(dst); });
        return true;
    }
    // At once: a target in use is moved aside or left to the restart.
    const int inUse = FileOp::SharingViolationIsInUse | FileOp::RetestInUse;
    const bool copied = makeFolderOf(dst, "FileAction::simpleCopy") &&
                        (CopiedWhole(from, to) || FileOp::Copy(from, to, inUse));
    foldersMade();
    Made(written, copied);
    SettleAhead();
    if (!copied) {
        GetDebugLog() << "FileAction::simpleCopy: could not copy file " << origin << "." << std::endl;
        return false;
    }
    putInPlace(written);
    return true;
}

void FileAction::copyDone(const CStdString& from, const CStdString& to, ReplacementBatch::Outcome outcome,
                          DWORD error) {
    // A file in place stays listed, also when its name may not be on the
    // disk yet: the action fails, and the install run again makes it sure.
    Made(to, outcome != ReplacementBatch::NotMade);
    if (outcome != ReplacementBatch::NotMade) putInPlace(to);
    if (outcome == ReplacementBatch::Made) return;
    ++failedCopies;
    GetDebugLog() << "FileAction::simpleCopy: could not copy file " << from << "." << std::endl
                  << "\tTarget: " << to << " (error " << error << ")" << std::endl;
}

void FileAction::putInPlace(const CStdString& written) {
    const DWORD attributes = GetFileAttributesA(written.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES)
        SetFileAttributesA(written.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    PutBackList::Note(written);
}

bool FileAction::copySomeOrAllFilesFile(CStdString src, CStdString dst, bool perform) {
    FindFile find{PathObject(src)};
    if (!find.more) {
        GetDebugLog() << "FileAction::copySomeOrAllFilesFile: Source path is invalid: " << src << std::endl;
        return false;
    }
    for (; find.more; find.Next()) {
        if (find.IsDots() || IsFolder(find)) continue;
        if (!simpleCopy(find.GetPath().GetFullPath(), dst + find.GetFileName(), perform)) ++failedCopies;
    }
    return true;
}

bool FileAction::recursivelyCopyAllFiles(CStdString src, CStdString dst, bool perform) {
    const CStdString searched = PathObject(src).GetDir();
    FindFile find{PathObject(src)};
    if (!find.more) {
        GetDebugLog() << "FileAction::recursivelyCopyAllFiles: Source path is invalid: " << src << std::endl;
        return false;
    }
    for (; find.more; find.Next()) {
        if (find.IsDots()) continue;
        const CStdString path = find.GetPath().GetFullPath();
        if (IsFolder(find))
            recursivelyCopyAllFiles(path + "/*", dst + SubFolderName(find, searched) + "/", perform);
        else if (!simpleCopy(path, dst + find.GetFileName(), perform))
            ++failedCopies;
    }
    return true;
}

bool FileAction::recursivelyCopySomeFiles(CStdString src, CStdString dst, bool perform) {
    const PathObject pattern(src);
    const CStdString searched = pattern.GetDir();
    const CStdString namePattern = pattern.GetName();
    FindFile find{PathObject(searched + "\\*")};
    if (!find.more) {
        GetDebugLog() << "FileAction::recursivelyCopySomeFiles: Source path is invalid: " << src << std::endl;
        return false;
    }
    bool holdsFiles = false;
    for (; find.more; find.Next()) {
        if (find.IsDots()) continue;
        if (!IsFolder(find)) {
            holdsFiles = true;
            continue;
        }
        recursivelyCopySomeFiles(find.GetPath().GetFullPath() + "\\" + namePattern,
                                 dst + SubFolderName(find, searched) + "/", perform);
    }
    if (holdsFiles) copySomeOrAllFilesFile(searched + "/" + namePattern, dst, perform);
    return true;
}

bool FileAction::multiCopy(CStdString src, CStdString dst, bool perform) {
    FindFile find{PathObject(dst)};
    if (!find.more) return true;
    bool result = true;
    // The first entry is passed over: for a pattern ending in "\*" it is ".".
    for (find.Next(); find.more; find.Next()) {
        if (find.IsDots() || !IsFolder(find)) continue;
        result = copySomeOrAllFilesFile(src, find.GetPath().GetFullPath() + "\\", perform);
        if (!result) break;
    }
    return result;
}

bool FileAction::createPath(CStdString path) {
    PathObject folderOnly;
    folderOnly.SetDir(PathObject(path).GetDir());
    if (!FileOp::DirectoryExists(folderOnly, true)) {
        GetDebugLog() << "FileAction::createPath: failed to create path " << folderOnly.GetDir() << "." << std::endl;
        return false;
    }
    return true;
}

bool FileAction::deleteFile(bool perform) {
    if (!perform) {
        weight = 1;
        return true;
    }
    // Judged where the path leads, for the deletion now and for the one at
    // the restart alike: a folder of Windows is refused before either.
    GuardedRemoval removal;
    const PathObject path(source);
    const bool removed = path.HasName() ? removal.RemoveFile(path.GetFullPath()) : removal.RemoveFolder(path.GetDir());
    if (!removal.Refusal().empty()) {
        GetDebugLog() << "FileAction::deleteFile: Refused to delete " << source << "." << std::endl
                      << "\t" << removal.Refusal() << std::endl;
        return false;
    }
    if (!removed) {
        GetDebugLog() << "FileAction::deleteFile: failed to delete file " << sourceName << "." << std::endl;
        return false;
    }
    return true;
}

bool FileAction::deleteDirectory(bool perform) {
    if (!perform) {
        weight = 1;
        return true;
    }
    PathObject path(source);
    if (path.HasName()) {
        // A path with a file name is WipeOutDirectory's to refuse.
        WipeOutDirectory(path);
        GetDebugLog() << "FileAction::deleteDirectory: failed to delete directory " << sourceName << "." << std::endl;
        return false;
    }
    // Judged and removed where the path leads, so that no other spelling of
    // a root or of a folder of Windows gets through.
    GuardedRemoval removal;
    if (!removal.RemoveTree(source)) {
        if (removal.Refusal() == FolderGuard::kRootReason) {
            GetDebugLog() << "FileAction::deleteDirectory: Attempt to delete root directory failed. Aborting! "
                          << path.GetFullPath() << "." << std::endl;
        } else {
            GetDebugLog() << "FileAction::deleteDirectory: Refused to delete directory " << path.GetFullPath() << "."
                          << std::endl
                          << "\t" << removal.Refusal() << std::endl;
        }
        return false;
    }
    return true;
}

bool FileAction::deleteFilesWithWildCard(bool perform) {
    fileStays = false;
    if (PathObject(source).GetName().Find("*") < 0) {
        GetDebugLog() << "FileAction::deleteFilesWithWildCard: Can't find a wildcard(*) in path: " << source
                      << std::endl;
        return false;
    }
    // Judged in the folder where the pattern leads, each match then removed
    // through the guarded step.
    GuardedRemoval removal;
    std::vector<CStdString> files;
    bool found = false;
    if (!removal.Matches(source, files, &found)) {
        GetDebugLog() << "FileAction::deleteFilesWithWildCard: Refused to delete the files of " << source << std::endl
                      << "\t" << removal.Refusal() << std::endl;
        return false;
    }
    if (!found) {
        GetDebugLog() << "FileAction::deleteFilesWithWildCard: Source path is invalid: " << source << std::endl;
        return false;
    }
    // A file that could go neither now nor at the restart leaves the
    // pattern's work undone; one that went meanwhile or that the guard
    // refused does not count.
    const size_t leftBefore = removal.LeftBehind();
    for (const CStdString& file : files) deleteFilesMatchingWildCard(file, perform, removal);
    fileStays = removal.LeftBehind() > leftBefore;
    return !fileStays;
}

bool FileAction::deleteFilesMatchingWildCard(CStdString path, bool perform, GuardedRemoval& removal) {
    if (!perform) {
        ++weight;
        return true;
    }
    if (!removal.RemoveFile(path)) {
        if (!removal.Refusal().empty()) {
            GetDebugLog() << "FileAction::deleteFilesMatchingWildCard: not deleting file " << path << ":" << std::endl
                          << "\t" << removal.Refusal() << std::endl;
            return false;
        }
        GetDebugLog() << "FileAction::deleteFilesMatchingWildCard: failed to delete file: " << path << "." << std::endl;
        return false;
    }
    return true;
}

bool FileAction::mergeFiles(CStdString src, CStdString dst) {
    IniFile merged(true);
    merged.Read(dst);  // a missing destination is an empty one
    IniFile incoming(true);
    if (!incoming.Read(src)) {
        GetDebugLog() << "FileAction::mergeFiles: Could not merge files.. " << src << " with " << dst << std::endl;
        return false;
    }
    for (const IniSection* section : incoming.GetSections())
        MergeSection(*section, *merged.GetOrCreateSection(section->GetName()));
    GetDebugLog() << "FileAction::mergeFiles: Merged file.. " << src << " with " << dst << std::endl;
    if (!merged.Write(dst)) {
        GetDebugLog() << "FileAction::mergeFiles: Error writing " << dst << " to disk" << std::endl;
        return false;
    }
    GetDebugLog() << "FileAction::mergeFiles: Writing merged file to disk.. " << dst << std::endl;
    PutBackList::Note(dst);
    return true;
}

bool FileAction::copyOrMergeFiles(CStdString src, CStdString dst) {
    if (FileOp::FileExists(PathObject(dst))) {
        const bool merged = mergeFiles(src, dst);
        if (!merged)
            GetDebugLog() << "FileAction::copyOrMergeFiles: Failed to call mergeFiles() with.." << src << "and " << dst
                          << std::endl;
        return merged;
    }
    const bool copied = simpleCopy(src, dst, true);
    if (!copied)
        GetDebugLog() << "FileAction::copyOrMergeFiles: Failed to call simpleCopy() with.." << src << "and " << dst
                      << std::endl;
    return copied;
}

bool FileAction::delayedCopy(CStdString src, CStdString dst) {
    PathObject from(src), to(dst);
    if (Uncompress::IsCompressedName(from)) {
        // The unique name is reserved by an empty file in the temporary
        // folder; the expansion goes under that name into its "LZ" folder,
        // so the reservation itself is not needed any more.
        const PathObject reserved = get_temp_name_in_temp_dir();
        if (!reserved.HasName()) {
            GetDebugLog() << "FileAction::delayedCopy: failed to uncompress file " << from.GetFullPath()
                          << " to temp; error:" << GetLastError() << std::endl;
            return false;
        }
        DeleteFileA(reserved.GetFullPath().c_str());
        PathObject temp(reserved);
        temp.AppendDir("LZ");
        if (!createPath(temp.GetFullPath())) return false;
        DeleteFileA(temp.GetFullPath().c_str());
        CStdString expanded;
        if (!Uncompress::UncompressFile(from, temp, expanded, false)) {
            GetDebugLog() << "FileAction::delayedCopy: failed to uncompress file " << from.GetFullPath()
                          << " to temp; error:" << GetLastError() << std::endl;
            return false;
        }
        from = PathObject(expanded);
        to.SetName(from.GetName());
    }
    if (!to.HasName()) to.SetName(from.GetName());
    const CStdString target = to.GetFullPath();
    aheadFolders(to);
    Ahead(UninstallLog::ItemFile, target, FileOp::FileExists(to));
    if (!AnnounceAhead()) return false;
    const bool scheduled = makeFolderOf(target, "FileAction::delayedCopy") &&
                           FileOp::CopyOnReboot(from, to, FileOp::CopyIfVersionDiffers | FileOp::CopyIfTimeDiffers);
    foldersMade();
    Made(target, scheduled);
    SettleAhead();
    if (!scheduled) return false;
    PutBackList::Note(target);
    return true;
}

bool FindExeOperator::Visit(Action* action) {
    auto* file = dynamic_cast<FileAction*>(action);
    if (!file) return true;
    const CStdString destination = file->GetDestination();
    if (destination.Find(".exe") > 0) {
        found = destination;
        return false;
    }
    return true;
}
