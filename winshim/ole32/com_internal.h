// The COM objects of ole32: a reference-counted base for them, and the
// function that makes its own class that CoCreateInstance serves (see com.cpp).
#pragma once

#include <atomic>

#include "winshim/ole32/com.h"
#include "winshim/ole32/com_classes.h"

namespace winshim::detail {

// An object with one interface besides IUnknown; deleted by its last Release.
template <typename Interface>
class ComObject : public Interface {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) override {
        if (!ppvObject) return E_POINTER;
        if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, iid_)) {
            *ppvObject = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *ppvObject = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }

protected:
    explicit ComObject(REFIID iid) : iid_(iid) {}
    virtual ~ComObject() = default;

private:
    const IID& iid_;
    std::atomic<ULONG> references_{1};
};

// True once the calling thread has called CoInitialize(Ex) and not yet
// undone it.
bool ComInitializedOnThisThread();

// The creator of ole32's own class; the classes of other libraries are
// registered by them (winshim/ole32/com_classes.h).
HRESULT CreateWbemLocator(REFIID riid, void** ppv);

}  // namespace winshim::detail
