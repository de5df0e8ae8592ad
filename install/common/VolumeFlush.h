// The names that a run gives its files, brought to the disk once. While one
// lives (the first of the process: a later one leaves all to it), the files
// that batches (ReplacementBatch) and the layer's own writes of links and
// driver files put in place on a volume that it holds open are on the disk
// before they take their names, as always, but their renames are not
// written through one folder at a time: the names reach the disk with one
// flush of the volume (Flush), before whatever must not be on the disk
// without them (the record saved whole; a line that confirms a file made
// over what was there: UninstallLog), and at its end. Renames written
// through by a caller stay so. A power loss before
// then takes the renames back: each name keeps its old file or none, as
// when a run stops before its renames. Holding the volume open asks for the
// right to flush it (an administrator's, on Windows of the NT family); where
// that is refused, the names are written through as before.
#pragma once

#include <map>

#include "CStdString.h"
#include "win32.h"

class VolumeFlush {
public:
    VolumeFlush();
    // End, when it is the current one.
    ~VolumeFlush();
    VolumeFlush(const VolumeFlush&) = delete;
    VolumeFlush& operator=(const VolumeFlush&) = delete;

    // The one alive in the process; null when none.
    static VolumeFlush* Current();
    // Flushes the current one; true when there is none.
    static bool FlushCurrent();

    // Whether the names of files at the full path are left to this flush
    // (their volume held open: opened on the first question).
    bool Holds(const CStdString& path);
    // Brings the volumes held to the disk; false (the error left) when one
    // could not be flushed.
    bool Flush();
    // Flushes and lets the volumes go: from then on names are written
    // through again. False as Flush.
    bool End();

    // The device name of a full path's volume ("\\.\C:"); empty for a path
    // on no drive letter (a share, a relative path).
    static CStdString VolumeOf(const CStdString& path);

private:
    std::map<CStdString, HANDLE> volumes;  // by device name; INVALID_HANDLE_VALUE where refused
    bool current;
};
