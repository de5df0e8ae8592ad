// Zip archives: listing their entries and extracting them into a folder, each
// file with the entry's stored date and time. The archive is read by minizip
// over the layer's files, so every path here is a Windows path.
#pragma once

#include <unzip.h>

#include <vector>

#include "CStdString.h"
#include "PathObject.h"

enum ZipMode {
    ZipModeList = 1,
    ZipModeExtract = 2,
    ZipModeExtractAndList = 3
};

// Bytes copied per read when extracting.
constexpr unsigned kZipCopyBufferSize = 16384;

// Walks every entry of the archive in archive order. Listing (modes 1 and 3,
// names given) leaves names[i] the i-th entry read, its name with backslashes;
// extracting (modes 2 and 3) writes each entry to targetFolder\name, or to
// name relative to the current directory when targetFolder is null or empty.
// False when the archive cannot be opened or a file to be written could not
// be made or put in place (its folder, its write or its rename failed); a bad
// entry is skipped, and so is a target that refuses to be written.
bool ZipListContents(const char* zipPath, int mode, const char* targetFolder, std::vector<CStdString>* names);

// Extracts the archive's current entry to targetPath, creating its folder,
// and gives the file the entry's date as its three times. buffer holds
// kZipCopyBufferSize bytes. False when the entry cannot be opened or is
// damaged, or when its file could not be made or put in place; a target
// that refuses to be written (read-only, hidden or system, a folder, in use,
// a name too long for a path) is skipped and still gives true.
bool zip_extract_file(unzFile zip, const tm_unz& date, const char* targetPath, char* buffer);

// False for an entry name (backslashes) that would land outside the folder it
// is extracted into: an absolute or UNC name, a drive or stream colon, or a
// ".." step (in any form that Windows reads as one). Such entries are never
// extracted; callers that act on listed names should skip them too.
bool ZipEntryStaysInside(const CStdString& name);

// Extracts every entry into the target's directory.
bool ZipExtractFiles(const PathObject& zip, const PathObject& target);
// Lists every entry without extracting.
bool ZipListFiles(const PathObject& zip, std::vector<CStdString>& names);
// Extracts every entry into the target's directory and lists it, in one pass.
bool ZipExtractAndListFiles(const PathObject& zip, const PathObject& target, std::vector<CStdString>& names);
