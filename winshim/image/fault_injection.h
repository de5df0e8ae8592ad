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

// Whether flushes are to return without waiting for the disk (the
// variable WINSHIM_NOFLUSH, set by benchmarks that measure what the
// flushes cost; never by the programs).
bool FlushesSkipped();

}  // namespace winshim::detail
