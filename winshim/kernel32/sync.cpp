// Kernel objects of the image in use, waits on them, threads and time.
//
// A named object is the file run/objects/<space>-<name> of the image: a
// header page (kind, size) whose first bytes after the header hold the
// object's process-shared state, followed by the data of a file mapping.
// Every open handle holds its own open file description of the file with a
// shared open-file-description lock on byte 1; byte 0 is a guard held while
// an object is opened. An object nobody holds is gone, as on Windows: the
// next creator finds no holder and starts it afresh, so what a dead process
// left behind never reaches a new run. Unnamed objects live in anonymous
// memory files of their own.
#include "winshim/kernel32/sync.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <new>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "clock.h"
#include "files_internal.h"
#include "handles.h"
#include "waitable.h"
#include "winshim/image.h"

namespace winshim::detail {

namespace {

const uint32_t kMagic = 0x314a424f;
const size_t kPage = 4096;
// Where an object's shared state starts in the header page.
const size_t kStateOffset = 64;
const off_t kGuard = 0;
const off_t kHolders = 1;

enum class Kind : uint32_t { Mutex = 1, Event = 2, Mapping = 3 };

struct Header {
    uint32_t magic;
    uint32_t kind;
    uint64_t size;  // bytes of data after the header page
};

bool Lock(int fd, short type, off_t start, bool wait) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = 1;
    for (;;) {
        if (fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0) return true;
        if (errno != EINTR) return false;
    }
}

bool HeldByOthers(int fd, off_t start) {
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = 1;
    if (fcntl(fd, F_OFD_GETLK, &fl) != 0) return false;
    return fl.l_type != F_UNLCK;
}

// The host file of a Windows object name; false with error set for a name
// that cannot be one.
bool ObjectPath(const char* name, std::string& path, DWORD& error) {
    std::string rest = name;
    std::string space = "l";
    if (rest.compare(0, 7, "Global\\") == 0) {
        space = "g";
        rest.erase(0, 7);
    } else if (rest.compare(0, 6, "Local\\") == 0) {
        rest.erase(0, 6);
    }
    if (rest.find('\\') != std::string::npos) {
        error = ERROR_PATH_NOT_FOUND;
        return false;
    }
    // Names are case-sensitive and may hold any character: keep the safe
    // ones, escape the others.
    static const char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    for (unsigned char c : rest) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
            c == '-') {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            encoded += kHex[c >> 4];
            encoded += kHex[c & 15];
        }
    }
    if (encoded.size() > 240) {
        error = ERROR_FILENAME_EXCED_RANGE;
        return false;
    }
    path = ImageRoot() + "/run/objects/" + space + "-" + encoded;
    return true;
}

bool IsNamed(const char* name) { return name && *name; }

// The header page of a mutex or event. Pages of named objects stay mapped for
// the life of the process: a robust mutex that a thread still owns must stay
// reachable when that thread ends, whatever handle was closed.
void* MapHeader(int fd, bool named) {
    if (!named) {
        void* p = mmap(nullptr, kPage, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        return p == MAP_FAILED ? nullptr : p;
    }
    static std::mutex mutex;
    static std::map<std::pair<dev_t, ino_t>, void*> pages;
    struct stat st {};
    if (fstat(fd, &st) != 0) return nullptr;
    std::lock_guard<std::mutex> lock(mutex);
    void*& page = pages[{st.st_dev, st.st_ino}];
    if (!page) {
        // A mapping keeps its open file description, and with it the holder's
        // lock, alive: it is made through a description of its own.
        int own = open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDWR | O_CLOEXEC);
        if (own < 0) return nullptr;
        void* p = mmap(nullptr, kPage, PROT_READ | PROT_WRITE, MAP_SHARED, own, 0);
        close(own);
        if (p == MAP_FAILED) return nullptr;
        page = p;
    }
    return page;
}

// One handle's hold on an object's file.
struct ObjectFile {
    int fd = -1;
    bool named = false;
    uint64_t size = 0;
    ObjectFile() = default;
    ObjectFile(const ObjectFile&) = delete;
    ObjectFile& operator=(const ObjectFile&) = delete;
    ~ObjectFile() {
        if (fd >= 0) close(fd);
    }
};

// Opens (or, with create, makes) the object of the given kind. init prepares
// the state of an object that is new. existed tells whether it was there.
template <typename Init>
DWORD OpenObject(const char* name, Kind kind, bool create, uint64_t size, ObjectFile& out, bool& existed,
                 Init init) {
    existed = false;
    out.named = IsNamed(name);
    if (!out.named) {
        out.fd = memfd_create("winshim-object", MFD_CLOEXEC);
        if (out.fd < 0 || ftruncate(out.fd, static_cast<off_t>(kPage + size)) != 0) return ErrorFromErrno(errno);
        out.size = size;
        return init(out.fd) ? ERROR_SUCCESS : ERROR_NOT_ENOUGH_MEMORY;
    }
    std::string path;
    DWORD error = ERROR_SUCCESS;
    if (!ObjectPath(name, path, error)) return error;
    const std::string run = ImageRoot() + "/run";
    mkdir(run.c_str(), 0700);
    mkdir((run + "/objects").c_str(), 0700);
    out.fd = open(path.c_str(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0600);
    if (out.fd < 0) return ErrorFromErrno(errno);
    if (!Lock(out.fd, F_WRLCK, kGuard, true)) return ErrorFromErrno(errno);
    DWORD result = ERROR_SUCCESS;
    Header header {};
    if (HeldByOthers(out.fd, kHolders)) {
        if (pread(out.fd, &header, sizeof header, 0) != static_cast<ssize_t>(sizeof header) ||
            header.magic != kMagic || header.kind != static_cast<uint32_t>(kind)) {
            result = ERROR_INVALID_HANDLE;  // another kind of object has the name
        } else {
            existed = true;
            out.size = header.size;
        }
    } else if (!create) {
        result = ERROR_FILE_NOT_FOUND;
    } else {
        // Whatever an earlier holder left is dropped: the object is new.
        header = Header{kMagic, static_cast<uint32_t>(kind), size};
        if (ftruncate(out.fd, 0) != 0 || ftruncate(out.fd, static_cast<off_t>(kPage + size)) != 0 ||
            pwrite(out.fd, &header, sizeof header, 0) != static_cast<ssize_t>(sizeof header)) {
            result = ErrorFromErrno(errno);
        } else if (!init(out.fd)) {
            result = ERROR_NOT_ENOUGH_MEMORY;
        } else {
            out.size = size;
        }
    }
    if (result == ERROR_SUCCESS) Lock(out.fd, F_RDLCK, kHolders, false);
    Lock(out.fd, F_UNLCK, kGuard, false);
    return result;
}

timespec DeadlineAfter(DWORD milliseconds) {
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    ts.tv_sec += milliseconds / 1000;
    ts.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
    if (ts.tv_nsec >= 1000000000L) {
        ts.tv_sec += 1;
        ts.tv_nsec -= 1000000000L;
    }
    return ts;
}

// A mutex or event: its state lives in the header page of its file.
class SharedObject : public Waitable {
public:
    ObjectFile file;
    void* page = nullptr;
    ~SharedObject() override {
        if (page && !file.named) munmap(page, kPage);
    }

protected:
    template <typename T>
    T* State() const {
        return reinterpret_cast<T*>(static_cast<char*>(page) + kStateOffset);
    }
};

// Opens or makes a mutex or event; init prepares the state of a new one.
template <typename T, typename Init>
HANDLE OpenShared(const char* name, Kind kind, bool create, Init init) {
    auto object = std::make_shared<T>();
    bool existed = false;
    DWORD error = OpenObject(name, kind, create, 0, object->file, existed, [&](int fd) {
        object->page = MapHeader(fd, IsNamed(name));
        return object->page && init(*object);
    });
    if (error == ERROR_SUCCESS && !object->page) {
        object->page = MapHeader(object->file.fd, true);
        if (!object->page) error = ERROR_NOT_ENOUGH_MEMORY;
    }
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return nullptr;
    }
    HANDLE h = AddHandle(object);
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return h;
}

// ---- Mutexes -------------------------------------------------------------

class Mutex : public SharedObject {
public:
    pthread_mutex_t* mutex() const { return State<pthread_mutex_t>(); }
    bool Init(bool initialOwner) {
        pthread_mutexattr_t attr;
        pthread_mutexattr_init(&attr);
        pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
        pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
        // Windows mutexes may be taken again by their owner, and only the
        // owner may release them: a recursive mutex checks both.
        pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
        int rc = pthread_mutex_init(mutex(), &attr);
        pthread_mutexattr_destroy(&attr);
        // Taken while the object is still being opened, so nobody comes first.
        return rc == 0 && (!initialOwner || pthread_mutex_lock(mutex()) == 0);
    }
    DWORD Wait(DWORD milliseconds) override {
        int rc;
        if (milliseconds == INFINITE) {
            rc = pthread_mutex_lock(mutex());
        } else if (milliseconds == 0) {
            rc = pthread_mutex_trylock(mutex());
        } else {
            timespec deadline = DeadlineAfter(milliseconds);
            rc = pthread_mutex_clocklock(mutex(), CLOCK_MONOTONIC, &deadline);
        }
        switch (rc) {
            case 0: return WAIT_OBJECT_0;
            case EOWNERDEAD:
                // The owner ended while holding it: the caller owns it now.
                pthread_mutex_consistent(mutex());
                return WAIT_ABANDONED;
            case EBUSY:
            case ETIMEDOUT: return WAIT_TIMEOUT;
            default: SetLastError(ERROR_INVALID_HANDLE); return WAIT_FAILED;
        }
    }
};

// ---- Events --------------------------------------------------------------

// Lock-free, so that a process dying anywhere leaves nothing held. Waiters
// sleep on seq, which every SetEvent advances.
struct EventState {
    std::atomic<uint32_t> signaled;
    std::atomic<uint32_t> seq;
    uint32_t manual;
};
static_assert(std::atomic<uint32_t>::is_always_lock_free, "events need lock-free words in shared memory");

class Event : public SharedObject {
public:
    EventState* state() const { return State<EventState>(); }
    bool Init(bool manual, bool initial) {
        EventState* s = new (state()) EventState;
        s->manual = manual ? 1 : 0;
        s->seq.store(0);
        s->signaled.store(initial ? 1 : 0);
        return true;
    }
    void Set() {
        state()->signaled.store(1);
        state()->seq.fetch_add(1);
        syscall(SYS_futex, &state()->seq, FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
    }
    void Reset() { state()->signaled.store(0); }
    DWORD Wait(DWORD milliseconds) override {
        const timespec deadline = DeadlineAfter(milliseconds == INFINITE ? 0 : milliseconds);
        for (;;) {
            const uint32_t seq = state()->seq.load();
            if (Take()) return WAIT_OBJECT_0;
            if (milliseconds == 0) return WAIT_TIMEOUT;
            long rc = syscall(SYS_futex, &state()->seq, FUTEX_WAIT_BITSET, seq,
                              milliseconds == INFINITE ? nullptr : &deadline, nullptr, FUTEX_BITSET_MATCH_ANY);
            if (rc != 0 && errno == ETIMEDOUT) return Take() ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
        }
    }

private:
    // An auto-reset event lets exactly one waiter through per SetEvent.
    bool Take() {
        EventState* s = state();
        if (s->manual) return s->signaled.load() != 0;
        uint32_t expected = 1;
        return s->signaled.compare_exchange_strong(expected, 0);
    }
};

// ---- File mappings --------------------------------------------------------

const uint64_t kViewAlignment = 65536;

// The protection the mapping was made with is kept in its state, for those
// that open it.
class Mapping : public HandleObject {
public:
    ObjectFile file;
    bool writable = false;  // may views write into it
};

struct View {
    std::shared_ptr<Mapping> mapping;
    size_t length;
};

std::mutex g_viewsMutex;
std::map<uintptr_t, View> g_views;

// ---- Threads --------------------------------------------------------------

class Thread : public Waitable {
public:
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false;
    bool done = false;
    DWORD id = 0;
    DWORD exitCode = STILL_ACTIVE;
    LPTHREAD_START_ROUTINE routine = nullptr;
    LPVOID parameter = nullptr;

    DWORD Wait(DWORD milliseconds) override {
        std::unique_lock<std::mutex> lock(mutex);
        if (milliseconds == INFINITE) {
            changed.wait(lock, [&] { return done; });
            return WAIT_OBJECT_0;
        }
        return changed.wait_for(lock, std::chrono::milliseconds(milliseconds), [&] { return done; }) ? WAIT_OBJECT_0
                                                                                                     : WAIT_TIMEOUT;
    }
};

void* RunThread(void* arg) {
    // The thread holds its own object, whatever becomes of its handles.
    std::shared_ptr<Thread> self(*static_cast<std::shared_ptr<Thread>*>(arg));
    delete static_cast<std::shared_ptr<Thread>*>(arg);
    {
        std::lock_guard<std::mutex> lock(self->mutex);
        self->id = static_cast<DWORD>(gettid());
        self->started = true;
    }
    self->changed.notify_all();
    const DWORD code = self->routine(self->parameter);
    {
        std::lock_guard<std::mutex> lock(self->mutex);
        self->exitCode = code;
        self->done = true;
    }
    self->changed.notify_all();
    return nullptr;
}

}  // namespace

}  // namespace winshim::detail

using namespace winshim::detail;

extern "C" HANDLE WINAPI CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL bInitialOwner, LPCSTR lpName) {
    return OpenShared<Mutex>(lpName, Kind::Mutex, true, [&](Mutex& m) { return m.Init(bInitialOwner != FALSE); });
}

extern "C" HANDLE WINAPI OpenMutexA(DWORD, BOOL, LPCSTR lpName) {
    if (!IsNamed(lpName)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return OpenShared<Mutex>(lpName, Kind::Mutex, false, [](Mutex&) { return false; });
}

extern "C" BOOL WINAPI ReleaseMutex(HANDLE hMutex) {
    auto mutex = HandleAs<Mutex>(hMutex);
    if (!mutex) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (pthread_mutex_unlock(mutex->mutex()) != 0) {
        SetLastError(ERROR_NOT_OWNER);
        return FALSE;
    }
    return TRUE;
}

extern "C" DWORD WINAPI WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
    auto object = HandleAs<Waitable>(hHandle);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    if (ClockIsVirtual() && dwMilliseconds != INFINITE) {
        const DWORD result = object->Wait(0);
        if (result == WAIT_TIMEOUT) ClockAdvance(dwMilliseconds);
        return result;
    }
    return object->Wait(dwMilliseconds);
}

extern "C" HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES, BOOL bManualReset, BOOL bInitialState, LPCSTR lpName) {
    return OpenShared<Event>(lpName, Kind::Event, true,
                             [&](Event& e) { return e.Init(bManualReset != FALSE, bInitialState != FALSE); });
}

extern "C" HANDLE WINAPI OpenEventA(DWORD, BOOL, LPCSTR lpName) {
    if (!IsNamed(lpName)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return OpenShared<Event>(lpName, Kind::Event, false, [](Event&) { return false; });
}

extern "C" BOOL WINAPI SetEvent(HANDLE hEvent) {
    auto event = HandleAs<Event>(hEvent);
    if (!event) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    event->Set();
    return TRUE;
}

extern "C" BOOL WINAPI ResetEvent(HANDLE hEvent) {
    auto event = HandleAs<Event>(hEvent);
    if (!event) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    event->Reset();
    return TRUE;
}

extern "C" HANDLE WINAPI CreateFileMappingA(HANDLE hFile, LPSECURITY_ATTRIBUTES, DWORD flProtect,
                                           DWORD dwMaximumSizeHigh, DWORD dwMaximumSizeLow, LPCSTR lpName) {
    if (hFile != INVALID_HANDLE_VALUE) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    const uint64_t size = (static_cast<uint64_t>(dwMaximumSizeHigh) << 32) | dwMaximumSizeLow;
    const DWORD protect = flProtect & 0xFF;
    if (size == 0 || (protect != PAGE_READONLY && protect != PAGE_READWRITE && protect != PAGE_WRITECOPY)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto mapping = std::make_shared<Mapping>();
    bool existed = false;
    DWORD error = OpenObject(lpName, Kind::Mapping, true, size, mapping->file, existed, [&](int fd) {
        const uint32_t stored = protect;
        return pwrite(fd, &stored, sizeof stored, kStateOffset) == static_cast<ssize_t>(sizeof stored);
    });
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return nullptr;
    }
    uint32_t made = protect;
    if (existed && pread(mapping->file.fd, &made, sizeof made, kStateOffset) != static_cast<ssize_t>(sizeof made))
        made = PAGE_READONLY;
    mapping->writable = made == PAGE_READWRITE && protect == PAGE_READWRITE;
    HANDLE h = AddHandle(mapping);
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return h;
}

extern "C" HANDLE WINAPI OpenFileMappingA(DWORD dwDesiredAccess, BOOL, LPCSTR lpName) {
    if (!IsNamed(lpName)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto mapping = std::make_shared<Mapping>();
    bool existed = false;
    DWORD error = OpenObject(lpName, Kind::Mapping, false, 0, mapping->file, existed, [](int) { return false; });
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return nullptr;
    }
    uint32_t made = PAGE_READONLY;
    if (pread(mapping->file.fd, &made, sizeof made, kStateOffset) != static_cast<ssize_t>(sizeof made))
        made = PAGE_READONLY;
    if ((dwDesiredAccess & FILE_MAP_WRITE) && made != PAGE_READWRITE) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    mapping->writable = (dwDesiredAccess & FILE_MAP_WRITE) != 0;
    HANDLE h = AddHandle(mapping);
    SetLastError(ERROR_SUCCESS);
    return h;
}

extern "C" LPVOID WINAPI MapViewOfFile(HANDLE hFileMappingObject, DWORD dwDesiredAccess, DWORD dwFileOffsetHigh,
                                      DWORD dwFileOffsetLow, SIZE_T dwNumberOfBytesToMap) {
    auto mapping = HandleAs<Mapping>(hFileMappingObject);
    if (!mapping) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    const uint64_t offset = (static_cast<uint64_t>(dwFileOffsetHigh) << 32) | dwFileOffsetLow;
    const uint64_t size = mapping->file.size;
    if (offset % kViewAlignment != 0) {
        SetLastError(ERROR_MAPPED_ALIGNMENT);
        return nullptr;
    }
    if (offset >= size || dwNumberOfBytesToMap > size - offset) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    const size_t length = dwNumberOfBytesToMap ? dwNumberOfBytesToMap : static_cast<size_t>(size - offset);
    const bool copy = (dwDesiredAccess & FILE_MAP_COPY) && !(dwDesiredAccess & FILE_MAP_WRITE);
    const bool write = (dwDesiredAccess & FILE_MAP_WRITE) != 0;
    if (write && !mapping->writable) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    void* p = mmap(nullptr, length, (write || copy) ? PROT_READ | PROT_WRITE : PROT_READ,
                   copy ? MAP_PRIVATE : MAP_SHARED, mapping->file.fd, static_cast<off_t>(kPage + offset));
    if (p == MAP_FAILED) {
        SetLastError(ErrorFromErrno(errno));
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(g_viewsMutex);
    g_views[reinterpret_cast<uintptr_t>(p)] = View{mapping, length};
    return p;
}

extern "C" BOOL WINAPI UnmapViewOfFile(LPCVOID lpBaseAddress) {
    View view;
    {
        std::lock_guard<std::mutex> lock(g_viewsMutex);
        auto it = g_views.find(reinterpret_cast<uintptr_t>(lpBaseAddress));
        if (it == g_views.end()) {
            SetLastError(ERROR_INVALID_ADDRESS);
            return FALSE;
        }
        view = std::move(it->second);
        g_views.erase(it);
    }
    munmap(const_cast<void*>(lpBaseAddress), view.length);
    return TRUE;
}

extern "C" HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T dwStackSize, LPTHREAD_START_ROUTINE lpStartAddress,
                                     LPVOID lpParameter, DWORD dwCreationFlags, LPDWORD lpThreadId) {
    if (!lpStartAddress) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (dwCreationFlags & CREATE_SUSPENDED) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    auto thread = std::make_shared<Thread>();
    thread->routine = lpStartAddress;
    thread->parameter = lpParameter;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    if (dwStackSize) pthread_attr_setstacksize(&attr, std::max<size_t>(dwStackSize, PTHREAD_STACK_MIN));
    auto* arg = new std::shared_ptr<Thread>(thread);
    pthread_t id;
    int rc = pthread_create(&id, &attr, RunThread, arg);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        delete arg;
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    {
        // Its id is known once it runs.
        std::unique_lock<std::mutex> lock(thread->mutex);
        thread->changed.wait(lock, [&] { return thread->started; });
        if (lpThreadId) *lpThreadId = thread->id;
    }
    return AddHandle(thread);
}

extern "C" BOOL WINAPI GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode) {
    auto thread = HandleAs<Thread>(hThread);
    if (!thread || !lpExitCode) {
        SetLastError(thread ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(thread->mutex);
    *lpExitCode = thread->exitCode;
    return TRUE;
}

extern "C" HANDLE WINAPI GetCurrentThread(void) {
    return reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-2));
}

extern "C" DWORD WINAPI GetCurrentThreadId(void) { return static_cast<DWORD>(gettid()); }

extern "C" DWORD WINAPI GetCurrentProcessId(void) { return static_cast<DWORD>(getpid()); }

extern "C" VOID WINAPI Sleep(DWORD dwMilliseconds) {
    if (dwMilliseconds == 0) {
        sched_yield();
        return;
    }
    if (dwMilliseconds == INFINITE) {
        for (;;) pause();
    }
    if (ClockIsVirtual()) {
        ClockAdvance(dwMilliseconds);
        sched_yield();
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(dwMilliseconds));
}

extern "C" DWORD WINAPI GetTickCount(void) { return static_cast<DWORD>(ClockNow()); }
