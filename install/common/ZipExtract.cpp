#include "ZipExtract.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "DebugLog.h"
#include "FileOp.h"
#include "FolderGuard.h"
#include "ReplacementBatch.h"
#include "OSInfo.h"
#include "win32.h"

namespace {

// minizip reads the archive through these, so the archive path is a Windows
// path of the layer like any other. Archives are only ever read.
//
// minizip reads headers a few bytes at a time and seeks before every read,
// going to and fro between the central directory and the entries: the
// archive is read through two windows of its bytes, so that each of those
// two places is read from the file a window at a time.
class ArchiveReader {
public:
    explicit ArchiveReader(HANDLE file) : m_file(file) {}
    ~ArchiveReader() { CloseHandle(m_file); }
    ArchiveReader(const ArchiveReader&) = delete;
    ArchiveReader& operator=(const ArchiveReader&) = delete;

    uLong Read(void* buffer, uLong size) {
        char* out = static_cast<char*>(buffer);
        uLong done = 0;
        while (done < size) {
            const Window* window = WindowAt(m_position);
            if (!window) {
                // Large reads go straight to the file.
                if (size - done >= kWindowSize) return done + ReadDirect(out + done, size - done);
                window = Fill(m_position);
                if (!window) break;
            }
            const size_t offset = static_cast<size_t>(m_position - window->start);
            const size_t count = std::min<size_t>(window->length - offset, size - done);
            if (count == 0) break;  // the end of the file
            std::memcpy(out + done, window->bytes.data() + offset, count);
            done += static_cast<uLong>(count);
            m_position += count;
        }
        return done;
    }

    ZPOS64_T Tell() const { return m_position; }

    // As the file pointer moves: anywhere from the start on, past the end too.
    long Seek(ZPOS64_T offset, int origin) {
        int64_t base = 0;
        switch (origin) {
            case ZLIB_FILEFUNC_SEEK_SET: base = 0; break;
            case ZLIB_FILEFUNC_SEEK_CUR: base = static_cast<int64_t>(m_position); break;
            case ZLIB_FILEFUNC_SEEK_END: {
                DWORD high = 0;
                SetLastError(NO_ERROR);
                const DWORD low = GetFileSize(m_file, &high);
                if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return -1;
                base = static_cast<int64_t>((static_cast<uint64_t>(high) << 32) | low);
                break;
            }
            default: return -1;
        }
        const int64_t position = base + static_cast<int64_t>(offset);
        if (position < 0) return -1;
        m_position = static_cast<ZPOS64_T>(position);
        return 0;
    }

private:
    static constexpr size_t kWindowSize = 32768;
    struct Window {
        ZPOS64_T start = 0;
        size_t length = 0;
        unsigned lastUse = 0;
        std::vector<char> bytes;
    };

    const Window* WindowAt(ZPOS64_T position) {
        for (Window& window : m_windows) {
            if (position >= window.start && position - window.start < window.length) {
                window.lastUse = ++m_uses;
                return &window;
            }
        }
        return nullptr;
    }

    // The least recently used window, filled from position on; null when
    // nothing could be read there.
    const Window* Fill(ZPOS64_T position) {
        Window& window = m_windows[0].lastUse <= m_windows[1].lastUse ? m_windows[0] : m_windows[1];
        window.bytes.resize(kWindowSize);
        window.length = 0;
        DWORD got = 0;
        if (!MoveTo(position) || !ReadFile(m_file, window.bytes.data(), kWindowSize, &got, nullptr)) return nullptr;
        m_filePosition += got;
        if (got == 0) return nullptr;
        window.start = position;
        window.length = got;
        window.lastUse = ++m_uses;
        return &window;
    }

    uLong ReadDirect(char* out, uLong size) {
        DWORD got = 0;
        if (!MoveTo(m_position) || !ReadFile(m_file, out, static_cast<DWORD>(size), &got, nullptr)) return 0;
        m_filePosition += got;
        m_position += got;
        return got;
    }

    bool MoveTo(ZPOS64_T position) {
        if (position == m_filePosition) return true;
        LONG high = static_cast<LONG>(position >> 32);
        SetLastError(NO_ERROR);
        const DWORD low = SetFilePointer(m_file, static_cast<LONG>(position & 0xFFFFFFFFu), &high, FILE_BEGIN);
        if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) return false;
        m_filePosition = position;
        return true;
    }

    HANDLE m_file;
    ZPOS64_T m_position = 0;      // where minizip reads next
    ZPOS64_T m_filePosition = 0;  // where the file's own pointer stands
    Window m_windows[2];
    unsigned m_uses = 0;
};

voidpf ZCALLBACK OpenArchive(voidpf, const void* path, int mode) {
    if (!path || (mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ) return nullptr;
    HANDLE file = CreateFileA(static_cast<const char*>(path), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    ArchiveReader* reader = new (std::nothrow) ArchiveReader(file);
    if (!reader) CloseHandle(file);
    return reader;
}

uLong ZCALLBACK ReadArchive(voidpf, voidpf stream, void* buf, uLong size) {
    return static_cast<ArchiveReader*>(stream)->Read(buf, size);
}

uLong ZCALLBACK WriteArchive(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T ZCALLBACK TellArchive(voidpf, voidpf stream) { return static_cast<ArchiveReader*>(stream)->Tell(); }

long ZCALLBACK SeekArchive(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    return static_cast<ArchiveReader*>(stream)->Seek(offset, origin);
}

int ZCALLBACK CloseArchive(voidpf, voidpf stream) {
    delete static_cast<ArchiveReader*>(stream);
    return 0;
}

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

// Whether an entry may take the name: none is there, or what is there may
// be overwritten.
bool Writable(const char* targetPath) {
    const DWORD attributes = GetFileAttributesA(targetPath);
    if (attributes == INVALID_FILE_ATTRIBUTES) return true;
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                      FILE_ATTRIBUTE_SYSTEM))
        return false;
    HANDLE file = CreateFileA(targetPath, GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return true;
}

// What an extraction knows of the folders it writes into: those it made
// sure of, those of them that were not there before it made them, and the
// names it wrote into those (nothing else can be there).
struct Folders {
    std::set<CStdString> made;
    std::set<CStdString> fresh;  // lower case
    std::set<CStdString> names;  // lower case, in fresh folders
};

// Entries up to this size (as the archive gives it, and as read) are read
// whole, then written by the batch's threads while the next ones are read.
const ZPOS64_T kFilledUpTo = 256 * 1024;

// Writes all of bytes through the handle.
bool WriteAll(HANDLE file, const char* bytes, size_t size) {
    while (size > 0) {
        const DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(file, bytes, chunk, &written, nullptr) || written != chunk) {
            if (GetLastError() == NO_ERROR) SetLastError(ERROR_GEN_FAILURE);
            return false;
        }
        bytes += chunk;
        size -= chunk;
    }
    return true;
}

// zip_extract_file with the OS family asked once per archive: asking reads
// the registry, which would cost as much as a small entry. Folders made for
// earlier entries of the archive (in folders, when given) are not made again,
// unless the entry cannot be created for want of its folder. The file goes
// into the batch, which puts it in place when it commits; placed (when
// given) then tells whether it was. size: the entry's size as the archive
// gives it; a small entry of an extraction into a full path (folders given)
// is written by the batch's threads.
bool ExtractEntry(unzFile zip, const tm_unz& date, ZPOS64_T size, const char* targetPath, char* buffer, bool nt,
                  Folders* folders, ReplacementBatch& batch, bool* placed) {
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
    const CStdString folder = slash >= 0 ? target.Left(slash + 1) : CStdString();
    const bool madeBefore = folders && !folder.empty() && folders->made.count(folder) > 0;
    if (!folder.empty() && !madeBefore) {
        const bool there = !folders || GetFileAttributesA(folder.c_str()) != INVALID_FILE_ATTRIBUTES;
        FileOp::DirectoryExists(PathObject(folder), true);
        if (folders) folders->made.insert(folder);
        if (!there) folders->fresh.insert(CStdString(folder).MakeLower());
    }
    // A name new to a folder that this extraction made holds nothing that
    // could refuse it.
    const bool alone = folders && folders->fresh.count(CStdString(folder).MakeLower()) > 0 &&
                       folders->names.insert(CStdString(target).MakeLower()).second;

    bool result = true;
    // A folder entry ends in a backslash: it cannot be opened as a file and
    // is left at the folder made above.
    // A file entry is written whole: into a temporary beside its name, which
    // takes the name once the batch has brought it to the disk, so that an
    // extraction stopped anywhere leaves the old file or none.
    // A target that cannot be written (read-only, hidden or system, a
    // folder, in use) or whose name is too long for a path is skipped
    // quietly, as its own open refused it.
    const bool skipped = (!target.empty() && target.back() == '\\') || target.size() >= MAX_PATH ||
                         (!alone && !Writable(targetPath));
    if (!skipped) {
        auto done = [target, time, haveTime, nt, placed](ReplacementBatch::Outcome outcome, DWORD error) {
            if (placed) *placed = outcome == ReplacementBatch::Made;
            if (outcome != ReplacementBatch::Made)
                GetDebugLog() << "zip_extract_file: unable to put " << target << " in place (Error: " << error << ")"
                              << std::endl;
            // The 9x family sets the times again on close: set them on a
            // second handle once the file is in place.
            if (outcome == ReplacementBatch::NotMade || !haveTime || nt) return;
            HANDLE again = CreateFileA(target.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
            if (again != INVALID_HANDLE_VALUE) {
                SetEntryTimes(again, time, target.c_str());
                CloseHandle(again);
            }
        };
        // A small entry is read whole first; one longer than the archive
        // said goes on as a large one, with what was read.
        std::string bytes;
        bool whole = false;
        if (folders && size <= kFilledUpTo && FolderGuard::IsFullPath(target)) {
            bytes.reserve(static_cast<size_t>(size));
            for (;;) {
                const int got = unzReadCurrentFile(zip, buffer, kZipCopyBufferSize);
                if (got <= 0) {
                    // A damaged entry keeps the bytes inflated before the damage.
                    if (got < 0) result = false;
                    whole = true;
                    break;
                }
                bytes.append(buffer, static_cast<size_t>(got));
                if (bytes.size() > kFilledUpTo) break;
            }
        }
        if (whole) {
            std::function<bool()> remake;
            if (madeBefore) remake = [folder] { return FileOp::DirectoryExists(PathObject(folder), true); };
            auto fill = [bytes = std::move(bytes), time, haveTime, nt, target](HANDLE file) {
                if (!WriteAll(file, bytes.data(), bytes.size())) return false;
                if (haveTime && nt) SetEntryTimes(file, time, target.c_str());
                return true;
            };
            batch.AddFilled(target, std::move(fill), done, std::move(remake));
        } else {
            HANDLE file = batch.AddWrite(target, done);
            if (file == INVALID_HANDLE_VALUE && madeBefore && GetLastError() == ERROR_PATH_NOT_FOUND) {
                FileOp::DirectoryExists(PathObject(folder), true);
                file = batch.AddWrite(target, done);
            }
            // No temporary could be made beside the name (its folder could
            // not be made, the disk is full): the file is not there.
            if (file == INVALID_HANDLE_VALUE) {
                GetDebugLog() << "zip_extract_file: unable to write " << target << " (Error: " << GetLastError() << ")"
                              << std::endl;
                if (placed) *placed = false;
            }
            // What could not be written whole never takes the name.
            auto drop = [&] {
                batch.DropLastWrite(GetLastError());
                file = INVALID_HANDLE_VALUE;
                result = false;
            };
            if (file != INVALID_HANDLE_VALUE && !WriteAll(file, bytes.data(), bytes.size())) drop();
            while (file != INVALID_HANDLE_VALUE) {
                int got = unzReadCurrentFile(zip, buffer, kZipCopyBufferSize);
                if (got <= 0) {
                    // A damaged entry keeps the bytes inflated before the damage.
                    if (got < 0) result = false;
                    break;
                }
                if (!WriteAll(file, buffer, static_cast<size_t>(got))) drop();
            }
            if (file != INVALID_HANDLE_VALUE && haveTime && nt) SetEntryTimes(file, time, targetPath);
        }
    }
    // A wrong checksum shows only when the whole entry has been read.
    if (unzCloseCurrentFile(zip) == UNZ_CRCERROR) result = false;
    return result;
}

}  // namespace

bool zip_extract_file(unzFile zip, const tm_unz& date, const char* targetPath, char* buffer) {
    ReplacementBatch batch;
    bool placed = true;
    const bool extracted =
        ExtractEntry(zip, date, kFilledUpTo + 1, targetPath, buffer, OSInfo().isNT(), nullptr, batch, &placed);
    return batch.Commit() && extracted && placed;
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
    Folders folders;
    // Whether each file written was put in place, as the batch tells once it
    // commits (a deque keeps each flag where it is as more are added).
    std::deque<bool> placed;
    // The archive's files are brought to the disk together once all are
    // written.
    ReplacementBatch batch;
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
        placed.push_back(true);
        ExtractEntry(zip, entry.tmu_date, entry.uncompressed_size, target.c_str(), buffer.get(), nt, &folders, batch,
                     &placed.back());
    }

    unzClose(zip);
    // A file whose write or rename failed is not extracted: the caller must
    // not take it for made.
    const bool committed = batch.Commit();
    return committed && std::find(placed.begin(), placed.end(), false) == placed.end();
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
