#include "ZipExtract.h"

#include <cstring>
#include <memory>
#include <new>

#include "DebugLog.h"
#include "FileOp.h"
#include "OSInfo.h"
#include "win32.h"

namespace {

// minizip reads the archive through these, so the archive path is a Windows
// path of the layer like any other. Archives are only ever read.
voidpf ZCALLBACK OpenArchive(voidpf, const void* path, int mode) {
    if (!path || (mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ) return nullptr;
    HANDLE file = CreateFileA(static_cast<const char*>(path), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    return file == INVALID_HANDLE_VALUE ? nullptr : file;
}

uLong ZCALLBACK ReadArchive(voidpf, voidpf stream, void* buf, uLong size) {
    DWORD got = 0;
    if (!ReadFile(static_cast<HANDLE>(stream), buf, static_cast<DWORD>(size), &got, nullptr)) return 0;
    return got;
}

uLong ZCALLBACK WriteArchive(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T ZCALLBACK TellArchive(voidpf, voidpf stream) {
    LONG high = 0;
    SetLastError(NO_ERROR);
    DWORD low = SetFilePointer(static_cast<HANDLE>(stream), 0, &high, FILE_CURRENT);
    if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) return static_cast<ZPOS64_T>(-1);
    return (static_cast<ZPOS64_T>(static_cast<DWORD>(high)) << 32) | low;
}

long ZCALLBACK SeekArchive(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    DWORD method = FILE_BEGIN;
    switch (origin) {
        case ZLIB_FILEFUNC_SEEK_SET: method = FILE_BEGIN; break;
        case ZLIB_FILEFUNC_SEEK_CUR: method = FILE_CURRENT; break;
        case ZLIB_FILEFUNC_SEEK_END: method = FILE_END; break;
        default: return -1;
    }
    LONG high = static_cast<LONG>(offset >> 32);
    SetLastError(NO_ERROR);
    DWORD low = SetFilePointer(static_cast<HANDLE>(stream), static_cast<LONG>(offset & 0xFFFFFFFFu), &high, method);
    return low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR ? -1 : 0;
}

int ZCALLBACK CloseArchive(voidpf, voidpf stream) { return CloseHandle(static_cast<HANDLE>(stream)) ? 0 : -1; }

int ZCALLBACK ArchiveError(voidpf, voidpf) { return 0; }

zlib_filefunc64_def LayerFileFunctions() {
    zlib_filefunc64_def io{};
    io.zopen64_file = OpenArchive;
    io.zread_file = ReadArchive;
    io.zwrite_file = WriteArchive;
    io.ztell64_file = TellArchive;
    io.zseek64_file = SeekArchive;
    io.zclose_file = CloseArchive;
    io.zerror_file = ArchiveError;
    io.opaque = nullptr;
    return io;
}

// minizip never finds an end record at the very start of a file, so it
// cannot open an archive without entries: that is an end record alone (22
// bytes, counts, sizes and offsets 0), perhaps followed by its comment.
bool IsEmptyArchive(const char* path) {
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    unsigned char record[22] = {};
    DWORD got = 0;
    const bool read = ReadFile(file, record, sizeof record, &got, nullptr) && got == sizeof record;
    DWORD high = 0;
    const DWORD size = GetFileSize(file, &high);
    CloseHandle(file);
    static const unsigned char kEndRecord[20] = {'P', 'K', 5, 6};
    return read && high == 0 && std::memcmp(record, kEndRecord, sizeof kEndRecord) == 0 &&
           size == sizeof record + (record[20] | (record[21] << 8));
}

void SetEntryTimes(HANDLE file, const FILETIME& time, const char* targetPath) {
    if (!SetFileTime(file, &time, &time, &time))
        GetDebugLog() << "zip_extract_file: unable to call SetFileTime for " << targetPath
                      << " (Error: " << GetLastError() << ")" << std::endl;
}

// Windows drops trailing dots and blanks of a name, so "..." and ".. " step
// up a folder as ".." does.
bool StepsUp(const CStdString& part) {
    int dots = 0;
    for (char c : part) {
        if (c == '.')
            ++dots;
        else if (c != ' ')
            return false;
    }
    return dots >= 2;
}

}  // namespace

bool ZipEntryStaysInside(const CStdString& name) {
    if (!name.empty() && name[0] == '\\') return false;
    if (name.find(':') != CStdString::npos) return false;
    size_t start = 0;
    for (;;) {
        size_t end = name.find('\\', start);
        if (StepsUp(name.substr(start, end == CStdString::npos ? CStdString::npos : end - start))) return false;
        if (end == CStdString::npos) return true;
        start = end + 1;
    }
}

namespace {

// zip_extract_file with the OS family asked once per archive: asking reads
// the registry, which would cost as much as a small entry.
bool ExtractEntry(unzFile zip, const tm_unz& date, const char* targetPath, char* buffer, bool nt) {
    // Zip dates carry no zone: they are taken as UTC.
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(date.tm_year);
    st.wMonth = static_cast<WORD>(date.tm_mon + 1);
    st.wDay = static_cast<WORD>(date.tm_mday);
    st.wHour = static_cast<WORD>(date.tm_hour);
    st.wMinute = static_cast<WORD>(date.tm_min);
    st.wSecond = static_cast<WORD>(date.tm_sec);
    st.wMilliseconds = 0;
    FILETIME time{};
    const bool haveTime = SystemTimeToFileTime(&st, &time) != FALSE;
    if (!haveTime)
        GetDebugLog() << "zip_extract_file: unable to call SystemTimeToFileTime for " << targetPath
                      << "(Error: " << GetLastError() << ")" << std::endl;

    if (unzOpenCurrentFile(zip) != UNZ_OK) return false;

    CStdString target(targetPath);
    int slash = target.ReverseFind("\\");
    if (slash >= 0) FileOp::DirectoryExists(PathObject(target.Left(slash + 1)), true);

    bool result = true;
    // A folder entry ends in a backslash: it cannot be opened as a file and
    // is left at the folder made above.
    HANDLE file = CreateFileA(targetPath, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        for (;;) {
            int got = unzReadCurrentFile(zip, buffer, kZipCopyBufferSize);
            if (got <= 0) {
                // A damaged entry keeps the bytes inflated before the damage.
                if (got < 0) result = false;
                break;
            }
            DWORD written = 0;
            if (!WriteFile(file, buffer, static_cast<DWORD>(got), &written, nullptr) ||
                written != static_cast<DWORD>(got)) {
                result = false;
                break;
            }
        }
        if (haveTime && nt) SetEntryTimes(file, time, targetPath);
        CloseHandle(file);
        // The 9x family sets the times again on close: set them on a second
        // handle after it.
        if (haveTime && !nt) {
            HANDLE again = CreateFileA(targetPath, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
            if (again != INVALID_HANDLE_VALUE) {
                SetEntryTimes(again, time, targetPath);
                CloseHandle(again);
            }
        }
    }
    // A wrong checksum shows only when the whole entry has been read.
    if (unzCloseCurrentFile(zip) == UNZ_CRCERROR) result = false;
    return result;
}

}  // namespace

bool zip_extract_file(unzFile zip, const tm_unz& date, const char* targetPath, char* buffer) {
    return ExtractEntry(zip, date, targetPath, buffer, OSInfo().isNT());
}

bool ZipListContents(const char* zipPath, int mode, const char* targetFolder, std::vector<CStdString>* names) {
    if (!zipPath || !*zipPath) return false;
    const bool listing = names && (mode == ZipModeList || mode == ZipModeExtractAndList);
    const bool extracting = mode == ZipModeExtract || mode == ZipModeExtractAndList;
    std::unique_ptr<char[]> buffer;
    if (extracting) {
        buffer.reset(new (std::nothrow) char[kZipCopyBufferSize]);
        if (!buffer) return false;
    }

    zlib_filefunc64_def io = LayerFileFunctions();
    unzFile zip = unzOpen2_64(zipPath, &io);
    if (!zip && IsEmptyArchive(zipPath)) {
        if (listing) names->clear();
        return true;
    }
    if (!zip) {
        GetDebugLog() << "ZipListContents: could not open zip file " << zipPath << std::endl;
        return false;
    }

    // The list grows as entries are read: the count that the archive claims
    // may be anything.
    if (listing) names->clear();

    const bool intoFolder = targetFolder && *targetFolder;
    const bool nt = extracting && OSInfo().isNT();
    for (int walk = unzGoToFirstFile(zip); walk == UNZ_OK; walk = unzGoToNextFile(zip)) {
        char raw[MAX_PATH + 1] = {};
        unz_file_info64 entry{};
        if (unzGetCurrentFileInfo64(zip, &entry, raw, MAX_PATH, nullptr, 0, nullptr, 0) != UNZ_OK) break;
        CStdString name(raw);
        ToBackslashes(name);
        if (listing) names->push_back(name);
        if (!extracting) continue;
        if (!ZipEntryStaysInside(name)) {
            GetDebugLog() << "ZipListContents: refused entry outside the target folder: " << name << std::endl;
            continue;
        }
        CStdString target;
        if (intoFolder)
            target.Format("%s\\%s", targetFolder, name.c_str());
        else
            target = name;
        ExtractEntry(zip, entry.tmu_date, target.c_str(), buffer.get(), nt);
    }

    unzClose(zip);
    return true;
}

bool ZipExtractFiles(const PathObject& zip, const PathObject& target) {
    return ZipListContents(zip.GetFullPath().c_str(), ZipModeExtract, target.GetDir().c_str(), nullptr);
}

bool ZipListFiles(const PathObject& zip, std::vector<CStdString>& names) {
    return ZipListContents(zip.GetFullPath().c_str(), ZipModeList, nullptr, &names);
}

bool ZipExtractAndListFiles(const PathObject& zip, const PathObject& target, std::vector<CStdString>& names) {
    return ZipListContents(zip.GetFullPath().c_str(), ZipModeExtractAndList, target.GetDir().c_str(), &names);
}
