#include "ReplacementBatch.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "FileOp.h"
#include "OSInfo.h"
#include "VolumeFlush.h"

namespace {

thread_local ReplacementBatch* g_currentBatch = nullptr;

CStdString LowerCopy(CStdString text) { return text.MakeLower(); }

CStdString VolumeOf(const CStdString& path) { return VolumeFlush::VolumeOf(path); }

// The volume opened to be flushed; INVALID_HANDLE_VALUE (the error left)
// when that is not allowed (an administrator's right, a Windows of the NT
// family).
HANDLE OpenVolume(const CStdString& volume) {
    return CreateFileA(volume.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                       nullptr);
}

// Every file of the volume to the disk at once; false (the error left) when
// that is not allowed or fails.
bool FlushVolume(const CStdString& volume) {
    HANDLE handle = OpenVolume(volume);
    if (handle == INVALID_HANDLE_VALUE) return false;
    const BOOL flushed = FlushFileBuffers(handle);
    const DWORD error = GetLastError();
    CloseHandle(handle);
    SetLastError(error);
    return flushed != FALSE;
}

// At most this many threads work at once on a batch's files.
const size_t kThreadsAtOnce = 8;

// Runs work(i) for every i below count, on several threads at once. Where
// no thread can be started, the rest runs here.
template <typename Work>
void AtOnce(size_t count, Work work) {
    std::atomic<size_t> next{0};
    auto each = [&] {
        for (size_t i; (i = next.fetch_add(1)) < count;) work(i);
    };
    std::vector<std::thread> threads;
    for (size_t t = 1; t < std::min(count, kThreadsAtOnce); ++t) {
        try {
            threads.emplace_back(each);
        } catch (const std::system_error&) {
            break;
        }
    }
    each();
    for (std::thread& thread : threads) thread.join();
}

// The threads that fill files, and how many bytes' worth of files may wait
// for them (their bytes are held in memory meanwhile).
const size_t kFillers = 4;
const size_t kMostWaitingFills = 32;

DWORD ErrorOr(DWORD error) { return error ? error : ERROR_GEN_FAILURE; }

}  // namespace

// A file that the batch's threads fill: what it needs, and what became of it.
struct ReplacementBatch::Filling {
    FileReplacement* file = nullptr;
    Fill fill;
    std::function<bool()> remake;
    DWORD error = 0;  // 0 once written, until then ERROR_IO_PENDING

    // Makes the temporary and fills it; the error, 0 when the file is written.
    // Only the caller's thread may announce a name again (here).
    DWORD Write(bool here) {
        if (!file->Begin(true, here)) return ErrorOr(GetLastError());
        if (!fill(file->Data())) {
            const DWORD failed = ErrorOr(GetLastError());
            file->Abandon();
            return failed;
        }
        // Written: it waits without being held open.
        file->Release();
        return 0;
    }
    // What may go better on the caller's thread at the commit: a temporary
    // that lacked its folder, or a descriptor, or whose name another took
    // meanwhile (a new one is announced there).
    bool Retried() const {
        return error == ERROR_PATH_NOT_FOUND || error == ERROR_TOO_MANY_OPEN_FILES || error == ERROR_FILE_EXISTS;
    }
};

// Runs the fills on up to kFillers threads, started as work comes.
class ReplacementBatch::Fillers {
public:
    ~Fillers() {
        {
            std::unique_lock<std::mutex> lock(mutex);
            stopping = true;
        }
        work.notify_all();
        for (std::thread& thread : threads) thread.join();
    }

    void Add(const std::shared_ptr<Filling>& filling) {
        std::unique_lock<std::mutex> lock(mutex);
        room.wait(lock, [&] { return waiting.size() < kMostWaitingFills; });
        waiting.push_back(filling);
        if (idle == 0 && threads.size() < kFillers) {
            try {
                threads.emplace_back([this] { Run(); });
            } catch (const std::system_error&) {
                if (threads.empty()) {
                    // No thread at all: written here.
                    waiting.pop_back();
                    lock.unlock();
                    filling->error = filling->Write(true);
                    return;
                }
            }
        }
        work.notify_one();
    }

    void Wait() {
        std::unique_lock<std::mutex> lock(mutex);
        done.wait(lock, [&] { return waiting.empty() && busy == 0; });
    }

private:
    void Run() {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            ++idle;
            work.wait(lock, [&] { return stopping || !waiting.empty(); });
            --idle;
            if (waiting.empty()) return;
            std::shared_ptr<Filling> filling = waiting.front();
            waiting.pop_front();
            ++busy;
            room.notify_one();
            lock.unlock();
            const DWORD error = filling->Write(false);
            lock.lock();
            filling->error = error;
            // The bytes go as soon as they are written; what is retried
            // keeps them.
            if (!filling->Retried()) filling->fill = nullptr;
            --busy;
            if (waiting.empty() && busy == 0) done.notify_all();
        }
    }

    std::mutex mutex;
    std::condition_variable work, room, done;
    std::deque<std::shared_ptr<Filling>> waiting;
    std::vector<std::thread> threads;
    size_t idle = 0;
    size_t busy = 0;
    bool stopping = false;
};

ReplacementBatch::ReplacementBatch() : outer(g_currentBatch) { g_currentBatch = this; }

ReplacementBatch::~ReplacementBatch() {
    // What the threads are writing is done before it goes.
    fillers.reset();
    for (Entry& entry : entries)
        if (!entry.failed) Fail(entry, ERROR_CANCELLED);
    Finish();
    g_currentBatch = outer;
}

ReplacementBatch* ReplacementBatch::Current() { return g_currentBatch; }

bool ReplacementBatch::Begin(Entry& entry, bool writable) {
    return entry.file->Begin(writable);
}

void ReplacementBatch::AddCopy(const CStdString& from, const CStdString& to, Done done, std::function<bool()> remake) {
    Entry entry;
    entry.file.reset(new FileReplacement(to));
    entry.source = from;
    entry.done = std::move(done);
    entry.remake = std::move(remake);
    touched.insert(LowerCopy(to));
    touched.insert(LowerCopy(from));
    targets.insert(LowerCopy(to));
    entries.push_back(std::move(entry));
}

void ReplacementBatch::HoldVolumeOf(const CStdString& target) {
    const CStdString volume = VolumeOf(target);
    if (volume.empty() || heldVolumes.count(volume)) return;
    const DWORD error = GetLastError();
    heldVolumes[volume] = OpenVolume(volume);
    SetLastError(error);
}

HANDLE ReplacementBatch::AddWrite(const CStdString& to, Done done) {
    Entry entry;
    entry.file.reset(new FileReplacement(to));
    // The temporary's name rides the flush of what announces the batch.
    if (!AnnounceTemporaries({&entry}) || !FlushFirstNow()) return INVALID_HANDLE_VALUE;
    // So many files are brought to the disk by their volume's flush: the
    // volume held open meanwhile lets the files written from now on wait
    // for it.
    if (entries.size() + 1 >= kVolumeFlushFrom) HoldVolumeOf(to);
    // The file written before is complete: it waits without being held
    // open, so that the open files (and every open's check of the others)
    // stay few however many files the batch takes.
    if (writing != kNoEntry && !entries[writing].failed) entries[writing].file->Release();
    writing = kNoEntry;
    bool begun = Begin(entry, true);
    // Each waiting file is held open: with too many of them, those waiting
    // are committed first.
    if (!begun && GetLastError() == ERROR_TOO_MANY_OPEN_FILES && !entries.empty()) {
        Commit();
        begun = Begin(entry, true);
    }
    if (!begun) return INVALID_HANDLE_VALUE;
    entry.done = std::move(done);
    touched.insert(LowerCopy(to));
    targets.insert(LowerCopy(to));
    entries.push_back(std::move(entry));
    writing = entries.size() - 1;
    return entries.back().file->Data();
}

void ReplacementBatch::DropLastWrite(DWORD error) {
    if (writing == kNoEntry) return;
    const size_t at = writing;
    writing = kNoEntry;
    Fail(entries[at], error);
    Done done = std::move(entries[at].done);
    entries[at].done = nullptr;
    if (at + 1 == entries.size()) entries.pop_back();
    if (done) done(NotMade, ErrorOr(error));
}

void ReplacementBatch::AddFilled(const CStdString& to, Fill fill, Done done, std::function<bool()> remake) {
    if (writing != kNoEntry && !entries[writing].failed) entries[writing].file->Release();
    writing = kNoEntry;
    Entry entry;
    entry.file.reset(new FileReplacement(to));
    entry.done = std::move(done);
    // Nothing is made before what announces it (the temporary's name too)
    // is on the disk; the batch's threads announce nothing.
    if (!AnnounceTemporaries({&entry}) || !FlushFirstNow()) {
        Fail(entry, GetLastError());
        entries.push_back(std::move(entry));
        return;
    }
    if (entries.size() + 1 >= kVolumeFlushFrom) HoldVolumeOf(to);
    entry.filling = std::make_shared<Filling>();
    entry.filling->file = entry.file.get();
    entry.filling->fill = std::move(fill);
    entry.filling->remake = std::move(remake);
    entry.filling->error = ERROR_IO_PENDING;
    touched.insert(LowerCopy(to));
    targets.insert(LowerCopy(to));
    if (!fillers) fillers.reset(new Fillers);
    fillers->Add(entry.filling);
    entries.push_back(std::move(entry));
}

void ReplacementBatch::WaitForFillers() {
    if (!fillers) return;
    fillers->Wait();
    for (Entry& entry : entries) {
        if (!entry.filling) continue;
        Filling& filling = *entry.filling;
        if (filling.Retried()) {
            if (filling.error == ERROR_PATH_NOT_FOUND && filling.remake) filling.remake();
            filling.error = filling.Write(true);
        }
        if (filling.error) Fail(entry, filling.error);
        entry.filling.reset();
    }
}

bool ReplacementBatch::AnnounceTemporaries(const std::vector<Entry*>& named) {
    for (Entry* entry : named) entry->file->Pick();
    // Every caller brings them to the disk next (FlushFirstNow).
    return FileReplacement::AnnounceNow(true);
}

void ReplacementBatch::FlushFirst(const CStdString& path) {
    for (const CStdString& known : flushFirst)
        if (known.EqualsNoCase(path.c_str())) return;
    flushFirst.push_back(path);
}

bool ReplacementBatch::FlushFirstNow() {
    if (flushFirst.empty()) return true;
    while (!flushFirst.empty()) {
        if (!FileOp::FlushToDisk(flushFirst.back())) return false;
        flushFirst.pop_back();
    }
    // What announces the batch's files is what announces temporaries: all
    // of it is on the disk now.
    FileReplacement::SetAnnouncedUnflushed(false);
    return true;
}

bool ReplacementBatch::Touches(const CStdString& path) const { return touched.count(LowerCopy(path)) > 0; }

bool ReplacementBatch::TouchesInside(const CStdString& folder) const {
    CStdString prefix = LowerCopy(folder);
    if (prefix.empty()) return false;
    if (prefix[prefix.size() - 1] != '\\') prefix += '\\';
    // The set is sorted: the paths inside begin at the folder's own prefix.
    const auto first = targets.lower_bound(prefix);
    return first != targets.end() && first->compare(0, prefix.size(), prefix) == 0;
}

void ReplacementBatch::Fail(Entry& entry, DWORD error) {
    if (entry.file) entry.file->Abandon();
    entry.failed = true;
    entry.outcome = NotMade;
    entry.error = ErrorOr(error);
}

bool ReplacementBatch::Commit() {
    WaitForFillers();
    if (entries.empty()) return true;
    // Nothing is made unless what announces it is on the disk: the names of
    // the copies' temporaries in one write that the flush brings there.
    std::vector<Entry*> copies;
    for (Entry& entry : entries)
        if (!entry.failed && !entry.source.empty()) copies.push_back(&entry);
    if (!AnnounceTemporaries(copies) || !FlushFirstNow()) {
        const DWORD error = GetLastError();
        for (Entry& entry : entries)
            if (!entry.failed) Fail(entry, error);
        Finish();
        return false;
    }
    size_t live = 0;
    for (const Entry& entry : entries) live += entry.failed ? 0 : 1;
    // Many copies are not held open all at once: their volume's flush
    // brings them to the disk. While the names wait for a VolumeFlush, so
    // does the data of more than one file.
    VolumeFlush* later = VolumeFlush::Current();
    const bool manyFiles = live >= kVolumeFlushFrom;
    const bool many = manyFiles || (later && live > 1);
    if (many)
        for (const Entry& entry : entries)
            if (!entry.failed) HoldVolumeOf(entry.file->Target());
    for (Entry& entry : entries) {
        if (entry.failed || entry.source.empty()) continue;
        bool begun = Begin(entry, false);
        if (!begun && GetLastError() == ERROR_PATH_NOT_FOUND && entry.remake && entry.remake())
            begun = Begin(entry, false);
        if (!(begun && entry.file->CopyFrom(entry.source))) {
            Fail(entry, GetLastError());
            --live;
        } else if (many) {
            entry.file->Release();
        }
    }

    // The data, all of it before any name: many files by flushing their
    // volume once, else (or where that is refused) each file.
    std::set<CStdString> flushedVolumes;
    if (many && live > 0) {
        std::set<CStdString> volumes;
        for (const Entry& entry : entries)
            if (!entry.failed) volumes.insert(VolumeOf(entry.file->Target()));
        for (const CStdString& volume : volumes) {
            const auto held = heldVolumes.find(volume);
            if (held != heldVolumes.end() && held->second != INVALID_HANDLE_VALUE && FlushFileBuffers(held->second))
                flushedVolumes.insert(volume);
        }
    }
    std::vector<Entry*> flushing;
    for (Entry& entry : entries)
        if (!entry.failed && !flushedVolumes.count(VolumeOf(entry.file->Target()))) flushing.push_back(&entry);
    // A file's flush mostly waits for the disk, which takes many flushes at
    // once far better than one after the other (each also waits for the
    // disk's own cache to be written).
    std::vector<DWORD> errors(flushing.size(), 0);
    AtOnce(flushing.size(), [&](size_t i) {
        if (!flushing[i]->file->Flush()) errors[i] = ErrorOr(GetLastError());
    });
    for (size_t i = 0; i < flushing.size(); ++i)
        if (errors[i]) Fail(*flushing[i], errors[i]);

    // The names: the last rename into each folder written through, which
    // brings the folder's earlier renames to the disk with it. Windows 95, 98
    // and Me write nothing through. The files are renamed in their order;
    // many files in several folders are renamed a folder per thread (each
    // folder's in their order), as each rename waits for little but the
    // host's own work.
    // Names that a VolumeFlush brings to the disk later are not written
    // through here.
    const bool writesThrough = OSInfo().isNT();
    std::map<CStdString, std::vector<size_t>> byFolder;
    std::vector<char> leftToFlush(entries.size(), 0);
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].failed) continue;
        byFolder[LowerCopy(FileReplacement::FolderOf(entries[i].file->Target()))].push_back(i);
        leftToFlush[i] = later && later->Holds(entries[i].file->Target());
    }
    std::vector<char> last(entries.size(), 0);
    for (const auto& folder : byFolder) last[folder.second.back()] = 1;
    std::vector<char> nameOnDisk(entries.size(), 0);
    auto rename = [&](size_t i) {
        Entry& entry = entries[i];
        const bool through = writesThrough && last[i] && !leftToFlush[i];
        bool renamed = false;
        if (entry.file->PutInPlace(through, &renamed)) {
            entry.outcome = Made;
            nameOnDisk[i] = !writesThrough || through || leftToFlush[i];
        } else if (renamed) {
            entry.outcome = MadeUnsure;
            entry.error = GetLastError();
        } else {
            Fail(entry, GetLastError());
        }
    };
    // Only so many files that one thread would take long are renamed by
    // several: the order of a few is kept as it is, the same in every run.
    if (manyFiles && byFolder.size() > 1) {
        std::vector<const std::vector<size_t>*> folderList;
        for (const auto& folder : byFolder) folderList.push_back(&folder.second);
        AtOnce(folderList.size(), [&](size_t f) {
            for (size_t i : *folderList[f]) rename(i);
        });
    } else {
        for (size_t i = 0; i < entries.size(); ++i)
            if (!entries[i].failed) rename(i);
    }
    // A folder whose last rename was written through has all its names on
    // the disk.
    std::set<CStdString> syncedFolders;
    for (const auto& folder : byFolder)
        if (writesThrough && nameOnDisk[folder.second.back()]) syncedFolders.insert(folder.first);
    std::set<CStdString> unsyncedVolumes;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].outcome != Made || nameOnDisk[i]) continue;
        nameOnDisk[i] = syncedFolders.count(LowerCopy(FileReplacement::FolderOf(entries[i].file->Target()))) > 0;
        if (!nameOnDisk[i]) unsyncedVolumes.insert(VolumeOf(entries[i].file->Target()));
    }
    // What no rename written through brought to the disk (its folder's last
    // rename failed) goes with a flush of its volume; what still is not there
    // is made, but unsure.
    std::map<CStdString, DWORD> failedVolumes;
    for (const CStdString& volume : unsyncedVolumes)
        if (volume.empty())
            failedVolumes[volume] = ERROR_INVALID_FUNCTION;
        else if (!FlushVolume(volume))
            failedVolumes[volume] = GetLastError();
    bool all = true;
    for (size_t i = 0; i < entries.size(); ++i) {
        Entry& entry = entries[i];
        if (entry.outcome == Made && !nameOnDisk[i]) {
            const auto failed = failedVolumes.find(VolumeOf(entry.file->Target()));
            if (failed != failedVolumes.end()) {
                entry.outcome = MadeUnsure;
                entry.error = failed->second;
            }
        }
        all = all && entry.outcome == Made;
    }
    Finish();
    return all;
}

void ReplacementBatch::Finish() {
    for (const auto& held : heldVolumes)
        if (held.second != INVALID_HANDLE_VALUE) CloseHandle(held.second);
    heldVolumes.clear();
    writing = kNoEntry;
    std::vector<Entry> told;
    told.swap(entries);
    touched.clear();
    targets.clear();
    for (Entry& entry : told)
        if (entry.done) entry.done(entry.outcome, entry.outcome == Made ? 0 : entry.error);
}
