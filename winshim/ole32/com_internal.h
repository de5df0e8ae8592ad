// The COM objects of the layer: a reference-counted base for them, and the
// functions that make each class that CoCreateInstance serves (see com.cpp).
#pragma once

#include <atomic>

#include "winshim/ole32/com.h"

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

// Hands the new object's riid to the caller (with its own reference) and
// drops the creator's reference: what every class's creator ends with.
template <typename Interface>
HRESULT HandOut(Interface* object, REFIID riid, void** ppv) {
    const HRESULT hr = object->QueryInterface(riid, ppv);
    object->Release();
    return hr;
}

// True once the calling thread has called CoInitialize(Ex) and not yet
// undone it.
bool ComInitializedOnThisThread();

// The creators of the classes.
HRESULT CreateWbemLocator(REFIID riid, void** ppv);
HRESULT CreateShellLink(REFIID riid, void** ppv);

}  // namespace winshim::detail
