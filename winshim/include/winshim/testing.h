// Hooks for tests of code on the layer: conditions that a real machine can be
// in but that an image cannot easily be made to show. Never called by the
// programs.
#pragma once

#include <string>
#include <vector>

namespace winshim::testing {

// While missing, LoadLibraryA fails with ERROR_MOD_NOT_FOUND for the module
// `module` and GetModuleHandleA does not find it, as on a machine without the
// library. The module is named by its file name with or without extension, any
// case ("setupapi", "SETUPAPI.DLL", "engine.dll"): a built-in module or a
// library of the image. Handles already obtained keep working. Applies to this
// process only.
void SetModuleMissing(const char* module, bool missing);

// While missing, GetProcAddress does not find the entry point `name` of the
// module `module` (named as for SetModuleMissing), as on a Windows version
// that lacks it. Applies to this process only.
void SetEntryPointMissing(const char* module, const char* name, bool missing);

// The two conditions above for the life of an object, undone however a test
// ends.
class ScopedModuleMissing {
public:
    explicit ScopedModuleMissing(const char* module) : module_(module) { SetModuleMissing(module, true); }
    ~ScopedModuleMissing() { SetModuleMissing(module_.c_str(), false); }
    ScopedModuleMissing(const ScopedModuleMissing&) = delete;
    ScopedModuleMissing& operator=(const ScopedModuleMissing&) = delete;

private:
    std::string module_;
};

class ScopedEntryPointMissing {
public:
    ScopedEntryPointMissing(const char* module, const char* name) : module_(module), name_(name) {
        SetEntryPointMissing(module, name, true);
    }
    ~ScopedEntryPointMissing() { SetEntryPointMissing(module_.c_str(), name_.c_str(), false); }
    ScopedEntryPointMissing(const ScopedEntryPointMissing&) = delete;
    ScopedEntryPointMissing& operator=(const ScopedEntryPointMissing&) = delete;

private:
    std::string module_;
    std::string name_;
};

// The Windows path of this process's program file ("C:\\Pkg\\install\\GUI\\x.exe"),
// which GetModuleFileNameA reports for it and from which the program folder
// and the folders beside it follow, as for a program started from a package in
// the image. Null or empty gives the path of the host file again. The file
// need not exist. Applies to this process only.
void SetProgramWindowsPath(const char* windowsPath);

class ScopedProgramWindowsPath {
public:
    explicit ScopedProgramWindowsPath(const char* windowsPath) { SetProgramWindowsPath(windowsPath); }
    ~ScopedProgramWindowsPath() { SetProgramWindowsPath(nullptr); }
    ScopedProgramWindowsPath(const ScopedProgramWindowsPath&) = delete;
    ScopedProgramWindowsPath& operator=(const ScopedProgramWindowsPath&) = delete;
};

// The virtual clock, for this process: GetTickCount, Sleep and the
// time-outs of waits use a clock that moves only when it is told to. Sleep
// returns at once, having moved the clock on by its time; a wait with a
// time-out that its object does not satisfy at once moves the clock on by the
// time-out and times out at once (waits without a time-out still wait for
// real). The clock starts from the real time. Tests of slow, stuck or timed
// things run through every branch this way without taking real time.
// A process started with the environment variable WINSHIM_CLOCK=virtual (the
// programs it starts take it along) runs on the virtual clock from its start:
// tests that run whole programs many times skip their sleeps so.
void SetVirtualClock(bool on);
// Moves the virtual clock on, as if that much time passed elsewhere.
void AdvanceClock(unsigned long milliseconds);

class ScopedVirtualClock {
public:
    ScopedVirtualClock() { SetVirtualClock(true); }
    ~ScopedVirtualClock() { SetVirtualClock(false); }
    ScopedVirtualClock(const ScopedVirtualClock&) = delete;
    ScopedVirtualClock& operator=(const ScopedVirtualClock&) = delete;
};

// Gives an existing file of the image ("C:\\...") a version, which the version
// calls report as its file and product version ("1.2.3.4") in place of any
// version resource; an empty text takes it away. False when the file is not
// there.
bool SetFileVersion(const char* windowsPath, const char* version);

// The button that MessageBoxA answers with in this process, in place of the
// box's default button (IDYES, IDNO, ...); 0 gives the default again.
void SetMessageBoxAnswer(int answer);

class ScopedMessageBoxAnswer {
public:
    explicit ScopedMessageBoxAnswer(int answer) { SetMessageBoxAnswer(answer); }
    ~ScopedMessageBoxAnswer() { SetMessageBoxAnswer(0); }
    ScopedMessageBoxAnswer(const ScopedMessageBoxAnswer&) = delete;
    ScopedMessageBoxAnswer& operator=(const ScopedMessageBoxAnswer&) = delete;
};
// The next search in an existing folder of the image ("C:\\dir", searched as
// "C:\\dir\\*.*" or any other pattern) fails with the given error, as when
// listing it is refused or the system runs short of resources for a moment;
// later searches work again. Other calls on the folder are not affected.
// False when the folder is not there. Applies to this process only.
bool FailNextListing(const char* windowsFolder, unsigned long error);
// Opening a key of this computer's image at or below `key` (a full path,
// "HKLM\\Software\\Vendor", the root by its short or long name, the key as
// kept: no view leads it elsewhere) fails with `error` (ERROR_ACCESS_DENIED
// when 0), as where the key's access list refuses this process or its hive
// cannot be read: RegOpenKeyExA and RegOpenKeyA report it, so that what
// would read the key or its values learns nothing of them; a key that is
// not there is still ERROR_FILE_NOT_FOUND. once: only the next such open
// fails; otherwise every one until StopFailingRegistryReads. Handles opened
// before keep working. False when the key is not there. Applies to this
// process only.
bool FailRegistryReads(const char* key, unsigned long error, bool once);
void StopFailingRegistryReads();

class ScopedFailingRegistryReads {
public:
    ScopedFailingRegistryReads(const char* key, unsigned long error, bool once)
        : armed_(FailRegistryReads(key, error, once)) {}
    ~ScopedFailingRegistryReads() { StopFailingRegistryReads(); }
    ScopedFailingRegistryReads(const ScopedFailingRegistryReads&) = delete;
    ScopedFailingRegistryReads& operator=(const ScopedFailingRegistryReads&) = delete;

    // False when the key was not there.
    bool armed() const { return armed_; }

private:
    bool armed_;
};

// How long a service of the image takes to start and stop, kept in the image
// (HKLM\SYSTEM\WinShim\Services\<name>: StartMs, StopMs, WaitHint,
// CheckpointMs, RefuseStop), so that every process of the image sees it;
// `winshim service` sets the same. While a start or stop is pending, the
// service reports the wait hint and a checkpoint that grows by one every
// checkpointMs (0: it stays at 1, a stuck service). A time of kNever never
// completes. A service that refuses to stop does not accept
// SERVICE_CONTROL_STOP. The default completes everything at once.
constexpr unsigned long kNever = 0xFFFFFFFFul;
struct ServiceBehaviour {
    unsigned long startMs = 0;
    unsigned long stopMs = 0;
    unsigned long waitHint = 0;
    unsigned long checkpointMs = 0;
    bool refuseStop = false;
};
// False when the image cannot be written.
bool SetServiceBehaviour(const char* service, const ServiceBehaviour& behaviour);

// Queues a job on a printer of the image, with the status bits that the
// spooler reports for it (JOB_STATUS_PRINTING ...). A printing job halts
// (reports JOB_STATUS_PAUSED) haltMs after its printer is paused; kNever: it
// goes on printing. The job's id, 0 when there is no such printer.
unsigned long AddPrintJob(const char* printer, const char* document, unsigned long status,
                          unsigned long haltMs = 0);
// Ends a queued job as if it had printed: it goes with its spool files, and
// a printer marked for deletion with its last job. False when there is no such job.
bool CompletePrintJob(const char* printer, unsigned long id);

// The port name that the user types into the port monitor's dialog of the
// following AddPortA calls of this process; null or empty: the user cancels.
void SetAddPortDialogAnswer(const char* portName);

// The item that SHBrowseForFolderA of this process chooses, by its display
// name or path ("PRINTHOST", "\\PRINTHOST\Laser"), in place of asking its
// presenter; an empty name cancels; null goes back to the presenter.
void SetBrowseForFolderAnswer(const char* item);

// ---- A run stopped or failing at any change of the image ----
// While the environment variable WINSHIM_FAULT is set in a process, the layer
// numbers each change that the process makes to the image, across every
// process of the image that has the variable (programs started through
// CreateProcessA take it along, also with an environment block of their own),
// so that the numbers cover a whole run: the uninstaller, the engine it
// loads, the installer it starts. Its value:
//   count       numbers the changes, nothing else;
//   kill:K      the process that reaches change K is killed (SIGKILL) before
//               making it, as a power cut or a kill would stop it: no handler,
//               no flush, no cleanup; any other process of the run that then
//               reaches a later number is killed the same way, so that no
//               change from K on is made;
//   full:K      every change from K on fails as on a full disk: the file
//               calls with ERROR_DISK_FULL (112), the C runtime's fopen with
//               ENOSPC, a registry write as the store reports a write it
//               cannot make (ERROR_CANTWRITE, 1013);
//   ioerror:K   the same as on a failing device: ERROR_IO_DEVICE (1117), EIO,
//               ERROR_CANTWRITE;
//   regfull:K   every registry write from change K on fails as a full
//               registry store reports it (ERROR_CANTWRITE); the changes of
//               files and folders go on being made;
//   failonce:K  change K alone fails, as full:K fails it; every other change
//               is made, so the run goes on past the one failing write;
//   regfailonce:K  the first registry write from change K on alone fails, as
//               regfull:K fails it, whichever process of the run makes it;
//               every other change is made;
//   hold:K      the process that reaches change K waits before making it
//               until the test lets it go (ReleaseHeldChange), at most two
//               minutes, and then goes on; the other processes go on all the
//               while: so a test starts a program while another is inside
//               its run (held at a registry write, it keeps the store's
//               write lock: the others' registry writes wait for it);
//   powercut:K  kills as kill:K does, and keeps account of the data of
//               files not yet on the disk, so that CutPower (below) then
//               makes the image what a power loss at that point leaves;
//               "powercut" alone keeps the account and kills nothing (a
//               power loss right after the run).
// A change is, once the call's own checks have passed: a file made
// (CreateFileA, CopyFileA, a move to another drive, fopen for writing),
// truncated, written (WriteFile, SetEndOfFile, a copy's contents, fopen for
// appending), its attributes or times set, renamed (MoveFileExA), deleted
// (also when its last handle closes); a folder made or removed; a registry
// write committed (a value set or deleted, a key made or deleted, its
// security set: one change per write transaction). What the layer keeps for
// itself (run/, the attributes' store), the journal and a restart request
// are no changes of the machine and are not counted.
// The numbers are kept in the image's run/ folder: run/changes (a word
// shared by the processes: the last number given) and run/changes.log (a
// line per change: number, process id, kind, what, outcome, tab-separated).
// They grow until cleared.
struct ImageChange {
    unsigned long long number = 0;
    long pid = 0;
    std::string kind;     // "create", "truncate", "write", "append", "attributes", "times",
                          // "delete", "rename", "mkdir", "rmdir", "registry"
    std::string what;     // the Windows path (a rename: "FROM -> TO"), or the key and value
    std::string outcome;  // "made" (tried: the call may still fail for its own reasons),
                          // "fail" (failed as asked), "stop" (the process was killed here)
};
// The changes counted on the image at imageRoot since the count was last
// cleared, by number.
std::vector<ImageChange> CountedChanges(const std::string& imageRoot);
// Starts the numbers from 1 again (and regfailonce's one failure is to be
// given again); no process of the image may be counting meanwhile. False when the image's run/ folder cannot be written.
bool ClearCountedChanges(const std::string& imageRoot);
// What the processes counting changes on the image at imageRoot asked of
// the host disk since the count was last cleared: each flush of a file, of a
// folder's names (a move written through) and of a volume, counted once
// (the layer's databases write lazily and are not counted).
unsigned long long CountedFlushes(const std::string& imageRoot);
// Under "powercut": the power loss, once the processes of the run have
// ended. The disk is taken to keep every file and folder made or deleted, in
// the order they were made, as a journaling file system does, up to the point
// where the run stopped. What it may lose:
// - a rename (MoveFileExA) made without MOVEFILE_WRITE_THROUGH, until it is
//   brought to the disk: by a later rename written through from or into
//   either of its folders, or by a flush of its volume (FlushFileBuffers on
//   a handle of "\\.\C:"). The cut undoes those that were not, the last
//   first: the file goes back under its old name, and a file that the rename
//   replaced comes back under the new one (one that has moved on since, or
//   whose old name is taken, stays);
// - data: each file of the image's drives whose data changed since its last
//   flush (FlushFileBuffers on any handle of it, or of its volume) is cut
//   back to the least length it had on the disk since then: a file made or
//   overwritten (truncated) and never flushed is left empty, one appended to
//   loses what was appended, whatever name it has now. Data written over a
//   file's old bytes in place is kept as written (only tails are cut).
// The registry store keeps its writes; what the layer keeps beside a file
// (its 8.3 name, attributes stored apart) is not put back with a rename.
// The number of files cut and renames undone, -1 when one cannot be; the
// account starts again.
int CutPower(const std::string& imageRoot);
// While the environment variable WINSHIM_NOFLUSH is set in a process,
// FlushFileBuffers and MOVEFILE_WRITE_THROUGH return without waiting for the
// host's disk, as on a disk that caches every write: benchmarks measure what
// the flushes cost by it. Nothing else changes (the power-cut account too).

// The flushes of this process (FlushFileBuffers of a file or a volume, the
// flush of a move written through) after the next `after` fail, count of
// them, with ERROR_IO_DEVICE, or ERROR_DISK_FULL when that is the error
// given, as a device that cannot write what it holds fails them; later
// flushes work again. A count of 0 ends it.
void FailFlushes(unsigned count, unsigned long error, unsigned after = 0);

// Under "hold:K": whether a process waits at change K, waiting up to the time
// for one to get there; and lets it go (false when none waits).
bool WaitForHeldChange(const std::string& imageRoot, unsigned milliseconds);
bool ReleaseHeldChange(const std::string& imageRoot);

}  // namespace winshim::testing
