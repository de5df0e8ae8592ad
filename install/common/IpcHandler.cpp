#include "IpcHandler.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

namespace {

const char kSharedMemName[] = "ApplicationSpecificSharedMem";
const char kExecName[] = "ApplicationSpecificExec";
const char kDoneName[] = "ApplicationSpecificDone";
const char kFreeName[] = "ApplicationSpecificFree";

// How long the worker waits for a record before it looks at the run flag.
const DWORD kSliceMs = 10;

// One flag for the whole process: set when an owner's worker starts, cleared
// when any handler ends. Written on the initialising or closing thread, read
// on the worker.
std::atomic<bool> g_run{false};

// The owners whose worker runs. A program may end while it still owns the
// channel (its handler never destroyed): the workers must be stopped and
// joined before the end of the process destroys what they use (the layer's
// handles and objects, and the handler itself). The hook that does it is
// registered after the first owner's channel is made, so it runs before the
// objects made until then are destroyed.
std::mutex g_ownersMutex;
std::set<IpcHandler*> g_owners;
std::atomic<DWORD> g_exitingThread{0};

void CloseOwnersAtExit() {
    g_exitingThread = GetCurrentThreadId();
    std::set<IpcHandler*> owners;
    {
        std::lock_guard<std::mutex> lock(g_ownersMutex);
        owners.swap(g_owners);
    }
    for (IpcHandler* owner : owners) owner->Close();
}

void AddOwner(IpcHandler* owner) {
    static std::once_flag hooked;
    std::call_once(hooked, [] { std::atexit(CloseOwnersAtExit); });
    std::lock_guard<std::mutex> lock(g_ownersMutex);
    g_owners.insert(owner);
}

void RemoveOwner(IpcHandler* owner) {
    std::lock_guard<std::mutex> lock(g_ownersMutex);
    g_owners.erase(owner);
}

}  // namespace

CStdString IpcMessage::GetText() const {
    const void* end = std::memchr(text, 0, kTextSize);
    const size_t length = end ? static_cast<size_t>(static_cast<const char*>(end) - text) : kTextSize;
    return CStdString(text, length);
}

void IpcMessage::SetText(const CStdString& value) {
    std::memset(text, 0, kTextSize);
    std::memcpy(text, value.data(), value.size() < kTextSize ? value.size() : kTextSize - 1);
}

IpcHandler::IpcHandler()
    : view(nullptr),
      clientId(0),
      execEvent(nullptr),
      doneEvent(nullptr),
      freeMutex(nullptr),
      mapping(nullptr),
      thread(nullptr),
      workerId(0) {}

IpcHandler::~IpcHandler() { Close(); }

bool IpcHandler::Init(int id) {
    clientId = id;
    return id == 0 ? InitOwner() : InitClient();
}

bool IpcHandler::InitOwner() {
    mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(IpcMessage),
                                 kSharedMemName);
    if (!mapping) return false;
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        // Another owner holds the channel; holding its mapping as well would
        // keep the channel alive after that owner has gone.
        ReleaseChannel();
        return false;
    }
    if (!OpenRecordAndEvents()) {
        ReleaseChannel();
        return false;
    }
    g_run = true;
    thread = CreateThread(nullptr, 0, ThreadProc, this, 0, &workerId);
    if (!thread) {
        g_run = false;
        ReleaseChannel();
        return false;
    }
    AddOwner(this);
    return true;
}

bool IpcHandler::InitClient() {
    mapping = OpenFileMappingA(FILE_MAP_WRITE, FALSE, kSharedMemName);
    if (!mapping) return false;
    freeMutex = CreateMutexA(nullptr, FALSE, kFreeName);
    if (!freeMutex || !OpenRecordAndEvents()) {
        ReleaseChannel();
        return false;
    }
    return true;
}

bool IpcHandler::OpenRecordAndEvents() {
    view = static_cast<IpcMessage*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, sizeof(IpcMessage)));
    execEvent = CreateEventA(nullptr, FALSE, FALSE, kExecName);
    doneEvent = CreateEventA(nullptr, FALSE, FALSE, kDoneName);
    // Without any of them the worker would spin on a failing wait or read a
    // record that is not there.
    return view && execEvent && doneEvent;
}

DWORD WINAPI IpcHandler::ThreadProc(LPVOID parameter) {
    IpcHandler* handler = static_cast<IpcHandler*>(parameter);
    while (g_run) {
        if (WaitForSingleObject(handler->execEvent, kSliceMs) == WAIT_OBJECT_0) {
            handler->OnMessage();
            SetEvent(handler->doneEvent);
        }
    }
    return 0;
}

void IpcHandler::Close() {
    RemoveOwner(this);
    g_run = false;
    // The worker may be inside OnMessage, reading the record: it must have
    // ended before the record and the events go. A worker that ends the
    // process itself is not waited for: it would wait for itself.
    if (thread && workerId != g_exitingThread) WaitForSingleObject(thread, INFINITE);
    ReleaseChannel();
}

void IpcHandler::ReleaseChannel() {
    HANDLE* handles[] = {&execEvent, &doneEvent, &freeMutex};
    for (HANDLE* h : handles) {
        if (*h) CloseHandle(*h);
        *h = nullptr;
    }
    if (view) UnmapViewOfFile(view);
    view = nullptr;
    if (mapping) CloseHandle(mapping);
    mapping = nullptr;
    if (thread) CloseHandle(thread);
    thread = nullptr;
}

bool IpcHandler::Send(const IpcMessage& message) {
    if (clientId == 0 || !view || !freeMutex) return false;
    // An abandoned mutex is ours as well: the sender that died left at most a
    // half-written record, which is overwritten whole.
    const DWORD taken = WaitForSingleObject(freeMutex, INFINITE);
    if (taken != WAIT_OBJECT_0 && taken != WAIT_ABANDONED) return false;
    std::memcpy(view, &message, sizeof message);
    // The record must not change until the owner has handled it.
    const bool handled = SetEvent(execEvent) && WaitForSingleObject(doneEvent, INFINITE) == WAIT_OBJECT_0;
    ReleaseMutex(freeMutex);
    return handled;
}

bool IpcHandler::Send(int type, const CStdString& text, int value) {
    IpcMessage message;
    message.type = type;
    message.SetText(text);
    message.value = value;
    return Send(message);
}
