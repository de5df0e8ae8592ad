// Windows Management Instrumentation, as far as the programs ask it: the
// locator connects to the namespace "root\cimv2", whose Win32_Processor
// objects ("Win32_Processor=\"cpu0\"" ...) answer MaxClockSpeed,
// CurrentClockSpeed and DeviceID from the image's facts (ProcessorMHz,
// Processors). On an image whose management service cannot be reached
// (machine.ini Wmi=0) the locator is still created, but connecting fails with
// HRESULT_FROM_WIN32(ERROR_SERVICE_DISABLED), as when the service is off.
// The methods stand in Windows' order up to the last one used; those the
// programs never call give E_NOTIMPL.
#pragma once

#include "winshim/ole32/com.h"

typedef LONG CIMTYPE;
enum CIMTYPE_ENUMERATION {
    CIM_SINT32 = 3,
    CIM_STRING = 8,
    CIM_UINT16 = 18,
    CIM_UINT32 = 19,
};

#define WBEM_S_NO_ERROR 0
#define WBEM_FLAG_RETURN_WBEM_COMPLETE 0
#define WBEM_FLAG_CONNECT_USE_MAX_WAIT 0x80
#define WBEM_E_FAILED (static_cast<HRESULT>(0x80041001L))
#define WBEM_E_NOT_FOUND (static_cast<HRESULT>(0x80041002L))
#define WBEM_E_INVALID_PARAMETER (static_cast<HRESULT>(0x80041008L))
#define WBEM_E_INVALID_NAMESPACE (static_cast<HRESULT>(0x8004100EL))
#define WBEM_E_INVALID_CLASS (static_cast<HRESULT>(0x80041010L))
#define WBEM_E_INVALID_OBJECT_PATH (static_cast<HRESULT>(0x8004103AL))

struct IWbemContext;
struct IWbemCallResult;
struct IWbemObjectSink;
struct IWbemQualifierSet;

struct IWbemClassObject : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetQualifierSet(IWbemQualifierSet** ppQualSet) = 0;
    // The property's value into pVal (VariantClear it afterwards), its type
    // into pType and its flavor into plFlavor when given.
    virtual HRESULT STDMETHODCALLTYPE Get(LPCWSTR wszName, LONG lFlags, VARIANT* pVal, CIMTYPE* pType,
                                          LONG* plFlavor) = 0;

protected:
    ~IWbemClassObject() = default;
};

struct IWbemServices : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE OpenNamespace(const BSTR strNamespace, LONG lFlags, IWbemContext* pCtx,
                                                    IWbemServices** ppWorkingNamespace,
                                                    IWbemCallResult** ppResult) = 0;
    virtual HRESULT STDMETHODCALLTYPE CancelAsyncCall(IWbemObjectSink* pSink) = 0;
    virtual HRESULT STDMETHODCALLTYPE QueryObjectSink(LONG lFlags, IWbemObjectSink** ppResponseHandler) = 0;
    // The object at a path "Class=\"key\"" or "Class.Property=\"key\"".
    virtual HRESULT STDMETHODCALLTYPE GetObject(const BSTR strObjectPath, LONG lFlags, IWbemContext* pCtx,
                                                IWbemClassObject** ppObject, IWbemCallResult** ppCallResult) = 0;

protected:
    ~IWbemServices() = default;
};

struct IWbemLocator : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE ConnectServer(const BSTR strNetworkResource, const BSTR strUser,
                                                    const BSTR strPassword, const BSTR strLocale,
                                                    LONG lSecurityFlags, const BSTR strAuthority,
                                                    IWbemContext* pCtx, IWbemServices** ppNamespace) = 0;

protected:
    ~IWbemLocator() = default;
};

extern "C" const CLSID CLSID_WbemLocator;
extern "C" const IID IID_IWbemLocator;
extern "C" const IID IID_IWbemServices;
extern "C" const IID IID_IWbemClassObject;
