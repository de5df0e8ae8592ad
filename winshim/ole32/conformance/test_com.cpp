// COM apartments and object creation, Automation strings and variants, and
// the WMI processor object.
#include <string>

#include "conformance.h"

namespace {

using namespace conformance;

// Widens each byte to one code unit, so it is only meant for ASCII literals.
WString Wide(const char* ascii) {
    WString out;
    for (; *ascii; ++ascii) out.push_back(static_cast<WCHAR>(*ascii));
    return out;
}

// Apartments belong to threads: each case runs on a thread of its own.
template <typename F>
void OnFreshThread(F f) {
    // CreateThread takes a plain function, so Run casts its parameter back to the callable it
    // points to.
    struct Call {
        static DWORD WINAPI Run(LPVOID p) {
            (*static_cast<F*>(p))();
            return 0;
        }
    };
    // The thread gets a pointer to f, a local of this call; waiting for the thread below keeps f
    // alive while it runs.
    HANDLE thread = CreateThread(nullptr, 0, &Call::Run, &f, 0, nullptr);
    // If creation fails, the assertion returns from OnFreshThread, so nothing waits on a null
    // handle.
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    CloseHandle(thread);
}

// An ID that no library registers, used where creation must fail.
const CLSID kUnknownClass = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};

TEST(Com, NothingIsCreatedBeforeCoInitialize) {
    OnFreshThread([] {
        // A non-null start value shows that CoCreateInstance clears the out pointer even when it
        // fails.
        IUnknown* object = reinterpret_cast<IUnknown*>(1);
        EXPECT_EQ(CoCreateInstance(kUnknownClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                   reinterpret_cast<LPVOID*>(&object)),
                  CO_E_NOTINITIALIZED);
        EXPECT_EQ(object, nullptr);
    });
}

TEST(Com, ApartmentsCountTheirEntries) {
    OnFreshThread([] {
        EXPECT_EQ(CoInitialize(nullptr), S_OK);
        EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
        // Asking for a different model on an entered apartment fails without counting as an entry,
        // so two CoUninitialize calls are enough to leave it.
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
        CoUninitialize();
        CoUninitialize();
        // Left: a new apartment, of another model.
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        CoUninitialize();
    });
}

TEST(Com, UnknownClassIsNotRegistered) {
    OnFreshThread([] {
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
        IUnknown* object = reinterpret_cast<IUnknown*>(1);
        EXPECT_EQ(CoCreateInstance(kUnknownClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                   reinterpret_cast<LPVOID*>(&object)),
                  REGDB_E_CLASSNOTREG);
        EXPECT_EQ(object, nullptr);
        CoUninitialize();
    });
}

TEST(Automation, StringsKeepTheirLength) {
    // The C++ literal holds one backslash, so the text is 10 characters, or 20 bytes with two-byte
    // characters.
    const WString text = Wide("root\\cimv2");
    BSTR copy = SysAllocString(text.c_str());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(SysStringLen(copy), 10u);
    EXPECT_EQ(WString(copy, SysStringLen(copy)), text);
    EXPECT_EQ(copy[10], 0) << "terminated";
    // The byte count sits in the four bytes just before the first character.
    EXPECT_EQ(reinterpret_cast<const DWORD*>(copy)[-1], 20u) << "byte count before the text";
    SysFreeString(copy);

    const WString inner = Units({'a', 0, 'b'});
    // With an explicit length the null in the middle is kept, giving 3 characters rather than 1.
    BSTR withNull = SysAllocStringLen(inner.data(), 3);
    EXPECT_EQ(WString(withNull, SysStringLen(withNull)), inner);
    SysFreeString(withNull);

    // A null source still allocates: 4 zeroed characters plus the terminator.
    BSTR blank = SysAllocStringLen(nullptr, 4);
    ASSERT_NE(blank, nullptr);
    EXPECT_EQ(SysStringLen(blank), 4u);
    EXPECT_EQ(blank[4], 0);
    SysFreeString(blank);

    // All three functions accept null: no string is made, the length is 0, and freeing does
    // nothing.
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    SysFreeString(nullptr);
}

TEST(Automation, ClearingAVariantFreesWhatItHolds) {
    VARIANT v;
    VariantInit(&v);
    EXPECT_EQ(v.vt, VT_EMPTY);
    // Storing the BSTR in the variant hands it over, so VariantClear frees it.
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(Wide("CPU0").c_str());
    EXPECT_EQ(VariantClear(&v), S_OK);
    EXPECT_EQ(v.vt, VT_EMPTY);
    v.vt = VT_I4;
    v.lVal = 7;
    EXPECT_EQ(VariantClear(&v), S_OK);
    EXPECT_EQ(v.vt, VT_EMPTY);
    // This is a type that VariantClear does not list, so the clear fails and the variant keeps
    // that type.
    v.vt = 0x0FFF;
    EXPECT_EQ(VariantClear(&v), DISP_E_BADVARTYPE);
    EXPECT_EQ(v.vt, 0x0FFF) << "left untouched";
}

TEST(Wmi, ProcessorClockOfTheFirstProcessor) {
    OnFreshThread([] {
        ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
        IWbemLocator* locator = nullptr;
        ASSERT_EQ(CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                                   reinterpret_cast<LPVOID*>(&locator)),
                  S_OK);
        IWbemServices* services = nullptr;
        BSTR space = SysAllocString(Wide("root\\cimv2").c_str());
        // The namespace string can be freed right after the call.
        ASSERT_EQ(locator->ConnectServer(space, nullptr, nullptr, nullptr, 0, nullptr, nullptr, &services), S_OK);
        SysFreeString(space);
        IWbemClassObject* processor = nullptr;
        BSTR path = SysAllocString(Wide("Win32_Processor.DeviceID=\"CPU0\"").c_str());
        ASSERT_EQ(services->GetObject(path, 0, nullptr, &processor, nullptr), S_OK);
        SysFreeString(path);
        VARIANT value;
        VariantInit(&value);
        CIMTYPE type = 0;
        ASSERT_EQ(processor->Get(Wide("MaxClockSpeed").c_str(), 0, &value, &type, nullptr), S_OK);
        // The value travels as a signed 32-bit variant while the reported CIM type is unsigned.
        EXPECT_EQ(value.vt, VT_I4);
        EXPECT_EQ(type, CIM_UINT32);
        EXPECT_GT(value.lVal, 0);
        VariantClear(&value);

        IWbemClassObject* missing = nullptr;
        BSTR other = SysAllocString(Wide("Win32_Processor.DeviceID=\"CPU99\"").c_str());
        // The lookup fails as long as the machine reports fewer than 100 processors, and the out
        // pointer stays null.
        EXPECT_EQ(services->GetObject(other, 0, nullptr, &missing, nullptr), WBEM_E_NOT_FOUND);
        EXPECT_EQ(missing, nullptr);
        SysFreeString(other);
        // Objects are released in the reverse order of creation, before the thread leaves the
        // apartment.
        processor->Release();
        services->Release();
        locator->Release();
        CoUninitialize();
    });
}

}  // namespace
