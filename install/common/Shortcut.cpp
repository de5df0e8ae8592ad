#include "Shortcut.h"

#include <set>

#include "DebugLog.h"
#include "FileOp.h"
#include "FileReplacement.h"
#include "FindFile.h"
#include "FolderGuard.h"
#include "GuardedRemoval.h"
#include "OSInfo.h"
#include "RestartList.h"
#include "SystemPath.h"
#include "win32.h"

namespace {

// Releases an interface when the scope ends.
template <typename Interface>
class Held {
public:
    Held() = default;
    ~Held() {
        if (p) p->Release();
    }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    Interface* p = nullptr;
};

// The folders that a link removal must never take away, in whatever spelling.
bool IsProtectedFolder(const PathObject& path) {
    const CStdString form = FolderGuard::ComparableForm(path.GetFullPath());
    const int codes[] = {SystemPathDesktop, SystemPathProgramsMenu};
    for (int code : codes)
        for (bool allUsers : {false, true})
            if (form == FolderGuard::ComparableForm(SystemPath(code, allUsers).GetFullPath())) return true;
    return false;
}

}  // namespace

Shortcut::Shortcut() : m_iconIndex(0) {}

void Shortcut::SetLinkLocation(const PathObject& folder, const CStdString& name) {
    m_refreshFolder = folder;
    m_linkFile.SetDir(folder.GetDir());
    m_linkFile.SetName(name + ".LNK");
}

bool Shortcut::CreateLink() {
    if (!FileOp::DirectoryExists(m_linkFile, true)) return false;
    Held<IShellLinkA> link;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                reinterpret_cast<void**>(&link.p))))
        return false;
    Held<IPersistFile> file;
    if (FAILED(link.p->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file.p)))) return false;

    bool result = true;
    const CStdString target = m_target.GetFullPath();
    if (FAILED(link.p->SetPath(target.c_str()))) {
        GetDebugLog() << "Shortcut::CreateLink: failed to set shortcut path: " << target << std::endl;
        result = false;
    }
    if (!m_arguments.empty() && FAILED(link.p->SetArguments(m_arguments.c_str()))) {
        GetDebugLog() << "Shortcut::CreateLink: failed to set shortcut arguments: " << m_arguments << std::endl;
        result = false;
    }
    // A drive alone ("C:") would mean that drive's current folder.
    CStdString directory = m_target.GetDir();
    if (directory.size() == 2) directory += "\\";
    if (FAILED(link.p->SetWorkingDirectory(directory.c_str()))) {
        GetDebugLog() << "Shortcut::CreateLink: failed to set working directory: " << directory << std::endl;
        result = false;
    }
    if (!m_comment.empty() && FAILED(link.p->SetDescription(m_comment.c_str()))) {
        GetDebugLog() << "Shortcut::CreateLink: failed to set comment: " << m_comment << std::endl;
        result = false;
    }
    if (m_iconFile.HasName()) {
        const CStdString icon = m_iconFile.GetFullPath();
        if (FAILED(link.p->SetIconLocation(icon.c_str(), m_iconIndex))) {
            GetDebugLog() << "Shortcut::CraeteLink: failed to set icon path: " << icon << std::endl;
            GetDebugLog() << "\twith icon number: " << m_iconIndex << std::endl;
            result = false;
        }
    }
    // The save writes the link beside its name first ("<name>.~new"): that
    // name is written down before, so that a save stopped there leaves
    // nothing that a later run would not take.
    if (result) {
        if (!m_stagedNoted) FileReplacement::NoteStaged(m_linkFile.GetFullPath());
        if (!FileReplacement::AnnounceNow()) {
            GetDebugLog() << "Shortcut::CreateLink: the link's temporary could not be announced; not saved: "
                          << m_linkFile.GetFullPath() << std::endl;
            return false;
        }
        WCHAR* wide = StringToWide(m_linkFile.GetFullPath());
        const HRESULT saved = wide ? file.p->Save(wide, TRUE) : E_OUTOFMEMORY;
        delete[] wide;
        // A link file not made or not written whole is no link.
        if (FAILED(saved)) {
            GetDebugLog() << "Shortcut::CreateLink: failed to save the shortcut " << m_linkFile.GetFullPath()
                          << " (error " << std::hex << saved << std::dec << ")" << std::endl;
            result = false;
        }
        SHChangeNotify(SHCNE_UPDATEDIR, SHCNF_PATHA, m_refreshFolder.GetFullPath().c_str(), nullptr);
    }
    return result;
}

bool RemoveLink(const PathObject& path) {
    GuardedRemoval removal;
    return RemoveLink(path, removal);
}

bool RemoveLink(const PathObject& path, GuardedRemoval& removal) {
    if (IsProtectedFolder(path)) return false;
    // The link file, or the folder of links with what it holds, goes through
    // the one guarded step: what it is named by is one link or one folder,
    // never a pattern, and nothing of Windows goes with it.
    const CStdString full = path.GetFullPath();
    const DWORD attributes = GetFileAttributesA(full.c_str());
    const bool folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
                        !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
    if (removal.RemoveLinkItem(full, folder) && GetFileAttributesA(full.c_str()) == INVALID_FILE_ATTRIBUTES)
        return true;
    const DWORD error = removal.Refusal().empty() ? GetLastError() : static_cast<DWORD>(ERROR_ACCESS_DENIED);
    GetDebugLog() << "RemoveLink: SHFileOperation returned error code " << error << " for file " << full << std::endl;
    return false;
}

void RemoveEmptyLinkFolders(const PathObject& folder) { RemoveEmptyLinkFolders(folder, FolderGuard()); }

void RemoveEmptyLinkFolders(const PathObject& folder, const FolderGuard& guard,
                            const std::function<bool(const CStdString&)>& stays) {
    GuardedRemoval removal(guard);
    // A folder that an earlier step left to the restart (its removal failed
    // then) waits for it: taken now, the restart would meet its entry with
    // nothing to take.
    removal.LeaveWaitingToRestart(true);
    PathObject current(FolderGuard::LongFullPath(folder.GetDir()) + "\\");
    while (current.HasDir()) {
        // The climb ends at the folder that links live in, whichever profile
        // it belongs to, and never takes a root or a folder of Windows.
        const CStdString path = current.GetDir();
        if (guard.IsLinkBase(path) || !guard.Reason(path).empty() || (stays && stays(path))) return;
        PathObject pattern = current;
        pattern.SetName("*.*");
        {
            FindFile find(pattern);
            if (!find.more) {
                // Listing an existing folder gives at least "." and "..":
                // one that cannot be listed may well hold something, and its
                // removal would take that along.
                const DWORD error = GetLastError();
                if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
                    GetDebugLog() << "RemoveEmptyLinkFolders: cannot list folder " << current.GetDir() << ", error "
                                  << error << std::endl;
                    return;
                }
            }
            // A link that could go only at the restart waits there: its
            // folder is left to the restart after it, or the restart would
            // leave that folder empty for good.
            std::set<CStdString> waiting;
            bool read = false;
            for (; find.more; find.Next()) {
                if (find.IsDots()) continue;
                if (!read) {
                    waiting = RestartList::Deletions();
                    read = true;
                }
                if (!waiting.count(FolderGuard::ComparableForm(find.GetPath().GetFullPath()))) return;
            }
        }
        if (IsProtectedFolder(current) || !removal.RemoveFolder(current.GetDir()) ||
            GetFileAttributesA(current.GetDir().c_str()) != INVALID_FILE_ATTRIBUTES)
            return;
        const PathObject parent = current.GetParentDir();
        if (parent == current) return;
        current = PathObject(parent.GetDir() + "\\");
    }
}
