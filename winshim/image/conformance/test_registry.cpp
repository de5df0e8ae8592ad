// The registry calls: keys, values, enumeration, remote registries and key
// security. Every case works in a key of its own,
// HKEY_CURRENT_USER\Software\WinshimConformance\<case>, removed afterwards.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "conformance.h"
#include "security_helpers.h"

namespace {

using namespace conformance;

// Parent of every case's key. TearDown tries to delete it after each case.
const char kRoot[] = "Software\\WinshimConformance";

// A key handle closed when it goes out of scope.
class Key {
public:
    Key() = default;
    // Closing in the destructor means a case that stops at a failed ASSERT still releases its
    // handle.
    ~Key() { reset(); }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;

    HKEY get() const { return h_; }
    // For the calls that hand out a key.
    PHKEY out() {
        // Closes any handle already held before the call overwrites h_, so reusing a Key for a
        // second open does not leak the first handle.
        reset();
        return &h_;
    }
    void reset() {
        if (h_) RegCloseKey(h_);
        h_ = nullptr;
    }
    // The handle, no longer closed by this object.
    HKEY release() {
        HKEY h = h_;
        h_ = nullptr;
        return h;
    }

private:
    HKEY h_ = nullptr;
};

// Deletes a key with everything below it: RegDeleteKeyA refuses a key that
// has sub-keys.
LONG DeleteTree(HKEY parent, const std::string& name) {
    HKEY key = nullptr;
    LONG r = RegOpenKeyExA(parent, name.c_str(), 0, KEY_READ, &key);
    if (r != ERROR_SUCCESS) return r;
    // Always enumerates index 0: each pass deletes that sub-key, so the next one moves into index
    // 0. The loop ends when enumeration fails, normally with ERROR_NO_MORE_ITEMS. That leaves r at
    // ERROR_SUCCESS from the open, and the key itself is then deleted.
    for (;;) {
        char sub[256];
        DWORD length = sizeof sub;
        // length is reset on each pass because the call overwrites it with the name's length.
        if (RegEnumKeyExA(key, 0, sub, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        // Recursion goes depth first. A failure below stops the loop and is returned without
        // trying to delete this key.
        r = DeleteTree(key, sub);
        if (r != ERROR_SUCCESS) break;
    }
    RegCloseKey(key);
    return r == ERROR_SUCCESS ? RegDeleteKeyA(parent, name.c_str()) : r;
}

// A value as RegQueryValueExA gives it: sized first, then read into a buffer
// of exactly the size given.
struct Value {
    // Result of the last RegQueryValueExA call. type and data mean something only when it is
    // ERROR_SUCCESS.
    LONG result = ERROR_SUCCESS;
    DWORD type = REG_NONE;
    std::string data;
};

Value Query(HKEY key, const char* name) {
    Value v;
    DWORD size = 0;
    v.result = RegQueryValueExA(key, name, nullptr, &v.type, nullptr, &size);
    if (v.result != ERROR_SUCCESS) return v;
    // One byte more than reported keeps the vector non-empty. A zero-size value therefore still
    // gets a real buffer, not a null pointer that would turn the second call into another size
    // query. got still offers only size bytes, so the extra byte is never written.
    std::vector<BYTE> buf(size + 1);
    DWORD got = size;
    v.result = RegQueryValueExA(key, name, nullptr, &v.type, buf.data(), &got);
    // got is the byte count the call wrote back, for example 5 for Sz("here").
    if (v.result == ERROR_SUCCESS) v.data.assign(reinterpret_cast<const char*>(buf.data()), got);
    return v;
}

// Stores exactly data.size() bytes. A string's NUL is stored only when the caller includes it, as
// Sz does.
LONG Set(HKEY key, const char* name, DWORD type, const std::string& data) {
    return RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(data.data()),
                          static_cast<DWORD>(data.size()));
}

// A string value's bytes with their terminating NUL.
std::string Sz(const char* text) { return std::string(text, std::strlen(text) + 1); }

// The names that enumerate(index, name, length) gives for 0, 1, ... until
// it fails.
template <typename Enumerate>
std::vector<std::string> Names(Enumerate enumerate) {
    std::vector<std::string> names;
    for (DWORD i = 0;; ++i) {
        char name[256];
        // length is reset on each pass. The call writes back the name's length in characters
        // without the NUL, and emplace_back uses that length.
        DWORD length = sizeof name;
        // Any failure ends the list, normally ERROR_NO_MORE_ITEMS at the first index past the end.
        if (enumerate(i, name, &length) != ERROR_SUCCESS) break;
        names.emplace_back(name, length);
    }
    return names;
}

std::vector<std::string> SubKeyNames(HKEY key) {
    return Names([key](DWORD i, LPSTR name, LPDWORD length) {
        return RegEnumKeyExA(key, i, name, length, nullptr, nullptr, nullptr, nullptr);
    });
}

std::vector<std::string> ValueNames(HKEY key) {
    return Names([key](DWORD i, LPSTR name, LPDWORD length) {
        return RegEnumValueA(key, i, name, length, nullptr, nullptr, nullptr, nullptr);
    });
}

// Each case gets a key of its own, made here and deleted afterwards.
class Registry : public ::testing::Test {
protected:
    void SetUp() override {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Gives a path such as Software\WinshimConformance\Registry.DeletingKeys, so no two cases
        // share a key.
        path_ = std::string(kRoot) + "\\" + info->test_suite_name() + "." + info->name();
        // The result is ignored because normally there is nothing to delete.
        DeleteTree(HKEY_CURRENT_USER, path_);  // left over from an interrupted run
        // The fixture's handle gets KEY_ALL_ACCESS, so key() can write, create and change
        // security. Handles with less access come from Reopen.
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                  KEY_ALL_ACCESS, nullptr, key_.out(), nullptr),
                  ERROR_SUCCESS);
    }

    void TearDown() override {
        // The fixture's handle is closed before its key is deleted.
        key_.reset();
        EXPECT_EQ(DeleteTree(HKEY_CURRENT_USER, path_), ERROR_SUCCESS);
        // Goes only once the last case has removed its key.
        RegDeleteKeyA(HKEY_CURRENT_USER, kRoot);
    }

    HKEY key() const { return key_.get(); }

    // Creates (or opens) a sub-key of the case's key.
    LONG Create(const char* name, Key& out, DWORD* disposition = nullptr, REGSAM access = KEY_ALL_ACCESS,
                SECURITY_ATTRIBUTES* security = nullptr) {
        // On an existing name this opens the key, and disposition reports REG_OPENED_EXISTING_KEY.
        return RegCreateKeyExA(key(), name, 0, nullptr, REG_OPTION_NON_VOLATILE, access, security, out.out(),
                               disposition);
    }

    // The case's key opened again with only the given access.
    LONG Reopen(REGSAM access, Key& out) {
        // Opens the case's key by its full path from HKEY_CURRENT_USER, so the new handle carries
        // only the access given and does not depend on key_.
        return RegOpenKeyExA(HKEY_CURRENT_USER, path_.c_str(), 0, access, out.out());
    }

    std::string path_;
    Key key_;
};

// --- Opening and creating keys ------------------------------------------

TEST_F(Registry, OpeningFindsKeysWithoutRegardToCase) {
    Key child;
    ASSERT_EQ(Create("Child", child), ERROR_SUCCESS);
    ASSERT_EQ(Set(child.get(), "v", REG_SZ, Sz("here")), ERROR_SUCCESS);
    // Each spelling is opened with both RegOpenKeyExA and the older RegOpenKeyA, and both must
    // reach the same value.
    for (const char* name : {"Child", "CHILD", "child"}) {
        Key a, b;
        EXPECT_EQ(RegOpenKeyExA(key(), name, 0, KEY_READ, a.out()), ERROR_SUCCESS) << name;
        EXPECT_EQ(Query(a.get(), "v").data, Sz("here")) << name;
        EXPECT_EQ(RegOpenKeyA(key(), name, b.out()), ERROR_SUCCESS) << name;
        EXPECT_EQ(Query(b.get(), "v").data, Sz("here")) << name;
    }
    EXPECT_EQ(SubKeyNames(key()), std::vector<std::string>{"Child"}) << "the name keeps the case it was made with";
}

TEST_F(Registry, OpeningFailures) {
    Key closed;
    ASSERT_EQ(Create("Closed", closed), ERROR_SUCCESS);
    // The handle is taken out of the Key before being closed, so the destructor does not close it
    // again. closedHandle then serves as an already-closed handle in the last case.
    HKEY closedHandle = closed.release();
    ASSERT_EQ(RegCloseKey(closedHandle), ERROR_SUCCESS);
    struct Case {
        const char* what;
        HKEY parent;
        const char* name;
        LONG error;
    } cases[] = {
        {"missing key", key(), "Missing", ERROR_FILE_NOT_FOUND},
        {"missing parent", key(), "Missing\\Deeper", ERROR_FILE_NOT_FOUND},
        {"no handle", nullptr, "Closed", ERROR_INVALID_HANDLE},
        {"closed handle", closedHandle, "Closed", ERROR_INVALID_HANDLE},
    };
    for (const Case& c : cases) {
        // Fresh Keys for each case; when the open fails they hold null and close nothing.
        Key ex, old;
        EXPECT_EQ(RegOpenKeyExA(c.parent, c.name, 0, KEY_READ, ex.out()), c.error) << c.what;
        EXPECT_EQ(RegOpenKeyA(c.parent, c.name, old.out()), c.error) << c.what;
    }
}

TEST_F(Registry, OpeningWithoutANameGivesTheKeyItself) {
    ASSERT_EQ(Set(key(), "v", REG_SZ, Sz("self")), ERROR_SUCCESS);
    Key empty;
    ASSERT_EQ(RegOpenKeyExA(key(), "", 0, KEY_READ, empty.out()), ERROR_SUCCESS);
    EXPECT_NE(empty.get(), key()) << "RegOpenKeyExA opens a new handle";
    EXPECT_EQ(Query(empty.get(), "v").data, Sz("self"));
    for (const char* name : {static_cast<const char*>(nullptr), ""}) {
        // Not held in a Key: RegOpenKeyA gives back key() itself, which key_ already owns, so
        // wrapping it would close it twice.
        HKEY same = nullptr;
        ASSERT_EQ(RegOpenKeyA(key(), name, &same), ERROR_SUCCESS);
        EXPECT_EQ(same, key()) << "RegOpenKeyA hands back the handle it was given";
    }
    empty.reset();
    EXPECT_EQ(Query(key(), "v").data, Sz("self")) << "closing the new handle leaves the old one open";
}

TEST_F(Registry, CreatingReportsANewOrAnExistingKey) {
    DWORD disposition = 0;
    Key first, second;
    ASSERT_EQ(Create("Child", first, &disposition), ERROR_SUCCESS);
    EXPECT_EQ(disposition, DWORD{REG_CREATED_NEW_KEY});
    // A four-byte little-endian 1, so the later type check can tell the existing key from a newly
    // made empty one.
    ASSERT_EQ(Set(first.get(), "v", REG_DWORD, std::string("\x01\x00\x00\x00", 4)), ERROR_SUCCESS);
    // Reset so the second call has to write REG_OPENED_EXISTING_KEY itself.
    disposition = 0;
    // "CHILD" differs from "Child" only in case, so it finds the same key.
    ASSERT_EQ(Create("CHILD", second, &disposition), ERROR_SUCCESS);
    EXPECT_EQ(disposition, DWORD{REG_OPENED_EXISTING_KEY});
    EXPECT_EQ(Query(second.get(), "v").type, DWORD{REG_DWORD}) << "the existing key is opened, not replaced";
}

TEST_F(Registry, CreatingMakesEveryMissingLevelAtOnce) {
    DWORD disposition = 0;
    Key deep;
    // A single call creates A, A\B and A\B\C, and the disposition describes the whole call.
    ASSERT_EQ(Create("A\\B\\C", deep, &disposition), ERROR_SUCCESS);
    EXPECT_EQ(disposition, DWORD{REG_CREATED_NEW_KEY});
    Key middle;
    ASSERT_EQ(RegOpenKeyExA(key(), "A\\B", 0, KEY_READ, middle.out()), ERROR_SUCCESS);
    EXPECT_EQ(SubKeyNames(middle.get()), std::vector<std::string>{"C"});
    Key again;
    ASSERT_EQ(Create("A\\B\\C", again, &disposition), ERROR_SUCCESS);
    EXPECT_EQ(disposition, DWORD{REG_OPENED_EXISTING_KEY});
}

TEST_F(Registry, CreatingUnderAKeyOpenedForReading) {
    Key readOnly, child;
    // A handle with read access only.
    ASSERT_EQ(Reopen(KEY_READ, readOnly), ERROR_SUCCESS);
    DWORD disposition = 0;
    // Calls RegCreateKeyExA directly rather than Create, because the parent here must be the
    // read-only handle, not key().
    EXPECT_EQ(RegCreateKeyExA(readOnly.get(), "Child", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, child.out(),
                              &disposition),
              ERROR_SUCCESS)
        << "the parent's security decides, not the access of the handle";
    EXPECT_EQ(disposition, DWORD{REG_CREATED_NEW_KEY});
}

TEST_F(Registry, CreatingWithATrailingBackslash) {
    Key trail;
    DWORD disposition = 0;
    ASSERT_EQ(Create("Trail\\", trail, &disposition), ERROR_SUCCESS);
    EXPECT_EQ(disposition, DWORD{REG_CREATED_NEW_KEY});
    // The trailing backslash is not kept in the stored name.
    EXPECT_EQ(SubKeyNames(key()), std::vector<std::string>{"Trail"});
    Key opened;
    EXPECT_EQ(RegOpenKeyExA(key(), "Trail", 0, KEY_READ, opened.out()), ERROR_SUCCESS);
}

TEST_F(Registry, CreatingTheOldWay) {
    Key first, second;
    // RegCreateKeyA also creates both levels of "Old\Style" in one call, and opens the key when it
    // already exists.
    ASSERT_EQ(RegCreateKeyA(key(), "Old\\Style", first.out()), ERROR_SUCCESS);
    ASSERT_EQ(Set(first.get(), "v", REG_SZ, Sz("x")), ERROR_SUCCESS);
    ASSERT_EQ(RegCreateKeyA(key(), "Old\\Style", second.out()), ERROR_SUCCESS) << "an existing key is opened";
    EXPECT_EQ(Query(second.get(), "v").data, Sz("x"));
}

// --- Values ----------------------------------------------------------------

TEST_F(Registry, ValuesKeepTheirTypeAndBytes) {
    struct Case {
        const char* name;
        DWORD type;
        std::string data;
    } cases[] = {
        {"sz", REG_SZ, Sz("text")},
        {"sz 1252", REG_SZ, Sz("caf\xE9 \x80")},
        {"expand", REG_EXPAND_SZ, Sz("%SystemRoot%\\system32")},
        {"multi", REG_MULTI_SZ, std::string("one\0two\0\0", 9)},
        {"binary", REG_BINARY, std::string("\x00\x01\x81\xFF", 4)},
        {"empty binary", REG_BINARY, std::string()},
        {"dword", REG_DWORD, std::string("\x78\x56\x34\x12", 4)},
        {"big endian", REG_DWORD_BIG_ENDIAN, std::string("\x12\x34\x56\x78", 4)},
        {"qword", REG_QWORD, std::string("\x08\x07\x06\x05\x04\x03\x02\x01", 8)},
        {"none", REG_NONE, std::string("\x01\x02", 2)},
    };
    // All values are set before any is read, so each read also shows that the later writes left
    // earlier values alone.
    for (const Case& c : cases) ASSERT_EQ(Set(key(), c.name, c.type, c.data), ERROR_SUCCESS) << c.name;
    for (const Case& c : cases) {
        // For "empty binary", Query's extra buffer byte lets the read succeed with 0 bytes.
        Value v = Query(key(), c.name);
        ASSERT_EQ(v.result, ERROR_SUCCESS) << c.name;
        EXPECT_EQ(v.type, c.type) << c.name;
        EXPECT_EQ(v.data, c.data) << c.name;
    }
    ASSERT_EQ(Set(key(), "dword", REG_SZ, Sz("now text")), ERROR_SUCCESS);
    Value replaced = Query(key(), "dword");
    EXPECT_EQ(replaced.type, DWORD{REG_SZ}) << "setting again replaces the type too";
    EXPECT_EQ(replaced.data, Sz("now text"));
}

TEST_F(Registry, StringsStoredWithoutTheirTerminatingNulGetOne) {
    struct Case {
        const char* name;
        DWORD type;
        std::string stored;
        std::string read;
    } cases[] = {
        {"sz", REG_SZ, "abc", Sz("abc")},
        {"expand", REG_EXPAND_SZ, "%x%", Sz("%x%")},
        {"multi", REG_MULTI_SZ, std::string("a\0b", 3), std::string("a\0b\0", 4)},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Set(key(), c.name, c.type, c.stored), ERROR_SUCCESS) << c.name;
        // size is the stored length plus the added NUL, for example 4 for "abc" stored as 3 bytes.
        const DWORD size = static_cast<DWORD>(c.read.size());
        DWORD needed = 0;
        ASSERT_EQ(RegQueryValueExA(key(), c.name, nullptr, nullptr, nullptr, &needed), ERROR_SUCCESS) << c.name;
        EXPECT_EQ(needed, size) << c.name;
        BYTE buf[16];
        // One byte short of that size, which is exactly the stored length: 3 for "abc".
        DWORD got = size - 1;
        EXPECT_EQ(RegQueryValueExA(key(), c.name, nullptr, nullptr, buf, &got), ERROR_MORE_DATA)
            << c.name << ": the stored bytes alone do not fit";
        // Even on ERROR_MORE_DATA the call writes back the size it needs.
        EXPECT_EQ(got, size) << c.name;
        EXPECT_EQ(Query(key(), c.name).data, c.read) << c.name;
    }
    // REG_BINARY gets no NUL, so "abc" reads back as 3 bytes.
    ASSERT_EQ(Set(key(), "binary", REG_BINARY, "abc"), ERROR_SUCCESS);
    EXPECT_EQ(Query(key(), "binary").data, "abc") << "other types are kept as given";
}

TEST_F(Registry, QueryingSizesAndTooSmallBuffers) {
    // 13 bytes: the 12 characters plus the NUL.
    const std::string text = Sz("twelve bytes");
    ASSERT_EQ(Set(key(), "v", REG_SZ, text), ERROR_SUCCESS);
    const DWORD size = static_cast<DWORD>(text.size());

    DWORD type = REG_NONE, needed = 0;
    ASSERT_EQ(RegQueryValueExA(key(), "v", nullptr, &type, nullptr, &needed), ERROR_SUCCESS);
    EXPECT_EQ(type, DWORD{REG_SZ});
    EXPECT_EQ(needed, size);

    struct Case {
        DWORD bufferSize;
        LONG result;
    } cases[] = {{0, ERROR_MORE_DATA}, {4, ERROR_MORE_DATA}, {size - 1, ERROR_MORE_DATA}, {size, ERROR_SUCCESS}};
    // For buffers of 0, 4 and 12 bytes the call fails with ERROR_MORE_DATA but still reports 13
    // and the type. Only the 13-byte buffer succeeds.
    for (const Case& c : cases) {
        BYTE buf[64];
        DWORD got = c.bufferSize;
        // type is reset so each call has to write it again.
        type = REG_NONE;
        EXPECT_EQ(RegQueryValueExA(key(), "v", nullptr, &type, buf, &got), c.result) << "buffer " << c.bufferSize;
        EXPECT_EQ(got, size) << "buffer " << c.bufferSize << ": the size needed is reported";
        EXPECT_EQ(type, DWORD{REG_SZ}) << "buffer " << c.bufferSize;
    }
}

TEST_F(Registry, TheDefaultValue) {
    // Query with nullptr and with "" both name the default value.
    EXPECT_EQ(Query(key(), nullptr).result, ERROR_FILE_NOT_FOUND) << "a new key has no default value";
    EXPECT_EQ(Query(key(), "").result, ERROR_FILE_NOT_FOUND);

    ASSERT_EQ(Set(key(), nullptr, REG_SZ, Sz("by null")), ERROR_SUCCESS);
    EXPECT_EQ(Query(key(), "").data, Sz("by null")) << "NULL and \"\" name the same value";
    ASSERT_EQ(Set(key(), "", REG_SZ, Sz("by empty")), ERROR_SUCCESS);
    EXPECT_EQ(Query(key(), nullptr).data, Sz("by empty"));
    // The default value is enumerated under the empty name.
    EXPECT_EQ(ValueNames(key()), std::vector<std::string>{""});

    // Deleting through nullptr removes the value last written through "".
    EXPECT_EQ(RegDeleteValueA(key(), nullptr), ERROR_SUCCESS);
    EXPECT_EQ(Query(key(), "").result, ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, DeletingValues) {
    ASSERT_EQ(Set(key(), "Keep", REG_SZ, Sz("1")), ERROR_SUCCESS);
    ASSERT_EQ(Set(key(), "Drop", REG_SZ, Sz("2")), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueA(key(), "DROP"), ERROR_SUCCESS) << "value names are compared without regard to case";
    EXPECT_EQ(Query(key(), "Drop").result, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(ValueNames(key()), std::vector<std::string>{"Keep"});
    // Deleting the same value a second time reports ERROR_FILE_NOT_FOUND.
    EXPECT_EQ(RegDeleteValueA(key(), "Drop"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(Query(key(), "Missing").result, ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, ChangingValuesNeedsWriteAccess) {
    ASSERT_EQ(Set(key(), "v", REG_SZ, Sz("before")), ERROR_SUCCESS);
    Key readOnly;
    ASSERT_EQ(Reopen(KEY_READ, readOnly), ERROR_SUCCESS);
    // A KEY_READ handle can read but cannot create, change or delete values.
    EXPECT_EQ(Set(readOnly.get(), "v", REG_SZ, Sz("after")), ERROR_ACCESS_DENIED);
    EXPECT_EQ(Set(readOnly.get(), "new", REG_DWORD, std::string(4, '\0')), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteValueA(readOnly.get(), "v"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(Query(readOnly.get(), "v").data, Sz("before"));

    Key writeOnly;
    // KEY_SET_VALUE is enough to write a value but not to read it.
    ASSERT_EQ(Reopen(KEY_SET_VALUE, writeOnly), ERROR_SUCCESS);
    EXPECT_EQ(Set(writeOnly.get(), "v", REG_SZ, Sz("after")), ERROR_SUCCESS);
    EXPECT_EQ(Query(writeOnly.get(), "v").result, ERROR_ACCESS_DENIED);
    // The change made through the write-only handle is visible through the fixture's handle.
    EXPECT_EQ(Query(key(), "v").data, Sz("after"));
}

// --- Deleting keys -----------------------------------------------------------

TEST_F(Registry, DeletingKeys) {
    Key made;
    ASSERT_EQ(Create("Parent\\Child", made), ERROR_SUCCESS);
    made.reset();
    // RegDeleteKeyA refuses a key with sub-keys with ERROR_ACCESS_DENIED, which is why DeleteTree
    // recurses.
    EXPECT_EQ(RegDeleteKeyA(key(), "Parent"), ERROR_ACCESS_DENIED) << "a key with sub-keys stays";
    EXPECT_EQ(RegDeleteKeyA(key(), "Parent\\Child"), ERROR_SUCCESS) << "a path names the last key only";
    EXPECT_EQ(SubKeyNames(key()), std::vector<std::string>{"Parent"});
    EXPECT_EQ(RegDeleteKeyA(key(), "PARENT"), ERROR_SUCCESS);
    EXPECT_TRUE(SubKeyNames(key()).empty());
    // After the delete, the same name reports ERROR_FILE_NOT_FOUND, and so does a path whose
    // parent is missing.
    EXPECT_EQ(RegDeleteKeyA(key(), "Parent"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKeyA(key(), "Missing\\Deeper"), ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, AHandleOfADeletedKey) {
    Key child;
    ASSERT_EQ(Create("Child", child), ERROR_SUCCESS);
    ASSERT_EQ(Set(child.get(), "v", REG_SZ, Sz("x")), ERROR_SUCCESS);
    // child's handle is still open at this point.
    ASSERT_EQ(RegDeleteKeyA(key(), "Child"), ERROR_SUCCESS) << "an open handle does not keep the key";
    // Every later use of the open handle reports ERROR_KEY_DELETED.
    EXPECT_EQ(Set(child.get(), "v", REG_SZ, Sz("y")), ERROR_KEY_DELETED);
    EXPECT_EQ(Query(child.get(), "v").result, ERROR_KEY_DELETED);
    Key grandchild;
    EXPECT_EQ(RegCreateKeyExA(child.get(), "Sub", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, grandchild.out(), nullptr),
              ERROR_KEY_DELETED);
    // Released so the close is checked here and not repeated by the destructor. Closing a deleted
    // key's handle still succeeds.
    EXPECT_EQ(RegCloseKey(child.release()), ERROR_SUCCESS);
}

// --- Describing and enumerating ------------------------------------------

TEST_F(Registry, QueryInfoCountsAndMeasures) {
    Key a, b;
    ASSERT_EQ(Create("a", a), ERROR_SUCCESS);
    ASSERT_EQ(Create("Longer_Name", b), ERROR_SUCCESS);
    ASSERT_EQ(Set(key(), "v", REG_BINARY, std::string(40, 'x')), ERROR_SUCCESS);
    ASSERT_EQ(Set(key(), "LongestValueName", REG_SZ, Sz("short")), ERROR_SUCCESS);
    ASSERT_EQ(Set(key(), nullptr, REG_SZ, Sz("default")), ERROR_SUCCESS);

    // Every output starts at 99, so an output the call leaves untouched shows up as a wrong count.
    DWORD subKeys = 99, maxSubKey = 99, maxClass = 99, values = 99, maxValueName = 99, maxValue = 99;
    FILETIME written = {0, 0};
    ASSERT_EQ(RegQueryInfoKeyA(key(), nullptr, nullptr, nullptr, &subKeys, &maxSubKey, &maxClass, &values,
                               &maxValueName, &maxValue, nullptr, &written),
              ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 2u);
    // "Longer_Name" has 11 characters; "a" is shorter.
    EXPECT_EQ(maxSubKey, 11u) << "characters, without the NUL";
    EXPECT_EQ(maxClass, 0u);
    EXPECT_EQ(values, 3u) << "the default value counts";
    // "LongestValueName" has 16 characters.
    EXPECT_EQ(maxValueName, 16u) << "characters, without the NUL";
    // The 40-byte binary value is the largest; "short" and "default" with their NULs take 6 and 8
    // bytes.
    EXPECT_EQ(maxValue, 40u) << "bytes";
    // The last-write time must be filled in, not left at zero.
    EXPECT_TRUE(written.dwLowDateTime != 0 || written.dwHighDateTime != 0);

    Key empty;
    // Create on "a" opens the existing sub-key, which has neither sub-keys nor values.
    ASSERT_EQ(Create("a", empty), ERROR_SUCCESS);
    // The outputs still hold the first call's counts, so each 0 below must come from this call.
    ASSERT_EQ(RegQueryInfoKeyA(empty.get(), nullptr, nullptr, nullptr, &subKeys, &maxSubKey, nullptr, &values,
                               &maxValueName, &maxValue, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 0u);
    EXPECT_EQ(maxSubKey, 0u);
    EXPECT_EQ(values, 0u);
    EXPECT_EQ(maxValueName, 0u);
    EXPECT_EQ(maxValue, 0u);
}

TEST_F(Registry, EnumeratingSubKeys) {
    // Made in an order that is neither alphabetical nor grouped by case.
    for (const char* name : {"beta", "Alpha", "gamma", "DELTA"}) {
        Key k;
        ASSERT_EQ(Create(name, k), ERROR_SUCCESS) << name;
    }
    const std::vector<std::string> sorted = {"Alpha", "beta", "DELTA", "gamma"};
    EXPECT_EQ(SubKeyNames(key()), sorted) << "sub-keys come in alphabetical order, without regard to case";

    char name[64];
    DWORD length = sizeof name;
    // Index 4 is one past the four sub-keys.
    EXPECT_EQ(RegEnumKeyExA(key(), 4, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);

    for (DWORD small : {DWORD{0}, DWORD{3}, DWORD{5}}) {
        length = small;
        EXPECT_EQ(RegEnumKeyExA(key(), 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA)
            << "room for " << small << ": \"Alpha\" needs 6 with its NUL";
    }
    // Exactly enough room for "Alpha" and its NUL.
    length = 6;
    EXPECT_EQ(RegEnumKeyExA(key(), 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(length, 5u) << "characters, without the NUL";
    EXPECT_STREQ(name, "Alpha");

    for (DWORD i = 0; i < 4; ++i) {
        // RegEnumKeyA takes the buffer size by value and must give the same order as
        // RegEnumKeyExA.
        EXPECT_EQ(RegEnumKeyA(key(), i, name, sizeof name), ERROR_SUCCESS) << i;
        EXPECT_EQ(name, sorted[i]);
    }
    EXPECT_EQ(RegEnumKeyA(key(), 4, name, sizeof name), ERROR_NO_MORE_ITEMS);
}

TEST_F(Registry, EnumeratingValues) {
    ASSERT_EQ(Set(key(), "Text", REG_SZ, Sz("hello")), ERROR_SUCCESS);
    ASSERT_EQ(Set(key(), "Number", REG_DWORD, std::string("\x07\x00\x00\x00", 4)), ERROR_SUCCESS);
    std::vector<std::string> names = ValueNames(key());
    // Sorted because this case does not check the order of values;
    // ValuesComeInTheOrderTheyWereMade does.
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names, (std::vector<std::string>{"Number", "Text"}));

    for (DWORD i = 0; i < 2; ++i) {
        char name[64];
        // Fresh sizes for each index, since the call overwrites length and size.
        DWORD length = sizeof name, type = REG_NONE;
        BYTE data[64];
        DWORD size = sizeof data;
        ASSERT_EQ(RegEnumValueA(key(), i, name, &length, nullptr, &type, data, &size), ERROR_SUCCESS) << i;
        EXPECT_EQ(length, std::strlen(name)) << "characters, without the NUL";
        Value v = Query(key(), name);
        EXPECT_EQ(type, v.type) << name;
        // The first size bytes are compared with what Query reads for the same name.
        EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size), v.data) << name;
    }

    // Whichever name comes back at index 0 is used, so this part does not depend on the order.
    const std::string first = ValueNames(key())[0];
    char name[64];
    DWORD length = sizeof name;
    EXPECT_EQ(RegEnumValueA(key(), 2, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
    // Exactly the name's length, which leaves no room for its NUL.
    length = static_cast<DWORD>(first.size());
    EXPECT_EQ(RegEnumValueA(key(), 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA)
        << "the name fits only without its NUL";
    length = sizeof name;
    // Two bytes is too small for either value: "hello" with its NUL takes 6 bytes, the DWORD 4.
    BYTE data[2];
    DWORD size = sizeof data;
    EXPECT_EQ(RegEnumValueA(key(), 0, name, &length, nullptr, nullptr, data, &size), ERROR_MORE_DATA)
        << "the data does not fit";
    EXPECT_EQ(size, Query(key(), first.c_str()).data.size()) << "the size needed is reported";
}

TEST_F(Registry, ValuesComeInTheOrderTheyWereMade) {
    SKIP_ON_WINE("Wine enumerates values in alphabetical order");
    // Made in an order that is neither alphabetical nor grouped by case.
    const std::vector<std::string> made = {"Zeta", "alpha", "Mid", "beta"};
    for (const std::string& name : made) ASSERT_EQ(Set(key(), name.c_str(), REG_SZ, Sz("x")), ERROR_SUCCESS);
    EXPECT_EQ(ValueNames(key()), made);
    // Deleting a value closes its gap, and the remaining values keep their relative order.
    ASSERT_EQ(RegDeleteValueA(key(), "alpha"), ERROR_SUCCESS);
    EXPECT_EQ(ValueNames(key()), (std::vector<std::string>{"Zeta", "Mid", "beta"}));
}

// --- Handles and other computers ------------------------------------------

TEST_F(Registry, ClosingKeys) {
    Key child;
    ASSERT_EQ(Create("Child", child), ERROR_SUCCESS);
    // RegFlushKey succeeds on an open handle.
    EXPECT_EQ(RegFlushKey(child.get()), ERROR_SUCCESS);
    HKEY handle = child.release();
    // Once the handle is closed, both calls reject it with ERROR_INVALID_HANDLE.
    EXPECT_EQ(RegCloseKey(handle), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(handle), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegFlushKey(handle), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(nullptr), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS) << "a predefined key can always be closed";
    Key again;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, path_.c_str(), 0, KEY_READ, again.out()), ERROR_SUCCESS)
        << "and stays usable";
}

// The local computer's name as Windows keeps it in the registry.
std::string ComputerName() {
    Key key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName", 0,
                      KEY_READ, key.out()) != ERROR_SUCCESS)
        return std::string();
    Value v = Query(key.get(), "ComputerName");
    // c_str drops the NUL that Query keeps at the end of REG_SZ data. Any failure gives an empty
    // string, which the caller asserts against.
    return v.result == ERROR_SUCCESS ? std::string(v.data.c_str()) : std::string();
}

TEST_F(Registry, ConnectingToTheLocalComputer) {
    const std::string local = ComputerName();
    ASSERT_FALSE(local.empty()) << "no computer name in the registry";
    // The name with two leading backslashes.
    const std::string unc = "\\\\" + local;
    // Null, the empty string, the bare name and the backslash form must all connect to the local
    // computer.
    for (const char* name : {static_cast<const char*>(nullptr), "", local.c_str(), unc.c_str()}) {
        const char* shown = name ? name : "(null)";
        Key remote;
        ASSERT_EQ(RegConnectRegistryA(name, HKEY_LOCAL_MACHINE, remote.out()), ERROR_SUCCESS) << shown;
        Key software;
        // The connected handle must be usable for opening keys below it.
        EXPECT_EQ(RegOpenKeyExA(remote.get(), "SOFTWARE", 0, KEY_READ, software.out()), ERROR_SUCCESS) << shown;
    }
}

TEST_F(Registry, ConnectingToAnUnknownComputer) {
    // Both the backslash form and the bare form must fail with ERROR_BAD_NETPATH.
    for (const char* name : {"\\\\NO-SUCH-COMPUTER-7Q", "NO-SUCH-COMPUTER-7Q"}) {
        Key remote;
        EXPECT_EQ(RegConnectRegistryA(name, HKEY_LOCAL_MACHINE, remote.out()), ERROR_BAD_NETPATH) << name;
    }
}

// --- Key security -----------------------------------------------------------

// A key's descriptor, self-relative, as RegGetKeySecurity hands it out.
struct KeySecurity {
    LONG result = ERROR_SUCCESS;
    std::vector<BYTE> bytes;
    // Points into bytes, so the pointer is valid only while bytes is neither resized nor
    // destroyed.
    PSECURITY_DESCRIPTOR sd() { return bytes.data(); }
};

KeySecurity GetKeySecurity(HKEY key, SECURITY_INFORMATION info) {
    KeySecurity s;
    DWORD size = 0;
    // With no buffer, the call should fail with ERROR_INSUFFICIENT_BUFFER and set size. Any other
    // result is returned as it is, with bytes left empty.
    s.result = RegGetKeySecurity(key, info, nullptr, &size);
    if (s.result != ERROR_INSUFFICIENT_BUFFER) return s;
    s.bytes.resize(size);
    // The second call gets a buffer of exactly the reported size.
    s.result = RegGetKeySecurity(key, info, s.sd(), &size);
    return s;
}

std::vector<Ace> DaclOf(HKEY key) {
    KeySecurity s = GetKeySecurity(key, DACL_SECURITY_INFORMATION);
    // The EXPECTs record failures in the calling case. An empty list comes back on failure, so the
    // caller's comparison fails and nothing is read from an empty buffer.
    EXPECT_EQ(s.result, ERROR_SUCCESS);
    if (s.result != ERROR_SUCCESS) return {};
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    EXPECT_TRUE(GetSecurityDescriptorDacl(s.sd(), &present, &dacl, &defaulted));
    EXPECT_TRUE(present);
    return AcesOf(dacl);
}

// An absolute descriptor holding an access list built by SetEntriesInAclA.
class Descriptor {
public:
    explicit Descriptor(std::vector<EXPLICIT_ACCESS_A> entries) {
        PACL acl = nullptr;
        // With no existing list passed (nullptr), the new ACL holds only the given entries. result
        // keeps SetEntriesInAclA's error code.
        result = SetEntriesInAclA(static_cast<ULONG>(entries.size()), entries.data(), nullptr, &acl);
        // acl_ holds the ACL for as long as the Descriptor lives.
        acl_.reset(acl);
        InitializeSecurityDescriptor(&sd_, SECURITY_DESCRIPTOR_REVISION);
        // The absolute descriptor stores only a pointer to the ACL, so sd() can be used only while
        // this Descriptor, and with it acl_, exists.
        SetSecurityDescriptorDacl(&sd_, TRUE, acl, FALSE);
    }
    PSECURITY_DESCRIPTOR sd() { return &sd_; }
    // ERROR_SUCCESS, or the error code from SetEntriesInAclA.
    DWORD result;

private:
    SECURITY_DESCRIPTOR sd_;
    LocalPtr<ACL> acl_;
};

// The string form of the Everyone SID, which the expected Ace lists use for comparison.
const std::string kEveryoneSid = "S-1-1-0";

// Gives a key an access list built from entries; the first error met.
LONG SetDacl(HKEY key, std::vector<EXPLICIT_ACCESS_A> entries) {
    // d must stay alive until RegSetKeySecurity returns, since d.sd() points into it.
    Descriptor d(std::move(entries));
    // A failure to build the list is returned as a LONG, to match the registry calls' results.
    if (d.result != ERROR_SUCCESS) return static_cast<LONG>(d.result);
    return RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, d.sd());
}

TEST_F(Registry, QueryInfoGivesTheDescriptorSize) {
    SKIP_ON_WINE("Wine's RegQueryInfoKeyA reports a descriptor size of 0");
    DWORD security = 0;
    ASSERT_EQ(RegQueryInfoKeyA(key(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               &security, nullptr),
              ERROR_SUCCESS);
    DWORD withoutAudit = 0;
    ASSERT_EQ(RegGetKeySecurity(key(), OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION |
                                           DACL_SECURITY_INFORMATION,
                                nullptr, &withoutAudit),
              ERROR_INSUFFICIENT_BUFFER);
    // RegQueryInfoKeyA's size covers the whole descriptor, so it is at least the size of the
    // owner, group and DACL alone.
    EXPECT_GE(security, withoutAudit) << "the whole descriptor";
}

TEST_F(Registry, GettingKeySecurityAsksForTheSizeFirst) {
    for (SECURITY_INFORMATION info : {SECURITY_INFORMATION{DACL_SECURITY_INFORMATION},
                                      SECURITY_INFORMATION{OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION |
                                                           DACL_SECURITY_INFORMATION}}) {
        DWORD size = 0;
        // A null buffer with size 0 asks only for the size, which must be at least the
        // self-relative header.
        ASSERT_EQ(RegGetKeySecurity(key(), info, nullptr, &size), ERROR_INSUFFICIENT_BUFFER) << info;
        ASSERT_GE(size, DWORD{sizeof(SECURITY_DESCRIPTOR_RELATIVE)}) << info;
        std::vector<BYTE> buf(size);
        // One byte short: the call fails and writes back the full size.
        DWORD small = size - 1;
        EXPECT_EQ(RegGetKeySecurity(key(), info, buf.data(), &small), ERROR_INSUFFICIENT_BUFFER) << info;
        EXPECT_EQ(small, size) << info;
        DWORD exact = size;
        ASSERT_EQ(RegGetKeySecurity(key(), info, buf.data(), &exact), ERROR_SUCCESS) << info;
        EXPECT_TRUE(IsValidSecurityDescriptor(buf.data())) << info;
        // The descriptor's own length equals the reported size exactly.
        EXPECT_EQ(GetSecurityDescriptorLength(buf.data()), size) << info;
    }
}

TEST_F(Registry, TheSelfRelativeDescriptorReadsWithTheGetters) {
    KeySecurity s = GetKeySecurity(key(), OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION |
                                              DACL_SECURITY_INFORMATION);
    ASSERT_EQ(s.result, ERROR_SUCCESS);
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ASSERT_TRUE(GetSecurityDescriptorControl(s.sd(), &control, &revision));
    EXPECT_EQ(revision, DWORD{SECURITY_DESCRIPTOR_REVISION});
    EXPECT_TRUE(control & SE_SELF_RELATIVE);
    EXPECT_TRUE(control & SE_DACL_PRESENT);

    const BYTE* begin = s.bytes.data();
    const BYTE* end = begin + s.bytes.size();
    // True only for pointers into the returned block, showing that the getters resolve the parts
    // to places within that block.
    auto inside = [&](const void* p) { return p >= begin && p < end; };

    PSID owner = nullptr, group = nullptr;
    BOOL defaulted = TRUE;
    ASSERT_TRUE(GetSecurityDescriptorOwner(s.sd(), &owner, &defaulted));
    ASSERT_NE(owner, nullptr);
    EXPECT_TRUE(inside(owner)) << "the parts lie inside the one block";
    EXPECT_TRUE(IsValidSid(owner));
    ASSERT_TRUE(GetSecurityDescriptorGroup(s.sd(), &group, &defaulted));
    ASSERT_NE(group, nullptr);
    EXPECT_TRUE(inside(group));
    EXPECT_TRUE(IsValidSid(group));

    BOOL present = FALSE;
    PACL dacl = nullptr;
    ASSERT_TRUE(GetSecurityDescriptorDacl(s.sd(), &present, &dacl, &defaulted));
    EXPECT_TRUE(present);
    ASSERT_NE(dacl, nullptr);
    EXPECT_TRUE(inside(dacl));
    EXPECT_TRUE(IsValidAcl(dacl));
    // AcesOf yields one entry for each ACE counted in the ACL header.
    EXPECT_EQ(AcesOf(dacl).size(), dacl->AceCount);

    // A self-relative descriptor cannot take pointers.
    SetLastError(kUntouchedError);
    EXPECT_FALSE(SetSecurityDescriptorDacl(s.sd(), TRUE, nullptr, FALSE));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_SECURITY_DESCR});
}

TEST_F(Registry, SettingKeySecurityReplacesTheAccessList) {
    // Everyone is given by name, with no inheritance. The expected result is a single allowed ACE
    // with no flags and the Everyone SID.
    ASSERT_EQ(SetDacl(key(), {EntryForName(SET_ACCESS, KEY_ALL_ACCESS, NO_INHERITANCE, "Everyone")}), ERROR_SUCCESS);
    const std::vector<Ace> expected = {Ace{ACCESS_ALLOWED_ACE_TYPE, 0, KEY_ALL_ACCESS, kEveryoneSid}};
    EXPECT_EQ(DaclOf(key()), expected);
    Key reopened;
    ASSERT_EQ(Reopen(KEY_READ, reopened), ERROR_SUCCESS);
    EXPECT_EQ(DaclOf(reopened.get()), expected) << "the list is kept with the key, not the handle";
}

TEST_F(Registry, ANewKeyInheritsItsParentsInheritableEntries) {
    SKIP_ON_WINE("Wine gives every new key the same default access list, whatever its parent's or the one given");
    AllocatedSid everyoneSid = EveryoneSid(), admins = AdministratorsSid();
    const DWORD inherit = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
    // Everyone gets an inheritable full-access entry. Administrators get a read entry that is not
    // inheritable and so must not reach children.
    ASSERT_EQ(SetDacl(key(), {EntryForSid(SET_ACCESS, KEY_ALL_ACCESS, inherit, everyoneSid.get()),
                              EntryForSid(SET_ACCESS, KEY_READ, NO_INHERITANCE, admins.get())}),
              ERROR_SUCCESS);

    Key child, grandchild;
    ASSERT_EQ(Create("Child", child), ERROR_SUCCESS);
    // The inherited entry keeps its container and object inherit flags and also gains
    // INHERITED_ACE.
    const std::vector<Ace> inherited = {Ace{ACCESS_ALLOWED_ACE_TYPE, CONTAINER_INHERIT_ACE | OBJECT_INHERIT_ACE |
                                                                         INHERITED_ACE,
                                            KEY_ALL_ACCESS, kEveryoneSid}};
    EXPECT_EQ(DaclOf(child.get()), inherited) << "only the inheritable entry, marked inherited";
    // Created through the child's handle, so the entry must pass down two levels.
    ASSERT_EQ(RegCreateKeyExA(child.get(), "Grandchild", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, grandchild.out(),
                              nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(DaclOf(grandchild.get()), inherited) << "and on down";
}

TEST_F(Registry, ANewKeyWithADescriptorGetsExactlyItsList) {
    SKIP_ON_WINE("Wine gives every new key the same default access list, whatever its parent's or the one given");
    AllocatedSid everyoneSid = EveryoneSid(), users = UsersSid();
    const DWORD inherit = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
    // Both of the parent's entries are inheritable, so any merging would show up in the child's
    // list.
    ASSERT_EQ(SetDacl(key(), {EntryForSid(SET_ACCESS, KEY_ALL_ACCESS, inherit, everyoneSid.get()),
                              EntryForSid(SET_ACCESS, KEY_READ, inherit, users.get())}),
              ERROR_SUCCESS);

    // own stays alive until Create returns, since sa points into it.
    Descriptor own({EntryForSid(SET_ACCESS, KEY_ALL_ACCESS, NO_INHERITANCE, everyoneSid.get())});
    ASSERT_EQ(own.result, DWORD{ERROR_SUCCESS});
    // The descriptor applies to the new key. FALSE is the handle-inheritance flag, not part of the
    // key's access list.
    SECURITY_ATTRIBUTES sa = {sizeof sa, own.sd(), FALSE};
    Key child;
    ASSERT_EQ(Create("Child", child, nullptr, KEY_ALL_ACCESS, &sa), ERROR_SUCCESS);
    EXPECT_EQ(DaclOf(child.get()), (std::vector<Ace>{Ace{ACCESS_ALLOWED_ACE_TYPE, 0, KEY_ALL_ACCESS, kEveryoneSid}}))
        << "nothing of the parent's list is merged in";
}

}  // namespace
