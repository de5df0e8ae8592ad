#include "IpcHandler.h"

#include <atomic>
#include <cstring>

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
      thread(nullptr) {}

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
    thread = CreateThread(nullptr, 0, ThreadProc, this, 0, nullptr);
    if (!thread) {
        g_run = false;
        ReleaseChannel();
        return false;
    }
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
    g_run = false;
    // The worker may be inside OnMessage, reading the record: it must have
    // ended before the record and the events go.
    if (thread) WaitForSingleObject(thread, INFINITE);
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
