/*
 * Tests the registry functions of win32.h against a machine image. They cover key creation and
 * opening, path rules, values of each type and their sizing, case-insensitive names, enumeration
 * order, deletion and handles of deleted keys, paths remembered after a first open, predefined-key
 * mapping, remote computers stored under the image, and key access lists. Each fixture test works
 * under its own key below HKEY_CURRENT_USER, reached through root_, and the Create and SetString
 * helpers wrap calls with gtest checks. The two free helpers at the end turn a key's access list
 * into comparable triples and build a one-entry descriptor for keys made with explicit security.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "MachineImage.h"
#include "win32.h"
#include "winshim/image.h"
#include "winshim/testing.h"

namespace {

// A scratch key under HKCU for one test, deleted with everything below it.
class RegistryFunctions : public ::testing::Test {
protected:
    void SetUp() override {
        // A key of its own for each test, so that tests never see each other's keys.
        path_ = std::string("Software\\WinshimTest\\") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // A fatal failure in SetUp stops the test before its body runs, so no test ever runs
        // without its scratch key.
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  &root_, nullptr),
                  ERROR_SUCCESS);
    }
    // Only root_ is closed here; a test that has already lost root_'s handle sets it to null so it
    // is not closed again.
    void TearDown() override {
        if (root_) RegCloseKey(root_);
    }

    // Opens or makes path below parent, or below root_ when parent is null, with full access. A
    // failure is recorded without stopping the test, and the returned handle is then null. When
    // disposition is given, it tells whether the key was made or found.
    HKEY Create(const char* path, DWORD* disposition = nullptr, HKEY parent = nullptr) {
        HKEY h = nullptr;
        EXPECT_EQ(RegCreateKeyExA(parent ? parent : root_, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h,
                                  disposition),
                  ERROR_SUCCESS)
            << path;
        return h;
    }

    // Stores value with its terminator counted in the size, so "hello" is stored as 6 bytes. An
    // ASSERT here ends only this helper, not the calling test.
    void SetString(HKEY h, const char* name, const std::string& value, DWORD type = REG_SZ) {
        ASSERT_EQ(RegSetValueExA(h, name, 0, type, reinterpret_cast<const BYTE*>(value.c_str()),
                                 static_cast<DWORD>(value.size() + 1)),
                  ERROR_SUCCESS);
    }

    // Handle to this test's scratch key and the default parent of every key made through Create.
    HKEY root_ = nullptr;
    // Path of the scratch key below HKEY_CURRENT_USER, used to reach it again by full name or from
    // another predefined key.
    std::string path_;
};

TEST_F(RegistryFunctions, CreateReportsDispositionAndMakesEveryLevel) {
    DWORD disposition = 0;
    // One call makes all three levels A, B and C.
    HKEY h = Create("A\\B\\C", &disposition);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
    RegCloseKey(h);
    // The same path in another case finds the key made above instead of making a new one.
    h = Create("a\\b\\c", &disposition);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
    RegCloseKey(h);
    h = Create("A\\B\\D\\", &disposition);  // a trailing backslash is ignored
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
    RegCloseKey(h);

    HKEY opened = nullptr;
    EXPECT_EQ(RegOpenKeyExA(root_, "A\\B", 0, KEY_READ, &opened), ERROR_SUCCESS);
    DWORD subKeys = 0;
    EXPECT_EQ(RegQueryInfoKeyA(opened, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    // A\B holds C and D: the lower-case create reached the existing C rather than adding a
    // sibling.
    EXPECT_EQ(subKeys, 2u);
    RegCloseKey(opened);
}

// A key made unreadable for a test: its opens and those below it fail as
// asked, once or until stopped; a key that is not there stays missing and
// others are not touched.
TEST_F(RegistryFunctions, OpensOfAKeyMadeUnreadableFailOnceOrUntilStopped) {
    RegCloseKey(Create("A\\B"));
    RegCloseKey(Create("C"));
    HKEY before = nullptr;
    // Opened before any failure is armed; used below to show that a handle opened earlier keeps
    // working.
    ASSERT_EQ(RegOpenKeyExA(root_, "A", 0, KEY_READ, &before), ERROR_SUCCESS);
    const std::string key = "HKCU\\" + path_ + "\\A";
    // Arming a failure for a key that does not exist reports false.
    EXPECT_FALSE(winshim::testing::FailRegistryReads(("HKCU\\" + path_ + "\\Missing").c_str(), 0, true));
    const auto open = [this](const char* sub) {
        HKEY h = nullptr;
        const LONG rc = RegOpenKeyExA(root_, sub, 0, KEY_READ, &h);
        if (h) RegCloseKey(h);
        return rc;
    };
    struct Case {
        unsigned long error;
        bool once;
        LONG expected;
    };
    // When no error is given, the failing open reports access denied. The second case names its
    // own error and keeps failing until its scope ends.
    for (const Case& c : {Case{0, true, ERROR_ACCESS_DENIED}, Case{ERROR_CANTREAD, false, ERROR_CANTREAD}}) {
        SCOPED_TRACE(c.once ? "once" : "always");
        {
            winshim::testing::ScopedFailingRegistryReads failing(key.c_str(), c.error, c.once);
            ASSERT_TRUE(failing.armed());
            // C is a sibling of the failing key, so it opens normally.
            EXPECT_EQ(open("C"), ERROR_SUCCESS);
            // A path that does not exist still reports not found, and it does not use up a
            // once-only failure, as the next open shows.
            EXPECT_EQ(open("A\\Missing"), ERROR_FILE_NOT_FOUND);
            EXPECT_EQ(open("A\\B"), c.expected);
            // This is the lower-case spelling of the same key. Once the previous open has spent a
            // once-only failure, it succeeds; otherwise it fails as well.
            EXPECT_EQ(open("a"), c.once ? ERROR_SUCCESS : c.expected);
            EXPECT_EQ(open("A\\B"), c.once ? ERROR_SUCCESS : c.expected);
            HKEY h = nullptr;
            // RegOpenKeyA is subject to the same failure as RegOpenKeyExA.
            EXPECT_EQ(RegOpenKeyA(root_, "A", &h), c.once ? ERROR_SUCCESS : c.expected);
            if (h) RegCloseKey(h);
            // A handle opened before the key became unreadable reads on.
            DWORD count = 7;
            EXPECT_EQ(RegQueryInfoKeyA(before, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr, nullptr,
                                       nullptr, nullptr, nullptr),
                      ERROR_SUCCESS);
            // A has the one sub-key B, reported through the handle opened before the failure.
            EXPECT_EQ(count, 1u);
        }
        // Leaving the scope ends the failure, so the same open succeeds again.
        EXPECT_EQ(open("A\\B"), ERROR_SUCCESS);
    }
    RegCloseKey(before);
}

TEST_F(RegistryFunctions, PathErrors) {
    HKEY h = nullptr;
    struct Case {
        const char* path;
        LONG open;
        LONG create;
    } cases[] = {
        {"Missing", ERROR_FILE_NOT_FOUND, ERROR_SUCCESS},
        {"\\Leading", ERROR_BAD_PATHNAME, ERROR_BAD_PATHNAME},
        {"Double\\\\Separator", ERROR_BAD_PATHNAME, ERROR_BAD_PATHNAME},
    };
    for (const Case& c : cases) {
        // Missing only fails to open, and create makes it. Paths with a leading or doubled
        // backslash are refused by both calls.
        EXPECT_EQ(RegOpenKeyExA(root_, c.path, 0, KEY_READ, &h), c.open) << c.path;
        // From the second round on, h still holds the handle created in the previous round, so
        // this shows that a failed open writes null to its output.
        EXPECT_EQ(h, nullptr) << c.path;
        LONG rc = RegCreateKeyExA(root_, c.path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr);
        EXPECT_EQ(rc, c.create) << c.path;
        if (rc == ERROR_SUCCESS) RegCloseKey(h);
    }
    // An HKEY value that no call has handed out is refused by open and close alike.
    EXPECT_EQ(RegOpenKeyExA(reinterpret_cast<HKEY>(0x4321), "x", 0, KEY_READ, &h), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(reinterpret_cast<HKEY>(0x4321)), ERROR_INVALID_HANDLE);
}

TEST_F(RegistryFunctions, CreatingUnderAReadOnlyHandleWorksButWritingThroughItDoesNot) {
    HKEY readOnly = nullptr;
    // Opens the scratch key by full name for reading only.
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, path_.c_str(), 0, KEY_READ, &readOnly), ERROR_SUCCESS);
    HKEY child = nullptr;
    DWORD disposition = 0;
    // Creating a child through the read-only handle succeeds, and the child handle carries the
    // full access asked for in this call.
    EXPECT_EQ(RegCreateKeyExA(readOnly, "Child", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &child, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
    DWORD one = 1;
    EXPECT_EQ(RegSetValueExA(child, "v", 0, REG_DWORD, reinterpret_cast<BYTE*>(&one), 4), ERROR_SUCCESS);
    // The read-only handle itself can neither set nor delete values.
    EXPECT_EQ(RegSetValueExA(readOnly, "v", 0, REG_DWORD, reinterpret_cast<BYTE*>(&one), 4), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteValueA(readOnly, "v"), ERROR_ACCESS_DENIED);
    RegCloseKey(child);
    RegCloseKey(readOnly);
}

TEST_F(RegistryFunctions, ValuesOfEveryTypeRoundTrip) {
    HKEY h = Create("Values");
    struct Case {
        const char* name;
        DWORD type;
        std::vector<BYTE> data;
    } cases[] = {
        {"sz", REG_SZ, {'a', 'b', 'c', 0}},
        {"expand", REG_EXPAND_SZ, {'%', 'W', '%', 0}},
        {"multi", REG_MULTI_SZ, {'a', 0, 'b', 'c', 0, 0}},
        {"dword", REG_DWORD, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"qword", REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"binary", REG_BINARY, {0xAB, 0xC0}},
        {"empty binary", REG_BINARY, {}},
        {"none", REG_NONE, {9}},
        {"", REG_SZ, {'d', 'e', 'f', 0}},  // the default value
        {"high bytes", REG_SZ, {'c', 'a', 'f', 0xE9, 0x80, 0}},
    };
    for (const Case& c : cases)
        ASSERT_EQ(RegSetValueExA(h, c.name, 0, c.type, c.data.data(), static_cast<DWORD>(c.data.size())),
                  ERROR_SUCCESS)
            << c.name;
    for (const Case& c : cases) {
        DWORD type = 99, size = 0;
        // A null data pointer asks only for the type and stored size; the size must equal the
        // bytes written, and it is zero for the empty binary value.
        ASSERT_EQ(RegQueryValueExA(h, c.name, nullptr, &type, nullptr, &size), ERROR_SUCCESS) << c.name;
        EXPECT_EQ(type, c.type) << c.name;
        EXPECT_EQ(size, c.data.size()) << c.name;
        // The buffer is four bytes larger than needed, and size is passed as its whole capacity.
        // The call must still report the stored size, and only that many bytes are compared.
        std::vector<BYTE> buf(size + 4, 0x55);
        size = static_cast<DWORD>(buf.size());
        ASSERT_EQ(RegQueryValueExA(h, c.name, nullptr, &type, buf.data(), &size), ERROR_SUCCESS) << c.name;
        EXPECT_EQ(std::vector<BYTE>(buf.begin(), buf.begin() + size), c.data) << c.name;
    }
    RegCloseKey(h);
}

TEST_F(RegistryFunctions, QuerySizing) {
    HKEY h = Create("Sizing");
    SetString(h, "text", "hello");
    char small[3];
    DWORD size = sizeof small;
    // A 3-byte buffer for "hello" stored with its terminator gets ERROR_MORE_DATA and the needed
    // size of 6.
    EXPECT_EQ(RegQueryValueExA(h, "text", nullptr, nullptr, reinterpret_cast<BYTE*>(small), &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 6u);
    size = 0;
    // A missing value fails even when only its size is asked for.
    EXPECT_EQ(RegQueryValueExA(h, "missing", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    // A data buffer without a size pointer is refused.
    EXPECT_EQ(RegQueryValueExA(h, "text", nullptr, nullptr, reinterpret_cast<BYTE*>(small), nullptr),
              ERROR_INVALID_PARAMETER);

    // A string stored without its terminator is handed out with one, and
    // its size counts it; a buffer for the stored bytes alone is too small.
    ASSERT_EQ(RegSetValueExA(h, "bare", 0, REG_SZ, reinterpret_cast<const BYTE*>("xyz"), 3), ERROR_SUCCESS);
    char buf[8];
    std::memset(buf, 'Q', sizeof buf);
    size = sizeof buf;
    // Stored as 3 bytes and read back as 4: the call appends the terminator.
    EXPECT_EQ(RegQueryValueExA(h, "bare", nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 4u);
    // Byte 4 is still 'Q', so nothing was written past the added terminator.
    EXPECT_EQ(std::string(buf, 5), std::string("xyz\0Q", 5));
    std::memset(buf, 'Q', sizeof buf);
    // The buffer has room for the 3 stored bytes but not for the added terminator.
    size = 3;
    EXPECT_EQ(RegQueryValueExA(h, "bare", nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(buf[3], 'Q');  // never beyond the caller's buffer
    RegCloseKey(h);
}

TEST_F(RegistryFunctions, NamesAreCaseInsensitiveAndKeepTheirCase) {
    HKEY h = Create("MixedCase\\SubKey");
    SetString(h, "ValueName", "1");
    // This name differs from "ValueName" only in case, so it overwrites that value; enumeration
    // below still gives the name as first written.
    SetString(h, "VALUENAME", "2");  // the same value
    SetString(h, "caf\xE9", "3");
    char value[8];
    DWORD size = sizeof value;
    EXPECT_EQ(RegQueryValueExA(h, "valuename", nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size),
              ERROR_SUCCESS);
    EXPECT_STREQ(value, "2");
    size = sizeof value;
    // The non-ASCII name set above, asked for in another case, is matched through the code page's
    // case mapping.
    EXPECT_EQ(RegQueryValueExA(h, "CAF\xC9", nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size), ERROR_SUCCESS);
    EXPECT_STREQ(value, "3");
    char name[32];
    DWORD nameLen = sizeof name;
    ASSERT_EQ(RegEnumValueA(h, 0, name, &nameLen, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    // Only one value exists, and enumeration gives its name as first stored.
    EXPECT_STREQ(name, "ValueName");
    RegCloseKey(h);
    nameLen = sizeof name;
    ASSERT_EQ(RegEnumKeyExA(root_, 0, name, &nameLen, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_STREQ(name, "MixedCase");
    // The returned length counts the 9 characters of "MixedCase" without the terminator.
    EXPECT_EQ(nameLen, 9u);
}

TEST_F(RegistryFunctions, Enumeration) {
    HKEY h = Create("Enum");
    for (const char* k : {"beta", "Alpha", "gamma"}) RegCloseKey(Create(k, nullptr, h));
    for (const char* v : {"z", "a", "m"}) SetString(h, v, v);
    std::vector<std::string> keys, values;
    char name[32];
    // Both loops stop at ERROR_NO_MORE_ITEMS. len is reset each round because the call overwrites
    // it with the name's length.
    for (DWORD i = 0;; ++i) {
        DWORD len = sizeof name;
        LONG rc = RegEnumKeyExA(h, i, name, &len, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        ASSERT_EQ(rc, ERROR_SUCCESS);
        keys.push_back(name);
    }
    for (DWORD i = 0;; ++i) {
        DWORD len = sizeof name;
        LONG rc = RegEnumValueA(h, i, name, &len, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        ASSERT_EQ(rc, ERROR_SUCCESS);
        values.push_back(name);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"Alpha", "beta", "gamma"}));  // sorted
    EXPECT_EQ(values, (std::vector<std::string>{"z", "a", "m"}));          // in the order set
    DWORD len = 3;
    // A len of 3 holds neither "Alpha" nor its terminator, so the first sub-key name does not fit.
    EXPECT_EQ(RegEnumKeyExA(h, 0, name, &len, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    BYTE data[1];
    DWORD dataLen = sizeof data;
    len = sizeof name;
    // Value 0 is "z", stored as "z" plus its terminator. One data byte is too few, and dataLen
    // comes back as the 2 needed.
    EXPECT_EQ(RegEnumValueA(h, 0, name, &len, nullptr, nullptr, data, &dataLen), ERROR_MORE_DATA);
    EXPECT_EQ(dataLen, 2u);

    DWORD subKeys = 0, maxSubKey = 0, values_ = 0, maxName = 0, maxData = 0;
    ASSERT_EQ(RegQueryInfoKeyA(h, nullptr, nullptr, nullptr, &subKeys, &maxSubKey, nullptr, &values_, &maxName,
                               &maxData, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 3u);
    // The longest sub-key names, "Alpha" and "gamma", have 5 characters, counted without the
    // terminator; every value name has 1 character.
    EXPECT_EQ(maxSubKey, 5u);
    EXPECT_EQ(values_, 3u);
    EXPECT_EQ(maxName, 1u);
    EXPECT_EQ(maxData, 4u);  // "z" and its terminator as UTF-16
    RegCloseKey(h);
}

TEST_F(RegistryFunctions, Deletion) {
    HKEY h = Create("Del\\Child");
    RegCloseKey(h);
    EXPECT_EQ(RegDeleteKeyA(root_, "Del"), ERROR_ACCESS_DENIED);  // it still has a sub-key
    EXPECT_EQ(RegDeleteKeyA(root_, "Del\\Child"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyA(root_, "Del\\Child"), ERROR_FILE_NOT_FOUND);
    HKEY del = Create("Del");
    SetString(del, "v", "x");
    EXPECT_EQ(RegDeleteValueA(del, "v"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueA(del, "v"), ERROR_FILE_NOT_FOUND);
    // Deleting the key leaves the del handle open; it is used below.
    EXPECT_EQ(RegDeleteKeyA(root_, "Del"), ERROR_SUCCESS);
    // The handle outlives its key.
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExA(del, "v", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
    // Writes through the handle of the deleted key fail the same way as reads.
    EXPECT_EQ(RegSetValueExA(del, "v", 0, REG_SZ, reinterpret_cast<const BYTE*>(""), 1), ERROR_KEY_DELETED);
    // A key made afterwards is never reached through the old handle.
    HKEY fresh = Create("Fresh\\Child");
    // Fresh\Child is made after the deletion and must not be reached through del.
    RegCloseKey(fresh);
    EXPECT_EQ(RegQueryValueExA(del, "v", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
    char name[16];
    DWORD nameLen = sizeof name;
    // Enumeration through the handle also reports the key as deleted.
    EXPECT_EQ(RegEnumKeyExA(del, 0, name, &nameLen, nullptr, nullptr, nullptr, nullptr), ERROR_KEY_DELETED);
    // Closing the handle of a deleted key still succeeds.
    EXPECT_EQ(RegCloseKey(del), ERROR_SUCCESS);
    // An empty sub-key names the predefined key itself, and deleting it is refused.
    EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, ""), ERROR_ACCESS_DENIED);
}

// A path opened once is answered from memory afterwards: that memory must
// follow the keys as they are deleted and made again, in every spelling of
// the path and from a predefined key as from an open one.
TEST_F(RegistryFunctions, OpenedPathsFollowKeysDeletedAndMadeAgain) {
    // Full path of the test key below HKEY_CURRENT_USER, for the spellings that start from a
    // predefined key.
    const std::string full = path_ + "\\Again\\Key";
    // The value of "v" under a fresh open of subKey from parent; the open's
    // error in brackets when it fails.
    auto read = [](HKEY parent, const std::string& subKey) -> std::string {
        HKEY h = nullptr;
        const LONG rc = RegOpenKeyExA(parent, subKey.c_str(), 0, KEY_READ, &h);
        if (rc != ERROR_SUCCESS) return "[" + std::to_string(rc) + "]";
        char value[16] = {};
        DWORD size = sizeof value;
        const LONG query = RegQueryValueExA(h, "v", nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size);
        RegCloseKey(h);
        return query == ERROR_SUCCESS ? std::string(value) : "[" + std::to_string(query) + "]";
    };
    const std::string missing = "[" + std::to_string(ERROR_FILE_NOT_FOUND) + "]";
    struct Spelling {
        HKEY parent;
        std::string subKey;
    };
    // Five ways to name one key: from root_ in two cases and with a trailing backslash, from
    // HKEY_CURRENT_USER by full path, and from HKEY_USERS under the user's SID.
    const std::vector<Spelling> spellings = {
        {root_, "Again\\Key"}, {root_, "AGAIN\\key"}, {root_, "Again\\Key\\"},
        {HKEY_CURRENT_USER, full}, {HKEY_USERS, winshim::Machine().userSid + "\\" + full},
    };
    // Each spelling is read twice, so the second read is answered from what the first open
    // remembered.
    for (int twice = 0; twice < 2; ++twice)
        for (const Spelling& s : spellings) EXPECT_EQ(read(s.parent, s.subKey), missing) << s.subKey;

    HKEY first = Create("Again\\Key");
    SetString(first, "v", "first");
    for (int twice = 0; twice < 2; ++twice)
        for (const Spelling& s : spellings) EXPECT_EQ(read(s.parent, s.subKey), "first") << s.subKey;

    ASSERT_EQ(RegDeleteKeyA(root_, "Again\\Key"), ERROR_SUCCESS);
    // Right after the deletion, every spelling must report not found, including those already
    // remembered as existing.
    for (const Spelling& s : spellings) EXPECT_EQ(read(s.parent, s.subKey), missing) << s.subKey;
    HKEY second = Create("Again\\Key");
    SetString(second, "v", "second");
    for (int twice = 0; twice < 2; ++twice)
        for (const Spelling& s : spellings) EXPECT_EQ(read(s.parent, s.subKey), "second") << s.subKey;
    // The handle of the deleted key never reaches the new one.
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExA(first, "v", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
    RegCloseKey(first);
    RegCloseKey(second);

    // A path that is wrong stays wrong however often it is asked for.
    HKEY h = nullptr;
    for (int twice = 0; twice < 2; ++twice) {
        EXPECT_EQ(RegOpenKeyExA(root_, "\\Again", 0, KEY_READ, &h), ERROR_BAD_PATHNAME);
        EXPECT_EQ(RegOpenKeyExA(root_, "Again\\\\Key", 0, KEY_READ, &h), ERROR_BAD_PATHNAME);
        EXPECT_EQ(h, nullptr);
    }
}

// Names outside ASCII are found in any case of the code page, from the
// second open as from the first.
TEST_F(RegistryFunctions, OpenedPathsOutsideAsciiFollowTheCodePage) {
    // Makes two levels whose names hold bytes above 127.
    HKEY h = Create("Caf\xE9\\\xC9t\xE9");
    SetString(h, "v", "x");
    RegCloseKey(h);
    for (int twice = 0; twice < 2; ++twice)
        for (const char* spelling : {"Caf\xE9\\\xC9t\xE9", "CAF\xC9\\\xE9T\xC9"}) {
            HKEY opened = nullptr;
            ASSERT_EQ(RegOpenKeyExA(root_, spelling, 0, KEY_READ, &opened), ERROR_SUCCESS) << spelling;
            char value[4] = {};
            DWORD size = sizeof value;
            // The value name "V" matches "v" written in another case.
            EXPECT_EQ(RegQueryValueExA(opened, "V", nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size),
                      ERROR_SUCCESS);
            EXPECT_STREQ(value, "x");
            RegCloseKey(opened);
        }
}

// Closed handles are used again for new ones inside the layer; a closed
// handle itself never works again, and each new one reaches its own key.
TEST_F(RegistryFunctions, ClosedHandlesStayClosed) {
    std::vector<HKEY> closed;
    // Forty rounds cycle through the names K0, K1 and K2, so each name is made once and then
    // reopened. Every round's handle is closed before the next round starts.
    for (int i = 0; i < 40; ++i) {
        const std::string name = "K" + std::to_string(i % 3);
        HKEY h = Create(name.c_str());
        SetString(h, "v", name);
        char value[8] = {};
        DWORD size = sizeof value;
        ASSERT_EQ(RegQueryValueExA(h, "v", nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size), ERROR_SUCCESS);
        EXPECT_EQ(std::string(value), name);
        // Each new handle value differs from every handle closed before it.
        for (HKEY old : closed) ASSERT_NE(old, h);
        ASSERT_EQ(RegCloseKey(h), ERROR_SUCCESS);
        closed.push_back(h);
    }
    for (HKEY old : closed) {
        DWORD size = 0;
        // Every closed handle is refused, even though its key still exists.
        EXPECT_EQ(RegQueryValueExA(old, "v", nullptr, nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegCloseKey(old), ERROR_INVALID_HANDLE);
    }
}

TEST_F(RegistryFunctions, PredefinedKeysMapAsOnWindows) {
    HKEY h = Create("Mapped");
    SetString(h, "v", "user");
    RegCloseKey(h);
    // The SID of the image's user, under which HKEY_USERS holds the current user's keys.
    std::string sid = winshim::Machine().userSid;
    ASSERT_FALSE(sid.empty());
    HKEY viaUsers = nullptr;
    // The same key is reached through HKEY_USERS and the SID.
    EXPECT_EQ(RegOpenKeyExA(HKEY_USERS, (sid + "\\" + path_ + "\\Mapped").c_str(), 0, KEY_READ, &viaUsers),
              ERROR_SUCCESS);
    RegCloseKey(viaUsers);

    HKEY cls = nullptr;
    ASSERT_EQ(RegCreateKeyA(HKEY_CLASSES_ROOT, ".winshimtest", &cls), ERROR_SUCCESS);
    RegCloseKey(cls);
    HKEY viaMachine = nullptr;
    // A key made below HKEY_CLASSES_ROOT is found under HKEY_LOCAL_MACHINE\Software\Classes, here
    // asked for in another case.
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Classes\\.WinshimTest", 0, KEY_READ, &viaMachine),
              ERROR_SUCCESS);
    RegCloseKey(viaMachine);

    // RegOpenKeyA without a sub-key hands back the handle given.
    HKEY same = nullptr;
    EXPECT_EQ(RegOpenKeyA(root_, nullptr, &same), ERROR_SUCCESS);
    EXPECT_EQ(same, root_);
}

TEST_F(RegistryFunctions, RemoteRegistries) {
    HKEY local = nullptr;
    // A null computer name connects to the local registry.
    EXPECT_EQ(RegConnectRegistryA(nullptr, HKEY_LOCAL_MACHINE, &local), ERROR_SUCCESS);
    RegCloseKey(local);
    // The image's own computer name, with the leading double backslash, also connects locally.
    std::string self = "\\\\" + winshim::Machine().computerName;
    EXPECT_EQ(RegConnectRegistryA(self.c_str(), HKEY_LOCAL_MACHINE, &local), ERROR_SUCCESS);
    RegCloseKey(local);

    HKEY remote = nullptr;
    // An unknown computer name reports ERROR_BAD_NETPATH.
    EXPECT_EQ(RegConnectRegistryA("\\\\NOSUCHHOST", HKEY_LOCAL_MACHINE, &remote), ERROR_BAD_NETPATH);

    // Another computer is an image of its own under network/.
    std::string other = testsupport::AddNetworkComputer(winshim::ImageRoot(), "PEER");
    // AddNetworkComputer returns an empty string on failure. Otherwise the result is the new
    // computer's image, whose facts are read here so they can be written back changed at the end.
    ASSERT_FALSE(other.empty());
    winshim::MachineFacts facts;
    ASSERT_TRUE(winshim::ReadMachineFacts(other, facts));

    // The computer name matches even in another case than the one it was added with.
    ASSERT_EQ(RegConnectRegistryA("\\\\peer", HKEY_LOCAL_MACHINE, &remote), ERROR_SUCCESS);
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(remote, "Software\\RemoteOnly", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    RegCloseKey(remote);
    // The key made on PEER is not in the local registry.
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\RemoteOnly", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    // Handles of the two computers by turns: each reaches its own registry.
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(RegConnectRegistryA("\\\\peer", HKEY_LOCAL_MACHINE, &remote), ERROR_SUCCESS);
        EXPECT_EQ(RegOpenKeyExA(remote, "Software\\RemoteOnly", 0, KEY_READ, &key), ERROR_SUCCESS);
        RegCloseKey(key);
        RegCloseKey(remote);
        // An empty sub-key opens a new handle to the scratch key itself; the open through it below
        // shows that the local registry is reached, not PEER's.
        EXPECT_EQ(RegOpenKeyExA(root_, "", 0, KEY_READ, &key), ERROR_SUCCESS);
        EXPECT_EQ(RegOpenKeyExA(key, "Software\\RemoteOnly", 0, KEY_READ, &remote), ERROR_FILE_NOT_FOUND);
        RegCloseKey(key);
    }
    // A remote connection to HKEY_CURRENT_USER is refused with ERROR_INVALID_HANDLE.
    EXPECT_EQ(RegConnectRegistryA("PEER", HKEY_CURRENT_USER, &remote), ERROR_INVALID_HANDLE);

    // Marking PEER unreachable in its stored facts makes the next connection fail as it does for
    // an unknown host.
    facts.reachable = false;
    ASSERT_TRUE(winshim::WriteMachineFacts(other, facts));
    EXPECT_EQ(RegConnectRegistryA("PEER", HKEY_USERS, &remote), ERROR_BAD_NETPATH);
}

}  // namespace

namespace {

// The access list of a key as (SID text, mask, flags) triples.
struct Entry {
    // The SID as ConvertSidToStringSidA writes it, or empty when that conversion gives nothing.
    std::string sid;
    ACCESS_MASK mask;
    // Flags from the entry's header, such as INHERITED_ACE.
    BYTE flags;
    bool operator==(const Entry& o) const { return sid == o.sid && mask == o.mask && flags == o.flags; }
};

// Reads the DACL of key and returns its entries in list order, reading every entry as an
// access-allowed entry. On the way it checks the size rules of RegGetKeySecurity: a null buffer
// and a buffer one byte short both fail and report the full size.
std::vector<Entry> KeyAccessList(HKEY key) {
    DWORD size = 0;
    EXPECT_EQ(RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, nullptr, &size), ERROR_INSUFFICIENT_BUFFER);
    std::vector<BYTE> sd(size);
    DWORD small = size - 1;
    EXPECT_EQ(RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, sd.data(), &small), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(small, size);
    EXPECT_EQ(RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, sd.data(), &size), ERROR_SUCCESS);
    BOOL present = FALSE, defaulted = FALSE;
    PACL acl = nullptr;
    EXPECT_TRUE(GetSecurityDescriptorDacl(sd.data(), &present, &acl, &defaulted));
    std::vector<Entry> entries;
    // When there is no DACL, or a null one, the result is an empty list.
    if (!present || !acl) return entries;
    for (DWORD i = 0; i < acl->AceCount; ++i) {
        void* ace = nullptr;
        if (!GetAce(acl, i, &ace)) break;
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        char* text = nullptr;
        ConvertSidToStringSidA(&allowed->SidStart, &text);
        entries.push_back(Entry{text ? text : "", allowed->Mask, allowed->Header.AceFlags});
        // The SID text has already been copied into the entry, so its memory is released here.
        LocalFree(text);
    }
    return entries;
}

// A descriptor whose list holds one entry: Everyone, full control, not inherited.
struct EveryoneDescriptor {
    // Builds the Everyone SID, a one-entry ACL from it, and a descriptor holding that ACL. Because
    // sa points at the descriptor, sa is usable only while this object lives.
    EveryoneDescriptor() {
        SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
        EXPECT_TRUE(AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &sid));
        EXPLICIT_ACCESS_A ea{};
        ea.grfAccessPermissions = KEY_ALL_ACCESS;
        ea.grfAccessMode = SET_ACCESS;
        ea.grfInheritance = NO_INHERITANCE;
        ea.Trustee.TrusteeForm = TRUSTEE_IS_SID;
        ea.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
        ea.Trustee.ptstrName = static_cast<LPSTR>(sid);
        EXPECT_EQ(SetEntriesInAclA(1, &ea, nullptr, &acl), static_cast<DWORD>(ERROR_SUCCESS));
        // LPTR gives zeroed memory of the minimum descriptor size, which
        // InitializeSecurityDescriptor then fills in.
        sd = LocalAlloc(LPTR, SECURITY_DESCRIPTOR_MIN_LENGTH);
        EXPECT_TRUE(InitializeSecurityDescriptor(sd, SECURITY_DESCRIPTOR_REVISION));
        EXPECT_TRUE(SetSecurityDescriptorDacl(sd, TRUE, acl, FALSE));
        sa.nLength = sizeof sa;
        sa.lpSecurityDescriptor = sd;
        sa.bInheritHandle = FALSE;
    }
    ~EveryoneDescriptor() {
        FreeSid(sid);
        LocalFree(acl);
        LocalFree(sd);
    }
    PSID sid = nullptr;
    PACL acl = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    // Passed to RegCreateKeyExA to make a key with this descriptor.
    SECURITY_ATTRIBUTES sa{};
};

TEST_F(RegistryFunctions, KeySecurityOfNewKeys) {
    EveryoneDescriptor everyone;
    // S-1-1-0 is the SID text for Everyone. The mask and flags match what the descriptor was built
    // with, and flags of 0 mean the entry is not inherited.
    const std::vector<Entry> kEveryoneOnly = {{"S-1-1-0", KEY_ALL_ACCESS, 0}};

    // Explicit: exactly the list given, nothing inherited.
    HKEY open = nullptr;
    ASSERT_EQ(RegCreateKeyExA(root_, "Open", 0, nullptr, 0, KEY_ALL_ACCESS, &everyone.sa, &open, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(KeyAccessList(open), kEveryoneOnly);

    // Default security: the parent's inheritable entries, marked inherited.
    // The Everyone entry is not inheritable, so a child of "Open" gets none of it.
    HKEY child = Create("Child", nullptr, open);
    for (const Entry& e : KeyAccessList(child)) EXPECT_NE(e.sid, "S-1-1-0");
    RegCloseKey(child);

    // Copying the list to another key, as cloning a parent's access does.
    HKEY other = Create("Other");
    std::vector<Entry> before = KeyAccessList(other);
    ASSERT_FALSE(before.empty());
    // A key made with default security holds only inherited entries.
    for (const Entry& e : before) EXPECT_TRUE(e.flags & INHERITED_ACE) << e.sid;
    DWORD size = 0;
    // Asks for the needed size first, then reads the descriptor of Open into a buffer of that
    // size.
    RegGetKeySecurity(open, DACL_SECURITY_INFORMATION, nullptr, &size);
    std::vector<BYTE> sd(size);
    ASSERT_EQ(RegGetKeySecurity(open, DACL_SECURITY_INFORMATION, sd.data(), &size), ERROR_SUCCESS);
    // Writing that descriptor to Other replaces its inherited entries with the single Everyone
    // entry.
    ASSERT_EQ(RegSetKeySecurity(other, DACL_SECURITY_INFORMATION, sd.data()), ERROR_SUCCESS);
    EXPECT_EQ(KeyAccessList(other), kEveryoneOnly);
    RegCloseKey(other);

    // A handle without the right to change the list may not.
    HKEY readOnly = nullptr;
    ASSERT_EQ(RegOpenKeyExA(root_, "Open", 0, KEY_READ, &readOnly), ERROR_SUCCESS);
    EXPECT_EQ(RegSetKeySecurity(readOnly, DACL_SECURITY_INFORMATION, sd.data()), ERROR_ACCESS_DENIED);
    HKEY noRead = nullptr;
    ASSERT_EQ(RegOpenKeyExA(root_, "Open", 0, KEY_SET_VALUE, &noRead), ERROR_SUCCESS);
    size = 0;
    // Reading the access list needs read rights, so a handle with KEY_SET_VALUE alone is denied.
    EXPECT_EQ(RegGetKeySecurity(noRead, DACL_SECURITY_INFORMATION, nullptr, &size), ERROR_ACCESS_DENIED);
    RegCloseKey(noRead);
    RegCloseKey(readOnly);
    RegCloseKey(open);
}

TEST_F(RegistryFunctions, AccessListsSurviveAnotherProcessView) {
    // What one connection stores, a fresh connection reads back the same.
    EveryoneDescriptor everyone;
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(root_, "Stored", 0, nullptr, 0, KEY_ALL_ACCESS, &everyone.sa, &key, nullptr),
              ERROR_SUCCESS);
    std::vector<Entry> written = KeyAccessList(key);
    RegCloseKey(key);
    // After the reset, root_'s handle is no longer valid, so the key is reopened by full path and
    // its list read again.
    winshim::ResetLayerState();
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, (path_ + "\\Stored").c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
    // The list read again must match the written one entry for entry, flags included.
    EXPECT_EQ(KeyAccessList(key), written);
    RegCloseKey(key);
    root_ = nullptr;  // its handle went with the reset
}

}  // namespace
