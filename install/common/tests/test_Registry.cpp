/*
 * Exercises the Registry class against machine images. Each test gets a fresh image with version
 * values written into it and a LogCapture whose lines it compares exactly. The tests cover how
 * short root names such as HKLM and HKCR resolve, locally and on another computer reached through
 * RegConnectRegistryA, and how values of each supported type are read, formatted and written. They
 * also cover the hexToBinary and readMultiString helpers, presence that tells missing from
 * unreadable, the walks that create, prune and remove key trees, the guards that keep keys and
 * values of Windows, and the 32-bit view node on 64-bit images.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "MachineImage.h"
#include "Registry.h"
#include "RegistryTestUtil.h"
#include "winshim/image.h"
#include "winshim/testing.h"

using testutil::GetRawValue;
using testutil::KeyPresent;
using testutil::KeyTree;
using testutil::MakeKey;
using testutil::SetDwordValue;
using testutil::SetRawValue;
using testutil::SetTextValue;

namespace {

using Lines = std::vector<std::string>;

// A fresh image holding the version values of Windows XP, which key creation
// asks for.
struct XPImage {
    // The image member is constructed before this body runs, so the version values are written
    // into this object's own fresh image.
    XPImage() { testutil::WriteWindowsNTVersion("5.1", "Service Pack 2"); }
    testsupport::MachineImage image;
};

// A key with a value in it, so that walks that climb the path stop there.
void MakeAnchor(const std::string& key) { ASSERT_TRUE(SetTextValue(HKEY_LOCAL_MACHINE, key, "keep", "1")); }

// Every test works in an image of its own and checks the log lines it causes.
class RegistryTest : public ::testing::Test {
protected:
    // Another computer on the network: an image of its own under network/.
    std::string MakePeer(const std::string& name, bool reachable = true) {
        // Adds a computer of this name to the image's network. With reachable false it is known
        // but connections to it fail, as the out-of-reach tests show.
        return testsupport::AddNetworkComputer(xp.image.root(), name, "2000", reachable);
    }

    XPImage xp;
    testutil::LogCapture log;
};

TEST_F(RegistryTest, RootNamesAreFoundWithoutRegardToCase) {
    ASSERT_TRUE(MakeKey(HKEY_LOCAL_MACHINE, "Software\\Probe"));
    ASSERT_TRUE(MakeKey(HKEY_USERS, "Probe"));
    ASSERT_TRUE(MakeKey(HKEY_CURRENT_USER, "Software\\Probe"));
    ASSERT_TRUE(MakeKey(HKEY_CURRENT_CONFIG, "Probe"));
    ASSERT_TRUE(MakeKey(HKEY_LOCAL_MACHINE, "Software\\Classes\\Probe"));
    // Each case names a root as text, the key to look for, whether it should be found and the
    // exact log lines expected.
    struct Case {
        const char* root;
        const char* key;
        bool found;
        Lines log;
    } cases[] = {
        {"HKLM", "Software\\Probe", true, {}},
        {"hklm", "Software\\Probe", true, {}},
        {"HkLm", "software\\probe", true, {}},
        {"HKU", "Probe", true, {}},
        {"hku", "Probe", true, {}},
        {"HKCU", "Software\\Probe", true, {}},
        {"hkcu", "Software\\Probe", true, {}},
        {"HKCC", "Probe", true, {}},
        {"hkcc", "Probe", true, {}},
        {"HKCR", "Probe", true, {}},
        {"hkcr", "Probe", true, {}},
        {"HKLM", "Software\\Missing", false, {}},
        {"HKEY_LOCAL_MACHINE", "Software\\Probe", false, {"Registry::getRootKey: invalid root key HKEY_LOCAL_MACHINE"}},
        {"HKLMX", "Software\\Probe", false, {"Registry::getRootKey: invalid root key HKLMX"}},
        {"", "Software\\Probe", false, {"Registry::getRootKey: invalid root key "}},
        {nullptr, "Software\\Probe", false, {"Registry::getRootKey: invalid root key "}},
    };
    // Only the short forms HKLM, HKU, HKCU, HKCC and HKCR are accepted, in any case. The long
    // HKEY_ name, a longer text, an empty string and a null root each fail with one log line, null
    // logging an empty name. A missing key under a valid root fails silently.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.root ? c.root : "(null)");
        log.Clear();
        // A Registry made without a computer name works on the local image.
        Registry registry;
        EXPECT_EQ(registry.KeyExists(c.root, c.key), c.found);
        EXPECT_EQ(log.Lines(), c.log);
    }
}

TEST_F(RegistryTest, ClassesRootIsTheClassesKeyOfTheMachine) {
    ASSERT_TRUE(MakeKey(HKEY_LOCAL_MACHINE, "Software\\Classes"));
    Registry registry;
    RegistryValue value;
    value.kind = RegistryValue::Text;
    value.text = "Document";
    ASSERT_TRUE(registry.CreateKey("HKCR", ".abc", true));
    ASSERT_TRUE(registry.WriteValue("HKCR", ".abc", "", value));
    // A write under HKCR reaches HKLM\Software\Classes. The 9 bytes are 'Document' and its
    // terminator.
    EXPECT_EQ(GetRawValue(HKEY_LOCAL_MACHINE, "Software\\Classes\\.abc", "").bytes, std::string("Document", 9));
    EXPECT_EQ(registry.ReadString("HKCR", ".abc", ""), "Document");
    EXPECT_TRUE(registry.DeleteKeyTree("HKCR", ".abc"));
    EXPECT_FALSE(KeyPresent(HKEY_LOCAL_MACHINE, "Software\\Classes\\.abc"));
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(RegistryTest, RemoteComputerIsReadThroughItsOwnRegistry) {
    MakePeer("PEER");
    HKEY peerMachine = nullptr, peerUsers = nullptr;
    ASSERT_EQ(RegConnectRegistryA("PEER", HKEY_LOCAL_MACHINE, &peerMachine), ERROR_SUCCESS);
    ASSERT_EQ(RegConnectRegistryA("PEER", HKEY_USERS, &peerUsers), ERROR_SUCCESS);
    // Values are written through handles to the peer's own hives, so none of them exist on the
    // local computer.
    ASSERT_TRUE(SetTextValue(peerMachine, "Software\\Peer", "Name", "on the peer"));
    ASSERT_TRUE(SetTextValue(peerMachine, "Software\\Classes\\PeerClass", "", "class"));
    ASSERT_TRUE(SetTextValue(peerUsers, "PeerUser", "Name", "user hive"));
    RegCloseKey(peerMachine);
    RegCloseKey(peerUsers);
    ASSERT_TRUE(MakeKey(HKEY_CURRENT_USER, "Software\\Probe"));
    ASSERT_TRUE(MakeKey(HKEY_CURRENT_CONFIG, "Probe"));

    // The computer may be named in any case and with a leading '\\'. Each spelling reaches the
    // peer's HKLM and HKU, and HKCR reads the peer's HKLM\Software\Classes.
    for (const char* name : {"PEER", "peer", "\\\\PEER"}) {
        SCOPED_TRACE(name);
        Registry registry(name);
        EXPECT_EQ(registry.ReadString("HKLM", "Software\\Peer", "Name"), "on the peer");
        EXPECT_EQ(registry.ReadString("HKU", "PeerUser", "Name"), "user hive");
        EXPECT_EQ(registry.ReadString("HKCR", "PeerClass", ""), "class");
        // The current user and configuration exist only on the local computer.
        EXPECT_FALSE(registry.KeyExists("HKCU", "Software\\Probe"));
        EXPECT_FALSE(registry.KeyExists("HKCC", "Probe"));
        // CreateKey under HKCU fails for a remote computer too, without a log line.
        EXPECT_FALSE(registry.CreateKey("HKCU", "Software\\Other", true));
    }
    EXPECT_TRUE(log.Lines().empty());

    Registry registry("PEER");
    // setMachine with an empty name returns to the local computer, where Software\Peer does not
    // exist but HKCU does. Setting the peer again reaches it once more.
    registry.setMachine("");
    EXPECT_EQ(registry.ReadString("HKLM", "Software\\Peer", "Name"), "");
    EXPECT_TRUE(registry.KeyExists("HKCU", "Software\\Probe"));
    registry.setMachine("peer");
    EXPECT_EQ(registry.ReadString("HKLM", "Software\\Peer", "Name"), "on the peer");
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(RegistryTest, ComputerOutOfReachLogsOncePerRootAndEveryOperationFails) {
    MakePeer("ASLEEP", false);
    // Error 53 is logged for each root that must be fetched from the far computer. HKCU fails
    // without a line, as only the local computer has it. A computer that is registered but out of
    // reach logs the same error as an unknown one.
    struct Case {
        const char* machine;
        const char* root;
        Lines log;
    } cases[] = {
        {"NOSUCHHOST", "HKLM", {"Registry::getRemoteKey: could not access computer NOSUCHHOST (error 53)"}},
        {"NOSUCHHOST", "HKU", {"Registry::getRemoteKey: could not access computer NOSUCHHOST (error 53)"}},
        {"NOSUCHHOST", "HKCR", {"Registry::getRemoteKey: could not access computer NOSUCHHOST (error 53)"}},
        {"NOSUCHHOST", "HKCU", {}},
        {"ASLEEP", "HKLM", {"Registry::getRemoteKey: could not access computer ASLEEP (error 53)"}},
    };
    RegistryValue text;
    text.kind = RegistryValue::Text;
    text.text = "x";
    // Every operation the class offers, each run below on a fresh Registry, so the expected log
    // line is the one caused by that call alone.
    const std::vector<std::function<bool(Registry&, const char*)>> operations = {
        [](Registry& r, const char* root) { return r.KeyExists(root, "Software"); },
        [](Registry& r, const char* root) { return r.ValueExists(root, "Software", "v"); },
        [](Registry& r, const char* root) { return r.isKeyEmpty(root, "Software\\Empty"); },
        [](Registry& r, const char* root) {
            RegistryValue value;
            return r.ReadValue(root, "Software", "v", value);
        },
        [](Registry& r, const char* root) { return !r.ReadString(root, "Software", "v").empty(); },
        [&text](Registry& r, const char* root) { return r.WriteValue(root, "Software", "v", text); },
        [](Registry& r, const char* root) { return r.DeleteValue(root, "Software", "v"); },
        [](Registry& r, const char* root) { return r.CreateKey(root, "Software\\New", true); },
        [](Registry& r, const char* root) { return r.CreateKey(root, "Software\\New", false); },
        [](Registry& r, const char* root) { return r.DeleteEmptyKey(root, "Software\\Empty", true); },
        [](Registry& r, const char* root) { return r.DeleteEmptyKeys(root, "Software"); },
        [](Registry& r, const char* root) { return r.DeleteKeyTree(root, "Software"); },
    };
    for (const Case& c : cases) {
        for (size_t i = 0; i < operations.size(); ++i) {
            SCOPED_TRACE(std::string(c.machine) + " " + c.root + " operation " + std::to_string(i));
            log.Clear();
            Registry registry(c.machine);
            // Every operation returns false, the removals and the read of a string included.
            EXPECT_FALSE(operations[i](registry, c.root));
            EXPECT_EQ(log.Lines(), c.log);
        }
    }
}

TEST_F(RegistryTest, ReadValueGivesKindAndDataOfTheSupportedTypes) {
    const std::string key = "Software\\Values";
    // Each case stores raw bytes of a type and reads them back. value starts with kind -1 and
    // strings {"earlier"} to show what ReadValue leaves alone: multi-string reads append to
    // strings, and a read of no data keeps kind -1. An unsupported type sets None and logs its
    // type number, 3 for REG_BINARY and 11 for REG_QWORD.
    struct Case {
        const char* name;
        DWORD type;
        std::string bytes;
        bool ok;
        int kind;
        DWORD number;
        std::string text;
        std::vector<std::string> strings;  // after "earlier", which the read keeps
        Lines log;
    } cases[] = {
        {"Text", REG_SZ, std::string("text\0", 5), true, RegistryValue::Text, 0, "text", {"earlier"}, {}},
        {"", REG_SZ, std::string("default\0", 8), true, RegistryValue::Text, 0, "default", {"earlier"}, {}},
        // Stored without a terminator: the text is the data, and nothing more.
        {"Unterminated", REG_SZ, "abc", true, RegistryValue::Text, 0, "abc", {"earlier"}, {}},
        {"EmbeddedNul", REG_SZ, std::string("ab\0cd\0", 6), true, RegistryValue::Text, 0, "ab", {"earlier"}, {}},
        {"Expand", REG_EXPAND_SZ, std::string("%TEMP%\\x\0", 9), true, RegistryValue::ExpandText, 0, "%TEMP%\\x",
         {"earlier"}, {}},
        {"Number", REG_DWORD, std::string("\x78\x56\x34\x12", 4), true, RegistryValue::Number, 0x12345678, "",
         {"earlier"}, {}},
        {"Multi", REG_MULTI_SZ, std::string("one\0two\0\0", 9), true, RegistryValue::MultiString, 0, "",
         {"earlier", "one", "two"}, {}},
        {"MultiUnterminated", REG_MULTI_SZ, std::string("one\0two", 7), true, RegistryValue::MultiString, 0, "",
         {"earlier", "one", "two"}, {}},
        {"MultiStopsAtEmpty", REG_MULTI_SZ, std::string("one\0\0two\0\0", 10), true, RegistryValue::MultiString, 0,
         "", {"earlier", "one"}, {}},
        {"Binary", REG_BINARY, "\x01\x02", false, RegistryValue::None, 0, "", {"earlier"},
         {"Registry::ReadValue: registry entry Binary had unsupported data type 3"}},
        {"Quad", REG_QWORD, std::string(8, '\x01'), false, RegistryValue::None, 0, "", {"earlier"},
         {"Registry::ReadValue: registry entry Quad had unsupported data type 11"}},
        // No data reads as no value, without a log line.
        {"NoData", REG_SZ, "", false, -1, 0, "", {"earlier"}, {}},
    };
    // All values are stored in one key first, so each read runs with its neighbours present.
    for (const Case& c : cases) ASSERT_TRUE(SetRawValue(HKEY_LOCAL_MACHINE, key, c.name, c.type, c.bytes));
    Registry registry;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.Clear();
        RegistryValue value;
        value.kind = -1;
        value.strings = {"earlier"};
        EXPECT_EQ(registry.ReadValue("HKLM", key.c_str(), c.name, value), c.ok);
        EXPECT_EQ(value.kind, c.kind);
        // REG_DWORD bytes are little-endian: 78 56 34 12 reads as 0x12345678.
        EXPECT_EQ(value.number, c.number);
        EXPECT_EQ(value.text, c.text);
        EXPECT_EQ(std::vector<std::string>(value.strings.begin(), value.strings.end()), c.strings);
        EXPECT_EQ(log.Lines(), c.log);
    }

    log.Clear();
    RegistryValue value;
    // A missing value or a missing key fails without a log line.
    EXPECT_FALSE(registry.ReadValue("HKLM", key.c_str(), "Missing", value));
    EXPECT_FALSE(registry.ReadValue("HKLM", "Software\\MissingKey", "Text", value));
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(RegistryTest, ReadStringFormatsNumbersAndGivesTextsAsStored) {
    const std::string key = "Software\\Strings";
    struct Case {
        const char* name;
        DWORD type;
        std::string bytes;
        const char* text;
    } cases[] = {
        {"AllBits", REG_DWORD, std::string(4, '\xFF'), "-1"},
        {"Small", REG_DWORD, std::string("\x2A\0\0\0", 4), "42"},
        {"Text", REG_SZ, std::string("hello\0", 6), "hello"},
        {"Unterminated", REG_SZ, "hello", "hello"},
        {"Expand", REG_EXPAND_SZ, std::string("%SystemRoot%\\x\0", 15), "%SystemRoot%\\x"},
        {"Multi", REG_MULTI_SZ, std::string("a\0b\0\0", 5), ""},
        {"Binary", REG_BINARY, "\xAB", ""},
    };
    for (const Case& c : cases) ASSERT_TRUE(SetRawValue(HKEY_LOCAL_MACHINE, key, c.name, c.type, c.bytes));
    Registry registry;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // DWORD values are printed as signed decimal, so all bits set gives '-1' and 2A 00 00 00
        // gives '42'. Texts come back as stored, with %SystemRoot% left unexpanded, and
        // multi-string or binary values give an empty string.
        EXPECT_EQ(registry.ReadString("HKLM", key.c_str(), c.name), c.text);
    }
    EXPECT_EQ(registry.ReadString("HKLM", key.c_str(), "Missing"), "");
    EXPECT_EQ(registry.ReadString("HKLM", "Software\\MissingKey", "Text"), "");
}

TEST_F(RegistryTest, WriteValueStoresEachKindWithItsType) {
    const std::string key = "Software\\Written";
    ASSERT_TRUE(MakeKey(HKEY_LOCAL_MACHINE, key));
    // Text is written with its terminator, so an empty text is one zero byte. BinaryHex text goes
    // through hexToBinary, 'ABC' becoming AB C0. MultiString, None and any unknown kind are
    // refused with a log line, and nothing is stored.
    struct Case {
        const char* name;
        int kind;
        DWORD number;
        const char* text;
        bool ok;
        DWORD type;
        std::string bytes;
        Lines log;
    } cases[] = {
        {"Number", RegistryValue::Number, 0x12345678, "", true, REG_DWORD, std::string("\x78\x56\x34\x12", 4), {}},
        {"Text", RegistryValue::Text, 0, "text", true, REG_SZ, std::string("text\0", 5), {}},
        {"EmptyText", RegistryValue::Text, 0, "", true, REG_SZ, std::string("\0", 1), {}},
        {"", RegistryValue::Text, 0, "default", true, REG_SZ, std::string("default\0", 8), {}},
        {"Expand", RegistryValue::ExpandText, 0, "%TEMP%", true, REG_EXPAND_SZ, std::string("%TEMP%\0", 7), {}},
        {"Binary", RegistryValue::BinaryHex, 0, "ABC", true, REG_BINARY, "\xAB\xC0", {}},
        {"BinaryEmpty", RegistryValue::BinaryHex, 0, "", true, REG_BINARY, "", {}},
        {"Multi", RegistryValue::MultiString, 0, "a", false, REG_NONE, "",
         {"Registry::WriteValue: unsupported registry type Reg_Multi_String"}},
        {"None", RegistryValue::None, 0, "a", false, REG_NONE, "",
         {"Registry::WriteValue: unsupported registry type 0"}},
        {"Seven", 7, 0, "a", false, REG_NONE, "", {"Registry::WriteValue: unsupported registry type 7"}},
    };
    Registry registry;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.Clear();
        RegistryValue value;
        value.kind = c.kind;
        value.number = c.number;
        value.text = c.text;
        EXPECT_EQ(registry.WriteValue("HKLM", key.c_str(), c.name, value), c.ok);
        // The stored data is read back raw, so type and exact bytes are compared rather than what
        // ReadValue would make of them.
        testutil::RawValue stored = GetRawValue(HKEY_LOCAL_MACHINE, key, c.name);
        EXPECT_EQ(stored.found, c.ok);
        if (c.ok) {
            EXPECT_EQ(stored.type, c.type);
            EXPECT_EQ(stored.bytes, c.bytes);
        }
        EXPECT_EQ(log.Lines(), c.log);
    }

    // The key must exist: it is not created.
    log.Clear();
    RegistryValue value;
    value.kind = RegistryValue::Text;
    value.text = "x";
    // The failure to open the missing key is silent.
    EXPECT_FALSE(registry.WriteValue("HKLM", "Software\\NotThere", "v", value));
    EXPECT_FALSE(KeyPresent(HKEY_LOCAL_MACHINE, "Software\\NotThere"));
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(RegistryTest, WrittenValuesReadBack) {
    const char key[] = "Software\\RoundTrip";
    ASSERT_TRUE(MakeKey(HKEY_LOCAL_MACHINE, key));
    Registry registry;
    for (int kind : {RegistryValue::Number, RegistryValue::Text, RegistryValue::ExpandText}) {
        SCOPED_TRACE(kind);
        RegistryValue written;
        written.kind = kind;
        // Each kind is written from the same value. 0xFFFFFFFE checks that a number above the
        // signed range comes back unchanged.
        written.number = 0xFFFFFFFE;
        written.text = "C:\\Program Files\\x";
        ASSERT_TRUE(registry.WriteValue("HKLM", key, "v", written));
        RegistryValue read;
        ASSERT_TRUE(registry.ReadValue("HKLM", key, "v", read));
        EXPECT_EQ(read.kind, kind);
        if (kind == RegistryValue::Number)
            EXPECT_EQ(read.number, written.number);
        else
            EXPECT_EQ(read.text, written.text);
    }
}

TEST(RegistryHex, HexToBinaryReadsPairsAsTheCLibraryDoes) {
    struct Case {
        const char* hex;
        std::string bytes;
    } cases[] = {
        {"", ""},
        {"AB", "\xAB"},
        {"ab", "\xAB"},
        {"ABC", "\xAB\xC0"},  // an odd length is completed with "0"
        {"7", "\x70"},
        {"FF00", std::string("\xFF\x00", 2)},
        {"0102030405", std::string("\x01\x02\x03\x04\x05", 5)},
        // A pair that is not hexadecimal gives its leading hexadecimal digits, or 0.
        {"1Z", "\x01"},
        {"Z1", std::string(1, '\0')},
        {"ZZAB", std::string("\0\xAB", 2)},
        {"G", std::string(1, '\0')},
    };
    // Each pair is read on its own, so 'ZZAB' gives 00 for 'ZZ' and AB for the next pair.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hex);
        // count starts at 12345 so each case shows hexToBinary setting it to the number of bytes
        // returned. The test releases the buffer with delete[].
        DWORD count = 12345;
        BYTE* bytes = Registry::hexToBinary(c.hex, count);
        ASSERT_NE(bytes, nullptr);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), count), c.bytes);
        delete[] bytes;
    }
}

TEST(RegistryMultiString, ReadMultiStringStopsAtTheEmptyStringOrTheDataEnd) {
    struct Case {
        std::string data;
        std::vector<std::string> strings;
    } cases[] = {
        {std::string("a\0bc\0\0", 6), {"a", "bc"}},
        {std::string("a\0\0bc\0\0", 7), {"a"}},
        {std::string("\0a\0\0", 4), {}},
        {std::string("a\0bc", 4), {"a", "bc"}},
        {"", {}},
    };
    // An empty string ends the list even before the data ends, so 'a\0\0bc' gives only 'a' and a
    // leading '\0' gives nothing. Data without the closing terminators still yields its last
    // string.
    for (const Case& c : cases) {
        // The data lies in a block of its own size, so that a read past it is caught.
        std::unique_ptr<BYTE[]> block(new BYTE[c.data.size() + 1]);
        std::copy(c.data.begin(), c.data.end(), block.get());
        std::vector<CStdString> strings;
        Registry::readMultiString(block.get(), static_cast<DWORD>(c.data.size()), strings);
        EXPECT_EQ(std::vector<std::string>(strings.begin(), strings.end()), c.strings);
    }
}

TEST_F(RegistryTest, ValueExistsWantsDataInTheValue) {
    const std::string key = "Software\\Exists";
    ASSERT_TRUE(SetTextValue(HKEY_LOCAL_MACHINE, key, "Text", "x"));
    ASSERT_TRUE(SetDwordValue(HKEY_LOCAL_MACHINE, key, "Number", 0));
    ASSERT_TRUE(SetTextValue(HKEY_LOCAL_MACHINE, key, "", "default"));
    ASSERT_TRUE(SetRawValue(HKEY_LOCAL_MACHINE, key, "NoData", REG_BINARY, ""));
    struct Case {
        const char* key;
        const char* name;
        bool exists;
    } cases[] = {
        {"Software\\Exists", "Text", true},   {"Software\\Exists", "text", true},
        {"Software\\Exists", "Number", true}, {"Software\\Exists", "", true},
        {"Software\\Exists", "NoData", false}, {"Software\\Exists", "Missing", false},
        {"Software\\Missing", "Text", false},
    };
    Registry registry;
    // Value names match without regard to case and the default value counts. A value without data,
    // a missing value and a missing key all give false, none of them logged.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(registry.ValueExists("HKLM", c.key, c.name), c.exists);
    }
    EXPECT_TRUE(log.Lines().empty());
}

// The presence asked of a key or value tells a missing one from one that
// cannot be read, where KeyExists and ValueExists say false for both; a
// computer out of reach cannot be read either.
TEST_F(RegistryTest, PresenceTellsMissingFromUnreadable) {
    using Presence = Registry::Presence;
    MakePeer("ASLEEP", false);
    ASSERT_TRUE(SetTextValue(HKEY_LOCAL_MACHINE, "Software\\Seen", "Text", "x"));
    ASSERT_TRUE(SetRawValue(HKEY_LOCAL_MACHINE, "Software\\Seen", "NoData", REG_BINARY, ""));
    ASSERT_TRUE(SetTextValue(HKEY_LOCAL_MACHINE, "Software\\Hidden\\Below", "Text", "x"));
    // Makes reads below HKLM\Software\Hidden fail for as long as failing lives; armed tells the
    // failure is in place.
    winshim::testing::ScopedFailingRegistryReads failing("HKLM\\Software\\Hidden", 0, false);
    ASSERT_TRUE(failing.armed());
    // A value without data is There, unlike for ValueExists. Below the failing key, a key that
    // cannot be read is Unknown, yet a missing one is still Missing. A computer out of reach is
    // Unknown for both questions.
    struct Case {
        const char* machine;
        const char* key;
        const char* name;
        Presence key_presence;
        Presence value_presence;
    } cases[] = {
        {"", "Software\\Seen", "Text", Presence::There, Presence::There},
        {"", "Software\\Seen", "NoData", Presence::There, Presence::There},
        {"", "Software\\Seen", "Missing", Presence::There, Presence::Missing},
        {"", "Software\\Missing", "Text", Presence::Missing, Presence::Missing},
        {"", "Software\\Hidden", "Text", Presence::Unknown, Presence::Unknown},
        {"", "Software\\Hidden\\Below", "Text", Presence::Unknown, Presence::Unknown},
        {"", "Software\\Hidden\\Missing", "Text", Presence::Missing, Presence::Missing},
        {"ASLEEP", "Software", "Text", Presence::Unknown, Presence::Unknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.machine) + " " + c.key + " " + c.name);
        Registry registry(c.machine);
        EXPECT_EQ(registry.KeyPresence("HKLM", c.key), c.key_presence);
        EXPECT_EQ(registry.ValuePresence("HKLM", c.key, c.name), c.value_presence);
        // The yes-or-no questions stay as their callers know them.
        EXPECT_EQ(registry.KeyExists("HKLM", c.key), c.key_presence == Presence::There);
        EXPECT_EQ(registry.ValueExists("HKLM", c.key, c.name),
                  c.value_presence == Presence::There && std::string(c.name) != "NoData");
    }
}

TEST_F(RegistryTest, DeleteValueRemovesTheValueAndReportsFailure) {
    const char key[] = "Software\\Delete";
    ASSERT_TRUE(SetTextValue(HKEY_LOCAL_MACHINE, key, "Gone", "x"));
    ASSERT_TRUE(SetTextValue(HKEY_LOCAL_MACHINE, key, "Stays", "y"));
    Registry registry;
    EXPECT_TRUE(registry.DeleteValue("HKLM", key, "Gone"));
    EXPECT_FALSE(GetRawValue(HKEY_LOCAL_MACHINE, key, "Gone").found);
    EXPECT_TRUE(GetRawValue(HKEY_LOCAL_MACHINE, key, "Stays").found);
    EXPECT_TRUE(log.Lines().empty());

    // Deleting it a second time fails and logs the Windows error code 2, appended right after the
    // text.
    EXPECT_FALSE(registry.DeleteValue("HKLM", key, "Gone"));
    EXPECT_EQ(log.Lines(), Lines{"Registry::DeleteValue: RegDeleteValue returned error code2"});

    log.Clear();
    // A missing key fails without a line, unlike a missing value in a key that exists.
    EXPECT_FALSE(registry.DeleteValue("HKLM", "Software\\Missing", "Gone"));
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(RegistryTest, OpenKeyIsSilentOnlyForAMissingKey) {
    Registry registry;
    // A missing key gives null silently, while a path with a leading '\' gives null and logs error
    // 161.
    EXPECT_EQ(registry.openKey("HKLM", "Software\\Missing", KEY_READ), nullptr);
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_EQ(registry.openKey("HKLM", "\\Software", KEY_READ), nullptr);
    EXPECT_EQ(log.Lines(), Lines{"Registry::openKey: could not open key \\Software (error code 161)"});

    ASSERT_TRUE(MakeKey(HKEY_LOCAL_MACHINE, "Software\\Open"));
    // The handle openKey returns is the caller's to close, and with KEY_ALL_ACCESS it can be
    // written to.
    HKEY key = registry.openKey("HKLM", "Software\\Open", KEY_ALL_ACCESS);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(RegSetValueExA(key, "v", 0, REG_SZ, reinterpret_cast<const BYTE*>("1"), 2), ERROR_SUCCESS);
    RegCloseKey(key);
}

TEST_F(RegistryTest, IsKeyEmptyAllowsOnlyTheDefaultValue) {
    const std::string base = "Software\\Empty\\";
    ASSERT_TRUE(MakeKey(HKEY_LOCAL_MACHINE, base + "Nothing"));
    ASSERT_TRUE(SetTextValue(HKEY_LOCAL_MACHINE, base + "DefaultOnly", "", "x"));
    ASSERT_TRUE(SetRawValue(HKEY_LOCAL_MACHINE, base + "DefaultWithoutData", "", REG_SZ, ""));
    ASSERT_TRUE(SetTextValue(HKEY_LOCAL_MACHINE, base + "Named", "name", "x"));
    ASSERT_TRUE(SetTextValue(HKEY_LOCAL_MACHINE, base + "DefaultAndNamed", "", "x"));
    ASSERT_TRUE(SetTextValue(HKEY_LOCAL_MACHINE, base + "DefaultAndNamed", "name", "x"));
    ASSERT_TRUE(MakeKey(HKEY_LOCAL_MACHINE, base + "SubKey\\Child"));
    struct Case {
        const char* key;
        bool empty;
    } cases[] = {
        {"Nothing", true}, {"DefaultOnly", true},      {"DefaultWithoutData", true}, {"Named", false},
        {"DefaultAndNamed", false}, {"SubKey", false}, {"SubKey\\Child", true},      {"Missing", false},
    };
    Registry registry;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // A default value, even one without data, leaves a key empty. A named value or any sub-key
        // makes it not empty, and a missing key is not empty either.
        EXPECT_EQ(registry.isKeyEmpty("HKLM", (base + c.key).c_str()), c.empty);
    }
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(RegistryTest, CreateKeyCreatesOnlyTheMissingLevels) {
    struct Case {
        const char* path;
        std::vector<std::string> tree;  // below Software\T afterwards
    } cases[] = {
        // Software\T\A exists and keeps its value: only B is new.
        {"Software\\T\\A\\B", {"A", "A\\B"}},
        {"software\\t\\a\\NEW", {"A", "A\\NEW"}},
        {"Software\\T\\N1\\N2\\N3", {"A", "N1", "N1\\N2", "N1\\N2\\N3"}},
        // The walk ends at an empty level: a trailing '\' or "\\" inside.
        {"Software\\T\\N1\\", {"A", "N1"}},
        {"Software\\T\\X\\\\Y", {"A", "X"}},
        {"Software\\T", {"A"}},
    };
    // Each path is tried with clone true and false in a fresh image where Software\T\A holds a
    // value. Both settings create the same keys.
    for (bool clone : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.path) + (clone ? " cloned" : " for everyone"));
            XPImage fresh;
            ASSERT_TRUE(SetTextValue(HKEY_LOCAL_MACHINE, "Software\\T\\A", "keep", "1"));
            Registry registry;
            EXPECT_TRUE(registry.CreateKey("HKLM", c.path, clone));
            // Levels match without regard to case, so 'software\t\a\NEW' adds only NEW and A keeps
            // its stored spelling.
            EXPECT_EQ(KeyTree(HKEY_LOCAL_MACHINE, "Software\\T"), c.tree);
            // The value of the existing level A survives: two bytes, '1' and its terminator.
            EXPECT_EQ(GetRawValue(HKEY_LOCAL_MACHINE, "Software\\T\\A", "keep").bytes, std::string("1", 2));
        }
    }
}

TEST_F(RegistryTest, CreateKeyOfAnEmptyPathOrWithoutRootCreatesNothing) {
    ASSERT_TRUE(MakeKey(HKEY_LOCAL_MACHINE, "Software\\Existing"));
    std::vector<std::string> before = KeyTree(HKEY_LOCAL_MACHINE, "");
    Registry registry;
    // An empty, null or '\'-led path creates nothing and still returns true without a log line;
    // only a bad root fails.
    EXPECT_TRUE(registry.CreateKey("HKLM", "", true));
    EXPECT_TRUE(registry.CreateKey("HKLM", nullptr, false));
    EXPECT_TRUE(registry.CreateKey("HKLM", "\\Software\\New", true));
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_FALSE(registry.CreateKey("HKEY_LOCAL_MACHINE", "Software\\New", true));
    EXPECT_EQ(log.Lines(), Lines{"Registry::getRootKey: invalid root key HKEY_LOCAL_MACHINE"});
    EXPECT_EQ(KeyTree(HKEY_LOCAL_MACHINE, ""), before);
}

TEST_F(RegistryTest, CloneKeyAccessDoesNothingOnWindows9x) {
    testutil::WriteWindows9xVersion("4.10.2222", "");
    Registry registry;
    // On a Windows 9x image cloneKeyAccess returns 0 even for null handles, without a log line.
    EXPECT_EQ(registry.cloneKeyAccess(nullptr, nullptr), 0);
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(RegistryTest, CloneKeyAccessReportsFailuresWithTheirCodes) {
    testutil::WriteWindowsNTVersion("5.1", "");
    ASSERT_TRUE(MakeKey(HKEY_LOCAL_MACHINE, "Software\\From"));
    ASSERT_TRUE(MakeKey(HKEY_LOCAL_MACHINE, "Software\\To"));
    HKEY from = nullptr, readOnly = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\From", 0, KEY_READ, &from), ERROR_SUCCESS);
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\To", 0, KEY_READ, &readOnly), ERROR_SUCCESS);
    Registry registry;
    // A null source fails with ERROR_INVALID_HANDLE, logged as error 6.
    EXPECT_EQ(registry.cloneKeyAccess(nullptr, readOnly), ERROR_INVALID_HANDLE);
    EXPECT_EQ(log.Lines(), Lines{"Registry::cloneKeyAccess: ruh roh, something went wrong; error 6"});
    log.Clear();
    // Setting an access list needs WRITE_DAC, which a key opened for reading lacks.
    EXPECT_EQ(registry.cloneKeyAccess(from, readOnly), ERROR_ACCESS_DENIED);
    EXPECT_EQ(log.Lines(), Lines{"Registry::cloneKeyAccess: RegSetKeySecurity returned 5"});
    RegCloseKey(from);
    RegCloseKey(readOnly);
}

TEST_F(RegistryTest, DeleteEmptyKeyClimbsWhileTheKeysBecomeEmpty) {
    struct Case {
        const char* name;
        std::vector<std::string> keys;    // below Software\T
        std::vector<std::string> valued;  // below Software\T, each with a named value
        const char* key;                  // below Software\T
        bool parents;
        bool result;
        std::vector<std::string> tree;
    } cases[] = {
        {"up to the anchor", {"A\\B\\C"}, {}, "A\\B\\C", true, true, {}},
        {"stops at a key with a value", {"A\\B\\C"}, {"A"}, "A\\B\\C", true, true, {"A"}},
        {"stops at a key with another sub-key", {"A\\B\\C", "A\\S"}, {}, "A\\B\\C", true, true, {"A", "A\\S"}},
        {"without parents", {"A\\B\\C"}, {}, "A\\B\\C", false, true, {"A", "A\\B"}},
        {"key with a value", {"A\\B\\C"}, {"A\\B\\C"}, "A\\B\\C", true, false, {"A", "A\\B", "A\\B\\C"}},
        {"key with a sub-key", {"A\\B\\C"}, {}, "A\\B", true, false, {"A", "A\\B", "A\\B\\C"}},
        {"missing key", {"A"}, {}, "A\\Missing", true, false, {"A"}},
    };
    // Each case starts from a fresh image with Software\T anchored by a value, so any climb stops
    // there. With parents true the climb goes on while each parent has become empty; with false
    // only the key goes. A key that holds a value or a sub-key, or is missing, is not removed and
    // the call returns false, silently.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XPImage fresh;
        MakeAnchor("Software\\T");
        for (const std::string& k : c.keys) ASSERT_TRUE(MakeKey(HKEY_LOCAL_MACHINE, "Software\\T\\" + k));
        for (const std::string& k : c.valued)
            ASSERT_TRUE(SetTextValue(HKEY_LOCAL_MACHINE, "Software\\T\\" + k, "n", "v"));
        Registry registry;
        EXPECT_EQ(registry.DeleteEmptyKey("HKLM", ("Software\\T\\" + std::string(c.key)).c_str(), c.parents),
                  c.result);
        EXPECT_EQ(KeyTree(HKEY_LOCAL_MACHINE, "Software\\T"), c.tree);
        // Software\T itself stays in every case.
        EXPECT_TRUE(KeyPresent(HKEY_LOCAL_MACHINE, "Software\\T"));
    }
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(RegistryTest, DeleteEmptyKeyStopsBelowTheFirstKeyThatHoldsSomething) {
    // As on Windows: Software holds other keys (Microsoft's), so the walk
    // from Software\A\B\C removes C, B and A and stops there.
    ASSERT_TRUE(MakeKey(HKEY_LOCAL_MACHINE, "Software\\A\\B\\C"));
    std::vector<std::string> before = KeyTree(HKEY_LOCAL_MACHINE, "Software");
    Registry registry;
    EXPECT_TRUE(registry.DeleteEmptyKey("HKLM", "Software\\A\\B\\C", true));
    std::vector<std::string> after = KeyTree(HKEY_LOCAL_MACHINE, "Software");
    // Software must hold more than A\B\C, so the listing before starts with A, A\B and A\B\C
    // followed by others. Afterwards exactly those first three are gone.
    ASSERT_GE(before.size(), 4u);
    EXPECT_EQ(before[0], "A");
    EXPECT_EQ(after, (std::vector<std::string>(before.begin() + 3, before.end())));
}

// The tree that the removal tests start from, below Software\T (which holds a
// value of its own). X, X\Y and X\Y\Z hold values (Z its default value too);
// X\Y\Z\W, X\Y2 and X2 are empty.
void MakeSampleTree() {
    MakeAnchor("Software\\T");
    for (const char* k : {"X\\Y\\Z\\W", "X\\Y2", "X2"})
        ASSERT_TRUE(MakeKey(HKEY_LOCAL_MACHINE, std::string("Software\\T\\") + k));
    for (const char* k : {"X", "X\\Y", "X\\Y\\Z"})
        ASSERT_TRUE(SetTextValue(HKEY_LOCAL_MACHINE, std::string("Software\\T\\") + k, "n", "v"));
    // Z gets a default value beside its named one.
    ASSERT_TRUE(SetTextValue(HKEY_LOCAL_MACHINE, "Software\\T\\X\\Y\\Z", "", "default"));
}

TEST_F(RegistryTest, TreeRemovalsAtEveryDepth) {
    // In these cases DeleteEmptyKeys returns true just when the starting key itself goes. From X,
    // which holds a value, it removes the empty W and Y2 below and returns false, keeping Z with
    // its values.
    struct Case {
        bool deleteAll;   // DeleteKeyTree, else DeleteEmptyKeys
        const char* key;  // below Software\T
        bool result;
        std::vector<std::string> tree;
    } cases[] = {
        // DeleteKeyTree: the key with its values and every key below it.
        {true, "X", true, {"X2"}},
        {true, "x", true, {"X2"}},
        {true, "X\\Y", true, {"X", "X\\Y2", "X2"}},
        {true, "X\\Y\\Z", true, {"X", "X\\Y", "X\\Y2", "X2"}},
        {true, "X\\Y\\Z\\W", true, {"X", "X\\Y", "X\\Y\\Z", "X\\Y2", "X2"}},
        {true, "X2", true, {"X", "X\\Y", "X\\Y\\Z", "X\\Y\\Z\\W", "X\\Y2"}},
        {true, "Missing", false, {"X", "X\\Y", "X\\Y\\Z", "X\\Y\\Z\\W", "X\\Y2", "X2"}},
        // DeleteEmptyKeys: every key that holds nothing, bottom up.
        {false, "X", false, {"X", "X\\Y", "X\\Y\\Z", "X2"}},
        {false, "X\\Y\\Z\\W", true, {"X", "X\\Y", "X\\Y\\Z", "X\\Y2", "X2"}},
        {false, "X2", true, {"X", "X\\Y", "X\\Y\\Z", "X\\Y\\Z\\W", "X\\Y2"}},
        {false, "Missing", false, {"X", "X\\Y", "X\\Y\\Z", "X\\Y\\Z\\W", "X\\Y2", "X2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.deleteAll ? "DeleteKeyTree " : "DeleteEmptyKeys ") + c.key);
        XPImage fresh;
        MakeSampleTree();
        Registry registry;
        std::string key = std::string("Software\\T\\") + c.key;
        bool result =
            c.deleteAll ? registry.DeleteKeyTree("HKLM", key.c_str()) : registry.DeleteEmptyKeys("HKLM", key.c_str());
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(KeyTree(HKEY_LOCAL_MACHINE, "Software\\T"), c.tree);
        // A key made again in the place of a removed tree starts without the old values.
        if (c.deleteAll && c.result) {
            ASSERT_TRUE(MakeKey(HKEY_LOCAL_MACHINE, key));
            EXPECT_FALSE(GetRawValue(HKEY_LOCAL_MACHINE, key, "n").found);
            // The key made again holds no values, so isKeyEmpty reports it empty.
            EXPECT_TRUE(registry.isKeyEmpty("HKLM", key.c_str()));
        }
    }
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(RegistryTest, DeleteEmptyKeysKeepsKeysWithValuesAndTheKeysAboveThem) {
    // Keys that hold only a default value count as empty; a key whose values
    // all sit deep below it stays with the path to them.
    for (const char* k : {"A\\A1", "A\\A2\\A21", "B\\B2", "D\\D1\\D11"})
        ASSERT_TRUE(MakeKey(HKEY_LOCAL_MACHINE, std::string("Software\\U\\") + k));
    ASSERT_TRUE(SetTextValue(HKEY_LOCAL_MACHINE, "Software\\U\\B\\B1", "n", "v"));
    ASSERT_TRUE(SetTextValue(HKEY_LOCAL_MACHINE, "Software\\U\\C", "", "default only"));
    ASSERT_TRUE(SetDwordValue(HKEY_LOCAL_MACHINE, "Software\\U\\D\\D1\\D11", "n", 1));
    Registry registry;
    // U holds keys that stay, so it is not removed and the call returns false. A with its empty
    // children goes, C with only a default value goes, and B2 goes beside the valued B1. The empty
    // D and D1 stay as the path to D11's value.
    EXPECT_FALSE(registry.DeleteEmptyKeys("HKLM", "Software\\U"));
    EXPECT_EQ(KeyTree(HKEY_LOCAL_MACHINE, "Software\\U"),
              (std::vector<std::string>{"B", "B\\B1", "D", "D\\D1", "D\\D1\\D11"}));
    EXPECT_TRUE(log.Lines().empty());
}

// Wide keys: every sub-key is reached whatever its place in the listing,
// the first and the last included, also while its siblings go one by one;
// a key beside the tree whose name begins the same stays.
TEST_F(RegistryTest, WideTreesLoseEverySubKeyTheyShould) {
    std::vector<std::string> kept;
    // 300 sub-keys. Every seventh gets a chain Deeper\Still below it, which holds nothing.
    for (int i = 0; i < 300; ++i) {
        const std::string child = "W" + std::to_string(i);
        ASSERT_TRUE(MakeKey(HKEY_LOCAL_MACHINE, "Software\\Wide\\" + child + (i % 7 == 0 ? "\\Deeper\\Still" : "")));
        // Every third sub-key holds a value: the emptying walk keeps it.
        if (i % 3 == 0 || i == 299) {
            ASSERT_TRUE(SetTextValue(HKEY_LOCAL_MACHINE, "Software\\Wide\\" + child, "n", "v"));
            kept.push_back(child);
        }
    }
    // Software\Wide2 begins with the same name as the tree and must survive both removals.
    ASSERT_TRUE(SetTextValue(HKEY_LOCAL_MACHINE, "Software\\Wide2", "n", "v"));
    Registry registry;
    EXPECT_FALSE(registry.DeleteEmptyKeys("HKLM", "Software\\Wide"));
    std::sort(kept.begin(), kept.end());
    std::vector<std::string> tree = KeyTree(HKEY_LOCAL_MACHINE, "Software\\Wide");
    std::vector<std::string> top;
    for (const std::string& key : tree)
        if (key.find('\\') == std::string::npos) top.push_back(key);
    // Only the valued children stay at the top: the multiples of 3 up to W297 and W299, 101 in
    // all. kept was sorted to the order in which KeyTree lists them.
    EXPECT_EQ(top, kept);
    // What stays below a kept key is what holds something: nothing here.
    EXPECT_EQ(tree.size(), kept.size());

    // Adds N0, N5 and so on up to N295, sixty keys each with a child M, so the full removal meets
    // nested keys too.
    for (int i = 0; i < 300; i += 5) ASSERT_TRUE(MakeKey(HKEY_LOCAL_MACHINE, "Software\\Wide\\N" + std::to_string(i) + "\\M"));
    // DeleteKeyTree takes the whole tree, kept keys and their values included.
    EXPECT_TRUE(registry.DeleteKeyTree("HKLM", "Software\\Wide"));
    EXPECT_FALSE(registry.KeyExists("HKLM", "Software\\Wide"));
    EXPECT_TRUE(registry.KeyExists("HKLM", "Software\\Wide2"));
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(RegistryTest, RemovalsRefuseAnEmptyKey) {
    // Without the refusal these would act on the whole root.
    ASSERT_TRUE(MakeKey(HKEY_LOCAL_MACHINE, "Software\\Empty"));
    ASSERT_TRUE(MakeKey(HKEY_USERS, "EmptyToo"));
    std::vector<std::string> machine = KeyTree(HKEY_LOCAL_MACHINE, "");
    std::vector<std::string> users = KeyTree(HKEY_USERS, "");
    struct Case {
        const char* name;
        std::function<bool(Registry&)> remove;
        const char* line;
    } cases[] = {
        {"DeleteKeyTree", [](Registry& r) { return r.DeleteKeyTree("HKLM", ""); },
         "Registry::DeleteKeyTree: empty key"},
        {"DeleteKeyTree null", [](Registry& r) { return r.DeleteKeyTree("HKU", nullptr); },
         "Registry::DeleteKeyTree: empty key"},
        {"DeleteEmptyKeys", [](Registry& r) { return r.DeleteEmptyKeys("HKLM", ""); },
         "Registry::DeleteEmptyKeys: empty key"},
        {"DeleteEmptyKeys null", [](Registry& r) { return r.DeleteEmptyKeys("HKU", nullptr); },
         "Registry::DeleteEmptyKeys: empty key"},
        {"DeleteEmptyKey", [](Registry& r) { return r.DeleteEmptyKey("HKLM", "", true); },
         "Registry::DeleteEmptyKey: empty key"},
        {"DeleteEmptyKey null", [](Registry& r) { return r.DeleteEmptyKey("HKU", nullptr, false); },
         "Registry::DeleteEmptyKey: empty key"},
        {"cleanHelper", [](Registry& r) { return r.cleanHelper("HKLM", "", true); },
         "Registry::cleanHelper: empty key"},
    };
    Registry registry;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.Clear();
        EXPECT_FALSE(c.remove(registry));
        // Each refusal writes one line naming the method, and afterwards neither root has changed.
        EXPECT_EQ(log.Lines(), Lines{c.line});
    }
    EXPECT_EQ(KeyTree(HKEY_LOCAL_MACHINE, ""), machine);
    EXPECT_EQ(KeyTree(HKEY_USERS, ""), users);
}

}  // namespace

namespace {

// What a removal may take of the registry: a key of Windows, one that holds
// one, and a value of Windows stay, whatever the deletion and however the key
// is reached; the package's own keys and values beside them go.
class RegistryGuardTest : public ::testing::TestWithParam<const char*> {
protected:
    // Each instance runs on an image of the version named by the parameter, XP or VISTA64.
    testsupport::MachineImage image{GetParam()};
    testutil::LogCapture log;
};

TEST_P(RegistryGuardTest, KeyTreesOfWindowsStayWhileThePackagesGo) {
    const bool x64 = std::string(GetParam()) == "VISTA64";
    struct Case {
        const char* root;
        const char* key;
        bool windows;
        bool x64Only;
    } cases[] = {
        {"HKLM", "SOFTWARE\\Microsoft", true, false},
        {"HKLM", "SOFTWARE\\Microsoft\\Windows", true, false},
        {"HKLM", "software\\microsoft\\WINDOWS", true, false},
        {"HKLM", "SYSTEM\\CurrentControlSet", true, false},
        {"HKLM", "SYSTEM\\CurrentControlSet\\Services", true, false},
        {"HKLM", "SYSTEM\\CurrentControlSet\\Services\\Spooler", true, false},
        {"HKLM", "SYSTEM\\CurrentControlSet\\Control\\Print", true, false},
        {"HKLM", "SYSTEM\\CurrentControlSet\\Control\\Print\\Environments", true, false},
        {"HKLM", "SOFTWARE\\Wow6432Node", true, true},
        {"HKCU", "Software\\Microsoft", true, false},
        {"HKCU", "Software", true, false},
        {"HKCR", "txtfile\\shell", true, false},
        {"HKLM", "SOFTWARE\\Classes\\txtfile", true, false},
        {"HKLM", "SOFTWARE\\Acme\\Tool", false, false},
        {"HKLM", "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run\\Acme", false, false},
        {"HKLM", "SYSTEM\\CurrentControlSet\\Services\\AcmeSvc", false, false},
        {"HKCU", "Software\\Acme", false, false},
        {"HKCR", "Acme.Document\\shell", false, false},
        {"HKCR", "txtfile\\shell\\AcmePrint", false, false},
    };
    Registry registry;
    for (const Case& c : cases) {
        // The Wow6432Node key is tried only on the 64-bit image.
        if (c.x64Only && !x64) continue;
        SCOPED_TRACE(std::string(c.root) + "\\" + c.key);
        // Package keys are created first with a sub-key, so DeleteKeyTree has a tree to remove.
        // Keys of Windows already exist in the image.
        if (!c.windows) {
            ASSERT_TRUE(registry.CreateKey(c.root, c.key, true));
            ASSERT_TRUE(registry.CreateKey(c.root, (std::string(c.key) + "\\Sub").c_str(), true));
        }
        ASSERT_TRUE(registry.KeyExists(c.root, c.key));
        log.Clear();
        // DeleteKeyTree succeeds only for the package keys. For keys of Windows, matched without
        // regard to case, it returns false and logs two lines, the second starting with a tab.
        EXPECT_EQ(registry.DeleteKeyTree(c.root, c.key), !c.windows);
        EXPECT_EQ(registry.KeyExists(c.root, c.key), c.windows);
        if (c.windows) {
            EXPECT_EQ(log.Lines(), (Lines{"Registry::DeleteKeyTree: not removing key " + std::string(c.root) + "\\" +
                                              c.key + ":",
                                          "\ta key of Windows"}));
        }
    }
    // The refusals also keep what lies below those keys, here a port key deep under Control\Print.
    EXPECT_TRUE(registry.KeyExists("HKLM", "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Local Port\\Ports\\LPT1:"));
}

TEST_P(RegistryGuardTest, EmptiedKeysArePrunedUpToWindowsOwn) {
    const char kRun[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
    // Keys of Windows at which the climbs from the package's keys below them stop.
    const char kPorts[] = "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Local Port\\Ports";
    struct Case {
        const char* root;
        const char* made;    // the package's key, made empty (null: none)
        const char* start;   // where the climb starts
        const char* gone;    // the highest key that goes (null: none)
        const char* kept;    // the key the climb stops at
    } cases[] = {
        {"HKLM", nullptr, kRun, nullptr, kRun},
        {"HKLM", nullptr, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\IE40", nullptr,
         "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\IE40"},
        {"HKLM", nullptr, "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Local Port\\Ports\\LPT1:", nullptr,
         "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Local Port\\Ports\\LPT1:"},
        {"HKLM", "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run\\Acme\\A", "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run\\Acme\\A",
         "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run\\Acme", kRun},
        {"HKLM", "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Local Port\\Ports\\ACME1:",
         "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Local Port\\Ports\\ACME1:",
         "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Local Port\\Ports\\ACME1:", kPorts},
        {"HKCU", "Software\\Acme\\Tool", "Software\\Acme\\Tool", "Software\\Acme", "Software"},
        {"HKCR", "Acme.Document\\shell", "Acme.Document\\shell", "Acme.Document", ""},
    };
    Registry registry;
    // A climb that starts at a key of Windows removes nothing and returns false. From a package
    // key, it removes that key and its emptied parents up to the first key of Windows. Under HKCR
    // that is up to the root.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        if (c.made) {
            ASSERT_TRUE(registry.CreateKey(c.root, c.made, true));
        }
        EXPECT_EQ(registry.DeleteEmptyKey(c.root, c.start, true), c.gone != nullptr);
        if (c.gone) {
            EXPECT_FALSE(registry.KeyExists(c.root, c.gone));
        }
        // An empty kept means the climb ends at the root, which KeyExists is not asked about.
        if (*c.kept) {
            EXPECT_TRUE(registry.KeyExists(c.root, c.kept));
        }
    }
    // A walk over a whole tree of Windows prunes the package's empty keys only.
    const std::vector<std::string> before = KeyTree(HKEY_LOCAL_MACHINE, "SOFTWARE");
    ASSERT_TRUE(registry.CreateKey("HKLM", "SOFTWARE\\Acme\\Empty\\Deeper", true));
    ASSERT_TRUE(registry.CreateKey("HKLM", "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run\\AcmeEmpty", true));
    // The package's two empty chains go, one under its own key and one under Run. The listing then
    // equals the one taken before, so no empty key of Windows was pruned.
    registry.DeleteEmptyKeys("HKLM", "SOFTWARE");
    EXPECT_EQ(KeyTree(HKEY_LOCAL_MACHINE, "SOFTWARE"), before);
}

TEST_P(RegistryGuardTest, ValuesOfWindowsStayWhileThePackagesGo) {
    struct Case {
        const char* root;
        const char* key;
        const char* value;
        bool windows;
    } cases[] = {
        {"HKLM", "SYSTEM\\CurrentControlSet\\Services\\Spooler", "ImagePath", true},
        {"HKLM", "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment", "Path", true},
        {"HKLM", "system\\currentcontrolset\\control\\session manager\\environment", "path", true},
        {"HKLM", "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts", "Tahoma (TrueType)", true},
        {"HKLM", "SYSTEM\\CurrentControlSet\\Control\\Session Manager", "PendingFileRenameOperations", true},
        {"HKCU", "Environment", "TEMP", true},
        {"HKCR", "txtfile\\shell\\open\\command", "", true},
        {"HKLM", "SYSTEM\\CurrentControlSet\\Services\\Spooler", "AcmeSetting", false},
        {"HKLM", "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment", "ACME_HOME", false},
        {"HKLM", "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", "AcmeTray", false},
        {"HKCU", "Environment", "ACME", false},
    };
    Registry registry;
    RegistryValue text;
    text.kind = RegistryValue::Text;
    text.text = "x";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "," + c.value);
        // Written by the package (a value of Windows is written over: it still is Windows').
        ASSERT_TRUE(registry.WriteValue(c.root, c.key, c.value, text));
        log.Clear();
        // DeleteValue removes only the package's values. A value of Windows, matched without
        // regard to case in key and value name, is refused with two log lines and can still be
        // read.
        EXPECT_EQ(registry.DeleteValue(c.root, c.key, c.value), !c.windows);
        RegistryValue read;
        EXPECT_EQ(registry.ReadValue(c.root, c.key, c.value, read), c.windows);
        if (c.windows) {
            EXPECT_EQ(log.Lines(), (Lines{"Registry::DeleteValue: not removing value " + std::string(c.value) + " of " +
                                              c.root + "\\" + c.key + ":",
                                          "\ta value of Windows"}));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, RegistryGuardTest, ::testing::Values("XP", "VISTA64"));

}  // namespace

namespace {

// Where a key is kept, named as the 64-bit view names it.
bool KeptAt(const char* path) {
    HKEY key = nullptr;
    // KEY_WOW64_64KEY opens the path in the 64-bit view, so a Wow6432Node part of the path is
    // taken literally and shows where the key was really stored.
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

// The programs are 32-bit: a name that holds the 32-bit view's node below
// a root or key already in that view reaches the view's key, whether the
// call names it whole or walks down from an open key.
TEST(RegistryViewNode, TheNodeBelowTheClassesRootIsTheClassesOfTheView) {
    testsupport::MachineImage image("VISTA64");
    testutil::LogCapture log;
    // A 32-bit write under HKEY_CLASSES_ROOT lands below SOFTWARE\Classes\Wow6432Node on this
    // image.
    ASSERT_TRUE(MakeKey(HKEY_CLASSES_ROOT, ".shx\\ShellNew"));
    ASSERT_TRUE(KeptAt("SOFTWARE\\Classes\\Wow6432Node\\.shx\\ShellNew"));
    Registry registry;
    EXPECT_TRUE(registry.KeyExists("hkcr", ".shx\\ShellNew"));
    // Naming the node explicitly reaches the same key, and deleting through that name removes it.
    EXPECT_TRUE(registry.KeyExists("hkcr", "Wow6432Node\\.shx\\ShellNew"));
    EXPECT_TRUE(registry.DeleteKeyTree("HKCR", "Wow6432Node\\.shx"));
    EXPECT_FALSE(KeptAt("SOFTWARE\\Classes\\Wow6432Node\\.shx"));
}

TEST(RegistryViewNode, CreatingBelowTheNodeMakesTheOneKeyOfTheView) {
    testsupport::MachineImage image("XP64");
    testutil::LogCapture log;
    Registry registry;
    // The node is named even though the call already works in the 32-bit view, yet only one
    // Wow6432Node level is made.
    EXPECT_TRUE(registry.CreateKey("HKLM", "Software\\Wow6432Node\\KAPPA\\Shared", true));
    EXPECT_TRUE(KeptAt("SOFTWARE\\Wow6432Node\\KAPPA\\Shared"));
    EXPECT_FALSE(KeptAt("SOFTWARE\\Wow6432Node\\Wow6432Node"));
    // Without the node the 32-bit view reaches the same key.
    EXPECT_TRUE(registry.KeyExists("HKLM", "Software\\KAPPA\\Shared"));
    EXPECT_TRUE(registry.DeleteKeyTree("HKLM", "Software\\Wow6432Node\\KAPPA"));
    EXPECT_FALSE(KeptAt("SOFTWARE\\Wow6432Node\\KAPPA"));
}

}  // namespace
