// The WMI locator, the namespace root\cimv2 and its Win32_Processor objects,
// answered from the image's facts.
#include "winshim/ole32/wmi.h"

#include <string>

#include "com_internal.h"
#include "inifile.h"
#include "winshim/errors.h"
#include "winshim/image.h"

// extern gives these constants external linkage, which a namespace-scope const would otherwise
// lack in C++, so other files can compare against the same IDs.
extern "C" const CLSID CLSID_WbemLocator = {0x4590F811, 0x1D3A, 0x11D0, {0x89, 0x1F, 0x00, 0xAA, 0x00, 0x4B, 0x2E, 0x24}};
extern "C" const IID IID_IWbemLocator = {0xDC12A687, 0x737F, 0x11CF, {0x88, 0x4D, 0x00, 0xAA, 0x00, 0x4B, 0x2E, 0x24}};
extern "C" const IID IID_IWbemServices = {0x9556DC99, 0x828C, 0x11CF, {0xA3, 0x7E, 0x00, 0xAA, 0x00, 0x32, 0x40, 0xC7}};
extern "C" const IID IID_IWbemClassObject = {
    0xDC12A681, 0x737F, 0x11CF, {0x88, 0x4D, 0x00, 0xAA, 0x00, 0x4B, 0x2E, 0x24}};

namespace winshim::detail {

namespace {

// Names and paths of WMI are ASCII; anything else cannot match.
std::string Narrow(const WCHAR* text) {
    // A null string gives an empty name, which matches nothing.
    std::string out;
    if (!text) return out;
    // Each non-ASCII unit becomes '?', which appears in none of the names or paths compared below.
    for (; *text; ++text) out += *text < 0x80 ? static_cast<char>(*text) : '?';
    return out;
}

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
    // The comparison ignores case, so "cpu1" starts with "CPU".
    return text.size() >= prefix.size() && EqualsNoCaseAscii(text.substr(0, prefix.size()), prefix);
}

// Represents one processor, fixed by its index at creation; every value other than the index is
// read from Machine() on each Get.
class Processor final : public ComObject<IWbemClassObject> {
public:
    explicit Processor(DWORD index) : ComObject(IID_IWbemClassObject), index_(index) {}

    HRESULT STDMETHODCALLTYPE GetQualifierSet(IWbemQualifierSet**) override { return E_NOTIMPL; }

    HRESULT STDMETHODCALLTYPE Get(LPCWSTR wszName, LONG lFlags, VARIANT* pVal, CIMTYPE* pType,
                                  LONG* plFlavor) override {
        // Any nonzero flag is refused.
        if (!wszName || lFlags != 0) return WBEM_E_INVALID_PARAMETER;
        const std::string name = Narrow(wszName);
        // The value is built locally and copied to the caller only once the name has matched, so a
        // failed Get leaves pVal as it was.
        VARIANT value;
        VariantInit(&value);
        CIMTYPE type = CIM_UINT32;
        // Both clock properties report the same figure from the machine's facts.
        if (EqualsNoCaseAscii(name, "MaxClockSpeed") || EqualsNoCaseAscii(name, "CurrentClockSpeed")) {
            value.vt = VT_I4;
            value.lVal = static_cast<LONG>(Machine().processorMHz);
        } else if (EqualsNoCaseAscii(name, "DeviceID")) {
            // Index 1 gives "CPU1", whatever case the path used.
            const std::string id = "CPU" + std::to_string(index_);
            // The name is ASCII, so widening each char gives the UTF-16 text.
            std::u16string wide(id.begin(), id.end());
            value.vt = VT_BSTR;
            value.bstrVal = SysAllocString(wide.c_str());
            if (!value.bstrVal) return E_OUTOFMEMORY;
            type = CIM_STRING;
        } else {
            return WBEM_E_NOT_FOUND;
        }
        if (pType) *pType = type;
        if (plFlavor) *plFlavor = 0;
        // The caller's variant is overwritten without being cleared first; when pVal is null, the
        // new BSTR is freed so nothing leaks.
        if (pVal) *pVal = value;
        else VariantClear(&value);
        return WBEM_S_NO_ERROR;
    }

private:
    // Zero-based, and below Machine().processors when the object was created.
    DWORD index_;
};

class Services final : public ComObject<IWbemServices> {
public:
    Services() : ComObject(IID_IWbemServices) {}

    HRESULT STDMETHODCALLTYPE OpenNamespace(const BSTR, LONG, IWbemContext*, IWbemServices**,
                                            IWbemCallResult**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CancelAsyncCall(IWbemObjectSink*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryObjectSink(LONG, IWbemObjectSink**) override { return E_NOTIMPL; }

    // The only lookup served is a single processor by its key.
    HRESULT STDMETHODCALLTYPE GetObject(const BSTR strObjectPath, LONG, IWbemContext*, IWbemClassObject** ppObject,
                                        IWbemCallResult** ppCallResult) override {
        // The pointer is cleared first, so the caller never sees a stale value, even when the call
        // fails.
        if (ppCallResult) *ppCallResult = nullptr;
        if (!ppObject) return WBEM_E_INVALID_PARAMETER;
        *ppObject = nullptr;
        const std::string path = Narrow(strObjectPath);
        // Class=\"key\" or Class.DeviceID=\"key\"
        const size_t equals = path.find('=');
        // "Win32_Processor" alone, with no key, is rejected here.
        if (equals == std::string::npos) return WBEM_E_INVALID_OBJECT_PATH;
        std::string className = path.substr(0, equals);
        const size_t dot = className.find('.');
        if (dot != std::string::npos) {
            // Only the DeviceID key is accepted, so "Win32_Processor.Name="CPU0"" fails.
            if (!EqualsNoCaseAscii(className.substr(dot + 1), "DeviceID")) return WBEM_E_INVALID_OBJECT_PATH;
            className.resize(dot);
        }
        std::string key = path.substr(equals + 1);
        // The key must be quoted, so "Win32_Processor=cpu0" fails here, before the class check.
        if (key.size() < 2 || key.front() != '"' || key.back() != '"') return WBEM_E_INVALID_OBJECT_PATH;
        key = key.substr(1, key.size() - 2);
        // The class is checked after the syntax, so a well-formed path of another class gives
        // WBEM_E_INVALID_CLASS rather than an invalid-path error.
        if (!EqualsNoCaseAscii(className, "Win32_Processor")) return WBEM_E_INVALID_CLASS;
        // The key must be "CPU" plus one to three digits. "CPU" alone would leave stoul an empty
        // string, and keys with more than three digits are refused, so the number always fits.
        if (!StartsWithNoCase(key, "CPU") || key.size() == 3 ||
            key.find_first_not_of("0123456789", 3) != std::string::npos || key.size() > 6)
            return WBEM_E_NOT_FOUND;
        // "CPU12" gives 12, and "cpu007" gives 7.
        const DWORD index = static_cast<DWORD>(std::stoul(key.substr(3)));
        // With 2 processors, "CPU1" is found and "CPU2" is not.
        if (index >= Machine().processors) return WBEM_E_NOT_FOUND;
        *ppObject = new Processor(index);
        return WBEM_S_NO_ERROR;
    }
};

// Each successful ConnectServer creates a new Services object, which the caller owns.
class Locator final : public ComObject<IWbemLocator> {
public:
    Locator() : ComObject(IID_IWbemLocator) {}

    HRESULT STDMETHODCALLTYPE ConnectServer(const BSTR strNetworkResource, const BSTR, const BSTR, const BSTR, LONG,
                                            const BSTR, IWbemContext*, IWbemServices** ppNamespace) override {
        if (!ppNamespace || !strNetworkResource) return WBEM_E_INVALID_PARAMETER;
        *ppNamespace = nullptr;
        // The service setting is checked before the name is parsed, so while the service is off
        // every namespace fails the same way.
        if (!Machine().wmi) return HRESULT_FROM_WIN32(ERROR_SERVICE_DISABLED);
        std::string name = Narrow(strNetworkResource);
        // Forward slashes are accepted in place of backslashes.
        for (char& c : name)
            if (c == '/') c = '\\';
        // "\\SERVER\root\cimv2": only this computer ("." or its name).
        if (name.compare(0, 2, "\\\\") == 0) {
            // For "\\.\root\cimv2" the backslash after the server is at index 3, which leaves the
            // server "." and the name "root\cimv2".
            const size_t end = name.find('\\', 2);
            if (end == std::string::npos) return WBEM_E_INVALID_NAMESPACE;
            const std::string server = name.substr(2, end - 2);
            // The server name is compared, ignoring case, with the computer name in the image's
            // facts.
            if (server != "." && !EqualsNoCaseAscii(server, Machine().computerName))
                return HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE);
            name = name.substr(end + 1);
        }
        // root\cimv2 is the only namespace served.
        if (!EqualsNoCaseAscii(name, "root\\cimv2")) return WBEM_E_INVALID_NAMESPACE;
        *ppNamespace = new Services();
        return WBEM_S_NO_ERROR;
    }
};

}  // namespace

// This creator is listed in ole32's class table for CoCreateInstance; the new locator is passed to
// HandOut together with the requested interface.
HRESULT CreateWbemLocator(REFIID riid, void** ppv) { return HandOut(new Locator(), riid, ppv); }

}  // namespace winshim::detail
