// The IPC record: the input is a record (cut or filled with zeros to its 520
// bytes) sent by a client to an owner of this process, whose handler reads
// it as the uninstaller's does.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "FuzzSupport.h"
#include "IpcHandler.h"

namespace {

class ReadingOwner : public IpcHandler {
public:
    bool OnRequest(int, const char*, int) override { return false; }
    bool OnMessage() override {
        last = view->GetText();
        type = view->type;
        value = view->value;
        return true;
    }
    CStdString last;
    int type = 0;
    int value = 0;
};

class Sender : public IpcHandler {
public:
    bool OnRequest(int, const char*, int) override { return false; }
    bool OnMessage() override { return false; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::InsideImage inside;
    IpcMessage record;
    std::memset(&record, 0, sizeof record);
    std::memcpy(&record, data, size < sizeof record ? size : sizeof record);
    const CStdString text = record.GetText();
    if (text.size() > IpcMessage::kTextSize) std::abort();

    // The owner lives to the end of the process, as a program's may.
    static ReadingOwner* owner = [] {
        auto* o = new ReadingOwner;
        return o->Init(0) ? o : nullptr;
    }();
    static Sender* sender = [] {
        auto* s = new Sender;
        return owner && s->Init(1) ? s : nullptr;
    }();
    if (!sender) return 0;
    if (!sender->Send(record)) std::abort();
    if (owner->last != text || owner->type != record.type || owner->value != record.value) std::abort();
    return 0;
}
