// COM apartments, object creation, Automation strings and variants, and the
// WMI processor objects.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "FactsImage.h"
#include "win32.h"

namespace {

using winshim_tests::FactsImage;
using winshim_tests::FactsOf;

// Apartments belong to threads: each case that enters one runs on a thread
// of its own, so that no case sees another's.
template <typename F>
void OnFreshThread(F f) {
    // The thread is joined before returning, so a lambda that captures locals by reference stays
    // valid while it runs.
    std::thread(f).join();
}

// Enters an apartment for the life of the object.
class Apartment {
public:
    // CoInitialize returns S_OK only on a thread that has no apartment yet, which OnFreshThread
    // provides.
    Apartment() { EXPECT_EQ(CoInitialize(nullptr), S_OK); }
    // Leaves the apartment when the case's scope ends, even after a failed ASSERT returns early.
    ~Apartment() { CoUninitialize(); }
};

// The caller owns the result and frees it with SysFreeString.
BSTR Text(const char16_t* text) { return SysAllocString(text); }

// The string is built from the stored length, so embedded nulls are kept.
std::u16string Copy(BSTR text) { return std::u16string(text, SysStringLen(text)); }

// Uses EXPECT because an ASSERT cannot return a value from this function; callers check the result
// for null.
IWbemLocator* NewLocator() {
    IWbemLocator* locator = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                               reinterpret_cast<LPVOID*>(&locator)),
              S_OK);
    return locator;
}

// Passes the HRESULT back unchanged, so callers can compare it with each expected code.
HRESULT Connect(IWbemLocator* locator, const char16_t* space, IWbemServices** services) {
    BSTR name = Text(space);
    const HRESULT hr = locator->ConnectServer(name, nullptr, nullptr, nullptr, 0, nullptr, nullptr, services);
    SysFreeString(name);
    return hr;
}

HRESULT GetObjectAt(IWbemServices* services, const char16_t* path, IWbemClassObject** object) {
    BSTR text = Text(path);
    const HRESULT hr = services->GetObject(text, 0, nullptr, object, nullptr);
    SysFreeString(text);
    return hr;
}

// The flag behind RPC_E_TOO_LATE is shared by the whole process, while apartments belong to single
// threads.
TEST(Com, SecurityIsSetOncePerProcess) {
    OnFreshThread([] {
        // With no apartment on this thread the call fails before it reaches the process-wide flag,
        // so the flag is not set.
        EXPECT_EQ(CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_DEFAULT,
                                       RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE, nullptr),
                  CO_E_NOTINITIALIZED);
        Apartment apartment;
        // The result is not checked because another case in the same process may already have set
        // security, so this call gives either S_OK or RPC_E_TOO_LATE; either way the flag is set
        // afterwards.
        CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_DEFAULT, RPC_C_IMP_LEVEL_IMPERSONATE,
                             nullptr, EOAC_NONE, nullptr);
        // By now the flag is surely set, whatever ran before.
        EXPECT_EQ(CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_DEFAULT,
                                       RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE, nullptr),
                  RPC_E_TOO_LATE);
    });
}

TEST(Com, CreationFailures) {
    const CLSID unknown = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
    struct Case {
        const char* what;
        const CLSID& clsid;
        bool outer;
        DWORD context;
        const IID& iid;
        HRESULT expected;
    } cases[] = {
        {"unknown class", unknown, false, CLSCTX_INPROC_SERVER, IID_IUnknown, REGDB_E_CLASSNOTREG},
        {"out of process", CLSID_WbemLocator, false, CLSCTX_LOCAL_SERVER, IID_IWbemLocator, REGDB_E_CLASSNOTREG},
        {"aggregated", CLSID_WbemLocator, true, CLSCTX_INPROC_SERVER, IID_IUnknown, CLASS_E_NOAGGREGATION},
        {"other interface", CLSID_WbemLocator, false, CLSCTX_ALL, IID_IWbemServices, E_NOINTERFACE},
    };
    // This first call runs before the Apartment exists, so it checks the uninitialized path even
    // for a registered class.
    OnFreshThread([&] {
        IUnknown* object = reinterpret_cast<IUnknown*>(1);
        EXPECT_EQ(CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_ALL, IID_IUnknown,
                                   reinterpret_cast<LPVOID*>(&object)),
                  CO_E_NOTINITIALIZED);
        EXPECT_EQ(object, nullptr);
        Apartment apartment;
        // Only its address is passed: CoCreateInstance returns CLASS_E_NOAGGREGATION for any
        // non-null outer object before creating anything, so the int is never used as an object.
        int outer = 0;  // never called: the layer refuses before
        // CoCreateInstance checks the class and the in-process bit before aggregation, so "out of
        // process" fails as not registered. "other interface" reaches the creator, which refuses
        // an interface the locator does not have.
        for (const Case& c : cases) {
            // The pointer is reset on every pass so that a null left by the previous case cannot
            // hide a missing clear.
            object = reinterpret_cast<IUnknown*>(1);
            EXPECT_EQ(CoCreateInstance(c.clsid, c.outer ? reinterpret_cast<IUnknown*>(&outer) : nullptr, c.context,
                                       c.iid, reinterpret_cast<LPVOID*>(&object)),
                      c.expected)
                << c.what;
            EXPECT_EQ(object, nullptr) << c.what;
        }
    });
}

TEST(Com, ObjectsAreCountedAndAnswerTheirInterfaces) {
    OnFreshThread([] {
        Apartment apartment;
        IUnknown* unknown = nullptr;
        ASSERT_EQ(CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_ALL, IID_IUnknown,
                                   reinterpret_cast<LPVOID*>(&unknown)),
                  S_OK);
        IWbemLocator* locator = nullptr;
        ASSERT_EQ(unknown->QueryInterface(IID_IWbemLocator, reinterpret_cast<void**>(&locator)), S_OK);
        // ComObject answers both IUnknown and its one interface with the same pointer.
        EXPECT_EQ(static_cast<void*>(locator), static_cast<void*>(unknown));
        // One reference comes from creation and one from QueryInterface, so AddRef gives 3.
        EXPECT_EQ(locator->AddRef(), 3u);
        EXPECT_EQ(locator->Release(), 2u);
        void* none = reinterpret_cast<void*>(1);
        // A failed query sets the out pointer to null and adds no reference.
        EXPECT_EQ(unknown->QueryInterface(IID_IWbemClassObject, &none), E_NOINTERFACE);
        EXPECT_EQ(none, nullptr);
        // A null out pointer is rejected before any reference is taken, so the counts below do not
        // change.
        EXPECT_EQ(unknown->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
        EXPECT_EQ(locator->Release(), 1u);
        // The last Release deletes the object and returns 0.
        EXPECT_EQ(unknown->Release(), 0u);
    });
}

TEST(Wmi, ProcessorsAnswerFromTheImage) {
    winshim::MachineFacts facts = FactsOf("XP");
    // Two processors make CPU0 and CPU1 exist and CPU2 not; the clock value 1733 is checked below.
    facts.processorMHz = 1733;
    facts.processors = 2;
    FactsImage image(facts);
    OnFreshThread([] {
        Apartment apartment;
        IWbemLocator* locator = NewLocator();
        ASSERT_NE(locator, nullptr);
        // Case is ignored, a leading "\\.\" names this computer, and forward slashes count as
        // backslashes.
        for (const char16_t* space : {u"root\\cimv2", u"ROOT\\CIMV2", u"\\\\.\\root\\cimv2", u"//./root/cimv2"}) {
            IWbemServices* services = nullptr;
            EXPECT_EQ(Connect(locator, space, &services), WBEM_S_NO_ERROR);
            ASSERT_NE(services, nullptr);
            services->Release();
        }
        IWbemServices* services = nullptr;
        ASSERT_EQ(Connect(locator, u"root\\cimv2", &services), WBEM_S_NO_ERROR);

        struct Case {
            const char16_t* path;
            HRESULT expected;
        } cases[] = {
            {u"Win32_Processor=\"cpu0\"", WBEM_S_NO_ERROR},
            {u"Win32_Processor.DeviceID=\"CPU1\"", WBEM_S_NO_ERROR},
            {u"Win32_Processor=\"cpu2\"", WBEM_E_NOT_FOUND},
            {u"Win32_Processor=\"disk0\"", WBEM_E_NOT_FOUND},
            {u"Win32_DiskDrive=\"cpu0\"", WBEM_E_INVALID_CLASS},
            {u"Win32_Processor", WBEM_E_INVALID_OBJECT_PATH},
            {u"Win32_Processor=cpu0", WBEM_E_INVALID_OBJECT_PATH},
        };
        // Paths without '=' or without quotes fail as invalid paths before the class is looked at.
        // "disk0" is refused because it lacks the CPU prefix, and "cpu2" because index 2 is not
        // below 2.
        for (const Case& c : cases) {
            IWbemClassObject* object = nullptr;
            EXPECT_EQ(GetObjectAt(services, c.path, &object), c.expected);
            EXPECT_EQ(object != nullptr, c.expected == WBEM_S_NO_ERROR);
            if (object) object->Release();
        }

        IWbemClassObject* cpu = nullptr;
        // The key is matched without regard to case, yet DeviceID is reported as "CPU1".
        ASSERT_EQ(GetObjectAt(services, u"Win32_Processor=\"cpu1\"", &cpu), WBEM_S_NO_ERROR);
        VARIANT value;
        VariantInit(&value);
        CIMTYPE type = 0;
        ASSERT_EQ(cpu->Get(u"MaxClockSpeed", 0, &value, &type, nullptr), WBEM_S_NO_ERROR);
        EXPECT_EQ(value.vt, VT_I4);
        EXPECT_EQ(value.lVal, 1733);
        EXPECT_EQ(type, CIM_UINT32);
        // The previous value is an integer, so reusing the variant without clearing it frees
        // nothing that is lost.
        ASSERT_EQ(cpu->Get(u"DeviceID", 0, &value, &type, nullptr), WBEM_S_NO_ERROR);
        EXPECT_EQ(value.vt, VT_BSTR);
        EXPECT_EQ(Copy(value.bstrVal), u"CPU1");
        EXPECT_EQ(type, CIM_STRING);
        VariantClear(&value);
        // An unknown property fails before any out parameter is written, so the type pointer may
        // be null here.
        EXPECT_EQ(cpu->Get(u"NoSuchProperty", 0, &value, nullptr, nullptr), WBEM_E_NOT_FOUND);
        EXPECT_EQ(cpu->GetQualifierSet(nullptr), E_NOTIMPL);
        cpu->Release();
        services->Release();
        locator->Release();
    });
}

TEST(Wmi, ConnectingFailsWhereTheServiceCannotBeReached) {
    winshim::MachineFacts facts = FactsOf("XP");
    // ConnectServer checks this setting before it looks at the namespace, while the locator itself
    // can still be created.
    facts.wmi = false;
    FactsImage image(facts);
    OnFreshThread([] {
        Apartment apartment;
        IWbemLocator* locator = NewLocator();
        ASSERT_NE(locator, nullptr) << "the locator lives in the process";
        // A non-null start value shows that ConnectServer clears the out pointer before it fails.
        IWbemServices* services = reinterpret_cast<IWbemServices*>(1);
        EXPECT_EQ(Connect(locator, u"root\\cimv2", &services), HRESULT_FROM_WIN32(ERROR_SERVICE_DISABLED));
        EXPECT_EQ(services, nullptr);
        locator->Release();
    });
}

TEST(Wmi, OtherNamespacesAndComputers) {
    FactsImage image(FactsOf("XP"));
    OnFreshThread([] {
        Apartment apartment;
        IWbemLocator* locator = NewLocator();
        ASSERT_NE(locator, nullptr);
        IWbemServices* services = nullptr;
        EXPECT_EQ(Connect(locator, u"root\\default", &services), WBEM_E_INVALID_NAMESPACE);
        // ELSEWHERE is neither "." nor the computer name in the XP facts, so the server counts as
        // unreachable.
        EXPECT_EQ(Connect(locator, u"\\\\ELSEWHERE\\root\\cimv2", &services),
                  HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE));
        // Both failures leave the pointer null, because ConnectServer clears it first.
        EXPECT_EQ(services, nullptr);
        locator->Release();
    });
}

// Checks that each function can be found through LoadLibraryA and GetProcAddress under the module
// name Windows exports it from.
TEST(Com, ExportedWhereWindowsHasThem) {
    FactsImage image(FactsOf("XP"));
    struct Case {
        const char* module;
        const char* name;
    } cases[] = {
        {"ole32.dll", "CoInitialize"},         {"ole32.dll", "CoInitializeEx"},
        {"ole32.dll", "CoUninitialize"},       {"ole32.dll", "CoInitializeSecurity"},
        {"ole32.dll", "CoCreateInstance"},     {"oleaut32.dll", "SysAllocString"},
        {"oleaut32.dll", "SysFreeString"},     {"oleaut32.dll", "VariantInit"},
        {"oleaut32.dll", "VariantClear"},      {"advapi32.dll", "OpenProcessToken"},
        {"advapi32.dll", "OpenThreadToken"},   {"advapi32.dll", "GetTokenInformation"},
        {"advapi32.dll", "LookupPrivilegeValueA"}, {"advapi32.dll", "AdjustTokenPrivileges"},
        {"kernel32.dll", "GlobalMemoryStatus"}, {"kernel32.dll", "GetCurrentThread"},
        {"user32.dll", "ExitWindowsEx"},
    };
    for (const Case& c : cases) {
        // The modules are not freed, since the case only needs the lookups.
        HMODULE module = LoadLibraryA(c.module);
        ASSERT_NE(module, nullptr) << c.module;
        EXPECT_NE(GetProcAddress(module, c.name), nullptr) << c.module << " " << c.name;
    }
}

}  // namespace
