// The numbering of the image's changes across the processes of one run, and
// the stop or failure that the test variable WINSHIM_FAULT asks for at a
// number (what it means and how tests read the count: winshim/testing.h).
// Each place of the layer that changes the image on the host calls
// BeforeImageChange just before it does, once its checks have passed.
#pragma once

#include <string>

namespace winshim::detail {

// The host error (errno) to fail this change with: 0 to make it, ENOSPC or
// EIO when it fails. Does not return when the run is to stop here: the
// process is killed before the change, as a power cut or a kill would leave
// it. kind: "create", "truncate", "write", "append", "attributes", "times",
// "delete", "rename", "mkdir", "rmdir", "registry"; what: the path or key.
int BeforeImageChange(const char* kind, const std::string& what);

// Whether the variable is set in this process (changes are being numbered),
// so that describing a change is worth its cost.
bool NumberingImageChanges();

// Under "powercut" (winshim/testing.h): the data of the open file fd is about
// to change and is not on the disk until the file is flushed. What the disk
// keeps of it is its length now, or keptAtMost when that is less (a
// truncation: 0). Called after the change's BeforeImageChange.
void NoteUnflushedData(int fd, long long keptAtMost = -1);
// The open file fd was flushed: all its data is on the disk.
void NoteFlushedData(int fd);
// A rename of the host file `from` to `to` is about to be made without being
// written through: until its folder or its volume is flushed, a power cut
// may undo it. Keeps what it replaces (a hard link in run/), so that the cut
// can put that back. Returns a token for NoteRenamed (empty when no account
// is kept).
std::string BeforeUnsyncedRename(const std::string& from, const std::string& to);
// The rename that the token announced was made (made) or not.
void NoteRenamed(const std::string& token, const std::string& from, const std::string& to, bool made);
// The names of the host folder are on the disk (its flush by a rename written
// through).
void NoteFolderFlushed(const std::string& folder);
// Every file of the host device is on the disk, data and names (a flush of
// the volume).
void NoteVolumeFlushed(unsigned long long device);

// The host error (errno) to fail this flush with (winshim::testing::FailFlushes);
// 0 when it is to be made.
int FlushFault();

// Brings the open file or folder fd (with wholeVolume: every file of its
// file system) to the host's disk, unless flushes are skipped, and counts it
// for winshim::testing::CountedFlushes. 0, or the host error (errno).
int HostFlush(int fd, bool wholeVolume);

// Whether flushes are to return without waiting for the disk (the
// variable WINSHIM_NOFLUSH, set by benchmarks that measure what the
// flushes cost; never by the programs).
bool FlushesSkipped();

}  // namespace winshim::detail
