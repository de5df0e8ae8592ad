// The shared-memory channel over which the engine library reports a removal's
// progress. One 520-byte record at a time is handed over in a named mapping;
// the event "ApplicationSpecificExec" says a record is ready, the event
// "ApplicationSpecificDone" that it has been handled, and the mutex
// "ApplicationSpecificFree" lets one sender at a time use the record.
//
// The owner side (Init (0)) creates the channel and runs a worker thread that
// hands each record to OnMessage. Any other number opens the client side,
// which sends records with Send.
#pragma once

#include <cstddef>
#include <cstdint>

#include "CStdString.h"
#include "win32.h"

// The record as it lies in the mapping: little-endian, fields back to back.
struct IpcMessage {
    static constexpr size_t kTextSize = 512;

    int32_t type;            // chosen by the sender, read by the owner's handler
    char text[kTextSize];    // zero-terminated ANSI text, when it fits
    int32_t value;           // a number that goes with the type

    // The text up to its first zero byte, or all 512 bytes when it has none:
    // a sender's text is never trusted to be terminated.
    CStdString GetText() const;
    // Stores the text, cut to 511 bytes, with zeros behind it.
    void SetText(const CStdString& text);
};
static_assert(sizeof(IpcMessage) == 520, "the record is 520 bytes on both sides");
static_assert(offsetof(IpcMessage, text) == 4 && offsetof(IpcMessage, value) == 516, "the record's layout is fixed");

class IpcHandler {
public:
    IpcHandler();
    // Calls Close.
    virtual ~IpcHandler();
    IpcHandler(const IpcHandler&) = delete;
    IpcHandler& operator=(const IpcHandler&) = delete;

    // Not called by this system; the meaning of the arguments is the
    // handler's.
    virtual bool OnRequest(int type, const char* text, int value) = 0;
    // Called on the worker thread for each record, which is read through
    // `view`; the sender waits until it returns. The result is not used.
    virtual bool OnMessage() = 0;

    // Opens the channel as its owner (0) or as a client (any other number).
    // False when the owner finds the channel already there, the client finds
    // none, or the channel's objects or the worker cannot be had; nothing is
    // kept then.
    bool Init(int clientId);

    // Stops the worker, waiting until it has ended, then releases the
    // channel. Clears the process-wide run flag, as every handler's end does.
    // A program that ends with an owner still open has it closed at exit,
    // before the objects that the worker uses are destroyed.
    // The worker calls OnMessage, so a handler whose OnMessage uses members of
    // its own class must call Close first thing in its own destructor: by the
    // time the base destructor runs, those members are gone. Calling it again
    // does nothing more. Never called from OnMessage: the worker would wait
    // for itself.
    void Close();

    // Client side: sends one record and waits until the owner has handled
    // it. Senders of every process take turns through the mutex. False
    // without a client channel.
    bool Send(const IpcMessage& message);
    bool Send(int type, const CStdString& text, int value);

protected:
    IpcMessage* view;
    int clientId;
    HANDLE execEvent;
    HANDLE doneEvent;
    HANDLE freeMutex;
    HANDLE mapping;
    HANDLE thread;

private:
    DWORD workerId;
    bool InitOwner();
    bool InitClient();
    // Maps the record and creates or opens the two events.
    bool OpenRecordAndEvents();
    void ReleaseChannel();
    static DWORD WINAPI ThreadProc(LPVOID handler);
};
