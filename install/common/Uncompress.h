// Expansion of the compressed single files of a driver distribution: names
// ending in "_", compressed in the Lempel-Ziv format of LZ32 or as a one-file
// cabinet that SetupAPI reads.
#pragma once

#include "CStdString.h"
#include "PathObject.h"
#include "win32.h"

class Uncompress {
public:
    // Loads "setupapi.dll" once for the process; it is never freed.
    static bool LoadSetupApi();
    // FILE_COMPRESSION_NONE, _WINLZA, _MSZIP or _NTCAB; -1 when it cannot be told.
    static int GetCompressionType(const char* path);
    // The name is longer than one character and ends in "_".
    static bool IsCompressedName(const PathObject& file);
    // A full path of 127 characters or more gets its short folder form, so
    // that LZOpenFileA takes it; true when the path now has at most 126.
    static bool ShortenPath(PathObject& file);
    // LZOpenFileA on the (possibly shortened) full path.
    static int OpenLzFile(PathObject& file, OFSTRUCT* ofstruct, int style);
    // The expanded full path into out (MAX_PATH characters); 1 on success,
    // -7 when it cannot be told.
    static int GetExpandedName(const char* compressedPath, char* out);
    // The name that UncompressFile gives the expanded file (logged when it
    // cannot be told: empty then).
    static CStdString ExpandedName(const PathObject& src);
    // Expands src into the temporary folder under its expanded name and
    // copies it into dst's folder; outPath gets the file written. With
    // checkVersion an installed file that is newer stays.
    static bool UncompressFile(PathObject& src, PathObject& dst, CStdString& outPath, bool checkVersion);
};
