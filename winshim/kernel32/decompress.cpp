// SetupAPI's compression calls and the LZ expansion calls. libmspack reads
// the SZDD and cabinet formats; its file access is routed through the layer's
// own file calls, so that paths map into the image, sharing is enforced and
// errors are Windows errors.
#include <mspack.h>

#include <cctype>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "inifile.h"
#include "winshim/errors.h"
#include "winshim/kernel32/files.h"
#include "winshim/kernel32/image_files.h"
#include "winshim/kernel.h"
#include "winshim/access.h"
#include "winshim/setupapi.h"
#include "winshim/sysinfo.h"

namespace {

// Turns compressed distribution files into plain ones. The SetupAPI calls find a file, also under
// its "_" and "$" names, and tell SZDD from a cabinet by its first bytes. They then expand it
// through libmspack, whose file operations in LayerSystem call the layer's CreateFileA, ReadFile
// and related calls. Each expansion gets a fresh LayerSystem that records the first file-call
// error and the path opened for writing, so a failure maps back to a Windows error and the partial
// output is deleted. LZ handles are small integers in a mutex-guarded map, and LZCopy passes them
// to libmspack as marked names so they are used without being reopened or closed.
const char kSzddMagic[8] = {'S', 'Z', 'D', 'D', '\x88', '\xF0', '\x27', '\x33'};
// The header holds the magic, a method byte at offset 8, a stored character at 9 and the expanded
// length as a little-endian 32-bit value at 10; the compressed stream starts right after it.
constexpr DWORD kSzddHeaderSize = 14;
// SysOpen reads any name starting with this byte as a decimal handle value after it, not as a
// path.
constexpr char kHandleMark = '\x01';

// ---- libmspack's file access over the layer's handles ----

// A name that libmspack passes back to open(): a Windows path, or an already
// open handle (kHandleMark + its value) that stays open when libmspack is done.
std::string HandleName(HANDLE h) {
    // For example, a handle with value 28 becomes the three bytes 0x01 '2' '8', which SysOpen
    // turns back into the same handle.
    return std::string(1, kHandleMark) + std::to_string(reinterpret_cast<uintptr_t>(h));
}

// libmspack is given &sys, and sys sits at offset zero, so SysOpen casts that pointer back to the
// whole LayerSystem to reach error and created. A LayerSystem therefore must not move while a
// decompressor built on it is alive.
struct LayerSystem {
    mspack_system sys;  // first: libmspack hands back its address as self
    DWORD error = 0;    // the first Windows error of a file call
    std::string created;  // the path opened for writing, removed again on failure

    // Only the first error is kept, so later failures such as cleanup calls do not hide the cause.
    void Note(DWORD e) {
        if (error == 0) error = e;
    }
};

// What libmspack holds as an mspack_file. owned is false for handles passed by name, so SysClose
// leaves those open for their LZ owner.
struct LayerFile {
    LayerSystem* sys;
    HANDLE h;
    bool owned;
};

LayerFile* FileOfMspack(mspack_file* f) { return reinterpret_cast<LayerFile*>(f); }

// Maps libmspack's open mode onto CreateFileA arguments. Reading shares reading with others, while
// the write, update and append modes share nothing. A failed open notes its Windows error and
// returns null, which libmspack reports as an open error.
mspack_file* SysOpen(mspack_system* self, const char* name, int mode) {
    auto* sys = reinterpret_cast<LayerSystem*>(self);
    if (name[0] == kHandleMark) {
        // No CreateFileA here: the handle is wrapped as not owned, so it stays open after
        // libmspack closes it.
        HANDLE h = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(std::strtoull(name + 1, nullptr, 10)));
        return reinterpret_cast<mspack_file*>(new LayerFile{sys, h, false});
    }
    DWORD access = GENERIC_READ, share = FILE_SHARE_READ, disposition = OPEN_EXISTING;
    if (mode == MSPACK_SYS_OPEN_WRITE) access = GENERIC_WRITE, share = 0, disposition = CREATE_ALWAYS;
    // Update keeps OPEN_EXISTING, so it needs the file to exist already.
    if (mode == MSPACK_SYS_OPEN_UPDATE) access = GENERIC_READ | GENERIC_WRITE, share = 0;
    if (mode == MSPACK_SYS_OPEN_APPEND) access = GENERIC_WRITE, share = 0, disposition = OPEN_ALWAYS;
    HANDLE h = CreateFileA(name, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        sys->Note(GetLastError());
        return nullptr;
    }
    // OPEN_ALWAYS starts at the beginning of the file, so the pointer is moved to its end to
    // append.
    if (mode == MSPACK_SYS_OPEN_APPEND) SetFilePointer(h, 0, nullptr, FILE_END);
    // Only the latest write open is remembered. Callers that extract several files with one
    // LayerSystem clear it before each extraction.
    if (mode == MSPACK_SYS_OPEN_WRITE) sys->created = name;
    return reinterpret_cast<mspack_file*>(new LayerFile{sys, h, true});
}

void SysClose(mspack_file* file) {
    LayerFile* f = FileOfMspack(file);
    if (f->owned) CloseHandle(f->h);
    delete f;
}

int SysRead(mspack_file* file, void* buffer, int bytes) {
    LayerFile* f = FileOfMspack(file);
    DWORD done = 0;
    // A negative count is refused before the cast, where it would otherwise become a huge DWORD. A
    // return of 0 means end of file.
    if (bytes < 0 || !ReadFile(f->h, buffer, static_cast<DWORD>(bytes), &done, nullptr)) return -1;
    return static_cast<int>(done);
}

int SysWrite(mspack_file* file, void* buffer, int bytes) {
    DWORD done = 0;
    if (bytes < 0 || !WriteFile(FileOfMspack(file)->h, buffer, static_cast<DWORD>(bytes), &done, nullptr)) return -1;
    return static_cast<int>(done);
}

// Splits the 64-bit offset into the two halves SetFilePointer takes; for example, 0x100000010
// becomes high 1 and low 0x10.
int SysSeek(mspack_file* file, off_t offset, int mode) {
    // MSPACK_SYS_SEEK_START, _CUR and _END have the values of FILE_BEGIN, _CURRENT and _END.
    LONG high = static_cast<LONG>(static_cast<int64_t>(offset) >> 32);
    // INVALID_SET_FILE_POINTER is also a valid low half of a large position, so only a last error
    // set by this call marks a failure; clearing it first makes that test work.
    SetLastError(NO_ERROR);
    DWORD low = SetFilePointer(FileOfMspack(file)->h, static_cast<LONG>(offset & 0xFFFFFFFF), &high,
                               static_cast<DWORD>(mode));
    return low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR ? -1 : 0;
}

off_t SysTell(mspack_file* file) {
    LONG high = 0;
    SetLastError(NO_ERROR);
    DWORD low = SetFilePointer(FileOfMspack(file)->h, 0, &high, FILE_CURRENT);
    if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) return -1;
    // Puts the halves back together; high 1 and low 0x10 give 0x100000010.
    return static_cast<off_t>((static_cast<int64_t>(high) << 32) | low);
}

// libmspack's messages are dropped; results reach callers only as error codes.
void SysMessage(mspack_file*, const char*, ...) {}
void* SysAlloc(mspack_system*, size_t bytes) { return std::malloc(bytes); }
void SysFree(void* p) { std::free(p); }
// libmspack passes the source first, the reverse of memmove's order; memmove also allows
// overlapping ranges.
void SysCopy(void* src, void* dst, size_t bytes) { std::memmove(dst, src, bytes); }

// The final null fills libmspack's null_ptr entry. Each expansion builds its own copy so errors
// and created paths never mix between calls.
LayerSystem MakeSystem() {
    LayerSystem s{};
    s.sys = {SysOpen, SysClose, SysRead, SysWrite, SysSeek, SysTell, SysMessage, SysAlloc, SysFree, SysCopy, nullptr};
    return s;
}

// The Windows error for a libmspack result: the file call's own error when
// one failed, else damaged data.
DWORD ErrorOf(const LayerSystem& sys, int result) {
    if (result == MSPACK_ERR_OK) return NO_ERROR;
    if (result == MSPACK_ERR_NOMEMORY) return ERROR_NOT_ENOUGH_MEMORY;
    return sys.error != 0 ? sys.error : static_cast<DWORD>(ERROR_INVALID_DATA);
}

// Let unique_ptr free decompressors through libmspack's own destroy calls.
struct CabDeleter {
    void operator()(mscab_decompressor* d) const { mspack_destroy_cab_decompressor(d); }
};
struct SzddDeleter {
    void operator()(msszdd_decompressor* d) const { mspack_destroy_szdd_decompressor(d); }
};
using CabDecompressor = std::unique_ptr<mscab_decompressor, CabDeleter>;
using SzddDecompressor = std::unique_ptr<msszdd_decompressor, SzddDeleter>;

// An open cabinet, closed with its decompressor.
class Cabinet {
public:
    // The path must outlive the object: libmspack keeps it to reopen the
    // cabinet for each extraction.
    explicit Cabinet(LayerSystem& sys, const std::string& path)
        : d_(mspack_create_cab_decompressor(&sys.sys)) {
        // cab_ stays null when the decompressor could not be made or the cabinet could not be
        // opened; Error tells these cases apart.
        if (d_) cab_ = d_->open(d_.get(), path.c_str());
    }
    // The destructor body runs before members are destroyed, so the cabinet is closed while d_
    // still exists.
    ~Cabinet() {
        if (cab_) d_->close(d_.get(), cab_);
    }
    Cabinet(const Cabinet&) = delete;
    Cabinet& operator=(const Cabinet&) = delete;

    // The first file; null when the cabinet could not be read or is empty.
    mscabd_file* First() const { return cab_ ? cab_->files : nullptr; }
    // A null First with Error OK means the cabinet opened but lists no files; callers report that
    // as damaged data.
    int Error() const { return !d_ ? MSPACK_ERR_NOMEMORY : cab_ ? MSPACK_ERR_OK : d_->last_error(d_.get()); }
    // target goes through SysOpen in write mode, so a relative or handle-marked name is treated as
    // any other name would be.
    int Extract(mscabd_file* file, const std::string& target) { return d_->extract(d_.get(), file, target.c_str()); }

private:
    // Declared before cab_ so it is built first; the constructor's open needs it.
    CabDecompressor d_;
    mscabd_cabinet* cab_ = nullptr;
};

// A name stored in a cabinet that would lead out of the folder it is
// expanded into: absolute, with a drive, or climbing with "..".
bool LeavesTargetFolder(const std::string& name) {
    // A colon anywhere counts, for example "C:x" or "a:b".
    if (name.empty() || name[0] == '\\' || name[0] == '/' || name.find(':') != std::string::npos) return true;
    size_t start = 0;
    // Walks the name one segment at a time. "x\..\y" fails on its second segment, while "a..b"
    // passes because no whole segment is "..". The <= also visits the empty segment after a
    // trailing separator.
    while (start <= name.size()) {
        size_t end = name.find_first_of("\\/", start);
        if (end == std::string::npos) end = name.size();
        if (name.compare(start, end - start, "..") == 0) return true;
        start = end + 1;
    }
    return false;
}

// ---- formats ----

// The first bytes of a file, read through the layer; false with the error set.
bool ReadHead(LPCSTR path, char* head, DWORD size, DWORD& got, DWORD& fileSize) {
    // Both sharing flags are given so that a file another handle has open for writing can still be
    // inspected.
    HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    got = 0;
    // Only the low 32 bits of the size are read, since no high-part pointer is passed.
    fileSize = GetFileSize(h, nullptr);
    BOOL ok = ReadFile(h, head, size, &got, nullptr);
    // CloseHandle may change the last error, so the read's error is saved and put back for callers
    // that read it on false.
    DWORD error = GetLastError();
    CloseHandle(h);
    SetLastError(error);
    return ok != FALSE;
}

// SZDD needs the whole 14-byte header, since the length at offset 10 is read from it. A cabinet
// needs only its 4-byte signature.
bool IsSzdd(const char* head, DWORD got) { return got >= kSzddHeaderSize && std::memcmp(head, kSzddMagic, 8) == 0; }
bool IsCabinet(const char* head, DWORD got) { return got >= 4 && std::memcmp(head, "MSCF", 4) == 0; }

DWORD Le32(const char* p) {
    auto b = [p](int i) { return static_cast<DWORD>(static_cast<unsigned char>(p[i])); };
    // Little-endian: bytes 10 27 00 00 give 0x2710, that is 10000.
    return b(0) | (b(1) << 8) | (b(2) << 16) | (b(3) << 24);
}

// Whether the SZDD data from the handle's start holds all the bytes its
// header promises. The decoder pads a cut file with zeros and reports
// success, so a cut is found here first. Leaves the handle at the start.
bool SzddComplete(HANDLE h) {
    // The whole file is read into memory and the stream is walked without being decoded, counting
    // only how many bytes it would produce.
    std::string data;
    char buffer[32768];
    DWORD got = 0;
    SetFilePointer(h, 0, nullptr, FILE_BEGIN);
    while (ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got > 0) data.append(buffer, got);
    // Rewound so the decoder that follows, as in LZCopy, reads the header from byte 0.
    SetFilePointer(h, 0, nullptr, FILE_BEGIN);
    if (data.size() < kSzddHeaderSize) return false;
    const uint64_t length = Le32(data.data() + 10);
    uint64_t produced = 0;
    size_t at = kSzddHeaderSize;
    // Stops as soon as the promised length is reached, so trailing bytes are ignored, and a final
    // reference may go past the length.
    while (produced < length) {
        if (at >= data.size()) return false;
        unsigned control = static_cast<unsigned char>(data[at++]);
        for (int bit = 0; bit < 8 && produced < length; ++bit) {
            // A set control bit means one literal byte; a clear bit means a two-byte reference
            // whose length is the low nibble of its second byte plus 3. With length 5 and control
            // 0x01, bit 0 gives one literal, and bit 1 reads a pair whose second byte 0x01 adds 4,
            // so the count reaches 5.
            size_t need = (control >> bit) & 1 ? 1 : 2;
            if (at + need > data.size()) return false;
            produced += need == 1 ? 1 : (static_cast<unsigned char>(data[at + 1]) & 0x0F) + 3;
            at += need;
        }
    }
    return true;
}

// The file that a distribution name stands for: the name itself, else its
// compressed forms with "_" or "$" as the last character.
bool FindSource(const std::string& name, std::string& actual, DWORD& error) {
    // For "SETUP.EXE" the tries are "SETUP.EXE", "SETUP.EX_" and "SETUP.EX$".
    std::string tries[3] = {name, name, name};
    if (!name.empty()) tries[1].back() = '_', tries[2].back() = '$';
    for (int i = 0; i < 3; ++i) {
        // A name already ending in "_" or "$" would repeat itself, and an empty name has no last
        // character to replace, so those tries are skipped.
        if (i > 0 && (name.empty() || tries[i] == name)) continue;
        DWORD attributes = GetFileAttributesA(tries[i].c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            actual = tries[i];
            return true;
        }
        // The error comes from the plain name only, and a folder under that name counts as not
        // found.
        if (i == 0) error = attributes == INVALID_FILE_ATTRIBUTES ? GetLastError() : ERROR_FILE_NOT_FOUND;
        // Errors other than not-found, such as a bad path, end the search without trying the
        // compressed names.
        if (error != ERROR_FILE_NOT_FOUND) return false;
    }
    return false;
}

struct Compression {
    UINT type = FILE_COMPRESSION_NONE;
    DWORD sourceSize = 0;
    DWORD targetSize = 0;
};

// A plain file reports its own size as the target size. SZDD reports the length from its header. A
// cabinet always reports MSZIP and the length of its first file, and keeps the source size when it
// lists no files.
bool Inspect(const std::string& path, Compression& out, DWORD& error) {
    char head[kSzddHeaderSize];
    DWORD got = 0;
    if (!ReadHead(path.c_str(), head, sizeof head, got, out.sourceSize)) {
        error = GetLastError();
        return false;
    }
    out.targetSize = out.sourceSize;
    if (IsSzdd(head, got)) {
        out.type = FILE_COMPRESSION_WINLZA;
        out.targetSize = Le32(head + 10);
    } else if (IsCabinet(head, got)) {
        out.type = FILE_COMPRESSION_MSZIP;
        LayerSystem sys = MakeSystem();
        Cabinet cab(sys, path);
        if (cab.First()) out.targetSize = cab.First()->length;
    }
    return true;
}

DWORD ExpandSzdd(const std::string& source, const std::string& target) {
    HANDLE in = CreateFileA(source.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
    if (in == INVALID_HANDLE_VALUE) return GetLastError();
    // The check uses its own handle, which is closed again before libmspack reopens the source by
    // path.
    const bool complete = SzddComplete(in);
    CloseHandle(in);
    if (!complete) return ERROR_INVALID_DATA;
    LayerSystem sys = MakeSystem();
    SzddDecompressor d(mspack_create_szdd_decompressor(&sys.sys));
    if (!d) return ERROR_NOT_ENOUGH_MEMORY;
    DWORD rc = ErrorOf(sys, d->decompress(d.get(), source.c_str(), target.c_str()));
    // created names the target only if libmspack got as far as opening it; that partial output is
    // removed.
    if (rc != NO_ERROR && !sys.created.empty()) DeleteFileA(sys.created.c_str());
    return rc;
}

// Only the cabinet's first file is expanded, and it is written to target whatever name it is
// stored under.
DWORD ExpandCabinet(const std::string& source, const std::string& target) {
    LayerSystem sys = MakeSystem();
    DWORD rc;
    {
        // The block closes the cabinet before any partial output is deleted.
        Cabinet cab(sys, source);
        mscabd_file* first = cab.First();
        if (!first) return cab.Error() == MSPACK_ERR_OK ? static_cast<DWORD>(ERROR_INVALID_DATA) : ErrorOf(sys, cab.Error());
        // The stored name decides nothing about where the file goes here, but
        // such a name marks a hostile cabinet: nothing of it is expanded.
        if (LeavesTargetFolder(first->filename)) return ERROR_INVALID_NAME;
        rc = ErrorOf(sys, cab.Extract(first, target));
    }
    if (rc != NO_ERROR && !sys.created.empty()) DeleteFileA(sys.created.c_str());
    return rc;
}

// ---- LZ handles ----

struct LzFile {
    // compressed is set only for handles opened for reading whose file starts with a full SZDD
    // header. Such a handle is left just after the header.
    HANDLE h;
    bool compressed;
};

// Guards lzFiles and lzNext; keys are handed out in increasing order starting at 1.
std::mutex lzMutex;
std::map<INT, LzFile> lzFiles;
INT lzNext = 1;

bool FindLz(INT key, LzFile& out) {
    std::lock_guard<std::mutex> lock(lzMutex);
    // The entry is copied out under the lock, so callers use the handle without holding the mutex.
    auto it = lzFiles.find(key);
    if (it == lzFiles.end()) return false;
    out = it->second;
    return true;
}

// The FILE_SHARE_* bits of an OF_SHARE_* mode.
DWORD ShareOf(WORD style) {
    // Modes not listed, such as OF_SHARE_DENY_NONE and OF_SHARE_COMPAT, share both reading and
    // writing.
    switch (style & 0x70) {
        case OF_SHARE_EXCLUSIVE: return 0;
        case OF_SHARE_DENY_WRITE: return FILE_SHARE_READ;
        case OF_SHARE_DENY_READ: return FILE_SHARE_WRITE;
        default: return FILE_SHARE_READ | FILE_SHARE_WRITE;
    }
}

// Puts the error in both the OFSTRUCT and the last error. The default result is the LZ bad-handle
// code.
INT LzFail(LPOFSTRUCT of, DWORD error, INT result = LZERROR_BADINHANDLE) {
    of->nErrCode = static_cast<WORD>(error);
    SetLastError(error);
    return result;
}

// Fills the OFSTRUCT's path with the full form of name; false when it does
// not fit.
bool SetOfPath(LPCSTR name, LPOFSTRUCT of, DWORD& error) {
    char full[MAX_PATH];
    DWORD n = GetFullPathNameA(name, sizeof full, full, nullptr);
    // GetFullPathNameA returns the length without the terminator when the path fits, and the size
    // needed when it does not, so n >= sizeof full covers both an overlong path and a truncated
    // one.
    if (n == 0 || n >= sizeof full) {
        error = n == 0 ? GetLastError() : ERROR_FILENAME_EXCED_RANGE;
        return false;
    }
    if (n >= OFS_MAXPATHNAME) {
        error = ERROR_FILENAME_EXCED_RANGE;
        return false;
    }
    // n + 1 copies the terminator as well.
    std::memcpy(of->szPathName, full, n + 1);
    return true;
}

}  // namespace

namespace winshim {

// Extracts the files of a cabinet whose base names are accepted by wanted into folder, flat, and
// reports how many names were put in place. The stored folder part is dropped: "sub\file.dll"
// becomes folder + "\file.dll", written first as "file.dll.~new".
DWORD ExtractCabinetFiles(const std::string& cabinet, const std::function<bool(const std::string&)>& wanted,
                          const std::string& folder, unsigned& extracted) {
    extracted = 0;
    LayerSystem sys = MakeSystem();
    Cabinet cab(sys, cabinet);
    if (!cab.First())
        return cab.Error() == MSPACK_ERR_OK ? static_cast<DWORD>(ERROR_INVALID_DATA) : ErrorOf(sys, cab.Error());
    // A hostile stored name anywhere refuses the whole cabinet, before
    // anything of it is written.
    for (mscabd_file* file = cab.First(); file; file = file->next)
        if (LeavesTargetFolder(file->filename)) return ERROR_INVALID_NAME;
    // Each file is written beside its name, and all are put in place
    // together once written (brought to the disk at once, then renamed):
    // an expansion stopped anywhere leaves each name with its old file or
    // none.
    std::vector<std::pair<std::string, std::string>> staged;
    // Deletes every temporary file written so far and passes the error through.
    auto dropStaged = [&staged](DWORD rc) {
        for (const auto& file : staged) DeleteFileA(file.first.c_str());
        return rc;
    };
    for (mscabd_file* file = cab.First(); file; file = file->next) {
        const std::string stored = file->filename;
        const size_t cut = stored.find_last_of("\\/");
        const std::string name = cut == std::string::npos ? stored : stored.substr(cut + 1);
        if (name.empty() || !wanted(name)) continue;
        const std::string target = folder + "\\" + name;
        // A cabinet that holds a name twice gives its last file.
        for (auto it = staged.begin(); it != staged.end(); ++it)
            if (detail::EqualsNoCaseAscii(it->second, target)) {
                // The earlier entry goes away. Its temporary file has the same path as the one
                // about to be written, so no file is left over.
                staged.erase(it);
                break;
            }
        const std::string path = target + ".~new";
        if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
            // A leftover temporary file is made writable first, so the delete is not blocked by a
            // read-only attribute.
            SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileA(path.c_str());
        }
        // Cleared so that, if this extraction fails, created holds only this file's output.
        sys.created.clear();
        const DWORD rc = ErrorOf(sys, cab.Extract(file, path));
        if (rc != NO_ERROR) {
            if (!sys.created.empty()) DeleteFileA(sys.created.c_str());
            return dropStaged(rc);
        }
        staged.emplace_back(path, target);
    }
    if (!detail::PutStagedInPlace(staged)) return GetLastError();
    // Counts distinct target names, since a repeated name replaced its earlier entry.
    extracted = static_cast<unsigned>(staged.size());
    return NO_ERROR;
}

}  // namespace winshim

// Finds the file as FindSource does and reports its name, sizes and compression. The required
// length includes the terminator, so "A:\X.DL_" needs 9. A null buffer just reports the length. A
// short buffer fails after RequiredBufferLen is set and before the other outputs are written.
extern "C" BOOL WINAPI SetupGetFileCompressionInfoExA(PCSTR SourceFileName, PSTR ActualSourceFileNameBuffer,
                                                      DWORD ActualSourceFileNameBufferLen, PDWORD RequiredBufferLen,
                                                      PDWORD SourceFileSize, PDWORD TargetFileSize,
                                                      PUINT CompressionType) {
    if (!SourceFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string actual;
    DWORD error = 0;
    Compression found;
    if (!FindSource(SourceFileName, actual, error) || !Inspect(actual, found, error)) {
        SetLastError(error);
        return FALSE;
    }
    DWORD required = static_cast<DWORD>(actual.size() + 1);
    if (RequiredBufferLen) *RequiredBufferLen = required;
    if (ActualSourceFileNameBuffer) {
        if (ActualSourceFileNameBufferLen < required) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return FALSE;
        }
        std::memcpy(ActualSourceFileNameBuffer, actual.c_str(), required);
    }
    if (SourceFileSize) *SourceFileSize = found.sourceSize;
    if (TargetFileSize) *TargetFileSize = found.targetSize;
    if (CompressionType) *CompressionType = found.type;
    return TRUE;
}

// Calls the Ex form twice, first to learn the name length and then to fill a LocalAlloc buffer.
// The caller owns that buffer and frees it with LocalFree. If the second call fails, the buffer is
// freed and its error returned.
extern "C" DWORD WINAPI SetupGetFileCompressionInfoA(PCSTR SourceFileName, PSTR* ActualSourceFileName,
                                                     PDWORD SourceFileSize, PDWORD TargetFileSize,
                                                     PUINT CompressionType) {
    if (!SourceFileName || !ActualSourceFileName || !SourceFileSize || !TargetFileSize || !CompressionType)
        return ERROR_INVALID_PARAMETER;
    DWORD required = 0;
    if (!SetupGetFileCompressionInfoExA(SourceFileName, nullptr, 0, &required, SourceFileSize, TargetFileSize,
                                        CompressionType))
        return GetLastError();
    PSTR name = static_cast<PSTR>(LocalAlloc(LMEM_FIXED, required));
    if (!name) return ERROR_NOT_ENOUGH_MEMORY;
    if (!SetupGetFileCompressionInfoExA(SourceFileName, name, required, &required, SourceFileSize, TargetFileSize,
                                        CompressionType)) {
        DWORD error = GetLastError();
        LocalFree(name);
        return error;
    }
    *ActualSourceFileName = name;
    return NO_ERROR;
}

// With a compression type given, the source name is used as given, with no search for "_" or "$"
// forms. Without one, the file is found and inspected first. Types not listed give
// ERROR_INVALID_PARAMETER.
extern "C" DWORD WINAPI SetupDecompressOrCopyFileA(PCSTR SourceFileName, PCSTR TargetFileName,
                                                   PUINT CompressionType) {
    if (!SourceFileName || !TargetFileName) return ERROR_INVALID_PARAMETER;
    std::string source = SourceFileName;
    DWORD error = 0;
    UINT type = 0;
    if (CompressionType) {
        type = *CompressionType;
    } else {
        Compression found;
        if (!FindSource(SourceFileName, source, error) || !Inspect(source, found, error)) return error;
        type = found.type;
    }
    switch (type) {
        case FILE_COMPRESSION_NONE:
            // FALSE lets CopyFileA replace an existing target.
            return CopyFileA(source.c_str(), TargetFileName, FALSE) ? static_cast<DWORD>(NO_ERROR) : GetLastError();
        case FILE_COMPRESSION_WINLZA: return ExpandSzdd(source, TargetFileName);
        case FILE_COMPRESSION_MSZIP:
        case FILE_COMPRESSION_NTCAB: return ExpandCabinet(source, TargetFileName);
        default: return ERROR_INVALID_PARAMETER;
    }
}

// For each file in the cabinet, the handler is asked first. FILEOP_SKIP goes on to the next file,
// FILEOP_DOIT extracts to the FullTargetName it filled in, and any other answer fails with the
// Win32Error it set. After each extraction the handler is told the result, and a nonzero reply
// stops the walk with that error.
extern "C" BOOL WINAPI SetupIterateCabinetA(PCSTR CabinetFile, DWORD Reserved, PSP_FILE_CALLBACK_A MsgHandler,
                                            PVOID Context) {
    if (!CabinetFile || !MsgHandler || Reserved != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    LayerSystem sys = MakeSystem();
    // libmspack keeps the name to reopen the cabinet for each extraction.
    const std::string cabinetPath = CabinetFile;
    Cabinet cab(sys, cabinetPath);
    if (!cab.First()) {
        SetLastError(cab.Error() == MSPACK_ERR_OK ? static_cast<DWORD>(ERROR_INVALID_DATA) : ErrorOf(sys, cab.Error()));
        return FALSE;
    }
    for (mscabd_file* file = cab.First(); file; file = file->next) {
        FILE_IN_CABINET_INFO_A info{};
        info.NameInCabinet = file->filename;
        info.FileSize = file->length;
        // DOS date packing; 15 June 1998 gives (18 << 9) | (6 << 5) | 15 = 9423.
        info.DosDate = static_cast<WORD>(((file->date_y - 1980) << 9) | (file->date_m << 5) | file->date_d);
        // DOS times keep two-second steps; 13:45:30 gives (13 << 11) | (45 << 5) | 15 = 28079.
        info.DosTime = static_cast<WORD>((file->time_h << 11) | (file->time_m << 5) | (file->time_s / 2));
        info.DosAttribs = static_cast<WORD>(file->attribs & 0x3F);  // without the name-encoding and exec bits
        const UINT answer = MsgHandler(Context, SPFILENOTIFY_FILEINCABINET, reinterpret_cast<UINT_PTR>(&info),
                                       reinterpret_cast<UINT_PTR>(CabinetFile));
        if (answer == FILEOP_SKIP) continue;
        if (answer != FILEOP_DOIT) {
            SetLastError(info.Win32Error);
            return FALSE;
        }
        // Terminated here so that a handler filling the whole buffer cannot leave the name
        // unterminated.
        info.FullTargetName[MAX_PATH - 1] = '\0';
        sys.created.clear();
        DWORD error = ErrorOf(sys, cab.Extract(file, info.FullTargetName));
        // A file that could not be written whole is not left behind.
        if (error != NO_ERROR && !sys.created.empty()) DeleteFileA(sys.created.c_str());
        FILEPATHS_A paths{};
        paths.Target = info.FullTargetName;
        paths.Source = file->filename;
        paths.Win32Error = error;
        // The handler's reply replaces error, so an extraction failure stops the walk only if the
        // handler passes it on.
        error = MsgHandler(Context, SPFILENOTIFY_FILEEXTRACTED, reinterpret_cast<UINT_PTR>(&paths), 0);
        if (error != NO_ERROR) {
            SetLastError(error);
            return FALSE;
        }
    }
    SetLastError(NO_ERROR);
    return TRUE;
}

extern "C" INT WINAPI LZOpenFileA(LPSTR lpFileName, LPOFSTRUCT lpReOpenBuf, WORD wStyle) {
    OFSTRUCT local{};
    // Without a caller's OFSTRUCT, a local one takes the path and error code.
    LPOFSTRUCT of = lpReOpenBuf ? lpReOpenBuf : &local;
    of->cBytes = static_cast<BYTE>(sizeof(OFSTRUCT));
    of->nErrCode = 0;
    if (!lpFileName) return LzFail(of, ERROR_INVALID_PARAMETER);
    std::string name = lpFileName;
    DWORD error = 0;
    if (!SetOfPath(name.c_str(), of, error)) return LzFail(of, error);
    // OF_PARSE only fills in the full path and returns 0; OF_EXIST and OF_DELETE return 1 rather
    // than an LZ handle.
    if (wStyle & OF_PARSE) return 0;
    if (wStyle & (OF_EXIST | OF_DELETE)) {
        BOOL ok = (wStyle & OF_DELETE) ? DeleteFileA(name.c_str())
                                       : GetFileAttributesA(name.c_str()) != INVALID_FILE_ATTRIBUTES;
        return ok ? 1 : LzFail(of, GetLastError());
    }

    const bool create = (wStyle & OF_CREATE) != 0;
    DWORD access = create ? GENERIC_READ | GENERIC_WRITE
                   : (wStyle & 3) == OF_WRITE     ? GENERIC_WRITE
                   : (wStyle & 3) == OF_READWRITE ? GENERIC_READ | GENERIC_WRITE
                                                  : GENERIC_READ;
    auto open = [&](const std::string& path) {
        return CreateFileA(path.c_str(), access, ShareOf(wStyle), nullptr, create ? CREATE_ALWAYS : OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    HANDLE h = open(name);
    // The "_" form is tried only for a plain read open, whatever its share mode, when the name was
    // not found.
    if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_NOT_FOUND && (wStyle & ~0x70) == OF_READ &&
        !name.empty()) {
        // A distribution file may be there only in its compressed form.
        std::string compressed = name;
        compressed.back() = '_';
        h = open(compressed);
        // On success the OFSTRUCT then names the compressed file actually opened.
        if (h != INVALID_HANDLE_VALUE && !SetOfPath(compressed.c_str(), of, error)) {
            CloseHandle(h);
            return LzFail(of, error);
        }
    }
    if (h == INVALID_HANDLE_VALUE) return LzFail(of, GetLastError());

    bool compressed = false;
    // Only handles opened for reading are checked for SZDD; create opens start empty.
    if (!create && (access & GENERIC_READ)) {
        char head[kSzddHeaderSize];
        DWORD got = 0;
        ReadFile(h, head, sizeof head, &got, nullptr);
        compressed = IsSzdd(head, got);
        // The method byte must be 'A'; any other SZDD method is refused as an unknown algorithm.
        if (compressed && head[8] != 'A') {
            CloseHandle(h);
            return LzFail(of, ERROR_INVALID_DATA, LZERROR_UNKNOWNALG);
        }
        // A plain file is rewound, so reads begin at its first byte.
        if (!compressed) SetFilePointer(h, 0, nullptr, FILE_BEGIN);
    }
    std::lock_guard<std::mutex> lock(lzMutex);
    INT key = lzNext++;
    lzFiles[key] = LzFile{h, compressed};
    return key;
}

// A compressed source is decoded by libmspack through handle names, so it reads the source handle
// and writes the destination handle without closing either. The header's expanded length is
// returned. A plain source is copied in 32 KB chunks from its current position, and the byte count
// is returned.
extern "C" LONG WINAPI LZCopy(INT hfSource, INT hfDest) {
    LzFile from{}, to{};
    if (!FindLz(hfSource, from)) return LZERROR_BADINHANDLE;
    if (!FindLz(hfDest, to)) return LZERROR_BADOUTHANDLE;
    if (from.compressed) {
        LayerSystem sys = MakeSystem();
        SzddDecompressor d(mspack_create_szdd_decompressor(&sys.sys));
        if (!d) return LZERROR_GLOBALLOC;
        // Besides the completeness check, this rewinds the source past the header LZOpenFileA
        // read, so libmspack sees the header again.
        if (!SzddComplete(from.h)) return LZERROR_READ;
        std::string in = HandleName(from.h);
        msszddd_header* header = d->open(d.get(), in.c_str());
        if (!header) return LZERROR_READ;
        LONG length = static_cast<LONG>(header->length);
        int rc = d->extract(d.get(), header, HandleName(to.h).c_str());
        d->close(d.get(), header);
        if (rc == MSPACK_ERR_OK) return length;
        // Only a write failure maps to the write error; anything other than a write or memory
        // failure is reported as a read error.
        return rc == MSPACK_ERR_WRITE ? LZERROR_WRITE : rc == MSPACK_ERR_NOMEMORY ? LZERROR_GLOBALLOC : LZERROR_READ;
    }
    LONG total = 0;
    char buffer[32768];
    for (;;) {
        DWORD got = 0, put = 0;
        if (!ReadFile(from.h, buffer, sizeof buffer, &got, nullptr)) return LZERROR_READ;
        if (got == 0) return total;
        if (!WriteFile(to.h, buffer, got, &put, nullptr) || put != got) return LZERROR_WRITE;
        total += static_cast<LONG>(got);
    }
}

extern "C" void WINAPI LZClose(INT hFile) {
    LzFile file{};
    {
        std::lock_guard<std::mutex> lock(lzMutex);
        auto it = lzFiles.find(hFile);
        // An unknown key is ignored.
        if (it == lzFiles.end()) return;
        file = it->second;
        lzFiles.erase(it);
    }
    // Closed after the lock is released, so other LZ calls are not held up.
    CloseHandle(file.h);
}

// Only a name ending in "_" whose file is SZDD is changed: the "_" is replaced by the character
// stored in the header, or dropped when that byte is zero. For example, "SETUP.EX_" with stored
// 'e' becomes "SETUP.EXE", since its last letter 'X' is upper case. Other names are copied
// unchanged.
extern "C" INT WINAPI GetExpandedNameA(LPSTR lpszSource, LPSTR lpszBuffer) {
    if (!lpszSource || !lpszBuffer) return LZERROR_BADVALUE;
    char head[kSzddHeaderSize];
    DWORD got = 0, size = 0;
    // A file that cannot be opened or read gives the bad-handle code.
    if (!ReadHead(lpszSource, head, sizeof head, got, size)) return LZERROR_BADINHANDLE;
    std::string name = lpszSource;
    size_t base = name.find_last_of("\\/:");
    base = base == std::string::npos ? 0 : base + 1;
    if (IsSzdd(head, got) && name.size() > base && name.back() == '_') {
        // The stored character takes the case of the name's last letter.
        char stored = head[9];
        // The search stops at the file part, so letters in folder names never decide the case.
        for (size_t i = name.size(); i > base; --i) {
            unsigned char c = static_cast<unsigned char>(name[i - 1]);
            if (!std::isalpha(c)) continue;
            stored = static_cast<char>(std::islower(c) ? std::tolower(static_cast<unsigned char>(stored))
                                                       : std::toupper(static_cast<unsigned char>(stored)));
            break;
        }
        name.pop_back();
        if (stored != '\0') name.push_back(stored);
    }
    std::memcpy(lpszBuffer, name.c_str(), name.size() + 1);
    return 1;
}
